// Fractions for reading: percentages with one decimal and the separator given.
#include <gtest/gtest.h>

#include <cmath>

#include "percent.h"

namespace {

TEST(Percent, PercentagesWithOneDecimal) {
    EXPECT_EQ(quindle::formatpercent(0.25, "."), "25.0 %");
    EXPECT_EQ(quindle::formatpercent(0.7, ","), "70,0 %");
    EXPECT_EQ(quindle::formatpercent(1, "."), "100.0 %");
    EXPECT_EQ(quindle::formatpercent(0.33333, "."), "33.3 %");
}

TEST(Percent, WhatCannotBeMeasuredReadsAsADash) {
    EXPECT_EQ(quindle::formatpercent(std::nan(""), "."), "\u2014");
    EXPECT_EQ(quindle::formatpercent(INFINITY, "."), "\u2014");
}

} // namespace
