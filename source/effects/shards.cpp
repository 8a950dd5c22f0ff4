// The splitting triangles: see shards.h.
#include "effects/shards.h"

#include "effects/effects_common.h"
#include "effects/model_faces.h"
#include "entity/model_entity.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "render/render_device.h"
#include "space/world_polygon.h"

#include <algorithm>
#include <cmath>

namespace {

// A corner of the triangle being cut: position and texture coordinates.
struct Corner {
    Vector3D p;
    float u = 0, v = 0;
};

// Position and texture coordinates move by the same fraction, so the texture stays continuous
// across every cut.
Corner Lerp(const Corner& a, const Corner& b, float t) {
    return {a.p + (b.p - a.p) * t, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
}

// The point `steps` steps of `count` from `from` towards `to` (clamped to the edge).
Corner Along(const Corner& from, const Corner& to, float steps, int count) {
    return Lerp(from, to, std::clamp(steps / float(count), 0.0f, 1.0f));
}

} // namespace

void ShardPiece::Update_Center_And_Size() {
    center = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f);
    float largest = 0;
    for (const Vector3D& c : corners)
        largest = std::max(largest, (c - center).Length());
    // Execute uses this value as a half-extent and Draw as a sphere radius, so both work with
    // twice the reach the corners need.
    size = 2.0f * largest;
}

void Step_Shard_Piece(ShardPiece& piece, float dt, float gravity, float drag) {
    const Matrix3D R =
        Matrix3D::From_Euler(dt * piece.angular_velocity.x, dt * piece.angular_velocity.y,
                             dt * piece.angular_velocity.z);
    // The offsets must be taken from the centre before the move. Each corner is turned about it
    // and set down around the new centre, so the triangle stays rigid and its size needs no new
    // calculation.
    const Vector3D old_center = piece.center;
    const Vector3D new_center = old_center + piece.velocity * dt;
    for (Vector3D& c : piece.corners) {
        Vector3D r = c - old_center;
        r.Rotate(R);
        c = new_center + r;
    }
    piece.center = new_center;
    // With dt 0.02 and drag 0.5 the piece keeps 0.99 of its speed and spin.
    const float keep = 1.0f - dt * drag;
    piece.velocity *= keep;
    piece.angular_velocity *= keep;
    // Gravity comes after the drag and after the move, so this step's pull is undamped and first
    // shifts the piece in the next step.
    piece.velocity.z -= dt * gravity;
}

CSplittingTriangle::CSplittingTriangle(Space_class* space)
    : Executable_Entity_class(SPLITTING_TRIANGLE_NAME, space, SPLITTING_TRIANGLE_PRIORITY) {}

CSplittingTriangle::CSplittingTriangle(Space_class* space, const CModel& model, uint16_t node,
                                       int triangle, const Matrix3D& rotation,
                                       const Vector3D& position, const Vector3D& P, float s,
                                       float I, float settle_time_, float L,
                                       const Vector3D& velocity, float gravity_, float drag_)
    : CSplittingTriangle(space) {
    Effect_Face face;
    // On failure the shard is left without pieces and with split state 0, since Split has not run.
    if (!Read_Model_Face(model, node, triangle, face)) {
        Delete_Execute(this);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        Vector3D p = face.points[c];
        // Rotation comes first and the position is added afterwards; the other order would swing
        // the corner about the world origin.
        p.Rotate(rotation);
        source.corners[c] = p + position;
        source.u[c] = face.u[c];
        source.v[c] = face.v[c];
    }
    if ((source.corners[1] - source.corners[0]).Length2() < 0.01f * 0.01f) {
        Delete_Execute(this);
        return;
    }
    source.texture = face.texture;
    // This must run before Split, which adds the source's velocity to that of each piece.
    Set_Motion(settle_time_, L, drag_, gravity_, velocity);
    Split(P, I, 20.0f * I, s, 0.6f, L, false);
}

