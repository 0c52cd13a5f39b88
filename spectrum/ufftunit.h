// The in-place radix-2 Fourier transform and its global working arrays.
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>

static_assert(LDBL_MANT_DIG == 64, "Quindle computes in 80-bit x87 extended precision");

namespace ufftunit {

// Elements 1..N of a transform of N = 2^m points; element 0 and those above N are left alone.
using fftarray = std::array<long double, 1025>;

extern fftarray xr;
extern fftarray xi;
extern std::int32_t fftn;
extern long double fftnorm;

// The scale the window gives the transform at start-up, 1 / sqrt(7).
long double startnorm();

// 2^n by n doublings of 1 under the overflow check; n <= 0 gives 1, n >= 31 throws
// std::overflow_error("Integer overflow").
std::int32_t pow2(std::int32_t n);

// Transforms re[1..2^m] and im[1..2^m] in place and multiplies every result by fftnorm:
// element k + 1 becomes fftnorm * sum over n of x_n * exp(direction * 2 pi i n k / N), where
// x_n was at element n + 1. Sets fftn to N first. m >= 31 throws from pow2 before anything is
// written; 11 <= m <= 30 sets fftn and throws std::out_of_range before touching the arrays.
// Allocates nothing.
void fft(fftarray& re, fftarray& im, std::int32_t m, std::int32_t direction);

} // namespace ufftunit
