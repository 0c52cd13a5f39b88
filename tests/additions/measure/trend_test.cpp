// The trend of one reading over the history: its values against values worked out by hand, and
// how it follows the ring as frames come and go.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "framehistory.h"
#include "frames.h"
#include "trend.h"
#include "ufftunit.h"

namespace {

using namespace measuretest;
using quindle::FrameHistory;
using quindle::FrameRecord;
using quindle::Quantity;
using quindle::TrendSeries;

// Volts of a level on the 5 V range, and the frequency of 24 samples a period at 50 us.
double volts5(double level) {
    return level * 5.0 / 255;
}
const double hertz24 = 1 / (24 * 50e-6);

// Draws frames into a history as the window does: each numbered one more than the last.
class Drawn {
public:
    explicit Drawn(std::size_t depth) : history(depth) {}
    std::uint64_t add(FrameRecord f) {
        f.number = ++number;
        history.add(f);
        return f.number;
    }
    // A flat frame on the 5 V range whose mean tells its number: level number % 256.
    std::uint64_t addnumbered() { return add(flat(1, 2, int((number + 1) % 256))); }
    FrameHistory history;
    std::uint64_t number = 0;
};

void expectvalue(const std::optional<double>& got, const std::optional<double>& want) {
    ASSERT_EQ(got.has_value(), want.has_value());
    if (want) {
        EXPECT_NEAR(*got, *want, 1e-9 * std::fabs(*want));
    }
}

TEST(TrendSeries, OverATableOfFramesReadsAsWorkedOutByHandWithGapsWhereNoneReads) {
    ufftunit::fftnorm = ufftunit::startnorm();
    struct Row {
        FrameRecord frame;
        double mean;                     // volts
        std::optional<double> frequency; // hertz; none for a flat frame
    };
    const Row rows[] = {
        {flat(1, 2, 51), 1, std::nullopt},
        {square(1, 2, 51, 204, 24, 6), volts5((18 * 51 + 6 * 204) / 24.0), hertz24},
        {flat(1, 2, 102), 2, std::nullopt},
        {square(1, 2, 51, 204, 24, 12), volts5((51 + 204) / 2.0), hertz24},
        {flat(1, 2, 153), 3, std::nullopt},
    };
    Drawn drawn(100);
    std::vector<std::uint64_t> numbers;
    for (const Row& r : rows)
        numbers.push_back(drawn.add(r.frame));
    TrendSeries means(Quantity::mean), frequencies(Quantity::frequency);
    means.update(drawn.history);
    frequencies.update(drawn.history);
    ASSERT_EQ(means.size(), std::size(rows));
    ASSERT_EQ(frequencies.size(), std::size(rows));
    for (std::size_t p = 0; p < std::size(rows); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(means.points()[p].number, numbers[p]);
        EXPECT_EQ(frequencies.points()[p].number, numbers[p]);
        expectvalue(means.points()[p].value, rows[p].mean);
        expectvalue(frequencies.points()[p].value, rows[p].frequency);
    }
    // The extent is of the values alone: the gaps are left out.
    ASSERT_TRUE(means.extent());
    EXPECT_NEAR(means.extent()->first, 1, 1e-12);
    EXPECT_NEAR(means.extent()->second, 3, 1e-12);
    ASSERT_TRUE(frequencies.extent());
    EXPECT_NEAR(frequencies.extent()->first, hertz24, 1e-9 * hertz24);
    EXPECT_NEAR(frequencies.extent()->second, hertz24, 1e-9 * hertz24);

    // Another reading measures the whole ring again, for that reading.
    means.setquantity(Quantity::frequency);
    EXPECT_TRUE(means.empty());
    means.update(drawn.history);
    EXPECT_EQ(means.points(), frequencies.points());
}

TEST(TrendSeries, WithoutAnyValueItHasNoExtent) {
    Drawn drawn(10);
    drawn.add(flat(1, 2, 10));
    drawn.add(flat(1, 2, 20));
    TrendSeries s(Quantity::duty);
    s.update(drawn.history);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FALSE(s.points()[0].value);
    EXPECT_FALSE(s.points()[1].value);
    EXPECT_FALSE(s.extent());
    EXPECT_FALSE(TrendSeries().extent());
}

// The series mirrors the ring position for position, however frames come, the depth changes or
// the ring is cleared.
TEST(TrendSeries, FollowsTheRingPositionForPosition) {
    Drawn drawn(5);
    TrendSeries s(Quantity::mean);
    const auto expectmirrors = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(s.size(), drawn.history.size());
        for (std::size_t p = 0; p < s.size(); ++p) {
            const std::uint64_t number = drawn.history.at(p).number;
            EXPECT_EQ(s.points()[p].number, number) << p;
            expectvalue(s.points()[p].value, volts5(double(number % 256)));
            EXPECT_EQ(s.position(number), p);
        }
    };
    s.update(drawn.history);
    expectmirrors("before the first frame");
    for (int i = 0; i < 3; ++i)
        drawn.addnumbered();
    s.update(drawn.history);
    expectmirrors("three frames");
    drawn.addnumbered();
    s.update(drawn.history);
    expectmirrors("one more");
    // The ring drops its oldest, and the series with it.
    for (int i = 0; i < 4; ++i)
        drawn.addnumbered();
    s.update(drawn.history);
    expectmirrors("past the depth");
    EXPECT_FALSE(s.position(1));
    // More new frames than the ring holds: none of the series' frames is left in it.
    for (int i = 0; i < 12; ++i)
        drawn.addnumbered();
    s.update(drawn.history);
    expectmirrors("a whole ring of new frames");
    drawn.history.setdepth(2);
    s.update(drawn.history);
    expectmirrors("a smaller depth");
    drawn.history.setdepth(8);
    for (int i = 0; i < 3; ++i)
        drawn.addnumbered();
    s.update(drawn.history);
    expectmirrors("a greater depth");
    drawn.history.clear();
    s.update(drawn.history);
    expectmirrors("a cleared ring");
    drawn.addnumbered();
    s.update(drawn.history);
    expectmirrors("the first frame after the clear");
    EXPECT_FALSE(s.position(drawn.number + 1));
}

// A flood of frames, taken up at irregular moments as a paced window does, never leaves more
// points than the ring holds frames.
TEST(TrendSeries, StaysWithinTheDepthUnderAFlood) {
    constexpr std::size_t depth = 64;
    Drawn drawn(depth);
    TrendSeries s(Quantity::peaktopeak);
    Noise noise(3);
    while (drawn.number < 20000) {
        const int burst = 1 + int(std::fabs(noise.next(150)));
        for (int i = 0; i < burst; ++i)
            drawn.addnumbered();
        s.update(drawn.history);
        ASSERT_LE(s.size(), depth);
        ASSERT_EQ(s.size(), drawn.history.size());
        ASSERT_EQ(s.points().front().number, drawn.history.at(0).number);
        ASSERT_EQ(s.points().back().number, drawn.number);
    }
}

} // namespace
