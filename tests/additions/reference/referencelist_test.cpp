// The shared list of references: its changes, colours, the first shown one and the names it
// proposes.
#include <gtest/gtest.h>

#include "referencelist.h"

namespace {

using quindle::Reference;
using quindle::ReferenceList;

Reference named(const std::string& name) {
    Reference r;
    r.name = name;
    r.points = {{0, 0}, {1, 1}};
    return r;
}

class ReferenceListChanges : public testing::Test {
protected:
    void SetUp() override {
        // Counts each signal. The lambda uses the fixture itself, and the connection ends with
        // list, which is a member of the fixture.
        QObject::connect(&list, &ReferenceList::changed, [this] { ++changes; });
    }
    ReferenceList list;
    int changes = 0;
};

TEST_F(ReferenceListChanges, SignalEveryAddRemoveAndShowing) {
    list.add(named("a"));
    list.add(named("b"));
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.entries()[0].shown);
    EXPECT_TRUE(list.setshown(0, false));
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(list.setshown(0, false)); // no change, no signal
    EXPECT_EQ(changes, 3);
    // With two entries the valid indexes are 0 and 1, so 2 is the first one refused, and a refusal
    // sends no signal.
    EXPECT_FALSE(list.setshown(2, true));
    EXPECT_FALSE(list.remove(2));
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(list.remove(0));
    EXPECT_EQ(changes, 4);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.entries()[0].reference.name, "b");
}

TEST_F(ReferenceListChanges, CompareAgainstTheFirstShown) {
    EXPECT_EQ(list.firstshown(), nullptr);
    list.add(named("a"));
    list.add(named("b"));
    EXPECT_EQ(list.firstshown()->reference.name, "a");
    list.setshown(0, false);
    EXPECT_EQ(list.firstshown()->reference.name, "b");
    list.setshown(1, false);
    EXPECT_EQ(list.firstshown(), nullptr);
}

TEST_F(ReferenceListChanges, GiveEachItsOwnColourAndKeepIt) {
    // Five names for four colours, so the last has to share.
    for (const char* name : {"a", "b", "c", "d", "e"})
        list.add(named(name));
    for (int i = 0; i < quindle::referencecolours; ++i)
        EXPECT_EQ(list.entries()[std::size_t(i)].colour, i);
    EXPECT_EQ(list.entries()[4].colour, 0); // all taken: the first again
    list.remove(1);                         // b's colour is free
    EXPECT_EQ(list.entries()[1].colour, 2); // c keeps its own
    // The colours in use are now 0, 2, 3 and 0, so f gets 1, the only free one.
    list.add(named("f"));
    EXPECT_EQ(list.entries().back().colour, 1);
}

TEST_F(ReferenceListChanges, ProposeANameNoReferenceHas) {
    EXPECT_EQ(list.proposedname(), "ref 1");
    list.add(named(list.proposedname()));
    EXPECT_EQ(list.proposedname(), "ref 2");
    list.add(named("ref 3"));
    // The names are now ref 1 and ref 3, yet the proposal is ref 4 and not the free ref 2: the
    // results fit a search that starts at the number of references plus one. With one reference
    // left, it starts at 2.
    EXPECT_EQ(list.proposedname(), "ref 4");
    list.remove(0);
    EXPECT_EQ(list.proposedname(), "ref 2");
}

} // namespace
