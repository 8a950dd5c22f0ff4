// Static lightmaps: the readers and the texture sets; the formats are in lightmap.h.
//
// Decisions kept here:
// - A record whose index is below -1 fails the read: it does not say how long it is, so
//   nothing after it can be trusted. The cell or location is left without lightmaps.
// - An index at or beyond the set's texture count takes entry 0; in a set without textures
//   it takes none (there is no entry 0).
// - The u shift byte's low two bits are cleared as it is read (bit 0 is the applied mark).
// - A separate-form cell offset of 0 means the cell has no lightmap data (offset 0 is the
//   block itself).
// - Update's resume cursor belongs to the set (the world's set is the one that is budgeted).
// - A texture released by Update is taken from every reference that still shows it.
// - A dynamic-lightmap file naming more than DYNAMIC_LIGHTMAP_TEXTURE_LIMIT textures is refused;
//   the stored lightmaps of a location are checked field by field as they are read, and a
//   mapping wider or taller than the 256 x 256 texel buffer refuses them.
#include "world/lightmap.h"

#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "render/texture_manager.h"
#include "space/polygon_light.h"
#include "space/world_polygon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Reads static lightmap records into polygons, manages the textures they name, and checks the
// stored data of dynamic lightmaps. Build names a set's textures, the records then create or share
// references hashed by polygon tag, Update loads or releases textures by set number and entry
// marks, and Assign copies the loaded pointers into the references. Cells mark entries while
// reading and get their textures afterwards; locations update their set first and take textures as
// each record is read. The readers report failure through one error string, and the static ones
// give back the references they took. Dynamic lightmaps go another way: a header fills a
// directory, whose offsets lead to one validated byte block per location.
std::string Lightmap_Texture_Prefix;

namespace {

constexpr uint32_t DYNAMIC_LIGHTMAP_TEXTURE_LIMIT = 65536;
// A stored record with this flag has no mapping bytes after its words, and its texture index is
// not checked.
constexpr uint32_t STORED_NO_TEXTURE = 0x100;
constexpr size_t STORED_MAPPING_BYTES = 69;
// u axis, v axis, two offsets, the unused byte, the two shift bytes.
constexpr int UV_RECORD_BYTES = 6 * 4 + 2 * 4 + 1 + 2;

// Field reader over an engine file that keeps the first failure's reason.
struct Field_Reader {
    FileClass& file;
    // The string belongs to the caller and doubles as the failure state. It must be empty when the
    // reader is made, or each read is treated as already failed.
    std::string& error;
    const char* what;

