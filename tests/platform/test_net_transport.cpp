// The network transport between whole players over loopback. Every player is a kernel of its
// own with its own transport (and its own UDP socket) in this one process and thread: the test
// runs the kernels' steps in turn, and a connecting transport keeps the others stepping through
// its wait pump, so runs are deterministic without threads. The settings are process-wide:
// each connect sets them for the player that connects. Waits end when the awaited state is
// reached; their limits are generous bounds against a hang, never assertions.
#include "core/console_entry.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/entity_view.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "platform/net_transport.h"
#include "support/test_support.h"
#include "sys/net/net_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr int WAIT_LIMIT_MS = 10000;
constexpr uint32_t CODE_ALL = 0xe0000002u;
constexpr uint32_t CODE_OWNER = 0xf0000002u;
constexpr uint32_t CODE_UPDATE = 0xc0000002u;
constexpr uint32_t REPLICATED_HERE = NET_ENTITY_REPLICATED | NET_ENTITY_OWNED_HERE;

struct Got {
    uint32_t code, sender, target;
    uint8_t number;
    uint32_t value;
};

// A replicated world entity as far as the transport sees one.
class Net_Entity : public ExecuteObject, public Entity_View {
  public:
    Net_Entity(const char* name, uint32_t flags_, uint32_t owner_)
        : ExecuteObject(50, name), flags(flags_), owner(owner_) {
        Set_Type_Bits(EXEC_TYPE_ENTITY);
        Set_Entity_View(this);
    }
    Vector3D Entity_Position() const override { return position; }
    float Entity_Radius() const override { return 1.0f; }
    uint32_t Entity_Flags() const override { return flags; }
    void Set_Entity_Flags(uint32_t f) override { flags = f; }
    uint32_t Former_Id() const override { return 0; }

    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        Message_Reader r(payload);
        Got g{code, sender, target, r.Read_Byte(), r.Read_Dword()};
        got.push_back(g);
        if (g.number == NET_KIND_SET_OWNER && target == Id()) {
            // Message 45: the entity changes hands; it is ours when it names this player.
            owner = g.value;
            CDirectPlay* t = Network_Transport();
            if (t && owner == t->Own_Player())
                flags |= NET_ENTITY_OWNED_HERE;
        }
        return true;
    }

    uint32_t flags;
    uint32_t owner;
    bool attached = false;
    Vector3D position{0, 0, 0};
    std::string model = "data\\models\\box.tkm";
    std::vector<Got> got;
};

Net_Entity* As_Entity(ExecuteObject* o) {
    return dynamic_cast<Net_Entity*>(o);
}

uint32_t Hook_Owner(ExecuteObject* o) {
    Net_Entity* e = As_Entity(o);
    return e ? e->owner : o->Id() >> 24;
}
void Hook_Set_Owner(ExecuteObject* o, uint32_t player) {
    if (Net_Entity* e = As_Entity(o))
        e->owner = player;
}
bool Hook_Attached(ExecuteObject* o) {
    Net_Entity* e = As_Entity(o);
    return e && e->attached;
}
// When set, an announcement is followed by a state message (number 80) to the entity.
bool announce_with_state = false;

void Hook_Send_Create(ExecuteObject* o) {
    Net_Entity* e = As_Entity(o);
    String_class name(e->Name().Text()), model(e->model.c_str());
    Send_Message(Current_Kernel(), CODE_ALL, e->Id(), e->Id(), "bddssvvdd", NET_KIND_CREATE, 0x40,
                 0, name, model, e->position, Vector3D(0, 0, 0), 0, 0);
    if (announce_with_state)
        Send_Message(Current_Kernel(), CODE_ALL, e->Id(), e->Id(), "bd", 80, 0);
    e->flags |= NET_ENTITY_CREATE_SENT;
}
void Hook_Hand_Over(ExecuteObject* o, uint32_t player) {
    Net_Entity* e = As_Entity(o);
    e->owner = player;
    e->flags &= ~NET_ENTITY_OWNED_HERE;
    Send_Message(Current_Kernel(), CODE_ALL, e->Id(), e->Id(), "bd", NET_KIND_SET_OWNER, player);
}
ExecuteObject* Hook_Create(const Net_Create_Record& r) {
    Net_Entity* e = new Net_Entity(r.entity_name.c_str(), 0, 0);
    e->model = r.model_file;
    e->position = r.position;
    return e;
}

// One player: a kernel and its transport.
struct Player {
    Base_server* kernel = nullptr;
    CDirectPlay* net = nullptr;

