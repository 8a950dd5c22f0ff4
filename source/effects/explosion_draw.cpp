// The drawing of an explosion (explosion.h): the three fireball layers shaped from the pattern's
// mesh and faded where they would cut through a surface, the glowing spots on the surfaces the
// layers come close to (each cut at the planes of the surfaces before it, so that spots on two
// walls meeting at a corner do not overlap), and the animated sprite faded on a 9 x 9 grid
// where it would cut through a wall.
#include "effects/explosion.h"

#include "effects/effects_common.h"
#include "people/player.h"
#include "render/render_device.h"

#include <algorithm>
#include <cmath>

namespace {

// Cut_Spot treats a corner within 0.001 of the plane as neither in front nor behind. Rounding
// therefore cannot make a corner on a shared wall edge count as a crossing and add a second corner
// beside it.
constexpr float ON_PLANE = 0.001f;   // a spot corner this close to a plane lies on it
constexpr float SPRITE_CELL = 64.0f; // texels of a sprite frame (4 x 4 frames)

// The clamp comes before the casts because converting a float outside a byte's range to uint8_t is
// undefined. The fraction is cut, not rounded: 127.9 gives 127 and 300 gives 255.
uint8_t Alpha_Byte(float a) {
    return uint8_t(int(std::clamp(a, 0.0f, 255.0f)));
}

} // namespace

// Scales the source mesh to layer k's present radius and works out one alpha per mesh corner from
// its distance to the nearby surfaces. As a side effect it marks the surfaces the layer comes
// close to as touched, which Draw reads to decide where spots are built. Draw_Layer later uses the
// two arrays filled here.
void CExplosion::Shape_Layer(int k) {
    const CExplosionPattern* pattern = Explosion_Pattern();
    if (!pattern)
        return;
    const Explosion_Mesh& mesh = pattern->mesh;
    const float R = radius[k];
    std::vector<Vector3D>& points = layer_points[k];
    points.resize(mesh.points.size());
    // The layer's points are the source's in 1/1024 units times the radius, cut to integers.
    for (size_t i = 0; i < points.size(); ++i) {
        const Vector3D& p = mesh.points[i];
        // With p.x = 0.5 and R = 0.3 the product is 153.6, cut to 153, so the stored coordinate is
        // 153/1024, about 0.1494. The points stay relative to the explosion's centre.
        points[i] = Vector3D(std::trunc(p.x * 1024.0f * R), std::trunc(p.y * 1024.0f * R),
                             std::trunc(p.z * 1024.0f * R)) *
                    (1.0f / 1024.0f);
    }
    Matrix3D to_world;
    Matrix3D::Multiply(to_world, orientation[k], base);
    std::vector<uint8_t>& alphas = layer_alphas[k];
    alphas.resize(mesh.corners.size());
    const float start_alpha = alpha_curve[k].Value_At(elapsed) * 255.0f;
    // Alphas are kept per corner, not per point, so the array runs parallel to mesh.corners and
    // corners sharing a point repeat the same test.
    for (size_t c = 0; c < mesh.corners.size(); ++c) {
        const uint16_t point = mesh.corners[c].point;
        Vector3D w = point < points.size() ? points[point] : Vector3D();
        w.Rotate(to_world);
        w += position;
        float a = start_alpha;
        for (int i = 0; i < surface_count; ++i) {
            ExplosionSurface& s = surfaces[i];
            // Signed distance of the corner from the surface's plane, positive on the side the
            // normal points to. A corner that has passed through the wall is negative and falls
            // into the first case below.
            const float sd = s.normal.Dot(w) - s.d;
            if (sd < 0.1f * R) {
                a = 0;
                s.touched = true;
            } else if (sd < 0.25f * R) {
                // A ramp from 0 at 0.1 R to the full alpha at 0.25 R, since 0.15 x 6.6666667 is 1.
                // With a = 200 and sd = 0.175 R the result is about 100. Each surface scales what
                // the ones before it left, so a corner near two walls fades twice and one already
                // at 0 stays at 0.
                a = float(Alpha_Byte((sd / R - 0.1f) * a * 6.6666667f));
                s.touched = true;
            }
        }
        alphas[c] = Alpha_Byte(a);
    }
}

