// Measurements, exports and recording, as the screen's context menu and shortcuts reach them.
#include "measureextras.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <stdexcept>

#include "csvfile.h"
#include "measurementswindow.h"
#include "pictures.h"
#include "pngfile.h"
#include "unit1.h"

// Adds the screen menu's entries for measuring, exporting and recording, and ties them to the main
// window's signals. A chosen entry runs its handler through the form's guarded, so a standard
// exception thrown there ends as a reported error. Drawn frames refresh the Measurements window at
// a limited pace and feed the frame log while it runs; received bytes feed the session recorder.
// The two recorders hold the state of a recording, and recordingchanged derives check marks,
// connections, tooltip and sync timer from them, so it has to run after a start, stop or failure.
void TForm1::addmeasurementextras() {
    measureextras_ = new MeasureExtras(*this);
}

// The form is the parent and deletes this object. ScreenMenu must exist already, and the order of
// the action calls below is the order of the entries in the menu.
MeasureExtras::MeasureExtras(TForm1& form) : QObject(&form), form_(form) {
    setObjectName(QStringLiteral("MeasureExtras"));
    auto action = [this](const QString& text, const char* name, const QKeySequence& keys,
                         void (MeasureExtras::*handler)()) {
        auto* a = new QAction(text, &form_);
        a->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            // Anywhere in the main window; a focused control that uses the keys itself gets
            // them first through its shortcut override.
            a->setShortcutContext(Qt::WindowShortcut);
            // The shortcut works through the form: a popup menu that is closed does not make its
            // entries' keys active.
            form_.addAction(a);
        }
        connect(a, &QAction::triggered, this,
                [this, handler] { form_.guarded([this, handler] { (this->*handler)(); }); });
        form_.ScreenMenu->addAction(a);
        return a;
    };
    MeasurementsAction =
        action(QStringLiteral("Measurements"), "MeasurementsAction",
               QKeySequence(Qt::CTRL | Qt::Key_M), &MeasureExtras::togglemeasurements);
    MeasurementsAction->setCheckable(true);
    form_.ScreenMenu->addSeparator();
    CopyScreenAction =
        action(QStringLiteral("Copy screen"), "CopyScreenAction",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &MeasureExtras::copyscreen);
    SavePngAction = action(QStringLiteral("Save screen as PNG\u2026"), "SavePngAction",
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &MeasureExtras::savepng);
    ExportCsvAction =
        action(QStringLiteral("Export frame as CSV\u2026"), "ExportCsvAction",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), &MeasureExtras::exportcsv);
    form_.ScreenMenu->addSeparator();
    RecordSessionAction = action(QStringLiteral("Record session\u2026"), "RecordSessionAction",
                                 QKeySequence(), &MeasureExtras::togglesession);
    // Qt flips a checkable entry's mark on the click, before the handler runs. The handlers
    // therefore call recordingchanged, which sets the mark back to what the recorder really does.
    RecordSessionAction->setCheckable(true);
    RecordFramesAction = action(QStringLiteral("Record frames as CSV\u2026"), "RecordFramesAction",
                                QKeySequence(), &MeasureExtras::toggleframes);
    RecordFramesAction->setCheckable(true);
    StopRecordingAction = action(QStringLiteral("Stop recording"), "StopRecordingAction",
                                 QKeySequence(), &MeasureExtras::stoprecording);
    StopRecordingAction->setEnabled(false);

    // Nothing to export before the first frame.
    for (QAction* a : {CopyScreenAction, SavePngAction, ExportCsvAction})
        a->setEnabled(form_.hasframe());
    if (!form_.hasframe())
        connect(
            &form_, &TForm1::framedrawn, this,
            [this] {
                for (QAction* a : {CopyScreenAction, SavePngAction, ExportCsvAction})
                    a->setEnabled(true);
            },
            Qt::SingleShotConnection);

    refresh_.setSingleShot(true);
    refresh_.setInterval(refreshinterval);
    // Ends one pacing interval. With frames at 0, 10 and 30 ms, the first shows at once and the
    // others only set pending_; at 50 ms one update shows the latest values and the timer runs
    // again. At 100 ms nothing is pending, so it stays stopped and the next frame shows at once.
    connect(&refresh_, &QTimer::timeout, this, [this] {
        if (!pending_)
            return;
        pending_ = false;
        updatemeasurements();
        refresh_.start();
    });
    sync_.setInterval(1000);
    connect(&sync_, &QTimer::timeout, this, &MeasureExtras::syncrecordings);
}

QString MeasureExtras::programtext() {
    // The two literals are joined at compile time, so QUINDLE_VERSION has to be a string literal
    // itself.
    return QStringLiteral("Quindle " QUINDLE_VERSION);
}

