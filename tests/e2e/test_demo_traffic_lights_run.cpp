// End to end: the game played on the demo folder that make_demo builds (the executable's own
// run, in-process), by day with the clock standing. The player stands on the avenue's south
// walkway west of Chapel Cross, facing east at the post of the crossroad's west arm. The
// start-up loads the demo's AI universe and starts its traffic lights; the post is placed as its
// cell is drawn and linked to its lamp; the lamp's program (green, yellow, then red while the
// crossing street runs its own, 40 s in all) switches the post's heads. Screenshots taken 20 s
// of game time apart show the green head lit in the first and the red one in the second, and
// the log has no error.
#include "Main/main_window.h"
#include "run_steps.h"

#include "ai/ai_traffic.h"
#include "ai/ai_universe.h"
#include "console/console.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/game_application.h"
#include "model/actions.h"
#include "people/player.h"
#include "support/test_support.h"
#include "writers/demo_ai_world.h"
#include "writers/demo_district.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 8000;
// Game seconds after the first frame: the first shot in the green phase of the east-west arms,
// the second 20 s later in their red one.
constexpr float FIRST_SHOT = 6, SHOT_APART = 20;

const writers::District_Signal& West_Post() {
    for (const writers::District_Signal& s : writers::District_Signals())
        if (std::strcmp(s.junction, "Chapel Cross") == 0 && s.arm == writers::SIDE_WEST)
            return s;
    return writers::District_Signals().front();
}

struct Lights_Result {
    bool player = false, linked = false, shot = false;
    // The post's entity's states at the two shots.
    std::string states[2];
    int frames = 0;
};
Lights_Result Result;

// The lamp of the main AI world standing at the post, or null.
const DTrafficLamp* Post_Lamp(float x, float y) {
    if (!Main_AI_World)
        return nullptr;
    for (const auto& group : Main_AI_World->traffic.groups)
        for (const DTrafficLamp* lamp : group->lamps)
            for (const DLampModel& m : lamp->models)
                if (m.x == x && m.y == y)
                    return lamp;
    return nullptr;
}

std::string States(const DTrafficLamp* lamp) {
    auto* entity = lamp ? dynamic_cast<Model_Entity_class*>(lamp->models[0].entity) : nullptr;
    const CActions* actions = entity ? entity->Actions() : nullptr;
    if (!actions)
        return "no entity";
    std::string t;
    for (const char* colour : {"red", "yellow", "green"})
        if (actions->GetState(colour))
            t += std::string(t.empty() ? "" : " ") + colour;
    return t;
}

class Lights_Script : public ExecuteObject {
  public:
    Lights_Script() : ExecuteObject(50, "traffic lights script") {}
    void Execute(float dt) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        Result.player = CHand::Local() != nullptr;
        time += dt;
        const writers::District_Signal& post = West_Post();
        const DTrafficLamp* lamp = Post_Lamp(post.x, post.y);
        Result.linked = lamp && lamp->models[0].entity;
        // A shot at FIRST_SHOT and one SHOT_APART later, with the lamp's states then.
        if (taken < 2 && time >= FIRST_SHOT + SHOT_APART * float(taken)) {
            Result.states[taken] = States(lamp);
            shots.Take();
            ++taken;
        } else if (taken == 2) {
            Result.shot = shots.Close_Once_Written();
        }
    }

  private:
    test::Screenshots shots;
    int taken = 0;
    float time = 0;
};

// The pixels of a picture that show a lit head of a colour (below the debug text's lines).
int Lit_Pixels(const std::vector<uint32_t>& picture, bool green) {
    constexpr size_t TEXT_ROWS = 16;
    int count = 0;
    for (size_t i = TEXT_ROWS * WIDTH; i < picture.size(); ++i) {
        const uint32_t p = picture[i];
        const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
        count += green ? (g > 200 && r < 110 && b < 160) : (r > 220 && g < 90 && b < 90);
    }
    return count;
}

} // namespace

TEST(DemoTrafficLightsRun, TheCrossroadsLightShowsAnotherColour20SecondsLater) {
    // 9 m west of the post, a little south of it, facing east; noon with the clock standing;
    // no story, whose opening call would show its window over the light.
    const writers::District_Signal& post = West_Post();
    const std::string settings = "StartTime = 12\nTimeVelocity = 0\nPlayerAngle = 0\nFPSLimit = "
                                 "60\nIntroductionMission = 0\nPlayerX = " +
                                 std::to_string(post.x - 9) +
                                 "\nPlayerY = " + std::to_string(post.y - 1.5f) + "\n";
    test::Demo_Run run(settings);
    if (HasFatalFailure())
        return;
    Result = Lights_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Lights_Script>);
    ASSERT_TRUE(Result.player) << log;
    ASSERT_TRUE(Result.shot) << "frames: " << Result.frames;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_NE(log.find("Reset traffic lights"), std::string::npos);
    EXPECT_TRUE(Result.linked) << "the post's placed entity shows its lamp";
    EXPECT_EQ(Result.states[0], "green");
    EXPECT_EQ(Result.states[1], "red");

    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<uint32_t> first = test::Read_Tga(run.Screens() + "/screen1.tga", w1, h1);
    const std::vector<uint32_t> second = test::Read_Tga(run.Screens() + "/screen2.tga", w2, h2);
    ASSERT_EQ(w1, WIDTH);
    ASSERT_EQ(h1, HEIGHT);
    ASSERT_EQ(w2, WIDTH);
    ASSERT_EQ(h2, HEIGHT);
    EXPECT_GT(test::Differing_Pixels(first, second), 0);
    // The post's green head lit in the first picture, its red one in the second (the other
    // posts of the crossroad are seen from their sides: a sliver of the other colour).
    const int green[2] = {Lit_Pixels(first, true), Lit_Pixels(second, true)};
    const int red[2] = {Lit_Pixels(first, false), Lit_Pixels(second, false)};
    EXPECT_GT(green[0], 50);
    EXPECT_GT(red[1], 50);
    EXPECT_LT(4 * green[1], green[0]);
    EXPECT_LT(4 * red[0], red[1]);
}
