// Tests of the window's pictures and of the loader between them, Bitmap and Qt.
#include "casename.h"
#include "pictures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quindle {
// gtest finds this overload by argument-dependent lookup, so it has to stand in the namespace of
// Rgb. Without it a failed colour comparison would show raw bytes instead of a value such as
// 800080.
void PrintTo(const Rgb& c, std::ostream* os) {
    // Six hex digits and the terminating zero need seven bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
    *os << text;
}
} // namespace quindle

namespace {

using quindle::Bitmap;
using quindle::Rgb;
namespace pictures = quindle::pictures;

constexpr Rgb black{0x00, 0x00, 0x00}, maroon{0x80, 0x00, 0x00}, green{0x00, 0x80, 0x00},
    olive{0x80, 0x80, 0x00}, purple{0x80, 0x00, 0x80}, silver{0xC0, 0xC0, 0xC0},
    grey{0x80, 0x80, 0x80}, red{0xFF, 0x00, 0x00}, lime{0x00, 0xFF, 0x00}, yellow{0xFF, 0xFF, 0x00},
    white{0xFF, 0xFF, 0xFF};
// The glyph pairs' grey and silver.
constexpr Rgb grey7f{0x7F, 0x7F, 0x7F}, silverbf{0xBF, 0xBF, 0xBF};

// The standard table with only entries 7 and 8 replaced. The order counts, because the tests
// compare palettes entry by entry.
std::vector<Rgb> glyphpalette() {
    std::vector<Rgb> p = quindle::standardpalette16();
    p[7] = silverbf;
    p[8] = grey7f;
    return p;
}

// The standard colours stay at 0 to 15 and black fills 16 to 255. Black therefore has many
// indices, so comparing colours alone cannot show that a pixel's index was changed.
std::vector<Rgb> spectrumpalette() {
    std::vector<Rgb> p = quindle::standardpalette16();
    p.resize(256, black);
    return p;
}

Bitmap load(const char* path) {
    return quindle::loadbitmap(QString::fromLatin1(path));
}

QImage qimage(const char* path) {
    return QImage(QString::fromLatin1(path));
}

// The alpha of the pixel is dropped, so a caller that cares about transparency has to test it
// separately.
Rgb rgbof(QRgb c) {
    return Rgb{std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))};
}

