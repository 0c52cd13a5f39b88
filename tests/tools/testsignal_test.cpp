// The test signal: waveform shapes, the rising-edge trigger and how range and timebase shape
// the captured frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "testsignal.h"

namespace quindle::simboard {
namespace {

constexpr Waveform allwaveforms[] = {Waveform::sine, Waveform::square, Waveform::triangle,
                                     Waveform::sine2};

bool continuous(Waveform w) {
    return w != Waveform::square;
}

int peaktopeak(const Frame& f) {
    auto [lo, hi] = std::minmax_element(f.begin(), f.end());
    return int(*hi) - int(*lo);
}

// Mean distance in samples between upward crossings of a level.
double periodinsamples(const Frame& f, int level) {
    std::vector<int> ups;
    for (int i = 1; i < framesamples; ++i) {
        if (f[i - 1] < level && f[i] >= level)
            ups.push_back(i);
    }
    if (ups.size() < 2)
        return 0.0;
    return double(ups.back() - ups.front()) / double(ups.size() - 1);
}

// Magnitude of DFT bin k of the frame.
double binmagnitude(const Frame& f, int k) {
    std::complex<double> sum;
    for (int i = 0; i < framesamples; ++i)
        sum += double(f[i]) * std::polar(1.0, -2.0 * std::numbers::pi * k * i / framesamples);
    return std::abs(sum);
}

TEST(TestSignal, WaveformNames) {
    EXPECT_EQ(waveformnamed("sine"), Waveform::sine);
    EXPECT_EQ(waveformnamed("square"), Waveform::square);
    EXPECT_EQ(waveformnamed("triangle"), Waveform::triangle);
    EXPECT_EQ(waveformnamed("sine2"), Waveform::sine2);
    EXPECT_FALSE(waveformnamed("Sine"));
    EXPECT_FALSE(waveformnamed(""));
}

TEST(TestSignal, WaveformsSpanMinusOneToOne) {
    for (Waveform w : allwaveforms) {
        double lo = 2.0, hi = -2.0;
        for (int i = 0; i < 6000; ++i) {
            const double v = waveformvalue(w, i / 6000.0);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_NEAR(lo, -1.0, 1e-6) << int(w);
        EXPECT_NEAR(hi, 1.0, 1e-6) << int(w);
    }
    EXPECT_DOUBLE_EQ(waveformvalue(Waveform::sine, 0.25), 1.0);
    EXPECT_DOUBLE_EQ(waveformvalue(Waveform::triangle, 0.0), -1.0);
    EXPECT_DOUBLE_EQ(waveformvalue(Waveform::triangle, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(waveformvalue(Waveform::square, 0.49), 1.0);
    EXPECT_DOUBLE_EQ(waveformvalue(Waveform::square, 0.5), -1.0);
    EXPECT_NEAR(waveformvalue(Waveform::sine2, 1.0 / 6.0), 1.0, 1e-12);
    // Phases outside 0..1 are taken modulo one period.
    EXPECT_DOUBLE_EQ(waveformvalue(Waveform::triangle, 2.25),
                     waveformvalue(Waveform::triangle, 0.25));
    EXPECT_DOUBLE_EQ(waveformvalue(Waveform::square, -0.25), -1.0);
}

TEST(TestSignal, RisingCrossingIsWhereTheWaveformRisesThroughTheLevel) {
    for (Waveform w : allwaveforms) {
        for (double x = -0.99; x <= 1.0; x += 0.03) {
            const auto phase = risingcrossing(w, x);
            ASSERT_TRUE(phase) << int(w) << " " << x;
            EXPECT_GE(*phase, 0.0);
            EXPECT_LT(*phase, 1.0);
            EXPECT_GE(waveformvalue(w, *phase), x) << int(w) << " " << x;
            EXPECT_LT(waveformvalue(w, *phase - 1e-9), x) << int(w) << " " << x;
            if (continuous(w)) {
                EXPECT_NEAR(waveformvalue(w, *phase), x, 1e-6) << int(w) << " " << x;
            }
            // Rising: a little later the waveform is higher, unless it is at its top.
            if (continuous(w) && x < 0.9) {
                EXPECT_GT(waveformvalue(w, *phase + 0.01), x) << int(w) << " " << x;
            }
        }
        EXPECT_TRUE(risingcrossing(w, 0.999999)) << int(w);
        EXPECT_FALSE(risingcrossing(w, -1.0)) << int(w);
        EXPECT_FALSE(risingcrossing(w, 1.01)) << int(w);
    }
    // The square wave rises at the start of its period, the triangle a quarter later for 0.
    EXPECT_NEAR(*risingcrossing(Waveform::square, 0.3), 0.0, 1e-9);
    EXPECT_NEAR(*risingcrossing(Waveform::triangle, 0.0), 0.25, 1e-9);
    EXPECT_NEAR(*risingcrossing(Waveform::sine, -0.5), 11.0 / 12.0, 1e-9);
}

TEST(TestSignal, SamplePeriodsOfTheTimebases) {
    const double expected[] = {10.4e-6, 20.5e-6, 50e-6, 100e-6, 200e-6, 500e-6, 1e-3};
    for (int t = 0; t < 7; ++t)
        EXPECT_NEAR(sampleperiod(t), expected[t], expected[t] * 1e-12) << t;
}

TEST(TestSignal, LevelsAreOnTheWindowsScale) {
    // Level L reads as L x full scale / 255 in the window: 0 V is level 0 at every range.
    const double fullscale[] = {0.5, 5.0, 10.0, 20.0};
    for (int v = 0; v < 4; ++v) {
        EXPECT_DOUBLE_EQ(levelofvolts(0.0, v), 0.0) << v;
        EXPECT_DOUBLE_EQ(levelofvolts(fullscale[v], v), 255.0) << v;
        EXPECT_DOUBLE_EQ(levelofvolts(fullscale[v] / 5, v), 51.0) << v;
        EXPECT_DOUBLE_EQ(levelofvolts(-fullscale[v], v), -255.0) << v; // clipped by the capture
    }
}

TEST(TestSignal, SwingFollowsTheAmplifierRange) {
    // The default 2.5 V +- 2 V, one level being full scale / 255: 204 levels around the middle
    // at 5 V, 102 at 10 V and 51 at 20 V. At 0.5 V all of it lies above full scale.
    const SignalSettings signal;
    struct Row {
        int vrange, lo, hi;
    };
    const Row rows[] = {{0, 255, 255}, {1, 26, 230}, {2, 13, 115}, {3, 6, 57}};
    for (const Row& row : rows) {
        const Frame f = captureframe(signal, row.vrange, 0, 127);
        EXPECT_NEAR(*std::min_element(f.begin(), f.end()), row.lo, 1) << row.vrange;
        EXPECT_NEAR(*std::max_element(f.begin(), f.end()), row.hi, 1) << row.vrange;
    }
}

TEST(TestSignal, OffsetMovesTheMidLevelAndTheSignalClipsAtBothEnds) {
    // At 5 V one volt is 51 levels, and the 2 V peak 102.
    struct Row {
        double offset;
        int lo, hi;
    };
    const Row rows[] = {
        {2.5, 26, 230}, {4.0, 102, 255}, {1.0, 0, 153}, {-3.0, 0, 0}, {9.0, 255, 255}};
    for (const Row& row : rows) {
        SignalSettings signal;
        signal.offset = row.offset;
        const Frame f = captureframe(signal, 1, 0, 127);
        EXPECT_NEAR(*std::min_element(f.begin(), f.end()), row.lo, 1) << row.offset;
        EXPECT_NEAR(*std::max_element(f.begin(), f.end()), row.hi, 1) << row.offset;
    }

    SignalSettings flat;
    flat.offset = 1.0;
    flat.amplitude = 0.0;
    const Frame f = captureframe(flat, 1, 0, 127);
    EXPECT_TRUE(std::all_of(f.begin(), f.end(), [](int s) { return s == 51; }));
}

TEST(TestSignal, PeriodInSamplesFollowsTheTimebase) {
    const SignalSettings signal; // 1 kHz
    const double expected[] = {1e-3 / 10.4e-6, 1e-3 / 20.5e-6, 20.0, 10.0, 5.0};
    for (Waveform w : allwaveforms) {
        SignalSettings s = signal;
        s.waveform = w;
        for (int t = 0; t < 5; ++t)
            EXPECT_NEAR(periodinsamples(captureframe(s, 1, t, 127), 150), expected[t], 0.5)
                << int(w) << " timebase " << t;
    }
    SignalSettings slow;
    slow.frequency = 50.0;
    EXPECT_NEAR(periodinsamples(captureframe(slow, 1, 5, 127), 150), 40.0, 0.5);
    EXPECT_NEAR(periodinsamples(captureframe(slow, 1, 6, 127), 150), 20.0, 0.5);
}

TEST(TestSignal, FirstSampleIsAtTheTriggerLevelOnARisingEdge) {
    for (Waveform w : allwaveforms) {
        SignalSettings signal;
        signal.waveform = w;
        for (int vrange : {1, 2}) {
            for (int trigger : {40, 90, 127, 128, 160, 200}) {
                const Frame f = captureframe(signal, vrange, 0, std::uint8_t(trigger));
                const int lo = *std::min_element(f.begin(), f.end());
                const int hi = *std::max_element(f.begin(), f.end());
                if (trigger <= lo || trigger > hi)
                    continue; // never crossed: checked below
                const std::string where = std::to_string(int(w)) + " range " +
                                          std::to_string(vrange) + " trigger " +
                                          std::to_string(trigger);
                if (continuous(w)) {
                    EXPECT_GE(f[0], trigger) << where;
                    EXPECT_LE(f[0], trigger + 1) << where;
                    EXPECT_GT(f[2], f[0]) << where;
                } else {
                    EXPECT_EQ(f[0], hi) << where; // the sample right after the rising edge
                }
            }
        }
    }
}

TEST(TestSignal, TriggerOutsideTheSwingStillGivesAFrame) {
    // At 20 V the 2.5 V +- 2 V signal spans levels 6..57 around 32: 200 is never reached, 0
    // never crossed.
    const SignalSettings signal;
    for (int trigger : {0, 200, 255}) {
        const Frame f = captureframe(signal, 3, 0, std::uint8_t(trigger));
        EXPECT_EQ(f[0], 32) << trigger; // sine from phase 0, at its mid level
        EXPECT_NEAR(peaktopeak(f), 51, 1) << trigger;
    }
}

TEST(TestSignal, HarmonicContentOfEachWaveform) {
    // Timebase 2 holds 12 periods of 1 kHz in 240 samples: the fundamental is bin 12.
    struct Row {
        Waveform w;
        double second, third; // relative to the fundamental
    };
    const Row rows[] = {
        {Waveform::sine, 0.0, 0.0},
        {Waveform::sine2, 0.5, 0.0},
        {Waveform::square, 0.0,
         std::sin(std::numbers::pi / 20) / std::sin(3 * std::numbers::pi / 20)},
        {Waveform::triangle, 0.0, 1.0 / 9.0},
    };
    for (const Row& row : rows) {
        SignalSettings signal;
        signal.waveform = row.w;
        signal.amplitude = 1.0;
        const Frame f = captureframe(signal, 1, 2, 127);
        const double h1 = binmagnitude(f, 12);
        EXPECT_NEAR(binmagnitude(f, 24) / h1, row.second, 0.03) << int(row.w);
        EXPECT_NEAR(binmagnitude(f, 36) / h1, row.third, 0.03) << int(row.w);
    }
}

} // namespace
} // namespace quindle::simboard
