// Shared set-up of the replication tests: models with hit points, packing helpers, and a
// transport that is not connected but takes packets through its receive path (Dispatch), so a
// test can play any peer.
#pragma once

#include "entity/entity_replication.h"
#include "entity_fixture.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"
#include "replication_samples.h"

#include <string>
#include <vector>

namespace repfix {

using namespace entfix;

constexpr uint32_t OWNER = 2;   // the player that owns the copies
constexpr uint32_t HOSTILE = 3; // a player that owns none of them

// Node 0 a body with a hull of `hit_points`, node 1 a link under it, node 2 a second body with
// a hull; the model's root body has `hit_points` too.
inline std::unique_ptr<CModel> Make_Hull_Model(int32_t hit_points = 1000) {
    auto m = Make_Model(Matrix3D::Identity(), {}, {{}});
    for (uint16_t node : {uint16_t(0), uint16_t(2)}) {
        if (node == 2) {
            m->AddNode(new CModelNode(), 0);
            m->SetNodeElement(2, new CGeomObject(), false);
            m->SetNodeParent(2, 0);
        }
        auto* hull = new CBodyDesc();
        hull->hit_points = hull->current_hit_points = hit_points;
        m->SetNodeHull(node, hull, true);
    }
    auto* body = new CBodyDesc();
    body->hit_points = body->current_hit_points = hit_points;
    m->SetBodyDesc(body, true);
    m->name.Assign_Text("data\\models\\crate.tkm");
    return m;
}

inline std::vector<uint8_t> Pack(uint8_t number, const std::vector<Replication_Value>& fields) {
    std::vector<uint8_t> buffer(MESSAGE_BUFFER_SIZE);
    const uint32_t n = Pack_Replication(number, fields, buffer.data(), uint32_t(buffer.size()));
    buffer.resize(n);
    return buffer;
}

// The model entity tests with a transport (not connected) and the replication installed.
class Replication_Test : public Entity_Test {
  protected:
    void SetUp() override {
        Entity_Test::SetUp();
        saved_hooks = Network_Game_Hooks();
        saved_services = Replication_Services();
        net = new CDirectPlay; // registered with the kernel, which deletes it
        Install_Entity_Replication();
        Settings().Multiplayer = 1;
    }
    void TearDown() override {
        Entity_Test::TearDown();
        Network_Game_Hooks() = saved_hooks;
        Replication_Services() = saved_services;
    }
    // A replicated entity on its own hull model: a copy owned by `owner`, or owned here.
    Model_Entity_class* Make_Entity(bool owned_here, uint32_t owner = OWNER,
                                    Vector3D at = {1, 2, 3}) {
        CModel* m = Keep(Make_Hull_Model());
        auto* e = new Model_Entity_class(nullptr, "crate", world.get(), 0, &at, nullptr, m, 10, 0);
        e->fields.flags = (e->fields.flags & ~ENTITY_OWNED_HERE) | ENTITY_REPLICATED |
                          (owned_here ? ENTITY_OWNED_HERE : 0);
        e->owner_player = owned_here ? 0 : owner;
        return e;
    }
    // A packet from `player` as the transport receives it.
    void Receive(uint32_t player, uint32_t sender, uint32_t target,
                 const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> packet = Build_Packet(sender, target, payload.data());
        ASSERT_FALSE(packet.empty());
        net->Dispatch(player, packet.data(), packet.size());
    }
    void Receive(uint32_t player, Model_Entity_class* e, uint8_t number,
                 const std::vector<Replication_Value>& fields) {
        Receive(player, e->Id(), e->Id(), Pack(number, fields));
    }

    CDirectPlay* net = nullptr;
    Net_Game_Hooks saved_hooks;
    Entity_Replication_Services saved_services;
};

} // namespace repfix
