/*
 * Serialises model descriptions into the bytes of a binary model file, and builds the small
 * models, body descriptions and texts that go with them. Builders such as Car_Model fill a
 * Tkm_Model with nodes, textures and a ready-made body description; Tkm_Bytes then walks the nodes
 * in order, and Element and Base_Block append to one shared Out buffer. The output is purely
 * sequential: nothing is patched afterwards, so counts, sizes and flag bits are worked out before
 * the data they announce. Nodes refer to each other by index in the node list, with 0xFFFF for
 * none, so the order of push_back calls matters.
 */
#include "model_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace writers {
namespace {
// A growing byte buffer with little-endian writers. The comma operator runs its parts from left to
// right, so chained calls append in the order they are read; U32(0x01020304) gives 04 03 02 01.
struct Out {
    std::vector<uint8_t> b;
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
    void F32(float f) {
        uint32_t v;
        // Copies the bit pattern; a cast to uint32_t would convert the value instead.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Vec(float x, float y, float z) { F32(x), F32(y), F32(z); }
    // Length first, then the characters without a terminator, so an empty string is four zero
    // bytes. Raw writes the characters alone, for tags and blocks already serialised.
    void Str(const std::string& s) {
        U32(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    void Raw(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
    // Unpadded, this is nine floats (36 bytes). Padded, each row gains a zero and a fourth row of
    // zeros follows, giving 64 bytes; the last corner is 0 too, not 1.
    void Identity(bool padded) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                F32(r == c ? 1.0f : 0.0f);
            if (padded)
                F32(0);
        }
        if (padded)
            for (int i = 0; i < 4; ++i)
                F32(0);
    }
};

// Opens each body description written here. The number after it tells the kinds apart: 1 for a
// plain hull, 3 for a wheel, 5 for a physical body and 13 for a car.
constexpr uint32_t BODY_MAGIC = 0x0E25E5D6;

// Block 1 of the base class, model-file form; faces as element point indices; mass (kg) and
// the part's own temperature (degrees).
// A hull flag word, when given, is written in block 4 after empty blocks 2 and 3.
void Base_Block(Out& o, const std::vector<uint32_t>& faces, float mass = 10, float temperature = 25,
                std::array<float, 3> inertia = {1, 1, 1}, int32_t hit_points = 1000,
                const uint32_t* hull_flags = nullptr, float first_coefficient = 0) {
    o.Str("");
    o.F32(mass), o.F32(1), o.F32(1);
    o.Vec(inertia[0], inertia[1], inertia[2]);
    o.Vec(0, 0, 0), o.F32(-1);
    o.Vec(0, 0, 0);
    // Three indices make a face, so the list's length must be a multiple of three for the count to
    // agree with the indices that follow.
    o.U32(uint32_t(faces.size() / 3));
    for (uint32_t f : faces)
        o.U32(f);
    o.U32(uint32_t(hit_points));
    for (int i = 0; i < 4; ++i)
        o.U8(0);
    o.F32(60), o.Str(""), o.F32(temperature), o.F32(1), o.U32(0);
    // A 1 announces another block and the final 0 ends the section, so a later block can only be
    // reached through the ones before it. That is why blocks 2 and 3 are written even with nothing
    // to say, and why first_coefficient has an effect only together with hull_flags.
    if (hull_flags) {
        o.U32(1), o.U8(0); // block 2: no point table
        o.U32(1), o.U32(0), o.U32(0), o.U8(0), o.U8(0), o.U32(0), o.U32(0); // block 3
        o.U32(1), o.U32(*hull_flags);                                       // block 4
        if (first_coefficient != 0)
            o.U32(1), o.F32(first_coefficient); // the explosion strength
    }
    o.U32(0); // marker: the section ends
}

// The entry block of an element: count, byte size, the 60-byte entries.
void Entry_Block(Out& o, const std::vector<Tkm_Portal>& portals) {
    constexpr size_t MAX_CORNERS = 9;
    o.U32(uint32_t(portals.size()));
    // An entry is 16 bytes of normal and distance, 16 of point and radius, 4 of texture, 4 single
    // bytes, 2 of corner count and 9 * 2 of corners: 60. A field added below changes this figure.
    o.U32(uint32_t(portals.size() * 60));
    for (const Tkm_Portal& p : portals) {
        o.Vec(p.normal[0], p.normal[1], p.normal[2]), o.F32(p.distance);
        o.Vec(p.point[0], p.point[1], p.point[2]), o.F32(p.radius);
        o.U32(p.texture);
        o.U8(p.flags), o.U8(p.surface_weight), o.U8(p.open_surface), o.U8(0);
        // Corners past the ninth are dropped, and unused slots are filled with 0 so that the entry
        // keeps its fixed size.
        const size_t count = std::min(p.corners.size(), MAX_CORNERS);
        o.U16(uint16_t(count));
        for (size_t i = 0; i < MAX_CORNERS; ++i)
            o.U16(i < count ? p.corners[i] : 0);
    }
}

// A mesh whose vertices are not one per point, with its vertices ordered as the engine's mesh
// format has them: vertex k stands on point k for every k below the point count (a point no
// triangle uses gets a vertex of its own that no triangle names), the other vertices follow.
Tkm_Mesh Ordered_Vertices(const Tkm_Mesh& m) {
    // Without a vertex table vertex k already stands on point k, so there is nothing to reorder.
    if (m.vertex_points.empty())
        return m;
    const size_t points = m.points.size(), vertices = m.vertex_points.size();
    // The lowest-numbered vertex on each point, or -1. Vertices naming a point out of range are
    // passed over here and end up in the tail.
    std::vector<int> first(points, -1);
    for (size_t v = 0; v < vertices; ++v)
        if (m.vertex_points[v] < points && first[m.vertex_points[v]] < 0)
            first[m.vertex_points[v]] = int(v);
    std::vector<int> order; // old vertex index (or -1 - point for a vertex of its own)
    std::vector<bool> placed(vertices, false);
    for (size_t p = 0; p < points; ++p) {
        // -1 - p is negative even for point 0, so it can't be mistaken for a vertex index, and
        // applying it again gives p back. With three points and vertex_points {2, 0, 2}, first is
        // {1, -1, 0} and order becomes {1, -2, 0, 2}.
        order.push_back(first[p] >= 0 ? first[p] : -1 - int(p));
        if (first[p] >= 0)
            placed[size_t(first[p])] = true;
    }
    for (size_t v = 0; v < vertices; ++v)
        if (!placed[v])
            order.push_back(int(v));
    Tkm_Mesh out;
    out.points = m.points;
    // Old vertex index to new one. In the example above the new vertex_points are {0, 1, 2, 2},
    // and old vertices 0, 1 and 2 become 2, 0 and 3.
    std::vector<uint16_t> renamed(vertices, 0);
    for (size_t k = 0; k < order.size(); ++k) {
        const int v = order[k];
        if (v < 0) {
            out.vertex_points.push_back(uint16_t(-1 - v));
            out.uv.push_back({0, 0});
            out.normals.push_back({0, 0, 127});
            continue;
        }
        renamed[size_t(v)] = uint16_t(k);
        out.vertex_points.push_back(m.vertex_points[size_t(v)]);
        out.uv.push_back(size_t(v) < m.uv.size() ? m.uv[size_t(v)] : std::array<int16_t, 2>{0, 0});
        out.normals.push_back(size_t(v) < m.normals.size() ? m.normals[size_t(v)]
                                                           : std::array<int8_t, 3>{0, 0, 127});
    }
    // Triangles keep their order, normals and planes; only their vertex indices are renamed, and
    // an index out of range is left as it was.
    out.triangles = m.triangles;
    for (Tkm_Triangle& t : out.triangles)
        for (uint16_t& v : t.v)
            v = v < vertices ? renamed[v] : v;
    return out;
}

// Writes one element: flags, packed mesh, bounds, name and then a tail that depends on kind. Kinds
// 1, 2, 3 and 7 have a tail, while others end after the oriented box.
void Element(Out& o, const Tkm_Node& n) {
    const bool shared = n.kind == 2;
    // The entry block is written inside the mesh part, so its bit may be set only when there are
    // points, which also makes size nonzero.
    const bool portals = !n.portals.empty() && !n.mesh.points.empty();
    o.U16(uint16_t((shared ? 2 : 0) | (portals ? 4 : 0)));
    // These bits announce optional blocks in the tail and use the same conditions as the code that
    // writes them. Change a condition in both places, or the bytes no longer match what the flags
    // promise.
    uint32_t flags = n.element_flags;
    if (n.kind == 1 && n.poses > 0)
        flags |= 0x8000;
    if (n.kind == 1 && n.blending)
        flags |= 0x40000;
    if (n.kind == 3 && n.keys > 0)
        flags |= 0x800;
    o.U32(flags);
    // Only vertices are renumbered; points stay in place, so the hull faces of Tkm_Bytes, which
    // name points, remain valid.
    const Tkm_Mesh m = Ordered_Vertices(n.mesh);
    const size_t p = m.points.size(), t = m.triangles.size();
    const size_t v = m.vertex_points.empty() ? p : m.vertex_points.size();
    // Bytes of the three arrays below: a point is three 16-bit values, a vertex 2 + 4 + 4 bytes
    // and a triangle 8 + 4 + 4. A plain box with 8 points, 8 vertices and 12 triangles gives 48 +
    // 80 + 192 = 320. The counts, tables and entries after the arrays aren't included.
    const uint32_t size = uint32_t(p * 6 + v * 10 + t * 16);
    o.U32(size);
    // Bounding box of the points: the sphere and the oriented box enclose it.
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    // The first point seeds both corners, so the origin isn't drawn into the box of a mesh that
    // lies away from it. An empty mesh leaves them at zero.
    for (size_t i = 0; i < m.points.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = i ? std::min(lo[k], m.points[i][size_t(k)]) : m.points[i][size_t(k)];
            hi[k] = i ? std::max(hi[k], m.points[i][size_t(k)]) : m.points[i][size_t(k)];
        }
    const float cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2, cz = (lo[2] + hi[2]) / 2;
    const float hx = (hi[0] - lo[0]) / 2, hy = (hi[1] - lo[1]) / 2, hz = (hi[2] - lo[2]) / 2;
    if (size) {
        for (const auto& pt : m.points)
            for (float c : pt)
                o.U16(uint16_t(int16_t(c * 1024)));
        // Missing texture coordinates become 0 and missing normals point along +z, so a mesh may
        // come with points and triangles alone.
        for (size_t i = 0; i < v; ++i) {
            o.U16(m.vertex_points.empty() ? uint16_t(i) : m.vertex_points[i]);
            if (i < m.uv.size())
                o.U16(uint16_t(m.uv[i][0])), o.U16(uint16_t(m.uv[i][1]));
            else
                o.U16(0), o.U16(0);
            if (i < m.normals.size())
                o.U8(uint8_t(m.normals[i][0])), o.U8(uint8_t(m.normals[i][1])),
                    o.U8(uint8_t(m.normals[i][2]));
            else
                o.U8(0), o.U8(0), o.U8(127);
            o.U8(0);
        }
        for (const Tkm_Triangle& tri : m.triangles) {
            o.U16(tri.v[0]), o.U16(tri.v[1]), o.U16(tri.v[2]), o.U16(tri.two_sided ? 0x8000 : 0);
            o.U8(uint8_t(tri.normal[0])), o.U8(uint8_t(tri.normal[1])),
                o.U8(uint8_t(tri.normal[2]));
            o.U8(1);
            o.U16(uint16_t(tri.plane)), o.U16(tri.texture);
        }
        // The counts are 16 bits wide, which limits a mesh to 65535 points, vertices and
        // triangles.
        o.U16(uint16_t(p)), o.U16(uint16_t(v)), o.U16(uint16_t(t));
        // Two tables of six. With 12 triangles they are 0, 12, 12, 12, 12, 12 and 12, 0, 0, 0, 0,
        // 0: the first slot covers the whole list and the other five are empty at its end.
        for (int k = 0; k < 6; ++k)
            o.U16(k == 0 ? 0 : uint16_t(t));
        for (int k = 0; k < 6; ++k)
            o.U16(k == 0 ? uint16_t(t) : 0);
        o.F32(1.0f / 4096.0f);
        if (portals)
            Entry_Block(o, n.portals);
    }
    o.U16(0), o.U16(n.material); // common texture, material
    o.U8(255);
    // The radius is half the box's diagonal, about 0.866 for a box of half side 0.5; an element
    // without a mesh gets -1 instead.
    o.Vec(cx, cy, cz), o.F32(size ? std::sqrt(hx * hx + hy * hy + hz * hz) : -1.0f);
    o.Str(n.name);
    // oriented box
    o.Vec(cx, cy, cz);
    // The box is aligned with the axes, so its orientation is the identity.
    o.Identity(false);
    o.Vec(hx, hy, hz);
    if (n.kind == 2) {
        o.Identity(true);
        o.Vec(0, 0, 0);
        // Six entries with five numbers each, made so that no two are alike: entry 3 holds 30 to
        // 34.
        for (int j = 0; j < 6; ++j) {
            o.U8(uint8_t(j)), o.U8(0), o.U8(0);
            for (int w = 0; w < 5; ++w)
                o.U32(uint32_t(j * 10 + w));
        }
    } else if (n.kind == 1) {
        o.U8(0); // no texture block
        // One byte covers both sources of keys. An explicit key_list wins over the generated keys,
        // which are used only when the list is empty.
        o.U8(n.keys > 0 || !n.key_list.empty() ? 1 : 0);
        if (!n.key_list.empty()) {
            o.U32(uint32_t(n.key_ranges.size()));
            for (const Tkm_Key_Range& r : n.key_ranges)
                o.U32(r.id), o.U32(r.start), o.U32(r.end), o.U32(r.flags);
            // The frame count is the index of the last key, one less than the number of keys
            // written next.
            o.F32(30), o.U32(uint32_t(n.key_list.size() - 1));
            o.U16(uint16_t(n.key_list.size())), o.U16(0), o.U16(0), o.U8(6), o.U8(0);
            for (const Tkm_Key& k : n.key_list) {
                for (float c : k.position)
                    o.U16(uint16_t(int16_t(std::lround(c * 1024))));
                for (int16_t r : k.rotation)
                    o.U16(uint16_t(r));
            }
        } else if (n.keys > 0) {
            o.U32(1); // one range
            // Id, start, end and flags, in the order used for key_ranges above. With 3 keys the
            // range runs from 0 to 2.
            o.U32(1), o.U32(0), o.U32(uint32_t(n.keys - 1)), o.U32(0x2);
            o.F32(30), o.U32(uint32_t(n.keys - 1)); // frames per second, frame count
            o.U16(uint16_t(n.keys)), o.U16(0), o.U16(0), o.U8(6), o.U8(0);
            for (int k = 0; k < n.keys; ++k) {
                // Made-up motion: each key moves 256 steps, a quarter of a unit, further along x,
                // and the last rotation value grows by 512.
                o.U16(uint16_t(k * 256)), o.U16(0), o.U16(0);
                o.U16(0), o.U16(0), o.U16(uint16_t(k * 512));
            }
        }
        o.U8(0); // no morph block
        // Two arrays, each with its own count: identity matrices, then offsets at x = 0, 1, 2 and
        // so on. Neither count is written without poses, in line with bit 0x8000.
        if (n.poses > 0) {
            o.U32(uint32_t(n.poses));
            for (int i = 0; i < n.poses; ++i)
                o.Identity(true);
            o.U32(uint32_t(n.poses));
            for (int i = 0; i < n.poses; ++i)
                o.Vec(float(i), 0, 0);
        }
        if (n.blending) {
            o.U32(0), o.F32(30), o.U32(1); // no ranges
            o.U32(4), o.U32(4), o.U32(2);
            for (int i = 0; i < 8; ++i)
                o.F32(float(i * 30));
        }
    } else if (n.kind == 3) {
        o.Str(n.halo);
        o.F32(n.range), o.F32(n.cone), o.F32(n.range), o.U32(n.light_flags);
        o.F32(255), o.F32(200), o.F32(100);
        // The same range layout as for kind 1, at 10 frames per second. A key is its frame number,
        // six floats and a byte; key 1 carries 1 to 6.
        if (n.keys > 0) {
            o.U32(1), o.U32(1), o.U32(0), o.U32(uint32_t(n.keys - 1)), o.U32(0x2);
            o.F32(10), o.U32(uint32_t(n.keys - 1));
            o.U32(uint32_t(n.keys));
            for (int k = 0; k < n.keys; ++k) {
                o.U32(uint32_t(k));
                for (int v = 0; v < 6; ++v)
                    o.F32(float(k + v));
                o.U8(0);
            }
        }
        o.U8(1); // light group
    } else if (n.kind == 7) {
        o.Str(n.text);
    }
}
} // namespace

// Produces the whole file in one pass: header, body description, node count, nodes with their
// hulls, texture names and six closing triples of floats.
std::vector<uint8_t> Tkm_Bytes(const Tkm_Model& model) {
    Out o;
    o.Raw("TKMM");
    o.U32(0x24042000);
    o.Str(model.plugin);
    o.Str("N/A");
    o.U32(model.header_flags);
    // Goes in without a length, so the string must be a complete description, such as the
    // *_Body_Desc functions return.
    o.Raw(model.body_desc);
    o.U32(uint32_t(model.nodes.size()));
    for (const Tkm_Node& n : model.nodes) {
        o.U32(n.flags);
        o.Vec(n.position[0], n.position[1], n.position[2]);
        o.Identity(false);
        o.U8(n.kind);
        o.U16(n.parent), o.U16(n.first_child);
        // Only links carry sibling indices; other kinds store just parent and first child.
        if (n.kind == 2)
            o.U16(n.prev), o.U16(n.next);
        // Bit 1 stands for the element, which is written for every node, and bit 2 for the hull
        // after it.
        o.U8(uint8_t(1 | (n.hull ? 2 : 0)));
        Element(o, n);
        if (n.hull) {
            std::vector<uint32_t> faces;
            // Triangles name vertices but a hull names points, so the index goes through
            // vertex_points where there is such a table.
            const auto point = [&n](uint16_t vertex) -> uint32_t {
                return n.mesh.vertex_points.empty() || vertex >= n.mesh.vertex_points.size()
                           ? vertex
                           : n.mesh.vertex_points[vertex];
            };
            for (const Tkm_Triangle& t : n.mesh.triangles)
                if (n.hull_faces.empty())
                    faces.insert(faces.end(), {point(t.v[0]), point(t.v[1]), point(t.v[2])});
            // Given hull_faces replace the mesh triangles altogether and are taken as point
            // indices already.
            for (const std::array<uint16_t, 3>& f : n.hull_faces)
                faces.insert(faces.end(), {f[0], f[1], f[2]});
            // A wheel passes its flag word even when it is 0, so blocks 2 to 4 are present; a
            // plain hull passes one only when it is nonzero, and its explosion strength is written
            // only in that case.
            if (n.wheel_hull) {
                o.U32(BODY_MAGIC), o.U32(3);
                Base_Block(o, faces, n.hull_mass, n.hull_temperature, {1, 1, 1}, n.wheel_hit_points,
                           &n.wheel_flags);
                o.U8(0), o.U8(0), o.F32(n.wheel_radius), o.U32(0); // the wheel section
            } else {
                o.U32(BODY_MAGIC), o.U32(1);
                Base_Block(o, faces, n.hull_mass, n.hull_temperature, {1, 1, 1}, n.hull_hit_points,
                           n.hull_flags ? &n.hull_flags : nullptr, n.hull_explosion_strength);
            }
        }
    }
    o.U32(uint32_t(model.textures.size()));
    for (const std::string& t : model.textures)
        o.Str(t);
    // Ranges 0 to 10, 20 to 30 and on up to 100 to 110, each with the inverse of its length, 0.1.
    for (int i = 0; i < 6; ++i) {
        const float start = i * 20.0f, end = start + 10.0f;
        o.F32(start), o.F32(end), o.F32(1.0f / (end - start));
    }
    return o.b;
}

// w and h are half sizes: the quad spans 2w by 2h in the xy plane and its corners run
// counterclockwise seen from +z.
Tkm_Model Window_Quad_Model(float w, float h, const std::string& texture,
                            std::array<float, 3> position) {
    Tkm_Model model;
    Tkm_Node node;
    node.kind = 1;
    node.name = "window";
    node.position = position;
    node.mesh.points = {{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}};
    // 4096 times the 1/4096 that Element writes is 1. The second coordinate is 0 along the top
    // edge.
    node.mesh.uv = {{0, 4096}, {4096, 4096}, {4096, 0}, {0, 0}};
    // Texture numbers start at 1, so 1 is the only name in the list.
    node.mesh.triangles = {{{0, 1, 2}, 1}, {{0, 2, 3}, 1}};
    model.nodes.push_back(node);
    model.textures.push_back(texture);
    return model;
}

// A thin box standing on z = 0 with a mirror entry just in front of it. w is the half width and h
// the half height; both must exceed the inset of 0.05, or the corners of the glass would cross
// over.
Tkm_Model Mirror_Panel_Model(float w, float h, const std::string& frame, const std::string& glass,
                             uint8_t surface_weight, uint8_t open_surface) {
    constexpr float GLASS = 0.02f, INSET = 0.05f;
    Tkm_Model model;
    Tkm_Node node;
    node.name = "panel";
    node.hull = true;
    node.mesh = Box_Mesh(1.0f);
    for (auto& p : node.mesh.points)
        p = {(p[0] - 1.0f) * 0.05f, p[1] * w, (p[2] + 1.0f) * h};
    const float y = w - INSET, z0 = INSET, z1 = 2 * h - INSET;
    // The box has 8 points, so these four are 8 to 11, the numbers used in corners. No triangle
    // names them, which keeps them out of the hull.
    node.mesh.points.insert(node.mesh.points.end(),
                            {{GLASS, -y, z0}, {GLASS, y, z0}, {GLASS, y, z1}, {GLASS, -y, z1}});
    Tkm_Portal mirror;
    mirror.normal = {1, 0, 0};
    // Must equal the normal times the point on the plane, here the x of the glass.
    mirror.distance = GLASS;
    mirror.point = {GLASS, 0, h};
    // From the centre to a corner: w = 0.5 and h = 1 give y = 0.45 and z1 - h = 0.95, so about
    // 1.05.
    mirror.radius = std::sqrt(y * y + (z1 - h) * (z1 - h));
    mirror.texture = 2;
    mirror.flags = 0x01;
    mirror.surface_weight = surface_weight;
    mirror.open_surface = open_surface;
    mirror.corners = {8, 9, 10, 11};
    node.portals.push_back(mirror);
    model.nodes.push_back(node);
    model.textures = {frame, glass};
    return model;
}

std::string Car_Body_Desc() {
    return Car_Body_Desc(10.0f, {1, 1, 1});
}

std::string Car_Body_Desc(float mass, std::array<float, 3> inertia) {
    return Car_Body_Desc(mass, inertia, 0.1f);
}

// Sections follow one another from general to special: base, physical, car. The shorter overloads
// only fill in defaults.
std::string Car_Body_Desc(float mass, std::array<float, 3> inertia, float coasting_friction) {
    Out o;
    o.U32(BODY_MAGIC), o.U32(13);
    // No faces here, because hulls are written per node by Tkm_Bytes.
    Base_Block(o, {}, mass, 25, inertia);
    for (int i = 0; i < 6; ++i)
        o.U32(0);
    o.U32(500), o.U32(0); // physical section, one block
    const float speeds[5] = {60, 100, 180, 230, 250};
    for (float s : speeds)
        o.F32(s);
    // In fives: one row rising from 0 to 1, then two falling from 1 to 0.6.
    const float tables[15] = {0,    0.2f, 0.5f, 0.8f, 1,    1,    0.9f, 0.8f,
                              0.7f, 0.6f, 1,    0.9f, 0.8f, 0.7f, 0.6f};
    for (float v : tables)
        o.F32(v);
    // Told apart by position only; coasting_friction has to stay fifth.
    const float values[9] = {1.6f, 40, 7, 2, coasting_friction, 5, 0.1f, 1, 300};
    for (float v : values)
        o.F32(v);
    o.U32(5), o.F32(3), o.U32(0); // car section, one block
    return std::string(o.b.begin(), o.b.end());
}

Tkm_Mesh Box_Mesh(float h, std::array<float, 3> c, uint16_t texture) {
    Tkm_Mesh m;
    // The bits of i choose the side on x, y and z: point 5 (binary 101) lies at +x, -y, +z. There
    // is no vertex table, so vertices and points coincide.
    for (int i = 0; i < 8; ++i)
        m.points.push_back(
            {c[0] + ((i & 1) ? h : -h), c[1] + ((i & 2) ? h : -h), c[2] + ((i & 4) ? h : -h)});
    // Wound so that the right-hand rule gives normals pointing outwards; Set_Face_Normals relies
    // on this order.
    static const uint16_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                          {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                          {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces)
        m.triangles.push_back({{f[0], f[1], f[2]}, texture});
    return m;
}

// Fills in normal and plane from the current points, so call it after the points are final and
// before Tkm_Bytes, which writes both as it finds them.
void Set_Face_Normals(Tkm_Mesh& mesh) {
    for (Tkm_Triangle& t : mesh.triangles) {
        float p[3][3];
        for (int k = 0; k < 3; ++k) {
            const size_t point = mesh.vertex_points.empty() || t.v[k] >= mesh.vertex_points.size()
                                     ? t.v[k]
                                     : mesh.vertex_points[t.v[k]];
            for (int a = 0; a < 3; ++a)
                p[k][a] = point < mesh.points.size() ? mesh.points[point][size_t(a)] * 1024 : 0;
        }
        const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                      u[0] * w[1] - u[1] * w[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area has no direction; it keeps the normal and plane it had.
        if (length <= 0)
            continue;
        float plane = 0;
        for (int a = 0; a < 3; ++a) {
            t.normal[a] = int8_t(std::lround(n[a] * 127 / length));
            plane += float(t.normal[a]) * p[0][a];
        }
        // Uses the rounded normal, so the plane agrees with what is stored. On the top face of a
        // box of half side 0.5 the normal is (0, 0, 127) and the plane 127 * 512 / 127 = 512, in
        // the 1024-step units of the points.
        t.plane = int16_t(std::lround(plane / 127));
    }
}

std::string Physical_Body_Desc(float mass, std::array<float, 3> inertia, int32_t hit_points) {
    return Physical_Body_Desc(mass, inertia, hit_points, 0);
}

// Repeats the layout of Base_Block, so a change to one belongs in the other. With set_going_at 0
// the optional blocks are left out entirely.
std::string Physical_Body_Desc(float mass, std::array<float, 3> inertia, int32_t hit_points,
                               int32_t set_going_at) {
    Out o;
    o.U32(BODY_MAGIC), o.U32(5);
    // The base section with the given mass, inertia and hit points.
    o.Str("");
    o.F32(mass), o.F32(1), o.F32(1);
    o.Vec(inertia[0], inertia[1], inertia[2]);
    o.Vec(0, 0, 0), o.F32(-1);
    o.Vec(0, 0, 0);
    o.U32(0); // no hull faces
    o.U32(uint32_t(hit_points));
    for (int i = 0; i < 4; ++i)
        o.U8(0);
    o.F32(60), o.Str(""), o.F32(25), o.F32(1), o.U32(0);
    if (set_going_at != 0) {
        // No point table; the four thresholds (the first one given); the default hull flags.
        o.U32(1), o.U8(0), o.U32(1);
        o.U32(uint32_t(set_going_at)), o.U32(0), o.U8(0), o.U8(0), o.U32(0), o.U32(0), o.U32(1);
        o.U32(0x30);
    }
    o.U32(0);
    // The physical section: one block.
    for (int i = 0; i < 6; ++i)
        o.U32(0);
    o.U32(500), o.U32(0);
    return std::string(o.b.begin(), o.b.end());
}

Tkm_Model Crate_Model() {
    Tkm_Model m = Box_Prop();
    m.nodes[0].name = "crate";
    m.body_desc = Physical_Body_Desc(20.0f, {2.0f, 2.0f, 2.0f}, 500);
    return m;
}

Tkm_Model Light_Crate_Model() {
    Tkm_Model m = Crate_Model();
    // Replaces the description as a whole, so mass, inertia and hit points are repeated from
    // Crate_Model and only the threshold of 490 is new.
    m.body_desc = Physical_Body_Desc(20.0f, {2.0f, 2.0f, 2.0f}, 500, 490);
    return m;
}

std::string Three_Materials_Text() {
    std::string text = "MATERIALS\n";
    for (const char* name : {"asphalt", "wood", "metal"}) {
        text += std::string("Name = \"") + name + "\"\n";
        text += std::string("SlipSound = \"slip_") + name + "\"\n";
        text += std::string("HitSound = \"hit_") + name + "\"\n";
    }
    return text;
}

Tkm_Model Barrel_Model() {
    Tkm_Model m = Box_Prop();
    m.nodes[0].name = "barrel";
    m.nodes[0].mesh = Box_Mesh(0.4f);
    m.nodes[0].material = 1;
    m.textures = {"barrel.mt"};
    m.body_desc = Physical_Body_Desc(15.0f, {1.0f, 1.0f, 1.0f}, 300);
    return m;
}

Tkm_Model Box_Prop() {
    Tkm_Model m;
    Tkm_Node n;
    n.name = "box";
    n.mesh = Box_Mesh(0.5f);
    n.hull = true;
    m.nodes.push_back(n);
    m.textures = {"crate.mt"};
    return m;
}

// parent is an index into the model's node list, with 0xFFFF for a root. The first child isn't set
// here; callers set it on the root.
Tkm_Node Compound_Node(const char* name, std::array<float, 3> at, float h, uint16_t parent) {
    Tkm_Node n;
    n.kind = 1;
    n.name = name;
    n.position = at;
    n.mesh = Box_Mesh(h);
    n.parent = parent;
    n.hull = true;
    return n;
}
// Links sit between a part and the part it carries: parent and child lead up and down, prev and
// next chain the links of one parent.
Tkm_Node Link_Node(const char* name, std::array<float, 3> at, uint16_t parent, uint16_t child,
                   uint16_t prev, uint16_t next) {
    Tkm_Node n;
    n.kind = 2;
    n.name = name;
    n.position = at;
    n.parent = parent;
    n.first_child = child;
    n.prev = prev;
    n.next = next;
    n.flags = 0;
    return n;
}

Tkm_Model Human_Model() {
    Tkm_Model m;
    // 0 torso; links 1 (head), 2 (arm_l), 3 (arm_r); parts 4, 5, 6.
    Tkm_Node torso = Compound_Node("torso", {0, 0, 1}, 0.3f, 0xFFFF);
    torso.first_child = 1;
    m.nodes.push_back(torso);
    // Parent 0, child 4, nothing before it and link 2 after it. The indices point ahead to nodes
    // added below, so inserting a node means renumbering them.
    m.nodes.push_back(Link_Node("neck", {0, 0, 1.4f}, 0, 4, 0xFFFF, 2));
    m.nodes.push_back(Link_Node("shoulder_l", {-0.4f, 0, 1.3f}, 0, 5, 1, 3));
    m.nodes.push_back(Link_Node("shoulder_r", {0.4f, 0, 1.3f}, 0, 6, 2, 0xFFFF));
    m.nodes.push_back(Compound_Node("head", {0, 0, 1.6f}, 0.15f, 1));
    m.nodes.push_back(Compound_Node("arm_l", {-0.6f, 0, 1.1f}, 0.1f, 2));
    m.nodes.push_back(Compound_Node("arm_r", {0.6f, 0, 1.1f}, 0.1f, 3));
    m.textures = {"skin.mt", "cloth.mt"};
    return m;
}

// torso and head are node names of Human_Model and have to stay the same in both.
std::string Human_Actions() {
    return "ACTIONS\n[Groups]\nName = LivingPart1\nAddTree = torso\nName = LivingPart2\n"
           "AddElement = head\n[States]\nName = walking\n";
}

Tkm_Model Car_Model() {
    Tkm_Model m;
    m.body_desc = Car_Body_Desc();
    Tkm_Node body = Compound_Node("body", {0, 0, 0.5f}, 1.0f, 0xFFFF);
    body.first_child = 1;
    m.nodes.push_back(body); // 0
    const float wx[4] = {-1, 1, -1, 1}, wy[4] = {1.5f, 1.5f, -1.5f, -1.5f};
    for (int i = 0; i < 4; ++i) {
        const char* names[4] = {"wheel_fl_link", "wheel_fr_link", "wheel_rl_link", "wheel_rr_link"};
        // Link i is node 1 + i and its wheel node 6 + i. For i = 1 that is node 2 with child 7,
        // previous 1 and next 3; for i = 3 the next is 5, the ground link.
        m.nodes.push_back(Link_Node(names[i], {wx[i], wy[i], 0.3f}, 0, uint16_t(6 + i),
                                    uint16_t(i == 0 ? 0xFFFF : i), uint16_t(i + 2)));
    }
    // 5: the ground link, last in the chain, without a child.
    m.nodes.push_back(Link_Node("Ground link", {0, 0, 0}, 0, 0xFFFF, 4, 0xFFFF));
    for (int i = 0; i < 4; ++i) {
        const char* names[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
        m.nodes.push_back(Compound_Node(names[i], {wx[i], wy[i], 0.3f}, 0.3f, uint16_t(1 + i)));
    }
    m.textures = {"car_body.mt", "glass.mt", "tyre.mt"};
    // Node 6 is the front left wheel; texture 3 is tyre.mt, counting from 1.
    m.nodes[6].mesh = Box_Mesh(0.3f, {0, 0, 0}, 3);
    return m;
}

Tkm_Model Door_Model() {
    Tkm_Model m;
    Tkm_Node frame = Compound_Node("frame", {0, 0, 1}, 1.0f, 0xFFFF);
    frame.first_child = 1;
    m.nodes.push_back(frame);
    m.nodes.push_back(Link_Node("door_joint", {0.5f, 0, 1}, 0, 2, 0xFFFF, 0xFFFF));
    Tkm_Node door = Compound_Node("door", {1.0f, 0, 1}, 0.5f, 1);
    // Keys, poses and blending together make Element write all three optional blocks of kind 1;
    // the lamp's keys do the same for kind 3.
    door.keys = 3;
    door.poses = 2;
    door.blending = true;
    m.nodes.push_back(door);
    Tkm_Node sign;
    sign.kind = 7;
    sign.name = "sign";
    sign.text = "Exit";
    sign.mesh = Box_Mesh(0.1f, {0, 0, 2}, 2);
    m.nodes.push_back(sign);
    Tkm_Node lamp;
    lamp.kind = 3;
    lamp.name = "lamp";
    lamp.position = {0, 0, 2.5f};
    lamp.halo = "halo.mt";
    lamp.light_flags = 0x10000 | 0x800000;
    lamp.keys = 2;
    m.nodes.push_back(lamp);
    m.textures = {"wood.mt", "sign.mt"};
    return m;
}

Tkm_Model Hinged_Door_Model() {
    Tkm_Model m;
    Tkm_Node door;
    door.name = "door";
    door.mesh = Box_Mesh(1.0f);
    for (auto& p : door.mesh.points)
        p = {p[0] * 0.05f, p[1] * 0.5f, p[2]};
    door.hull = true;
    m.nodes.push_back(door);
    Tkm_Node hinge;
    hinge.name = "hinge";
    hinge.position = {0, -0.5f, 0};
    hinge.mesh = Box_Mesh(0.01f);
    m.nodes.push_back(hinge);
    m.body_desc = Physical_Body_Desc(30.0f, {2.0f, 2.0f, 0.5f}, 500);
    m.textures = {"wood.mt"};
    return m;
}

// Writes one box in an older layout than Tkm_Bytes, with points as full floats and 32-bit indices.
// oldest_code selects the header code and the longer face record, and the two must go together.
std::vector<uint8_t> Oldest_Box_Bytes(bool oldest_code, uint32_t face_texture,
                                      const std::vector<std::string>& textures) {
    Out o;
    o.Raw("TKMM");
    o.U32(oldest_code ? 0x01300500 : 0x01300501);
    o.Str("old title");
    o.U32(1); // nodes
    o.U8(1);  // geometry
    o.Str("crate");
    const Tkm_Mesh m = Box_Mesh(0.5f);
    // The counts 8, 8 and 12 are those of Box_Mesh and are written as constants.
    o.U32(8);
    for (const auto& p : m.points)
        o.Vec(p[0], p[1], p[2]);
    o.U32(8);
    for (int i = 0; i < 8; ++i) {
        // Texture coordinates follow the x and y bits of the corner: corner 3 gets 256, 256.
        o.F32(float(i & 1) * 256.0f), o.F32(float((i >> 1) & 1) * 256.0f);
        for (int k = 0; k < 4; ++k)
            o.U32(0);
        o.U32(uint32_t(i));
        o.Vec(0, 0, 1);
    }
    o.U32(12);
    for (const Tkm_Triangle& t : m.triangles) {
        o.U32(0);
        o.U32(face_texture);
        // The oldest form has 4, 1 and 24 more bytes in three places, so a face takes 51 bytes
        // instead of 22.
        if (oldest_code)
            o.U32(0);
        o.U8(0);
        if (oldest_code)
            o.U8(0);
        o.U32(t.v[0]), o.U32(t.v[1]), o.U32(t.v[2]);
        if (oldest_code)
            for (int k = 0; k < 6; ++k)
                o.U32(0);
        o.U8(1);
    }
    o.Vec(0, 0, 2); // node position
    o.Identity(true);
    o.Vec(0, 0, 0), o.Identity(false), o.Vec(0.5f, 0.5f, 0.5f); // oriented box
    o.U32(0);                                                   // element flags
    o.U32(uint32_t(textures.size()));
    for (const std::string& t : textures)
        o.Str(t);
    return o.b;
}

} // namespace writers
