// Readers of the cell and location geometry records, the shared portal and group records, the
// plane-tree queries and the record dumps.
#include "world/geometry_records.h"

#include "core/byte_access.h"
#include "core/file.h"
#include "model/model_element.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "world/world_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Under the address sanitizer the block's bytes outside its pieces are marked unusable, so an
// array overrun into the unused end of the block is caught as it would be between separate
// allocations.
#if defined(__SANITIZE_ADDRESS__)
#define GEOMETRY_BLOCK_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature query stands in an #if of its own, since a preprocessor without __has_feature could
// not parse the call if it shared a condition with the defined() test.
#define GEOMETRY_BLOCK_POISONING 1
#endif
#endif
#ifdef GEOMETRY_BLOCK_POISONING
#include <sanitizer/asan_interface.h>
#define GEOMETRY_BLOCK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GEOMETRY_BLOCK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Without the sanitizer the arguments are still evaluated and dropped, so variables passed only to
// these macros count as used.
#define GEOMETRY_BLOCK_POISON(p, n) ((void)(p), (void)(n))
#define GEOMETRY_BLOCK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// An empty box starts with its low corner above its high one, so the first vertex taken by min and
// max replaces both. A box that never meets a vertex stays inverted, with low 1e20 and high -1e20.
constexpr float EMPTY_LOW = 1e20f, EMPTY_HIGH = -1e20f;

// A reader over one record's bytes that fails at the first field that would pass the end. After
// a failure every read gives 0 and Ok() stays false; the first reason is kept.
struct Bounded_Reader {
    // Not owned: the bytes must outlive the reader.
    const uint8_t* data;
    size_t size;
    // Stays at or below size, so size - pos is the number of bytes left and cannot wrap round.
    size_t pos = 0;
    // Belongs to the record being read and doubles as the failure flag: any text in it means
    // failed. It must therefore be empty when the reader is made, which Read_Or_Release sees to.
    std::string& error;
    // Names the part being read in the failure texts. Each reading step sets it before its first
    // read, or a failure would be reported under the previous part.
    const char* section = "header";

    Bounded_Reader(const uint8_t* d, size_t n, std::string& e) : data(d), size(n), error(e) {}

    bool Ok() const { return error.empty(); }
    // Moving pos to the end leaves no room, so Has() refuses any non-zero size afterwards and
    // Read_Items falls back to its checked loop, which stops on Ok(). The result is always false
    // so that callers can write return r.Fail(...).
    bool Fail(const std::string& reason) {
        if (error.empty())
            error = reason;
        pos = size;
        return false;
    }
    // Tests only and does not move. The remaining size is compared with n, not pos + n with size,
    // so a large n cannot overflow the sum.
    bool Need(size_t n) {
        if (!error.empty()) [[unlikely]]
            return false;
        if (size - pos < n) [[unlikely]]
            return Overrun();
        return true;
    }
    // Kept out of line and marked cold so that building the text does not weigh on the field reads
    // that inline Need().
    [[gnu::noinline, gnu::cold]] bool Overrun() {
        return Fail(std::string("record ends inside the ") + section + " at byte " +
                    std::to_string(pos) + " of " + std::to_string(size));
    }
    // A failed read gives 0 without telling the caller, so several fields can be read in a row and
    // Ok() tested once after them. Values read that way must not be used before that test.
    template <class T> T Get_Value() {
        if (!Need(sizeof(T)))
            return T(0);
        const T v = Get<T>(data + pos);
        pos += sizeof(T);
        return v;
    }
    // Room for n more bytes (never fails; after a failure there is none).
    bool Has(size_t n) const { return size - pos >= n; }
    // A value whose bytes the caller has made sure of (Need or Has).
    template <class T> T Take() {
        const T v = Get<T>(data + pos);
        pos += sizeof(T);
        return v;
    }
    uint8_t U8() { return Get_Value<uint8_t>(); }
    uint16_t U16() { return Get_Value<uint16_t>(); }
    int16_t I16() { return Get_Value<int16_t>(); }
    uint32_t U32() { return Get_Value<uint32_t>(); }
    float F32() { return Get_Value<float>(); }
    // A 32-bit length followed by that many characters, with no terminator. Length 0 gives an
    // empty text; on failure out keeps what it held.
    bool String(std::string& out) {
        const uint32_t n = U32();
        if (!Ok())
            return false;
        // The length is tested against the bytes left before anything is assigned, so a damaged
        // length never leads to a read past the end.
        if (n > WORLD_STRING_LIMIT || n > size - pos)
            return Fail(std::string(section) + " text length " + std::to_string(n) +
                        " beyond the record");
        out.assign(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return true;
    }
    // Checks a count against the bytes its records need at least.
    bool Fits(uint64_t count, uint64_t min_bytes, const char* what) {
        if (!Ok())
            return false;
        // The product is taken in 64 bits, so a 32-bit count times a small item size does not
        // wrap.
        if (count * min_bytes > size - pos)
            return Fail(std::string(what) + " count " + std::to_string(count) +
                        " needs more bytes than the record holds");
        return true;
    }
    // Tests value < limit, so a limit of 0 refuses every value. It also answers false when the
    // reader had failed earlier, which lets callers skip their own Ok() test. In section
    // "polygons", owner 7 with plane 12 of 10 gives "polygons 7: plane 12 out of range (10)".
    bool Index(uint32_t value, size_t limit, const char* what, size_t owner) {
        if (!error.empty()) [[unlikely]]
            return false;
        if (value >= limit) [[unlikely]]
            return Out_Of_Range(value, limit, what, owner);
        return true;
    }
    [[gnu::noinline, gnu::cold]] bool Out_Of_Range(uint32_t value, size_t limit, const char* what,
                                                   size_t owner) {
        return Fail(std::string(section) + " " + std::to_string(owner) + ": " + what + " " +
                    std::to_string(value) + " out of range (" + std::to_string(limit) + ")");
    }
};

// The fields of one item, each bounds-tested (Checked) or, once the reader has made sure that
// the item's largest form fits, taken unchecked. Both read the same values in the same order;
// only the checked form can fail, and then at the same field as a field-by-field read.
// The named fields of an item over a source's Value<T>().
template <class Source> struct Field_Names {
    uint8_t U8() { return Self().template Value<uint8_t>(); }
    uint16_t U16() { return Self().template Value<uint16_t>(); }
    uint32_t U32() { return Self().template Value<uint32_t>(); }
    float F32() { return Self().template Value<float>(); }

  private:
    // The source passes itself as the template argument, so this cast finds its Value<T>() at
    // compile time and no virtual call is made per field.
    Source& Self() { return static_cast<Source&>(*this); }
};

template <bool Checked> struct Fields : Field_Names<Fields<Checked>> {
    // A reference, so copies of a Fields passed by value to helpers such as Read_Normal still
    // advance the one reader.
    Bounded_Reader& r;
    explicit Fields(Bounded_Reader& reader) : r(reader) {}
    template <class T> T Value() {
        // The choice is made at compile time: the unchecked form has no test left in it and relies
        // wholly on the Has() made by Read_Item.
        if constexpr (Checked)
            return r.Get_Value<T>();
        else
            return r.Take<T>();
    }
};

// Reads one item of at most max_bytes bytes: unchecked when they are all there, else field by
// field. read is called with a Fields<true> or Fields<false>.
template <class Read> void Read_Item(Bounded_Reader& r, size_t max_bytes, Read read) {
    // max_bytes must be no less than what read can consume, as the unchecked branch makes no
    // further test. Too large a value is harmless: near the end of the record it only selects the
    // checked branch.
    if (r.Has(max_bytes)) [[likely]]
        read(Fields<false>(r));
    else
        read(Fields<true>(r));
}

// Unchecked fields taken from a cursor of the caller's (kept in a register through a loop).
struct Cursor_Fields : Field_Names<Cursor_Fields> {
    // Refers to the caller's cursor, so copies handed to read by value all move the same position.
    // Read_Items relies on this to find how far the run went.
    const uint8_t*& at;
    explicit Cursor_Fields(const uint8_t*& cursor) : at(cursor) {}
    template <class T> T Value() {
        const T v = Get<T>(at);
        at += sizeof(T);
        return v;
    }
};

// Reads count items of at most max_bytes bytes each: read(i, fields) for item i. When all of
// them are surely there, the bounds test is made once for the run; else item by item as
// Read_Item, stopping at the first failure.
template <class Read>
void Read_Items(Bounded_Reader& r, size_t count, size_t max_bytes, Read read) {
    // Tested with the largest form of each item. Four mappings ask for 100 bytes; if each turns
    // out to take 9, the position still moves by 36 only, because the cursor counts what was
    // really read.
    if (r.Has(count * max_bytes)) [[likely]] {
        const uint8_t* at = r.data + r.pos;
        for (size_t i = 0; i < count; ++i)
            read(i, Cursor_Fields(at));
        // The reader's own position stands still during the run and is brought up to date here, so
        // read must take its bytes from the fields it is given and not from the reader.
        r.pos = size_t(at - r.data);
        return;
    }
    // Near the end of the record an item whose largest form still fits is read unchecked; only
    // those that might pass the end are tested field by field.
    for (size_t i = 0; i < count && r.Ok(); ++i)
        Read_Item(r, max_bytes, [&](auto f) { read(i, f); });
}

// A list of u16 words that keeps its store between reads: growing it neither fills nor clears
// what it reuses.
struct Word_Run {
    std::vector<uint16_t> store;
    // The words in use. store.size() is the room, and the words past count are left over from
    // earlier records.
    size_t count = 0;

