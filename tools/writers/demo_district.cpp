// The demo district's table (demo_district.h).
#include "writers/demo_district.h"

#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace writers {

namespace {

// Used for pose headings, which are in radians counterclockwise from east: PI / 2 looks north
// along +y, and -PI / 2 looks south.
constexpr float PI = 3.14159265f;

// The streets. Every carriageway ends on the far kerb of the street it meets, so that the
// junction boxes are where two carriageways overlap.
} // namespace

// Built on the first call and shared by reference afterwards, so pointers to its entries stay
// valid while the program runs. The numbers give the centre line, the start and end along the
// street, then lanes and widths. Other tables refer to a street by its exact name, so a rename
// must be made in them too. The east-west streets come first, and that order decides which street
// a point inside a junction belongs to.
const std::vector<District_Street>& District_Streets() {
    static const std::vector<District_Street> table = {
        {"Lantern Avenue", true, -16, -96, 224, 4, 4, 4},
        {"Rope Street", true, 92, -96, 224, 2, 4, 4},
        {"Quay Street", true, -108, -96, 224, 2, 4, 4},
        {"Bell Street", true, 180, -96, 224, 2, 4, 4},
        {"Mill Street", false, -92, -112, 184, 2, 4, 4},
        {"Chapel Street", false, 16, -112, 184, 2, 4, 4},
        {"Ferry Street", false, 124, -112, 184, 2, 4, 4},
        {"Gull Street", false, 220, -112, 184, 2, 4, 4},
    };
    return table;
}

namespace {

// Lamps: the distance between two lamps along a street (they alternate between its sides) and
// where the first stands from the carriageway's start; the lamp's distance from its kerb.
struct Lamp_Rule {
    // Must match a name in the street table exactly, because District_Lamps dereferences the
    // lookup without testing it.
    const char* street;
    // The spacing must be above zero, or the loop that steps along the street would not end.
    float spacing, phase;
};
// The order of the rules is also the order in which street lamps enter the finished list.
const Lamp_Rule LAMP_RULES[] = {
    {"Lantern Avenue", 16, 16}, {"Rope Street", 24, 12}, {"Quay Street", 24, 12},
    {"Bell Street", 24, 12},    {"Mill Street", 24, 12}, {"Chapel Street", 24, 12},
    {"Ferry Street", 24, 12},   {"Gull Street", 24, 12},
};
// Added to half the carriageway's width. For Lantern Avenue, 16 m wide around y -16, that is 8 +
// 2.5 = 10.5, so its lamps stand at y -5.5 and y -26.5.
constexpr float LAMP_FROM_KERB = 2.5f;

} // namespace

// The first street named is the east-west one and the second the north-south one;
// District_Junction_Arm relies on that order. Each box repeats the overlap of the two carriageways
// as plain numbers: Chapel Cross is x 12..20 from Chapel Street and y -24..-8 from Lantern Avenue.
// Moving or widening a street therefore means editing its boxes here as well.
const std::vector<District_Junction>& District_Junctions() {
    static const std::vector<District_Junction> table = {
        {"Mill Corner", {"Quay Street", "Mill Street"}, JUNCTION_CORNER, -96, -112, -88, -104},
        {"Mill Avenue End", {"Lantern Avenue", "Mill Street"}, JUNCTION_T, -96, -24, -88, -8},
        {"Mill Rope End", {"Rope Street", "Mill Street"}, JUNCTION_T, -96, 88, -88, 96},
        {"Mill Bell Corner", {"Bell Street", "Mill Street"}, JUNCTION_CORNER, -96, 176, -88, 184},
        {"Chapel Quay End", {"Quay Street", "Chapel Street"}, JUNCTION_T, 12, -112, 20, -104},
        {"Chapel Cross", {"Lantern Avenue", "Chapel Street"}, JUNCTION_CROSSROADS, 12, -24, 20, -8},
        {"Rope Chapel Cross",
         {"Rope Street", "Chapel Street"},
         JUNCTION_CROSSROADS,
         12,
         88,
         20,
         96},
        {"Chapel Bell End", {"Bell Street", "Chapel Street"}, JUNCTION_T, 12, 176, 20, 184},
        {"Ferry Quay End", {"Quay Street", "Ferry Street"}, JUNCTION_T, 120, -112, 128, -104},
        {"Ferry Cross", {"Lantern Avenue", "Ferry Street"}, JUNCTION_CROSSROADS, 120, -24, 128, -8},
        {"Rope Ferry Cross",
         {"Rope Street", "Ferry Street"},
         JUNCTION_CROSSROADS,
         120,
         88,
         128,
         96},
        {"Ferry Bell End", {"Bell Street", "Ferry Street"}, JUNCTION_T, 120, 176, 128, 184},
        {"Gull Corner", {"Quay Street", "Gull Street"}, JUNCTION_CORNER, 216, -112, 224, -104},
        {"Gull Avenue End", {"Lantern Avenue", "Gull Street"}, JUNCTION_T, 216, -24, 224, -8},
        {"Gull Rope End", {"Rope Street", "Gull Street"}, JUNCTION_T, 216, 88, 224, 96},
        {"Gull Bell Corner", {"Bell Street", "Gull Street"}, JUNCTION_CORNER, 216, 176, 224, 184},
    };
    return table;
}

namespace {

// Zebra crossings 3 m wide, 1 m out from each crossroads' box on each of its arms.
} // namespace

// Each entry names the street that is crossed and the junction it belongs to, then its rectangle.
// At Chapel Cross the box ends at x 20, so the eastern crossing of the avenue covers x 21..24 over
// the full carriageway, y -24..-8. These numbers do not follow the junction table by themselves.
const std::vector<District_Crossing>& District_Crossings() {
    static const std::vector<District_Crossing> table = {
        {"Lantern Avenue", "Chapel Cross", 8, -24, 11, -8},
        {"Lantern Avenue", "Chapel Cross", 21, -24, 24, -8},
        {"Chapel Street", "Chapel Cross", 12, -28, 20, -25},
        {"Chapel Street", "Chapel Cross", 12, -7, 20, -4},
        {"Rope Street", "Rope Chapel Cross", 8, 88, 11, 96},
        {"Rope Street", "Rope Chapel Cross", 21, 88, 24, 96},
        {"Chapel Street", "Rope Chapel Cross", 12, 84, 20, 87},
        {"Chapel Street", "Rope Chapel Cross", 12, 97, 20, 100},
        {"Lantern Avenue", "Ferry Cross", 116, -24, 119, -8},
        {"Lantern Avenue", "Ferry Cross", 129, -24, 132, -8},
        {"Ferry Street", "Ferry Cross", 120, -28, 128, -25},
        {"Ferry Street", "Ferry Cross", 120, -7, 128, -4},
        {"Rope Street", "Rope Ferry Cross", 116, 88, 119, 96},
        {"Rope Street", "Rope Ferry Cross", 129, 88, 132, 96},
        {"Ferry Street", "Rope Ferry Cross", 120, 84, 128, 87},
        {"Ferry Street", "Rope Ferry Cross", 120, 97, 128, 100},
    };
    return table;
}