void MeasureExtras::togglemeasurements() {
    // The pointer stays set after a close and the same window is shown again next time, so the
    // window must not delete itself when it closes.
    if (Measurements && Measurements->isVisible()) {
        Measurements->close();
        return;
    }
    if (!Measurements) {
        // Made when first asked for, so that start-up does not build a window that may never
        // show; placed beside the main window, on the right.
        Measurements = new MeasurementsWindow(&form_);
        // The entry's check mark follows the window, however it is closed.
        connect(Measurements, &MeasurementsWindow::visibilitychanged, this,
                &MeasureExtras::showmeasurements);
        // A frame at x 100 that is 570 wide has its right edge at 669, which puts the window at
        // 677. This happens only when the window is made; later openings do not place it again.
        Measurements->move(form_.frameGeometry().topRight() + QPoint(8, 0));
    }
    Measurements->show();
    Measurements->raise();
}

void MeasureExtras::showmeasurements(bool visible) {
    MeasurementsAction->setChecked(visible);
    // Measured only while the window shows: a closed window costs the frames nothing.
    disconnect(measuring_);
    for (const QMetaObject::Connection& c : followingcursors_)
        disconnect(c);
    followingcursors_.clear();
    // Without this a timeout due after the close would still update the hidden window.
    refresh_.stop();
    pending_ = false;
    if (!visible)
        return;
    measuring_ = connect(&form_, &TForm1::framedrawn, this, &MeasureExtras::framemeasured);
    // The cursors' readings follow the bars at once; the window's own handlers have already
    // stored the new values.
    for (QSlider* bar : {form_.TrackBar3, form_.TrackBar4, form_.TrackBar5, form_.TrackBar6})
        followingcursors_ << connect(bar, &QSlider::valueChanged, this, [this] {
            // A hand on a bar is no flood: shown at once, unless frames are being paced.
            if (refresh_.isActive())
                pending_ = true;
            else
                updatemeasurements();
        });
    updatemeasurements();
}

void MeasureExtras::framemeasured() {
    // Showing the text costs more than the frame step itself; frames that come faster than
    // anyone reads (a flooding board) are shown at most every refreshinterval, the last one
    // always.
    if (refresh_.isActive()) {
        pending_ = true;
        return;
    }
    updatemeasurements();
    refresh_.start();
}

// Reads the form's last frame, not the signal's argument, so the form has to store a frame before
// it emits framedrawn. Before the first frame a null pointer is passed and only the cursors are
// known. Measurements must not be null here.
void MeasureExtras::updatemeasurements() {
    const quindle::Cursors cursors{form_.vcur1, form_.vcur2, form_.hcur1, form_.hcur2};
    Measurements->setreadings(quindle::readings(form_.hasframe() ? &form_.lastframe() : nullptr,
                                                cursors, QLocale().decimalPoint().toStdString()));
}

void MeasureExtras::copyscreen() {
    QGuiApplication::clipboard()->setImage(quindle::toqimage(form_.Image1->picture()));
}

// The caller owns the dialog. The suffix completes a name typed without one: "scan" becomes
// "scan.png" for the PNG export.
std::unique_ptr<QFileDialog> MeasureExtras::dialog(const QString& title, const QString& filter,
                                                   const QString& suffix, const char* name,
                                                   quindle::SaveKind kind) {
    // The snapshot's dialog (no overwrite question, Qt's own dialog) in the folder last used
    // for this kind of file.
    std::unique_ptr<QFileDialog> d = form_.makesavedialog();
    d->setDirectory(quindle::SaveFolders::run().startfolder(kind, quindle::systemsaveplaces()));
    d->setObjectName(QString::fromLatin1(name));
    d->setWindowTitle(title);
    d->setNameFilter(filter);
    d->setDefaultSuffix(suffix);
    return d;
}

void MeasureExtras::savepng() {
    auto d = dialog(QStringLiteral("Save SCREEN as ..."), QStringLiteral("PNG pictures (*.png)"),
                    QStringLiteral("png"), "SavePngDialog", quindle::SaveKind::picture);
    const std::optional<QString> filename = form_.execsavedialog(*d);
    if (!filename)
        return;
    // The screen as published when the dialog closes, as the BMP snapshot takes it.
    const QByteArray bytes = quindle::pngfilebytes(form_.Image1->picture());
    // Thrown before savebytes is reached, so a file already there under this name keeps its
    // contents.
    if (bytes.isEmpty())
        throw std::runtime_error("Cannot write to " + filename->toStdString() +
                                 ": the picture cannot be encoded");
    TForm1::savebytes(*filename, bytes.constData(), bytes.size());
    // savebytes throws on failure, so the folder is remembered only after a file was really
    // written.
    quindle::SaveFolders::run().used(quindle::SaveKind::picture, *filename);
}

void MeasureExtras::exportcsv() {
    // The frame of the moment the entry was chosen, not one drawn while the dialog shows.
    const quindle::FrameRecord frame = form_.lastframe();
    auto d = dialog(QStringLiteral("Export frame as CSV ..."), QStringLiteral("CSV files (*.csv)"),
                    QStringLiteral("csv"), "ExportCsvDialog", quindle::SaveKind::csv);
    const std::optional<QString> filename = form_.execsavedialog(*d);
    if (!filename)
        return;
    const std::string text = quindle::framecsv(frame, programtext().toStdString());
    TForm1::savebytes(*filename, text.data(), qint64(text.size()));
    quindle::SaveFolders::run().used(quindle::SaveKind::csv, *filename);
}

