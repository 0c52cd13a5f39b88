// Reference transforms and spectra for the tests, computed the plain way.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <vector>

namespace reference {

struct Spectrum {
    std::vector<long double> re, im;
};

// X_k = norm * sum_n x_n * exp(direction * 2 pi i n k / N) by the O(N^2) sum in long double,
// every twiddle factor taken from its own cosine and sine.
Spectrum directdft(const std::vector<long double>& re, const std::vector<long double>& im,
                   int direction, long double norm);

// The magnitudes the spectrum view draws, before the gain: element 0 is samples[0] and
// element k + 1 is |X_k| of the 128-point forward transform of samples 1..128 (k = 0..127).
std::vector<long double> viewmagnitudes(const std::uint8_t* samples, long double norm);

// |a - b| <= tol in long double; EXPECT_NEAR would compare doubles and lose 11 bits.
inline ::testing::AssertionResult closeto(long double a, long double b, long double tol) {
    const long double d = std::fabs(a - b);
    if (d <= tol)
        return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << std::setprecision(21) << a << " and " << b << " differ by " << d << ", more than "
        << tol;
    return ::testing::AssertionFailure() << out.str();
}

} // namespace reference
