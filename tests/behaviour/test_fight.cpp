// A bandit and a cop fight on a flat test world with the running game's brains: each asked to
// attack the other, both attack, take the other as target, draw their pistols and keep one
// reserved spot each; a saved fighter loads back attacking; a dead target ends the fight.
#include "people/npc_fixture.h"

#include "behaviour/behaviour_install.h"
#include "behaviour/npc_controller.h"
#include "behaviour/offensive.h"
#include "core/file.h"
#include "core/settings.h"
#include "items/weapon.h"

#include <gtest/gtest.h>

namespace {

class Fight : public peoplefix::Npc_Floor_Test {
  protected:
    void SetUp() override {
        Npc_Floor_Test::SetUp();
        Install_Npc_Behaviour();
        saved_obstacles = Settings().UseLineOfFireObstacles;
        Settings().UseLineOfFireObstacles = 1;
        Clear_Reserved_Spots();
    }
    void TearDown() override {
        Clear_Reserved_Spots();
        Settings().UseLineOfFireObstacles = saved_obstacles;
        Npc_Floor_Test::TearDown();
    }
    HumanEntity* Fighter(const char* name, Vector3D at, int type) {
        HumanEntity* n = Npc(name, at, nullptr, type);
        auto* pistol =
            new CWeapon("box.tkm", "Pistol", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
        pistol->SetKind("Pistol");
        pistol->primary.cartridges = 5;
        Carry(*n, *pistol);
        return n;
    }
    static BehaviourState& Mind(HumanEntity& n) {
        return *dynamic_cast<NpcController*>(n.Controller())->Behaviour();
    }
    uint8_t saved_obstacles = 0;
};

TEST_F(Fight, ABanditAndACopTurnOnEachOther) {
    HumanEntity* bandit = Fighter("Bandit", Vector3D(0, 0, 0), NPC_TYPE_BANDIT);
    HumanEntity* cop = Fighter("Cop", Vector3D(8, 0, 0), NPC_TYPE_COP);
    cop->fields.orientation = Matrix3D::Rotation_Z(3.1415927f); // the two face each other
    for (auto [who, whom] : {std::pair{bandit, cop}, std::pair{cop, bandit}}) {
        StateRequest r;
        r.state = STATE_ATTACKING;
        r.reason = "test";
        r.target = whom;
        r.unconditional = true;
        Mind(*who).RequestStateSwitch(r);
    }
    for (int i = 0; i < 60; ++i) {
        bandit->Execute(peoplefix::NPC_DT);
        cop->Execute(peoplefix::NPC_DT);
    }
    for (auto [who, whom] : {std::pair{bandit, cop}, std::pair{cop, bandit}}) {
        EXPECT_EQ(Mind(*who).Current(), STATE_ATTACKING) << who->Name().Text();
        EXPECT_EQ(Mind(*who).GetAttackTarget(), whom) << who->Name().Text();
        EXPECT_NE(who->weapon, nullptr) << who->Name().Text();
    }
    // Each fighter refers to its target once.
    EXPECT_EQ(cop->Referrers().size(), 1u);
    EXPECT_EQ(bandit->Referrers().size(), 1u);
    // One spot each, never two for one fighter.
    ASSERT_EQ(Reserved_Spots().size(), 2u);
    EXPECT_NE(Reserved_Spots()[0]->owner, Reserved_Spots()[1]->owner);
    // A fighter's saved block loads back into a fresh cop, block for block.
    std::vector<uint8_t> bytes;
    {
        FileClass f("npc", bytes);
        cop->Controller()->Save(f);
    }
    HumanEntity* copy = Npc("Copy", Vector3D(20, 20, 0), nullptr, NPC_TYPE_COP);
    FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
    copy->Controller()->Load(in);
    std::vector<uint8_t> again;
    {
        FileClass f("npc", again);
        copy->Controller()->Save(f);
    }
    EXPECT_EQ(again.size(), bytes.size());
    EXPECT_EQ(Mind(*copy).Current(), STATE_ATTACKING);
    delete copy;
    // A dead target ends the fight of its attacker (no targets left).
    delete bandit;
    EXPECT_EQ(Mind(*cop).GetAttackTarget(), nullptr);
    for (int i = 0; i < 3; ++i)
        cop->Execute(peoplefix::NPC_DT);
    EXPECT_EQ(Mind(*cop).Current(), STATE_NEUTRAL);
    EXPECT_EQ(Reserved_Spots().size(), 0u);
    delete cop;
}

} // namespace
