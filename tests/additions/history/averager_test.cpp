// Averaging of frames: the noise it takes away, its restarts, its formulas and its labels.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include "averager.h"
#include "casename.h"
#include "frames.h"

namespace {

using historytest::frame;
using quindle::AverageMode;
using quindle::AverageSettings;
using quindle::FrameAverager;
using quindle::FrameRecord;

// A sine of 60 levels around mid-level, four periods a frame, without noise.
double clean(std::size_t i) {
    return 128 + 60 * std::sin(2 * M_PI * double(i) / 60.0);
}

// The clean sine with Gaussian noise of sigma 6 levels, rounded and kept to 0..255.
std::vector<FrameRecord> noisyframes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 6);
    std::vector<FrameRecord> out;
    for (std::size_t k = 0; k < count; ++k) {
        FrameRecord f = frame(k + 1);
        for (std::size_t i = 0; i < 240; ++i)
            f.samples[i] =
                std::uint8_t(std::clamp(std::lround(clean(i) + noise(random)), 0L, 255L));
        out.push_back(f);
    }
    return out;
}

double rmsnoise(const std::array<double, 240>& levels) {
    double sum = 0;
    for (std::size_t i = 0; i < 240; ++i)
        sum += (levels[i] - clean(i)) * (levels[i] - clean(i));
    return std::sqrt(sum / 240);
}

struct NoiseCase {
    AverageMode mode;
    std::uint32_t n;
};

void PrintTo(const NoiseCase& c, std::ostream* out) {
    *out << (c.mode == AverageMode::mean ? "mean of " : "exponential of 1 in ") << c.n;
}

class AveragerNoise : public testing::TestWithParam<NoiseCase> {};

// Independent noise falls as the root of the sum of the squared weights of the frames in the
// average: 1 / sqrt(n) for the mean of n frames; for the exponential mean of 3n frames the
// weights are (1 - 1/n)^(3n - 1) for the first frame and (1/n)(1 - 1/n)^(3n - k) for frame k.
TEST_P(AveragerNoise, TakesAwayNoiseAsTheWeightsOfItsFramesSay) {
    const NoiseCase c = GetParam();
    const std::size_t count = c.mode == AverageMode::mean ? c.n : 3 * c.n;
    const std::vector<FrameRecord> frames = noisyframes(count, 1234 + c.n);
    FrameAverager a;
    a.setsettings({c.mode, c.n});
    double single = 0;
    for (const FrameRecord& f : frames) {
        a.add(f);
        std::array<double, 240> levels{};
        std::copy(f.samples.begin(), f.samples.end(), levels.begin());
        single += rmsnoise(levels) / double(count);
    }
    EXPECT_NEAR(single, 6.0, 0.5); // the frames carry the noise meant
    double squares = 0;
    if (c.mode == AverageMode::mean) {
        squares = 1.0 / c.n;
    } else {
        const double keep = 1 - 1.0 / c.n;
        squares = std::pow(keep, 2.0 * double(count - 1));
        for (std::size_t k = 2; k <= count; ++k)
            squares += std::pow(std::pow(keep, double(count - k)) / c.n, 2);
    }
    const quindle::Trace t = a.trace();
    ASSERT_TRUE(t.isaveraged());
    EXPECT_EQ(t.averaged, count);
    const double ratio = rmsnoise(*t.means) / (single * std::sqrt(squares));
    EXPECT_GT(ratio, 0.75);
    EXPECT_LT(ratio, 1.25);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, AveragerNoise,
    testing::Values(NoiseCase{AverageMode::mean, 4}, NoiseCase{AverageMode::mean, 16},
                    NoiseCase{AverageMode::mean, 64}, NoiseCase{AverageMode::mean, 256},
                    NoiseCase{AverageMode::exponential, 4}, NoiseCase{AverageMode::exponential, 64},
                    NoiseCase{AverageMode::exponential, 256}),
    quindle::testsupport::PrintedName());

