// The readings of the Measurements window: their order, their texts and the dashes.
#include <gtest/gtest.h>

#include <cmath>

#include "frames.h"
#include "measurementtext.h"
#include "ufftunit.h"

namespace {

using namespace measuretest;

std::string valueof(const std::vector<quindle::Reading>& r, const std::string& name) {
    for (const quindle::Reading& line : r)
        if (line.name == name)
            return line.value;
    ADD_FAILURE() << "no reading " << name;
    return {};
}

TEST(Readings, ASquareWaveReadsInScaledUnitsWithTheSeparatorGiven) {
    ufftunit::fftnorm = ufftunit::startnorm();
    // 25 % duty, 24 samples a period at 50 us: 833.3 Hz; levels 51 and 204 on the 5 V range
    // read 1 V and 4 V.
    quindle::FrameRecord f = square(1, 2, 51, 204, 24, 6);
    f.number = 12;
    const quindle::Trace t(f);
    const auto r = quindle::readings(&t, {204, 51, 10, 34}, ",");
    EXPECT_EQ(valueof(r, "Frame"), "12, 5 V, 50 us");
    EXPECT_EQ(valueof(r, "Minimum"), "1,000 V");
    EXPECT_EQ(valueof(r, "Maximum"), "4,000 V");
    EXPECT_EQ(valueof(r, "Peak-to-peak"), "3,000 V");
    EXPECT_EQ(valueof(r, "Mean"), "1,750 V");
    EXPECT_EQ(valueof(r, "Frequency"), "833,3 Hz");
    EXPECT_EQ(valueof(r, "Period"), "1,200 ms");
    EXPECT_EQ(valueof(r, "Duty cycle"), "25,0 %");
    EXPECT_EQ(valueof(r, "V cursor 1"), "4,000 V");
    EXPECT_EQ(valueof(r, "V cursor 2"), "1,000 V");
    EXPECT_EQ(valueof(r, "\u0394V"), "3,000 V");
    EXPECT_EQ(valueof(r, "H cursor 1"), "500,0 \u00b5s");
    EXPECT_EQ(valueof(r, "H cursor 2"), "1,700 ms");
    EXPECT_EQ(valueof(r, "\u0394t"), "-1,200 ms");
    EXPECT_EQ(valueof(r, "1/\u0394t"), "833,3 Hz");
}

TEST(Readings, WithoutAFrameOrAPeriodTheValuesAreDashes) {
    const auto none = quindle::readings(nullptr, {}, ".");
    ASSERT_EQ(none.size(), 17u);
    for (const quindle::Reading& line : none)
        EXPECT_EQ(line.value, "\u2014") << line.name;
    // The lines are the same with a frame, in the same order.
    const quindle::Trace f = flat(1, 3, 51);
    const auto flatread = quindle::readings(&f, {0, 0, 5, 5}, ".");
    ASSERT_EQ(flatread.size(), none.size());
    for (std::size_t i = 0; i < none.size(); ++i)
        EXPECT_EQ(flatread[i].name, none[i].name);
    EXPECT_EQ(valueof(flatread, "Mean"), "1.000 V");
    EXPECT_EQ(valueof(flatread, "Peak-to-peak"), "0 V");
    for (const char* dash : {"Frequency", "Period", "Duty cycle", "Strongest line", "1/\u0394t"})
        EXPECT_EQ(valueof(flatread, dash), "\u2014") << dash;
    EXPECT_EQ(valueof(flatread, "\u0394t"), "0 s");
}

TEST(Readings, TheTextHasOneTabbedLinePerReading) {
    const std::vector<quindle::Reading> r{{"Mean", "1.000 V"}, {"RMS", "\u2014"}};
    EXPECT_EQ(quindle::readingstext(r), "Mean\t1.000 V\nRMS\t\u2014\n");
}

} // namespace

namespace {

// A trace against a reference: two readings named by it, in volts with the separator given,
// dashes without a trace or an overlap. 1.5 V (level 76.5 of 5 V, mean of an average) against
// 1 V over the reference's first 10 ms.
TEST(ReferenceReadings, AreTheDifferenceInVoltsOrDashes) {
    quindle::Reference r;
    r.name = "ref 1";
    r.points = {{0, 1}, {0.01, 1}};
    quindle::Trace t = measuretest::flat(1, 3, 0);
    t.means.emplace();
    t.means->fill(76.5);
    const auto got = quindle::referencereadings(&t, r, ",");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (quindle::Reading{"\u0394V RMS (ref 1)", "500,0 mV"}));
    EXPECT_EQ(got[1], (quindle::Reading{"Max |\u0394V| (ref 1)", "500,0 mV"}));
    for (const auto& line : quindle::referencereadings(nullptr, r, "."))
        EXPECT_EQ(line.value, "\u2014") << line.name;
    r.points = {{1, 1}, {2, 1}};
    for (const auto& line : quindle::referencereadings(&t, r, "."))
        EXPECT_EQ(line.value, "\u2014") << line.name;
}

} // namespace
