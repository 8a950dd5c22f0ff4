// Sessions over loopback. Every endpoint lives in this one process and thread: each has its own
// UDP socket and ENet host, and the test services them in turn (the wait pump of Join and of
// enumeration keeps the host answering), so the runs are deterministic without threads. Hosts
// take a free port from the system. Waits end when the awaited event arrives; the time limits
// are generous bounds against a hang, never assertions.
#include "sys/net/net_session.h"
#include "sys/net/net_wire.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

using namespace sys;

namespace {

constexpr uint32_t JOIN_TIMEOUT_MS = 5000;
constexpr int WAIT_LIMIT_MS = 10000;

// An endpoint and what it received so far.
struct Endpoint {
    Net_Session session;
    std::vector<Net_Event> events;

    void Drain() {
        Net_Event e;
        while (session.Poll(e))
            events.push_back(std::move(e));
    }
    std::vector<Net_Event> Packets() const {
        std::vector<Net_Event> out;
        for (const Net_Event& e : events)
            if (e.kind == Net_Event_Kind::PACKET)
                out.push_back(e);
        return out;
    }
    bool Has(Net_Event_Kind kind, uint32_t player) const {
        for (const Net_Event& e : events)
            if (e.kind == kind && e.player == player)
                return true;
        return false;
    }
    // Whether a packet with this text arrived.
    bool Got(const std::string& text) const {
        for (const Net_Event& e : events)
            if (e.kind == Net_Event_Kind::PACKET &&
                std::string(e.data.begin(), e.data.end()) == text)
                return true;
        return false;
    }
};

// Services every endpoint until the condition holds (false when the bound runs out).
bool Wait_For(std::vector<Endpoint*> all, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_LIMIT_MS);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        for (Endpoint* e : all)
            e->Drain();
        std::this_thread::yield();
    }
    return true;
}

bool Send_Text(Net_Session& s, uint32_t to, const std::string& text) {
    return s.Send(to, text.data(), text.size());
}

class Net_Session_Test : public ::testing::Test {
  protected:
    void Start_Host(const std::vector<uint8_t>& data = {9, 8, 7}) {
        ASSERT_TRUE(host.session.Host("", 0, "Game One", "Alpha", data));
        ASSERT_NE(host.session.Port(), 0);
    }
    bool Join(Endpoint& client, const std::string& name) {
        return client.session.Join("127.0.0.1", host.session.Port(), name, JOIN_TIMEOUT_MS,
                                   [this] { host.Drain(); });
    }
    Endpoint host;
};

TEST_F(Net_Session_Test, HostIsFoundAndJoinedAndGivesItsData) {
    Start_Host();
    auto found = Net_Enumerate_Sessions("127.0.0.1", host.session.Port(), JOIN_TIMEOUT_MS,
                                        [this] { host.Drain(); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Game One");
    EXPECT_EQ(found[0].port, host.session.Port());
    EXPECT_EQ(found[0].player_count, 1u);

    Endpoint client;
    ASSERT_TRUE(Join(client, "Bravo"));
    EXPECT_FALSE(client.session.Is_Host());
    EXPECT_EQ(client.session.Own_Player(), 2u);
    EXPECT_EQ(client.session.Host_Player(), NET_HOST_PLAYER);
    EXPECT_EQ(client.session.Session_Name(), "Game One");
    EXPECT_EQ(client.session.Host_Data(), (std::vector<uint8_t>{9, 8, 7}));
    ASSERT_EQ(client.session.Players().size(), 2u);
    EXPECT_EQ(client.session.Find_Player(1)->name, "Alpha");
    EXPECT_EQ(client.session.Find_Player(2)->name, "Bravo");

    ASSERT_TRUE(
        Wait_For({&host, &client}, [&] { return host.Has(Net_Event_Kind::PLAYER_JOINED, 2); }));
    EXPECT_EQ(host.session.Find_Player(2)->name, "Bravo");
    found = Net_Enumerate_Sessions("127.0.0.1", host.session.Port(), JOIN_TIMEOUT_MS,
                                   [this] { host.Drain(); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].player_count, 2u);
}

TEST_F(Net_Session_Test, MessagesCrossBothWaysInOrderWithTheSendersId) {
    Start_Host();
    Endpoint client;
    ASSERT_TRUE(Join(client, "Bravo"));
    const int n = 200;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(Send_Text(host.session, NET_ALL_PLAYERS, "h" + std::to_string(i)));
        ASSERT_TRUE(Send_Text(client.session, NET_ALL_PLAYERS, "c" + std::to_string(i)));
    }
    ASSERT_TRUE(Wait_For({&host, &client}, [&] {
        return host.Packets().size() == size_t(n) && client.Packets().size() == size_t(n);
    }));
    auto at_host = host.Packets();
    auto at_client = client.Packets();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(std::string(at_host[i].data.begin(), at_host[i].data.end()),
                  "c" + std::to_string(i));
        EXPECT_EQ(at_host[i].player, 2u);
        EXPECT_EQ(std::string(at_client[i].data.begin(), at_client[i].data.end()),
                  "h" + std::to_string(i));
        EXPECT_EQ(at_client[i].player, 1u);
    }
    // Everything sent was acknowledged in the end.
    EXPECT_TRUE(Wait_For({&host, &client}, [&] {
        return host.session.Pending_Sends() == 0 && client.session.Pending_Sends() == 0;
    }));
}

