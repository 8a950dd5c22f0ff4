// RenderDevice: the one drawing interface of the game.
//
// Every part of the program that draws goes through the one instance named by Render_Device,
// which the game object sets when it creates the device and clears when it deletes it. This
// base class holds everything that does not need the drawing device: viewport and projection,
// camera, object and screen transforms, projection of points and vertices, clip planes and the
// plane tests, polygon clipping, fog colour arithmetic, the full-screen viewport switch, the
// clip-state stack, the render-state memory and the wire-frame debug shapes. D3DRenderDevice
// (d3d_render_device.h) drives our drawing device (sys/gpu) and adds start-up, primitives,
// presentation, screenshots, gamma, debug text and surface locks. Operations that need the
// drawing device do nothing (or return 0 / null) in the base.
//
// Textures: the device holds (and deletes) the texture manager through Render_Texture_Link, the
// few operations it needs of it. Texture handles are Texture_class pointers the device never
// looks into.
//
// Threading: main thread only; nothing is guarded.
#pragma once

#include "core/bounds.h"
#include "core/darray.h"
#include "core/math3d.h"
#include "core/string_class.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/draw2d.h"
#include "render/polygon.h"
#include "render/render_state.h"
#include "sys/gpu/gpu.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the render device needs of the texture manager (D3DRenderDevice wraps its
// D3DTextureManager in one; tests give their own).
class Render_Texture_Link {
  public:
    virtual ~Render_Texture_Link() = default;
    // The drawing-device texture current on a stage (null when none). Asked before every draw;
    // never kept.
    virtual gpu::Texture* Stage_Gpu_Texture(int stage) = 0;
    // A new drawing device replaces the old one (render re-initialisation); every texture of
    // the old device is given up before it is deleted.
    virtual void Attach_Device(gpu::Device* device) = 0;
    // Makes the texture current on stage 0 or 1 (null clears the stage).
    virtual void Set_Stage_Texture(Texture_class* texture, int stage) = 0;
    // True when the texture's pixel format has alpha (ARGB1555, ARGB4444); false for null.
    virtual bool Texture_Has_Alpha(const Texture_class* texture) = 0;
    // The texture's batch slot (0 = none), kept by the device between batch openings.
    virtual uint16_t& Texture_Batch_Index(Texture_class* texture) = 0;
    // Once per frame, after the picture was presented.
    virtual void Begin_Frame() = 0;
};

// An ellipsoid seen on the screen (Compute_Ellipsoid_Outline): three axes with radii in, the
// screen half extents and shear out.
struct Ellipsoid_Outline {
    Vector3D center;
    Vector3D axes[3]; // unit axes in world space
    float radii[3] = {1, 1, 1};
    float half_x = 0, half_y = 0, shear = 0; // results, pixels at depth 1
};

// Per-frame counters (zeroed by Begin_Frame).
struct Render_Frame_Statistics {
    int polygons = 0;       // polygons submitted to the drawers
    int clip_calls = 0;     // clip calls that ran
    int prepared = 0;       // mesh polygons prepared
    int culled = 0;         // polygons clipped away
    int plane_tests = 0;    // box and sphere tests
    int world_polygons = 0; // world polygons drawn
    int triangles = 0;      // triangles handed to the drawing device
    int batches = 0;        // batches drawn
    uint32_t screenshot_ms = 0;
};

// Called when the vertex-cache stamp wraps, so that holders of stamped vertices reset theirs
// (the file manager's loaded objects, the sky dome).
typedef void (*Vertex_Stamp_Wrap_Callback)(void* context);

