// Hidden display copies: the accept window shows the items of the events it names as copies
// kept asleep at (1000, 1000, 1000); the later real creation moves the same entity into place.
#include "mission_run_fixture.h"

#include "space/space_entity.h"

using namespace missionfix;

using Mission_Display_Test = Mission_Run_Test;

// A person to kill and a thing to deliver, named by the accept window: both are shown as
// hidden, sleeping copies out of the way and the events still count as never created; the
// real creation finds each copy, moves it to its place, clears the mark and queues it for
// setting down, and the event counts as created.
TEST_F(Mission_Display_Test, TheAcceptWindowShowsDisplayCopiesThatTheRealCreationMovesIntoPlace) {
    std::vector<writers::Table_Row> offer = {{"Name", "Shown"}};
    offer.insert(offer.end(), ACCEPT.begin(), ACCEPT.end());
    offer.push_back({"DisplayEventItem", "Target"});
    offer.push_back({"DisplayEventItem", "Parcel"});
    std::vector<writers::Table_Row> kill = At("kill", 30, 40);
    kill.push_back({"ItemType", "human"});
    kill.push_back({"ItemName", "Bandit"});
    std::vector<writers::Table_Row> deliver = At("deliver", -20, 15);
    deliver.push_back({"ItemType", "thing"});
    deliver.push_back({"ItemName", "Pistol"});
    CMission& m = Loaded_Mission("shown.mis", {{}, offer, {{"Target", kill}, {"Parcel", deliver}}});
    ASSERT_EQ(m.Event_Count(), 2u);
    m.Start(nullptr, nullptr, true);
    ASSERT_EQ(Seen().windows.size(), 1u);
    // The copies are shown, not kept as the mission's display items.
    EXPECT_TRUE(m.Display_Items().empty());
    std::vector<uint32_t> ids;
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        Model_Entity_class* copy = m.Item(m.Event(k));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->fields.flags & ENTITY_DISPLAY_COPY);
        EXPECT_TRUE(static_cast<ExecuteObject*>(copy)->Has_Flags(EXEC_SLEEPING));
        EXPECT_FLOAT_EQ(copy->fields.position.x, 1000.0f);
        EXPECT_FLOAT_EQ(copy->fields.position.y, 1000.0f);
        EXPECT_FLOAT_EQ(copy->fields.position.z, 1000.0f);
        EXPECT_TRUE(m.Event(k).never_created);
        ids.push_back(copy->Id());
    }
    EXPECT_NE(dynamic_cast<HumanEntity*>(m.Item(m.Event(0))), nullptr);
    EXPECT_EQ(m.Pending_Count(), 0u);

    // Accepted: the first step creates the items for real, which moves the copies into place.
    Answer_Last(true);
    Steps(m, 1);
    const float places[2][2] = {{30, 40}, {-20, 15}};
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        Model_Entity_class* real = m.Item(m.Event(k));
        ASSERT_NE(real, nullptr);
        EXPECT_EQ(real->Id(), ids[k]);
        EXPECT_FALSE(real->fields.flags & ENTITY_DISPLAY_COPY);
        EXPECT_TRUE(real->Space_Entity_class::flags & SENT_MOVED);
        EXPECT_FALSE(static_cast<ExecuteObject*>(real)->Has_Flags(EXEC_SLEEPING));
        EXPECT_FLOAT_EQ(real->fields.position.x, places[k][0]);
        EXPECT_FLOAT_EQ(real->fields.position.y, places[k][1]);
        EXPECT_EQ(Space_Entity_class::Get_Space(real), world.get());
        EXPECT_FALSE(m.Event(k).never_created);
    }
}
