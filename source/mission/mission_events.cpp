// The operations of one mission event: start, check, later-event loss, places, items and
// people, and messages (mission_object.h gives the rules).
#include "mission/mission_object.h"

#include "ai/ai_queries.h"
#include "ai/ai_search.h"
#include "ai/ai_universe.h"
#include "behaviour/mission_reaction.h"
#include "console/console_text.h"
#include "core/settings.h"
#include "items/inventory.h"
#include "items/item_factory.h"
#include "items/item_tables.h"
#include "kernel/base_server.h"
#include "mission/car_tables.h"
#include "mission/mission_windows.h"
#include "mission/people_table.h"
#include "people/npc.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "space/area_space.h"
#include "space/space.h"
#include "space/volume_query.h"
#include "space/world_space.h"
#include "sys/random.h"
#include "vehicles/car_body_health.h"
#include "vehicles/car_entity.h"
#include "world/geometry_storage.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

bool Dead_Or_Gone(Model_Entity_class* entity) {
    return Mission_Dead_Or_Gone(entity);
}
bool Carries(Model_Entity_class& holder, Model_Entity_class* item) {
    return Mission_Carries(holder, item);
}

CHand* Player() {
    return CHand::Local();
}

// The entity the player controls: the HUD's, else the player or the car it drives.
Model_Entity_class* Controlled() {
    // An installed hook decides alone: even when it returns null, the player below is not tried.
    if (auto entity = Mission_Window_Services().player_entity)
        return entity();
    CHand* player = Player();
    // Both the state bit and the car pointer are needed; a player marked as in a car but without
    // one counts as being on foot.
    if (player && (player->state & HUMAN_IN_CAR) && player->car)
        return player->car;
    return player;
}

std::string Location_Name(const Model_Entity_class& entity) {
    const uint32_t id = static_cast<const Space_Entity_class&>(entity).Location_Id();
    // Location_Id turns this name back into an id. "World" and the empty name given for an unnamed
    // location both come back as 0, the outdoor world.
    if (id == 0 || !global_geometry_storage)
        return "World";
    const char* name = global_geometry_storage->Get_Location_Name(id);
    return name ? name : "";
}

int32_t Location_Id(const std::string& location) {
    // The empty name and "World" in any letter case mean the outdoor world. Without a geometry
    // storage every name does, so callers then work in the main AI world.
    if (location.empty() || strcasecmp(location.c_str(), "World") == 0 || !global_geometry_storage)
        return 0;
    return int32_t(global_geometry_storage->Find_Location_Id(location));
}

// The AI world of a location id: the outdoor world is the main AI world.
AIWorldSmall* AI_World_Of_Location(int32_t location) {
    if (location == 0)
        return Main_AI_World;
    return GetAIWorldById(location);
}

// A point of one location in the coordinates of another: the first portal on the way (height
// 0); the point itself within one location or when no way is known.
Vector3D Into_Location(const Vector3D& at, int32_t from, int32_t to) {
    if (from == to)
        return at;
    // The search yields a flat point, hence the height 0. What is returned is the portal, so the
    // distance from the original point to that portal is lost to the caller.
    DPoint2 point;
    int32_t port = 0;
    AIWorldSmall* a = AI_World_Of_Location(from);
    AIWorldSmall* b = AI_World_Of_Location(to);
    if (a && b && FindWayBetweenWorlds(a, b, &point, &port))
        return Vector3D(point.x, point.y, 0);
    return at;
}

// A random walkway (or, for cars, road) point of the world between the radii; false when
// there is no world or none was found.
bool Random_Point_In_Ring(AIWorldSmall* world, bool road, const Vector3D& centre, float inner,
                          float outer, Vector3D& point, float& heading) {
    // The main AI world and a looked-up one may both be null, and callers hand over the result
    // unchecked. On false they keep their own point and heading.
    if (!world)
        return false;
    return road ? RandomRoadPointInRing(centre, point, heading, inner, outer, 100.0f, *world)
                : RandomWalkWayPointInRing(centre, point, heading, inner, outer, 100.0f, *world);
}

// A mission's people are directed through the NPC side's mission handlers (an NPC without
// a behaviour, or a game without the handlers installed, is left alone).
const Mission_Npc_Hooks& Npc_Side() {
    // Each handler may be absent on its own, so every use tests the member before calling it.
    return Mission_Npc_Services();
}

// Every mission person is protected (not unprotected) and keeps a post.
void Post_Person(Model_Entity_class& person, const Vector3D& at, float radius) {
    const Mission_Npc_Hooks& h = Npc_Side();
    if (h.set_unprotected)
        h.set_unprotected(person, false);
    if (h.set_post)
        h.set_post(person, at, radius);
}

void Tell_Victim(Model_Entity_class& person, Model_Entity_class* victim) {
    if (Npc_Side().set_victim)
        Npc_Side().set_victim(person, victim);
}

void Tell_Player_Killer(Model_Entity_class& person) {
    // The last argument acts as a release flag: false switches the mode on here, and
    // Release_People passes true to the same handler to end it. The handlers for non-aggressive
    // people, escorts and aggressive guards follow the same pattern.
    if (Npc_Side().set_player_killer)
        Npc_Side().set_player_killer(person, false);
}

void Print(const std::string& text) {
    if (ConsoleText* console = Active_Console())
        console->Print(String_class(text.c_str()));
}

// A random six-character plate: three letters and three digits.
std::string Random_Plate() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char digits[] = "0123456789";
    std::string plate;
    // A draw is 0..32767, so the scaled index stays within 0..25: 16384 gives 13, the letter N,
    // and 32767 gives 25, the letter Z. The digits below are scaled the same way to 0..9.
    for (int i = 0; i < 3; ++i)
        plate += letters[Random_Int() * 26 / 32768];
    for (int i = 0; i < 3; ++i)
        plate += digits[Random_Int() * 10 / 32768];
    return plate;
}

// An event's item description lent to another (not its lock, alarm or driver settings).
void Copy_Item_Description(CMissionEvent& to, const CMissionEvent& from) {
    // The item type, the slot and the entity id are left out on purpose of the copy: a caller
    // decides itself whether the two events share one entity or only look alike.
    to.item_name = from.item_name;
    to.car_plate = from.car_plate;
    to.car_colour = from.car_colour;
    to.human_type = from.human_type;
    to.human_sort = from.human_sort;
    to.human_file = from.human_file;
    to.human_skin = from.human_skin;
    to.human_characteristics = from.human_characteristics;
}

} // namespace

bool Mission_Dead_Or_Gone(Model_Entity_class* entity) {
    if (!entity)
        return true;
    // Only people have a dead state here. A car or a thing counts as gone once its pointer is
    // null, that is when its id no longer leads to an entity.
    auto* human = dynamic_cast<CHuman*>(entity);
    return human && (human->state & HUMAN_DEAD);
}

bool Mission_Carries(Model_Entity_class& holder, Model_Entity_class* item) {
    if (!item)
        return false;
    // Any model node can own an inventory, so all of them are searched. A holder without a model
    // carries nothing.
    if (CModel* model = holder.Model())
        for (int part = 0; part < model->Node_Count(); ++part)
            if (CInventory* inventory = Part_Inventory(holder, uint16_t(part)))
                if (inventory->Contains(item))
                    return true;
    return false;
}

float Mission_Auto_Timer(float route_length, int32_t event_type) {
    // The factor is 1 / 5.6. A route of 560 gives 100, plus 30 for every event and 30 more when
    // there is something to do besides arriving: 130 for a reach event, 160 for others.
    return route_length * 0.17857143f + 30.0f + (event_type != EVENT_REACH ? 30.0f : 0.0f);
}

std::vector<Mission_District> Mission_Districts() {
    std::vector<Mission_District> out;
    // The number of a district is its index in the main world's list, the same numbering
    // FindDistrictSquare uses to look a name up. Without a main world the list is empty.
    if (Main_AI_World)
        for (size_t i = 0; i < Main_AI_World->district_names.size(); ++i)
            out.push_back({Main_AI_World->district_names[i], int32_t(i)});
    return out;
}

