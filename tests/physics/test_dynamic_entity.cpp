// The physical entity: construction values, the pool of contact records, the transform
// history, stopping and impulses, the paths of Execute with sleep, contact sounds and the
// damage hooks.
#include "physics_fixture.h"

#include "model/actions.h"
#include "model/model_services.h"

#include <cfloat>
#include <cstdint>
#include <string>

using namespace physfix;

namespace {

class DynamicEntity : public Physics_Test {};

TEST_F(DynamicEntity, ConstructionValues) {
    // Counts are compared with the value before, since the counter belongs to the class and not to
    // this test.
    const int before = Dynamic_Entity_class::Instance_Count();
    Probe_Body* e = Crate();
    EXPECT_EQ(Dynamic_Entity_class::Instance_Count(), before + 1);
    ASSERT_NE(e->Model(), nullptr);
    EXPECT_EQ(e->Type_Bits() & (CLASS_MODEL_ENTITY | CLASS_DYNAMIC_ENTITY),
              CLASS_MODEL_ENTITY | CLASS_DYNAMIC_ENTITY);
    EXPECT_EQ(e->class_bits, e->Type_Bits());
    EXPECT_EQ(Dynamic_Entity_class::From_Execute(e), e);

    // Everything is widened to double so that floats, flag words and pointers fit one table. The
    // pointer rows hold the result of a null test, so 0 means not allocated. Floats convert to
    // double without loss, which allows the exact comparison below.
    struct Value {
        const char* name;
        double actual, expected;
    } values[] = {
        {"floor offset", e->floor_offset, 0},
        {"density factor", e->density_factor, 3.0},
        {"physics level", e->Physics_Level(), 1},
        {"physics flags", double(e->Physics_Flags()), double(0x208C)},
        {"velocity", e->Velocity().Length2(), 0},
        {"angular velocity", e->Angular_Velocity().Length2(), 0},
        {"pending displacement", e->pending_displacement.Length2(), 0},
        {"forward speed", e->forward_speed, 0},
        {"water level", e->water_level, -FLT_MAX}, // the lowest float: no water
        {"immersion", e->immersion, 0},
        {"physics state", double(e->physics_state != nullptr), 0},
        {"contact sounds", double(e->Contact_Sounds() != nullptr), 0},
        {"service point", double(e->service_point != nullptr), 0},
        {"transform history", double(e->transform_history != nullptr), 0},
        {"launcher", double(e->launcher != nullptr), 0},
        {"heated parts", double(e->heated_parts != nullptr), 0},
        {"road user linked", double(e->road_user.Linked()), 0},
        {"item type", double(e->GetItemType()), 1},
    };
    for (const Value& v : values)
        EXPECT_EQ(v.actual, v.expected) << v.name;
    EXPECT_EQ(e->road_user.Owner(), e);
    // The flags spelled out: resting, pinned, skip forces once, warm.
    EXPECT_EQ(PHYSICS_CONSTRUCTION_FLAGS,
              PHYSICS_RESTING | PHYSICS_PINNED | PHYSICS_SKIP_FORCES | PHYSICS_WARM);
    delete e;
    EXPECT_EQ(Dynamic_Entity_class::Instance_Count(), before);

    // A plain model entity is no physical one.
    auto* plain = new Model_Entity_class("crate.tkm", "plain", world.get(), 0, nullptr, nullptr,
                                         nullptr, 10, 0);
    // The same call returned the crate itself above. For an object without the physical class it
    // gives null, so callers can use it as a type test.
    EXPECT_EQ(Dynamic_Entity_class::From_Execute(plain), nullptr);
    delete plain;
}

TEST_F(DynamicEntity, PoolHandsOutChunksOf64AndReusesFreedRecords) {
    // A pool of its own, so that chunk and use counts start from a known state, apart from the
    // shared Physics_State_Pool.
    PhysicsStatePool pool;
    EXPECT_EQ(pool.Chunk_Count(), 1);
    std::vector<PhysicsState*> taken;
    for (int i = 0; i < PhysicsStatePool::CHUNK_RECORDS; ++i)
        taken.push_back(pool.Allocate());
    EXPECT_EQ(pool.Chunk_Count(), 1) << "64 records fit the first chunk";
    EXPECT_EQ(pool.In_Use(), 64);
    PhysicsState* next = pool.Allocate();
    EXPECT_EQ(pool.Chunk_Count(), 2) << "the 65th opens a second chunk";
    // Each chunk is aligned to 32 bytes, and the records of one chunk are contiguous.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(taken[0]) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % 32, 0u);
    // Pointer arithmetic over the whole chunk: the 64th record lies exactly 63 records after the
    // first.
    EXPECT_EQ(taken[63], taken[0] + 63);
    for (PhysicsState* s : taken)
        for (PhysicsState* t : {next})
            ASSERT_NE(s, t);

    // A freed record comes back first, initialised again.
    PhysicsState* used = taken[10];
    // Each field gets a value other than its initial one, so that the checks after the next
    // Allocate prove a fresh initialisation. The pointers are only stored and compared here, never
    // followed.
    used->other = reinterpret_cast<Dynamic_Entity_class*>(used); // anything
    used->touched_part = 3;
    used->other_touched_part = 4;
    used->material = 7;
    used->other_material = 8;
    used->contact_fraction = 0.25f;
    used->polygon_material = reinterpret_cast<const CMaterial*>(used);
    pool.Free(used);
    pool.Free(taken[20]);
    // 65 records were out and two came back. They are handed out again in reverse order of
    // freeing, record 20 and then record 10, which brings the count to 65 without a third chunk.
    EXPECT_EQ(pool.In_Use(), 63);
    EXPECT_EQ(pool.Allocate(), taken[20]) << "the last freed first";
    PhysicsState* again = pool.Allocate();
    EXPECT_EQ(again, used);
    EXPECT_EQ(again->other, nullptr);
    EXPECT_EQ(again->touched_part, -1);
    EXPECT_EQ(again->other_touched_part, -1);
    EXPECT_EQ(again->material, 0u);
    EXPECT_EQ(again->other_material, 0u);
    EXPECT_EQ(again->polygon_material, nullptr);
    EXPECT_FLOAT_EQ(again->contact_fraction, 1.1f);
    EXPECT_EQ(pool.Chunk_Count(), 2);
    EXPECT_EQ(pool.In_Use(), 65);
    // Freeing null is allowed and must not lower the count.
    pool.Free(nullptr);
    EXPECT_EQ(pool.In_Use(), 65);
}

TEST_F(DynamicEntity, EntityTakesOneRecordAndReturnsItWhenDestroyed) {
    // This pool is shared by the physical entities, so the test looks at the change in use and not
    // at the absolute number.
    const int before = Physics_State_Pool().In_Use();
    Probe_Body* e = Crate();
    e->AllocPhysicsState();
    PhysicsState* record = e->physics_state;
    ASSERT_NE(record, nullptr);
    // A second call must keep the existing record. Replacing it would lose the first one to the
    // pool and raise the count by two.
    e->AllocPhysicsState();
    EXPECT_EQ(e->physics_state, record) << "one record per entity";
    EXPECT_EQ(Physics_State_Pool().In_Use(), before + 1);
    // No explicit free: the entity's destruction hands the record back.
    delete e;
    EXPECT_EQ(Physics_State_Pool().In_Use(), before);
}

TEST_F(DynamicEntity, TransformHistoryResetKeepsTheTimes) {
    // Both snapshots start with values that Reset has to change. In particular orientation_b
    // starts as identity, because it must end as the zero matrix, while orientation_a starts
    // turned and must end as identity.
    TransformHistory h;
    h.accumulated_time = 1.5f;
    h.snapshot_time = 2.5f;
    h.position_a = Vector3D(1, 2, 3);
    h.position_b = Vector3D(4, 5, 6);
    h.orientation_a = Matrix3D::Rotation_Z(1.0f);
    h.orientation_b = Matrix3D::Identity();
    h.Reset();
    EXPECT_TRUE(Near(h.position_a, Vector3D(-11111.0f, -222222.0f, -333333.0f)));
    EXPECT_TRUE(Near(h.position_b, Vector3D(-11111.0f, -222222.0f, -333333.0f)));
    EXPECT_TRUE(h.orientation_a == Matrix3D::Identity());
    EXPECT_TRUE(h.orientation_b == Matrix3D()) << "all nine entries zero, not identity";
    EXPECT_FLOAT_EQ(h.accumulated_time, 1.5f);
    EXPECT_FLOAT_EQ(h.snapshot_time, 2.5f);
}

TEST_F(DynamicEntity, StopMotion) {
    // The rows follow one rule: after = (before & ~0xF34) | 0x80. For 0x20F35 the mask leaves
    // 0x20001, and setting 0x80 gives 0x20081. In 0x208C only 0x4 falls under the mask and 0x80 is
    // already set, so the result is 0x2088.
    struct Case {
        uint32_t before, after;
    } cases[] = {
        {0x0, 0x80},
        {0xFFFFFFFFu, 0xFFFFF0CBu}, // resting, 0x10, 0x20, 0x100..0x800 cleared
        {0x208C, 0x2088},           // a new body loses resting only
        {0x20F35, 0x20081},         // the countdown bit stays; 0x4, 0x10, 0x20, 0x100..0x800 go
    };
    Probe_Body* e = Crate();
    // A new crate has neither a contact record nor a transform history. Both are made here so that
    // StopMotion has something to clear in them.
    e->AllocPhysicsState();
    e->transform_history = new TransformHistory;
    for (const Case& c : cases) {
        e->Physics_Flags() = c.before;
        e->Velocity() = Vector3D(1, 2, 3);
        e->Angular_Velocity() = Vector3D(4, 5, 6);
        e->forward_speed = 7;
        e->physics_state->material = 3;
        e->physics_state->other_material = 4;
        // One changed position is enough to show that StopMotion resets the history: afterwards it
        // must hold the values that TransformHistory::Reset writes.
        e->transform_history->position_a = Vector3D(1, 1, 1);
        e->StopMotion();
        EXPECT_EQ(e->Physics_Flags(), c.after) << std::hex << c.before;
        EXPECT_TRUE(Near(e->Velocity(), Vector3D()));
        EXPECT_TRUE(Near(e->Angular_Velocity(), Vector3D()));
        EXPECT_EQ(e->forward_speed, 0.0f);
        EXPECT_EQ(e->physics_state->material, 0u);
        EXPECT_EQ(e->physics_state->other_material, 0u);
        EXPECT_TRUE(Near(e->transform_history->position_a, Vector3D(-11111, -222222, -333333)));
    }
    delete e;
}

TEST_F(DynamicEntity, ApplyImpulse) {
    // Velocity gains impulse / mass, and angular velocity gains torque / projected inertia for
    // each axis. In the plain case (10, 0, -20) / 20 = (0.5, 0, -1) and (2, 4, 6) / 2 = (1, 2, 3).
    // In the turned case (2, 4, 6) / (2, 1, 4) = (1, 4, 1.5). A mass of 0 is replaced by 1, and an
    // inertia with a zero component by (1, 1, 1); in both cases that call changes no velocity.
    struct Case {
        const char* name;
        float mass;
        Vector3D inertia;
        uint32_t flags;
        Matrix3D orientation;
        bool with_torque;
        Vector3D velocity, angular_velocity; // expected
        float mass_after;
        Vector3D inertia_after;
    } cases[] = {
        // clang-format off
        {"plain", 20, {2, 2, 2}, 0, Matrix3D::Identity(), true, {0.5f, 0, -1}, {1, 2, 3}, 20, {2, 2, 2}},
        // Rows of Rz(90): (0,-1,0), (1,0,0), (0,0,1): projected inertias 2, 1, 4.
        {"turned", 10, {1, 2, 4}, 0, Matrix3D::Rotation_Z(MATH_PI / 2), true, {0.5f, 0, -1}, {1, 4, 1.5f}, 10, {1, 2, 4}},
        {"no rotation", 20, {2, 2, 2}, PHYSICS_NO_ROTATION, Matrix3D::Identity(), true, {0.5f, 0, -1}, {0, 0, 0}, 20, {2, 2, 2}},
        {"no torque", 20, {2, 2, 2}, 0, Matrix3D::Identity(), false, {0.5f, 0, -1}, {0, 0, 0}, 20, {2, 2, 2}},
        {"no mass", 0, {2, 2, 2}, 0, Matrix3D::Identity(), true, {0, 0, 0}, {0, 0, 0}, 1, {2, 2, 2}},
        {"flat inertia", 20, {2, 0, 2}, 0, Matrix3D::Identity(), true, {0, 0, 0}, {0, 0, 0}, 20, {1, 1, 1}},
        // A zero orientation projects no inertia: no axis turns (and nothing becomes infinite).
        {"zero orientation", 20, {2, 2, 2}, 0, Matrix3D(), true, {0.5f, 0, -1}, {0, 0, 0}, 20, {2, 2, 2}},
        // clang-format on
    };
    for (const Case& c : cases) {
        Probe_Body* e = Crate(c.name);
        CBodyDesc* body = e->Model()->GetBodyDesc();
        body->mass = c.mass;
        body->inertia = c.inertia;
        e->Physics_Flags() = c.flags;
        e->fields.orientation = c.orientation;
        // The impulse grows with the mass so that the cases with mass share one expected velocity:
        // at mass 10 it is (5, 0, -10), which again gives (0.5, 0, -1). For mass 0 the factor is
        // 1, because a zero impulse would leave the velocity at 0 anyway and the case would prove
        // nothing.
        const Vector3D impulse = Vector3D(10, 0, -20) * (c.mass > 0 ? c.mass / 20.0f : 1.0f);
        const Vector3D torque(2, 4, 6);
        e->ApplyImpulse(impulse, c.with_torque ? &torque : nullptr);
        EXPECT_TRUE(Near(e->Velocity(), c.velocity)) << c.name;
        EXPECT_TRUE(Near(e->Angular_Velocity(), c.angular_velocity)) << c.name;
        EXPECT_FLOAT_EQ(body->mass, c.mass_after) << c.name;
        EXPECT_TRUE(Near(body->inertia, c.inertia_after)) << c.name;
        delete e;
    }
    // Given velocities take the change; the body's own stay.
    Probe_Body* e = Crate();
    // v starts away from zero to show that the change is added to it and does not replace it. The
    // crate's mass is 20 and its inertia 2, so v.x gains 20 / 20 = 1 and w.z gains 20 / 2 = 10.
    Vector3D v(1, 1, 1), w;
    const Vector3D torque(0, 0, 20);
    e->ApplyImpulse(Vector3D(20, 0, 0), &torque, &v, &w);
    EXPECT_TRUE(Near(v, Vector3D(2, 1, 1)));
    EXPECT_TRUE(Near(w, Vector3D(0, 0, 10)));
    EXPECT_TRUE(Near(e->Velocity(), Vector3D()));
    EXPECT_TRUE(Near(e->Angular_Velocity(), Vector3D()));
    // Impulse to damage: abs(impulse x 0.000096) x ImpulseToHit.
    EXPECT_FLOAT_EQ(e->ImpulseToDamage(-10000.0f), 0.96f * Settings().ImpulseToHit);
    delete e;
}

// Which step a frame runs and whether the body then sleeps (outside a network session).
TEST_F(DynamicEntity, ExecuteChoosesTheStepAndSleepsAQuietBody) {
    // The step index is the level minus 1; level 7 has no step. A body that is pinned or hung on a
    // parent runs no step and comes out resting. The resting vehicle is the exception: its class
    // bit lets it step although it rests. In these cases only the level 1 step keeps the body
    // awake for the next frame.
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t level;
        uint16_t extra_type;
        bool hung;
        int step;     // -1: none, else the level's index
        bool resting; // after the frame
        bool asleep;  // after the frame
    } cases[] = {
        {"new body", PHYSICS_CONSTRUCTION_FLAGS, 1, 0, false, -1, true, true},
        {"pinned only", PHYSICS_PINNED, 1, 0, false, -1, true, true},
        {"hung on a parent", 0, 1, 0, true, -1, true, true},
        {"free, level 1", 0, 1, 0, false, 0, false, false},
        {"free, level 2", 0, 2, 0, false, 1, false, true},
        {"free, level 3", 0, 3, 0, false, 2, false, true},
        {"free, level 7", 0, 7, 0, false, -1, false, true},
        {"resting vehicle", PHYSICS_RESTING, 2, CLASS_CAR, false, 1, true, true},
    };
    // One holder with a link node serves the hung case. It has to outlive the bodies attached to
    // it, so it is deleted after the loop.
    Probe_Body* holder = Crate("holder", Vector3D(0, 0, 0));
    CModelNode* link = holder->Model()->AddNode(new CModelNode(), 0);
    holder->Model()->SetNodeElement(link->index, new CLink(), false);
    holder->Sleep();
    for (const Case& c : cases) {
        Probe_Body* e = Crate(c.name);
        e->Physics_Flags() = c.flags;
        e->Physics_Level() = c.level;
        e->Set_Type_Bits(uint16_t(e->Type_Bits() | c.extra_type));
        if (c.hung)
            ASSERT_TRUE(e->AttachTo(holder, link->index, true));
        e->Execute(0.02f);
        // Looks at all three counters, so that a body running the wrong step, or two steps in one
        // frame, fails as well as one running none.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(e->steps[i], i == c.step ? 1 : 0) << c.name << " step " << i + 1;
        EXPECT_EQ((e->Physics_Flags() & PHYSICS_RESTING) != 0, c.resting) << c.name;
        EXPECT_EQ(Asleep(e), c.asleep) << c.name;
        // The awake flag goes with the level 1 step alone; the steps of levels 2 and 3 leave it
        // clear.
        EXPECT_EQ((e->fields.flags & ENTITY_AWAKE) != 0, c.step == 0) << c.name;
        delete e;
    }
    delete holder;
}

