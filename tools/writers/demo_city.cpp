// The demo city built from the world writer (see demo_city.h for its plan).
#include "writers/demo_city.h"

#include "writers/demo_city_props.h"
#include "writers/texture_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace writers {

namespace {

// World textures; index 0 stands for no texture.
enum : uint16_t {
    TEX_ASPHALT = 1,
    TEX_PAVEMENT,
    TEX_KERB,
    TEX_BRICK,
    TEX_ROOF,
    TEX_PARQUET,
    TEX_PLASTER
};
const char* const TEXTURE_NAMES[] = {"",      "asphalt", "pavement", "kerb",
                                     "brick", "roof",    "parquet",  "plaster"};

// Model list entries (placements count from 1).
enum : uint16_t { MODEL_LAMP = 1, MODEL_BOX, MODEL_CAR, MODEL_HUMAN, MODEL_DOOR };

// Placement classes of the world file: a physical object, a pedestrian, a car.
enum : uint16_t { CLASS_OBJECT = 1, CLASS_PEDESTRIAN = 3, CLASS_CAR = 4 };

// Polygon property words. A textured surface of the city repeats its texture along both axes
// of its mapping (bit 0x20: u neither clamped nor mirrored, bit 0x80 the same for v; without
// them the loader gives the polygon the clamping address flags). A kerb face is also two-sided;
// a portal polygon has no texture.
constexpr uint16_t PROPERTY_REPEAT = 0x00A0;
constexpr uint16_t PROPERTY_FLOOR = PROPERTY_REPEAT, PROPERTY_WALL = PROPERTY_REPEAT,
                   PROPERTY_KERB = 0x0008 | PROPERTY_REPEAT, PROPERTY_PORTAL = 0x0001;

// Mappings every record carries: 0 the ground (x-y), 1 walls along x (x-z), 2 walls along y.
void Add_Mappings(World_Geometry_Desc& d) {
    d.mappings.push_back({2, 0, 0, 1.0f / 8, 0, 0, 1.0f / 8});
    d.mappings.push_back({1, 0, 0, 1.0f / 4, 0, 0, 1.0f / 4});
    d.mappings.push_back({0, 0, 0, 1.0f / 4, 0, 0, 1.0f / 4});
}

constexpr float SQUARE = 8; // ground squares
// The open air of a cell reaches this high: the links between neighbouring cells are the whole
// faces their columns share, so that a view from above the roofs passes into the next cell.
constexpr float CELL_TOP = 256;
constexpr float PAVEMENT_HEIGHT = 0.15f;
constexpr float LAMP_HEIGHT = 5.8f; // the light of a lamp post, above the pavement
// The street lamps' and the house's ceiling lamps' light: colour (0..255) and range.
const int32_t STREET_LAMP_COLOUR[3] = {255, 220, 160};
constexpr float STREET_LAMP_RANGE = 16;
const int32_t CEILING_LAMP_COLOUR[3] = {255, 235, 190};
constexpr float CEILING_LAMP_RANGE = 14;

// A block of the city: 3 x 2 cells from (-64, -64); the city of scale n repeats it n times
// east and n times north. Only the first block holds the house and the props.
constexpr float CITY_X0 = -64, CITY_Y0 = -64, BLOCK_W = 192, BLOCK_D = 128;
constexpr int BLOCK_COLUMNS = 3, BLOCK_ROWS = 2, FIRST_COLUMN = 127, FIRST_ROW = 127;

// A coordinate taken into the first block.
float In_Block(float v, float origin, float size) {
    return origin + std::fmod(v - origin, size);
}

// The roads: in every block the avenue y -24..-8 and the street x 8..24.
bool Is_Road(float cx, float cy) {
    cx = In_Block(cx, CITY_X0, BLOCK_W), cy = In_Block(cy, CITY_Y0, BLOCK_D);
    return (cy > -24 && cy < -8) || (cx > 8 && cx < 24);
}

// The house: footprint x -48..-16, y 8..32, 6 high; its door x -33..-31 on the south front,
// standing on the pavement. The interior's coordinates are the world's moved by HOUSE_SHIFT.
constexpr float HOUSE_X0 = -48, HOUSE_X1 = -16, HOUSE_Y0 = 8, HOUSE_Y1 = 32, HOUSE_H = 6;
constexpr float DOOR_X0 = -33, DOOR_X1 = -31, DOOR_H = 2.2f;
const Vector3D HOUSE_SHIFT(48, -8, -PAVEMENT_HEIGHT);
constexpr float ROOM_W = HOUSE_X1 - HOUSE_X0, ROOM_D = HOUSE_Y1 - HOUSE_Y0, ROOM_H = 3;

bool In_House(float cx, float cy) {
    return cx > HOUSE_X0 && cx < HOUSE_X1 && cy > HOUSE_Y0 && cy < HOUSE_Y1;
}

// Builds one record's polygons and, beside them, a geometry fixture for its aa tree. Corners
// are given counter-clockwise seen from the polygon's front.
struct City_Builder {
    World_Geometry_Desc& d;
    Geometry_Fixture fixture;

