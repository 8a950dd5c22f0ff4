// The AI world file reader (AIWorldData::LoadWorldFile and its section readers).
//
// The file is text scanned with fixed patterns (ai/ai_scan.h): "seek" skips lines until the
// pattern yields its values, "read" scans once. Any white space in a pattern matches any run of
// white space, also none. Sections, in this order (seeking skips anything between them):
//
//  1. Version     seek "Version %u": bit 3 (8) allows objects of type q; bit 4 (16) gives
//                 walkway lamps their group fields and road sections their crossroad links.
//                 No version line: version 0, and the whole file has been read.
//  2. Dimensions  read " AI World save file.\n"; seek " Levels %d" (1 .. AI_MAX_LEVELS);
//                 seek " Road width :%f" (>= 0); seek " WalkWay width :%f" (>= 0); read
//                 " [ %f , %f ] - [ %f , %f ] " (the world rectangle, either corner first); read
//                 " Driving area\n"; read " [ %f , %f ] - [ %f , %f ] " (not kept); read
//                 " Square size: %f" (>= 0, strictly above the road width).
//  3. Properties  seek "\tWorld type %d" (bit 0 squares, bit 1 ambient sound and echo); with
//                 bit 1 seek " Ambient Sound '%[^']' " and " Echo level %d "; read
//                 " Svetofor programs file '%[^']'" (optional; a data name); seek " Roads: %d",
//                 " WalkWays: %d", " Obstacles: %d", each then one read " %d" per further level
//                 (the block counts: only their sums matter, none negative); seek
//                 " Svetofors: %d" (groups reserved); seek " Portals: %d" and " Crossroads: %d",
//                 each with one read " %d" per further level (per-level counts, none negative).
//  4. Squares     (world type bit 0) seek " District names : %d", that many seeks
//                 " d_namezzz '%[^']'", read " Squares ", seek " x - %d y - %d ", then X x Y
//                 seeks " sq start d_name = %d a_snd = '%[^']' c_file = '%[^']' echo = %d",
//                 column by column (district, ambient sound, people-table section, echo).
//  5. Shafts      seek " Shafts: %d"; per shaft seek " Shaft type %c exits %d "; type e then
//                 seeks " Elevator name = '%[^']' ", " Model ID = %u ", " Floors = %d ".
//  6. Programs    the traffic-light programs file of the properties (ai_traffic.h).
//  7. Portals     per level: seek " portal level %d "; per portal of the level seek
//                 " type %c "; type o: seek "  pos [%f , %f]", " - [%f , %f]",
//                 "model_center [ %f , %f , %f ]", " entries %d", then per entry
//                 "  loc id %u port id %u " and " -> loc id %u port id %u " (the other side's
//                 port counted from 1). Every location world gets one portal object per portal.
//  8. Traffic     seek " Traffic MNGR %d"; per group seek " Crossroad %d %d" (level and number
//                 within it; -1 none) and " Program number %d".
//  9. Roads       per block: seek " RoadSection %s" ("begins"); read
//                 " (%f,%f,%f) - (%f,%f,%f)" (start and end, inside the world rectangle); seek
//                 " level %d "; seek "\n backdoor %c %d " and "\n frontdoor %c %d " (door kind
//                 e elevator or o portal and its index, -1 none); read " road type %c "; type
//                 other than r (a parking section): seeks " left %d right %d",
//                 " box_lng %f box_wdt %f", " box_num %d", " angle %d"; type r: an Objects
//                 block; read "\n Forward %d " (>= 0) and, with lanes, an InVertex block; read
//                 " Backwards %d" (>= 0) and, with lanes, an InVertex block; version bit 4:
//                 seeks "FwdCross %d" and "BackCross %d" (crossroads numbered over all levels);
//                 read " RoadSection %s" ("ends").
//     InVertex    read " InVertex %s" ("begins"); read " co_edges %d" (>= 0); per co-edge read
//                 " id %u" (the out-vertex it leads to), " %d x %d" (rows, at most the way's
//                 lanes, and columns, at most 8), rows x columns reads " %d " (0 or 1, row by
//                 row), " uturn %s " ("true" or "false"); read " InVertex %s" ("ends"); read
//                 " OutVertex id %u" (the way's own out-vertex; one way per id).
// 10. Walkways    per block: seek " WalkWay %s" ("begins"); read " (%f,%f,%f) - (%f,%f,%f)";
//                 seek " level %d ", "\n backdoor %c %d ", "\n frontdoor %c %d ", " %d x %d"
//                 (ways on each side, 0 or 1), " Begin num %d", " End num %d" (an earlier node's
//                 number, or negative for a new node), " Type %c" (x: a crossing, then seek
//                 " Perehod num = %d": the object table index of an object made before); an
//                 Objects block; seek " WalkWay %s" ("ends").
// 11. Lawns       per block: seek " Gazoon %s" ("starts"); seek " knots: %d" (>= 1); seek
//                 " level: %d"; per knot read " [ %f, %f]" (inside the world rectangle); read
//                 " Gazoon %s" ("ends").
//     Objects     seek "\n Objects %d " (>= 0); per object seek "  Type %d " and "  h %f "; type
//                 113 q a crossing marker (version bit 3); 114 r a road lamp: seeks " l %i ",
//                 " r %i ", " fwd %i ", " bwd %i ", " par %i ", " prog %i ", " num %d ",
//                 "   ent_n %i", per lamp model "   feat at (%f", ", %f", ", %f", ")   obj %s";
//                 117 u a plain marker; 119 w a walkway lamp: " l %i ", "  r %i ", " fwd %i ",
//                 " bwd %i ", then (version bit 4) " par %i ", " prog %i ", "  num %d ",
//                 "   ent_n %i", per model "   feat at ( %f , %f , %f )" and "  obj %s"; 120 x a
//                 door: " ID %u", " elevator = '%[^']' ", and unless the name is "-"
//                 " el_ID = %u ", " floor_num = %d ". A lamp whose group is outside the groups
//                 and any other type make no object.
// The road, walkway and lawn blocks must be exactly as many as the properties' totals: fewer
// fail at the end of the file, more are refused ("More RoadSection blocks than the properties
// give"). Failures are thrown as texts; the section readers wrap the texts of the readers
// inside them once ("LoadRoads error - %s"); any failure resets the record to the default world.
#include "ai/ai_scan.h"
#include "ai/ai_world.h"

