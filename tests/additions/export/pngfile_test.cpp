// The PNG of a picture decodes to the same colour at every pixel.
#include <gtest/gtest.h>

#include <QImage>

#include "bitmap.h"
#include "pngfile.h"

namespace {

TEST(Png, DecodesToTheSamePicture) {
    // Every colour of the 16-colour table in a pattern, and an 8-bit picture with more.
    quindle::Bitmap screen(240, 256, 4, quindle::standardpalette16());
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 240; ++x)
            screen.setpixel(x, y, std::uint8_t((x * 3 + y * 7) % 16));
    std::vector<quindle::Rgb> many;
    for (int i = 0; i < 200; ++i)
        many.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3)});
    quindle::Bitmap wide(128, 64, 8, many);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            wide.setpixel(x, y, std::uint8_t((x + 128 * y) % 200));
    for (const quindle::Bitmap* b : {&screen, &wide}) {
        const QByteArray bytes = quindle::pngfilebytes(*b);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(bytes.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        const QImage back = QImage::fromData(bytes, "PNG");
        ASSERT_EQ(back.size(), QSize(b->width(), b->height()));
        int wrong = 0;
        for (int y = 0; y < b->height(); ++y)
            for (int x = 0; x < b->width(); ++x) {
                const QRgb got = back.pixel(x, y);
                const quindle::Rgb want = b->colour(x, y);
                wrong += qRed(got) != want.r || qGreen(got) != want.g || qBlue(got) != want.b ||
                         qAlpha(got) != 255;
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
