// The AI world file reader (AIWorldData::LoadWorldFile and its section readers).
//
// The file is text read with fixed scanning patterns (ai/ai_scan.h: "seek" skips lines until
// the pattern yields its values, "read" scans once). Sections, in this order:
//   1. Version     seek "Version %u" (bit 3: q objects allowed; bit 4: walkway lamps carry their
//                  group fields, roads their crossroad links); none: version 0.
//   2. Dimensions  read " AI World save file.\n"; seek " Levels %d" (> 0); seek
//                  " Road width :%f" (>= 0); seek " WalkWay width :%f" (>= 0); read
//                  " [ %f , %f ] - [ %f , %f ] " (world rectangle, either corner first); read
//                  " Driving area\n"; read " [ %f , %f ] - [ %f , %f ] " (not kept); read
//                  " Square size: %f" (>= 0, strictly above the road width).
//   3. Properties  seek "\tWorld type %d"; with bit 1 seek " Ambient Sound '%[^']' " and
//                  " Echo level %d "; read " Svetofor programs file '%[^']'"; seek " Roads: %d",
//                  " WalkWays: %d", " Obstacles: %d" (each then one read " %d" per further
//                  level); seek " Svetofors: %d"; seek " Portals: %d" and " Crossroads: %d"
//                  (each with one read " %d" per further level).
//   4. Squares     (world type bit 0) seek " District names : %d", that many seeks
//                  " d_namezzz '%[^']'", read " Squares ", seek " x - %d y - %d ", then X x Y
//                  seeks " sq start d_name = %d a_snd = '%[^']' c_file = '%[^']' echo = %d",
//                  column by column (district, ambient sound, people-table section, echo).
//   5. Shafts      seek " Shafts: %d"
//   6. Programs    the traffic-light programs file of the properties
//   7. Portals     per level seek " portal level %d "
//   8. Traffic     seek " Traffic MNGR %d"
//   9.-11.         road sections, walkways and lawns, as many as the properties' totals.
// This build has no road graph: a file whose shafts, portals, traffic-light groups, road
// sections, walkways or lawns are not all 0 fails with a text naming that section. The
// traffic-light programs file is remembered (programs_file) and read with the programs.
// Failures are thrown as texts; the section readers wrap the texts of the readers inside them
// once ("LoadDimensions error - %s"); any failure resets the record to the default world.
#include "ai/ai_scan.h"
#include "ai/ai_world.h"

#include <cmath>
#include <utility>
#include <vector>

using ai::AI_WORD_SIZE;
using ai::Scan_File;

namespace {

[[noreturn]] void Fail(const char* text) {
    throw Engine_Error(text);
}

// A count of the properties: the level-0 value by seek, one read " %d" per further level;
// the per-level values in level order.
std::vector<int> Read_Level_Counts(Scan_File& file, const char* pattern, const char* missing,
                                   int levels) {
    std::vector<int> values(size_t(levels > 0 ? levels : 1), 0);
    file.Seek(pattern, &values[0]);
    for (size_t level = 1; level < values.size(); ++level)
        if (file.Read(" %d", &values[level]) != 1)
            Fail(missing);
    return values;
}

int64_t Sum(const std::vector<int>& values) {
    int64_t total = 0;
    for (int v : values)
        total += v;
    return total;
}

} // namespace

bool AIWorldData::LoadWorldFile(const char* file_name, const AI_Universe_Properties& properties) {
    for (auto& instance : instances)
        instance->Clear();
    ClearGraph();
    Scan_File file;
    try {
        if (!file.Open(file_name))
            Fail("Cannot open file");
        bool x_reversed = false, y_reversed = false;
        int64_t roads = 0, walkways = 0, obstacles = 0;
        LoadVersion(file);
        LoadDimensions(file, x_reversed, y_reversed);
        LoadProperties(file, properties, roads, walkways, obstacles);
        if (x_reversed)
            std::swap(min_x, max_x);
        if (y_reversed)
            std::swap(min_y, max_y);
        BuildGrid();
        if (world_type & AI_WORLD_HAS_SQUARES)
            LoadSquare(file, properties, 1.0f, 1.0f);
        if (!(min_x < max_x && min_y < max_y))
            Fail("Bad data found while looking for world dimensions.");
        LoadShafts(file);
        LoadPortals(file);
        LoadTrafficGroups(file);
        LoadRoads(file, roads);
        LoadWalkWays(file, walkways);
        LoadGazoons(file, 1.0f, 1.0f, obstacles);
    } catch (const Engine_Error&) {
        file.Close();
        Reset_To_Default();
        throw;
    }
    name = file_name;
    return true;
}

