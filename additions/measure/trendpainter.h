// The trend strip's picture: one reading over the history, drawn with QPainter at any size.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <cstddef>
#include <optional>
#include <string>

#include "trend.h"

class QPainter;

namespace quindle {

struct TrendStyle {
    QColor background{255, 255, 255};
    QColor axis{96, 96, 96}; // the frame of the plot and its texts
    QColor line{0, 90, 200};
    QColor marker{220, 40, 40}; // the browsed frame
    std::string decimalpoint = ".";
    double fontpixels = 11;
};

// The texts beside the plot: the greatest value at its top edge and the least at its bottom
// edge, in the tick style (formattick) with the reading's unit, the duty cycle as a
// percentage. Both read novalue while no frame of the series has a value.
struct TrendTexts {
    std::string top, bottom;
    friend bool operator==(const TrendTexts&, const TrendTexts&) = default;
};
TrendTexts trendtexts(const TrendSeries& series, std::string_view decimalpoint);

// Where the plot lies in a picture of this size: right of a column as wide as the widest value
// text, so that the plot does not move as the values change.
QRectF trendplot(QSizeF size, double fontpixels);
// The x of position p of a series of count points: the oldest at the left edge of the plot,
// the newest at the right edge, a single point in the middle.
double trendx(const QRectF& plot, std::size_t position, std::size_t count);
// The position whose x lies nearest to x, clamped to the series; nothing for an empty one.
std::optional<std::size_t> trendposition(const QRectF& plot, double x, std::size_t count);

// Draws the whole picture on a painter whose device is at least size logical pixels: the
// values from the least at the bottom edge to the greatest at the top (all in the middle when
// they are equal), a line through each run of frames with a value and a gap where one has
// none, and a vertical line at the marked position. Frames that fall on one pixel column
// are drawn as the span of their values, so the cost follows the width, not the depth.
TrendTexts painttrend(QPainter& painter, QSizeF size, const TrendSeries& series,
                      std::optional<std::size_t> marked, const TrendStyle& style);
QImage trendimage(const TrendSeries& series, std::optional<std::size_t> marked,
                  const TrendStyle& style, QSize size);

} // namespace quindle
