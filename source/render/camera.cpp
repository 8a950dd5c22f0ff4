// Viewport, projection, camera and object transforms of RenderDevice.
#include "core/log.h"
#include "core/settings.h"
#include "render/render_device.h"

#include <cmath>
#include <cstring>

namespace {

// Far-away position that no object uses: an object transform there is never equal to a
// cached one (screen transforms use it so everything is recomputed).
const Vector3D SCREEN_TRANSFORM_POSITION{5.67e12f, 2.45e22f, 1.62e32f};
// Invalidate_Object_Transform puts this into the cache so that the next Set_Object_Transform
// cannot match it. Camera_State starts with the same value.
const Vector3D INVALID_OBJECT_POSITION{1e20f, 1e20f, 1e20f};

Vector3D Times(const Matrix3D& m, const Vector3D& v) {
    Vector3D r = v;
    r.Rotate(m);
    return r;
}
// For a rotation the transpose is the inverse, so this takes a world direction into the object's
// frame.
Vector3D Times_Transposed(const Matrix3D& m, const Vector3D& v) {
    Vector3D r = v;
    r.Rotate_Inverse(m);
    return r;
}

} // namespace

// The widest of the four distances from the centre to the edges sets the focal length, vertical
// ones scaled by aspect first, so fov is the half angle of that widest side. With edges 0..640 and
// 0..480, centre (320, 240), aspect 1 and fov 0.463648 (tangent about 0.5), the focal length is
// about 320 / 0.5 = 640.
void RenderDevice::Recompute_Focal() {
    Camera_State& c = camera;
    float f = c.right - c.center_x;
    f = std::fmax(f, c.center_x - c.left);
    f = std::fmax(f, c.aspect * (c.center_y - c.top));
    f = std::fmax(f, c.aspect * (c.bottom - c.center_y));
    c.focal = f / std::tan(c.fov);
}

// Needs the focal length already computed. The normals point into the view volume, and
// Set_Clip_Planes negates them so that inside gives a negative distance. Planes already built do
// not follow a change here until Set_Clip_Planes builds them again, as Set_Camera does.
void RenderDevice::Update_Side_Normals() {
    Camera_State& c = camera;
    const float f = c.focal;
    c.side_normals[0] = Vector3D(f, 0, c.center_x - c.left).Normalized();
    c.side_normals[1] = Vector3D(0, -f, c.aspect * (c.center_y - c.top)).Normalized();
    c.side_normals[2] = Vector3D(-f, 0, c.right - c.center_x).Normalized();
    c.side_normals[3] = Vector3D(0, f, c.aspect * (c.bottom - c.center_y)).Normalized();
}

void RenderDevice::Set_Viewport(float x0, float y0, float x1, float y1, float cx, float cy,
                                float aspect, float fov) {
    // Must come before the new edges are stored: ending full screen later would write the saved
    // edges over them.
    End_Full_Screen_Viewport();
    Camera_State& c = camera;
    c.left = x0 + VIEWPORT_EDGE_INSET;
    c.right = x1 - VIEWPORT_EDGE_INSET;
    c.top = y0 + VIEWPORT_EDGE_INSET;
    c.bottom = y1 - VIEWPORT_EDGE_INSET;
    c.center_x = cx;
    c.center_y = cy;
    c.aspect = aspect;
    c.inverse_aspect = 1.0f / aspect;
    c.fov = fov;
    Recompute_Focal();
    c.inverse_focal = 1.0f / c.focal;
    Update_Side_Normals();
    c.near_distance = default_near;
    c.far_constant = default_far;
    c.depth_a = default_depth_a;
    c.depth_b = default_depth_b;
}

// The cache compares only the object's position and orientation. Whatever else the derived state
// depends on, such as the camera or the clip planes, must therefore call this when it changes, or
// an object with an unchanged transform keeps stale matrices and planes.
void RenderDevice::Invalidate_Object_Transform() {
    camera.object_position = INVALID_OBJECT_POSITION;
}

// The view rows h, v, d are the second, third and first columns of o. With the identity the camera
// looks along +x: from the origin, a point at (10, 0, 0) has depth 10.
void RenderDevice::Set_Camera(const Vector3D& position, const Matrix3D& o) {
    Matrix3D v;
    v.m[0][0] = o.m[0][1], v.m[0][1] = o.m[1][1], v.m[0][2] = o.m[2][1];
    v.m[1][0] = o.m[0][2], v.m[1][1] = o.m[1][2], v.m[1][2] = o.m[2][2];
    v.m[2][0] = o.m[0][0], v.m[2][1] = o.m[1][0], v.m[2][2] = o.m[2][0];
    // A mirrored orientation (a reflection, determinant below 0) stays mirrored: the rebuild
    // makes the third column the cross product of the first two, which turns it over.
    const bool mirrored = o.Column(0).Dot(o.Column(1).Cross(o.Column(2))) < 0;
    // v is the transpose of o with its rows moved round in a cycle, which keeps the sign of the
    // determinant, so the test made on o also holds for v.
    v.Orthonormalize();
    if (mirrored)
        for (int i = 0; i < 3; ++i)
            v.m[i][2] = -v.m[i][2];
    camera.view = v;
    camera.position = position;
    Invalidate_Object_Transform();
    // A count of 0 builds the four side planes from the view and position, so both must be stored
    // by now. Planes set explicitly before, near and far included, are dropped.
    Set_Clip_Planes(0, nullptr, nullptr, nullptr);
    Reset_Object_Transform();
}

