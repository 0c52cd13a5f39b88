// The flood and the line rate with the scope view open and following beside the same runs with
// it closed: its repaints must not slow the link.
#include <algorithm>
#include <cstdio>
#include <string>

#include "e2e_processes.h"

namespace quindle::bench {

bool scopeview(const Settings& set, Figures& out) {
    const ViewSize open{set.viewwidth, set.viewheight};
    const std::string size = std::to_string(open.width) + "x" + std::to_string(open.height);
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
        out.push_back({"  CPU per frame", f->cpums * 1000.0 / f->frames, 1, "us", ""});
        if (view.open()) {
            out.push_back({"  view paints", f->viewpaints / f->seconds, 1, "/s", "<= 62.5"});
            out.push_back(
                {"  open / closed", floodrate[1] / std::max(floodrate[0], 1e-9), 2, "", ">= 0.9"});
        }
        if (f->drawn != f->written) {
            std::fprintf(stderr, "frames were lost on the line\n");
            return false;
        }
        if (session.program->quit() != 0)
            return false;
    }
    for (const int burstms : {16, 2}) {
        const std::string line = "line rate, " + std::to_string(burstms) + " ms bursts";
        double cpu[2] = {0, 0};
        for (const ViewSize view : {ViewSize{}, open}) {
            Session session(set, Side::window, view);
            if (!session.up())
                return false;
            const std::optional<CpuFigure> p =
                cpuover(*session.program, set.cpuseconds,
                        [&](int ms) { return pacedwrite(session.line.master, ms, burstms); });
            if (!p)
                return false;
            cpu[view.open() ? 1 : 0] = p->percent;
            out.push_back({line + (view.open() ? ", view open " + size + ": CPU"
                                               : std::string(", view closed: CPU")),
                           p->percent, 3, "% of one core", ""});
            out.push_back({"  frames", p->frames / p->seconds, 1, "/s", ""});
            if (view.open()) {
                out.push_back({"  view paints", p->viewpaints / p->seconds, 1, "/s", ""});
                out.push_back({"  open - closed", cpu[1] - cpu[0], 3, "% of one core", ""});
            }
            if (session.program->quit() != 0)
                return false;
        }
    }
    return true;
}

} // namespace quindle::bench
