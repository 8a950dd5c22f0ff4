// The tyre trails: see trail.h.
#include "effects/trail.h"

#include "effects/effects_common.h"
#include "physics/rigid_step.h"

#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "render/clip.h"
#include "render/polygon.h"
#include "render/render_device.h"
#include "render/texture_manager.h"

#include <algorithm>
#include <cmath>

namespace {

// The first manager made takes this pointer and its destructor clears it; a further manager made
// meanwhile leaves it alone.
CTrail* trail_manager = nullptr;
// The last generation handed out, process-wide: a new manager never takes the generation of
// one before it.
uint32_t last_generation = 0;

// A handle holds the generation in its upper 16 bits and the record index plus one in its lower
// 16: generation 3 with index 4 is 0x00030005. The added one keeps 0 free to mean no trail.
constexpr uint32_t HANDLE_INDEX_MASK = 0xFFFF;
constexpr uint32_t MAX_RECORDS = HANDLE_INDEX_MASK - 1;
// Fifteen bits keep the handle positive as an int32_t.
constexpr uint32_t MAX_GENERATION = 0x7FFF;
// When a fed point becomes a new point of the ribbon.
constexpr float FAR_SQUARED = 4.0f;   // mode 0: 2 m from the last laid point
constexpr float LATE_SECONDS = 0.2f;  // mode 1: 0.2 s after it
constexpr float TURN_SQUARED = 0.09f; // either mode: a turn of 0.1 rad after 0.3 m
const float COS_TURN = std::cos(0.1f);

uint32_t Next_Generation() {
    // The count runs from 1 to 0x7FFF and then returns to 1, so 0 is never handed out.
    last_generation = last_generation % MAX_GENERATION + 1;
    return last_generation;
}

float Horizontal_Length(const Vector3D& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

void Build_Trails(GameApplication&, bool) {
    // Registered with the game object (the current kernel), which owns it from here on.
    new CTrail();
}

} // namespace

CTrail* Trail_Manager() {
    return trail_manager;
}

// This only registers the builder; the manager comes into being when the entity step calls it.
void Install_Trail_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_TRAILS, Build_Trails);
}

CTrail::CTrail() : ExecuteObject(TRAIL_PRIORITY, "Trail"), generation(Next_Generation()) {
    Set_Draw_Order(TRAIL_DRAW_ORDER);
    // Without a texture manager the pointer stays null, and Draw then uses the untextured flags.
    if (Current_Texture_Manager)
        texture = Current_Texture_Manager->Get_Texture(TRAIL_TEXTURE, 0);
    if (!trail_manager)
        trail_manager = this;
}

CTrail::~CTrail() {
    if (texture && Current_Texture_Manager)
        Current_Texture_Manager->Release_Texture(texture);
    if (trail_manager == this)
        trail_manager = nullptr;
}

const Trail_Record* CTrail::Find(int32_t handle) const {
    const uint32_t h = uint32_t(handle);
    // Lower bits of 0 wrap round to the largest uint32_t here, which the size test below rejects,
    // so handle 0 needs no test of its own.
    const uint32_t index = (h & HANDLE_INDEX_MASK) - 1;
    if ((h >> 16) != generation || index >= records.size())
        return nullptr;
    return records[index].get();
}

// The methods that change a trail go through here. A released record can still be found by Find
// but no longer altered by its old handle.
Trail_Record* CTrail::Owned(int32_t handle) {
    Trail_Record* t = const_cast<Trail_Record*>(Find(handle));
    return t && t->active ? t : nullptr;
}

