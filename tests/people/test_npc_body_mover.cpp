// The NPC's own move over the floor and the events of its body: the detail level that the
// game's camera sets, the frame's motion swept from the remembered position at the near and
// middle levels, the look-ahead probe (its lengths, its renewal, the turn round an obstacle),
// the push-out from what crosses the NPC's axis (not the player), the death in water, the far
// NPC standing at its route's height, the event "step_sound" with its floor's step sounds, the
// event "set_modifier", and the event "used" of an NPC on its way into a car.
#include "npc_fixture.h"
#include "room_fixture.h"

#include "core/settings.h"
#include "model/material.h"
#include "model/model_services.h"
#include "model/node_animation.h"
#include "people/human_cars.h"
#include "people/people_services.h"
#include "people/player.h"
#include "render/frame_view.h"
#include "render/scene_view.h"
#include "space/segment_cast.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace peoplefix;

namespace {

// A brain that lets the NPC walk a distance, may forbid the probe, knows a route height and
// records what the body tells it.
class Mover_Brain : public HumanController {
  public:
    float Walk_Distance(HumanEntity&, float) override { return walk; }
    bool Probe_Allowed(HumanEntity&) override { return probe_allowed; }
    bool Route_Height(HumanEntity&, float& height) override {
        height = route;
        return has_route;
    }
    void Notify(HumanEntity&, Npc_Notice notice) override { notices.push_back(notice); }
    int Count(Npc_Notice notice) const {
        return int(std::count(notices.begin(), notices.end(), notice));
    }
    float walk = -1.0f;
    bool probe_allowed = true;
    bool has_route = false;
    float route = 0;
    std::vector<Npc_Notice> notices;
};

// The probes asked for (their lengths), answered blocked or not, turned by an angle.
struct Probe_Record {
    std::vector<float> lengths;
    bool blocked = false;
    float turn = 0;
};
Probe_Record& Probes() {
    static Probe_Record record;
    return record;
}
void Recording_Probe(HumanEntity&, const Vector3D& from, const Vector3D& to, float,
                     Npc_Probe& out) {
    Probe_Record& r = Probes();
    r.lengths.push_back((to - from).Length());
    out.blocked = r.blocked;
    out.end = r.blocked ? from : to;
    out.turn_angle = r.turn;
    out.turned = r.turn != 0;
    out.floor_material = 3;
}

// The last floor move: where it started and what it aimed at.
struct Move_Record {
    Vector3D from, target;
};
Move_Record& Last_Move() {
    static Move_Record record;
    return record;
}
void Recording_Move(HumanEntity&, const Vector3D& from, const Vector3D& target, float,
                    Npc_Floor_Move& out) {
    Last_Move() = {from, target};
    out.floor = true;
    out.result = Vector3D(target.x, target.y, 0);
}

// The car of the tests of "used": the script "testcar.act" opens its doors at once.
constexpr char DOOR_CAR_SCRIPT[] = "ACTIONS\n[States]\nName = left_door_open\n"
                                   "Name = right_door_open\n[Actions]\n"
                                   "Name = open_or_close_left_door\nSetState = left_door_open\n"
                                   "Name = open_or_close_right_door\nSetState = right_door_open\n";

} // namespace

class Npc_Body_Mover : public Npc_Floor_Test {
  protected:
    void SetUp() override {
        Npc_Floor_Test::SetUp();
        kept_camera = Render_Camera_Position;
        kept_space = Render_Camera_Space;
        kept_radius = Settings().HandTakeRadius;
        Probes() = Probe_Record();
        Npc_Services().probe = Recording_Probe;
    }
    void TearDown() override {
        Render_Camera_Position = kept_camera;
        Render_Camera_Space = kept_space;
        Settings().HandTakeRadius = kept_radius;
        Npc_Floor_Test::TearDown();
    }
    // A near NPC walking along +x.
    HumanEntity* Walker(Mover_Brain* brain, uint8_t level = NPC_DETAIL_NEAR) {
        HumanEntity* n = Npc("Walker", Vector3D(0, 0, 0), brain);
        n->Execute(NPC_DT);
        n->detail_level = level;
        n->Go(n->walk_speed);
        return n;
    }
    Vector3D kept_camera;
    Space_class* kept_space = nullptr;
    float kept_radius = 0;
};

