// Whole-bitmap pixel checks against a predicate, and the palette indices of the screen colours.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "bitmap.h"

namespace pixelcheck {

// Indices in standardpalette16() of the colours the screen uses.
inline constexpr std::uint8_t black = 0, gray = 8, red = 9, lime = 10, blue = 12, white = 15;

// Compares every pixel with expected(x, y) and names the first few that differ.
template <class Expected>
::testing::AssertionResult pixelsmatch(const quindle::Bitmap& b, Expected expected) {
    int bad = 0;
    std::ostringstream where;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const int want = expected(x, y), got = b.pixel(x, y);
            if (want == got)
                continue;
            if (++bad <= 8)
                where << " (" << x << "," << y << ") is " << got << " not " << want << ";";
        }
    if (bad == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels differ:" << where.str();
}

} // namespace pixelcheck
