// Writers of the AI universe's text files: the universe file, its properties file (district
// sounds), the location-name file, the AI world file (every section) and the traffic-light
// programs file. The formats are described where they are read: source/ai/ai_universe.h,
// source/ai/ai_world_file.cpp and source/ai/ai_traffic.h.
//
// The AI world file is written from block descriptions, one function per block kind; what the
// blocks must agree on is made by the writer, not given: the properties' per-level totals are
// counted from the blocks, every way (the forward or backward lanes of a road) gets its own
// out-vertex id and a connection names the way it leads into, an incidence matrix has the rows
// of its own way's lanes and the columns of the other way's, walkway nodes are numbered in the
// order the file makes them, and a crossing names its object by element and position, the
// writer giving its object-table index (the objects the reader makes, in file order).
// Malformed fixtures start from a good text and change it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace writers {

struct Ai_Point3 {
    float x = 0, y = 0, z = 0;
};

// One population square: district number, ambient-sound name, people-table section, echo.
struct Ai_Square_Desc {
    int district = -1;
    std::string sound = "-", people = "-";
    int echo = 0;
};

// An elevator shaft (type e; other types are a line only).
struct Ai_Shaft_Desc {
    char type = 'e';
    int exits = 2;
    std::string name = "lift";
    uint32_t model_id = 0;
    int floors = 2;
};

// A portal entry: this side's location and port, the other side's location and port (the
// other side's port written counting from 1, as the file does).
struct Ai_Portal_Entry_Desc {
    uint32_t location = 0, port = 0, other_location = 0, other_port = 1;
};
struct Ai_Portal_Desc {
    char type = 'o';
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Ai_Point3 centre;
    std::vector<Ai_Portal_Entry_Desc> entries;
};

// A traffic-light group: its crossroad (level and number within the level; level -1 none)
// and program number.
struct Ai_Group_Desc {
    int level = 0, crossroad = 0;
    int program = 0;
};

// A door at a section end: kind e (an elevator of the list) or o (a portal of the level), or
// none (index -1).
struct Ai_Door_Desc {
    char kind = 'n';
    int index = -1;
};

struct Ai_Lamp_Model_Desc {
    float x = 0, y = 0, z = 0;
    std::string prefix = "svet";
};
// An object along a section: q crossing marker, r road lamp, u plain marker, w walkway lamp,
// x door (an elevator's floor door when elevator is not "-").
struct Ai_Object_Desc {
    char type = 'u';
    float h = 0;
    bool left_turn = false, right_turn = false, forward = true, backward = false;
    int group = 0, program = 0, order = 0;
    std::vector<Ai_Lamp_Model_Desc> models;
    uint32_t id = 0;
    std::string elevator = "-";
    uint32_t elevator_id = 0;
    int floor = 1;
};

// A way: the forward (start to end) or backward lanes of a road of the list.
struct Ai_Way_Ref {
    int road = 0;
    bool forward = true;
};
// Where a way's traffic may go on at its end: the way it leads into and the lanes joined, as
// (row, column) pairs counted from 1 (row a lane of this way, column one of the other); empty:
// lane i joins lane i as far as both ways have lanes.
struct Ai_Connection_Desc {
    Ai_Way_Ref to;
    std::vector<std::pair<int, int>> lanes;
    bool u_turn = false;
};

struct Ai_Road_Desc {
    Ai_Point3 start, end;
    int level = 0;
    Ai_Door_Desc back, front;
    char type = 'r'; // another letter: a parking section with the box fields
    bool left_boxes = false, right_boxes = false, angled = false;
    float box_length = 5.0f, box_width = 2.5f;
    int box_count = 0;
    std::vector<Ai_Object_Desc> objects; // written for type r only
    int forward = 1, backward = 1;
    std::vector<Ai_Connection_Desc> forward_to, backward_to;
    // Crossroads numbered over all levels (level 0's first); -1 none. Written with version
    // bit 4.
    int forward_cross = -1, back_cross = -1;
};

// An object by its element (a road or a walkway of the lists) and its place in that element's
// objects.
struct Ai_Object_Ref {
    bool walkway = false;
    int element = 0, object = 0;
};

struct Ai_WalkWay_Desc {
    Ai_Point3 start, end;
    int level = 0;
    Ai_Door_Desc back, front;
    int negative = 1, positive = 1;
    // Node labels: walkways that give one label share that node; -1 a node of its own.
    int start_node = -1, end_node = -1;
    bool crossing = false;
    Ai_Object_Ref crossing_object;
    std::vector<Ai_Object_Desc> objects;
};

