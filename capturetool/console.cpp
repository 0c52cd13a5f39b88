// Standard error of the capture.
#include "console.h"

#include <cerrno>
#include <unistd.h>

namespace quindle::capture {

Console::Console(int fd, bool quiet) : fd_(fd), quiet_(quiet), live_(!quiet && ::isatty(fd)) {}

void Console::write(const std::string& text) {
    // Standard error that cannot be written loses the text; the capture goes on.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

void Console::clear() {
    // Back to the line's start, and the rest of it erased.
    if (!shown_.empty())
        write("\r\033[K");
}

void Console::message(const std::string& line) {
    clear();
    write(line + "\n");
    if (!shown_.empty())
        write(shown_);
}

void Console::progress(const std::string& line) {
    if (!live_ || line == shown_)
        return;
    write("\r" + line + "\033[K");
    shown_ = line;
}

void Console::summary(const std::string& line) {
    if (quiet_)
        return;
    clear();
    shown_.clear();
    write(line + "\n");
}

} // namespace quindle::capture
