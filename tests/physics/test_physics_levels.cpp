// Physics levels: the transitions 1 -> 3 -> 1 with their hooks traced, the changes that change
// nothing, the sub-steps of the light steps, the level-2 obstacle push-back and the level-3
// floor rule.
#include "test_rigid_step_fixture.h"

#include "space/volume_query.h"

#include <cmath>
#include <string>

using namespace steptest;

namespace {

class Physics_Levels : public Step_World {};

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

TEST_F(Physics_Levels, TransitionsOneThreeOneTracedGolden) {
    // A car (it is the class that changes level), 0.3 above the floor, with flags that every
    // change reduces to hold and touched.
    Logging_Body* car = Body(Crate(), {32, 32, 0.8f});
    car->Set_Type_Bits(uint16_t(car->Type_Bits() | CLASS_CAR));
    std::string trace;
    const auto step = [&](const char* what, int level) {
        car->Physics_Flags() = PHYSICS_RESTING | PHYSICS_PINNED | PHYSICS_HOLD | PHYSICS_TOUCHED |
                               PHYSICS_FORWARD_KICK | PHYSICS_WARM;
        car->SetPhysicsLevel(level);
        trace += std::string(what) + ":";
        for (const std::string& hook : car->log)
            trace += " " + hook;
        car->log.clear();
        trace += Format(" -> level %.0f", car->Physics_Level()) + " flags " +
                 Hex(car->Physics_Flags()) + Format(" z %.4f\n", car->fields.position.z);
    };
    step("1 to 3", 3);
    step("3 to 1", 1);
    step("1 to 2", 2);
    step("2 to 3", 3);
    step("3 to 2", 2);
    step("2 to 1", 1);
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "levels_1_3_1.txt"), trace);
    EXPECT_EQ(car->Physics_Level(), PHYSICS_LEVEL_FULL);
    EXPECT_EQ(car->Physics_Flags(), PHYSICS_HOLD | PHYSICS_TOUCHED | PHYSICS_SKIP_FORCES);
    EXPECT_NEAR(car->fields.position.z, 0.5f, 1e-3f) << "dropped to the floor on 3 to 2";
}

TEST_F(Physics_Levels, SameLevelOrZeroChangesNothing) {
    Logging_Body* body = Body(Crate(), {32, 32, 0.8f});
    for (int level : {0, 1}) {
        body->Physics_Flags() = PHYSICS_RESTING | PHYSICS_PINNED | PHYSICS_WARM;
        body->SetPhysicsLevel(level);
        EXPECT_EQ(body->Physics_Level(), PHYSICS_LEVEL_FULL);
        EXPECT_EQ(body->Physics_Flags(), PHYSICS_RESTING | PHYSICS_PINNED | PHYSICS_WARM);
        EXPECT_TRUE(body->log.empty());
    }
    body->SetPhysicsLevel(7); // not a level: only the flags are reduced
    EXPECT_EQ(body->Physics_Level(), PHYSICS_LEVEL_FULL);
    EXPECT_EQ(body->Physics_Flags(), 0u);
}

TEST_F(Physics_Levels, LightStepsRunTheirSubsteps) {
    struct Case {
        bool car;
        int level;
        float dt;
        int substeps;
    } cases[] = {{true, 2, 0.08f, 2},
                 {true, 2, 0.05f, 1},
                 {true, 3, 0.08f, 2},
                 {false, 2, 0.08f, 1},
                 {false, 3, 0.08f, 1}};
    CModel* model = Crate();
    for (const Case& c : cases) {
        Logging_Body* body = Body(model, {4.0f + 8.0f * float(&c - cases), 20, 0.5f});
        if (c.car)
            body->Set_Type_Bits(uint16_t(body->Type_Bits() | CLASS_CAR));
        body->Physics_Level() = uint8_t(c.level);
        if (c.level == 2)
            body->SimpleStep(c.dt);
        else
            body->MinimalStep(c.dt);
        ASSERT_EQ(int(body->substeps.size()), c.substeps);
        for (float h : body->substeps)
            EXPECT_FLOAT_EQ(h, c.dt / float(c.substeps));
    }
}

class Physics_Levels_Wall : public Step_World {
  protected:
    void SetUp() override {
        with_wall = true;
        Step_World::SetUp();
    }
};

