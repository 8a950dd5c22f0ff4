// CDirectPlay: see net_transport.h for the contract and the rules on what a peer may do.
#include "platform/net_transport.h"

#include "core/console_entry.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/entity_view.h"
#include "kernel/game_application.h"
#include "kernel/message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Kept opposite to Settings().Multiplayer by Connect, Connect_Now and Close_Now; change the two
// together.
bool Network_Offline = true;
// A host puts this mask into its session data; a joining player has it overwritten with the host's
// value.
uint32_t Network_Item_Mask = 0;
// A TCP/IP or IPX value here overrides the stored Connection setting in Choose_Connection.
// SelectConnection puts it back to 0 so that the stored name decides.
int Network_Connection_Type = 0;

// One set of hooks shared by all transports, created on first use. A hook may be unset, so test it
// before calling, as the code below does.
Net_Game_Hooks& Network_Game_Hooks() {
    static Net_Game_Hooks hooks;
    return hooks;
}

namespace {

// The live transports, not owned by the list: the constructor adds each one and the destructor
// takes it out.
std::vector<CDirectPlay*>& Transports() {
    static std::vector<CDirectPlay*> list;
    return list;
}

// A plain function has no object of its own, so it finds its transport through the current kernel.
// With no matching transport the message is simply not sent.
void Network_Send_Hook(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload,
                       uint32_t length) {
    if (CDirectPlay* t = Network_Transport())
        t->Send(code, sender, target, payload, length);
}

// Makes the transport's kernel current for a while: what the transport creates and sends in
// that time belongs to it (there is one kernel in the game; tests run several).
class Kernel_Scope {
  public:
    // A null kernel leaves the current one in place. The destructor restores the saved kernel on
    // every way out, early returns included.
    explicit Kernel_Scope(Base_server* k) : saved(Current_Kernel()) {
        if (k)
            Set_Current_Kernel(k);
    }
    ~Kernel_Scope() { Set_Current_Kernel(saved); }

  private:
    Base_server* saved;
};

uint32_t Read_U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// flags_out is written for any entity, replicated or not, but left alone when the object is no
// entity; callers therefore start it at 0.
bool Is_Replicated_Entity(ExecuteObject* o, uint32_t* flags_out = nullptr) {
    Entity_View* v = Execute_To_Entity(o, EXEC_TYPE_ENTITY);
    if (!v)
        return false;
    uint32_t f = v->Entity_Flags();
    if (flags_out)
        *flags_out = f;
    return (f & NET_ENTITY_REPLICATED) != 0;
}

// Objects of the execute list, then (with sleeping) of the sleeping list, collected first so
// the caller may change the lists.
std::vector<ExecuteObject*> Objects_Of(Base_server* k, bool sleeping) {
    std::vector<ExecuteObject*> out;
    if (!k)
        return out;
    for (ExecuteObject* o = k->First_Awake(); o; o = Base_server::Next_In_List(o))
        out.push_back(o);
    if (sleeping)
        for (ExecuteObject* o = k->First_Sleeping(); o; o = Base_server::Next_In_List(o))
            out.push_back(o);
    return out;
}

std::string Cut_Name(const char* text) {
    std::string s = text ? text : "";
    if (s.size() > sys::NET_MAX_NAME)
        s.resize(sys::NET_MAX_NAME);
    return s;
}

// A stored Connection setting names this transport's one connection when it is empty, its
// name, or the name of any TCP/IP connection (stored settings files may carry such a name).
bool Names_Our_Connection(const char* name) {
    if (!name || !*name || std::strcmp(name, NET_CONNECTION_NAME) == 0)
        return true;
    return std::strstr(name, "TCP/IP") != nullptr;
}

} // namespace

CDirectPlay* Network_Transport() {
    auto& list = Transports();
    Base_server* k = Current_Kernel();
    // A transport on the current kernel comes first. Failing that, a lone transport is taken
    // whatever its kernel, but with several there is no telling which is meant and the result is
    // null.
    for (CDirectPlay* t : list)
        if (t->Kernel() == k)
            return t;
    return list.size() == 1 ? list.front() : nullptr;
}

// Ties the object in at three places: the kernel's send hook, the list that hook searches, and the
// session's number filter. The filter holds this, so it must not be called after the object is
// gone.
CDirectPlay::CDirectPlay() : ExecuteObject(NET_TRANSPORT_PRIORITY, NET_TRANSPORT_NAME) {
    kernel_at_start = Kernel();
    if (kernel_at_start)
        kernel_at_start->Hooks().network_send = Network_Send_Hook;
    Transports().push_back(this);
    session.Set_Number_Filter([this](uint32_t n) { return Number_Is_Free(n); });
}

