// What the main window gives every addition: frames, bytes both ways, display options, the
// screen picture, the save dialog, the error box and the window's tooltip.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "averager.h"
#include "bitmap.h"
#include "framehistory.h"
#include "framerecord.h"
#include "referencelist.h"
#include "savefolder.h"
#include "trace.h"

class QAction;
class QFileDialog;
class QKeySequence;
class QMenu;
class QWidget;

namespace quindle {

// The window's options that change how a frame is shown: the colour scheme, the text overlay
// and the four cursors (levels 0..255 and columns 0..240, as the window holds them), and the
// settings its controls show.
struct DisplayOptions {
    bool whitescreen = false;
    bool showtext = false;
    std::int32_t vcur1 = 0, vcur2 = 0, hcur1 = 0, hcur2 = 0;
    // The range and sample time the controls show now, for what has no settings of its own.
    std::int32_t vrange = 1, timebase = 3;
    bool operator==(const DisplayOptions&) const = default;
};

// The window publishes into the host, and each addition takes the host by reference: an
// addition never sees the window's class, its controls or another addition.
class AdditionHost : public QObject {
    Q_OBJECT
public:
    // The host of the window; window gives the additions their parent for tool windows and
    // dialogs, and the shortcuts' reach. screen is the window's screen picture.
    AdditionHost(QWidget& window, const Bitmap& screen);

    QWidget& window() const { return window_; }
    // The screen picture as the window shows it now.
    const Bitmap& screen() const { return screen_; }

    // The last frame drawn, in real units; number 0 before the first. While a playback runs,
    // the last frame played (lastlinkframe is the window's).
    const FrameRecord& lastframe() const { return lastframe_; }
    bool hasframe() const { return lastframe_.number > 0; }
    const DisplayOptions& displayoptions() const { return options_; }
    // While the device of the open link is away.
    bool devicelost() const { return devicelost_; }
    static QString lostnotice() {
        return QStringLiteral("device lost, waiting for it to come back");
    }

    // Every frame drawn, kept for going back; publishframe adds to it.
    FrameHistory& history() { return history_; }
    const FrameHistory& history() const { return history_; }

    // Averaging of the frames drawn; while it is on, the trace the additions act on is the
    // average. Changing the settings starts the average again.
    void setaveraging(const AverageSettings& settings);
    const FrameAverager& averager() const { return averager_; }

    // Browsing the history: the additions act on a frame of it (one the ring holds or a pinned
    // one) instead of the newest, until follow() goes back to the newest. An unknown number
    // changes nothing and returns false.
    bool browse(std::uint64_t number);
    void follow();
    bool browsing() const { return browsing_; }
    // The number of the frame browsed; 0 when following.
    std::uint64_t browsed() const { return browsing_ ? browsed_.number : 0; }

    // The trace the additions act on: the browsed frame while browsing, else the newest frame,
    // averaged while averaging is on. A trace of frame number 0 before the first frame.
    Trace focus() const;
    // What the focus is, for the comments of an exported file: "recalled frame 1234 of the
    // history", "mean of 64 frames", or empty for the newest frame as it came.
    std::string focusnote() const;

    // The screen picture of the focus: the window's screen, or while browsing the browsed
    // frame drawn as the window draws a frame, with the window's scheme, overlay and cursors.
    Bitmap focusscreen() const;

    // What the window publishes. While a playback runs, the window's frames go on to
    // linkframe and into the live history kept aside, and nothing the additions show changes.
    void publishframe(const FrameRecord& frame);

    // Playback: saved frames fed to the additions instead of the link's, while the main window
    // goes on with its own. Beginning sets the live history and average aside and starts an
    // empty one; publishplayback then does for a saved frame what publishframe does for a live
    // one (history, average, focus, framedrawn); ending restores the live ones. name is the
    // file's, for the notice. The session recording records the link's bytes, never these
    // frames; the frame log logs linkframe, so neither records a played frame.
    void beginplayback(const QString& name);
    void publishplayback(const FrameRecord& frame);
    void endplayback();
    bool playing() const { return playing_; }
    // The settings of the window's last frame, the link's even while playing: the start values
    // before the first.
    const FrameRecord& lastlinkframe() const { return linkframe_; }
    // A line about the playback for the views to show beside the link's notice; empty when none.
    void setplaybacknotice(const QString& text);
    const QString& playbacknotice() const { return playbacknotice_; }
    // Asks the view addition to show its view (the playback's frames need a screen to show on).
    void requestview() { emit viewrequested(); }
    void publishbytes(const std::uint8_t* data, std::int32_t size) { emit received(data, size); }
    // A settings reply, as far as it was written to the port.
    void publishsent(const std::uint8_t* data, std::int32_t size) { emit sent(data, size); }
    // The port text of the link as it was last opened; empty before the first open.
    void setlinkport(const QString& port) { linkport_ = port; }
    const QString& linkport() const { return linkport_; }
    void setdisplayoptions(const DisplayOptions& options);
    void setdevicelost(bool lost);

