// The robot walker over the writers' robot: cannons in bursts of 41 shots 5 s apart on its
// own, ten shots a second while its rider holds FIRE; rockets from "roket1" to "roket6" every
// 2 s with a gap after the sixth, launched nodes hidden; the rider's keys ignored while the
// console takes them and USE giving the robot back; the rider's turn beyond the dead zone; a hit
// that would bring it below a tenth of its hit points kept off while its brain wants the gate
// opened; its end, which leaves it dead once its requests have run; and the aim cursor that its
// rider sees, drawn after the scene at the point of the aim.
#include "npc_fixture.h"

#include "core/settings.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "people/people_services.h"
#include "people/people_spawners.h"
#include "people/player.h"
#include "people/robot_walker.h"
#include "platform/input_action_table.h"
#include "render/picture.h"
#include "render/render_device.h"
#include "render/render_state.h"
#include "render/texture_manager.h"
#include "writers/robot_writer.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace peoplefix;

namespace {

// The robot with its cannon shots counted.
class Counted_Robot : public CRobot {
  public:
    using CRobot::CRobot;
    int FireProjectiles(int pellets, const Vector3D&, const Vector3D& direction, bool, float range,
                        Model_Entity_class* shooter, float damage, float, float, int,
                        bool) override {
        ++shots;
        last_direction = direction;
        last_range = range;
        last_damage = damage;
        EXPECT_EQ(shooter, this);
        return pellets;
    }
    int shots = 0;
    Vector3D last_direction;
    float last_range = 0, last_damage = 0;
};

// A brain with a behaviour state of given flags that counts the gate openings.
class Guard_Brain : public HumanController {
  public:
    explicit Guard_Brain(uint32_t flags, bool with_state = true) : has_state(with_state) {
        behaviour.flags = flags;
    }
    const Npc_Behaviour_State* Behaviour_State() const override {
        return has_state ? &behaviour : nullptr;
    }
    void Open_Gate_For_Player(HumanEntity&) override { ++gate_openings; }
    Npc_Behaviour_State behaviour;
    bool has_state;
    int gate_openings = 0;
};

bool Console_Busy = false;

} // namespace

class Robot_Test : public Npc_Floor_Test {
  protected:
    void SetUp() override {
        Npc_Floor_Test::SetUp();
        for (const writers::Human_File& f : writers::Robot_Files())
            root.Write_File(f.path, f.bytes);
        saved_robot = Robot_Services();
        Console_Busy = false;
        Robot_Services().console_busy = [] { return Console_Busy; };
    }
    void TearDown() override {
        Robot_Services() = saved_robot;
        Npc_Floor_Test::TearDown();
    }
    // A robot of 100 hit points (its characteristics', which its first frame gives its body).
    Counted_Robot* Robot(HumanController* brain = nullptr) {
        const Vector3D at(0, 0, 0);
        auto* r = new Counted_Robot("robot.tkm", "Robo", world.get(), 0, &at, nullptr, 1, brain);
        r->characteristics.values[HV_HIT_POINTS] = 100;
        return r;
    }
    static bool Input(CRobot& r, uint32_t kind, uint32_t word, float value) {
        uint8_t payload[16];
        const Message_Arg args[] = {Message_Arg(word), Message_Arg(value)};
        EXPECT_NE(Pack_Message_Into(payload, sizeof payload, "df", args, 2), 0u);
        return r.Message(MESSAGE_CHANNEL_INPUT, kind, r.Id(), payload);
    }
    static bool Action(CRobot& r, uint32_t id, bool press) {
        return Input(r, INPUT_KIND_DIGITAL_ACTION, id | (press ? 0u : INPUT_RELEASE_BIT), 1.0f);
    }
    static bool Hidden(const CRobot& r, int rocket) {
        const CModelNode* n =
            r.Model()->FindNode(("roket" + std::to_string(rocket)).c_str(), false);
        return n && (r.Model()->Node_Flags(n->index) & NODE_OFF);
    }
    Robot_Services_Hooks saved_robot;
};

