// The references of a run.
#include "referencelist.h"

#include <algorithm>
#include <array>

namespace quindle {

// Holds the references with their shown flags and colours, and emits changed after the list is
// updated, so a directly connected slot reads the new state. A refused index or an unchanged flag
// emits nothing. The pointer from firstshown points into the vector, so adding or removing an
// entry can invalidate it.
ReferenceList::ReferenceList(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("ReferenceList"));
}

void ReferenceList::add(Reference reference) {
    std::array<int, referencecolours> uses{};
    for (const ReferenceEntry& e : entries_)
        ++uses[std::size_t(e.colour)];
    // min_element gives the first of equal counts: uses of {1, 0, 1, 0} choose colour 1.
    const int colour = int(std::min_element(uses.begin(), uses.end()) - uses.begin());
    entries_.push_back({std::move(reference), true, colour});
    emit changed();
}

bool ReferenceList::remove(std::size_t index) {
    if (index >= entries_.size())
        return false;
    entries_.erase(entries_.begin() + std::ptrdiff_t(index));
    emit changed();
    return true;
}

bool ReferenceList::setshown(std::size_t index, bool shown) {
    if (index >= entries_.size())
        return false;
    if (entries_[index].shown != shown) {
        entries_[index].shown = shown;
        emit changed();
    }
    return true;
}

const ReferenceEntry* ReferenceList::firstshown() const {
    for (const ReferenceEntry& e : entries_)
        if (e.shown)
            return &e;
    return nullptr;
}

std::string ReferenceList::proposedname() const {
    // With only "ref 2" left, the search starts at 2, finds it taken and gives "ref 3".
    for (std::size_t n = entries_.size() + 1;; ++n) {
        const std::string name = "ref " + std::to_string(n);
        if (std::none_of(entries_.begin(), entries_.end(),
                         [&](const ReferenceEntry& e) { return e.reference.name == name; }))
            return name;
    }
}

} // namespace quindle
