// The program's side of the end-to-end benchmarks: TForm1 and the program's port on the offscreen
// or the X platform in their own event loop, counting the frames drawn.
#include "e2e_programside.h"

#include "benchsupport.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPaintEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "commportdriver.h"
#include "eventloop.h"
#include "measureaddition.h"
#include "measurementswindow.h"
#include "portdriver.h"
#include "scopeviewwindow.h"
#include "unit1.h"

namespace quindle::bench {

std::int64_t monotonicns() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

namespace {

using quindle::bench::statuskb;

bool writeall(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// The window as the program builds it; it counts its frames and notes its first paint.
class CountingForm : public TForm1 {
public:
    CountingForm(SharedCounters* shared)
        : TForm1(std::make_unique<TPortDriver>()), shared_(shared) {
        if (shared_)
            connect(Host, &quindle::AdditionHost::received, this,
                    [this](const std::uint8_t*, std::int32_t n) {
                        shared_->bytes.fetch_add(std::uint64_t(n), std::memory_order_relaxed);
                    });
    }

    void Timer() override {
        TForm1::Timer();
        ++frames;
        if (shared_) {
            shared_->frames.store(frames, std::memory_order_relaxed);
            shared_->historyadded.store(Host->history().added(), std::memory_order_relaxed);
        }
    }

    std::uint64_t frames = 0;
    std::int64_t exposens = 0, paintedns = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && exposens == 0)
            exposens = monotonicns();
        return TForm1::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent* event) override {
        TForm1::paintEvent(event);
        // The children paint in the same pass after the window itself; a zero timer runs once
        // the whole pass has been flushed.
        if (!paintpending_ && paintedns == 0) {
            paintpending_ = true;
            QTimer::singleShot(0, this, [this] { paintedns = monotonicns(); });
        }
    }

private:
    SharedCounters* shared_;
    bool paintpending_ = false;
};

Status currentstatus(std::uint64_t frames, const quindle::ScopeViewWindow* view = nullptr) {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    Status s;
    s.frames = frames;
    s.cpums = ms(u.ru_utime) + ms(u.ru_stime);
    s.switches = std::int64_t(u.ru_nvcsw) + std::int64_t(u.ru_nivcsw);
    s.rsskb = statuskb("VmRSS");
    s.hwmkb = statuskb("VmHWM");
    s.viewpaints = view ? view->paints() : 0;
    return s;
}

// Runs the event loop until done() or the time is up.
bool spinuntil(const std::function<bool()>& done, int ms) {
    const std::int64_t end = monotonicns() + std::int64_t(ms) * 1000000;
    while (!done() && monotonicns() < end)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

using quindle::bench::choose;

// Turns on everything that works over time, from the menus as a user does: in the view's
// display menu N = 64, the mean, the envelope, fading persistence of 1 s; then the
// Measurements window from the screen's menu. False when something did not take.
bool turneverythingon(CountingForm& form, quindle::ScopeViewWindow& view) {
    bool ok = choose(view.AverageCountGroup, QVariant(64u)) &&
              choose(view.AverageModeGroup, QVariant(int(quindle::AverageMode::mean)));
    view.EnvelopeAction->trigger();
    ok = ok && choose(view.PersistenceGroup, QVariant(int(quindle::PersistenceMode::fading))) &&
         choose(view.TimeConstantGroup, QVariant(1.0));
    const quindle::AverageSettings mean64{quindle::AverageMode::mean, 64};
    ok = ok && form.Host->averager().settings() == mean64 && view.envelope() &&
         view.persistence().mode() == quindle::PersistenceMode::fading &&
         view.persistence().timeconstant() == 1.0;
    auto* measure = form.findChild<quindle::MeasureAddition*>();
    if (!ok || !measure)
        return false;
    measure->MeasurementsAction->trigger();
    quindle::MeasurementsWindow* window = measure->Measurements;
    return window &&
           spinuntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                     10000);
}

// Answers status requests from the event loop until QuitCommand or the end of the pipe.
// pointer moves the mouse pointer onto the window or off it; may be empty.
void servecommands(const ProgramSideOptions& options, const std::function<Status()>& status,
                   const std::function<void()>& finish,
                   const std::function<void(bool on)>& pointer = {}) {
    QSocketNotifier commands(qintptr(options.commandfd), QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char c = 0;
        const ssize_t n = ::read(options.commandfd, &c, 1);
        if (n < 0 && errno == EINTR)
            return;
        if (n == 1 && (c == PointerOnCommand || c == PointerOffCommand) && pointer) {
            pointer(c == PointerOnCommand);
            // The display server's enter and motion events reach the window meanwhile.
            const std::int64_t end = monotonicns() + 300000000;
            while (monotonicns() < end)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (n == 1 && (c == StatusCommand || c == PointerOnCommand || c == PointerOffCommand)) {
            const Status s = status();
            if (writeall(options.replyfd, &s, sizeof s))
                return;
        }
        // Quit, an unknown command or the board's side gone.
        commands.setEnabled(false);
        finish();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
}

} // namespace

int runprogramside(int argc, char** argv, const ProgramSideOptions& options) {
    Ready ready;
    ready.startns = monotonicns();
    ::setenv("QT_QPA_PLATFORM", options.platform.c_str(), 1);
    // The event loop the program runs on.
    quindle::chooseeventloop();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quindle"));
    ready.appns = monotonicns();

    CountingForm form(options.shared);
    form.reporterror = [](const QString& m) {
        std::fprintf(stderr, "program side: run-time error: %s\n", m.toLocal8Bit().constData());
    };
    ready.formns = monotonicns();
    // The native window exists once winId is asked for, so its first expose can be seen.
    form.winId();
    form.windowHandle()->installEventFilter(&form);
    form.show();
    bool ok = spinuntil([&] { return form.paintedns != 0; }, 10000);
    ready.exposens = form.exposens;
    ready.paintedns = form.paintedns;

    if (ok && options.openlink) {
        // Closes the reset box as soon as it shows; the link already runs under it.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        closer.start(1);
        if (!options.portname.empty())
            form.ComboBox1->setEditText(QString::fromStdString(options.portname));
        form.SpeedButton4->click();
        closer.stop();
        ok = form.CommPortDriver->isopen();
        if (!ok)
            std::fprintf(stderr, "program side: the link did not open (caption \"%s\")\n",
                         form.windowTitle().toLocal8Bit().constData());
        ready.openns = monotonicns();
    }
    quindle::ScopeViewWindow* view = nullptr;
    if (ok && options.viewwidth > 0 && options.viewheight > 0) {
        // As a user opens it: the screen's menu entry, then the window dragged to a size.
        if (auto* open = form.findChild<QAction*>(QStringLiteral("ScopeViewAction")))
            open->trigger();
        view = form.findChild<quindle::ScopeViewWindow*>(QStringLiteral("ScopeView"));
        if (view) {
            view->resize(options.viewwidth, options.viewheight);
            ok = spinuntil(
                [&] {
                    return view->windowHandle() && view->windowHandle()->isExposed() &&
                           view->paints() > 0;
                },
                10000);
        }
        if (!view || !ok) {
            std::fprintf(stderr, "program side: the scope view did not open\n");
            ok = false;
        }
        if (ok && options.everything && !turneverythingon(form, *view)) {
            std::fprintf(stderr, "program side: averaging, persistence or the Measurements "
                                 "window did not come on\n");
            ok = false;
        }
    }
    ready.ok = ok ? 1 : 0;
    ready.status = currentstatus(form.frames, view);
    if (!writeall(options.replyfd, &ready, sizeof ready) || !ok)
        return 1;

    servecommands(
        options, [&] { return currentstatus(form.frames, view); }, [&] { form.close(); },
        [&](bool on) {
            const QRect frame = form.frameGeometry();
            QCursor::setPos(on ? frame.center() : form.screen()->geometry().topLeft());
        });
    return 0;
}

int rundriverside(int argc, char** argv, const ProgramSideOptions& options) {
    QCoreApplication app(argc, argv);
    TCommPortDriver driver;
    std::uint64_t bytes = 0;
    driver.OnReceiveData = [&](void*, const void*, std::int32_t size) {
        bytes += std::uint64_t(size);
        if (options.shared)
            options.shared->frames.store(bytes, std::memory_order_relaxed);
    };
    Ready ready;
    ready.ok = driver.open() ? 1 : 0;
    ready.status = currentstatus(bytes);
    if (!writeall(options.replyfd, &ready, sizeof ready) || ready.ok != 1)
        return 1;
    servecommands(
        options, [&] { return currentstatus(bytes); }, [&] { driver.close(); });
    return 0;
}

} // namespace quindle::bench
