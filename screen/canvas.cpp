// Drawing on a Bitmap: fill, lines without their end pixel, opaque text cells.
#include "canvas.h"

#include <algorithm>
#include <cstdlib>

namespace quindle {

void Canvas::fillrect(int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, bmp_->width());
    bottom = std::min(bottom, bmp_->height());
    if (left >= right)
        return;
    for (int y = top; y < bottom; ++y)
        std::fill(bmp_->row(y) + left, bmp_->row(y) + right, brush_);
}

void Canvas::lineto(int x, int y) {
    // Bresenham from the current position; the loop stops before the end pixel.
    int cx = x_, cy = y_;
    const int dx = std::abs(x - cx), dy = -std::abs(y - cy);
    const int sx = cx < x ? 1 : -1, sy = cy < y ? 1 : -1;
    int err = dx + dy;
    if (cx == x) {
        // Vertical lines are the most common kind here: no per-pixel error term.
        for (; cy != y; cy += sy)
            plot(cx, cy, pen_);
    } else if (cy == y) {
        const int from = sx > 0 ? cx : x + 1, to = sx > 0 ? x : cx + 1;
        if (unsigned(cy) < unsigned(bmp_->height())) {
            const int l = std::max(from, 0), r = std::min(to, bmp_->width());
            if (l < r)
                std::fill(bmp_->row(cy) + l, bmp_->row(cy) + r, pen_);
        }
    } else {
        while (cx != x || cy != y) {
            plot(cx, cy, pen_);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                cx += sx;
            }
            if (e2 <= dx) {
                err += dx;
                cy += sy;
            }
        }
    }
    x_ = x;
    y_ = y;
}

void Canvas::textout(int x, int y, std::string_view text) {
    const Font& f = defaultfont();
    fillrect(x, y, x + f.textwidth(text), y + Font::cellheight);
    int gx = x;
    for (unsigned char c : text) {
        const Glyph& g = f.glyph(c);
        for (int r = 0; r < Font::cellheight; ++r) {
            const unsigned bits = g.rows[r];
            if (bits == 0)
                continue;
            for (int col = 0; col < g.width; ++col)
                if (bits & (1u << col))
                    plot(gx + col, y + r, font_);
        }
        gx += g.width;
    }
    x_ = gx;
    y_ = y;
}

} // namespace quindle
