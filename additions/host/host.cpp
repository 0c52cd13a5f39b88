// What the main window gives every addition.
#include "host.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QMenu>
#include <QStringList>
#include <QWidget>
#include <stdexcept>

#include "framerenderer.h"
#include "savefile.h"

namespace quindle {

// The window becomes the QObject parent, so Qt deletes the host with it. The screen is kept by
// reference: it must outlive the host, and later reads see whatever the window has drawn since.
AdditionHost::AdditionHost(QWidget& window, const Bitmap& screen)
    : QObject(&window), window_(window), screen_(screen) {
    setObjectName(QStringLiteral("AdditionHost"));
}

// linkframe goes out before the playback test, so its listeners get the frame in both cases.
// Outside playback, the last frame, history and average are all updated before framedrawn, so a
// slot that calls focus() or history() already finds this frame there.
void AdditionHost::publishframe(const FrameRecord& frame) {
    linkframe_ = frame;
    emit linkframe(frame);
    if (playing_) {
        livehistory_.add(frame);
        if (liveaverager_.on())
            liveaverager_.add(frame);
        return;
    }
    lastframe_ = frame;
    history_.add(frame);
    if (averager_.on())
        averager_.add(frame);
    emit framedrawn(lastframe_);
}

void AdditionHost::beginplayback(const QString& name) {
    // Leaves browsing while the old history is still in place, since the browsed frame belongs to
    // it.
    follow();
    // Beginning again while playing (a jump back, a loop) starts the playback's history
    // afresh and keeps the live one aside as it is.
    if (!playing_) {
        // From here publishframe feeds these copies until endplayback puts them back.
        livehistory_ = history_;
        liveaverager_ = averager_;
    }
    const bool was = playing_;
    playing_ = true;
    history_ = FrameHistory(history_.depth());
    averager_.restart();
    // Frame number 0 makes hasframe() false until the first played frame arrives.
    lastframe_ = FrameRecord{};
    setplaybacknotice(QStringLiteral("playback: ") + name);
    if (!was)
        emit playbackchanged(true);
    emit focuschanged();
}

// A frame that comes after endplayback is dropped here, so it cannot get into the restored live
// history.
void AdditionHost::publishplayback(const FrameRecord& frame) {
    if (!playing_)
        return;
    lastframe_ = frame;
    history_.add(frame);
    if (averager_.on())
        averager_.add(frame);
    emit framedrawn(lastframe_);
}

void AdditionHost::endplayback() {
    if (!playing_)
        return;
    follow();
    playing_ = false;
    // These copies kept growing during the playback, so the history resumes with the link's frames
    // that came meanwhile.
    history_ = livehistory_;
    averager_ = liveaverager_;
    livehistory_ = FrameHistory(history_.depth());
    lastframe_ = linkframe_;
    setplaybacknotice(QString());
    emit playbackchanged(false);
    emit focuschanged();
    // If the link has not delivered a frame yet, linkframe_ still has number 0 and there is
    // nothing to announce.
    if (hasframe())
        emit framedrawn(lastframe_);
}

void AdditionHost::setplaybacknotice(const QString& text) {
    if (text == playbacknotice_)
        return;
    playbacknotice_ = text;
    emit playbacknoticechanged(text);
}

void AdditionHost::setaveraging(const AverageSettings& settings) {
    // Without this test, setting the same values again would throw away the average gathered so
    // far.
    if (settings == averager_.settings())
        return;
    averager_.setsettings(settings);
    emit focuschanged();
}

// Looks in the ring first, then among the pinned frames. The frame is copied into browsed_, so it
// stays on show even after the ring has dropped it.
bool AdditionHost::browse(std::uint64_t number) {
    std::optional<FrameRecord> frame;
    if (const std::optional<std::size_t> position = history_.find(number))
        frame = history_.at(*position);
    else
        frame = history_.pinnedframe(number);
    if (!frame)
        return false;
    // Already on this frame: success, but no focuschanged, so listeners do no needless work.
    if (browsing_ && browsed_.number == number)
        return true;
    browsing_ = true;
    browsed_ = *frame;
    emit focuschanged();
    return true;
}

void AdditionHost::follow() {
    if (!browsing_)
        return;
    // Cleared before the signal, so a slot calling focus() gets the newest trace.
    browsing_ = false;
    browsed_ = FrameRecord{};
    emit focuschanged();
}

bool AdditionHost::averaging() const {
    // Just after a restart the average holds no frame; the count test lets focus() fall back to
    // the last frame until one is added.
    return averager_.on() && averager_.count() > 0;
}

Trace AdditionHost::focus() const {
    if (browsing_)
        return browsed_;
    if (averaging())
        return averager_.trace();
    return lastframe_;
}

Bitmap AdditionHost::focusscreen() const {
    if (!browsing_)
        return screen_;
    // Scheme, overlay and cursors come from the window's present options, but range, sample time
    // and trigger level from the browsed frame, as its samples were taken with those.
    TScopeState s;
    s.whitescreen = options_.whitescreen;
    s.showtext = options_.showtext;
    s.vcur1 = options_.vcur1;
    s.vcur2 = options_.vcur2;
    s.hcur1 = options_.hcur1;
    s.hcur2 = options_.hcur2;
    s.triglevel = browsed_.triglevel;
    s.timebase = browsed_.timebase;
    s.vrange = browsed_.vrange;
    s.samples = browsed_.samples;
    s.samplecount = 240;
    Bitmap screen = blankscreen();
    renderframe(screen, s, rangelabel(browsed_.vrange));
    return screen;
}

// Tests in the same order as focus(), so the note describes the trace that focus() returns. A mean
// holding one frame reads "mean of 1 frame".
std::string AdditionHost::focusnote() const {
    if (browsing_)
        return "recalled frame " + std::to_string(browsed_.number) + " of the history" +
               (history_.ispinned(browsed_.number) ? ", pinned" : "");
    if (averaging())
        return std::string(averager_.settings().mode == AverageMode::mean ? "mean"
                                                                          : "exponential mean") +
               " of " + std::to_string(averager_.count()) +
               (averager_.count() == 1 ? " frame" : " frames");
    return {};
}

void AdditionHost::setdisplayoptions(const DisplayOptions& options) {
    if (options == options_)
        return;
    options_ = options;
    emit optionschanged(options_);
}

void AdditionHost::setdevicelost(bool lost) {
    if (lost == devicelost_)
        return;
    devicelost_ = lost;
    setwindowtip(Tip::link, lost ? lostnotice() : QString());
    emit devicelostchanged(lost);
}

void AdditionHost::setwindowtip(Tip part, const QString& text) {
    // The Tip value is the index: link is 0 and recording 1, which also sets their order in the
    // tooltip. Another Tip needs a larger windowtips_. An empty text removes its part without
    // leaving a blank line.
    windowtips_[int(part)] = text;
    QStringList tip;
    for (const QString& t : windowtips_)
        if (!t.isEmpty())
            tip << t;
    window_.setToolTip(tip.join(QLatin1Char('\n')));
}

// Only exceptions derived from std::exception are caught; others pass through to the caller.
// reporterror must be set by then, as calling an empty std::function throws.
void AdditionHost::guarded(const std::function<void()>& handler) const {
    try {
        handler();
    } catch (const std::exception& e) {
        reporterror(QString::fromUtf8(e.what()));
    }
}

// Both savedialog and opendialog build on this. makesavedialog must be set first; the caller owns
// the dialog returned.
std::unique_ptr<QFileDialog> AdditionHost::dialogfor(const QString& title, const char* name,
                                                     SaveKind kind) const {
    // The snapshot's dialog (no overwrite question, Qt's own dialog) in the folder last used
    // for this kind of file.
    std::unique_ptr<QFileDialog> d = makesavedialog();
    d->setDirectory(SaveFolders::run().startfolder(kind, systemsaveplaces()));
    d->setObjectName(QString::fromLatin1(name));
    d->setWindowTitle(title);
    return d;
}

std::unique_ptr<QFileDialog> AdditionHost::savedialog(const QString& title, const QString& filter,
                                                      const QString& suffix, const char* name,
                                                      SaveKind kind) const {
    std::unique_ptr<QFileDialog> d = dialogfor(title, name, kind);
    d->setNameFilter(filter);
    d->setDefaultSuffix(suffix);
    return d;
}

std::unique_ptr<QFileDialog> AdditionHost::opendialog(const QString& title,
                                                      const QStringList& filters, const char* name,
                                                      SaveKind kind) const {
    std::unique_ptr<QFileDialog> d = dialogfor(title, name, kind);
    // Turns the save dialog into one for opening.
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setFileMode(QFileDialog::ExistingFile);
    d->setNameFilters(filters);
    return d;
}

void AdditionHost::savebytes(const QString& filename, const char* data, std::size_t size) {
    // The path is in the system's file name encoding, while the message below takes the name as
    // UTF-8, which is how guarded() reads the exception's text.
    const std::string path = QFile::encodeName(filename).toStdString();
    if (const std::optional<SaveFailure> failure = savefile(path, data, size))
        throw std::runtime_error(savemessage(filename.toStdString(), *failure));
}

QString AdditionHost::programtext() {
    // The two literals are joined at compile time, so QUINDLE_VERSION must be a string literal.
    return QStringLiteral("Quindle " QUINDLE_VERSION);
}

QAction* AdditionHost::addaction(QMenu& menu, const QString& text, const char* name,
                                 const QKeySequence& keys, std::function<void()> handler) {
    // The window owns the action; adding it to the menu does not pass ownership on.
    auto* a = new QAction(text, &window_);
    a->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) {
        a->setShortcut(keys);
        // Anywhere in the main window; a focused control that uses the keys itself gets them
        // first through its shortcut override.
        a->setShortcutContext(Qt::WindowShortcut);
        // Attached to the window as well, so that the keys work while the menu is closed.
        window_.addAction(a);
    }
    // With the host as context, the connection ends when the host is destroyed, so the captured
    // this cannot dangle.
    connect(a, &QAction::triggered, this,
            [this, handler = std::move(handler)] { guarded(handler); });
    menu.addAction(a);
    return a;
}

} // namespace quindle
