// The measurement log: one CSV row of readings in SI units per frame, written as frames come.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "framerecord.h"
#include "recordfile.h"

namespace quindle {

// The columns of the log: the frame's time, number and settings, then every numeric reading in
// SI units with the unit in its name (the duty cycle as a fraction).
inline constexpr std::string_view measurementcolumns =
    "captured,frame,range,sample_time,trigger_level,trigger_V,minimum_V,maximum_V,"
    "peak_to_peak_V,mean_V,rms_V,frequency_Hz,period_s,duty_cycle,strongest_line_Hz";

// The comment lines above the header row.
inline constexpr int measurementcomments = 2;

// The first lines of a log: the program and the time the log began as comment lines, then the
// header row.
std::string measurementloghead(std::string_view program,
                               std::chrono::system_clock::time_point begun);
// One frame's row: its capture time in ISO 8601 UTC, its number, range and sample time labels,
// its trigger level and that level's volts, then the readings as the shortest decimal that
// reads back as the same double (csvfile.h), an empty field where the frame gives none.
std::string measurementrow(const FrameRecord& frame);

// The log as a file that grows with every frame (RecordFile, additions/recording).
class MeasurementLog {
public:
    RecordError start(const std::string& path, std::string_view program,
                      std::chrono::system_clock::time_point begun);
    RecordError frame(const FrameRecord& frame);
    RecordError sync() { return file_.sync(); }
    RecordError stop() { return file_.close(); }
    bool running() const { return file_.isopen(); }
    const RecordFile& file() const { return file_; }
    std::uint64_t frames() const { return frames_; }

private:
    RecordFile file_;
    std::uint64_t frames_ = 0;
};

} // namespace quindle
