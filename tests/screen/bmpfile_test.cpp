// BMP file bytes: the snapshot header byte for byte, pixel order, and reading files back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "bmpfile.h"
#include "framerenderer.h"

namespace {

using quindle::Bitmap;
using quindle::bmpfilebytes;
using quindle::bmpfromfilebytes;
using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian number of size bytes. The loop starts at the highest byte and shifts by
// eight each turn, so the bytes 76 78 00 00 at offset 2 give 0x7876, which is 30838. The at() call
// throws when the field runs past the end of the bytes.
std::uint32_t field(const Bytes& f, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | f.at(at + std::size_t(i));
    return v;
}

// Works on its own copy, so a caller can hand in a temporary and keep the result. The output of
// mt19937 is fixed by the C++ standard, so a seed gives the same pixels everywhere. The remainder
// keeps each index inside the palette, which must not be empty.
Bitmap randompixels(Bitmap b, unsigned seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            b.setpixel(x, y, std::uint8_t(rng() % b.palette().size()));
    return b;
}

TEST(BmpWriter, ScreenHeaderByteForByte) {
    const Bytes f = bmpfilebytes(quindle::blankscreen());
    // 14 bytes of file header, 40 of info header and 16 * 4 of colour table make 118, then 256
    // rows of 120 bytes make 30720. This is an ASSERT because the plain indexing below needs all
    // those bytes to exist.
    ASSERT_EQ(f.size(), 30838u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    const struct {
        std::size_t offset;
        int size;
        std::uint32_t value;
        const char* name;
    } fields[] = {
        {2, 4, 30838, "file size"},
        {6, 4, 0, "reserved"},
        {10, 4, 118, "pixel offset"},
        {14, 4, 40, "info header size"},
        {18, 4, 240, "width"},
        {22, 4, 256, "height"},
        {26, 2, 1, "planes"},
        {28, 2, 4, "bits per pixel"},
        {30, 4, 0, "compression"},
        {34, 4, 30720, "image size"},
        {38, 4, 3780, "x pixels per metre"},
        {42, 4, 3780, "y pixels per metre"},
        {46, 4, 16, "colours used"},
        {50, 4, 0, "important colours"},
    };
    for (const auto& fl : fields)
        EXPECT_EQ(field(f, fl.offset, fl.size), fl.value) << fl.name;
    const auto& palette = quindle::standardpalette16();
    // A table entry is stored as blue, green, red and a zero byte, the reverse of the usual
    // channel order.
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(f[54 + 4 * i], palette[i].b) << i;
        EXPECT_EQ(f[55 + 4 * i], palette[i].g) << i;
        EXPECT_EQ(f[56 + 4 * i], palette[i].r) << i;
        EXPECT_EQ(f[57 + 4 * i], 0) << i;
    }
    // Spot checks of the table against the colour names: grey at 8, blue at 12, white at 15.
    EXPECT_EQ(field(f, 54 + 4 * 8, 4), 0x808080u);
    // Read as one little-endian number, an entry comes out as 0x00RRGGBB, so pure blue is
    // 0x0000FF.
    EXPECT_EQ(field(f, 54 + 4 * 12, 4), 0x0000FFu);
    EXPECT_EQ(field(f, 54 + 4 * 15, 4), 0xFFFFFFu);
}

TEST(BmpWriter, ResolutionComesFromTheBitmap) {
    Bitmap b = quindle::blankscreen();
    b.xpelspermeter = 2835;
    // A negative resolution is written as its two's complement bytes, four times 0xFF, which
    // field() returns as an unsigned number.
    b.ypelspermeter = -1;
    const Bytes f = bmpfilebytes(b);
    EXPECT_EQ(field(f, 38, 4), 2835u);
    EXPECT_EQ(field(f, 42, 4), 0xFFFFFFFFu);
}

TEST(BmpWriter, BottomRowFirstLeftPixelInTheHighNibble) {
    Bitmap b = quindle::blankscreen();
    b.setpixel(0, 255, 0x1);
    b.setpixel(1, 255, 0x2);
    b.setpixel(238, 255, 0x3);
    b.setpixel(239, 255, 0x4);
    b.setpixel(0, 254, 0x5);
    b.setpixel(0, 0, 0xC);
    b.setpixel(239, 0, 0xF);
    const Bytes f = bmpfilebytes(b);
    EXPECT_EQ(f[118], 0x12);
    EXPECT_EQ(f[118 + 119], 0x34);
    // The second row of the file is bitmap row 254. Its pixel 0 holds 5 and pixel 1 is still 0, so
    // the byte is 0x50.
    EXPECT_EQ(f[118 + 120], 0x50);
    EXPECT_EQ(f[118 + 255 * 120], 0xC0);
    EXPECT_EQ(f[118 + 255 * 120 + 119], 0x0F);
    // Seven pixels were set, but two pairs share a byte, which leaves five. A stray write
    // elsewhere in the pixel data would raise the count.
    int nonzero = 0;
    for (std::size_t i = 118; i < f.size(); ++i)
        nonzero += f[i] != 0;
    EXPECT_EQ(nonzero, 5);
}

TEST(BmpWriter, EightBitRowsArePaddedToFourBytes) {
    // The three channels differ at nearly every index, for example 200, 55 and 100 at index 200,
    // so swapped channels would be noticed.
    std::vector<quindle::Rgb> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)};
    Bitmap b(13, 3, 8, palette, 0);
    b.setpixel(0, 2, 200);
    b.setpixel(12, 2, 201);
    b.setpixel(12, 0, 77);
    const Bytes f = bmpfilebytes(b);
    // 14 + 40 + 1024 gives 1078. Each row of 13 one-byte pixels is padded to 16, so three rows
    // take 48 bytes and the file 1126.
    const std::size_t offset = 14 + 40 + 4 * 256;
    ASSERT_EQ(f.size(), offset + 3 * 16);
    EXPECT_EQ(field(f, 10, 4), offset);
    EXPECT_EQ(field(f, 28, 2), 8u);
    EXPECT_EQ(field(f, 34, 4), 48u);
    EXPECT_EQ(field(f, 46, 4), 256u);
    EXPECT_EQ(f[54 + 4 * 200 + 0], palette[200].b);
    EXPECT_EQ(f[54 + 4 * 200 + 1], palette[200].g);
    EXPECT_EQ(f[54 + 4 * 200 + 2], palette[200].r);
    EXPECT_EQ(f[offset + 0], 200);
    EXPECT_EQ(f[offset + 12], 201);
    for (std::size_t pad = 13; pad < 16; ++pad)
        EXPECT_EQ(f[offset + pad], 0);
    // The third row of the file is bitmap row 0, two padded rows of 16 bytes after the start.
    EXPECT_EQ(f[offset + 2 * 16 + 12], 77);
}

