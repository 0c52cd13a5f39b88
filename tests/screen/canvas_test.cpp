// The canvas rules: half-open fills, lines without their end pixel, opaque text cells, clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "canvas.h"
#include "pixelcheck.h"

namespace {

using namespace pixelcheck;
using quindle::Bitmap;
using quindle::Canvas;
using quindle::Font;

// The sides differ, so code that mixes up width and height gives a visible mismatch.
constexpr int W = 24, H = 16;

Bitmap smallbitmap() {
    return Bitmap(W, H, 4, quindle::standardpalette16(), black);
}

// Inside the half-open range from a towards b: a included, b left out, in either direction.
bool halfopen(int v, int a, int b) {
    // Equal ends take the first branch and accept nothing. From 9 towards 2 the second branch
    // accepts 9 down to 3.
    return a <= b ? a <= v && v < b : b < v && v <= a;
}

struct StraightLine {
    const char* name;
    int x0, y0, x1, y1;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. Failure messages then show the name of the case instead of its raw bytes.
void PrintTo(const StraightLine& c, std::ostream* os) {
    *os << c.name;
}

class StraightLines : public ::testing::TestWithParam<StraightLine> {};

// The expected picture is a rule evaluated for each pixel, so a missing pixel and a stray one both
// fail.
TEST_P(StraightLines, PaintTheStartAndEveryPixelBeforeTheEnd) {
    const StraightLine& l = GetParam();
    Bitmap b = smallbitmap();
    Canvas c(b);
    c.setpencolor(quindle::clRed);
    c.moveto(l.x0, l.y0);
    c.lineto(l.x1, l.y1);
    EXPECT_TRUE(pixelsmatch(b, [&](int x, int y) {
        // A line of zero length counts as horizontal here, and its empty range expects a bitmap
        // that stays black.
        const bool on = l.y0 == l.y1 ? y == l.y0 && halfopen(x, l.x0, l.x1)
                                     : x == l.x0 && halfopen(y, l.y0, l.y1);
        return on ? red : black;
    }));
    // The pen goes to the requested end even when that lies outside the bitmap, such as x = 50.
    // Clipping must not change it, or the next lineto would start in the wrong place.
    EXPECT_EQ(c.penx(), l.x1);
    EXPECT_EQ(c.peny(), l.y1);
}

// The lambda at the end turns each name into part of the test's name, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Canvas, StraightLines,
    ::testing::Values(StraightLine{"Rightwards", 2, 5, 9, 5}, StraightLine{"Leftwards", 9, 5, 2, 5},
                      StraightLine{"Downwards", 7, 1, 7, 12}, StraightLine{"Upwards", 7, 12, 7, 1},
                      // Like (0, y) to (239, y) on the screen: the last column stays unpainted.
                      StraightLine{"ToTheLastColumn", 0, 3, W - 1, 3},
                      StraightLine{"ToTheLastRow", 4, 0, 4, H - 1},
                      StraightLine{"OneBeyondTheRightEdge", 0, 3, W, 3},
                      StraightLine{"OneBeyondTheBottomEdge", 4, 0, 4, H},
                      StraightLine{"FromLeftOfTheEdge", -5, 3, 10, 3},
                      StraightLine{"FromAboveTheEdge", 4, -9, 4, 6},
                      StraightLine{"AcrossTheWholeRow", -30, 8, 50, 8},
                      StraightLine{"AcrossTheWholeColumn", 11, 40, 11, -40},
                      StraightLine{"BelowTheBitmap", 0, H, W, H},
                      StraightLine{"RightOfTheBitmap", W, 0, W, H},
                      StraightLine{"LeftOfTheBitmap", -1, 0, -1, H},
                      StraightLine{"OnePixel", 5, 5, 6, 5}, StraightLine{"ZeroLength", 5, 5, 5, 5}),
    [](const auto& info) { return std::string(info.param.name); });

struct SlopedLine {
    const char* name;
    int x0, y0, x1, y1;
};

void PrintTo(const SlopedLine& c, std::ostream* os) {
    *os << c.name;
}

class SlopedLines : public ::testing::TestWithParam<SlopedLine> {};

// Any one-pixel rasteriser will do, so the test checks what every such line must have: one
// pixel per step along the major axis from the start up to but not including the end, each
// within half a pixel of the ideal line, nothing else.
TEST_P(SlopedLines, PaintOnePixelPerStepUpToTheEnd) {
    const SlopedLine& l = GetParam();
    Bitmap b = smallbitmap();
    Canvas c(b);
    c.setpencolor(quindle::clRed);
    c.moveto(l.x0, l.y0);
    c.lineto(l.x1, l.y1);
    // Equal extents make x the major axis. The major ends must differ, because the ideal position
    // below is divided by their distance; a line of zero length belongs in the straight cases.
    const bool xmajor = std::abs(l.x1 - l.x0) >= std::abs(l.y1 - l.y0);
    // Counts painted pixels by position along the major axis. A step that was never painted has no
    // entry and reads as 0 later.
    std::map<int, int> perstep;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (b.pixel(x, y) == black)
                continue;
            ASSERT_EQ(b.pixel(x, y), red);
            const int major = xmajor ? x : y, minor = xmajor ? y : x;
            const int m0 = xmajor ? l.x0 : l.y0, m1 = xmajor ? l.x1 : l.y1;
            const int n0 = xmajor ? l.y0 : l.x0, n1 = xmajor ? l.y1 : l.x1;
            EXPECT_TRUE(halfopen(major, m0, m1)) << "stray pixel (" << x << "," << y << ")";
            // Straight interpolation along the major axis. From (1,2) to (20,9), x = 10 gives 2 +
            // 7 * 9 / 19, about 5.32, so y = 5 is accepted and y = 6 is not.
            const double ideal = n0 + double(n1 - n0) * (major - m0) / (m1 - m0);
            // The small extra allowance lets a pixel exactly halfway go to either side despite
            // floating-point rounding.
            EXPECT_LE(std::fabs(minor - ideal), 0.5 + 1e-9) << "(" << x << "," << y << ")";
            ++perstep[major];
        }
    const int m0 = xmajor ? l.x0 : l.y0, m1 = xmajor ? l.x1 : l.y1;
    const int extent = xmajor ? W : H;
    // The first loop only judges pixels that were painted, so this one looks for steps that were
    // not. It runs over both ends, and halfopen() drops the end step in either direction.
    for (int m = std::min(m0, m1); m <= std::max(m0, m1); ++m) {
        // A step whose ideal pixel lies outside the bitmap is clipped away.
        const int n0 = xmajor ? l.y0 : l.x0, n1 = xmajor ? l.y1 : l.x1;
        const double ideal = n0 + double(n1 - n0) * (m - m0) / (m1 - m0);
        const int otherextent = xmajor ? H : W;
        // The ideal position must round to a pixel inside the bitmap. Exactly -0.5, or half a
        // pixel before the far edge, is left out because a rasteriser may round it either way.
        const bool visible = m >= 0 && m < extent && ideal > -0.5 && ideal < otherextent - 0.5;
        if (!halfopen(m, m0, m1) || !visible)
            continue;
        // Zero here means a gap in the line and two means a doubled pixel.
        EXPECT_EQ(perstep[m], 1) << "step " << m;
    }
    // The ends are only looked up when they lie in the bitmap. In the two clipped cases neither
    // end does, so only the pen position is checked there.
    auto inside = [](int x, int y) { return x >= 0 && x < W && y >= 0 && y < H; };
    if (inside(l.x0, l.y0)) {
        EXPECT_EQ(b.pixel(l.x0, l.y0), red) << "start pixel";
    }
    if (inside(l.x1, l.y1)) {
        EXPECT_EQ(b.pixel(l.x1, l.y1), black) << "end pixel";
    }
    EXPECT_EQ(c.penx(), l.x1);
    EXPECT_EQ(c.peny(), l.y1);
}

