// Net_Session: one player's end of a network session over UDP (ENet).
//
// A session is a star: the host owns the listening socket and every client is connected to it
// alone. The host assigns each player a number (Player id): the host is NET_HOST_PLAYER, a
// joining client gets the lowest number from 2 to NET_MAX_PLAYER that no present player holds.
// Everything travels as reliable, ordered frames on one channel, so what one player sends to
// another arrives complete and in the order sent. A client's frame for other players goes
// through the host, which stamps it with the player id of the connection it came from; every
// packet handed to the caller therefore carries the id of the player that really sent it.
//
// Enumeration: a session answers a small discovery probe sent to its port (one unicast
// address, or the broadcast address for the local network) with its name and player count.
//
// Frames (first byte the frame kind, integers little-endian, texts a 16-bit length and bytes):
//   1 HELLO    client -> host  u32 NET_MAGIC, u16 NET_VERSION, text player name (<= 255)
//   2 WELCOME  host -> client  u32 NET_MAGIC, u16 NET_VERSION, u8 your player id,
//                              u8 host player id, text session name (<= 255),
//                              u32 n host data bytes (<= NET_MAX_HOST_DATA), n bytes,
//                              u16 player count, then per player: u8 id, text name
//   3 REFUSE   host -> client  u8 reason (1 session full, 2 wrong version or malformed hello)
//   4 JOINED   host -> client  u8 player id, text name
//   5 LEFT     host -> client  u8 player id
//   6 SEND     client -> host  u8 destination (0 every other player, else a player id), data
//   7 DELIVER  host -> client  u8 player id of the original sender, data
// Discovery (raw UDP datagrams on the host's port):
//   probe      u32 NET_PROBE_MAGIC, u32 nonce                                 (exactly 8 bytes)
//   answer     u32 NET_ANSWER_MAGIC, u32 nonce, u16 NET_VERSION, text session name,
//              u32 player count
//
// Frames from a peer are outside input: every field is read through a bounded reader, a
// client that sends anything but a valid HELLO first is disconnected, a destination that names
// no present player drops the frame.
//
// Main thread only: the socket is serviced inside Poll (and inside the waits of Join and
// Net_Enumerate_Sessions); nothing runs in the background.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;
typedef struct _ENetPacket ENetPacket;

namespace sys {

constexpr uint32_t NET_ALL_PLAYERS = 0;  // destination: every player but the sender
constexpr uint32_t NET_HOST_PLAYER = 1;  // the host's player id
constexpr uint32_t NET_MAX_PLAYER = 255; // player ids fit the top byte of a kernel id
constexpr uint16_t NET_DEFAULT_PORT = 41730;
constexpr uint32_t NET_MAX_NAME = 255;            // session and player names, bytes
constexpr uint32_t NET_MAX_HOST_DATA = 65536;     // the host's session data, bytes
constexpr uint32_t NET_MAX_FRAME = 1u << 20;      // a received frame larger than this is dropped
constexpr uint32_t NET_MAGIC = 0x54454e41;        // "ANET"
constexpr uint32_t NET_PROBE_MAGIC = 0x51504e41;  // "ANPQ"
constexpr uint32_t NET_ANSWER_MAGIC = 0x52504e41; // "ANPR"
constexpr uint16_t NET_VERSION = 1;

struct Net_Player_Info {
    uint32_t id = 0;
    std::string name;
};

// One session found by enumeration: its name, where it answered from, its player count.
struct Net_Session_Info {
    std::string name;
    std::string address; // dotted IPv4 text
    uint16_t port = 0;
    uint32_t player_count = 0;
};

enum class Net_Event_Kind : uint8_t {
    PLAYER_JOINED, // player, name: another player entered the session
    PLAYER_LEFT,   // player, name: another player left (or its connection was lost)
    PACKET,        // player (the sender), data
    SESSION_LOST,  // the connection to the host is gone (clients only); the session is closed
};

struct Net_Event {
    Net_Event_Kind kind = Net_Event_Kind::PACKET;
    uint32_t player = 0;
    std::string name;
    std::vector<uint8_t> data;
};

// Called over and over while a blocking operation waits (Join, enumeration, a graceful
// Close): lets a caller keep other endpoints of the same thread alive. May be empty.
using Net_Wait_Pump = std::function<void()>;

class Net_Session {
  public:
    Net_Session();
    ~Net_Session(); // closes the session
    Net_Session(const Net_Session&) = delete;
    Net_Session& operator=(const Net_Session&) = delete;

    // Opens a session: listens on address (empty or "0.0.0.0": every interface) and port (0:
    // a free port chosen by the system; Port() tells which). host_data is handed to every
    // joining player. False (and nothing open) when the socket cannot be opened or a name or
    // the data is too long.
    bool Host(const std::string& address, uint16_t port, const std::string& session_name,
              const std::string& player_name, const std::vector<uint8_t>& host_data);
    // Joins the session at address:port and waits up to timeout_ms for the host's welcome.
    // False when the host cannot be reached, refuses, or answers with a malformed welcome.
    bool Join(const std::string& address, uint16_t port, const std::string& player_name,
              uint32_t timeout_ms, const Net_Wait_Pump& pump = {});
    // Leaves the session: a client lets its queued frames go out first (waiting up to
    // timeout_ms); the host disconnects every client. Nothing when not connected.
    void Close(uint32_t timeout_ms = 200, const Net_Wait_Pump& pump = {});

