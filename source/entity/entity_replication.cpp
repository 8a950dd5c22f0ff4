// The kind-2 message table, packing and parsing by it, the replication services and the
// transport's links to the model entity. Layouts: see entity_replication.h.
#include "entity/entity_replication.h"

#include "core/byte_access.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"
#include "space/geometry_storage.h"

#include <cmath>
#include <cstring>

namespace {

// Short names that keep each row of the table on one line.
constexpr uint32_t L = REPLICATION_LOCAL;
constexpr uint32_t A = REPLICATION_TO_ALL;
constexpr uint32_t O = REPLICATION_TO_OWNER;
constexpr uint32_t S = REPLICATION_TO_OWNER_STATE;

// Each row gives the first and last message number, the letters of the fields after the number,
// the direction, two bit masks over the fields, and a description. In the second mask, bit i marks
// field i as a text that must be a safe data name: 0x8 in row 42 is field 3 of "ddssvvdd", the
// model name. Several rows may share a number; Parse_Replication takes the first that fits, so
// their order matters. Null letters mark the appearance message, which has its own packing and
// parsing.
const std::vector<Replication_Layout> layouts = {
    {1, 1, "", L, 0, 0, "the local player left a car"},
    {1, 1, "f", L, 0, 0, "frame time to the game object's object"},
    {2, 2, "d", L, 0x1, 0, "car id: its driver seat is taken"},
    {3, 3, "", L, 0, 0, "the player gets into a car as driver"},
    {8, 8, "d", L, 0x1, 0, "used entity id"},
    {9, 9, "d", L, 0x1, 0, "robot id taken under control"},
    {20, 36, "", L, 0, 0, "window command"},
    {20, 36, "d", L, 0, 0, "window command"},
    {20, 36, "f", L, 0, 0, "window command"},
    {20, 36, "fd", L, 0, 0, "window command"},
    {20, 36, "ff", L, 0, 0, "window command"},
    {40, 40, "vvdd", S, 0, 0, "model entity state: position, angles, location, hit points"},
    {40, 40, "vvdvvbd", S, 0, 0, "physical state: + velocity, angular velocity, sleep flag"},
    {40, 40, "vvdfd", S, 0, 0, "player state: + foot height"},
    {41, 41, "vvd", A, 0, 0, "quick state: position, angles, hit points"},
    {42, 42, "ddssvvdd", A, 0, 0x8, "creation: class, item type, name, model, pose, skin"},
    {44, 44, "sfbd", A, 0x8, 0x1, "part cut off: part, speed, simple cut, id of the part cut off"},
    {45, 45, "d", A, 0, 0, "owner player id"},
    {46, 46, "ds", A, 0x1, 0x2, "car id, door part: take the car over"},
    {48, 48, "ds", A, 0x1, 0x2, "car id, door part"},
    {50, 50, "fffs", L, 0, 0, "kills information"},
    {51, 51, "d", A, 0x1, 0, "human id leaves the car"},
    {52, 52, "d", A, 0, 0, "host player id"},
    {53, 53, "", A, 0, 0, "end of the entity"},
    {54, 56, "f", A, 0, 0, "stop, walk, run"},
    {57, 57, "v", A, 0, 0, "look angles"},
    {58, 58, "f", A, 0, 0, "crouch toggle"},
    {59, 59, "fb", A, 0, 0, "swim: speed, under water"},
    {60, 62, "f", A, 0, 0, "climb, pull, fire animation"},
    {63, 63, nullptr, A, 0, 0, "appearance lists: part and skin names"},
    {65, 66, "f", A, 0, 0, "jump, use"},
    {67, 67, "d", A, 0x1, 0, "killer id"},
    {68, 68, "d", A, 0x1, 0, "new player entity id"},
    {69, 69, "ddddvdd", O, 0x12, 0,
     "hit to the owner: part, attacker, damage, heat, point, weapon"},
    {70, 70, "ddddvdd", A, 0x12, 0, "hit from the owner"},
    {71, 71, "bbvdvvddddffdvdvfv", A, 0x48, 0, "global hit record"},
    {72, 72, "s", A, 0, 0x1, "weapon name"},
    {73, 74, "d", A, 0x1, 0, "item id added to or removed from the inventory"},
    {75, 75, "dw", A, 0x1, 0, "child id, link index"},
    {76, 76, "", O, 0, 0, "refresh request"},
    {77, 77, "w", A, 0, 0, "part index removed"},
    {78, 79, "b", A, 0, 0, "fire kind: start, stop"},
    {80, 80, "dd", A, 0x3, 0, "source holder id, item id"},
    {81, 81, "d", A, 0, 0, "action request"},
    {82, 82, "d", A, 0x1, 0, "NPC id used"},
    {83, 83, "d", O, 0x1, 0, "NPC id: barter"},
    {84, 84, "", O, 0, 0, "barter"},
    {85, 85, "vv", A, 0, 0, "launch point, direction angles"},
    {100, 100, "ddbd", L, 0x1, 0, "attacker id, damage: a hit nearby"},
    {100, 100, "ddbdv", L, 0x1, 0, "shooter id, damage, hit point: a shot hit the world"},
    {102, 103, "", L, 0, 0, "a weapon was drawn, a shot was heard"},
    {105, 105, "d", L, 0x1, 0, "holder id of the second inventory of a trade"},
    {106, 106, "dff", L, 0x1, 0, "other body id, damage values: a collision was seen"},
    {107, 107, "vfb", L, 0, 0, "noise: position, radius, kind"},
    {109, 109, "d", L, 0x1, 0, "object id a car refers to"},
    {120, 120, "", L, 0, 0, "menu command"},
};

// Packs the one message of fixed size: the size at byte 0, the number at 4, the count of names at
// 8, then text slots of equal length from byte 12. The caller must give a value for each slot,
// used or not. On a return of 0 the buffer may already be partly written.
uint32_t Pack_Appearance(const std::vector<Replication_Value>& fields, uint8_t* buffer,
                         uint32_t capacity) {
    // The number of fields is tested before fields[0] is read, so an empty list is refused without
    // being touched.
    if (capacity < MESSAGE_APPEARANCE_SIZE || fields.size() != 1 + 2 * MESSAGE_APPEARANCE_NAMES ||
        fields[0].integer > MESSAGE_APPEARANCE_NAMES)
        return 0;
    // Zeroing the whole message gives each text its terminator and keeps old buffer contents out
    // of the unused bytes.
    std::memset(buffer, 0, MESSAGE_APPEARANCE_SIZE);
    Put<uint32_t>(buffer, MESSAGE_APPEARANCE_SIZE);
    Put<uint32_t>(buffer + 4, MESSAGE_APPEARANCE);
    Put<uint32_t>(buffer + 8, fields[0].integer);
    for (uint32_t i = 0; i < 2 * MESSAGE_APPEARANCE_NAMES; ++i) {
        const std::string& text = fields[1 + i].text;
        // A text as long as the slot is refused too, since at least one zero byte must remain
        // behind it for Parse_Appearance to find.
        if (fields[1 + i].letter != 's' || text.size() >= MESSAGE_APPEARANCE_SLOT)
            return 0;
        std::memcpy(buffer + 12 + i * MESSAGE_APPEARANCE_SLOT, text.data(), text.size());
    }
    return MESSAGE_APPEARANCE_SIZE;
}

// The payload starts with the header, so offsets match those of Pack_Appearance. Fields are added
// as they are read, so a failure can leave out partly filled; Parse_Replication therefore passes a
// local message.
bool Parse_Appearance(const uint8_t* payload, uint32_t length, Replication_Message& out) {
    // The exact length is tested first; the fixed offsets read after it then lie inside the
    // payload.
    if (length != MESSAGE_APPEARANCE_SIZE || Get<uint32_t>(payload + 4) != MESSAGE_APPEARANCE)
        return false;
    const uint32_t count = Get<uint32_t>(payload + 8);
    if (count > MESSAGE_APPEARANCE_NAMES)
        return false;
    out.fields.push_back(Rep_Int('d', count));
    for (uint32_t i = 0; i < 2 * MESSAGE_APPEARANCE_NAMES; ++i) {
        const char* slot =
            reinterpret_cast<const char*>(payload + 12 + i * MESSAGE_APPEARANCE_SLOT);
        // The search stops at the end of the slot, so a text without a terminator is refused
        // instead of running on into the next slot.
        const void* end = std::memchr(slot, 0, MESSAGE_APPEARANCE_SLOT);
        if (!end)
            return false;
        std::string name(slot, size_t(static_cast<const char*>(end) - slot));
        // Names are checked here for all slots, also those beyond the count, which is why the
        // table row needs no name bits.
        if (!Net_Is_Safe_Data_Name(name))
            return false;
        out.fields.push_back(Rep_Text(std::move(name)));
    }
    return true;
}

} // namespace

