// CBreach ("Breach"): the one manager of the decals that hits and explosions leave - bullet
// holes, scratches and scorch marks, small textured squares laid onto the surface hit.
//
// World decals live in a ring buffer of BREACH_CAPACITY records (the 1001st replaces the
// oldest) and are linked into the decal list of the space they lie in; the world pass draws
// that list after the cells of the space (scene/render_all.h: Scene_Space_Decals). A decal on a
// model part is one of the part's marks (entity/model_entity.h: Model_Part_Mark), kept here by
// model and part and drawn by the entity's drawing (Model_Draw_Services().part_marks). Either
// kind is clipped to the face or polygon hit, except across edges where the surface goes on
// smoothly (a neighbour within 30 degrees for world polygons, a shared smoothing group for
// model faces), so that a hole never hangs over an edge.
//
// Kinds: row 1..8 (the hit material's DamageType; 8 without a material; row 0 makes none),
// column 0..7 (the kind of hole: the weapon's shot value for hits, 6 for scorch marks). The
// size is the caller's size times the size table's entry (row, column). The four textures
// "Breach-1.mt" .. "Breach-4.mt" are one 8 x 8 atlas: rows 1-4 and columns 0-3 in the first,
// rows 5-8 in the second, columns 4-7 in the third and fourth.
//
// Decisions kept here:
// - the size table is read at (row - 1, column); a row outside 1..8 or a column outside 0..7
//   makes no decal (the table has 8 x 8 entries);
// - a space's decal list is kept here by the space's id (a location unloaded and loaded again
//   finds its decals again; no record ever points into a space that is gone);
// - a model's marks are kept here by the model and the kernel id of its entity; marks of an
//   entity that is gone, or whose model changed, are dropped the next time the manager steps;
// - the infravision "heat" of a decal cools from 50 to the device's infravision start.
//
// The game object makes the one instance in its start-up step "Breaches" and owns it;
// Breach_Manager() names it. Main thread only.
#pragma once

#include "core/math3d.h"
#include "entity/model_entity.h"
#include "kernel/execute_object.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CModel;
class Space_class;
class Texture_class;
struct WorldPolygon;

inline constexpr char BREACH_NAME[] = "Breach";
constexpr int32_t BREACH_PRIORITY = 1000;
constexpr int32_t BREACH_DRAW_ORDER = 17;
constexpr int BREACH_CAPACITY = 1000;
constexpr int BREACH_ROWS = 8, BREACH_COLUMNS = 8;
constexpr float BREACH_HEAT = 50.0f;
// Style words: textured, no colour, constant alpha (depth bias 2); under infravision with the
// constant colour.
constexpr uint32_t BREACH_POLYGON_FLAGS = 0x1e1f2004;
constexpr uint32_t BREACH_FOG_POLYGON_FLAGS = 0x1e1e2004;
// The size the hit effects give a bullet hole (times the size table's entry).
constexpr float BREACH_HIT_SIZE = 1.0f;
// The scorch mark's column.
constexpr int BREACH_SCORCH_COLUMN = 6;

// A corner of a world decal's outline with its texture coordinates.
struct Breach_Corner {
    Vector3D position;
    float u = 0, v = 0;
};

// A world decal.
struct BreachDecal {
    bool active = false;
    Vector3D corners[4]; // the square before clipping
    Vector3D center;     // hit point moved 0.001 along the normal
    float first[4] = {0, 0, 0, 0}, second[4] = {0, 0, 0, 0}; // per corner
    float opacity = 0;                                       // 0..255, kept, not drawn
    float radius = 0;
    float heat = BREACH_HEAT;
    Texture_class* texture = nullptr;
    std::vector<Breach_Corner> ring; // the clipped outline
    // The decal list of its space (indices into the records, -1 none) and the space's id.
    int previous = -1, next = -1;
    uint32_t space_id = 0;
    bool in_list = false;
};

class CBreach : public ExecuteObject {
  public:
    // Size table, capacity, textures; every record inactive. Becomes Breach_Manager() when none
    // is set.
    CBreach();
    ~CBreach() override;

    // A decal (see the top of this file). With an entity, a part and a face (>= 0) a mark of
    // that face at its face coordinates (s, t); else a world decal at the point, clipped to the
    // polygon when one is given, in the space's list when a space is given.
    void AddDecal(int row, int column, const Vector3D& hit_point, const Vector3D& normal,
                  Model_Entity_class* entity, int part, int face, const WorldPolygon* polygon,
                  float face_s, float face_t, float opacity, float size, Space_class* space);
    // One world decal as the world pass draws it.
    void DrawDecal(const BreachDecal& decal);
    // The decals of a space (the world pass's hook).
    void Draw_Space_Decals(Space_class* space);

    // Cooling of the decals' heat; the marks of entities that are gone are forgotten.
    void Execute(float dt) override;
    void Draw() override {}
    void OnRenderInit() override;

    // The size factor of (row, column), 0 outside the table.
    float Size_Factor(int row, int column) const;
    Texture_class* Texture_Of(int row, int column) const;
    int Count() const { return count; }
    int Start() const { return start; }
    bool Cooling() const { return cooling; }
    const BreachDecal& Record(int index) const { return records[size_t(index)]; }
    // The newest world decal, or null.
    const BreachDecal* Newest() const;
    // Indices of the records in a space's list, head first.
    std::vector<int> Space_List(uint32_t space_id) const;
    // The marks on a part of a model (null when none).
    const std::vector<Model_Part_Mark>* Part_Marks(const CModel& model, uint16_t part) const;
    // Takes step off every mark of the model, none below floor; whether one is still at or
    // above the floor.
    bool Fade_Marks(const CModel& model, float step, float floor);

  private:
    struct Model_Marks {
        uint32_t entity_id = 0;
        std::vector<std::vector<Model_Part_Mark>> parts;
    };
    void Add_Model_Decal(Model_Entity_class& entity, int part, int face, float s, float t, float h,
                         int row, int column, const float first[4], const float second[4],
                         Texture_class* texture, float radius);
    void Unlink(int index);
    void Load_Textures();
    void Release_Textures();

    std::vector<BreachDecal> records;
    int count = 0;
    int start = 0;
    bool cooling = false;
    float size_table[BREACH_ROWS][BREACH_COLUMNS] = {};
    int capacity = BREACH_CAPACITY;
    Texture_class* textures[4] = {};
    // Head record of every space's list, by space id.
    std::unordered_map<uint32_t, int> space_heads;
    std::unordered_map<const CModel*, Model_Marks> model_marks;
};

// The game object's decal manager, or null.
CBreach* Breach_Manager();
