// Frames decoded and drawn per second while the board writes as fast as the line takes, the
// resident memory meanwhile, and the whole cycle with a reply before every frame.
#include <algorithm>
#include <cstdio>

#include "e2e_processes.h"

namespace quindle::bench {

bool flood(const Settings& set, Figures& out) {
    Session session(set);
    if (!session.up())
        return false;
    ProgramSide& program = *session.program;
    const Status shown = program.ready.status;
    // The first 1000 frames, then their resident size.
    const std::optional<FloodFigure> f = floodfor(session, set.floodseconds, 1000);
    if (!f)
        return false;
    out.push_back({"frames of 244 bytes decoded and drawn", f->fps, 0, "/s", ">= 5000"});
    out.push_back({"  CPU", f->cpums / (f->seconds * 10.0), 0, "% of one core", ""});
    out.push_back({"  CPU per frame", f->cpums * 1000.0 / f->frames, 1, "us", ""});
    out.push_back({"  context switches per frame", f->switches / f->frames, 2, "", ""});
    out.push_back({"  frames written and not drawn", double(f->written - f->drawn), 0, "", "0"});
    out.push_back({"VmRSS, window shown and link open", double(shown.rsskb) / 1024.0, 1, "MB", ""});
    out.push_back({"  after 1000 frames", double(f->warm.rsskb) / 1024.0, 1, "MB", ""});
    out.push_back({"  at the end of the flood", double(f->last.rsskb) / 1024.0, 1, "MB", ""});
    if (f->drawn != f->written) {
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
    ProgramSide cycle(board.link, set.platform);
    if (!cycle.waitready())
        return false;
    sleepms(200);
    const std::optional<Status> c0 = cycle.status();
    const std::int64_t u0 = monotonicns();
    sleepms(1000 * (set.quick ? 1 : std::max(1, set.floodseconds / 2)));
    const std::optional<Status> c1 = cycle.status();
    const std::int64_t u1 = monotonicns();
    if (!c0 || !c1)
        return false;
    const double useconds = double(u1 - u0) / 1e9;
    out.push_back({"simulated board --flood (reply before every frame)",
                   double(c1->frames - c0->frames) / useconds, 0, "frames/s", ""});
    out.push_back({"  CPU", (c1->cpums - c0->cpums) / (useconds * 10.0), 0, "% of one core", ""});
    return cycle.quit() == 0;
}

// Status letters "PTF" round and round as fast as the pty takes them, with the mouse pointer
// off the window and then on it: showing and hiding a lamp under the pointer must not cost a
// question to the display server each time.
bool letters(const Settings& set, Figures& out) {
    Session session(set);
    if (!session.up())
        return false;
    ProgramSide& program = *session.program;
    const int master = session.line.master;
    std::vector<std::uint8_t> ptf;
    for (int i = 0; i < 1000; ++i)
        ptf.insert(ptf.end(), {'P', 'T', 'F'});
    std::uint64_t written = 0;
    std::size_t at = 0;
    double rate[2] = {0, 0};
    for (int on = 0; on < 2; ++on) {
        if (!program.pointer(on == 1))
            return false;
        const std::uint64_t b0 = program.bytes();
        const std::int64_t t0 = monotonicns();
        if (!floodwrite(master, ptf, std::int64_t(set.floodseconds) * 500 * msns, written, at))
            return false;
        const std::uint64_t b1 = program.bytes();
        const std::int64_t t1 = monotonicns();
        rate[on] = double(b1 - b0) / (double(t1 - t0) / 1e9) / 1000.0;
        // Let the line drain before the next half.
        for (std::int64_t end = monotonicns() + 5000 * msns;
             program.bytes() < written && monotonicns() < end;)
            sleepms(5);
    }
    out.push_back({"\"PTF\" at full speed, pointer off the window", rate[0], 1, "kB/s", ""});
    out.push_back({"  pointer on the window", rate[1], 1, "kB/s", ""});
    out.push_back({"  on / off", rate[1] / std::max(rate[0], 1e-9), 2, "", ">= 0.8"});
    return program.quit() == 0;
}

} // namespace quindle::bench
