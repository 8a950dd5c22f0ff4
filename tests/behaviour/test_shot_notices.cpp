// Shots reach the people they concern in the running game's wiring: a pellet into a wall tells
// the NPCs nearby (message 100), a pellet of the player's held weapon that hits an NPC pushes
// it, a shot on armour worn by an NPC tells the wearer of the attack, and a body hung on a
// parent (seated in a car) puts its behaviour to sleep.
#include "people/npc_fixture.h"

#include "behaviour/behaviour_install.h"
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "physics/dynamic_entity.h"
#include "physics/shots.h"
#include "space/cast_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int SQUARE = 128 * 256 + 128; // the cell over x, y in 0..64

// Records the slots that reach one part of a type.
struct Slot_Log final : BehaviourPart {
    Slot_Log(BehaviourState& b, Part_Id id, std::vector<Npc_Slot_Args>& messages,
             std::vector<Model_Entity_class*>& attackers)
        : BehaviourPart(b, id), messages(messages), attackers(attackers) {}
    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        if (slot == SLOT_MESSAGE)
            messages.push_back(a);
        else if (slot == SLOT_DAMAGED_BY)
            attackers.push_back(a.first);
    }
    std::vector<Npc_Slot_Args>& messages;
    std::vector<Model_Entity_class*>& attackers;
};

// A wall at x = 20 over y in [4, 16], z in [0, 4], facing -x; NPCs stand on the floor z = 0.
class Shot_Notices : public peoplefix::Npc_Floor_Test {
  protected:
    void SetUp() override {
        Npc_Floor_Test::SetUp();
        saved_shots = Shot_Hooks();
        Install_Npc_Behaviour();
        Shot_Hooks().global_hit = [](const Shot_Hit&) {};
        Shot_Hooks().damage_part = [](Model_Entity_class&, uint16_t, int32_t, const Vector3D&,
                                      const Vector3D&, Model_Entity_class*,
                                      Model_Entity_class*) { return false; };
        library->maximum_weapon_value = 100;
        block.polygons.Add_Polygon({{20, 4, 0}, {20, 4, 4}, {20, 16, 4}, {20, 16, 0}});
        block.Finish(Box3D{{0, 0, -10}, {64, 64, 10}});
        world = std::make_unique<World_Space_class>("world", &storage);
        auto* cell = new SubLocation_Space_class(SQUARE, world.get());
        cell->geometry = &block.cell;
        storage.Cell_Table()[SQUARE] = cell;
        world->Cell_Loaded(cell);
    }
    void TearDown() override {
        Shot_Hooks() = saved_shots;
        Npc_Floor_Test::TearDown();
    }
    Dynamic_Entity_class* Gun(const Vector3D& at) {
        return new Dynamic_Entity_class("box.tkm", "gun", world.get(), 0, &at, nullptr, nullptr, 10,
                                        0);
    }
    static NpcBehaviour& Mind(HumanEntity& n) {
        return *static_cast<NpcBehaviour*>(
            dynamic_cast<NpcController*>(n.Controller())->Behaviour());
    }
    // The part `id` of the NPC's type records its messages and attackers.
    void Listen(HumanEntity& n, Part_Id id) {
        Mind(n).Replace_Part(id, std::make_unique<Slot_Log>(Mind(n), id, messages, attackers));
    }

    Shot_Services saved_shots;
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block block;
    std::vector<Npc_Slot_Args> messages;
    std::vector<Model_Entity_class*> attackers;
};

TEST_F(Shot_Notices, AShotIntoAWallNearAnNpcReachesItAsMessage100) {
    HumanEntity* n = Npc("Bystander", Vector3D(15, 14, 0), nullptr, NPC_TYPE_CIVILIAN);
    Listen(*n, PART_FRIGHTENED);
    Dynamic_Entity_class* gun = Gun(Vector3D(2, 10, 1));
    gun->FireProjectiles(1, Vector3D(3, 10, 1), Vector3D(1, 0, 0), true, 40, gun, 50, 0, 0, 0,
                         false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].number, 100);
    EXPECT_EQ(messages[0].first, gun); // the shooter
    EXPECT_TRUE(attackers.empty());
    // A shot that meets nothing tells nobody.
    gun->FireProjectiles(1, Vector3D(3, 30, 1), Vector3D(1, 0, 0), true, 40, gun, 50, 0, 0, 0,
                         false);
    EXPECT_EQ(messages.size(), 1u);
    delete gun;
    delete n;
}