    explicit Player(const char* name) {
        Set_Current_Kernel(nullptr);
        kernel = new Base_server(name);
        Set_Current_Kernel(kernel);
        net = new CDirectPlay;
        Set_Current_Kernel(nullptr);
    }
    ~Player() {
        Set_Current_Kernel(kernel);
        delete kernel; // destroys the transport and the entities
        Set_Current_Kernel(nullptr);
    }
    void Step() {
        Set_Current_Kernel(kernel);
        kernel->Execute(0.01f);
        Set_Current_Kernel(nullptr);
    }
    // An entity of this player (registered with its kernel, id of its current host byte).
    Net_Entity* Make(const char* name, uint32_t flags) {
        Set_Current_Kernel(kernel);
        Net_Entity* e = new Net_Entity(name, flags, net->Own_Player());
        Set_Current_Kernel(nullptr);
        return e;
    }
    Net_Entity* Find(uint32_t id) const { return As_Entity(kernel->Find_Execute_By_ID(id)); }
    void Announce(Net_Entity* e) {
        Set_Current_Kernel(kernel);
        Hook_Send_Create(e);
        Set_Current_Kernel(nullptr);
    }
    void Draw_Stats() {
        Set_Current_Kernel(kernel);
        net->Draw();
        Set_Current_Kernel(nullptr);
    }
    bool Send(uint32_t code, uint32_t sender, uint32_t target, uint8_t number, uint32_t value) {
        Set_Current_Kernel(kernel);
        bool ok = Send_Message(kernel, code, sender, target, "bd", number, value);
        Set_Current_Kernel(nullptr);
        return ok;
    }
};

class Net_Transport_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_File(root.Host("engine.log").c_str());
        Log_Set_Stdout(false);
        Log_Set_Sink(&Net_Transport_Test::Collect, &log_lines);
        Net_Game_Hooks& h = Network_Game_Hooks();
        h = Net_Game_Hooks();
        h.entity_owner = Hook_Owner;
        h.set_entity_owner = Hook_Set_Owner;
        h.entity_attached = Hook_Attached;
        h.send_create = Hook_Send_Create;
        h.hand_over = Hook_Hand_Over;
        h.create_entity = Hook_Create;
        port = Free_Port();
        GameSettings& s = Settings();
        s.IPAddress.Assign_Text("127.0.0.1");
        s.IPPort = port;
        s.Session.Assign_Text("Test Game");
        s.Connection.Assign_Text("");
        Network_Connection_Type = 0;
    }
    void TearDown() override {
        announce_with_state = false;
        players.clear();
        Network_Game_Hooks() = Net_Game_Hooks();
        Settings().Multiplayer = 0;
        Settings().MultiplayerDistricts.Clear();
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_Stdout(true);
        Log_Set_File(nullptr);
    }
    // A port that is free now (the system's choice for a socket opened and closed at once).
    static uint16_t Free_Port() {
        sys::Net_Session probe;
        return probe.Host("127.0.0.1", 0, "probe", "p", {}) ? probe.Port() : 0;
    }
    static void Collect(const char* text, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    }
    size_t Count_Logged(const std::string& text) const {
        size_t n = 0;
        for (const std::string& line : log_lines)
            n += line == text;
        return n;
    }

    Player& Add(const char* name) {
        players.push_back(std::make_unique<Player>(name));
        return *players.back();
    }
    void Step_All(const Player* except = nullptr) {
        for (auto& p : players)
            if (p.get() != except)
                p->Step();
    }
    bool Wait_For(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_LIMIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Step_All();
            std::this_thread::yield();
        }
        return true;
    }
    void Connect(Player& p, bool host, const char* player_name) {
        Settings().Host = host ? 1 : 0;
        Settings().PlayerName.Assign_Text(player_name);
        p.net->Set_Wait_Pump([this, &p] { Step_All(&p); });
        Set_Current_Kernel(p.kernel);
        p.net->Connect(0);
        Set_Current_Kernel(nullptr);
    }
    // A host with the world settings of the session data.
    Player& Start_Host() {
        Player& h = Add("Host kernel");
        GameSettings& s = Settings();
        s.World.Assign_Text("loc");
        s.MultiplayerDistricts.Clear();
        s.MultiplayerDistricts.Append(Str_Dup("Center"));
        s.MultiplayerDistricts.Append(Str_Dup("Docks"));
        s.StartTime = 50000.0f;
        Network_Item_Mask = 0xabc;
        Connect(h, true, "Hoster");
        // Another program may have taken the free port meanwhile: take another.
        for (int attempt = 0; attempt < 5 && !h.net->Connected(); ++attempt) {
            port = Free_Port();
            Settings().IPPort = port;
            Connect(h, true, "Hoster");
        }
        return h;
    }

    test::Temp_Data_Root root;
    std::vector<std::string> log_lines;
    std::vector<std::unique_ptr<Player>> players;
    uint16_t port = 0;
};

