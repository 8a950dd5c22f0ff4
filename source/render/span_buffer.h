// Span_Buffer: the coarse occlusion buffer of the world pass.
//
// The viewport is covered by 64 rows; each row is a sorted list of intervals in sub-columns
// (128 columns of 16 sub-columns, 0..2048), and each interval holds one depth: the nearest
// depth behind which everything is known to be hidden. Depths are 15-bit: 0 at the camera,
// 16383 at the far distance F, 32767 (SPAN_EMPTY) where nothing has been entered. The world
// pass enters the walls of the cells it has found visible, front to back, with their farthest
// depth (Insert_Occluder) and tests links, portals, entities and the sky with their nearest
// depth (Test_Polygon, Test_Sphere, Any_Empty); a tested thing is visible where some interval
// is strictly farther than it. The region of a portal is opened while the space behind it is
// walked and closed again afterwards (Open_Portal, Close_Portal).
//
// Projection: a vertex's column u and row v come from the device's own screen fields of the
// vertex (RenderDevice::Transform_Vertex), computed once per vertex-cache stamp and shared with
// the drawing of the same vertex: u = (screen x - left) x 128 / width and
// v = (screen y - top) x 64 / height - 0.5, with left, top, width and height those of the
// viewport's pixel edges; the depth is Z x 16383 / F (Z the view depth; 0 below 1e-6). The
// columns thus span the viewport from its left pixel edge to its right one (sub-column k is
// covered by a span that reaches its right edge), and row i samples at v = i, the centre line
// of its band. Every conversion from a real to an integer rounds toward minus infinity.
//
// Nodes: four 16-bit words from a fixed pool of 32767 nodes addressed 1..32767 (0 ends a
// list). A row begins with a node at x = 0 and ends with a sentinel node at x = 2048 whose next
// index is 0; a node's depth is that of [x, next node's x), its left depth that of the
// interval before it. Running out of nodes throws "big span number" (out of the frame).
//
// Contract: Set_View and the tests project in the device's current object frame; the world pass
// calls them with the object transform reset. Insert_Occluder and Test_Polygon clip through the
// device, which starts the clippers' working storage afresh; a portal ring made there must be
// handed to Open_Portal before anything else clips (or be copied). Main thread only.
#pragma once

#include "core/id_set.h"
#include "core/math3d.h"
#include "render/clip.h"

#include <cstdint>
#include <string>
#include <vector>

class RenderDevice;

constexpr int SPAN_COLUMNS = 128;
constexpr int SPAN_ROWS = 64;
constexpr int SPAN_SUBCOLUMNS = 16;
constexpr int SPAN_WIDTH = SPAN_COLUMNS * SPAN_SUBCOLUMNS; // 2048
constexpr int SPAN_POOL_NODES = 32767;
constexpr uint16_t SPAN_EMPTY = 0x7FFF;
constexpr float SPAN_FAR_DEPTH = 16383.0f;
// Any_Empty ignores empty intervals that begin in the last half column (the rounding of an
// occluder that ends at the right edge of the view).
constexpr int SPAN_EMPTY_MARGIN = SPAN_SUBCOLUMNS / 2;

struct Span_Node {
    uint16_t next = 0;       // next node of the row (0: end)
    uint16_t x = 0;          // start of this node's interval, sub-columns
    uint16_t left_depth = 0; // depth of the interval that ends at x
    uint16_t depth = 0;      // depth of [x, next node's x)
};
static_assert(sizeof(Span_Node) == 8);

// A polygon handed to the buffer: its id (occluders are entered once per walk by id), its plane
// (an occluder counts only when the camera lies on the positive side: n . camera - d > 0) and
// its vertices in ring order, in the device's current object frame.
struct Span_Polygon {
    uint32_t id = 0;
    Plane3D plane;
    int vertex_count = 0;
    Device_Vertex* const* vertices = nullptr;
};

// Counters since the last Reset_Statistics.
struct Span_Statistics {
    int occluders = 0;       // occluders entered
    int polygon_tests = 0;   // Test_Polygon calls
    int polygons_hidden = 0; // of them found hidden
    int sphere_tests = 0;    // Test_Sphere calls
    int spheres_hidden = 0;  // of them found hidden
};

// One interval of a row, as Row_Intervals reports it.
struct Span_Interval {
    int x0 = 0, x1 = 0; // [x0, x1) in sub-columns
    int depth = 0;
};

// What the developer views draw into: the debug window, or any other drawing surface. Colours
// are 0x00BBGGRR (red in the low byte). Coordinates are pixels of the view.
class Span_Debug_Canvas {
  public:
    virtual ~Span_Debug_Canvas() = default;
    virtual void Set_Pen_Color(int red, int green, int blue) = 0;
    virtual void Move_To(int x, int y) = 0;
    virtual void Line_To(int x, int y) = 0;
    virtual void Set_Pixel(int x, int y, uint32_t color) = 0;
    // Text in the current pen colour with its top-left corner at (x, y).
    virtual void Text(int x, int y, const char* text) = 0;
};

