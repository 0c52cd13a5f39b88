// Prints the CPU time the serial driver costs while silent and while its device is lost, and
// the delay from a byte written on the board's side to its delivery.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "commportdriver.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Sums user and system time of the whole process, so work done on any other thread counts as well
// as the main one.
double cpuseconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// Runs the event loop for the given time; the process CPU time spent, in milliseconds.
double cpuover(int ms) {
    const double before = cpuseconds();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuseconds() - before) * 1000.0;
}

// Picks the nearest rank from a sorted copy, leaving the caller's order alone: for 2000 values, p
// = 0.5 gives index 1000 and p = 0.99 index 1979. v must not be empty, as size() - 1 would wrap
// around.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so the divisions by seconds below
    // never meet zero.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int rounds = 2000;

    // The master end plays the board; the slave end is the device the driver opens by its name.
    int master = -1, slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    // Raw mode keeps the terminal layer from echoing, translating or holding back bytes until a
    // newline; the latency rounds send every byte value, control characters included.
    termios raw{};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
    ::close(slave);
    ::setenv("QUINDLE_COM2", name, 1);

    TCommPortDriver driver;
    std::vector<clock_type::time_point> arrivals;
    // Stores one time per byte, so a delivery of several bytes adds several equal or nearly equal
    // entries.
    driver.OnReceiveData = [&](void*, const void*, std::int32_t size) {
        for (std::int32_t i = 0; i < size; ++i)
            arrivals.push_back(clock_type::now());
    };
    if (!driver.open()) {
        std::fprintf(stderr, "cannot open %s\n", name);
        return 1;
    }
    std::printf("device %s, %d s per phase, %d latency rounds\n", name, seconds, rounds);

    // Dividing milliseconds by seconds * 10 gives percent of one core: 30 ms over 3 s is 1%.
    const double silent = cpuover(seconds * 1000);
    std::printf("open and silent: CPU %.2f ms in %d s (%.3f%%)\n", silent, seconds,
                silent / (seconds * 10.0));

    // One byte at a time, each written once the one before has arrived.
    std::vector<double> latency;
    latency.reserve(rounds);
    for (int i = 0; i < rounds; ++i) {
        arrivals.clear();
        const char b = char(i);
        // Taken before the write, so the latency includes the system call itself.
        const auto sent = clock_type::now();
        if (::write(master, &b, 1) != 1) {
            std::perror("write");
            return 1;
        }
        // Sleeps between events rather than spinning; a byte that never arrives would keep the
        // loop here forever.
        while (arrivals.empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        latency.push_back(std::chrono::duration<double, std::micro>(arrivals[0] - sent).count());
    }
    std::printf("latency master write -> OnReceiveData: median %.1f us, p99 %.1f us, max %.1f us\n",
                percentile(latency, 0.5), percentile(latency, 0.99),
                *std::max_element(latency.begin(), latency.end()));

    // The board goes away: the link stays open and retries every ReconnectDelay.
    ::close(master);
    {
        // Waits until the driver has noticed the loss, checking every millisecond, so that the
        // phase measured next holds only the time spent disconnected.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!driver.connected())
                loop.quit();
        });
        poll.start(1);
        loop.exec();
    }
    const std::uint64_t reads = driver.readcalls();
    const double lost = cpuover(seconds * 1000);
    std::printf("device lost (retry every %d ms): CPU %.2f ms in %d s (%.3f%%), "
                "read calls %llu, link open %s\n",
                driver.ReconnectDelay, lost, seconds, lost / (seconds * 10.0),
                static_cast<unsigned long long>(driver.readcalls() - reads),
                driver.isopen() ? "yes" : "no");
    driver.close();
    return 0;
}
