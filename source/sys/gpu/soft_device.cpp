// The software device: owns the colour and depth buffers and the textures, keeps the render
// state, assembles triangles from vertex arrays and hands them to the rasteriser.
//
// Textures keep two copies: the 16-bit levels the CPU locks (the format the renderer writes),
// and 0xAARRGGBB levels the sampler reads, rebuilt from a level's texels when it is next drawn
// after an unlock. Only the 16-bit levels count against the texture memory.
#include "sys/gpu/gpu.h"
#include "sys/gpu/raster.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gpu {

// Buffers, textures and state live in one device object, and drawing is handed to a rasteriser
// that may still be working on it after the call returns. A draw resolves the bound texture,
// rebuilds its stale levels, prepares the rasteriser if something changed, then copies vertices
// out of the caller's raw bytes triangle by triangle. Since queued triangles read textures and
// write the surfaces, locking, destroying or rebuilding that memory flushes the queue first.
// Texture pointers serve as handles and are looked up in the owning map before use. Creation goes
// through an installable maker, with the software device as the default.
int Bytes_Per_Pixel(Pixel_Format format) {
    return format == Pixel_Format::XRGB8888 ? 4 : 2;
}

bool Has_Alpha(Pixel_Format format) {
    return format == Pixel_Format::ARGB1555 || format == Pixel_Format::ARGB4444;
}

int Depth_Bits(Depth_Format format) {
    return format == Depth_Format::D16 ? 16 : 24;
}
// Formats other than D16 take four bytes a pixel although Depth_Bits reports 24, so a pitch has to
// come from here and not from the bit count.
int Depth_Bytes_Per_Pixel(Depth_Format format) {
    return format == Depth_Format::D16 ? 2 : 4;
}

// A vertex has 24 bytes of position and colours, then 8 bytes per coordinate pair: 24 + 8 * 1 = 32
// and 24 + 8 * 5 = 64. This must agree with Vertex_Coordinate_Pairs and with the offsets in
// Triangle.
int Vertex_Stride(Vertex_Format format) {
    return format == Vertex_Format::TL1 ? 32 : 64;
}
int Vertex_Coordinate_Pairs(Vertex_Format format) {
    return format == Vertex_Format::TL1 ? 1 : 5;
}

Texture::Texture(Pixel_Format format, int width, int height, int levels)
    : format(format), width(width), height(height), levels(levels) {}

// Each level halves the size, but a side stops at 1 while the other goes on shrinking: an 8x2
// texture is 2x1 at level 2. A level outside the chain gives 0.
int Texture::Width(int level) const {
    if (level < 0 || level >= levels)
        return 0;
    const int w = width >> level;
    return w > 0 ? w : 1;
}

int Texture::Height(int level) const {
    if (level < 0 || level >= levels)
        return 0;
    const int h = height >> level;
    return h > 0 ? h : 1;
}

namespace {

bool Is_Power_Of_Two(int v) {
    // v & (v - 1) clears the lowest set bit, so 64 & 63 leaves 0 while 96 & 95 leaves 64. Zero
    // would pass that test, hence v > 0.
    return v > 0 && (v & (v - 1)) == 0;
}

// Rounds down: 256 gives 8 and 300 gives 8 as well. Values below 2 give 0.
int Log2(int v) {
    int l = 0;
    while ((1 << (l + 1)) <= v)
        ++l;
    return l;
}

// All levels lie back to back in one array per copy. The sampler's description holds raw pointers
// into the expanded array, so neither resizing that array nor copying the object is allowed once
// it is built.
class Soft_Texture final : public Texture {
  public:
    Soft_Texture(Pixel_Format format, int width, int height, int levels)
        : Texture(format, width, height, levels) {
        // For 4x4 with 3 levels the plain offsets are 0, 16 and 20 of 21 texels. The expanded rows
        // are one texel longer, so those offsets are 0, 20 and 26 of 28.
        size_t texels = 0, padded = 0;
        for (int l = 0; l < levels; ++l) {
            offset[l] = texels;
            expanded_offset[l] = padded;
            texels += size_t(Width(l)) * size_t(Height(l));
            padded += size_t(Width(l) + 1) * size_t(Height(l));
        }
        // Both arrays get their final size before the loop below takes pointers into them.
        bits.assign(texels, 0);
        expanded.assign(padded, 0);
        sample.level_count = levels;
        for (int l = 0; l < levels; ++l) {
            detail::Sample_Level& s = sample.levels[l];
            s.texels = expanded.data() + expanded_offset[l];
            s.width = Width(l);
            s.height = Height(l);
            s.pitch = s.width + 1;
            s.width_f = float(s.width);
            s.height_f = float(s.height);
        }
        dirty = (1u << levels) - 1; // zero texels expand to transparent black or opaque black
    }
    ~Soft_Texture() override = default;

