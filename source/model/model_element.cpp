// Element records: the common record of every element kind (both layouts), the entry block,
// the older sub-records, the kind factory and the geometry object's copy. The record layouts
// are described in model_element.h.
#include "model/model_element.h"
#include "core/byte_access.h"

#include "core/file.h"
#include "model/body_desc.h"
#include "model/model.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// One instance serves the whole program, so a value set through Load_Context() holds for all later
// reads until it is set again. Its default mask 0xFFFF treats the optional sections as present.
Model_Load_Context context;

} // namespace

Model_Load_Context& Load_Context() {
    return context;
}

bool Model_Read_U16(FileClass& file, uint16_t& v) {
    return file.Read_UInt16(v);
}
bool Model_Write_U16(FileClass& file, uint16_t v) {
    return file.Write_UInt16(v);
}
int64_t Model_Bytes_Left(FileClass& file) {
    return file.Bytes_Left();
}

// ---- Entry block -----------------------------------------------------------------------------

bool Entry_Block::Read(FileClass& file) {
    // A zero count ends the record at once, with no size word after it. Otherwise the size is
    // compared with the bytes left before the vector grows, so a damaged size fails instead of
    // causing a huge allocation.
    bytes.clear();
    if (!file.Read_UInt32(count))
        return false;
    if (count == 0)
        return true;
    uint32_t size = 0;
    if (!file.Read_UInt32(size) || int64_t(size) > file.Bytes_Left())
        return false;
    bytes.resize(size);
    if (size && !file.Read(bytes.data(), int(size)))
        return false;
    // The entries must fit the bytes; a count beyond them is clipped to what is there.
    if (uint64_t(count) * ENTRY_SIZE > size)
        count = size / ENTRY_SIZE;
    // The count is dropped only after the bytes are read, so the file already stands behind the
    // block and the next field is read from the right place. The bytes stay in memory, but Write
    // then stores just the zero count.
    if (!(Load_Context().section_mask & 0x800))
        count = 0;
    return true;
}

// Mirrors Read: with a zero count nothing follows the count, even when bytes are still held.
bool Entry_Block::Write(FileClass& file) const {
    if (!file.Write_UInt32(count))
        return false;
    if (count == 0)
        return true;
    return file.Write_UInt32(uint32_t(bytes.size())) &&
           (bytes.empty() || file.Write(bytes.data(), int(bytes.size())));
}

// ---- Older sub-records -------------------------------------------------------------------------

bool Skip_Older_Subrecord(FileClass& file, int point_count) {
    int32_t v;
    // That is 11 words (44 bytes), or 14 words (56 bytes) with section bit 0x1000. LoadCommon
    // relies on the 44 when it checks the sub-record count against the file size, since its mask
    // is 0.
    const int n = 5 + ((Load_Context().section_mask & 0x1000) ? 3 : 0) + 6;
    for (int i = 0; i < n; ++i)
        if (!file.Read_Int32(v))
            return false;
    if (point_count < 0)
        return true;
    // The next word may be the tag of the optional block or the start of the following field. The
    // position is kept so that a word that isn't the tag can be handed back by seeking.
    const int position = file.Tell();
    uint32_t tag = 0;
    if (!file.Read_UInt32(tag))
        return false;
    // The skipped block holds one byte per point.
    if (tag == SUBRECORD_SKIP_TAG)
        return int64_t(point_count) <= file.Bytes_Left() && file.Skip(point_count);
    return file.Seek(position);
}

// ---- Factory ----------------------------------------------------------------------------------

CModelElement* Make_Element(uint8_t kind) {
    // The caller owns the new object. Its GetKind() returns the same code that was passed in, and
    // the common reader and writer branch on that code.
    switch (kind) {
    case ELEMENT_GEOMETRY:
        return new CGeomObject;
    case ELEMENT_LIGHT:
        return new CLightSource(0, 0, 0, 0);
    case ELEMENT_GEOMETRY_TEXT:
        return new CGeomTextObject;
    case ELEMENT_DYNAMIC_LIGHT:
        return new CDynamicLightSource(0, 0, 0, 0);
    case ELEMENT_HEAP:
        return new CHeap;
    case ELEMENT_COMPOUND:
        return new CCompoundObject;
    case ELEMENT_LINK:
        return new CLink;
    default:
        return nullptr;
    }
}