// A function that returns a value cannot use the ASSERT macros, so a failed open is only recorded
// and the read goes on. Callers that go on to read header fields compare the size first.
QByteArray filebytes(const char* path) {
    QFile file(QString::fromLatin1(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

// Reads a little-endian number of up to four bytes; offset + size must lie within data. The loop
// starts at the highest byte: 76 78 00 00 gives 0x7876, which is 30838.
unsigned field(const QByteArray& data, int offset, int size) {
    unsigned value = 0;
    // The cast to unsigned char on the next line matters: a plain char of 0x80 or more may be
    // negative, and its sign bits would overwrite the bytes already gathered.
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(data[offset + i]);
    return value;
}

// Every pixel of a bitmap against the colour a rule gives for it; reports the first misses.
void expectpixels(const Bitmap& b, const std::function<Rgb(int, int)>& rule) {
    // The counter goes up only on a mismatch, because && skips the increment when the colours
    // agree. The first five misses are printed one by one, and the check after the loops gives the
    // total.
    int misses = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (!(b.colour(x, y) == rule(x, y)) && ++misses <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is "
                              << testing::PrintToString(b.colour(x, y)) << ", expected "
                              << testing::PrintToString(rule(x, y));
    EXPECT_EQ(misses, 0);
}

// Looks at the columns from left to left + width - 1 over the full height, so a pair of glyphs can
// be examined one half at a time. Colours are packed as 0xRRGGBB, which gives std::set an order to
// sort by and lets tests write them as plain hex numbers.
std::set<std::uint32_t> coloursof(const Bitmap& b, int left, int width) {
    std::set<std::uint32_t> seen;
    for (int y = 0; y < b.height(); ++y)
        for (int x = left; x < left + width; ++x) {
            const Rgb c = b.colour(x, y);
            seen.insert(std::uint32_t(c.r) << 16 | c.g << 8 | c.b);
        }
    return seen;
}

// The packing has to match that of coloursof(), or no colour would be found.
bool holds(const std::set<std::uint32_t>& colours, Rgb c) {
    return colours.count(std::uint32_t(c.r) << 16 | c.g << 8 | c.b) != 0;
}

// ---- Every picture: size, depth, palette, resolution, transparent colour, round trip.

enum class Palette { standard, glyph, spectrum };

// One row of expectations, shared by the two parameterized suites below. The tests take a row with
// a transparent colour and a width of twice its height as a normal and a disabled glyph side by
// side.
struct PictureCase {
    const char* path;
    int width, height, bits;
    Palette palette;
    std::optional<Rgb> transparent; // the colour of the bottom-left pixel, where it is one
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.path;
}

// The spectrum is also twice as wide as high, but it has no transparent colour and so does not
// reach the test that would treat it as a pair.
const PictureCase picturecases[] = {
    {pictures::screen, 240, 256, 4, Palette::standard, std::nullopt},
    {pictures::spectrum, 128, 64, 8, Palette::spectrum, std::nullopt},
    {pictures::preled, 16, 16, 4, Palette::standard, purple},
    {pictures::tgrled, 16, 16, 4, Palette::standard, olive},
    {pictures::runled, 16, 16, 4, Palette::standard, olive},
    {pictures::colourscheme, 22, 22, 4, Palette::standard, silver},
    {pictures::save, 32, 16, 4, Palette::glyph, olive},
    {pictures::toff, 22, 22, 4, Palette::standard, silver},
    {pictures::ton, 22, 22, 4, Palette::standard, silver},
    {pictures::tick, 32, 16, 4, Palette::glyph, purple},
    {pictures::prohibition, 32, 16, 4, Palette::glyph, olive},
};

// Holds no state and only carries the parameter. Each TEST_P written for it runs once for every
// row of picturecases.
class PictureFormat : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureFormat, SizeDepthPaletteAndResolution) {
    const PictureCase& c = GetParam();
    const Bitmap b = load(c.path);
    EXPECT_EQ(b.width(), c.width);
    EXPECT_EQ(b.height(), c.height);
    EXPECT_EQ(b.bitsperpixel(), c.bits);
    // The whole table is compared, in order, so two swapped entries fail even if every pixel still
    // shows the right colour.
    switch (c.palette) {
    case Palette::standard:
        EXPECT_EQ(b.palette(), quindle::standardpalette16());
        break;
    case Palette::glyph:
        EXPECT_EQ(b.palette(), glyphpalette());
        break;
    case Palette::spectrum:
        EXPECT_EQ(b.palette(), spectrumpalette());
        break;
    }
    // 3780 pixels per metre is about 96 per inch: 3780 x 0.0254 = 96.01.
    EXPECT_EQ(b.xpelspermeter, 3780);
    EXPECT_EQ(b.ypelspermeter, 3780);
    // The file's own header agrees with what the loader reports.
    const QByteArray data = filebytes(c.path);
    // A file header of 14 bytes and an info header of 40 come first. The field() calls below read
    // up to byte 49, so a shorter file has to stop the test here.
    ASSERT_GE(data.size(), 54);
    EXPECT_TRUE(data.startsWith("BM"));
    EXPECT_EQ(field(data, 28, 2), unsigned(c.bits));
    EXPECT_EQ(field(data, 30, 4), 0u) << "compressed";
    // The count of colours is written out in the file: 16 or 256 for these pictures. A zero, which
    // the format allows as a short form for a full table, would fail here.
    EXPECT_EQ(field(data, 46, 4), unsigned(b.palette().size()));
}

// The pictures drawn with a colour left out: the lamps and the glyphs.
class TransparentPicture : public testing::TestWithParam<PictureCase> {};

// Filtering here means that the tests of TransparentPicture can dereference c.transparent without
// checking it. Nine of the eleven rows remain.
std::vector<PictureCase> transparentcases() {
    std::vector<PictureCase> cases;
    for (const PictureCase& c : picturecases)
        if (c.transparent)
            cases.push_back(c);
    return cases;
}

TEST_P(TransparentPicture, TransparentColourIsTheBottomLeftPixel) {
    const PictureCase& c = GetParam();
    const Bitmap b = load(c.path);
    // Bitmap counts rows from the top, so the bottom row is height - 1.
    EXPECT_EQ(b.colour(0, b.height() - 1), *c.transparent);
    // A pair is split in two; the disabled half must key out the same colour.
    if (c.width == 2 * c.height) {
        // For a pair of 32 x 16 this is pixel (16, 15), the bottom-left corner of the right half.
        // Once cut out, that half is keyed by its own corner, as the GlyphPair tests do.
        EXPECT_EQ(b.colour(c.width / 2, b.height() - 1), *c.transparent);
    }

    // The pixmap is made from Qt's reading of the file, while b comes from the project's loader.
    // The loop below thus also checks that the two readings agree on the colours.
    const QImage shown = quindle::transparentpixmap(qimage(c.path)).toImage();
    ASSERT_EQ(shown.size(), QSize(c.width, c.height));
    int see = 0, opaque = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            // A pixel is left out for its colour, wherever it lies. One inside the drawing that
            // happens to have the key colour is expected to vanish too.
            const bool keyed = b.colour(x, y) == *c.transparent;
            const int alpha = qAlpha(shown.pixel(x, y));
            EXPECT_EQ(alpha, keyed ? 0 : 255) << "at (" << x << ", " << y << ")";
            (keyed ? see : opaque)++;
            // Colour is compared only where something is visible, as a fully transparent pixel
            // need not keep its colour.
            if (!keyed) {
                EXPECT_EQ(rgbof(shown.pixel(x, y)), b.colour(x, y));
            }
        }
    // Both counts must be above zero, so a picture that is wholly transparent or wholly opaque
    // does not pass.
    EXPECT_GT(see, 0);
    EXPECT_GT(opaque, 0);
}

// The first half compares toqimage() with Qt's own reading of the file, and the second half sends
// the result through a file and the loader again. Indices are compared rather than colours, so a
// merged or reordered table is noticed even where two entries look the same.
TEST_P(PictureFormat, RoundTripThroughQImageKeepsPaletteAndPixels) {
    const PictureCase& c = GetParam();
    const Bitmap b = load(c.path);
    const QImage direct = qimage(c.path);
    const QImage back = quindle::toqimage(b);
    // QImage has no format of 4 bits per pixel, so the 4-bit pictures also come back with one byte
    // per pixel. The original depth reappears only in the file written below.
    ASSERT_EQ(back.format(), QImage::Format_Indexed8);
    ASSERT_EQ(back.size(), direct.size());
    EXPECT_EQ(back.colorTable(), direct.colorTable());
    EXPECT_EQ(back.dotsPerMeterX(), 3780);
    EXPECT_EQ(back.dotsPerMeterY(), 3780);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            ASSERT_EQ(back.pixelIndex(x, y), direct.pixelIndex(x, y)) << x << ", " << y;

    // And back again through a file Qt writes: a table of up to 16 colours at 4 bits.
    QTemporaryDir dir;
    const QString again = dir.filePath("again.bmp");
    ASSERT_TRUE(back.save(again, "BMP"));
    const Bitmap reread = quindle::loadbitmap(again);
    // The depth follows from the size of the table: 16 entries give 4 bits again, and the 256 of
    // the spectrum give 8. A table shortened by dropping its repeated blacks would fail on the
    // next line.
    EXPECT_EQ(reread.bitsperpixel(), c.bits);
    EXPECT_EQ(reread.palette(), b.palette());
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            ASSERT_EQ(reread.pixel(x, y), b.pixel(x, y)) << x << ", " << y;
}

// Both TEST_P bodies of the fixture run for each of the eleven rows. gtest wants test names that
// are unique and made of letters, digits and underscores, hence the name generator as the last
// argument.
INSTANTIATE_TEST_SUITE_P(Pictures, PictureFormat, testing::ValuesIn(picturecases),
                         quindle::testsupport::PrintedName());
INSTANTIATE_TEST_SUITE_P(Pictures, TransparentPicture, testing::ValuesIn(transparentcases()),
                         quindle::testsupport::PrintedName());

// The three icon paths are checked for presence here because they are not rows of picturecases.
TEST(Pictures, AllAreCompiledIntoTheProgram) {
    for (const char* path :
         {pictures::screen, pictures::spectrum, pictures::preled, pictures::tgrled,
          pictures::runled, pictures::colourscheme, pictures::save, pictures::toff, pictures::ton,
          pictures::tick, pictures::prohibition, pictures::icon, pictures::icon32,
          pictures::icon64})
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(path))) << path;
}

