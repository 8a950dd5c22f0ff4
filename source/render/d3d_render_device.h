// D3DRenderDevice: the render device over our drawing device (sys/gpu, the bit-exact software
// rasteriser), presenting into the main window through sys/present.
//
// It adds to RenderDevice: start-up (Init), the mapping of the render modes onto the drawing
// device's state, polygon drawing (fans, batches by texture, stored polygons drawn back to
// front), the 2D drawing, debug text (through a Debug_Text_Source), surface locks and image
// copies, frames with presentation, screenshots and captured video frames, gamma and fog.
//
// Screen coordinates are the drawing device's: pixel (i, j) covers [i, i + 1) x [j, j + 1), so
// a vertex (x, y) lies on the top-left corner of pixel (x, y). The clip rectangle of a
// viewport (x0, y0, x1, y1) is therefore the pixel-edge rectangle itself (VIEWPORT_EDGE_INSET).
//
// Main thread only.
#pragma once

#include "render/render_device.h"
#include "sys/gpu/gpu.h"
#include "sys/present.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sys {
class Window;
}

// The engine folder of screenshots and captured video frames.
constexpr const char* SCREENSHOT_FOLDER = "Screens";

class D3DRenderDevice : public RenderDevice {
  public:
    // window may be null (headless: nothing is presented). Makes the "Screens" folder and sets
    // the screenshot counter after the highest existing "Screens\screen%i.tga".
    explicit D3DRenderDevice(sys::Window* window);
    ~D3DRenderDevice() override;

    // The table's operations implemented by the drawing device, in the table's order.
    void Begin_Scene() override;
    void End_Scene_And_Present() override;
    void Flip_To_GDI() override;
    void Set_Gamma(float level) override;
    void Draw_Rect_2D(const float* rect, float depth, const float* color) override;
    void Draw_Polygon_2D(const Screen_Vertex_2D* vertices, int count) override;
    void Draw_Polygon_2D_List(const DArray<Screen_Vertex_2D*>& vertices) override;
    void Draw_Line_3D(const Vector3D& from, const Vector3D& to, const float* color) override;
    void Draw_Line_Screen(const Vector3D& from, const Vector3D& to, const float* color) override;
    void Draw_Text(int x, int y, const char* text, bool font, const float* color) override;
    uint8_t* Lock_Surface(int& pitch, int surface) override;
    void Unlock_Surface(int surface) override;
    uint8_t* Lock_Z_Buffer(int& pitch, bool write, int& depth_bits) override;
    void Unlock_Z_Buffer() override;
    void Draw_Image(const Image_Pixels& image, int source_x, int source_y, int target_x,
                    int target_y, int width, int height, int surface) override;
    void Draw_Image_16(const Image_Pixels& image, int target_x, int target_y, int width, int height,
                       int surface) override;
    void Draw_Image_Keyed(const Image_Pixels& image, int target_x, int target_y, int width,
                          int height, int surface) override;
    int Get_Screen_Width() const override { return width; }
    int Get_Screen_Height() const override { return height; }
    void Set_Fog(uint32_t flags, float start, float end, uint32_t color) override;
    void Set_Vertex_Fog_Range(float start, float end) override;
    void Set_Depth_Scale(float distance, float scale) override;
    void Draw_World_Polygon(Mesh_Polygon_Node* polygon, const Planar_Generator* const* generators,
                            const World_Layer* layers, uint32_t flags) override;
    int Draw_Polygon(Vertex_Ring_Node* ring, const Polygon_Format& format,
                     uint32_t address_flags) override;
    void Flush_Polygons(bool draw_all) override;
    void Draw_Sorted_Polygons(Texture_class* glare_texture) override;
    // Opens the drawing device: width x height, XRGB8888 colour with 24-bit depth when
    // true_color, else RGB565 with 16-bit depth; one driver and one device exist (index 0).
    // Creates the texture manager on "Data\Textures\" unless the device holds one. Throws the
    // result text of a failure.
    void Init(int driver, int device, bool windowed, int width, int height, bool true_color);
    // The last operation of the table: does nothing.
    void Unused_Operation(int) {}

    // ---- outside the table -------------------------------------------------------------

    // Queues a polygon of TL5 vertices into the batch of its texture and state (the first 32
    // bytes of each vertex are kept). index_count 0: a fan. False (nothing queued) for a
    // polygon larger than a batch (128 vertices, 256 indices).
    bool Queue_Polygon(const gpu::Vertex_TL5* vertices, int count, const uint16_t* indices,
                       int index_count, Texture_class* texture, uint32_t state);
    void Apply_Polygon_Blend(int kind, Texture_class* texture);

