// The scene renderer's frame: clock step, view distances, fog and the camera's pass (see
// render_all.h).
#include "scene/render_all.h"

#include "core/log.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/takt_meter.h"
#include "render/d3d_render_device.h"
#include "render/debug_window.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "render/span_buffer.h"
#include "render/texture_manager.h"
#include "scene/debug_views.h"
#include "scene/scene_pass.h"
#include "shadow/shadow_projector.h"
#include "space/geometry_storage.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "sys/random.h"
#include "world/geometry_storage.h"
#include "world/window_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Decides once per frame whether the 3D scene is drawn, and with which light, distances and fog.
// Execute runs first: it turns the settings' time into light levels through Clock_Step, which puts
// the object on the draw list, and clears the frame's halo state. Draw then works out the
// viewport, the view distances and the far distance, publishes them to the device and to the
// globals below, and hands the camera's space to the pass. The two halves share frames_drawn,
// which Draw raises and Execute uses to forget stale halos. The debug window is released last,
// after the views that draw into it.
float Scene_Far_Distance = 100.0f;
float Scene_Fog_Start = 80.0f;
float Scene_Halo_Fade_Step = 0.0f;
bool Scene_Mirror = false;
Texture_class* Scene_Pass_Glare_Texture = nullptr;
int Scene_Handedness = 1;
uint32_t Scene_Camera_Cell_Bounds = 0;
bool Scene_Draw_World_Geometry = true;
Space_class* Scene_Drawing_Space = nullptr;
void (*Scene_Space_Decals)(Space_class* space) = nullptr;
void (*Scene_Space_AI_Overlay)(Space_class* space) = nullptr;
int Scene_Fire_Tongues = 0;
int Scene_Fire_Smokes = 0;
Render_All_class* Render_All = nullptr;

namespace {

constexpr float HOUR = 3600.0f;
// Must stay twice HOUR: a transition runs from one hour before sunrise or sunset to one hour
// after, and its weight has to reach exactly 1 at the end.
constexpr float TRANSITION = 7200.0f;
constexpr uint32_t FOG_DAY = 0x9090b0, FOG_NIGHT = 0x101012;
constexpr int SPAN_BUFFER_COLUMNS = 128, SPAN_BUFFER_ROWS = 64;
// Tick counter of the frame's drawing; the entity counters are logged every so many frames.
constexpr int SCENE_TAKT_FRAME = 17;
constexpr uint64_t SCENE_COUNTER_LOG_FRAMES = 256;

// The order matters: Laser_Spot_Texture() reads slot 1 and Spot_Texture() reads slot 3. The count
// must match shared_textures and the loop in OnRenderInit.
const char* const SHARED_TEXTURES[] = {"LightMap.mt", "Laser-Spot.mt", "IN_Texture.mt", "spot.mt"};

// Accepts an empty slot. The slot is nulled even when no texture manager lives, so releasing it a
// second time does nothing.
void Release_Handle(Texture_class*& handle) {
    if (handle && Current_Texture_Manager)
        Current_Texture_Manager->Release_Texture(handle);
    handle = nullptr;
}

// Truncates rather than rounds: 0.5 gives 127.5 and so 127. The clamping comes before the
// conversion because a negative or too large float has no defined value as an unsigned integer.
uint32_t Level(float weight) {
    const float v = 255.0f * weight;
    return v <= 0 ? 0u : v >= 255 ? 255u : uint32_t(v);
}

// The debug oriented boxes the device queued, oldest first; the queue is emptied.
void Draw_Debug_Boxes(RenderDevice& device) {
    if (device.debug_boxes.empty())
        return;
    device.Reset_Object_Transform();
    for (const OrientedBox3D& box : device.debug_boxes)
        Draw_Wire_Oriented_Box(box, device, SCENE_DEBUG_BOX_COLOR);
    device.debug_boxes.clear();
}

} // namespace

// The weights f and m climb from 0 to 1 over the two hours centred on sunrise and sunset. With
// sunrise at 21600, t = 19800 gives f = 1800 / 7200 = 0.25: day 0.25, night 0.75, brightness 0.75.
// Brightness dips to 0.5 at sunrise itself and rises again, without a jump where the day flag
// changes. The chain of tests expects sunrise plus an hour to come no later than sunset minus an
// hour.
Scene_Lighting Scene_Lighting_At(float t, float sunrise, float sunset) {
    const float f = (t - (sunrise - HOUR)) / TRANSITION;
    const float m = (t - (sunset - HOUR)) / TRANSITION;
    Scene_Lighting l;
    auto set = [&](bool day, int phase, float dw, float nw, float b) {
        l.day = day, l.phase = phase, l.day_weight = dw, l.night_weight = nw, l.brightness = b;
    };
    if (t < sunrise - HOUR)
        set(false, 0, 0, 1, 1);
    else if (t < sunrise)
        set(false, 1, f, 1 - f, 1 - f);
    else if (t < sunrise + HOUR)
        set(true, 1, f, 1 - f, f);
    else if (t < sunset - HOUR)
        set(true, 2, 1, 0, 1);
    else if (t < sunset)
        set(true, 3, 1 - m, m, 1 - m);
    else if (t < sunset + HOUR)
        set(false, 3, 1 - m, m, m);
    else
        set(false, 0, 0, 1, 1);
    return l;
}