TEST_F(Robot_Test, Its_Own_Cannons_Fire_Bursts_Of_41_Shots_Five_Seconds_Apart) {
    Counted_Robot* r = Robot();
    EXPECT_TRUE(r->Type_Bits() & CLASS_ROBOT);
    EXPECT_TRUE(r->Type_Bits() & CLASS_NPC_HUMAN);
    r->StartFiring(ROBOT_WEAPON_CANNONS);
    Npc_Frames(*r, 150); // 5 s
    EXPECT_EQ(r->shots, 41);
    EXPECT_FALSE(r->fire_bits & ROBOT_CANNONS);
    EXPECT_GT(r->cannon_pause, 0.0f);
    EXPECT_FLOAT_EQ(r->last_range, 500.0f);
    EXPECT_FLOAT_EQ(r->last_damage, 30.0f);
    // A start while the pause runs does nothing; the pause ends the burst break by itself.
    r->StartFiring(ROBOT_WEAPON_CANNONS);
    EXPECT_FALSE(r->fire_bits & ROBOT_CANNONS);
    Npc_Frames(*r, 150); // 10 s: the second burst has begun
    EXPECT_GT(r->shots, 41);
    EXPECT_TRUE(r->fire_bits & ROBOT_CANNONS);
}

TEST_F(Robot_Test, A_Rider_Holding_Fire_Fires_Ten_Shots_A_Second_Without_Bursts) {
    Counted_Robot* r = Robot();
    r->TakeControl();
    ASSERT_TRUE(r->controlled);
    EXPECT_TRUE(r->state & HUMAN_PLAYER_BODY);
    EXPECT_TRUE(Action(*r, input_action::FIRE, true));
    Npc_Frames(*r, 30);
    EXPECT_EQ(r->shots, 10);
    Npc_Frames(*r, 150);
    EXPECT_EQ(r->shots, 60);
    EXPECT_TRUE(Action(*r, input_action::FIRE, false));
    EXPECT_FALSE(r->fire_bits & ROBOT_CANNONS);
    Npc_Frames(*r, 30);
    EXPECT_EQ(r->shots, 60);
    // The shots go along the body's forward axis (the aim rotation has no pitch).
    EXPECT_NEAR(r->last_direction.Dot(r->fields.orientation.Column(0)), 1.0f, 1e-4f);
}

TEST_F(Robot_Test, Rockets_Leave_Six_At_A_Time_Two_Seconds_Apart) {
    Counted_Robot* r = Robot();
    r->TakeControl();
    EXPECT_TRUE(Action(*r, input_action::HAND_FIRE_SECONDARY, true));
    Npc_Frames(*r, 1);
    EXPECT_EQ(r->rocket_index, 1);
    EXPECT_TRUE(Hidden(*r, 1));
    EXPECT_FALSE(Hidden(*r, 2));
    ASSERT_NE(kernel->Find_Execute_By_Name("Action_fragment_Robo"), nullptr);
    Npc_Frames(*r, 315); // 10.5 s: the sixth has left at 10 s
    EXPECT_EQ(r->rocket_index, 6);
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(Hidden(*r, i)) << i;
    Npc_Frames(*r, 60); // the launch tick at 12 s launches nothing and restarts the count
    EXPECT_EQ(r->rocket_index, 0);
    Npc_Frames(*r, 60); // 14 s: the next round begins
    EXPECT_EQ(r->rocket_index, 1);
    EXPECT_TRUE(Action(*r, input_action::HAND_FIRE_SECONDARY, false));
    EXPECT_FALSE(r->fire_bits & ROBOT_ROCKETS);
}

TEST_F(Robot_Test, The_Rider_Is_Ignored_While_The_Console_Is_Open_And_Leaves_With_Use) {
    Counted_Robot* r = Robot();
    EXPECT_FALSE(Action(*r, input_action::MOVE_FORWARD, true)) << "nobody rides it yet";
    r->TakeControl();
    Console_Busy = true;
    EXPECT_FALSE(Action(*r, input_action::FIRE, true));
    EXPECT_FALSE(Action(*r, input_action::MOVE_FORWARD, true));
    EXPECT_EQ(r->fire_bits, 0u);
    EXPECT_EQ(r->key_forward, 0);
    Console_Busy = false;
    EXPECT_TRUE(Action(*r, input_action::MOVE_FORWARD, true));
    const Vector3D start = r->fields.position;
    Npc_Frames(*r, 30);
    EXPECT_GT(r->fields.position.x - start.x, 1.0f) << "the walk moves it forward";
    EXPECT_FALSE(Action(*r, input_action::USE, true)) << "USE is passed on";
    EXPECT_EQ(r->controlled, 0);
    EXPECT_FALSE(Action(*r, input_action::FIRE, true));
}