TEST_F(Shot_Notices, OnlyThePlayersHeldWeaponPushesTheNpcItHits) {
    struct Case {
        const char* name;
        bool player, held;
        bool pushed;
    };
    const Case cases[] = {
        {"the player's weapon in hand", true, true, true},
        {"a weapon the player does not hold", true, false, false},
        {"another shooter", false, true, false},
    };
    for (const Case& c : cases) {
        HumanEntity* n = Npc("Target", Vector3D(10, 10, 0), nullptr, NPC_TYPE_CIVILIAN);
        CHuman* shooter = Human("Shooter", Vector3D(1, 10, 0));
        if (c.player)
            shooter->class_bits |= CLASS_PLAYER;
        Dynamic_Entity_class* gun = Gun(Vector3D(2, 10, 1));
        if (c.held)
            shooter->weapon = gun;
        gun->FireProjectiles(1, Vector3D(3, 10, 1), Vector3D(1, 0, 0), true, 15, shooter, 50, 0, 0,
                             0, false);
        NpcBehaviour& mind = Mind(*n);
        if (c.pushed) {
            ASSERT_EQ(mind.queue.size(), 1u) << c.name;
            EXPECT_STREQ(mind.queue[0].reason, "Was pushed") << c.name;
            EXPECT_EQ(mind.queue[0].target, shooter) << c.name;
            // 50 of the body's full hit points decides the level.
            const float share = 50.0f / float(n->Model()->Body_Desc()->hit_points);
            EXPECT_EQ(mind.queue[0].state,
                      share >= 0.1f ? STATE_SERIOUSLY_ANNOYED : STATE_SLIGHTLY_ANNOYED)
                << c.name;
        } else {
            EXPECT_TRUE(mind.queue.empty()) << c.name;
        }
        shooter->weapon = nullptr;
        delete gun;
        delete shooter;
        delete n;
    }
}

TEST_F(Shot_Notices, AShotOnWornArmourTellsTheWearerOfTheAttack) {
    HumanEntity* n = Npc("Wearer", Vector3D(10, 10, 0), nullptr, NPC_TYPE_CIVILIAN);
    Listen(*n, PART_PANIC);
    Model_Entity_class* other = Prop("crate", Vector3D(30, 30, 0));
    ASSERT_NE(Shot_Hooks().tell_attack, nullptr);
    Shot_Hooks().tell_attack(*n, other);
    Shot_Hooks().tell_attack(*n, nullptr); // no shooter: nobody to hold to account
    ASSERT_EQ(attackers.size(), 1u);
    EXPECT_EQ(attackers[0], other);
    // Not an NPC: nothing.
    Shot_Hooks().tell_attack(*other, other);
    EXPECT_EQ(attackers.size(), 1u);
    delete other;
    delete n;
}

TEST_F(Shot_Notices, AnNpcHungOnAParentPutsItsBehaviourToSleep) {
    HumanEntity* n = Npc("Rider", Vector3D(10, 10, 0), nullptr, NPC_TYPE_BANDIT);
    Model_Entity_class* seat = Prop("seat", Vector3D(10, 10, 0));
    NpcBehaviour& mind = Mind(*n);
    ASSERT_FALSE(mind.flags & BF_ASLEEP);
    ASSERT_TRUE(n->AttachTo(seat, 0, true));
    EXPECT_TRUE(mind.flags & BF_ASLEEP);
    EXPECT_EQ(mind.Current(), STATE_NEUTRAL);
    n->Detach();
    delete seat;
    delete n;
}

} // namespace
