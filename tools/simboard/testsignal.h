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

// Volts on the window's scale. The defaults fill most of the screen at the window's start
// range, 5 V: levels 26..230 around the middle.
struct SignalSettings {
    Waveform waveform = Waveform::sine;
    double frequency = 1000.0; // hertz
    double amplitude = 2.0;    // volts peak, from the mid level
    double offset = 2.5;       // volts of the mid level
};

inline constexpr int framesamples = 240;
using Frame = std::array<std::uint8_t, framesamples>;

// Seconds between two samples at a timebase index 0..6.
double sampleperiod(int timebase);

// The level of a voltage at a range, unclipped: the PC reads level L as L x full-scale / 255
// volts, so 0 V is level 0 and the range's full scale level 255.
double levelofvolts(double volts, int vrange);

// Captures 240 samples at the sample period of `timebase`, the amplifier at `vrange`, with the
// first sample where the signal rises through `trigger`. A signal that never crosses the
// trigger level upwards is captured from phase 0, so the picture still stands still. Samples
// below 0 V or above full scale are clipped to levels 0 and 255.
Frame captureframe(const SignalSettings& signal, int vrange, int timebase, std::uint8_t trigger);

} // namespace quindle::simboard
