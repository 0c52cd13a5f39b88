// The scope state: the plain fields behind the main window's controls.
#pragma once

#include <array>
#include <cstdint>

// The window class inherits this, so the fields keep their names on TForm1 while the decoder,
// the renderer and the spectrum view work on plain data. Every field starts at zero, as in a
// freshly created window object; FormCreate then sets the initial values.
struct TScopeState {
    bool whitescreen = false;   // colour scheme: false black screen, true white screen
    bool showtext = false;      // draw cursors, grid and scale texts
    std::int32_t triglevel = 0; // 0..255, last reported by the board
    std::int32_t timebase = 0;  // 0..6, index into the timebase table
    std::int32_t vrange = 0;    // 0..3, index into the amplifier range table
    std::int32_t rxstate = 0;   // 0..5, receive state of the decoder
    std::int32_t fftgain = 0;   // 1..100, divisor of the spectrum curve
    std::int32_t fftcursor = 0; // 1..64, bin under the spectrum cursor
    std::int32_t vcur1 = 0;     // 0..255, levels of the vertical cursors
    std::int32_t vcur2 = 0;
    std::int32_t hcur1 = 0; // 0..240, columns of the horizontal cursors
    std::int32_t hcur2 = 0;
    std::array<std::uint8_t, 240> samples{}; // the frame; samples[i] is drawn at column i
    std::int32_t samplecount = 0;            // samples stored of the frame being received
    // The spectrum, in the transform's array type (elements 0..1024), spelled out so the state
    // needs nothing above it; the spectrum view checks that the two types are one.
    std::array<long double, 1025> fftre{}; // real parts
    std::array<long double, 1025> fftim{}; // imaginary parts
};
