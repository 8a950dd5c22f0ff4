/*
 * Computes mass, centre and hull lists for body descriptors and moves the descriptors to and from
 * files. Write_BodyDesc puts a magic number and a type in front of the record; Read_BodyDesc
 * checks the magic, makes an object of that type and fills it. Both directions run the same
 * Transfer methods over a Body_IO, which holds the direction and a failure state that, once set,
 * stays set. A derived Transfer first runs its base's and then appends its own blocks, so the
 * order of calls is the file format. Copies hold the same hull lists and point table through
 * shared pointers, and the setters swap in new vectors instead of editing the shared ones.
 */
#include "model/body_desc.h"

#include "core/file.h"
#include "model/model.h"
#include "model/model_library.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Counts constructor runs, copies included. The destructor does not lower it, so it is a running
// total and not the number of live descriptors.
int constructed_count = 0;

// Longest text list and table a record may hold (far above anything a model needs).
constexpr uint32_t BODY_MAX_LIST = 65535;

} // namespace

// Reads or writes the fields of a record in one order, so the two cannot drift apart. Every
// operation does nothing once a read or write has failed.
class Body_IO {
  public:
    // Keeps references to the file and the info, so both must outlive this object.
    Body_IO(FileClass& file_, bool writing_, bool saved_game_, const Body_Write_Info& info_)
        : file(file_), writing(writing_), saved_game(saved_game_), info(info_) {}

    bool Ok() const { return ok; }
    bool Writing() const { return writing; }
    bool Saved_Game() const { return saved_game; }
    const Body_Write_Info& Info() const { return info; }
    void Fail() { ok = false; }

    void U8(uint8_t& v) {
        if (ok)
            ok = writing ? file.Write_Byte(v) : file.Read_Byte(v);
    }
    // Goes through two bytes, low byte first, whatever the byte order of the machine: 0x1234 is
    // stored as 34 12. A failed read leaves v as it was.
    void U16(uint16_t& v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        if (ok)
            ok = writing ? file.Write(b, 2) : file.Read(b, 2);
        if (ok && !writing)
            v = uint16_t(b[0] | b[1] << 8);
    }
    void U32(uint32_t& v) {
        if (ok)
            ok = writing ? file.Write_UInt32(v) : file.Read_UInt32(v);
    }
    void I32(int32_t& v) {
        if (ok)
            ok = writing ? file.Write_Int32(v) : file.Read_Int32(v);
    }
    void F32(float& v) {
        if (ok)
            ok = writing ? file.Write_Float(v) : file.Read_Float(v);
    }
    void Vec(Vector3D& v) {
        if (ok)
            ok = writing ? v.Write(file) : v.Read(file);
    }
    void Text(String_class& s) {
        if (ok)
            ok = writing ? s.Write(file) : s.Read(file);
    }
    // Fields that are written with a fixed value and skipped when read.
    void Fixed_U8(uint8_t written) {
        uint8_t v = written;
        U8(v);
    }
    void Fixed_U32(uint32_t written) {
        uint32_t v = written;
        U32(v);
    }
    void Fixed_F32(float written) {
        float v = written;
        F32(v);
    }
    // Consumes a whole text of whatever length when reading, which leaves the file at the field
    // that follows.
    void Fixed_Text() {
        String_class s;
        Text(s);
    }
    void Fixed_Vec(const Vector3D& written) {
        Vector3D v = written;
        Vec(v);
    }
    // The marker after a block: written as given; true when another block follows.
    bool Marker(uint32_t written) {
        // While writing, v keeps the given value, so writer and reader leave a Transfer by the
        // same test. False can mean either a regular end or a failure; a caller with more to do
        // afterwards has to ask Ok().
        uint32_t v = written;
        U32(v);
        return ok && v != 0;
    }
    // A count of elements of element_bytes each that must fit what follows: reading fails
    // above `limit` or when the file holds fewer bytes than the elements need.
    void Count(uint32_t& n, uint32_t limit, uint32_t element_bytes) {
        // On failure n keeps the number read, so callers must check Ok() before they size anything
        // by it.
        U32(n);
        if (!ok || writing)
            return;
        // The product is taken in 64 bits, so a huge count cannot wrap round and pass. With 100
        // bytes left and 12 bytes per element, 8 elements pass (96 bytes) and 9 fail (108).
        const int64_t left = file.Bytes_Left();
        if (n > limit || int64_t(n) * element_bytes > left)
            ok = false;
    }

