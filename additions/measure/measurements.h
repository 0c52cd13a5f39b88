// Measurements of a trace in real units: voltages, frequency by crossings, the strongest line.
#pragma once

#include <cstdint>
#include <optional>

#include "trace.h"

namespace quindle {

// Every measurement works on the trace's levels, fractional for an averaged trace, in the units
// of its frame's range and sample time; a plain frame measures exactly as its samples.

// The voltage statistics of the 240 levels, in volts of the frame's range.
struct VoltageStats {
    double minimum = 0, maximum = 0, peaktopeak = 0, mean = 0;
    double rms = 0; // of the samples as they are, the mean included
};
VoltageStats voltagestats(const Trace& trace);

// The levels that a crossing of the mid level must pass on either side, so that noise of a
// level or two around the mid level counts as no crossing.
inline constexpr double crossinghysteresis = 4.0;

// Frequency, period and duty cycle from the rising crossings of the mid level (halfway between
// the trace's minimum and maximum level). A rising crossing counts once the signal has been at
// or below mid - hysteresis and then reaches mid + hysteresis; its time is where the straight
// line between the two samples around the mid level meets it. The duty cycle is the time above
// the mid level over the whole periods between the first and the last rising crossing.
struct Periodic {
    double frequency = 0; // hertz
    double period = 0;    // seconds
    double duty = 0;      // 0..1
    int periods = 0;      // whole periods measured
};
// Nothing when the trace holds fewer than two whole periods.
std::optional<Periodic> periodic(const Trace& trace, double hysteresis = crossinghysteresis);

// The strongest line of the trace's spectrum (the 128-point transform of levels 1..128 that
// the spectrum view shows) other than bin 0, in hertz: bin k at k x hertz per bin, moved by
// the fraction that Jacobsen's estimator gives from the complex values of bins k - 1, k and
// k + 1. Bins 1..63 take part. Nothing for a trace without any line (all levels equal).
// Runs at its own scale, whatever the window has set.
std::optional<double> strongestline(const Trace& trace);

} // namespace quindle
