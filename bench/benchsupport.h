// What the in-process benchmarks share: a port that takes every reply, and a median timer.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "commport.h"

namespace quindle::bench {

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

// The median time of runs calls of step(i), in nanoseconds.
inline double mediannanoseconds(int runs, const std::function<void(int)>& step) {
    std::vector<double> times(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        step(i);
        const auto t1 = std::chrono::steady_clock::now();
        times[std::size_t(i)] = std::chrono::duration<double, std::nano>(t1 - t0).count();
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[std::size_t(runs / 2)];
}

} // namespace quindle::bench
