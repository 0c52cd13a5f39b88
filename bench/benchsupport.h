// What the benchmarks share: a port that takes every reply, a median timer, a figure of
// /proc/self/status and the choice of a menu entry.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commport.h"

namespace quindle::bench {

// The value in kB of one "Name:   1234 kB" line of /proc/self/status; -1 without that line.
inline std::int64_t statuskb(const std::string& name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::atoll(line.c_str() + name.size() + 1);
    return -1;
}

// Triggers the action of the group whose data is this, as a click on its menu entry does;
// false when the group has none.
inline bool choose(QActionGroup* group, const QVariant& data) {
    for (QAction* a : group->actions())
        if (a->data() == data) {
            a->trigger();
            return true;
        }
    return false;
}

// A port that opens, takes every reply and delivers what the benchmark hands it.
class BenchPort : public quindle::TCommPortDriverBase {
public:
    bool open() override { return true; }
    void close() override {}
    bool isopen() const override { return true; }
    std::int32_t send(const void*, std::int32_t n) override { return n; }
    void receive(const std::uint8_t* data, std::int32_t size) { OnReceiveData(this, data, size); }
    void receive(const std::vector<std::uint8_t>& b) { receive(b.data(), std::int32_t(b.size())); }
};

// The median time of runs calls of step(i), in nanoseconds; before(i), when given, runs ahead of
// each call, outside the time taken.
inline double mediannanoseconds(int runs, const std::function<void(int)>& step,
                                const std::function<void(int)>& before = {}) {
    std::vector<double> times(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        if (before)
            before(i);
        const auto t0 = std::chrono::steady_clock::now();
        step(i);
        const auto t1 = std::chrono::steady_clock::now();
        times[std::size_t(i)] = std::chrono::duration<double, std::nano>(t1 - t0).count();
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[std::size_t(runs / 2)];
}

} // namespace quindle::bench
