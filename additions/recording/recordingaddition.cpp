// The session recording and the frame log, as the screen's menu reaches them.
#include "recordingaddition.h"

#include <QAction>
#include <QFileDialog>
#include <QKeySequence>
#include <QStringList>
#include <chrono>
#include <stdexcept>

namespace quindle {

// Runs the session recording and the frame log from three menu actions. A toggle stops its
// recording when it runs; otherwise it asks for a path, opens the file and connects the host's
// signals to the recorder. Starts, stops and failures all pass through recordingchanged(), which
// sets connections, check marks, tip and sync timer from what the recorders say is running. An
// error at the start is thrown, while later ones go to recordingfailed(). The two recordings run
// independently but share the timer.
RecordingAddition::RecordingAddition(AdditionHost& host, QMenu& menu)
    : QObject(&host.window()), host_(host) {
    setObjectName(QStringLiteral("RecordingAddition"));
    RecordSessionAction =
        host_.addaction(menu, QStringLiteral("Record session\u2026"), "RecordSessionAction",
                        QKeySequence(), [this] { togglesession(); });
    RecordSessionAction->setCheckable(true);
    RecordFramesAction =
        host_.addaction(menu, QStringLiteral("Record frames as CSV\u2026"), "RecordFramesAction",
                        QKeySequence(), [this] { toggleframes(); });
    RecordFramesAction->setCheckable(true);
    StopRecordingAction =
        host_.addaction(menu, QStringLiteral("Stop recording"), "StopRecordingAction",
                        QKeySequence(), [this] { stoprecording(); });
    StopRecordingAction->setEnabled(false);
    sync_.setInterval(1000);
    connect(&sync_, &QTimer::timeout, this, &RecordingAddition::syncrecordings);
}

void RecordingAddition::togglesession() {
    if (session_.running()) {
        // Closing waits for the disk and can still fail. The file is closed by then, so the second
        // stop() in recordingfailed() does nothing.
        if (RecordError error = session_.stop())
            recordingfailed(Recording::session, *error);
        recordingchanged();
        return;
    }
    recordingchanged(); // the check mark stays off until the recording runs
    auto d = host_.savedialog(QStringLiteral("Record session as ..."),
                              QStringLiteral("Sessions (*.qrec)"), QStringLiteral("qrec"),
                              "RecordSessionDialog", SaveKind::recording);
    if (const std::optional<QString> filename = host_.execsavedialog(*d))
        startsession(*filename);
}

void RecordingAddition::startsession(const QString& path) {
    const QString port = host_.linkport().isEmpty() ? QStringLiteral("none") : host_.linkport();
    if (RecordError error =
            session_.start(path.toStdString(), AdditionHost::programtext().toStdString(),
                           std::chrono::system_clock::now(), port.toStdString())) {
        // The start can fail after the file was opened, when its header cannot be written. Without
        // this stop() the session would still count as running, and recordingchanged() would show
        // it so.
        session_.stop();
        recordingchanged();
        throw std::runtime_error(*error);
    }
    // The steady clock keeps record times from jumping when the system time is set. It must be
    // read before the signals are connected, since the handlers subtract it.
    sessionstart_ = std::chrono::steady_clock::now();
    SaveFolders::run().used(SaveKind::recording, path);
    // Builds one handler for each kind of record. The inner lambda holds its own copy of kind,
    // because it lives on in the connection after this function returns.
    const auto record = [this](RecordKind kind) {
        return [this, kind](const std::uint8_t* data, std::int32_t size) {
            // A negative size would turn into a huge std::size_t below.
            if (size <= 0 || !session_.running())
                return;
            // Data that comes 1.5 seconds after the start gets the time 1500000.
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - sessionstart_);
            const RecordError error =
                kind == RecordKind::board
                    ? session_.received(std::uint64_t(micros.count()), data, std::size_t(size))
                    : session_.sent(std::uint64_t(micros.count()), data, std::size_t(size));
            if (error)
                recordingfailed(Recording::session, *error);
        };
    };
    // The connections are kept so that recordingchanged() can cut them when the session ends.
    receiving_ = connect(&host_, &AdditionHost::received, this, record(RecordKind::board));
    sending_ = connect(&host_, &AdditionHost::sent, this, record(RecordKind::settings));
    recordingchanged();
}

