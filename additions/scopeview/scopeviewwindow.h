// The large scope view's window: hosts the picture with Run, Stop, Single, save and copy.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "averager.h"
#include "framehistory.h"
#include "framerecord.h"
#include "persistence.h"
#include "referencelist.h"
#include "scopeviewpainter.h"
#include "trace.h"

class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;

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
    // Repaints come at most this often: a change within this time of the last repaint waits for
    // the rest of it, so a flood of frames costs at most one paint per display frame.
    static constexpr int repaintdelay = 16;

    explicit ScopeViewWindow(QWidget* parent = nullptr);

    void takeframe(const FrameRecord& frame);

    // The history to browse and pin in, and the average to show while running; the view shows
    // no history bar without a history. Either may be null.
    void sethistory(FrameHistory* history);
    void setaverager(const FrameAverager* averager);
    // Shows the frame of this number from the history (the ring or the pinned frames) and
    // holds it; false for a number the history does not hold.
    bool browse(std::uint64_t number);
    // Steps through the history from the frame shown: back is negative. Following the newest,
    // one step back shows the frame before it.
    void step(std::int64_t frames);
    // Back to the newest frame, running.
    void newest();
    // The number of the frame browsed, nothing while not browsing.
    std::optional<std::uint64_t> browsing() const { return browsing_; }
    // Pins the frame shown with a label; false when it is not in the history.
    bool pinshown(const std::string& label);
    // The history bar's text: "frame 1234 of 10 000, 12:03:04.512, 5 V, 100 µs".
    QString historytext() const;

    // Persistence of the traces that passed while running.
    void setpersistence(PersistenceMode mode);
    void settimeconstant(double seconds);
    void clearpersistence();
    const PersistenceMap& persistence() const { return persistence_; }
    void setenvelope(bool shown);
    bool envelope() const { return envelope_; }
    // The averaging the user chose in the view's menu; the owner of the average applies it.
    void chooseaveraging(const AverageSettings& settings);
    // The references to draw and add to; the view's own list until it is given one (null gives
    // it back its own).
    void setreferences(ReferenceList* references);
    ReferenceList& references() const { return *references_; }
    // Adds the trace shown (live, held, from the history or the average) as a reference, named
    // by askreferencename; false when cancelled or while no frame shows.
    bool savereference();
    // Asks for a CSV file in the open dialog and adds it as a reference; false when cancelled
    // or refused (the error box says why).
    bool openreference();
    // Adds the reference in the file; false with the error box's text when it is refused.
    bool openreference(const QString& filename);

    // The program and version for the files the view writes.
    QString program;
    void setoptions(const ScopeViewOptions& options);
    // A line about the link under the state, such as a lost device; empty hides it.
    void setlinknotice(const QString& text);
    void run();
    void stop();
    void single();

    Mode mode() const { return mode_; }
    const FrameRecord& shownframe() const { return shown_.frame; }
    // The trace shown: a frame, or the average while running with averaging on.
    const Trace& showntrace() const { return shown_; }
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
    // Writes SVG for a name ending in ".svg", the persistence counts for ".csv", otherwise PNG,
    // under exactly that name, by the
    // main window's rule (export/savefile.h); false when the file cannot be written, with the
    // error box's text in saveerror(). The SVG is sized in pixels, so it shows at the view's
    // size.
    bool savepicture(const QString& filename) const;
    const QString& saveerror() const { return saveerror_; }
    void copypicture() const;

    QPushButton *RunButton, *StopButton, *SingleButton, *SaveButton, *CopyButton;
    // The status line: the state, the frames passed while held, and the link notice.
    QLabel *StateLabel, *CountLabel, *LinkLabel;
    // The history bar: where the frame shown lies, newest, pin and the pinned frames; and the
    // display menu with averaging and persistence.
    QSlider* HistorySlider;
    QPushButton *NewestButton, *PinButton;
    QToolButton *PinnedButton, *DisplayButton;
    QLabel* HistoryLabel;
    QMenu *PinnedMenu, *DisplayMenu;
    QAction *EnvelopeAction, *ClearPersistenceAction;
    QActionGroup *AverageModeGroup, *AverageCountGroup, *PersistenceGroup, *TimeConstantGroup,
        *HistoryDepthGroup;
    QMenu* HistoryMenu;
    // The references' entries: save and open, and their list, with a check for each one shown
    // and an entry to remove each.
    QAction *SaveReferenceAction, *OpenReferenceAction;
    QMenu* ReferencesMenu;
    // The depths of the history a user may choose.
    static constexpr std::array<std::size_t, 4> historydepths{1000, 10000, 100000, 1000000};
    // Asks for a pinned frame's label; nothing when cancelled. Tests replace it.
    std::function<std::optional<QString>(const QString& proposed)> asklabel;
    // Asks for a new reference's name; nothing when cancelled. Tests replace it.
    std::function<std::optional<QString>(const QString& proposed)> askreferencename;
    ScopeViewCanvas* Canvas() const { return canvas_; }

    // The save dialog with its filters and start folder.
    std::unique_ptr<QFileDialog> makesavedialog();
    // Shows the save dialog modally; the file name, or nothing when cancelled. Tests replace it.
    std::function<std::optional<QString>(QFileDialog& dialog)> execsavedialog;
    // The open dialog of the references, for CSV files, and its modal run; the file name, or
    // nothing when cancelled. Tests replace the run.
    std::unique_ptr<QFileDialog> makeopendialog();
    std::function<std::optional<QString>(QFileDialog& dialog)> execopendialog;
    // Shows a message about a failed save or open; tests replace it.
    std::function<void(const QString& message)> reporterror;

