// One reading, one text: the cursor values of the Measurements window and of the scope view
// read alike for the same frame and cursors, at every range and sample time and separator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measurementtext.h"
#include "scopeviewpainter.h"
#include "ufftunit.h"

namespace {

// The first reading with this name wins. A missing name is a non-fatal failure and gives an empty
// text, so the caller's loop goes on to the remaining pairs.
std::string valueof(const std::vector<quindle::Reading>& r, const std::string& name) {
    for (const quindle::Reading& line : r)
        if (line.name == name)
            return line.value;
    ADD_FAILURE() << "no reading " << name;
    return {};
}

// Builds a record that differs between calls only in range and sample time.
quindle::FrameRecord frame(std::int32_t vrange, std::int32_t timebase) {
    quindle::FrameRecord f;
    // The levels climb by 7 and wrap within 40 to 209, so they fit a byte: sample 24 is 40 + 168 =
    // 208, and sample 25 is 40 + 175 % 170 = 45.
    for (std::size_t i = 0; i < f.samples.size(); ++i)
        f.samples[i] = std::uint8_t(40 + (i * 7) % 170);
    f.vrange = vrange;
    f.timebase = timebase;
    f.triglevel = 160;
    f.number = 3;
    return f;
}

TEST(ReadingsAgree, CursorValuesReadAlikeInTheMeasurementsWindowAndTheScopeView) {
    // This value outlives a test, so each test sets it again and doesn't depend on which one ran
    // before.
    ufftunit::fftnorm = ufftunit::startnorm();
    struct Cursor {
        std::int32_t vcur1, vcur2, hcur1, hcur2;
    };
    // Each way round, both ends, one step apart, and cursors that coincide.
    const Cursor cursors[] = {{200, 40, 30, 150},   {10, 47, 100, 0}, {255, 0, 1, 0},
                              {128, 128, 240, 240}, {0, 255, 0, 240}, {1, 2, 239, 240},
                              {51, 204, 24, 48}};
    int compared = 0;
    for (const char* separator : {".", ","})
        for (std::int32_t vrange = 0; vrange < 4; ++vrange)
            for (std::int32_t timebase = 0; timebase < 7; ++timebase)
                for (const Cursor& c : cursors) {
                    // A mismatch doesn't stop the loops, so each failure has to name its own
                    // combination.
                    SCOPED_TRACE(::testing::Message()
                                 << "range " << vrange << ", sample time " << timebase
                                 << ", cursors " << c.vcur1 << " " << c.vcur2 << " " << c.hcur1
                                 << " " << c.hcur2 << ", separator " << separator);
                    const quindle::FrameRecord f = frame(vrange, timebase);
                    const quindle::Trace t(f);
                    // The cursors go in by position here and by name below; both must keep the
                    // same order, as a swap would turn the sign of a difference.
                    const auto window =
                        quindle::readings(&t, {c.vcur1, c.vcur2, c.hcur1, c.hcur2}, separator);
                    quindle::ScopeViewOptions o;
                    o.vcur1 = c.vcur1;
                    o.vcur2 = c.vcur2;
                    o.hcur1 = c.hcur1;
                    o.hcur2 = c.hcur2;
                    o.decimalpoint = separator;
                    const quindle::ScopeViewTexts view = quindle::scopeviewtexts(f, o);
                    const std::pair<const char*, std::string> pairs[] = {
                        {"V cursor 1", view.v1},  {"V cursor 2", view.v2}, {"\u0394V", view.dv},
                        {"H cursor 1", view.t1},  {"H cursor 2", view.t2}, {"\u0394t", view.dt},
                        {"1/\u0394t", view.invdt}};
                    // Matched to pairs by index: the view's texts carry their label in front, the
                    // window's values don't.
                    const char* labels[] = {"V1 ", "V2 ",      "\u0394V ",  "t1 ",
                                            "t2 ", "\u0394t ", "1/\u0394t "};
                    for (std::size_t k = 0; k < std::size(pairs); ++k) {
                        const auto& [name, text] = pairs[k];
                        EXPECT_EQ(text, labels[k] + valueof(window, name)) << name;
                        ++compared;
                    }
                }
    // Separators, ranges, sample times, cursor rows and pairs: 2744 comparisons. A loop that ran
    // short would otherwise pass unnoticed; a new cursor row changes the fourth factor.
    EXPECT_EQ(compared, 2 * 4 * 7 * 7 * 7);
}

// A few of the texts compared above, so that the two cannot agree on a wrong text.
TEST(ReadingsAgree, BothReadFourDigitsAndTheSeparatorGiven) {
    ufftunit::fftnorm = ufftunit::startnorm();
    const quindle::FrameRecord f = frame(1, 3);
    const quindle::Trace t(f);
    const auto window = quindle::readings(&t, {200, 40, 30, 150}, ",");
    quindle::ScopeViewOptions o;
    o.vcur1 = 200;
    o.vcur2 = 40;
    o.hcur1 = 30;
    o.hcur2 = 150;
    o.decimalpoint = ",";
    const quindle::ScopeViewTexts view = quindle::scopeviewtexts(f, o);
    // Level 200 of 255 on the 5 V range: 200 * 5 / 255 = 3.922.
    EXPECT_EQ(valueof(window, "V cursor 1"), "3,922 V");
    EXPECT_EQ(view.v1, "V1 3,922 V");
    // First cursor minus second: 30 - 150 = -120 samples of 0.1 ms. The sign stays here, but the
    // inverse below drops it: 1 / 12 ms = 83.33 Hz.
    EXPECT_EQ(valueof(window, "\u0394t"), "-12,00 ms");
    EXPECT_EQ(view.dt, "\u0394t -12,00 ms");
    EXPECT_EQ(view.invdt, "1/\u0394t 83,33 Hz");
    // Ticks stay in their own style.
    EXPECT_EQ(view.timeperdiv, "2,4 ms/div");
    // Fewer digits than the cursor values, yet the same separator.
    EXPECT_EQ(view.voltticks[2], "1,25 V");
}

} // namespace