// Order matters, since District_Surface_At lets the last matching area win. The park's lawn
// therefore comes before its paths, and the paved centre after them: (68, 40) lies in the lawn, in
// both walks and in the centre, and counts as plaza. The same goes for the lot and its bays. The
// two driveways bridge the strip between the lot and a carriageway, which would otherwise be
// walkway.
const std::vector<District_Area>& District_Areas() {
    static const std::vector<District_Area> table = {
        {"Quay promenade", SURFACE_PROMENADE, -100, -124, 228, -112},
        {"House forecourt", SURFACE_PLAZA, -60, -4, 8, 8},
        // Lantern Park: lawns with a ring of paths, a cross of paths and a paved centre.
        {"Lantern Park", SURFACE_LAWN, 24, -4, 116, 84},
        {"Park walk", SURFACE_PATH, 66, -4, 70, 84},
        {"Park cross walk", SURFACE_PATH, 24, 38, 116, 42},
        {"Park ring south", SURFACE_PATH, 36, 10, 104, 13},
        {"Park ring north", SURFACE_PATH, 36, 70, 104, 73},
        {"Park ring west", SURFACE_PATH, 36, 10, 39, 73},
        {"Park ring east", SURFACE_PATH, 101, 10, 104, 73},
        {"Park centre", SURFACE_PLAZA, 60, 32, 76, 48},
        // Ferry Lot: aisles at road level, five rows of bays, a driveway from the avenue and one to
        // Quay Street.
        {"Ferry Lot", SURFACE_LOT, 28, -92, 112, -32},
        {"Lot bays A", SURFACE_BAYS, 33, -42, 108, -37},
        {"Lot bays B", SURFACE_BAYS, 33, -47, 108, -42},
        {"Lot bays C", SURFACE_BAYS, 33, -70, 108, -65},
        {"Lot bays D", SURFACE_BAYS, 33, -75, 108, -70},
        {"Lot bays E", SURFACE_BAYS, 33, -92, 108, -87},
        {"Lot entrance", SURFACE_DRIVEWAY, 96, -32, 104, -24},
        {"Lot exit", SURFACE_DRIVEWAY, 40, -104, 48, -92},
    };
    return table;
}

// The corners are followed by the fewest and the most floors; equal numbers fix the height, as for
// the house. An entry's position is part of its random seed in Choose_District_Building, so
// inserting or reordering entries changes the floors and shades of those that move. Append new
// buildings if the existing ones should keep theirs.
const std::vector<District_Building>& District_Buildings() {
    static const std::vector<District_Building> table = {
        // West middle block, behind the avenue's forecourt.
        {"The house", -48, 8, -16, 32, 2, 2, FACADE_BRICK, FRONT_WINDOWS},
        {"Lantern Shop", -84, 0, -60, 24, 2, 2, FACADE_PLASTER, FRONT_SHOP},
        {"Rope Row", -84, 36, -56, 84, 4, 6, FACADE_BRICK, FRONT_WINDOWS},
        {"Chapel Court", -44, 48, 8, 84, 4, 7, FACADE_PLASTER, FRONT_SHOP},
        {"Kiosk Block", -8, 8, 8, 36, 3, 3, FACADE_CONCRETE, FRONT_SHOP},
        // West south block, between the avenue and the quay.
        {"Lantern Offices", -64, -64, -40, -36, 6, 6, FACADE_GLASS, FRONT_LOBBY},
        {"Brick Corner", -84, -64, -72, -36, 3, 5, FACADE_BRICK, FRONT_SHOP},
        {"Mill Terrace", -28, -56, 8, -40, 3, 4, FACADE_PLASTER, FRONT_WINDOWS},
        {"Quay Warehouse", -84, -100, -40, -76, 2, 2, FACADE_CONCRETE, FRONT_WINDOWS},
        {"Harbour Tower", -28, -100, 8, -68, 7, 8, FACADE_GLASS, FRONT_LOBBY},
        // West north block.
        {"Bell House", -84, 100, -48, 140, 4, 5, FACADE_BRICK, FRONT_WINDOWS},
        {"Glass Lofts", -40, 100, 8, 132, 6, 7, FACADE_GLASS, FRONT_LOBBY},
        {"Long Store", -84, 148, 8, 172, 2, 2, FACADE_CONCRETE, FRONT_SHOP},
        // Middle north block, across Rope Street from the park.
        {"Rope Hotel", 24, 100, 64, 140, 7, 8, FACADE_PLASTER, FRONT_LOBBY},
        {"Ferry Flats", 72, 100, 116, 132, 4, 4, FACADE_BRICK, FRONT_WINDOWS},
        {"Bell Garages", 24, 148, 116, 172, 2, 2, FACADE_CONCRETE, FRONT_WINDOWS},
        // East south block.
        {"Depot", 132, -100, 180, -64, 2, 3, FACADE_CONCRETE, FRONT_WINDOWS},
        {"Gull Corner House", 132, -56, 168, -28, 4, 5, FACADE_BRICK, FRONT_SHOP},
        {"Quay Apartments", 184, -100, 212, -28, 5, 6, FACADE_PLASTER, FRONT_WINDOWS},
        // East middle block.
        {"East Exchange", 132, -4, 172, 40, 8, 8, FACADE_GLASS, FRONT_LOBBY},
        {"Gull Rooms", 180, -4, 212, 36, 3, 3, FACADE_BRICK, FRONT_SHOP},
        {"Avenue Court", 132, 48, 212, 84, 4, 5, FACADE_PLASTER, FRONT_WINDOWS},
        // East north block.
        {"North Works", 132, 100, 172, 172, 5, 6, FACADE_CONCRETE, FRONT_WINDOWS},
        {"Bell Flats", 180, 100, 212, 140, 3, 4, FACADE_BRICK, FRONT_WINDOWS},
    };
    return table;
}

