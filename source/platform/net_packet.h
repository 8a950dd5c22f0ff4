// The wire formats of the network transport (CDirectPlay, platform/net_transport.h): the
// packet that carries one kernel message, the packet kinds told apart by the message number,
// and the host's session data. Pure formats: nothing here touches the kernel or the socket.
//
// Packet (one transport message, 8 + L bytes, integers little-endian):
//   offset 0   4       sender id (the kernel id given as the message's sender)
//   offset 4   4       target id (the kernel id given as the message's target)
//   offset 8   4       L: the packed message's length word, counting itself (4 .. 4100)
//   offset 12  L - 4   the packed message data; byte 12 is the message number
// Kinds by byte 12:
//   43 '+'  bundle: offset 13 u16 count n, from offset 15 n entries {u32 N, N bytes forming a
//           complete packet}; entries are handled in order; a bundle never holds a bundle
//   42 '*'  create a remote entity: letters "bddssvvdd" (class mask, item type, entity name,
//           model file name, position x y z, angles x y z, location id, one id value)
//   52 '4'  host id: offset 13 u32 the host's player id
//   other   a kernel message, delivered as MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME
// A packet with L = 4 has no message number and is a plain kernel message.
//
// Session data (the host's, NET_SESSION_DATA_SIZE bytes, zero-filled before it is written):
//   offset 0     256       world name, at most 255 characters and a zero
//   offset 256   4         n: number of district names, 0 to 32
//   offset 260   32 x 256  district names, each at most 255 characters and a zero, in its own
//                          slot; the first n slots are used
//   offset 8452  4         multiplayer item mask
//   offset 8456  4         start time of day, seconds (float)
#pragma once

#include "core/math3d.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t NET_PACKET_HEADER = 8;
constexpr uint32_t NET_PACKET_MAX_LENGTH = 4100; // the largest length word (the kernel's buffer)
constexpr uint8_t NET_KIND_CREATE = 42;
constexpr uint8_t NET_KIND_BUNDLE = 43;
constexpr uint8_t NET_KIND_SET_OWNER = 45;
constexpr uint8_t NET_KIND_HOST_ID = 52;

constexpr uint32_t NET_SESSION_DATA_SIZE = 8460;
constexpr uint32_t NET_SESSION_NAME_SLOT = 256;
constexpr uint32_t NET_SESSION_MAX_DISTRICTS = 32;
constexpr uint32_t NET_SESSION_DISTRICTS_OFFSET = 260;
constexpr uint32_t NET_SESSION_ITEM_MASK_OFFSET = 8452;
constexpr uint32_t NET_SESSION_START_TIME_OFFSET = 8456;

// Limits on the texts of a create packet (the model file name is a data path).
constexpr size_t NET_MAX_ENTITY_NAME = 255;
constexpr size_t NET_MAX_MODEL_NAME = 259;

// The host's world settings as the session data carries them.
struct Net_Session_Data {
    std::string world;
    std::vector<std::string> districts;
    uint32_t item_mask = 0;
    float start_time = 0.0f;
};

// Writes the 8460 bytes; names are cut to 255 characters and districts past the 32nd left out.
std::vector<uint8_t> Write_Session_Data(const Net_Session_Data& data);
// Reads session data that another player sent: exactly NET_SESSION_DATA_SIZE bytes, a zero
// inside every used slot, a district count of at most 32, a world name that is a plain name
// (Net_Is_Safe_Data_Name) and a finite start time. False (out unchanged) otherwise.
bool Read_Session_Data(const uint8_t* bytes, size_t size, Net_Session_Data& out);

// One packet, checked: at least 12 bytes, 4 <= L <= 4100 and 8 + L equal to its size.
struct Net_Packet_View {
    uint32_t sender = 0;
    uint32_t target = 0;
    const uint8_t* payload = nullptr; // the packed message, its length word first
    uint32_t length = 0;              // L
    bool has_kind = false;            // L > 4
    uint8_t kind = 0;                 // byte 12
};
bool Parse_Packet(const uint8_t* bytes, size_t size, Net_Packet_View& out);
// Builds a packet; empty when the payload's length word is below 4, above 4100 or above the
// bytes given (a null payload is sent as the empty message, L = 4).
std::vector<uint8_t> Build_Packet(uint32_t sender, uint32_t target, const uint8_t* payload);

// The entries of a bundle packet, each a pointer into the packet and its size N. False when
// the count or an entry length does not fit the packet exactly (no bytes may follow the last
// entry); entries are not checked further here (each is parsed as a packet of its own).
struct Net_Bundle_Entry {
    const uint8_t* bytes;
    size_t size;
};
bool Parse_Bundle(const Net_Packet_View& packet, std::vector<Net_Bundle_Entry>& entries);

// The fields of a create packet, in order.
struct Net_Create_Record {
    uint32_t class_mask = 0;
    uint32_t item_type = 0;
    std::string entity_name;
    std::string model_file;
    Vector3D position{0, 0, 0};
    Vector3D angles{0, 0, 0};
    uint32_t location_id = 0;
    uint32_t id_value = 0;
};
// False unless the fields fill the payload exactly, each text ends inside it within its
// limit, the model file name is a safe data name and the position and angles are finite.
bool Parse_Create(const Net_Packet_View& packet, Net_Create_Record& out);
// Writes the payload of a create packet (the length word first), for tests and tools.
std::vector<uint8_t> Write_Create_Payload(const Net_Create_Record& record);

// Whether a name sent by a peer may be used as a data name: no drive letter or other colon,
// no "." or ".." component, no control characters. An empty name is allowed (no file).
bool Net_Is_Safe_Data_Name(const std::string& name);
