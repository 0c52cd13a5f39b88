// The X display of the runs on the xcb platform: DISPLAY, or an Xvfb of the benchmark's own.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "e2e.h"

namespace quindle::bench {
namespace {

// The first Xvfb on PATH, or an empty string.
std::string findxvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t at = 0;
    // Runs once more when at equals the size, which is how a trailing colon ends; the end > at
    // test below passes over empty entries.
    while (at <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/Xvfb";
        if (end > at && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return {};
}

} // namespace

XDisplay::XDisplay() {
    // An empty DISPLAY counts as unset. One that is set is taken as it stands, without a test
    // connection.
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
        available_ = true;
        description_ = std::string("DISPLAY ") + d;
        return;
    }
    const std::string xvfb = findxvfb();
    if (xvfb.empty()) {
        description_ = "no DISPLAY and no Xvfb installed";
        return;
    }
    // Xvfb picks a free display itself and writes its number once it takes connections.
    int ready[2];
    // Both ends are close-on-exec; the child clears the flag on the write end alone, so Xvfb
    // inherits just that one.
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        description_ = "no pipe for Xvfb";
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        for (int fd : boardfds())
            ::close(fd);
        ::fcntl(ready[1], F_SETFD, 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        const std::string fd = std::to_string(ready[1]);
        ::execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                "1280x1024x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    // With the parent's write end closed, a child that dies early reads as end of file here, not
    // as a 10 s time-out.
    std::string number;
    char c = 0;
    while (pid > 0 && readexact(ready[0], &c, 1, 10000) && c != '\n')
        number += c;
    ::close(ready[0]);
    // A number without its newline may be cut short, so it is refused too.
    if (pid <= 0 || number.empty() || c != '\n') {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            reap(pid, 5000);
        }
        description_ = "Xvfb did not start";
        return;
    }
    // Set only once Xvfb has reported its display; the destructor goes by it to stop the server
    // and remove DISPLAY again.
    xvfb_ = pid;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    available_ = true;
    description_ = "Xvfb :" + number + ", 1280x1024x24, started for this run";
}

XDisplay::~XDisplay() {
    if (xvfb_ > 0) {
        ::kill(xvfb_, SIGTERM);
        reap(xvfb_, 5000);
        ::unsetenv("DISPLAY");
    }
}

} // namespace quindle::bench
