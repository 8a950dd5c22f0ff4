// The rigid-body step: a crate dropped on the floor comes to rest on it and stays there, a
// crate in water floats, and the rules of the step one by one (sub-step counts, kicks, drag,
// the velocity guard, the immersion bytes, the resting test, the deletion below -1000).
#include "test_rigid_step_fixture.h"

#include "model/model_services.h"
#include "physics/rigid_step.h"
#include "render/render_device.h"
#include "space/aatree.h"
#include "space/volume_query.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace steptest;

namespace {

class Rigid_Body_Step : public Step_World {};

// The bottom of a 1 m crate whose origin is its centre.
float Bottom(const Dynamic_Entity_class& body) {
    return body.fields.position.z - 0.5f;
}

TEST_F(Rigid_Body_Step, CrateDroppedFromFiveMetresComesToRestOnTheFloorAndSleepsGolden) {
    Logging_Body* crate = Body(Crate(), {32, 32, 5.5f});
    std::string table = "frame time bottom vz resting\n";
    int rested_at = -1;
    for (int frame = 0; frame <= 600; ++frame) {
        const bool resting = (crate->Physics_Flags() & PHYSICS_RESTING) != 0;
        if (frame % 20 == 0 || (rested_at < 0 && resting))
            table += Format("%4.0f %6.3f %8.4f %8.4f %1.0f\n", frame, frame * FRAME, Bottom(*crate),
                            crate->Velocity().z, resting ? 1 : 0);
        if (rested_at < 0 && resting)
            rested_at = frame;
        kernel->Execute(FRAME); // the body's Execute runs its step
    }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "crate_drop.txt"), table);
    ASSERT_GE(rested_at, 0) << "the crate never came to rest";
    EXPECT_NEAR(Bottom(*crate), 0.0f, 0.01f) << "at rest on the floor within 0.01";
    EXPECT_EQ(crate->Velocity(), Vector3D());
    EXPECT_EQ(crate->Angular_Velocity(), Vector3D());
    EXPECT_TRUE(crate->Has_Flags(EXEC_SLEEPING)) << "a resting body sleeps";
    EXPECT_EQ(Live_Hit_Lists(), 0) << "the step gives back every candidate list";
    // Woken and stepped again, it stays where it rests and comes to rest again.
    const Vector3D at = crate->fields.position;
    crate->Physics_Flags() &= ~PHYSICS_RESTING;
    for (int frame = 0; frame < 400 && !(crate->Physics_Flags() & PHYSICS_RESTING); ++frame)
        crate->PhysicsStep(FRAME);
    EXPECT_TRUE(crate->Physics_Flags() & PHYSICS_RESTING);
    EXPECT_NEAR(crate->fields.position.z, at.z, 0.01f);
}

TEST_F(Rigid_Body_Step, CrateInWaterFloatsGolden) {
    // Wood of density 0.5: the part alone carries twice the weight when under water, the whole
    // body a third of it; it settles with 3/7 of its height under the surface.
    Logging_Body* crate = Body(Crate(), {32, 32, 3.0f});
    crate->water_level = 2.0f;
    std::string table = "frame time bottom vz immersion\n";
    for (int frame = 0; frame <= 900; ++frame) {
        if (frame % 30 == 0)
            table += Format("%4.0f %6.3f %8.4f %8.4f %3.0f\n", frame, frame * FRAME, Bottom(*crate),
                            crate->Velocity().z, crate->immersion);
        if (!(crate->Physics_Flags() & PHYSICS_RESTING))
            crate->PhysicsStep(FRAME);
        crate->UpdateImmersion();
    }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "crate_float.txt"), table);
    EXPECT_NEAR(2.0f - Bottom(*crate), 3.0f / 7.0f, 0.03f) << "floats at its balance depth";
    EXPECT_GT(Bottom(*crate), 1.0f) << "never sank to the floor";
}

