// The main window's additions as tests reach them: each by its class, found among the window's
// children.
#pragma once

#include <QWidget>

#include "exportaddition.h"
#include "measureaddition.h"
#include "playbackaddition.h"
#include "recordingaddition.h"
#include "scopeviewaddition.h"

namespace quindle::testsupport {

struct Additions {
    explicit Additions(const QWidget& window)
        : measure(window.findChild<MeasureAddition*>()),
          exports(window.findChild<ExportAddition*>()),
          recording(window.findChild<RecordingAddition*>()),
          scopeview(window.findChild<ScopeViewAddition*>()),
          playback(window.findChild<PlaybackAddition*>()) {}
    bool found() const { return measure && exports && recording && scopeview && playback; }

    MeasureAddition* measure;
    ExportAddition* exports;
    RecordingAddition* recording;
    ScopeViewAddition* scopeview;
    PlaybackAddition* playback;
};

} // namespace quindle::testsupport
