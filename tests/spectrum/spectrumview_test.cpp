// The spectrum view: pictures checked pixel by pixel, the readout and the scroll bar texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "reference.h"
#include "spectrumview.h"
#include "ufftunit.h"

namespace {

using quindle::Bitmap;
using quindle::clBlack;
using quindle::clLime;
using quindle::clWhite;
using quindle::Rgb;

constexpr int width = 128, height = 64;

// The curve's points v_0..v_64 as the view rounds them.
using Points = std::array<std::int32_t, 65>;

// Any colour other than the three the view uses shows as '?', so a wrong palette entry stands out
// in the drawing.
char symbol(Rgb c) {
    if (c == clBlack)
        return '.';
    if (c == clLime)
        return 'o';
    if (c == clWhite)
        return '#';
    return '?';
}

// The visible 64 x 64 part and the columns beyond, for failure messages.
std::string drawing(const Bitmap& pic) {
    std::ostringstream out;
    for (int y = 0; y < pic.height(); ++y) {
        // Stops at 72 columns, enough to show a tick at column 64; the minimum keeps a narrower
        // picture from being read past its edge.
        for (int x = 0; x < std::min(pic.width(), 72); ++x)
            out << symbol(pic.colour(x, y));
        out << '\n';
    }
    return out.str();
}

// Checks every pixel against an exact predicate.
void expectpixels(const Bitmap& pic, const std::function<Rgb(int, int)>& expected) {
    // A failed ASSERT leaves this helper before the loops read outside a picture of the wrong
    // size. The calling test itself goes on.
    ASSERT_EQ(pic.width(), width);
    ASSERT_EQ(pic.height(), height);
    // Counts every differing pixel, but only the first eight are named.
    int wrong = 0;
    std::ostringstream where;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!(pic.colour(x, y) == expected(x, y)) && wrong++ < 8)
                where << " (" << x << "," << y << ")";
    EXPECT_EQ(wrong, 0) << "wrong pixels:" << where.str() << "\n" << drawing(pic);
}