    // The reference traces of the run: the scope view adds and draws them, the Measurements
    // window compares the focus against the first shown one. The list signals its changes.
    ReferenceList& references() { return references_; }
    const ReferenceList& references() const { return references_; }

    // The window's tooltip is made of parts that each come from one place: the link's state
    // first, then the recordings.
    enum class Tip { link, recording };
    void setwindowtip(Tip part, const QString& text);

    // Runs a handler; a run-time error ends it and is shown in the window's error box.
    void guarded(const std::function<void()>& handler) const;
    // The window's error box and its save dialog; the window sets them (and tests, through the
    // window, replace them).
    std::function<void(const QString& message)> reporterror;
    std::function<std::unique_ptr<QFileDialog>()> makesavedialog;
    std::function<std::optional<QString>(QFileDialog& dialog)> execsavedialog;
    // The open dialog of a kind of file (the save dialog in open mode): an existing file,
    // starting where that kind was saved last in this run. Answered by execsavedialog.
    std::unique_ptr<QFileDialog> opendialog(const QString& title, const QStringList& filters,
                                            const char* name, SaveKind kind) const;

    // The snapshot's dialog for another kind of file: title, filter and suffix of its own,
    // starting where that kind was saved last in this run.
    std::unique_ptr<QFileDialog> savedialog(const QString& title, const QString& filter,
                                            const QString& suffix, const char* name,
                                            SaveKind kind) const;
    // Writes bytes under exactly that name by the one rule of savefile.h, or throws with the
    // error box's text.
    static void savebytes(const QString& filename, const char* data, std::size_t size);

    // The program and its version as the exported files name it.
    static QString programtext();

    // An entry of the screen's menu; with keys, also a shortcut anywhere in the window. The
    // handler runs guarded.
    QAction* addaction(QMenu& menu, const QString& text, const char* name, const QKeySequence& keys,
                       std::function<void()> handler);

signals:
    // After every frame drawn, with its record.
    void framedrawn(const quindle::FrameRecord& frame);
    // Every chunk received from the board, before it is decoded.
    void received(const std::uint8_t* data, std::int32_t size);
    // Every settings reply the window wrote to the port, the bytes that went out.
    void sent(const std::uint8_t* data, std::int32_t size);
    // After a change of the scheme, the overlay or a cursor, once the window holds it.
    void optionschanged(const quindle::DisplayOptions& options);
    // The device of the open link went away (true) or is back or closed (false).
    void devicelostchanged(bool lost);
    // The focus changed other than by a new frame: browsing began, moved or ended, or the
    // averaging settings changed.
    void focuschanged();
    // Every frame the window drew, while playing too: what records the link listens to this.
    void linkframe(const quindle::FrameRecord& frame);
    // A playback began or ended.
    void playbackchanged(bool playing);
    void playbacknoticechanged(const QString& text);
    void viewrequested();

private:
    // The window's save dialog with a title and a name, starting where this kind was saved.
    std::unique_ptr<QFileDialog> dialogfor(const QString& title, const char* name,
                                           SaveKind kind) const;
    // Averaging is on and holds a frame.
    bool averaging() const;
    QWidget& window_;
    const Bitmap& screen_;
    FrameRecord lastframe_;
    DisplayOptions options_;
    bool devicelost_ = false;
    QString linkport_;
    QString windowtips_[2];
    FrameHistory history_;
    FrameAverager averager_;
    bool browsing_ = false;
    FrameRecord browsed_;
    ReferenceList references_;
    bool playing_ = false;
    FrameRecord linkframe_;
    // The live history and average while a playback has the host's.
    FrameHistory livehistory_;
    FrameAverager liveaverager_;
    QString playbacknotice_;
};

} // namespace quindle
