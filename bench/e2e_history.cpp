// Frames over time: the flood and the line rate with the scope view open alone, then with the
// mean of 64 and its envelope, fading persistence and the Measurements window on; what they add
// to the view's cost, on a signal that walks and on one that the trigger holds steady, and that
// every frame drawn entered the history.
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "e2e_processes.h"

namespace quindle::bench {

namespace {

// Floods the line until the history holds its default depth, then lets it drain and settle.
bool fillhistory(Session& session) {
    ProgramSide& program = *session.program;
    const std::vector<std::uint8_t> bytes = framestream();
    std::uint64_t written = 0;
    std::size_t at = 0;
    const std::uint64_t want = program.historyadded() + 10000;
    std::pair<ProgramSide*, std::uint64_t> until{&program, want};
    if (!floodwrite(
            session.line.master, bytes, 60000 * msns, written, at,
            [](void* p) {
                auto* w = static_cast<std::pair<ProgramSide*, std::uint64_t>*>(p);
                return w->first->historyadded() >= w->second;
            },
            &until))
        return false;
    // The rest of a frame, so that the line rate starts on a frame's first byte.
    for (std::size_t rest = (FrameSize - at % FrameSize) % FrameSize; rest > 0;) {
        const ssize_t n = ::write(session.line.master, bytes.data() + at, rest);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0) {
            rest -= std::size_t(n);
            at = (at + std::size_t(n)) % bytes.size();
        }
    }
    sleepms(1000);
    return program.historyadded() >= want;
}

} // namespace

bool history(const Settings& set, Figures& out) {
    const ViewSize alone{set.viewwidth, set.viewheight, false};
    const ViewSize everything{set.viewwidth, set.viewheight, true};
    const auto name = [](const ViewSize& v) {
        return v.everything ? std::string("everything on") : std::string("view alone");
    };
    const auto linename = [&](int burstms, const ViewSize& view, bool full) {
        return "line rate, " + std::to_string(burstms) + " ms bursts, " + name(view) +
               (full ? ", history full" : "") + ": CPU";
    };
    // A trace that the trigger holds in place, with the board's noise, as most signals on a
    // bench are: persistence changes in a few cells a frame, not over the swing.
    const auto steadyname = [&](const ViewSize& view) {
        return "line rate, 16 ms bursts, steady trace, " + name(view) + ": CPU";
    };
    // A line-rate figure as the floor gives it, and as the program gives it with the view's
    // paints and, with everything on, what that adds to the view alone.
    const auto floorlines = [&](const std::string& line, const CpuFigure& p) {
        out.push_back({line, p.percent, 3, "% of one core", ""});
        out.push_back({"  frames", p.frames / p.seconds, 1, "/s", ""});
        out.push_back({"  wake-ups", p.wakeups, 1, "/s", ""});
        out.push_back({"  reads", p.reads, 1, "/s", ""});
    };
    const auto programlines = [&](const std::string& line, const CpuFigure& p, const ViewSize& view,
                                  double alonecpu) {
        out.push_back({line, p.percent, 3, "% of one core", ""});
        out.push_back({"  frames", p.frames / p.seconds, 1, "/s", ""});
        out.push_back({"  view paints", p.viewpaints / p.seconds, 1, "/s", ""});
        out.push_back({"  wake-ups", p.wakeups, 1, "/s", ""});
        if (view.everything)
            out.push_back({"  everything - view alone", p.percent - alonecpu, 3, "% of one core",
                           "<= 0.3 on X"});
    };
    // The floor keeps no history and draws nothing: its one figure at each line rate stands
    // beside every one of the program's, the steady trace's included, since its cost does not
    // follow what the samples are.
    if (set.floorrun()) {
        for (const int burstms : {16, 2}) {
            const std::optional<CpuFigure> p = linerate(set, burstms);
            if (!p)
                return false;
            for (const ViewSize view : {alone, everything})
                for (const bool full : {false, true})
                    floorlines(linename(burstms, view, full), *p);
            if (burstms == 16)
                for (const ViewSize view : {alone, everything})
                    floorlines(steadyname(view), *p);
        }
        return true;
    }
    for (const ViewSize view : {alone, everything}) {
        Session session(set, Side::window, view);
        if (!session.up())
            return false;
        const std::optional<FloodFigure> f = floodfor(session, set.floodseconds, 200);
        if (!f)
            return false;
        // Once the line has drained, the history has taken every frame drawn.
        const std::uint64_t added = session.program->historyadded();
        out.push_back({"flood, " + name(view) + ": frames drawn", f->fps, 0, "/s",
                       view.everything ? ">= 10000 offscreen" : ""});
        out.push_back({"  CPU per frame", f->cpums * 1000.0 / f->frames, 1, "us", ""});
        out.push_back({"  view paints", f->viewpaints / f->seconds, 1, "/s", ""});
        out.push_back({"  frames drawn", double(f->drawn), 0, "", ""});
        out.push_back(
            {"  entered the history - frames drawn", double(added) - double(f->drawn), 0, "", "0"});
        out.push_back({"  VmRSS at the end", double(f->last.rsskb) / 1024.0, 1, "MB", ""});
        if (f->drawn != f->written) {
            std::fprintf(stderr, "frames were lost on the line\n");
            return false;
        }
        if (added != f->drawn) {
            std::fprintf(stderr, "%llu frames drawn, %llu entered the history\n",
                         static_cast<unsigned long long>(f->drawn),
                         static_cast<unsigned long long>(added));
            return false;
        }
        if (session.program->quit() != 0)
            return false;
    }
    // At the line rate twice in each session: just opened, the history nearly empty; then with
    // the history filled to its depth by a flood, as after 21 minutes at the line rate, since
    // the trend reads the whole history.
    for (const int burstms : {16, 2}) {
        double alonecpu[2] = {0, 0}; // just opened, history full
        for (const ViewSize view : {alone, everything}) {
            Session session(set, Side::window, view);
            if (!session.up())
                return false;
            for (const bool full : {false, true}) {
                if (full && !fillhistory(session))
                    return false;
                const std::optional<CpuFigure> p =
                    cpuover(*session.program, set.cpuseconds,
                            [&](int ms) { return pacedwrite(session.line.master, ms, burstms); });
                if (!p)
                    return false;
                if (!view.everything)
                    alonecpu[full] = p->percent;
                programlines(linename(burstms, view, full), *p, view, alonecpu[full]);
            }
            if (session.program->quit() != 0)
                return false;
        }
    }
    const std::vector<std::uint8_t> steady = steadystream();
    double steadyalone = 0;
    for (const ViewSize view : {alone, everything}) {
        Session session(set, Side::window, view);
        if (!session.up())
            return false;
        const std::optional<CpuFigure> p = cpuover(*session.program, set.cpuseconds, [&](int ms) {
            return pacedwrite(session.line.master, ms, 16, steady);
        });
        if (!p)
            return false;
        if (!view.everything)
            steadyalone = p->percent;
        programlines(steadyname(view), *p, view, steadyalone);
        if (session.program->quit() != 0)
            return false;
    }
    return true;
}

} // namespace quindle::bench
