// Screen-space helpers and world debug shapes of RenderDevice (drawn through the drawing
// device's 2D and polygon operations).
#include "render/draw2d.h"

#include "render/render_device.h"
#include "sys/font_raster.h"

#include <cmath>

namespace {

// Lets the drawing methods take a null colour pointer. The result is either the caller's own array
// or DEFAULT_COLOR, so it is read as four floats and never freed.
const float* Color_Or_Default(const float* color) {
    return color ? color : DEFAULT_COLOR;
}

// Needs four readable floats in the order red, green, blue, alpha. The pointer is not tested here,
// which is why callers pass it through Color_Or_Default first.
void Set_Vertex_Color(Screen_Vertex_2D& v, const float* color) {
    v.red = color[0], v.green = color[1], v.blue = color[2], v.alpha = color[3];
}

// The format of the flat debug shapes: kind 4, no texture, colour from attribute 0 (red,
// green, blue at 0..2), alpha from attribute 3.
constexpr uint32_t DEBUG_SHAPE_FORMAT = 0x03001F04;

// u along the plane perpendicular to n: the world z axis made perpendicular to n, or the
// world y axis when n points straight up or down.
void Plane_Axes(const Vector3D& n, Vector3D& u, Vector3D& w) {
    const Vector3D nn = n.Normalized();
    // A normal within 0.001 of vertical has almost no z left after the projection, so normalising
    // the remainder would give no stable direction. The y axis takes over there: n = (0, 0, 2)
    // gives u = (0, 1, 0).
    if (std::fabs(std::fabs(n.z) - n.Length()) <= 0.001f)
        u = Vector3D(0, 1, 0) - nn * nn.y;
    else
        u = Vector3D(0, 0, 1) - nn * nn.z;
    u = u.Normalized();
    // The cross product is normalised as well because n may have any length; Draw_Cone_3D passes
    // its full axis. Both results are therefore unit vectors and callers can scale them by a
    // radius directly.
    w = u.Cross(n).Normalized();
}

} // namespace

// Draws a textured square centred on p, with s as half its side. Only the position and depth of p
// are used; its texture coordinates and colour are replaced.
void RenderDevice::Draw_Point_2D(const Screen_Vertex_2D& p, float s, double turn,
                                 const float* color) {
    // The turn counts eighths of a circle. At 0 the corners lie at plus and minus s on both axes;
    // at 1 (45 degrees) c and d are both 0.707 s, so the corners sit 1.414 s straight above,
    // right, below and left of p.
    const double a = turn * 0.785398163397448;
    const float c = float(s * std::cos(a)), d = float(s * std::sin(a));
    const float* col = Color_Or_Default(color);
    Screen_Vertex_2D v[4];
    const float xs[4] = {p.x + d - c, p.x + d + c, p.x - d + c, p.x - d - c};
    const float ys[4] = {p.y - d - c, p.y + d - c, p.y + d + c, p.y - d + c};
    const float us[4] = {current.u0, current.u1, current.u1, current.u0};
    const float vs[4] = {current.v0, current.v0, current.v1, current.v1};
    for (int i = 0; i < 4; ++i) {
        v[i].x = xs[i], v[i].y = ys[i], v[i].depth = p.depth;
        v[i].u = us[i], v[i].v = vs[i];
        Set_Vertex_Color(v[i], col);
    }
    Draw_Polygon_2D(v, 4);
}

void RenderDevice::Compute_Ellipsoid_Outline(Ellipsoid_Outline& e) const {
    // Each radius-scaled axis seen through the view rotation; the outline's half extents are
    // the lengths of their horizontal and vertical components, the shear their correlation.
    float hh = 0, vv = 0, hv = 0;
    // Only the rotation of the view is applied, so the outline depends neither on the ellipsoid's
    // position nor on perspective. Scaled axes seen as (3, 0), (0, 4) and (0, 0) give half extents
    // 3 and 4 and shear 0.
    for (int i = 0; i < 3; ++i) {
        Vector3D a = e.axes[i] * e.radii[i];
        a.Rotate(camera.view);
        hh += a.x * a.x;
        vv += a.y * a.y;
        hv += a.x * a.y;
    }
    e.half_x = std::sqrt(hh);
    e.half_y = std::sqrt(vv);
    // The quotient lies between -1 and 1 apart from rounding. An outline with no width or no
    // height gets shear 0 instead of a division by zero.
    e.shear = (e.half_x > 0 && e.half_y > 0) ? hv / (e.half_x * e.half_y) : 0.0f;
}

