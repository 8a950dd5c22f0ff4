// The AI world's portal floor heights from the loaded world geometry: the lowest vertex of the
// polygon that a logic location's portal of a port id names, and no answer where the geometry
// has none; the running game's AI universe installs the answer into the AI world's services.
#include "ai/ai_graph.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "core/error.h"
#include "core/file_manager.h"
#include "support/test_support.h"
#include "world/geometry_storage.h"
#include "writers/location_writer.h"
#include "writers/world_writer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

uint64_t No_Clock() {
    return 0;
}

} // namespace

TEST(AIWorldGeometry, APortalsFloorHeightIsTheLowestCornerOfItsPolygon) {
    // The sample room with a portal table of three slots: the ceiling's polygon (index 1, at
    // the room's height) in slot 1, the door's (index 5, on the floor) in slot 2, and a
    // polygon index past the room's polygons in slot 0.
    writers::World_File_Desc world = writers::Sample_World_Desc();
    writers::Logic_Location_Desc outdoor, room;
    room.name = "room";
    room.geometry_index = 0;
    room.portal_table_size = 3;
    writers::Portal_Desc ceiling, door, missing;
    ceiling.polygon_index = 1, ceiling.slot = 1;
    door.polygon_index = 5, door.slot = 2;
    missing.polygon_index = 999, missing.slot = 0;
    room.portals = {ceiling, door, missing};
    world.logic_locations = {writers::Logic_Location_Bytes(outdoor),
                             writers::Logic_Location_Bytes(room)};
    test::Temp_Data_Root root;
    root.Write_File("world.tkw", writers::World_File_Bytes(world));

    float height = -1;
    EXPECT_FALSE(World_Portal_Floor_Height(1, 1, height)) << "no world geometry";
    File_Manager manager(No_Clock);
    auto storage = std::make_unique<World_Geometry_Storage>("world.tkw", manager);
    ASSERT_EQ(global_geometry_storage, storage.get());
    const struct {
        int32_t location, port;
        bool found;
        float height;
    } cases[] = {
        {1, 1, true, 3.0f}, // the ceiling: every corner at 3 m
        {1, 2, true, 0.0f}, // the door: from the floor up
        {1, 0, false, 0},   // a polygon the geometry lacks
        {1, 3, false, 0},   // past the table
        {1, -1, false, 0},  // before it
        {0, 1, false, 0},   // the outdoor world has no table of ports
        {7, 1, false, 0},   // no such location
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "location " << c.location << " port " << c.port);
        height = -1;
        EXPECT_EQ(World_Portal_Floor_Height(c.location, c.port, height), c.found);
        EXPECT_FLOAT_EQ(height, c.found ? c.height : -1.0f) << "untouched without an answer";
    }

    // The running game's AI universe answers the AI world's portals from the geometry.
    AI_World_Hooks& hooks = AI_World_Services();
    const AI_World_Hooks kept = hooks;
    Install_AI_Universe();
    EXPECT_EQ(hooks.portal_floor_height, &World_Portal_Floor_Height);
    // A portal of the room's AI world of port id 1 stands on the ceiling's height; one of an
    // empty slot finds no polygon.
    AIWorldData data("room");
    const int32_t ids[] = {1}, numbers[] = {0};
    data.CreateInstances("room", ids, numbers, 1);
    ASSERT_EQ(data.instances.size(), 1u);
    DPortal up(1, nullptr, nullptr, data.instances[0].get());
    EXPECT_FLOAT_EQ(up.FloorHeight(0), 3.0f);
    DPortal none(0, nullptr, nullptr, data.instances[0].get());
    EXPECT_THROW(none.FloorHeight(0), Engine_Error);
    hooks = kept;
}
