// A self-pipe carries the ending signals into the event loop.
#include "signalpipe.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "portrescue.h"

namespace quindle {

namespace {

int wakeup[2] = {-1, -1};
// Set by the first ending signal. The signals may come to different threads at once, so the
// mark is taken by an exchange: exactly one of them is the first.
std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Only async-signal-safe calls here: the handler runs between any two instructions.
void onsignal(int sig) {
    if (ending.exchange(true)) {
        // The program had its chance: the port is put back as it was found and the lock
        // removed here, then the signal ends the program as it would have without a handler.
        const int saved = errno;
        rescueports();
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(sig, &fallback, nullptr);
        // Blocked while the handler runs; delivered, and fatal, once it returns.
        ::raise(sig);
        errno = saved;
        return;
    }
    const int saved = errno;
    const char byte = char(sig);
    (void)!::write(wakeup[1], &byte, 1);
    errno = saved;
}

} // namespace

void carryendsignals(QObject& context, std::function<void()> ended) {
    // A write to a closed pipe (standard error into `| head`) and one past the file size
    // limit fail with EPIPE and EFBIG where they are made, which handle them, instead of
    // ending the program with the link open.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (wakeup[0] < 0 && ::pipe2(wakeup, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(qintptr(wakeup[0]), QSocketNotifier::Read, &context);
    QObject::connect(notifier, &QSocketNotifier::activated, &context, [ended = std::move(ended)] {
        char bytes[16];
        while (::read(wakeup[0], bytes, sizeof bytes) > 0) {
        }
        ended();
    });
    struct sigaction action {};
    action.sa_handler = onsignal;
    // One ending signal's handler at a time in a thread.
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, sig);
    // No SA_RESTART: a system call that waits (a write to a full pipe on standard error)
    // returns EINTR, so the event loop gets to the self-pipe and the program ends in order.
    action.sa_flags = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace quindle