TEST_F(Net_Transport_Test, ClientJoinsGetsTheSessionDataAndTheHostsEntities) {
    Player& host = Start_Host();
    ASSERT_TRUE(host.net->Connected());
    EXPECT_TRUE(host.net->Is_Host());
    EXPECT_EQ(host.kernel->Host_Byte(), 1);
    EXPECT_EQ(Settings().Multiplayer, 1);
    EXPECT_FALSE(Network_Offline);
    Net_Entity* h1 = host.Make("H1", REPLICATED_HERE);
    Net_Entity* local = host.Make("Local", 0);
    Net_Entity* attached = host.Make("Attached", REPLICATED_HERE);
    attached->attached = true;
    Net_Entity* skipped = host.Make("Skipped", REPLICATED_HERE);
    skipped->Set_Flags(NET_EXEC_SKIP);
    EXPECT_EQ(h1->Id() >> 24, 1u);

    // The client's settings differ until the session data arrives.
    Settings().MultiplayerDistricts.Clear();
    Settings().StartTime = 1.0f;
    Settings().World.Assign_Text("other");
    Network_Item_Mask = 0;
    Player& client = Add("Client kernel");
    Connect(client, false, "Joiner");
    ASSERT_TRUE(client.net->Connected());
    EXPECT_FALSE(client.net->Is_Host());
    EXPECT_EQ(client.net->Own_Player(), 2u);
    EXPECT_EQ(client.kernel->Host_Byte(), 2);
    EXPECT_STREQ(client.net->Session_World().Text(), "loc");
    ASSERT_EQ(Settings().MultiplayerDistricts.Count(), 2);
    EXPECT_STREQ(Settings().MultiplayerDistricts[1], "Docks");
    EXPECT_EQ(Settings().StartTime, 50000.0f);
    EXPECT_EQ(Network_Item_Mask, 0xabcu);
    EXPECT_STREQ(host.net->GetPlayerName(2), "Joiner");
    EXPECT_STREQ(client.net->GetPlayerName(1), "Hoster");
    EXPECT_EQ(client.net->GetPlayerName(7), nullptr);

    // The host announces what it owns to the newcomer.
    ASSERT_TRUE(Wait_For([&] { return client.Find(h1->Id()) != nullptr; }));
    Net_Entity* copy = client.Find(h1->Id());
    EXPECT_STREQ(copy->Name().Text(), "H1");
    EXPECT_EQ(copy->model, "data\\models\\box.tkm");
    EXPECT_EQ(copy->flags & REPLICATED_HERE, NET_ENTITY_REPLICATED);
    EXPECT_EQ(copy->owner, 1u);
    EXPECT_EQ(Count_Logged("  player \"Joiner\" created\n"), 1u);
    EXPECT_EQ(client.net->Host_Player(), 1u);
    // Not announced: a local entity, an attached one, one with the skip flag.
    Step_All();
    EXPECT_EQ(client.Find(local->Id()), nullptr);
    EXPECT_EQ(client.Find(attached->Id()), nullptr);
    EXPECT_EQ(client.Find(skipped->Id()), nullptr);
}

// While the players tell a newcomer what they own, everything they send goes to the newcomer
// alone, even a message coded for everyone.
TEST_F(Net_Transport_Test, AnnouncementsToANewcomerGoToItAlone) {
    announce_with_state = true;
    Player& host = Start_Host();
    Net_Entity* h1 = host.Make("H1", REPLICATED_HERE);
    Player& a = Add("A kernel");
    Connect(a, false, "A");
    ASSERT_TRUE(Wait_For([&] { return a.Find(h1->Id()) && !a.Find(h1->Id())->got.empty(); }));
    Net_Entity* a1 = a.Make("A1", REPLICATED_HERE);
    Player& b = Add("B kernel");
    Connect(b, false, "B");
    ASSERT_TRUE(Wait_For([&] {
        return b.Find(h1->Id()) && !b.Find(h1->Id())->got.empty() && b.Find(a1->Id()) &&
               !b.Find(a1->Id())->got.empty();
    }));
    // A marker from the host to all, after which a wrongly sent state message would be in.
    host.Send(CODE_ALL, h1->Id(), h1->Id(), 74, 0);
    ASSERT_TRUE(Wait_For([&] { return a.Find(h1->Id())->got.size() >= 2; }));
    EXPECT_EQ(a.Find(h1->Id())->got.size(), 2u); // its own announcement's state and the marker
    EXPECT_EQ(host.Find(a1->Id()), nullptr);     // A told only B about A1
}

TEST_F(Net_Transport_Test, MessagesCrossBothWaysInOrderAndOwnerMessagesReachOnlyTheOwner) {
    Player& host = Start_Host();
    Player& a = Add("A kernel");
    Connect(a, false, "A");
    Player& b = Add("B kernel");
    Connect(b, false, "B");
    ASSERT_EQ(b.net->Own_Player(), 3u);
    Net_Entity* h1 = host.Make("H1", REPLICATED_HERE);
    Net_Entity* a1 = a.Make("A1", REPLICATED_HERE);
    Net_Entity* b1 = b.Make("B1", REPLICATED_HERE);
    host.Announce(h1);
    a.Announce(a1);
    b.Announce(b1);
    ASSERT_TRUE(Wait_For([&] {
        return a.Find(h1->Id()) && b.Find(h1->Id()) && host.Find(a1->Id()) && b.Find(a1->Id()) &&
               host.Find(b1->Id()) && a.Find(b1->Id());
    }));
    EXPECT_EQ(host.Find(b1->Id())->owner, 3u);

    const uint32_t n = 50;
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_TRUE(host.Send(CODE_ALL, h1->Id(), h1->Id(), 70, i));
        ASSERT_TRUE(a.Send(CODE_ALL, a1->Id(), a1->Id(), 70, 1000 + i));
    }
    ASSERT_TRUE(Wait_For([&] {
        return a.Find(h1->Id())->got.size() == n && b.Find(h1->Id())->got.size() == n &&
               host.Find(a1->Id())->got.size() == n && b.Find(a1->Id())->got.size() == n;
    }));
    for (uint32_t i = 0; i < n; ++i) {
        const Got& g = a.Find(h1->Id())->got[i];
        EXPECT_EQ(g.code, 2u); // local receivers see the channel
        EXPECT_EQ(g.sender, h1->Id());
        EXPECT_EQ(g.value, i);
        EXPECT_EQ(host.Find(a1->Id())->got[i].value, 1000 + i);
    }
    EXPECT_TRUE(h1->got.empty()); // the sender applies its change itself

    // A asks the owner of B1 (player 3) alone; then a marker to all, which a wrong delivery
    // would follow.
    ASSERT_TRUE(a.Send(CODE_OWNER, b1->Id(), b1->Id(), 73, 7));
    ASSERT_TRUE(a.Send(CODE_ALL, a1->Id(), a1->Id(), 74, 8));
    ASSERT_TRUE(Wait_For([&] {
        return host.Find(a1->Id())->got.size() == n + 1 && b.Find(a1->Id())->got.size() == n + 1;
    }));
    ASSERT_EQ(b1->got.size(), 1u);
    EXPECT_EQ(b1->got[0].number, 73);
    EXPECT_EQ(b1->got[0].sender, b1->Id());
    EXPECT_TRUE(host.Find(b1->Id())->got.empty());
    // An owner-only message whose sender names no entity goes to everyone.
    ASSERT_TRUE(a.Send(CODE_OWNER, (2u << 24) | 0x7000, MESSAGE_TO_ALL, 76, 9));
    ASSERT_TRUE(
        Wait_For([&] { return !h1->got.empty() && !b1->got.empty() && b1->got.size() == 2; }));
    EXPECT_EQ(h1->got.back().number, 76);
}