void MeasureExtras::togglesession() {
    if (session_.running()) {
        // An error on stopping goes the same way as one while recording, through recordingfailed,
        // which reports it later.
        if (quindle::RecordError error = session_.stop())
            recordingfailed(Recording::session, *error);
        recordingchanged();
        return;
    }
    recordingchanged(); // the check mark stays off until the recording runs
    auto d = dialog(QStringLiteral("Record session as ..."), QStringLiteral("Sessions (*.raw)"),
                    QStringLiteral("raw"), "RecordSessionDialog", quindle::SaveKind::recording);
    if (const std::optional<QString> filename = form_.execsavedialog(*d))
        startsession(*filename);
}

void MeasureExtras::startsession(const QString& path) {
    if (quindle::RecordError error = session_.start(path.toStdString())) {
        // A failed start is brought back to idle and the menu updated before the throw, since
        // nothing after it runs; guarded then shows the message.
        session_.stop();
        recordingchanged();
        throw std::runtime_error(*error);
    }
    quindle::SaveFolders::run().used(quindle::SaveKind::recording, path);
    receiving_ = connect(
        &form_, &TForm1::received, this, [this](const std::uint8_t* data, std::int32_t size) {
            // The size is signed: a negative one cast to size_t would become a huge length.
            if (size <= 0 || !session_.running())
                return;
            if (quindle::RecordError error = session_.received(data, std::size_t(size)))
                recordingfailed(Recording::session, *error);
        });
    recordingchanged();
}

void MeasureExtras::toggleframes() {
    if (framelog_.running()) {
        if (quindle::RecordError error = framelog_.stop())
            recordingfailed(Recording::frames, *error);
        recordingchanged();
        return;
    }
    recordingchanged();
    // Uses the same save kind as the session recording, so both kinds of recording share the
    // folder last used.
    auto d = dialog(QStringLiteral("Record frames as CSV ..."), QStringLiteral("CSV files (*.csv)"),
                    QStringLiteral("csv"), "RecordFramesDialog", quindle::SaveKind::recording);
    if (const std::optional<QString> filename = form_.execsavedialog(*d))
        startframes(*filename);
}

void MeasureExtras::startframes(const QString& path) {
    if (quindle::RecordError error = framelog_.start(
            path.toStdString(), programtext().toStdString(), std::chrono::system_clock::now())) {
        framelog_.stop();
        recordingchanged();
        throw std::runtime_error(*error);
    }
    quindle::SaveFolders::run().used(quindle::SaveKind::recording, path);
    logging_ = connect(&form_, &TForm1::framedrawn, this, [this](const quindle::FrameRecord& f) {
        if (!framelog_.running())
            return;
        if (quindle::RecordError error = framelog_.frame(f))
            recordingfailed(Recording::frames, *error);
    });
    recordingchanged();
}

void MeasureExtras::stoprecording() {
    // The entry is enabled when either recorder runs, so stop must be harmless on an idle one. A
    // failure of the first does not keep the second from being stopped.
    if (quindle::RecordError error = session_.stop())
        recordingfailed(Recording::session, *error);
    if (quindle::RecordError error = framelog_.stop())
        recordingfailed(Recording::frames, *error);
    recordingchanged();
}

// Runs once a second while anything records. An error ends only the recording it came from; the
// other goes on.
void MeasureExtras::syncrecordings() {
    if (quindle::RecordError error = session_.sync())
        recordingfailed(Recording::session, *error);
    if (quindle::RecordError error = framelog_.sync())
        recordingfailed(Recording::frames, *error);
}

void MeasureExtras::recordingfailed(Recording which, const std::string& message) {
    // What was written stays in the file; the recording that failed ends here.
    if (which == Recording::session)
        session_.stop();
    else
        framelog_.stop();
    recordingchanged();
    const QString text = QStringLiteral("Recording stopped. ") + QString::fromStdString(message);
    // The text is captured by value because the caller's message is gone by the time the queued
    // call runs. With this object as context, the call is dropped if the object is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this, text] { form_.reporterror(text); }, Qt::QueuedConnection);
}

void MeasureExtras::recordingchanged() {
    if (!session_.running())
        disconnect(receiving_);
    if (!framelog_.running())
        disconnect(logging_);
    // setChecked does not emit triggered, so setting the marks here cannot start or stop a
    // recording.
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
    // With both recorders idle the list is empty, and the empty text replaces the earlier tip.
    form_.setwindowtip(TForm1::WindowTip::recording, tip.join(QLatin1Char('\n')));
    if (session_.running() || framelog_.running()) {
        // Starting a running timer would restart its second: a second recording begun 900 ms after
        // the first would move the next sync from 1000 to 1900 ms.
        if (!sync_.isActive())
            sync_.start();
    } else {
        sync_.stop();
    }
}