uint8_t Node_Kind_Of_Element(uint8_t kind) {
    // Must cover the same codes as Make_Element; a kind added only there would give its node kind
    // 0.
    switch (kind) {
    case ELEMENT_GEOMETRY:
        return NODE_KIND_GEOMETRY;
    case ELEMENT_LIGHT:
        return NODE_KIND_LIGHT;
    case ELEMENT_GEOMETRY_TEXT:
        return NODE_KIND_GEOMETRY_TEXT;
    case ELEMENT_DYNAMIC_LIGHT:
        return NODE_KIND_DYNAMIC_LIGHT;
    case ELEMENT_HEAP:
        return NODE_KIND_HEAP;
    case ELEMENT_COMPOUND:
        return NODE_KIND_COMPOUND;
    case ELEMENT_LINK:
        return NODE_KIND_LINK;
    default:
        return 0;
    }
}

// ---- CGeomObject: block access ---------------------------------------------------------------

CGeomObject::CGeomObject(const CGeomObject& s, bool deep) : CModelElement(s) {
    // The copy first shares the mesh and entry block with the source, and a deep copy replaces
    // them further down. Fields are listed by hand, so a new field must be added here or copies
    // will start with its default.
    mesh = s.mesh;
    mesh_size = s.mesh_size;
    point_count = s.point_count;
    extra_point_entries = s.extra_point_entries;
    vertex_count = s.vertex_count;
    triangle_count = s.triangle_count;
    // Only the three stored format bits carry over; ownership bits are set afresh. A source word
    // 0x0005 gives 0x800D in a shallow copy and 0x0005 in a deep one that has an entry block.
    format = uint16_t((s.format & 7) | FORMAT_SHALLOW);
    if (format & FORMAT_ENTRY_BLOCK)
        format |= FORMAT_ENTRY_NOT_OWNED;
    std::copy(s.level_start, s.level_start + MESH_LEVELS, level_start);
    std::copy(s.level_count, s.level_count + MESH_LEVELS, level_count);
    common_texture = s.common_texture;
    common_material = s.common_material;
    level_mask = s.level_mask;
    levels_in_use = s.levels_in_use;
    link_type = s.link_type;
    element_flags = s.element_flags;
    texture_scale = s.texture_scale;
    name = s.name;
    sphere = s.sphere;
    entry_block = s.entry_block;
    state_flags = s.state_flags | STATE_SHALLOW_COPY;
    box = s.box;
    if (deep) {
        // A deep copy clears the shallow marks even when the source was itself a shallow copy,
        // because its blocks are duplicated next.
        format &= uint16_t(~FORMAT_SHALLOW);
        state_flags &= ~STATE_SHALLOW_COPY;
        if (s.mesh)
            mesh = std::make_shared<std::vector<uint8_t>>(*s.mesh);
        if (s.entry_block) {
            entry_block = std::make_shared<Entry_Block>(*s.entry_block);
            format &= uint16_t(~FORMAT_ENTRY_NOT_OWNED);
        }
    }
}

uint8_t* CGeomObject::Mesh_Mutable() {
    // Copy on write: if another element still holds this block, a private duplicate is made first,
    // so the other keeps its bytes. A pointer taken earlier from Mesh() may then refer to the old
    // block, so fetch it again after calling this.
    if (!mesh)
        return nullptr;
    if (mesh.use_count() > 1)
        mesh = std::make_shared<std::vector<uint8_t>>(*mesh);
    return mesh->data();
}

Vector3D CGeomObject::Point(int i) const {
    if (!mesh || i < 0 || i >= point_count || (format & FORMAT_SHARED_POINTS))
        return {0, 0, 0};
    // In the 16-bit form point 3 occupies bytes 18 to 23, and a stored 512 reads as 0.5. The size
    // test matters because the counts can be set without a matching block.
    const size_t at = size_t(i) * Point_Size();
    if (at + Point_Size() > mesh->size())
        return {0, 0, 0};
    return Mesh_Point_At(mesh->data() + at, (format & FORMAT_FLOAT) != 0);
}

bool CGeomObject::Point_Reference(int i, uint16_t& node, uint16_t& point) const {
    // Entries are taken as 6 bytes and the format word is not consulted, so call this only for
    // shared points; on other meshes it would return raw coordinates. On false, node and point are
    // left untouched.
    if (!mesh || i < 0 || i >= point_count || size_t(i + 1) * 6 > mesh->size())
        return false;
    const uint8_t* p = mesh->data() + size_t(i) * 6;
    node = Get<uint16_t>(p);
    point = Get<uint16_t>(p + 2);
    return true;
}