Space_class* CMission::Place_Space(const CMissionEvent& e) const {
    const int32_t id = Location_Id(e.place_location);
    if (global_geometry_storage) {
        if (id == 0)
            return global_geometry_storage->Root_Space();
        // A location that yields no logic space drops through to the player's space below as well.
        // The result can still be null, so callers test it before creating or moving anything.
        if (Space_class* space = global_geometry_storage->Get_Logic_Location(id, 7))
            return space;
    }
    // A world without storage (a test world): the space the player stands in.
    Model_Entity_class* player = Controlled();
    return player ? Space_Entity_class::Get_Space(player) : nullptr;
}

// ---- places ----

void CMission::ResolvePlace(size_t i) {
    // The special forms (item of another event, employer, auto, by item) are first rewritten into
    // one of the plain modes, which the switch then carries out. Once place_resolved is set the
    // place stays fixed, so random choices are made once and messages, marks and items agree on
    // it.
    CMissionEvent& e = Event(i);
    if (e.place_resolved)
        return;
    // The range test relies on the event codes from EVENT_USE to EVENT_GIVE being contiguous. An
    // item taken over from another event brings its place along, whatever mode was set before.
    const bool item_event = e.type >= EVENT_USE && e.type <= EVENT_GIVE;
    if (item_event && !e.item_from_event.empty()) {
        e.place_mode = PLACE_AS_EVENT;
        e.place_as_event = e.item_from_event;
    }
    Model_Entity_class* employer = Employer();
    // This comes before the other employer forms and wins over them. PlaceInRing marks the place
    // as resolved; without an employer the position already in the event is kept.
    if (e.place_far_from_employer) {
        e.place_mode = PLACE_GIVEN;
        if (!employer) {
            e.place_resolved = true;
            return;
        }
        PlaceInRing(i, employer->fields.position, Location_Name(*employer), 200.0f, 2000.0f);
        return;
    }
    if (e.place_employer || e.item_employer) {
        // Without an employer the place falls back to the origin of the outdoor world and counts
        // as resolved, so it is not tried again when an employer turns up later.
        if (!employer) {
            e.place_location = "World";
            e.place_position[0] = e.place_position[1] = e.place_position[2] = 0;
            e.place_resolved = true;
            return;
        }
        // The position is a snapshot: the place does not follow an employer who walks away
        // afterwards. PLACE_GIVEN makes the switch below accept it as it stands.
        const Vector3D at = employer->fields.position;
        e.place_position[0] = at.x;
        e.place_position[1] = at.y;
        e.place_position[2] = at.z;
        e.place_location = Location_Name(*employer);
        e.place_mode = PLACE_GIVEN;
    }
    // Auto means at a distance from the event before it, so the first event, having none before
    // it, is not rewritten here.
    if (e.place_mode == PLACE_AUTO && i > 0) {
        e.place_mode = PLACE_FAR_FROM_EVENT;
        e.place_far_from_event = Event(i - 1).name;
    }
    if (e.place_mode == PLACE_BY_ITEM_FROM_EVENT) {
        const int32_t k = Index_Of(e.place_by_item_from_event, Event_Count());
        if (k >= 0) {
            // ResolveItem settles what the item is but creates no entity for it. When the entity
            // does not exist yet, the place of its event stands in, and since the mode is
            // overwritten that choice is final.
            ResolveItem(size_t(k));
            if (Model_Entity_class* item = Item(Event(size_t(k)))) {
                e.place_mode = PLACE_GIVEN;
                const Vector3D at = item->fields.position;
                e.place_position[0] = at.x;
                e.place_position[1] = at.y;
                e.place_position[2] = at.z;
                e.place_location = Location_Name(*item);
            } else {
                e.place_mode = PLACE_AS_EVENT;
                e.place_as_event = Event(size_t(k)).name;
            }
        }
    }
    switch (e.place_mode) {
    case PLACE_AS_EVENT: {
        const int32_t k = Index_Of(e.place_as_event, Event_Count());
        // An unknown name or a reference to the event itself leaves the place unresolved, so a
        // later call looks again.
        if (k < 0 || size_t(k) == i)
            return;
        ResolvePlace(size_t(k));
        const CMissionEvent& from = Event(size_t(k));
        std::memcpy(e.place_position, from.place_position, sizeof e.place_position);
        e.place_angle = from.place_angle;
        e.place_location = from.place_location;
        e.place_resolved = true;
        return;
    }
    case PLACE_GIVEN:
        e.place_resolved = true;
        return;
    case PLACE_NEAR_EVENT:
    case PLACE_FAR_FROM_EVENT: {
        const bool near = e.place_mode == PLACE_NEAR_EVENT;
        const int32_t k =
            Index_Of(near ? e.place_near_event : e.place_far_from_event, Event_Count());
        if (k < 0 || size_t(k) == i)
            return;
        ResolvePlace(size_t(k));
        const CMissionEvent& from = Event(size_t(k));
        // The item type decides between roads and walkways in PlaceInRing, so the item is settled
        // first. PlaceInRing asks again, which then returns at once.
        if (e.type != EVENT_REACH)
            ResolveItem(i);
        PlaceInRing(
            i, Vector3D(from.place_position[0], from.place_position[1], from.place_position[2]),
            from.place_location, near ? 5.0f : 200.0f, near ? 20.0f : 2000.0f);
        return;
    }
    default:
        return; // unresolved: tried again on the next call
    }
}

void CMission::PlaceInRing(size_t i, const Vector3D& centre_at, const std::string& centre_location,
                           float inner, float outer) {
    CMissionEvent& e = Event(i);
    // A negative radius means not set; 0 is a real value. The event's own radii replace those of
    // the caller one by one, so a minimum of 50 with no maximum turns 200..2000 into 50..2000.
    if (e.place_min_radius >= 0)
        inner = e.place_min_radius;
    if (e.place_max_radius >= 0)
        outer = e.place_max_radius;
    if (e.type != EVENT_REACH)
        ResolveItem(i);
    Vector3D centre = centre_at;
    // A place named in another location starts from the way into it.
    if (!e.place_location.empty()) {
        // The ring is measured in the target location, so its centre moves to the way in when the
        // location differs. Ids are compared rather than names, so "World" and an empty name are
        // equal.
        const int32_t from = Location_Id(centre_location), to = Location_Id(e.place_location);
        if (from != to)
            centre = Into_Location(centre, from, to);
    } else {
        e.place_location = centre_location.empty() ? "World" : centre_location;
    }
    if (!e.place_districts.empty()) {
        std::string location;
        Vector3D square;
        // The short circuit prefers a square within the outer radius and widens to 10000 only when
        // there is none. A square found replaces even the event's own radii with 1..50; otherwise
        // centre and radii stay as they were.
        if (FindDistrictSquare(e, centre, e.place_location, outer, location, square) ||
            FindDistrictSquare(e, centre, e.place_location, 10000.0f, location, square)) {
            centre = square;
            e.place_location = location;
            inner = 1.0f;
            outer = 50.0f;
        }
    }
    // ITEM_UNDEFINED is on the list for reach events, for which ResolveItem was not called above.
    // A type outside the list leaves the position untouched.
    const int32_t type = e.item_type;
    if (type == ITEM_UNDEFINED || type == ITEM_HUMAN || type == ITEM_THING || type == ITEM_CAR) {
        Vector3D point;
        float heading = 0;
        // When no point is found, the centre itself becomes the place and the angle keeps its
        // value. A car draws from the roads, everything else from the walkways.
        if (Random_Point_In_Ring(AI_World_Of_Location(Location_Id(e.place_location)),
                                 type == ITEM_CAR, centre, inner, outer, point, heading)) {
            centre = point;
            e.place_angle = heading;
        }
        e.place_position[0] = centre.x;
        e.place_position[1] = centre.y;
        e.place_position[2] = centre.z;
    }
    e.place_resolved = true;
}

