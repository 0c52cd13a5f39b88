// The board's line timing: how long the port may gather bytes before the decoder needs them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace quindle {

// Samples arrive at 1920 bytes a second on the 19200 baud line (ten bits a byte).
inline constexpr std::int32_t linebytespersecond = 1920;

// The longest the port gathers the samples of a frame, in milliseconds. A frame takes about
// 125 ms on the line, so it is read in about four chunks, the last one when the frame is
// complete. Each read wakes the program, and a wake-up costs more than decoding the samples it
// brings.
inline constexpr std::int32_t framereadholdoff = 40;

// How long a frame's 240 samples take on the line, in milliseconds, with the millisecond that
// covers the rounding: the longest hold-off of a program that shows nothing meanwhile.
inline constexpr std::int32_t framelinetime = 240 * 1000 / linebytespersecond + 1;

// How long the port may wait before its next read, in milliseconds, for a decoder in receive
// state rxstate with samplecount samples of the frame in hand. Inside a frame (state 4) every
// byte is a sample and no reply is due, so the port waits until the frame's last sample is due
// at the line rate, at most longest (the window's framereadholdoff); the extra millisecond
// covers the rounding. Anywhere else a reply may be due, so it reads at once.
constexpr std::int32_t readholdoff(std::int32_t rxstate, std::int32_t samplecount,
                                   std::int32_t longest = framereadholdoff) {
    if (rxstate != 4)
        return 0;
    const std::int32_t due = (240 - samplecount) * 1000 / linebytespersecond + 1;
    return std::clamp(due, std::int32_t(1), longest);
}

} // namespace quindle
