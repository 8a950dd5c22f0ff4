// End to end: the executable's own run (Run_Program) in-process on the demo folder. Once the
// console has closed after "GO!", the player looks down at the pavement, the console is opened
// with the CONSOLE key and "bandit" and Enter are typed one key a frame: one bandit must appear
// where the player looks, take its values and its pistol from the demo's people table, stand
// alive on the floor without a brain, and take a hit (hurt, still standing).
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/body_desc.h"
#include "people/npc.h"
#include "people/people_spawners.h"
#include "people/player.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 2500;
constexpr int STANDING_FRAMES = 60;

struct Spawn_Result {
    bool had_point = false;
    Vector3D point;
    std::vector<std::string> names;
    bool found = false, alive = false, has_brain = false, hurt = false, alive_after_hit = false;
    int32_t brain_type = -1, brain_state = -1;
    Vector3D position;
    std::string type_name, entries;
    int32_t hit_points = 0;
    int summoned = 0;
    std::string console_lines;
    int frames = 0;
};
Spawn_Result Result;

std::vector<HumanEntity*> Summoned() {
    std::vector<HumanEntity*> out;
    if (Base_server* kernel = Current_Kernel())
        kernel->For_Each_Object(
            [](ExecuteObject* o, void* list) {
                HumanEntity* n = HumanEntity::From_Execute(o);
                if (n && std::string(n->Name().Text()).find(" (summoned)") != std::string::npos)
                    static_cast<std::vector<HumanEntity*>*>(list)->push_back(n);
            },
            &out);
    return out;
}

class Spawn_Script : public ExecuteObject {
  public:
    Spawn_Script() : ExecuteObject(10, "spawn script") {}
    void Execute(float) override {
        if (++Result.frames > FRAME_LIMIT) {
            Quit_Requested = true;
            return;
        }
        CConsole* console = Console_Instance;
        if (!console)
            return;
        // The player looks down at the pavement in front of it (its view drifts back to level).
        if (CHand* player = CHand::Local())
            player->look_pitch = -0.5f;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && CHand::Local())
                step = 1;
            break;
        case 1: {
            Space_class* space = nullptr;
            Result.had_point = Spawn_Point(Result.point, space);
            typist.Open();
            ++step;
            break;
        }
        case 2:
            if (Typing(*console))
                break;
            // Where the bandit stands when it is first seen (it walks off at random then).
            for (HumanEntity* p : Summoned())
                if (!seen && std::string(p->Name().Text()).find(" (summoned) the bandit") !=
                                 std::string::npos) {
                    Result.position = p->fields.position;
                    seen = true;
                }
            if (++waited < STANDING_FRAMES)
                break;
            Look_At_Bandit();
            Result.summoned = int(Summoned().size());
            for (int i = 0; i < console->Line_Count() && i < 4; ++i)
                Result.console_lines += std::string(console->Line(i).Text()) + "|";
            Quit_Requested = true;
            break;
        default:
            break;
        }
    }

  private:
    // One key a frame once the console is open; the console is closed after the line. True
    // while the typing goes on.
    bool Typing(const CConsole& console) {
        if (!typist.Typed(console))
            return true;
        // A few frames for the line to run, then the console is closed.
        if (++after_line == 3)
            test::Press_Key(test::SCANCODE_GRAVE);
        return after_line <= 3 || console.State() != CONSOLE_CLOSED;
    }
    void Look_At_Bandit() {
        HumanEntity* n = nullptr;
        for (HumanEntity* p : Summoned()) {
            Result.names.push_back(p->Name().Text());
            if (Result.names.back().find(" (summoned) the bandit") != std::string::npos)
                n = p;
        }
        if (!n)
            return;
        Result.found = true;
        Result.alive = !(n->state & HUMAN_DEAD);
        Result.has_brain = n->Controller() != nullptr;
        if (const Npc_Behaviour_State* st =
                n->Controller() ? n->Controller()->Behaviour_State() : nullptr) {
            Result.brain_type = st->type;
            Result.brain_state = st->number;
        }
        Result.type_name = n->characteristics.name;
        Result.hit_points = int32_t(n->characteristics.Hit_Points());
        if (CInventory* own = n->Inventory())
            for (int i = 0; i < own->Count(); ++i) {
                const DeferredItem* d = own->Deferred_At(i);
                Model_Entity_class* item = own->Real_At(i);
                Result.entries +=
                    std::string(Result.entries.empty() ? "" : ", ") + (d      ? d->name.Text()
                                                                       : item ? item->Name().Text()
                                                                              : "?");
            }
        const int32_t before = n->Model()->Body_Desc()->current_hit_points;
        n->Damage(10, nullptr, nullptr, nullptr, nullptr, false, 0);
        Result.hurt = n->Model()->Body_Desc()->current_hit_points < before;
        Result.alive_after_hit = !(n->state & HUMAN_DEAD);
    }

    int step = 0, waited = 0, after_line = 0;
    bool seen = false;
    test::Console_Typist typist{"bandit"};
};

TEST(SpawnRun, TheConsoleSpawnsABanditWhereThePlayerLooks) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Spawn_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Spawn_Script>);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    ASSERT_TRUE(Result.had_point) << "the player looks at nothing; frames " << Result.frames;
    ASSERT_TRUE(Result.found) << Result.names.size() << " summoned; frames " << Result.frames
                              << "\n"
                              << log;
    EXPECT_NE(Result.names[0].find(" (summoned) the bandit"), std::string::npos) << Result.names[0];
    EXPECT_TRUE(Result.alive);
    // It thinks as a bandit, neutral at first.
    EXPECT_TRUE(Result.has_brain);
    EXPECT_EQ(Result.brain_type, 2);
    EXPECT_EQ(Result.brain_state, 6);
    // Not scattered (a single person), dropped from 2 units above the point looked at; it may
    // have been pushed out of what it stood in.
    EXPECT_NEAR(Result.position.x, Result.point.x, 1.5f);
    EXPECT_NEAR(Result.position.y, Result.point.y, 1.5f);
    EXPECT_LT(Result.position.z, Result.point.z + 1.0f) << "it stands on the floor";
    EXPECT_EQ(Result.type_name, "Bandit");
    // The demo's bandits: 200 hit points spread by a fifth.
    EXPECT_GE(Result.hit_points, 160);
    EXPECT_LE(Result.hit_points, 240);
    EXPECT_NE(Result.entries.find("Pistol, Pistol clip"), std::string::npos) << Result.entries;
    EXPECT_TRUE(Result.hurt);
    EXPECT_TRUE(Result.alive_after_hit);
    EXPECT_EQ(Result.summoned, 1) << Result.console_lines;
}

} // namespace