CDirectPlay::~CDirectPlay() {
    session.Close(0);
    auto& list = Transports();
    // Taken off the list before the scan below, which then sees only the other transports.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    Base_server* k = Kernel();
    bool other_on_kernel = false;
    for (CDirectPlay* t : list)
        other_on_kernel = other_on_kernel || t->Kernel() == k;
    // The hook is shared by the transports on one kernel, so it is cleared only by the last of
    // them, and only if nobody has put another function there.
    if (k && !other_on_kernel && k->Hooks().network_send == Network_Send_Hook)
        k->Hooks().network_send = nullptr;
}

// The transport outlives the game object and its console across Restart_Game, so the game's
// console is looked up at every line rather than kept.
void CDirectPlay::Print(const char* text) {
    Console_Print(console ? console : Game_Console, text);
}

// ---------------------------------------------------------------------------------------------
// Connections and sessions

bool CDirectPlay::Choose_Connection() {
    if (Network_Connection_Type == NET_CONNECTION_TCPIP)
        return true;
    if (Network_Connection_Type == NET_CONNECTION_IPX)
        return false; // not available here
    return Names_Our_Connection(Settings().Connection.Text());
}

// Fills the member list that SelectConnection later indexes, prints it with a star at the stored
// choice, and copies it to the caller's pointers where they are given.
void CDirectPlay::EnumConnections(std::vector<std::string>* list, int* available) {
    connections.assign(1, NET_CONNECTION_NAME);
    availability = NET_CONNECTION_TCPIP;
    for (size_t i = 0; i < connections.size(); ++i) {
        bool chosen = connections[i] == Settings().Connection.Text();
        char line[300];
        std::snprintf(line, sizeof line, " %s%d: %s\n", chosen ? "*" : " ", int(i + 1),
                      connections[i].c_str());
        Print(line);
    }
    if (list)
        *list = connections;
    if (available)
        *available = availability;
}

void CDirectPlay::SelectConnection(int index) {
    // Indexes count from 1, as printed. The test for below 1 comes first, so a negative number
    // never reaches the cast to size_t.
    if (index < 1 || size_t(index) > connections.size()) {
        Print("  connection is not available\n");
        return;
    }
    Settings().Connection.Assign_Text(connections[size_t(index - 1)].c_str());
    Network_Connection_Type = 0;
}

namespace {
uint16_t Session_Port() {
    int32_t p = Settings().IPPort;
    // A value outside 1 to 65535 falls back to the default port; the cast alone would turn 70000
    // into 4464.
    return p >= 1 && p <= 65535 ? uint16_t(p) : sys::NET_DEFAULT_PORT;
}
} // namespace

void CDirectPlay::EnumSessions(std::vector<Net_Session_Entry>* list) {
    Kernel_Scope scope(Kernel());
    if (Network_Game_Hooks().flip_to_gdi)
        Network_Game_Hooks().flip_to_gdi();
    // The old list goes even when no connection can be chosen, so numbers from an earlier listing
    // no longer select anything.
    sessions.clear();
    if (Choose_Connection()) {
        auto found = sys::Net_Enumerate_Sessions(Settings().IPAddress.Text(), Session_Port(),
                                                 NET_ENUMERATE_MS, wait_pump);
        for (const sys::Net_Session_Info& f : found) {
            Net_Session_Entry e;
            e.name = f.name;
            e.player_count = int(f.player_count);
            e.address = f.address;
            e.port = f.port;
            const char* plural = e.player_count == 1 ? "" : "s";
            char text[400];
            std::snprintf(text, sizeof text, "%s, %d player%s\n", e.name.c_str(), e.player_count,
                          plural);
            e.text = text;
            bool chosen = e.name == Settings().Session.Text();
            char line[420];
            // The number is the list size plus 1, taken before the entry is added, so it matches
            // the index SelectSession expects. Overlong names are cut by the buffer size.
            std::snprintf(line, sizeof line, " %s%d: %s, %d player%s\n", chosen ? "*" : " ",
                          int(sessions.size() + 1), e.name.c_str(), e.player_count, plural);
            Print(line);
            sessions.push_back(e);
        }
    }
    if (list)
        *list = sessions;
}

void CDirectPlay::SelectSession(int index) {
    if (index < 1 || size_t(index) > sessions.size()) {
        Print("  session is not available\n");
        return;
    }
    // Only the name is kept, not the address: Connect_Now searches again and joins the first
    // session that carries this name.
    Settings().Session.Assign_Text(sessions[size_t(index - 1)].name.c_str());
}

