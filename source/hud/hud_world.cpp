// What the HUD reads of the world: the player character, the cars, their panel values and the
// radar's people (see hud_world.h).
#include "hud/hud_world.h"

#include "ai/ai_universe.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/saved_game.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "model/body_desc.h"
#include "people/npc.h"
#include "people/player.h"
#include "space/area_space.h"
#include "space/geometry_storage.h"
#include "space/space_entity.h"
#include "space/world_polygon.h"
#include "vehicles/car_entity.h"

#include <algorithm>
#include <cmath>

namespace {

// Hit points of an entity's model root body; false without a body record.
bool Body_Hit_Points(const Model_Entity_class& entity, int& hp, int& max) {
    // A missing model and a model without a body record are treated alike: false, with hp and max
    // left as they were.
    const CModel* model = entity.Model();
    const CBodyDesc* body = model ? model->Body_Desc() : nullptr;
    if (!body)
        return false;
    hp = body->current_hit_points;
    max = body->hit_points;
    return true;
}

} // namespace

Model_Entity_class* Hud_Entity_Of(ExecuteObject* object, bool car) {
    if (!object)
        return nullptr;
    if (car)
        return dynamic_cast<CarEntity*>(Model_Entity_class::From_Execute(object));
    return CHand::From_Execute(object);
}

uint32_t Hud_Entity_Id(Model_Entity_class* entity) {
    return entity ? entity->Id() : 0;
}

Model_Entity_class* Hud_Local_Player() {
    return CHand::Local();
}

Model_Entity_class* Hud_Car_Of(Model_Entity_class* player) {
    auto* hand = dynamic_cast<CHand*>(player);
    // A null player ends here too, since dynamic_cast of null gives null. on_foot is tested first,
    // so the car pointer is ignored while the character walks.
    if (!hand || hand->on_foot)
        return nullptr;
    return dynamic_cast<CarEntity*>(hand->car);
}

bool Hud_Outdoor_Position(Model_Entity_class& entity, Vector3D& out) {
    // Location id 0 is the outdoor world; for an entity with another id, out stays untouched.
    if (entity.Location_Id() != 0)
        return false;
    out = entity.GetPosition();
    return true;
}

bool Hud_Map_Location_Of(Model_Entity_class& entity, Hud_Map_Location& out) {
    const uint32_t location = entity.Location_Id();
    if (location == 0)
        return false;
    Space_class* space = Space_Entity_class::Get_Space(&entity);
    out.location = int32_t(location);
    out.has_ai_world = GetAIWorldOfSpace(space) != nullptr;
    out.position = entity.GetPosition();
    // The angle in radians of the orientation's first column in the ground plane: 0 along +x,
    // about 1.57 along +y.
    out.heading = std::atan2(entity.fields.orientation.m[1][0], entity.fields.orientation.m[0][0]);
    // The box of the location's geometry: the corners of its polygons.
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    auto* area = dynamic_cast<Area_Space_class*>(space);
    if (const Location_Geometry* geometry = area ? area->Geometry() : nullptr)
        for (int i = 0; geometry->polygons && i < geometry->polygon_count; ++i) {
            const WorldPolygon* polygon = geometry->polygons[i];
            for (int k = 0; polygon && polygon->vertices && k < polygon->vertex_count; ++k) {
                const Vector3D& p = polygon->vertices[k]->position;
                lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y);
                hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y);
            }
        }
    // With no vertices the bounds keep their start values, lo above hi, and the fallback below is
    // used. Otherwise both axes share one range, so the map is square: a box of x 10..40 and y
    // -5..20 gives -5..40 on each.
    if (lo[0] < hi[0] || lo[1] < hi[1]) {
        out.square[0] = out.square[1] = std::min(lo[0], lo[1]);
        out.square[2] = out.square[3] = std::max(hi[0], hi[1]);
    } else {
        // The same single range for x and y, so it widens when the two coordinates differ: an
        // entity at (100, 30) gets -20..150.
        const float h = HUD_INDOOR_MAP_HALF_SIZE;
        const float lo = std::min(out.position.x, out.position.y) - h;
        const float hi = std::max(out.position.x, out.position.y) + h;
        out.square[0] = out.square[1] = lo;
        out.square[2] = out.square[3] = hi;
    }
    return true;
}