#include "core/log.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

using ai::Text_Scanner;

namespace {

[[noreturn]] void Fail(const std::string& text) {
    throw Engine_Error(text);
}

// A count of the properties: the level-0 value by seek, one read " %d" per further level; the
// per-level values in level order. None may be negative.
std::vector<int> Read_Level_Counts(Text_Scanner& file, const char* pattern, const char* key,
                                   int levels) {
    std::vector<int> values(size_t(levels > 0 ? levels : 1), 0);
    file.Seek(pattern, &values[0]);
    for (size_t level = 1; level < values.size(); ++level)
        if (file.Read(" %d", &values[level]) != 1)
            Fail(std::string("Unexpected end of file while looking for '") + key + "'");
    for (int v : values)
        if (v < 0)
            Fail(std::string("Negative count for '") + key + "'");
    return values;
}

int64_t Sum(const std::vector<int>& values) {
    int64_t total = 0;
    for (int v : values)
        total += v;
    return total;
}

bool Inside(const AIWorldData& d, float x, float y) {
    return d.min_x <= x && x <= d.max_x && d.min_y <= y && y <= d.max_y;
}

// A count that each takes at least `bytes` characters of the rest of the file.
void Check_Count_Fits(const Text_Scanner& file, int64_t count, int64_t bytes, const char* text) {
    if (count > int64_t(file.Rest().size()) / bytes + 1)
        Fail(text);
}

// After the last block of a kind: refused when another block of the kind begins before the
// next section (a line starting with `next`), or anywhere when next is null.
void Refuse_More_Blocks(const Text_Scanner& file, const char* block, const char* next,
                        const char* text) {
    const std::string_view rest = file.Rest();
    size_t at = 0;
    while (at < rest.size()) {
        size_t end = rest.find('\n', at);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string_view line = rest.substr(at, end - at);
        while (!line.empty() &&
               (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
            line.remove_prefix(1);
        if (line.substr(0, std::strlen(block)) == block)
            Fail(text);
        if (next && line.substr(0, std::strlen(next)) == next)
            return;
        at = end + 1;
    }
}

// A door at a section end as the file gives it.
struct Door_Desc {
    char kind = '-';
    int32_t index = -1;
};

// One co-edge of an InVertex block.
struct Co_Edge_Desc {
    uint32_t out_id = 0;
    int rows = 0, columns = 0;
    std::vector<uint8_t> bits; // rows x columns, row by row
    bool u_turn = false;
};
struct Way_Desc {
    std::vector<Co_Edge_Desc> co_edges;
    uint32_t out_id = 0;
};

// One object line of an Objects block, made in every location world once its element exists.
struct Object_Desc {
    int32_t type = 0;
    float h = 0;
    int32_t left = 0, right = 0, forward = 0, backward = 0, group = -1, order = 0;
    std::vector<DLampModel> models;
    uint32_t door_id = 0, shaft_id = 0;
    bool shaft = false;
    int32_t floor = 0;
};

// The out-vertices of the file by id (made on first mention, owned by the data).
class Vertex_Ids {
  public:
    explicit Vertex_Ids(AIWorldData& data_) : data(data_) {}
    DOutGraphVertex* Of(uint32_t id) {
        auto it = ids.find(id);
        if (it != ids.end())
            return it->second;
        data.file_vertices.push_back(std::make_unique<DOutGraphVertex>(nullptr));
        DOutGraphVertex* v = data.file_vertices.back().get();
        v->file_id = id;
        ids.emplace(id, v);
        return v;
    }

  private:
    AIWorldData& data;
    std::unordered_map<uint32_t, DOutGraphVertex*> ids;
};

Way_Desc Load_In_Vertex(Text_Scanner& file, int lanes) {
    Way_Desc way;
    std::string word;
    if (file.Read(" InVertex %s", &word) != 1 || word != "begins")
        Fail("Unexpected end of file while looking for 'DInGraphVertex begins'");
    int count = 0;
    if (file.Read(" co_edges %d", &count) != 1)
        Fail("Unexpected end of file while looking for 'co_edges x'");
    if (count < 0)
        Fail("DInGraphVertex - Bad co_edges number");
    Check_Count_Fits(file, count, 8, "DInGraphVertex - Bad co_edges number");
    for (int i = 0; i < count; ++i) {
        Co_Edge_Desc e;
        if (file.Read(" id %u", &e.out_id) != 1 || file.Read(" %d x %d", &e.rows, &e.columns) != 2)
            Fail("DInGraphVertex - Unexpected end of file while looking for 'id x'");
        if (e.rows <= 0 || e.columns <= 0)
            Fail("DInGraphVertex->CoEdge - Bad way connections number");
        // Rows are the lanes of this way, columns those of the way it leads into (at most 8).
        if (e.rows > lanes || e.columns > AI_MAX_LANES)
            Fail("DInGraphVertex->CoEdge - Incidence matrix larger than the lanes");
        for (int k = 0; k < e.rows * e.columns; ++k) {
            int bit = 0;
            if (file.Read(" %d ", &bit) != 1)
                Fail("DInGraphVErtex - DCoEdge - Unexpected end of file while looking for "
                     "incidence matrix");
            if (bit != 0 && bit != 1)
                Fail("DInGraphVErtex - DCoEdge - Савсэм плахой incidence matrix");
            e.bits.push_back(uint8_t(bit));
        }
        if (file.Read(" uturn %s ", &word) != 1)
            Fail("DInGraphVErtex - DCoEdge - Unexpected end of file while looking for incidence "
                 "matrix");
        if (word != "true" && word != "false")
            Fail("DInGraphVErtex - DCoEdge - Non-boolean value for u_turn");
        e.u_turn = word == "true";
        way.co_edges.push_back(std::move(e));
    }
    if (file.Read(" InVertex %s", &word) != 1 || word != "ends")
        Fail("Unexpected end of file while looking for 'DInGraphVertex ends'");
    if (file.Read(" OutVertex id %u", &way.out_id) != 1)
        Fail("DInGraphVertex - Unexpected end of file while looking for 'id x'");
    return way;
}

// The lane graph of one way of a new section: its co-edges and its own out-vertex.
void Apply_Way(DLaneGroup* group, const Way_Desc& way, Vertex_Ids& ids) {
    group->Drop_Own_Out_Vertex();
    for (const Co_Edge_Desc& e : way.co_edges) {
        DCoEdge* edge = group->in_vertex->FindOrAddCoEdge(ids.Of(e.out_id), e.rows);
        for (int r = 0; r < e.rows; ++r)
            for (int c = 0; c < e.columns; ++c)
                if (e.bits[size_t(r * e.columns + c)])
                    edge->SetBit(r + 1, c + 1);
        edge->u_turn = e.u_turn ? 1 : 0;
    }
    DOutGraphVertex* own = ids.Of(way.out_id);
    if (own->group && own->group != group)
        Fail("DInGraphVertex - Out-vertex id " + std::to_string(way.out_id) +
             " is claimed by two ways");
    group->Claim_Out_Vertex(own);
}

// An Objects block (see the top): its object lines, in file order.
std::vector<Object_Desc> Read_Section_Objects(Text_Scanner& file, const AIWorldData& data,
                                              float x_scale) {
    int count = 0;
    file.Seek("\n Objects %d ", &count);
    if (count < 0)
        Fail("Bad Objects number");
    Check_Count_Fits(file, count, 8, "Bad Objects number");
    std::vector<Object_Desc> objects;
    for (int i = 0; i < count; ++i) {
        Object_Desc d;
        file.Seek("  Type %d ", &d.type);
        file.Seek("  h %f ", &d.h);
        d.h /= std::fabs(x_scale);
        const bool road_lamp = d.type == OBJECT_ROAD_LAMP;
        switch (d.type) {
        case OBJECT_CROSSING_MARKER:
            if (!(data.version & 8))
                Fail("Go flying");
            break;
        case OBJECT_ROAD_LAMP:
        case OBJECT_WALKWAY_LAMP: {
            file.Seek(" l %i ", &d.left);
            file.Seek(road_lamp ? " r %i " : "  r %i ", &d.right);
            file.Seek(" fwd %i ", &d.forward);
            file.Seek(" bwd %i ", &d.backward);
            if (!road_lamp && !(data.version & 16))
                Fail("Old file format");
            int program = 0, models = 0;
            file.Seek(" par %i ", &d.group);
            file.Seek(" prog %i ", &program);
            file.Seek(road_lamp ? " num %d " : "  num %d ", &d.order);
            file.Seek("   ent_n %i", &models);
            models = std::max(models, 0);
            Check_Count_Fits(file, models, 12, "Bad lamp model number");
            for (int m = 0; m < models; ++m) {
                DLampModel model;
                if (road_lamp) {
                    file.Seek("   feat at (%f", &model.x);
                    file.Seek(", %f", &model.y);
                    file.Seek(", %f", &model.z);
                    file.Seek(")   obj %s", &model.prefix);
                } else {
                    file.Seek("   feat at ( %f , %f , %f )", &model.x, &model.y, &model.z);
                    file.Seek("  obj %s", &model.prefix);
                }
                d.models.push_back(std::move(model));
            }
            break;
        }
        case OBJECT_PLAIN:
            break;
        case OBJECT_DOOR: {
            std::string elevator;
            file.Seek(" ID %u", &d.door_id);
            file.Seek(" elevator = '%[^']' ", &elevator);
            if (elevator != "-") {
                d.shaft = true;
                file.Seek(" el_ID = %u ", &d.shaft_id);
                file.Seek(" floor_num = %d ", &d.floor);
            }
            break;
        }
        default:
            continue; // makes no object
        }
        objects.push_back(std::move(d));
    }
    return objects;
}

// The objects of a section in every location world, at the same table index in each; the
// section lists the first world's.
void Make_Objects(AIWorldData& data, const std::vector<Object_Desc>& objects, DSection& element) {
    for (const Object_Desc& d : objects) {
        std::vector<std::unique_ptr<DSectionObject>> made;
        for (auto& instance : data.instances) {
            std::unique_ptr<DSectionObject> object;
            switch (d.type) {
            case OBJECT_CROSSING_MARKER:
                object = std::make_unique<DCrossingMarker>(&element, d.h);
                break;
            case OBJECT_PLAIN:
                object = std::make_unique<DPlainObject>(&element, d.h);
                break;
            case OBJECT_ROAD_LAMP:
            case OBJECT_WALKWAY_LAMP:
                if (auto lamp = instance->MakeTrafficLamp(&element, d.h, d.type, d.left == 1,
                                                          d.right == 1, d.forward != 0,
                                                          d.backward != 0, d.group, d.order)) {
                    lamp->models = d.models;
                    object = std::move(lamp);
                }
                break;
            case OBJECT_DOOR:
                object =
                    d.shaft ? instance->MakeShaftDoor(&element, d.h, d.door_id, d.shaft_id, d.floor)
                            : instance->MakeDoorObject(&element, d.h, d.door_id);
                break;
            }
            if (!object)
                break; // a lamp of no group: made in no world
            made.push_back(std::move(object));
        }
        if (made.size() != data.instances.size()) {
            // Lamps whose group is missing are dropped from the groups again.
            for (auto& object : made)
                if (auto* lamp = dynamic_cast<DTrafficLamp*>(object.get()))
                    std::erase(lamp->group->lamps, lamp);
            continue;
        }
        for (size_t i = 0; i < made.size(); ++i) {
            AIWorldSmall& instance = *data.instances[i];
            if (i == 0)
                element.objects.Add(instance, std::move(made[i]));
            else
                instance.section_objects.push_back(std::move(made[i]));
        }
    }
}

} // namespace

bool AIWorldData::LoadWorldFile(const char* file_name, const AI_Universe_Properties& properties,
                                std::vector<AI_Portal_Record>* portal_records) {
    for (auto& instance : instances)
        instance->Clear();
    ClearGraph();
    ai::Scan_File file;
    std::vector<AI_Portal_Record> records;
    try {
        if (!file.Open(file_name))
            Fail("Cannot open file");
        bool x_reversed = false, y_reversed = false;
        std::vector<int> roads, walkways, obstacles;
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
        if (!programs_file.empty())
            LoadTrafficLightPrograms(programs_file.c_str());
        LoadPortals(file, &records);
        LoadTrafficGroups(file);
        LoadRoads(file, Sum(roads));
        LoadWalkWays(file, Sum(walkways));
        LoadGazoons(file, 1.0f, 1.0f, Sum(obstacles));
    } catch (const Engine_Error&) {
        file.Close();
        Reset_To_Default();
        throw;
    }
    if (portal_records)
        for (AI_Portal_Record& r : records)
            portal_records->push_back(std::move(r));
    name = file_name;
    return true;
}

void AIWorldData::LoadVersion(Text_Scanner& file) {
    version = 0;
    try {
        unsigned value = 0;
        file.Seek("Version %u", &value);
        version = value;
    } catch (const Engine_Error&) {
        version = 0; // no version line: the whole file has been read
    }
}

void AIWorldData::LoadDimensions(Text_Scanner& file, bool& x_reversed, bool& y_reversed) {
    try {
        file.Read(" AI World save file.\n");
        int count = 0;
        file.Seek(" Levels %d", &count);
        if (count <= 0)
            Fail("No levels?");
        if (count > AI_MAX_LEVELS)
            Fail("Too many levels");
        levels.clear();
        levels.resize(size_t(count));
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

void AIWorldData::LoadProperties(Text_Scanner& file, const AI_Universe_Properties& properties,
                                 std::vector<int>& roads, std::vector<int>& walkways,
                                 std::vector<int>& obstacles) {
    try {
        int type = 0;
        file.Seek("\tWorld type %d", &type);
        world_type = type;
        for (auto& instance : instances)
            instance->world_type = type;
        if (type & AI_WORLD_HAS_DEFAULT_SQUARE) {
            std::string sound;
            int echo = 0;
            file.Seek(" Ambient Sound '%[^']' ", &sound);
            file.Seek(" Echo level %d ", &echo);
            for (auto& instance : instances)
                instance->MakeDefaultSquare(sound.c_str(), echo, properties);
        }
        std::string programs_name;
        if (file.Read(" Svetofor programs file '%[^']'", &programs_name) == 1)
            programs_file = programs_name;
        const int n = int(levels.size());
        roads = Read_Level_Counts(file, " Roads: %d", "Roads:", n);
        walkways = Read_Level_Counts(file, " WalkWays: %d", "WalkWays:", n);
        obstacles = Read_Level_Counts(file, " Obstacles: %d", "Obstacles:", n);
        int groups = 0;
        file.Seek(" Svetofors: %d", &groups);
        if (groups > AI_MAX_TRAFFIC_GROUPS)
            Fail("Too many traffic-light groups");
        traffic_groups = groups;
        for (auto& instance : instances)
            instance->traffic.Reserve(std::max(groups, 0));
        const std::vector<int> portals = Read_Level_Counts(file, " Portals: %d", "Portals:", n);
        const std::vector<int> crossroads =
            Read_Level_Counts(file, " Crossroads: %d", "Crossroads:", n);
        if (Sum(portals) > AI_MAX_PORTALS)
            Fail("Too many portals");
        if (Sum(crossroads) > AI_MAX_CROSSROADS)
            Fail("Too many crossroads");
        for (size_t i = 0; i < levels.size(); ++i) {
            levels[i].portal_count = portals[i];
            for (int c = 0; c < crossroads[i]; ++c)
                levels[i].crossroads.push_back(std::make_unique<DCrossroad>(int32_t(i)));
        }
    } catch (const Engine_Error& e) {
        throw Engine_Error(ai::Wrapped("LoadProperties", e));
    }
}

void AIWorldData::LoadSquare(Text_Scanner& file, const AI_Universe_Properties& properties, float,
                             float) {
    try {
        int districts = 0;
        file.Seek(" District names : %d", &districts);
        Check_Count_Fits(file, districts, 12, "Too many district names");
        for (int i = 0; i < districts; ++i) {
            std::string district;
            file.Seek(" d_namezzz '%[^']'", &district);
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
                std::string sound, people;
                try {
                    file.Seek(" sq start d_name = %d a_snd = '%[^']' c_file = '%[^']' echo = %d",
                              &district, &sound, &people, &echo);
                } catch (const Engine_Error& e) {
                    if (!file.At_End())
                        throw; // an overlong name
                    Fail("Unexpected end of file while looking for square properties");
                }
                if (x >= level0.cols || y >= level0.rows)
                    continue;
                const int32_t sound_index = properties.Sound_Index(sound.c_str());
                const int32_t generator = People_District_Index(people.c_str());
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

void AIWorldData::LoadShafts(Text_Scanner& file) {
    try {
        int shafts = 0;
        int64_t all_floors = 0;
        file.Seek(" Shafts: %d", &shafts);
        Check_Count_Fits(file, shafts, 16, "Too many shafts");
        for (int i = 0; i < shafts; ++i) {
            char type = 0;
            int exits = 0;
            file.Seek(" Shaft type %c exits %d ", &type, &exits);
            if (type != 'e')
                continue;
            std::string elevator_name;
            uint32_t model_id = 0;
            int floors = 0;
            file.Seek(" Elevator name = '%[^']' ", &elevator_name);
            file.Seek(" Model ID = %u ", &model_id);
            file.Seek(" Floors = %d ", &floors);
            all_floors += floors;
            if (floors < 0 || floors > AI_MAX_FLOORS || all_floors > AI_MAX_ALL_FLOORS)
                Fail("Bad number of floors");
            for (auto& instance : instances)
                instance->AddElevator(model_id, floors);
        }
    } catch (const Engine_Error& e) {
        throw Engine_Error(ai::Wrapped("LoadShafts", e));
    }
}

void AIWorldData::LoadPortals(Text_Scanner& file, std::vector<AI_Portal_Record>* records) {
    for (size_t level = 0; level < levels.size(); ++level) {
        int number = 0;
        file.Seek(" portal level %d ", &number);
        for (int p = 0; p < levels[level].portal_count; ++p) {
            char type = 0;
            file.Seek(" type %c ", &type);
            if (type != 'o')
                continue;
            AI_Portal_Record base;
            file.Seek("  pos [%f , %f]", &base.ends[0].x, &base.ends[0].y);
            file.Seek(" - [%f , %f]", &base.ends[1].x, &base.ends[1].y);
            file.Seek("model_center [ %f , %f , %f ]", &base.centre[0], &base.centre[1],
                      &base.centre[2]);
            int entries = 0;
            file.Seek(" entries %d", &entries);
            Check_Count_Fits(file, entries, 40, "LoadPortals - Too many portal entries");
            // The portal object each location world got from this portal (one at most).
            std::vector<DPortal*> made(instances.size(), nullptr);
            for (int e = 0; e < entries; ++e) {
                AI_Portal_Link link;
                uint32_t other_port = 0;
                file.Seek("  loc id %u port id %u ", &link.location_id, &link.port_id);
                file.Seek(" -> loc id %u port id %u ", &link.other_location_id, &other_port);
                link.other_port_id = other_port - 1;
                for (size_t i = 0; i < instances.size(); ++i) {
                    if (uint32_t(instances[i]->location_id) != link.location_id)
                        continue;
                    if (!made[i])
                        made[i] = instances[i]->AddPortal(int(level), int32_t(link.port_id));
                    AI_Portal_Record record = base;
                    record.portal = made[i];
                    record.links.push_back(link);
                    if (records)
                        records->push_back(std::move(record));
                    break;
                }
            }
            for (size_t i = 0; i < instances.size(); ++i)
                if (!made[i])
                    instances[i]->AddPortal(int(level), -1);
        }
    }
}

void AIWorldData::LoadTrafficGroups(Text_Scanner& file) {
    if (instances.empty()) {
        DTrafficManager scratch;
        scratch.Read(file, *this);
        return;
    }
    instances[0]->traffic.Read(file, *this);
    for (size_t i = 1; i < instances.size(); ++i)
        instances[i]->traffic.CopyFrom(instances[0]->traffic);
}

namespace {

void Read_Door(Text_Scanner& file, const char* pattern, Door_Desc& door) {
    file.Seek(pattern, &door.kind, &door.index);
}

// Links a new section's end with its door in every location world (the section names the
// first world's door by index).
void Link_Door(AIWorldData& data, DSection& section, const Door_Desc& door, bool front) {
    if (door.index < 0 || (door.kind != 'e' && door.kind != 'o'))
        return;
    bool first = true;
    for (auto& instance : data.instances) {
        DDoorNode* node = nullptr;
        if (door.kind == 'e') {
            if (size_t(door.index) < instance->elevators.size()) {
                CElevator* elevator = instance->elevators[size_t(door.index)].get();
                elevator->sections.push_back(&section);
                elevator->section = &section;
                node = elevator;
            }
        } else {
            const auto& portals = instance->GetPortals(section.level);
            if (size_t(door.index) < portals.size()) {
                node = portals[size_t(door.index)].get();
                node->section = &section;
            }
        }
        if (first && node) {
            front ? section.SetFrontDoor(*instance, node) : section.SetBackDoor(*instance, node);
        }
        first = false;
    }
}

// The head of a road or walkway block: its begin line, its ends (inside the world), its level
// and its two doors.
struct Section_Head {
    float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    int level = 0;
    Door_Desc back, front;
};
Section_Head Read_Section_Head(Text_Scanner& file, const AIWorldData& data, const char* pattern,
                               const char* begins_missing, const char* out_of_range) {
    Section_Head h;
    std::string word;
    file.Seek(pattern, &word);
    if (word != "begins")
        Fail(begins_missing);
    if (file.Read(" (%f,%f,%f) - (%f,%f,%f)", &h.x0, &h.y0, &h.z0, &h.x1, &h.y1, &h.z1) != 6)
        Fail("Unexpected end of file while looking for '(%d,%d) - (%d,%d)'");
    if (!Inside(data, h.x0, h.y0) || !Inside(data, h.x1, h.y1))
        Fail(out_of_range);
    file.Seek(" level %d ", &h.level);
    if (h.level < 0 || size_t(h.level) >= data.levels.size())
        Fail("Bad level number for a road");
    Read_Door(file, "\n backdoor %c %d ", h.back);
    Read_Door(file, "\n frontdoor %c %d ", h.front);
    return h;
}

} // namespace

void AIWorldData::LoadRoads(Text_Scanner& file, int64_t count) {
    try {
        Vertex_Ids ids(*this);
        for (int64_t n = 0; n < count; ++n) {
            const Section_Head h =
                Read_Section_Head(file, *this, " RoadSection %s",
                                  "Unexpected end of file while looking for 'RoadSection begins'",
                                  "Road coordinates out of range");
            std::string word;
            char type = 0;
            if (file.Read(" road type %c ", &type) != 1)
                Fail("Unexpected end of file while looking for 'type %c'");
            int left = 0, right = 0, box_count = 0, angle = 0;
            float box_length = 0, box_width = 0;
            if (type != 'r') {
                file.Seek(" left %d right %d", &left, &right);
                file.Seek(" box_lng %f box_wdt %f", &box_length, &box_width);
                file.Seek(" box_num %d", &box_count);
                file.Seek(" angle %d", &angle);
            }
            std::unique_ptr<RoadSection> road;
            // The Objects block comes before the lanes: its objects are made once the section
            // exists.
            std::vector<Object_Desc> objects;
            if (type == 'r')
                objects = Read_Section_Objects(file, *this, 1.0f);
            int forward = 0, backward = 0;
            Way_Desc forward_way, backward_way;
            if (file.Read("\n Forward %d ", &forward) != 1)
                Fail("Unexpected end of file while looking for 'Forward x'");
            if (forward < 0)
                Fail("Bad forward ways number");
            if (forward > 0)
                forward_way = Load_In_Vertex(file, std::min(forward, AI_MAX_LANES));
            if (file.Read(" Backwards %d", &backward) != 1)
                Fail("Unexpected end of file while looking for 'Backwards x'");
            if (backward < 0)
                Fail("Bad backward ways number");
            if (backward > 0)
                backward_way = Load_In_Vertex(file, std::min(backward, AI_MAX_LANES));
            int fwd_cross = -1, back_cross = -1;
            if (version & 16) {
                file.Seek("FwdCross %d", &fwd_cross);
                file.Seek("BackCross %d", &back_cross);
            }
            if (file.Read(" RoadSection %s", &word) != 1 || word != "ends")
                Fail("Unexpected end of file while looking for 'RoadSection ends'");

            if (type == 'r')
                road = std::make_unique<RoadSection>(forward, backward, road_width, h.x0, h.y0,
                                                     h.z0, h.x1, h.y1, h.z1, h.level, 'r');
            else {
                auto parking = std::make_unique<ParkingSection>(
                    forward, backward, left != 0, right != 0, box_count, box_length, box_width,
                    road_width, h.x0, h.y0, h.z0, h.x1, h.y1, h.z1, h.level, angle > 0);
                parking->box_width = box_width;
                road = std::move(parking);
            }
            RoadSection& r = *road;
            if (r.forward_group)
                Apply_Way(r.forward_group.get(), forward_way, ids);
            if (r.backward_group)
                Apply_Way(r.backward_group.get(), backward_way, ids);
            r.SetFwdCross(Crossroad_By_Number(fwd_cross));
            r.SetBackCross(Crossroad_By_Number(back_cross));
            Link_Door(*this, r, h.back, false);
            Link_Door(*this, r, h.front, true);
            AddRoad(std::move(road));
            Make_Objects(*this, objects, r);
        }
        Refuse_More_Blocks(file, "RoadSection", "WalkWay",
                           "More RoadSection blocks than the properties give");
        Build_Shortcuts(All_Roads());
    } catch (const Engine_Error& e) {
        throw Engine_Error(ai::Wrapped("LoadRoads", e));
    }
}

void AIWorldData::LoadSectionObjects(Text_Scanner& file, float x_scale, DSection& element) {
    Make_Objects(*this, Read_Section_Objects(file, *this, x_scale), element);
}

void AIWorldData::LoadWalkWays(Text_Scanner& file, int64_t count) {
    try {
        std::vector<DWalkWayNode*> nodes;
        for (int64_t n = 0; n < count; ++n) {
            const Section_Head h =
                Read_Section_Head(file, *this, " WalkWay %s",
                                  "Unexpected end of file while looking for 'WalkWay begins'",
                                  "WalkWay coordinates out of range");
            std::string word;
            int negative = 0, positive = 0, begin = -1, end = -1, crossing_object = -1;
            file.Seek(" %d x %d", &negative, &positive);
            file.Seek(" Begin num %d", &begin);
            file.Seek(" End num %d", &end);
            char type = 0;
            file.Seek(" Type %c", &type);
            if (type == 'x')
                file.Seek(" Perehod num = %d", &crossing_object);
            DWalkWayNode* start_node =
                begin >= 0 && size_t(begin) < nodes.size() ? nodes[size_t(begin)] : nullptr;
            DWalkWayNode* end_node =
                end >= 0 && size_t(end) < nodes.size() ? nodes[size_t(end)] : nullptr;
            const size_t objects = instances.empty() ? 0 : instances[0]->section_objects.size();
            const bool crossing =
                type == 'x' && crossing_object >= 0 && size_t(crossing_object) < objects;
            // A crossing governed by no object would be crossed as a plain walkway.
            if (type == 'x' && !crossing && !instances.empty())
                Fail("A crossing names object " + std::to_string(crossing_object) +
                     ", which is not made yet");
            const DPoint2 from(h.x0, h.y0), to(h.x1, h.y1);
            std::unique_ptr<WalkWay> way;
            if (crossing) {
                auto c =
                    std::make_unique<WalkWayCrossing>(from, h.z0, to, h.z1, negative, positive,
                                                      walkway_width, h.level, start_node, end_node);
                c->object = crossing_object;
                way = std::move(c);
            } else {
                way = std::make_unique<WalkWay>(from, h.z0, to, h.z1, negative, positive,
                                                walkway_width, h.level, start_node, end_node);
            }
            if (!start_node) {
                way->start_node->file_number = int32_t(nodes.size());
                nodes.push_back(way->start_node);
            }
            if (!end_node) {
                way->end_node->file_number = int32_t(nodes.size());
                nodes.push_back(way->end_node);
            }
            WalkWay& w = *way;
            Link_Door(*this, w, h.back, false);
            Link_Door(*this, w, h.front, true);
            AddWalkWay(std::move(way));
            LoadSectionObjects(file, 1.0f, w);
            file.Seek(" WalkWay %s", &word);
            if (word != "ends")
                Fail("Unexpected end of file while looking for 'WalkWay ends'");
        }
        Refuse_More_Blocks(file, "WalkWay", "Gazoon",
                           "More WalkWay blocks than the properties give");
    } catch (const Engine_Error& e) {
        ClearGraph();
        throw Engine_Error(ai::Wrapped("LoadWalkWays", e));
    }
}

void AIWorldData::LoadGazoons(Text_Scanner& file, float x_scale, float y_scale, int64_t count) {
    try {
        for (int64_t n = 0; n < count; ++n) {
            std::string word;
            file.Seek(" Gazoon %s", &word);
            if (word != "starts")
                Fail("LoadGazoons - Unexpected end of file while looking for 'Gazoon starts'");
            int knots = 0, level = 0;
            file.Seek(" knots: %d", &knots);
            if (knots < 1)
                Fail("LoadGazoons - Bad knots number");
            Check_Count_Fits(file, knots, 6, "LoadGazoons - Bad knots number");
            file.Seek(" level: %d", &level);
            if (level < 0 || size_t(level) >= levels.size())
                Fail("LoadGazoons - Bad level number");
            auto lawn = std::make_unique<Gazoon>(level);
            lawn->Reserve(knots);
            for (int k = 0; k < knots; ++k) {
                float x = 0, y = 0;
                if (file.Read(" [ %f, %f]", &x, &y) != 2)
                    Fail("LoadGazoons - Unexpected end of file while looking for knots");
                x /= x_scale;
                y /= y_scale;
                if (!Inside(*this, x, y))
                    Fail("LoadGazoons - bad knot coordinates");
                // The last knot is compared with the first (it may close the polygon), every
                // other with the knot stored before it.
                if (!lawn->knots.empty()) {
                    const DPoint2& near = k == knots - 1 ? lawn->knots.front() : lawn->knots.back();
                    if (std::fabs(x - near.x) < AI_EPSILON && std::fabs(y - near.y) < AI_EPSILON)
                        continue;
                }
                lawn->AddPoint(x, y);
            }
            if (file.Read(" Gazoon %s", &word) != 1)
                Fail("LoadGazoons - Unexpected end of file while looking for 'Gazoon'");
            if (word != "ends")
                Fail("LoadGazoons - Unexpected end of file while looking for 'Gazoon ends'");
            AddLawn(std::move(lawn));
        }
        Refuse_More_Blocks(file, "Gazoon", nullptr, "More Gazoon blocks than the properties give");
    } catch (const Engine_Error& e) {
        throw Engine_Error(ai::Wrapped("LoadGazoons", e));
    }
}
