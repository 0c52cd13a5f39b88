// The scope view's picture: its texts in units and their room, the trace and cursors by pixel, and
// its files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "averager.h"
#include "persistence.h"
#include "scopeviewpainter.h"

namespace {

using quindle::FrameRecord;
using quindle::ScopeViewOptions;

// A sine over two and a half periods with its peaks near the ends of the range.
FrameRecord sineframe(std::int32_t vrange = 1, std::int32_t timebase = 3) {
    FrameRecord f;
    for (int i = 0; i < 240; ++i)
        f.samples[std::size_t(i)] =
            std::uint8_t(std::lround(128 + 110 * std::sin(2 * M_PI * i / 96.0)));
    f.vrange = vrange;
    f.timebase = timebase;
    f.triglevel = 160;
    f.number = 1;
    return f;
}

bool isbackground(QRgb c, bool white) {
    return c == (white ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
}
// Mostly trace colour, as antialiasing leaves it at the centre of a 1.5 pixel line.
bool istrace(QRgb c, bool white) {
    return white ? qRed(c) < 128 && qGreen(c) < 128 && qBlue(c) < 128
                 : qGreen(c) >= 128 && qRed(c) < 64 && qBlue(c) < 64;
}
double segmentdistance(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a, ap = p - a;
    const double len = QPointF::dotProduct(ab, ab);
    const double t = len == 0 ? 0 : std::clamp(QPointF::dotProduct(ap, ab) / len, 0.0, 1.0);
    const QPointF d = ap - t * ab;
    return std::hypot(d.x(), d.y());
}

TEST(AxisLabels, EverySampleTimeGivesTenDivisionsOfItsSpan) {
    // Span 240 x T, with T 10.4 us and 20.5 us at the first two indices.
    struct Row {
        std::int32_t timebase;
        const char *perdiv, *first, *fifth, *last;
    } rows[] = {
        {0, "249.6 \u00b5s/div", "249.6 \u00b5s", "1.248 ms", "2.496 ms"},
        {1, "492 \u00b5s/div", "492 \u00b5s", "2.46 ms", "4.92 ms"},
        {2, "1.2 ms/div", "1.2 ms", "6 ms", "12 ms"},
        {3, "2.4 ms/div", "2.4 ms", "12 ms", "24 ms"},
        {4, "4.8 ms/div", "4.8 ms", "24 ms", "48 ms"},
        {5, "12 ms/div", "12 ms", "60 ms", "120 ms"},
        {6, "24 ms/div", "24 ms", "120 ms", "240 ms"},
    };
    for (const Row& r : rows) {
        const auto t = quindle::scopeviewtexts(sineframe(1, r.timebase), {});
        ASSERT_EQ(t.timeticks.size(), 11u);
        EXPECT_EQ(t.timeperdiv, r.perdiv) << r.timebase;
        EXPECT_EQ(t.timeticks[0], r.timebase == 0 || r.timebase == 1 ? "0 \u00b5s" : "0 ms");
        EXPECT_EQ(t.timeticks[1], r.first) << r.timebase;
        EXPECT_EQ(t.timeticks[5], r.fifth) << r.timebase;
        EXPECT_EQ(t.timeticks[10], r.last) << r.timebase;
    }
    EXPECT_EQ(quindle::scopeviewtexts(sineframe(1, 0), {}).timeticks[4], "998.4 \u00b5s");
}

TEST(AxisLabels, EveryRangeGivesEightDivisionsUpToFullScale) {
    struct Row {
        std::int32_t vrange;
        const char *perdiv, *zero, *first, *second, *last;
    } rows[] = {
        {0, "62.5 mV/div", "0 mV", "62.5 mV", "125 mV", "500 mV"},
        {1, "625 mV/div", "0 mV", "625 mV", "1.25 V", "5 V"},
        {2, "1.25 V/div", "0 V", "1.25 V", "2.5 V", "10 V"},
        {3, "2.5 V/div", "0 V", "2.5 V", "5 V", "20 V"},
    };
    for (const Row& r : rows) {
        const auto t = quindle::scopeviewtexts(sineframe(r.vrange, 3), {});
        ASSERT_EQ(t.voltticks.size(), 9u);
        EXPECT_EQ(t.voltsperdiv, r.perdiv) << r.vrange;
        EXPECT_EQ(t.voltticks[0], r.zero) << r.vrange;
        EXPECT_EQ(t.voltticks[1], r.first) << r.vrange;
        EXPECT_EQ(t.voltticks[2], r.second) << r.vrange;
        EXPECT_EQ(t.voltticks[8], r.last) << r.vrange;
    }
    // The settings are the frame's own, whatever the options say.
    ScopeViewOptions o;
    o.decimalpoint = ",";
    EXPECT_EQ(quindle::scopeviewtexts(sineframe(0, 0), o).voltticks[3], "187,5 mV");
}

// The cursor values are readings, four digits as the Measurements window gives them.
TEST(Cursors, TextsGiveValuesAndDifferencesAsReadings) {
    struct Row {
        std::int32_t vrange, timebase, vcur1, vcur2, hcur1, hcur2;
        const char *v1, *v2, *dv, *t1, *t2, *dt, *invdt;
    } rows[] = {
        {1, 3, 200, 40, 30, 150, "V1 3.922 V", "V2 784.3 mV", "\u0394V 3.137 V", "t1 3.000 ms",
         "t2 15.00 ms", "\u0394t -12.00 ms", "1/\u0394t 83.33 Hz"},
        {0, 0, 10, 47, 100, 0, "V1 19.61 mV", "V2 92.16 mV", "\u0394V -72.55 mV", "t1 1.040 ms",
         "t2 0 s", "\u0394t 1.040 ms", "1/\u0394t 961.5 Hz"},
        {3, 0, 255, 0, 1, 0, "V1 20.00 V", "V2 0 V", "\u0394V 20.00 V", "t1 10.40 \u00b5s",
         "t2 0 s", "\u0394t 10.40 \u00b5s", "1/\u0394t 96.15 kHz"},
        {2, 6, 128, 128, 240, 240, "V1 5.020 V", "V2 5.020 V", "\u0394V 0 V", "t1 240.0 ms",
         "t2 240.0 ms", "\u0394t 0 s", "1/\u0394t \u2014"},
    };
    for (const Row& r : rows) {
        ScopeViewOptions o;
        o.vcur1 = r.vcur1;
        o.vcur2 = r.vcur2;
        o.hcur1 = r.hcur1;
        o.hcur2 = r.hcur2;
        const auto t = quindle::scopeviewtexts(sineframe(r.vrange, r.timebase), o);
        EXPECT_EQ(t.v1, r.v1);
        EXPECT_EQ(t.v2, r.v2);
        EXPECT_EQ(t.dv, r.dv);
        EXPECT_EQ(t.t1, r.t1);
        EXPECT_EQ(t.t2, r.t2);
        EXPECT_EQ(t.dt, r.dt);
        EXPECT_EQ(t.invdt, r.invdt);
    }
    // The trigger level is a reading too.
    FrameRecord trig = sineframe(1, 3);
    trig.triglevel = 51;
    EXPECT_EQ(quindle::scopeviewtexts(trig, {}).trigger, "Trig 1.000 V");
    trig.triglevel = 0;
    EXPECT_EQ(quindle::scopeviewtexts(trig, {}).trigger, "Trig 0 V");
    // The overlay off draws none of them.
    ScopeViewOptions off;
    off.showtext = false;
    const auto t = quindle::scopeviewtexts(sineframe(), off);
    EXPECT_TRUE(t.timeticks.empty() && t.voltticks.empty() && t.v1.empty() && t.dv.empty() &&
                t.invdt.empty() && t.timeperdiv.empty() && t.trigger.empty());
}

TEST(Layout, ThePlotFillsThePictureAndNarrowPicturesGiveTheReadoutsASecondRow) {
    struct Row {
        int width, height;
        bool tworows;
    } rows[] = {{320, 240, true}, {480, 320, true}, {1280, 800, false}, {1920, 1080, false}};
    for (const Row& r : rows) {
        const quindle::ScopeViewLayout l = quindle::scopeviewlayout(QSizeF(r.width, r.height));
        EXPECT_EQ(l.tworows, r.tworows) << r.width;
        EXPECT_GT(l.plot.left(), 0);
        EXPECT_GT(l.plot.top(), (r.tworows ? 2 : 1) * l.fontpixels);
        EXPECT_LT(l.plot.right(), r.width);
        EXPECT_LT(l.plot.bottom(), r.height - l.fontpixels);
        // The plot takes most of the picture, at least two thirds each way.
        EXPECT_GT(l.plot.width(), r.width * 2 / 3) << r.width;
        EXPECT_GT(l.plot.height(), r.height * 2 / 3) << r.height;
    }
}

// The margins and the top bar hold the longest texts any frame and cursors give: the volts
// ticks left of the plot, half the last time tick right of it, and the two halves of the top
// bar on one row, or on a row each where the layout takes two.
TEST(Layout, TheLongestTextsFitTheirRoom) {
    std::vector<quindle::ScopeViewTexts> all;
    const std::int32_t levels[] = {0, 1, 2, 51, 127, 128, 159, 160, 239, 254, 255};
    const std::int32_t columns[] = {0, 1, 9, 10, 99, 100, 239, 240};
    for (const char* separator : {".", ","})
        for (std::int32_t vrange = 0; vrange < 4; ++vrange)
            for (std::int32_t timebase = 0; timebase < 7; ++timebase)
                for (std::int32_t a : levels)
                    for (std::int32_t b : levels) {
                        FrameRecord f = sineframe(vrange, timebase);
                        f.triglevel = a;
                        ScopeViewOptions o;
                        o.decimalpoint = separator;
                        o.vcur1 = a;
                        o.vcur2 = b;
                        // The columns pair up as the levels do, in both orders.
                        o.hcur1 = columns[std::size_t(a) % std::size(columns)];
                        o.hcur2 = columns[std::size_t(b) % std::size(columns)];
                        all.push_back(quindle::scopeviewtexts(f, o));
                    }
    // 312 x 184 is the picture of the smallest window.
    for (const QSize size : {QSize(312, 184), QSize(320, 240), QSize(480, 320), QSize(800, 560),
                             QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
        const quindle::ScopeViewLayout l = quindle::scopeviewlayout(QSizeF(size));
        QFont font;
        font.setPixelSize(int(l.fontpixels));
        const QFontMetricsF m(font);
        const auto width = [&](const std::string& s) {
            return m.horizontalAdvance(QString::fromStdString(s));
        };
        double tick = 0, last = 0, left = 0, right = 0;
        std::string widestleft, widestright;
        for (const quindle::ScopeViewTexts& t : all) {
            for (const std::string& v : t.voltticks)
                tick = std::max(tick, width(v));
            last = std::max(last, width(t.timeticks.back()));
            const std::string l1 = t.timeperdiv + "   " + t.voltsperdiv + "   " + t.trigger;
            const std::string r1 = t.dv + "   " + t.dt + "   " + t.invdt;
            if (width(l1) > left)
                left = width(l1), widestleft = l1;
            if (width(r1) > right)
                right = width(r1), widestright = r1;
        }
        EXPECT_LE(tick, l.plot.left() - 12);
        EXPECT_LE(last / 2, size.width() - l.plot.right());
        if (l.tworows) {
            // A row each, from the plot's left edge; a row may run on over the right margin
            // but ends inside the picture.
            EXPECT_LE(l.plot.left() + left, size.width()) << widestleft;
            EXPECT_LE(l.plot.left() + right, size.width()) << widestright;
        } else {
            EXPECT_LE(left + right + 2 * l.fontpixels, l.plot.width())
                << widestleft << " | " << widestright;
        }
    }
}

// Every device pixel further than a line's reach from the trace is background, every sample
// lies on trace colour, and the trigger arrow is red: at two sizes and two ratios, both schemes.
TEST(Trace, PassesThroughTheSamplesAndNothingElseIsDrawn) {
    struct Row {
        int width, height;
        double ratio;
        bool white;
    } rows[] = {{640, 480, 1.0, false}, {900, 600, 2.0, true}, {320, 240, 1.0, true}};
    const FrameRecord frame = sineframe();
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.width << "x" << r.height << " at " << r.ratio);
        ScopeViewOptions o;
        o.showtext = false;
        o.whitescreen = r.white;
        const QImage image = quindle::scopeviewimage(frame, o, QSize(r.width, r.height), r.ratio);
        ASSERT_EQ(image.size(), QSize(int(r.width * r.ratio), int(r.height * r.ratio)));
        const QRectF plot = quindle::scopeviewlayout(QSizeF(r.width, r.height)).plot;
        std::vector<QPointF> points;
        for (int i = 0; i < 240; ++i)
            points.push_back(quindle::scopeviewpoint(plot, i, frame.samples[std::size_t(i)]));
        const QPointF trig = quindle::scopeviewpoint(plot, 0, frame.triglevel);
        const QRectF arrow(plot.left() - 20, trig.y() - 10, 20, 20);

        const double reach = 1.5 + 1.0 / r.ratio; // half the pen, a pixel's half diagonal
        int strays = 0;
        std::ostringstream where;
        for (int py = 0; py < image.height(); ++py)
            for (int px = 0; px < image.width(); ++px) {
                const QPointF p((px + 0.5) / r.ratio, (py + 0.5) / r.ratio);
                if (arrow.contains(p))
                    continue;
                const int column = int(std::floor((p.x() - plot.left()) / plot.width() * 240));
                double distance = 1e9;
                for (int i = std::max(0, column - 2); i < std::min(239, column + 3); ++i)
                    distance = std::min(distance, segmentdistance(p, points[std::size_t(i)],
                                                                  points[std::size_t(i) + 1]));
                if (distance > reach && !isbackground(image.pixel(px, py), r.white) &&
                    ++strays <= 5)
                    where << " (" << px << "," << py << ")";
            }
        EXPECT_EQ(strays, 0) << "drawn away from the trace at" << where.str();
        for (const QPointF& s : points) {
            const QPoint d(int(s.x() * r.ratio),
                           int(std::min(s.y(), plot.bottom() - 0.01) * r.ratio));
            EXPECT_TRUE(istrace(image.pixel(d), r.white))
                << "no trace at " << d.x() << "," << d.y();
        }
        const QPoint tip(int((plot.left() - 6) * r.ratio), int(trig.y() * r.ratio));
        EXPECT_EQ(image.pixel(tip), qRgb(255, 0, 0));
    }
}

TEST(Trace, NoFrameYetDrawsNoTrace) {
    FrameRecord none = sineframe();
    none.number = 0;
    ScopeViewOptions o;
    o.showtext = false;
    const QImage image = quindle::scopeviewimage(none, o, QSize(400, 300));
    const QRectF plot = quindle::scopeviewlayout(QSizeF(400, 300)).plot;
    for (int y = int(plot.top()); y < int(plot.bottom()); ++y)
        for (int x = int(plot.left()) + 1; x < int(plot.right()); ++x)
            ASSERT_TRUE(isbackground(image.pixel(x, y), false)) << x << "," << y;
}

// The contrast ratio of two colours as the web's accessibility guidelines define it, from 1
// (the same) to 21 (black and white); 4.5 is their least for text and thin lines.
double contrast(QRgb a, QRgb b) {
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Contrast, GivesTheGuidelinesFigures) {
    EXPECT_NEAR(contrast(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(contrast(qRgb(0, 0, 255), qRgb(0, 0, 0)), 2.44, 0.01);
    EXPECT_NEAR(contrast(qRgb(0, 0, 255), qRgb(255, 255, 255)), 8.59, 0.01);
    EXPECT_NEAR(contrast(qRgb(0x80, 0x80, 0x80), qRgb(0x80, 0x80, 0x80)), 1.0, 1e-9);
}

// The axis texts stand out from the background by at least 4.5 to 1 on both schemes: the
// pixel of the volt labels that stands out most is the texts' own colour.
TEST(Texts, StandOutOnBothSchemes) {
    const QSize size(800, 600);
    const QRectF plot = quindle::scopeviewlayout(QSizeF(size)).plot;
    for (bool white : {false, true}) {
        SCOPED_TRACE(white ? "white scheme" : "black scheme");
        ScopeViewOptions o;
        o.whitescreen = white;
        FrameRecord none = sineframe();
        none.number = 0;
        const QImage image = quindle::scopeviewimage(none, o, size);
        const QRgb background = image.pixel(1, size.height() - 2);
        double best = 1;
        // The volt labels, left of the plot and clear of the trigger marker beside its edge.
        for (int y = int(plot.top()); y < int(plot.bottom()); ++y)
            for (int x = 0; x < int(plot.left()) - 16; ++x)
                best = std::max(best, contrast(image.pixel(x, y), background));
        EXPECT_GE(best, 4.5);
    }
}

// Samples of each cursor line between the grid lines, away from every text, on both schemes:
// one colour along each line, which stands out from the background by at least 4.5 to 1.
TEST(Cursors, LinesLieAtTheirLevelsAndTimesStandOutOnBothSchemesAndGoWithTheOverlay) {
    FrameRecord none = sineframe();
    none.number = 0; // no trace over the lines
    const QSize size(800, 600);
    const QRectF plot = quindle::scopeviewlayout(QSizeF(size)).plot;
    struct Row {
        std::int32_t vcur1, vcur2, hcur1, hcur2;
    } rows[] = {{200, 40, 30, 150}, {100, 230, 200, 70}};
    for (bool white : {false, true})
        for (const Row& r : rows) {
            SCOPED_TRACE(white ? "white scheme" : "black scheme");
            ScopeViewOptions o;
            o.whitescreen = white;
            o.vcur1 = r.vcur1;
            o.vcur2 = r.vcur2;
            o.hcur1 = r.hcur1;
            o.hcur2 = r.hcur2;
            const QImage on = quindle::scopeviewimage(none, o, size);
            o.showtext = false;
            const QImage off = quindle::scopeviewimage(none, o, size);
            const QRgb background = on.pixel(1, size.height() - 2);
            ASSERT_TRUE(isbackground(background, white));
            // Each cursor: its name, the points sampled along it, and the step across it.
            struct Line {
                std::string name;
                std::vector<QPoint> along;
                QPoint across;
            };
            std::vector<Line> lines;
            const double dx = plot.width() / 10, dy = plot.height() / 8;
            for (auto [name, level] : {std::pair{"V1", r.vcur1}, {"V2", r.vcur2}}) {
                const int y = int(quindle::scopeviewpoint(plot, 0, level).y());
                Line l{name + std::string(" at level ") + std::to_string(level), {}, {0, 3}};
                for (int k : {1, 3, 5})
                    l.along.emplace_back(int(plot.left() + (k + 0.3) * dx), y);
                lines.push_back(l);
            }
            for (auto [name, column] : {std::pair{"t1", r.hcur1}, {"t2", r.hcur2}}) {
                const int x = int(quindle::scopeviewpoint(plot, column, 0).x());
                Line l{name + std::string(" at column ") + std::to_string(column), {}, {3, 0}};
                for (int k : {3, 4, 6})
                    l.along.emplace_back(x, int(plot.top() + (k + 0.3) * dy));
                lines.push_back(l);
            }
            for (const Line& l : lines) {
                SCOPED_TRACE(l.name);
                const QRgb colour = on.pixel(l.along.front());
                EXPECT_GE(contrast(colour, background), 4.5)
                    << std::hex << colour << " on " << background;
                for (const QPoint& p : l.along) {
                    EXPECT_EQ(on.pixel(p), colour) << p.x() << "," << p.y();
                    EXPECT_TRUE(isbackground(off.pixel(p), white));
                    EXPECT_NE(on.pixel(p + l.across), colour) << "a thin line";
                }
            }
        }
}

TEST(Grid, TenByEightDivisionsInGreyWithTheOverlay) {
    FrameRecord none = sineframe();
    none.number = 0;
    const QSize size(640, 480);
    const QRectF plot = quindle::scopeviewlayout(QSizeF(size)).plot;
    ScopeViewOptions o;
    o.vcur1 = o.vcur2 = 12; // cursors away from the lines counted
    o.hcur1 = o.hcur2 = 12;
    const QImage image = quindle::scopeviewimage(none, o, size);
    const QRgb gray = qRgb(0x80, 0x80, 0x80);
    int columns = 0, rows = 0;
    const int y = int(plot.top() + plot.height() * 0.55);
    for (int x = int(plot.left()); x < int(plot.right()); ++x)
        columns += image.pixel(x, y) == gray;
    const int x = int(plot.left() + plot.width() * 0.55);
    for (int y2 = int(plot.top()); y2 < int(plot.bottom()); ++y2)
        rows += image.pixel(x, y2) == gray;
    EXPECT_EQ(columns, 11);
    EXPECT_EQ(rows, 9);
}

TEST(Export, PngAndSvgHoldThePictureAtItsSize) {
    const FrameRecord frame = sineframe();
    ScopeViewOptions o;
    o.vcur1 = 200;
    const QSize size(500, 350);
    const QImage image = quindle::scopeviewimage(frame, o, size);

    QImage png;
    ASSERT_TRUE(png.loadFromData(quindle::scopeviewpng(frame, o, size), "PNG"));
    EXPECT_EQ(png.size(), size);
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), image);
    QImage sharp;
    ASSERT_TRUE(sharp.loadFromData(quindle::scopeviewpng(frame, o, size, 2.0), "PNG"));
    EXPECT_EQ(sharp.size(), size * 2);

    const QByteArray svg = quindle::scopeviewsvg(frame, o, size);
    QXmlStreamReader xml(svg);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QLatin1String("svg"));
    EXPECT_EQ(xml.attributes().value("viewBox"), QLatin1String("0 0 500 350"));
    // In pixels, so a viewer shows it at the picture's size, not a third larger.
    EXPECT_EQ(xml.attributes().value("width"), QLatin1String("500"));
    EXPECT_EQ(xml.attributes().value("height"), QLatin1String("350"));
    // Texts stay texts in the drawing.
    const auto texts = quindle::scopeviewtexts(frame, o);
    for (const std::string& s : {texts.timeperdiv, texts.v1, texts.timeticks[10]})
        EXPECT_TRUE(svg.contains(QByteArray::fromStdString(s))) << s;
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    QImage drawn(size, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        renderer.render(&painter);
    }
    EXPECT_EQ(drawn.pixel(2, 2), qRgb(0, 0, 0));
    const QRectF plot = quindle::scopeviewlayout(QSizeF(size)).plot;
    const QPointF s = quindle::scopeviewpoint(plot, 24, frame.samples[24]); // the first peak
    EXPECT_TRUE(istrace(drawn.pixel(int(s.x()), int(s.y())), false));       // the pixel holding it
}

