// Global hits and the replay of their record (see global_hit.h).
#include "physics/global_hit.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "entity/global_messaging.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/material.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "space/geometry_storage.h"
#include "space/space.h"
#include "space/world_polygon.h"

#include <algorithm>
#include <cmath>

namespace {

// Equals the 65535 that the record's part field carries for none, so the cast to uint16_t in
// Replay_Hit gives this value back.
constexpr uint16_t NO_PART = 0xFFFF;
// A heavier body is pushed as one of this mass (as FireProjectiles does), a double push twice.
constexpr float PUSH_MASS_LIMIT = 80.0f;
// The reference corner of a world surface matches within this distance.
constexpr float REFERENCE_TOLERANCE = 0.001f;

// The fields of the record, by position after the number byte.
enum Record_Field {
    // The order is the wire format: it must match GLOBAL_HIT_LETTERS and the arguments in
    // Send_Global_Hit one for one. F_COUNT comes out as 18, the number of those letters, and
    // Replay_Hit refuses a record with any other number of fields.
    F_EFFECTS,
    F_WATER,
    F_POINT,
    F_TARGET,
    F_DIRECTION,
    F_NORMAL,
    F_SHOOTER,
    F_KIND,
    F_PART,
    F_POLYGON,
    F_DECAL_U,
    F_DECAL_V,
    F_LOCATION,
    F_REFERENCE,
    F_SURFACE,
    F_TOUCH,
    F_EFFECT_VALUE,
    F_IMPULSE,
    F_COUNT
};

// The material index of the hit: the hit part's mesh, else the world surface, else none.
int Hit_Material(const Shot_Hit& hit) {
    // A target whose part has no mesh does not end the search: it falls through to the world
    // surface, and only then to none.
    if (hit.target && hit.part != NO_PART) {
        CModel* model = hit.target->Model();
        const CGeomObject* element = model ? model->Geometry(hit.part) : nullptr;
        if (element)
            return element->common_material;
    }
    if (hit.polygon)
        return hit.polygon->unnamed;
    return HIT_NO_MATERIAL;
}

// The decal kind of a material index: its DamageType within 0..8, else 0; 8 for none.
int Decal_Kind(int material_index, const CMaterial* material) {
    // With no material index at all the kind is 8, but an index that yields no material gives 0,
    // as does a damage type out of range: type 5 stays 5, type 8 stays 8, type 9 or -1 becomes 0.
    if (material_index == HIT_NO_MATERIAL)
        return HIT_DECAL_NO_MATERIAL;
    if (!material || material->damage_type < 0 || material->damage_type > HIT_DECAL_NO_MATERIAL)
        return 0;
    return material->damage_type;
}

// Silent without a sound device, a material or a bullet sound in it. The voice is given its place
// only after it was created, with zero as the second vector.
void Play_Bullet_Sound(const Shot_Hit& hit, const CMaterial* material) {
    Action_Sound_Device* device = Get_Action_Sound_Device();
    if (!device || !material || !material->bullet_handle)
        return;
    void* voice = device->Create_Voice(material->bullet_handle, HIT_VOICE_FLAGS_BULLET,
                                       HIT_VOICE_PRIORITY, HIT_VOICE_DISTANCE);
    if (voice)
        device->Set_Position(voice, hit.point, Vector3D(0, 0, 0), hit.space);
}

// The world surface's id in its location: its tag; 0 stands for none.
uint32_t Surface_Index(const WorldPolygon* polygon) {
    return polygon ? polygon->tag : 0;
}

// Lets the receiver check that a surface id means the same surface there. The origin returned for
// no polygon is not compared, because Replay_Hit reads this point only when the surface id is not
// 0.
Vector3D Reference_Point(const WorldPolygon* polygon) {
    if (!polygon || polygon->vertex_count == 0 || !polygon->vertices || !polygon->vertices[0])
        return Vector3D(0, 0, 0);
    return polygon->vertices[0]->position;
}

// Sends only for a replicated shooter owned by this machine, so each shot has one source.
void Send_Global_Hit(const Shot_Hit& hit) {
    Model_Entity_class* shooter = hit.shooter;
    // Entities that exist on this machine only send nothing; copies are not the shooting side.
    if (!shooter || !(shooter->fields.flags & ENTITY_REPLICATED) ||
        !(shooter->fields.flags & ENTITY_OWNED_HERE))
        return;
    Base_server* kernel = Current_Kernel();
    if (!kernel)
        return;
    const uint32_t target_id = hit.target ? hit.target->Id() : 0;
    // The first b of the letters is the message number, and the rest are GLOBAL_HIT_LETTERS. The
    // shooter's id goes out twice, as the sender and as a field, and Replay_Hit requires the two
    // to agree.
    Send_Message(kernel, REPLICATION_TO_ALL, shooter->Id(), MESSAGE_TO_FIRST, "bbbvdvvddddffdvdvfv",
                 MESSAGE_GLOBAL_HIT, hit.effects ? 1 : 0, hit.water ? 1 : 0, hit.point, target_id,
                 hit.direction, hit.normal, shooter->Id(), hit.kind, uint32_t(hit.part), hit.face,
                 hit.decal_u, hit.decal_v, shooter->Location_Id(), Reference_Point(hit.polygon),
                 Surface_Index(hit.polygon), hit.touch_point, hit.effect_value, hit.impulse);
}

} // namespace

