// End to end: the living city around the player on the demo folder. Standing at the avenue's
// district square the life zone fills it with people and cars of its district's table; after
// the player has walked 100 m away (a step a frame) the square has left the zone and been
// emptied, so the people and cars about differ; the log has no error. And the actors of the
// demo streets' actors file stand at their posts.
#include "Main/main_window.h"
#include "run_steps.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "kernel/game_application.h"
#include "people/npc.h"
#include "people/player.h"
#include "support/test_support.h"
#include "vehicles/car_entity.h"
#include "writers/ai_world_writer.h"
#include "writers/demo_ai_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 2000;
constexpr float WALK = 100.0f, STEP = 1.0f, NEAR = 40.0f;

struct Living_Result {
    int people[2] = {-1, -1}, cars[2] = {-1, -1};
    int registered[2] = {-1, -1};
    bool walked = false;
    int frames = 0;
};
Living_Result Result;

// The NPCs and cars within NEAR of the point; the people registered in level-0 squares.
void Count(const Vector3D& at, int& people, int& cars, int& registered) {
    people = cars = registered = 0;
    for (HumanEntity* npc : test::Objects_Named_Ending<HumanEntity>(""))
        people += std::hypot(npc->fields.position.x - at.x, npc->fields.position.y - at.y) < NEAR;
    for (CarEntity* car : test::Objects_Named_Ending<CarEntity>(""))
        cars += std::hypot(car->fields.position.x - at.x, car->fields.position.y - at.y) < NEAR;
    if (Main_AI_World && !Main_AI_World->levels.empty())
        for (const DSquare& s : Main_AI_World->levels[0].squares)
            registered += int(s.humans.size() + s.cars.size());
}

class Living_Script : public ExecuteObject {
  public:
    Living_Script() : ExecuteObject(50, "living script") {}
    void Execute(float) override {
        if (!test::Script_Frame(Result.frames, FRAME_LIMIT))
            return;
        CHand* player = CHand::Local();
        if (!player || !Main_AI_World)
            return;
        ++frame;
        if (frame == 2) {
            // Into the middle of the district square (the demo's squares: 20 from (-120, -190)).
            start = Vector3D(-120.0f + (writers::DEMO_AI_DISTRICT_COLUMN + 0.5f) * 20.0f,
                             -190.0f + (writers::DEMO_AI_DISTRICT_ROW + 0.5f) * 20.0f,
                             player->fields.position.z);
            Put(*player, start);
        } else if (frame == 60) {
            Count(player->fields.position, Result.people[0], Result.cars[0], Result.registered[0]);
        } else if (frame > 60 && walked < WALK) {
            walked += STEP;
            Put(*player, start + Vector3D(walked, 0, 0));
        } else if (walked >= WALK && ++after == 30) {
            Count(start, Result.people[1], Result.cars[1], Result.registered[1]);
            Result.walked = true;
            Quit_Requested = true;
        }
    }

  private:
    static void Put(CHand& player, const Vector3D& at) {
        player.fields.position = at;
        static_cast<Space_Entity_class&>(player).Set_Position(at, player.Sphere().radius, nullptr);
    }
    Vector3D start;
    float walked = 0;
    int frame = 0, after = 0;
};

TEST(LivingCityRun, WalkingAwayFromTheDistrictChangesWhoIsAbout) {
    test::Demo_Run run("FPSLimit = 0\n");
    if (HasFatalFailure())
        return;
    Result = Living_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Living_Script>);
    ASSERT_TRUE(Result.walked) << "frames: " << Result.frames << "\n" << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_GT(Result.registered[0], 0) << log;
    EXPECT_GT(Result.people[0] + Result.cars[0], 0);
    EXPECT_NE(Result.people[0] + Result.cars[0], Result.people[1] + Result.cars[1]);
    EXPECT_LT(Result.registered[1], Result.registered[0]);
}

struct Actors_Result {
    // Per demo actor: found, and its distance from its post at the two looks.
    std::vector<bool> found;
    std::vector<float> off[2];
    bool persistent = true, done = false;
    int frames = 0;
};
Actors_Result Posts;

class Actors_Script : public ExecuteObject {
  public:
    Actors_Script() : ExecuteObject(50, "actors script") {}
    void Execute(float) override {
        if (!test::Script_Frame(Posts.frames, FRAME_LIMIT))
            return;
        // Two looks 300 frames apart.
        if (look < 2 && ++frame == 30 + 300 * look) {
            const std::vector<writers::Actor_Place_Desc> places = writers::Demo_Actor_Places();
            Posts.found.assign(places.size(), false);
            Posts.off[look].assign(places.size(), -1.0f);
            for (size_t i = 0; i < places.size(); ++i)
                for (HumanEntity* npc : test::Objects_Named_Ending<HumanEntity>(places[i].name))
                    if (std::string(npc->Name().Text()) == places[i].name) {
                        Posts.found[i] = true;
                        Posts.off[look][i] = std::hypot(npc->fields.position.x - places[i].x,
                                                        npc->fields.position.y - places[i].y);
                        Posts.persistent = Posts.persistent && (npc->fields.flags & 0x1u);
                    }
            if (++look == 2) {
                Posts.done = true;
                Quit_Requested = true;
            }
        }
    }

  private:
    int frame = 0, look = 0;
};

TEST(LivingCityRun, TheDemoActorsStandAtTheirPosts) {
    test::Demo_Run run("FPSLimit = 0\n");
    if (HasFatalFailure())
        return;
    Posts = Actors_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Actors_Script>);
    ASSERT_TRUE(Posts.done) << "frames: " << Posts.frames << "\n" << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    ASSERT_EQ(Posts.found.size(), 2u);
    for (size_t i = 0; i < Posts.found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Posts.found[i]);
        EXPECT_GE(Posts.off[0][i], 0.0f);
        EXPECT_LT(Posts.off[0][i], 1.0f);
        EXPECT_LT(Posts.off[1][i], 1.0f);
    }
    EXPECT_TRUE(Posts.persistent);
}

} // namespace
