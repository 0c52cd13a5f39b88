// The board's end of a pseudo-terminal, for a program of the build run as a child on its slave.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace quindle::testsupport {

// The test writes the board's bytes on the raw master and reads what the program sends. The
// slave stays open here too, as the simulated board keeps it, so the master sees no hang-up
// while the program has not opened it yet; pseudo-terminals are not searched for other users
// unless QUINDLE_SCAN_PTY is 1, so the program opens it all the same.
class BoardLine {
public:
    BoardLine() {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        for (int fd : {master, slave})
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = name;
    }
    ~BoardLine() {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    BoardLine(const BoardLine&) = delete;
    BoardLine& operator=(const BoardLine&) = delete;

    bool ok() const { return master >= 0; }

    // Writes every byte, waiting while the line is full; false on an error or the time-out.
    bool write(const std::string& bytes,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += std::size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            pollfd p{master, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
        return true;
    }

    // Exactly count bytes from the program, or fewer when the time-out passes first.
    std::string read(std::size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::string got;
        char buf[256];
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0)
                continue;
            const ssize_t n = ::read(master, buf, std::min(sizeof buf, count - got.size()));
            if (n > 0)
                got.append(buf, std::size_t(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        return got;
    }

    int master = -1, slave = -1;
    std::string path;
};

// The board's bytes: an idle report at a trigger level, and a whole capture of 240 samples
// (P, T, R with the samples, F).
inline std::string idlereport(std::uint8_t level) {
    return std::string{'I', char(level)};
}
inline std::string capturebytes(std::uint8_t first = 0) {
    std::string bytes = "PTR";
    for (int i = 0; i < 240; ++i)
        bytes += char(std::uint8_t(first + i));
    return bytes + "F";
}

} // namespace quindle::testsupport
