// The 3D pointer toward the HUD's target and the map's employers and sellers: the pointer's
// aim (its heights and its heading in the world and in the player's view), the player's
// mission arrow turned toward a target by the running map drawing and left alone without one,
// and the colour order of the map's people.
#include "../people/player_fixture.h"
#include "hud_fixture.h"

#include "hud/hud_world.h"
#include "hud/overhead.h"
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr float DEGREE = 3.14159265f / 180.0f;

float Bearing(const Vector3D& v) {
    return std::atan2(v.y, v.x);
}
float Elevation(const Vector3D& v) {
    return std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y));
}
float Angle_Between(float a, float b) {
    return std::fabs(std::remainder(a - b, 2 * 3.14159265f));
}

class Target_Pointer : public hud_test::Hud_Test {};

TEST_F(Target_Pointer, AimsAtTheTargetFromThePlayer) {
    const struct {
        float heading;  // the player's, radians
        Vector3D from;  // the player
        Vector3D point; // the target's map point
        float target_z;
        bool in_location;
        float aim_z; // the height pointed at
    } cases[] = {
        // In the map's location: the target's height less 1.
        {0.0f, {0, 0, 2}, {10, 0, 5}, 5, true, 4},
        {1.2f, {3, 4, 1}, {-20, 30, 0}, 0, true, -1},
        // Elsewhere: below the player by half the horizontal distance...
        {-2.5f, {0, 0, 2}, {0, 40, 0}, 9, false, -18},
        // ... and 0.5 lower still when that drop is less than 0.5.
        {0.7f, {0, 0, 2}, {0.6f, 0, 0}, 9, false, 1.2f},
    };
    for (const auto& c : cases) {
        hud->SetTarget(Vector3D(c.point.x, c.point.y, c.target_z), 0);
        const Matrix3D frame = Matrix3D::Rotation_Z(c.heading);
        ASSERT_TRUE(hud->Place_Target_Pointer(c.from, frame, c.point, c.in_location));
        EXPECT_TRUE(hud->pointer_shown);
        const Vector3D aim(c.point.x, c.point.y, c.aim_z);
        const Vector3D want = aim - c.from;
        const Vector3D world = hud->pointer_orientation.Column(0);
        EXPECT_LT(Angle_Between(Bearing(world), Bearing(want)), DEGREE) << c.aim_z;
        EXPECT_LT(Angle_Between(Elevation(world), Elevation(want)), DEGREE) << c.aim_z;
        // In the player's view the bearing is taken from the player's heading.
        const Vector3D view = hud->pointer_view.Column(0);
        EXPECT_LT(Angle_Between(Bearing(view), Bearing(want) - c.heading), DEGREE) << c.aim_z;
        // A proper turn: the model keeps its shape.
        EXPECT_NEAR(
            world.Cross(hud->pointer_orientation.Column(1)).Dot(hud->pointer_orientation.Column(2)),
            1.0f, 1e-4f);
    }
    // A target where the player stands shows no pointer.
    hud->SetTarget(Vector3D(1, 2, 4), 0);
    EXPECT_FALSE(hud->Place_Target_Pointer(Vector3D(1, 2, 3), Matrix3D::Identity(),
                                           Vector3D(1, 2, 4), true));
    EXPECT_FALSE(hud->pointer_shown);
}

TEST_F(Target_Pointer, MapWithoutATargetHidesIt) {
    hud->pointer_shown = true;
    hud->ClearTarget();
    hud->DrawMap();
    EXPECT_FALSE(hud->pointer_shown);
}

