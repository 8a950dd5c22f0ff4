// Meshes of the demo's models built from shapes: every face has its own vertices with its face
// normal (or smooth normals round a cylinder) and its texture coordinates, every triangle its
// face normal and plane, so that the models are lit and culled by the side seen. Points are
// shared by position, so that a hull over a shape's corners stays the shape's.
#pragma once

#include "writers/model_writer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace writers {

using Point3 = std::array<float, 3>;
using Uv = std::array<float, 2>;

// A rectangle of a texture in texture units (0..1): left, top, right, bottom.
struct Uv_Rect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
// The rectangle of texels [x0, x1) x [y0, y1) of a size x size texture, half a texel in.
Uv_Rect Texel_Rect(int x0, int y0, int x1, int y1, int size = 256);

// The faces of a box, in the order Box takes their rectangles.
enum Box_Face : uint8_t { FACE_PX, FACE_NX, FACE_PY, FACE_NY, FACE_PZ, FACE_NZ };

struct Mesh_Builder {
    Tkm_Mesh mesh;

    // The point at a position (an existing one when the position is already there).
    uint16_t Point(const Point3& p);
    // A vertex on a point with its texture coordinates and normal (unit).
    uint16_t Vertex(const Point3& p, const Uv& uv, const Point3& normal);
    // A planar convex face of three or more corners, counter-clockwise seen from its front, of
    // one texture (1-based); its normal is the face's.
    void Face(const std::vector<Point3>& corners, const std::vector<Uv>& uv, uint16_t texture,
              bool two_sided = false);
    // The same with one normal per corner (a smooth surface).
    void Smooth_Face(const std::vector<Point3>& corners, const std::vector<Uv>& uv,
                     const std::vector<Point3>& normals, uint16_t texture);
    // A quad mapped onto a rectangle: corners counter-clockwise from the lower left as seen
    // from the front (lower left, lower right, upper right, upper left).
    void Quad(const Point3& a, const Point3& b, const Point3& c, const Point3& d, const Uv_Rect& r,
              uint16_t texture, bool two_sided = false);
    // An axis-aligned box, each face mapped onto its rectangle (seen from outside: left to
    // right, top to bottom; the top's "up" is +x); faces with an empty rectangle (u0 == u1)
    // are left out.
    void Box(const Point3& lo, const Point3& hi, const std::array<Uv_Rect, 6>& faces,
             uint16_t texture);
    void Box(const Point3& lo, const Point3& hi, const Uv_Rect& all, uint16_t texture) {
        Box(lo, hi, {all, all, all, all, all, all}, texture);
    }
    // A frustum round the z axis through (cx, cy): `sides` faces from z0 (radius r0) to z1
    // (radius r1), smooth, the side mapped once round in u; with caps when asked.
    void Frustum(float cx, float cy, float z0, float z1, float r0, float r1, int sides,
                 const Uv_Rect& side, uint16_t texture, bool bottom_cap, bool top_cap,
                 const Uv_Rect& cap = {});
    // A cylinder round the y axis through (cx, cz) from y0 to y1 (a wheel): its tread smooth,
    // its two ends flat and mapped onto `end`.
    void Wheel(float cx, float cz, float y0, float y1, float radius, int sides,
               const Uv_Rect& tread, const Uv_Rect& end, uint16_t texture);
    // Appends another builder's mesh moved by `offset` (its texture numbers kept).
    void Append(const Tkm_Mesh& other, const Point3& offset = {0, 0, 0});
};

// Gives an existing mesh (a box of the model writer) vertices of its own on every face: each
// face's corners take the face's normal and the texture coordinates uv(face, point) (face: the
// dominant axis of its normal), the points stay as they are. Its faces' normals and planes are
// set.
void Split_Faces(Tkm_Mesh& mesh, const std::function<Uv(Box_Face face, const Point3& p)>& uv);
// Texture coordinates of a point on a face of the box lo..hi mapped onto that face's rectangle
// (the orientation of Mesh_Builder::Box).
Uv Box_Face_Uv(Box_Face face, const Point3& p, const Point3& lo, const Point3& hi,
               const Uv_Rect& r);
// The box that bounds the mesh's points.
void Mesh_Bounds(const Tkm_Mesh& mesh, Point3& lo, Point3& hi);
// Gives the node a hull of the box lo..hi over eight points of its own appended to its mesh
// (none of its triangles uses them). A part is drawn only with a hull, so a part that shows
// without standing in the way takes a small one inside what it shows.
void Add_Hull_Box(Tkm_Node& node, const Point3& lo, const Point3& hi);

} // namespace writers
