// The trend strip's picture.
#include "trendpainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "percent.h"
#include "quantity.h"

namespace quindle {

namespace {

std::string valuetext(double value, Quantity q, std::string_view sep, double step) {
    switch (q) {
    case Quantity::duty:
        return formatpercent(value, sep);
    case Quantity::frequency:
    case Quantity::strongestline:
        return formattick(value, Unit::hertz, sep, step);
    case Quantity::period:
        return formattick(value, Unit::second, sep, step);
    default:
        return formattick(value, Unit::volt, sep, step);
    }
}

QFont trendfont(double fontpixels) {
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(fontpixels))));
    return font;
}

} // namespace

TrendTexts trendtexts(const TrendSeries& series, std::string_view sep) {
    const std::optional<std::pair<double, double>> e = series.extent();
    if (!e)
        return {std::string(novalue), std::string(novalue)};
    const double step = e->second - e->first;
    // A reading that stayed the same reads once, beside its line at the middle.
    if (step == 0)
        return {valuetext(e->second, series.quantity(), sep, step), std::string()};
    return {valuetext(e->second, series.quantity(), sep, step),
            valuetext(e->first, series.quantity(), sep, step)};
}

QRectF trendplot(QSizeF size, double fontpixels) {
    const QFontMetricsF metrics(trendfont(fontpixels));
    // Four digits, a sign, a separator and a prefixed unit: the widest a value text reads.
    const double column = metrics.horizontalAdvance(QStringLiteral("-888.8 mV")) + 8;
    const double margin = std::ceil(metrics.height() / 2);
    return QRectF(column, margin, std::max(1.0, size.width() - column - 6),
                  std::max(1.0, size.height() - 2 * margin));
}

double trendx(const QRectF& plot, std::size_t position, std::size_t count) {
    if (count < 2)
        return plot.center().x();
    return plot.left() + double(position) * plot.width() / double(count - 1);
}

std::optional<std::size_t> trendposition(const QRectF& plot, double x, std::size_t count) {
    if (count == 0)
        return std::nullopt;
    if (count == 1)
        return 0;
    const double p = std::round((x - plot.left()) / plot.width() * double(count - 1));
    return std::size_t(std::clamp(p, 0.0, double(count - 1)));
}

TrendTexts painttrend(QPainter& painter, QSizeF size, const TrendSeries& series,
                      std::optional<std::size_t> marked, const TrendStyle& style) {
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), size), style.background);
    const QRectF plot = trendplot(size, style.fontpixels);
    const TrendTexts texts = trendtexts(series, style.decimalpoint);
    const QFont font = trendfont(style.fontpixels);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    QPen axis(style.axis);
    axis.setCosmetic(true);
    painter.setPen(axis);
    painter.drawRect(plot);
    const double textwidth = plot.left() - 6;
    const double topy = texts.bottom.empty() ? plot.center().y() : plot.top();
    painter.drawText(QRectF(0, topy - metrics.height() / 2, textwidth, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(texts.top));
    painter.drawText(QRectF(0, plot.bottom() - metrics.height() / 2, textwidth, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(texts.bottom));

    const std::size_t n = series.size();
    if (const std::optional<std::pair<double, double>> e = series.extent()) {
        const double lo = e->first, span = e->second - e->first;
        auto y = [&](double v) {
            return span > 0 ? plot.bottom() - (v - lo) / span * plot.height() : plot.center().y();
        };
        // One device pixel wide: Qt strokes a wider pen by its general path, which took a
        // strip of 10 000 frames 70 ms a paint against 2 ms.
        QPen line(style.line, 0);
        painter.setPen(line);
        // Without antialiasing: the fast path for one-pixel lines, and every pixel of the line
        // in its own colour.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
        // A run of frames with a value, as a polyline with one to four corners a pixel column:
        // the first, the least, the greatest and the last value that fall on it.
        QPolygonF run;
        bool incolumn = false;
        double column = 0, first = 0, least = 0, greatest = 0, last = 0;
        auto flushcolumn = [&] {
            if (!incolumn)
                return;
            run << QPointF(column, y(first));
            if (least != first || greatest != first || last != first)
                run << QPointF(column, y(least)) << QPointF(column, y(greatest))
                    << QPointF(column, y(last));
            incolumn = false;
        };
        auto flushrun = [&] {
            flushcolumn();
            if (run.size() == 1) {
                // A frame with a value between two without: a dot, so that it shows.
                painter.setBrush(style.line);
                painter.drawEllipse(run.front(), 1.5, 1.5);
                painter.setBrush(Qt::NoBrush);
            } else if (run.size() > 1) {
                painter.drawPolyline(run);
            }
            run.clear();
        };
        const std::deque<TrendPoint>& points = series.points();
        for (std::size_t p = 0; p < n; ++p) {
            const std::optional<double>& v = points[p].value;
            if (!v) {
                flushrun();
                continue;
            }
            const double x = std::floor(trendx(plot, p, n)) + 0.5;
            if (incolumn && x == column) {
                least = std::min(least, *v);
                greatest = std::max(greatest, *v);
                last = *v;
                continue;
            }
            flushcolumn();
            incolumn = true;
            column = x;
            first = least = greatest = last = *v;
        }
        flushrun();
        painter.setClipping(false);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    if (marked && *marked < n) {
        QPen marker(style.marker, 1);
        marker.setCosmetic(true);
        painter.setPen(marker);
        const double x = std::floor(trendx(plot, *marked, n)) + 0.5;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    painter.restore();
    return texts;
}

QImage trendimage(const TrendSeries& series, std::optional<std::size_t> marked,
                  const TrendStyle& style, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painttrend(painter, QSizeF(size), series, marked, style);
    return image;
}

} // namespace quindle
