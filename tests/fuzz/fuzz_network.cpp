// Fuzz target of what a peer's bytes reach on the network: the packet, bundle and create
// parsers, the host's session data, and the transport's dispatch of a received packet.
//
// Two players live in this process for the whole run, each a kernel with its transport: a
// host and a client joined to it over loopback (player 2). Each holds the same few objects
// at fixed ids: an entity of its own, the other player's own entity as replicated here, a
// plain object and an entity that is not replicated. Input layout:
//   byte 0   bit 0: 0 the packet reaches the host, 1 the client
//   byte 1   bit 0 (host only): from the joined client (2) or from a player not in the
//            session (3); the client hears from the host (1) alone
//   byte 2.. the packet (as a peer sent it), also read as session data
// After the dispatch the rules of what a peer may do are checked against what happened (who
// got which message, under which ids entities were made, who owns what), the objects the
// packet made are deleted and the fixed ones put back as they were.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/entity_view.h"
#include "kernel/message.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"
#include "sys/data_path.h"
#include "sys/net/net_session.h"
#include "sys/net/net_wire.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const WHO = "fuzz_network";
constexpr uint32_t HOST = 1;
constexpr uint32_t CLIENT = 2;
constexpr uint32_t STRANGER = 3;
constexpr uint32_t REPLICATED_HERE = NET_ENTITY_REPLICATED | NET_ENTITY_OWNED_HERE;
constexpr uint32_t INDEX_OWN = 0x10, INDEX_PLAIN = 0x12, INDEX_LOCAL = 0x13;

uint32_t Id(uint32_t player, uint32_t index) {
    return player << 24 | index;
}

// What an object got: sender and target of every received message.
struct Received {
    uint32_t sender, target;
};

class Player;

// A world entity as far as the transport sees one; takes message 45 (a change of owner) the
// way the game's entities do, and reads the other messages' fields.
class Fuzz_Entity : public ExecuteObject, public Entity_View {
  public:
    Fuzz_Entity(const char* name, uint32_t flags_, uint32_t owner_, bool entity)
        : ExecuteObject(50, name), flags(flags_), owner(owner_) {
        if (entity) {
            Set_Type_Bits(EXEC_TYPE_ENTITY);
            Set_Entity_View(this);
        }
    }
    Vector3D Entity_Position() const override { return {0, 0, 0}; }
    float Entity_Radius() const override { return 1.0f; }
    uint32_t Entity_Flags() const override { return flags; }
    void Set_Entity_Flags(uint32_t f) override { flags = f; }
    uint32_t Former_Id() const override { return 0; }
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    uint32_t flags;
    uint32_t owner;
    uint32_t own_player = 0; // the player whose kernel holds it
    std::vector<Received> got;
};

Fuzz_Entity* As_Entity(ExecuteObject* o) {
    return dynamic_cast<Fuzz_Entity*>(o);
}

bool Fuzz_Entity::Message(uint32_t, uint32_t sender, uint32_t target, const uint8_t* payload) {
    got.push_back({sender, target});
    Message_Reader r(payload);
    const uint8_t number = r.Read_Byte();
    if (number == NET_KIND_SET_OWNER && target == Id()) {
        owner = r.Read_Dword();
        if (owner == own_player)
            flags |= NET_ENTITY_OWNED_HERE;
        else
            flags &= ~NET_ENTITY_OWNED_HERE;
        return true;
    }
    // Other messages: fields of every kind, as the entities' handlers read them.
    (void)r.Read_Dword();
    (void)r.Read_Vector();
    String_class text = r.Read_String();
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    if (r.Read_Bytes(bytes, count) && count && !bytes)
        fuzz::Fail(WHO, "a message's byte field has no bytes");
    (void)text;
    return true;
}

// Objects made by create packets, in order, and the players' kernels.
std::vector<ExecuteObject*> g_made;
Player* g_players[2] = {};