// Checks the picture against the curve through (i, 64 - v_i), begun at (0, 0), and the
// cursor tick drawn over it. Vertical and horizontal segments and the tick are exact. Of a
// sloped segment the start pixel must be lime, every row (or column) it crosses must hold one
// of its pixels, and it may paint only inside its bounding box without its end point.
void expectspectrum(const Bitmap& pic, const Points& v, int cursor) {
    ASSERT_EQ(pic.width(), width);
    ASSERT_EQ(pic.height(), height);
    // maybe marks pixels the rasteriser is free to paint or leave, so lime and black both pass
    // there.
    enum Kind : std::uint8_t { black, maybe, lime, white };
    // Starts all black: whatever neither the curve nor the tick claims below must be background.
    std::vector<std::uint8_t> kind(width * height, black);
    auto inside = [](int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; };
    // Does no bounds check, so each use must be preceded by inside().
    auto at = [&](int x, int y) -> std::uint8_t& { return kind[y * width + x]; };
    struct Crossing {
        int x0, y0, x1, y1;
    };
    std::vector<Crossing> sloped;

    // The curve starts in the corner, so its first leg runs down column 0 to 64 - v_0. With v_0 =
    // 0 this makes rows 0 to 63 lime.
    int px = 0, py = 0;
    for (int i = 0; i <= 64; ++i) {
        const int qx = i, qy = 64 - v[i];
        // Overrides a maybe left by an earlier segment, because a start pixel is certain.
        if (inside(px, py))
            at(px, py) = lime;
        if (px == qx || py == qy) {
            // One of the two steps is 0 for a straight leg. The walk stops before the end point,
            // and a leg of zero length paints nothing beyond its start.
            const int sx = (qx > px) - (qx < px), sy = (qy > py) - (qy < py);
            for (int x = px, y = py; x != qx || y != qy; x += sx, y += sy)
                if (inside(x, y))
                    at(x, y) = lime;
        } else {
            // Rows are clipped first because heights can be far outside the picture: a v of 617
            // puts the point on row -553. Only black pixels become maybe, so lime already settled
            // by another segment is kept.
            for (int y = std::max(std::min(py, qy), 0); y <= std::min(std::max(py, qy), height - 1);
                 ++y)
                for (int x = std::min(px, qx); x <= std::max(px, qx); ++x)
                    if (inside(x, y) && !(x == qx && y == qy) && at(x, y) == black)
                        at(x, y) = maybe;
            sloped.push_back({px, py, qx, qy});
        }
        // The next segment starts where this one ended, which is how an excluded end point becomes
        // lime after all. Only the last point, at column 64, has no successor.
        px = qx;
        py = qy;
    }
    // The tick covers twelve rows, from five above the curve's point to six below. It is entered
    // last because white replaces the curve. With v = 0 it spans rows 59 to 70, of which 59 to 63
    // are visible.
    for (int y = 59 - v[cursor]; y <= 70 - v[cursor]; ++y)
        if (inside(cursor, y))
            at(cursor, y) = white;

    int wrong = 0;
    std::ostringstream where;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = pic.colour(x, y);
            bool ok = false;
            switch (at(x, y)) {
            case black:
                ok = c == clBlack;
                break;
            case maybe:
                ok = c == clBlack || c == clLime;
                break;
            case lime:
                ok = c == clLime;
                break;
            case white:
                ok = c == clWhite;
                break;
            }
            if (!ok && wrong++ < 8)
                where << " (" << x << "," << y << ")";
        }
    EXPECT_EQ(wrong, 0) << "wrong pixels:" << where.str() << "\n" << drawing(pic);

    // A one-pixel line leaves no gap along its longer axis.
    for (const Crossing& s : sloped) {
        // Neighbouring points are one column apart and a sloped segment changes by at least one
        // row, so such segments are walked row by row.
        const bool steep = std::abs(s.y1 - s.y0) >= std::abs(s.x1 - s.x0);
        const int from = steep ? s.y0 : s.x0, to = steep ? s.y1 : s.x1;
        const int step = to > from ? 1 : -1;
        // Leaves out the end point, which belongs to the next segment.
        for (int a = from; a != to; a += step) {
            // visible records whether any candidate pixel is on the picture; rows above or below
            // it cannot be judged and are passed over.
            bool painted = false, visible = false;
            for (int b = steep ? std::min(s.x0, s.x1) : std::min(s.y0, s.y1);
                 b <= (steep ? std::max(s.x0, s.x1) : std::max(s.y0, s.y1)); ++b) {
                const int x = steep ? b : a, y = steep ? a : b;
                if (!inside(x, y))
                    continue;
                visible = true;
                // Any colour but black counts, since the white tick may cover the line.
                painted = painted || !(pic.colour(x, y) == clBlack);
            }
            EXPECT_TRUE(painted || !visible)
                << "gap in the segment (" << s.x0 << "," << s.y0 << ")-(" << s.x1 << "," << s.y1
                << ") at " << (steep ? "row " : "column ") << a << "\n"
                << drawing(pic);
        }
    }
}

// Heights 1 to 64 are zero, which puts their points on row 64, just below the picture, so only v_0
// and what a test adds can show.
Points flat(std::int32_t v0 = 0) {
    Points v{};
    v[0] = v0;
    return v;
}

class SpectrumView : public ::testing::Test {
protected:
    void SetUp() override {
        // fftnorm belongs to the transform unit and outlives a fixture, so it is set again before
        // each test. The fields below are the defaults the tests depart from.
        ufftunit::fftnorm = ufftunit::startnorm();
        state.fftgain = 1;
        state.fftcursor = 1;
        state.timebase = 3;
    }

    // Runs one frame on the fixture's state: the picture goes to image3 and the arrays stay in
    // state. The result is empty when there is no readout.
    std::optional<std::string> step() { return quindle::spectrumstep(state, image3, bfft); }

    void randomframe(std::uint64_t seed) {
        std::mt19937_64 rng(seed);
        // The standard leaves the mapping of this distribution open, so a seed repeats its frame
        // only within one standard library.
        std::uniform_int_distribution<int> level(0, 255);
        for (std::uint8_t& s : state.samples)
            s = std::uint8_t(level(rng));
    }

