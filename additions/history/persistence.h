// Persistence: every trace that passed, as hit counts of sample column and level.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "framerecord.h"

namespace quindle {

enum class PersistenceMode { off, fading, infinite };

// A 240 x 256 map of hits: sample i of level L of every frame added counts one in cell (i, L),
// the board's own resolution. Infinite keeps every hit; fading weighs a hit by
// exp(-age / timeconstant), the age taken between capture times, so the map at the last frame's
// time is what a phosphor of that time constant would show. A frame of another range or sample
// time than the frames so far clears the map first.
class PersistenceMap {
public:
    static constexpr int columns = 240, levels = 256;

    void setmode(PersistenceMode mode); // clears
    PersistenceMode mode() const { return mode_; }
    // Seconds, above 0; the default is one second.
    void settimeconstant(double seconds);
    double timeconstant() const { return timeconstant_; }

    // Counts the frame's samples; nothing when off.
    void add(const FrameRecord& frame);
    void clear();

    // The weight of a cell at the time of the last frame added: whole hits when infinite.
    double hits(int column, int level) const;
    // The largest weight of any cell.
    double peak() const;
    // Frames counted since the last clear.
    std::uint64_t frames() const { return frames_; }
    // The settings of the frames counted.
    std::int32_t vrange() const { return vrange_; }
    std::int32_t timebase() const { return timebase_; }

    // The map as a picture of 240 x 256 pixels, 0xAARRGGBB, row 0 the top (level 255): no hit
    // is transparent, and the colour runs with the hits relative to the peak from a dim blue
    // through green and yellow to red, on a light screen from a light grey-blue to dark red.
    // Premultiplied, each colour already weighed by its alpha, as Qt draws an image fastest.
    std::vector<std::uint32_t> picture(bool whitescreen, bool premultiplied = false) const;

private:
    PersistenceMode mode_ = PersistenceMode::off;
    double timeconstant_ = 1.0;
    std::uint64_t frames_ = 0;
    std::int32_t vrange_ = 0, timebase_ = 0;
    // Weights carried relative to a reference time, so that fading costs nothing per cell and
    // frame: a hit at time t adds exp((t - reference) / timeconstant), and a cell's weight at
    // the last frame is its sum times exp(-(last - reference) / timeconstant).
    std::vector<double> cells_ = std::vector<double>(std::size_t(columns) * levels, 0.0);
    // The largest cell, kept as hits come: the sums only grow between two scalings, which
    // scale it with them, so no paint has to look through the 61 440 cells for it.
    double largest_ = 0;
    std::chrono::system_clock::time_point reference_{}, last_{};
};

} // namespace quindle
