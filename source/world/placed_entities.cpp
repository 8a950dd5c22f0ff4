// Placed entities: the placement factory, its key map, presence by time of day, the respawn
// points of network games, a cell's placement step and the day/night re-evaluation.
#include "world/placed_entities.h"

#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "model/model.h"
#include "model/model_library.h"
#include "space/area_space.h"
#include "space/geometry_storage.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "space/world_feature.h"
#include "sys/random.h"
#include "world/geometry_records.h"
#include "world/geometry_storage.h"

#include <cmath>

// Turns placement records into live entities and keeps one map from placement key to entity, so
// that a repeated request finds the earlier one. Create_Placed_Entity is the central path: it
// resolves the model, checks the map, applies the time of day and network role, calls the class's
// factory and then does the shared setup. Cell loading, logic locations and Reevaluate_Placements
// all go through it. Forget_Placed_Entity is the way back and empties the entry. The hooks below
// may stay null, and each is tested before it is called.
Placed_Entity_Factory Placed_Entity_Factories[PLACEMENT_CLASS_COUNT] = {};
bool (*Placement_District_Test)(const Vector3D& position) = nullptr;
void (*Register_Placed_Entity_Lights)(Placed_Entity* entity) = nullptr;
void (*Placed_Traffic_Light_Made)(Placed_Entity* entity, Space_class* space,
                                  const Vector3D& position) = nullptr;

// The function-local static is built on the first call, so the map is ready even for code that
// runs during static initialisation.
std::map<uint32_t, Placed_Entity_Entry>& Placed_Entity_Map() {
    static std::map<uint32_t, Placed_Entity_Entry> map;
    return map;
}

std::vector<Respawn_Point>& Placement_Respawn_Points() {
    static std::vector<Respawn_Point> points;
    return points;
}

namespace {

// Radians per unit of a record's 16-bit angle (8192 units per turn).
constexpr float PLACEMENT_ANGLE_UNIT = float(2.0 * M_PI / 8192.0);

// Null counts as not a location, which lets Placement_Key accept a null space without reading its
// id.
bool Is_Location(const Space_class* space) {
    if (!space)
        return false;
    const int kind = space->Get_Kind();
    return kind == SPACE_KIND_AREA || kind == SPACE_KIND_LOCATION;
}

// Classes whose entity is placed at its position with the model's radius here.
bool Placed_With_Radius(int placement_class) {
    return (placement_class >= PLACEMENT_PEDESTRIAN && placement_class <= PLACEMENT_SNIPER_CLIP) ||
           placement_class == PLACEMENT_MARKED_ITEM;
}

void Add_Respawn_Point(const Vector3D& position, const Matrix3D& orientation) {
    std::vector<Respawn_Point>& points = Placement_Respawn_Points();
    for (const Respawn_Point& p : points)
        if (p.position == position && p.orientation == orientation)
            return;
    points.push_back({position, orientation});
}

// An entry may hold just an elevator or a door. Its entity is then null, and callers treat the
// placement as not made yet.
Placed_Entity* Entity_Of_Key(uint32_t key) {
    auto& map = Placed_Entity_Map();
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.entity;
}

// Adapts Create_Placed_Entity to the spaces' callback, which expects the spatial entity instead of
// the Placed_Entity interface.
Space_Entity_class* Create_In_Area(const WorldFeature& record, Area_Space_class* area) {
    Placed_Entity* entity = Create_Placed_Entity(record, area);
    return entity ? entity->Placed_Space_Entity() : nullptr;
}

} // namespace

// Placement 5 in location 3 gets 5 + 3 x 0x40000 = 0xC0005. Keys of different locations stay apart
// as long as placement ids are below the step.
uint32_t Placement_Key(uint32_t placement_id, const Space_class* space) {
    return Is_Location(space) ? placement_id + space->id * PLACEMENT_LOCATION_KEY_STEP
                              : placement_id;
}

bool Placement_Present_Now(uint32_t model_flags) {
    const uint32_t bits = model_flags & PLACEMENT_MODEL_DAY_NIGHT;
    // A draw of 16383 gives just under 0.5 and means absent, while 16384 gives just over and means
    // present. Models with one bit or none use no draw.
    if (bits == PLACEMENT_MODEL_DAY_NIGHT)
        return !(float(Random_Int()) / float(sys::RANDOM_MAX) < 0.5f);
    const bool day = Settings().IsDay != 0;
    if (bits == PLACEMENT_MODEL_DAY_ONLY)
        return day;
    if (bits == PLACEMENT_MODEL_NIGHT_ONLY)
        return !day;
    return true;
}

CModel* Placement_Model(const WorldFeature& record) {
    if (!record.model_template)
        return nullptr;
    CGameModelLibrary* library = Game_Model_Library();
    if (!library)
        return nullptr;
    // The error stops here, so one bad model costs its own placement and the caller's loop goes on
    // with the next record.
    try {
        return library->GetModel(record.model_template->file_name.Text());
    } catch (const Engine_Error& e) {
        Log_Printf("Placement %u: model \"%s\": %s", record.id,
                   record.model_template->file_name.Text(), e.Text());
        return nullptr;
    }
}

