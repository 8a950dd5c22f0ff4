// Writer of world files: the directory with its tables and shared lists (world/world_file.h),
// cell and location geometry records (world/geometry_records.h), described in code. Records
// are laid behind the directory in table order with no gaps; every table entry after a real
// record carries an offset (a placeholder where no record is), so each record's extent is
// exactly its bytes. Descriptions may hold any values, so corrupt fixtures are made the same
// way as sound ones.
#pragma once

#include "core/math3d.h"
#include "world/geometry_records.h"
#include "writers/geometry_writer.h"
#include "writers/location_writer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace writers {

struct World_Vertex_Desc {
    Vector3D position;
    bool has_normal = false;
    int8_t normal[3] = {0, 0, 0};
};

struct World_Plane_Desc {
    Vector3D normal;
    float distance = 0;
};

// flags: bits 0-1 the projection plane; bits 4-7 leave out a, b, c, e (written as 0 then).
struct World_Mapping_Desc {
    uint8_t flags = 2;
    float u_offset = 0, v_offset = 0;
    float a = 1, b = 0, c = 0, e = 1;
};

struct World_Polygon_Desc {
    uint16_t property = 0;
    uint8_t kind = 0;
    uint16_t texture = 0; // 0xFFFF: none
    uint16_t plane = 0;
    uint16_t mapping = 0xFFFF;
    std::vector<uint16_t> vertices;
    bool explicit_id = false; // cells: write `id` after the vertex indices
    uint32_t id = 0;
    // Cells: -1 writes only the fields that differ from the previous polygon; else this
    // presence mask (bits 0-5) is written as it stands.
    int presence = -1;
};

struct World_Aux_Desc {
    uint32_t word = 0; // cells only
    uint16_t plane = 0;
    std::vector<uint16_t> vertices;
};

// sides: cells (cell << 16) | (leaf << 1) | 1 (Leaf_Side gives it), 0 none; locations leaf
// numbers counted from 1, 0 none.
struct World_Leaf_Portal_Desc {
    uint16_t plane = 0;
    std::vector<uint16_t> vertices;
    uint32_t sides[2] = {0, 0};
};
inline uint32_t Leaf_Side(int cell, int leaf) {
    return uint32_t(cell) << 16 | uint32_t(leaf) << 1 | 1;
}

struct World_Leaf_Desc {
    uint32_t words[6] = {1, 0, 0, 0, 0, 0};
    std::vector<uint16_t> planes, polygons, aux, portals, records;
};

struct World_Group_Desc {
    uint8_t flags = 0;
    uint32_t polygon = 0;
};

struct World_Window_Desc {
    uint8_t model = 0;
    Placement_Desc placement;
};

// A light-source record of the world-file form: no mesh, element flags 0, kind 1 omni, 2 spot,
// 3 plane (with its corners as the extra points).
struct World_Light_Desc {
    int32_t type = 1;
    int32_t red = 255, green = 255, blue = 255;
    float range = 10, cone = 3.14159012f;
    Vector3D position;
    std::vector<Vector3D> corners;
    std::string name = "light";
};

// One cell or location geometry record. The counts in the header follow the lists unless an
// override is given (corrupt fixtures).
struct World_Geometry_Desc {
    std::vector<World_Vertex_Desc> vertices; // cells: sorted into near and far by the writer
    std::vector<World_Plane_Desc> planes;
    std::vector<World_Mapping_Desc> mappings;
    std::vector<World_Polygon_Desc> polygons;
    std::vector<World_Aux_Desc> aux;
    std::vector<Portal_Desc> portal_records; // cells only
    std::vector<World_Group_Desc> groups;
    std::vector<World_Leaf_Portal_Desc> portals;
    std::vector<World_Leaf_Desc> leaves;
    std::vector<uint16_t> tree_codes;
    AATree_Description tree;                // empty: no tree
    std::vector<Feature_Desc> placements;   // cells: positions relative to the cell's origin
    std::vector<World_Window_Desc> windows; // cells only
    // Locations only.
    std::string name, background;
    std::vector<World_Light_Desc> lights;
    uint16_t scales[2] = {16, 16};
    std::vector<uint8_t> tail;       // the lightmap tail, as it stands
    uint32_t list_words[2] = {0, 0}; // the two list-word fields of the header, as they stand
    int64_t text_bytes = -1;         // locations: -1 writes the size of their texts
};

// A plane tree code: node on a plane, a leaf (from 0), or none.
inline uint16_t Tree_Node_Code(int plane) {
    return uint16_t(plane * 2 + 1);
}
inline uint16_t Tree_Leaf_Code(int leaf) {
    return uint16_t((leaf + 1) * 2);
}

// A cell vertex lies in its cell's square (near: 16-bit offsets) or anywhere on the grid (far).
std::vector<uint8_t> Cell_Record_Bytes(const World_Geometry_Desc& cell, int cell_index);
std::vector<uint8_t> Location_Record_Bytes(const World_Geometry_Desc& location);
void Append_World_Light(std::vector<uint8_t>& out, const World_Light_Desc& light);

struct World_Texture_Desc {
    std::string name;
    uint8_t flags = 0;
};

struct World_File_Desc {
    uint32_t magic = 0x50574B54;
    uint32_t version = 0x24042000;
    std::string titles[2] = {"Demo", "City"};
    uint32_t spare = 0;
    std::map<int, std::vector<uint8_t>> cells;         // cell index -> record bytes
    std::vector<std::vector<uint8_t>> geometries;      // location geometry records
    std::vector<std::vector<uint8_t>> logic_locations; // [0] the outdoor world (not read)
    std::vector<World_Texture_Desc> textures;
    std::vector<World_Light_Desc> lights;
    std::vector<std::string> models, window_models;
    std::vector<uint8_t> lightmap_block; // written right after the directory
};

// Where the writer put things, for tests that corrupt a file in place.
struct World_File_Layout {
    uint32_t cell_table = 0;     // offset of cell entry 0
    uint32_t geometry_table = 0; // offset of the count G
    uint32_t logic_table = 0;    // offset of the count L
    uint32_t directory_end = 0;
    std::map<int, uint32_t> cell_offsets;
    std::vector<uint32_t> geometry_offsets, logic_offsets;
};

std::vector<uint8_t> World_File_Bytes(const World_File_Desc& world,
                                      World_File_Layout* layout = nullptr);

} // namespace writers

namespace writers {

// Sample records for tests, fuzz seeds and benchmarks: a street cell (floor squares, a kerb, a
// door portal polygon with its portal record into logic location `door_target`, two leaves
// split at the cell's middle with a leaf portal between them and one into the cell to the
// east, a plane tree, an aa tree, a lamp placement and a window); a lit room location (floor,
// walls, ceiling, a door, two leaves, an omni light, a placement with texts); and a world
// file with a few such cells, one room and its logic location.
World_Geometry_Desc Sample_Cell_Desc(int cell_index, int floor_squares = 4,
                                     uint32_t door_target = 1);
World_Geometry_Desc Sample_Location_Desc(const std::string& name = "room");
World_File_Desc Sample_World_Desc(const std::vector<int>& cells = {32896, 32897, 33152});
// What a reader of the sample records is given: the sample world's two model names (kept for
// the process) and its one window model.
Geometry_Read_Context Sample_Read_Context(int cell_index);

} // namespace writers
