// The AI world of the city: the contents of one AI world file (AIWorldData, shared by every
// location that uses the file) and the AI world of one location (AIWorldSmall, one per
// location line of the universe file).
//
// Grid: the plane of a world is cut into square cells of one size ("Square size" of the file).
// Columns = ceil((max x - min x) / size), rows likewise in y; cell (column, row) covers x from
// min x + column * size and y from min y + row * size; its flat index is column + row * columns.
// Every level has the same columns and rows, and every location world's square grids have the
// data's level-0 size.
//
// Squares: each location world keeps one square per cell and level. The squares of level 0
// carry the place data (DSquare: district, ambient sound, people generator, echo level) when the
// world type has bit 0; the other squares only hold registrations (DObjectList), which the
// population fills (not part of this build). A location world also owns a default square (for
// worlds with one ambient sound and echo level, world type bit 1) and the list of district
// names that a square's district indexes.
//
// Left for the road graph (not in this build): the navigation cells with their road, walkway
// and lawn lists, crossroads, road sections, walkways, lawns, portals, elevators, section
// objects and the traffic-light groups. A file that has any of them does not load (see
// ai_world_file.cpp).
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class AIWorldSmall;
struct LocationNameGroup;
namespace ai {
class Scan_File;
}

// Id offset of a location's objects: id + location id x AI_LOCATION_ID_STEP outside location 0.
constexpr uint32_t AI_LOCATION_ID_STEP = 262144;
// World type bits.
constexpr int32_t AI_WORLD_HAS_SQUARES = 1;
constexpr int32_t AI_WORLD_HAS_DEFAULT_SQUARE = 2;
// The bounds the readers keep a file inside: levels of one world and squares of one level.
constexpr int32_t AI_MAX_LEVELS = 64;
constexpr int64_t AI_MAX_SQUARES = 1 << 20;

// The population record of one square with its place data (level 0 of a world with squares).
struct DSquare {
    int32_t district = -1;      // index into the location world's district names
    int32_t ambient_sound = -1; // index into the universe's sound names; -1 none
    int32_t generator = -1;     // index of the people table's district of that name; -1 none
    int32_t echo_level = 0;
};

// The squares of one level of a location world.
struct LocationLevel {
    // columns x rows records, index = column + row x columns. Plain registration squares
    // (full = false) use the same record and keep its place data at the initial values.
    std::vector<DSquare> squares;
    int32_t columns = 0, rows = 0;
    bool full = false;

    // Frees the old squares and makes columns x rows new ones of the given kind.
    void BuildSquares(int32_t columns, int32_t rows, bool full);
    void FreeSquares();
    // The square, or none outside the grid.
    DSquare* SquareAt(int32_t column, int32_t row);
};

// One level (storey) of an AI world file.
struct AIWorldLevel {
    int32_t cols = 0, rows = 0;
    int32_t crossroads = 0;   // crossroad count of the file (the records come with the graph)
    int32_t portal_count = 0; // portal blocks of this level in the file
};

// Universe properties handed to the AI world reader: the district sounds and the location-name
// groups (Part of the universe; both may be null).
struct AI_Universe_Properties {
    const std::vector<std::string>* sounds = nullptr;
    const std::vector<std::unique_ptr<LocationNameGroup>>* name_groups = nullptr;

    // The index of the first sound of that name, -1 when none.
    int32_t Sound_Index(const char* name) const;
};

// The services the AI world asks of the subsystems above it; null entries answer as noted.
struct AI_World_Hooks {
    // The index of the people table's district section of that name, -1 when none (null: -1).
    int32_t (*people_district_index)(const char* name) = nullptr;
};
AI_World_Hooks& AI_World_Services();
// The people table's district index of a name through the hook (-1 without it).
int32_t People_District_Index(const char* name);

// The contents of one AI world file; owns its location worlds.
class AIWorldData {
  public:
    // The name, the rectangle 0..1 on both axes, square size 1, no levels, no instances.
    explicit AIWorldData(const char* name);
    ~AIWorldData();
    AIWorldData(const AIWorldData&) = delete;
    AIWorldData& operator=(const AIWorldData&) = delete;

