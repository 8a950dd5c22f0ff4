// The dynamic light manager: lights of model elements (street lamps, signs, headlights: the
// dynamic-light elements of models, anim::Dynamic_Light_Record, whose attached light is an
// Omni_Light_class or Spot_Light_class) light the world's polygons around them. For every
// light it is asked to update, the manager gives each polygon in the light's reach a
// Dynamic_Lightmap_Record: one colour per polygon vertex, computed at once with shadow rays,
// and, for polygons inside locations, a 16-bit 5-6-5 lightmap texture whose texels are computed
// when the renderer first draws the polygon. Records and textures are pooled. It also loads
// the precomputed ("stored") dynamic lightmaps of placed models.
//
// Records hang on two lists: the polygon's (its PolygonLightmap, space/polygon_light.h, which
// also owns the polygon's Dynamic_Lightmap_Mapping) and the light element's. The manager owns
// every record; the geometry storage hands it each polygon whose geometry it frees
// (Release_Dynamic_Light_Polygons) before the polygon's lightmap reference goes.
//
// What the manager needs of the world (the light's space, the polygon query through portals,
// shadow rays, lightmap sets, vertex normals, the camera, stored textures) goes through one
// Dynamic_Light_Scene; Engine_Dynamic_Light_Scene is the running game's.
//
// Stored dynamic lightmaps of one location (after the block's first 8 bytes, which begin with
// the location's placement count), little-endian, for the placements that have them in
// increasing placement order:
//   u32 placement index
//   u32 light count L
//   L times: u32 light index (0, 1, ... in order)
//            i32 first polygon id, or -1 when none
//            per polygon: u8 vertex count n
//                         u32 stored texture index (into the world's dynamic lightmap textures)
//                         u32 record flags (0x100: no texture; OR-ed into the record)
//                         n x u32 vertex colours 0xAARRGGBB
//                         without flag 0x100, the 69-byte mapping: u gradient (3 f32),
//                           v gradient (3 f32), u offset, v offset, origin (3), first step (3),
//                           second step (3), u8 size code (at most 256 texels a side)
//                         i32 next polygon id, or -1 to end this light
//
// Main thread only.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "kernel/execute_object.h"
#include "space/polygon_light.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Space_class;
class Light_class;
class Texture_class;
class Lightmap_Texture_Set;
struct View_Transform;
struct WorldPolygon;
namespace anim {
class Dynamic_Light_Record;
}

inline constexpr char DYNAMIC_LIGHT_MANAGER_NAME[] = "Dynamic Light Manager";
constexpr int32_t DYNAMIC_LIGHT_MANAGER_PRIORITY = 100;

// Record flags (Dynamic_Lightmap_Record::flags).
enum : uint16_t {
    DLR_PER_FRAME = 0x0010,            // texels are computed without shadow rays
    DLR_TEXELS_PENDING = 0x0020,       // texels still to be computed
    DLR_DARK = 0x0040,                 // every vertex colour is black
    DLR_FIRST = 0x0080,                // first record of its polygon's list
    DLR_VERTEX_ONLY = 0x0100,          // vertex colours only: no texture is drawn
    DLR_GREY = 0x0200,                 // grey texels, tinted with the element colour when drawn
    DLR_INTENSITY_WHEN_DRAWN = 0x0400, // element intensity applied when drawn, not in texels
    DLR_NO_SIZE = 0x0800,              // made without a size (vertex-only or stored records)
    DLR_STORED = 0x1000,               // its texture belongs to the world's stored set
};
// The stored-record flag bits taken from data: what the renderer reads when drawing. The
// manager's own list and state bits never come from a file.
constexpr uint16_t DLR_STORED_FLAG_MASK =
    DLR_DARK | DLR_VERTEX_ONLY | DLR_GREY | DLR_INTENSITY_WHEN_DRAWN;

// Light-flag bits of the element that the manager reads.
constexpr uint32_t DYNAMIC_ELEMENT_GREY = 0x1;
constexpr uint32_t DYNAMIC_ELEMENT_INTENSITY_WHEN_DRAWN = 0x2;
constexpr uint32_t DYNAMIC_ELEMENT_WHITE = 0x200;

// Polygons with any of these flags get no dynamic lightmap records.
constexpr uint32_t DYNAMIC_LIGHT_SKIP_FLAGS = 0x1148A0;
// Texels per world unit of computed mappings.
constexpr float DYNAMIC_LIGHT_TEXEL_DENSITY = 2.0f;
// The texel buffer's side; no mapping may exceed it in either direction.
constexpr int DYNAMIC_LIGHT_BUFFER_SIDE = 256;
// Per-frame updates only happen for lights this close to the camera (squared distance).
constexpr float DYNAMIC_LIGHT_NEAR_CAMERA2 = 10000.0f;