TEST_F(Npc_Body_Mover, The_Games_Camera_Sets_The_Detail_Level_In_Its_Space) {
    Install_People_Services();
    HumanEntity* n = Npc("Near", Vector3D(10, 0, 0));
    // The camera in the world root (no space of its own): 15 units away.
    Render_Camera_Space = nullptr;
    Render_Camera_Position = Vector3D(10, 15, 1);
    n->Execute(NPC_DT);
    EXPECT_EQ(n->detail_level, NPC_DETAIL_MIDDLE);
    n->Execute(NPC_DT);
    EXPECT_EQ(n->detail_level, NPC_DETAIL_NEAR);
    // The camera in the NPC's own space, far away.
    Render_Camera_Space = world.get();
    Render_Camera_Position = Vector3D(10, 45, 1);
    n->Execute(NPC_DT);
    EXPECT_EQ(n->detail_level, NPC_DETAIL_MIDDLE);
    n->Execute(NPC_DT);
    EXPECT_EQ(n->detail_level, NPC_DETAIL_FAR);
    // A camera in another space leaves the level as it is, however near.
    World_Space_class other("other", nullptr);
    Render_Camera_Space = &other;
    Render_Camera_Position = n->fields.position;
    n->Execute(NPC_DT);
    EXPECT_EQ(n->detail_level, NPC_DETAIL_FAR);
}

TEST_F(Npc_Body_Mover, Near_And_Middle_Npcs_Sweep_The_Frames_Motion_Far_Ones_Keep_It) {
    Npc_Services().move = Recording_Move;
    for (uint8_t level : {NPC_DETAIL_NEAR, NPC_DETAIL_MIDDLE, NPC_DETAIL_FAR}) {
        SCOPED_TRACE(int(level));
        auto* brain = new Mover_Brain;
        HumanEntity* n = Walker(brain, level);
        for (int i = 0; i < 5; ++i)
            n->Execute(NPC_DT);
        const Vector3D before = n->fields.position;
        n->Execute(NPC_DT);
        const Move_Record& m = Last_Move();
        EXPECT_GT(m.target.x, before.x + 0.01f) << "the animation walks the body on";
        if (level == NPC_DETAIL_FAR)
            EXPECT_NEAR((m.from - m.target).Length(), 0.0f, 1e-5f);
        else
            EXPECT_NEAR((m.from - before).Length(), 0.0f, 1e-5f);
        EXPECT_NEAR(n->fields.position.x, m.target.x, 1e-5f);
    }
}

TEST_F(Npc_Body_Mover, The_Look_Ahead_Probe_Halves_While_Blocked_Down_To_Half_A_Unit) {
    struct Case {
        const char* what;
        uint8_t level;
        float walk; // negative: no limit
        bool moving, allowed;
        std::vector<float> lengths;
    } cases[] = {
        {"no limit", NPC_DETAIL_NEAR, -1.0f, true, true, {3.0f, 1.5f, 0.75f}},
        {"a walk of 5", NPC_DETAIL_NEAR, 5.0f, true, true, {3.0f, 1.5f, 0.75f}},
        {"a walk of 1", NPC_DETAIL_NEAR, 1.0f, true, true, {1.0f, 0.5f}},
        {"a walk of 0.4", NPC_DETAIL_NEAR, 0.4f, true, true, {}},
        {"middle level", NPC_DETAIL_MIDDLE, -1.0f, true, true, {}},
        {"standing", NPC_DETAIL_NEAR, -1.0f, false, true, {}},
        {"the brain forbids it", NPC_DETAIL_NEAR, -1.0f, true, false, {}},
    };
    Probes().blocked = true;
    Npc_Services().move = Recording_Move; // finds no floor material of its own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* brain = new Mover_Brain;
        brain->walk = c.walk;
        brain->probe_allowed = c.allowed;
        HumanEntity* n = Walker(brain, c.level);
        if (!c.moving)
            n->Stop();
        Probes().lengths.clear();
        n->Execute(NPC_DT);
        ASSERT_EQ(Probes().lengths.size(), c.lengths.size());
        for (size_t i = 0; i < c.lengths.size(); ++i)
            EXPECT_NEAR(Probes().lengths[i], c.lengths[i], 1e-4f);
        EXPECT_EQ(n->floor_material, c.lengths.empty() ? 255 : 3) << "the probe's floor";
    }
}