// The eye and target must differ and up must not be parallel to the line between them, or a cross
// product is zero and gives no direction. Looking from the origin to (1, 0, 0) with up (0, 0, 1)
// gives the rows (0, 1, 0), (0, 0, 1), (1, 0, 0), the same view as Set_Camera with the identity.
void RenderDevice::Set_Camera_Look_At(const Vector3D& eye, const Vector3D& target,
                                      const Vector3D& up) {
    const Vector3D f = target - eye;
    const Vector3D s = up.Cross(f);
    const Vector3D u = f.Cross(s);
    Matrix3D v = Matrix3D::From_Rows(s.Normalized(), u.Normalized(), f.Normalized());
    v.Orthonormalize();
    camera.view = v;
    camera.position = eye;
    Invalidate_Object_Transform();
    Set_Clip_Planes(0, nullptr, nullptr, nullptr);
    Reset_Object_Transform();
}

void RenderDevice::Build_Object_Planes(bool identity_rotation) {
    const Matrix3D& m = camera.object_orientation;
    const Vector3D& p = camera.object_position;
    for (int i = 0; i < active_count; ++i) {
        const Plane3D& w = *active[i];
        Plane3D& o = object_planes[i];
        // Moving the plane into the object's frame shifts its distance by the object's position
        // along the normal: normal (1, 0, 0) with d = 100 and an object at (30, 0, 0) gives 70.
        o.d = w.d - w.normal.Dot(p);
        if (identity_rotation) {
            o.normal = w.normal;
            object_triples[i] = world_triples[i];
        } else {
            o.normal = Times_Transposed(m, w.normal);
            // The box corners to test depend on the signs of the normal, which the rotation may
            // have changed, so the world triple cannot be reused.
            object_triples[i] = Make_Box_Index_Triple(o.normal);
        }
    }
}

void RenderDevice::Set_Object_Transform(const Vector3D& position, const Matrix3D& m) {
    Camera_State& c = camera;
    // A bitwise comparison: 0 and -0 count as different, which costs only a recomputation.
    if (std::memcmp(&position, &c.object_position, sizeof(Vector3D)) == 0 &&
        std::memcmp(&m, &c.object_orientation, sizeof(Matrix3D)) == 0)
        return;
    c.object_position = position;
    c.object_orientation = m;
    const Vector3D q = c.position - position;
    // The diagonal is enough for a rotation, whose rows have unit length: a 1 there leaves 0 for
    // the rest. A matrix with shear could pass this test and would be treated as unrotated.
    const bool identity = m.m[0][0] == 1.0f && m.m[1][1] == 1.0f && m.m[2][2] == 1.0f;
    if (identity) {
        c.camera_in_object = q;
        c.object_to_view = c.view;
    } else {
        c.camera_in_object = Times_Transposed(m, q);
        Matrix3D::Multiply(c.object_to_view, m, c.view); // V M
    }
    Build_Object_Planes(identity);
    c.view_offset = -Times(c.object_to_view, c.camera_in_object);
    c.view_to_object = c.object_to_view.Transposed();
    const Vector3D w0 = c.object_to_view.Row(0), w1 = c.object_to_view.Row(1),
                   w2 = c.object_to_view.Row(2);
    const float fa = c.focal / c.aspect;
    // Folds projection into the rotation, so a vertex needs three dot products and a divide. With
    // focal 640 and centre 320, a point at h = 1, d = 10 gives X = 3200 - 640 = 2560 and screen x
    // = 256: positive h lies left of the centre.
    c.screen_rows[0] = w2 * c.center_x - w0 * c.focal;
    c.screen_rows[1] = w2 * c.center_y - w1 * fa;
    c.screen_rows[2] = w2;
    c.screen_offset[0] = c.center_x * c.view_offset.z - c.focal * c.view_offset.x;
    c.screen_offset[1] = c.center_y * c.view_offset.z - fa * c.view_offset.y;
    c.screen_offset[2] = c.view_offset.z;
    // Screen positions cached under the previous transform no longer apply.
    Invalidate_Vertex_Caches();
}