Placed_Entity* Create_Placed_Entity(const WorldFeature& record, Space_class* space) {
    CModel* model = Placement_Model(record);
    if (!model)
        return nullptr;
    // An entity made before is the placement's whatever the time of day now: removing it is
    // the re-evaluation's.
    const uint32_t key = Placement_Key(record.id, space);
    if (Placed_Entity* existing = Entity_Of_Key(key))
        return existing;
    if (!Placement_Present_Now(model->flags))
        return nullptr;
    const GameSettings& settings = Settings();
    // A record angle of 2048 becomes 2048 x 2 pi / 8192 = pi / 2, a quarter turn.
    const Matrix3D orientation =
        Matrix3D::From_Euler(float(record.angles[0]) * PLACEMENT_ANGLE_UNIT,
                             float(record.angles[1]) * PLACEMENT_ANGLE_UNIT,
                             float(record.angles[2]) * PLACEMENT_ANGLE_UNIT);
    // This has to stay ahead of the client check below, since clients list respawn points too.
    if (record.feature_class == PLACEMENT_RESPAWN_POINT) {
        if (settings.Multiplayer && Placement_District_Test &&
            Placement_District_Test(record.position))
            Add_Respawn_Point(record.position, orientation);
        return nullptr;
    }
    if (settings.Multiplayer && !settings.Host)
        return nullptr;
    // The template cannot be null here, because Placement_Model gives no model without one.
    const char* model_file = record.model_template->file_name.Text();
    if (CModelLibrary::Key_Of(model_file).Equals_Text(PLACEMENT_NEVER_PLACED_MODEL))
        return nullptr;
    if (record.feature_class >= PLACEMENT_CLASS_COUNT)
        return nullptr;
    Placed_Entity_Factory factory = Placed_Entity_Factories[record.feature_class];
    if (!factory)
        return nullptr;

    Placement_Request request;
    request.record = &record;
    request.space = space;
    request.model = model;
    request.model_file = model_file;
    request.name = record.name ? record.name : "";
    request.position = record.position;
    request.orientation = orientation;
    request.key = key;
    Placed_Entity* entity = factory(request);
    if (!entity)
        return nullptr;

    Space_Entity_class* body = entity->Placed_Space_Entity();
    body->flags |= SENT_OWNED_BY_SPACES;
    // The entity needs its key to name the right entry when its destructor calls
    // Forget_Placed_Entity.
    entity->Set_Placement_Key(key);
    if (Placed_With_Radius(record.feature_class))
        body->Set_Position(record.position, model->radius, space);
    if (Model_Entity_Fields* fields = body->Model_Fields())
        fields->flags |= PLACED_ENTITY_REPLICATED;
    // Indexing creates the entry or reuses one the AI world registered, leaving its elevator and
    // door as they are.
    Placed_Entity_Map()[key].entity = entity;
    // Runs last, so the hook sees an entity that already has its key, flags and map entry.
    if ((model->flags & MODEL_TRAFFIC_LIGHT) && Placed_Traffic_Light_Made)
        Placed_Traffic_Light_Made(entity, space, record.position);
    return entity;
}

void Forget_Placed_Entity(uint32_t key, const Placed_Entity* entity) {
    auto& map = Placed_Entity_Map();
    auto it = map.find(key);
    if (it == map.end() || !entity || it->second.entity != entity)
        return;
    // An entry with a door or elevator survives with a null entity, and a later creation under the
    // same key fills it again.
    it->second.entity = nullptr;
    if (!it->second.elevator && !it->second.door)
        map.erase(it);
}

// Each record with day/night bits gets at most one presence test per pass: inside
// Create_Placed_Entity when the entity is missing, or here when it exists. A model with both bits
// therefore has one draw deciding its state.
void Reevaluate_Placements(const WorldFeature* records, int count, Space_class* space) {
    if (!records)
        return;
    for (int i = 0; i < count; ++i) {
        const WorldFeature& record = records[i];
        CModel* model = Placement_Model(record);
        if (!model || !(model->flags & PLACEMENT_MODEL_DAY_NIGHT))
            continue;
        const uint32_t key = Placement_Key(record.id, space);
        Placed_Entity* entity = Entity_Of_Key(key);
        if (!entity) {
            Create_Placed_Entity(record, space);
            continue;
        }
        if (Placement_Present_Now(model->flags))
            continue;
        // The key is freed before deletion because deletion may be deferred. Otherwise a creation
        // in between would be handed the entity that is about to go. The destructor's own call
        // then finds no matching entry and does nothing.
        Forget_Placed_Entity(key, entity);
        entity->Delete_Placed_Entity();
    }
}

void Install_Placed_Entities() {
    CreatePlacedEntity = Create_In_Area;
}

// ---- cells ----

void Cell_Geometry_Record::Create_Placed_Entities(Space_class* world) {
    // Set before the block test, so a cell without a block is marked as well.
    flags |= CELL_PLACED_ENTITIES_MADE;
    if (!block)
        return;
    for (const WorldFeature& record : block->placements) {
        Placed_Entity* entity = Create_Placed_Entity(record, world);
        if (entity && Register_Placed_Entity_Lights)
            Register_Placed_Entity_Lights(entity);
    }
}

void World_Geometry_Storage::Place_Cell_Entities(SubLocation_Space_class* cell) {
    if (!Is_Loaded_Cell(cell) || !cell->geometry)
        return;
    // The entities go into the root space, not the cell, so their keys are the bare placement ids.
    // The cast relies on a loaded cell's geometry being a Cell_Geometry_Record.
    static_cast<Cell_Geometry_Record*>(cell->geometry)->Create_Placed_Entities(root);
}