void CGeomObject::Set_Point_Reference(int i, uint16_t node, uint16_t point) {
    if (!mesh || i < 0 || i >= point_count || size_t(i + 1) * 6 > mesh->size())
        return;
    // Writing through Mesh_Mutable() detaches a block shared with other copies before it changes.
    uint8_t* p = Mesh_Mutable() + size_t(i) * 6;
    Put<uint16_t>(p, node);
    Put<uint16_t>(p + 2, point);
    Put<uint16_t>(p + 4, 0x8000);
}

Mesh_Triangle CGeomObject::Triangle(int i) const {
    Mesh_Triangle t{};
    // A negative i wraps here, but the range test below comes before the offset is used. An index
    // outside the mesh yields an all-zero record.
    const size_t at = Triangle_Offset() + size_t(i) * 16;
    if (mesh && i >= 0 && i < triangle_count && at + 16 <= mesh->size())
        std::memcpy(&t, mesh->data() + at, 16);
    return t;
}

void CGeomObject::Set_Triangle(int i, const Mesh_Triangle& t) {
    // An index outside the mesh is ignored without notice. The offset depends on the point and
    // vertex counts, so these must already describe the current block.
    const size_t at = Triangle_Offset() + size_t(i) * 16;
    if (mesh && i >= 0 && i < triangle_count && at + 16 <= mesh->size())
        std::memcpy(Mesh_Mutable() + at, &t, 16);
}

uint16_t CGeomObject::Vertex_Point(int i) const {
    // The point index is the first field of a vertex in both forms. The fallback 0 is also a valid
    // index, so a caller can't tell a bad i from the result.
    const size_t at = Vertex_Offset() + size_t(i) * Vertex_Size();
    if (!mesh || i < 0 || i >= vertex_count || at + 2 > mesh->size())
        return 0;
    return Get<uint16_t>(mesh->data() + at);
}

void CGeomObject::Set_Mesh_Block(std::vector<uint8_t> block, uint16_t points, uint16_t vertices,
                                 uint16_t triangles) {
    // The size is taken before the block is moved away. An empty block becomes a null mesh, while
    // the counts are stored as given. The level arrays are not touched, so the caller sets them to
    // fit.
    mesh_size = uint32_t(block.size());
    mesh = block.empty() ? nullptr : std::make_shared<std::vector<uint8_t>>(std::move(block));
    point_count = points;
    vertex_count = vertices;
    triangle_count = triangles;
    format &= uint16_t(~FORMAT_SHALLOW);
}

bool CGeomObject::Mesh_Is_Consistent() const {
    // Extra bytes at the end are accepted. In the float form 4 points, 4 vertices and 2 triangles
    // need 48 + 56 + 32 = 136 bytes.
    const size_t need = Triangle_Offset() + size_t(triangle_count) * 16;
    const size_t have = mesh ? mesh->size() : 0;
    if (need > have)
        return false;
    // Starts must not decrease, since a level ends where the next one starts. With 15 triangles
    // and starts 0, 10, 15, 15, 15, 15, level 0 has room for 10, level 1 for 5 and the rest for
    // none.
    uint16_t previous = 0;
    for (int k = 0; k < MESH_LEVELS; ++k) {
        if (level_start[k] < previous || level_start[k] > triangle_count)
            return false;
        previous = level_start[k];
    }
    // A count may be smaller than its range, which leaves room for triangles kept behind the drawn
    // ones.
    for (int k = 0; k < MESH_LEVELS; ++k)
        if (level_count[k] > Level_End(k) - level_start[k])
            return false;
    // One pass over the raw vertex and face records (the size check above keeps them inside),
    // taking the largest index of each kind without a branch per record.
    const uint8_t* block = Mesh();
    // With no block the size test above passes only when all counts are zero, so there is no index
    // to check.
    if (!block)
        return true;
    const size_t vertex_size = size_t(Vertex_Size());
    const uint8_t* v = block + Vertex_Offset();
    uint32_t m0 = 0, m1 = 0, m2 = 0, m3 = 0; // four chains of maxima
    int i = 0;
    // The four maxima don't depend on each other, so the processor can work on them side by side.
    // With 10 vertices this loop takes 8 and the next one the last 2.
    for (; i + 4 <= vertex_count; i += 4, v += 4 * vertex_size) {
        m0 = std::max<uint32_t>(m0, Get<uint16_t>(v));
        m1 = std::max<uint32_t>(m1, Get<uint16_t>(v + vertex_size));
        m2 = std::max<uint32_t>(m2, Get<uint16_t>(v + 2 * vertex_size));
        m3 = std::max<uint32_t>(m3, Get<uint16_t>(v + 3 * vertex_size));
    }
    for (; i < vertex_count; ++i, v += vertex_size)
        m0 = std::max<uint32_t>(m0, Get<uint16_t>(v));
    // The count test is needed: without vertices the maximum is 0, which would fail against a mesh
    // that has no points either.
    if (vertex_count > 0 && std::max(std::max(m0, m1), std::max(m2, m3)) >= uint32_t(point_count))
        return false;
    // Words 0 to 2 are the vertex indices and word 3 is the link, whose top two bits are ignored,
    // so 0x8005 is checked as 5. The other words are masked to zero.
    static constexpr uint16_t indices[8] = {0xFFFF, 0xFFFF, 0xFFFF, 0x3FFF, 0, 0, 0, 0};
    uint16_t top[8];
    Face_Word_Maxima(block + Triangle_Offset(), size_t(triangle_count), indices, top);
    const uint32_t vertex_max = std::max(std::max(top[0], top[1]), top[2]), link_max = top[3];
    // Links are compared with the whole triangle count, not with the range of the next level. A
    // mesh without triangles passes, as its zero maxima have nothing to be compared with.
    return triangle_count == 0 ||
           (vertex_max < uint32_t(vertex_count) && link_max < uint32_t(triangle_count));
}

