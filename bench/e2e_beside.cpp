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
        // The window's figure is taken inside the floor's: both cover the same bursts.
        std::optional<CpuFigure> w;
        const std::optional<CpuFigure> f = cpuover(floor, set.cpuseconds, [&](int ms) {
            w = cpuover(window, ms / 1000, [&](int inner) {
                return pacedwrite({floorline.master, windowline.master}, inner, 16, bytes);
            });
            return w.has_value();
        });
        if (!f || !w || floor.quit() != 0 || window.quit() != 0)
            return false;
        floorcpu.push_back(f->percent);
        windowcpu.push_back(w->percent);
        ratios.push_back(w->percent / std::max(f->percent, 1e-6));
        floorwakeups.push_back(f->wakeups);
        windowwakeups.push_back(w->wakeups);
        frames += w->frames;
        seconds += w->seconds;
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