class RenderDevice {
  public:
    RenderDevice();
    virtual ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    void Reset();
    void Set_Viewport(float x0, float y0, float x1, float y1, float center_x, float center_y,
                      float aspect, float fov);
    // Orientation columns: forward, left, up; made orthonormal, a mirrored one (a reflection)
    // staying mirrored.
    void Set_Camera(const Vector3D& position, const Matrix3D& orientation);
    void Set_Camera_Look_At(const Vector3D& eye, const Vector3D& target, const Vector3D& up);
    void Set_Object_Transform(const Vector3D& position, const Matrix3D& orientation);
    void Reset_Object_Transform();
    // Vertices (x, y, 1) land on pixel (x, y).
    void Set_Screen_Transform();
    // Vertices (x, y, 1) of a virtual 640 x 480 screen land on the real screen ("ScreenWidth" x
    // "ScreenHeight").
    void Set_Screen_Transform_640x480();
    void Set_Object_Transform_Relative(const Vector3D& position, const Matrix3D& orientation);
    // Throws "too many planes" for more than 64 planes (the active list is left empty).
    void Set_Clip_Planes(int count, const Plane3D* planes, const Plane3D* near_plane,
                         const Plane3D* far_plane);
    void Set_Clip_Planes(const Clip_Plane_List& list) {
        Set_Clip_Planes(list.count, list.planes, list.near_plane, list.far_plane);
    }
    void Reset_Render_State();
    void Begin_Frame();
    void End_Frame();
    virtual void Begin_Scene() {}
    virtual void End_Scene_And_Present() {}
    virtual void Flip_To_GDI() {}
    virtual void Set_Gamma(float level) {}
    void Transform_To_Camera(const Vector3D& in, Vector3D& out) const;
    void Screen_To_World_Direction(float x, float y, Vector3D& out) const;
    // Screen position (x, y, depth 1 - n / Z) and F / Z; -1 and (0, 0, -1) at or behind the
    // near distance.
    float Project_Point(const Vector3D& point, Vector3D& out) const;
    void Unproject_Point(const Vector3D& screen, Vector3D& out) const;
    // Fills the screen fields of a vertex (the caller stamps it).
    void Transform_Vertex(Device_Vertex& vertex) const;
    float Depth_To_Z(float depth) const;
    float Z_To_Depth(float z) const;
    // Box: six floats min x, min y, min z, max x, max y, max z. The mask gains the planes the
    // volume lies wholly inside; false when it is wholly outside one plane.
    bool Box_In_Clip_Planes(const float* box, uint64_t& mask);
    bool Sphere_In_Clip_Planes(const Sphere3D& sphere, uint64_t& mask);
    // The same for a sphere in camera space (right, up, depth) against the camera-space planes.
    bool Sphere_In_Clip_Planes_2(const Sphere3D& sphere, uint64_t& mask);
    bool Box_In_World_Clip_Planes(const float* box, uint64_t& mask);
    bool Sphere_In_World_Clip_Planes(const Sphere3D& sphere, uint64_t& mask);
    // Rectangle x0, y0, x1, y1 in pixels; colour four floats 0..255 or null (white).
    virtual void Draw_Rect_2D(const float* rect, float depth, const float* color) {}
    void Draw_Point_2D(const Screen_Vertex_2D& point, float half_size, double turn,
                       const float* color);
    void Compute_Ellipsoid_Outline(Ellipsoid_Outline& outline) const;
    void Draw_Ellipsoid_Outline_2D(const Ellipsoid_Outline& outline, const Screen_Vertex_2D& point,
                                   float scale, const float* color);
    // Vertices whose x, y, depth hold world points: projected, then drawn as a screen polygon
    // (nothing when a vertex does not project).
    void Draw_Polygon_Projected(const Screen_Vertex_2D* vertices, int count);
    virtual void Draw_Polygon_2D(const Screen_Vertex_2D* vertices, int count) {}
    virtual void Draw_Polygon_2D_List(const DArray<Screen_Vertex_2D*>& vertices) {}
    void Draw_Line_2D(const Screen_Vertex_2D& from, const Screen_Vertex_2D& to, float width,
                      float unused, const float* color);
    virtual void Draw_Line_3D(const Vector3D& from, const Vector3D& to, const float* color);
    virtual void Draw_Line_Screen(const Vector3D& from, const Vector3D& to, const float* color) {}
    void Draw_Pyramid_3D(const Vector3D& point, float size, float height, const float* color);
    // Colour: three floats red, green, blue, or null.
    virtual void Draw_Text(int x, int y, const char* text, bool font, const float* color) {}
    void Draw_Triangle_3D(const float* xy, float z, const float* color);
    void Draw_Ring_3D(const Vector3D& center, const Vector3D& normal, float inner, float outer,
                      const float* color);
    void Draw_Cone_Toward(const Vector3D& apex, const Vector3D& direction, float half_angle,
                          float slant, const float* color);
    void Draw_Cone_3D(const Vector3D& apex, const Vector3D& axis, float half_angle,
                      const float* color);
    virtual uint8_t* Lock_Surface(int& pitch, int surface) { return nullptr; }
    virtual void Unlock_Surface(int surface) {}
    virtual uint8_t* Lock_Z_Buffer(int& pitch, bool write, int& depth_bits) { return nullptr; }
    virtual void Unlock_Z_Buffer() {}
    virtual void Draw_Image(const Image_Pixels& image, int source_x, int source_y, int target_x,
                            int target_y, int width, int height, int surface) {}
    virtual void Draw_Image_16(const Image_Pixels& image, int target_x, int target_y, int width,
                               int height, int surface) {}
    virtual void Draw_Image_Keyed(const Image_Pixels& image, int target_x, int target_y, int width,
                                  int height, int surface) {}
    virtual int Get_Screen_Width() const { return 0; }
    virtual int Get_Screen_Height() const { return 0; }
    void Set_Render_State(const Render_State_Record& record);
    virtual void Set_Z_Mode(int mode);
    virtual void Set_Fog_Mode(int mode);
    virtual void Set_Texture_Blend(int mode);
    virtual void Set_Alpha_Blend(int mode);
    virtual void Set_Alpha(float alpha);
    virtual void Set_Texture(Texture_class* texture, int stage);
    virtual void Set_Texture_Rect(float u0, float v0, float u1, float v1);
    virtual void Set_Texture_Address(uint32_t flags, int stage);
    // The drawing device's fill mode (wireframe: the developer view) and alpha-test switch.
    void Set_Wireframe(bool on) {
        gpu_state.fill = on ? gpu::Fill_Mode::Wireframe : gpu::Fill_Mode::Solid;
    }
    void Set_Alpha_Test(bool on) { gpu_state.alpha_test = on; }
    // Each non-null byte replaces that channel of the colour override; returns its switch.
    virtual bool Set_Specular_Color(const uint8_t* red, const uint8_t* green, const uint8_t* blue);
    void Set_Brightness(float level);
    virtual void Set_Fog(uint32_t flags, float start, float end, uint32_t color) {}
    virtual void Set_Vertex_Fog_Range(float start, float end) {}
    virtual void Set_Depth_Scale(float distance, float scale) {}
    void Begin_Full_Screen_Viewport();
    void End_Full_Screen_Viewport();
    // Clips a mesh polygon against the active object-space planes (flags: Prepare_Flag).
    Mesh_Polygon_Node* Prepare_Polygon(Mesh_Polygon_Node* polygon, uint32_t flags, uint64_t* mask,
                                       const Sphere3D* sphere);
    // generators: null-terminated list, one per texture-coordinate set; layers: flags & 0xFF.
    virtual void Draw_World_Polygon(Mesh_Polygon_Node* polygon,
                                    const Planar_Generator* const* generators,
                                    const World_Layer* layers, uint32_t flags) {}
    // Clips a convex ring against the active object-space planes; attribute_mask selects the
    // attributes interpolated at crossings. Null when nothing is left.
    Vertex_Ring_Node* Clip_Polygon(Vertex_Ring_Node* ring, uint32_t attribute_mask,
                                   const uint64_t* mask);
    virtual int Draw_Polygon(Vertex_Ring_Node* ring, const Polygon_Format& format,
                             uint32_t address_flags) {
        return 0;
    }
    virtual void Flush_Polygons(bool draw_all) {}
    virtual void Draw_Sorted_Polygons(Texture_class* glare_texture) {}
    Clip_State_Record* Push_Clip_State();
    void Pop_Clip_State(Clip_State_Record* record);