void Face_Word_Maxima(const uint8_t* faces, size_t count, const uint16_t keep[8],
                      uint16_t maxima[8]) {
    // Both branches below step by the record size and read eight words from it, so a Mesh_Triangle
    // of another size would break them.
    static_assert(sizeof(Mesh_Triangle) == 16);
#if defined(__SSE2__)
    // A record is one 16-byte load. Unsigned maxima through the signed one on values offset by
    // 0x8000.
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep));
    // SSE2 has only a signed maximum for 16-bit words. Flipping the top bit keeps the unsigned
    // order: 0x0001 becomes 0x8001 (lowest but one) and 0xFFFF becomes 0x7FFF (highest). The final
    // xor flips it back.
    const __m128i offset = _mm_set1_epi16(int16_t(0x8000));
    __m128i top = offset; // 0 in every word
    for (size_t k = 0; k < count; ++k, faces += sizeof(Mesh_Triangle))
        top = _mm_max_epi16(
            top, _mm_xor_si128(
                     _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(faces)), mask),
                     offset));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(maxima), _mm_xor_si128(top, offset));
#else
    std::fill(maxima, maxima + 8, uint16_t(0));
    for (size_t k = 0; k < count; ++k, faces += sizeof(Mesh_Triangle))
        for (int w = 0; w < 8; ++w)
            maxima[w] = std::max(maxima[w], uint16_t(Get<uint16_t>(faces + 2 * w) & keep[w]));
#endif
}

// ---- CGeomObject: reading ----------------------------------------------------------------------