// Another program's renderer, at its usual 96 dots per inch, draws the drawing at the size
// of the view it was saved from.
TEST(Export, SvgRendersAtThePicturesPixelSize) {
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty())
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QSize size : {QSize(800, 560), QSize(320, 240), QSize(1537, 911)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        QFile svg(dir.filePath(QStringLiteral("view.svg")));
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write(quindle::scopeviewsvg(sineframe(), ScopeViewOptions{}, size));
        svg.close();
        const QString png = dir.filePath(QStringLiteral("view.png"));
        QProcess convert;
        convert.start(rsvg, {svg.fileName(), QStringLiteral("-o"), png});
        ASSERT_TRUE(convert.waitForFinished(30000));
        ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
        EXPECT_EQ(QImage(png).size(), size);
    }
}

} // namespace

// The kept backdrop gives the picture an uncached paint gives, pixel for pixel, through a run
// of frames where each step changes one thing: the samples alone (the backdrop is reused), an
// option, the frame's settings, the size and the ratio (each draws it again).
TEST(Backdrop, KeptPictureEqualsAFullPaintThroughChangesOfFrameOptionsAndSize) {
    struct Step {
        const char* what;
        int width, height;
        double ratio;
        std::int32_t vrange, timebase, triglevel;
        bool whitescreen, showtext;
        std::int32_t vcur1, hcur1;
        double phase;
        bool redraw; // whether the backdrop must be drawn again
    } steps[] = {
        {"first", 640, 400, 1, 1, 3, 160, false, true, 60, 30, 0, true},
        {"new samples", 640, 400, 1, 1, 3, 160, false, true, 60, 30, 1.3, false},
        {"another new frame", 640, 400, 1, 1, 3, 160, false, true, 60, 30, 2.1, false},
        {"cursor moved", 640, 400, 1, 1, 3, 160, false, true, 90, 30, 2.1, true},
        {"time cursor moved", 640, 400, 1, 1, 3, 160, false, true, 90, 200, 2.1, true},
        {"white scheme", 640, 400, 1, 1, 3, 160, true, true, 90, 200, 0.4, true},
        {"overlay off", 640, 400, 1, 1, 3, 160, true, false, 90, 200, 0.4, true},
        {"overlay on, samples", 640, 400, 1, 1, 3, 160, true, true, 90, 200, 0.9, true},
        {"range", 640, 400, 1, 3, 3, 160, true, true, 90, 200, 0.9, true},
        {"timebase", 640, 400, 1, 3, 6, 160, true, true, 90, 200, 0.9, true},
        {"trigger level", 640, 400, 1, 3, 6, 40, true, true, 90, 200, 0.9, true},
        {"resized", 1280, 720, 1, 3, 6, 40, true, true, 90, 200, 0.9, true},
        {"resized, new samples", 1280, 720, 1, 3, 6, 40, true, true, 90, 200, 1.7, false},
        {"resized by a pixel", 1279, 720, 1, 3, 6, 40, true, true, 90, 200, 1.7, true},
        {"ratio 2", 1279, 720, 2, 3, 6, 40, false, true, 90, 200, 1.7, true},
        {"ratio 2, new samples", 1279, 720, 2, 3, 6, 40, false, true, 90, 200, 0.2, false},
    };
    quindle::ScopeViewBackdrop backdrop;
    int redraws = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        FrameRecord frame = sineframe(s.vrange, s.timebase);
        for (int i = 0; i < 240; ++i)
            frame.samples[std::size_t(i)] =
                std::uint8_t(std::lround(128 + 110 * std::sin(2 * M_PI * i / 96.0 + s.phase)));
        frame.triglevel = s.triglevel;
        ScopeViewOptions o;
        o.whitescreen = s.whitescreen;
        o.showtext = s.showtext;
        o.vcur1 = s.vcur1;
        o.vcur2 = 200;
        o.hcur1 = s.hcur1;
        o.hcur2 = 120;
        const QSize size(s.width, s.height);
        const QImage full = quindle::scopeviewimage(frame, o, size, s.ratio);
        QImage kept(full.size(), QImage::Format_RGB32);
        kept.setDevicePixelRatio(s.ratio);
        kept.fill(Qt::magenta); // so that a pixel the kept path leaves alone shows
        quindle::ScopeViewTexts texts;
        {
            QPainter painter(&kept);
            texts = backdrop.paint(painter, QSizeF(size), frame, o);
        }
        redraws += s.redraw ? 1 : 0;
        EXPECT_EQ(backdrop.redraws(), redraws);
        EXPECT_EQ(texts.timeperdiv, quindle::scopeviewtexts(frame, o).timeperdiv);
        EXPECT_EQ(texts.v1, quindle::scopeviewtexts(frame, o).v1);
        EXPECT_EQ(texts.trigger, quindle::scopeviewtexts(frame, o).trigger);
        int differ = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                differ += full.pixel(x, y) != kept.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differ, 0);
    }
}

