// The frames drawn, kept in memory for going back: a bounded ring and the pinned frames.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framerecord.h"

namespace quindle {

// The last depth frames drawn, oldest dropped first, and pinned frames, which are never
// dropped: a pinned frame that leaves the ring stays in the pinned list. Memory is the ring's
// entries (entrybytes each, about 0.3 kB) and the pinned frames; the ring grows with the frames
// up to its depth and no further, so a flood cannot grow it without bound.
class FrameHistory {
public:
    static constexpr std::size_t defaultdepth = 10000;
    static constexpr std::size_t maximumdepth = 1000000;

    explicit FrameHistory(std::size_t depth = defaultdepth);

    // Between 1 and maximumdepth; a smaller depth drops the oldest frames at once.
    void setdepth(std::size_t depth);
    std::size_t depth() const { return depth_; }

    void add(const FrameRecord& frame);
    // Drops every frame of the ring; the pinned frames stay.
    void clear();

    // Frames in the ring; position 0 is the oldest, size() - 1 the newest.
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    FrameRecord at(std::size_t position) const;
    // The position of the frame of this number, if the ring still holds it.
    std::optional<std::size_t> find(std::uint64_t number) const;
    // Frames added since it was made, dropped ones included.
    std::uint64_t added() const { return added_; }

    // Pins the frame at a position with a label; pinning a pinned frame again relabels it.
    void pin(std::size_t position, const std::string& label);
    void unpin(std::uint64_t number);
    struct Pinned {
        std::uint64_t number = 0;
        std::string label;
        std::chrono::system_clock::time_point captured{};
    };
    // In the order of their numbers.
    std::vector<Pinned> pinned() const;
    bool ispinned(std::uint64_t number) const;
    // A pinned frame, whether or not the ring still holds it.
    std::optional<FrameRecord> pinnedframe(std::uint64_t number) const;

    // The bytes one frame takes in the ring, and all the history holds now.
    static std::size_t entrybytes();
    std::size_t bytes() const;

private:
    // One frame of the ring: the samples and settings as they came, the capture time as a count
    // of the clock's ticks and the port as an index into the table of port texts, so that a
    // frame takes little more than its 240 samples.
    struct Entry {
        std::int64_t captured = 0;
        std::uint64_t number = 0;
        std::array<std::uint8_t, 240> samples{};
        std::int32_t vrange = 0, timebase = 0, triglevel = 0;
        std::uint16_t port = 0;
    };
    struct PinnedFrame {
        FrameRecord frame;
        std::string label;
    };
    std::size_t depth_;
    std::vector<Entry> ring_; // grows to depth_, then wraps
    std::size_t head_ = 0;    // where the next frame goes once the ring is full
    std::uint64_t added_ = 0;
    std::vector<std::string> ports_; // each port text once; entries hold an index
    std::vector<PinnedFrame> pinned_;
    std::uint16_t portindex(const std::string& port);
    FrameRecord record(const Entry& e) const;
};

} // namespace quindle
