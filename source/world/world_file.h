// The world file ("tkw"): the directory of the whole static city. A fixed header, the table of
// the 256 x 256 cells and the two tables of locations, the lists every record shares (textures,
// light sources, model and window-model file names), then an optional lightmap block. The cell,
// logic-location and location-geometry records lie behind the tables' offsets in the same file
// and are read one at a time, when somebody asks for them (geometry_records.h, area_space.h).
//
// Directory, little-endian, in file order (a string is a u32 length, at most
// WORLD_STRING_LIMIT, and that many bytes without a terminator):
//   4        magic "TKWP" (u32 0x50574B54)
//   u32      version, 0x24042000
//   string   first title
//   string   second title
//   u32      spare word (kept, nothing reads it)
//   65,537 x u32   cell table: entry i for cell i = column + 256 row (columns and rows count
//                  64-unit squares from -8192), entry 65,536 the closing entry. 0 no cell; an
//                  offset of the cell's record; offset | 0x80000000 a placeholder that holds no
//                  cell and only ends the record before it
//   u32 G, G x u32   location-geometry table: entry i the offset of record i; entry G - 1 only
//                    closes the record before it
//   u32 L, L x u32   logic-location table, the same; index 0 is the outdoor world, never read
//   u32 T, T x {string name, u8 flags}   world textures (flag bits 1, 2, 3 each ask for one
//                                        more variant; index 0 stands for no texture)
//   u32 N, N x light-source element record (model/model_element.h, CLightSource::Load, read
//            in the world-file mode of World_Light_Read_Mode)
//   u32 M, M x string   world model file names (placements count them from 1)
//   u32 W, W x string   window-model file names
//   ...      optional lightmap block (its first word has bit 31 set); read by the lightmaps
// The directory is contiguous from offset 0; every record lies behind it.
//
// Record extent: record i runs from its offset to the offset of entry i + 1, whatever state
// that entry is in; so a writer stores records in table order with no gaps, and every entry
// after a real record carries an offset (a placeholder where no record is). An extent is
// accepted only when it is not empty, lies behind the directory and ends inside the file.
//
// State words (what the tables hold after reading; the file manager moves them):
//   0                    no cell
//   offset * 4 + 1       not loaded, the record at that offset
//   offset * 4 + 3       being loaded
//   offset * 4           loaded: the object itself is held by the storage in its object
//                        table at the same index (a state word never holds an address)
//   ... | 0x80000000     a placeholder, never loaded
// A word w with (w & 0x80000001) == 0x80000001, or 0, holds no object. Offsets below 2^29.
//
// Main thread only.
#pragma once

#include "space/geometry_storage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileClass;
class CLightSource;

constexpr uint32_t WORLD_FILE_MAGIC = 0x50574B54; // "TKWP"
constexpr uint32_t WORLD_FILE_VERSION = 0x24042000;
constexpr int WORLD_CELL_ENTRIES = 65537; // 256 x 256 cells and the closing entry
constexpr uint32_t WORLD_STRING_LIMIT = 100000;
constexpr uint32_t WORLD_PLACEHOLDER_BIT = 0x80000000u;
constexpr uint32_t WORLD_OFFSET_LIMIT = 1u << 29;
// Location-geometry indices 0xFFFE and 0xFFFF are reserved by the logic locations (the world's
// polygons, none); a table may hold at most 0xFFFE entries.
constexpr uint32_t WORLD_GEOMETRY_ENTRY_LIMIT = 0xFFFE;
constexpr uint32_t WORLD_LOCATION_ENTRY_LIMIT = 1u << 24;

constexpr uint32_t WORLD_STATE_NOT_LOADED = 1;
constexpr uint32_t WORLD_STATE_LOADING = 3;