void RenderDevice::Reset_Object_Transform() {
    Set_Object_Transform(Vector3D(), Matrix3D::Identity());
}

void RenderDevice::Set_Screen_Transform() {
    Set_Object_Transform(SCREEN_TRANSFORM_POSITION, Matrix3D::Identity());
    // Written after the call above, which fills these same rows. X, Y and Z are now the input
    // itself, so a point with z = 1 lands on pixel (x, y).
    camera.screen_rows[0] = Vector3D(1, 0, 0);
    camera.screen_rows[1] = Vector3D(0, 1, 0);
    camera.screen_rows[2] = Vector3D(0, 0, 1);
    camera.screen_offset[0] = camera.screen_offset[1] = camera.screen_offset[2] = 0;
}

void RenderDevice::Set_Screen_Transform_640x480() {
    Set_Screen_Transform();
    // The factors are 1/640 and 1/480: on a screen 1280 wide, x = 320 with z = 1 lands at 640.
    camera.screen_rows[0] = Vector3D(float(Settings().ScreenWidth) * 0.0015625f, 0, 0);
    camera.screen_rows[1] = Vector3D(0, float(Settings().ScreenHeight) * 0.0020833334f, 0);
}

void RenderDevice::Set_Object_Transform_Relative(const Vector3D& position, const Matrix3D& m) {
    camera.relative_offset = Times_Transposed(m, camera.position - position);
    Matrix3D::Multiply(camera.relative_rotation, m, camera.view);
}

void RenderDevice::Transform_To_Camera(const Vector3D& in, Vector3D& out) const {
    out = Times(camera.object_to_view, in) + camera.view_offset;
}

// The result is in the frame of the current object transform, so it is a world direction while the
// identity transform is set. It is not normalised.
void RenderDevice::Screen_To_World_Direction(float x, float y, Vector3D& out) const {
    const Camera_State& c = camera;
    const Vector3D d((c.center_x - x) / c.focal, (c.center_y - c.aspect * y) / c.focal, 1.0f);
    out = Times(c.view_to_object, d);
}

float RenderDevice::Project_Point(const Vector3D& p, Vector3D& out) const {
    const Camera_State& c = camera;
    const float z = c.screen_rows[2].Dot(p) + c.screen_offset[2];
    if (z <= c.near_distance) {
        out = Vector3D(0, 0, -1);
        return -1.0f;
    }
    const float x = c.screen_rows[0].Dot(p) + c.screen_offset[0];
    const float y = c.screen_rows[1].Dot(p) + c.screen_offset[1];
    out = Vector3D(x / z, y / z, 1.0f - c.near_distance / z);
    return c.focal / z;
}

void RenderDevice::Unproject_Point(const Vector3D& screen, Vector3D& out) const {
    const Camera_State& c = camera;
    const float x = screen.x, y = screen.y, z = screen.z;
    const float a = c.depth_a, b = c.depth_b;
    const Vector3D* s = c.screen_rows;
    const float* o = c.screen_offset;
    // Each screen equation, multiplied out, is linear in the point: X / Z = x becomes (S0 - x S2)
    // . p = x s2 - s0. The third row inverts z = A Z / (Z + Bd), so screen.z is on the scale of
    // Depth_To_Z, not that of Project_Point's out.z.
    const Vector3D r0 = s[0] - s[2] * x, r1 = s[1] - s[2] * y, r2 = s[2] * (z - a);
    const float k0 = x * o[2] - o[0], k1 = y * o[2] - o[1], k2 = a * o[2] - (o[2] + b) * z;
    // Cramer's rule: det(r0, r1, r2) = r0 . (r1 x r2).
    const float det = r0.Dot(r1.Cross(r2));
    // Happens for instance when screen.z equals depth_a, which makes the third row zero. The zero
    // vector returned looks the same as a real point at the origin.
    if (det == 0.0f) {
        out = Vector3D();
        return;
    }
    const Vector3D k(k0, k1, k2);
    // Columns of the system are the x, y, z components of the rows.
    const Vector3D c0(r0.x, r1.x, r2.x), c1(r0.y, r1.y, r2.y), c2(r0.z, r1.z, r2.z);
    const float inv = 1.0f / det;
    out.x = k.Dot(c1.Cross(c2)) * inv;
    out.y = c0.Dot(k.Cross(c2)) * inv;
    out.z = c0.Dot(c1.Cross(k)) * inv;
}

namespace {

// Signed comparison of float bit patterns (a negative value counts as below any positive).
inline float Clamp_By_Bits(float v, float lo, float hi) {
    int32_t bv, bl, bh;
    std::memcpy(&bv, &v, 4);
    std::memcpy(&bl, &lo, 4);
    std::memcpy(&bh, &hi, 4);
    // Bit order matches numeric order as long as the bounds are not negative: with 0 and 640, -3
    // has its sign bit set and gives 0. Between two negative values the order is reversed.
    if (bv < bl)
        return lo;
    if (bv > bh)
        return hi;
    return v;
}

} // namespace