TEST_F(Npc_Body_Mover, The_Probe_Is_Renewed_When_The_Target_Leaves_It_And_Turns_The_Body) {
    auto* brain = new Mover_Brain;
    HumanEntity* n = Walker(brain);
    n->Execute(NPC_DT);
    ASSERT_EQ(Probes().lengths.size(), 1u);
    EXPECT_NEAR(n->probe_length, 3.0f, 1e-4f);
    // Walking on along the probe: no new probe until the target is 1.5 beyond its start.
    int frames = 0;
    while (Probes().lengths.size() == 1 && frames < 300) {
        n->Execute(NPC_DT);
        ++frames;
    }
    ASSERT_EQ(Probes().lengths.size(), 2u);
    EXPECT_NEAR(frames * NPC_DT * n->walk_speed, 1.5f, 0.2f) << frames;
    // Asked for: renewed at once. A probe that turns round an obstacle turns the body and
    // tells the brain.
    Probes().turn = 0.5f;
    const float heading = Heading(*n);
    n->state |= HUMAN_RENEW_PROBE;
    n->Execute(NPC_DT);
    EXPECT_EQ(Probes().lengths.size(), 3u);
    EXPECT_NEAR(Heading(*n), heading + 0.5f, 1e-3f);
    EXPECT_EQ(brain->Count(Npc_Notice::PROBE_TURNED), 1);
    EXPECT_FALSE(n->state & HUMAN_RENEW_PROBE);
}

// The same in a room: a floor at z = 0 and, from x = 40, a pool whose water surface lies at
// z = 1.
class Npc_In_Room : public Npc_Body_Mover {
  protected:
    void SetUp() override {
        Npc_Body_Mover::SetUp();
        room.Add_Top(-50, 80, -50, 50, 0);
        const int water = room.Add_Top(40, 80, -50, 50, 1.0f);
        room.room.polygons.polygons[size_t(water)].flags |= WPOLY_SECONDARY;
        ASSERT_TRUE(room.Build());
        area = room.area;
    }
    HumanEntity* Room_Npc(const char* name, Vector3D at) {
        return new HumanEntity("human.tkm", name, area, 0, &at, nullptr, 0, false, true);
    }
    Test_Room room;
    Area_Space_class* area = nullptr;
};

TEST_F(Npc_In_Room, What_Crosses_The_Axis_Pushes_The_Npc_On_But_Not_The_Player) {
    // A unit box whose x runs from -0.3 to 0.7 stands in the NPC's way up its axis.
    const Vector3D crate_at(0.2f, 0, 0.8f);
    new Model_Entity_class("box.tkm", "Crate", area, 0, &crate_at, nullptr, nullptr, 10, 0);
    HumanEntity* n = Room_Npc("Stuck", Vector3D(0, 0, 0));
    n->Execute(NPC_DT);
    EXPECT_NEAR(n->fields.position.x, 1.0f, 1e-4f) << "two steps of 0.5 along its forward axis";
    EXPECT_NEAR(n->fields.position.y, 0.0f, 1e-4f);
    n->Execute(NPC_DT);
    EXPECT_NEAR(n->fields.position.x, 1.0f, 1e-4f) << "free: it stays";

    Settings().HandTakeRadius = 0;
    const Vector3D at(20, 0, 0.85f);
    auto* player = new CHand("human.tkm", PLAYER_NAME, area, 0, &at, nullptr, nullptr, 10, 0, true);
    HumanEntity* beside = Room_Npc("Beside", Vector3D(20, 0, 0));
    beside->Execute(NPC_DT);
    EXPECT_NEAR(beside->fields.position.x, 20.0f, 1e-4f) << "the player is met first";
    delete player;
}

