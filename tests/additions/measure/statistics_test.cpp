// The statistics of the readings against values worked out by hand, and Welford's update
// against a two-pass reference.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

#include "casename.h"
#include "frames.h"
#include "measurements.h"
#include "statistics.h"
#include "ufftunit.h"

namespace {

using namespace measuretest;
using quindle::FrameRecord;
using quindle::Quantity;

// What one reading's statistics must be after the frames of a case.
struct Want {
    Quantity quantity;
    std::uint64_t count;
    double minimum, maximum, mean, deviation; // unused when count is 0
};

struct Case {
    const char* name;
    std::vector<FrameRecord> frames;
    std::vector<Want> want;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Volts of a level on the 5 V range, and the period of 24 samples at 50 us.
double volts5(double level) {
    return level * 5.0 / 255;
}
const double period24 = 24 * 50e-6;

const Case cases[] = {
    {"three flat levels",
     {flat(1, 2, 51), flat(1, 2, 102), flat(1, 2, 153)},
     {{Quantity::mean, 3, 1, 3, 2, std::sqrt(2.0 / 3)},
      {Quantity::minimum, 3, 1, 3, 2, std::sqrt(2.0 / 3)},
      {Quantity::rms, 3, 1, 3, 2, std::sqrt(2.0 / 3)},
      {Quantity::peaktopeak, 3, 0, 0, 0, 0},
      {Quantity::frequency, 0, 0, 0, 0, 0},
      {Quantity::duty, 0, 0, 0, 0, 0},
      {Quantity::strongestline, 0, 0, 0, 0, 0}}},
    {"squares of a quarter and a half duty",
     {square(1, 2, 51, 204, 24, 6), square(1, 2, 51, 204, 24, 12)},
     {{Quantity::duty, 2, 0.25, 0.5, 0.375, 0.125},
      {Quantity::peaktopeak, 2, 3, 3, 3, 0},
      {Quantity::minimum, 2, 1, 1, 1, 0},
      {Quantity::maximum, 2, 4, 4, 4, 0},
      {Quantity::period, 2, period24, period24, period24, 0},
      {Quantity::frequency, 2, 1 / period24, 1 / period24, 1 / period24, 0},
      // 51 for 18 samples and 204 for 6 in 24, then 12 of each.
      {Quantity::mean, 2, volts5((18 * 51 + 6 * 204) / 24.0), volts5((51 + 204) / 2.0),
       (volts5((18 * 51 + 6 * 204) / 24.0) + volts5((51 + 204) / 2.0)) / 2,
       (volts5((51 + 204) / 2.0) - volts5((18 * 51 + 6 * 204) / 24.0)) / 2}}},
    {"a flat frame among squares counts only where it reads",
     {square(1, 2, 51, 204, 24, 6), flat(1, 2, 102), square(1, 2, 51, 204, 24, 6)},
     {{Quantity::duty, 2, 0.25, 0.25, 0.25, 0},
      {Quantity::period, 2, period24, period24, period24, 0},
      {Quantity::maximum, 3, 2, 4, 10.0 / 3, std::sqrt(8.0 / 9)},
      {Quantity::peaktopeak, 3, 0, 3, 2, std::sqrt(2.0)}}},
};

class Statistics : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ufftunit::fftnorm = ufftunit::startnorm(); }
};

void expectnear(std::optional<double> got, double want, const char* what) {
    ASSERT_TRUE(got) << what;
    EXPECT_NEAR(*got, want, 1e-12 * std::fmax(1.0, std::fabs(want))) << what;
}