    // ---- operations outside the table --------------------------------------------------

    // The view aids' zoom: the zoom factor, and the zoomed frame's width fraction and height
    // ratio; the zoomed frame is shown while the factor differs from 1.
    void Set_Zoom_View(float zoom, float width_fraction, float height_ratio);

    void Invalidate_Vertex_Caches();
    void Set_Vertex_Stamp_Wrap_Callback(Vertex_Stamp_Wrap_Callback callback, void* context);
    // Infravision colour at a distance (0..255 per channel).
    void Get_Fog_Color(float distance, float& red, float& green, float& blue) const;
    // One plane only (the world pass's fog-start plane): clips, or splits keeping both halves
    // (the outside half is returned through `polygon`).
    Mesh_Polygon_Node* Clip_Mesh_Polygon_Once(Mesh_Polygon_Node* polygon, const Plane3D& plane,
                                              uint32_t flags);
    Mesh_Polygon_Node* Split_Mesh_Polygon(Mesh_Polygon_Node*& polygon, const Plane3D& plane,
                                          uint32_t flags);

    // The texture manager (owned). Set_Texture_Link replaces (and deletes) the one held;
    // Take_Texture_Link gives it up (render re-initialisation keeps textures).
    void Set_Texture_Link(std::unique_ptr<Render_Texture_Link> link);
    std::unique_ptr<Render_Texture_Link> Take_Texture_Link();
    Render_Texture_Link* Texture_Link() const { return texture_link.get(); }

