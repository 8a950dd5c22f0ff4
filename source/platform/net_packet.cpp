// Network packets and session data: see net_packet.h for the formats.
#include "platform/net_packet.h"

#include "sys/net/net_wire.h"

#include <cmath>
#include <cstring>

namespace {

// Copies at most 255 characters and writes no terminator: the closing zero comes from the buffer,
// which the caller must have zero-filled and sized to hold the whole slot. A 300-character name
// keeps its first 255.
void Put_Name(std::vector<uint8_t>& out, size_t offset, const std::string& name) {
    size_t n = name.size() < NET_SESSION_NAME_SLOT - 1 ? name.size() : NET_SESSION_NAME_SLOT - 1;
    std::memcpy(out.data() + offset, name.data(), n);
}

bool Get_Name(const uint8_t* bytes, size_t offset, std::string& out) {
    // The search ends with the slot, so a text that has no zero within its 256 bytes is refused
    // instead of running on into the next field.
    const void* zero = std::memchr(bytes + offset, 0, NET_SESSION_NAME_SLOT);
    if (!zero)
        return false;
    out.assign(reinterpret_cast<const char*>(bytes + offset),
               size_t(static_cast<const uint8_t*>(zero) - (bytes + offset)));
    return true;
}

uint32_t Get_U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put_U32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> Write_Session_Data(const Net_Session_Data& data) {
    std::vector<uint8_t> out(NET_SESSION_DATA_SIZE, 0);
    Put_Name(out, 0, data.world);
    // The count is limited before it is stored, so the number in the data and the slots written
    // below agree: 40 districts give n = 32.
    uint32_t n =
        uint32_t(data.districts.size() < NET_SESSION_MAX_DISTRICTS ? data.districts.size()
                                                                   : NET_SESSION_MAX_DISTRICTS);
    Put_U32(out.data() + NET_SESSION_NAME_SLOT, n);
    // Slot i starts at 260 + 256 * i. The last one, i = 31, starts at 8196 and ends at 8452, just
    // where the item mask begins.
    for (uint32_t i = 0; i < n; ++i)
        Put_Name(out, NET_SESSION_DISTRICTS_OFFSET + i * NET_SESSION_NAME_SLOT, data.districts[i]);
    Put_U32(out.data() + NET_SESSION_ITEM_MASK_OFFSET, data.item_mask);
    uint32_t bits;
    // The float travels as its bit pattern, so it takes the same little-endian path as the
    // integers.
    std::memcpy(&bits, &data.start_time, 4);
    Put_U32(out.data() + NET_SESSION_START_TIME_OFFSET, bits);
    return out;
}

bool Read_Session_Data(const uint8_t* bytes, size_t size, Net_Session_Data& out) {
    if (!bytes || size != NET_SESSION_DATA_SIZE)
        return false;
    // Fields are gathered in a local record and moved to out only after the last check, so a
    // failure halfway cannot leave the caller with mixed data.
    Net_Session_Data d;
    if (!Get_Name(bytes, 0, d.world) || !Net_Is_Safe_Data_Name(d.world))
        return false;
    uint32_t n = Get_U32(bytes + NET_SESSION_NAME_SLOT);
    // This must come before the loop: the count is the sender's, and it decides how far into the
    // buffer the loop reads.
    if (n > NET_SESSION_MAX_DISTRICTS)
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        std::string name;
        if (!Get_Name(bytes, NET_SESSION_DISTRICTS_OFFSET + i * NET_SESSION_NAME_SLOT, name))
            return false;
        d.districts.push_back(name);
    }
    d.item_mask = Get_U32(bytes + NET_SESSION_ITEM_MASK_OFFSET);
    uint32_t bits = Get_U32(bytes + NET_SESSION_START_TIME_OFFSET);
    std::memcpy(&d.start_time, &bits, 4);
    // The clock of the day runs on from it: it must be a number.
    if (!std::isfinite(d.start_time))
        return false;
    out = std::move(d);
    return true;
}

bool Parse_Packet(const uint8_t* bytes, size_t size, Net_Packet_View& out) {
    // The view is reset first, so a failed parse leaves a null payload and no old values. On
    // success the payload points into bytes, which must outlive the view.
    out = Net_Packet_View();
    if (!bytes || size < NET_PACKET_HEADER + 4)
        return false;
    uint32_t length = Get_U32(bytes + 8);
    // The size is at least 12 here, so the subtraction cannot wrap. A 17-byte packet must state a
    // length of 9.
    if (length < 4 || length > NET_PACKET_MAX_LENGTH || size - NET_PACKET_HEADER != length)
        return false;
    out.sender = Get_U32(bytes);
    out.target = Get_U32(bytes + 4);
    out.payload = bytes + NET_PACKET_HEADER;
    out.length = length;
    out.has_kind = length > 4;
    // With a length of 4 the packet ends at byte 11, so byte 12 may be read only when has_kind is
    // set.
    out.kind = out.has_kind ? bytes[12] : 0;
    return true;
}