namespace {

// Each door stands between two window bays (bays are 4 m from the building's corner, their
// windows 1 m in from the bay's edges), so that it cuts no window.
} // namespace

// The centre is a world coordinate along the wall: x for a south or north side, y for the others.
// The house starts at x -48, so its door at -32 is four bays of 4 m along; being 2 m wide it fills
// -33..-31, exactly the gap between the neighbouring windows. The building's name must be in the
// building table, because District_Lamps uses the result of that lookup unchecked.
const std::vector<District_Door>& District_Doors() {
    static const std::vector<District_Door> table = {
        {"The house", "house", SIDE_SOUTH, -32, 2, 2.2f, true},
        {"Lantern Shop", "shop", SIDE_SOUTH, -72, 2, 2.2f, false},
        {"Lantern Offices", "office", SIDE_NORTH, -52, 2, 2.2f, false},
    };
    return table;
}

// The shift is added to a world position to get an interior one, and moves the building's
// south-west corner to the origin: for the house, -48 + 48 = 0 and 8 - 8 = 0. Its z part brings
// the walkway's level to 0. Each location needs an entry in the door table, which Demo_Readme_Text
// dereferences. If a building moves, its shift has to move with it.
const std::vector<District_Interior>& District_Interiors() {
    static const std::vector<District_Interior> table = {
        {"house", "The house", "home", 2, DISTRICT_FLOOR_HEIGHT, {48, -8, -DISTRICT_WALKWAY_Z}},
        {"shop", "Lantern Shop", "shop", 1, DISTRICT_FLOOR_HEIGHT, {84, 0, -DISTRICT_WALKWAY_Z}},
        {"office",
         "Lantern Offices",
         "office",
         1,
         DISTRICT_FLOOR_HEIGHT,
         {64, 64, -DISTRICT_WALKWAY_Z}},
    };
    return table;
}

namespace {

// In interior coordinates. The house is 32 x 24 (its door at x 15..17 on y 0), the shop 24 x 24
// (door at x 11..13 on y 0), the office 24 x 28 (door at x 11..13 on y 28).
} // namespace

// Each box is given as its low corner x, y, z and then its high corner. To find a fixture in the
// world, subtract the interior's shift: the shop's counter at x 8..16 is at world x -76..-68, as
// that shift is 84.
const std::vector<District_Fixture>& District_Fixtures() {
    static const std::vector<District_Fixture> table = {
        {"house", FIXTURE_STAIR, 1, 4, 0, 3, 9, 3},
        {"house", FIXTURE_SHAFT, 27, 18, 0, 29, 20, 6},
        {"shop", FIXTURE_COUNTER, 8, 14, 0, 16, 15, 1.05f},
        {"shop", FIXTURE_SHELF, 1, 4, 0, 1.6f, 20, 2.2f},
        {"shop", FIXTURE_SHELF, 22.4f, 4, 0, 23, 20, 2.2f},
        {"shop", FIXTURE_SHELF, 5, 22.4f, 0, 19, 23, 2.2f},
        {"office", FIXTURE_DESK, 10.5f, 9, 0, 13.5f, 10, 0.75f},
        {"office", FIXTURE_CHAIR, 11.6f, 7.7f, 0, 12.4f, 8.5f, 0.95f},
        {"office", FIXTURE_CHAIR, 10.8f, 10.8f, 0, 11.5f, 11.5f, 0.5f},
        {"office", FIXTURE_CHAIR, 12.5f, 10.8f, 0, 13.2f, 11.5f, 0.5f},
        {"office", FIXTURE_DESK, 3, 16, 0, 6, 17, 0.75f},
        {"office", FIXTURE_DESK, 18, 16, 0, 21, 17, 0.75f},
        {"office", FIXTURE_CABINET, 1, 2, 0, 1.6f, 8, 1.8f},
        {"office", FIXTURE_CABINET, 22.4f, 2, 0, 23, 8, 1.8f},
    };
    return table;
}

namespace {

// For trees this is only the table's entry; District_Placement_Model replaces it with a variant
// drawn from the seed.
constexpr const char* TREE = "Data\\Models\\tree.tkm";
constexpr const char* BENCH = "Data\\Models\\bench.tkm";
constexpr const char* BIN = "Data\\Models\\bin.tkm";
constexpr const char* HYDRANT = "Data\\Models\\hydrant.tkm";
constexpr const char* BUS_STOP = "Data\\Models\\bus_stop.tkm";
constexpr const char* HUMAN = "Data\\Models\\human.tkm";
// Headings in whole units, with a quarter turn of 2048 counterclockwise from east, so a full turn
// is 8192. The poses use radians instead, and the two must not be mixed.
constexpr uint16_t EAST = 0, NORTH = 2048, WEST = 4096, SOUTH = 6144;

} // namespace

