// CDirectPlay: the network transport. It carries kernel messages between the players of one
// session (sys::Net_Session, sys/net/net_session.h): the kernel hands it every message whose
// code has MESSAGE_NETWORK set (Kernel_Hooks::network_send); it sends each as one packet
// (platform/net_packet.h) to every other player, to one player, or to the owner of the sending
// entity, and turns every packet it receives back into an immediate kernel message, a new
// remote entity, or session state. It also opens the session (host or join, by the settings
// Host, Session, PlayerName, IPAddress, IPPort), lists the connection and the sessions, hands
// the host's world settings to joining players and reports players who come and go.
//
// Players: the host assigns every player a number, the host's is 1, a joining player gets the
// lowest number no present player holds (and that no object of the host's world still carries
// as its id's top byte). The number is the player id everywhere: the owner player id of
// replicated entities and the kernel's host byte, so every player's ids lie in its own range.
//
// What a peer may do (each packet carries the id of the player that really sent it):
// - create a remote entity only under an id of its own range (the host also under the range of
//   a player who left, whose entities it inherited), never under an id that exists already;
//   the model name must be a safe data name;
// - send a message whose target is a replicated entity it owns, a replicated entity owned here
//   (a request to the owner, which the owner's code judges), or every object / the first that
//   accepts; a non-replicated or unknown target drops the message;
// - speak as (sender id) an entity it owns, an entity owned here (to one object only, not to
//   all), or under an id of its own range that names nothing here; never as another player's
//   entity or as an object that is not a replicated entity;
// - re-own (message 45) only an entity it owns, and only to a present player;
// - name the host (packet 52) only when it is the host itself;
// - bundle packets, but never a bundle inside a bundle.
// Everything else is dropped without effect. Guaranteed messages (code bit 29) are never
// dropped; other messages (state updates) wait while the send queue holds more than
// NET_SEND_QUEUE_LIMIT frames, a newer update of the same sender, target and message number
// replacing the older, and go out before the next guaranteed message or once the queue drains.
//
// Main thread only. Sending happens in the kernel's router; receiving in Execute.
#pragma once

#include "core/settings.h"
#include "kernel/execute_object.h"
#include "platform/net_packet.h"
#include "sys/net/net_session.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class Base_server;
class CConsoleBase;

inline constexpr char NET_TRANSPORT_NAME[] = "DirectPlay";
constexpr int32_t NET_TRANSPORT_PRIORITY = 10;
// The one connection of this transport, and the texts a stored Connection setting may hold
// for it.
inline constexpr char NET_CONNECTION_NAME[] = "UDP/IP";
constexpr int NET_CONNECTION_TCPIP = 1; // availability bit and connection type
constexpr int NET_CONNECTION_IPX = 2;
// Neutral names used when the settings leave them empty.
inline constexpr char NET_DEFAULT_SESSION_NAME[] = "Session";
inline constexpr const char* NET_DEFAULT_PLAYER_NAME = SETTINGS_DEFAULT_PLAYER_NAME;
constexpr uint32_t NET_SEND_QUEUE_LIMIT = 16;
constexpr uint32_t NET_MAX_HELD_UPDATES = 1024;
constexpr uint32_t NET_JOIN_TIMEOUT_MS = 5000;
constexpr uint32_t NET_ENUMERATE_MS = 500;
constexpr uint32_t NET_CLOSE_TIMEOUT_MS = 500;
constexpr uint32_t NET_PLAYER_NAME_BUFFER = 1000;
// Entity flags the transport reads and writes.
constexpr uint32_t NET_ENTITY_OWNED_HERE = 0x80;
constexpr uint32_t NET_ENTITY_CREATE_SENT = 0x1000;
constexpr uint32_t NET_ENTITY_REPLICATED = 0x4000;
// Execute flag of objects that the transport neither announces nor hands over.
constexpr uint16_t NET_EXEC_SKIP = 0x0800;
// The kernel code of a received message.
constexpr uint32_t NET_RECEIVED_CODE = 0x40000002u;

