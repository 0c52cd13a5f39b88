// The board's line timing: how long the port may gather bytes before the decoder needs them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace quindle {

// Samples arrive at 1920 bytes a second on the 19200 baud line (ten bits a byte).
inline constexpr std::int32_t linebytespersecond = 1920;

// The longest the port gathers the samples of a frame, in milliseconds: the time of a whole
// frame's samples on the line, 125 ms, and the rounding's millisecond. A frame is then read in
// two chunks, the one that starts it and the one that completes it. Each read wakes the
// program, and a wake-up costs more than decoding the samples it brings; nothing of a frame
// shows before it is complete.
inline constexpr std::int32_t framereadholdoff = 240 * 1000 / linebytespersecond + 1;

// How long the port may wait before its next read, in milliseconds, for a decoder in receive
// state rxstate with samplecount samples of the frame in hand. Inside a frame (state 4) every
// byte is a sample and no reply is due, so the port waits until the frame's last sample is due
// at the line rate, at most framereadholdoff; the extra millisecond covers the rounding.
// Anywhere else a reply may be due, so it reads at once.
constexpr std::int32_t readholdoff(std::int32_t rxstate, std::int32_t samplecount) {
    if (rxstate != 4)
        return 0;
    const std::int32_t due = (240 - samplecount) * 1000 / linebytespersecond + 1;
    return std::clamp(due, std::int32_t(1), framereadholdoff);
}

} // namespace quindle
