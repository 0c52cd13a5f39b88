// Another program that holds a file or device open, for the tests of the port's exclusivity.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quindle::testsupport {

// A child process under a name of its own that waits until it is let go. It may hold a file or
// device open meanwhile: plainly, exclusively as terminal programs do, or with a flock as
// another copy of Quindle or picocom does.
class HolderProcess {
public:
    enum class Way { plain, exclusive, lock };

    explicit HolderProcess(const char* name, const std::string& path = {}, Way way = Way::plain) {
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls from here on: the test process may have threads.
            ::close(ready[0]);
            ::close(release[1]);
            ::prctl(PR_SET_NAME, name);
            const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            bool ok = path.empty() || fd >= 0;
            if (ok && way == Way::exclusive)
                ok = ::ioctl(fd, TIOCEXCL) == 0;
            if (ok && way == Way::lock)
                ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            const char answer = ok ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            char c;
            (void)!::read(release[0], &c, 1); // until the test lets go
            // The test itself may keep a terminal open, so exclusive mode would outlast this
            // program, which it does not on a device whose last descriptor closes.
            if (ok && way == Way::exclusive)
                ::ioctl(fd, TIOCNXCL);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char answer = 'n';
        held_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~HolderProcess() { letgo(); }
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    // The process runs and holds what it was asked to.
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }
    // The process ends, and its descriptor with it.
    void letgo() {
        if (release_ >= 0)
            ::close(release_);
        release_ = -1;
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

} // namespace quindle::testsupport
