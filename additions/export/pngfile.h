// The PNG format of the screen picture, as bytes.
#pragma once

#include <QByteArray>

#include "bitmap.h"

namespace quindle {

// The bitmap as a PNG file with a palette: every pixel keeps its exact colour. Empty when
// the picture cannot be encoded.
QByteArray pngfilebytes(const Bitmap& bitmap);

} // namespace quindle