    // Room for n more words at the end, counted as used.
    uint16_t* Grow(size_t n) {
        // Growth at least doubles the room: with 100 words of room, 90 used and 20 wanted it
        // becomes 200. The store may move here, so a pointer from an earlier Grow is no longer
        // valid.
        if (store.size() - count < n) [[unlikely]]
            store.resize(std::max(store.size() * 2, count + n));
        uint16_t* at = store.data() + count;
        count += n;
        return at;
    }
    size_t size() const { return count; }
    const uint16_t* data() const { return store.data(); }
};

// Index lists gathered while a record is read, turned into the block's exactly sized arrays
// once complete; kept between reads (main thread only) so that they allocate only while they
// grow past the largest record read so far.
struct Read_Scratch {
    // Kept as indices because this list may move while it grows; pointers are made by Fix_Lists
    // once the final array has its size.
    Word_Run vertex_refs; // the polygons', aux polygons' and portals' vertices
    Word_Run list_words;  // the leaves' lists
    // Shape i takes its vertex_count entries of vertex_refs from its start on. The starts are also
    // the offsets into the block's colours, which run parallel.
    std::vector<uint32_t> polygon_starts, aux_starts, portal_starts; // into vertex_refs
    // The plane tree's slots waiting for a code: -1 the root, else 2 node + side (0 back,
    // 1 front).
    std::vector<int64_t> tree_slots;
    std::vector<int> cells; // the neighbour cells a cell links with or unlinks from
};

Read_Scratch& Shared_Scratch() {
    // One set serves every record, so reading a record from inside the reading of another would
    // overwrite the outer one's lists.
    static Read_Scratch scratch;
    return scratch;
}

// Called once per record, before its first vertex list. Only the two runs are emptied here; the
// start lists are refilled by Prepare_Polygons and the tree slots by Read_Plane_Tree.
Read_Scratch& Scratch() {
    Read_Scratch& scratch = Shared_Scratch();
    scratch.vertex_refs.count = 0;
    scratch.list_words.count = 0;
    return scratch;
}

std::vector<int64_t>& Scratch_Tree_Slots() {
    return Shared_Scratch().tree_slots;
}

// The neighbour-cell list, emptied.
std::vector<int>& Scratch_Cells() {
    std::vector<int>& cells = Shared_Scratch().cells;
    cells.clear();
    return cells;
}

// The size of a record's block, summed piece by piece from the counts of its header. What is
// known only while reading (the vertex lists, the leaves' list words and plane copies) is
// bounded by the record's bytes: each such word takes 2 bytes beyond `least`, the fewest bytes
// of everything else.
struct Block_Plan {
    // Add_Lists sums the plane copies without rounding, although each leaf allocates its own. If a
    // plane did not fill whole pieces, every leaf could round up and the plan would come out too
    // small.
    static_assert(sizeof(Plane3D) % 16 == 0, "a leaf's plane copies fill whole pieces");
    size_t bytes = 0;
    // Rounds as the arena does for each allocation, so the sum agrees with what the arrays will
    // really take.
    template <class T> void Add(size_t count) { bytes += Geometry_Piece_Bytes(count * sizeof(T)); }
    // spare: the record's bytes beyond the header and `least`; shapes: polygons, aux polygons
    // and portals (at most 255 vertices each); leaves (at most 255 planes each).
    void Add_Lists(size_t spare, size_t shapes, size_t leaves) {
        // Giving the words to the dearest use first makes this an upper bound whatever the record
        // holds. With 1000 spare bytes, one leaf and two shapes there are 500 words: 255 count as
        // leaf planes, the remaining 245 as vertex references.
        const size_t words = spare / 2;
        // The most each word can take: a leaf plane (its word and a plane copy), then a vertex
        // reference (a pointer and a colour), then any other list word.
        const size_t planes = std::min(words, leaves * 255);
        const size_t refs = std::min(words - planes, shapes * 255);
        bytes += planes * sizeof(Plane3D);
        Add<WorldVertex*>(refs);
        Add<uint32_t>(refs);
        // Only the references are taken off, because a leaf's plane word is kept as a list word as
        // well as being turned into a plane copy. In the example above 255 list words remain.
        Add<uint16_t>(words - refs);
        // The pieces of fewer references or words than these may round up by 15 bytes each.
        bytes += 3 * 15;
    }
};

// The header counts of a record that size its block.
struct Block_Counts {
    size_t vertices = 0, mappings = 0, planes = 0, polygons = 0, aux = 0, portals = 0;
    size_t records = 0, groups = 0, leaves = 0, codes = 0, placements = 0, windows = 0;
    size_t texts = 0;
    bool shared = false; // cells: the records get handles in the shared set
};

// Allocates the record's block: every array the reader fills, by the header's counts, and the
// lists bounded by the spare bytes (see Block_Plan).
void Reserve_Block(Geometry_Block& b, const Block_Counts& n, size_t spare) {
    // Must run before the first array of the block allocates: until the arena is reserved,
    // allocations go to the heap one by one. An array added to the block needs its line here too,
    // or it takes space planned for others and something spills.
    Block_Plan plan;
    plan.Add<WorldVertex>(n.vertices);
    plan.Add<uint32_t>(n.vertices);
    plan.Add<PolygonTextureMapping>(n.mappings);
    plan.Add<uint8_t>(n.mappings);
    plan.Add<PolygonPlane>(n.planes);
    plan.Add<WorldPolygon>(n.polygons);
    plan.Add<WorldPolygon*>(n.polygons);
    plan.Add<uint16_t>(n.polygons);
    plan.Add<Auxiliary_Polygon>(n.aux);
    plan.Add<Leaf_Portal>(n.portals);
    plan.Add<WorldPortal>(n.records);
    plan.Add<Polygon_Group_Record>(n.groups);
    // The handle lists exist only when the records are registered in a shared set, so their room
    // is not planned otherwise.
    if (n.shared) {
        plan.Add<int>(n.records);
        plan.Add<int>(n.groups);
    }
    plan.Add<Geometry_Leaf>(n.leaves);
    plan.Add<Plane_Tree_Leaf>(n.leaves);
    // A complete tree of n nodes takes 2 n + 1 codes, so half the codes, rounded down, is the node
    // count: 7 codes make 3 nodes. Read_Plane_Tree reserves the same number.
    plan.Add<Plane_Code_Node>(n.codes / 2);
    plan.Add<WorldFeature>(n.placements);
    plan.Add<Window_Placement>(n.windows);
    plan.Add<char>(n.texts);
    plan.Add_Lists(spare, n.polygons + n.aux + n.portals, n.leaves);
    b.arena.Reserve(plan.bytes);
}

// A FileClass view over the same bytes for the readers of other subsystems: positioned at the
// reader's position before the call, and the reader moved past what it consumed after it. It
// has no name (a name would be an allocation per record): the record's own texts report what
// fails in it.
struct Sub_Reader {
    // Spans the whole record, not just the rest of it, so positions in it and in the reader are
    // the same numbers.
    FileClass file;
    Bounded_Reader& reader;
    explicit Sub_Reader(Bounded_Reader& r) : file("", FILE_READ, r.data, int(r.size)), reader(r) {}
    // Each use is a pair: At() before the other reader runs and Done() straight after it. Without
    // Done() the next field would be read from the bytes already consumed.
    FileClass& At() {
        file.Seek(int(reader.pos));
        return file;
    }
    void Done() { reader.pos = size_t(file.Tell()); }
};

// Packs three signed bytes with x lowest, as Vertex_Normal unpacks them: the bytes 127, 0, 129
// become 0x81007F and read back as (1, 0, -1). A packed 0 stands for no normal.
template <class F> uint32_t Read_Normal(F r) {
    // Separate declarators are evaluated from left to right, which keeps the bytes in their stored
    // order; arguments of one call would not promise that.
    const uint8_t x = r.U8(), y = r.U8(), z = r.U8();
    return uint32_t(x) | uint32_t(y) << 8 | uint32_t(z) << 16;
}

template <class F> void Read_Plane(F r, PolygonPlane& p) {
    p.normal.x = r.F32();
    p.normal.y = r.F32();
    p.normal.z = r.F32();
    p.distance = r.F32();
    // Not stored in the record but derived from the normal, so it comes after the three
    // components.
    p.projection = Plane_Projection_Code(p.normal);
    p.reference_count = 1;
}

// One flag byte, two offsets and four axis values: 1 + 8 + 16. The shortest form, with all four
// values left out, is 9 bytes, the figure used in the records' least sizes.
constexpr size_t MAPPING_MAX_BYTES = 25;

template <class F> void Read_Mapping(F r, PolygonTextureMapping& m, uint8_t& flags) {
    // The high four bits each leave out one axis value, which then is 0 and takes no bytes. Flags
    // 0x91 leave out a and e: 17 bytes are read, and with selector 1 the axes become u = (0, 0, b)
    // and v = (c, 0, 0).
    flags = r.U8();
    m.u_offset = r.F32();
    m.v_offset = r.F32();
    const float a = (flags & 0x10) ? 0.0f : r.F32();
    const float b = (flags & 0x20) ? 0.0f : r.F32();
    const float c = (flags & 0x40) ? 0.0f : r.F32();
    const float e = (flags & 0x80) ? 0.0f : r.F32();
    // The low two bits name the component that is 0 in both axes: 0 for x, 1 for y, 2 for z. With
    // selector 3 the values are still consumed, so the next mapping starts in the right place.
    switch (flags & 3) {
    case 0:
        m.u_axis = {0, a, b}, m.v_axis = {0, c, e};
        break;
    case 1:
        m.u_axis = {a, 0, b}, m.v_axis = {c, 0, e};
        break;
    case 2:
        m.u_axis = {a, b, 0}, m.v_axis = {c, e, 0};
        break;
    default:
        break; // no axes
    }
}

// Centre: the mean of the vertices; radius: the largest distance from it. The square root is
// taken once, of the largest squared distance: it is correctly rounded and so never decreasing,
// which gives the same float as the largest of the distances.
[[gnu::always_inline]] inline Sphere3D Sphere_Of(WorldVertex* const* vertices, int n) {
    Vector3D centre;
    for (int k = 0; k < n; ++k)
        centre += vertices[k]->position;
    // Aux polygons and leaf portals may have no vertices, as Read_Shape sets no minimum; the test
    // avoids the division by 0 and their radius stays 0.
    if (n > 0)
        centre *= 1.0f / float(n);
    float radius2 = 0;
    for (int k = 0; k < n; ++k)
        radius2 = std::max(radius2, (vertices[k]->position - centre).Length2());
    return Sphere3D(centre, std::sqrt(radius2));
}

// Appends count vertex indices to the scratch list; Fix_Lists turns them into pointers. The
// indices are checked together; the first one out of range gives the reason.
bool Read_Vertex_List(Bounded_Reader& r, Geometry_Block& b, Read_Scratch& s, int count,
                      size_t owner) {
    // One test covers the whole list, so the loop below reads without any.
    if (!r.Need(size_t(count) * 2))
        return false;
    const size_t vertex_count = b.vertices.size();
    const uint8_t* in = r.data + r.pos;
    // The words count as used even if the check below fails. That does no harm, as a failure ends
    // the record and Scratch() empties the run for the next one.
    uint16_t* out = s.vertex_refs.Grow(size_t(count));
    uint32_t high = 0;
    for (int k = 0; k < count; ++k) {
        const uint16_t v = Get<uint16_t>(in + 2 * k);
        out[k] = v;
        high = std::max<uint32_t>(high, v);
    }
    // The slow pass runs only to find which index to name in the reason. An empty list in a record
    // without vertices also gets here, finds nothing to refuse and goes on.
    if (high >= vertex_count) [[unlikely]] {
        for (int k = 0; k < count; ++k)
            if (!r.Index(out[k], vertex_count, "vertex", owner))
                return false;
    }
    r.pos += size_t(count) * 2;
    return true;
}

// Makes the vertex lists (pointers, exactly sized) and computes the spheres (the arrays are
// complete now). The spheres are taken in one pass of their own, where those of neighbouring
// polygons overlap in the processor.
void Fix_Lists(Geometry_Block& b, const Read_Scratch& s) {
    const std::vector<uint32_t>&polygon_starts = s.polygon_starts, &aux_starts = s.aux_starts,
          &portal_starts = s.portal_starts;
    const size_t refs = s.vertex_refs.size();
    const uint16_t* indices = s.vertex_refs.data();
    WorldVertex* vertices = b.vertices.data();
    // Sized once and for all before any pointer into it is handed out; growing it later would
    // leave every shape's vertices pointer dangling.
    b.vertex_refs.resize(refs);
    for (size_t k = 0; k < refs; ++k)
        b.vertex_refs[k] = vertices + indices[k];
    // One colour per vertex reference, not per vertex, so a vertex shared by two polygons has a
    // separate colour in each. All of them start with every bit set.
    b.colours.assign(b.vertex_refs.size(), 0xFFFFFFFFu);
    for (size_t i = 0; i < b.polygons.size(); ++i) {
        WorldPolygon& p = b.polygons[i];
        p.vertices = b.vertex_refs.data() + polygon_starts[i];
        p.vertex_colors = b.colours.data() + polygon_starts[i];
        p.sphere = Sphere_Of(p.vertices, p.vertex_count);
        // The spaces see polygons through this pointer list, so b.polygons must not be resized
        // from here on.
        b.polygon_pointers[i] = &p;
    }
    for (size_t i = 0; i < b.aux.size(); ++i) {
        b.aux[i].vertices = b.vertex_refs.data() + aux_starts[i];
        b.aux[i].sphere = Sphere_Of(b.aux[i].vertices, b.aux[i].vertex_count);
    }
    for (size_t i = 0; i < b.portals.size(); ++i) {
        b.portals[i].vertices = b.vertex_refs.data() + portal_starts[i];
        b.portals[i].sphere = Sphere_Of(b.portals[i].vertices, b.portals[i].vertex_count);
    }
}

// The polygon fields after their presence has been settled.
struct Polygon_Fields {
    // The defaults matter to both records: a location starts each polygon from a fresh set, while
    // a cell keeps one set through its loop, so a field that a polygon leaves out keeps the
    // previous polygon's value.
    uint16_t property = 0;
    uint8_t kind = 0;
    uint8_t count = 0;
    uint16_t texture = 0;
    uint16_t plane = 0;
    uint16_t mapping = 0; // the first cell polygon's absent fields are 0
};

// Checks every index before the polygon is written, then appends its vertices to the scratch list.
// The vertices pointer, the colours and the sphere are missing until Fix_Lists has run.
bool Store_Polygon(Bounded_Reader& r, Geometry_Block& b, const Polygon_Fields& f, size_t i,
                   void* owner, Read_Scratch& s) {
    // If the count could not be read, the reader has already failed and Fail() keeps that first
    // reason.
    if (f.count < 3)
        return r.Fail("polygon " + std::to_string(i) + " has " + std::to_string(f.count) +
                      " vertices (fewer than 3)");
    // Also false after an earlier failure, which is how the cell loop, having no Ok() test of its
    // own before this call, stops on a polygon cut short.
    if (!r.Index(f.plane, b.planes.size(), "plane", i))
        return false;
    // 0xFFFF means no mapping and becomes a null pointer below, so it is exempt from the range
    // test.
    if (f.mapping != 0xFFFF && !r.Index(f.mapping, b.mappings.size(), "mapping", i))
        return false;
    WorldPolygon& p = b.polygons[i];
    p.unnamed = f.kind;
    p.vertex_count = f.count;
    // 0xFFFF stands for no texture and is stored as index 0.
    p.texture_index = f.texture == 0xFFFF ? 0 : f.texture;
    p.flags = World_Polygon_Flags_From_Attributes(f.property);
    p.plane = &b.planes[f.plane];
    p.mapping = f.mapping == 0xFFFF ? nullptr : &b.mappings[f.mapping];
    p.owner = owner;
    // The raw attribute word is kept beside the converted flags; the dump prints both.
    b.properties[i] = f.property;
    // Taken before the list is appended, since the start is the length of the run up to now.
    s.polygon_starts[i] = uint32_t(s.vertex_refs.size());
    return Read_Vertex_List(r, b, s, f.count, i);
}

// The vertex count, plane and vertex list of an aux polygon or a leaf portal.
template <class Shape>
bool Read_Shape(Bounded_Reader& r, Geometry_Block& b, Read_Scratch& s, Shape& shape, size_t i,
                std::vector<uint32_t>& first) {
    uint16_t plane = 0;
    // One count byte and a 16-bit plane index. If they are cut short the plane stays 0 or reads as
    // 0, and Index() below answers false because the reader has failed.
    Read_Item(r, 3, [&](auto f) {
        shape.vertex_count = f.U8();
        plane = f.U16();
    });
    if (!r.Index(plane, b.planes.size(), "plane", i))
        return false;
    shape.plane = &b.planes[plane];
    // first is the start list that matches the shape's array, aux_starts or portal_starts; passing
    // the wrong one would give the shapes each other's vertices in Fix_Lists.
    first[i] = uint32_t(s.vertex_refs.size());
    return Read_Vertex_List(r, b, s, shape.vertex_count, i);
}

bool Read_Group(Bounded_Reader& r, Polygon_Group_Record& g, size_t polygon_count, size_t i) {
    Read_Item(r, 8, [&](auto f) {
        g.flags = f.U8();
        // Three bytes are read and dropped, which puts the polygon index at offset 4 of the 8-byte
        // record.
        f.U8(), f.U8(), f.U8();
        g.polygon_index = f.U32();
    });
    // Checked here because the sharing code later uses the index on the polygon array without
    // another test.
    return r.Index(g.polygon_index, polygon_count, "polygon", i);
}

// Checks a leaf's portal reference; cells: local or a neighbour inside the grid.
using Portal_Ref_Check = bool (*)(Bounded_Reader& r, uint16_t ref, size_t portal_count,
                                  int cell_index, size_t leaf);

// Reads one leaf (its lists into the scratch list words) and fills the space's leaf record.
bool Read_Leaf(Bounded_Reader& r, Geometry_Block& b, Read_Scratch& s, size_t i, uint32_t id,
               int cell_index, size_t portal_records, size_t groups, Portal_Ref_Check check_portal,
               bool check_portal_records) {
    Geometry_Leaf& leaf = b.leaves[i];
    Plane_Tree_Leaf& space_leaf = b.plane_tree.leaves[i];
    // Six 32-bit words. With the five list counts after them, two of one byte and three of two, an
    // empty leaf takes 32 bytes, the figure in the records' least sizes.
    Read_Item(r, 24, [&](auto f) {
        for (uint32_t& w : leaf.words)
            w = f.U32();
    });
    leaf.id = id;
    // The leaf's five lists lie one after the other from here on, so one start and the counts are
    // enough for Geometry_Leaf::List to find each of them.
    leaf.first = uint32_t(s.list_words.size());
    for (int list = 0; list < 5; ++list) {
        const uint32_t n = (list == 0 || list == 4) ? r.U8() : r.U16();
        // Covers the whole list, so the loop may use the unchecked Take().
        if (!r.Need(size_t(n) * 2))
            return false;
        leaf.counts[list] = uint16_t(n);
        // Reserved exactly so that the copies take a single piece of the block. Growing step by
        // step would abandon the smaller pieces, which the arena never hands out again, and exceed
        // the plan.
        if (list == 0)
            space_leaf.planes.reserve(n);
        // Valid for this list only, as the next Grow may move the store. n may be 0, in which case
        // nothing is written.
        uint16_t* out = s.list_words.Grow(n);
        for (uint32_t k = 0; k < n; ++k) {
            const uint16_t v = r.Take<uint16_t>();
            switch (list) {
            case 0:
                if (!r.Index(v, b.planes.size(), "plane", i))
                    return false;
                // The space's leaf gets its own copy of the plane, while the list word keeps the
                // index for the record's own use.
                space_leaf.planes.push_back(Plane3D{b.planes[v].normal, b.planes[v].distance});
                break;
            case 1:
                if (!r.Index(v, b.polygons.size(), "polygon", i))
                    return false;
                break;
            case 2:
                if (!r.Index(v, b.aux.size(), "aux polygon", i))
                    return false;
                break;
            case 3:
                // The two kinds of record read a portal word differently, so the rule is passed
                // in: Cell_Portal_Ref also accepts neighbours, Local_Portal_Ref only the record's
                // own portals.
                if (!check_portal(r, v, b.portals.size(), cell_index, i))
                    return false;
                break;
            default:
                // The last list mixes two kinds of reference: with the group bit set the low 15
                // bits index the group records, otherwise the word names a portal record.
                if (v & LEAF_RECORD_GROUP_BIT) {
                    if (!r.Index(v & 0x7FFF, groups, "group record", i))
                        return false;
                } else if (check_portal_records && !r.Index(v, portal_records, "portal record", i))
                    return false;
                break;
            }
            // Stored with its tag bits, as Compute_Leaf_Bounds and the dump read the same words
            // again.
            out[k] = v;
        }
    }
    // Numbered from 1, while the array counts from 0.
    space_leaf.number = int(i) + 1;
    space_leaf.list = Leaf_List{};
    return true;
}

// The leaf bounds: the box of the vertices of its polygons, aux polygons and local portals.
void Compute_Leaf_Bounds(Geometry_Block& b, bool cell) {
    // Needs Fix_Lists to have run, since it goes through the shapes' vertex pointers, and
    // Keep_List_Words, since it reads the lists from the block.
    for (size_t i = 0; i < b.leaves.size(); ++i) {
        const Geometry_Leaf& leaf = b.leaves[i];
        // Six running values in registers, each taken as std::min / std::max would.
        float lx = EMPTY_LOW, ly = EMPTY_LOW, lz = EMPTY_LOW;
        float hx = EMPTY_HIGH, hy = EMPTY_HIGH, hz = EMPTY_HIGH;
        auto grow = [&](WorldVertex* const* v, int n) {
            for (int k = 0; k < n; ++k) {
                const Vector3D& p = v[k]->position;
                lx = std::min(lx, p.x), ly = std::min(ly, p.y), lz = std::min(lz, p.z);
                hx = std::max(hx, p.x), hy = std::max(hy, p.y), hz = std::max(hz, p.z);
            }
        };
        const uint16_t* polygons = leaf.List(b.list_words, 1);
        for (int k = 0; k < leaf.counts[1]; ++k)
            grow(b.polygons[polygons[k]].vertices, b.polygons[polygons[k]].vertex_count);
        const uint16_t* aux = leaf.List(b.list_words, 2);
        for (int k = 0; k < leaf.counts[2]; ++k)
            grow(b.aux[aux[k]].vertices, b.aux[aux[k]].vertex_count);
        const uint16_t* portals = leaf.List(b.list_words, 3);
        // In a cell a word of 0x2000 or more names a neighbour's portal, whose vertices are not in
        // this block, so it adds nothing to the box.
        for (int k = 0; k < leaf.counts[3]; ++k)
            if (!cell || portals[k] < 0x2000)
                grow(b.portals[portals[k] & 0x1FFF].vertices,
                     b.portals[portals[k] & 0x1FFF].vertex_count);
        // A leaf without any shape keeps the inverted empty box, its minimum above its maximum.
        b.plane_tree.leaves[i].bounds = {{lx, ly, lz}, {hx, hy, hz}};
    }
}

// The codes list the tree from the root down: a node, its whole back subtree, then its front one.
// Each code fills the slot on top of the stack. Codes 7, 2, 0 give a root on plane 3 with leaf 0
// behind and nothing in front: 7 is odd, so 7 >> 1 = 3; 2 is even, so 2 / 2 - 1 = 0; 0 is an empty
// side.
bool Read_Plane_Tree(Bounded_Reader& r, Geometry_Block& b, int code_count) {
    r.section = "plane tree";
    if (!r.Need(size_t(code_count) * 2))
        return false;
    // Set before the early return, so a record without codes has an empty tree that the queries
    // can walk at once.
    b.root = PLANE_TREE_NONE;
    if (code_count == 0)
        return true;
    std::vector<int64_t>& stack = Scratch_Tree_Slots();
    // One slot waits at the start, the root. An odd code takes one slot and adds two, any other
    // code takes one, so the stack runs empty exactly when the tree is complete.
    stack.assign(1, -1);
    // A complete tree of n nodes has 2 n + 1 codes.
    b.nodes.reserve(size_t(code_count) / 2);
    for (int c = 0; c < code_count; ++c) {
        const uint16_t code = r.U16();
        // The count in the header and the shape of the tree must agree: codes left over are an
        // error here, slots left over are one after the loop.
        if (stack.empty())
            return r.Fail("plane tree code " + std::to_string(c) + " follows the complete tree");
        const int64_t slot = stack.back();
        stack.pop_back();
        int32_t link;
        if (code & 1) {
            if (!r.Index(code >> 1, b.planes.size(), "plane", size_t(c)))
                return false;
            // A child is always added after its parent and fills one slot only, so links cannot
            // form a loop and every walk of the tree ends.
            link = int32_t(b.nodes.size());
            b.nodes.push_back(Plane_Code_Node{int32_t(code >> 1)});
            stack.push_back(2 * int64_t(link) + 1); // front, after the whole back subtree
            stack.push_back(2 * int64_t(link));     // back
        } else if (code == 0) {
            link = PLANE_TREE_NONE;
        } else {
            // Leaf codes are 2 for leaf 0, 4 for leaf 1 and so on, which leaves 0 free to mean an
            // empty side.
            if (!r.Index(code / 2 - 1, b.leaves.size(), "leaf", size_t(c)))
                return false;
            link = Plane_Tree_Leaf_Link(code / 2 - 1);
        }
        // A negative slot is the root. Otherwise slot >> 1 gives the node and the low bit the
        // side: slot 6 is the back of node 3, slot 7 its front.
        if (slot < 0)
            b.root = link;
        else if (slot & 1)
            b.nodes[size_t(slot >> 1)].front = link;
        else
            b.nodes[size_t(slot >> 1)].back = link;
    }
    // The codes ran out while some node still lacked a side; accepting that would leave links that
    // were never read.
    if (!stack.empty())
        return r.Fail("plane tree ends with " + std::to_string(stack.size()) + " subtrees missing");
    return true;
}

bool Read_AA_Tree(Bounded_Reader& r, Geometry_Block& b, int a, int bb, int c) {
    r.section = "aa tree";
    if (!r.Ok())
        return false;
    // Three zero counts mean that the record has no such tree and no bytes for one. Fill_View then
    // looks at aatree.root and offers the spaces no tree.
    if (a == 0 && bb == 0 && c == 0)
        return true;
    // Kept for the dump only.
    b.aatree_words = AATree_Buffer_Words(a, bb, c);
    size_t used = 0;
    // The loader is handed the polygon array itself, so this comes after the array is filled and
    // Fix_Lists has completed the polygons.
    const bool ok = b.aatree.Load(r.data + r.pos, r.size - r.pos, used, a, bb, c, b.polygons.data(),
                                  int(b.polygons.size()));
    // used starts at 0 and is added whether or not the load worked. On failure Fail() then moves
    // the position to the end anyway.
    r.pos += used;
    if (!ok)
        return r.Fail(std::string("aa tree: ") + AATree_Load_Error());
    return true;
}

bool Read_Placements(Bounded_Reader& r, Sub_Reader& sub, Geometry_Block& b, int count,
                     const Geometry_Read_Context& ctx, bool from_cell, Text_Area* texts) {
    r.section = "placements";
    b.placements.assign(size_t(count), WorldFeature());
    std::string reason;
    for (int i = 0; i < count; ++i) {
        if (!r.Ok())
            return false;
        const bool ok = Load_WorldFeature(b.placements[size_t(i)], sub.At(), from_cell, texts,
                                          ctx.models, ctx.model_count, reason);
        // Done before the result is looked at, so the reader is in step with the file view in
        // either case.
        sub.Done();
        // A loader that fails without a reason has run out of bytes, so that is what the text
        // says.
        if (!ok)
            return r.Fail("placement " + std::to_string(i) + ": " +
                          (reason.empty() ? std::string("record ends inside it") : reason));
        // Cell placements get the origin of their cell added, while those of a location stay as
        // they were read.
        if (from_cell)
            Add_Cell_Origin(b.placements[size_t(i)].position, ctx.cell_index);
    }
    return true;
}

// The unnamed cell index is there only to match Portal_Ref_Check; a location has no neighbours.
bool Local_Portal_Ref(Bounded_Reader& r, uint16_t ref, size_t portal_count, int, size_t leaf) {
    return r.Index(ref, portal_count, "portal", leaf);
}

bool Cell_Portal_Ref(Bounded_Reader& r, uint16_t ref, size_t portal_count, int cell, size_t leaf) {
    int target = 0, portal = 0;
    if (!Leaf_Portal_Target(cell, ref, target, portal))
        return r.Fail("leaf " + std::to_string(leaf) + ": portal reference " + std::to_string(ref) +
                      " names a cell outside the grid");
    // Only a reference into this cell can be range-checked. The neighbour may not be loaded, so
    // the number of its portals is not known here.
    return target != cell || r.Index(uint32_t(portal), portal_count, "portal", leaf);
}

void Read_Mappings(Bounded_Reader& r, Geometry_Block& b, int count) {
    r.section = "mappings";
    // The default values matter: a mapping with selector 3 sets no axes and keeps the ones given
    // here.
    b.mappings.assign(size_t(count), PolygonTextureMapping());
    b.mapping_flags.assign(size_t(count), 0);
    PolygonTextureMapping* mappings = b.mappings.data();
    uint8_t* flags = b.mapping_flags.data();
    Read_Items(r, size_t(count), MAPPING_MAX_BYTES,
               [&](size_t i, auto f) { Read_Mapping(f, mappings[i], flags[i]); });
}

void Read_Planes(Bounded_Reader& r, Geometry_Block& b, int count) {
    r.section = "planes";
    b.planes.resize(size_t(count));
    PolygonPlane* planes = b.planes.data();
    // Four 32-bit floats with no optional part, so a plane is exactly 16 bytes.
    Read_Items(r, size_t(count), 16, [&](size_t i, auto f) { Read_Plane(f, planes[i]); });
}

// Sizes the polygon, aux polygon and portal arrays and the list starts.
void Prepare_Polygons(Bounded_Reader& r, Geometry_Block& b, Read_Scratch& s, int polygons, int aux,
                      int portals) {
    r.section = "polygons";
    // These arrays get their final size now and are indexed from here on. Later steps keep
    // addresses of their elements, so none of them may be resized afterwards.
    b.polygons.assign(size_t(polygons), WorldPolygon());
    b.polygon_pointers.assign(size_t(polygons), nullptr);
    b.properties.assign(size_t(polygons), 0);
    b.aux.assign(size_t(aux), Auxiliary_Polygon());
    b.portals.assign(size_t(portals), Leaf_Portal());
    // Sized to match the shape arrays, since Fix_Lists walks both with the same index. The entries
    // of the previous record are overwritten.
    s.polygon_starts.assign(size_t(polygons), 0);
    s.aux_starts.assign(size_t(aux), 0);
    s.portal_starts.assign(size_t(portals), 0);
}

// The leaf portals of a record: each portal's shape, then its leaf references, each read by
// `read_reference(reference, portal)`, which answers false to stop the record. The record's
// own rule for a reference (its width and what it may name) lives with the caller.
template <class Read_Reference>
bool Read_Leaf_Portals(Bounded_Reader& r, Geometry_Block& b, Read_Scratch& scratch,
                       int portal_count, Read_Reference read_reference) {
    r.section = "leaf portals";
    for (int i = 0; i < portal_count && r.Ok(); ++i) {
        if (!Read_Shape(r, b, scratch, b.portals[size_t(i)], size_t(i), scratch.portal_starts))
            return false;
        // One reference for each side of the portal. With the 3 bytes of count and plane this
        // makes at least 11 bytes for a cell's 32-bit references and 7 for a location's 16-bit
        // ones.
        for (uint32_t& ref : b.portals[size_t(i)].reference)
            if (!read_reference(ref, i))
                return false;
    }
    // If the reader had failed before the call, the loop never ran and this is still true. The
    // location reader finds that out in Read_Groups, which returns Ok().
    return true;
}

bool Read_Groups(Bounded_Reader& r, std::pmr::vector<Polygon_Group_Record>& groups, int count,
                 size_t polygon_count) {
    r.section = "group records";
    groups.assign(size_t(count), Polygon_Group_Record());
    for (int i = 0; i < count && r.Ok(); ++i)
        if (!Read_Group(r, groups[size_t(i)], polygon_count, size_t(i)))
            return false;
    // Catches a failure of an earlier step too: mappings and planes are read without a test of
    // their own, and the loops after them simply do not run.
    return r.Ok();
}

void Prepare_Leaves(Bounded_Reader& r, Geometry_Block& b, int count) {
    r.section = "leaves";
    // Leaf i of the record and leaf i of the plane tree are the same leaf, so the two arrays
    // always have the same length.
    b.leaves.assign(size_t(count), Geometry_Leaf());
    b.plane_tree.leaves.assign(size_t(count), Plane_Tree_Leaf());
}

// The leaves' list words, exactly sized, once every leaf has read.
void Keep_List_Words(Geometry_Block& b, const Read_Scratch& s) {
    // The leaves hold offsets into the run, not pointers, so they stay right when the words are
    // copied here.
    b.list_words.assign(s.list_words.data(), s.list_words.data() + s.list_words.size());
}

// The spaces' view of a record (Cell_Geometry or Location_Geometry).
template <class View> void Fill_View(View& view, Geometry_Block& b) {
    // Plain pointers into the block, filled only after a read has succeeded. Release() must clear
    // them, because it replaces the block.
    view.polygons = b.polygon_pointers.data();
    view.polygon_count = int(b.polygons.size());
    view.tree = b.aatree.root ? &b.aatree : nullptr;
    view.plane_tree = &b.plane_tree;
}

// A record read from a reader that holds exactly its bytes (a memory reader is read in place).
template <class Record>
bool Read_Record_From(Record& record, FileClass& file, const Geometry_Read_Context& ctx,
                      std::string& error) {
    if (file.In_Memory()) {
        const size_t n = file.Memory_Left();
        // The bytes are used in place without a copy. A null answer is passed on as an empty
        // record, which then fails at its header.
        const uint8_t* bytes = file.Take_Memory(n);
        return record.Read(bytes, bytes ? n : 0, ctx);
    }
    // A negative number of bytes left is taken as 0. The empty copy skips the file read and fails
    // later at the header, with a reason of its own.
    std::vector<uint8_t> copy(size_t(std::max<int64_t>(0, file.Bytes_Left())));
    if (!copy.empty() && !file.Read(copy.data(), int(copy.size()))) {
        error = "short read of the record";
        return false;
    }
    return record.Read(copy.data(), copy.size(), ctx);
}

// Runs a reader; on failure keeps its reason (or a default) and releases the record again.
template <class Record, class Reader>
bool Read_Or_Release(Record& record, std::string& error, const char* what, Reader read) {
    // Any earlier content goes first, so the reader starts from an empty block. The error must be
    // cleared as well, since Bounded_Reader would take an old text for a failure and read nothing.
    record.Release();
    error.clear();
    if (read())
        return true;
    // A reader that answers false without a text gets the default one, so a failed read leaves a
    // non-empty reason.
    const std::string reason = error.empty() ? std::string(what) + " does not read" : error;
    // Undoes whatever part of the record was filled, so after a failure the record is as empty as
    // a new one apart from its error.
    record.Release();
    error = reason;
    return false;
}

} // namespace