// A carried body is moved by its holder: it runs no step and neither rests nor sleeps by itself.
TEST_F(DynamicEntity, PassiveBodyOnlyRunsTheModelEntitysFrame) {
    Probe_Body* e = Crate();
    // Neither resting nor pinned, and at the level 1 of construction: without ENTITY_PASSIVE this
    // body would run the level 1 step.
    e->Physics_Flags() = PHYSICS_WARM;
    e->fields.flags |= ENTITY_PASSIVE;
    e->Execute(0.02f);
    EXPECT_EQ(e->Steps(), 0);
    EXPECT_FALSE(e->fields.flags & ENTITY_FRESH) << "the model entity's frame ran";
    EXPECT_EQ(e->Physics_Flags(), PHYSICS_WARM);
    EXPECT_FALSE(Asleep(e));
    delete e;
}

TEST_F(DynamicEntity, QuietBodyStaysAwakeWhileSomethingKeepsIt) {
    // A new crate is resting and pinned, so it would fall asleep in its first frame, as the table
    // above shows. Each of the two obstacles is set alone to show that either one is enough, and
    // with both gone the next frame puts it to sleep.
    Probe_Body* e = Crate();
    e->can_sleep = false;
    e->Execute(0.02f);
    EXPECT_FALSE(Asleep(e)) << "CanSleep says no";
    e->can_sleep = true;
    e->model_flags |= 0x80;
    e->Execute(0.02f);
    EXPECT_FALSE(Asleep(e)) << "a model flag keeps it";
    e->model_flags &= ~0x80u;
    e->Execute(0.02f);
    EXPECT_TRUE(Asleep(e));
    delete e;
}