TEST_F(Npc_In_Room, An_Npc_In_Water_Drowns_At_Once) {
    HumanEntity* dry = Room_Npc("Walker", Vector3D(30, 0, 0));
    HumanEntity* wet = Room_Npc("Swimmer", Vector3D(50, 0, 0));
    for (int i = 0; i < 2; ++i) {
        dry->Execute(NPC_DT);
        wet->Execute(NPC_DT);
    }
    EXPECT_FALSE(dry->state & HUMAN_DEAD);
    EXPECT_TRUE(wet->state & HUMAN_DEAD);
    EXPECT_NE(Running(*wet).find("death_underwater"), std::string::npos) << Running(*wet);
}

TEST_F(Npc_Body_Mover, A_Far_Npc_On_Its_Route_Stands_At_The_Routes_Height) {
    auto* brain = new Mover_Brain;
    brain->has_route = true;
    brain->route = 2.5f;
    HumanEntity* n = Npc("Router", Vector3D(0, 0, 0), brain);
    n->Execute(NPC_DT);
    EXPECT_FLOAT_EQ(n->fields.position.z, 0.0f) << "no movement program";
    n->state |= HUMAN_PROGRAM;
    n->Execute(NPC_DT);
    EXPECT_NEAR(n->fields.position.z, 2.5f - n->height_offset, 1e-4f);
    n->detail_level = NPC_DETAIL_MIDDLE;
    n->Execute(NPC_DT);
    EXPECT_FLOAT_EQ(n->fields.position.z, 0.0f) << "a middle NPC stands on its floor";
}

TEST_F(Npc_Body_Mover, A_Step_Sound_Plays_One_Of_The_Floors_Steps_At_The_Npc) {
    for (const char* f : {"step1.wav", "step2.wav"})
        root.Write_File(std::string("data/sounds/") + f, "RIFF");
    root.Write_File("data/materials.std",
                    "MATERIALS\nName = air\nName = stone\nStepSound = step\n");
    Sound_Recording_Scope recording;
    Recording_Sounds& sounds = recording.sounds;
    CMaterialTable materials;
    materials.Load("Data\\materials.std");
    const CMaterialTable* kept_materials = Model_Draw_Services().materials;
    Model_Draw_Services().materials = &materials;

    HumanEntity* n = Npc("Stepper", Vector3D(3, 4, 0));
    n->Execute(NPC_DT);
    n->floor_material = 1;
    for (int i = 0; i < 8; ++i)
        n->OnEvent("step_sound");
    ASSERT_EQ(sounds.played.size(), 8u);
    for (const std::string& s : sounds.played)
        EXPECT_EQ(s.compare(0, 4, "step"), 0) << s; // "step.wav", "step1.wav", "step2.wav"
    EXPECT_EQ(sounds.flags_of.back(), HUMAN_POINT_VOICE_FLAGS);
    EXPECT_FLOAT_EQ(sounds.distances.back(), HUMAN_POINT_VOICE_DISTANCE);
    EXPECT_NEAR((sounds.placed - Vector3D(3, 4, 0)).Length(), 0.0f, 1e-4f);
    for (uint8_t silent : {uint8_t(0), uint8_t(255)}) {
        n->floor_material = silent; // a material without steps, and none
        n->OnEvent("step_sound");
    }
    EXPECT_EQ(sounds.played.size(), 8u);

    Model_Draw_Services().materials = kept_materials;
}

