// Net_Session over ENet: see net_session.h for the session model and the frame formats.
#include "sys/net/net_session.h"

#include "sys/net/net_wire.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace sys {

namespace {

// The first byte of each frame tells its kind. Clients send HELLO once and SEND after that;
// WELCOME, REFUSE, JOINED, LEFT and DELIVER come from the host. Clients have no link to each
// other: a SEND names its destination, and the host turns it into a DELIVER that names the sender.
enum Frame_Kind : uint8_t {
    FRAME_HELLO = 1,
    FRAME_WELCOME = 2,
    FRAME_REFUSE = 3,
    FRAME_JOINED = 4,
    FRAME_LEFT = 5,
    FRAME_SEND = 6,
    FRAME_DELIVER = 7,
};
// Second byte of a REFUSE frame. Join does not read it: either reason makes it return false.
enum Refuse_Reason : uint8_t { REFUSE_FULL = 1, REFUSE_HELLO = 2 };

// With one channel and reliable packets, frames arrive in the order sent, so a JOINED reaches the
// other clients before the first DELIVER from that player.
constexpr size_t CHANNEL_COUNT = 1;
// The host uses up one player number itself and needs no peer slot for it.
constexpr size_t MAX_CLIENTS = NET_MAX_PLAYER - 1;
constexpr uint32_t HELLO_TIMEOUT_MS = 5000; // a client that sends no HELLO for this long is dropped

// ENet needs its start-up once per process; on this system it keeps no other global state.
bool Enet_Ready() {
    // Runs once, on the first call. A failure is remembered too: later calls return false without
    // another try.
    static bool ready = enet_initialize() == 0;
    return ready;
}

// The session of an ENet host, for the intercept callback (which gets only the host). The
// table is never destroyed: a session held by an object of static storage may close during
// the process's static destruction, after a table of static storage would already be gone.
struct Host_Link {
    // Neither pointer is owned. Host and Join add the entry once the ENet host exists, and Reset
    // takes it out again.
    ENetHost* host;
    Net_Session* session;
};
std::vector<Host_Link>& Host_Links() {
    static std::vector<Host_Link>* links = new std::vector<Host_Link>;
    return *links;
}

bool Parse_Address(const std::string& text, uint16_t port, ENetAddress& out, bool broadcast_any) {
    out.port = port;
    if (text.empty() || text == "0.0.0.0") {
        out.host = broadcast_any ? ENET_HOST_BROADCAST : ENET_HOST_ANY;
        return true;
    }
    return enet_address_set_host_ip(&out, text.c_str()) == 0 ||
           enet_address_set_host(&out, text.c_str()) == 0;
}

// A steady clock, so a change of the system time cannot stretch or cut a timeout. Only differences
// between two values mean anything.
uint64_t Now_Ms() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A packet that no peer queued (every send failed) is this end's to free.
void Destroy_If_Not_Queued(ENetPacket* packet) {
    // ENet raises the count for each peer it queues the packet on. Destroying the packet here also
    // runs Packet_Freed, which takes it out of the pending counts again.
    if (packet->referenceCount == 0)
        enet_packet_destroy(packet);
}

} // namespace

Net_Session::Net_Session() {
    Enet_Ready();
}

// Does not wait for answers, but the peers are still sent a disconnect. The ENet host must be gone
// before the object is, because its packets and its Host_Links entry point back here.
Net_Session::~Net_Session() {
    Close(0);
}