// Shallow and steep lines each run in all four diagonal directions, which covers the eight
// octants, and the reversed pairs show that the excluded end follows the drawing direction.
INSTANTIATE_TEST_SUITE_P(
    Canvas, SlopedLines,
    ::testing::Values(
        SlopedLine{"ShallowDownRight", 1, 2, 20, 9}, SlopedLine{"ShallowUpLeft", 20, 9, 1, 2},
        SlopedLine{"ShallowUpRight", 1, 9, 20, 2}, SlopedLine{"ShallowDownLeft", 20, 2, 1, 9},
        SlopedLine{"SteepDownRight", 3, 0, 8, 15}, SlopedLine{"SteepUpLeft", 8, 15, 3, 0},
        SlopedLine{"SteepUpRight", 3, 15, 8, 0}, SlopedLine{"SteepDownLeft", 8, 0, 3, 15},
        SlopedLine{"Diagonal", 2, 2, 12, 12}, SlopedLine{"DiagonalBack", 12, 12, 2, 2},
        SlopedLine{"OneStepDown", 4, 4, 5, 5}, SlopedLine{"OneColumnSteep", 4, 0, 5, 14},
        SlopedLine{"ClippedAtBothEnds", -10, -10, 25, 25},
        SlopedLine{"ClippedSteep", 2, -20, 14, 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasLines, SegmentsJoinWithoutGapsOrDoublePaint) {
    // Each lineto starts where the last one ended, and its start pixel is the previous end.
    Bitmap b = smallbitmap();
    Canvas c(b);
    c.setpencolor(quindle::clRed);
    c.moveto(2, 2);
    c.lineto(10, 2);
    c.lineto(10, 8);
    c.lineto(2, 8);
    c.lineto(2, 2);
    // The whole outline is expected, corners included. Each corner is left out by the segment that
    // ends on it and painted by the one that starts there; (2,2) was painted by the first segment.
    EXPECT_TRUE(pixelsmatch(b, [](int x, int y) {
        const bool edge =
            ((y == 2 || y == 8) && x >= 2 && x <= 10) || ((x == 2 || x == 10) && y >= 2 && y <= 8);
        return edge ? red : black;
    }));
}

// A plain Bresenham walk, one clipped pixel at a time, that stops before the end pixel: the
// pixels the canvas's run-by-run lines must give.
void referenceline(Bitmap& b, int x0, int y0, int x1, int y1, std::uint8_t index) {
    // dx is kept positive and dy negative, so a single err can track both axes.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // Testing before painting is what leaves out the end pixel, and a segment of zero length
    // paints nothing.
    while (x0 != x1 || y0 != y1) {
        // A negative coordinate becomes a huge unsigned number, so one comparison rejects both
        // sides. The walk itself goes on outside the bitmap, which keeps err right when the line
        // enters.
        if (unsigned(x0) < unsigned(b.width()) && unsigned(y0) < unsigned(b.height()))
            b.setpixel(x0, y0, index);
        // Both tests below must use this one value, because a diagonal step passes both. From
        // (0,0) to (3,1), err starts at 2 and the walk paints (0,0), (1,0) and (2,1).
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Random segments of every slope, each on a fresh bitmap so that a wrong pixel is not hidden by
// an earlier line: ends inside, just outside, and far outside the bitmap (as the spectrum's
// curve goes with a small gain), in bitmaps of the screen's shape and of odd small sizes.
TEST(CanvasLines, RunsGiveThePixelsOfAPlainPerPixelWalk) {
    struct Area {
        int w, h, reach; // ends range over -reach .. size + reach
    };
    const Area areas[] = {{W, H, 0},       {W, H, 6}, {W, H, 200}, {240, 256, 40},
                          {64, 64, 20000}, {1, 1, 3}, {1, 9, 4},   {9, 1, 4}};
    std::uint32_t seed = 12345;
    // Returns a number from lo to hi, both included, so hi must not be below lo. The seed wraps
    // around as unsigned arithmetic allows, and the shift drops the low bits, which repeat quickly
    // in such a generator. The fixed seed makes each run draw the same segments.
    auto next = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + int((seed >> 8) % std::uint32_t(hi - lo + 1));
    };
    for (const Area& a : areas)
        for (int i = 0; i < 4000; ++i) {
            const int x0 = next(-a.reach, a.w - 1 + a.reach),
                      y0 = next(-a.reach, a.h - 1 + a.reach);
            // Every third segment stays short, where rounding at the run ends matters most.
            const int span = i % 3 == 0 ? 3 : a.w + a.h + 2 * a.reach;
            // The second end is chosen around the first, so it may lie farther out than reach.
            // Even with a reach of 0 this gives lines that leave the bitmap.
            const int x1 = next(x0 - span, x0 + span), y1 = next(y0 - span, y0 + span);
            // The reference bitmap is copied before anything is drawn, so both start out equal.
            Bitmap got(a.w, a.h, 4, quindle::standardpalette16(), black);
            Bitmap want = got;
            Canvas c(got);
            c.setpencolor(quindle::clRed);
            c.moveto(x0, y0);
            c.lineto(x1, y1);
            referenceline(want, x0, y0, x1, y1, red);
            // Stops at the first mismatch and prints the size and both ends, enough to repeat that
            // one segment.
            ASSERT_TRUE(pixelsmatch(got, [&](int x, int y) { return want.pixel(x, y); }))
                << a.w << "x" << a.h << ": (" << x0 << "," << y0 << ") to (" << x1 << "," << y1
                << ")";
            EXPECT_EQ(c.penx(), x1);
            EXPECT_EQ(c.peny(), y1);
        }
}

// A trace of joined segments over earlier drawing, as the renderer paints it.
TEST(CanvasLines, AJoinedTraceOverEarlierPixelsMatchesThePlainWalk) {
    std::uint32_t seed = 99;
    auto level = [&] {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % 256u);
    };
    Bitmap got(240, 256, 4, quindle::standardpalette16(), black);
    Canvas c(got);
    c.setpencolor(quindle::clBlue);
    c.moveto(0, 70);
    c.lineto(239, 70);
    // Copied after the blue line is drawn, so both bitmaps share it and the comparison is about
    // the trace alone.
    Bitmap want = got;
    c.setpencolor(quindle::clLime);
    int y = 255 - level();
    // The trace begins five columns left of the bitmap, so it has to be clipped on its way in.
    c.moveto(-5, y);
    int x = -5;
    for (int i = 0; i < 300; ++i) {
        // x advances by 1, 2 and 3 in turn, so 300 segments run from -5 to 595, far past the right
        // edge. Every seventeenth point lies above the bitmap, which makes the trace leave and
        // re-enter through the top row.
        const int nx = x + 1 + i % 3, ny = i % 17 == 0 ? -30 : 255 - level();
        // The canvas continues from its own pen, while the reference is told the start. A pen that
        // ended at a clipped point would show up in the next segment.
        c.lineto(nx, ny);
        referenceline(want, x, y, nx, ny, lime);
        x = nx;
        y = ny;
    }
    EXPECT_TRUE(pixelsmatch(got, [&](int px, int py) { return want.pixel(px, py); }));
}

struct Rect {
    const char* name;
    int l, t, r, b;
};

void PrintTo(const Rect& c, std::ostream* os) {
    *os << c.name;
}

class FillRects : public ::testing::TestWithParam<Rect> {};

TEST_P(FillRects, PaintTheHalfOpenRectangleInsideTheBitmap) {
    const Rect& rc = GetParam();
    Bitmap b = smallbitmap();
    Canvas c(b);
    c.setbrushcolor(quindle::clBlue);
    c.fillrect(rc.l, rc.t, rc.r, rc.b);
    // The comparisons are used as they stand, without swapping sides, so an inverted rectangle
    // such as 7 to 2 expects no paint, just like one of zero width or height.
    EXPECT_TRUE(pixelsmatch(b, [&](int x, int y) {
        return rc.l <= x && x < rc.r && rc.t <= y && y < rc.b ? blue : black;
    }));
}

INSTANTIATE_TEST_SUITE_P(Canvas, FillRects,
                         ::testing::Values(Rect{"Inside", 2, 3, 7, 9}, Rect{"OnePixel", 5, 5, 6, 6},
                                           Rect{"WholeBitmap", 0, 0, W, H},
                                           Rect{"LargerThanTheBitmap", -5, -5, W + 5, H + 5},
                                           Rect{"OverTheTopLeft", -3, -3, 4, 4},
                                           Rect{"OverTheBottomRight", 20, 12, 30, 30},
                                           Rect{"ZeroWidth", 5, 5, 5, 9},
                                           Rect{"ZeroHeight", 5, 5, 9, 5},
                                           Rect{"Inverted", 7, 9, 2, 3},
                                           Rect{"Outside", W, 0, W + 4, H}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    int x, y;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class TextOut : public ::testing::TestWithParam<TextCase> {};

// Rebuilds the expected picture from the font's own table, so the test holds for whatever shapes
// the glyphs have.
TEST_P(TextOut, FillsTheWholeCellThenDrawsTheGlyphs) {
    const TextCase& t = GetParam();
    const Font& f = quindle::defaultfont();
    Bitmap b = smallbitmap();
    Canvas c(b);
    c.setbrushcolor(quindle::clBlue);
    c.setfontcolor(quindle::clWhite);
    c.textout(t.x, t.y, t.text);
    const std::string text = t.text;
    EXPECT_TRUE(pixelsmatch(b, [&](int x, int y) {
        // Pixels outside the text cell keep the old black. This test also keeps y - t.y between 0
        // and cellheight - 1, which the row lookup below needs.
        if (y < t.y || y >= t.y + Font::cellheight || x < t.x || x >= t.x + f.textwidth(text))
            return black;
        int gx = t.x;
        // Walks the advances until it reaches the glyph whose cell holds x. The unsigned type
        // keeps bytes from 0x80 up from turning into negative numbers.
        for (unsigned char ch : text) {
            const quindle::Glyph& g = f.glyph(ch);
            // Bit 0 of a row is its leftmost pixel. For text starting at x = -4, screen column 0
            // reads bit 4 of the first glyph, so clipping must skip columns and not shift the
            // glyph.
            if (x < gx + g.width)
                return (g.rows[y - t.y] >> (x - gx)) & 1u ? white : blue;
            gx += g.width;
        }
        return blue;
    }));
    // The pen moves right by the full advance, even past the edge, and stays on the top row of the
    // cell. Empty text leaves it at the given position.
    EXPECT_EQ(c.penx(), t.x + f.textwidth(text));
    EXPECT_EQ(c.peny(), t.y);
}

// The digits of "192" are 6 wide each, so from x = 14 the text would reach 32 and is cut at 24.
// The blank cases show that a glyph without ink still fills its cell with the brush colour.
INSTANTIATE_TEST_SUITE_P(Canvas, TextOut,
                         ::testing::Values(TextCase{"Inside", 1, 1, "12"},
                                           TextCase{"BeyondTheRightEdge", 14, 0, "192"},
                                           TextCase{"BeyondTheBottomEdge", 0, 8, "64"},
                                           TextCase{"LeftOfTheEdge", -4, 2, "0.5 V"},
                                           TextCase{"LeadingBlank", 2, 2, " 12"},
                                           TextCase{"OnlyBlanks", 3, 1, "   "},
                                           TextCase{"Empty", 3, 1, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasColours, ColoursOfTheScreenAreExactPaletteEntries) {
    // The six colours map to their own entries of the 16-colour table, never to a neighbour.
    Bitmap b = smallbitmap();
    Canvas c(b);
    const struct {
        quindle::Rgb colour;
        std::uint8_t index;
    } rows[] = {{quindle::clBlack, black}, {quindle::clGray, gray}, {quindle::clRed, red},
                {quindle::clLime, lime},   {quindle::clBlue, blue}, {quindle::clWhite, white}};
    // The line from (0,0) to (1,0) paints only pixel (0,0), which each row overwrites, so the
    // pixel shows the index chosen for the current pen colour.
    for (const auto& r : rows) {
        c.setpencolor(r.colour);
        c.moveto(0, 0);
        c.lineto(1, 0);
        EXPECT_EQ(b.pixel(0, 0), r.index);
        EXPECT_EQ(b.indexof(r.colour), r.index);
    }
}

} // namespace
