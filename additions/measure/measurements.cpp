// Measurements of a trace in real units.
#include "measurements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "ufftunit.h"

namespace quindle {

VoltageStats voltagestats(const Trace& trace) {
    // The levels of a plain frame are whole numbers in doubles, so its sums are exact as
    // before.
    const std::array<double, 240> s = trace.levels();
    const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    double sum = 0, squares = 0;
    for (double v : s) {
        sum += v;
        squares += v * v;
    }
    const double n = double(s.size());
    const std::int32_t vrange = trace.frame.vrange;
    VoltageStats stats;
    stats.minimum = levelvolts(*lo, vrange);
    stats.maximum = levelvolts(*hi, vrange);
    stats.peaktopeak = stats.maximum - stats.minimum;
    stats.mean = levelvolts(sum / n, vrange);
    stats.rms = levelvolts(std::sqrt(squares / n), vrange);
    return stats;
}

namespace {

using Levels = std::array<double, 240>;

// Where the line from sample j to sample j + 1 meets the level, as a fractional index.
double meets(const Levels& s, std::size_t j, double level) {
    const double a = s[j], b = s[j + 1];
    return double(j) + (level - a) / (b - a);
}

// The last step j..j+1 before i that goes from one side of the level to the other.
std::size_t laststep(const Levels& s, std::size_t i, double level, bool rising) {
    std::size_t j = i - 1;
    while (j > 0 &&
           !(rising ? s[j] < level && s[j + 1] >= level : s[j] > level && s[j + 1] <= level))
        --j;
    return j;
}

} // namespace

std::optional<Periodic> periodic(const Trace& trace, double hysteresis) {
    const Levels s = trace.levels();
    const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    const double mid = (*lo + *hi) / 2;
    const double upper = mid + hysteresis, lower = mid - hysteresis;
    enum class Side { unknown, low, high } side = Side::unknown;
    std::vector<double> rising, falling;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] <= lower) {
            if (side == Side::high)
                falling.push_back(meets(s, laststep(s, i, mid, false), mid));
            side = Side::low;
        } else if (s[i] >= upper) {
            if (side == Side::low)
                rising.push_back(meets(s, laststep(s, i, mid, true), mid));
            side = Side::high;
        }
    }
    if (rising.size() < 3)
        return std::nullopt;
    const double first = rising.front(), last = rising.back();
    // Between two rising crossings lies exactly one falling crossing: the sides alternate.
    double high = 0;
    for (std::size_t m = 0; m + 1 < rising.size(); ++m) {
        const auto fall = std::upper_bound(falling.begin(), falling.end(), rising[m]);
        high += *fall - rising[m];
    }
    Periodic p;
    p.periods = int(rising.size()) - 1;
    p.period = sampletime((last - first) / p.periods, trace.frame.timebase);
    p.frequency = p.period > 0 ? 1.0 / p.period : 0.0;
    p.duty = high / (last - first);
    if (!(p.period > 0))
        return std::nullopt;
    return p;
}

std::optional<double> strongestline(const Trace& trace) {
    const double T = sampleperiod(trace.frame.timebase);
    if (!(T > 0))
        return std::nullopt;
    // The mean goes only into bin 0, which is no line, and would otherwise be the neighbour
    // of bin 1 in the interpolation; every other bin is that of the trace as it is.
    const Levels s = trace.levels();
    double mean = 0;
    for (std::size_t i = 1; i <= 128; ++i)
        mean += s[i];
    mean /= 128;
    ufftunit::fftarray re{}, im{};
    for (std::size_t i = 1; i <= 128; ++i)
        re[i] = s[i] - mean;
    {
        // Where the line lies does not depend on the transform's scale, so the measurement runs
        // at scale one whatever the window has set (nothing before its start-up), and gives the
        // window's scale back.
        const long double windowscale = ufftunit::fftnorm;
        ufftunit::fftnorm = 1.0L;
        ufftunit::fft(re, im, 7, -1);
        ufftunit::fftnorm = windowscale;
    }
    // Element k + 1 holds bin k.
    auto bin = [&](int k) {
        return std::complex<double>(double(re[std::size_t(k) + 1]), double(im[std::size_t(k) + 1]));
    };
    int best = 0;
    double bestmagnitude = 0;
    for (int k = 1; k <= 63; ++k) {
        const double m = std::abs(bin(k));
        if (m > bestmagnitude) {
            bestmagnitude = m;
            best = k;
        }
    }
    // Rounding leaves a flat trace with lines many orders below one level.
    if (best == 0 || bestmagnitude <= 1e-9 * 128)
        return std::nullopt;
    const std::complex<double> below = bin(best - 1), at = bin(best), above = bin(best + 1);
    const std::complex<double> denominator = 2.0 * at - below - above;
    double shift = std::abs(denominator) > 0 ? ((below - above) / denominator).real() : 0.0;
    shift = std::clamp(shift, -0.5, 0.5);
    return (best + shift) / (128 * T);
}

} // namespace quindle
