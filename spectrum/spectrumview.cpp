// The spectrum view: fill, transform, curve, cursor tick and readout of one frame.
#include "spectrumview.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "acquisition.h"
#include "canvas.h"
#include "ufftunit.h"

// The state holds the spectrum in the transform's own array type.
static_assert(std::is_same_v<decltype(TScopeState::fftre), ufftunit::fftarray>);
static_assert(std::is_same_v<decltype(TScopeState::fftim), ufftunit::fftarray>);

namespace quindle {

namespace {

// The transform length of the view: 2^7 = 128 points over samples 1..128.
constexpr std::int32_t fftexponent = 7;
// Elements 0..64 of the spectrum make the curve's points.
constexpr int curvepoints = 65;
constexpr int viewheight = 64;

long double magnitude(const TScopeState& state, std::int32_t e) {
    return std::sqrt(state.fftre[e] * state.fftre[e] + state.fftim[e] * state.fftim[e]);
}

// M(e) / fftgain, with the errors that a zero divisor raises in extended arithmetic.
long double scaled(long double m, std::int32_t gain) {
    if (gain == 0)
        throw std::domain_error(m == 0.0L ? "Invalid floating point operation"
                                          : "Floating point division by zero");
    return m / static_cast<long double>(gain);
}

// The decimal text of a value that is never negative here.
std::string decimal(std::int32_t n) {
    return std::to_string(n);
}

} // namespace

Bitmap spectrumbackground() {
    std::vector<Rgb> palette = standardpalette16();
    palette.resize(256, clBlack);
    return Bitmap(128, 64, 8, std::move(palette), 0);
}

std::int32_t roundeven(long double x) {
    // Halves at the ends: -2^31 - 0.5 rounds to the even -2^31, 2^31 - 0.5 to 2^31.
    if (!(x >= -2147483648.5L && x < 2147483647.5L))
        throw std::domain_error("Invalid floating point operation");
    return static_cast<std::int32_t>(std::lrint(x));
}

std::optional<std::string> spectrumstep(TScopeState& state, Bitmap& image3, const Bitmap& bfft) {
    using ufftunit::xi;
    using ufftunit::xr;

    // Samples 0..128 only; 129..1024 keep whatever they held (zero from start-up).
    for (int i = 0; i <= 128; ++i) {
        state.fftim[i] = 0.0L;
        state.fftre[i] = state.samples[i];
    }
    xr = state.fftre;
    xi = state.fftim;
    ufftunit::fft(xr, xi, fftexponent, -1);

    // A fresh copy of the background each frame: nothing of the last spectrum survives.
    image3 = bfft;
    Canvas canvas(image3);
    canvas.moveto(0, 0);
    canvas.setpencolor(clLime);

    state.fftre = xr;
    state.fftim = xi;

    // The pen starts at the top-left corner, so the first segment runs down column 0.
    for (int i = 0; i < curvepoints; ++i) {
        const std::int32_t v = roundeven(scaled(magnitude(state, i), state.fftgain));
        canvas.lineto(i, viewheight - v);
    }

    const std::int32_t cur = state.fftcursor;
    if (cur < 0 || cur >= std::int32_t(state.fftre.size()))
        throw std::out_of_range("Range check error");
    canvas.setpencolor(clWhite);
    const long double m = magnitude(state, cur);
    const std::int32_t v = roundeven(scaled(m, state.fftgain));
    // Twelve pixels from six rows below the curve's point to five rows above it.
    canvas.moveto(cur, 70 - v);
    canvas.lineto(cur, 58 - v);

    const Timebase* tb = timebaseat(state.timebase);
    if (tb == nullptr)
        return std::nullopt;
    // The magnitude is not divided by the gain; the frequency is that of bin cur.
    const long double hertz = static_cast<long double>(cur) * tb->hzperbin;
    return decimal(roundeven(m)) + " " + decimal(roundeven(hertz)) + "H";
}

ScrollBarTexts gainchange(TScopeState& state, std::int32_t position) {
    ScrollBarTexts texts{"Gain: " + decimal(position), "G " + decimal(position)};
    state.fftgain = position;
    return texts;
}

ScrollBarTexts cursorchange(TScopeState& state, std::int32_t position) {
    ScrollBarTexts texts{"Pos: " + decimal(position), "P " + decimal(position)};
    state.fftcursor = position;
    return texts;
}

} // namespace quindle