    uint16_t Plane(const std::vector<Vector3D>& c) {
        const Vector3D n = (c[1] - c[0]).Cross(c[2] - c[0]).Normalized();
        d.planes.push_back({n, n.Dot(c[0])});
        return uint16_t(d.planes.size() - 1);
    }
    std::vector<uint16_t> Vertices(const std::vector<Vector3D>& c) {
        std::vector<uint16_t> v;
        for (const Vector3D& p : c) {
            World_Vertex_Desc wv;
            wv.position = p;
            d.vertices.push_back(wv);
            v.push_back(uint16_t(d.vertices.size() - 1));
        }
        return v;
    }
    int Polygon(const std::vector<Vector3D>& c, uint16_t property, uint16_t texture, int mapping) {
        World_Polygon_Desc p;
        p.property = property;
        p.texture = texture;
        p.plane = Plane(c);
        p.mapping = mapping < 0 ? 0xFFFF : uint16_t(mapping);
        p.vertices = Vertices(c);
        d.polygons.push_back(p);
        fixture.Add_Polygon(c, property, texture);
        return int(d.polygons.size() - 1);
    }
    // A vertical quad from a to b (seen from above its front is right of a -> b).
    int Wall(float ax, float ay, float bx, float by, float z0, float z1, uint16_t property,
             uint16_t texture) {
        return Polygon({{ax, ay, z0}, {bx, by, z0}, {bx, by, z1}, {ax, ay, z1}}, property, texture,
                       ay == by ? 1 : 2);
    }
    // A horizontal rectangle facing up (or down).
    int Flat(float x0, float y0, float x1, float y1, float z, bool up, uint16_t property,
             uint16_t texture) {
        if (up)
            return Polygon({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, property, texture,
                           0);
        return Polygon({{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}}, property, texture, 0);
    }
    // One leaf holding every polygon, a single-leaf plane tree and the aa tree.
    World_Leaf_Desc& Single_Leaf() {
        World_Leaf_Desc leaf;
        for (size_t i = 0; i < d.polygons.size(); ++i)
            leaf.polygons.push_back(uint16_t(i));
        d.leaves = {leaf};
        d.tree_codes = {Tree_Leaf_Code(0)};
        d.tree = Build_AATree_Description(fixture, 16);
        return d.leaves[0];
    }
};

struct Lamp {
    float x, y;
};
// Lamp posts on the pavements beside the roads.
const Lamp LAMPS[] = {{-48, -5.5f}, {-16, -5.5f},  {40, -5.5f},  {72, -5.5f},
                      {104, -5.5f}, {-32, -26.5f}, {56, -26.5f}, {88, -26.5f},
                      {5.5f, 16},   {5.5f, 48},    {26.5f, 32},  {26.5f, -48}};

// A prop placed in a cell: class, model, position (world units), turn about z.
struct Prop {
    uint16_t feature_class, model;
    Vector3D position;
    uint16_t turn;
};
// A box's origin is its middle: it stands half its height above the pavement.
constexpr float BOX_ON_PAVEMENT = PAVEMENT_HEIGHT + DEMO_BOX_HALF_HEIGHT;
const Prop PROPS[] = {
    {CLASS_OBJECT, MODEL_BOX, {-40, 4, BOX_ON_PAVEMENT}, 0},
    {CLASS_OBJECT, MODEL_BOX, {-38.5f, 4.5f, BOX_ON_PAVEMENT}, 1024},
    {CLASS_OBJECT, MODEL_BOX, {60, 20, BOX_ON_PAVEMENT}, 0},
    {CLASS_CAR, MODEL_CAR, {-40, -11.5f, 0}, 0},
    {CLASS_CAR, MODEL_CAR, {-33, -11.5f, 0}, 0},
    {CLASS_PEDESTRIAN, MODEL_HUMAN, {-8, 2, PAVEMENT_HEIGHT}, 2048},
    {CLASS_OBJECT, MODEL_DOOR, {(DOOR_X0 + DOOR_X1) / 2, HOUSE_Y0, PAVEMENT_HEIGHT}, 0},
};

int Cell_Of(float x, float y) {
    const int column = int((x + 8192.0f) / 64.0f), row = int((y + 8192.0f) / 64.0f);
    return column + 256 * row;
}

bool Is_City_Cell(int cell, int scale) {
    const int column = cell & 255, row = cell >> 8;
    return cell >= 0 && column >= FIRST_COLUMN && column < FIRST_COLUMN + BLOCK_COLUMNS * scale &&
           row >= FIRST_ROW && row < FIRST_ROW + BLOCK_ROWS * scale;
}

// The lamp posts of the city in block order; each block's in LAMPS order.
std::vector<Lamp> City_Lamps(int scale) {
    std::vector<Lamp> lamps;
    for (int by = 0; by < scale; ++by)
        for (int bx = 0; bx < scale; ++bx)
            for (const Lamp& l : LAMPS)
                lamps.push_back({l.x + BLOCK_W * float(bx), l.y + BLOCK_D * float(by)});
    return lamps;
}

// A placement of a cell: positions relative to the cell's origin, in the unsigned fixed form.
Feature_Desc Cell_Placement(uint16_t feature_class, uint16_t model, const Vector3D& world,
                            uint16_t turn, float ox, float oy, uint32_t id) {
    Feature_Desc f;
    f.feature_class = feature_class;
    f.template_number = model;
    f.id = id;
    f.placement.position = {world.x - ox, world.y - oy, world.z};
    f.placement.angles[2] = turn;
    f.placement.form = 0x40;
    return f;
}

void Add_House_Front(City_Builder& b, int cell_index) {
    const float z0 = PAVEMENT_HEIGHT;
    b.Wall(HOUSE_X0, HOUSE_Y0, DOOR_X0, HOUSE_Y0, z0, HOUSE_H, PROPERTY_WALL, TEX_BRICK);
    b.Wall(DOOR_X1, HOUSE_Y0, HOUSE_X1, HOUSE_Y0, z0, HOUSE_H, PROPERTY_WALL, TEX_BRICK);
    b.Wall(DOOR_X0, HOUSE_Y0, DOOR_X1, HOUSE_Y0, z0 + DOOR_H, HOUSE_H, PROPERTY_WALL, TEX_BRICK);
    b.Wall(HOUSE_X1, HOUSE_Y0, HOUSE_X1, HOUSE_Y1, z0, HOUSE_H, PROPERTY_WALL, TEX_BRICK);
    b.Wall(HOUSE_X1, HOUSE_Y1, HOUSE_X0, HOUSE_Y1, z0, HOUSE_H, PROPERTY_WALL, TEX_BRICK);
    b.Wall(HOUSE_X0, HOUSE_Y1, HOUSE_X0, HOUSE_Y0, z0, HOUSE_H, PROPERTY_WALL, TEX_BRICK);
    b.Flat(HOUSE_X0, HOUSE_Y0, HOUSE_X1, HOUSE_Y1, HOUSE_H, true, PROPERTY_WALL, TEX_ROOF);
    const int door =
        b.Wall(DOOR_X0, HOUSE_Y0, DOOR_X1, HOUSE_Y0, z0, z0 + DOOR_H, PROPERTY_PORTAL, 0xFFFF);
    World_Polygon_Desc& p = b.d.polygons[size_t(door)];
    p.explicit_id = true;
    p.id = (uint32_t(cell_index) << 16) + 0x100;
    Portal_Desc record;
    record.flags = 0x02;
    record.polygon_index = uint32_t(door);
    record.target = 1; // the logic location "house"
    record.translation = HOUSE_SHIFT;
    b.d.portal_records.push_back(record);
}

} // namespace

const std::vector<Demo_City_View>& Demo_City_Views() {
    static const std::vector<Demo_City_View> views = {
        {"street_day", {-2, -16, 2.5f}, 2.8f, -0.2f, 12},
        {"street_night", {-2, -16, 2.5f}, 2.8f, -0.2f, 23},
        {"house_door", {-32, 2, 1.4f}, 1.5707963f, 0, 12},
        {"interior", {-36, 28, 1.6f}, -1.15f, -0.1f, 12},
    };
    return views;
}

std::vector<int> Demo_City_Cells(int scale) {
    std::vector<int> cells;
    for (int row = FIRST_ROW; row < FIRST_ROW + BLOCK_ROWS * scale; ++row)
        for (int column = FIRST_COLUMN; column < FIRST_COLUMN + BLOCK_COLUMNS * scale; ++column)
            cells.push_back(column + 256 * row);
    return cells;
}

const std::vector<std::string>& Demo_City_Models() {
    static const std::vector<std::string> models = With_Demo_City_Prop_Models(
        {"Data\\Models\\lamp.tkm", "Data\\Models\\box.tkm", "Data\\Models\\car.tkm",
         "Data\\Models\\human.tkm", "Data\\Models\\door.tkm"});
    return models;
}

World_Geometry_Desc Demo_City_Cell_Desc(int cell_index, int scale) {
    World_Geometry_Desc d;
    City_Builder b{d, {}};
    Add_Mappings(d);
    const float ox = float(cell_index & 255) * 64.0f - 8192.0f;
    const float oy = float(cell_index >> 8) * 64.0f - 8192.0f;
    const int n = int(64 / SQUARE);
    // Ground squares: road at 0, pavement raised, none under the house.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x0 = ox + float(i) * SQUARE, y0 = oy + float(j) * SQUARE;
            const float x1 = x0 + SQUARE, y1 = y0 + SQUARE;
            const float cx = x0 + SQUARE / 2, cy = y0 + SQUARE / 2;
            if (In_House(cx, cy))
                continue;
            const bool road = Is_Road(cx, cy);
            b.Flat(x0, y0, x1, y1, road ? 0.0f : PAVEMENT_HEIGHT, true, PROPERTY_FLOOR,
                   road ? TEX_ASPHALT : TEX_PAVEMENT);
            if (road)
                continue;
            // Kerb faces towards every road square beside this pavement square.
            const float h = PAVEMENT_HEIGHT;
            if (Is_Road(cx, cy - SQUARE))
                b.Wall(x0, y0, x1, y0, 0, h, PROPERTY_KERB, TEX_KERB);
            if (Is_Road(cx, cy + SQUARE))
                b.Wall(x1, y1, x0, y1, 0, h, PROPERTY_KERB, TEX_KERB);
            if (Is_Road(cx - SQUARE, cy))
                b.Wall(x0, y1, x0, y0, 0, h, PROPERTY_KERB, TEX_KERB);
            if (Is_Road(cx + SQUARE, cy))
                b.Wall(x1, y0, x1, y1, 0, h, PROPERTY_KERB, TEX_KERB);
        }
    if (cell_index == DEMO_CITY_HOUSE_CELL)
        Add_House_Front(b, cell_index);

