// The laser sight's dot: see laser_spot.h.
#include "effects/laser_spot.h"

#include "core/settings.h"
#include "effects/effects_common.h"
#include "render/render_device.h"
#include "scene/render_all.h"
#include "space/segment_cast.h"

#include <algorithm>
#include <cmath>

// Turns a beam into a small square lying on the surface it hits, and draws that square once. Place
// casts the beam, works out size, opacity and corners, and sets placed; Draw clears the flag
// again, so each picture needs a fresh successful Place. After a failed Place the geometry may
// hold old or half-updated values, and placed alone tells whether it counts.
CLaserSpot::CLaserSpot(Space_class* space)
    : Space_Entity_class(space, LASER_SPOT_TYPE, LASER_SPOT_FLAGS) {
    draw_byte = LASER_SPOT_DRAW_KEY;
}

bool CLaserSpot::Place(Space_Entity_class* caster, const Vector3D& start, const Vector3D& direction,
                       float length, float size_factor, float intensity) {
    placed = true;
    const Vector3D end = start + direction * length;
    const CastResult* hit =
        WorldCollision::Cast_Segment(caster, nullptr, start, end, LASER_SPOT_CAST_FLAGS);
    if (!hit) {
        placed = false;
        return false;
    }
    const float f = hit->fraction;
    normal = hit->normal;
    space = hit->space;
    // Edge length of the square: size_factor * 0.01 when the hit is 1 away, twice that at 4.
    const float s = ((length * f - 1.0f) * 0.3333f + 1.0f) * size_factor * 0.01f;
    radius = s * 1.4142137f;
    // Lifted a little off the surface so that the dot does not share its plane and flicker against
    // it.
    center = hit->point + normal * 0.001f;
    const float w = (1.0f - f) * intensity;
    if (w < 0) {
        placed = false;
        return false;
    }
    alpha = std::min(w, 1.0f);
    const Vector3D& n = normal;
    // Horizontal direction within the surface. It vanishes on floors and ceilings, where the y
    // axis stands in; t2 then completes the square.
    Vector3D t1(n.y, -n.x, 0);
    t1 = t1.Length() > 0.001f ? t1.Normalized() : Vector3D(0, 1, 0);
    Vector3D t2 = t1.Cross(n);
    t2 = t2.Length() > 0.001f ? t2.Normalized() : Vector3D(0, 0, 1);
    const float h = s / 2;
    // The corners run around the square in order, matching the texture corners in Draw.
    corners[0] = center + (t2 - t1) * h;
    corners[1] = center + (t2 + t1) * h;
    corners[2] = center + (t1 - t2) * h;
    corners[3] = center - (t1 + t2) * h;
    flags |= SENT_FIRST_PLACEMENT;
    Move_To(Sphere3D(center, radius), space);
    return true;
}

void CLaserSpot::Draw() {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    const bool debug = Settings().DebugInfo != 0;
    if (debug)
        device->Draw_Text(100, 150, "CLaserSpot is here.", false, nullptr);
    device->Reset_Object_Transform();
    if (debug) {
        device->Set_Render_State(Effects_State(2, 1, 2, 1, 1.0f, nullptr));
        const float white[4] = {255, 255, 255, 255};
        device->Draw_Line_3D(center, center + normal * 0.3f, white);
    }
    device->Set_Render_State(
        Effects_State(4, 2, 4, 6, 1.0f, nullptr, nullptr, 0, 0, 255.9375f, 255.9375f, 0x1100, 0));
    if (!placed)
        return;
    // Cleared before the visibility test, so a placement outside the view is used up as well.
    placed = false;
    uint64_t mask = 0;
    if (!device->Sphere_In_Clip_Planes(Sphere3D(center, radius), mask))
        return;
    Effects_Ring ring;
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        ring.Add(corners[i], uv[i][0], uv[i][1]);
    Vertex_Ring_Node* clipped = device->Clip_Polygon(ring.First(), 3, &mask);
    if (!clipped)
        return;
    Polygon_Format format;
    format.flags = LASER_SPOT_POLYGON_FLAGS;
    format.texture = Render_All ? Render_All->Laser_Spot_Texture() : nullptr;
    float rgb[3] = {color[0], color[1], color[2]};
    if (Effects_Fog_On(*device))
        Effects_Fog_Color(*device, LASER_SPOT_FOG_DISTANCE, rgb);
    // The fade goes into both colour and alpha, after fog has been mixed into a local copy that
    // leaves the member color unchanged.
    for (int i = 0; i < 3; ++i)
        format.color[i] = rgb[i] * alpha;
    format.alpha = alpha * 255.0f;
    device->Draw_Polygon(clipped, format, 0);
}