TEST_F(Rigid_Body_Step, AttemptsRepeatAfterContactsUpToTheClassLimit) {
    // A crate pressed hard on the floor meets it at every attempt of the frame.
    struct Case {
        uint16_t type_bits;
        bool repeat; // entity flag 0x8
        int attempts;
    } cases[] = {{0, true, 10},
                 {CLASS_NPC_HUMAN, true, 3},
                 {CLASS_PLAYER, true, 5},
                 {CLASS_CAR, true, 3},
                 {0, false, 1}};
    CModel* model = Crate();
    for (const Case& c : cases) {
        Logging_Body* body = Body(model, {4.0f + 8.0f * float(&c - cases), 32, 0.52f});
        body->Set_Type_Bits(uint16_t(body->Type_Bits() | c.type_bits));
        if (c.repeat)
            body->fields.flags |= ENTITY_DRAWN;
        else
            body->fields.flags &= ~ENTITY_DRAWN;
        body->extra_force = {0, 0, -20000};
        body->PhysicsStep(FRAME);
        EXPECT_EQ(body->drives, c.attempts) << c.type_bits << " " << c.repeat;
        EXPECT_GT(body->fields.position.z, 0.5f) << "kept above the floor";
        EXPECT_TRUE(body->Physics_Flags() & PHYSICS_TOUCHED);
    }
}

TEST_F(Rigid_Body_Step, ContactSoundsGoToTheEntryOfTheirMaterial) {
    // The frame's table exists with a sound creator: two entries for each of three materials.
    const Model_Sound_Creator saved = Set_Model_Sound_Creator([](const char*) { return 1u; });
    Game_Model_Library() = nullptr;
    library.reset(); // the old library's end empties the one table
    library = std::make_unique<CGameModelLibrary>();
    Game_Model_Library() = library.get();
    ASSERT_NE(Contact_Sound_Table(), nullptr);
    struct Case {
        uint16_t material;
        int entry; // -1: no entry takes the contact
    } cases[] = {{2, 1}, {1, 0}, {0, -1}, {200, -1}};
    for (const Case& c : cases) {
        CModel* model = Crate();
        static_cast<CGeomObject*>(model->MakeElementUnique(0, true))->common_material = c.material;
        Logging_Body* body = Body(model, {4.0f + 8.0f * float(&c - cases), 32, 0.52f});
        body->Velocity() = {0, 0, -3};
        std::fill(Contact_Sound_Table(), Contact_Sound_Table() + 6, 0.0f);
        Contact_Sound_Flag() = false;
        body->PhysicsStep(FRAME);
        ASSERT_TRUE(body->Physics_Flags() & PHYSICS_TOUCHED);
        for (int entry = 0; entry < 3; ++entry) {
            const float hit = Contact_Sound_Table()[2 * entry + 1];
            if (entry == c.entry)
                EXPECT_GT(hit, 0.0f) << c.material;
            else
                EXPECT_EQ(hit, 0.0f) << c.material << " entry " << entry;
        }
        EXPECT_EQ(Contact_Sound_Flag(), c.entry >= 0);
    }
    Game_Model_Library() = nullptr;
    library.reset();
    Set_Model_Sound_Creator(saved);
}

TEST_F(Rigid_Body_Step, VelocityGuard) {
    Logging_Body* body = Body(Crate(), {32, 32, 5});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector3D v, w, v_out, w_out;
    } cases[] = {
        {{600, 0, 0}, {0, 0, 0}, {500, 0, 0}, {0, 0, 0}},
        {{0, -800, 600}, {0, 0, 0}, {0, -400, 300}, {0, 0, 0}},
        {{400, 400, 400}, {0, 0, 0}, {400, 400, 400}, {0, 0, 0}},
        {{0, 0, 0}, {-55, 41, 39}, {0, 0, 0}, {-40, 40, 39}},
        {{nan, 3, 0}, {0, inf, 2}, {0, 3, 0}, {0, 0, 2}},
        // So fast that the squares of its components overflow: still 500 along its direction.
        {{0, 3e19f, -3e38f}, {0, 0, 0}, {0, 0, -500}, {0, 0, 0}},
        {{3e30f, 4e30f, 0}, {0, 0, 0}, {300, 400, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        body->Velocity() = c.v;
        body->Angular_Velocity() = c.w;
        ClampVelocities(*body);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR((&body->Velocity().x)[i], (&c.v_out.x)[i], 1e-3f);
            EXPECT_NEAR((&body->Angular_Velocity().x)[i], (&c.w_out.x)[i], 1e-3f);
        }
    }
}

