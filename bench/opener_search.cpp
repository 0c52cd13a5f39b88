// The search of other processes' descriptors at 2000 processes: its time, and the time of
// looking up every descriptor as the search did before.
//
//     bench_opener_search [processes]    (2000 unless given)
//
// Forks that many sleeping children, each holding this program's descriptors: its standard
// streams, /dev/null, a pipe, a socket pair and a file under /tmp. Prints the median and the
// slowest of 15 searches for a pseudo-terminal nobody else holds, so every process is looked at.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "portlock.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The search as it was: every descriptor of every process looked up.
bool lookupall(dev_t rdev) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (const dirent* p = ::readdir(proc)) {
        if (p->d_name[0] < '0' || p->d_name[0] > '9')
            continue;
        DIR* dir = ::opendir((std::string("/proc/") + p->d_name + "/fd").c_str());
        if (!dir)
            continue;
        while (const dirent* f = ::readdir(dir)) {
            struct stat st {};
            if (f->d_name[0] != '.' && ::fstatat(::dirfd(dir), f->d_name, &st, 0) == 0 &&
                S_ISCHR(st.st_mode) && st.st_rdev == rdev)
                found = true;
        }
        ::closedir(dir);
    }
    ::closedir(proc);
    return found;
}

struct Figures {
    double median_ms, slowest_ms;
};

template <typename Step> Figures measure(Step step) {
    std::vector<double> ms;
    for (int i = 0; i < 15; ++i) {
        const auto t0 = clock_type::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void report(int children) {
    int master = -1, slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    struct stat st {};
    ::fstat(slave, &st);
    // Opened after the children were forked: they do not hold it.
    int processes = 0;
    bool cut = false;
    const Figures search = measure([&] {
        const quindle::OpenerSearch s =
            quindle::searchopeners(st.st_rdev, name, std::chrono::seconds(60));
        processes = s.processes;
        cut = s.cut;
    });
    const Figures old = measure([&] { lookupall(st.st_rdev); });
    const quindle::OpenerSearch bounded = quindle::searchopeners(st.st_rdev, name);
    std::printf("%5d children, %5d processes looked at%s:\n", children, processes,
                cut ? " (cut short)" : "");
    std::printf("  link texts first:       median %7.2f ms, slowest %7.2f ms\n", search.median_ms,
                search.slowest_ms);
    std::printf("  every descriptor stat:  median %7.2f ms, slowest %7.2f ms\n", old.median_ms,
                old.slowest_ms);
    std::printf("  within the driver's %lld ms: %s, %d processes looked at\n",
                static_cast<long long>(quindle::openersearchlimit.count()),
                bounded.cut ? "cut short" : "whole", bounded.processes);
    ::close(slave);
    ::close(master);
}

} // namespace

int main(int argc, char** argv) {
    const int wanted = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::signal(SIGCHLD, SIG_DFL);
    const int null = ::open("/dev/null", O_RDWR);
    int pipefd[2], sockets[2];
    if (null < 0 || ::pipe(pipefd) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
        std::perror("descriptors");
        return 1;
    }
    char file[] = "/tmp/quindle-bench-search-XXXXXX";
    const int tmp = ::mkstemp(file);
    ::unlink(file);
    if (tmp < 0) {
        std::perror("mkstemp");
        return 1;
    }

    report(0);
    std::vector<pid_t> children;
    for (int i = 0; i < wanted; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;)
                ::pause();
        }
        if (pid < 0) {
            std::perror("fork");
            break;
        }
        children.push_back(pid);
    }
    report(int(children.size()));
    for (const pid_t pid : children)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : children)
        ::waitpid(pid, nullptr, 0);
    return 0;
}
