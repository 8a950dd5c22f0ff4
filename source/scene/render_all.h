// Render_All_class: the engine object "Render All" that draws the 3D scene every frame.
//
// Execute follows the game clock: it turns the time of day into the lighting phase and the
// day/night weights that the world polygon drawing blends, puts the object on the frame's draw
// list (except while the game is paused, while the world's day/night lightmap switch runs and
// in the frame in which the day flag flips) and resets the frame's halo state. Draw sets the
// viewport (the zoomed frame while the device shows the zoom view), the camera pose of the frame
// view (render/scene_view.h), the view distances, the far factor and the fog on the render
// device, draws the camera's space through the world pass, and then the developer texts and the
// debug oriented boxes the device queued:
//   Draw_Space      streams the world's grid cells under the view, walks the space's cells
//                   outward from the camera's cell (occlusion-tested with the span buffer),
//                   draws the sky, gathers and draws portals, draws the visible cells'
//                   polygons, and leaves the places of the entities, lit windows and halos;
//   portal walk     near portals open onto the space behind them with narrowed clip planes
//                   (transform portals into locations, mirrors in their own space), recursively
//                   up to three deep, farthest first in the depth sorter's order; far portals
//                   show only their fogged surface; a portal whose door is closed is left out;
//   Draw_Cells      draws the visible cells' polygons through Draw_Lit_World_Polygon (the
//                   scene's drawing of one world polygon, named apart from the device's own
//                   polygon submission RenderDevice::Draw_World_Polygon, which it calls).
//
// The world as the pass sees it: a "cell" of the walk is a leaf of a cell's or a location's
// plane tree (its polygons, occluders, leaf portals as the links between cells, and its portal
// records); the walk keeps its per-cell state (walk stamp, flags, counters, outgoing links)
// in a table of its own for the frame rather than in the loaded records.
//
// Decisions kept here:
// - until a camera publishes the frame view, the constructor puts the view at the settings'
//   start point (PlayerX, PlayerY, PlayerZ) facing PlayerAngle about the z axis (the camera,
//   when there is one, writes the view before every frame);
// - the location the camera is in is kept in use by this object (Scene_Keep_Camera_Location),
//   every frame whether or not the scene is drawn;
// - the lit windows are switched at random when the day flag flips to night (Execute, the one
//   place of the day/night change here), half of them lit (SCENE_LIT_WINDOW_FRACTION), with the
//   engine's 15-bit generator;
// - the lightmap switch of a day/night flip is started in one place, the world storage's
//   day/night notice (the frame step tells every object of the flip); this object leaves the
//   frame of the flip undrawn and starts nothing itself, so that no second switch follows the
//   first when it ends;
// - the far-transparency, far-fog, no-occlusion and cell-box ("ShowVoids") switches are the
//   frame view's globals (render/scene_view.h, set from the console; off by default);
// - the shadow pool (its "shadow" texture and the silhouette textures) is made only while the
//   "Shadows" setting is on, by OnRenderInit, and freed with this object;
// - a location's own portal records are gathered once per pass with its first visible cell;
// - the vertex colours of a polygon are its two RGB565 light words (day in the low half, night
//   in the high half), each widened to eight bits per channel;
// - a polygon's mirror flags (0x200 in u, 0x2000 in v) go to the device as address flags; only
//   a device that cannot mirror draws the world texture's doubled variants instead (with the
//   mapping halved in the doubled direction), and a variant the world file does not provide
//   leaves variant 0 and the mapping as they are;
// - the detail pass reaches as far as the device's darkening fade (Set_Depth_Scale's distance);
//   the detail textures are the materials' "PreciseTexture" names, by the polygon's material
//   byte; "DrawIn" hands "IN_Texture.mt" to the occluders' draw directly, leaving the world's
//   texture table untouched;
// - a mirror's reflected camera goes to the render device as it stands (the device keeps a
//   mirrored view mirrored).
// - the zoom factor z of the view distances, the far factor, the portals' fade and the detail
//   pass is the device's zoom factor whether or not the zoom view is shown (it is 1 without
//   zoom);
// - models find their textures by name through this library (Scene_Model_Texture_Handle): the
//   model library stores a 32-bit handle per name, the mesh pipeline asks for the texture of a
//   handle, which the living renderer loads at first use; model entities draw in the pass with
//   the model library's materials and the space's reflection map (the glare texture of the
//   pass), both handed to the model drawing only while the pass draws its entities;
// - a halo is judged for a light entity's own light and for the node lights of an entity
//   visible with its model (Model_Entity_Fields::view_flags), and, in every pass of the world,
//   for every light of the world storage (street lamps, the sun) as it stands, lit or not;
//   drawing the halos is the lens flare's, from the flare points;
// - the portals that models carry are the entries of their elements' entry blocks (model flag
//   0x1000 marks both; scene_entity_portals.cpp); their instance polygons live in the frame's
//   hit list until the end of the frame;
// - a world portal record carries no surface bytes: a closed surface takes the full weight, an
//   opened one none; a fully opened portal draws a surface over the space behind it only with
//   an open-surface byte (models' portals);
// - a portal's door (space/portal.h: the door id of a record with flag 0x20) is the model entity
//   of that kernel object id; while its action state "door_closed" is set the portal is not
//   gathered at all (no opening, no surface: the door's model stands in the doorway). The demo
//   city's doorway names no door, since a world file cannot know a kernel id;
// - the sky dome draws in a frame of its own around the eye: the pass resets the object
//   transform and the vertex caches after it, before anything is clipped again;
// - the debug window ("DrawCells", "DrawPortals"): the cell map is drawn only into a window
//   that exists when the frame's debug views begin (the window is made at the end of the
//   frame, so a window turned on by "DrawCells" shows its map from the next frame on); each
//   frame's views draw into a freshly cleared window (scene/debug_views.h), which is released
//   at the end of Draw; a frame that threw leaves it acquired, and the next Draw releases it.
//
// Main thread only.
#pragma once