// The pointer goes into the players vector, so it is good only until the next Add_Player or
// Remove_Player. Copy the name first if the player is about to be removed.
const Net_Player_Info* Net_Session::Find_Player(uint32_t id) const {
    for (const Net_Player_Info& p : players)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Payload bytes received but not yet fetched with Poll. Player names in the events are not
// counted.
uint64_t Net_Session::Pending_Event_Bytes() const {
    uint64_t n = 0;
    for (const Net_Event& e : events)
        n += e.data.size();
    return n;
}

// Keeps players sorted by number with no number twice: an existing entry is replaced. The name
// must not refer to an entry of players, since the removal comes before the copy.
void Net_Session::Add_Player(uint32_t id, const std::string& name) {
    Remove_Player(id);
    Net_Player_Info info;
    info.id = id;
    info.name = name;
    // Finds the first entry whose number is not below id: with 1, 2, 4 present, 3 goes in before
    // 4.
    auto at = std::lower_bound(players.begin(), players.end(), id,
                               [](const Net_Player_Info& p, uint32_t v) { return p.id < v; });
    players.insert(at, info);
}

void Net_Session::Remove_Player(uint32_t id) {
    players.erase(std::remove_if(players.begin(), players.end(),
                                 [id](const Net_Player_Info& p) { return p.id == id; }),
                  players.end());
}

// Numbers of players who left are given out again. 0 means none is free, which also happens when
// number_filter turns down the remaining ones; Host_Receive then refuses the client as if the
// session were full.
uint32_t Net_Session::Lowest_Free_Player() const {
    for (uint32_t id = NET_HOST_PLAYER + 1; id <= NET_MAX_PLAYER; ++id)
        if (!Find_Player(id) && (!number_filter || number_filter(id)))
            return id;
    return 0;
}

// Null for the host's own number too, since only clients have a peer record.
ENetPeer* Net_Session::Peer_Of(uint32_t player) const {
    for (Peer_Record* r : peers)
        if (r->player == player)
            return r->peer;
    return nullptr;
}

// ENet calls this when it frees a packet: after the last peer is done with it, or when the host is
// destroyed. The test and the min keep both counters from wrapping below zero.
void Net_Session::Packet_Freed(ENetPacket* packet) {
    Net_Session* self = static_cast<Net_Session*>(packet->userData);
    if (self && self->pending_sends) {
        --self->pending_sends;
        self->pending_send_bytes -=
            std::min<uint64_t>(self->pending_send_bytes, packet->dataLength);
    }
}

// Counts the packet before it is queued, so each packet made here must end in enet_packet_destroy,
// by ENet or by Destroy_If_Not_Queued. ENet copies the frame, so the caller's vector may go at
// once. A packet for five clients counts as one pending send.
ENetPacket* Net_Session::New_Counted_Packet(const std::vector<uint8_t>& frame) {
    ENetPacket* packet = enet_packet_create(frame.data(), frame.size(), ENET_PACKET_FLAG_RELIABLE);
    if (!packet)
        return nullptr;
    packet->userData = this;
    packet->freeCallback = Packet_Freed;
    ++pending_sends;
    pending_send_bytes += packet->dataLength;
    return packet;
}

// True means queued, not arrived: the packet goes out when the ENet host is next serviced.
bool Net_Session::Send_Frame(ENetPeer* peer, const std::vector<uint8_t>& frame) {
    if (!host || !peer)
        return false;
    ENetPacket* packet = New_Counted_Packet(frame);
    if (!packet)
        return false;
    bool sent = enet_peer_send(peer, 0, packet) == 0;
    Destroy_If_Not_Queued(packet);
    return sent;
}

// All clients share one packet. Peers with player 0 have not joined yet and are skipped, so
// except_player 0 leaves out nobody who has joined. With no clients the packet is freed at once
// and the result is true.
bool Net_Session::Send_To_Clients(const std::vector<uint8_t>& frame, uint32_t except_player) {
    ENetPacket* packet = New_Counted_Packet(frame);
    if (!packet)
        return false;
    bool ok = true;
    for (Peer_Record* r : peers)
        if (r->player != 0 && r->player != except_player)
            ok = enet_peer_send(r->peer, 0, packet) == 0 && ok;
    Destroy_If_Not_Queued(packet);
    return ok;
}

// ENet calls this for each datagram, from within enet_host_service, so probes are answered only
// while the session is being serviced. Returning 1 tells ENet that the datagram is used up, 0 lets
// it go on as normal traffic.
int Net_Session::Intercept(ENetHost* enet_host, ENetEvent*) {
    // Only a host answers probes; everything that is not exactly a probe goes on to ENet.
    Net_Session* self = nullptr;
    for (const Host_Link& link : Host_Links())
        if (link.host == enet_host)
            self = link.session;
    // A probe is two 32-bit values, the magic and the nonce: 8 bytes.
    if (!self || !self->is_host || enet_host->receivedDataLength != 8)
        return 0;
    Net_Reader in(enet_host->receivedData, enet_host->receivedDataLength);
    if (in.U32() != NET_PROBE_MAGIC)
        return 0;
    // Sent back unchanged, so that the asker can match the answer to its own search.
    uint32_t nonce = in.U32();
    Net_Writer out;
    // Net_Enumerate_Sessions reads these fields in the same order; change both together.
    out.U32(NET_ANSWER_MAGIC).U32(nonce).U16(NET_VERSION).Text16(self->session_name);
    out.U32(uint32_t(self->players.size()));
    ENetBuffer buffer;
    buffer.data = out.Data().data();
    buffer.dataLength = out.Size();
    // Goes out through the session's own socket, so the sender address the asker sees is the one
    // to join.
    enet_socket_send(enet_host->socket, &enet_host->receivedAddress, &buffer, 1);
    return 1;
}

// Ends a running session first and drops its unread events, even when the new one then fails to
// start.
bool Net_Session::Host(const std::string& address, uint16_t port_, const std::string& session_name_,
                       const std::string& player_name, const std::vector<uint8_t>& host_data_) {
    Close(0);
    if (!Enet_Ready() || session_name_.size() > NET_MAX_NAME || player_name.size() > NET_MAX_NAME ||
        host_data_.size() > NET_MAX_HOST_DATA)
        return false;
    ENetAddress bind;
    if (!Parse_Address(address, port_, bind, false))
        return false;
    host = enet_host_create(&bind, MAX_CLIENTS, CHANNEL_COUNT, 0, 0);
    if (!host)
        return false;
    // ENet refuses to send a packet larger than this and does not accept one from a peer.
    host->maximumPacketSize = NET_MAX_FRAME;
    host->intercept = Intercept;
    // Intercept finds the session through this entry; without it no probe is answered.
    Host_Links().push_back({host, this});
    ENetAddress bound;
    // With port 0 the system picks one, so the real port is read back from the socket. If that
    // fails, the requested number stands.
    port = enet_socket_get_address(host->socket, &bound) == 0 ? bound.port : port_;
    is_host = true;
    connected = true;
    own_player = NET_HOST_PLAYER;
    session_name = session_name_;
    host_data = host_data_;
    Add_Player(NET_HOST_PLAYER, player_name);
    return true;
}

// Blocks until the host welcomes or refuses, the link drops, or timeout_ms has passed. The time is
// checked after a service pass, so even a timeout of 0 makes one. A failure leaves the session
// reset.
bool Net_Session::Join(const std::string& address, uint16_t port_, const std::string& player_name,
                       uint32_t timeout_ms, const Net_Wait_Pump& pump) {
    Close(0);
    if (!Enet_Ready() || player_name.size() > NET_MAX_NAME)
        return false;
    ENetAddress target;
    if (!Parse_Address(address, port_, target, false) || target.host == ENET_HOST_ANY)
        return false;
    host = enet_host_create(nullptr, 1, CHANNEL_COUNT, 0, 0);
    if (!host)
        return false;
    host->maximumPacketSize = NET_MAX_FRAME;
    Host_Links().push_back({host, this});
    // Only starts the connection; it stands once the CONNECT event arrives in the loop below.
    server = enet_host_connect(host, &target, CHANNEL_COUNT, 0);
    if (!server) {
        Reset();
        return false;
    }
    port = port_;
    welcomed = refused = false;
    bool hello_sent = false;
    uint64_t end = Now_Ms() + timeout_ms;
    while (!welcomed && !refused && server) {
        ENetEvent event;
        int got = enet_host_service(host, &event, 1);
        if (got < 0)
            break;
        if (got > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT && !hello_sent) {
                Net_Writer hello;
                hello.U8(FRAME_HELLO).U32(NET_MAGIC).U16(NET_VERSION).Text16(player_name);
                Send_Frame(server, hello.Data());
                hello_sent = true;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                if (event.packet->dataLength > 0 && event.packet->data[0] == FRAME_WELCOME) {
                    welcomed = Parse_Welcome(event.packet->data, event.packet->dataLength);
                    // A welcome that does not parse counts as a refusal, which ends the wait at
                    // once instead of at the timeout.
                    if (!welcomed)
                        refused = true;
                } else if (event.packet->dataLength > 0 && event.packet->data[0] == FRAME_REFUSE) {
                    refused = true;
                }
                // A received packet belongs to whoever takes the event, whatever its kind.
                enet_packet_destroy(event.packet);
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                server = nullptr;
            }
        }
        // Leaving as soon as the welcome is in keeps later frames inside ENet, where Poll picks
        // them up.
        if (welcomed || refused || !server || Now_Ms() >= end)
            break;
        if (pump)
            pump();
    }
    if (!welcomed) {
        Reset();
        return false;
    }
    is_host = false;
    connected = true;
    return true;
}

