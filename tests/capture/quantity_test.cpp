// Quantities as text: the reading style's digits and carries, the tick style's trimmed digits
// and step-aware prefix, and the separator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "quantity.h"

namespace {

using quindle::formatreading;
using quindle::formattick;
using quindle::Unit;

// A reading takes the prefix that suits its size and keeps four significant digits: 127 * 5 / 255
// = 2.4902 gives "2.490 V". Zero stands as a bare 0 with the base unit.
TEST(ReadingStyle, ValuesReadInScaledUnitsWithFourDigits) {
    struct Case {
        double value;
        Unit unit;
        const char* separator;
        const char* text;
    };
    // Volts go no lower than milli here and decimals stop at three, so 0.0003922 V gives "0.392
    // mV" with only three significant digits. In the carry rows, 0.99996 V would be 999.96 mV,
    // which rounds to 1000 and so moves up to "1.000 V"; 9.9996 rounds to 10 and gives up a
    // decimal.
    const Case cases[] = {
        {127 * 5.0 / 255, Unit::volt, ".", "2.490 V"},
        {20, Unit::volt, ".", "20.00 V"},
        {0.5, Unit::volt, ".", "500.0 mV"},
        {5.0 / 255, Unit::volt, ".", "19.61 mV"},
        {0.5 / 255, Unit::volt, ".", "1.961 mV"},
        {0.0003922, Unit::volt, ".", "0.392 mV"},
        {0, Unit::volt, ".", "0 V"},
        {-1.5, Unit::volt, ",", "-1,500 V"},
        {-0.0196, Unit::volt, ",", "-19,60 mV"},
        {10.4e-6, Unit::second, ".", "10.40 \u00b5s"},
        {2.4e-3, Unit::second, ",", "2,400 ms"},
        {0.24, Unit::second, ".", "240.0 ms"},
        {1.5, Unit::second, ".", "1.500 s"},
        {0, Unit::second, ".", "0 s"},
        {751.2019230769, Unit::hertz, ".", "751.2 Hz"},
        {48076.92, Unit::hertz, ".", "48.08 kHz"},
        {4.1667, Unit::hertz, ".", "4.167 Hz"},
        {2.5e6, Unit::hertz, ".", "2.500 MHz"},
        {0, Unit::hertz, ".", "0 Hz"},
        // Rounding carries into the next prefix or into another digit.
        {0.99996, Unit::volt, ".", "1.000 V"},
        {9.9996, Unit::volt, ".", "10.00 V"},
        {999.96e-6, Unit::second, ".", "1.000 ms"},
        {99.996, Unit::hertz, ".", "100.0 Hz"},
        // A separator of more than one byte goes in whole.
        {2.5, Unit::volt, "\u066b", "2\u066b500 V"},
    };
    // The value is printed on failure to tell which row it was, and the remaining rows still run.
    for (const Case& c : cases)
        EXPECT_EQ(formatreading(c.value, c.unit, c.separator), c.text) << c.value;
}

// An empty optional, an infinity and a NaN all give the same dash, with no unit after it, while an
// optional that holds a value reads like a plain number.
TEST(ReadingStyle, WhatCannotBeMeasuredReadsAsADash) {
    EXPECT_EQ(formatreading(std::nullopt, Unit::hertz, "."), "\u2014");
    EXPECT_EQ(formatreading(std::optional<double>(2.0), Unit::hertz, "."), "2.000 Hz");
    EXPECT_EQ(formatreading(std::numeric_limits<double>::infinity(), Unit::hertz, "."), "\u2014");
    EXPECT_EQ(formatreading(std::nan(""), Unit::volt, "."), "\u2014");
    EXPECT_EQ(quindle::novalue, "\u2014");
}

TEST(TickStyle, ScaleToReadableUnitsWithAtMostFourDigits) {
    // The step is the distance between ticks and matters in the rows for zero, which has no size
    // to choose a prefix by: a step of 2.4e-3 s gives "0 ms", 249.6e-6 s gives "0 µs", and a step
    // of 0 leaves the base unit.
    struct Row {
        double value;
        Unit unit;
        double step;
        const char* text;
    } rows[] = {
        {249.6e-6, Unit::second, 0, "249.6 \u00b5s"},
        {0.0012, Unit::second, 0, "1.2 ms"},
        {0.9999999e-3, Unit::second, 0, "1 ms"}, // rounds before the prefix is chosen
        {0.24, Unit::second, 0, "240 ms"},
        {2.5, Unit::second, 0, "2.5 s"},
        {-0.012, Unit::second, 0, "-12 ms"},
        {0, Unit::second, 249.6e-6, "0 \u00b5s"},
        {0, Unit::second, 2.4e-3, "0 ms"},
        {0, Unit::second, 0, "0 s"},
        {0, Unit::volt, 0, "0 V"},
        {0, Unit::volt, 62.5e-3, "0 mV"},
        {0.0625, Unit::volt, 0, "62.5 mV"},
        {0.7843137, Unit::volt, 0, "784.3 mV"},
        {1.875, Unit::volt, 0, "1.875 V"},
        {-3.137255, Unit::volt, 0, "-3.137 V"},
        {20, Unit::volt, 0, "20 V"},
        {83.3333, Unit::hertz, 0, "83.33 Hz"},
        {96153.85, Unit::hertz, 0, "96.15 kHz"},
        {1000, Unit::hertz, 0, "1 kHz"},
    };
    // Four digits are the upper limit, not a fixed count: 0.7843137 V is cut to "784.3 mV", while
    // 0.0012 s loses its zeros and becomes "1.2 ms".
    for (const Row& r : rows)
        EXPECT_EQ(formattick(r.value, r.unit, ".", r.step), r.text) << r.value;
    // These calls leave the step out, which a nonzero value does not need for its prefix.
    EXPECT_EQ(formattick(1.248e-3, Unit::second, ","), "1,248 ms");
    // The separator takes two bytes in UTF-8, and trimming the zeros after the 5 must leave it
    // whole.
    EXPECT_EQ(formattick(2.5, Unit::volt, "\u066b"), "2\u066b5 V");
    EXPECT_EQ(formattick(std::nan(""), Unit::volt, "."), "\u2014");
}

// One value in each style: the reading keeps four digits whatever the value, the tick drops
// the zeros at the end and takes the prefix of its step for zero.
TEST(QuantityStyles, AReadingKeepsFourDigitsWhereATickDropsTrailingZeros) {
    // Both texts come from the same value and unit; the step goes to the tick alone. For 0 s with
    // a step of 2.4e-3 the reading is therefore "0 s" and the tick "0 ms".
    struct Row {
        double value;
        Unit unit;
        double step;
        const char *reading, *tick;
    } rows[] = {
        {20, Unit::volt, 2.5, "20.00 V", "20 V"},
        {1.25, Unit::volt, 0.625, "1.250 V", "1.25 V"},
        {0, Unit::second, 2.4e-3, "0 s", "0 ms"},
        {15e-3, Unit::second, 2.4e-3, "15.00 ms", "15 ms"},
        {1000, Unit::hertz, 0, "1.000 kHz", "1 kHz"},
        {249.6e-6, Unit::second, 249.6e-6, "249.6 \u00b5s", "249.6 \u00b5s"},
    };
    // The styles agree where the fourth digit is not a zero, as in 249.6 µs, and part where it is:
    // 1000 Hz reads "1.000 kHz" but ticks as "1 kHz".
    for (const Row& r : rows) {
        EXPECT_EQ(formatreading(r.value, r.unit, "."), r.reading) << r.value;
        EXPECT_EQ(formattick(r.value, r.unit, ".", r.step), r.tick) << r.value;
    }
}

} // namespace
