// Static lightmaps of the world's polygons: the lightmap block of the world file (or of the
// separate lightmap file), the per-polygon lightmap records of cells and locations, the
// dynamic-lightmap file of the locations, and the reference-counted lightmap texture sets.
//
// Every lit polygon has a day and a night lightmap, each a region of a shared lightmap texture
// of its set (the world's set for cells, a location's own set for its polygons); the night
// region's texture coordinates differ from the day region's by the polygon's shift.
//
// Lightmap block (little-endian), in order:
//   i32   flags: bit 31 the block exists; bit 0 a day light set follows, bit 1 a night set
//   u32   N: separate form: must be the location-geometry count - 1, and N u32 offsets follow
//         (where each location geometry's lightmap data starts in the lightmap file);
//         embedded form: read and not compared, no table follows
//   ...   the day light set (flag bit 0), then the night set (bit 1), light_set.h
//   2 u32 kept words
//   u32   T: the number of world lightmap textures ("lm_world_%d.mt", from 0)
//   u32 C, C bytes: the set byte of each texture (0 day, 1 night); C must equal T
//   separate form only: 65,536 u32 offsets, one per cell (where its lightmap data starts)
//
// Cell lightmap data: embedded: a u32, 0 when the cell has none (else the records follow);
// separate: at the cell's offset a u32 that must equal the cell's polygon count, then the
// records. One record per polygon in polygon order, except polygons with any of the flags
// LIGHTMAP_SKIP_FLAGS, which have none.
//
// Location lightmap data (embedded: behind a non-zero u32 at the record's lightmap tail, 0 =
// none; separate: at the location's offset): 2 u32 words (skipped; both lightmap scales become
// 32.0), u32 T, u32 C and C set bytes as in the block (textures "lm_%d_%d.mt": location
// index, number from 0), u32 polygon count (must equal the location's), one record per polygon
// except those with LIGHTMAP_SKIP_FLAGS.
//
// Polygon lightmap record:
//   i16 day index, i16 night index: entries of the owning set, -1 none
//   when either index is 0 or more: u axis (3 f32), v axis (3 f32), f32 u offset, f32 v offset,
//   u8 unused, u8 u shift, u8 v shift (1/256 of a texture; the u shift's low two bits are 0
//   in the file, bit 0 marks in memory that the night shift is applied)
//   vertex-count u32 words: the polygon's per-vertex lightmap words (its vertex_colors)
//
// Dynamic-lightmap file ("dynamic_lightmaps.all"): u32 header size (must be 8), u32 G1 (must be
// the location-geometry count - 1), u32 D (the textures "%8.8d.mt", 1 to D), G1 u32 offsets
// (0 = none). At an offset: u32 S and S bytes, whose first u32 must equal the location's
// placement count; the rest is the stored lightmaps of its placed models (checked here,
// used by the dynamic light manager):
//   u32 placement count, u32 word, then per placement with stored lightmaps, in increasing
//   placement order: u32 placement index, u32 light count L, L x {u32 light index (its
//   position), i32 first polygon id or -1, per polygon {u8 vertex count n, u32 stored texture
//   index (1..D), u32 record flags (0x100 no texture), n x u32 colour, 69-byte mapping unless
//   flag 0x100 (17 f32, u8 size code: width 4 << (code & 7), height 4 << ((code >> 3) & 7),
//   each at most 256), i32 next polygon id or -1}}
//
// The world storage's calls: at construction, Read_Lightmap_Block on the world file at the
// directory's end (embedded), or, when that finds no block, on "All_lightmaps.lightmaps"
// (separate), into its world set (a failure is logged and the world runs without static
// lightmaps); it sets Lightmap_Texture_Prefix. When a cell's record is read:
// Read_Cell_Lightmaps with the cell's polygons, on the record's reader seeked to its lightmap
// tail (embedded) or on the lightmap file (separate). When a location geometry is read:
// Read_Location_Lightmaps into its Location_Lightmaps (embedded: the record's reader and its
// tail offset; separate: the lightmap file and block.geometry_offsets[index]), and, with a
// dynamic-lightmap file, Read_Dynamic_Lightmaps. Releasing a cell or location:
// Release_Polygons on its set, then (world set) Update(255, 255, 0, 0) to let unused textures
// go.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "world/light_set.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileClass;
class Texture_class;
struct WorldPolygon;
struct PolygonLightmap;

