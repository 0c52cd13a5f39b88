// Pseudo-terminals, environment and event-loop helpers for the serial driver tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <pty.h>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "commportdriver.h"
#include "spin.h"

namespace serialtest {

using testsupport::spinfor;
using testsupport::spinuntil;

// The number of open descriptors of this process.
inline int openfds() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Sets an environment variable for the life of the object, then puts back what was there.
class EnvVar {
public:
    EnvVar(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;
    ~EnvVar() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A pseudo-terminal standing in for the board: the test holds the master, the driver opens
// the slave by its path. The slave starts cooked (echo, line mode, 7E2, flow control, CR/LF
// mapping, 9600 baud) so that every raw setting the driver needs is one it has to make.
class Pty {
public:
    Pty() {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        path = name;
        termios m{};
        ::tcgetattr(master, &m);
        ::cfmakeraw(&m);
        ::tcsetattr(master, TCSANOW, &m);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

        termios s{};
        ::tcgetattr(slave, &s);
        s.c_iflag |= ICRNL | IXON | IXOFF | ISTRIP | INPCK;
        s.c_oflag |= OPOST | ONLCR;
        s.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
        s.c_cflag = (s.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | CSTOPB | CRTSCTS;
        ::cfsetispeed(&s, B9600);
        ::cfsetospeed(&s, B9600);
        ::tcsetattr(slave, TCSANOW, &s);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() {
        closemaster();
        if (slave >= 0)
            ::close(slave);
    }

    // The board goes away: the slave side hangs up.
    void closemaster() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

    // Writes everything on the master, running the event loop while the slave's queue is full.
    void write(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += std::size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                ADD_FAILURE() << "master write: " << std::strerror(errno);
                return;
            } else
                spinfor(1);
        }
    }

    // Everything that has reached the master, reading until it stays empty for quiet ms.
    std::string drain(int quiet = 50) {
        std::string got;
        char buf[4096];
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < quiet) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, std::size_t(n));
                t.restart();
            } else
                ::usleep(500);
        }
        return got;
    }

    int master = -1;
    int slave = -1;
    std::string path;
};

// Collects the deliveries of a driver: the bytes in call order and each chunk's size.
struct Recorder {
    explicit Recorder(TCommPortDriver& d) : driver(d) {
        d.OnReceiveData = [this](void* sender, const void* data, std::int32_t size) {
            EXPECT_EQ(sender, static_cast<void*>(&driver));
            sizes.push_back(size);
            bytes.append(static_cast<const char*>(data), std::size_t(size));
        };
    }
    bool has(std::size_t n) const { return bytes.size() >= n; }

    TCommPortDriver& driver;
    std::string bytes;
    std::vector<std::int32_t> sizes;
};

// Bytes 0..255 in order, repeated to the length asked for.
inline std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = char(std::uint8_t(i * 7 + i / 256));
    return s;
}

} // namespace serialtest
