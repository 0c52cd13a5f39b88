// Drawing on a Bitmap with the pixel rules the screen and spectrum pictures rely on.
#pragma once

#include <cstdint>
#include <string_view>

#include "bitmap.h"
#include "font.h"

namespace quindle {

// A canvas keeps its colours and current position between calls. Every colour is looked up in
// the bitmap's palette once, when it is set. Everything outside the bitmap is clipped.
//   fillrect(l, t, r, b): paints l <= x < r, t <= y < b in the brush colour.
//   moveto(x, y):         sets the current position, paints nothing.
//   lineto(x, y):         paints the start pixel and every pixel up to, but not including,
//                         (x, y) in the pen colour; (x, y) becomes the current position.
//   textout(x, y, s):     fills the text cell (text width by 13 rows) in the brush colour, then
//                         draws the glyphs in the font colour; the position moves to its end.
class Canvas {
public:
    explicit Canvas(Bitmap& target) : bmp_(&target) {}

    void setpencolor(Rgb c) { pen_ = bmp_->nearestindex(c); }
    void setbrushcolor(Rgb c) { brush_ = bmp_->nearestindex(c); }
    void setfontcolor(Rgb c) { font_ = bmp_->nearestindex(c); }

    void fillrect(int left, int top, int right, int bottom);
    void moveto(int x, int y) {
        x_ = x;
        y_ = y;
    }
    void lineto(int x, int y);
    void textout(int x, int y, std::string_view text);

    int penx() const { return x_; }
    int peny() const { return y_; }

private:
    void paintline(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
    void plot(int x, int y, std::uint8_t index) {
        if (unsigned(x) < unsigned(bmp_->width()) && unsigned(y) < unsigned(bmp_->height()))
            bmp_->setpixel(x, y, index);
    }

    Bitmap* bmp_;
    std::uint8_t pen_ = 0, brush_ = 0, font_ = 0;
    int x_ = 0, y_ = 0;
};

} // namespace quindle
