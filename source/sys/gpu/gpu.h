// The drawing device under the renderer: a colour buffer, a depth buffer, textures, render
// states and the drawing of pre-transformed, pre-lit screen triangles.
//
// The renderer clips, transforms and lights everything itself and hands over screen-space
// vertices (x, y in pixels, depth z in 0..1, reciprocal depth rhw, diffuse and specular colours,
// texture coordinates). The device rasterises exactly that, with the states below, and lets the
// CPU read and write its surfaces through locks. Presentation to a window is a separate call
// made later over the colour buffer's pixels; `Device::Present` itself only counts frames.
//
// Backends live behind `Device`. The software backend (`Create_Software_Device`) is bit-exact
// and deterministic: the same calls give the same pixels on every machine, whatever the
// compiler's optimisation and the caller's floating-point rounding mode.
//
// Rasterisation rules of the software backend (a later backend must match them closely, the
// goldens of the tests are made with these):
// - Pixel (i, j) covers [i, i + 1) x [j, j + 1) and is sampled at its centre (i + 0.5, j + 0.5).
//   Vertex positions are snapped to 1/256 pixel (round to nearest).
// - Fill rule: a pixel belongs to a triangle when its centre is inside it, or lies on a top edge
//   (horizontal, interior below it) or a left edge (interior to its right). Two triangles that
//   share an edge therefore never both draw a pixel on it, and a pixel-aligned rectangle from
//   (x0, y0) to (x1, y1) covers exactly the pixels x0..x1-1, y0..y1-1. Both windings are drawn
//   (there is no culling).
// - Depth z is interpolated linearly in screen space, clamped to 0..1 and quantised as in
//   `Depth_Format`; the depth test compares the quantised values.
// - Diffuse and specular colours are interpolated linearly in screen space (Gouraud), per
//   channel, and rounded to 0..255.
// - Texture coordinates are interpolated perspective-correctly from rhw (u * rhw, v * rhw and
//   rhw are interpolated and divided per pixel), or linearly when `Render_State::perspective`
//   is off. Texel i of a level of width W spans u in [i / W, (i + 1) / W); point sampling takes
//   texel floor(u * W), bilinear sampling weighs the four texels around (u * W - 0.5, v * H -
//   0.5) with 8-bit fractions.
// - Mip level (with `Mip_Filter::Point`): rho = the larger of |d(u W, v H)/dx| and
//   |d(u W, v H)/dy| at the pixel (analytic derivatives of the perspective mapping, W and H the
//   size of level 0); level = round(log2 rho), half up, clamped to the texture's levels.
// - All colour arithmetic is on 8-bit channels: a * b means round(a * b / 255), sums saturate
//   at 255 (see `Texture_Op` and `Blend`).
//
// Threading: a device and everything it created are used by one thread at a time. A software
// device made with several drawing threads queues its triangles and clears and has its own
// threads draw them in bands of rows, the calling thread among them, whenever their results or
// inputs are needed: at a surface lock, a texture lock, a texture's first draw after an unlock
// or its destruction, `Present`, `Statistics` and when the queue is full. The pixels are the
// same whatever the number of threads; the device joins its threads when it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gpu {

// Pixel formats of colour surfaces and textures. 16-bit pixels are little-endian u16 words,
// 32-bit pixels little-endian u32 words:
//   RGB565    red 0xF800, green 0x07E0, blue 0x001F (colour buffer and textures)
//   ARGB1555  alpha 0x8000, red 0x7C00, green 0x03E0, blue 0x001F (textures)
//   ARGB4444  alpha 0xF000, red 0x0F00, green 0x00F0, blue 0x000F (textures)
//   XRGB8888  red 0xFF0000, green 0xFF00, blue 0xFF; the device writes 0 into the top byte
//             (colour buffer)
// An n-bit channel value q reads as an 8-bit value by bit replication (q << (8 - n) | q >> (2n -
// 8) for 5 and 6 bits, q * 17 for 4 bits, 0 or 255 for 1 bit); a format without alpha reads as
// alpha 255. Writing an 8-bit value c into an n-bit channel takes the nearest n-bit value whose
// replication is c or a neighbour of it, so a value read from a surface is written back
// unchanged; with dithering on, a value between two n-bit values is rounded up or down by a 4x4
// ordered pattern on the pixel position instead.
enum class Pixel_Format : uint8_t { RGB565, ARGB1555, ARGB4444, XRGB8888 };