// Reads the fields in the order Host_Receive writes them. Nearly all checks come before the
// members change; when the last one fails, Join clears the members through Reset.
bool Net_Session::Parse_Welcome(const uint8_t* data, size_t size) {
    Net_Reader in(data, size);
    in.U8();
    if (in.U32() != NET_MAGIC || in.U16() != NET_VERSION)
        return false;
    uint32_t own = in.U8();
    uint32_t host_id = in.U8();
    std::string name;
    in.Text16(name, NET_MAX_NAME);
    uint32_t n = in.U32();
    if (!in.Ok() || n > NET_MAX_HOST_DATA || own <= NET_HOST_PLAYER || host_id != NET_HOST_PLAYER)
        return false;
    const uint8_t* bytes = in.Bytes(n);
    uint32_t count = in.U16();
    if (!in.Ok() || count > NET_MAX_PLAYER)
        return false;
    // Gathered apart from players, so a bad entry in the middle leaves the members untouched.
    std::vector<Net_Player_Info> list;
    for (uint32_t i = 0; i < count; ++i) {
        Net_Player_Info p;
        p.id = in.U8();
        in.Text16(p.name, NET_MAX_NAME);
        if (!in.Ok() || p.id == 0)
            return false;
        list.push_back(p);
    }
    if (!in.At_End())
        return false;
    own_player = own;
    session_name = name;
    host_data.assign(bytes, bytes + n);
    players.clear();
    for (const Net_Player_Info& p : list)
        Add_Player(p.id, p.name);
    // The list must hold both the host and this player, which is why the host adds the newcomer
    // before it writes the welcome.
    if (!Find_Player(NET_HOST_PLAYER) || !Find_Player(own_player))
        return false;
    return true;
}

