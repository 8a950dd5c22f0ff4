/*
 * Turns rings, world mesh polygons, 2D shapes, lines and text into draws or pixel writes on one
 * gpu::Device, and passes finished frames to the window and to screenshot files. The 3D polygon
 * drawers project into tl_buffer, then either draw at once through Submit, merge into a batch of
 * equal texture and state (Queue_Polygon, drawn by Flush_Polygons), or store for
 * Draw_Sorted_Polygons. The drawers edit gpu_state freely; Submit is where it reaches the device.
 * Text and image copies write into the locked colour buffer instead, so polygons still queued or
 * stored are drawn after them. End_Scene_And_Present flushes neither the batches nor the stored
 * polygons, so callers do both before it.
 */
#include "render/d3d_render_device.h"

#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "render/device_texture.h"
#include "render/dx_errors.h"
#include "render/screenshot.h"
#include "render/tga_writer.h"
#include "sys/data_path.h"
#include "sys/system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using gpu::Texture_Arg;
using gpu::Texture_Op;

namespace {

// The texture manager of the device behind the device's texture link.
class Texture_Manager_Link : public Render_Texture_Link {
  public:
    // Takes ownership of the manager: the destructor deletes it, and with it goes its hold on the
    // device's textures.
    explicit Texture_Manager_Link(D3DTextureManager* m) : manager(m) {}
    ~Texture_Manager_Link() override { delete manager; }
    void Set_Stage_Texture(Texture_class* texture, int stage) override {
        manager->Set_Stage_Texture(texture, stage);
    }
    // A null texture counts as having no alpha. The batch index below has no such test; Batch_Slot
    // sends null textures to its own list before it gets here.
    bool Texture_Has_Alpha(const Texture_class* texture) override {
        return texture && (texture->info.flags & TEXTURE_FLAG_ALPHA) != 0;
    }
    uint16_t& Texture_Batch_Index(Texture_class* texture) override {
        return texture->info.batch_index;
    }
    gpu::Texture* Stage_Gpu_Texture(int stage) override {
        return manager->Stage_Device_Texture(stage);
    }
    void Attach_Device(gpu::Device* device) override { manager->Change_Device(device); }
    void Begin_Frame() override { manager->Begin_Frame(); }

  private:
    D3DTextureManager* manager;
};

// The two triangles of a line from a to b drawn as a band one pixel wide: both ends moved by
// one pixel across the line's main direction (down for a line that runs more across the
// screen than up it, right otherwise), so that every pixel along the line is covered once, in
// any direction. (A single triangle with one corner moved would be a wedge: no width at the
// start, nothing at all along a diagonal.)
template <class Vertex> void Line_Band(const Vertex& a, const Vertex& b, Vertex out[6]) {
    // A tie counts as across, so an exact diagonal is widened downwards. For a line from (10, 5)
    // to (20, 5) the moved ends are (10, 6) and (20, 6).
    const bool across = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
    Vertex a1 = a, b1 = b;
    (across ? a1.y : a1.x) += 1.0f;
    (across ? b1.y : b1.x) += 1.0f;
    // The two triangles share the edge from a to b1, so the band has neither a gap nor an overlap
    // along its middle. A line of no length gives triangles without area.
    out[0] = a, out[1] = b, out[2] = b1;
    out[3] = a, out[4] = b1, out[5] = a1;
}

// Expects channel values of 0 to 255: 200 + 100 gives 255, where a plain sum would carry into the
// next channel of a packed colour.
inline uint32_t Sat_Add(uint32_t a, uint32_t b) {
    return a + b > 255 ? 255 : a + b;
}

// Red, green and blue of a and b added per channel (saturating); alpha of a.
inline uint32_t Add_Rgb(uint32_t a, uint32_t b) {
    uint32_t out = a & 0xFF000000u;
    for (int s = 0; s < 24; s += 8)
        out |= Sat_Add((a >> s) & 0xFF, (b >> s) & 0xFF) << s;
    return out;
}

// Each red, green, blue channel times f / 256; alpha kept.
inline uint32_t Scale_Rgb(uint32_t c, uint32_t f) {
    uint32_t out = c & 0xFF000000u;
    // The shift divides by 256, not 255, so a factor of 255 is not quite the whole: 255 x 255 >> 8
    // is 254.
    for (int s = 0; s < 24; s += 8)
        out |= ((((c >> s) & 0xFF) * f) >> 8) << s;
    return out;
}

// Rounds and keeps the low byte, so values outside 0 to 255 wrap: 256 becomes 0 and -1 becomes
// 255. Clamp_Byte below is the one that saturates.
inline uint32_t Byte_Of(float v) {
    long r = std::lround(v);
    return uint32_t(r) & 0xFF;
}

// Rounds to nearest, halves away from zero, then limits: 127.5 gives 128, 300 gives 255, -4 gives
// 0.
inline uint32_t Clamp_Byte(float v) {
    long r = std::lround(v);
    return r < 0 ? 0 : r > 255 ? 255 : uint32_t(r);
}

// The triangle list of a cut world polygon with chords. The main fan starts at the first node
// and runs along the ring; at a node whose chord leads further along the ring the fan jumps
// along the chord, and the part cut off by the chord becomes a second fan started at that node
// and ended at the chord's other end. Chords of the first node, chords between neighbours and
// links to nodes outside the ring divide nothing and are ignored. A chord met inside a part
// that already follows a chord returns -1 (nothing is drawn). `nodes` hold the ring in order,
// each with its vertex number in `side`; returns the index count, 3 x (n - 2).
int Chord_Fan_List(Mesh_Polygon_Node* const* nodes, int n, uint16_t* out) {
    // partner[i] is the ring number at the other end of node i's chord, or -1. It is filled for
    // both ends at once, so a chord recorded on one node alone is enough.
    int partner[512];
    for (int i = 0; i < n; ++i)
        partner[i] = -1;
    // Trusts a chord's number only if the node at that place in the ring is the very same node. A
    // chord that leads into another polygon may carry a number below n as well, and the pointer
    // comparison turns it into -1.
    auto number = [&](const Mesh_Polygon_Node* node) {
        return node && node->side < n && nodes[node->side] == node ? int(node->side) : -1;
    };
    for (int i = 0; i < n; ++i) {
        const int j = number(nodes[i]->chord);
        if (j < 0 || j == i)
            continue;
        if (partner[i] >= 0 && partner[i] != j)
            return -1; // two chords at one node
        if (partner[j] >= 0 && partner[j] != i)
            return -1;
        partner[i] = j;
        partner[j] = i;
    }
    int count = 0;
    int i = 1;
    // Worked case: six nodes with a chord between 2 and 4. i = 1 gives (0, 1, 2); i = 2 jumps,
    // giving (0, 2, 4) and the cut-off part (2, 3, 4); i = 4 gives (0, 4, 5). That is 12 indices,
    // 3 x (6 - 2).
    while (i < n - 1) {
        const int p = partner[i];
        // Passes only for a chord that leads forward past the next node. At the far end of a chord
        // p is smaller than i, so the chord is not followed a second time.
        if (p > i + 1) {
            out[count++] = 0, out[count++] = uint16_t(i), out[count++] = uint16_t(p);
            for (int x = i + 1; x < p; ++x) {
                if (partner[x] >= 0)
                    return -1; // a chord inside a part that already follows a chord
                out[count++] = uint16_t(i), out[count++] = uint16_t(x),
                out[count++] = uint16_t(x + 1);
            }
            // Goes on at the chord's far end, whose fan triangle to the next node is still to
            // come. If that end is the last node, the loop ends here.
            i = p;
        } else {
            out[count++] = 0, out[count++] = uint16_t(i), out[count++] = uint16_t(i + 1);
            ++i;
        }
    }
    return count;
}

// True when two drawing states draw alike (every field equal).
bool Same_State(const gpu::Render_State& a, const gpu::Render_State& b) {
    // Submit skips Set_State when this returns true, so a field added to gpu::Render_State has to
    // be compared here too, or a change of it alone would never reach the device.
    return a.depth_test == b.depth_test && a.depth_write == b.depth_write &&
           a.depth_compare == b.depth_compare && a.alpha_test == b.alpha_test &&
           a.alpha_compare == b.alpha_compare && a.alpha_reference == b.alpha_reference &&
           a.blend == b.blend && a.blend_source == b.blend_source && a.blend_dest == b.blend_dest &&
           a.specular == b.specular && a.perspective == b.perspective && a.dither == b.dither &&
           a.fill == b.fill && a.texture_factor == b.texture_factor && a.texture == b.texture &&
           a.color_op == b.color_op && a.color_arg1 == b.color_arg1 &&
           a.color_arg2 == b.color_arg2 && a.alpha_op == b.alpha_op &&
           a.alpha_arg1 == b.alpha_arg1 && a.alpha_arg2 == b.alpha_arg2 &&
           a.coordinate_index == b.coordinate_index && a.address_u == b.address_u &&
           a.address_v == b.address_v && a.filter == b.filter && a.mip_filter == b.mip_filter;
}

} // namespace

D3DRenderDevice::D3DRenderDevice(sys::Window* window_) : window(window_) {
    default_near = 0.1f;
    default_far = 10.0f;
    default_depth_a = 0.9999847f;
    default_depth_b = 1.0f;
    camera.near_distance = default_near;
    camera.far_constant = default_far;
    camera.depth_a = default_depth_a;
    camera.depth_b = default_depth_b;
    frame_near = default_near;
    batches.reset(new Polygon_Batch[BATCH_COUNT]);
    // A straight ramp over the full 16-bit range: 255 x 257 = 65535. Init replaces it through
    // Set_Gamma.
    for (int i = 0; i < 256; ++i)
        gamma_ramp[i] = uint16_t(i * 257);
    Make_Engine_Folder(SCREENSHOT_FOLDER);
    screenshot_counter = Next_Capture_Number(SCREENSHOT_FOLDER, "screen", 1);
}

