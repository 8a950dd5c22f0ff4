// Preloading the locations reachable from a space: every location behind an open portal is
// walked once however many portals lead to it, a cycle of portals ends, portals that lead
// nowhere or open only in a network game (while none is connected) are not followed, and the
// walk leaves no space marked.
#include "game/multiplayer_world.h"

#include "space/cast_fixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace cast_test;

namespace {

const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

// The storage double that counts how often each location is looked up.
class Counting_Storage : public Test_Storage {
  public:
    Space_class* Get_Location_Space(uint32_t id, uint32_t flags) override {
        ++lookups[id];
        return Test_Storage::Get_Location_Space(id, flags);
    }
    std::map<uint32_t, int> lookups;
};

// Rooms 1 to 5, each a floor and one portal polygon per portal record at x = 8 + 2 i.
// Room 1: two portals into room 2, one into room 3 that opens only in a network game, and one
// into room 4 that leads nowhere. Room 2: a portal back into room 1 and one into room 5.
class MultiplayerPreload : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<std::vector<Portal_Record>> portals = {
            {Door(2), Door(2), Door(3, PORTAL_LEADS | PORTAL_NETWORK_ONLY), Door(4, 0)},
            {Door(1), Door(5)},
            {},
            {},
            {}};
        for (size_t r = 0; r < portals.size(); ++r) {
            Geometry_Block& block = blocks[r];
            block.polygons.Add_Polygon({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}});
            std::vector<Portal_Record> records = portals[r];
            for (size_t i = 0; i < records.size(); ++i) {
                const float x = 8.0f + 2.0f * float(i);
                records[i].polygon = uint32_t(block.polygons.Add_Polygon(
                    {{x, -2, 0}, {x, -2, 4}, {x, 2, 4}, {x, 2, 0}}, 0x1));
            }
            block.Finish(EVERYWHERE);
            ASSERT_TRUE(block.loaded);
            rooms[r] = Make_Area(storage, uint32_t(r + 1), block, records);
            ASSERT_EQ(rooms[r]->Portal_Count(), int(records.size()));
        }
        storage.lookups.clear();
    }
    void TearDown() override {
        for (Area_Space_class* room : rooms)
            delete room;
    }
    static Portal_Record Door(uint32_t target, uint8_t flags = PORTAL_LEADS) {
        Portal_Record door;
        door.target = target;
        door.flags = flags;
        return door;
    }

    Counting_Storage storage;
    Geometry_Block blocks[5];
    Area_Space_class* rooms[5] = {};
};

TEST_F(MultiplayerPreload, EveryReachableLocationIsWalkedOnce) {
    Preload_Reachable_Locations(rooms[0]);
    // Room 2 is looked up for each of room 1's two portals but walked once: room 2's own portals
    // ask for rooms 1 and 5 once each.
    EXPECT_EQ(storage.lookups[2], 2);
    EXPECT_EQ(storage.lookups[1], 1);
    EXPECT_EQ(storage.lookups[5], 1);
    EXPECT_EQ(storage.lookups[3], 0) << "a network game's portal while none is connected";
    EXPECT_EQ(storage.lookups[4], 0) << "a portal that leads nowhere";
    for (Area_Space_class* room : rooms)
        EXPECT_EQ(room->flags & SPACE_PRELOAD_MARK, 0u);
    // A second walk finds the same: no mark was left behind and no portal lost.
    storage.lookups.clear();
    Preload_Reachable_Locations(rooms[0]);
    EXPECT_EQ(storage.lookups[2], 2);
    EXPECT_EQ(storage.lookups[5], 1);
}

} // namespace
