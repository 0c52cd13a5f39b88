// Splits the bytes the PC sends into settings replies and the bytes that are not one.
#include "replyreader.h"

namespace quindle::simboard {

namespace {

constexpr std::uint8_t lastrange = 3;
constexpr std::uint8_t lasttimebase = 6;

} // namespace

// Bytes 2 then 5 give nothing, then a reply of 2 and 5. Bytes 2 then 7 give a badpair, and a 9
// with no byte pending gives a badbyte at once.
std::optional<ReplyEvent> ReplyReader::feed(std::uint8_t byte, Clock::time_point now) {
    if (!first_) {
        if (byte > lastrange)
            return ReplyEvent{ReplyEvent::Kind::badbyte, byte};
        first_ = byte;
        firstat_ = now;
        return std::nullopt;
    }
    const std::uint8_t first = *first_;
    // Cleared before the second byte is judged: a bad pair uses up both bytes, and the next byte
    // starts afresh.
    first_.reset();
    if (byte > lasttimebase)
        return ReplyEvent{ReplyEvent::Kind::badpair, first, byte};
    return ReplyEvent{ReplyEvent::Kind::reply, first, byte};
}

std::optional<ReplyEvent> ReplyReader::expire(Clock::time_point now) {
    // Expires at exactly firstat_ + lonetimeout_, the instant deadline() returns.
    if (!first_ || now - firstat_ < lonetimeout_)
        return std::nullopt;
    const std::uint8_t first = *first_;
    first_.reset();
    return ReplyEvent{ReplyEvent::Kind::lone, first};
}

std::optional<Clock::time_point> ReplyReader::deadline() const {
    if (!first_)
        return std::nullopt;
    return firstat_ + lonetimeout_;
}

} // namespace quindle::simboard
