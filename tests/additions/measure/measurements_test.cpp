// Measurements of synthetic frames against values computed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "frames.h"
#include "measurements.h"
#include "ufftunit.h"

namespace {

using namespace measuretest;
using quindle::FrameRecord;

class Measure : public ::testing::Test {
protected:
    void SetUp() override { ufftunit::fftnorm = ufftunit::startnorm(); }
};

const double fullscale[4] = {0.5, 5, 10, 20};
const double period[7] = {10.4e-6, 20.5e-6, 50e-6, 100e-6, 200e-6, 500e-6, 1e-3};

// Volts of a level at a range, computed here from the range table's full-scale values.
double volts(double level, int vrange) {
    return level * fullscale[vrange] / 255;
}

// One synthetic frame and what it must read, worked out by hand from how it was made.
// Levels are expected within the case's tolerance (the samples are rounded, or noisy), frequencies
// within 0.2 %, duty cycles within 0.2 %, the strongest line within 0.5 %; nullopt reads "none".
struct Case {
    const char* name;
    FrameRecord frame;
    double minlevel, maxlevel, meanlevel, rmslevel;
    double leveltolerance;
    std::optional<double> frequency; // hertz
    std::optional<double> duty;      // 0..1
    std::optional<double> line;      // hertz
};

std::vector<Case> cases() {
    // Sines of whole periods around 128: the mean is 128 and the mean square
    // 128^2 + amplitude^2 / 2.
    auto sinerms = [](double a) { return std::sqrt(128.0 * 128 + a * a / 2); };
    // A square wave of whole periods: the mean and the mean square weighted by the duty.
    auto sqmean = [](double lo, double hi, double d) { return hi * d + lo * (1 - d); };
    auto sqrms = [](double lo, double hi, double d) {
        return std::sqrt(hi * hi * d + lo * lo * (1 - d));
    };
    return {
        // 6 periods of 40 samples: bin 3.2 of the 128-point spectrum.
        {"sine at 5 V, 100 us", sine(1, 3, 128, 100, 40), 28, 228, 128, sinerms(100), 0.3,
         1 / (40 * period[3]), std::nullopt, 3.2 / (128 * period[3])},
        {"sine at 0.5 V, 10.4 us", sine(0, 0, 128, 100, 40), 28, 228, 128, sinerms(100), 0.3,
         1 / (40 * period[0]), std::nullopt, 3.2 / (128 * period[0])},
        {"sine at 20 V, 1 ms", sine(3, 6, 128, 100, 40), 28, 228, 128, sinerms(100), 0.3,
         1 / (40 * period[6]), std::nullopt, 3.2 / (128 * period[6])},
        // 10 periods of 24 samples, starting at the minimum.
        {"sine at 10 V, 20.5 us", sine(2, 1, 128, 60, 24, -M_PI / 2), 68, 188, 128, sinerms(60),
         0.3, 1 / (24 * period[1]), std::nullopt, 128.0 / 24 / (128 * period[1])},
        // 5 periods of 48 samples, small: 20 levels peak.
        {"small sine at 5 V, 500 us", sine(1, 5, 128, 20, 48), 108, 148, 128, sinerms(20), 0.3,
         1 / (48 * period[5]), std::nullopt, 128.0 / 48 / (128 * period[5])},
        // 10 periods of 24 samples, 6 high: 25 % duty.
        {"square 25 % at 10 V, 50 us", square(2, 2, 50, 200, 24, 6), 50, 200, sqmean(50, 200, 0.25),
         sqrms(50, 200, 0.25), 0.3, 1 / (24 * period[2]), 0.25, 128.0 / 24 / (128 * period[2])},
        // 8 periods of 30 samples, 21 high: 70 % duty, starting low.
        {"square 70 % at 0.5 V, 200 us", square(0, 4, 0, 255, 30, 21, 25), 0, 255,
         sqmean(0, 255, 0.7), sqrms(0, 255, 0.7), 0.3, 1 / (30 * period[4]), 0.7,
         128.0 / 30 / (128 * period[4])},
        // 12 periods of 20 samples, half high.
        {"square 50 % at 20 V, 10.4 us", square(3, 0, 100, 140, 20, 10), 100, 140, 120,
         sqrms(100, 140, 0.5), 0.3, 1 / (20 * period[0]), 0.5, 128.0 / 20 / (128 * period[0])},
        // 5 periods of 48 with noise of +-3 levels, inside the hysteresis.
        {"noisy sine at 5 V, 100 us", noisysine(1, 3, 128, 90, 48, 3, 7), 38, 218, 128,
         std::sqrt(sinerms(90) * sinerms(90) + 3), 3.5, 1 / (48 * period[3]), std::nullopt,
         128.0 / 48 / (128 * period[3])},
    };
}

TEST_F(Measure, SyntheticFramesReadAsComputedByHand) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const int r = c.frame.vrange;
        const quindle::VoltageStats v = quindle::voltagestats(c.frame);
        const double tolerance = c.leveltolerance * volts(1, r);
        EXPECT_NEAR(v.minimum, volts(c.minlevel, r), tolerance);
        EXPECT_NEAR(v.maximum, volts(c.maxlevel, r), tolerance);
        EXPECT_NEAR(v.peaktopeak, volts(c.maxlevel - c.minlevel, r), 2 * tolerance);
        EXPECT_NEAR(v.mean, volts(c.meanlevel, r), tolerance);
        EXPECT_NEAR(v.rms, volts(c.rmslevel, r), tolerance);

