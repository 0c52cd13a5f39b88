// The board's side of the end-to-end benchmarks: helpers and the frames the board writes.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <thread>

#include "e2e.h"

namespace quindle::bench {

double ms(std::int64_t ns) {
    return double(ns) / 1e6;
}

void sleepms(int n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(n));
}

// Nearest rank on a sorted copy, p from 0 to 1. With ten values, p = 0.5 gives index int(4.5 +
// 0.5) = 5, the sixth smallest. No values give 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

std::string loadaverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// User + system time of another process from /proc, in milliseconds (clock-tick resolution).
double proccpums(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last one.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields after the command name start with the state, field 3; utime and stime are 14, 15.
    std::vector<std::string> fields;
    // Skips the parenthesis and the space after it, so fields[0] is field 3 and field 14 lands at
    // index 11.
    std::size_t at = close + 2;
    while (at < text.size()) {
        const std::size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    if (fields.size() < 13)
        return -1;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * 1000.0 / ticks;
}

// Reads exactly size bytes within the time; false on time-out or end.
bool readexact(int fd, void* data, std::size_t size, int timeoutms) {
    auto* p = static_cast<char*>(data);
    // One deadline for the whole read, however many pieces the bytes come in.
    const std::int64_t end = monotonicns() + std::int64_t(timeoutms) * msns;
    while (size > 0) {
        const std::int64_t left = (end - monotonicns()) / msns;
        if (left < 0)
            return false;
        pollfd pf{fd, POLLIN, 0};
        // The extra millisecond keeps poll from returning at once, and the loop from spinning,
        // when less than a millisecond is left.
        const int r = ::poll(&pf, 1, int(left) + 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            continue;
        if (r < 0)
            return false;
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// Waits for a child to end; its exit status, or -1 when it had to be killed.
int reap(pid_t pid, int timeoutms) {
    const std::int64_t end = monotonicns() + std::int64_t(timeoutms) * msns;
    int status = 0;
    for (;;) {
        // Polled without blocking, every 2 ms, so that the deadline can be kept. A child ended by
        // a signal also gives -1.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0)
            return -1;
        if (monotonicns() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        sleepms(2);
    }
}

// One set shared by the whole process, handed out by reference; a forked child goes through it to
// close its copies before exec, as XDisplay does.
std::set<int>& boardfds() {
    static std::set<int> fds;
    return fds;
}

// The bytes of one frame as the board sends it; the phase makes each frame's trace different.
std::vector<std::uint8_t> framebytes(double phase) {
    std::vector<std::uint8_t> f{'P', 'T', 'R'};
    for (int i = 0; i < 240; ++i) {
        // Three cycles over 240 samples, 80 samples each. The phase counts in whole cycles, and
        // the samples stay within 28 to 228; at phase 0, sample 20 is the first peak, 228.
        const double x = 2 * M_PI * (3.0 * i / 240 + phase);
        f.push_back(std::uint8_t(std::lround(128 + 100 * std::sin(x))));
    }
    f.push_back('F');
    return f;
}

// Distinct frames back to back, to be written round and round.
std::vector<std::uint8_t> framestream() {
    std::vector<std::uint8_t> bytes;
    // Phases 0, 0.02 up to 0.98, in 50 * 244 = 12200 bytes; going round from the last frame to the
    // first is the same phase step as between neighbours.
    const int distinct = 50;
    for (int k = 0; k < distinct; ++k) {
        const std::vector<std::uint8_t> f = framebytes(double(k) / distinct);
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    return bytes;
}

// Every frame has phase 0, so only the noise differs between them. The fixed seed gives the same
// bytes on every run.
std::vector<std::uint8_t> steadystream() {
    std::vector<std::uint8_t> bytes;
    std::uint32_t noise = 1;
    for (int k = 0; k < 50; ++k) {
        std::vector<std::uint8_t> f = framebytes(0);
        // Samples only: the three letters before them and the closing F must stay intact.
        for (std::size_t i = 3; i < 243; ++i) {
            // A level down, none or up, from a small congruential generator.
            noise = noise * 1664525u + 1013904223u;
            f[i] = std::uint8_t(int(f[i]) + int(noise >> 30) % 3 - 1);
        }
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    return bytes;
}

bool pacedwrite(int fd, int ms, int burstms) {
    return pacedwrite(fd, ms, burstms, framestream());
}

bool pacedwrite(int fd, int ms, int burstms, const std::vector<std::uint8_t>& bytes) {
    return pacedwrite(std::vector<int>{fd}, ms, burstms, bytes);
}

bool pacedwrite(const std::vector<int>& fds, int ms, int burstms,
                const std::vector<std::uint8_t>& bytes) {
    // Where each line is in the bytes and how many it took: a full pty takes fewer.
    struct Written {
        std::size_t at = 0;
        std::uint64_t sent = 0;
    };
    std::vector<Written> lines(fds.size());
    const std::int64_t t0 = monotonicns();
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    while (monotonicns() - t0 < std::int64_t(ms) * msns) {
        const std::uint64_t due = std::uint64_t((monotonicns() - t0) * 1920 / 1000000000);
        for (std::size_t k = 0; k < fds.size(); ++k) {
            Written& w = lines[k];
            while (w.sent < due) {
                const std::size_t n = std::min<std::size_t>(due - w.sent, bytes.size() - w.at);
                const ssize_t got = ::write(fds[k], bytes.data() + w.at, n);
                if (got < 0 && errno != EAGAIN && errno != EINTR)
                    return false;
                if (got <= 0)
                    break;
                w.sent += std::uint64_t(got);
                w.at = (w.at + std::size_t(got)) % bytes.size();
            }
        }
        next.tv_nsec += burstms * msns;
        while (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    return true;
}

// Adds to written and moves at on rather than resetting them, so a later call resumes in mid-frame
// where this one stopped; fillhistory completes its last frame from at.
bool floodwrite(int fd, const std::vector<std::uint8_t>& bytes, std::int64_t ns,
                std::uint64_t& written, std::size_t& at, bool (*stopwhen)(void*), void* context) {
    const std::int64_t end = monotonicns() + ns;
    while (monotonicns() < end && !(stopwhen && stopwhen(context))) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n > 0) {
            written += std::uint64_t(n);
            at = (at + std::size_t(n)) % bytes.size();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            std::perror("write");
            return false;
        }
        // The wait is capped at 50 ms so that the deadline and stopwhen are looked at again even
        // while the line stays full.
        pollfd pf{fd, POLLOUT, 0};
        ::poll(&pf, 1, 50);
    }
    return true;
}

} // namespace quindle::bench
