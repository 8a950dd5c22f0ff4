// Flame centres and tongues: see flames.h.
#include "effects/flames.h"

#include "effects/effects_common.h"
#include "effects/fire_type.h"
#include "render/render_device.h"
#include "scene/render_all.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = MATH_PI;
constexpr float HALF_PI = MATH_PI / 2;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr float RADIANS_TO_DEGREES = 57.29578f;

// Weights corner 2 by s and corner 1 by u, both measured from corner 0. The point lies in the
// triangle while neither is negative and s + u is at most 1.
Vector3D Point_On(const Fire_Triangle_Ref& t, float s, float u) {
    const Vector3D& c0 = *t.corners[0];
    return c0 + (*t.corners[1] - c0) * u + (*t.corners[2] - c0) * s;
}

} // namespace

void Fire_Random_Point(float& s, float& t) {
    s = Effects_Random();
    t = Effects_Random();
    // Folds the far half of the unit square back onto the triangle, which keeps the points evenly
    // spread: 0.75 and 0.5 become 0.25 and 0.5.
    if (s + t > 1) {
        s = 1 - s;
        t = 1 - t;
    }
}

// Both branches give 1 at theta = 0, so the outline has no step there. A K of zero counts as 1,
// which avoids a division by zero and makes that part a circle arc.
float Fire_Outline_Radius(const CFireType& type, float theta) {
    const float c = std::cos(theta), s = std::sin(theta);
    if (theta <= 0) {
        const float k = type.K1 != 0 ? type.K1 : 1.0f;
        return 1.0f / std::sqrt(c * c + s * s / (k * k));
    }
    const float k = type.K2 != 0 ? type.K2 : 1.0f;
    // The factor 0.9 keeps the tangent finite up to the top: at theta = pi/2 it is taken at 81
    // degrees, about 6.31, so the radius there is |K2| + 8.93 AL.
    return 1.0f / std::sqrt(c * c + s * s / (k * k)) +
           type.AL * 0.9f * theta * std::tan(0.9f * theta);
}

// ---- centres ------------------------------------------------------------------------------

void CFireCenter::Compute_Strength() {
    const Vector3D& n = *triangle.normal;
    const float B = type->FireBrightnessCoefficientForVerticalSurface;
    // Maps the normal's z from -1..1 to 0..1 and then squares it: a face looking up gets factor 1,
    // a vertical one B + (1 - B) / 4, one looking down B alone. Without a volatility the strength
    // is 0.
    const float up = (n.z + 1) / 2;
    strength = (1 - (position - centroid).Length2() * falloff) * (B + (1 - B) * up * up) *
               (volatility ? *volatility : 0.0f);
}

// Serves both the first placing and every later one, when Move passes the centre's own members
// back in. It leaves moved alone, so the flag that Move sets just before survives the call.
void CFireCenter::Place(const Fire_Triangle_Ref& t, const float* volatility_, int count_,
                        CFireCenter* centres_, CFieryTrianglesSystem* system_,
                        const CFireType* type_) {
    if (dying || !type_ || !t.normal || !t.corners[0])
        return;
    triangle = t;
    volatility = volatility_;
    count = count_;
    centres = centres_;
    system = system_;
    type = type_;
    const Vector3D& c0 = *t.corners[0];
    const Vector3D& c1 = *t.corners[1];
    const Vector3D& c2 = *t.corners[2];
    centroid = (c0 + c1 + c2) * (1.0f / 3.0f);
    const float R2 =
        std::max({(c0 - centroid).Length2(), (c1 - centroid).Length2(), (c2 - centroid).Length2()});
    // Chosen so that the strength factor drops from 1 at the centroid to
    // FlameCenterBrightnessParameter at the farthest corner: with 0.25 and R2 = 4 it is 0.1875,
    // and 1 - 4 * 0.1875 = 0.25. A triangle shrunk to a point gets no falloff.
    falloff = R2 > 0 ? (1 - type->FlameCenterBrightnessParameter) / R2 : 0.0f;
    age = 0;
    age_at_last_move = 0;
    const int me = centres ? int(this - centres) : 0;
    // Compared with squared lengths, as is the limit in Move. The factor 1.5 leaves a new centre
    // some room before Move would place it again.
    const float too_close = 1.5f * type->FlameCenterMinimumDistance;
    // Tries up to three random points against the centres of lower index; the third is kept even
    // when crowded, so the loop always ends with a position.
    for (int attempt = 0; attempt < 3; ++attempt) {
        float s, u;
        Fire_Random_Point(s, u);
        position = Point_On(t, s, u) + *t.normal * type->CenterHeightCoefficient;
        if (me == 0 || !centres || !(too_close > 0))
            break;
        bool crowded = false;
        for (int i = 0; i < me && !crowded; ++i)
            crowded = (centres[i].position - position).Length2() < too_close;
        if (!crowded)
            break;
    }
    Compute_Strength();
    // Move measures later dimming against this value, so it must be taken after the strength at
    // the new place is known.
    first_strength = strength;
}

