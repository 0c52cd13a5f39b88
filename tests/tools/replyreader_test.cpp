// Splitting the PC's bytes into settings replies and ignored bytes.
#include <gtest/gtest.h>

#include <vector>

#include "replyreader.h"

namespace quindle::simboard {
namespace {

using namespace std::chrono_literals;
using Kind = ReplyEvent::Kind;

// One byte for events() to feed. The arrivals are fed in the order listed, so their times must not
// go backwards.
struct Arrival {
    std::uint8_t byte;
    Clock::duration at; // since the start
};

// Feeds the bytes at their times, calling expire the way the board does, and then once more
// long after the last byte.
std::vector<ReplyEvent> events(const std::vector<Arrival>& arrivals) {
    ReplyReader reader(200ms);
    const Clock::time_point start{};
    std::vector<ReplyEvent> out;
    for (const auto& a : arrivals) {
        // Expiry comes before the new byte, so a first byte whose time is up cannot pair with it.
        // With 1 at 0 ms and 3 at 200 ms, this call gives lone 1, and 3 then starts a pair of its
        // own.
        if (auto e = reader.expire(start + a.at))
            out.push_back(*e);
        if (auto e = reader.feed(a.byte, start + a.at))
            out.push_back(*e);
    }
    // An hour is beyond the times in the cases, so a first byte still waiting comes out as lone.
    // After a complete pair nothing is left to expire.
    if (auto e = reader.expire(start + 1h))
        out.push_back(*e);
    return out;
}

struct Case {
    // Becomes the suffix of the test's name, so it must be unique and hold no spaces or
    // punctuation.
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<ReplyEvent> expected;
};

class ReplyReaderCases : public ::testing::TestWithParam<Case> {};

TEST_P(ReplyReaderCases, GivesTheEvents) {
    EXPECT_EQ(events(GetParam().arrivals), GetParam().expected);
}

// The cases fix the limits: 0 to 3 for the first byte, 0 to 6 for the second. A bad first byte is
// reported at once and the next byte starts afresh; a bad second byte uses up both.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReplyReaderCases,
    ::testing::Values(
        Case{"highest", {{3, 0ms}, {6, 1ms}}, {{Kind::reply, 3, 6}}},
        Case{"lowest", {{0, 0ms}, {0, 1ms}}, {{Kind::reply, 0, 0}}},
        Case{"tworeplies",
             {{1, 0ms}, {3, 0ms}, {2, 5ms}, {4, 5ms}},
             {{Kind::reply, 1, 3}, {Kind::reply, 2, 4}}},
        Case{"firstoutofrange",
             {{4, 0ms}, {1, 1ms}, {3, 1ms}},
             {{Kind::badbyte, 4}, {Kind::reply, 1, 3}}},
        Case{"asciidigits", {{'1', 0ms}, {'3', 0ms}}, {{Kind::badbyte, '1'}, {Kind::badbyte, '3'}}},
        Case{"secondoutofrange",
             {{1, 0ms}, {7, 1ms}, {2, 2ms}, {6, 2ms}},
             {{Kind::badpair, 1, 7}, {Kind::reply, 2, 6}}},
        Case{"secondjustintime", {{1, 0ms}, {3, 199ms}}, {{Kind::reply, 1, 3}}},
        Case{"secondtoolate", {{1, 0ms}, {3, 200ms}}, {{Kind::lone, 1}, {Kind::lone, 3}}},
        Case{"extrabyte", {{1, 0ms}, {3, 0ms}, {2, 0ms}}, {{Kind::reply, 1, 3}, {Kind::lone, 2}}},
        Case{"lonethenreply",
             {{2, 0ms}, {0, 500ms}, {5, 500ms}},
             {{Kind::lone, 2}, {Kind::reply, 0, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyReader, DeadlineFollowsThePendingByte) {
    ReplyReader reader(200ms);
    const Clock::time_point start{};
    EXPECT_FALSE(reader.deadline());
    EXPECT_FALSE(reader.feed(2, start + 10ms));
    ASSERT_TRUE(reader.deadline());
    // The 200 ms run from the byte's own time: 10 + 200 = 210. The deadline itself already counts
    // as late, 209 ms does not.
    EXPECT_EQ(*reader.deadline(), start + 210ms);
    EXPECT_FALSE(reader.expire(start + 209ms));
    EXPECT_EQ(reader.expire(start + 210ms), (ReplyEvent{Kind::lone, 2}));
    EXPECT_FALSE(reader.deadline());
}

} // namespace
} // namespace quindle::simboard