// The result points into a buffer of this object that the next successful call overwrites, so copy
// it to keep it. An unknown player gives null.
const char* CDirectPlay::GetPlayerName(uint32_t player) {
    const sys::Net_Player_Info* p = session.Find_Player(player);
    if (!p)
        return nullptr;
    size_t n = std::min(p->name.size(), sizeof player_name_buffer - 1);
    std::memcpy(player_name_buffer, p->name.data(), n);
    player_name_buffer[n] = 0;
    return player_name_buffer;
}

// The session's name when hosting: the Session setting, else the neutral default made unique
// among the sessions that answer on this address (" #2", " #3", ...).
std::string CDirectPlay::Wanted_Session_Name() {
    // A name set by the user is only cut to length; it is not compared with the running sessions.
    if (!Settings().Session.Is_Empty())
        return Cut_Name(Settings().Session.Text());
    auto found = sys::Net_Enumerate_Sessions(Settings().IPAddress.Text(), Session_Port(),
                                             NET_ENUMERATE_MS, wait_pump);
    std::string base = NET_DEFAULT_SESSION_NAME;
    std::string name = base;
    // Each pass tests the current name and then builds the next. If the base name and its " #2"
    // form are both taken, the third pass returns the " #3" form. The search list is finite, so a
    // free name is reached.
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const sys::Net_Session_Info& f : found)
            taken = taken || f.name == name;
        if (!taken)
            return name;
        name = base + " #" + std::to_string(n);
    }
}

void CDirectPlay::Connect(int frames) {
    // A positive count only arms the timer that Execute runs down. Connect(3) connects in the
    // third Execute call in which the kernel is not paused.
    if (frames > 0) {
        auto_connect = frames;
        return;
    }
    auto_connect = 0;
    Kernel_Scope scope(Kernel());
    // Connect_Now may give up at any step and leave the session half open, so the session, the ids
    // and the flags are all reset here in one place.
    if (!Connect_Now()) {
        session.Close(0);
        connected = false;
        own_player = host_player = 0;
        Settings().Multiplayer = 0;
        Network_Offline = true;
        Print("  connection failed\n");
    }
}

bool CDirectPlay::Connect_Now() {
    GameSettings& s = Settings();
    // This must run before host is set below: Close_Now still needs the role held in the old
    // session, since only a player who was not the host hands entities over.
    if (connected)
        Close_Now();
    Print("  connecting...\n");
    if (Network_Game_Hooks().flip_to_gdi)
        Network_Game_Hooks().flip_to_gdi();
    // The role is fixed here for the whole session. Later changes to the Host setting count only
    // at the next connect.
    host = s.Host != 0;
    if (!Choose_Connection())
        return false;
    std::string address = s.IPAddress.Text();
    uint16_t port = Session_Port();
    std::string player =
        s.PlayerName.Is_Empty() ? NET_DEFAULT_PLAYER_NAME : Cut_Name(s.PlayerName.Text());
    if (host) {
        std::string name = Wanted_Session_Name();
        Net_Session_Data data;
        data.world = s.World.Text();
        for (int i = 0; i < s.MultiplayerDistricts.Count(); ++i)
            if (s.MultiplayerDistricts[i])
                data.districts.push_back(s.MultiplayerDistricts[i]);
        data.item_mask = Network_Item_Mask;
        data.start_time = s.StartTime;
        // The world, districts, item mask and start time are packed into one block here, which
        // Read_Session_Data takes apart on the joining side.
        if (!session.Host(address, port, name, player, Write_Session_Data(data)))
            return false;
        session_world.Assign_Text(s.World.Text());
    } else {
        auto found = sys::Net_Enumerate_Sessions(address, port, NET_ENUMERATE_MS, wait_pump);
        const sys::Net_Session_Info* match = nullptr;
        // Names must match exactly, upper and lower case included, and the first of several equal
        // names is taken.
        for (const sys::Net_Session_Info& f : found)
            if (!match && f.name == s.Session.Text())
                match = &f;
        if (!match)
            return false;
        if (!session.Join(match->address, match->port, player, NET_JOIN_TIMEOUT_MS, wait_pump))
            return false;
        // The session data comes from the host alone (the welcome of the host's connection).
        Net_Session_Data data;
        const std::vector<uint8_t>& bytes = session.Host_Data();
        // Checked before any setting is touched, so bad data leaves the local world settings as
        // they were. The session is already joined at this point; Connect closes it on the false
        // result.
        if (!Read_Session_Data(bytes.data(), bytes.size(), data))
            return false;
        session_world.Assign_Text(data.world.c_str());
        // The host's districts replace the local list rather than add to it. Each text is
        // duplicated because data ends with this block.
        s.MultiplayerDistricts.Clear();
        for (const std::string& d : data.districts)
            s.MultiplayerDistricts.Append(Str_Dup(d.c_str()));
        Network_Item_Mask = data.item_mask;
        s.StartTime = data.start_time;
    }
    own_player = session.Own_Player();
    host_player = session.Host_Player();
    // Set before the start hook runs, because Send drops everything while connected is false.
    connected = true;
    s.Multiplayer = 1;
    Network_Offline = false;
    Print("  connected\n");
    // The kernel learns the player's number before the start hook gets a chance to create objects.
    if (Kernel())
        Kernel()->Set_Host_Byte(uint8_t(own_player));
    if (Network_Game_Hooks().start_multiplayer_game)
        Network_Game_Hooks().start_multiplayer_game(host);
    return true;
}

