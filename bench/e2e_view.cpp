// The flood and the line rate with the scope view open and following beside the same runs with
// it closed: its repaints must not slow the link.
#include <algorithm>
#include <cstdio>
#include <string>

#include "e2e_processes.h"

namespace quindle::bench {

// Each load is measured with the view closed, then open, and the open run's rows end with the
// comparison. A failed run returns false with the rows pushed so far left in out; a missed target
// does not, as it is only text beside the figure.
bool scopeview(const Settings& set, Figures& out) {
    const ViewSize open{set.viewwidth, set.viewheight};
    const std::string size = std::to_string(open.width) + "x" + std::to_string(open.height);
    const auto linename = [&](int burstms, bool opened) {
        return "line rate, " + std::to_string(burstms) + " ms bursts" +
               (opened ? ", view open " + size + ": CPU" : std::string(", view closed: CPU"));
    };
    // The floor draws nothing: its one figure at each line rate stands beside both.
    if (set.floorrun()) {
        for (const int burstms : {16, 2}) {
            const std::optional<CpuFigure> p = linerate(set, burstms);
            if (!p)
                return false;
            // One run gives both sets of rows, the same numbers under the closed and the open
            // label, so they line up with the window's line-rate rows.
            for (const bool opened : {false, true}) {
                out.push_back({linename(burstms, opened), p->percent, 3, "% of one core", ""});
                out.push_back({"  frames", p->frames / p->seconds, 1, "/s", ""});
                out.push_back({"  wake-ups", p->wakeups, 1, "/s", ""});
                out.push_back({"  reads", p->reads, 1, "/s", ""});
            }
        }
        return true;
    }
    // Index 0 is closed, 1 open. The closed run must come first, because the open one divides by
    // its rate.
    double floodrate[2] = {0, 0};
    for (const ViewSize view : {ViewSize{}, open}) {
        Session session(set, Side::window, view);
        if (!session.up())
            return false;
        const std::optional<FloodFigure> f = floodfor(session, set.floodseconds, 200);
        if (!f)
            return false;
        floodrate[view.open() ? 1 : 0] = f->fps;
        out.push_back({view.open() ? "flood, scope view open " + size + ": frames drawn"
                                   : std::string("flood, scope view closed: frames drawn"),
                       f->fps, 0, "/s", ""});
        // Milliseconds become microseconds, shared among the frames: 1500 ms for 10000 frames is
        // 150 us.
        out.push_back({"  CPU per frame", f->cpums * 1000.0 / f->frames, 1, "us", ""});
        if (view.open()) {
            out.push_back({"  view paints", f->viewpaints / f->seconds, 1, "/s", "<= 62.5"});
            // The lower bound keeps a closed rate of zero from dividing by zero. 9500 frames a
            // second open against 10000 closed gives 0.95.
            out.push_back(
                {"  open / closed", floodrate[1] / std::max(floodrate[0], 1e-9), 2, "", ">= 0.9"});
        }
        // Every frame written must have been drawn; otherwise the rates just pushed do not
        // describe the same work and the benchmark fails.
        if (f->drawn != f->written) {
            std::fprintf(stderr, "frames were lost on the line\n");
            return false;
        }
        if (session.program->quit() != 0)
            return false;
    }
    for (const int burstms : {16, 2}) {
        double cpu[2] = {0, 0};
        for (const ViewSize view : {ViewSize{}, open}) {
            const std::optional<CpuFigure> p = linerate(set, burstms, Side::window, view);
            if (!p)
                return false;
            cpu[view.open() ? 1 : 0] = p->percent;
            out.push_back({linename(burstms, view.open()), p->percent, 3, "% of one core", ""});
            out.push_back({"  frames", p->frames / p->seconds, 1, "/s", ""});
            out.push_back({"  wake-ups", p->wakeups, 1, "/s", ""});
            if (view.open()) {
                out.push_back({"  view paints", p->viewpaints / p->seconds, 1, "/s", ""});
                // A difference in percentage points, not a ratio as for the flood: 2.5 closed and
                // 3.1 open gives 0.600.
                out.push_back({"  open - closed", cpu[1] - cpu[0], 3, "% of one core", ""});
            }
        }
    }
    return true;
}

} // namespace quindle::bench
