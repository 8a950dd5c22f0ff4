// Writer of world files and their cell and location geometry records.
#include "writers/world_writer.h"

#include "writers/byte_out.h"
#include <cmath>

namespace writers {

namespace {

// The directory and record fields, plus the vectors the records store.
struct Out : bytes::Out {
    void Vec(const Vector3D& v) { F32(v.x), F32(v.y), F32(v.z); }
};

// World units to fixed point, 1024 steps a unit, rounded to the nearest step: 64.0 gives 65536,
// 0.2 gives 205 (from 204.8), -1.0 gives -1024.
int32_t Fixed(float v) {
    return int32_t(std::lround(double(v) * 1024.0));
}

// A set bit among 0x10 to 0x80 means that its coefficient is absent, so the record's length
// depends on flags: 25 bytes with all four coefficients, 17 for flags 0x31, which leaves out a and
// b.
void Write_Mapping(Out& o, const World_Mapping_Desc& m) {
    o.U8(m.flags);
    o.F32(m.u_offset), o.F32(m.v_offset);
    if (!(m.flags & 0x10))
        o.F32(m.a);
    if (!(m.flags & 0x20))
        o.F32(m.b);
    if (!(m.flags & 0x40))
        o.F32(m.c);
    if (!(m.flags & 0x80))
        o.F32(m.e);
}

void Write_Plane(Out& o, const World_Plane_Desc& p) {
    o.Vec(p.normal), o.F32(p.distance);
}

// Writes no count; the caller puts it out first, in the width its record needs. An index outside
// remap is written unchanged, so a description can hold indices that fit no vertex.
void Write_Indices(Out& o, const std::vector<uint16_t>& v, const std::vector<uint16_t>* remap) {
    for (uint16_t i : v)
        o.U16(remap && i < remap->size() ? (*remap)[i] : i);
}

// Planes and records have a one-byte count (at most 255 of each), the other lists a 16-bit one.
// Only vertices get reordered in a cell record, so the indices of a leaf need no remap.
void Write_Leaf(Out& o, const World_Leaf_Desc& l) {
    for (uint32_t w : l.words)
        o.U32(w);
    o.U8(uint8_t(l.planes.size()));
    Write_Indices(o, l.planes, nullptr);
    o.U16(uint16_t(l.polygons.size()));
    Write_Indices(o, l.polygons, nullptr);
    o.U16(uint16_t(l.aux.size()));
    Write_Indices(o, l.aux, nullptr);
    o.U16(uint16_t(l.portals.size()));
    Write_Indices(o, l.portals, nullptr);
    o.U8(uint8_t(l.records.size()));
    Write_Indices(o, l.records, nullptr);
}

} // namespace

// Appends to out, so both the world directory and a location record can use it in the middle of
// their own output. The position goes out four times (sphere, object position, box centre, light
// source) and the range as sphere radius, box half extents and light range; they all come from the
// same two fields and so agree.
void Append_World_Light(std::vector<uint8_t>& out, const World_Light_Desc& l) {
    Out o{{out}};
    // The element header of a geometry object without a mesh (world section mask 0xFFFF).
    o.U16(0);                          // format
    o.U32(0);                          // element flags
    o.U32(0);                          // mesh size
    o.U16(0);                          // common texture
    o.U16(0);                          // common material
    o.U8(0xFF);                        // level mask
    o.Vec(l.position), o.F32(l.range); // sphere
    o.Str(l.name);
    o.Vec(l.position);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            o.F32(r == c ? 1.0f : 0.0f);
    // Its oriented box: centre, three axis rows, half extents.
    o.Vec(l.position);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            o.F32(r == c ? 1.0f : 0.0f);
    o.Vec(Vector3D(l.range, l.range, l.range));
    // The light source.
    o.U32(uint32_t(l.corners.size()));
    for (const Vector3D& c : l.corners)
        o.Vec(c);
    o.U32(uint32_t(l.red)), o.U32(uint32_t(l.green)), o.U32(uint32_t(l.blue));
    o.U32(uint32_t(l.type));
    o.U32(1); // light word
    o.F32(l.cone), o.F32(l.range);
    o.Vec(l.position);
}

// The low byte of cell_index is the column and the high byte the row of a 256 x 256 grid of
// 64-unit cells centred on the world's origin. Cell 0x8081: ox = 129 x 64 - 8192 = 64, oy = 128 x
// 64 - 8192 = 0.
std::vector<uint8_t> Cell_Record_Bytes(const World_Geometry_Desc& c, int cell_index) {
    const float ox = float(cell_index & 255) * 64.0f - 8192.0f;
    const float oy = float(cell_index >> 8) * 64.0f - 8192.0f;
    // Near vertices first, far ones after; indices are remapped.
    std::vector<uint16_t> remap(c.vertices.size());
    std::vector<size_t> near, far;
    for (size_t i = 0; i < c.vertices.size(); ++i) {
        const Vector3D& p = c.vertices[i].position;
        // Near means that both offsets from the cell's corner fit 16 bits, that is 0 up to just
        // under 64 units. A vertex right on the east or north edge gives 65536 and is far already.
        const int32_t x = Fixed(p.x - ox), y = Fixed(p.y - oy);
        (x >= 0 && x <= 65535 && y >= 0 && y <= 65535 ? near : far).push_back(i);
    }
    // Each group keeps its order. If vertices 0 and 2 are near and 1 is far, remap becomes 0, 2,
    // 1. The loops that write the vertices must walk the groups in this same order, or the
    // remapped indices point at other vertices.
    uint16_t next = 0;
    for (size_t i : near)
        remap[i] = next++;
    for (size_t i : far)
        remap[i] = next++;

    std::vector<uint8_t> bytes;
    Out o{{bytes}};
    o.U32(0);
    // The order of the counts isn't the order of the sections: portal records and groups are
    // counted late but written before the leaf portals. A change to one list must leave the other
    // as it is. Each count is 16 bits, and a tree without nodes counts 0 leaves.
    const uint16_t counts[16] = {uint16_t(near.size()),
                                 uint16_t(far.size()),
                                 uint16_t(c.mappings.size()),
                                 uint16_t(c.planes.size()),
                                 uint16_t(c.polygons.size()),
                                 uint16_t(c.aux.size()),
                                 uint16_t(c.portals.size()),
                                 uint16_t(c.tree_codes.size()),
                                 uint16_t(c.tree.Internal_Count()),
                                 uint16_t(c.tree.nodes.empty() ? 0 : c.tree.Leaf_Count()),
                                 uint16_t(c.tree.Reference_Count()),
                                 uint16_t(c.placements.size()),
                                 uint16_t(c.windows.size()),
                                 uint16_t(c.portal_records.size()),
                                 uint16_t(c.groups.size()),
                                 uint16_t(c.leaves.size())};
    for (uint16_t v : counts)
        o.U16(v);
    o.U32(c.list_words[0]), o.U32(0), o.U32(c.list_words[1]);

    // A near vertex takes 8 bytes and a far one 10, each with 3 more if it has a normal.
    auto vertex = [&](size_t i, bool is_near) {
        const World_Vertex_Desc& v = c.vertices[i];
        // The height fills the upper 24 bits and the low byte holds flags, where 2 announces the
        // normal. The shift is done unsigned, so a negative height keeps its two's complement
        // bits: -1.0 is 0xFFFFFC00 and becomes 0xFFFC0000. Heights from -8192 to just under 8192
        // fit.
        const uint32_t z = (uint32_t(Fixed(v.position.z)) << 8) | (v.has_normal ? 2u : 0u);
        if (is_near) {
            o.U16(uint16_t(Fixed(v.position.x - ox))), o.U16(uint16_t(Fixed(v.position.y - oy)));
            o.U32(z);
        } else {
            // Far vertices are measured from the world's corner at -8192 instead of the cell's, in
            // 24 bits: the low 16 stand where a near vertex has its offset, the high 8 follow z. x
            // = -1 gives 8191 x 1024 = 0x7FFC00, written as 0xFC00 and later 0x7F.
            const uint32_t x = uint32_t(Fixed(v.position.x + 8192.0f));
            const uint32_t y = uint32_t(Fixed(v.position.y + 8192.0f));
            o.U16(uint16_t(x)), o.U16(uint16_t(y)), o.U32(z);
            o.U8(uint8_t(x >> 16)), o.U8(uint8_t(y >> 16));
        }
        if (v.has_normal)
            o.U8(uint8_t(v.normal[0])), o.U8(uint8_t(v.normal[1])), o.U8(uint8_t(v.normal[2]));
    };
    for (size_t i : near)
        vertex(i, true);
    for (size_t i : far)
        vertex(i, false);
    for (const World_Mapping_Desc& m : c.mappings)
        Write_Mapping(o, m);
    for (const World_Plane_Desc& p : c.planes)
        Write_Plane(o, p);

    // Polygons are stored as differences from the one before. The first is compared with this
    // starting state, the defaults with mapping 0 and no vertices, so a reader has to start from
    // the same values.
    World_Polygon_Desc previous;
    previous.mapping = 0;
    previous.vertices.clear();
    for (const World_Polygon_Desc& p : c.polygons) {
        uint8_t present;
        // A forced presence mask replaces the comparison, so a field can be written though it is
        // unchanged or left out though it differs. Its bits stop at 0x3F because 0x40 depends on
        // explicit_id alone.
        if (p.presence >= 0) {
            present = uint8_t(p.presence & 0x3F);
        } else {
            present = 0;
            present |= p.property != previous.property ? 0x01 : 0;
            present |= p.kind != previous.kind ? 0x02 : 0;
            // Only the number of vertices is inherited; the indices themselves are written for
            // every polygon.
            present |= p.vertices.size() != previous.vertices.size() ? 0x04 : 0;
            present |= p.texture != previous.texture ? 0x08 : 0;
            present |= p.plane != previous.plane ? 0x10 : 0;
            present |= p.mapping != previous.mapping ? 0x20 : 0;
        }
        if (p.explicit_id)
            present |= 0x40;
        // The second floor tile of Sample_Cell_Desc differs from the first only in its plane, so
        // it gets mask 0x10 and takes 1 + 2 + 4 x 2 = 11 bytes.
        o.U8(present);
        if (present & 0x01)
            o.U16(p.property);
        if (present & 0x02)
            o.U8(p.kind);
        if (present & 0x04)
            o.U8(uint8_t(p.vertices.size()));
        if (present & 0x08)
            o.U16(p.texture);
        if (present & 0x10)
            o.U16(p.plane);
        if (present & 0x20)
            o.U16(p.mapping);
        Write_Indices(o, p.vertices, &remap);
        if (p.explicit_id)
            o.U32(p.id);
        // The next polygon is compared with the described values, also where a forced mask kept
        // some of them out of the record.
        previous = p;
    }
    for (const World_Aux_Desc& a : c.aux) {
        o.U32(a.word);
        o.U8(uint8_t(a.vertices.size()));
        o.U16(a.plane);
        Write_Indices(o, a.vertices, &remap);
    }
    // o and bytes are the same buffer, so the helpers that append to bytes directly and the writes
    // through o stay in order.
    for (const Portal_Desc& p : c.portal_records)
        Append_Portal(bytes, p);
    for (const World_Group_Desc& g : c.groups) {
        o.U8(g.flags), o.U8(0), o.U8(0), o.U8(0);
        o.U32(g.polygon);
    }
    // The sides take 32 bits here, since they name a cell as well as a leaf; a location record
    // stores them in 16.
    for (const World_Leaf_Portal_Desc& p : c.portals) {
        o.U8(uint8_t(p.vertices.size()));
        o.U16(p.plane);
        Write_Indices(o, p.vertices, &remap);
        o.U32(p.sides[0]), o.U32(p.sides[1]);
    }
    for (const World_Leaf_Desc& l : c.leaves)
        Write_Leaf(o, l);
    for (uint16_t code : c.tree_codes)
        o.U16(code);
    o.Bytes(AATree_Block_Bytes(c.tree));
    for (const Feature_Desc& f : c.placements)
        Append_Feature(bytes, f, false);
    for (const World_Window_Desc& w : c.windows) {
        o.U8(w.model);
        Append_Placement(bytes, w.placement);
    }
    // The tail has no count or marker; it is simply the end of the record, which the next table
    // entry of the world file bounds.
    o.Bytes(c.tail);
    return bytes;
}

// Unlike a cell record, this one has a single vertex list with plain float positions in their
// given order, so no index is remapped, and it writes every field of every polygon with no
// presence mask.
std::vector<uint8_t> Location_Record_Bytes(const World_Geometry_Desc& l) {
    std::vector<uint8_t> bytes;
    Out o{{bytes}};
    // The total of all strings in the record, each with one byte more than its length. For the
    // sample location with a 4-letter name: 5 + 10 (background) + 10 + 6 (the chair's properties
    // and name) = 31.
    uint64_t texts = l.name.size() + 1 + l.background.size() + 1;
    for (const Feature_Desc& f : l.placements)
        texts += f.properties.size() + 1 + f.name.size() + 1;
    o.U32(0);
    // Planes come before mappings here, in the counts as in the data, the reverse of a cell
    // record. Lights aren't counted here; their 32-bit count stands right before them.
    const uint16_t counts[13] = {uint16_t(l.vertices.size()),
                                 uint16_t(l.planes.size()),
                                 uint16_t(l.mappings.size()),
                                 uint16_t(l.polygons.size()),
                                 uint16_t(l.aux.size()),
                                 uint16_t(l.portals.size()),
                                 uint16_t(l.leaves.size()),
                                 uint16_t(l.tree_codes.size()),
                                 uint16_t(l.tree.Internal_Count()),
                                 uint16_t(l.tree.nodes.empty() ? 0 : l.tree.Leaf_Count()),
                                 uint16_t(l.tree.Reference_Count()),
                                 uint16_t(l.groups.size()),
                                 uint16_t(l.placements.size())};
    for (uint16_t v : counts)
        o.U16(v);
    o.U32(l.list_words[0]);
    // A text_bytes of 0 or more replaces the computed total, so a record can declare a size that
    // doesn't match its strings.
    o.U32(uint32_t(l.text_bytes >= 0 ? uint64_t(l.text_bytes) : texts));
    o.U32(l.list_words[1]);
    o.Str(l.name);
    for (const World_Vertex_Desc& v : l.vertices) {
        o.Vec(v.position);
        // The normal is written for each vertex whatever has_normal says, so a vertex takes a
        // fixed 15 bytes.
        o.U8(uint8_t(v.normal[0])), o.U8(uint8_t(v.normal[1])), o.U8(uint8_t(v.normal[2]));
    }
    for (const World_Plane_Desc& p : l.planes)
        Write_Plane(o, p);
    for (const World_Mapping_Desc& m : l.mappings)
        Write_Mapping(o, m);
    for (const World_Polygon_Desc& p : l.polygons) {
        o.U16(p.property), o.U8(p.kind), o.U8(uint8_t(p.vertices.size()));
        o.U16(p.texture), o.U16(p.plane), o.U16(p.mapping);
        Write_Indices(o, p.vertices, nullptr);
    }
    // No leading word here, unlike the same list in a cell record.
    for (const World_Aux_Desc& a : l.aux) {
        o.U8(uint8_t(a.vertices.size()));
        o.U16(a.plane);
        Write_Indices(o, a.vertices, nullptr);
    }
    for (const World_Leaf_Portal_Desc& p : l.portals) {
        o.U8(uint8_t(p.vertices.size()));
        o.U16(p.plane);
        Write_Indices(o, p.vertices, nullptr);
        o.U16(uint16_t(p.sides[0])), o.U16(uint16_t(p.sides[1]));
    }
    for (const World_Group_Desc& g : l.groups) {
        o.U8(g.flags), o.U8(0), o.U8(0), o.U8(0);
        o.U32(g.polygon);
    }
    o.U32(uint32_t(l.lights.size()));
    for (const World_Light_Desc& light : l.lights)
        Append_World_Light(bytes, light);
    for (const World_Leaf_Desc& leaf : l.leaves)
        Write_Leaf(o, leaf);
    for (uint16_t code : l.tree_codes)
        o.U16(code);
    o.Bytes(AATree_Block_Bytes(l.tree));
    for (const Feature_Desc& f : l.placements)
        Append_Feature(bytes, f, true);
    o.Str(l.background);
    o.U16(l.scales[0]), o.U16(l.scales[1]);
    o.Bytes(l.tail);
    return bytes;
}

// Writes the directory first with zeroed offset tables, then the records, filling in each table
// entry once the record's place is known. Offsets count from the start of the file and are 32
// bits; bit 31 marks placeholders in the cell table, so cell data must stay below 0x80000000.
std::vector<uint8_t> World_File_Bytes(const World_File_Desc& w, World_File_Layout* layout_out) {
    World_File_Layout layout;
    std::vector<uint8_t> bytes;
    Out o{{bytes}};
    o.U32(w.magic), o.U32(w.version);
    o.Str(w.titles[0]), o.Str(w.titles[1]);
    o.U32(w.spare);
    layout.cell_table = uint32_t(bytes.size());
    // One entry for each of the 65536 cells and a closing one, 262148 bytes. Entries that nothing
    // fills in later stay 0, which marks a cell with neither a record nor a placeholder.
    bytes.resize(bytes.size() + 65537 * 4, 0);
    layout.geometry_table = uint32_t(bytes.size());
    // The stored number counts table entries, not records: two records give 3, the last entry
    // being the end of the second. With no records it is 0 and no entry follows, not even a
    // closing one.
    const uint32_t g = w.geometries.empty() ? 0 : uint32_t(w.geometries.size() + 1);
    o.U32(g);
    bytes.resize(bytes.size() + size_t(g) * 4, 0);
    layout.logic_table = uint32_t(bytes.size());
    const uint32_t l = w.logic_locations.empty() ? 0 : uint32_t(w.logic_locations.size() + 1);
    o.U32(l);
    bytes.resize(bytes.size() + size_t(l) * 4, 0);
    o.U32(uint32_t(w.textures.size()));
    for (const World_Texture_Desc& t : w.textures)
        o.Str(t.name), o.U8(t.flags);
    o.U32(uint32_t(w.lights.size()));
    for (const World_Light_Desc& light : w.lights)
        Append_World_Light(bytes, light);
    o.U32(uint32_t(w.models.size()));
    for (const std::string& m : w.models)
        o.Str(m);
    o.U32(uint32_t(w.window_models.size()));
    for (const std::string& m : w.window_models)
        o.Str(m);
    // Taken before the lightmap block, so that block lies outside the directory.
    layout.directory_end = uint32_t(bytes.size());
    o.Bytes(w.lightmap_block);

    // Cells in index order; the entry after a record gets a placeholder unless a record
    // follows there; the closing entry ends the last record.
    int last = -1;
    // Needs ascending indices from 0 to 65535. With cells 5, 6 and 9, entry 6 ends cell 5 by being
    // the start of cell 6, entry 7 gets the end of cell 6 with bit 31 set, and entry 10 likewise
    // the end of cell 9.
    for (const auto& [index, record] : w.cells) {
        if (last >= 0 && index != last + 1)
            o.Put32(layout.cell_table + uint32_t(last + 1) * 4,
                    uint32_t(bytes.size()) | 0x80000000u);
        layout.cell_offsets[index] = uint32_t(bytes.size());
        o.Put32(layout.cell_table + uint32_t(index) * 4, uint32_t(bytes.size()));
        o.Bytes(record);
        last = index;
    }
    // Cell 65535 needs no placeholder, since the entry after it is the closing one.
    if (last >= 0 && last + 1 < 65536)
        o.Put32(layout.cell_table + uint32_t(last + 1) * 4, uint32_t(bytes.size()) | 0x80000000u);
    // Written without bit 31, and also when there are no cells at all.
    o.Put32(layout.cell_table + 65536 * 4, uint32_t(bytes.size()));
    // at is the place of the table's count word, so entry i lies at at + 4 + 4 x i. Each entry
    // ends the record before it, and the extra one ends the last.
    auto table = [&](uint32_t at, const std::vector<std::vector<uint8_t>>& records,
                     std::vector<uint32_t>& offsets) {
        // An empty table reserved no entries, so a closing offset would overwrite whatever follows
        // its count word.
        if (records.empty())
            return;
        for (size_t i = 0; i < records.size(); ++i) {
            offsets.push_back(uint32_t(bytes.size()));
            o.Put32(at + 4 + uint32_t(i) * 4, uint32_t(bytes.size()));
            o.Bytes(records[i]);
        }
        o.Put32(at + 4 + uint32_t(records.size()) * 4, uint32_t(bytes.size()));
    };
    table(layout.geometry_table, w.geometries, layout.geometry_offsets);
    table(layout.logic_table, w.logic_locations, layout.logic_offsets);
    if (layout_out)
        *layout_out = layout;
    return bytes;
}

} // namespace writers

