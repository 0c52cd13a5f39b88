// The board's line timing: how long the port may gather bytes before the decoder needs them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace quindle {

// Samples arrive at 1920 bytes a second on the 19200 baud line (ten bits a byte).
inline constexpr std::int32_t linebytespersecond = 1920;

// The longest a USB serial adapter gathers the bytes of the line before it passes them on, in
// milliseconds: its latency timer, 16 ms by default.
inline constexpr std::int32_t adaptergathers = 16;

// How long the port may wait before its next read, in milliseconds, for a decoder in receive
// state rxstate with samplecount samples of the frame in hand. Inside a frame (state 4) every
// byte is a sample and no reply is due, so the port waits until the frame's last sample is due
// at the line rate, and the extra millisecond covers the rounding. The bytes of a read may have
// waited for it since the adapter passed them on, so the wait ends that long before, and once
// the rest of the frame is due within it, the port reads as soon as bytes come: the idle report
// that follows a frame is answered when it arrives, not a gathering later. Each read wakes the
// program, and a wake-up costs more than decoding the samples it brings; nothing of a frame
// shows before it is complete. Anywhere else a reply may be due, so it reads at once.
constexpr std::int32_t readholdoff(std::int32_t rxstate, std::int32_t samplecount) {
    if (rxstate != 4)
        return 0;
    const std::int32_t due = (240 - samplecount) * 1000 / linebytespersecond + 1;
    return std::max(due - adaptergathers, std::int32_t(0));
}

// The longest the port gathers the samples of a frame, in milliseconds: from the frame's start.
inline constexpr std::int32_t framereadholdoff = readholdoff(4, 0);

} // namespace quindle
