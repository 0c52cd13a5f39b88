// Benchmark of one frame of the scope screen, and of the snapshot bytes, with Google Benchmark.
#include <algorithm>
#include <cmath>
#include <random>

#include "bmpfile.h"
#include "framerenderer.h"

#include <benchmark/benchmark.h>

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
    // The fixed seed gives the same noise in every run, so timings of different runs compare the
    // same trace.
    std::mt19937 rng(42);
    // The sine swings 28 to 228 and the noise adds -10 to +10, so levels stay within 18 to 238 and
    // the clamp to 0..255 does not flatten any peak.
    for (int i = 0; i < 240; ++i)
        s.samples[i] = std::uint8_t(
            std::clamp(128.0 + 100.0 * std::sin(i * 0.13) + double(rng() % 21) - 10.0, 0.0, 255.0));
    return s;
}

} // namespace

static void BM_renderframe(benchmark::State& state) {
    const TScopeState s = framestate(state.range(0) != 0);
    // Made once outside the loop, so its cost is not timed; each pass draws over the picture of
    // the pass before.
    quindle::Bitmap screen = quindle::blankscreen();
    for (auto _ : state) {
        auto readouts = quindle::renderframe(screen, s, "5 V");
        benchmark::DoNotOptimize(readouts);
        benchmark::DoNotOptimize(screen.row(0));
        // Makes the compiler treat the pixels as read, so it cannot drop their stores.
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
    // Drawn before the timed loop, so only the conversion to bytes is measured, on a screen with a
    // trace.
    quindle::renderframe(screen, framestate(true), "5 V");
    for (auto _ : state) {
        auto bytes = quindle::bmpfilebytes(screen);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_bmpfilebytes)->Repetitions(15)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