    // Has to equal the sum Create_Texture works out beforehand, because this value is added to the
    // used memory and later subtracted from it.
    size_t Bytes() const { return bits.size() * 2; }

    // Brings the sampler's copy of every level unlocked since the last draw up to date.
    const detail::Sample_Texture& Refresh() {
        if (dirty) {
            for (int l = 0; l < Levels(); ++l) {
                if (!(dirty & (1u << l)))
                    continue;
                const size_t w = size_t(Width(l)), h = size_t(Height(l));
                const uint16_t* src = bits.data() + offset[l];
                uint32_t* dst = expanded.data() + expanded_offset[l];
                // The two pointers advance by different amounts because an expanded row has one
                // extra texel at its end.
                for (size_t y = 0; y < h; ++y, src += w, dst += w + 1) {
                    for (size_t x = 0; x < w; ++x)
                        dst[x] = detail::Decode_16(Format(), src[x]);
                    // The extra texel repeats the first of the row, so reading one past the right
                    // edge gives the left edge, as a repeating texture needs.
                    dst[w] = dst[0];
                }
            }
            dirty = 0;
        }
        return sample;
    }

    std::vector<uint16_t> bits;
    std::vector<uint32_t> expanded;         // the sampler's padded rows (see Sample_Level)
    size_t offset[detail::MAX_LEVELS] = {}; // of each level in `bits`
    size_t expanded_offset[detail::MAX_LEVELS] = {};
    detail::Sample_Texture sample;
    // A set bit makes a second lock of that level fail until it is unlocked.
    uint32_t locked = 0; // bit per level
    // Set on unlock, when the caller has finished writing, and cleared by Refresh once the levels
    // are decoded.
    uint32_t dirty = 0;  // bit per level
};

class Soft_Device final : public Device {
  public:
    // Relies on Create_Software_Device having checked the sizes and resolved the thread count. At
    // the 8192x8192 limit with four bytes a pixel a buffer is 268435456 bytes, and the pitch fits
    // an int easily.
    explicit Soft_Device(const Device_Config& config)
        : width(config.width), height(config.height), color_format(config.color_format),
          depth_format(config.depth_format), texture_memory(config.texture_memory),
          raster(config.threads) {
        color_pitch = width * Bytes_Per_Pixel(color_format);
        depth_pitch = width * Depth_Bytes_Per_Pixel(depth_format);
        color.assign(size_t(color_pitch) * size_t(height), 0);
        depth.assign(size_t(depth_pitch) * size_t(height), 0);
    }

    int Width() const override { return width; }
    int Threads() const override { return raster.Threads(); }
    int Height() const override { return height; }
    Pixel_Format Color_Format() const override { return color_format; }
    Depth_Format Depth_Buffer_Format() const override { return depth_format; }

    bool Lock_Color(Lock_Info* info) override {
        // Queued triangles must land before the CPU reads or writes the pixels. The flush happens
        // even if the lock is then refused.
        raster.Flush();
        return Lock_Surface(color_locked, color.data(), color_pitch, info);
    }
    void Unlock_Color() override { color_locked = false; }
    bool Lock_Depth(Lock_Info* info) override {
        raster.Flush();
        return Lock_Surface(depth_locked, depth.data(), depth_pitch, info);
    }
    void Unlock_Depth() override { depth_locked = false; }