    // ---- read-only views for callers and tests -----------------------------------------

    const Camera_State& Camera() const { return camera; }
    int Active_Plane_Count() const { return active_count; }
    // The given (or side) planes, which come first in the active list; the near and far
    // planes follow them.
    int Given_Plane_Count() const { return explicit_count; }
    uint64_t All_Planes_Mask() const { return all_planes_mask; }
    const Plane3D& Active_World_Plane(int i) const { return *active[i]; }
    const Plane3D& Object_Plane(int i) const { return object_planes[i]; }
    const Plane3D& View_Plane(int i) const { return view_planes[i]; }
    int Clip_States_In_Use() const { return clip_states_in_use; }
    const Render_State_Record& Current_State() const { return current; }
    uint32_t Alpha_Byte() const { return alpha_byte; }
    // Drawing-device state as the modes have set it, and the number of mode rows applied to it
    // (a row is applied only when a mode changes).
    const gpu::Render_State& Gpu_State() const { return gpu_state; }
    uint64_t State_Changes() const { return state_changes; }
    uint32_t Brightness_Grey() const { return brightness_grey; }
    // Whether the drawing device mirrors textures by the address flags itself (else the world
    // draws the textures' doubled variants).
    bool Device_Can_Mirror() const { return can_mirror; }

    // ---- fields other parts read or write directly ---------------------------------------

    uint32_t vertex_stamp = 0;
    uint32_t frame_stamp = 0;
    uint32_t color_override = 0xFF000000; // specular colour of world polygons (0xAARRGGBB)
    bool color_override_on = false;
    uint8_t scene_suspended = 0; // set by the video player while a full-screen video plays
    uint8_t screenshot_request = 0;
    String_class screenshot_name; // used once when not empty
    uint8_t video_capture = 0;
    int screenshot_counter = 1;
    int video_frame_counter = 0;
    int frames_skipped = 0;
    int client_origin_x = 0, client_origin_y = 0;
    uint8_t infravisor = 0;
    // The zoom view of the binoculars and the telescopic sight (Set_Zoom_View): the zoom
    // factor (1 without zoom), whether the zoomed frame is shown, its width as a fraction of
    // the screen width and its height as a fraction of the screen width before the aspect.
    float zoom_factor = 1.0f;
    bool zoom_view = false;
    float zoom_width_fraction = 1.0f, zoom_height_ratio = 1.0f;
    // Debug oriented boxes queued for the scene renderer's next frame, which draws them oldest
    // first and empties the queue.
    std::vector<OrientedBox3D> debug_boxes;
    Render_Frame_Statistics frame_stats;
    float brightness = 1.0f;

