// Values in scaled units for reading: prefixes, digits, the separator and the carries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "units.h"

namespace {

using quindle::Unit;

// The expected text keeps four significant digits by moving both prefix and decimals: 48076.92 Hz
// becomes 48.08 kHz, with two decimals because two digits stand before the separator. Volts go no
// lower than milli here, so 0.0003922 V reads 0.392 mV with three decimals, and zero is a bare 0
// in the base unit.
TEST(Units, ValuesReadInScaledUnitsWithFourDigits) {
    struct Case {
        double value;
        Unit unit;
        const char* separator;
        const char* text;
    };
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
        // Rounding carries into the next prefix or into another digit.
        {0.99996, Unit::volt, ".", "1.000 V"},
        {9.9996, Unit::volt, ".", "10.00 V"},
        {999.96e-6, Unit::second, ".", "1.000 ms"},
        {99.996, Unit::hertz, ".", "100.0 Hz"},
        // A separator of more than one byte goes in whole.
        {2.5, Unit::volt, "\u066b", "2\u066b500 V"},
    };
    // The rows have no names, so a failure prints the value to tell which one it was.
    for (const Case& c : cases)
        EXPECT_EQ(quindle::formatquantity(c.value, c.unit, c.separator), c.text) << c.value;
}

// An empty optional, infinity and NaN must all end in the same dash, without a unit.
TEST(Units, WhatCannotBeMeasuredReadsAsADash) {
    EXPECT_EQ(quindle::formatquantity(std::nullopt, Unit::hertz, "."), "\u2014");
    // A filled optional takes the ordinary path, so the dash above comes from the missing value
    // and not from the argument type.
    EXPECT_EQ(quindle::formatquantity(std::optional<double>(2.0), Unit::hertz, "."), "2.000 Hz");
    EXPECT_EQ(quindle::formatquantity(std::numeric_limits<double>::infinity(), Unit::hertz, "."),
              "\u2014");
    EXPECT_EQ(quindle::formatquantity(std::nan(""), Unit::volt, "."), "\u2014");
    EXPECT_EQ(quindle::formatpercent(std::nan(""), "."), "\u2014");
}

// The argument is a fraction, not a percentage: 0.25 is multiplied by 100 and reads 25.0 %.
TEST(Units, PercentagesWithOneDecimal) {
    EXPECT_EQ(quindle::formatpercent(0.25, "."), "25.0 %");
    EXPECT_EQ(quindle::formatpercent(0.7, ","), "70,0 %");
    EXPECT_EQ(quindle::formatpercent(1, "."), "100.0 %");
    EXPECT_EQ(quindle::formatpercent(0.33333, "."), "33.3 %");
}

} // namespace