// In a network session a quiet body counts down first: 10 s when owned here (then it tells
// the others once that it sleeps), 1 s otherwise.
TEST_F(DynamicEntity, SleepCountdownInANetworkSession) {
    Settings().Multiplayer = 1;
    // The first quiet frame only sets the countdown; later frames subtract dt, and the body sleeps
    // once the value is below zero. A value of exactly 0 still keeps it awake, which is why the
    // owned body needs six waking frames at 2 s and sleeps in the seventh. The remote one sleeps
    // in its third.
    struct Case {
        bool owned;
        float dt;
        int frames_awake; // frames that pass before the one that puts it to sleep
        size_t messages;
    } cases[] = {
        {true, 2.0f, 6, 1},  // 10 set, 8, 6, 4, 2, 0, then -2 sleeps
        {false, 0.6f, 2, 0}, // 1 set, 0.4, then -0.2 sleeps
    };
    for (const Case& c : cases) {
        // The record of sent messages outlasts a case, so it is emptied before the next count.
        sent.clear();
        Probe_Body* e = Crate(c.owned ? "owned" : "remote");
        // A new crate counts as owned here, so the remote case has to take the flag away.
        if (!c.owned)
            e->fields.flags &= ~ENTITY_OWNED_HERE;
        for (int i = 0; i < c.frames_awake; ++i) {
            e->Execute(c.dt);
            ASSERT_FALSE(Asleep(e)) << c.owned << " frame " << i;
            EXPECT_TRUE(e->Physics_Flags() & PHYSICS_SLEEP_COUNTDOWN);
        }
        // The countdown itself is silent; a message may go out only in the frame that puts the
        // body to sleep.
        EXPECT_TRUE(sent.empty());
        e->Execute(c.dt);
        EXPECT_TRUE(Asleep(e)) << c.owned;
        EXPECT_FALSE(e->Physics_Flags() & PHYSICS_SLEEP_COUNTDOWN);
        ASSERT_EQ(sent.size(), c.messages) << c.owned;
        if (c.messages) {
            // The message is read back through the parser, so this also checks that what the body
            // writes can be parsed. It carries the full state, position and hit points included,
            // and names the body as both sender and target.
            Physics_State_Message m;
            ASSERT_TRUE(
                Parse_Physics_State(sent[0].payload.data(), uint32_t(sent[0].payload.size()), m));
            EXPECT_EQ(m.sleeping, 1);
            EXPECT_EQ(sent[0].sender, e->Id());
            EXPECT_EQ(sent[0].target, e->Id());
            EXPECT_TRUE(Near(m.position, e->fields.position));
            EXPECT_EQ(m.hit_points, 500);
        }
        delete e;
    }
    // Moving again stops the countdown.
    Probe_Body* e = Crate();
    e->Execute(1.0f);
    EXPECT_TRUE(e->Physics_Flags() & PHYSICS_SLEEP_COUNTDOWN);
    // Clears resting and pinned, so the next frame finds a free body and runs the level 1 step.
    e->Physics_Flags() = 0;
    e->Execute(1.0f); // steps at level 1: moved
    EXPECT_FALSE(e->Physics_Flags() & PHYSICS_SLEEP_COUNTDOWN);
    EXPECT_FALSE(Asleep(e));
    delete e;
}