D3DRenderDevice::~D3DRenderDevice() {
    // Ends the locks while the drawing device still exists, since unlocking is a call on it.
    Release_Locks();
    // The texture manager goes before the drawing device whose textures it holds.
    texture_link.reset();
    presenter.reset();
    gpu_device.reset();
}

// ---- start-up ----------------------------------------------------------------------------

void D3DRenderDevice::Init(int driver, int device, bool windowed_, int width_, int height_,
                           bool true_color_) {
    // Just driver 0 with device 0 is accepted. The check comes first, so a refused call leaves the
    // running device as it was.
    if (driver != 0 || device != 0)
        Throw_Text(Get_DirectX_Error_Text(dx::DDERR_INVALIDDIRECTDRAWGUID));
    windowed = windowed_;
    true_color = true_color_;
    gpu::Device_Config config;
    config.width = width_;
    config.height = height_;
    config.color_format = true_color ? gpu::Pixel_Format::XRGB8888 : gpu::Pixel_Format::RGB565;
    config.depth_format = true_color ? gpu::Depth_Format::D24X8 : gpu::Depth_Format::D16;
    config.threads = Settings().RenderThreads; // 0 or less: one per core
    // The new device is made before the old one is given up: if creation fails, the throw below
    // leaves the old device, its size and its textures in place.
    std::unique_ptr<gpu::Device> made = gpu::Create_Device(config);
    if (!made)
        Throw_Text(Get_DirectX_Error_Text(dx::DDERR_INVALIDMODE));
    // Locks belong to the device about to be replaced. Left marked as held, they would hand out
    // pointers into its memory and later unlock the new device without a lock.
    Release_Locks();
    // On a repeated Init the texture manager moves to the new device before the assignment below
    // destroys the old one.
    if (texture_link)
        texture_link->Attach_Device(made.get());
    gpu_device = std::move(made);
    width = width_;
    height = height_;
    depth_bits = gpu::Depth_Bits(config.depth_format);
    client_origin_x = client_origin_y = 0;
    // Without a window there is no presenter; frames are still drawn and can be captured, but
    // End_Scene_And_Present copies them nowhere.
    presenter = window ? sys::Create_Presenter(window) : nullptr;
    has_gamma = true; // the gamma table is applied by the presentation
    // Fixed states: Gouraud, dithered, perspective-correct, bilinear with point mip selection,
    // no culling, no alpha test (reference 0, always), the first texture pair.
    gpu_state = gpu::Render_State();
    gpu_state.alpha_compare = gpu::Compare::Always;
    gpu_state.alpha_reference = 0;
    can_mirror = true;
    // With flags 0 the distances are ignored: Set_Fog stores the colour and the off value of the
    // inverse start.
    Set_Fog(0, 50.0f, 300.0f, 0x808080);
    if (!texture_link)
        texture_link = std::make_unique<Texture_Manager_Link>(
            new D3DTextureManager("Data\\Textures\\", 8000000, gpu_device.get()));
    // Every mode is forgotten so the reset record and the first settings reach the device.
    current = Render_State_Record();
    current.alpha = 0.0f;
    Reset_Render_State();
    // Made on the first Init and kept. If it fails to open it is dropped, so the next Init tries
    // again. A text source that is already set keeps its place.
    if (!own_text_source) {
        own_text_source = std::make_unique<Font_Text_Source>();
        if (own_text_source->Open()) {
            if (!text_source)
                text_source = own_text_source.get();
        } else {
            own_text_source.reset();
        }
    }
    // The drawing device does every darkening method.
    special_blend = 1 | 2 | 4;
    // Comes after the presenter and has_gamma are set, because Set_Gamma returns early without the
    // one and can pass its table on only through the other. Level 0.5 is the straight ramp.
    Set_Gamma(0.5f);
}

// ---- drawing-device state ----------------------------------------------------------------

void D3DRenderDevice::Submit(gpu::Primitive primitive, gpu::Vertex_Format format,
                             const void* vertices, int count, const uint16_t* indices,
                             int index_count) {
    if (!gpu_device)
        return;
    if (color_locked) { // a draw sees the surface only after the lock ends
        gpu_device->Unlock_Color();
        color_locked = false;
        // Both surface records stand for the same colour lock, so both end with it. Pixel pointers
        // obtained from Lock_Surface before a draw must not be used after it.
        locks[SURFACE_BACK].locked = locks[SURFACE_FRONT].locked = false;
    }
    // Works on a copy, so the stage texture, looked up afresh for each draw, is not left behind in
    // gpu_state.
    gpu::Render_State s = gpu_state;
    if (texture_link)
        s.texture = texture_link->Stage_Gpu_Texture(0);
    // The drawing device prepares its spans again after every state it is given.
    if (!Same_State(s, gpu_device->State()))
        gpu_device->Set_State(s);
    if (indices)
        gpu_device->Draw_Indexed(primitive, format, vertices, count, indices, index_count);
    else
        gpu_device->Draw(primitive, format, vertices, count);
    // Counts for the frame statistics: a fan of 5 vertices adds 3 triangles, a list of 12 indices
    // adds 4.
    ++draw_calls;
    frame_stats.triangles += primitive == gpu::Primitive::Triangle_Fan
                                 ? std::max(0, count - 2)
                                 : (indices ? index_count : count) / 3;
}

void D3DRenderDevice::Draw_Indexed_TL5(const void* vertices, int vertex_count,
                                       const uint16_t* indices, int index_count) {
    Submit(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL5, vertices, vertex_count, indices,
           index_count);
}

void D3DRenderDevice::Store_Polygon_TL5(const gpu::Vertex_TL5* vertices, int count,
                                        Texture_class* texture, uint8_t flags, uint8_t alpha,
                                        uint8_t texture_blend) {
    // The stored vertex count is a byte, hence the limit of 255; larger polygons are dropped
    // whole.
    if (count < 3 || count > 255)
        return;
    gpu::Vertex_TL5* kept = Take_Stored_Vertices5(count);
    if (!kept)
        return;
    float rhw_sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        kept[i] = vertices[i];
        rhw_sum += vertices[i].rhw;
    }
    Stored_Polygon p;
    p.vertices_tl5 = kept;
    p.vertex_count = uint8_t(count);
    // Draw_Sorted_Polygons tests these two flags first and then reads vertices_tl1, which is not
    // filled here. Clearing them sends the record down the branch that uses vertices_tl5.
    p.flags = uint8_t(flags & ~(STORED_WORLD | STORED_RING));
    p.alpha = alpha;
    p.texture_blend = texture_blend;
    p.texture = texture;
    p.depth_key = Depth_Key(rhw_sum, count);
    stored.push_back(p);
}

// Sets texture and blending for a polygon kind. Each table row is {texture blend, alpha blend}:
// kind 5 selects texture blend 4 and alpha blend 13. Kinds 0, 2 and those above 8 change the
// texture but leave the blend modes as they are.
void D3DRenderDevice::Apply_Polygon_Blend(int kind, Texture_class* texture) {
    Set_Texture(texture, 0);
    gpu_state.coordinate_index = 0;
    static const int BLENDS[9][2] = {{0, 0},  {3, 1}, {0, 0},  {3, 11}, {4, 4},
                                     {4, 13}, {3, 9}, {4, 12}, {3, 6}};
    if (kind >= 1 && kind <= 8 && kind != 2) {
        Set_Texture_Blend(BLENDS[kind][0]);
        Set_Alpha_Blend(BLENDS[kind][1]);
    }
}

// Takes the lowest set bit of the three as the method, in the same order in which
// Draw_World_Polygon chooses its darkening colours; the two must agree. With none of the three
// bits set, nothing changes.
void D3DRenderDevice::Apply_Darkening_Method(uint32_t m) {
    if (m & 3) {
        // Bit 0: the texture blended by the vertex alpha; bit 1: texture times twice the colour.
        const bool by_alpha = (m & 1) != 0;
        Set_Alpha_Blend(by_alpha ? 11 : 31);
        // The operations are written after the mode calls, so these values are the ones in force
        // at the draw. alpha_arg1 is left alone because Select_Arg2 does not read it.
        Set_Texture_Blend(0);
        gpu_state.color_op = by_alpha ? Texture_Op::Blend_Diffuse_Alpha : Texture_Op::Modulate_2x;
        gpu_state.color_arg1 = Texture_Arg::Texture;
        gpu_state.color_arg2 = Texture_Arg::Diffuse;
        gpu_state.alpha_op = Texture_Op::Select_Arg2;
        gpu_state.alpha_arg2 = Texture_Arg::Diffuse;
    } else if (m & 4) {
        Set_Alpha_Blend(31);
        Set_Texture_Blend(3);
    }
}

// ---- frames ------------------------------------------------------------------------------

void D3DRenderDevice::Begin_Scene() {
    if (!gpu_device)
        return;
    Release_Locks();
    // Depth 1.0 is the farthest value: depths here run from 0 at the near plane towards 1.
    gpu_device->Clear(gpu::CLEAR_COLOR | gpu::CLEAR_DEPTH, 0, 1.0f);
    in_scene = true;
}

void D3DRenderDevice::End_Scene_And_Present() {
    if (!gpu_device)
        return;
    // The colour buffer is locked directly on the device below and in Screenshot_Step, past the
    // color_locked record, so a lock still held by a caller has to end first.
    Release_Locks();
    if (texture_link)
        texture_link->Begin_Frame();
    in_scene = false;
    // Runs before Present, while the buffer holds the frame just drawn.
    if (screenshot_request)
        Screenshot_Step();
    gpu_device->Present();
    if (presenter) {
        gpu::Lock_Info lock;
        // If the lock fails, this frame is not shown; nothing is thrown and the next frame tries
        // again.
        if (gpu_device->Lock_Color(&lock)) {
            presenter->Present(lock.pixels, lock.pitch, lock.width, lock.height,
                               gpu_device->Color_Format() == gpu::Pixel_Format::RGB565
                                   ? sys::Present_Format::RGB565
                                   : sys::Present_Format::XRGB8888);
            gpu_device->Unlock_Color();
        }
    }
}