    // Leaf portals on the east and north edges into the neighbours of the city (this cell owns
    // them, east first); the neighbours list them from their side.
    const bool east = Is_City_Cell(cell_index + 1, scale),
               north = Is_City_Cell(cell_index + 256, scale);
    const bool west = Is_City_Cell(cell_index - 1, scale),
               south = Is_City_Cell(cell_index - 256, scale);
    auto edge = [&](std::vector<Vector3D> c, int neighbour) {
        World_Leaf_Portal_Desc p;
        p.plane = b.Plane(c);
        p.vertices = b.Vertices(c);
        p.sides[0] = Leaf_Side(cell_index, 0);
        p.sides[1] = Leaf_Side(neighbour, 0);
        d.portals.push_back(p);
    };
    const float top = CELL_TOP;
    if (east)
        edge({{ox + 64, oy, 0}, {ox + 64, oy + 64, 0}, {ox + 64, oy + 64, top}, {ox + 64, oy, top}},
             cell_index + 1);
    if (north)
        edge({{ox + 64, oy + 64, 0}, {ox, oy + 64, 0}, {ox, oy + 64, top}, {ox + 64, oy + 64, top}},
             cell_index + 256);
    World_Leaf_Desc& leaf = b.Single_Leaf();
    for (size_t i = 0; i < d.portals.size(); ++i)
        leaf.portals.push_back(uint16_t(i));
    if (west) // the west cell's east portal is its first
        leaf.portals.push_back(0x8000);
    if (south) // the south cell's north portal follows its east portal when it has one
        leaf.portals.push_back(uint16_t(0x4000 | (Is_City_Cell(cell_index - 255, scale) ? 1 : 0)));
    if (!d.portal_records.empty())
        leaf.records = {0};