    void Clear(unsigned flags, uint32_t rgb, float z) override {
        detail::Clear_Values c;
        c.target = Surfaces();
        c.flags = flags & (CLEAR_COLOR | CLEAR_DEPTH);
        if (!c.flags)
            return;
        // A 565 colour is repeated in both halves of the word, so one 32-bit value covers two
        // pixels: 0xF800 becomes 0xF800F800. For XRGB8888 the unused top byte is cleared.
        c.color = color_format == Pixel_Format::RGB565
                      ? uint32_t(detail::Encode_565_Nearest(rgb)) * 0x10001u
                      : rgb & 0xFFFFFFu;
        const uint32_t value = detail::Encode_Depth(depth_format, z);
        // 16-bit depth is doubled up in the same way: 0xFFFF * 0x10001 is 0xFFFFFFFF.
        c.depth = depth_format == Depth_Format::D16 ? value * 0x10001u : value;
        raster.Clear(c);
    }

    Texture* Create_Texture(Pixel_Format format, int w, int h, int levels) override {
        if (format == Pixel_Format::XRGB8888)
            return nullptr;
        if (!Is_Power_Of_Two(w) || !Is_Power_Of_Two(h) || w > 2048 || h > 2048)
            return nullptr;
        // The longest chain ends at 1x1 and is set by the larger side: 256x64 allows 8 + 1 = 9
        // levels.
        if (levels < 1 || levels > Log2(w > h ? w : h) + 1)
            return nullptr;
        size_t bytes = 0;
        for (int l = 0; l < levels; ++l) {
            const size_t lw = size_t(w >> l > 0 ? w >> l : 1), lh = size_t(h >> l > 0 ? h >> l : 1);
            bytes += lw * lh * 2;
        }
        // The subtraction cannot wrap: this check keeps texture_used at or below texture_memory,
        // and nothing else raises it.
        if (bytes > texture_memory - texture_used)
            return nullptr;
        auto texture = std::make_unique<Soft_Texture>(format, w, h, levels);
        // The plain pointer is taken before the move because it becomes both the map key and the
        // caller's handle.
        Soft_Texture* raw = texture.get();
        texture_used += raw->Bytes();
        textures.emplace(raw, std::move(texture));
        return raw;
    }

    // The pointer is only compared with the map's keys before it is known to be valid, so null, a
    // foreign pointer or one already destroyed is ignored.
    void Destroy_Texture(Texture* texture) override {
        auto it = textures.find(texture);
        if (it == textures.end())
            return;
        raster.Flush(); // queued triangles may read it
        texture_used -= it->second->Bytes();
        // A later texture may get the same address and would then look like the one already
        // prepared. Dropping the binding and the prepared flag forces a fresh Prepare.
        if (state.texture == texture) {
            state.texture = nullptr;
            prepared = false;
        }
        textures.erase(it);
    }

    size_t Texture_Memory_Free() const override { return texture_memory - texture_used; }

    bool Lock_Texture(Texture* texture, int level, Lock_Info* info) override {
        Soft_Texture* t = Find(texture);
        if (!t || level < 0 || level >= t->Levels() || (t->locked & (1u << level)) || !info)
            return false;
        raster.Flush();
        t->locked |= 1u << level;
        info->pixels = t->bits.data() + t->offset[level];
        // The pitch is in bytes: a level 64 texels wide has a pitch of 128. The pointer stays
        // valid until the texture is destroyed, since the array is never resized.
        info->pitch = t->Width(level) * 2;
        info->width = t->Width(level);
        info->height = t->Height(level);
        return true;
    }

    void Unlock_Texture(Texture* texture, int level) override {
        Soft_Texture* t = Find(texture);
        if (!t || level < 0 || level >= t->Levels() || !(t->locked & (1u << level)))
            return;
        t->locked &= ~(1u << level);
        t->dirty |= 1u << level;
    }

    void Set_State(const Render_State& s) override {
        // The state is copied and the rasteriser is left alone until the next draw, so several
        // changes in a row cost one Prepare.
        state = s;
        prepared = false;
    }
    const Render_State& State() const override { return state; }

