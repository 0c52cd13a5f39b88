// Real units of a frame: volts by the trigger readout's formula, times by the spectrum's period.
#include <gtest/gtest.h>

#include "acquisition.h"
#include "framerecord.h"

namespace {

TEST(FrameUnits, LevelsReadAsTheTriggerReadout) {
    struct Case {
        double level;
        int vrange;
        double volts;
    };
    for (const Case& c : {Case{255, 0, 0.5}, Case{255, 3, 20}, Case{51, 1, 1.0}, Case{0, 2, 0},
                          Case{127, 1, 127 * 5.0 / 255}})
        EXPECT_DOUBLE_EQ(quindle::levelvolts(c.level, c.vrange), c.volts)
            << c.level << " at range " << c.vrange;
    EXPECT_EQ(quindle::fullscalevolts(4), 0.0);
}

TEST(FrameUnits, TheSamplePeriodIsTheOneTheSpectrumImplies) {
    const double periods[7] = {10.4e-6, 20.5e-6, 50e-6, 100e-6, 200e-6, 500e-6, 1e-3};
    for (int t = 0; t < 7; ++t) {
        EXPECT_NEAR(quindle::sampleperiod(t), periods[t], periods[t] * 1e-12) << t;
        // A frequency measured in time agrees with bin k of the spectrum readout.
        const double bin = double(quindle::timebases[std::size_t(t)].hzperbin);
        EXPECT_NEAR(1.0 / (128 * quindle::sampleperiod(t)), bin, bin * 1e-12) << t;
        EXPECT_NEAR(quindle::framespan(t), 240 * periods[t], periods[t] * 1e-9) << t;
    }
    EXPECT_DOUBLE_EQ(quindle::sampletime(239, 3), 239 * 100e-6);
    EXPECT_EQ(quindle::sampleperiod(7), 0.0);
}

} // namespace