// The zoom z stretches each distance and must not be zero, since several results are reciprocals.
// With z = 2 the model fade runs from 80 to 100 and its inverse is 1 / 20 = 0.05. The LOD factor
// shrinks as z grows, and human_ratio leaves z out because it would cancel.
Frame_View_Distances Scene_View_Distances_For(bool day, float z) {
    const GameSettings& s = Settings();
    Frame_View_Distances v;
    v.model_fade_start = 40 * z, v.model_fade_end = 50 * z;
    v.model_fade_inverse = 1 / (v.model_fade_end - v.model_fade_start);
    v.lod_factor = 1 / (s.LODDistanceMultiplier * z);
    v.glare_distance = s.ReflectionGlareDistance * z;
    v.glare_fade_start = s.ReflectionGlareFadePart * s.ReflectionGlareDistance * z;
    // Needs a ReflectionGlareFadePart other than 1; at 1 the fade would have no length and this
    // would divide by zero.
    v.glare_inverse = 1 / (v.glare_distance - v.glare_fade_start);
    const float night = day ? 1.0f : 0.7f;
    v.model_view_distance = s.MMVD * z * night;
    v.car_view_distance = s.CarMMVD * z * night;
    v.human_view_distance = s.HumanMMVD * z * night;
    v.human_in_car_view_distance = s.HumanInCarMMVD * z * night;
    v.human_ratio = s.HumanMMVD / s.HumanInCarMMVD;
    // Builds on the distance already cut for night, so both reductions apply: an MMVD of 100 at
    // zoom 1 gives a shadow range of 70 by day, but 70 * 0.5 = 35 by night.
    v.shadow_range = v.model_view_distance * (day ? 0.7f : 0.5f);
    v.shadow_inverse = 1 / v.shadow_range;
    return v;
}

float Scene_Far_Target(float v, bool day) {
    const float a = day ? 2.0f : 1.0f, b = day ? 1.0f : 0.8f;
    if (v <= 3)
        return b;
    if (v >= 30)
        return a;
    // Halfway, at v = 16.5, the fraction is 13.5 / 27 = 0.5: 1.5 by day and 0.9 by night. A
    // negative speed, moving backwards, has already returned the rest value.
    return b + (v - 3) / 27 * (a - b);
}

// The min and max stop the step from overshooting the target. The zoom floor comes last and is not
// limited by max_step: with zoom 4 a factor of 1.5 jumps to 4 at once, but after the zoom returns
// to 1 it comes down by only max_step a frame.
float Scene_Far_Factor_Step(float current, float target, float max_step, float zoom) {
    if (current < target)
        current = std::min(target, current + max_step);
    else if (current > target)
        current = std::max(target, current - max_step);
    return current < zoom ? zoom : current;
}

// The range jumps at the limit: just below 200 it is about 140 to 160, while at exactly 200 it is
// 60 to 80.
void Scene_Vertex_Fog_Range(float far_distance, float& start, float& end) {
    const bool near = far_distance < 200;
    start = far_distance * (near ? 0.7f : 0.3f);
    end = far_distance * (near ? 0.8f : 0.4f);
}

std::string Format_Walk_Statistics(const std::vector<Scene_Walk_Statistics>& walks) {
    std::string out;
    char line[400];
    for (const Scene_Walk_Statistics& w : walks) {
        std::snprintf(line, sizeof line,
                      "Walk %d space %u: start %d, tested %d, visible %d, links %d (hidden %d), "
                      "polygons %d, portals near %d far %d opened %d; %s\n",
                      w.depth, w.space, w.start_cells, w.cells_tested, w.cells_visible,
                      w.links_followed, w.links_hidden, w.polygons_drawn, w.portals_near,
                      w.portals_far, w.portals_opened, w.span.c_str());
        out += line;
    }
    return out;
}

