// The world pass of the scene renderer (the inside of render_all.h): the cell walk, the portal
// walk and the drawing of world polygons. Private to the scene library; the tests read it.
//
// Per frame the pass keeps: the walk state of every cell it touched (keyed by the cell's
// plane-tree leaf), the device vertices of the world vertices it projected (world vertex ->
// Device_Vertex in the space's own coordinates, so shared corners are transformed once per
// vertex-cache stamp), the polygons drawn in each drawing pass, the ids of the polygons drawn
// once per frame, and the portal rings of the openings in progress. Begin_Frame empties it.
//
// Main thread only.
#pragma once

#include "core/darray.h"
#include "devtools/debug_draw.h"
#include "render/clip.h"
#include "render/polygon.h"
#include "render/portal_sort.h"
#include "render/render_state.h"
#include "scene/render_all.h"

#include <cstdint>
#include <deque>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class RenderDevice;
class CWindowInstance;
class Texture_class;
struct Auxiliary_Polygon;
struct Box3D;
struct OrientedBox3D;
struct PolygonTextureMapping;
class Light_class;
class Space_class;
class Space_Entity_class;
struct View_Transform;
class SubLocation_Space_class;
struct Geometry_Block;
struct Leaf_Portal;
struct Plane_Tree_Leaf;
struct WorldPolygon;
struct WorldPortal;
struct WorldVertex;

// Whether the door of a portal (the entity of that kernel id) keeps it closed: the entity's
// action state "door_closed" is set. A door that is not found (deleted, or no model entity) or
// has no action script closes nothing.
inline constexpr const char* SCENE_DOOR_CLOSED_STATE = "door_closed";
bool Scene_Door_Closed(uint32_t door_id);

// Walk flags of a cell.
constexpr uint8_t WALK_VISIBLE = 0x1;     // visible in the current walk
constexpr uint8_t WALK_IN_PROGRESS = 0x2; // the walk is inside this cell

// Lighting types of a Draw_Cells call.
enum Scene_Lighting_Type : int { LIGHTING_NONE = 0, LIGHTING_VERTEX = 1, LIGHTING_LIGHTMAPS = 2 };

// The water flag of a world polygon (the world file's attribute bit 0x200): drawn flat in white
// with the opacity of Scene_Water_Opacity, in the sorted pass.
constexpr uint32_t SCENE_WATER_POLYGON = 0x10000;
constexpr uint32_t SCENE_WATER_NEAR_MODE = 0x240001, SCENE_WATER_FAR_MODE = 0x2c0001;

// The opacity 0..1 of water seen from height h below its surface (negative: from above), with
// k the vertical part of the view direction; from the "WaterOpacity..." settings.
float Scene_Water_Opacity(float h, float k);

// Texture stages of a world polygon at most: the base texture, the static lightmap and the
// dynamic lightmaps.
constexpr int SCENE_TEXTURE_STAGES = 5;

// Vertex modes handed to RenderDevice::Prepare_Polygon (its Prepare_Flag bits).
constexpr uint32_t VERTEX_MODE_FLAT = 1, VERTEX_MODE_LIT = 5, VERTEX_MODE_LIGHTMAP = 6,
                   VERTEX_MODE_BLEND = 7;

// The portal records' flags as the pass reads them (space/portal.h has the loaded ones).
constexpr uint8_t SCENE_PORTAL_MIRROR = 0x01;
constexpr uint8_t SCENE_PORTAL_TRANSFORM = 0x02;
constexpr uint8_t SCENE_PORTAL_REVERSED = 0x04;
constexpr uint8_t SCENE_PORTAL_CARRIED = 0x08; // carried by a model: its polygon is an instance