namespace writers {

namespace {

// Builds the polygons of a sample record and, beside them, the same polygons in a geometry
// fixture for the aa tree.
struct Sample_Builder {
    // A reference to the caller's record, which must outlive the builder. The caller may also add
    // to it directly, but polygons must go through Polygon() so that d and fixture number them
    // alike.
    World_Geometry_Desc& d;
    Geometry_Fixture fixture;

    // Sums over all edges, which gives a normal of twice the polygon's area in length, pointing to
    // the side from which the corners run counterclockwise. A unit square on the ground, (0,0)
    // (1,0) (1,1) (0,1), sums to z = 2 and normalizes to (0, 0, 1). It needs at least three
    // corners not in a line. Each call adds a plane, even one equal to an earlier one.
    uint16_t Plane(const std::vector<Vector3D>& c) {
        Vector3D n;
        for (size_t i = 0; i < c.size(); ++i) {
            const Vector3D& a = c[i];
            const Vector3D& b = c[(i + 1) % c.size()];
            n.x += (a.y - b.y) * (a.z + b.z);
            n.y += (a.z - b.z) * (a.x + b.x);
            n.z += (a.x - b.x) * (a.y + b.y);
        }
        n = n.Normalized();
        d.planes.push_back({n, n.Dot(c[0])});
        return uint16_t(d.planes.size() - 1);
    }
    // Adds new vertices on each call, so polygons that touch don't share any. The normals, if
    // wanted, all point straight up with 127 as the full length.
    std::vector<uint16_t> Vertices(const std::vector<Vector3D>& c, bool normals) {
        std::vector<uint16_t> v;
        for (const Vector3D& p : c) {
            World_Vertex_Desc wv;
            wv.position = p;
            wv.has_normal = normals;
            if (normals)
                wv.normal[2] = 127;
            d.vertices.push_back(wv);
            v.push_back(uint16_t(d.vertices.size() - 1));
        }
        return v;
    }
    // Returns the polygon's index in d, which is also its place in the order given to fixture. A
    // negative mapping is stored as 0xFFFF. Portal outlines use Plane() and Vertices() alone and
    // so don't disturb this numbering.
    int Polygon(const std::vector<Vector3D>& c, uint16_t property, uint16_t texture,
                int mapping = -1, bool normals = false) {
        World_Polygon_Desc p;
        p.property = property;
        p.texture = texture;
        p.plane = Plane(c);
        p.mapping = mapping < 0 ? 0xFFFF : uint16_t(mapping);
        p.vertices = Vertices(c, normals);
        d.polygons.push_back(p);
        fixture.Add_Polygon(c, property, texture);
        return int(d.polygons.size() - 1);
    }
    // Call it after the last Polygon(), as the tree is built from the polygons that fixture holds
    // at that moment.
    void Finish_Tree() { d.tree = Build_AATree_Description(fixture, 16); }
};

} // namespace

// Builds a cell with a floor of n x n tiles, a kerb, a door, two leaves, two placed objects and a
// window. With n = 0 the tiles are left out and the rest stays; the size s then divides by 1
// instead of 0.
World_Geometry_Desc Sample_Cell_Desc(int cell_index, int n, uint32_t door_target) {
    World_Geometry_Desc d;
    Sample_Builder b{d, {}};
    const float ox = float(cell_index & 255) * 64.0f - 8192.0f;
    const float oy = float(cell_index >> 8) * 64.0f - 8192.0f;
    const float s = 64.0f / float(n < 1 ? 1 : n);
    d.mappings.push_back({2, 0.0f, 0.0f, 1.0f / 8, 0, 0, 1.0f / 8});
    d.mappings.push_back({0x31, 0.5f, 0.25f, 0, 0, 1.0f / 4, 0}); // x-z plane, a and b absent
    std::vector<uint16_t> left, right;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            const float x = ox + float(col) * s, y = oy + float(row) * s;
            // Tiles with an even row + col have normals, so both vertex forms occur. A tile goes
            // to the leaf on the side of its centre: with n = 2, tiles 0 and 2 go left, 1 and 3
            // right, and the kerb and door become polygons 4 and 5.
            const int p = b.Polygon({{x, y, 0}, {x + s, y, 0}, {x + s, y + s, 0}, {x, y + s, 0}},
                                    0x0040, 1, 0, (row + col) % 2 == 0);
            (x + s * 0.5f < ox + 32 ? left : right).push_back(uint16_t(p));
        }
    // A kerb along the south edge, far vertices reaching past the cell.
    const int kerb = b.Polygon({{ox - 1, oy + 2, 0},
                                {ox + 64, oy + 2, 0},
                                {ox + 64, oy + 2, 0.2f},
                                {ox - 1, oy + 2, 0.2f}},
                               0x0008, 2, 1);
    // The kerb crosses x = ox + 32, so both leaves list it.
    left.push_back(uint16_t(kerb));
    right.push_back(uint16_t(kerb));
    // A door: a portal polygon standing at x = ox + 48.
    const int door = b.Polygon({{ox + 48, oy + 30, 0},
                                {ox + 48, oy + 32, 0},
                                {ox + 48, oy + 32, 2.2f},
                                {ox + 48, oy + 30, 2.2f}},
                               0x0001, 0xFFFF);
    d.polygons[size_t(door)].explicit_id = true;
    // The cell index in the upper half keeps the ids of different cells apart: cell 3 gives
    // 0x30100.
    d.polygons[size_t(door)].id = (uint32_t(cell_index) << 16) + 0x100;
    right.push_back(uint16_t(door));
    Portal_Desc record;
    record.flags = 0x02;
    record.polygon_index = uint32_t(door);
    record.target = door_target;
    // Moves the middle of the door's foot, (ox + 48, oy + 31, 0), to the origin.
    record.translation = {-ox - 48, -oy - 31, 0};
    d.portal_records.push_back(record);
    d.groups.push_back({0x01, uint32_t(kerb)});