// Members are built in declaration order, so the pass is constructed before walks, flare_points
// and halos exist. Its constructor may keep the reference to this object but must not use those
// members.
Render_All_class::Render_All_class()
    : ExecuteObject(RENDER_ALL_PRIORITY, RENDER_ALL_NAME), pass(std::make_unique<Pass>(*this)) {
    Set_Draw_Order(RENDER_ALL_DRAW_ORDER);
    const GameSettings& s = Settings();
    // The frame view until a camera writes it: the start point, facing PlayerAngle. Columns:
    // forward, left, up (the render device's camera form).
    const float c = std::cos(s.PlayerAngle), n = std::sin(s.PlayerAngle);
    Render_Camera_Position = Vector3D(s.PlayerX, s.PlayerY, s.PlayerZ);
    // An angle of 0 looks along +x with +y to the left; a quarter turn looks along +y with -x to
    // the left.
    Render_Camera_Orientation =
        Matrix3D::From_Columns(Vector3D(c, n, 0), Vector3D(-n, c, 0), Vector3D(0, 0, 1));
    Render_Camera_Velocity = Vector3D();
    // Set before OnRenderInit, so that code reached from there already finds the living renderer.
    Render_All = this;
    OnRenderInit();
}

Render_All_class::~Render_All_class() {
    // A renderer made later may have taken over the global; its pointer must survive the
    // destruction of this one.
    if (Render_All == this)
        Render_All = nullptr;
    for (Texture_class*& t : glare_textures)
        Release_Handle(t);
    for (Texture_class*& t : shared_textures)
        Release_Handle(t);
    // Runs in the destructor's body, while the pass still exists; the members are destroyed only
    // afterwards.
    pass->Release_Detail_Textures();
    Release_Model_Textures();
    // The kernel's destruction deletes this object: the shadow pool goes with it.
    Shadow_Pool_Free();
}

void Render_All_class::OnRenderInit() {
    // The game object makes the pool before the scene renderer, and the kernel's
    // re-initialisation makes it anew after every object's OnRenderInit (Install_Render_All_Step):
    // a renderer made without a game object (tools, tests) makes its own while "Shadows" is on
    // (without a pool the projectors draw no silhouettes).
    if (Settings().Shadows && !Shadow_Pool_Exists())
        Shadow_Pool_Create();
    // The model textures are loaded again as they are drawn.
    Release_Model_Textures();
    // Without a manager the texture slots keep what they held, which is null during construction,
    // and the detail textures are not loaded.
    if (!Current_Texture_Manager)
        return;
    for (int i = 0; i < 4; ++i) {
        // This method runs again when the render is initialised anew, so the old reference is
        // given back before the slot is overwritten.
        Release_Handle(shared_textures[i]);
        shared_textures[i] = Current_Texture_Manager->Get_Texture(SHARED_TEXTURES[i], 0);
    }
    pass->Load_Detail_Textures();
    for (int i = 0; i < 4; ++i) {
        Release_Handle(glare_textures[i]);
        glare_textures[i] =
            Current_Texture_Manager->Get_Texture(Settings().ReflectionGlareTexture[i].Text(), 0);
    }
}

void Render_All_class::Clock_Step() {
    const GameSettings& s = Settings();
    lighting = Scene_Lighting_At(s.StartTime, s.SunRise, s.SunSet);
    const uint32_t b = Level(lighting.brightness);
    // Copies the level into the three colour channels: 127 (0x7F) becomes 0x7F7F7F.
    brightness_grey = b | b << 8 | b << 16;
    day_level = Level(lighting.day_weight);
    night_level = Level(lighting.night_weight);
    Base_server* kernel = Kernel();
    // day_flag still holds the previous step's value here. It starts false, so a game that begins
    // by day flips on its first step and is not drawn until the next; first_frame keeps that start
    // from counting as a real change.
    if (lighting.day == day_flag) {
        if (kernel)
            kernel->Add_To_Draw_List(this);
    } else if (!first_frame) {
        if (!lighting.day)
            if (CWindowManager* windows = Window_Manager())
                windows->Switch_Lit_At_Random(sys::Global_Random(), SCENE_LIT_WINDOW_FRACTION);
    }
    day_flag = lighting.day;
    first_frame = false;
}

void Scene_Keep_Camera_Location() {
    Space_class* space = Render_Camera_Space;
    Geometry_Storage_class* storage = Geometry_Storage();
    if (!space || !storage || space->Get_Kind() != SPACE_KIND_AREA)
        return;
    // The returned space is ignored; the call is made for the stamp it leaves.
    storage->Get_Location_Space(space->id, STORAGE_STAMP_USED);
}

