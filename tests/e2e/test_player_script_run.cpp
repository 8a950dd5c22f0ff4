// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds, the player under recorded input.
//
// The recorded script: the input layer's scripted source feeds the keys and the mouse, and the
// game's clock is a fake one that advances 33 ms per frame, so that every run sees the same
// frames. The player starts on the avenue's south pavement (the settings' start point) and
// walks to the pistol lying there, looks down and takes it, turns to the pistol clip and takes
// it, draws the pistol and fires it, turns to the house across the avenue, runs, jumps, walks
// on, crouches and stands, opens the house's door and walks through the doorway's portal into
// the interior. The trajectory, the states and the events of every frame are compared with
// committed text; the checks along them hold what the script must have done.
//
// Through the window layer: SDL's own event queue carries the keys and the mouse (the path real
// input takes); the player starts before the key of the house, looks down at it with the mouse,
// takes it with ENTER, and the screenshots before and after differ.
#include "Main/main_window.h"
#include "house_entry_steps.h"
#include "run_steps.h"

#include "console/console.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "kernel/shell.h"
#include "model/actions.h"
#include "people/player.h"
#include "render/d3d_render_device.h"
#include "support/test_support.h"
#include "sys/input_devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using test::Press_Key;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 20000; // the run gives up (and quits) after so many frames
constexpr int SETTLE_FRAMES = 30;  // frames after the console closed before the script starts

// SDL scan codes and buttons of the keys the scripts press.
enum : int {
    KEY_D = 7,
    KEY_F = 9,
    KEY_2 = 31,
    KEY_ENTER = 40,
    KEY_HOME = 74,
    KEY_END = 77,
    KEY_UP = 82,
    KEY_LSHIFT = 225,
    MOUSE_LEFT = 1,
};

// The house's door as the world places it (the middle of the doorway, on the pavement).
const Vector3D HOUSE_DOOR(-32.0f, 8.0f, 0.15f);
// The key that opens it, lying on the pavement 2 m north of the window run's start.
constexpr const char* HOUSE_KEY = "Key of the house";
// The window run's look down at the key (mouse pixels, 1 mrad each at sensitivity 1; the demo's
// mouse is not inverted: pulled back, it looks down).
constexpr int LOOK_DOWN_PIXELS = 672;
// The location of the house's interior.
constexpr uint32_t HOUSE_LOCATION = 1;

float Yaw(const Matrix3D& m) {
    return std::atan2(m.m[1][0], m.m[0][0]);
}

Model_Entity_class* House_Door() {
    return test::Placed_Entity_At(HOUSE_DOOR, 0.5f, 0.5f);
}

bool Door_Open(Model_Entity_class* door) {
    return door && door->Actions() && door->Actions()->GetState("door_open");
}

// What a script run saw: its trace and the facts the checks read.
struct Run_Result {
    bool player = false;
    bool finished = false;
    int frames = 0;
    std::string trace;
    std::vector<std::string> used; // names of the entities the player used, in order
    std::string door_name;         // of the house's door
    bool took_pistol = false, took_clip = false, took_key = false, drew_pistol = false;
    uint32_t shots = 0;
    bool jumped = false, crouched = false, door_opened = false;
    bool first_shot = false, second_shot = false;
    uint32_t start_location = 0, end_location = 0;
    Vector3D start, end;
};
Run_Result Result;

