// HUD commands from the windows (see hud_command.h).
#include "hud/hud_command.h"

#include "hud/overhead.h"

#include <vector>

// Packs a command into a local buffer and calls the HUD's Message directly, so the payload only
// has to live for the length of that call. Send_Hud_Marks builds on this by flattening its lists
// into byte records first.
bool Send_Hud_Command(const char* format, std::initializer_list<Message_Arg> args) {
    COverhead* hud = Overhead();
    if (!hud)
        return false;
    std::vector<uint8_t> payload(MESSAGE_BUFFER_SIZE);
    if (Pack_Message_Into(payload.data(), uint32_t(payload.size()), format, args.begin(),
                          int(args.size())) == 0)
        return false;
    return hud->Message(MESSAGE_CHANNEL_GAME, 0, MESSAGE_TO_FIRST, payload.data());
}

namespace {
// Appends the value's raw bytes. Callers pass single fields, not whole structs, so no padding
// enters the records; the type must be trivially copyable.
template <class Record> void Put(std::vector<uint8_t>& out, const Record& value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}
} // namespace

void Send_Hud_Marks(const std::vector<MapItemMark>& marks,
                    const std::vector<Hud_Mission_Place>& places) {
    static const uint8_t none = 0;
    std::vector<uint8_t> records;
    for (const MapItemMark& m : marks) {
        Put(records, m.x), Put(records, m.y), Put(records, m.heading), Put(records, m.flags);
        Put(records, m.flag);
    }
    // An empty list is sent too, with size 0. data() of an empty vector may be null, so the
    // address of none stands in for it.
    Send_Hud_Command("bS", {31, int32_t(records.size()), records.empty() ? &none : records.data()});
    records.clear();
    for (const Hud_Mission_Place& p : places) {
        Put(records, p.position.x), Put(records, p.position.y), Put(records, p.position.z);
        Put(records, p.number);
    }
    Send_Hud_Command("bS", {25, int32_t(records.size()), records.empty() ? &none : records.data()});
}