uint32_t Hook_Owner(ExecuteObject* o) {
    Fuzz_Entity* e = As_Entity(o);
    return e ? e->owner : o->Id() >> 24;
}
void Hook_Set_Owner(ExecuteObject* o, uint32_t player) {
    if (Fuzz_Entity* e = As_Entity(o))
        e->owner = player;
}
ExecuteObject* Hook_Create(const Net_Create_Record& r) {
    // The model name is a data name of the peer: it must resolve inside the data root, if at
    // all.
    std::string host;
    if (!r.model_file.empty() && sys::Resolve_Data_Path(r.model_file.c_str(), host) &&
        host.compare(0, fuzz::Data_Root().size(), fuzz::Data_Root()) != 0)
        fuzz::Fail(WHO, "a peer's model name resolves outside the data root");
    auto* e = new Fuzz_Entity(r.entity_name.c_str(), 0, 0, true);
    g_made.push_back(e);
    return e;
}

class Player {
  public:
    Player(const char* name, uint32_t number_) : number(number_) {
        Set_Current_Kernel(nullptr);
        kernel = new Base_server(name);
        Set_Current_Kernel(kernel);
        net = new CDirectPlay;
        Set_Current_Kernel(nullptr);
    }
    // At the end of the run: the kernel destroys the transport (which leaves the session) and
    // the objects.
    ~Player() {
        Set_Current_Kernel(kernel);
        delete kernel;
        Set_Current_Kernel(nullptr);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    void Step() {
        Set_Current_Kernel(kernel);
        kernel->Execute(0.0f);
        Set_Current_Kernel(nullptr);
    }
    // The fixed objects, at ids of the player `number` and of the other one.
    void Make_Objects(uint32_t other) {
        Set_Current_Kernel(kernel);
        own = Make("own", REPLICATED_HERE, number, true, Id(number, INDEX_OWN));
        // The other player's own entity, as replicated here.
        theirs = Make("theirs", NET_ENTITY_REPLICATED, other, true, Id(other, INDEX_OWN));
        plain = Make("plain", 0, number, false, Id(number, INDEX_PLAIN));
        local = Make("local", 0, number, true, Id(number, INDEX_LOCAL));
        Set_Current_Kernel(nullptr);
        other_player = other;
    }
    // Puts the fixed objects back as Make_Objects left them.
    void Reset_Objects() {
        const struct {
            Fuzz_Entity* e;
            uint32_t flags, owner;
        } wanted[] = {{own, REPLICATED_HERE, number},
                      {theirs, NET_ENTITY_REPLICATED, other_player},
                      {plain, 0, number},
                      {local, 0, number}};
        for (const auto& w : wanted) {
            w.e->flags = w.flags;
            w.e->owner = w.owner;
            w.e->got.clear();
        }
    }

    Base_server* kernel = nullptr;
    CDirectPlay* net = nullptr;
    uint32_t number;
    uint32_t other_player = 0;
    Fuzz_Entity *own = nullptr, *theirs = nullptr, *plain = nullptr, *local = nullptr;

  private:
    Fuzz_Entity* Make(const char* name, uint32_t flags, uint32_t owner, bool entity, uint32_t id) {
        auto* e = new Fuzz_Entity(name, flags, owner, entity);
        e->own_player = number;
        Set_ID(e, id, true);
        if (e->Id() != id)
            fuzz::Fail(WHO, "a fixed object did not take its id");
        return e;
    }
};

uint16_t Free_Port() {
    sys::Net_Session probe;
    return probe.Host("127.0.0.1", 0, "probe", "p", {}) ? probe.Port() : 0;
}

void Connect(Player& p, bool host, const char* name, Player* other) {
    Settings().Host = host ? 1 : 0;
    Settings().PlayerName.Assign_Text(name);
    if (other)
        p.net->Set_Wait_Pump([other] { other->Step(); });
    Set_Current_Kernel(p.kernel);
    p.net->Connect(0);
    Set_Current_Kernel(nullptr);
}

// The host and the joined client, made once.
bool Make_Players() {
    fuzz::Data_Root();
    Log_Set_Stdout(false);
    Net_Game_Hooks& h = Network_Game_Hooks();
    h = Net_Game_Hooks();
    h.entity_owner = Hook_Owner;
    h.set_entity_owner = Hook_Set_Owner;
    h.create_entity = Hook_Create;
    GameSettings& s = Settings();
    s.IPAddress.Assign_Text("127.0.0.1");
    s.Session.Assign_Text("Fuzz Game");
    s.Connection.Assign_Text("");
    s.World.Assign_Text("loc");
    Network_Connection_Type = 0;

    static Player host("host kernel", HOST);
    static Player client("client kernel", CLIENT);
    for (int attempt = 0; attempt < 5 && !host.net->Connected(); ++attempt) {
        s.IPPort = Free_Port();
        Connect(host, true, "Hoster", nullptr);
    }
    if (!host.net->Connected())
        return false;
    Connect(client, false, "Joiner", &host);
    // The host hears of the client: step both until it has.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host.net->Session().Players().size() < 2 && std::chrono::steady_clock::now() < end) {
        host.Step();
        client.Step();
        std::this_thread::yield();
    }
    if (!client.net->Connected() || client.net->Own_Player() != CLIENT ||
        host.net->Session().Players().size() != 2)
        return false;
    host.Make_Objects(CLIENT);
    client.Make_Objects(HOST);
    g_players[0] = &host;
    g_players[1] = &client;
    return true;
}

