// A capture without a window: the board's decoder answering with fixed settings, and its outputs.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <string>

#include "captureoptions.h"
#include "commport.h"
#include "console.h"
#include "devicelink.h"
#include "measurementlog.h"
#include "progress.h"
#include "recordfile.h"

namespace quindle::capture {

// The decoder of the window (TDeviceLink) on a port of the component's interface: every idle
// report is answered with the options' range and timebase, and a frame is written only when
// the last reply sent whole before its "R" carried them; any other frame (before the first
// reply of this stream, or of a board that kept other settings) is counted and skipped.
class Capture : public QObject, public TDeviceLink {
public:
    // The port is the caller's, named and set to its speed; the capture sets its handlers.
    Capture(TCommPortDriverBase& port, const CaptureOptions& options, Console& console);
    ~Capture() override;

    // Opens the port, then the outputs, runs the event loop until the capture ends, and closes
    // the port and the outputs in that order; the exit status (Status).
    int run();
    // Ends the capture from the event loop with the status, giving the reason in the summary;
    // only the first call counts. A signal ends it with done.
    void end(int status, const std::string& why = {});

    const Tally& tally() const { return tally_; }

protected:
    TCommPortDriverBase& commport() override { return port_; }
    void Timer() override;
    void setlamp(Lamp, bool) override {}
    void setstatustext(std::string_view) override {}
    void setleveltext(std::string_view) override {}
    void setvoltstext(std::string_view) override {}
    std::string decimalseparator() const override { return "."; }
    void replysent(const std::uint8_t* data, std::int32_t size) override;

private:
    using Clock = std::chrono::steady_clock;

    bool openoutputs();
    // A failed write or open: the line, and the end with status 5.
    void failoutput(const std::string& error);
    std::uint64_t micros() const;
    void synced();
    void showprogress();

    TCommPortDriverBase& port_;
    CaptureOptions options_;
    Console& console_;
    FrameLog csv_;
    MeasurementLog measurements_;
    SessionRecorder record_;
    // Whole replies of this stream carried the chosen settings: the board captures with them.
    bool replied_ = false;
    bool ending_ = false;
    int status_ = done;
    std::string why_;
    Tally tally_;
    Clock::time_point opened_{}, lastsync_{};
    QEventLoop loop_;
    QTimer timeout_, limit_, progress_;
};

// The program's name and version as its files name it.
inline constexpr const char* programtext = "quindle-capture " QUINDLE_VERSION;

} // namespace quindle::capture