    // Lamp posts and props that stand in this cell; ids count through the whole city.
    uint32_t id = 1;
    for (const Lamp& l : City_Lamps(scale)) {
        if (Cell_Of(l.x, l.y) == cell_index)
            d.placements.push_back(Cell_Placement(CLASS_OBJECT, MODEL_LAMP,
                                                  {l.x, l.y, PAVEMENT_HEIGHT}, 0, ox, oy, id));
        ++id;
    }
    for (const Prop& p : PROPS) {
        if (Cell_Of(p.position.x, p.position.y) == cell_index)
            d.placements.push_back(
                Cell_Placement(p.feature_class, p.model, p.position, p.turn, ox, oy, id));
        ++id;
    }
    Add_Demo_City_Props(d, cell_index, id);
    Add_Demo_City_People(d, cell_index,
                         id + uint32_t(Demo_City_Props().size() + Demo_City_Items().size()));
    return d;
}

World_Geometry_Desc Demo_City_House_Desc() {
    World_Geometry_Desc d;
    City_Builder b{d, {}};
    d.name = "house";
    d.background = "sky";
    Add_Mappings(d);
    const float w = ROOM_W, depth = ROOM_D, h = ROOM_H;
    const float d0 = DOOR_X0 + HOUSE_SHIFT.x, d1 = DOOR_X1 + HOUSE_SHIFT.x;
    b.Flat(0, 0, w, depth, 0, true, PROPERTY_FLOOR, TEX_PARQUET);
    b.Flat(0, 0, w, depth, h, false, PROPERTY_WALL, TEX_PLASTER);
    // Walls face inwards; the south wall holds the door.
    b.Wall(w, 0, d1, 0, 0, h, PROPERTY_WALL, TEX_PLASTER);
    b.Wall(d0, 0, 0, 0, 0, h, PROPERTY_WALL, TEX_PLASTER);
    b.Wall(d1, 0, d0, 0, DOOR_H, h, PROPERTY_WALL, TEX_PLASTER);
    b.Wall(w, depth, w, 0, 0, h, PROPERTY_WALL, TEX_PLASTER);
    b.Wall(0, depth, w, depth, 0, h, PROPERTY_WALL, TEX_PLASTER);
    b.Wall(0, 0, 0, depth, 0, h, PROPERTY_WALL, TEX_PLASTER);
    b.Wall(d1, 0, d0, 0, 0, DOOR_H, PROPERTY_PORTAL, 0xFFFF);
    b.Single_Leaf();
    // Two ceiling lamps.
    for (float x : {w / 4, 3 * w / 4}) {
        World_Light_Desc lamp;
        lamp.position = {x, depth / 2, h - 0.2f};
        lamp.red = CEILING_LAMP_COLOUR[0], lamp.green = CEILING_LAMP_COLOUR[1],
        lamp.blue = CEILING_LAMP_COLOUR[2];
        lamp.range = CEILING_LAMP_RANGE;
        lamp.name = "ceiling lamp";
        d.lights.push_back(lamp);
    }
    Feature_Desc crate;
    crate.feature_class = CLASS_OBJECT;
    crate.id = 1001;
    crate.template_number = MODEL_BOX;
    crate.properties = "Weight=20";
    crate.name = "crate";
    crate.placement.position = {w - 3, depth - 3, DEMO_BOX_HALF_HEIGHT}; // on the parquet
    d.placements.push_back(crate);
    return d;
}