    void Draw(Primitive primitive, Vertex_Format format, const void* vertices,
              int vertex_count) override {
        if (!vertices || vertex_count < 3)
            return;
        detail::Float_Mode_Guard guard;
        const int coordinate = Begin_Draw(format);
        const uint8_t* base = static_cast<const uint8_t*>(vertices);
        const int stride = Vertex_Stride(format);
        if (primitive == Primitive::Triangle_List) {
            // An incomplete last triangle is dropped: 8 vertices draw (0, 1, 2) and (3, 4, 5).
            for (int i = 0; i + 2 < vertex_count; i += 3) {
                if (i + 5 < vertex_count)
                    Prefetch(base, stride, i + 3, i + 4, i + 5);
                Triangle(base, stride, coordinate, i, i + 1, i + 2);
            }
        } else {
            // Any other primitive is drawn as a fan around the first vertex: 5 vertices give (0,
            // 1, 2), (0, 2, 3) and (0, 3, 4).
            for (int i = 2; i < vertex_count; ++i)
                Triangle(base, stride, coordinate, 0, i - 1, i);
        }
    }

    void Draw_Indexed(Primitive primitive, Vertex_Format format, const void* vertices,
                      int vertex_count, const uint16_t* indices, int index_count) override {
        if (!vertices || !indices || vertex_count <= 0 || index_count < 3)
            return;
        detail::Float_Mode_Guard guard;
        const int coordinate = Begin_Draw(format);
        const uint8_t* base = static_cast<const uint8_t*>(vertices);
        const int stride = Vertex_Stride(format);
        // An index past the vertex array skips its own triangle and leaves the rest of the draw
        // intact. Indices are unsigned, so no lower bound is needed.
        auto triangle = [&](int a, int b, int c) {
            if (a >= vertex_count || b >= vertex_count || c >= vertex_count)
                return;
            Triangle(base, stride, coordinate, a, b, c);
        };
        if (primitive == Primitive::Triangle_List) {
            for (int i = 0; i + 2 < index_count; i += 3) {
                // Prefetch reads vertex positions, so the next triangle's indices need the same
                // range check before the call.
                if (i + 5 < index_count && indices[i + 3] < vertex_count &&
                    indices[i + 4] < vertex_count && indices[i + 5] < vertex_count)
                    Prefetch(base, stride, indices[i + 3], indices[i + 4], indices[i + 5]);
                triangle(indices[i], indices[i + 1], indices[i + 2]);
            }
        } else {
            for (int i = 2; i < index_count; ++i)
                triangle(indices[0], indices[i - 1], indices[i]);
        }
    }

    // Finishes queued drawing and counts the frame; no pixels are copied here.
    void Present() override {
        raster.Flush();
        ++presents;
    }
    uint64_t Present_Count() const override { return presents; }

    const Device_Statistics& Statistics() const override { return raster.Statistics(); }
    void Reset_Statistics() override { raster.Reset_Statistics(); }

  private:
    // Colour and depth pass their own flag, so both can be locked at once, but each only once. A
    // refused call leaves the flag and the info untouched.
    bool Lock_Surface(bool& locked, uint8_t* pixels, int pitch, Lock_Info* info) const {
        if (locked || !info)
            return false;
        locked = true;
        info->pixels = pixels;
        info->pitch = pitch;
        info->width = width;
        info->height = height;
        return true;
    }

    // Null is never a key, so an unbound texture gives null here, which Begin_Draw treats as
    // drawing without a texture.
    Soft_Texture* Find(Texture* texture) {
        auto it = textures.find(texture);
        return it == textures.end() ? nullptr : it->second.get();
    }

    // Prepares the rasteriser for the current state when it or its texture changed; returns
    // the vertex's coordinate pair the stage reads (-1: none, coordinates (0, 0)).
    int Begin_Draw(Vertex_Format format) {
        Soft_Texture* t = Find(state.texture);
        if (t && t->dirty)
            raster.Flush(); // queued triangles may read the texels about to be rebuilt
        const detail::Sample_Texture* sample = t ? &t->Refresh() : nullptr;
        // The sample's address belongs to the texture and survives a rebuild, so new texels alone
        // do not call for another Prepare.
        if (!prepared || sample != prepared_texture) {
            raster.Prepare(Surfaces(), state, sample);
            prepared = true;
            prepared_texture = sample;
        }
        // With coordinate_index 2, a TL1 vertex has one pair and the result is -1, while the
        // five-pair format gives 2.
        return state.coordinate_index < Vertex_Coordinate_Pairs(format) ? state.coordinate_index
                                                                        : -1;
    }

