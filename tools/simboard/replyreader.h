// Splits the bytes the PC sends into settings replies and the bytes that are not one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quindle::simboard {

using Clock = std::chrono::steady_clock;

struct ReplyEvent {
    enum class Kind {
        reply,   // first: range index 0..3, second: timebase index 0..6
        badbyte, // first: a byte that cannot begin a reply (above 3)
        badpair, // first: a range index, second: the byte after it, above 6
        lone,    // first: a range index that no second byte followed in time
    };
    Kind kind;
    std::uint8_t first = 0;
    std::uint8_t second = 0;

    bool operator==(const ReplyEvent&) const = default;
};

// The PC writes the two bytes of a reply one right after the other, so a first byte still
// alone after the lone time-out is dropped rather than paired with whatever comes next.
class ReplyReader {
public:
    explicit ReplyReader(Clock::duration lonetimeout = std::chrono::milliseconds(200))
        : lonetimeout_(lonetimeout) {}

    std::optional<ReplyEvent> feed(std::uint8_t byte, Clock::time_point now);
    // Reports a pending first byte whose time-out has passed; call before feeding new bytes.
    std::optional<ReplyEvent> expire(Clock::time_point now);
    // When expire() next has something to report.
    std::optional<Clock::time_point> deadline() const;

private:
    Clock::duration lonetimeout_;
    std::optional<std::uint8_t> first_;
    Clock::time_point firstat_;
};

} // namespace quindle::simboard
