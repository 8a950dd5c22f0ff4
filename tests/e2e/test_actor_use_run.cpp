// End to end: the executable's own run on the demo folder that make_demo builds. Once the
// console has closed after "GO!", the player is stood before one of the demo's scripted actors
// at their posts, facing them, and presses the use key (Enter) as a player would. The employer
// before the offices: her offer opens the mission briefing window; Enter again accepts it, and
// her mission runs. The shopkeeper before the shop: the barter window opens in seller mode.
#include "Main/main_window.h"
#include "barter_steps.h"
#include "run_steps.h"

#include "console/console.h"
#include "hud/barter_window.h"
#include "hud/briefing_window.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "mission/mission_info.h"
#include "people/npc.h"
#include "people/player.h"
#include "space/space_entity.h"
#include "support/test_support.h"
#include "writers/demo_tables.h"
#include "writers/mission_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 2000;

struct Use_Result {
    bool actor_found = false;
    bool briefing = false;
    bool running = false;
    int uses = 0;
    std::string used;
    bool inventory = false;
    // What the barter window offers of the actor's.
    int offered = -1;
    int frames = 0;
};
Use_Result Result;
// The actor used and the window its use opens.
std::string Actor_Name;
const char* Window_Name = BRIEFING_WINDOW_NAME;

HumanEntity* Actor() {
    return test::Last_Named_Ending<HumanEntity>(Actor_Name);
}

ExecuteObject* Briefing() {
    return test::Live_Object_Named(Window_Name);
}

class Use_Script : public ExecuteObject {
  public:
    Use_Script() : ExecuteObject(50, "actor use script") {}
    void Execute(float) override {
        if (++Result.frames > FRAME_LIMIT) {
            Quit_Requested = true;
            return;
        }
        CConsole* console = Console_Instance;
        CHand* player = CHand::Local();
        if (!console || !player || console->State() != CONSOLE_CLOSED)
            return;
        switch (step) {
        case 0: { // stand before her, facing her, and use her
            HumanEntity* e = Actor();
            if (!e)
                return;
            Result.actor_found = true;
            test::Stand_Before(*player, *e);
            player->look_pitch = 0;
            if (++waited > 20) {
                ++Result.uses;
                test::Press_Key(test::SCANCODE_RETURN);
                waited = 0;
                step = 1;
            }
            break;
        }
        case 1:
            if (Briefing()) {
                Result.briefing = true;
                if (Window_Name != std::string(BRIEFING_WINDOW_NAME)) {
                    if (CBarterDialogWindow* w = Barter_Window())
                        Result.offered = w->rules->partner_count;
                    step = 3;
                    break;
                }
                test::Press_Key(test::SCANCODE_RETURN);
                waited = 0;
                step = 2;
            } else if (++waited > 60) {
                Result.used = player->used_entity ? player->used_entity->Name().Text() : "(none)";
                if (HumanEntity* e = Actor())
                    Result.inventory = Part_Inventory(*e, 0) != nullptr;
                // Another try from the post (the first press may have closed a message).
                waited = 0;
                step = Result.uses < 3 ? 0 : 3;
            }
            break;
        case 2:
            if (!Briefing()) {
                MissionInfo* info = The_Mission_Info();
                Result.running = info && info->Running() && info->Current_Mission();
                step = 3;
            } else if (++waited > 120) {
                step = 3;
            }
            break;
        default:
            Quit_Requested = true;
            break;
        }
    }

  private:
    int step = 0, waited = 0;
};

TEST(ActorUseRun, UsingTheDemoEmployerOffersAMissionThatIsAcceptedWithEnter) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Use_Result();
    Actor_Name = writers::DEMO_EMPLOYER;
    Window_Name = BRIEFING_WINDOW_NAME;
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Use_Script>);
    ASSERT_TRUE(Result.actor_found) << log;
    EXPECT_TRUE(Result.briefing) << "uses " << Result.uses << " used " << Result.used << " inv "
                                 << Result.inventory << "\n"
                                 << log;
    EXPECT_TRUE(Result.running) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

TEST(ActorUseRun, UsingTheDemoShopkeeperOpensTheBarterWindow) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Use_Result();
    Actor_Name = writers::DEMO_SELLER_ACTOR;
    Window_Name = BARTER_WINDOW_NAME;
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Use_Script>);
    ASSERT_TRUE(Result.actor_found) << log;
    EXPECT_TRUE(Result.briefing) << "uses " << Result.uses << " used " << Result.used << "\n"
                                 << log;
    // The shopkeeper offers its stock.
    EXPECT_GT(Result.offered, 0);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

} // namespace
