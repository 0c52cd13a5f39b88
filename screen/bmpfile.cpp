// Windows BMP files in memory.
#include "bmpfile.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace quindle {
namespace {

// Turns a palette bitmap into the bytes of a BMP file and back. Both directions share the header
// sizes, the depth check and the row length, so they agree on the layout. The writer checks the
// format and size first, appends headers and colour table in file order, then fills the pixel rows
// in place. The reader checks the length before each part it reads, because its accessors check
// nothing themselves, and gives up at the first mismatch.
constexpr std::uint32_t fileheadersize = 14;
constexpr std::uint32_t infoheadersize = 40;

bool supporteddepth(int bitsperpixel) {
    return bitsperpixel == 1 || bitsperpixel == 4 || bitsperpixel == 8;
}

// Bytes of one row: whole 32-bit words.
std::uint64_t rowbytes(std::uint64_t width, std::uint64_t bitsperpixel) {
    // Ten pixels at 4 bits are 40 bits: (40 + 31) / 32 = 2 words, so 8 bytes.
    return (width * bitsperpixel + 31) / 32 * 4;
}

// Writes byte by byte, so the result does not depend on the machine's byte order. It keeps a
// reference, so the vector must outlive it.
class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(std::uint8_t(v));
        u8(std::uint8_t(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(std::uint16_t(v));
        u16(std::uint16_t(v >> 16));
    }
    void i32(std::int32_t v) { u32(std::uint32_t(v)); }

private:
    std::vector<std::uint8_t>& out_;
};

class LittleEndianReader {
public:
    explicit LittleEndianReader(std::span<const std::uint8_t> in) : in_(in) {}
    std::uint16_t u16(std::size_t at) const { return std::uint16_t(in_[at] | in_[at + 1] << 8); }
    std::uint32_t u32(std::size_t at) const {
        // The high half is widened before the shift, so its top bit does not land in the sign bit
        // of an int.
        return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16;
    }
    std::int32_t i32(std::size_t at) const { return std::int32_t(u32(at)); }

private:
    std::span<const std::uint8_t> in_;
};

} // namespace

