// Takes the README's pictures on the offscreen platform, each by its name: the Measurements
// window, and the scope view beside the main window, with a frame of the simulated board's test
// signal; saved as PNG files.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "measureaddition.h"
#include "measurementswindow.h"
#include "playbackaddition.h"
#include "recordingreader.h"
#include "scopeviewwindow.h"
#include "testsignal.h"
#include "unit1.h"

namespace {

// A port that only delivers what the program hands it; whether it reads as open is part of the
// main window's picture.
class ShotPort : public quindle::TCommPortDriverBase {
public:
    explicit ShotPort(bool open) : open_(open) {}
    bool open() override { return true; }
    void close() override {}
    bool isopen() const override { return open_; }
    std::int32_t send(const void*, std::int32_t n) override { return n; }
    void receive(const std::vector<std::uint8_t>& b) {
        OnReceiveData(this, b.data(), std::int32_t(b.size()));
    }

private:
    bool open_;
};

void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The Measurements window over the run command's signal: a sine with a harmonic at 200 Hz,
// 100 us a sample, 5 V range; the cursors on a peak and a trough, one period apart.
QImage measurements() {
    auto owned = std::make_unique<ShotPort>(false);
    ShotPort& port = *owned;
    TForm1 form(std::move(owned));
    form.show();
    quindle::simboard::SignalSettings signal;
    signal.waveform = quindle::simboard::Waveform::sine2;
    signal.frequency = 200;
    const quindle::simboard::Frame frame = quindle::simboard::captureframe(signal, 1, 3, 127);
    form.TrackBar3->setValue(255 - 200);
    form.TrackBar4->setValue(255 - 60);
    form.TrackBar5->setValue(240 - 20);
    form.TrackBar6->setValue(240 - 70);
    std::vector<std::uint8_t> bytes{'I', 127, 'P', 'T', 'R'};
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    bytes.push_back('F');
    port.receive(bytes);

    form.findChild<quindle::MeasureAddition*>()->MeasurementsAction->trigger();
    auto* window = form.findChild<quindle::MeasurementsWindow*>();
    // A few more frames of a signal that wanders a little, for the statistics' columns.
    for (const double amplitude : {2.0, 1.96, 2.03, 1.98}) {
        signal.amplitude = amplitude;
        const quindle::simboard::Frame next = quindle::simboard::captureframe(signal, 1, 3, 127);
        std::vector<std::uint8_t> more{'R'};
        more.insert(more.end(), next.begin(), next.end());
        port.receive(more);
    }
    // The window shows the last frame once its refresh interval is over.
    settle(2 * quindle::MeasureAddition::refreshinterval);
    return window->grab().toImage();
}

// The scope view beside the main window: a simulated sine arrives, the cursors are set and
// both windows are grabbed.
QImage scopeview() {
    auto owned = std::make_unique<ShotPort>(true);
    ShotPort& port = *owned;
    TForm1 form(std::move(owned));
    form.show();
    form.TrackBar3->setValue(255 - 200); // V1 and V2 near the peaks
    form.TrackBar4->setValue(255 - 56);
    form.TrackBar5->setValue(240 - 38); // t1 and t2 one period apart
    form.TrackBar6->setValue(240 - 138);
    form.findChild<QAction*>(QStringLiteral("ScopeViewAction"))->trigger();
    auto* view = form.findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    view->resize(760, 520);

    namespace sim = quindle::simboard;
    sim::SignalSettings signal;
    signal.frequency = 100;
    signal.amplitude = 1.8;
    signal.offset = 2.7; // the mid level 138 at the 5 V range
    const std::uint8_t trigger = 140;
    port.receive({'I', trigger});
    const sim::Frame samples = sim::captureframe(signal, form.vrange, form.timebase, trigger);
    std::vector<std::uint8_t> frame{'P', 'T', 'R'};
    frame.insert(frame.end(), samples.begin(), samples.end());
    port.receive(frame);
    settle(100);

    const QImage main = form.grab().toImage(), scope = view->grab().toImage();
    const int gap = 16;
    QImage picture(main.width() + scope.width() + 3 * gap,
                   std::max(main.height(), scope.height()) + 2 * gap, QImage::Format_RGB32);
    picture.fill(QColor(0xd8, 0xd8, 0xd8));
    QPainter painter(&picture);
    painter.drawImage(gap, gap, main);
    painter.drawImage(main.width() + 2 * gap, gap, scope);
    return picture;
}

// The view over frames of a sine whose amplitude and offset wander a little, with a little
// noise: what persistence and the history are for. Returns the view, opened and fed.
quindle::ScopeViewWindow* wanderingsine(TForm1& form, ShotPort& port, int frames,
                                        const std::function<void(int)>& before = {}) {
    form.TrackBar3->setValue(255 - 214); // V1 and V2 at the peaks' spread
    form.TrackBar4->setValue(255 - 62);
    form.TrackBar5->setValue(240 - 38); // t1 and t2 one period apart
    form.TrackBar6->setValue(240 - 138);
    form.findChild<QAction*>(QStringLiteral("ScopeViewAction"))->trigger();
    auto* view = form.findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    view->resize(760, 560);
    namespace sim = quindle::simboard;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.2);
    const std::uint8_t trigger = 140;
    port.receive({'I', trigger});
    for (int n = 0; n < frames; ++n) {
        if (before)
            before(n);
        sim::SignalSettings signal;
        signal.frequency = 100;
        signal.amplitude = 1.6 + 0.25 * std::sin(n * 0.37);
        signal.offset = 2.7 + 0.08 * std::cos(n * 0.23);
        sim::Frame samples = sim::captureframe(signal, form.vrange, form.timebase, trigger);
        for (std::uint8_t& v : samples)
            v = std::uint8_t(std::clamp(std::lround(v + noise(random)), 0L, 255L));
        // One frame with a glitch, the kind a history is kept for.
        if (n == frames - 12)
            for (int i = 120; i < 126; ++i)
                samples[std::size_t(i)] = 250;
        std::vector<std::uint8_t> frame{'P', 'T', 'R'};
        frame.insert(frame.end(), samples.begin(), samples.end());
        frame.push_back('F');
        port.receive(frame);
    }
    settle(100);
    return view;
}