// One cell of the walk: a leaf of a cell's or a location's plane tree with the walk's state.
struct Walk_Cell {
    const Plane_Tree_Leaf* leaf = nullptr;
    const Geometry_Block* block = nullptr;
    int leaf_index = 0;
    int cell_index = -1; // the grid square for a world cell, -1 in a location
    uint32_t stamp = 0;
    uint8_t flags = 0;
    uint64_t mask = 0;
    int incoming = 0, processed = 0;
    bool seen = false;
    struct Out_Link {
        const Leaf_Portal* link;
        Walk_Cell* target;
    };
    std::vector<Out_Link> out;
};

// A visible cell with the plane mask it was found with.
struct Visible_Cell {
    Walk_Cell* cell = nullptr;
    uint64_t mask = 0;
};

// A portal gathered by a pass: its record (null for a portal carried by a model), its polygon
// (for a carried one the frame's instance polygon, with its own colour and texture), the fade
// values of Portal_Fade and the surface bytes (a world portal record carries none: its closed
// surface takes the full weight and an opened one none).
struct Gathered_Portal {
    const WorldPortal* portal = nullptr;
    const WorldPolygon* polygon = nullptr;
    uint8_t flags = 0;
    uint8_t alpha = 0; // opening 0..255
    uint8_t fog = 255;
    uint8_t surface_weight = 255;
    uint8_t open_surface = 0;
};

// A vertex ring kept by the pass (the portal ring of an opening): its own nodes and vertices.
struct Kept_Ring {
    std::vector<Device_Vertex> vertices;
    std::vector<Vertex_Ring_Node> nodes;
    // Copies a ring (positions only); empty for null.
    void Assign(const Vertex_Ring_Node* ring);
    Vertex_Ring_Node* First() { return nodes.empty() ? nullptr : &nodes[0]; }
    int Count() const { return int(nodes.size()); }
};

// The developer views of the world polygons: "ShowVoids" draws each visible cell's box in this
// colour (0xRRGGBB), "DrawNormals" a line from each corner of a drawn polygon along half its
// normal, and "DrawIn" draws, in place of a cell's polygons, its occluders new in the frame
// with the texture "IN_Texture.mt" mapped ten repeats a unit along the plane's main axis.
constexpr uint32_t SCENE_VOID_COLOR = 0xff1010;
constexpr float SCENE_NORMAL_LENGTH = 0.5f;
constexpr float SCENE_OCCLUDER_TEXTURE_SCALE = 0.1f;

// The colour of the debug oriented boxes the render device queues (debug_boxes).
constexpr uint32_t SCENE_DEBUG_BOX_COLOR = 0x6060ff;

// The planar mapping of an occluder drawn by "DrawIn": by the main axis code of its plane (0 x,
// 1 y, 2 z) two axes of the other directions scaled by SCENE_OCCLUDER_TEXTURE_SCALE, offsets
// that put the first corner into the first repeat.
PolygonTextureMapping Scene_Occluder_Mapping(uint16_t axis_code, const Vector3D& first_corner);

// The texture of a world polygon: the table's variant 0 of its texture number, or, when the
// drawing device cannot mirror and the polygon mirrors in u (0x200) and/or v (0x2000), the
// table's doubled variant 1 (u), 2 (v) or 3 (both) with the mapping's axis and offset of each
// doubled direction halved. A variant the table lacks keeps variant 0 and the mapping.
// `variants`: the four handles of the texture number, or null (no variants: variant 0 only,
// given as `plain`).
Texture_class* Scene_Texture_Variant(uint32_t polygon_flags, bool device_mirrors,
                                     Texture_class* plain, Texture_class* const* variants,
                                     PolygonTextureMapping& mapping);

// The detail pass: the depth (along the view) within which a polygon gets its material's
// detail texture, as the device's darkening fade reaches (darkness = scale / depth - offset
// falls to 0 there); 0 when the device has no fade. The pass reaches this far times the zoom.
float Scene_Detail_Distance(const RenderDevice& device);
constexpr float SCENE_DETAIL_MAPPING_SCALE = 16.0f;
constexpr uint32_t SCENE_DETAIL_MODE = 0x100001;

