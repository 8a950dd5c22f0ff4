// The explosions and their shared pattern: see explosion.h. Drawing: explosion_draw.cpp.
#include "effects/explosion.h"

#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "effects/breach.h"
#include "effects/effects_common.h"
#include "effects/fire_system.h"
#include "effects/shards.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/damage.h"
#include "model/material.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "platform/sound_device.h"
#include "platform/sound_voice.h"
#include "render/texture_manager.h"
#include "space/segment_cast.h"
#include "space/space.h"
#include "space/volume_query.h"
#include "space/world_polygon.h"
#include "world/geometry_records.h"
#include "world/light_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The shared pattern, not owned by this pointer. The first CExplosionPattern sets it and its
// destructor clears it, so explosions must cope with null before and after that.
CExplosionPattern* explosion_pattern = nullptr;

constexpr float SCORCH_TIME_SHARE = 0.95f; // of layer 3's duration
// The explosion's voice: placed in the world, deleting itself when it has played.
constexpr uint32_t EXPLOSION_VOICE_FLAGS = VOICE_POSITIONED | VOICE_AUTO_DELETE;
constexpr float EXPLOSION_VOICE_REACH = 200.0f;

// The fourteen rays that look for surfaces: the axes, then the diagonals.
const Vector3D SURFACE_RAYS[EXPLOSION_MAX_SURFACES] = {
    {1, 0, 0},
    {-1, 0, 0},
    {0, 1, 0},
    {0, -1, 0},
    {0, 0, 1},
    {0, 0, -1},
    {0.5773503f, 0.5773503f, 0.5773503f},
    {0.5773503f, -0.5773503f, 0.5773503f},
    {0.5773503f, -0.5773503f, -0.5773503f},
    {0.5773503f, 0.5773503f, -0.5773503f},
    {-0.5773503f, 0.5773503f, 0.5773503f},
    {-0.5773503f, -0.5773503f, 0.5773503f},
    {-0.5773503f, -0.5773503f, -0.5773503f},
    {-0.5773503f, 0.5773503f, -0.5773503f},
};
// One shard flies along each axis in both directions.
const Vector3D SHARD_DIRECTIONS[6] = {{0, 0, 1},  {0, 0, -1}, {0, 1, 0},
                                      {0, -1, 0}, {1, 0, 0},  {-1, 0, 0}};

Model_Part_Owner* Owner_Of(Model_Entity_class* entity) {
    return entity ? entity->As_Part_Owner() : nullptr;
}

} // namespace

CExplosionPattern* Explosion_Pattern() {
    return explosion_pattern;
}

// ---- the pattern --------------------------------------------------------------------------

CExplosionPattern::CExplosionPattern() {
    if (CGameModelLibrary* library = Game_Model_Library()) {
        // A data folder without the model (nor the zero model in its place) draws no layers.
        try {
            if (CModel* prototype = library->GetModel(EXPLOSION_MODEL)) {
                // The pattern keeps a copy of its own, deleted in the destructor, and leaves the
                // library's prototype alone. The drawing data is then read from that copy.
                model = new CModel(*prototype, 0);
                Take_Mesh(*model);
            }
        } catch (const Engine_Error& e) {
            Log_Printf("Explosion pattern without its model: %s\n", e.Text());
        }
    }
    spot_texture = Effects_Fetch_Texture("Explosion-spot.mt");
    layer_textures[0] = Effects_Fetch_Texture("Explosion-sprite.mt");
    layer_textures[1] = Effects_Fetch_Texture("Explosion-smoke.mt");
    // Layers 2 and 3 use the same texture but fetch it separately, since the destructor releases
    // every slot on its own.
    layer_textures[2] = Effects_Fetch_Texture("Explosion-fire.mt");
    layer_textures[3] = Effects_Fetch_Texture("Explosion-fire.mt");
    shard_texture = Effects_Fetch_Texture("blackness.mt");
    // The device is remembered with the sound so that the destructor can tell whether the device
    // that made it is still the current one.
    sound_device = g_Sound_Device;
    if (sound_device)
        sound = sound_device->Create_Sound(EXPLOSION_SOUND, 0, 0);
    // The first pattern becomes the shared one; a further instance leaves it untouched.
    if (!explosion_pattern)
        explosion_pattern = this;
}