void Hud_Gather_Car(Model_Entity_class& entity, Hud_Car_Values& out) {
    auto* car = dynamic_cast<CarEntity*>(&entity);
    if (!car)
        return;
    // Along the car's heading (its orientation's first column), m/s.
    out.forward_speed = car->fields.velocity.Dot(car->fields.orientation.Column(0));
    // Turned from m/s into km/h (10 becomes 36) and made absolute, so reversing gives a positive
    // figure, while out.forward_speed keeps its sign.
    out.drive_speed = std::fabs(car->forward_speed) * 3.6f;
    car->Gear_Letter(out.gear_letter);
    const auto* desc = dynamic_cast<const CCarBodyDesc*>(car->Model()->Body_Desc());
    const int gear = car->gear;
    // speeds holds the top speed of each forward gear from index 0, so a gear's range starts where
    // the previous one ends: gear 3 spans speeds[1] to speeds[2], gear 1 spans 0 to speeds[0]. The
    // range test keeps both indices inside the table; other gears borrow the range of gear 1.
    if (desc && gear >= 1 && gear <= CAR_FORWARD_GEARS) {
        out.gear_low = gear > 1 ? desc->speeds[gear - 2] : 0.0f;
        out.gear_high = desc->speeds[gear - 1];
    } else if (desc) {
        out.gear_low = 0, out.gear_high = desc->speeds[0];
    }
    // A missing description or a capacity of 0 gives 0, which also avoids dividing by zero.
    out.fuel_fraction =
        desc && desc->fuel_capacity > 0 ? desc->fuel_amount / desc->fuel_capacity : 0.0f;
}

void Hud_Gather_Player(Model_Entity_class& entity, Hud_Player_Values& out) {
    auto* player = dynamic_cast<CHand*>(&entity);
    if (!player)
        return;
    out.binoculars = player->binoculars != 0;
    int max = 0;
    out.has_hit_points = Body_Hit_Points(*player, out.hit_points, max);
    // Without a weapon none of these fields is written, and the same goes for helmet and armour
    // below, so values already in out remain.
    if (auto* weapon = dynamic_cast<CWeapon*>(player->weapon)) {
        out.has_weapon = true;
        out.weapon_name = weapon->Name().Text();
        out.uses_ammo = weapon->Parameters().uses_ammo;
        out.cartridges = int(weapon->primary.cartridges);
        out.capacity = int(weapon->primary.capacity);
        out.clips = weapon->CountClips(player->Carried(), false);
        out.rounds = int(weapon->CountRounds(player->Carried(), false));
    }
    if (player->helmet)
        out.has_helmet = Body_Hit_Points(*player->helmet, out.helmet_hp, out.helmet_max);
    if (player->armour)
        out.has_armour = Body_Hit_Points(*player->armour, out.armour_hp, out.armour_max);
}

CInventory* Hud_Carried(Model_Entity_class& player) {
    auto* hand = dynamic_cast<CHand*>(&player);
    return hand ? hand->Carried() : nullptr;
}

void Hud_Collect_Radar_Dots(Base_server& kernel, float x0, float y0, float x1, float y1,
                            float blink_clock, std::vector<Hud_Radar_Dot>& out, uint32_t location) {
    out.clear();
    for (Model_Entity_class* entity : Listed_Entities(kernel)) {
        auto* npc = dynamic_cast<HumanEntity*>(entity);
        // People in cars get no dot here; Hud_Live_Dot draws a car in its driver's colour instead.
        if (!npc || npc->Location_Id() != location || (npc->state & HUMAN_DEAD) || npc->car)
            continue;
        const Vector3D p = npc->GetPosition();
        if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1)
            continue;
        Hud_Radar_Dot dot;
        dot.x = p.x, dot.y = p.y;
        dot.heading = std::atan2(npc->fields.orientation.m[1][0], npc->fields.orientation.m[0][0]);
        // A dot joins the list only once it has a colour, so a refused person leaves nothing
        // behind.
        if (!Hud_Person_Map_Colour(*npc, blink_clock, dot.red, dot.green, dot.blue))
            continue;
        out.push_back(dot);
    }
}

bool Hud_Person_Colour(int type, uint8_t options, float& red, float& green, float& blue) {
    switch (type) {
    case 1:
        red = green = blue = 255;
        return true;
    case 2:
        // The colour is written before the option bit is tested, so the three outputs mean
        // something only when the result is true.
        red = 255, green = blue = 0;
        return (options & 0x1) != 0;
    case 3:
        red = green = 0, blue = 255;
        return (options & 0x8) != 0;
    default:
        return false;
    }
}

bool Hud_Blink_Colour(int state, float t, float& red, float& green, float& blue) {
    // The order gives the values 0 to 4 that state is compared with, so reordering the names would
    // change who blinks.
    enum { PANICKED, FRIGHTENED, ATTACKING, FLEEING, SERIOUSLY_ANNOYED };
    // Returns true so that it can follow && in the cases below: before its time comes, the call is
    // skipped, the colour stays unwritten and the result is false.
    auto set = [&](float grey) {
        red = green = blue = grey;
        return true;
    };
    switch (state) {
    case PANICKED:
    case FRIGHTENED:
    case FLEEING:
        return t > 1.8f && set(255);
    case ATTACKING:
        // An attacker at t = 0.9 is black, at 1.5 shows the person's own colour, and at 2.0 is
        // white.
        if (t > 0.6f && t <= 1.2f)
            return set(0);
        return t > 1.8f && set(255);
    case SERIOUSLY_ANNOYED:
        return t > 1.8f && set(0);
    default:
        return false;
    }
}

Hud_Map_People& Hud_Map_People_Hooks() {
    // One instance for the whole program, handed out by reference, so hooks assigned through one
    // call are seen by the later ones.
    static Hud_Map_People hooks;
    return hooks;
}

