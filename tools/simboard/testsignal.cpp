// The simulated board's test signal and the capture of one triggered frame from it.
#include "testsignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "acquisition.h"

namespace quindle::simboard {

namespace {

// Peak of sin t + sin(2t) / 2, reached at t = pi / 3; dividing by it keeps sine2 within -1..1.
const double sine2peak = 3.0 * std::sqrt(3.0) / 4.0;

double wrapphase(double phase) {
    double p = phase - std::floor(phase);
    return p >= 1.0 ? 0.0 : p;
}

} // namespace

std::optional<Waveform> waveformnamed(std::string_view name) {
    if (name == "sine")
        return Waveform::sine;
    if (name == "square")
        return Waveform::square;
    if (name == "triangle")
        return Waveform::triangle;
    if (name == "sine2")
        return Waveform::sine2;
    return std::nullopt;
}

double waveformvalue(Waveform waveform, double phase) {
    const double p = wrapphase(phase);
    const double t = 2.0 * std::numbers::pi * p;
    switch (waveform) {
    case Waveform::sine:
        return std::sin(t);
    case Waveform::square:
        return p < 0.5 ? 1.0 : -1.0;
    case Waveform::triangle:
        return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    case Waveform::sine2:
        return (std::sin(t) + 0.5 * std::sin(2.0 * t)) / sine2peak;
    }
    return 0.0;
}

std::optional<double> risingcrossing(Waveform waveform, double x) {
    // Scan one period on a fine grid for the step that rises through x, then narrow it down by
    // bisection. The grid includes the step that wraps from the end of the period to phase 0,
    // where the square wave has its rising edge.
    constexpr int steps = 4096;
    for (int i = 0; i < steps; ++i) {
        double lo = double(i) / steps;
        double hi = double(i + 1) / steps;
        if (!(waveformvalue(waveform, lo) < x && waveformvalue(waveform, hi) >= x))
            continue;
        for (int k = 0; k < 60; ++k) {
            const double mid = 0.5 * (lo + hi);
            if (waveformvalue(waveform, mid) < x)
                lo = mid;
            else
                hi = mid;
        }
        return wrapphase(hi);
    }
    return std::nullopt;
}

double sampleperiod(int timebase) {
    // The table holds the hertz per spectrum bin, 1 / (128 T), of each sample period T.
    return double(1.0L / (128.0L * timebaseat(timebase)->hzperbin));
}

double levelofvolts(double volts, int vrange) {
    return volts * 255.0 / double(amplifierrange(vrange)->fullscale);
}

Frame captureframe(const SignalSettings& signal, int vrange, int timebase, std::uint8_t trigger) {
    const double centre = levelofvolts(signal.offset, vrange);
    const double swing = levelofvolts(signal.amplitude, vrange);
    std::optional<double> start;
    if (swing > 0.0)
        start = risingcrossing(signal.waveform, (double(trigger) - centre) / swing);
    // A hair after the ideal instants: a sample that falls on a square wave's edge then
    // always lands on the side after it, whatever the rounding of k times the step.
    const double phase0 = start.value_or(0.0) + 1e-9;
    const double step = signal.frequency * sampleperiod(timebase);

    Frame frame{};
    for (int k = 0; k < framesamples; ++k) {
        const double level = centre + swing * waveformvalue(signal.waveform, phase0 + k * step);
        frame[k] = std::uint8_t(std::clamp(std::lround(level), 0L, 255L));
    }
    return frame;
}

} // namespace quindle::simboard
