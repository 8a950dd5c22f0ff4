// End to end: the executable's own run (Run_Program) in-process on the demo folder, under
// recorded input and the fake clock. The player walks into the demo house (the recorded house
// entry), walks to the ground floor's elevator door and uses it: the cabin, standing there, opens
// with that floor's door and the elevator window shows. The player walks into the cabin, looks
// down at its floor and uses it, picks the upper floor with the window's pointer; the doors
// close after their time, the cabin rises by a floor and opens there with the upper floor's
// door; the player rode up with it and stands on floor 1 at the cabin's height; the log has no
// error.
#include "Main/main_window.h"
#include "house_entry_steps.h"
#include "run_steps.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "core/error.h"
#include "core/file.h"
#include "entity/model_entity.h"
#include "game/saved_game.h"
#include "hud/barter_button.h"
#include "hud/elevator_window.h"
#include "model/actions.h"
#include "people/player.h"
#include "sys/data_path.h"
#include "ui/ui_services.h"
#include "ui/widgets.h"
#include "world/placed_entities.h"
#include "writers/demo_ai_world.h"
#include "writers/demo_district.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int FRAME_LIMIT = 3000;
constexpr int SETTLE_FRAMES = 30; // frames after the console closed before the walk starts
constexpr uint32_t HOUSE_LOCATION = 1;
constexpr int MOUSE_LEFT = 1;
constexpr float PI = 3.14159265f;
// In the house's coordinates: before the ground floor's elevator door, and the cabin's middle.
constexpr char SAVE_NAME[] = "data\\savegames\\elevator.sav";
constexpr float DOOR_X = 28.0f, BEFORE_DOOR_Y = 16.9f, IN_CABIN_Y = 18.75f;

struct Ride_Result {
    bool player = false, inside = false, at_door = false, window = false, called = false;
    bool ground_door_opened = false, in_cabin = false, choosing = false, chosen = false;
    bool finished = false, upper_door_open = false;
    int end_floor = -1, end_location = -1, frames = 0;
    float cabin_z = 0, player_z = 0;
    // The saved game: the elevator's record before the save and after the load, the cabin's
    // height at the save and after the load, and its door and the floor doors after the load.
    bool game_saved = false, disturbed = false, loaded_closed = false, loaded_doors = false;
    std::vector<uint8_t> state_saved, state_loaded;
    float saved_cabin_z = -1, loaded_cabin_z = -2;
    std::string trace;
};
Ride_Result Result;

Model_Entity_class* Placed(uint32_t id) {
    auto it = Placed_Entity_Map().find(id);
    return it == Placed_Entity_Map().end() ? nullptr
                                           : dynamic_cast<Model_Entity_class*>(it->second.entity);
}

bool Door_Open(uint32_t id) {
    Model_Entity_class* door = Placed(id);
    CActions* actions = door ? door->Actions() : nullptr;
    return actions && actions->GetState("door_open");
}

CElevatorWindow* Window() {
    return dynamic_cast<CElevatorWindow*>(test::Live_Object_Named(ELEVATOR_WINDOW_NAME));
}

void Key(int code, bool down) {
    sys::Script_Key(code, down);
}

