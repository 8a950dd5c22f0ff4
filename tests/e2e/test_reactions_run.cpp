// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds. Once the people of the pavement walk, the player, some 20 m west of them,
// fires a burst into the ground before him, as his weapon fires (the shots' world hits tell
// the neighbourhood): the people grow afraid and flee, their distance to the player grows, and
// the engine's listing of their behaviour shows them fleeing (or panicked).
#include "Main/main_window.h"
#include "run_steps.h"

#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "people/npc.h"
#include "people/player.h"
#include "support/test_support.h"
#include "world/placed_entities.h"
#include "writers/demo_city_props.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 1500;
constexpr int WALKING_FRAMES = 60; // the people walk before the shots
constexpr int SHOTS = 12;          // one a frame
constexpr int AFTER_FRAMES = 420;  // watched after the burst
constexpr float SHOT_DAMAGE = 100.0f, SHOT_RANGE = 50.0f;

struct Person {
    float before = 0, after = 0, farthest = 0;
    bool fled = false, panicked = false;
    std::string reasons;
};

struct Reactions_Result {
    std::map<uint32_t, Person> people;
    int frames = 0, shots = 0;
};
Reactions_Result Result;

float Ground_Distance(const Vector3D& a, const Vector3D& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The people of the pavement with a brain.
std::vector<HumanEntity*> People() {
    std::vector<HumanEntity*> people;
    for (auto& [key, entry] : Placed_Entity_Map())
        if (auto* npc = dynamic_cast<HumanEntity*>(entry.entity); npc && npc->Controller())
            people.push_back(npc);
    return people;
}

class Reactions_Script : public ExecuteObject {
  public:
    Reactions_Script() : ExecuteObject(10, "reactions script") {}
    void Execute(float) override {
        if (++Result.frames > FRAME_LIMIT) {
            Quit_Requested = true;
            return;
        }
        CHand* player = CHand::Local();
        if (!player)
            return;
        const std::vector<HumanEntity*> people = People();
        const Vector3D at = player->fields.position;
        switch (step) {
        case 0:
            // The player stands west of the pavement's people, some 20 m from them (the fear of
            // people farther than 15 m makes them flee rather than panic).
            if (waited == 0)
                player->fields.position = Vector3D(-42, -22, at.z);
            if (people.size() < writers::Demo_City_People().size() || ++waited < WALKING_FRAMES)
                break;
            for (HumanEntity* npc : people)
                Result.people[npc->Id()].before = Ground_Distance(npc->fields.position, at);
            step = 1;
            break;
        case 1: {
            // A shot of the player's weapon into the pavement 3 m ahead of him.
            const Vector3D target = at + player->fields.orientation.Column(0) * 3.0f;
            const Vector3D eye = player->Eye_Point();
            player->FireProjectiles(1, eye, target - eye, true, SHOT_RANGE, player, SHOT_DAMAGE, 0,
                                    0, 0, false);
            if (++Result.shots == SHOTS) {
                waited = 0;
                step = 2;
            }
            break;
        }
        case 2:
            for (HumanEntity* npc : people) {
                auto it = Result.people.find(npc->Id());
                if (it == Result.people.end())
                    continue;
                Person& p = it->second;
                p.after = Ground_Distance(npc->fields.position, at);
                p.farthest = std::max(p.farthest, p.after);
                if (const Npc_Behaviour_State* s = npc->Controller()->Behaviour_State()) {
                    p.fled = p.fled || s->number == STATE_FLEEING_SHOWN;
                    p.panicked = p.panicked || s->number == STATE_PANICKED_SHOWN;
                    const std::string seen = s->reason + " (" + std::to_string(s->number) + "/" +
                                             std::to_string(s->activity) + ")";
                    if (p.reasons.find(seen) == std::string::npos)
                        p.reasons += seen + "; ";
                }
            }
            if (++waited >= AFTER_FRAMES)
                Quit_Requested = true;
            break;
        default:
            break;
        }
    }

  private:
    static constexpr int32_t STATE_PANICKED_SHOWN = 0, STATE_FLEEING_SHOWN = 3;
    int step = 0, waited = 0;
};

TEST(ReactionsRun, ShotsIntoThePavementMakeThePeopleFlee) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Reactions_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Reactions_Script>);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    ASSERT_EQ(Result.shots, SHOTS) << "frames: " << Result.frames << "\n" << log;
    ASSERT_GE(Result.people.size(), writers::Demo_City_People().size());
    for (const auto& [id, p] : Result.people) {
        SCOPED_TRACE(testing::Message()
                     << "person " << id << ": " << p.reasons << " from " << p.before << " to "
                     << p.after << " farthest " << p.farthest);
        EXPECT_TRUE(p.fled || p.panicked);
        EXPECT_GT(p.after, p.before + 3.0f);
    }
}

} // namespace
