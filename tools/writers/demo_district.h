// The demo district as data: the one table from which make_demo's world writer builds the
// city's ground, kerbs, buildings, doors and interiors, and from which the AI world's roads,
// lanes, walkways, crossings, parking sections and interiors can be made. Everything here is
// plain numbers in world units (metres; x east, y north, z up); nothing is drawn here.
//
// The plan. Four streets run east-west and four north-south; between them lie 3 x 3 blocks:
//
//   y 188 +------------------------------------------------------------------+
//         |                    Bell Street (2 lanes, y 176..184)              |
//         |  W-N: Bell House,  |  M-N: Rope Hotel,     |  E-N: North Works,   |
//         |  Glass Lofts,      |  Ferry Flats,         |  Bell Flats          |
//         |  Long Store        |  Bell Garages         |                      |
//         |                    Rope Street (2 lanes, y 88..96)                |
//         |  W-M: the house,   |  M-M: Lantern Park    |  E-M: East Exchange, |
//         |  the shop, Rope Row|  (lawns, paths,       |  Gull Rooms,         |
//         |  Chapel Court,     |  trees, benches)      |  Avenue Court        |
//         |  Kiosk Block       |                       |                      |
//         |                 Lantern Avenue (4 lanes, y -24..-8)               |
//         |  W-S: the office,  |  M-S: Ferry Lot       |  E-S: Depot,         |
//         |  Quay Warehouse,   |  (the parking lot)    |  Gull Corner,        |
//         |  Harbour Tower ... |                       |  Quay Apartments     |
//         |                    Quay Street (2 lanes, y -112..-104)            |
//         |              the promenade (y -124..-112), its parapet             |
//  y -124 +~~~~~~~~~~~~~~~~~~~~~~~~~ the harbour's water ~~~~~~~~~~~~~~~~~~~~~+
//        x -100   Mill St (x -96..-88)   Chapel St (12..20)   Ferry St (120..128)   Gull St
//                                                                       (216..224)  x 228
//
// The avenue meets Chapel and Ferry Street in four-way crossroads (as does Rope Street), and
// ends in T junctions at Mill and Gull Street; the district's corners are bends. Every street
// has a walkway with a kerb on both sides (4 m; the avenue's forecourt before the house is 16 m).
// Zebra crossings lie on every arm of the four crossroads. The house of the older demo keeps its
// place (x -48..-16, y 8..32, its door at (-32, 8) facing the avenue), as do the player's start
// (-10, -20) on the avenue and the props on its south walkway.
//
// Ground heights: carriageways, junctions, crossings and the parking lot at 0; walkways,
// plazas, lawns, paths and the promenade at DISTRICT_WALKWAY_Z; the harbour's bed at
// DISTRICT_SEABED_Z under its water surface at DISTRICT_WATER_Z. Buildings stand on the walkway;
// their floors are DISTRICT_FLOOR_HEIGHT high.
//
// One seed (DEMO_DISTRICT_SEED unless make_demo is given another) chooses what the table leaves
// open: every building's number of floors within its range and the shade of its facade, the
// trees' sizes, and the noise of every generated texture. The same seed gives the same bytes.
#pragma once

#include "core/math3d.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

constexpr uint32_t DEMO_DISTRICT_SEED = 1979;

constexpr float DISTRICT_ROAD_Z = 0.0f;
constexpr float DISTRICT_WALKWAY_Z = 0.15f;
constexpr float DISTRICT_SEABED_Z = -4.0f;
constexpr float DISTRICT_WATER_Z = -1.2f;
constexpr float DISTRICT_FLOOR_HEIGHT = 3.0f;
// The parapet along the quay: its height above the promenade and its thickness.
constexpr float DISTRICT_PARAPET_HEIGHT = 0.7f, DISTRICT_PARAPET_THICKNESS = 0.3f;
// Where the district ends: the outer walkways' edges, and the water's far edge.
constexpr float DISTRICT_X0 = -100, DISTRICT_X1 = 228, DISTRICT_Y0 = -176, DISTRICT_Y1 = 188;
// The quay: the promenade's south edge, beyond which the water lies.
constexpr float DISTRICT_QUAY_Y = -124;

