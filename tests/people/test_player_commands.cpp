// The player's commands and messages: weapon selection and fire with the demo pistol through
// the action messages, the replay of an owner's actions on a remote copy delivered through the
// network transport's receive path, and the refusals: no owner's-view message (state 40,
// quick state 41, end 53) and no replayed action reaches the local player, and none reaches a
// remote copy from a player that does not own it.
#include "player_fixture.h"

#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"
#include "writers/demo_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using playerfix::DT;
using playerfix::HOSTILE;
using playerfix::OWNER;
using Player_Commands_Test = playerfix::Player_Test;

TEST_F(Player_Commands_Test, ThePistolIsSelectedOnlyWhenCarriedAndFiresWhileTheTriggerIsHeld) {
    CHand& p = *Player(true);
    CWeapon* view = p.View_Weapon("Pistol");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(p.empty_hand, nullptr);
    EXPECT_EQ(p.held, p.empty_hand);
    // Without a carried pistol the key selects nothing.
    Action(p, input_action::WEAPON_2, true);
    Action(p, input_action::WEAPON_2, false);
    EXPECT_EQ(p.held, p.empty_hand);
    EXPECT_FALSE(p.HasWeapon("Pistol"));

    auto* carried = new CWeapon("Data\\Models\\pistol.tkm", "Pistol", world.get(), 0, nullptr,
                                nullptr, nullptr, 10, 0);
    carried->SetKind("Pistol");
    ASSERT_TRUE(p.AddItem(carried, false, true));
    EXPECT_TRUE(p.HasWeapon("Pistol"));
    view->primary.cartridges = view->primary.capacity = 12;
    Action(p, input_action::WEAPON_2, true);
    Action(p, input_action::WEAPON_2, false);
    ASSERT_EQ(p.held, view);

    // The demo pistol re-arms after each shot: one shot per pull of the trigger.
    for (uint32_t pull = 1; pull <= 2; ++pull) {
        Action(p, input_action::FIRE, true);
        for (int i = 0; i < 45; ++i)
            Frame(p, *view);
        EXPECT_EQ(p.shots, pull);
        EXPECT_EQ(view->primary.cartridges, 12u - pull);
        Action(p, input_action::FIRE, false);
        for (int i = 0; i < 45; ++i)
            Frame(p, *view);
        EXPECT_EQ(p.shots, pull);
    }

    // The empty hand again; then the next weapon in inventory order is the pistol once more.
    Action(p, input_action::NO_WEAPON, true);
    EXPECT_EQ(p.held, p.empty_hand);
    Action(p, input_action::NEXT_WEAPON, true);
    EXPECT_EQ(p.held, view);
    delete carried;
}

TEST_F(Player_Commands_Test, ARemoteCopyReplaysItsOwnersActionsAndNoOneElses) {
    Start_Network();
    CHand& copy = *Player(false);
    copy.owner_player = OWNER;
    ASSERT_TRUE(copy.fields.flags & ENTITY_REPLICATED);
    ASSERT_FALSE(copy.fields.flags & ENTITY_OWNED_HERE);

    struct Case {
        uint32_t from;
        uint8_t number;
        std::vector<Replication_Value> fields;
        bool taken;
        std::function<bool(const CHand&)> changed;
    };
    const auto crouched = [](const CHand& h) { return (h.state & HUMAN_CROUCHED) != 0; };
    const auto moving = [](const CHand& h) { return (h.state & HUMAN_MOVING) != 0; };
    const auto firing = [](const CHand& h) { return h.remote_fire_countdown > 0; };
    const Vector3D there(4, 5, 0.85f);
    const auto placed = [there](const CHand& h) { return h.fields.position == there; };
    const std::vector<Replication_Value> state = {Rep_Vector(there), Rep_Vector({0, 0, 0}),
                                                  Rep_Int('d', copy.Location_Id()),
                                                  Rep_Real(-0.85f), Rep_Int('d', 1000)};
    // From 0: handed to the copy directly, outside any delivery (a local sender).
    const Case cases[] = {
        {0, PLAYER_MESSAGE_CROUCH, {Rep_Real(0)}, false, crouched},
        {HOSTILE, PLAYER_MESSAGE_CROUCH, {Rep_Real(0)}, false, crouched},
        {OWNER, PLAYER_MESSAGE_CROUCH, {Rep_Real(0)}, true, crouched},
        {HOSTILE, PLAYER_MESSAGE_GO, {Rep_Real(1.5f)}, false, moving},
        {OWNER, PLAYER_MESSAGE_GO, {Rep_Real(1.5f)}, true, moving},
        {HOSTILE, PLAYER_MESSAGE_START_FIRE, {Rep_Int('b', 0)}, false, firing},
        {OWNER, PLAYER_MESSAGE_START_FIRE, {Rep_Int('b', 0)}, true, firing},
        {0, PLAYER_MESSAGE_START_FIRE, {Rep_Int('b', 0)}, false, firing},
        {0, MESSAGE_STATE, state, false, placed},
        {HOSTILE, MESSAGE_STATE, state, false, placed},
        {OWNER, MESSAGE_STATE, state, true, placed},
    };
    for (const Case& c : cases) {
        const bool before = c.changed(copy);
        if (c.from == 0) {
            const std::vector<uint8_t> payload = Pack(c.number, c.fields);
            copy.Message(MESSAGE_CHANNEL_GAME, copy.Id(), copy.Id(), payload.data());
        } else {
            Receive(c.from, copy, c.number, c.fields);
        }
        EXPECT_EQ(c.changed(copy) != before, c.taken)
            << "message " << int(c.number) << " from " << c.from;
    }
    // The remote fire ends when its countdown runs out.
    copy.remote_fire_countdown = 3;
    copy.Execute(DT);
    copy.Execute(DT);
    EXPECT_LE(copy.remote_fire_countdown, 1);
}

