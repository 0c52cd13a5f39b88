// The Measurements window as the screen's menu and its shortcut reach it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include "host.h"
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
    // The Measurements window, made when it is first opened; null until then.
    MeasurementsWindow* Measurements = nullptr;

    // The shortest time between two updates of the Measurements window, in milliseconds; a
    // board at the line rate sends a frame every 150 ms or so.
    static constexpr int refreshinterval = 50;

    // The statistics of every frame drawn while the window shows, since its Reset.
    const ReadingStatistics& statistics() const { return statistics_; }

    // Shows the Measurements window beside the main window, or closes it.
    void togglemeasurements();

private:
    void showmeasurements(bool visible);
    void framemeasured(const FrameRecord& frame);
    void resetstatistics();
    void cursorsmoved(const DisplayOptions& options);
    void updatemeasurements();

    AdditionHost& host_;
    QMetaObject::Connection measuring_, followingcursors_;
    DisplayOptions shown_;
    QTimer refresh_;
    bool pending_ = false;
    ReadingStatistics statistics_;
};

} // namespace quindle
