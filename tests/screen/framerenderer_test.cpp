// The frame renderer: every pixel of the screen for the overlay, the trace and the trigger mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "acquisition.h"
#include "font.h"
#include "framerenderer.h"
#include "pixelcheck.h"

namespace {

using namespace pixelcheck;
using quindle::Bitmap;
using quindle::CursorReadouts;
using quindle::Font;
using quindle::renderframe;

// Turns a level into a screen row: 255 is row 0 at the top, 0 is row 255 at the bottom, and 100 is
// row 155. The mapping is its own inverse, so row(248) is 7 and row(7) is 248. Levels outside
// 0..255 give rows off the bitmap, which some tests use to hide the trigger mark.
constexpr int row(int level) {
    return 255 - level;
}

// A frame whose neighbouring samples differ by at most one level: each of its segments then
// paints exactly its start pixel, whatever the rasteriser does with sloped lines.
std::array<std::uint8_t, 240> gentleframe(unsigned seed, int start) {
    // The standard fixes the output of mt19937, and the step below takes it modulo 3 without a
    // distribution, so a seed gives the same frame with every standard library.
    std::mt19937 rng(seed);
    std::array<std::uint8_t, 240> s{};
    int level = start;
    for (auto& v : s) {
        // The first value is stored before any clamping, so start itself must lie in 0..255.
        v = std::uint8_t(level);
        // rng() % 3 is 0, 1 or 2 and becomes a step of -1, 0 or 1. The conversion to int comes
        // before the subtraction because the generator's type is unsigned and 0 - 1 would wrap. At
        // either end of the range the clamp turns an outward step into no step.
        level = std::clamp(level + int(rng() % 3) - 1, 0, 255);
    }
    return s;
}

// The state of a new window with a frame on its way.
TScopeState windowstate() {
    // The cursors are not set here and keep what a new TScopeState holds; cases that depend on
    // their place set them.
    TScopeState s;
    s.showtext = true;
    s.triglevel = 127;
    s.timebase = 3;
    s.vrange = 1;
    s.samples = gentleframe(1, 140);
    return s;
}

// The scale texts and where they go; the last ones are drawn last.
struct Cell {
    // Top left corner of the cell in bitmap pixels; its width follows from the text and its height
    // is the font's fixed cell height.
    int x, y;
    std::string text;
};

// Order matters, because ExpectedScreen searches from the back and a later cell wins where two
// overlap. The texts at the left edge start one row below their grid line: "192" at y 64 belongs
// to row(192) = 63.
std::vector<Cell> textcells(const TScopeState& s, const std::string& label) {
    std::vector<Cell> cells{{0, 64, "192"},    {0, 128, "128"},   {0, 192, "64"}, {50, 242, "64"},
                            {108, 242, "128"}, {172, 242, "192"}, {1, 1, label},  {1, 242, "0"}};
    // A timebase without a table row yields a null pointer, and the span text is then left out.
    if (const quindle::Timebase* tb = quindle::timebaseat(s.timebase))
        cells.push_back({tb->spanx, 242, tb->span});
    return cells;
}

// -1 outside the text cell, else whether (x, y) is ink of its glyphs.
int textpixel(const Cell& c, int x, int y) {
    const Font& f = quindle::defaultfont();
    // The box is half open: row y + cellheight and column x + textwidth are already outside.
    if (y < c.y || y >= c.y + Font::cellheight || x < c.x || x >= c.x + f.textwidth(c.text))
        return -1;
    int gx = c.x;
    // Walks the glyphs from left to right with gx as the left edge of the current one. The
    // unsigned type keeps character codes above 127 from turning negative before the glyph lookup.
    for (unsigned char ch : c.text) {
        const quindle::Glyph& g = f.glyph(ch);
        // The first glyph whose right edge lies beyond x holds the pixel. Bit 0 of a glyph row is
        // its leftmost pixel, hence the shift by x - gx.
        if (x < gx + g.width)
            return int(g.rows[y - c.y] >> (x - gx)) & 1;
        gx += g.width;
    }
    // An empty text has no glyph to hit, so it ends here or at the box test and counts as outside
    // everywhere.
    return -1;
}

// What each pixel of a frame with a gentle trace must be, from the topmost layer down.
struct ExpectedScreen {
    // The cells are laid out once here, not again for each of the 240 x 256 pixels.
    ExpectedScreen(const TScopeState& state, std::string label)
        : s(state), cells(textcells(state, label)) {}

