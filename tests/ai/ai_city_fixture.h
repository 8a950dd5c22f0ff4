// The fixture city of the AI world tests: a small AI world written by the writer and loaded as
// the game loads one.
//
// World 0..200 x 0..200, squares of 50 (4 x 4), road lanes 4 wide, walkway lanes 2, two levels.
// Level 0:
//   crossroads C0 (100, 100), C1 (east end), C2 (north end), C3 (west end), C4 (south end);
//   R0 east  (110,100) -> (180,100), 2 forward lanes, 1 backward, C0 -> C1
//   R1 north (100,110) -> (100,180), 1 + 1, C0 -> C2
//   R2 west  (90,100)  -> (20,100),  1 + 1, C0 -> C3 (a dead end: a u-turn)
//   R3 south (100,90)  -> (100,20),  1 + 1, C0 -> C4 (a dead end: a u-turn)
//   R4 ring  (180,110) -> (110,180), 1 + 1, C1 -> C2
//   R5 a parking section (20,20) -> (60,20), boxes on the right, 4 of 5 x 2.5, no crossroads
//   At C0 every way coming in turns into the three others; R0's two forward lanes both lead
//   into R4; R4 and R1 lead into each other at C2.
//   Walkways: W0 (108,88) -> (180,88) south of R0, W1 (108,88) -> (108,20) east of R3 (sharing
//   W0's start node), W2 a crossing (108,88) -> (108,112) over C0's east side, governed by W0's
//   lamp, W3 (108,112) -> (180,112) north of R0, W4 (180,112) -> (195,112) ending at portal 0
//   (the door of a house, location 9, port 1).
//   A lawn: the square 125..140 x 125..140, its knots clockwise from (125, 125).
//   Objects: a road lamp on R0 (order 0), a road lamp, a plain marker and a crossing marker on
//   R1 (lamp order 1), a walkway lamp on W0 (order 2); one traffic-light group at C0 running
//   program 0 of three lights.
// Level 1: R6 (110,100,4) -> (180,100,4) above R0; W5 (110,120,4) -> (150,120,4) ending at the
//   elevator of shaft 77 (two floors), with door 500 and door 501 (floor 1 of that elevator).
#pragma once

#include "writers/ai_world_writer.h"