// ---- The pictures whose every pixel is given.

TEST(Pictures, InitialScreenIsBlackWithGreyLinesLeftOfAndAboveTheGrid) {
    const Bitmap b = load(pictures::screen);
    ASSERT_EQ(b.width(), 240);
    ASSERT_EQ(b.height(), 256);
    // The lines lie 64 pixels apart, and the same three positions serve for columns and rows.
    const auto online = [](int v) { return v == 62 || v == 126 || v == 190; };
    expectpixels(b, [&](int x, int y) { return online(x) || online(y) ? grey : black; });
    // Exact table entries: grey is index 8 and black index 0, as the renderer draws them.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(b.pixel(x, y), online(x) || online(y) ? 8 : 0) << x << ", " << y;

    // The file has the layout of a snapshot, so saving before the first frame gives the
    // same 30838 bytes.
    const QByteArray data = filebytes(pictures::screen);
    // 14 + 40 bytes of headers and 16 x 4 of palette make 118. The pixels take 240 / 2 = 120 bytes
    // a row, already a multiple of four, and 120 x 256 = 30720. Together that is 30838.
    EXPECT_EQ(data.size(), 30838);
    // Pairs of byte offset and expected value, covering the header fields after the signature
    // except the reserved one at offset 6.
    const std::pair<int, unsigned> header[] = {
        {2, 30838}, {10, 118},   {14, 40},   {18, 240},  {22, 256}, {26, 1}, {28, 4},
        {30, 0},    {34, 30720}, {38, 3780}, {42, 3780}, {46, 16},  {50, 0}};
    // Offsets 26 and 28 hold two-byte fields and the others four-byte ones. Reading four bytes at
    // 26 would take in the depth as well and give 1 + 4 x 65536 instead of 1.
    for (const auto& [offset, value] : header)
        EXPECT_EQ(field(data, offset, offset == 26 || offset == 28 ? 2 : 4), value)
            << "field at " << offset;
}