void CFireCenter::Move() {
    if (!type || !triangle.normal)
        return;
    // Update merely adds to age, so this is all the time since the last Move, and undrawn time is
    // made up in one step.
    const float dt = age - age_at_last_move;
    age_at_last_move = age;
    moved = false;
    // Saves the old position before Place overwrites it, because tongues burning around this
    // centre stay behind there. While dying, Place changes nothing, yet moved is still set and the
    // tongues let go.
    auto place_anew = [&]() {
        previous_position = position;
        moved = true;
        Place(triangle, volatility, count, centres, system, type);
    };
    if (age > type->FlameCenterMaximumLifeTime) {
        place_anew();
        return;
    }
    float s1, t1, s2, t2;
    Fire_Random_Point(s1, t1);
    Fire_Random_Point(s2, t2);
    // The difference of two random points averages to zero, so the wandering has no preferred
    // direction along the triangle.
    const float L = s1 - s2, M = t1 - t2;
    const Vector3D& n = *triangle.normal;
    const Vector3D& c0 = *triangle.corners[0];
    // The upward axis projected onto the triangle's plane, for a unit normal. Its length is the
    // sine of the slope: zero on level ground, 1 on a wall, and 0.6 for the normal (0.6, 0, 0.8).
    const Vector3D climb(-n.x * n.z, -n.y * n.z, n.x * n.x + n.y * n.y);
    const Vector3D wander = (*triangle.corners[1] - c0) * L + (*triangle.corners[2] - c0) * M;
    position += (climb * type->CenterMaxSpeed + wander * type->CenterMaxWanderSpeed) * dt;
    // The closeness test only runs when the type asks for a distance: it costs the square of
    // the centre count.
    const float least = type->FlameCenterMinimumDistance;
    if (least > 0 && centres) {
        for (int i = 0; i < count; ++i)
            if (&centres[i] != this && (centres[i].position - position).Length2() < least) {
                place_anew();
                return;
            }
    }
    // The corners belong to the fire and may have moved since the last draw, so the centroid is
    // taken afresh; falloff keeps its value from Place.
    centroid = (c0 + *triangle.corners[1] + *triangle.corners[2]) * (1.0f / 3.0f);
    Compute_Strength();
    // Nothing holds the centre inside the triangle: wandering out lowers the strength until this
    // test places it anew. The second condition catches a strength of zero when first_strength is
    // zero too.
    if (strength >= type->FlameCenterMinimumBrightness * first_strength && strength > 0)
        return;
    place_anew();
}

// ---- tongues ------------------------------------------------------------------------------