TEST_F(Robot_Test, The_Rider_Turns_By_What_Lies_Beyond_The_Dead_Zone) {
    Settings().HandRobotSensitivity = 1.0f;
    Settings().HandRobotDeadZone = 0.2f;
    struct Case {
        float input;
        float turn_per_frame; // radians, to the right
    } cases[] = {{0.1f, 0.0f}, {0.5f, 0.3f}, {3.0f, 0.8f}};
    for (const Case& c : cases) {
        Counted_Robot* r = Robot();
        r->TakeControl();
        EXPECT_TRUE(Input(*r, INPUT_KIND_ANALOG_ACTION, input_action::ANALOG_TURN, c.input));
        Npc_Frames(*r, 1);
        EXPECT_NEAR(Heading(*r), -c.turn_per_frame, 1e-4f) << c.input;
        // The deflection stays: it keeps turning without new input.
        Npc_Frames(*r, 1);
        EXPECT_NEAR(Heading(*r), -2 * c.turn_per_frame, 1e-4f) << c.input;
    }
}

TEST_F(Robot_Test, A_Hit_Below_A_Tenth_Opens_The_Gate_While_The_Brain_Wants_It) {
    struct Case {
        const char* what;
        uint32_t flags;
        bool with_state;
        int32_t hit;
        int32_t points_after;
        int gate_openings;
    } cases[] = {
        {"a deep hit opens the gate", 0, true, 95, 100, 1},
        {"the gate is already open", ROBOT_GATE_OPENED, true, 95, 100, 0},
        {"the brain lets it be destroyed", ROBOT_MAY_DIE, true, 95, 5, 0},
        {"a brain without a state", 0, false, 95, 5, 0},
        {"a light hit is taken", 0, true, 50, 50, 0},
    };
    for (const Case& c : cases) {
        auto* brain = new Guard_Brain(c.flags, c.with_state);
        Counted_Robot* r = Robot(brain);
        Npc_Frames(*r, 1); // the first frame gives the body its 100 hit points
        ASSERT_EQ(r->Model()->Body_Desc()->current_hit_points, 100) << c.what;
        r->Damage(c.hit, nullptr, nullptr, nullptr, nullptr, false, 0);
        EXPECT_EQ(r->Model()->Body_Desc()->current_hit_points, c.points_after) << c.what;
        EXPECT_EQ(brain->gate_openings, c.gate_openings) << c.what;
    }
}

TEST_F(Robot_Test, Its_End_Leaves_It_Dead_Once_Its_Requests_Have_Run) {
    Counted_Robot* r = Robot();
    Npc_Frames(*r, 1);
    r->StartFiring(ROBOT_WEAPON_CANNONS);
    r->Damage(150, nullptr, nullptr, nullptr, nullptr, false, 0);
    EXPECT_TRUE(r->destroyed_flag);
    EXPECT_FALSE(r->state & HUMAN_DEAD) << "the stop and the normal mode are still queued";
    const int shots = r->shots;
    for (int i = 0; i < 90 && !(r->state & HUMAN_DEAD); ++i)
        r->Execute(NPC_DT);
    EXPECT_TRUE(r->state & HUMAN_DEAD) << Running(*r);
    EXPECT_TRUE(r->Requests().empty());
    EXPECT_FALSE(r->Has_Flags(EXEC_DELETED)) << "its body stays";
    EXPECT_EQ(r->shots, shots) << "a destroyed robot fires no more";
}

namespace {
Space_class* Scene_World = nullptr;
bool Scene_Has_Robot_Location = true;
Space_class* Scene_Space(const char* name) {
    const std::string n = name;
    if (n == "World" || n == "cave")
        return Scene_World;
    return n == "robot_in010000" && Scene_Has_Robot_Location ? Scene_World : nullptr;
}
} // namespace

