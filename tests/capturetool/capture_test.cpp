// The capture on a stand-in port: how long its port may gather a frame's samples.
#include <gtest/gtest.h>

#include "capture.h"
#include "console.h"
#include "fakeport.h"

namespace {

// Inside a frame the capture's port gathers the samples as the window's does: until the last
// one is due at 1920 bytes a second, less the 16 ms an adapter may have held the bytes it read
// last; outside a frame it reads at once, since a reply may be due.
TEST(CaptureHoldOff, ThePortWaitsForTheRestOfTheFrameAtTheLineRate) {
    struct Case {
        int samples; // received of the frame in hand
        std::int32_t holdoff;
    };
    const Case cases[] = {
        {1, 109}, // 239 to come: 124.5 ms at the line rate
        {100, 57}, {164, 24}, {200, 5}, {239, 0}, {240, 0}, // complete: the next read at once
    };
    for (const Case& c : cases) {
        FakePort port;
        quindle::capture::Console console(-1, true);
        quindle::capture::Capture capture(port, {}, console);
        std::vector<std::uint8_t> bytes(std::size_t(c.samples + 1), 0x40);
        bytes[0] = 'R';
        port.receive(bytes);
        EXPECT_EQ(port.ReadHoldOff, c.holdoff) << c.samples << " samples";
    }
    FakePort port;
    quindle::capture::Console console(-1, true);
    quindle::capture::Capture capture(port, {}, console);
    port.receive({'I', 0x40, 'P', 'T'});
    EXPECT_EQ(port.ReadHoldOff, 0) << "outside a frame";
}

} // namespace