// True when some part of the ring lies strictly inside all the planes (within 0.001 counts as
// on a plane); true for no planes.
bool Polygon_Touches_Cell(const Vertex_Ring_Node* ring, std::span<const Plane3D> planes);

struct Render_All_class::Pass {
    explicit Pass(Render_All_class& owner_) : owner(owner_) {}
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Draw's start and end of the camera's pass; zoom: the device's zoom factor.
    void Begin_Frame(RenderDevice& device, const Plane3D& far_plane, float zoom);
    void End_Frame();

    // Draws one space from the device's current camera and clip planes, seen through
    // current_ring (none: the camera's own space).
    void Draw_Space(Space_class* space);

    // The walk.
    void Collect_Visible_Cells(Space_class* space, Vertex_Ring_Node* ring,
                               std::vector<Visible_Cell>& visible, uint32_t& token, bool& opened,
                               Scene_Walk_Statistics& stats);
    void Find_Start_Cells(Space_class* space, Vertex_Ring_Node* ring, std::vector<Walk_Cell*>& out);
    bool Test_Cell(Walk_Cell& cell, Scene_Walk_Statistics& stats);
    void Emit_Cell(Walk_Cell& cell, bool seen, bool culled, std::vector<Visible_Cell>& visible,
                   Scene_Walk_Statistics& stats);
    void Stream_World_Cells();
    // The walk cell of a leaf (made on first use); null when the leaf's record is not loaded.
    Walk_Cell* Cell_Of(int cell_index, int leaf_index);
    Walk_Cell* Location_Cell(Space_class* area, int leaf_index);
    Walk_Cell* Block_Cell(const Geometry_Block& block, int leaf_index, int cell_index);
    bool Camera_Inside(std::span<const Plane3D> planes) const;
    // The links of a cell (its leaf portals that are loaded on this side).
    template <class F> void For_Each_Link(const Walk_Cell& cell, F fn);

    // Portals.
    void Gather_Cell_Portals(Space_class* space, const std::vector<Visible_Cell>& visible,
                             std::vector<Gathered_Portal>& near_list,
                             std::vector<Gathered_Portal>& far_list, Scene_Walk_Statistics& stats);
    // True for near (the opening fades in), false for far (the surface is fogged).
    bool Portal_Fade(Gathered_Portal& portal);
    // Puts a pass's near portals in near-to-far order (render/portal_sort.h: depth intervals
    // along the device's view in its current object frame, then plane sides); the pass draws
    // through them from the last back to the first.
    void Order_Near_Portals(std::vector<Gathered_Portal>& near_list);
    // Portal_Fade, then the portal into the near or the far list, counted in the walk's
    // statistics.
    void Fade_Into_List(Gathered_Portal& portal, std::vector<Gathered_Portal>& near_list,
                        std::vector<Gathered_Portal>& far_list, Scene_Walk_Statistics& stats);
    void Draw_Through_Portal(const Gathered_Portal& portal, Space_class* space,
                             Scene_Walk_Statistics& stats);
    // The polygon's ring (reversed when asked) clipped by the active planes, or null.
    Vertex_Ring_Node* Clip_Portal_Ring(const WorldPolygon& polygon, bool reversed);
    void Draw_Portal_Surface(const Gathered_Portal& portal, Vertex_Ring_Node* ring, float a,
                             Space_class* space);