bool CMission::FindDistrictSquare(const CMissionEvent& e, const Vector3D& centre,
                                  const std::string& location, float radius,
                                  std::string& square_location, Vector3D& square_point) const {
    std::vector<MissionPlace> places;
    const int32_t id = Location_Id(location);
    FindMissionPlaces(centre.x, centre.y, radius, id == 0 ? nullptr : GetSpaceById(id), places,
                      e.item_type != ITEM_CAR);
    // Every square of a listed district counts once for each name of the list it matches.
    std::vector<const MissionPlace*> squares;
    for (const MissionPlace& place : places) {
        // A district number is an index into the names of its own world, so that world is looked
        // up for each square and the number checked against its list before use.
        AIWorldSmall* world = AI_World_Of_Location(place.location_id);
        if (!world || place.district < 0 || size_t(place.district) >= world->district_names.size())
            continue;
        const std::string& district = world->district_names[size_t(place.district)];
        for (const std::string& name : e.place_districts)
            if (name == district)
                squares.push_back(&place);
    }
    if (squares.empty())
        return false;
    // With three squares a draw of 20000 gives 60000 / 32768 = 1, the second one. The pointers
    // lead into places, which must not change between filling the list and this line.
    const MissionPlace& chosen = *squares[size_t(Random_Int()) * squares.size() / 32768];
    square_point = Vector3D(chosen.x, chosen.y, 0);
    if (chosen.location_id == 0 || !global_geometry_storage) {
        square_location = "World";
    } else {
        const char* name = global_geometry_storage->Get_Location_Name(uint32_t(chosen.location_id));
        square_location = name ? name : "World";
    }
    return true;
}

bool CMission::IsAtPlace(const CMissionEvent& e, const Model_Entity_class& entity,
                         float radius) const {
    // Three tests must hold: the same location by name, a height from 1 below to 2.5 above the
    // place, and a flat distance under the radius. Somebody 3 units straight above the place, as
    // on an upper floor, is not there.
    const std::string location = e.place_location.empty() ? "World" : e.place_location;
    if (strcasecmp(Location_Name(entity).c_str(), location.c_str()) != 0)
        return false;
    const Vector3D at = entity.fields.position;
    const float dz = at.z - e.place_position[2];
    if (dz < -1.0f || dz > 2.5f)
        return false;
    // A negative radius asks for the default: 30 for a car, 5 for anyone else inside an area
    // space, 10 otherwise. A driving player is judged by the car's radius when Controlled hands
    // over the car.
    if (radius < 0) {
        Space_class* space = Space_Entity_class::Get_Space(
            const_cast<Space_Entity_class*>(static_cast<const Space_Entity_class*>(&entity)));
        if (dynamic_cast<const CarEntity*>(&entity))
            radius = 30.0f;
        else if (space && space->Get_Kind() == SPACE_KIND_AREA)
            radius = 5.0f;
        else
            radius = 10.0f;
    }
    const float dx = at.x - e.place_position[0], dy = at.y - e.place_position[1];
    return std::sqrt(dx * dx + dy * dy) < radius;
}

// ---- items ----

void CMission::ResolveItem(size_t i) {
    CMissionEvent& e = Event(i);
    if (e.item_resolved)
        return;
    // Set before any work is done: events that refer to each other in a circle would otherwise
    // call this method without end. It also makes each random choice below happen once.
    e.item_resolved = true;
    // item_slot is the index of the event whose item_entity_id holds the entity. By default an
    // event owns its item; sharing one means pointing at another event's slot.
    if (e.item_slot < 0)
        e.item_slot = int32_t(i);
    if (e.type == EVENT_GIVE) {
        // A give event has two entities: its own item is the receiver, and give_slot leads to the
        // object handed over. With no event named, the nearest earlier event with a thing supplies
        // it.
        int32_t k = Index_Of(e.item_give_from_event, i);
        if (e.item_give_from_event.empty())
            for (int32_t j = int32_t(i) - 1; j >= 0 && k < 0; --j)
                if (Event(size_t(j)).item_type == ITEM_THING)
                    k = j;
        if (k >= 0) {
            ResolveItem(size_t(k));
            e.give_slot = Event(size_t(k)).item_slot;
        }
    }
    // The employer already exists, so its id goes straight into the event and CreateItem finds an
    // entity instead of making one. Without an employer the type is still a person, but the id
    // stays unset.
    if (e.item_employer) {
        e.item_type = ITEM_HUMAN;
        if (Model_Entity_class* employer = Employer()) {
            e.item_name = static_cast<ExecuteObject*>(employer)->Name().Text();
            e.item_entity_id = employer->Id();
            e.never_created = false;
        }
        return;
    }
    // For a take event the person is the holder and for a give event the receiver; the object
    // itself is described by item_to_take_name or found through give_slot.
    if (e.item_type == ITEM_UNDEFINED) {
        if (e.type == EVENT_USE)
            e.item_type = ITEM_CAR;
        else if (e.type == EVENT_DELIVER)
            e.item_type = ITEM_THING;
        else if (e.type == EVENT_KILL || e.type == EVENT_TAKE || e.type == EVENT_CALL ||
                 e.type == EVENT_GIVE)
            e.item_type = ITEM_HUMAN;
    }
    // Searches backwards from the event before this one. With no type asked for, the nearest car,
    // person or thing of any kind matches; the result is -1 when there is none.
    auto nearest_same = [&](int32_t type) {
        for (int32_t j = int32_t(i) - 1; j >= 0; --j) {
            const int32_t t = Event(size_t(j)).item_type;
            if (type == ITEM_UNDEFINED ? (t == ITEM_CAR || t == ITEM_HUMAN || t == ITEM_THING)
                                       : t == type)
                return j;
        }
        return int32_t(-1);
    };
    // This form copies only the description and keeps the event's own slot, so the result is a
    // second entity that looks like the first. The next form shares the entity itself.
    if (e.item_auto)
        if (int32_t k = nearest_same(e.item_type); k >= 0) {
            e.item_type = Event(size_t(k)).item_type;
            Copy_Item_Description(e, Event(size_t(k)));
        }
    // Rewritten into a named reference, which the switch below then handles like one written in
    // the mission.
    if (e.item_from_event_auto)
        if (int32_t k = nearest_same(e.item_type); k >= 0) {
            e.item_type = ITEM_FROM_EVENT;
            e.item_from_event = Event(size_t(k)).name;
        }
    switch (e.item_type) {
    case ITEM_CAR: {
        std::string name;
        // On failure the name stays as it was written, and CreateItem then looks it up in that
        // form.
        if (Cars_Table().ResolveCarName(e.item_name.c_str(), name))
            e.item_name = name;
        // The plate is settled here rather than when the car is made, since a message may quote it
        // before the car exists.
        if (e.car_plate.empty())
            e.car_plate = Random_Plate();
        break;
    }
    case ITEM_FROM_EVENT: {
        const int32_t k = Index_Of(e.item_from_event, i);
        if (k < 0)
            break;
        // The other event must be settled first: its slot, description and item_to_take_name are
        // read below and may themselves come from a further event.
        ResolveItem(size_t(k));
        CMissionEvent& from = Event(size_t(k));
        // What a take event leaves behind is the object taken, not its holder, so the follower
        // deals with a thing under that object's name.
        if (from.type == EVENT_TAKE) {
            e.item_type = ITEM_THING;
            e.item_name = from.item_to_take_name;
        } else {
            // The type stays ITEM_FROM_EVENT here; the entity is found through the shared slot
            // instead of being made from a type.
            Copy_Item_Description(e, from);
        }
        // A take event takes from that event's item; any other shares it.
        if (e.type != EVENT_TAKE)
            e.item_slot = from.item_slot;
        break;
    }
    case ITEM_THING:
        // A thing given without a name becomes a random one from the item table. If the table
        // yields none the name stays empty.
        if (e.item_name.empty())
            if (CItemInfo* info = Items_Table().PickRandom(true))
                e.item_name = info->name.Text();
        break;
    default:
        break;
    }
    if (e.type == EVENT_TAKE) {
        // The table's own spelling replaces the name that was given. A name the table does not
        // know is left alone.
        CItemInfo* info = e.item_to_take_name.empty()
                              ? Items_Table().PickRandom(true)
                              : Items_Table().Find(e.item_to_take_name.c_str());
        if (info)
            e.item_to_take_name = info->name.Text();
    }
}

