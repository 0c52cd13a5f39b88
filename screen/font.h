// The screen's bitmap font: printable ASCII glyphs in a 13-pixel cell, the same on every machine.
#pragma once

#include <cstdint>
#include <string_view>

namespace quindle {

struct Glyph {
    std::uint8_t width;     // advance and cell width in pixels, at most 16
    std::uint16_t rows[13]; // bit x set: pixel x from the cell's left edge is ink
};

class Font {
public:
    static constexpr int cellheight = 13;
    // Glyphs exist for 0x20..0x7E; any other byte is drawn as '?'.
    const Glyph& glyph(unsigned char c) const;
    int textwidth(std::string_view text) const;
};

// The default font of a new canvas: an 8-point sans-serif.
const Font& defaultfont();

} // namespace quindle
