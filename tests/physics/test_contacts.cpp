// Contacts between bodies: a stack of three crates holds on the floor and sleeps, two crates that
// meet share the impulse by their masses and tell their neighbours of a hard collision, bodies that
// overlap are pushed apart sideways, and the rules of the contact normal, the elasticity and
// the collision-seen message.
#include "test_rigid_step_fixture.h"

#include "entity/entity_replication.h"
#include "kernel/message.h"
#include "model/material.h"
#include "space/polygon_tests.h"
#include "space/volume_query.h"

#include <cmath>

using namespace steptest;

namespace {

// A crate that keeps the collision-seen messages it receives.
class Listening_Body : public Logging_Body {
  public:
    using Logging_Body::Logging_Body;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        Replication_Message m;
        if (payload && Parse_Replication(payload, Message_Length(payload), m) &&
            m.number == MESSAGE_COLLISION_SEEN) {
            seen.push_back(
                {code, sender, target, m.fields[0].integer, m.fields[1].real, m.fields[2].real});
            return true;
        }
        return Logging_Body::Message(code, sender, target, payload);
    }
    void OnTouch(const Vector3D& point, const Vector3D& impulse, int flag) override {
        touches.push_back(impulse);
        Logging_Body::OnTouch(point, impulse, flag);
    }
    std::vector<Vector3D> touches; // the impulses of every touch, in order
    struct Seen {
        uint32_t code, sender, target, other;
        float own_damage, other_damage;
    };
    std::vector<Seen> seen;
};

class Body_Contacts : public Step_World {
  protected:
    Listening_Body* Listener(CModel* model, const Vector3D& at) {
        auto* body = new Listening_Body(world.get(), model, at);
        body->Physics_Level() = PHYSICS_LEVEL_FULL;
        body->Physics_Flags() = 0;
        return body;
    }
    // Makes a contact record between a and b as the part sweep leaves it: a's contact point at
    // its origin, the normal from b towards a.
    void Touching(Dynamic_Entity_class& a, Dynamic_Entity_class& b, const Vector3D& normal) {
        a.AllocPhysicsState();
        PhysicsState& contact = *a.physics_state;
        contact.other = &b;
        contact.other_position = b.fields.position;
        contact.other_orientation = b.fields.orientation;
        contact.contact_fraction = 0.5f;
        contact.contact_point = Vector3D();
        contact.other_point = Vector3D();
        contact.contact_normal = normal;
        contact.touched_part = 0;
        contact.other_touched_part = 0;
        contact.material = 0;
        contact.other_material = 0;
    }
};

float Bottom(const Dynamic_Entity_class& body) {
    return body.fields.position.z - 0.5f;
}

TEST_F(Body_Contacts, StackOfThreeCratesHoldsGolden) {
    CModel* model = Crate();
    Logging_Body* crates[3];
    for (int i = 0; i < 3; ++i)
        crates[i] = Body(model, {32, 32, 0.55f + 1.05f * float(i)});
    std::string table = "frame bottom1 bottom2 bottom3 resting\n";
    for (int frame = 0; frame <= 600; ++frame) {
        if (frame % 30 == 0) {
            int resting = 0;
            for (Logging_Body* crate : crates)
                resting = resting * 10 + ((crate->Physics_Flags() & PHYSICS_RESTING) ? 1 : 0);
            table += Format("%4.0f %8.4f %8.4f %8.4f %03.0f\n", frame, Bottom(*crates[0]),
                            Bottom(*crates[1]), Bottom(*crates[2]), resting);
        }
        kernel->Execute(FRAME);
    }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "crate_stack.txt"), table);
    for (int i = 0; i < 3; ++i) {
        const Logging_Body& crate = *crates[i];
        EXPECT_NEAR(Bottom(crate), float(i), 0.02f) << "crate " << i << " holds its place";
        EXPECT_NEAR(crate.fields.position.x, 32.0f, 0.05f) << i;
        EXPECT_NEAR(crate.fields.position.y, 32.0f, 0.05f) << i;
        EXPECT_GT(crate.fields.orientation.Column(2).z, 0.999f)
            << "crate " << i << " stays upright";
    }
    // The stack comes to rest and sleeps as a whole: the weight of a crate holding still on
    // a resting one does not wake it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(crates[i]->Physics_Flags() & PHYSICS_RESTING) << "crate " << i << " rests";
        EXPECT_TRUE(crates[i]->Has_Flags(EXEC_SLEEPING)) << "crate " << i << " sleeps";
    }
    EXPECT_EQ(Live_Hit_Lists(), 0);
}