// A tree's position in this table feeds its random seed, so inserting an entry ahead of it can
// change its model. The entries also push street lamps away: District_Lamps drops a lamp that
// would stand within 2.5 m of one, or within 5 m of the bus stop.
const std::vector<District_Placement>& District_Placements() {
    static const std::vector<District_Placement> table = {
        // The park's trees, on its lawns clear of the paths.
        {THING_TREE, TREE, 30, 4, 0},
        {THING_TREE, TREE, 48, 4, 0},
        {THING_TREE, TREE, 88, 4, 0},
        {THING_TREE, TREE, 108, 4, 0},
        {THING_TREE, TREE, 30, 24, 0},
        {THING_TREE, TREE, 52, 22, 0},
        {THING_TREE, TREE, 86, 24, 0},
        {THING_TREE, TREE, 110, 26, 0},
        {THING_TREE, TREE, 30, 56, 0},
        {THING_TREE, TREE, 50, 58, 0},
        {THING_TREE, TREE, 88, 56, 0},
        {THING_TREE, TREE, 110, 58, 0},
        {THING_TREE, TREE, 28, 80, 0},
        {THING_TREE, TREE, 50, 80, 0},
        {THING_TREE, TREE, 88, 80, 0},
        {THING_TREE, TREE, 112, 80, 0},
        // Trees along the promenade.
        {THING_TREE, TREE, -70, -114.5f, 0},
        {THING_TREE, TREE, 0, -114.5f, 0},
        {THING_TREE, TREE, 70, -114.5f, 0},
        {THING_TREE, TREE, 150, -114.5f, 0},
        // Benches by the park's centre (facing it) and on the promenade (facing the water).
        {THING_BENCH, BENCH, 62, 30.5f, NORTH},
        {THING_BENCH, BENCH, 74, 30.5f, NORTH},
        {THING_BENCH, BENCH, 62, 49.5f, SOUTH},
        {THING_BENCH, BENCH, 74, 49.5f, SOUTH},
        {THING_BENCH, BENCH, -50, -121, SOUTH},
        {THING_BENCH, BENCH, 30, -121, SOUTH},
        {THING_BENCH, BENCH, 110, -121, SOUTH},
        {THING_BENCH, BENCH, 190, -121, SOUTH},
        // Bins beside benches, at the bus stop and by the lot.
        {THING_BIN, BIN, 58.5f, 30.5f, 0},
        {THING_BIN, BIN, 77.5f, 49.5f, 0},
        {THING_BIN, BIN, -46, -121, 0},
        {THING_BIN, BIN, 114, -121, 0},
        {THING_BIN, BIN, 36.5f, -6.5f, 0},
        {THING_BIN, BIN, 26, -29.5f, 0},
        // Hydrants at the kerbs.
        {THING_HYDRANT, HYDRANT, 28, -25.5f, 0},
        {THING_HYDRANT, HYDRANT, 140, -6.5f, 0},
        {THING_HYDRANT, HYDRANT, -86.5f, 60, 0},
        {THING_HYDRANT, HYDRANT, 22.5f, 120, 0},
        {THING_HYDRANT, HYDRANT, 200, 86.5f, 0},
        // The bus stop on the avenue's north walkway before the park, facing the road.
        {THING_BUS_STOP, BUS_STOP, 32, -5.8f, SOUTH},
        // Parked cars in the lot's bays, nose in.
        {THING_CAR, "Data\\Models\\Cars\\policecar.tkm", 40.75f, -39.5f, SOUTH},
        {THING_CAR, "Data\\Models\\Cars\\van.tkm", 48.25f, -72.5f, NORTH},
        {THING_CAR, "Data\\Models\\Cars\\limousine.tkm", 88.25f, -44.5f, NORTH},
        {THING_CAR, "Data\\Models\\Cars\\hatchback.tkm", 80.75f, -67.5f, SOUTH},
        // People in the park and on the promenade.
        {THING_PERSON, HUMAN, 66, 36, EAST},
        {THING_PERSON, "Data\\Models\\woman.tkm", 71, 44, SOUTH},
        {THING_PERSON, HUMAN, 40, 40, WEST},
        {THING_PERSON, "Data\\Models\\woman.tkm", 10, -118, NORTH},
    };
    return table;
}

namespace {

// The park's lamps, beside its paths.
const District_Lamp PARK_LAMPS[] = {{58, 37}, {78, 43}, {40, 14}, {100, 69}, {68.0f, 20}};

} // namespace

// An empty location means outdoors, in world coordinates; otherwise the eye is in that interior's
// coordinates, so house_interior at (16, 2.5) stands just inside the door at x 15..17. A subject
// is placed by its distance along the heading: person_close looks north from y 30.5 with 2.2 m,
// which puts the person at y 32.7. Entries that stop early leave the subject fields at their
// defaults.
const std::vector<District_Pose>& District_Poses() {
    static const std::vector<District_Pose> table = {
        // The older demo's poses: the avenue looking west by day and at night, and before the
        // house's door looking north into it.
        {"street_day", "", {-2, -16, 2.5f}, 2.8f, -0.2f, 12},
        {"street_night", "", {-2, -16, 2.5f}, 2.8f, -0.2f, 23},
        {"house_door", "", {-32, 2, 1.4f}, PI / 2, 0, 12},
        // At night across the avenue at the street lamp on its north walkway at x -16, whose
        // beam lights the pavement under it.
        {"lamp_night", "", {-8, -16, 2.5f}, 2.22f, -0.2f, 23},
        // The district's.
        {"avenue_day", "", {176, -13.5f, 3}, 3.1416f, -0.03f, 12},
        {"crossroad_night", "", {106, -30, 2.5f}, 0.62f, 0.12f, 23},
        {"park", "", {40, -2, 2.2f}, 1.0f, -0.06f, 16},
        {"house_interior", "house", {16, 2.5f, 1.6f}, 2.75f, 0.05f, 12},
        {"shop_interior", "shop", {12, 3, 1.6f}, PI / 2, -0.12f, 12},
        {"office_interior", "office", {12, 16, 1.6f}, -PI / 2, -0.15f, 12},
        {"person_close",
         "",
         {68, 30.5f, 1.5f},
         PI / 2,
         -0.05f,
         12,
         "Data\\Models\\civilian.tkm",
         2.2f},
        {"car_close",
         "",
         {84, -34, 1.6f},
         -2.45f,
         -0.12f,
         12,
         "Data\\Models\\Cars\\policecar.tkm",
         6.5f,
         0.8f},
    };
    return table;
}