void CSplittingTriangle::Set_Motion(float settle_time_, float L, float drag_, float gravity_,
                                    const Vector3D& velocity) {
    settle_time = settle_time_;
    source.life = L;
    drag = drag_;
    gravity = gravity_;
    source.velocity = velocity;
    // The second constructor aims its split from this centre, so the corners must be set before
    // Set_Motion is called.
    source.Update_Center_And_Size();
}

CSplittingTriangle::CSplittingTriangle(Space_class* space, const Vector3D& P, const Vector3D& D,
                                       float settle_time_, float S, float I, float L,
                                       const Shard_Hit_Surface& surface, const Vector3D& velocity,
                                       float gravity_, float drag_)
    : CSplittingTriangle(space) {
    // The cross product gives a vector square to D, and w completes the frame, so the splinter
    // lies in the plane across the hit. For D = (0, 0, -1), u is (-0.707, 0.707, 0) and w is
    // (0.707, 0.707, 0).
    const Vector3D u = D.Cross(Vector3D(D.z, D.z, -(std::fabs(D.x) + std::fabs(D.y)))).Normalized();
    const Vector3D w = D.Cross(u);
    // With a unit D the base is 2S long along w and the tip stands S above it along u, with P
    // halfway up.
    source.corners[0] = P - w * S - u * (S / 2);
    source.corners[1] = P + w * S - u * (S / 2);
    source.corners[2] = P + u * (S / 2);

    // The cast gives null for a missing entity or one of another class, and the choice then falls
    // to the polygon or the given texture. If those are absent too, the splinter stays white and
    // without a texture.
    auto* entity = dynamic_cast<Model_Entity_class*>(surface.entity);
    const CModel* model = entity ? entity->fields.model : nullptr;
    Effect_Face face;
    if (model && Read_Model_Face(*model, surface.node, surface.triangle, face)) {
        source.texture = face.texture;
        for (int c = 0; c < 3; ++c)
            source.u[c] = face.u[c], source.v[c] = face.v[c];
        const CModelNode* n = model->Node(surface.node);
        // The entity's colour is taken when both the entity is tinted and the hull of the part hit
        // has its lowest flag set; otherwise the piece stays white.
        if ((entity->fields.flags & ENTITY_TINTED) && n && n->hull && (n->hull->hull_flags & 0x1)) {
            uint8_t r, g, b;
            entity->GetColor(r, g, b);
            source.red = r, source.green = g, source.blue = b;
        }
    } else if (surface.polygon || surface.texture_given) {
        source.texture =
            surface.texture_given ? surface.texture : World_Polygon_Texture(*surface.polygon);
        for (int c = 0; c < 3; ++c) {
            source.u[c] = SHARD_WORLD_TEXELS[c][0] / 256.0f;
            source.v[c] = SHARD_WORLD_TEXELS[c][1] / 256.0f;
        }
        source.red = source.green = source.blue = 200;
    }
    Set_Motion(settle_time_, L, drag_, gravity_, velocity);
    Split(source.center + D * 0.5f, I, 10.0f, S, 0.6f, L, true);
}

CSplittingTriangle::~CSplittingTriangle() = default;

