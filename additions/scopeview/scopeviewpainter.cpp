// The large scope view's picture: grid, axes in real units, cursors, trigger marker and trace.
#include "scopeviewpainter.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "quantity.h"

namespace quindle {

namespace {

// The screen's colours, so that both pictures of a frame read alike.
const QColor black(0x00, 0x00, 0x00), white(0xff, 0xff, 0xff), lime(0x00, 0xff, 0x00),
    red(0xff, 0x00, 0x00), blue(0x00, 0x00, 0xff), gray(0x80, 0x80, 0x80);

// The cursors on the black scheme: the screen's blue is too dark to see on black (a contrast
// of 2.4 to 1); this one has 7 to 1, and blue on white 8.6 to 1.
const QColor lightblue(0x70, 0x90, 0xff);
// The grid's grey is 5.3 : 1 on black but 3.9 : 1 on white: the texts on the white scheme take
// a darker grey, 7 : 1.
const QColor darkgray(0x59, 0x59, 0x59);

// Text in an opaque cell of the background, so a trace or grid line under it does not cut it.
void textcell(QPainter& painter, const QRectF& rect, int flags, const QString& text,
              const QColor& background) {
    const QRectF cell = painter.boundingRect(rect, flags, text).adjusted(-2, 0, 2, 0);
    painter.fillRect(cell, background);
    painter.drawText(rect, flags, text);
}

// The nearest pixel centre, so that one-pixel lines fall on one row or column of pixels.
double pixelcentre(double v) {
    return std::floor(v) + 0.5;
}

} // namespace

ScopeViewLayout scopeviewlayout(QSizeF size) {
    ScopeViewLayout layout;
    layout.fontpixels = std::clamp(std::round(size.height() / 40.0), 10.0, 18.0);
    QFont font;
    font.setPixelSize(int(layout.fontpixels));
    // Measuring the texts shapes them, and the view asks for the layout of the same size several
    // times a frame: the last one is kept, with the key of the font it was measured in (a font
    // itself is not kept past the application).
    struct Last {
        QSizeF size;
        QString font;
        ScopeViewLayout layout;
        bool valid = false;
    };
    thread_local Last last;
    const QString key = font.key();
    if (last.valid && last.size == size && last.font == key)
        return last.layout;
    const QFontMetricsF metrics(font);
    const double line = std::ceil(metrics.height());
    const double left = std::ceil(metrics.horizontalAdvance(QStringLiteral("-437.5 mV"))) + 16;
    const double right = std::ceil(metrics.horizontalAdvance(QStringLiteral("2.496 ms")) / 2) + 8;
    const double width = std::max(1.0, std::floor(size.width() - left - right));
    // The widest texts the two halves of the top bar can get.
    const double bar = metrics.horizontalAdvance(
                           QStringLiteral("249.6 \u00b5s/div   187.5 mV/div   Trig 187.5 mV")) +
                       metrics.horizontalAdvance(QStringLiteral(
                           "\u0394V -437.5 mV   \u0394t -2.496 ms   1/\u0394t 96.15 kHz")) +
                       2 * layout.fontpixels;
    layout.tworows = bar > width;
    const double top = (layout.tworows ? 2 * line : line) + 8, bottom = line + 8;
    // Whole pixels, so that the grid's outer lines are sharp at a ratio of 1.
    layout.plot = QRectF(left, top, width, std::max(1.0, std::floor(size.height() - top - bottom)));
    last = {size, key, layout, true};
    return layout;
}

QPointF scopeviewpoint(const QRectF& plot, double column, double level) {
    return {plot.left() + column / 240.0 * plot.width(),
            plot.bottom() - level / 255.0 * plot.height()};
}

QPointF scopeviewreferencepoint(const QRectF& plot, const FrameRecord& frame, double seconds,
                                double volts) {
    return scopeviewpoint(plot, seconds / sampleperiod(frame.timebase),
                          volts * 255.0 / fullscalevolts(frame.vrange));
}

QColor scopeviewreferencecolour(int colour) {
    // Orange, magenta, teal and gold, each of a luminance between the two backgrounds'.
    static const std::array<QColor, referencecolours> palette{
        QColor(0xe0, 0x6c, 0x00), QColor(0xd0, 0x40, 0xd0), QColor(0x00, 0x90, 0xa0),
        QColor(0xa0, 0x80, 0x00)};
    return palette[std::size_t(((colour % referencecolours) + referencecolours) %
                               referencecolours)];
}

QRect scopeviewtracearea(QSizeF size, const Trace& trace) {
    if (trace.frame.number == 0)
        return {};
    const QRectF plot = scopeviewlayout(size).plot;
    const std::array<double, 240> levels = trace.levels();
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    const QRectF samples(scopeviewpoint(plot, 0, *high), scopeviewpoint(plot, 239, *low));
    // The thick trace's offsets and antialiasing reach less than three logical pixels.
    return samples.adjusted(-3, -3, 3, 3).intersected(plot.adjusted(-1, -1, 1, 1)).toAlignedRect();
}

ScopeViewTexts scopeviewtexts(const Trace& trace, const ScopeViewOptions& options,
                              const ScopeViewLayers& layers) {
    ScopeViewTexts t;
    t.average = layers.average;
    if (layers.references)
        for (const ReferenceEntry& e : *layers.references)
            if (e.shown)
                t.references.push_back(e.reference.name);
    if (!options.showtext)
        return t;
    const FrameRecord& frame = trace.frame;
    const std::string& dp = options.decimalpoint;
    const double tstep = framespan(frame.timebase) / timedivisions;
    const double vstep = fullscalevolts(frame.vrange) / voltdivisions;
    for (int k = 0; k <= timedivisions; ++k)
        t.timeticks.push_back(formattick(k * tstep, Unit::second, dp, tstep));
    for (int k = 0; k <= voltdivisions; ++k)
        t.voltticks.push_back(formattick(k * vstep, Unit::volt, dp, vstep));
    t.timeperdiv = formattick(tstep, Unit::second, dp) + "/div";
    t.voltsperdiv = formattick(vstep, Unit::volt, dp) + "/div";

    // The cursor values are readings, worked out by the one function the Measurements window
    // uses too, so that each reads the text the Measurements window gives it.
    const CursorValues c =
        cursorvalues(frame, Cursors{options.vcur1, options.vcur2, options.hcur1, options.hcur2});
    t.v1 = "V1 " + formatreading(c.v1, Unit::volt, dp);
    t.v2 = "V2 " + formatreading(c.v2, Unit::volt, dp);
    t.t1 = "t1 " + formatreading(c.t1, Unit::second, dp);
    t.t2 = "t2 " + formatreading(c.t2, Unit::second, dp);
    t.dv = "\u0394V " + formatreading(c.dv, Unit::volt, dp);
    t.dt = "\u0394t " + formatreading(c.dt, Unit::second, dp);
    // The frequency whose period is the distance between the cursors, whichever is first.
    t.invdt = "1/\u0394t " + formatreading(c.inversedt, Unit::hertz, dp);
    t.trigger = "Trig " + formatreading(levelvolts(trace.trigger(), frame.vrange), Unit::volt, dp);
    return t;
}

namespace {

// Everything under the trace: background, grid, tick labels, the top bar's texts and the
// cursors with their labels. None of it depends on the samples.
void paintbackdrop(QPainter& painter, QSizeF size, const ScopeViewLayout& layout,
                   const ScopeViewTexts& texts, const ScopeViewOptions& options) {
    const QRectF plot = layout.plot;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor background = options.whitescreen ? white : black;
    const QColor cursor = options.whitescreen ? blue : lightblue;
    painter.fillRect(QRectF(QPointF(0, 0), size), background);

    // The application's font, as the layout measured it, whatever the painter's device.
    QFont font;
    font.setPixelSize(int(layout.fontpixels));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double line = metrics.height();
    const auto qs = [](const std::string& s) { return QString::fromStdString(s); };

    if (options.showtext) {
        // Grid: 10 divisions across, 8 up, the outer lines framing the plot.
        painter.setPen(QPen(gray, 0));
        for (int k = 0; k <= timedivisions; ++k) {
            const double x = pixelcentre(
                std::min(plot.left() + k * plot.width() / timedivisions, plot.right() - 0.5));
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
        for (int k = 0; k <= voltdivisions; ++k) {
            const double y = pixelcentre(
                std::min(plot.top() + k * plot.height() / voltdivisions, plot.bottom() - 0.5));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        // Tick labels: times centred under their lines, volts right-aligned left of theirs. The
        // times get a smaller font where a division is too narrow for them, and every second
        // one where even that is too wide.
        QFont tickfont = font;
        const double division = plot.width() / timedivisions;
        const auto widest = [&](const QFontMetricsF& m) {
            double w = 0;
            for (const std::string& t : texts.timeticks)
                w = std::max(w, m.horizontalAdvance(qs(t)));
            return w + 6;
        };
        // Text widths grow with the pixel size, so one measure finds the size that fits.
        const double wide = widest(metrics);
        if (wide > division) {
            tickfont.setPixelSize(std::max(8, int(std::floor(font.pixelSize() * division / wide))));
        }
        const int stride = widest(QFontMetricsF(tickfont)) > division ? 2 : 1;
        painter.setPen(options.whitescreen ? darkgray : gray);
        painter.setFont(tickfont);
        for (int k = 0; k <= timedivisions; k += stride) {
            const double x = plot.left() + k * plot.width() / timedivisions;
            painter.drawText(QRectF(x - 60, plot.bottom() + 4, 120, line),
                             Qt::AlignHCenter | Qt::AlignTop, qs(texts.timeticks[k]));
        }
        painter.setFont(font);
        for (int k = 0; k <= voltdivisions; ++k) {
            const double y = plot.bottom() - k * plot.height() / voltdivisions;
            painter.drawText(QRectF(0, y - line / 2, plot.left() - 12, line),
                             Qt::AlignRight | Qt::AlignVCenter, qs(texts.voltticks[k]));
        }
        const QRectF bar(plot.left(), 2, plot.width(), line);
        painter.drawText(bar, Qt::AlignLeft | Qt::AlignVCenter,
                         qs(texts.timeperdiv + "   " + texts.voltsperdiv + "   " + texts.trigger));

        // Cursors: the vertical ones mark levels, the horizontal ones times. Their texts sit in
        // opaque cells, so that the trace under them does not cut them.
        for (auto [level, label] :
             {std::pair{options.vcur1, &texts.v1}, {options.vcur2, &texts.v2}}) {
            const double y =
                pixelcentre(std::min(scopeviewpoint(plot, 0, level).y(), plot.bottom() - 0.5));
            painter.setPen(QPen(cursor, 0));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            const bool above = y - plot.top() > line;
            painter.setPen(cursor);
            textcell(painter, QRectF(plot.left(), above ? y - line : y + 1, plot.width() - 4, line),
                     Qt::AlignRight | Qt::AlignVCenter, qs(*label), background);
        }
        for (auto [column, label, row] :
             {std::tuple{options.hcur1, &texts.t1, 0}, {options.hcur2, &texts.t2, 1}}) {
            const double x =
                pixelcentre(std::min(scopeviewpoint(plot, column, 0).x(), plot.right() - 0.5));
            painter.setPen(QPen(cursor, 0));
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            const double width = metrics.horizontalAdvance(qs(*label)) + 2;
            const bool right = x + 6 + width < plot.right();
            painter.setPen(cursor);
            textcell(
                painter,
                QRectF(right ? x + 4 : x - 4 - width, plot.top() + 2 + row * line, width, line),
                Qt::AlignLeft | Qt::AlignVCenter, qs(*label), background);
        }
        painter.setPen(cursor);
        painter.drawText(layout.tworows ? bar.translated(0, line) : bar,
                         (layout.tworows ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                         qs(texts.dv + "   " + texts.dt + "   " + texts.invdt));
    }
    painter.restore();
}

// The persistence map under the trace: each cell a column wide and a level high, centred on
// its sample's point, without smoothing, so that every cell shows as the board resolves it.
// Premultiplied, so that Qt scales it in its one pass for such images; a plain ARGB image goes
// through its general path and its pool of threads.
void paintpersistence(QPainter& painter, const ScopeViewLayout& layout,
                      const std::vector<std::uint32_t>& cells) {
    if (cells.size() != std::size_t(240) * 256)
        return;
    const QImage image(reinterpret_cast<const uchar*>(cells.data()), 240, 256, 240 * 4,
                       QImage::Format_ARGB32_Premultiplied);
    const QRectF plot = layout.plot;
    painter.save();
    // Inside any clip already set, such as the region of a kept picture brought up to date.
    painter.setClipRect(plot, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(scopeviewpoint(plot, -0.5, 255.5), scopeviewpoint(plot, 239.5, -0.5)),
                      image);
    painter.restore();
}

// The envelope's band, premultiplied: the trace's colour, faint.
std::uint32_t bandcolour(const ScopeViewOptions& options) {
    QColor fill = options.whitescreen ? QColor(0x00, 0x80, 0x00) : lime;
    fill.setAlpha(70);
    return qPremultiply(fill.rgba());
}

// The band between the least and the greatest level of each sample of an average: a column a
// sample wide from its least to its greatest level, made as a picture of one pixel a column and
// drawn in one stretch. Qt hands every fill of a see-through colour to its pool of threads, so
// 240 rectangles cost 30 000 wake-ups a second at the line rate, and one antialiased polygon of
// 480 corners 7 to 10 ms a paint.
void paintenvelope(QPainter& painter, const ScopeViewLayout& layout,
                   const std::array<double, 240>& low, const std::array<double, 240>& high,
                   const ScopeViewOptions& options) {
    const QRectF plot = layout.plot;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int rows = std::max(1, int(std::ceil(plot.height() * ratio)));
    QImage band(240, rows, QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    const QRgb colour = bandcolour(options);
    // The pixels by their address: scanLine() on a picture that is not const checks for
    // sharing at every call.
    QRgb* pixels = reinterpret_cast<QRgb*>(band.bits());
    const qsizetype stride = band.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (int i = 0; i < 240; ++i) {
        // Level L lies at (255 - L) / 255 of the height from the top, as scopeviewpoint has it.
        const auto row = [&](double level) { return (255.0 - level) / 255.0 * rows; };
        const int top = std::clamp(int(std::floor(row(high[std::size_t(i)]))), 0, rows - 1);
        const int bottom = std::clamp(int(std::ceil(row(low[std::size_t(i)]))), top + 1, rows);
        for (int y = top; y < bottom; ++y)
            pixels[y * stride + i] = colour;
    }
    painter.save();
    painter.setClipRect(plot, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(scopeviewpoint(plot, -0.5, 255), scopeviewpoint(plot, 239.5, 0)),
                      band);
    painter.restore();
}

// The references shown, each in its colour on the frame's axes, clipped to the plot, under the
// trace.
void paintreferences(QPainter& painter, const ScopeViewLayout& layout, const FrameRecord& frame,
                     const std::vector<ReferenceEntry>& references) {
    // A frame of settings without a row has no axes to place a reference on.
    if (sampleperiod(frame.timebase) <= 0 || fullscalevolts(frame.vrange) <= 0)
        return;
    const QRectF plot = layout.plot;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(plot, Qt::IntersectClip);
    for (const ReferenceEntry& e : references) {
        if (!e.shown)
            continue;
        QPolygonF line;
        line.reserve(qsizetype(e.reference.points.size()));
        for (const ReferencePoint& p : e.reference.points)
            line << scopeviewreferencepoint(plot, frame, p.time, p.volts);
        painter.setPen(QPen(scopeviewreferencecolour(e.colour), 1.5, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.drawPolyline(line);
    }
    painter.restore();
}

// The references' names in their colours over the trace, in the plot's bottom left corner,
// where no other text goes.
void paintlegend(QPainter& painter, const ScopeViewLayout& layout,
                 const std::vector<ReferenceEntry>& references, const ScopeViewOptions& options) {
    std::vector<const ReferenceEntry*> shown;
    for (const ReferenceEntry& e : references)
        if (e.shown)
            shown.push_back(&e);
    if (shown.empty())
        return;
    const QRectF plot = layout.plot;
    painter.save();
    QFont font;
    font.setPixelSize(int(layout.fontpixels));
    painter.setFont(font);
    const double line = QFontMetricsF(font).height();
    const QColor background = options.whitescreen ? white : black;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const double y = plot.bottom() - 2 - double(shown.size() - k) * line;
        painter.setPen(scopeviewreferencecolour(shown[k]->colour));
        textcell(painter, QRectF(plot.left() + 4, y, plot.width() / 2, line),
                 Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(shown[k]->reference.name),
                 background);
    }
    painter.restore();
}

// x times a / 255 for each of the four bytes of x, rounded, two bytes at a time.
inline std::uint32_t bytemul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// A premultiplied colour over another.
inline std::uint32_t over(std::uint32_t source, std::uint32_t under) {
    return source + bytemul(under, 255 - (source >> 24));
}

// The device pixels of a picture of this ratio that a rectangle of logical pixels touches.
QRect devicerect(const QRectF& logical, double ratio) {
    return QRect(
        QPoint(int(std::floor(logical.left() * ratio)), int(std::floor(logical.top() * ratio))),
        QPoint(int(std::ceil(logical.right() * ratio)) - 1,
               int(std::ceil(logical.bottom() * ratio)) - 1));
}

// Where the map's cells and the envelope's band lie in the device pixels of a picture, for the
// part of it inside the device rectangle all. A device pixel belongs to the cell of the column
// and level within which its centre lies; the band covers the rows of each column between its
// least and greatest level, rounded out.
struct LayerPlacement {
    QRect all, plotpixels, pixels; // pixels: the part of all inside the plot
    // The device columns of each cell inside all, [first, end) from all's left; the columns of
    // none keep the backdrop. A column's cell, or -1 for none.
    std::array<int, 240> first{}, end{};
    std::vector<int> cellof;
    int cellsleft = 0, cellsright = 0;
    // The envelope's rows of each column, counted from the plot's top device row, and the rows
    // where one of them starts or ends.
    bool envelope = false;
    std::array<int, 240> top{}, bottom{};
    std::vector<char> edge;
    double ratio = 1;
    QRectF plot;

    LayerPlacement(const QRect& area, const ScopeViewLayout& layout, double deviceratio,
                   const std::array<double, 240>* low, const std::array<double, 240>* high)
        : all(area), plotpixels(devicerect(layout.plot, deviceratio)),
          pixels(area.intersected(plotpixels)), cellof(std::size_t(area.width()), -1),
          cellsleft(area.width()), envelope(low && high), ratio(deviceratio), plot(layout.plot) {
        for (int i = 0; i < 240; ++i) {
            // The device column whose centre is the first at or right of the cell's left edge.
            const auto from = [&](double column) {
                const double x = (plot.left() + column / 240.0 * plot.width()) * ratio - 0.5;
                return std::clamp(int(std::ceil(x)), pixels.left(), pixels.right() + 1) -
                       all.left();
            };
            const std::size_t k = std::size_t(i);
            first[k] = from(i - 0.5);
            end[k] = from(i + 0.5);
            if (end[k] > first[k]) {
                cellsleft = std::min(cellsleft, first[k]);
                cellsright = std::max(cellsright, end[k]);
                std::fill(cellof.begin() + first[k], cellof.begin() + end[k], i);
            }
        }
        const int rows = bandrows();
        edge.assign(std::size_t(rows) + 1, 0);
        if (envelope)
            for (std::size_t i = 0; i < 240; ++i) {
                const auto row = [&](double level) { return (255.0 - level) / 255.0 * rows; };
                top[i] = std::clamp(int(std::floor(row((*high)[i]))), 0, rows - 1);
                bottom[i] = std::clamp(int(std::ceil(row((*low)[i]))), top[i] + 1, rows);
                edge[std::size_t(top[i])] = 1;
                edge[std::size_t(bottom[i])] = 1;
            }
    }
    int bandrows() const { return std::max(1, plotpixels.height()); }
    // The level of the cells in device row y of the plot, or -1 for none.
    int level(int y) const {
        const double v = (plot.bottom() - (y + 0.5) / ratio) / plot.height() * 255.0;
        return v >= -0.5 && v < 255.5 ? int(std::floor(v + 0.5)) : -1;
    }
    // Whether device row y lies in the band of column i.
    bool inband(std::size_t i, int y) const {
        const int r = y - plotpixels.top();
        return envelope && r >= top[i] && r < bottom[i];
    }
};

// Persistence and the envelope over the backdrop, written into the pixels of a picture of the
// backdrop's size (32 bits a pixel) inside the device rectangle area: there the picture is the
// backdrop with the layers over it (LayerPlacement says which pixel is whose). Written here
// rather than drawn by Qt: Qt's scaled drawing of two pictures over the plot took 5 ms of a
// frame's 8 at the line rate with persistence fading everywhere on the signal's swing. Pixels of
// the background take each cell's colour worked out once a level; others, such as the grid, are
// blended one by one, found in marks (looked for again only when the backdrop changes); a row
// like the one above it (the same level, backdrop and envelope columns) is a copy of it.
void composelayers(QImage& image, const QImage& backdrop, const QRect& area,
                   const ScopeViewLayout& layout, const std::vector<std::uint32_t>* cells,
                   const std::array<double, 240>* low, const std::array<double, 240>* high,
                   const ScopeViewOptions& options, BackdropMarks& marks) {
    const QRect all = area.intersected(image.rect()).intersected(backdrop.rect());
    if (all.isEmpty())
        return;
    const std::size_t rowbytes = std::size_t(all.width()) * 4;
    const auto copyrow = [&](int y) {
        std::memcpy(image.scanLine(y) + all.left() * 4, backdrop.constScanLine(y) + all.left() * 4,
                    rowbytes);
    };
    if (cells && cells->size() != std::size_t(240) * 256)
        cells = nullptr;
    const LayerPlacement at(all, layout, image.devicePixelRatio(), low, high);
    const bool envelope = at.envelope;
    const QRect& pixels = at.pixels;
    for (int y = all.top(); y <= all.bottom(); ++y)
        if (y < pixels.top() || y > pixels.bottom() || (!cells && !envelope))
            copyrow(y);
    if (pixels.isEmpty() || (!cells && !envelope))
        return;
    const std::uint32_t background = (options.whitescreen ? white : black).rgba();
    if (!marks.fits(backdrop, all, background))
        marks.find(backdrop, all, background);
    const std::uint32_t band = bandcolour(options);
    std::array<std::uint32_t, 240> plain{}, banded{};
    int lastlevel = -2;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const int level = cells ? at.level(y) : -1;
        const int r = y - at.plotpixels.top();
        const std::size_t row = std::size_t(y - all.top());
        const std::uint32_t* back =
            reinterpret_cast<const std::uint32_t*>(backdrop.constScanLine(y)) + all.left();
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y)) + all.left();
        if (level == lastlevel && y > pixels.top() && !at.edge[std::size_t(r)] &&
            marks.sameabove[row]) {
            std::memcpy(line,
                        reinterpret_cast<const std::uint32_t*>(image.constScanLine(y - 1)) +
                            all.left(),
                        rowbytes);
            continue;
        }
        const std::uint32_t* cellrow =
            level >= 0 ? cells->data() + std::size_t(255 - level) * 240 : nullptr;
        if (level != lastlevel) {
            // The cells' colours over the background, with the envelope and without.
            for (std::size_t i = 0; i < 240; ++i) {
                plain[i] = cellrow && cellrow[i] ? over(cellrow[i], background) : background;
                banded[i] = over(band, plain[i]);
            }
            lastlevel = level;
        }
        // The backdrop where no cell lies; each cell's colour over the background; then the
        // pixels of the backdrop that are not background, blended one by one.
        std::memcpy(line, back, std::size_t(std::min(at.cellsleft, all.width())) * 4);
        if (at.cellsright < all.width())
            std::memcpy(line + at.cellsright, back + at.cellsright,
                        std::size_t(all.width() - at.cellsright) * 4);
        for (std::size_t i = 0; i < 240; ++i)
            std::fill(line + at.first[i], line + std::max(at.first[i], at.end[i]),
                      at.inband(i, y) ? banded[i] : plain[i]);
        for (int m = marks.first[row]; m < marks.first[row + 1]; ++m) {
            const int k = marks.columns[std::size_t(m)];
            const int cell = at.cellof[std::size_t(k)];
            if (cell < 0)
                continue;
            const std::size_t i = std::size_t(cell);
            const std::uint32_t d = back[k];
            std::uint32_t out = cellrow && cellrow[i] ? over(cellrow[i], d) : d;
            if (at.inband(i, y))
                out = over(band, out);
            line[k] = out;
        }
    }
}

// The same for a few cells of the map alone, given by their index in it (row 0 the top level),
// where the envelope is as it was: each pixel of those cells is the backdrop's with the cell's
// colour over it, then the band where it lies in the band. A trace that the trigger holds in
// place, with a level of noise, changes about 700 cells from frame to frame among the 48 000 of
// the rectangle around them: writing those cells alone costs a small part of the rectangle.
void composecells(QImage& image, const QImage& backdrop, const ScopeViewLayout& layout,
                  const std::vector<std::uint32_t>& cells, const std::array<double, 240>* low,
                  const std::array<double, 240>* high, const ScopeViewOptions& options,
                  const std::vector<int>& which) {
    const QRect all = image.rect().intersected(backdrop.rect());
    if (all.isEmpty() || cells.size() != std::size_t(240) * 256)
        return;
    const LayerPlacement at(all, layout, image.devicePixelRatio(), low, high);
    const QRect& pixels = at.pixels;
    if (pixels.isEmpty())
        return;
    // The device rows of each level, [from, to): the levels run down the rows.
    std::array<int, 256> from{}, to{};
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const int level = at.level(y);
        if (level < 0)
            continue;
        if (to[std::size_t(level)] == from[std::size_t(level)])
            from[std::size_t(level)] = y;
        to[std::size_t(level)] = y + 1;
    }
    const std::uint32_t band = bandcolour(options);
    // The pixels by their address: scanLine() on a picture that is not const checks for
    // sharing at every call.
    auto* pixelsat = reinterpret_cast<std::uint32_t*>(image.bits());
    const std::size_t stride = std::size_t(image.bytesPerLine()) / 4;
    for (const int index : which) {
        const std::size_t column = std::size_t(index % 240);
        const std::size_t level = std::size_t(255 - index / 240);
        const std::uint32_t colour = cells[std::size_t(index)];
        const int first = at.first[column], end = std::max(first, at.end[column]);
        // An opaque colour hides the backdrop: the cell is one colour, or two with the band.
        const bool opaque = colour >> 24 == 255;
        const std::uint32_t banded = over(band, colour);
        for (int y = from[level]; y < to[level]; ++y) {
            std::uint32_t* line = pixelsat + std::size_t(y) * stride + all.left();
            const bool inband = at.inband(column, y);
            if (opaque) {
                std::fill(line + first, line + end, inband ? banded : colour);
                continue;
            }
            const auto* back =
                reinterpret_cast<const std::uint32_t*>(backdrop.constScanLine(y)) + all.left();
            for (int k = first; k < end; ++k) {
                std::uint32_t out = colour ? over(colour, back[k]) : back[k];
                if (inband)
                    out = over(band, out);
                line[k] = out;
            }
        }
    }
}

// What lies between the backdrop and the trace: persistence, the envelope and the references.
void paintlayers(QPainter& painter, const ScopeViewLayout& layout, const FrameRecord& frame,
                 const ScopeViewOptions& options, const ScopeViewLayers& layers) {
    if (layers.persistence)
        paintpersistence(painter, layout, *layers.persistence);
    if (layers.low && layers.high && frame.number > 0)
        paintenvelope(painter, layout, *layers.low, *layers.high, options);
    if (layers.references)
        paintreferences(painter, layout, frame, *layers.references);
}

// The same layers over the backdrop written into a picture, inside the device rectangle area:
// what a raster paint shows, the whole picture's and the kept one's alike.
void paintlayers(QImage& image, const QImage& backdrop, const QRect& area,
                 const ScopeViewLayout& layout, const FrameRecord& frame,
                 const ScopeViewOptions& options, const ScopeViewLayers& layers,
                 BackdropMarks& marks) {
    const bool envelope = layers.low && layers.high && frame.number > 0;
    composelayers(image, backdrop, area, layout, layers.persistence,
                  envelope ? layers.low : nullptr, envelope ? layers.high : nullptr, options,
                  marks);
    if (layers.references) {
        QPainter painter(&image);
        // The area in logical pixels; Qt rounds it back to the same device pixels.
        const double ratio = image.devicePixelRatio();
        painter.setClipRect(QRectF(QRectF(area).topLeft() / ratio, QRectF(area).size() / ratio));
        paintreferences(painter, layout, frame, *layers.references);
    }
}

// The samples, the trigger marker, the average's count and the legend over the layers.
void painttrace(QPainter& painter, const ScopeViewLayout& layout, const Trace& trace,
                const ScopeViewOptions& options, const ScopeViewLayers& layers) {
    const FrameRecord& frame = trace.frame;
    const QRectF plot = layout.plot;
    painter.save();
    // The trace, antialiased and kept inside the plot. Qt strokes only one-pixel lines
    // quickly (a wide pen costs 30 times as much), so a thicker trace is that line drawn a few
    // times, each offset by a device pixel around the true position.
    if (frame.number > 0) {
        QPolygonF line;
        line.reserve(240);
        for (int i = 0; i < 240; ++i)
            line << scopeviewpoint(plot, i, trace.level(std::size_t(i)));
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const int thickness = std::max(2, int(std::lround(1.5 * ratio)));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
        painter.setPen(QPen(options.whitescreen ? black : lime, 0));
        if (painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::SVG) {
            // A drawing keeps one stroke of the true width.
            painter.setPen(QPen(options.whitescreen ? black : lime, 1.5, Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(line);
        } else
            for (int i = 0; i < thickness; ++i)
                for (int j = 0; j < thickness; ++j)
                    painter.drawPolyline(line.translated((i - (thickness - 1) / 2.0) / ratio,
                                                         (j - (thickness - 1) / 2.0) / ratio));
        painter.setClipping(false);
    }

    // Trigger marker: a red arrow on the volts axis, pointing at the level.
    const double ty = scopeviewpoint(plot, 0, std::clamp(trace.trigger(), 0.0, 255.0)).y();
    const double arrow = std::max(4.0, layout.fontpixels / 2.5);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawPolygon(QPolygonF{QPointF(plot.left() - 2 * arrow, ty - arrow),
                                  QPointF(plot.left() - 2 * arrow, ty + arrow),
                                  QPointF(plot.left() - 1, ty)});
    painter.restore();

    // The average's count in the plot's top right corner, in a cell of the background: the
    // time cursors' labels start at the top left, where both cursors rest at first.
    if (!layers.average.empty()) {
        painter.save();
        QFont font;
        font.setPixelSize(int(layout.fontpixels));
        painter.setFont(font);
        painter.setPen(options.whitescreen ? black : lime);
        textcell(painter,
                 QRectF(plot.center().x(), plot.top() + 2, plot.width() / 2 - 4,
                        QFontMetricsF(font).height()),
                 Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(layers.average),
                 options.whitescreen ? white : black);
        painter.restore();
    }
    if (layers.references)
        paintlegend(painter, layout, *layers.references, options);
}

} // namespace

ScopeViewTexts paintscopeview(QPainter& painter, QSizeF size, const Trace& trace,
                              const ScopeViewOptions& options, const ScopeViewLayers& layers) {
    const ScopeViewTexts texts = scopeviewtexts(trace, options, layers);
    const ScopeViewLayout layout = scopeviewlayout(size);
    const bool layered = layers.persistence || (layers.low && layers.high) || layers.references;
    QPaintDevice* device = painter.device();
    if (layered && device && device->devType() == QInternal::Image &&
        painter.worldTransform().isIdentity()) {
        // The layers are written into a picture of the backdrop, as the kept picture has them.
        const QImage* target = static_cast<const QImage*>(device);
        QImage back(target->size(), QImage::Format_RGB32);
        back.setDevicePixelRatio(target->devicePixelRatio());
        {
            QPainter p(&back);
            paintbackdrop(p, size, layout, texts, options);
        }
        QImage under(back.size(), QImage::Format_RGB32);
        under.setDevicePixelRatio(back.devicePixelRatio());
        BackdropMarks marks;
        paintlayers(under, back, under.rect(), layout, trace.frame, options, layers, marks);
        painter.drawImage(QPointF(0, 0), under);
    } else {
        paintbackdrop(painter, size, layout, texts, options);
        paintlayers(painter, layout, trace.frame, options, layers);
    }
    painttrace(painter, layout, trace, options, layers);
    return texts;
}

namespace {

bool samereferences(const std::vector<ReferenceEntry>& a, const std::vector<ReferenceEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ReferenceEntry& x, const ReferenceEntry& y) {
                          return x.shown == y.shown && x.colour == y.colour &&
                                 x.reference.name == y.reference.name &&
                                 x.reference.points == y.reference.points;
                      });
}

} // namespace

QRect scopeviewlayerchange(QSizeF size, const ScopeViewLayers& before,
                           const ScopeViewLayers& after) {
    const QRectF plot = scopeviewlayout(size).plot;
    const QRect whole = plot.adjusted(-1, -1, 1, 1).toAlignedRect();
    const auto drawn = [](const std::vector<std::uint32_t>* p) {
        return p && p->size() == std::size_t(240) * 256 ? p : nullptr;
    };
    const bool refsbefore = before.references && !before.references->empty();
    const bool refsafter = after.references && !after.references->empty();
    if (refsbefore != refsafter ||
        (refsbefore && !samereferences(*before.references, *after.references)))
        return whole;
    // The columns and levels (persistence) or columns alone (envelope) that differ.
    int left = 240, right = -1, bottom = 256, top = -1;
    const std::vector<std::uint32_t>*pb = drawn(before.persistence), *pa = drawn(after.persistence);
    if (pb || pa) {
        static const std::array<std::uint32_t, 240> none{};
        for (int row = 0; row < 256; ++row) {
            const std::size_t at = std::size_t(row) * 240;
            const std::uint32_t* b = pb ? pb->data() + at : none.data();
            const std::uint32_t* a = pa ? pa->data() + at : none.data();
            if (std::memcmp(a, b, 240 * sizeof(std::uint32_t)) == 0)
                continue;
            int first = 0, last = 239;
            while (a[first] == b[first])
                ++first;
            while (a[last] == b[last])
                --last;
            left = std::min(left, first);
            right = std::max(right, last);
            bottom = std::min(bottom, 255 - row);
            top = std::max(top, 255 - row);
        }
    }
    const bool envbefore = before.low && before.high, envafter = after.low && after.high;
    if (envbefore != envafter)
        return whole;
    if (envbefore)
        for (int i = 0; i < 240; ++i)
            if ((*before.low)[std::size_t(i)] != (*after.low)[std::size_t(i)] ||
                (*before.high)[std::size_t(i)] != (*after.high)[std::size_t(i)]) {
                const std::size_t k = std::size_t(i);
                left = std::min(left, i);
                right = std::max(right, i);
                // The band's rows reach from its least level to its greatest, drawn rounded out.
                bottom =
                    std::min(bottom, int(std::floor(std::min((*before.low)[k], (*after.low)[k]))));
                top = std::max(top, int(std::ceil(std::max((*before.high)[k], (*after.high)[k]))));
            }
    if (right < 0)
        return {};
    // A cell is a column wide and a level high about its sample's point; a pixel more each way
    // for the rounding to device pixels.
    const QRectF cells(scopeviewpoint(plot, left - 0.5, top + 0.5),
                       scopeviewpoint(plot, right + 0.5, bottom - 0.5));
    return cells.adjusted(-1, -1, 1, 1).intersected(plot.adjusted(-1, -1, 1, 1)).toAlignedRect();
}

QRect scopeviewaveragearea(QSizeF size) {
    const ScopeViewLayout layout = scopeviewlayout(size);
    QFont font;
    font.setPixelSize(int(layout.fontpixels));
    const QRectF plot = layout.plot;
    // The right half of the plot's first line, with the cell's margins.
    return QRectF(plot.center().x() - 3, plot.top() + 1, plot.width() / 2 + 3,
                  QFontMetricsF(font).height() + 2)
        .toAlignedRect();
}

bool ScopeViewBackdrop::Key::operator==(const Key& o) const {
    return size == o.size && ratio == o.ratio && font == o.font && vrange == o.vrange &&
           timebase == o.timebase && triglevel == o.triglevel && whitescreen == o.whitescreen &&
           showtext == o.showtext && vcur1 == o.vcur1 && vcur2 == o.vcur2 && hcur1 == o.hcur1 &&
           hcur2 == o.hcur2 && decimalpoint == o.decimalpoint;
}

void BackdropMarks::find(const QImage& backdrop, const QRect& where, std::uint32_t plain) {
    key = backdrop.cacheKey();
    area = where;
    background = plain;
    // The area lies inside the backdrop: composelayers gives its part of the picture only.
    const int rows = where.height(), width = where.width();
    sameabove.assign(std::size_t(rows), 0);
    first.assign(std::size_t(rows) + 1, 0);
    columns.clear();
    const std::uint32_t* above = nullptr;
    for (int r = 0; r < rows; ++r) {
        const auto* line =
            reinterpret_cast<const std::uint32_t*>(backdrop.constScanLine(where.top() + r)) +
            where.left();
        first[std::size_t(r)] = int(columns.size());
        for (int k = 0; k < width; ++k)
            if (line[k] != plain)
                columns.push_back(k);
        sameabove[std::size_t(r)] =
            above && std::memcmp(line, above, std::size_t(width) * 4) == 0 ? 1 : 0;
        above = line;
    }
    first[std::size_t(rows)] = int(columns.size());
}

ScopeViewTexts ScopeViewBackdrop::paint(QPainter& painter, QSizeF size, const Trace& trace,
                                        const ScopeViewOptions& options,
                                        const ScopeViewLayers& layers) {
    const FrameRecord& frame = trace.frame;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const Key key{size,
                  ratio,
                  QFont().key(),
                  frame.vrange,
                  frame.timebase,
                  trace.trigger(),
                  options.whitescreen,
                  options.showtext,
                  options.vcur1,
                  options.vcur2,
                  options.hcur1,
                  options.hcur2,
                  options.decimalpoint};
    if (image_.isNull() || !(key == key_)) {
        key_ = key;
        texts_ = scopeviewtexts(trace, options);
        layout_ = scopeviewlayout(size);
        image_ = QImage(
            QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
            QImage::Format_RGB32);
        image_.setDevicePixelRatio(ratio);
        QPainter backdrop(&image_);
        paintbackdrop(backdrop, size, layout_, texts_, options);
        ++redraws_;
    }
    // The layers under the trace are kept drawn over the backdrop and brought up to date where
    // they changed, so that a frame costs what the view alone costs where nothing else moved.
    ScopeViewLayers under = layers;
    if (frame.number == 0)
        under.low = under.high = nullptr;
    if (under.references && under.references->empty())
        under.references = nullptr;
    const bool any = under.persistence || under.low || under.references;
    if (!any) {
        painter.drawImage(QPointF(0, 0), image_);
        under_ = QImage();
    } else {
        // The backdrop with the layers over it again where the layers changed: the cells alone
        // when they are few among those around them, else the rectangle around the change.
        if (under_.isNull() || underdrawn_ != redraws_) {
            under_ = image_.copy();
            underdrawn_ = redraws_;
            paintlayers(under_, image_, under_.rect(), layout_, frame, options, under, marks_);
            ++layerpaints_;
        } else if (fewcellschanged(under, changedcells_)) {
            composecells(under_, image_, layout_, *under.persistence, under.low, under.high,
                         options, changedcells_);
            ++layerpaints_;
        } else if (const QRect change =
                       devicerect(QRectF(scopeviewlayerchange(size, kept_.layers(), under)), ratio)
                           .intersected(under_.rect());
                   !change.isEmpty()) {
            paintlayers(under_, image_, change, layout_, frame, options, under, marks_);
            ++layerpaints_;
        }
        kept_.keep(under);
        painter.drawImage(QPointF(0, 0), under_);
    }
    painttrace(painter, layout_, trace, options, layers);
    // The layers' texts come with every paint, the rest with the backdrop.
    ScopeViewOptions bare;
    bare.showtext = false;
    const ScopeViewTexts texts = scopeviewtexts(trace, bare, layers);
    ScopeViewTexts out = texts_;
    out.average = texts.average;
    out.references = texts.references;
    return out;
}

bool ScopeViewBackdrop::fewcellschanged(const ScopeViewLayers& layers,
                                        std::vector<int>& which) const {
    which.clear();
    const std::size_t count = std::size_t(240) * 256;
    // The map's cells alone: the envelope as it was, no references to draw over them.
    if (!kept_.haspersistence || !layers.persistence || kept_.persistence.size() != count ||
        layers.persistence->size() != count || kept_.hasreferences || layers.references)
        return false;
    const bool envelope = layers.low && layers.high;
    if (envelope != kept_.hasenvelope ||
        (envelope && (*layers.low != kept_.low || *layers.high != kept_.high)))
        return false;
    const std::uint32_t* before = kept_.persistence.data();
    const std::uint32_t* after = layers.persistence->data();
    int left = 240, right = -1, top = 256, bottom = -1;
    for (int row = 0; row < 256; ++row) {
        const std::size_t at = std::size_t(row) * 240;
        if (std::memcmp(before + at, after + at, 240 * sizeof(std::uint32_t)) == 0)
            continue;
        top = std::min(top, row);
        bottom = row;
        for (int i = 0; i < 240; ++i)
            if (before[at + std::size_t(i)] != after[at + std::size_t(i)]) {
                which.push_back(int(at) + i);
                left = std::min(left, i);
                right = std::max(right, i);
            }
    }
    // At most half of the cells in the rectangle around them: a sine walking over its swing
    // changes a fifth of them from frame to frame, and writing those alone cost less than
    // writing the rectangle.
    return !which.empty() &&
           which.size() * 2 <= std::size_t(right - left + 1) * std::size_t(bottom - top + 1);
}

void ScopeViewBackdrop::Kept::keep(const ScopeViewLayers& l) {
    haspersistence = l.persistence != nullptr;
    if (l.persistence)
        persistence = *l.persistence;
    else
        persistence.clear();
    hasenvelope = l.low && l.high;
    if (hasenvelope) {
        low = *l.low;
        high = *l.high;
    }
    hasreferences = l.references != nullptr;
    if (l.references)
        references = *l.references;
    else
        references.clear();
}

ScopeViewLayers ScopeViewBackdrop::Kept::layers() const {
    ScopeViewLayers l;
    l.persistence = haspersistence ? &persistence : nullptr;
    l.low = hasenvelope ? &low : nullptr;
    l.high = hasenvelope ? &high : nullptr;
    l.references = hasreferences ? &references : nullptr;
    return l;
}

QImage scopeviewimage(const Trace& trace, const ScopeViewOptions& options, QSize size, double ratio,
                      const ScopeViewLayers& layers) {
    QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    paintscopeview(painter, size, trace, options, layers);
    return image;
}

QByteArray scopeviewpng(const Trace& trace, const ScopeViewOptions& options, QSize size,
                        double ratio, const ScopeViewLayers& layers) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    scopeviewimage(trace, options, size, ratio, layers).save(&buffer, "PNG");
    return bytes;
}

QByteArray scopeviewsvg(const Trace& trace, const ScopeViewOptions& options, QSize size,
                        const ScopeViewLayers& layers) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(QStringLiteral("Scope view"));
    {
        QPainter painter(&generator);
        paintscopeview(painter, QSizeF(size), trace, options, layers);
    }
    // The generator gives the size in millimetres at 72 dots per inch, which viewers show at
    // 96, a third larger than the view. In pixels it shows at the view's own size.
    const qsizetype root = bytes.indexOf("<svg");
    const qsizetype rootend = root < 0 ? -1 : bytes.indexOf('>', root);
    if (rootend > root) {
        QString element = QString::fromUtf8(bytes.mid(root, rootend - root));
        for (auto [name, pixels] : {std::pair{QStringLiteral("width"), size.width()},
                                    {QStringLiteral("height"), size.height()}})
            element.replace(QRegularExpression(QStringLiteral("(?<=\\s)%1=\"[^\"]*\"").arg(name)),
                            QStringLiteral("%1=\"%2\"").arg(name).arg(pixels));
        bytes.replace(root, rootend - root, element.toUtf8());
    }
    return bytes;
}

} // namespace quindle
