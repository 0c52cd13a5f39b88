// Windows BMP files in memory: the snapshot writer and a reader for palette bitmaps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bitmap.h"

namespace quindle {

// The bytes of an uncompressed BMP file holding bmp: a 40-byte info header, a colour table of
// 2^bitsperpixel entries (the bitmap's palette in its order, the rest zero), the bottom row
// first, the leftmost pixel in the highest bits of a byte and every row padded to 4 bytes.
// Takes 1, 4 and 8 bits per pixel; any other depth, or an empty bitmap, throws
// std::invalid_argument. Writes no file: the caller saves the bytes.
std::vector<std::uint8_t> bmpfilebytes(const Bitmap& bmp);

// The bitmap of an uncompressed BMP file with 1, 4 or 8 bits per pixel, bottom-up or top-down.
// The palette is the file's colour table (its "colours used" entries, all 2^bitsperpixel when
// that field is 0). Anything else, a truncated file, or a pixel outside the table gives nullopt.
std::optional<Bitmap> bmpfromfilebytes(std::span<const std::uint8_t> bytes);

} // namespace quindle
