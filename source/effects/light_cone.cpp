// The light cones of spot lights: see light_cone.h.
#include "effects/light_cone.h"

#include "effects/effects_common.h"
#include "render/clip.h"
#include "render/render_device.h"
#include "scene/render_all.h"
#include "space/space.h"
#include "space/world_polygon.h"

#include <algorithm>
#include <cmath>

namespace {

// Finds the parts of world polygons that a cone of light reaches and draws them as textured
// patches. A rebuild returns the old patches to two shared pools, gathers the polygons in the
// cone's bounding box, cuts each plane with the cone, clips the polygon to that section and stores
// the result as a fan of patches with a brightness at each corner. The list then stays as it is
// until the next rebuild, and drawing walks it, picking patches by owner.
constexpr int PATCHES_PER_BLOCK = 256, PATCH_ALIGNMENT = 64;
constexpr int VERTICES_PER_BLOCK = 1024, VERTEX_ALIGNMENT = 32;
// Corners of a clipped polygon walked at most (more would not fit the clip storage anyway).
constexpr int MAX_CLIPPED_CORNERS = 64;

// The polygons of the build in progress (filled by the query, emptied after every build).
Polygon_Array& Build_Polygons() {
    static Polygon_Array list{256u, 256};
    return list;
}

// Patches go in at the head, so the list runs from newest to oldest. The reset matters because the
// fan code stores at vertices[count], which must start at 0.
LightConePatch* New_Patch(LightConePatch*& head, const void* owner) {
    auto* patch = static_cast<LightConePatch*>(Light_Cone_Patch_Pool().Take());
    *patch = LightConePatch{};
    patch->next = head;
    patch->owner = owner;
    head = patch;
    return patch;
}

float Clamp01(float x) {
    return x < 0 ? 0.0f : x > 1 ? 1.0f : x;
}

bool Finite(float x) {
    return std::isfinite(x);
}

} // namespace

BlockPool& Light_Cone_Patch_Pool() {
    static BlockPool pool(sizeof(LightConePatch), PATCHES_PER_BLOCK, PATCH_ALIGNMENT);
    return pool;
}

BlockPool& Light_Cone_Vertex_Pool() {
    static BlockPool pool(sizeof(Light_Cone_Vertex), VERTICES_PER_BLOCK, VERTEX_ALIGNMENT);
    return pool;
}

LightCone::LightCone(Space_class* space, const Vector3D& apex_, const Vector3D& direction_,
                     float angle_, float scale_, float red, float green, float blue)
    : Space_Entity_class(space, LIGHT_CONE_TYPE, SENT_IN_LEAVES) {
    flags |= SENT_FIRST_PLACEMENT;
    draw_byte = LIGHT_CONE_DRAW_KEY;
    Set(apex_, direction_, angle_, scale_, red, green, blue);
}

LightCone::~LightCone() {
    ReleasePatches();
}

// Only stores the values: patches and box keep the old shape until Rebuild. The colour is the
// exception, as Draw reads it afresh and shows a new one at once.
void LightCone::Set(const Vector3D& apex_, const Vector3D& direction_, float angle_, float scale_,
                    float red, float green, float blue) {
    apex = apex_;
    direction = direction_;
    angle = angle_;
    scale = scale_;
    color[0] = red, color[1] = green, color[2] = blue;
}

// The release has to come first, because BuildPatches sets the list head to null and the old
// patches could then no longer reach their pools.
void LightCone::Rebuild(Space_class* space) {
    ReleasePatches();
    BuildPatches(space);
}

void LightCone::ReleasePatches() {
    BlockPool& vertex_pool = Light_Cone_Vertex_Pool();
    BlockPool& patch_pool = Light_Cone_Patch_Pool();
    // A fan of 9 corners is held as patches 0-4, then 0, 4, 5, 6, 7, then 0, 7, 8. Corner 0 thus
    // has three references and goes back to the pool only with the last of these patches.
    while (LightConePatch* patch = patches) {
        patches = patch->next;
        for (int i = 0; i < patch->count; ++i)
            if (Light_Cone_Vertex* v = patch->vertices[i]; v && --v->references == 0)
                vertex_pool.Give(v);
        patch_pool.Give(patch);
    }
}

int LightCone::Patch_Count() const {
    int n = 0;
    for (const LightConePatch* p = patches; p; p = p->next)
        ++n;
    return n;
}