    World_Aux_Desc aux;
    aux.word = 0xA0;
    aux.plane = d.polygons[size_t(kerb)].plane;
    // Refers to the kerb's own vertices instead of adding copies; Cell_Record_Bytes remaps both
    // lists alike.
    aux.vertices = d.polygons[size_t(kerb)].vertices;
    d.aux.push_back(aux);

    // Leaf 0 west of x = ox + 32, leaf 1 east; a portal between them and one into the east cell.
    const uint16_t split =
        b.Plane({{ox + 32, oy, 0}, {ox + 32, oy + 64, 0}, {ox + 32, oy + 64, 4}, {ox + 32, oy, 4}});
    World_Leaf_Portal_Desc between;
    between.plane = split;
    between.vertices = b.Vertices(
        {{ox + 32, oy, 0}, {ox + 32, oy + 64, 0}, {ox + 32, oy + 64, 4}, {ox + 32, oy, 4}}, false);
    between.sides[0] = Leaf_Side(cell_index, 0);
    between.sides[1] = Leaf_Side(cell_index, 1);
    d.portals.push_back(between);
    const uint16_t east_plane =
        b.Plane({{ox + 64, oy, 0}, {ox + 64, oy + 64, 0}, {ox + 64, oy + 64, 4}, {ox + 64, oy, 4}});
    World_Leaf_Portal_Desc east;
    east.plane = east_plane;
    east.vertices = b.Vertices(
        {{ox + 64, oy, 0}, {ox + 64, oy + 64, 0}, {ox + 64, oy + 64, 4}, {ox + 64, oy, 4}}, false);
    east.sides[0] = Leaf_Side(cell_index, 1);
    // The next index is the cell to the east only for columns 0 to 254; after column 255 it is the
    // first cell of the next row.
    east.sides[1] = Leaf_Side(cell_index + 1, 0);
    d.portals.push_back(east);
    World_Leaf_Desc l0, l1;
    l0.planes = {split};
    l0.polygons = left;
    l0.aux = {0};
    l0.portals = {0};
    l0.records = {uint16_t(0x8000)};
    l1.words[1] = 7;
    l1.planes = {split, east_plane};
    l1.polygons = right;
    l1.portals = {0, 1, 0x2000 | 1}; // its own two, and the west portal of the east cell
    l1.records = {0};
    d.leaves = {l0, l1};
    // The split plane's normal points to +x, so leaf 0 in the west lies behind it and leaf 1 in
    // front. The node comes first, then its leaves in that order.
    d.tree_codes = {Tree_Node_Code(split), Tree_Leaf_Code(0), Tree_Leaf_Code(1)};
    // The door is the last polygon added, so the tree can be built now. It covers the tiles, kerb
    // and door but not the portal outlines, which never reach the fixture.
    b.Finish_Tree();