int32_t CTrail::AddTrail(int mode, float width, float intensity, float jitter) {
    size_t index = 0;
    // Both conditions are needed: Draw may mark a record free when its life runs out, yet while it
    // is active its owner still holds it.
    while (index < records.size() && !(records[index]->free && !records[index]->active))
        ++index;
    if (index == records.size()) {
        if (records.size() >= MAX_RECORDS)
            return 0;
        records.push_back(std::make_unique<Trail_Record>());
    }
    Trail_Record& t = *records[index];
    // The reset wipes the ring, the breaks and the timing of the former trail. A reused slot gives
    // the same handle value within one generation, so an owner must forget its handle after
    // ReleaseTrail.
    t = Trail_Record{};
    t.active = true;
    t.life = TRAIL_OWNED_LIFE;
    t.intensity = 255.0f * intensity;
    t.width = width;
    t.mode = mode == 1 ? 1 : 0;
    t.jitter = jitter;
    return int32_t(generation << 16 | uint32_t(index + 1));
}

void CTrail::ReleaseTrail(int32_t handle) {
    Trail_Record* t = Owned(handle);
    if (!t)
        return;
    t->active = false;
    // A trail with points stays visible while its remaining life runs down in Draw; one without
    // points has nothing to show and its slot is free at once.
    if (t->point_count > 0) {
        t->life = TRAIL_RELEASED_LIFE;
    } else {
        t->life = 0;
        t->free = true;
    }
}

void CTrail::StartStrip(int32_t handle) {
    if (Trail_Record* t = Owned(handle)) {
        // The points already laid stay in the ring. With the count at 0 the next AddPoint lays a
        // point without joining it to them, and clearing the pending break lets points in again.
        t->strip_count = 0;
        t->break_pending = false;
        t->last_segment = Vector3D();
    }
}

void CTrail::BreakTrail(int32_t handle) {
    Trail_Record* t = Owned(handle);
    if (!t || t->strip_count < 1 || t->point_count < 1)
        return;
    const int i = t->Newest();
    // The ribbon ends here: brightness 0 fades the last quad out, and the pending break makes
    // AddPoint ignore further points until StartStrip.
    t->breaks.set(size_t(i));
    t->brightness[i] = 0;
    t->break_pending = true;
}

void CTrail::Clear() {
    records.clear();
    // The new generation makes every handle given out before fail in Find, even once its index is
    // in use again.
    generation = Next_Generation();
}