TEST_F(Rigid_Body_Step, SubStepCounts) {
    static bool player_inside = false;
    Rigid_Step_Hooks().player_inside = [](const Dynamic_Entity_class&) { return player_inside; };
    struct Case {
        bool car, inside;
        float dt;
        int substeps;
    } cases[] = {
        {true, true, 0.01f, 5},  {true, true, 0.08f, 5},   {true, false, 0.06f, 2},
        {true, false, 0.05f, 1}, {false, false, 0.08f, 1}, {false, true, 0.08f, 1},
    };
    CModel* model = Crate();
    for (const Case& c : cases) {
        Logging_Body* body = Body(model, {32, 32, 20});
        if (c.car)
            body->Set_Type_Bits(uint16_t(body->Type_Bits() | CLASS_CAR));
        player_inside = c.inside;
        body->PhysicsStep(c.dt);
        ASSERT_EQ(int(body->substeps.size()), c.substeps) << c.car << c.inside << " " << c.dt;
        for (float h : body->substeps)
            EXPECT_FLOAT_EQ(h, c.dt / float(c.substeps));
        if (c.car) { // resting, a car runs only its hooks and does not move
            body->substeps.clear();
            body->Physics_Flags() |= PHYSICS_RESTING;
            const Vector3D at = body->fields.position;
            body->PhysicsStep(c.dt);
            EXPECT_EQ(int(body->substeps.size()), c.substeps);
            EXPECT_EQ(body->fields.position, at);
        }
    }
}

TEST_F(Rigid_Body_Step, FreeFallGainsGravityLessTheDragOfAnAttempt) {
    static float fade = 1.0f;
    Rigid_Step_Hooks().distance_fade = [](const Vector3D&, float, float) { return fade; };
    struct Case {
        float fade, k;
    } cases[] = {{1.0f, 555.5556f}, {0.0f, 1111.1112f}};
    CModel* model = Crate();
    // Each case has its own place: bodies left from earlier cases are solid.
    float x = 8;
    for (const Case& c : cases) {
        fade = c.fade;
        Logging_Body* body = Body(model, {x += 4, 32, 20});
        body->PhysicsStep(FRAME);
        EXPECT_NEAR(body->Velocity().z, -9.8f * FRAME * (1.0f - 1.0f / c.k), 1e-6f) << c.fade;
        EXPECT_NEAR(body->fields.position.z, 20.0f + body->Velocity().z * FRAME, 1e-5f);
    }
}

TEST_F(Rigid_Body_Step, KicksPushOnceAndClear) {
    struct Case {
        uint32_t flag;
        Vector3D push; // per unit of 1 / mass
    } cases[] = {{PHYSICS_FORWARD_KICK, {20000, 0, 0}}, {PHYSICS_UPWARD_KICK, {0, 0, 10000}}};
    CModel* model = Crate(100.0f);
    // Turned a quarter about z: the forward kick follows the body's x axis (world y).
    const Matrix3D turn = Matrix3D::Rotation_Z(MATH_PI / 2);
    // Each case has its own place: bodies left from earlier cases are solid.
    float x = 8;
    for (const Case& c : cases) {
        Logging_Body* body = Body(model, {x += 4, 32, 20});
        body->fields.orientation = turn;
        body->Physics_Flags() = PHYSICS_NO_GRAVITY | c.flag;
        body->PhysicsStep(FRAME);
        Vector3D expected = c.push * (1.0f / 100.0f);
        expected.Rotate(turn);
        expected *= 1.0f - 1.0f / 555.5556f;
        EXPECT_NEAR(body->Velocity().x, expected.x, 1e-2f);
        EXPECT_NEAR(body->Velocity().y, expected.y, 1e-2f);
        EXPECT_NEAR(body->Velocity().z, expected.z, 1e-2f);
        EXPECT_FALSE(body->Physics_Flags() & c.flag);
        const Vector3D v = body->Velocity();
        body->PhysicsStep(FRAME);
        EXPECT_NEAR(body->Velocity().Length(), v.Length() * (1.0f - 1.0f / 555.5556f), 1e-2f)
            << "the kick does not repeat";
    }
}

