// The segment-polygon test and the see-through texel tests.
#include "space/segment_cast.h"

#include "render/texture_manager.h"
#include "space/aatree.h"
#include "space/polygon_light.h"

#include <cmath>

float Wrap_Texture_Coordinate(float value) {
    if (value < 0.0f || value > 1.0f)
        value = std::fmod(value, 1.0f);
    if (value < 0.0f)
        value += 1.0f;
    else if (value > 1.0f)
        value -= 1.0f;
    return value;
}

float Segment_Polygon_Hit(const WorldPolygon* polygon, const Vector3D& from, const Vector3D& to,
                          uint32_t mask) {
    const PolygonPlane& plane = *polygon->plane;
    const float da = plane.normal.Dot(from) - plane.distance;
    const float db = plane.normal.Dot(to) - plane.distance;
    if (da * db >= 0)
        return 2.0f;
    const float t = da / (da - db);
    const Vector3D h = from + (to - from) * t;
    const float sign = Plane_Winding_Sign(plane);
    const int n = polygon->vertex_count;
    for (int i = 0, prev = n - 1; i < n; prev = i++) {
        const float e = Projected_Edge_Value(plane.projection, h, polygon->vertices[prev]->position,
                                             polygon->vertices[i]->position);
        if (e * sign > 0)
            return 2.0f;
    }
    if ((mask & AATREE_SEE_THROUGH) && polygon->mapping) {
        Texture_class* texture = World_Polygon_Texture(*polygon);
        if (texture && (texture->info.flags & TEXTURE_FLAG_ALPHA)) {
            const PolygonTextureMapping& m = *polygon->mapping;
            const float u = Wrap_Texture_Coordinate(m.u_axis.Dot(h) + m.u_offset);
            const float v = Wrap_Texture_Coordinate(m.v_axis.Dot(h) + m.v_offset + 1.0f);
            if (Texel_Is_Clear(u, v, texture, false, polygon->flags))
                return 2.0f;
        }
    }
    if (!(polygon->flags & WPOLY_TWO_SIDED)) {
        const float g = (to - from).Dot(plane.normal);
        if (((mask & AATREE_FRONT_ONLY) && g > 0) || ((mask & AATREE_BACK_ONLY) && g < 0))
            return 2.0f;
    }
    return t;
}

bool Texel_Is_Clear(float u, float v, Texture_class* texture, bool invert, uint32_t polygon_flags) {
    if (!texture)
        return true;
    uint16_t texel;
    uint8_t format;
    if (!Read_Top_Texel(texture, u, v, (polygon_flags & WPOLY_MIRROR_U) != 0,
                        (polygon_flags & WPOLY_MIRROR_V) != 0, texel, format))
        return false;
    switch (format) {
    case TEXTURE_FORMAT_ARGB1555:
        return ((texel & 0x8000) != 0) == invert;
    case TEXTURE_FORMAT_ARGB4444:
        return (texel & 0xF000) == 0 && !invert;
    default:
        return false;
    }
}

bool Face_Texel_Is_Clear(float ua, float va, float ub, float vb, float uc, float vc, float weight_b,
                         float weight_c, Texture_class* texture, bool invert) {
    const float u = (ua + (ub - ua) * weight_b + (uc - ua) * weight_c) / 256.0f;
    const float v = (va + (vb - va) * weight_b + (vc - va) * weight_c) / 256.0f;
    return Texel_Is_Clear(Wrap_Texture_Coordinate(u), Wrap_Texture_Coordinate(v), texture, invert,
                          0);
}
