// The picture and text boxes as the window shows them: after every change of a box's palette
// picture, what the window holds where the box lies is the picture, whichever of its pixels
// changed; and the text boxes' own backgrounds hide nothing that lies under them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <vector>

#include "backingstore.h"
#include "bitmap.h"
#include "controls.h"
#include "fakewindow.h"
#include "qimage.h"

namespace {

using quindle::Bitmap;
using quindle::Rgb;
using quindle::testsupport::pixelsdiffer;

// A picture whose pixels run through the palette along its rows, offset by shift.
Bitmap pattern(int width, int height, const std::vector<Rgb>& palette, int shift = 0) {
    Bitmap b(width, height, 8, palette, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.setpixel(x, y, std::uint8_t((x + 3 * y + shift) % int(palette.size())));
    return b;
}

std::vector<Rgb> greys(int n, int step) {
    std::vector<Rgb> p;
    for (int i = 0; i < n; ++i)
        p.push_back(Rgb{std::uint8_t(i * step), std::uint8_t(255 - i * step), std::uint8_t(i)});
    return p;
}

TEST(PictureBox, ShowsEveryChangeOfItsPicturePixelForPixel) {
    // The box lies inside a larger window, so that nothing else repaints it whole.
    QWidget window;
    window.resize(320, 300);
    auto* box = new TImage(&window);
    box->setGeometry(20, 10, 240, 256);
    window.show();
    QApplication::processEvents();

    const std::vector<Rgb> sixteen = greys(16, 16);
    struct Step {
        const char* what;
        std::function<void(TImage&)> change;
    };
    // One pixel drawn in place, as the spectrum is.
    const auto pixel = [](int x, int y, std::uint8_t index) {
        return [=](TImage& b) {
            b.editpicture().setpixel(x, y, index);
            b.changed();
        };
    };
    // Widths that are and are not a multiple of eight; changes of one pixel at a row's start,
    // inside and at its end; a pixel changed and changed back; the same pixels under another
    // palette; a new size; a drawing in place; a ready image between two pictures.
    const Step steps[] = {
        {"first picture", [&](TImage& b) { b.setpicture(pattern(240, 256, sixteen)); }},
        {"one pixel at a row's start", pixel(0, 7, 15)},
        {"one pixel inside a row", pixel(101, 200, 1)},
        {"the same pixel back", pixel(101, 200, std::uint8_t((101 + 600) % 16))},
        {"the last pixel", pixel(239, 255, 3)},
        {"every pixel", [&](TImage& b) { b.setpicture(pattern(240, 256, sixteen, 5)); }},
        {"the same pixels under another palette",
         [&](TImage& b) { b.setpicture(pattern(240, 256, greys(16, 15), 5)); }},
        {"a width that is no multiple of eight",
         [&](TImage& b) { b.setpicture(pattern(61, 20, sixteen)); }},
        {"the last pixel of a short row", pixel(60, 19, 9)},
        {"a pixel in a row's tail", pixel(57, 3, 12)},
        {"a ready image",
         [&](TImage& b) {
             QImage red(30, 30, QImage::Format_RGB32);
             red.fill(Qt::red);
             b.setimage(red);
         }},
        {"the short picture again", [&](TImage& b) { b.setpicture(pattern(61, 20, sixteen)); }},
        {"a picture of the box's size again",
         [&](TImage& b) { b.setpicture(pattern(240, 256, sixteen, 2)); }},
    };
    for (const Step& s : steps) {
        s.change(*box);
        QApplication::processEvents();
        // The box's own paint shows the picture where it lies and the window's background
        // around it; the window must hold exactly that after its partial repaint.
        EXPECT_EQ(quindle::testsupport::backingstorediffers(*box, box->grab().toImage()), 0)
            << s.what;
        if (!box->picture().empty()) {
            EXPECT_EQ(pixelsdiffer(quindle::toqimage(box->picture()), box->grab().toImage()), 0)
                << s.what;
        }
    }
}

TEST(TextBox, TheWindowLooksTheSameWhetherTheTextBoxesFillTheirBackgroundOrNot) {
    // The text boxes paint the window's colour under themselves; nothing of what lies under
    // them may show through where they are.
    FakeWindow<> w;
    w.form->show();
    std::vector<std::uint8_t> frame(241, 90);
    frame[0] = 'R';
    w.port->receive(frame);
    w.port->receive({'I', 0x40});
    QApplication::processEvents();
    const QImage filled = w.form->grab().toImage();
    const QList<TStaticText*> boxes = w.form->findChildren<TStaticText*>();
    ASSERT_GE(boxes.size(), 13);
    for (TStaticText* box : boxes) {
        EXPECT_TRUE(box->autoFillBackground()) << box->objectName().toStdString();
        box->setAutoFillBackground(false);
    }
    const QImage plain = w.form->grab().toImage();
    ASSERT_EQ(filled.size(), plain.size());
    EXPECT_EQ(pixelsdiffer(filled, plain), 0);
}

} // namespace