// Splits a leaf's 16-bit portal word into cell and portal. From cell 258 (column 2, row 1) 0x4005
// is portal 5 of cell 2, one row down, and 0x2005 is portal 5 of cell 259. The answer is false,
// with cell -1, when the neighbour would lie outside the grid.
bool Leaf_Portal_Target(int cell_index, uint16_t reference, int& cell, int& portal) {
    portal = reference & 0x1FFF;
    cell = cell_index;
    // Small words mean the cell itself. Direction 0 therefore needs the top bit to be told apart:
    // 0x8005 names portal 5 of the cell one column down.
    if (reference < 0x2000)
        return true;
    // The index holds the column in its low byte and the row above it. Without the tests on column
    // and row, stepping down from column 0 would land in the last column of the row before.
    const int column = cell_index & 255, row = cell_index >> 8;
    switch ((reference >> 13) & 3) {
    case 0:
        cell = column > 0 ? cell_index - 1 : -1;
        break;
    case 1:
        cell = column < 255 ? cell_index + 1 : -1;
        break;
    case 2:
        cell = row > 0 ? cell_index - 256 : -1;
        break;
    default:
        cell = row < 255 ? cell_index + 256 : -1;
        break;
    }
    return cell >= 0;
}

const uint16_t* Geometry_Leaf::List(const std::pmr::vector<uint16_t>& w, int which) const {
    // Adds up the lists that come before the wanted one. With first 10 and counts 2, 3, 0, 1, 0
    // list 3 starts at word 15.
    uint32_t at = first;
    for (int k = 0; k < which; ++k)
        at += counts[k];
    return w.data() + at;
}