void RenderDevice::Draw_Ellipsoid_Outline_2D(const Ellipsoid_Outline& e, const Screen_Vertex_2D& p,
                                             float scale, const float* color) {
    // The shear slides the two horizontal edges in opposite directions by a share of the scaled
    // half height. With half extents 4 and 2, shear 0.5 and scale 10, the edge at p.y - 20 runs
    // from p.x - 50 to p.x + 30, and the one at p.y + 20 from p.x - 30 to p.x + 50.
    const float hx = e.half_x * scale, hy = e.half_y * scale, sh = e.shear * hy;
    const float* col = Color_Or_Default(color);
    Screen_Vertex_2D v[4];
    const float xs[4] = {p.x - hx - sh, p.x + hx - sh, p.x + hx + sh, p.x - hx + sh};
    const float ys[4] = {p.y - hy, p.y - hy, p.y + hy, p.y + hy};
    for (int i = 0; i < 4; ++i) {
        v[i].x = xs[i], v[i].y = ys[i], v[i].depth = p.depth;
        v[i].u = i == 0 || i == 3 ? current.u0 : current.u1;
        v[i].v = i < 2 ? current.v0 : current.v1;
        Set_Vertex_Color(v[i], col);
    }
    Draw_Polygon_2D(v, 4);
}

// Here x, y and depth of the input hold a point in space, which Project_Point turns into the
// screen position. Counts outside 3 to SCREEN_POLYGON_MAX draw nothing, which also keeps the local
// array within bounds.
void RenderDevice::Draw_Polygon_Projected(const Screen_Vertex_2D* vertices, int count) {
    if (count < 3 || count > SCREEN_POLYGON_MAX)
        return;
    Screen_Vertex_2D v[SCREEN_POLYGON_MAX];
    for (int i = 0; i < count; ++i) {
        Vector3D s;
        // One vertex with a negative answer drops the whole polygon; nothing is clipped, and
        // nothing has been drawn yet at this point.
        if (Project_Point(Vector3D(vertices[i].x, vertices[i].y, vertices[i].depth), s) < 0)
            return;
        // The whole vertex is copied first to carry over texture coordinates and colour, then its
        // position is overwritten.
        v[i] = vertices[i];
        v[i].x = s.x, v[i].y = s.y, v[i].depth = s.z;
    }
    Draw_Polygon_2D(v, count);
}

void RenderDevice::Draw_Line_2D(const Screen_Vertex_2D& from, const Screen_Vertex_2D& to,
                                float width, float unused, const float* color) {
    // dy is taken with the opposite sign to dx, so (dy, dx) is perpendicular to the line. From (0,
    // 0) to (10, 0) with width 2 the offset is (0, 2), which makes the strip 4 thick: width is the
    // distance from the centre line to each edge.
    const float dx = to.x - from.x, dy = from.y - to.y;
    const float len2 = dx * dx + dy * dy;
    // Two equal end points give k = 0, so the four corners collapse into one point without a
    // division by zero.
    const float k = len2 > 0 ? 1.0f / std::sqrt(len2) : 0.0f;
    const float ox = width * k * dy, oy = width * k * dx;
    const float* col = Color_Or_Default(color);
    const float u = (current.u0 + current.u1) * 0.5f;
    Screen_Vertex_2D v[4] = {from, to, to, from};
    // Both ends on one side, then both on the other in reverse, so the corners follow the outline
    // without crossing. The texture's v range spans the thickness while u stays at the middle
    // column.
    const float sign[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        v[i].x += sign[i] * ox;
        v[i].y += sign[i] * oy;
        v[i].u = u;
        v[i].v = i < 2 ? current.v0 : current.v1;
        Set_Vertex_Color(v[i], col);
    }
    Draw_Polygon_2D(v, 4);
}