void CFireTongue::Start(const Fire_Triangle_Ref& t, const float* volatility_, CFireCenter* centres_,
                        CFieryTrianglesSystem* system_, int first_, int count_,
                        const CFireType* type_) {
    if (dying || !type_)
        return;
    triangle = t;
    volatility = volatility_;
    centres = centres_;
    system = system_;
    first = first_;
    count = count_;
    type = type_;
    visible = false;
    pending_time = 0;
    pending_steps = 0;
    angular_speed = (1 + Effects_Random()) * type->FlameTongueAngularSpeed * DEGREES_TO_RADIANS;
    center = 0;
    if (!centres || count <= 0)
        return; // no centre to burn around
    // Leaves out the first `first` centres and as many at the end: with first = 2 and count = 10,
    // centres 2 to 7 are summed. If none remain the sum is 0 and no centre is chosen.
    float sum = 0;
    if (first < count - first)
        for (int i = first; i < count - first; ++i)
            sum += centres[i].strength;
    if (!(sum > 0))
        return;
    // Draws a centre with a chance in proportion to its strength: for strengths 1 and 3, a draw of
    // 16384 gives target 2, which passes the first centre and takes the second. The loop stops
    // before the last centre, which is the fallback.
    const float target = float(Random_Int()) * sum / 32768.0f;
    float running = 0;
    int i = first;
    for (; i < count - 1; ++i) {
        running += centres[i].strength;
        if (running >= target)
            break;
    }
    center = i;
    const CFireCenter& c = centres[center];
    const float x = (Effects_Random() - 0.5f) * 0.01f;
    const float y = (Effects_Random() - 0.5f) * 0.01f;
    // Starts the tongue slightly below its centre so that it has the outline to climb. The maximum
    // guards the square root against a negative strength.
    const float depth =
        Effects_Random() * c.strength * type->FlameTongueBrightnessParameter * 0.05f;
    P1 = c.position + Vector3D(x, y, -std::sqrt(std::max(0.0f, depth)));
    attached = true;
    brightness = c.strength * type->FlameTongueBrightnessParameter - (c.position - P1).Length2();
}