// One table shared by all callers, constructed on first use, so it can be filled during start-up
// in any order.
Hit_Effects_Services& Hit_Effects_Hooks() {
    static Hit_Effects_Services services;
    return services;
}

// The sound, push and dent come before the visual effects. Without the effects flag a hit still
// pushes and dents its target, but makes no sound and shows nothing.
void GlobalHit(const Shot_Hit& hit, bool replay) {
    if (!replay)
        Send_Global_Hit(hit);

    const int material_index = Hit_Material(hit);
    const CModelLibrary* library = Game_Model_Library();
    const CMaterial* material = material_index != HIT_NO_MATERIAL && library
                                    ? library->materials.Get(material_index)
                                    : nullptr;
    if (hit.effects)
        Play_Bullet_Sound(hit, material);

    if (hit.target && !(hit.target->class_bits & CLASS_NPC_HUMAN)) {
        Give_Hit_Impulse(hit);
        hit.target->DentOnImpact(hit.touch_point, hit.impulse);
    }

    if (!hit.effects)
        return;
    const Hit_Effects_Services& effects = Hit_Effects_Hooks();
    // A target hit without a part counts as no surface unless a polygon is set; it then gets
    // neither a hole nor splinters.
    const bool surface = (hit.target && hit.part != NO_PART) || hit.polygon;
    if (!hit.water && surface && effects.bullet_hole)
        effects.bullet_hole(hit, Decal_Kind(material_index, material), hit.decal_u, hit.decal_v,
                            hit.effect_value);
    if (hit.target && (hit.target->class_bits & CLASS_HUMAN)) {
        // The hook is tested inside the branch, not in its condition: otherwise a human would get
        // splinters while the drops hook is null.
        if (effects.drops)
            effects.drops(hit, HIT_BLOOD);
    } else if (hit.water) {
        if (effects.drops)
            effects.drops(hit, HIT_SPLASH);
    } else if (surface && effects.splinters) {
        effects.splinters(hit, HIT_SPLINTERS);
    }
}

// A missing library, or a strongest weapon below 1, counts as 1. The absolute values keep the
// limit from going negative when a setting is. With a PushSpeed of 3 the push side gives 2 * 3 *
// 80 = 480.
float Largest_Hit_Impulse() {
    const CGameModelLibrary* library = Game_Model_Library();
    const float strongest = library ? std::max(library->maximum_weapon_value, 1.0f) : 1.0f;
    const GameSettings& s = Settings();
    return std::max(std::fabs(strongest * s.BulletHit2Impulse),
                    std::fabs(2.0f * s.PushSpeed * PUSH_MASS_LIMIT));
}

