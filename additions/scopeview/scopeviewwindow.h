// The large scope view's window: hosts the picture with Run, Stop, Single, save and copy.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "framerecord.h"
#include "scopeviewpainter.h"

class QFileDialog;
class QLabel;
class QPushButton;

namespace quindle {

// The picture, painted at the widget's own size and device pixel ratio.
class ScopeViewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ScopeViewCanvas(QWidget* parent);
    std::function<void(QPainter& painter, QSizeF size)> draw;
    int paints = 0;    // paint events so far, to see that repaints are coalesced
    QRect lastpainted; // the bounding rectangle of the last paint event's region

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Where a window of this frame size opens beside another window's frame (anchor), inside the
// screen's available area: to the right if it fits there, else to the left. Where it fits on
// neither side, it is made narrower to fit beside the anchor on the side with more room, down
// to minwidth (0: never narrower); where even that does not fit, it keeps its width on the side
// with more room, overlapping the anchor but inside the area. Its top is the anchor's top where
// it can be; a window larger than the area is made as large as the area.
QRect besidewindow(const QRect& anchor, QSize frame, const QRect& available, int gap = 8,
                   int minwidth = 0);

// A file name as the save dialog returns it, with the chosen filter's suffix added to a name
// that has none ("scope" with the SVG filter is "scope.svg").
QString withsuffix(const QString& filename, const QString& filter);

// A top-level window that follows the frames it is given, or holds one.
class ScopeViewWindow : public QWidget {
    Q_OBJECT
public:
    // Run follows every frame; Stop holds the one shown; Single waits for the next frame and
    // then holds it (the mode becomes stop).
    enum class Mode { run, stop, single };
    // Repaints wait this long after a change, so a flood of frames costs at most one paint per
    // display frame.
    static constexpr int repaintdelay = 16;

    explicit ScopeViewWindow(QWidget* parent = nullptr);

    void takeframe(const FrameRecord& frame);
    void setoptions(const ScopeViewOptions& options);
    // A line about the link under the state, such as a lost device; empty hides it.
    void setlinknotice(const QString& text);
    void run();
    void stop();
    void single();

    Mode mode() const { return mode_; }
    const FrameRecord& shownframe() const { return shown_; }
    const ScopeViewOptions& options() const { return options_; }
    // Frames that arrived while the shown frame was held.
    std::uint64_t framessince() const { return since_; }
    // The texts of the picture as last drawn.
    const ScopeViewTexts& texts() const { return texts_; }
    int paints() const { return canvas_->paints; }
    // Times the part of the picture under the trace was drawn again.
    int backdrops() const { return backdrop_.redraws(); }
    // Repaints asked of the canvas: at most one per repaint delay.
    int repaints() const { return repaints_; }

    // The picture at the canvas's current size and device pixel ratio.
    QImage picture() const;
    // Writes SVG for a name ending in ".svg", otherwise PNG, under exactly that name, by the
    // main window's rule (export/savefile.h); false when the file cannot be written, with the
    // error box's text in saveerror(). The SVG is sized in pixels, so it shows at the view's
    // size.
    bool savepicture(const QString& filename) const;
    const QString& saveerror() const { return saveerror_; }
    void copypicture() const;

    QPushButton *RunButton, *StopButton, *SingleButton, *SaveButton, *CopyButton;
    // The status line: the state, the frames passed while held, and the link notice.
    QLabel *StateLabel, *CountLabel, *LinkLabel;
    ScopeViewCanvas* Canvas() const { return canvas_; }

    // The save dialog with its filters and start folder.
    std::unique_ptr<QFileDialog> makesavedialog();
    // Shows the save dialog modally; the file name, or nothing when cancelled. Tests replace it.
    std::function<std::optional<QString>(QFileDialog& dialog)> execsavedialog;
    // Shows a message about a failed save; tests replace it.
    std::function<void(const QString& message)> reporterror;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Arms the repaint timer; picture false when only the frame count changed.
    void schedule(bool picture = true);
    void refresh();
    void showmode();
    void save();

    ScopeViewCanvas* canvas_;
    QTimer repaint_;
    Mode mode_ = Mode::run;
    FrameRecord shown_, latest_;
    ScopeViewOptions options_;
    ScopeViewTexts texts_;
    ScopeViewBackdrop backdrop_;
    // What the last repaint asked for showed: a new frame of the same settings and options
    // at the same size repaints only where the old and the new trace lie.
    FrameRecord asked_;
    ScopeViewOptions askedoptions_;
    QSize askedsize_;
    bool askedany_ = false;
    std::uint64_t since_ = 0;
    bool pictureold_ = true;
    int repaints_ = 0;
    mutable QString saveerror_;
};

} // namespace quindle
