// The simulated board's test signal and the capture of one triggered frame from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quindle::simboard {

// Every waveform has one rising stretch per period, from its minimum -1 to its maximum +1, so
// a trigger level between the two is crossed upwards exactly once a period.
enum class Waveform { sine, square, triangle, sine2 };

std::optional<Waveform> waveformnamed(std::string_view name);

// The waveform at a phase in [0, 1): sine and sine2 start at 0 rising, the square wave is +1 in
// the first half, the triangle rises from -1 at phase 0 to +1 at phase 1/2.
double waveformvalue(Waveform waveform, double phase);

// The phase in [0, 1) where the waveform rises through x: just before it the waveform is below
// x, at it the waveform is at or above x. Nothing when x is not above the minimum or the
// waveform does not reach it, since it is then never crossed upwards.
std::optional<double> risingcrossing(Waveform waveform, double x);

struct SignalSettings {
    Waveform waveform = Waveform::sine;
    double frequency = 1000.0; // hertz
    double amplitude = 2.0;    // volts peak
    double offset = 0.0;       // volts
};

inline constexpr int framesamples = 240;
using Frame = std::array<std::uint8_t, framesamples>;

// Seconds between two samples at a timebase index 0..6.
double sampleperiod(int timebase);

// The input amplifier puts 0 V at level 128 and one level at full-scale volts / 255, the step
// the PC's voltage readout counts with; levels beyond 0..255 are clipped.
double levelofvolts(double volts, int vrange);

// Captures 240 samples at the sample period of `timebase`, the amplifier at `vrange`, with the
// first sample where the signal rises through `trigger`. A signal that never crosses the
// trigger level upwards is captured from phase 0, so the picture still stands still.
Frame captureframe(const SignalSettings& signal, int vrange, int timebase, std::uint8_t trigger);

} // namespace quindle::simboard
