// A session recorded from the simulated board on a pseudo-terminal, with the range and sample
// time moved halfway, opened again in the playback: every frame comes back at its own settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <csignal>
#include <optional>
#include <unistd.h>

#include "additions.h"
#include "bitmap.h"
#include "commportdriver.h"
#include "framerecord.h"
#include "host.h"
#include "measurements.h"
#include "openlink.h"
#include "simboardprocess.h"
#include "spin.h"
#include "unit1.h"

namespace {

using namespace quindle::simboard::testing;
using testsupport::spinuntil;

// What a frame shows: its samples and the settings it was captured with.
struct Shown {
    std::array<std::uint8_t, 240> samples;
    std::int32_t vrange, timebase, triglevel;
    bool operator==(const Shown&) const = default;
};

Shown shown(const quindle::FrameRecord& f) {
    return {f.samples, f.vrange, f.timebase, f.triglevel};
}

// The readings a user takes from a frame: its labels, its peak-to-peak volts and frequency.
struct Reading {
    std::string range, timebase;
    double peaktopeak;
    std::optional<double> frequency;
    bool operator==(const Reading&) const = default;
};

Reading reading(const quindle::FrameRecord& f) {
    const quindle::Trace trace(f);
    const std::optional<quindle::Periodic> p = quindle::periodic(trace);
    return {quindle::rangelabel(f.vrange), quindle::timebaselabel(f.timebase),
            quindle::voltagestats(trace).peaktopeak,
            p ? std::optional<double>(p->frequency) : std::nullopt};
}

TEST(SessionPlayback, ARecordingOfAPtySessionPlaysEachFrameAtItsOwnSettings) {
    ScratchDir dir;
    const auto recording = dir / "session.qrec";
    SimBoardProcess board(
        {"--link", (dir / "com4").string(), "--flood", "--until-pid", std::to_string(::getpid())},
        dir / "board.err");
    ASSERT_FALSE(board.readpathline().empty());
    ::setenv("QUINDLE_COM4", (dir / "com4").c_str(), 1);

    TForm1 form(std::make_unique<TCommPortDriver>());
    QStringList errors;
    form.reporterror = [&](const QString& m) { errors << m; };
    form.ComboBox1->setCurrentIndex(3);
    form.execsavedialog = [&](QFileDialog&) -> std::optional<QString> {
        return QString::fromStdString(recording.string());
    };
    auto* host = form.findChild<quindle::AdditionHost*>();
    ASSERT_NE(host, nullptr);
    const quindle::testsupport::Additions additions(form);
    ASSERT_TRUE(additions.found());

    // The frames the window draws from the line, and those it draws while playing.
    std::vector<quindle::FrameRecord> drawn, played;
    // The window's own screen and caption as each played frame is shown.
    std::optional<quindle::Bitmap> screen;
    QString caption;
    int screenchanges = 0, captionchanges = 0;
    QObject::connect(host, &quindle::AdditionHost::framedrawn, &form,
                     [&](const quindle::FrameRecord& f) {
                         if (!host->playing()) {
                             drawn.push_back(f);
                             return;
                         }
                         played.push_back(f);
                         screenchanges += screen && !(host->screen() == *screen);
                         captionchanges += form.windowTitle() != caption;
                     });

    additions.recording->RecordSessionAction->trigger();
    ASSERT_TRUE(additions.recording->RecordSessionAction->isChecked());
    testsupport::clickopen(form);
    ASSERT_EQ(form.windowTitle(), QStringLiteral(" Quindle [COM4]"));
    const quindle::FrameRecord start;
    auto at = [&](std::int32_t vrange, std::int32_t timebase) {
        return std::count_if(drawn.begin(), drawn.end(), [&](const quindle::FrameRecord& f) {
            return f.vrange == vrange && f.timebase == timebase;
        });
    };
    ASSERT_TRUE(spinuntil([&] { return at(start.vrange, start.timebase) >= 4; }, 20000))
        << drawn.size() << " frames drawn";
    // Both settings reach the board with the next reply; it captures at them from then on.
    constexpr std::int32_t newrange = 2, newtimebase = 2;
    ASSERT_NE(newrange, start.vrange);
    ASSERT_NE(newtimebase, start.timebase);
    form.TrackBar1->setValue(newrange);
    form.TrackBar2->setValue(newtimebase);
    ASSERT_TRUE(spinuntil([&] { return at(newrange, newtimebase) >= 4; }, 20000))
        << drawn.size() << " frames drawn";
    additions.recording->StopRecordingAction->trigger();
    EXPECT_FALSE(additions.recording->RecordSessionAction->isChecked());
    const std::vector<quindle::FrameRecord> recorded = drawn;
    form.SpeedButton5->click();
    QApplication::processEvents();
    board.signal(SIGTERM);
    EXPECT_EQ(board.wait(), 0);
    ::unsetenv("QUINDLE_COM4");
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // Every frame of the file, one step after the other.
    screen = host->screen();
    caption = form.windowTitle();
    additions.playback->openfile(QString::fromStdString(recording.string()));
    ASSERT_TRUE(host->playing());
    ASSERT_EQ(additions.playback->position(), 0);
    while (additions.playback->position() + 1 < additions.playback->frames()) {
        const int before = additions.playback->position();
        additions.playback->step();
        ASSERT_EQ(additions.playback->position(), before + 1);
        QApplication::processEvents();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(additions.playback->frames(), int(played.size()));

    // One for one, with the settings each was captured at.
    ASSERT_EQ(played.size(), recorded.size());
    for (std::size_t n = 0; n < played.size(); ++n) {
        EXPECT_EQ(shown(played[n]), shown(recorded[n])) << "frame " << n;
        EXPECT_EQ(reading(played[n]), reading(recorded[n])) << "frame " << n;
    }
    auto playedat = [&](std::int32_t vrange, std::int32_t timebase) {
        return std::count_if(played.begin(), played.end(), [&](const quindle::FrameRecord& f) {
            return f.vrange == vrange && f.timebase == timebase;
        });
    };
    EXPECT_GE(playedat(start.vrange, start.timebase), 1);
    EXPECT_GE(playedat(newrange, newtimebase), 1);
    // The two settings carry different labels, and the board's one sine reads about the same
    // frequency at both sample times.
    const Reading first = reading(played.front()), last = reading(played.back());
    EXPECT_NE(first.range, last.range);
    EXPECT_NE(first.timebase, last.timebase);
    ASSERT_TRUE(first.frequency && last.frequency);
    EXPECT_NEAR(*first.frequency, *last.frequency, 0.1 * *first.frequency);

    // The playback shows on the view; the window keeps its own screen and caption.
    EXPECT_EQ(screenchanges, 0);
    EXPECT_EQ(captionchanges, 0);
    EXPECT_TRUE(host->screen() == *screen);
    EXPECT_EQ(form.windowTitle(), caption);
    additions.playback->closeplayback();
    EXPECT_FALSE(host->playing());
}

} // namespace
