// The history ring: its bound, its order, finding frames, pinning and its memory.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "framehistory.h"
#include "frames.h"

namespace {

using historytest::frame;
using quindle::FrameHistory;
using quindle::FrameRecord;

// Every field of two frames, as one text, so a difference names the field.
std::string fields(const FrameRecord& f) {
    std::string samples;
    for (const std::uint8_t s : f.samples)
        samples += std::to_string(s) + " ";
    return "number " + std::to_string(f.number) + " range " + std::to_string(f.vrange) +
           " timebase " + std::to_string(f.timebase) + " trigger " + std::to_string(f.triglevel) +
           " captured " + std::to_string(f.captured.time_since_epoch().count()) + " port '" +
           f.port + "' samples " + samples;
}

// The numbers of the ring from the oldest frame to the newest.
std::vector<std::uint64_t> numbers(const FrameHistory& h) {
    std::vector<std::uint64_t> out;
    for (std::size_t p = 0; p < h.size(); ++p)
        out.push_back(h.at(p).number);
    return out;
}

TEST(History, KeepsTheNewestFramesUpToItsDepthAndDropsTheOldestFirst) {
    FrameHistory h(5);
    EXPECT_TRUE(h.empty());
    for (std::uint64_t n = 1; n <= 3; ++n)
        h.add(frame(n));
    EXPECT_EQ(numbers(h), (std::vector<std::uint64_t>{1, 2, 3}));
    for (std::uint64_t n = 4; n <= 12; ++n)
        h.add(frame(n));
    EXPECT_EQ(h.size(), 5u);
    EXPECT_EQ(h.added(), 12u);
    EXPECT_EQ(numbers(h), (std::vector<std::uint64_t>{8, 9, 10, 11, 12}));
    EXPECT_FALSE(h.find(7).has_value());
    EXPECT_THROW(h.at(5), std::out_of_range);
}

// A flood of frames into the default depth: the ring stops at its depth, and its memory is the
// depth's entries, under 10 MB (10,000 x about 0.3 kB is about 3 MB).
TEST(History, AFloodStaysWithinItsDepthAndItsMemory) {
    FrameHistory h;
    ASSERT_EQ(h.depth(), FrameHistory::defaultdepth);
    EXPECT_GE(FrameHistory::entrybytes(), 240u);
    EXPECT_LE(FrameHistory::entrybytes(), 300u);
    EXPECT_LT(h.bytes(), 1000u); // nothing taken before the first frame
    FrameRecord f = frame(1);
    for (std::uint64_t n = 1; n <= 50000; ++n) {
        f.number = n;
        f.samples[n % 240] = std::uint8_t(n);
        h.add(f);
    }
    EXPECT_EQ(h.size(), 10000u);
    EXPECT_EQ(h.added(), 50000u);
    EXPECT_EQ(h.at(0).number, 40001u);
    EXPECT_EQ(h.at(9999).number, 50000u);
    EXPECT_GE(h.bytes(), 10000 * FrameHistory::entrybytes());
    EXPECT_LE(h.bytes(), 10000 * FrameHistory::entrybytes() + 4096);
    EXPECT_LT(h.bytes(), 10u * 1000 * 1000);
}

// Frames of every field's edges read back whole, by position and by number, from a ring that
// has wrapped.
TEST(History, AFrameReadsBackWithEveryField) {
    std::vector<FrameRecord> frames;
    for (std::uint64_t n = 1; n <= 7; ++n)
        frames.push_back(frame(n * 10, double(n) * 0.123456789));
    frames[0].port = "";
    frames[1].port = "/dev/serial/by-id/usb-a-very-long-name-that-no-short-string-holds";
    frames[2].triglevel = -5;
    frames[3].vrange = 3;
    frames[3].timebase = 0;
    frames[4].captured = historytest::start + std::chrono::nanoseconds(1); // below a millisecond
    frames[5].samples.fill(255);
    frames[6].captured = std::chrono::system_clock::time_point{};
    FrameHistory h(5);
    for (const FrameRecord& f : frames)
        h.add(f);
    ASSERT_EQ(h.size(), 5u);
    for (std::size_t k = 2; k < frames.size(); ++k) {
        const std::optional<std::size_t> p = h.find(frames[k].number);
        ASSERT_TRUE(p.has_value()) << frames[k].number;
        EXPECT_EQ(*p, k - 2);
        EXPECT_EQ(fields(h.at(*p)), fields(frames[k]));
    }
}

// Numbers grow with gaps (frames not drawn); the search finds those held and no others.
TEST(History, FindsFramesByNumberAcrossGapsAndTheWrap) {
    FrameHistory h(50);
    std::vector<std::uint64_t> held;
    std::uint64_t n = 5;
    for (int k = 0; k < 137; ++k) {
        n += std::uint64_t(1 + (k * 7) % 5);
        h.add(frame(n));
        held.push_back(n);
    }
    held.erase(held.begin(), held.end() - 50);
    for (std::size_t p = 0; p < held.size(); ++p) {
        EXPECT_EQ(h.find(held[p]), std::optional<std::size_t>(p)) << held[p];
        if (p + 1 < held.size() && held[p + 1] > held[p] + 1) {
            EXPECT_FALSE(h.find(held[p] + 1).has_value()) << held[p] + 1;
        }
    }
    EXPECT_FALSE(h.find(held.front() - 1).has_value());
    EXPECT_FALSE(h.find(held.back() + 1).has_value());
    EXPECT_FALSE(h.find(0).has_value());
    EXPECT_FALSE(FrameHistory().find(1).has_value());
}

TEST(History, PinnedFramesOutliveTheRing) {
    FrameHistory h(10);
    for (std::uint64_t n = 1; n <= 10; ++n)
        h.add(frame(n, double(n)));
    h.pin(*h.find(7), "glitch");
    h.pin(*h.find(3), "first edge");
    for (std::uint64_t n = 11; n <= 100; ++n)
        h.add(frame(n, double(n)));
    EXPECT_FALSE(h.find(3).has_value());
    EXPECT_FALSE(h.find(7).has_value());
    EXPECT_TRUE(h.ispinned(3));
    EXPECT_TRUE(h.ispinned(7));
    EXPECT_FALSE(h.ispinned(95));
    const std::vector<FrameHistory::Pinned> pinned = h.pinned();
    ASSERT_EQ(pinned.size(), 2u);
    EXPECT_EQ(pinned[0].number, 3u); // in the order of their numbers, not of pinning
    EXPECT_EQ(pinned[0].label, "first edge");
    EXPECT_EQ(pinned[0].captured, frame(3, 3.0).captured);
    EXPECT_EQ(pinned[1].number, 7u);
    EXPECT_EQ(pinned[1].label, "glitch");
    ASSERT_TRUE(h.pinnedframe(7).has_value());
    EXPECT_EQ(fields(*h.pinnedframe(7)), fields(frame(7, 7.0)));
    EXPECT_FALSE(h.pinnedframe(95).has_value()); // held by the ring, not pinned
    // Clearing the ring keeps them, and their memory counts.
    const std::size_t before = h.bytes();
    h.clear();
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.pinned().size(), 2u);
    EXPECT_LT(h.bytes(), before);
    EXPECT_GE(h.bytes(), 2 * sizeof(FrameRecord));
}

