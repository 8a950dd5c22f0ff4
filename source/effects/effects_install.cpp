// The visual effects in the running game: see effects_install.h.
#include "effects/effects_install.h"

#include "camera/camera_free.h"
#include "effects/blood.h"
#include "effects/breach.h"
#include "effects/effects_common.h"
#include "effects/explosion.h"
#include "effects/fire_system.h"
#include "effects/fire_type.h"
#include "effects/laser_spot.h"
#include "effects/lens_flare.h"
#include "effects/light_cone.h"
#include "effects/shards.h"
#include "effects/trail.h"
#include "entity/model_entity.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/damage.h"
#include "people/human.h"
#include "people/player.h"
#include "physics/global_hit.h"
#include "physics/temperatures.h"
#include "scene/render_all.h"
#include "space/world_polygon.h"
#include "world/light_entity.h"
#include "world/light_source.h"

#include <algorithm>

namespace {

// The value of a part fire that the heat code starts (its hull has no fire factor field).
constexpr float PART_FIRE_VALUE = 1.0f;
constexpr int32_t LASER_SIGHT_PRIORITY = 20; // after the player (10)
constexpr int32_t HOLDER_PRIORITY = 1000;

// ---- start-up steps -----------------------------------------------------------------------

void Build_Fires(GameApplication&, bool) {
    // The order matters: the list takes the system in its constructor, and the holder takes the
    // finished list. The holder is what deletes the list later, so no pointer has to be kept here.
    auto* system = new CFieryTrianglesSystem();
    auto* list = new CFireTypeList(system);
    Set_Fire_Type_List(list);
    new Fire_Types_Holder(list);
}

void Build_Breaches(GameApplication&, bool) {
    // The pointer is dropped on purpose of the design here: the hooks below reach the decal
    // manager through Breach_Manager() and test it for null on each call.
    new CBreach();
}

void Build_Explosion_Pattern(GameApplication&, bool) {
    // The pattern enters itself as the shared one in its constructor; the holder just ties its
    // deletion to a kernel object.
    new Explosion_Pattern_Holder(new CExplosionPattern());
}

void Build_Lens_Flare(GameApplication&, bool) {
    new CLensFlare();
    new Laser_Sight_Driver();
}

// ---- the heat code's fires ------------------------------------------------------------------

CFireGeomObject* Live_Fire(void* handle) {
    // The heat and damage code keep fires as plain void pointers, and a fire can delete itself in
    // the meantime. The handle is therefore looked up among the live fires before the cast, and a
    // stale one becomes null, which turns the calls below into no-ops.
    return CFireGeomObject::Is_Live(handle) ? static_cast<CFireGeomObject*>(handle) : nullptr;
}

// Gives the heat code an opaque handle to a new part fire, or null when there is no fire system or
// the fire did not survive its own start. The handle has to come back through the functions below,
// which check it again by Live_Fire.
void* Start_Part_Fire(Dynamic_Entity_class& entity, uint16_t part) {
    CFieryTrianglesSystem* system = Fire_System();
    if (!system)
        return nullptr;
    CFireGeomObject* fire =
        system->StartFireOnPart(entity, part, PART_FIRE_VALUE, PART_FIRE_VALUE > 0, true, -1);
    // A fire that deleted itself at once (no type, no mesh) is not worth a link.
    return fire && !fire->Has_Flags(EXEC_DELETED) ? fire : nullptr;
}

// A fire that no longer exists counts as going out, so the caller gets the same answer for a dead
// handle as for dying flames.
bool Part_Fire_Going_Out(void* handle) {
    CFireGeomObject* fire = Live_Fire(handle);
    return !fire || fire->Flames_Out();
}

void Relight_Part_Fire(void* handle) {
    if (CFireGeomObject* fire = Live_Fire(handle))
        fire->Relight();
}

void Put_Out_Part_Fire(void* handle) {
    if (CFireGeomObject* fire = Live_Fire(handle))
        fire->PutOut();
}

void Set_Part_Fire_Intensity(void* handle, float intensity) {
    // Intensity is capped from above at 1.5: a request of 2.0 sets 1.5, while 0.7 passes
    // unchanged. There is no lower limit here.
    if (CFireGeomObject* fire = Live_Fire(handle))
        fire->Set_Intensity(std::min(intensity, 1.5f));
}

// Moves a burning part's fire to another owner, node and model, so the same fire object burns on
// instead of a new one being started.
void Rebind_Part_Fire(void* handle, Model_Part_Owner* owner, uint16_t node, CModel* model) {
    if (CFireGeomObject* fire = Live_Fire(handle))
        fire->Rebind(Model_Entity_class::From_Part_Owner(owner), node, model);
}

// ---- the destruction of parts -------------------------------------------------------------

void Part_Splitting_Triangle(void* space, CModel& model, uint16_t part, int triangle,
                             Model_Part_Owner* victim, const Vector3D& world, float a, float b,
                             float c, float d, const Vector3D& g) {
    // Without a victim the identity rotation and zero position stand in, so the triangle's model
    // coordinates are used as world coordinates. Of the vector g just the z component is passed
    // on.
    const Matrix3D rotation = victim ? victim->Rotation() : Matrix3D::Identity();
    const Vector3D position = victim ? victim->Position() : Vector3D();
    new CSplittingTriangle(static_cast<Space_class*>(space), model, part, triangle, rotation,
                           position, world, a, b, c, d, Vector3D(), g.z, 0.0f);
}

void Part_Explosion(const Vector3D& position, float strength, Model_Part_Owner* originator,
                    Model_Part_Owner* victim, void* space) {
    // Explode_At creates nothing for a strength of 0.01 or less, so a part with such a value goes
    // without an explosion.
    Explode_At(position, strength, Model_Entity_class::From_Part_Owner(originator),
               Model_Entity_class::From_Part_Owner(victim), static_cast<Space_class*>(space));
}

// ---- the hit effects ----------------------------------------------------------------------

void Hit_Bullet_Hole(const Shot_Hit& hit, int decal_kind, float u, float v, float value) {
    // Puts a decal either on a model part or on a world polygon. The two targets exclude each
    // other: whichever is not used is passed as null or -1.
    CBreach* breach = Breach_Manager();
    if (!breach)
        return;
    // The hole's kind is the weapon's shot value, within the table's columns.
    const int column = std::clamp(int(value), 0, BREACH_COLUMNS - 1);
    // All three must hold for a mark on a model: an entity, a real part (0xFFFF means none) and a
    // face index that is not negative. If one is missing, the hole goes to the hit polygon
    // instead.
    const bool on_part = hit.target && hit.part != 0xFFFF && hit.face >= 0;
    breach->AddDecal(decal_kind, column, hit.point, hit.normal, on_part ? hit.target : nullptr,
                     on_part ? int(hit.part) : -1, on_part ? hit.face : -1,
                     on_part ? nullptr : hit.polygon, u, v, 1.0f, BREACH_HIT_SIZE, hit.space);
}

void Hit_Drops_Effect(const Shot_Hit& hit, const Hit_Drops& drops) {
    // The record's values in the order the drops take them: height, duration, count, size,
    // spread.
    new CBlood(drops.kind, hit.point, hit.direction, hit.space, drops.spread, drops.speed,
               drops.count, drops.size, drops.lifetime);
}

void Hit_Splinters_Effect(const Shot_Hit& hit, const Hit_Splinters& s) {
    // The surface record names what was hit: entity, node and triangle for a model part, otherwise
    // the world polygon. Fields not set here keep the defaults of Shard_Hit_Surface.
    Shard_Hit_Surface surface;
    if (hit.target && hit.part != 0xFFFF) {
        surface.entity = hit.target;
        surface.node = hit.part;
        surface.triangle = hit.face;
    } else {
        surface.polygon = hit.polygon;
    }
    new CSplittingTriangle(hit.space, hit.point, hit.direction, s.settle_time, s.size, s.impulse,
                           s.life, surface, Vector3D(), s.gravity, s.lifetime);
}

void Free_Camera_Splinter(Space_class* space, WorldPolygon* polygon, const Vector3D& point) {
    Shard_Hit_Surface surface;
    surface.polygon = polygon;
    // The direction stands for that of a shot, so it points into the surface, against the plane's
    // normal. With no polygon or plane to ask, it points straight down the z axis.
    const Vector3D direction =
        polygon && polygon->plane ? -polygon->plane->normal : Vector3D(0, 0, -1);
    new CSplittingTriangle(space, point, direction, HIT_SPLINTERS.settle_time, HIT_SPLINTERS.size,
                           HIT_SPLINTERS.impulse, HIT_SPLINTERS.life, surface, Vector3D(),
                           HIT_SPLINTERS.gravity, HIT_SPLINTERS.lifetime);
}

// ---- weapons, marks, decals, beams --------------------------------------------------------

Weapon_Laser_Spot* Make_Laser_Spot(CWeapon&) {
    return new CLaserSpot(nullptr);
}

const std::vector<Model_Part_Mark>* Part_Marks(const CModel& model, uint16_t part) {
    const CBreach* breach = Breach_Manager();
    // Null stands for no marks, which is also the answer while the decal manager does not exist.
    return breach ? breach->Part_Marks(model, part) : nullptr;
}

bool Fade_Marks(CModel& model, float step, float floor) {
    CBreach* breach = Breach_Manager();
    // Without a decal manager this returns false, the same as when the manager itself reports
    // false.
    return breach && breach->Fade_Marks(model, step, floor);
}

void Draw_Space_Decals(Space_class* space) {
    if (CBreach* breach = Breach_Manager())
        breach->Draw_Space_Decals(space);
}

void Draw_Beam(Spot_Light_class& light) {
    if (CLensFlare* flare = Lens_Flare())
        flare->DrawLightCone(light);
}

// The beam entity of a spot light flagged LIGHT_VISIBLE_BEAM together with its light cone: the
// cone follows every move of the beam (the light's Set_Sphere), and goes with it.
class Spot_Beam_With_Cone : public Spot_Beam {
  public:
    // Owns both the wrapped beam, which may be null, and the cone it creates. The light is held by
    // reference, so it must outlive this object. The cone's width is twice the light's cone angle
    // and its fifth value a twentieth of the range: a range of 100 gives 5.
    Spot_Beam_With_Cone(Spot_Beam* beam_, Space_class* space, Spot_Light_class& light_)
        : beam(beam_), light(light_),
          cone(new LightCone(space, light_.Position, light_.Direction.Normalized(),
                             2 * light_.Get_Cone_Angle(), light_.Range * 0.05f, light_.Red,
                             light_.Green, light_.Blue)),
          space(space) {}
    ~Spot_Beam_With_Cone() override {
        delete cone;
        delete beam;
    }
    void Move_Beam(const Sphere3D& bounds) override {
        // The wrapped beam moves first, because its space is read further down and must already be
        // the one it has moved into.
        if (beam)
            beam->Move_Beam(bounds);
        // The cone takes its values from the light itself and not from the bounds, so the light's
        // fields have to be up to date before this call. Changes of colour, range or angle also
        // take effect here.
        cone->Set(light.Position, light.Direction.Normalized(), 2 * light.Get_Cone_Angle(),
                  light.Range * 0.05f, light.Red, light.Green, light.Blue);
        // The light's own space: the beam entity's, which follows the light through portals.
        Space_class* in = space;
        // The space given at construction is the fallback, used when there is no beam, when the
        // beam is no space entity, or when it is in no space at the moment.
        if (auto* entity = dynamic_cast<Space_Entity_class*>(beam))
            if (Space_class* s = Effects_Space_Of(entity))
                in = s;
        cone->Rebuild(in);
    }
    LightCone* Cone() const { return cone; }