class Ride_Script : public ExecuteObject {
  public:
    Ride_Script() : ExecuteObject(50, "elevator ride script") {
        test::Add_House_Entry_Steps(steps, 0);
    }
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        CHand* player = CHand::Local();
        Result.player = Result.player || player;
        if (!player || Quit_Requested)
            return;
        ++waited;
        switch (step) {
        case 0: // settle, then the walk into the house
            if (console->State() == CONSOLE_CLOSED && ++settled > SETTLE_FRAMES)
                Next(1);
            break;
        case 1:
            if (auto it = steps.find(frame); it != steps.end())
                it->second();
            if (++frame > test::HOUSE_ENTRY_FRAMES + 10 &&
                player->Location_Id() == HOUSE_LOCATION && Find_Lift())
                Next(2);
            break;
        case 2: // to the ground floor's elevator door, facing it
            if (Walk(*player, DOOR_X, BEFORE_DOOR_Y)) {
                Result.at_door = true;
                Next(3);
            }
            break;
        case 3: // use it
            Face(*player, PI / 2);
            if (waited == 10)
                Key(test::HOUSE_KEY_ENTER, true);
            if (waited == 11)
                Key(test::HOUSE_KEY_ENTER, false);
            if (waited > 12 && Window()) {
                Result.window = true;
                Result.called = lift->state & ELEVATOR_DOORS_OPEN;
                Next(4);
            }
            break;
        case 4: // the doors open with the cabin standing there; walk in
            Result.ground_door_opened = Result.ground_door_opened || Door_Open(door_id);
            if (Walk(*player, DOOR_X, IN_CABIN_Y)) {
                Result.in_cabin = true;
                Face(*player, PI / 2);
                sys::Script_Mouse_Motion(0, 1300); // look down at the cabin's floor
                Next(5);
            }
            break;
        case 5: // use the cabin: the window takes the pointer
            if (waited == 5)
                Key(test::HOUSE_KEY_ENTER, true);
            if (waited == 6)
                Key(test::HOUSE_KEY_ENTER, false);
            if (waited > 7)
                if (CElevatorWindow* w = Window();
                    w && w->choosing && w->pointer && w->buttons.size() == 2) {
                    Result.choosing = true;
                    const float* r = w->buttons[1]->rect;
                    w->pointer->x = (r[0] + r[2]) / 2 * UI_Screen_Width() / 640.0f;
                    w->pointer->y = (r[1] + r[3]) / 2 * UI_Screen_Height() / 480.0f;
                    Next(6);
                }
            if (waited > 60)
                Fail("the cabin's use opened no choice");
            break;
        case 6: // the upper floor's button
            if (waited == 3)
                sys::Script_Mouse_Button(MOUSE_LEFT, true);
            if (waited == 4)
                sys::Script_Mouse_Button(MOUSE_LEFT, false);
            if (waited > 5) {
                CElevatorWindow* w = Window();
                Result.chosen = w && !w->choosing && w->chosen_floor == 1;
                // Look up again: a look resting on the cabin would use it again by itself.
                sys::Script_Mouse_Motion(0, -1300);
                Next(Result.chosen ? 7 : 99);
            }
            break;
        case 7: // the ride: doors close after their time, the cabin rises, opens above
            if (lift->current_floor == 1 && !(lift->state & ELEVATOR_BUSY) &&
                (lift->state & ELEVATOR_DOORS_OPEN) && waited > 1) {
                Model_Entity_class* cabin = Placed(lift->id);
                Result.cabin_z = cabin ? cabin->fields.position.z : -1;
                Result.player_z = player->fields.position.z;
                Result.end_floor = lift->current_floor;
                Result.end_location = int(player->Location_Id());
                Result.upper_door_open = Door_Open(door_id + 1);
                Result.finished = true;
                Next(8);
            }
            if (waited > 30 * 20)
                Fail("no arrival upstairs");
            break;
        case 8: // once the doors have closed upstairs, the game is saved
            if (!(lift->state & (ELEVATOR_DOORS_OPEN | ELEVATOR_BUSY | ELEVATOR_ACTIVE))) {
                Result.state_saved = Elevator_State();
                Model_Entity_class* cabin = Placed(lift->id);
                Result.saved_cabin_z = cabin ? cabin->fields.position.z : -1;
                if (Request([] { Save_World(SAVE_NAME, 1, false); }))
                    Next(9);
            }
            if (waited > 30 * 20)
                Fail("the doors upstairs did not close");
            break;
        case 9: // written: the elevator is sent down, and the saved game loaded
            if (Saved_File_Exists() && waited > 2) {
                Result.game_saved = true;
                lift->QueueFloor(0);
                Result.disturbed = lift->state != 0;
                if (Request([] { Load_World(SAVE_NAME, 1, false); }))
                    Next(10);
            }
            if (waited > 30 * 5)
                Fail("the game was not saved");
            break;
        case 10: // a few frames after the load the house's elevator is as it was saved
            if (waited == 5) {
                Find_Lift();
                Result.state_loaded = Elevator_State();
                Model_Entity_class* cabin = Placed(lift->id);
                Result.loaded_cabin_z = cabin ? cabin->fields.position.z : -1;
                CActions* actions = cabin ? cabin->Actions() : nullptr;
                Result.loaded_closed = actions && actions->GetState("door_closed");
                Result.loaded_doors = Placed(door_id) && Placed(door_id + 1) &&
                                      lift->FloorDoorEntity(0) == Placed(door_id);
                Quit_Requested = true;
            }
            break;
        default:
            Quit_Requested = true;
            break;
        }
        if (Result.frames % 30 == 0)
            Result.trace +=
                "step " + std::to_string(step) + " at (" +
                std::to_string(player->fields.position.x) + ", " +
                std::to_string(player->fields.position.y) + ", " +
                std::to_string(player->fields.position.z) + ") lift " +
                (lift ? std::to_string(lift->current_floor) + "/" + std::to_string(lift->state)
                      : std::string("-")) +
                "\n";
    }

  private:
    // The house elevator's part of its world's saved-game record, as the running game stands:
    // state bits, floor, queue count, the queued floors and the door timer, then whether it is
    // in the world's active list (the rest of the record, the traffic timers, runs on every
    // frame).
    std::vector<uint8_t> Elevator_State() const {
        std::vector<uint8_t> bytes;
        AIWorldSmall* house = GetAIWorldById(int32_t(HOUSE_LOCATION));
        if (!house || !lift)
            return bytes;
        FileClass out("elevator", bytes);
        out.Write_Int32(lift->state);
        out.Write_Int32(lift->current_floor);
        out.Write_Int32(int32_t(lift->queue.size()));
        for (int32_t floor : lift->queue)
            out.Write_Int32(floor);
        out.Write_Float(lift->door_timer);
        const auto& active = house->active_elevators;
        out.Write_Int32(int32_t(std::count(active.begin(), active.end(), lift)));
        return bytes;
    }
    static bool Saved_File_Exists() {
        std::string host;
        struct stat st;
        return sys::Resolve_Data_Path(SAVE_NAME, host) && stat(host.c_str(), &st) == 0 &&
               st.st_size > 0;
    }
    // A save or load request; false (the run failed) when it throws.
    bool Request(void (*request)()) {
        try {
            request();
            return true;
        } catch (const Engine_Error& e) {
            Fail(e.Text());
            return false;
        }
    }
    bool Find_Lift() {
        AIWorldSmall* house = GetAIWorldById(int32_t(HOUSE_LOCATION));
        if (!AI_Universe || !house || house->elevators.empty())
            return false;
        Result.inside = true;
        lift = house->elevators[0].get();
        door_id = writers::DEMO_ELEVATOR_DOOR_ID + AI_Location_Offset(int32_t(HOUSE_LOCATION));
        return Placed(lift->id) && Placed(door_id) && Placed(door_id + 1);
    }
    void Next(int s) {
        step = s;
        waited = 0;
    }
    void Fail(const char* why) {
        Result.trace += std::string(why) + "\n";
        Next(99);
    }
    static void Face(CHand& player, float heading) {
        player.fields.orientation = Matrix3D::Rotation_Z(heading);
    }
    // One frame of a walk towards a point of the floor: faces it and holds the forward key;
    // true (the key released) once the player stands within 0.2 m of it.
    bool Walk(CHand& player, float x, float y) {
        const float dx = x - player.fields.position.x, dy = y - player.fields.position.y;
        if (dx * dx + dy * dy < 0.2f * 0.2f) {
            Key(test::HOUSE_KEY_UP, false);
            walking = false;
            return true;
        }
        Face(player, std::atan2(dy, dx));
        if (!walking)
            Key(test::HOUSE_KEY_UP, true);
        walking = true;
        if (waited > 30 * 20)
            Fail("the walk did not arrive");
        return false;
    }

    std::map<int, std::function<void()>> steps;
    int step = 0, settled = 0, frame = 0, waited = 0;
    bool walking = false;
    uint32_t door_id = 0;
    CElevator* lift = nullptr;
};

} // namespace

