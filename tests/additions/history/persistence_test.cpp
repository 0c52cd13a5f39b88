// The persistence map: its hit counts, its fading, long runs, its clearing and its picture.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "frames.h"
#include "persistence.h"

namespace {

using historytest::flat;
using historytest::frame;
using quindle::FrameRecord;
using quindle::PersistenceMap;
using quindle::PersistenceMode;

void expectrelative(double got, double want, double within, const std::string& what) {
    EXPECT_TRUE(std::isfinite(got)) << what;
    EXPECT_LE(std::fabs(got - want), within * std::fabs(want))
        << what << ": " << got << " for " << want;
}

// Frames that cross one another: every cell's count is worked out here from the samples.
TEST(Persistence, InfiniteCountsEveryHitOfEveryCell) {
    PersistenceMap map;
    map.setmode(PersistenceMode::infinite);
    std::map<std::pair<int, int>, int> want;
    std::vector<FrameRecord> frames;
    for (std::uint64_t n = 1; n <= 9; ++n)
        frames.push_back(frame(n % 4, double(n) * 1000)); // repeats, hours apart
    frames.push_back(flat(0, 1e5));
    frames.push_back(flat(255, 2e5));
    for (const FrameRecord& f : frames) {
        map.add(f);
        for (int i = 0; i < 240; ++i)
            ++want[{i, f.samples[std::size_t(i)]}];
    }
    EXPECT_EQ(map.frames(), frames.size());
    int wrong = 0, peak = 0;
    for (int c = 0; c < PersistenceMap::columns; ++c)
        for (int l = 0; l < PersistenceMap::levels; ++l) {
            const auto it = want.find({c, l});
            const int count = it == want.end() ? 0 : it->second;
            wrong += map.hits(c, l) != count;
            peak = std::max(peak, count);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(map.peak(), peak);
    EXPECT_EQ(map.hits(-1, 0), 0);
    EXPECT_EQ(map.hits(0, 256), 0);
    EXPECT_EQ(map.vrange(), 1);
    EXPECT_EQ(map.timebase(), 3);
}

// One hit at t = 0 weighs exp(-t / tau) at the time of each later frame, which itself hits
// elsewhere and fades the same way.
TEST(Persistence, FadingFollowsItsTimeConstant) {
    const double tau = 2.5;
    PersistenceMap map;
    map.setmode(PersistenceMode::fading);
    map.settimeconstant(tau);
    EXPECT_EQ(map.timeconstant(), tau);
    map.add(flat(10, 0));
    expectrelative(map.hits(17, 10), 1, 1e-12, "at once");
    std::vector<double> times;
    for (const double t : {0.001, 0.5, 2.5, 7.25, 40.0, 300.0}) {
        times.push_back(t);
        map.add(flat(200, t));
        const std::string at = "at " + std::to_string(t) + " s";
        expectrelative(map.hits(17, 10), std::exp(-t / tau), 1e-9, "first hit " + at);
        double later = 0;
        for (const double s : times)
            later += std::exp(-(t - s) / tau);
        expectrelative(map.hits(239, 200), later, 1e-9, "later hits " + at);
        expectrelative(map.peak(), std::max(later, std::exp(-t / tau)), 1e-9, "peak " + at);
    }
    EXPECT_EQ(map.hits(17, 11), 0);
}

// Ten thousand frames over hours move the reference many times; every weight stays the sum of
// its hits' exp(-age / tau), without overflow.
TEST(Persistence, LongRunsKeepTheirWeightsWithoutOverflow) {
    const struct {
        const char* name;
        double tau, step;
    } cases[] = {{"quick fade", 0.5, 1.3}, {"slow fade", 20, 1.3}, {"hour-long fade", 3600, 1.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PersistenceMap map;
        map.setmode(PersistenceMode::fading);
        map.settimeconstant(c.tau);
        const int count = 10000;
        for (int k = 0; k < count; ++k) {
            FrameRecord f = flat(100, k * c.step);
            if (k == count - 10)
                f.samples[5] = 50; // one hit near the end
            if (k == 0)
                f.samples[6] = 60; // one hit at the start, long faded for all but the slowest
            map.add(f);
        }
        // Column 0 was hit by every frame: a geometric series of ratio exp(-step / tau).
        const double r = std::exp(-c.step / c.tau);
        const double steady = (1 - std::pow(r, count)) / (1 - r);
        expectrelative(map.hits(0, 100), steady, 1e-9, "every frame's hits");
        expectrelative(map.hits(5, 50), std::pow(r, 9), 1e-9, "a hit nine frames back");
        const double start = std::exp(-(count - 1) * c.step / c.tau);
        if (start > 1e-250)
            expectrelative(map.hits(6, 60), start, 1e-9, "the first frame's hit");
        else
            EXPECT_LE(map.hits(6, 60), 1e-250);
        int bad = 0;
        for (int col = 0; col < PersistenceMap::columns; ++col)
            for (int l = 0; l < PersistenceMap::levels; ++l)
                bad += !std::isfinite(map.hits(col, l)) || map.hits(col, l) < 0;
        EXPECT_EQ(bad, 0);
        expectrelative(map.peak(), steady, 1e-9, "peak");
        EXPECT_EQ(map.frames(), std::uint64_t(count));
    }
}

// A frame whose capture time lies before the last frame's (a clock set back) counts as at the
// last frame's time: no weight grows past what its hits would make.
TEST(Persistence, AClockSetBackAddsHitsAtTheLastTime) {
    PersistenceMap map;
    map.setmode(PersistenceMode::fading);
    map.settimeconstant(1);
    map.add(flat(10, 1000));
    map.add(flat(20, 0));
    expectrelative(map.hits(0, 10), 1, 1e-12, "the earlier frame");
    expectrelative(map.hits(0, 20), 1, 1e-12, "the frame set back");
    map.add(flat(30, 1001));
    expectrelative(map.hits(0, 10), std::exp(-1.0), 1e-9, "a second on");
}

// A new time constant fades the weights of the last frame from there at its own rate.
TEST(Persistence, ANewTimeConstantKeepsTheWeightsOfTheMoment) {
    PersistenceMap map;
    map.setmode(PersistenceMode::fading);
    map.settimeconstant(1);
    map.add(flat(10, 0));
    map.add(flat(20, 2));
    map.settimeconstant(4);
    expectrelative(map.hits(0, 10), std::exp(-2.0), 1e-12, "after the change");
    map.add(flat(20, 6));
    expectrelative(map.hits(0, 10), std::exp(-2.0) * std::exp(-1.0), 1e-9, "four seconds on");
    for (const double wrong : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        map.settimeconstant(wrong);
        EXPECT_EQ(map.timeconstant(), 4) << wrong;
    }
}

TEST(Persistence, AFrameOfOtherSettingsClearsTheMapFirst) {
    const struct {
        const char* name;
        int vrange, timebase;
        bool clears;
    } cases[] = {{"same settings", 1, 3, false},
                 {"another range", 2, 3, true},
                 {"another sample time", 1, 0, true}};
    for (const PersistenceMode mode : {PersistenceMode::infinite, PersistenceMode::fading})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << int(mode));
            PersistenceMap map;
            map.setmode(mode);
            map.add(flat(10, 0, 1, 3));
            map.add(flat(10, 0.1, 1, 3));
            map.add(flat(40, 0.2, c.vrange, c.timebase));
            EXPECT_EQ(map.frames(), c.clears ? 1u : 3u);
            EXPECT_EQ(map.hits(0, 10) == 0, c.clears);
            EXPECT_GT(map.hits(0, 40), 0);
            EXPECT_EQ(map.vrange(), c.vrange);
            EXPECT_EQ(map.timebase(), c.timebase);
        }
}

TEST(Persistence, OffCountsNothingAndAModeChangeClears) {
    PersistenceMap map;
    EXPECT_EQ(map.mode(), PersistenceMode::off);
    map.add(flat(10));
    EXPECT_EQ(map.frames(), 0u);
    EXPECT_EQ(map.peak(), 0);
    EXPECT_EQ(map.hits(0, 10), 0);
    map.setmode(PersistenceMode::infinite);
    map.add(flat(10));
    EXPECT_EQ(map.hits(0, 10), 1);
    map.setmode(PersistenceMode::fading);
    EXPECT_EQ(map.frames(), 0u);
    EXPECT_EQ(map.hits(0, 10), 0);
    map.add(flat(10));
    map.clear();
    EXPECT_EQ(map.peak(), 0);
}

// Where no frame passed the picture is transparent; every cell hit is opaque, a single hit
// among many as well, with the peak at the ramp's far end. Row 0 is level 255.
TEST(Persistence, ThePictureShowsEveryHitAndNothingElse) {
    for (const bool white : {false, true}) {
        SCOPED_TRACE(white ? "light screen" : "dark screen");
        PersistenceMap map;
        map.setmode(PersistenceMode::infinite);
        FrameRecord busy = flat(128);
        for (int k = 0; k < 5000; ++k)
            map.add(busy);
        FrameRecord once = flat(128);
        once.samples[3] = 255;
        once.samples[4] = 0;
        map.add(once);
        const std::vector<std::uint32_t> p = map.picture(white);
        ASSERT_EQ(p.size(), std::size_t(PersistenceMap::columns * PersistenceMap::levels));
        const auto pixel = [&p](int column, int level) {
            return p[std::size_t(255 - level) * PersistenceMap::columns + std::size_t(column)];
        };
        int wrong = 0;
        for (int c = 0; c < PersistenceMap::columns; ++c)
            for (int l = 0; l < PersistenceMap::levels; ++l)
                wrong += (pixel(c, l) >> 24 != 0) != (map.hits(c, l) > 0);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(pixel(3, 255) >> 24, 255u);
        EXPECT_EQ(pixel(4, 0) >> 24, 255u);
        EXPECT_EQ(pixel(0, 128) >> 24, 255u);
        EXPECT_NE(pixel(3, 255), pixel(0, 128)); // a single hit reads other than the peak
        // The peak is red: its red far above its blue, on either screen.
        const std::uint32_t top = pixel(0, 128);
        EXPECT_GT((top >> 16 & 0xFF), (top & 0xFF) + 100) << std::hex << top;
    }
}

// A fading map's picture loses a cell once it has faded to nothing beside the peak.
TEST(Persistence, AFadedCellLeavesThePicture) {
    PersistenceMap map;
    map.setmode(PersistenceMode::fading);
    map.settimeconstant(1);
    map.add(flat(10, 0));
    for (int k = 1; k <= 60; ++k)
        map.add(flat(200, k));
    const std::vector<std::uint32_t> p = map.picture(false);
    EXPECT_GT(map.hits(0, 10), 0); // e^-60 still weighs something
    EXPECT_EQ(p[std::size_t(255 - 10) * PersistenceMap::columns] >> 24, 0u);
    EXPECT_EQ(p[std::size_t(255 - 200) * PersistenceMap::columns] >> 24, 255u);
}

} // namespace
