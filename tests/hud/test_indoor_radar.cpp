// The radar inside a location: the location's own square around the player over a darkened
// viewport, no radar at all in a location without an AI world, and the target at itself in
// the same location or at the first portal on the way to another.
#include "../people/player_fixture.h"
#include "hud_fixture.h"

#include "hud/hud_world.h"
#include "hud/overhead.h"
#include "render/render_device.h"
#include "space/world_space.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr int32_t ROOM = 5;

// The location the hook reports: a room of square -20..40 with or without an AI world.
bool Room_Has_Ai_World = true;
bool Room(Model_Entity_class& shown, Hud_Map_Location& out) {
    out.location = ROOM;
    out.has_ai_world = Room_Has_Ai_World;
    out.square[0] = out.square[1] = -20;
    out.square[2] = out.square[3] = 40;
    out.position = shown.GetPosition();
    out.heading = 0;
    return true;
}

// The portal search: a way from the room to the outdoor world at (7, 8); none to location 9.
struct Way_Asked {
    int32_t from = -1, to = -1;
} Asked;
bool Ways(int32_t from, int32_t to, float& x, float& y) {
    Asked = {from, to};
    if (to == 9)
        return false;
    x = 7, y = 8;
    return true;
}

class Indoor_Radar : public playerfix::Player_Test {
  protected:
    void SetUp() override {
        Player_Test::SetUp();
        previous = Render_Device;
        Render_Device = &device;
        saved_size[0] = Settings().ScreenWidth, saved_size[1] = Settings().ScreenHeight;
        Settings().ScreenWidth = 640, Settings().ScreenHeight = 480;
        room = std::make_unique<Location_Space_class>(ROOM);
        const Vector3D at(10, 12, 1);
        player =
            new CHand("human.tkm", PLAYER_NAME, room.get(), 0, &at, nullptr, nullptr, 10, 0, true);
        players.push_back(player);
        hud = std::make_unique<COverhead>(nullptr);
        hud->radar_from_world = false;
        hud->player_id = Hud_Entity_Id(player);
        hud->map_mode = MAP_MODE_RADAR;
        hud->find_way = Ways;
        Room_Has_Ai_World = true;
        Asked = {};
    }
    void TearDown() override {
        hud.reset();
        Render_Device = previous;
        Settings().ScreenWidth = saved_size[0], Settings().ScreenHeight = saved_size[1];
        Player_Test::TearDown();
        room.reset();
    }
    hud_test::Recording_Device device;
    RenderDevice* previous = nullptr;
    int saved_size[2] = {0, 0};
    std::unique_ptr<Location_Space_class> room;
    CHand* player = nullptr;
    std::unique_ptr<COverhead> hud;
};

} // namespace

TEST_F(Indoor_Radar, TheRoomsSquareAroundThePlayerOverADarkenedViewport) {
    ASSERT_EQ(player->Location_Id(), uint32_t(ROOM));
    hud->map_location = Room;
    hud->DrawMap();
    // The map is the room's square in its own coordinates, as large as the radar's viewport,
    // centred on the player.
    EXPECT_EQ(hud->current_map[0], -20);
    EXPECT_EQ(hud->current_map[1], -20);
    EXPECT_EQ(hud->current_map[2], 40);
    EXPECT_EQ(hud->current_map[3], 40);
    EXPECT_EQ(hud->current_map_width, 123);
    EXPECT_EQ(hud->current_map_height, 123);
    EXPECT_EQ(hud->view_centre[0], 10);
    EXPECT_EQ(hud->view_centre[1], 12);
    // First the black quad over the viewport at 0.75, and no map tiles.
    const std::string first = device.log.substr(0, device.log.find('\n'));
    EXPECT_EQ(first.rfind("poly none a=0.750 n=4 (3.00 355.00", 0), 0u) << first;
    EXPECT_NE(first.find("rgb 0 0 0"), std::string::npos) << first;
    // The player's icon at the viewport's middle.
    float sx = 0, sy = 0;
    hud->WorldToMapScreen(10, 12, sx, sy);
    EXPECT_EQ(sx, 3 + 123 / 2);
    EXPECT_EQ(sy, 355 + 123 / 2);
}

TEST_F(Indoor_Radar, NoRadarInALocationWithoutAnAiWorld) {
    Room_Has_Ai_World = false;
    hud->map_location = Room;
    hud->SetTarget(Vector3D(0, 0, 0), ROOM);
    hud->DrawMap();
    EXPECT_EQ(device.log, "");
    EXPECT_FALSE(hud->pointer_shown);
    // The running game's account of a location without an AI world says the same.
    Hud_Map_Location where;
    ASSERT_TRUE(Hud_Map_Location_Of(*player, where));
    EXPECT_EQ(where.location, ROOM);
    EXPECT_FALSE(where.has_ai_world);
    EXPECT_EQ(where.position.x, 10);
    // Without geometry: the square of HUD_INDOOR_MAP_HALF_SIZE around the player.
    EXPECT_EQ(where.square[0], 10 - HUD_INDOOR_MAP_HALF_SIZE);
    EXPECT_EQ(where.square[3], 12 + HUD_INDOOR_MAP_HALF_SIZE);
    hud->map_location = nullptr;
    device.log.clear();
    hud->DrawMap();
    EXPECT_EQ(device.log, "");
}

TEST_F(Indoor_Radar, TheTargetInTheRoomOrAtThePortalOnTheWayToIt) {
    hud->map_location = Room;
    const struct {
        int32_t location;
        bool shown;
        int32_t asked_to; // -1: no portal search
    } rows[] = {{ROOM, true, -1}, {0, true, 0}, {9, false, 9}};
    for (const auto& row : rows) {
        Asked = {};
        hud->SetTarget(Vector3D(-5, 30, 1), row.location);
        hud->DrawMap();
        EXPECT_EQ(hud->pointer_shown, row.shown) << row.location;
        EXPECT_EQ(Asked.to, row.asked_to) << row.location;
        if (row.asked_to >= 0)
            EXPECT_EQ(Asked.from, ROOM) << row.location;
    }
    // The pointer aims from the player at the portal's point (7, 8) for the outdoor target.
    hud->SetTarget(Vector3D(-5, 30, 1), 0);
    hud->DrawMap();
    ASSERT_TRUE(hud->pointer_shown);
    const Vector3D toward = hud->pointer_orientation.Column(0);
    EXPECT_GT(toward.Dot(Vector3D(7 - 10, 8 - 12, 0).Normalized()), 0.5f);
}