void D3DRenderDevice::Screenshot_Step() {
    const uint32_t start = sys::Milliseconds();
    // In a video capture SkipFrames frames pass between two saved ones: with 2, two frames are
    // skipped and the third is written, after which the count starts again.
    if (video_capture && frames_skipped < Settings().SkipFrames) {
        ++frames_skipped;
        return;
    }
    gpu::Lock_Info lock;
    if (!gpu_device->Lock_Color(&lock))
        Throw_Text(Get_DirectX_Error_Text(dx::DDERR_SURFACEBUSY));
    Screenshot_Surface surface;
    surface.pitch = lock.pitch;
    surface.width = width;
    surface.height = height;
    // The bit depth and masks are set for 16-bit surfaces; for the other format the defaults of
    // Screenshot_Surface stand.
    if (gpu_device->Color_Format() == gpu::Pixel_Format::RGB565) {
        surface.bits = 16;
        surface.red_mask = 0xF800, surface.green_mask = 0x07E0, surface.blue_mask = 0x001F;
    }
    // A copy of the surface, so the lock ends before the file is written.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(lock.pixels),
                              static_cast<const uint8_t*>(lock.pixels) +
                                  size_t(lock.pitch) * size_t(lock.height));
    gpu_device->Unlock_Color();
    surface.pixels = copy.data();
    const std::vector<uint32_t> pixels = Read_Screenshot_Pixels(surface);
    std::string name;
    if (!screenshot_name.Is_Empty()) {
        name = screenshot_name.Text();
        screenshot_name = String_class();
    } else if (video_capture) {
        // A capture starts (counter 0) after the frames already in the folder, so an earlier
        // capture is kept.
        if (video_frame_counter == 0)
            video_frame_counter = Next_Capture_Number(SCREENSHOT_FOLDER, "video", 0);
        name = Video_Frame_Name(video_frame_counter++);
        frames_skipped = 0;
    } else {
        screenshot_counter = Next_Capture_Number(SCREENSHOT_FOLDER, "screen", screenshot_counter);
        name = Screenshot_Name(screenshot_counter++);
        // A numbered screenshot is taken once. A video capture leaves the request set, so
        // End_Scene_And_Present comes back here in the next frame.
        screenshot_request = 0;
    }
    // When the surface could not be turned into pixels no file is written, though the name or
    // number is used up by then.
    if (!pixels.empty())
        WriteTgaFile(name.c_str(), pixels.data(), width, height);
    sys::Flush_Directory_Cache();
    // The time covers the whole step, including the copy and the file.
    frame_stats.screenshot_ms = sys::Milliseconds() - start;
}

void D3DRenderDevice::Flip_To_GDI() {}

void D3DRenderDevice::Set_Gamma(float level) {
    if (!has_gamma)
        return;
    // Written as a negated test so that NaN is caught too. The lower limit keeps the exponent 0.5
    // / level finite.
    if (!(level > 0.0001f))
        level = 0.0001f;
    if (level > 1.0f)
        level = 1.0f;
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        // Level 0.5 gives exponent 1, so entry 128 becomes 32896, the same as 128 x 257. A higher
        // level brightens (1.0 gives exponent 0.5) and a lower one darkens (0.25 gives exponent
        // 2).
        const double v = 65535.0 * std::pow(double(i) * 0.003921569, 0.5 / double(level));
        const long r = std::lround(v);
        // The factor is slightly more than 1 / 255, so entry 255 comes out a little above 1 before
        // the power. At the lowest level, exponent 5000, it would pass 65535 and wrap without this
        // limit.
        gamma_ramp[i] = uint16_t(r < 0 ? 0 : r > 65535 ? 65535 : r);
        table[i] = uint8_t(gamma_ramp[i] >> 8);
    }
    if (presenter)
        presenter->Set_Gamma_Table(table);
}

void D3DRenderDevice::Set_Fog(uint32_t flags, float start, float end, uint32_t color) {
    fog_flags = flags;
    fog_color = color & 0xFFFFFF;
    if (flags) {
        fog_inverse_start = 1.0f / start;
        // Makes fog linear in distance's inverse, so a vertex needs no division: f = fog_k -
        // fog_end x fog_k x rhw. For start 50 and end 300, fog_k is -51; f is 306 - 51 = 255 at
        // rhw 1/50 and 51 - 51 = 0 at rhw 1/300. Start and end must differ.
        fog_k = start * 255.0f / (start - end);
        fog_end = end;
    } else {
        fog_inverse_start = -10000.0f;
    }
}

// Range over which Draw_World_Polygon fades between its layered and its single-pass look. For
// start 100 and end 200, fade_k is -255, and the weight is 255 at rhw 1/100, 85 at 1/150 and 0 at
// 1/200.
void D3DRenderDevice::Set_Vertex_Fog_Range(float start, float end) {
    if (start >= 0) {
        fade_inverse_start = 1.0f / start;
        fade_k = start * 255.0f / (start - end);
        fade_end = end;
    } else {
        // A negative start puts every vertex of ordinary rhw in the near zone, because rhw is then
        // never below -10000.
        fade_inverse_start = -10000.0f;
    }
}

void D3DRenderDevice::Set_Depth_Scale(float distance, float scale) {
    // Draw_World_Polygon computes scale x rhw - scale / distance, which reaches 0 at rhw 1 /
    // distance and grows nearer by. With distance 100 and scale 2000, rhw 1/20 gives 100 - 20 =
    // 80.
    darkness_scale = scale;
    darkness_offset = scale / distance;
}

// ---- polygons ----------------------------------------------------------------------------

gpu::Vertex_TL1* D3DRenderDevice::Take_Stored_Vertices(int count) {
    constexpr int BLOCK = 1024;
    if (count > BLOCK)
        return nullptr;
    // stored_block_used is a position counted over all blocks. A polygon's vertices must lie
    // together, so one that does not fit the rest of a block starts the next: at 1000 used, a
    // request for 50 goes to the start of block 1 and the position becomes 1074.
    const int block = stored_block_used / BLOCK, offset = stored_block_used % BLOCK;
    int b = block, o = offset;
    if (o + count > BLOCK)
        ++b, o = 0;
    // Blocks are allocated one by one and never moved, so vertices handed out earlier stay where
    // they are when the list grows. Draw_Sorted_Polygons resets the position but keeps the blocks
    // for the next round.
    while (int(stored_blocks.size()) <= b)
        stored_blocks.emplace_back(new gpu::Vertex_TL1[BLOCK]);
    stored_block_used = b * BLOCK + o + count;
    return &stored_blocks[size_t(b)][size_t(o)];
}

void D3DRenderDevice::Store_Polygon_TL1(const gpu::Vertex_TL5* vertices, int count, uint8_t flags,
                                        Texture_class* texture, float rhw_sum) {
    gpu::Vertex_TL1* sv = Take_Stored_Vertices(count);
    if (!sv)
        return;
    // Copies the leading bytes of each vertex. This needs Vertex_TL1 to match the start of
    // Vertex_TL5, and it keeps the first pair of texture coordinates; the other pairs are lost.
    for (int i = 0; i < count; ++i)
        std::memcpy(&sv[i], &vertices[i], sizeof(gpu::Vertex_TL1));
    Stored_Polygon p;
    p.vertices_tl1 = sv;
    p.vertex_count = uint8_t(std::min(count, 255));
    p.flags = flags;
    p.texture = texture;
    p.depth_key = Depth_Key(rhw_sum, count);
    stored.push_back(p);
}

gpu::Vertex_TL5* D3DRenderDevice::Take_Stored_Vertices5(int count) {
    constexpr int BLOCK = 1024;
    if (count > BLOCK)
        return nullptr;
    // Same scheme as Take_Stored_Vertices, with blocks and position of its own for the larger
    // vertex.
    int b = stored_block5_used / BLOCK, o = stored_block5_used % BLOCK;
    if (o + count > BLOCK)
        ++b, o = 0;
    while (int(stored_blocks5.size()) <= b)
        stored_blocks5.emplace_back(new gpu::Vertex_TL5[BLOCK]);
    stored_block5_used = b * BLOCK + o + count;
    return &stored_blocks5[size_t(b)][size_t(o)];
}

