// The pellet ballistics of the physical entity and the impulse that a hit gives.
#include "physics/shots.h"

#include "core/error.h"
#include "core/log.h"
#include "core/saturate.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "model/body_desc.h"
#include "model/damage.h"
#include "model/material.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "physics/dynamic_entity.h"
#include "physics/global_hit.h"
#include "physics/rigid_step.h"
#include "space/hit_material.h"
#include "space/segment_cast.h"
#include "space/space_entity.h"

#include <algorithm>
#include <cmath>

namespace {

// A pellet's next segment starts this share of the segment behind or before the hit.
constexpr float SEGMENT_NUDGE = 0.00001f;
// Below this energy (percent) nothing goes through or ricochets.
constexpr float LEAST_RICOCHET_ENERGY = 20.0f;
// A push is never stronger than the push of a body of this mass.
constexpr float PUSH_MASS_LIMIT = 80.0f;
// The world surface flag of water.
constexpr uint32_t SURFACE_WATER = 0x10000;
// The collision switch that lets casts pass an entity.
constexpr uint8_t COLLISION_PASS = 0x4;

// The greatest rigidity of the materials table (0 for an empty table).
float Maximum_Resistance(const CModelLibrary* library) {
    float most = 0;
    if (library)
        for (int i = 0; i < library->materials.Count(); ++i)
            most = std::max(most, library->materials.Get(i)->rigidity);
    return most;
}

// A material index of the table; the first material stands for an index outside it.
const CMaterial* Material_Of(const CModelLibrary* library, int index) {
    if (!library)
        return nullptr;
    const CMaterial* material = library->materials.Get(index);
    return material ? material : library->materials.Get(0);
}

// What a pellet met: the entity and its part, or the world polygon, and the material index.
struct Met_Surface {
    Model_Entity_class* target = nullptr;
    uint16_t part = 0xFFFF;
    WorldPolygon* polygon = nullptr;
    int material = HIT_NO_MATERIAL_INDEX;
    bool water = false;
};

Met_Surface Surface_Of(const CastResult& hit) {
    Met_Surface met;
    met.material = Cast_Hit_Material(hit);
    if (hit.kind == CAST_KIND_POLYGON) {
        met.polygon = hit.polygon;
        met.water = hit.polygon && (hit.polygon->flags & SURFACE_WATER) != 0;
        return met;
    }
    met.target = dynamic_cast<Model_Entity_class*>(hit.entity);
    met.part = hit.node;
    return met;
}

// The factor that the settings give the damage of a shooter against a target.
float Damage_Factor(const Model_Entity_class& shooter, const Model_Entity_class& target) {
    const GameSettings& s = Settings();
    if (shooter.class_bits & CLASS_PLAYER) {
        if (target.class_bits & CLASS_NPC_HUMAN)
            return s.DamageHandShootsNPC;
        if (target.class_bits & CLASS_CAR)
            return s.DamageHandShootsCar;
        return 1.0f;
    }
    if (target.class_bits & CLASS_PLAYER)
        return s.DamageNPCShootsHand;
    if (target.class_bits & CLASS_NPC_HUMAN)
        return s.DamageNPCShootsNPC;
    if (target.class_bits & CLASS_CAR)
        return s.DamageNPCShootsCar;
    return 1.0f;
}

// The body descriptor's mass of a physical target with a model, or a negative value.
float Push_Mass(Model_Entity_class* target) {
    Dynamic_Entity_class* body = target ? Dynamic_Entity_class::From_Execute(target) : nullptr;
    if (!body || !body->Model() || !body->Model()->Body_Desc())
        return -1.0f;
    return body->Model()->Body_Desc()->mass;
}

// A physical target heats its parts around the hit point; other entities take no heat.
void Heat_Physical_Target(Model_Entity_class& target, const Vector3D& point, float heat) {
    if (Dynamic_Entity_class* body = Dynamic_Entity_class::From_Execute(&target))
        body->HeatNearPoint(heat, point);
}

// The entities near a world hit hear of it at once (by id: a hearer may delete others).
void Tell_World_Hit(Space_class* space, const Vector3D& point, Model_Entity_class* shooter,
                    float damage_per_pellet) {
    Base_server* kernel = Current_Kernel();
    uint8_t buffer[64];
    if (!kernel ||
        !Pack_Replication(MESSAGE_SHOT_WORLD_HIT,
                          {Rep_Int('d', shooter ? shooter->Id() : 0),
                           Rep_Int('d', uint32_t(Saturating_Cast<int32_t>(damage_per_pellet))),
                           Rep_Int('b', 0), Rep_Int('d', 0), Rep_Vector(point)},
                          buffer, sizeof buffer))
        return;
    const uint32_t sender = shooter ? shooter->Id() : 0;
    for (uint32_t target : Model_Entity_class::Entity_Ids_Near(space, point, SHOT_WORLD_HIT_REACH))
        kernel->Message(REPLICATION_LOCAL, sender, target, buffer);
}

// The NPCs that a hit concerns hear of it: an NPC shot by the player, and the NPC that wears
// the armour that a shot hit.
void Tell_Hit_Npcs(const Shot_Services& services, Model_Entity_class* target, bool shot,
                   Model_Entity_class* shooter, Model_Entity_class& weapon,
                   float damage_per_pellet) {
    if (!target || target->Has_Flags(EXEC_DELETED))
        return;
    const CModel* model = target->Model();
    const CBodyDesc* body = model ? model->Body_Desc() : nullptr;
    if ((target->class_bits & CLASS_NPC_HUMAN) && shooter && (shooter->class_bits & CLASS_PLAYER) &&
        services.tell_player_shot) {
        const int32_t full = body ? body->hit_points : 0;
        services.tell_player_shot(*target, *shooter, weapon,
                                  full > 0 ? damage_per_pellet / float(full) : 0.0f);
    }
    Model_Entity_class* wearer = target->Parent();
    if (shot && body && (body->Get_Type() & SHOT_ARMOUR_KIND) && wearer &&
        (wearer->class_bits & CLASS_NPC_HUMAN) && !wearer->Has_Flags(EXEC_DELETED) &&
        services.tell_attack)
        services.tell_attack(*wearer, shooter);
}

// The body that CreateObject made, as the actions and the model entity see it. One serves every
// call: the caller uses it until it returns.
class Spawned_Body final : public Entity_Spawned {
  public:
    Dynamic_Entity_class* body = nullptr;
    bool Turns_Along_Velocity() const override {
        const CModel* m = body->Model();
        return m && m->Body_Desc() &&
               (m->Body_Desc()->hull_flags & HULL_FLAG_TURN_ALONG_VELOCITY) != 0;
    }
    void Set_Velocity(const Vector3D& v) override { body->Velocity() = v; }
    void Set_Angular_Velocity(const Vector3D& w) override { body->Angular_Velocity() = w; }
    void Clear_Physics_Bits(uint32_t bits) override { body->Physics_Flags() &= ~bits; }
    void Set_Rotation(const Vector3D& direction) override { SetRotation(*body, direction); }
    Model_Entity_class& Spawned_Entity() override { return *body; }
    void Set_Creator(Model_Entity_class* creator) override { body->Set_Launcher(creator); }
};

Entity_Spawned* Spawn_Body(Model_Entity_class& owner, const char* model_file, const char* name,
                           const Vector3D& position, const Matrix3D& orientation) {
    static Spawned_Body spawned;
    try {
        spawned.body =
            new Dynamic_Entity_class(model_file, name, Space_Entity_class::Get_Space(&owner), 0,
                                     &position, &orientation, nullptr, 10, -1);
    } catch (const Engine_Error& e) {
        Log_Printf("CreateObject of %s makes nothing: %s\n", model_file ? model_file : "",
                   e.Text());
        return nullptr;
    }
    spawned.body->Wake();
    return &spawned;
}

} // namespace

