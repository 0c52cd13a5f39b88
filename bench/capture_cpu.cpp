// quindle-capture's CPU at the line rate: the program in a child on a pseudo-terminal whose
// master this side writes, 1920 bytes a second in bursts, with an idle report before every frame
// that the capture answers; getrusage of the child from wait4 once it has ended by SIGINT. The
// floor (bench_floor) runs on the same traffic just before each case, and the capture's CPU is
// printed over the floor's.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "boardline.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quindle::testsupport::BoardLine;

constexpr int linebytespersecond = 1920;

// Frames as the board sends them at the window's start settings, each after its idle report:
// "I" and a level, "P", "T", "R", 240 samples of a sine, "F"; every frame's phase its own.
std::vector<std::uint8_t> boardstream() {
    std::vector<std::uint8_t> out;
    for (int k = 0; k < 32; ++k) {
        for (char c : {'I', char(127), 'P', 'T', 'R'})
            out.push_back(std::uint8_t(c));
        for (int i = 0; i < 240; ++i)
            out.push_back(
                std::uint8_t(std::lround(128 + 100 * std::sin(2 * M_PI * (i / 24.0 + k / 32.0)))));
        out.push_back('F');
    }
    return out;
}

// The context switches of a process so far, voluntary and not, from /proc: its wake-ups.
double switchesof(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    double n = 0;
    for (std::string row; std::getline(in, row);)
        if (row.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            row.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            n += std::atof(row.c_str() + row.find(':') + 1);
    return n;
}

struct Figures {
    // switches: over the whole life; during: within the seconds measured alone.
    double seconds = 0, cpums = 0, switches = 0, during = 0, maxrsskb = 0;
    std::uint64_t written = 0, replies = 0;
    std::string summary;
};

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The program a run measures: quindle-capture, or the floor (bench_floor PORT), which takes no
// lock, says "ready" on its standard output once the port is open and runs while its standard
// input stays open.
struct Program {
    std::string path;
    bool floor = false;
};

// Runs the program with the extra arguments for the seconds given; burstms 0 keeps the board
// silent. The figures of the child's whole life, and its summary line.
std::optional<Figures> run(const Program& program, const fs::path& dir, int seconds, int burstms,
                           const std::vector<std::string>& extra) {
    BoardLine line;
    if (!line.ok())
        return std::nullopt;
    const fs::path locks = dir / "locks";
    fs::create_directories(locks);
    std::vector<std::string> args{program.path};
    if (program.floor)
        args.push_back(line.path);
    else
        args.insert(args.end(), {"--port", line.path, "--timeout", "0"});
    args.insert(args.end(), extra.begin(), extra.end());
    int input[2] = {-1, -1};
    if (program.floor && ::pipe2(input, O_CLOEXEC) != 0)
        return std::nullopt;
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        return std::nullopt;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setenv("QUINDLE_LOCK_DIR", locks.c_str(), 1);
        const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(program.floor ? input[0] : null, 0);
        ::dup2(program.floor ? out : null, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (program.floor)
        ::close(input[0]);
    // Ready once the open has taken the port's lock, or the floor has said so: bytes before
    // the open would be flushed.
    const auto ready = [&] {
        return program.floor ? contents(dir / "out").find("ready") != std::string::npos
                             : !fs::is_empty(locks);
    };
    const auto upby = Clock::now() + std::chrono::seconds(10);
    while (!ready() && Clock::now() < upby)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!ready()) {
        std::fprintf(stderr, "%s did not open the port\n", program.path.c_str());
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        if (program.floor)
            ::close(input[1]);
        return std::nullopt;
    }

    Figures f;
    const std::vector<std::uint8_t> bytes = boardstream();
    std::size_t at = 0;
    std::uint64_t sent = 0;
    const double switches0 = switchesof(pid);
    const Clock::time_point t0 = Clock::now();
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    const std::int64_t step = std::int64_t(burstms > 0 ? burstms : 100) * 1000000;
    while (Clock::now() - t0 < std::chrono::seconds(seconds)) {
        if (burstms > 0) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
            const std::uint64_t due = std::uint64_t(elapsed) * linebytespersecond / 1000000000;
            while (sent < due) {
                const std::size_t n = std::min<std::size_t>(due - sent, bytes.size() - at);
                const ssize_t w = ::write(line.master, bytes.data() + at, n);
                if (w <= 0)
                    break;
                sent += std::uint64_t(w);
                at = (at + std::size_t(w)) % bytes.size();
            }
        }
        // The replies, two bytes an idle report, read as they come.
        std::uint8_t buf[256];
        for (ssize_t n; (n = ::read(line.master, buf, sizeof buf)) > 0;)
            f.replies += std::uint64_t(n);
        next.tv_nsec += step;
        while (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    f.during = switchesof(pid) - switches0;
    ::kill(pid, SIGINT);
    int status = 0;
    rusage usage{};
    const bool inorder =
        ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (program.floor)
        ::close(input[1]);
    if (!inorder) {
        std::fprintf(stderr, "%s did not end in order\n", program.path.c_str());
        return std::nullopt;
    }
    f.seconds = seconds;
    f.cpums = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    f.switches = double(usage.ru_nvcsw + usage.ru_nivcsw);
    f.maxrsskb = double(usage.ru_maxrss);
    f.replies /= 2;
    if (program.floor) {
        // "frames N cpu_ms T ...", its figures at the end.
        const std::string text = contents(dir / "out");
        const std::size_t at = text.rfind("frames ");
        if (at != std::string::npos) {
            f.summary = "floor: " + text.substr(at, text.find('\n', at) - at);
            f.written = std::strtoull(text.c_str() + at + std::strlen("frames "), nullptr, 10);
        }
        return f;
    }
    const std::string text = contents(dir / "err");
    const std::size_t summary = text.rfind("quindle-capture: ");
    if (summary != std::string::npos) {
        f.summary = text.substr(summary, text.find('\n', summary) - summary);
        f.written =
            std::strtoull(f.summary.c_str() + std::strlen("quindle-capture: "), nullptr, 10);
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    Program program{QUINDLE_CAPTURE};
    Program floor{QUINDLE_FLOOR, true};
    int seconds = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            seconds = 2;
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--program" && i + 1 < argc)
            program.path = argv[++i];
        else if (a == "--floor" && i + 1 < argc)
            floor.path = argv[++i];
        else {
            std::printf(
                "usage: bench_capture [--quick] [--seconds N] [--program PATH] [--floor PATH]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    char name[] = "/tmp/quindle-bench-capture-XXXXXX";
    if (!::mkdtemp(name))
        return 1;
    const fs::path dir = name;

    std::printf("quindle-capture, %d s a run, CPU of the whole child (start and end included)\n",
                seconds);
    // The start and the end alone: the port opened and at once closed again by SIGINT.
    const auto startalone = [&](const Program& p, const char* name) {
        std::optional<Figures> f = run(p, dir, 0, 0, {});
        if (f)
            std::printf("%-54s %7.1f ms CPU, %.0f context switches, max RSS %.1f MB\n", name,
                        f->cpums, f->switches, f->maxrsskb / 1024);
        return f;
    };
    const std::optional<Figures> start = startalone(program, "start, port opened, SIGINT, end");
    const std::optional<Figures> floorstart = startalone(floor, "the floor's start and end");
    if (!start || !floorstart)
        return 1;
    struct Case {
        const char* name;
        int burstms;
        std::vector<std::string> extra;
    };
    const fs::path files = dir / "files";
    fs::create_directories(files);
    const Case cases[] = {
        {"board silent, port open", 0, {}},
        {"line rate, 16 ms bursts, no output", 16, {}},
        {"line rate, 16 ms bursts, CSV + measurements + record",
         16,
         {"--csv", (files / "frames.csv").string(), "--measurements",
          (files / "readings.csv").string(), "--record", (files / "session.qrec").string()}},
        {"line rate, 2 ms bursts, no output", 2, {}},
    };
    int failures = 0;
    for (const Case& c : cases) {
        // The floor first, on the same traffic; it writes nothing whatever the case asks.
        const std::optional<Figures> base = run(floor, dir, seconds, c.burstms, {});
        const std::optional<Figures> f = run(program, dir, seconds, c.burstms, c.extra);
        if (!f || !base) {
            ++failures;
            continue;
        }
        const double cpu = f->cpums / (10.0 * f->seconds);
        const double less = (f->cpums - start->cpums) / (10.0 * f->seconds);
        const double floorless = (base->cpums - floorstart->cpums) / (10.0 * base->seconds);
        std::printf("%-54s %7.3f %% of one core (%.3f %% less the start)\n", c.name, cpu, less);
        std::printf("%-54s %7.3f %% less its start, %.1f context switches/s; %s\n", "  the floor",
                    floorless, base->during / base->seconds, base->summary.c_str());
        if (c.burstms > 0 && floorless > 0)
            std::printf("%-54s %7.2f\n", "  capture / floor, each less its start",
                        less / floorless);
        std::printf("%-54s %7.1f context switches/s (%.1f over the whole life), %.1f frames/s "
                    "written, %.1f replies/s, max RSS %.1f MB\n",
                    "", f->during / f->seconds, f->switches / f->seconds,
                    double(f->written) / f->seconds, double(f->replies) / f->seconds,
                    f->maxrsskb / 1024);
        std::printf("%-54s %s\n", "", f->summary.c_str());
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return failures == 0 ? 0 : 1;
}