Vector3D Geometry_Block::Vertex_Normal(const WorldPolygon& polygon, int k) const {
    // The polygon must belong to this block, as its vertex pointer is turned into an index by its
    // distance from the first vertex. Without the flag or a stored normal the plane's normal is
    // used, so the polygon is shaded flat at that vertex.
    if ((polygon.flags & WPOLY_ATTR_0x400) && !vertices.empty()) {
        const size_t v = size_t(polygon.vertices[k] - vertices.data());
        if (v < normals.size() && normals[v] != 0) {
            const uint32_t n = normals[v];
            // Each byte is taken as signed and divided by 127, the reverse of Read_Normal: 127
            // gives 1 and 129, which is -127, gives -1.
            return {float(int8_t(n)) / 127.0f, float(int8_t(n >> 8)) / 127.0f,
                    float(int8_t(n >> 16)) / 127.0f};
        }
    }
    return polygon.plane ? polygon.plane->normal : Vector3D();
}

float Polygon_Area(const WorldPolygon& polygon) {
    if (polygon.vertex_count < 3)
        return 0.0f;
    float area = 0;
    const Vector3D& a = polygon.vertices[0]->position;
    // A fan of triangles from vertex 0: a quad is measured as (0, 1, 2) and (0, 2, 3). Half the
    // length of the cross product is the area of one triangle.
    for (int k = 1; k + 1 < polygon.vertex_count; ++k) {
        const Vector3D e1 = polygon.vertices[k]->position - a;
        const Vector3D e2 = polygon.vertices[k + 1]->position - a;
        area += 0.5f * e1.Cross(e2).Length();
    }
    return area;
}

