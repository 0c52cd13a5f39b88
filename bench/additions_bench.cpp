// Prints what the measurements and recordings cost per frame: a frame received and painted
// with nothing open, with the Measurements window open, while the session is recorded and
// while the frame log runs; and the readings and the log rows alone.
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "benchsupport.h"
#include "csvfile.h"
#include "measureaddition.h"
#include "measurementtext.h"
#include "recordingaddition.h"
#include "unit1.h"

using quindle::bench::mediannanoseconds;

// The phases share one form and one port and run in a fixed order: each switches its addition on,
// times the frames and switches it off again, so that its cost stays out of the next figure.
int main(int argc, char** argv) {
    // Set before the QApplication is built, since its constructor picks the platform; no display
    // is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto owned = std::make_unique<quindle::bench::BenchPort>();
    // The reference is taken before the move, which leaves owned null while the port itself stays
    // at its address.
    quindle::bench::BenchPort& port = *owned;
    TForm1 form(std::move(owned));
    form.show();
    QApplication::processEvents();
    struct {
        quindle::MeasureAddition* measure;
        quindle::RecordingAddition* recording;
    } const additions{form.findChild<quindle::MeasureAddition*>(),
                      form.findChild<quindle::RecordingAddition*>()};
    QTemporaryDir dir;

    // Distinct frames as the board sends them: "R", 240 samples, "F".
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> frames(16);
    for (auto& f : frames) {
        f.push_back('R');
        // The divisor, 5 to 24, is drawn anew for each sample, and the sine keeps the values
        // within 28 to 228, so the cast to a byte never wraps. The fixed seed gives the same
        // frames in every run.
        for (int i = 0; i < 240; ++i)
            f.push_back(std::uint8_t(128 + 100 * std::sin(i / (5.0 + double(random() % 20)))));
        f.push_back('F');
    }
    const int runs = 5000;
    // Handling the events inside the timed step counts the repaint that the frame asks for. The
    // index wraps: call 17 sends frame 1.
    auto frame = [&](int i) {
        port.receive(frames[std::size_t(i) % frames.size()]);
        QApplication::processEvents();
    };

    const double plain = mediannanoseconds(runs, frame);
    additions.measure->MeasurementsAction->trigger();
    QApplication::processEvents();
    const double measuring = mediannanoseconds(runs, frame);
    // The same action a second time closes the window.
    additions.measure->MeasurementsAction->trigger();
    QApplication::processEvents();
    const double closedagain = mediannanoseconds(runs, frame);

    // Answers the save dialog with a path, so that no modal dialog waits for a user; it must stand
    // before the trigger.
    form.execsavedialog = [&](QFileDialog&) -> std::optional<QString> {
        return dir.filePath(QStringLiteral("session.raw"));
    };
    additions.recording->RecordSessionAction->trigger();
    const double session = mediannanoseconds(runs, frame);
    additions.recording->StopRecordingAction->trigger();
    form.execsavedialog = [&](QFileDialog&) -> std::optional<QString> {
        return dir.filePath(QStringLiteral("frames.csv"));
    };
    additions.recording->RecordFramesAction->trigger();
    const double logging = mediannanoseconds(runs, frame);
    additions.recording->StopRecordingAction->trigger();

    const quindle::FrameRecord record = form.lastframe();
    const quindle::Trace trace(record);
    // Takes in the result sizes and is printed at the end, so the compiler cannot drop the timed
    // calls as unused.
    std::size_t sink = 0;
    const double readings = mediannanoseconds(runs, [&](int) {
        sink += quindle::readings(&trace, {185, 40, 100, 200}, ".").size();
    });
    const double rows =
        mediannanoseconds(runs, [&](int) { sink += quindle::framelogrows(record).size(); });

    // The medians are in nanoseconds; dividing by 1000 gives the microseconds printed.
    std::printf("frame received and painted, nothing open   %8.1f us (median of %d)\n",
                plain / 1000, runs);
    std::printf("  with the Measurements window open        %8.1f us\n", measuring / 1000);
    std::printf("  with the window closed again             %8.1f us\n", closedagain / 1000);
    std::printf("  while the session is recorded            %8.1f us\n", session / 1000);
    std::printf("  while the frame log runs                 %8.1f us\n", logging / 1000);
    std::printf("readings of a frame                        %8.1f us\n", readings / 1000);
    std::printf("frame log rows of a frame                  %8.1f us (%zu)\n", rows / 1000,
                sink % 10);
    return 0;
}