// The newest point follows each fed position. When it has gone far enough, waited long enough or
// turned, a further point is laid and the one before it stays where it was.
void CTrail::AddPoint(int32_t handle, const Vector3D& p, float strength) {
    Trail_Record* found = Owned(handle);
    if (!found || found->break_pending)
        return;
    Trail_Record& t = *found;
    Vector3D s = p - t.last_position;
    bool lay = t.strip_count == 0;
    if (lay) {
        s = Vector3D(); // a strip's first point turns from nothing
    } else {
        const float s2 = s.Length2();
        const bool far = s2 >= FAR_SQUARED;
        const bool late = clock - t.last_time >= LATE_SECONDS;
        // This compares the cosine of the angle without dividing, so segments of zero length do no
        // harm. After a strip's first point the last segment is zero and both sides are 0, so the
        // second point is laid as soon as 0.3 m is reached.
        const bool turned =
            COS_TURN * s.Length() * t.last_segment.Length() >= s.Dot(t.last_segment) &&
            s2 >= TURN_SQUARED;
        lay = turned || (t.mode == 0 ? far : late);
    }
    if (lay) {
        t.last_position = p;
        t.last_time = clock;
        t.last_segment = s;
        t.drawn = true;
        t.strip_count = std::min(t.strip_count + 1, TRAIL_POINTS);
        // When the ring is full the count stays at its limit and the start moves on by one, so the
        // new point takes the place of the oldest.
        if (++t.point_count > TRAIL_POINTS) {
            t.point_count = TRAIL_POINTS;
            t.ring_start = (t.ring_start + 1) % TRAIL_POINTS;
            t.brightness[t.ring_start] = 0; // the tail fades in
        }
    }
    const int i = t.Newest();
    // Adding TRAIL_POINTS - 1 steps back by one without a negative index: slot 0 leads to the last
    // slot.
    const int h = (i + TRAIL_POINTS - 1) % TRAIL_POINTS;
    // A break on a point hides the quad from it to the next. The newest point has no next one, so
    // its bit stays set until a later point follows, and separate strips are not joined.
    t.breaks.set(size_t(i));
    t.positions[i] = p;

    float b = strength * t.intensity;
    // A jitter of 0.4 scales the brightness by 0.8 to 1.2; the random number is drawn only when a
    // point is laid.
    if (lay)
        b *= 1.0f - t.jitter * 0.5f + t.jitter * float(random.Next()) / float(sys::RANDOM_MAX);
    // The first point of a strip is dark so that the ribbon fades in. The clamp comes before the
    // cast because a float outside the byte's range has no defined conversion.
    t.brightness[i] = t.strip_count == 1 ? 0 : uint8_t(std::clamp(b, 0.0f, 255.0f));
    if (t.strip_count <= 1)
        return;

    // The side keeps the side of the previous point.
    const Vector3D along = t.positions[i] - t.positions[h];
    const float length = Horizontal_Length(along);
    // The side is a level unit vector square to the motion. Without horizontal motion the previous
    // side serves; it is stored at half the width, so 2 / width brings it back to length 1.
    Vector3D side = length > 0 ? Vector3D(-along.y / length, along.x / length, 0)
                               : t.sides[h] * (t.width > 0 ? 2.0f / t.width : 0.0f);
    const Vector3D d = p - t.positions[h];
    // The two cross products point opposite ways when the new side lies across the path from the
    // old one; flipping it keeps the ribbon's edges from swapping over.
    if (d.Cross(side).Dot(d.Cross(t.sides[h])) < 0)
        side = -side;
    t.sides[i] = side * (t.width * 0.5f);
    // Only now is the strip's direction known, so its first point takes the same side and its quad
    // is opened for drawing.
    if (t.strip_count == 2) {
        t.sides[h] = t.sides[i];
        t.breaks.reset(size_t(h));
    } else {
        const float ax = (t.sides[h].x + t.sides[i].x) * 0.5f;
        const float ay = (t.sides[h].y + t.sides[i].y) * 0.5f;
        // The mean side joins two quads without a gap, but in a sharp turn it shrinks and would
        // pinch the ribbon. With width 0.2, sides (0.1, 0) and (-0.06, 0.08) average to (0.02,
        // 0.04), whose sum 0.06 is below 0.1, so the old side stays.
        if (std::fabs(ax) + std::fabs(ay) >= t.width * 0.5f) {
            t.sides[h].x = ax;
            t.sides[h].y = ay;
        }
        // A twisted quad between h and i is not drawn.
        const Vector3D hp = t.positions[h] + t.sides[h], hm = t.positions[h] - t.sides[h];
        const Vector3D ip = t.positions[i] + t.sides[i], im = t.positions[i] - t.sides[i];
        const Vector3D e1 = hp - ip, e2 = hm - hp, e3 = ip - im, e4 = im - hm;
        const Vector3D n = e2.Cross(e1);
        const bool untwisted =
            e1.Cross(e3).Dot(n) > 0 && e3.Cross(e4).Dot(n) > 0 && e4.Cross(e2).Dot(n) > 0;
        t.breaks.set(size_t(h), !untwisted);
    }
    // Two texture repeats per metre, rounded: 1.3 m gives 3. The limits fit the byte and leave at
    // least one repeat on a short quad.
    const int repeats = std::clamp(int(std::floor(2.0f * length + 0.5f)), 0, 255);
    t.repeats[i] = uint8_t(std::max(repeats, 1));
}

void CTrail::Execute(float dt) {
    // Draw receives no time step, so it is kept here for ageing the released trails.
    frame_time = dt;
    clock += dt;
    if (Base_server* kernel = Kernel())
        kernel->Add_To_Draw_List(this);
}

