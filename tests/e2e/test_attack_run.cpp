// End to end: the executable's own run on the demo folder. Once the console has closed after
// "GO!", the player looks down at the pavement and a bandit is spawned with the console's
// "bandit" line; the player then hurts it (the hit tells the people around, the bandit among
// them, through the damage message), and the bandit must turn on the player: attacking, the
// player its target, and it draws its pistol.
#include "Main/main_window.h"
#include "run_steps.h"

#include "behaviour/npc_controller.h"
#include "console/console.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "people/npc.h"
#include "people/player.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 2500;
constexpr int SETTLE_FRAMES = 30, FIGHT_FRAMES = 90;

struct Attack_Result {
    bool found = false, hit = false;
    int state_before = -1, state_after = -1;
    bool player_is_target = false, drew_weapon = false;
    int frames = 0;
};
Attack_Result Result;

HumanEntity* Summoned_Bandit() {
    HumanEntity* found = nullptr;
    if (Base_server* kernel = Current_Kernel())
        kernel->For_Each_Object(
            [](ExecuteObject* o, void* out) {
                HumanEntity* n = HumanEntity::From_Execute(o);
                if (n && std::string(n->Name().Text()).find(" (summoned) the bandit") !=
                             std::string::npos)
                    *static_cast<HumanEntity**>(out) = n;
            },
            &found);
    return found;
}

int State_Of(HumanEntity& n) {
    const Npc_Behaviour_State* s = n.Controller() ? n.Controller()->Behaviour_State() : nullptr;
    return s ? s->number : -1;
}

class Attack_Script : public ExecuteObject {
  public:
    Attack_Script() : ExecuteObject(10, "attack script") {}
    void Execute(float) override {
        if (++Result.frames > FRAME_LIMIT) {
            Quit_Requested = true;
            return;
        }
        CConsole* console = Console_Instance;
        CHand* player = CHand::Local();
        if (!console || !player)
            return;
        player->look_pitch = -0.5f;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED) {
                typist.Open();
                step = 1;
            }
            break;
        case 1:
            if (!typist.Typed(*console))
                break;
            if (++waited == 3)
                test::Press_Key(test::SCANCODE_GRAVE);
            if (waited > 3 && console->State() == CONSOLE_CLOSED) {
                waited = 0;
                step = 2;
            }
            break;
        case 2: {
            HumanEntity* n = Summoned_Bandit();
            if (!n || ++waited < SETTLE_FRAMES)
                break;
            Result.found = true;
            Result.state_before = State_Of(*n);
            // The player hurts it (30 of its 160 to 240 hit points).
            const Vector3D at = n->GetPosition();
            n->Damage(30, &at, player, nullptr, nullptr, false, 0);
            Result.hit = true;
            waited = 0;
            step = 3;
            break;
        }
        case 3: {
            HumanEntity* n = Summoned_Bandit();
            if (!n) {
                Quit_Requested = true;
                break;
            }
            // Watched every frame: a slow frame rate makes the same frames a longer fight,
            // which may already be over (the bandit back to its rounds) by the last one.
            const int state = State_Of(*n);
            if (state == STATE_ATTACKING || Result.state_after != STATE_ATTACKING)
                Result.state_after = state;
            if (state == STATE_ATTACKING)
                if (auto* c = dynamic_cast<NpcController*>(n->Controller()))
                    if (BehaviourState* b = c->Behaviour())
                        Result.player_is_target |= b->GetAttackTarget() == player;
            Result.drew_weapon |= n->weapon != nullptr;
            if (++waited >= FIGHT_FRAMES)
                Quit_Requested = true;
            break;
        }
        default:
            break;
        }
    }

  private:
    int step = 0, waited = 0;
    test::Console_Typist typist{"bandit"};
};

TEST(AttackRun, AHurtBanditTurnsOnThePlayer) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    Result = Attack_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Attack_Script>);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    ASSERT_TRUE(Result.found) << "no bandit; frames " << Result.frames << "\n" << log;
    ASSERT_TRUE(Result.hit);
    EXPECT_EQ(Result.state_before, STATE_NEUTRAL);
    EXPECT_EQ(Result.state_after, STATE_ATTACKING) << log;
    EXPECT_TRUE(Result.player_is_target);
    EXPECT_TRUE(Result.drew_weapon);
}

} // namespace