TEST_F(Player_Commands_Test, TheLocalPlayerTakesNoOwnersViewAndNoReplayFromAnyone) {
    Start_Network();
    CHand& local = *Player(true, Vector3D(1, 2, 0.85f));
    local.owner_player = OWNER;
    const Vector3D start = local.fields.position;
    const std::vector<Replication_Value> state = {Rep_Vector({9, 9, 9}), Rep_Vector({0, 0, 1}),
                                                  Rep_Int('d', local.Location_Id()),
                                                  Rep_Real(-0.85f), Rep_Int('d', 1)};
    const std::vector<Replication_Value> quick = {Rep_Vector({9, 9, 9}), Rep_Vector({0, 0, 1}),
                                                  Rep_Int('d', 1)};
    for (uint32_t from : {OWNER, HOSTILE}) {
        Receive(from, local, MESSAGE_STATE, state);
        Receive(from, local, MESSAGE_QUICK_STATE, quick);
        Receive(from, local, MESSAGE_DESTROY, {});
        Receive(from, local, PLAYER_MESSAGE_CROUCH, {Rep_Real(0)});
        Receive(from, local, PLAYER_MESSAGE_WEAPON, {Rep_Text("Pistol")});
    }
    // The same handed to the player directly, outside any delivery.
    for (uint8_t number : {MESSAGE_STATE, MESSAGE_QUICK_STATE, MESSAGE_DESTROY}) {
        const std::vector<uint8_t> payload =
            Pack(number, number == MESSAGE_STATE         ? state
                         : number == MESSAGE_QUICK_STATE ? quick
                                                         : std::vector<Replication_Value>{});
        ASSERT_FALSE(payload.empty());
        local.Message(MESSAGE_CHANNEL_GAME, local.Id(), local.Id(), payload.data());
    }
    EXPECT_EQ(local.fields.position, start);
    EXPECT_FALSE(local.state & HUMAN_CROUCHED);
    EXPECT_FALSE(local.Has_Flags(EXEC_DELETED));
    EXPECT_EQ(local.held, local.empty_hand);
    const CBodyDesc* root = local.Model() ? local.Model()->GetBodyDesc() : nullptr;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->current_hit_points, root->hit_points);
}

// The owner's hit points in its state take the copy down to them; a value far below the copy's
// (the difference does not fit in 32 bits) still takes it down, never up.
TEST_F(Player_Commands_Test, TheOwnersHitPointsInItsStateLowerTheCopysWhateverTheirDistance) {
    Start_Network();
    struct Case {
        int32_t received;
        bool alive; // the copy's root keeps hit points above zero
    };
    // 0: half the copy's hit points.
    const Case cases[] = {{0, true}, {-50, false}, {INT32_MIN + 1000, false}, {INT32_MIN, false}};
    for (const Case& c : cases) {
        CHand& copy = *Player(false);
        copy.owner_player = OWNER;
        CBodyDesc* root = copy.Model() ? copy.Model()->GetBodyDesc() : nullptr;
        ASSERT_NE(root, nullptr);
        const int32_t full = root->current_hit_points;
        ASSERT_GT(full, 1);
        const int32_t received = c.received ? c.received : full / 2;
        Receive(OWNER, copy, MESSAGE_STATE,
                {Rep_Vector(copy.fields.position), Rep_Vector({0, 0, 0}),
                 Rep_Int('d', copy.Location_Id()), Rep_Real(-0.85f),
                 Rep_Int('d', uint32_t(received))});
        root = copy.Model()->GetBodyDesc();
        EXPECT_LT(root->current_hit_points, full) << "received " << received;
        EXPECT_EQ(root->current_hit_points > 0, c.alive) << "received " << received;
    }
}

} // namespace
