// The screen's bitmaps as Qt images, without the window's pictures.
#pragma once

#include <QImage>

#include "bitmap.h"

namespace quindle {

// The bitmap as an 8-bit indexed image whose colour table is the bitmap's palette, with its
// resolution.
QImage toqimage(const Bitmap& bitmap);

} // namespace quindle