TEST(BmpWriter, ShortPalettesFillTheTableWithZeros) {
    // Three colours at a depth that allows sixteen. The last argument fills the bitmap with index
    // 2, so the pixel checks need no setpixel calls.
    Bitmap b(5, 2, 4, {quindle::clRed, quindle::clLime, quindle::clBlue}, 2);
    const Bytes f = bmpfilebytes(b);
    EXPECT_EQ(field(f, 46, 4), 16u);
    EXPECT_EQ(field(f, 54 + 4 * 2, 4), 0x0000FFu);
    for (std::size_t i = 3; i < 16; ++i)
        EXPECT_EQ(field(f, 54 + 4 * i, 4), 0u);
    // Five pixels take three bytes, padded to a word.
    EXPECT_EQ(field(f, 34, 4), 8u);
    // A row is 22 22 20 00: the fifth pixel sits alone in the high nibble of the third byte and
    // its low nibble stays zero.
    EXPECT_EQ(f[118], 0x22);
    EXPECT_EQ(f[120], 0x20);
}

TEST(BmpWriter, RefusesDepthsWithoutAFileFormat) {
    EXPECT_THROW(bmpfilebytes(Bitmap()), std::invalid_argument);
    // These depths lie between 1, 4 and 8 bits, the ones the round trip test below writes.
    for (int bpp : {2, 3, 5, 7})
        EXPECT_THROW(bmpfilebytes(Bitmap(4, 4, bpp, {quindle::clBlack})), std::invalid_argument)
            << bpp;
}