void RenderDevice::Transform_Vertex(Device_Vertex& v) const {
    const Camera_State& c = camera;
    const Vector3D p(v.x, v.y, v.z);
    const float z = c.screen_rows[2].Dot(p) + c.screen_offset[2];
    float r = 1.0f / z;
    float depth;
    if (z >= frame_near) {
        depth = 1.0f - r * frame_near;
    } else {
        // Points before the near distance get depth 0. Below 1e-6, which includes points behind
        // the camera, the reciprocal is replaced so that it stays finite and positive.
        depth = 0.0f;
        if (z < 1e-6f)
            r = 1e6f;
    }
    v.rhw = r;
    float x = r * (c.screen_rows[0].Dot(p) + c.screen_offset[0]);
    float y = r * (c.screen_rows[1].Dot(p) + c.screen_offset[1]);
    x = Clamp_By_Bits(x, frame_left, frame_right);
    y = Clamp_By_Bits(y, frame_top, frame_bottom);
    Pack_Float24(v.packed, x);
    Pack_Float24(v.packed + 3, y);
    Pack_Float24(v.packed + 6, depth);
}

float RenderDevice::Depth_To_Z(float depth) const {
    return camera.depth_a * depth / (depth + camera.depth_b);
}

// Inverse of Depth_To_Z, for z below depth_a. With A = 65535 and Bd = 10, depth 10 maps to
// 32767.5, and that maps back to 10.
float RenderDevice::Z_To_Depth(float z) const {
    return z * camera.depth_b / (camera.depth_a - z);
}

void RenderDevice::Begin_Full_Screen_Viewport() {
    Camera_State& c = camera;
    if (c.full_screen)
        return;
    // Only the edges are saved: centre, aspect and fov stay as they are, so
    // End_Full_Screen_Viewport can recompute the same focal length. The early return above keeps a
    // second call from saving the full-screen edges over the real ones.
    c.saved_left = c.left, c.saved_right = c.right, c.saved_top = c.top, c.saved_bottom = c.bottom;
    c.left = c.top = VIEWPORT_EDGE_INSET;
    c.right = float(Settings().ScreenWidth) - VIEWPORT_EDGE_INSET;
    c.bottom = float(Settings().ScreenHeight) - VIEWPORT_EDGE_INSET;
    Recompute_Focal();
    Update_Side_Normals();
    c.full_screen = true;
}

void RenderDevice::End_Full_Screen_Viewport() {
    Camera_State& c = camera;
    if (!c.full_screen)
        return;
    c.left = c.saved_left, c.right = c.saved_right, c.top = c.saved_top, c.bottom = c.saved_bottom;
    Recompute_Focal();
    Update_Side_Normals();
    c.full_screen = false;
}

void RenderDevice::Invalidate_Vertex_Caches() {
    ++vertex_stamp;
    // Stamp 0 is skipped because clipping gives it to the vertices it creates. After a wrap, old
    // stamp values come round again, and the callback is the chance to reset vertices that still
    // carry them.
    if (vertex_stamp == 0) {
        vertex_stamp = 1;
        if (stamp_wrap_callback)
            stamp_wrap_callback(stamp_wrap_context);
    }
}

// Holds one callback, and a later call replaces it; null turns the notice off. The context is
// handed back unchanged, so it must stay valid while registered.
void RenderDevice::Set_Vertex_Stamp_Wrap_Callback(Vertex_Stamp_Wrap_Callback callback,
                                                  void* context) {
    stamp_wrap_callback = callback;
    stamp_wrap_context = context;
}

// The orientation lines are the view rows h, v, d, not the matrix given to Set_Camera: an identity
// orientation logs (0, 1, 0), (0, 0, 1), (1, 0, 0).
void Log_Camera_State(const Camera_State& camera) {
    const Vector3D& c = camera.position;
    const Matrix3D& v = camera.view;
    Log_Printf("Camera_Position=Vector3D(%.8f,%.8f,%.8f);\n", c.x, c.y, c.z);
    Log_Printf("Camera_Orientation.x()=Vector3D(%.8f,%.8f,%.8f);\n", v.m[0][0], v.m[0][1],
               v.m[0][2]);
    Log_Printf("Camera_Orientation.y()=Vector3D(%.8f,%.8f,%.8f);\n", v.m[1][0], v.m[1][1],
               v.m[1][2]);
    Log_Printf("Camera_Orientation.z()=Vector3D(%.8f,%.8f,%.8f);\n", v.m[2][0], v.m[2][1],
               v.m[2][2]);
}