// The part of a script object common to both runs: it waits for the console to close and the
// city to settle, names what the player uses (the player's local message 8 to every object)
// and traces the player.
class Script_Object : public ExecuteObject {
  public:
    Script_Object() : ExecuteObject(50, "player script") {}
    bool Message(uint32_t code, uint32_t, uint32_t, const uint8_t* payload) override {
        if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_GAME)
            return false;
        Replication_Message m;
        if (!Parse_Replication(payload, Message_Length(payload), m) ||
            m.number != PLAYER_MESSAGE_USED || m.fields.empty())
            return false;
        Base_server* kernel = Current_Kernel();
        ExecuteObject* used = kernel ? kernel->Find_Execute_By_ID(m.fields[0].integer) : nullptr;
        const std::string name = used ? used->Name().Text() : "?";
        Result.used.push_back(name);
        events += " used:" + name;
        return false;
    }

  protected:
    // True once the script may act (the console has closed and the city has settled).
    bool Ready() {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return false;
        CHand* player = CHand::Local();
        Result.player = player != nullptr;
        if (!player)
            return false;
        if (settled < SETTLE_FRAMES) {
            if (console->State() == CONSOLE_CLOSED)
                ++settled;
            if (settled == SETTLE_FRAMES) {
                Result.start = player->fields.position;
                Result.start_location = player->Location_Id();
                door = House_Door();
            }
            return false;
        }
        return true;
    }
    // The line of the frame: the player's pose and states, then what happened in the frame.
    void Trace(int frame) {
        CHand& p = *CHand::Local();
        CInventory* carried = p.Carried();
        std::vector<std::string> names;
        for (int i = 0; carried && i < carried->Count(); ++i)
            if (Model_Entity_class* item = carried->Real_At(i);
                item && !(item->fields.flags & PLAYER_VIEW_WEAPON))
                names.push_back(item->Name().Text());
        for (const std::string& n : names)
            if (std::find(carried_names.begin(), carried_names.end(), n) == carried_names.end()) {
                events += " took:" + n;
                Result.took_pistol = Result.took_pistol || n == "Pistol";
                Result.took_clip = Result.took_clip || n == "Pistol clip";
                Result.took_key = Result.took_key || n == HOUSE_KEY;
            }
        carried_names = names;
        const std::string held = p.held ? p.held->Name().Text() : "none";
        if (held != last_held)
            events += " held:" + held;
        Result.drew_pistol = Result.drew_pistol || held == "Pistol";
        last_held = held;
        if (p.shots != Result.shots)
            events += " shot";
        Result.shots = p.shots;
        if (!door) {
            door = House_Door();
            Result.door_name = door ? door->Name().Text() : "";
        }
        const bool open = Door_Open(door);
        if (open != door_was_open)
            events += open ? " door:open" : " door:closed";
        Result.door_opened = Result.door_opened || open;
        door_was_open = open;
        const uint32_t location = p.Location_Id();
        if (location != last_location)
            events += " location:" + std::to_string(location);
        last_location = location;
        Result.jumped = Result.jumped || (p.state & HUMAN_JUMPING);
        Result.crouched = Result.crouched || p.crouched;

        std::string flags;
        if (p.on_floor)
            flags += " floor";
        if (p.crouched)
            flags += " crouched";
        if (p.state & HUMAN_JUMPING)
            flags += " jumping";
        if (p.directions[PLAYER_RUN].applied)
            flags += " run";
        Result.trace +=
            test::Format("%4d pos %.3f %.3f %.3f yaw %.3f pitch %.3f eye %.3f vz %.3f%s%s%s\n",
                         frame, p.fields.position.x, p.fields.position.y, p.fields.position.z,
                         Yaw(p.fields.orientation), p.look_pitch, p.eye_height, p.vertical_speed,
                         flags.c_str(), events.empty() ? "" : " |", events.c_str());
        events.clear();
    }
    void Finish() {
        CHand& p = *CHand::Local();
        Result.end = p.fields.position;
        Result.end_location = p.Location_Id();
        Result.finished = true;
    }

    Model_Entity_class* door = nullptr;
    std::string events;

  private:
    int settled = 0;
    std::vector<std::string> carried_names;
    std::string last_held = "Empty Hand";
    bool door_was_open = false;
    uint32_t last_location = 0xFFFFFFFFu;
};

// ---- the recorded script ----

// What the script does at its frames (before the input layer reads them in the next frame).
const std::map<int, std::function<void()>>& Recorded_Script() {
    using sys::Script_Key;
    using sys::Script_Mouse_Button;
    using sys::Script_Mouse_Motion;
    static std::map<int, std::function<void()>> script = {
        // Walk south to the pistol and look down at it (the mouse pulled back); take it.
        {5, [] { Script_Key(KEY_UP, true); }},
        {40, [] { Script_Key(KEY_UP, false); }},
        {45, [] { Script_Mouse_Motion(0, 440); }},
        {46, [] { Script_Mouse_Motion(0, 440); }},
        {55, [] { Script_Key(KEY_ENTER, true); }},
        {56, [] { Script_Key(KEY_ENTER, false); }},
        // Turn right to the clip, look at it and take it.
        {60, [] { Script_Mouse_Motion(1097, -140); }},
        {70, [] { Script_Key(KEY_ENTER, true); }},
        {71, [] { Script_Key(KEY_ENTER, false); }},
        // Draw the pistol and fire it.
        {80, [] { Script_Mouse_Motion(0, -740); }},
        {85, [] { Script_Key(KEY_2, true); }},
        {86, [] { Script_Key(KEY_2, false); }},
        {120, [] { Script_Mouse_Button(MOUSE_LEFT, true); }},
        {125, [] { Script_Mouse_Button(MOUSE_LEFT, false); }},
        // Turn to the key lying before the house and run across the avenue, jumping on the way.
        {140, [] { Script_Mouse_Motion(676, 0); }},
        {141, [] { Script_Mouse_Motion(675, 0); }},
        {150, [] { Script_Key(KEY_UP, true); }},
        {151, [] { Script_Key(KEY_LSHIFT, true); }},
        {190, [] { Script_Key(KEY_HOME, true); }},
        {191, [] { Script_Key(KEY_HOME, false); }},
        {230, [] { Script_Key(KEY_LSHIFT, false); }},
        {285, [] { Script_Key(KEY_UP, false); }},
    };
    // From frame 300 on: take the key of the house, open its door and walk in.
    static const bool entry_added = (test::Add_House_Entry_Steps(script, 300), true);
    (void)entry_added;
    return script;
}
constexpr int SCRIPT_FRAMES = 540;