TEST_F(Robot_Test, The_Final_Scene_Needs_The_Robot_Location_But_Leaves_The_Submarine) {
    Scene_World = world.get();
    struct Case {
        bool robot_location;
        bool robots;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        Scene_Has_Robot_Location = c.robot_location;
        CRobot* guard = Spawn_Final_Mission_Robot(Scene_Space);
        EXPECT_EQ(guard != nullptr, c.robots);
        ExecuteObject* submarine = kernel->Find_Execute_By_Name("Submarine");
        ASSERT_NE(submarine, nullptr) << c.robot_location;
        EXPECT_EQ(kernel->Find_Execute_By_Name("Our_Robot") != nullptr, c.robots);
        if (guard) {
            EXPECT_STREQ(guard->Name().Text(), "Goelro");
            EXPECT_NEAR((guard->fields.position - Vector3D(21.7f, -104, 3)).Length(), 0.0f, 1e-4f);
            EXPECT_NEAR(Heading(*guard), -3.14159265f / 2, 1e-4f);
            EXPECT_TRUE(guard->Type_Bits() & CLASS_ROBOT);
        }
        delete submarine;
    }
}

// The player takes the robot over by using it and steps off beside it; a robot with a brain of
// its own is not taken.
TEST_F(Robot_Test, The_Player_Rides_The_Robot_And_Steps_Off_Beside_It) {
    const Player_Hooks saved_player = Player_Services();
    Install_Player_Robot();
    Counted_Robot* r = Robot();
    const Vector3D at(0, -5, 0.85f);
    auto* player =
        new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &at, nullptr, nullptr, 10, 0, true);
    ASSERT_EQ(CHand::Local(), player);
    ASSERT_TRUE(Player_Services().ride_robot(*player, *r));
    EXPECT_TRUE(r->controlled);
    EXPECT_EQ(player->Parent(), r);
    EXPECT_EQ(player->on_foot, 0);
    EXPECT_TRUE(player->fields.flags & ENTITY_PASSIVE);

    // Giving it back puts the rider on its feet 2 m along the robot's side axis.
    r->ReleaseControl();
    EXPECT_FALSE(r->controlled);
    EXPECT_EQ(player->Parent(), nullptr);
    EXPECT_EQ(player->on_foot, 1);
    EXPECT_FALSE(player->fields.flags & ENTITY_PASSIVE);
    const Vector3D side = r->fields.orientation.Column(1);
    const Vector3D off = player->fields.position - r->fields.position;
    EXPECT_NEAR(off.x * side.x + off.y * side.y, 2.0f, 1e-3f);

    // A robot under its own brain's behaviour state is not taken.
    Counted_Robot* guarded = Robot(new Guard_Brain(0)); // the robot owns its brain
    EXPECT_FALSE(Player_Services().ride_robot(*player, *guarded));
    EXPECT_FALSE(guarded->controlled);
    EXPECT_EQ(player->Parent(), nullptr);
    delete player;
    Player_Services() = saved_player;
}

namespace {

// The 2D rectangles drawn and the texture state they were drawn with.
class Rect_Device : public RenderDevice {
  public:
    void Draw_Rect_2D(const float* rect, float, const float*) override {
        rects.push_back({rect[0], rect[1], rect[2], rect[3]});
        textures.push_back(Current_State().texture0);
        depth_modes.push_back(Current_State().depth_mode);
    }
    std::vector<std::array<float, 4>> rects;
    std::vector<Texture_class*> textures;
    std::vector<int> depth_modes;
};

} // namespace