const std::vector<Replication_Layout>& Replication_Layouts() {
    return layouts;
}

// Builds the letter string and the argument list side by side, with the message number as a
// leading 'b': number 52 with one 'd' value 7 becomes "bd" with 52 and 7. The fields are not
// compared with the table, so the caller must choose letters of a row for that number, or
// Parse_Replication will refuse the result. Returns 0 on an unknown letter or too small a buffer
// for the header.
uint32_t Pack_Replication(uint8_t number, const std::vector<Replication_Value>& fields,
                          uint8_t* buffer, uint32_t capacity) {
    if (!buffer || capacity < MESSAGE_HEADER_SIZE)
        return 0;
    if (number == MESSAGE_APPEARANCE)
        return Pack_Appearance(fields, buffer, capacity);
    std::string letters = "b";
    std::vector<Message_Arg> args;
    std::vector<String_class> texts; // the 's' values live until the packing is done
    // Reserving for the largest possible number of texts keeps the earlier strings in place while
    // more are added, so an argument may refer to its string.
    texts.reserve(fields.size());
    args.emplace_back(number);
    for (const Replication_Value& f : fields) {
        letters += f.letter;
        switch (f.letter) {
        case 'b':
        case 'w':
        case 'd':
            // The three integer kinds share one member; the letter added above tells them apart.
            args.emplace_back(f.integer);
            break;
        case 'f':
            args.emplace_back(f.real);
            break;
        case 'v':
            args.emplace_back(f.vector);
            break;
        case 's':
            // The text is taken up to its first zero character.
            texts.emplace_back(f.text.c_str());
            args.emplace_back(texts.back());
            break;
        default:
            return 0;
        }
    }
    return Pack_Message_Into(buffer, capacity, letters.c_str(), args.data(), int(args.size()));
}