namespace {

Vector3D Towards(const Light_Set_Spec& set) {
    return Vector3D(set.x, set.y, set.z).Normalized();
}
Bake_Omni Omni(const Vector3D& at, const int32_t colour[3], float range) {
    Bake_Omni o;
    o.position = at;
    o.red = float(colour[0]) / 255, o.green = float(colour[1]) / 255,
    o.blue = float(colour[2]) / 255;
    o.range = range;
    return o;
}

// The streets by day: sky light and the sun; at night: a little sky light, the moon and the
// street lamps.
Bake_Lighting Street_Lighting(bool day, int scale) {
    Bake_Lighting l;
    const Light_Set_Spec set = day ? Demo_City_Sun() : Demo_City_Moon();
    l.towards_light = Towards(set);
    const float strength = day ? 0.6f : 0.35f;
    l.directional[0] = set.red / 255 * strength;
    l.directional[1] = set.green / 255 * strength;
    l.directional[2] = set.blue / 255 * strength;
    const float sky[2][3] = {{0.06f, 0.06f, 0.09f}, {0.38f, 0.40f, 0.45f}};
    for (int c = 0; c < 3; ++c)
        l.ambient[c] = sky[day][c];
    if (!day)
        for (const Lamp& lamp : City_Lamps(scale))
            l.omnis.push_back(Omni({lamp.x, lamp.y, PAVEMENT_HEIGHT + LAMP_HEIGHT},
                                   STREET_LAMP_COLOUR, STREET_LAMP_RANGE));
    return l;
}

// The house inside: its ceiling lamps day and night, brighter surroundings by day.
Bake_Lighting House_Lighting(bool day) {
    Bake_Lighting l;
    for (int c = 0; c < 3; ++c)
        l.ambient[c] = day ? 0.3f : 0.08f;
    for (const World_Light_Desc& lamp : Demo_City_House_Desc().lights) {
        const int32_t colour[3] = {lamp.red, lamp.green, lamp.blue};
        l.omnis.push_back(Omni(lamp.position, colour, lamp.range));
    }
    return l;
}

// The records of a geometry's polygons, in polygon order, each lit polygon baked into the atlas.
std::vector<Lightmap_Polygon_Spec> Bake(const World_Geometry_Desc& d, Lightmap_Atlas& atlas,
                                        const Bake_Lighting& day, const Bake_Lighting& night) {
    std::vector<Lightmap_Polygon_Spec> records;
    for (const World_Polygon_Desc& p : d.polygons) {
        if (!Has_Lightmap_Record(p.property))
            continue;
        std::vector<Vector3D> corners;
        for (uint16_t v : p.vertices)
            corners.push_back(d.vertices[v].position);
        records.push_back(atlas.Add(corners, day, night));
    }
    return records;
}

} // namespace