TEST_F(Physics_Levels_Wall, LevelTwoCarHittingAWallEndsSevenTenthsOfTheWayAndOffIt) {
    // Its own driving moves the car 3 along x in the frame; its front meets the wall at x = 40
    // half way (the front starts at 38.5): it ends at 0.7 x 0.5 of the motion, then 0.1 off
    // the wall (and the contact's push margin of 3 x 0.00036).
    Logging_Body* car = Body(Crate(), {38, 32, 0.5f});
    car->Set_Type_Bits(uint16_t(car->Type_Bits() | CLASS_CAR));
    car->Physics_Level() = PHYSICS_LEVEL_SIMPLE;
    car->move_in_substep = 1;
    car->Velocity() = {3, 0, 0};
    car->SimpleStep(1.0f);
    EXPECT_NEAR(car->fields.position.x, 38.0f + 0.35f * 3.0f - 0.1f, 0.002f);
    EXPECT_NEAR(car->fields.position.z, 0.5f, 1e-3f) << "kept on the floor";
    EXPECT_EQ(car->log.back(), "AfterSimpleStep");
    EXPECT_EQ(Live_Hit_Lists(), 0);
    // The push-back is reported once, with the place the car was moved back to, before the
    // step's end.
    ASSERT_EQ(car->pushed_back.size(), 1u);
    EXPECT_NEAR(car->pushed_back[0].x, 38.0f + 0.35f * 3.0f - 0.1f, 1e-4f) << "before the margin";
    EXPECT_FLOAT_EQ(car->pushed_back[0].y, 32.0f);
    ASSERT_GE(car->log.size(), 2u);
    EXPECT_EQ(car->log[car->log.size() - 2], "PushedBack");

    // Far from the wall nothing holds it back.
    Logging_Body* free_car = Body(models.back().get(), {20, 32, 0.5f});
    free_car->Set_Type_Bits(uint16_t(free_car->Type_Bits() | CLASS_CAR));
    free_car->Physics_Level() = PHYSICS_LEVEL_SIMPLE;
    free_car->move_in_substep = 1;
    free_car->Velocity() = {3, 0, 0};
    free_car->SimpleStep(1.0f);
    EXPECT_NEAR(free_car->fields.position.x, 23.0f, 1e-4f);
    EXPECT_TRUE(free_car->pushed_back.empty()) << "nothing to report without an obstacle";
}

// A level-2 body that its hooks move into a body it already overlaps is pushed out of it where
// the contact fraction puts it (here its place now: the motion met nothing first), by the exit
// distance and 0.01, at its height.
TEST_F(Physics_Levels, LevelTwoBodySunkIntoAnotherIsPushedOutAtTheContactFraction) {
    CModel* model = Crate();
    Logging_Body* crate = Body(model, {30, 20, 0.5f});
    Logging_Body* car = Body(model, {29.2f, 20, 0.5f}); // 0.2 into the crate, going 0.3 deeper
    car->Physics_Level() = PHYSICS_LEVEL_SIMPLE;
    car->move_in_substep = 1;
    car->Velocity() = {0.3f, 0, 0};
    car->SimpleStep(1.0f);
    EXPECT_NEAR(car->fields.position.x, 30.0f - 1.0f - 0.01f, 1e-3f) << "clear by 0.01";
    EXPECT_NEAR(car->fields.position.z, 0.5f, 1e-3f) << "at its height";
    EXPECT_EQ(crate->fields.position, Vector3D(30, 20, 0.5f));
}

// The box at the contact fraction lies between where the step began and where the body is now.
TEST_F(Physics_Levels, ContactBoxLiesAtTheContactFraction) {
    Logging_Body* car = Body(Crate(), {10, 20, 0.5f});
    Rigid_Step().start_position = {10, 20, 0.5f};
    Rigid_Step().start_orientation = Matrix3D::Identity();
    car->fields.position = {14, 20, 0.5f};
    car->fields.orientation = Matrix3D::Rotation_Z(MATH_PI / 2);
    car->AllocPhysicsState();
    // The raised box: the crate's box with its bottom 0.4 higher, centred 0.2 above the origin.
    struct Case {
        float fraction;
        Vector3D centre, first_axis;
    } cases[] = {{1.1f, {14, 20, 0.7f}, {0, 1, 0}},
                 {1.0f, {14, 20, 0.7f}, {0, 1, 0}},
                 {0.5f, {12, 20, 0.7f}, {std::sqrt(0.5f), std::sqrt(0.5f), 0}},
                 {0.0f, {10, 20, 0.7f}, {1, 0, 0}}};
    for (const Case& c : cases) {
        car->physics_state->contact_fraction = c.fraction;
        const OrientedBox3D box = GetContactBox(*car);
        EXPECT_NEAR((box.center - c.centre).Length(), 0, 1e-4f) << c.fraction;
        EXPECT_NEAR((box.axes.Row(0) - c.first_axis).Length(), 0, 1e-4f) << c.fraction;
        EXPECT_NEAR(box.half_extents.z, 0.3f, 1e-5f) << c.fraction;
    }
}