// A message for one player reaches that player alone. Each targeted message is followed by a
// marker to everyone from the same sender: links are ordered, so a wrongly delivered message
// would arrive before the marker does.
TEST_F(Net_Session_Test, AMessageToOnePlayerReachesOnlyThatPlayer) {
    Start_Host();
    Endpoint a, b;
    ASSERT_TRUE(Join(a, "A"));
    ASSERT_TRUE(Join(b, "B"));
    ASSERT_EQ(a.session.Own_Player(), 2u);
    ASSERT_EQ(b.session.Own_Player(), 3u);
    std::vector<Endpoint*> all{&host, &a, &b};
    ASSERT_TRUE(Wait_For(all, [&] { return a.session.Find_Player(3) != nullptr; }));

    struct Case {
        Endpoint* from;
        uint32_t to;
        Endpoint* receiver;
    };
    const Case cases[] = {{&a, 3, &b}, {&a, 1, &host}, {&host, 3, &b}, {&b, 2, &a}, {&host, 2, &a}};
    int k = 0;
    for (const Case& c : cases) {
        std::string text = "only" + std::to_string(k);
        std::string marker = "marker" + std::to_string(k++);
        ASSERT_TRUE(Send_Text(c.from->session, c.to, text));
        ASSERT_TRUE(Send_Text(c.from->session, NET_ALL_PLAYERS, marker));
        ASSERT_TRUE(Wait_For(all, [&] {
            for (Endpoint* e : all)
                if (e != c.from && !e->Got(marker))
                    return false;
            return true;
        }));
        for (Endpoint* e : all) {
            if (e == c.from)
                continue;
            EXPECT_EQ(e->Got(text), e == c.receiver) << text;
        }
        for (const Net_Event& e : c.receiver->Packets()) {
            if (std::string(e.data.begin(), e.data.end()) == text) {
                EXPECT_EQ(e.player, c.from->session.Own_Player());
            }
        }
    }
    // No destination that is the sender itself or no present player.
    EXPECT_FALSE(Send_Text(a.session, 2, "self"));
    EXPECT_FALSE(Send_Text(a.session, 9, "nobody"));
    EXPECT_FALSE(Send_Text(host.session, 9, "nobody"));
    EXPECT_FALSE(a.session.Send(NET_ALL_PLAYERS, "", 0));
}

TEST_F(Net_Session_Test, LeaverIsReportedAndItsNumberIsReusedLowestFirst) {
    Start_Host();
    Endpoint a, b;
    ASSERT_TRUE(Join(a, "A"));
    ASSERT_TRUE(Join(b, "B"));
    std::vector<Endpoint*> all{&host, &a, &b};
    ASSERT_TRUE(Wait_For(all, [&] { return b.session.Find_Player(2) != nullptr; }));

    a.session.Close(2000, [&] {
        host.Drain();
        b.Drain();
    });
    EXPECT_FALSE(a.session.Connected());
    ASSERT_TRUE(Wait_For(all, [&] {
        return host.Has(Net_Event_Kind::PLAYER_LEFT, 2) && b.Has(Net_Event_Kind::PLAYER_LEFT, 2);
    }));
    for (const Net_Event& e : host.events) {
        if (e.kind == Net_Event_Kind::PLAYER_LEFT) {
            EXPECT_EQ(e.name, "A");
        }
    }
    EXPECT_EQ(host.session.Find_Player(2), nullptr);
    EXPECT_EQ(b.session.Find_Player(2), nullptr);

    // Two players are present (1 and 3): the newcomer gets the free number 2, not 3 or 4.
    Endpoint c;
    ASSERT_TRUE(Join(c, "C"));
    EXPECT_EQ(c.session.Own_Player(), 2u);
    ASSERT_TRUE(Wait_For({&host, &b, &c}, [&] { return b.Has(Net_Event_Kind::PLAYER_JOINED, 2); }));
}