CExplosionPattern::~CExplosionPattern() {
    if (explosion_pattern == this)
        explosion_pattern = nullptr;
    Effects_Release_Texture(spot_texture);
    for (Texture_class*& t : layer_textures)
        Effects_Release_Texture(t);
    Effects_Release_Texture(shard_texture);
    // The sound is handed back just to the device that created it. If the global device has been
    // removed or replaced since, the stored pointer is not used.
    if (sound && sound_device && sound_device == g_Sound_Device)
        sound_device->Release_Sound(sound);
    delete model;
}

// Unpacks geometry element 0 from its packed bytes into plain points, corners and faces. The old
// mesh is cleared first, so a source without geometry leaves an empty one.
void CExplosionPattern::Take_Mesh(const CModel& source) {
    mesh = Explosion_Mesh{};
    const CGeomObject* e = source.Geometry(0);
    if (!e || !e->Mesh())
        return;
    for (int i = 0; i < e->point_count; ++i)
        mesh.points.push_back(e->Point(i));
    // Two vertex layouts exist. Both begin with a 16-bit point index; then come two 32-bit floats
    // at bytes 2 and 6, or two signed 16-bit integers at bytes 2 and 4. Either way the texture
    // scale is applied here once.
    const bool floats = (e->format & FORMAT_FLOAT) != 0;
    const size_t size = e->mesh->size();
    for (int i = 0; i < e->vertex_count; ++i) {
        const size_t at = e->Vertex_Offset() + size_t(i) * size_t(e->Vertex_Size());
        Explosion_Mesh::Corner c;
        // A vertex that would reach past the end of the mesh data is not read, but its default
        // corner is still added. Skipping it would shift the later corners, and the faces refer to
        // corners by index.
        if (at + size_t(e->Vertex_Size()) <= size) {
            const uint8_t* v = e->Mesh() + at;
            // The low byte comes first: bytes 0x34 0x12 give point 0x1234.
            c.point = uint16_t(v[0] | v[1] << 8);
            if (floats) {
                float u, w;
                // Copied bytewise because the floats start at an offset of 2 and need not be
                // aligned.
                std::memcpy(&u, v + 2, 4);
                std::memcpy(&w, v + 6, 4);
                c.u = u * e->texture_scale;
                c.v = w * e->texture_scale;
            } else {
                // The cast to int16_t restores the sign: bytes 0xFF 0xFF become -1, not 65535.
                c.u = float(int16_t(v[2] | v[3] << 8)) * e->texture_scale;
                c.v = float(int16_t(v[4] | v[5] << 8)) * e->texture_scale;
            }
        }
        // An index outside the point array falls back to point 0, so drawing can use the corner
        // without a test of its own.
        if (c.point >= e->point_count)
            c.point = 0;
        mesh.corners.push_back(c);
    }
    for (int i = 0; i < e->triangle_count; ++i) {
        const Mesh_Triangle t = e->Triangle(i);
        // A triangle with a corner outside the vertex range is left out entirely, so the face
        // count may be lower than the element's triangle count.
        if (t.v[0] >= e->vertex_count || t.v[1] >= e->vertex_count || t.v[2] >= e->vertex_count)
            continue;
        Explosion_Mesh::Face f;
        for (int k = 0; k < 3; ++k)
            f.corner[k] = t.v[k];
        // Normals are packed as signed bytes: 127 becomes 1.0, 0 stays 0 and the byte 129, which
        // reads as -127, becomes -1.0.
        f.normal = Vector3D(float(int8_t(t.b[0])), float(int8_t(t.b[1])), float(int8_t(t.b[2]))) *
                   (1.0f / 127.0f);
        mesh.faces.push_back(f);
    }
}

