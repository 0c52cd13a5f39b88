// The frames drawn, kept in memory for going back.
#include "framehistory.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>

namespace quindle {

namespace {

// The port table holds at most this many texts; an index of notext stands for a port text the
// table had no room for, and reads back empty. A link names one port, so the table holds one
// or two texts in practice.
constexpr std::uint16_t notext = std::numeric_limits<std::uint16_t>::max();

std::size_t clampdepth(std::size_t depth) {
    return std::clamp<std::size_t>(depth, 1, FrameHistory::maximumdepth);
}

} // namespace

FrameHistory::FrameHistory(std::size_t depth) : depth_(clampdepth(depth)) {}

void FrameHistory::setdepth(std::size_t depth) {
    depth = clampdepth(depth);
    if (depth == depth_)
        return;
    if (depth < ring_.size()) {
        // Keep the newest frames, in order, in a ring no larger than the new depth.
        std::vector<Entry> kept;
        kept.reserve(depth);
        for (std::size_t p = ring_.size() - depth; p < ring_.size(); ++p)
            kept.push_back(ring_[(head_ + p) % ring_.size()]);
        ring_.swap(kept);
    } else {
        // The ring grows again from its end: put the oldest frame first.
        std::rotate(ring_.begin(), ring_.begin() + std::ptrdiff_t(head_), ring_.end());
    }
    head_ = 0;
    depth_ = depth;
}

void FrameHistory::add(const FrameRecord& frame) {
    Entry e;
    e.captured = frame.captured.time_since_epoch().count();
    e.number = frame.number;
    e.samples = frame.samples;
    e.vrange = frame.vrange;
    e.timebase = frame.timebase;
    e.triglevel = frame.triglevel;
    e.port = portindex(frame.port);
    ++added_;
    if (ring_.size() < depth_) {
        // Grow by doubling but never past the depth, so the capacity counted in bytes() is
        // never more than the depth's worth.
        if (ring_.size() == ring_.capacity())
            ring_.reserve(std::min(depth_, std::max<std::size_t>(64, 2 * ring_.capacity())));
        ring_.push_back(e);
        return;
    }
    ring_[head_] = e;
    head_ = (head_ + 1) % ring_.size();
}

void FrameHistory::clear() {
    std::vector<Entry>().swap(ring_);
    head_ = 0;
    // No entry refers to a port text any more; the pinned frames keep their own.
    ports_.clear();
}

std::size_t FrameHistory::size() const {
    return ring_.size();
}

FrameRecord FrameHistory::at(std::size_t position) const {
    if (position >= ring_.size())
        throw std::out_of_range("no frame at position " + std::to_string(position) +
                                " of a history of " + std::to_string(ring_.size()));
    return record(ring_[(head_ + position) % ring_.size()]);
}

std::optional<std::size_t> FrameHistory::find(std::uint64_t number) const {
    // Numbers grow from the oldest frame to the newest, with gaps where frames were not drawn.
    std::size_t low = 0, high = ring_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (ring_[(head_ + middle) % ring_.size()].number < number)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < ring_.size() && ring_[(head_ + low) % ring_.size()].number == number)
        return low;
    return std::nullopt;
}

void FrameHistory::pin(std::size_t position, const std::string& label) {
    const FrameRecord frame = at(position);
    const auto it = std::lower_bound(
        pinned_.begin(), pinned_.end(), frame.number,
        [](const PinnedFrame& p, std::uint64_t number) { return p.frame.number < number; });
    if (it != pinned_.end() && it->frame.number == frame.number) {
        it->label = label;
        return;
    }
    pinned_.insert(it, PinnedFrame{frame, label});
}

void FrameHistory::unpin(std::uint64_t number) {
    std::erase_if(pinned_, [number](const PinnedFrame& p) { return p.frame.number == number; });
}

std::vector<FrameHistory::Pinned> FrameHistory::pinned() const {
    std::vector<Pinned> out;
    out.reserve(pinned_.size());
    for (const PinnedFrame& p : pinned_)
        out.push_back(Pinned{p.frame.number, p.label, p.frame.captured});
    return out;
}

bool FrameHistory::ispinned(std::uint64_t number) const {
    return pinnedframe(number).has_value();
}

std::optional<FrameRecord> FrameHistory::pinnedframe(std::uint64_t number) const {
    for (const PinnedFrame& p : pinned_)
        if (p.frame.number == number)
            return p.frame;
    return std::nullopt;
}

std::size_t FrameHistory::entrybytes() {
    return sizeof(Entry);
}

std::size_t FrameHistory::bytes() const {
    // What the history has taken from the heap: the ring as allocated, every pinned frame with
    // its texts, and the port table. The strings count their capacity even where it lies in the
    // string itself, so the figure errs on the high side.
    std::size_t total = ring_.capacity() * sizeof(Entry);
    total += pinned_.capacity() * sizeof(PinnedFrame);
    for (const PinnedFrame& p : pinned_)
        total += p.frame.port.capacity() + p.label.capacity();
    total += ports_.capacity() * sizeof(std::string);
    for (const std::string& port : ports_)
        total += port.capacity();
    return total;
}

std::uint16_t FrameHistory::portindex(const std::string& port) {
    // The newest text first: frames come from one port for long runs.
    for (std::size_t i = ports_.size(); i-- > 0;)
        if (ports_[i] == port)
            return std::uint16_t(i);
    if (ports_.size() >= notext)
        return notext;
    ports_.push_back(port);
    return std::uint16_t(ports_.size() - 1);
}

FrameRecord FrameHistory::record(const Entry& e) const {
    FrameRecord f;
    f.samples = e.samples;
    f.vrange = e.vrange;
    f.timebase = e.timebase;
    f.triglevel = e.triglevel;
    f.captured =
        std::chrono::system_clock::time_point(std::chrono::system_clock::duration(e.captured));
    if (e.port < ports_.size())
        f.port = ports_[e.port];
    f.number = e.number;
    return f;
}

} // namespace quindle
