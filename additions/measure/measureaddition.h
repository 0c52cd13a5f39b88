// The Measurements window as the screen's menu and its shortcut reach it.
#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include "host.h"
#include "measurementlog.h"
#include "statistics.h"

class QAction;
class QMenu;

namespace quindle {

class MeasurementsWindow;

class MeasureAddition : public QObject {
    Q_OBJECT
public:
    MeasureAddition(AdditionHost& host, QMenu& menu);

    QAction* MeasurementsAction;
    QAction* RecordMeasurementsAction;
    // The Measurements window, made when it is first opened; null until then.
    MeasurementsWindow* Measurements = nullptr;

    // The shortest time between two updates of the Measurements window, in milliseconds; a
    // board at the line rate sends a frame every 150 ms or so.
    static constexpr int refreshinterval = 50;

    // The statistics of every frame drawn while the window shows, since its Reset.
    const ReadingStatistics& statistics() const { return statistics_; }
    // What the readings are of, as the window's source line says it.
    QString sourcetext() const;

    // Shows the Measurements window beside the main window, or closes it.
    void togglemeasurements();
    // Starts the measurement log into a file chosen in the dialog, or stops it when it runs.
    void togglelog();

    const MeasurementLog& log() const { return log_; }

private:
    void showmeasurements(bool visible);
    void framemeasured(const FrameRecord& frame);
    void resetstatistics();
    void cursorsmoved(const DisplayOptions& options);
    void focusmoved();
    // Shows the readings at once after a quiet spell of refreshinterval; a change within it
    // shows when the interval is over, so the timer runs only while something waits.
    void pace();
    void updatemeasurements();
    void startlog(const QString& path);
    // Stops the log that failed, then shows the error once the current handler has returned.
    void logfailed(const std::string& message);
    void logchanged();

    AdditionHost& host_;
    QMetaObject::Connection measuring_, followingcursors_, followingfocus_, followingreferences_;
    DisplayOptions shown_;
    QTimer refresh_;
    QElapsedTimer lastupdate_; // since a frame or a browse last showed the readings
    bool pending_ = false;
    ReadingStatistics statistics_;
    MeasurementLog log_;
    QMetaObject::Connection logging_;
    QTimer sync_;
};

} // namespace quindle
