// The CSV format of frames.
#include "csvfile.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "acquisition.h"

namespace quindle {

// Renders frames as CSV text, either as one complete export (framecsv) or as a log that begins
// with frameloghead and grows by one framelogrows block per frame. Both take their sample rows
// from appendrow, the log putting the frame number in front, so the column names in csvfile.h must
// change together with it. The functions return strings and keep no state; writing them out is the
// caller's part.
std::string iso8601(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Division truncates toward zero, so a time before 1970 needs one second less to round down:
    // -1 ms gives second -1 and, below, 999 ms.
    const std::time_t seconds = std::time_t(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    const int millis = int(((ms % 1000) + 1000) % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec, millis);
    return text.data();
}

std::string csvnumber(double value) {
    // Without an exponent the largest double takes 309 digits and the smallest about 324 decimals,
    // so 400 characters hold them.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    // to_chars writes no terminating null; result.ptr marks the end.
    return std::string(buffer.data(), result.ptr);
}

namespace {

// index,time_s,level,volts of sample i, without the line end.
void appendrow(std::string& out, const FrameRecord& frame, std::size_t i) {
    const std::uint8_t level = frame.samples[i];
    out += std::to_string(i);
    out += ',';
    // Time and volts use the frame's own timebase and range, so log rows stay right when settings
    // differ between frames.
    out += csvnumber(sampletime(double(i), frame.timebase));
    out += ',';
    out += std::to_string(level);
    out += ',';
    out += csvnumber(levelvolts(level, frame.vrange));
}

std::string settings(const FrameRecord& frame) {
    const AmplifierRange* range = amplifierrange(frame.vrange);
    const Timebase* base = timebaseat(frame.timebase);
    return std::string("range ") + (range ? range->label : "?") + ", sample time " +
           (base ? base->label : "?") + " (" + csvnumber(sampleperiod(frame.timebase)) +
           " s), trigger level " + std::to_string(frame.triglevel) + " (" +
           csvnumber(levelvolts(frame.triglevel, frame.vrange)) + " V)";
}

} // namespace

std::string framecsv(const FrameRecord& frame, std::string_view program) {
    const AmplifierRange* range = amplifierrange(frame.vrange);
    const Timebase* base = timebaseat(frame.timebase);
    std::string out;
    // A size guess for 240 rows that saves reallocations; more samples still fit, as the string
    // grows.
    out.reserve(240 * 40 + 512);
    out += "# " + std::string(program) + "\n";
    out += "# captured " + iso8601(frame.captured) + "\n";
    out += "# port " + frame.port + "\n";
    out += std::string("# range ") + (range ? range->label : "?") + "\n";
    out += std::string("# sample time ") + (base ? base->label : "?") + " (period " +
           csvnumber(sampleperiod(frame.timebase)) + " s)\n";
    out += "# trigger level " + std::to_string(frame.triglevel) + " (" +
           csvnumber(levelvolts(frame.triglevel, frame.vrange)) + " V)\n";
    out += "# frame " + std::to_string(frame.number) + "\n";
    out += "# " + std::string(csvcolumns) + "\n";
    for (std::size_t i = 0; i < frame.samples.size(); ++i) {
        appendrow(out, frame, i);
        out += '\n';
    }
    return out;
}

std::string frameloghead(std::string_view program, std::chrono::system_clock::time_point begun) {
    return "# " + std::string(program) + "\n# log begun " + iso8601(begun) + "\n# " +
           std::string(logcolumns) + "\n";
}

std::string framelogrows(const FrameRecord& frame) {
    std::string out;
    out.reserve(240 * 48 + 200);
    // Converted once, since it starts every row of the frame.
    const std::string number = std::to_string(frame.number);
    out += "# frame " + number + " captured " + iso8601(frame.captured) + ", port " + frame.port +
           ", " + settings(frame) + "\n";
    for (std::size_t i = 0; i < frame.samples.size(); ++i) {
        out += number;
        out += ',';
        appendrow(out, frame, i);
        out += '\n';
    }
    return out;
}

} // namespace quindle