// ---- the explosion ------------------------------------------------------------------------

CExplosion* Explode_At(const Vector3D& position, float p, Model_Entity_class* culprit,
                       Model_Entity_class* exploding, Space_class* space) {
    // Written as a negated comparison so that a NaN power is refused too. The caller need not
    // delete the result: the explosion removes itself when its life is over.
    if (!(p > 0.01f))
        return nullptr;
    return new CExplosion(position, Vector3D(), p, culprit, exploding, space);
}

CExplosion::CExplosion(const Vector3D& position_, const Vector3D& velocity_, float p,
                       Model_Entity_class* culprit, Model_Entity_class* exploding,
                       Space_class* space)
    : Executable_Entity_class(EXPLOSION_NAME, space, EXPLOSION_PRIORITY) {
    class_bits |= EXPLOSION_CLASS_BIT;
    Set_Type_Bits(uint16_t(Type_Bits() | EXPLOSION_CLASS_BIT));
    draw_byte = EXPLOSION_DRAW_KEY;
    if (culprit) {
        // Culprit and exploding entity are remembered by id, not by pointer, as either may be
        // deleted while the explosion lasts. The watched flag goes with OnObjectDestroyed, which
        // clears the id.
        culprit_id = culprit->Id();
        culprit->Set_Flags(EXEC_WATCHED);
    }
    if (exploding) {
        exploding_id = exploding->Id();
        exploding->Set_Flags(EXEC_WATCHED);
    }
    position = position_;
    power = p;
    const GameSettings& s = Settings();
    // The three strengths grow in proportion to the power, each with its own factor from the
    // settings.
    impulse = p * s.ExplosionImpulse;
    heat = p * s.ExplosionHeat;
    damage = p * s.ExplosionDamage;
    velocity = velocity_;
    for (Matrix3D& m : orientation)
        m = Matrix3D::Identity();
    // Radii as shares of the power. With power 10, layer 1 grows from 0.3 to 10, layer 2 from
    // 0.045 to 1.5 and layer 3 from 0.075 to 2.5. Layer 1 is the shock front and layer 3 the fire
    // ball.
    const float starts[EXPLOSION_LAYERS] = {0.03f, 0.03f, 0.0045f, 0.0075f};
    const float finals[EXPLOSION_LAYERS] = {1.0f, 1.0f, 0.15f, 0.25f};
    for (int k = 0; k < EXPLOSION_LAYERS; ++k) {
        start_radius[k] = starts[k] * p;
        final_radius[k] = finals[k] * p;
    }
    sprite_size = 0.15f * p;

    // Points are given as pairs of x and y over 0 to 1: full size at the start, 0.7 at four
    // fifths, zero at the end. The x axis is then stretched to the explosion's life.
    sprite_curve.Set_Points(3, 0, 1, 0.8, 0.7, 1, 0);
    sprite_curve.Rescale_X(0, EXPLOSION_LIFE);
    alpha_curve[1].Set_Points(3, 0, 0.45, 0.6, 0.15, 1, 0);
    for (int k = 2; k <= 3; ++k)
        alpha_curve[k].Set_Points(3, 0, 0.85, 0.7, 0.7, 1, 0);
    for (int k = 1; k <= 3; ++k) {
        alpha_curve[k].Rescale_X(start[k], duration[k]);
        growth_curve[k].Set_Points(3, 0, 0.3, 0.8, 1, 1, 0);
        growth_curve[k].Rescale_X(start[k], duration[k]);
        // The curve is a speed of growth, and its area is set to the radius still to be gained.
        // Adding value times dt frame by frame therefore leads from start to final radius: for
        // layer 3 at power 10, 0.075 plus 2.425 gives 2.5. The rescaling in x has to come first,
        // since it would change the area.
        growth_curve[k].Scale_To_Area(final_radius[k] - start_radius[k]);
        radius[k] = start_radius[k];
    }
    light_curve.Set_Points(3, 0, 1, 0.4, 0.4, 1, 0);
    light_curve.Rescale_X(0, EXPLOSION_LIGHT_LIFE);

    // An explosion given no space falls back on the one the entity itself reports, which can still
    // be null. Everything created below uses this result.
    Space_class* own_space = space ? space : Effects_Space_Of(this);
    light = new Omni_Light_class(position, own_space, nullptr, 255, 200, 200, 5 * p,
                                 LIGHT_ALWAYS_ON, false);
    light->Intensity = light_curve.Value_At(0);
    light->Glow_Size1 = 0.06f * p;
    light->Glow_Size2 = 0.006f * p;
    if (p >= 5)
        light->Flags |= LIGHT_DAY_SUN;

    // Needs position and power, which are set above. The result is kept for Scorch, which runs
    // much later.
    Find_Surfaces(own_space);

    // The random numbers are drawn into an array before use. Drawn inside the constructor calls,
    // their order would be unspecified in C++, and so would the axis each one ends up on.
    float r[10];
    for (int i = 1; i <= 9; ++i)
        r[i] = Effects_Random();
    spin[1] = Vector3D(0.1f * r[3], 0.1f * r[2], -0.1f * r[1]);
    spin[2] = Vector3D(0.4f * r[6], -0.5f * r[5], 2 * r[4]);
    spin[3] = Vector3D(-0.4f * r[9], 0.5f * r[8], -2 * r[7]);
    sprite_rate = 16.0f / EXPLOSION_LIFE;
    sprite_frame = 0;

    if (CHand* player = CHand::Local()) {
        // The shake falls off linearly and reaches zero at four times the power: with power 5, a
        // player 5 units away gets (20 - 5) / 20 = 0.75.
        const float d = (player->fields.position - position).Length();
        player->AddShake((4 * p - d) / (4 * p));
    }
    if (CFieryTrianglesSystem* fires = Fire_System())
        fires->StartFireAt(position, own_space, 0, 0.03f * p, false, true, 3);
    camera_distance2 = 1000000.0f;

    // The pattern can be missing; the shards then fly without a texture and the explosion is
    // silent, but all else goes on.
    CExplosionPattern* pattern = Explosion_Pattern();
    Shard_Hit_Surface black;
    black.texture = pattern ? pattern->shard_texture : nullptr;
    black.texture_given = true;
    for (const Vector3D& direction : SHARD_DIRECTIONS)
        new CSplittingTriangle(own_space, position, direction, 0, 0.02f * p, 0.01f * p, 1.0f, black,
                               Vector3D(), 9.8f, 0.1f);

    // Comes after the set-up above because the messages are delivered at once, and the receivers
    // run while this constructor is still active.
    Alarm(culprit);
    Add_Destroy_Listener(this);

    // The sound plays only when pattern, sound, device and a free voice are all there. The voice
    // is placed once and does not follow the explosion.
    if (pattern && pattern->sound && g_Sound_Device)
        if (CSoundVoice* voice = g_Sound_Device->Create_Voice(pattern->sound, EXPLOSION_VOICE_FLAGS,
                                                              100, EXPLOSION_VOICE_REACH))
            voice->Set_Position(position, Vector3D(), own_space);
}

