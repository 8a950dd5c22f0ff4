// Blood and water drops: see blood.h.
#include "effects/blood.h"

#include "core/settings.h"
#include "effects/effects_common.h"
#include "render/render_device.h"
#include "render/texture_manager.h"

#include <algorithm>
#include <cmath>

// Simulates and draws a burst of triangular drops that share one texture. The CBlood constructor
// gives each drop its random shape, delay, speed and life. Execute then steps the drops, frees the
// dead ones and fits the entity's bounds around the rest, until none is left and the effect
// deletes itself. Draw shows the drops that have started moving. Both rely on each drop's centroid
// and cull radius, so these must be refreshed whenever the corners move.
void BloodDrop::Update_Bounds() {
    centroid = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f);
    float largest = 0;
    for (const Vector3D& c : corners)
        largest = std::max(largest, (c - centroid).Length());
    // Twice the farthest corner's distance leaves a margin: a corner 0.3 away gives a radius of
    // 0.6.
    cull_radius = 2.0f * largest;
}

void BloodDrop::Step(float dt) {
    delay -= dt;
    // Waiting costs no life, as life is reduced further down. Overshoot is dropped: a delay of
    // 0.01 with a dt of 0.03 still moves the drop by the full 0.03.
    if (delay > 0)
        return;
    delay = 0;
    const Matrix3D R = Matrix3D::From_Euler(dt * spin[0], dt * spin[1], dt * spin[2]);
    for (Vector3D& c : corners) {
        // Corners become offsets from the old center, are turned, and get the new center added
        // after the move. Changing center before this loop would tear the triangle away from it.
        c -= center;
        c.Rotate(R);
    }
    velocity *= 1.0f - dt * drag;
    velocity.z -= dt * gravity;
    center += velocity * dt;
    // Blood ignores the ground and falls through. A water drop at its first touch with velocity
    // (0.5, 0, -2) leaves with (3, 0, 2); at the second its life ends, and Execute frees it in the
    // same pass.
    if (kind == WATER_KIND && center.z <= ground) {
        if (!bounced) {
            bounced = true;
            center.z = ground;
            velocity.z = -velocity.z;
            velocity.x *= 6.0f;
            velocity.y *= 6.0f;
        } else {
            life = 0;
        }
    }
    for (Vector3D& c : corners)
        c += center;
    life -= dt;
    Update_Bounds();
}

CBlood::CBlood(int kind, const Vector3D& P, const Vector3D& d, Space_class* space, float height,
               float duration, int count, float size, float spread)
    : Executable_Entity_class(BLOOD_NAME, space, BLOOD_PRIORITY) {
    draw_byte = BLOOD_DRAW_KEY;
    if (Current_Texture_Manager)
        texture = Current_Texture_Manager->Get_Texture(kind ? "Water-Drop.mt" : "Blood.mt", 0);
    // A negative count becomes 0, and such an effect deletes itself at its first Execute.
    count = std::clamp(count, 0, 100000);
    drops.resize(size_t(count));
    const float G = Settings().G;
    height *= Effects_Uniform(0.65f, 1.35f);
    duration *= Effects_Uniform(0.8f, 1.2f);
    spread *= Effects_Uniform(0.65f, 1.35f);
    const float base_delay = Effects_Random() * duration * 0.1f;
    // Perpendicular to d, as the dot product cancels out: -dz*dx - dz*dy + dz*(dx + dy) = 0. For d
    // = (0, 0, 1) it is (-1, -1, 0) normalized. With w it spans the plane the triangles start in.
    const Vector3D u = Vector3D(-d.z, -d.z, d.x + d.y).Normalized();
    const Vector3D w = u.Cross(d);
    // The speed that rises to height against gravity: G 9.8 and height 1 give the root of 19.6,
    // about 4.43. The max keeps a negative product out of the root.
    const float launch = std::sqrt(std::max(0.0f, 2.0f * G * height));
    for (std::unique_ptr<BloodDrop>& slot : drops) {
        auto drop = std::make_unique<BloodDrop>();
        Vector3D v = d * (Effects_Random() * launch);
        v.Random_Spread(spread);
        const float b = size * Effects_Uniform(0.85f, 1.15f);
        // A right-angled triangle with legs of 3.4142 b, whose inscribed circle has radius b and
        // its centre at P.
        drop->corners[0] = P + (w - u) * b;
        drop->corners[1] = P + (w + u * 2.4142f) * b;
        drop->corners[2] = P - (u + w * 2.4142f) * b;
        drop->delay = Effects_Random() * duration * 0.1f + base_delay;
        for (float& s : drop->spin)
            s = Effects_Random() * 10.0f;
        drop->life = Effects_Random() * duration;
        drop->texture = texture;
        // Any kind other than 0 counts as water.
        drop->kind = kind ? WATER_KIND : BLOOD_KIND;
        drop->center = P;
        drop->ground = P.z;
        drop->velocity = v;
        drop->gravity = G;
        drop->drag = 0.01f;
        drop->alpha = kind ? 127.5f : 255.0f;
        // Needed here because Step returns before updating the bounds while the delay runs, yet
        // Execute already uses them.
        drop->Update_Bounds();
        slot = std::move(drop);
    }
}

