// Writers of the AI universe's text files: the universe file, its properties file (district
// sounds), the location-name file and the AI world file (as far as the engine reads it: the
// version, dimensions, properties and squares with districts, and empty shafts, portals and
// traffic-light sections). The formats are described where they are read: source/ai/
// ai_universe.h and source/ai/ai_world_file.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

// One population square: district number, ambient-sound name, people-table section, echo.
struct Ai_Square_Desc {
    int district = -1;
    std::string sound = "-", people = "-";
    int echo = 0;
};

struct Ai_World_Desc {
    bool has_version = true;
    uint32_t version = 24;
    int levels = 1;
    float road_width = 4.0f, walkway_width = 2.0f;
    // The world rectangle as written (first corner, second corner).
    float x0 = 0, y0 = 0, x1 = 100, y1 = 100;
    float square_size = 50.0f;
    int world_type = 1;
    // World type bit 1: the ambient sound of the whole world and its echo level.
    std::string ambient_sound;
    int echo_level = 0;
    // Empty: no programs line.
    std::string programs_file;
    // Per level, the counts of the properties (missing entries are 0).
    std::vector<int> roads, walkways, obstacles, portals, crossroads;
    int traffic_groups = 0, shafts = 0, traffic_manager_groups = 0;
    // World type bit 0: the district names and the square table (columns x rows, squares in
    // column order: index x * rows + y; missing squares are written as district -1).
    std::vector<std::string> districts;
    int columns = 0, rows = 0;
    std::vector<Ai_Square_Desc> squares;
};
std::string Ai_World_Text(const Ai_World_Desc& desc);

struct Ai_Location_Line {
    int id = 0, num = 0;
    std::string actors;
};
struct Ai_Geometry_Desc {
    std::string geometry, file;
    std::vector<Ai_Location_Line> locations;
};
struct Ai_Universe_Desc {
    int declared_worlds = 1;
    std::string properties_file, names_file;
    std::vector<Ai_Geometry_Desc> geometries;
};
std::string Ai_Universe_Text(const Ai_Universe_Desc& desc);
std::string Ai_Properties_Text(const std::vector<std::string>& sounds);

struct Location_Name_Entry_Desc {
    int number = 0;
    std::string location, district;
};
struct Location_Name_Group_Desc {
    std::string name;
    std::vector<Location_Name_Entry_Desc> entries;
};
std::string Location_Names_Text(const std::vector<Location_Name_Group_Desc>& groups);

// The demo city's AI universe: one AI world over the streets (x -80..140, y -70..70, squares of
// 20: 11 columns, 7 rows). The square on the avenue around the player's start point (-10, -20),
// column 3 and row 2 (x -20..0, y -30..-10), is the district DEMO_AI_DISTRICT, so a network game
// in that district respawns its players on the start point; its people come from the people
// table's district DEMO_AI_PEOPLE_DISTRICT. The other squares have no district.
constexpr const char* DEMO_AI_UNIVERSE_FILE = "Data\\AI\\universe.txt";
constexpr const char* DEMO_AI_DISTRICT = "Avenue";
constexpr const char* DEMO_AI_PEOPLE_DISTRICT = "Defaults";
constexpr const char* DEMO_AI_GEOMETRY = "demo_city";
constexpr int DEMO_AI_DISTRICT_COLUMN = 3, DEMO_AI_DISTRICT_ROW = 2;
Ai_World_Desc Demo_Ai_World();
// Writes the universe file, its properties and location-name files and the AI world file
// under the data folder root ("data/ai/"). False with error set when a file cannot be written.
bool Write_Demo_Ai_Universe(const std::string& root, std::string& error);

} // namespace writers
