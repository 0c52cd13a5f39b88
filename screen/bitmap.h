// A palette bitmap in plain memory: one palette index per pixel, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

namespace quindle {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The toolkit's colour names used by the screen and the spectrum view.
inline constexpr Rgb clBlack{0x00, 0x00, 0x00};
inline constexpr Rgb clWhite{0xFF, 0xFF, 0xFF};
inline constexpr Rgb clLime{0x00, 0xFF, 0x00};
inline constexpr Rgb clRed{0xFF, 0x00, 0x00};
inline constexpr Rgb clBlue{0x00, 0x00, 0xFF};
inline constexpr Rgb clGray{0x80, 0x80, 0x80};

// The standard 16-colour table, in the order the screen bitmap and its BMP file use.
const std::vector<Rgb>& standardpalette16();

class Bitmap {
public:
    Bitmap() = default;
    // bitsperpixel says what the pixels mean on disk (4 or 8); the palette has at most
    // 2^bitsperpixel entries and every pixel is an index into it.
    Bitmap(int width, int height, int bitsperpixel, std::vector<Rgb> palette,
           std::uint8_t fill = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    int bitsperpixel() const { return bitsperpixel_; }
    const std::vector<Rgb>& palette() const { return palette_; }
    bool empty() const { return pixels_.empty(); }

    // Unchecked: callers keep 0 <= x < width and 0 <= y < height.
    std::uint8_t pixel(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    void setpixel(int x, int y, std::uint8_t index) {
        pixels_[std::size_t(y) * width_ + x] = index;
    }
    Rgb colour(int x, int y) const { return palette_[pixel(x, y)]; }

    std::uint8_t* row(int y) { return pixels_.data() + std::size_t(y) * width_; }
    const std::uint8_t* row(int y) const { return pixels_.data() + std::size_t(y) * width_; }

    // The palette index of an exact colour, or -1 when the palette does not hold it.
    int indexof(Rgb c) const;
    // The exact index where there is one, else the nearest colour by squared distance.
    std::uint8_t nearestindex(Rgb c) const;

    // Resolution in pixels per metre, kept for the BMP header.
    int xpelspermeter = 3780;
    int ypelspermeter = 3780;

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

private:
    int width_ = 0;
    int height_ = 0;
    int bitsperpixel_ = 8;
    std::vector<Rgb> palette_;
    std::vector<std::uint8_t> pixels_;
};

} // namespace quindle