// Reads the fields by letters the caller names, without the leading number's 'b'. It neither
// compares the number with the table nor checks names, and it leaves the layout unset;
// Parse_Replication adds those steps. When it returns false, out may hold the fields read so far
// and must not be used.
bool Parse_Replication_As(const uint8_t* payload, uint32_t capacity, const char* letters,
                          Replication_Message& out) {
    out = Replication_Message();
    Message_Reader reader(payload, capacity);
    out.number = reader.Read_Byte();
    if (!reader.Ok() || !letters)
        return false;
    for (const char* p = letters; *p; ++p) {
        Replication_Value v;
        v.letter = *p;
        switch (*p) {
        case 'b':
            v.integer = reader.Read_Byte();
            break;
        case 'w':
            v.integer = reader.Read_Word();
            break;
        case 'd':
            v.integer = reader.Read_Dword();
            break;
        case 'f':
            v.real = reader.Read_Real();
            // Infinities and NaN are refused here, so they do not reach positions, speeds or
            // damage through a parsed message.
            if (!std::isfinite(v.real))
                return false;
            break;
        case 'v':
            v.vector = reader.Read_Vector();
            if (!Is_Finite(v.vector))
                return false;
            break;
        case 's':
            v.text = reader.Read_String().Text();
            break;
        default:
            return false;
        }
        out.fields.push_back(std::move(v));
    }
    // Both a payload that is too short and one with bytes left over fail here. This is what tells
    // rows of one number apart: a "ddbdv" message read as "ddbd" still has its vector left, so the
    // next row is tried.
    return reader.Ok() && reader.At_End();
}

// Finds the layout by trying the rows of the message's number in table order. The result is built
// in a local message and moved to out only on success, so out stays empty on failure.
bool Parse_Replication(const uint8_t* payload, uint32_t capacity, Replication_Message& out) {
    out = Replication_Message();
    Message_Reader reader(payload, capacity);
    const uint8_t number = reader.Read_Byte();
    if (!reader.Ok())
        return false;
    for (const Replication_Layout& layout : layouts) {
        // A row can cover a range of numbers: 54, 55 and 56 all use the row that starts at 54.
        if (number < layout.first || number > layout.last)
            continue;
        Replication_Message m;
        bool fits = layout.letters ? Parse_Replication_As(payload, capacity, layout.letters, m)
                                   : Parse_Appearance(payload, reader.Length(), m);
        // A row that does not fit only passes the turn to the next one, while an unsafe name
        // further down refuses the whole message.
        if (!fits)
            continue;
        // Parse_Appearance does not fill in the number, so it is set here for both ways of
        // parsing.
        m.number = number;
        // The limit of 32 keeps the shift within a 32-bit mask.
        for (size_t i = 0; i < m.fields.size() && i < 32; ++i)
            if ((layout.name_fields >> i & 1) && !Net_Is_Safe_Data_Name(m.fields[i].text))
                return false;
        // The table is constant and lives as long as the program, so the message may keep a
        // pointer to its row.
        m.layout = &layout;
        out = std::move(m);
        return true;
    }
    return false;
}