TEST(Map_People_Colour, BlinkThenEmployerThenSellerThenType) {
    // w white, g employer green, r red, b blue, k black, - not drawn.
    const struct {
        int type, state;
        bool employer, seller;
        uint8_t options;
        char want;
    } cases[] = {
        {0, -1, true, true, 0xFF, '-'}, // a civilian is never drawn
        {1, -1, true, false, 0, 'g'},    {1, -1, false, true, 0, 'w'},
        {2, -1, true, true, 0, 'g'},  // an employer before a seller
        {2, -1, false, true, 0, 'w'}, // a seller shows whatever its type hides
        {2, -1, false, false, 0, '-'},   {2, -1, false, false, 0x1, 'r'},
        {3, -1, false, false, 0x8, 'b'}, {3, 6, false, false, 0, '-'},
        {1, 4, true, false, 0, 'k'}, // seriously annoyed blinks black over the employer
        {1, 5, true, false, 0, 'g'}, // slightly annoyed does not blink
    };
    for (const auto& c : cases) {
        float r = 7, g = 7, b = 7;
        const bool drawn =
            Hud_Map_Colour(c.type, c.state, 2.0f, c.employer, c.seller, c.options, r, g, b);
        char seen = '-';
        if (drawn)
            seen = r == 255 && g == 255 && b == 255 ? 'w'
                   : r == 0 && g == 200 && b == 0   ? 'g'
                   : r == 255 && g == 0 && b == 0   ? 'r'
                   : r == 0 && g == 0 && b == 255   ? 'b'
                   : r == 0 && g == 0 && b == 0     ? 'k'
                                                    : '?';
        EXPECT_EQ(seen, c.want) << c.type << " " << c.state << " " << c.employer << c.seller;
    }
}

class Player_Mission_Arrow : public playerfix::Player_Test {};

TEST_F(Player_Mission_Arrow, TurnsTowardTheTargetWhileOneIsShown) {
    hud_test::Recording_Device device;
    RenderDevice* previous = Render_Device;
    Render_Device = &device;
    auto hud = std::make_unique<COverhead>(nullptr);
    hud->radar_from_world = false;
    CHand* player = Player(true, Vector3D(0, 0, 1));
    player->fields.orientation = Matrix3D::Rotation_Z(0.4f);
    hud->player_id = Hud_Entity_Id(player);
    Model_Entity_class* arrow = player->Mission_Arrow();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->Name(), String_class("Mission Arrow"));
    EXPECT_EQ(arrow->fields.flags & PLAYER_MISSION_ARROW_FLAGS, PLAYER_MISSION_ARROW_FLAGS);

    const Vector3D target(-30, 40, 2);
    hud->SetTarget(target, 0);
    hud->DrawMap();
    EXPECT_TRUE(hud->pointer_shown);
    const Vector3D heading = arrow->fields.orientation.Column(0);
    EXPECT_LT(Angle_Between(Bearing(heading), Bearing(target - player->GetPosition())), DEGREE);

    // Without a target the pointer is hidden and the arrow is left as it was.
    const Matrix3D kept = arrow->fields.orientation;
    hud->ClearTarget();
    hud->DrawMap();
    EXPECT_FALSE(hud->pointer_shown);
    EXPECT_TRUE(arrow->fields.orientation == kept);
    hud.reset();
    Render_Device = previous;
}

} // namespace

namespace {

TEST_F(Player_Mission_Arrow, ANetworkGameDrawsTheHudsOwnArrowOutsideTheWorld) {
    hud_test::Recording_Device device;
    RenderDevice* previous = Render_Device;
    Render_Device = &device;
    const uint8_t multiplayer = Settings().Multiplayer;
    Settings().Multiplayer = 1;
    auto hud = std::make_unique<COverhead>(nullptr);
    hud->radar_from_world = false;
    CHand* player = Player(true, Vector3D(0, 0, 1));
    hud->player_id = Hud_Entity_Id(player);
    // The player of a network game has no arrow of its own.
    EXPECT_EQ(player->Mission_Arrow(), nullptr);
    const Vector3D target(30, 40, 0);
    hud->SetTarget(target, 0);
    hud->DrawMap();
    EXPECT_TRUE(hud->pointer_shown);
    Model_Entity_class* arrow = hud->own_arrow;
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(arrow->Model(), nullptr);
    // No kernel id of the player's range, asleep, never saved, and turned to the target.
    EXPECT_EQ(arrow->Id(), 0u);
    EXPECT_TRUE(arrow->Has_Flags(EXEC_SLEEPING));
    EXPECT_NE(arrow->fields.flags & ENTITY_NOT_SAVED, 0u);
    EXPECT_LT(Angle_Between(Bearing(arrow->fields.orientation.Column(0)),
                            Bearing(target - player->GetPosition())),
              DEGREE);
    // The next drawing keeps the same arrow.
    hud->DrawMap();
    EXPECT_EQ(hud->own_arrow, arrow);
    hud.reset();
    Settings().Multiplayer = multiplayer;
    Render_Device = previous;
}

} // namespace