// The state word of a cell-table entry read from the file.
inline uint32_t World_Cell_State(uint32_t entry) {
    if (entry == 0)
        return 0;
    if (entry & WORLD_PLACEHOLDER_BIT)
        return (((entry & ~WORLD_PLACEHOLDER_BIT) << 2) | WORLD_STATE_NOT_LOADED) |
               WORLD_PLACEHOLDER_BIT;
    return (entry << 2) | WORLD_STATE_NOT_LOADED;
}
// The state word of a location-table entry read from the file.
inline uint32_t World_Location_State(uint32_t entry) {
    return (entry << 2) | WORLD_STATE_NOT_LOADED;
}
inline uint32_t World_State_Offset(uint32_t state) {
    return (state >> 2) & 0x1FFFFFFF;
}
inline bool World_State_Holds_Nothing(uint32_t state) {
    return state == 0 || (state & 0x80000001u) == 0x80000001u;
}
inline bool World_State_Is_Loaded(uint32_t state) {
    return state != 0 && (state & 3) == 0;
}

// A texture of the world's list.
struct World_Texture_Entry {
    std::string name;
    uint8_t flags = 0;
    uint32_t handles[4] = {0, 0, 0, 0}; // the texture manager's, filled when textures load
};

// The three tables of a world file.
enum World_Record_Kind : int {
    WORLD_RECORD_CELL = 0,
    WORLD_RECORD_LOCATION_GEOMETRY = 1,
    WORLD_RECORD_LOGIC_LOCATION = 2,
};

// The bytes of one record in the world file.
struct World_Record_Span {
    uint32_t offset = 0;
    uint32_t size = 0;
};

// While alive, the light-source element reads and writes in its world-file form: no model
// and no node to attach a transform to, no mesh compilation, the world's section mask. The
// previous mode comes back when it goes.
class World_Light_Read_Mode {
  public:
    World_Light_Read_Mode();
    ~World_Light_Read_Mode();
    World_Light_Read_Mode(const World_Light_Read_Mode&) = delete;
    World_Light_Read_Mode& operator=(const World_Light_Read_Mode&) = delete;

  private:
    uint32_t section_mask;
    void* model;
    uint16_t node;
    bool compile_mesh;
    bool oldest_format;
};
// The section mask of the light-source records of world files.
constexpr uint32_t WORLD_LIGHT_SECTION_MASK = 0xFFFF;

// Reads one light-source record (in the world-file mode); null on a short or bad record.
std::unique_ptr<CLightSource> Read_World_Light(FileClass& file);

// The directory of one world file.
class World_File_Directory {
  public:
    World_File_Directory();
    ~World_File_Directory();

    // Reads the directory from the file's position 0 onwards (a disk file or a memory block).
    // False at a wrong magic or version, a short read, a count beyond the bytes left, a string
    // beyond its limit, a failing light record or an offset beyond WORLD_OFFSET_LIMIT; Error()
    // then says why, and what was read so far stays.
    bool Load(FileClass& file);
    const std::string& Error() const { return error; }

    // The bytes of record `index` of a table. False with Error() set when the index has no
    // record (out of range, no cell, a placeholder, a closing entry) or its extent is unsound
    // (the next entry holds no offset, lies at or before it, or past the end of the file, or
    // the record starts inside the directory).
    bool Record_Extent(int kind, int index, World_Record_Span& span);

    std::vector<uint32_t>& States(int kind);
    const std::vector<uint32_t>& States(int kind) const;

    std::string titles[2] = {"N/A", "N/A"};
    uint32_t spare = 0;
    std::vector<uint32_t> cell_states;     // WORLD_CELL_ENTRIES state words
    std::vector<uint32_t> geometry_states; // G state words
    std::vector<uint32_t> logic_states;    // L state words
    std::vector<World_Texture_Entry> textures;
    std::vector<std::unique_ptr<CLightSource>> lights;
    std::vector<World_Model_Entry> models;        // placement template numbers count from 1
    std::vector<World_Model_Entry> window_models; // window placements count from 0
    // Where the directory ends (the lightmap block, when present, starts here) and the size of
    // the file.
    uint32_t directory_end = 0;
    uint64_t file_size = 0;

  private:
    std::string error;
};

// A readable text of the directory, for tests and tools: titles, counts, every table entry
// that holds something, textures, lights, model names.
std::string Dump_World_Directory(const World_File_Directory& directory);