// The links of the transport to the entity and game code (all optional; a null entry means
// that part does not exist, see each line for what the transport does then).
struct Net_Game_Hooks {
    // The owner player id of a replicated entity. Null: the top byte of its id.
    uint32_t (*entity_owner)(ExecuteObject* entity) = nullptr;
    // Stores the owner player id of an entity the transport created for another player.
    void (*set_entity_owner)(ExecuteObject* entity, uint32_t player) = nullptr;
    // Whether the entity is attached to another (either link word set). Null: never.
    bool (*entity_attached)(ExecuteObject* entity) = nullptr;
    // Model_Entity_class::SendCreate: the creation message of the entity (and of what it
    // carries). Null: nothing is announced.
    void (*send_create)(ExecuteObject* entity) = nullptr;
    // Model_Entity_class::SetOwner: hands the entity to another player (sends message 45).
    void (*hand_over)(ExecuteObject* entity, uint32_t player) = nullptr;
    // The entity factory for a create packet: fills the creation record (location space of the
    // location id, orientation from the angles, flags + 8, id fields {id value, 1}, option
    // bytes {1, 0}) and calls CreateEntity; the new object registered with the kernel, or null.
    // Null: create packets are dropped.
    ExecuteObject* (*create_entity)(const Net_Create_Record& record) = nullptr;
    // Delete_Player_Entities / Delete_Other_Player_Entities. Null: the transport deletes the
    // replicated entities of that owner (or of every other owner) itself.
    void (*delete_player_entities)(uint32_t player) = nullptr;
    void (*delete_other_player_entities)(uint32_t player) = nullptr;
    // Start_Multiplayer_Game (is host), after a successful connection.
    void (*start_multiplayer_game)(bool host) = nullptr;
    // The render device: show the desktop surface; draw a debug text.
    void (*flip_to_gdi)() = nullptr;
    void (*draw_text)(int x, int y, const char* text) = nullptr;
};
Net_Game_Hooks& Network_Game_Hooks();

// The process-wide offline flag (set on a failed connect and on close, cleared on a successful
// connect); the world and collision code read it.
extern bool Network_Offline;
// The multiplayer item mask (what the host's session data carries; the player code tests it).
extern uint32_t Network_Item_Mask;
// The connection type the menus choose: NET_CONNECTION_TCPIP, NET_CONNECTION_IPX, or 0 to
// choose by the Connection setting.
extern int Network_Connection_Type;

struct Net_Session_Entry {
    std::string name;
    std::string text; // "%s, %d player%s\n"
    int player_count = 0;
    std::string address;
    uint16_t port = 0;
};

class CDirectPlay : public ExecuteObject {
  public:
    // Registers "DirectPlay" with priority 10 with the current kernel and becomes that
    // kernel's network transport (its network_send hook).
    CDirectPlay();
    // Leaves the session and stops being the kernel's transport.
    ~CDirectPlay() override;

    // Receiving, statistics and the auto-connect countdown (see net_transport.cpp).
    void Execute(float frame_time) override;
    // The statistics, while DebugInfo is on.
    void Draw() override;
    // Accepts nothing.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    // Called by the kernel for every network message; payload with its length word.
    void Send(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload,
              uint32_t length);
    // frames > 0: connect after that many unpaused frames; 0: (re)connect now.
    void Connect(int frames);
    // Leaves the session (only while Multiplayer is on).
    void CloseSession();
    void EnumConnections(std::vector<std::string>* list = nullptr, int* available = nullptr);
    void SelectConnection(int index); // 1-based
    void EnumSessions(std::vector<Net_Session_Entry>* list = nullptr);
    void SelectSession(int index); // 1-based
    // The short name of a player, in a shared buffer valid until the next call; null when
    // the player is unknown.
    const char* GetPlayerName(uint32_t player);