void RenderDevice::Draw_Line_3D(const Vector3D& from, const Vector3D& to, const float* color) {
    Screen_Vertex_2D a, b;
    a.x = from.x, a.y = from.y, a.depth = from.z;
    b.x = to.x, b.y = to.y, b.depth = to.z;
    Draw_Line_2D(a, b, 0.5f, 0.5f, color);
}

void RenderDevice::Draw_Pyramid_3D(const Vector3D& p, float size, float height,
                                   const float* color) {
    // The base corners lie on the x and y directions through p, so size is the diagonal of the
    // base, not its side.
    const float e = size * 0.5f;
    const Vector3D corners[4] = {Vector3D(p.x + e, p.y, p.z), Vector3D(p.x, p.y + e, p.z),
                                 Vector3D(p.x - e, p.y, p.z), Vector3D(p.x, p.y - e, p.z)};
    const Vector3D apex(p.x, p.y, p.z + height);
    for (int i = 0; i < 4; ++i) {
        Draw_Line_3D(corners[i], corners[(i + 1) % 4], color);
        Draw_Line_3D(corners[i], apex, color);
    }
}

namespace {

// A small ring of flat-coloured nodes over caller storage.
struct Debug_Ring {
    // The nodes point into this same object, so a ring must stay where it was built: a copy would
    // still refer to the original. There is room for at most four points.
    Device_Vertex vertices[4];
    Vertex_Ring_Node nodes[4];
    void Build(const Vector3D* points, int count, const float* color) {
        for (int i = 0; i < count; ++i) {
            vertices[i] = Device_Vertex();
            vertices[i].x = points[i].x, vertices[i].y = points[i].y, vertices[i].z = points[i].z;
            vertices[i].stamp = 0;
            nodes[i] = Vertex_Ring_Node();
            nodes[i].vertex = &vertices[i];
            nodes[i].next = &nodes[(i + 1) % count];
            for (int k = 0; k < 4; ++k)
                nodes[i].attributes[k] = color[k];
        }
    }
};

// Draws a debug shape of 24 segments around an axis, clipped: corners(e, previous, points)
// writes the corners of the segment between the unit directions `previous` and `e` (across
// the axis, one 24th of a turn apart) and answers their number (3 or 4).
template <class Corners>
void Draw_Segments_Around(RenderDevice& device, const Vector3D& axis, const float* color,
                          Corners corners) {
    Vector3D u, w;
    Plane_Axes(axis, u, w);
    Polygon_Format format;
    format.flags = DEBUG_SHAPE_FORMAT;
    // Unit direction u is angle 0, and step 24 comes back to it after a full turn, which closes
    // the shape.
    Vector3D previous = u;
    for (int i = 1; i <= 24; ++i) {
        const float a = float(i) * 2.0f * MATH_PI / 24.0f;
        const Vector3D e = u * std::cos(a) + w * std::sin(a);
        Vector3D points[4];
        const int count = corners(e, previous, points);
        Debug_Ring ring;
        ring.Build(points, count, color);
        // A null result means nothing of the segment is left to draw. The ring lives only for this
        // pass of the loop, so the clipped polygon is drawn at once.
        if (Vertex_Ring_Node* clipped = device.Clip_Polygon(&ring.nodes[0], 15, nullptr))
            device.Draw_Polygon(clipped, format, 0);
        previous = e;
    }
}

} // namespace

void RenderDevice::Draw_Triangle_3D(const float* xy, float z, const float* color) {
    const float* col = Color_Or_Default(color);
    const Vector3D points[3] = {Vector3D(xy[0], xy[1], z), Vector3D(xy[2], xy[3], z),
                                Vector3D(xy[4], xy[5], z)};
    Debug_Ring ring;
    ring.Build(points, 3, col);
    Polygon_Format format;
    format.flags = DEBUG_SHAPE_FORMAT;
    Draw_Polygon(&ring.nodes[0], format, 0);
}