  private:
    Spot_Beam* beam;
    Spot_Light_class& light;
    LightCone* cone;
    Space_class* space;
};

// The factory that was installed before Make_Beam_And_Cone, set by Install_Effects. While it is
// null, lights get no inner beam.
Spot_Beam_Factory previous_beam_factory = nullptr;

Spot_Beam* Make_Beam_And_Cone(Space_class* space, Spot_Light_class& light) {
    Spot_Beam* beam = previous_beam_factory ? previous_beam_factory(space, light) : nullptr;
    // Lights without the flag get the earlier factory's beam unwrapped, which can be null. Flagged
    // lights get a wrapper even around a null beam, so that the cone still exists.
    if (!(light.Flags & LIGHT_VISIBLE_BEAM))
        return beam;
    return new Spot_Beam_With_Cone(beam, space, light);
}

} // namespace

Fire_Types_Holder::Fire_Types_Holder(CFireTypeList* list_)
    : ExecuteObject(HOLDER_PRIORITY, "Fire types"), list(list_) {}

Fire_Types_Holder::~Fire_Types_Holder() {
    // The global pointer is cleared before the list is deleted, and just when it still refers to
    // this list, so a list set later by someone else stays in place.
    if (Fire_Type_List() == list)
        Set_Fire_Type_List(nullptr);
    delete list;
}

