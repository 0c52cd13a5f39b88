// The trend strip of the Measurements window.
#include "trendstrip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "trendpainter.h"

namespace quindle {

// Draws one reading over the history and turns mouse positions and keys into requests for frames.
// Data comes in through setframes, which brings the series up to date, finds the mark in it,
// rewrites the description and repaints. Input never moves the mark: browseat, browseto and
// keyPressEvent only emit a signal, and the mark changes when setframes is next called. The
// series, the mark and the separator are shared by the painting and the description.
TrendStrip::TrendStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TrendStrip"));
    setAccessibleName(QStringLiteral("Trend"));
    // Reached by Tab, so that its keys browse without a mouse.
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Click a frame to recall it; the arrow keys step, End returns to "
                              "the newest frame"));
    setMinimumHeight(60);
    describe();
}

void TrendStrip::setquantity(Quantity quantity) {
    series_.setquantity(quantity);
    // The mark is a position within the series, so it is dropped with the old reading until
    // setframes looks it up again.
    marked_.reset();
}

void TrendStrip::clear() {
    series_.clear();
    marked_.reset();
    describe();
    update();
}

void TrendStrip::setframes(const FrameHistory& history, std::uint64_t browsed,
                           const std::string& decimalseparator) {
    series_.update(history);
    // Looked up only after the series was updated, since a position holds for the series as it
    // stands now.
    marked_ = browsed ? series_.position(browsed) : std::nullopt;
    separator_ = decimalseparator;
    describe();
    update();
}

QRectF TrendStrip::plot() const {
    // Takes the same size and font height that paintEvent hands to painttrend, so a click is
    // measured against the plot as drawn.
    return trendplot(QSizeF(size()), fontInfo().pixelSize());
}

QSize TrendStrip::sizeHint() const {
    return {400, 110};
}

void TrendStrip::paintEvent(QPaintEvent*) {
    TrendStyle style;
    style.background = palette().color(QPalette::Base);
    style.axis = palette().color(QPalette::Text);
    style.line = palette().color(QPalette::Highlight);
    style.decimalpoint = separator_;
    style.fontpixels = fontInfo().pixelSize();
    QPainter painter(this);
    painttrend(painter, QSizeF(size()), series_, marked_, style);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // A one pixel pen draws the right and bottom lines one pixel past the rectangle, so it is
        // shrunk to keep them inside the strip.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TrendStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    browseat(event->position().x());
}

void TrendStrip::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no button of its own; the buttons held down tell a drag from a plain
    // move.
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    browseat(event->position().x());
}

void TrendStrip::keyPressEvent(QKeyEvent* event) {
    const std::size_t n = series_.size();
    if (n == 0)
        return QWidget::keyPressEvent(event);
    // Following, the focus is the newest frame: a step goes from there.
    const std::size_t at = marked_.value_or(n - 1);
    switch (event->key()) {
    case Qt::Key_Left:
        // The position is unsigned, so 0 - 1 would wrap round; at the oldest frame the same frame
        // is asked for again.
        browseto(at > 0 ? at - 1 : 0);
        break;
    case Qt::Key_Right:
        browseto(std::min(at + 1, n - 1));
        break;
    case Qt::Key_Home:
        browseto(0);
        break;
    case Qt::Key_End:
        emit followrequested();
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
}

void TrendStrip::browseat(double x) {
    if (const std::optional<std::size_t> p = trendposition(plot(), x, series_.size()))
        browseto(*p);
}

void TrendStrip::browseto(std::size_t position) {
    // The position must lie below the size of the series; browseat and the key handler see to
    // that.
    emit browserequested(series_.points()[position].number);
}

void TrendStrip::describe() {
    // What the picture shows, for those who cannot see it.
    const TrendTexts texts = trendtexts(series_, separator_);
    const std::string_view name = quantityname(series_.quantity());
    QString d = QString::fromUtf8(name.data(), qsizetype(name.size())) +
                QStringLiteral(" of %1 frames").arg(series_.size());
    if (series_.extent())
        d += QStringLiteral(", from ") + QString::fromStdString(texts.bottom) +
             QStringLiteral(" to ") + QString::fromStdString(texts.top);
    if (marked_)
        d += QStringLiteral(", frame %1 marked").arg(series_.points()[*marked_].number);
    setAccessibleDescription(d);
}

} // namespace quindle