#include "render/frame_view.h"

#include "core/math3d.h"
#include "kernel/execute_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Debug_Window_class;
class RenderDevice;
class Debug_Window_Canvas;
class Scene_Cell_Map;
class Span_Buffer;
class Space_class;
class Light_class;
class Texture_class;

inline constexpr const char* RENDER_ALL_NAME = "Render All";
constexpr int32_t RENDER_ALL_PRIORITY = 1000;
constexpr int32_t RENDER_ALL_DRAW_ORDER = 0x7ffffffe;
// The field of view of the normal view: the arctangent of one half.
constexpr float SCENE_FIELD_OF_VIEW = 0.463648f;
// Portals are opened at most this many deep.
constexpr int SCENE_PORTAL_DEPTH = 3;
constexpr float SCENE_LIT_WINDOW_FRACTION = 0.5f;

// The lighting of a time of day (seconds since midnight), sunrise S and sunset E.
struct Scene_Lighting {
    bool day = false; // between sunrise and sunset
    int phase = 0;    // 0 night, 1 dawn, 2 day, 3 dusk
    float day_weight = 0, night_weight = 1, brightness = 1;
};
Scene_Lighting Scene_Lighting_At(float time_of_day, float sunrise, float sunset);

// The viewport that Draw sets for a screen of W x H pixels: the whole screen with the normal
// field of view, or, while the device shows the zoom view, the zoomed frame around the
// projection centre (half width W x width fraction / 2, half height W x height ratio x aspect
// / 2, kept on the screen) with the angle narrowed by width fraction / zoom.
struct Scene_Viewport {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float field_of_view = SCENE_FIELD_OF_VIEW;
};
Scene_Viewport Scene_Viewport_For(const RenderDevice& device, float width, float height);

// From the settings, the day flag and the zoom factor.
// The view distances that Draw publishes (render/frame_view.h: Frame_View).
Frame_View_Distances Scene_View_Distances_For(bool day, float zoom);