void Install_Shots() {
    Entity_Services().spawn_object = Spawn_Body;
}

Shot_Services& Shot_Hooks() {
    static Shot_Services services = [] {
        Shot_Services s;
        s.damage_part = Damage_Model_Part;
        s.heat_near_point = Heat_Physical_Target;
        return s;
    }();
    return services;
}

bool Damage_Model_Part(Model_Entity_class& target, uint16_t part, int32_t damage,
                       const Vector3D& point, const Vector3D& direction,
                       Model_Entity_class* shooter, Model_Entity_class* weapon) {
    CModel* model = target.Model();
    const CModelNode* node = model ? model->Node(part) : nullptr;
    if (!node)
        return false;
    // A link part (the skin between two parts) passes the hit to the part it hangs from.
    if (node->element && node->element->GetKind() == ELEMENT_LINK && model->Node(node->parent))
        part = node->parent;
    if ((target.class_bits & CLASS_NPC_HUMAN) && Shot_Hooks().bend_on_hit)
        Shot_Hooks().bend_on_hit(target, part, direction);
    // The bend may not have changed the model; the hit is taken by the model it hit.
    if (target.Model() != model || !model->Node(part))
        return false;
    uint8_t taken = 0;
    Model_ApplyDamage(*model, part, damage, damage, &point, target.As_Part_Owner(),
                      shooter ? shooter->As_Part_Owner() : nullptr,
                      weapon ? weapon->As_Part_Owner() : nullptr, &taken, false, 0, &direction,
                      false, false);
    return taken != 0;
}