// Projects a ring into tl_buffer, picking colour, alpha and texture coordinates from the ring
// attributes, a constant or a generator as the format says, then stores, queues or draws it. The
// result is the number of vertices gone through, also when nothing was drawn.
int D3DRenderDevice::Draw_Polygon(Vertex_Ring_Node* ring, const Polygon_Format& format,
                                  uint32_t address_flags) {
    if (!ring)
        return 0;
    ++frame_stats.polygons;
    const uint32_t flags = format.flags;
    const int kind = int(flags & POLYGON_KIND_MASK);
    const int texture_source = Polygon_Texture_Source(flags);
    const int color_source = Polygon_Color_Source(flags);
    const int alpha_source = Polygon_Alpha_Source(flags);
    const int texture1_source =
        (flags & POLYGON_TEXTURE1) ? int((format.texture1_word >> 8) & 31) : POLYGON_SOURCE_NONE;
    // White and opaque unless the source is the constant one. The per-vertex code below relies on
    // the alpha being 255 when alpha comes from an attribute.
    uint32_t red = 255, green = 255, blue = 255, alpha = 255;
    if (color_source == POLYGON_SOURCE_CONSTANT) {
        if (flags & POLYGON_GREY)
            red = green = blue = Clamp_Byte(format.color[0]);
        else
            red = Clamp_Byte(format.color[0]), green = Clamp_Byte(format.color[1]),
            blue = Clamp_Byte(format.color[2]);
    }
    if (alpha_source == POLYGON_SOURCE_CONSTANT)
        alpha = Clamp_Byte(format.alpha);
    const uint32_t color = alpha << 24 | red << 16 | green << 8 | blue;
    const uint32_t specular = (flags & POLYGON_SPECULAR) ? format.specular : color_override;
    Texture_class* texture = texture_source == POLYGON_SOURCE_NONE ? nullptr : format.texture;

    int count = 0;
    float rhw_sum = 0;
    gpu::Vertex_TL5* out = tl_buffer;
    Vertex_Ring_Node* node = ring;
    do {
        if (count == 511)
            return count; // more than 510 vertices: not drawn
        Device_Vertex& v = *node->vertex;
        // Projects a shared vertex once per stamp value; later polygons reuse the result. Crossing
        // vertices made by the clipper carry stamp 0, so they are projected here.
        if (v.stamp != vertex_stamp) {
            Transform_Vertex(v);
            v.stamp = vertex_stamp;
        }
        gpu::Vertex_TL5& t = out[count];
        t.x = Vertex_Screen_X(v);
        t.y = Vertex_Screen_Y(v);
        float depth = Vertex_Depth(v);
        // The first matching flag wins. Smaller depth is nearer, so the minus flags pull the
        // polygon towards the viewer and stop at 0, and the plus flag pushes it away and stops at
        // 1.
        if (flags & POLYGON_DEPTH_ONE)
            depth = 1.0f;
        else if (flags & POLYGON_DEPTH_MINUS_1)
            depth = std::max(0.0f, depth - DEPTH_BIAS);
        else if (flags & POLYGON_DEPTH_MINUS_2)
            depth = std::max(0.0f, depth - 2 * DEPTH_BIAS);
        else if (flags & POLYGON_DEPTH_PLUS_2)
            depth = std::min(1.0f, depth + 2 * DEPTH_BIAS);
        t.z = depth;
        t.rhw = v.rhw;
        // The sum over the ring goes into the sort key if the polygon is stored.
        rhw_sum += v.rhw;
        uint32_t d = color;
        // Colour takes three attributes in a row, so the last source that fits is 27 (attributes
        // 27, 28, 29). A later one leaves the vertex white. Values wrap through Byte_Of, they are
        // not clamped.
        if (color_source < POLYGON_SOURCE_CONSTANT && color_source + 2 < RING_ATTRIBUTES)
            d = (d & 0xFF000000u) | Byte_Of(node->attributes[color_source]) << 16 |
                Byte_Of(node->attributes[color_source + 1]) << 8 |
                Byte_Of(node->attributes[color_source + 2]);
        // The AND works as a replacement because the alpha in d is 255 here: 0xFF & 0x80 is 0x80.
        // The attribute is truncated, not rounded, so 127.9 gives 127.
        if (alpha_source < POLYGON_SOURCE_CONSTANT)
            d &= 0x00FFFFFFu | (uint32_t(int32_t(node->attributes[alpha_source])) & 0xFF) << 24;
        t.diffuse = d;
        t.specular = specular;
        // Coordinate pairs without a source stay 0 instead of keeping values from the polygon
        // drawn before through the same buffer.
        std::memset(t.uv, 0, sizeof t.uv);
        // Fills one pair either from two neighbouring attributes or from the generator, which
        // computes each coordinate as a constant plus a weighted sum of the vertex's x, y and z.
        // Any other source leaves the zeros.
        auto coordinates = [&](int source, float* uv) {
            if (source < POLYGON_SOURCE_CONSTANT && source + 1 < RING_ATTRIBUTES) {
                uv[0] = node->attributes[source];
                uv[1] = node->attributes[source + 1];
            } else if (source == POLYGON_SOURCE_CONSTANT && format.generator) {
                const float* g = format.generator->g;
                uv[0] = g[0] + g[2] * v.x + g[3] * v.y + g[4] * v.z;
                uv[1] = g[1] + g[5] * v.x + g[6] * v.y + g[7] * v.z;
            }
        };
        coordinates(texture_source, t.uv[0]);
        coordinates(texture1_source, t.uv[1]);
        ++count;
        node = node->next;
    } while (node && node != ring);
    if (count > 510 || count < 3)
        return count;

    // Storing is tested first, so a polygon with both flags is stored, not queued.
    if (flags & POLYGON_STORE) {
        Store_Polygon_TL1(out, count, uint8_t(STORED_RING | kind), texture, rhw_sum);
        return count;
    }
    if (flags & POLYGON_BATCH) {
        // Repeats the limits inside Queue_Polygon, which is why its result can be ignored here.
        if (count <= BATCH_VERTICES && 3 * count - 6 <= BATCH_INDICES) {
            Queue_Polygon(out, count, nullptr, 0, texture,
                          (address_flags & ADDRESS_BATCH_BITS) | uint32_t(kind) | BATCH_RING);
            return count;
        }
        // A polygon too large for a batch is drawn at once and needs the address mode that
        // Flush_Polygons would have set from the batch state. Without POLYGON_BATCH the address
        // mode already in force is used.
        Set_Texture_Address(address_flags & ADDRESS_BATCH_BITS, 0);
    }
    Apply_Polygon_Blend(kind, texture);
    Submit(gpu::Primitive::Triangle_Fan, gpu::Vertex_Format::TL5, out, count);
    return count;
}

// Head of a texture's chain of open batches: 1 plus the batch's index, or 0 for none. Textures
// keep it themselves; the null texture, and any texture while there is no texture link, gets an
// entry in local_slots, found by a linear search.
uint16_t& D3DRenderDevice::Batch_Slot(Texture_class* texture) {
    if (texture && texture_link)
        return texture_link->Texture_Batch_Index(texture);
    for (auto& slot : local_slots)
        if (slot.first == texture)
            return slot.second;
    local_slots.emplace_back(texture, uint16_t(0));
    return local_slots.back().second;
}

bool D3DRenderDevice::Queue_Polygon(const gpu::Vertex_TL5* vertices, int count,
                                    const uint16_t* indices, int index_count,
                                    Texture_class* texture, uint32_t state) {
    // Without an index list the polygon is a fan and needs three indices per triangle: 5 vertices
    // make 3 triangles and 9 indices.
    const int need_indices = index_count > 0 ? index_count : 3 * count - 6;
    if (count < 3 || count > BATCH_VERTICES || need_indices > BATCH_INDICES)
        return false; // never fits a batch: the caller draws it directly
    Polygon_Batch* batch = nullptr;
    {
        uint16_t* link = &Batch_Slot(texture);
        // Walks the texture's chain for a batch of exactly the same state with room left. A full
        // one is unlinked on the way so later polygons do not test it again; it stays among the
        // open batches and is still drawn by Flush_Polygons.
        while (*link) {
            Polygon_Batch& b = batches[*link - 1];
            if (b.state == state) {
                if (b.vertex_count + count <= BATCH_VERTICES &&
                    b.index_count + need_indices <= BATCH_INDICES) {
                    batch = &b;
                    break;
                }
                *link = uint16_t(b.next); // full: out of the texture's chain
                continue;
            }
            link = reinterpret_cast<uint16_t*>(&b.next);
        }
    }
    if (!batch) {
        // All batches are in use, so everything queued is drawn to free them. The flush also
        // zeroes the texture's slot, and the new batch below then starts a fresh chain.
        if (open_batches == BATCH_COUNT)
            Flush_Polygons(false);
        uint16_t& slot = Batch_Slot(texture);
        // Indices in the chain start at 1, because 0 marks its end; the array position is one
        // less.
        const int index = ++open_batches;
        batch = &batches[index - 1];
        batch->texture = texture;
        batch->vertex_count = 0;
        batch->index_count = 0;
        batch->state = state;
        // The new batch goes to the front of the chain, where the next polygon of this texture
        // looks first.
        batch->next = slot;
        slot = uint16_t(index);
    }
    // The polygon's own numbers are shifted by the vertices already in the batch: a fan of 4 added
    // at base 10 becomes 10, 11, 12 and 10, 12, 13.
    const int base = batch->vertex_count;
    for (int i = 0; i < count; ++i)
        std::memcpy(&batch->vertices[base + i], &vertices[i], sizeof(gpu::Vertex_TL1));
    uint16_t* idx = batch->indices + batch->index_count;
    if (index_count > 0) {
        for (int i = 0; i < index_count; ++i)
            idx[i] = uint16_t(indices[i] + base);
    } else {
        for (int i = 2; i < count; ++i) {
            *idx++ = uint16_t(base);
            *idx++ = uint16_t(base + i - 1);
            *idx++ = uint16_t(base + i);
        }
    }
    batch->vertex_count = uint16_t(base + count);
    batch->index_count = uint16_t(batch->index_count + need_indices);
    return true;
}