TEST_F(DynamicEntity, TranslateMovesTheBodyAndTheStepsValues) {
    Probe_Body* e = Crate("crate", Vector3D(1, 2, 3));
    e->Sleep();
    Physics_Step_Globals& step = Physics_Step();
    // The step values are shared globals. They are reset so that the sums below hold the two
    // pushes of this test alone.
    step = Physics_Step_Globals();
    e->Translate(Vector3D(1, 1, 1), false);
    // With true the vertical part is left out: (1, 2, 3) + (1, 1, 1) + (1, 1, 0) = (3, 4, 4). The
    // step's candidate position and translation sum take the same reduced displacement, (2, 2, 1)
    // in total, yet both calls count as pushes.
    e->Translate(Vector3D(1, 1, 1), true);
    EXPECT_TRUE(Near(e->fields.position, Vector3D(3, 4, 4)));
    EXPECT_TRUE(Near(step.candidate_position, Vector3D(2, 2, 1)));
    EXPECT_TRUE(Near(step.translation_sum, Vector3D(2, 2, 1)));
    EXPECT_EQ(step.push_count, 2);
    EXPECT_TRUE(e->fields.flags & ENTITY_MOVED);
    EXPECT_FALSE(Asleep(e)) << "a push wakes it";

    const Vector3D at(5, 5, 5);
    const Matrix3D turn = Matrix3D::Rotation_Z(0.5f);
    e->fields.flags &= ~ENTITY_MOVED;
    // Null means keep that part. With both null nothing changes, and the body must not be marked
    // as moved.
    e->SetTransform(nullptr, nullptr);
    EXPECT_FALSE(e->fields.flags & ENTITY_MOVED);
    e->SetTransform(&at, &turn);
    EXPECT_TRUE(Near(e->fields.position, at));
    EXPECT_TRUE(e->fields.orientation == turn);
    EXPECT_TRUE(e->fields.flags & ENTITY_MOVED);
    delete e;
}

