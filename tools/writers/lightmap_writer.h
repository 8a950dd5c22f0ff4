// Writers of every lightmap format the world reads (world/lightmap.h): polygon lightmap
// records, the lightmap block of the world file, the cell and location lightmap data (embedded
// in their records or in the separate file), the separate lightmap file
// "All_lightmaps.lightmaps" and the dynamic-lightmap file "dynamic_lightmaps.all". Every
// writer returns the bytes; tests and tools store them where they need them.
#pragma once

#include "writers/light_set_writer.h"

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

} // namespace writers
