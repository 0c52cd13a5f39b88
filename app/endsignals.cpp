// A self-pipe carries the ending signals into the event loop, where the window is closed.
#include "endsignals.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quindle {

namespace {

int wakeup[2] = {-1, -1};
volatile std::sig_atomic_t ending = 0;

// Only async-signal-safe calls here: the handler runs between any two instructions.
void onsignal(int sig) {
    if (ending) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    ending = 1;
    const int saved = errno;
    const char byte = char(sig);
    (void)!::write(wakeup[1], &byte, 1);
    errno = saved;
}

} // namespace

void closeonsignals(QWidget& window) {
    if (wakeup[0] < 0 && ::pipe2(wakeup, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(qintptr(wakeup[0]), QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window,
                     [w = QPointer<QWidget>(&window)] {
                         char bytes[16];
                         while (::read(wakeup[0], bytes, sizeof bytes) > 0) {
                         }
                         if (w)
                             w->close();
                     });
    struct sigaction action {};
    action.sa_handler = onsignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace quindle