// A frame of another range or sample time starts either average again with itself alone.
TEST(Averager, AChangeOfRangeOrSampleTimeStartsAgainWithTheNewFrame) {
    const struct {
        const char* name;
        int vrange, timebase;
    } changes[] = {{"range", 2, 3}, {"sample time", 1, 5}, {"both", 0, 0}};
    for (const AverageMode mode : {AverageMode::mean, AverageMode::exponential})
        for (const auto& change : changes) {
            SCOPED_TRACE(testing::Message()
                         << change.name << (mode == AverageMode::mean ? " mean" : " exp"));
            FrameAverager a;
            a.setsettings({mode, 4});
            for (std::uint64_t n = 1; n <= 6; ++n)
                a.add(frame(n)); // range 1, timebase 3
            EXPECT_FALSE(a.restarted());
            const FrameRecord other = frame(7, 0, change.vrange, change.timebase);
            a.add(other);
            EXPECT_EQ(a.count(), 1u);
            EXPECT_TRUE(a.restarted());
            EXPECT_NE(a.label().find(", restarted"), std::string::npos) << a.label();
            const quindle::Trace t = a.trace();
            EXPECT_EQ(t.frame.vrange, change.vrange);
            EXPECT_EQ(t.frame.timebase, change.timebase);
            for (std::size_t i = 0; i < 240; ++i)
                ASSERT_EQ((*t.means)[i], other.samples[i]) << i;
            EXPECT_EQ(*t.meantriglevel, other.triglevel);
            // The running mean has started afresh once it is full again; the exponential one
            // says so until it is started again by hand.
            for (std::uint64_t n = 8; n <= 10; ++n)
                a.add(frame(n, 0, change.vrange, change.timebase));
            EXPECT_EQ(a.restarted(), mode == AverageMode::exponential);
            a.restart();
            EXPECT_FALSE(a.restarted());
            EXPECT_EQ(a.count(), 0u);
        }
}

// m_1 = x_1, then m_k = m_(k-1) + (x_k - m_(k-1)) / n: as a sum, m_3 = x_1 (1 - w)^2 +
// x_2 w (1 - w) + x_3 w with w = 1/n.
TEST(Averager, TheExponentialMeanWeighsEachFrameByItsAge) {
    FrameAverager a;
    a.setsettings({AverageMode::exponential, 4});
    const FrameRecord x1 = frame(1), x2 = frame(2), x3 = frame(3);
    const double w = 0.25;
    a.add(x1);
    for (std::size_t i = 0; i < 240; ++i)
        ASSERT_EQ((*a.trace().means)[i], x1.samples[i]);
    a.add(x2);
    a.add(x3);
    const quindle::Trace t = a.trace();
    for (std::size_t i = 0; i < 240; ++i) {
        const double want =
            x1.samples[i] * (1 - w) * (1 - w) + x2.samples[i] * w * (1 - w) + x3.samples[i] * w;
        ASSERT_NEAR((*t.means)[i], want, 1e-12) << i;
    }
    EXPECT_NEAR(*t.meantriglevel,
                x1.triglevel * (1 - w) * (1 - w) + x2.triglevel * w * (1 - w) + x3.triglevel * w,
                1e-12);
    EXPECT_EQ(t.averaged, 3u);
    EXPECT_EQ(t.frame.number, 3u); // the last frame's settings and time
    EXPECT_EQ(t.frame.captured, x3.captured);
}

// After n frames each new frame replaces the oldest: the mean is always the exact sum of the
// last n frames over n.
TEST(Averager, TheRunningMeanDropsTheOldestFrameExactly) {
    FrameAverager a;
    a.setsettings({AverageMode::mean, 4});
    std::vector<FrameRecord> frames;
    for (std::uint64_t n = 1; n <= 11; ++n) {
        FrameRecord f = frame(n);
        f.triglevel = int(n * n) - 20; // negative levels too
        frames.push_back(f);
        a.add(f);
        const std::size_t first = frames.size() > 4 ? frames.size() - 4 : 0;
        const std::size_t count = frames.size() - first;
        EXPECT_EQ(a.count(), count);
        const quindle::Trace t = a.trace();
        for (std::size_t i = 0; i < 240; ++i) {
            int sum = 0;
            for (std::size_t k = first; k < frames.size(); ++k)
                sum += frames[k].samples[i];
            ASSERT_EQ((*t.means)[i], double(sum) / double(count))
                << "frame " << n << " sample " << i;
        }
        int trig = 0;
        for (std::size_t k = first; k < frames.size(); ++k)
            trig += frames[k].triglevel;
        EXPECT_EQ(*t.meantriglevel, double(trig) / double(count)) << n;
    }
}

