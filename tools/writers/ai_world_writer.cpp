/*
 * Turns plain descriptions into the AI text files, building each block as a string; only
 * Write_Ai_Text_File touches the disk. Ai_World_Text joins the blocks of a world, and every block
 * function reads the same const Ai_World_Desc and keeps no state between calls. Blocks that refer
 * to each other agree because ids, lane counts, node numbers and object indexes are worked out
 * again from that description wherever they are needed. The description must therefore be complete
 * before any block is made: a road, walkway or object added later can shift totals and numbers
 * already written.
 */
#include "writers/ai_world_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace writers {

// Nine significant digits are enough for any float to read back as the same value, so 0.1f is
// written as 0.100000001. snprintf takes its decimal point from the locale in force, so the
// program must stay in the C locale, or the commas that separate coordinates become ambiguous.
std::string Ai_Number_Text(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

namespace {

std::string Number(float v) {
    return Ai_Number_Text(v);
}

std::string Int(long long v) {
    return std::to_string(v);
}

// " <key> a b c" with one value per level (0 for a missing one).
std::string Level_Counts(const char* key, const std::vector<int>& values, int levels) {
    std::string line = std::string(" ") + key;
    // The level count decides the length of the line, not the list: {3} with two levels gives "3
    // 0", and values past the last level are dropped.
    for (int i = 0; i < levels; ++i)
        line += " " + Int(size_t(i) < values.size() ? values[size_t(i)] : 0);
    return line + "\n";
}

// Counts blocks by their own level field. There is always at least one slot, even for zero levels,
// and a block whose level lies outside the slots is not counted.
template <class T> std::vector<int> Per_Level(const std::vector<T>& blocks, int levels) {
    std::vector<int> counts(size_t(std::max(levels, 1)), 0);
    for (const T& b : blocks)
        if (b.level >= 0 && size_t(b.level) < counts.size())
            ++counts[size_t(b.level)];
    return counts;
}

std::string Ends(const Ai_Point3& a, const Ai_Point3& b) {
    return " (" + Number(a.x) + "," + Number(a.y) + "," + Number(a.z) + ") - (" + Number(b.x) +
           "," + Number(b.y) + "," + Number(b.z) + ")\n";
}

std::string Doors(const Ai_Door_Desc& back, const Ai_Door_Desc& front) {
    return std::string(" backdoor ") + back.kind + " " + Int(back.index) + "\n frontdoor " +
           front.kind + " " + Int(front.index) + "\n";
}

// Returns the objects that are really written for an element. The empty list is static because a
// reference to it leaves the function. A road of a type other than 'r' yields that list, since
// Ai_Road_Text writes no objects for it and they must not take up table indexes.
const std::vector<Ai_Object_Desc>& Objects_Of(const Ai_World_Desc& d, bool walkway, int element) {
    static const std::vector<Ai_Object_Desc> none;
    if (walkway)
        return element >= 0 && size_t(element) < d.walkways.size()
                   ? d.walkways[size_t(element)].objects
                   : none;
    if (element < 0 || size_t(element) >= d.roads.size() || d.roads[size_t(element)].type != 'r')
        return none;
    return d.roads[size_t(element)].objects;
}

// Whether the reader makes an object of this line.
bool Made(const Ai_World_Desc& d, const Ai_Object_Desc& o) {
    switch (o.type) {
    case 'q':
    case 'u':
    case 'x':
        return true;
    // A lamp counts only when its group is one of the listed traffic-light groups; with two
    // groups, 0 and 1 count and 2 does not. Changing this test moves the index of every object
    // after such a lamp.
    case 'r':
    case 'w':
        return o.group >= 0 && size_t(o.group) < d.groups.size();
    default:
        return false;
    }
}

} // namespace

// Each road takes two ids: road 0 has 1 forward and 2 backward, road 1 has 3 and 4. For roads in
// the list an id is therefore unique and never 0.
uint32_t Ai_Way_Id(const Ai_Way_Ref& way) {
    return uint32_t(way.road) * 2u + (way.forward ? 1u : 2u);
}

// A road outside the list has no lanes instead of failing, so a connection may name one. The
// result sets both sides of the incidence matrices, so it has to stay the same for a way wherever
// it is asked for.
int Ai_Way_Lanes(const Ai_World_Desc& d, const Ai_Way_Ref& way) {
    if (way.road < 0 || size_t(way.road) >= d.roads.size())
        return 0;
    const Ai_Road_Desc& r = d.roads[size_t(way.road)];
    return std::clamp(way.forward ? r.forward : r.backward, 0, 8);
}

// Walks all roads and then all walkways, the order in which Ai_World_Text writes them, and counts
// the objects that are made. With objects q, a lamp of an unlisted group and u on road 0, u gets
// index 1 and the lamp gets -1. A reference that matches nothing also gives -1.
int Ai_Object_Index(const Ai_World_Desc& d, const Ai_Object_Ref& ref) {
    int index = 0;
    for (int walkway = 0; walkway < 2; ++walkway) {
        const int elements = walkway ? int(d.walkways.size()) : int(d.roads.size());
        for (int e = 0; e < elements; ++e) {
            const auto& objects = Objects_Of(d, walkway != 0, e);
            for (size_t i = 0; i < objects.size(); ++i) {
                const bool target =
                    (walkway != 0) == ref.walkway && e == ref.element && int(i) == ref.object;
                // Tested before the count goes up, so the result is the number of made objects
                // ahead of this one.
                if (target)
                    return Made(d, objects[i]) ? index : -1;
                index += Made(d, objects[i]) ? 1 : 0;
            }
        }
    }
    return -1;
}

// The first use of a label takes the next number and returns -1; later uses return that number.
// For walkways labelled (5, -1) and (5, 7) the result is (-1, -1) and (0, -1): label 5 became node
// 0, the unlabelled end node 1, and label 7 node 2.
std::vector<std::pair<int, int>> Ai_WalkWay_Node_Numbers(const Ai_World_Desc& d) {
    std::map<int, int> numbers;
    int next = 0;
    std::vector<std::pair<int, int>> out;
    for (const Ai_WalkWay_Desc& w : d.walkways) {
        const auto number = [&](int label) {
            if (label >= 0) {
                auto it = numbers.find(label);
                if (it != numbers.end())
                    return it->second;
                numbers[label] = next;
            }
            // An unlabelled node also uses up a number, although nobody can refer to it; otherwise
            // the labels after it would be numbered too low.
            ++next;
            return -1;
        };
        // The start must be numbered before the end, so these stay two statements. A walkway whose
        // two ends share a new label gets -1 for its start and the new number for its end.
        const int begin = number(w.start_node);
        const int end = number(w.end_node);
        out.push_back({begin, end});
    }
    return out;
}

std::string Ai_Version_Text(const Ai_World_Desc& d) {
    return d.has_version ? "Version " + std::to_string(d.version) + "\n" : "";
}

std::string Ai_Dimensions_Text(const Ai_World_Desc& d) {
    std::string t = " AI World save file.\n";
    t += " Levels " + Int(d.levels) + "\n";
    t += " Road width :" + Number(d.road_width) + "\n";
    t += " WalkWay width :" + Number(d.walkway_width) + "\n";
    const std::string rect = " [ " + Number(d.x0) + " , " + Number(d.y0) + " ] - [ " +
                             Number(d.x1) + " , " + Number(d.y1) + " ]\n";
    // The same rectangle is written twice, before and after the driving area line, so the driving
    // area is always the whole world.
    t += rect + " Driving area\n" + rect;
    t += " Square size: " + Number(d.square_size) + "\n";
    return t;
}

std::string Ai_World_Properties_Text(const Ai_World_Desc& d) {
    std::string t = "\tWorld type " + Int(d.world_type) + "\n";
    // The type is a set of bits: 1 brings the squares section, 2 these two lines, and 3 both.
    if (d.world_type & 2) {
        t += " Ambient Sound '" + d.ambient_sound + "'\n";
        t += " Echo level " + Int(d.echo_level) + "\n";
    }
    if (!d.programs_file.empty())
        t += " Svetofor programs file '" + d.programs_file + "'\n";
    t += Level_Counts("Roads:", Per_Level(d.roads, d.levels), d.levels);
    t += Level_Counts("WalkWays:", Per_Level(d.walkways, d.levels), d.levels);
    t += Level_Counts("Obstacles:", Per_Level(d.lawns, d.levels), d.levels);
    t += " Svetofors: " + Int(int(d.groups.size())) + "\n";
    // The portal totals come from the lists themselves, while the crossroads are taken as given
    // because no block here describes them.
    std::vector<int> portals;
    for (const auto& level : d.portals)
        portals.push_back(int(level.size()));
    t += Level_Counts("Portals:", portals, d.levels);
    t += Level_Counts("Crossroads:", d.crossroads, d.levels);
    return t;
}

std::string Ai_Squares_Text(const Ai_World_Desc& d) {
    if (!(d.world_type & 1))
        return "";
    std::string t = " District names : " + Int(int(d.districts.size())) + "\n";
    for (const std::string& name : d.districts)
        t += " d_namezzz '" + name + "'\n";
    t += " Squares\n";
    t += " x - " + Int(d.columns) + " y - " + Int(d.rows) + "\n";
    for (int x = 0; x < d.columns; ++x)
        for (int y = 0; y < d.rows; ++y) {
            // The index must follow the loops, x outside and y inside. With 19 rows, column 5 and
            // row 8 is square 5 * 19 + 8 = 103. A short list is filled up with default squares, so
            // the table always has columns x rows lines.
            const size_t i = size_t(x) * size_t(d.rows) + size_t(y);
            const Ai_Square_Desc s = i < d.squares.size() ? d.squares[i] : Ai_Square_Desc{};
            t += " sq start d_name = " + Int(s.district) + " a_snd = '" + s.sound + "' c_file = '" +
                 s.people + "' echo = " + Int(s.echo) + "\n";
        }
    return t;
}

std::string Ai_Shafts_Text(const Ai_World_Desc& d) {
    std::string t = " Shafts: " + Int(int(d.shafts.size())) + "\n";
    for (const Ai_Shaft_Desc& s : d.shafts) {
        t += std::string(" Shaft type ") + s.type + " exits " + Int(s.exits) + "\n";
        if (s.type == 'e') {
            t += " Elevator name = '" + s.name + "'\n";
            t += " Model ID = " + std::to_string(s.model_id) + "\n";
            t += " Floors = " + Int(s.floors) + "\n";
        }
    }
    return t;
}

std::string Ai_Portals_Text(const Ai_World_Desc& d) {
    std::string t;
    for (int level = 0; level < d.levels; ++level) {
        // Each level gets its heading even when it has no portals. Lists beyond the last level are
        // not written, which matches the totals in the properties.
        t += " portal level " + Int(level) + "\n";
        if (size_t(level) >= d.portals.size())
            continue;
        for (const Ai_Portal_Desc& p : d.portals[size_t(level)]) {
            t += std::string(" type ") + p.type + "\n";
            if (p.type != 'o')
                continue;
            t += "  pos [" + Number(p.x0) + " , " + Number(p.y0) + "]\n";
            t += " - [" + Number(p.x1) + " , " + Number(p.y1) + "]\n";
            t += "model_center [ " + Number(p.centre.x) + " , " + Number(p.centre.y) + " , " +
                 Number(p.centre.z) + " ]\n";
            t += " entries " + Int(int(p.entries.size())) + "\n";
            for (const Ai_Portal_Entry_Desc& e : p.entries) {
                t += "  loc id " + std::to_string(e.location) + " port id " +
                     std::to_string(e.port) + "\n";
                t += " -> loc id " + std::to_string(e.other_location) + " port id " +
                     std::to_string(e.other_port) + "\n";
            }
        }
    }
    return t;
}

std::string Ai_Traffic_Text(const Ai_World_Desc& d) {
    std::string t = " Traffic MNGR " + Int(int(d.groups.size())) + "\n";
    for (const Ai_Group_Desc& g : d.groups) {
        t += " Crossroad " + Int(g.level) + " " + Int(g.crossroad) + "\n";
        t += " Program number " + Int(g.program) + "\n";
    }
    return t;
}

std::string Ai_Object_Text(const Ai_Object_Desc& o) {
    // The type is written as its character code, so 'r' becomes 114. The cast through unsigned
    // char keeps codes above 127 from turning negative.
    const int code = static_cast<unsigned char>(o.type);
    std::string t = "  Type " + Int(code) + "\n  h " + Number(o.h) + "\n";
    const auto line = [&t](const char* key, long long v) {
        t += std::string("   ") + key + " " + Int(v) + "\n";
    };
    switch (o.type) {
    case 'r':
    case 'w':
        line("l", o.left_turn ? 1 : 0);
        line("r", o.right_turn ? 1 : 0);
        line("fwd", o.forward ? 1 : 0);
        line("bwd", o.backward ? 1 : 0);
        line("par", o.group);
        line("prog", o.program);
        line("num", o.order);
        line("ent_n", int(o.models.size()));
        for (const Ai_Lamp_Model_Desc& m : o.models)
            t += "   feat at (" + Number(m.x) + ", " + Number(m.y) + ", " + Number(m.z) +
                 ")   obj " + m.prefix + "\n";
        break;
    case 'x':
        t += "   ID " + std::to_string(o.id) + "\n";
        t += "   elevator = '" + o.elevator + "'\n";
        // "-" stands for a door without an elevator; the id and floor lines are then absent, not
        // zero.
        if (o.elevator != "-") {
            t += "   el_ID = " + std::to_string(o.elevator_id) + "\n";
            t += "   floor_num = " + Int(o.floor) + "\n";
        }
        break;
    default:
        break;
    }
    return t;
}

std::string Ai_Objects_Text(const std::vector<Ai_Object_Desc>& objects) {
    std::string t = " Objects " + Int(int(objects.size())) + "\n";
    for (const Ai_Object_Desc& o : objects)
        t += Ai_Object_Text(o);
    return t;
}

// The way must name a road of the list, as it is used as an index without a check. The block lists
// the ways this one leads into and closes with the id of the way itself, which is the id other
// roads' connections refer to.
std::string Ai_In_Vertex_Text(const Ai_World_Desc& d, const Ai_Way_Ref& way) {
    const Ai_Road_Desc& road = d.roads[size_t(way.road)];
    const auto& connections = way.forward ? road.forward_to : road.backward_to;
    const int rows = Ai_Way_Lanes(d, way);
    std::string t = " InVertex begins\n co_edges " + Int(int(connections.size())) + "\n";
    for (const Ai_Connection_Desc& c : connections) {
        // At least one column is written, so a connection to a way without lanes still has a
        // matrix, of size rows x 1.
        const int columns = std::max(Ai_Way_Lanes(d, c.to), 1);
        t += " id " + std::to_string(Ai_Way_Id(c.to)) + "\n";
        t += " " + Int(rows) + " x " + Int(columns) + "\n";
        for (int r = 1; r <= rows; ++r) {
            t += " ";
            for (int col = 1; col <= columns; ++col) {
                // With no pairs given the diagonal is set: two lanes into three give "1 0 0" and
                // "0 1 0". Given pairs replace the diagonal entirely, so (1, 2) alone in a 2 x 2
                // matrix gives "0 1" and "0 0". Pairs outside the matrix have no effect.
                bool on = c.lanes.empty() ? r == col : false;
                for (const auto& lane : c.lanes)
                    on = on || (lane.first == r && lane.second == col);
                t += on ? " 1" : " 0";
            }
            t += "\n";
        }
        t += std::string(" uturn ") + (c.u_turn ? "true" : "false") + "\n";
    }
    t += " InVertex ends\n OutVertex id " + std::to_string(Ai_Way_Id(way)) + "\n";
    return t;
}

std::string Ai_Road_Text(const Ai_World_Desc& d, int index) {
    const Ai_Road_Desc& r = d.roads[size_t(index)];
    std::string t = " RoadSection begins\n" + Ends(r.start, r.end);
    t += " level " + Int(r.level) + "\n" + Doors(r.back, r.front);
    t += std::string(" road type ") + r.type + "\n";
    if (r.type != 'r') {
        t += " left " + Int(r.left_boxes ? 1 : 0) + " right " + Int(r.right_boxes ? 1 : 0) + "\n";
        t += " box_lng " + Number(r.box_length) + " box_wdt " + Number(r.box_width) + "\n";
        t += " box_num " + Int(r.box_count) + "\n";
        t += " angle " + Int(r.angled ? 45 : 0) + "\n";
    } else {
        t += Ai_Objects_Text(r.objects);
    }
    // The lane number is written as given, while the matrix rows are limited by Ai_Way_Lanes: 10
    // lanes give "Forward 10" and 8 rows. A direction without lanes has no vertex block at all.
    t += " Forward " + Int(r.forward) + "\n";
    if (r.forward > 0)
        t += Ai_In_Vertex_Text(d, {index, true});
    t += " Backwards " + Int(r.backward) + "\n";
    if (r.backward > 0)
        t += Ai_In_Vertex_Text(d, {index, false});
    // Bit 4 has the value 16, so the default version 24 (16 + 8) includes these lines. The test
    // looks at the version number even when has_version is false.
    if (d.version & 16)
        t += "FwdCross " + Int(r.forward_cross) + "\nBackCross " + Int(r.back_cross) + "\n";
    t += " RoadSection ends\n";
    return t;
}

std::string Ai_WalkWay_Text(const Ai_World_Desc& d, int index) {
    const Ai_WalkWay_Desc& w = d.walkways[size_t(index)];
    // Numbers all walkways again for each one, because a node's number depends on every walkway
    // before it in the list.
    const auto nodes = Ai_WalkWay_Node_Numbers(d);
    std::string t = " WalkWay begins\n" + Ends(w.start, w.end);
    t += " level " + Int(w.level) + "\n" + Doors(w.back, w.front);
    t += " " + Int(w.negative) + " x " + Int(w.positive) + "\n";
    t += " Begin num " + Int(nodes[size_t(index)].first) + "\n";
    t += " End num " + Int(nodes[size_t(index)].second) + "\n";
    t += std::string(" Type ") + (w.crossing ? 'x' : 'w') + "\n";
    // The index is -1 when the crossing object does not exist or is not made.
    if (w.crossing)
        t += " Perehod num = " + Int(Ai_Object_Index(d, w.crossing_object)) + "\n";
    t += Ai_Objects_Text(w.objects);
    t += " WalkWay ends\n";
    return t;
}

std::string Ai_Lawn_Text(const Ai_Lawn_Desc& lawn) {
    std::string t = " Gazoon starts\n knots: " + Int(int(lawn.knots.size())) + "\n";
    t += " level: " + Int(lawn.level) + "\n";
    for (const auto& k : lawn.knots)
        t += " [ " + Number(k.first) + ", " + Number(k.second) + "]\n";
    t += " Gazoon ends\n";
    return t;
}

std::string Ai_World_Text(const Ai_World_Desc& d) {
    std::string t = Ai_Version_Text(d) + Ai_Dimensions_Text(d) + Ai_World_Properties_Text(d) +
                    Ai_Squares_Text(d) + Ai_Shafts_Text(d) + Ai_Portals_Text(d) +
                    Ai_Traffic_Text(d);
    // Roads must come before walkways, and both in list order, since Ai_Object_Index and
    // Ai_WalkWay_Node_Numbers count in that order.
    for (int i = 0; i < int(d.roads.size()); ++i)
        t += Ai_Road_Text(d, i);
    for (int i = 0; i < int(d.walkways.size()); ++i)
        t += Ai_WalkWay_Text(d, i);
    for (const Ai_Lawn_Desc& lawn : d.lawns)
        t += Ai_Lawn_Text(lawn);
    return t;
}

std::string Ai_Programs_Text(const std::vector<Ai_Program_Desc>& programs) {
    std::string t = " Traffic Lights " + Int(int(programs.size())) + "\n";
    // The test happens before the decrement, so three programs are visited as 2, 1, 0 and an empty
    // list ends at once without the unsigned index wrapping round.
    for (size_t i = programs.size(); i-- > 0;) {
        const Ai_Program_Desc& p = programs[i];
        t += " " + Int(p.lights) + " wtrl\n";
        t += " " + Int(int(p.states.size())) + " states\n";
        for (const Ai_Program_State_Desc& s : p.states) {
            t += " " + Number(s.seconds) + " sec";
            for (const std::string& word : s.words)
                t += " " + word;
            t += "\n";
        }
    }
    return t;
}

std::string Ai_Universe_Text(const Ai_Universe_Desc& d) {
    // The number of worlds is written as declared and not counted from the geometries, so the
    // caller keeps the two in step.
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

// Each entry puts both names, in single quotes, inside one double-quoted value: 1 = " 'Location' ,
// 'District' ". Nothing is escaped.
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

bool Write_Ai_Text_File(const std::string& path, const std::string& text, std::string& error) {
    const std::filesystem::path p(path);
    std::error_code ec;
    // The error code overload keeps a folder failure from throwing. Its result is not looked at:
    // an existing folder is no error, and a missing one makes the open below fail, which the
    // stream test reports.
    std::filesystem::create_directories(p.parent_path(), ec);
    // Binary mode keeps each line end as the single character in the text on every platform.
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out) {
        error = "Can't write " + p.string();
        return false;
    }
    return true;
}

} // namespace writers