// Width and height of a size code.
inline int Dynamic_Lightmap_Width(uint8_t code) {
    return 4 << (code & 7);
}
inline int Dynamic_Lightmap_Height(uint8_t code) {
    return 4 << ((code >> 3) & 7);
}
// The square texture side for a polygon of w x h texels: 256 above 255 in either, else the
// first of 128, 64, 32, 16 whose bit is set in w or h, else 8.
int Dynamic_Lightmap_Side(int w, int h);
// The size code of a square side 8 .. 256 (k | k << 3 with side = 4 << k).
uint8_t Dynamic_Lightmap_Square_Code(int side);

struct Dynamic_Lightmap_Record {
    Texture_class* texture = nullptr;    // from the texture manager, or the world's stored one
    uint8_t texture_size = 0;            // size code of the texture; 0 without texture
    std::vector<uint32_t> vertex_colors; // 0xAARRGGBB, one per polygon vertex
    uint16_t flags = 0;
    int16_t transform_index = -1; // into the element's portal transform cache; -1 own space
    // The polygon's list: head in `polygon` (its lightmap reference).
    Dynamic_Lightmap_Record* polygon_next = nullptr;
    Dynamic_Lightmap_Record* polygon_prev = nullptr;
    PolygonLightmap* polygon = nullptr;
    // The element's list (element_next also links the free lists).
    Dynamic_Lightmap_Record* element_next = nullptr;
    Dynamic_Lightmap_Record* element_prev = nullptr;
    anim::Dynamic_Light_Record* element = nullptr;
};

class Dynamic_Light_Manager_class;

// The element's attached_light holds a Light_class* (an Omni_Light_class or Spot_Light_class).

// What the manager needs of the world.
class Dynamic_Light_Scene {
  public:
    virtual ~Dynamic_Light_Scene() = default;
    // The space of the light's entity (its parked space when parked); null when it has none.
    virtual Space_class* Light_Space(const Light_class& light) = 0;
    virtual bool Is_World_Root(const Space_class* space) = 0;
    // The camera position; false when there is no camera.
    virtual bool Camera_Position(Vector3D& position) = 0;
    // Runs the space's polygon query over the box (and through its portals), calling
    // manager.Visit_Polygon for every polygon with the transform from the starting space into
    // the polygon's space (null in the starting space).
    virtual void Query_Polygons(Space_class* space, const Box3D& box,
                                Dynamic_Light_Manager_class& manager) = 0;
    // True when the segment (in the light's space) meets no polygon.
    virtual bool Segment_Clear(Space_class* light_space, const Vector3D& from,
                               const Vector3D& to) = 0;
    // The lightmap texture set that holds the polygon's lightmap reference, or null.
    virtual Lightmap_Texture_Set* Lightmap_Set(const WorldPolygon& polygon) = 0;
    // The normal of the polygon's k-th vertex.
    virtual Vector3D Vertex_Normal(const WorldPolygon& polygon, int k) = 0;
    // The space's polygon of an id, or null.
    virtual WorldPolygon* Polygon_By_Id(Space_class* space, uint32_t id) = 0;
    // The world's stored dynamic lightmap texture of an index, or null when there is none.
    virtual Texture_class* Stored_Texture(uint32_t index) = 0;
};

// The camera position of the running game (the camera installs it); null: no camera, and
// per-frame updates make no records.
using Dynamic_Light_Camera_Source = bool (*)(Vector3D& position);
extern Dynamic_Light_Camera_Source Dynamic_Light_Camera;

// The running game's scene: the global geometry storage and its spaces, the segment casts,
// the world's lightmap sets and stored textures, and the camera.
class Engine_Dynamic_Light_Scene : public Dynamic_Light_Scene {
  public:
    Space_class* Light_Space(const Light_class& light) override;
    bool Is_World_Root(const Space_class* space) override;
    bool Camera_Position(Vector3D& position) override;
    void Query_Polygons(Space_class* space, const Box3D& box,
                        Dynamic_Light_Manager_class& manager) override;
    bool Segment_Clear(Space_class* light_space, const Vector3D& from, const Vector3D& to) override;
    Lightmap_Texture_Set* Lightmap_Set(const WorldPolygon& polygon) override;
    Vector3D Vertex_Normal(const WorldPolygon& polygon, int k) override;
    WorldPolygon* Polygon_By_Id(Space_class* space, uint32_t id) override;
    Texture_class* Stored_Texture(uint32_t index) override;
};

// What Load_Stored_Lightmaps needs of the placed model entity.
class Stored_Lightmap_Entity {
  public:
    virtual ~Stored_Lightmap_Entity() = default;
    // Makes the entity's lights (its static lighting), so that its elements have lights.
    virtual void Make_Lights() = 0;
    virtual int Dynamic_Light_Count() = 0;
    virtual anim::Dynamic_Light_Record* Dynamic_Light(int index) = 0;
    // For the failure message.
    virtual std::string Model_File_Name() = 0;
    virtual uint32_t Entity_Id() = 0;
};

// What Compute_Texels gives the renderer.
struct Dynamic_Texels {
    Texture_class* texture = nullptr; // the texture to draw, or null: nothing to draw
    bool disabled = false;            // the DynamicLightmaps setting is off
};