// The far factor's target for a forward speed v: B at rest and up to 3, rising linearly to A at
// 30 and beyond (A = 2, B = 1 by day; A = 1, B = 0.8 by night).
float Scene_Far_Target(float forward_speed, bool day);
// One frame's step of the far factor toward its target by at most `max_step`, then raised to
// the zoom when below it.
float Scene_Far_Factor_Step(float current, float target, float max_step, float zoom);
// The fade range of multi-pass polygons for a far distance F: 0.7 F to 0.8 F below 200, else
// 0.3 F to 0.4 F.
void Scene_Vertex_Fog_Range(float far_distance, float& start, float& end);

// Marks the location the camera is in (Render_Camera_Space, when it is a location) used at the
// world storage; Execute calls it every frame. The storage drops a location that nobody used
// for its keep time, and while the camera is inside, no portal into the location need be in
// view to use it: without this the location would go under the camera after the keep time.
void Scene_Keep_Camera_Location();

// The frame's published values (read by the entity drawing and the shadows).
extern float Scene_Far_Distance; // F
extern float Scene_Fog_Start;    // 0.8 F
// Halo fade step of the frame (frame time / 0.2) and the mirror flag (true while a mirror
// image is drawn).
extern float Scene_Halo_Fade_Step;
extern bool Scene_Mirror;
// Glare texture and handedness (+1, or -1 for a mirrored camera) of the pass being drawn.
extern Texture_class* Scene_Pass_Glare_Texture;
extern int Scene_Handedness;
// The camera cell's number in the last walk from the camera (0 when none).
extern uint32_t Scene_Camera_Cell_Bounds;
// Fire tongues and fire smokes drawn this frame (the fire code counts them; Draw shows and
// zeroes them).
extern int Scene_Fire_Tongues;
extern int Scene_Fire_Smokes;
// Switch of world geometry drawing (the world layer's developer key toggles it).
extern bool Scene_Draw_World_Geometry;
// The space whose cells and entities the world pass is drawing now (null outside the pass);
// the light cones draw only the patches that lie on it.
extern Space_class* Scene_Drawing_Space;
// Called by the world pass after the cells of every space it draws, with that space: the
// bullet holes of the space (installed by the effects; null: none are drawn).
extern void (*Scene_Space_Decals)(Space_class* space);
// Called right after Scene_Space_Decals with the same space: the AI network overlay (installed
// by the car AI; null: none).
extern void (*Scene_Space_AI_Overlay)(Space_class* space);

// Counters of one walk of the cells.
struct Scene_Walk_Statistics {
    uint32_t space = 0; // id of the space walked
    int depth = 0;      // portals deep
    int start_cells = 0, cells_tested = 0, cells_visible = 0;
    int links_followed = 0, links_hidden = 0;
    int polygons_drawn = 0;
    int portals_near = 0, portals_far = 0, portals_opened = 0;
    std::string span; // the span buffer's statistics at the end of the walk
};
// "Walk <depth> space <id>: start <n>, tested <n>, visible <n>, links <n> (hidden <n>),
// polygons <n>, portals near <n> far <n> opened <n>; <span statistics>", one line per walk.
std::string Format_Walk_Statistics(const std::vector<Scene_Walk_Statistics>& walks);

// A light whose halo the pass judged this frame: where it stands on the screen (pixels) and
// its depth (0..1). Read by the lens flares and the laser spot.
struct Scene_Flare_Point {
    const Light_class* light = nullptr;
    float x = 0, y = 0, depth = 0;
};

