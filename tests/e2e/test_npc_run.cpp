// End to end: the executable's own run (Run_Program) in-process on the demo folder that
// make_demo builds. The scene renderer places the people of the pavement as it draws their
// cell: each must become an NPC human standing alive on the pavement, and stay on it, near
// enough to the player's eye to be drawn at the near detail level. Then one
// is shot from the front (the script hands it the hit as a weapon's shot would): it must die
// with the death its hit asks for and never rise again (its corpse may go by the disappear
// list); and another is pushed hard: it must start to roll.
#include "Main/main_window.h"
#include "run_steps.h"

#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/actions.h"
#include "people/npc.h"
#include "support/test_support.h"
#include "world/placed_entities.h"
#include "writers/demo_city_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 2000;
// Longer than the second after which a body without floor starts to fly.
constexpr int STANDING_FRAMES = 90;
constexpr int AFTER_FRAMES = 20;
constexpr size_t SHOT = 0, PUSHED = 1;

struct Person_State {
    bool found = false, alive = false;
    Vector3D position;
    uint8_t detail = 0;
};

struct Npc_Result {
    std::vector<Person_State> placed, standing;
    bool shot_dead = false, revived = false, pushed_rolling = false;
    std::string shot_actions;
    int frames = 0;
};
Npc_Result Result;

HumanEntity* Person_At(const writers::Demo_City_Prop& person) {
    for (auto& [key, entry] : Placed_Entity_Map()) {
        auto* npc = dynamic_cast<HumanEntity*>(entry.entity);
        if (npc && std::fabs(npc->fields.position.x - person.position.x) < 0.3f &&
            std::fabs(npc->fields.position.y - person.position.y) < 0.3f)
            return npc;
    }
    return nullptr;
}

// The kernel ids of the people where they were placed (0: not found yet).
std::vector<uint32_t> Placed_Ids;

HumanEntity* Person_By_Id(uint32_t id) {
    Base_server* kernel = Current_Kernel();
    return kernel && id ? dynamic_cast<HumanEntity*>(kernel->Find_Execute_By_ID(id)) : nullptr;
}

// The people where they were placed (found by position), or, once placed, by their ids: they
// walk off along the walkways.
std::vector<Person_State> All_People() {
    std::vector<Person_State> states;
    const auto& people = writers::Demo_City_People();
    Placed_Ids.resize(people.size(), 0);
    for (size_t i = 0; i < people.size(); ++i) {
        Person_State s;
        HumanEntity* npc = Placed_Ids[i] ? Person_By_Id(Placed_Ids[i]) : Person_At(people[i]);
        if (npc && !Placed_Ids[i])
            Placed_Ids[i] = npc->Id();
        if (npc) {
            s.found = true;
            s.alive = !(npc->state & HUMAN_DEAD);
            s.position = npc->fields.position;
            s.detail = npc->detail_level;
        }
        states.push_back(s);
    }
    return states;
}

class Npc_Script : public ExecuteObject {
  public:
    Npc_Script() : ExecuteObject(10, "npc script") {}
    void Execute(float) override {
        if (++Result.frames > FRAME_LIMIT) {
            Quit_Requested = true;
            return;
        }
        const auto& people = writers::Demo_City_People();
        switch (step) {
        case 0: {
            std::vector<Person_State> states = All_People();
            if (test::All_Found(states)) {
                Result.placed = states;
                step = 1;
            }
            break;
        }
        case 1:
            if (++waited < STANDING_FRAMES)
                break;
            Result.standing = All_People();
            shot = Person_By_Id(Placed_Ids[SHOT]);
            pushed = Person_By_Id(Placed_Ids[PUSHED]);
            if (!shot || !pushed) {
                Quit_Requested = true;
                break;
            }
            {
                // A shot from straight ahead: the hit runs against the forward axis.
                const Vector3D hit = shot->fields.orientation.Column(0) * -1.0f;
                shot->Damage(1000, &hit, nullptr, nullptr, nullptr, false, 0);
                Result.shot_dead = (shot->state & HUMAN_DEAD) != 0;
                if (shot->Actions())
                    Result.shot_actions = shot->Actions()->GetRunningActionNames();
                pushed->fields.velocity = Vector3D(6, 0, 0);
                pushed->OnTouch(Vector3D(), Vector3D(), 0);
                Result.pushed_rolling = (pushed->state & HUMAN_ROLLING) != 0;
                shot_id = shot->Id();
            }
            waited = 0;
            step = 2;
            break;
        case 2:
            if (++waited < AFTER_FRAMES)
                break;
            {
                // The corpse may have gone by the disappear list already, and a new entity may
                // stand at its old address: it is looked up by its kernel id, never by pointer.
                Base_server* kernel = Current_Kernel();
                auto* body = kernel
                                 ? dynamic_cast<HumanEntity*>(kernel->Find_Execute_By_ID(shot_id))
                                 : nullptr;
                Result.revived = body && !(body->state & HUMAN_DEAD);
            }
            Quit_Requested = true;
            break;
        default:
            break;
        }
    }

  private:
    int step = 0, waited = 0;
    uint32_t shot_id = 0;
    HumanEntity* shot = nullptr;
    HumanEntity* pushed = nullptr;
};

TEST(NpcRun, ThePeopleOfThePavementStandAndOneShotDiesOnePushedRolls) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Npc_Result();
    Placed_Ids.clear();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Npc_Script>);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    const size_t count = writers::Demo_City_People().size();
    ASSERT_EQ(Result.placed.size(), count) << "frames: " << Result.frames << "\n" << log;
    ASSERT_EQ(Result.standing.size(), count);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(testing::Message() << "person " << i);
        const writers::Demo_City_Prop& person = writers::Demo_City_People()[i];
        EXPECT_TRUE(Result.standing[i].found);
        EXPECT_TRUE(Result.standing[i].alive);
        EXPECT_NEAR(Result.standing[i].position.z, person.floor, 0.05f) << "on the pavement";
        // Placed where the cell puts them, then walking at most 1.5 s at a walker's pace.
        EXPECT_NEAR(Result.placed[i].position.x, person.position.x, 0.05f);
        EXPECT_NEAR(Result.placed[i].position.y, person.position.y, 0.05f);
        EXPECT_NEAR(Result.standing[i].position.x, person.position.x, 3.0f);
        EXPECT_NEAR(Result.standing[i].position.y, person.position.y, 3.0f);
        // Within 28 units of the player's eye, the camera of the frame.
        EXPECT_EQ(Result.standing[i].detail, NPC_DETAIL_NEAR);
    }
    EXPECT_TRUE(Result.shot_dead);
    EXPECT_NE(Result.shot_actions.find("death_run_backward"), std::string::npos)
        << Result.shot_actions;
    EXPECT_FALSE(Result.revived);
    EXPECT_TRUE(Result.pushed_rolling);
}

} // namespace
