// A trace to draw, measure or export: a frame, or the mean of several frames of one setting.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "framerecord.h"

namespace quindle {

// A frame's settings and time with the levels to show. A plain frame shows its samples; an
// averaged trace shows fractional mean levels, and its frame is the last one averaged (its
// settings are those of every frame in the mean, its samples that frame's own).
struct Trace {
    FrameRecord frame;
    // The mean levels 0..255 of an averaged trace; nothing for a plain frame.
    std::optional<std::array<double, 240>> means;
    // Frames in the mean, and the mean of their trigger levels; 0 and nothing when plain.
    std::uint32_t averaged = 0;
    std::optional<double> meantriglevel;

    Trace() = default;
    // A plain frame: every caller that has a frame has a trace.
    Trace(const FrameRecord& f) : frame(f) {} // NOLINT(google-explicit-constructor)

    bool isaveraged() const { return means.has_value(); }
    // Level of sample i, fractional for an averaged trace.
    double level(std::size_t i) const { return means ? (*means)[i] : double(frame.samples[i]); }
    // The trigger level to show: the mean when averaged.
    double trigger() const { return meantriglevel ? *meantriglevel : double(frame.triglevel); }
    // Every level, as doubles.
    std::array<double, 240> levels() const {
        if (means)
            return *means;
        std::array<double, 240> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = frame.samples[i];
        return out;
    }
};

} // namespace quindle