TEST_F(Body_Contacts, ACrateSettlingOnARestingOneLeavesItAsleepAFallingOneWakesIt) {
    // A crate resting asleep on the floor; another comes down onto it at a speed. Slower than
    // the settling speed it stands on it as on the floor; faster, it knocks it awake.
    struct Case {
        float speed; // m/s, down
        bool wakes;
    };
    for (const Case c : {Case{0.2f, false}, Case{0.6f, false}, Case{3.0f, true}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed);
        CModel* model = Crate();
        Logging_Body* support = Body(model, {32, 32, 0.5f});
        support->Physics_Flags() = PHYSICS_RESTING;
        support->Sleep();
        Logging_Body* top = Body(model, {32, 32, 1.51f});
        top->Velocity() = {0, 0, -c.speed};
        bool woken = false;
        for (int frame = 0; frame < 30; ++frame) {
            kernel->Execute(FRAME);
            woken = woken || !(support->Physics_Flags() & PHYSICS_RESTING) ||
                    !support->Has_Flags(EXEC_SLEEPING);
        }
        EXPECT_EQ(woken, c.wakes);
        EXPECT_NEAR(top->fields.position.z - 0.5f, 1.0f, 0.02f) << "it lands on the support";
        delete top;
        delete support;
    }
}

TEST_F(Body_Contacts, TwoCratesCollideAndShareTheImpulseGolden) {
    // Two 200 kg crates in the air (no gravity): the first flies at 10 m/s into the second.
    CModel* model = Crate(200.0f);
    Listening_Body* a = Listener(model, {20, 32, 5});
    Listening_Body* b = Listener(model, {23, 32, 5});
    Listening_Body* near = Listener(Crate(), {23, 32 + 150.0f, 5});
    Listening_Body* far = Listener(Crate(), {23, 32 + 250.0f, 5});
    for (Listening_Body* body : {a, b, near, far})
        body->Physics_Flags() = PHYSICS_NO_GRAVITY;
    a->Velocity() = {10, 0, 0};
    std::string table = "frame ax avx bx bvx momentum seen\n";
    std::string impulses;   // every touch of a or b of at least 1 N s
    float largest_loss = 0; // of momentum in one frame
    uint32_t flags = 0;     // a's contact flags seen after any frame
    for (int frame = 0; frame <= 30; ++frame) {
        const float momentum = 200.0f * (a->Velocity().x + b->Velocity().x);
        if (frame % 3 == 0)
            table += Format("%4.0f %8.4f %8.4f %8.4f %8.4f", frame, a->fields.position.x,
                            a->Velocity().x, b->fields.position.x, b->Velocity().x) +
                     Format(" %8.2f %2.0f\n", momentum, double(near->seen.size()));
        const size_t touched_a = a->touches.size(), touched_b = b->touches.size();
        kernel->Execute(FRAME);
        for (size_t i = touched_a; i < a->touches.size(); ++i)
            if (a->touches[i].Length() >= 1.0f)
                impulses += Format("%4.0f a %9.2f %7.2f %7.2f\n", frame, a->touches[i].x,
                                   a->touches[i].y, a->touches[i].z);
        for (size_t i = touched_b; i < b->touches.size(); ++i)
            if (b->touches[i].Length() >= 1.0f)
                impulses += Format("%4.0f b %9.2f %7.2f %7.2f\n", frame, b->touches[i].x,
                                   b->touches[i].y, b->touches[i].z);
        flags |= a->Physics_Flags();
        largest_loss =
            std::max(largest_loss, momentum - 200.0f * (a->Velocity().x + b->Velocity().x));
    }
    table += "impulses\n" + impulses;
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "crate_collision.txt"), table);
    // Equal masses of an inelastic material go on together at about half the speed; the
    // contact keeps the momentum (what is lost per frame is the drag's, under 1 %).
    EXPECT_NEAR(a->Velocity().x, b->Velocity().x, 0.1f);
    EXPECT_NEAR(b->Velocity().x, 4.8f, 0.3f);
    EXPECT_LT(largest_loss, 0.01f * 2000.0f);
    EXPECT_LE(a->fields.position.x + 1.0f, b->fields.position.x + 0.02f) << "no crate in the other";
    EXPECT_TRUE(flags & PHYSICS_TOUCHED);
    EXPECT_TRUE(flags & PHYSICS_SIDE_CONTACT) << "met side on";
    // The hard contact was seen nearby, with the other body named and sent locally to all.
    ASSERT_FALSE(near->seen.empty());
    EXPECT_EQ(near->seen[0].code, REPLICATION_LOCAL);
    EXPECT_EQ(near->seen[0].target, MESSAGE_TO_ALL);
    const bool a_sent = near->seen[0].sender == a->Id() && near->seen[0].other == b->Id();
    const bool b_sent = near->seen[0].sender == b->Id() && near->seen[0].other == a->Id();
    EXPECT_TRUE(a_sent || b_sent);
    EXPECT_TRUE(far->seen.empty()) << "beyond 200 on an axis";
}