TEST_F(Npc_Body_Mover, Set_Modifier_Plays_The_Hands_At_The_Weapon_Motion_Rate) {
    // The fixture's arms have no keys of their own: here the script's hands are the torso,
    // whose keys play the weapon animations.
    std::string script = writers::Jointed_Human_Actions();
    const std::string hands = "Name = hands\nAddElement = arm_l\nAddElement = arm_r\n";
    ASSERT_NE(script.find(hands), std::string::npos);
    script.replace(script.find(hands), hands.size(), "Name = hands\nAddElement = torso\n");
    root.Write_File("data/models/human.act", script);
    HumanEntity* n = Npc("Gunman");
    Give_Weapon(*n);
    n->Execute(NPC_DT);
    n->Go(n->walk_speed);
    n->DrawWeapon(writers::HUMAN_FIXTURE_WEAPON);
    n->Execute(NPC_DT);
    CModel& m = *n->Model();
    const auto speeds = [&](const char* name) {
        std::vector<float> out;
        if (anim::CNodeAnimation* p = m.Node_Animation(m.FindNode(name, true)->index))
            for (const anim::CKeyAnimationState* k : p->Key_States())
                out.push_back(k->speed);
        return out;
    };
    const std::vector<float> body = speeds("pelvis");
    ASSERT_FALSE(body.empty());
    ASSERT_FALSE(speeds("torso").empty());
    n->weapon_motion_rate = 0.5f;
    n->OnEvent("set_modifier");
    for (float v : speeds("torso"))
        EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(speeds("pelvis"), body) << "only the hands";
}