bool CGeomObject::Load(FileClass& file) {
    Model_Load_Context& lc = Load_Context();
    const uint32_t mask = lc.section_mask;
    // Mask 0 selects the oldest layout, which shares no field order with the code below. In both
    // layouts a failed read leaves the fields filled so far, so a false result means the element
    // is incomplete.
    if (mask == 0)
        return LoadCommon(file);
    mesh.reset();
    mesh_size = 0;
    point_count = vertex_count = triangle_count = extra_point_entries = 0;
    uint16_t word = 0;
    if (!Model_Read_U16(file, word))
        return false;
    // The higher bits describe ownership in memory, so they are not taken from the file.
    format = uint16_t(word & 7);
    uint32_t size = 0;
    if (!file.Read_UInt32(element_flags) || !file.Read_UInt32(size))
        return false;
    lc.loaded_mesh_bytes += size;
    if (size != 0) {
        if (int64_t(size) > file.Bytes_Left())
            return false;
        // From memory the block is copied once, without first clearing it.
        std::vector<uint8_t> block;
        if (const uint8_t* bytes = file.Take_Memory(size))
            block.assign(bytes, bytes + size);
        else {
            block.resize(size);
            if (!file.Read(block.data(), int(size)))
                return false;
        }
        // The counts come after the block in the file, so the block can't be checked until these
        // and the level arrays are read.
        uint16_t p = 0, v = 0, t = 0;
        if (!Model_Read_U16(file, p) || !Model_Read_U16(file, v) || !Model_Read_U16(file, t))
            return false;
        for (uint16_t& s : level_start)
            if (!Model_Read_U16(file, s))
                return false;
        for (uint16_t& c : level_count)
            if (!Model_Read_U16(file, c))
                return false;
        if ((mask & 0x8) && !file.Read_Float(texture_scale))
            return false;
        // The fields must be set first, because Mesh_Is_Consistent() works on the element's own
        // block, counts and levels. Counts of 4095 are the largest accepted.
        Set_Mesh_Block(std::move(block), p, v, t);
        if (!Mesh_Is_Consistent() || p >= MESH_CACHE_ENTRIES || v >= MESH_CACHE_ENTRIES)
            return false;
        // Records without section 0x80 keep the point references outside the mesh block. They are
        // written into its point entries here, so later code finds them in one place; the third
        // word is read only to move past it.
        if (!(mask & 0x80) && (format & FORMAT_SHARED_POINTS)) {
            for (int i = 0; i < point_count; ++i) {
                uint16_t node = 0, point = 0, third = 0;
                if (!Model_Read_U16(file, node) || !Model_Read_U16(file, point) ||
                    !Model_Read_U16(file, third))
                    return false;
                Set_Point_Reference(i, node, point);
            }
        }
        if (format & FORMAT_ENTRY_BLOCK) {
            entry_block = std::make_shared<Entry_Block>();
            if (!entry_block->Read(file))
                return false;
        }
    } else {
        // Cleared so that an element without a mesh doesn't keep level ranges from earlier
        // contents.
        std::fill(level_start, level_start + MESH_LEVELS, 0);
        std::fill(level_count, level_count + MESH_LEVELS, 0);
    }
    if (!Model_Read_U16(file, common_texture) || !Model_Read_U16(file, common_material))
        return false;
    // Without this section the mask keeps the value the element already had, 255 for a new one.
    if ((mask & 0x2) && !file.Read_Byte(level_mask))
        return false;
    if (!sphere.Read(file) || !name.Read(file))
        return false;
    if (!(mask & 0x2) && GetKind() == ELEMENT_COMPOUND) {
        // The sub-records are optional and have no flag of their own, so the next word is tried as
        // a tag and handed back by seeking if it isn't one.
        const int position = file.Tell();
        uint32_t tag = 0;
        if (!file.Read_UInt32(tag))
            return false;
        if (tag == SUBRECORD_TAG) {
            if (!Read_Subrecords(file, point_count))
                return false;
        } else if (!file.Seek(position))
            return false;
    }
    // Records without section 0x200 carry the node's placement. A light stores its placement in
    // either case and keeps a copy of it in its own fields.
    if (!(mask & 0x200) || GetKind() == ELEMENT_LIGHT) {
        Vector3D p;
        Matrix3D m;
        if (!p.Read(file) || !m.Read(file, true))
            return false;
        if (GetKind() == ELEMENT_LIGHT) {
            auto* light = static_cast<CLightSource*>(this);
            light->position = p;
            light->orientation = m;
        }
        // Moves the sphere centre into the node's own space: subtract the position, then multiply
        // by the transposed matrix, which undoes a rotation. With p (10, 0, 0), centre (12, 0, 0)
        // and matrix rows (0, -1, 0), (1, 0, 0), (0, 0, 1), d is (2, 0, 0) and the result is (0,
        // -2, 0). The radius doesn't change.
        const Vector3D d = sphere.center - p;
        sphere.center = {m.m[0][0] * d.x + m.m[1][0] * d.y + m.m[2][0] * d.z,
                         m.m[0][1] * d.x + m.m[1][1] * d.y + m.m[2][1] * d.z,
                         m.m[0][2] * d.x + m.m[1][2] * d.y + m.m[2][2] * d.z};
        if (lc.model)
            lc.model->SetNodeTransform(lc.node, &m, &p);
    }
    if (!box.Read(file))
        return false;
    if (!(mask & 0x200)) {
        CBodyDesc* hull = nullptr;
        const bool ok = Read_BodyDesc(file, false, point_count, hull);
        // The hull is passed to the node or deleted before ok is tested, so a hull from a failed
        // read is not leaked.
        if (lc.model && lc.model->Node(lc.node))
            lc.model->SetNodeHull(lc.node, hull, true);
        else
            delete hull;
        if (!ok)
            return false;
    }
    Finish_Load();
    return true;
}