namespace {

// The low edges belong to the rectangle and the high edges do not, so two rectangles that share an
// edge never both claim a point on it. For the box x 12..20, 12 is inside and 20 is outside. A
// rectangle without width or height contains nothing.
bool Inside(float x, float y, float x0, float y0, float x1, float y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

} // namespace

void District_Street::Carriageway(float& x0, float& y0, float& x1, float& y1) const {
    const float half = Width() / 2;
    if (east_west)
        x0 = from, x1 = to, y0 = centre - half, y1 = centre + half;
    else
        y0 = from, y1 = to, x0 = centre - half, x1 = centre + half;
}

float District_Surface_Z(District_Surface s) {
    switch (s) {
    case SURFACE_ROAD:
    case SURFACE_JUNCTION:
    case SURFACE_CROSSING:
    case SURFACE_LOT:
    case SURFACE_BAYS:
    case SURFACE_DRIVEWAY:
        return DISTRICT_ROAD_Z;
    case SURFACE_SEABED:
        return DISTRICT_SEABED_Z;
    // SURFACE_NONE also ends up here and gets the walkway's height, so callers that care must test
    // for it first. A new surface at another level needs its own case.
    default:
        return DISTRICT_WALKWAY_Z;
    }
}

bool District_Surface_Is_Road_Level(District_Surface s) {
    // The first two tests keep the answer false for no surface and for the seabed, whatever
    // heights the constants hold.
    return s != SURFACE_NONE && s != SURFACE_SEABED && District_Surface_Z(s) == DISTRICT_ROAD_Z;
}

const char* District_Surface_Name(District_Surface s) {
    // Indexed by the enum's value, so the words must stay in the enum's order. If the enum grows
    // and no word is added, the last entries become null pointers without any compile error.
    static const char* const names[SURFACE_COUNT] = {
        "none",    "road",  "junction", "crossing", "lot",       "bays",  "driveway",
        "walkway", "plaza", "lawn",     "path",     "promenade", "seabed"};
    return s < SURFACE_COUNT ? names[s] : "?";
}

namespace {

// The entry of a table whose key (`field` of it) is `name`, or null.
template <class Entry>
const Entry* Find_In(const std::vector<Entry>& table, const char* Entry::*field,
                     const std::string& name) {
    // Searches from the front and compares the text, not the pointers. With duplicate keys the
    // first entry wins and later ones cannot be reached.
    for (const Entry& e : table)
        if (name == e.*field)
            return &e;
    // An unknown name is not an error here; the caller has to handle null or be sure that the name
    // exists.
    return nullptr;
}

} // namespace

// The result points into the static table, so the caller must not free it and may keep it.
const District_Street* Find_District_Street(const std::string& name) {
    return Find_In(District_Streets(), &District_Street::name, name);
}
const District_Building* Find_District_Building(const std::string& name) {
    return Find_In(District_Buildings(), &District_Building::name, name);
}
const District_Interior* Find_District_Interior(const std::string& location) {
    return Find_In(District_Interiors(), &District_Interior::location, location);
}
// Finds one door per location: a second door with the same location would never be returned.
const District_Door* Find_District_Door(const std::string& location) {
    return Find_In(District_Doors(), &District_Door::location, location);
}
// Only the name is compared, so pose names must be unique across outdoor and interior views.
const District_Pose* Find_District_Pose(const std::string& name) {
    return Find_In(District_Poses(), &District_Pose::name, name);
}

const char* District_Tree_Model(int variant) {
    static const char* const entries[DISTRICT_TREE_VARIANTS] = {
        "Data\\Models\\tree.tkm", "Data\\Models\\tree_tall.tkm", "Data\\Models\\tree_wide.tkm"};
    // The remainder lets a caller pass any number from 0 up: with three variants, 4 gives the tall
    // tree. Negative numbers are not allowed for, as they would index before the array.
    return entries[variant % DISTRICT_TREE_VARIANTS];
}

const char* District_Placement_Model(size_t index, uint32_t seed) {
    // The index is not checked and must be below the table's size.
    const District_Placement& p = District_Placements()[index];
    if (p.thing != THING_TREE)
        return p.model;
    // The generator is made anew for each call from the seed and the index alone, so a tree gets
    // the same model however often and in whatever order callers ask. The arithmetic is unsigned
    // and wraps on overflow, which is well defined.
    sys::Random15 random(seed * 2654435761u + uint32_t(index) * 69069u + 3u);
    // The first draw is thrown away. It is still part of the sequence: removing this line would
    // change which models a given seed produces.
    random.Next();
    return District_Tree_Model(random.Next() % DISTRICT_TREE_VARIANTS);
}

// Numbers names from 1 in list order and keeps 0 for a name that is not there: in a list of two,
// the second name gives 2. The list must hold at most 65535 names, since the next number would
// wrap to 0 and look like a missing name. The first of two equal names counts.
uint16_t Name_Number(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return uint16_t(i + 1);
    return 0;
}

// Looks at carriageways only, so a point on a walkway gives null. Inside a junction two streets
// match and the earlier entry is returned: (16, -16) in Chapel Cross gives Lantern Avenue, not
// Chapel Street.
const District_Street* District_Street_At(float x, float y) {
    for (const District_Street& s : District_Streets()) {
        float x0, y0, x1, y1;
        s.Carriageway(x0, y0, x1, y1);
        if (Inside(x, y, x0, y0, x1, y1))
            return &s;
    }
    return nullptr;
}

// The tests run from the strongest claim on a point to the weakest, and the first match returns.
// Reordering them changes the map, because the rectangles overlap on purpose.
District_Surface District_Surface_At(float x, float y) {
    if (!Inside(x, y, DISTRICT_X0, DISTRICT_Y0, DISTRICT_X1, DISTRICT_Y1))
        return SURFACE_NONE;
    // A building's footprint has no ground surface, so it gives the same answer as a point outside
    // the district. This has to come before the areas, which may run beneath a building.
    for (const District_Building& b : District_Buildings())
        if (Inside(x, y, b.x0, b.y0, b.x1, b.y1))
            return SURFACE_NONE;
    if (y < DISTRICT_QUAY_Y)
        return SURFACE_SEABED;
    // Junction boxes and crossings lie on carriageways and must be tested before the streets, or
    // they would all count as road. (18, -16) is junction, (22, -16) is crossing and (30, -16) is
    // road.
    for (const District_Junction& j : District_Junctions())
        if (Inside(x, y, j.x0, j.y0, j.x1, j.y1))
            return SURFACE_JUNCTION;
    for (const District_Crossing& c : District_Crossings())
        if (Inside(x, y, c.x0, c.y0, c.x1, c.y1))
            return SURFACE_CROSSING;
    if (District_Street_At(x, y))
        return SURFACE_ROAD;
    // Ground that nothing else claims is walkway. Unlike the loops above, the next one does not
    // stop at a match, so that later areas lie on top of earlier ones.
    District_Surface surface = SURFACE_WALKWAY;
    for (const District_Area& a : District_Areas())
        if (Inside(x, y, a.x0, a.y0, a.x1, a.y1))
            surface = a.surface;
    return surface;
}

// Works out the lamps once, on the first call, and keeps them. The lambda calls the other tables'
// functions, which build themselves when needed, so start-up order does not matter. None of those
// functions may call this one in turn: entering a static's initialisation again from inside itself
// is undefined behaviour.
const std::vector<District_Lamp>& District_Lamps() {
    static const std::vector<District_Lamp> lamps = [] {
        std::vector<District_Lamp> out;
        // Clear of what stands on or near the walkway: junction boxes and crossings (their
        // kerbs where people cross), driveways, doors, the bus stop and the other placements.
        const auto clear = [](float x, float y) {
            // The margin keeps the kerbs around a junction free. The avenue's candidate at (16,
            // -5.5) falls within x 6..26, y -30..-2 around Chapel Cross and is dropped, while the
            // one at x -80 stays, as the margin of Mill Avenue End stops at x -82.
            for (const District_Junction& j : District_Junctions())
                if (Inside(x, y, j.x0 - 6, j.y0 - 6, j.x1 + 6, j.y1 + 6))
                    return false;
            for (const District_Crossing& c : District_Crossings())
                if (Inside(x, y, c.x0 - 3, c.y0 - 3, c.x1 + 3, c.y1 + 3))
                    return false;
            // Other areas do not hold lamps back. The avenue's southern candidate at (96, -26.5)
            // is dropped here, because the lot entrance with its margin covers x 93..107, y
            // -35..-21.
            for (const District_Area& a : District_Areas())
                if (a.surface == SURFACE_DRIVEWAY &&
                    Inside(x, y, a.x0 - 3, a.y0 - 3, a.x1 + 3, a.y1 + 3))
                    return false;
            for (const District_Placement& p : District_Placements())
                if (std::hypot(p.x - x, p.y - y) < (p.thing == THING_BUS_STOP ? 5.0f : 2.5f))
                    return false;
            // Rejects spots inside a building and spots beyond the district's edge.
            if (District_Surface_At(x, y) == SURFACE_NONE)
                return false;
            // Finds the middle of the door on its wall: one coordinate is the door's centre, the
            // other the wall it is in. The office door on the north side gives (-52, -36), where
            // -36 is the building's y1.
            for (const District_Door& d : District_Doors()) {
                const District_Building* b = Find_District_Building(d.building);
                const bool along_x = d.side == SIDE_SOUTH || d.side == SIDE_NORTH;
                const float dx = along_x ? d.centre : (d.side == SIDE_WEST ? b->x0 : b->x1);
                const float dy = along_x ? (d.side == SIDE_SOUTH ? b->y0 : b->y1) : d.centre;
                if (std::hypot(dx - x, dy - y) < 5)
                    return false;
            }
            return true;
        };
        for (const Lamp_Rule& rule : LAMP_RULES) {
            const District_Street& s = *Find_District_Street(rule.street);
            const float half = s.Width() / 2 + LAMP_FROM_KERB;
            int k = 0;
            // The count goes up even when a spot is rejected, so a gap does not shift the sides of
            // the lamps after it. Lantern Avenue starts at -96 + 16 = -80 and ends at 208, since
            // the next step, 224, is the street's end and is excluded. The lamp at x -16 is the
            // fifth, with k at 4, and so stands on the north side; the lamp_night pose depends on
            // it.
            for (float along = s.from + rule.phase; along < s.to; along += rule.spacing, ++k) {
                // The first lamp on the side of larger y (or x), then alternating.
                const float across = s.centre + (k % 2 == 0 ? half : -half);
                // Swaps the two values for a north-south street, where the distance along it is y.
                const float x = s.east_west ? along : across, y = s.east_west ? across : along;
                if (clear(x, y))
                    out.push_back({x, y});
            }
        }
        // The park's lamps are added after the street lamps and do not go through the clearance
        // tests, so their positions must be chosen clear of things by hand.
        for (const District_Lamp& l : PARK_LAMPS)
            out.push_back(l);
        return out;
    }();
    return lamps;
}

// Depends only on the building's index and the seed, so separate callers agree on a building's
// height without sharing state. The index must be below the table's size.
District_Building_Choice Choose_District_Building(size_t building, uint32_t seed) {
    const District_Building& b = District_Buildings()[building];
    sys::Random15 random(seed * 2654435761u + uint32_t(building) * 40503u + 17u);
    random.Next();
    District_Building_Choice c;
    // Both ends of the range can occur. For Rope Row, with 4 to 6 floors, a draw of 7 gives 4 + 7
    // % 3 = 5. The most must not be below the fewest; one below would divide by zero.
    c.floors = b.floors_min + random.Next() % (b.floors_max - b.floors_min + 1);
    // Drawn after the floors, giving 0..3. Swapping the two draws would change both results for
    // every seed.
    c.shade = random.Next() % 4;
    return c;
}

float District_Building_Top(int floors) {
    // Counts from the walkway and not from the road: with 3 m floors over a walkway at 0.15, five
    // floors end at 15.15.
    return DISTRICT_WALKWAY_Z + DISTRICT_FLOOR_HEIGHT * float(floors);
}

// Writes one line of eleven fields separated by spaces for each pose, below the comment lines that
// explain them.
std::string District_Poses_Text() {
    std::string text =
        "# The district's fixed views: name, location (- outdoors), eye x y z, heading and pitch\n"
        "# (radians), time of day (hours), subject model (- none), its distance ahead and its\n"
        "# turn from facing the eye (radians).\n";
    char line[256];
    for (const District_Pose& p : District_Poses()) {
        // Empty strings become "-", because an empty field would vanish between the spaces and
        // shift the fields after it. For the same reason names, locations and model paths must not
        // contain spaces. A line longer than the buffer would be cut and lose its line break. %g
        // keeps six significant digits, so PI / 2 is written as 1.5708.
        std::snprintf(line, sizeof line, "%s %s %g %g %g %g %g %g %s %g %g\n", p.name,
                      *p.location ? p.location : "-", double(p.eye.x), double(p.eye.y),
                      double(p.eye.z), double(p.heading), double(p.pitch), double(p.hours),
                      *p.subject ? p.subject : "-", double(p.subject_distance),
                      double(p.subject_turn));
        text += line;
    }
    return text;
}

} // namespace writers

