// A reference's curve between its points and a trace's difference from it, in real units.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "casename.h"
#include "reference.h"

namespace {

using quindle::FrameRecord;
using quindle::Reference;
using quindle::ReferencePoint;
using quindle::Trace;

FrameRecord constantframe(std::int32_t vrange, std::int32_t timebase, std::uint8_t level) {
    FrameRecord f;
    f.vrange = vrange;
    f.timebase = timebase;
    f.samples.fill(level);
    f.number = 7;
    return f;
}

TEST(ReferenceFromTrace, TakesEachSampleAtItsTimeWithItsVolts) {
    FrameRecord f = constantframe(3, 4, 0); // 20 V, 200 us
    for (std::size_t i = 0; i < 240; ++i)
        f.samples[i] = std::uint8_t(i);
    const Reference r = quindle::referencefromtrace(f, "ref 1");
    EXPECT_EQ(r.name, "ref 1");
    ASSERT_EQ(r.points.size(), 240u);
    ASSERT_TRUE(r.frame.has_value());
    EXPECT_EQ(r.frame->vrange, 3);
    EXPECT_EQ(r.frame->timebase, 4);
    EXPECT_EQ(r.frame->number, 7u);
    for (std::size_t i : {0u, 1u, 100u, 239u}) {
        EXPECT_NEAR(r.points[i].time, double(i) * 200e-6, 1e-12) << i;
        EXPECT_NEAR(r.points[i].volts, double(i) * 20.0 / 255.0, 1e-12) << i;
    }
}

TEST(ReferenceFromTrace, TakesTheMeanLevelsOfAnAveragedTrace) {
    Trace t = constantframe(1, 3, 0); // 5 V
    t.means.emplace();
    t.means->fill(25.5);
    t.averaged = 4;
    const Reference r = quindle::referencefromtrace(t, "mean");
    ASSERT_EQ(r.points.size(), 240u);
    EXPECT_NEAR(r.points[17].volts, 0.5, 1e-12);
}

struct VoltsCase {
    double time;
    std::optional<double> volts;
};

void PrintTo(const VoltsCase& c, std::ostream* out) {
    *out << "at " << c.time << " s";
}

class ReferenceVolts : public testing::TestWithParam<VoltsCase> {};

// Points (0 s, 0 V), (1 s, 2 V), (3 s, -2 V): straight lines between them, nothing outside.
TEST_P(ReferenceVolts, AreLinearBetweenPointsAndNothingOutside) {
    Reference r;
    r.points = {{0, 0}, {1, 2}, {3, -2}};
    const std::optional<double> got = quindle::referencevolts(r, GetParam().time);
    ASSERT_EQ(got.has_value(), GetParam().volts.has_value());
    if (got) {
        EXPECT_NEAR(*got, *GetParam().volts, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(Times, ReferenceVolts,
                         testing::Values(VoltsCase{0, 0}, VoltsCase{0.25, 0.5}, VoltsCase{1, 2},
                                         VoltsCase{2, 0}, VoltsCase{2.5, -1}, VoltsCase{3, -2},
                                         VoltsCase{-0.1, std::nullopt},
                                         VoltsCase{3.1, std::nullopt}),
                         quindle::testsupport::PrintedName());

TEST(ReferenceVoltsAtEnds, MeetATimeReadBackFromDecimals) {
    // 239 x 100 us as a double product and as the file's decimal differ in the last bits.
    Reference r;
    r.points = {{0, 1}, {0.0239, 3}};
    EXPECT_TRUE(quindle::referencevolts(r, 239 * quindle::sampleperiod(3)).has_value());
    EXPECT_FALSE(quindle::referencevolts(r, 0.024).has_value());
}

TEST(ReferenceVoltsOfTooFewPoints, AreNothing) {
    Reference r;
    EXPECT_FALSE(quindle::referencevolts(r, 0).has_value());
    r.points = {{0, 1}};
    EXPECT_FALSE(quindle::referencevolts(r, 0).has_value());
}

struct DifferenceCase {
    const char* name;
    Trace trace;
    Reference reference;
    double rms, maxabs;
    std::size_t samples;
};

void PrintTo(const DifferenceCase& c, std::ostream* out) {
    *out << c.name;
}

Reference handmade(std::vector<ReferencePoint> points) {
    Reference r;
    r.name = "hand";
    r.points = std::move(points);
    return r;
}

class ReferenceDifference : public testing::TestWithParam<DifferenceCase> {};

TEST_P(ReferenceDifference, ComparesVoltsAtTheTracesOwnTimes) {
    const DifferenceCase& c = GetParam();
    const auto d = quindle::referencedifference(c.trace, c.reference);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->samples, c.samples);
    EXPECT_NEAR(d->rms, c.rms, 1e-9);
    EXPECT_NEAR(d->maxabs, c.maxabs, 1e-9);
}

// Hand values: level 51 at 20 V is 4 V, as is level 204 at 5 V; a 20 V / 200 us frame spans
// 47.8 ms and covers the 23.9 ms of a 5 V / 100 us one. The 0.5 V / 10.4 us frame spans
// 2.4856 ms, which holds the samples 0, 1 and 2 of a 1 ms frame. The ramp from 0 V to 1 V over
// 10 ms against 0 V at 100 us: the samples 0..100 differ by i / 100 V, whose mean square is
// 338350 / 10^4 / 101 = 0.335.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReferenceDifference,
    testing::Values(
        DifferenceCase{"the same volts at another range and sample time", constantframe(1, 3, 204),
                       quindle::referencefromtrace(constantframe(3, 4, 51), "r"), 0, 0, 240},
        DifferenceCase{"one volt above at another range and sample time", constantframe(1, 3, 255),
                       quindle::referencefromtrace(constantframe(3, 4, 51), "r"), 1, 1, 240},
        DifferenceCase{"a short reference against a long frame", constantframe(2, 6, 0),
                       quindle::referencefromtrace(constantframe(0, 0, 255), "r"), 0.5, 0.5, 3},
        DifferenceCase{"a ramp against a flat line", constantframe(2, 3, 0),
                       handmade({{0, 0}, {0.01, 1}}), std::sqrt(0.335), 1, 101},
        DifferenceCase{"a reference that starts late", constantframe(3, 5, 0),
                       handmade({{0.005, 2}, {0.006, 2}}), 2, 2, 3}),
    quindle::testsupport::PrintedName());

TEST(ReferenceDifferenceOfAnAverage, TakesTheMeanLevels) {
    Trace t = constantframe(1, 3, 0);
    t.means.emplace();
    t.means->fill(51); // 1 V at 5 V
    const auto d = quindle::referencedifference(t, handmade({{0, 0.5}, {1, 0.5}}));
    ASSERT_TRUE(d.has_value());
    EXPECT_NEAR(d->rms, 0.5, 1e-12);
}

TEST(ReferenceDifferenceWithoutOverlap, IsNothing) {
    const Trace t = constantframe(1, 3, 100);
    EXPECT_FALSE(quindle::referencedifference(t, handmade({{1, 0}, {2, 1}})).has_value());
    EXPECT_FALSE(quindle::referencedifference(t, handmade({{-2, 0}, {-1, 1}})).has_value());
    EXPECT_FALSE(quindle::referencedifference(t, handmade({})).has_value());
}

} // namespace
