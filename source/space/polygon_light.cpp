// Polygon light sampling: the light table, lightmap texels and the lightmap record.
#include "space/polygon_light.h"

#include "core/memory.h"
#include "core/settings.h"
#include "render/texture_manager.h"

#include <cmath>
#include <cstring>

Lightmap_Block_Pool Lightmap_Blocks;

// Free blocks are chained through their own first bytes, so popping one copies the next pointer
// out of it. A reused block still holds its old contents.
void* Lightmap_Block_Pool::Take() {
    ++count;
    if (free_head) {
        void* block = free_head;
        std::memcpy(&free_head, block, sizeof(void*));
        return block;
    }
    return Memory_New(LIGHTMAP_BLOCK_BYTES);
}

void Lightmap_Block_Pool::Give(void* block) {
    if (!block)
        return;
    // The old head is stored in the block before the block becomes the head; the reverse order
    // would link the block to itself and lose the rest of the list.
    std::memcpy(block, &free_head, sizeof(void*));
    free_head = block;
    --count;
}

// Assigns the defaults over whatever was there without releasing it, so a record that still holds
// blocks or a mapping has to go through Clear first.
void PolygonLightmap::Init(PolygonLightmap* record, uint32_t key) {
    *record = PolygonLightmap();
    record->key = key;
}

void (*Dynamic_Records_Orphaned)(PolygonLightmap* record) = nullptr;

void PolygonLightmap::Clear(PolygonLightmap* record) {
    // The hook runs before the pointers are dropped, so it still finds the record list and the
    // mapping in place.
    if (record->dynamic_records && Dynamic_Records_Orphaned)
        Dynamic_Records_Orphaned(record);
    record->dynamic_records = nullptr;
    delete record->dynamic_mapping;
    record->dynamic_mapping = nullptr;
    Lightmap_Blocks.Give(record->block);
    record->block = nullptr;
    Memory_Delete(record->second_block);
    record->second_block = nullptr;
    record->key = 0xFFFFFFFFu;
}

namespace {

uint32_t light_table[LIGHT_TABLE_SIZE];

// Caps a channel so that it fits its 8 bits when packed; a larger sum would spill into the next
// channel.
int Saturate_255(int64_t value) {
    return value > 255 ? 255 : int(value);
}

// trunc(scale x value) + 2^26, computed without overflow for any float.
int64_t Texel_Coordinate(double value) {
    // Written as a negated range test so that NaN, which fails every comparison, also becomes 0
    // before the integer conversion.
    if (!(value > -1e12 && value < 1e12))
        value = 0;
    // The offset is a multiple of any power-of-two size up to 2^26, so masking gives the same
    // texel as without it: value -16 with size 64 gives 48.
    return int64_t(value) + (int64_t(1) << 26);
}

} // namespace

const uint32_t* Make_Polygon_Light_Table(const WorldPolygon* polygon, bool shaded, float day,
                                         float night, bool daytime) {
    if (!Settings().StaticLighting) {
        for (uint32_t& entry : light_table)
            entry = 0xFFFFFFFFu;
        return light_table;
    }
    std::memset(light_table, 0, sizeof light_table);
    if (day < 0 || night < 0)
        return light_table;
    const int64_t dl = int64_t(255.0f * day), nl = int64_t(255.0f * night);
    const int n = polygon->vertex_count;
    // An unshaded polygon at levels 0 and 0 still gets opaque black (0xFF000000) here, while a
    // shaded one keeps entries that are zero in alpha too.
    if (polygon->vertex_colors && !(shaded && day == 0 && night == 0)) {
        // Shading lowers only the weight of the current time of day. With day = 1, dl is 255, so a
        // channel of 248 gives 248 * 65280 / 65536 = 247 unshaded and 248 * 65025 / 65536 = 246
        // shaded.
        const int64_t wd = (shaded && daytime) ? 255 * dl : 256 * dl;
        const int64_t wn = (shaded && !daytime) ? 255 * nl : 256 * nl;
        for (int i = 0; i < n; ++i) {
            const uint32_t w = polygon->vertex_colors[i];
            // The low half of the word is the day colour and the high half the night colour, both
            // RGB565.
            const uint32_t a = w & 0xFFFF, b = w >> 16;
            const int64_t ar = (a >> 11 & 0x1F) << 3, ag = (a >> 5 & 0x3F) << 2,
                          ab = (a & 0x1F) << 3;
            const int64_t br = (b >> 11 & 0x1F) << 3, bg = (b >> 5 & 0x3F) << 2,
                          bb = (b & 0x1F) << 3;
            const int r = Saturate_255((ar * wd + br * wn) / 65536);
            const int g = Saturate_255((ag * wd + bg * wn) / 65536);
            const int bl = Saturate_255((ab * wd + bb * wn) / 65536);
            light_table[i] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(bl);
        }
    }
    // A polygon without vertices counts as white, so its lights are skipped.
    auto all_white = [n] {
        for (int i = 0; i < n; ++i)
            if (light_table[i] != 0xFFFFFFFFu)
                return false;
        return true;
    };
    if (!polygon->lightmap || !polygon->lightmap->lights || all_white())
        return light_table;
    for (const Polygon_Light_Link* link = polygon->lightmap->lights; link; link = link->next) {
        if ((link->flags & LIGHT_LINK_SKIP) ||
            ((link->flags & LIGHT_LINK_SHADED) && day == 0 && night == 0))
            continue;
        if (!link->light || !link->intensities)
            continue;
        const float scale = (link->flags & LIGHT_LINK_SHADED) ? 255.0f / 256.0f : 1.0f;
        const Polygon_Light_Source& l = *link->light;
        for (int i = 0; i < n; ++i) {
            // Example: vertex intensity 0.5, light intensity 1, shaded scale 255/256 and red 200
            // add trunc(99.6) = 99 to the red channel.
            const float v = link->intensities[i] * l.intensity * scale;
            const uint32_t e = light_table[i];
            const int r = Saturate_255(int64_t(e >> 16 & 0xFF) + int64_t(v * l.red));
            const int g = Saturate_255(int64_t(e >> 8 & 0xFF) + int64_t(v * l.green));
            const int b = Saturate_255(int64_t(e & 0xFF) + int64_t(v * l.blue));
            light_table[i] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        }
        if (all_white())
            break;
    }
    return light_table;
}