    TScopeState state;
    const Bitmap bfft = quindle::spectrumbackground();
    Bitmap image3 = quindle::spectrumbackground();
};

TEST(SpectrumBackground, AllBlackWithLimeAndWhiteInItsPalette) {
    const Bitmap b = quindle::spectrumbackground();
    EXPECT_EQ(b.width(), 128);
    EXPECT_EQ(b.height(), 64);
    EXPECT_EQ(b.bitsperpixel(), 8);
    ASSERT_EQ(b.palette().size(), 256u);
    const auto& standard = quindle::standardpalette16();
    // The 16 standard colours come first and the other 240 entries are black.
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ(b.palette()[i], i < 16 ? standard[i] : clBlack) << "palette entry " << i;
    EXPECT_EQ(b.indexof(clLime), 10);
    EXPECT_EQ(b.indexof(clWhite), 15);
    expectpixels(b, [](int, int) { return clBlack; });
}

TEST(RoundEven, HalvesGoToTheEvenNeighbour) {
    // The tie -2147483648.5 goes to the even -2147483648, which still fits. 2.5L + LDBL_EPSILON *
    // 2 is the next long double above 2.5, no longer a tie, and must give 3.
    struct Row {
        long double x;
        std::int32_t expected;
    } rows[] = {{2.5L, 2},
                {3.5L, 4},
                {-2.5L, -2},
                {0.5L, 0},
                {0.49999999999999999L, 0},
                {2.5L + LDBL_EPSILON * 2, 3},
                {48.3800L, 48},
                {2147483647.4L, 2147483647},
                {-2147483648.5L, std::numeric_limits<std::int32_t>::min()}};
    for (const Row& r : rows)
        EXPECT_EQ(quindle::roundeven(r.x), r.expected) << static_cast<double>(r.x);
    // The tie 2147483647.5 would go to the even 2147483648, one past the largest int32. NaN and
    // infinity have no integer at all.
    for (long double x :
         {2147483647.5L, -2147483648.6L, std::numeric_limits<long double>::quiet_NaN(),
          std::numeric_limits<long double>::infinity()})
        EXPECT_THROW(quindle::roundeven(x), std::domain_error) << static_cast<double>(x);
}

struct ZeroRow {
    std::int32_t gain, cursor, timebase;
    const char* readout;
};

class ZeroFrame : public SpectrumView, public ::testing::WithParamInterface<ZeroRow> {};

TEST_P(ZeroFrame, ColumnZeroAndTheTickOnly) {
    const ZeroRow r = GetParam();
    state.fftgain = r.gain;
    state.fftcursor = r.cursor;
    state.timebase = r.timebase;
    const auto readout = step();
    ASSERT_TRUE(readout.has_value());
    EXPECT_EQ(*readout, r.readout);
    // The first segment ends on row 64, the rest of the curve runs along row 64: all hidden.
    expectpixels(image3, [&](int x, int y) {
        // The tick is tested before column 0, as it lies on top of the curve. For a height of 0
        // its visible rows are 59 to 63.
        if (x == r.cursor && y >= 59)
            return clWhite;
        return x == 0 ? clLime : clBlack;
    });
}

INSTANTIATE_TEST_SUITE_P(Readouts, ZeroFrame,
                         ::testing::Values(ZeroRow{1, 1, 3, "0 78H"}, ZeroRow{37, 5, 3, "0 391H"},
                                           ZeroRow{100, 63, 3, "0 4922H"},
                                           ZeroRow{1, 64, 3, "0 5000H"}),
                         [](const auto& info) {
                             // Names are built from gain and cursor only, so each pair may occur
                             // once.
                             return "Gain" + std::to_string(info.param.gain) + "Cursor" +
                                    std::to_string(info.param.cursor);
                         });

