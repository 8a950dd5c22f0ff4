#include "writers/ai_world_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace writers {

namespace {

std::string Number(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// " <key> a b c" with one value per level (0 for a missing one).
std::string Level_Counts(const char* key, const std::vector<int>& values, int levels) {
    std::string line = std::string(" ") + key;
    for (int i = 0; i < levels; ++i)
        line += " " + std::to_string(size_t(i) < values.size() ? values[size_t(i)] : 0);
    return line + "\n";
}

bool Write_File(const std::filesystem::path& path, const std::string& text, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        error = "Can't write " + path.string();
        return false;
    }
    return true;
}

} // namespace

std::string Ai_World_Text(const Ai_World_Desc& d) {
    std::string t;
    if (d.has_version)
        t += "Version " + std::to_string(d.version) + "\n";
    t += " AI World save file.\n";
    t += " Levels " + std::to_string(d.levels) + "\n";
    t += " Road width :" + Number(d.road_width) + "\n";
    t += " WalkWay width :" + Number(d.walkway_width) + "\n";
    const std::string rect = " [ " + Number(d.x0) + " , " + Number(d.y0) + " ] - [ " +
                             Number(d.x1) + " , " + Number(d.y1) + " ]\n";
    t += rect + " Driving area\n" + rect;
    t += " Square size: " + Number(d.square_size) + "\n";
    t += "\tWorld type " + std::to_string(d.world_type) + "\n";
    if (d.world_type & 2) {
        t += " Ambient Sound '" + d.ambient_sound + "'\n";
        t += " Echo level " + std::to_string(d.echo_level) + "\n";
    }
    if (!d.programs_file.empty())
        t += " Svetofor programs file '" + d.programs_file + "'\n";
    t += Level_Counts("Roads:", d.roads, d.levels);
    t += Level_Counts("WalkWays:", d.walkways, d.levels);
    t += Level_Counts("Obstacles:", d.obstacles, d.levels);
    t += " Svetofors: " + std::to_string(d.traffic_groups) + "\n";
    t += Level_Counts("Portals:", d.portals, d.levels);
    t += Level_Counts("Crossroads:", d.crossroads, d.levels);
    if (d.world_type & 1) {
        t += " District names : " + std::to_string(d.districts.size()) + "\n";
        for (const std::string& name : d.districts)
            t += " d_namezzz '" + name + "'\n";
        t += " Squares\n";
        t += " x - " + std::to_string(d.columns) + " y - " + std::to_string(d.rows) + "\n";
        for (int x = 0; x < d.columns; ++x)
            for (int y = 0; y < d.rows; ++y) {
                const size_t i = size_t(x) * size_t(d.rows) + size_t(y);
                const Ai_Square_Desc s = i < d.squares.size() ? d.squares[i] : Ai_Square_Desc{};
                t += " sq start d_name = " + std::to_string(s.district) + " a_snd = '" + s.sound +
                     "' c_file = '" + s.people + "' echo = " + std::to_string(s.echo) + "\n";
            }
    }
    t += " Shafts: " + std::to_string(d.shafts) + "\n";
    for (int level = 0; level < d.levels; ++level)
        t += " portal level " + std::to_string(level) + "\n";
    t += " Traffic MNGR " + std::to_string(d.traffic_manager_groups) + "\n";
    return t;
}

std::string Ai_Universe_Text(const Ai_Universe_Desc& d) {
    std::string t = " Worlds " + std::to_string(d.declared_worlds) + "\n";
    t += " '" + d.properties_file + "'\n";
    t += " names_subst '" + d.names_file + "'\n";
    for (const Ai_Geometry_Desc& g : d.geometries) {
        t += "Geometry '" + g.geometry + "' file '" + g.file + "'\n";
        for (const Ai_Location_Line& l : g.locations)
            t += "location " + std::to_string(l.id) + " num " + std::to_string(l.num) +
                 " actors '" + l.actors + "'\n";
        t += "\n";
    }
    return t;
}

std::string Ai_Properties_Text(const std::vector<std::string>& sounds) {
    std::string t = " Sounds " + std::to_string(sounds.size()) + "\n";
    for (const std::string& s : sounds)
        t += " '" + s + "'\n";
    return t;
}

std::string Location_Names_Text(const std::vector<Location_Name_Group_Desc>& groups) {
    std::string t = "LOCATION_NAME_SUBST\n";
    for (const Location_Name_Group_Desc& g : groups) {
        t += "location_group_start\n";
        t += "Name = " + g.name + "\n";
        for (const Location_Name_Entry_Desc& e : g.entries)
            t +=
                std::to_string(e.number) + " = \" '" + e.location + "' , '" + e.district + "' \"\n";
        t += "location_group_end\n";
    }
    return t;
}

Ai_World_Desc Demo_Ai_World() {
    Ai_World_Desc d;
    d.x0 = -120, d.y0 = -190, d.x1 = 240, d.y1 = 190;
    d.square_size = 20;
    d.world_type = 1;
    d.districts = {DEMO_AI_DISTRICT};
    d.columns = 18, d.rows = 19;
    d.squares.resize(size_t(d.columns * d.rows));
    Ai_Square_Desc& avenue =
        d.squares[size_t(DEMO_AI_DISTRICT_COLUMN * d.rows + DEMO_AI_DISTRICT_ROW)];
    avenue.district = 0;
    avenue.people = DEMO_AI_PEOPLE_DISTRICT;
    return d;
}

bool Write_Demo_Ai_Universe(const std::string& root, std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(root) / "data" / "ai";
    Ai_Universe_Desc u;
    u.properties_file = "Data\\AI\\properties.txt";
    u.names_file = "Data\\AI\\names.txt";
    u.geometries.push_back({DEMO_AI_GEOMETRY, "Data\\AI\\demo_city.aiw", {{0, 0, ""}}});
    Location_Name_Group_Desc names{DEMO_AI_GEOMETRY, {{0, "City", DEMO_AI_DISTRICT}}};
    return Write_File(folder / "universe.txt", Ai_Universe_Text(u), error) &&
           Write_File(folder / "properties.txt", Ai_Properties_Text({}), error) &&
           Write_File(folder / "names.txt", Location_Names_Text({names}), error) &&
           Write_File(folder / "demo_city.aiw", Ai_World_Text(Demo_Ai_World()), error);
}

} // namespace writers
