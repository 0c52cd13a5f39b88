// The command line of quindle-capture: the port, the settings, when to stop and where to write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quindle::capture {

// An output's name that means standard output.
inline constexpr const char* standardoutput = "-";

struct CaptureOptions {
    std::string port;          // as the window's port box takes it: COMn, a path, an address
    std::int32_t vrange = 1;   // amplifier range index; the window's start, 5 V
    std::int32_t timebase = 3; // timebase index; the window's start, 100 us
    std::uint64_t frames = 0;  // stop after this many frames written; 0: no count
    double seconds = 0;        // stop after this long with the port open; 0: no limit
    double timeout = 10;       // end with status 4 when no frame came for this long; 0: never
    std::string csv;           // the frame log, "-" standard output, empty for none
    std::string measurements;  // the measurement log
    std::string record;        // the session recording
    bool quiet = false;        // no progress line and no summary
};

// Exit statuses.
enum Status : int {
    done = 0,
    usage = 2,
    portfailed = 3,
    noframe = 4,
    outputfailed = 5,
};

// A command line that ends the program at once: help, the version or a usage error.
struct CommandLineEnd {
    int status = done;
    std::string out; // for standard output
    std::string err; // for standard error
};

// The arguments, the program's name first.
std::variant<CaptureOptions, CommandLineEnd>
parsecaptureoptions(const std::vector<std::string>& arguments);

// A range or a timebase by its label, with or without the blank before the unit and in any case
// ("5V", "5 v", "100us", "100 µs"); nothing for a text that names none.
std::optional<std::int32_t> rangeindex(const std::string& text);
std::optional<std::int32_t> timebaseindex(const std::string& text);

} // namespace quindle::capture