CExplosion::~CExplosion() {
    // Execute usually has deleted the light already and set it to null, in which case this does
    // nothing.
    delete light;
    light = nullptr;
}

Model_Entity_class* CExplosion::Entity(uint32_t id) const {
    Base_server* kernel = Kernel();
    // Id 0 means no entity. Ids are looked up afresh at each use, so no stale pointer is carried
    // from one frame to the next.
    return id && kernel ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(id))
                        : nullptr;
}

bool CExplosion::Layer_Active(int k) const {
    // The range test on k comes first, as it guards the array reads. Layer 0 is never active, and
    // both ends of the time span count as inside.
    return k >= 1 && k < EXPLOSION_LAYERS && elapsed >= start[k] &&
           elapsed <= start[k] + duration[k];
}

// Sends an immediate message to the executable entities around the explosion, with its place and a
// radius of ten times the power.
void CExplosion::Alarm(Model_Entity_class* culprit) {
    Base_server* kernel = Kernel();
    Space_class* space = Effects_Space_Of(this);
    if (!kernel || !space)
        return;
    uint8_t buffer[64];
    // The order and types must match the format "bvfb": byte, vector, float, byte. If packing
    // fails, nobody is alarmed.
    const Message_Arg args[] = {Message_Arg(EXPLOSION_MESSAGE), Message_Arg(position),
                                Message_Arg(10.0f * power), Message_Arg(EXPLOSION_ALARM_KIND)};
    if (!Pack_Message_Into(buffer, sizeof buffer, "bvfb", args, 4))
        return;
    // The query is a cube, not a sphere: with power 3 it reaches 30 along each axis but about 52
    // to its corners. No distance is tested here; the radius travels in the message.
    const Vector3D reach(10 * power, 10 * power, 10 * power);
    Entity_Array found{16u}; // not owning
    space->Query_Volume(Box3D{position - reach, position + reach}, ENTITY_TYPE_EXECUTABLE, found,
                        0);
    // Ids first: a receiver may delete others while it handles the alarm.
    std::vector<uint32_t> hearers;
    // Entities without an id cannot be addressed and are left out, as is the explosion itself.
    for (int i = 0; i < found.Count(); ++i)
        if (auto* e = dynamic_cast<Executable_Entity_class*>(found[i]); e && e->Id() && e != this)
            hearers.push_back(e->Id());
    const uint32_t sender = culprit ? culprit->Id() : 0;
    for (uint32_t target : hearers)
        kernel->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, sender, target, buffer);
}