TEST_F(Net_Session_Test, ClientsLoseTheSessionWhenTheHostCloses) {
    Start_Host();
    Endpoint a;
    ASSERT_TRUE(Join(a, "A"));
    host.session.Close(2000, [&] { a.Drain(); });
    EXPECT_FALSE(host.session.Connected());
    ASSERT_TRUE(Wait_For({&a}, [&] { return a.Has(Net_Event_Kind::SESSION_LOST, 0); }));
    EXPECT_FALSE(a.session.Connected());
    EXPECT_FALSE(Send_Text(a.session, NET_ALL_PLAYERS, "late"));
}

TEST(Net_Session_Unreachable, JoinAndEnumerationOfAnEmptyPortFail) {
    uint16_t port;
    {
        Net_Session probe;
        ASSERT_TRUE(probe.Host("", 0, "x", "y", {}));
        port = probe.Port();
    }
    Net_Session s;
    EXPECT_FALSE(s.Join("127.0.0.1", port, "A", 300));
    EXPECT_FALSE(s.Connected());
    EXPECT_TRUE(Net_Enumerate_Sessions("127.0.0.1", port, 300).empty());
    Net_Session h;
    EXPECT_FALSE(h.Host("", 0, std::string(256, 'n'), "y", {}));
    EXPECT_FALSE(h.Host("", 0, "x", "y", std::vector<uint8_t>(NET_MAX_HOST_DATA + 1)));
}

// A client that sends frames no client may send, or malformed ones, changes nothing: the host
// and the other players get only the valid frames around them.
TEST_F(Net_Session_Test, MalformedFramesFromAClientAreDropped) {
    Start_Host();
    Endpoint bad, good;
    ASSERT_TRUE(Join(bad, "Bad"));
    ASSERT_TRUE(Join(good, "Good"));
    std::vector<Endpoint*> all{&host, &bad, &good};
    ASSERT_TRUE(Wait_For(all, [&] { return bad.session.Find_Player(3) != nullptr; }));

    const std::vector<std::vector<uint8_t>> frames = {
        {6},                     // a send without destination
        {6, 0},                  // a send without data
        {6, 2, 'x'},             // to itself
        {6, 77, 'x'},            // to nobody
        {7, 1, 'x'},             // a delivery, which only the host makes
        {4, 9, 1, 0, 'E'},       // a join notice
        {5, 3},                  // a leave notice for another player
        {1, 'A', 'N', 'E', 'T'}, // a second hello
        {2},                     // a welcome
        {200, 1, 2, 3},          // an unknown kind
    };
    for (const auto& f : frames)
        ASSERT_TRUE(bad.session.Send_Raw_Frame(f.data(), f.size()));
    ASSERT_TRUE(Send_Text(bad.session, NET_ALL_PLAYERS, "end"));
    ASSERT_TRUE(Wait_For(all, [&] { return host.Got("end") && good.Got("end"); }));
    EXPECT_EQ(host.Packets().size(), 1u);
    EXPECT_EQ(good.Packets().size(), 1u);
    EXPECT_EQ(host.session.Players().size(), 3u);
    EXPECT_EQ(good.session.Players().size(), 3u);
    EXPECT_FALSE(host.Has(Net_Event_Kind::PLAYER_LEFT, 3));
}