bool CGeomObject::LoadCommon(FileClass& file) {
    // Reads the record into temporary lists, sorts the faces into levels and packs all of it into
    // one float block. Mesh_Is_Consistent() is not called, so each index has to be checked as it
    // is read.
    Model_Load_Context& lc = Load_Context();
    const bool oldest = lc.oldest_format;
    mesh.reset();
    mesh_size = 0;
    point_count = vertex_count = triangle_count = extra_point_entries = 0;
    if (!name.Read(file))
        return false;
    uint32_t n = 0;
    // The count is limited before the vector is sized. The product is formed in 64 bits so that a
    // large count can't wrap past the test.
    if (!file.Read_UInt32(n) || n >= MESH_CACHE_ENTRIES || int64_t(n) * 12 > file.Bytes_Left())
        return false;
    std::vector<Vector3D> points(n);
    for (Vector3D& p : points)
        if (!p.Read(file))
            return false;
    uint32_t v = 0;
    if (!file.Read_UInt32(v) || v >= MESH_CACHE_ENTRIES || int64_t(v) * 40 > file.Bytes_Left())
        return false;
    struct Old_Vertex {
        float u, v;
        uint32_t point;
    };
    std::vector<Old_Vertex> vertices(v);
    for (Old_Vertex& ov : vertices) {
        // The four words and the normal are read only to reach the next field; the float vertex
        // has no place for them.
        uint32_t unused;
        Vector3D normal;
        if (!file.Read_Float(ov.u) || !file.Read_Float(ov.v))
            return false;
        for (int i = 0; i < 4; ++i)
            if (!file.Read_UInt32(unused))
                return false;
        if (!file.Read_UInt32(ov.point) || !normal.Read(file))
            return false;
        if (ov.point >= n)
            return false;
    }
    // Stays 0 unless a compound has the sub-record block. It also caps the further levels a face
    // may have.
    uint32_t k_levels = 0;
    if (GetKind() == ELEMENT_COMPOUND) {
        const int position = file.Tell();
        uint32_t tag = 0;
        if (!file.Read_UInt32(tag))
            return false;
        if (tag == SUBRECORD_TAG) {
            if (!file.Read_UInt32(k_levels) || int64_t(k_levels) * 44 > file.Bytes_Left())
                return false;
            for (uint32_t i = 0; i < k_levels; ++i)
                if (!Skip_Older_Subrecord(file, int(n)))
                    return false;
        } else if (!file.Seek(position))
            return false;
    }
    uint32_t f = 0;
    // 22 bytes is the smallest face: 4 flags, 4 texture, 1 skipped, 12 for one index triple and 1
    // smoothing. The oldest files add 29 more.
    if (!file.Read_UInt32(f) || int64_t(f) * 22 > file.Bytes_Left())
        return false;
    struct Old_Face {
        uint32_t flags, texture;
        uint8_t material, smoothing;
        std::vector<uint32_t> triples; // 3 per level
    };
    std::vector<Old_Face> faces(f);
    for (Old_Face& face : faces) {
        uint32_t skip32;
        uint8_t skip8;
        if (!file.Read_UInt32(face.flags) || !file.Read_UInt32(face.texture))
            return false;
        if (oldest && !file.Read_UInt32(skip32))
            return false;
        if (!file.Read_Byte(skip8))
            return false;
        face.material = 0;
        if (oldest && !file.Read_Byte(face.material))
            return false;
        // Bits 16 to 18 give the number of further levels: flags 0x20000 mean 2, so 9 indices
        // follow.
        const uint32_t l = (face.flags >> 16) & 7;
        if (l > k_levels)
            return false;
        face.triples.resize(3 * (1 + l));
        for (uint32_t& index : face.triples)
            if (!file.Read_UInt32(index) || index >= v)
                return false;
        if (oldest && !file.Skip(24))
            return false;
        if (!file.Read_Byte(face.smoothing))
            return false;
    }
    Vector3D position;
    if (!position.Read(file))
        return false;
    {
        // The hull lies between position and rotation, so it must be read even for a dynamic
        // light, which then discards it.
        CBodyDesc* hull = nullptr;
        const bool ok = Read_BodyDesc(file, false, int(n), hull);
        if (GetKind() == ELEMENT_DYNAMIC_LIGHT || !lc.model || !lc.model->Node(lc.node))
            delete hull;
        else
            lc.model->SetNodeHull(lc.node, hull, true);
        if (!ok)
            return false;
    }
    Matrix3D rotation;
    if (!rotation.Read(file, false))
        return false;
    if (lc.model)
        lc.model->SetNodeTransform(lc.node, &rotation, &position);
    if (!box.Read(file) || !file.Read_UInt32(element_flags))
        return false;
    if (element_flags & 0x4000) {
        uint32_t material = 0;
        if (!file.Read_UInt32(material))
            return false;
        common_material = uint16_t(material);
    }
    // Triangle lists per level; a triangle remembers its list and position, and the triangle
    // of the next level that stands for it.
    struct Built {
        uint16_t v[3];
        uint16_t flags;
        uint8_t material, smoothing;
        uint16_t texture;
        int next_level = -1, next_index = -1;
    };
    std::vector<Built> lists[MESH_LEVELS];
    for (const Old_Face& face : faces) {
        int previous_level = -1, previous_index = -1;
        const int levels = int(face.triples.size() / 3);
        // A face can list up to eight levels, but only the first six have a list to go to.
        for (int k = 0; k < levels && k < MESH_LEVELS; ++k) {
            Built b{};
            for (int c = 0; c < 3; ++c)
                b.v[c] = uint16_t(face.triples[size_t(3 * k + c)]);
            b.flags = uint16_t(face.flags & 0x3C1);
            b.material = oldest ? face.material : uint8_t(common_material);
            b.smoothing = face.smoothing;
            // A texture of 0xFFFFFFFF wraps to 0, and texture 0 becomes 1.
            b.texture = uint16_t(face.texture + 1);
            lists[k].push_back(b);
            // The triangle of the level before is found by list and index, not by pointer, because
            // push_back may move the list's contents.
            if (previous_level >= 0) {
                lists[previous_level][size_t(previous_index)].next_level = k;
                lists[previous_level][size_t(previous_index)].next_index = int(lists[k].size()) - 1;
            }
            previous_level = k;
            previous_index = int(lists[k].size()) - 1;
            // Bit 19 + k allows the step from level k to the next. Flags 0x90000 give one further
            // level and have bit 19 set, so the face enters lists 0 and 1; with 0x10000 it stays
            // in list 0 only.
            if (uint32_t(k) >= k_levels || !(face.flags & (0x80000u << k)))
                break;
        }
    }
    uint32_t total = 0;
    // Levels lie one after another: lists of 10, 4 and then no triangles give starts 0, 10, 14,
    // 14, 14, 14. A total that doesn't fit 16 bits is rejected right after.
    for (int k = 0; k < MESH_LEVELS; ++k) {
        level_start[k] = uint16_t(total);
        level_count[k] = uint16_t(lists[k].size());
        total += uint32_t(lists[k].size());
    }
    if (total > 65535)
        return false;
    // Points, vertices and triangles are written in that order, because Vertex_Offset() and
    // Triangle_Offset() compute their places from it.
    std::vector<uint8_t> block(size_t(total) * 16 + size_t(v) * 14 + size_t(n) * 12);
    uint8_t* p = block.data();
    for (const Vector3D& pt : points) {
        Put<float>(p, pt.x), Put<float>(p + 4, pt.y), Put<float>(p + 8, pt.z);
        p += 12;
    }
    for (const Old_Vertex& ov : vertices) {
        Put<uint16_t>(p, uint16_t(ov.point));
        Put<float>(p + 2, ov.u / 256.0f);
        Put<float>(p + 6, ov.v / 256.0f);
        p += 14;
    }
    for (int k = 0; k < MESH_LEVELS; ++k)
        for (const Built& b : lists[k]) {
            Put<uint16_t>(p, b.v[0]), Put<uint16_t>(p + 2, b.v[1]), Put<uint16_t>(p + 4, b.v[2]);
            // Turns list and position into an index over all triangles: level start 10 and
            // position 3 give 13. 0 can mean no link, since the target is always behind at least
            // one level-0 triangle.
            const int link = b.next_level >= 0 ? level_start[b.next_level] + b.next_index : 0;
            Put<uint16_t>(p + 6, uint16_t(link));
            Put<uint16_t>(p + 8, b.flags);
            p[10] = b.material;
            p[11] = b.smoothing;
            Put<uint16_t>(p + 12, 0);
            Put<uint16_t>(p + 14, b.texture);
            p += 16;
        }
    // Assigned whole, so the shared-points bit that links and heaps start with is dropped; the
    // points packed here are the mesh's own. Finish_Load() needs the float bit to decide on
    // compiling.
    format = FORMAT_FLOAT;
    Set_Mesh_Block(std::move(block), uint16_t(n), uint16_t(v), uint16_t(total));
    lc.loaded_mesh_bytes += mesh_size;
    Finish_Load();
    return true;
}

