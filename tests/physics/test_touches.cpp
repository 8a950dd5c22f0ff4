// Touches: a hinged door swings within its limits (the swing is compared with committed text),
// a breakable hinge lets the door fall free, the physics levels shape the impulse, a touch of a
// part hanging on a parent pushes the parent at the same world point, an explosive part
// explodes on touch and a sticky part sticks to the world or to the body it touched: moved on
// to the surface it hit, a thrown weapon sunk in and wounding the body it sticks in.
#include "physics_fixture.h"

#include "model/damage.h"
#include "model/model_element.h"
#include "physics/contacts.h"
#include "physics/touches.h"
#include "space/volume_query.h"
#include "sys/random.h"

#include <cstdio>
#include <string>

using namespace physfix;

namespace {

std::string Line(const char* format, double a, double b = 0, double c = 0, double d = 0,
                 double e = 0, double f = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d, e, f);
    return text;
}

// A body that records the events it gets.
class Event_Body : public Probe_Body {
  public:
    using Probe_Body::Probe_Body;
    void OnEvent(const char* event) override {
        events += std::string(event) + ";";
        if (blow_up)
            Delete_Execute(this);
    }
    std::string events;
    bool blow_up = false; // the explosion deletes the body
};

// A body that records the damage its parts take and whom it is credited to.
class Wound_Body : public Probe_Body {
  public:
    using Probe_Body::Probe_Body;
    void Damage(int32_t amount, const Vector3D*, Model_Entity_class* attacker,
                Model_Entity_class* weapon, uint8_t*, bool, uint32_t) override {
        damage += amount;
        last_attacker = attacker;
        last_weapon = weapon;
    }
    int32_t damage = 0;
    Model_Entity_class* last_attacker = nullptr;
    Model_Entity_class* last_weapon = nullptr;
};

class Touches : public Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        root.Write_File("data/models/hinged_door.tkm",
                        writers::Tkm_Bytes(writers::Hinged_Door_Model()));
    }
    // A door standing at (10, 20, 1), pinned by a hinge about its z axis within [0, 90]
    // degrees.
    Probe_Body* Door(bool breakable) {
        const Vector3D at(10, 20, 1);
        auto* door = new Probe_Body("door", world.get(), &at, "hinged_door.tkm");
        Hinge_Record hinge;
        EXPECT_TRUE(Hinge_From_Model(*door->Model(), 0, 90, breakable, hinge));
        Set_Hinge(*door, hinge);
        return door;
    }
    static Vector3D World_Point(const Dynamic_Entity_class& body, Vector3D p) {
        p.Rotate(body.fields.orientation);
        return p + body.fields.position;
    }
};

TEST_F(Touches, DoorOnAHingeSwingsUpToItsLimitGolden) {
    Probe_Body* door = Door(false);
    ASSERT_TRUE(door->Physics_Flags() & PHYSICS_PINNED);
    const uint16_t part = Find_Hinge(*door)->part;
    const Vector3D pivot = door->Model()->Transform(part).position;
    EXPECT_TRUE(Near(pivot, Vector3D(0, -0.5f, 0))) << "the hinge node's position";
    const Vector3D hinge_world = World_Point(*door, pivot);
    std::string table = "touch angle_deg position_x position_y edge_x edge_y\n";
    // Pushes square on the face near the free edge, each turning the door by 0.36 rad.
    for (int touch = 1; touch <= 6; ++touch) {
        door->OnTouch(Vector3D(0.05f, 0.4f, 0), door->fields.orientation.Column(0) * -200.0f, 0);
        const Vector3D edge = World_Point(*door, Vector3D(0, 0.5f, 0));
        table += Line("%.0f %.3f %.4f %.4f %.4f %.4f\n", touch,
                      Find_Hinge(*door)->angles[2] / 0.017453292f, door->fields.position.x,
                      door->fields.position.y, edge.x, edge.y);
        EXPECT_TRUE(Near(World_Point(*door, pivot), hinge_world, 1e-4f)) << "touch " << touch;
        EXPECT_TRUE(door->Physics_Flags() & PHYSICS_PINNED);
        EXPECT_TRUE(Near(door->Velocity(), Vector3D())) << "a pinned body takes no impulse";
    }
    // A push from the other side swings it back.
    door->OnTouch(Vector3D(-0.05f, 0.4f, 0), door->fields.orientation.Column(0) * 100.0f, 0);
    table += Line("back %.3f\n", Find_Hinge(*door)->angles[2] / 0.017453292f);
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "door_swing.txt"), table);
    delete door;
}