// Lays a square on surface i around the circle in which layer 1's sphere cuts the plane. With r1 =
// 5 and the centre 3 from the plane, h is 4 and the square is 8 wide. Draw must have shaped the
// layers first, and the ring replaces the one of the last draw.
void CExplosion::Build_Spot(int i) {
    const ExplosionSurface& s = surfaces[i];
    const float sd = s.normal.Dot(position) - s.d;
    const float r1 = radius[1];
    const float h2 = r1 * r1 - sd * sd;
    // When the sphere does not reach the plane, h2 is negative; h then becomes 0 instead of the
    // root of a negative number, and the four corners fall together at m.
    const float h = h2 > 0 ? std::sqrt(h2) : 0.0f;
    const Vector3D m = position - s.normal * sd;
    const Vector3D u = Vector3D::Perpendicular(s.normal).Normalized();
    const Vector3D v = s.normal.Cross(u);
    spots[i] = {{m + u * h + v * h, 0, 0},
                {m - u * h + v * h, 1, 0},
                {m - u * h - v * h, 1, 1},
                {m + u * h - v * h, 0, 1}};
}

// Clips spot i to the front side of another surface's plane, walking the ring's edges once. An
// empty ring stays empty, so a surface without a spot can be passed in freely.
void CExplosion::Cut_Spot(int i, const ExplosionSurface& by) {
    std::vector<Spot_Corner>& ring = spots[i];
    if (ring.empty())
        return;
    std::vector<float> distance(ring.size());
    bool front = false, back = false;
    for (size_t c = 0; c < ring.size(); ++c) {
        distance[c] = by.normal.Dot(ring[c].p) - by.d;
        if (distance[c] > ON_PLANE)
            front = true;
        else if (distance[c] < -ON_PLANE)
            back = true;
    }
    // No corner is clearly in front: the spot lies behind the plane or within it, so nothing of it
    // is left.
    if (!front) {
        ring.clear();
        return;
    }
    if (!back)
        return;
    std::vector<Spot_Corner> kept;
    for (size_t c = 0; c < ring.size(); ++c) {
        const size_t n = (c + 1) % ring.size();
        const float da = distance[c], db = distance[n];
        // Corners on the plane are kept here but never start a crossing below, so each appears
        // once in the result.
        if (da >= -ON_PLANE)
            kept.push_back(ring[c]);
        if ((da > ON_PLANE && db < -ON_PLANE) || (da < -ON_PLANE && db > ON_PLANE)) {
            // The share of the edge before the plane: da = 3 and db = -1 give t = 0.75. The signs
            // differ and both distances exceed the tolerance, so the divisor cannot be 0. The
            // texture coordinates are interpolated by the same t, which keeps the picture in place
            // on the cut spot.
            const float t = da / (da - db);
            const Spot_Corner& a = ring[c];
            const Spot_Corner& b = ring[n];
            kept.push_back({a.p + (b.p - a.p) * t, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t});
        }
    }
    ring = kept.size() >= 3 ? kept : std::vector<Spot_Corner>{};
}

// Draws the ring that Build_Spot and Cut_Spot left, in world coordinates, so no object transform
// may be set when it runs. A ring cut below three corners is skipped.
void CExplosion::Draw_Spot(int i) {
    RenderDevice* device = Render_Device;
    const CExplosionPattern* pattern = Explosion_Pattern();
    const std::vector<Spot_Corner>& ring = spots[i];
    if (!device || ring.size() < 3)
        return;
    const ExplosionSurface& s = surfaces[i];
    // A spot shows only to a camera on the front side of its surface. Any corner serves for the
    // test because the whole ring lies in that plane.
    if (!((device->Camera().position - ring[0].p).Dot(s.normal) > 0))
        return;
    Effects_Ring nodes;
    for (const Spot_Corner& c : ring)
        nodes.Add(c.p, c.u, c.v);
    Polygon_Format format;
    format.texture = pattern ? pattern->spot_texture : nullptr;
    // The spots fade with layer 1's alpha curve. The factor of 1.5 can take the value past 255: a
    // curve value of 1 gives 382.5.
    format.alpha = spot_factor * alpha_curve[1].Value_At(elapsed) * 255.0f;
    if (Effects_Fog_On(*device)) {
        format.flags = EXPLOSION_SPOT_FOG_FLAGS;
        Effects_Fog_Color(*device, Effects_Current_Fog_Distance(*device), format.color);
    } else {
        format.flags = EXPLOSION_SPOT_FLAGS;
    }
    if (Vertex_Ring_Node* clipped = device->Clip_Polygon(nodes.First(), 3, nullptr))
        device->Draw_Polygon(clipped, format, 0);
}