        const std::optional<quindle::Periodic> p = quindle::periodic(c.frame);
        ASSERT_EQ(p.has_value(), c.frequency.has_value());
        if (p) {
            EXPECT_NEAR(p->frequency, *c.frequency, *c.frequency * 0.002);
            EXPECT_NEAR(p->period, 1 / *c.frequency, 0.002 / *c.frequency);
            // A sine spends half of every period above its mid level.
            EXPECT_NEAR(p->duty, c.duty.value_or(0.5), c.duty ? 0.002 : 0.02);
        }
        const std::optional<double> line = quindle::strongestline(c.frame);
        ASSERT_EQ(line.has_value(), c.line.has_value());
        if (line) {
            EXPECT_NEAR(*line, *c.line, *c.line * 0.005);
        }
    }
}

TEST_F(Measure, AFrameOfOneValueHasVoltagesButNoFrequencyAndNoLine) {
    for (const int level : {0, 1, 127, 255})
        for (const int r : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " range " << r);
            const FrameRecord f = flat(r, 3, level);
            const quindle::VoltageStats v = quindle::voltagestats(f);
            EXPECT_DOUBLE_EQ(v.minimum, volts(level, r));
            EXPECT_DOUBLE_EQ(v.maximum, volts(level, r));
            EXPECT_EQ(v.peaktopeak, 0);
            EXPECT_NEAR(v.mean, volts(level, r), 1e-12);
            EXPECT_NEAR(v.rms, volts(level, r), 1e-12);
            EXPECT_FALSE(quindle::periodic(f));
            EXPECT_FALSE(quindle::strongestline(f));
        }
}

// Frames that hold fewer than two whole periods between rising crossings, or whose swing the
// hysteresis hides, give no frequency.
TEST_F(Measure, NoFrequencyWithoutTwoWholePeriods) {
    struct NoCase {
        const char* name;
        FrameRecord frame;
    };
    const NoCase nocases[] = {
        // Rising crossings at 100 and 200 only: one period.
        {"2.4 periods", sine(1, 3, 128, 100, 100)},
        // From the minimum, rising crossings at 27.5 and 137.5; the third would be at 247.5.
        {"2.2 periods from the minimum", sine(1, 3, 128, 100, 110, -M_PI / 2)},
        // A DC level with a dither of one level: inside the hysteresis.
        {"dithered DC", square(1, 3, 127, 128, 4, 2)},
        // Three levels of swing: mid 128, the thresholds at 124 and 132 are never passed.
        {"sine of 3 levels", sine(1, 3, 128, 3, 20)},
        // One step up and one down: a single pulse.
        {"one pulse", square(1, 3, 20, 220, 240, 100, 200)},
    };
    for (const NoCase& c : nocases)
        EXPECT_FALSE(quindle::periodic(c.frame)) << c.name;
    // The same sine with 3 whole periods between crossings is measured.
    EXPECT_TRUE(quindle::periodic(sine(1, 3, 128, 100, 70, -M_PI / 2)));
}

