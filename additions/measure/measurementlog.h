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

// The log as a file that grows with every frame (RowLog, additions/recording).
class MeasurementLog : public RowLog {
public:
    MeasurementLog() : RowLog(measurementloghead, measurementrow) {}
};

} // namespace quindle