void CGeomObject::Finish_Load() {
    Model_Load_Context& lc = Load_Context();
    if (lc.compile_mesh && (format & FORMAT_FLOAT))
        CompileMesh(lc.model, lc.node);
    // In records without section 0x2 the name marks a mirror: a name such as "Mirror01" gets an
    // empty entry block and its format bit. Only the first six letters count, in either case.
    if (!(lc.section_mask & 0x2)) {
        char head[7] = {};
        for (int i = 0; i < 6; ++i)
            head[i] = char(std::tolower(static_cast<unsigned char>(name.Char_At(i))));
        if (std::strcmp(head, "mirror") == 0) {
            entry_block = std::make_shared<Entry_Block>();
            format |= FORMAT_ENTRY_BLOCK;
            format &= uint16_t(~FORMAT_ENTRY_NOT_OWNED);
        }
    }
    // Counts levels up to the first empty range, and at least one. With 14 triangles and starts 0,
    // 10, 14, 14, 14, 14, level 1 holds 4 and level 2 none, so the result is 2.
    int k = 1;
    while (k < MESH_LEVELS && Level_End(k) != level_start[k])
        ++k;
    levels_in_use = uint8_t(k);
    state_flags |= STATE_FROM_FILE;
    if (entry_block && lc.model)
        lc.model->flags |= MODEL_HAS_ENTRY_BLOCK;
}

