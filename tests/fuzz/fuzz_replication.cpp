// Fuzz target of the entity replication messages: the parser of the kind-2 layouts and the
// model entity's receive side, reached the way a peer reaches them, through the transport's
// dispatch of a received packet.
//
// One kernel with a transport (not connected) lives for the whole run. Each input gets two
// fresh model entities on hull models: a copy owned by player 2 and an entity owned here.
// Input layout:
//   byte 0   bit 0: the packet names the copy (0) or the entity owned here (1) as sender and
//            target; bit 1: it comes from the owner of the copy (player 2) or from player 3
//   byte 1.. the payload; its length word is replaced by the size of the input that is left
//            (at most the kernel's buffer), so mutations reach the fields
// Checked afterwards: a payload that parses packs again into a payload that parses to the same
// fields; a message from player 3 changes neither entity unless it is a request to the owner
// (69, 76) addressed to the entity owned here; a payload that does not parse changes nothing.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"
#include "space/world_space.h"

#include "../entity/replication_samples.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t OWNER = 2;
constexpr uint32_t STRANGER = 3;

std::unique_ptr<CModel> Make_Model() {
    auto m = std::make_unique<CModel>();
    m->AddNode(new CModelNode(), 0);
    m->SetNodeElement(0, new CGeomObject(), false);
    CModelNode* link = m->AddNode(new CModelNode(), 0);
    m->SetNodeElement(link->index, new CLink(), false);
    m->SetNodeParent(link->index, 0);
    CModelNode* lid = m->AddNode(new CModelNode(), 0);
    auto* geom = new CGeomObject();
    geom->name.Assign_Text("lid");
    m->SetNodeElement(lid->index, geom, false);
    m->SetNodeParent(lid->index, 0);
    for (uint16_t node : {uint16_t(0), lid->index}) {
        auto* hull = new CBodyDesc();
        m->SetNodeHull(node, hull, true);
    }
    m->SetBodyDesc(new CBodyDesc(), true);
    m->radius = 1.0f;
    return m;
}

struct World {
    std::unique_ptr<World_Space_class> world;
    Base_server* kernel = nullptr;
    CDirectPlay* net = nullptr;
    World() {
        Log_Set_Stdout(false);
        world = std::make_unique<World_Space_class>("world", nullptr);
        kernel = new Base_server("fuzz kernel");
        Set_Current_Kernel(kernel);
        net = new CDirectPlay;
        Install_Entity_Replication();
        Settings().Multiplayer = 1;
    }
    ~World() {
        Set_Current_Kernel(kernel);
        delete kernel; // with the transport
        Set_Current_Kernel(nullptr);
        world.reset();
        Settings().Multiplayer = 0;
    }
};

World& The_World() {
    static World w;
    return w;
}

bool Same(const Replication_Message& a, const Replication_Message& b) {
    if (a.number != b.number || a.fields.size() != b.fields.size())
        return false;
    for (size_t i = 0; i < a.fields.size(); ++i) {
        const Replication_Value &x = a.fields[i], &y = b.fields[i];
        if (x.letter != y.letter || x.integer != y.integer || x.text != y.text ||
            std::memcmp(&x.real, &y.real, 4) != 0 || std::memcmp(&x.vector, &y.vector, 12) != 0)
            return false;
    }
    return true;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_replication: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + MESSAGE_HEADER_SIZE)
        return 0;
    World& w = The_World();
    Set_Current_Kernel(w.kernel);
    const bool to_mine = data[0] & 1;
    const uint32_t from = (data[0] & 2) ? STRANGER : OWNER;

    std::vector<uint8_t> payload(data + 1, data + std::min<size_t>(size, 1 + MESSAGE_BUFFER_SIZE));
    const uint32_t length = uint32_t(payload.size());
    std::memcpy(payload.data(), &length, 4);

    // The parser alone: what it reads packs again into the same message.
    Replication_Message parsed;
    const bool parses = Parse_Replication(payload.data(), length, parsed);
    if (parses) {
        std::vector<uint8_t> again(MESSAGE_BUFFER_SIZE);
        const uint32_t n =
            Pack_Replication(parsed.number, parsed.fields, again.data(), uint32_t(again.size()));
        Replication_Message back;
        if (n == 0 || !Parse_Replication(again.data(), n, back) || !Same(parsed, back))
            Fail("a parsed message does not pack back into itself");
    }

    // The receive side, as the transport delivers the packet.
    std::unique_ptr<CModel> models[2] = {Make_Model(), Make_Model()};
    Model_Entity_class* copy = new Model_Entity_class(nullptr, "copy", w.world.get(), 0, nullptr,
                                                      nullptr, models[0].get(), 10, 0);
    Model_Entity_class* mine = new Model_Entity_class(nullptr, "mine", w.world.get(), 0, nullptr,
                                                      nullptr, models[1].get(), 10, 0);
    copy->fields.flags = (copy->fields.flags & ~ENTITY_OWNED_HERE) | ENTITY_REPLICATED;
    copy->owner_player = OWNER;
    mine->fields.flags |= ENTITY_REPLICATED | ENTITY_OWNED_HERE;
    const repfix::Entity_Snapshot before[2] = {repfix::Take_Snapshot(copy),
                                               repfix::Take_Snapshot(mine)};
    Model_Entity_class* target = to_mine ? mine : copy;
    const std::vector<uint8_t> packet = Build_Packet(target->Id(), target->Id(), payload.data());
    if (!packet.empty())
        w.net->Dispatch(from, packet.data(), packet.size());

    const bool request = to_mine && parses && (parsed.number == 69 || parsed.number == 76);
    if ((from == STRANGER && !request) || !parses) {
        if (!(repfix::Take_Snapshot(copy) == before[0]) ||
            !(repfix::Take_Snapshot(mine) == before[1]))
            Fail("a message changed an entity it may not change");
    }

    // Put the world back: every object but the transport goes.
    for (Model_Entity_class* e : {copy, mine})
        if (e->Parent())
            e->Detach();
    std::vector<ExecuteObject*> made;
    for (ExecuteObject* o = w.kernel->First_Sleeping(); o; o = Base_server::Next_In_List(o))
        made.push_back(o);
    for (ExecuteObject* o = w.kernel->First_Awake(); o; o = Base_server::Next_In_List(o))
        made.push_back(o);
    for (ExecuteObject* o : made)
        if (o != w.net && !o->Has_Flags(EXEC_DELETED))
            Delete_Execute(o);
    w.kernel->Execute(0);
    return 0;
}

namespace fuzz {

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    for (const Replication_Layout& layout : Replication_Layouts()) {
        const std::vector<Replication_Value> fields = repfix::Sample_Fields(layout);
        std::vector<uint8_t> bytes(MESSAGE_BUFFER_SIZE);
        bytes.resize(Pack_Replication(layout.first, fields, bytes.data(), uint32_t(bytes.size())));
        for (uint8_t head : {0, 1, 2, 3}) {
            Seed s;
            s.name = "message_" + std::to_string(layout.first) + "_" +
                     (layout.letters ? layout.letters : "raw") + "_" + std::to_string(head);
            s.bytes.push_back(head);
            s.bytes.insert(s.bytes.end(), bytes.begin(), bytes.end());
            seeds.push_back(std::move(s));
        }
    }
    return seeds;
}

} // namespace fuzz
