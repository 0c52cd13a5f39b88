// Loading the window's pictures into Bitmaps and turning Bitmaps and glyphs into Qt images.
#include "pictures.h"

#include <QFile>
#include <QList>

#include <optional>
#include <stdexcept>
#include <string>

namespace quindle {

namespace {

std::runtime_error pictureerror(const char* what, const QString& path) {
    return std::runtime_error(std::string(what) + ": " + path.toStdString());
}

unsigned littleendian(const QByteArray& data, int offset, int size) {
    unsigned value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(data[offset + i]);
    return value;
}

// The bits per pixel of a BMP file's header, or 0 when the data is not a BMP. Qt hands
// every indexed BMP over as 8 bits per pixel, so the depth on disk has to come from here.
int bmpbitcount(const QByteArray& data) {
    if (data.size() < 30 || !data.startsWith("BM"))
        return 0;
    // The old core header keeps the bit count at 24, all later headers at 28.
    const unsigned infosize = littleendian(data, 14, 4);
    return int(littleendian(data, infosize == 12 ? 24 : 28, 2));
}

// The colour table as a BMP file stores it, or nothing when the data is not a BMP or the
// table runs past the end of the data.
std::optional<QList<QRgb>> bmppalette(const QByteArray& data, int bits) {
    if (bits < 1 || bits > 8)
        return std::nullopt;
    const unsigned infosize = littleendian(data, 14, 4);
    const bool core = infosize == 12; // the old header: three bytes an entry, no count
    unsigned count = 1u << bits;
    if (!core && infosize >= 36) {
        const unsigned used = littleendian(data, 46, 4);
        if (used > 0 && used < count)
            count = used;
    }
    const int entry = core ? 3 : 4;
    const qsizetype start = 14 + qsizetype(infosize);
    if (infosize > 1024 || start + qsizetype(count) * entry > data.size())
        return std::nullopt;
    QList<QRgb> table;
    for (unsigned i = 0; i < count; ++i) {
        const auto at = [&](int k) {
            return static_cast<unsigned char>(data[start + i * entry + k]);
        };
        table.push_back(qRgb(at(2), at(1), at(0)));
    }
    return table;
}

// The smallest BMP depth that holds a table of this many colours.
int depthforcolours(qsizetype colours) {
    return colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
}

} // namespace

Bitmap loadbitmap(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw pictureerror("Cannot open picture", path);
    const QByteArray data = file.readAll();
    QImage image;
    if (!image.loadFromData(data))
        throw pictureerror("Cannot read picture", path);
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB)
        image = image.convertToFormat(QImage::Format_Indexed8);
    if (image.format() != QImage::Format_Indexed8 || image.colorCount() == 0)
        throw pictureerror("Picture has no palette", path);

    QList<QRgb> table = image.colorTable();
    int bits = bmpbitcount(data);
    if (bits == 0)
        bits = depthforcolours(table.size());
    if (bits < 1 || bits > 8 || table.size() > (qsizetype(1) << bits))
        throw pictureerror("Picture has a palette that does not fit its depth", path);

    // Qt swaps the two entries of a 1-bit BMP so that index 0 is the lighter one. Put the
    // file's order back and carry the pixels with it; the colours never change.
    std::vector<std::uint8_t> remap(std::size_t(table.size()));
    for (std::size_t i = 0; i < remap.size(); ++i)
        remap[i] = std::uint8_t(i);
    if (const auto stored = bmppalette(data, bits);
        stored && stored->size() == table.size() && *stored != table) {
        for (qsizetype i = 0; i < table.size(); ++i) {
            const qsizetype at = stored->indexOf(table[i] | 0xFF000000u);
            if (at < 0)
                throw pictureerror("Picture has a palette Qt did not keep", path);
            remap[std::size_t(i)] = std::uint8_t(at);
        }
        table = *stored;
    }

    std::vector<Rgb> palette;
    palette.reserve(std::size_t(table.size()));
    for (const QRgb c : table)
        palette.push_back(
            Rgb{std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))});
    Bitmap bitmap(image.width(), image.height(), bits, std::move(palette));
    for (int y = 0; y < image.height(); ++y) {
        const uchar* source = image.constScanLine(y);
        std::uint8_t* target = bitmap.row(y);
        for (int x = 0; x < image.width(); ++x) {
            if (source[x] >= table.size())
                throw pictureerror("Picture has a pixel outside its palette", path);
            target[x] = remap[source[x]];
        }
    }
    bitmap.xpelspermeter = image.dotsPerMeterX();
    bitmap.ypelspermeter = image.dotsPerMeterY();
    return bitmap;
}

QPixmap transparentpixmap(const QImage& image) {
    if (image.isNull())
        return QPixmap();
    // The key is a colour, not a palette index: two entries of the same colour both vanish.
    const QRgb key = image.pixel(0, image.height() - 1) & RGB_MASK;
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((line[x] & RGB_MASK) == key)
                line[x] = qRgba(qRed(key), qGreen(key), qBlue(key), 0);
    }
    return QPixmap::fromImage(argb);
}

QIcon glyph(const QImage& image) {
    QIcon icon;
    icon.addPixmap(transparentpixmap(image), QIcon::Normal);
    return icon;
}

QIcon glyphpair(const QImage& pair) {
    const int half = pair.width() / 2;
    QIcon icon;
    icon.addPixmap(transparentpixmap(pair.copy(0, 0, half, pair.height())), QIcon::Normal);
    icon.addPixmap(transparentpixmap(pair.copy(half, 0, half, pair.height())), QIcon::Disabled);
    return icon;
}

QIcon programicon() {
    // PNG needs no image plugin, so the icon shows wherever QtGui runs.
    QIcon icon;
    icon.addFile(QString::fromLatin1(pictures::icon32));
    icon.addFile(QString::fromLatin1(pictures::icon64));
    return icon;
}

} // namespace quindle
