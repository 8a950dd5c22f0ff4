// Shared set-up of the player tests: the people fixture with the demo items, the weapons'
// and the player's services installed, players made and deleted by the test, and packets
// delivered through the network transport's receive path as if another player sent them.
#pragma once

#include "people_fixture.h"

#include "entity/entity_replication.h"
#include "items/weapon.h"
#include "kernel/message.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"
#include "writers/demo_items.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace playerfix {

constexpr float DT = 1.0f / 30.0f;
constexpr uint32_t OWNER = 2;   // the player that owns the remote copy
constexpr uint32_t HOSTILE = 3; // a player of the session that owns nothing here

class Player_Test : public peoplefix::People_Test {
  protected:
    void SetUp() override {
        People_Test::SetUp();
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_Items(error)) << error;
        saved_weapons = Weapon_Services();
        saved_net = Network_Game_Hooks();
        saved_replication = Replication_Services();
        Install_Inventories();
        Install_Human_Weapon_Services();
        Install_Player();
        saved_player_hooks = Player_Services();
        saved_settings = {Settings().NoResurrect, Settings().Invulnerability};
    }
    void TearDown() override {
        for (CHand* p : players)
            delete p;
        Weapon_Services() = saved_weapons;
        Network_Game_Hooks() = saved_net;
        Replication_Services() = saved_replication;
        Player_Services() = saved_player_hooks;
        Settings().NoResurrect = saved_settings[0];
        Settings().Invulnerability = saved_settings[1];
        People_Test::TearDown();
    }
    CHand* Player(bool local, Vector3D at = Vector3D(0, 0, 0.85f)) {
        auto* p = new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &at, nullptr, nullptr, 10, 0,
                            local);
        players.push_back(p);
        return p;
    }
    static void Action(CHand& p, uint32_t id, bool press) {
        uint8_t payload[16];
        const Message_Arg args[] = {Message_Arg(id | (press ? 0u : INPUT_RELEASE_BIT)),
                                    Message_Arg(1.0f)};
        ASSERT_NE(Pack_Message_Into(payload, sizeof payload, "df", args, 2), 0u);
        p.Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, p.Id(), payload);
    }
    static std::vector<uint8_t> Pack(uint8_t number, const std::vector<Replication_Value>& f) {
        std::vector<uint8_t> buffer(MESSAGE_BUFFER_SIZE);
        buffer.resize(Pack_Replication(number, f, buffer.data(), uint32_t(buffer.size())));
        return buffer;
    }
    // A packet from `from` as the transport receives it, naming the player as sender and
    // target.
    void Receive(uint32_t from, CHand& p, uint8_t number, const std::vector<Replication_Value>& f) {
        const std::vector<uint8_t> payload = Pack(number, f);
        ASSERT_FALSE(payload.empty()) << int(number);
        Receive_Payload(from, p, payload);
    }
    // A payload packed by the test (its length word first), received the same way.
    void Receive_Payload(uint32_t from, CHand& p, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> packet = Build_Packet(p.Id(), p.Id(), payload.data());
        ASSERT_FALSE(packet.empty());
        net->Dispatch(from, packet.data(), packet.size());
    }
    // One frame of the player and of its weapon, which the kernel runs while it is awake.
    static void Frame(CHand& p, CWeapon& weapon) {
        p.Execute(DT);
        if (!weapon.Has_Flags(EXEC_SLEEPING))
            weapon.Execute(DT);
    }
    void Start_Network() {
        net = new CDirectPlay; // registered with the kernel, which deletes it
        Install_Entity_Replication();
        Settings().Multiplayer = 1;
    }

    std::vector<CHand*> players;
    CDirectPlay* net = nullptr;
    Weapon_Services_Hooks saved_weapons;
    Net_Game_Hooks saved_net;
    Entity_Replication_Services saved_replication;
    Player_Hooks saved_player_hooks;
    std::vector<uint8_t> saved_settings;
};

} // namespace playerfix