// The checks below take 0 to mean that the message did not come from another player.
uint32_t Replication_Sending_Player() {
    CDirectPlay* t = Network_Transport();
    return t ? t->Delivering_Player() : 0;
}

// Unlike the sending player, this also needs a connected transport; otherwise it is 0.
uint32_t Replication_Own_Player() {
    CDirectPlay* t = Network_Transport();
    return t && t->Connected() ? t->Own_Player() : 0;
}

// For messages by which the owner updates the copies elsewhere. The entity must be both sender and
// target, and must be a replicated copy not owned here. The test for 0 matters when owner_player
// is 0 itself: without it a local message would pass as the owner's.
bool Replication_From_Owner(const Model_Entity_class& e, uint32_t sender, uint32_t target) {
    const uint32_t from = Replication_Sending_Player();
    return sender == e.Id() && target == e.Id() && (e.fields.flags & ENTITY_REPLICATED) &&
           !(e.fields.flags & ENTITY_OWNED_HERE) && from != 0 && from == e.owner_player;
}

// The opposite direction, for requests that reach the owner's machine: the entity must be owned
// here and the message must come over the network. Which player sent it is not compared with
// anything, so a caller that cares must check that itself.
bool Replication_To_Owner(const Model_Entity_class& e, uint32_t sender, uint32_t target) {
    return sender == e.Id() && target == e.Id() && (e.fields.flags & ENTITY_REPLICATED) &&
           (e.fields.flags & ENTITY_OWNED_HERE) && Replication_Sending_Player() != 0;
}

// One shared set of services for the whole program, made on first use. Hook_Create reads
// make_entity from it and creates nothing while that is null.
Entity_Replication_Services& Replication_Services() {
    static Entity_Replication_Services services;
    return services;
}

// An id of 0 or a missing kernel gives null without a search, so callers can pass ids straight
// from a message.
Model_Entity_class* Replication_Entity(uint32_t id) {
    Base_server* k = Current_Kernel();
    return id && k ? Model_Entity_class::From_Execute(k->Find_Execute_By_ID(id)) : nullptr;
}

// Checks that the target, part and polygon of a global hit record exist here before they are used
// as indices. The positions count the letters of row 71, "bbvdvvddddffdvdvfv", from 0, so a change
// to that row must be made here as well.
bool Replication_Hit_Record_Valid(const Replication_Message& hit) {
    constexpr size_t TARGET = 3, PART = 8, POLYGON = 9;
    constexpr uint32_t NO_PART = 65535, NO_POLYGON = 0xFFFFFFFFu;
    // The field count must be tested before the fixed positions below are read.
    if (hit.number != 71 || hit.fields.size() != 18)
        return false;
    const uint32_t target_id = hit.fields[TARGET].integer;
    const uint32_t part = hit.fields[PART].integer;
    const uint32_t polygon = hit.fields[POLYGON].integer;
    // A hit without a target entity cannot name a polygon; its part number is not looked at.
    if (target_id == 0)
        return polygon == NO_POLYGON;
    Model_Entity_class* target = Replication_Entity(target_id);
    CModel* m = target ? target->Model() : nullptr;
    if (!m)
        return false;
    // This must come before the range test, which would refuse 65535 for a model with fewer nodes.
    if (part == NO_PART)
        return polygon == NO_POLYGON;
    // The full 32-bit value is compared before it is narrowed: 65536 would otherwise turn into
    // node 0 and pass.
    if (part >= uint32_t(m->Node_Count()) || !m->Node(uint16_t(part)))
        return false;
    if (polygon == NO_POLYGON)
        return true;
    const CGeomObject* geometry = m->Geometry(uint16_t(part));
    // Polygon numbers count from 0, so a part with 12 triangles accepts 0 to 11. A node without
    // geometry accepts none.
    return geometry && polygon < geometry->triangle_count;
}

