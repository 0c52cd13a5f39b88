// The Measurements window as the screen's menu and its shortcut reach it.
#include "measureaddition.h"

#include <QAction>
#include <QFileDialog>
#include <QKeySequence>
#include <QLocale>
#include <QScreen>
#include <QWidget>

#include "measurementswindow.h"
#include "measurementtext.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace quindle {

MeasureAddition::MeasureAddition(AdditionHost& host, QMenu& menu)
    : QObject(&host.window()), host_(host) {
    setObjectName(QStringLiteral("MeasureAddition"));
    MeasurementsAction =
        host_.addaction(menu, QStringLiteral("Measurements"), "MeasurementsAction",
                        QKeySequence(Qt::CTRL | Qt::Key_M), [this] { togglemeasurements(); });
    MeasurementsAction->setCheckable(true);
    RecordMeasurementsAction =
        host_.addaction(menu, QStringLiteral("Record measurements as CSV\u2026"),
                        "RecordMeasurementsAction", QKeySequence(), [this] { togglelog(); });
    RecordMeasurementsAction->setCheckable(true);
    // The file is handed to the disk once a second, as the recordings are.
    sync_.setInterval(1000);
    connect(&sync_, &QTimer::timeout, this, [this] {
        if (RecordError error = log_.sync())
            logfailed(*error);
    });
    // The readings of a playback and those of the link are not counted in one series.
    connect(&host_, &AdditionHost::playbackchanged, this, [this] {
        statistics_.reset();
        if (Measurements && Measurements->isVisible())
            updatemeasurements();
    });
    refresh_.setSingleShot(true);
    connect(&refresh_, &QTimer::timeout, this, [this] {
        if (!pending_)
            return;
        pending_ = false;
        lastupdate_.start();
        updatemeasurements();
        // Changes still coming (a flood, a key held down) wait for the next interval.
        refresh_.start(refreshinterval);
    });
}

void MeasureAddition::togglemeasurements() {
    if (Measurements && Measurements->isVisible()) {
        Measurements->close();
        return;
    }
    if (!Measurements) {
        // Made when first asked for, so that start-up does not build a window that may never
        // show; placed beside the main window, on the right.
        Measurements = new MeasurementsWindow(&host_.window());
        // The entry's check mark follows the window, however it is closed.
        connect(Measurements, &MeasurementsWindow::visibilitychanged, this,
                &MeasureAddition::showmeasurements);
        connect(Measurements, &MeasurementsWindow::resetrequested, this,
                &MeasureAddition::resetstatistics);
        connect(Measurements, &MeasurementsWindow::trendquantitychanged, this,
                &MeasureAddition::updatemeasurements);
        // The strip browses the host's history; the host's focuschanged brings the readings.
        connect(Measurements->Trend, &TrendStrip::browserequested, this,
                [this](std::uint64_t number) { host_.browse(number); });
        connect(Measurements->Trend, &TrendStrip::followrequested, this,
                [this] { host_.follow(); });
        QPoint place = host_.window().frameGeometry().topRight() + QPoint(8, 0);
        // Inside the screen's free area, even where that overlaps the main window.
        if (const QScreen* screen = host_.window().screen()) {
            const QRect free = screen->availableGeometry();
            const QSize size = Measurements->size().boundedTo(free.size());
            place.setX(std::clamp(place.x(), free.left(), free.right() + 1 - size.width()));
            place.setY(std::clamp(place.y(), free.top(), free.bottom() + 1 - size.height()));
        }
        Measurements->move(place);
    }
    Measurements->show();
    Measurements->raise();
}

void MeasureAddition::showmeasurements(bool visible) {
    MeasurementsAction->setChecked(visible);
    // Measured only while the window shows: a closed window costs the frames nothing.
    disconnect(measuring_);
    disconnect(followingcursors_);
    disconnect(followingfocus_);
    disconnect(followingreferences_);
    refresh_.stop();
    pending_ = false;
    if (!visible) {
        // A closed window holds no trend; opened again, it measures the history anew.
        Measurements->Trend->clear();
        return;
    }
    measuring_ = connect(&host_, &AdditionHost::framedrawn, this, &MeasureAddition::framemeasured);
    followingcursors_ =
        connect(&host_, &AdditionHost::optionschanged, this, &MeasureAddition::cursorsmoved);
    followingfocus_ =
        connect(&host_, &AdditionHost::focuschanged, this, &MeasureAddition::focusmoved);
    // A reference shown, hidden or removed changes the comparison at once.
    followingreferences_ = connect(&host_.references(), &ReferenceList::changed, this,
                                   &MeasureAddition::updatemeasurements);
    updatemeasurements();
}

void MeasureAddition::framemeasured(const FrameRecord& frame) {
    // Every frame counts in the statistics, also those that are not shown, each as it came:
    // not the average that is shown while averaging is on (its frames are counted already),
    // and a frame recalled from the history is not counted again.
    statistics_.add(frame);
    // Showing the text costs more than the frame step itself; frames that come faster than
    // anyone reads (a flooding board) are shown at most every refreshinterval, the last one
    // always.
    pace();
}

