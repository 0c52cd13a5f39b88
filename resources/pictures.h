// The window's pictures: their resource paths and the loader between Qt images and Bitmap.
#pragma once

#include "bitmap.h"
#include "qimage.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace quindle {

// Resource paths of the pictures compiled into the program (resources/).
namespace pictures {
inline constexpr const char* screen = ":/pictures/screen.bmp";             // Image1 and screenbmp
inline constexpr const char* spectrum = ":/pictures/spectrum.bmp";         // Bfft and Image3
inline constexpr const char* preled = ":/pictures/preled.bmp";             // yellow lamp
inline constexpr const char* tgrled = ":/pictures/tgrled.bmp";             // red lamp
inline constexpr const char* runled = ":/pictures/runled.bmp";             // green lamp
inline constexpr const char* colourscheme = ":/pictures/colourscheme.bmp"; // SpeedButton1
inline constexpr const char* save = ":/pictures/save.bmp";                 // SpeedButton2, pair
inline constexpr const char* toff = ":/pictures/toff.bmp";                 // Toff, SpeedButton3
inline constexpr const char* ton = ":/pictures/ton.bmp";                   // Ton
inline constexpr const char* tick = ":/pictures/tick.bmp";                 // SpeedButton4, pair
inline constexpr const char* prohibition = ":/pictures/prohibition.bmp";   // SpeedButton5, pair
inline constexpr const char* icon = ":/pictures/quindle.ico";     // 32 x 32, 16 colours, mask
inline constexpr const char* icon32 = ":/pictures/quindle32.png"; // the same with alpha
inline constexpr const char* icon64 = ":/pictures/quindle64.png"; // larger, for desktop menus
} // namespace pictures

// Reads an indexed picture (a BMP of 1, 4 or 8 bits per pixel, or any indexed image Qt
// reads) into a Bitmap with its palette in file order, its bit depth and its resolution.
// Throws std::runtime_error when the file is missing, unreadable or not indexed.
Bitmap loadbitmap(const QString& path);

// The picture with every pixel of its bottom-left pixel's colour left out (alpha 0), the
// way a transparent image and a button glyph are drawn.
QPixmap transparentpixmap(const QImage& image);

// A button glyph: one image, its bottom-left colour left out, for the enabled button.
QIcon glyph(const QImage& image);

// A glyph pair: the left half shows while the button is enabled, the right half while it is
// disabled; each half has its own bottom-left colour left out.
QIcon glyphpair(const QImage& pair);

// The program icon in its sizes, for the window and the about box.
QIcon programicon();

} // namespace quindle