class Render_All_class : public ExecuteObject {
  public:
    // Registers with the current kernel, seeds the frame view (see above), loads the shared
    // textures (OnRenderInit). Sets Render_All.
    Render_All_class();
    ~Render_All_class() override;

    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t, uint32_t, uint32_t, const uint8_t*) override { return false; }
    void OnRenderInit() override;

    // The state that Execute keeps, for the world polygon drawing and the tests.
    bool Day_Flag() const { return day_flag; }
    bool First_Frame() const { return first_frame; }
    const Scene_Lighting& Lighting() const { return lighting; }
    uint32_t Brightness_Grey() const { return brightness_grey; }
    uint32_t Day_Level() const { return day_level; }
    uint32_t Night_Level() const { return night_level; }
    float Far_Factor() const { return far_factor; }
    Span_Buffer* Spans() const { return spans.get(); }
    // The walks of the last Draw, in the order they ended.
    const std::vector<Scene_Walk_Statistics>& Walks() const { return walks; }
    // Draw calls so far (the frames the kernel had this object draw).
    int Frames_Drawn() const { return frames_drawn; }
    // The frame's flare points (Execute empties the list), and the halo visibility 0..1 of a
    // light (0 for a light not judged in the last frame that drew it).
    const std::vector<Scene_Flare_Point>& Flare_Points() const { return flare_points; }
    float Halo_Visibility(const Light_class* light) const;
    // The debug window while "DrawCells" or "DrawPortals" keeps one, else null; and the
    // canvas its views draw through (with the texts of the last frame).
    Debug_Window_class* Debug_Window() const { return debug_window.get(); }
    const Debug_Window_Canvas* Debug_View() const { return debug_canvas.get(); }
    // The render device's texture of a model texture handle (Scene_Model_Texture_Handle),
    // loaded from the current texture manager at first use and kept until this object goes or
    // the render is initialised again; null for no handle or no manager.
    Texture_class* Model_Texture(uint32_t handle);
    // The kept textures the effects draw with: "Laser-Spot.mt" (the laser dot) and "spot.mt"
    // (the light cones); null while not loaded.
    Texture_class* Laser_Spot_Texture() const { return shared_textures[1]; }
    Texture_class* Spot_Texture() const { return shared_textures[3]; }

    struct Pass; // the world pass (scene_pass.cpp)

  private:
    friend struct Pass;
    void Clock_Step();
    // Steps 16 and 19 of the frame: the cell map, the window's life and the statistics.
    void Draw_Debug_Cell_Map();
    void Draw_Debug_Window();
    void Release_Model_Textures();

    bool day_flag = false;
    bool first_frame = true;
    Scene_Lighting lighting;
    uint32_t brightness_grey = 0xFFFFFF, day_level = 0, night_level = 255;
    float far_factor = 1.0f;
    Texture_class* glare_textures[4] = {};
    // "LightMap.mt", "Laser-Spot.mt", "IN_Texture.mt", "spot.mt" (kept loaded).
    Texture_class* shared_textures[4] = {};
    std::unique_ptr<Span_Buffer> spans;
    std::unique_ptr<Pass> pass;
    std::vector<Scene_Walk_Statistics> walks;
    int frames_drawn = 0;
    std::vector<Scene_Flare_Point> flare_points;
    // Halo visibility of the lights and the frame (Frames_Drawn) that last judged them; Execute
    // forgets the lights not judged in the last frame drawn, so a deleted light leaves nothing.
    struct Halo_State {
        float visibility = 0;
        int frame = 0;
    };
    std::unordered_map<const Light_class*, Halo_State> halos;
    std::unique_ptr<Debug_Window_class> debug_window;
    std::unique_ptr<Debug_Window_Canvas> debug_canvas; // over debug_window
    std::unique_ptr<Scene_Cell_Map> cell_map;
    std::vector<Texture_class*> model_textures; // by handle - 1, null until first used
};

// The one instance while it lives, else null.
extern Render_All_class* Render_All;

// Model textures. A texture name gets a 32-bit handle, the same for the same name whatever its
// case (its place in a process-wide table of names, from 1; 0 for no name); the handle's
// texture is the living scene renderer's (Render_All_class::Model_Texture), null without one.
uint32_t Scene_Model_Texture_Handle(const char* name);
const char* Scene_Model_Texture_Name(uint32_t handle); // null for an unknown handle
Texture_class* Scene_Model_Texture(uint32_t handle);

// Installs the builder of the game object's step "  Render_All_class\n", and the services the
// model entities draw with: their shadows (with the game object's and the kernel's making of
// the shadow texture pool), the model library's texture handles and the mesh pipeline's
// textures of those handles.
void Install_Render_All_Step();
// Installs the scene's services to the rest of the game: the sky panorama's question whether
// the AI universe exists (Sky_World), and the render device's zoom factor as the player and the
// robot walker read it (Player_Services, Robot_Services).
void Install_Scene_Services();