TEST_F(Touches, BreakableHingePastItsLimitLetsTheDoorFallFree) {
    Probe_Body* door = Door(true);
    door->OnTouch(Vector3D(0.05f, 0.4f, 0), Vector3D(-200, 0, 0), 0);
    EXPECT_TRUE(door->Physics_Flags() & PHYSICS_PINNED) << "within the limits it holds";
    EXPECT_TRUE(Near(door->Velocity(), Vector3D()));
    // 0.36 rad turned; a push of 1000 more would turn it past 90 degrees.
    door->OnTouch(Vector3D(0.05f, 0.4f, 0), Vector3D(-1000, 0, 0), 0);
    EXPECT_FALSE(door->Physics_Flags() & (PHYSICS_PINNED | PHYSICS_RESTING));
    EXPECT_FLOAT_EQ(Find_Hinge(*door)->angles[2], 0.0f) << "the angles are reset";
    EXPECT_NEAR(door->Velocity().x, -1000.0f / 30.0f, 1e-3f) << "the free door takes the push";
    delete door;
}

TEST_F(Touches, HingeWithoutItsPartInTheModelHoldsTheBodyStill) {
    Probe_Body* door = Door(false);
    Find_Hinge(*door)->part = 40; // no such node
    const Vector3D before = door->fields.position;
    door->OnTouch(Vector3D(0.05f, 0.4f, 0), Vector3D(-200, 0, 0), 0);
    EXPECT_TRUE(Near(door->fields.position, before));
    EXPECT_TRUE(Near(door->Velocity(), Vector3D()));
    delete door;
}

