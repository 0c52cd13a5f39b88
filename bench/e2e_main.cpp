// Prints end-to-end figures of Quindle against a board on a pseudo-terminal: the idle reply's
// round trip, CPU time silent and at the line rate, frames per second in flood, start-up time
// and resident memory. The program side runs in a child process with its own event loop.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "e2e_programside.h"

namespace {

using namespace quindle::bench;

constexpr std::int64_t msns = 1000000;

struct Settings {
    bool quick = false;
    int rounds = 1000;     // idle reports per round-trip run
    int cpuseconds = 10;   // each CPU phase
    int floodseconds = 10; // the measured part of the flood
    int startups = 20;     // fresh processes per start-up figure
    std::string simboard;  // the simulated board, for the paced phase
    std::string binary;    // the real program, for its start-up time
};

double ms(std::int64_t ns) {
    return double(ns) / 1e6;
}

void sleepms(int n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(n));
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

std::string loadaverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// User + system time of another process from /proc, in milliseconds (clock-tick resolution).
double proccpums(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields after the command name start with the state, field 3; utime and stime are 14, 15.
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
        const std::size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    if (fields.size() < 13)
        return -1;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * 1000.0 / ticks;
}

// Reads exactly size bytes within the time; false on time-out or end.
bool readexact(int fd, void* data, std::size_t size, int timeoutms) {
    auto* p = static_cast<char*>(data);
    const std::int64_t end = monotonicns() + std::int64_t(timeoutms) * msns;
    while (size > 0) {
        const std::int64_t left = (end - monotonicns()) / msns;
        if (left < 0)
            return false;
        pollfd pf{fd, POLLIN, 0};
        const int r = ::poll(&pf, 1, int(left) + 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            continue;
        if (r < 0)
            return false;
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// Waits for a child to end; its exit status, or -1 when it had to be killed.
int reap(pid_t pid, int timeoutms) {
    const std::int64_t end = monotonicns() + std::int64_t(timeoutms) * msns;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0)
            return -1;
        if (monotonicns() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        sleepms(2);
    }
}

// Descriptors of the board's side that a forked program side closes first.
std::set<int>& boardfds() {
    static std::set<int> fds;
    return fds;
}

// The board's end of a pseudo-terminal: the raw master, polled. The slave stays open here too,
// so the master never sees a hang-up while the program has not opened it yet.
class Line {
public:
    Line() {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            master = slave = -1;
            return;
        }
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        for (int fd : {master, slave})
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = name;
        boardfds().insert({master, slave});
    }
    ~Line() {
        boardfds().erase(master);
        boardfds().erase(slave);
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    bool ok() const { return master >= 0; }

    int master = -1, slave = -1;
    std::string path;
};

enum class Side {
    window, // TForm1 with its TCommPortDriver
    driver, // TCommPortDriver alone, with a handler that only counts
};

// The program side in a forked child: no Qt exists in this process before the fork.
class ProgramSide {
public:
    // port: the device COM2 names, opened when it is not empty (always for the driver alone).
    explicit ProgramSide(const std::string& port, Side side = Side::window) {
        void* map = ::mmap(nullptr, sizeof(SharedCounters), PROT_READ | PROT_WRITE,
                           MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return;
        shared_ = new (map) SharedCounters;
        int command[2], reply[2];
        if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0)
            return;
        std::fflush(stdout);
        forkns = monotonicns();
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (int fd : boardfds())
                ::close(fd);
            ::close(command[1]);
            ::close(reply[0]);
            if (!port.empty())
                ::setenv("QUINDLE_COM2", port.c_str(), 1);
            char name[] = "quindle";
            char* argv[] = {name, nullptr};
            ProgramSideOptions options;
            options.openlink = !port.empty();
            options.commandfd = command[0];
            options.replyfd = reply[1];
            options.shared = shared_;
            const int rc = side == Side::window ? runprogramside(1, argv, options)
                                                : rundriverside(1, argv, options);
            std::fflush(stderr);
            ::_exit(rc);
        }
        ::close(command[0]);
        ::close(reply[1]);
        command_ = command[1];
        reply_ = reply[0];
        if (pid < 0)
            std::perror("fork");
    }
    ~ProgramSide() {
        if (pid > 0)
            quit();
        if (command_ >= 0)
            ::close(command_);
        if (reply_ >= 0)
            ::close(reply_);
        if (shared_)
            ::munmap(shared_, sizeof(SharedCounters));
    }
    ProgramSide(const ProgramSide&) = delete;
    ProgramSide& operator=(const ProgramSide&) = delete;

    // Waits for the window (and the link); false when it did not come up.
    bool waitready(int timeoutms = 20000) {
        if (pid <= 0 || !readexact(reply_, &ready, sizeof ready, timeoutms) || ready.ok != 1) {
            std::fprintf(stderr, "the program side did not come up\n");
            return false;
        }
        return true;
    }
    std::optional<Status> status() {
        Status s;
        if (::write(command_, &StatusCommand, 1) != 1 || !readexact(reply_, &s, sizeof s, 10000))
            return std::nullopt;
        return s;
    }
    std::uint64_t frames() const { return shared_->frames.load(std::memory_order_relaxed); }
    // Asks the window to close; the exit status.
    int quit() {
        if (pid <= 0)
            return -1;
        [[maybe_unused]] const ssize_t n = ::write(command_, &QuitCommand, 1);
        const int rc = reap(pid, 10000);
        pid = -1;
        return rc;
    }

    pid_t pid = -1;
    std::int64_t forkns = 0;
    Ready ready;

private:
    SharedCounters* shared_ = nullptr;
    int command_ = -1, reply_ = -1;
};

// quindle-simboard in a child of its own, on a link in a scratch directory.
class SimBoard {
public:
    SimBoard(const std::string& program, const std::vector<std::string>& extra) {
        char dirname[] = "/tmp/quindle-bench-XXXXXX";
        if (!::mkdtemp(dirname))
            return;
        dir_ = dirname;
        link = dir_ + "/com2";
        std::vector<std::string> args{program, "--link", link, "--until-pid",
                                      std::to_string(::getpid())};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::fflush(stdout);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            std::perror(argv[0]);
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        boardfds().insert(out_);
        // The first line is the slave's path: the board is ready.
        std::string line;
        char c = 0;
        while (readexact(out_, &c, 1, 10000) && c != '\n')
            line += c;
        ready = !line.empty() && c == '\n';
        if (!ready)
            std::fprintf(stderr, "the simulated board did not start\n");
    }
    ~SimBoard() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            reap(pid, 10000);
        }
        if (out_ >= 0) {
            boardfds().erase(out_);
            ::close(out_);
        }
        if (!dir_.empty()) {
            ::unlink(link.c_str());
            ::rmdir(dir_.c_str());
        }
    }
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    pid_t pid = -1;
    bool ready = false;
    std::string link;

private:
    std::string dir_;
    int out_ = -1;
};