std::vector<uint8_t> Build_Packet(uint32_t sender, uint32_t target, const uint8_t* payload) {
    static const uint8_t empty[4] = {4, 0, 0, 0};
    if (!payload)
        payload = empty;
    uint32_t length = Get_U32(payload);
    if (length < 4 || length > NET_PACKET_MAX_LENGTH)
        return {};
    sys::Net_Writer w;
    // The length word alone says how many bytes are copied, so the caller's payload must really
    // hold that many.
    w.U32(sender).U32(target).Bytes(payload, length);
    return std::move(w.Data());
}

bool Parse_Bundle(const Net_Packet_View& packet, std::vector<Net_Bundle_Entry>& entries) {
    entries.clear();
    if (!packet.has_kind || packet.kind != NET_KIND_BUNDLE)
        return false;
    // Skips the four length bytes and the kind byte. has_kind means the length is at least 5, so
    // the remainder cannot go below zero.
    sys::Net_Reader in(packet.payload + 5, packet.length - 5);
    uint32_t count = in.U16();
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        uint32_t n = in.U32();
        const uint8_t* p = in.Bytes(n);
        if (p)
            entries.push_back({p, n});
    }
    // Entries read before an error are dropped too, so the caller gets the whole bundle or
    // nothing.
    if (!in.Ok() || !in.At_End()) {
        entries.clear();
        return false;
    }
    return true;
}

bool Parse_Create(const Net_Packet_View& packet, Net_Create_Record& out) {
    if (!packet.has_kind || packet.kind != NET_KIND_CREATE)
        return false;
    sys::Net_Reader in(packet.payload + 5, packet.length - 5);
    Net_Create_Record r;
    r.class_mask = in.U32();
    r.item_type = in.U32();
    in.Text0(r.entity_name, NET_MAX_ENTITY_NAME);
    in.Text0(r.model_file, NET_MAX_MODEL_NAME);
    r.position.x = in.F32();
    r.position.y = in.F32();
    r.position.z = in.F32();
    r.angles.x = in.F32();
    r.angles.y = in.F32();
    r.angles.z = in.F32();
    r.location_id = in.U32();
    r.id_value = in.U32();
    // The reads above are not tested one by one; this single test after the last field covers
    // them, before anything reaches out.
    if (!in.Ok() || !in.At_End() || !Net_Is_Safe_Data_Name(r.model_file))
        return false;
    // The entity is placed and turned by them: no infinities, nothing that is not a number.
    for (float f : {r.position.x, r.position.y, r.position.z, r.angles.x, r.angles.y, r.angles.z})
        if (!std::isfinite(f))
            return false;
    out = std::move(r);
    return true;
}

std::vector<uint8_t> Write_Create_Payload(const Net_Create_Record& r) {
    sys::Net_Writer w;
    // The leading zero holds the place of the length word, which is filled in at the end because
    // the two texts make the size vary.
    w.U32(0).U8(NET_KIND_CREATE).U32(r.class_mask).U32(r.item_type);
    w.Text0(r.entity_name).Text0(r.model_file);
    w.F32(r.position.x).F32(r.position.y).F32(r.position.z);
    w.F32(r.angles.x).F32(r.angles.y).F32(r.angles.z);
    w.U32(r.location_id).U32(r.id_value);
    Put_U32(w.Data().data(), uint32_t(w.Size()));
    return std::move(w.Data());
}

bool Net_Is_Safe_Data_Name(const std::string& name) {
    size_t start = 0;
    // Runs one step past the last character so that the final component, which no separator
    // closes, is checked as well. "a/../b" and "a/.." are refused, while "a..b" passes because
    // only a whole component counts.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size()) {
            // Without the cast, characters above 127 could be negative where char is signed and
            // would be refused as control characters.
            unsigned char c = static_cast<unsigned char>(name[i]);
            if (c < 32 || c == ':')
                return false;
            if (c != '\\' && c != '/')
                continue;
        }
        std::string part = name.substr(start, i - start);
        if (part == "." || part == "..")
            return false;
        start = i + 1;
    }
    return true;
}
