// The acquisition settings: amplifier ranges and timebases, with their labels and scales.
#pragma once

#include <array>
#include <cstdint>

namespace quindle {

// Columns: label shown in StaticText1, full-scale volts of the voltage readout.
struct AmplifierRange {
    const char* label;
    long double fullscale;
};

inline constexpr std::array<AmplifierRange, 4> amplifierranges{{
    {"0.5 V", 0.5L},
    {"5 V", 5.0L},
    {"10 V", 10.0L},
    {"20 V", 20.0L},
}};

// Hertz per spectrum bin for a sample period T in seconds: 1 / (128 T) in extended precision,
// with T itself first rounded to extended (the L literal) and the quotient rounded again.
constexpr long double hertzperbin(long double period) {
    return 1.0L / (128.0L * period);
}

// Columns: sample-time label shown in StaticText2, span text drawn on the screen (240 samples),
// x of the span text, hertz per bin. Indices 0 and 1 run at 10.4 us and 20.5 us, not at the
// labelled 10 us and 20 us, and their hertz per bin follow the real periods.
struct Timebase {
    const char* label;
    const char* span;
    int spanx;
    long double hzperbin;
};

inline constexpr std::array<Timebase, 7> timebases{{
    {"10 us", "2.4 ms", 205, hertzperbin(10.4e-6L)},
    {"20 us", "4.8 ms", 205, hertzperbin(20.5e-6L)},
    {"50 us", " 12 ms", 205, hertzperbin(50e-6L)},
    {"100 us", " 24 ms", 205, hertzperbin(100e-6L)},
    {"200 us", " 48 ms", 207, hertzperbin(200e-6L)},
    {"500 us", "120 ms", 209, hertzperbin(500e-6L)},
    {"1 ms", "240 ms", 209, hertzperbin(1e-3L)},
}};

// Table rows by index, or nullptr for an index without a row.
inline const AmplifierRange* amplifierrange(std::int32_t index) {
    return index >= 0 && index < std::int32_t(amplifierranges.size()) ? &amplifierranges[index]
                                                                      : nullptr;
}
inline const Timebase* timebaseat(std::int32_t index) {
    return index >= 0 && index < std::int32_t(timebases.size()) ? &timebases[index] : nullptr;
}

} // namespace quindle
