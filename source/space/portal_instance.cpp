// Portal entries of model elements and their world portal instance polygons (portal_instance.h).
#include "space/portal_instance.h"

#include "model/model_element.h"
#include "space/world_polygon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns a packed portal entry into a polygon placed in the world. The byte readers assemble
// little-endian values, Read_Model_Portal_Entry checks and decodes one entry, Model_Portal_Corners
// looks its corner indices up in the element's mesh, and Make_Portal_Instance carries the result
// through the node's transform. A caller goes through these steps in that order and stops when one
// returns false.
uint32_t U32_At(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16_At(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
float F32_At(const uint8_t* p) {
    const uint32_t bits = U32_At(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
Vector3D Vector_At(const uint8_t* p) {
    return {F32_At(p), F32_At(p + 4), F32_At(p + 8)};
}

// The lowest and highest value of the corners along a direction.
void Extent(const Vector3D* corners, int count, const Vector3D& axis, float& low, float& high) {
    // Seeding from the first corner means count must be at least 1; the calls below run only with
    // two or more.
    low = high = corners[0].Dot(axis);
    for (int i = 1; i < count; ++i) {
        const float v = corners[i].Dot(axis);
        low = std::min(low, v), high = std::max(high, v);
    }
}

} // namespace

bool Read_Model_Portal_Entry(const uint8_t* bytes, size_t size, uint32_t index,
                             Model_Portal_Entry& entry) {
    // The sum is done in 64 bits so that the highest index cannot wrap to 0. With 120 bytes, index
    // 1 passes (2 x 60 = 120) and index 2 fails.
    if (!bytes || (uint64_t(index) + 1) * MODEL_PORTAL_ENTRY_BYTES > size)
        return false;
    const uint8_t* p = bytes + size_t(index) * MODEL_PORTAL_ENTRY_BYTES;
    entry = Model_Portal_Entry{};
    entry.normal = Vector_At(p);
    entry.distance = F32_At(p + 12);
    entry.point = Vector_At(p + 16);
    entry.radius = F32_At(p + 28);
    entry.texture_word = U32_At(p + 32);
    entry.flags = p[36], entry.surface_weight = p[37], entry.open_surface = p[38];
    entry.spare = p[39];
    const uint16_t count = U16_At(p + 40);
    // Writing the radius test as !(radius > 0) also refuses NaN, which a plain <= 0 would let
    // through. On this return the entry is already partly filled, with corner_count still 0.
    if (count < 3 || count > MODEL_PORTAL_MAX_CORNERS || !(entry.radius > 0) ||
        !std::isfinite(entry.radius))
        return false;
    entry.corner_count = uint8_t(count);
    for (int i = 0; i < MODEL_PORTAL_MAX_CORNERS; ++i)
        entry.corners[i] = U16_At(p + 42 + 2 * i);
    return true;
}

bool Model_Portal_Corners(const CGeomObject& element, const Model_Portal_Entry& entry,
                          Vector3D* corners) {
    if (element.format & FORMAT_SHARED_POINTS)
        return false;
    for (int c = 0; c < entry.corner_count && c < MODEL_PORTAL_MAX_CORNERS; ++c) {
        // A bad index ends the loop after earlier corners were written, so the output array means
        // nothing when this returns false.
        if (entry.corners[c] >= element.point_count)
            return false;
        corners[c] = element.Point(entry.corners[c]);
    }
    return true;
}

WorldPolygon* Make_Portal_Instance(const Model_Portal_Entry& entry, const Vector3D* corners,
                                   const Vector3D& node_position, const Matrix3D& node_orientation,
                                   uint32_t color) {
    const int count = std::clamp(int(entry.corner_count), 0, MODEL_PORTAL_MAX_CORNERS);
    Model_Face face;
    face.normal = entry.normal;
    face.distance = entry.distance;
    if (count >= 2) {
        const Vector3D u = (corners[1] - corners[0]).Normalized();
        const Vector3D v = entry.normal.Cross(u).Normalized();
        float low = 0, high = 0;
        Extent(corners, count, u, low, high);
        // Scale and offset map the extent to 0..1: corners from 2 to 6 along u give scale 0.25 and
        // offset -0.5, so 2 maps to 0 and 6 to 1. A zero extent takes scale 1 to avoid dividing by
        // zero.
        const float su = high > low ? 1.0f / (high - low) : 1.0f;
        face.u_axis = u * su, face.u_offset = -low * su;
        Extent(corners, count, v, low, high);
        const float sv = high > low ? 1.0f / (high - low) : 1.0f;
        face.v_axis = v * sv, face.v_offset = -low * sv;
    }
    WorldPolygon* instance =
        Copy_Local_Polygon(face, corners, count, node_position, node_orientation);
    // Rotation comes before the node position is added. The radius is passed on unscaled, so the
    // orientation must not scale.
    Vector3D centre = entry.point;
    centre.Rotate(node_orientation);
    instance->sphere = Sphere3D(centre + node_position, entry.radius);
    instance->flags |= WPOLY_RENDER_FACE;
    instance->own_color = color & 0xFFFFFF;
    return instance;
}
