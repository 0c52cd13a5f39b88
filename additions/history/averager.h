// Averaging of frames: a running mean over the last N or an exponential mean of weight 1/N.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framerecord.h"
#include "trace.h"

namespace quindle {

enum class AverageMode { off, mean, exponential };

struct AverageSettings {
    AverageMode mode = AverageMode::off;
    std::uint32_t n = 16; // 2, 4, 8 ... 256
    bool operator==(const AverageSettings&) const = default;
};

// The counts a user may choose.
inline constexpr std::array<std::uint32_t, 8> averagecounts{2, 4, 8, 16, 32, 64, 128, 256};

// Averages the frames it is given. The mean runs over the last n frames, exactly (integer sums);
// the exponential mean starts with the first frame and then moves by 1/n towards each new one:
// m_k = m_(k-1) + (x_k - m_(k-1)) / n. A frame whose range or sample time differs from the
// frames averaged so far starts the average again with itself, and restarted() says so.
class FrameAverager {
public:
    void setsettings(const AverageSettings& settings); // starts again
    const AverageSettings& settings() const { return settings_; }
    bool on() const { return settings_.mode != AverageMode::off; }

    void add(const FrameRecord& frame);
    void restart();

    // Frames in the average: at most n for the running mean, every frame since the start for
    // the exponential one.
    std::uint32_t count() const { return count_; }
    // The average started again by itself, at a change of range or sample time, and has not
    // yet filled (running mean) or since (exponential).
    bool restarted() const { return restarted_; }

    // The average as a trace: the last frame's settings and time, the mean levels, the count
    // and the mean trigger level. A plain empty trace before the first frame or when off.
    Trace trace() const;
    // The least and greatest level of each sample over the frames in the average.
    std::array<double, 240> envelopeminimum() const;
    std::array<double, 240> envelopemaximum() const;

    // "avg 64/64", "avg 3/64, restarted", "exp 1/64, 120 frames"; empty when off.
    std::string label() const;

private:
    AverageSettings settings_;
    std::uint32_t count_ = 0;
    bool restarted_ = false;
    FrameRecord last_;
    // Running mean: the last n frames' samples, a ring, and their sums.
    std::vector<std::array<std::uint8_t, 240>> window_;
    std::size_t next_ = 0;
    std::array<std::uint32_t, 240> sums_{};
    std::int64_t trigsum_ = 0;
    std::vector<std::int32_t> trigwindow_;
    // Exponential mean and its envelope since the start.
    std::array<double, 240> means_{};
    double meantrig_ = 0;
    std::array<std::uint8_t, 240> low_{}, high_{};
};

} // namespace quindle