// The envelope of a running mean is that of the frames it holds; that of the exponential mean
// holds every frame since it started.
TEST(Averager, TheEnvelopeHoldsTheLeastAndGreatestLevelOfEachSample) {
    const int levels[][3] = {{10, 200, 5}, {250, 0, 6}, {30, 100, 7}, {40, 90, 8}};
    const struct {
        AverageMode mode;
        std::uint32_t n;
        double low[3], high[3];
    } cases[] = {
        {AverageMode::mean, 2, {30, 90, 7}, {40, 100, 8}},        // the last two frames
        {AverageMode::mean, 8, {10, 0, 5}, {250, 200, 8}},        // all four
        {AverageMode::exponential, 2, {10, 0, 5}, {250, 200, 8}}, // since the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " of " << c.n);
        FrameAverager a;
        a.setsettings({c.mode, c.n});
        for (const auto& row : levels) {
            FrameRecord f = frame(1);
            f.samples.fill(128);
            for (std::size_t i = 0; i < 3; ++i)
                f.samples[i] = std::uint8_t(row[i]);
            a.add(f);
        }
        const std::array<double, 240> low = a.envelopeminimum(), high = a.envelopemaximum();
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(low[i], c.low[i]) << i;
            EXPECT_EQ(high[i], c.high[i]) << i;
        }
        EXPECT_EQ(low[239], 128);
        EXPECT_EQ(high[239], 128);
    }
}

TEST(Averager, LabelsSayTheModeTheCountAndARestart) {
    const struct {
        AverageMode mode;
        std::uint32_t n;
        int frames, changedat; // changedat: the frame from which the range differs, 0 for none
        const char* label;
    } cases[] = {
        {AverageMode::off, 64, 5, 0, ""},
        {AverageMode::mean, 64, 0, 0, "avg 0/64"},
        {AverageMode::mean, 64, 70, 0, "avg 64/64"},
        {AverageMode::mean, 64, 10, 8, "avg 3/64, restarted"},
        {AverageMode::mean, 2, 10, 8, "avg 2/2"},
        {AverageMode::exponential, 64, 120, 0, "exp 1/64, 120 frames"},
        {AverageMode::exponential, 64, 1, 0, "exp 1/64, 1 frame"},
        {AverageMode::exponential, 64, 10, 8, "exp 1/64, 3 frames, restarted"},
    };
    for (const auto& c : cases) {
        FrameAverager a;
        a.setsettings({c.mode, c.n});
        for (int k = 1; k <= c.frames; ++k)
            a.add(frame(std::uint64_t(k), 0, c.changedat && k >= c.changedat ? 2 : 1));
        EXPECT_EQ(a.label(), c.label);
    }
}

TEST(Averager, WhenOffItAddsNothingAndGivesAPlainTrace) {
    FrameAverager a;
    EXPECT_FALSE(a.on());
    a.add(frame(5));
    EXPECT_EQ(a.count(), 0u);
    const quindle::Trace t = a.trace();
    EXPECT_FALSE(t.isaveraged());
    EXPECT_EQ(t.averaged, 0u);
    EXPECT_EQ(t.frame.number, 0u);
    // Settings start it again: a mean of 3 frames becomes one of the frames after the change.
    a.setsettings({AverageMode::mean, 4});
    for (std::uint64_t n = 1; n <= 3; ++n)
        a.add(frame(n));
    a.setsettings({AverageMode::exponential, 4});
    EXPECT_EQ(a.count(), 0u);
    EXPECT_FALSE(a.trace().isaveraged());
    a.add(frame(9));
    EXPECT_EQ((*a.trace().means)[17], frame(9).samples[17]);
    a.setsettings({AverageMode::off, 4});
    a.add(frame(10));
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.label(), "");
}

} // namespace