// The angle is not stored between draws: it is worked out again from P1 and the anchor, advanced
// by the pending time, and turned back into a new P1.
void CFireTongue::MoveAndDraw(RenderDevice* device) {
    if (!type || !centres || count <= 0 || center < 0 || center >= count || !triangle.normal)
        return;
    CFireCenter& c = centres[center];
    // Once the centre has been placed elsewhere, the tongue finishes around the old position and
    // does not attach again until Start.
    if (attached && c.moved) {
        attached = false;
        anchor = c.previous_position;
    }
    const Vector3D A = attached ? c.position : anchor;
    const Vector3D& n = *triangle.normal;
    const Vector3D d = P1 - A;
    // Height of P1 above the plane through A, measured straight up, so that r lies in that plane:
    // n = (0.6, 0, 0.8) and d = (1, 0, 0) give h = 0.75 and r = (1, 0, -0.75). Near-vertical
    // triangles use the fixed factor 10 instead of dividing by a tiny n.z.
    const float h = std::fabs(n.z) >= 0.1f ? d.Dot(n) / n.z : 10.0f * d.Dot(n);
    const Vector3D r(d.x, d.y, d.z - h);
    const float rho = r.Length();
    if (rho > 1e-6f)
        direction = r * (1.0f / rho);
    const float theta = std::atan2(h, rho);
    ramp_position = theta + HALF_PI;
    frame_angle = theta * RADIANS_TO_DEGREES - type->TextureFirstFrameAngle;
    const float E = Fire_Outline_Radius(*type, theta);
    // Recovers the outline's scale from the present distance, so that point(theta) would give back
    // P1 and the tongue does not jump.
    const float scale = E != 0 ? std::sqrt(h * h + rho * rho) / E : 0.0f;

    float next = theta + angular_speed * pending_time;
    // After several undrawn steps, whole half turns are dropped so that the tongue is met
    // somewhere along its path: 7.5 becomes about 1.22. With a single step, passing the top leads
    // to a restart instead.
    if (pending_steps > 1)
        next -= std::trunc((next + HALF_PI) / PI) * PI;
    if (next > HALF_PI || !std::isfinite(next)) {
        Restart();
        return;
    }
    const Vector3D up(0, 0, 1);
    auto point = [&](float angle) {
        const float e = Fire_Outline_Radius(*type, angle) * scale;
        return A + direction * (std::cos(angle) * e) + up * (std::sin(angle) * e);
    };
    P1 = point(next);
    const float upper = std::min(next + type->FlameTongueUpperTriangleAngle, HALF_PI);
    P2 = point(upper);
    // Measured from the clamped upper angle, so the tongue keeps its length at the top: next = 1.4
    // with angles 0.3 above and 0.5 below gives upper 1.571 and lower 0.771. These angles are in
    // radians.
    const float lower = std::max(
        upper - (type->FlameTongueLowerTriangleAngle + type->FlameTongueUpperTriangleAngle),
        -HALF_PI);
    P3 = point(lower);

    if (attached)
        brightness = c.strength * type->FlameTongueBrightnessParameter - (A - P1).Length2();
    else
        brightness *= type->FlameTongueDousingCoefficient;
    ++Scene_Fire_Tongues;

    Vector3D across(-direction.y, direction.x, 0);
    across = across.Normalized();
    W = across * (type->FlameTongueWidthCoefficient * brightness * 0.5f);
    // Besides having brightness left, the tip P2 must lie within twice the distance at which an
    // attached tongue's brightness reaches zero.
    visible = brightness > 0 &&
              c.strength * type->FlameTongueBrightnessParameter * 4 - (A - P2).Length2() > 0;
    if (!visible) {
        Restart();
        return;
    }

    if (device) {
        const Fire_Color color = Fire_Ramp_Color(*type, ramp_position);
        Polygon_Format format;
        format.color[0] = color.red, format.color[1] = color.green, format.color[2] = color.blue;
        format.alpha = color.alpha;
        if (Effects_Fog_On(*device))
            Effects_Fog_Color(*device, FIRE_TONGUE_FOG_DISTANCE, format.color);
        float uv[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
        const float span = type->TextureLastFrameAngle - type->TextureFirstFrameAngle;
        const bool textured = type->has_fire_texture && frame_angle >= 0 && frame_angle <= span;
        if (textured) {
            const int per_row = std::max(1, type->TexturesPerRow);
            // At the very end of the span the product can reach the frame count, so it is held to
            // the last frame.
            const int frame = std::min(int(frame_angle * type->frames_per_angle),
                                       std::max(0, type->TextureFrameCount - 1));
            const int row = frame / per_row, column = frame % per_row;
            const float du = type->frame_width, dv = type->frame_height;
            const float us = float(column) * du, vs = float(row) * dv;
            const float L = type->TextureLowerSidePart;
            // The tongue lies along the cell's diagonal, from P3 at the lower left to P2 at the
            // upper right; the base P1 +/- W cuts across it at a distance set by L.
            const float table[4][2] = {
                {us, vs + (1 - L) * dv}, {us + L * du, vs + dv}, {us + du, vs}, {us, vs + dv}};
            std::copy(&table[0][0], &table[0][0] + 8, &uv[0][0]);
            format.flags = FIRE_TONGUE_FLAGS;
            format.texture = type->fire_texture;
        } else {
            format.flags = FIRE_TONGUE_UNTEXTURED_FLAGS;
        }
        const Vector3D corners[4] = {P1 + W, P1 - W, P2, P3};
        // Two triangles share the base P1 +/- W, one reaching ahead to P2 and one back to P3.
        for (int tip : {2, 3}) {
            Effects_Ring ring;
            ring.Add(corners[0], uv[0][0], uv[0][1]);
            ring.Add(corners[1], uv[1][0], uv[1][1]);
            ring.Add(corners[tip], uv[tip][0], uv[tip][1]);
            if (Vertex_Ring_Node* clipped = device->Clip_Polygon(ring.First(), 3, nullptr))
                device->Draw_Polygon(clipped, format, 0);
        }
    }
    pending_time = 0;
    pending_steps = 0;
}
