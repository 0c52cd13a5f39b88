// The CSV format of frames: a frame's export and the rows of the frame log, as text.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "framerecord.h"

namespace quindle {

// The columns of an exported frame; the frame log puts "frame" in front.
inline constexpr std::string_view csvcolumns = "index,time_s,level,volts";
inline constexpr std::string_view logcolumns = "frame,index,time_s,level,volts";

// A time as ISO 8601 in UTC with milliseconds, e.g. "2026-12-21T01:12:17.123Z".
std::string iso8601(std::chrono::system_clock::time_point t);

// A number as the shortest text that reads back as the same double, with a point and
// without an exponent, in any locale: "0.0000104", "2.5098039215686274", "240".
std::string csvnumber(double value);

// A whole frame as a CSV file: comment lines ("# ") with the program (name and version), the
// time of capture, the port, the range, the sample time, the trigger level and the frame
// number; then the column names as the last comment line, so that numpy.loadtxt reads the
// file as it is and genfromtxt(names=True) finds the names; then one row per sample. Lines
// end with "\n".
std::string framecsv(const FrameRecord& frame, std::string_view program);

// The first lines of a frame log: the program, the time the log began, and the columns.
std::string frameloghead(std::string_view program, std::chrono::system_clock::time_point begun);
// One frame of a frame log: a comment line with its time and settings, then its rows, each
// with the frame number in front.
std::string framelogrows(const FrameRecord& frame);

} // namespace quindle