// Each segment is a quad between the two radii. The length of the normal has no influence on the
// size, since the directions around it are unit vectors.
void RenderDevice::Draw_Ring_3D(const Vector3D& center, const Vector3D& normal, float inner,
                                float outer, const float* color) {
    Draw_Segments_Around(*this, normal, Color_Or_Default(color),
                         [&](const Vector3D& e, const Vector3D& previous, Vector3D* points) {
                             points[0] = center + e * inner, points[1] = center + e * outer;
                             points[2] = center + previous * outer;
                             points[3] = center + previous * inner;
                             return 4;
                         });
}

void RenderDevice::Draw_Cone_3D(const Vector3D& apex, const Vector3D& axis, float half_angle,
                                const float* color) {
    // The axis carries the height in its length: length 10 and a half angle of 45 degrees give a
    // base radius of 10. Only the side is drawn, with no base, and the half angle must stay below
    // a quarter turn.
    const float radius = axis.Length() * std::tan(half_angle);
    Draw_Segments_Around(*this, axis, Color_Or_Default(color),
                         [&](const Vector3D& e, const Vector3D& previous, Vector3D* points) {
                             points[0] = apex, points[1] = apex + axis + e * radius;
                             points[2] = apex + axis + previous * radius;
                             return 3;
                         });
}

void RenderDevice::Draw_Cone_Toward(const Vector3D& apex, const Vector3D& direction,
                                    float half_angle, float slant, const float* color) {
    // Converts the length along the side into a height: slant 10 at 60 degrees gives height 5,
    // from which Draw_Cone_3D derives radius 8.66.
    Draw_Cone_3D(apex, direction.Normalized() * (slant * std::cos(half_angle)), half_angle, color);
}

// ---- debug text glyphs -------------------------------------------------------------------

Font_Text_Source::Font_Text_Source() = default;
// Defined here because the header only declares Font_Raster, and destroying the unique_ptr members
// needs the complete type.
Font_Text_Source::~Font_Text_Source() = default;

// One face is enough for success. A face that fails to open is reset to null, which is what
// Rasterize tests when it falls back to the other one.
bool Font_Text_Source::Open() {
    fixed_face = std::make_unique<sys::Font_Raster>();
    normal_face = std::make_unique<sys::Font_Raster>();
    if (!fixed_face->Open("Liberation Mono", 12))
        fixed_face.reset();
    if (!normal_face->Open("Liberation Sans", 13))
        normal_face.reset();
    return fixed_face || normal_face;
}

bool Font_Text_Source::Rasterize(const char* text, bool fixed, int& width, int& height,
                                 const uint8_t*& coverage) {
    sys::Font_Raster* face = fixed && fixed_face ? fixed_face.get() : normal_face.get();
    if (!face)
        face = fixed_face.get();
    if (!face || !text)
        return false;
    // The first pass draws into a one-pixel bitmap just to learn the advance, which then sizes the
    // real bitmap for the second pass.
    sys::Coverage_Bitmap probe(1, 1);
    const int advance = face->Draw_Text(probe, 0, face->Ascender(), text);
    width = advance > 0 ? advance : 0;
    height = face->Line_Height();
    // Rejects texts without extent and caps the bitmap at 8192 by 1024, about 8 MB. Width and
    // height have already been overwritten when this fails, but coverage has not.
    if (width <= 0 || height <= 0 || width > 8192 || height > 1024)
        return false;
    sys::Coverage_Bitmap bitmap(width, height);
    face->Draw_Text(bitmap, 0, face->Ascender(), text);
    // The pixels move into the member so that they outlive the local bitmap. The returned pointer
    // holds until the next successful call or the end of this source.
    buffer = std::move(bitmap.pixels);
    coverage = buffer.data();
    return true;
}