void choose(QActionGroup* group, const QVariant& value) {
    for (QAction* a : group->actions())
        if (a->data() == value)
            a->trigger();
}

// Persistence of the wandering sine, infinite, with the overlay on.
QImage persistence() {
    auto owned = std::make_unique<ShotPort>(true);
    ShotPort& port = *owned;
    TForm1 form(std::move(owned));
    form.show();
    form.findChild<QAction*>(QStringLiteral("ScopeViewAction"))->trigger();
    auto* view = form.findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    choose(view->PersistenceGroup, int(quindle::PersistenceMode::infinite));
    wanderingsine(form, port, 300);
    return view->grab().toImage();
}

// The glitch recalled from the history and pinned.
QImage recalled() {
    auto owned = std::make_unique<ShotPort>(true);
    ShotPort& port = *owned;
    TForm1 form(std::move(owned));
    form.show();
    quindle::ScopeViewWindow* view = wanderingsine(form, port, 200);
    for (int i = 0; i < 11; ++i)
        view->step(-1);
    view->pinshown("glitch");
    settle(100);
    return view->grab().toImage();
}

// Two images side by side on the grey of the other pictures.
QImage sidebyside(const QImage& left, const QImage& right) {
    const int gap = 16;
    QImage picture(left.width() + right.width() + 3 * gap,
                   std::max(left.height(), right.height()) + 2 * gap, QImage::Format_RGB32);
    picture.fill(QColor(0xd8, 0xd8, 0xd8));
    QPainter painter(&picture);
    painter.drawImage(gap, gap, left);
    painter.drawImage(left.width() + 2 * gap, gap, right);
    return picture;
}