TEST_F(DynamicEntity, DamageHooks) {
    Probe_Body* e = Crate();
    // A new body is resting and pinned. Reaching this threshold has to clear both flags so that
    // physics can take hold of it.
    e->OnDamageThreshold1(10, nullptr, nullptr, nullptr, nullptr, false, 0);
    EXPECT_EQ(e->Physics_Flags() & (PHYSICS_RESTING | PHYSICS_PINNED), 0u) << "set going";

    // A handled destruction does nothing; otherwise the body reports it and is deleted.
    uint8_t destroyed = 0;
    // The last argument says whether the destruction was already handled: 1 leaves the body and
    // the report alone, 0 sets the report and marks the body deleted.
    e->OnDamageThreshold4(10, nullptr, nullptr, nullptr, &destroyed, false, 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_FALSE(e->Has_Flags(EXEC_DELETED));
    e->OnDamageThreshold4(10, nullptr, nullptr, nullptr, &destroyed, false, 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(e->Has_Flags(EXEC_DELETED));
    // A deleted entity only reports.
    destroyed = 0;
    const int32_t hit_points = e->Model()->Body_Desc()->current_hit_points;
    // The body is marked deleted but still exists until the kernel's next step. Damage in that
    // interval has to report destruction without taking hit points again.
    e->Damage(100, nullptr, nullptr, nullptr, &destroyed, false, 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(e->Model()->Body_Desc()->current_hit_points, hit_points);
    const int count = Dynamic_Entity_class::Instance_Count();
    // The kernel frees the marked body here. That is why this test has no delete of its own: e is
    // no longer valid after this line.
    Step(0.02f); // the deferred deletion
    EXPECT_EQ(Dynamic_Entity_class::Instance_Count(), count - 1);
}

TEST_F(DynamicEntity, DamageBelowTheBreakingThresholdMarksTheBodyOnce) {
    // The crate starts with 500 hit points and the threshold is set to 300. The first hit leaves
    // 400, the second 250, which crosses it. Crossing replaces the flag 0x1 with a broken flag
    // that depends on the class: 0x8 for a car, 0x2 for a plain body. A human loses the points but
    // is never marked.
    struct Case {
        uint16_t extra_type;
        uint32_t broken_flag; // 0: not marked
    } cases[] = {{0, 0x2}, {CLASS_CAR, 0x8}, {CLASS_NPC_HUMAN, 0}};
    for (const Case& c : cases) {
        Probe_Body* e = Crate();
        e->Set_Type_Bits(uint16_t(e->Type_Bits() | c.extra_type));
        auto* body = static_cast<CPhysicalBodyDesc*>(e->Model()->GetBodyDesc());
        body->hit_point_threshold = 300;
        body->physics_state_flags = 0x1;
        e->Damage(100, nullptr, nullptr, nullptr, nullptr, false, 0);
        EXPECT_EQ(body->current_hit_points, 400);
        EXPECT_EQ(body->physics_state_flags, 0x1u) << "above the threshold: whole";
        // Cleared before the crossing hit, so that finding it set afterwards proves that the
        // marking did it.
        e->fields.flags &= ~ENTITY_SETTLING;
        e->Damage(150, nullptr, nullptr, nullptr, nullptr, false, 0);
        EXPECT_EQ(body->current_hit_points, 250);
        if (c.broken_flag) {
            EXPECT_EQ(body->physics_state_flags, c.broken_flag) << c.extra_type;
            EXPECT_TRUE(e->fields.flags & ENTITY_SETTLING);
            // Only once: a later hit leaves the flags alone.
            body->physics_state_flags |= 0x1;
            e->Damage(10, nullptr, nullptr, nullptr, nullptr, false, 0);
            EXPECT_EQ(body->physics_state_flags, c.broken_flag | 0x1);
        } else {
            EXPECT_EQ(body->physics_state_flags, 0x1u);
        }
        // no_apply keeps the hit points.
        e->Damage(50, nullptr, nullptr, nullptr, nullptr, true, 0);
        // 240 or 250, because the extra hit of 10 was dealt only in the branch for marked bodies.
        // The 50 points of the last call must not show.
        EXPECT_EQ(body->current_hit_points, c.broken_flag ? 240 : 250);
        delete e;
    }
}

// ---- contact sounds ----

struct Voice_Log {
    struct Voice {
        uint32_t sound, flags;
        bool released = false;
    };
    std::vector<Voice> voices;
};

// Stands in for the sound device. A voice handle is its position in the log plus one, so the first
// voice gets 1 and no handle is null. Position and end callback calls are ignored, which means no
// voice ends by itself here; one stops only when it is released.
class Fake_Sound_Device : public Action_Sound_Device {
  public:
    void* Create_Voice(uint32_t sound, uint32_t flags, float value, float distance) override {
        log.voices.push_back({sound, flags});
        return reinterpret_cast<void*>(uintptr_t(log.voices.size()));
    }
    void Set_Position(void* voice, const Vector3D& position, const Vector3D& velocity,
                      Space_class* space) override {}
    void Set_End_Callback(void* voice, float time, void (*callback)(void* data),
                          void* data) override {}
    void Release_Voice(void* voice) override {
        // Undoes the plus one of Create_Voice. The handle must be one this device gave out, as
        // there is no range check.
        log.voices[size_t(reinterpret_cast<uintptr_t>(voice)) - 1].released = true;
    }
    Voice_Log log;
};

// Derives a sound handle from its name, so a test can work out the expected handle without loading
// a sound. The low bit is forced to 1 so that no name gives 0.
uint32_t Sound_Handle(const char* name) {
    return uint32_t(std::hash<std::string>()(name) | 1);
}

class ContactSounds : public Physics_Test {
  protected:
    // The sound creator and the device go in before the base fixture, because the library built
    // there reads materials and asks the creator for their sounds. The hit files exist only
    // afterwards, so the library is then built a second time and finds two hit sounds for metal.
    void SetUp() override {
        saved_creator = Set_Model_Sound_Creator(Sound_Handle);
        saved_device = Set_Action_Sound_Device(&device);
        Physics_Test::SetUp();
        root.Write_File("data/sounds/hit_metal1.wav", std::string("RIFF"));
        root.Write_File("data/sounds/hit_metal2.wav", std::string("RIFF"));
        // The library read the materials before the sounds were there: read them again.
        Game_Model_Library() = nullptr;
        library.reset();
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
        // Intensities as the table gives them.
        saved_factors[0] = Settings().SlipVolumeFactor;
        saved_factors[1] = Settings().HitVolumeFactor;
        Settings().SlipVolumeFactor = 1.0f;
        Settings().HitVolumeFactor = 1.0f;
        // Catches the volumes instead of setting them on a real voice. The lambda captures
        // nothing, which works because volumes is a static member; being static, it also has to be
        // emptied for each test.
        Dynamic_Services().set_voice_volume = [](void* voice, float volume) {
            volumes.push_back(volume);
        };
        volumes.clear();
    }
    // The base fixture goes down first, while the fake device and creator are still in place for
    // whatever it destroys. The previous ones come back last.
    void TearDown() override {
        Physics_Test::TearDown();
        Settings().SlipVolumeFactor = saved_factors[0];
        Settings().HitVolumeFactor = saved_factors[1];
        Set_Action_Sound_Device(saved_device);
        Set_Model_Sound_Creator(saved_creator);
    }
    // The frame's contact table: intensity of material m in a pass (0 slip, 1 hit).
    void Touch(int m, int pass, float intensity) {
        Contact_Sound_Table()[2 * m + pass] = intensity;
        Contact_Sound_Flag() = true;
    }
    Fake_Sound_Device device;
    Model_Sound_Creator saved_creator = nullptr;
    Action_Sound_Device* saved_device = nullptr;
    float saved_factors[2] = {0, 0};
    static inline std::vector<float> volumes;
};

TEST_F(ContactSounds, VoicesFollowTheFramesContacts) {
    ASSERT_NE(Contact_Sound_Table(), nullptr);
    ASSERT_EQ(library->materials.Count(), 3);
    Probe_Body* e = Crate();
    // The crate is quiet and would fall asleep in its first frame, which stops its voices. Keeping
    // it awake lets the test follow them over several frames.
    e->can_sleep = false;

    // A slip on wood above 0.3 makes one looping voice of wood's slip sound.
    Touch(1, 0, 0.8f);
    e->Execute(0.02f);
    ASSERT_EQ(device.log.voices.size(), 1u);
    EXPECT_EQ(device.log.voices[0].sound, Sound_Handle("slip_wood"));
    // Differs from the flags of the one-shot hit voice below, 0x220, in the lowest bit alone.
    EXPECT_EQ(device.log.voices[0].flags, 0x221u);
    ASSERT_NE(e->Contact_Sounds(), nullptr);
    EXPECT_EQ((*e->Contact_Sounds())[0]->slip_material, 1);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_FLOAT_EQ(volumes[0], 0.8f);
    EXPECT_FALSE(Contact_Sound_Flag()) << "the table is consumed";
    // Entry 2 is wood's slip, the one Touch filled. It must be back at zero, or the same contact
    // would sound again in the next frame.
    EXPECT_EQ(Contact_Sound_Table()[2], 0.0f);

    // Still sliding: the same voice, louder (clamped to 1).
    Touch(1, 0, 3.0f);
    e->Execute(0.02f);
    EXPECT_EQ(device.log.voices.size(), 1u);
    EXPECT_FLOAT_EQ(volumes.back(), 1.0f);

    // A hit on metal while the slide goes on: a one-shot voice of one of metal's hit sounds
    // joins the slip voice.
    Touch(1, 0, 0.9f);
    Touch(2, 1, 0.5f);
    e->Execute(0.02f);
    ASSERT_EQ(device.log.voices.size(), 2u);
    EXPECT_FALSE(device.log.voices[0].released);
    EXPECT_EQ(device.log.voices[1].flags, 0x220u);
    const CMaterial* metal = library->materials.Get(2);
    ASSERT_EQ(metal->hit_variants.Count(), 2);
    // Which of the two hit sounds is taken is left open, so either one passes.
    const uint32_t hit = device.log.voices[1].sound;
    EXPECT_TRUE(hit == *metal->hit_variants[0] || hit == *metal->hit_variants[1]);
    ASSERT_EQ(e->Contact_Sounds()->Count(), 2);
    EXPECT_EQ((*e->Contact_Sounds())[1]->hit_material, 2);

    // The slide on wood dies down: its voice stops and leaves the list, which keeps its order;
    // metal slides now, through the voice that remembers metal.
    Touch(1, 0, 0.1f);
    Touch(2, 0, 0.5f);
    e->Execute(0.02f);
    EXPECT_TRUE(device.log.voices[0].released);
    EXPECT_FALSE(device.log.voices[1].released);
    EXPECT_EQ(device.log.voices.size(), 2u);
    ASSERT_EQ(e->Contact_Sounds()->Count(), 1);
    EXPECT_EQ((*e->Contact_Sounds())[0]->hit_material, 2);
    EXPECT_EQ((*e->Contact_Sounds())[0]->slip_material, 2);

    // A frame without contacts stops a voice whose material no longer sounds.
    e->Execute(0.02f);
    EXPECT_TRUE(device.log.voices[1].released);
    EXPECT_EQ(e->Contact_Sounds()->Count(), 0);
    Touch(1, 0, 0.8f);
    e->Execute(0.02f);
    // The earlier voices are gone from the list, so the new slide on wood cannot resume one and
    // has to make a third.
    ASSERT_EQ(device.log.voices.size(), 3u);

    // Asleep: every voice stops.
    e->Sleep();
    EXPECT_TRUE(device.log.voices[2].released);
    // Sleeping drops the list itself, whereas running out of contacts above left an empty list
    // behind.
    EXPECT_EQ(e->Contact_Sounds(), nullptr);
    delete e;
}

TEST_F(ContactSounds, QuietTablesAndTheLightestLevelMakeNoVoice) {
    Probe_Body* e = Crate();
    // Without this the quiet crate would sleep, and a missing voice would say nothing about the
    // threshold or the level.
    e->can_sleep = false;
    Touch(0, 0, 0.3f); // not above the threshold
    e->Execute(0.02f);
    EXPECT_TRUE(device.log.voices.empty());

    Touch(1, 0, 0.9f);
    e->Execute(0.02f);
    ASSERT_EQ(device.log.voices.size(), 1u);
    // The slide is as strong as before, so the level alone must account for the released voice.
    e->Physics_Level() = 3;
    Touch(1, 0, 0.9f);
    e->Execute(0.02f);
    EXPECT_TRUE(device.log.voices[0].released) << "level 3 stops the contact sounds";
    EXPECT_EQ(device.log.voices.size(), 1u);

    // The volume factor scales a pass: a hit of 0.8 at half volume sounds at 0.4. (Level 3
    // left the frame's table as it was: the slide is taken out of it here.)
    e->Physics_Level() = 1;
    Settings().HitVolumeFactor = 0.5f;
    // Overwrites the 0.9 left in the table with silence, so that the hit is the only contact of
    // this frame. Scaled, it is 0.8 x 0.5 = 0.4, still above 0.3, and it makes the second voice.
    Touch(1, 0, 0.0f);
    Touch(2, 1, 0.8f);
    e->Execute(0.02f);
    ASSERT_EQ(device.log.voices.size(), 2u);
    EXPECT_FLOAT_EQ(volumes.back(), 0.4f);
    Touch(2, 1, 0.5f); // 0.25: too quiet for a new voice
    e->Execute(0.02f);
    EXPECT_EQ(device.log.voices.size(), 2u);
    delete e;
}

} // namespace