void CTrail::Draw() {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    device->Reset_Object_Transform();
    device->Set_Z_Mode(4);
    device->Set_Fog_Mode(2);
    device->Set_Texture_Blend(4);
    device->Set_Alpha_Blend(4);
    device->Set_Alpha(1.0f);
    device->Set_Texture(nullptr, 0);
    device->Set_Texture_Rect(0, 0, 255.9375f, 255.9375f);
    device->Invalidate_Vertex_Caches();
    // Under the fog switch (infravision) the ribbons take the colour of the fog distance.
    const bool fog = Effects_Fog_On(*device);
    float color[3] = {TRAIL_UNTEXTURED_GREY, TRAIL_UNTEXTURED_GREY, TRAIL_UNTEXTURED_GREY};
    if (fog)
        Effects_Fog_Color(*device, Effects_Current_Fog_Distance(*device), color);
    const uint32_t flags = texture && !fog ? TRAIL_POLYGON_FLAGS : TRAIL_UNTEXTURED_FLAGS;
    for (const std::unique_ptr<Trail_Record>& record : records) {
        Trail_Record& t = *record;
        if (!t.drawn)
            continue;
        if (t.life > 0) {
            t.life -= frame_time;
            if (t.life <= 0) {
                t.life = 0;
                t.free = true; // still drawn until the record is taken again
            }
        }
        Draw_Record(t, texture, flags, color);
    }
    device->Flush_Polygons(true);
}

void CTrail::Draw_Record(Trail_Record& t, Texture_class* format_texture, uint32_t flags,
                         const float color[3]) {
    RenderDevice& device = *Render_Device;
    Polygon_Format format;
    format.flags = flags;
    format.texture = format_texture;
    std::copy(color, color + 3, format.color);
    // Each mode uses its own half of the texture across the ribbon: v from 0 to 0.5 in mode 0,
    // from 0.5 to 1 in mode 1.
    const float v_outer = float(t.mode + 1) * 0.5f, v_inner = float(t.mode) * 0.5f;
    for (int k = 0; k + 1 < t.point_count; ++k) {
        const int a = t.Index(k), b = t.Index(k + 1);
        if (t.breaks.test(size_t(a)))
            continue;
        const float f = Distance_Fade_Factor(device, (t.positions[a] + t.positions[b]) * 0.5f,
                                             TRAIL_FADE_FAR, 1.0f);
        if (!(f > 0))
            continue;
        Device_Vertex corners[4];
        // The corners run round the quad's outline; listing both minus sides first would cross it
        // over and fail the convexity test.
        const Vector3D points[4] = {t.positions[a] - t.sides[a], t.positions[a] + t.sides[a],
                                    t.positions[b] + t.sides[b], t.positions[b] - t.sides[b]};
        const float n = float(t.repeats[b]);
        // Every quad starts again at u = 0 and ends on a whole number of repeats, so the pattern
        // meets at the joints.
        const float uv[4][2] = {{0, v_outer}, {0, v_inner}, {n, v_inner}, {n, v_outer}};
        const float alpha[4] = {f * t.brightness[a], f * t.brightness[a], f * t.brightness[b],
                                f * t.brightness[b]};
        Vertex_Ring_Node ring[4];
        for (int c = 0; c < 4; ++c) {
            corners[c].x = points[c].x;
            corners[c].y = points[c].y;
            corners[c].z = points[c].z;
            ring[c].vertex = &corners[c];
            // The remainder links the last corner back to the first, closing the ring.
            ring[c].next = &ring[(c + 1) % 4];
            ring[c].attributes[0] = uv[c][0];
            ring[c].attributes[1] = uv[c][1];
            ring[c].attributes[2] = alpha[c];
        }
        // A quad that is not convex on the screen is dropped for good.
        if (!Is_Ring_Convex(device, ring)) {
            t.breaks.set(size_t(a));
            continue;
        }
        if (Vertex_Ring_Node* left = device.Clip_Polygon(ring, 7, nullptr))
            device.Draw_Polygon(left, format, 0);
    }
}