    // The entities, lit windows and light halos of the visible cells (scene_entities.cpp).
    // Begin_Space_Entries notes where this space's entries begin in the lists below;
    // Gather_World_Lights (the world) and Gather_Cell_Entities append them; Draw_Pass_Entities
    // draws them, and Draw_Halo_Lights judges the halos and then drops this space's entries
    // (so a space behind a portal, drawn in between, leaves the outer space's entries intact).
    void Begin_Space_Entries();
    // With the "Halo" setting on, every light of the world storage's list (the street lamps and
    // the sun) joins the pass's halo lights.
    void Gather_World_Lights();
    void Gather_Cell_Entities(Space_class* space, const std::vector<Visible_Cell>& visible,
                              std::vector<Gathered_Portal>& near_list,
                              std::vector<Gathered_Portal>& far_list, Scene_Walk_Statistics& stats);
    void Draw_Pass_Entities(Space_class* space);
    void Draw_Halo_Lights(Space_class* space);
    // Draws one gathered entity as the space being drawn sees it.
    void Draw_Pass_Entity(Space_Entity_class* entity, Space_class* space);
    // With the "Halo" setting on, the lit lights inside the clip planes join the pass's halo
    // lights: a light entity's own light (MODEL_VIEW_LIGHT_ENTITY), and the dynamic lights of
    // the nodes of an entity visible with a model (MODEL_VIEW_WITH_MODEL).
    void Gather_Entity_Lights(Space_Entity_class* entity);
    // The portal surfaces of a model entity whose model holds portal tables (entry blocks,
    // scene_entity_portals.cpp), seen through `view` (null: at the entity's own placement):
    // each entry facing the camera whose sphere passes the span buffer gets an instance
    // polygon in the frame's hit list, and, when its ring survives the clip planes, a place in
    // the near or the far list.
    void Gather_Entity_Portals(Space_Entity_class* entity, const View_Transform* view,
                               std::vector<Gathered_Portal>& near_list,
                               std::vector<Gathered_Portal>& far_list,
                               Scene_Walk_Statistics& stats);

    // World polygons.
    void Draw_Cells(const std::vector<Visible_Cell>& visible, Space_class* space,
                    Scene_Walk_Statistics& stats);
    // Draws one world polygon lit for the time of day (false when it was not drawn); with a
    // texture given, that texture in place of the polygon's own.
    bool Draw_Lit_World_Polygon(const WorldPolygon& polygon, uint64_t mask,
                                Texture_class* texture = nullptr);
    // "DrawIn": the cell's occluders not drawn before in the frame (scene_world_views.cpp).
    void Draw_New_Occluders(const Walk_Cell& cell, uint64_t mask);
    // "DrawNormals": the lines of a prepared polygon's corners.
    void Draw_Polygon_Normals(const WorldPolygon& polygon);
    // The detail texture pass over the near part of a drawn polygon.
    void Draw_Detail_Pass(const WorldPolygon& polygon, Mesh_Polygon_Node* near_part, uint32_t mode);
    // The materials' detail textures ("PreciseTexture"), loaded by the renderer's render
    // initialisation and released with it; by material number.
    void Load_Detail_Textures();
    void Release_Detail_Textures();

    // The dynamic lights that reach the polygon: their colours onto the corners, their
    // lightmaps as further texture stages (at most SCENE_TEXTURE_STAGES in all).
    void Add_Dynamic_Lights(const WorldPolygon& polygon, Mesh_Polygon_Node* nodes, int count,
                            bool with_lightmap, uint32_t& mode, World_Layer* layers,
                            int& layer_count, Planar_Generator* generators,
                            const Planar_Generator** list, int& generator_count);

    Device_Vertex* Device_Vertex_Of(const WorldVertex* vertex);

    Render_All_class& owner;
    RenderDevice* device = nullptr;
    float zoom = 1.0f; // of the frame
    uint32_t flat_color = 0xFFFFFFFF;
    // The planes of the current clip state beyond the side planes.
    bool has_near = false, has_far = false;
    Plane3D near_plane, far_plane;
    // Drawing state of the current Draw_Cells call.
    int lighting_type = LIGHTING_NONE;
    bool dynamic_lighting = false, dynamic_lightmaps = false;
    // The water colour of the pass and the height it was made for (NaN: none yet).
    float water_height = 0;
    bool water_known = false;
    uint32_t water_color = 0xFFFFFFFF;
    Plane3D far_fade_plane;
    Plane3D detail_plane;
    Render_State_Record world_state; // of the current Draw_Cells call
    Vector3D camera;
    Vector3D forward;
    uint32_t walk_stamp = 0, draw_stamp = 0;
    uint64_t initial_mask = 0;
    std::vector<Vertex_Ring_Node> clip_nodes; // the ring handed to the clipper
    int depth = 0;
    Vertex_Ring_Node* current_ring = nullptr;
    std::deque<Kept_Ring> rings; // one per opening in progress
    // The frame's hit list: the instance polygons of the portals models carry, released at the
    // end of the frame (and by Begin_Frame and the destructor after a frame that threw).
    DArray<WorldPolygon*> hit_list{32u}; // not the owner: Clear_Hit_List releases the copies

