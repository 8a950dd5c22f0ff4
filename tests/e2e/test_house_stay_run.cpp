// End to end: the executable's own run (Run_Program) in-process on the demo folder, the player
// under recorded input and the fake clock (Demo_Run::Play_Recorded), as a new user would play:
// from before the house it takes the key, walks to the door, opens it, walks through the
// doorway into the interior, turns round to look back out through the door and stays there a
// minute of game time. The location of the house stays loaded under the player all along (the
// storage drops locations that nobody uses for 10 s), the scene renderer draws it every frame,
// and the run ends by its own quit.
#include "Main/main_window.h"
#include "house_entry_steps.h"
#include "run_steps.h"

#include "console/console.h"
#include "core/settings.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "people/player.h"
#include "render/scene_view.h"
#include "scene/render_all.h"
#include "space/geometry_storage.h"
#include "space/space.h"
#include "sys/input_devices.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

constexpr int FRAME_LIMIT = 8000; // the run gives up (and quits) after so many frames
constexpr int SETTLE_FRAMES = 30; // frames after the console closed before the script starts
constexpr uint32_t HOUSE_LOCATION = 1;
// After the turn inside, the script stays this many frames: a minute of game time.
constexpr int STAY_FRAMES = 60 * 1000 / int(test::Demo_Run::RECORDED_FRAME_MS);

// What the script saw.
struct Stay_Result {
    bool player = false, finished = false, took_key = false;
    int frames = 0;
    int entered_frame = -1;          // the script frame at which the player was first in the house
    int frames_inside = 0;           // script frames the player spent in the house
    int frames_drawn_inside = 0;     // ... of them drawn by the scene renderer from the house
    bool camera_left_house = false;  // the camera's space was another once the stay began
    bool location_lost = false;      // the storage had no house while the player was in it
    bool world_through_door = false; // after the turn, the street drawn through the doorway
    uint32_t end_location = 0;
    std::string trace;
};
Stay_Result Result;

// The script's keys and mouse by script frame (before the input layer reads them in the next
// frame): into the house, then the turn round at TURN_FRAME.
constexpr int TURN_FRAME = test::HOUSE_ENTRY_FRAMES + 20;
const std::map<int, std::function<void()>>& Script() {
    static const std::map<int, std::function<void()>> script = [] {
        std::map<int, std::function<void()>> steps;
        test::Add_House_Entry_Steps(steps, 0);
        // Turn round (1 mrad a pixel) to look back out through the doorway.
        steps[TURN_FRAME] = [] { sys::Script_Mouse_Motion(1571, 0); };
        steps[TURN_FRAME + 1] = [] { sys::Script_Mouse_Motion(1571, 0); };
        return steps;
    }();
    return script;
}

class Stay_Script : public ExecuteObject {
  public:
    Stay_Script() : ExecuteObject(50, "house stay script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console || Result.finished)
            return;
        CHand* player = CHand::Local();
        Result.player = Result.player || player;
        if (!player)
            return;
        if (settled < SETTLE_FRAMES) {
            if (console->State() == CONSOLE_CLOSED)
                ++settled;
            return;
        }
        const bool inside = player->Location_Id() == HOUSE_LOCATION;
        if (inside) {
            if (Result.entered_frame < 0)
                Result.entered_frame = frame;
            ++Result.frames_inside;
            Geometry_Storage_class* storage = Geometry_Storage();
            if (!storage || !storage->Get_Location_Space(HOUSE_LOCATION, 0))
                Result.location_lost = true;
        }
        if (frame > TURN_FRAME + 2 && Render_Camera_Space &&
            Render_Camera_Space->id != HOUSE_LOCATION)
            Result.camera_left_house = true;
        if (inside && Render_All && Render_All->Frames_Drawn() > drawn_before &&
            !Render_All->Walks().empty() && Render_All->Walks().back().space == HOUSE_LOCATION)
            ++Result.frames_drawn_inside;
        if (inside && frame > TURN_FRAME + 2 && Render_All)
            for (const Scene_Walk_Statistics& w : Render_All->Walks())
                Result.world_through_door = Result.world_through_door ||
                                            (w.depth == 1 && w.space == 0 && w.polygons_drawn > 0);
        drawn_before = Render_All ? Render_All->Frames_Drawn() : 0;
        if (frame % 30 == 0)
            Result.trace += test::Format("%4d pos %.3f %.3f %.3f location %u\n", frame,
                                         player->fields.position.x, player->fields.position.y,
                                         player->fields.position.z, player->Location_Id());
        if (CInventory* carried = player->Carried())
            for (int i = 0; i < carried->Count(); ++i)
                if (Model_Entity_class* item = carried->Real_At(i))
                    Result.took_key =
                        Result.took_key || std::string(item->Name().Text()) == "Key of the house";
        if (frame == TURN_FRAME + STAY_FRAMES) {
            Result.end_location = player->Location_Id();
            Result.finished = true;
            Quit_Requested = true;
            return;
        }
        if (auto it = Script().find(frame); it != Script().end())
            it->second();
        ++frame;
    }

  private:
    int settled = 0, frame = 0, drawn_before = 0;
};

} // namespace

TEST(HouseStayRun, ThePlayerWalksIntoTheHouseTurnsRoundAndStaysAMinute) {
    // Before the key of the house, facing it as the recorded player run does when it takes it.
    test::Demo_Run run("PlayerX = -27.611\nPlayerY = 1.26\nPlayerAngle = 2.264\n"
                       "MouseSensitivity = 1\nFPSLimit = 0\n");
    if (HasFatalFailure())
        return;
    Result = Stay_Result();
    const std::string& log = run.Play_Recorded(320, 240, test::Build_Script<Stay_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.finished) << "frames: " << Result.frames << "\n" << Result.trace;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_TRUE(Result.took_key) << Result.trace;
    ASSERT_GE(Result.entered_frame, 0) << Result.trace;
    EXPECT_LT(Result.entered_frame, TURN_FRAME) << Result.trace;
    EXPECT_EQ(Result.end_location, HOUSE_LOCATION) << Result.trace;
    // Inside from the entry to the end, more than a minute, the house loaded all along and
    // drawn from inside in every frame but the first.
    EXPECT_EQ(Result.frames_inside, TURN_FRAME + STAY_FRAMES - Result.entered_frame + 1)
        << Result.trace;
    EXPECT_FALSE(Result.location_lost) << Result.trace;
    EXPECT_FALSE(Result.camera_left_house) << Result.trace;
    EXPECT_GE(Result.frames_drawn_inside, Result.frames_inside - 1) << Result.trace;
    EXPECT_TRUE(Result.world_through_door) << Result.trace;
}