    bool Connected() const { return connected; }
    bool Is_Host() const { return host; }
    uint32_t Own_Player() const { return own_player; }
    uint32_t Host_Player() const { return host_player; }
    const String_class& Session_World() const { return session_world; }
    sys::Net_Session& Session() { return session; }
    // Packets and bytes of this frame (Draw zeroes them).
    uint32_t Packets_Sent() const { return packets_sent; }
    uint32_t Packets_Received() const { return packets_received; }
    uint32_t Bytes_Sent() const { return bytes_sent; }
    uint32_t Bytes_Received() const { return bytes_received; }
    // Updates waiting for the send queue to drain.
    size_t Held_Updates() const { return held.size(); }

    // The player whose packet is being delivered as a kernel message now; 0 otherwise.
    uint32_t Delivering_Player() const { return delivering; }
    // Whether an id lies in the range of player `from`: its own, or for the host that of a
    // player who left.
    bool Range_Belongs_To(uint32_t from, uint32_t id);
    // Handles one packet that the player `from` sent (the receive path; public for tests).
    void Dispatch(uint32_t from, const uint8_t* bytes, size_t size, bool in_bundle = false);

    // The console that gets the transport's lines (null: the running game's console,
    // Game_Console, as it is at each line; the log when there is none).
    void Set_Console(CConsoleBase* c) { console = c; }
    // Called while a connect or a listing waits on the network (tests keep another endpoint
    // of the same thread running with it).
    void Set_Wait_Pump(sys::Net_Wait_Pump pump) { wait_pump = std::move(pump); }

  private:
    struct Held_Update {
        uint32_t destination, sender, target;
        int kind; // message number, -1 for none
        std::vector<uint8_t> packet;
    };

    bool Connect_Now();
    void Close_Now();
    bool Choose_Connection();
    std::string Wanted_Session_Name();
    void Print(const char* text);
    uint32_t Destination_Of(uint32_t code, uint32_t sender);
    bool Send_Packet(uint32_t destination, const std::vector<uint8_t>& packet);
    void Flush_Held(bool force);
    void Player_Joined(const sys::Net_Event& event);
    void Player_Left(const sys::Net_Event& event);
    void Deliver(uint32_t from, const Net_Packet_View& packet);
    void Create_Remote(uint32_t from, const Net_Packet_View& packet);
    bool May_Speak_As(uint32_t from, uint32_t sender, uint32_t target);
    bool May_Address(uint32_t from, const Net_Packet_View& packet);
    uint32_t Owner_Of(ExecuteObject* object);
    void Delete_Entities_Of(uint32_t player, bool others);
    bool Number_Is_Free(uint32_t number);

    sys::Net_Session session;
    Base_server* kernel_at_start = nullptr;
    CConsoleBase* console = nullptr;
    sys::Net_Wait_Pump wait_pump;
    bool connected = false;
    bool host = false;
    uint32_t own_player = 0;
    uint32_t host_player = 0;
    String_class session_world;
    bool redirect = false;
    uint32_t delivering = 0;
    uint32_t redirect_player = 0;
    uint32_t packets_received = 0, bytes_received = 0, packets_sent = 0, bytes_sent = 0;
    std::vector<std::string> connections;
    int availability = 0;
    std::vector<Net_Session_Entry> sessions;
    int auto_connect = 0;
    std::deque<Held_Update> held;
    char player_name_buffer[NET_PLAYER_NAME_BUFFER] = {};
};

// The transport of the current kernel (or the only one), or null.
CDirectPlay* Network_Transport();
// Registers the console commands of the transport (EnumConnections, SelectConnection,
// EnumSessions, SelectSession, Host, Join, CloseSession, SetPlayerName, SetSessionName,
// SetAddress, SetPort) with a console, in that order; they act on Network_Transport(). The
// three texts start as copies of the settings PlayerName, Session and IPAddress as they stand
// at the call (the console makes its copies when it is built, after the settings file).
void Register_Network_Console_Commands(CConsoleBase* console);