void Give_Hit_Impulse(const Shot_Hit& hit) {
    if (!hit.target || (hit.target->class_bits & CLASS_NPC_HUMAN))
        return;
    Dynamic_Entity_class* body = Dynamic_Entity_class::From_Execute(hit.target);
    if (!body || !(body->fields.flags & ENTITY_OWNED_HERE))
        return;
    body->AllocPhysicsState();
    if (hit.part != 0xFFFF)
        body->physics_state->touched_part = hit.part;
    if (body->Physics_Level() >= PHYSICS_LEVEL_MINIMAL)
        return;
    Vector3D impulse = hit.impulse;
    if (body->Physics_Level() == PHYSICS_LEVEL_SIMPLE)
        impulse = Vector3D(impulse.x, impulse.y, 0).Normalized() * impulse.Length();
    body->OnTouch(hit.touch_point, impulse, 0);
}

int Dynamic_Entity_class::FireProjectiles(int pellets, const Vector3D& origin,
                                          const Vector3D& direction, bool shot, float range,
                                          Model_Entity_class* shooter, float damage_per_pellet,
                                          float spread, float effect_value, int shot_type,
                                          bool double_push) {
    const Vector3D aim = direction.Normalized();
    const auto finite = [](const Vector3D& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    if (pellets <= 0 || aim.Length2() == 0 || !finite(aim) || !finite(origin) || !(range > 0) ||
        !std::isfinite(range))
        return 0;
    const float half_angle = spread > 0 && std::isfinite(spread) ? std::atan(spread * 0.01f) : 0;
    const CModelLibrary* library = Game_Model_Library();
    // A weapon stronger than the library knows of counts as the strongest.
    const float strongest = library && library->maximum_weapon_value > 0
                                ? std::max(library->maximum_weapon_value, damage_per_pellet)
                                : std::max(damage_per_pellet, 1.0f);
    const float most_resistant = Maximum_Resistance(library);
    Model_Entity_class* caster = shooter ? shooter : this;
    const GameSettings& settings = Settings();
    const Shot_Services& services = Shot_Hooks();

    for (int pellet = 0; pellet < pellets; ++pellet) {
        Vector3D heading = aim;
        heading.Random_Spread(half_angle);
        // A push without damage is a probe that stops at the first thing it meets.
        float energy = damage_per_pellet > 0 ? 100.0f * damage_per_pellet / strongest : 1.0f;
        Vector3D start = origin;
        float length = range;
        Space_class* space = nullptr; // the caster's space
        Model_Entity_class* last_target = nullptr;
        for (int hits = 0; energy > 0 && hits < SHOT_MAXIMUM_HITS; ++hits) {
            // The caster is ignored by the cast; the entity just passed through is let pass.
            const uint8_t last_collision = last_target ? last_target->fields.collision_off : 0;
            if (last_target)
                last_target->fields.collision_off |= COLLISION_PASS;
            const CastResult* cast = WorldCollision::Cast_Segment(
                caster, space, start, start + heading * length, SHOT_CAST_FLAGS);
            if (last_target)
                last_target->fields.collision_off = last_collision;
            if (!cast)
                break;
            const CastResult hit = *cast;
            const Met_Surface met = Surface_Of(hit);
            if (met.target && (met.target->class_bits & CLASS_ROBOT) &&
                !(caster->class_bits & CLASS_ROBOT))
                return pellet + 1;

            if (!met.target)
                Tell_World_Hit(hit.space ? hit.space : space, hit.point, shooter,
                               damage_per_pellet);

            const float arrival = energy;
            const CMaterial* material =
                met.material >= 0 ? Material_Of(library, met.material) : nullptr;
            const float resistance =
                material && most_resistant > 0 ? material->rigidity * 100.0f / most_resistant : 0;
            const Vector3D normal = hit.normal.Normalized();
            const float f = hit.fraction;
            int kind = HIT_STOPPED;
            Vector3D next_heading = heading;
            float nudge = 0;
            if (!material) {
                energy = 0;
            } else if (energy > 2 * resistance && shot_type != SHOT_TYPE_MELEE) {
                kind = HIT_THROUGH;
                energy -= resistance;
                nudge = SEGMENT_NUDGE;
            } else if (energy < resistance || energy < LEAST_RICOCHET_ENERGY ||
                       shot_type == SHOT_TYPE_MELEE) {
                energy = 0;
            } else {
                kind = HIT_RICOCHET;
                const float c = normal.Dot(heading);
                energy -= std::fabs(c) * resistance;
                next_heading = heading - normal * (2 * c);
                nudge = -SEGMENT_NUDGE;
            }
            if (shot_type == 1)
                kind = HIT_SHOT_TYPE_1;
            else if (shot_type == SHOT_TYPE_MELEE)
                kind = HIT_MELEE;

            // The damage of the energy that the pellet brought to the surface (none for a probe).
            int32_t damage =
                damage_per_pellet > 0 ? Saturating_Cast<int32_t>(arrival * strongest * 0.01f) : 0;
            Vector3D impulse;
            if (shot) {
                if (shot_type != SHOT_TYPE_MELEE)
                    impulse = heading * (float(damage) * settings.BulletHit2Impulse);
            } else {
                const float mass = Push_Mass(met.target);
                if (mass >= 0)
                    impulse = heading * (std::min(settings.PushSpeed * mass,
                                                  settings.PushSpeed * PUSH_MASS_LIMIT) *
                                         (double_push ? 2.0f : 1.0f));
            }
            const float heat =
                shot_type == SHOT_TYPE_MELEE ? 0.0f : float(damage) * settings.BulletHit2Heat;
            if (met.target && met.part != 0xFFFF && caster != this)
                damage =
                    Saturating_Cast<int32_t>(double(damage) * Damage_Factor(*caster, *met.target));

            Shot_Hit report;
            report.effects = shot;
            report.water = met.water;
            report.point = hit.point;
            report.space = hit.space;
            report.target = met.target;
            report.direction = heading;
            report.normal = normal;
            report.shooter = shooter;
            report.kind = kind;
            report.part = met.part;
            report.face = hit.kind == CAST_KIND_MESH_FACE ? hit.face : -1;
            report.polygon = met.polygon;
            report.decal_u = hit.weights[0];
            report.decal_v = hit.weights[1];
            report.touch_point = met.target ? hit.local_point : Vector3D();
            report.effect_value = effect_value;
            report.impulse = impulse;
            report.damage = damage;
            report.energy = energy;
            if (services.global_hit)
                services.global_hit(report);
            else
                GlobalHit(report, false);
            Tell_Hit_Npcs(services, met.target, shot, shooter, *this, damage_per_pellet);
            if (shooter && (shooter->class_bits & CLASS_PLAYER) && services.player_hit)
                services.player_hit(hit.space ? hit.space : space, hit.point);

            if (shot && met.target && met.part != 0xFFFF && !met.target->Has_Flags(EXEC_DELETED)) {
                bool ends = false;
                if (services.damage_part)
                    ends = services.damage_part(*met.target, met.part, damage, hit.point, heading,
                                                shooter, this);
                else if (Dynamic_Entity_class* body = From_Execute(met.target))
                    body->Damage(damage, &hit.point, shooter, this, nullptr, false, 0);
                if (ends)
                    energy = 0;
            }
            if (heat != 0 && met.target && services.heat_near_point)
                services.heat_near_point(*met.target, hit.local_point, heat);

            // The next segment, in the space of the hit: it starts a little along the segment
            // that hit, behind the surface when going through and before it when glancing off.
            Vector3D along = heading;
            along.Rotate(hit.rotation);
            start = hit.point + along * (nudge * length);
            heading = next_heading;
            heading.Rotate(hit.rotation);
            length *= 1.0f - f;
            if (hit.space)
                space = hit.space;
            last_target = met.target;
        }
    }
    return pellets;
}