Explosion_Pattern_Holder::Explosion_Pattern_Holder(CExplosionPattern* pattern_)
    : ExecuteObject(HOLDER_PRIORITY, "Explosion pattern"), pattern(pattern_) {}

Explosion_Pattern_Holder::~Explosion_Pattern_Holder() {
    // The pattern's own destructor clears the shared pointer and frees its textures, sound and
    // model.
    delete pattern;
}

Laser_Sight_Driver::Laser_Sight_Driver() : ExecuteObject(LASER_SIGHT_PRIORITY, "Laser sight") {}

void Laser_Sight_Driver::Execute(float) {
    CHand* player = CHand::Local();
    // The tests run from cheap to dear and guard each other: player is checked before its fields
    // are read. A held item equal to empty_hand counts as holding nothing.
    if (!player || !player->on_foot || player->mode != 1 || (player->state & HUMAN_IN_CAR) ||
        (player->state & HUMAN_DEAD) || !player->held || player->held == player->empty_hand)
        return;
    auto* weapon = dynamic_cast<CWeapon*>(player->held);
    // Both casts may yield null: the held item need not be a weapon, and a weapon need not have a
    // laser spot of this class.
    auto* spot = weapon ? dynamic_cast<CLaserSpot*>(weapon->Laser_Spot()) : nullptr;
    if (!spot || !weapon->Parameters().present)
        return;
    Vector3D eye, direction;
    player->GetPointAhead(eye, direction);
    // Placing is repeated each frame with the current eye and direction, so the spot follows the
    // view. Once a test above fails, the spot is no longer placed from here.
    spot->Place(player, eye, direction, weapon->Parameters().range[0], 1.0f, 1.0f);
}

