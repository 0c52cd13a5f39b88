// The spectrum view: the 128-point spectrum of a frame drawn as a curve with a cursor readout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bitmap.h"
#include "scopestate.h"

namespace quindle {

// The spectrum background held by Bfft: 128 x 64, 8 bits per pixel, every pixel black. The
// 256-entry palette is the standard 16 colours followed by black, so lime and white are exact.
Bitmap spectrumbackground();

// Rounds to the nearest integer with halves going to the even neighbour. A value outside the
// 32-bit range (or not a number) throws std::domain_error, as a trapped conversion would.
std::int32_t roundeven(long double x);

// The spectrum half of a frame: fills fftre/fftim from samples 0..128, transforms them with
// the 128-point transform through xr/xi, replaces image3 by a copy of bfft and draws the curve
// and the cursor tick on it. Returns the readout text ("<magnitude> <hertz>H") for
// StaticText13, or nullopt when timebase has no row and the readout keeps its text.
// Needs ufftunit::fftnorm set. A gain of 0 throws std::domain_error; a cursor outside the
// arrays throws std::out_of_range.
std::optional<std::string> spectrumstep(TScopeState& state, Bitmap& image3, const Bitmap& bfft);

// What a scroll bar's change shows: the bar's tooltip text and the caption of its label.
struct ScrollBarTexts {
    std::string hint;
    std::string caption;
    friend bool operator==(const ScrollBarTexts&, const ScrollBarTexts&) = default;
};

// ScrollBar1Change: fftgain := position; texts "Gain: n" and "G n".
ScrollBarTexts gainchange(TScopeState& state, std::int32_t position);
// ScrollBar2Change: fftcursor := position; texts "Pos: n" and "P n".
ScrollBarTexts cursorchange(TScopeState& state, std::int32_t position);

} // namespace quindle