void CDirectPlay::CloseSession() {
    // Does nothing outside a multiplayer game. A lost session goes to Close_Now directly and skips
    // this test.
    if (Settings().Multiplayer)
        Close_Now();
}

void CDirectPlay::Close_Now() {
    Kernel_Scope scope(Kernel());
    Net_Game_Hooks& hooks = Network_Game_Hooks();
    // Handing over comes first, while connected is still true, so that messages sent by the hook
    // still go out. Sleeping entities are included. A host has nobody to hand its entities to.
    if (connected && !host && hooks.hand_over) {
        for (ExecuteObject* o : Objects_Of(Kernel(), true)) {
            uint32_t f = 0;
            if (Is_Replicated_Entity(o, &f) && (f & NET_ENTITY_OWNED_HERE) &&
                !o->Has_Flags(NET_EXEC_SKIP) && Kernel()->Is_Execute_Registered(o))
                hooks.hand_over(o, host_player);
        }
    }
    // Forced, so the updates still waiting go to the session whatever its queue length. It has to
    // come before the session closes.
    Flush_Held(true);
    connected = false;
    session.Close(NET_CLOSE_TIMEOUT_MS, wait_pump);
    held.clear();
    redirect = false;
    // Removes the replicated entities of all other players and keeps this player's own. own_player
    // must still hold the number used in the session.
    Delete_Entities_Of(own_player, true);
    Settings().Multiplayer = 0;
    Network_Offline = true;
}

// ---------------------------------------------------------------------------------------------
// Sending

uint32_t CDirectPlay::Owner_Of(ExecuteObject* object) {
    // The hook's answer is final when it is set. Otherwise the owned-here flag decides, and then
    // the top byte of the id: 0x03000012 belongs to player 3.
    if (Network_Game_Hooks().entity_owner)
        return Network_Game_Hooks().entity_owner(object);
    uint32_t f = 0;
    if (Is_Replicated_Entity(object, &f) && (f & NET_ENTITY_OWNED_HERE))
        return own_player;
    return object->Id() >> 24;
}

// Redirection outranks everything else. An owner-only message goes to the owner of the entity that
// sends it, not of its target. If the sender is not a known entity, the message goes to all
// players.
uint32_t CDirectPlay::Destination_Of(uint32_t code, uint32_t sender) {
    if (redirect)
        return redirect_player;
    if ((code & MESSAGE_OWNER_ONLY) && Kernel()) {
        ExecuteObject* o = Kernel()->Find_Execute_By_ID(sender);
        if (o && Execute_To_Entity(o, EXEC_TYPE_ENTITY))
            return Owner_Of(o);
    }
    return sys::NET_ALL_PLAYERS;
}

// False covers both a failed send and one that was not needed; the callers here do not tell them
// apart.
bool CDirectPlay::Send_Packet(uint32_t destination, const std::vector<uint8_t>& packet) {
    // A message for the owner when that owner is this player needs no sending.
    if (destination == own_player)
        return false;
    return session.Send(destination, packet.data(), packet.size());
}

void CDirectPlay::Flush_Held(bool force) {
    // Sends the oldest first. Without force the queue is measured again before each packet, so
    // sending stops as soon as the session is over its limit. A packet is removed whatever the
    // send returned.
    while (!held.empty() && (force || session.Pending_Sends() <= NET_SEND_QUEUE_LIMIT)) {
        Send_Packet(held.front().destination, held.front().packet);
        held.pop_front();
    }
}

