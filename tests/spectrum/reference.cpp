// Reference transforms and spectra for the tests.
#include "reference.h"

#include <cmath>
#include <numbers>

namespace reference {

// A direction of -1 is the forward transform, 1 the inverse. im must be at least as long as re;
// empty input gives empty results.
Spectrum directdft(const std::vector<long double>& re, const std::vector<long double>& im,
                   int direction, long double norm) {
    const std::size_t n = re.size();
    Spectrum out{std::vector<long double>(n), std::vector<long double>(n)};
    for (std::size_t k = 0; k < n; ++k) {
        long double sr = 0.0L, si = 0.0L;
        for (std::size_t t = 0; t < n; ++t) {
            // Reduce n k modulo N first so the angle stays in [0, 2 pi).
            const long double angle = direction * 2.0L * std::numbers::pi_v<long double> *
                                      static_cast<long double>((t * k) % n) /
                                      static_cast<long double>(n);
            const long double c = std::cos(angle), s = std::sin(angle);
            // Real and imaginary parts of (re + i im)(c + i s), summed over t.
            sr += re[t] * c - im[t] * s;
            si += re[t] * s + im[t] * c;
        }
        out.re[k] = sr * norm;
        out.im[k] = si * norm;
    }
    return out;
}

std::vector<long double> viewmagnitudes(const std::uint8_t* samples, long double norm) {
    // Reads samples[0] to samples[128], so the caller must supply at least 129 values.
    std::vector<long double> re(128), im(128, 0.0L);
    for (int t = 0; t < 128; ++t)
        re[t] = samples[t + 1];
    const Spectrum x = directdft(re, im, -1, norm);
    std::vector<long double> m(129);
    // Copied without norm, as it takes no part in the transform; bin 32, for instance, lands in
    // element 33.
    m[0] = samples[0];
    for (int k = 0; k < 128; ++k)
        m[k + 1] = std::sqrt(x.re[k] * x.re[k] + x.im[k] * x.im[k]);
    return m;
}

} // namespace reference