enum District_Surface : uint8_t {
    SURFACE_NONE,      // no ground: outside the district or under a building
    SURFACE_ROAD,      // a street's carriageway between junctions (with its lane markings)
    SURFACE_JUNCTION,  // where two carriageways meet
    SURFACE_CROSSING,  // a zebra crossing on a carriageway
    SURFACE_LOT,       // the parking lot's aisles (at road level)
    SURFACE_BAYS,      // a row of the parking lot's bays (2.5 m wide, marked)
    SURFACE_DRIVEWAY,  // a way for cars at road level through a walkway (no kerb)
    SURFACE_WALKWAY,   // walkways and the open ground between buildings
    SURFACE_PLAZA,     // paved squares (the house's forecourt, the park's centre)
    SURFACE_LAWN,      // grass
    SURFACE_PATH,      // the park's gravel paths
    SURFACE_PROMENADE, // the quay's boards
    SURFACE_SEABED,    // under the harbour's water
    SURFACE_COUNT
};
// The ground's height of a surface, and whether cars drive on it (road level).
float District_Surface_Z(District_Surface surface);
bool District_Surface_Is_Road_Level(District_Surface surface);
const char* District_Surface_Name(District_Surface surface);

struct District_Street {
    const char* name;
    bool east_west;   // runs along x (else along y)
    float centre;     // its middle line: y of an east-west street, x of a north-south one
    float from, to;   // where its carriageway begins and ends along it
    int lanes;        // both directions together, half of them each way
    float lane_width; // metres
    float walkway;    // the walkway on each side, kerb to building line (metres)
    float Width() const { return float(lanes) * lane_width; }
    // The carriageway's rectangle.
    void Carriageway(float& x0, float& y0, float& x1, float& y1) const;
};

enum District_Side : uint8_t { SIDE_SOUTH, SIDE_EAST, SIDE_NORTH, SIDE_WEST };

enum District_Junction_Kind : int { JUNCTION_CORNER = 2, JUNCTION_T = 3, JUNCTION_CROSSROADS = 4 };
struct District_Junction {
    const char* name;
    const char* streets[2]; // the east-west street, then the north-south one
    int kind;               // the number of arms
    float x0, y0, x1, y1;   // the box where the two carriageways overlap
};

// Whether a carriageway leaves the junction's box on that side (an arm of the junction).
bool District_Junction_Arm(const District_Junction& junction, District_Side side);
// The arms in the order their traffic lights are numbered: the east-west street's (west, east),
// then the north-south street's (south, north).
constexpr District_Side DISTRICT_ARM_ORDER[4] = {SIDE_WEST, SIDE_EAST, SIDE_SOUTH, SIDE_NORTH};

// A traffic light: a post on the walkway at a junction's corner, on the kerb to the right of the
// traffic coming in on one arm (traffic keeps right), its heads facing that traffic. Every
// junction of three or four arms has one on each arm; the corners have none. The model's heads
// face +x unturned.
constexpr const char* DISTRICT_SIGNAL_MODEL = "Data\\Models\\traffic_light.tkm";
struct District_Signal {
    const char* junction;
    District_Side arm;
    float x, y;    // the post's foot, on the walkway (DISTRICT_WALKWAY_Z)
    uint16_t turn; // about z, units of 2 pi / 8192
};

// A zebra crossing: a rectangle on a street's carriageway from kerb to kerb, its stripes along
// the street.
struct District_Crossing {
    const char* street;
    const char* junction; // the crossroads whose arm it lies on
    float x0, y0, x1, y1;
};

// A named piece of ground of one surface: the lot, its bay rows and driveways, the park's lawns
// and paths, the plazas. Later areas lie over earlier ones.
struct District_Area {
    const char* name;
    District_Surface surface;
    float x0, y0, x1, y1;
};

enum District_Facade : uint8_t { FACADE_BRICK, FACADE_PLASTER, FACADE_CONCRETE, FACADE_GLASS };
// What the ground floor's front shows: windows like the floors above, shop windows, or a glazed
// lobby.
enum District_Front : uint8_t { FRONT_WINDOWS, FRONT_SHOP, FRONT_LOBBY };
struct District_Building {
    const char* name;
    float x0, y0, x1, y1;       // footprint (multiples of 4: the facades' window bays)
    int floors_min, floors_max; // the seed chooses within
    District_Facade facade;
    District_Front front;
};

// A door in a building's facade: a portal into an interior, with a door model standing in it.
struct District_Door {
    const char* building;
    const char* location; // the interior's logic location
    District_Side side;   // the facade it is in
    float centre;         // along the facade: x of a south or north door, y of an east or west one
    float width, height;
    bool keyed; // opens only for the carrier of its key (the door-key table)
};

// An interior: a logic location of its own geometry behind the door of its building, with its
// own coordinates (world = interior - shift; the door portal's translation is shift). Its rooms
// span the building's footprint, floor_count floors of floor_height.
struct District_Interior {
    const char* location;
    const char* building;
    const char* purpose; // what the coming subsystems find there: "home", "shop", "office"
    int floor_count;
    float floor_height;
    Vector3D shift;
};