TEST_F(Net_Transport_Test, LeaverHandsOverItsEntitiesAndTheRestIsDeleted) {
    Player& host = Start_Host();
    Player& a = Add("A kernel");
    Connect(a, false, "A");
    Player& b = Add("B kernel");
    Connect(b, false, "B");
    Net_Entity* h1 = host.Make("H1", REPLICATED_HERE);
    Net_Entity* b1 = b.Make("B1", REPLICATED_HERE);
    Net_Entity* b2 = b.Make("B2", REPLICATED_HERE);
    b2->Set_Flags(NET_EXEC_SKIP); // not handed over: deleted with its owner
    host.Announce(h1);
    b.Announce(b1);
    b.Announce(b2);
    uint32_t id1 = b1->Id(), id2 = b2->Id();
    ASSERT_TRUE(Wait_For([&] {
        return host.Find(id2) && a.Find(id2) && b.Find(h1->Id()) && host.Find(id1) && a.Find(id1);
    }));

    Set_Current_Kernel(b.kernel);
    b.net->Set_Wait_Pump([&] {
        host.Step();
        a.Step();
    });
    b.net->CloseSession();
    Set_Current_Kernel(nullptr);
    EXPECT_FALSE(b.net->Connected());
    EXPECT_EQ(Settings().Multiplayer, 0);
    EXPECT_TRUE(Network_Offline);

    ASSERT_TRUE(Wait_For([&] {
        return host.Find(id2) == nullptr && a.Find(id2) == nullptr && b.Find(h1->Id()) == nullptr;
    }));
    EXPECT_EQ(Count_Logged("  player \"B\" destroyed\n"), 2u); // on the host and on A
    ASSERT_NE(host.Find(id1), nullptr);
    EXPECT_EQ(host.Find(id1)->owner, 1u);
    EXPECT_TRUE(host.Find(id1)->flags & NET_ENTITY_OWNED_HERE);
    ASSERT_NE(a.Find(id1), nullptr);
    EXPECT_EQ(a.Find(id1)->owner, 1u);

    // B's number is free, but its range is still held by what the host took over: a
    // newcomer gets the next free number.
    Player& c = Add("C kernel");
    Connect(c, false, "C");
    ASSERT_TRUE(c.net->Connected());
    EXPECT_EQ(c.net->Own_Player(), 4u);
    // The host announces the entity it took over, under the departed player's range.
    ASSERT_TRUE(Wait_For([&] { return c.Find(id1) != nullptr; }));
    EXPECT_EQ(c.Find(id1)->owner, 1u);
}

TEST_F(Net_Transport_Test, ClientSeesTheSessionLostWhenTheHostGoes) {
    Player& host = Start_Host();
    Player& a = Add("A kernel");
    Connect(a, false, "A");
    Net_Entity* h1 = host.Make("H1", REPLICATED_HERE);
    host.Announce(h1);
    uint32_t id = h1->Id();
    ASSERT_TRUE(Wait_For([&] { return a.Find(id) != nullptr; }));
    Set_Current_Kernel(host.kernel);
    host.net->Set_Wait_Pump([&] { a.Step(); });
    host.net->CloseSession();
    Set_Current_Kernel(nullptr);
    ASSERT_TRUE(Wait_For([&] { return !a.net->Connected(); }));
    EXPECT_EQ(Count_Logged("  session lost\n"), 1u);
    Step_All();
    EXPECT_EQ(a.Find(id), nullptr); // another player's entity goes with the session
}