// Collects the world polygons near enough to be scorched. Each ray offers the first polygon it
// hits, which must then pass tests for side, perpendicular reach, size and repetition.
void CExplosion::Find_Surfaces(Space_class* space) {
    surface_count = 0;
    if (!space)
        return;
    const float L = 0.5f * power;
    struct Found {
        const WorldPolygon* polygon;
        float distance;
    };
    std::vector<Found> list;
    for (const Vector3D& ray : SURFACE_RAYS) {
        float fraction = 2.0f;
        const WorldPolygon* polygon =
            space->Find_First_Hit(position, position + ray * L, fraction, 0);
        if (!polygon || !polygon->plane)
            continue;
        const Vector3D n = polygon->plane->normal;
        // Signed distance of the centre from the plane, positive on the front side. A polygon seen
        // from behind is skipped unless it is two-sided.
        const float sd = n.Dot(position) - polygon->plane->distance;
        if (!(sd >= 0) && !(polygon->flags & WPOLY_TWO_SIDED))
            continue;
        // A slanting ray may hit a wall far from the point nearest to the centre. This segment
        // runs along the normal, from slightly in front of the centre to L behind it, and a result
        // above 1 means that the perpendicular misses the polygon.
        if (Segment_Polygon_Hit(polygon, position + n * 0.1f, position - n * L, 0) > 1)
            continue;
        // Small polygons are ignored, with a limit that grows with the square of the power: at
        // power 5 the area must be at least 0.25.
        if (Polygon_Area(*polygon) < 0.01f * power * power)
            continue;
        bool seen = false;
        // Several rays can hit the same large floor or wall, which would otherwise get several
        // scorch marks on top of each other.
        for (const Found& f : list)
            seen = seen || f.polygon == polygon;
        if (seen)
            continue;
        // Keeps the list sorted from far to near: with distances 3 and 1 present, 2 goes in before
        // the 1. Equal distances stay in the order they were found.
        auto at =
            std::find_if(list.begin(), list.end(), [&](const Found& f) { return f.distance < sd; });
        list.insert(at, {polygon, sd});
    }
    for (const Found& f : list) {
        if (surface_count == EXPLOSION_MAX_SURFACES)
            break;
        // Plane, material and tag are copied, and no polygon pointer is kept. Scorch looks the
        // polygon up again by its tag.
        ExplosionSurface& s = surfaces[surface_count++];
        s.normal = f.polygon->plane->normal;
        s.d = f.polygon->plane->distance;
        s.material = f.polygon->unnamed;
        s.polygon_id = f.polygon->tag;
        s.first_corner = f.polygon->vertex_count && f.polygon->vertices
                             ? f.polygon->vertices[0]->position
                             : Vector3D();
    }
}