Model_Entity_class* CMission::Make_Thing(const std::string& name, Space_class* space,
                                         const Vector3D& at, float heading) {
    // Null comes back for an unknown name, an item without a model file or a missing space. The
    // first model file is the one used.
    CItemInfo* info = Items_Table().Find(name.c_str());
    if (!info || info->model_files.empty() || !space)
        return nullptr;
    const Matrix3D orientation = Matrix3D::Rotation_Z(heading);
    Dynamic_Entity_class* thing = CreateItemByName(info->model_files[0].Text(), info->name.Text(),
                                                   space, 0, &at, &orientation, false, info->type);
    // Hide_Take sets this same bit on whatever an object is hidden in, so a new thing starts
    // without it.
    if (thing)
        thing->fields.flags &= ~1u; // the container mark
    return thing;
}

Model_Entity_class* CMission::Make_Person(const CMissionEvent& e, const std::string& name,
                                          int32_t type, const std::string& file, int32_t skin,
                                          const CHumanCharacteristics& over, const Vector3D& at,
                                          bool district_0) {
    CHumanCharacteristics person;
    // The table fills the person from a template. An empty file name is passed as null, and
    // failure here means that no entity is made at all.
    if (!People_Table().CreateAt(name.c_str(), type, file.empty() ? nullptr : file.c_str(), skin,
                                 person, district_0, at))
        return nullptr;
    // The event's own values go over the drawn ones. A value left at the unset mark keeps what the
    // table produced.
    person.Overlay(over);
    Space_class* space = Place_Space(e);
    if (!space)
        return nullptr;
    const Matrix3D orientation = Matrix3D::Rotation_Z(e.place_angle);
    // The person's own name is preferred, and the requested one is used only when the table gave
    // none.
    auto* human = new HumanEntity(person.model_file.c_str(),
                                  (person.name.empty() ? name : person.name).c_str(), space, 0, &at,
                                  &orientation, person.type, false, true);
    // Release_People looks for this mark, so people who lack it are passed over when the mission
    // ends.
    human->state |= HUMAN_MISSION_PERSON;
    // The move must come last: the name, model file and type of the same record were read for the
    // constructor above.
    human->characteristics = std::move(person);
    return human;
}

// Where hidden display copies wait, asleep, in the outdoor world.
static const Vector3D DISPLAY_COPY_POSITION(1000.0f, 1000.0f, 1000.0f);

void CMission::Move_Entity(Model_Entity_class& entity, const Vector3D& at, float heading,
                           Space_class* space) {
    if (!space)
        return;
    entity.fields.orientation = Matrix3D::Rotation_Z(heading);
    // The model's radius goes along with the position; an entity without a model is placed with
    // radius 0.
    entity.Set_Position(at, entity.Model() ? entity.Model()->radius : 0.0f, space);
    entity.fields.position = at;
    entity.fields.flags |= ENTITY_MOVED;
}

// May be called repeatedly for one event. It turns a display copy into the real item, makes a new
// entity, or leaves an existing one alone. For a take event it then puts the object into the
// holder. The ids kept in the events tell these cases apart.
void CMission::CreateItem(size_t i, bool keep_preview, bool display) {
    CMissionEvent& e = Event(i);
    if (e.item_lost)
        return;
    // never_created stays set while only previews are made. IsLost reads it to tell an item that
    // has not entered the game from one that is gone.
    if (!keep_preview)
        e.never_created = false;
    // The item is settled before the place, because its type decides whether the place is sought
    // on a road or a walkway.
    ResolveItem(i);
    ResolvePlace(i);
    const Vector3D at(e.place_position[0], e.place_position[1], e.place_position[2]);
    Space_class* space = Place_Space(e);
    // The slot to fill: the item's, for take events the holder's.
    const bool take = e.type == EVENT_TAKE;
    // If event 2 delivers the item of event 0, its item_slot is 0 and the entity id lives in event
    // 0. A take event from another event's item uses that event's slot to find the holder.
    CMissionEvent* owner = &e;
    if (take && e.item_type == ITEM_FROM_EVENT) {
        const int32_t k = Index_Of(e.item_from_event, i);
        if (k >= 0)
            owner = &Event(size_t(Event(size_t(k)).item_slot));
    } else if (!take && e.item_slot >= 0 && size_t(e.item_slot) < Event_Count()) {
        owner = &Event(size_t(e.item_slot));
    }
    // This is a reference, so the id written below lands in the owning event. A take event with
    // its own holder keeps it in taken_object_id, since item_entity_id is needed for the object.
    uint32_t& slot = (take && owner == &e) ? e.taken_object_id : owner->item_entity_id;
    Model_Entity_class* made = By_Id(slot);
    auto set_up_person = [&](Model_Entity_class& person) {
        Post_Person(person, at, 20.0f);
        // The holder of an object that need not be taken by force is put into the non-aggressive
        // mode.
        if (take && !e.take_by_force && Npc_Side().set_non_aggressive)
            Npc_Side().set_non_aggressive(person, false);
        if (e.human_kill_player)
            Tell_Player_Killer(person);
    };
    // Only a real request converts a copy. With display set an existing copy is left where it
    // waits, and without a space it cannot be moved at all.
    if (made && !display && (made->fields.flags & ENTITY_DISPLAY_COPY) && space) {
        // The copy shown in the accept window becomes the real item at the place.
        Move_Entity(*made, at, e.place_angle, space);
        made->Space_Entity_class::flags |= SENT_MOVED;
        made->fields.flags &= ~ENTITY_DISPLAY_COPY;
        made->Wake();
        if (e.item_type == ITEM_HUMAN)
            set_up_person(*made);
        Add_Pending(*made);
    } else if (!made && space) {
        if (e.item_type == ITEM_CAR) {
            if (CCarInfo* car = Cars_Table().FindCar(e.item_name.c_str())) {
                const Matrix3D orientation = Matrix3D::Rotation_Z(e.place_angle);
                auto* entity = new CarEntity(car->model_file.c_str(), e.item_name.c_str(), space, 0,
                                             &at, &orientation, car->GetModel(), 10, 0, false);
                // CheckEvent and Estimate read the price from here, so it has a value only after
                // the car was made. An unknown car name makes no car and leaves the slot unset.
                if (i < car_prices_.size())
                    car_prices_[i] = car->price;
                Dress_Car(e, *entity);
                made = entity;
            }
        } else if (e.item_type == ITEM_HUMAN) {
            made = Make_Person(e, e.item_name, e.human_type, e.human_file, e.human_skin,
                               e.human_characteristics, at, false);
            if (made)
                set_up_person(*made);
        } else if (e.item_type == ITEM_THING) {
            made = Make_Thing(e.item_name, space, at, e.place_angle);
        }
        if (made && display) {
            // A hidden display copy: out of the way in the outdoor world, asleep.
            Space_class* outdoor =
                global_geometry_storage ? global_geometry_storage->Root_Space() : space;
            Move_Entity(*made, DISPLAY_COPY_POSITION, 0.0f, outdoor);
            made->fields.flags |= ENTITY_DISPLAY_COPY;
            made->Sleep();
            slot = made->Id();
            Watch(made);
        } else if (made) {
            slot = made->Id();
            Add_Pending(*made);
        }
    }
    // The rest concerns take events whose object does not exist yet. On a later call Item finds
    // the object and the method ends here, so a holder gets one object only.
    if (display || !take || Item(e))
        return;
    Model_Entity_class* holder = By_Id(slot);
    if (!holder)
        return;
    if (dynamic_cast<CHuman*>(holder) || dynamic_cast<CarEntity*>(holder)) {
        // The object to take goes into the holder's first inventory.
        Model_Entity_class* object = Make_Thing(e.item_to_take_name, space, at, e.place_angle);
        if (!object)
            return;
        CInventory* inventory = Make_Part_Inventory(*holder, 0);
        if (inventory)
            inventory->Add(object, true);
        // From here on Taken gives the holder and Item the object. The event owns its slot, so
        // later events that refer to it reach the object and not the holder.
        e.taken_object_id = holder->Id();
        e.item_entity_id = object->Id();
        e.item_slot = int32_t(i);
        Watch(object);
    } else {
        // A thing to take is the item itself: it lies where it is or is hidden nearby.
        e.item_entity_id = holder->Id();
        e.item_slot = int32_t(i);
        // The thing is no longer its own holder, so that id is cleared, but only if it was kept in
        // this event. This has to precede Hide_Take, which may store a container's id in the same
        // field.
        if (&slot == &e.taken_object_id)
            e.taken_object_id = 0;
        Hide_Take(i, *holder);
    }
}