// ---- CGeomObject: writing ----------------------------------------------------------------------

bool CGeomObject::Save(FileClass& file) const {
    // Writes the form that Load reads with section bits 0x2, 0x8, 0x80 and 0x200 set, so the
    // node's transform and hull are not part of it. The order here and in Load must change
    // together.
    if (!Model_Write_U16(file, uint16_t(format & 7)) || !file.Write_UInt32(element_flags))
        return false;
    // The file form has no extra point entries: the block is written without them.
    const size_t points = mesh ? std::min(mesh->size(), size_t(point_count) * Point_Size()) : 0;
    // Leaves out the bytes between the real points and the vertices. With 4 points and 2 extra
    // entries of 6 bytes, a 200-byte block is written as bytes 0 to 23 and 36 to 199, 188 in all.
    const size_t rest = mesh ? std::min(mesh->size(), Vertex_Offset()) : 0;
    const uint32_t size = mesh ? uint32_t(points + (mesh->size() - rest)) : 0;
    if (!file.Write_UInt32(size))
        return false;
    if (size) {
        if ((points && !file.Write(mesh->data(), int(points))) ||
            (mesh->size() > rest && !file.Write(mesh->data() + rest, int(mesh->size() - rest))) ||
            !Model_Write_U16(file, point_count) || !Model_Write_U16(file, vertex_count) ||
            !Model_Write_U16(file, triangle_count))
            return false;
        for (uint16_t s : level_start)
            if (!Model_Write_U16(file, s))
                return false;
        for (uint16_t c : level_count)
            if (!Model_Write_U16(file, c))
                return false;
        if (!file.Write_Float(texture_scale))
            return false;
        if (format & FORMAT_ENTRY_BLOCK) {
            // When the format bit is set but no block is held, an empty one is written, because
            // the reader expects a count whenever it sees the bit.
            const Entry_Block empty;
            if (!(entry_block ? *entry_block : empty).Write(file))
                return false;
        }
    }
    if (!Model_Write_U16(file, common_texture) || !Model_Write_U16(file, common_material) ||
        !file.Write_Byte(level_mask) || !sphere.Write(file) || !name.Write(file))
        return false;
    // The light's own position and orientation are written, not those of the node, and they have
    // to come before the box.
    if (GetKind() == ELEMENT_LIGHT) {
        const auto* light = static_cast<const CLightSource*>(this);
        if (!light->position.Write(file) || !light->orientation.Write(file, true))
            return false;
    }
    return box.Write(file);
}

// ---- Kind 7 -------------------------------------------------------------------------------------

bool CGeomTextObject::Save(FileClass& file) const {
    // The text follows the complete common record, so it is written and read only after that part
    // has succeeded.
    return CGeomObject::Save(file) && text.Write(file);
}

bool CGeomTextObject::Load(FileClass& file) {
    return CGeomObject::Load(file) && text.Read(file);
}