    // The first layer that claims the pixel decides its colour, so the order of these tests is the
    // reverse of the visible stacking: mark, trace, texts, grid, cursors, background. Swapping two
    // of them changes the expectation wherever those layers cross.
    std::uint8_t operator()(int x, int y) const {
        const std::uint8_t background = s.whitescreen ? white : black;
        // The mark is eight pixels long, columns 0 to 7, and covers the trace. A trigger level
        // outside 0..255 matches no row.
        if (y == row(s.triglevel) && x <= 7)
            return red;
        // One pixel per column is enough only for a gentle trace. Column 239 has none, since the
        // last segment leaves out its end point.
        if (x <= 238 && y == row(s.samples[x]))
            return s.whitescreen ? black : lime;
        // With the overlay off, texts, grid and cursors all vanish together; the mark and the
        // trace have been decided above.
        if (!s.showtext)
            return background;
        // A cell is opaque: a pixel inside it without ink is background and hides the grid and
        // cursors behind it. A result of -1 passes the question on to the cell drawn before.
        for (auto c = cells.rbegin(); c != cells.rend(); ++c)
            if (const int ink = textpixel(*c, x, y); ink >= 0)
                return ink ? gray : background;
        // The grid rows are row(192), row(128) and row(64). They stop at column 238, while columns
        // 63 and 127 stop at row 254 and column 191 runs through to row 255.
        const bool gridrow = (y == 63 || y == 127 || y == 191) && x <= 238;
        const bool gridcolumn = ((x == 63 || x == 127) && y <= 254) || x == 191;
        if (gridrow || gridcolumn)
            return gray;
        // vcur1 and vcur2 are levels and give horizontal lines; hcur1 and hcur2 are plain column
        // numbers. The grid was tested first, so a crossing is gray.
        const bool vcursor = (y == row(s.vcur1) || y == row(s.vcur2)) && x <= 238;
        const bool hcursor = (x == s.hcur1 || x == s.hcur2) && y <= 254;
        return vcursor || hcursor ? blue : background;
    }