// Moves an entity that overlaps something to random points ever farther from where it started. An
// entity that meets nothing at its present position stays there, since the test comes before the
// first move.
void CMission::CorrectPosition(Model_Entity_class& entity) {
    auto* body = dynamic_cast<Dynamic_Entity_class*>(&entity);
    Space_class* space = Space_Entity_class::Get_Space(&entity);
    if (!body || !space)
        return;
    const bool car = dynamic_cast<CarEntity*>(&entity) != nullptr;
    AIWorldSmall* world = AI_World_Of_Location(int32_t(entity.Location_Id()));
    const Vector3D start = entity.fields.position;
    // The radius runs 10, 20 ... 500, so there are at most 50 tries. Each one draws around the
    // starting point, not around the last point tried.
    for (float radius = 10.0f; radius < 510.0f; radius += 10.0f) {
        // The box is taken anew on every pass because the entity has moved in between.
        const OrientedBox3D box = entity.GetOrientedBox();
        HitList* hits = WorldCollision::Query_Volume(space, &entity, nullptr, &box, VQ_MOVER_FLAGS);
        // The answer is read before the hit list is released on the next line; the list must not
        // be used after that.
        const bool hit = hits && hits->found;
        HitList::Release(hits);
        if (!hit)
            break;
        Vector3D point = start;
        float heading = 0;
        Matrix3D orientation = entity.fields.orientation;
        // When no point is found the entity goes back to its start and keeps its orientation. Cars
        // try the roads, everything else the walkways.
        if (Random_Point_In_Ring(world, car, start, 0.0f, radius, point, heading))
            orientation = Matrix3D::Rotation_Z(heading);
        body->SetTransform(&point, &orientation);
        body->DropToFloor(2.0f, 0.05f, false, false);
    }
    const Vector3D position = entity.fields.position;
    const Matrix3D orientation = entity.fields.orientation;
    body->SetTransform(&position, &orientation);
}

void CMission::Hide_Take(size_t i, Model_Entity_class& thing) {
    CMissionEvent& e = Event(i);
    if (auto* body = dynamic_cast<Dynamic_Entity_class*>(&thing))
        body->Physics_Flags() &= ~PHYSICS_PINNED;
    // The draw is 0..32767, so 10923 of the 32768 values end here. Nothing is hidden then and no
    // container is recorded.
    if (Random_Int() < 10923)
        return; // one time in three it stays where it is
    Space_class* space = Place_Space(e);
    if (!space)
        return;
    const Vector3D at(e.place_position[0], e.place_position[1], e.place_position[2]);
    // The outdoor world: what meets the box of the place +-100; a location: everything in it.
    const float reach = Location_Id(e.place_location) == 0 ? 100.0f : 1.0e6f;
    Entity_Array found{16u};
    space->Query_Volume(
        Box3D{at - Vector3D(reach, reach, reach), at + Vector3D(reach, reach, reach)},
        ENTITY_TYPE_EXECUTABLE, found, 0);
    // Every part with an inventory of a container near the place is one candidate: not a
    // vehicle, not itself carried or hung on a parent, not the thing.
    struct Candidate {
        Model_Entity_class* holder;
        CInventory* inventory;
    };
    std::vector<Candidate> candidates;
    for (int k = 0; k < found.Count(); ++k) {
        auto* holder = dynamic_cast<Model_Entity_class*>(found[k]);
        // Something with a parent could be carried off along with its object, and people and
        // vehicles are served by CreateItem's other branch, so none of them is a hiding place.
        if (!holder || holder == &thing || holder->Parent() ||
            (holder->fields.flags & ENTITY_PASSIVE) ||
            (holder->Type_Bits() & (CLASS_HUMAN | CLASS_CAR)))
            continue;
        // A container with three inventory parts enters the list three times and is three times as
        // likely to be chosen as one with a single part.
        if (CModel* model = holder->Model())
            for (int part = 0; part < model->Node_Count(); ++part)
                if (CInventory* inventory = Part_Inventory(*holder, uint16_t(part)))
                    candidates.push_back({holder, inventory});
    }
    // With no container in reach the thing stays visible at its place and the event has no holder.
    if (candidates.empty())
        return;
    const Candidate& chosen = candidates[size_t(Random_Int()) * candidates.size() / 32768];
    // CreateItem put a newly made thing on the pending list; its entry is dropped before the thing
    // goes into the container.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&thing](const Pending& p) { return p.id == thing.Id(); }),
                   pending_.end());
    if (!chosen.inventory->Add(&thing, true))
        return;
    // Anything that reads the thing's position now finds the container.
    thing.fields.position = chosen.holder->fields.position;
    chosen.holder->fields.flags |= 1u; // the container mark
    // Taken now returns the container, so StartEvent and CheckEvent point the player's target at
    // it instead of at the thing.
    e.taken_object_id = chosen.holder->Id();
    Watch(chosen.holder);
}

void CMission::Dress_Car(CMissionEvent& e, CarEntity& car) {
    // One setting is enough to call Set_Lock, which takes all three; those left undefined are
    // passed on with the value the car already has.
    if (e.car_lock_type != MISSION_CAR_UNDEFINED || e.car_lock_level != MISSION_CAR_UNDEFINED ||
        e.car_alarm_level != MISSION_CAR_UNDEFINED)
        car.Set_Lock(
            e.car_lock_type != MISSION_CAR_UNDEFINED ? e.car_lock_type : car.Lock_Type(),
            e.car_lock_level != MISSION_CAR_UNDEFINED ? e.car_lock_level : car.Lock_Level(),
            e.car_alarm_level != MISSION_CAR_UNDEFINED ? e.car_alarm_level : car.Alarm_Level());
    // strncpy writes no end mark when the text fills the given length. Clearing the whole field
    // first and copying at most one byte less than its size keeps the plate terminated; at most 7
    // characters are used.
    std::memset(car.plate, 0, sizeof car.plate);
    std::strncpy(car.plate, e.car_plate.c_str(), std::min(sizeof car.plate - 1, size_t(7)));
    // An empty or unknown colour name leaves the car in the colour it was made with.
    if (!e.car_colour.empty())
        if (const CColorInfo* colour = Colours_Table().Find(e.car_colour.c_str()))
            car.SetColor(Colour_Byte(colour->red), Colour_Byte(colour->green),
                         Colour_Byte(colour->blue));
    if (!e.car_with_human)
        return;
    // The driver: the people table's person for no name, any type, no file, at the car.
    Model_Entity_class* driver =
        Make_Person(e, "", HUMAN_ANY, "", -1, e.human_characteristics, car.fields.position, false);
    // The cast also covers a driver that could not be made: the car then stays empty. The driver's
    // id is kept apart from the event's own people.
    if (auto* human = dynamic_cast<HumanEntity*>(driver)) {
        human->EnterCar(&car, true);
        drivers_.push_back(human->Id());
    }
}