// Every check comes before the call of GlobalHit, so a dropped record leaves no partial effect.
// The order matters too: the field count is checked before any field is indexed, and the shooter
// before it is used.
bool Replay_Hit(uint32_t sender, const uint8_t* payload) {
    Replication_Message record;
    if (!Parse_Replication_As(payload, MESSAGE_BUFFER_SIZE, GLOBAL_HIT_LETTERS, record) ||
        record.fields.size() != F_COUNT)
        return false;
    record.number = MESSAGE_GLOBAL_HIT;
    const std::vector<Replication_Value>& f = record.fields;

    // Only the player that owns the shooter speaks for its shots.
    Model_Entity_class* shooter = Replication_Entity(f[F_SHOOTER].integer);
    const uint32_t from = Replication_Sending_Player();
    // The shooter must be a live replicated copy owned by another player, and the packet being
    // delivered must come from that same player. A sending player of 0 is refused.
    if (!shooter || sender != shooter->Id() || shooter->Has_Flags(EXEC_DELETED) ||
        !(shooter->fields.flags & ENTITY_REPLICATED) ||
        (shooter->fields.flags & ENTITY_OWNED_HERE) || from == 0 || from != shooter->owner_player)
        return false;
    if (!Replication_Hit_Record_Valid(record))
        return false;
    const uint32_t kind = f[F_KIND].integer;
    // The comparison is unsigned, so a negative kind such as -1 arrives as 4294967295 and is
    // refused as well.
    if (kind > uint32_t(HIT_MELEE))
        return false;

    Shot_Hit hit;
    hit.effects = f[F_EFFECTS].integer != 0;
    hit.water = f[F_WATER].integer != 0;
    hit.point = f[F_POINT].vector;
    hit.target = f[F_TARGET].integer ? Replication_Entity(f[F_TARGET].integer) : nullptr;
    // A shot's segment passes by its shooter, so no shooting machine names it as the target.
    if (hit.target && (hit.target->Has_Flags(EXEC_DELETED) || hit.target == shooter))
        return false;
    hit.direction = f[F_DIRECTION].vector;
    // A zero vector has no direction to normalize; past this point the direction has unit length
    // whatever length was sent.
    if (hit.direction.Length2() == 0)
        return false;
    hit.direction = hit.direction.Normalized();
    hit.normal = f[F_NORMAL].vector;
    hit.shooter = shooter;
    hit.kind = int(kind);
    hit.part = uint16_t(f[F_PART].integer);
    // The field is unsigned on the wire; the cast turns 4294967295 back into -1, which stands for
    // no face.
    hit.face = int32_t(f[F_POLYGON].integer);
    hit.decal_u = f[F_DECAL_U].real;
    hit.decal_v = f[F_DECAL_V].real;

    Geometry_Storage_class* storage = Geometry_Storage();
    hit.space = storage
                    ? storage->Get_Location_Space(f[F_LOCATION].integer, REPLICATION_LOCATION_FLAGS)
                    : nullptr;
    // An id of 0 leaves the polygon null, which is normal for a hit on an entity.
    if (const uint32_t surface = f[F_SURFACE].integer) {
        // A world hit names a surface of the location that exists here, by its id and corner.
        if (hit.target || !hit.space)
            return false;
        hit.polygon = hit.space->Get_Polygon(surface, 0);
        // The id alone is not enough: the first corner must also lie within 0.001 of the sender's.
        // The vertex count is tested first because Reference_Point would give the origin for an
        // empty polygon.
        if (!hit.polygon || hit.polygon->vertex_count == 0 ||
            (Reference_Point(hit.polygon) - f[F_REFERENCE].vector).Length() > REFERENCE_TOLERANCE)
            return false;
    }
    hit.touch_point = f[F_TOUCH].vector;
    hit.effect_value = f[F_EFFECT_VALUE].real;
    hit.impulse = f[F_IMPULSE].vector;
    const float largest = Largest_Hit_Impulse();
    // Only the length is cut, the direction stays: with a limit of 480, an impulse of length 900
    // becomes 480. A zero impulse never reaches Normalized, as the limit is not negative.
    if (hit.impulse.Length() > largest)
        hit.impulse = hit.impulse.Normalized() * largest;
    // Passing true keeps the record from being sent on again.
    GlobalHit(hit, true);
    return true;
}

// Until this has run, Replay_Hit is not reached through Global_Hit_Replay.
void Install_Global_Hit() {
    Global_Hit_Replay = Replay_Hit;
}