class Dynamic_Light_Manager_class : public ExecuteObject {
  public:
    // Registers with the current kernel, installs the release hooks, the console commands
    // ("stolb", "goto", "apteka") and becomes Current_Dynamic_Light_Manager. scene null: the
    // engine's scene.
    explicit Dynamic_Light_Manager_class(std::unique_ptr<Dynamic_Light_Scene> scene = nullptr);
    // Frees every record (their element and polygon lists let go), releases every pooled
    // texture, removes the commands (unless its kernel is shutting down, when the console may
    // have gone before it) and hooks, clears Current_Dynamic_Light_Manager.
    ~Dynamic_Light_Manager_class() override;

    // mode 0: per frame, only within 100 units of the camera; 1: full; 2: release only.
    void Update_Light(anim::Dynamic_Light_Record& element, int mode);
    void Release_Light(anim::Dynamic_Light_Record& element) { Update_Light(element, 2); }

    // The scene's per-polygon callback of the running gather.
    void Visit_Polygon(WorldPolygon* polygon, const View_Transform* transform);

    // The texels of current_record on current_polygon (the renderer sets both), computed into
    // the record's texture (taken from the pool on first need). Stored and size-less records
    // compute nothing and give their texture as it is; a record whose texels are all 0 becomes
    // vertex-only without a texture.
    Dynamic_Texels Compute_Texels();

    // Pooling. Get_Record links a new record first on the element's and the polygon's list.
    Dynamic_Lightmap_Record* Get_Record(int width, int height, PolygonLightmap& polygon,
                                        anim::Dynamic_Light_Record& element);
    void Release_Record(Dynamic_Lightmap_Record* record);
    void Release_Light_Records(anim::Dynamic_Light_Record& element);
    void Release_Polygon_Records(WorldPolygon& polygon);
    void Release_Reference_Records(PolygonLightmap& reference);

    // Reads the stored lightmaps of placement `placement` (see the top of this file) from
    // [data, end). Returns data when the block is another placement's, the position after
    // this placement's data on success, null on failure (logged with the reason).
    const uint8_t* Load_Stored_Lightmaps(Stored_Lightmap_Entity& entity, int placement,
                                         const uint8_t* data, const uint8_t* end,
                                         Space_class* space);

    int Record_Count() const { return record_count; }
    int Spare_Count() const;
    int Pooled_Count(uint8_t size_code) const;
    Dynamic_Light_Scene& Scene() { return *scene; }

    // Set by the renderer before Compute_Texels.
    Dynamic_Lightmap_Record* current_record = nullptr;
    WorldPolygon* current_polygon = nullptr;
    Space_class* current_space = nullptr;

  private:
    struct Light_Frame {
        Vector3D position, direction;
    };
    void Gather_Polygons(bool per_frame);
    void Light_Polygon(WorldPolygon& polygon, PolygonLightmap& reference);
    bool Light_In_Frame(const anim::Dynamic_Light_Record& element, int transform_index,
                        Light_Frame& frame) const;
    Dynamic_Lightmap_Record* Take_Record();
    void Give_Spare(Dynamic_Lightmap_Record* record);
    Texture_class* Take_Texture(uint8_t size_code);

    std::unique_ptr<Dynamic_Light_Scene> scene;
    // Every record made; in use, pooled (texture_pool) or spare.
    std::vector<std::unique_ptr<Dynamic_Lightmap_Record>> records;
    Dynamic_Lightmap_Record* texture_pool[64] = {}; // by size code
    Dynamic_Lightmap_Record* spare = nullptr;
    std::vector<uint16_t> texels;
    int record_count = 0;
    // The running update.
    anim::Dynamic_Light_Record* element = nullptr;
    bool per_frame = false;
    Space_class* light_space = nullptr;
    int transform_index = -1; // of the polygon being visited
};

extern Dynamic_Light_Manager_class* Current_Dynamic_Light_Manager;

// The geometry storage's call for the polygons of a cell or location geometry it frees.
void Release_Dynamic_Light_Polygons(WorldPolygon* const* polygons, int count);

// Installs the builder of the game object's dynamic-light step: the manager, made when
// DynamicLightManagingOn is on; its label follows. Also installs the placed-entity light
// registration (Register_Placed_Entity_Lights): while a manager exists, each dynamic-light
// element of a cell's placed model entity (type bits 0xA16) gets a full update; the areas'
// stored-light application (Apply_Stored_Lights): each entity a location places takes its
// placement's stored lightmaps through Load_Stored_Lightmaps, the manager being made on first
// use while a kernel exists to own it (without one the records are passed over); and the
// lighting commands' view sink (Lighting_View_Space_Sink = Take_View_Space).
//
// A placed entity's dynamic-light elements, as the stored lightmaps count them, are the
// elements of its model's dynamic-light nodes in index order, each made the model's own. Its
// lights are not made again for them: a model entity makes them in its construction (and at
// every day/night change).
void Install_Dynamic_Light_Step();