// Bytes per pixel of a format (2 or 4).
int Bytes_Per_Pixel(Pixel_Format format);
// True for formats with an alpha channel (ARGB1555, ARGB4444).
bool Has_Alpha(Pixel_Format format);

// Depth-buffer encodings. z in 0..1 (0 nearest) is stored as an unsigned fraction:
//   D16    u16 value round(z * 65535); 16 depth bits; cleared to 1.0 reads 0xFFFF.
//   D24X8  u32 value round(z * 16777215) << 8, the low 8 bits 0; 24 depth bits; 1.0 reads
//          0xFFFFFF00.
// So value / 65536 (D16), (value >> 8) / 16777216 (D24X8) and, for both, the 32-bit word
// (D16: value << 16) / 2^32 give z to within one unit of the buffer.
enum class Depth_Format : uint8_t { D16, D24X8 };

// Depth bits of a depth format (16 or 24) and the bytes of one depth pixel (2 or 4).
int Depth_Bits(Depth_Format format);
int Depth_Bytes_Per_Pixel(Depth_Format format);

// Comparisons of the depth test and the alpha test: `value` against the stored depth or the
// reference alpha. A pixel passes when the comparison holds.
enum class Compare : uint8_t { Always, Less_Equal, Not_Equal };

// Blend factors. The written colour is, per red, green and blue channel,
// min(255, source * source factor + destination * destination factor), each product rounded;
// the colour factors take the same channel, the alpha factors the source alpha.
enum class Blend : uint8_t {
    Zero,
    One,
    Src_Color,
    Inv_Src_Color, // 255 - source channel
    Src_Alpha,
    Inv_Src_Alpha, // 255 - source alpha
    Dest_Color,
};

// Operations of the texture stage, for the colour (red, green, blue each) and for the alpha.
enum class Texture_Op : uint8_t {
    Select_Arg1,
    Select_Arg2,
    Modulate,            // arg1 * arg2
    Modulate_2x,         // min(255, 2 * (arg1 * arg2))
    Add,                 // min(255, arg1 + arg2)
    Blend_Diffuse_Alpha, // (arg1 * A + arg2 * (255 - A)) / 255 rounded, A the diffuse alpha
};

// Arguments of the texture stage. `Texture` is the filtered texel; a stage without a texture
// reads opaque white. `Factor` is `Render_State::texture_factor`.
enum class Texture_Arg : uint8_t { Texture, Diffuse, Factor };

// Texture addressing of one axis for coordinates outside 0..1: repeat, clamp to the edge
// texels, or repeat mirrored every other period.
enum class Address : uint8_t { Wrap, Clamp, Mirror };

// Texel filtering (magnification and minification alike) and mip-level selection.
enum class Filter : uint8_t { Point, Linear };
enum class Mip_Filter : uint8_t { None, Point };

// Solid triangles, or their three edges only (a developer view): each edge is drawn one pixel
// wide, its last pixel left out, with the triangle's interpolated colours and depth.
enum class Fill_Mode : uint8_t { Solid, Wireframe };

enum class Primitive : uint8_t {
    Triangle_List, // triangles (0, 1, 2), (3, 4, 5), ...
    Triangle_Fan,  // triangles (0, 1, 2), (0, 2, 3), ... (0, n - 2, n - 1)
};

// Screen vertices, in the byte layouts the renderer writes (little-endian, no padding):
// x, y (pixels), z (depth 0..1), rhw (reciprocal depth, > 0), diffuse and specular colours
// 0xAARRGGBB, then one or five texture-coordinate pairs (u, v).
enum class Vertex_Format : uint8_t { TL1, TL5 };

