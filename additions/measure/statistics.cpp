// Statistics of the readings over the frames since a Reset.
#include "statistics.h"

#include <algorithm>
#include <cmath>

#include "measurements.h"

namespace quindle {

std::string_view quantityname(Quantity q) {
    switch (q) {
    case Quantity::minimum:
        return "Minimum";
    case Quantity::maximum:
        return "Maximum";
    case Quantity::peaktopeak:
        return "Peak-to-peak";
    case Quantity::mean:
        return "Mean";
    case Quantity::rms:
        return "RMS";
    case Quantity::frequency:
        return "Frequency";
    case Quantity::period:
        return "Period";
    case Quantity::duty:
        return "Duty cycle";
    case Quantity::strongestline:
        return "Strongest line";
    }
    return "";
}

// The five voltage readings share the default, so a quantity added to the enum reads as volts here
// until it gets a case of its own.
std::string_view quantitysymbol(Quantity q) {
    switch (q) {
    case Quantity::frequency:
    case Quantity::strongestline:
        return "Hz";
    case Quantity::period:
        return "s";
    case Quantity::duty:
        return "1";
    default:
        return "V";
    }
}

// Runs each measurement once and spreads its result over the entries it feeds: five from the
// voltages, three from the period. Entries left unassigned stay empty, as the three periodic ones
// do when periodic finds nothing.
ReadingValues readingvalues(const Trace& trace) {
    ReadingValues v;
    const VoltageStats s = voltagestats(trace);
    v[std::size_t(Quantity::minimum)] = s.minimum;
    v[std::size_t(Quantity::maximum)] = s.maximum;
    v[std::size_t(Quantity::peaktopeak)] = s.peaktopeak;
    v[std::size_t(Quantity::mean)] = s.mean;
    v[std::size_t(Quantity::rms)] = s.rms;
    if (const std::optional<Periodic> p = periodic(trace)) {
        v[std::size_t(Quantity::frequency)] = p->frequency;
        v[std::size_t(Quantity::period)] = p->period;
        v[std::size_t(Quantity::duty)] = p->duty;
    }
    v[std::size_t(Quantity::strongestline)] = strongestline(trace);
    return v;
}

// Takes each quantity from the same measurement and field as readingvalues; the two must change
// together, or the trend and the statistics would disagree on a reading.
std::optional<double> readingvalue(const Trace& trace, Quantity q) {
    switch (q) {
    case Quantity::minimum:
        return voltagestats(trace).minimum;
    case Quantity::maximum:
        return voltagestats(trace).maximum;
    case Quantity::peaktopeak:
        return voltagestats(trace).peaktopeak;
    case Quantity::mean:
        return voltagestats(trace).mean;
    case Quantity::rms:
        return voltagestats(trace).rms;
    case Quantity::frequency:
        if (const std::optional<Periodic> p = periodic(trace))
            return p->frequency;
        return std::nullopt;
    case Quantity::period:
        if (const std::optional<Periodic> p = periodic(trace))
            return p->period;
        return std::nullopt;
    case Quantity::duty:
        if (const std::optional<Periodic> p = periodic(trace))
            return p->duty;
        return std::nullopt;
    case Quantity::strongestline:
        return strongestline(trace);
    }
    return std::nullopt;
}

void RunningStatistic::add(double x) {
    ++count_;
    // The first value replaces the initial zeros; otherwise a series of positive values would keep
    // 0 as its minimum.
    if (count_ == 1) {
        minimum_ = maximum_ = mean_ = x;
        squares_ = 0;
        return;
    }
    minimum_ = std::min(minimum_, x);
    maximum_ = std::max(maximum_, x);
    // Taken from the mean before this value, while the product below uses the mean after it; the
    // update needs both. For 2, 4, 6 the mean goes 2, 3, 4 and the sum 0, 2, 8, so the deviation
    // is sqrt(8 / 3), about 1.63.
    const double delta = x - mean_;
    mean_ += delta / double(count_);
    squares_ += delta * (x - mean_);
}

// The count tells an empty series from one whose minimum really is 0.
std::optional<double> RunningStatistic::minimum() const {
    return count_ ? std::optional(minimum_) : std::nullopt;
}
std::optional<double> RunningStatistic::maximum() const {
    return count_ ? std::optional(maximum_) : std::nullopt;
}
std::optional<double> RunningStatistic::mean() const {
    return count_ ? std::optional(mean_) : std::nullopt;
}
std::optional<double> RunningStatistic::deviation() const {
    // Rounding can leave the sum a hair below zero for equal values.
    return count_ ? std::optional(std::sqrt(std::max(0.0, squares_) / double(count_)))
                  : std::nullopt;
}

void ReadingStatistics::add(const ReadingValues& values, std::int32_t vrange,
                            std::int32_t timebase) {
    // Must run before the new settings are stored and the frame is counted, so that the differing
    // frame becomes the first of the new series.
    if (frames_ > 0 && (vrange != vrange_ || timebase != timebase_))
        reset();
    vrange_ = vrange;
    timebase_ = timebase;
    // Counts the frame even if it lacks some readings, so frames() can exceed the count of a
    // single series.
    ++frames_;
    // One NaN or infinity let in would stay in the running mean and sum until the next reset.
    for (std::size_t i = 0; i < quantities; ++i)
        if (values[i] && std::isfinite(*values[i]))
            series_[i].add(*values[i]);
}

// The stored range and timebase may stay, since add compares them only once a frame has been
// counted.
void ReadingStatistics::reset() {
    series_ = {};
    frames_ = 0;
}

} // namespace quindle