Player* Players(int which) {
    static const bool made = Make_Players();
    if (!made)
        fuzz::Fail(WHO, "the host and the client could not be connected over loopback");
    return g_players[which];
}

// Whether `from` may own ids of that range, seen from the player p (the transport's rule).
bool Range_Of(const Player& p, uint32_t from, uint32_t id) {
    const uint32_t range = id >> 24;
    if (range == 0)
        return false;
    if (range == from)
        return true;
    return from == HOST && range != p.number && !p.net->Session().Find_Player(range);
}

// The checks of what a peer may do, after one packet from `from` reached p.
void Check_Rules(Player& p, uint32_t from) {
    for (Fuzz_Entity* e : {p.plain, p.local})
        for (const Received& r : e->got)
            if (r.target != MESSAGE_TO_ALL && r.target != MESSAGE_TO_FIRST)
                fuzz::Fail(WHO, "an object that is not replicated got a peer's message");
    for (Fuzz_Entity* e : {p.own, p.theirs, p.plain, p.local}) {
        for (const Received& r : e->got) {
            if (r.sender == 0)
                continue;
            ExecuteObject* s = p.kernel->Find_Execute_By_ID(r.sender);
            bool made = false;
            for (ExecuteObject* m : g_made)
                made = made || m == s;
            if (!s || made) // an id of nobody, or made by this very packet
                continue;
            if (s == p.plain || s == p.local)
                fuzz::Fail(WHO, "a peer spoke as an object that is not replicated");
            if (s == p.own && (r.target == MESSAGE_TO_ALL || r.target == MESSAGE_TO_FIRST))
                fuzz::Fail(WHO, "a peer spoke to everyone as an entity owned here");
        }
    }
    if (p.own->owner != p.number || !(p.own->flags & NET_ENTITY_OWNED_HERE))
        fuzz::Fail(WHO, "a peer took an entity owned here");
    if (p.theirs->owner != p.other_player && p.theirs->owner != p.number &&
        !p.net->Session().Find_Player(p.theirs->owner))
        fuzz::Fail(WHO, "an entity was handed to a player who is not there");
    if (p.theirs->owner != p.other_player && from != p.other_player)
        fuzz::Fail(WHO, "an entity was re-owned by a player who does not own it");
    for (ExecuteObject* m : g_made) {
        if (!Range_Of(p, from, m->Id()))
            fuzz::Fail(WHO, "a peer made an entity outside its id range");
        if (m->Kernel() != p.kernel)
            fuzz::Fail(WHO, "a peer's entity lives in another kernel");
        uint32_t f = 0;
        if (Entity_View* v = Execute_To_Entity(m, EXEC_TYPE_ENTITY))
            f = v->Entity_Flags();
        if ((f & NET_ENTITY_OWNED_HERE) || !(f & NET_ENTITY_REPLICATED))
            fuzz::Fail(WHO, "a peer's entity is not marked as replicated from elsewhere");
    }
}