TEST_P(Statistics, OverATableOfFramesReadAsWorkedOutByHand) {
    const Case& c = GetParam();
    quindle::ReadingStatistics s;
    for (const FrameRecord& f : c.frames)
        s.add(f);
    EXPECT_EQ(s.frames(), c.frames.size());
    for (const Want& w : c.want) {
        SCOPED_TRACE(std::string(quindle::quantityname(w.quantity)));
        const quindle::RunningStatistic& r = s.of(w.quantity);
        EXPECT_EQ(r.count(), w.count);
        if (w.count == 0) {
            EXPECT_FALSE(r.minimum() || r.maximum() || r.mean() || r.deviation());
            continue;
        }
        expectnear(r.minimum(), w.minimum, "minimum");
        expectnear(r.maximum(), w.maximum, "maximum");
        expectnear(r.mean(), w.mean, "mean");
        expectnear(r.deviation(), w.deviation, "deviation");
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, Statistics, ::testing::ValuesIn(cases),
                         quindle::testsupport::PrintedName());

// A frame at another range or sample time starts the series again with itself; a Reset
// empties them until the next frame.
TEST(StatisticsRestart, AnotherRangeOrSampleTimeStartsAgainAndResetEmpties) {
    ufftunit::fftnorm = ufftunit::startnorm();
    quindle::ReadingStatistics s;
    s.add(flat(1, 2, 51));
    s.add(flat(1, 2, 102));
    ASSERT_EQ(s.of(Quantity::mean).count(), 2u);
    // The 10 V range: level 51 reads 2 V.
    s.add(flat(2, 2, 51));
    EXPECT_EQ(s.frames(), 1u);
    EXPECT_EQ(s.of(Quantity::mean).count(), 1u);
    expectnear(s.of(Quantity::mean).mean(), 2.0, "after the range");
    expectnear(s.of(Quantity::mean).deviation(), 0.0, "after the range");
    s.add(flat(2, 2, 102));
    EXPECT_EQ(s.frames(), 2u);
    // Another sample time on the same range.
    s.add(flat(2, 3, 153));
    EXPECT_EQ(s.frames(), 1u);
    expectnear(s.of(Quantity::minimum).minimum(), 6.0, "after the sample time");
    s.reset();
    EXPECT_EQ(s.frames(), 0u);
    for (std::size_t i = 0; i < quindle::quantities; ++i)
        EXPECT_EQ(s.of(Quantity(i)).count(), 0u) << i;
    // After a Reset any settings begin a series.
    s.add(flat(0, 6, 255));
    EXPECT_EQ(s.of(Quantity::maximum).count(), 1u);
    expectnear(s.of(Quantity::maximum).maximum(), 0.5, "after the reset");
}

// One reading alone is the same as that reading among all of them, for frames with and without
// a period and for an averaged trace.
TEST(ReadingValue, EachReadingAloneIsThatOfAllReadings) {
    ufftunit::fftnorm = ufftunit::startnorm();
    const struct {
        const char* name;
        quindle::Trace trace;
    } traces[] = {
        {"square", square(1, 2, 51, 204, 24, 6)},
        {"sine", sine(2, 4, 128, 90, 40)},
        {"flat", flat(0, 1, 77)},
        {"mean of two squares",
         meanof({square(1, 2, 51, 204, 24, 6), square(1, 2, 52, 200, 24, 12)})},
    };
    for (const auto& t : traces) {
        const quindle::ReadingValues all = quindle::readingvalues(t.trace);
        for (std::size_t q = 0; q < quindle::quantities; ++q)
            EXPECT_EQ(quindle::readingvalue(t.trace, Quantity(q)), all[q])
                << t.name << ", " << quindle::quantityname(Quantity(q));
    }
}

// An averaged trace counts once, with its mean levels.
TEST(StatisticsRestart, AnAveragedTraceCountsItsMean) {
    ufftunit::fftnorm = ufftunit::startnorm();
    quindle::ReadingStatistics s;
    s.add(meanof({flat(1, 2, 51), flat(1, 2, 102)}));
    s.add(flat(1, 2, 51));
    EXPECT_EQ(s.frames(), 2u);
    expectnear(s.of(Quantity::mean).maximum(), 1.5, "the average");
    expectnear(s.of(Quantity::mean).minimum(), 1.0, "the frame");
}

// A long series of values close to a large offset, where the sum of squares less the square of
// the sum would lose every digit of the spread: Welford's update agrees with the two-pass mean
// and deviation.
TEST(StatisticsWelford, AgreesWithTwoPassOnALongRandomSequence) {
    for (const double offset : {0.0, 1e3, 1e6}) {
        SCOPED_TRACE(offset);
        Noise noise(12345);
        std::vector<double> xs;
        for (int i = 0; i < 1000000; ++i)
            xs.push_back(offset + noise.next(1.0) * (1 + (i % 7)));
        quindle::RunningStatistic r;
        for (double x : xs)
            r.add(x);
        double sum = 0;
        for (double x : xs)
            sum += x;
        const double mean = sum / double(xs.size());
        double squares = 0;
        for (double x : xs)
            squares += (x - mean) * (x - mean);
        const double deviation = std::sqrt(squares / double(xs.size()));
        EXPECT_EQ(r.count(), xs.size());
        EXPECT_NEAR(*r.mean(), mean, 1e-12 * std::fmax(1.0, offset));
        EXPECT_NEAR(*r.deviation(), deviation, 1e-9 * deviation);
        double lo = xs[0], hi = xs[0];
        for (double x : xs) {
            lo = std::fmin(lo, x);
            hi = std::fmax(hi, x);
        }
        EXPECT_EQ(*r.minimum(), lo);
        EXPECT_EQ(*r.maximum(), hi);
    }
}

} // namespace