// Draws the open batches in the order they were opened, holding back those that need the others'
// depth in place: darkening batches, and ring batches of a kind other than 1 unless draw_all is
// set. The held ones follow with depth writing off. Ends with no batch open.
void D3DRenderDevice::Flush_Polygons(bool draw_all) {
    if (open_batches == 0)
        return;
    gpu_state.coordinate_index = 0;
    int deferred[BATCH_COUNT];
    int deferred_count = 0;
    auto draw = [&](Polygon_Batch& b) {
        Submit(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, b.vertices, b.vertex_count,
               b.indices, b.index_count);
        ++frame_stats.batches;
    };
    for (int i = 0; i < open_batches; ++i) {
        Polygon_Batch& b = batches[i];
        if (b.state & BATCH_WORLD) {
            if (b.state & BATCH_DEFERRED) {
                deferred[deferred_count++] = i;
                continue;
            }
            Set_Texture(b.texture, 0);
            Set_Texture_Address(b.state & ADDRESS_BATCH_BITS, 0);
            if (b.state & BATCH_BLENDED) {
                Set_Texture_Blend(4);
                Set_Alpha_Blend(4);
                gpu_state.alpha_test = false;
            } else {
                // These settings and the ones for the other world batches repeat what
                // Draw_World_Polygon sets when it draws directly. Change both together, or a
                // polygon's look would depend on whether it fitted a batch.
                Set_Texture_Blend(3);
                Set_Alpha_Blend(1);
                gpu_state.alpha_test = true;
            }
        } else if (b.state & BATCH_RING) {
            const int kind = int(b.state & POLYGON_KIND_MASK);
            if (kind != 1 && !draw_all) {
                deferred[deferred_count++] = i;
                continue;
            }
            Apply_Polygon_Blend(kind, b.texture);
            Set_Texture_Address(b.state & ADDRESS_BATCH_BITS, 0);
            gpu_state.alpha_test = false;
        }
        draw(b);
    }
    if (deferred_count) {
        // The held batches blend over what is already drawn; they are tested against its depth but
        // leave the depth buffer as it is.
        Set_Z_Mode(DEPTH_MODE_TEST_ONLY);
        for (int k = 0; k < deferred_count; ++k) {
            Polygon_Batch& b = batches[deferred[k]];
            if (b.state & BATCH_DEFERRED) {
                Set_Texture(b.texture, 0);
                Set_Texture_Address(b.state & ADDRESS_BATCH_BITS, 0);
                gpu_state.alpha_test = false;
                // The low bits of the state carry the darkening method chosen when the polygon was
                // queued, cut to those the device supports.
                Apply_Darkening_Method(special_blend & b.state);
            } else {
                Apply_Polygon_Blend(int(b.state & POLYGON_KIND_MASK), b.texture);
                Set_Texture_Address(b.state & ADDRESS_BATCH_BITS, 0);
                gpu_state.alpha_test = false;
            }
            draw(b);
        }
        // Depth testing and writing is set here whatever mode was in force before the flush.
        // Without held batches the mode is not touched.
        Set_Z_Mode(DEPTH_MODE_TEST_WRITE);
    }
    // Clears the textures' links, which would otherwise lead into batches that are about to be
    // refilled for other textures.
    for (int i = 0; i < open_batches; ++i)
        Batch_Slot(batches[i].texture) = 0;
    open_batches = 0;
}

// Builds the vertices of a mesh polygon, then takes one route: store, fade by fog alpha,
// darkening, several layer passes, or one plain pass. The routes with a single pass try the batch
// first and draw directly if Queue_Polygon refuses.
void D3DRenderDevice::Draw_World_Polygon(Mesh_Polygon_Node* polygon,
                                         const Planar_Generator* const* generators,
                                         const World_Layer* layers, uint32_t flags) {
    if (!polygon)
        return;
    ++frame_stats.polygons;
    const int layer_count = int(flags & WORLD_LAYER_COUNT_MASK);
    const uint32_t address = flags & ADDRESS_BATCH_BITS;
    const bool lit = (flags & WORLD_LIT_FOGGED) != 0;
    const bool darkening = (flags & WORLD_DARKENING) != 0;
    const uint32_t detail = uint32_t(Settings().DetailBlendType);
    int generator_count = 0;
    // The generator list ends at a null entry or after five, the number of coordinate pairs filled
    // per vertex.
    while (generators && generator_count < 5 && generators[generator_count])
        ++generator_count;
    Texture_class* first_texture = layer_count > 0 ? layers[0].texture : nullptr;

    int count = 0;
    float rhw_sum = 0;
    bool multi_pass = false;
    // Vertices nearer than the fade start (near zone) and at or beyond its end (far zone).
    int near_zone = 0, far_zone = 0;
    uint32_t kept[512];
    Mesh_Polygon_Node* ring_nodes[512];
    gpu::Vertex_TL5* out = tl_buffer;
    Mesh_Polygon_Node* node = polygon;
    do {
        if (count == 511)
            return; // more than 511 vertices: not drawn
        Device_Vertex& v = *node->vertex;
        if (v.stamp != vertex_stamp) {
            Transform_Vertex(v);
            v.stamp = vertex_stamp;
        }
        node->flags |= MESH_VISITED;
        gpu::Vertex_TL5& t = out[count];
        t.x = Vertex_Screen_X(v);
        t.y = Vertex_Screen_Y(v);
        t.z = Vertex_Depth(v);
        const float r = v.rhw;
        t.rhw = r;
        rhw_sum += r;
        uint32_t diffuse, specular = 0;
        if (darkening) {
            // Darkening is laid over a polygon in the same plane, so it is moved slightly nearer
            // to pass the depth test.
            t.z = std::max(0.0f, t.z - DEPTH_BIAS);
            // The weight falls with distance and is 0 from the distance given to Set_Depth_Scale
            // onwards, since negative values clamp to 0.
            const uint32_t w = Clamp_Byte(darkness_scale * r - darkness_offset);
            const uint32_t m = special_blend & detail;
            // Puts the weight where the blending method reads it. For w = 0x40: method 1 gives
            // 0x40808080, method 2 gives 0x40404040 and method 4 gives 0x20404040.
            if (m & 1)
                diffuse = w << 24 | 0x808080;
            else if (m & 2)
                diffuse = w * 0x01010101u;
            else if (m & 4)
                diffuse = ((w / 2) << 24) + w * 0x010101u;
            else
                diffuse = w;
        } else {
            diffuse = node->diffuse;
            specular = color_override;
            if (lit) {
                diffuse = Add_Rgb(node->diffuse, node->specular);
                // 255 at the fog start, 0 at its end; see Set_Fog. The negated test also turns a
                // NaN into 0.
                float f = fog_k - fog_end * fog_k * r;
                if (!(f > 0))
                    f = 0;
                const uint32_t fb = f > 255 ? 255 : uint32_t(f);
                // Bit 0 puts the fog weight into alpha so the polygon fades out; bit 1 fades
                // towards the fog colour. With both set, diffuse keeps the alpha written first,
                // because Scale_Rgb leaves alpha alone.
                if (fog_flags & 1)
                    diffuse = (diffuse & 0x00FFFFFFu) | fb << 24;
                // The diffuse share shrinks with the weight while the fog colour's share, carried
                // by the specular colour, grows: at weight 0 the polygon is black plus 255/256 of
                // the fog colour.
                if (fog_flags & 2) {
                    specular = Add_Rgb(specular, Scale_Rgb(fog_color, 255 - fb));
                    diffuse = Scale_Rgb(diffuse, fb);
                }
            } else if (layer_count > 1) {
                // Nearer than the fade start, alpha is 0. One such vertex, or one inside the fade,
                // makes the whole polygon multi-pass; if all are beyond the end, multi_pass stays
                // false and one plain pass does.
                if (r >= fade_inverse_start) {
                    diffuse &= 0x00FFFFFFu;
                    multi_pass = true;
                    ++near_zone;
                } else {
                    const float w = fade_k - fade_end * fade_k * r;
                    if (w > 0) {
                        // Alpha rises from 0 at the start to 255 at the end: with the range 100 to
                        // 200, rhw 1/150 has weight 85 and alpha 170. The specular colour is added
                        // in the same proportion, so it meets the far zone's full sum without a
                        // step.
                        const uint32_t a = 255 - Clamp_Byte(w);
                        if (node->specular & 0xFFFFFF)
                            diffuse = Add_Rgb(diffuse, Scale_Rgb(node->specular, a));
                        diffuse = (diffuse & 0x00FFFFFFu) | a << 24;
                        multi_pass = true;
                    } else {
                        diffuse = Add_Rgb(node->diffuse, node->specular) | 0xFF000000u;
                        ++far_zone;
                    }
                }
            }
        }
        t.diffuse = diffuse;
        t.specular = specular;
        // The layer passes overwrite the diffuse colours in tl_buffer; the computed ones are
        // needed again for the last of those passes.
        kept[count] = diffuse;
        std::memset(t.uv, 0, sizeof t.uv);
        for (int k = 0; k < generator_count; ++k) {
            const float* g = generators[k]->g;
            t.uv[k][0] = g[0] + g[2] * v.x + g[3] * v.y + g[4] * v.z;
            t.uv[k][1] = g[1] + g[5] * v.x + g[6] * v.y + g[7] * v.z + 1.0f;
        }
        // Replaces the clipper's side code with the ring number that Chord_Fan_List looks up. The
        // number is a byte, so it stands for one vertex only in rings of up to 256, which is
        // checked before the chords are used.
        node->side = uint8_t(count);
        ring_nodes[count] = node;
        ++count;
        node = node->next;
    } while (node && node != polygon);
    if (count < 3)
        return;
    // A polygon marked cut (a plane cut it and it kept chords) is drawn as a triangle list that
    // follows its chords; vertex numbers are bytes and a list holds at most 1021 indices.
    uint16_t indices[1024];
    int index_count = 0;
    // Read from the first node alone, which speaks for the whole ring. Uncut polygons keep
    // index_count 0 and are drawn as a fan.
    if (!(polygon->flags & MESH_NOT_CUT)) {
        // At 256 vertices the list takes 3 x 254 = 762 indices, well inside the array, so the
        // vertex limit is the one that decides.
        if (count > 256 || 3 * (count - 2) > 1021) {
            Log_Camera_State(camera);
            return;
        }
        index_count = Chord_Fan_List(ring_nodes, count, indices);
        if (index_count < 0) {
            Log_Camera_State(camera);
            return;
        }
    }
    frame_stats.world_polygons++;

    if (flags & WORLD_STORE) {
        Store_Polygon_TL1(out, count, STORED_WORLD, first_texture, rhw_sum);
        return;
    }
    // Draws the same vertices again on each call with whatever gpu_state holds, so the layer
    // passes only need to change states and colours in between.
    auto draw_pass = [&] {
        if (index_count)
            Submit(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL5, out, count, indices,
                   index_count);
        else
            Submit(gpu::Primitive::Triangle_Fan, gpu::Vertex_Format::TL5, out, count);
    };
    // Sets the texture and address that a batch would have carried to Flush_Polygons.
    auto final_draw = [&] {
        Set_Texture(first_texture, 0);
        Set_Texture_Address(address, 0);
        draw_pass();
    };
    const uint16_t* queue_indices = index_count ? indices : nullptr;
    // For a lit polygon the fog flags decide, since its alpha was written as the fog weight;
    // otherwise the caller's flag does.
    const bool far_transparency = lit ? (fog_flags & 1) != 0 : (flags & WORLD_FOG_BY_ALPHA) != 0;
    if (far_transparency) {
        if (first_texture && Queue_Polygon(out, count, queue_indices, index_count, first_texture,
                                           address | 0xA0000000u))
            return;
        gpu_state.alpha_test = false;
        gpu_state.coordinate_index = 0;
        Set_Alpha_Blend(4);
        Set_Texture_Blend(4);
        final_draw();
    } else if (darkening) {
        if (first_texture && Queue_Polygon(out, count, queue_indices, index_count, first_texture,
                                           address | (detail & 7) | 0xC0000000u))
            return;
        gpu_state.alpha_test = false;
        gpu_state.coordinate_index = 0;
        Apply_Darkening_Method(special_blend & detail);
        final_draw();
    } else if (multi_pass) {
        Set_Texture_Address(0, 0);
        gpu_state.alpha_test = false;
        Set_Alpha_Blend(1);
        Set_Texture_Blend(0);
        gpu_state.color_op = Texture_Op::Modulate;
        gpu_state.color_arg1 = Texture_Arg::Texture;
        gpu_state.color_arg2 = Texture_Arg::Diffuse;
        gpu_state.alpha_op = Texture_Op::Select_Arg2;
        gpu_state.alpha_arg2 = Texture_Arg::Diffuse;
        bool first_pass = true;
        // Goes from the last layer down to layer 0. Layers above 0 are drawn with their own
        // texture in one flat colour, the low 24 bits of the layer word. At 0 the texture is off
        // and the kept vertex colours are laid over the result; the first texture itself follows
        // after the loop.
        for (int j = layer_count - 1; j >= 0; --j) {
            // The top byte of the layer word picks the coordinate pair, limited to 4, the last of
            // the five.
            gpu_state.coordinate_index = uint8_t(std::min<uint32_t>(layers[j].word >> 24, 4));
            if (j > 0) {
                Set_Texture(layers[j].texture, 0);
                for (int i = 0; i < count; ++i)
                    out[i].diffuse = (layers[j].word & 0xFFFFFF) | 0xFF000000u;
                if (!first_pass)
                    Set_Alpha_Blend(7);
            } else {
                bool any_color = false;
                for (int i = 0; i < count; ++i)
                    any_color |= (kept[i] & 0xFFFFFF) != 0;
                const bool one_zone = near_zone == count || far_zone == count;
                if (!any_color && one_zone)
                    break; // wholly in the near (or far) zone with no colour: nothing to add
                Set_Alpha_Blend(2);
                Set_Texture(nullptr, 0);
                Set_Texture_Blend(3);
                for (int i = 0; i < count; ++i)
                    out[i].diffuse = kept[i];
            }
            draw_pass();
            first_pass = false;
        }
        // The passes may have left another coordinate pair selected; the first texture uses pair
        // 0.
        gpu_state.coordinate_index = 0;
        Set_Alpha_Blend(8);
        Set_Texture_Blend(1);
        final_draw();
    } else {
        if (first_texture && Queue_Polygon(out, count, queue_indices, index_count, first_texture,
                                           address | BATCH_WORLD))
            return;
        gpu_state.alpha_test = true;
        gpu_state.coordinate_index = 0;
        Set_Alpha_Blend(1);
        Set_Texture_Blend(3);
        final_draw();
    }
}