TEST_F(Rigid_Body_Step, PartThrustAndLiftPushTheBody) {
    struct Case {
        float thrust, lift, forward_speed;
        uint32_t model_flags;
        Vector3D force; // newtons on the 20 kg crate, world axes
        uint32_t flags_after;
    } cases[] = {
        {200, 0, 0, ENTITY_MODEL_THRUST, {0, 200, 0}, ENTITY_MODEL_THRUST},
        {0, 1, 10, ENTITY_MODEL_LIFT, {0, 0, -3.528f}, ENTITY_MODEL_LIFT},
        {0, 1, -10, ENTITY_MODEL_LIFT, {0, 0, 0}, ENTITY_MODEL_LIFT}, // no lift going back
        {0, 0, 10, ENTITY_MODEL_THRUST | ENTITY_MODEL_LIFT, {0, 0, 0}, 0},
        {200, 0, 0, 0, {0, 0, 0}, 0}, // the model flag switches the term on
    };
    // Each case has its own place: bodies left from earlier cases are solid.
    float x = 8;
    for (const Case& c : cases) {
        CModel* model = Crate();
        model->GetNodeHull(0)->first_coefficient = c.thrust;
        model->GetNodeHull(0)->second_coefficient = c.lift;
        Logging_Body* body = Body(model, {x += 4, 32, 20});
        body->fields.orientation = Matrix3D::Rotation_Z(MATH_PI / 2); // x axis along world y
        body->Physics_Flags() = PHYSICS_NO_GRAVITY;
        body->model_flags = c.model_flags;
        body->forward_speed = c.forward_speed;
        body->PhysicsStep(FRAME);
        const Vector3D expected = c.force * (FRAME / 20.0f * (1.0f - 1.0f / 555.5556f));
        EXPECT_NEAR(body->Velocity().x, expected.x, 1e-5f) << c.thrust << " " << c.lift;
        EXPECT_NEAR(body->Velocity().y, expected.y, 1e-5f);
        EXPECT_NEAR(body->Velocity().z, expected.z, 1e-5f);
        EXPECT_EQ(body->model_flags, c.flags_after);
    }
}

TEST_F(Rigid_Body_Step, NoRotationKeepsTheOrientation) {
    Logging_Body* body = Body(Crate(), {32, 32, 20});
    body->Physics_Flags() = PHYSICS_NO_ROTATION | PHYSICS_NO_GRAVITY;
    body->Angular_Velocity() = {1, 2, 3};
    body->Velocity() = {1, 0, 0};
    for (int i = 0; i < 10; ++i)
        body->PhysicsStep(FRAME);
    EXPECT_EQ(body->fields.orientation, Matrix3D::Identity());
    Logging_Body* turning = Body(models.back().get(), {40, 40, 20});
    turning->Physics_Flags() = PHYSICS_NO_GRAVITY;
    turning->Angular_Velocity() = {0, 0, 3};
    turning->Velocity() = {1, 0, 0}; // a body turning in place holds still
    turning->PhysicsStep(FRAME);
    EXPECT_FALSE(turning->fields.orientation == Matrix3D::Identity());
}

TEST_F(Rigid_Body_Step, ImmersionByteFollowsTheWaterSurface) {
    Logging_Body* body = Body(Crate(), {32, 32, 2.0f});
    struct Case {
        float water;
        uint8_t immersion;
    } cases[] = {{2.0f, 127}, {2.5f, 255}, {9.0f, 255}, {1.5f, 0}, {1.0f, 0}, {1.75f, 63}};
    for (const Case& c : cases) {
        body->water_level = c.water;
        body->UpdateImmersion();
        EXPECT_EQ(body->immersion, c.immersion) << c.water;
        if (c.immersion) {
            EXPECT_EQ(body->Model()->Node(0)->immersion, c.immersion) << "the part's byte";
        }
    }
    body->immersion = 0;
    body->water_level = -3.40282e38f; // no water
    body->UpdateImmersion();
    EXPECT_EQ(body->immersion, 0);
}

