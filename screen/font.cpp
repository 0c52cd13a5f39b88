// Glyph lookup for the screen font; the glyph table itself is in fontdata.inc.
#include "font.h"

namespace quindle {
namespace {
#include "fontdata.inc"
} // namespace

const Glyph& Font::glyph(unsigned char c) const {
    if (c < 0x20 || c > 0x7E)
        c = '?';
    return glyphs[c - 0x20];
}

int Font::textwidth(std::string_view text) const {
    int w = 0;
    for (unsigned char c : text)
        w += glyph(c).width;
    return w;
}

const Font& defaultfont() {
    static const Font font;
    return font;
}

} // namespace quindle