TEST_F(Net_Transport_Test, ConnectFailures) {
    Player& p = Add("Lonely kernel");
    Settings().Session.Assign_Text("Nobody hosts this");
    Connect(p, false, "A");
    EXPECT_FALSE(p.net->Connected());
    EXPECT_EQ(Settings().Multiplayer, 0);
    EXPECT_TRUE(Network_Offline);
    EXPECT_EQ(Count_Logged("  connection failed\n"), 1u);

    Network_Connection_Type = NET_CONNECTION_IPX;
    Connect(p, true, "A");
    EXPECT_FALSE(p.net->Connected());
    Network_Connection_Type = 0;
    Settings().Connection.Assign_Text("Modem");
    Connect(p, true, "A");
    EXPECT_FALSE(p.net->Connected());
    EXPECT_EQ(Count_Logged("  connection failed\n"), 3u);
    Settings().Connection.Assign_Text(NET_CONNECTION_NAME);
    Connect(p, true, "A");
    EXPECT_TRUE(p.net->Connected());
}

// A client joining a host whose session data is not valid does not connect.
TEST_F(Net_Transport_Test, JoiningAHostWithBadSessionDataFails) {
    sys::Net_Session fake;
    ASSERT_TRUE(fake.Host("127.0.0.1", port, "Test Game", "Fake", std::vector<uint8_t>(100, 1)));
    Player& p = Add("Client kernel");
    Settings().Host = 0;
    Settings().PlayerName.Assign_Text("A");
    p.net->Set_Wait_Pump([&] {
        sys::Net_Event e;
        while (fake.Poll(e)) {
        }
    });
    Set_Current_Kernel(p.kernel);
    p.net->Connect(0);
    Set_Current_Kernel(nullptr);
    EXPECT_FALSE(p.net->Connected());
    EXPECT_EQ(Count_Logged("  connection failed\n"), 1u);
}