void Plane_Tree_Collect_Sphere(const Geometry_Block& b, const Sphere3D& sphere,
                               std::vector<int>& leaves) {
    // Leaves are appended to the caller's list, which is not cleared. A tree with an empty root
    // adds nothing.
    std::vector<int32_t> pending{b.root};
    while (!pending.empty()) {
        int32_t link = pending.back();
        pending.pop_back();
        while (link != PLANE_TREE_NONE) {
            if (Plane_Tree_Is_Leaf(link)) {
                leaves.push_back(Plane_Tree_Leaf_Index(link));
                break;
            }
            const Plane_Code_Node& node = b.nodes[size_t(link)];
            const PolygonPlane& plane = b.planes[size_t(node.plane)];
            // The signed distance of the centre from the node's plane, positive on the front side.
            const float x = plane.normal.Dot(sphere.center) - plane.distance;
            // Within the radius the sphere reaches both sides, so both are searched: with radius 2
            // a distance of 1.5 takes both and -3 only the back. The small margin keeps a sphere
            // that just touches the plane from losing a side to rounding.
            if (std::fabs(x) <= sphere.radius + 0.001f) {
                // The front waits on the stack while this loop goes on down the back, so the stack
                // grows only where the sphere straddles a plane.
                pending.push_back(node.front);
                link = node.back;
            } else {
                link = x < 0 ? node.back : node.front;
            }
        }
    }
}

void Plane_Tree_Collect_Box(const Geometry_Block& b, const Box3D& box, std::vector<int>& leaves) {
    // The box is searched as the sphere round it, so leaves near its faces that it does not touch
    // may be listed as well. A cube of side 2 is searched with a radius of about 1.73.
    const Vector3D centre = (box.min + box.max) * 0.5f;
    Plane_Tree_Collect_Sphere(b, Sphere3D(centre, (box.max - centre).Length()), leaves);
}

// ---- The block ---------------------------------------------------------------------------------

constexpr size_t BLOCK_ALIGNMENT = 16;

Geometry_Arena::~Geometry_Arena() {
    if (!base)
        return;
    // The whole block is made usable again before it goes back to the allocator, since its pieces
    // and gaps may still be marked.
    GEOMETRY_BLOCK_UNPOISON(base, capacity);
    ::operator delete(base, capacity, std::align_val_t(BLOCK_ALIGNMENT));
}

void Geometry_Arena::Reserve(size_t bytes) {
    // Only the first call counts, even one for 0 bytes. A new size needs a new arena, which is why
    // Release() makes the whole block anew.
    if (reserved)
        return;
    reserved = true;
    if (bytes == 0)
        return;
    base = static_cast<char*>(::operator new(bytes, std::align_val_t(BLOCK_ALIGNMENT)));
    capacity = bytes;
    // Everything starts out unusable; do_allocate opens each piece as it is handed out.
    GEOMETRY_BLOCK_POISON(base, capacity);
}

void* Geometry_Arena::do_allocate(size_t bytes, size_t alignment) {
    // Whole pieces keep used a multiple of the alignment, so the next piece is aligned without
    // further work.
    const size_t piece = Geometry_Piece_Bytes(bytes);
    if (base && alignment <= BLOCK_ALIGNMENT && piece <= capacity - used) [[likely]] {
        void* p = base + used;
        used += piece;
        // Only the bytes asked for are opened. The rounding after them stays marked, so an overrun
        // into it is caught.
        GEOMETRY_BLOCK_UNPOISON(p, bytes);
        return p;
    }
    // Without a block, or when it is full or the alignment is too large, the memory comes from the
    // heap. A plan that is too small thus costs allocations but breaks nothing, and the count
    // shows it.
    ++spills;
    return ::operator new(bytes, std::align_val_t(alignment));
}

void Geometry_Arena::do_deallocate(void* p, size_t bytes, size_t alignment) {
    // The address decides, as a container may hold a spilled piece from the heap beside pieces of
    // the block.
    if (Holds(p)) {
        GEOMETRY_BLOCK_POISON(p, bytes); // the rest goes with the block
        return;
    }
    ::operator delete(p, bytes, std::align_val_t(alignment));
}

// ---- Shared records ---------------------------------------------------------------------------

struct Shared_Record_Set::Entry {
    // The id and the flags together identify an entry; both are needed again to find its bucket
    // when it is released.
    uint32_t id = 0;
    uint8_t flags = 0;
    // One for each Acquire not yet matched by a Release. The entry goes when this reaches 0.
    int uses = 0;
    // A portal entity is given the address of this member, so entries are held by pointer and do
    // not move when the entry list grows.
    WorldPortal portal;
    Polygon_Group_Record group;
    std::vector<WorldPolygon*> holders; // the newest first
};

// With a null root the records are shared just the same, but no portal entities are made.
Shared_Record_Set::Shared_Record_Set(Space_class* root_space) : root(root_space) {}

Shared_Record_Set::~Shared_Record_Set() {
    // Only the portal list needs this, as groups have no entities.
    for (std::unique_ptr<Entry>& e : entries[0])
        if (e && e->portal.entity)
            delete e->portal.entity;
}

int Shared_Record_Set::Acquire(bool group, uint32_t id, uint8_t flags, WorldPolygon* polygon,
                               bool& made) {
    // Folds the id and flags into 256 buckets; Release() must compute the same value. Id
    // 0x00010203 with flags 1 gives 3 ^ 2 ^ 1 = 0 in the low byte, so bucket 0.
    std::vector<int>& bucket = buckets[group][(id ^ (id >> 8) ^ flags) & 255];
    made = false;
    for (int h : bucket) {
        Entry& e = *entries[group][size_t(h)];
        // Records with the same id but different flags stay separate entries.
        if (e.id == id && e.flags == flags) {
            ++e.uses;
            // The newest goes in front, because a portal record always points at its newest
            // holder.
            e.holders.insert(e.holders.begin(), polygon);
            return h;
        }
    }
    int h;
    // Numbers given up by Release() are used again first, the latest one first, so the list grows
    // only when no slot is free.
    if (!free_handles[group].empty()) {
        h = free_handles[group].back();
        free_handles[group].pop_back();
    } else {
        h = int(entries[group].size());
        entries[group].emplace_back();
    }
    entries[group][size_t(h)] = std::make_unique<Entry>();
    Entry& e = *entries[group][size_t(h)];
    e.id = id;
    e.flags = flags;
    e.uses = 1;
    e.holders.push_back(polygon);
    bucket.push_back(h);
    // Tells the caller that the entry is blank and has to be filled; for an existing one the
    // stored record is kept.
    made = true;
    return h;
}

int Shared_Record_Set::Acquire_Portal(uint32_t polygon_id, const WorldPortal& record,
                                      WorldPolygon* polygon) {
    bool made;
    const int h = Acquire(false, polygon_id, record.flags, polygon, made);
    Entry& e = *entries[0][size_t(h)];
    // Only the first holder's record is copied. Later cells with the same polygon id and flags
    // share it, and their own record is not looked at beyond the flags.
    if (made) {
        e.portal = record;
        // An entity pointer in the source record belongs to someone else and must not be freed
        // through this entry. The new entity's address is not stored here: Release() and the
        // destructor look for it in e.portal.entity.
        e.portal.entity = nullptr;
        // The polygon's sphere is passed on, so it must be computed already; the cell reader
        // shares its records only after Fix_Lists.
        if (root && polygon)
            new Portal_Entity_class(&e.portal, polygon->sphere, root);
    }
    e.portal.polygon = e.holders.front();
    return h;
}

// As for portals, but without an entity and without following the newest holder.
int Shared_Record_Set::Acquire_Group(uint32_t polygon_id, const Polygon_Group_Record& record,
                                     WorldPolygon* polygon) {
    bool made;
    const int h = Acquire(true, polygon_id, record.flags, polygon, made);
    if (made)
        entries[1][size_t(h)]->group = record;
    return h;
}

void Shared_Record_Set::Release(bool group, int handle, WorldPolygon* polygon) {
    // A handle of -1, one out of range or one whose slot is empty is ignored, so a handle that was
    // never acquired can be released without a test by the caller.
    if (handle < 0 || size_t(handle) >= entries[group].size() || !entries[group][size_t(handle)])
        return;
    Entry& e = *entries[group][size_t(handle)];
    // Takes out one mention only, as a polygon is listed once for each Acquire.
    auto it = std::find(e.holders.begin(), e.holders.end(), polygon);
    if (it != e.holders.end())
        e.holders.erase(it);
    // Done before the use count is looked at, so a record that lives on points at its newest
    // remaining holder and not at the polygon going away.
    if (!group)
        e.portal.polygon = e.holders.empty() ? nullptr : e.holders.front();
    if (--e.uses > 0)
        return;
    if (!group && e.portal.entity) {
        Portal_Entity_class* entity = e.portal.entity;
        // With SENT_DISMISS set the entity is taken out of its space and not deleted here. Either
        // way the entry forgets it, because the record that it refers to is about to go.
        if (entity->flags & SENT_DISMISS)
            entity->Remove_From_Space();
        else
            delete entity;
        e.portal.entity = nullptr;
    }
    // The same folding as in Acquire(), or the handle would not be found in the bucket.
    std::vector<int>& bucket = buckets[group][(e.id ^ (e.id >> 8) ^ e.flags) & 255];
    bucket.erase(std::find(bucket.begin(), bucket.end(), handle));
    // The slot stays in the list, empty, so the handles of other entries keep their meaning. The
    // number is given out again, so a holder must forget it once it has released it.
    entries[group][size_t(handle)].reset();
    free_handles[group].push_back(handle);
}

void Shared_Record_Set::Release_Portal(int handle, WorldPolygon* polygon) {
    Release(false, handle, polygon);
}
void Shared_Record_Set::Release_Group(int handle, WorldPolygon* polygon) {
    Release(true, handle, polygon);
}

WorldPortal* Shared_Record_Set::Portal(int handle) {
    // Null for a handle that is not live. A pointer from here holds until the last user releases
    // the record.
    if (handle < 0 || size_t(handle) >= entries[0].size() || !entries[0][size_t(handle)])
        return nullptr;
    return &entries[0][size_t(handle)]->portal;
}

int Shared_Record_Set::Use_Count(int handle, bool group) const {
    // A handle that is not live counts as 0 uses.
    if (handle < 0 || size_t(handle) >= entries[group].size() || !entries[group][size_t(handle)])
        return 0;
    return entries[group][size_t(handle)]->uses;
}

int Shared_Record_Set::Live_Count(bool group) const {
    int n = 0;
    // Emptied slots remain in the list, so its length is not the number of live records.
    for (const std::unique_ptr<Entry>& e : entries[group])
        n += e ? 1 : 0;
    return n;
}

// ---- Cell records -----------------------------------------------------------------------------

struct Cell_Reader {
    static bool Read(Cell_Geometry_Record& cell, const uint8_t* data, size_t size,
                     const Geometry_Read_Context& ctx);
};

// The block exists from the start and Release() replaces it with a new one, so the code can use
// *block without testing it.
Cell_Geometry_Record::Cell_Geometry_Record() : block(std::in_place) {}
Cell_Geometry_Record::~Cell_Geometry_Record() {
    Release();
}

bool Cell_Geometry_Record::Read(FileClass& file, const Geometry_Read_Context& ctx) {
    return Read_Record_From(*this, file, ctx, error);
}

bool Cell_Geometry_Record::Read(const uint8_t* data, size_t size,
                                const Geometry_Read_Context& ctx) {
    return Read_Or_Release(*this, error, "cell record", [&] {
        // The index must fit 16 bits: it is split into column and row and forms the high half of
        // polygon and leaf ids. Testing it inside this call lets the usual failure path release
        // the record.
        if (ctx.cell_index >= 0 && ctx.cell_index <= 65535)
            return Cell_Reader::Read(*this, data, size, ctx);
        error = "cell index " + std::to_string(ctx.cell_index) + " outside the grid";
        return false;
    });
}