constexpr uint32_t LIGHTMAP_BLOCK_PRESENT = 0x80000000u;
// Polygons with any of these flags have no lightmap record.
constexpr uint32_t LIGHTMAP_SKIP_FLAGS = 0x1148A0;
// Set on a polygon whose record has neither index.
constexpr uint32_t WPOLY_NO_LIGHTMAP = 0x8000;
constexpr int LIGHTMAP_CELL_OFFSETS = 65536;
constexpr int LIGHTMAP_HASH_BUCKETS = 256;
constexpr uint8_t LIGHTMAP_SET_DAY = 0;
constexpr uint8_t LIGHTMAP_SET_NIGHT = 1;
constexpr uint8_t LIGHTMAP_SET_NONE = 255;
// Bit 0 of the u shift byte in memory: the night shift is applied to the transform.
constexpr uint8_t LIGHTMAP_SHIFT_APPLIED = 0x1;
constexpr float LOCATION_LIGHTMAP_SCALE = 32.0f;
constexpr uint32_t DYNAMIC_LIGHTMAP_HEADER_SIZE = 8;
// Bytes of a location's dynamic-lightmap data before its placed models' records (the placement
// count and one word).
constexpr size_t DYNAMIC_LIGHTMAP_DATA_HEADER = 8;
constexpr int DYNAMIC_LIGHTMAP_MAX_TEXELS = 256;

// Flags of Lightmap_Texture_Set::Update.
constexpr uint32_t LIGHTMAP_UPDATE_UNLOAD_UNWANTED = 1; // not wanted for loading: unload
constexpr uint32_t LIGHTMAP_UPDATE_FORCE_UNLOAD = 2;    // release whatever the use count
constexpr uint32_t LIGHTMAP_UPDATE_NO_USE = 4;          // load without counting a use

// The texture-coordinate transform of one lit polygon's lightmap region.
struct Lightmap_UV_Transform {
    float u_offset = 0, v_offset = 0;
    Vector3D u_axis, v_axis;
};
// Transforms handed out and not yet given back (the process-wide pool's counter).
int Lightmap_UV_Transforms_Live();

// What the lightmap readers take from the settings and the clock.
struct Lightmap_Options {
    bool static_lightmaps = true;   // "StaticLightmaps" as read at start-up
    int world_lighting_type = 2;    // "World_Lighting_Type"
    int location_lighting_type = 2; // "Location_Lighting_Type"
    bool night = false;             // the current set: night (1) or day (0)
};

// Put before every lightmap texture name when it is loaded (the storage sets it from the
// "LightPath" directory, with its separator).
extern std::string Lightmap_Texture_Prefix;

struct Lightmap_Texture_Entry {
    uint8_t set = 0;   // 0 day, 1 night
    uint8_t flags = 0; // LIGHTMAP_ENTRY_LOAD, LIGHTMAP_ENTRY_UNLOAD
    Texture_class* texture = nullptr;
    std::string name;
    int use_count = 0;
};
constexpr uint8_t LIGHTMAP_ENTRY_LOAD = 0x1;
constexpr uint8_t LIGHTMAP_ENTRY_UNLOAD = 0x2;

// The lightmap textures of one owner (the world or one location) and the lightmap references
// of its polygons, shared by polygon id. Textures come from Current_Texture_Manager; the set
// releases what it holds when it goes; its polygons are released before it (their lightmap
// pointers name its references).
class Lightmap_Texture_Set {
  public:
    Lightmap_Texture_Set();
    ~Lightmap_Texture_Set();
    Lightmap_Texture_Set(const Lightmap_Texture_Set&) = delete;
    Lightmap_Texture_Set& operator=(const Lightmap_Texture_Set&) = delete;

    // Replaces the entries (releasing their textures) by one per set byte, named by the
    // printf-style pattern with the number (and, when first >= 0, first before it).
    void Build(const std::vector<uint8_t>& set_bytes, const char* pattern, int first = -1);
    int Count() const { return int(entries.size()); }
    Lightmap_Texture_Entry& Entry(int index) { return entries[size_t(index)]; }
    const Lightmap_Texture_Entry& Entry(int index) const { return entries[size_t(index)]; }

    // Loads and unloads by set (see lightmap.cpp); budget 0 = every entry now, else at most
    // budget entries per call, resuming where the last call stopped. True when done.
    bool Update(int load_set, int unload_set, uint32_t flags, int budget,
                const Lightmap_Options& options);
    // Every polygon with a lightmap reference takes the texture of its index for the set
    // (none for -1 or an index beyond the set) and the set as its current one.
    void Assign(WorldPolygon* const* polygons, int count, int set);
    // Marks the entry as wanted for loading and adds one use (ignored out of range).
    void Want(int index);
    void Clear_Load_Wanted();

    // The reference of a polygon id, or null.
    PolygonLightmap* Find(uint32_t polygon_id) const;
    // Found or made; made says which. Its use count is not changed.
    PolygonLightmap* Acquire(uint32_t polygon_id, bool& made);
    // Gives up the polygon's lightmap (see lightmap.cpp); nothing when it has none.
    void Release_Polygon(WorldPolygon& polygon);
    void Release_Polygons(WorldPolygon* const* polygons, int count);
    int Live_References() const { return live; }

    // The entry index of the reference for a set (day or night index), or -1.
    static int Index_For_Set(const PolygonLightmap& ref, int set);