    // Held by value, because pixelsmatch takes the predicate by value and the copy must not depend
    // on the caller's state.
    TScopeState s;
    std::vector<Cell> cells;
};

struct FrameCase {
    // Also serves as the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Edits the window defaults in place. The label is a separate argument because renderframe
    // takes it apart from the state.
    std::function<void(TScopeState&, std::string&)> setup;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(WholeFrames, EveryPixelIsWhatItsTopmostLayerMakesIt) {
    TScopeState s = windowstate();
    std::string label = "5 V";
    // Must run before both the drawing and the model, so that the two see the same state and
    // label.
    GetParam().setup(s, label);
    Bitmap screen = quindle::blankscreen();
    renderframe(screen, s, label);
    EXPECT_TRUE(pixelsmatch(screen, ExpectedScreen(s, label)));
}

// Gives a trace that is one horizontal line on row(level), columns 0 to 238.
void flat(TScopeState& s, int level) {
    s.samples.fill(std::uint8_t(level));
}

INSTANTIATE_TEST_SUITE_P(Screen, WholeFrames,
                         ::testing::
                             Values(FrameCase{"WindowDefaults", [](TScopeState&, std::string&) {}},
                                    FrameCase{
                                        "WhiteScheme",
                                        [](TScopeState& s, std::string&) { s.whitescreen = true; }},
                                    FrameCase{"OverlayOff",
                                              [](TScopeState& s, std::string&) {
                                                  s.showtext = false;
                                                  // These would be row 155 and column 100, yet no blue
                                                  // may appear on either.
                                                  s.vcur1 = s.vcur2 = 100;
                                                  s.hcur1 = s.hcur2 = 100;
                                              }},
                                    FrameCase{"OverlayOffWhite",
                                              [](TScopeState& s, std::string&) {
                                                  s.showtext = false;
                                                  s.whitescreen = true;
                                              }},
                                    FrameCase{"CursorsOnTheEdges",
                                              [](TScopeState& s, std::string&) {
                                                  // Rows 0 and 255 and columns 0 and 239: the
                                                  // outermost lines of the bitmap on all four sides.
                                                  s.vcur1 = 255;
                                                  s.vcur2 = 0;
                                                  s.hcur1 = 0;
                                                  s.hcur2 = 239;
                                              }},
                                    FrameCase{"HorizontalCursorsBeyondTheRightEdge",
                                              [](TScopeState& s, std::string&) {
                                                  // The bitmap's last column is 239, so 240 lies just
                                                  // past it and draws nothing.
                                                  s.hcur1 = s.hcur2 = 240;
                                              }},
                                    FrameCase{"CursorUnderTheTopScaleText",
                                              [](TScopeState& s, std::string&) { s.vcur1 = 185; }},
                                    FrameCase{"CursorsOnTheGrid",
                                              [](TScopeState& s, std::string&) {
                                                  // Levels 192 and 64 are rows 63 and 191, and both
                                                  // columns are grid columns too. Gray covers every
                                                  // cursor, so no blue is expected anywhere.
                                                  s.vcur1 = 192;
                                                  s.vcur2 = 64;
                                                  s.hcur1 = 127;
                                                  s.hcur2 = 191;
                                              }},
                                    FrameCase{"CursorsThroughTheSpanText",
                                              [](TScopeState& s, std::string&) {
                                                  s.timebase = 2;
                                                  s.hcur1 = 206;
                                                  s.hcur2 = 215;
                                                  // row() is used backwards here: the level becomes 7,
                                                  // whose line runs on row 248, inside the texts that
                                                  // begin at row 242.
                                                  s.vcur1 = row(248);
                                              }},
                                    FrameCase{"CursorsThroughTheRangeLabel",
                                              [](TScopeState& s, std::string& label) {
                                                  label = "20 V";
                                                  // Row 5 and column 3 both cross the label cell that
                                                  // starts at (1, 1).
                                                  s.vcur1 = 250;
                                                  s.hcur1 = 3;
                                              }},
                                    FrameCase{"Timebase0",
                                              [](TScopeState& s, std::string& l) {
                                                  s.timebase = 0, l = "0.5 V";
                                              }},
                                    FrameCase{
                                        "Timebase1",
                                        [](TScopeState& s, std::string& l) {
                                            s.timebase = 1, l = "10 V";
                                        }},
                                    FrameCase{
                                        "Timebase4",
                                        [](TScopeState& s, std::string& l) {
                                            s.timebase = 4, l = "20 V";
                                        }},
                                    FrameCase{"Timebase5",
                                              [](TScopeState& s, std::string&) { s.timebase = 5; }},
                                    FrameCase{"Timebase6",
                                              [](TScopeState& s, std::string&) { s.timebase = 6; }},
                                    FrameCase{
                                        "TimebaseWithoutARow",
                                        [](TScopeState& s, std::string&) { s.timebase = 7; }},
                                    FrameCase{
                                        "EmptyRangeLabel",
                                        [](TScopeState&, std::string& label) { label.clear(); }},
                                    FrameCase{
                                        "FlatFrameAtTheTriggerLevel",
                                        [](TScopeState& s, std::string&) {
                                            // Mark and trace share row 155: columns 0 to 7 must be
                                            // red and 8 to 238 lime.
                                            flat(s, 100);
                                            s.triglevel = 100;
                                        }},
                                    FrameCase{"FlatFrameOnTheTopRow",
                                              [](TScopeState& s, std::string&) {
                                                  // Trace, cursor and mark all fall on row 0, so the
                                                  // cursor is hidden completely.
                                                  flat(s, 255);
                                                  s.vcur1 = 255;
                                                  s.triglevel = 255;
                                              }},
                                    FrameCase{"FlatFrameOnTheBottomRow",
                                              [](TScopeState& s, std::string&) {
                                                  // All three now fall on row 255, and in the white
                                                  // scheme the trace is black.
                                                  flat(s, 0);
                                                  s.vcur1 = 0;
                                                  s.triglevel = 0;
                                                  s.whitescreen = true;
                                              }},
                                    FrameCase{"TraceThroughTheScaleTexts",
                                              [](TScopeState& s, std::string&) {
                                                  // Starts at level 7, which is row 248, so the trace
                                                  // runs over the bottom texts and must stay on top of
                                                  // their ink.
                                                  s.samples = gentleframe(7, row(248));
                                              }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Single pixels that the rules fix, checked without the model above.
TEST(ScreenPixels, EndsOfTheCursorAndGridLines) {
    TScopeState s = windowstate();
    s.vcur1 = 0;   // row 255
    s.vcur2 = 255; // row 0
    s.hcur1 = 0;
    s.hcur2 = 240;
    flat(s, 100); // row 155
    Bitmap b = quindle::blankscreen();
    renderframe(b, s, "5 V");
    // Literal values, worked out by hand. For example (63, 255) is blue because that grid column
    // stops at 254 and leaves row 255 to the level 0 cursor, and (0, 0) is free of text because
    // the label starts at column 1.
    const struct {
        int x, y;
        std::uint8_t index;
    } pixels[] = {
        {0, 255, blue},   {238, 255, blue},  {239, 255, black}, // level 0: the bottom row
        {238, 0, blue},   {239, 0, black},   {0, 0, blue},      // level 255: the top row
        {0, 254, blue},   {0, 62, blue},     {0, 63, gray},     // hcur 0: column 0
        {191, 255, gray}, {191, 254, gray},  {191, 0, gray},    // the long grid column
        {63, 255, blue},  {127, 255, blue},  {63, 254, gray},   // its sisters stop at 254
        {127, 254, gray}, {238, 63, gray},   {239, 63, black},  // grid rows end at 238
        {238, 191, gray}, {239, 191, black},                    //
        {0, 128, red},    {7, 128, red},                        // trigger 127 over "128"
        {238, 155, lime}, {239, 155, black},                    // the last sample's pixel
    };
    for (const auto& p : pixels)
        EXPECT_EQ(b.pixel(p.x, p.y), p.index) << "(" << p.x << "," << p.y << ")";
    // The mark ends at column 7. What follows depends on the glyphs of "128", so only red is ruled
    // out.
    EXPECT_NE(b.pixel(8, 128), red);
    // Nothing of column 240 shows: the only blue in column 239 is where vertical cursors
    // would cross it, and they stop at 238.
    for (int y = 0; y < 256; ++y)
        EXPECT_NE(b.pixel(239, y), blue) << y;
}

TEST(ScreenPixels, OpaqueTextCellsInterruptCursorLines) {
    const Font& f = quindle::defaultfont();
    TScopeState s = windowstate();
    s.vcur1 = 185; // row 70, under "192" at (0, 64)
    // hcur2 stays off the screen; hcur1 is moved to column 206 below and is the only vertical blue
    // line.
    s.hcur1 = s.hcur2 = 240;
    s.timebase = 2; // " 12 ms" at x 205
    s.hcur1 = 206;  // under its leading blank
    // Level 20 is row 235, clear of row 70 and above the bottom texts.
    flat(s, 20);
    Bitmap b = quindle::blankscreen();
    renderframe(b, s, "5 V");
    // Within the cell a pixel is ink or background, so the loop only excludes blue; from column w
    // on the cursor must be back, except where a grid column covers it.
    const int w = f.textwidth("192");
    for (int x = 0; x < w; ++x)
        EXPECT_NE(b.pixel(x, 70), blue) << x;
    for (int x = w; x <= 238; ++x)
        EXPECT_EQ(b.pixel(x, 70), x == 63 || x == 127 || x == 191 ? gray : blue) << x;
    for (int y = 242; y < 242 + Font::cellheight; ++y)
        EXPECT_EQ(b.pixel(206, y), black) << y;
    // The row just above the cell still shows the cursor, so the black below comes from the cell
    // and not from a missing line.
    EXPECT_EQ(b.pixel(206, 241), blue);
}

// Any frame: each segment paints its start pixel, and whatever it paints lies in its own two
// columns between its two rows.
void expecttrace(const Bitmap& b, const TScopeState& s) {
    // Inclusive at both ends and indifferent to the order of a and b, since a segment may rise or
    // fall.
    auto between = [](int v, int a, int b) { return std::min(a, b) <= v && v <= std::max(a, b); };
    EXPECT_TRUE(pixelsmatch(b, [&](int x, int y) -> int {
        // Where the rasteriser has a choice, the expectation is taken from the pixel itself: lime
        // and black both pass, any other colour fails.
        const int got = b.pixel(x, y);
        if (x <= 238 && y == row(s.samples[x]))
            return lime;
        // left is the segment arriving from column x - 1, right the one leaving for x + 1. The
        // bounds on x also keep the sample index within 0..239.
        const bool left = x >= 1 && between(y, row(s.samples[x - 1]), row(s.samples[x]));
        const bool right = x <= 238 && between(y, row(s.samples[x]), row(s.samples[x + 1]));
        return (left || right) && got == lime ? lime : black;
    }));
    // The check above accepts lime here, as the pixel lies in the last segment's box, so the
    // unpainted end point needs its own test.
    EXPECT_EQ(b.pixel(239, row(s.samples[239])), black) << "the end of the last segment";
    // A jump leaves no gap: every row it passes through is painted in one of its columns.
    for (int x = 1; x < 240; ++x) {
        const int y0 = row(s.samples[x - 1]), y1 = row(s.samples[x]);
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
            // The last segment's end point is never painted, and no further segment starts there
            // to fill it.
            if (x == 239 && y == y1)
                continue;
            EXPECT_TRUE(b.pixel(x - 1, y) == lime || b.pixel(x, y) == lime)
                << "gap at column " << x << " row " << y;
        }
    }
}

TEST(ScreenTrace, SquareWaveJumpsBetweenTheTopAndTheBottomRow) {
    TScopeState s;
    // row(-1) is 256, one below the last row.
    s.triglevel = -1; // the mark off the screen, so that only the trace is drawn
    // Blocks of 20 samples: 0 to 19 are at 255, 20 to 39 at 0, and so on. Sample 239 falls in the
    // twelfth block and is 0, so the trace ends at row 255.
    for (int i = 0; i < 240; ++i)
        s.samples[i] = (i / 20) % 2 ? 0 : 255;
    Bitmap b = quindle::blankscreen();
    EXPECT_FALSE(renderframe(b, s, "5 V").has_value());
    expecttrace(b, s);
    EXPECT_EQ(b.pixel(0, 0), lime);    // a sample of 255 on row 0
    EXPECT_EQ(b.pixel(25, 255), lime); // a sample of 0 on row 255
    EXPECT_EQ(b.pixel(239, 255), black);
}

TEST(ScreenTrace, RandomFramesStayBetweenNeighbouringSamples) {
    std::mt19937 rng(20240601);
    for (int n = 0; n < 20; ++n) {
        TScopeState s;
        // row(300) is -45, which hides the mark above the screen instead of below it.
        s.triglevel = 300;
        for (auto& v : s.samples)
            v = std::uint8_t(rng());
        Bitmap b = quindle::blankscreen();
        renderframe(b, s, "");
        // Adds the frame number to failures reported from inside the helper.
        SCOPED_TRACE(n);
        expecttrace(b, s);
    }
}

TEST(ScreenReadouts, AreTheCursorValuesAndTheirDifferences) {
    const struct {
        std::int32_t vcur1, vcur2, hcur1, hcur2;
        // Each triple is first, second, first minus second, with its sign: 10 and 47 give -37, 30
        // and 5 give 25. A cursor at 240 is off the screen but still reported.
        CursorReadouts want;
    } rows[] = {
        {0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
        {10, 47, 30, 5, {10, 47, -37, 30, 5, 25}},
        {100, 100, 240, 240, {100, 100, 0, 240, 240, 0}},
        {255, 0, 240, 0, {255, 0, 255, 240, 0, 240}},
        {0, 255, 0, 240, {0, 255, -255, 0, 240, -240}},
    };
    for (const auto& r : rows) {
        TScopeState s = windowstate();
        s.vcur1 = r.vcur1;
        s.vcur2 = r.vcur2;
        s.hcur1 = r.hcur1;
        s.hcur2 = r.hcur2;
        Bitmap b = quindle::blankscreen();
        EXPECT_EQ(renderframe(b, s, "5 V"), r.want) << r.vcur1 << " " << r.vcur2;
        // Without the overlay there is nothing new for the window to show.
        s.showtext = false;
        EXPECT_EQ(renderframe(b, s, "5 V"), std::nullopt);
    }
}

TEST(ScreenFrames, NothingOfThePreviousFrameSurvives) {
    TScopeState busy = windowstate();
    busy.whitescreen = true;
    busy.vcur1 = 30;
    busy.hcur1 = 30;
    busy.timebase = 6;
    TScopeState plain = windowstate();
    // Without the overlay nearly the whole screen is background, so leftovers of the busy frame's
    // white, texts, grid or cursors would show.
    plain.showtext = false;
    plain.samples = gentleframe(3, 60);

    Bitmap reused = quindle::blankscreen();
    renderframe(reused, busy, "20 V");
    renderframe(reused, plain, "5 V");
    Bitmap fresh = quindle::blankscreen();
    renderframe(fresh, plain, "5 V");
    EXPECT_EQ(reused, fresh);

    // The same on a bitmap full of every other colour.
    Bitmap dirty(240, 256, 4, quindle::standardpalette16(), 13);
    renderframe(dirty, plain, "5 V");
    EXPECT_EQ(dirty, fresh);
}

TEST(ScreenFrames, TheScreenBitmapKeepsItsFormat) {
    Bitmap b = quindle::blankscreen();
    EXPECT_EQ(b.width(), 240);
    EXPECT_EQ(b.height(), 256);
    EXPECT_EQ(b.bitsperpixel(), 4);
    EXPECT_EQ(b.palette(), quindle::standardpalette16());
    EXPECT_TRUE(pixelsmatch(b, [](int, int) { return black; }));
    // The format is checked again after drawing, since renderframe works on the caller's bitmap.
    renderframe(b, windowstate(), "5 V");
    EXPECT_EQ(b.width(), 240);
    EXPECT_EQ(b.height(), 256);
    EXPECT_EQ(b.bitsperpixel(), 4);
    EXPECT_EQ(b.palette(), quindle::standardpalette16());
}

} // namespace
