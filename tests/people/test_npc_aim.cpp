// The aim and head controllers of the NPC: what requests 21 to 28 set (a table of cases), the
// aim at a point that turns the body only when allowed and only by what lies beyond the upper
// body's reach, the look ahead that switches the aim off once its blend is over, the head that
// turns the body only when it may, and a target that goes.
#include "npc_fixture.h"

#include "core/settings.h"

#include <cmath>

using namespace peoplefix;

namespace {

constexpr float PI = 3.14159265f;

HumanActionRequest Look(uint32_t type, Vector3D v, std::array<uint8_t, 5> flags,
                        Model_Entity_class* entity = nullptr) {
    HumanActionRequest r;
    r.type = type;
    r.vector = v;
    r.entity = entity;
    for (size_t i = 0; i < flags.size(); ++i)
        r.flags[i] = flags[i];
    return r;
}

// A brain that only records what the body tells it.
class Listener : public HumanController {
  public:
    void Notify(HumanEntity&, Npc_Notice notice) override {
        if (notice == Npc_Notice::AIMED)
            ++aimed;
    }
    int aimed = 0;
};

} // namespace

class Npc_Aim : public Npc_Floor_Test {};

TEST_F(Npc_Aim, Requests_Set_The_Aim_And_Head_Controllers) {
    constexpr uint32_t AIM_BITS = CONTROL_AIM_WEAPON | CONTROL_TURN_BODY | CONTROL_REMEMBER_TARGET |
                                  CONTROL_BODY_RELATIVE | CONTROL_DIRECTION | CONTROL_WEAPON_ALONE |
                                  CONTROL_AIM_ABOVE;
    constexpr uint32_t HEAD_BITS = CONTROL_HEAD_DIRECTION | CONTROL_HEAD_POINT |
                                   CONTROL_HEAD_TURNS_BODY | CONTROL_HEAD_PERMANENT;
    struct Case {
        const char* what;
        uint32_t type;
        Vector3D vector;
        std::array<uint8_t, 5> flags;
        bool at_prop;
        bool aim_on_before;
        uint32_t flags_after; // of AIM_BITS | HEAD_BITS
        uint32_t state_after; // of HUMAN_AIM_ON | HUMAN_HEAD_ON
        Vector3D point_after; // aim point (aim requests) or head point (head requests)
    } cases[] = {
        {"aim along a body direction",
         21,
         {0, 1, 0},
         {1, 1, 0, 0, 0},
         false,
         false,
         CONTROL_AIM_WEAPON | CONTROL_TURN_BODY | CONTROL_REMEMBER_TARGET | CONTROL_DIRECTION,
         HUMAN_AIM_ON,
         {0, 1, 0}},
        {"aim at a point, weapon alone",
         22,
         {5, 2, 0},
         {0, 0, 1, 1, 0},
         false,
         false,
         CONTROL_BODY_RELATIVE | CONTROL_WEAPON_ALONE,
         HUMAN_AIM_ON,
         {5, 2, 0}},
        {"aim above an entity",
         23,
         {},
         {0, 0, 1, 0, 1},
         true,
         false,
         CONTROL_AIM_ABOVE,
         HUMAN_AIM_ON,
         {4, 3, 0}},
        {"head along a direction turning the body",
         24,
         {0, 1, 0},
         {0, 1, 0, 0, 0},
         false,
         false,
         CONTROL_HEAD_DIRECTION | CONTROL_HEAD_TURNS_BODY,
         HUMAN_HEAD_ON,
         {0, 1, 0}},
        {"head at a point for good",
         25,
         {2, 2, 2},
         {0, 0, 1, 0, 0},
         false,
         false,
         CONTROL_HEAD_POINT | CONTROL_HEAD_PERMANENT,
         HUMAN_HEAD_ON,
         {2, 2, 2}},
        {"head at an entity", 26, {}, {0, 0, 0, 0, 0}, true, false, 0, HUMAN_HEAD_ON, {}},
        {"look ahead with the aim off does nothing",
         27,
         {},
         {1, 1, 1, 1, 1},
         false,
         false,
         0,
         0,
         {}},
        {"look ahead with the aim on",
         27,
         {},
         {0, 0, 1, 0, 0},
         false,
         true,
         CONTROL_DIRECTION | CONTROL_WEAPON_ALONE,
         HUMAN_AIM_ON,
         {1, 0, 0}},
        {"head back ahead",
         28,
         {},
         {0, 0, 0, 0, 0},
         false,
         false,
         CONTROL_HEAD_DIRECTION,
         HUMAN_HEAD_ON,
         {1, 0, 0}},
    };
    for (const Case& c : cases) {
        HumanEntity* n = Npc(c.what);
        Model_Entity_class* prop = c.at_prop ? Prop("Prop", Vector3D(4, 3, 0)) : nullptr;
        if (c.aim_on_before)
            n->SetControlled(true);
        n->RequestAction(Look(c.type, c.vector, c.flags, prop));
        EXPECT_EQ(n->controller_flags & (AIM_BITS | HEAD_BITS), c.flags_after) << c.what;
        EXPECT_EQ(n->state & (HUMAN_AIM_ON | HUMAN_HEAD_ON), c.state_after) << c.what;
        EXPECT_TRUE(n->Requests().empty()) << c.what;
        const bool head = c.type >= 24 && c.type != 27;
        if (c.type == 26) {
            EXPECT_EQ(n->head_target, prop) << c.what;
        } else if (c.state_after) {
            const Vector3D p = head ? n->head_point : n->aim_point;
            EXPECT_NEAR((p - c.point_after).Length(), 0.0f, 1e-5f) << c.what;
            EXPECT_FLOAT_EQ(head ? n->head_blend : n->aim_blend, 0.5f) << c.what;
        }
        if (c.type == 23) {
            EXPECT_EQ(n->aim_target, prop) << c.what;
        }
    }
}

