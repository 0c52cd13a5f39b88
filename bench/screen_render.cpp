// Benchmark of one frame of the scope screen, and of the snapshot bytes, printing medians.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bmpfile.h"
#include "framerenderer.h"

#ifdef QUINDLE_GOOGLE_BENCHMARK
#include <benchmark/benchmark.h>
#endif

namespace {

// A sine with noise: steep and shallow segments, like a real capture.
TScopeState framestate(bool showtext) {
    TScopeState s;
    s.showtext = showtext;
    s.triglevel = 127;
    s.timebase = 3;
    s.vcur1 = 185;
    s.vcur2 = 40;
    s.hcur1 = 30;
    s.hcur2 = 200;
    std::mt19937 rng(42);
    for (int i = 0; i < 240; ++i)
        s.samples[i] = std::uint8_t(
            std::clamp(128.0 + 100.0 * std::sin(i * 0.13) + double(rng() % 21) - 10.0, 0.0, 255.0));
    return s;
}

} // namespace

#ifdef QUINDLE_GOOGLE_BENCHMARK

static void BM_renderframe(benchmark::State& state) {
    const TScopeState s = framestate(state.range(0) != 0);
    quindle::Bitmap screen = quindle::blankscreen();
    for (auto _ : state) {
        auto readouts = quindle::renderframe(screen, s, "5 V");
        benchmark::DoNotOptimize(readouts);
        benchmark::DoNotOptimize(screen.row(0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_renderframe)
    ->ArgName("showtext")
    ->Arg(1)
    ->Arg(0)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

static void BM_bmpfilebytes(benchmark::State& state) {
    quindle::Bitmap screen = quindle::blankscreen();
    quindle::renderframe(screen, framestate(true), "5 V");
    for (auto _ : state) {
        auto bytes = quindle::bmpfilebytes(screen);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_bmpfilebytes)->Repetitions(15)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();

#else

// Without Google Benchmark: the median of 101 batches, each timed over many calls.
template <class F> double mediannanoseconds(F&& f) {
    using clock = std::chrono::steady_clock;
    constexpr int batches = 101, calls = 200;
    std::vector<double> perbatch;
    for (int b = 0; b < batches; ++b) {
        const auto t0 = clock::now();
        for (int i = 0; i < calls; ++i)
            f();
        perbatch.push_back(std::chrono::duration<double, std::nano>(clock::now() - t0).count() /
                           calls);
    }
    std::nth_element(perbatch.begin(), perbatch.begin() + batches / 2, perbatch.end());
    return perbatch[batches / 2];
}

int main() {
    quindle::Bitmap screen = quindle::blankscreen();
    volatile int sink = 0;
    for (bool showtext : {true, false}) {
        const TScopeState s = framestate(showtext);
        const double ns = mediannanoseconds([&] {
            quindle::renderframe(screen, s, "5 V");
            sink = sink + screen.pixel(0, 0);
        });
        std::printf("renderframe showtext=%d: median %.0f ns per frame\n", int(showtext), ns);
    }
    quindle::renderframe(screen, framestate(true), "5 V");
    const double ns = mediannanoseconds([&] { sink = sink + quindle::bmpfilebytes(screen)[118]; });
    std::printf("bmpfilebytes: median %.0f ns per file\n", ns);
    return 0;
}

#endif