struct Vertex_TL1 {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
struct Vertex_TL5 {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float uv[5][2];
};
static_assert(sizeof(Vertex_TL1) == 32 && sizeof(Vertex_TL5) == 64);

// Bytes of one vertex of a format (32 or 64) and its number of coordinate pairs (1 or 5).
int Vertex_Stride(Vertex_Format format);
int Vertex_Coordinate_Pairs(Vertex_Format format);

class Texture;

// Everything that decides how a triangle is drawn. The defaults are the device's start-up
// states: depth test and write with less-or-equal, no alpha test, no blending (factors
// source alpha / inverse source alpha kept for when it is switched on), no specular sum,
// perspective-correct, dithered, solid, colour = texture * diffuse, alpha = texture alpha,
// coordinate pair 0, wrap, bilinear with point mip selection.
struct Render_State {
    bool depth_test = true; // false: no depth test and no depth write
    bool depth_write = true;
    Compare depth_compare = Compare::Less_Equal;

    bool alpha_test = false; // the source alpha compared with `alpha_reference`
    Compare alpha_compare = Compare::Always;
    uint8_t alpha_reference = 0;

    bool blend = false; // false: the source colour is written as it is
    Blend blend_source = Blend::Src_Alpha;
    Blend blend_dest = Blend::Inv_Src_Alpha;

    bool specular = false;   // adds the specular colour (red, green, blue, saturating)
    bool perspective = true; // false: texture coordinates interpolated linearly
    bool dither = true;      // ordered dithering when writing 16-bit colour
    Fill_Mode fill = Fill_Mode::Solid;
    uint32_t texture_factor = 0xFFFFFFFF; // 0xAARRGGBB

    // Texture stage 0 (the only stage the renderer enables).
    Texture* texture = nullptr; // not owned; null reads as opaque white
    Texture_Op color_op = Texture_Op::Modulate;
    Texture_Arg color_arg1 = Texture_Arg::Texture;
    Texture_Arg color_arg2 = Texture_Arg::Diffuse;
    Texture_Op alpha_op = Texture_Op::Select_Arg1;
    Texture_Arg alpha_arg1 = Texture_Arg::Texture;
    Texture_Arg alpha_arg2 = Texture_Arg::Diffuse;
    // Coordinate pair of the vertex that the stage uses; a pair the vertex format lacks reads
    // as (0, 0).
    uint8_t coordinate_index = 0;
    Address address_u = Address::Wrap;
    Address address_v = Address::Wrap;
    Filter filter = Filter::Linear;
    Mip_Filter mip_filter = Mip_Filter::Point;
};

// A CPU view of a locked surface or texture level: `pitch` bytes from one row to the next.
struct Lock_Info {
    void* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
};

// A texture: a chain of levels of one 16-bit format, each half the size of the one before
// (not below 1). Level l has the size max(1, width >> l) x max(1, height >> l); its pitch is
// exactly 2 x its width. Made and destroyed by its device.
class Texture {
  public:
    Pixel_Format Format() const { return format; }
    int Width(int level = 0) const;
    int Height(int level = 0) const;
    int Levels() const { return levels; }
    bool Has_Alpha() const { return gpu::Has_Alpha(format); }

  protected:
    Texture(Pixel_Format format, int width, int height, int levels);
    virtual ~Texture() = default;

  private:
    Pixel_Format format;
    int width;
    int height;
    int levels;
};

struct Device_Config {
    int width = 640;
    int height = 480;
    Pixel_Format color_format = Pixel_Format::RGB565; // RGB565 or XRGB8888
    Depth_Format depth_format = Depth_Format::D16;
    size_t texture_memory = 32u << 20; // bytes of texture levels the device can hold
    // Threads that draw (see `Device`): 1 draws every triangle at once on the calling thread;
    // 0 or less takes one per processor core; at most MAX_DRAW_THREADS.
    int threads = 1;
};

constexpr int MAX_DRAW_THREADS = 64;

// Counters since the device was made or `Reset_Statistics`.
struct Device_Statistics {
    uint64_t triangles = 0; // triangles set up for rasterisation (not degenerate, not rejected)
    uint64_t pixels = 0;    // pixels that passed every test and were written
    // Of those, the pixels drawn through the generic paths: the stage functions (one stage
    // after the other over each span) or a fused loop that runs the state's stage operations
    // one by one. The rest were drawn by a fused loop with the texture stage in its product
    // form (see the rasteriser), the fast path for the renderer's usual states.
    uint64_t generic_pixels = 0;
};

// What `Device::Clear` fills.
enum Clear_Flags : unsigned { CLEAR_COLOR = 1, CLEAR_DEPTH = 2 };

class Device {
  public:
    virtual ~Device() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual Pixel_Format Color_Format() const = 0;
    virtual Depth_Format Depth_Buffer_Format() const = 0;
    // Threads that draw, the calling one among them (1: every draw at once on the caller).
    virtual int Threads() const = 0;