TEST(Pictures, SpectrumBackgroundIsBlackWithLimeAndWhiteInItsPalette) {
    const Bitmap b = load(pictures::spectrum);
    ASSERT_EQ(b.width(), 128);
    ASSERT_EQ(b.height(), 64);
    EXPECT_EQ(b.bitsperpixel(), 8);
    expectpixels(b, [](int, int) { return black; });
    ASSERT_EQ(b.palette().size(), 256u);
    // No pixel uses lime or white, so only a lookup in the table can show that they are there.
    // Their places, 10 and 15, are those of the standard palette.
    EXPECT_EQ(b.indexof(lime), 10);
    EXPECT_EQ(b.indexof(white), 15);
    // The nearest match for lime must be the exact entry, not a neighbour in the table.
    EXPECT_EQ(b.nearestindex(quindle::clLime), 10);
}

TEST(Pictures, AxesGlyphsHaveExactlyTheirLines) {
    // A vertical line in column 5 and a horizontal one in row 15, each 20 pixels long, crossing at
    // (5, 15).
    const auto axes = [](int x, int y) {
        return (x == 5 && y >= 1 && y <= 20) || (y == 15 && x >= 1 && x <= 20);
    };
    // A T: a bar of eight pixels in row 4 and a stem two pixels wide below it, down to row 12. The
    // ton picture is the toff picture with this letter added, and every other pixel must be
    // silver.
    const auto letter = [](int x, int y) {
        return (y == 4 && x >= 9 && x <= 16) || (x >= 12 && x <= 13 && y >= 5 && y <= 12);
    };
    expectpixels(load(pictures::toff), [&](int x, int y) { return axes(x, y) ? black : silver; });
    expectpixels(load(pictures::ton),
                 [&](int x, int y) { return axes(x, y) || letter(x, y) ? black : silver; });
}

// ---- The drawn pictures: what their descriptions promise.

TEST(Pictures, LampsShareOneShapeAndDifferOnlyInTheirCentre) {
    // The roles a colour can play in one lamp. They must be kept per lamp because a colour changes
    // its role: olive is the background of two lamps and the dark centre of the third.
    struct Lamp {
        const char* path;
        Rgb lit, dark, background;
    };
    // The yellow lamp has olive in its centre, so olive could not be its background without making
    // holes there; its background is purple.
    const Lamp lamps[] = {{pictures::tgrled, red, maroon, olive},
                          {pictures::runled, lime, green, olive},
                          {pictures::preled, yellow, olive, purple}};
    // Each pixel's part in the lamp; the three lamps must agree on every one.
    const auto part = [](const Bitmap& b, const Lamp& l, int x, int y) -> std::string {
        // The three colours that differ between lamps are replaced by the name of their role, and
        // the rest by their hex text. A red pixel in one lamp and a lime one in another thus both
        // give "lit" and compare equal, while the ring must match colour for colour.
        const Rgb c = b.colour(x, y);
        if (c == l.background)
            return "background";
        if (c == l.lit)
            return "lit";
        if (c == l.dark)
            return "dark";
        return testing::PrintToString(c);
    };
    const Bitmap first = load(lamps[0].path);
    for (const Lamp& l : lamps) {
        const Bitmap b = load(l.path);
        const auto colours = coloursof(b, 0, b.width());
        for (const Rgb c : {black, white, silver, grey, l.lit, l.dark})
            EXPECT_TRUE(holds(colours, c)) << l.path << " lacks " << testing::PrintToString(c);
        // Six colours were just found and the background is the seventh, so a count of seven
        // leaves no room for another.
        EXPECT_EQ(colours.size(), 7u) << l.path << " has colours beyond its ring and centre";
        // Round: the corners are background, the centre is lit, the middle of each edge is
        // the black outline.
        for (const auto& [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}})
            EXPECT_EQ(b.colour(x, y), l.background) << l.path;
        // With 16 pixels there is no single middle one; (7, 7) is one of the four around the
        // centre.
        EXPECT_EQ(b.colour(7, 7), l.lit) << l.path;
        for (const auto& [x, y] : {std::pair{7, 0}, {0, 7}, {15, 8}, {8, 15}})
            EXPECT_EQ(b.colour(x, y), black) << l.path << " at " << x << ", " << y;
        // All 256 pixels are compared with those of the first lamp, which on the first pass is
        // compared with itself.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(part(b, l, x, y), part(first, lamps[0], x, y))
                    << l.path << " at " << x << ", " << y;
    }
}