TEST_F(Net_Transport_Test, ListingsAndSelection) {
    Player& host = Start_Host();
    Player& a = Add("A kernel");
    a.net->Set_Wait_Pump([&] { host.Step(); });
    Set_Current_Kernel(a.kernel);
    std::vector<Net_Session_Entry> list;
    a.net->EnumSessions(&list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Test Game");
    EXPECT_EQ(list[0].text, "Test Game, 1 player\n");
    EXPECT_EQ(Count_Logged(" *1: Test Game, 1 player\n"), 1u);
    Settings().Session.Assign_Text("");
    a.net->SelectSession(2);
    EXPECT_EQ(Count_Logged("  session is not available\n"), 1u);
    a.net->SelectSession(1);
    EXPECT_STREQ(Settings().Session.Text(), "Test Game");

    std::vector<std::string> connections;
    int available = 0;
    a.net->EnumConnections(&connections, &available);
    EXPECT_EQ(connections, std::vector<std::string>{NET_CONNECTION_NAME});
    EXPECT_EQ(available, NET_CONNECTION_TCPIP);
    for (int bad : {0, 2})
        a.net->SelectConnection(bad);
    EXPECT_EQ(Count_Logged("  connection is not available\n"), 2u);
    Network_Connection_Type = NET_CONNECTION_TCPIP;
    a.net->SelectConnection(1);
    EXPECT_STREQ(Settings().Connection.Text(), NET_CONNECTION_NAME);
    EXPECT_EQ(Network_Connection_Type, 0);
    Set_Current_Kernel(nullptr);
}

// A console that keeps what it is given.
class Recording_Console : public CConsoleBase {
  public:
    void Print(const String_class& text) override { printed += text.Text(); }
    void PrintColored(const String_class& text, int) override { printed += text.Text(); }
    std::string printed;
};

// The transport outlives the game object and its console across a restart: its lines go to
// the console the running game has at the time of each line.
TEST_F(Net_Transport_Test, LinesGoToTheRunningGamesConsole) {
    Player& a = Add("A kernel");
    Recording_Console first, second;
    Set_Current_Kernel(a.kernel);
    Game_Console = &first;
    a.net->SelectConnection(0);
    Game_Console = &second; // the game restarted with a new console
    a.net->SelectConnection(0);
    Game_Console = nullptr;
    a.net->SelectConnection(0);
    Set_Current_Kernel(nullptr);
    EXPECT_EQ(first.printed, "  connection is not available\n");
    EXPECT_EQ(second.printed, "  connection is not available\n");
    EXPECT_EQ(Count_Logged("  connection is not available\n"), 1u); // no console: the log
}

TEST_F(Net_Transport_Test, ConsoleCommandsSetTheSettingsAndConnect) {
    CConsoleBase console;
    Register_Network_Console_Commands(&console);
    auto run = [&](const char* name, ConsoleValue v) {
        ConsoleEntry* e = console.Find_Entry(name);
        ASSERT_NE(e, nullptr) << name;
        ASSERT_NE(e->handler, nullptr) << name;
        if (e->kind == CONSOLE_STRING) {
            Memory_Delete(e->value.Text());
            e->value = v;
        } else if (e->kind == CONSOLE_INTEGER) {
            e->value = v;
        }
        e->handler(&e->value, e->extra);
    };
    EXPECT_EQ(console.Entries().Count(), 11);
    run("SetPort", ConsoleValue::From_Int(port));
    EXPECT_EQ(Settings().IPPort, port);
    run("SetAddress", ConsoleValue::From_Text(Str_Dup("127.0.0.1")));
    EXPECT_STREQ(Settings().IPAddress.Text(), "127.0.0.1");
    run("SetPlayerName", ConsoleValue::From_Text(Str_Dup("Console player")));
    EXPECT_STREQ(Settings().PlayerName.Text(), "Console player");
    run("SetSessionName", ConsoleValue::From_Text(Str_Dup("Console game")));
    EXPECT_STREQ(Settings().Session.Text(), "Console game");

    Player& p = Add("Console kernel");
    Set_Current_Kernel(p.kernel);
    run("Join", ConsoleValue()); // nobody hosts "Console game"
    EXPECT_EQ(Settings().Host, 0);
    EXPECT_FALSE(p.net->Connected());
    run("Host", ConsoleValue());
    EXPECT_EQ(Settings().Host, 1);
    EXPECT_TRUE(p.net->Connected());
    EXPECT_STREQ(p.net->GetPlayerName(1), "Console player");
    run("CloseSession", ConsoleValue());
    EXPECT_FALSE(p.net->Connected());
    run("SelectSession", ConsoleValue::From_Int(5));
    EXPECT_EQ(Count_Logged("  session is not available\n"), 1u);
    Set_Current_Kernel(nullptr);
}

// Empty names give neutral texts, never the computer's or the user's name.
TEST_F(Net_Transport_Test, EmptyNamesDefaultToNeutralTexts) {
    Settings().Session.Assign_Text("");
    Player& host = Add("Host kernel");
    Connect(host, true, "");
    ASSERT_TRUE(host.net->Connected());
    EXPECT_EQ(host.net->Session().Session_Name(), NET_DEFAULT_SESSION_NAME);
    EXPECT_STREQ(host.net->GetPlayerName(1), NET_DEFAULT_PLAYER_NAME);
    Settings().Session.Assign_Text(NET_DEFAULT_SESSION_NAME);
    Player& a = Add("A kernel");
    Connect(a, false, "");
    ASSERT_TRUE(a.net->Connected());
    EXPECT_STREQ(host.net->GetPlayerName(2), NET_DEFAULT_PLAYER_NAME);
}

TEST_F(Net_Transport_Test, AutoConnectCountsUnpausedFramesAndDrawShowsTheStatistics) {
    Player& host = Add("Host kernel");
    Settings().Host = 1;
    Settings().PlayerName.Assign_Text("H");
    host.net->Connect(3);
    EXPECT_FALSE(host.net->Connected());
    host.Step();
    host.kernel->Sleep_All(); // paused frames do not count
    host.Step();
    host.Step();
    EXPECT_FALSE(host.net->Connected());
    host.kernel->Wake_All();
    host.Step();
    EXPECT_FALSE(host.net->Connected());
    host.Step();
    EXPECT_TRUE(host.net->Connected());

    static std::vector<std::string> drawn;
    drawn.clear();
    Network_Game_Hooks().draw_text = [](int x, int y, const char* text) {
        drawn.push_back(std::to_string(x) + "," + std::to_string(y) + " " + text);
    };
    Player& a = Add("A kernel");
    Connect(a, false, "A");
    Net_Entity* h1 = host.Make("H1", REPLICATED_HERE);
    host.Announce(h1);
    ASSERT_TRUE(Wait_For([&] { return a.Find(h1->Id()) != nullptr; }));
    host.Draw_Stats();
    a.Draw_Stats();
    host.Send(CODE_ALL, h1->Id(), h1->Id(), 70, 1);
    host.Send(CODE_ALL, h1->Id(), h1->Id(), 70, 2);
    EXPECT_EQ(host.net->Packets_Sent(), 2u);
    EXPECT_EQ(host.net->Bytes_Sent(), 18u);
    ASSERT_TRUE(Wait_For([&] { return a.Find(h1->Id())->got.size() == 2; }));
    EXPECT_EQ(a.net->Packets_Received(), 2u);
    EXPECT_EQ(a.net->Bytes_Received(), 18u);
    Settings().DebugInfo = 1;
    a.Draw_Stats();
    Settings().DebugInfo = 0;
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], "350,200 DPlay S/R per frm.: 0/2 0/18");
    EXPECT_EQ(drawn[1].rfind("350,210 DPlay S/R queue: ", 0), 0u);
    EXPECT_EQ(a.net->Packets_Received(), 0u); // zeroed by the drawing
}