void CExplosion::OnObjectDestroyed(ExecuteObject* dying) {
    Executable_Entity_class::OnObjectDestroyed(dying);
    const uint32_t id = dying ? dying->Id() : 0;
    if (!id)
        return;
    // Clearing the ids stops later damage from being credited to an object that is gone. The id
    // also leaves the pushed list, so it would not shield another object that came to bear the
    // same number.
    if (id == culprit_id)
        culprit_id = 0;
    if (id == exploding_id)
        exploding_id = 0;
    pushed.erase(std::remove(pushed.begin(), pushed.end(), id), pushed.end());
}

void CExplosion::Scorch() {
    CBreach* breach = Breach_Manager();
    Space_class* space = Effects_Space_Of(this);
    if (!breach || !space)
        return;
    // The marks fit the fire ball at its full size, a quarter of the power. Surfaces were gathered
    // up to half the power, so the farther ones drop out below.
    const float reach = final_radius[3];
    const CGameModelLibrary* library = Game_Model_Library();
    for (int i = 0; i < surface_count; ++i) {
        const ExplosionSurface& s = surfaces[i];
        // Measured anew because the centre may have drifted since the surfaces were found.
        const float sd = s.normal.Dot(position) - s.d;
        if (!(sd < reach))
            continue;
        // Radius of the circle in which the fire ball cuts the plane: with reach 2.5 and distance
        // 1.5 it is the root of 6.25 - 2.25, which is 2. The max keeps rounding from giving the
        // root a negative number.
        const float size = std::sqrt(std::max(0.0f, reach * reach - sd * sd));
        const Vector3D point = position - s.normal * sd;
        WorldPolygon* polygon = space->Get_Polygon(s.polygon_id, 0);
        if (!polygon)
            continue;
        const CMaterial* material = library ? library->materials.Get(s.material) : nullptr;
        // The material's damage type picks the row of the decal table; row 8 serves surfaces whose
        // material is not found.
        const int row = material ? material->damage_type : 8;
        breach->AddDecal(row, BREACH_SCORCH_COLUMN, point, s.normal, nullptr, -1, -1, polygon, 0, 0,
                         1.0f, size, space);
    }
}