void Render_All_class::Execute(float frame_time) {
    // Every frame, also while paused or while the scene is not drawn.
    Scene_Keep_Camera_Location();
    const World_Geometry_Storage* storage = global_geometry_storage;
    const bool switching = storage && (storage->lightmap_flags & STORAGE_LIGHTMAPS_SWITCHING);
    const Base_server* kernel = Kernel();
    const bool paused = Main_Menu_Open || (kernel && kernel->Paused());
    // Skipping Clock_Step also keeps the object off the draw list, because nothing else in this
    // file adds it. The halo reset below still runs.
    if (!switching && !paused)
        Clock_Step();
    // A full fade takes 0.2 units of frame time: a frame of 0.02 gives a step of 0.1, so ten such
    // frames.
    Scene_Halo_Fade_Step = frame_time / 0.2f;
    flare_points.clear();
    // After draw 12, halos judged in draw 12 stay and those last judged in draw 11 go. While the
    // scene is not drawn the counter stands still, so a pause forgets none of the current halos.
    std::erase_if(halos, [&](const auto& h) { return h.second.frame < frames_drawn; });
    Scene_Mirror = false;
}

void Render_All_class::Draw() {
    ++frames_drawn;
    // The frame's drawing begins: what the last frame drew is no longer drawn.
    Model_Entity_class::Begin_Drawing();
    if (debug_canvas)
        debug_canvas->End_Frame(); // left open by a frame that threw
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    const GameSettings& s = Settings();
    Takt_Start(SCENE_TAKT_FRAME);
    device->frame_stats = Render_Frame_Statistics{};
    const float zoom = device->zoom_factor;
    const Camera_State& cam = device->Camera();
    const Scene_Viewport view =
        Scene_Viewport_For(*device, float(s.ScreenWidth), float(s.ScreenHeight));
    device->Set_Viewport(view.x0, view.y0, view.x1, view.y1, cam.center_x, cam.center_y, cam.aspect,
                         view.field_of_view);
    device->Set_Camera(Render_Camera_Position, Render_Camera_Orientation);

    // Fog and distances follow the settings' IsDay, whereas the light levels come from the day
    // flag that Clock_Step derives from the time.
    const bool day = s.IsDay != 0;
    uint32_t fog = day ? FOG_DAY : FOG_NIGHT;
    if (device->color_override_on)
        fog = device->color_override & 0xFFFFFF;
    // An override of 0x00FF8000 gives fog 0xFF8000 and flat colour 0xFFFF8000, its top byte forced
    // to full. Without an override the flat colour is plain white.
    pass->flat_color =
        device->color_override_on ? (device->color_override | 0xFF000000u) : 0xFFFFFFFFu;

    Frame_View = Scene_View_Distances_For(day, zoom);
    // The model entities' range test reaches this far beyond their radius.
    Entity_Services().range_margin = s.MMVD * zoom;
    const Vector3D forward = Render_Camera_Orientation.Column(0);
    // Only motion along the view direction counts: sliding sideways adds nothing, and reversing
    // gives a negative speed that is treated as rest.
    const float speed = Render_Camera_Velocity.Dot(forward);
    // Without a kernel the step is 0, so the far factor holds its value unless the zoom floor
    // raises it.
    const float step = Kernel() ? Kernel()->Frame_Time() : 0.0f;
    far_factor = Scene_Far_Factor_Step(far_factor, Scene_Far_Target(speed, day), step, zoom);
    const float F = s.FarPlane * far_factor;
    Scene_Far_Distance = F;
    Scene_Fog_Start = 0.8f * F;

    float fade0, fade1;
    Scene_Vertex_Fog_Range(F, fade0, fade1);
    device->Set_Vertex_Fog_Range(fade0, fade1);
    const uint32_t fog_flags = (Scene_Far_Fog ? 2u : 0u) | (Scene_Far_Transparent ? 1u : 0u);
    device->Set_Fog(fog_flags, 0.8f * F, F, fog);
    device->Set_Depth_Scale(10, 500);

    Space_class* space = Render_Camera_Space;
    if (!space && global_geometry_storage)
        space = global_geometry_storage->Root_Space();

    if (!spans)
        spans = std::make_unique<Span_Buffer>(SPAN_BUFFER_COLUMNS, SPAN_BUFFER_ROWS);
    spans->Begin_Frame(F, *device);

    // The plane stands F ahead of the eye and moves with it: a camera at x = 10 looking along +x
    // with F = 300 gives a plane distance of 310.
    const Plane3D far_plane{forward, forward.Dot(Render_Camera_Position) + F};
    device->Set_Clip_Planes(0, nullptr, nullptr, &far_plane);
    walks.clear();
    pass->Begin_Frame(*device, far_plane, zoom);
    if (space)
        pass->Draw_Space(space);
    // Called even when there was no space to draw, so that each Begin_Frame is matched.
    pass->End_Frame();
    device->frame_stats.polygons = 0;

    if (s.DebugInfo) {
        // Whole seconds are split into hours, minutes and seconds: 49530 shows as 13:45:30.
        const int t = int(s.StartTime);
        // "Moscow time" in the Windows-1251 code page.
        char text[96];
        std::snprintf(text, sizeof text,
                      "\xcc\xee\xf1\xea\xee\xe2\xf1\xea\xee\xe5 \xe2\xf0\xe5\xec\xff: "
                      "%2.2d:%2.2d:%2.2d.",
                      t / 3600, t / 60 % 60, t % 60);
        device->Draw_Text(300, 0, text, false, nullptr);
    }
    Draw_Debug_Boxes(*device);
    if (s.DebugInfo) {
        char text[96];
        std::snprintf(text, sizeof text, "%x bounds %d shadows %d", Scene_Camera_Cell_Bounds,
                      Live_Entity_Count(), Shadow_Projector_Count());
        device->Draw_Text(20, 200, text, false, nullptr);
        if (Kernel() && Kernel()->Frame_Counter() % SCENE_COUNTER_LOG_FRAMES == 0)
            Log_Entity_Counters();
    }
    if (s.Draw_Cells)
        Draw_Debug_Cell_Map();
    // Closes the count opened after the device check; the early return comes before the start, so
    // it leaves no count open. The counter texts and the debug window below are not measured.
    Takt_Stop(SCENE_TAKT_FRAME);
    char counters[48];
    std::snprintf(counters, sizeof counters, "FireTongues: %i", Scene_Fire_Tongues);
    device->Draw_Text(10, 230, counters, true, nullptr);
    std::snprintf(counters, sizeof counters, "FireSmokes: %i", Scene_Fire_Smokes);
    device->Draw_Text(10, 240, counters, true, nullptr);
    Scene_Fire_Tongues = Scene_Fire_Smokes = 0;
    Draw_Debug_Window();
}