namespace writers {

namespace {

const char* Facade_Word(District_Facade f) {
    static const char* const words[4] = {"brick", "plaster", "concrete", "glass"};
    // The mask keeps the index within the four words, which must follow the enum's order.
    return words[f & 3];
}
const char* Front_Word(District_Front f) {
    static const char* const words[3] = {"windows", "shop fronts", "a lobby"};
    // A value outside the table reads as "windows" instead of indexing past the end.
    return words[f < 3 ? f : 0];
}
const char* Side_Word(District_Side s) {
    static const char* const words[4] = {"south", "east", "north", "west"};
    return words[s & 3];
}
const char* Thing_Word(District_Thing t) {
    static const char* const words[] = {"tree",     "bench",      "bin",   "hydrant",
                                        "bus stop", "parked car", "person"};
    // The array has no stated size, so a new kind of thing placed before THING_PERSON needs its
    // word at the same position, or the words after it no longer fit.
    return t <= THING_PERSON ? words[t] : "?";
}

} // namespace

// Builds the text from the same tables and seeded choices that other callers get, so the listed
// floors and tree models belong to this seed. The prose between the lists is fixed and has to be
// edited by hand when the data changes.
std::string Demo_Readme_Text(uint32_t seed) {
    std::string t;
    char line[512];
    // Formats into the one shared buffer and appends at once. Output beyond 511 characters is cut
    // silently, so the long fixed blocks are appended straight to the text instead. That also
    // spares them from having percent signs read as formats.
    const auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        t += line;
    };
    add("The demo data folder\n====================\n\n"
        "Made by tools/make_demo from the fixture writers of tools/writers (seed %u; the same\n"
        "seed gives the same bytes). Nothing here is original game data.\n\n",
        unsigned(seed));
    t += "What lies where\n---------------\n"
         "zentrapo.ini                 the settings: window, start time, the world, its lightmaps\n"
         "README.txt                   this file\n"
         "data/poses.txt               the district's fixed views (golden pictures, benchmarks)\n"
         "data/models/demo_city.tkw    the world: the district's cells, the interiors, lights\n"
         "data/models/*.tkm, *.act     models and their action scripts: people (human, player,\n"
         "                             civilian, woman, docent, cop), props (box, crate, barrel,\n"
         "                             door, hinged_door, fence), street furniture (lamp, tree,\n"
         "                             tree_tall, tree_wide, bench, bin, hydrant, bus_stop,\n"
         "                             traffic_light), lit windows (window_lit, shop_lit),\n"
         "                             weapons and items (pistol, shotgun, rifle, clip, shells,\n"
         "                             rifle_clip, key, medikit)\n"
         "data/models/cars/*.tkm       the cars by model file (ago, tipcar, ..., policecar, van)\n"
         "data/models/car.tkm          the parked sedan of the avenue\n"
         "data/models/system/body.tkm  the player's collision body\n"
         "data/textures/*.mt           every texture, generated with its mip levels\n"
         "data/textures/lightmaps/     lm_world_<n>.mt (the cells), lm_<g>_<n>.mt (interior g)\n"
         "data/sounds/*.wav            engine, tyre, door, weapon, step and scream sounds\n"
         "data/ai/                     the AI universe: universe.txt, the streets' AI world\n"
         "                             demo_city.aiw (roads, crossroads, walkways, crossings,\n"
         "                             lawns, obstacles, the lot's parking, traffic lights),\n"
         "                             the interiors' house.aiw, shop.aiw, office.aiw and the\n"
         "                             traffic-light programs lights.txt\n"
         "data/Items.dat, Weapons.dat, Preferences.dat, DoorKeys.dat, humans.inf, CarChar.dat,\n"
         "colors.inf, materials.std    the tables\n\n";
    t += "Names the console can use\n-------------------------\n"
         "People: Civilian, NeutralNPC, Bandit, Cop, Mycop, CreateCivilians, CreateBandits ...\n"
         "Cars: Car, Tipcar, Offroader, Roadster, Sedan, Minicar, Minivan, Cabriolet, Limousine, "
         "PoliceCar, CarCop\n"
         "Items (Get): Pistol, Shotgun, Pistol clip, Shotgun clip, Key of the house,\n"
         "Mechanical picklock, level 1\n"
         "Model files (console models): any data/models name above, e.g. bench.tkm, tree.tkm\n"
         "Locations: house, shop, office\n\n";
    // The heights and the player's start are written out here and not taken from constants, so
    // they must be kept in step with them.
    t += "The district\n------------\n"
         "x east, y north, z up, metres. Carriageways at z 0, walkways at 0.15, the harbour's\n"
         "water at -1.2 over its bed at -4. The player starts on Lantern Avenue at (-10, -20).\n\n"
         "Streets (carriageway; walkways with kerbs on both sides):\n";
    for (const District_Street& s : District_Streets()) {
        float x0, y0, x1, y1;
        s.Carriageway(x0, y0, x1, y1);
        add("  %-15s %d lanes of %g m, x %g..%g, y %g..%g, walkways %g m\n", s.name, s.lanes,
            double(s.lane_width), double(x0), double(x1), double(y0), double(y1),
            double(s.walkway));
    }
    t += "Junctions:\n";
    for (const District_Junction& j : District_Junctions())
        add("  %-18s %-10s %s / %s, x %g..%g, y %g..%g\n", j.name,
            j.kind == JUNCTION_CROSSROADS ? "crossroads"
            : j.kind == JUNCTION_T        ? "T"
                                          : "corner",
            j.streets[0], j.streets[1], double(j.x0), double(j.x1), double(j.y0), double(j.y1));
    // Only the total comes from the table; the number of crossroads is part of the sentence.
    add("Zebra crossings: %zu, on every arm of the four crossroads.\n",
        District_Crossings().size());
    t += "Areas:\n";
    for (const District_Area& a : District_Areas())
        add("  %-16s %-9s x %g..%g, y %g..%g\n", a.name, District_Surface_Name(a.surface),
            double(a.x0), double(a.x1), double(a.y0), double(a.y1));
    t += "Buildings (floors of 3 m, the number chosen by the seed):\n";
    const std::vector<District_Building>& buildings = District_Buildings();
    // Runs by index because the index, not the name, selects the building's random choice.
    for (size_t i = 0; i < buildings.size(); ++i) {
        const District_Building& b = buildings[i];
        const District_Building_Choice c = Choose_District_Building(i, seed);
        add("  %-18s x %g..%g, y %g..%g, %d floors, %s, ground floor with %s\n", b.name,
            double(b.x0), double(b.x1), double(b.y0), double(b.y1), c.floors, Facade_Word(b.facade),
            Front_Word(b.front));
    }
    t += "Interiors (logic locations behind their doors' portals):\n";
    for (const District_Interior& in : District_Interiors()) {
        // Dereferenced without a test, so an interior without a door of the same location must not
        // be added.
        const District_Door& d = *Find_District_Door(in.location);
        add("  %-7s (%s) in %s, %d floor(s); door on its %s front at %g, %s; interior = world "
            "+ (%g, %g, %g)\n",
            in.location, in.purpose, in.building, in.floor_count, Side_Word(d.side),
            double(d.centre), d.keyed ? "locked (the key of the house)" : "open to all",
            double(in.shift.x), double(in.shift.y), double(in.shift.z));
    }
    // Lists the fixtures of every interior together after the interiors, each with its location in
    // front, in interior coordinates.
    for (const District_Fixture& f : District_Fixtures()) {
        // Indexed by the fixture's kind without a range check: the words must follow the enum's
        // order and cover each kind used in the table.
        static const char* const kinds[] = {"stair", "shaft",   "counter", "desk",
                                            "shelf", "cabinet", "chair"};
        add("    %-7s %-8s x %g..%g, y %g..%g, z %g..%g\n", f.location, kinds[f.kind], double(f.x0),
            double(f.x1), double(f.y0), double(f.y1), double(f.z0), double(f.z1));
    }
    // The spacings in this sentence repeat those in LAMP_RULES and do not follow them by
    // themselves.
    add("Street lamps: %zu, each with its light: along every street on both walkways by turns "
        "(the avenue's every 16 m, the others' every 24 m), clear of junctions, crossings, "
        "driveways and doors, and in the park.\n",
        District_Lamps().size());
    add("Traffic lights: %zu posts, one on each arm of every junction of three or four arms, "
        "facing the traffic coming in (data/models/traffic_light.tkm); their lamps run the AI "
        "world's programs: green, yellow, then red while the crossing street has its turn.\n",
        District_Signals().size());
    t += "Things standing about:\n";
    const std::vector<District_Placement>& things = District_Placements();
    // The model is asked for by index and seed rather than read from the entry, as a tree's entry
    // names only the default model.
    for (size_t k = 0; k < things.size(); ++k)
        add("  %-10s %-34s at (%g, %g)\n", Thing_Word(things[k].thing),
            District_Placement_Model(k, seed), double(things[k].x), double(things[k].y));
    t += "\nFixed views (data/poses.txt):\n";
    for (const District_Pose& p : District_Poses())
        add("  %-16s %s at (%g, %g, %g) heading %g pitch %g, %g h%s%s\n", p.name,
            *p.location ? p.location : "outdoors", double(p.eye.x), double(p.eye.y),
            double(p.eye.z), double(p.heading), double(p.pitch), double(p.hours),
            *p.subject ? ", before " : "", p.subject);
    return t;
}

} // namespace writers