struct Ai_Lawn_Desc {
    int level = 0;
    std::vector<std::pair<float, float>> knots;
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
    // Crossroads per level (missing entries are 0).
    std::vector<int> crossroads;
    // World type bit 0: the district names and the square table (columns x rows, squares in
    // column order: index x * rows + y; missing squares are written as district -1).
    std::vector<std::string> districts;
    int columns = 0, rows = 0;
    std::vector<Ai_Square_Desc> squares;
    std::vector<Ai_Shaft_Desc> shafts;
    // Per level (missing levels have none).
    std::vector<std::vector<Ai_Portal_Desc>> portals;
    std::vector<Ai_Group_Desc> groups;
    std::vector<Ai_Road_Desc> roads;
    std::vector<Ai_WalkWay_Desc> walkways;
    std::vector<Ai_Lawn_Desc> lawns;
};

// The blocks, in file order.
std::string Ai_Version_Text(const Ai_World_Desc& desc);
std::string Ai_Dimensions_Text(const Ai_World_Desc& desc);
std::string Ai_World_Properties_Text(const Ai_World_Desc& desc);
std::string Ai_Squares_Text(const Ai_World_Desc& desc);
std::string Ai_Shafts_Text(const Ai_World_Desc& desc);
std::string Ai_Portals_Text(const Ai_World_Desc& desc);
std::string Ai_Traffic_Text(const Ai_World_Desc& desc);
std::string Ai_Road_Text(const Ai_World_Desc& desc, int road);
std::string Ai_In_Vertex_Text(const Ai_World_Desc& desc, const Ai_Way_Ref& way);
std::string Ai_Objects_Text(const std::vector<Ai_Object_Desc>& objects);
std::string Ai_Object_Text(const Ai_Object_Desc& object);
std::string Ai_WalkWay_Text(const Ai_World_Desc& desc, int walkway);
std::string Ai_Lawn_Text(const Ai_Lawn_Desc& lawn);
// The whole file.
std::string Ai_World_Text(const Ai_World_Desc& desc);

// The out-vertex id of a way, the lanes of a way (at most 8, as the reader keeps them).
uint32_t Ai_Way_Id(const Ai_Way_Ref& way);
int Ai_Way_Lanes(const Ai_World_Desc& desc, const Ai_Way_Ref& way);
// The object-table index the reader gives an object (-1 for one it does not make).
int Ai_Object_Index(const Ai_World_Desc& desc, const Ai_Object_Ref& object);
// The file numbers of each walkway's start and end node (negative: a node it makes).
std::vector<std::pair<int, int>> Ai_WalkWay_Node_Numbers(const Ai_World_Desc& desc);

// A traffic-light program: its lights and states (seconds and one code word per light, the
// letters of ai_traffic.h).
struct Ai_Program_State_Desc {
    float seconds = 1;
    std::vector<std::string> words;
};
struct Ai_Program_Desc {
    int lights = 1;
    std::vector<Ai_Program_State_Desc> states;
};
// The programs file: programs[i] becomes program number i (the file lists them from the last).
std::string Ai_Programs_Text(const std::vector<Ai_Program_Desc>& programs);

// A number as the AI text files write it (nine significant digits, C locale).
std::string Ai_Number_Text(float v);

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

// Writes a text file under a folder (its folders made); false with error set when it cannot.
bool Write_Ai_Text_File(const std::string& path, const std::string& text, std::string& error);

// The demo city's AI universe (made in demo_ai_world.cpp from the district's table; what it
// holds is told in demo_ai_world.h): the streets' AI world over the district (x -120..240,
// y -190..190, squares of 20: 18 columns, 19 rows) and one per interior. The square on the avenue
// around the player's start point
// (-10, -20), column 5 and row 8 (x -20..0, y -30..-10), is the district DEMO_AI_DISTRICT, so a
// network game in that district respawns its players on the start point; its people come from
// the people table's district DEMO_AI_PEOPLE_DISTRICT. The other squares have no district.
constexpr const char* DEMO_AI_UNIVERSE_FILE = "Data\\AI\\universe.txt";
constexpr const char* DEMO_AI_DISTRICT = "Avenue";
constexpr const char* DEMO_AI_PEOPLE_DISTRICT = "Defaults";
constexpr const char* DEMO_AI_GEOMETRY = "demo_city";
constexpr int DEMO_AI_DISTRICT_COLUMN = 5, DEMO_AI_DISTRICT_ROW = 8;
Ai_World_Desc Demo_Ai_World();
// Writes the universe file, its properties and location-name files, the traffic-light programs
// and the AI world files under the data folder root ("data/ai/"). False with error set when a file
// cannot be written.
bool Write_Demo_Ai_Universe(const std::string& root, std::string& error);

} // namespace writers