// The fixed things inside the interiors, in interior coordinates: the house's stair and shaft,
// the shop's counter and shelves, the office's desk, chairs and cabinets.
enum District_Fixture_Kind : uint8_t {
    FIXTURE_STAIR,   // steps of 0.15 rising along +y from (x0..x1, y0) to the floor above at y1
    FIXTURE_SHAFT,   // a vertical shaft through every floor, open to each floor at its y0 side
    FIXTURE_COUNTER, // a seller's counter (the seller stands on its +y side)
    FIXTURE_DESK,    // an employer's desk (the employer sits on its +y side)
    FIXTURE_SHELF,
    FIXTURE_CABINET,
    FIXTURE_CHAIR,
};
struct District_Fixture {
    const char* location;
    District_Fixture_Kind kind;
    float x0, y0, z0, x1, y1, z1;
};

// Things standing in the streets and the park: trees, benches, bins, hydrants, the bus stop,
// parked cars and people; each a placement of its model file (a world model-list entry).
enum District_Thing : uint8_t {
    THING_TREE,
    THING_BENCH,
    THING_BIN,
    THING_HYDRANT,
    THING_BUS_STOP,
    THING_CAR,    // a parked car (placement class 4)
    THING_PERSON, // a person standing about (placement class 3)
};
struct District_Placement {
    District_Thing thing;
    const char* model; // world model-list entry
    float x, y;
    uint16_t turn; // about z, units of 2 pi / 8192
};

// The trees' variants (round, tall, wide): their model-list entries.
constexpr int DISTRICT_TREE_VARIANTS = 3;
const char* District_Tree_Model(int variant);
// The model-list entry of the placement `index` of District_Placements(): its own, or for a tree
// the variant the seed gives it.
const char* District_Placement_Model(size_t index, uint32_t seed = DEMO_DISTRICT_SEED);

// A street lamp on a walkway or a park path: its post's foot.
struct District_Lamp {
    float x, y;
};

// A fixed view of the district for golden pictures and the frame benchmark: the eye, its heading
// about z (radians, 0 along +x) and pitch (positive looks up), the time of day in hours, and the
// location it stands in ("" outdoors, else an interior's name, the eye then in its coordinates).
// `subject`, when not empty, names a model file that stands `subject_distance` ahead of the eye
// on the ground, facing it turned by `subject_turn` (radians; the close-up poses).
struct District_Pose {
    const char* name;
    const char* location;
    Vector3D eye;
    float heading, pitch, hours;
    const char* subject = "";
    float subject_distance = 0, subject_turn = 0;
};

const std::vector<District_Street>& District_Streets();
const std::vector<District_Junction>& District_Junctions();
const std::vector<District_Crossing>& District_Crossings();
const std::vector<District_Area>& District_Areas();
const std::vector<District_Building>& District_Buildings();
const std::vector<District_Door>& District_Doors();
const std::vector<District_Interior>& District_Interiors();
const std::vector<District_Fixture>& District_Fixtures();
const std::vector<District_Placement>& District_Placements();
const std::vector<District_Pose>& District_Poses();
// The lamps: every street's (each walkway's, 32 m apart, staggered across the street, clear of
// junctions, crossings and driveways), then the park's.
const std::vector<District_Lamp>& District_Lamps();
// The traffic lights: junction by junction in table order, each junction's in DISTRICT_ARM_ORDER.
const std::vector<District_Signal>& District_Signals();

// Look-ups by name; null when none has it.
const District_Street* Find_District_Street(const std::string& name);
const District_Building* Find_District_Building(const std::string& name);
const District_Interior* Find_District_Interior(const std::string& location);
const District_Door* Find_District_Door(const std::string& location);
const District_Pose* Find_District_Pose(const std::string& name);
// The number of a name in a list (a world's model or texture list), counting from 1; 0 when
// the list lacks it.
uint16_t Name_Number(const std::vector<std::string>& names, const std::string& name);

// The surface of the ground at a point (buildings, then junctions, crossings, carriageways,
// areas in their order, the water beyond the quay, the walkway inside the district).
District_Surface District_Surface_At(float x, float y);
// The street whose carriageway holds the point (junctions belong to both: the east-west one
// is given), or null.
const District_Street* District_Street_At(float x, float y);

// What the seed chooses for a building (by its index in District_Buildings()): its number of
// floors and the shade of its facade (0..3).
struct District_Building_Choice {
    int floors;
    int shade;
};
District_Building_Choice Choose_District_Building(size_t building, uint32_t seed);
// A building's roof height above the ground (the walkway), by its floors.
float District_Building_Top(int floors);

// The text of the poses file make_demo writes into the data folder ("data/poses.txt"): one line
// a pose, "name location x y z heading pitch hours subject distance turn" ("-" for an empty
// location or subject), after comment lines starting with '#'.
std::string District_Poses_Text();
// The README of the data folder: what make_demo wrote where, the names the console can use,
// and the district's table in words.
std::string Demo_Readme_Text(uint32_t seed);

} // namespace writers