// One frame of the explosion's effect on bodies. The layers grow first; then each body gets the
// shock once, as the front passes it, and the heat of the fire ball as long as it overlaps. old_r1
// is the front's radius before this frame's growth.
void CExplosion::Shock_And_Fire(float old_r1) {
    Space_class* space = Effects_Space_Of(this);
    if (!space)
        return;
    const float r1 = old_r1;
    const Box3D box{position - Vector3D(r1, r1, r1), position + Vector3D(r1, r1, r1)};
    HitList* list = WorldCollision::Query_Volume(space, this, &box, nullptr,
                                                 VQ_ENTITIES_ALT | VQ_STATE_FILTER_ALT);
    for (int k = 1; k <= 3; ++k) {
        if (!Layer_Active(k))
            continue;
        // Adds this frame's slice of the growth curve. An inactive layer is skipped and keeps the
        // radius it last had.
        radius[k] += growth_curve[k].Value_At(elapsed) * last_dt;
        Matrix3D::Multiply(
            orientation[k], orientation[k],
            Matrix3D::From_Euler(spin[k].x * last_dt, spin[k].y * last_dt, spin[k].z * last_dt));
    }
    Model_Entity_class* culprit = Entity(culprit_id);
    Model_Entity_class* exploding = Entity(exploding_id);
    // Bodies are affected if there is no culprit or if the culprit is owned here. Otherwise the
    // layers still grow and turn, but no body is pushed, heated or damaged.
    const bool ours = !culprit || (culprit->fields.flags & ENTITY_OWNED_HERE);
    const GameSettings& s = Settings();
    const float p2 = power * power;
    CHand* player = CHand::Local();
    for (const BodyRecord* body = ours && list ? list->bodies : nullptr; body; body = body->next) {
        auto* entity = dynamic_cast<Dynamic_Entity_class*>(body->entity);
        CModel* model = entity ? entity->fields.model : nullptr;
        if (!entity || !model || entity->Has_Flags(EXEC_DELETED))
            continue;
        const Vector3D e = body->position;
        // The shock front passes once.
        const float sdist = (position - e).Length() + entity->Sphere().radius;
        if (sdist > old_r1 && sdist <= radius[1] &&
            std::find(pushed.begin(), pushed.end(), entity->Id()) == pushed.end()) {
            // The push fades with the square of the distance: at half the power's distance three
            // quarters of the impulse remain, at the full distance none.
            float N = (1 - sdist * sdist / p2) * impulse;
            if (!(entity->class_bits & CLASS_HUMAN))
                N *= s.ExplosionInhumanFactor;
            entity->AllocPhysicsState();
            if (entity->physics_state)
                entity->physics_state->touched_part = 0;
            const uint8_t level = entity->Physics_Level();
            if (model->Node_Count() >= 1 && level < 3) {
                // At physics level 1 the push goes straight away from the centre, up or down
                // included. At the other levels let through it is flattened to the horizontal.
                Vector3D u =
                    level == 1 ? (e - position) : Vector3D(e.x - position.x, e.y - position.y, 0);
                u = u.Normalized();
                entity->OnTouch(Vector3D(), u * N, 0);
                const float blast = entity->ImpulseToDamage(N);
                entity->ApplyBlastDamage(float(int(blast)), position, nullptr, false, culprit,
                                         exploding);
                // Noted just for entities really pushed, so that a front passing the same entity
                // again has no second effect.
                pushed.push_back(entity->Id());
            }
        }
        // The fire ball, every frame.
        const float R3 = radius[3];
        float total = 0;
        for (int i = 0; i < model->Node_Count() && R3 > 0; ++i) {
            const uint16_t index = uint16_t(i);
            const CModelNode* node = model->Node(index);
            if (!node || !node->hull)
                continue;
            const Sphere3D& local = model->Transform(index).sphere;
            const float r = local.radius;
            if (!(r > 0))
                continue;
            // The node's sphere is stored in the entity's own coordinates, so it is turned and
            // then shifted into the world.
            Vector3D q = local.center;
            q.Rotate(body->rotation);
            q += body->position;
            const float d = (position - q).Length();
            // Share of the part's sphere, along the line to the centre, that lies in the fire
            // ball. With R3 = 2 and r = 0.5, a distance of 2.5 gives 0, 2 gives 0.5 and 1.5 gives
            // 1.
            float f = 1 - ((d - R3) + r) / (2 * r);
            if (f <= 0)
                continue;
            f = std::min(f, 1.0f);
            // A part wholly inside is heated by its nearness to the centre: d = 1 in a ball of 2
            // gives 0.75. A part that is cut by the surface uses the overlap share instead.
            const float h = r + d <= R3 ? 1 - d * d / (R3 * R3) : f;
            // Heat is scaled by the frame time and added to the node's present temperature; the
            // hull's divisor decides how strongly it warms.
            model->SetNodeTemperature(index, h * heat * last_dt / Hull_Heat_Divisor(*node->hull) +
                                                 node->temperature);
            entity->AddHeatedPart(index);
            entity->model_flags |= ENTITY_MODEL_HEAT_GLOW;
            entity->Wake();
            // Kept apart from D, which takes on the factor for player, human or car. The damage
            // call below receives both values.
            const float unfactored = h * damage * last_dt;
            float D = unfactored;
            const uint16_t bits = entity->class_bits;
            if (bits & CLASS_PLAYER) {
                D *= s.ExplosionDamageHand;
            } else if (bits & CLASS_NPC_HUMAN) {
                D *= s.ExplosionDamageHuman;
            } else if (bits & CLASS_CAR) {
                Model_Part_Owner* driver = entity->As_Part_Owner()->Driver();
                // A car driven by the local player has its own factor; any other car, also one
                // without a driver, uses the general one.
                const bool ours_driving = player && driver && driver == player->As_Part_Owner();
                D *= ours_driving ? s.ExplosionDamageOurCar : s.ExplosionDamageCar;
            }
            const Vector3D to_centre = (position - q).Normalized();
            const float J = (1 - d * d / p2) * impulse * 0.01f;
            Model_ApplyDamage(*model, index, int32_t(D), int32_t(unfactored), nullptr,
                              entity->As_Part_Owner(), Owner_Of(culprit), Owner_Of(exploding),
                              nullptr, false, 0, &to_centre, true, false);
            if (J > 0)
                entity->ApplyImpulse((q - position).Normalized() * J);
            total += D;
            // Read again because the damage may have changed or removed the entity's model. The
            // loop's next test uses this pointer, so a missing model must end the loop here.
            model = entity->fields.model;
            if (!model)
                break;
        }
        if (total != 0) {
            // A copy, since Damage takes a pointer it could write through, and the explosion's own
            // position must not change.
            Vector3D hit = position;
            entity->Damage(int32_t(total), &hit, culprit, exploding, nullptr, false, 0);
        }
    }
    // The list is released on the way out even when no body was looked at, as the query runs
    // whoever the culprit is.
    HitList::Release(list);
}

