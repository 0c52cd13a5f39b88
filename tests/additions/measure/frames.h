// Synthetic frames with known answers for the measurement tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "framerecord.h"
#include "trace.h"

namespace measuretest {

inline quindle::FrameRecord frame(int vrange, int timebase) {
    quindle::FrameRecord f;
    f.vrange = vrange;
    f.timebase = timebase;
    f.number = 1;
    return f;
}

inline std::uint8_t clamplevel(double v) {
    return std::uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// mid + amplitude x sin(2 pi i / period + phase), in levels, rounded.
inline quindle::FrameRecord sine(int vrange, int timebase, double mid, double amplitude,
                                 double period, double phase = 0) {
    quindle::FrameRecord f = frame(vrange, timebase);
    for (int i = 0; i < 240; ++i)
        f.samples[i] = clamplevel(mid + amplitude * std::sin(2 * M_PI * i / period + phase));
    return f;
}

// high for the first `width` samples of every period, low for the rest.
inline quindle::FrameRecord square(int vrange, int timebase, int low, int high, int period,
                                   int width, int delay = 0) {
    quindle::FrameRecord f = frame(vrange, timebase);
    for (int i = 0; i < 240; ++i)
        f.samples[i] = std::uint8_t(((i + delay) % period) < width ? high : low);
    return f;
}

inline quindle::FrameRecord flat(int vrange, int timebase, int level) {
    quindle::FrameRecord f = frame(vrange, timebase);
    f.samples.fill(std::uint8_t(level));
    return f;
}

// A small seeded generator, the same numbers on every machine.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    // Uniform in -spread..spread.
    double next(double spread) {
        state_ = state_ * 1664525u + 1013904223u;
        return (double(state_ >> 8) / double(1u << 24) * 2 - 1) * spread;
    }

private:
    std::uint32_t state_;
};

inline quindle::FrameRecord noisysine(int vrange, int timebase, double mid, double amplitude,
                                      double period, double spread, std::uint32_t seed) {
    quindle::FrameRecord f = frame(vrange, timebase);
    Noise noise(seed);
    for (int i = 0; i < 240; ++i)
        f.samples[i] =
            clamplevel(mid + amplitude * std::sin(2 * M_PI * i / period) + noise.next(spread));
    return f;
}

// The mean of frames of one setting, as an averaged trace holds it: each level the mean of the
// frames' samples, the last frame's settings.
inline quindle::Trace meanof(const std::vector<quindle::FrameRecord>& frames) {
    quindle::Trace t(frames.back());
    std::array<double, 240> means{};
    for (const quindle::FrameRecord& f : frames)
        for (std::size_t i = 0; i < 240; ++i)
            means[i] += f.samples[i];
    for (double& m : means)
        m /= double(frames.size());
    t.means = means;
    t.averaged = std::uint32_t(frames.size());
    return t;
}

} // namespace measuretest