// A body out of reach of any water (the construction value, the lowest float) keeps its bytes:
// the immersion update does nothing for it. A water level that is not a number counts as no
// immersion at all.
TEST_F(Rigid_Body_Step, ABodyWithoutWaterSkipsTheImmersionUpdate) {
    Logging_Body* body = Body(Crate(), {32, 32, 2.0f});
    EXPECT_EQ(body->water_level, NO_WATER_LEVEL);
    body->immersion = 77;
    body->Model()->SetNodeImmersion(0, 88);
    body->UpdateImmersion();
    EXPECT_EQ(body->immersion, 77) << "no water: nothing is computed";
    EXPECT_EQ(body->Model()->Node(0)->immersion, 88);
    body->water_level = std::numeric_limits<float>::quiet_NaN();
    body->UpdateImmersion();
    EXPECT_EQ(body->immersion, 0);
    EXPECT_EQ(body->Model()->Node(0)->immersion, 88);
}

class Rigid_Body_Step_Water : public Step_World {
  protected:
    void SetUp() override {
        with_water = true;
        Step_World::SetUp();
        saved_seen_height = AATree_Seen_Height;
    }
    void TearDown() override {
        AATree_Seen_Height = saved_seen_height;
        Step_World::TearDown();
    }
    float saved_seen_height = 0;
};

// A move that crosses the water surface (a secondary polygon met by the move's portal search)
// marks the body; its next immersion update takes the world's water level, which it keeps
// after moves that cross nothing.
TEST_F(Rigid_Body_Step_Water, ABodyThatCrossesTheWaterSurfaceTakesTheWorldsWaterLevel) {
    Logging_Body* crate = Body(Crate(), {32, 32, 4.0f});
    const float radius = crate->Model()->radius;
    crate->Set_Position({32, 32, 3.0f}, radius, nullptr);
    EXPECT_FALSE(crate->Space_Entity_class::flags & SENT_HEIGHT_SEEN);
    crate->UpdateImmersion();
    EXPECT_EQ(crate->water_level, NO_WATER_LEVEL) << "above the surface: still no water";

    crate->fields.position = {32, 32, 1.8f}; // its centre goes below the surface
    crate->Set_Position(crate->fields.position, radius, nullptr);
    ASSERT_TRUE(crate->Space_Entity_class::flags & SENT_HEIGHT_SEEN);
    crate->UpdateImmersion();
    EXPECT_FLOAT_EQ(crate->water_level, 2.0f);
    EXPECT_EQ(crate->immersion, 178) << "0.7 of its height under the surface";
    EXPECT_GT(crate->Model()->Node(0)->immersion, 0);

    AATree_Seen_Height = 9.0f; // another body's crossing elsewhere
    crate->fields.position = {32, 32, 1.75f};
    crate->Set_Position(crate->fields.position, radius, nullptr);
    EXPECT_FALSE(crate->Space_Entity_class::flags & SENT_HEIGHT_SEEN);
    crate->UpdateImmersion();
    EXPECT_FLOAT_EQ(crate->water_level, 2.0f) << "kept from the crossing";
    EXPECT_EQ(crate->immersion, 191) << "three quarters under";
}

// The drag fade by the distance from the view, as the running game installs it: a body 100
// from the render device's camera has half the linear drag of one at the camera.
TEST_F(Rigid_Body_Step, InstalledDragFadeFollowsTheRenderDevicesCamera) {
    RenderDevice device;
    RenderDevice* saved = Render_Device;
    Render_Device = &device;
    Rigid_Step_Hooks().distance_fade = nullptr;
    Install_Rigid_Step_Services();
    ASSERT_NE(Rigid_Step_Hooks().distance_fade, nullptr);
    CModel* model = Crate();
    struct Case {
        float camera_x, k;
    } cases[] = {{12.0f, 555.5556f}, {112.0f, 1111.1112f}};
    float x = 8;
    for (const Case& c : cases) {
        Logging_Body* body = Body(model, {x += 4, 32, 20});
        device.Set_Camera({body->fields.position.x + c.camera_x - 12.0f, 32, 20},
                          Matrix3D::Identity());
        body->PhysicsStep(FRAME);
        EXPECT_NEAR(body->Velocity().z, -9.8f * FRAME * (1.0f - 1.0f / c.k), 1e-6f) << c.camera_x;
    }
    Render_Device = saved;
}