// Updates (no guaranteed bit) wait while the send queue is full and the newest replaces the
// older; guaranteed messages are never dropped and overtake nothing.
TEST_F(Net_Transport_Test, UpdatesAreCoalescedGuaranteedMessagesNeverDropped) {
    Player& host = Start_Host();
    Player& a = Add("A kernel");
    Connect(a, false, "A");
    Net_Entity* h1 = host.Make("H1", REPLICATED_HERE);
    host.Announce(h1);
    ASSERT_TRUE(Wait_For(
        [&] { return a.Find(h1->Id()) != nullptr && host.net->Session().Pending_Sends() == 0; }));

    // In one frame: 40 updates, then 100 guaranteed messages.
    for (uint32_t i = 0; i < 40; ++i)
        host.Send(CODE_UPDATE, h1->Id(), h1->Id(), 69, i);
    EXPECT_EQ(host.net->Held_Updates(), 1u);
    for (uint32_t i = 0; i < 100; ++i)
        host.Send(CODE_ALL, h1->Id(), h1->Id(), 70, i);
    EXPECT_EQ(host.net->Held_Updates(), 0u);
    Net_Entity* copy = a.Find(h1->Id());
    const size_t sent_directly = NET_SEND_QUEUE_LIMIT + 1;
    ASSERT_TRUE(Wait_For([&] { return copy->got.size() == sent_directly + 1 + 100; }));
    for (size_t i = 0; i < sent_directly; ++i)
        EXPECT_EQ(copy->got[i].value, i);
    EXPECT_EQ(copy->got[sent_directly].number, 69);
    EXPECT_EQ(copy->got[sent_directly].value, 39u); // the newest update
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(copy->got[sent_directly + 1 + i].number, 70);
        EXPECT_EQ(copy->got[sent_directly + 1 + i].value, i);
    }

    // Held updates also go once the queue drains.
    for (uint32_t i = 0; i < 30; ++i)
        host.Send(CODE_UPDATE, h1->Id(), h1->Id(), 69, 500 + i);
    ASSERT_GT(host.net->Held_Updates(), 0u);
    ASSERT_TRUE(
        Wait_For([&] { return host.net->Held_Updates() == 0 && copy->got.back().value == 529; }));
}

