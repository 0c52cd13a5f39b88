// The trend of one reading over the frames the history holds, for the Measurements window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "framehistory.h"
#include "statistics.h"

namespace quindle {

// One frame of a trend: its number and its reading, nothing where the frame gives none.
struct TrendPoint {
    std::uint64_t number = 0;
    std::optional<double> value;
    friend bool operator==(const TrendPoint&, const TrendPoint&) = default;
};

// The chosen reading of every frame the history's ring holds, oldest first, so that position p
// of the series is position p of the ring. Each frame is measured once, when the series first
// meets it, and only for the chosen reading (the strongest line takes a transform a frame);
// the series never holds more points than the ring holds frames.
class TrendSeries {
public:
    explicit TrendSeries(Quantity quantity = Quantity::mean) : quantity_(quantity) {}

    Quantity quantity() const { return quantity_; }
    // Another reading empties the series; the next update measures the whole ring for it.
    void setquantity(Quantity quantity);

    // Catches up with the history: measures the frames added since the last update and drops
    // those the ring has dropped. When the two no longer line up (the ring cleared, or more new
    // frames than it holds) the series is measured again from the whole ring.
    void update(const FrameHistory& history);
    void clear() { points_.clear(); }

    const std::deque<TrendPoint>& points() const { return points_; }
    std::size_t size() const { return points_.size(); }
    bool empty() const { return points_.empty(); }
    // The position of the frame of this number, if the series holds it.
    std::optional<std::size_t> position(std::uint64_t number) const;
    // The least and the greatest value; nothing when no point has one.
    std::optional<std::pair<double, double>> extent() const;

private:
    TrendPoint measure(const FrameRecord& frame) const;
    void rebuild(const FrameHistory& history);

    Quantity quantity_;
    std::deque<TrendPoint> points_;
};

} // namespace quindle
