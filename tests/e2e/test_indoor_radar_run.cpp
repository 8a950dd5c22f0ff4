// End to end: the executable's own run in-process on the demo folder under recorded input: the
// player takes the key of the house, walks in, and the radar then stands in the house: the
// square about the house's own geometry around the player, centred on the player's own
// position.
#include "Main/main_window.h"
#include "house_entry_steps.h"
#include "run_steps.h"

#include "console/console.h"
#include "hud/hud_world.h"
#include "hud/overhead.h"
#include "people/player.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

constexpr int FRAME_LIMIT = 4000;
constexpr int SETTLE_FRAMES = 30;
constexpr uint32_t HOUSE_LOCATION = 1;
constexpr int LOOK_FRAME = test::HOUSE_ENTRY_FRAMES + 20; // inside, standing

struct Radar_Result {
    bool player = false, finished = false, inside = false, located = false;
    Hud_Map_Location where;
    float map[4] = {0, 0, 0, 0};
    float centre[2] = {0, 0};
    Vector3D position;
    int map_mode = 0;
    bool outdoor_map_before = false;
    int frames = 0;
};
Radar_Result Result;

class Radar_Script : public ExecuteObject {
  public:
    Radar_Script() : ExecuteObject(50, "indoor radar script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console || Result.finished)
            return;
        CHand* player = CHand::Local();
        COverhead* hud = Overhead();
        Result.player = Result.player || player;
        if (!player || !hud)
            return;
        if (settled < SETTLE_FRAMES) {
            if (console->State() == CONSOLE_CLOSED)
                ++settled;
            return;
        }
        if (frame == 1)
            Result.outdoor_map_before = hud->current_map[0] == hud->map_world[0] &&
                                        hud->current_map[2] == hud->map_world[2];
        if (frame == LOOK_FRAME) {
            // What the last frame's radar drew against where the player stands now (it stands
            // still by now).
            Result.inside = player->Location_Id() == HOUSE_LOCATION;
            Result.located = Hud_Map_Location_Of(*player, Result.where);
            for (int i = 0; i < 4; ++i)
                Result.map[i] = hud->current_map[i];
            Result.centre[0] = hud->view_centre[0], Result.centre[1] = hud->view_centre[1];
            Result.position = player->GetPosition();
            Result.map_mode = hud->map_mode;
            Result.finished = true;
            Quit_Requested = true;
            return;
        }
        if (auto it = Script().find(frame); it != Script().end())
            it->second();
        ++frame;
    }
    static const std::map<int, std::function<void()>>& Script() {
        static const std::map<int, std::function<void()>> script = [] {
            std::map<int, std::function<void()>> steps;
            test::Add_House_Entry_Steps(steps, 0);
            return steps;
        }();
        return script;
    }

  private:
    int settled = 0, frame = 0;
};

} // namespace

TEST(IndoorRadarRun, InsideTheHouseTheRadarStandsInTheHouse) {
    test::Demo_Run run("PlayerX = -27.611\nPlayerY = 1.26\nPlayerAngle = 2.264\n"
                       "MouseSensitivity = 1\nFPSLimit = 0\nUseHumans = 0\n");
    if (HasFatalFailure())
        return;
    Result = Radar_Result();
    const std::string& log = run.Play_Recorded(320, 240, test::Build_Script<Radar_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.finished) << "frames: " << Result.frames;
    EXPECT_TRUE(Result.outdoor_map_before);
    ASSERT_TRUE(Result.inside);
    ASSERT_TRUE(Result.located);
    EXPECT_EQ(Result.where.location, int32_t(HOUSE_LOCATION));
    ASSERT_EQ(Result.map_mode, MAP_MODE_RADAR);
    // The square of the house's geometry holds the player.
    const float* s = Result.where.square;
    EXPECT_EQ(s[0], s[1]);
    EXPECT_EQ(s[2], s[3]);
    EXPECT_LT(s[0], Result.position.x);
    EXPECT_GT(s[2], Result.position.x);
    EXPECT_LT(s[1], Result.position.y);
    EXPECT_GT(s[3], Result.position.y);
    // The demo's house has an AI world: the radar draws the house's square about the player.
    ASSERT_TRUE(Result.where.has_ai_world);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(Result.map[i], s[i]) << i;
    EXPECT_NEAR(Result.centre[0], Result.position.x, 0.05f);
    EXPECT_NEAR(Result.centre[1], Result.position.y, 0.05f);
}