signals:
    // The user went into the history, to this frame, or back to the newest frames.
    void browsed(std::uint64_t number);
    void followed();
    // The user chose another averaging in the display menu.
    void averagingchosen(const quindle::AverageSettings& settings);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Arms the repaint timer; picture false when only the frame count changed.
    void schedule(bool picture = true);
    void refresh();
    void showmode();
    void save();
    void makehistorybar();
    void makedisplaymenu();
    void makereferencemenu();
    void fillreferences();
    void report(const QString& message);
    void showhistory();
    // Shows as much of the history line as the label has room for.
    void fithistory();
    void fillpinned();
    void leavehistory();
    ScopeViewLayers layers() const;
    // Brings the average, its envelope and the persistence picture up to date for a paint or a
    // save.
    void prepare() const;

    ScopeViewCanvas* canvas_;
    QTimer repaint_;
    QElapsedTimer lastrefresh_; // since the last run of refresh, to pace the next
    Mode mode_ = Mode::run;
    mutable Trace shown_;
    FrameRecord latest_;
    FrameHistory* history_ = nullptr;
    const FrameAverager* averager_ = nullptr;
    std::optional<std::uint64_t> browsing_;
    PersistenceMap persistence_;
    mutable std::vector<std::uint32_t> persistencepicture_;
    mutable bool persistenceold_ = false, traceold_ = true, envelopeold_ = true;
    bool envelope_ = false;
    mutable std::array<double, 240> low_{}, high_{};
    ScopeViewOptions options_;
    ScopeViewTexts texts_;
    ScopeViewBackdrop backdrop_;
    // What the last repaint asked for showed: a new frame of the same settings and options
    // at the same size repaints only where the old and the new trace lie and where the layers
    // under them changed.
    Trace asked_;
    std::string askedaverage_;
    bool askedpersistence_ = false, askedenvelope_ = false;
    std::vector<std::uint32_t> askedpicture_;
    std::array<double, 240> askedlow_{}, askedhigh_{};
    ScopeViewOptions askedoptions_;
    QSize askedsize_;
    bool askedany_ = false;
    std::uint64_t since_ = 0;
    bool pictureold_ = true;
    int repaints_ = 0;
    ReferenceList ownreferences_;
    ReferenceList* references_ = &ownreferences_;
    QMetaObject::Connection referencing_;
    // A change of the references repaints the whole picture once.
    bool referencesold_ = false;
    mutable QString saveerror_;
};

} // namespace quindle
