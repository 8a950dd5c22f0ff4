// End to end: the game on the demo folder that make_demo builds. The game made its mission
// list at start-up; an employer of the demo's list (a person of that name next to the player)
// is used by the player: the demo's errand (reach a corner within 120 s) opens its briefing
// window, the player accepts it with Enter, the HUD shows its target at the corner and its
// countdown; the console's
// MissionComplete (through the console's interpreter) then ends it with success and the list counts
// it. Screenshots of the running mission and of its end.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console_text.h"
#include "hud/briefing_window.h"
#include "hud/overhead.h"
#include "kernel/base_server.h"
#include "mission/mission_info.h"
#include "mission/mission_records.h"
#include "people/npc.h"
#include "people/player.h"
#include "support/test_support.h"
#include "writers/mission_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 1500;

struct Mission_Result {
    bool list_made = false;
    bool started = false;
    bool briefing_shown = false;
    bool briefing_closed = false;
    float countdown = 0;
    bool target_shown = false;
    Vector3D target;
    bool ended = false;
    uint32_t completed = 0;
    bool shot = false;
    int frames = 0;
    std::string scrollback;
};
Mission_Result Result;

class Mission_Script : public ExecuteObject {
  public:
    Mission_Script() : ExecuteObject(50, "mission script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        time += dt;
        MissionInfo* info = The_Mission_Info();
        CHand* player = CHand::Local();
        switch (step) {
        case 0:
            if (time < 1.0f || !player)
                return;
            test::Still_The_People();
            Result.list_made = info != nullptr;
            if (!info) {
                Quit_Requested = true;
                return;
            }
            Game_Missions().list.Employers()[0].give_missions = {"errand.mis"};
            {
                Vector3D at = player->fields.position + Vector3D(1.5f, 0, 0);
                employer = new HumanEntity("civilian.tkm", writers::DEMO_EMPLOYER,
                                           Space_Entity_class::Get_Space(player), 0, &at, nullptr,
                                           1, false, true);
            }
            info->OfferMission(*employer, *player);
            Result.started = info->Running();
            Result.scrollback = test::Scrollback(console);
            step = 1;
            break;
        case 1:
            // The briefing window waits for the player's answer: Enter accepts.
            if (!Briefing()) {
                if (time > 5.0f)
                    step = 3;
                return;
            }
            Result.briefing_shown = true;
            test::Press_Key(test::SCANCODE_RETURN);
            step = 2;
            break;
        case 2:
            if (Briefing() || !Overhead() || Overhead()->GetTimer() <= 0)
                return;
            Result.briefing_closed = true;
            if (COverhead* hud = Overhead()) {
                Result.countdown = hud->GetTimer();
                Result.target_shown = hud->target_shown != 0;
                Result.target = hud->target;
            }
            shots.Take();
            step = 3;
            break;
        case 3:
            // The console's own interpreter runs the line as if typed.
            ConsoleInterpreter(console, String_class("MissionComplete"));
            Result.ended = !info->Running();
            Result.completed = Game_Missions().completed;
            shots.Take();
            step = 4;
            break;
        default:
            Result.shot = shots.Close_Once_Written();
            break;
        }
    }

  private:
    static ExecuteObject* Briefing() { return test::Live_Object_Named(BRIEFING_WINDOW_NAME); }
    test::Screenshots shots;
    HumanEntity* employer = nullptr;
    int step = 0;
    float time = 0;
};

TEST(MissionRun, AnEmployersMissionRunsOnTheHudAndTheConsoleCompletesIt) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Mission_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Mission_Script>);
    ASSERT_TRUE(Result.list_made) << log;
    EXPECT_TRUE(Result.started) << log;
    EXPECT_TRUE(Result.briefing_shown) << log;
    EXPECT_TRUE(Result.briefing_closed) << log;
    EXPECT_GT(Result.countdown, 100.0f);
    EXPECT_LE(Result.countdown, 120.0f);
    EXPECT_TRUE(Result.target_shown);
    EXPECT_TRUE(Result.ended) << log;
    EXPECT_EQ(Result.completed, 1u);
    EXPECT_TRUE(Result.shot) << "frames: " << Result.frames;
    EXPECT_NE(Result.scrollback.find("Be at the corner of Rope Street"), std::string::npos)
        << Result.scrollback;
}

} // namespace
