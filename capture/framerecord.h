// A captured frame with the settings it was captured with, in real units.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quindle {

// One complete frame as the board captured it. The settings are those of the last settings
// reply sent before the frame's "R" (the start values before the first reply), not the track
// bars' positions when the frame is drawn: the board captures with what it was told.
struct FrameRecord {
    std::array<std::uint8_t, 240> samples{};
    std::int32_t vrange = 1;      // amplifier range index the frame was captured with
    std::int32_t timebase = 3;    // timebase index the frame was captured with
    std::int32_t triglevel = 127; // the trigger level last reported before the frame
    std::chrono::system_clock::time_point captured{}; // when its last sample arrived
    std::string port;                                 // the port text of the link, e.g. "COM2"
    std::uint64_t number = 0; // frames drawn since start-up, counting from 1
};

// The labels of a frame's settings as the window's controls show them ("5V", "100us"); "?" for
// an index without a row.
std::string rangelabel(std::int32_t vrange);
std::string timebaselabel(std::int32_t timebase);
// Full-scale volts of an amplifier range, 0 for an index without a row.
double fullscalevolts(std::int32_t vrange);
// Volts of a sample or level L: L x full-scale / 255, the formula of the trigger readout.
double levelvolts(double level, std::int32_t vrange);
// The sample period T in seconds that the spectrum's hertz per bin implies: 1 / (128 x Hz per
// bin), so 10.4 us at index 0 and 20.5 us at index 1; 0 for an index without a row.
double sampleperiod(std::int32_t timebase);
// The time of sample i of a frame, i x T.
inline double sampletime(double index, std::int32_t timebase) {
    return index * sampleperiod(timebase);
}
// The time a frame spans, 240 x T.
inline double framespan(std::int32_t timebase) {
    return 240.0 * sampleperiod(timebase);
}

// The window's cursors as levels and columns, and what they read in a frame's real units: one
// function for every window that shows them, so the same cursors read the same everywhere.
struct Cursors {
    std::int32_t vcur1 = 0, vcur2 = 0; // levels 0..255
    std::int32_t hcur1 = 0, hcur2 = 0; // columns 0..240
};
struct CursorValues {
    double v1 = 0, v2 = 0, dv = 0;   // volts; dv = v1 - v2, as the window's difference readout
    double t1 = 0, t2 = 0, dt = 0;   // seconds; dt = t1 - t2
    std::optional<double> inversedt; // 1 / |dt| in hertz, nothing when the cursors coincide
};
CursorValues cursorvalues(const FrameRecord& frame, const Cursors& cursors);

} // namespace quindle
