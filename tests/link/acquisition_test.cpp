// The settings tables and the voltage readout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "acquisition.h"
#include "idlereport.h"

namespace {

using quindle::timebases;

TEST(Timebases, HertzPerBinAreTheExtendedValuesOfOneOver128T) {
    // Nearest extended values of the exact quotients 751.2019230769230769... (1/1.3312e-3)
    // and 381.0975609756097560... (1/2.624e-3): within half an ulp of them.
    const long double q0 = 751.20192307692307692307692L, q1 = 381.09756097560975609756097L;
    // An extended value has a 64-bit significand, so between 512 and 1024 one step is 2^(9-63) =
    // 2^-54, and between 256 and 512 it is 2^-55. A table stored in double would miss both bounds.
    EXPECT_LE(std::fabs(timebases[0].hzperbin - q0), 0.5L * 0x1p-54L);
    EXPECT_LE(std::fabs(timebases[1].hzperbin - q1), 0.5L * 0x1p-55L);
    EXPECT_EQ(timebases[2].hzperbin, 156.25L);
    EXPECT_EQ(timebases[3].hzperbin, 78.125L);
    EXPECT_EQ(timebases[4].hzperbin, 39.0625L);
    // These two rows sit one extended step above the exact 15.625 and 7.8125, and the readout
    // depends on it: 4 x 15.625 is 62.5, which would round to the even 62, while the stored value
    // gives 63.
    EXPECT_EQ(timebases[5].hzperbin, 15.625L + 0x1p-60L);
    EXPECT_EQ(timebases[6].hzperbin, 7.8125L + 0x1p-61L);
}

TEST(Timebases, ProductsRoundAsTheSpectrumReadoutShowsThem) {
    struct Row {
        int timebase, cursor;
        long readout;
    } rows[] = {{5, 4, 63},  {5, 20, 313},   {6, 8, 63}, {2, 2, 312},
                {2, 6, 938}, {0, 52, 39062}, {3, 1, 78}};
    // lrint rounds halves to even by default: 2 x 156.25 = 312.5 reads 312 and 6 x 156.25 = 937.5
    // reads 938, but 20 x the stored 15.625 lies just above 312.5 and reads 313.
    for (const Row& r : rows)
        EXPECT_EQ(std::lrint(r.cursor * timebases[r.timebase].hzperbin), r.readout)
            << "timebase " << r.timebase << " cursor " << r.cursor;
    // The stored quotient is off by at most 2^-55, so the product is off by at most 52 x 2^-55.
    // That is under half a step at 39062.5 (64 x 2^-55), so it rounds to the exact half.
    EXPECT_EQ(52 * timebases[0].hzperbin, 39062.5L);
    EXPECT_GT(64 * timebases[0].hzperbin, 48000.0L);
}

TEST(Timebases, LabelsSpanTextsAndTheirPlaces) {
    const char* labels[] = {"10 us", "20 us", "50 us", "100 us", "200 us", "500 us", "1 ms"};
    const char* spans[] = {"2.4 ms", "4.8 ms", " 12 ms", " 24 ms", " 48 ms", "120 ms", "240 ms"};
    const int xs[] = {205, 205, 205, 205, 207, 209, 209};
    // A span is 240 samples at the label's time, as 240 x 50 us = 12 ms; the leading space of the
    // two-digit spans is part of the text.
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(timebases[i].label, labels[i]);
        EXPECT_STREQ(timebases[i].span, spans[i]);
        EXPECT_EQ(timebases[i].spanx, xs[i]);
    }
    EXPECT_EQ(quindle::timebaseat(7), nullptr);
    EXPECT_EQ(quindle::timebaseat(-1), nullptr);
    EXPECT_STREQ(quindle::amplifierrange(0)->label, "0.5 V");
    EXPECT_EQ(quindle::amplifierrange(4), nullptr);
}

TEST(VoltageReadout, TableOfLevelsAndRanges) {
    struct Row {
        int level;
        const char* volts[4];
    } rows[] = {
        {0, {"0.00V", "0.00V", "0.00V", "0.00V"}},    {1, {"0.00V", "0.02V", "0.04V", "0.08V"}},
        {3, {"0.01V", "0.06V", "0.12V", "0.24V"}},    {51, {"0.10V", "1.00V", "2.00V", "4.00V"}},
        {127, {"0.25V", "2.49V", "4.98V", "9.96V"}},  {128, {"0.25V", "2.51V", "5.02V", "10.04V"}},
        {200, {"0.39V", "3.92V", "7.84V", "15.69V"}}, {255, {"0.50V", "5.00V", "10.00V", "20.00V"}},
    };
    for (const Row& r : rows)
        for (int range = 0; range < 4; ++range)
            EXPECT_EQ(quindle::voltagetext(r.level, range, "."), r.volts[range])
                << "level " << r.level << " range " << range;
}

TEST(VoltageReadout, EveryLevelIsTheExactQuotientRoundedToTwoDecimals) {
    const int fullscale[] = {50, 500, 1000, 2000}; // hundredths of a volt
    for (int range = 0; range < 4; ++range)
        for (int level = 0; level < 256; ++level) {
            // level x fullscale / 255 in hundredths, rounded half up in integers.
            const long num = long(level) * fullscale[range];
            // Adding half the divisor before dividing rounds to nearest: level 127 at 5 V gives
            // (127000 + 255) / 510 = 249, or 2.49 V. No exact half occurs, since 2 x num is even
            // and an odd multiple of 255 is odd.
            const long cents = (2 * num + 255) / 510;
            char want[16];
            std::snprintf(want, sizeof want, "%ld#%02ldV", cents / 100, cents % 100);
            EXPECT_EQ(quindle::voltagetext(level, range, "#"), want);
        }
}

TEST(VoltageReadout, SeparatorOfTheLocaleAndNoTextOutsideTheTable) {
    EXPECT_EQ(quindle::voltagetext(127, 1, ","), "2,49V");
    // This separator takes more than one byte in UTF-8, so it has to be handled as a string, not
    // as a single char.
    EXPECT_EQ(quindle::voltagetext(255, 3, "\u066B"), "20\u066B00V");
    EXPECT_FALSE(quindle::voltagetext(127, 4, ".").has_value());
    EXPECT_FALSE(quindle::voltagetext(127, -1, ".").has_value());
}

} // namespace
