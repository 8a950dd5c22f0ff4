// The robot walker's brain in the running game: the final mission's robot guard gets a
// guarding brain that attacks the player on sight and fights as a robot; the robot keeps its brain
// through its saved record; a brainless robot loads back brainless.
#include "people/npc_fixture.h"

#include "behaviour/behaviour_install.h"
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "core/file.h"
#include "people/robot_walker.h"

#include <gtest/gtest.h>

namespace {

class Robot_Brain : public peoplefix::Npc_Floor_Test {
  protected:
    void SetUp() override {
        Npc_Floor_Test::SetUp();
        Install_Npc_Behaviour();
        Install_Robot_Brain();
    }
    CRobot* Robot(const char* name) {
        const Vector3D at(0, 0, 0);
        return new CRobot("human.tkm", name, world.get(), 0, &at, nullptr, 1);
    }
    static BehaviourState* Mind(HumanEntity& n) {
        auto* c = dynamic_cast<NpcController*>(n.Controller());
        return c ? c->Behaviour() : nullptr;
    }
    static std::vector<uint8_t> Saved(HumanEntity& n) {
        std::vector<uint8_t> bytes;
        FileClass f("robot", bytes);
        n.SaveGameEntity(f);
        return bytes;
    }
};

TEST_F(Robot_Brain, TheRobotGuardGuardsAttacksOnSightAndFightsAsARobot) {
    CRobot* robot = Robot("Guard");
    ASSERT_EQ(robot->Controller(), nullptr); // made brainless, as the factory makes it
    ASSERT_TRUE(Npc_Services().make_robot_guard);
    Npc_Services().make_robot_guard(*robot, 0, 5, 75, 75);
    BehaviourState* b = Mind(*robot);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetNpcType(), NPC_TYPE_NEUTRAL);
    EXPECT_EQ(b->flags & (BF_GUARD_AGGRESSIVE | BF_GUARD_WALKS | BF_ATTACK_PLAYER_SEEN),
              BF_GUARD_AGGRESSIVE | BF_GUARD_WALKS | BF_ATTACK_PLAYER_SEEN);
    EXPECT_TRUE(b->Body().Robot());
    // An AI-driven robot cannot be taken by the player.
    robot->TakeControl();
    EXPECT_FALSE(robot->controlled);
    // It fights with a robot's attack (the stance and bursts: test_attack_planning.cpp).
    HumanEntity* foe = Npc("Foe", Vector3D(10, 0, 0), nullptr, NPC_TYPE_COP);
    QueuedRequest q;
    q.state = STATE_ATTACKING;
    q.target = foe;
    q.unconditional = 1;
    ASSERT_TRUE(b->DoSwitch(q));
    Npc_Frames(*robot, 2);
    EXPECT_EQ(b->Current(), STATE_ATTACKING); // armed with its cannons: no panic
    EXPECT_EQ(b->GetAttackTarget(), foe);
    delete foe;
    delete robot;
}

TEST_F(Robot_Brain, TheGuardKeepsItsBrainThroughItsSavedRecord) {
    CRobot* guard = Robot("Guard");
    Npc_Services().make_robot_guard(*guard, 0, 5, 75, 75);
    const std::vector<uint8_t> bytes = Saved(*guard);
    // The load makes the robot again without a brain (the entity factory's robot).
    CRobot* again = Robot("Guard");
    std::vector<uint8_t> copy = bytes;
    FileClass in("robot", FILE_READ | FILE_USER_BUFFER, copy.data(), int(copy.size()));
    again->LoadGameEntity(in);
    EXPECT_EQ(in.Tell(), int(bytes.size())); // every byte read, the end byte last
    ASSERT_NE(Mind(*again), nullptr);
    EXPECT_TRUE(Mind(*again)->flags & BF_GUARD_AGGRESSIVE);
    const auto brain = [](HumanEntity& n) {
        std::vector<uint8_t> out;
        FileClass f("brain", out);
        n.Controller()->Save(f);
        return out;
    };
    EXPECT_EQ(brain(*again), brain(*guard));
    // A robot without a brain (the one the player rides) loads back without one.
    CRobot* ridden = Robot("Ridden");
    const std::vector<uint8_t> plain = Saved(*ridden);
    CRobot* plain_again = Robot("Ridden");
    std::vector<uint8_t> plain_copy = plain;
    FileClass plain_in("robot", FILE_READ | FILE_USER_BUFFER, plain_copy.data(),
                       int(plain_copy.size()));
    plain_again->LoadGameEntity(plain_in);
    EXPECT_EQ(plain_again->Controller(), nullptr);
    for (CRobot* r : {guard, again, ridden, plain_again})
        delete r;
}

} // namespace