// Frequencies by timebase and cursor, ties included (the frame is all zero).
TEST_F(SpectrumView, FrequencyReadoutRoundsTheExtendedProduct) {
    // Ties go to the even number: timebase 3 with cursor 12 is 937.5 and reads 938.
    struct Row {
        std::int32_t timebase, cursor;
        const char* readout;
    } rows[] = {
        {3, 1, "0 78H"},   {2, 2, "0 312H"},    {2, 6, "0 938H"},    {4, 8, "0 312H"},
        {3, 12, "0 938H"}, {4, 1, "0 39H"},     {5, 4, "0 63H"},     {5, 20, "0 313H"},
        {6, 8, "0 63H"},   {0, 52, "0 39062H"}, {0, 64, "0 48077H"}, {1, 64, "0 24390H"},
        {0, 1, "0 751H"},  {6, 64, "0 500H"},
    };
    for (const Row& r : rows) {
        state.timebase = r.timebase;
        state.fftcursor = r.cursor;
        // value_or turns a missing readout into a failed comparison, so the remaining rows still
        // run.
        EXPECT_EQ(step().value_or("none"), r.readout)
            << "timebase " << r.timebase << " cursor " << r.cursor;
    }
}

TEST_F(SpectrumView, TimebaseWithoutARowSkipsOnlyTheReadout) {
    state.samples.fill(100);
    state.fftgain = 100;
    state.fftcursor = 10;
    for (std::int32_t tb : {-1, 7, 1000}) {
        state.timebase = tb;
        // Emptied on each pass, so the picture checked below can only come from this step.
        image3 = Bitmap();
        EXPECT_FALSE(step().has_value()) << "timebase " << tb;
        Points v = flat(1);
        // A constant signal has only its zero-frequency term, in element 1: about 4838 / 100
        // rounds to 48. Element 0 is 100 / 100 = 1.
        v[1] = 48;
        expectspectrum(image3, v, 10);
        // Element 0 holds the first sample itself, without gain or norm, which shows that the
        // arrays are filled even when no readout is given.
        EXPECT_EQ(state.fftre[0], 100.0L);
    }
}

TEST_F(SpectrumView, AllHundredAtGainHundred) {
    state.samples.fill(100);
    state.fftgain = 100;
    struct Row {
        std::int32_t cursor;
        // The readout is not divided by the gain: 4838 is shown although the curve's height is 48.
        // Cursor 10 points at an empty bin and reads 0.
        const char* readout;
    } rows[] = {{1, "4838 78H"}, {10, "0 781H"}};
    for (const Row& r : rows) {
        state.fftcursor = r.cursor;
        EXPECT_EQ(step().value_or("none"), r.readout);
        // 12800 fftnorm / 100 lies between 48 and 48.5.
        EXPECT_GT(state.fftre[1], 4800.0L);
        EXPECT_LT(state.fftre[1], 4850.0L);
        Points v = flat(1);
        v[1] = 48;
        expectspectrum(image3, v, r.cursor);
        // v_0 = 1 takes column 0 down to row 63. The point of element 1 is at row 64 - 48 = 16,
        // where the tick replaces lime when the cursor is 1.
        EXPECT_EQ(image3.colour(0, 63), clLime);
        EXPECT_EQ(image3.colour(1, 16), r.cursor == 1 ? clWhite : clLime);
    }
}

TEST_F(SpectrumView, FirstSampleAboveThePictureLeavesOnlyTheCorner) {
    state.samples[0] = 255;
    EXPECT_EQ(step().value_or("none"), "0 78H");
    expectspectrum(image3, flat(255), 1);
    // Column 0's point is at row 64 - 255 = -191, far above the picture. The line back down to row
    // 64 moves to column 1 about halfway, still above row 0, so only the start pixel remains in
    // column 0. expectspectrum alone would also accept lime in the rows below.
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(image3.colour(0, y), y == 0 ? clLime : clBlack) << "row " << y;
}