TEST(History, PinningAgainRelabelsAndUnpinningForgets) {
    FrameHistory h(4);
    for (std::uint64_t n = 1; n <= 4; ++n)
        h.add(frame(n));
    h.pin(1, "a");
    h.pin(1, "b");
    ASSERT_EQ(h.pinned().size(), 1u);
    EXPECT_EQ(h.pinned()[0].label, "b");
    EXPECT_THROW(h.pin(4, "beyond the newest"), std::out_of_range);
    h.unpin(99); // not pinned: nothing happens
    EXPECT_EQ(h.pinned().size(), 1u);
    h.unpin(2);
    EXPECT_FALSE(h.ispinned(2));
    EXPECT_TRUE(h.pinned().empty());
    EXPECT_TRUE(h.find(2).has_value()); // the ring still holds it
}

// A smaller depth keeps the newest frames in order, whether or not the ring had wrapped; a
// larger one lets the ring grow on in order.
TEST(History, ChangingTheDepthKeepsTheNewestFramesInOrder) {
    const struct {
        const char* name;
        std::uint64_t frames;
    } cases[] = {{"not yet full", 6}, {"full, unwrapped", 8}, {"wrapped", 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameHistory h(8);
        for (std::uint64_t n = 1; n <= c.frames; ++n)
            h.add(frame(n));
        h.setdepth(3);
        EXPECT_EQ(h.depth(), 3u);
        EXPECT_EQ(numbers(h), (std::vector<std::uint64_t>{c.frames - 2, c.frames - 1, c.frames}));
        EXPECT_LE(h.bytes(), 3 * FrameHistory::entrybytes() + 4096);
        h.add(frame(c.frames + 1));
        EXPECT_EQ(numbers(h), (std::vector<std::uint64_t>{c.frames - 1, c.frames, c.frames + 1}));
        h.setdepth(5);
        for (std::uint64_t n = c.frames + 2; n <= c.frames + 4; ++n)
            h.add(frame(n));
        EXPECT_EQ(numbers(h), (std::vector<std::uint64_t>{c.frames, c.frames + 1, c.frames + 2,
                                                          c.frames + 3, c.frames + 4}));
        EXPECT_EQ(h.find(c.frames + 2), std::optional<std::size_t>(2));
    }
}

TEST(History, TheDepthStaysBetweenOneAndTheMaximumAndTakesNoMemoryAhead) {
    FrameHistory h(0);
    EXPECT_EQ(h.depth(), 1u);
    h.add(frame(1));
    h.add(frame(2));
    EXPECT_EQ(numbers(h), std::vector<std::uint64_t>{2});
    h.setdepth(FrameHistory::maximumdepth + 1);
    EXPECT_EQ(h.depth(), FrameHistory::maximumdepth);
    // The largest depth is a bound, not an allocation.
    EXPECT_LT(h.bytes(), 100 * FrameHistory::entrybytes());
    for (std::uint64_t n = 3; n <= 1000; ++n)
        h.add(frame(n));
    EXPECT_EQ(h.size(), 999u);
    EXPECT_LT(h.bytes(), 2 * 1000 * FrameHistory::entrybytes());
}

} // namespace
