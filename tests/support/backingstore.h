// What a window's backing store holds where a widget lies, against a picture of the widget; and
// how many pixels two pictures differ in.
#pragma once

#include <QImage>
#include <QScreen>
#include <QWidget>

namespace quindle::testsupport {

// The pixels of a that differ from b's at the same place, over a's whole area; b is at least
// as large.
inline int pixelsdiffer(const QImage& a, const QImage& b) {
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return differ;
}

// The pixels of the window's backing store inside the widget that differ from the picture
// wanted (of the widget's size), or -1 where the sizes differ: what the window shows after its
// partial repaints, not a fresh paint.
inline int backingstorediffers(const QWidget& widget, const QImage& want) {
    const QWidget* window = widget.window();
    const QPoint at = widget.mapTo(window, QPoint(0, 0));
    const QImage shown =
        widget.screen()
            ->grabWindow(window->winId(), at.x(), at.y(), widget.width(), widget.height())
            .toImage();
    return shown.size() == want.size() ? pixelsdiffer(want, shown) : -1;
}

} // namespace quindle::testsupport