class Recorded_Run : public Script_Object {
  public:
    void Execute(float) override {
        if (!Ready() || Result.finished)
            return;
        Trace(frame);
        if (frame == SCRIPT_FRAMES) {
            Finish();
            Quit_Requested = true;
            return;
        }
        const auto& script = Recorded_Script();
        if (auto it = script.find(frame); it != script.end())
            it->second();
        ++frame;
    }

  private:
    int frame = 0;
};

TEST(PlayerScriptRun, ARecordedScriptWalksTakesFiresOpensTheDoorAndEntersTheHouse) {
    // The run's settings, read after the demo's lines: the last value of a key stands. The
    // script takes the items by USE: the automatic pick-up within HandTakeRadius is off. The
    // recorded walk crosses the avenue's district square: the city stays unpeopled (UseHumans 0)
    // so that its people and cars do not stand in the way.
    test::Demo_Run run("PlayerX = -6\nPlayerY = -21.5\nPlayerAngle = -1.5707964\n"
                       "MouseSensitivity = 1\nFPSLimit = 0\nHandTakeRadius = 0\nUseHumans = 0\n");
    if (HasFatalFailure())
        return;
    Result = Run_Result();
    const std::string& log = run.Play_Recorded(WIDTH, HEIGHT, test::Build_Script<Recorded_Run>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.finished) << "frames: " << Result.frames << "\n" << Result.trace;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    EXPECT_TRUE(Result.took_pistol) << Result.trace;
    EXPECT_TRUE(Result.took_clip) << Result.trace;
    EXPECT_TRUE(Result.drew_pistol) << Result.trace;
    EXPECT_GE(Result.shots, 1u) << Result.trace;
    EXPECT_TRUE(Result.jumped) << Result.trace;
    EXPECT_TRUE(Result.crouched) << Result.trace;
    EXPECT_TRUE(Result.door_opened) << Result.trace;
    EXPECT_NE(Result.start_location, HOUSE_LOCATION);
    EXPECT_EQ(Result.end_location, HOUSE_LOCATION) << Result.trace;
    const std::string golden = (std::filesystem::path(__FILE__).parent_path().parent_path() /
                                "people" / "golden" / "player_script_run.txt")
                                   .string();
    test::Expect_Text_Golden(golden, Result.trace);
}

// ---- through the window layer ----

class Window_Run : public Script_Object {
  public:
    void Execute(float) override {
        if (!Ready())
            return;
        Trace(frames++);
        switch (step) {
        case 0:
            shots.Take();
            step = 1;
            break;
        case 1:
            if (shots.Written()) {
                Result.first_shot = true;
                sys::Script_Push_SDL_Mouse_Motion(0, LOOK_DOWN_PIXELS);
                step = 2;
            }
            break;
        case 2:
            if (++waited > 10) {
                Press_Key(KEY_ENTER);
                waited = 0;
                step = 3;
            }
            break;
        case 3:
            if (Result.took_key || ++waited > 300) {
                waited = 0;
                step = 4;
            }
            break;
        case 4:
            if (++waited > 20) {
                Finish();
                shots.Take();
                step = 5;
            }
            break;
        case 5:
            Result.second_shot = shots.Close_Once_Written();
            break;
        default:
            break;
        }
    }

  private:
    test::Screenshots shots;
    int step = 0, frames = 0, waited = 0;
};

TEST(PlayerScriptRun, ThroughTheWindowThePlayerLooksDownAtTheKeyAndTakesItWithEnter) {
    // The key is taken by ENTER: the automatic pick-up within HandTakeRadius is off.
    test::Demo_Run run("PlayerX = -29\nPlayerY = 1\nPlayerAngle = 1.5707964\n"
                       "MouseSensitivity = 1\nFPSLimit = 60\nHandTakeRadius = 0\n");
    if (HasFatalFailure())
        return;
    Result = Run_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Window_Run>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.first_shot) << "frames: " << Result.frames;
    ASSERT_TRUE(Result.second_shot) << "frames: " << Result.frames << "\n" << Result.trace;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_TRUE(Result.took_key) << Result.trace;
    EXPECT_EQ(Result.used, std::vector<std::string>{HOUSE_KEY}) << Result.trace;

    test::Expect_First_Screenshots_Differ(run.Screens(), WIDTH, HEIGHT);
}

} // namespace
