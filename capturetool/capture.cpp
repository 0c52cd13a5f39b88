// A capture without a window.
#include "capture.h"

#include <unistd.h>

#include "csvfile.h"
#include "linetiming.h"
#include "measurements.h"
#include "trace.h"

namespace quindle::capture {
namespace {

int milliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    // QTimer counts in an int of milliseconds: about 24 days at most.
    return ms >= 2147483647.0 ? 2147483647 : int(ms);
}

RecordTarget target(const std::string& name) {
    if (name == standardoutput)
        return RecordTarget::descriptor(STDOUT_FILENO, "standard output");
    return RecordTarget(name);
}

} // namespace

Capture::Capture(TCommPortDriverBase& port, const CaptureOptions& options, Console& console)
    : port_(port), options_(options), console_(console) {
    vrange = options.vrange;
    timebase = options.timebase;
    triglevel = 127;
    timeout_.setSingleShot(true);
    limit_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        console_.message("quindle-capture: no frame within " + csvnumber(options_.timeout) + " s");
        end(noframe, "no frame within the time-out");
    });
    connect(&limit_, &QTimer::timeout, this, [this] { end(done); });
    connect(&progress_, &QTimer::timeout, this, &Capture::showprogress);

    port_.OnReceiveData = [this](void*, const void* data, std::int32_t size) {
        if (ending_)
            return;
        if (record_.running())
            if (RecordError error = record_.received(
                    micros(), static_cast<const std::uint8_t*>(data), std::size_t(size)))
                return failoutput(*error);
        CommPortDriverReceiveData(&port_, data, size);
        // Inside a frame the port gathers the samples until the last is due: nothing is shown
        // meanwhile, so the program wakes about once for a frame's samples, not at every burst
        // of the line.
        port_.ReadHoldOff = readholdoff(rxstate, samplecount);
        synced();
    };
    // A new stream: the frame in hand is lost, and the board may have been reset meanwhile,
    // so nothing is written until it has been told the settings again.
    port_.OnStreamStart = [this] {
        restart();
        replied_ = false;
        port_.ReadHoldOff = 0;
    };
}

Capture::~Capture() {
    port_.OnReceiveData = nullptr;
    port_.OnStreamStart = nullptr;
}

std::uint64_t Capture::micros() const {
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - opened_).count());
}

int Capture::run() {
    opened_ = Clock::now();
    if (!port_.open())
        return portfailed; // the driver has said why
    opened_ = lastsync_ = Clock::now();
    if (openoutputs()) {
        if (options_.timeout > 0)
            timeout_.start(milliseconds(options_.timeout));
        if (options_.seconds > 0)
            limit_.start(milliseconds(options_.seconds));
        if (console_.live()) {
            progress_.start(500);
            showprogress();
        }
        if (!ending_)
            loop_.exec();
    }
    timeout_.stop();
    limit_.stop();
    progress_.stop();
    tally_.seconds = std::chrono::duration<double>(Clock::now() - opened_).count();
    // The port first, so the line and its lock are free while the files reach the disk.
    port_.close();
    for (RowLog* log : {static_cast<RowLog*>(&csv_), static_cast<RowLog*>(&measurements_)})
        if (RecordError error = log->stop())
            failoutput(*error);
    if (RecordError error = record_.stop())
        failoutput(*error);
    console_.summary(summaryline(tally_, options_.vrange, options_.timebase, why_));
    return status_;
}

bool Capture::openoutputs() {
    const auto started = std::chrono::system_clock::now();
    const auto open = [&](const std::string& name, auto start) {
        if (name.empty() || ending_)
            return;
        if (RecordError error = start(target(name)))
            failoutput(*error);
    };
    open(options_.csv, [&](const RecordTarget& t) { return csv_.start(t, programtext, started); });
    open(options_.measurements,
         [&](const RecordTarget& t) { return measurements_.start(t, programtext, started); });
    open(options_.record, [&](const RecordTarget& t) {
        return record_.start(t, programtext, started, options_.port);
    });
    return !ending_;
}

void Capture::failoutput(const std::string& error) {
    console_.message("quindle-capture: " + error);
    if (!ending_)
        end(outputfailed, error);
    status_ = outputfailed;
}

void Capture::end(int status, const std::string& why) {
    if (ending_)
        return;
    ending_ = true;
    status_ = status;
    why_ = why;
    loop_.exit();
}

void Capture::replysent(const std::uint8_t* data, std::int32_t size) {
    if (record_.running())
        if (RecordError error = record_.sent(micros(), data, std::size_t(size)))
            return failoutput(*error);
    // The reply went out whole: the board captures its next frame with these settings.
    if (size == 2)
        replied_ = true;
}

void Capture::Timer() {
    if (ending_)
        return;
    if (!replied_ || capturevrange() != options_.vrange || capturetimebase() != options_.timebase) {
        ++tally_.skipped;
        return;
    }
    FrameRecord frame;
    frame.samples = samples;
    frame.vrange = capturevrange();
    frame.timebase = capturetimebase();
    frame.triglevel = triglevel;
    frame.captured = std::chrono::system_clock::now();
    frame.port = options_.port;
    frame.number = ++tally_.written;
    for (RowLog* log : {static_cast<RowLog*>(&csv_), static_cast<RowLog*>(&measurements_)})
        if (log->running())
            if (RecordError error = log->frame(frame))
                return failoutput(*error);
    if (console_.live()) {
        // Measured for the progress line alone: nothing else needs them.
        const Trace trace(frame);
        tally_.vpp = voltagestats(trace).peaktopeak;
        const std::optional<Periodic> p = periodic(trace);
        tally_.hz = p ? std::optional<double>(p->frequency) : std::nullopt;
    }
    if (options_.timeout > 0)
        timeout_.start();
    if (options_.frames > 0 && tally_.written >= options_.frames)
        end(done);
}

void Capture::synced() {
    // The files' writes to the disk are started once a second while data comes, not by a
    // timer that would wake the program when nothing does.
    const Clock::time_point now = Clock::now();
    if (now - lastsync_ < std::chrono::seconds(1))
        return;
    lastsync_ = now;
    for (RowLog* log : {static_cast<RowLog*>(&csv_), static_cast<RowLog*>(&measurements_)})
        if (RecordError error = log->sync())
            return failoutput(*error);
    if (RecordError error = record_.sync())
        failoutput(*error);
}

void Capture::showprogress() {
    tally_.seconds = std::chrono::duration<double>(Clock::now() - opened_).count();
    console_.progress(progressline(tally_));
}

} // namespace quindle::capture