void CMission::CreatePeople(size_t i) {
    CMissionEvent& e = Event(i);
    if (e.people_created)
        return;
    // Estimate may already have made the people before the event starts; the flag keeps StartEvent
    // from making them again.
    e.people_created = true;
    ResolvePlace(i);
    // The lists get their size here and not earlier, which is why the other methods compare the
    // index with the size before reading them.
    if (created_people_.size() < Event_Count())
        created_people_.resize(Event_Count());
    // The player's people-count factor (the menu's slider, doubled).
    const float factor = Settings().MissionFactor[0];
    for (const CMissionPeople& group : e.people) {
        const float n = float(group.number) * factor;
        // The fraction becomes a chance of one more person: 3 people at factor 0.5 make 1.5, so
        // one is certain and a second comes about half the time. A whole number adds nobody, and a
        // factor of 0 makes none.
        int count = int(std::floor(n));
        if (float(Random_Int()) < (n - std::floor(n)) * 32767.0f)
            ++count;
        for (int k = 0; k < count; ++k) {
            // A random direction and a distance of 5 to just under 20 spread the group around the
            // place. The height is that of the place for everyone.
            const float a = 6.2831853f * float(Random_Int()) / 32768.0f;
            const float r = 5.0f + 15.0f * float(Random_Int()) / 32768.0f;
            const Vector3D at(e.place_position[0] + r * std::cos(a),
                              e.place_position[1] + r * std::sin(a), e.place_position[2]);
            Model_Entity_class* person =
                Make_Person(e, group.name, group.type, group.file, group.skin,
                            group.characteristics, at, group.default_creation_type);
            if (!person)
                continue;
            const Vector3D own = person->fields.position;
            Post_Person(*person, own, 10.0f);
            if (e.people_do_not_like_item) {
                // The people guard what they do not like: their post is around it (the holder
                // of a take event's object, else the item) and it is their victim.
                CreateItem(i, false, false);
                // After the first person this call finds the item already made, so it costs little
                // to repeat. The item must exist before its position can serve as a post.
                Model_Entity_class* disliked =
                    e.type == EVENT_TAKE && Taken(e) ? Taken(e) : Item(e);
                if (disliked) {
                    if (Npc_Side().set_post)
                        Npc_Side().set_post(*person, disliked->fields.position, 10.0f);
                    Tell_Victim(*person, disliked);
                }
            }
            if (e.people_react_event) {
                const Mission_Npc_Hooks& h = Npc_Side();
                if (h.set_escort)
                    h.set_escort(*person, Player(), false);
                if (h.set_aggressive_guard)
                    h.set_aggressive_guard(*person, false);
            }
            // Ids are kept rather than pointers, because a person may disappear during the
            // mission; By_Id then gives null and the loops skip them.
            created_people_[i].push_back(person->Id());
            Add_Pending(*person);
        }
    }
}

// The mission's people (its person items and the people of its events) go back to their own
// life when the mission ends: no post, escort, victim or aggressive mode is left behind.
void CMission::Release_People() {
    const Mission_Npc_Hooks& h = Npc_Side();
    auto release = [&h](Model_Entity_class* entity) {
        auto* person = dynamic_cast<HumanEntity*>(entity);
        // Cars and things fail the cast, and people without the mission mark are left as they are.
        // A null entity is dropped here too, so the loop below can pass on whatever it finds.
        if (!person || !(person->state & HUMAN_MISSION_PERSON))
            return;
        if (h.set_escort)
            h.set_escort(*person, nullptr, true);
        if (h.set_victim)
            h.set_victim(*person, nullptr);
        if (h.set_non_aggressive)
            h.set_non_aggressive(*person, true);
        if (h.set_aggressive_guard)
            h.set_aggressive_guard(*person, true);
        if (h.set_player_killer)
            h.set_player_killer(*person, true);
    };
    // An item shared by several events is met once for each of them and gets the same calls with
    // the same values again.
    for (size_t i = 0; i < Event_Count(); ++i) {
        release(Item(Event(i)));
        if (i < created_people_.size())
            for (uint32_t id : created_people_[i])
                release(By_Id(id));
    }
}

// ---- start, check, loss ----

void CMission::StartEvent(size_t i) {
    CMissionEvent& e = Event(i);
    const Mission_Windows& w = Mission_Window_Services();
    if (e.type >= EVENT_REACH && e.type <= EVENT_GIVE) {
        // The item and its holder have to exist before the target is chosen below, since the
        // target is normally their position.
        if (e.type != EVENT_REACH)
            CreateItem(i, false, false);
        ResolvePlace(i);
        Vector3D at(e.place_position[0], e.place_position[1], e.place_position[2]);
        int32_t location = Location_Id(e.place_location);
        // Reach and deliver events aim at the place itself. The others aim at the entity, or for a
        // take event at the holder as long as there is one.
        if (e.type != EVENT_REACH && e.type != EVENT_DELIVER) {
            Model_Entity_class* target = e.type == EVENT_TAKE && Taken(e) ? Taken(e) : Item(e);
            if (target) {
                at = target->fields.position;
                location = int32_t(static_cast<Space_Entity_class*>(target)->Location_Id());
            }
        }
        if (w.set_target)
            w.set_target(at, location);
    }
    CreatePeople(i);
    // Other events may ask for their item to appear when this one starts. An event without a name
    // is ruled out first, as it would match every event that leaves item_create_in_event empty.
    for (size_t k = 0; k < Event_Count(); ++k)
        if (!e.name.empty() && Event(k).item_create_in_event == e.name)
            CreateItem(k, false, false);
    if (e.timer_auto) {
        ResolvePlace(i);
        // The route from the player to the place, both in the outdoor world's coordinates.
        float length = MISSION_ROUTE_UNKNOWN;
        // The length stays at the unknown mark when nobody is controlled or no road route is
        // found, and the timer is then computed from that mark.
        if (Model_Entity_class* controlled = Controlled()) {
            const int32_t from =
                int32_t(static_cast<Space_Entity_class*>(controlled)->Location_Id());
            // A point inside a location becomes the portal towards the outdoor world, so both ends
            // can be compared there; the stretch indoors does not count.
            const Vector3D a = Into_Location(controlled->fields.position, from, 0);
            const Vector3D b = Into_Location(
                Vector3D(e.place_position[0], e.place_position[1], e.place_position[2]),
                Location_Id(e.place_location), 0);
            float route = 0;
            if (RoadRouteLength(a, b, route))
                length = route;
        }
        e.timer = Mission_Auto_Timer(length, e.type);
    }
    // The window gets whole units, 130.7 becoming 130, while e.timer keeps the fraction. A timer
    // of 0 or less shows nothing.
    if (e.timer > 0 && w.set_timer)
        w.set_timer(std::trunc(e.timer));
}