void AIWorldData::LoadVersion(Scan_File& file) {
    version = 0;
    try {
        unsigned value = 0;
        file.Seek("Version %u", &value);
        version = value;
    } catch (const Engine_Error&) {
        version = 0; // no version line: the whole file has been read
    }
}

void AIWorldData::LoadDimensions(Scan_File& file, bool& x_reversed, bool& y_reversed) {
    try {
        file.Read(" AI World save file.\n");
        int count = 0;
        file.Seek(" Levels %d", &count);
        if (count <= 0)
            Fail("No levels?");
        if (count > AI_MAX_LEVELS)
            Fail("Too many levels");
        levels.assign(size_t(count), AIWorldLevel{});
        float width = 0;
        file.Seek(" Road width :%f", &width);
        if (width < 0)
            Fail("Bad road width specified");
        road_width = width;
        width = 0;
        file.Seek(" WalkWay width :%f", &width);
        if (width < 0)
            Fail("Bad p_lane_wdt specified");
        walkway_width = width;
        float x0, y0, x1, y1;
        if (file.Read(" [ %f , %f ] - [ %f , %f ] ", &x0, &y0, &x1, &y1) != 4)
            Fail("Unexpected end of file while looking for world dimensions.");
        min_x = x0, min_y = y0, max_x = x1, max_y = y1;
        x_reversed = x0 > x1;
        y_reversed = y0 > y1;
        file.Read(" Driving area\n");
        if (file.Read(" [ %f , %f ] - [ %f , %f ] ", &x0, &y0, &x1, &y1) != 4)
            Fail("Unexpected end of file while looking for driving world dimensions.");
        float size = 0;
        const int got = file.Read(" Square size: %f", &size);
        if (got == 1) {
            square_size = size;
            inverse_square_size = 1.0 / double(size);
        }
        for (auto& instance : instances)
            instance->AddLevels(count);
        if (got != 1)
            Fail("Unexpected end of file while looking for square size.");
        // A size that is not a finite number gives no grid to convert points into.
        if (!(size >= 0) || std::isinf(size))
            Fail("Bad data found while looking for square size.");
        if (!(road_width < square_size))
            Fail("Too wide roads, too small space division.");
    } catch (const Engine_Error& e) {
        throw Engine_Error(ai::Wrapped("LoadDimensions", e));
    }
}

void AIWorldData::LoadProperties(Scan_File& file, const AI_Universe_Properties& properties,
                                 int64_t& roads, int64_t& walkways, int64_t& obstacles) {
    try {
        int type = 0;
        file.Seek("\tWorld type %d", &type);
        world_type = type;
        for (auto& instance : instances)
            instance->world_type = type;
        if (type & AI_WORLD_HAS_DEFAULT_SQUARE) {
            char sound[AI_WORD_SIZE] = "";
            int echo = 0;
            file.Seek(" Ambient Sound '%[^']' ", sound);
            file.Seek(" Echo level %d ", &echo);
            for (auto& instance : instances)
                instance->MakeDefaultSquare(sound, echo, properties);
        }
        char programs[AI_WORD_SIZE] = "";
        if (file.Read(" Svetofor programs file '%[^']'", programs) == 1)
            programs_file = programs;
        const int n = int(levels.size());
        roads = Sum(Read_Level_Counts(file, " Roads: %d",
                                      "Unexpected end of file while looking for 'Roads:'", n));
        walkways = Sum(Read_Level_Counts(
            file, " WalkWays: %d", "Unexpected end of file while looking for 'WalkWays:'", n));
        obstacles = Sum(Read_Level_Counts(
            file, " Obstacles: %d", "Unexpected end of file while looking for 'Obstacles:'", n));
        int groups = 0;
        file.Seek(" Svetofors: %d", &groups);
        traffic_groups = groups;
        const std::vector<int> portals = Read_Level_Counts(
            file, " Portals: %d", "Unexpected end of file while looking for 'Portals:'", n);
        const std::vector<int> crossroads = Read_Level_Counts(
            file, " Crossroads: %d", "Unexpected end of file while looking for 'Crossroads:'", n);
        for (size_t i = 0; i < levels.size(); ++i) {
            levels[i].portal_count = portals[i];
            levels[i].crossroads = crossroads[i];
        }
    } catch (const Engine_Error& e) {
        throw Engine_Error(ai::Wrapped("LoadProperties", e));
    }
}

