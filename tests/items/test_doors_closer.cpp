// The doors closer: an opened door closes again once 30 s have passed, not before; opening it
// again meanwhile does not extend its time; a door closed by hand, a door without actions and
// a destroyed door leave the list without an action being started.
#include "items_fixture.h"

#include "items/doors_closer.h"
#include "model/actions.h"

using namespace itemfix;

namespace {

class DoorsCloser : public Items_Test {
  protected:
    // Sets the state directly, so the door counts as open without an action having run. A model
    // without an action script, such as the crate, has no Actions() and is returned as it is.
    Model_Entity_class* Door(const char* name, const char* model_file = "door.tkm") {
        auto* door = new Model_Entity_class(model_file, name, world.get(), 0, nullptr, nullptr,
                                            nullptr, 10, 0);
        if (door->Actions())
            door->Actions()->SetState("door_open", true);
        return door;
    }
    // Only for doors with actions; the pointer is not checked.
    static bool Open(Model_Entity_class* door) { return door->Actions()->GetState("door_open"); }
};

TEST_F(DoorsCloser, OpenedDoorsCloseAfterThirtySeconds) {
    auto* closer = new CDoorsCloser;
    EXPECT_EQ(Doors_Closer(), closer);
    EXPECT_STREQ(closer->Name().Text(), "Doors closer");
    EXPECT_EQ(closer->Priority(), DOORS_CLOSER_PRIORITY);
    Model_Entity_class* first = Door("first");
    Model_Entity_class* second = Door("second");
    Model_Entity_class* by_hand = Door("by hand");
    // AddDoor returns the index of the door's record.
    EXPECT_EQ(closer->AddDoor(first), 0);
    EXPECT_TRUE(first->Has_Flags(EXEC_WATCHED));
    // The times that follow, counted from the first door: second and by hand are added at 10 s,
    // first is added again at 20 s, and the checks fall at 29.5, 30.5, 39.5 and 40.5 s.
    Step(10);
    EXPECT_EQ(closer->AddDoor(second), 1);
    EXPECT_EQ(closer->AddDoor(by_hand), 2);
    Step(10);
    EXPECT_EQ(closer->AddDoor(first), 0) << "opened again: the same record";
    Step(9.5f);
    EXPECT_TRUE(Open(first)) << "29.5 s";
    by_hand->Actions()->SetState("door_open", false);
    Step(1);
    EXPECT_FALSE(Open(first)) << "30.5 s: closed, its time was not extended";
    EXPECT_TRUE(Open(second));
    // The door closed by hand is still listed behind the second: its record goes when its own 30 s
    // are over, at 40 s, and no action is started for it.
    ASSERT_EQ(closer->Records().size(), 2u);
    EXPECT_EQ(closer->Records()[0].door, second);
    Step(9);
    EXPECT_TRUE(Open(second)) << "29.5 s";
    Step(1);
    EXPECT_FALSE(Open(second));
    EXPECT_TRUE(closer->Records().empty());
    EXPECT_FALSE(by_hand->Actions()->IsActionRunning("open_or_close_door"))
        << "a door closed by hand is not touched";
}

TEST_F(DoorsCloser, DestroyedDoorsAndDoorsWithoutActionsLeaveTheList) {
    auto* closer = new CDoorsCloser;
    Model_Entity_class* doomed = Door("doomed");
    Model_Entity_class* plain = Door("plain", "crate.tkm");
    Model_Entity_class* kept = Door("kept");
    ASSERT_EQ(plain->Actions(), nullptr);
    closer->AddDoor(doomed);
    closer->AddDoor(plain);
    closer->AddDoor(kept);
    delete doomed;
    // The record goes with the door at once, before any step, and the others keep their order.
    ASSERT_EQ(closer->Records().size(), 2u);
    EXPECT_EQ(closer->Records()[0].door, plain);
    // Past the 30 s of both remaining doors: the plain one is dropped, the kept one closes.
    Step(31);
    EXPECT_TRUE(closer->Records().empty());
    EXPECT_FALSE(Open(kept));
    delete closer;
    EXPECT_EQ(Doors_Closer(), nullptr);
}

} // namespace