// Writes position and orientation directly, then calls Set_Position with the model's radius, or
// the entity's present sphere radius when it has no model. The angles are the Euler angles of the
// message, in the order x, y, z.
void Replication_Place(Model_Entity_class& e, const Vector3D& position, const Vector3D& angles,
                       Space_class* space) {
    e.fields.position = position;
    e.fields.orientation = Matrix3D::From_Euler(angles.x, angles.y, angles.z);
    e.Set_Position(position, e.Model() ? e.Model()->radius : e.Sphere().radius, space);
    e.fields.flags |= ENTITY_MOVED;
}

// Makes a plain model entity whatever the class mask and item type say, with a fixed priority of
// 10. The constructor takes the pose by pointer, and the two locals stay alive until it returns.
ExecuteObject* Make_Replicated_Model_Entity(const Replicated_Entity_Info& info) {
    const Vector3D position = info.position;
    const Matrix3D orientation = info.orientation;
    return new Model_Entity_class(info.model_file.c_str(), info.name.c_str(), info.space,
                                  info.kernel_flags, &position, &orientation, nullptr, 10,
                                  info.skin);
}

namespace {

// Objects other than model entities have no owner field, so their owner is the top byte of the id:
// 0x03000012 belongs to player 3. The object must not be null, as that path reads its id.
uint32_t Hook_Owner(ExecuteObject* o) {
    Model_Entity_class* e = Model_Entity_class::From_Execute(o);
    return e ? e->owner_player : o->Id() >> 24;
}

// Only records the owner, whereas Hook_Hand_Over goes through SetOwner. For other kinds of object
// nothing is stored, and Hook_Owner goes on answering from the id.
void Hook_Set_Owner(ExecuteObject* o, uint32_t player) {
    if (Model_Entity_class* e = Model_Entity_class::From_Execute(o))
        e->owner_player = player;
}

// Objects that are not model entities count as not attached.
bool Hook_Attached(ExecuteObject* o) {
    Model_Entity_class* e = Model_Entity_class::From_Execute(o);
    return e && e->Parent();
}

void Hook_Send_Create(ExecuteObject* o) {
    if (Model_Entity_class* e = Model_Entity_class::From_Execute(o))
        e->SendCreate();
}

void Hook_Hand_Over(ExecuteObject* o, uint32_t player) {
    if (Model_Entity_class* e = Model_Entity_class::From_Execute(o))
        e->SetOwner(player);
}

// A creation packet: the safe model name and the sender's unused id are the transport's
// checks; the entity comes asleep (kernel flag 0x8) in the location space of the id.
ExecuteObject* Hook_Create(const Net_Create_Record& r) {
    auto make = Replication_Services().make_entity;
    if (!make || !Net_Is_Safe_Data_Name(r.model_file))
        return nullptr;
    Replicated_Entity_Info info;
    info.class_mask = r.class_mask;
    info.item_type = r.item_type;
    info.name = r.entity_name;
    info.model_file = r.model_file;
    // Without a geometry storage the space stays null and the entity is still made.
    Geometry_Storage_class* storage = Geometry_Storage();
    info.space =
        storage ? storage->Get_Location_Space(r.location_id, REPLICATION_LOCATION_FLAGS) : nullptr;
    info.kernel_flags = EXEC_SLEEPING;
    info.position = r.position;
    info.orientation = Matrix3D::From_Euler(r.angles.x, r.angles.y, r.angles.z);
    // The unsigned value is read as a signed one, so 0xFFFFFFFF becomes skin -1, which leaves the
    // choice of skin open.
    info.skin = int32_t(r.id_value);
    ExecuteObject* o = make(info);
    // The copy stands where the owner's entity stands (its model's pivot is already in it).
    if (Model_Entity_class* e = Model_Entity_class::From_Execute(o))
        Replication_Place(*e, r.position, r.angles, nullptr);
    return o;
}

uint32_t Hook_Own_Player() {
    return Replication_Own_Player();
}

} // namespace

// Connects the transport and the model entity to the functions above. It does not set make_entity
// in Replication_Services; until that is set elsewhere, Hook_Create answers creation packets with
// null. Calling it again only writes the same pointers.
void Install_Entity_Replication() {
    Net_Game_Hooks& h = Network_Game_Hooks();
    h.entity_owner = Hook_Owner;
    h.set_entity_owner = Hook_Set_Owner;
    h.entity_attached = Hook_Attached;
    h.send_create = Hook_Send_Create;
    h.hand_over = Hook_Hand_Over;
    h.create_entity = Hook_Create;
    Entity_Services().own_player_id = Hook_Own_Player;
}