void AIWorldData::LoadSquare(Scan_File& file, const AI_Universe_Properties& properties, float,
                             float) {
    try {
        int districts = 0;
        file.Seek(" District names : %d", &districts);
        for (int i = 0; i < districts; ++i) {
            char district[AI_WORD_SIZE] = "";
            file.Seek(" d_namezzz '%[^']'", district);
            for (auto& instance : instances)
                instance->district_names.push_back(district);
        }
        file.Read(" Squares ");
        int columns = 0, rows = 0;
        file.Seek(" x - %d y - %d ", &columns, &rows);
        const AIWorldLevel& level0 = levels[0];
        for (int x = 0; rows > 0 && x < columns; ++x)
            for (int y = 0; y < rows; ++y) {
                int district = 0, echo = 0;
                char sound[AI_WORD_SIZE] = "", people[AI_WORD_SIZE] = "";
                try {
                    file.Seek(" sq start d_name = %d a_snd = '%[^']' c_file = '%[^']' echo = %d",
                              &district, sound, people, &echo);
                } catch (const Engine_Error&) {
                    Fail("Unexpected end of file while looking for square properties");
                }
                if (x >= level0.cols || y >= level0.rows)
                    continue;
                const int32_t sound_index = properties.Sound_Index(sound);
                const int32_t generator = People_District_Index(people);
                for (auto& instance : instances)
                    if (DSquare* square = instance->GetSquare(0, x, y)) {
                        square->district = district;
                        square->ambient_sound = sound_index;
                        square->generator = generator;
                        square->echo_level = echo;
                    }
            }
    } catch (const Engine_Error& e) {
        ClearGraph();
        throw Engine_Error(ai::Wrapped("LoadSquare", e));
    }
}

void AIWorldData::LoadShafts(Scan_File& file) {
    try {
        int shafts = 0;
        file.Seek(" Shafts: %d", &shafts);
        if (shafts > 0)
            Fail("Elevator shafts are not read in this build");
    } catch (const Engine_Error& e) {
        throw Engine_Error(ai::Wrapped("LoadShafts", e));
    }
}

void AIWorldData::LoadPortals(Scan_File& file) {
    for (const AIWorldLevel& level : levels) {
        int number = 0;
        file.Seek(" portal level %d ", &number);
        if (level.portal_count > 0)
            Fail("LoadPortals - Portals are not read in this build");
    }
}

void AIWorldData::LoadTrafficGroups(Scan_File& file) {
    int groups = 0;
    file.Seek(" Traffic MNGR %d", &groups);
    if (groups > 0)
        Fail("Traffic MNGR - Traffic-light groups are not read in this build");
}

void AIWorldData::LoadRoads(Scan_File&, int64_t count) {
    if (count > 0)
        Fail("LoadRoads error - Road sections are not read in this build");
}

void AIWorldData::LoadWalkWays(Scan_File&, int64_t count) {
    if (count > 0) {
        ClearGraph();
        Fail("LoadWalkWays error - Walkways are not read in this build");
    }
}

void AIWorldData::LoadGazoons(Scan_File&, float, float, int64_t count) {
    if (count > 0)
        Fail("LoadGazoons error - Lawns are not read in this build");
}