TEST(ElevatorRun, ThePlayerCallsTheCabinAtTheDoorRidesItUpAndStandsOnTheUpperFloor) {
    // Before the key of the house, facing it as the recorded house entry starts.
    test::Demo_Run run("PlayerX = -27.611\nPlayerY = 1.26\nPlayerAngle = 2.264\n"
                       "MouseSensitivity = 1\nFPSLimit = 0\nUseHumans = 0\n");
    if (HasFatalFailure())
        return;
    Result = Ride_Result();
    const std::string& log = run.Play_Recorded(320, 240, test::Build_Script<Ride_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.inside) << "frames: " << Result.frames << "\n" << Result.trace;
    ASSERT_TRUE(Result.at_door) << Result.trace;
    ASSERT_TRUE(Result.window) << "using the floor door shows no elevator window\n" << Result.trace;
    EXPECT_TRUE(Result.called) << "the cabin standing at the floor opens at once";
    EXPECT_TRUE(Result.ground_door_opened) << "the floor's door opens with the cabin";
    ASSERT_TRUE(Result.in_cabin) << Result.trace;
    ASSERT_TRUE(Result.choosing) << Result.trace;
    ASSERT_TRUE(Result.chosen) << Result.trace;
    ASSERT_TRUE(Result.finished) << "frames: " << Result.frames << "\n" << Result.trace;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(Result.end_floor, 1);
    EXPECT_EQ(Result.end_location, int(HOUSE_LOCATION));
    EXPECT_TRUE(Result.upper_door_open) << "the upper floor's door opens with the cabin";
    EXPECT_NEAR(Result.cabin_z, writers::DISTRICT_FLOOR_HEIGHT, 0.05f);
    // The player rode up standing on the cabin's floor: the body's middle a standing foot
    // height (0.85 m) above the floor's top, the sill above the cabin's centre.
    EXPECT_NEAR(Result.player_z - Result.cabin_z, 0.85f + 0.02f, 0.05f)
        << "player " << Result.player_z << ", cabin " << Result.cabin_z << "\n"
        << Result.trace;

    // Saved with the elevator standing closed upstairs, then sent down and loaded again: the
    // elevator's record is back to the same bytes, its cabin stands upstairs.
    ASSERT_TRUE(Result.game_saved) << Result.trace;
    EXPECT_TRUE(Result.disturbed);
    ASSERT_FALSE(Result.state_saved.empty());
    EXPECT_EQ(Result.state_loaded, Result.state_saved);
    EXPECT_NEAR(Result.saved_cabin_z, writers::DISTRICT_FLOOR_HEIGHT, 0.05f);
    // The loaded cabin and floor doors are the elevator's again (their placement keys).
    EXPECT_FLOAT_EQ(Result.loaded_cabin_z, Result.saved_cabin_z) << "-1: no cabin of the key";
    EXPECT_TRUE(Result.loaded_closed) << "the cabin's door closed as saved";
    EXPECT_TRUE(Result.loaded_doors) << "the floor doors are the elevator's";
}