    Feature_Desc lamp;
    lamp.feature_class = 1;
    // Sixteen ids are set aside for each cell, so objects of different cells don't clash: cell 3
    // has 49 for the lamp and 50 for the bench.
    lamp.id = uint32_t(cell_index) * 16 + 1;
    lamp.template_number = 1;
    // Placements are given from the cell's corner, without ox and oy, unlike the polygon corners
    // above.
    lamp.placement.position = {10, 3, 0};
    lamp.placement.form = 0x40;
    Feature_Desc bench;
    bench.feature_class = 4;
    bench.second_value = 9;
    bench.id = uint32_t(cell_index) * 16 + 2;
    bench.template_number = 2;
    bench.placement.position = {20.5f, 40.25f, 0.5f};
    bench.placement.angles[2] = 2048;
    d.placements = {lamp, bench};
    World_Window_Desc window;
    window.placement.position = {48, 31, 3};
    window.placement.angles[0] = 4096;
    window.placement.form = 0x40;
    d.windows.push_back(window);
    return d;
}

// Builds a room of 8 x 8 x 3 units in its own coordinates, with no cell offset, cut into two
// leaves at x = 4.
World_Geometry_Desc Sample_Location_Desc(const std::string& name) {
    World_Geometry_Desc d;
    Sample_Builder b{d, {}};
    d.name = name;
    d.background = "sky_night";
    d.mappings.push_back({2, 0.0f, 0.0f, 0.25f, 0, 0, 0.25f});
    const float w = 8, h = 3;
    // The corners of each polygon run so that its normal points into the room: up for the floor,
    // down for the ceiling, +y for the south wall. Reversing an order turns the plane round.
    const int floor = b.Polygon({{0, 0, 0}, {w, 0, 0}, {w, w, 0}, {0, w, 0}}, 0x0040, 3, 0);
    const int ceiling = b.Polygon({{0, 0, h}, {0, w, h}, {w, w, h}, {w, 0, h}}, 0x0000, 4);
    const int south = b.Polygon({{0, 0, 0}, {0, 0, h}, {w, 0, h}, {w, 0, 0}}, 0x0400, 5, -1, true);
    const int north = b.Polygon({{0, w, 0}, {w, w, 0}, {w, w, h}, {0, w, h}}, 0x0000, 5);
    const int east = b.Polygon({{w, 0, 0}, {w, 0, h}, {w, w, h}, {w, w, 0}}, 0x0000, 5);
    const int door = b.Polygon({{0, 3, 0}, {0, 5, 0}, {0, 5, 2.2f}, {0, 3, 2.2f}}, 0x0001, 0xFFFF);
    const uint16_t split = b.Plane({{4, 0, 0}, {4, w, 0}, {4, w, h}, {4, 0, h}}); // normal +x
    World_Leaf_Portal_Desc between;
    between.plane = split;
    between.vertices = b.Vertices({{4, 0, 0}, {4, w, 0}, {4, w, h}, {4, 0, h}}, false);
    // The sides are the leaf indices plus one, for leaves 0 and 1, with no cell index in them.
    between.sides[0] = 1;
    between.sides[1] = 2;
    d.portals.push_back(between);
    World_Aux_Desc aux;
    // Only the plane and vertices matter here, because a location record doesn't store the word of
    // this entry.
    aux.plane = d.polygons[size_t(door)].plane;
    aux.vertices = d.polygons[size_t(door)].vertices;
    d.aux.push_back(aux);
    d.groups.push_back({0x03, uint32_t(floor)});
    World_Leaf_Desc l0, l1;
    l0.planes = {split};
    l0.polygons = {uint16_t(floor), uint16_t(ceiling), uint16_t(south), uint16_t(north),
                   uint16_t(door)};
    l0.aux = {0};
    l0.portals = {0};
    l0.records = {uint16_t(0x8000)};
    l1.planes = {split};
    l1.polygons = {uint16_t(floor), uint16_t(ceiling), uint16_t(east)};
    l1.portals = {0};
    d.leaves = {l0, l1};
    d.tree_codes = {Tree_Node_Code(split), Tree_Leaf_Code(0), Tree_Leaf_Code(1)};
    b.Finish_Tree();
    World_Light_Desc lamp;
    lamp.position = {4, 4, 2.8f};
    lamp.red = 250, lamp.green = 230, lamp.blue = 180;
    lamp.range = 9;
    d.lights.push_back(lamp);
    Feature_Desc chair;
    chair.feature_class = 1;
    chair.id = 501;
    chair.template_number = 2;
    chair.properties = "Weight=10";
    chair.name = "chair";
    chair.placement.position = {6, 6, 0};
    chair.placement.angles[2] = 1024;
    d.placements.push_back(chair);
    d.scales[0] = 32, d.scales[1] = 16;
    return d;
}