// Failure is decided before success, so at most one of the two results is true. Every call that
// reports done also changes the tally and the people's victims, so a finished event must not be
// checked again.
void CMission::CheckEvent(size_t i, bool& done, bool& failed) {
    done = failed = false;
    CMissionEvent& e = Event(i);
    const Mission_Windows& w = Mission_Window_Services();
    // A lost item is treated as null, which the tests below count as dead or gone.
    Model_Entity_class* item = e.item_lost ? nullptr : Item(e);
    if (item && w.set_target && e.type != EVENT_REACH && e.type != EVENT_DELIVER) {
        // The target is set again on each check, so the mark follows a person or car that moves.
        // Once the holder is gone it goes over to the object.
        Model_Entity_class* target = e.type == EVENT_TAKE && Taken(e) ? Taken(e) : item;
        w.set_target(target->fields.position,
                     int32_t(static_cast<Space_Entity_class*>(target)->Location_Id()));
    }
    CHand* player = Player();
    switch (e.type) {
    case EVENT_REACH:
        if (Model_Entity_class* controlled = Controlled())
            done = IsAtPlace(e, *controlled, -1.0f);
        break;
    case EVENT_USE:
    case EVENT_CALL:
        // item_used is only read here. An item that was used but has since died still fails the
        // event.
        failed = Dead_Or_Gone(item);
        done = !failed && e.item_used;
        break;
    case EVENT_DELIVER:
        failed = Dead_Or_Gone(item);
        // The order matters: a null item already counts as failed, so the dereference is never
        // reached with one. An item still in the player's inventory is not delivered, even at the
        // right place.
        done = !failed && IsAtPlace(e, *item, -1.0f) && !(player && Carries(*player, item));
        // A delivered car costs a tenth of its price for all the health its body lost.
        if (done && i < car_prices_.size() && car_prices_[i] > 0)
            if (auto* car = dynamic_cast<CarEntity*>(item)) {
                // Health is scaled between its least and greatest value, and the second test keeps
                // the divisor above 0. With least 0, most 100, health 75 and a price of 10000, the
                // deduction is 0.25 x 10000 x 0.1 = 250.
                float health = 0, most = 0, least = 0;
                if (Car_Body_Health(*car, health, most, least) && most > least)
                    tally_.damage_money -=
                        (1.0f - (health - least) / (most - least)) * car_prices_[i] * 0.1f;
            }
        break;
    case EVENT_KILL:
        // A kill event cannot fail: the target being gone for whatever reason counts as done.
        done = Dead_Or_Gone(item);
        break;
    case EVENT_TAKE:
        failed = Dead_Or_Gone(item);
        // Controlled equals the player only when on foot, so an object picked up counts once the
        // player is out of the car.
        done = !failed && player && Controlled() == player && Carries(*player, item);
        break;
    case EVENT_GIVE: {
        Model_Entity_class* give = e.item_lost ? nullptr : Give_Item(e);
        failed = Dead_Or_Gone(item) || Dead_Or_Gone(give);
        // The item is the receiver and must carry the object. Both are known to exist here because
        // failure has been ruled out first.
        done = !failed && Carries(*item, give);
        break;
    }
    default:
        done = true; // an event without a type asks nothing
        break;
    }
    if (done) {
        // A null item fails the cast, so a kill event whose target no longer exists passes this
        // step.
        if (e.human_kill_player_on_event && dynamic_cast<HumanEntity*>(item))
            Tell_Player_Killer(*item);
        if (i < created_people_.size() &&
            (e.people_react_event_on_event || (e.people_do_not_like_item_on_event && item)))
            for (uint32_t id : created_people_[i])
                if (Model_Entity_class* person = By_Id(id)) {
                    // With both settings on, the person is told of the player first and of the
                    // item last.
                    if (e.people_react_event_on_event)
                        Tell_Victim(*person, Player());
                    if (e.people_do_not_like_item_on_event && item)
                        Tell_Victim(*person, item);
                }
        // Both sums grow together and only for finished events with a timer, so time left can be
        // set against time given.
        if (e.timer > 0 && w.get_timer) {
            tally_.time_left_sum += int32_t(w.get_timer());
            tally_.timer_sum += e.timer;
        }
    }
}

// Tells whether an event can no longer be carried out, also before it starts. Reach events have no
// item and a kill event wants its target gone, so neither can be lost.
bool CMission::IsLost(size_t i) {
    CMissionEvent& e = Event(i);
    if (e.type < EVENT_USE || e.type > EVENT_GIVE || e.type == EVENT_KILL)
        return false;
    const CMissionEvent* owner = e.item_slot >= 0 && size_t(e.item_slot) < Event_Count()
                                     ? &Event(size_t(e.item_slot))
                                     : nullptr;
    if (e.type == EVENT_GIVE) {
        // An id of 0 means not made yet, whereas an id that no longer leads to an entity means
        // gone. Both the receiver and the object must have been made before the event can be
        // judged lost.
        const bool both = owner && owner->item_entity_id && e.give_slot >= 0 &&
                          Event(size_t(e.give_slot)).item_entity_id;
        return both && (e.item_lost || Dead_Or_Gone(Item(e)) || Dead_Or_Gone(Give_Item(e)));
    }
    // With no entity yet, the event is lost only if it was marked so and its owner's item had
    // really entered the game, not just been shown as a preview.
    if (!owner || !owner->item_entity_id)
        return e.item_lost && owner && !owner->never_created;
    return e.item_lost || Dead_Or_Gone(Item(e));
}

// ---- messages ----

std::string CMission::ExpandMessage(const CMissionEvent& e) {
    std::string out;
    size_t parameter = 0;
    for (size_t k = 0; k < e.message.size(); ++k) {
        const char c = e.message[k];
        if (c != '%') {
            out += c;
            continue;
        }
        // "%%" prints one percent sign and uses up no parameter. In "Bring % to %, 50%% now" the
        // first two signs take parameters 0 and 1, and the rest reads "50% now".
        if (k + 1 < e.message.size() && e.message[k + 1] == '%') {
            out += '%';
            ++k;
            continue;
        }
        // The number advances even when nothing can be printed, so one bad reference does not
        // shift the parameters after it. The sign itself then vanishes from the text.
        const size_t n = parameter++;
        if (n >= e.message_parameter_events.size() || n >= e.message_parameter_types.size())
            continue;
        const int32_t j = Index_Of(e.message_parameter_events[n], Event_Count());
        if (j < 0)
            continue;
        CMissionEvent& ref = Event(size_t(j));
        if (e.message_parameter_types[n] == 1) {
            // Resolving here fixes a random place before it is named, so the text agrees with
            // where the event later happens. Outdoors it is printed as coordinates: 120.4 and
            // -44.6 become "(120, -45)".
            ResolvePlace(size_t(j));
            if (ref.place_location.empty() ||
                strcasecmp(ref.place_location.c_str(), "World") == 0) {
                char text[64];
                std::snprintf(text, sizeof text, "(%.0f, %.0f)", double(ref.place_position[0]),
                              double(ref.place_position[1]));
                out += text;
            } else {
                out += ref.place_location;
            }
        } else if (e.message_parameter_types[n] == 2) {
            // The name and plate may be drawn at random, so they are settled before being printed;
            // later calls keep them.
            ResolveItem(size_t(j));
            out += ref.item_type == ITEM_CAR ? ref.item_name + ", " + ref.car_plate : ref.item_name;
        }
    }
    return out;
}

