// End to end: a new game on the demo folder opens the story with "trans0.mis": its call is
// printed, its one event (the player's own place) is done at its first check, the mission ends
// and the HUD's target goes to the demo's employer, who then offers her missions. A screenshot
// of the street after the call.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "hud/briefing_window.h"
#include "hud/overhead.h"
#include "mission/mission_info.h"
#include "mission/mission_object.h"
#include "mission/mission_records.h"
#include "people/player.h"
#include "writers/mission_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
// At the run's limit of 60 frames a second this is 25 s, which leaves room for the script's own 10
// s wait for the story.
constexpr int FRAME_LIMIT = 1500;

// Filled in by the script and read by the test after the run. Each default fails its check, so a
// step that was skipped shows up as a failure.
struct Story_Result {
    bool story_seen = false;
    bool ended = false;
    // Stays huge when the employer isn't found or the HUD shows no target, so the 0.5 limit can't
    // pass by accident.
    float target_to_employer = 1e9f;
    bool offered = false;
    bool shot = false;
    int frames = 0;
    std::string scrollback;
};
Story_Result Result;

// Step 0 waits for the story mission to come and go, step 1 opens the employer's offers, and step
// 2 waits for the screenshot and closes.
class Story_Script : public ExecuteObject {
  public:
    Story_Script() : ExecuteObject(50, "story script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        // Counted before the checks below, so frames without mission info or a player use up the
        // 10 s too.
        time += dt;
        MissionInfo* info = The_Mission_Info();
        CHand* player = CHand::Local();
        if (!info || !player)
            return;
        // Looked at before the switch and never cleared: step 0 needs to know that the story ran
        // even once it is no longer running.
        if (CMission* m = info->Current_Mission())
            if (m->State().file_name == MISSION_STORY_FILE)
                Result.story_seen = true;
        switch (step) {
        case 0:
            if (!Result.story_seen || info->Running()) {
                // Giving up skips the screenshot and the offer, and leaves ended false.
                if (time > 10.0f)
                    step = 2;
                return;
            }
            Result.ended = true;
            // Read before step 1, so the text can't come from the offer.
            Result.scrollback = test::Scrollback(console);
            if (ExecuteObject* employer = test::Live_Object_Named(writers::DEMO_EMPLOYER))
                if (COverhead* hud = Overhead(); hud && hud->target_shown)
                    Result.target_to_employer =
                        (hud->target - dynamic_cast<Model_Entity_class&>(*employer).fields.position)
                            .Length();
            shots.Take();
            step = 1;
            break;
        case 1:
            if (auto* employer = dynamic_cast<Model_Entity_class*>(
                    test::Live_Object_Named(writers::DEMO_EMPLOYER))) {
                info->OfferMission(*employer, *player);
                // Checked straight after the call, in the same frame.
                Result.offered =
                    info->Running() && test::Live_Object_Named(BRIEFING_WINDOW_NAME) != nullptr;
            }
            step = 2;
            break;
        default:
            Result.shot = shots.Close_Once_Written();
            break;
        }
    }

  private:
    test::Screenshots shots;
    int step = 0;
    float time = 0;
};

TEST(StoryRun, ANewGameOpensTheStoryWhichLeadsToTheEmployer) {
    test::Demo_Run run("FPSLimit = 60\nInitialMenu = 0\n");
    if (HasFatalFailure())
        return;
    // The result is global, so values from an earlier run are cleared first.
    Result = Story_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Story_Script>);
    EXPECT_TRUE(Result.story_seen) << log;
    EXPECT_TRUE(Result.ended) << log;
    EXPECT_NE(Result.scrollback.find("Welcome to the harbour."), std::string::npos)
        << Result.scrollback;
    EXPECT_LT(Result.target_to_employer, 0.5f) << "the HUD points at the employer";
    EXPECT_TRUE(Result.offered) << "her offers are open";
    EXPECT_TRUE(Result.shot) << "frames: " << Result.frames;
}

} // namespace
