// The idle report's round trip, seen from the board: "I" and a level written, two bytes back.
#include <algorithm>
#include <cstdio>

#include "e2e_processes.h"

namespace quindle::bench {

bool idleroundtrips(int master, int rounds, int gapms, std::vector<double>& us) {
    for (int i = -20; i < rounds; ++i) {
        const std::uint8_t report[2] = {'I', std::uint8_t(i & 0xFF)};
        const std::int64_t t0 = monotonicns();
        if (::write(master, report, 2) != 2)
            return false;
        std::uint8_t reply[2];
        if (!readexact(master, reply, 2, 5000)) {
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
}

bool roundtrip(const Settings& set, Figures& out) {
    Session session(set);
    if (!session.up())
        return false;
    ProgramSide& program = *session.program;
    const int master = session.line.master;

    // gapms: the pause after each reply, so that the program is idle at the next report as it
    // is behind a real board, which sends a frame in between.
    auto run = [&](int rounds, int gapms, std::vector<double>& us) {
        return idleroundtrips(master, rounds, gapms, us);
    };
    std::vector<double> spaced, backtoback;
    if (!run(set.rounds, 2, spaced) || !run(set.rounds, 0, backtoback))
        return false;
    auto add = [&](const char* what, const std::vector<double>& us, const char* target) {
        out.push_back({std::string(what) + ", median", percentile(us, 0.5), 1, "us", target});
        out.push_back({std::string(what) + ", p99", percentile(us, 0.99), 1, "us", ""});
        out.push_back(
            {std::string(what) + ", max", *std::max_element(us.begin(), us.end()), 1, "us", ""});
    };
    const std::string n = std::to_string(set.rounds);
    add(("reply, 2 ms between " + n + " reports").c_str(), spaced, "<= 300");
    add(("reply, " + n + " reports back to back").c_str(), backtoback, "");
    return program.quit() == 0;
}

} // namespace quindle::bench