// The session data, read as a joining player reads the host's.
void Read_Session(const uint8_t* data, size_t size) {
    Net_Session_Data d;
    if (!Read_Session_Data(data, size, d))
        return;
    if (d.districts.size() > NET_SESSION_MAX_DISTRICTS || d.world.size() >= NET_SESSION_NAME_SLOT ||
        !std::isfinite(d.start_time))
        fuzz::Fail(WHO, "session data beyond its limits was accepted");
    std::string host;
    if (!d.world.empty() && sys::Resolve_Data_Path(d.world.c_str(), host) &&
        host.compare(0, fuzz::Data_Root().size(), fuzz::Data_Root()) != 0)
        fuzz::Fail(WHO, "a session's world name resolves outside the data root");
    // Written again, it reads the same.
    Net_Session_Data again;
    const std::vector<uint8_t> bytes = Write_Session_Data(d);
    if (!Read_Session_Data(bytes.data(), bytes.size(), again) || again.world != d.world ||
        again.districts != d.districts || again.item_mask != d.item_mask ||
        std::memcmp(&again.start_time, &d.start_time, 4) != 0)
        fuzz::Fail(WHO, "session data does not read back as written");
}

// The pure parsers on the packet.
void Parse_All(const uint8_t* data, size_t size) {
    Net_Packet_View packet;
    if (!Parse_Packet(data, size, packet))
        return;
    if (packet.length + NET_PACKET_HEADER != size)
        fuzz::Fail(WHO, "a packet was accepted with another size than its length word");
    std::vector<Net_Bundle_Entry> entries;
    if (Parse_Bundle(packet, entries))
        for (const Net_Bundle_Entry& e : entries)
            if (e.bytes < data || e.bytes + e.size > data + size)
                fuzz::Fail(WHO, "a bundle entry lies outside its packet");
    Net_Create_Record record;
    if (!Parse_Create(packet, record))
        return;
    if (!Net_Is_Safe_Data_Name(record.model_file))
        fuzz::Fail(WHO, "a create packet with an unsafe model name was accepted");
    for (float f : {record.position.x, record.position.y, record.position.z, record.angles.x,
                    record.angles.y, record.angles.z})
        if (!std::isfinite(f))
            fuzz::Fail(WHO, "a create packet with a position or angle that is not finite");
}