void CDirectPlay::Send(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload,
                       uint32_t length) {
    if (!connected)
        return;
    // Counted before the packet is built, so the figures also include messages that are held,
    // replaced or not sent at all.
    ++packets_sent;
    bytes_sent += length;
    std::vector<uint8_t> packet = Build_Packet(sender, target, payload);
    if (packet.empty())
        return;
    uint32_t destination = Destination_Of(code, sender);
    // During redirection everything counts as guaranteed, so nothing meant for a newly joined
    // player is held back, merged or dropped.
    bool guaranteed = (code & MESSAGE_GUARANTEED) != 0 || redirect;
    if (guaranteed) {
        // Held updates go first so that nothing overtakes what was sent before it.
        Flush_Held(true);
        Send_Packet(destination, packet);
        return;
    }
    // An ordinary update goes out directly only when none is waiting; otherwise it would overtake
    // the held ones.
    if (held.empty() && session.Pending_Sends() <= NET_SEND_QUEUE_LIMIT) {
        Send_Packet(destination, packet);
        return;
    }
    // A 12-byte packet has no message number. It gets -1, which no real byte value can equal, so
    // it merges only with others of its sort.
    int kind = packet.size() > 12 ? packet[12] : -1;
    for (Held_Update& h : held) {
        // A newer update replaces the waiting one with the same destination, sender, target and
        // kind, and takes over its place in the queue. Three updates of one kind from one entity
        // thus leave a single packet holding the latest state.
        if (h.destination == destination && h.sender == sender && h.target == target &&
            h.kind == kind) {
            h.packet = std::move(packet);
            return;
        }
    }
    if (held.size() >= NET_MAX_HELD_UPDATES)
        return; // an update, never a guaranteed message: a later one carries the state
    held.push_back({destination, sender, target, kind, std::move(packet)});
}

// ---------------------------------------------------------------------------------------------
// Receiving

void CDirectPlay::Execute(float) {
    // The steps run in a fixed order: repair the send hook, count down to an automatic connect,
    // ask to be drawn, send held updates, then handle what has arrived.
    Base_server* k = Kernel();
    if (!k)
        return;
    Kernel_Scope scope(k);
    if (k->Hooks().network_send != Network_Send_Hook)
        k->Hooks().network_send = Network_Send_Hook; // e.g. after the game object was replaced
    // The countdown stands still while the kernel is paused.
    if (!k->Paused() && auto_connect > 0 && --auto_connect == 0)
        Connect(0);
    // Placed before the test for a connection, because Draw also shows the inactive state and
    // clears the counters.
    k->Add_To_Draw_List(this);
    if (!connected)
        return;
    Flush_Held(false);
    sys::Net_Event e;
    // connected is tested on every pass, since handling an event can close the session, as
    // SESSION_LOST does; the remaining events are then left alone.
    while (connected && session.Poll(e)) {
        switch (e.kind) {
        case sys::Net_Event_Kind::PACKET:
            Dispatch(e.player, e.data.data(), e.data.size());
            break;
        case sys::Net_Event_Kind::PLAYER_JOINED:
            Player_Joined(e);
            break;
        case sys::Net_Event_Kind::PLAYER_LEFT:
            Player_Left(e);
            break;
        case sys::Net_Event_Kind::SESSION_LOST:
            Print("  session lost\n");
            Close_Now(); // the session is gone whatever the settings say
            break;
        }
    }
}

// The transport takes no kernel messages. The host-id packet names it as sender and target, but
// Dispatch handles that kind before any delivery.
bool CDirectPlay::Message(uint32_t, uint32_t, uint32_t, const uint8_t*) {
    return false;
}

void CDirectPlay::Draw() {
    Net_Game_Hooks& hooks = Network_Game_Hooks();
    if (Settings().DebugInfo && hooks.draw_text) {
        char text[200];
        std::snprintf(text, sizeof text, "DPlay S/R per frm.: %d/%d %d/%d", int(packets_sent),
                      int(packets_received), int(bytes_sent), int(bytes_received));
        hooks.draw_text(350, 200, text);
        if (connected) {
            std::snprintf(text, sizeof text, "DPlay S/R queue: %d/%d %d/%d",
                          int(session.Pending_Sends()), int(session.Pending_Events()),
                          int(session.Pending_Send_Bytes()), int(session.Pending_Event_Bytes()));
            hooks.draw_text(350, 210, text);
        } else {
            hooks.draw_text(350, 210, "DPlay inactive");
        }
    }
    // Cleared on every draw, even with the debug text off; otherwise the figures would add up over
    // many frames instead of showing one.
    packets_sent = packets_received = bytes_sent = bytes_received = 0;
}