TEST_F(Body_Contacts, CollisionSeenFromAnImpulseOfFiveHundred) {
    // Without rotation the shared impulse is v x m1 m2 / (m1 + m2): 50 x v for two 100 kg
    // bodies; the message goes out from 500 on.
    struct Case {
        float speed;
        bool seen;
        bool with_body; // false: a world contact
    } cases[] = {
        {9.98f, false, true}, {10.0f, true, true}, {20.0f, true, true}, {20.0f, false, false}};
    CModel* model = Crate(100.0f);
    float x = 8;
    for (const Case& c : cases) {
        Listening_Body* a = Listener(model, {x += 4, 20, 5});
        Listening_Body* b = Listener(model, {x + 1, 20, 5});
        Listening_Body* watcher = Listener(Crate(), {x, 40, 5});
        for (Listening_Body* body : {a, b})
            body->Physics_Flags() = PHYSICS_NO_GRAVITY | PHYSICS_NO_ROTATION;
        a->Velocity() = {c.speed, 0, 0};
        Touching(*a, *b, {-1, 0, 0});
        if (!c.with_body)
            a->physics_state->other = nullptr;
        ProcessContact(*a, 1.0f);
        EXPECT_EQ(!watcher->seen.empty(), c.seen) << c.speed << " " << c.with_body;
    }
}

TEST_F(Body_Contacts, HardContactDamagesHeatsAndReportsBothBodies) {
    // a (100 kg) meets b (100 kg) at 20 m/s without rotation: each takes 1000 N s, whose
    // blast power is trunc(1000 x 0.000096 x ImpulseToHit), all on the one part at the origin.
    Listening_Body* a = Listener(Crate(100.0f), {20, 20, 5});
    Listening_Body* b = Listener(Crate(100.0f), {21, 20, 5});
    a->Physics_Flags() = b->Physics_Flags() = PHYSICS_NO_GRAVITY | PHYSICS_NO_ROTATION;
    a->Velocity() = {20, 0, 0};
    const int32_t full = a->Model()->Body_Desc()->current_hit_points;
    const int32_t part_full = a->Model()->GetNodeHull(0)->hit_points;
    Touching(*a, *b, {-1, 0, 0});
    ProcessContact(*a, 1.0f);
    const float power = std::trunc(1000.0f * 0.000096f * Settings().ImpulseToHit);
    ASSERT_GT(power, 10.0f) << "a blast of 10 or less does nothing";
    EXPECT_NEAR(a->Velocity().x, 10.0f, 1e-3f);
    EXPECT_NEAR(b->Velocity().x, 10.0f, 1e-3f);
    ASSERT_EQ(b->touches.size(), 1u);
    EXPECT_NEAR(b->touches[0].x, 1000.0f, 1e-2f) << "b is pushed on";
    // b takes one blast; a takes its own twice (after the touch and after the heat).
    EXPECT_EQ(b->Model()->Body_Desc()->current_hit_points, full - int32_t(power));
    EXPECT_EQ(a->Model()->Body_Desc()->current_hit_points, full - 2 * int32_t(power));
    // Each blast warms the part it hits alike (b took one, a two); the moving body is heated at
    // the contact besides (its one part, at the origin, takes it all: 10 degrees per unit of
    // heat and kilogram).
    const float heat = a->ImpulseToDamage(1000.0f) * Settings().DegreeByHit * 3.0f;
    const float blast_heat = b->Model()->Node(0)->temperature - 25.0f;
    EXPECT_NEAR(a->Model()->Node(0)->temperature - 25.0f - 2.0f * blast_heat, heat * 10.0f / 100.0f,
                1e-3f);
    // Both damage values (the share of the part's hit points each blast took) are reported.
    ASSERT_FALSE(b->seen.empty());
    EXPECT_EQ(b->seen[0].sender, a->Id());
    EXPECT_EQ(b->seen[0].other, b->Id());
    EXPECT_NEAR(b->seen[0].own_damage, power / float(part_full), 1e-5f);
    EXPECT_NEAR(b->seen[0].other_damage, power / float(part_full), 1e-5f);
}