// Packet builders for the seeds.
std::vector<uint8_t> Message_Payload(uint8_t number, uint32_t value) {
    sys::Net_Writer w;
    w.U32(9).U8(number).U32(value);
    return std::move(w.Data());
}
std::vector<uint8_t> Packet(uint32_t sender, uint32_t target, const std::vector<uint8_t>& p) {
    return Build_Packet(sender, target, p.data());
}
std::vector<uint8_t> Create_Packet(uint32_t id, const char* model) {
    Net_Create_Record r;
    r.class_mask = 0x40;
    r.entity_name = "crate";
    r.model_file = model;
    r.position = {1, 2, 3};
    return Packet(id, id, Write_Create_Payload(r));
}
std::vector<uint8_t> Bundle(const std::vector<std::vector<uint8_t>>& packets) {
    sys::Net_Writer w;
    w.U32(0).U8(NET_KIND_BUNDLE).U16(uint16_t(packets.size()));
    for (const auto& p : packets)
        w.U32(uint32_t(p.size())).Bytes(p.data(), p.size());
    std::vector<uint8_t> payload = std::move(w.Data());
    const uint32_t n = uint32_t(payload.size());
    for (int i = 0; i < 4; ++i)
        payload[size_t(i)] = uint8_t(n >> (8 * i));
    return Packet(0, 0, payload);
}
fuzz::Seed Seed_For(const char* name, uint8_t to_client, uint8_t stranger,
                    const std::vector<uint8_t>& packet) {
    std::vector<uint8_t> bytes = {to_client, stranger};
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    return {name, bytes};
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const uint32_t client_own = Id(CLIENT, INDEX_OWN), host_own = Id(HOST, INDEX_OWN);
    Net_Session_Data session;
    session.world = "loc";
    session.districts = {"Center", "Docks"};
    session.item_mask = 0xabc;
    session.start_time = 50000.0f;
    return {
        Seed_For("state-of-own-entity", 0, 0,
                 Packet(client_own, client_own, Message_Payload(80, 7))),
        Seed_For("request-to-host-entity", 0, 0,
                 Packet(client_own, host_own, Message_Payload(81, 1))),
        Seed_For("to-all", 0, 0, Packet(0, MESSAGE_TO_ALL, Message_Payload(82, 2))),
        Seed_For("re-own", 0, 0,
                 Packet(client_own, client_own, Message_Payload(NET_KIND_SET_OWNER, HOST))),
        Seed_For("create", 0, 0, Create_Packet(Id(CLIENT, 0x40), "data\\models\\box.tkm")),
        Seed_For("create-stranger", 0, 1, Create_Packet(Id(STRANGER, 0x41), "box.tkm")),
        Seed_For("bundle", 0, 0,
                 Bundle({Packet(client_own, client_own, Message_Payload(80, 3)),
                         Create_Packet(Id(CLIENT, 0x42), "data\\models\\car.tkm")})),
        Seed_For("empty-message", 0, 0, Packet(client_own, client_own, {})),
        Seed_For("host-id", 1, 0, Packet(0, 0, Message_Payload(NET_KIND_HOST_ID, HOST))),
        Seed_For("host-creates-in-free-range", 1, 0,
                 Create_Packet(Id(7, 0x43), "data\\models\\box.tkm")),
        Seed_For("host-re-owns", 1, 0,
                 Packet(host_own, host_own, Message_Payload(NET_KIND_SET_OWNER, CLIENT))),
        Seed_For("session-data", 0, 0, Write_Session_Data(session)),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool to_client = size > 0 && (data[0] & 1);
    const bool stranger = size > 1 && (data[1] & 1);
    const uint8_t* body = size > 2 ? data + 2 : data;
    const size_t body_size = size > 2 ? size - 2 : 0;

    Player& p = *Players(to_client ? 1 : 0); // the data root exists from here on
    Read_Session(body, body_size);
    Parse_All(body, body_size);

    const uint32_t from = to_client ? HOST : (stranger ? STRANGER : CLIENT);
    g_made.clear();
    try {
        Set_Current_Kernel(p.kernel);
        p.net->Dispatch(from, body, body_size);
        Set_Current_Kernel(nullptr);
        Check_Rules(p, from);
        // The packet's own objects go; the fixed ones are put back.
        Set_Current_Kernel(p.kernel);
        for (ExecuteObject* m : g_made)
            Delete_Execute(m);
        Set_Current_Kernel(nullptr);
        g_made.clear();
        // Both players are stepped, so neither connection goes quiet for long.
        Players(0)->Step();
        Players(1)->Step();
        p.Reset_Objects();
    } catch (const Engine_Error& e) {
        std::string what = std::string("unexpected error: ") + e.Text();
        fuzz::Fail(WHO, what.c_str());
    }
    if (!p.net->Connected())
        fuzz::Fail(WHO, "a peer's packet ended the session");
    return 0;
}