void CDirectPlay::Player_Joined(const sys::Net_Event& e) {
    char line[400];
    std::snprintf(line, sizeof line, "  player \"%s\" created\n", e.name.c_str());
    Print(line);
    if (host) {
        // The host-id packet: "bd" 52 and the host's player id, the transport as sender and
        // target.
        uint8_t payload[9] = {9, 0, 0, 0, NET_KIND_HOST_ID};
        // Low byte first: own_player 1 gives the nine bytes 9 0 0 0 52 1 0 0 0. The packet is sent
        // before redirection starts, so it goes to all players and not just the new one.
        for (int i = 0; i < 4; ++i)
            payload[5 + i] = uint8_t(own_player >> (8 * i));
        Send(MESSAGE_NETWORK | MESSAGE_IMMEDIATE | MESSAGE_GUARANTEED | MESSAGE_CHANNEL_GAME, Id(),
             Id(), payload, 9);
    }
    Net_Game_Hooks& hooks = Network_Game_Hooks();
    // From here on host and other players act alike: each one describes its own entities to the
    // newcomer.
    if (!hooks.send_create)
        return;
    // While this is set, Destination_Of sends everything to the newcomer alone. It must be cleared
    // after the loop, or later messages would reach nobody else.
    redirect = true;
    redirect_player = e.player;
    for (ExecuteObject* o : Objects_Of(Kernel(), false)) {
        uint32_t f = 0;
        // Left out are entities owned by others, which their owners send themselves, as well as
        // skipped objects and those the hook reports as attached.
        if (!Is_Replicated_Entity(o, &f) || !(f & NET_ENTITY_OWNED_HERE) ||
            o->Has_Flags(NET_EXEC_SKIP) || (hooks.entity_attached && hooks.entity_attached(o)))
            continue;
        if (Kernel()->Is_Execute_Registered(o))
            hooks.send_create(o);
    }
    redirect = false;
}

void CDirectPlay::Player_Left(const sys::Net_Event& e) {
    char line[400];
    std::snprintf(line, sizeof line, "  player \"%s\" destroyed\n", e.name.c_str());
    Print(line);
    Delete_Entities_Of(e.player, false);
}

// With others false the given player's entities are deleted; with others true, those of everybody
// except that player. A hook set for the case replaces the loop below completely.
void CDirectPlay::Delete_Entities_Of(uint32_t player, bool others) {
    Net_Game_Hooks& hooks = Network_Game_Hooks();
    if (!others && hooks.delete_player_entities) {
        hooks.delete_player_entities(player);
        return;
    }
    if (others && hooks.delete_other_player_entities) {
        hooks.delete_other_player_entities(player);
        return;
    }
    for (ExecuteObject* o : Objects_Of(Kernel(), true)) {
        uint32_t f = 0;
        // Entities owned here are kept in both cases.
        if (!Is_Replicated_Entity(o, &f) || (f & NET_ENTITY_OWNED_HERE))
            continue;
        // For player 2 with others true, an entity of player 3 compares as false != true and is
        // deleted, while one of player 2 stays. With others false the results are reversed.
        if ((Owner_Of(o) == player) != others)
            Delete_Execute(o);
    }
}

// A number stays taken while any object, awake or sleeping, has it as the top byte of its id.
// Given to a new player too early, it would make objects left by a former one look like the
// newcomer's.
bool CDirectPlay::Number_Is_Free(uint32_t number) {
    for (ExecuteObject* o : Objects_Of(Kernel(), true))
        if ((o->Id() >> 24) == number && o->Id() != 0)
            return false;
    return true;
}

void CDirectPlay::Dispatch(uint32_t from, const uint8_t* bytes, size_t size, bool in_bundle) {
    Net_Packet_View packet;
    if (!Kernel() || !Parse_Packet(bytes, size, packet))
        return;
    if (packet.has_kind && packet.kind == NET_KIND_BUNDLE) {
        std::vector<Net_Bundle_Entry> entries;
        // Bundles open one level deep only; a bundle inside a bundle is ignored, which also bounds
        // the recursion.
        if (in_bundle || !Parse_Bundle(packet, entries))
            return;
        // The entries keep the from of the outer packet, whatever sender ids they state. connected
        // is tested each time because an earlier entry may have ended the session.
        for (const Net_Bundle_Entry& entry : entries)
            if (connected)
                Dispatch(from, entry.bytes, entry.size, true);
        return;
    }
    // The bundle itself has returned by now, so only its entries are counted, each as a packet of
    // its own.
    ++packets_received;
    bytes_received += uint32_t(size - NET_PACKET_HEADER);
    if (packet.has_kind && packet.kind == NET_KIND_CREATE) {
        Create_Remote(from, packet);
        return;
    }
    if (packet.has_kind && packet.kind == NET_KIND_HOST_ID) {
        // Only the host names the host, and only itself.
        if (packet.length == 9 && from == session.Host_Player() &&
            Read_U32(packet.payload + 5) == from)
            host_player = from;
        return;
    }
    Deliver(from, packet);
}