// Column 0 against a steep rise to column 1 (samples 1..128 at 255): the segment between
// them climbs, so column 0 is lime exactly down to the point 64 - v_0, whatever the line
// rasteriser does.
TEST_F(SpectrumView, ColumnZeroRoundsHalvesToEven) {
    // 250 / 100 = 2.5 gives 2, 70 / 20 = 3.5 gives 4 and 90 / 20 = 4.5 gives 4, while 251 and 249
    // at gain 100 lie on either side of a tie.
    struct Row {
        std::uint8_t sample0;
        std::int32_t gain, v0, v1;
    } rows[] = {
        {250, 100, 2, 123}, {70, 20, 4, 617}, {251, 100, 3, 123}, {249, 100, 2, 123},
        {90, 20, 4, 617},   {50, 20, 2, 617}, {30, 20, 2, 617},   {255, 100, 3, 123},
    };
    for (const Row& r : rows) {
        state.samples.fill(255);
        // Must follow the fill, which would otherwise overwrite it.
        state.samples[0] = r.sample0;
        state.fftgain = r.gain;
        EXPECT_EQ(step().value_or("none"), "12337 78H");
        Points v = flat(r.v0);
        // With a height of 123 or 617 the tick's rows, 59 - v_1 to 70 - v_1, are all above the
        // picture, so no white is expected.
        v[1] = r.v1;
        expectspectrum(image3, v, 1);
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(image3.colour(0, y), y <= 64 - r.v0 ? clLime : clBlack)
                << "sample " << int(r.sample0) << " gain " << r.gain << " row " << y;
    }
}

// Samples 1..128 as a square wave of period 4 have only the zero-frequency term and bin 32.
TEST_F(SpectrumView, SquareWaveShowsTwoPeaks) {
    // Samples 1 and 2 are 200, 3 and 4 are 0, and so on. Their mean is 100, so element 1 has the
    // same height, 48, as a constant 100.
    for (int i = 1; i < 240; ++i)
        state.samples[i] = (i - 1) % 4 < 2 ? 200 : 0;
    state.samples[0] = 150;
    state.fftgain = 100;
    // Bin k is stored in element k + 1, so bin 32 is read at cursor 33. Its magnitude of about
    // 3421 gives 34 at gain 100, and 33 * 78.125 = 2578.125 gives the frequency.
    state.fftcursor = 33;
    EXPECT_EQ(step().value_or("none"), "3421 2578H");
    Points v = flat(2);
    v[1] = 48;
    v[33] = 34;
    // Both slopes of each peak are one-pixel lines without gaps.
    expectspectrum(image3, v, 33);
}

struct RandomRow {
    std::uint64_t seed;
    std::int32_t gain;
};

class RandomFrame : public SpectrumView, public ::testing::WithParamInterface<RandomRow> {};

