// One file with every header of measure/ and scopeview/: the program has one Unit and one
// formatter, so the two folders' headers compile side by side.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "measurements.h"
#include "measurementtext.h"
#include "percent.h"
#include "quantity.h"
#include "scopeviewpainter.h"
#include "scopeviewwindow.h"

namespace {

TEST(BothHeaders, MeasureAndTheScopeViewShareOneUnitAndOneNoValue) {
    static_assert(std::is_enum_v<quindle::Unit>);
    // The dash of a reading that cannot be measured is the one the percentages give too.
    EXPECT_EQ(quindle::formatreading(std::nullopt, quindle::Unit::hertz, "."),
              quindle::formatpercent(std::nan(""), "."));
    EXPECT_EQ(quindle::readings(nullptr, {}, ".").front().value, quindle::novalue);
}

} // namespace