TEST(Pictures, ColourSchemeGlyphIsSplitAlongTheRisingDiagonal) {
    const Bitmap b = load(pictures::colourscheme);
    ASSERT_EQ(b.width(), 22);
    std::set<std::uint32_t> above, below;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x) {
            const Rgb c = b.colour(x, y);
            // The frame, one pixel wide, must be silver and is kept out of both sets. Otherwise
            // silver would appear in them and the exact comparisons at the end would fail.
            if (x == 0 || y == 0 || x == 21 || y == 21) {
                EXPECT_EQ(c, silver) << "border at " << x << ", " << y;
                continue;
            }
            (x + y < 22 ? above : below).insert(std::uint32_t(c.r) << 16 | c.g << 8 | c.b);
        }
    // Above: green trace and grey grid on black. Below: black trace and grey grid on white.
    EXPECT_EQ(above, (std::set<std::uint32_t>{0x000000, 0x808080, 0x00FF00}));
    // The sets must be equal, so both a missing colour and an extra one fail. Pixels with x + y =
    // 22 belong to the lower part: (1, 20) is above and (2, 20) is below.
    EXPECT_EQ(below, (std::set<std::uint32_t>{0x000000, 0x808080, 0xFFFFFF}));
}

// One picture that holds two glyphs of 16 x 16, the normal one on the left and the disabled one on
// the right.
struct PairCase {
    const char* path;
    std::vector<Rgb> disabledcolours; // besides the transparent colour
};

void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.path;
}

class GlyphPair : public testing::TestWithParam<PairCase> {};

TEST_P(GlyphPair, DisabledHalfIsAGreyVersionOfTheNormalHalf) {
    const PairCase& c = GetParam();
    const Bitmap b = load(c.path);
    ASSERT_EQ(b.width(), 32);
    ASSERT_EQ(b.height(), 16);
    // The key comes from the normal half. It is also the only key colour allowed in the disabled
    // half further down, so the two backgrounds have to agree.
    const Rgb key = b.colour(0, 15);
    // Counts the pixels that differ from their partner 16 columns to the right. More than 10 of
    // the 256 must differ, so a plain copy of the normal glyph does not pass as its disabled form.
    int differing = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            differing += !(b.colour(x, y) == b.colour(x + 16, y));
    EXPECT_GT(differing, 10);

    const auto normal = coloursof(b, 0, 16), disabled = coloursof(b, 16, 16);
    EXPECT_TRUE(holds(normal, red)) << "every normal glyph shows red";
    // Because the sets are compared for equality, each colour listed for the case must really
    // occur, and nothing may remain of the normal glyph's red.
    std::set<std::uint32_t> allowed{std::uint32_t(key.r) << 16 | key.g << 8 | key.b};
    for (const Rgb a : c.disabledcolours)
        allowed.insert(std::uint32_t(a.r) << 16 | a.g << 8 | a.b);
    EXPECT_EQ(disabled, allowed);
}

// The expected picture is built by cutting out one half and keying it alone, and is then compared
// with what the icon gives for the mode. Qt derives a disabled look from the normal pixmap when an
// icon has none, so the second pass shows that the right half is really used.
TEST_P(GlyphPair, IconShowsEachHalfInItsMode) {
    const PairCase& c = GetParam();
    const QImage pair = qimage(c.path);
    const QIcon icon = quindle::glyphpair(pair);
    const struct {
        QIcon::Mode mode;
        int left;
    } modes[] = {{QIcon::Normal, 0}, {QIcon::Disabled, 16}};
    for (const auto& m : modes) {
        // Both sides are brought to the same format, so that pixel values can be compared
        // directly.
        const QImage shown =
            icon.pixmap(QSize(16, 16), m.mode).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage expected = quindle::transparentpixmap(pair.copy(m.left, 0, 16, 16))
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
        // A pixmap of another size would make the coordinates below meaningless.
        ASSERT_EQ(shown.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb s = shown.pixel(x, y), e = expected.pixel(x, y);
                ASSERT_EQ(qAlpha(s), qAlpha(e))
                    << c.path << " mode " << m.mode << " at " << x << ", " << y;
                // Where alpha is 0 the colour is of no account and may differ.
                if (qAlpha(e) != 0) {
                    ASSERT_EQ(s, e) << c.path << " mode " << m.mode << " at " << x << ", " << y;
                }
            }
    }
}