// Puts the object back to having no session, without telling the peers. The event queue and
// number_filter stay as they are; Close empties the queue itself.
void Net_Session::Reset() {
    if (host) {
        // Every queued packet is freed here, which counts pending_sends down.
        enet_host_destroy(host);
        auto& links = Host_Links();
        // Must come before host is set to null, since the entry is matched by that pointer.
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [this](const Host_Link& l) { return l.host == host; }),
                    links.end());
    }
    host = nullptr;
    server = nullptr;
    for (Peer_Record* r : peers)
        delete r;
    peers.clear();
    connected = is_host = welcomed = refused = false;
    own_player = 0;
    port = 0;
    session_name.clear();
    host_data.clear();
    players.clear();
    // Zeroed only after the host is destroyed, because Packet_Freed still works on both counters
    // until then.
    pending_sends = 0;
    pending_send_bytes = 0;
}

// Three steps: ask each peer to disconnect once its queue is sent, service the host until all have
// answered or the time is up, then cut off the rest. With timeout_ms 0 the middle step falls away,
// so queued frames may be lost.
void Net_Session::Close(uint32_t timeout_ms, const Net_Wait_Pump& pump) {
    if (!host) {
        // After a lost session there is no host any more, but unread events can remain.
        events.clear();
        return;
    }
    if (is_host) {
        for (Peer_Record* r : peers)
            enet_peer_disconnect_later(r->peer, 0);
    } else if (server) {
        enet_peer_disconnect_later(server, 0);
    }
    // Let the queued frames and the disconnects go out; stop when every peer has answered.
    uint64_t end = Now_Ms() + timeout_ms;
    while (timeout_ms > 0 && Now_Ms() < end) {
        bool any = false;
        // Looks at ENet's own slots and not at peers, so it also covers peers that have no record,
        // such as one already dropped but still disconnecting.
        for (size_t i = 0; i < host->peerCount; ++i)
            if (host->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
                any = true;
        if (!any)
            break;
        ENetEvent event;
        // Frames that still arrive are thrown away unread. Disconnects need no handling, since the
        // loop above looks at the peer states.
        while (enet_host_service(host, &event, 1) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        if (pump)
            pump();
    }
    // Whoever has not answered still hears of the disconnect at once.
    for (size_t i = 0; i < host->peerCount; ++i)
        if (host->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
            enet_peer_disconnect_now(&host->peers[i], 0);
    Reset();
    events.clear();
}

// True means handed to ENet. A client's frame can still be dropped by the host, for instance when
// the destination has left meanwhile.
bool Net_Session::Send(uint32_t destination, const void* data, size_t size) {
    // The 2 is the frame's header: one byte for the kind and one for a player number.
    if (!Connected() || !data || size == 0 || size > NET_MAX_FRAME - 2)
        return false;
    if (destination == own_player || (destination != NET_ALL_PLAYERS && !Find_Player(destination)))
        return false;
    Net_Writer frame;
    if (is_host) {
        // The host needs no relay: it writes the DELIVER itself with its own number as sender. A
        // send to all players makes no event on this end.
        frame.U8(FRAME_DELIVER).U8(uint8_t(own_player)).Bytes(data, size);
        if (destination == NET_ALL_PLAYERS)
            return Send_To_Clients(frame.Data(), 0);
        return Send_Frame(Peer_Of(destination), frame.Data());
    }
    frame.U8(FRAME_SEND).U8(uint8_t(destination)).Bytes(data, size);
    return Send_Frame(server, frame.Data());
}

// Sends the bytes as a whole frame, without adding a header: the first byte is what the host reads
// as the kind.
bool Net_Session::Send_Raw_Frame(const void* data, size_t size) {
    if (!Connected() || is_host || !server)
        return false;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    return Send_Frame(server, std::vector<uint8_t>(b, b + size));
}

// Hands out one event per call, oldest first; call it until it returns false. Queued events go
// first and the network is serviced only when there are none. It must be called regularly, because
// joins, relayed packets and probe answers all happen in here.
bool Net_Session::Poll(Net_Event& event) {
    if (host) {
        ENetEvent e;
        // The host is tested again on each round because Handle resets the session when the server
        // is lost.
        while (events.empty() && host) {
            int got = enet_host_service(host, &e, 0);
            if (got <= 0)
                break;
            Handle(e);
        }
        // A client that never said HELLO does not hold a peer slot for ever.
        if (host && is_host) {
            uint64_t now = Now_Ms();
            // The index stays put after a drop: the record is erased and the next one moves into
            // its place.
            for (size_t i = 0; i < peers.size();) {
                Peer_Record* r = peers[i];
                if (r->player == 0 && now - r->connect_ms > HELLO_TIMEOUT_MS)
                    Host_Drop_Peer(r->peer);
                else
                    ++i;
            }
        }
    }
    if (events.empty())
        return false;
    event = std::move(events.front());
    events.pop_front();
    return true;
}

// Many events leave nothing in the queue, such as a new connection or a relayed frame; Poll then
// goes on to the next one.
void Net_Session::Handle(const ENetEvent& e) {
    switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
        if (is_host) {
            // A connection alone makes no player: the peer gets its number in Host_Receive, after
            // a valid HELLO. Until then the timeout in Poll runs from connect_ms.
            Peer_Record* r = new Peer_Record;
            r->peer = e.peer;
            r->connect_ms = Now_Ms();
            peers.push_back(r);
        }
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        if (is_host)
            Host_Receive(e.peer, e.packet->data, e.packet->dataLength);
        else if (e.peer == server)
            Client_Receive(e.packet->data, e.packet->dataLength);
        // The data pointers passed above end here, so the receivers copy what they keep.
        enet_packet_destroy(e.packet);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        if (is_host) {
            Host_Drop_Peer(e.peer);
        } else if (e.peer == server) {
            Net_Event lost;
            lost.kind = Net_Event_Kind::SESSION_LOST;
            // Events that arrived before the loss stay in the queue, ahead of SESSION_LOST, so the
            // game still reads them first.
            std::deque<Net_Event> keep = std::move(events);
            Reset();
            events = std::move(keep);
            events.push_back(lost);
        }
        break;
    default:
        break;
    }
}

std::vector<Net_Session::Peer_Record*>::iterator Net_Session::Find_Record(ENetPeer* peer) {
    return std::find_if(peers.begin(), peers.end(),
                        [peer](const Peer_Record* r) { return r->peer == peer; });
}

// Forgets a client peer; when it had joined, this end and the other players hear that it left.
void Net_Session::Host_Drop_Peer(ENetPeer* peer) {
    auto it = Find_Record(peer);
    // Normal when this end dropped the peer itself: ENet's DISCONNECT event for it comes later and
    // finds no record.
    if (it == peers.end())
        return;
    Peer_Record* r = *it;
    peers.erase(it);
    uint32_t player = r->player;
    delete r;
    // After ENet's own DISCONNECT event the peer is already in this state. Otherwise the delayed
    // form lets queued frames out first, such as the REFUSE that Host_Receive has just sent.
    if (peer->state != ENET_PEER_STATE_DISCONNECTED)
        enet_peer_disconnect_later(peer, 0);
    if (player == 0)
        return;
    const Net_Player_Info* info = Find_Player(player);
    Net_Event left;
    left.kind = Net_Event_Kind::PLAYER_LEFT;
    left.player = player;
    // The name is copied before Remove_Player, which ends the entry info points to.
    left.name = info ? info->name : std::string();
    Remove_Player(player);
    events.push_back(left);
    Net_Writer frame;
    frame.U8(FRAME_LEFT).U8(uint8_t(player));
    Send_To_Clients(frame.Data(), 0);
}

// What a frame may be depends on the peer: before it has a number only HELLO counts and anything
// else gets it refused; afterwards only SEND counts and other kinds are ignored.
void Net_Session::Host_Receive(ENetPeer* peer, const uint8_t* data, size_t size) {
    auto it = Find_Record(peer);
    if (it == peers.end())
        return;
    Peer_Record* r = *it;
    Net_Reader in(data, size);
    uint8_t kind = in.U8();
    if (r->player == 0) {
        // The first frame must be a valid HELLO.
        std::string name;
        bool ok = kind == FRAME_HELLO && in.U32() == NET_MAGIC && in.U16() == NET_VERSION &&
                  in.Text16(name, NET_MAX_NAME) && in.At_End();
        // 0 stands for both failures, a bad HELLO and no free number; ok tells them apart for the
        // reason byte.
        uint32_t id = ok ? Lowest_Free_Player() : 0;
        if (id == 0) {
            Net_Writer refuse;
            refuse.U8(FRAME_REFUSE).U8(ok ? REFUSE_FULL : REFUSE_HELLO);
            Send_Frame(peer, refuse.Data());
            Host_Drop_Peer(peer);
            return;
        }
        r->player = id;
        Net_Writer joined;
        joined.U8(FRAME_JOINED).U8(uint8_t(id)).Text16(name);
        // The newcomer is left out because its welcome brings the full player list.
        Send_To_Clients(joined.Data(), id);
        // Comes before the welcome is written, so that the list in it includes the newcomer.
        Add_Player(id, name);
        Net_Writer welcome;
        welcome.U8(FRAME_WELCOME).U32(NET_MAGIC).U16(NET_VERSION).U8(uint8_t(id));
        welcome.U8(uint8_t(NET_HOST_PLAYER)).Text16(session_name);
        welcome.U32(uint32_t(host_data.size())).Bytes(host_data.data(), host_data.size());
        welcome.U16(uint16_t(players.size()));
        for (const Net_Player_Info& p : players)
            welcome.U8(uint8_t(p.id)).Text16(p.name);
        Send_Frame(peer, welcome.Data());
        Net_Event event;
        event.kind = Net_Event_Kind::PLAYER_JOINED;
        event.player = id;
        event.name = name;
        events.push_back(event);
        return;
    }
    if (kind != FRAME_SEND)
        return; // nothing else is a client's to send
    uint32_t destination = in.U8();
    // A SEND without a body is dropped, in line with Send, which takes no empty data.
    if (!in.Ok() || in.At_End())
        return;
    const uint8_t* body = data + in.Position();
    size_t body_size = in.Remaining();
    if (destination == r->player)
        return;
    // The host is a player too, so its copy becomes a local event instead of a frame.
    if (destination == NET_ALL_PLAYERS || destination == NET_HOST_PLAYER) {
        Net_Event event;
        event.kind = Net_Event_Kind::PACKET;
        event.player = r->player;
        event.data.assign(body, body + body_size);
        events.push_back(std::move(event));
    }
    if (destination == NET_HOST_PLAYER)
        return;
    Net_Writer frame;
    // The sender's number comes from the peer's record, not from the frame, so receivers see the
    // number the host gave that client.
    frame.U8(FRAME_DELIVER).U8(uint8_t(r->player)).Bytes(body, body_size);
    if (destination == NET_ALL_PLAYERS)
        Send_To_Clients(frame.Data(), r->player);
    else if (ENetPeer* to = Peer_Of(destination))
        Send_Frame(to, frame.Data());
}

// A frame that is cut short or names an unfitting player is ignored, with no event and no change
// to the list.
void Net_Session::Client_Receive(const uint8_t* data, size_t size) {
    Net_Reader in(data, size);
    uint8_t kind = in.U8();
    switch (kind) {
    case FRAME_JOINED: {
        uint32_t id = in.U8();
        std::string name;
        // The host and this player come with the welcome, so a JOINED for either is ignored.
        if (!in.Text16(name, NET_MAX_NAME) || id <= NET_HOST_PLAYER || id == own_player)
            return;
        Add_Player(id, name);
        Net_Event event;
        event.kind = Net_Event_Kind::PLAYER_JOINED;
        event.player = id;
        event.name = name;
        events.push_back(event);
        break;
    }
    case FRAME_LEFT: {
        uint32_t id = in.U8();
        const Net_Player_Info* info = in.Ok() ? Find_Player(id) : nullptr;
        if (!info || id == own_player || id == NET_HOST_PLAYER)
            return;
        Net_Event event;
        event.kind = Net_Event_Kind::PLAYER_LEFT;
        event.player = id;
        event.name = info->name;
        Remove_Player(id);
        events.push_back(event);
        break;
    }
    case FRAME_DELIVER: {
        uint32_t from = in.U8();
        if (!in.Ok() || in.At_End() || from == own_player || !Find_Player(from))
            return;
        Net_Event event;
        event.kind = Net_Event_Kind::PACKET;
        event.player = from;
        // Copied, because Handle destroys the packet right after this call.
        event.data.assign(data + in.Position(), data + size);
        events.push_back(std::move(event));
        break;
    }
    default:
        break; // a second welcome, a refusal after joining, an unknown kind: ignored
    }
}

// Blocks while it sends probes and gathers the answers that Intercept sends. A definite address
// ends the search with the first session found; a broadcast runs for the whole timeout.
std::vector<Net_Session_Info> Net_Enumerate_Sessions(const std::string& address, uint16_t port,
                                                     uint32_t timeout_ms,
                                                     const Net_Wait_Pump& pump) {
    std::vector<Net_Session_Info> found;
    if (!Enet_Ready())
        return found;
    ENetAddress target;
    // Port 0 means the default port, and an empty address means broadcast.
    if (!Parse_Address(address, port ? port : NET_DEFAULT_PORT, target, true))
        return found;
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (sock == ENET_SOCKET_NULL)
        return found;
    ENetAddress any;
    any.host = ENET_HOST_ANY;
    any.port = 0;
    enet_socket_bind(sock, &any);
    // Lets the receive loop below empty the socket and then go on instead of blocking.
    enet_socket_set_option(sock, ENET_SOCKOPT_NONBLOCK, 1);
    if (target.host == ENET_HOST_BROADCAST)
        enet_socket_set_option(sock, ENET_SOCKOPT_BROADCAST, 1);
    // Differs from one search to the next, so that a late answer to an earlier one is normally not
    // taken for this one's.
    uint32_t nonce = uint32_t(Now_Ms() * 2654435761u) ^ uint32_t(uintptr_t(&found));
    Net_Writer probe;
    probe.U32(NET_PROBE_MAGIC).U32(nonce);
    ENetBuffer out;
    out.data = probe.Data().data();
    out.dataLength = probe.Size();
    uint64_t start = Now_Ms();
    uint64_t end = start + timeout_ms;
    // 0 makes the first round send a probe at once; after that at least 100 ms lie between two.
    uint64_t next_probe = 0;
    while (true) {
        uint64_t now = Now_Ms();
        // The probe is repeated now and then: a datagram may be lost, or the host may not
        // have serviced its socket yet.
        if (now >= next_probe) {
            enet_socket_send(sock, &target, &out, 1);
            next_probe = now + 100;
        }
        uint8_t buffer[1024];
        ENetBuffer in;
        in.data = buffer;
        in.dataLength = sizeof buffer;
        ENetAddress from;
        int got;
        while ((got = enet_socket_receive(sock, &from, &in, 1)) > 0) {
            Net_Reader r(buffer, size_t(got));
            Net_Session_Info info;
            if (r.U32() != NET_ANSWER_MAGIC || r.U32() != nonce || r.U16() != NET_VERSION)
                continue;
            r.Text16(info.name, NET_MAX_NAME);
            info.player_count = r.U32();
            if (!r.Ok())
                continue;
            char ip[64] = {};
            enet_address_get_host_ip(&from, ip, sizeof ip);
            info.address = ip;
            info.port = from.port;
            bool seen = false;
            // A host answers each repeated probe, so the same address and port can come in several
            // times; the first answer is kept.
            for (const Net_Session_Info& f : found)
                seen = seen || (f.address == info.address && f.port == info.port);
            if (!seen)
                found.push_back(info);
        }
        // One address answers once; only a broadcast waits for further sessions.
        if (Now_Ms() >= end || (!found.empty() && target.host != ENET_HOST_BROADCAST))
            break;
        if (pump)
            pump();
        // ENet overwrites this with what it found, so it is set anew each round. The wait of at
        // most 1 ms keeps the loop from spinning.
        enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
        enet_socket_wait(sock, &wait, 1);
    }
    enet_socket_destroy(sock);
    return found;
}

// Sends one datagram from a socket of its own, outside any session. True means that the send
// reported no error, not that the datagram arrived.
bool Net_Send_Datagram(const std::string& address, uint16_t port, const void* data, size_t size) {
    if (!Enet_Ready())
        return false;
    ENetAddress target;
    if (!Parse_Address(address, port, target, false))
        return false;
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (sock == ENET_SOCKET_NULL)
        return false;
    ENetBuffer out;
    // ENetBuffer has no const pointer; sending only reads the data.
    out.data = const_cast<void*>(data);
    out.dataLength = size;
    bool ok = enet_socket_send(sock, &target, &out, 1) >= 0;
    enet_socket_destroy(sock);
    return ok;
}

} // namespace sys