bool Hud_Map_Colour(int type, int state, float t, bool employer, bool seller, uint8_t options,
                    float& red, float& green, float& blue) {
    // Must come before the blink, or a panicked civilian would flash white.
    if (type == 0)
        return false;
    // The order sets the priority. The option bits count only in the last step, so an attacking
    // bandit still blinks with bit 0x1 clear, and an employer stays green between blinks whatever
    // the bits say.
    if (state >= 0 && Hud_Blink_Colour(state, t, red, green, blue))
        return true;
    if (employer) {
        red = 0, green = 200, blue = 0;
        return true;
    }
    if (seller) {
        red = green = blue = 255;
        return true;
    }
    return Hud_Person_Colour(type, options, red, green, blue);
}

Model_Entity_class* Hud_Mission_Arrow(Model_Entity_class* player) {
    auto* hand = dynamic_cast<CHand*>(player);
    return hand ? hand->Mission_Arrow() : nullptr;
}

Model_Entity_class* Hud_Make_Pointer_Arrow() {
    try {
        auto* arrow =
            new Model_Entity_class(PLAYER_MISSION_ARROW_MODEL, PLAYER_MISSION_ARROW, nullptr,
                                   EXEC_NO_ID | EXEC_SLEEPING, nullptr, nullptr, nullptr, 10, 0);
        // Or-ed in, so the flags set during construction survive.
        arrow->fields.flags |= ENTITY_NOT_SAVED;
        // An entity without a model cannot be drawn, so it is deleted here and the caller gets
        // null, as after an Engine_Error.
        if (arrow->Model())
            return arrow;
        delete arrow;
    } catch (const Engine_Error& e) {
        Log_Printf("The HUD's pointer arrow cannot be made: %s\n", e.Text());
    }
    return nullptr;
}

bool Hud_Person_Map_Colour(Model_Entity_class& person, float blink_clock, float& red, float& green,
                           float& blue) {
    auto* npc = dynamic_cast<HumanEntity*>(&person);
    if (!npc || (npc->state & HUMAN_DEAD))
        return false;
    const HumanController* brain = npc->Controller();
    const Npc_Behaviour_State* described = brain ? brain->Behaviour_State() : nullptr;
    // The behaviour's type wins over the one in the characteristics. Without a behaviour state, -1
    // is passed on below as the state, which switches blinking off.
    const int type = described ? described->type : npc->characteristics.type;
    if (type == 0)
        return false;
    const Hud_Map_People& hooks = Hud_Map_People_Hooks();
    // An unset hook counts as no, so colours fall back to the person's type until the hooks are
    // filled.
    const bool employer = hooks.is_employer && hooks.is_employer(*npc);
    const bool seller = hooks.is_seller && hooks.is_seller(npc->Name().Text());
    return Hud_Map_Colour(type, described ? described->number : -1, blink_clock, employer, seller,
                          Settings().MapMarkerBits, red, green, blue);
}

void Hud_Collect_Near(Base_server& kernel, float x, float y, float radius,
                      std::vector<uint32_t>& cars, std::vector<uint32_t>& people) {
    cars.clear(), people.clear();
    for (Model_Entity_class* entity : Listed_Entities(kernel)) {
        const bool car = dynamic_cast<CarEntity*>(entity) != nullptr;
        // Entities inside a location are skipped because their coordinates are not outdoor ones;
        // so is whatever is neither car nor person.
        if (entity->Location_Id() != 0 || (!car && !dynamic_cast<HumanEntity*>(entity)))
            continue;
        const Vector3D p = entity->GetPosition();
        // Each axis is tested alone: with radius 100, an entity 90 away on both axes is kept
        // although it is about 127 away. Ids are stored, not pointers, so Hud_Live_Dot can look
        // each one up again later.
        if (std::fabs(p.x - x) <= radius && std::fabs(p.y - y) <= radius)
            (car ? cars : people).push_back(entity->Id());
    }
}

bool Hud_Live_Dot(Base_server& kernel, uint32_t id, bool car, float blink_clock,
                  Hud_Radar_Dot& out) {
    // The id may have been collected earlier, so the lookup and the class checks below are
    // repeated on each call; an entity that is gone simply has no dot.
    auto* entity = dynamic_cast<Model_Entity_class*>(kernel.Find_Execute_By_ID(id));
    if (!entity)
        return false;
    Model_Entity_class* coloured = entity;
    if (car) {
        auto* c = dynamic_cast<CarEntity*>(entity);
        if (!c || !c->driver)
            return false;
        // Only the colour comes from the driver; position and heading below are still the car's.
        coloured = c->driver;
    } else {
        auto* npc = dynamic_cast<HumanEntity*>(entity);
        if (!npc || npc->car)
            return false;
    }
    if (!Hud_Person_Map_Colour(*coloured, blink_clock, out.red, out.green, out.blue))
        return false;
    const Vector3D p = entity->GetPosition();
    out.x = p.x, out.y = p.y;
    out.heading =
        std::atan2(entity->fields.orientation.m[1][0], entity->fields.orientation.m[0][0]);
    out.car = car;
    return true;
}
