// Paces the repaints of a window that shows frames, so that a flood of frames costs a few
// repaints a display can show, not one for every pass of the event loop.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace quindle {

// Qt gathers every change of a window into one repaint per pass of its event loop. While frames
// come faster than a display shows them, each pass still repaints and flushes the window to the
// display server. The pacer holds a repaint that would show a new frame sooner than the interval
// after the last one that did, and lets it run when the interval is over: the window then shows
// the latest frame, whole, with everything else that changed meanwhile. Repaints without a new
// frame, and the first frame after a quiet spell, are not held.
class RepaintPacer : public QObject {
public:
    RepaintPacer(QWidget* window, int intervalms);

    // A new interval; a repaint held now runs when the new one is over.
    void setinterval(int intervalms);
    int interval() const { return intervalms_; }

    // A frame has been drawn into the window's controls and waits for its repaint.
    void framedrawn() { framewaiting_ = true; }

    // Repaints held back so far, and those that showed a frame.
    std::uint64_t held() const { return held_; }
    std::uint64_t framerepaints() const { return framerepaints_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resume();

    QWidget* window_;
    int intervalms_;
    QElapsedTimer sinceframe_; // since the last repaint that showed a frame
    QTimer resume_;
    bool framewaiting_ = false;
    bool resuming_ = false;
    std::uint64_t held_ = 0, framerepaints_ = 0;
};

} // namespace quindle