// The save glyph is disabled in grey alone, while the other two also use white.
INSTANTIATE_TEST_SUITE_P(Pictures, GlyphPair,
                         testing::Values(PairCase{pictures::save, {grey7f}},
                                         PairCase{pictures::tick, {grey7f, white}},
                                         PairCase{pictures::prohibition, {grey7f, white}}),
                         quindle::testsupport::PrintedName());

// A single glyph is not split: the whole 22 x 22 picture becomes the icon, and its silver
// background is keyed out.
TEST(Pictures, SingleGlyphKeysOutItsBottomLeftColour) {
    const QIcon icon = quindle::glyph(qimage(pictures::ton));
    const QImage shown = icon.pixmap(QSize(22, 22)).toImage();
    ASSERT_EQ(shown.size(), QSize(22, 22));
    EXPECT_EQ(qAlpha(shown.pixel(0, 21)), 0);   // silver background
    EXPECT_EQ(qAlpha(shown.pixel(12, 8)), 255); // the stem of the T
    EXPECT_EQ(rgbof(shown.pixel(12, 8)), black);
}

TEST(Pictures, ProgramIconIsAMaskedSixteenColourChip) {
    // The icon file: one 32 x 32 image of 4 bits per pixel with its mask.
    const QByteArray ico = filebytes(pictures::icon);
    // The icon file opens with 6 bytes of header and one directory entry of 16, so the image
    // starts at byte 22 with its own 40-byte info header.
    ASSERT_GE(ico.size(), 22 + 40);
    EXPECT_EQ(field(ico, 2, 2), 1u) << "icon type";
    EXPECT_EQ(field(ico, 4, 2), 1u) << "one image";
    // Width and height take a single byte each in the directory entry.
    EXPECT_EQ(field(ico, 6, 1), 32u);
    EXPECT_EQ(field(ico, 7, 1), 32u);
    EXPECT_EQ(field(ico, 12, 2), 4u) << "bits per pixel";
    // The depth lies 14 bytes into the info header, so it is stored twice in the file, and both
    // places must say 4.
    EXPECT_EQ(field(ico, 22 + 14, 2), 4u) << "bits per pixel of the image";

    const QImage png = qimage(pictures::icon32).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.size(), QSize(32, 32));
    // The same drawing is stored as an icon and as a PNG. Comparing them pixel by pixel keeps the
    // two from drifting apart when one of them is changed.
    const QImage fromico = qimage(pictures::icon).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(fromico.size(), QSize(32, 32)) << "the ico image plugin is missing";
    std::set<std::uint32_t> colours;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = png.pixel(x, y), i = fromico.pixel(x, y);
            ASSERT_EQ(qAlpha(p), qAlpha(i)) << x << ", " << y;
            // Colours under the transparent part are neither compared nor collected, so they
            // cannot upset the palette check below.
            if (qAlpha(p) == 0)
                continue;
            ASSERT_EQ(qAlpha(p), 255) << "the mask is all or nothing";
            ASSERT_EQ(p, i) << x << ", " << y;
            // The mask removes the alpha byte. With it left in, black would be stored as
            // 0xFF000000 and the lookup of 0x000000 further down would fail.
            colours.insert(p & RGB_MASK);
        }
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {0, 9}})
        EXPECT_EQ(qAlpha(png.pixel(x, y)), 0) << "border at " << x << ", " << y;
    // Grey package, white pins, black face, green wave; all from the 16-colour table.
    for (const QRgb c : colours) {
        // Each colour found is searched for in the standard table, as the PNG itself carries no
        // promise of a limited palette.
        bool known = false;
        for (const Rgb& s : quindle::standardpalette16())
            known |= rgbof(c) == s;
        EXPECT_TRUE(known) << std::hex << c;
    }
    for (const QRgb c : {0x808080u, 0xFFFFFFu, 0x000000u, 0x00FF00u})
        EXPECT_TRUE(colours.count(c)) << std::hex << c;
    EXPECT_EQ(rgbof(png.pixel(2, 6)), white) << "a left pin";
    EXPECT_EQ(rgbof(png.pixel(29, 6)), white) << "a right pin";

    // Only the presence of the two sizes is required; further sizes in the icon would do no harm.
    const QList<QSize> sizes = quindle::programicon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(64, 64)));
}

// ---- The loader on pictures made here, where palette order and depth are chosen.

