// Median times of one 128-point transform and of one spectrum step, by a chrono harness.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "spectrumview.h"
#include "ufftunit.h"

namespace {

// Median over repeated batches of the time per call, in nanoseconds.
template <typename F> double median(F&& call, int batches = 31, int perbatch = 2000) {
    std::vector<double> t;
    for (int b = 0; b < batches; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perbatch; ++i)
            call();
        const std::chrono::duration<double, std::nano> d = std::chrono::steady_clock::now() - start;
        t.push_back(d.count() / perbatch);
    }
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    return t[t.size() / 2];
}

} // namespace

int main() {
    ufftunit::fftnorm = 1.0L / std::sqrt(7.0L);
    TScopeState state;
    std::mt19937 rng(7);
    for (auto& s : state.samples)
        s = std::uint8_t(rng());
    state.fftgain = 10;
    state.fftcursor = 12;
    state.timebase = 3;
    const quindle::Bitmap bfft = quindle::spectrumbackground();
    quindle::Bitmap image3 = bfft;

    ufftunit::fftarray re{}, im{};
    // The refill is part of each timed call here; it is a few hundred stores.
    const double fft = median([&] {
        for (int i = 1; i <= 128; ++i) {
            re[i] = state.samples[i];
            im[i] = 0.0L;
        }
        ufftunit::fft(re, im, 7, -1);
    });
    std::size_t sink = 0;
    const double stepns =
        median([&] { sink += quindle::spectrumstep(state, image3, bfft)->size(); });
    std::printf("fft 128 points (with refill): median %.0f ns\n", fft);
    std::printf("spectrum step:                median %.0f ns\n", stepns);
    return sink == 0;
}
