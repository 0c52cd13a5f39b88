// The capture's texts on standard error: the progress line and the summary at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quindle::capture {

// What the capture has done so far.
struct Tally {
    std::uint64_t written = 0; // frames written (at the chosen settings)
    std::uint64_t skipped = 0; // complete frames captured at other settings, not written
    double seconds = 0;        // since the port opened
    std::optional<double> vpp; // the last frame's peak-to-peak volts
    std::optional<double> hz;  // and its frequency, when it has two whole periods
};

// The progress line, without a line end: "152 frames  12.1 frames/s  Vpp 4.000 V  751.2 Hz
// 12.6 s".
std::string progressline(const Tally& tally);

// The summary: "quindle-capture: 152 frames in 12.6 s (12.1 frames/s) at 5 V, 100 us", with
// "; 2 frames captured at other settings skipped" when there were any, and the reason the
// capture ended when it was not the count, the time or a signal.
std::string summaryline(const Tally& tally, std::int32_t vrange, std::int32_t timebase,
                        const std::string& ending);

// A count with its noun, singular for one: "1 frame", "2 frames".
std::string counted(std::uint64_t n, const char* noun);

} // namespace quindle::capture
