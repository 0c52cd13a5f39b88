// Measurements the phases share: CPU use over a while, at the line rate, and a flood of frames.
#include "e2e_processes.h"

namespace quindle::bench {

// Takes the difference of two status snapshots around the wait. CPU time, wake-ups and reads
// become rates, while frames and viewpaints stay totals for the whole span.
std::optional<CpuFigure> cpuover(LineProgram& program, int seconds,
                                 const std::function<bool(int ms)>& meanwhile) {
    const std::optional<Status> s0 = program.status();
    const std::int64_t t0 = monotonicns();
    if (meanwhile) {
        // The callback has to fill the time itself, since nothing sleeps here when it is given;
        // false from it drops the measurement.
        if (!meanwhile(seconds * 1000))
            return std::nullopt;
    } else {
        sleepms(seconds * 1000);
    }
    const std::optional<Status> s1 = program.status();
    const std::int64_t t1 = monotonicns();
    if (!s0 || !s1)
        return std::nullopt;
    CpuFigure f;
    f.seconds = double(t1 - t0) / 1e9;
    // Milliseconds of CPU over seconds, as a percentage of one core: 50 ms in 2 s is 50 / (2 * 10)
    // = 2.5.
    f.percent = (s1->cpums - s0->cpums) / (f.seconds * 10.0);
    f.wakeups = double(s1->switches - s0->switches) / f.seconds;
    f.frames = double(s1->frames - s0->frames);
    f.viewpaints = double(s1->viewpaints - s0->viewpaints);
    f.reads = double(s1->reads - s0->reads) / f.seconds;
    return f;
}

std::optional<CpuFigure> linerate(const Settings& set, int burstms, Side side, ViewSize view) {
    Session session(set, side, view);
    if (!session.up())
        return std::nullopt;
    const std::optional<CpuFigure> f = cpuover(session.peer(), set.cpuseconds, [&](int ms) {
        return pacedwrite(session.line.master, ms, burstms);
    });
    // A bad exit status discards the figure too. Without a figure quit() is skipped here, and the
    // session's destructor ends the peer.
    if (!f || session.peer().quit() != 0)
        return std::nullopt;
    return f;
}

std::optional<FloodFigure> floodfor(Session& session, int seconds, std::uint64_t warmup) {
    // The session must hold the program side: on the floor's run this optional is empty.
    ProgramSide& program = *session.program;
    const std::vector<std::uint8_t> bytes = framestream();
    // Shared by both floods, so the total includes the warm-up, as the program's own frame counter
    // does.
    std::uint64_t written = 0;
    std::size_t at = 0;
    struct Until {
        ProgramSide* program;
        std::uint64_t frames;
    } until{&program, warmup};
    if (!floodwrite(
            session.line.master, bytes, 60000 * msns, written, at,
            [](void* p) {
                auto* u = static_cast<Until*>(p);
                return u->program->frames() >= u->frames;
            },
            &until))
        return std::nullopt;
    const std::optional<Status> warm = program.status();
    const std::optional<Status> s0 = program.status();
    // Counter and clock are read together, inside the status requests, so fps leaves out the round
    // trips that cpums and switches span.
    const std::uint64_t f0 = program.frames();
    const std::int64_t t0 = monotonicns();
    if (!floodwrite(session.line.master, bytes, std::int64_t(seconds) * 1000 * msns, written, at))
        return std::nullopt;
    const std::uint64_t f1 = program.frames();
    const std::int64_t t1 = monotonicns();
    const std::optional<Status> s1 = program.status();
    // Everything written is drawn once the line has drained.
    const std::uint64_t complete = written / FrameSize;
    // After 10 s the wait ends without failing; drawn then stays below written.
    for (std::int64_t end = monotonicns() + 10000 * msns;
         program.frames() < complete && monotonicns() < end;)
        sleepms(5);
    const std::uint64_t drawn = program.frames();
    const std::optional<Status> last = program.status();
    if (!warm || !s0 || !s1 || !last)
        return std::nullopt;
    FloodFigure f;
    f.seconds = double(t1 - t0) / 1e9;
    f.frames = double(f1 - f0);
    f.fps = f.frames / f.seconds;
    f.cpums = s1->cpums - s0->cpums;
    f.switches = double(s1->switches - s0->switches);
    f.viewpaints = double(s1->viewpaints - s0->viewpaints);
    f.written = complete;
    f.drawn = drawn;
    f.warm = *warm;
    f.last = *last;
    return f;
}

} // namespace quindle::bench
