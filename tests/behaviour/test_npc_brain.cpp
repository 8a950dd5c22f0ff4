// The behaviour in the running game's NPC body: every NPC of the people's action table gets a
// controller of its type, game messages reach the behaviour while it lives, a dying NPC in a
// car brakes it, the robot walker keeps its own brain, and a human's best weapon rating.
#include "people/npc_fixture.h"

#include "behaviour/behaviour_install.h"
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "items/weapon.h"
#include "kernel/message.h"
#include "people/robot_walker.h"
#include "physics/contacts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the link between HumanEntity objects and their behaviour once Install_Npc_Behaviour has
// run in SetUp. Each NPC is created after that call, since its controller is looked up right after
// creation. Events then enter by the game's own routes, such as Message, the contact hook, entity
// destruction and Save or Load, and the results are read from the behaviour's queue, its
// remembered entities or a logging part. The last test needs no controller: it rates the weapons a
// human carries.
class Npc_Brain_Test : public peoplefix::Npc_Floor_Test {
  protected:
    void SetUp() override {
        Npc_Floor_Test::SetUp();
        Install_Npc_Behaviour();
    }
};

struct Log_Part final : BehaviourPart {
    Log_Part(BehaviourState& b, std::vector<int>& log)
        : BehaviourPart(b, PART_FRIGHTENED), log(log) {}
    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        if (slot == SLOT_MESSAGE)
            log.push_back(a.number);
    }
    std::vector<int>& log;
};

TEST_F(Npc_Brain_Test, EveryNpcGetsTheControllerOfItsType) {
    // Starts at -1 to include an NPC without a preference, then runs through the types 0 to 3.
    for (int type = -1; type <= 3; ++type) {
        HumanEntity* n = Npc("Passer", Vector3D(0, 0, 0), nullptr, type);
        auto* c = dynamic_cast<NpcController*>(n->Controller());
        ASSERT_NE(c, nullptr) << type;
        // A preference of -1 is a neutral person.
        EXPECT_EQ(c->Type(), type < 0 ? NPC_TYPE_NEUTRAL : type);
        ASSERT_NE(c->Behaviour_State(), nullptr);
        EXPECT_EQ(c->Behaviour_State()->number, STATE_NEUTRAL);
        delete n;
    }
    Vector3D at(0, 0, 0);
    auto* robot = new CRobot("human.tkm", "Walker", world.get(), 0, &at, nullptr, 1);
    EXPECT_EQ(robot->Controller(), nullptr);
    delete robot;
}

TEST_F(Npc_Brain_Test, GameMessagesReachTheBehaviourWhileTheNpcLives) {
    HumanEntity* n = Npc("Listener", Vector3D(0, 0, 0), nullptr, NPC_TYPE_COP);
    auto* c = dynamic_cast<NpcController*>(n->Controller());
    ASSERT_NE(c, nullptr);
    std::vector<int> log;
    // The logging part replaces the one in the frightened slot, so the log shows what got through
    // the entity, the controller and the behaviour together.
    static_cast<NpcBehaviour*>(c->Behaviour())
        ->Replace_Part(PART_FRIGHTENED, std::make_unique<Log_Part>(*c->Behaviour(), log));
    const auto send = [&](uint8_t number, uint32_t word) {
        uint8_t p[9];
        const uint32_t length = 9;
        std::memcpy(p, &length, 4);
        p[4] = number;
        std::memcpy(p + 5, &word, 4);
        // The NPC is both receiver and sender, so the sender's id names a live entity and a
        // refusal can only come from the number, the word or the NPC's state.
        n->Message(MESSAGE_CHANNEL_GAME, n->Id(), n->Id(), p);
    };
    send(103, 0);
    send(101, 0);              // not a behaviour message
    send(8, n->Id());          // the used object: a live entity
    send(8, 0x7fffff);         // names nothing: refused
    send(100, n->Id() + 1000); // names nothing: refused
    // Of the five messages two remain, in the order sent: 103 needs no object, and 8 names the NPC
    // itself.
    EXPECT_EQ(log, (std::vector<int>{103, 8}));
    // The flag is set by hand; the entity still exists, so it is the dead state alone that stops
    // message 104 and leaves the log at two.
    n->state |= HUMAN_DEAD;
    send(104, 0);
    EXPECT_EQ(log.size(), 2u);
    delete n;
}