TEST(BmpRoundTrip, PixelsPaletteAndResolutionComeBack) {
    std::vector<quindle::Rgb> grey256(256);
    for (int i = 0; i < 256; ++i)
        grey256[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    std::vector<quindle::Rgb> palette16 = quindle::standardpalette16();
    // The widths cover different row ends: 240 pixels at 4 bits fill 120 bytes exactly, 7 pixels
    // leave half a byte unused, 13 bytes are padded to 16, and 37 single bits take 5 bytes padded
    // to 8.
    const Bitmap cases[] = {
        randompixels(quindle::blankscreen(), 1),
        randompixels(Bitmap(7, 5, 4, palette16), 2),
        randompixels(Bitmap(13, 9, 8, grey256), 3),
        randompixels(Bitmap(1, 1, 8, grey256), 4),
        randompixels(Bitmap(37, 3, 1, {quindle::clBlack, quindle::clWhite}), 5),
    };
    for (const Bitmap& b : cases) {
        const auto back = bmpfromfilebytes(bmpfilebytes(b));
        ASSERT_TRUE(back.has_value()) << b.width() << "x" << b.height();
        EXPECT_EQ(*back, b) << b.width() << "x" << b.height() << " at " << b.bitsperpixel();
    }
}

TEST(BmpReader, ReadsTopDownFiles) {
    const Bitmap b = randompixels(Bitmap(6, 4, 4, quindle::standardpalette16()), 9);
    Bytes f = bmpfilebytes(b);
    // Negative height: the same rows in the opposite order.
    const std::int32_t height = -4;
    // Offset 22 is the height field. The copy uses the byte order of the host, so it matches the
    // file's order on a little-endian machine.
    std::memcpy(&f[22], &height, 4);
    // Keeps the header and colour table, then appends the rows from last to first. Six pixels take
    // three bytes, padded to four, hence the stride of 4.
    Bytes flipped(f.begin(), f.begin() + 118);
    for (int r = 3; r >= 0; --r)
        flipped.insert(flipped.end(), f.begin() + 118 + 4 * r, f.begin() + 118 + 4 * r + 4);
    const auto back = bmpfromfilebytes(flipped);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, b);
}

TEST(BmpReader, RejectsWhatItCannotRead) {
    const Bytes good = bmpfilebytes(randompixels(Bitmap(6, 4, 4, quindle::standardpalette16()), 3));
    ASSERT_TRUE(bmpfromfilebytes(good).has_value());
    // Patches a fresh copy of the good file, so a row built with it differs in one field only. The
    // indexing is unchecked, so the patch must fit in the 134 bytes.
    auto with = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        Bytes f = good;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            f[at + i] = bytes[i];
        return f;
    };
    // The colour table rows depend on the contents: 17 exceeds the 16 colours of four bits, and a
    // table of 2 is only wrong because the random pixels include an index of 2 or more.
    const struct {
        const char* name;
        Bytes file;
    } rows[] = {
        {"empty", {}},
        {"truncated header", Bytes(good.begin(), good.begin() + 40)},
        {"truncated pixels", Bytes(good.begin(), good.end() - 1)},
        {"signature", with(0, {'B', 'A'})},
        {"compressed", with(30, {2, 0, 0, 0})},
        {"24 bits per pixel", with(28, {24, 0})},
        {"two planes", with(26, {2, 0})},
        {"zero width", with(18, {0, 0, 0, 0})},
        {"zero height", with(22, {0, 0, 0, 0})},
        {"more colours than the depth holds", with(46, {17, 0, 0, 0})},
        {"pixel beyond the colour table", with(46, {2, 0, 0, 0})},
        {"pixel offset beyond the file", with(10, {0xFF, 0xFF, 0, 0})},
        {"short info header", with(14, {12, 0, 0, 0})},
    };
    for (const auto& r : rows)
        EXPECT_FALSE(bmpfromfilebytes(r.file).has_value()) << r.name;
}

} // namespace