void D3DRenderDevice::Draw_Sorted_Polygons(Texture_class* glare_texture) {
    // Sorts pointers, not the records themselves. Polygons of equal depth key keep the order in
    // which they were stored, so their blending does not change from frame to frame for the same
    // input.
    std::vector<Stored_Polygon*> order;
    order.reserve(stored.size());
    for (Stored_Polygon& p : stored)
        order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const Stored_Polygon* a, const Stored_Polygon* b) {
                         return a->depth_key < b->depth_key;
                     });
    Set_Fog_Mode(FOG_MODE_OFF);
    // Stored polygons are hidden by nearer solid ones but write no depth, so none of them can hide
    // another drawn after it.
    Set_Z_Mode(DEPTH_MODE_TEST_ONLY);
    Set_Texture_Address(0, 0);
    for (Stored_Polygon* p : order) {
        Set_Texture(p->texture, 0);
        if (p->flags & STORED_WORLD) {
            Set_Texture_Blend(3);
            Set_Alpha_Blend(4);
            Submit(gpu::Primitive::Triangle_Fan, gpu::Vertex_Format::TL1, p->vertices_tl1,
                   p->vertex_count);
        } else if (p->flags & STORED_RING) {
            Apply_Polygon_Blend(p->flags & POLYGON_KIND_MASK, p->texture);
            Submit(gpu::Primitive::Triangle_Fan, gpu::Vertex_Format::TL1, p->vertices_tl1,
                   p->vertex_count);
        } else {
            // The alpha field has two meanings. With a texture blend given, it is the number of an
            // alpha blend mode, and strength becomes 0 so the second pass is left out; otherwise
            // it is the strength of that pass.
            uint8_t strength = p->alpha;
            if (p->texture_blend) {
                Set_Texture_Blend(p->texture_blend);
                Set_Alpha_Blend(p->alpha);
                strength = 0;
            } else {
                Set_Texture_Blend(Stage0_Has_Alpha() ? 4 : 3);
                Set_Alpha_Blend(13);
            }
            const void* vertices = p->vertices_tl5 ? static_cast<const void*>(p->vertices_tl5)
                                                   : static_cast<const void*>(p->vertices_tl1);
            const gpu::Vertex_Format format =
                p->vertices_tl5 ? gpu::Vertex_Format::TL5 : gpu::Vertex_Format::TL1;
            Submit(gpu::Primitive::Triangle_Fan, format, vertices, p->vertex_count);
            if (strength) {
                // Second pass over the same vertices: the glare texture through coordinate pair 1,
                // with its alpha taken from the texture factor. A strength of 128 gives the factor
                // 0x80FFFFFF.
                Set_Alpha_Blend(12);
                Set_Texture_Blend(0);
                gpu_state.color_op = Texture_Op::Select_Arg1;
                gpu_state.color_arg1 = Texture_Arg::Texture;
                gpu_state.alpha_op = Texture_Op::Select_Arg2;
                gpu_state.alpha_arg2 = Texture_Arg::Factor;
                Set_Texture(glare_texture, 0);
                gpu_state.coordinate_index = 1;
                gpu_state.texture_factor = uint32_t(strength) << 24 | 0xFFFFFF;
                Submit(gpu::Primitive::Triangle_Fan, format, vertices, p->vertex_count);
                gpu_state.coordinate_index = 0;
            }
            // A further pass with the glare texture through coordinate pair 2, independent of the
            // strength pass.
            if (p->flags & STORED_GLARE) {
                Set_Alpha_Blend(7);
                Set_Texture_Blend(1);
                Set_Texture(glare_texture, 0);
                gpu_state.coordinate_index = 2;
                Submit(gpu::Primitive::Triangle_Fan, format, vertices, p->vertex_count);
                gpu_state.coordinate_index = 0;
            }
        }
    }
    // The records point into the vertex blocks, so both are emptied together; the blocks
    // themselves are kept for reuse.
    stored.clear();
    stored_block_used = 0;
    stored_block5_used = 0;
}

// ---- 2D ----------------------------------------------------------------------------------

uint32_t D3DRenderDevice::Color_2D(const Screen_Vertex_2D& v) const {
    uint32_t a;
    // Either the vertex alpha times the current alpha (200 x 0.5 gives 100), or the top byte of
    // alpha_byte, which is already in its place and needs no shift.
    if (current.address0 & ADDRESS_2D_COLOR_ALPHA)
        a = Clamp_Byte(v.alpha * current.alpha) << 24;
    else
        a = alpha_byte & 0xFF000000u;
    return a | Clamp_Byte(v.red) << 16 | Clamp_Byte(v.green) << 8 | Clamp_Byte(v.blue);
}

void D3DRenderDevice::Draw_Rect_2D(const float* rect, float depth, const float* color) {
    const float* c = color ? color : DEFAULT_COLOR;
    const float L = camera.left, R = camera.right, T = camera.top, B = camera.bottom;
    float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    // A rectangle that merely touches an edge of the view from outside is dropped. What passes has
    // width to either side of an edge it crosses, so the divisions below are not by zero.
    if (x0 >= R || y0 >= B || x1 <= L || y1 <= T)
        return;
    // Texture coordinates are given in 256ths of the texture: 128 becomes 0.5.
    float u0 = current.u0 / 256.0f, u1 = current.u1 / 256.0f;
    float v0 = current.v0 / 256.0f, v1 = current.v1 / 256.0f;
    const float w = x1 - x0, h = y1 - y0;
    // Cutting a side moves its texture coordinate in proportion, so the picture is cropped and not
    // squeezed. For x from -10 to 90, u from 0 to 1 and a left edge at 0, u0 becomes 0.1.
    if (x0 < L) {
        u0 += (u1 - u0) * (L - x0) / w;
        x0 = L;
    }
    if (x1 > R) {
        // x0 and u0 may have been cut already, so the proportion is taken over what is left, not
        // over w. Continuing that example with a right edge at 50: 0.9 x 40 / 90 = 0.4, so u1 is
        // 0.6, which is right for 60 of 100 pixels.
        u1 -= (u1 - u0) * (x1 - R) / (x1 - x0);
        x1 = R;
    }
    if (y0 < T) {
        v0 += (v1 - v0) * (T - y0) / h;
        y0 = T;
    }
    if (y1 > B) {
        v1 -= (v1 - v0) * (y1 - B) / (y1 - y0);
        y1 = B;
    }
    Screen_Vertex_2D s;
    s.red = c[0], s.green = c[1], s.blue = c[2], s.alpha = c[3];
    const uint32_t diffuse = Color_2D(s);
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    gpu::Vertex_TL1 v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = gpu::Vertex_TL1{xs[i], ys[i], depth, 1.0f, diffuse, 0, us[i], vs[i]};
    gpu_state.coordinate_index = 0;
    Submit(gpu::Primitive::Triangle_Fan, gpu::Vertex_Format::TL1, v, 4);
}

