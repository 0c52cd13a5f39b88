// The large scope view's window: hosts the picture with Run, Stop, Single, save and copy.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "framerecord.h"
#include "scopeviewpainter.h"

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
    // error box's text in saveerror().
    bool savepicture(const QString& filename) const;
    const QString& saveerror() const { return saveerror_; }
    void copypicture() const;

    QPushButton *RunButton, *StopButton, *SingleButton, *SaveButton, *CopyButton;
    QLabel *StateLabel, *CountLabel;
    ScopeViewCanvas* Canvas() const { return canvas_; }

    // Asks for the file name to save under, empty when cancelled; tests replace it.
    std::function<QString()> asksavename;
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