TEST_F(Robot_Test, The_Rider_Sees_The_Aim_Cursor_Drawn_After_The_Scene) {
    const Player_Hooks kept_player = Player_Services();
    Install_People_Services();
    Rect_Device device;
    RenderDevice* const kept_device = Render_Device;
    Render_Device = &device;
    TextureManager textures("Data\\Textures\\");
    TextureManager* const kept_textures = Current_Texture_Manager;
    Current_Texture_Manager = &textures;
    const int kept_size[2] = {Settings().ScreenWidth, Settings().ScreenHeight};
    Settings().ScreenWidth = 640, Settings().ScreenHeight = 480;

    Counted_Robot* r = Robot();
    r->Draw(nullptr);
    EXPECT_EQ(kernel->Find_Execute_By_Name(PEOPLE_AIM_CURSOR_NAME), nullptr) << "no rider";
    r->TakeControl();
    r->aim_yaw = 0.25f, r->aim_pitch = -0.1f;
    r->Draw(nullptr);
    ExecuteObject* cursor = kernel->Find_Execute_By_Name(PEOPLE_AIM_CURSOR_NAME);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->Draw_Order(), PEOPLE_AIM_CURSOR_DRAW_ORDER);
    cursor->Draw();
    // x = 640 x 0.25 + 320 + 0.5, y = 480 x -0.1 + 240 + 0.5, truncated; the rectangle of
    // 3 x 3 texels centred there.
    ASSERT_EQ(device.rects.size(), 1u);
    EXPECT_FLOAT_EQ(device.rects[0][0], 480 - 1.5f);
    EXPECT_FLOAT_EQ(device.rects[0][1], 192 - 1.5f);
    EXPECT_FLOAT_EQ(device.rects[0][2], 480 + 1.5f);
    EXPECT_FLOAT_EQ(device.rects[0][3], 192 + 1.5f);
    EXPECT_NE(device.textures[0], nullptr);
    EXPECT_EQ(device.depth_modes[0], DEPTH_MODE_NONE);
    // Aimed past the screen's edge: the point stays on the screen.
    r->aim_yaw = 1.0f, r->aim_pitch = -1.0f;
    r->Draw(nullptr);
    EXPECT_EQ(kernel->Find_Execute_By_Name(PEOPLE_AIM_CURSOR_NAME), cursor) << "one cursor";
    cursor->Draw();
    ASSERT_EQ(device.rects.size(), 2u);
    EXPECT_FLOAT_EQ(device.rects[1][0], 640 - 1.5f);
    EXPECT_FLOAT_EQ(device.rects[1][1], 0 - 1.5f);
    // A frame in which the robot gives no point draws no cursor.
    cursor->Draw();
    EXPECT_EQ(device.rects.size(), 2u);

    // The kernel's frames: the scene (drawn first) draws the robot, the cursor follows it in
    // the same frame once the robot gave it a point in the frame before.
    struct Scene : ExecuteObject {
        explicit Scene(CRobot& r) : ExecuteObject(0, "scene"), robot(r) {
            Set_Draw_Order(0x7ffffffe);
        }
        void Execute(float) override { Kernel()->Add_To_Draw_List(this); }
        void Draw() override { robot.Draw(nullptr); }
        CRobot& robot;
    };
    new Scene(*r);
    kernel->Hooks().render_device_exists = [] { return true; };
    for (int frame = 0; frame < 3; ++frame) {
        kernel->Execute(0.0f);
        kernel->Draw();
    }
    EXPECT_GE(device.rects.size(), 4u) << "a cursor in every frame after the first";
    const size_t drawn = device.rects.size();
    r->ReleaseControl();
    for (int frame = 0; frame < 3; ++frame) {
        kernel->Execute(0.0f);
        kernel->Draw();
    }
    EXPECT_EQ(device.rects.size(), drawn) << "no rider, no cursor";
    kernel->Hooks().render_device_exists = nullptr;

    Delete_Execute(cursor);
    kernel->Execute(0.0f); // the cursor goes while its texture manager is still there
    Settings().ScreenWidth = kept_size[0], Settings().ScreenHeight = kept_size[1];
    Current_Texture_Manager = kept_textures;
    Render_Device = kept_device;
    Player_Services() = kept_player;
}

TEST_F(Robot_Test, The_Burst_Request_Starts_And_Stops_Its_Cannons) {
    Counted_Robot* r = Robot();
    HumanActionRequest on;
    on.type = ROBOT_ACTION_BURST;
    on.byte = 1;
    r->RequestAction(on);
    EXPECT_TRUE(r->fire_bits & ROBOT_CANNONS);
    Npc_Frames(*r, 10);
    EXPECT_GT(r->shots, 0);
    HumanActionRequest off = on;
    off.byte = 0;
    r->RequestAction(off);
    EXPECT_FALSE(r->fire_bits & ROBOT_CANNONS);
    const int shots = r->shots;
    Npc_Frames(*r, 30);
    EXPECT_EQ(r->shots, shots);
}