    detail::Target Surfaces() {
        detail::Target target;
        target.color = color.data();
        target.color_pitch = color_pitch;
        target.color_format = color_format;
        target.depth = depth.data();
        target.depth_pitch = depth_pitch;
        target.depth_format = depth_format;
        target.width = width;
        target.height = height;
        return target;
    }

    // Tells the rasteriser where the triangle after the current one lies.
    void Prefetch(const uint8_t* base, int stride, int a, int b, int c) const {
        // Positions are the first 8 bytes of a vertex. They are copied with memcpy because the
        // caller's bytes need not be aligned for float.
        float xy[3][2];
        const int index[3] = {a, b, c};
        for (int i = 0; i < 3; ++i)
            std::memcpy(xy[i], base + size_t(index[i]) * size_t(stride), 8);
        raster.Prefetch_Triangle(xy[0], xy[1], xy[2]);
    }

    void Triangle(const uint8_t* base, int stride, int coordinate, int a, int b, int c) {
        detail::Raster_Vertex v[3];
        const int index[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            const uint8_t* p = base + size_t(index[i]) * size_t(stride);
            std::memcpy(&v[i].x, p + 0, 4);
            std::memcpy(&v[i].y, p + 4, 4);
            std::memcpy(&v[i].z, p + 8, 4);
            std::memcpy(&v[i].rhw, p + 12, 4);
            std::memcpy(&v[i].diffuse, p + 16, 4);
            std::memcpy(&v[i].specular, p + 20, 4);
            // Pairs start at byte 24 and are 8 bytes apart, so pair 2 has u at 40 and v at 44.
            if (coordinate >= 0) {
                std::memcpy(&v[i].u, p + 24 + 8 * coordinate, 4);
                std::memcpy(&v[i].v, p + 28 + 8 * coordinate, 4);
            } else {
                v[i].u = 0.0f;
                v[i].v = 0.0f;
            }
        }
        raster.Draw_Triangle(v[0], v[1], v[2]);
    }

    int width, height;
    Pixel_Format color_format;
    Depth_Format depth_format;
    int color_pitch = 0, depth_pitch = 0;
    std::vector<uint8_t> color, depth;
    bool color_locked = false, depth_locked = false;

    size_t texture_memory, texture_used = 0;
    std::unordered_map<Texture*, std::unique_ptr<Soft_Texture>> textures;

    Render_State state;
    // Cleared by Set_State and by destroying the bound texture; the next draw then prepares again.
    bool prepared = false;
    const detail::Sample_Texture* prepared_texture = nullptr;
    // Declared after the textures, so its threads are gone before them; mutable because the
    // counters wait for queued drawing.
    mutable detail::Rasterizer raster;
    uint64_t presents = 0;
};

} // namespace

std::unique_ptr<Device> Create_Software_Device(const Device_Config& config) {
    if (config.width < 1 || config.width > 8192 || config.height < 1 || config.height > 8192)
        return nullptr;
    if (config.color_format != Pixel_Format::RGB565 &&
        config.color_format != Pixel_Format::XRGB8888)
        return nullptr;
    // The config is copied so the thread count can be settled: zero or less means one per hardware
    // thread. hardware_concurrency may return 0 when it cannot tell, hence the minimum of 1.
    Device_Config resolved = config;
    if (resolved.threads <= 0)
        resolved.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    resolved.threads = std::min(resolved.threads, MAX_DRAW_THREADS);
    return std::make_unique<Soft_Device>(resolved);
}

namespace {
Device_Maker g_device_maker = nullptr;
} // namespace

// Returns the maker it replaces so the caller can put it back; null restores the software device.
Device_Maker Set_Device_Maker(Device_Maker maker) {
    const Device_Maker previous = g_device_maker;
    g_device_maker = maker;
    return previous;
}

std::unique_ptr<Device> Create_Device(const Device_Config& config) {
    // A maker receives the config unchecked, and a null from it is passed on without falling back
    // to the software device.
    return g_device_maker ? g_device_maker(config) : Create_Software_Device(config);
}

} // namespace gpu
