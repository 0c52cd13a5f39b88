// The window under QT_SCALE_FACTOR=2: twice the size in device pixels, and the screen and
// spectrum pictures each an exact 2 x 2 enlargement, not smoothed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "fakeport.h"
#include "pictures.h"
#include "unit1.h"

namespace {

constexpr int scale = 2;

// Set before main, so before the test main creates the QApplication that reads it.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

class Scaled : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scaled);
        auto p = std::make_unique<FakePort>();
        port = p.get();
        form = std::make_unique<TForm1>(std::move(p));
        form->show();
        QApplication::processEvents();
        // Without the factor every comparison below would hold trivially at 1.
        ASSERT_EQ(form->devicePixelRatio(), qreal(scale));
    }
    // The device pixels of the window's area at left, top that show `picture` (clipped to
    // width x height): how many differ from the picture's pixel under them, each pixel of the
    // picture standing for scale x scale device pixels.
    int wrongpixels(const QImage& window, int left, int top, int width, int height,
                    const QImage& picture) const {
        const QImage pic = picture.convertToFormat(QImage::Format_RGB32);
        int wrong = 0;
        for (int y = 0; y < height * scale; ++y)
            for (int x = 0; x < width * scale; ++x)
                wrong += window.pixel(left * scale + x, top * scale + y) !=
                         pic.pixel(x / scale, y / scale);
        return wrong;
    }
    QImage grabbed() const {
        const QPixmap shot = form->grab();
        EXPECT_EQ(shot.devicePixelRatio(), qreal(scale));
        return shot.toImage().convertToFormat(QImage::Format_RGB32);
    }

    FakePort* port = nullptr;
    std::unique_ptr<TForm1> form;
};

TEST_F(Scaled, TheWindowIsTwiceItsSizeInDevicePixels) {
    EXPECT_EQ(form->size(), QSize(562, 371));
    EXPECT_EQ(form->size() * form->devicePixelRatio(), QSize(1124, 742));
    EXPECT_EQ(grabbed().size(), QSize(1124, 742));
}

TEST_F(Scaled, TheScreenAndSpectrumAreTheirPicturesEnlargedPixelForPixel) {
    struct Shown {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"the initial pictures", [] {}},
        {"a drawn frame with the overlay, cursors and spectrum",
         [this] {
             form->TrackBar3->setValue(200);
             form->TrackBar5->setValue(100);
             form->ScrollBar2->setValue(20);
             std::vector<std::uint8_t> frame{'R'};
             for (int i = 0; i < 240; ++i)
                 frame.push_back(std::uint8_t(128 + (i % 40 < 20 ? 60 : -60)));
             port->receive(frame);
         }},
        {"the white screen",
         [this] {
             form->SpeedButton1->click();
             std::vector<std::uint8_t> frame{'R'};
             for (int i = 0; i < 240; ++i)
                 frame.push_back(std::uint8_t(i));
             port->receive(frame);
         }},
    };
    for (const Shown& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        QApplication::processEvents();
        const QImage window = grabbed();
        const QImage screen = quindle::toqimage(form->Image1->picture());
        ASSERT_EQ(screen.size(), QSize(240, 256));
        EXPECT_EQ(wrongpixels(window, 16, 16, 240, 256, screen), 0);
        // The spectrum box shows the left 64 columns of its 128 x 64 picture.
        EXPECT_EQ(wrongpixels(window, 285, 288, 64, 64, quindle::toqimage(form->Image3->picture())),
                  0);
    }
}

} // namespace