    // Clears and deletes the existing instances, then makes one location world per entry.
    void CreateInstances(const char* name, const int32_t* location_ids,
                         const int32_t* instance_numbers, int count);
    // Reads the AI world file (ai_world_file.cpp). True; throws the failure text after
    // resetting the record to the default world.
    bool LoadWorldFile(const char* file_name, const AI_Universe_Properties& properties);
    // (Re)makes every level's grid from the rectangle and the square size and every instance's
    // squares. Throws when the grid would exceed AI_MAX_SQUARES.
    void BuildGrid();
    // Deletes the levels (and forgets the programs file).
    void ClearGraph();
    // Graph cleared, every instance cleared, bounds -2000..2000, square size 100.
    void Reset_To_Default();

    // Section readers (ai_world_file.cpp), each reading from the current position.
    void LoadVersion(ai::Scan_File& file);
    void LoadDimensions(ai::Scan_File& file, bool& x_reversed, bool& y_reversed);
    void LoadProperties(ai::Scan_File& file, const AI_Universe_Properties& properties,
                        int64_t& roads, int64_t& walkways, int64_t& obstacles);
    void LoadSquare(ai::Scan_File& file, const AI_Universe_Properties& properties, float x_scale,
                    float y_scale);
    void LoadShafts(ai::Scan_File& file);
    void LoadPortals(ai::Scan_File& file);
    void LoadTrafficGroups(ai::Scan_File& file);
    void LoadRoads(ai::Scan_File& file, int64_t count);
    void LoadWalkWays(ai::Scan_File& file, int64_t count);
    void LoadGazoons(ai::Scan_File& file, float x_scale, float y_scale, int64_t count);

    std::string name;
    float road_width = 0, walkway_width = 0;
    float min_x = 0, max_x = 1, min_y = 0, max_y = 1;
    float square_size = 1;
    double inverse_square_size = 1;
    int32_t world_type = 0;
    uint32_t version = 0;
    std::vector<AIWorldLevel> levels;
    // The traffic-light programs file the properties name ("" none); read with the programs.
    std::string programs_file;
    int32_t traffic_groups = 0;
    std::vector<std::unique_ptr<AIWorldSmall>> instances;
};

// The AI world of one location: a kernel object (priority 101, named by the geometry name).
// Owned by its AIWorldData; at kernel shutdown the kernel lets it go and the data deletes it.
class AIWorldSmall : public ExecuteObject {
  public:
    AIWorldSmall(const char* name, int32_t location_id, int32_t instance_number,
                 AIWorldData* container);
    ~AIWorldSmall() override;

    // First frame: the scripted actors would be placed here (not in this build); a world of a
    // location other than 0 then sleeps.
    void Execute(float frame_time) override;
    // The container's name (GetName).
    const String_class* Secondary_Name() override;
    const char* GetName() const;

    // Deletes the default square, the district names and the levels (reloadable state).
    void Clear();
    // Appends count levels with squares of the container's level-0 grid size (full squares on
    // level 0 only, with world-type bit 0).
    void AddLevels(int count);
    // Every level gets a fresh square grid of the container's level-0 columns and rows.
    void BuildSquares();
    void FreeSquares();
    // The default square from the ambient-sound name (null: none), the echo level and the
    // location-name groups: place name and district name, district list of one entry.
    void MakeDefaultSquare(const char* sound_name, int32_t echo_level,
                           const AI_Universe_Properties& properties);

    // Column and row of a point; (0, 0) outside the bounds; clamped to the last column / row
    // on the upper bound when the world has levels.
    void PointToCell(float x, float y, int32_t& column, int32_t& row) const;
    // Square of a level: none outside the grid or for a bad level.
    DSquare* GetSquare(int level, int32_t column, int32_t row);
    DSquare* GetSquareByIndex(int level, int32_t index);
    // Square of level 0 under the point: the default square when the world type lacks bit 0;
    // none outside the bounds.
    DSquare* GetSquareAt(float x, float y);
    // The district name of a square, or null when it has none.
    const char* DistrictName(const DSquare& square) const;

    int32_t location_id;
    int32_t instance_number;
    bool first_frame = true;
    int32_t world_type = 1;
    std::vector<LocationLevel> levels;
    std::vector<std::string> district_names;
    std::unique_ptr<DSquare> default_square;
    AIWorldData* container;

  private:
    String_class secondary_name;
};
