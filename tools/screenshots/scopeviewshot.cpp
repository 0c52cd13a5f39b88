// Takes the README's picture of the scope view beside the main window on the offscreen
// platform: a simulated sine arrives, the cursors are set and both windows are grabbed.
#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <cstdio>

#include "scopeviewwindow.h"
#include "testsignal.h"
#include "unit1.h"

namespace {

// Renders one PNG with a main window and its scope view side by side, fed from a simulated signal
// instead of a serial device. The port accepts writes without sending them anywhere, and its
// receive() hands bytes to the form through OnReceiveData as if a board had sent them. main() sets
// the cursors and opens the view first, then delivers the frame, lets the event loop run, and only
// then grabs both windows.
class NullPort : public quindle::TCommPortDriverBase {
public:
    bool open() override { return true; }
    void close() override {}
    bool isopen() const override { return true; }
    std::int32_t send(const void*, std::int32_t n) override { return n; }
    void receive(std::vector<std::uint8_t> bytes) {
        OnReceiveData(this, bytes.data(), std::int32_t(bytes.size()));
    }
};

// Runs a real event loop for the given time, so timers that fall due and queued repaints are
// handled before the caller goes on.
void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("scopeview.png");

    auto owned = std::make_unique<NullPort>();
    // Taken before the move below, which leaves owned empty.
    NullPort* port = owned.get();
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
    signal.offset = 0.2;
    const std::uint8_t trigger = 140;
    port->receive({'I', trigger});
    const sim::Frame samples = sim::captureframe(signal, form.vrange, form.timebase, trigger);
    std::vector<std::uint8_t> frame{'P', 'T', 'R'};
    frame.insert(frame.end(), samples.begin(), samples.end());
    port->receive(frame);
    settle(100);

    const QImage main = form.grab().toImage(), scope = view->grab().toImage();
    const int gap = 16;
    // Three gaps across: left edge, middle and right edge. Widths of 300 and 760 give 1108, with
    // the scope drawn from x = 332 to 1092.
    QImage picture(main.width() + scope.width() + 3 * gap,
                   std::max(main.height(), scope.height()) + 2 * gap, QImage::Format_RGB32);
    picture.fill(QColor(0xd8, 0xd8, 0xd8));
    {
        // The block destroys the painter, ending its work on the picture before save() reads it.
        QPainter painter(&picture);
        painter.drawImage(gap, gap, main);
        painter.drawImage(main.width() + 2 * gap, gap, scope);
    }
    if (!picture.save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