// The hysteresis keeps noise around the mid level from counting as crossings; without it,
// the same frame shows far more periods.
TEST_F(Measure, HysteresisIgnoresNoiseAtTheMidLevel) {
    // A sine of 30 levels peak, 60 samples a period, with +-3 levels alternating on top: its
    // steps near the mid level go back and forth across it.
    FrameRecord f = frame(1, 3);
    for (int i = 0; i < 240; ++i)
        f.samples[i] = clamplevel(128 + 30 * std::sin(2 * M_PI * i / 60) + (i % 2 ? -3 : 3));
    const std::optional<quindle::Periodic> with = quindle::periodic(f);
    ASSERT_TRUE(with);
    // Rising crossings near 60, 120 and 180.
    EXPECT_EQ(with->periods, 2);
    EXPECT_NEAR(with->frequency, 1 / (60 * period[3]), 1 / (60 * period[3]) * 0.02);
    const std::optional<quindle::Periodic> without = quindle::periodic(f, 0);
    ASSERT_TRUE(without);
    EXPECT_GT(without->periods, 3);
}

// A line exactly on a bin reads as the bin, and one halfway lands between its neighbours.
TEST_F(Measure, TheStrongestLineIsInterpolatedBetweenBins) {
    struct LineCase {
        double periodsamples, bin; // the line sits at bin 128 / periodsamples
    };
    for (const LineCase c : {LineCase{32, 4}, LineCase{6.4, 20}, LineCase{128.0 / 10.5, 10.5},
                             LineCase{128.0 / 2.25, 2.25}, LineCase{128.0 / 62.7, 62.7}})
        for (const int t : {0, 2, 6}) {
            const std::optional<double> line =
                quindle::strongestline(sine(1, t, 128, 100, c.periodsamples));
            ASSERT_TRUE(line) << c.bin;
            EXPECT_NEAR(*line, c.bin / (128 * period[t]), 0.005 * c.bin / (128 * period[t]))
                << "bin " << c.bin << " timebase " << t;
        }
    // Only samples 1..128 make the spectrum: a frame that changes after them has no line.
    FrameRecord late = flat(1, 3, 100);
    for (int i = 129; i < 240; ++i)
        late.samples[i] = std::uint8_t(i % 2 ? 10 : 250);
    late.samples[0] = 0;
    EXPECT_FALSE(quindle::strongestline(late));
}

// The line is found whatever scale the window's transform has, also before the window has set
// one, and the window's scale is left as it was.
TEST_F(Measure, TheStrongestLineDoesNotDependOnTheWindowsScale) {
    const FrameRecord frame = sine(1, 3, 128, 100, 6.4);
    const std::optional<double> atstart = quindle::strongestline(frame);
    ASSERT_TRUE(atstart);
    for (const long double scale : {0.0L, 1e-30L, 1.0L / 128, 1000.0L}) {
        ufftunit::fftnorm = scale;
        EXPECT_EQ(quindle::strongestline(frame), atstart) << double(scale);
        EXPECT_EQ(ufftunit::fftnorm, scale);
    }
}

