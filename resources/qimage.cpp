// The screen's bitmaps as Qt images.
#include "qimage.h"

#include <cstring>

namespace quindle {

// Copies a Bitmap into an indexed QImage, keeping pixel values as palette indices; an empty bitmap
// gives a null image.
QImage toqimage(const Bitmap& bitmap) {
    if (bitmap.empty())
        return QImage();
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_Indexed8);
    QList<QRgb> table;
    table.reserve(qsizetype(bitmap.palette().size()));
    for (const Rgb& c : bitmap.palette())
        table.push_back(qRgb(c.r, c.g, c.b));
    image.setColorTable(table);
    // Rows are copied one by one because QImage pads scan lines to four bytes.
    for (int y = 0; y < bitmap.height(); ++y)
        std::memcpy(image.scanLine(y), bitmap.row(y), std::size_t(bitmap.width()));
    image.setDotsPerMeterX(bitmap.xpelspermeter);
    image.setDotsPerMeterY(bitmap.ypelspermeter);
    return image;
}

} // namespace quindle
