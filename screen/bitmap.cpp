// A palette bitmap in plain memory.
#include "bitmap.h"

#include <stdexcept>
#include <utility>

namespace quindle {

// Supplies the 16-colour table, checks the format of a new bitmap and turns colours into palette
// indices by exact or nearest match. Both searches run from the front, so the lowest index wins
// among equals.
const std::vector<Rgb>& standardpalette16() {
    static const std::vector<Rgb> table{
        {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
        {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
        {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
        {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};
    return table;
}

Bitmap::Bitmap(int width, int height, int bitsperpixel, std::vector<Rgb> palette, std::uint8_t fill)
    : width_(width), height_(height), bitsperpixel_(bitsperpixel), palette_(std::move(palette)),
      pixels_(std::size_t(width) * std::size_t(height), fill) {
    // A zero width or height is allowed and gives an empty bitmap. At 4 bits a palette of 16
    // entries passes and one of 17 throws.
    if (width < 0 || height < 0 || bitsperpixel < 1 || bitsperpixel > 8 || palette_.empty() ||
        palette_.size() > (std::size_t(1) << bitsperpixel) || fill >= palette_.size())
        throw std::invalid_argument("Invalid bitmap format");
}

int Bitmap::indexof(Rgb c) const {
    for (std::size_t i = 0; i < palette_.size(); ++i)
        if (palette_[i] == c)
            return int(i);
    return -1;
}

std::uint8_t Bitmap::nearestindex(Rgb c) const {
    std::size_t best = 0;
    long bestdistance = -1;
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const long dr = long(palette_[i].r) - c.r, dg = long(palette_[i].g) - c.g,
                   db = long(palette_[i].b) - c.b;
        const long d = dr * dr + dg * dg + db * db;
        // A negative bestdistance means no candidate yet. With the standard table, grey 0x90 is 3
        // * 16 * 16 = 768 from entry 8 and 3 * 48 * 48 = 6912 from entry 7, so 8 wins.
        if (bestdistance < 0 || d < bestdistance) {
            best = i;
            bestdistance = d;
        }
    }
    return std::uint8_t(best);
}

} // namespace quindle