Light_Set_Spec Demo_City_Sun() {
    return Day_Light_Set();
}
Light_Set_Spec Demo_City_Moon() {
    return Night_Light_Set();
}

Demo_City_Build Build_Demo_City(int scale) {
    Demo_City_Build city;
    World_File_Desc& w = city.world;
    w.titles[0] = "Demo";
    w.titles[1] = "City";
    for (const char* name : TEXTURE_NAMES)
        w.textures.push_back({name, 0});
    for (const Lamp& l : City_Lamps(scale)) {
        World_Light_Desc light;
        light.position = {l.x, l.y, PAVEMENT_HEIGHT + LAMP_HEIGHT};
        light.red = STREET_LAMP_COLOUR[0], light.green = STREET_LAMP_COLOUR[1],
        light.blue = STREET_LAMP_COLOUR[2];
        light.range = STREET_LAMP_RANGE;
        light.name = "street lamp";
        w.lights.push_back(light);
    }
    w.models = Demo_City_Models();

    // The cells' lightmaps share the world's set; each cell's records are its lightmap tail.
    Lightmap_Atlas streets;
    const Bake_Lighting street_day = Street_Lighting(true, scale),
                        street_night = Street_Lighting(false, scale);
    for (int c : Demo_City_Cells(scale)) {
        World_Geometry_Desc cell = Demo_City_Cell_Desc(c, scale);
        const std::vector<Lightmap_Polygon_Spec> records =
            Bake(cell, streets, street_day, street_night);
        cell.tail = Cell_Lightmap_Bytes(records, true, uint32_t(records.size()));
        w.cells[c] = Cell_Record_Bytes(cell, c);
    }
    // The house has its own set, behind its record.
    Lightmap_Atlas rooms;
    World_Geometry_Desc house = Demo_City_House_Desc();
    Location_Lightmap_Spec house_lightmaps;
    house_lightmaps.polygons = Bake(house, rooms, House_Lighting(true), House_Lighting(false));
    house_lightmaps.set_bytes = rooms.Set_Bytes();
    house_lightmaps.polygon_count = uint32_t(house.polygons.size());
    house.tail = Location_Lightmap_Bytes(&house_lightmaps, true);
    w.geometries.push_back(Location_Record_Bytes(house));

    // The logic location of the house: its geometry and the door back out into the world.
    Logic_Location_Desc logic;
    logic.name = "house";
    logic.geometry_index = 0;
    Portal_Desc out;
    out.flags = 0x02;
    for (size_t i = 0; i < house.polygons.size(); ++i)
        if (house.polygons[i].property == PROPERTY_PORTAL)
            out.polygon_index = uint32_t(i);
    out.target = 0;
    out.translation = {-HOUSE_SHIFT.x, -HOUSE_SHIFT.y, -HOUSE_SHIFT.z};
    logic.portals.push_back(out);
    w.logic_locations = {Logic_Location_Bytes(Logic_Location_Desc()), Logic_Location_Bytes(logic)};

    // The lightmap block: the sun and the moon, and the world's lightmap textures.
    Lightmap_Block_Spec block;
    block.count_word = uint32_t(w.geometries.size());
    block.day = Demo_City_Sun();
    block.night = Demo_City_Moon();
    block.set_bytes = streets.Set_Bytes();
    w.lightmap_block = Lightmap_Block_Bytes(block);

    city.world_lightmaps = streets.Textures();
    city.house_lightmaps = rooms.Textures();
    return city;
}

