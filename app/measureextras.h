// The measurements, exports and recordings that the screen's context menu and shortcuts reach.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "recordfile.h"
#include "savefolder.h"

class QAction;
class QFileDialog;
class MeasurementsWindow;
class TForm1;

class MeasureExtras : public QObject {
    Q_OBJECT
public:
    explicit MeasureExtras(TForm1& form);

    // The entries of the context menu, in its order; the first four also as shortcuts.
    QAction* MeasurementsAction;
    QAction* CopyScreenAction;
    QAction* SavePngAction;
    QAction* ExportCsvAction;
    QAction* RecordSessionAction;
    QAction* RecordFramesAction;
    QAction* StopRecordingAction;
    // The Measurements window, made when it is first opened; null until then.
    MeasurementsWindow* Measurements = nullptr;

    // The shortest time between two updates of the Measurements window, in milliseconds; a
    // board at the line rate sends a frame every 150 ms or so.
    static constexpr int refreshinterval = 50;

    // The program and its version as the exported files name it.
    static QString programtext();

    // Shows the Measurements window beside the main window, or closes it.
    void togglemeasurements();
    void copyscreen();
    void savepng();
    void exportcsv();
    // Starts the recording into a file chosen in the dialog, or stops it when it runs.
    void togglesession();
    void toggleframes();
    void stoprecording();

    const quindle::SessionRecorder& session() const { return session_; }
    const quindle::FrameLog& framelog() const { return framelog_; }

private:
    std::unique_ptr<QFileDialog> dialog(const QString& title, const QString& filter,
                                        const QString& suffix, const char* name,
                                        quindle::SaveKind kind);
    void showmeasurements(bool visible);
    void framemeasured();
    void updatemeasurements();
    void startsession(const QString& path);
    void startframes(const QString& path);
    void syncrecordings();
    enum class Recording { session, frames };
    // Stops the recording that failed, then shows the error once the current handler has
    // returned (a box shown inside the receive handler would stall the link).
    void recordingfailed(Recording which, const std::string& message);
    void recordingchanged();

    TForm1& form_;
    quindle::SessionRecorder session_;
    quindle::FrameLog framelog_;
    QMetaObject::Connection measuring_, receiving_, logging_;
    QList<QMetaObject::Connection> followingcursors_;
    QTimer sync_, refresh_;
    bool pending_ = false;
};
