// The PNG format of the screen picture.
#include "pngfile.h"

#include <QBuffer>
#include <QImageWriter>

#include "qimage.h"

namespace quindle {

QByteArray pngfilebytes(const Bitmap& bitmap) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(toqimage(bitmap)))
        return QByteArray();
    return bytes;
}

} // namespace quindle