// Raw peers below the session layer: a connection whose first frame is no valid hello is
// refused and never becomes a player; stray datagrams on the host's port do no harm.
TEST_F(Net_Session_Test, BadHellosAndStrayDatagramsDoNoHarm) {
    Start_Host();
    Net_Writer long_name;
    long_name.U8(1).U32(NET_MAGIC).U16(NET_VERSION).Text16(std::string(300, 'n'));
    Net_Writer wrong_version;
    wrong_version.U8(1).U32(NET_MAGIC).U16(NET_VERSION + 1).Text16("v");
    Net_Writer trailing;
    trailing.U8(1).U32(NET_MAGIC).U16(NET_VERSION).Text16("t").U8(0);
    const std::vector<std::vector<uint8_t>> hellos = {
        {6, 0, 'x'},    {1}, {1, 0, 0, 0, 0, 1, 0, 0, 0}, long_name.Data(), wrong_version.Data(),
        trailing.Data()};
    for (const auto& hello : hellos) {
        ENetHost* raw = enet_host_create(nullptr, 1, 1, 0, 0);
        ASSERT_NE(raw, nullptr);
        ENetAddress to;
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = host.session.Port();
        ENetPeer* peer = enet_host_connect(raw, &to, 1, 0);
        bool connected = false, answered = false, disconnected = false;
        Wait_For({&host}, [&] {
            ENetEvent e;
            while (enet_host_service(raw, &e, 0) > 0) {
                if (e.type == ENET_EVENT_TYPE_CONNECT) {
                    connected = true;
                    ENetPacket* p =
                        enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE);
                    enet_peer_send(peer, 0, p);
                } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    answered = e.packet->dataLength > 0 && e.packet->data[0] == 3;
                    enet_packet_destroy(e.packet);
                } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
                    disconnected = true;
                }
            }
            return disconnected;
        });
        EXPECT_TRUE(connected);
        EXPECT_TRUE(answered) << "refusal for hello of " << hello.size() << " bytes";
        EXPECT_TRUE(disconnected);
        enet_host_destroy(raw);
        EXPECT_EQ(host.session.Players().size(), 1u);
    }
    const std::vector<std::vector<uint8_t>> datagrams = {{},
                                                         {0x41},
                                                         {0x41, 0x4e, 0x50, 0x51, 1, 2, 3},
                                                         std::vector<uint8_t>(1400, 0xff),
                                                         {0x41, 0x4e, 0x50, 0x52, 0, 0, 0, 0}};
    for (const auto& d : datagrams)
        Net_Send_Datagram("127.0.0.1", host.session.Port(), d.data(), d.size());
    host.Drain();
    for (const Net_Event& e : host.events)
        EXPECT_NE(e.kind, Net_Event_Kind::PLAYER_JOINED);
    Endpoint client;
    ASSERT_TRUE(Join(client, "After"));
    EXPECT_EQ(client.session.Own_Player(), 2u);
}

// A client checks the host's welcome as outside input too: a malformed one fails the join.
TEST(Net_Session_Welcome, MalformedWelcomesFailTheJoin) {
    auto welcome = [](uint8_t own, uint8_t host_id, uint32_t data_length, size_t data_bytes,
                      uint16_t count, bool list_players) {
        Net_Writer w;
        w.U8(2).U32(NET_MAGIC).U16(NET_VERSION).U8(own).U8(host_id).Text16("S");
        w.U32(data_length);
        w.Bytes(std::vector<uint8_t>(data_bytes).data(), data_bytes);
        w.U16(count);
        if (list_players) {
            w.U8(1).Text16("H");
            w.U8(own).Text16("C");
        }
        return w.Data();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        bool joins;
    };
    const Case cases[] = {
        {"valid", welcome(2, 1, 3, 3, 2, true), true},
        {"own id of the host", welcome(1, 1, 3, 3, 2, true), false},
        {"host id not 1", welcome(2, 5, 3, 3, 2, true), false},
        {"data longer than the frame", welcome(2, 1, 1000, 3, 2, true), false},
        {"data above the limit", welcome(2, 1, NET_MAX_HOST_DATA + 1, 3, 2, true), false},
        {"count above the list", welcome(2, 1, 3, 3, 40, true), false},
        {"own id not listed", welcome(2, 1, 3, 3, 0, false), false},
        {"truncated", std::vector<uint8_t>{2, 'A', 'N'}, false},
    };
    for (const Case& c : cases) {
        ENetAddress any;
        any.host = ENET_HOST_ANY;
        any.port = 0;
        ENetHost* fake = enet_host_create(&any, 4, 1, 0, 0);
        ASSERT_NE(fake, nullptr);
        ENetAddress bound;
        enet_socket_get_address(fake->socket, &bound);
        Net_Session client;
        bool joined = client.Join("127.0.0.1", bound.port, "C", JOIN_TIMEOUT_MS, [&] {
            ENetEvent e;
            while (enet_host_service(fake, &e, 0) > 0) {
                if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(e.packet);
                    enet_peer_send(e.peer, 0,
                                   enet_packet_create(c.frame.data(), c.frame.size(),
                                                      ENET_PACKET_FLAG_RELIABLE));
                }
            }
        });
        EXPECT_EQ(joined, c.joins) << c.what;
        EXPECT_EQ(client.Connected(), c.joins) << c.what;
        client.Close(0);
        enet_host_destroy(fake);
    }
}

// A session held by an object of static storage, made before any session hosted in the
// process, closes during static destruction: the session's own tables must still be there.
void Host_From_Static_Storage() {
    static Net_Session session;
    if (!session.Host("127.0.0.1", 0, "static", "p", {}))
        std::exit(3);
    std::exit(0);
}

TEST(Net_Session_Static, ASessionOfStaticStorageClosesAtProcessExit) {
    // A fresh process, so that no earlier test has hosted a session in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Host_From_Static_Storage(), ::testing::ExitedWithCode(0), "");
}

} // namespace
