// The large scope view's picture: a frame in real units, drawn with QPainter at any size.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framerecord.h"
#include "referencelist.h"
#include "trace.h"

class QPainter;

namespace quindle {

// What the view takes from the main window besides the frame: the colour scheme, the text
// overlay and the four cursors, with the raw values of the scope state.
struct ScopeViewOptions {
    bool whitescreen = false;
    bool showtext = true;
    std::int32_t vcur1 = 0, vcur2 = 0; // levels 0..255, drawn as horizontal lines
    std::int32_t hcur1 = 0, hcur2 = 0; // columns 0..240, drawn as vertical lines
    std::string decimalpoint = ".";
    bool operator==(const ScopeViewOptions&) const = default;
};

// The texts the view draws, so that they can be read without looking at pixels. All are empty
// while the overlay is off, since none of them is drawn then. The ticks and the sizes of a
// division are in the tick style (formattick), the cursor values and the trigger level are
// readings (formatreading) and read as the Measurements window reads the same values.
struct ScopeViewTexts {
    std::vector<std::string> timeticks;  // at each of the 11 time division lines, left to right
    std::vector<std::string> voltticks;  // at each of the 9 volts division lines, bottom to top
    std::string timeperdiv, voltsperdiv; // the corner, e.g. "2.4 ms/div", "625 mV/div"
    std::string v1, v2, t1, t2;          // beside the cursor lines, e.g. "V1 1.961 V"
    // "ΔV ...", "Δt ...", "1/Δt ..." (V1 - V2, t1 - t2, 1/|t1 - t2|, "—" when the times meet)
    std::string dv, dt, invdt;
    std::string trigger; // the trigger level in volts, in the corner (the mean when averaged)
    // The average's count ("avg 64/64") in the plot's corner; shown also without the overlay,
    // since it says what the trace is.
    std::string average;
    // The legend: the names of the references shown, top to bottom, in the plot's bottom left
    // corner; shown also without the overlay, since it says what the other curves are.
    std::vector<std::string> references;
};

// What the view may draw besides the trace: the persistence map under it, the envelope of an
// average around it, and the average's count.
struct ScopeViewLayers {
    // 240 x 256 pixels 0xAARRGGBB premultiplied, row 0 level 255, one cell per column and level
    // (PersistenceMap::picture); null for none.
    const std::vector<std::uint32_t>* persistence = nullptr;
    // The least and greatest level of each sample over the frames averaged; null for none.
    const std::array<double, 240>* low = nullptr;
    const std::array<double, 240>* high = nullptr;
    std::string average;
    // The references, each drawn over the trace's axes while it is shown; null for none.
    const std::vector<ReferenceEntry>* references = nullptr;
};

// The colour of a reference (ReferenceEntry::colour, taken modulo referencecolours): apart from
// the trace's lime and black, the cursors' blues and the trigger's red, and at least 3 : 1
// against both schemes' backgrounds.
QColor scopeviewreferencecolour(int colour);

// Where the plot lies in a picture of this size (logical pixels) and the text size.
struct ScopeViewLayout {
    QRectF plot;
    double fontpixels = 11;
    // The cursor readouts go on a second row of the top bar when one row cannot hold them
    // beside the scale texts.
    bool tworows = false;
};

inline constexpr int timedivisions = 10;
inline constexpr int voltdivisions = 8;

ScopeViewLayout scopeviewlayout(QSizeF size);

// A point of the plot: column 0..240 runs from the left to the right edge (sample i at i x T,
// the right edge at the frame's span) and level 0..255 from the bottom to the top edge (level L
// at L x full-scale / 255 volts, so the top edge is the full-scale value).
QPointF scopeviewpoint(const QRectF& plot, double column, double level);

// Where a reference's point of seconds and volts lies on the axes of this frame: the time t at
// column t / T and the volts v at level v x 255 / full-scale, so that a reference of another
// range or sample time lies where its volts and times read. Not clipped; the painter clips the
// curve to the plot.
QPointF scopeviewreferencepoint(const QRectF& plot, const FrameRecord& frame, double seconds,
                                double volts);

// What a frame's trace can change in a picture of this size (logical pixels): the samples'
// bounding box with the trace's width and antialiasing, inside the trace's clip. A new frame of
// the same settings and options changes nothing outside the union of the old trace's area and
// the new one's. Empty for a frame numbered 0, which draws no trace.
QRect scopeviewtracearea(QSizeF size, const Trace& trace);

// Where the layers under the trace (persistence, envelope, references) differ between two
// pictures of this size, in logical pixels; empty where they draw the same.
QRect scopeviewlayerchange(QSizeF size, const ScopeViewLayers& before,
                           const ScopeViewLayers& after);

// Where the average's count may lie in a picture of this size, its cell included.
QRect scopeviewaveragearea(QSizeF size);

// The texts for a frame and options; what paintscopeview draws.
ScopeViewTexts scopeviewtexts(const Trace& trace, const ScopeViewOptions& options,
                              const ScopeViewLayers& layers = {});

// Draws the whole picture on a painter whose device is at least size logical pixels. A frame
// numbered 0 (none received yet) draws the axes of its settings and no trace.
ScopeViewTexts paintscopeview(QPainter& painter, QSizeF size, const Trace& trace,
                              const ScopeViewOptions& options, const ScopeViewLayers& layers = {});

// Where a backdrop is other than its plain background, row by row inside a device rectangle:
// looked through once for each drawing of the backdrop, not again at every frame that writes
// the layers over it.
struct BackdropMarks {
    qint64 key = 0; // the backdrop's QImage::cacheKey(), which changes with its pixels
    QRect area;
    std::uint32_t background = 0;
    // Per row of the area: whether it equals the row above over the area's columns, and where
    // its marks start in columns (one more entry for the end).
    std::vector<char> sameabove;
    std::vector<int> first;
    // The columns, counted from the area's left, of the pixels other than the background.
    std::vector<int> columns;

