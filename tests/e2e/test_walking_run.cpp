// End to end: the game played on the demo folder that make_demo builds (the executable's own
// run, in-process). The people of the pavement enter the streets' AI world and walk its
// walkways at random: screenshots taken 10 s of game time apart differ, the people stand
// elsewhere in the second than in the first, and the log has no error.
#include "Main/main_window.h"
#include "run_steps.h"

#include "kernel/game_application.h"
#include "people/npc.h"
#include "support/test_support.h"
#include "world/placed_entities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 4000;
// Game seconds after the first frame: the first shot once the people are placed, the second
// 10 s later.
constexpr float FIRST_SHOT = 2, SHOT_APART = 10;

struct Walking_Result {
    std::vector<Vector3D> at[2];
    std::vector<uint32_t> walking[2];
    bool shot = false;
    int frames = 0;
};
Walking_Result Result;

class Walking_Script : public ExecuteObject {
  public:
    Walking_Script() : ExecuteObject(50, "walking script") {}
    void Execute(float dt) override {
        if (!test::Script_Frame(Result.frames, FRAME_LIMIT))
            return;
        time += dt;
        if (taken < 2 && time >= FIRST_SHOT + SHOT_APART * float(taken)) {
            for (auto& [key, entry] : Placed_Entity_Map())
                if (auto* npc = dynamic_cast<HumanEntity*>(entry.entity)) {
                    Result.at[taken].push_back(npc->fields.position);
                    Result.walking[taken].push_back(npc->state & HUMAN_PROGRAM);
                }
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

TEST(WalkingRun, ThePeopleOfThePavementWalkTheWalkways) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Walking_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Walking_Script>);
    ASSERT_TRUE(Result.shot) << "frames: " << Result.frames << "\n" << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    ASSERT_FALSE(Result.at[0].empty()) << "no people placed";
    ASSERT_EQ(Result.at[0].size(), Result.at[1].size());
    int moved = 0, walking = 0;
    for (size_t i = 0; i < Result.at[0].size(); ++i) {
        const Vector3D a = Result.at[0][i], b = Result.at[1][i];
        moved += std::hypot(b.x - a.x, b.y - a.y) > 3.0f;
        walking += Result.walking[1][i] != 0;
    }
    EXPECT_EQ(moved, int(Result.at[0].size())) << "every person walked on";
    EXPECT_GT(walking, 0);

    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<uint32_t> first = test::Read_Tga(run.Screens() + "/screen1.tga", w1, h1);
    const std::vector<uint32_t> second = test::Read_Tga(run.Screens() + "/screen2.tga", w2, h2);
    ASSERT_EQ(w1, WIDTH);
    ASSERT_EQ(w2, WIDTH);
    ASSERT_EQ(h1, h2);
    EXPECT_GT(test::Differing_Pixels(first, second), 0);
}

} // namespace