void D3DRenderDevice::Draw_Fan_2D(const Screen_Vertex_2D* vertices, int count) {
    // No clipping is done here and the coordinate pair in force is used; both callers below set
    // pair 0 first.
    if (count < 3 || count > SCREEN_POLYGON_MAX)
        return;
    for (int i = 0; i < count; ++i) {
        const Screen_Vertex_2D& s = vertices[i];
        tl_2d[i] =
            gpu::Vertex_TL1{s.x, s.y, s.depth, 1.0f, Color_2D(s), 0, s.u / 256.0f, s.v / 256.0f};
    }
    Submit(gpu::Primitive::Triangle_Fan, gpu::Vertex_Format::TL1, tl_2d, count);
}

void D3DRenderDevice::Draw_Polygon_2D(const Screen_Vertex_2D* vertices, int count) {
    if (!vertices || count < 3 || count > SCREEN_POLYGON_MAX)
        return;
    // Clipped in turn against x >= L, x <= R, y >= T, y <= B.
    Screen_Vertex_2D a[SCREEN_POLYGON_MAX + 8], b[SCREEN_POLYGON_MAX + 8];
    std::copy(vertices, vertices + count, a);
    int n = count;
    const float bounds[4] = {camera.left, camera.right, camera.top, camera.bottom};
    // One pass per edge; the output of each is the input of the next. Fewer than three vertices
    // left means nothing is visible, and the loop stops.
    for (int edge = 0; edge < 4 && n >= 3; ++edge) {
        auto distance = [&](const Screen_Vertex_2D& v) {
            switch (edge) {
            case 0:
                return v.x - bounds[0];
            case 1:
                return bounds[1] - v.x;
            case 2:
                return v.y - bounds[2];
            default:
                return bounds[3] - v.y;
            }
        };
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const Screen_Vertex_2D& p = a[(i + n - 1) % n];
            const Screen_Vertex_2D& q = a[i];
            const float dp = distance(p), dq = distance(q);
            // The side from p to q crosses the edge, so the crossing is added before q itself.
            // With distances -2 and 6, t is 0.25. Points exactly on the edge count as inside.
            if ((dp >= 0) != (dq >= 0) && m < SCREEN_POLYGON_MAX) {
                const float t = dp / (dp - dq);
                // Treats the vertex as nine floats in a row starting at x, so position, depth,
                // texture coordinates and colour are all interpolated by the same loop. Reordering
                // or adding fields in Screen_Vertex_2D affects this.
                const float* fp = &p.x;
                const float* fq = &q.x;
                float* fo = &b[m].x;
                for (int k = 0; k < 9; ++k)
                    fo[k] = fp[k] + t * (fq[k] - fp[k]);
                ++m;
            }
            if (dq >= 0 && m < SCREEN_POLYGON_MAX)
                b[m++] = q;
        }
        std::copy(b, b + m, a);
        n = m;
    }
    if (n < 3)
        return;
    gpu_state.coordinate_index = 0;
    Draw_Fan_2D(a, n);
}

void D3DRenderDevice::Draw_Polygon_2D_List(const DArray<Screen_Vertex_2D*>& list) {
    const int n = list.Count();
    // Unlike Draw_Polygon_2D this copies the vertices as they are, without clipping to the view.
    if (n < 3 || n > SCREEN_POLYGON_MAX)
        return;
    Screen_Vertex_2D v[SCREEN_POLYGON_MAX];
    for (int i = 0; i < n; ++i)
        v[i] = *list[i];
    gpu_state.coordinate_index = 0;
    Draw_Fan_2D(v, n);
}

void D3DRenderDevice::Draw_Line_3D(const Vector3D& from_in, const Vector3D& to_in,
                                   const float* color) {
    // White and opaque without a colour; a given one is in the order red, green, blue, alpha.
    uint32_t c = 0xFFFFFFFFu;
    if (color)
        c = Clamp_Byte(color[3]) << 24 | Clamp_Byte(color[0]) << 16 | Clamp_Byte(color[1]) << 8 |
            Clamp_Byte(color[2]);
    Vector3D a = from_in, b = to_in;
    // Cuts the line against the active planes in turn. Distances of 0 and above are outside: with
    // 3 at a and -1 at b, a moves 3/4 of the way towards b, onto the plane. A line wholly outside
    // one plane is not drawn.
    for (int i = 0; i < active_count; ++i) {
        const float ma = Plane_Distance(object_planes[i], a);
        const float mb = Plane_Distance(object_planes[i], b);
        if (ma >= 0 && mb >= 0)
            return;
        if (ma >= 0)
            a = a + (b - a) * (ma / (ma - mb));
        else if (mb >= 0)
            b = b + (a - b) * (mb / (mb - ma));
    }
    auto project = [&](const Vector3D& p, gpu::Vertex_TL5& t) {
        const Camera_State& cs = camera;
        const float z = cs.screen_rows[2].Dot(p) + cs.screen_offset[2];
        std::memset(&t, 0, sizeof t);
        // A point at depth 0 cannot be divided through; it goes to the centre of the view at the
        // nearest depth.
        if (z == 0.0f) {
            t.x = cs.center_x, t.y = cs.center_y, t.z = 0;
        } else {
            t.x = (cs.screen_rows[0].Dot(p) + cs.screen_offset[0]) / z;
            t.y = (cs.screen_rows[1].Dot(p) + cs.screen_offset[1]) / z;
            // 0 at the near distance and towards 1 far away: with near 0.1, a point at z = 1 gets
            // 0.9. Points nearer than the near distance stay at 0.
            t.z = std::max(0.0f, 1.0f - cs.near_distance / z);
        }
        t.rhw = 1.0f;
        t.diffuse = c;
        t.specular = 0xFFFFFFFFu;
    };
    gpu::Vertex_TL5 ends[2], v[6];
    project(a, ends[0]);
    project(b, ends[1]);
    Line_Band(ends[0], ends[1], v);
    Submit(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL5, v, 6);
}

void D3DRenderDevice::Draw_Line_Screen(const Vector3D& from_in, const Vector3D& to_in,
                                       const float* color) {
    if (!color)
        return;
    Vector3D a = from_in, b = to_in;
    // x >= L, x <= R, y >= T, y <= B, depth >= 0.01, in this order.
    for (int edge = 0; edge < 5; ++edge) {
        // Here 0 and above is inside, the opposite of Plane_Distance in Draw_Line_3D, so the tests
        // below are turned round as well.
        auto d = [&](const Vector3D& v) {
            switch (edge) {
            case 0:
                return v.x - camera.left;
            case 1:
                return camera.right - v.x;
            case 2:
                return v.y - camera.top;
            case 3:
                return camera.bottom - v.y;
            default:
                return v.z - 0.01f;
            }
        };
        const float da = d(a), db = d(b);
        if (da < 0 && db < 0)
            return;
        if (da < 0)
            a = a + (b - a) * (da / (da - db));
        else if (db < 0)
            b = b + (a - b) * (db / (db - da));
    }
    const uint32_t c = Clamp_Byte(color[3]) << 24 | Clamp_Byte(color[0]) << 16 |
                       Clamp_Byte(color[1]) << 8 | Clamp_Byte(color[2]);
    const gpu::Vertex_TL1 ends[2] = {
        {a.x, a.y, a.z, 1.0f, c, 0xFFFFFFFFu, current.u0, current.v0},
        {b.x, b.y, b.z, 1.0f, c, 0xFFFFFFFFu, current.u1, current.v1},
    };
    gpu::Vertex_TL1 v[6];
    Line_Band(ends[0], ends[1], v);
    Submit(gpu::Primitive::Triangle_List, gpu::Vertex_Format::TL1, v, 6);
}

// ---- debug text --------------------------------------------------------------------------

void D3DRenderDevice::Text_Pass(int x, int y, const uint8_t* coverage, int w, int h, uint32_t rgb) {
    int pitch = 0;
    // Writes straight into the colour buffer, without the device's blending or depth test. The
    // buffer is locked and unlocked for each pass.
    uint8_t* pixels = Lock_Surface(pitch, SURFACE_BACK);
    if (!pixels)
        return;
    const bool wide = gpu_device->Color_Format() == gpu::Pixel_Format::XRGB8888;
    for (int j = 0; j < h; ++j) {
        const int py = y + j;
        if (py < 0 || py >= height)
            continue;
        for (int i = 0; i < w; ++i) {
            const int px = x + i;
            // One coverage byte per pixel, rows of w without padding. Pixels without coverage, or
            // off the surface, are skipped one at a time, so text may hang over any edge.
            const uint32_t a = coverage[size_t(j) * size_t(w) + size_t(i)];
            if (px < 0 || px >= width || a == 0)
                continue;
            uint8_t* p = pixels + size_t(py) * size_t(pitch) + size_t(px) * (wide ? 4 : 2);
            uint32_t dst;
            if (wide) {
                std::memcpy(&dst, p, 4);
            } else {
                uint16_t q;
                std::memcpy(&q, p, 2);
                // Widens the 5 and 6 bit channels by repeating their top bits below, so that full
                // stays full: 31 becomes 248 | 7 = 255.
                const uint32_t r = q >> 11, g = (q >> 5) & 63, b = q & 31;
                dst = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
            }
            uint32_t out = 0;
            for (int s = 0; s < 24; s += 8) {
                const uint32_t d = (dst >> s) & 0xFF, c = (rgb >> s) & 0xFF;
                // Weighted mean with rounding; 127 is half the divisor. Coverage 255 gives exactly
                // the text colour, and 128 over black gives 128 for a channel of 255.
                out |= ((c * a + d * (255 - a) + 127) / 255) << s;
            }
            if (wide) {
                std::memcpy(p, &out, 4);
            } else {
                // Keeps the top 5, 6 and 5 bits of red, green and blue.
                const uint16_t q = uint16_t(((out >> 19) & 31) << 11 | ((out >> 10) & 63) << 5 |
                                            ((out >> 3) & 31));
                std::memcpy(p, &q, 2);
            }
        }
    }
    Unlock_Surface(SURFACE_BACK);
}