void CExplosion::Execute(float dt) {
    const float before = elapsed;
    elapsed += dt;
    last_dt = dt;
    const float scorch_time = SCORCH_TIME_SHARE * duration[3];
    // True in the one frame that crosses the scorch time: with a layer duration of 2 that is 1.9,
    // so a step from 1.85 to 1.95 triggers it. It stands before the test for the end, so a long
    // frame that passes both still leaves its marks.
    if (before < scorch_time && elapsed >= scorch_time)
        Scorch();
    if (elapsed > EXPLOSION_LIFE) {
        Delete_Execute(this);
        return;
    }
    // The radius is passed by value before the layers grow, which gives the function the old and
    // the new front to compare.
    Shock_And_Fire(radius[1]);
    if (light) {
        light->Intensity = light_curve.Value_At(elapsed);
        // The light goes as soon as its curve reaches zero, which can be before the explosion
        // ends. The null pointer keeps this block and the destructor from touching it again.
        if (light->Intensity <= 0) {
            delete light;
            light = nullptr;
        }
    }
    // Drag slows the drift by a fifth per second: a step of 0.1 keeps 98 percent of the speed.
    velocity *= 1 - 0.2f * dt;
    position += velocity * dt;
    Space_Entity_class::flags |= SENT_FIRST_PLACEMENT;
    // The bounding sphere takes the shock front's new radius, so the entity's extent in the space
    // grows with it.
    Move_To(Sphere3D(position, radius[1]), Effects_Space_Of(this));
}
