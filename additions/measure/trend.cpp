// The trend of one reading over the frames the history holds.
#include "trend.h"

#include <algorithm>
#include <cmath>

namespace quindle {

void TrendSeries::setquantity(Quantity quantity) {
    if (quantity == quantity_)
        return;
    quantity_ = quantity;
    points_.clear();
}

TrendPoint TrendSeries::measure(const FrameRecord& frame) const {
    std::optional<double> value = readingvalue(frame, quantity_);
    // A value that is not finite is drawn as none, as the statistics count it as none.
    if (value && !std::isfinite(*value))
        value.reset();
    return {frame.number, value};
}

void TrendSeries::rebuild(const FrameHistory& history) {
    points_.clear();
    for (std::size_t p = 0; p < history.size(); ++p)
        points_.push_back(measure(history.at(p)));
}

void TrendSeries::update(const FrameHistory& history) {
    const std::size_t n = history.size();
    if (n == 0) {
        points_.clear();
        return;
    }
    const std::optional<std::size_t> last =
        points_.empty() ? std::nullopt : history.find(points_.back().number);
    if (!last) {
        rebuild(history);
        return;
    }
    for (std::size_t p = *last + 1; p < n; ++p)
        points_.push_back(measure(history.at(p)));
    while (points_.size() > n)
        points_.pop_front();
    // The oldest must be the ring's oldest too, or the positions would not be the ring's.
    if (points_.size() != n || points_.front().number != history.at(0).number)
        rebuild(history);
}

std::optional<std::size_t> TrendSeries::position(std::uint64_t number) const {
    // The numbers rise from the oldest to the newest, as frames are drawn.
    const auto it =
        std::lower_bound(points_.begin(), points_.end(), number,
                         [](const TrendPoint& p, std::uint64_t n) { return p.number < n; });
    if (it == points_.end() || it->number != number)
        return std::nullopt;
    return std::size_t(it - points_.begin());
}

std::optional<std::pair<double, double>> TrendSeries::extent() const {
    std::optional<std::pair<double, double>> e;
    for (const TrendPoint& p : points_) {
        if (!p.value)
            continue;
        if (!e)
            e = std::pair(*p.value, *p.value);
        else
            e = std::pair(std::min(e->first, *p.value), std::max(e->second, *p.value));
    }
    return e;
}

} // namespace quindle