void LightCone::ComputeBounds() {
    const float L = LIGHT_CONE_REACH * scale;
    const Vector3D& d = direction;
    // Both candidates are perpendicular to d; the choice keeps the vector away from zero length.
    // For a unit axis with |z| below 0.9, (y, -x, 0) is at least 0.43 long, but along z it would
    // vanish.
    Vector3D first = std::fabs(d.z) >= 0.9f ? Vector3D(0, d.z, -d.y) : Vector3D(d.y, -d.x, 0);
    first = first.Normalized();
    const Vector3D second = d.Cross(first).Normalized();
    const float r = L * std::tan(angle * 0.5f);
    box_min = box_max = apex;
    const Vector3D far = apex + d * L;
    for (float a : {-1.0f, 1.0f})
        for (float b : {-1.0f, 1.0f}) {
            const Vector3D p = far + first * (a * r) + second * (b * r);
            box_min = {std::min(box_min.x, p.x), std::min(box_min.y, p.y),
                       std::min(box_min.z, p.z)};
            box_max = {std::max(box_max.x, p.x), std::max(box_max.y, p.y),
                       std::max(box_max.z, p.z)};
        }
}

void LightCone::BuildPatches(Space_class* space) {
    const float L = LIGHT_CONE_REACH * scale;
    const float h = angle * 0.5f;
    ComputeBounds();
    Polygon_Array& list = Build_Polygons();
    if (space)
        space->Collect_Polygons(Box3D{box_min, box_max}, list, 1);
    patches = nullptr;
    Vector3D low(1e20f, 1e20f, 1e20f), high(-1e20f, -1e20f, -1e20f);
    const float sin_h = std::sin(h), cos_h = std::cos(h);
    const float inv_sin2 = 1.0f / (sin_h * sin_h), inv_cos2 = 1.0f / (cos_h * cos_h);
    const Vector3D& dir = direction;

    for (int p = 0; p < list.Count(); ++p) {
        const WorldPolygon* polygon = list[p];
        if (!polygon || !polygon->plane || polygon->vertex_count < 3 || !polygon->vertices)
            continue;
        const Vector3D n = polygon->plane->normal;
        // Given a unit normal, t is the apex's height above the plane. The negated test drops
        // planes that face away or pass through the apex, and a NaN as well.
        const float t = n.Dot(apex) - polygon->plane->distance;
        if (!(t > 0))
            continue;
        const Vector3D F = apex - n * t;

        Vector3D e1, e2, C;
        float a = 0, b = 0, m = 0, k = 1;
        // In the first branch e2 points where the axis leans within the plane, and cn and se are
        // the cosine and sine of that tilt from the normal. A nearly zero cross product means no
        // lean, and the section is a circle around F.
        const Vector3D cross = n.Cross(dir);
        if (cross.Length2() >= 1e-6f) {
            e1 = cross.Normalized();
            e2 = e1.Cross(n);
            const float cn = -n.Dot(dir), se = e2.Dot(dir);
            // The sign of k tells the kind of section: positive, an ellipse, while tilt plus half
            // angle stays below 90 degrees, negative beyond that.
            k = cn * cn * inv_sin2 - se * se * inv_cos2;
            float inverse_k;
            // Here the curve is almost a parabola and 1 / k would blow up, so the plane is handled
            // as an open curve with k = -0.01 and the matching inverse.
            if (k >= 0 && k < 0.001f) {
                k = -0.01f;
                inverse_k = -100.0f;
            } else {
                inverse_k = 1.0f / k;
            }
            m = -(inv_cos2 + inv_sin2) * t * inverse_k * se * cn;
            const float Q = m * m * k - (se * se * inv_sin2 - cn * cn * inv_cos2) * t * t;
            if (Q * k < 0)
                continue;
            // For h = 45 degrees, a tilt of 30 degrees and t = 10, k is 1, m is -17.32 and Q is
            // 400, so a = 20 and b = 14.14. Measured from F along e2, the ellipse runs from -2.68
            // to 37.32, which is 10 x tan(-15) to 10 x tan(75).
            b = std::sqrt(std::fabs(Q)) * sin_h;
            a = std::sqrt(std::fabs(Q * inverse_k));
            C = F - e2 * m;
            // a - m is how far from F, along e2, the open curve begins; at L or more the cone ends
            // before it.
            if (k < 0 && a >= m + L)
                continue;
        } else {
            e1 = n.Cross(Vector3D(n.y, n.z, 2.0f)).Normalized();
            e2 = e1.Cross(n);
            k = 1;
            C = F;
            a = b = t * std::tan(h);
        }
        // A degenerate section lights nothing.
        if (!(a > 1e-6f && b > 1e-6f) || !Finite(a) || !Finite(b) || !Finite(m))
            continue;
        const bool ellipse = k > 0;

        Plane3D planes[6];
        int plane_count = 0;
        // The normals point out of the kept region and need not be unit length, as long as each
        // distance is taken with the same scaled normal.
        auto plane = [&](const Vector3D& normal, float distance) {
            planes[plane_count].normal = normal;
            planes[plane_count].d = distance;
            ++plane_count;
        };
        if (ellipse) {
            plane(e1 * b, (C + e1 * b).Dot(e1 * b));
            plane(e1 * -b, (C - e1 * b).Dot(e1 * -b));
            plane(e2 * a, (C + e2 * a).Dot(e2 * a));
            plane(e2 * -a, (C - e2 * a).Dot(e2 * -a));
            plane(dir, dir.Dot(apex) + L);
            plane(-dir, -dir.Dot(apex));
        } else {
            // s1 and s2 are normal to the curve's two asymptotes through C, so the kept wedge
            // opens along e2 and encloses the lit branch.
            const Vector3D s1 = e1 * a - e2 * b, s2 = e1 * -a - e2 * b;
            plane(s1, s1.Dot(C));
            plane(s2, s2.Dot(C));
            plane(-dir, -dir.Dot(C) - a);
            plane(e2, e2.Dot(F) + L);
        }

        // The polygon's corners as a closed ring, clipped to the section's box.
        const int corners = std::min<int>(polygon->vertex_count, MAX_CLIPPED_CORNERS);
        Device_Vertex ring_vertices[MAX_CLIPPED_CORNERS];
        Vertex_Ring_Node ring_nodes[MAX_CLIPPED_CORNERS];
        for (int i = 0; i < corners; ++i) {
            const Vector3D& q = polygon->vertices[i]->position;
            ring_vertices[i] = Device_Vertex{};
            ring_vertices[i].x = q.x, ring_vertices[i].y = q.y, ring_vertices[i].z = q.z;
            ring_nodes[i].vertex = &ring_vertices[i];
            ring_nodes[i].next = &ring_nodes[(i + 1) % corners];
        }
        const Vertex_Ring_Node* clipped = Clip_Ring_By_Planes(ring_nodes, planes, plane_count);
        if (!clipped)
            continue;

        // Texture mapping and brightness ramp of the polygon.
        auto I = [&](const Vector3D& X) {
            // For a point in the plane r.Dot(n) is -t, so the result is 10 x scale x t / r2. With
            // scale 1, t = 5 and a distance of 10 it is 0.5.
            const Vector3D r = X - apex;
            const float r2 = r.Length2();
            return r2 > 0 ? Clamp01(r.Dot(n) * scale * -LIGHT_CONE_BRIGHTNESS / r2) : 0.0f;
        };
        Vector3D u_axis, v_axis, g;
        float u0, v0, offset;
        if (ellipse) {
            u_axis = e1 * (0.5f / b);
            u0 = 0.5f - C.Dot(u_axis);
            v_axis = e2 * (0.5f / a);
            v0 = 0.5f - C.Dot(v_axis);
            const Vector3D X1 = C - e2 * a, X2 = C + e2 * a;
            const float I1 = I(X1);
            float I2;
            const float along = (C - apex).Dot(dir), reach = (e2 * a).Dot(dir);
            if (along + reach <= L) {
                I2 = I(X2);
            } else {
                const float pp = L - along, q = reach;
                // The far end lies beyond the reach, so I2 continues the line that falls from I1
                // to zero at depth L. With L = 50, along = 40 and reach = 20 it is I1 x -10 / 30;
                // negative values are clamped at the corners.
                I2 = pp + q != 0 ? I1 * (pp - q) / (pp + q) : 0.0f;
            }
            g = v_axis * (255.0f * (I2 - I1));
            offset = 255.0f * I1 + 0.5f * 255.0f * (I2 - I1) - g.Dot(C);
        } else {
            const Vector3D X3 = C + e2 * a;
            const float I3 = I(X3);
            const float rest = L - (X3 - apex).Dot(dir);
            // A move of s along e2 goes s x e2.Dot(dir) deeper, so the ramp falls from I3 at X3 to
            // 0 at depth L.
            g = rest != 0 ? e2 * (-255.0f * I3 * e2.Dot(dir) / rest) : Vector3D();
            offset = 255.0f * I3 - g.Dot(X3);
            const float r = (m + L) / a;
            float w, s;
            if (r >= 1.8f) {
                w = 0.1f;
                s = 0.05f * a / ((m + L) - a);
            } else {
                w = 2.0f - r;
                s = w * 0.5f;
            }
            u_axis = e1 * (std::sqrt(std::max(0.0f, 2 * w - w * w)) * 0.5f * a / ((m + L) * b));
            u0 = 0.5f - C.Dot(u_axis);
            v_axis = e2 * (s / a);
            v0 = -s - C.Dot(v_axis);
        }

        // The clipped ring becomes a fan of patches of at most five corners.
        LightConePatch* patch = nullptr;
        auto start_patch = [&]() {
            patch = New_Patch(patches, space);
            patch->u0 = u0, patch->v0 = v0;
            patch->u_axis = u_axis, patch->v_axis = v_axis;
        };
        start_patch();
        const Vertex_Ring_Node* node = clipped;
        int walked = 0;
        do {
            const Device_Vertex& cv = *node->vertex;
            const Vector3D X(cv.x, cv.y, cv.z);
            auto* v = static_cast<Light_Cone_Vertex*>(Light_Cone_Vertex_Pool().Take());
            *v = Light_Cone_Vertex{};
            v->vertex.x = X.x, v->vertex.y = X.y, v->vertex.z = X.z;
            v->references = 1;
            const float brightness = g.Dot(X) + offset;
            // The clamp and the Finite test come before the conversion, since casting an
            // out-of-range float or a NaN to an integer is undefined.
            v->brightness =
                uint8_t(int(std::clamp(Finite(brightness) ? brightness : 0.0f, 0.0f, 255.0f)));
            low = {std::min(low.x, X.x), std::min(low.y, X.y), std::min(low.z, X.z)};
            high = {std::max(high.x, X.x), std::max(high.y, X.y), std::max(high.z, X.z)};
            // The patch is full. The next one starts with the fan's first corner and the last one
            // stored, so the two share an edge and no gap opens between them.
            if (patch->count == LIGHT_CONE_PATCH_CORNERS) {
                LightConePatch* closed = patch;
                start_patch();
                patch->vertices[0] = closed->vertices[0];
                patch->vertices[1] = closed->vertices[LIGHT_CONE_PATCH_CORNERS - 1];
                ++patch->vertices[0]->references;
                ++patch->vertices[1]->references;
                patch->count = 2;
            }
            patch->vertices[patch->count++] = v;
            node = node->next;
        } while (node && node != clipped && ++walked < MAX_CLIPPED_CORNERS);
        // A fan whose last patch got no corner of its own beyond the two shared ones (cannot
        // happen for a ring of 3 or more corners) would be a line: drop nothing, it draws none.
    }

    if (patches) {
        // The sphere encloses the corners of all patches of this build. An inactive cone is made
        // active before it is moved, unless SENT_NO_POSITION is set.
        const Sphere3D sphere((low + high) * 0.5f, (high - low).Length() * 0.5f);
        if ((flags & (SENT_INACTIVE | SENT_NO_POSITION)) == SENT_INACTIVE)
            Set_Active(true);
        flags |= SENT_FIRST_PLACEMENT;
        Move_To(sphere, space);
    } else if (!(flags & SENT_INACTIVE)) {
        // Nothing lit: out of the leaves until a build lights something again.
        Set_Active(false);
    }
    // The list is shared by all cones, so every path through the build has to reach this line; the
    // loop above skips polygons with continue and never returns.
    Clear_Hit_List(list);
}