void CMission::ShowMessage(CMissionEvent& e, bool single_button, bool in_person) {
    if (e.message_type == MESSAGE_NONE)
        return;
    const std::string text = ExpandMessage(e);
    if (ConsoleText* console = Active_Console())
        console->Print(String_class((text + "\n\n").c_str()));
    const Mission_Windows& w = Mission_Window_Services();
    int32_t type = e.message_type;
    // A phone message spoken face to face uses the style of a person's message; the event's own
    // type stays unchanged.
    if (type == MESSAGE_PHONE && in_person)
        type = MESSAGE_HUMAN;
    if (type == MESSAGE_PHONE || type == MESSAGE_HUMAN) {
        if (w.show_message)
            w.show_message(text.c_str(), type, MISSION_MESSAGE_TIME, MISSION_MESSAGE_SCROLL);
        return;
    }
    if (type != MESSAGE_ACCEPT)
        return;
    float money = 0, experience = 0;
    std::string statement;
    ComputePayment(money, experience, statement);
    char line[96] = "";
    // Only an event without a name shows the payment line; for a named one the line stays empty.
    if (e.name.empty())
        std::snprintf(line, sizeof line, "Exp: %g, $%g", double(experience), double(money));
    display_items_.clear();
    std::vector<Model_Entity_class*> listed; // what the window shows, display copies too
    std::vector<Mission_Window_Place> item_marks, places;
    for (const std::string& name : e.display_event_items) {
        const int32_t j = Index_Of(name, Event_Count());
        if (j < 0)
            continue;
        CMissionEvent& ref = Event(size_t(j));
        // Items are shown as hidden display copies; the holder of a thing to take is made for
        // real (the object is hidden in it).
        const bool copy = ref.type != EVENT_TAKE;
        // For a copy both flags are set, so never_created is kept and the entity waits out of
        // sight. If the real item already exists, no copy is made and the real one is listed.
        CreateItem(size_t(j), copy, copy);
        Model_Entity_class* shown = ref.type == EVENT_TAKE ? Taken(ref) : Item(ref);
        if (shown) {
            listed.push_back(shown);
            // Only real entities are remembered in display_items_; copies go to the window alone.
            if (!(shown->fields.flags & ENTITY_DISPLAY_COPY))
                display_items_.push_back(shown);
        }
        item_marks.push_back({ref.place_position[0], ref.place_position[1], 0});
    }
    state_->place_marks.clear();
    int32_t number = 0;
    for (const std::string& name : e.display_event_places) {
        const int32_t j = Index_Of(name, Event_Count());
        if (j < 0)
            continue;
        CMissionEvent& ref = Event(size_t(j));
        ResolvePlace(size_t(j));
        Mission_Place_Mark mark;
        std::memcpy(mark.position, ref.place_position, sizeof mark.position);
        // Numbers count the places actually found, so an unknown name leaves no gap. The mark on
        // the map and the entry in the window share the number.
        mark.number = ++number;
        state_->place_marks.push_back(mark);
        places.push_back({ref.place_position[0], ref.place_position[1], number});
    }
    if (w.open_briefing) {
        // The former accept window goes before its handle is overwritten, since accept_window_ is
        // the only handle kept here.
        if (accept_window_ && w.destroy)
            w.destroy(accept_window_);
        accept_window_ =
            w.open_briefing(text.c_str(), line, listed, item_marks, places, single_button);
    }
}

// ---- the payment estimate ----

void CMission::Estimate() {
    // Adds to tally_ without clearing it, so a second run on the same tally would count everything
    // twice. It also creates the items and people of the events, because their values come from
    // the live entities.
    std::vector<uint32_t> counted;
    auto once = [&counted](uint32_t id) {
        // An entity that does not exist has id 0 and always counts as new, so two missing ones are
        // not taken for the same.
        if (!id)
            return true;
        for (uint32_t c : counted)
            if (c == id)
                return false;
        counted.push_back(id);
        return true;
    };
    auto value_of = [](Model_Entity_class* entity, Person_Value_Table table) {
        // Null, cars and things give 0. For a person the value depends on the side and on
        // Strength.
        auto* human = dynamic_cast<HumanEntity*>(entity);
        return human ? Person_Value(table, human->characteristics.type,
                                    human->characteristics.Strength())
                     : 0.0f;
    };
    auto price_of = [](const std::string& name) {
        CItemInfo* info = Items_Table().Find(name.c_str());
        return info ? info->delivery_price : 0.0f;
    };
    float previous[2] = {0, 0};
    bool has_previous = false;
    for (size_t i = 0; i < Event_Count(); ++i) {
        CMissionEvent& e = Event(i);
        if (e.type == EVENT_REACH) {
            ResolvePlace(i);
        } else {
            // This has to come first: the car prices and the people's values read below are filled
            // in when the entities are made.
            CreateItem(i, false, false);
            CreatePeople(i);
        }
        Model_Entity_class* item = Item(e);
        const uint32_t id = item ? item->Id() : 0;
        // An entity counted before adds half its value and no count.
        auto add_counted = [&once](Payment_Category& category, uint32_t entity, float value) {
            // An item worth 400 adds 400 and a count of one the first time; a second event with
            // the same entity adds 200 and no count.
            if (once(entity)) {
                category.count += 1;
                category.money += value;
            } else {
                category.money += value * 0.5f;
            }
        };
        if ((e.type == EVENT_DELIVER || e.type == EVENT_CALL) && e.item_type == ITEM_HUMAN) {
            add_counted(tally_.people_delivered, id, value_of(item, VALUE_TARGET));
        } else if (e.type == EVENT_KILL && e.item_type == ITEM_HUMAN) {
            tally_.enemies_killed.count += 1;
            tally_.enemies_killed.money += value_of(item, VALUE_TARGET) * 1.2f;
        } else if (e.type == EVENT_DELIVER && e.item_type == ITEM_CAR) {
            add_counted(tally_.cars_delivered, id,
                        Car_Delivered_Value(car_prices_.size() > i ? car_prices_[i] : 0));
        } else if (e.type == EVENT_KILL && e.item_type == ITEM_CAR) {
            tally_.cars_destroyed.count += 1;
            // An alarm level that is undefined or below 0 is valued as no alarm.
            tally_.cars_destroyed.money +=
                Car_Destroyed_Value(e.car_alarm_level > 0 ? e.car_alarm_level : 0);
        } else if (e.type == EVENT_USE && e.item_type == ITEM_CAR) {
            tally_.cars_stolen.count += 1;
            tally_.cars_stolen.money +=
                Car_Stolen_Value(car_prices_.size() > i ? car_prices_[i] : 0);
        } else if (e.type == EVENT_TAKE) {
            // For an object priced 100, a car as holder gives 50 and a person 50. If force is
            // needed and the person is worth 1000, 1000 x 1.2 x 0.35 = 420 is added. Any other
            // holder, or none, gives 150.
            const float p = price_of(e.item_to_take_name);
            Model_Entity_class* holder = Taken(e);
            tally_.taken_objects.count += 1;
            if (dynamic_cast<CarEntity*>(holder))
                tally_.taken_objects.money += 0.5f * p;
            else if (dynamic_cast<CHuman*>(holder))
                tally_.taken_objects.money +=
                    0.5f * p +
                    (e.take_by_force ? value_of(holder, VALUE_TARGET) * 1.2f * 0.35f : 0);
            else
                tally_.taken_objects.money += 1.5f * p;
        } else if ((e.type == EVENT_DELIVER && e.item_type == ITEM_THING) || e.type == EVENT_GIVE) {
            Model_Entity_class* thing = e.type == EVENT_GIVE ? Give_Item(e) : item;
            // The live entity's name is preferred, since for a give event the object belongs to
            // another event and e.item_name describes the receiver.
            const std::string name =
                thing ? std::string(static_cast<ExecuteObject*>(thing)->Name().Text())
                      : e.item_name;
            const float p = price_of(name);
            float f = 1.0f;
            // The first event has nothing to measure from and keeps the factor 1. Later ones use
            // the flat distance from the place of the event before, whatever its type.
            if (has_previous) {
                const float dx = e.place_position[0] - previous[0];
                const float dy = e.place_position[1] - previous[1];
                f = Delivery_Distance_Factor(std::sqrt(dx * dx + dy * dy));
            }
            add_counted(tally_.objects_delivered, thing ? thing->Id() : 0, f * p);
        } else if (e.type == EVENT_KILL && e.item_type == ITEM_THING) {
            tally_.objects_destroyed.count += 1;
            tally_.objects_destroyed.money += 2.0f * price_of(e.item_name);
        }
        if (i < created_people_.size())
            for (uint32_t person : created_people_[i]) {
                // A person who no longer exists still counts as one but adds no experience, as
                // value_of gives 0 for null.
                tally_.enemies_present_count += 1;
                tally_.enemies_present_experience +=
                    value_of(By_Id(person), VALUE_PRESENT) * 0.125f;
            }
        previous[0] = e.place_position[0];
        previous[1] = e.place_position[1];
        has_previous = true;
    }
}