namespace writers {

// An arm exists when the street runs on past the box on that side. Mill Avenue End covers x
// -96..-88: Lantern Avenue starts at -96, so there is no west arm, but it runs on to 224, which
// gives an east arm. Mill Street passes on both sides, making three arms.
bool District_Junction_Arm(const District_Junction& j, District_Side side) {
    // West and east arms belong to the first street, south and north arms to the second. An entry
    // with its streets the other way round would compare x with y.
    const District_Street* street =
        Find_District_Street(j.streets[side == SIDE_WEST || side == SIDE_EAST ? 0 : 1]);
    if (!street)
        return false;
    switch (side) {
    case SIDE_WEST:
        return street->from < j.x0;
    case SIDE_EAST:
        return street->to > j.x1;
    case SIDE_SOUTH:
        return street->from < j.y0;
    default:
        return street->to > j.y1;
    }
}

// Computed once on the first call from the junction table and kept. The order is by junction and
// then by arm, following DISTRICT_ARM_ORDER, so changing either one renumbers the posts.
const std::vector<District_Signal>& District_Signals() {
    static const std::vector<District_Signal> signals = [] {
        // A post 1 m out from the box's corner on both axes; the heads turned to face the
        // traffic coming in (from the west it drives east: the heads face west).
        constexpr float OUT = 1;
        // The same quarter turns as the placements use; inside this lambda these names hide the
        // outer ones.
        constexpr uint16_t EAST = 0, NORTH = 2048, WEST = 4096, SOUTH = 6144;
        std::vector<District_Signal> out;
        for (const District_Junction& j : District_Junctions()) {
            // A corner only joins the ends of two streets, so no traffic crosses there and it gets
            // no posts.
            if (j.kind == JUNCTION_CORNER)
                continue;
            for (District_Side arm : DISTRICT_ARM_ORDER) {
                // Leaves out the missing side of a T junction, which has no traffic coming in.
                if (!District_Junction_Arm(j, arm))
                    continue;
                switch (arm) {
                case SIDE_WEST:
                    // The post stands to the right of incoming drivers, who come from the west and
                    // so have the south on their right. At Chapel Cross, with its box at x 12..20,
                    // y -24..-8, this is (11, -25).
                    out.push_back({j.name, arm, j.x0 - OUT, j.y0 - OUT, WEST});
                    break;
                case SIDE_EAST:
                    // Drivers heading west have the north on their right, so this post takes the
                    // opposite corner, (21, -7) at Chapel Cross.
                    out.push_back({j.name, arm, j.x1 + OUT, j.y1 + OUT, EAST});
                    break;
                case SIDE_SOUTH:
                    // For northbound drivers the right is east, which gives (21, -25) at Chapel
                    // Cross.
                    out.push_back({j.name, arm, j.x1 + OUT, j.y0 - OUT, SOUTH});
                    break;
                case SIDE_NORTH:
                    // Southbound drivers have the west on their right, so the last corner, (11,
                    // -7) at Chapel Cross, is theirs and no two arms share a post's place.
                    out.push_back({j.name, arm, j.x0 - OUT, j.y1 + OUT, NORTH});
                    break;
                }
            }
        }
        return out;
    }();
    return signals;
}

} // namespace writers