TEST_F(Body_Contacts, ElasticityOfBothMaterialsRaisesTheImpulse) {
    struct Case {
        float own, other, factor;
    } cases[] = {{0, 0, 1.0f}, {0.5f, 0.5f, 2.25f}, {0.5f, 0, 1.5f}, {1.0f, 0.5f, 3.0f}};
    CModel* model = Crate(100.0f);
    CMaterial* wood = library->materials.Get(0);
    CMaterial* stone = library->materials.Get(1);
    ASSERT_TRUE(wood && stone);
    Listening_Body* a = Listener(model, {20, 20, 5});
    Listening_Body* b = Listener(model, {21, 20, 5});
    a->Physics_Flags() = b->Physics_Flags() = PHYSICS_NO_GRAVITY | PHYSICS_NO_ROTATION;
    float plain = 0;
    for (const Case& c : cases) {
        wood->elasticity = c.own;
        stone->elasticity = c.other;
        a->Velocity() = {4, 0, 0};
        Touching(*a, *b, {-1, 0, 0});
        a->physics_state->other_material = 1;
        bool apply = false;
        const Vector3D j = BodyContactImpulse(*a, 1.0f, apply);
        EXPECT_TRUE(apply);
        if (c.factor == 1.0f)
            plain = j.Length();
        EXPECT_NEAR(j.Length(), plain * c.factor, 1e-3f) << c.own << " " << c.other;
        EXPECT_LT(j.x, 0) << "pushes a back, away from b";
    }
    // Bodies moving apart take nothing.
    a->Velocity() = {-4, 0, 0};
    bool apply = false;
    EXPECT_EQ(BodyContactImpulse(*a, 1.0f, apply), Vector3D());
}

TEST_F(Body_Contacts, ContactNormalRules) {
    // Normal before, the classes and levels of the two bodies, normal after.
    struct Case {
        Vector3D before;
        uint16_t own_class, other_class;
        uint8_t own_level, other_level;
        Vector3D after;
    } cases[] = {
        // Two crates side by side: leans half towards the direction from the other.
        {{0, 0, 1}, 0, 0, 1, 1, Vector3D{-0.5f, 0, 1}.Normalized()},
        // A human meeting a crate from above with a downward normal steps onto it: horizontal,
        // 0.2 up, then the lean.
        {{1, 0, -1},
         CLASS_HUMAN,
         0,
         1,
         1,
         (Vector3D{1, 0, 0.2f}.Normalized() + Vector3D{-0.5f, 0, 0}).Normalized()},
        // The crate meeting the human with an upward normal: 0.2 down.
        {{1, 0, 1},
         0,
         CLASS_HUMAN,
         1,
         1,
         (Vector3D{1, 0, -0.2f}.Normalized() + Vector3D{-0.5f, 0, 0}).Normalized()},
        // The other at a light level: horizontal only.
        {{1, 0, 1}, 0, 0, 1, 2, {1, 0, 0}},
        {{0, 1, 1}, 0, 0, 3, 1, {0, 1, 0}},
    };
    CModel* model = Crate();
    Logging_Body* a = Body(model, {20, 20, 5});
    Logging_Body* b = Body(model, {21, 20, 5});
    for (const Case& c : cases) {
        a->class_bits = uint16_t((a->class_bits & ~CLASS_HUMAN) | c.own_class);
        b->class_bits = uint16_t((b->class_bits & ~CLASS_HUMAN) | c.other_class);
        a->Physics_Level() = c.own_level;
        b->Physics_Level() = c.other_level;
        Touching(*a, *b, c.before);
        AdjustContactNormal(*a);
        const Vector3D& n = a->physics_state->contact_normal;
        EXPECT_NEAR(n.x, c.after.x, 1e-4f) << c.before.x << c.before.y << c.before.z;
        EXPECT_NEAR(n.y, c.after.y, 1e-4f);
        EXPECT_NEAR(n.z, c.after.z, 1e-4f);
    }
}