// A hostile player sends malformed, oversized, nested and foreign-owner packets: nothing
// changes on the host or on the other client, nothing crashes, and the valid packets around
// them arrive.
TEST_F(Net_Transport_Test, HostilePacketsChangeNothing) {
    Player& host = Start_Host();
    Player& c = Add("C kernel");
    Connect(c, false, "C"); // player 2
    sys::Net_Session bad;   // the hostile peer: player 3, speaking the wire format directly
    ASSERT_TRUE(bad.Join("127.0.0.1", port, "Bad", 5000, [&] { Step_All(); }));
    ASSERT_EQ(bad.Own_Player(), 3u);
    Net_Entity* h1 = host.Make("H1", REPLICATED_HERE);
    Net_Entity* local = host.Make("Local", 0);
    Net_Entity* c1 = c.Make("C1", REPLICATED_HERE);
    host.Announce(h1);
    c.Announce(c1);
    ASSERT_TRUE(Wait_For([&] {
        return host.Find(c1->Id()) && c.Find(h1->Id()) && host.net->Session().Find_Player(3) &&
               c.net->Session().Find_Player(3);
    }));
    auto drain_bad = [&] {
        sys::Net_Event e;
        while (bad.Poll(e)) {
        }
    };

    auto payload = [](std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> p{0, 0, 0, 0};
        p.insert(p.end(), bytes);
        uint32_t n = uint32_t(p.size());
        std::memcpy(p.data(), &n, 4);
        return p;
    };
    auto message = [&](uint32_t sender, uint32_t target, std::initializer_list<uint8_t> bytes) {
        return Build_Packet(sender, target, payload(bytes).data());
    };
    auto create = [&](uint32_t sender, uint32_t target, const char* name, const char* model) {
        Net_Create_Record r;
        r.entity_name = name;
        r.model_file = model;
        return Build_Packet(sender, target, Write_Create_Payload(r).data());
    };
    auto bundle = [&](const std::vector<std::vector<uint8_t>>& entries, int count) {
        test::Bytes b;
        b.U32(0).U8(NET_KIND_BUNDLE).U8(uint8_t(count)).U8(0);
        for (const auto& e : entries) {
            b.U32(uint32_t(e.size()));
            for (uint8_t x : e)
                b.U8(x);
        }
        std::vector<uint8_t> p = b.Data();
        uint32_t n = uint32_t(p.size());
        std::memcpy(p.data(), &n, 4);
        return Build_Packet(0, 0, p.data());
    };
    const uint32_t own = (3u << 24) | 5; // an id of the hostile player's own range
    uint32_t h = h1->Id(), c1_id = c1->Id(), l = local->Id();
    std::vector<uint8_t> oversized(8 + 5000, 0);
    uint32_t big = 5000;
    std::memcpy(oversized.data() + 8, &big, 4);
    std::vector<uint8_t> lying = message(own, MESSAGE_TO_ALL, {70});
    lying[8] = 200; // a length word past the packet
    std::vector<uint8_t> truncated = message(own, MESSAGE_TO_ALL, {70, 1, 2, 3});
    truncated.resize(truncated.size() - 2);

    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
    };
    const Case cases[] = {
        {"too short", {1, 2, 3}},
        {"oversized", oversized},
        {"length past the end", lying},
        {"truncated", truncated},
        {"create in the host's range",
         create((1u << 24) | 0x500, (1u << 24) | 0x500, "X", "a.tkm")},
        {"create in another player's range",
         create((2u << 24) | 0x500, (2u << 24) | 0x500, "X", "a.tkm")},
        {"create in range 0", create(0x500, 0x500, "X", "a.tkm")},
        {"create over an existing id", create(h, h, "X", "a.tkm")},
        {"create with sender and target apart", create(own + 1, own + 2, "X", "a.tkm")},
        {"create with index 0", create(3u << 24, 3u << 24, "X", "a.tkm")},
        {"create with a path out of the data folder",
         create(own + 3, own + 3, "X", "..\\..\\x.tkm")},
        {"create cut short",
         [&] {
             auto p = create(own + 4, own + 4, "X", "a.tkm");
             p.resize(p.size() - 3);
             uint32_t n = uint32_t(p.size() - 8);
             std::memcpy(p.data() + 8, &n, 4);
             return p;
         }()},
        {"message to a local entity", message(own, l, {70, 1})},
        {"message to another player's entity", message(own, c1_id, {70, 1})},
        {"speaking as another player's entity", message(c1_id, MESSAGE_TO_ALL, {70, 1})},
        {"speaking as another player's entity to one", message(c1_id, h, {70, 1})},
        {"speaking as a non-entity object", message(host.net->Id(), MESSAGE_TO_ALL, {70, 1})},
        {"speaking under another range", message((2u << 24) | 0x7777, MESSAGE_TO_ALL, {70, 1})},
        {"re-owning an entity owned here", message(own, h, {45, 3, 0, 0, 0})},
        {"re-owning another player's entity", message(own, c1_id, {45, 3, 0, 0, 0})},
        {"re-owning by broadcast", message(own, MESSAGE_TO_ALL, {45, 3, 0, 0, 0})},
        {"naming itself host", message(own, own, {52, 3, 0, 0, 0})},
        {"message to nobody", message(own, 0, {70, 1})},
        {"message to an unknown id", message(own, (1u << 24) | 0x7ffff, {70, 1})},
        {"bundle in a bundle", bundle({bundle({message(own, MESSAGE_TO_ALL, {70, 1})}, 1)}, 1)},
        {"bundle with a count past its entries",
         bundle({message(own, MESSAGE_TO_ALL, {70, 1})}, 2)},
        {"bundle of a malformed entry", bundle({std::vector<uint8_t>{1, 2, 3}}, 1)},
    };
    for (const Case& k : cases)
        ASSERT_TRUE(bad.Send(sys::NET_ALL_PLAYERS, k.packet.data(), k.packet.size())) << k.what;
    // Then what the peer may do: create its own entity, and a bundle of a request to the
    // host's entity and a broadcast marker.
    ASSERT_TRUE(bad.Send(sys::NET_ALL_PLAYERS, create(own, own, "Mine", "data\\mine.tkm").data(),
                         create(own, own, "Mine", "data\\mine.tkm").size()));
    auto second = create(own, own, "Second copy", "a.tkm");
    ASSERT_TRUE(bad.Send(sys::NET_ALL_PLAYERS, second.data(), second.size()));
    auto valid = bundle({message(own, h, {73, 1}), message(own + 9, MESSAGE_TO_ALL, {74, 2})}, 2);
    ASSERT_TRUE(bad.Send(sys::NET_ALL_PLAYERS, valid.data(), valid.size()));

    ASSERT_TRUE(Wait_For([&] {
        drain_bad();
        return !local->got.empty() && c.Find(h) && !c.Find(h)->got.empty() && !c1->got.empty();
    }));
    // On the host: the request and the marker reached H1; everything else got the marker only.
    ASSERT_EQ(h1->got.size(), 2u);
    EXPECT_EQ(h1->got[0].number, 73);
    EXPECT_EQ(h1->got[1].number, 74);
    ASSERT_EQ(local->got.size(), 1u);
    EXPECT_EQ(local->got[0].number, 74);
    ASSERT_EQ(host.Find(c1_id)->got.size(), 1u);
    EXPECT_EQ(host.Find(c1_id)->owner, 2u);
    EXPECT_EQ(h1->owner, 1u);
    EXPECT_TRUE(h1->flags & NET_ENTITY_OWNED_HERE);
    EXPECT_EQ(host.net->Host_Player(), 1u);
    // On the other client: the request to an entity it does not own was dropped.
    ASSERT_EQ(c.Find(h)->got.size(), 1u);
    EXPECT_EQ(c.Find(h)->got[0].number, 74);
    // C1's owner itself got the message to C1 as a request (its own code judges those), and
    // the marker; the speaking in C1's name was refused.
    ASSERT_EQ(c1->got.size(), 2u);
    EXPECT_EQ(c1->got[0].number, 70);
    EXPECT_EQ(c1->got[0].sender, own);
    EXPECT_EQ(c1->got[1].number, 74);
    EXPECT_EQ(c.net->Host_Player(), 1u);
    // Only the peer's own entity was made, once, owned by it; nothing else exists.
    for (Player* p : {&host, &c}) {
        Net_Entity* mine = p->Find(own);
        ASSERT_NE(mine, nullptr);
        EXPECT_STREQ(mine->Name().Text(), "Mine");
        EXPECT_EQ(mine->owner, 3u);
        EXPECT_EQ(mine->flags & REPLICATED_HERE, NET_ENTITY_REPLICATED);
        int entities = 0;
        for (ExecuteObject* o = p->kernel->First_Awake(); o; o = Base_server::Next_In_List(o))
            entities += As_Entity(o) != nullptr;
        EXPECT_EQ(entities, p == &host ? 4 : 3); // H1, Local, C1, Mine / C1, H1, Mine
        EXPECT_TRUE(p->net->Connected());
    }

    // When the peer leaves, what it owned goes.
    bad.Close(2000, [&] { Step_All(); });
    ASSERT_TRUE(Wait_For([&] { return host.Find(own) == nullptr && c.Find(own) == nullptr; }));
}

} // namespace