bool Cell_Reader::Read(Cell_Geometry_Record& cell, const uint8_t* data, size_t size,
                       const Geometry_Read_Context& ctx) {
    Bounded_Reader r(data, size, cell.error);
    Sub_Reader sub(r);
    Geometry_Block& b = (*cell.block);
    const int index = ctx.cell_index;
    cell.cell_index = index;
    // Stored before anything can fail, because Release() uses these two to undo the links and
    // handles. A read that fails early has empty handle lists, so nothing is released that was not
    // acquired.
    cell.shared = ctx.shared;
    cell.loaded_cell = ctx.loaded_cell;
    const int column = index & 255, row = index >> 8;

    if (!r.Need(CELL_HEADER_BYTES))
        return false;
    r.U32();
    uint16_t h[16];
    for (uint16_t& v : h)
        v = r.U16();
    // Read only to move past them. The room for the lists is worked out from the record's spare
    // bytes instead.
    const uint32_t list_words = r.U32(), text_bytes = r.U32(), more_words = r.U32();
    (void)list_words, (void)text_bytes, (void)more_words;
    const int near_count = h[0], far_count = h[1], mapping_count = h[2], plane_count = h[3],
              polygon_count = h[4], aux_count = h[5], portal_count = h[6], code_count = h[7],
              tree_a = h[8], tree_b = h[9], tree_c = h[10], placement_count = h[11],
              window_count = h[12], record_count = h[13], group_count = h[14], leaf_count = h[15];
    // The fewest bytes the counted items can take. A near vertex without a normal is 8, a polygon
    // that repeats all fields of the one before is a single byte, and an aux polygon is 4 + 1 + 2
    // = 7.
    const uint64_t least =
        uint64_t(near_count) * 8 + uint64_t(far_count) * 10 + uint64_t(mapping_count) * 9 +
        uint64_t(plane_count) * 16 + uint64_t(polygon_count) * 1 + uint64_t(aux_count) * 7 +
        uint64_t(record_count) * WORLD_PORTAL_RECORD_BYTES + uint64_t(group_count) * 8 +
        uint64_t(portal_count) * 11 + uint64_t(leaf_count) * 32 + uint64_t(code_count) * 2 +
        uint64_t(placement_count) * 11 + uint64_t(window_count) * 2;
    // Refuses counts the record cannot hold before any array is allocated for them. It also keeps
    // the subtraction for the spare bytes below from wrapping.
    if (!r.Fits(least, 1, "header"))
        return false;
    Block_Counts counts;
    counts.vertices = size_t(near_count) + size_t(far_count);
    counts.mappings = size_t(mapping_count), counts.planes = size_t(plane_count);
    counts.polygons = size_t(polygon_count), counts.aux = size_t(aux_count);
    counts.portals = size_t(portal_count), counts.records = size_t(record_count);
    counts.groups = size_t(group_count), counts.leaves = size_t(leaf_count);
    counts.codes = size_t(code_count), counts.placements = size_t(placement_count);
    counts.windows = size_t(window_count);
    counts.shared = ctx.shared != nullptr;
    Reserve_Block(b, counts, size - r.pos - size_t(least));

    r.section = "near vertices";
    b.vertices.resize(size_t(near_count + far_count));
    b.normals.assign(size_t(near_count + far_count), 0);
    WorldVertex* vertices = b.vertices.data();
    uint32_t* normals = b.normals.data();
    // The height word and the normal that it announces (the last fields of either form).
    auto height = [](auto& f, uint32_t z, Vector3D& p, uint32_t& normal) {
        // The height is the upper 24 bits, signed, in steps of 1/1024; the low byte is left for
        // flags. The word 0x00080002 is 2048 steps, so height 2, and has a normal after it.
        p.z = float(int32_t(z) >> 8) / 1024.0f;
        if (z & 2)
            normal = Read_Normal(f);
    };
    // A near vertex takes 8 bytes, or 11 with a normal; 13 is only an upper limit for the bounds
    // test.
    Read_Items(r, size_t(near_count), 13, [&](size_t i, auto f) {
        Vector3D& p = vertices[i].position;
        const uint16_t x = f.U16(), y = f.U16();
        const uint32_t z = f.U32();
        // A near vertex stores its place within the cell in 16 bits. A cell is 65536 steps of
        // 1/1024, so 64 units, wide and the grid starts at -8192: column 129 with x 512 gives
        // 8256.5 - 8192 = 64.5. The whole sum fits 24 bits, which a float holds exactly.
        p.x = float(uint32_t(x) + uint32_t(column) * 65536u) / 1024.0f - 8192.0f;
        p.y = float(uint32_t(y) + uint32_t(row) * 65536u) / 1024.0f - 8192.0f;
        height(f, z, p, normals[i]);
    });
    if (!r.Ok())
        return false;
    r.section = "far vertices";
    Read_Items(r, size_t(far_count), 13, [&](size_t k, auto f) {
        // Far vertices follow the near ones in the same array, and polygon indices count through
        // both: with 10 near vertices index 12 is far vertex 2.
        const size_t i = size_t(near_count) + k;
        Vector3D& p = vertices[i].position;
        const uint16_t x = f.U16(), y = f.U16();
        const uint32_t z = f.U32();
        const uint8_t xh = f.U8(), yh = f.U8();
        // A far vertex brings its own high byte in place of the cell's column or row, so it may
        // lie anywhere in the grid: high byte 128 with low word 0 is position 0.
        p.x = float(uint32_t(xh) << 16 | x) / 1024.0f - 8192.0f;
        p.y = float(uint32_t(yh) << 16 | y) / 1024.0f - 8192.0f;
        height(f, z, p, normals[i]);
    });
    if (!r.Ok())
        return false;

    // Neither this nor the plane reading is followed by a test. After a failure the loops below do
    // not run, and Read_Groups reports it.
    Read_Mappings(r, b, mapping_count);
    Read_Planes(r, b, plane_count);
    Read_Scratch& scratch = Scratch();
    Prepare_Polygons(r, b, scratch, polygon_count, aux_count, portal_count);
    // Lives outside the loop on purpose: a field whose presence bit is clear keeps the value of
    // the polygon before.
    Polygon_Fields f;
    // Polygons without a stored id are numbered from here, the cell index in the high half and 1
    // in the low half: in cell 5 the first is 0x00050001.
    uint32_t counter = (uint32_t(index) << 16) + 1;
    for (int i = 0; i < polygon_count && r.Ok(); ++i) {
        uint8_t present = 0;
        // The presence byte and the six fields at their full size: 1 + 2 + 1 + 1 + 2 + 2 + 2. The
        // id is read on its own afterwards, because it follows the vertex list.
        Read_Item(r, 11, [&](auto in) {
            present = in.U8();
            if (present & 0x01)
                f.property = in.U16();
            if (present & 0x02)
                f.kind = in.U8();
            if (present & 0x04)
                f.count = in.U8();
            if (present & 0x08)
                f.texture = in.U16();
            if (present & 0x10)
                f.plane = in.U16();
            if (present & 0x20)
                f.mapping = in.U16();
        });
        // The owner is stored as a void pointer, so it is cast to Cell_Geometry first; turning it
        // back into any other type of the record could give a different address.
        if (!Store_Polygon(r, b, f, size_t(i), static_cast<Cell_Geometry*>(&cell), scratch))
            return false;
        uint32_t id;
        if (present & 0x40) {
            id = r.U32();
            if ((id >> 16) == (counter >> 16))
                counter = id;
        } else {
            id = counter++;
        }
        // The id under which the polygon's portal and group records are looked up in the shared
        // set.
        b.polygons[size_t(i)].tag = id;
    }

    r.section = "aux polygons";
    for (int i = 0; i < aux_count && r.Ok(); ++i) {
        Auxiliary_Polygon& a = b.aux[size_t(i)];
        a.word = r.U32();
        if (!Read_Shape(r, b, scratch, a, size_t(i), scratch.aux_starts))
            return false;
    }

    r.section = "portal records";
    b.portal_records.assign(size_t(record_count), WorldPortal());
    for (int i = 0; i < record_count && r.Ok(); ++i) {
        WorldPortal& p = b.portal_records[size_t(i)];
        const bool ok = Read_WorldPortal(p, sub.At());
        sub.Done();
        if (!ok)
            return r.Fail("record ends inside portal record " + std::to_string(i));
        // Checked now, as the index is later used on the polygon array without a test.
        if (!r.Index(p.polygon_index, size_t(polygon_count), "polygon", size_t(i)))
            return false;
    }
    if (!Read_Groups(r, b.groups, group_count, size_t(polygon_count)))
        return false;

    const bool portals_read =
        Read_Leaf_Portals(r, b, scratch, portal_count, [&](uint32_t& ref, int i) {
            // A reference holds the cell in its high half and twice the leaf plus 1 in its low
            // half: 0x00050007 is leaf 3 of cell 5. The tag bit keeps leaf 0 of cell 0, which is
            // 1, apart from 0, which means no leaf.
            ref = r.U32();
            if (!r.Ok())
                return false;
            if (ref == 0)
                return true;
            if (!(ref & 1))
                return r.Fail("leaf portal " + std::to_string(i) + ": leaf reference " +
                              std::to_string(ref) + " is not tagged");
            // Only this cell's own leaves can be checked here. A leaf of another cell is tested
            // against that cell's leaf count when the link is made.
            return int(ref >> 16) != index ||
                   r.Index((ref & 0xFFFF) >> 1, size_t(leaf_count), "leaf", size_t(i));
        });
    if (!portals_read)
        return false;

    Prepare_Leaves(r, b, leaf_count);
    // A leaf's id is the cell index in the high half and its number, from 0, in the low half.
    for (int i = 0; i < leaf_count && r.Ok(); ++i)
        if (!Read_Leaf(r, b, scratch, size_t(i), (uint32_t(index) << 16) + uint32_t(i), index,
                       size_t(record_count), size_t(group_count), Cell_Portal_Ref, true))
            return false;
    Keep_List_Words(b, scratch);

    if (!Read_Plane_Tree(r, b, code_count))
        return false;
    if (!r.Ok())
        return false;
    // Comes once all vertex lists are gathered and before the tree, the leaf bounds and the portal
    // entities, which use the finished polygons or their spheres.
    Fix_Lists(b, scratch);
    if (!Read_AA_Tree(r, b, tree_a, tree_b, tree_c))
        return false;
    // No text area is passed: only a location's placements are given one.
    if (!Read_Placements(r, sub, b, placement_count, ctx, true, nullptr))
        return false;

    r.section = "windows";
    b.windows.assign(size_t(window_count), Window_Placement());
    for (int i = 0; i < window_count && r.Ok(); ++i) {
        Window_Placement& w = b.windows[size_t(i)];
        w.model_index = r.U8();
        if (!r.Index(w.model_index, size_t(ctx.window_model_count), "window model", size_t(i)))
            return false;
        const bool ok = Read_Placement(sub.At(), w.position, w.angles[0], w.angles[1], w.angles[2]);
        sub.Done();
        if (!ok)
            return r.Fail("record ends inside window " + std::to_string(i));
        // As with the placements, the position read is completed with the cell's origin.
        Add_Cell_Origin(w.position, index);
    }
    if (!r.Ok())
        return false;
    // Where the reader stopped; whatever follows in the record is left unread and only its offset
    // is kept.
    b.lightmap_tail_offset = uint32_t(r.pos);

    Compute_Leaf_Bounds(b, true);
    // Leaves of this cell and of loaded neighbours replace the tagged references.
    std::vector<int>& neighbours = Scratch_Cells();
    for (Leaf_Portal& p : b.portals)
        for (int s = 0; s < 2; ++s) {
            const uint32_t ref = p.reference[s];
            if (!ref)
                continue;
            // Takes the tagged reference apart again: the cell from the high half, the leaf from
            // the low half without its tag bit.
            const int other = int(ref >> 16), leaf = int((ref & 0xFFFF) >> 1);
            if (other == index) {
                p.leaf[s] = &b.plane_tree.leaves[size_t(leaf)];
                continue;
            }
            // Each neighbour is listed once, so the second pass below goes through its portals
            // once.
            if (std::find(neighbours.begin(), neighbours.end(), other) == neighbours.end())
                neighbours.push_back(other);
            Cell_Geometry_Record* n = ctx.loaded_cell ? ctx.loaded_cell(other) : nullptr;
            // If the neighbour is not loaded, or has too few leaves, the link stays null. When it
            // is loaded later, its own read finds this cell's portals in the pass below and fills
            // them in.
            if (n && n != &cell && size_t(leaf) < n->block->plane_tree.leaves.size())
                p.leaf[s] = &n->block->plane_tree.leaves[size_t(leaf)];
        }
    // The four adjacent cells are visited even if no portal here names them, as theirs may name
    // this cell. At column 0 the index minus 1 is the last cell of the row before; that is
    // harmless, since links are made only where a reference matches.
    for (int other : {index - 1, index + 1, index - 256, index + 256})
        if (other >= 0 && other < 65536 &&
            std::find(neighbours.begin(), neighbours.end(), other) == neighbours.end())
            neighbours.push_back(other);
    // The other direction: portals of loaded neighbours that refer to this cell get its leaves,
    // which did not exist when those cells were read.
    for (int other : neighbours) {
        Cell_Geometry_Record* n = ctx.loaded_cell ? ctx.loaded_cell(other) : nullptr;
        if (!n || n == &cell)
            continue;
        for (Leaf_Portal& p : n->block->portals)
            for (int s = 0; s < 2; ++s) {
                const uint32_t ref = p.reference[s];
                const int leaf = int((ref & 0xFFFF) >> 1);
                if (ref && int(ref >> 16) == index && size_t(leaf) < b.leaves.size())
                    p.leaf[s] = &b.plane_tree.leaves[size_t(leaf)];
            }
    }

    // Done last because nothing after it can fail, so a record that does not read has never
    // touched the shared set.
    if (ctx.shared) {
        // Starts at -1, which Release() in the shared set ignores.
        b.portal_handles.assign(b.portal_records.size(), -1);
        for (size_t i = 0; i < b.portal_records.size(); ++i) {
            WorldPolygon* polygon = &b.polygons[b.portal_records[i].polygon_index];
            b.portal_handles[i] =
                ctx.shared->Acquire_Portal(polygon->tag, b.portal_records[i], polygon);
        }
        b.group_handles.assign(b.groups.size(), -1);
        for (size_t i = 0; i < b.groups.size(); ++i) {
            WorldPolygon* polygon = &b.polygons[b.groups[i].polygon_index];
            b.group_handles[i] = ctx.shared->Acquire_Group(polygon->tag, b.groups[i], polygon);
        }
    }
    // The cell's own copies point at its own polygons, while the shared record points at the
    // newest holder, which may be in another cell.
    for (WorldPortal& p : b.portal_records)
        p.polygon = &b.polygons[p.polygon_index];

    // The view is filled only now, so a failed read never shows the spaces a partly built cell.
    Fill_View<Cell_Geometry>(cell, b);
    cell.portals = b.portal_records.data();
    cell.portal_count = int(b.portal_records.size());
    return true;
}