  private:
    void Release_Entries();
    std::vector<Lightmap_Texture_Entry> entries;
    PolygonLightmap* buckets[LIGHTMAP_HASH_BUCKETS] = {};
    int live = 0;
    size_t cursor = 0;
};

// Moves the reference's transform to the night region (night: adds the shift unless it is
// applied, and marks it) or back to the day region (subtracts it when applied, clears the mark).
void Lightmap_Apply_Night_Shift(PolygonLightmap& ref, bool night);

// Reads one polygon's record into the polygon and the set. False with error set on a short
// record or an index below -1 (such a record does not say how long it is).
bool Read_Polygon_Lightmap(WorldPolygon& polygon, FileClass& file, Lightmap_Texture_Set& set,
                           bool immediate, const Lightmap_Options& options, std::string& error);

// The world's lightmap block as read.
struct World_Lightmap_Block {
    uint32_t flags = 0; // the block's first word
    std::unique_ptr<Light_Set> day_set, night_set;
    uint32_t kept_words[2] = {0, 0};
    std::vector<uint32_t> geometry_offsets; // separate form: one per location geometry
    std::vector<uint32_t> cell_offsets;     // separate form: LIGHTMAP_CELL_OFFSETS
    bool separate = false;
};

// Reads the block where the file stands. geometry_count is the world's location-geometry table
// size G (the separate form's N must be G - 1). On success the world set holds the T entries
// "lm_world_%d.mt". False with error set when the first word lacks bit 31 (error "no
// lightmap block"), N does not match, C differs from T, or a field is short.
bool Read_Lightmap_Block(FileClass& file, bool separate, uint32_t geometry_count,
                         World_Lightmap_Block& block, Lightmap_Texture_Set& world_set,
                         std::string& error);

// Reads a cell's lightmap data where the file stands (embedded form) or at
// block.cell_offsets[cell] (separate form), clears every world entry's load-wanted bit first,
// reads the records, updates the world set when World_Lighting_Type is 2 and assigns the
// current set. False with error set when the data is short or does not match the cell; the
// cell is then left without lightmaps (every reference it took is given back).
bool Read_Cell_Lightmaps(WorldPolygon* const* polygons, int polygon_count, int cell_index,
                         FileClass& file, const World_Lightmap_Block& block,
                         Lightmap_Texture_Set& world_set, const Lightmap_Options& options,
                         std::string& error);

// The lightmaps of one location geometry: its own texture set, scales and a read mark.
struct Location_Lightmaps {
    Lightmap_Texture_Set set;
    float scale[2] = {0, 0};
    bool read = false; // set once read; a second call does nothing
};

// Reads a location's lightmap data at offset (-1: where the file stands; embedded form: the
// u32 presence word comes first there). Both scales become LOCATION_LIGHTMAP_SCALE when data is
// there; a location without data (presence word 0) keeps them as they are. False with error
// set on a short read, a count that does not match, or a bad record; the location is then left
// without lightmaps.
bool Read_Location_Lightmaps(WorldPolygon* const* polygons, int polygon_count, int location_index,
                             FileClass& file, int64_t offset, bool embedded,
                             Location_Lightmaps& lightmaps, const Lightmap_Options& options,
                             std::string& error);

// The dynamic-lightmap file's directory.
struct Dynamic_Lightmap_Directory {
    uint32_t texture_count = 0;           // D
    std::vector<uint32_t> offsets;        // per location geometry, 0 none
    std::vector<Texture_class*> textures; // entry 0 empty, then "%8.8d.mt" 1..D once loaded
    Dynamic_Lightmap_Directory() = default;
    ~Dynamic_Lightmap_Directory();
    Dynamic_Lightmap_Directory(const Dynamic_Lightmap_Directory&) = delete;
    Dynamic_Lightmap_Directory& operator=(const Dynamic_Lightmap_Directory&) = delete;
    void Release_Textures();
};

// Reads the header from offset 0. False with error "Obsolete dynamic lightmap file version:
// invalid header size" or "... invalid number of location geometries." or a short read.
bool Read_Dynamic_Lightmap_Header(FileClass& file, uint32_t geometry_count,
                                  Dynamic_Lightmap_Directory& directory, std::string& error);
// Loads the textures prefix + "%8.8d.mt", 1 to D.
void Load_Dynamic_Lightmap_Textures(Dynamic_Lightmap_Directory& directory,
                                    const std::string& prefix);
// Reads a location geometry's stored data (empty when its offset is 0). False, with data
// emptied and error set, on a short read, a first word other than placement_count, or stored
// lightmaps that do not parse (a placement index out of order or range, a texture index
// beyond D, a mapping wider or taller than DYNAMIC_LIGHTMAP_MAX_TEXELS).
bool Read_Dynamic_Lightmaps(FileClass& file, const Dynamic_Lightmap_Directory& directory,
                            int location_index, uint32_t placement_count,
                            const std::string& location_name, std::vector<uint8_t>& data,
                            std::string& error);