void CSplittingTriangle::Split(const Vector3D& P, float I, float W, float s, float jitter, float L,
                               bool whole) {
    split_state = 1;
    Corner c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = {source.corners[i], source.u[i], source.v[i]};
    // The two longer edges meet at the corner opposite the shortest one.
    const float edge[3] = {(c[1].p - c[2].p).Length(), (c[2].p - c[0].p).Length(),
                           (c[0].p - c[1].p).Length()}; // edge[i] lies opposite corner i
    int b = 0;
    for (int i = 1; i < 3; ++i)
        if (edge[i] < edge[b])
            b = i;
    const Corner B = c[b], A = c[(b + 1) % 3], C = c[(b + 2) % 3];
    const float a = (A.p - B.p).Length(), cl = (C.p - B.p).Length();
    // The longer of the two edges sets the number of rows: 2.5 long with pieces of 0.4 gives 6.
    // The limit of 1e6 is applied before the cast, since converting a float too large for int is
    // undefined. A size that is zero, negative or not a number gives one row.
    const int n = whole || !(s > 0) ? 1 : std::max(1, int(std::min(std::max(a, cl) / s, 1e6f)));

    std::vector<ShardPiece> made;
    // The reservation stops at 64 x 64 = 4096 pieces, so a very fine cut does not claim a huge
    // block up front; the vector grows when more are made.
    made.reserve(size_t(std::min(n, 64)) * size_t(std::min(n, 64)));
    auto piece = [&](const Corner& p0, const Corner& p1, const Corner& p2) {
        ShardPiece q;
        q.corners[0] = p0.p, q.corners[1] = p1.p, q.corners[2] = p2.p;
        q.u[0] = p0.u, q.u[1] = p1.u, q.u[2] = p2.u;
        q.v[0] = p0.v, q.v[1] = p1.v, q.v[2] = p2.v;
        q.texture = source.texture;
        q.alpha = source.alpha, q.red = source.red, q.green = source.green, q.blue = source.blue;
        q.Update_Center_And_Size();
        Vector3D e = q.center - P;
        // A piece centred exactly on P has no direction to fly in and would divide by zero below,
        // so it gets a tiny offset.
        if (e.x == 0 && e.y == 0 && e.z == 0)
            e = Vector3D(1e-5f, 1e-5f, 1e-5f);
        const float d = e.Length();
        // The offset divided by d is a unit direction, so the speed falls with the square of the
        // distance: with I = 1 and a draw of 0.5 it is 10 at distance 1 and 2.5 at distance 2.
        q.velocity = e * ((0.5f + Effects_Random()) / d * I * 10.0f / (d * d)) + source.velocity;
        q.angular_velocity.x = 2 * Effects_Random() * W - W;
        q.angular_velocity.y = 2 * Effects_Random() * W - W;
        q.angular_velocity.z = 2 * Effects_Random() * W - W;
        // Draws from 0 to 1 spread the lives between L / 2 and L, so the pieces do not all vanish
        // together.
        q.life = (1.0f + Effects_Random()) * L / 2;
        made.push_back(q);
    };

    // The tip at B is a single triangle. With n = 1 its far corners are A and C themselves, so it
    // is the whole source and the loop below does not run.
    piece(B, Along(B, A, 1, n), Along(B, C, 1, n));
    float near_a = 1, near_c = 1;
    for (int k = 1; k < n; ++k) {
        // A draw from 0 to 1 with jitter 0.6 shifts the cut by at most 0.3 of a row, so
        // neighbouring cuts cannot cross: the cut for k = 1 falls between 1.7 and 2.3.
        float far_a = (Effects_Random() - 0.5f) * jitter + float(k + 1);
        float far_c = (Effects_Random() - 0.5f) * jitter + float(k + 1);
        if (k == n - 1)
            far_a = far_c = float(n); // the last row ends at the shortest edge itself
        const Corner FA = Along(B, A, far_a, n), FC = Along(B, C, far_c, n);
        const Corner NA = Along(B, A, near_a, n), NC = Along(B, C, near_c, n);
        const float F = (FC.p - FA.p).Length(), N = (NC.p - NA.p).Length();
        const int m = !(s > 0) ? 1 : std::max(1, int(std::min(F / s, 1e6f)));
        Corner far_previous = FA, near_previous = NA;
        float along_far = 0, along_near = 0;
        for (int i = 1; i <= m; ++i) {
            // The last step lands exactly on the row's end, whatever the jitter added up to, so no
            // gap is left at edge BC.
            if (i == m) {
                along_far = F;
                along_near = N;
            } else {
                along_far += ((Effects_Random() - 0.5f) * jitter + 1) * F / float(m);
                along_near += ((Effects_Random() - 0.5f) * jitter + 1) * N / float(m);
                along_far = std::min(along_far, F);
                along_near = std::min(along_near, N);
            }
            // A row side of zero length would divide by zero, so its start corner is used instead.
            const Corner far_new = F > 0 ? Lerp(FA, FC, along_far / F) : FA;
            const Corner near_new = N > 0 ? Lerp(NA, NC, along_near / N) : NA;
            // Each cell becomes two triangles that share the diagonal from near_previous to
            // far_new, so together they cover it.
            piece(far_previous, near_previous, far_new);
            piece(near_new, near_previous, far_new);
            far_previous = far_new;
            near_previous = near_new;
        }
        // The next row starts on the line where this one ended, jitter included, which keeps the
        // rows joined.
        near_a = far_a;
        near_c = far_c;
    }
    pieces.assign(made.begin(), made.end());
    alive = int(pieces.size());
    split_state = 2;
}