    bool Connected() const { return host != nullptr && connected; }
    bool Is_Host() const { return is_host; }
    // The bound port of a host; the host's port for a client.
    uint16_t Port() const { return port; }
    uint32_t Own_Player() const { return own_player; }
    uint32_t Host_Player() const { return connected ? NET_HOST_PLAYER : 0; }
    const std::string& Session_Name() const { return session_name; }
    // The host's session data (what Host was given, or what the welcome carried).
    const std::vector<uint8_t>& Host_Data() const { return host_data; }
    // Every player of the session, this one included, in ascending id order.
    const std::vector<Net_Player_Info>& Players() const { return players; }
    const Net_Player_Info* Find_Player(uint32_t id) const;

    // Sends data reliably to one player or to NET_ALL_PLAYERS (everyone but this player).
    // False when not connected, the destination is this player or names no present player,
    // or the data is empty or above NET_MAX_FRAME - 2 bytes.
    bool Send(uint32_t destination, const void* data, size_t size);
    // Services the socket and hands out the next event; false when none is waiting.
    bool Poll(Net_Event& event);
    // Frames sent by this end and not yet acknowledged by every receiver (the send queue).
    uint32_t Pending_Sends() const { return pending_sends; }
    uint64_t Pending_Send_Bytes() const { return pending_send_bytes; }
    // Events received and not yet handed out by Poll.
    uint32_t Pending_Events() const { return uint32_t(events.size()); }
    uint64_t Pending_Event_Bytes() const;

    // For tests of a hostile peer: sends one raw frame to the host as this client (no checks).
    bool Send_Raw_Frame(const void* data, size_t size);
    // Host: a number is given to a joining player only when no present player holds it and
    // the filter (when set) agrees, e.g. because nothing of the world still carries it.
    void Set_Number_Filter(std::function<bool(uint32_t)> filter) {
        number_filter = std::move(filter);
    }

  private:
    struct Peer_Record {
        ENetPeer* peer = nullptr;
        uint32_t player = 0; // 0 until its HELLO was accepted
        uint64_t connect_ms = 0;
    };

    void Handle(const ENetEvent& event);
    void Host_Receive(ENetPeer* peer, const uint8_t* data, size_t size);
    void Client_Receive(const uint8_t* data, size_t size);
    void Host_Drop_Peer(ENetPeer* peer);
    bool Parse_Welcome(const uint8_t* data, size_t size);
    bool Send_Frame(ENetPeer* peer, const std::vector<uint8_t>& frame); // null peer: broadcast
    bool Send_To_Clients(const std::vector<uint8_t>& frame, uint32_t except_player);
    // A reliable packet of `frame`, counted as pending until ENet frees it; null when ENet
    // cannot make it.
    ENetPacket* New_Counted_Packet(const std::vector<uint8_t>& frame);
    // The record of a client peer, or peers.end().
    std::vector<Peer_Record*>::iterator Find_Record(ENetPeer* peer);
    ENetPeer* Peer_Of(uint32_t player) const;
    uint32_t Lowest_Free_Player() const;
    void Add_Player(uint32_t id, const std::string& name);
    void Remove_Player(uint32_t id);
    void Reset();
    static int Intercept(ENetHost* host, ENetEvent* event);
    static void Packet_Freed(ENetPacket* packet);

    ENetHost* host = nullptr;
    ENetPeer* server = nullptr; // a client's connection to the host
    bool connected = false;
    bool is_host = false;
    bool welcomed = false;
    bool refused = false;
    uint16_t port = 0;
    uint32_t own_player = 0;
    std::string session_name;
    std::vector<uint8_t> host_data;
    std::vector<Net_Player_Info> players;
    std::vector<Peer_Record*> peers; // host: one record per connected client peer
    std::deque<Net_Event> events;
    // Packets made by this end and not yet freed by ENet; every packet is freed before the
    // ENet host is destroyed, so the free callback never outlives this object.
    uint32_t pending_sends = 0;
    uint64_t pending_send_bytes = 0;
    std::function<bool(uint32_t)> number_filter;
};

// Sends a discovery probe to address:port (empty or "0.0.0.0": the local broadcast address)
// and gathers the answers for up to timeout_ms (sessions that answer twice are listed once).
// A unicast probe ends at the first answer; a broadcast waits the whole time.
std::vector<Net_Session_Info> Net_Enumerate_Sessions(const std::string& address, uint16_t port,
                                                     uint32_t timeout_ms,
                                                     const Net_Wait_Pump& pump = {});

// Sends one raw UDP datagram (tests of a hostile sender).
bool Net_Send_Datagram(const std::string& address, uint16_t port, const void* data, size_t size);

} // namespace sys