    // Fog (Set_Fog): flags bit 0 far transparency, bit 1 far fog colour; colour 0x00RRGGBB.
    uint32_t fog_flags = 0;
    uint32_t fog_color = 0x808080;
    float fog_inverse_start = -10000.0f;
    float fog_k = 0.0f, fog_end = 0.0f; // fog(r) = k - end k r
    // Vertex fog range of multi-pass polygons and depth scale of darkening polygons.
    float fade_inverse_start = -10000.0f;
    float fade_k = 0.0f, fade_end = 0.0f;
    float darkness_scale = 0.0f, darkness_offset = 0.0f; // darkness(r) = scale r - offset

    // Infravision constants.
    float infra_start = 25.0f, infra_end = 40.0f, infra_density = 0.0f;
    float infra_tint[3] = {10, 255, 10};
    float infra_near[3] = {10, 10, 255};
    float infra_far[3] = {255, 10, 10};
    uint32_t infra_start_packed = 0;
    float infra_start_color[3] = {0, 0, 0};

    // Locks of the back buffer, the front buffer and the depth buffer.
    Surface_Lock locks[3];

    // Viewport copy taken at Begin_Frame for the vertex transform.
    float frame_left = 0, frame_right = 640, frame_top = 0, frame_bottom = 480;
    float frame_near = 20.0f;

  protected:
    // Hooks of the drawing device: state changes are applied by it before a draw.
    void Update_Side_Normals();
    void Recompute_Focal();
    void Invalidate_Object_Transform();
    void Build_Object_Planes(bool identity_rotation);
    void Clip_Mesh_Plane(Mesh_Polygon_Node*& polygon, const Plane3D& plane, uint32_t flags,
                         bool& removed);

    // Clears the lock records (the drawing device also ends its locks).
    virtual void Release_Locks();
    bool Stage0_Has_Alpha() const;

    Camera_State camera;
    // Depth constants applied by Set_Viewport (the drawing device overrides them).
    float default_near = 20.0f, default_far = 0.05f;
    float default_depth_a = 65535.0f, default_depth_b = 10.0f;

    // Active planes: given (or side) planes, then near, then far.
    Plane3D world_planes[MAX_CLIP_PLANES];
    Plane3D near_plane, far_plane;
    int explicit_count = 0;
    uint32_t extra_flags = 0; // bit 0 near, bit 1 far
    const Plane3D* active[MAX_CLIP_PLANES + 2] = {};
    int active_count = 0;
    uint64_t all_planes_mask = 0;
    Plane3D view_planes[MAX_CLIP_PLANES];
    Plane3D object_planes[MAX_CLIP_PLANES];
    Box_Index_Triple world_triples[MAX_CLIP_PLANES];
    Box_Index_Triple object_triples[MAX_CLIP_PLANES];

    // Clip-state pool: blocks of 16 records, a free list.
    std::vector<std::unique_ptr<Clip_State_Record[]>> clip_blocks;
    int clip_block_used = 16;
    Clip_State_Record* clip_free = nullptr;
    int clip_states_in_use = 0;

    // Render-state memory.
    Render_State_Record current;
    uint32_t alpha_byte = 0xFF000000u; // alpha x 255 truncated, in bits 24..31
    bool blend_texture_alpha = false;  // alpha flag of the stage-0 texture at the last blend 3/4
    bool can_mirror = true;
    gpu::Render_State gpu_state;
    uint64_t state_changes = 0;
    uint32_t brightness_grey = 0xFFFFFFFF;

    std::unique_ptr<Render_Texture_Link> texture_link;
    Vertex_Stamp_Wrap_Callback stamp_wrap_callback = nullptr;
    void* stamp_wrap_context = nullptr;
};

// The process-wide render device (set and cleared by the game object).
extern RenderDevice* Render_Device;

// Default colour of a null colour argument: 255 in every channel.
extern const float DEFAULT_COLOR[4];
