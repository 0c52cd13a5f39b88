// bench_floor: the least a program can do with the board's traffic, the floor that bench_e2e
// sets beside Quindle.
//
// It exists so that Quindle's CPU time and round trip have something to be measured against on
// the same machine and the same traffic: what reading, decoding and answering the board costs
// when nothing else is done. It opens the port as Quindle's serial driver does (the same open
// flags, lock, exclusive mode and line settings: raw 8N1 at 19200 baud, non-blocking; the lock
// file and the search for other users, which cost only at the open, are left out), waits in
// poll() and reads each burst once as it arrives, one read of up to 2048 bytes a wake-up, as
// the driver does. The bytes go to the project's own decoder (TDeviceLink), which answers
// every idle report with the idle reply as the window does. It draws nothing and keeps no
// timer.
//
// Usage: bench_floor PORT. It prints "ready" once the port is open. Every byte on its standard
// input is answered with one line of figures on standard output, and so are SIGTERM and SIGINT,
// which end it, as does the end of its input:
//   frames N cpu_ms T switches N reads N bytes N replies N
// cpu_ms is user + system time from getrusage, switches its voluntary and involuntary context
// switches (about its wake-ups), reads the reads of the port.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include "devicelink.h"

namespace {

volatile std::sig_atomic_t ending = 0;

void onend(int) {
    ending = 1;
}

// The driver's line settings: raw 8N1 without flow control, a read returns what has arrived.
bool configure(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                           ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | TOSTOP);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return ::cfsetispeed(&t, B19200) == 0 && ::cfsetospeed(&t, B19200) == 0 &&
           ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// Writes as the driver's send does: on a full output it waits for room, here at most 4 s.
class FloorPort : public quindle::TCommPortDriverBase {
public:
    explicit FloorPort(int fd) : fd_(fd) {}
    bool open() override { return fd_ >= 0; }
    void close() override {}
    bool isopen() const override { return fd_ >= 0; }
    std::int32_t send(const void* data, std::int32_t size) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        std::int32_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::write(fd_, p + sent, std::size_t(size - sent));
            if (n > 0) {
                sent += std::int32_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                return -sent;
            pollfd pf{fd_, POLLOUT, 0};
            if (::poll(&pf, 1, 4000) <= 0)
                return -sent;
        }
        return sent;
    }

private:
    int fd_;
};

// The decoder with nothing behind its hooks: no lamps, no texts, no drawing; it counts frames
// and the replies the port took.
class Floor : public quindle::TDeviceLink {
public:
    explicit Floor(int fd) : port_(fd) {
        // The window's start values, so the replies are the window's.
        vrange = 1;
        timebase = 3;
    }
    void Timer() override { ++frames; }

    std::uint64_t frames = 0, replies = 0;

protected:
    quindle::TCommPortDriverBase& commport() override { return port_; }
    void setlamp(quindle::Lamp, bool) override {}
    void setstatustext(std::string_view) override {}
    void setleveltext(std::string_view) override {}
    void setvoltstext(std::string_view) override {}
    std::string decimalseparator() const override { return "."; }
    void replysent(const std::uint8_t*, std::int32_t size) override { replies += size == 2; }

private:
    FloorPort port_;
};

// Opens the device as the driver does; -1 with a line on stderr when it cannot.
int openport(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path);
        return -1;
    }
    int excl = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (::ioctl(fd, TIOCGEXCL, &excl) == 0 && excl)) {
        std::fprintf(stderr, "%s: in use\n", path);
        ::close(fd);
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    if (!configure(fd)) {
        std::perror(path);
        ::close(fd);
        return -1;
    }
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &dtr);
    ::ioctl(fd, TIOCMBIC, &rts);
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

void report(const Floor& floor, std::uint64_t reads, std::uint64_t bytes) {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const double cpums = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
                         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    std::printf("frames %llu cpu_ms %.3f switches %ld reads %llu bytes %llu replies %llu\n",
                static_cast<unsigned long long>(floor.frames), cpums, u.ru_nvcsw + u.ru_nivcsw,
                static_cast<unsigned long long>(reads), static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(floor.replies));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: bench_floor PORT\n");
        return 2;
    }
    // The ending signals are let through only inside ppoll, so one cannot slip in between the
    // test of the flag and the wait.
    sigset_t ends, waiting;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    sigprocmask(SIG_BLOCK, &ends, &waiting);
    struct sigaction action {};
    action.sa_handler = onend;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const int fd = openport(argv[1]);
    if (fd < 0)
        return 1;
    Floor floor(fd);
    std::printf("ready\n");
    std::fflush(stdout);

    std::uint8_t chunk[2048];
    std::uint64_t reads = 0, bytes = 0;
    pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (!ending) {
        const int r = ::ppoll(fds, 2, nullptr, &waiting);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            std::perror("ppoll");
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            ++reads;
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                bytes += std::uint64_t(n);
                floor.CommPortDriverReceiveData(nullptr, chunk, std::int32_t(n));
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            std::fprintf(stderr, "%s: hung up\n", argv[1]);
            return 1;
        }
        if (fds[1].revents) {
            char c[64];
            const ssize_t n = ::read(STDIN_FILENO, c, sizeof c);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i)
                report(floor, reads, bytes);
        }
    }
    report(floor, reads, bytes);
    return 0;
}