// A level-2 body meets the parts of another body, not its whole box: it passes between the two
// legs of an arch, close by one, and stops at a leg that stands in its way.
TEST_F(Physics_Levels, LevelTwoBodyMeetsTheOtherBodysParts) {
    writers::Tkm_Model arch = writers::Crate_Model();
    arch.nodes[0].name = "left";
    arch.nodes[0].mesh = writers::Box_Mesh(0.5f, {0, 1.5f, 0});
    writers::Tkm_Node right = arch.nodes[0];
    right.name = "right";
    right.mesh = writers::Box_Mesh(0.5f, {0, -1.5f, 0});
    arch.nodes.push_back(right);
    CModel* arch_model = Model_Of(arch);
    Body(arch_model, {30, 20, 0.5f});
    CModel* model = Crate();
    // 20.45: its side 0.05 short of a leg (the obstacle query's margin of 0.1 reaches the leg).
    for (const float y : {20.45f, 21.5f}) {
        const bool between = y < 21.0f;
        Logging_Body* car = Body(model, {28.5f, y, 0.5f});
        car->Physics_Level() = PHYSICS_LEVEL_SIMPLE;
        car->move_in_substep = 1;
        car->Velocity() = {3, 0, 0};
        car->SimpleStep(1.0f);
        if (between) {
            EXPECT_NEAR(car->fields.position.x, 31.5f, 1e-3f) << "on its way";
        } else {
            // Its front meets the leg after 0.5: back to 0.7 of that, then off the leg (the
            // normal leans away from the arch's origin).
            EXPECT_NEAR(car->fields.position.x, 28.5f + 0.7f * 0.5f - 0.1f, 0.05f);
            EXPECT_NEAR(car->physics_state->contact_fraction, 0.5f / 3.0f, 1e-5f);
        }
        car->Physics_Level() = PHYSICS_LEVEL_FULL;
        car->fields.position = {50, 50, 0.5f}; // out of the way of the next case
        car->Set_Position(car->fields.position, model->radius, nullptr);
    }
}

// Room A (location 1): a floor at z = 0 and a portal polygon at x = 8 (facing -x) into room B.
// The door maps A's points p to R p + (100, 0, 0), R a quarter turn about z (A's x becomes B's
// y). Room B (location 2): a floor at z = 0 and a wall at y = 10, which stands at A's x = 10.
class Physics_Levels_Portal : public Step_World {
  protected:
    void SetUp() override {
        Step_World::SetUp();
        const Box3D everywhere{{-1000, -1000, -1000}, {1000, 1000, 1000}};
        a.polygons.Add_Polygon({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}});
        a.polygons.Add_Polygon({{8, -2, 0}, {8, -2, 4}, {8, 2, 4}, {8, 2, 0}}, 0x1);
        a.Finish(everywhere);
        b.polygons.Add_Polygon({{90, 0, 0}, {110, 0, 0}, {110, 20, 0}, {90, 20, 0}});
        b.polygons.Add_Polygon({{90, 10, 0}, {110, 10, 0}, {110, 10, 4}, {90, 10, 4}});
        b.Finish(everywhere);
        ASSERT_TRUE(a.loaded && b.loaded);
        cast_test::Portal_Record door;
        door.polygon = 1;
        door.target = 2;
        door.rotation = cast_test::Quarter_Turn();
        door.translation = {100, 0, 0};
        room_a = cast_test::Make_Area(storage, 1, a, {door});
        room_b = cast_test::Make_Area(storage, 2, b, {});
    }
    void TearDown() override {
        Step_World::TearDown(); // the bodies go with the kernel first
        delete room_a;
        delete room_b;
    }
    cast_test::Geometry_Block a, b;
    Area_Space_class* room_a = nullptr;
    Area_Space_class* room_b = nullptr;
};

// The level-2 body runs into a wall that it sees through the portal: it ends 0.7 of the way to
// the wall and 0.1 off it, the wall's normal brought back into the body's room.
TEST_F(Physics_Levels_Portal, LevelTwoBodyStopsAtAWallBehindAPortal) {
    auto* car = new Logging_Body(room_a, Crate(), {5, 0, 0.5f});
    car->Physics_Level() = PHYSICS_LEVEL_SIMPLE;
    car->Physics_Flags() = 0;
    car->move_in_substep = 1;
    car->Velocity() = {6, 0, 0};
    car->SimpleStep(1.0f);
    // The front (at 5.5) meets the wall at A's x = 10 at 0.75 of the motion of 6.
    EXPECT_NEAR(car->fields.position.x, 5.0f + 0.7f * 4.5f - 0.1f, 0.01f);
    EXPECT_NEAR(car->fields.position.y, 0.0f, 1e-3f);
    EXPECT_NEAR(car->physics_state->contact_fraction, 0.75f, 1e-3f);
    EXPECT_LT(car->physics_state->contact_normal.x, -0.99f) << "against the motion, in A's axes";
    EXPECT_EQ(Live_Hit_Lists(), 0);
}

TEST_F(Physics_Levels, LevelThreeKeepsItsHeightUnlessKeptOnTheFloor) {
    CModel* model = Crate();
    for (bool keep : {false, true}) {
        Logging_Body* body = Body(model, {keep ? 20.0f : 10.0f, 20, 1.2f});
        body->Physics_Level() = PHYSICS_LEVEL_MINIMAL;
        if (keep)
            body->fields.flags |= ENTITY_DRAWN;
        else
            body->fields.flags &= ~ENTITY_DRAWN;
        body->MinimalStep(FRAME);
        EXPECT_NEAR(body->fields.position.z, keep ? 0.5f : 1.2f, 1e-3f) << keep;
    }
}

} // namespace
