// The open city: one World_Space_class (id 0) over a grid of 256 x 256 squares of 64 units
// whose cells (SubLocation_Space_class) the world loader loads and unloads as the player
// moves. An entity placed in the world is registered in every loaded cell its sphere covers
// and, where its sphere reaches squares without a loaded cell, in the world's outside space.
// Cells and areas derive from Location_Space_class, which keeps one link list per type group.
//
// Grid: square (i, j) covers x from 64 i - 8192 to 64 (i + 1) - 8192 and y likewise with j; its
// index is 256 j + i. z is unbounded (a cell's box spans z from -1e10 to 1e10).
#pragma once

#include "core/string_class.h"
#include "core/world_grid.h"
#include "space/space.h"

#include <cstdint>

constexpr uint32_t CELL_ID_BIT = 0x80000000u;
constexpr uint32_t OUTSIDE_SPACE_ID = 0xFFFFFFFFu;
// An entity whose sphere spans more squares than this in width plus height stays in the
// outside space.
constexpr int OUTSIDE_SPAN_LIMIT = 16;

// The column (or row) of a coordinate: floor((v + 8192) / 64), not clamped to the grid but kept
// within -256..512 (NaN gives -256).
int Grid_Coordinate(float v);

// A range of squares; `complete` is false when an index had to be clamped or the range is
// empty after clamping (the cover then also needs the outside space).
struct Grid_Range {
    int column0 = 0, column1 = -1, row0 = 0, row1 = -1;
    bool complete = true;

    bool Empty() const { return column1 < column0 || row1 < row0; }
};
Grid_Range Grid_Range_Of_Sphere(const Sphere3D& sphere);
Grid_Range Grid_Range_Of_Box(const Box3D& box);

// The rows (or columns) of the grid that a coordinate range [a, b] of a segment crosses, in
// the direction of the segment, clamped to 0..255; false when none lies inside the grid.
bool Grid_Segment_Steps(float a, float b, int& first, int& last, int& step);
// Clips the piece [t0, t1] of a segment to the inside of one side line of a square (a, b: the
// ends' signed inside distances); false when nothing of the segment is left inside.
bool Clip_To_Square_Side(float a, float b, float& t0, float& t1);

// Walks the squares that the segment [from, to] crosses in the order in which it enters them
// (the rows in the direction of travel and, in each row, the columns likewise; the segment
// runs monotonically in x and y) and calls fn(index, t0, t1) with the piece [t0, t1] of the
// segment inside the square; squares the segment misses are not visited. Stops at the first
// square for which fn returns true, and returns true then; false after the last square. A
// segment wholly outside the grid visits nothing.
template <class F> bool Walk_Grid_Segment(const Vector3D& from, const Vector3D& to, F fn) {
    int c0, c1, cs, r0, r1, rs;
    if (!Grid_Segment_Steps(from.x, to.x, c0, c1, cs) ||
        !Grid_Segment_Steps(from.y, to.y, r0, r1, rs))
        return false;
    for (int row = r0;; row += rs) {
        const float y0 = GRID_ORIGIN + GRID_SQUARE * float(row), y1 = y0 + GRID_SQUARE;
        for (int column = c0;; column += cs) {
            const float x0 = GRID_ORIGIN + GRID_SQUARE * float(column), x1 = x0 + GRID_SQUARE;
            float t0 = 0, t1 = 1;
            if (Clip_To_Square_Side(from.x - x0, to.x - x0, t0, t1) &&
                Clip_To_Square_Side(x1 - from.x, x1 - to.x, t0, t1) &&
                Clip_To_Square_Side(from.y - y0, to.y - y0, t0, t1) &&
                Clip_To_Square_Side(y1 - from.y, y1 - to.y, t0, t1) &&
                fn(row * GRID_SIZE + column, t0, t1))
                return true;
            if (column == c1)
                break;
        }
        if (row == r1)
            break;
    }
    return false;
}

// A space whose links are kept in one list per type group 1 to 8 (types 16 to 143); entities
// of other types use the base list. In the outside space (SPACE_OUTSIDE) its links set
// SENT_IN_OUTSIDE on their entity, and freeing one clears it.
class Location_Space_class : public Space_class {
  public:
    explicit Location_Space_class(uint32_t id);
    // Frees every link of the group lists; entities left without links and owned by the spaces
    // are dismissed or deleted; an entity owned by this space is parked.
    ~Location_Space_class() override;

    int Get_Kind() const override;
    Space_Link* Create_Link(Space_Entity_class* entity, Space_class* view_space) override;
    void Free_Link(Space_Link* link) override;
    void Query_Sphere(const Sphere3D& sphere, uint32_t type, Entity_Array& result,
                      uint32_t flags) override;
    void Query_Volume(const Box3D& box, uint32_t type, Entity_Array& result,
                      uint32_t flags) override;

    // Heads of the group lists 1 to 8 (index 0 is group 1).
    Space_Link* group_links[8] = {};