void Install_Effects() {
    // Every entry here registers a function and builds nothing: the objects come into being when
    // the start-up steps run. The hooks may thus be called earlier, which is why they test for a
    // missing manager or fire system.
    Install_Trail_Step();
    Set_Entity_Step_Builder(ENTITY_STEP_FIRES, Build_Fires);
    Set_Entity_Step_Builder(ENTITY_STEP_BREACHES, Build_Breaches);
    Set_Entity_Step_Builder(ENTITY_STEP_EXPLOSION_PATTERN, Build_Explosion_Pattern);
    Set_Entity_Step_Builder(ENTITY_STEP_LENS_FLARE, Build_Lens_Flare);

    Part_Fire_Services& fires = Temperature_Services().fire;
    fires.start_fire = Start_Part_Fire;
    fires.going_out = Part_Fire_Going_Out;
    fires.relight = Relight_Part_Fire;
    fires.put_out = Put_Out_Part_Fire;
    fires.set_intensity = Set_Part_Fire_Intensity;

    Model_Damage_Hooks& damage = Damage_Hooks();
    damage.splitting_triangle = Part_Splitting_Triangle;
    damage.explosion = Part_Explosion;
    damage.rebind_fire = Rebind_Part_Fire;

    Hit_Effects_Services& hits = Hit_Effects_Hooks();
    hits.bullet_hole = Hit_Bullet_Hole;
    hits.drops = Hit_Drops_Effect;
    hits.splinters = Hit_Splinters_Effect;

    Weapon_Services().make_laser_spot = Make_Laser_Spot;
    Model_Draw_Services().part_marks = Part_Marks;
    Entity_Services().fade_marks = Fade_Marks;
    Scene_Space_Decals = Draw_Space_Decals;
    Free_Camera_Splitting_Triangle = Free_Camera_Splinter;
    Draw_Spot_Beam = Draw_Beam;
    // The current factory is saved before it is replaced. The test keeps a second call from saving
    // Make_Beam_And_Cone as its own predecessor, which would make it call itself without end.
    if (Make_Spot_Beam != Make_Beam_And_Cone) {
        previous_beam_factory = Make_Spot_Beam;
        Make_Spot_Beam = Make_Beam_And_Cone;
    }
}