TEST_F(Body_Contacts, TouchingCratesPartFreelyAndStopWhenPressed) {
    // a touches b (pinned, on a's +x side) within a millimetre, or reaches a hair into it; its
    // velocity either takes it away, along the faces, or into b.
    struct Case {
        float gap;
        Vector3D velocity;
        bool pressed; // into b: stopped there, else it moves freely
    } cases[] = {
        {0.001f, {-3, 0, 0}, false}, {0.0f, {-3, 0, 0}, false}, {-0.002f, {-3, 0, 0}, false},
        {0.001f, {0, 3, 0}, false},  {0.001f, {3, 0, 0}, true}, {0.0f, {3, 0, 0}, true},
        {-0.002f, {3, 0, 0}, true},
    };
    CModel* model = Crate();
    float y = 0;
    for (const Case& c : cases) {
        y += 4;
        Logging_Body* a = Body(model, {20, y, 5});
        Logging_Body* b = Body(model, {21 + c.gap, y, 5});
        a->Physics_Flags() = PHYSICS_NO_GRAVITY | PHYSICS_NO_ROTATION;
        b->Physics_Flags() = PHYSICS_NO_GRAVITY | PHYSICS_PINNED;
        a->Velocity() = c.velocity;
        a->PhysicsStep(FRAME);
        const Vector3D moved = a->fields.position - Vector3D{20, y, 5};
        const char* what = c.pressed ? "pressed" : "free";
        EXPECT_EQ((a->Physics_Flags() & PHYSICS_TOUCHED) != 0, c.pressed) << what << " " << c.gap;
        EXPECT_NEAR(moved.z, 0.0f, 1e-3f);
        if (!c.pressed) {
            EXPECT_NEAR(moved.x, c.velocity.x * FRAME, 5e-4f) << what << " " << c.gap;
            EXPECT_NEAR(moved.y, c.velocity.y * FRAME, 5e-4f) << what << " " << c.gap;
            continue;
        }
        EXPECT_NEAR(a->Velocity().x, 0.0f, 0.05f) << "the push into b is stopped " << c.gap;
        EXPECT_LE(a->fields.position.x + 1.0f, b->fields.position.x + 1e-4f) << "not into b";
        EXPECT_GE(moved.x, std::min(c.gap, 0.0f) - 0.002f) << "out by the depth and a margin";
    }
}

TEST_F(Body_Contacts, OverlappingCratesArePushedApartSideways) {
    // A crate placed 0.3 m into another is pushed out along the line between them by the depth
    // and 0.01, at its height.
    CModel* model = Crate();
    Logging_Body* a = Body(model, {20, 20, 5});
    Logging_Body* b = Body(model, {20.7f, 20, 5});
    a->Physics_Flags() = b->Physics_Flags() = PHYSICS_NO_GRAVITY;
    b->Physics_Flags() |= PHYSICS_PINNED;
    a->PhysicsStep(FRAME);
    EXPECT_NEAR(a->fields.position.z, 5.0f, 1e-3f) << "kept at its height";
    EXPECT_LE(a->fields.position.x, 19.7f - 0.01f + 1e-3f);
    EXPECT_NEAR(a->fields.position.y, 20.0f, 1e-3f);
    OrientedBox3D box_a = a->GetOrientedBox(), box_b = b->GetOrientedBox();
    EXPECT_FALSE(Test_Box_Box(box_a, box_b, nullptr)) << "out of the other";
    EXPECT_EQ(b->fields.position, Vector3D(20.7f, 20, 5)) << "a pinned body is not moved";
    EXPECT_EQ(Live_Hit_Lists(), 0);
}

} // namespace