// Draws layer k from the arrays of Shape_Layer, face by face in the layer's own space, and resets
// the object transform at the end so that later drawing is in world space again.
void CExplosion::Draw_Layer(int k) {
    RenderDevice* device = Render_Device;
    const CExplosionPattern* pattern = Explosion_Pattern();
    if (!device || !pattern)
        return;
    const Explosion_Mesh& mesh = pattern->mesh;
    const std::vector<Vector3D>& points = layer_points[k];
    const std::vector<uint8_t>& alphas = layer_alphas[k];
    // The arrays are indexed by the pattern's mesh below, so arrays that were never shaped, or
    // were shaped from a mesh of another size, must not be used.
    if (points.size() != mesh.points.size() || alphas.size() != mesh.corners.size())
        return;
    float color[3] = {255, 255, 255};
    if (Effects_Fog_On(*device))
        Effects_Fog_Color(*device, 200.0f, color);
    device->Reset_Object_Transform();
    uint64_t mask = 0;
    if (!device->Sphere_In_Clip_Planes(Sphere(), mask))
        return;
    Matrix3D to_world;
    Matrix3D::Multiply(to_world, base, orientation[k]);
    device->Set_Object_Transform(position, to_world);
    // From within the ball the outward faces all look away from the camera, so the facing test is
    // dropped and they are drawn from behind. The distance is the local player's, as set in Draw.
    const bool inside = camera_distance2 < radius[k] * radius[k];
    // Read after the object transform is set, because it is compared with points in the layer's
    // own space.
    const Vector3D camera = device->Camera().camera_in_object;
    Polygon_Format format;
    format.flags = EXPLOSION_LAYER_FLAGS;
    format.texture = pattern->layer_textures[k];
    std::copy(color, color + 3, format.color);
    for (const Explosion_Mesh::Face& face : mesh.faces) {
        const Explosion_Mesh::Corner* c[3] = {&mesh.corners[face.corner[0]],
                                              &mesh.corners[face.corner[1]],
                                              &mesh.corners[face.corner[2]]};
        // Only a face with all three corners at 0 is dropped; one visible corner is enough to draw
        // it, and the alpha then fades across it.
        if (!alphas[face.corner[0]] && !alphas[face.corner[1]] && !alphas[face.corner[2]])
            continue;
        const Vector3D& p0 = points[c[0]->point];
        if (!inside && !(face.normal.Dot(camera - p0) > 0))
            continue;
        Effects_Ring ring;
        for (int i = 0; i < 3; ++i)
            ring.Add(points[c[i]->point], c[i]->u, c[i]->v, float(alphas[face.corner[i]]));
        if (Vertex_Ring_Node* clipped = device->Clip_Polygon(ring.First(), 7, nullptr))
            device->Draw_Polygon(clipped, format, 0);
    }
    device->Reset_Object_Transform();
}

