// The idle report's round trip, seen from the board: "I" and a level written, two bytes back;
// alone, and after frames at the line rate as a board sends them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "e2e_processes.h"

namespace quindle::bench {

namespace {

// Reads the reply to an idle report; false when none came or it is not the window's.
bool readreply(int master, int round) {
    std::uint8_t reply[2];
    if (!readexact(master, reply, 2, 5000)) {
        std::fprintf(stderr, "no reply to idle report %d\n", round);
        return false;
    }
    // The window starts at range index 1 (5 V) and timebase index 3, and so does the floor.
    if (reply[0] != 1 || reply[1] != 3) {
        std::fprintf(stderr, "reply %d %d, expected 1 3\n", reply[0], reply[1]);
        return false;
    }
    return true;
}

// Idle reports alone, each written once the last was answered; gapms is the pause after each
// reply, so that the program is idle at the next report as it is behind a real board, which
// sends a frame in between.
bool idlerounds(int master, int rounds, int gapms, std::vector<double>& us) {
    for (int i = -20; i < rounds; ++i) {
        const std::uint8_t report[2] = {'I', std::uint8_t(i & 0xFF)};
        const std::int64_t t0 = monotonicns();
        if (::write(master, report, 2) != 2 || !readreply(master, i))
            return false;
        const std::int64_t t1 = monotonicns();
        if (i >= 0)
            us.push_back(double(t1 - t0) / 1e3);
        if (gapms > 0)
            sleepms(gapms);
    }
    return true;
}

// For ms, as the board runs: a frame and its idle report at the line rate, 1920 bytes a second,
// written in bursts every burstms as an adapter delivers them; then the reply awaited before
// the next frame begins. The time is from the write that completes the report (it comes with
// the frame's end in one burst when the bursts are long) to the reply read.
bool framerounds(int master, int ms, int burstms, std::vector<double>& us) {
    const std::int64_t end = monotonicns() + std::int64_t(ms) * msns;
    for (int k = 0; monotonicns() < end; ++k) {
        std::vector<std::uint8_t> bytes = framebytes(double(k % 50) / 50);
        bytes.push_back('I');
        bytes.push_back(std::uint8_t(k & 0xFF));
        const std::int64_t start = monotonicns();
        timespec next{};
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        std::size_t sent = 0;
        std::int64_t t0 = 0;
        while (sent < bytes.size()) {
            next.tv_nsec += burstms * msns;
            while (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            const std::size_t due =
                std::min(bytes.size(), std::size_t((monotonicns() - start) * 1920 / 1000000000));
            while (sent < due) {
                t0 = monotonicns();
                const ssize_t w = ::write(master, bytes.data() + sent, due - sent);
                if (w < 0 && errno != EAGAIN && errno != EINTR)
                    return false;
                if (w <= 0)
                    break;
                sent += std::size_t(w);
            }
        }
        if (!readreply(master, k))
            return false;
        us.push_back(double(monotonicns() - t0) / 1e3);
    }
    return true;
}

void addtimes(Figures& out, const std::string& what, const std::vector<double>& us,
              const char* target) {
    out.push_back({what + ", median", percentile(us, 0.5), 1, "us", target});
    out.push_back({what + ", p99", percentile(us, 0.99), 1, "us", ""});
    out.push_back({what + ", max", *std::max_element(us.begin(), us.end()), 1, "us", ""});
}

} // namespace

bool idleroundtrips(int master, int rounds, int gapms, std::vector<double>& us) {
    return idlerounds(master, rounds, gapms, us);
}

bool roundtrip(const Settings& set, Figures& out) {
    {
        Session session(set);
        if (!session.up())
            return false;
        std::vector<double> spaced, backtoback;
        if (!idlerounds(session.line.master, set.rounds, 2, spaced) ||
            !idlerounds(session.line.master, set.rounds, 0, backtoback))
            return false;
        const std::string n = std::to_string(set.rounds);
        addtimes(out, "reply, 2 ms between " + n + " reports", spaced, "<= 300");
        addtimes(out, "reply, " + n + " reports back to back", backtoback, "");
        if (session.peer().quit() != 0)
            return false;
    }
    // While frames arrive, with the CPU time they cost meanwhile: the traffic of a board.
    for (const int burstms : {16, 2}) {
        Session session(set);
        if (!session.up())
            return false;
        std::vector<double> us;
        const std::optional<CpuFigure> f = cpuover(session.peer(), set.cpuseconds, [&](int ms) {
            return framerounds(session.line.master, ms, burstms, us);
        });
        if (!f || us.empty())
            return false;
        if (f->frames < double(us.size()) - 1) {
            std::fprintf(stderr, "%zu frames written, %.0f drawn\n", us.size(), f->frames);
            return false;
        }
        const std::string what =
            "reply after each frame, " + std::to_string(burstms) + " ms bursts";
        addtimes(out, what, us, "");
        out.push_back({"  reports answered", double(us.size()), 0, "", ""});
        out.push_back(
            {"  of them later than 5 ms",
             double(std::count_if(us.begin(), us.end(), [](double t) { return t > 5000; })), 0, "",
             ""});
        out.push_back({"  CPU meanwhile", f->percent, 3, "% of one core", ""});
        out.push_back({"  context switches", f->wakeups, 1, "/s", ""});
        if (set.floorrun())
            out.push_back({"  reads", f->reads, 1, "/s", ""});
        if (session.peer().quit() != 0)
            return false;
    }
    return true;
}

} // namespace quindle::bench