void Cell_Geometry_Record::Unlink_Neighbours() {
    // Without a way to find other cells no links were made, and a record that was already released
    // has no index.
    if (!loaded_cell || cell_index < 0)
        return;
    // The list is the shared scratch one, so loaded_cell must not read or release a cell while it
    // is walked below.
    std::vector<int>& neighbours = Scratch_Cells();
    neighbours.insert(neighbours.end(),
                      {cell_index - 1, cell_index + 1, cell_index - 256, cell_index + 256});
    // Adds the cells that the portals name beyond the four adjacent ones, to visit the same set as
    // the linking at the end of the read.
    for (const Leaf_Portal& p : block->portals)
        for (uint32_t ref : p.reference)
            if (ref && int(ref >> 16) != cell_index &&
                std::find(neighbours.begin(), neighbours.end(), int(ref >> 16)) == neighbours.end())
                neighbours.push_back(int(ref >> 16));
    for (int other : neighbours) {
        // The adjacent cells were added without a test, so those off the grid are dropped here.
        if (other < 0 || other > 65535)
            continue;
        Cell_Geometry_Record* n = loaded_cell(other);
        if (!n || n == this)
            continue;
        for (Leaf_Portal& p : n->block->portals)
            for (int s = 0; s < 2; ++s)
                if (p.reference[s] && int(p.reference[s] >> 16) == cell_index)
                    p.leaf[s] = nullptr; // the tagged reference stays
    }
}

void Cell_Geometry_Record::Release() {
    // The order matters: the neighbours' links and the shared handles refer to leaves and polygons
    // of the block, so both are given up while it still exists.
    Unlink_Neighbours();
    const Geometry_Block& b = *block;
    // If the read failed before the records were shared, the handle lists are empty and nothing
    // happens here.
    if (shared) {
        for (size_t i = 0; i < b.portal_handles.size(); ++i)
            shared->Release_Portal(b.portal_handles[i],
                                   &block->polygons[b.portal_records[i].polygon_index]);
        for (size_t i = 0; i < b.group_handles.size(); ++i)
            shared->Release_Group(b.group_handles[i], &block->polygons[b.groups[i].polygon_index]);
    }
    // Cleared so that a second Release(), such as the one from the destructor, finds nothing to
    // undo.
    shared = nullptr;
    loaded_cell = nullptr;
    // Destroys all arrays with their memory and makes a fresh block, whose arena can be reserved
    // again by the next read.
    block.emplace();
    // The view pointed into the old block, so it must not outlive it. The error text is left
    // alone, which lets a failed read keep its reason.
    polygons = nullptr;
    polygon_count = 0;
    tree = nullptr;
    plane_tree = nullptr;
    portals = nullptr;
    portal_count = 0;
    cell_index = -1;
    flags = 0;
}

// ---- Location records -------------------------------------------------------------------------

struct Location_Reader {
    static bool Read(Location_Geometry_Record& loc, const uint8_t* data, size_t size,
                     const Geometry_Read_Context& ctx);
};

Location_Geometry_Record::Location_Geometry_Record(int index_)
    : index(index_), block(std::in_place) {
    // Starts as the inverted empty box, which the vertices then widen.
    bounds = {{EMPTY_LOW, EMPTY_LOW, EMPTY_LOW}, {EMPTY_HIGH, EMPTY_HIGH, EMPTY_HIGH}};
}
Location_Geometry_Record::~Location_Geometry_Record() {
    Release();
}

bool Location_Geometry_Record::Read(FileClass& file, const Geometry_Read_Context& ctx) {
    return Read_Record_From(*this, file, ctx, error);
}

bool Location_Geometry_Record::Read(const uint8_t* data, size_t size,
                                    const Geometry_Read_Context& ctx) {
    return Read_Or_Release(*this, error, "location record",
                           [&] { return Location_Reader::Read(*this, data, size, ctx); });
}

bool Location_Reader::Read(Location_Geometry_Record& loc, const uint8_t* data, size_t size,
                           const Geometry_Read_Context& ctx) {
    Bounded_Reader r(data, size, loc.error);
    Sub_Reader sub(r);
    Geometry_Block& b = (*loc.block);
    if (!r.Need(LOCATION_HEADER_BYTES))
        return false;
    r.U32();
    uint16_t h[13];
    for (uint16_t& v : h)
        v = r.U16();
    const uint32_t list_words = r.U32(), text_bytes = r.U32(), more_words = r.U32();
    (void)list_words, (void)more_words;
    const int vertex_count = h[0], plane_count = h[1], mapping_count = h[2], polygon_count = h[3],
              aux_count = h[4], portal_count = h[5], leaf_count = h[6], code_count = h[7],
              tree_a = h[8], tree_b = h[9], tree_c = h[10], group_count = h[11],
              placement_count = h[12];
    // The text area is allocated with this size and lies outside the least-size check below, so it
    // gets a limit of its own.
    if (text_bytes > size)
        return r.Fail("text bytes " + std::to_string(text_bytes) + " beyond the record");
    r.section = "name";
    // The name has no fixed size and comes before the counted items, so it is read first and the
    // check below sees only the bytes after it.
    if (!r.String(loc.name))
        return false;
    // As for a cell, but most items have one form only: a vertex is 12 + 3 bytes and a polygon 10
    // before its vertex list. The single 4 is the light count.
    const uint64_t least = uint64_t(vertex_count) * 15 + uint64_t(plane_count) * 16 +
                           uint64_t(mapping_count) * 9 + uint64_t(polygon_count) * 10 +
                           uint64_t(aux_count) * 3 + uint64_t(portal_count) * 7 +
                           uint64_t(group_count) * 8 + 4 + uint64_t(leaf_count) * 32 +
                           uint64_t(code_count) * 2 + uint64_t(placement_count) * 19;
    if (!r.Fits(least, 1, "header"))
        return false;
    Block_Counts counts;
    counts.vertices = size_t(vertex_count), counts.mappings = size_t(mapping_count);
    counts.planes = size_t(plane_count), counts.polygons = size_t(polygon_count);
    counts.aux = size_t(aux_count), counts.portals = size_t(portal_count);
    counts.groups = size_t(group_count), counts.leaves = size_t(leaf_count);
    counts.codes = size_t(code_count), counts.placements = size_t(placement_count);
    counts.texts = text_bytes;
    Reserve_Block(b, counts, size - r.pos - size_t(least));

    r.section = "vertices";
    b.vertices.resize(size_t(vertex_count));
    b.normals.assign(size_t(vertex_count), 0);
    WorldVertex* vertices = b.vertices.data();
    uint32_t* normals = b.normals.data();
    Read_Items(r, size_t(vertex_count), 15, [&](size_t i, auto f) {
        Vector3D& p = vertices[i].position;
        p.x = f.F32();
        p.y = f.F32();
        p.z = f.F32();
        normals[i] = Read_Normal(f);
        // The box only ever grows, so it must be empty when the read starts; Release() resets it
        // before each read.
        loc.bounds.min = {std::min(loc.bounds.min.x, p.x), std::min(loc.bounds.min.y, p.y),
                          std::min(loc.bounds.min.z, p.z)};
        loc.bounds.max = {std::max(loc.bounds.max.x, p.x), std::max(loc.bounds.max.y, p.y),
                          std::max(loc.bounds.max.z, p.z)};
    });
    if (!r.Ok())
        return false;
    // Planes come before mappings here, the other way round than in a cell record.
    Read_Planes(r, b, plane_count);
    Read_Mappings(r, b, mapping_count);
    Read_Scratch& scratch = Scratch();
    Prepare_Polygons(r, b, scratch, polygon_count, aux_count, portal_count);
    for (int i = 0; i < polygon_count && r.Ok(); ++i) {
        // Made anew for each polygon: a location stores every field, so nothing is carried over.
        Polygon_Fields f;
        Read_Item(r, 10, [&](auto in) {
            f.property = in.U16();
            f.kind = in.U8();
            f.count = in.U8();
            f.texture = in.U16();
            f.plane = in.U16();
            f.mapping = in.U16();
        });
        if (!r.Ok() ||
            !Store_Polygon(r, b, f, size_t(i), static_cast<Location_Geometry*>(&loc), scratch))
            return false;
        // A location's polygons have no stored ids; the tag is simply the polygon's number.
        b.polygons[size_t(i)].tag = uint32_t(i);
    }
    r.section = "aux polygons";
    for (int i = 0; i < aux_count && r.Ok(); ++i) {
        b.aux[size_t(i)].word = uint32_t(i);
        if (!Read_Shape(r, b, scratch, b.aux[size_t(i)], size_t(i), scratch.aux_starts))
            return false;
    }
    const bool portals_read =
        Read_Leaf_Portals(r, b, scratch, portal_count, [&](uint32_t& ref, int i) {
            const int16_t number = r.I16();
            if (!r.Ok())
                return false;
            // Leaf numbers count from 1 and 0 means no leaf, so leaf_count itself is still valid.
            // A negative number is refused before it could turn into a large unsigned one.
            if (number < 0 || number > leaf_count)
                return r.Fail("leaf portal " + std::to_string(i) + ": leaf number " +
                              std::to_string(number) + " out of range (" +
                              std::to_string(leaf_count) + ")");
            ref = uint32_t(number);
            return true;
        });
    if (!portals_read)
        return false;
    if (!Read_Groups(r, b.groups, group_count, size_t(polygon_count)))
        return false;

    r.section = "lights";
    const uint32_t light_count = r.U32();
    // The count is a full 32-bit value, so it is held against the bytes left before room is
    // reserved for it.
    if (!r.Fits(light_count, 1, "light"))
        return false;
    loc.lights.reserve(light_count);
    for (uint32_t i = 0; i < light_count; ++i) {
        // The light belongs to the record from here on; a null answer means that it could not be
        // read.
        std::unique_ptr<CLightSource> light = Read_World_Light(sub.At());
        sub.Done();
        if (!light)
            return r.Fail("light " + std::to_string(i) + " does not read");
        loc.lights.push_back(std::move(light));
    }

    Prepare_Leaves(r, b, leaf_count);
    // Leaf ids are numbers from 1, matching the portals' references. The cell index and the portal
    // record count are 0, as a location has neither.
    for (int i = 0; i < leaf_count && r.Ok(); ++i)
        if (!Read_Leaf(r, b, scratch, size_t(i), uint32_t(i) + 1, 0, 0, size_t(group_count),
                       Local_Portal_Ref, false))
            return false;
    Keep_List_Words(b, scratch);
    if (!Read_Plane_Tree(r, b, code_count) || !r.Ok())
        return false;
    Fix_Lists(b, scratch);
    if (!Read_AA_Tree(r, b, tree_a, tree_b, tree_c))
        return false;

    // Given its full size before the placements are read, because the text area holds a plain
    // pointer into it. Resizing it afterwards would leave that pointer dangling.
    b.texts.assign(text_bytes, '\0');
    Text_Area texts{b.texts.data(), text_bytes, 0};
    if (!Read_Placements(r, sub, b, placement_count, ctx, false, &texts))
        return false;
    r.section = "background";
    if (!r.String(loc.background))
        return false;
    r.section = "lightmap scales";
    loc.lightmap_scale[0] = float(r.U16());
    loc.lightmap_scale[1] = float(r.U16());
    if (!r.Ok())
        return false;
    b.lightmap_tail_offset = uint32_t(r.pos);

    Compute_Leaf_Bounds(b, false);
    // Reference 3 is leaves[2]. The range was checked when the portals were read, and there are no
    // neighbours to look up, so every link can be made at once.
    for (Leaf_Portal& p : b.portals)
        for (int s = 0; s < 2; ++s)
            if (p.reference[s])
                p.leaf[s] = &b.plane_tree.leaves[p.reference[s] - 1];

    Fill_View<Location_Geometry>(loc, b);
    loc.leaf_count = leaf_count;
    // A location has no portal records of its own to show, so this part of the view is empty.
    loc.portals = nullptr;
    loc.portal_count = 0;
    loc.placements = b.placements.empty() ? nullptr : b.placements.data();
    loc.placement_count = placement_count;
    return true;
}