std::vector<std::uint8_t> bmpfilebytes(const Bitmap& bmp) {
    const int bpp = bmp.bitsperpixel();
    // Bitmap accepts every depth from 1 to 8, so a depth such as 2 or 5 is refused only here.
    if (!supporteddepth(bpp) || bmp.empty())
        throw std::invalid_argument("Unsupported bitmap format for a BMP file");
    const std::uint32_t colours = std::uint32_t(1) << bpp;
    const std::uint64_t stride = rowbytes(std::uint64_t(bmp.width()), std::uint64_t(bpp));
    const std::uint64_t imagesize = stride * std::uint64_t(bmp.height());
    // At 4 bits this is 14 + 40 + 64 = 118, at 8 bits 14 + 40 + 1024 = 1078.
    const std::uint32_t pixeloffset = fileheadersize + infoheadersize + 4 * colours;
    // The header stores sizes in 32 bits, so the sum is checked in 64 bits before it is narrowed.
    if (pixeloffset + imagesize > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("Bitmap too large for a BMP file");
    const auto filesize = std::uint32_t(pixeloffset + imagesize);

    std::vector<std::uint8_t> out;
    out.reserve(filesize);
    LittleEndianWriter w(out);
    w.u8('B'); // signature
    w.u8('M');
    w.u32(filesize);                 // file size
    w.u32(0);                        // reserved
    w.u32(pixeloffset);              // offset of the pixel data
    w.u32(infoheadersize);           // info header size
    w.i32(bmp.width());              // width
    w.i32(bmp.height());             // height, positive: the bottom row comes first
    w.u16(1);                        // planes
    w.u16(std::uint16_t(bpp));       // bits per pixel
    w.u32(0);                        // compression: none
    w.u32(std::uint32_t(imagesize)); // image size
    w.i32(bmp.xpelspermeter);        // horizontal resolution, pixels per metre
    w.i32(bmp.ypelspermeter);        // vertical resolution, pixels per metre
    w.u32(colours);                  // colours used
    w.u32(0);                        // important colours: all
    for (std::uint32_t i = 0; i < colours; ++i) {
        // The header promises a full table, so a shorter palette is filled up with black to keep
        // the pixel offset right.
        const Rgb c = i < bmp.palette().size() ? bmp.palette()[i] : Rgb{};
        w.u8(c.b); // colour table entry: blue, green, red, reserved
        w.u8(c.g);
        w.u8(c.r);
        w.u8(0);
    }

    // Rows bottom first; the leftmost pixel of a byte goes into its highest bits. The padding
    // at the end of each row stays zero.
    out.resize(filesize, 0);
    const int perbyte = 8 / bpp;
    for (int y = 0; y < bmp.height(); ++y) {
        const std::uint8_t* in = bmp.row(y);
        std::uint8_t* dst = out.data() + pixeloffset + stride * std::uint64_t(bmp.height() - 1 - y);
        // At 4 bits the even pixel is shifted by 4 and the odd one by 0, so indices 3 and 10 make
        // the byte 0x3A.
        for (int x = 0; x < bmp.width(); ++x)
            dst[x / perbyte] |= std::uint8_t(in[x] << (bpp * (perbyte - 1 - x % perbyte)));
    }
    return out;
}

std::optional<Bitmap> bmpfromfilebytes(std::span<const std::uint8_t> bytes) {
    // These 54 bytes cover every fixed header field read below, the last of which ends at byte 50.
    if (bytes.size() < fileheadersize + infoheadersize || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    const LittleEndianReader r(bytes);
    const std::uint32_t pixeloffset = r.u32(10);
    const std::uint32_t headersize = r.u32(14);
    const std::int32_t width = r.i32(18);
    const std::int32_t height = r.i32(22);
    const std::uint16_t planes = r.u16(26);
    const std::uint16_t bpp = r.u16(28);
    const std::uint32_t compression = r.u32(30);
    const std::int32_t xres = r.i32(38);
    const std::int32_t yres = r.i32(42);
    std::uint32_t colours = r.u32(46);
    // A longer info header is accepted, since the colour table is located by its stated size. The
    // smallest 32-bit height is refused because it cannot be negated.
    if (headersize < infoheadersize || planes != 1 || !supporteddepth(bpp) || compression != 0 ||
        width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    if (colours == 0)
        colours = std::uint32_t(1) << bpp;
    if (colours > (std::uint32_t(1) << bpp))
        return std::nullopt;

    const std::uint64_t tableat = std::uint64_t(fileheadersize) + headersize;
    if (tableat + 4ull * colours > bytes.size())
        return std::nullopt;
    std::vector<Rgb> palette(colours);
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::size_t at = std::size_t(tableat + 4ull * i);
        // The file stores blue, green, red; the fourth byte is ignored.
        palette[i] = Rgb{bytes[at + 2], bytes[at + 1], bytes[at]};
    }

    const bool bottomup = height > 0;
    const std::int32_t rows = bottomup ? height : -height;
    const std::uint64_t stride = rowbytes(std::uint64_t(width), bpp);
    // Checked before the bitmap is allocated, so a short file that claims huge dimensions is
    // refused without claiming the memory for them.
    if (pixeloffset + stride * std::uint64_t(rows) > bytes.size())
        return std::nullopt;

    // The checks above rule out each case in which this constructor throws invalid_argument. The
    // palette is moved away here, so the pixel check below uses colours.
    Bitmap bmp(width, rows, bpp, std::move(palette));
    bmp.xpelspermeter = xres;
    bmp.ypelspermeter = yres;
    const int perbyte = 8 / bpp;
    const unsigned mask = (1u << bpp) - 1;
    for (std::int32_t filerow = 0; filerow < rows; ++filerow) {
        const std::uint8_t* in = bytes.data() + pixeloffset + stride * std::uint64_t(filerow);
        std::uint8_t* out = bmp.row(bottomup ? rows - 1 - filerow : filerow);
        for (std::int32_t x = 0; x < width; ++x) {
            const int shift = bpp * (perbyte - 1 - x % perbyte);
            // The reverse of the writer's packing: 0x3A at 4 bits gives 3 with shift 4, then 10
            // with shift 0 and mask 15.
            const unsigned index = unsigned(in[x / perbyte] >> shift) & mask;
            // A table may hold fewer entries than the depth allows: with 10 colours at 4 bits,
            // index 12 rejects the whole file, as Bitmap::colour looks indices up unchecked.
            if (index >= colours)
                return std::nullopt;
            out[x] = std::uint8_t(index);
        }
    }
    return bmp;
}

} // namespace quindle
