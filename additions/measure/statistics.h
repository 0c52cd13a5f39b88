// Statistics of the readings over the frames since a Reset: count, min, max, mean and sigma.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "trace.h"

namespace quindle {

// The readings of a frame that have a number, in the order the window lists them.
enum class Quantity {
    minimum,
    maximum,
    peaktopeak,
    mean,
    rms,
    frequency,
    period,
    duty,
    strongestline
};
inline constexpr std::size_t quantities = 9;

// The window's name of the reading ("Peak-to-peak") and the unit's symbol for a column name
// ("V", "Hz", "s"; "1" for the duty cycle, a fraction).
std::string_view quantityname(Quantity q);
std::string_view quantitysymbol(Quantity q);

// Every numeric reading of a trace in SI units (volts, seconds, hertz, the duty cycle as a
// fraction); nothing where the trace gives none (frequency, period and duty below two whole
// periods, the strongest line of a flat trace).
using ReadingValues = std::array<std::optional<double>, quantities>;
ReadingValues readingvalues(const Trace& trace);
// One of them alone, at the cost of that measurement only: the strongest line takes a
// transform, the voltages none.
std::optional<double> readingvalue(const Trace& trace, Quantity q);

// Count, extremes, mean and the spread of a series, by Welford's update: the mean and the sum
// of squared deviations are carried along, so a long series of close values loses no digits to
// the subtraction of two large sums.
class RunningStatistic {
public:
    void add(double x);
    std::uint64_t count() const { return count_; }
    // Nothing before the first value.
    std::optional<double> minimum() const;
    std::optional<double> maximum() const;
    std::optional<double> mean() const;
    // The population standard deviation, sqrt(sum of (x - mean)^2 / count); 0 for one value.
    std::optional<double> deviation() const;

private:
    std::uint64_t count_ = 0;
    double minimum_ = 0, maximum_ = 0, mean_ = 0, squares_ = 0;
};

// The statistics of every numeric reading over the traces given since the last reset. A trace
// with another range or sample time than the frames counted so far starts them again with
// itself, since readings of different settings do not belong in one series. A reading without
// a value in a frame is not counted for that frame.
class ReadingStatistics {
public:
    void add(const Trace& trace) {
        add(readingvalues(trace), trace.frame.vrange, trace.frame.timebase);
    }
    void add(const ReadingValues& values, std::int32_t vrange, std::int32_t timebase);
    void reset();

    const RunningStatistic& of(Quantity q) const { return series_[std::size_t(q)]; }
    // Frames counted since the last reset or restart.
    std::uint64_t frames() const { return frames_; }

private:
    std::array<RunningStatistic, quantities> series_{};
    std::uint64_t frames_ = 0;
    std::int32_t vrange_ = 0, timebase_ = 0;
};

} // namespace quindle