World_File_Desc Demo_City_Desc(int scale) {
    return Build_Demo_City(scale).world;
}

Tkm_Model Demo_Lamp_Model() {
    Tkm_Model m;
    m.textures = {"lamp.mt"};
    Tkm_Node pole;
    pole.name = "lamp post";
    pole.hull = true;
    // The pole as a stack of thin boxes, the head a larger one at the top.
    auto add = [&pole](const Tkm_Mesh& box) {
        const uint16_t base = uint16_t(pole.mesh.points.size());
        pole.mesh.points.insert(pole.mesh.points.end(), box.points.begin(), box.points.end());
        for (Tkm_Triangle t : box.triangles) {
            for (uint16_t& v : t.v)
                v = uint16_t(v + base);
            pole.mesh.triangles.push_back(t);
        }
    };
    constexpr float r = 0.08f;
    for (float z = r; z < LAMP_HEIGHT - 0.3f; z += 2 * r)
        add(Box_Mesh(r, {0, 0, z}));
    add(Box_Mesh(0.25f, {0, 0, LAMP_HEIGHT}));
    m.nodes.push_back(pole);
    return m;
}

namespace {

bool Write_File(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        error = "can't write " + path;
    return bool(out);
}

// 64 x 64 RGB565 texels of the world textures, a pattern each.
uint16_t Rgb565(int r, int g, int b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
using Texel_Function = uint16_t (*)(int, int, int);
const Texel_Function TEXELS[] = {
    nullptr,
    [](int, int x, int y) { return Rgb565(60 + (x * 7 + y * 13) % 16, 60, 64); }, // asphalt
    [](int, int x, int y) {
        return (x % 32 == 0 || y % 32 == 0) ? Rgb565(90, 90, 90) : Rgb565(150, 145, 135);
    }, // pavement slabs
    [](int, int x, int) { return x % 16 < 8 ? Rgb565(200, 200, 200) : Rgb565(170, 170, 170); },
    [](int, int x, int y) {
        const int row = y / 8, shift = row % 2 ? 8 : 0;
        return (y % 8 == 0 || (x + shift) % 16 == 0) ? Rgb565(180, 170, 160) : Rgb565(150, 60, 40);
    }, // brick
    [](int, int, int y) { return y % 8 < 2 ? Rgb565(70, 40, 30) : Rgb565(110, 55, 40); },
    [](int, int x, int y) {
        return (x / 8 + y / 32) % 2 ? Rgb565(150, 100, 50) : Rgb565(130, 85, 40);
    },
    [](int, int, int) { return Rgb565(220, 215, 200); }, // plaster
};

} // namespace

bool Write_Demo_City(const std::string& root, std::string& error, int scale) {
    std::error_code ec;
    std::filesystem::create_directories(root + "/data/models", ec);
    std::filesystem::create_directories(root + "/data/textures", ec);
    std::filesystem::create_directories(root + "/" + DEMO_CITY_LIGHTMAP_FOLDER, ec);
    const Demo_City_Build city = Build_Demo_City(scale);
    if (!Write_File(root + "/" + DEMO_CITY_FILE, World_File_Bytes(city.world), error) ||
        !Write_File(root + "/data/models/lamp.tkm", Tkm_Bytes(Demo_Lamp_Model()), error))
        return false;
    for (size_t i = 1; i < sizeof TEXTURE_NAMES / sizeof TEXTURE_NAMES[0]; ++i)
        if (!Write_File(root + "/data/textures/" + TEXTURE_NAMES[i] + ".mt",
                        Mt_File_Bytes(Make_Mt_Texture(64, 64, 1, 0, TEXELS[i])), error))
            return false;
    // The lightmap textures under "LightPath": the world's and the house's (location 0).
    auto write_set = [&](const std::vector<Mt_Texture>& textures, const char* pattern) {
        char name[64];
        for (size_t i = 0; i < textures.size(); ++i) {
            std::snprintf(name, sizeof name, pattern, int(i));
            if (!Write_File(root + "/" + DEMO_CITY_LIGHTMAP_FOLDER + "/" + name,
                            Mt_File_Bytes(textures[i]), error))
                return false;
        }
        return true;
    };
    if (!write_set(city.world_lightmaps, "lm_world_%d.mt") ||
        !write_set(city.house_lightmaps, "lm_0_%d.mt"))
        return false;
    // "no.mt" is the texture manager's fallback for a name it cannot load (the untextured
    // entry 0 of the world's texture list among them): a plain grey one.
    return Write_File(root + "/data/textures/lamp.mt",
                      Mt_File_Bytes(Make_Mt_Texture(8, 8, 1, 0, TEXELS[TEX_PLASTER])), error) &&
           Write_File(root + "/data/textures/no.mt",
                      Mt_File_Bytes(Make_Mt_Texture(
                          8, 8, 1, 0, [](int, int, int) { return Rgb565(128, 128, 128); })),
                      error);
}

} // namespace writers