    bool Ok() const { return error.empty(); }
    bool Fail(const std::string& reason) {
        if (error.empty())
            error = reason;
        return false;
    }
    bool Short() { return Fail(std::string(what) + " ends early"); }
    // After a failure the field reads return 0 and leave the file alone, so callers can read a run
    // of fields and test Ok once. A zero alone does not show that the read worked.
    uint32_t U32() {
        uint32_t v = 0;
        if (Ok() && !file.Read_UInt32(v))
            Short();
        return Ok() ? v : 0;
    }
    int16_t I16() {
        uint16_t v = 0;
        if (Ok() && !file.Read_UInt16(v))
            Short();
        return Ok() ? int16_t(v) : int16_t(0);
    }
    uint8_t U8() {
        uint8_t v = 0;
        if (Ok() && !file.Read_Byte(v))
            Short();
        return Ok() ? v : uint8_t(0);
    }
    float F32() {
        float v = 0;
        if (Ok() && !file.Read_Float(v))
            Short();
        return Ok() ? v : 0.0f;
    }
    // Checks that n records of `bytes` each can still be read.
    bool Fits(uint64_t n, uint64_t bytes, const char* field) {
        if (!Ok())
            return false;
        // The count is compared with the bytes left before anything is allocated, so a damaged
        // count cannot ask for a huge buffer. The product is formed in 64 bits: a 32-bit count
        // times 4 does not wrap.
        const int64_t left = file.Bytes_Left();
        if (left < 0 || n * bytes > uint64_t(left))
            return Fail(std::string(what) + ": " + field + " count " + std::to_string(n) +
                        " beyond the bytes left");
        return true;
    }
    bool Skip(int n) {
        // A negative n turns into a huge unsigned count here and is refused before it reaches the
        // file.
        if (!Fits(uint64_t(n), 1, "skipped byte"))
            return false;
        if (!file.Skip(n))
            return Short();
        return true;
    }
    bool Seek(int64_t offset) {
        if (!Ok())
            return false;
        // The file seeks by int, so a 32-bit offset such as 0x80000000 is refused here instead of
        // turning negative in the cast.
        if (offset < 0 || offset > int64_t(0x7FFFFFFF) || !file.Seek(int(offset)))
            return Fail(std::string(what) + ": offset " + std::to_string(offset) +
                        " outside the file");
        return true;
    }
    bool Bytes(std::vector<uint8_t>& out, uint32_t n, const char* field) {
        if (!Fits(n, 1, field))
            return false;
        out.resize(n);
        if (n && !file.Read(out.data(), int(n)))
            return Short();
        return true;
    }
    std::vector<uint32_t> Words(uint32_t n, const char* field) {
        std::vector<uint32_t> out;
        if (!Fits(n, 4, field))
            return out;
        out.resize(n);
        if (file.In_Memory()) {
            // Read in place: the table of the separate form has 65,536 words.
            if (const uint8_t* bytes = file.Take_Memory(size_t(n) * 4)) {
                // The words are little-endian and put together byte by byte, so the buffer needs
                // no alignment: bytes 01 02 00 00 give 513.
                for (uint32_t i = 0; i < n; ++i)
                    out[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                             uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
                return out;
            }
        }
        // Used for files on disk, and when the in-place read gives no pointer. If a read fails
        // part way, the remaining words are 0 and the vector keeps its full size, so the caller
        // has to test Ok.
        for (uint32_t& w : out)
            w = U32();
        return out;
    }
};

// The readers run over engine files, which may throw with FILE_THROW; a throw becomes a
// failure with its text.
template <class F> bool Guarded(std::string& error, F&& body) {
    try {
        return body();
    } catch (const Engine_Error& e) {
        // A reason recorded before the throw is kept, as in Fail. Other exception types pass
        // through.
        if (error.empty())
            error = e.String();
        return false;
    }
}

// The process-wide pool of UV transforms.
struct UV_Pool {
    std::vector<Lightmap_UV_Transform*> free_list;
    // Transforms handed out and not yet given back; those waiting in free_list are not counted.
    int live = 0;
    ~UV_Pool() {
        for (Lightmap_UV_Transform* t : free_list)
            delete t;
    }
    Lightmap_UV_Transform* Take() {
        ++live;
        if (free_list.empty())
            return new Lightmap_UV_Transform();
        // A recycled transform is reset to default values before it is handed out, so no axes or
        // offsets of its former owner remain.
        Lightmap_UV_Transform* t = free_list.back();
        free_list.pop_back();
        *t = Lightmap_UV_Transform();
        return t;
    }
    void Give(Lightmap_UV_Transform* t) {
        if (!t)
            return;
        --live;
        free_list.push_back(t);
    }
};
// Never destroyed: sets that outlive static destruction may still give transforms back.
UV_Pool& UV_Transforms() {
    static UV_Pool* pool = new UV_Pool();
    return *pool;
}

int Bucket_Of(uint32_t id) {
    // The mask acts as a modulo only while the bucket count is a power of two. Adding id / 4096
    // separates ids that lie 4096 apart: before the mask, 5 stays 5 and 4101 becomes 4102.
    return int((id + id / 4096) & (LIGHTMAP_HASH_BUCKETS - 1));
}

// The entry a reference's index names in a set of `count` entries: -1 none.
int Resolve_Index(int index, int count) {
    // In a set of 4, index 3 gives 3, index 7 gives 0 and -1 gives -1. Callers test the result for
    // being negative before they index the entries.
    if (index < 0 || count <= 0)
        return -1;
    return index < count ? index : 0;
}

int Current_Set(const Lightmap_Options& options) {
    return options.night ? LIGHTMAP_SET_NIGHT : LIGHTMAP_SET_DAY;
}

bool Read_Set_Bytes(Field_Reader& r, std::vector<uint8_t>& bytes) {
    const uint32_t textures = r.U32();
    const uint32_t count = r.U32();
    if (!r.Ok())
        return false;
    // The texture count is stored twice, and both values must agree before the second is used as
    // the number of bytes to read.
    if (count != textures)
        return r.Fail(std::string(r.what) + ": " + std::to_string(count) + " set bytes for " +
                      std::to_string(textures) + " textures");
    return r.Bytes(bytes, count, "set byte");
}

} // namespace

int Lightmap_UV_Transforms_Live() {
    return UV_Transforms().live;
}

// ---- Lightmap_Texture_Set ----

Lightmap_Texture_Set::Lightmap_Texture_Set() = default;

// Polygons are not visited here, so their lightmap pointers must not be used once the set is gone.
// The references go first, which leaves Release_Entries with empty chains to walk.
Lightmap_Texture_Set::~Lightmap_Texture_Set() {
    for (PolygonLightmap*& head : buckets) {
        while (head) {
            PolygonLightmap* ref = head;
            head = ref->next;
            UV_Transforms().Give(ref->uv);
            PolygonLightmap::Clear(ref);
            delete ref;
        }
    }
    Release_Entries();
}

void Lightmap_Texture_Set::Release_Entries() {
    for (Lightmap_Texture_Entry& e : entries) {
        if (e.texture && Current_Texture_Manager)
            Current_Texture_Manager->Release_Texture(e.texture);
        e.texture = nullptr;
    }
    // References outlive the entries and keep their slot indices. Their texture pointers all came
    // from this set, so every one is cleared, not just those that match a released texture.
    for (PolygonLightmap* head : buckets)
        for (PolygonLightmap* ref = head; ref; ref = ref->next)
            ref->texture = nullptr;
    entries.clear();
    cursor = 0;
}

void Lightmap_Texture_Set::Build(const std::vector<uint8_t>& set_bytes, const char* pattern,
                                 int first) {
    // Old textures are released before the entries are replaced. The new entries hold names only;
    // Update loads the textures.
    Release_Entries();
    entries.resize(set_bytes.size());
    char name[64];
    for (size_t i = 0; i < set_bytes.size(); ++i) {
        // The pattern needs two integer fields when first is not negative and one otherwise:
        // location 3, entry 2 becomes "lm_3_2.mt", and world entry 5 becomes "lm_world_5.mt".
        if (first >= 0)
            std::snprintf(name, sizeof name, pattern, first, int(i));
        else
            std::snprintf(name, sizeof name, pattern, int(i));
        entries[i].set = set_bytes[i];
        entries[i].name = name;
    }
}

int Lightmap_Texture_Set::Index_For_Set(const PolygonLightmap& ref, int set) {
    if (set == LIGHTMAP_SET_DAY)
        return ref.texture_slots[0];
    if (set == LIGHTMAP_SET_NIGHT)
        return ref.texture_slots[1];
    // Set numbers other than day and night have no slot in a reference, so Assign with such a
    // number clears the texture.
    return -1;
}

bool Lightmap_Texture_Set::Update(int load_set, int unload_set, uint32_t flags, int budget,
                                  const Lightmap_Options& options) {
    // With static lightmaps off the update counts as finished, yet nothing is released and the
    // marks stay on the entries.
    if (!options.static_lightmaps)
        return true;
    // With 10 entries and a budget of 4, successive calls handle 0 to 3, 4 to 7 and 8 to 9; the
    // third returns true and rewinds the cursor. A budget of 0 or less covers the whole set in one
    // call and leaves the cursor where it was.
    const size_t start = budget > 0 ? cursor : 0;
    const size_t end =
        budget > 0 ? std::min(entries.size(), start + size_t(budget)) : entries.size();
    for (size_t i = start; i < end; ++i) {
        Lightmap_Texture_Entry& e = entries[i];
        const bool load = e.set == load_set || (e.flags & LIGHTMAP_ENTRY_LOAD);
        // An entry both wanted and unwanted takes neither branch below: its texture and use count
        // stay, though both marks are cleared. This keeps a texture that one polygon released and
        // another asked for between two updates.
        const bool unload = e.set == unload_set || (e.flags & LIGHTMAP_ENTRY_UNLOAD) ||
                            ((flags & LIGHTMAP_UPDATE_UNLOAD_UNWANTED) && !load);
        if (load && !unload) {
            if (!e.texture && Current_Texture_Manager)
                e.texture = Current_Texture_Manager->Get_Texture(
                    (Lightmap_Texture_Prefix + e.name).c_str(), 0);
            // Want counts a use when it sets the load mark, so an update without the no-use flag
            // adds a second one for that mark.
            if (!(flags & LIGHTMAP_UPDATE_NO_USE))
                ++e.use_count;
        } else if (unload && !load) {
            // With a count of 2, one unload leaves 1 and the texture stays unless the unload is
            // forced. An entry with no uses drops to -1 here and is set back to 0 below.
            --e.use_count;
            if (e.use_count <= 0 || (flags & LIGHTMAP_UPDATE_FORCE_UNLOAD)) {
                if (e.texture) {
                    // References are compared by texture pointer because an index beyond the set
                    // shows entry 0 without naming it. This has to come before the release, or
                    // they would keep a pointer to a texture the set no longer holds.
                    for (PolygonLightmap* head : buckets)
                        for (PolygonLightmap* ref = head; ref; ref = ref->next)
                            if (ref->texture == e.texture)
                                ref->texture = nullptr;
                    if (Current_Texture_Manager)
                        Current_Texture_Manager->Release_Texture(e.texture);
                }
                e.texture = nullptr;
                e.use_count = 0;
            }
        }
        e.flags &= uint8_t(~(LIGHTMAP_ENTRY_LOAD | LIGHTMAP_ENTRY_UNLOAD));
    }
    if (budget <= 0)
        return true;
    cursor = end;
    if (cursor >= entries.size()) {
        cursor = 0;
        return true;
    }
    return false;
}

void Lightmap_Texture_Set::Assign(WorldPolygon* const* polygons, int count, int set) {
    for (int i = 0; i < count; ++i) {
        PolygonLightmap* ref = polygons[i] ? polygons[i]->lightmap : nullptr;
        if (!ref)
            continue;
        const int e = Resolve_Index(Index_For_Set(*ref, set), Count());
        // This copies whatever the entry holds now, null if it is not loaded, so Assign has to
        // follow the Update that loads the textures.
        ref->texture = e >= 0 ? entries[size_t(e)].texture : nullptr;
        // The set is remembered so that Release_Polygon marks the entry this reference was using,
        // even if the options have changed by then.
        ref->slot_choice = uint8_t(set);
    }
}

void Lightmap_Texture_Set::Want(int index) {
    // Unlike the indices in records, one outside the set is ignored here and does not fall back to
    // entry 0.
    if (index < 0 || index >= Count())
        return;
    entries[size_t(index)].flags |= LIGHTMAP_ENTRY_LOAD;
    ++entries[size_t(index)].use_count;
}

void Lightmap_Texture_Set::Clear_Load_Wanted() {
    // Unload marks are left in place, so releases still pending reach the next Update.
    for (Lightmap_Texture_Entry& e : entries)
        e.flags &= uint8_t(~LIGHTMAP_ENTRY_LOAD);
}

PolygonLightmap* Lightmap_Texture_Set::Find(uint32_t polygon_id) const {
    for (PolygonLightmap* ref = buckets[Bucket_Of(polygon_id)]; ref; ref = ref->next)
        if (ref->key == polygon_id)
            return ref;
    return nullptr;
}

// Finds the polygon's reference or links a new one at the head of its bucket. The use count is not
// raised here: Read_Polygon_Lightmap does that for found and new references alike.
PolygonLightmap* Lightmap_Texture_Set::Acquire(uint32_t polygon_id, bool& made) {
    made = false;
    if (PolygonLightmap* ref = Find(polygon_id))
        return ref;
    PolygonLightmap* ref = new PolygonLightmap();
    PolygonLightmap::Init(ref, polygon_id);
    PolygonLightmap*& head = buckets[Bucket_Of(polygon_id)];
    ref->next = head;
    head = ref;
    ++live;
    made = true;
    return ref;
}

void Lightmap_Texture_Set::Release_Polygon(WorldPolygon& polygon) {
    PolygonLightmap* ref = polygon.lightmap;
    if (!ref)
        return;
    polygon.lightmap = nullptr;
    const int e = Resolve_Index(Index_For_Set(*ref, ref->slot_choice), Count());
    // Marks are bits, so several polygons that let go of one entry before the next Update lower
    // its use count once. The mark is set even if other polygons still hold the reference.
    if (e >= 0)
        entries[size_t(e)].flags |= LIGHTMAP_ENTRY_UNLOAD;
    if (--ref->use_count > 0)
        return;
    // Stepping through the addresses of the links lets one assignment unlink either the head or an
    // inner reference.
    for (PolygonLightmap** link = &buckets[Bucket_Of(ref->key)]; *link; link = &(*link)->next) {
        if (*link == ref) {
            *link = ref->next;
            break;
        }
    }
    UV_Transforms().Give(ref->uv);
    ref->uv = nullptr;
    PolygonLightmap::Clear(ref);
    delete ref;
    --live;
}

void Lightmap_Texture_Set::Release_Polygons(WorldPolygon* const* polygons, int count) {
    // Null polygons and polygons without a reference are passed over, so failure paths may release
    // the same array twice without lowering a count twice.
    for (int i = 0; i < count; ++i)
        if (polygons[i])
            Release_Polygon(*polygons[i]);
}

// ---- Records ----

void Lightmap_Apply_Night_Shift(PolygonLightmap& ref, bool night) {
    // The applied mark makes repeated calls harmless: the shift is added once for night and taken
    // off once for day.
    if (!ref.uv || night == ((ref.u_shift & LIGHTMAP_SHIFT_APPLIED) != 0))
        return;
    const float sign = night ? 1.0f : -1.0f;
    // For shift bytes 64 and 128, night adds 0.25 and 0.5 to the offsets and turns u_shift into
    // 65. Masking the low bits gives 64 again, so the return to day subtracts the same amounts.
    ref.uv->u_offset += sign * float(ref.u_shift & ~3) / 256.0f;
    ref.uv->v_offset += sign * float(ref.v_shift) / 256.0f;
    ref.u_shift = uint8_t(night ? ref.u_shift | LIGHTMAP_SHIFT_APPLIED
                                : ref.u_shift & ~LIGHTMAP_SHIFT_APPLIED);
}

bool Read_Polygon_Lightmap(WorldPolygon& polygon, FileClass& file, Lightmap_Texture_Set& set,
                           bool immediate, const Lightmap_Options& options, std::string& error) {
    // Such a polygon has no record in the stream, so nothing may be read for it; reading would
    // shift every record after it.
    if (polygon.flags & LIGHTMAP_SKIP_FLAGS)
        return true;
    return Guarded(error, [&] {
        Field_Reader r{file, error, "polygon lightmap record"};
        const int16_t day = r.I16(), night = r.I16();
        if (!r.Ok())
            return false;
        if (day < -1 || night < -1) {
            Log_Printf("неправильно посчитаны лайтмапы!\n");
            return r.Fail("lightmap index " + std::to_string(day < -1 ? day : night) +
                          " below -1 in the record of polygon " + std::to_string(polygon.tag));
        }
        const bool has_index = day >= 0 || night >= 0;
        const int vertex_words = polygon.vertex_count;
        // A record with an index and 4 vertices has 35 + 16 = 51 bytes after the two indices;
        // without an index it has 16.
        if (polygon.lightmap) // read a second time: only keep the stream in step
            return r.Skip((has_index ? UV_RECORD_BYTES : 0) + 4 * vertex_words);

        PolygonLightmap* ref = nullptr;
        if (has_index) {
            bool made = false;
            // Polygons with the same tag share one reference. The first record supplies the slots,
            // shifts and transform; later ones only step over those bytes.
            ref = set.Find(polygon.tag);
            if (ref) {
                if (!r.Skip(UV_RECORD_BYTES))
                    return false;
            } else {
                // The fields are read into locals, and the reference is made only after all of
                // them succeed, so a truncated record leaves no half-filled reference in the set.
                Lightmap_UV_Transform uv;
                uv.u_axis.x = r.F32(), uv.u_axis.y = r.F32(), uv.u_axis.z = r.F32();
                uv.v_axis.x = r.F32(), uv.v_axis.y = r.F32(), uv.v_axis.z = r.F32();
                uv.u_offset = r.F32(), uv.v_offset = r.F32();
                r.U8();
                const uint8_t u_shift = uint8_t(r.U8() & 0xFC), v_shift = r.U8();
                if (!r.Ok())
                    return false;
                ref = set.Acquire(polygon.tag, made);
                ref->texture_slots[0] = day;
                ref->texture_slots[1] = night;
                ref->u_shift = u_shift;
                ref->v_shift = v_shift;
                ref->uv = UV_Transforms().Take();
                *ref->uv = uv;
                // Only a newly made reference is shifted here; a shared one had this done when it
                // was created.
                if (options.night)
                    Lightmap_Apply_Night_Shift(*ref, true);
            }
            // The polygon holds its reference before its vertex words are read, so after a failure
            // from here on the caller has to release this polygon too.
            ++ref->use_count;
            polygon.lightmap = ref;
        } else {
            polygon.flags |= WPOLY_NO_LIGHTMAP;
        }

        if (!r.Fits(uint64_t(vertex_words), 4, "vertex word"))
            return false;
        for (int k = 0; k < vertex_words; ++k) {
            const uint32_t w = r.U32();
            // The words are consumed even if the polygon has no color array, to keep the next
            // record in step.
            if (polygon.vertex_colors)
                polygon.vertex_colors[k] = w;
        }
        if (!r.Ok())
            return false;

        if (ref) {
            const int current = Current_Set(options);
            ref->slot_choice = uint8_t(current);
            const int e =
                Resolve_Index(Lightmap_Texture_Set::Index_For_Set(*ref, current), set.Count());
            // Immediate reading needs the set's textures loaded beforehand, since it copies the
            // pointer now. Otherwise the entry is only marked, and the texture arrives through
            // Update and Assign.
            if (options.static_lightmaps && e >= 0) {
                if (immediate)
                    ref->texture = set.Entry(e).texture;
                else
                    set.Entry(e).flags |= LIGHTMAP_ENTRY_LOAD;
            }
        }
        return true;
    });
}

namespace {

// Reads count records; on failure gives back the references taken so far.
bool Read_Records_Of(WorldPolygon* const* polygons, int count, FileClass& file,
                     Lightmap_Texture_Set& set, bool immediate, const Lightmap_Options& options,
                     std::string& error) {
    for (int i = 0; i < count; ++i) {
        if (!polygons[i] ||
            !Read_Polygon_Lightmap(*polygons[i], file, set, immediate, options, error)) {
            if (error.empty())
                error = "polygon " + std::to_string(i) + " missing";
            // The count i + 1 takes in the polygon that failed, which may already hold a
            // reference.
            set.Release_Polygons(polygons, i + 1);
            return false;
        }
    }
    return true;
}

// The records of a cell or location read from a file on disk in one block: at most the bytes
// its polygons' records can take (the larger record form each, none for a polygon whose flags
// skip it), cut to the bytes left, are read at once and parsed in memory; the file then stands
// after the records, as if they had been read from it one field at a time.
bool Read_Records(WorldPolygon* const* polygons, int count, FileClass& file,
                  Lightmap_Texture_Set& set, bool immediate, const Lightmap_Options& options,
                  std::string& error) {
    // A file in memory counts as having nothing left here, which makes start -1 and sends it to
    // the direct path, where a copy would gain nothing.
    const int64_t left = file.In_Memory() ? 0 : file.Bytes_Left();
    const int start = left > 0 ? file.Tell() : -1;
    if (start < 0)
        return Read_Records_Of(polygons, count, file, set, immediate, options, error);
    int64_t bound = 0;
    // A polygon with 4 vertices adds 4 + 35 + 16 = 55 bytes. Summing stops once the bound reaches
    // the bytes left, because the block is cut to that size anyway.
    for (int i = 0; i < count && bound < left; ++i)
        if (polygons[i] && !(polygons[i]->flags & LIGHTMAP_SKIP_FLAGS))
            bound += 4 + UV_RECORD_BYTES + 4 * int64_t(polygons[i]->vertex_count);
    std::vector<uint8_t> block(size_t(std::min(bound, left)));
    if (!block.empty() && !file.Read(block.data(), int(block.size()))) {
        error = "lightmap records do not read";
        return false;
    }
    FileClass memory(file.Name().Text(), FILE_READ, block.data(), int(block.size()));
    const bool read = Read_Records_Of(polygons, count, memory, set, immediate, options, error);
    // The bound may exceed what the records used, so the file is put back to the start plus the
    // bytes parsed. The seek also runs after a failed parse, but its own failure is reported only
    // if the parse succeeded.
    if (!file.Seek(start + memory.Tell()) && read) {
        error = "lightmap records: the file does not seek";
        set.Release_Polygons(polygons, count);
        return false;
    }
    return read;
}

} // namespace

bool Read_Lightmap_Block(FileClass& file, bool separate, uint32_t geometry_count,
                         World_Lightmap_Block& block, Lightmap_Texture_Set& world_set,
                         std::string& error) {
    return Guarded(error, [&] {
        Field_Reader r{file, error, "lightmap block"};
        // The block is gathered in a local, and the caller's block and texture set change only
        // after every field has been read, so a failed read leaves both as they were.
        World_Lightmap_Block b;
        b.separate = separate;
        b.flags = r.U32();
        if (!r.Ok())
            return false;
        if (!(b.flags & LIGHTMAP_BLOCK_PRESENT))
            return r.Fail("no lightmap block");
        const uint32_t n = r.U32();
        if (!r.Ok())
            return false;
        if (separate) {
            // The zero test comes first because 0 - 1 would wrap to the largest unsigned value.
            // For a world of 5 geometries the list must have 4 entries. In the embedded form n is
            // read only to move past it.
            if (geometry_count == 0 || n != geometry_count - 1)
                return r.Fail("lightmap block lists " + std::to_string(n) +
                              " location geometries, the world " +
                              std::to_string(geometry_count ? geometry_count - 1 : 0));
            b.geometry_offsets = r.Words(n, "location offset");
        }
        // Read_Light_Sets works on the file directly and does not see the reader's failure state,
        // so Ok is tested before it runs.
        if (r.Ok() && !Read_Light_Sets(file, b.flags, b.day_set, b.night_set))
            return r.Fail("lightmap block: a light set does not read");
        b.kept_words[0] = r.U32();
        b.kept_words[1] = r.U32();
        std::vector<uint8_t> set_bytes;
        if (!Read_Set_Bytes(r, set_bytes))
            return false;
        if (separate)
            b.cell_offsets = r.Words(LIGHTMAP_CELL_OFFSETS, "cell offset");
        if (!r.Ok())
            return false;
        world_set.Build(set_bytes, "lm_world_%d.mt");
        block = std::move(b);
        return true;
    });
}

bool Read_Cell_Lightmaps(WorldPolygon* const* polygons, int polygon_count, int cell_index,
                         FileClass& file, const World_Lightmap_Block& block,
                         Lightmap_Texture_Set& world_set, const Lightmap_Options& options,
                         std::string& error) {
    // A cell that fails leaves the set's marks as they were: the uses it never counted are not
    // given back by the next Update.
    std::vector<uint8_t> marks(size_t(world_set.Count()));
    for (int i = 0; i < world_set.Count(); ++i)
        marks[size_t(i)] = world_set.Entry(i).flags;
    const bool read = Guarded(error, [&] {
        Field_Reader r{file, error, "cell lightmaps"};
        if (block.separate) {
            if (cell_index < 0 || size_t(cell_index) >= block.cell_offsets.size())
                return r.Fail("cell " + std::to_string(cell_index) +
                              " has no entry in the lightmap file");
            const uint32_t offset = block.cell_offsets[size_t(cell_index)];
            if (offset == 0)
                return true;
            if (!r.Seek(offset))
                return false;
            const uint32_t n = r.U32();
            if (!r.Ok())
                return false;
            if (n != uint32_t(polygon_count)) {
                Log_Printf("lightmaps load error: number of polygons differs from actual\n");
                return r.Fail("lightmaps load error: number of polygons differs from actual");
            }
        } else {
            const uint32_t present = r.U32();
            if (!r.Ok())
                return false;
            if (present == 0)
                return true;
        }
        // Load marks left from earlier would otherwise be loaded and counted as uses of this cell.
        world_set.Clear_Load_Wanted();
        if (!Read_Records(polygons, polygon_count, file, world_set, false, options, error))
            return false;
        // Passing 255 as both set numbers leaves the choice to the marks: an entry whose set byte
        // is 255 matches both and takes neither branch. Without this call, Assign stores only
        // textures that are already loaded.
        if (options.world_lighting_type == 2)
            world_set.Update(255, 255, 0, 0, options);
        world_set.Assign(polygons, polygon_count, Current_Set(options));
        return true;
    });
    if (!read) {
        // Releasing sets unload marks, so the saved flags are put back after it; in the other
        // order those marks would remain and lower counts this cell never raised.
        world_set.Release_Polygons(polygons, polygon_count);
        for (int i = 0; i < world_set.Count(); ++i)
            world_set.Entry(i).flags = marks[size_t(i)];
    }
    return read;
}

bool Read_Location_Lightmaps(WorldPolygon* const* polygons, int polygon_count, int location_index,
                             FileClass& file, int64_t offset, bool embedded,
                             Location_Lightmaps& lightmaps, const Lightmap_Options& options,
                             std::string& error) {
    if (lightmaps.read)
        return true;
    const bool read = Guarded(error, [&] {
        Field_Reader r{file, error, "location lightmaps"};
        // A negative offset means the data starts at the file's current position.
        if (offset >= 0 && !r.Seek(offset))
            return false;
        if (embedded) {
            const uint32_t present = r.U32();
            if (!r.Ok())
                return false;
            if (present == 0) {
                // A location without lightmaps also counts as read, so later calls return at once
                // without touching the file.
                lightmaps.read = true;
                return true;
            }
        }
        r.U32();
        r.U32();
        std::vector<uint8_t> set_bytes;
        if (!Read_Set_Bytes(r, set_bytes))
            return false;
        lightmaps.scale[0] = lightmaps.scale[1] = LOCATION_LIGHTMAP_SCALE;
        // The order matters: Build makes the entries, Update loads the current set, and the
        // records below then copy the texture pointers as they are read. With the update after the
        // records, those pointers would be null.
        lightmaps.set.Build(set_bytes, "lm_%d_%d.mt", location_index);
        if (options.location_lighting_type == 2)
            lightmaps.set.Update(Current_Set(options), 255, 0, 0, options);
        const uint32_t n = r.U32();
        if (!r.Ok())
            return false;
        if (n != uint32_t(polygon_count)) {
            const std::string text = "lightmaps load error in location " +
                                     std::to_string(location_index) +
                                     ": number of polygons differs from actual";
            Log_Printf("%s\n", text.c_str());
            return r.Fail(text);
        }
        if (!Read_Records(polygons, polygon_count, file, lightmaps.set, true, options, error))
            return false;
        lightmaps.read = true;
        return true;
    });
    // The read flag is still false, so a later call tries again; its Build releases any textures
    // this attempt loaded.
    if (!read)
        lightmaps.set.Release_Polygons(polygons, polygon_count);
    return read;
}

// ---- Dynamic lightmaps ----

Dynamic_Lightmap_Directory::~Dynamic_Lightmap_Directory() {
    Release_Textures();
}

void Dynamic_Lightmap_Directory::Release_Textures() {
    for (Texture_class*& t : textures) {
        if (t && Current_Texture_Manager)
            Current_Texture_Manager->Release_Texture(t);
        t = nullptr;
    }
    textures.clear();
}

bool Read_Dynamic_Lightmap_Header(FileClass& file, uint32_t geometry_count,
                                  Dynamic_Lightmap_Directory& directory, std::string& error) {
    return Guarded(error, [&] {
        Field_Reader r{file, error, "dynamic lightmap file"};
        if (!r.Seek(0))
            return false;
        const uint32_t header = r.U32();
        // Testing Ok first keeps a file that is too short from being reported as an obsolete
        // version.
        if (r.Ok() && header != DYNAMIC_LIGHTMAP_HEADER_SIZE)
            return r.Fail("Obsolete dynamic lightmap file version: invalid header size");
        const uint32_t g1 = r.U32();
        if (r.Ok() && (geometry_count == 0 || g1 != geometry_count - 1))
            return r.Fail(
                "Obsolete dynamic lightmap file version: invalid number of location geometries.");
        const uint32_t textures = r.U32();
        if (r.Ok() && textures > DYNAMIC_LIGHTMAP_TEXTURE_LIMIT)
            return r.Fail("dynamic lightmap file names " + std::to_string(textures) +
                          " textures, more than " + std::to_string(DYNAMIC_LIGHTMAP_TEXTURE_LIMIT));
        std::vector<uint32_t> offsets = r.Words(g1, "location offset");
        if (!r.Ok())
            return false;
        // The directory changes only once the whole header has been read. Textures loaded for the
        // former header are released because the new count may differ.
        directory.Release_Textures();
        directory.texture_count = textures;
        directory.offsets = std::move(offsets);
        return true;
    });
}

void Load_Dynamic_Lightmap_Textures(Dynamic_Lightmap_Directory& directory,
                                    const std::string& prefix) {
    directory.Release_Textures();
    // Stored texture indices start at 1, so slot 0 stays null and a count of 3 makes 4 slots. The
    // slots exist even without a texture manager.
    directory.textures.assign(size_t(directory.texture_count) + 1, nullptr);
    if (!Current_Texture_Manager)
        return;
    char name[32];
    for (uint32_t i = 1; i <= directory.texture_count; ++i) {
        // The number is padded to eight digits: index 1 gives "00000001.mt".
        std::snprintf(name, sizeof name, "%8.8u.mt", i);
        directory.textures[i] = Current_Texture_Manager->Get_Texture((prefix + name).c_str(), 0);
    }
}

namespace {

// Walks a location's stored lightmaps (the layout in lightmap.h). False with the reason.
bool Check_Stored_Lightmaps(const std::vector<uint8_t>& data, uint32_t placement_count,
                            uint32_t texture_count, std::string& reason) {
    // The data must be at least as long as its header; the caller checks this first. Otherwise the
    // unsigned subtraction in need would wrap and let reads run past the end.
    size_t pos = DYNAMIC_LIGHTMAP_DATA_HEADER;
    auto need = [&](size_t n) {
        if (data.size() - pos >= n)
            return true;
        reason = "stored lightmaps end inside a record at byte " + std::to_string(pos);
        return false;
    };
    // Callers check the length with need first. The copy through memcpy allows any position, since
    // the count bytes leave later words unaligned.
    auto u32 = [&] {
        uint32_t v;
        std::memcpy(&v, data.data() + pos, 4);
        pos += 4;
        return v;
    };
    // Starting at -1 lets placement 0 come first. Indices must rise strictly: 0, 2, 5 passes,
    // while a repeated or smaller one is refused.
    int64_t previous = -1;
    while (pos < data.size()) {
        if (!need(8))
            return false;
        const uint32_t placement = u32(), lights = u32();
        if (placement >= placement_count || int64_t(placement) <= previous) {
            reason = "stored placement index " + std::to_string(placement) + " out of order";
            return false;
        }
        previous = placement;
        // Each light takes at least 8 bytes, its index and the closing -1, so a count the data
        // cannot hold is refused before the loop.
        if (uint64_t(lights) * 8 > data.size() - pos) {
            reason = "stored light count " + std::to_string(lights) + " beyond the data";
            return false;
        }
        for (uint32_t l = 0; l < lights; ++l) {
            if (!need(8))
                return false;
            if (u32() != l) {
                reason = "Stored light's ID differs from actual";
                return false;
            }
            int32_t id = int32_t(u32());
            // A light's polygon records follow each other until an id of -1; a light without
            // polygons has just that -1.
            while (id != -1) {
                // Nine bytes are the vertex count byte and the two words for texture and flags.
                if (!need(9))
                    return false;
                const uint8_t n = data[pos++];
                const uint32_t texture = u32(), flags = u32();
                if (!need(size_t(n) * 4))
                    return false;
                pos += size_t(n) * 4;
                if (!(flags & STORED_NO_TEXTURE)) {
                    if (!need(STORED_MAPPING_BYTES))
                        return false;
                    // The last mapping byte holds both sizes, three bits each: code 26 gives 4 <<
                    // 2 = 16 wide and 4 << 3 = 32 high. Exponent 6 gives 256, while 7 gives 512
                    // and is refused.
                    const uint8_t code = data[pos + STORED_MAPPING_BYTES - 1];
                    pos += STORED_MAPPING_BYTES;
                    const int width = 4 << (code & 7), height = 4 << ((code >> 3) & 7);
                    if (width > DYNAMIC_LIGHTMAP_MAX_TEXELS ||
                        height > DYNAMIC_LIGHTMAP_MAX_TEXELS) {
                        reason = "stored mapping of polygon " + std::to_string(id) + " is " +
                                 std::to_string(width) + " x " + std::to_string(height) +
                                 " texels, beyond 256 x 256";
                        return false;
                    }
                    if (texture < 1 || texture > texture_count) {
                        reason = "stored texture index " + std::to_string(texture) +
                                 " beyond the " + std::to_string(texture_count) + " textures";
                        return false;
                    }
                }
                if (!need(4))
                    return false;
                id = int32_t(u32());
            }
        }
    }
    return true;
}

} // namespace

bool Read_Dynamic_Lightmaps(FileClass& file, const Dynamic_Lightmap_Directory& directory,
                            int location_index, uint32_t placement_count,
                            const std::string& location_name, std::vector<uint8_t>& data,
                            std::string& error) {
    const bool read = Guarded(error, [&] {
        // A location with no entry, or with offset 0, has no stored lightmaps: the data is emptied
        // and the call succeeds.
        if (location_index < 0 || size_t(location_index) >= directory.offsets.size() ||
            directory.offsets[size_t(location_index)] == 0) {
            data.clear();
            return true;
        }
        std::string reason;
        // The reader fails into a separate string, so the error given to the caller names the
        // location instead of the field.
        Field_Reader r{file, reason, "dynamic lightmaps"};
        // The result can be ignored because the reads after a failed seek do nothing, and Ok is
        // tested once below.
        r.Seek(directory.offsets[size_t(location_index)]);
        const uint32_t size = r.U32();
        r.Bytes(data, size, "data byte");
        if (!r.Ok()) {
            error = "Can't read dynamic lightmaps storage for location geometry named \"" +
                    location_name + "\"";
            return false;
        }
        uint32_t first = 0;
        // A shorter block has no complete first word to copy; first then stays 0.
        if (size >= 4)
            std::memcpy(&first, data.data(), 4);
        // The size test has to pass before the walk below, which starts just past the header.
        if (size < DYNAMIC_LIGHTMAP_DATA_HEADER || first != placement_count) {
            error = "Number of models in geometry \"" + location_name + "\" differs from actual";
            return false;
        }
        if (!Check_Stored_Lightmaps(data, placement_count, directory.texture_count, reason)) {
            error =
                "Stored dynamic lightmaps of geometry \"" + location_name + "\" refused: " + reason;
            return false;
        }
        return true;
    });
    // The bytes may already be in data when a check refuses them, so they are dropped to keep
    // callers from using them.
    if (!read)
        data.clear();
    return read;
}