    // The model mesh pipeline's immediate calls. Draws an indexed triangle list of 64-byte
    // pre-transformed vertices (gpu::Vertex_TL5 layout) under the current state.
    void Draw_Indexed_TL5(const void* vertices, int vertex_count, const uint16_t* indices,
                          int index_count);
    // The drawing state itself, for the few fields no mode sets (fill mode, alpha test, stage 0
    // operations, coordinate pair). A later mode change applies over what is set here.
    gpu::Render_State& Immediate_State() { return gpu_state; }
    // Keeps a polygon of 64-byte vertices (copied; at most 255) for Draw_Sorted_Polygons:
    // flags (STORED_GLARE for a glare pass), alpha and texture_blend as in Stored_Polygon.
    void Store_Polygon_TL5(const gpu::Vertex_TL5* vertices, int count, Texture_class* texture,
                           uint8_t flags, uint8_t alpha, uint8_t texture_blend);

    gpu::Device* Gpu() const { return gpu_device.get(); }
    sys::Presenter* Presenter() const { return presenter.get(); }
    // The glyph source of Draw_Text (not owned; null: no text). Init sets the device's own
    // Font_Text_Source when the system fonts can be opened.
    void Set_Debug_Text_Source(Debug_Text_Source* source) { text_source = source; }
    int Open_Batch_Count() const { return open_batches; }
    int Stored_Polygon_Count() const { return int(stored.size()); }
    const uint16_t* Gamma_Ramp() const { return gamma_ramp; }
    bool In_Scene() const { return in_scene; }
    uint32_t Special_Blend_Bits() const { return special_blend; }
    int Depth_Bits() const { return depth_bits; }
    // Frames and draws handed to the drawing device.
    uint64_t Draw_Calls() const { return draw_calls; }

    // Depth bias step of the depth flags (2^-16).
    static constexpr float DEPTH_BIAS = 1.52587890625e-05f;

  protected:
    void Release_Locks() override;

  private:
    // Hands the current state (and the stage-0 texture of the texture manager) to the drawing
    // device, then draws.
    void Submit(gpu::Primitive primitive, gpu::Vertex_Format format, const void* vertices,
                int count, const uint16_t* indices = nullptr, int index_count = 0);
    uint32_t Color_2D(const Screen_Vertex_2D& v) const;
    void Draw_Fan_2D(const Screen_Vertex_2D* vertices, int count);
    void Apply_Darkening_Method(uint32_t method);
    uint16_t& Batch_Slot(Texture_class* texture);
    void Screenshot_Step();
    bool Lock_Color_Buffer();
    void Text_Pass(int x, int y, const uint8_t* coverage, int w, int h, uint32_t rgb);

    sys::Window* window;
    std::unique_ptr<gpu::Device> gpu_device;
    std::unique_ptr<sys::Presenter> presenter;
    Debug_Text_Source* text_source = nullptr;
    std::unique_ptr<Font_Text_Source> own_text_source;
    int width = 0, height = 0;
    bool windowed = true, true_color = false;
    int depth_bits = 0;
    bool in_scene = false;
    bool color_locked = false; // the drawing device's colour buffer is locked
    gpu::Lock_Info color_lock;
    uint16_t gamma_ramp[256];
    bool has_gamma = false;
    uint32_t special_blend = 0;
    uint64_t draw_calls = 0;

    // Batches (1-based indices in the texture slots), and slots of textures without a texture
    // manager (tests) or of the null texture.
    std::unique_ptr<Polygon_Batch[]> batches;
    int open_batches = 0;
    std::vector<std::pair<Texture_class*, uint16_t>> local_slots;

    // Stored polygons and their vertices (blocks, so pointers stay valid until the draw).
    std::vector<Stored_Polygon> stored;
    std::vector<std::unique_ptr<gpu::Vertex_TL1[]>> stored_blocks;
    int stored_block_used = 0;
    std::vector<std::unique_ptr<gpu::Vertex_TL5[]>> stored_blocks5;
    int stored_block5_used = 0;
    gpu::Vertex_TL1* Take_Stored_Vertices(int count);
    gpu::Vertex_TL5* Take_Stored_Vertices5(int count);
    // Keeps a polygon for the stored pass: the first vertex format of `vertices` (their
    // one-texture part), the stored flags, texture and depth key; dropped when no block has room.
    void Store_Polygon_TL1(const gpu::Vertex_TL5* vertices, int count, uint8_t flags,
                           Texture_class* texture, float rhw_sum);

    // The TL vertex buffer (512 vertices) and the 2D buffer (256).
    gpu::Vertex_TL5 tl_buffer[512];
    gpu::Vertex_TL1 tl_2d[SCREEN_POLYGON_MAX];
};
