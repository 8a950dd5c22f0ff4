// Writers of every lightmap format the world reads (world/lightmap.h): polygon lightmap
// records, the lightmap block of the world file, the cell and location lightmap data (embedded
// in their records or in the separate file), the separate lightmap file
// "All_lightmaps.lightmaps" and the dynamic-lightmap file "dynamic_lightmaps.all". Every
// writer returns the bytes; tests and tools store them where they need them.
#pragma once

#include "core/math3d.h"
#include "writers/light_set_writer.h"
#include "writers/texture_writer.h"

#include <cstdint>
#include <map>
#include <vector>

namespace writers {

// One polygon's record. A polygon that the reader skips (flags 0x1148A0) gets no spec.
struct Lightmap_Polygon_Spec {
    int16_t day = -1, night = -1;
    float u_axis[3] = {1, 0, 0}, v_axis[3] = {0, 1, 0};
    float u_offset = 0, v_offset = 0;
    uint8_t u_shift = 0, v_shift = 0;   // 1/256 of a texture; the u shift's low two bits 0
    std::vector<uint32_t> vertex_words; // one per polygon vertex
};
std::vector<uint8_t> Polygon_Lightmap_Bytes(const Lightmap_Polygon_Spec& polygon);

struct Lightmap_Block_Spec {
    uint32_t flags = 0x80000003u; // bit 31 present, bits 0/1 day/night sets follow
    uint32_t count_word = 0;      // embedded form: N as stored
    Light_Set_Spec day = Day_Light_Set(), night = Night_Light_Set();
    uint32_t kept_words[2] = {0, 0};
    std::vector<uint8_t> set_bytes; // one per world texture: 0 day, 1 night
};
// The embedded block (the world file's tail).
std::vector<uint8_t> Lightmap_Block_Bytes(const Lightmap_Block_Spec& block);

// A cell's data: embedded: u32 presence (0 when polygons is empty) and the records;
// separate: u32 polygon_count and the records.
std::vector<uint8_t> Cell_Lightmap_Bytes(const std::vector<Lightmap_Polygon_Spec>& polygons,
                                         bool embedded, uint32_t polygon_count);

struct Location_Lightmap_Spec {
    uint32_t words[2] = {0, 0};
    std::vector<uint8_t> set_bytes;
    uint32_t polygon_count = 0;
    std::vector<Lightmap_Polygon_Spec> polygons;
};
// embedded: a u32 1 first (0 alone when spec is null).
std::vector<uint8_t> Location_Lightmap_Bytes(const Location_Lightmap_Spec* location, bool embedded);

// "All_lightmaps.lightmaps": the block with geometry_count - 1 location offsets and the
// 65,536 cell offsets, then each location's and cell's data (cells without data: offset 0;
// locations without data get an empty set with polygon count 0).
struct Lightmap_File_Spec {
    Lightmap_Block_Spec block;
    uint32_t geometry_count = 1;
    std::map<int, Location_Lightmap_Spec> locations;
    std::map<int, std::vector<Lightmap_Polygon_Spec>> cells;
    std::map<int, uint32_t> cell_polygon_counts; // default: the number of records
};
std::vector<uint8_t> Lightmap_File_Bytes(const Lightmap_File_Spec& file);

// Stored dynamic lightmaps of one location (the layout in world/lightmap.h).
struct Stored_Lightmap_Polygon {
    int32_t id = 1;
    std::vector<uint32_t> colours;
    uint32_t texture = 1;
    uint32_t flags = 0; // 0x100: no texture, no mapping
    float mapping[17] = {};
    uint8_t size_code = 0; // width 4 << (code & 7), height 4 << ((code >> 3) & 7)
};
struct Stored_Lightmap_Placement {
    uint32_t placement = 0;
    std::vector<std::vector<Stored_Lightmap_Polygon>> lights;
};
struct Dynamic_Location_Spec {
    uint32_t placement_count = 0;
    uint32_t word = 0;
    std::vector<Stored_Lightmap_Placement> placements;
};
// "dynamic_lightmaps.all": header 8, geometry_count - 1, D, the offsets, then each location's
// u32 size and data (locations not in the map: offset 0).
std::vector<uint8_t>
Dynamic_Lightmap_File_Bytes(uint32_t geometry_count, uint32_t textures,
                            const std::map<int, Dynamic_Location_Spec>& locations);

// ---- Baked static lightmaps ----

// What lights a baked lightmap. Colours are fractions of full light per channel (1 = the
// texture shown as it is); a texel or vertex takes the sum, clamped to 1.
struct Bake_Omni {
    Vector3D position;
    float red = 1, green = 1, blue = 1;
    float range = 10; // world units; the strength falls linearly to 0 there
};
struct Bake_Lighting {
    float ambient[3] = {0, 0, 0}; // reaches every point from every side
    // The directional light (sun or moon): unit vector from a receiver towards it; a zero
    // vector means none.
    Vector3D towards_light;
    float directional[3] = {0, 0, 0};
    std::vector<Bake_Omni> omnis;
};
// The omni strength at `distance` from the light: the engine's omni fall-off of a light of
// intensity 1 at a receiver of radius 0, (range - distance) / (range + 0.1) kept in 0..1.
float Bake_Omni_Strength(float range, float distance);
// The light arriving at a point of a surface facing `normal` (unit), per channel, not clamped:
// the ambient, plus each light's colour x its strength x the cosine of its incidence (lights
// behind the surface add nothing). Shadows are not cast.
void Bake_Light_At(const Bake_Lighting& lighting, const Vector3D& point, const Vector3D& normal,
                   float out[3]);
// The same as an RGB565 texel (each channel clamped to 1, then scaled to 255).
uint16_t Bake_Texel(const Bake_Lighting& lighting, const Vector3D& point, const Vector3D& normal);

// An atlas of baked lightmaps for one texture set. Textures come in pairs, day (set byte 0)
// then night (set byte 1), LIGHTMAP_ATLAS_TEXELS square. Each lit polygon takes one tile of
// LIGHTMAP_ATLAS_TILE texels in a pair: in the day texture at tile column c, in the night
// texture at column c + 1, so its night shift is one tile across (u shift
// LIGHTMAP_ATLAS_SHIFT, v shift 0) and its night index is its day index + 1. The tile's texel
// centres span the polygon's extent along its first edge and across it, edges included.
constexpr int LIGHTMAP_ATLAS_TEXELS = 256;
constexpr int LIGHTMAP_ATLAS_TILE = 16;
constexpr int LIGHTMAP_ATLAS_COLUMNS = LIGHTMAP_ATLAS_TEXELS / LIGHTMAP_ATLAS_TILE - 1;
constexpr int LIGHTMAP_ATLAS_ROWS = LIGHTMAP_ATLAS_TEXELS / LIGHTMAP_ATLAS_TILE;
constexpr uint8_t LIGHTMAP_ATLAS_SHIFT = uint8_t(256 * LIGHTMAP_ATLAS_TILE / LIGHTMAP_ATLAS_TEXELS);

class Lightmap_Atlas {
  public:
    // Bakes the polygon (corners in winding order, counter-clockwise seen from its front; three
    // at least) under both lightings into a new tile and returns its record: indices, texture
    // transform, shift and one vertex word per corner (day colour in the low 16 bits, night in
    // the high 16 bits, RGB565, the light at the corner).
    Lightmap_Polygon_Spec Add(const std::vector<Vector3D>& corners, const Bake_Lighting& day,
                              const Bake_Lighting& night);
    int Tiles() const { return tiles; }
    const std::vector<Mt_Texture>& Textures() const { return textures; }
    // One byte per texture: 0, 1, 0, 1, ...
    std::vector<uint8_t> Set_Bytes() const;

  private:
    std::vector<Mt_Texture> textures;
    int tiles = 0;
};

// Whether the world reader keeps a lightmap record for a polygon of this property word (see
// world/lightmap.h: polygons with LIGHTMAP_SKIP_FLAGS have none).
bool Has_Lightmap_Record(uint16_t property);

} // namespace writers