void MeasureAddition::pace() {
    if (refresh_.isActive()) {
        pending_ = true;
        return;
    }
    const qint64 since = lastupdate_.isValid() ? lastupdate_.elapsed() : refreshinterval;
    if (since >= refreshinterval) {
        lastupdate_.start();
        updatemeasurements();
        return;
    }
    // No timer after a frame that came alone: at the line rate it would wake the program once
    // more a frame for nothing.
    pending_ = true;
    refresh_.start(int(refreshinterval - since));
}

void MeasureAddition::resetstatistics() {
    statistics_.reset();
    updatemeasurements();
}

void MeasureAddition::cursorsmoved(const DisplayOptions& o) {
    // The scheme and the overlay change no reading.
    if (o.vcur1 == shown_.vcur1 && o.vcur2 == shown_.vcur2 && o.hcur1 == shown_.hcur1 &&
        o.hcur2 == shown_.hcur2)
        return;
    // A hand on a bar is no flood: shown at once, unless frames are being paced.
    if (refresh_.isActive())
        pending_ = true;
    else
        updatemeasurements();
}

void MeasureAddition::focusmoved() {
    // A drag along the trend or a key held down browses at the rate of its events: shown at
    // once, and what follows within refreshinterval when that is over.
    if (refresh_.isActive()) {
        pending_ = true;
        return;
    }
    lastupdate_.start();
    updatemeasurements();
    refresh_.start(refreshinterval);
}

QString MeasureAddition::sourcetext() const {
    if (host_.browsing())
        return QStringLiteral("Recalled frame %1 of the history").arg(host_.browsed()) +
               (host_.history().ispinned(host_.browsed()) ? QStringLiteral(", pinned") : QString());
    if (host_.focus().isaveraged())
        return QStringLiteral("Averaged: ") + QString::fromStdString(host_.averager().label());
    return QStringLiteral("Newest frame");
}

void MeasureAddition::updatemeasurements() {
    shown_ = host_.displayoptions();
    const Cursors cursors{shown_.vcur1, shown_.vcur2, shown_.hcur1, shown_.hcur2};
    const std::string sep = QLocale().decimalPoint().toStdString();
    const Trace focus = host_.focus();
    Measurements->setsource(sourcetext());
    const Trace* trace = focus.frame.number > 0 ? &focus : nullptr;
    std::vector<Reading> lines = readings(trace, cursors, sep);
    // Compared with the first reference shown; without one the readings are as they were.
    if (const ReferenceEntry* reference = host_.references().firstshown())
        for (Reading& r : referencereadings(trace, reference->reference, sep))
            lines.push_back(std::move(r));
    Measurements->setreadings(lines, statistics_, sep);
    // The trend is of the frames as they came, whatever the focus; it marks the one browsed.
    Measurements->Trend->setframes(host_.history(), host_.browsed(), sep);
}

void MeasureAddition::togglelog() {
    if (log_.running()) {
        if (RecordError error = log_.stop())
            logfailed(*error);
        logchanged();
        return;
    }
    logchanged(); // the check mark stays off until the log runs
    auto d = host_.savedialog(QStringLiteral("Record measurements as CSV ..."),
                              QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"),
                              "RecordMeasurementsDialog", SaveKind::csv);
    if (const std::optional<QString> filename = host_.execsavedialog(*d))
        startlog(*filename);
}

void MeasureAddition::startlog(const QString& path) {
    if (RecordError error =
            log_.start(path.toStdString(), AdditionHost::programtext().toStdString(),
                       std::chrono::system_clock::now())) {
        log_.stop();
        logchanged();
        throw std::runtime_error(*error);
    }
    SaveFolders::run().used(SaveKind::csv, path);
    // Every frame drawn is logged, whether the Measurements window shows or not.
    logging_ = connect(&host_, &AdditionHost::framedrawn, this, [this](const FrameRecord& f) {
        if (!log_.running())
            return;
        if (RecordError error = log_.frame(f))
            logfailed(*error);
    });
    logchanged();
}

void MeasureAddition::logfailed(const std::string& message) {
    // What was written stays in the file; the log ends here.
    log_.stop();
    logchanged();
    const QString text = QStringLiteral("Recording stopped. ") + QString::fromStdString(message);
    // A box shown inside the frame's handler would stall the link.
    QMetaObject::invokeMethod(
        this, [this, text] { host_.reporterror(text); }, Qt::QueuedConnection);
}

void MeasureAddition::logchanged() {
    if (!log_.running()) {
        disconnect(logging_);
        sync_.stop();
    } else if (!sync_.isActive()) {
        sync_.start();
    }
    RecordMeasurementsAction->setChecked(log_.running());
}

} // namespace quindle
