// Physics levels: the transitions 1 -> 3 -> 1 with their hooks traced, the changes that change
// nothing, the sub-steps of the light steps, the level-2 obstacle push-back and the level-3
// floor rule.
#include "test_rigid_step_fixture.h"

#include "space/volume_query.h"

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

    // Far from the wall nothing holds it back.
    Logging_Body* free_car = Body(models.back().get(), {20, 32, 0.5f});
    free_car->Set_Type_Bits(uint16_t(free_car->Type_Bits() | CLASS_CAR));
    free_car->Physics_Level() = PHYSICS_LEVEL_SIMPLE;
    free_car->move_in_substep = 1;
    free_car->Velocity() = {3, 0, 0};
    free_car->SimpleStep(1.0f);
    EXPECT_NEAR(free_car->fields.position.x, 23.0f, 1e-4f);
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
