// The demo city built from the district's table by the world writer (see demo_city.h and
// demo_district.h for its plan).
#include "writers/demo_city.h"

#include "sys/random.h"
#include "writers/demo_ai_world.h"
#include "writers/demo_city_props.h"
#include "writers/demo_models.h"
#include "writers/demo_tables.h"
#include "writers/demo_textures.h"
#include "writers/mesh_builder.h"
#include "writers/texture_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace writers {

namespace {

// Model list entries of the older demo (placements count from 1).
enum : uint16_t { MODEL_LAMP = 1, MODEL_BOX, MODEL_CAR, MODEL_HUMAN, MODEL_DOOR };

// Placement classes of the world file: a physical object, a pedestrian, a car.
enum : uint16_t { CLASS_OBJECT = 1, CLASS_PEDESTRIAN = 3, CLASS_CAR = 4 };

// Polygon property words. A textured surface of the city repeats its texture along both axes
// of its mapping (bit 0x20: u neither clamped nor mirrored, bit 0x80 the same for v; without
// them the loader gives the polygon the clamping address flags). A kerb face is also two-sided;
// water is two-sided and drawn in the sorted pass (0x200); a portal polygon has no texture.
constexpr uint16_t PROPERTY_REPEAT = 0x00A0;
constexpr uint16_t PROPERTY_FLOOR = PROPERTY_REPEAT, PROPERTY_WALL = PROPERTY_REPEAT,
                   PROPERTY_KERB = 0x0008 | PROPERTY_REPEAT, PROPERTY_PORTAL = 0x0001,
                   PROPERTY_WATER = 0x0200 | PROPERTY_REPEAT;

// Mapping flags: the plane the texture is projected from.
constexpr uint8_t MAP_YZ = 0, MAP_XZ = 1, MAP_XY = 2;

constexpr float CELL = 64;
// The open air of a cell reaches this high: the links between neighbouring cells are the whole
// faces their columns share, so that a view from above the roofs passes into the next cell.
constexpr float CELL_TOP = 256;
// Ground rectangles and wall pieces are at most this long (a lightmap tile covers one).
constexpr int PIECE = 16;
constexpr float PAVEMENT_HEIGHT = DISTRICT_WALKWAY_Z;
constexpr float LAMP_HEIGHT = 5.8f; // the light of a lamp post, above the pavement
// The street lamps' and the interiors' ceiling lamps' light: colour (0..255) and range.
const int32_t STREET_LAMP_COLOUR[3] = {255, 220, 160};
constexpr float STREET_LAMP_RANGE = 16;
const int32_t CEILING_LAMP_COLOUR[3] = {255, 235, 190};
constexpr float CEILING_LAMP_RANGE = 10;
// The district's copies in a larger city lie this far apart.
constexpr float COPY_STEP = CELL * DEMO_CITY_COLUMNS;
// Facades: the bay and floor a texture repeat covers; the parapet above the roof.
constexpr float BAY = 4, ROOF_PARAPET = 0.5f;
// Ceilings of the interiors lie this far below the floor above (the slab).
constexpr float SLAB = 0.2f;

float Cell_X(int cell) {
    return float(cell & 255) * CELL - 8192.0f;
}
float Cell_Y(int cell) {
    return float(cell >> 8) * CELL - 8192.0f;
}
int Cell_Of(float x, float y) {
    const int column = int(std::floor((x + 8192.0f) / CELL)),
              row = int(std::floor((y + 8192.0f) / CELL));
    return column + 256 * row;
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
    // The record's mapping of these values (one entry for equal mappings).
    uint16_t Mapping(uint8_t flags, float a, float b, float c, float e, float u_offset,
                     float v_offset) {
        const World_Mapping_Desc m{flags, u_offset, v_offset, a, b, c, e};
        for (size_t i = 0; i < d.mappings.size(); ++i) {
            const World_Mapping_Desc& o = d.mappings[i];
            if (o.flags == m.flags && o.u_offset == m.u_offset && o.v_offset == m.v_offset &&
                o.a == m.a && o.b == m.b && o.c == m.c && o.e == m.e)
                return uint16_t(i);
        }
        d.mappings.push_back(m);
        return uint16_t(d.mappings.size() - 1);
    }
    // Ground (x-y) repeating every `repeat` units; walls along x or along y repeating every
    // `repeat`, their texture's top at height `top`.
    uint16_t Ground_Mapping(float repeat) {
        return Mapping(MAP_XY, 1 / repeat, 0, 0, 1 / repeat, 0, 0);
    }
    uint16_t Wall_Mapping(bool along_x, float across, float up, float u_origin, float top) {
        return along_x ? Mapping(MAP_XZ, 1 / across, 0, 0, -1 / up, -u_origin / across, top / up)
                       : Mapping(MAP_YZ, 1 / across, 0, 0, -1 / up, -u_origin / across, top / up);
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
             uint16_t texture, int mapping) {
        return Polygon({{ax, ay, z0}, {bx, by, z0}, {bx, by, z1}, {ax, ay, z1}}, property, texture,
                       mapping);
    }
    // A horizontal rectangle facing up (or down).
    int Flat(float x0, float y0, float x1, float y1, float z, bool up, uint16_t property,
             uint16_t texture, int mapping) {
        if (up)
            return Polygon({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, property, texture,
                           mapping);
        return Polygon({{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}}, property, texture,
                       mapping);
    }
    // The five visible faces of a box standing on z0 (no bottom).
    void Block(float x0, float y0, float z0, float x1, float y1, float z1, uint16_t texture) {
        const uint16_t ground = Ground_Mapping(2), along_x = Wall_Mapping(true, 2, 2, 0, z1),
                       along_y = Wall_Mapping(false, 2, 2, 0, z1);
        Flat(x0, y0, x1, y1, z1, true, PROPERTY_FLOOR, texture, ground);
        Wall(x0, y0, x1, y0, z0, z1, PROPERTY_WALL, texture, along_x);
        Wall(x1, y0, x1, y1, z0, z1, PROPERTY_WALL, texture, along_y);
        Wall(x1, y1, x0, y1, z0, z1, PROPERTY_WALL, texture, along_x);
        Wall(x0, y1, x0, y0, z0, z1, PROPERTY_WALL, texture, along_y);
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

// Rectangles of equal keys over an nx x ny grid, greedily merged (rows first), at most `most`
// squares a side; key -1 is left empty.
struct Grid_Rect {
    int i0, j0, i1, j1, key;
};
std::vector<Grid_Rect> Merge_Rects(int nx, int ny, const std::function<int(int, int)>& key,
                                   int most) {
    std::vector<int> keys(size_t(nx) * size_t(ny));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            keys[size_t(j) * size_t(nx) + size_t(i)] = key(i, j);
    std::vector<bool> done(keys.size(), false);
    const auto at = [&](int i, int j) { return size_t(j) * size_t(nx) + size_t(i); };
    std::vector<Grid_Rect> out;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int k = keys[at(i, j)];
            if (k < 0 || done[at(i, j)])
                continue;
            int i1 = i + 1;
            while (i1 < nx && i1 - i < most && keys[at(i1, j)] == k && !done[at(i1, j)])
                ++i1;
            int j1 = j + 1;
            const auto row_fits = [&](int row) {
                for (int x = i; x < i1; ++x)
                    if (keys[at(x, row)] != k || done[at(x, row)])
                        return false;
                return true;
            };
            while (j1 < ny && j1 - j < most && row_fits(j1))
                ++j1;
            for (int y = j; y < j1; ++y)
                for (int x = i; x < i1; ++x)
                    done[at(x, y)] = true;
            out.push_back({i, j, i1, j1, k});
        }
    return out;
}

// Pieces [a, b) of a span split at multiples of `step`.
std::vector<std::pair<float, float>> Pieces(float a, float b, float step) {
    std::vector<std::pair<float, float>> out;
    float s = a;
    while (s < b - 1e-4f) {
        const float next = std::min(b, (std::floor(s / step + 1e-4f) + 1) * step);
        out.push_back({s, next});
        s = next;
    }
    return out;
}

// The pieces [a, c) of a span split at multiples of `step`, with a hole [h0, h1) (a door) kept
// whole as a piece of its own.
struct Span_Piece {
    float a, c;
    bool hole;
};
std::vector<Span_Piece> Pieces_With_Hole(float a, float b, float step, float h0, float h1,
                                         bool has_hole) {
    std::vector<float> cuts = {a, b};
    for (float s = (std::floor(a / step + 1e-4f) + 1) * step; s < b - 1e-4f; s += step)
        if (!has_hole || s <= h0 || s >= h1)
            cuts.push_back(s);
    if (has_hole)
        cuts.insert(cuts.end(), {h0, h1});
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end(),
                           [](float x, float y) { return std::fabs(x - y) < 1e-4f; }),
               cuts.end());
    std::vector<Span_Piece> out;
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
        out.push_back(
            {cuts[i], cuts[i + 1], has_hole && cuts[i] >= h0 - 1e-4f && cuts[i + 1] <= h1 + 1e-4f});
    return out;
}

// ---- what stands in the city ----

struct Lamp {
    float x, y;
};

// A prop of the older demo placed in a cell: class, model, position (world units), turn about z.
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
};