// An id's top byte is the player's own range; the host also inherits the ranges of players
// who left (it took over their entities).
bool CDirectPlay::Range_Belongs_To(uint32_t from, uint32_t id) {
    // Id 0x05000010 is in range 5. Player 5 may use it, and so may the host once player 5 is no
    // longer in the session. Range 0 belongs to no player.
    uint32_t range = id >> 24;
    if (range == 0)
        return false;
    if (range == from)
        return true;
    return from == session.Host_Player() && range != own_player && !session.Find_Player(range);
}

void CDirectPlay::Create_Remote(uint32_t from, const Net_Packet_View& packet) {
    Net_Game_Hooks& hooks = Network_Game_Hooks();
    uint32_t id = packet.target;
    uint32_t index = id & 0xffffffu;
    // The packet must name the new id as both sender and target, with a usable index, in a range
    // open to this peer and not yet in use here. All this is settled before the hook creates
    // anything.
    if (!hooks.create_entity || packet.sender != id || index == 0 || index > KERNEL_MAX_INDEX ||
        !Range_Belongs_To(from, id) || Kernel()->Find_Execute_By_ID(id))
        return;
    Net_Create_Record record;
    if (!Parse_Create(packet, record))
        return;
    ExecuteObject* o = hooks.create_entity(record);
    if (!o)
        return;
    Entity_View* view = Execute_To_Entity(o, EXEC_TYPE_ENTITY);
    // The hook must return an entity living in this transport's kernel; anything else is deleted
    // again rather than given a network id.
    if (!view || o->Kernel() != Kernel()) {
        Delete_Execute(o);
        return;
    }
    // The id comes before the ownership steps, because without an entity_owner hook Owner_Of reads
    // the owner from its top byte.
    Set_ID(o, id, true);
    // Clearing the owned-here flag marks the entity as a remote copy: it is not sent to newcomers,
    // and it is deleted when its owner leaves or the session closes.
    view->Set_Entity_Flags((view->Entity_Flags() & ~NET_ENTITY_OWNED_HERE) | NET_ENTITY_REPLICATED);
    if (hooks.set_entity_owner)
        hooks.set_entity_owner(o, from);
}

// Decides whether a peer may name this object as the sender. A sender of 0 stands for no object
// and is accepted.
bool CDirectPlay::May_Speak_As(uint32_t from, uint32_t sender, uint32_t target) {
    if (sender == 0)
        return true;
    ExecuteObject* o = Kernel()->Find_Execute_By_ID(sender);
    // With no such object here, the id's top byte decides: player 3 may use 0x03000012 but not
    // 0x04000012.
    if (!o)
        return (sender >> 24) == from;
    uint32_t f = 0;
    // An object that exists here but is not replicated belongs to this machine alone, so no peer
    // may speak for it.
    if (!Is_Replicated_Entity(o, &f))
        return false;
    if (f & NET_ENTITY_OWNED_HERE) // a request about an entity owned here, to one object
        return target != MESSAGE_TO_ALL && target != MESSAGE_TO_FIRST;
    return Owner_Of(o) == from;
}

// Decides whether the target may receive this message. A change of owner has stricter rules than
// other messages and may not be sent to all or to the first taker.
bool CDirectPlay::May_Address(uint32_t from, const Net_Packet_View& packet) {
    bool reown = packet.has_kind && packet.kind == NET_KIND_SET_OWNER;
    if (packet.target == MESSAGE_TO_ALL || packet.target == MESSAGE_TO_FIRST)
        return !reown;
    ExecuteObject* o = Kernel()->Find_Execute_By_ID(packet.target);
    uint32_t f = 0;
    if (!o || !Is_Replicated_Entity(o, &f))
        return false;
    bool owned_here = (f & NET_ENTITY_OWNED_HERE) != 0;
    bool owned_by_sender = !owned_here && Owner_Of(o) == from;
    // Other messages may reach an entity owned here or one owned by the sending peer, but not an
    // entity of a third player.
    if (!reown)
        return owned_by_sender || owned_here;
    // Only the present owner may give an entity away. The length of 9 is four length bytes, the
    // kind and the four-byte id of the new owner read below.
    if (!owned_by_sender || packet.length != 9)
        return false;
    uint32_t to = Read_U32(packet.payload + 5);
    // The new owner must be this player or one known to the session; otherwise the entity would
    // end up with an owner who is not there.
    return to == own_player || session.Find_Player(to) != nullptr;
}