  private:
    FileClass& file;
    bool writing;
    bool saved_game;
    const Body_Write_Info& info;
    bool ok = true;
};

// ---- CBodyDesc -------------------------------------------------------------------------------

CBodyDesc::CBodyDesc() {
    ++constructed_count;
}

// The copy points at the same hull lists and point table as the other descriptor, which is why
// both shared flags start out true here whatever they are in the source.
CBodyDesc::CBodyDesc(const CBodyDesc& other)
    : hull_word(other.hull_word),
      mass(other.mass), hull_factor{other.hull_factor[0], other.hull_factor[1]},
      inertia(other.inertia), centre_of_mass(other.centre_of_mass), hit_points(other.hit_points),
      current_hit_points(other.current_hit_points), value_60(other.value_60), stamp(other.stamp),
      value_1(other.value_1), hull_flags(other.hull_flags),
      first_coefficient(other.first_coefficient), value_25(other.value_25),
      second_coefficient(other.second_coefficient), value_1b(other.value_1b),
      hull_points(other.hull_points), hull_faces(other.hull_faces), point_table(other.point_table),
      point_table_shared(true), hull_lists_shared(true) {
    // An array member cannot be copied as a whole in the initializer list, so its words are copied
    // here.
    std::copy(std::begin(other.zero_words), std::end(other.zero_words), zero_words);
    ++constructed_count;
}

CBodyDesc::~CBodyDesc() = default;

// The caller owns the returned object.
CBodyDesc* CBodyDesc::Clone() const {
    return new CBodyDesc(*this);
}

int CBodyDesc::Constructed_Count() {
    return constructed_count;
}

namespace {
// Takes half extents, hence the factor 8: each of the three sides is twice its half extent.
float Box_Volume(const Vector3D& h) {
    return 8.0f * h.x * h.y * h.z;
}
// A box with half extents of 0.5 has volume 1 and at density 1 gets a mass of 600. The lower bound
// of 0.1 keeps a flat or empty box from getting a mass of zero.
float Mass_Of_Volume(float volume, float density) {
    const float m = volume * density * 1000.0f * 0.6f;
    return m < 0.1f ? 0.1f : m;
}
} // namespace

float CBodyDesc::Mass_From_Box(const Vector3D& h, float density) {
    return Mass_Of_Volume(Box_Volume(h), density);
}

// Falls back to a density of 1 when no library is loaded or the material is not found, so a mass
// can still be computed.
float CBodyDesc::Material_Density(uint16_t material) {
    const CGameModelLibrary* library = Game_Model_Library();
    const CMaterial* m = library ? library->materials.Get(material) : nullptr;
    return m ? m->density : 1.0f;
}

float CBodyDesc::Get_Box_Volume(const CModel& model, uint16_t node) const {
    const CGeomObject* e = model.Geometry(node);
    return e ? Box_Volume(e->box.half_extents) : 0.0f;
}

// Uses the element's stored box and its common material. A node without geometry leaves the mass
// unchanged.
void CBodyDesc::Compute_Mass(const CModel& model, uint16_t node) {
    if (const CGeomObject* e = model.Geometry(node))
        mass = Mass_Of_Volume(Get_Box_Volume(model, node), Material_Density(e->common_material));
}