    // Calls fn(link) for every link of the eight group lists, then of the base list; fn may
    // free the link it is given.
    template <class F> void For_Each_Link(F fn) {
        for (int g = 0; g <= 8; ++g) {
            Space_Link* link = g < 8 ? group_links[g] : links;
            while (link) {
                Space_Link* next = link->space_next;
                fn(link);
                link = next;
            }
        }
    }

  protected:
    Space_Link** Link_Head_For(Space_Entity_class* entity) override;
    // The list of a type (group list for 16..143, else the base list).
    Space_Link* List_Of_Type(uint32_t type);
};

class World_Space_class;

// A cell of the world grid (id: square index | CELL_ID_BIT), or the world's outside space
// (id OUTSIDE_SPACE_ID, SPACE_OUTSIDE).
class SubLocation_Space_class : public Location_Space_class {
  public:
    // Sets the square's bit in the world's loaded-cell bitmap (not for the outside space).
    SubLocation_Space_class(int square_index, World_Space_class* world);
    // Hands the entities it held to the outside space or disposes of them, releases the cell
    // geometry and clears the square's bit.
    ~SubLocation_Space_class() override;

    int Get_Kind() const override;
    void Query_Sphere(const Sphere3D& sphere, uint32_t type, Entity_Array& result,
                      uint32_t flags) override;
    void Query_Volume(const Box3D& box, uint32_t type, Entity_Array& result,
                      uint32_t flags) override;
    void Collect_Leaves_Sphere(const Sphere3D& sphere, Leaf_Array& result, uint32_t flags) override;
    void Collect_Leaves_Box(const Box3D& box, Leaf_Array& result, uint32_t flags) override;
    void Collect_Polygons(const Box3D& box, Polygon_Array& result, uint32_t flags) override;
    WorldPolygon* Find_First_Hit(const Vector3D& from, const Vector3D& to, float& fraction,
                                 uint32_t flags) override;
    WorldPortal* Get_Portal_Transform(const WorldPolygon* polygon) override;
    WorldPolygon* Get_Polygon(uint32_t id, uint32_t flags) override;

    int Square() const { return int(id & 0xFFFF); }
    bool Is_Outside() const { return (flags & SPACE_OUTSIDE) != 0; }

    Cell_Geometry* geometry = nullptr; // owned; deleted through the storage on unload
    World_Space_class* world;
};

class World_Space_class : public Space_class {
  public:
    // Id 0; makes the outside space; takes the storage's cell table (may be null: no cells).
    World_Space_class(const char* name, Geometry_Storage_class* storage);
    // Releases every cell of the storage, deletes the outside space.
    ~World_Space_class() override;

    int Get_Kind() const override;
    void Insert_Entity(Space_Entity_class* entity, View_Transform* view,
                       Space_class* view_space) override;
    void Remove_Entity(Space_Entity_class* entity) override;
    void Register_In_Leaves(Space_Entity_class* entity, View_Transform* view) override;
    void Query_Sphere(const Sphere3D& sphere, uint32_t type, Entity_Array& result,
                      uint32_t flags) override;
    void Query_Volume(const Box3D& box, uint32_t type, Entity_Array& result,
                      uint32_t flags) override;
    void Collect_Leaves_Sphere(const Sphere3D& sphere, Leaf_Array& result, uint32_t flags) override;
    void Collect_Leaves_Box(const Box3D& box, Leaf_Array& result, uint32_t flags) override;
    void Prepare_Geometry(const Box3D* box, int mode) override;
    void Collect_Polygons(const Box3D& box, Polygon_Array& result, uint32_t flags) override;
    WorldPolygon* Find_First_Hit(const Vector3D& from, const Vector3D& to, float& fraction,
                                 uint32_t flags) override;
    WorldPortal* Get_Portal_Transform(const WorldPolygon* polygon) override;
    WorldPolygon* Get_Polygon(uint32_t id, uint32_t flags) override;
    bool Predicate() override;
    bool Predicate_With(int argument) override;
    float Get_Ambient_Light(bool day) override;

    // The loaded cell of a square, or null (from the cell table).
    SubLocation_Space_class* Loaded_Cell(int index) const;
    bool Cell_Bit(int index) const { return (loaded_cells[index >> 3] >> (index & 7)) & 1; }
    void Set_Cell_Bit(int index, bool on);

    // Called by the world loader when a cell has been built: moves the entities of the outside
    // space that the cell's square reaches into it (events SPACE_EVENT_TAKEN_BY_CELL).
    void Cell_Loaded(SubLocation_Space_class* cell);

    String_class name;
    SubLocation_Space_class** cell_table = nullptr; // shared, not owned
    SubLocation_Space_class* outside = nullptr;     // owned
    Geometry_Storage_class* storage;
    uint8_t loaded_cells[GRID_SIZE * GRID_SIZE / 8] = {}; // bit 256 j + i: square loaded
    float ambient_day = 200.0f;
    float ambient_night = 32.0f;

  private:
    friend class SubLocation_Space_class;
    // Calls fn(index, cell) for every covered square with a loaded cell; returns whether the
    // cover is complete (every square clamped-free, non-empty and loaded).
    template <class F> bool For_Covered_Cells(const Grid_Range& range, F fn);
};