Scene_Viewport Scene_Viewport_For(const RenderDevice& device, float width, float height) {
    Scene_Viewport v;
    v.x1 = width, v.y1 = height;
    if (!device.zoom_view)
        return v;
    const Camera_State& cam = device.Camera();
    const float hw = width * device.zoom_width_fraction * 0.5f;
    // The half height is taken from the screen width, not the height. With width 800, width
    // fraction 0.5, height ratio 0.3 and aspect 1, the frame is 400 by 240 pixels.
    const float hh = width * device.zoom_height_ratio * cam.aspect * 0.5f;
    // Each edge is clamped on its own, so a frame near the border gets smaller instead of being
    // pushed inward: a centre at x = 100 with half width 200 gives 0 to 300. The field of view
    // below does not take this cut into account.
    v.x0 = std::max(cam.center_x - hw, 0.0f), v.y0 = std::max(cam.center_y - hh, 0.0f);
    v.x1 = std::min(cam.center_x + hw, width), v.y1 = std::min(cam.center_y + hh, height);
    v.field_of_view = SCENE_FIELD_OF_VIEW * device.zoom_width_fraction / device.zoom_factor;
    return v;
}

void Render_All_class::Draw_Debug_Cell_Map() {
    if (!debug_canvas)
        return;
    // Made at first use and kept between frames; Draw_Debug_Window drops it when both debug views
    // are off.
    if (!cell_map)
        cell_map = std::make_unique<Scene_Cell_Map>();
    debug_canvas->Begin_Frame();
    Span_Buffer::Draw_Cell_Map(*debug_canvas, cell_map->Classify(global_geometry_storage));
}

void Render_All_class::Draw_Debug_Window() {
    const GameSettings& s = Settings();
    if (!s.Draw_Cells && !s.Draw_Portals) {
        // The canvas draws through a reference to the window, so it has to go first.
        debug_canvas.reset();
        debug_window.reset();
        cell_map.reset();
        return;
    }
    if (!debug_window) {
        debug_window = std::make_unique<Debug_Window_class>();
        debug_window->Get_Window();
        debug_canvas = std::make_unique<Debug_Window_Canvas>(*debug_window);
        // Opens a frame at once, so that the End_Frame below has one to close even if neither view
        // has drawn into the new window.
        debug_canvas->Begin_Frame();
    }
    if (s.Draw_Portals && spans) {
        debug_canvas->Begin_Frame();
        spans->Draw_Statistics(*debug_canvas);
    }
    debug_canvas->End_Frame();
}