    bool fits(const QImage& backdrop, const QRect& where, std::uint32_t plain) const {
        return key == backdrop.cacheKey() && area == where && background == plain;
    }
    void find(const QImage& backdrop, const QRect& where, std::uint32_t plain);
};

// The same picture for a painter on an image or a window, drawn again in full only when what
// lies under the trace changes: the size, the device pixel ratio, the options or the frame's
// range, timebase and trigger level. A new frame of the same settings costs a copy of the
// backdrop and the trace; the layers under the trace are kept drawn over the backdrop and drawn
// again only where they change (scopeviewlayerchange).
class ScopeViewBackdrop {
public:
    ScopeViewTexts paint(QPainter& painter, QSizeF size, const Trace& trace,
                         const ScopeViewOptions& options, const ScopeViewLayers& layers = {});
    // How often the backdrop has been drawn, to see that frames reuse it.
    int redraws() const { return redraws_; }
    // How often the layers under the trace were brought up to date, in a region or whole.
    int layerpaints() const { return layerpaints_; }

private:
    // The layers as drawn in the kept picture under the trace.
    struct Kept {
        bool haspersistence = false, hasenvelope = false, hasreferences = false;
        std::vector<std::uint32_t> persistence;
        std::array<double, 240> low{}, high{};
        std::vector<ReferenceEntry> references;
        void keep(const ScopeViewLayers& layers);
        ScopeViewLayers layers() const;
    };
    struct Key {
        QSizeF size;
        double ratio = 0;
        QString font;
        std::int32_t vrange = 0, timebase = 0;
        double triglevel = 0;
        bool whitescreen = false, showtext = false;
        std::int32_t vcur1 = 0, vcur2 = 0, hcur1 = 0, hcur2 = 0;
        std::string decimalpoint;
        bool operator==(const Key& other) const;
    };
    // Whether the layers differ from the kept ones only in a few of the map's cells, each of
    // them listed in which by its index in the map.
    bool fewcellschanged(const ScopeViewLayers& layers, std::vector<int>& which) const;

    Key key_;
    QImage image_;
    // The backdrop with the layers over it, and the backdrop's drawing it was made from.
    QImage under_;
    int underdrawn_ = -1;
    BackdropMarks marks_;
    std::vector<int> changedcells_;
    Kept kept_;
    int layerpaints_ = 0;
    ScopeViewLayout layout_;
    ScopeViewTexts texts_;
    int redraws_ = 0;
};

// The picture as an image of size x ratio device pixels, sharp at that device pixel ratio.
QImage scopeviewimage(const Trace& trace, const ScopeViewOptions& options, QSize size,
                      double ratio = 1.0, const ScopeViewLayers& layers = {});
// File bytes of the picture at size logical pixels; the caller writes them.
QByteArray scopeviewpng(const Trace& trace, const ScopeViewOptions& options, QSize size,
                        double ratio = 1.0, const ScopeViewLayers& layers = {});
QByteArray scopeviewsvg(const Trace& trace, const ScopeViewOptions& options, QSize size,
                        const ScopeViewLayers& layers = {});

} // namespace quindle
