// The CSV formats: a frame's or an averaged trace's export, the frame log and the persistence map.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "framerecord.h"
#include "persistence.h"
#include "trace.h"

namespace quindle {

// The columns of an exported frame; the frame log puts "frame" in front.
inline constexpr std::string_view csvcolumns = "index,time_s,level,volts";
inline constexpr std::string_view logcolumns = "frame,index,time_s,level,volts";

// A time as ISO 8601 in UTC with milliseconds, e.g. "2026-12-21T01:12:17.123Z".
std::string iso8601(std::chrono::system_clock::time_point t);

// A number as the shortest text that reads back as the same double, with a point and
// without an exponent, in any locale: "0.0000104", "2.5098039215686274", "240".
std::string csvnumber(double value);

// The time of sample i at the sample period T as the exact decimal of i x the shortest decimal
// of T, in csvnumber's form: "0.0006" for i = 6 at 100 us, where the double product i x T
// would be written "0.0006000000000000001". T below or at 0, or not finite: csvnumber(i x T).
std::string csvtime(std::uint32_t index, double period);

// The comment lines above the column names: seven in a frame's file, two in a frame log.
inline constexpr int csvcomments = 7;
inline constexpr int logcomments = 2;

// A whole frame as a CSV file: comment lines ("# ") with the program (name and version), the
// time of capture, the port, the range, the sample time, the trigger level and the frame
// number; then the column names as a header row; then one row per sample. Readers that skip
// "#" lines take the header row as the names and lose no sample. Lines end with "\n".
std::string framecsv(const FrameRecord& frame, std::string_view program);
// A trace as a CSV file: a plain trace with no note is the frame's file above, byte for byte.
// A note adds one comment line ("# " and the note, on one line) after the frame line. An
// averaged trace says so in a comment line ("# averaged 16 frames") after the frame line, gives
// the mean trigger level, and writes the mean level of each sample and its volts, fractional.
std::string framecsv(const Trace& trace, std::string_view program, std::string_view note);

// The persistence map as a CSV file: comment lines with the program, the time written, the
// range, the sample time, the mode (with the time constant when fading) and the frames counted;
// the header row "level,volts,s0,...,s239"; then one row a level from 255 down to 0, with the
// level, its volts and the weight of each sample column there (whole hits when infinite).
std::string persistencecsv(const PersistenceMap& map, std::string_view program,
                           std::chrono::system_clock::time_point at);

// The first lines of a frame log: the program and the time the log began as comment lines, and
// the columns as the header row.
std::string frameloghead(std::string_view program, std::chrono::system_clock::time_point begun);
// One frame of a frame log: a comment line with its time and settings, then its rows, each
// with the frame number in front.
std::string framelogrows(const FrameRecord& frame);

} // namespace quindle