// A 4- or 8-bit BMP with any palette; rows padded to four bytes, bottom row first.
QByteArray palettebmp(int bits, int width, int height, const std::vector<Rgb>& palette,
                      const std::function<int(int, int)>& index, int pelspermetre) {
    // Rounds the bits of a row up to whole 32-bit words. Five pixels of 4 bits are 20 bits, (20 +
    // 31) / 32 = 1 word, so 4 bytes; 13 pixels are 52 bits, 2 words, so 8 bytes.
    const int rowbytes = (width * bits + 31) / 32 * 4;
    // The buffer must start as zeros: the 4-bit case ORs two pixels into each byte, and the
    // padding at the end of a row is not written again.
    QByteArray pixels(rowbytes * height, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Row y = 0 goes to the end of the buffer, because the file stores the bottom row
            // first. At 4 bits the even x takes the high half of the byte and the odd x the low
            // half, so index() must stay below 16 there.
            char* row = pixels.data() + (height - 1 - y) * rowbytes;
            if (bits == 8)
                row[x] = char(index(x, y));
            else
                row[x / 2] = char(row[x / 2] | (x % 2 == 0 ? index(x, y) << 4 : index(x, y)));
        }
    QByteArray out;
    // Appends the lowest byte first, the reverse of field(): put(118, 4) writes 76 00 00 00 in
    // hex.
    const auto put = [&](unsigned value, int size) {
        for (int i = 0; i < size; ++i)
            out.append(char(value >> (8 * i) & 0xFF));
    };
    // The pixels begin after both headers and four bytes per palette entry: 118 for 16 colours, 66
    // for three.
    const unsigned offset = 14 + 40 + 4 * unsigned(palette.size());
    out.append("BM");
    put(offset + unsigned(pixels.size()), 4); // file size
    put(0, 4);                                // reserved
    put(offset, 4);                           // offset of the pixel data
    put(40, 4);                               // info header size
    put(unsigned(width), 4);                  // width
    put(unsigned(height), 4);                 // height, bottom row first
    put(1, 2);                                // planes
    put(unsigned(bits), 2);                   // bits per pixel
    put(0, 4);                                // compression
    put(unsigned(pixels.size()), 4);          // image size
    put(unsigned(pelspermetre), 4);           // horizontal resolution
    put(unsigned(pelspermetre), 4);           // vertical resolution
    put(unsigned(palette.size()), 4);         // colours used
    put(0, 4);                                // important colours
    // An entry in the file is blue, green, red and a zero byte, not the order of Rgb.
    for (const Rgb& c : palette) {
        out.append(char(c.b));
        out.append(char(c.g));
        out.append(char(c.r));
        out.append('\0');
    }
    return out + pixels;
}

// The file object is destroyed on return, which closes it and flushes the data, so the caller can
// load the path at once. Opening for writing also empties an existing file, which lets a loop
// reuse one name. The directory has to outlive the use of the path.
QString writefile(const QTemporaryDir& dir, const char* name, const QByteArray& data) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

TEST(LoadBitmap, KeepsPaletteOrderDepthAndPixelsOfTheFile) {
    // The standard table reversed, so that file order and any sorted order differ.
    const std::vector<Rgb> reversed(quindle::standardpalette16().rbegin(),
                                    quindle::standardpalette16().rend());
    // Three entries are fewer than either depth can address, which shows whether the loader pads
    // the table.
    const std::vector<Rgb> three{red, lime, white};
    // The rows hold references to the palettes, so both vectors have to be declared before the
    // array and live as long as it does.
    struct {
        int bits, width, height;
        const std::vector<Rgb>& palette;
        int pelspermetre;
    } cases[] = {
        {4, 1, 3, reversed, 2835}, // one pixel in the high half of a padded byte
        {4, 5, 3, reversed, 2835}, // a half-used last byte
        {4, 8, 2, reversed, 3780}, // rows of exactly four bytes
        {4, 13, 3, three, 3780},   // a short table stays short
        {8, 7, 3, reversed, 3780}, // 8 bits with only 16 colours is still 8 bits
        {8, 3, 2, three, 11811},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const int colours = int(c.palette.size());
        // Different steps for x and y make a mix-up of the axes visible: with 16 colours (1, 0)
        // gives 3 and (0, 1) gives 5. The remainder keeps every index inside the palette. The same
        // function fills the file and checks the result.
        const auto index = [&](int x, int y) { return (x * 3 + y * 5) % colours; };
        const QString path =
            writefile(dir, "fixture.bmp",
                      palettebmp(c.bits, c.width, c.height, c.palette, index, c.pelspermetre));
        const Bitmap b = quindle::loadbitmap(path);
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " wide");
        EXPECT_EQ(b.bitsperpixel(), c.bits);
        EXPECT_EQ(b.palette(), c.palette);
        EXPECT_EQ(b.xpelspermeter, c.pelspermetre);
        EXPECT_EQ(b.ypelspermeter, c.pelspermetre);
        ASSERT_EQ(b.width(), c.width);
        ASSERT_EQ(b.height(), c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(b.pixel(x, y), index(x, y)) << x << ", " << y;
        // Top row first in the bitmap, bottom row first in the file.
        EXPECT_EQ(b.colour(0, 0), c.palette[0]);
    }
}

