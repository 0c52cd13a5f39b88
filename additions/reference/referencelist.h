// The references of a run, shared by the windows that draw them and compare against them.
#pragma once

#include <QObject>
#include <cstddef>
#include <string>
#include <vector>

#include "reference.h"

namespace quindle {

// How many colours the references take in turn.
inline constexpr int referencecolours = 4;

struct ReferenceEntry {
    Reference reference;
    bool shown = true;
    // Its colour among referencecolours; it keeps it while others come and go.
    int colour = 0;
};

// The references in the order they were added. Every change signals changed.
class ReferenceList : public QObject {
    Q_OBJECT
public:
    explicit ReferenceList(QObject* parent = nullptr);

    const std::vector<ReferenceEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

    // Adds a reference, shown, in the colour that the fewest references have (the first such).
    void add(Reference reference);
    // False for an index the list does not hold.
    bool remove(std::size_t index);
    bool setshown(std::size_t index, bool shown);
    // The first shown reference, which the measurements compare against; null for none.
    const ReferenceEntry* firstshown() const;
    // A name for the next reference: "ref 1", or the next number that no reference has.
    std::string proposedname() const;

signals:
    void changed();

private:
    std::vector<ReferenceEntry> entries_;
};

} // namespace quindle