void CSplittingTriangle::Execute(float dt) {
    settle_time -= dt;
    // The box starts inside out, so the first live piece sets both of its corners.
    box_min = Vector3D(1e20f, 1e20f, 1e20f);
    box_max = Vector3D(-1e20f, -1e20f, -1e20f);
    alive = 0;
    for (ShardPiece& p : pieces) {
        if (p.life < 0)
            continue;
        p.life -= dt;
        // The second test catches a piece whose life runs out in this step: it is neither moved
        // nor counted. It stays in the array with a negative life and is skipped from then on.
        if (p.life < 0)
            continue;
        Step_Shard_Piece(p, dt, gravity, drag);
        ++alive;
        const Vector3D reach(p.size, p.size, p.size);
        const Vector3D lo = p.center - reach, hi = p.center + reach;
        box_min = {std::min(box_min.x, lo.x), std::min(box_min.y, lo.y), std::min(box_min.z, lo.z)};
        box_max = {std::max(box_max.x, hi.x), std::max(box_max.y, hi.y), std::max(box_max.z, hi.z)};
    }
    // This test must come before the box is used, because with no live piece the box is still
    // inside out.
    if (!alive) {
        Delete_Execute(this);
        return;
    }
    const Sphere3D sphere((box_min + box_max) * 0.5f,
                          std::min(10.0f, (box_max - box_min).Length() * 0.5f));
    Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
    Move_To(sphere, Effects_Space_Of(this));
}

void CSplittingTriangle::Draw() {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    device->Set_Fog_Mode(1);
    device->Set_Z_Mode(2);
    device->Set_Texture_Address(0, 0);
    device->Reset_Object_Transform();
    uint64_t mask = 0;
    if (!device->Sphere_In_Clip_Planes(Sphere(), mask))
        return;
    const bool fog = Effects_Fog_On(*device);
    float fog_rgb[3] = {0, 0, 0};
    if (fog)
        Effects_Fog_Color(*device, SHARD_FOG_DISTANCE, fog_rgb);
    Polygon_Format format;
    format.flags = SHARD_POLYGON_FLAGS;
    format.alpha = 255.0f;
    for (const ShardPiece& p : pieces) {
        if (!(p.life > 0))
            continue;
        // The test takes the mask by reference, so each piece gets a copy and the shard's own mask
        // stays as it was for the next one.
        uint64_t piece_mask = mask;
        if (!device->Sphere_In_Clip_Planes(Sphere3D(p.center, p.size), piece_mask))
            continue;
        Effects_Ring ring;
        for (int c = 0; c < 3; ++c)
            ring.Add(p.corners[c], p.u[c], p.v[c]);
        Vertex_Ring_Node* clipped = device->Clip_Polygon(ring.First(), 3, &mask);
        if (!clipped)
            continue;
        format.texture = p.texture;
        // One format serves all the pieces, so texture and colour are written again for each piece
        // drawn.
        if (fog) {
            std::copy(fog_rgb, fog_rgb + 3, format.color);
        } else {
            format.color[0] = p.red, format.color[1] = p.green, format.color[2] = p.blue;
        }
        device->Draw_Polygon(clipped, format, 0);
    }
}