World_File_Desc Sample_World_Desc(const std::vector<int>& cells) {
    World_File_Desc w;
    // The order matters, as the sample polygons name textures by index: 1 for the tiles, 2 for the
    // kerb, 3 for the room's floor, 4 for its ceiling and 5 for its walls. The doors use 0xFFFF,
    // which is outside this list.
    w.textures = {{"", 0},        {"asphalt", 0}, {"kerb", 2},
                  {"parquet", 0}, {"plaster", 0}, {"wallpaper", 6}};
    World_Light_Desc street;
    street.position = {10, 3, 6};
    street.range = 20;
    w.lights.push_back(street);
    // A copy of the street light, so the spot keeps its range of 20 and changes only type, cone
    // and position.
    World_Light_Desc spot = street;
    spot.type = 2;
    spot.cone = 0.8f;
    spot.position = {30, 3, 6};
    w.lights.push_back(spot);
    // The same two names in the same order as in Sample_Read_Context; change both together.
    w.models = {"Data\\Models\\lamp.tkm", "Data\\Models\\bench.tkm"};
    w.window_models = {"Data\\Models\\window.tkm"};
    // A cell index given twice just writes the same record to the same key again, and the order of
    // the argument doesn't affect the file.
    for (int c : cells)
        w.cells[c] = Cell_Record_Bytes(Sample_Cell_Desc(c), c);
    w.geometries.push_back(Location_Record_Bytes(Sample_Location_Desc()));
    Logic_Location_Desc outdoor;
    Logic_Location_Desc room;
    room.name = "room";
    // Index of the one geometry record added above.
    room.geometry_index = 0;
    w.logic_locations = {Logic_Location_Bytes(outdoor), Logic_Location_Bytes(room)};
    return w;
}

Geometry_Read_Context Sample_Read_Context(int cell_index) {
    // Static, because the returned context holds only a pointer into this list; a local one would
    // be gone when the function returns. It is built on the first call and shared by all contexts.
    static const std::vector<World_Model_Entry> models = [] {
        std::vector<World_Model_Entry> m(2);
        m[0].file_name = String_class("Data\\Models\\lamp.tkm");
        m[1].file_name = String_class("Data\\Models\\bench.tkm");
        return m;
    }();
    Geometry_Read_Context c;
    c.cell_index = cell_index;
    c.models = models.data();
    c.model_count = int(models.size());
    // Matches the single window model of Sample_World_Desc.
    c.window_model_count = 1;
    return c;
}

} // namespace writers
