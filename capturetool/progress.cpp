// The capture's progress line and summary.
#include "progress.h"

#include "acquisition.h"
#include "quantity.h"

namespace quindle::capture {

// Builds the capture's two status texts from a Tally: the line rewritten while it runs and the
// summary at its end. Both use counted and rate, so the count and the speed read alike in each.
// Nothing is kept between calls.
std::string counted(std::uint64_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

namespace {

std::string rate(const Tally& t) {
    // With no time elapsed the rate is 0.0, not a division by zero; 152 frames in 12.6 s give
    // 12.1.
    return fixeddecimals(t.seconds > 0 ? double(t.written) / t.seconds : 0.0, 1) + " frames/s";
}

} // namespace

std::string progressline(const Tally& t) {
    std::string line = counted(t.written, "frame") + "  " + rate(t);
    line += "  Vpp " + formatreading(t.vpp, Unit::volt, ".");
    line += "  " + formatreading(t.hz, Unit::hertz, ".");
    line += "  " + fixeddecimals(t.seconds, 1) + " s";
    if (t.skipped > 0)
        line += "  (" + std::to_string(t.skipped) + " skipped)";
    return line;
}

std::string summaryline(const Tally& t, std::int32_t vrange, std::int32_t timebase,
                        const std::string& ending) {
    // A null row prints as "?".
    const AmplifierRange* r = amplifierrange(vrange);
    const Timebase* b = timebaseat(timebase);
    std::string line = "quindle-capture: " + counted(t.written, "frame") + " in " +
                       fixeddecimals(t.seconds, 1) + " s (" + rate(t) + ") at " +
                       (r ? r->label : "?") + ", " + (b ? b->label : "?");
    if (t.skipped > 0)
        line += "; " + counted(t.skipped, "frame") + " captured at other settings skipped";
    if (!ending.empty())
        line += "; " + ending;
    return line;
}

} // namespace quindle::capture