// The files of the previous test are built by hand, and these come from Qt's own writer. They add
// the depth of 1 bit and a table of 200 entries, which must come back as 200 and not as 256.
TEST(LoadBitmap, ReadsOneAndEightBitFilesThatQtWrites) {
    QTemporaryDir dir;
    struct {
        QImage::Format format;
        int colours, bits;
    } cases[] = {{QImage::Format_Mono, 2, 1}, {QImage::Format_Indexed8, 200, 8}};
    for (const auto& c : cases) {
        // Nine pixels at 1 bit each run one pixel into a second byte, so the step across the byte
        // boundary is tested too.
        QImage image(9, 4, c.format);
        QList<QRgb> table;
        for (int i = 0; i < c.colours; ++i)
            table.push_back(qRgb(255 - i, i, (i * 37) & 255)); // an order no sort would give
        // The table has to be set before the pixels, because setPixel() on an indexed image
        // accepts only indices that the table holds.
        image.setColorTable(table);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                image.setPixel(x, y, uint((x + 2 * y) % c.colours));
        const QString path = dir.filePath(QString("fixture%1.bmp").arg(c.bits));
        ASSERT_TRUE(image.save(path, "BMP"));
        const Bitmap b = quindle::loadbitmap(path);
        EXPECT_EQ(b.bitsperpixel(), c.bits);
        // Checked with ASSERT because the loop below indexes the palette up to this count.
        ASSERT_EQ(b.palette().size(), std::size_t(c.colours)) << c.bits;
        for (int i = 0; i < c.colours; ++i)
            EXPECT_EQ(b.palette()[i], rgbof(table[i])) << c.bits << " entry " << i;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(b.pixel(x, y), (x + 2 * y) % c.colours) << c.bits;
    }
}

// Each path fails for its own reason: no such resource, no such file, bytes that cannot be
// decoded, and two pictures that decode well but have no palette to take indices from. All must
// end in the same exception type.
TEST(LoadBitmap, RefusesMissingUnreadableAndUnindexedPictures) {
    QTemporaryDir dir;
    // An image of this format has no colour table, so Qt writes it as a true-colour BMP.
    QImage rgb(4, 4, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    const QString truecolour = dir.filePath("rgb.bmp");
    ASSERT_TRUE(rgb.save(truecolour, "BMP"));
    const QString paths[] = {
        QStringLiteral(":/pictures/nosuch.bmp"),
        dir.filePath("missing.bmp"),
        writefile(dir, "garbage.bmp", QByteArray("BM this is not a picture")),
        truecolour,
        QString::fromLatin1(pictures::icon32), // RGBA, no palette
    };
    for (const QString& path : paths)
        EXPECT_THROW(quindle::loadbitmap(path), std::runtime_error) << path.toStdString();
}

TEST(TransparentPixmap, LeavesOutTheColourOfTheBottomLeftPixelWherever) {
    // Blue at the bottom left, and blue again under a second palette entry: both go.
    // Red in the top-left corner stays, whatever a top-left rule would say.
    QImage image(3, 2, QImage::Format_Indexed8);
    // Entries 1 and 3 are the same blue. The bottom-left pixel has index 1, so a rule that
    // compared indices would leave the pixel with index 3 at (1, 0) visible.
    image.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(0, 0, 255)});
    const int indices[2][3] = {{0, 3, 2}, {1, 0, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, uint(indices[y][x]));
    const QImage shown = quindle::transparentpixmap(image).toImage();
    // Follows from the indices above: 1 and 3 become 0, while red (0) and green (2) stay at 255.
    const int alpha[2][3] = {{255, 0, 255}, {0, 255, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(qAlpha(shown.pixel(x, y)), alpha[y][x]) << x << ", " << y;
    // qRgb() sets alpha to 255, so these lines compare opacity and colour at once.
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(2, 0), qRgb(0, 255, 0));
}

// A picture without pixels has no bottom-left corner to take a key from. Both functions must
// answer it with a null result.
TEST(ToQImage, EmptyBitmapGivesANullImage) {
    EXPECT_TRUE(quindle::toqimage(Bitmap()).isNull());
    EXPECT_TRUE(quindle::transparentpixmap(QImage()).isNull());
}

} // namespace
