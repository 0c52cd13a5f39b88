// CPU time of the program side with the link open: the board silent, the simulated board at
// the line rate, and the line rate written from here in short and in long bursts.
#include <functional>
#include <memory>

#include "e2e_processes.h"

namespace quindle::bench {
bool cputime(const Settings& set, Figures& out) {
    const bool floor = set.floorrun();
    {
        Session session(set);
        if (!session.up())
            return false;
        sleepms(300);
        const std::optional<CpuFigure> f = cpuover(session.peer(), set.cpuseconds);
        if (!f)
            return false;
        out.push_back({"link open, board silent: CPU", f->percent, 3, "% of one core", "<= 0.01"});
        out.push_back({"  context switches", f->wakeups, 1, "/s", ""});
        if (session.peer().quit() != 0)
            return false;
    }
    if (!set.simboard.empty() && ::access(set.simboard.c_str(), X_OK) == 0) {
        SimBoard board(set.simboard, {});
        if (!board.ready)
            return false;
        std::unique_ptr<LineProgram> program;
        if (floor) {
            auto f = std::make_unique<FloorSide>(set.floor, board.link);
            if (!f->waitready())
                return false;
            program = std::move(f);
        } else {
            auto p = std::make_unique<ProgramSide>(board.link, set.platform);
            if (!p->waitready())
                return false;
            program = std::move(p);
        }
        // Past the first idle report and the first captures.
        sleepms(set.quick ? 300 : 1000);
        const double boardcpu0 = proccpums(board.pid);
        const std::optional<CpuFigure> f = cpuover(*program, set.cpuseconds);
        const double boardcpu1 = proccpums(board.pid);
        if (!f)
            return false;
        out.push_back({"simulated board at 19200 baud: CPU", f->percent, 3, "% of one core", ""});
        out.push_back({"  context switches", f->wakeups, 1, "/s", ""});
        out.push_back({"  frames", f->frames / f->seconds, 1, "/s", ""});
        out.push_back({"  the simulated board itself (clock ticks)",
                       (boardcpu1 - boardcpu0) / (f->seconds * 10.0), 2, "% of one core", ""});
        if (floor)
            out.push_back({"  reads", f->reads, 1, "/s", ""});
        if (program->quit() != 0)
            return false;
    } else if (!floor) {
        std::printf("  (no simulated board at '%s': its line-rate figure is left out)\n",
                    set.simboard.c_str());
    }

    // The same line rate from this side, frames only: to the window and to the driver alone in
    // the simulated board's 2 ms bursts, where the difference is the window's share and the rest
    // is what waking up for each burst costs on this machine; and to the window in the 16 ms
    // bursts of a USB adapter's default latency timer. The floor's figure in 2 ms bursts stands
    // beside the driver's too.
    struct Run {
        Side side;
        int burstms;
        const char* what;
        const char* target;
    };
    std::optional<CpuFigure> floorat2ms;
    for (const Run run : {Run{Side::window, 2, "line rate, 2 ms bursts: CPU", "<= 1.5"},
                          Run{Side::window, 16, "line rate, 16 ms bursts: CPU", "<= 1"},
                          Run{Side::driver, 2, "driver alone, 2 ms bursts: CPU", ""}}) {
        const bool again = floor && run.side == Side::driver;
        const std::optional<CpuFigure> p =
            again ? floorat2ms : linerate(set, run.burstms, run.side);
        if (!p)
            return false;
        if (floor && run.burstms == 2)
            floorat2ms = p;
        out.push_back({run.what, p->percent, 3, "% of one core", run.target});
        out.push_back({"  context switches", p->wakeups, 1, "/s", ""});
        if (run.side == Side::window)
            out.push_back({"  frames", p->frames / p->seconds, 1, "/s", ""});
        if (floor)
            out.push_back({"  reads", p->reads, 1, "/s", ""});
    }
    return true;
}

} // namespace quindle::bench