CBlood::~CBlood() {
    // The drops only borrow the texture pointer; the effect holds the one reference and releases
    // it once.
    drops.clear();
    if (texture && Current_Texture_Manager)
        Current_Texture_Manager->Release_Texture(texture);
}

int CBlood::Alive_Count() const {
    int n = 0;
    for (const auto& d : drops)
        n += d ? 1 : 0;
    return n;
}

void CBlood::Execute(float dt) {
    Vector3D low(1e20f, 1e20f, 1e20f), high(-1e20f, -1e20f, -1e20f);
    int alive = 0;
    for (std::unique_ptr<BloodDrop>& slot : drops) {
        if (!slot)
            continue;
        if (slot->life > 0)
            slot->Step(dt);
        // Tested after the step, so a drop that dies now is freed at once and stays out of the
        // bounds. Slots are kept as null, so drop indices do not shift.
        if (!(slot->life > 0)) {
            slot.reset();
            continue;
        }
        ++alive;
        const Vector3D r(slot->cull_radius, slot->cull_radius, slot->cull_radius);
        const Vector3D lo = slot->centroid - r, hi = slot->centroid + r;
        low = {std::min(low.x, lo.x), std::min(low.y, lo.y), std::min(low.z, lo.z)};
        high = {std::max(high.x, hi.x), std::max(high.y, hi.y), std::max(high.z, hi.z)};
    }
    // With no drop left, low and high still hold their inverted start values, so the placement
    // below must not be reached.
    if (!alive) {
        Delete_Execute(this);
        return;
    }
    const Vector3D extent = high - low;
    // A box without volume gets radius 1. Otherwise it is half the diagonal: an extent of (2, 2,
    // 1) has length 3 and gives 1.5.
    const bool flat = !(extent.x > 0 && extent.y > 0 && extent.z > 0);
    Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
    Set_Position((low + high) * 0.5f, flat ? 1.0f : extent.Length() * 0.5f, Effects_Space_Of(this));
}

void CBlood::Draw() {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    const bool fog = Effects_Fog_On(*device);
    Polygon_Format format;
    format.flags = fog ? BLOOD_FOG_POLYGON_FLAGS : BLOOD_POLYGON_FLAGS;
    format.texture = texture;
    if (fog)
        Effects_Fog_Color(*device, device->infra_start, format.color);
    for (const std::unique_ptr<BloodDrop>& drop : drops) {
        if (!drop || drop->delay > 0 || !(drop->life > 0))
            continue;
        device->Reset_Object_Transform();
        // The sphere test fills mask, which then tells Clip_Polygon which planes matter, so the
        // test must come first.
        uint64_t mask = 0;
        if (!device->Sphere_In_Clip_Planes(Sphere3D(drop->centroid, drop->cull_radius), mask))
            continue;
        device->Set_Render_State(Effects_State(4, 2, 4, 4, 1.0f, nullptr, nullptr, 0, 0, 255.9375f,
                                               255.9375f, 0x1100, 0));
        Effects_Ring ring;
        ring.Add(drop->corners[0], 0, 0);
        ring.Add(drop->corners[1], 1, 0);
        ring.Add(drop->corners[2], 1, 1);
        format.alpha = drop->alpha;
        if (Vertex_Ring_Node* clipped = device->Clip_Polygon(ring.First(), 3, &mask))
            device->Draw_Polygon(clipped, format, 0);
    }
    if (Settings().DebugInfo)
        device->Draw_Text(10, 100, "Blood", false, nullptr);
}