namespace ai_test {

constexpr const char* CITY_PROGRAMS = "Data\\AI\\city_programs.txt";

inline writers::Ai_World_Desc Fixture_City() {
    using namespace writers;
    Ai_World_Desc d;
    d.version = 24;
    d.levels = 2;
    d.x0 = 0, d.y0 = 0, d.x1 = 200, d.y1 = 200;
    d.square_size = 50;
    d.world_type = 1;
    d.programs_file = CITY_PROGRAMS;
    d.districts = {"Harbour", "Hill"};
    d.columns = 4, d.rows = 4;
    d.squares.resize(16);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            d.squares[size_t(x * 4 + y)].district = x < 2 ? 0 : 1;
    d.crossroads = {5, 0};
    d.shafts = {{'e', 2, "lift", 77, 2}};
    Ai_Portal_Desc house;
    house.x0 = 195, house.y0 = 110, house.x1 = 195, house.y1 = 114;
    house.centre = {196, 112, 0};
    house.entries = {{0, 1, 9, 1}};
    d.portals = {{house}, {}};
    d.groups = {{0, 0, 0}};

    const auto road = [](Ai_Point3 a, Ai_Point3 b, int forward, int backward, int back_cross,
                         int forward_cross, int level = 0) {
        Ai_Road_Desc r;
        r.start = a, r.end = b, r.forward = forward, r.backward = backward;
        r.back_cross = back_cross, r.forward_cross = forward_cross, r.level = level;
        return r;
    };
    d.roads = {road({110, 100, 0}, {180, 100, 0}, 2, 1, 0, 1),
               road({100, 110, 0}, {100, 180, 0}, 1, 1, 0, 2),
               road({90, 100, 0}, {20, 100, 0}, 1, 1, 0, 3),
               road({100, 90, 0}, {100, 20, 0}, 1, 1, 0, 4),
               road({180, 110, 0}, {110, 180, 0}, 1, 1, 1, 2),
               road({20, 20, 0}, {60, 20, 0}, 1, 1, -1, -1),
               road({110, 100, 4}, {180, 100, 4}, 1, 1, -1, -1, 1)};
    Ai_Road_Desc& parking = d.roads[5];
    parking.type = 'p';
    parking.right_boxes = true;
    parking.box_count = 4;
    // At C0: each way coming in (the backward ways, leaving at their starts) turns into the
    // forward ways of the three other roads.
    for (int from = 0; from < 4; ++from)
        for (int to = 0; to < 4; ++to)
            if (from != to) {
                Ai_Connection_Desc c;
                c.to = {to, true};
                if (to == 0)
                    c.lanes = {{1, 1}, {1, 2}};
                d.roads[size_t(from)].backward_to.push_back(c);
            }
    // C1: R0 forward into R4 forward, R4 backward into R0 backward.
    d.roads[0].forward_to = {{{4, true}, {{1, 1}, {2, 1}}, false}};
    d.roads[4].backward_to = {{{0, false}, {}, false}};
    // C2: R1 forward into R4 backward, R4 forward into R1 backward.
    d.roads[1].forward_to = {{{4, false}, {}, false}};
    d.roads[4].forward_to = {{{1, false}, {}, false}};
    // Dead ends: u-turns.
    d.roads[2].forward_to = {{{2, false}, {}, true}};
    d.roads[3].forward_to = {{{3, false}, {}, true}};

    Ai_Object_Desc lamp;
    lamp.type = 'r';
    lamp.h = 2;
    lamp.forward = false;
    lamp.backward = true;
    lamp.models = {{112, 94, 0, "svet"}};
    d.roads[0].objects = {lamp};
    lamp.order = 1;
    lamp.models = {{106, 112, 0, "svet"}};
    Ai_Object_Desc marker, crossing;
    marker.type = 'u', marker.h = 30;
    crossing.type = 'q', crossing.h = 50;
    d.roads[1].objects = {marker, lamp, crossing};

    const auto walkway = [](Ai_Point3 a, Ai_Point3 b, int start_node, int end_node, int level = 0) {
        Ai_WalkWay_Desc w;
        w.start = a, w.end = b, w.start_node = start_node, w.end_node = end_node;
        w.level = level;
        return w;
    };
    d.walkways = {walkway({108, 88, 0}, {180, 88, 0}, 1, -1),
                  walkway({108, 88, 0}, {108, 20, 0}, 1, -1),
                  walkway({108, 88, 0}, {108, 112, 0}, 1, 2),
                  walkway({108, 112, 0}, {180, 112, 0}, 2, 3),
                  walkway({180, 112, 0}, {195, 112, 0}, 3, -1),
                  walkway({110, 120, 4}, {150, 120, 4}, -1, -1, 1)};
    Ai_Object_Desc walk_lamp;
    walk_lamp.type = 'w';
    walk_lamp.h = 1;
    walk_lamp.order = 2;
    walk_lamp.models = {{109, 87, 0, "walk"}};
    d.walkways[0].objects = {walk_lamp};
    d.walkways[2].crossing = true;
    d.walkways[2].crossing_object = {true, 0, 0};
    d.walkways[4].front = {'o', 0};
    d.walkways[5].front = {'e', 0};
    Ai_Object_Desc door, lift_door;
    door.type = 'x', door.h = 5, door.id = 500;
    lift_door.type = 'x', lift_door.h = 39, lift_door.id = 501;
    lift_door.elevator = "lift", lift_door.elevator_id = 77, lift_door.floor = 1;
    d.walkways[5].objects = {door, lift_door};
    // Clockwise, as the lawn queries take their outer sides.
    d.lawns = {{0, {{125, 125}, {125, 140}, {140, 140}, {140, 125}}}};
    return d;
}

// Program 0: three lights (R0's lamp, R1's lamp, W0's lamp) through four states of 6, 2, 6
// and 2 seconds; program 1: one light blinking yellow.
inline std::vector<writers::Ai_Program_Desc> Fixture_Programs() {
    return {
        {3,
         {{6, {"g", "r", "r"}}, {2, {"y", "r", "r"}}, {6, {"r", "g", "G"}}, {2, {"r", "y", "r"}}}},
        {1, {{1, {"Y"}}}}};
}

} // namespace ai_test
