// Meshes built from shapes (mesh_builder.h).
#include "writers/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace writers {

namespace {

// Turns corner lists into indexed triangles with texture coordinates, byte normals and plane
// distances. The shape methods only compute corners and hand them to Smooth_Face, directly or
// through Face, which makes vertices through Vertex and Point and then fans triangles over them.
// All of them append to the one mesh of the builder, so shapes can be added in sequence and
// earlier indices stay valid. The free functions at the end work on finished meshes or nodes.
// Indices are 16 bits wide, which bounds the points and vertices a mesh can hold.
constexpr float PI = 3.14159265f;

Point3 Sub(const Point3& a, const Point3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Point3 Cross(const Point3& a, const Point3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero-length vector gives +z instead of a division by zero. Smooth_Face relies on this exact
// value to recognise a degenerate first triangle.
Point3 Unit(const Point3& a) {
    const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return l > 0 ? Point3{a[0] / l, a[1] / l, a[2] / l} : Point3{0, 0, 1};
}
// Components must lie in -1..1: 1 becomes 127, and a longer vector could leave the range of a
// signed byte.
std::array<int8_t, 3> Normal_Bytes(const Point3& n) {
    return {int8_t(std::lround(n[0] * 127)), int8_t(std::lround(n[1] * 127)),
            int8_t(std::lround(n[2] * 127))};
}
// Fixed point with 4096 steps to one texture width: 0.5 becomes 2048. The clamp holds repeats
// beyond about 8 widths at the limit instead of letting them wrap to the other sign.
int16_t Uv_Word(float t) {
    return int16_t(std::clamp(std::lround(t * 4096.0f), -32767L, 32767L));
}

// The plane of a triangle in the writer's stored form.
void Set_Plane(Tkm_Triangle& t, const Point3& normal, const Point3& on) {
    // The distance is taken along the rounded byte normal, not the exact one, so that it agrees
    // with the normal stored beside it.
    const std::array<int8_t, 3> n = Normal_Bytes(normal);
    float d = 0;
    for (int a = 0; a < 3; ++a) {
        t.normal[a] = n[size_t(a)];
        d += float(n[size_t(a)]) * on[size_t(a)] * 1024;
    }
    // Dividing by 127 undoes the byte scale and leaves 1024 steps to a unit: normal +z through a
    // point at z = 2 gives 127 * 2 * 1024 / 127 = 2048. The distance must stay below 32 units to
    // fit the 16 bits.
    t.plane = int16_t(std::lround(d / 127));
}

} // namespace

// The inset keeps filtered sampling from reaching the neighbouring texels. A rectangle one texel
// wide collapses to u0 == u1, which Box takes as a face to leave out.
Uv_Rect Texel_Rect(int x0, int y0, int x1, int y1, int size) {
    const float s = float(size);
    return {(float(x0) + 0.5f) / s, (float(y0) + 0.5f) / s, (float(x1) - 0.5f) / s,
            (float(y1) - 0.5f) / s};
}

// A linear search with exact float comparison: positions that differ by rounding become separate
// points, and the cost of building grows with the square of the point count.
uint16_t Mesh_Builder::Point(const Point3& p) {
    for (size_t i = 0; i < mesh.points.size(); ++i)
        if (mesh.points[i] == p)
            return uint16_t(i);
    mesh.points.push_back(p);
    return uint16_t(mesh.points.size() - 1);
}

// Adds a new vertex even where an equal one exists, so that faces meeting at a point keep their
// own normals. The point, uv and normal lists grow together and share one index.
uint16_t Mesh_Builder::Vertex(const Point3& p, const Uv& uv, const Point3& normal) {
    const uint16_t point = Point(p);
    mesh.vertex_points.push_back(point);
    mesh.uv.push_back({Uv_Word(uv[0]), Uv_Word(uv[1])});
    mesh.normals.push_back(Normal_Bytes(normal));
    return uint16_t(mesh.vertex_points.size() - 1);
}

// Needs one uv per corner, and one normal per corner or none at all; with none, every corner takes
// the face normal. Fewer than three corners add nothing.
void Mesh_Builder::Smooth_Face(const std::vector<Point3>& c, const std::vector<Uv>& uv,
                               const std::vector<Point3>& normals, uint16_t texture) {
    if (c.size() < 3)
        return;
    Point3 face = Unit(Cross(Sub(c[1], c[0]), Sub(c[2], c[0])));
    // When the first two corners coincide, as in a frustum with r0 = 0, their cross product is
    // zero and Unit answers +z. The normal is then taken from corners 1, 2 and 3. The test for
    // equal corners keeps a face that really looks up from being recomputed.
    if (c.size() > 3 && face == Point3{0, 0, 1} && c[1] == c[0])
        face = Unit(Cross(Sub(c[2], c[1]), Sub(c[3], c[1])));
    std::vector<uint16_t> v;
    for (size_t i = 0; i < c.size(); ++i)
        v.push_back(Vertex(c[i], uv[i], normals.empty() ? face : normals[i]));
    // Every triangle starts at corner 0, so n corners give n - 2 triangles: five give (0,1,2),
    // (0,2,3), (0,3,4). This covers the face properly only when it is convex.
    for (size_t i = 1; i + 1 < c.size(); ++i) {
        Tkm_Triangle t{{v[0], v[i], v[i + 1]}, texture};
        // A fan's triangle may have two equal corners (a frustum closing to a point): its own
        // normal comes from the face.
        Set_Plane(t, face, c[0]);
        mesh.triangles.push_back(t);
    }
}

void Mesh_Builder::Face(const std::vector<Point3>& c, const std::vector<Uv>& uv, uint16_t texture,
                        bool two_sided) {
    const size_t first = mesh.triangles.size();
    Smooth_Face(c, uv, {}, texture);
    // Only the triangles just added are marked; those of earlier faces keep their setting.
    for (size_t i = first; i < mesh.triangles.size(); ++i)
        mesh.triangles[i].two_sided = two_sided;
}

void Mesh_Builder::Quad(const Point3& a, const Point3& b, const Point3& c, const Point3& d,
                        const Uv_Rect& r, uint16_t texture, bool two_sided) {
    // v grows downwards in the texture, so the lower corners take v1 and the upper ones v0.
    Face({a, b, c, d}, {{r.u0, r.v1}, {r.u1, r.v1}, {r.u1, r.v0}, {r.u0, r.v0}}, texture,
         two_sided);
}

Uv Box_Face_Uv(Box_Face face, const Point3& p, const Point3& lo, const Point3& hi,
               const Uv_Rect& r) {
    const auto f = [&](int axis, bool reverse) {
        const float span = hi[size_t(axis)] - lo[size_t(axis)];
        // A box flat along this axis gives 0 before the reversal, instead of dividing by zero.
        // Points outside the box are not clamped and map outside the rectangle.
        const float t = span > 0 ? (p[size_t(axis)] - lo[size_t(axis)]) / span : 0.0f;
        return reverse ? 1.0f - t : t;
    };
    float s = 0, t = 0;
    switch (face) {
    // For y from 0 to 2, a point at y = 0.5 on this face gets s = 0.25, and one at the top z gets
    // t = 0, the rectangle's upper edge.
    case FACE_PX:
        s = f(1, false), t = f(2, true);
        break;
    case FACE_NX:
        s = f(1, true), t = f(2, true);
        break;
    case FACE_PY:
        s = f(0, true), t = f(2, true);
        break;
    case FACE_NY:
        s = f(0, false), t = f(2, true);
        break;
    case FACE_PZ:
        s = f(1, true), t = f(0, true);
        break;
    case FACE_NZ:
        s = f(1, false), t = f(0, false);
        break;
    }
    return {r.u0 + (r.u1 - r.u0) * s, r.v0 + (r.v1 - r.v0) * t};
}

void Mesh_Builder::Box(const Point3& lo, const Point3& hi, const std::array<Uv_Rect, 6>& faces,
                       uint16_t texture) {
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    // The rows follow the order of Box_Face, because the row index is cast to it below. Each row
    // runs counter-clockwise seen from outside, which makes the computed normals point outwards as
    // long as lo is below hi on every axis.
    const std::vector<Point3> corners[6] = {
        {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, // +x
        {{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}}, // -x
        {{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}}, // +y
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, // -y
        {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, // +z
        {{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}}, // -z
    };
    for (int f = 0; f < 6; ++f) {
        const Uv_Rect& r = faces[size_t(f)];
        if (r.u0 == r.u1)
            continue;
        std::vector<Uv> uv;
        for (const Point3& p : corners[f])
            uv.push_back(Box_Face_Uv(Box_Face(f), p, lo, hi, r));
        Face(corners[f], uv, texture);
    }
}

void Mesh_Builder::Frustum(float cx, float cy, float z0, float z1, float r0, float r1, int sides,
                           const Uv_Rect& side, uint16_t texture, bool bottom_cap, bool top_cap,
                           const Uv_Rect& cap) {
    // The z part of the side normal for a radial part of 1: radii 2 and 1 over a height of 1 give
    // slope 1, a normal leaning 45 degrees upwards. The lower bound on the height avoids a
    // division by zero.
    const float slope = (r0 - r1) / std::max(z1 - z0, 1e-6f);
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * PI * float(i) / float(sides),
                    a1 = 2 * PI * float(i + 1) / float(sides);
        const auto at = [&](float a, float r, float z) -> Point3 {
            return {cx + r * std::cos(a), cy + r * std::sin(a), z};
        };
        const auto normal = [&](float a) { return Unit({std::cos(a), std::sin(a), slope}); };
        const float u0 = side.u0 + (side.u1 - side.u0) * float(i) / float(sides);
        const float u1 = side.u0 + (side.u1 - side.u0) * float(i + 1) / float(sides);
        std::vector<Point3> c = {at(a0, r0, z0), at(a1, r0, z0), at(a1, r1, z1), at(a0, r1, z1)};
        std::vector<Uv> uv = {{u0, side.v1}, {u1, side.v1}, {u1, side.v0}, {u0, side.v0}};
        std::vector<Point3> n = {normal(a0), normal(a1), normal(a1), normal(a0)};
        // Both upper corners would fall on the tip, so the fourth is dropped from all three lists,
        // leaving one triangle per side.
        if (r1 <= 0) { // a cone: its tip once
            c.pop_back(), uv.pop_back(), n.pop_back();
        }
        Smooth_Face(c, uv, n, texture);
    }
    const auto disc = [&](float z, float r, bool up) {
        std::vector<Point3> c;
        std::vector<Uv> uv;
        for (int i = 0; i < sides; ++i) {
            // Walking the circle backwards turns the bottom cap's normal downwards.
            const int k = up ? i : sides - 1 - i;
            const float a = 2 * PI * float(k) / float(sides);
            c.push_back({cx + r * std::cos(a), cy + r * std::sin(a), z});
            // The circle is inscribed in the cap rectangle: its centre maps to the middle, and
            // cosine 1 reaches u1.
            uv.push_back({cap.u0 + (cap.u1 - cap.u0) * 0.5f * (1 + std::cos(a)),
                          cap.v0 + (cap.v1 - cap.v0) * 0.5f * (1 + std::sin(a))});
        }
        Face(c, uv, texture);
    };
    if (bottom_cap && r0 > 0)
        disc(z0, r0, false);
    if (top_cap && r1 > 0)
        disc(z1, r1, true);
}

void Mesh_Builder::Wheel(float cx, float cz, float y0, float y1, float radius, int sides,
                         const Uv_Rect& tread, const Uv_Rect& end, uint16_t texture) {
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * PI * float(i) / float(sides),
                    a1 = 2 * PI * float(i + 1) / float(sides);
        const auto at = [&](float a, float y) -> Point3 {
            return {cx + radius * std::cos(a), y, cz + radius * std::sin(a)};
        };
        const auto n = [](float a) -> Point3 { return {std::cos(a), 0, std::sin(a)}; };
        const float v0 = tread.v0 + (tread.v1 - tread.v0) * float(i) / float(sides);
        const float v1 = tread.v0 + (tread.v1 - tread.v0) * float(i + 1) / float(sides);
        // Counter-clockwise seen from outside: along the circle from a0 to a1 goes round y.
        Smooth_Face({at(a0, y1), at(a1, y1), at(a1, y0), at(a0, y0)},
                    {{tread.u0, v0}, {tread.u0, v1}, {tread.u1, v1}, {tread.u1, v0}},
                    {n(a0), n(a1), n(a1), n(a0)}, texture);
    }
    for (int side = 0; side < 2; ++side) {
        std::vector<Point3> c;
        std::vector<Uv> uv;
        for (int i = 0; i < sides; ++i) {
            // Increasing angles run from x to z, which faces -y and suits the end at y0; the end
            // at y1 takes the reverse order.
            const int k = side ? i : sides - 1 - i;
            const float a = 2 * PI * float(k) / float(sides);
            c.push_back({cx + radius * std::cos(a), side ? y0 : y1, cz + radius * std::sin(a)});
            // The sine is subtracted so that the highest z lands on v0. Both ends use the same
            // mapping, so the picture appears mirrored on the y1 end.
            uv.push_back({end.u0 + (end.u1 - end.u0) * 0.5f * (1 + std::cos(a)),
                          end.v0 + (end.v1 - end.v0) * 0.5f * (1 - std::sin(a))});
        }
        Face(c, uv, texture);
    }
}

// The other mesh must not be this builder's own, since its lists are read while this mesh grows.
// Moved points merge with existing ones at the same position.
void Mesh_Builder::Append(const Tkm_Mesh& other, const Point3& offset) {
    std::vector<uint16_t> vertices;
    // A mesh without a vertex list uses its points as vertices, one to one. Missing texture
    // coordinates become 0 and missing normals +z.
    const size_t count =
        other.vertex_points.empty() ? other.points.size() : other.vertex_points.size();
    for (size_t i = 0; i < count; ++i) {
        const uint16_t point = other.vertex_points.empty() ? uint16_t(i) : other.vertex_points[i];
        const Point3& p = other.points[point];
        const uint16_t moved = Point({p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]});
        mesh.vertex_points.push_back(moved);
        mesh.uv.push_back(i < other.uv.size() ? other.uv[i] : std::array<int16_t, 2>{0, 0});
        mesh.normals.push_back(i < other.normals.size() ? other.normals[i]
                                                        : std::array<int8_t, 3>{0, 0, 127});
        vertices.push_back(uint16_t(mesh.vertex_points.size() - 1));
    }
    for (Tkm_Triangle t : other.triangles) {
        // Triangles arrive with the other mesh's vertex numbers and are translated through the
        // table filled above.
        for (uint16_t& v : t.v)
            v = vertices[v];
        mesh.triangles.push_back(t);
    }
    // The copied planes still hold distances from before the move.
    Set_Face_Normals(mesh);
}

// A mesh without points gives a zero box at the origin. Points that no triangle uses count too,
// including those added by Add_Hull_Box.
void Mesh_Bounds(const Tkm_Mesh& mesh, Point3& lo, Point3& hi) {
    lo = hi = mesh.points.empty() ? Point3{0, 0, 0} : mesh.points[0];
    for (const Point3& p : mesh.points)
        for (size_t a = 0; a < 3; ++a)
            lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
}

void Add_Hull_Box(Tkm_Node& n, const Point3& lo, const Point3& hi) {
    const uint16_t base = uint16_t(n.mesh.points.size());
    // Bits 0, 1 and 2 of the index choose the high side in x, y and z: corner 5 is high x, low y,
    // high z. The order has to match the corner numbering of Box_Mesh, whose triangles are reused
    // below. The points are pushed directly, since sharing through a search would break the run
    // starting at base.
    for (int i = 0; i < 8; ++i)
        n.mesh.points.push_back(
            {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
    const Tkm_Mesh box = Box_Mesh(1.0f);
    for (const Tkm_Triangle& t : box.triangles)
        n.hull_faces.push_back(
            {uint16_t(base + t.v[0]), uint16_t(base + t.v[1]), uint16_t(base + t.v[2])});
    n.hull = true;
}

void Split_Faces(Tkm_Mesh& mesh, const std::function<Uv(Box_Face, const Point3&)>& uv) {
    Tkm_Mesh out;
    out.points = mesh.points;
    // Keyed by old index and box face, so the two triangles of one side share corners while
    // different sides do not: a box of 8 points ends with 8 * 3 = 24 vertices.
    std::map<std::pair<uint16_t, int>, uint16_t> made;
    for (Tkm_Triangle t : mesh.triangles) {
        const Point3 n = Unit(Cross(Sub(mesh.points[t.v[1]], mesh.points[t.v[0]]),
                                    Sub(mesh.points[t.v[2]], mesh.points[t.v[0]])));
        const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
        // On a tie x wins over y and y over z. A triangle without area has the fallback normal and
        // counts as +z.
        const Box_Face face = ax >= ay && ax >= az ? (n[0] > 0 ? FACE_PX : FACE_NX)
                              : ay >= az           ? (n[1] > 0 ? FACE_PY : FACE_NY)
                                                   : (n[2] > 0 ? FACE_PZ : FACE_NZ);
        for (uint16_t& v : t.v) {
            const auto key = std::make_pair(v, int(face));
            auto it = made.find(key);
            if (it == made.end()) {
                out.vertex_points.push_back(v);
                const Uv tc = uv(face, mesh.points[v]);
                out.uv.push_back({Uv_Word(tc[0]), Uv_Word(tc[1])});
                out.normals.push_back(Normal_Bytes(n));
                it = made.emplace(key, uint16_t(out.vertex_points.size() - 1)).first;
            }
            v = it->second;
        }
        out.triangles.push_back(t);
    }
    Set_Face_Normals(out);
    mesh = std::move(out);
}

} // namespace writers