// A recording played back: a session of a sine at 5 V and 100 us, then at 10 V and 200 us, as
// the board and the program spoke, stepped to a frame of the second part.
QImage playback() {
    namespace sim = quindle::simboard;
    std::string bytes = quindle::recordinghead(quindle::recordingtext(
        {{"program", "Quindle"}, {"started", "2026-12-21T09:00:00.000Z"}, {"port", "COM2"}}));
    std::uint64_t micros = 0;
    for (int n = 0; n < 24; ++n) {
        const std::uint8_t range = n < 12 ? 1 : 2, timebase = n < 12 ? 3 : 4, trigger = 70;
        const std::uint8_t idle[] = {'I', trigger};
        bytes += quindle::recordbytes(quindle::RecordKind::board, micros, idle, 2);
        const std::uint8_t reply[] = {range, timebase};
        bytes += quindle::recordbytes(quindle::RecordKind::settings, micros + 800, reply, 2);
        sim::SignalSettings signal;
        signal.frequency = 100;
        signal.amplitude = 1.8 + 0.05 * (n % 3);
        signal.offset = 2.7;
        const sim::Frame samples = sim::captureframe(signal, range, timebase, trigger);
        std::vector<std::uint8_t> frame{'P', 'T', 'R'};
        frame.insert(frame.end(), samples.begin(), samples.end());
        frame.push_back('F');
        micros += 150000;
        bytes +=
            quindle::recordbytes(quindle::RecordKind::board, micros, frame.data(), frame.size());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.qrec"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        return {};
    file.close();

    auto owned = std::make_unique<ShotPort>(true);
    TForm1 form(std::move(owned));
    form.show();
    auto* player = form.findChild<quindle::PlaybackAddition*>();
    player->openfile(path);
    for (int i = 0; i < 15; ++i)
        player->step();
    settle(150);
    auto* view = form.findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
    view->resize(760, 560);
    settle(100);
    return sidebyside(view->grab().toImage(), player->Bar->grab().toImage());
}

// A reference kept from an early frame of the wandering sine, over a later one, with the
// Measurements window's difference from it.
QImage reference() {
    auto owned = std::make_unique<ShotPort>(true);
    ShotPort& port = *owned;
    TForm1 form(std::move(owned));
    form.show();
    quindle::ScopeViewWindow* view = wanderingsine(form, port, 1);
    view->askreferencename = [](const QString&) {
        return std::optional<QString>(QStringLiteral("good board"));
    };
    view->savereference();
    wanderingsine(form, port, 7);
    form.findChild<quindle::MeasureAddition*>()->MeasurementsAction->trigger();
    settle(2 * quindle::MeasureAddition::refreshinterval + 50);
    auto* window = form.findChild<quindle::MeasurementsWindow*>();
    window->resize(640, 560);
    settle(100);
    return sidebyside(view->grab().toImage(), window->grab().toImage());
}

struct Picture {
    const char* name;
    QImage (*take)();
};
constexpr Picture pictures[] = {{"measurements", measurements},
                                {"scopeview", scopeview},
                                {"scopeview-persistence", persistence},
                                {"scopeview-recalled", recalled},
                                {"playback", playback},
                                {"reference", reference}};

} // namespace

int main(int argc, char** argv) {
    const Picture* chosen = nullptr;
    for (const Picture& p : pictures)
        if (argc >= 2 && std::strcmp(argv[1], p.name) == 0)
            chosen = &p;
    if (!chosen || argc > 3) {
        std::fprintf(stderr,
                     "usage: quindle-screenshots measurements|scopeview|scopeview-persistence|"
                     "scopeview-recalled|playback|reference [FILE.png]\n"
                     "Saves the picture as FILE.png, by default NAME.png.\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtargc = 1;
    QApplication app(qtargc, argv);
    const QString out = argc == 3 ? QString::fromLocal8Bit(argv[2])
                                  : QString::fromLatin1(chosen->name) + QStringLiteral(".png");
    if (!chosen->take().save(out, "PNG")) {
        std::fprintf(stderr, "quindle-screenshots: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