bool Read_Top_Texel(Texture_class* texture, float u, float v, bool mirror_u, bool mirror_v,
                    uint16_t& texel, uint8_t& pixel_format) {
    texel = 0;
    pixel_format = 0;
    TextureManager* manager = Current_Texture_Manager;
    if (!texture || !manager)
        return false;
    const Texture_Info* info = manager->Get_Texture_Info(texture);
    if (!info)
        return false;
    void** table = manager->Lock_Texture(texture, info->first_level);
    // The lock table is indexed by log2 size: a used size of 8 with 1 skipped level reads entry 7.
    const int level = info->used_log2_size - info->first_level;
    const uint16_t* pixels = table && level >= 0 && level < TEXTURE_LOCK_TABLE_SIZE
                                 ? static_cast<const uint16_t*>(table[level])
                                 : nullptr;
    if (!pixels) {
        // The lock was requested even though no pixels came back, so this path unlocks as well.
        manager->Unlock_Texture(texture, false, false);
        return false;
    }
    const int64_t w = Texture_Shape_Width(info->shape, level);
    const int64_t h = Texture_Shape_Height(info->shape, level);
    int64_t x, y;
    // One unit of u runs across the texture and back. With w = 64, u = 0.25 gives x = 32, and u =
    // 0.75 gives 96, which folds to 127 - 96 = 31.
    if (mirror_u) {
        x = Texel_Coordinate(2.0 * double(w) * u) & (2 * w - 1);
        if (x >= w)
            x = 2 * w - 1 - x;
    } else {
        x = Texel_Coordinate(double(w) * u) & (w - 1);
    }
    if (mirror_v) {
        // The added 1 shifts the fold by one texture height, so v runs the other way from u: with
        // h = 64, v = 0.25 gives 96, folded to 31, and v = -0.25 gives 32.
        y = Texel_Coordinate((2.0 * v + 1.0) * double(h)) & (2 * h - 1);
        if (y >= h)
            y = 2 * h - 1 - y;
    } else {
        y = Texel_Coordinate(double(h) * v) & (h - 1);
    }
    texel = pixels[x + y * w];
    pixel_format = info->pixel_format;
    manager->Unlock_Texture(texture, false, false);
    return true;
}

float* Texel_Color_At(float out[4], float u, float v, Texture_class* texture) {
    out[0] = out[1] = out[2] = out[3] = 0;
    uint16_t t;
    uint8_t format;
    if (!Read_Top_Texel(texture, u, v, false, false, t, format))
        return out;
    switch (format) {
    case TEXTURE_FORMAT_RGB565:
        out[0] = float((t >> 8) & 0xF8);
        out[1] = float((t >> 3) & 0xFC);
        out[2] = float((t & 0x1F) << 3);
        out[3] = -1.0f;
        break;
    case TEXTURE_FORMAT_ARGB1555:
        out[0] = float((t >> 7) & 0xF8);
        out[1] = float((t >> 2) & 0xF8);
        out[2] = float((t & 0x1F) << 3);
        out[3] = (t & 0x8000) ? 128.0f : 0.0f;
        break;
    case TEXTURE_FORMAT_ARGB4444:
        out[0] = float((t >> 6) & 0x3C);
        out[1] = float((t >> 2) & 0x3C);
        out[2] = float((t & 0xF) << 2);
        out[3] = float((t >> 10) & 0x3C);
        break;
    default:
        break;
    }
    return out;
}
