// The floor and the window at the same time, each on a line of its own with the same bursts,
// so that both see the same state of the machine; one after the other, a slower minute moves
// the floor's figure and the window's apart by a third and more.
#include <algorithm>
#include <vector>

#include "e2e_processes.h"

namespace quindle::bench {

bool beside(const Settings& set, Figures& out) {
    if (set.floor.empty() || ::access(set.floor.c_str(), X_OK) != 0) {
        std::printf("  (no floor program at '%s': this phase is left out)\n", set.floor.c_str());
        return true;
    }
    const int rounds = set.quick ? 1 : 5;
    const std::vector<std::uint8_t> bytes = framestream();
    std::vector<double> floorcpu, windowcpu, ratios, floorwakeups, windowwakeups;
    double frames = 0, seconds = 0;
    for (int r = 0; r < rounds; ++r) {
        Line floorline, windowline;
        if (!floorline.ok() || !windowline.ok())
            return false;
        FloorSide floor(set.floor, floorline.path);
        ProgramSide window(windowline.path, set.platform);
        if (!floor.waitready() || !window.waitready())
            return false;
        sleepms(300);
        const std::optional<Status> f0 = floor.status(), w0 = window.status();
        const std::int64_t t0 = monotonicns();
        if (!pacedwrite({floorline.master, windowline.master}, set.cpuseconds * 1000, 16, bytes))
            return false;
        const std::optional<Status> f1 = floor.status(), w1 = window.status();
        const double s = double(monotonicns() - t0) / 1e9;
        if (!f0 || !f1 || !w0 || !w1 || floor.quit() != 0 || window.quit() != 0)
            return false;
        floorcpu.push_back((f1->cpums - f0->cpums) / (s * 10.0));
        windowcpu.push_back((w1->cpums - w0->cpums) / (s * 10.0));
        ratios.push_back(windowcpu.back() / std::max(floorcpu.back(), 1e-6));
        floorwakeups.push_back(double(f1->switches - f0->switches) / s);
        windowwakeups.push_back(double(w1->switches - w0->switches) / s);
        frames += double(w1->frames - w0->frames);
        seconds += s;
    }
    const auto median = [](std::vector<double> v) { return percentile(std::move(v), 0.5); };
    out.push_back({"line rate, 16 ms bursts: the floor's CPU, median of the rounds",
                   median(floorcpu), 3, "% of one core", ""});
    out.push_back(
        {"  the window's CPU beside it, median", median(windowcpu), 3, "% of one core", ""});
    out.push_back({"  window / floor within a round, median", median(ratios), 2, "", "<= 2"});
    out.push_back(
        {"  the same, lowest", *std::min_element(ratios.begin(), ratios.end()), 2, "", ""});
    out.push_back(
        {"  the same, highest", *std::max_element(ratios.begin(), ratios.end()), 2, "", ""});
    out.push_back({"  the floor's context switches, median", median(floorwakeups), 1, "/s", ""});
    out.push_back({"  the window's, median", median(windowwakeups), 1, "/s", ""});
    out.push_back({"  frames drawn", frames / seconds, 1, "/s", ""});
    return true;
}

} // namespace quindle::bench