// An averaged trace is measured on its fractional levels: the mean of frames, not its last.
TEST_F(Measure, AveragedTracesReadAsTheMeanOfTheirFrames) {
    struct AverageCase {
        const char* name;
        quindle::Trace trace;
        double minlevel, maxlevel, meanlevel, rmslevel;
        std::optional<double> frequency, duty, line;
    };
    // Squares of 24 samples, 6 high, a level apart: the mean lies half a level between them.
    const double q = 0.25;
    const AverageCase table[] = {
        {"two flat levels a level apart", meanof({flat(1, 3, 100), flat(1, 3, 101)}), 100.5, 100.5,
         100.5, 100.5, std::nullopt, std::nullopt, std::nullopt},
        {"two squares a level apart",
         meanof({square(2, 2, 50, 200, 24, 6), square(2, 2, 51, 201, 24, 6)}), 50.5, 200.5,
         q * 200.5 + (1 - q) * 50.5, std::sqrt(q * 200.5 * 200.5 + (1 - q) * 50.5 * 50.5),
         1 / (24 * period[2]), 0.25, 128.0 / 24 / (128 * period[2])},
        // A square and the same square half a period later average to a flat level: the
        // average has no frequency though each of its frames has one.
        {"a square and its opposite",
         meanof({square(1, 3, 0, 200, 24, 12), square(1, 3, 0, 200, 24, 12, 12)}), 100, 100, 100,
         100, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const AverageCase& c : table) {
        SCOPED_TRACE(c.name);
        const int r = c.trace.frame.vrange;
        const quindle::VoltageStats v = quindle::voltagestats(c.trace);
        EXPECT_NEAR(v.minimum, volts(c.minlevel, r), 1e-12);
        EXPECT_NEAR(v.maximum, volts(c.maxlevel, r), 1e-12);
        EXPECT_NEAR(v.peaktopeak, volts(c.maxlevel - c.minlevel, r), 1e-12);
        EXPECT_NEAR(v.mean, volts(c.meanlevel, r), 1e-12);
        EXPECT_NEAR(v.rms, volts(c.rmslevel, r), 1e-12);
        const std::optional<quindle::Periodic> p = quindle::periodic(c.trace);
        ASSERT_EQ(p.has_value(), c.frequency.has_value());
        if (p) {
            EXPECT_NEAR(p->frequency, *c.frequency, *c.frequency * 1e-9);
            EXPECT_NEAR(p->duty, *c.duty, 1e-9);
        }
        const std::optional<double> line = quindle::strongestline(c.trace);
        ASSERT_EQ(line.has_value(), c.line.has_value());
        if (line) {
            EXPECT_NEAR(*line, *c.line, *c.line * 0.005);
        }
    }
}

// The mean of equal frames holds their samples as fractional levels, and reads exactly as one
// of them, to the last bit: the plain and the averaged trace take the same path.
TEST_F(Measure, AnAverageOfEqualFramesReadsExactlyAsOneOfThem) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const quindle::Trace averaged = meanof({c.frame, c.frame, c.frame});
        ASSERT_TRUE(averaged.isaveraged());
        const quindle::VoltageStats a = quindle::voltagestats(averaged);
        const quindle::VoltageStats f = quindle::voltagestats(c.frame);
        EXPECT_EQ(a.minimum, f.minimum);
        EXPECT_EQ(a.maximum, f.maximum);
        EXPECT_EQ(a.mean, f.mean);
        EXPECT_EQ(a.rms, f.rms);
        const std::optional<quindle::Periodic> pa = quindle::periodic(averaged);
        const std::optional<quindle::Periodic> pf = quindle::periodic(c.frame);
        ASSERT_EQ(pa.has_value(), pf.has_value());
        if (pa) {
            EXPECT_EQ(pa->frequency, pf->frequency);
            EXPECT_EQ(pa->duty, pf->duty);
            EXPECT_EQ(pa->periods, pf->periods);
        }
        EXPECT_EQ(quindle::strongestline(averaged), quindle::strongestline(c.frame));
    }
}

TEST_F(Measure, CursorsInRealUnits) {
    struct CursorCase {
        int vrange, timebase;
        quindle::Cursors cursors;
        double v1, v2, t1, t2;
    };
    const CursorCase table[] = {
        {3, 0, {255, 0, 240, 0}, 20, 0, 240 * 10.4e-6, 0},
        {1, 3, {51, 153, 10, 50}, 1, 3, 10 * 100e-6, 50 * 100e-6},
        {0, 6, {0, 255, 0, 240}, 0, 0.5, 0, 0.24},
        {2, 1, {128, 127, 1, 2}, 128 * 10.0 / 255, 127 * 10.0 / 255, 20.5e-6, 41e-6},
    };
    for (const CursorCase& c : table) {
        const quindle::CursorValues v =
            quindle::cursorvalues(frame(c.vrange, c.timebase), c.cursors);
        EXPECT_NEAR(v.v1, c.v1, 1e-12);
        EXPECT_NEAR(v.v2, c.v2, 1e-12);
        EXPECT_NEAR(v.dv, c.v1 - c.v2, 1e-12);
        EXPECT_NEAR(v.t1, c.t1, 1e-15);
        EXPECT_NEAR(v.t2, c.t2, 1e-15);
        EXPECT_NEAR(v.dt, c.t1 - c.t2, 1e-15);
        ASSERT_TRUE(v.inversedt);
        EXPECT_NEAR(*v.inversedt, 1 / std::fabs(c.t1 - c.t2), 1e-9 / std::fabs(c.t1 - c.t2));
    }
    // Cursors on the same column have no 1/dt.
    EXPECT_FALSE(quindle::cursorvalues(frame(1, 3), {0, 0, 120, 120}).inversedt);
}

} // namespace