// The world storage's tables as the cell map shows them, classified by the caller.
enum Cell_Map_State : uint8_t {
    CELL_MAP_NONE = 0,    // empty, or known and not loaded: not drawn
    CELL_MAP_LOADED,      // loaded (colour 0xff0000)
    CELL_MAP_LOADED_FLAG, // loaded with the cell's flag bit 0 set (0xff00ff)
    CELL_MAP_LOW_BITS_3,  // a handle whose two low bits are 3 (colour 255)
    CELL_MAP_TAGGED,      // any other tagged handle (colour 65280)
};
struct Cell_Map_View {
    const uint8_t* cells = nullptr; // 256 x 256 Cell_Map_State, row by row
    const uint8_t* logic = nullptr; // logic-location table, `logic_count` states
    int logic_count = 0;
    const uint8_t* geometry = nullptr; // location-geometry table, `geometry_count` states
    int geometry_count = 0;
    // Level 0 of the AI world grid, row by row: non-zero where a cell has content; null when
    // there is no AI world.
    const uint8_t* ai_cells = nullptr;
    int ai_columns = 0, ai_rows = 0;
};

class Span_Buffer {
  public:
    Span_Buffer(int columns = SPAN_COLUMNS, int rows = SPAN_ROWS);
    Span_Buffer(const Span_Buffer&) = delete;
    Span_Buffer& operator=(const Span_Buffer&) = delete;

    // Reads the viewport of the device, empties the pool, sets every row to one interval
    // [0, 2048) of depth SPAN_EMPTY and takes the projection of the device's current camera.
    // The device must outlive the frame.
    void Begin_Frame(float far_distance, RenderDevice& device);
    // Takes the projection of the device's current camera again (each space pass).
    void Set_View();

    // Enters an occluder with its farthest depth per row: once per id until Reset_Statistics,
    // only when the camera lies in front of its plane, after clipping to the active planes.
    void Insert_Occluder(const Span_Polygon& polygon);
    // True when some part of the polygon (clipped to the active planes) may be visible.
    bool Test_Polygon(const Span_Polygon& polygon);
    bool Test_Sphere(const Vector3D& center, float radius);
    // Opens the region of a clipped portal ring (every interval under it becomes empty) and
    // returns the token that closes it: the last row in the high 16 bits, the last saved node
    // in the low 16 bits (0 when the ring crosses no row).
    uint32_t Open_Portal(Vertex_Ring_Node* ring);
    // Closes the region again: the portal polygon then occludes with its farthest depth.
    void Close_Portal(uint32_t token);
    // True when a row still has an empty interval that begins before the last half column.
    bool Any_Empty() const;

    // Every point of [a, b) gets min(old depth, depth) (Insert_Min) or max (Insert_Max);
    // nothing outside changes. 0 <= a < b <= 2048.
    void Insert_Min(int row, int a, int b, int depth);
    void Insert_Max(int row, int a, int b, int depth);

    // Empties the polygon set and zeroes the statistics.
    void Reset_Statistics();
    const Span_Statistics& Statistics() const { return statistics; }
    // Nodes taken from the pool this frame (the row nodes included).
    int Nodes_Used() const { return next_unused - 1; }
    // "PVS Spans %d, Ins %d, Port %d(%d), Sph %d(%d)": nodes used, occluders, polygon tests
    // (hidden), sphere tests (hidden).
    std::string Format_Statistics() const;

    // Developer views. Draw_Statistics draws the rows, a thumbnail of the device's drawing
    // surface and the node count into the canvas, and the statistics text on screen at
    // (4, 400) through the device's debug text (which shows only with "DebugInfo" on).
    void Draw_Statistics(Span_Debug_Canvas& canvas);
    static void Draw_Cell_Map(Span_Debug_Canvas& canvas, const Cell_Map_View& view);

    // Read-only views for the developer views and tests.
    void Row_Intervals(int row, std::vector<Span_Interval>& out) const;
    const Span_Node& Node(int index) const { return pool[index]; }
    int Row_Head(int row) const { return heads[row]; }
    int Columns() const { return columns; }
    int Rows() const { return rows; }
    // The column u and row v of a point, and its depth (not clamped).
    void Project(const Vector3D& point, float& u, float& v, float& depth) const;

  private:
    struct Projected {
        float u, v, depth;
    };
    struct Row_Span {
        int row, a, b, near_depth, far_depth;
        bool has_span;
    };
    template <class Visit> void Walk_Rows(int count, Visit&& visit);
    void Project_Vertex(Device_Vertex& vertex, Projected& out) const;
    template <bool MIN> void Insert(int row, int a, int b, int depth);
    uint16_t Alloc_Node();
    void Free_Node(uint16_t index);
    bool Clip_To_Ring(const Span_Polygon& polygon);
    void Log_Camera_Pose() const;

    RenderDevice* device = nullptr;
    // Pixel edges of the viewport.
    float view_left = 0, view_top = 0, view_right = 640, view_bottom = 480;
    int columns, rows, width;
    float scale_u = 1, scale_v = 1;                 // columns and rows per pixel
    float horizontal_scale = 1, vertical_scale = 1; // columns (rows) per unit of offset / depth
    Vector3D projection_rows[3];                    // screen x Z, screen y Z, Z of a point
    float projection_offsets[3] = {0, 0, 0};
    uint16_t heads[SPAN_ROWS] = {};
    float far_distance = 1, depth_scale = SPAN_FAR_DEPTH;
    std::vector<Span_Node> pool; // index 0 unused
    uint16_t free_list = 0;
    int next_unused = 1;
    Id_Set polygon_set;
    Span_Statistics statistics;
    // Working storage of one polygon: the ring handed to the clipper and the projected ring.
    std::vector<Mesh_Polygon_Node> mesh_storage;
    std::vector<Projected> projected;
};