// Picks the frame by age, computes a fade weight at 81 grid points in the world and draws the
// sprite as 64 small quads whose colours carry those weights. It replaces the render state, so
// Draw calls it last.
void CExplosion::Draw_Sprite() {
    RenderDevice* device = Render_Device;
    const CExplosionPattern* pattern = Explosion_Pattern();
    if (!device)
        return;
    // The 16 frames fill the 1.08 s life, about 14.8 per second. At 0.5 s the product is 7.4, so
    // frame 7 is shown: row 1, column 3, starting at texel (192, 64). The limit of 15 holds the
    // last frame once the life is reached.
    sprite_frame = std::min(15, int(sprite_rate * elapsed));
    sprite_row = sprite_frame / 4;
    sprite_column = sprite_frame % 4;
    const float u0 = SPRITE_CELL * float(sprite_column), v0 = SPRITE_CELL * float(sprite_row);
    device->Set_Render_State(Effects_State(4, 1, 4, 5, 1.0f,
                                           pattern ? pattern->layer_textures[0] : nullptr, nullptr,
                                           u0, v0, u0 + SPRITE_CELL, v0 + SPRITE_CELL, 1, 0));
    device->Reset_Object_Transform();
    Vector3D screen;
    const float scale = device->Project_Point(position, screen);
    if (scale < 0)
        return;
    const float size = scale * sprite_size;
    const float b = sprite_curve.Value_At(elapsed);
    float color[3] = {255, 255, 255};
    if (Effects_Fog_On(*device))
        Effects_Fog_Color(*device, 300.0f, color);
    for (float& c : color)
        c *= b;
    // The fade weights of a 9 x 9 grid across the sprite's square.
    const Matrix3D& view = device->Camera().view;
    const Vector3D right = view.Row(0), up = view.Row(1);
    // The fade distances follow the grid step, so a larger sprite starts to fade farther from a
    // wall.
    const float step = sprite_size / 8;
    for (int gj = 0; gj < 9; ++gj)
        for (int gi = 0; gi < 9; ++gi) {
            const int i = 4 - gi, j = 4 - gj;
            const Vector3D p = position + (right * float(i) + up * float(j)) * step;
            float w = 1;
            for (int s = 0; s < surface_count; ++s) {
                const float sd = surfaces[s].normal.Dot(p) - surfaces[s].d;
                if (sd < step / 2)
                    w = 0;
                else if (sd < step)
                    w *= (sd / step - 0.5f) * 2;
            }
            fade[gj][gi] = w;
        }
    const float cell = SPRITE_CELL / 8;
    for (int gj = 0; gj < 8; ++gj)
        for (int gi = 0; gi < 8; ++gi) {
            Screen_Vertex_2D v[4];
            const int corner[4][2] = {{gi, gj}, {gi + 1, gj}, {gi + 1, gj + 1}, {gi, gj + 1}};
            for (int k = 0; k < 4; ++k) {
                const int x = corner[k][0], y = corner[k][1];
                v[k].x = screen.x - size + float(x) * size / 4;
                v[k].y = screen.y - size + float(y) * size / 4;
                v[k].depth = screen.z;
                v[k].u = u0 + float(x) * cell;
                v[k].v = v0 + float(y) * cell;
                // Neighbouring quads read the same weight at a shared corner, so no seam shows
                // between them. The weight darkens the colour while the alpha stays at 255.
                const float w = fade[y][x];
                v[k].red = color[0] * w;
                v[k].green = color[1] * w;
                v[k].blue = color[2] * w;
                v[k].alpha = 255;
            }
            device->Draw_Polygon_2D(v, 4);
        }
}

// The order matters: the layers are shaped first because that marks the touched surfaces, then the
// spots are built and cut, and only then is anything drawn.
void CExplosion::Draw() {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    device->Set_Render_State(Effects_State(4, 2, 4, 4, 1.0f, nullptr));
    device->Reset_Object_Transform();
    uint64_t mask = 0;
    if (!device->Sphere_In_Clip_Planes(Sphere(), mask))
        return;
    // Without a local player the last value stays; it starts at 1000000, a distance of 1000.
    if (CHand* player = CHand::Local())
        camera_distance2 = (player->fields.position - position).Length2();
    // The marks belong to a single draw; without the reset, a surface touched once would keep its
    // spot.
    for (int i = 0; i < surface_count; ++i)
        surfaces[i].touched = false;
    for (int k = 3; k >= 1; --k)
        if (Layer_Active(k))
            Shape_Layer(k);
    for (int a = 0; a < surface_count; ++a) {
        if (!surfaces[a].touched) {
            spots[a].clear();
            continue;
        }
        Build_Spot(a);
        // Each pair of touched surfaces is cut both ways as soon as the later one has its spot, so
        // both spots stop at the common edge.
        for (int i = 0; i < a; ++i) {
            Cut_Spot(i, surfaces[a]);
            Cut_Spot(a, surfaces[i]);
        }
    }
    device->Set_Render_State(Effects_State(4, 2, 4, 4, 1.0f, nullptr));
    for (int i = 0; i < surface_count; ++i)
        Draw_Spot(i);
    for (int k = 3; k >= 1; --k)
        if (Layer_Active(k))
            Draw_Layer(k);
    Draw_Sprite();
}