void RecordingAddition::toggleframes() {
    if (framelog_.running()) {
        if (RecordError error = framelog_.stop())
            recordingfailed(Recording::frames, *error);
        recordingchanged();
        return;
    }
    // Clicking a checkable action flips its mark at once; this sets it back before the dialog,
    // which the user may cancel.
    recordingchanged();
    auto d = host_.savedialog(QStringLiteral("Record frames as CSV ..."),
                              QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"),
                              "RecordFramesDialog", SaveKind::recording);
    if (const std::optional<QString> filename = host_.execsavedialog(*d))
        startframes(*filename);
}

void RecordingAddition::startframes(const QString& path) {
    if (RecordError error =
            framelog_.start(path.toStdString(), AdditionHost::programtext().toStdString(),
                            std::chrono::system_clock::now())) {
        // A log whose head could not be written may still have its file open, so it is closed
        // before the error is thrown.
        framelog_.stop();
        recordingchanged();
        throw std::runtime_error(*error);
    }
    SaveFolders::run().used(SaveKind::recording, path);
    // The link's frames, also while a playback feeds the additions: the log is of the link.
    logging_ = connect(&host_, &AdditionHost::linkframe, this, [this](const FrameRecord& f) {
        if (!framelog_.running())
            return;
        if (RecordError error = framelog_.frame(f))
            recordingfailed(Recording::frames, *error);
    });
    recordingchanged();
}

// Stopping a recorder that is not running returns no error, so this works with one or both active,
// and a failure of the first does not keep the second from being stopped.
void RecordingAddition::stoprecording() {
    if (RecordError error = session_.stop())
        recordingfailed(Recording::session, *error);
    if (RecordError error = framelog_.stop())
        recordingfailed(Recording::frames, *error);
    recordingchanged();
}

// Called by the one-second timer; a recorder without an open file has nothing to sync and reports
// no error.
void RecordingAddition::syncrecordings() {
    if (RecordError error = session_.sync())
        recordingfailed(Recording::session, *error);
    if (RecordError error = framelog_.sync())
        recordingfailed(Recording::frames, *error);
}

// An error from these stops is dropped, so the user sees the first cause.
void RecordingAddition::recordingfailed(Recording which, const std::string& message) {
    // What was written stays in the file; the recording that failed ends here.
    if (which == Recording::session)
        session_.stop();
    else
        framelog_.stop();
    recordingchanged();
    // The text is copied into the queued call, since message may be gone when that call runs.
    const QString text = QStringLiteral("Recording stopped. ") + QString::fromStdString(message);
    QMetaObject::invokeMethod(
        this, [this, text] { host_.reporterror(text); }, Qt::QueuedConnection);
}

void RecordingAddition::recordingchanged() {
    if (!session_.running()) {
        // Disconnecting a connection that was never made or is already cut does nothing, so this
        // can run at every change.
        disconnect(receiving_);
        disconnect(sending_);
    }
    if (!framelog_.running())
        disconnect(logging_);
    RecordSessionAction->setChecked(session_.running());
    RecordFramesAction->setChecked(framelog_.running());
    StopRecordingAction->setEnabled(session_.running() || framelog_.running());
    QStringList tip;
    if (session_.running())
        tip << QStringLiteral("Recording the session to ") +
                   QString::fromStdString(session_.file().path());
    if (framelog_.running())
        tip << QStringLiteral("Recording frames to ") +
                   QString::fromStdString(framelog_.file().path());
    // Two running recordings give two lines; none gives an empty text.
    host_.setwindowtip(AdditionHost::Tip::recording, tip.join(QLatin1Char('\n')));
    if (session_.running() || framelog_.running()) {
        // Starting an active QTimer again restarts its interval, so a second recording would put
        // off the sync already due for the first.
        if (!sync_.isActive())
            sync_.start();
    } else {
        sync_.stop();
    }
}

} // namespace quindle