TEST_F(Npc_Body_Mover, Used_Opens_The_Door_On_The_Npcs_Side_And_The_Npc_Sits_In_Once_Open) {
    root.Write_File("data/models/testcar.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    root.Write_File("data/models/testcar.act", DOOR_CAR_SCRIPT);
    struct Case {
        const char* what;
        Vector3D npc; // the car stands at the origin facing +x; its left is +y
        const char* door_state;
        bool linked;
    } cases[] = {
        {"on the left", {0, 3, 0}, "left_door_open", false},
        {"on the right", {0, -3, 0}, "right_door_open", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* car = new Recording_Car(world.get(), Vector3D(0, 0, 0), "testcar.tkm");
        auto* brain = new Mover_Brain;
        HumanEntity* n = Npc("Boarder", c.npc, brain);
        n->Execute(NPC_DT);
        n->EnterCar(car, false);
        n->OnEvent("used");
        EXPECT_TRUE(n->car_operation_armed);
        EXPECT_STREQ(n->awaited_car_state.Text(), c.door_state);
        ASSERT_NE(car->Actions(), nullptr);
        EXPECT_TRUE(car->Actions()->GetState(c.door_state)) << "the door opens";
        EXPECT_EQ(n->Linked_Entity() == car, c.linked);
        EXPECT_EQ(brain->Count(Npc_Notice::CAR_HAS_DRIVER), 0);
        n->Execute(NPC_DT);
        EXPECT_TRUE(n->state & HUMAN_IN_CAR) << "it sits in once the door is open";
        EXPECT_EQ(car->driver, n);
    }
    // A car with somebody at the wheel: the brain hears of it. Any other NPC's "used" (no car
    // operation pending) changes nothing.
    auto* car = new Recording_Car(world.get(), Vector3D(10, 0, 0), "testcar.tkm");
    car->driver = Prop("Driver", Vector3D(10, 0, 0));
    auto* brain = new Mover_Brain;
    HumanEntity* n = Npc("Late", Vector3D(10, 3, 0), brain);
    n->Execute(NPC_DT);
    HumanEntity* other = Npc("Other", Vector3D(10, -3, 0));
    other->Execute(NPC_DT);
    other->OnEvent("used");
    EXPECT_FALSE(other->car_operation_armed);
    EXPECT_FALSE(car->Actions()->GetState("right_door_open"));
    n->EnterCar(car, false);
    n->OnEvent("used");
    EXPECT_EQ(brain->Count(Npc_Notice::CAR_HAS_DRIVER), 1);
}

// The demo human's use gesture raises no "used": its end opens the door, and the NPC sits in
// without any event; an NPC with no pending sit-in changes nothing when its use ends.
TEST_F(Npc_Body_Mover, The_End_Of_The_Use_Gesture_Opens_The_Door_When_No_Used_Came) {
    root.Write_File("data/models/testcar.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    root.Write_File("data/models/testcar.act", DOOR_CAR_SCRIPT);
    auto* car = new Recording_Car(world.get(), Vector3D(0, 0, 0), "testcar.tkm");
    auto* brain = new Mover_Brain;
    HumanEntity* n = Npc("Boarder", Vector3D(0, -3, 0), brain);
    n->Execute(NPC_DT);
    HumanEntity* idle = Npc("Idle", Vector3D(10, -3, 0));
    idle->Execute(NPC_DT);
    idle->Use();
    n->EnterCar(car, false);
    ASSERT_NE(n->gesture_action, nullptr) << "the use gesture runs";
    EXPECT_FALSE(n->car_operation_armed);
    for (int i = 0; i < 600 && !(n->state & HUMAN_IN_CAR); ++i) {
        n->Execute(NPC_DT);
        idle->Execute(NPC_DT);
    }
    EXPECT_TRUE(n->state & HUMAN_IN_CAR) << "seated once the gesture ended";
    EXPECT_EQ(car->driver, n);
    EXPECT_TRUE(car->Actions()->GetState("right_door_open"));
    EXPECT_FALSE(idle->car_operation_armed);
    EXPECT_FALSE(idle->state & HUMAN_IN_CAR);
}

// The NPC's range test, which the scene and the shadows ask: the frame's far human range on
// foot, the near one too once attached (at the wheel), and a passenger only with
// "DrawPassengers" on.
TEST_F(Npc_Body_Mover, The_Range_Test_Uses_The_Frames_Human_Ranges) {
    const Frame_View_Distances kept_view = Frame_View;
    const uint8_t kept_passengers = Settings().DrawPassengers;
    Frame_View.human_view_distance = 50;
    Frame_View.human_in_car_view_distance = 10;
    HumanEntity* walker = Npc("Walker", Vector3D(0, 0, 0));
    walker->Execute(NPC_DT);
    auto* car = new Recording_Car(world.get(), Vector3D(20, 0, 0));
    HumanEntity* driver = Npc("Driver", Vector3D(20, 3, 0));
    driver->Execute(NPC_DT);
    driver->EnterCar(car, true);
    auto* bus = new Recording_Car(world.get(), Vector3D(40, 0, 0));
    HumanEntity* rider = Npc("Rider", Vector3D(40, 3, 0));
    rider->Execute(NPC_DT);
    rider->SitAsPassenger(bus);
    ASSERT_NE(driver->Parent(), nullptr);
    const auto square = [](HumanEntity* n, float beyond_radius) {
        const float d = n->Sphere().radius + beyond_radius;
        return d * d;
    };
    const struct {
        const char* what;
        HumanEntity* npc;
        float beyond_radius;
        uint8_t draw_passengers;
        bool in_range;
    } rows[] = {
        {"on foot, inside the far range", walker, 49, 1, true},
        {"on foot, beyond it", walker, 51, 1, false},
        {"at the wheel, inside the near range", driver, 9, 1, true},
        {"at the wheel, beyond the near range", driver, 11, 1, false},
        {"a passenger drawn", rider, 1, 1, true},
        {"a passenger not drawn", rider, 1, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Settings().DrawPassengers = row.draw_passengers;
        EXPECT_EQ(row.npc->Is_In_Range(square(row.npc, row.beyond_radius)), row.in_range);
    }
    Settings().DrawPassengers = kept_passengers;
    Frame_View = kept_view;
}