void LightCone::Draw() {
    RenderDevice* device = Render_Device;
    if (!device || Effects_Fog_On(*device))
        return;
    device->Reset_Object_Transform();
    if (!patches)
        return;
    device->Set_Fog_Mode(2);
    device->Set_Z_Mode(4);
    device->Set_Texture_Address(0, 0);
    device->Invalidate_Vertex_Caches();
    Polygon_Format format;
    format.flags = LIGHT_CONE_POLYGON_FLAGS;
    format.texture = Render_All ? Render_All->Spot_Texture() : nullptr;
    std::copy(color, color + 3, format.color);
    Planar_Generator generator;
    // The format holds a pointer to this generator, so rewriting g for each patch is enough to
    // change the texture mapping.
    format.generator = &generator;
    const void* drawn = Scene_Drawing_Space;
    for (const LightConePatch* patch = patches; patch; patch = patch->next) {
        if (patch->owner != drawn || patch->count < 3)
            continue;
        Vertex_Ring_Node ring[LIGHT_CONE_PATCH_CORNERS];
        for (int i = 0; i < patch->count; ++i) {
            Light_Cone_Vertex* v = patch->vertices[i];
            ring[i] = Vertex_Ring_Node{};
            ring[i].vertex = &v->vertex;
            ring[i].next = &ring[(i + 1) % patch->count];
            ring[i].attributes[0] = float(v->brightness);
        }
        generator.g[0] = patch->u0;
        generator.g[1] = patch->v0;
        generator.g[2] = patch->u_axis.x, generator.g[3] = patch->u_axis.y;
        generator.g[4] = patch->u_axis.z;
        generator.g[5] = patch->v_axis.x, generator.g[6] = patch->v_axis.y;
        generator.g[7] = patch->v_axis.z;
        if (Vertex_Ring_Node* clipped = device->Clip_Polygon(ring, 1, nullptr))
            device->Draw_Polygon(clipped, format, 0);
    }
    device->Flush_Polygons(true);
}