void Location_Geometry_Record::Release() {
    // Nothing outside refers into a location's block through links or shared handles, so it can go
    // at once, unlike a cell's.
    block.emplace();
    lights.clear();
    name.clear();
    background.clear();
    // Must be the empty box again, or the next read would widen the old location's bounds instead
    // of finding its own.
    bounds = {{EMPTY_LOW, EMPTY_LOW, EMPTY_LOW}, {EMPTY_HIGH, EMPTY_HIGH, EMPTY_HIGH}};
    polygons = nullptr;
    polygon_count = 0;
    tree = nullptr;
    plane_tree = nullptr;
    leaf_count = 0;
    portals = nullptr;
    portal_count = 0;
    placements = nullptr;
    placement_count = 0;
    lightmap_scale[0] = lightmap_scale[1] = 0;
}

// ---- Dumps ------------------------------------------------------------------------------------

namespace {

struct Dump {
    std::string out;
    char line[512];
    template <class... A> void operator()(const char* fmt, A... args) {
        // The arguments go straight to snprintf, so each must match its conversion: texts are
        // passed with c_str() and floats as double.
        std::snprintf(line, sizeof line, fmt, args...);
        out += line;
    }
};

std::string Vec(const Vector3D& v) {
    char t[96];
    std::snprintf(t, sizeof t, "(%.7g, %.7g, %.7g)", double(v.x), double(v.y), double(v.z));
    return t;
}

std::string Index_List(const Geometry_Block& b, WorldVertex* const* v, int n) {
    std::string s;
    // Turns the vertex pointers back into the indices the record stored, by their distance from
    // the first vertex; the list must therefore belong to block b.
    for (int k = 0; k < n; ++k)
        s += (k ? " " : "") + std::to_string(v[k] - b.vertices.data());
    return s;
}

void Dump_Block(Dump& d, const Geometry_Block& b) {
    d("vertices %zu\n", b.vertices.size());
    for (size_t i = 0; i < b.vertices.size(); ++i)
        d("  v%zu %s normal 0x%06X\n", i, Vec(b.vertices[i].position).c_str(), b.normals[i]);
    d("planes %zu\n", b.planes.size());
    for (size_t i = 0; i < b.planes.size(); ++i)
        d("  p%zu %s d %.7g code 0x%02X\n", i, Vec(b.planes[i].normal).c_str(),
          double(b.planes[i].distance), b.planes[i].projection);
    d("mappings %zu\n", b.mappings.size());
    for (size_t i = 0; i < b.mappings.size(); ++i)
        d("  m%zu flags 0x%02X u %s + %.7g v %s + %.7g\n", i, b.mapping_flags[i],
          Vec(b.mappings[i].u_axis).c_str(), double(b.mappings[i].u_offset),
          Vec(b.mappings[i].v_axis).c_str(), double(b.mappings[i].v_offset));
    d("polygons %zu\n", b.polygons.size());
    for (size_t i = 0; i < b.polygons.size(); ++i) {
        const WorldPolygon& p = b.polygons[i];
        // The plane and mapping pointers are printed as indices in the same way, with -1 for a
        // polygon without a mapping.
        d("  poly%zu id 0x%08X property 0x%04X flags 0x%06X kind %u texture %u plane %td "
          "mapping %td vertices [%s] centre %s radius %.7g area %.7g\n",
          i, p.tag, b.properties[i], p.flags, p.unnamed, p.texture_index, p.plane - b.planes.data(),
          p.mapping ? p.mapping - b.mappings.data() : -1,
          Index_List(b, p.vertices, p.vertex_count).c_str(), Vec(p.sphere.center).c_str(),
          double(p.sphere.radius), double(Polygon_Area(p)));
    }
    d("aux polygons %zu\n", b.aux.size());
    for (size_t i = 0; i < b.aux.size(); ++i)
        d("  aux%zu word 0x%08X plane %td vertices [%s]\n", i, b.aux[i].word,
          b.aux[i].plane - b.planes.data(),
          Index_List(b, b.aux[i].vertices, b.aux[i].vertex_count).c_str());
    d("leaf portals %zu\n", b.portals.size());
    for (size_t i = 0; i < b.portals.size(); ++i) {
        const Leaf_Portal& p = b.portals[i];
        // A side marked as linked has its leaf pointer set. A reference without the mark names a
        // leaf that is not loaded, and 0 names none.
        d("  portal%zu plane %td vertices [%s] sides 0x%08X%s 0x%08X%s\n", i,
          p.plane - b.planes.data(), Index_List(b, p.vertices, p.vertex_count).c_str(),
          p.reference[0], p.leaf[0] ? " (linked)" : "", p.reference[1],
          p.leaf[1] ? " (linked)" : "");
    }
    d("leaves %zu\n", b.leaves.size());
    // In the order of the leaf's list numbers, as Read_Leaf reads them.
    static const char* const lists[5] = {"planes", "polygons", "aux", "portals", "records"};
    for (size_t i = 0; i < b.leaves.size(); ++i) {
        const Geometry_Leaf& l = b.leaves[i];
        const Box3D& box = b.plane_tree.leaves[i].bounds;
        d("  leaf%zu id 0x%08X words %X %X %X %X %X %X bounds %s %s\n", i, l.id, l.words[0],
          l.words[1], l.words[2], l.words[3], l.words[4], l.words[5], Vec(box.min).c_str(),
          Vec(box.max).c_str());
        for (int k = 0; k < 5; ++k) {
            if (!l.counts[k])
                continue;
            std::string s;
            const uint16_t* v = l.List(b.list_words, k);
            for (int j = 0; j < l.counts[k]; ++j)
                s += (j ? " " : "") + std::to_string(v[j]);
            d("    %s [%s]\n", lists[k], s.c_str());
        }
    }
    // Prints the tree in the order of the record's codes. The back is pushed last and so comes out
    // first, with its whole subtree before the front. The codes 7, 2, 0 appear as N(p3) L0 -.
    std::string tree;
    std::vector<int32_t> pending{b.root};
    while (!pending.empty()) {
        const int32_t link = pending.back();
        pending.pop_back();
        if (link == PLANE_TREE_NONE)
            tree += " -";
        else if (Plane_Tree_Is_Leaf(link))
            tree += " L" + std::to_string(Plane_Tree_Leaf_Index(link));
        else {
            tree += " N(p" + std::to_string(b.nodes[size_t(link)].plane) + ")";
            pending.push_back(b.nodes[size_t(link)].front);
            pending.push_back(b.nodes[size_t(link)].back);
        }
    }
    d("plane tree:%s\n", tree.c_str());
    d("aa tree %s, %zu words\n", b.aatree.root ? "present" : "none", b.aatree_words);
    d("placements %zu\n", b.placements.size());
    for (size_t i = 0; i < b.placements.size(); ++i) {
        const WorldFeature& f = b.placements[i];
        // A missing model, name or property text is printed as an empty one, because %s must not
        // be given a null pointer.
        d("  place%zu class %u value %u id %u model \"%s\" name \"%s\" properties \"%s\" at %s "
          "angles %u %u %u\n",
          i, f.feature_class, f.second_value, f.id,
          f.model_template ? f.model_template->file_name.c_str() : "", f.name ? f.name : "",
          f.properties ? f.properties : "", Vec(f.position).c_str(), f.angles[0], f.angles[1],
          f.angles[2]);
    }
    d("windows %zu\n", b.windows.size());
    for (size_t i = 0; i < b.windows.size(); ++i)
        d("  window%zu model %u at %s angles %u %u %u\n", i, b.windows[i].model_index,
          Vec(b.windows[i].position).c_str(), b.windows[i].angles[0], b.windows[i].angles[1],
          b.windows[i].angles[2]);
    d("lightmap tail at %u\n", b.lightmap_tail_offset);
}

} // namespace

std::string Dump_Cell_Geometry(const Cell_Geometry_Record& cell) {
    Dump d;
    // Column and row are the low byte and the rest of the index: cell 258 is column 2, row 1.
    d("cell %d (column %d row %d)\n", cell.Cell_Index(), cell.Cell_Index() & 255,
      cell.Cell_Index() >> 8);
    Dump_Block(d, cell.Block());
    d("portal records %d\n", cell.portal_count);
    // These are the cell's own copies of the records, not the entries of the shared set.
    for (int i = 0; i < cell.portal_count; ++i) {
        const WorldPortal& p = cell.portals[i];
        d("  record%d flags 0x%02X polygon %u target %u translation %s rows %s %s %s\n", i, p.flags,
          p.polygon_index, p.target, Vec(p.translation).c_str(), Vec(p.rotation.Row(0)).c_str(),
          Vec(p.rotation.Row(1)).c_str(), Vec(p.rotation.Row(2)).c_str());
    }
    d("group records %zu\n", cell.Group_Records().size());
    for (size_t i = 0; i < cell.Group_Records().size(); ++i)
        d("  group%zu flags 0x%02X polygon %u\n", i, cell.Group_Records()[i].flags,
          cell.Group_Records()[i].polygon_index);
    return d.out;
}

std::string Dump_Location_Geometry(const Location_Geometry_Record& loc) {
    Dump d;
    d("location geometry %d \"%s\" background \"%s\" scales %.7g %.7g\n", loc.Index(),
      loc.Name().c_str(), loc.Background().c_str(), double(loc.lightmap_scale[0]),
      double(loc.lightmap_scale[1]));
    // A location without vertices shows the inverted empty box here.
    d("bounds %s %s\n", Vec(loc.Bounds().min).c_str(), Vec(loc.Bounds().max).c_str());
    Dump_Block(d, loc.Block());
    d("group records %zu\n", loc.Group_Records().size());
    for (size_t i = 0; i < loc.Group_Records().size(); ++i)
        d("  group%zu flags 0x%02X polygon %u\n", i, loc.Group_Records()[i].flags,
          loc.Group_Records()[i].polygon_index);
    d("lights %zu\n", loc.Lights().size());
    for (size_t i = 0; i < loc.Lights().size(); ++i) {
        const CLightSource& l = *loc.Lights()[i];
        d("  light%zu type %d colour %d %d %d range %.7g at %s\n", i, l.light_type, l.red, l.green,
          l.blue, double(l.range), Vec(l.position).c_str());
    }
    return d.out;
}