    std::unordered_map<const Plane_Tree_Leaf*, Walk_Cell> cells;
    std::unordered_map<const WorldVertex*, Device_Vertex*> vertex_cache;
    std::deque<Device_Vertex> vertex_store;
    std::unordered_map<const WorldPolygon*, uint32_t> drawn_in_pass;
    std::unordered_set<uint32_t> frame_polygon_ids;
    std::unordered_set<const void*> gathered_portals;
    std::unordered_map<const void*, uint32_t> occluder_ids;
    std::unordered_set<const Auxiliary_Polygon*> drawn_in_occluders; // "DrawIn", per frame
    std::vector<Texture_class*> detail_textures;                     // owned handles
    // The near portals' sorter and its input, kept between passes.
    Portal_Sorter portal_sorter;
    DArray<Portal_Sort_Item> sort_items{32u};
    std::vector<const Vector3D*> sort_vertices;
    std::vector<Gathered_Portal> sorted_portals;

    // Entries of the spaces being drawn (the outer space's first); each Draw_Space call's own
    // entries begin at the sizes pushed by its Gather_Cell_Entities.
    struct Entry_Starts {
        size_t entities = 0, windows = 0, lights = 0;
    };
    std::vector<Space_Entity_class*> pass_entities;
    std::vector<CWindowInstance*> pass_windows;
    std::vector<Light_class*> pass_lights;
    std::vector<Entry_Starts> entry_starts;
};

// The surface colour 0xRRGGBB of the portals a model entity carries, from its lighting colour
// (0..255 a channel): 0.9 x the lighting, or, when the entity is tinted, tint x lighting x
// 0.9 / 255; each channel taken to the integer below.
uint32_t Scene_Entity_Portal_Color(bool tinted, const uint8_t tint[3], const uint8_t light[3]);

// The gathered-in-this-pass mark of an entity's flags word (set and cleared by the gathering).
constexpr uint32_t SCENE_ENTITY_GATHERED = 0x20;

// Sorts entities by draw key (Space_Entity_class::draw_byte read as an unsigned byte: the
// default 128 first, the effects' small keys after), highest first: an in-place
// quicksort with the middle element as pivot and an explicit stack of index ranges; the order
// among equal keys is not defined.
void Sort_By_Draw_Key(std::span<Space_Entity_class*> entities);

// A locked depth surface: rows of `pitch` bytes, 16, 24 or 32 bits per pixel (24 is read as a
// 32-bit value, as the device stores it).
struct Scene_Depth_Surface {
    const uint8_t* pixels = nullptr;
    int pitch = 0;
    int bits = 0;
};
// Whether a point at screen pixel (x, y) with depth 0..1 is in front of what the depth surface
// holds there: false unless strictly inside the viewport rectangle; a stored 16-bit value
// counts shifted up by 16, and a value of 0xffff0000 or more as 2^32; visible when the value is
// at least depth x 2^32 - 131072 (two units of a 16-bit depth). A surface of another depth, or
// none, hides every point.
bool Depth_Buffer_Visible(int x, int y, float depth, const Scene_Depth_Surface& surface, float left,
                          float top, float right, float bottom);
// A halo visibility moved toward its target (0 or 1) by `step`, not past it, within 0..1.
float Scene_Halo_Fade(float visibility, float target, float step);