TEST_F(Npc_Brain_Test, DestroyedEntitiesAreForgotten) {
    HumanEntity* a = Npc("Watcher", Vector3D(0, 0, 0), nullptr, NPC_TYPE_BANDIT);
    HumanEntity* b = Npc("Watched", Vector3D(3, 0, 0), nullptr, NPC_TYPE_CIVILIAN);
    Model_Entity_class* crate = Prop("crate", Vector3D(5, 0, 0));
    BehaviourState& mind = *dynamic_cast<NpcController*>(a->Controller())->Behaviour();
    // The watched NPC is put in every place checked below: the seen list with its count, the
    // object and the partner. Each holds a plain pointer that would dangle after the delete.
    mind.seen = {b};
    mind.visible_count = 1;
    mind.object = mind.partner = b;
    mind.RequestStateSwitch({STATE_FLEEING, "crate", crate, Vector3D(5, 0, 0)});
    ASSERT_EQ(mind.queue.size(), 1u);
    delete crate; // watched since the request named it
    // The whole request is dropped, not just its target, although it also carries a position.
    EXPECT_TRUE(mind.queue.empty());
    delete b;
    // The count has to fall together with the list, or it would claim a seen entity that the list
    // no longer holds.
    EXPECT_TRUE(mind.seen.empty());
    EXPECT_EQ(mind.visible_count, 0);
    EXPECT_EQ(mind.object, nullptr);
    EXPECT_EQ(mind.partner, nullptr);
    delete a;
}

TEST_F(Npc_Brain_Test, AContactPushReachesTheAnnoyedState) {
    HumanEntity* a = Npc("Pushed", Vector3D(0, 0, 0), nullptr, NPC_TYPE_CIVILIAN);
    HumanEntity* b = Npc("Pusher", Vector3D(1, 0, 0), nullptr, NPC_TYPE_NEUTRAL);
    BehaviourState& mind = *dynamic_cast<NpcController*>(a->Controller())->Behaviour();
    // The hook is a plain function pointer, filled in by the installation; a null one would crash
    // the call below.
    ASSERT_NE(Contact_Hooks().tell_hit, nullptr);
    Contact_Hooks().tell_hit(*a, b, 0.2f);
    ASSERT_EQ(mind.queue.size(), 1u);
    EXPECT_EQ(mind.queue[0].state, STATE_SERIOUSLY_ANNOYED);
    EXPECT_STREQ(mind.queue[0].reason, "Was pushed");
    EXPECT_EQ(mind.queue[0].target, b);
    delete b;
    delete a;
}

TEST_F(Npc_Brain_Test, ControllerSavesWithTheNpcAndLoadsItsType) {
    HumanEntity* n = Npc("Keeper", Vector3D(0, 0, 0), nullptr, NPC_TYPE_BANDIT);
    auto* c = dynamic_cast<NpcController*>(n->Controller());
    ASSERT_NE(c, nullptr);
    std::vector<uint8_t> bytes;
    {
        FileClass f("npc", bytes);
        c->Save(f);
    }
    // The second NPC starts as a civilian, so the bandit type found after loading must come from
    // the saved bytes.
    HumanEntity* m = Npc("Keeper", Vector3D(0, 0, 0), nullptr, NPC_TYPE_CIVILIAN);
    auto* d = dynamic_cast<NpcController*>(m->Controller());
    FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
    d->Load(in);
    EXPECT_EQ(d->Type(), NPC_TYPE_BANDIT);
    std::vector<uint8_t> again;
    {
        FileClass f("npc", again);
        d->Save(f);
    }
    // Saving again must give the same bytes, which also covers fields that have no check of their
    // own.
    EXPECT_EQ(again, bytes);
    delete n;
    delete m;
}

TEST_F(Npc_Brain_Test, BestWeaponRatingIsTheBestOfTheCarriedWeapons) {
    CHuman* h = Human();
    // With no weapon carried the rating is zero.
    EXPECT_EQ(h->GetBestWeaponRating(), 0.0f);
    const auto weapon = [&](const char* kind, uint32_t cartridges) {
        auto* w = new CWeapon("box.tkm", kind, world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
        w->SetKind(kind);
        w->primary.cartridges = cartridges;
        Carry(*h, *w);
        return w;
    };
    weapon("Pistol", 5);
    EXPECT_FLOAT_EQ(h->GetBestWeaponRating(), 0.3f);
    // The knife is added to the pistol and the rating stays at 0.3; the shotgun then lifts it to
    // 0.9. The result is thus the highest rating, not the sum or that of the latest weapon.
    weapon("Knife", 0);
    EXPECT_FLOAT_EQ(h->GetBestWeaponRating(), 0.3f);
    weapon("Shotgun", 2);
    EXPECT_FLOAT_EQ(h->GetBestWeaponRating(), 0.9f);
    delete h;
}

} // namespace
