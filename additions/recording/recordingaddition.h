// The session recording and the frame log, as the screen's menu reaches them.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <string>

#include "host.h"
#include "recordfile.h"

class QAction;
class QMenu;

namespace quindle {

class RecordingAddition : public QObject {
    Q_OBJECT
public:
    RecordingAddition(AdditionHost& host, QMenu& menu);

    QAction* RecordSessionAction;
    QAction* RecordFramesAction;
    QAction* StopRecordingAction;

    // Starts the recording into a file chosen in the dialog, or stops it when it runs.
    void togglesession();
    void toggleframes();
    void stoprecording();

    const SessionRecorder& session() const { return session_; }
    const FrameLog& framelog() const { return framelog_; }

private:
    void startsession(const QString& path);
    void startframes(const QString& path);
    void syncrecordings();
    enum class Recording { session, frames };
    // Stops the recording that failed, then shows the error once the current handler has
    // returned (a box shown inside the receive handler would stall the link).
    void recordingfailed(Recording which, const std::string& message);
    void recordingchanged();

    AdditionHost& host_;
    SessionRecorder session_;
    FrameLog framelog_;
    QMetaObject::Connection receiving_, sending_, logging_;
    std::chrono::steady_clock::time_point sessionstart_;
    QTimer sync_;
};

} // namespace quindle
