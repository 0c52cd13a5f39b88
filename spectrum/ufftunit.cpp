// The in-place radix-2 Fourier transform.
#include "ufftunit.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace ufftunit {

fftarray xr{};
fftarray xi{};
std::int32_t fftn = 0;
long double fftnorm = 0.0L;

long double startnorm() {
    return 1.0L / std::sqrt(7.0L);
}

std::int32_t pow2(std::int32_t n) {
    std::int32_t result = 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        // Doubling past 2^30 leaves the 32-bit range: the 31st doubling fails.
        if (result > std::numeric_limits<std::int32_t>::max() / 2)
            throw std::overflow_error("Integer overflow");
        result *= 2;
    }
    return result;
}

void fft(fftarray& re, fftarray& im, std::int32_t m, std::int32_t direction) {
    // The extended value nearest to pi: significand C90FDAA22168C235.
    constexpr long double pi = std::numbers::pi_v<long double>;

    fftn = pow2(m);
    const std::int32_t n = fftn;
    const std::int32_t half = n / 2;
    // Elements 1..N must exist; a longer transform fails the index check before any element
    // is touched.
    if (n >= std::int32_t(re.size()))
        throw std::out_of_range("Range check error");

    // Bit-reversal permutation: the value at element k + 1 moves to element rev(k) + 1.
    std::int32_t j = 1;
    for (std::int32_t i = 1; i <= n - 1; ++i) {
        if (i < j) {
            const long double tr = re[i], ti = im[i];
            re[i] = re[j];
            im[i] = im[j];
            re[j] = tr;
            im[j] = ti;
        }
        std::int32_t k = half;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    // Butterfly stages; one cosine and one sine per stage, the other twiddle factors by
    // complex multiplication.
    for (std::int32_t l = 1; l <= m; ++l) {
        const std::int32_t le = pow2(l);
        const std::int32_t le1 = le / 2;
        long double ur = 1.0L, ui = 0.0L;
        const long double angle = pi / static_cast<long double>(le1);
        const long double wr = std::cos(angle);
        const long double wi = static_cast<long double>(direction) * std::sin(angle);
        for (std::int32_t jj = 1; jj <= le1; ++jj) {
            for (std::int32_t i = jj; i <= n; i += le) {
                const std::int32_t ip = i + le1;
                const long double tr = re[ip] * ur - im[ip] * ui;
                const long double ti = re[ip] * ui + im[ip] * ur;
                re[ip] = re[i] - tr;
                im[ip] = im[i] - ti;
                re[i] = re[i] + tr;
                im[i] = im[i] + ti;
            }
            const long double oldur = ur;
            ur = oldur * wr - ui * wi;
            ui = oldur * wi + ui * wr;
        }
    }

    for (std::int32_t i = 1; i <= n; ++i) {
        re[i] = re[i] * fftnorm;
        im[i] = im[i] * fftnorm;
    }
}

} // namespace ufftunit
