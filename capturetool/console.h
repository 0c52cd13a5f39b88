// Standard error of the capture: its message lines, and the progress line kept below them.
#pragma once

#include <string>

namespace quindle::capture {

// While live (standard error a terminal, and not quiet) one progress line is kept at the
// bottom and rewritten in place; every message line is written above it. Otherwise a message
// is a plain line and no progress shows.
class Console {
public:
    Console(int fd, bool quiet);

    bool live() const { return live_; }
    bool quiet() const { return quiet_; }
    // A line that tells of a failure, a loss or a return; shown even when quiet.
    void message(const std::string& line);
    // Rewrites the progress line; nothing unless live.
    void progress(const std::string& line);
    // The summary in place of the progress line; nothing when quiet.
    void summary(const std::string& line);

private:
    void write(const std::string& text);
    void clear();

    int fd_;
    bool quiet_, live_;
    std::string shown_; // the progress line on the terminal now, empty for none
};

} // namespace quindle::capture