// The bytes of one frame as the board sends it; the phase makes each frame's trace different.
std::vector<std::uint8_t> framebytes(double phase) {
    std::vector<std::uint8_t> f{'P', 'T', 'R'};
    for (int i = 0; i < 240; ++i) {
        const double x = 2 * M_PI * (3.0 * i / 240 + phase);
        f.push_back(std::uint8_t(std::lround(128 + 100 * std::sin(x))));
    }
    f.push_back('F');
    return f;
}
constexpr std::size_t FrameSize = 244;

// Distinct frames back to back, to be written round and round.
std::vector<std::uint8_t> framestream() {
    std::vector<std::uint8_t> bytes;
    const int distinct = 50;
    for (int k = 0; k < distinct; ++k) {
        const std::vector<std::uint8_t> f = framebytes(double(k) / distinct);
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    return bytes;
}

// Writes frames for the time at the pace of a 19200 baud 8N1 line, 1920 bytes a second, in
// bursts every burstms (the simulated board's is 2 ms); between them the board sleeps.
bool pacedwrite(int fd, int ms, int burstms) {
    const std::vector<std::uint8_t> bytes = framestream();
    std::size_t at = 0;
    std::uint64_t sent = 0;
    const std::int64_t t0 = monotonicns();
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    while (monotonicns() - t0 < std::int64_t(ms) * msns) {
        const std::uint64_t due = std::uint64_t((monotonicns() - t0) * 1920 / 1000000000);
        while (sent < due) {
            const std::size_t n = std::min<std::size_t>(due - sent, bytes.size() - at);
            const ssize_t w = ::write(fd, bytes.data() + at, n);
            if (w < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (w <= 0)
                break;
            sent += std::uint64_t(w);
            at = (at + std::size_t(w)) % bytes.size();
        }
        next.tv_nsec += burstms * msns;
        while (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    return true;
}

// 1. The idle report's round trip, seen from the board: "I" + level written, two bytes back.
bool roundtrip(const Settings& set) {
    Line line;
    if (!line.ok())
        return false;
    ProgramSide program(line.path);
    if (!program.waitready())
        return false;

    // gapms: the pause after each reply, so that the program is idle at the next report as it
    // is behind a real board, which sends a frame in between.
    auto run = [&](int rounds, int gapms, std::vector<double>& us) {
        for (int i = -20; i < rounds; ++i) {
            const std::uint8_t report[2] = {'I', std::uint8_t(i & 0xFF)};
            const std::int64_t t0 = monotonicns();
            if (::write(line.master, report, 2) != 2)
                return false;
            std::uint8_t reply[2];
            if (!readexact(line.master, reply, 2, 5000)) {
                std::fprintf(stderr, "no reply to idle report %d\n", i);
                return false;
            }
            const std::int64_t t1 = monotonicns();
            // The window starts at range index 1 (5 V) and timebase index 3.
            if (reply[0] != 1 || reply[1] != 3) {
                std::fprintf(stderr, "reply %d %d, expected 1 3\n", reply[0], reply[1]);
                return false;
            }
            if (i >= 0)
                us.push_back(double(t1 - t0) / 1e3);
            if (gapms > 0)
                sleepms(gapms);
        }
        return true;
    };
    std::vector<double> spaced, backtoback;
    if (!run(set.rounds, 2, spaced) || !run(set.rounds, 0, backtoback))
        return false;
    auto print = [](const char* what, const std::vector<double>& us) {
        std::printf("  %-34s median %7.1f us  p99 %7.1f us  max %7.1f us\n", what,
                    percentile(us, 0.5), percentile(us, 0.99),
                    *std::max_element(us.begin(), us.end()));
    };
    std::printf("Round trip, idle report written -> two-byte reply read, %d reports "
                "(target: median <= 1000 us)\n",
                set.rounds);
    print("2 ms between reports:", spaced);
    print("back to back:", backtoback);
    return program.quit() == 0;
}

// CPU use of the program side over a while: the percentage of one core and wake-ups a second.
struct CpuFigure {
    double percent = 0, wakeups = 0, frames = 0, seconds = 0;
};
// meanwhile: what the board does during the time; by default it sleeps.
std::optional<CpuFigure> cpuover(ProgramSide& program, int seconds,
                                 const std::function<bool(int ms)>& meanwhile = {}) {
    const std::optional<Status> s0 = program.status();
    const std::int64_t t0 = monotonicns();
    if (meanwhile) {
        if (!meanwhile(seconds * 1000))
            return std::nullopt;
    } else {
        sleepms(seconds * 1000);
    }
    const std::optional<Status> s1 = program.status();
    const std::int64_t t1 = monotonicns();
    if (!s0 || !s1)
        return std::nullopt;
    CpuFigure f;
    f.seconds = double(t1 - t0) / 1e9;
    f.percent = (s1->cpums - s0->cpums) / (f.seconds * 10.0);
    f.wakeups = double(s1->switches - s0->switches) / f.seconds;
    f.frames = double(s1->frames - s0->frames);
    return f;
}

// 2. CPU time with the link open: the board silent, then the simulated board at the line rate.
bool cputime(const Settings& set) {
    std::printf("CPU time of the program side (getrusage in the program, whole process)\n");
    {
        Line line;
        if (!line.ok())
            return false;
        ProgramSide program(line.path);
        if (!program.waitready())
            return false;
        sleepms(300);
        const std::optional<CpuFigure> f = cpuover(program, set.cpuseconds);
        if (!f)
            return false;
        std::printf(
            "  link open, board silent, %.1f s:   %7.3f %% of one core, %6.1f context switches/s "
            "(target <= 0.1 %%)\n",
            f->seconds, f->percent, f->wakeups);
        if (program.quit() != 0)
            return false;
    }
    if (set.simboard.empty() || ::access(set.simboard.c_str(), X_OK) != 0) {
        std::printf("  paced board: no simulated board at '%s', skipped\n", set.simboard.c_str());
        return true;
    }
    SimBoard board(set.simboard, {});
    if (!board.ready)
        return false;
    ProgramSide program(board.link);
    if (!program.waitready())
        return false;
    // Past the first idle report and the first captures.
    sleepms(set.quick ? 300 : 1000);
    const double boardcpu0 = proccpums(board.pid);
    const std::optional<CpuFigure> f = cpuover(program, set.cpuseconds);
    const double boardcpu1 = proccpums(board.pid);
    if (!f)
        return false;
    std::printf(
        "  simulated board at 19200 baud, %.1f s: %5.3f %% of one core, %6.1f context switches/s, "
        "%.1f frames/s (target <= 1 %%)\n",
        f->seconds, f->percent, f->wakeups, f->frames / f->seconds);
    std::printf("    (the simulated board itself: %.2f %% of one core, from /proc at clock-tick "
                "resolution)\n",
                (boardcpu1 - boardcpu0) / (f->seconds * 10.0));
    if (program.quit() != 0)
        return false;

    // The same line rate from this side, frames only: to the window and to the driver alone in
    // the simulated board's 2 ms bursts, where the difference is the window's share and the rest
    // is what waking up for each burst costs on this machine; and to the window in the 16 ms
    // bursts of a USB adapter's default latency timer.
    struct Run {
        Side side;
        int burstms;
        const char* what;
    };
    for (const Run run : {Run{Side::window, 2, "window, 2 ms bursts:       "},
                          Run{Side::driver, 2, "driver alone, 2 ms bursts: "},
                          Run{Side::window, 16, "window, 16 ms bursts:      "}}) {
        Line line;
        if (!line.ok())
            return false;
        ProgramSide paced(line.path, run.side);
        if (!paced.waitready())
            return false;
        const std::optional<CpuFigure> p = cpuover(paced, set.cpuseconds, [&](int ms) {
            return pacedwrite(line.master, ms, run.burstms);
        });
        if (!p)
            return false;
        std::printf("  line rate from here, %s %5.3f %% of one core, %6.1f context switches/s",
                    run.what, p->percent, p->wakeups);
        if (run.side == Side::window)
            std::printf(", %.1f frames/s\n", p->frames / p->seconds);
        else
            std::printf(" (QCoreApplication, no window)\n");
        if (paced.quit() != 0)
            return false;
    }
    return true;
}

// 3. Frames decoded and drawn per second while the board writes as fast as the line takes.
bool flood(const Settings& set) {
    Line line;
    if (!line.ok())
        return false;
    ProgramSide program(line.path);
    if (!program.waitready())
        return false;
    const Status shown = program.ready.status;

    const std::vector<std::uint8_t> bytes = framestream();
    std::uint64_t written = 0;
    std::size_t at = 0;
    // Writes until the time is up; stopwhen may end it early.
    auto writefor = [&](std::int64_t ns, const std::function<bool()>& stopwhen) {
        const std::int64_t end = monotonicns() + ns;
        while (monotonicns() < end && !(stopwhen && stopwhen())) {
            const ssize_t n = ::write(line.master, bytes.data() + at, bytes.size() - at);
            if (n > 0) {
                written += std::uint64_t(n);
                at = (at + std::size_t(n)) % bytes.size();
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                std::perror("write");
                return false;
            }
            pollfd pf{line.master, POLLOUT, 0};
            ::poll(&pf, 1, 50);
        }
        return true;
    };

    // The first 1000 frames, then their resident size.
    if (!writefor(60000 * msns, [&] { return program.frames() >= 1000; }))
        return false;
    const std::optional<Status> at1000 = program.status();
    const std::optional<Status> s0 = program.status();
    const std::uint64_t f0 = program.frames();
    const std::int64_t t0 = monotonicns();
    if (!writefor(std::int64_t(set.floodseconds) * 1000 * msns, {}))
        return false;
    const std::uint64_t f1 = program.frames();
    const std::int64_t t1 = monotonicns();
    const std::optional<Status> s1 = program.status();
    // Everything written is drawn once the line has drained.
    const std::uint64_t complete = written / FrameSize;
    for (std::int64_t end = monotonicns() + 10000 * msns;
         program.frames() < complete && monotonicns() < end;)
        sleepms(5);
    const std::uint64_t drawn = program.frames();
    const std::optional<Status> last = program.status();
    if (!at1000 || !s0 || !s1 || !last)
        return false;

    const double seconds = double(t1 - t0) / 1e9;
    const double fps = double(f1 - f0) / seconds;
    const double cpu = s1->cpums - s0->cpums;
    std::printf("Flood: frames of 244 bytes written as fast as the pty takes them "
                "(target >= 2000 frames/s)\n");
    std::printf("  %.0f frames/s decoded and drawn over %.1f s (%.2f MB/s), "
                "CPU %.0f %% of one core, %.1f us CPU per frame\n",
                fps, seconds, fps * FrameSize / 1e6, cpu / (seconds * 10.0),
                cpu * 1000.0 / double(f1 - f0));
    std::printf("  frames written %llu, drawn %llu\n", static_cast<unsigned long long>(complete),
                static_cast<unsigned long long>(drawn));
    std::printf("Resident memory (VmRSS) of the program side\n");
    std::printf("  window shown, link open: %lld kB; after 1000 frames: %lld kB; "
                "after %llu frames: %lld kB (peak %lld kB)\n",
                static_cast<long long>(shown.rsskb), static_cast<long long>(at1000->rsskb),
                static_cast<unsigned long long>(last->frames), static_cast<long long>(last->rsskb),
                static_cast<long long>(last->hwmkb));
    if (drawn != complete) {
        std::fprintf(stderr, "frames were lost on the line\n");
        return false;
    }
    if (program.quit() != 0)
        return false;

    if (set.simboard.empty() || ::access(set.simboard.c_str(), X_OK) != 0)
        return true;
    // The whole cycle with the idle report and its reply before every frame.
    SimBoard board(set.simboard, {"--flood"});
    if (!board.ready)
        return false;
    ProgramSide cycle(board.link);
    if (!cycle.waitready())
        return false;
    sleepms(200);
    const std::optional<CpuFigure> f =
        cpuover(cycle, set.quick ? 1 : std::max(1, set.floodseconds / 2));
    if (!f)
        return false;
    std::printf("  simulated board --flood (reply before every frame): %.0f frames/s, "
                "CPU %.0f %% of one core\n",
                f->frames / f->seconds, f->percent);
    return cycle.quit() == 0;
}

// A fresh program side run from exec, so that loading the libraries counts too.
std::optional<double> execstartup(const std::string& self) {
    int command[2], reply[2];
    if (::pipe2(command, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0)
        return std::nullopt;
    std::fflush(stdout);
    const std::int64_t t0 = monotonicns();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::fcntl(command[0], F_SETFD, 0);
        ::fcntl(reply[1], F_SETFD, 0);
        const std::string in = std::to_string(command[0]), out = std::to_string(reply[1]);
        ::execl(self.c_str(), self.c_str(), "--program-side", in.c_str(), out.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(command[0]);
    ::close(reply[1]);
    Ready ready;
    const bool ok = pid > 0 && readexact(reply[0], &ready, sizeof ready, 20000) && ready.ok == 1;
    if (pid > 0) {
        [[maybe_unused]] const ssize_t n = ::write(command[1], &QuitCommand, 1);
        reap(pid, 10000);
    }
    ::close(command[1]);
    ::close(reply[0]);
    if (!ok)
        return std::nullopt;
    return ms(ready.paintedns - t0);
}

// The real program: exec until the first flush of the whole window, which Qt's painting log
// announces on stderr; then the program is ended.
std::optional<double> binarystartup(const std::string& binary) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0)
        return std::nullopt;
    std::fflush(stdout);
    const std::int64_t t0 = monotonicns();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QT_LOGGING_RULES", "qt.widgets.painting=true", 1);
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(err[1]);
    std::optional<double> shown;
    std::string line;
    char buf[4096];
    for (std::int64_t end = t0 + 20000 * msns; !shown && monotonicns() < end;) {
        pollfd pf{err[0], POLLIN, 0};
        if (::poll(&pf, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(err[0], buf, sizeof buf);
        if (n <= 0)
            break;
        const std::int64_t now = monotonicns();
        line.append(buf, std::size_t(n));
        for (std::size_t nl; !shown && (nl = line.find('\n')) != std::string::npos;) {
            const std::string one = line.substr(0, nl);
            line.erase(0, nl + 1);
            if (one.find("Flushing QRegion") != std::string::npos &&
                one.find("of TForm1") != std::string::npos)
                shown = ms(now - t0);
        }
    }
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        reap(pid, 10000);
    }
    ::close(err[0]);
    return shown;
}

// 4. Start-up time to the window shown, and its resident size then.
bool startup(const Settings& set, const std::string& self) {
    std::vector<double> app, form, expose, painted, total, rss;
    for (int i = 0; i < set.startups; ++i) {
        ProgramSide program("");
        if (!program.waitready())
            return false;
        const Ready& r = program.ready;
        app.push_back(ms(r.appns - r.startns));
        form.push_back(ms(r.formns - r.appns));
        expose.push_back(ms(r.exposens - r.formns));
        painted.push_back(ms(r.paintedns - r.formns));
        total.push_back(ms(r.paintedns - program.forkns));
        rss.push_back(double(r.status.rsskb));
        if (program.quit() != 0)
            return false;
    }
    std::printf("Start-up on the offscreen platform, median of %d fresh processes\n", set.startups);
    std::printf("  in process: QApplication %.1f ms, TForm1 %.1f ms, show to first expose %.1f ms, "
                "show to first paint flushed %.1f ms; fork to painted %.1f ms (p90 %.1f ms)\n",
                percentile(app, 0.5), percentile(form, 0.5), percentile(expose, 0.5),
                percentile(painted, 0.5), percentile(total, 0.5), percentile(total, 0.9));
    std::vector<double> exec;
    for (int i = 0; i < set.startups; ++i)
        if (const std::optional<double> t = execstartup(self))
            exec.push_back(*t);
    if (exec.size() == std::size_t(set.startups))
        std::printf("  exec of this harness to painted: %.1f ms (p90 %.1f ms)\n",
                    percentile(exec, 0.5), percentile(exec, 0.9));
    else
        std::printf("  exec of this harness to painted: failed\n");
    if (!set.binary.empty() && ::access(set.binary.c_str(), X_OK) == 0) {
        std::vector<double> real;
        for (int i = 0; i < set.startups; ++i)
            if (const std::optional<double> t = binarystartup(set.binary))
                real.push_back(*t);
        if (real.size() == std::size_t(set.startups))
            std::printf("  exec of %s to its first whole-window flush (with Qt's painting log "
                        "on): %.1f ms (p90 %.1f ms)\n",
                        set.binary.c_str(), percentile(real, 0.5), percentile(real, 0.9));
        else
            std::printf("  exec of %s: no first flush seen\n", set.binary.c_str());
    }
    std::printf("  VmRSS with the window shown: %.0f kB\n", percentile(rss, 0.5));
    return exec.size() == std::size_t(set.startups);
}

int usage(int rc) {
    std::fprintf(rc == 0 ? stdout : stderr,
                 "Usage: bench_e2e [--quick] [--simboard PATH] [--binary PATH] "
                 "[roundtrip] [cpu] [flood] [startup]\n"
                 "Prints end-to-end figures of Quindle against a board on a pseudo-terminal;\n"
                 "without a phase named, runs them all. --quick runs each for a moment only.\n");
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    // The exec'd program side of the start-up figure.
    if (argc == 4 && std::strcmp(argv[1], "--program-side") == 0) {
        ProgramSideOptions options;
        options.commandfd = std::atoi(argv[2]);
        options.replyfd = std::atoi(argv[3]);
        return runprogramside(1, argv, options);
    }

    Settings set;
#ifdef QUINDLE_SIMBOARD
    set.simboard = QUINDLE_SIMBOARD;
#endif
#ifdef QUINDLE_BINARY
    set.binary = QUINDLE_BINARY;
#endif
    std::vector<std::string> phases;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            set.quick = true;
        else if ((a == "--simboard" || a == "--binary") && i + 1 < argc)
            (a == "--simboard" ? set.simboard : set.binary) = argv[++i];
        else if (a == "--help")
            return usage(0);
        else if (a == "roundtrip" || a == "cpu" || a == "flood" || a == "startup")
            phases.push_back(a);
        else
            return usage(2);
    }
    if (set.quick) {
        set.rounds = 100;
        set.cpuseconds = 1;
        set.floodseconds = 1;
        set.startups = 2;
    }
    if (phases.empty())
        phases = {"roundtrip", "cpu", "flood", "startup"};
    std::signal(SIGPIPE, SIG_IGN);
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;

    std::printf("bench_e2e%s: %ld CPUs online, load average %s at start\n",
                set.quick ? " --quick" : "", ::sysconf(_SC_NPROCESSORS_ONLN),
                loadaverage().c_str());
    bool ok = true;
    for (const std::string& phase : phases) {
        const bool done = phase == "roundtrip" ? roundtrip(set)
                          : phase == "cpu"     ? cputime(set)
                          : phase == "flood"   ? flood(set)
                                               : startup(set, self);
        if (!done)
            std::fprintf(stderr, "%s: failed\n", phase.c_str());
        ok = ok && done;
        std::fflush(stdout);
    }
    std::printf("load average %s at the end\n", loadaverage().c_str());
    return ok ? 0 : 1;
}