// Takes the middle of the bounds, not the average of the points: points at x = 0, 0 and 4 give 2.
// Without bounds the old centre stays.
void CBodyDesc::Compute_Centre(const CModel& model, uint16_t node) {
    Vector3D centre, size;
    if (Get_Bounds(model, node, centre, size))
        centre_of_mass = centre;
}

// Measures the points that GetNodePoint returns rather than the stored box. Size is the full
// extent, not the half. When it returns false, centre and size have not been touched.
bool CBodyDesc::Get_Bounds(const CModel& model, uint16_t node, Vector3D& centre,
                           Vector3D& size) const {
    const CGeomObject* e = model.Geometry(node);
    if (!e || e->point_count == 0)
        return false;
    // Starts inside out, so the first point replaces both corners.
    Vector3D lo{1e20f, 1e20f, 1e20f}, hi{-1e20f, -1e20f, -1e20f};
    for (int p = 0; p < e->point_count; ++p) {
        const Vector3D q = model.GetNodePoint(node, p);
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
    centre = (lo + hi) * 0.5f;
    size = hi - lo;
    return true;
}

// Ignores the node and answers with the bounds of the whole model, so those must have been
// computed before.
bool CPhysicalBodyDesc::Get_Bounds(const CModel& model, uint16_t, Vector3D& centre,
                                   Vector3D& size) const {
    const Box3D& b = model.bounds;
    // Written as a negated test so that a NaN in the bounds is turned down as well as an inverted
    // box.
    if (!(b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z))
        return false; // never computed
    centre = (b.min + b.max) * 0.5f;
    size = b.max - b.min;
    return true;
}

// Adds up the masses stored in the nodes' hull descriptors, so those must be current before the
// call. When no node has a hull, the descriptor keeps the mass it had.
void CPhysicalBodyDesc::Sum_Hull_Masses(const CModel& model) {
    float sum = 0;
    bool any = false;
    for (int i = 0; i < model.Node_Count(); ++i) {
        const CModelNode* n = model.Node(uint16_t(i));
        if (n && n->hull) {
            sum += n->hull->mass;
            any = true;
        }
    }
    if (any)
        mass = sum;
}

// Hands over the pointers, not copies: afterwards both descriptors see the same vectors. The
// target's former lists are let go.
void CBodyDesc::Share_Hull_Lists(CBodyDesc& target) const {
    target.hull_points = hull_points;
    target.hull_faces = hull_faces;
    target.hull_word = hull_word;
    target.hull_lists_shared = true;
}

// Drops only this descriptor's hold on the lists; another descriptor that shares them keeps them.
void CBodyDesc::Clear_Hull_Lists() {
    hull_points.reset();
    hull_faces.reset();
    hull_lists_shared = false;
}

// Turns faces given as element point indices into a list of distinct points and faces that index
// that list. Indices 7 9 12 and 9 12 15 give points 7 9 12 15 and faces 0 1 2 and 1 2 3. Indices
// left over after the last full triple are ignored. The lists are built aside, so a false return
// leaves the old ones in place.
bool CBodyDesc::Set_Hull_From_Element_Faces(const std::vector<uint32_t>& element_indices) {
    const size_t faces = element_indices.size() / 3;
    if (faces > 65535)
        return false;
    auto points = std::make_shared<std::vector<uint16_t>>();
    auto list = std::make_shared<std::vector<uint16_t>>();
    std::unordered_map<uint16_t, uint16_t> slot_of;
    for (size_t i = 0; i < faces * 3; ++i) {
        const uint16_t point = uint16_t(element_indices[i] & 0xFFFF);
        // The size before the insertion is the slot a new point will take; a known point keeps its
        // first slot and the number is discarded.
        auto [it, added] = slot_of.try_emplace(point, uint16_t(points->size()));
        if (added) {
            // Slots are 16-bit, so the list stops at 65535 points, with 65534 as the highest slot.
            if (points->size() >= 65535)
                return false;
            points->push_back(point);
        }
        list->push_back(it->second);
    }
    hull_points = std::move(points);
    hull_faces = std::move(list);
    hull_lists_shared = false;
    return true;
}

void CBodyDesc::Set_Point_Table(std::vector<uint32_t> table) {
    point_table = std::make_shared<std::vector<uint32_t>>(std::move(table));
    point_table_shared = false;
}

void CBodyDesc::Transfer(Body_IO& io) {
    Transfer_Base(io);
}

// Any change to the order or width of a field here changes the records of the derived classes too,
// since their parts follow this one in the file.
void CBodyDesc::Transfer_Base(Body_IO& io) {
    // Block 1.
    io.Fixed_Text();
    io.F32(mass);
    io.F32(hull_factor[0]);
    io.F32(hull_factor[1]);
    io.Vec(inertia);
    io.Fixed_Vec({0, 0, 0}); // a sphere: centre 0, radius -1, skipped when read
    io.Fixed_F32(-1.0f);
    io.Vec(centre_of_mass);
    if (!io.Saved_Game()) {
        // The hull faces as element point indices (taken back through the hull point list).
        uint32_t n = uint32_t(Hull_Face_Count());
        // Twelve bytes per face are three 32-bit indices.
        io.Count(n, 65535, 12);
        // The buffer is needed only for reading, and only once the count has passed its check;
        // after a failure it stays empty.
        std::vector<uint32_t> indices(io.Writing() || !io.Ok() ? 0 : size_t(n) * 3);
        if (io.Writing()) {
            for (int i = 0; i < int(n) * 3; ++i) {
                const uint16_t slot = (*hull_faces)[size_t(i)];
                // The reverse of Set_Hull_From_Element_Faces: in its example, slots 1 2 3 go out
                // as 9 12 15. A slot beyond the point list is written as 0.
                uint32_t v = slot < Hull_Point_Count() ? (*hull_points)[slot] : 0;
                io.U32(v);
            }
        } else {
            for (uint32_t& v : indices)
                io.U32(v);
            if (io.Ok()) {
                if (n > 0) {
                    // The lists are replaced only after all indices have arrived, so a record cut
                    // short in the middle leaves the old hull.
                    if (!Set_Hull_From_Element_Faces(indices))
                        io.Fail();
                } else
                    Clear_Hull_Lists();
            }
        }
    }
    io.I32(hit_points);
    for (int i = 0; i < 4; ++i)
        io.Fixed_U8(0);
    io.F32(value_60);
    io.Fixed_Text();
    io.F32(stamp);
    io.F32(value_1);
    io.U32(zero_words[0]);
    // The current value is not part of the record, so a descriptor that was just read starts at
    // its full hit points.
    if (!io.Writing())
        current_hit_points = hit_points;
    // A record may stop here or at a later marker. Fields past that point then keep the values
    // they had before the read, and the read still counts as successful.
    if (!io.Marker(1))
        return;
    // Block 2: the point table.
    uint8_t has_table = point_table ? 1 : 0;
    io.U8(has_table);
    if (has_table) {
        // The count is stored only in saved games. Elsewhere the reader relies on the element's
        // point count, so a table written there must have exactly one entry per point.
        uint32_t count = point_table ? uint32_t(point_table->size()) : 0;
        if (io.Saved_Game())
            io.Count(count, 1u << 24, 4);
        if (io.Writing()) {
            for (uint32_t v : *point_table)
                io.U32(v);
        } else if (io.Ok()) {
            // The table has one entry per point of the owning element; a saved-game record
            // whose stored count disagrees cannot be read safely.
            if (table_count_hint >= 0) {
                // With a hint of 120, a saved count of 118 fails here. A hint of -1 means the
                // caller knows no point count, and the saved count is then used as read.
                if (io.Saved_Game() && count != uint32_t(table_count_hint))
                    io.Fail();
                count = uint32_t(table_count_hint);
            } else if (!io.Saved_Game())
                count = 0;
            std::vector<uint32_t> table(count);
            for (uint32_t& v : table)
                io.U32(v);
            // A table that was cut short is dropped, and the descriptor keeps its previous one.
            if (io.Ok())
                Set_Point_Table(std::move(table));
        }
    }
    if (!io.Marker(1))
        return;
    // Block 3.
    io.U32(zero_words[1]);
    io.U32(zero_words[2]);
    io.Fixed_U8(0);
    io.Fixed_U8(0);
    io.U32(zero_words[3]);
    io.U32(zero_words[4]);
    if (!io.Marker(1))
        return;
    // Read over the bits that a derived constructor has set; they survive only when the record
    // ends before this block or carries them itself.
    io.U32(hull_flags);
    if (!io.Marker(1))
        return;
    io.F32(first_coefficient);
    if (!io.Marker(1))
        return;
    io.F32(value_25);
    if (!io.Marker(1))
        return;
    io.F32(second_coefficient);
    if (!io.Marker(1))
        return;
    io.F32(value_1b);
    if (!io.Marker(1))
        return;
    io.Fixed_F32(25.0f);
    // Closes the base part. The result is not used, so a derived part follows directly after this
    // marker.
    io.Marker(0);
}

bool CBodyDesc::Write(FileClass& file, bool saved_game, const Body_Write_Info& info) const {
    Body_IO io(file, true, saved_game, info);
    // Transfer cannot be const because it also reads. While writing it must assign no member, so
    // every assignment in a Transfer has to stay behind a check of Writing().
    const_cast<CBodyDesc*>(this)->Transfer(io);
    return io.Ok();
}

// After a false return the descriptor may be partly filled, since fields are stored as they
// arrive.
bool CBodyDesc::Read(FileClass& file, bool saved_game, int element_point_count) {
    Body_Write_Info none;
    Body_IO io(file, false, saved_game, none);
    // Carries the point count to Transfer_Base for this one call and is set back to -1 afterwards,
    // so it cannot leak into another read.
    table_count_hint = element_point_count;
    Transfer(io);
    table_count_hint = -1;
    return io.Ok();
}

// ---- the derived classes ---------------------------------------------------------------------

CWheelBodyDesc::CWheelBodyDesc() {
    hull_flags |= HULL_FLAG_WHEEL;
}

void CWheelBodyDesc::Transfer(Body_IO& io) {
    CBodyDesc::Transfer(io);
    // Tests for failure only. A base part that ended early at a zero marker is still valid, and
    // the wheel's own fields follow it.
    if (!io.Ok())
        return;
    io.Fixed_U8(0);
    io.Fixed_U8(0);
    io.F32(wheel_value);
    io.Marker(0);
}

void CPhysicalBodyDesc::Transfer(Body_IO& io) {
    CBodyDesc::Transfer(io);
    if (io.Ok())
        Transfer_Physical(io);
}

void CPhysicalBodyDesc::Transfer_Physical(Body_IO& io) {
    // Six words of four bytes: 24 bytes that hold no member.
    for (int i = 0; i < 6; ++i)
        io.Fixed_U32(0);
    io.I32(value_500);
    if (!io.Marker(1))
        return;
    // The box and radius come from the caller's Body_Write_Info. Reading skips them, so they have
    // to be supplied afresh for each write.
    io.Fixed_Vec(io.Info().model_box.min);
    io.Fixed_Vec(io.Info().model_box.max);
    io.Fixed_F32(io.Info().model_radius);
    io.Fixed_U8(1);
    if (!io.Marker(1))
        return;
    io.I32(value_after_state);
    io.U32(physics_state_flags);
    if (!io.Marker(1))
        return;
    io.I32(hit_point_threshold);
    io.I32(values_after_threshold[0]);
    io.I32(values_after_threshold[1]);
    io.F32(heavy_hit_percentage);
    io.Marker(0);
}

void CCarBodyDesc::Transfer(Body_IO& io) {
    CPhysicalBodyDesc::Transfer(io);
    if (!io.Ok())
        return;
    for (float& v : speeds)
        io.F32(v);
    for (auto& table : tables)
        for (float& v : table)
            io.F32(v);
    // The eleven values from 1.6 to 3.0, the i32 among them.
    for (int i = 0; i < 9; ++i)
        io.F32(values_a[i]);
    io.I32(value_i5);
    io.F32(value_3);
    if (!io.Marker(1))
        return;
    io.F32(fuel_capacity);
    io.F32(value_1000);
    if (!io.Marker(1))
        return;
    io.F32(value_05);
    if (!io.Marker(1))
        return;
    for (uint32_t& w : state_words)
        io.U32(w);
    // The reader tests only for nonzero, so 2 here and 3 below continue the record just as 1 does.
    if (!io.Marker(2))
        return;
    io.Text(key_text);
    if (!io.Marker(3))
        return;
    io.U16(percentage);
    io.Marker(0);
}

void CWeaponBodyDesc::Transfer(Body_IO& io) {
    CPhysicalBodyDesc::Transfer(io);
    if (!io.Ok())
        return;
    // The primary values are spread over several blocks with other fields between them, while the
    // alternate ones lie together further down and begin with the three that come last here. The
    // two groups cannot share one helper without changing the format.
    io.U8(primary.flag);
    io.I32(primary.value_100);
    io.F32(primary.value_100f);
    io.I32(primary.clip_size);
    io.F32(primary.value_1);
    io.U8(leading[0]);
    if (!io.Marker(1))
        return;
    io.Vec(vectors[0]);
    io.Vec(vectors[1]);
    if (!io.Marker(1))
        return;
    io.I32(primary.value_10);
    if (!io.Marker(1))
        return;
    io.F32(primary.value_10a);
    if (!io.Marker(1))
        return;
    io.F32(primary.value_10b);
    if (!io.Marker(1))
        return;
    io.U8(leading[1]);
    if (!io.Marker(1))
        return;
    io.U8(after_vectors[0]);
    io.U8(after_vectors[1]);
    io.I32(alternate.value_10);
    io.F32(alternate.value_10a);
    io.F32(alternate.value_10b);
    io.U8(alternate.flag);
    io.I32(alternate.value_100);
    io.F32(alternate.value_100f);
    io.I32(alternate.clip_size);
    io.F32(alternate.value_1);
    if (!io.Marker(1))
        return;
    io.F32(value_1);
    io.Marker(0);
}

CBodyDesc21::CBodyDesc21() {
    hull_flags |= HULL_FLAG_TYPE_21;
}

void CBodyDesc21::Transfer(Body_IO& io) {
    CPhysicalBodyDesc::Transfer(io);
    if (!io.Ok())
        return;
    io.Fixed_U32(0);
    io.F32(values[3]);
    // Fifteen words, 60 bytes, lie between the two stored values.
    for (int i = 0; i < 15; ++i)
        io.Fixed_U32(0);
    io.F32(values[4]);
    if (!io.Marker(1))
        return;
    for (int i = 0; i < 3; ++i)
        io.Fixed_U32(0);
    if (!io.Marker(1))
        return;
    // These three are stored from the highest index down; a loop counting upwards would swap the
    // first and the last.
    io.F32(values[2]);
    io.F32(values[1]);
    io.F32(values[0]);
    if (!io.Marker(1))
        return;
    // A saved game holds neither this table nor the texts below, so reading one leaves both as
    // they are.
    if (!io.Saved_Game()) {
        uint32_t n = uint32_t(table.size());
        io.Count(n, BODY_MAX_LIST, 2);
        if (!io.Writing() && io.Ok())
            table.assign(n, 0);
        for (uint16_t& v : table)
            io.U16(v);
    }
    if (!io.Marker(2))
        return;
    io.F32(value_100);
    if (!io.Saved_Game()) {
        // This marker belongs to the texts: in a saved game the closing marker comes straight
        // after value_100.
        if (!io.Marker(1))
            return;
        // No count is stored, so the size of the array is itself part of the format.
        for (String_class& t : texts)
            io.Text(t);
    }
    io.Marker(0);
}

void CBodyDesc69::Transfer(Body_IO& io) {
    CPhysicalBodyDesc::Transfer(io);
    if (!io.Ok())
        return;
    io.I32(second);
    io.I32(first);
    if (!io.Marker(1))
        return;
    io.U32(word);
    if (!io.Marker(1))
        return;
    io.F32(value_08);
    io.I32(value_100);
    io.Marker(0);
}

void CBodyDesc133::Transfer(Body_IO& io) {
    CPhysicalBodyDesc::Transfer(io);
    if (!io.Ok())
        return;
    // The texts are stored in pairs, so the shorter list decides: with 5 and 3 entries, 3 pairs
    // are written and the surplus is left out.
    uint32_t n = uint32_t(std::min(first_texts.size(), second_texts.size()));
    // The check reckons with at least eight bytes for a pair. Unlike the other derived parts, this
    // one has no closing marker.
    io.Count(n, BODY_MAX_LIST, 8);
    if (!io.Writing() && io.Ok()) {
        first_texts.assign(n, String_class());
        second_texts.assign(n, String_class());
    }
    // Stops at the first failure; the entries not yet reached stay default strings.
    for (uint32_t i = 0; i < n && io.Ok(); ++i) {
        io.Text(first_texts[i]);
        io.Text(second_texts[i]);
    }
}

// ---- records ---------------------------------------------------------------------------------

CBodyDesc* Make_BodyDesc(uint32_t type) {
    switch (type) {
    case BODY_TYPE_BASE:
        return new CBodyDesc();
    case BODY_TYPE_WHEEL:
        return new CWheelBodyDesc();
    case BODY_TYPE_PHYSICAL:
        return new CPhysicalBodyDesc();
    case BODY_TYPE_CAR:
        return new CCarBodyDesc();
    case BODY_TYPE_21:
        return new CBodyDesc21();
    case BODY_TYPE_WEAPON:
        return new CWeaponBodyDesc();
    case BODY_TYPE_69:
        return new CBodyDesc69();
    case BODY_TYPE_133:
        return new CBodyDesc133();
    default:
        return nullptr;
    }
}

bool Write_BodyDesc(FileClass& file, bool saved_game, const CBodyDesc* desc,
                    const Body_Write_Info& info) {
    // No descriptor takes no bytes at all. The reader notices this by the missing magic number.
    if (!desc)
        return true;
    return file.Write_UInt32(BODY_DESC_MAGIC) && file.Write_UInt32(desc->Get_Type()) &&
           desc->Write(file, saved_game, info);
}

bool Read_BodyDesc(FileClass& file, bool saved_game, int element_point_count, CBodyDesc*& out) {
    // The old descriptor is deleted before anything is read, so out must be null or own its
    // object, and no other pointer to that object may be used afterwards.
    delete out;
    out = nullptr;
    const int position = file.Tell();
    uint32_t magic = 0;
    if (!file.Read_UInt32(magic))
        return false;
    // Other data follows here, so the four bytes are given back and the call succeeds with out
    // null.
    if (magic != BODY_DESC_MAGIC)
        return file.Seek(position);
    uint32_t type = 0;
    if (!file.Read_UInt32(type))
        return false;
    // A type of zero is a valid record without a descriptor; the eight bytes read so far are all
    // it has.
    if (type == 0)
        return true;
    out = Make_BodyDesc(type);
    if (!out)
        return false;
    // Only these two types get the element's point count; the others are read with -1, which means
    // unknown.
    const bool hull = type == BODY_TYPE_BASE || type == BODY_TYPE_WHEEL;
    // When this fails, out still holds the partly read object, and the caller has to delete it.
    return out->Read(file, saved_game, hull ? element_point_count : -1);
}