TEST_F(Touches, PhysicsLevelShapesTheImpulseOfAFreeBody) {
    struct Case {
        uint8_t level;
        Vector3D velocity; // crate of 20 kg
        bool touched;
    } cases[] = {
        {PHYSICS_LEVEL_FULL, {0.5f, 0, 0.25f}, true},
        {PHYSICS_LEVEL_SIMPLE, {0.5f, 0, 0}, true},
        {PHYSICS_LEVEL_MINIMAL, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        Probe_Body* e = Crate();
        e->Physics_Level() = c.level;
        e->Physics_Flags() = PHYSICS_RESTING;
        e->Sleep();
        e->OnTouch(Vector3D(), Vector3D(10, 0, 5), 0);
        EXPECT_TRUE(Near(e->Velocity(), c.velocity)) << int(c.level);
        EXPECT_FALSE(e->Physics_Flags() & PHYSICS_RESTING) << int(c.level);
        EXPECT_EQ((e->Physics_Flags() & PHYSICS_TOUCHED) != 0, c.touched) << int(c.level);
        EXPECT_FALSE(Asleep(e)) << "a touch wakes the body";
        EXPECT_TRUE(e->fields.flags & ENTITY_MOVED);
        EXPECT_EQ(e->physics_state->touched_part, 0);
        delete e;
    }
}

TEST_F(Touches, TouchOffTheCentreTurnsTheBodyAndDeletedBodiesIgnoreIt) {
    Probe_Body* e = Crate();
    e->Physics_Flags() = 0;
    e->OnTouch(Vector3D(0, 0.5f, 0), Vector3D(10, 0, 0), 0);
    // torque (0, 0.5, 0) x (10, 0, 0) = (0, 0, -5) over inertia 2.
    EXPECT_TRUE(Near(e->Angular_Velocity(), Vector3D(0, 0, -2.5f)));
    Probe_Body* gone = Crate("gone");
    Delete_Execute(gone);
    gone->OnTouch(Vector3D(), Vector3D(10, 0, 0), 0);
    EXPECT_TRUE(Near(gone->Velocity(), Vector3D()));
    EXPECT_EQ(gone->physics_state, nullptr);
    delete e;
}

// The touch of a hung part reaches the parent at the world point touched: a push straight
// through the parent's centre gives it no turn, though the child hangs off to one side.
TEST_F(Touches, TouchOfAHungPartPushesTheParentAtTheSameWorldPoint) {
    struct Case {
        const char* name;
        uint8_t parent_level;
        Vector3D velocity, angular_velocity;
    } cases[] = {
        {"level 1 parent", PHYSICS_LEVEL_FULL, {0.5f, 0, 0}, {0, 0, 0}},
        {"level 2 parent: a unit horizontal push", PHYSICS_LEVEL_SIMPLE, {0.05f, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Probe_Body* parent = Crate("parent", Vector3D(0, 0, 0));
        parent->Physics_Flags() = 0;
        parent->Physics_Level() = c.parent_level;
        CModelNode* link = parent->Model()->AddNode(new CModelNode(), 0);
        parent->Model()->SetNodeElement(link->index, new CLink(), false);
        Probe_Body* child = Crate("child", Vector3D(0, 3, 0));
        ASSERT_TRUE(child->AttachTo(parent, link->index, true)) << c.name;
        child->fields.position = Vector3D(0, 3, 0);
        // The parent's centre, seen from the child.
        child->OnTouch(Vector3D(0, -3, 0), Vector3D(10, 0, 0), 0);
        EXPECT_TRUE(Near(parent->Velocity(), c.velocity)) << c.name;
        EXPECT_TRUE(Near(parent->Angular_Velocity(), c.angular_velocity)) << c.name;
        EXPECT_TRUE(Near(child->Velocity(), Vector3D())) << c.name;
        delete child;
        delete parent;
    }
}

TEST_F(Touches, ExplosivePartExplodesOnTouch) {
    struct Case {
        const char* name;
        uint32_t hull_flags;
        bool other_part;
        float other_value, threshold;
        bool explodes;
    } cases[] = {
        {"explosive", HULL_EXPLODES | HULL_TOUCH_EXPLOSIVE, false, 0, 0, true},
        {"explosive without 0x8", HULL_TOUCH_EXPLOSIVE, false, 0, 0, false},
        {"plain part", HULL_FLAG_DEFAULT, false, 0, 0, false},
        {"conditional, nothing touching",
         HULL_EXPLODES | HULL_TOUCH_EXPLOSIVE | HULL_TOUCH_CONDITIONAL, false, 0, 5, true},
        {"conditional, weak touch", HULL_EXPLODES | HULL_TOUCH_EXPLOSIVE | HULL_TOUCH_CONDITIONAL,
         true, 4, 5, false},
        {"conditional, strong touch", HULL_EXPLODES | HULL_TOUCH_EXPLOSIVE | HULL_TOUCH_CONDITIONAL,
         true, 5, 5, true},
    };
    for (const Case& c : cases) {
        const Vector3D at(0, 0, 5);
        auto* e = new Event_Body("barrel", world.get(), &at);
        e->Physics_Flags() = 0;
        CBodyDesc* hull = e->Model()->GetNodeHull(0);
        ASSERT_NE(hull, nullptr);
        hull->hull_flags = c.hull_flags;
        hull->second_coefficient = c.threshold;
        Probe_Body* other = nullptr;
        e->AllocPhysicsState();
        if (c.other_part) {
            other = Crate("other");
            other->Model()->GetNodeHull(0)->first_coefficient = c.other_value;
            e->physics_state->other = other;
            e->physics_state->other_touched_part = 0;
        }
        e->OnTouch(Vector3D(), Vector3D(1, 0, 0), 0);
        EXPECT_EQ(e->events, c.explodes ? "explode;" : "") << c.name;
        delete other;
        delete e;
    }
}

// A sticky crate moving at 3 m/s, pushed 0.1 up by the step since the contact, touching along
// the normal -x: it goes back by the push, turns its z axis onto the normal, stops and rests;
// against the world it is pinned, against another body it hangs on the touched part through a
// new "Adhesion link" node that keeps where it is.
TEST_F(Touches, StickyPartSticksToTheWorldOrToTheBodyItTouched) {
    for (bool on_body : {false, true}) {
        const char* name = on_body ? "on a body" : "in the world";
        Probe_Body* other = Crate("wall", Vector3D(-2, 0, 5));
        Probe_Body* e = Crate("sticky", Vector3D(0, 0, 5.1f));
        e->Physics_Flags() = 0;
        e->Velocity() = Vector3D(-3, 0, 0);
        e->Model()->GetNodeHull(0)->hull_flags |= HULL_STICKY;
        e->AllocPhysicsState();
        e->physics_state->contact_normal = Vector3D(-1, 0, 0);
        if (on_body) {
            e->physics_state->other = other;
            e->physics_state->other_touched_part = 0;
        }
        const int nodes_before = other->Model()->Node_Count();
        Physics_Step().translation_sum = Vector3D(0, 0, 0.1f);
        e->OnTouch(Vector3D(-0.5f, 0, 0), Vector3D(-50, 0, 0), 0);
        Physics_Step().translation_sum = Vector3D();
        EXPECT_TRUE(Near(e->fields.position, Vector3D(0, 0, 5))) << name;
        EXPECT_TRUE(Near(e->fields.orientation.Column(2), Vector3D(-1, 0, 0))) << name;
        EXPECT_TRUE(Near(Rigid_Step().start_position, Vector3D(0, 0, 5))) << name;
        EXPECT_TRUE(Near(e->Velocity(), Vector3D())) << name << ": no impulse";
        EXPECT_TRUE(e->Physics_Flags() & PHYSICS_RESTING) << name;
        EXPECT_EQ((e->Physics_Flags() & PHYSICS_PINNED) != 0, !on_body) << name;
        EXPECT_EQ(e->Parent(), on_body ? other : nullptr) << name;
        ASSERT_EQ(other->Model()->Node_Count(), nodes_before + (on_body ? 1 : 0)) << name;
        if (on_body) {
            const CModelNode* link = other->Model()->FindNode(ADHESION_LINK_NAME, false);
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->parent, 0);
            // Hung where it stuck, and it follows the body it hangs on.
            EXPECT_TRUE(Near(e->fields.position, Vector3D(0, 0, 5)));
            EXPECT_TRUE(Near(e->fields.orientation.Column(2), Vector3D(-1, 0, 0)));
            other->fields.position += Vector3D(0, 1, 0);
            e->UpdateLinkTransform(0);
            EXPECT_TRUE(Near(e->fields.position, Vector3D(0, 1, 5)));
            e->Detach();
        }
        delete e;
        delete other;
    }
}

// Crates of half size 0.5 at (0, 0, 5) moving at 3 m/s towards -x, touching along the normal
// +x: a wall at x = -2 (the step's candidate list) or a crate at (-2, 0, 5). The step found the
// contact 0.1 higher than the body was before the pushes. Each sticky body goes on along its
// velocity until its hull meets what it hit: a plain box stops at the surface with its z axis
// turned onto the normal; a thrown weapon (heading -x) keeps its heading and sinks its random
// depth (0.3 to its limit 0.8, in lengths of its 1 m box) further along its x axis; in a body
// it deals its damage to the touched part, credited to its launcher, and is sticky no more.
TEST_F(Touches, StickyBodyGoesOnToTheSurfaceItHitAndAThrownWeaponSinksIn) {
    struct Case {
        const char* name;
        bool thrown, into_body;
        float surface_x; // where the body's centre meets what it hit
    } cases[] = {
        {"box into a wall", false, false, -1.5f},
        {"thrown weapon into a wall", true, false, -1.5f},
        {"thrown weapon into a body", true, true, -1.0f},
    };
    Physics_Step_Globals& globals = Physics_Step();
    globals.ground_quad[0] = Vector3D(-2, -5, 0);
    globals.ground_quad[1] = Vector3D(-2, 5, 0);
    globals.ground_quad[2] = Vector3D(-2, 5, 10);
    globals.ground_quad[3] = Vector3D(-2, -5, 10);
    globals.ground_normal = Vector3D(1, 0, 0);
    globals.ground_distance = -2;
    for (const Case& c : cases) {
        const Vector3D target_at(-2, 0, 5);
        Wound_Body* other = new Wound_Body("target", world.get(), &target_at);
        Probe_Body* launcher = Crate("launcher", Vector3D(10, 0, 5));
        Probe_Body* e = Crate("sticky", Vector3D(0, 0, 5.1f));
        e->Physics_Flags() = 0;
        e->Velocity() = Vector3D(-3, 0, 0);
        const Matrix3D heading =
            Matrix3D::From_Columns(Vector3D(-1, 0, 0), Vector3D(0, -1, 0), Vector3D(0, 0, 1));
        e->fields.orientation = heading;
        for (int i = 0; i < e->Model()->Node_Count(); ++i)
            if (CBodyDesc* hull = e->Model()->GetNodeHull(uint16_t(i)))
                hull->hull_flags |= HULL_STICKY;
        if (c.thrown) {
            CBodyDesc* body = e->Model()->GetBodyDesc();
            body->hull_flags |= BODY_THROWN_WEAPON;
            body->first_coefficient = 120;   // damage
            body->second_coefficient = 0.8f; // depth limit
            e->Set_Launcher(launcher);
        }
        e->AllocPhysicsState();
        PhysicsState& record = *e->physics_state;
        record.contact_normal = Vector3D(1, 0, 0);
        record.touched_part = 0;
        if (c.into_body) {
            record.other = other;
            record.other_touched_part = 0;
            record.other_position = other->fields.position;
            record.other_orientation = other->fields.orientation;
        }
        HitList* wall = Test_Ground_List(world.get(), Box3D{{-3, -6, -1}, {1, 6, 11}});
        Rigid_Step().candidates = c.into_body ? nullptr : wall;
        Random_Seed(31);
        const float depth = c.thrown ? 0.3f + 0.5f * float(Random_Int()) / 32767.0f : 0.0f;
        Random_Seed(31);
        globals.translation_sum = Vector3D(0, 0, 0.1f);
        e->OnTouch(Vector3D(-0.5f, 0, 0), Vector3D(-50, 0, 0), 0);
        globals.translation_sum = Vector3D();
        Rigid_Step().candidates = nullptr;
        HitList::Release(wall);

        EXPECT_TRUE(Near(e->fields.position, Vector3D(c.surface_x - depth, 0, 5))) << c.name;
        EXPECT_TRUE(Near(Rigid_Step().start_position, e->fields.position)) << c.name;
        if (c.thrown)
            EXPECT_TRUE(Near(e->fields.orientation.Column(0), heading.Column(0)) &&
                        Near(e->fields.orientation.Column(2), heading.Column(2)))
                << c.name << ": keeps its heading";
        else
            EXPECT_TRUE(Near(e->fields.orientation.Column(2), Vector3D(1, 0, 0))) << c.name;
        EXPECT_TRUE(Near(e->Velocity(), Vector3D())) << c.name;
        EXPECT_EQ(e->Parent(), c.into_body ? other : nullptr) << c.name;
        EXPECT_EQ(other->damage, c.into_body ? 120 : 0) << c.name;
        EXPECT_EQ(other->last_attacker, c.into_body ? launcher : nullptr) << c.name;
        EXPECT_EQ((e->Model()->GetNodeHull(0)->hull_flags & HULL_STICKY) != 0, !c.into_body)
            << c.name << ": a weapon stuck in a body is sticky no more";
        if (e->Parent())
            e->Detach();
        delete e;
        delete launcher;
        delete other;
    }
}

// A body that its explosion deleted takes no impulse from the touch that set it off.
TEST_F(Touches, BodyBlownUpByTheTouchTakesNoImpulse) {
    const Vector3D at(0, 0, 5);
    auto* e = new Event_Body("barrel", world.get(), &at);
    e->Physics_Flags() = 0;
    e->blow_up = true;
    e->Model()->GetNodeHull(0)->hull_flags = HULL_EXPLODES | HULL_TOUCH_EXPLOSIVE;
    e->OnTouch(Vector3D(), Vector3D(10, 0, 0), 0);
    EXPECT_EQ(e->events, "explode;");
    EXPECT_TRUE(Near(e->Velocity(), Vector3D()));
    Step(0.02f); // the kernel deletes it
}

} // namespace
