// Frames with known contents for the history, averaging and persistence tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "framerecord.h"

namespace historytest {

using namespace std::chrono;

// A fixed start, so capture times read the same in every run.
inline const system_clock::time_point start =
    system_clock::time_point(milliseconds(1797815537123LL));

// Frame `number` whose samples differ from its neighbours', captured `seconds` after start.
inline quindle::FrameRecord frame(std::uint64_t number, double seconds = 0, int vrange = 1,
                                  int timebase = 3) {
    quindle::FrameRecord f;
    f.number = number;
    f.vrange = vrange;
    f.timebase = timebase;
    f.triglevel = int(number % 256);
    f.port = "COM" + std::to_string(number % 3 + 1);
    f.captured = start + duration_cast<system_clock::duration>(duration<double>(seconds));
    for (int i = 0; i < 240; ++i)
        f.samples[std::size_t(i)] = std::uint8_t((number * 31 + std::uint64_t(i) * 7) % 256);
    return f;
}

// A frame at one level throughout.
inline quindle::FrameRecord flat(int level, double seconds = 0, int vrange = 1, int timebase = 3) {
    quindle::FrameRecord f = frame(1, seconds, vrange, timebase);
    f.samples.fill(std::uint8_t(level));
    return f;
}

} // namespace historytest