// Every cursor of a seeded frame, against magnitudes from the direct sum.
TEST_P(RandomFrame, CurveAndReadoutFollowTheReference) {
    const RandomRow r = GetParam();
    randomframe(r.seed);
    state.fftgain = r.gain;
    const std::vector<long double> m =
        reference::viewmagnitudes(state.samples.data(), ufftunit::fftnorm);
    Points v{};
    for (int i = 0; i <= 64; ++i) {
        // The curve rounds the magnitude divided by the gain, whereas the readout further down
        // rounds the magnitude itself, so each needs its own distance from a half.
        const long double q = m[i] / r.gain;
        // The reference agrees with the transform only to a few ulps: no value may sit on a half.
        ASSERT_GT(std::fabs(q - std::floor(q) - 0.5L), 1e-9L) << "element " << i;
        // lrint follows the current rounding mode, by default to nearest with ties to even.
        v[i] = std::int32_t(std::lrint(q));
    }
    // The curve does not depend on the cursor, so v is worked out once and serves all 64
    // positions.
    for (std::int32_t cur = 1; cur <= 64; ++cur) {
        state.fftcursor = cur;
        const auto readout = step();
        ASSERT_TRUE(readout.has_value());
        ASSERT_GT(std::fabs(m[cur] - std::floor(m[cur]) - 0.5L), 1e-9L);
        EXPECT_EQ(*readout, std::to_string(std::lrint(m[cur])) + " " +
                                std::to_string(std::lrint(cur * 78.125L)) + "H")
            << "cursor " << cur;
        expectspectrum(image3, v, cur);
        // Stops at the first bad cursor; each failure prints a whole drawing.
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(SeededFrames, RandomFrame,
                         ::testing::Values(RandomRow{11, 1}, RandomRow{12, 7}, RandomRow{13, 40},
                                           RandomRow{14, 100}),
                         [](const auto& info) {
                             return "Seed" + std::to_string(info.param.seed) + "Gain" +
                                    std::to_string(info.param.gain);
                         });

TEST_F(SpectrumView, CursorSixtyFourReadsElementSixtyFour) {
    randomframe(21);
    state.fftcursor = 64;
    const std::vector<long double> m =
        reference::viewmagnitudes(state.samples.data(), ufftunit::fftnorm);
    // The neighbours read differently, so reading either of them would show.
    ASSERT_NE(std::lrint(m[63]), std::lrint(m[64]));
    // This neighbour exists in the reference, which has 129 elements, though the curve ends at
    // element 64.
    ASSERT_NE(std::lrint(m[65]), std::lrint(m[64]));
    EXPECT_EQ(step().value_or("none"), std::to_string(std::lrint(m[64])) + " 5000H");
    // The tick lies in column 64, right of the visible 64 x 64.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_FALSE(image3.colour(x, y) == clWhite) << x << "," << y;
}

TEST_F(SpectrumView, SamplesAfter128ChangeNothing) {
    randomframe(31);
    state.fftcursor = 17;
    const auto readout = step();
    const Bitmap picture = image3;
    // Copies, since the second step writes the same arrays again.
    const auto re = state.fftre, im = state.fftim;

    std::mt19937_64 rng(32);
    // Sample 128 is the last one transformed, so the changes begin just after it.
    for (int i = 129; i < 240; ++i)
        state.samples[i] = std::uint8_t(rng());
    EXPECT_EQ(step(), readout);
    EXPECT_EQ(image3, picture);
    EXPECT_EQ(state.fftre, re);
    EXPECT_EQ(state.fftim, im);
}

TEST_F(SpectrumView, FirstSampleMovesOnlyColumnZero) {
    randomframe(41);
    state.fftgain = 4;
    // Cursor 3 reads an element that sample 0 does not enter, so the readout must stay the same.
    state.fftcursor = 3;
    state.samples[0] = 0;
    const auto readout = step();
    const Bitmap before = image3;
    const auto re = state.fftre, im = state.fftim;

    // At gain 4 this raises v_0 from 0 to 60, and the point of column 0 moves from row 64 to row
    // 4.
    state.samples[0] = 240;
    EXPECT_EQ(step(), readout);
    EXPECT_EQ(state.fftre[0], 240.0L);
    for (int i = 1; i < int(re.size()); ++i)
        ASSERT_EQ(state.fftre[i], re[i]) << i;
    EXPECT_EQ(state.fftim, im);
    // Only the point of column 0 and the segment from it to column 1 move.
    bool column0 = false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!(image3.colour(x, y) == before.colour(x, y))) {
                EXPECT_LE(x, 1) << "pixel " << x << "," << y;
                column0 = column0 || x == 0;
            }
    // Without a change in column 0 the limit on x above would prove nothing.
    EXPECT_TRUE(column0);
}

TEST_F(SpectrumView, EachFrameStartsFromAnUntouchedBackground) {
    // A stale picture of another size and palette is replaced as a whole.
    image3 = Bitmap(10, 10, 4, quindle::standardpalette16(), 15);
    randomframe(51);
    state.fftcursor = 9;
    step();
    EXPECT_EQ(image3.bitsperpixel(), 8);
    EXPECT_EQ(image3.palette(), bfft.palette());
    const Bitmap first = image3;

    // The second frame is all zero, so lime left over from the random one would show in the exact
    // check below.
    state.samples.fill(0);
    state.fftcursor = 1;
    step();
    expectpixels(image3, [](int x, int y) {
        if (x == 1 && y >= 59)
            return clWhite;
        return x == 0 ? clLime : clBlack;
    });
    // The shared background must come through both steps unchanged, as each frame starts from it.
    EXPECT_EQ(bfft, quindle::spectrumbackground());
    // Confirms that the two frames really differ, so the check on leftovers had something to find.
    EXPECT_NE(first, image3);
}

TEST_F(SpectrumView, SpectrumArraysHoldTheTransform) {
    randomframe(61);
    // Elements above 128 are neither filled nor transformed.
    for (int i = 129; i <= 1024; ++i) {
        // Each element gets its own value, so one that was cleared, moved or transformed is
        // noticed.
        state.fftre[i] = -i;
        state.fftim[i] = i;
    }
    // Set to a nonzero value so that the 0 expected after the step shows it was cleared.
    state.fftim[0] = 5.0L;
    step();
    EXPECT_EQ(state.fftre, ufftunit::xr);
    EXPECT_EQ(state.fftim, ufftunit::xi);
    EXPECT_EQ(state.fftre[0], state.samples[0]);
    EXPECT_EQ(state.fftim[0], 0.0L);
    for (int i = 129; i <= 1024; ++i) {
        ASSERT_EQ(state.fftre[i], -i);
        ASSERT_EQ(state.fftim[i], i);
    }
    // Time sample t is samples[t + 1], and bin k of the result is compared with element k + 1 of
    // the arrays.
    std::vector<long double> re(128), im(128, 0.0L);
    long double sum = 0.0L;
    for (int t = 0; t < 128; ++t)
        sum += re[t] = state.samples[t + 1];
    const reference::Spectrum x = reference::directdft(re, im, -1, ufftunit::fftnorm);
    // No bin can exceed the sum of the samples times the norm, so the tolerance is nine long
    // double epsilons of that largest size.
    const long double tol = 9 * LDBL_EPSILON * ufftunit::fftnorm * sum;
    for (int k = 0; k < 128; ++k) {
        EXPECT_TRUE(reference::closeto(state.fftre[k + 1], x.re[k], tol)) << "bin " << k;
        EXPECT_TRUE(reference::closeto(state.fftim[k + 1], x.im[k], tol)) << "bin " << k;
    }
}

TEST_F(SpectrumView, StateOutsideTheControlsRangesFails) {
    randomframe(71);
    // Dividing by a gain of 0 gives infinity for a nonzero value and NaN for 0 / 0. The random
    // frame and the zero frame cover both, and roundeven rejects either with domain_error.
    state.fftgain = 0;
    EXPECT_THROW(step(), std::domain_error);
    state.samples.fill(0);
    EXPECT_THROW(step(), std::domain_error);
    // The gain is valid again, so the cursor alone causes the failures below.
    state.fftgain = 1;
    // The arrays run from 0 to 1024; these are the nearest indices outside on each side.
    for (std::int32_t cur : {-1, 1025}) {
        state.fftcursor = cur;
        EXPECT_THROW(step(), std::out_of_range) << "cursor " << cur;
    }
}

TEST(ScrollBars, TextsAndFields) {
    struct Row {
        std::int32_t position;
        const char *gainhint, *gaincaption, *poshint, *poscaption;
    } rows[] = {{37, "Gain: 37", "G 37", "Pos: 37", "P 37"},
                {5, "Gain: 5", "G 5", "Pos: 5", "P 5"},
                {1, "Gain: 1", "G 1", "Pos: 1", "P 1"},
                {100, "Gain: 100", "G 100", "Pos: 100", "P 100"}};
    for (const Row& r : rows) {
        TScopeState s;
        // Both fields start at 1, so each call can be seen to change its own field and leave the
        // other alone.
        s.fftgain = s.fftcursor = 1;
        EXPECT_EQ(quindle::gainchange(s, r.position),
                  (quindle::ScrollBarTexts{r.gainhint, r.gaincaption}));
        EXPECT_EQ(s.fftgain, r.position);
        EXPECT_EQ(s.fftcursor, 1);
        EXPECT_EQ(quindle::cursorchange(s, r.position),
                  (quindle::ScrollBarTexts{r.poshint, r.poscaption}));
        EXPECT_EQ(s.fftcursor, r.position);
    }
}

} // namespace