namespace {

// A sine of the phase given, as the board sends a signal whose phase walks from frame to frame.
FrameRecord walking(double phase, std::uint64_t number) {
    FrameRecord f = sineframe();
    for (int i = 0; i < 240; ++i)
        f.samples[std::size_t(i)] =
            std::uint8_t(std::lround(128 + 90 * std::sin(2 * M_PI * (i / 80.0 + phase))));
    f.number = number;
    f.captured = std::chrono::system_clock::time_point(std::chrono::milliseconds(128 * number));
    return f;
}

// The sine where a trigger holds it, every other sample one level higher in turn, as a
// board's noise moves a steady trace: a few hundred cells of persistence change between two such
// frames, and a mean of an even count of them keeps its envelope.
FrameRecord triggered(std::uint64_t number) {
    FrameRecord f = walking(0.3, number);
    for (std::size_t i = number % 2; i < 240; i += 2)
        f.samples[i] = std::uint8_t(std::min(255, f.samples[i] + 1));
    return f;
}

int differing(const QImage& a, const QImage& b, const QRegion& outside = {}) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) && !outside.contains(QPoint(x, y)) ? 1 : 0;
    return n;
}

} // namespace

// The layers under the trace are kept drawn and brought up to date where they change: through
// frames that fade and add persistence, a moving and a steady envelope, a reference coming and
// going and the layers turned off, the kept picture is a full paint's pixel for pixel, and the
// full pictures of two steps differ only inside the traces' areas, the average's count and
// where scopeviewlayerchange says the layers changed.
TEST(Backdrop, KeptLayersEqualAFullPaintAndChangeOnlyWhereTheySay) {
    struct Step {
        const char* what;
        bool persistence, envelope, reference;
        double ratio;
        bool steady; // the same frame as before: the layers do not change
        // The backdrop drawn anew under kept layers: the scheme, a cursor moved.
        bool white = false;
        std::int32_t vcur1 = 0;
        bool triggered = false; // a trace the trigger holds (triggered()) instead of a walking one
        int frames = 1;         // how many frames come before the pictures are compared
    } steps[] = {
        {"persistence", true, false, false, 1, false},
        {"a frame fades the last", true, false, false, 1, false},
        {"the same frame again", true, false, false, 1, true},
        {"with the envelope", true, true, false, 1, false},
        {"the envelope moves", true, true, false, 1, false},
        {"a reference", true, true, true, 1, false},
        {"the reference stays", true, true, true, 1, false},
        {"the reference goes", true, true, false, 1, false},
        {"envelope alone", false, true, false, 1, false},
        {"no layers", false, false, false, 1, false},
        {"persistence again", true, false, false, 1, false},
        {"the white scheme", true, true, false, 1, false, true},
        {"a cursor moves over the white scheme", true, true, false, 1, false, true, 200},
        {"the cursor moves over the black scheme", true, true, false, 1, false, false, 60},
        {"ratio 2", true, true, false, 2, false},
        {"ratio 2, a new frame", true, true, false, 2, false},
        // A trace that the trigger holds changes a few cells at a time, written on their own.
        {"a steady trace", true, false, false, 1, false, false, 0, true},
        {"the steady trace moves by a level", true, false, false, 1, false, false, 0, true},
        {"and back", true, false, false, 1, false, false, 0, true},
        {"the steady trace with the envelope", true, true, false, 1, false, false, 0, true},
        {"the envelope fills", true, true, false, 1, false, false, 0, true},
        {"the envelope is full", true, true, false, 1, false, false, 0, true},
        {"the envelope holds", true, true, false, 1, false, false, 0, true},
        {"the envelope still holds", true, true, false, 1, false, false, 0, true},
        {"the steady trace over the white scheme", true, true, false, 1, false, true, 0, true},
        {"the white scheme, the trace moves", true, true, false, 1, false, true, 0, true},
        {"and moves again", true, true, false, 1, false, true, 0, true},
        // The cells the walking trace left fade until they let the backdrop through.
        {"the walked cells fade out", true, true, false, 1, false, true, 0, true, 40},
        {"and fade on", true, true, false, 1, false, true, 0, true},
        {"and fade on over the black scheme", true, true, false, 1, false, false, 0, true},
        {"and on", true, true, false, 1, false, false, 0, true},
        {"the steady trace at ratio 2", true, true, false, 2, false, false, 0, true},
        {"ratio 2, the trace moves", true, true, false, 2, false, false, 0, true},
        {"ratio 2, and again", true, true, false, 2, false, false, 0, true},
        {"a reference over the steady trace", true, true, true, 2, false, false, 0, true},
        {"the reference stays over the moving trace", true, true, true, 2, false, false, 0, true},
    };
    quindle::PersistenceMap map;
    map.setmode(quindle::PersistenceMode::fading);
    map.settimeconstant(0.5);
    quindle::FrameAverager averager;
    averager.setsettings({quindle::AverageMode::mean, 4});
    std::vector<quindle::ReferenceEntry> references(1);
    references[0].reference.name = "ref";
    for (int i = 0; i < 240; i += 4)
        references[0].reference.points.push_back(
            {i * quindle::sampleperiod(3), 1.0 + 0.5 * std::sin(i / 30.0)});
    ScopeViewOptions o;
    const QSize size(640, 400);
    quindle::ScopeViewBackdrop backdrop;
    std::vector<std::uint32_t> picture;
    std::array<double, 240> low{}, high{};
    QImage lastfull;
    quindle::Trace lasttrace;
    std::string lastaverage;
    quindle::ScopeViewLayers lastlayers;
    std::vector<std::uint32_t> lastpicture;
    std::array<double, 240> lastlow{}, lasthigh{};
    double lastratio = 0;
    bool lastwhite = false;
    std::int32_t lastvcur1 = 0;
    std::uint64_t number = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        o.whitescreen = s.white;
        o.vcur1 = s.vcur1 ? s.vcur1 : ScopeViewOptions{}.vcur1;
        const auto frame = [&] {
            return s.triggered ? triggered(number) : walking(0.07 * double(number), number);
        };
        for (int k = 0; k < (s.steady ? 0 : s.frames); ++k) {
            ++number;
            const FrameRecord f = frame();
            map.add(f);
            averager.add(f);
        }
        picture = map.picture(o.whitescreen, true);
        low = averager.envelopeminimum();
        high = averager.envelopemaximum();
        quindle::ScopeViewLayers l;
        l.persistence = s.persistence ? &picture : nullptr;
        if (s.envelope) {
            l.low = &low;
            l.high = &high;
            l.average = averager.label();
        }
        l.references = s.reference ? &references : nullptr;
        const quindle::Trace trace = s.envelope ? averager.trace() : quindle::Trace(frame());
        const QImage full = quindle::scopeviewimage(trace, o, size, s.ratio, l);
        QImage kept(full.size(), QImage::Format_RGB32);
        kept.setDevicePixelRatio(s.ratio);
        kept.fill(Qt::magenta);
        const int layerpaints = backdrop.layerpaints();
        {
            QPainter painter(&kept);
            backdrop.paint(painter, QSizeF(size), trace, o, l);
        }
        EXPECT_EQ(differing(full, kept), 0);
        if (s.steady) {
            EXPECT_EQ(backdrop.layerpaints(), layerpaints);
        }

        // Between two steps of the same ratio and options, what changed lies where the view
        // repaints.
        if (lastratio == s.ratio && lastwhite == o.whitescreen && lastvcur1 == o.vcur1) {
            const QSizeF logical(size);
            QRegion repainted = QRegion(quindle::scopeviewtracearea(logical, lasttrace)) |
                                quindle::scopeviewtracearea(logical, trace) |
                                quindle::scopeviewlayerchange(logical, lastlayers, l);
            if (lastaverage != l.average)
                repainted |= quindle::scopeviewaveragearea(logical);
            // In device pixels; the ratios are whole.
            const int k = int(s.ratio);
            QRegion device;
            for (const QRect& r : repainted)
                device |= QRect(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
            EXPECT_EQ(differing(lastfull, full, device), 0);
            if (s.steady) {
                EXPECT_TRUE(quindle::scopeviewlayerchange(logical, lastlayers, l).isEmpty());
            }
        }
        lastfull = full;
        lasttrace = trace;
        lastaverage = l.average;
        lastratio = s.ratio;
        lastwhite = o.whitescreen;
        lastvcur1 = o.vcur1;
        // The previous step's layers, kept as they were.
        lastpicture = picture;
        lastlow = low;
        lasthigh = high;
        lastlayers = l;
        lastlayers.persistence = l.persistence ? &lastpicture : nullptr;
        lastlayers.low = l.low ? &lastlow : nullptr;
        lastlayers.high = l.high ? &lasthigh : nullptr;
    }
}