TEST_F(Npc_Aim, An_Aimed_Point_Turns_The_Body_Only_When_Allowed) {
    // Behind on the left, 135 degrees from the heading: the upper body takes a quarter turn,
    // the body turns by the rest when it may.
    struct Case {
        bool may_turn;
        float heading;
    } cases[] = {{true, PI / 4}, {false, 0}};
    for (const Case& c : cases) {
        auto* brain = new Listener;
        HumanEntity* n = Npc("Aimer", Vector3D(0, 0, 0), brain);
        n->RequestAction(Look(22, Vector3D(-5, 5, 0), {0, c.may_turn, 1, 1, 0}));
        Npc_Frames(*n, 10);
        EXPECT_NEAR(Heading(*n), c.heading, 0.02f) << c.may_turn;
        EXPECT_TRUE(n->state & HUMAN_AIM_FRESH);
        EXPECT_NEAR(n->aim_body_yaw, PI / 2, 0.02f) << c.may_turn;
        // The look direction follows the point.
        const Vector3D to = Vector3D(-5, 5, 0).Normalized();
        EXPECT_NEAR(n->look_direction.Dot(to), 1.0f, 1e-3f) << c.may_turn;
        EXPECT_GT(brain->aimed, 0) << c.may_turn;
    }
}

TEST_F(Npc_Aim, Looking_Ahead_Switches_The_Aim_Off_After_Its_Blend) {
    HumanEntity* n = Npc();
    n->RequestAction(Look(21, Vector3D(0, 1, 0), {0, 0, 1, 1, 0}));
    Npc_Frames(*n, 3);
    n->RequestAction(Look(27, Vector3D(), {0, 0, 1, 0, 0}));
    Npc_Frames(*n, 12); // 0.4 s: still blending back
    EXPECT_TRUE(n->state & HUMAN_AIM_ON);
    Npc_Frames(*n, 6); // past 0.5 s
    EXPECT_FALSE(n->state & HUMAN_AIM_ON);
    EXPECT_NEAR(Heading(*n), 0.0f, 1e-5f);
}

TEST_F(Npc_Aim, The_Head_Turns_The_Body_Only_When_It_May) {
    Settings().MaxHeadViewAngle = 0.7f;
    struct Case {
        bool turns_body;
        float heading;
        bool reached;
    } cases[] = {{true, PI / 2, true}, {false, 0, false}};
    for (const Case& c : cases) {
        HumanEntity* n = Npc("Looker");
        const Vector3D head = n->fields.position + Vector3D(0, 0, 1.7f);
        n->RequestAction(Look(25, head + Vector3D(0, 5, 0), {0, c.turns_body, 0, 0, 0}));
        Npc_Frames(*n, 60);
        EXPECT_NEAR(Heading(*n), c.heading, 0.06f) << c.turns_body;
        EXPECT_EQ((n->state & HUMAN_HEAD_REACHED) != 0, c.reached) << c.turns_body;
    }
}

TEST_F(Npc_Aim, A_Target_That_Goes_Leaves_The_Aim_Looking_Ahead) {
    HumanEntity* n = Npc();
    Model_Entity_class* prop = Prop("Target", Vector3D(3, 3, 0));
    n->RequestAction(Look(23, Vector3D(), {0, 1, 0, 0, 0}, prop));
    n->RequestAction(Look(26, Vector3D(), {0, 0, 0, 0, 0}, prop));
    Npc_Frames(*n, 3);
    ASSERT_EQ(n->aim_target, prop);
    delete prop;
    EXPECT_EQ(n->aim_target, nullptr);
    EXPECT_EQ(n->head_target, nullptr);
    EXPECT_TRUE(n->controller_flags & CONTROL_DIRECTION);
    EXPECT_TRUE(n->controller_flags & CONTROL_WEAPON_ALONE);
    EXPECT_NEAR((n->aim_point - Vector3D(1, 0, 0)).Length(), 0.0f, 1e-6f);
    // The next frames run without the target and end the aim.
    Npc_Frames(*n, 20);
    EXPECT_FALSE(n->state & HUMAN_AIM_ON);
}
