// The picture and text boxes as the window shows them: after every change of a box's palette
// picture, what the window holds where the box lies is the picture, whichever of its pixels
// changed; the text boxes' own backgrounds hide nothing that lies under them; and a box of
// values shows each of its texts as the shaped text would look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cmath>
#include <functional>
#include <vector>

#include "acquisition.h"
#include "backingstore.h"
#include "bitmap.h"
#include "controls.h"
#include "fakewindow.h"
#include "idlereport.h"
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

// Every kind of text the boxes of values show: ranges, sample times, levels, volts with
// either separator, cursor readouts with their signs and spectrum readouts.
QStringList valuetexts() {
    QStringList texts;
    for (const auto& r : quindle::amplifierranges)
        texts << QString::fromLatin1(r.label);
    for (const auto& t : quindle::timebases)
        texts << QString::fromLatin1(t.label);
    for (int n = -255; n <= 255; ++n)
        texts << QString::number(n);
    for (int range = 0; range < int(quindle::amplifierranges.size()); ++range)
        for (int level = 0; level <= 255; ++level)
            for (const char* separator : {".", ","})
                texts << QString::fromStdString(
                    quindle::voltagetext(level, range, separator).value());
    // "<magnitude> <hertz>H": every pair of digits in the magnitudes, and the cursor's hertz at
    // each sample time.
    for (const auto& t : quindle::timebases)
        for (int cursor = 1; cursor <= 64; ++cursor) {
            const int magnitude = cursor * 157 + int(&t - quindle::timebases.data()) * 10007;
            texts << QString::number(magnitude % 100) + QLatin1Char(' ') +
                         QString::number(std::llround(double(cursor * t.hzperbin))) +
                         QLatin1Char('H');
        }
    for (int m = 0; m < 100000; m += 37)
        texts << QString::number(m) + QStringLiteral(" 78H");
    return texts;
}

TEST(TextBox, ABoxOfValuesShowsEachOfItsTextsAsTheShapedTextWouldLook) {
    // The boxes of values lay their glyphs out without the shaping engine; the same box with
    // the shaping must show the same pixels for every text they can show.
    FakeWindow<> w;
    w.form->show();
    QApplication::processEvents();
    const QStringList texts = valuetexts();
    const QString names[] = {"StaticText1",  "StaticText2",  "StaticText3", "StaticText6",
                             "StaticText7",  "StaticText8",  "StaticText9", "StaticText10",
                             "StaticText11", "StaticText12", "StaticText13"};
    const auto look = [](TStaticText* box, const QFont& font, const QString& text) {
        box->setFont(font);
        box->setcaption(text);
        return box->grab().toImage();
    };
    for (const QString& name : names) {
        auto* box = w.form->findChild<TStaticText*>(name);
        ASSERT_NE(box, nullptr) << name.toStdString();
        const QFont unshaped = box->font();
        EXPECT_EQ(unshaped.styleStrategy() & QFont::PreferNoShaping, QFont::PreferNoShaping)
            << name.toStdString();
        QFont shaped = unshaped;
        shaped.setStyleStrategy(QFont::PreferDefault);
        int differ = 0;
        for (const QString& text : texts) {
            if (pixelsdiffer(look(box, unshaped, text), look(box, shaped, text)) == 0)
                continue;
            if (differ++ < 5) {
                ADD_FAILURE() << name.toStdString() << " shows \"" << text.toStdString()
                              << "\" otherwise than shaped";
            }
        }
        EXPECT_EQ(differ, 0) << name.toStdString();
        // The comparison sees kerning: a caption in words does differ in a value box's font.
        if (name == names[0]) {
            EXPECT_NE(pixelsdiffer(look(box, unshaped, QStringLiteral("Vertical")),
                                   look(box, shaped, QStringLiteral("Vertical"))),
                      0);
        }
    }
    // The captions in words keep the shaping.
    for (const char* caption : {"StaticText4", "StaticText5"}) {
        auto* box = w.form->findChild<TStaticText*>(caption);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->font().styleStrategy() & QFont::PreferNoShaping, 0) << caption;
    }
}

} // namespace
