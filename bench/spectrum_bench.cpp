// Median times of one 128-point transform and of one spectrum step, by Google Benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "spectrumview.h"
#include "ufftunit.h"

namespace {

TScopeState randomstate() {
    TScopeState state;
    std::mt19937 rng(7);
    for (auto& s : state.samples)
        s = std::uint8_t(rng());
    state.fftgain = 10;
    state.fftcursor = 12;
    state.timebase = 3;
    return state;
}

// Each call starts from the same frame: the input is copied back first, since a transform
// applied to its own output grows it by about 48 per call. BM_Refill times that copy alone.
template <bool transform> void refillandtransform(benchmark::State& bs) {
    ufftunit::fftnorm = ufftunit::startnorm();
    const TScopeState frame = randomstate();
    ufftunit::fftarray re0{}, re{}, im{};
    for (int i = 1; i <= 128; ++i)
        re0[i] = frame.samples[i];
    for (auto _ : bs) {
        std::copy(re0.begin() + 1, re0.begin() + 129, re.begin() + 1);
        std::fill(im.begin() + 1, im.begin() + 129, 0.0L);
        if constexpr (transform)
            ufftunit::fft(re, im, 7, -1);
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
        benchmark::ClobberMemory();
    }
}

void BM_Refill(benchmark::State& bs) {
    refillandtransform<false>(bs);
}
void BM_Fft128(benchmark::State& bs) {
    refillandtransform<true>(bs);
}

void BM_SpectrumStep(benchmark::State& bs) {
    ufftunit::fftnorm = ufftunit::startnorm();
    TScopeState state = randomstate();
    const quindle::Bitmap bfft = quindle::spectrumbackground();
    quindle::Bitmap image3 = bfft;
    for (auto _ : bs) {
        auto readout = quindle::spectrumstep(state, image3, bfft);
        benchmark::DoNotOptimize(readout);
        benchmark::DoNotOptimize(image3.row(0));
    }
}

} // namespace

BENCHMARK(BM_Refill)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_Fft128)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_SpectrumStep)->Repetitions(15)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
