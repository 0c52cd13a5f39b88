// The glyph table of the screen font.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "font.h"

namespace {

using quindle::Font;
using quindle::Glyph;

const Font& font() {
    return quindle::defaultfont();
}

// Counts the rows that have ink and reports the first and last of them. For a glyph without ink it
// returns 0 with top at cellheight and bottom at -1, so callers should not take a height from
// those.
int inkrows(const Glyph& g, int& top, int& bottom) {
    int n = 0;
    top = Font::cellheight;
    bottom = -1;
    for (int r = 0; r < Font::cellheight; ++r)
        if (g.rows[r]) {
            ++n;
            top = std::min(top, r);
            bottom = r;
        }
    return n;
}

TEST(FontTable, EveryGlyphFitsItsCellAndOnlyTheBlankIsEmpty) {
    for (int c = 0x20; c <= 0x7E; ++c) {
        const Glyph& g = font().glyph((unsigned char)c);
        SCOPED_TRACE(std::string("glyph '") + char(c) + "'");
        ASSERT_GE(g.width, 1);
        ASSERT_LE(g.width, 16);
        // Bit 0 is the leftmost pixel, so shifting by the width leaves only ink beyond the cell.
        // With a width of 6, bits 0 to 5 vanish and bit 6 would leave a 1.
        for (int r = 0; r < Font::cellheight; ++r)
            EXPECT_EQ(g.rows[r] >> g.width, 0u) << "ink right of the advance on row " << r;
        int top, bottom;
        // Comparing the two truths fails both for an empty letter and for a blank with ink.
        EXPECT_EQ(inkrows(g, top, bottom) == 0, c == ' ');
    }
}

TEST(FontTable, HasTheProportionsOfAnEightPointUiFont) {
    // The scale texts line up because every digit has the same advance.
    for (char d = '0'; d <= '9'; ++d)
        EXPECT_EQ(font().glyph(d).width, 6) << d;
    EXPECT_GE(font().glyph(' ').width, 3);
    EXPECT_LE(font().glyph(' ').width, 4);
    // Proportional: narrow and wide letters differ.
    EXPECT_LT(font().glyph('i').width, font().glyph('m').width);
    EXPECT_LT(font().glyph('l').width, font().glyph('W').width);
    // Digits and capitals stand on one baseline and are 7 or 8 rows high; descenders go below.
    int top, bottom;
    for (const char c : std::string("0123456789ABEHMVZ")) {
        inkrows(font().glyph(c), top, bottom);
        // With the last row at 10, a height of 7 or 8 puts the top at row 4 or 3.
        EXPECT_EQ(bottom, 10) << c;
        EXPECT_GE(bottom - top + 1, 7) << c;
        EXPECT_LE(bottom - top + 1, 8) << c;
    }
    for (const char c : std::string("gjpqy")) {
        inkrows(font().glyph(c), top, bottom);
        EXPECT_GT(bottom, 10) << c;
    }
}

TEST(FontTable, BytesOutsidePrintableAsciiAreDrawnAsQuestionMarks) {
    const Glyph& q = font().glyph('?');
    // The addresses are compared, so glyph() must return the same entry, not an equal copy.
    for (const unsigned char c : {0x00, 0x09, 0x1F, 0x7F, 0x80, 0xB5, 0xFF})
        EXPECT_EQ(&font().glyph(c), &q) << int(c);
    // The tilde and the blank are the two ends of the printable range, where an off-by-one in the
    // bounds would show.
    EXPECT_NE(&font().glyph('~'), &q);
    EXPECT_NE(&font().glyph(' '), &q);
}

TEST(FontTable, TextWidthIsTheSumOfTheAdvances) {
    EXPECT_EQ(font().textwidth(""), 0);
    EXPECT_EQ(font().textwidth("192"), 18);
    // The text holds two blanks, and its two digits add the 12.
    EXPECT_EQ(font().textwidth(" 12 ms"),
              2 * font().glyph(' ').width + 12 + font().glyph('m').width + font().glyph('s').width);
    EXPECT_EQ(font().textwidth("\x01"), font().glyph('?').width);
}

} // namespace
