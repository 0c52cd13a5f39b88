// Waiting in tests: the event loop runs until a condition holds or the time is up.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <unistd.h>

namespace testsupport {

// Runs the event loop until the predicate holds or the time is up; the predicate's last value.
// The time is generous: other suites run beside this one and the machine may be loaded.
inline bool spinuntil(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= ms)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(200);
    }
    return true;
}

inline void spinfor(int ms) {
    spinuntil([] { return false; }, ms);
}

} // namespace testsupport