TEST(Distance_Fade, WholeNearTheViewFallingToNothingAtTheReach) {
    RenderDevice device;
    device.Set_Camera({10, 0, 0}, Matrix3D::Identity());
    struct Case {
        float distance, radius, scale, fade;
    } cases[] = {{0, 50, 1, 1},  {35, 50, 1, 1}, {40, 50, 1, 0.6666667f}, {49, 50, 1, 0.0666667f},
                 {50, 50, 1, 0}, {80, 50, 1, 0}, {80, 50, 2, 0.6666667f}, {10, 0, 1, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(Distance_Fade_Factor(device, {10, c.distance, 0}, c.radius, c.scale), c.fade,
                    1e-5f)
            << c.distance << " " << c.radius << " " << c.scale;
}

TEST_F(Rigid_Body_Step, SlowBodyHoldsStillAndRestsOnlyNearItsOlderSnapshot) {
    Logging_Body* body = Body(Crate(), {32, 32, 20});
    body->Physics_Flags() = PHYSICS_NO_GRAVITY;
    body->Velocity() = {0.02f, 0, 0}; // 0.00033 per frame: below 0.05 x dt
    body->PhysicsStep(FRAME);
    EXPECT_EQ(body->fields.position, Vector3D(32, 32, 20)) << "held still";
    EXPECT_FALSE(body->Physics_Flags() & PHYSICS_RESTING) << "snapshot B is far away";

    // Snapshot B where the body is: it rests, stops, and the history takes its reset form.
    TransformHistory& history = *body->transform_history;
    history.position_b = body->fields.position + Vector3D{0.01f, 0, 0}; // within 20 x 0.05 dt
    history.orientation_b = Matrix3D::Identity();
    body->PhysicsStep(FRAME);
    EXPECT_TRUE(body->Physics_Flags() & PHYSICS_RESTING);
    EXPECT_EQ(body->Velocity(), Vector3D());
    EXPECT_EQ(history.position_a, Vector3D(-11111, -222222, -333333));
    EXPECT_EQ(history.orientation_b, Matrix3D());

    // Beyond 20 x 0.05 dt of snapshot B it stays awake.
    Logging_Body* other = Body(models.back().get(), {40, 40, 20});
    other->Physics_Flags() = PHYSICS_NO_GRAVITY;
    other->Velocity() = {0.02f, 0, 0};
    other->PhysicsStep(FRAME);
    other->transform_history->position_b = other->fields.position + Vector3D{0.02f, 0, 0};
    other->transform_history->orientation_b = Matrix3D::Identity();
    other->PhysicsStep(FRAME);
    EXPECT_FALSE(other->Physics_Flags() & PHYSICS_RESTING);
}

TEST_F(Rigid_Body_Step, PenetrationPushesTheBodyOutOfTheFloor) {
    struct Case {
        float z, turn; // centre height, turn about x
        bool penetrating;
    } cases[] = {{0.4f, 0, true}, {0.45f, 0.3f, true}, {0.6f, 0, false}, {0.75f, 0.6f, false}};
    CModel* model = Crate();
    ::Rigid_Step_State& state = ::Rigid_Step();
    // Each case has its own place: bodies left from earlier cases are solid.
    float x = 8;
    for (const Case& c : cases) {
        Logging_Body* body = Body(model, {x += 4, 32, c.z});
        body->fields.orientation = Matrix3D::Rotation_X(c.turn);
        body->AllocPhysicsState();
        state.cached_box = Empty_Box();
        UpdateSweptBox(*body, 0);
        EXPECT_EQ(CheckPenetration(*body, state.broad_list), c.penetrating) << c.z;
        // Out of the floor, it is out: the lowest hull point at or above the floor.
        float lowest = 1e9f;
        for (int i = 0; i < 8; ++i) {
            Vector3D p = model->GetHullPoint(0, i);
            p.Rotate(body->fields.orientation);
            lowest = std::min(lowest, p.z + body->fields.position.z);
        }
        EXPECT_GE(lowest, -1e-4f) << c.z;
        EXPECT_FALSE(CheckPenetration(*body, state.broad_list));
        HitList::Release(state.broad_list);
        state.broad_list = nullptr;
    }
}

TEST_F(Rigid_Body_Step, BodyWithoutModelIsLeftAlone) {
    // A saved game may give a body immersion and part forces that its missing model cannot
    // carry: the step and the force terms leave it as it is.
    Logging_Body* body = Body(Crate(), {32, 32, 5});
    body->fields.model = nullptr;
    body->immersion = 200;
    body->model_flags |= ENTITY_MODEL_THRUST | ENTITY_MODEL_LIFT;
    body->PhysicsStep(FRAME);
    Vector3D force, torque;
    AddBuoyancy(*body, force, torque);
    AddPartThrust(*body, force, torque);
    AddPartLift(*body, force, torque);
    body->UpdateImmersion();
    EXPECT_EQ(body->fields.position, Vector3D(32, 32, 5));
    EXPECT_EQ(force, Vector3D());
}

TEST_F(Rigid_Body_Step, BodyBelowMinusThousandIsDeleted) {
    Logging_Body* low = Body(Crate(), {32, 32, -1001});
    const uint32_t id = low->Id();
    low->PhysicsStep(FRAME);
    EXPECT_TRUE(low->Has_Flags(EXEC_DELETED));
    kernel->Execute(FRAME);
    EXPECT_EQ(kernel->Find_Execute_By_ID(id), nullptr);
    Logging_Body* high = Body(models.back().get(), {32, 32, -999});
    high->PhysicsStep(FRAME);
    EXPECT_FALSE(high->Has_Flags(EXEC_DELETED));
}

TEST_F(Rigid_Body_Step, BroadPhaseQueriesAgainWhenTheSweptBoxLeavesTheCachedBox) {
    Logging_Body* body = Body(Crate(), {32, 32, 10});
    ::Rigid_Step_State& state = ::Rigid_Step();
    state.cached_box = Empty_Box();
    UpdateSweptBox(*body, FRAME);
    ASSERT_NE(state.broad_list, nullptr);
    const Box3D first = state.cached_box;
    EXPECT_NEAR(first.min.z, 9.0f, 1e-4f) << "the model box grown by 0.5";
    // Inside the cached box: the list stays.
    body->fields.position.z = 9.8f;
    UpdateSweptBox(*body, FRAME);
    EXPECT_EQ(state.cached_box.min.z, first.min.z);
    // Overlapping but reaching below it: a new query, so that the floor cannot be missed.
    body->fields.position.z = 9.2f;
    UpdateSweptBox(*body, FRAME);
    EXPECT_LT(state.cached_box.min.z, first.min.z);
    HitList::Release(state.broad_list);
    state.broad_list = nullptr;
}

TEST_F(Rigid_Body_Step, ContactImpulseStopsTheContactPointWithoutRebound) {
    // An inelastic impulse at a point off the centre must leave that point at rest along the
    // normal, whatever the lever and the body's turn (a rebound would make dropped crates
    // bounce higher than they fell from).
    struct Case {
        Vector3D point; // body coordinates
        float turn;     // about z, radians
        uint32_t flags;
    } cases[] = {
        {{0, 0, -0.5f}, 0, 0},           {{0.5f, 0, -0.5f}, 0, 0},
        {{0.5f, 0.5f, -0.5f}, 0, 0},     {{0.5f, 0.5f, -0.5f}, 0.5f, 0},
        {{-0.5f, 0.3f, -0.5f}, 1.2f, 0}, {{0.5f, 0.5f, -0.5f}, 0, PHYSICS_NO_ROTATION},
    };
    CModel* model = Crate();
    Logging_Body* body = Body(model, {32, 32, 10});
    const Vector3D n{0, 0, 1};
    const float k = 0.05f * FRAME;
    for (const Case& c : cases) {
        body->fields.orientation = Matrix3D::Rotation_Z(c.turn);
        body->Physics_Flags() = c.flags;
        body->Velocity() = {0.3f, 0, -2};
        body->Angular_Velocity() = {0, 0.5f, 0};
        Vector3D r = c.point;
        r.Rotate(body->fields.orientation);
        const float j =
            ImpulseMagnitude(*body, r, n, body->Velocity(), body->Angular_Velocity(), k);
        const Vector3D impulse = n * (j * k);
        const Vector3D torque = r.Cross(impulse);
        body->ApplyImpulse(impulse, &torque);
        // Without rotation the point moves with the centre.
        const Vector3D spin =
            c.flags & PHYSICS_NO_ROTATION ? Vector3D() : body->Angular_Velocity().Cross(r);
        const Vector3D point_velocity = body->Velocity() + spin;
        EXPECT_NEAR(point_velocity.Dot(n), 0.0f, 1e-4f) << c.point.x << " " << c.turn;
    }
}

TEST_F(Rigid_Body_Step, CrateStandingExactlyOnTheFloorSlidesOnIt) {
    // Bottom hull points that lie on the floor and move into it meet it at once; a crossing
    // test alone never sees them, and the crate would hold still, gather falling speed and drop
    // through the floor.
    struct Case {
        float speed, turn; // sideways speed (m/s), turn about z (radians)
    } cases[] = {{5, 0}, {5, 0.5f}, {2, 0}, {0, 0}};
    CModel* model = Crate();
    float y = 4;
    for (const Case& c : cases) {
        Logging_Body* crate = Body(model, {10, y += 8, 0.5f});
        crate->fields.orientation = Matrix3D::Rotation_Z(c.turn);
        crate->Velocity() = {c.speed, 0, 0};
        std::string trace;
        for (int frame = 1; frame <= 600 && !crate->Has_Flags(EXEC_DELETED); ++frame) {
            crate->PhysicsStep(FRAME);
            if (frame == 5 || frame == 30 || frame == 600)
                trace += Format("%3.0f x %7.4f bottom %7.4f vz %7.3f\n", frame,
                                crate->fields.position.x, Bottom(*crate), crate->Velocity().z);
            if (frame == 5 && c.speed > 0)
                EXPECT_GT(crate->fields.position.x, 10.02f) << "slides on" << trace;
            if (frame >= 30) {
                EXPECT_NEAR(Bottom(*crate), 0.0f, 0.01f) << trace;
                EXPECT_GT(crate->Velocity().z, -1.0f) << "no falling speed gathers\n" << trace;
            }
        }
        EXPECT_FALSE(crate->Has_Flags(EXEC_DELETED)) << trace;
        EXPECT_TRUE(crate->Physics_Flags() & PHYSICS_RESTING) << trace;
    }
}

TEST_F(Rigid_Body_Step, SlidCrateStopsSpinningOnceItHoldsStillAndSleeps) {
    // A crate slid along the floor stops and holds still; its bottom points, pressed into the
    // floor each frame, must meet it together even when the crate has turned a little, or the
    // contact is a single corner whose impulse keeps it spinning back and forth.
    CModel* model = Crate();
    float y = 4;
    for (const float dt : {1.0f / 30, 1.0f / 60, 1.0f / 120}) {
        Logging_Body* crate = Body(model, {10, y += 8, 0.52f});
        crate->Velocity() = {5, 0, 0};
        std::string trace;
        float spin = 0;
        const int frames = int(8.0f / dt);
        for (int frame = 1; frame <= frames; ++frame) {
            crate->PhysicsStep(dt);
            if (frame % int(0.5f / dt) == 0)
                trace += Format("%5.2f x %7.4f w %6.3f %6.3f %6.3f\n", frame * dt,
                                crate->fields.position.x, crate->Angular_Velocity().x,
                                crate->Angular_Velocity().y, crate->Angular_Velocity().z);
            if (frame * dt >= 2.0f)
                spin = std::max(spin, crate->Angular_Velocity().Length());
        }
        EXPECT_LT(spin, 0.25f) << dt << "\n" << trace;
        EXPECT_TRUE(crate->Physics_Flags() & PHYSICS_RESTING) << dt << "\n" << trace;
        EXPECT_NEAR(Bottom(*crate), 0.0f, 0.01f) << dt;
    }
}

} // namespace