// The copy of the district a cell belongs to (0, 0 the first), and its offset.
struct Copy {
    int bx = 0, by = 0;
    float dx = 0, dy = 0;
    bool First() const { return bx == 0 && by == 0; }
};
Copy Copy_Of(int cell) {
    Copy c;
    c.bx = ((cell & 255) - DEMO_CITY_FIRST_COLUMN) / DEMO_CITY_COLUMNS;
    c.by = ((cell >> 8) - DEMO_CITY_FIRST_ROW) / DEMO_CITY_ROWS;
    c.dx = COPY_STEP * float(c.bx), c.dy = COPY_STEP * float(c.by);
    return c;
}

bool Is_City_Cell(int cell, int scale) {
    const int column = cell & 255, row = cell >> 8;
    return cell >= 0 && column >= DEMO_CITY_FIRST_COLUMN &&
           column < DEMO_CITY_FIRST_COLUMN + DEMO_CITY_COLUMNS * scale &&
           row >= DEMO_CITY_FIRST_ROW && row < DEMO_CITY_FIRST_ROW + DEMO_CITY_ROWS * scale;
}

// The lamp posts of the city in copy order; each copy's in the table's order.
std::vector<Lamp> City_Lamps(int scale) {
    std::vector<Lamp> lamps;
    for (int by = 0; by < scale; ++by)
        for (int bx = 0; bx < scale; ++bx)
            for (const District_Lamp& l : District_Lamps())
                lamps.push_back({l.x + COPY_STEP * float(bx), l.y + COPY_STEP * float(by)});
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

uint16_t Model_Number(const std::string& entry) {
    return Name_Number(Demo_City_Models(), entry);
}

// ---- the ground ----

// The texture and mapping of a ground square: its surface, and the street, crossing or bay
// row it belongs to (-1 none).
struct Ground_Style {
    District_Surface surface = SURFACE_NONE;
    int owner = -1;
    bool operator==(const Ground_Style& o) const {
        return surface == o.surface && owner == o.owner;
    }
};

Ground_Style Ground_At(float x, float y) {
    Ground_Style g;
    g.surface = District_Surface_At(x, y);
    if (g.surface == SURFACE_ROAD) {
        const District_Street* s = District_Street_At(x, y);
        g.owner = int(s - District_Streets().data());
    } else if (g.surface == SURFACE_CROSSING) {
        const std::vector<District_Crossing>& crossings = District_Crossings();
        for (size_t i = 0; i < crossings.size(); ++i) {
            const District_Crossing& c = crossings[i];
            if (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1)
                g.owner = int(i);
        }
    } else if (g.surface == SURFACE_BAYS) {
        const std::vector<District_Area>& areas = District_Areas();
        for (size_t i = 0; i < areas.size(); ++i) {
            const District_Area& a = areas[i];
            if (a.surface == SURFACE_BAYS && x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1)
                g.owner = int(i);
        }
    }
    return g;
}

uint16_t Texture(const char* name) {
    return Demo_World_Texture(name);
}

// The texture and mapping of a ground style in a record (positions in the record's frame:
// the district's own moved by dx, dy).
std::pair<uint16_t, uint16_t> Ground_Look(City_Builder& b, const Ground_Style& g, float dx,
                                          float dy) {
    switch (g.surface) {
    case SURFACE_ROAD: {
        const District_Street& s = District_Streets()[size_t(g.owner)];
        const float w = s.Width(), edge = s.centre - w / 2 + (s.east_west ? dy : dx);
        const uint16_t texture = Texture(s.lanes >= 4 ? "road4" : "road2");
        // The texture spans the carriageway across (v) and as far along it (u).
        const uint16_t m = s.east_west ? b.Mapping(MAP_XY, 1 / w, 0, 0, 1 / w, 0, -edge / w)
                                       : b.Mapping(MAP_XY, 0, 1 / w, 1 / w, 0, 0, -edge / w);
        return {texture, m};
    }
    case SURFACE_CROSSING: {
        const District_Crossing& c = District_Crossings()[size_t(g.owner)];
        const bool east_west = Find_District_Street(c.street)->east_west;
        // Stripes along the street, one a metre across it.
        const uint16_t m = east_west ? b.Mapping(MAP_XY, 0.25f, 0, 0, 0.25f, 0, 0)
                                     : b.Mapping(MAP_XY, 0, 0.25f, 0.25f, 0, 0, 0);
        return {Texture("crossing"), m};
    }
    case SURFACE_BAYS: {
        const District_Area& a = District_Areas()[size_t(g.owner)];
        const float x0 = a.x0 + dx, y0 = a.y0 + dy;
        // Four bays of 2.5 m along x to a repeat, the row's depth across.
        return {Texture("bays"),
                b.Mapping(MAP_XY, 0.1f, 0, 0, 1 / (a.y1 - a.y0), -x0 * 0.1f, -y0 / (a.y1 - a.y0))};
    }
    case SURFACE_JUNCTION:
    case SURFACE_LOT:
    case SURFACE_DRIVEWAY:
        return {Texture("asphalt"), b.Ground_Mapping(8)};
    case SURFACE_PLAZA:
        return {Texture("plaza"), b.Ground_Mapping(4)};
    case SURFACE_LAWN:
        return {Texture("grass"), b.Ground_Mapping(4)};
    case SURFACE_PATH:
        return {Texture("gravel"), b.Ground_Mapping(4)};
    case SURFACE_PROMENADE:
        return {Texture("boards"), b.Ground_Mapping(4)};
    case SURFACE_SEABED:
        return {Texture("seabed"), b.Ground_Mapping(8)};
    default:
        return {Texture("pavement"), b.Ground_Mapping(4)};
    }
}

// The ground, the water, the kerbs and the quay's wall of a cell: 1 m squares classified at
// their centres, merged into rectangles; a wall wherever a square's neighbour (in this cell or
// the next) stands higher, facing this square.
void Add_Ground(City_Builder& b, float ox, float oy, const Copy& copy) {
    const int n = int(CELL);
    std::vector<Ground_Style> styles;
    std::vector<Ground_Style> keys; // the distinct styles, by key
    const auto style_at = [&](int i, int j) {
        return Ground_At(ox - copy.dx + float(i) + 0.5f, oy - copy.dy + float(j) + 0.5f);
    };
    std::vector<int> key_of(size_t(n) * size_t(n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const Ground_Style g = style_at(i, j);
            int k = -1;
            if (g.surface != SURFACE_NONE) {
                const auto it = std::find(keys.begin(), keys.end(), g);
                k = int(it - keys.begin());
                if (it == keys.end())
                    keys.push_back(g);
            }
            key_of[size_t(j) * size_t(n) + size_t(i)] = k;
        }
    const auto key = [&](int i, int j) { return key_of[size_t(j) * size_t(n) + size_t(i)]; };
    for (const Grid_Rect& r : Merge_Rects(n, n, key, PIECE)) {
        const Ground_Style& g = keys[size_t(r.key)];
        const auto [texture, mapping] = Ground_Look(b, g, copy.dx, copy.dy);
        b.Flat(ox + float(r.i0), oy + float(r.j0), ox + float(r.i1), oy + float(r.j1),
               District_Surface_Z(g.surface), true, PROPERTY_FLOOR, texture, mapping);
    }
    // The harbour's water over its bed.
    const auto water = [&](int i, int j) {
        const int k = key(i, j);
        return k >= 0 && keys[size_t(k)].surface == SURFACE_SEABED ? 0 : -1;
    };
    for (const Grid_Rect& r : Merge_Rects(n, n, water, PIECE))
        b.Flat(ox + float(r.i0), oy + float(r.j0), ox + float(r.i1), oy + float(r.j1),
               DISTRICT_WATER_Z, true, PROPERTY_WATER, Texture("water"), b.Ground_Mapping(8));

    // Walls: for each side (0 -y, 1 +x, 2 +y, 3 -x) the unit edges where the neighbour is
    // higher, merged along the edge's line.
    struct Edge {
        int line, from, to;
        float z0, z1;
        uint16_t texture;
    };
    const int di[4] = {0, 1, 0, -1}, dj[4] = {-1, 0, 1, 0};
    for (int side = 0; side < 4; ++side) {
        std::vector<Edge> edges;
        const bool along_x = side == 0 || side == 2;
        for (int line = 0; line < n; ++line)
            for (int s = 0; s < n; ++s) {
                const int i = along_x ? s : line, j = along_x ? line : s;
                const int k = key(i, j);
                if (k < 0)
                    continue;
                const Ground_Style here = keys[size_t(k)];
                const int ni = i + di[side], nj = j + dj[side];
                const Ground_Style there =
                    ni >= 0 && nj >= 0 && ni < n && nj < n
                        ? (key(ni, nj) < 0 ? Ground_Style{} : keys[size_t(key(ni, nj))])
                        : style_at(ni, nj);
                if (there.surface == SURFACE_NONE)
                    continue;
                const float z0 = District_Surface_Z(here.surface),
                            z1 = District_Surface_Z(there.surface);
                if (z1 <= z0)
                    continue;
                const bool quay = here.surface == SURFACE_SEABED;
                const float top = quay ? z1 + DISTRICT_PARAPET_HEIGHT : z1;
                const uint16_t texture = Texture(quay ? "quay" : "kerb");
                if (!edges.empty() && edges.back().line == line && edges.back().to == s &&
                    edges.back().z0 == z0 && edges.back().z1 == top &&
                    edges.back().texture == texture && s - edges.back().from < PIECE)
                    edges.back().to = s + 1;
                else
                    edges.push_back({line, s, s + 1, z0, top, texture});
            }
        for (const Edge& e : edges) {
            // The edge lies on the square's side towards its neighbour, the wall facing the
            // square.
            const float line = float(e.line + (side == 1 || side == 2 ? 1 : 0));
            const float a = float(e.from), c = float(e.to);
            const uint16_t property = e.texture == Texture("kerb") ? PROPERTY_KERB : PROPERTY_WALL;
            const uint16_t m = b.Wall_Mapping(along_x, 4, 4, 0, e.z1);
            switch (side) {
            case 0: // the neighbour to the south: the wall at y = line, facing north
                b.Wall(ox + c, oy + line, ox + a, oy + line, e.z0, e.z1, property, e.texture, m);
                break;
            case 2: // to the north, facing south
                b.Wall(ox + a, oy + line, ox + c, oy + line, e.z0, e.z1, property, e.texture, m);
                break;
            case 1: // to the east, facing west
                b.Wall(ox + line, oy + c, ox + line, oy + a, e.z0, e.z1, property, e.texture, m);
                break;
            default: // to the west, facing east
                b.Wall(ox + line, oy + a, ox + line, oy + c, e.z0, e.z1, property, e.texture, m);
                break;
            }
        }
    }
    // The parapet along the quay: its top and its face towards the promenade (its face towards
    // the water is the quay's wall), and its two ends.
    const float y0 = DISTRICT_QUAY_Y + copy.dy, y1 = y0 + DISTRICT_PARAPET_THICKNESS;
    const float z0 = DISTRICT_WALKWAY_Z, z1 = z0 + DISTRICT_PARAPET_HEIGHT;
    if (y0 >= oy && y0 < oy + CELL) {
        const uint16_t quay = Texture("quay"), m = b.Wall_Mapping(true, 4, 4, 0, z1);
        for (const auto& [a, c] : Pieces(std::max(ox, DISTRICT_X0 + copy.dx),
                                         std::min(ox + CELL, DISTRICT_X1 + copy.dx), PIECE)) {
            b.Flat(a, y0, c, y1, z1, true, PROPERTY_WALL, quay, b.Ground_Mapping(4));
            b.Wall(c, y1, a, y1, z0, z1, PROPERTY_WALL, quay, m);
        }
        const uint16_t end = b.Wall_Mapping(false, 4, 4, 0, z1);
        if (DISTRICT_X0 + copy.dx >= ox && DISTRICT_X0 + copy.dx < ox + CELL)
            b.Wall(DISTRICT_X0 + copy.dx, y1, DISTRICT_X0 + copy.dx, y0, z0, z1, PROPERTY_WALL,
                   quay, end);
        if (DISTRICT_X1 + copy.dx > ox && DISTRICT_X1 + copy.dx <= ox + CELL)
            b.Wall(DISTRICT_X1 + copy.dx, y0, DISTRICT_X1 + copy.dx, y1, z0, z1, PROPERTY_WALL,
                   quay, end);
    }
}

// ---- the buildings ----

// A facade: its start and end corners (running with the building on its left, so that it faces
// out), its outward normal and the side it is.
struct Facade_Side {
    District_Side side;
    float ax, ay, bx, by;
    Vector3D normal;
};
std::vector<Facade_Side> Sides_Of(const District_Building& b, float dx, float dy) {
    const float x0 = b.x0 + dx, y0 = b.y0 + dy, x1 = b.x1 + dx, y1 = b.y1 + dy;
    return {{SIDE_SOUTH, x0, y0, x1, y0, {0, -1, 0}},
            {SIDE_EAST, x1, y0, x1, y1, {1, 0, 0}},
            {SIDE_NORTH, x1, y1, x0, y1, {0, 1, 0}},
            {SIDE_WEST, x0, y1, x0, y0, {-1, 0, 0}}};
}
// The turn about z of a window facing out of a side (the window faces -y unturned).
uint16_t Side_Turn(District_Side side) {
    static const uint16_t turns[4] = {0, 2048, 4096, 6144};
    return turns[side];
}

// The door of a side of a building, or null.
const District_Door* Door_In(const District_Building& b, District_Side side) {
    for (const District_Door& d : District_Doors())
        if (d.side == side && std::string(d.building) == b.name)
            return &d;
    return nullptr;
}

// Lit window placements: the model and where its centre stands above the floor's base.
constexpr uint8_t WINDOW_FLOOR = 0, WINDOW_SHOP = 1;
constexpr float WINDOW_CENTRE = DISTRICT_FLOOR_HEIGHT - 1.35f, SHOP_WINDOW_CENTRE = 1.45f;
constexpr float WINDOW_HALF_WIDTH = 1.0f, WINDOW_HALF_HEIGHT = 0.75f, SHOP_HALF_HEIGHT = 1.15f;
constexpr float WINDOW_OUT = 0.03f; // in front of the facade

void Add_Window(World_Geometry_Desc& d, uint8_t model, const Vector3D& at, District_Side side,
                float ox, float oy) {
    World_Window_Desc w;
    w.model = model;
    w.placement.position = {at.x - ox, at.y - oy, at.z};
    w.placement.angles[0] = 2048; // stood up: the quad's +z normal turns to -y
    w.placement.angles[2] = Side_Turn(side);
    w.placement.form = 0x40;
    d.windows.push_back(w);
}

struct Door_Portal {
    int polygon;
    const District_Door* door;
};

void Add_Building(City_Builder& b, const District_Building& building, size_t index, uint32_t seed,
                  float ox, float oy, const Copy& copy, std::vector<Door_Portal>& portals) {
    const District_Building_Choice choice = Choose_District_Building(index, seed);
    const float base = DISTRICT_WALKWAY_Z, top = District_Building_Top(choice.floors);
    const float ground_top = base + DISTRICT_FLOOR_HEIGHT;
    const uint16_t wall =
        Texture(Facade_Texture_Name("wall", building.facade, choice.shade).c_str());
    const char* front_kind = building.front == FRONT_SHOP    ? "shop"
                             : building.front == FRONT_LOBBY ? "lobby"
                                                             : "wall";
    const uint16_t front =
        Texture(Facade_Texture_Name(front_kind, building.facade, choice.shade).c_str());
    const auto in_cell = [&](float x, float y) {
        return x >= ox && x < ox + CELL && y >= oy && y < oy + CELL;
    };
    for (const Facade_Side& f : Sides_Of(building, copy.dx, copy.dy)) {
        const bool along_x = f.side == SIDE_SOUTH || f.side == SIDE_NORTH;
        const float s0 = along_x ? std::min(f.ax, f.bx) : std::min(f.ay, f.by);
        const float s1 = along_x ? std::max(f.ax, f.bx) : std::max(f.ay, f.by);
        const float line = along_x ? f.ay : f.ax;
        const bool forward = along_x ? f.bx > f.ax : f.by > f.ay;
        const uint16_t m = b.Wall_Mapping(along_x, BAY, DISTRICT_FLOOR_HEIGHT, s0, top);
        const uint16_t inner = b.Wall_Mapping(along_x, 4, 4, 0, top + ROOF_PARAPET);
        const District_Door* door = copy.First() ? Door_In(building, f.side) : nullptr;
        const float door_a =
            door ? door->centre + (along_x ? copy.dx : copy.dy) - door->width / 2 : 0;
        const float door_c = door ? door_a + door->width : 0;
        // A wall piece [a, c) along the side from z0 to z1, facing out (or in).
        const auto piece = [&](float a, float c, float z0, float z1, uint16_t texture,
                               uint16_t mapping, bool out, uint16_t property = PROPERTY_WALL) {
            const float pa = forward == out ? a : c, pc = forward == out ? c : a;
            const float ax = along_x ? pa : line, ay = along_x ? line : pa;
            const float cx = along_x ? pc : line, cy = along_x ? line : pc;
            return b.Wall(ax, ay, cx, cy, z0, z1, property, texture, mapping);
        };
        const auto outward_in_cell = [&](float along) {
            const Vector3D probe = along_x ? Vector3D(along, line, 0) : Vector3D(line, along, 0);
            return in_cell(probe.x + f.normal.x * 0.01f, probe.y + f.normal.y * 0.01f);
        };
        for (const Span_Piece& p : Pieces_With_Hole(s0, s1, PIECE, door_a, door_c, door)) {
            const float a = p.a, c = p.c;
            if (!outward_in_cell((a + c) / 2))
                continue;
            // The ground floor: over the door its lintel, in the doorway its portal.
            if (p.hole) {
                piece(a, c, base + door->height, ground_top, front, m, true);
                const int portal =
                    piece(a, c, base, base + door->height, 0xFFFF, 0xFFFF, true, PROPERTY_PORTAL);
                portals.push_back({portal, door});
            } else {
                piece(a, c, base, ground_top, front, m, true);
            }
            piece(a, c, ground_top, std::max(top, ground_top) + ROOF_PARAPET, wall, m, true);
            piece(a, c, top, top + ROOF_PARAPET, Texture("roof"), inner, false);
        }
        // The lit windows of its bays.
        for (float bay = s0; bay + BAY <= s1 + 1e-3f; bay += BAY) {
            const float centre = bay + BAY / 2;
            if (!outward_in_cell(centre))
                continue;
            for (int floor = 0; floor < choice.floors; ++floor) {
                const bool shop = floor == 0 && building.front != FRONT_WINDOWS;
                const float z = base + DISTRICT_FLOOR_HEIGHT * float(floor) +
                                (shop ? SHOP_WINDOW_CENTRE : WINDOW_CENTRE);
                const float out =
                    line + (f.side == SIDE_SOUTH || f.side == SIDE_WEST ? -WINDOW_OUT : WINDOW_OUT);
                const Vector3D at = along_x ? Vector3D(centre, out, z) : Vector3D(out, centre, z);
                Add_Window(b.d, shop ? WINDOW_SHOP : WINDOW_FLOOR, at, f.side, ox, oy);
            }
        }
    }
    // The roof, in pieces of the same grid.
    const uint16_t roof = Texture("roof"), roof_mapping = b.Ground_Mapping(4);
    for (const auto& [x0, x1] : Pieces(building.x0 + copy.dx, building.x1 + copy.dx, PIECE))
        for (const auto& [y0, y1] : Pieces(building.y0 + copy.dy, building.y1 + copy.dy, PIECE))
            if (in_cell((x0 + x1) / 2, (y0 + y1) / 2))
                b.Flat(x0, y0, x1, y1, top, true, PROPERTY_WALL, roof, roof_mapping);
}

// The door models standing in the doorways: the house's first.
struct Door_Model_Place {
    Vector3D at;
    uint16_t turn;
};
Door_Model_Place Door_Place(const District_Door& door) {
    const District_Building& b = *Find_District_Building(door.building);
    switch (door.side) {
    case SIDE_SOUTH:
        return {{door.centre, b.y0, DISTRICT_WALKWAY_Z}, 0};
    case SIDE_NORTH:
        return {{door.centre, b.y1, DISTRICT_WALKWAY_Z}, 4096};
    case SIDE_EAST:
        return {{b.x1, door.centre, DISTRICT_WALKWAY_Z}, 2048};
    default:
        return {{b.x0, door.centre, DISTRICT_WALKWAY_Z}, 6144};
    }
}

} // namespace

const std::vector<Demo_City_View>& Demo_City_Views() {
    static const std::vector<Demo_City_View> views = [] {
        std::vector<Demo_City_View> list;
        for (const District_Pose& p : District_Poses())
            if (!*p.location && !*p.subject)
                list.push_back({p.name, {p.eye.x, p.eye.y, p.eye.z}, p.heading, p.pitch, p.hours});
        list.push_back({"interior", {-36, 28, 1.6f}, -1.15f, -0.1f, 12});
        return list;
    }();
    return views;
}

std::vector<int> Demo_City_Cells(int scale) {
    std::vector<int> cells;
    for (int row = DEMO_CITY_FIRST_ROW; row < DEMO_CITY_FIRST_ROW + DEMO_CITY_ROWS * scale; ++row)
        for (int column = DEMO_CITY_FIRST_COLUMN;
             column < DEMO_CITY_FIRST_COLUMN + DEMO_CITY_COLUMNS * scale; ++column)
            cells.push_back(column + 256 * row);
    return cells;
}

const std::vector<std::string>& Demo_City_Models() {
    static const std::vector<std::string> models = [] {
        std::vector<std::string> list = With_Demo_City_Prop_Models(
            {"Data\\Models\\lamp.tkm", "Data\\Models\\box.tkm", "Data\\Models\\car.tkm",
             "Data\\Models\\human.tkm", "Data\\Models\\door.tkm"});
        for (const District_Placement& p : District_Placements())
            if (std::find(list.begin(), list.end(), p.model) == list.end())
                list.push_back(p.model);
        for (int v = 0; v < DISTRICT_TREE_VARIANTS; ++v)
            if (std::find(list.begin(), list.end(), District_Tree_Model(v)) == list.end())
                list.push_back(District_Tree_Model(v));
        list.push_back(DISTRICT_SIGNAL_MODEL);
        list.push_back(DEMO_CITY_ELEVATOR_MODEL);
        list.push_back(DEMO_CITY_ELEVATOR_DOOR_MODEL);
        list.push_back(DEMO_GARAGE_MODEL);
        return list;
    }();
    return models;
}

const std::vector<std::string>& Demo_City_Window_Models() {
    static const std::vector<std::string> models = {"Data\\Models\\window_lit.tkm",
                                                    "Data\\Models\\shop_lit.tkm"};
    return models;
}

uint32_t Demo_City_Location(const std::string& name) {
    const std::vector<District_Interior>& interiors = District_Interiors();
    for (size_t i = 0; i < interiors.size(); ++i)
        if (name == interiors[i].location)
            return uint32_t(i + 1);
    return 0;
}

World_Geometry_Desc Demo_City_Cell_Desc(int cell_index, int scale, uint32_t seed) {
    World_Geometry_Desc d;
    City_Builder b{d, {}};
    const float ox = Cell_X(cell_index), oy = Cell_Y(cell_index);
    const Copy copy = Copy_Of(cell_index);
    Add_Ground(b, ox, oy, copy);
    std::vector<Door_Portal> doors;
    const std::vector<District_Building>& buildings = District_Buildings();
    for (size_t i = 0; i < buildings.size(); ++i) {
        const District_Building& building = buildings[i];
        // A building touching the cell may face into it.
        if (building.x1 + copy.dx < ox || building.x0 + copy.dx > ox + CELL ||
            building.y1 + copy.dy < oy || building.y0 + copy.dy > oy + CELL)
            continue;
        Add_Building(b, building, i, seed, ox, oy, copy, doors);
    }
    // The doors' portals into their interiors, with explicit ids.
    for (size_t k = 0; k < doors.size(); ++k) {
        World_Polygon_Desc& p = d.polygons[size_t(doors[k].polygon)];
        p.explicit_id = true;
        p.id = (uint32_t(cell_index) << 16) + 0x100 + uint32_t(k);
        const District_Interior& interior = *Find_District_Interior(doors[k].door->location);
        Portal_Desc record;
        record.flags = 0x02;
        record.polygon_index = uint32_t(doors[k].polygon);
        record.target = Demo_City_Location(interior.location);
        record.translation = interior.shift;
        d.portal_records.push_back(record);
    }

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
    for (size_t i = 0; i < d.portal_records.size(); ++i)
        leaf.records.push_back(uint16_t(i));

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
    for (const District_Door& door : District_Doors()) {
        const Door_Model_Place place = Door_Place(door);
        if (Cell_Of(place.at.x, place.at.y) == cell_index)
            d.placements.push_back(
                Cell_Placement(CLASS_OBJECT, MODEL_DOOR, place.at, place.turn, ox, oy, id));
        ++id;
    }
    Add_Demo_City_Props(d, cell_index, id);
    id += uint32_t(Demo_City_Props().size() + Demo_City_Items().size());
    Add_Demo_City_People(d, cell_index, id);
    id += uint32_t(Demo_City_People().size());
    const std::vector<District_Placement>& things = District_Placements();
    for (size_t k = 0; k < things.size(); ++k) {
        const District_Placement& p = things[k];
        if (Cell_Of(p.x, p.y) == cell_index) {
            const uint16_t feature_class = p.thing == THING_CAR      ? CLASS_CAR
                                           : p.thing == THING_PERSON ? CLASS_PEDESTRIAN
                                                                     : CLASS_OBJECT;
            const float z = p.thing == THING_CAR
                                ? DISTRICT_ROAD_Z
                                : District_Surface_Z(District_Surface_At(p.x, p.y));
            d.placements.push_back(Cell_Placement(feature_class,
                                                  Model_Number(District_Placement_Model(k, seed)),
                                                  {p.x, p.y, z}, p.turn, ox, oy, id));
        }
        ++id;
    }
    // The traffic lights' posts, which show the AI world's lamps of their crossroads.
    for (const District_Signal& s : District_Signals()) {
        if (Cell_Of(s.x, s.y) == cell_index)
            d.placements.push_back(Cell_Placement(CLASS_OBJECT, Model_Number(DISTRICT_SIGNAL_MODEL),
                                                  {s.x, s.y, DISTRICT_WALKWAY_Z}, s.turn, ox, oy,
                                                  id));
        ++id;
    }
    // The garage's sign, a car service point on Quay Street's north walkway.
    if (Cell_Of(DEMO_GARAGE_X, DEMO_GARAGE_Y) == cell_index)
        d.placements.push_back(Cell_Placement(
            DEMO_GARAGE_PLACEMENT_CLASS, Model_Number(DEMO_GARAGE_MODEL),
            {DEMO_GARAGE_X, DEMO_GARAGE_Y, DISTRICT_WALKWAY_Z + DEMO_BOX_HALF_HEIGHT}, 0, ox, oy,
            id));
    ++id;
    return d;
}

World_Geometry_Desc Demo_City_Interior_Desc(const District_Interior& interior) {
    World_Geometry_Desc d;
    City_Builder b{d, {}};
    d.name = interior.location;
    d.background = "sky";
    const District_Building& building = *Find_District_Building(interior.building);
    const District_Door& door = *Find_District_Door(interior.location);
    const float w = building.x1 - building.x0, depth = building.y1 - building.y0;
    const float h = interior.floor_height;
    const int floors = interior.floor_count;
    const std::string purpose = interior.purpose;
    const uint16_t floor_texture = Texture(purpose == "home"   ? "parquet"
                                           : purpose == "shop" ? "tiles"
                                                               : "carpet");
    // The house's and the office's walls show their facades' windows from inside (one bay and
    // one floor to a repeat, as outside); the shop's are plain.
    const uint16_t wall_texture = Texture(purpose == "home"     ? "room_window"
                                          : purpose == "office" ? "room_glass"
                                                                : "plaster");
    const bool bays = purpose != "shop";
    const uint16_t ceiling_texture = Texture("plaster");
    std::vector<const District_Fixture*> fixtures;
    for (const District_Fixture& f : District_Fixtures())
        if (interior.location == std::string(f.location))
            fixtures.push_back(&f);
    // Holes: the shaft through every floor above the ground, and a stair's well in the floor it
    // rises to.
    const auto hole = [&](float x, float y, int floor) {
        for (const District_Fixture* f : fixtures) {
            const bool inside = x >= f->x0 && x < f->x1 && y >= f->y0 && y < f->y1;
            if (!inside)
                continue;
            if (f->kind == FIXTURE_SHAFT && floor > 0)
                return true;
            if (f->kind == FIXTURE_STAIR && floor > 0 &&
                std::fabs(f->z1 - h * float(floor)) < 1e-3f)
                return true;
        }
        return false;
    };
    constexpr float GRID = 0.5f;
    const int nx = int(w / GRID), ny = int(depth / GRID);
    const uint16_t ground = b.Ground_Mapping(4);
    for (int floor = 0; floor < floors; ++floor) {
        const float z = h * float(floor);
        const auto floor_key = [&](int i, int j) {
            return hole((float(i) + 0.5f) * GRID, (float(j) + 0.5f) * GRID, floor) ? -1 : 0;
        };
        const auto ceiling_key = [&](int i, int j) {
            const float x = (float(i) + 0.5f) * GRID, y = (float(j) + 0.5f) * GRID;
            return floor + 1 < floors && hole(x, y, floor + 1) ? -1 : 0;
        };
        for (const Grid_Rect& r : Merge_Rects(nx, ny, floor_key, int(8 / GRID)))
            b.Flat(float(r.i0) * GRID, float(r.j0) * GRID, float(r.i1) * GRID, float(r.j1) * GRID,
                   z, true, PROPERTY_FLOOR, floor_texture, ground);
        for (const Grid_Rect& r : Merge_Rects(nx, ny, ceiling_key, int(8 / GRID)))
            b.Flat(float(r.i0) * GRID, float(r.j0) * GRID, float(r.i1) * GRID, float(r.j1) * GRID,
                   z + h - SLAB, false, PROPERTY_WALL, ceiling_texture, ground);
        // The walls face inwards; the door's wall holds the door on the ground floor.
        const float z0 = z, z1 = z + h - SLAB;
        const uint16_t along_x = bays ? b.Wall_Mapping(true, BAY, DISTRICT_FLOOR_HEIGHT, 0, z + h)
                                      : b.Wall_Mapping(true, 4, 4, 0, z1);
        const uint16_t along_y = bays ? b.Wall_Mapping(false, BAY, DISTRICT_FLOOR_HEIGHT, 0, z + h)
                                      : b.Wall_Mapping(false, 4, 4, 0, z1);
        const float d0 = door.centre - building.x0 - door.width / 2, d1 = d0 + door.width;
        const bool door_south = floor == 0 && door.side == SIDE_SOUTH,
                   door_north = floor == 0 && door.side == SIDE_NORTH;
        for (bool north : {false, true}) {
            const bool here = north ? door_north : door_south;
            const float y = north ? depth : 0;
            for (const Span_Piece& p : Pieces_With_Hole(0, w, 8, d0, d1, here)) {
                // The south wall runs -x so that it faces +y, the north one +x to face -y.
                const float a = north ? p.a : p.c, c = north ? p.c : p.a;
                if (p.hole) {
                    b.Wall(a, y, c, y, z0 + door.height, z1, PROPERTY_WALL, wall_texture, along_x);
                    b.Wall(a, y, c, y, z0, z0 + door.height, PROPERTY_PORTAL, 0xFFFF, -1);
                } else {
                    b.Wall(a, y, c, y, z0, z1, PROPERTY_WALL, wall_texture, along_x);
                }
            }
        }
        for (const auto& [a, c] : Pieces(0, depth, 8)) {
            b.Wall(w, c, w, a, z0, z1, PROPERTY_WALL, wall_texture, along_y); // east, facing -x
            b.Wall(0, a, 0, c, z0, z1, PROPERTY_WALL, wall_texture, along_y); // west, facing +x
        }
        // Ceiling lamps about every 8 m.
        const int across = std::max(1, int(std::lround(w / 8))),
                  along = std::max(1, int(std::lround(depth / 8)));
        for (int j = 0; j < along; ++j)
            for (int i = 0; i < across; ++i) {
                World_Light_Desc lamp;
                lamp.position = {w * (float(i) + 0.5f) / float(across),
                                 depth * (float(j) + 0.5f) / float(along), z1 - 0.2f};
                lamp.red = CEILING_LAMP_COLOUR[0], lamp.green = CEILING_LAMP_COLOUR[1],
                lamp.blue = CEILING_LAMP_COLOUR[2];
                lamp.range = CEILING_LAMP_RANGE;
                lamp.name = "ceiling lamp";
                d.lights.push_back(lamp);
            }
    }
    // The fixtures.
    const float top = h * float(floors) - SLAB;
    for (const District_Fixture* f : fixtures) {
        switch (f->kind) {
        case FIXTURE_STAIR: {
            // Steps as high as a kerb (which people and cars step up) rising along +y to the
            // floor above; the well's edges in the slab.
            const int steps = int(std::lround((f->z1 - f->z0) / DISTRICT_WALKWAY_Z));
            const float rise = (f->z1 - f->z0) / float(steps), run = (f->y1 - f->y0) / float(steps);
            const uint16_t stone = Texture("stone");
            const uint16_t tread = b.Ground_Mapping(2), riser = b.Wall_Mapping(true, 2, 2, 0, 0),
                           side = b.Wall_Mapping(false, 2, 2, 0, 0);
            for (int k = 0; k < steps; ++k) {
                const float y0 = f->y0 + run * float(k), y1 = y0 + run;
                const float z0 = f->z0 + rise * float(k), z1 = z0 + rise;
                b.Flat(f->x0, y0, f->x1, y1, z1, true, PROPERTY_FLOOR, stone, tread);
                b.Wall(f->x0, y0, f->x1, y0, z0, z1, PROPERTY_WALL, stone, riser);
                b.Wall(f->x1, y0, f->x1, y1, f->z0, z1, PROPERTY_WALL, stone, side);
            }
            const float well0 = f->z1 - SLAB, well1 = f->z1;
            b.Wall(f->x1, f->y0, f->x0, f->y0, well0, well1, PROPERTY_WALL, ceiling_texture,
                   riser); // facing +y into the well
            b.Wall(f->x1, f->y1, f->x1, f->y0, well0, well1, PROPERTY_WALL, ceiling_texture, side);
            break;
        }
        case FIXTURE_SHAFT: {
            // Walls round the shaft, outside and in, open on its y0 side on every floor.
            const uint16_t steel = Texture("steel"), along_x = b.Wall_Mapping(true, 2, 2, 0, top),
                           along_y = b.Wall_Mapping(false, 2, 2, 0, top);
            const float x0 = f->x0, y0 = f->y0, x1 = f->x1, y1 = f->y1;
            const float o0 = (x0 + x1) / 2 - 0.6f, o1 = (x0 + x1) / 2 + 0.6f;
            for (bool out : {true, false}) {
                const auto wall = [&](float ax, float ay, float bx, float by, float z0, float z1,
                                      uint16_t m) {
                    if (out)
                        b.Wall(ax, ay, bx, by, z0, z1, PROPERTY_WALL, steel, m);
                    else
                        b.Wall(bx, by, ax, ay, z0, z1, PROPERTY_WALL, steel, m);
                };
                wall(x1, y0, x1, y1, 0, top, along_y);
                wall(x1, y1, x0, y1, 0, top, along_x);
                wall(x0, y1, x0, y0, 0, top, along_y);
                for (int floor = 0; floor < floors; ++floor) {
                    const float z0 = h * float(floor), z1 = floor + 1 < floors ? z0 + h : top;
                    wall(x0, y0, o0, y0, z0, z1, along_x);
                    wall(o1, y0, x1, y0, z0, z1, along_x);
                    wall(o0, y0, o1, y0, z0 + 2.1f, z1, along_x);
                }
            }
            break;
        }
        case FIXTURE_COUNTER:
        case FIXTURE_DESK:
            b.Block(f->x0, f->y0, f->z0, f->x1, f->y1, f->z1, Texture("timber"));
            break;
        case FIXTURE_SHELF:
            b.Block(f->x0, f->y0, f->z0, f->x1, f->y1, f->z1, Texture("goods"));
            break;
        case FIXTURE_CHAIR:
            b.Block(f->x0, f->y0, f->z0, f->x1, f->y1, f->z1, Texture("carpet"));
            break;
        default:
            b.Block(f->x0, f->y0, f->z0, f->x1, f->y1, f->z1, Texture("steel"));
            break;
        }
    }
    b.Single_Leaf();
    if (purpose == "home") {
        Feature_Desc crate;
        crate.feature_class = CLASS_OBJECT;
        crate.id = 1001;
        crate.template_number = MODEL_BOX;
        crate.properties = "Weight=20";
        crate.name = "crate";
        crate.placement.position = {w - 3, depth - 3, DEMO_BOX_HALF_HEIGHT}; // on the parquet
        d.placements.push_back(crate);
    }
    // The elevator's cabin stands in the shaft on the ground floor, its door towards the
    // shaft's open side; its id is the AI world's elevator's.
    for (const District_Fixture* f : fixtures) {
        if (f->kind != FIXTURE_SHAFT)
            continue;
        Feature_Desc cabin;
        cabin.feature_class = CLASS_OBJECT;
        cabin.id = DEMO_ELEVATOR_CABIN_ID;
        cabin.template_number = Model_Number(DEMO_CITY_ELEVATOR_MODEL);
        cabin.name = DEMO_ELEVATOR_CABIN_NAME;
        cabin.placement.position = {(f->x0 + f->x1) / 2, (f->y0 + f->y1) / 2, 0};
        d.placements.push_back(cabin);
        // Its floor doors, one a floor, across the shaft's opening just outside it; their ids
        // are the AI world's door objects' of the floors.
        for (int floor = 0; floor < floors; ++floor) {
            Feature_Desc floor_door;
            floor_door.feature_class = CLASS_OBJECT;
            floor_door.id = DEMO_ELEVATOR_DOOR_ID + uint32_t(floor);
            floor_door.template_number = Model_Number(DEMO_CITY_ELEVATOR_DOOR_MODEL);
            floor_door.name = DEMO_ELEVATOR_DOOR_NAME;
            floor_door.placement.position = {(f->x0 + f->x1) / 2, f->y0 - 0.05f, float(floor) * h};
            d.placements.push_back(floor_door);
        }
    }
    return d;
}

World_Geometry_Desc Demo_City_House_Desc() {
    return Demo_City_Interior_Desc(*Find_District_Interior("house"));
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

// An interior: its ceiling lamps day and night, brighter surroundings by day.
Bake_Lighting Interior_Lighting(const World_Geometry_Desc& interior, bool day) {
    Bake_Lighting l;
    for (int c = 0; c < 3; ++c)
        l.ambient[c] = day ? 0.42f : 0.16f;
    for (const World_Light_Desc& lamp : interior.lights) {
        const int32_t colour[3] = {lamp.red, lamp.green, lamp.blue};
        l.omnis.push_back(Omni(lamp.position, colour, lamp.range));
    }
    return l;
}

// The lighting with only the lamps that reach a sphere.
Bake_Lighting Reaching(const Bake_Lighting& l, const Vector3D& centre, float radius) {
    Bake_Lighting out = l;
    out.omnis.clear();
    for (const Bake_Omni& o : l.omnis)
        if ((o.position - centre).Length() < o.range + radius)
            out.omnis.push_back(o);
    return out;
}

// The records of a geometry's polygons, in polygon order, each lit polygon baked into the atlas.
std::vector<Lightmap_Polygon_Spec> Bake(const World_Geometry_Desc& d, Lightmap_Atlas& atlas,
                                        const Bake_Lighting& day, const Bake_Lighting& night) {
    std::vector<Lightmap_Polygon_Spec> records;
    for (const World_Polygon_Desc& p : d.polygons) {
        if (!Has_Lightmap_Record(p.property))
            continue;
        std::vector<Vector3D> corners;
        Vector3D centre;
        for (uint16_t v : p.vertices) {
            corners.push_back(d.vertices[v].position);
            centre = centre + d.vertices[v].position * (1.0f / float(p.vertices.size()));
        }
        float radius = 0;
        for (const Vector3D& c : corners)
            radius = std::max(radius, (c - centre).Length());
        records.push_back(
            atlas.Add(corners, Reaching(day, centre, radius), Reaching(night, centre, radius)));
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

Demo_City_Build Build_Demo_City(int scale, uint32_t seed) {
    Demo_City_Build city;
    World_File_Desc& w = city.world;
    w.titles[0] = "Demo";
    w.titles[1] = "District";
    w.textures.push_back({"", 0});
    for (const std::string& name : Demo_World_Texture_Names())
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
    w.window_models = Demo_City_Window_Models();

    // The cells' lightmaps share the world's set; each cell's records are its lightmap tail.
    Lightmap_Atlas streets;
    const Bake_Lighting street_day = Street_Lighting(true, scale),
                        street_night = Street_Lighting(false, scale);
    for (int c : Demo_City_Cells(scale)) {
        World_Geometry_Desc cell = Demo_City_Cell_Desc(c, scale, seed);
        const std::vector<Lightmap_Polygon_Spec> records =
            Bake(cell, streets, street_day, street_night);
        cell.tail = Cell_Lightmap_Bytes(records, true, uint32_t(records.size()));
        w.cells[c] = Cell_Record_Bytes(cell, c);
    }
    // Each interior has its own set, behind its record, and its logic location with the door
    // back out into the world.
    w.logic_locations = {Logic_Location_Bytes(Logic_Location_Desc())};
    const std::vector<District_Interior>& interiors = District_Interiors();
    for (size_t g = 0; g < interiors.size(); ++g) {
        World_Geometry_Desc room = Demo_City_Interior_Desc(interiors[g]);
        Lightmap_Atlas rooms;
        Location_Lightmap_Spec lightmaps;
        lightmaps.polygons =
            Bake(room, rooms, Interior_Lighting(room, true), Interior_Lighting(room, false));
        lightmaps.set_bytes = rooms.Set_Bytes();
        lightmaps.polygon_count = uint32_t(room.polygons.size());
        room.tail = Location_Lightmap_Bytes(&lightmaps, true);
        w.geometries.push_back(Location_Record_Bytes(room));
        city.interior_lightmaps.push_back(rooms.Textures());

        Logic_Location_Desc logic;
        logic.name = interiors[g].location;
        logic.geometry_index = uint16_t(g);
        Portal_Desc out;
        out.flags = 0x02;
        for (size_t i = 0; i < room.polygons.size(); ++i)
            if (room.polygons[i].property == PROPERTY_PORTAL)
                out.polygon_index = uint32_t(i);
        out.target = 0;
        const Vector3D& shift = interiors[g].shift;
        out.translation = {-shift.x, -shift.y, -shift.z};
        logic.portals.push_back(out);
        w.logic_locations.push_back(Logic_Location_Bytes(logic));
    }

    // The lightmap block: the sun and the moon, and the world's lightmap textures.
    Lightmap_Block_Spec block;
    block.count_word = uint32_t(w.geometries.size());
    block.day = Demo_City_Sun();
    block.night = Demo_City_Moon();
    block.set_bytes = streets.Set_Bytes();
    w.lightmap_block = Lightmap_Block_Bytes(block);

    city.world_lightmaps = streets.Textures();
    return city;
}

World_File_Desc Demo_City_Desc(int scale, uint32_t seed) {
    return Build_Demo_City(scale, seed).world;
}

Tkm_Model Demo_Lamp_Model() {
    Tkm_Model m;
    m.textures = {"lamp.mt", "lamp_glass.mt"};
    Tkm_Node pole;
    pole.name = "lamp post";
    pole.hull = true;
    pole.element_flags = 0x400; // lit
    Mesh_Builder post;
    const Uv_Rect metal{0.05f, 0.05f, 0.95f, 0.95f};
    // The post tapering from its foot to the lamp, a collar at the foot.
    post.Frustum(0, 0, 0, LAMP_HEIGHT - 0.35f, 0.09f, 0.05f, 8, metal, 1, false, false);
    const size_t post_triangles = post.mesh.triangles.size();
    post.Frustum(0, 0, 0, 0.4f, 0.14f, 0.12f, 8, metal, 1, false, true, metal);
    // The lantern: a cap, the glass and a finial.
    post.Frustum(0, 0, LAMP_HEIGHT - 0.35f, LAMP_HEIGHT - 0.1f, 0.12f, 0.22f, 8, metal, 1, true,
                 false, metal);
    post.Frustum(0, 0, LAMP_HEIGHT - 0.1f, LAMP_HEIGHT + 0.25f, 0.22f, 0.22f, 8, {}, 2, false,
                 false);
    post.Frustum(0, 0, LAMP_HEIGHT + 0.25f, LAMP_HEIGHT + 0.45f, 0.26f, 0.0f, 8, metal, 1, true,
                 false, metal);
    pole.mesh = post.mesh;
    for (size_t i = 0; i < post_triangles; ++i) {
        const Tkm_Triangle& t = pole.mesh.triangles[i];
        pole.hull_faces.push_back({pole.mesh.vertex_points[t.v[0]], pole.mesh.vertex_points[t.v[1]],
                                   pole.mesh.vertex_points[t.v[2]]});
    }
    m.nodes.push_back(pole);
    return m;
}

Tkm_Model Demo_Traffic_Light_Model() {
    Tkm_Model m;
    m.textures = {"lamp.mt", "signal_red.mt", "signal_yellow.mt", "signal_green.mt"};
    const Uv_Rect whole{0.05f, 0.05f, 0.95f, 0.95f};
    // The post and the housing of the heads, facing +x; its hull the post.
    Mesh_Builder post;
    post.Frustum(0, 0, 0, TRAFFIC_LIGHT_HOUSING_Z, 0.07f, 0.06f, 8, whole, 1, false, false);
    const size_t post_triangles = post.mesh.triangles.size();
    post.Box({-0.12f, -0.2f, TRAFFIC_LIGHT_HOUSING_Z},
             {0.12f, 0.2f, TRAFFIC_LIGHT_HOUSING_Z + 1.2f}, whole, 1);
    Tkm_Node pole;
    pole.name = "traffic_light";
    pole.hull = true;
    pole.element_flags = 0x400; // lit by the scene's lights
    pole.mesh = post.mesh;
    for (size_t i = 0; i < post_triangles; ++i) {
        const Tkm_Triangle& t = pole.mesh.triangles[i];
        pole.hull_faces.push_back({pole.mesh.vertex_points[t.v[0]], pole.mesh.vertex_points[t.v[1]],
                                   pole.mesh.vertex_points[t.v[2]]});
    }
    pole.first_child = 1;
    m.nodes.push_back(pole);
    // The heads hang on links 1..3 of the post (siblings), heads 4..6: red on top, yellow,
    // green, each a square of its colour standing out of the housing's front, drawn at its full
    // colour (not lit by the scene) and switched off until the lamp's actions turn it on.
    constexpr uint16_t NONE = 0xFFFF;
    for (uint16_t k = 0; k < 3; ++k)
        m.nodes.push_back(Link_Node((std::string(TRAFFIC_LIGHT_HEADS[k]) + "_link").c_str(),
                                    {0, 0, 0}, 0, uint16_t(4 + k), k == 0 ? NONE : k,
                                    k == 2 ? NONE : uint16_t(k + 2)));
    for (int k = 0; k < 3; ++k) {
        Mesh_Builder head;
        const float top = TRAFFIC_LIGHT_HOUSING_Z + 1.1f - 0.4f * float(k);
        head.Box({0.12f, -0.15f, top - 0.3f}, {0.16f, 0.15f, top}, whole, uint16_t(2 + k));
        Tkm_Node n;
        n.name = TRAFFIC_LIGHT_HEADS[k];
        n.mesh = head.mesh;
        n.hull = true;
        n.parent = uint16_t(1 + k);
        n.flags = 0x80 | 0x400; // starts switched off (the ElementOff bit)
        m.nodes.push_back(n);
    }
    return m;
}

std::string Demo_Traffic_Light_Actions() {
    std::string t = "ACTIONS\n[States]\n";
    const char* const colours[3] = {"red", "yellow", "green"};
    for (const char* c : colours)
        t += std::string("Name = ") + c + "\n";
    t += "[Actions]\n";
    for (int k = 0; k < 3; ++k) {
        const std::string c = colours[k], head = TRAFFIC_LIGHT_HEADS[k];
        const std::string on = "SetState = " + c + "\nElementOn = " + head + "\n";
        t += "Name = " + std::string(DEMO_SIGNAL_PREFIX) + "_" + c + "_turn_on\n" + on;
        t += "Name = " + std::string(DEMO_SIGNAL_PREFIX) + "_" + c + "_blink\n" + on;
        t += "Name = " + std::string(DEMO_SIGNAL_PREFIX) + "_" + c +
             "_turn_off\nClearState = " + c + "\nElementOff = " + head + "\n";
    }
    return t;
}

namespace {

bool Write_File(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        error = "can't write " + path;
    return bool(out);
}

uint16_t Rgb565(int r, int g, int b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

} // namespace

bool Write_Demo_City(const std::string& root, std::string& error, int scale, uint32_t seed) {
    std::error_code ec;
    std::filesystem::create_directories(root + "/data/models", ec);
    std::filesystem::create_directories(root + "/data/textures", ec);
    std::filesystem::create_directories(root + "/" + DEMO_CITY_LIGHTMAP_FOLDER, ec);
    const Demo_City_Build city = Build_Demo_City(scale, seed);
    if (!Write_File(root + "/" + DEMO_CITY_FILE, World_File_Bytes(city.world), error) ||
        !Write_File(root + "/data/models/lamp.tkm", Tkm_Bytes(Demo_Lamp_Model()), error) ||
        !Write_File(root + "/data/models/traffic_light.tkm", Tkm_Bytes(Demo_Traffic_Light_Model()),
                    error))
        return false;
    const std::string signal_actions = Demo_Traffic_Light_Actions();
    if (!Write_File(root + "/data/models/traffic_light.act",
                    std::vector<uint8_t>(signal_actions.begin(), signal_actions.end()), error))
        return false;
    // The lit windows: quads centred on their nodes (the loader pushes a window 0.01 along its
    // normal), the width of a window and its height.
    if (!Write_File(root + "/data/models/window_lit.tkm",
                    Tkm_Bytes(Window_Quad_Model(WINDOW_HALF_WIDTH, WINDOW_HALF_HEIGHT,
                                                "window_lit.mt", {0, 0, -0.01f})),
                    error) ||
        !Write_File(root + "/data/models/shop_lit.tkm",
                    Tkm_Bytes(Window_Quad_Model(WINDOW_HALF_WIDTH, SHOP_HALF_HEIGHT, "shop_lit.mt",
                                                {0, 0, -0.01f})),
                    error))
        return false;
    for (const Demo_Texture& t : Demo_World_Textures(seed))
        if (!Write_File(root + "/data/textures/" + t.name + ".mt", Mt_File_Bytes(t.texture), error))
            return false;
    // The lamp's and the windows' textures, which the world's models name.
    for (const Demo_Texture& t : Demo_Model_Textures(seed))
        if (t.name == "lamp" || t.name == "lamp_glass" || t.name == "window_lit" ||
            t.name == "shop_lit" || t.name.rfind("signal_", 0) == 0)
            if (!Write_File(root + "/data/textures/" + t.name + ".mt", Mt_File_Bytes(t.texture),
                            error))
                return false;
    // The lightmap textures under "LightPath": the world's and each interior's (location g).
    auto write_set = [&](const std::vector<Mt_Texture>& textures, const std::string& prefix) {
        for (size_t i = 0; i < textures.size(); ++i)
            if (!Write_File(root + "/" + DEMO_CITY_LIGHTMAP_FOLDER + "/" + prefix +
                                std::to_string(i) + ".mt",
                            Mt_File_Bytes(textures[i]), error))
                return false;
        return true;
    };
    if (!write_set(city.world_lightmaps, "lm_world_"))
        return false;
    for (size_t g = 0; g < city.interior_lightmaps.size(); ++g)
        if (!write_set(city.interior_lightmaps[g], "lm_" + std::to_string(g) + "_"))
            return false;
    // "no.mt" is the texture manager's fallback for a name it cannot load (the untextured
    // entry 0 of the world's texture list among them): a plain grey one.
    return Write_File(root + "/data/textures/no.mt",
                      Mt_File_Bytes(Make_Mt_Texture(
                          8, 8, 1, 0, [](int, int, int) { return Rgb565(128, 128, 128); })),
                      error);
}

} // namespace writers
