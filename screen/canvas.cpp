// Drawing on a Bitmap: fill, lines without their end pixel, opaque text cells.
#include "canvas.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

namespace {

// Smallest integer not below a / b, for a >= 0 and b > 0.
std::int64_t ceildiv(std::int64_t a, std::int64_t b) {
    return (a + b - 1) / b;
}

} // namespace

void Canvas::lineto(int x, int y) {
    paintline(x_, y_, x, y);
    x_ = x;
    y_ = y;
}

// The line is painted in runs along its major axis, the one it covers more of: a row run for a
// flat line, a column run for a steep one. Step j of the n steps along the major axis paints the
// pixel at minor offset floor((2 j d + n) / (2 n)), d being the line's length along the minor
// axis; the steps that fall outside the bitmap are skipped without being walked. These are the
// pixels of a Bresenham walk from the start that stops before the end pixel.
void Canvas::paintline(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    const std::int64_t ax = x1 > x0 ? x1 - x0 : x0 - x1, ay = y1 > y0 ? y1 - y0 : y0 - y1;
    const bool steep = ay > ax;
    const std::int64_t n = steep ? ay : ax, d = steep ? ax : ay;
    if (n == 0)
        return;
    const std::int64_t major0 = steep ? y0 : x0, minor0 = steep ? x0 : y0;
    const int majorstep = (steep ? y1 > y0 : x1 > x0) ? 1 : -1;
    const int minorstep = (steep ? x1 > x0 : y1 > y0) ? 1 : -1;
    const int width = bmp_->width(), height = bmp_->height();
    // A line with both ends inside, as every segment of a trace and every grid line, lies inside
    // throughout. It is walked step by step, the remainder of the division below carried from
    // step to step: no division a step, which was most of a trace's cost. rem is (2 j d + n)
    // modulo 2 n; 2 d <= 2 n, so the minor offset grows by one at most a step.
    const auto inside = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && x < width && y >= 0 && y < height;
    };
    if (inside(x0, y0) && inside(x1, y1)) {
        const std::uint8_t pen = pen_;
        const std::ptrdiff_t majorstride = steep ? std::ptrdiff_t(majorstep) * width : majorstep;
        const std::ptrdiff_t minorstride = steep ? minorstep : std::ptrdiff_t(minorstep) * width;
        const std::int64_t twon = 2 * n, twod = 2 * d;
        std::uint8_t* const pixels = bmp_->row(0);
        std::ptrdiff_t at = std::ptrdiff_t(y0) * width + std::ptrdiff_t(x0);
        std::int64_t rem = n;
        for (std::int64_t j = 0; j < n; ++j) {
            pixels[at] = pen;
            at += majorstride;
            rem += twod;
            if (rem >= twon) {
                rem -= twon;
                at += minorstride;
            }
        }
        return;
    }
    const std::int64_t majorsize = steep ? height : width;
    const std::int64_t minorsize = steep ? width : height;

    // The steps whose major coordinate lies inside the bitmap, half-open.
    std::int64_t jlo = majorstep > 0 ? -major0 : major0 - (majorsize - 1);
    std::int64_t jhi = majorstep > 0 ? majorsize - major0 : major0 + 1;
    jlo = std::max<std::int64_t>(jlo, 0);
    jhi = std::min(jhi, n);
    if (jlo >= jhi)
        return;
    // The minor offsets inside the bitmap, closed.
    std::int64_t mlo = minorstep > 0 ? -minor0 : minor0 - (minorsize - 1);
    std::int64_t mhi = minorstep > 0 ? minorsize - 1 - minor0 : minor0;
    const auto offsetat = [&](std::int64_t j) { return (2 * j * d + n) / (2 * n); };
    const auto firststep = [&](std::int64_t m) {
        if (m <= 0)
            return std::int64_t(0);
        return d == 0 ? n : ceildiv((2 * m - 1) * n, 2 * d);
    };
    mlo = std::max(mlo, offsetat(jlo));
    mhi = std::min(mhi, offsetat(jhi - 1));

    // A local copy: stores through a byte pointer could otherwise change the member, so it
    // would be read again for every pixel.
    const std::uint8_t pen = pen_;
    for (std::int64_t m = mlo; m <= mhi; ++m) {
        const std::int64_t a = std::max(jlo, firststep(m)), b = std::min(jhi, firststep(m + 1));
        if (a >= b)
            continue;
        const std::int64_t minor = minor0 + m * minorstep;
        const std::int64_t from = major0 + a * majorstep;
        if (steep) {
            std::uint8_t* p = bmp_->row(int(from)) + minor;
            const std::ptrdiff_t stride = majorstep > 0 ? width : -width;
            for (std::int64_t k = a; k < b; ++k, p += stride)
                *p = pen;
        } else {
            std::uint8_t* row = bmp_->row(int(minor));
            const std::int64_t last = major0 + (b - 1) * majorstep;
            std::fill(row + std::min(from, last), row + std::max(from, last) + 1, pen);
        }
    }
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
