// Fuzz target of the global hit record (message 71): its unpacking and replay, reached the way a
// peer reaches them, through the transport's dispatch of a received packet to the "Global
// messaging" object.
//
// One kernel with a transport (not connected), the "Global messaging" object and two entities
// on a hull model live for the whole run: a shooter, a copy owned by player 2, and a target
// owned here. Input layout:
//   byte 0   bit 0: the packet comes from the shooter's owner (player 2, 0) or player 3 (1)
//   byte 1.. the payload; its length word is replaced by the size of the input that is left (at
//            most the kernel's buffer) and its number byte by 71, so mutations reach the fields
// Checked afterwards: a replay sends nothing; a packet from player 3 makes no effect; every
// effect names the target or no entity, the shooter, and a hit kind 0..4.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "entity/global_messaging.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "physics/global_hit.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"
#include "space/world_space.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t OWNER = 2;
constexpr uint32_t STRANGER = 3;

std::unique_ptr<CModel> Make_Model() {
    auto m = std::make_unique<CModel>();
    m->AddNode(new CModelNode(), 0);
    m->SetNodeElement(0, new CGeomObject(), false);
    m->SetNodeHull(0, new CBodyDesc(), true);
    m->SetBodyDesc(new CBodyDesc(), true);
    m->radius = 1.0f;
    return m;
}

int effects = 0;
int sent = 0;
Model_Entity_class* shooter = nullptr;
Model_Entity_class* target = nullptr;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_global_hit: %s\n", what);
    std::abort();
}

void Check(const Shot_Hit& hit) {
    ++effects;
    if ((hit.target && hit.target != target) || hit.shooter != shooter || hit.kind < 0 ||
        hit.kind > HIT_MELEE)
        Fail("a replayed hit names what the record may not name");
}
void Hole(const Shot_Hit& hit, int kind, float, float, float) {
    if (kind < 0 || kind > HIT_DECAL_NO_MATERIAL)
        Fail("a decal kind outside 0..8");
    Check(hit);
}
void Drops(const Shot_Hit& hit, const Hit_Drops&) {
    Check(hit);
}
void Splinters(const Shot_Hit& hit, const Hit_Splinters&) {
    Check(hit);
}
void Count_Send(uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t) {
    ++sent;
}

struct World {
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<CModel> models[2];
    Base_server* kernel = nullptr;
    CDirectPlay* net = nullptr;
    World() {
        Log_Set_Stdout(false);
        world = std::make_unique<World_Space_class>("world", nullptr);
        kernel = new Base_server("fuzz kernel");
        Set_Current_Kernel(kernel);
        net = new CDirectPlay;
        Install_Entity_Replication();
        Install_Global_Hit();
        Settings().Multiplayer = 1;
        new CGlobalMessaging;
        Hit_Effects_Hooks() = {Hole, Drops, Splinters};
        kernel->Hooks().network_send = Count_Send;
        models[0] = Make_Model();
        models[1] = Make_Model();
        shooter = new Model_Entity_class(nullptr, "shooter", world.get(), 0, nullptr, nullptr,
                                         models[0].get(), 10, 0);
        shooter->fields.flags = (shooter->fields.flags & ~ENTITY_OWNED_HERE) | ENTITY_REPLICATED;
        shooter->owner_player = OWNER;
        target = new Model_Entity_class(nullptr, "target", world.get(), 0, nullptr, nullptr,
                                        models[1].get(), 10, 0);
    }
    ~World() {
        Set_Current_Kernel(kernel);
        delete kernel; // with the transport and the entities
        Set_Current_Kernel(nullptr);
        world.reset();
        Settings().Multiplayer = 0;
    }
};

World& The_World() {
    static World w;
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 + MESSAGE_HEADER_SIZE)
        return 0;
    World& w = The_World();
    Set_Current_Kernel(w.kernel);
    const uint32_t from = (data[0] & 1) ? STRANGER : OWNER;
    std::vector<uint8_t> payload(data + 1, data + std::min<size_t>(size, 1 + MESSAGE_BUFFER_SIZE));
    const uint32_t length = uint32_t(payload.size());
    std::memcpy(payload.data(), &length, 4);
    payload[MESSAGE_HEADER_SIZE] = MESSAGE_GLOBAL_HIT;

    effects = sent = 0;
    const std::vector<uint8_t> packet =
        Build_Packet(shooter->Id(), MESSAGE_TO_FIRST, payload.data());
    if (!packet.empty())
        w.net->Dispatch(from, packet.data(), packet.size());
    if (sent != 0)
        Fail("a replayed hit sent a message");
    if (from == STRANGER && effects != 0)
        Fail("a hit from a player that does not own the shooter made effects");
    return 0;
}

namespace fuzz {

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    The_World();
    const uint32_t target_id = target->Id();
    const uint32_t shooter_id = shooter->Id();
    const struct {
        const char* name;
        uint32_t target, part, polygon, water;
    } records[] = {
        {"part", target_id, 0, 0xFFFFFFFFu, 0},
        {"water", 0, 65535, 0xFFFFFFFFu, 1},
        {"no surface", 0, 65535, 0xFFFFFFFFu, 0},
    };
    for (const auto& r : records) {
        std::vector<uint8_t> bytes(MESSAGE_BUFFER_SIZE);
        bytes.resize(Pack_Replication(
            MESSAGE_GLOBAL_HIT,
            {Rep_Int('b', 1), Rep_Int('b', r.water), Rep_Vector({1, 2, 3}), Rep_Int('d', r.target),
             Rep_Vector({1, 0, 0}), Rep_Vector({-1, 0, 0}), Rep_Int('d', shooter_id),
             Rep_Int('d', 1), Rep_Int('d', r.part), Rep_Int('d', r.polygon), Rep_Real(0.5f),
             Rep_Real(0.5f), Rep_Int('d', 0), Rep_Vector({0, 0, 0}), Rep_Int('d', 0),
             Rep_Vector({-0.5f, 0, 0}), Rep_Real(1), Rep_Vector({10, 0, 0})},
            bytes.data(), uint32_t(bytes.size())));
        for (uint8_t head : {0, 1}) {
            Seed s;
            s.name = std::string("hit_") + r.name + "_" + std::to_string(head);
            s.bytes.push_back(head);
            s.bytes.insert(s.bytes.end(), bytes.begin(), bytes.end());
            seeds.push_back(std::move(s));
        }
    }
    return seeds;
}

} // namespace fuzz