void CDirectPlay::Deliver(uint32_t from, const Net_Packet_View& packet) {
    if (!May_Speak_As(from, packet.sender, packet.target) || !May_Address(from, packet))
        return;
    // Receivers may read up to the kernel's buffer size: they get a zero-padded copy of it.
    uint8_t buffer[MESSAGE_BUFFER_SIZE] = {};
    std::memcpy(buffer, packet.payload, packet.length);
    // delivering names the peer whose message is being handled. The old value is put back
    // afterwards, so a delivery started inside another one does not lose the outer peer.
    const uint32_t outer = delivering;
    delivering = from;
    Kernel()->Message(NET_RECEIVED_CODE, packet.sender, packet.target, buffer);
    delivering = outer;
}

// ---------------------------------------------------------------------------------------------
// Console commands

namespace {

// Like the other commands that need a transport, this does nothing when none is found.
void Command_Enum_Connections(ConsoleValue*, int32_t) {
    if (CDirectPlay* t = Network_Transport())
        t->EnumConnections();
}
void Command_Select_Connection(ConsoleValue* v, int32_t) {
    if (CDirectPlay* t = Network_Transport())
        t->SelectConnection(v->Int());
}
void Command_Enum_Sessions(ConsoleValue*, int32_t) {
    if (CDirectPlay* t = Network_Transport())
        t->EnumSessions();
}
void Command_Select_Session(ConsoleValue* v, int32_t) {
    if (CDirectPlay* t = Network_Transport())
        t->SelectSession(v->Int());
}
void Command_Host(ConsoleValue*, int32_t) {
    // The role is stored before connecting because Connect_Now reads it from the settings.
    // Connect(0) acts at once and also cancels a running countdown.
    Settings().Host = 1;
    if (CDirectPlay* t = Network_Transport())
        t->Connect(0);
}
void Command_Join(ConsoleValue*, int32_t) {
    Settings().Host = 0;
    if (CDirectPlay* t = Network_Transport())
        t->Connect(0);
}
void Command_Close_Session(ConsoleValue*, int32_t) {
    if (CDirectPlay* t = Network_Transport())
        t->CloseSession();
}
void Set_Text(String_class& field, const ConsoleValue* v) {
    // A missing text is stored as an empty one. For the session name that means the default name
    // is used when hosting.
    field.Assign_Text(v->Text() ? v->Text() : "");
}
void Command_Set_Player_Name(ConsoleValue* v, int32_t) {
    Set_Text(Settings().PlayerName, v);
}
void Command_Set_Session_Name(ConsoleValue* v, int32_t) {
    Set_Text(Settings().Session, v);
}
void Command_Set_Address(ConsoleValue* v, int32_t) {
    Set_Text(Settings().IPAddress, v);
}
void Command_Set_Port(ConsoleValue* v, int32_t) {
    // Stored as entered; Session_Port checks the range each time the port is used.
    Settings().IPPort = v->Int();
}

} // namespace

void Register_Network_Console_Commands(CConsoleBase* console) {
    // One row per console command. The setting pointer is used only during registration and is
    // null for commands that have no starting text.
    struct Command {
        const char* name;
        int32_t kind;
        Console_Handler handler;
        const String_class* setting; // the text a string entry starts with
    };
    const GameSettings& s = Settings();
    const Command commands[] = {
        {"EnumConnections", CONSOLE_COMMAND, Command_Enum_Connections, nullptr},
        {"SelectConnection", CONSOLE_INTEGER, Command_Select_Connection, nullptr},
        {"EnumSessions", CONSOLE_COMMAND, Command_Enum_Sessions, nullptr},
        {"SelectSession", CONSOLE_INTEGER, Command_Select_Session, nullptr},
        {"Host", CONSOLE_COMMAND, Command_Host, nullptr},
        {"Join", CONSOLE_COMMAND, Command_Join, nullptr},
        {"CloseSession", CONSOLE_COMMAND, Command_Close_Session, nullptr},
        {"SetPlayerName", CONSOLE_STRING, Command_Set_Player_Name, &s.PlayerName},
        {"SetSessionName", CONSOLE_STRING, Command_Set_Session_Name, &s.Session},
        {"SetAddress", CONSOLE_STRING, Command_Set_Address, &s.IPAddress},
        {"SetPort", CONSOLE_INTEGER, Command_Set_Port, nullptr},
    };
    for (const Command& c : commands) {
        ConsoleValue initial;
        if (c.setting)
            initial.Set_Text(Str_Dup(c.setting->Text()));
        Register_Console_Function(console, c.kind, c.name, initial, c.handler, false,
                                  ConsoleValue(), ConsoleValue(), 0);
    }
}