    // Locks of the colour buffer and the depth buffer for CPU reads and writes; the views stay
    // valid until the unlock. A lock waits for every draw made before it, so it sees them all.
    // Locking a locked surface fails (false, `info` untouched); unlocking an unlocked one does
    // nothing.
    virtual bool Lock_Color(Lock_Info* info) = 0;
    virtual void Unlock_Color() = 0;
    virtual bool Lock_Depth(Lock_Info* info) = 0;
    virtual void Unlock_Depth() = 0;

    // Fills the whole colour buffer with 0x00RRGGBB (converted to the buffer's format, not
    // dithered) and/or the whole depth buffer with the depth z (0..1, quantised as above).
    virtual void Clear(unsigned flags, uint32_t color, float z) = 0;

    // Textures: null when the format is not a texture format (RGB565, ARGB1555, ARGB4444), the
    // sizes are not powers of two from 1 to 2048, the level count is not 1..(log2 of the larger
    // side + 1), or the device's texture memory cannot hold the levels (2 bytes a texel).
    // Destroying a texture returns its memory and unbinds it from the current state.
    virtual Texture* Create_Texture(Pixel_Format format, int width, int height, int levels) = 0;
    virtual void Destroy_Texture(Texture* texture) = 0;
    virtual size_t Texture_Memory_Free() const = 0;
    // Lock of one level (texel rows of 2 x width bytes). Texels written under a lock are drawn
    // from after the unlock. Fails for a bad level or a level already locked.
    virtual bool Lock_Texture(Texture* texture, int level, Lock_Info* info) = 0;
    virtual void Unlock_Texture(Texture* texture, int level) = 0;

    virtual void Set_State(const Render_State& state) = 0;
    virtual const Render_State& State() const = 0;

    // Draws triangles of `vertex_count` vertices of the given layout. Triangles with a vertex
    // that is not finite, lies more than 2^20 pixels off the origin or has an index outside
    // the vertex array are skipped; everything is cut to the surface.
    virtual void Draw(Primitive primitive, Vertex_Format format, const void* vertices,
                      int vertex_count) = 0;
    virtual void Draw_Indexed(Primitive primitive, Vertex_Format format, const void* vertices,
                              int vertex_count, const uint16_t* indices, int index_count) = 0;

    // Ends a frame. The software device only counts frames; showing the colour buffer in a
    // window is done by the caller through `Lock_Color`.
    virtual void Present() = 0;
    virtual uint64_t Present_Count() const = 0;

    virtual const Device_Statistics& Statistics() const = 0;
    virtual void Reset_Statistics() = 0;
};

// The bit-exact software rasteriser. Null when the configuration is not usable (sizes outside
// 1..8192, or a colour format other than RGB565 and XRGB8888).
std::unique_ptr<Device> Create_Software_Device(const Device_Config& config);

// What the renderer makes its device with (Create_Device): the software device unless a maker
// is installed. A benchmark or a tool installs one that puts a wrapper of its own around the
// software device (to record the draws of a frame, say). Main thread only.
using Device_Maker = std::unique_ptr<Device> (*)(const Device_Config& config);
// Installs a maker (null: the software device again); returns the one before.
Device_Maker Set_Device_Maker(Device_Maker maker);
// A device of the installed maker; null as Create_Software_Device.
std::unique_ptr<Device> Create_Device(const Device_Config& config);

} // namespace gpu