void D3DRenderDevice::Draw_Text(int x, int y, const char* text, bool font, const float* color) {
    if (!text || !gpu_device)
        return;
    // A first byte of 0xDA marks text that is drawn whatever the DebugInfo setting; the mark
    // itself is not drawn. Other text needs the setting.
    if (static_cast<unsigned char>(text[0]) == 0xDA)
        ++text;
    else if (!Settings().DebugInfo)
        return;
    if (!text_source || !*text)
        return;
    int w = 0, h = 0;
    const uint8_t* coverage = nullptr;
    if (!text_source->Rasterize(text, font, w, h, coverage) || !coverage || w <= 0 || h <= 0)
        return;
    // Bright text, with a channel above 128 or no colour given, gets a black shadow below right.
    // Dark text gets white on two opposite sides, so it stays readable on a dark picture. The
    // shadow passes come first so the text lies over them.
    const bool dark_shadow = !color || color[0] > 128 || color[1] > 128 || color[2] > 128;
    if (dark_shadow) {
        Text_Pass(x + 1, y + 1, coverage, w, h, 0x000000);
    } else {
        Text_Pass(x + 1, y + 1, coverage, w, h, 0xFFFFFF);
        Text_Pass(x - 1, y - 1, coverage, w, h, 0xFFFFFF);
    }
    // Red when the caller gives no colour. Given channels are truncated and limited, not rounded
    // as in Clamp_Byte.
    uint32_t rgb = 0xFF0000;
    if (color) {
        auto channel = [](float v) {
            const int t = int(v);
            return uint32_t(t < 0 ? 0 : t > 255 ? 255 : t);
        };
        rgb = channel(color[0]) << 16 | channel(color[1]) << 8 | channel(color[2]);
    }
    Text_Pass(x, y, coverage, w, h, rgb);
}

// ---- locks and image copies --------------------------------------------------------------

bool D3DRenderDevice::Lock_Color_Buffer() {
    // The device's colour buffer is locked once and shared by the back and front surface records.
    if (color_locked)
        return true;
    if (!gpu_device || !gpu_device->Lock_Color(&color_lock))
        return false;
    color_locked = true;
    return true;
}

uint8_t* D3DRenderDevice::Lock_Surface(int& pitch, int surface) {
    if (surface != SURFACE_BACK && surface != SURFACE_FRONT)
        return nullptr;
    Surface_Lock& lock = locks[surface];
    // A surface that is already locked gives the same pointer again. Locks are not counted, so one
    // Unlock_Surface ends them all for that surface.
    if (lock.locked) {
        pitch = lock.pitch;
        return lock.pixels;
    }
    // Both surfaces are the drawing device's one colour buffer: it holds the picture being
    // drawn and, after presenting until the next frame begins, the picture shown.
    if (!Lock_Color_Buffer())
        return nullptr;
    lock.locked = true;
    lock.pixels = static_cast<uint8_t*>(color_lock.pixels);
    lock.pitch = color_lock.pitch;
    // Bits per pixel, which the image copies use to choose their way of writing.
    lock.format = gpu_device->Color_Format() == gpu::Pixel_Format::RGB565 ? 16 : 32;
    pitch = lock.pitch;
    return lock.pixels;
}

void D3DRenderDevice::Unlock_Surface(int surface) {
    if (surface != SURFACE_BACK && surface != SURFACE_FRONT)
        return;
    if (!locks[surface].locked)
        return;
    locks[surface].locked = false;
    // The device's lock ends when neither surface record needs it any more, so unlocking the back
    // surface leaves a front pointer valid.
    if (!locks[SURFACE_BACK].locked && !locks[SURFACE_FRONT].locked && color_locked) {
        gpu_device->Unlock_Color();
        color_locked = false;
    }
}

uint8_t* D3DRenderDevice::Lock_Z_Buffer(int& pitch, bool write, int& bits) {
    // Set before the lock is tried, so the caller learns the depth format even when null comes
    // back.
    bits = depth_bits;
    Surface_Lock& lock = locks[2];
    if (lock.locked) {
        pitch = lock.pitch;
        return lock.pixels;
    }
    gpu::Lock_Info info;
    if (!gpu_device || !gpu_device->Lock_Depth(&info))
        return nullptr;
    lock.locked = true;
    lock.pixels = static_cast<uint8_t*>(info.pixels);
    lock.pitch = info.pitch;
    pitch = info.pitch;
    return lock.pixels;
}

void D3DRenderDevice::Unlock_Z_Buffer() {
    if (!locks[2].locked)
        return;
    locks[2].locked = false;
    gpu_device->Unlock_Depth();
}

void D3DRenderDevice::Release_Locks() {
    if (gpu_device) {
        // The device is unlocked while the records still tell what is held; they are cleared
        // afterwards.
        if (color_locked)
            gpu_device->Unlock_Color();
        if (locks[2].locked)
            gpu_device->Unlock_Depth();
    }
    color_locked = false;
    RenderDevice::Release_Locks();
}

namespace {
// Cuts a copy of w x h pixels from (sx, sy) of an image to (tx, ty) of a target of
// target_w x target_h pixels: a negative target corner moves the source along, and the size
// shrinks to what both the image and the target hold (it may end at zero or below).
void Cut_To_Target(const Image_Pixels& image, int target_w, int target_h, int& sx, int& sy, int& tx,
                   int& ty, int& w, int& h) {
    // With tx = -5, sx = 0 and w = 20, the copy starts at source column 5 and target column 0 and
    // is 15 wide. An image 12 pixels wide then cuts it to 7.
    if (tx < 0)
        w += tx, sx -= tx, tx = 0;
    if (ty < 0)
        h += ty, sy -= ty, ty = 0;
    w = std::min({w, image.width - sx, target_w - tx});
    h = std::min({h, image.height - sy, target_h - ty});
}
} // namespace

void D3DRenderDevice::Draw_Image(const Image_Pixels& image, int sx, int sy, int tx, int ty, int w,
                                 int h, int surface) {
    int pitch = 0;
    uint8_t* pixels = Lock_Surface(pitch, surface);
    if (!pixels)
        return;
    // Read after the lock, which is what fills in the format.
    const int format = locks[surface].format;
    // The copy is cut to the image and to the surface.
    if (sx < 0)
        w += sx, tx -= sx, sx = 0;
    if (sy < 0)
        h += sy, ty -= sy, sy = 0;
    // Cutting the source first may have moved the target corner; this second cut works on the
    // moved one. After both, the copy lies inside image and surface, or its size is zero or below
    // and nothing is copied.
    Cut_To_Target(image, width, height, sx, sy, tx, ty, w, h);
    if (w > 0 && h > 0) {
        for (int j = 0; j < h; ++j) {
            uint8_t* row = pixels + size_t(ty + j) * size_t(pitch);
            const size_t src = size_t(sy + j) * size_t(image.width) + size_t(sx);
            // A 16-bit surface takes the image's 16-bit pixels, row by row and without
            // transparency. Wider surfaces take the 32-bit pixels. If the image lacks the matching
            // kind, nothing is copied.
            if (format == 16 && image.pixels16) {
                std::memcpy(row + size_t(tx) * 2, image.pixels16 + src, size_t(w) * 2);
            } else if ((format == 24 || format == 32) && image.pixels32) {
                for (int i = 0; i < w; ++i) {
                    const uint32_t p = image.pixels32[src + size_t(i)];
                    // Just alpha 0 is transparent; a pixel with any other alpha is copied at full
                    // strength, not blended, and its alpha is dropped.
                    if (p <= 0xFFFFFF)
                        continue; // alpha 0
                    if (format == 24) {
                        uint8_t* d = row + size_t(tx + i) * 3;
                        // Three-byte pixels are stored blue first, then green and red.
                        d[0] = uint8_t(p), d[1] = uint8_t(p >> 8), d[2] = uint8_t(p >> 16);
                    } else {
                        const uint32_t v = p & 0xFFFFFF;
                        std::memcpy(row + size_t(tx + i) * 4, &v, 4);
                    }
                }
            }
        }
    }
    Unlock_Surface(surface);
}

void D3DRenderDevice::Draw_Image_Keyed(const Image_Pixels& image, int tx, int ty, int w, int h,
                                       int surface) {
    // Our surfaces are the window's own pixels, so the window's position on the desktop
    // (client_origin_x, client_origin_y) does not move the copy.
    Draw_Image(image, 0, 0, tx, ty, w, h, surface);
}

void D3DRenderDevice::Draw_Image_16(const Image_Pixels& image, int tx, int ty, int w, int h,
                                    int surface) {
    int pitch = 0;
    uint8_t* pixels = Lock_Surface(pitch, surface);
    if (!pixels)
        return;
    // 16-bit pixels make sense only on a 16-bit surface.
    if (locks[surface].format == 16 && image.pixels16) {
        // Rounds an odd width down to whole pairs of pixels, 7 to 6. The cut comes after, so the
        // width copied can still be odd at an edge.
        w &= ~1;
        int sx = 0, sy = 0;
        Cut_To_Target(image, width, height, sx, sy, tx, ty, w, h);
        for (int j = 0; j < h && w > 0; ++j)
            std::memcpy(pixels + size_t(ty + j) * size_t(pitch) + size_t(tx) * 2,
                        image.pixels16 + size_t(sy + j) * size_t(image.width) + size_t(sx),
                        size_t(w) * 2);
    }
    Unlock_Surface(surface);
}
