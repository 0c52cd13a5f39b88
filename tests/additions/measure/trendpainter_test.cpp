// The trend strip's picture: its texts, where a position lies and what the pixels show.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <optional>
#include <string>

#include "framehistory.h"
#include "frames.h"
#include "trendpainter.h"
#include "ufftunit.h"

namespace {

using namespace measuretest;
using quindle::Quantity;
using quindle::TrendSeries;

// A series of one reading over flat frames of these levels on the 5 V range; a negative level
// is a square wave of 24 samples, 6 high, between 51 and 204.
TrendSeries seriesof(Quantity q, const std::vector<int>& levels) {
    quindle::FrameHistory history(100);
    std::uint64_t number = 0;
    for (const int level : levels) {
        quindle::FrameRecord f = level < 0 ? square(1, 2, 51, 204, 24, 6) : flat(1, 2, level);
        f.number = ++number;
        history.add(f);
    }
    TrendSeries s(q);
    s.update(history);
    return s;
}

TEST(TrendTexts, TheGreatestValueIsAtTheTopAndTheLeastAtTheBottomInTheTickStyle) {
    ufftunit::fftnorm = ufftunit::startnorm();
    struct Case {
        const char* name;
        TrendSeries series;
        const char* separator;
        quindle::TrendTexts want;
    };
    const Case cases[] = {
        {"means of 1 V to 3 V", seriesof(Quantity::mean, {102, 51, 153}), ".", {"3 V", "1 V"}},
        {"maxima with a comma", seriesof(Quantity::maximum, {51, 64}), ",", {"1,255 V", "1 V"}},
        {"a single value, read once", seriesof(Quantity::minimum, {51}), ".", {"1 V", ""}},
        {"duty cycles as percentages", seriesof(Quantity::duty, {-1, 10, -1}), ".", {"25.0 %", ""}},
        {"frequencies in hertz", seriesof(Quantity::frequency, {-1}), ".", {"833.3 Hz", ""}},
        {"no value at all", seriesof(Quantity::frequency, {10, 20}), ".", {"\u2014", "\u2014"}},
        {"no frame at all", seriesof(Quantity::mean, {}), ".", {"\u2014", "\u2014"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quindle::trendtexts(c.series, c.separator), c.want) << c.name;
}

// A click anywhere lands on the position drawn nearest to it.
TEST(TrendPlot, EveryPositionIsFoundAgainFromItsX) {
    const QRectF plot = quindle::trendplot(QSizeF(600, 120), 11);
    ASSERT_GT(plot.width(), 400);
    ASSERT_GT(plot.left(), 0);
    for (const std::size_t count : {1u, 2u, 7u, 500u, 10000u}) {
        SCOPED_TRACE(count);
        for (std::size_t p = 0; p < count; p += 1 + count / 50)
            EXPECT_EQ(quindle::trendposition(plot, quindle::trendx(plot, p, count), count), p);
        // The oldest at the left edge, the newest at the right.
        if (count > 1) {
            EXPECT_DOUBLE_EQ(quindle::trendx(plot, 0, count), plot.left());
            EXPECT_DOUBLE_EQ(quindle::trendx(plot, count - 1, count), plot.right());
        }
        // Outside the plot, the nearest end.
        EXPECT_EQ(quindle::trendposition(plot, 0, count), 0u);
        EXPECT_EQ(quindle::trendposition(plot, 599, count), count - 1);
    }
    // Between two positions, the nearer one.
    const double third = plot.left() + plot.width() / 3;
    EXPECT_EQ(quindle::trendposition(plot, third - 1, 2), 0u);
    EXPECT_EQ(quindle::trendposition(plot, third + plot.width() / 3 + 1, 2), 1u);
    EXPECT_FALSE(quindle::trendposition(plot, 300, 0));
}

// Pixels of the line's or the marker's colour in a column of the plot, nearer to it than to
// the white background where the line's edges are smoothed.
int colouredin(const QImage& image, int x, const QColor& colour, const QRectF& plot) {
    int n = 0;
    for (int y = int(plot.top()) + 2; y < int(plot.bottom()) - 1; ++y) {
        const QColor c(image.pixel(x, y));
        n += std::abs(c.red() - colour.red()) < 110 && std::abs(c.green() - colour.green()) < 110 &&
             std::abs(c.blue() - colour.blue()) < 110;
    }
    return n;
}

TEST(TrendPicture, ALineThroughTheValuesAGapWhereNoneReadsAndTheMarkedFrame) {
    ufftunit::fftnorm = ufftunit::startnorm();
    quindle::TrendStyle style;
    style.line = QColor(0, 0, 255);
    style.marker = QColor(255, 0, 0);
    const QSize size(400, 100);
    const QRectF plot = quindle::trendplot(QSizeF(size), style.fontpixels);
    const int middle = int(plot.center().x());
    const int quarter = int(plot.left() + plot.width() / 4);
    // Three squares (one duty cycle, drawn across the middle) against a flat frame between
    // two squares (no duty cycle in the middle: a gap from one end to the other).
    const TrendSeries through = seriesof(Quantity::duty, {-1, -1, -1});
    const TrendSeries gap = seriesof(Quantity::duty, {-1, 10, -1});
    const QImage unbroken = quindle::trendimage(through, std::nullopt, style, size);
    const QImage broken = quindle::trendimage(gap, std::nullopt, style, size);
    EXPECT_GT(colouredin(unbroken, quarter, style.line, plot), 0);
    EXPECT_GT(colouredin(unbroken, middle, style.line, plot), 0);
    EXPECT_EQ(colouredin(broken, quarter, style.line, plot), 0);
    EXPECT_EQ(colouredin(broken, middle, style.line, plot), 0);
    // The two ends still show, as dots.
    EXPECT_GT(colouredin(broken, int(plot.left()) + 1, style.line, plot), 0);
    EXPECT_EQ(colouredin(broken, middle, style.marker, plot), 0);

    // The marked frame is a line from the top of the plot to its bottom.
    const QImage marked = quindle::trendimage(gap, 1, style, size);
    EXPECT_GE(colouredin(marked, middle, style.marker, plot), int(plot.height()) - 4);
    EXPECT_EQ(colouredin(marked, quarter, style.marker, plot), 0);
    // A position the series does not hold marks nothing.
    EXPECT_EQ(quindle::trendimage(gap, 3, style, size), broken);
}

} // namespace
