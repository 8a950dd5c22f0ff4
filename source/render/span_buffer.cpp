// Span_Buffer: rows of depth intervals, the polygon and sphere tests, portal regions and the
// developer views.
#include "render/span_buffer.h"

#include "core/error.h"
#include "core/log.h"
#include "render/render_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Bounds that keep every projected value inside the integer ranges of the row set-up (a vertex
// at or behind the camera plane, or a far distance of 0, gives huge or undefined values).
constexpr float COORDINATE_LIMIT = 32768.0f;
constexpr float DEPTH_LIMIT = 1048576.0f;
// The largest bound, 2^30, becomes 2^42 once Fixed scales it by 4096, far inside the range of
// int64_t.
constexpr float SLOPE_LIMIT = 1073741824.0f;

float Bounded(float value, float lo, float hi) {
    return std::fmin(std::fmax(value, lo), hi); // NaN gives lo
}

// floor(value x 4096) of a bounded value.
int64_t Fixed(float value) {
    return int64_t(std::floor(double(value) * 4096.0));
}

// Clamps to +-2^30 before the cast, so a steep edge that has been stepped far off the grid still
// gives a defined int with its sign kept.
int Narrow(int64_t value) {
    return int(std::clamp<int64_t>(value, -(int64_t(1) << 30), int64_t(1) << 30));
}

// The value is bounded first because casting a float outside the range of int is undefined.
int Floor_Int(float value, float lo, float hi) {
    return int(std::floor(Bounded(value, lo, hi)));
}

} // namespace

// Columns stop at 2047 because node positions are 16-bit and count sixteenths of a column: 2047 x
// 16 = 32752. The pool has one entry more than SPAN_POOL_NODES since index 0 means "no node". The
// width is computed from the clamped member, so columns has to be declared before width.
Span_Buffer::Span_Buffer(int columns_, int rows_)
    : columns(std::clamp(columns_, 1, 2047)), rows(std::clamp(rows_, 1, SPAN_ROWS)),
      width(columns * SPAN_SUBCOLUMNS), pool(SPAN_POOL_NODES + 1) {}

// ---- frame and projection ----------------------------------------------------------------

void Span_Buffer::Begin_Frame(float far, RenderDevice& device_) {
    // Must run before any row is used. It fixes the grid's rectangle and scales, throws away all
    // rows of the previous frame and copies the view last, since Set_View needs both the device
    // and the scales.
    device = &device_;
    const Camera_State& c = device->Camera();
    view_left = c.left - VIEWPORT_EDGE_INSET;
    view_top = c.top - VIEWPORT_EDGE_INSET;
    view_right = c.right + VIEWPORT_EDGE_INSET;
    view_bottom = c.bottom + VIEWPORT_EDGE_INSET;
    const float w = view_right - view_left, h = view_bottom - view_top;
    // A viewport without extent gets scale 0 instead of a division by zero.
    scale_u = w > 0 ? float(columns) / w : 0.0f;
    scale_v = h > 0 ? float(rows) / h : 0.0f;
    far_distance = far;
    depth_scale = SPAN_FAR_DEPTH / far;
    // Forgetting the free list and restarting at 1 releases every node at once. A portal token
    // from before this point therefore names nodes that now belong to something else.
    free_list = 0;
    next_unused = 1;
    // Each row starts as one empty interval 0..width plus a sentinel at x = width. The sentinel
    // holds no interval; it ends the walk, because every search range is clamped to width, and its
    // next of 0 marks the end of the row.
    for (int r = 0; r < rows; ++r) {
        const uint16_t first = Alloc_Node(), sentinel = Alloc_Node();
        pool[first] = Span_Node{sentinel, 0, SPAN_EMPTY, SPAN_EMPTY};
        pool[sentinel] = Span_Node{0, uint16_t(width), SPAN_EMPTY, SPAN_EMPTY};
        heads[r] = first;
    }
    Set_View();
}

// Can be called alone to change the view while the rows keep their contents. The viewport
// rectangle and the scales stay those of the last Begin_Frame. Project and Test_Sphere use these
// copies, whereas Project_Vertex reads the device's camera directly.
void Span_Buffer::Set_View() {
    if (!device)
        return;
    const Camera_State& c = device->Camera();
    for (int i = 0; i < 3; ++i) {
        projection_rows[i] = c.screen_rows[i];
        projection_offsets[i] = c.screen_offset[i];
    }
    // These turn a ratio of size to distance into columns and rows; Test_Sphere multiplies them by
    // its radius ratio.
    horizontal_scale = c.focal * scale_u;
    vertical_scale = c.focal * c.inverse_aspect * scale_v;
}

void Span_Buffer::Project(const Vector3D& p, float& u, float& v, float& depth) const {
    const float z = projection_rows[2].Dot(p) + projection_offsets[2];
    // At or behind the camera plane the reciprocal is pinned to 1e6, which keeps the result
    // finite, and the depth becomes 0, the nearest value.
    const float r = z < 1e-6f ? 1e6f : 1.0f / z;
    const float x = (projection_rows[0].Dot(p) + projection_offsets[0]) * r;
    const float y = (projection_rows[1].Dot(p) + projection_offsets[1]) * r;
    u = (x - view_left) * scale_u;
    // The half row puts whole values of v at row centres: a point half a row below the top edge
    // gets v = 0, which is row 0.
    v = (y - view_top) * scale_v - 0.5f;
    depth = z < 1e-6f ? 0.0f : z * depth_scale;
}

void Span_Buffer::Project_Vertex(Device_Vertex& vertex, Projected& out) const {
    // The stamp lets a vertex shared by several polygons be transformed once; it is transformed
    // again only after the device's stamp has changed.
    if (vertex.stamp != device->vertex_stamp) {
        device->Transform_Vertex(vertex);
        vertex.stamp = device->vertex_stamp;
    }
    const float u = (Vertex_Screen_X(vertex) - view_left) * scale_u;
    const float v = (Vertex_Screen_Y(vertex) - view_top) * scale_v - 0.5f;
    // The depth from the position itself: the reciprocal depth would not give back whole
    // depths exactly.
    const Camera_State& c = device->Camera();
    const float z = c.screen_rows[2].x * vertex.x + c.screen_rows[2].y * vertex.y +
                    c.screen_rows[2].z * vertex.z + c.screen_offset[2];
    const float depth = z < 1e-6f ? 0.0f : z * depth_scale;
    // Walk_Rows relies on these limits: they replace NaN and infinities before any slope or
    // fixed-point value is formed.
    out.u = Bounded(u, -COORDINATE_LIMIT, COORDINATE_LIMIT);
    out.v = Bounded(v, -COORDINATE_LIMIT, COORDINATE_LIMIT);
    out.depth = Bounded(depth, 0.0f, DEPTH_LIMIT);
}

// ---- ring set-up -------------------------------------------------------------------------

// Calls visit(Row_Span) for every row the projected ring crosses, top to bottom, until it
// answers false. Each side of the ring is followed by one chain of edges from the top vertex
// (the left one against the ring order, the right one along it); x and depth are stepped per
// row in fixed point with 12 fractional bits.
template <class Visit> void Span_Buffer::Walk_Rows(int count, Visit&& visit) {
    if (count < 1)
        return;
    const Projected* p = projected.data();
    int top = 0, bottom = 0;
    // Strict comparisons keep the first vertex among equals. If all vertices share one v, top and
    // bottom coincide and the row loop below does not run.
    for (int i = 1; i < count; ++i) {
        if (p[i].v < p[top].v)
            top = i;
        if (p[i].v > p[bottom].v)
            bottom = i;
    }
    struct Chain {
        int from, to, step;
        int64_t x, dx, depth, ddepth;
    };
    // Equal from and to mean "no edge yet", which makes set_up advance at least once. A step of
    // count - 1 goes backwards modulo count: with four vertices and top 0, the first chain visits
    // 0, 3, 2, 1 and the second 0, 1, 2, 3.
    Chain chains[2] = {{top, top, count - 1, 0, 0, 0, 0}, {top, top, 1, 0, 0, 0, 0}};
    auto set_up = [&](Chain& c, int row) {
        // Skips edges that end at or above this row, including several short ones between two
        // rows. The bottom vertex stops the search, so a chain cannot climb the other side.
        while (c.to == c.from || (p[c.to].v <= float(row) && c.to != bottom)) {
            c.from = c.to;
            c.to = (c.to + c.step) % count;
        }
        const Projected &a = p[c.from], &b = p[c.to];
        const float dv = b.v - a.v;
        const float su = dv > 0 ? Bounded((b.u - a.u) / dv, -SLOPE_LIMIT, SLOPE_LIMIT) : 0.0f;
        const float sd =
            dv > 0 ? Bounded((b.depth - a.depth) / dv, -SLOPE_LIMIT, SLOPE_LIMIT) : 0.0f;
        // The start values are taken at the row centre, not at the vertex, and anew for each edge,
        // so stepping errors do not carry over. An edge starting at v = 1.25 enters row 2 with t =
        // 0.75.
        const float t = float(row) - a.v;
        c.x = Fixed(a.u + t * su);
        c.dx = Fixed(su);
        c.depth = Fixed(a.depth + t * sd);
        c.ddepth = Fixed(sd);
    };
    const float bottom_v = p[bottom].v;
    // The first row lies strictly below the top vertex and the last strictly above the bottom one:
    // v from 2.3 to 5.0 gives rows 3 and 4. Hence top and bottom differ whenever set_up runs, and
    // its search for a second vertex ends.
    int row = std::max(Floor_Int(p[top].v, -1.0f, float(rows)) + 1, 0);
    bool fresh = true;
    for (; row < rows && float(row) < bottom_v; ++row) {
        for (Chain& c : chains)
            if (fresh || (p[c.to].v <= float(row) && c.to != bottom))
                set_up(c, row);
        fresh = false;
        // Dropping 8 of the 12 fractional bits leaves sixteenths of a column: column 2.5 is 10240,
        // and 10240 >> 8 = 40 = 2.5 x 16. Depth loses all 12 bits and becomes a whole number.
        int a = Narrow(chains[0].x >> 8), b = Narrow(chains[1].x >> 8);
        int c = Narrow(chains[0].depth >> 12), d = Narrow(chains[1].depth >> 12);
        // Which chain is the left one depends on the winding of the projected ring, so the ends
        // are put in order here.
        if (a > b)
            std::swap(a, b);
        Row_Span s{row, a, b, std::max(std::min(c, d), 0), std::min(std::max(c, d), 32767), false};
        // A row whose span is off the grid or has no width is still visited, with has_span false.
        // Open_Portal needs this to keep its saved rows consecutive.
        if (a < width && b > 0) {
            s.a = std::max(a, 0);
            s.b = std::min(b, width);
            s.has_span = s.a < s.b;
        }
        if (!visit(s))
            return;
        for (Chain& ch : chains) {
            ch.x += ch.dx;
            ch.depth += ch.ddepth;
        }
    }
}

bool Span_Buffer::Clip_To_Ring(const Span_Polygon& polygon) {
    const int n = polygon.vertex_count;
    if (n < 1 || !polygon.vertices)
        return false;
    // The storage only grows and is reused between calls. It has to be resized before the nodes
    // are linked, because a resize would move them and leave the next pointers dangling.
    if (int(mesh_storage.size()) < n)
        mesh_storage.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        Mesh_Polygon_Node& node = mesh_storage[size_t(i)];
        node = Mesh_Polygon_Node();
        node.vertex = polygon.vertices[i];
        node.next = &mesh_storage[size_t((i + 1) % n)];
    }
    // The polygon passes through the device as a closed ring; a null result means nothing of it is
    // left to project.
    const Mesh_Polygon_Node* ring = device->Prepare_Polygon(&mesh_storage[0], 0, nullptr, nullptr);
    projected.clear();
    if (!ring)
        return false;
    const Mesh_Polygon_Node* node = ring;
    do {
        Projected q;
        Project_Vertex(*node->vertex, q);
        projected.push_back(q);
        node = node->next;
    } while (node && node != ring && int(projected.size()) <= n + CLIP_WORK_MESH_NODES);
    return true;
}

// ---- occluders and tests -----------------------------------------------------------------

void Span_Buffer::Insert_Occluder(const Span_Polygon& polygon) {
    // The id is entered before the facing test, so a polygon turned down below is also not looked
    // at again. Reset_Statistics empties the set; Begin_Frame does not.
    if (!device || polygon_set.Insert(polygon.id))
        return;
    // Written as a negated comparison so that a camera exactly on the plane and a NaN distance are
    // both turned away.
    if (!(Plane_Distance(polygon.plane, device->Camera().camera_in_object) > 0.0f))
        return;
    ++statistics.occluders;
    if (!Clip_To_Ring(polygon))
        return;
    // The row's farther depth is stored for the whole span, while Test_Polygon compares with the
    // nearer depth of its own row. Both choices lean towards calling things visible.
    Walk_Rows(int(projected.size()), [&](const Row_Span& s) {
        if (s.has_span)
            Insert_Min(s.row, s.a, s.b, s.far_depth);
        return true;
    });
}

// Visible means that some row has an interval overlapping the span and deeper than the span's near
// depth. Depth 500 in the row against a near depth of 300 is visible; equal depths are hidden. A
// polygon clipped away completely counts as hidden.
bool Span_Buffer::Test_Polygon(const Span_Polygon& polygon) {
    ++statistics.polygon_tests;
    bool visible = false;
    if (device && Clip_To_Ring(polygon))
        Walk_Rows(int(projected.size()), [&](const Row_Span& s) {
            if (!s.has_span)
                return true;
            // Intervals that merely touch the span do not count. The walk stops at the sentinel at
            // the latest, since s.b is at most width.
            for (uint16_t i = heads[s.row]; pool[i].x < s.b; i = pool[i].next)
                if (pool[pool[i].next].x > s.a && pool[i].depth > s.near_depth) {
                    visible = true;
                    return false;
                }
            return true;
        });
    if (!visible)
        ++statistics.polygons_hidden;
    return visible;
}

bool Span_Buffer::Test_Sphere(const Vector3D& center, float radius) {
    ++statistics.sphere_tests;
    const float z = projection_rows[2].Dot(center) + projection_offsets[2];
    // A sphere that reaches the camera plane, or lies behind it, is reported visible without a
    // test. This also makes z - radius positive for the division below.
    if (radius >= z)
        return true;
    // The extent is measured at the sphere's nearest depth, which is larger than at its centre:
    // radius 2 at distance 10 gives 2 / 8 = 0.25 instead of 0.2.
    const float k = radius / (z - radius);
    const float hx = k * horizontal_scale, hy = k * vertical_scale;
    float pu, pv, unused;
    Project(center, pu, pv, unused);
    if (pu < -hx || pu >= float(columns) + hx || pv < -hy || pv >= float(rows) + hy) {
        ++statistics.spheres_hidden;
        return false;
    }
    const float dz = (z - radius) * depth_scale;
    // A sphere whose nearest point is past the depth range is hidden whatever the rows hold.
    if (dz > 32768.0f) {
        ++statistics.spheres_hidden;
        return false;
    }
    const float wide = float(width) + 1.0f, high = float(rows) + 1.0f;
    // The x limits are in sixteenths of a column, the y limits in whole rows. Both row limits are
    // inclusive: v from 3.2 to 6.7 tests rows 4 to 7, one row more than Walk_Rows would visit.
    int x0 = Floor_Int(16.0f * (pu - hx), -1.0f, wide);
    int x1 = Floor_Int(16.0f * (pu + hx), -1.0f, wide);
    int y0 = Floor_Int(pv - hy, -2.0f, high) + 1;
    int y1 = Floor_Int(pv + hy, -2.0f, high) + 1;
    if (x0 >= width || x1 < 1)
        return false;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, rows - 1);
    const int near_depth = int(std::floor(dz));
    for (int y = y0; y <= y1; ++y)
        for (uint16_t i = heads[y]; pool[i].x < x1; i = pool[i].next)
            if (pool[pool[i].next].x > x0 && near_depth < pool[i].depth)
                return true;
    ++statistics.spheres_hidden;
    return false;
}

// False means that every row is covered, apart from empty intervals starting within the last
// SPAN_EMPTY_MARGIN sixteenths at the right. Only an interval's start is compared with the limit,
// so its length does not matter.
bool Span_Buffer::Any_Empty() const {
    const int limit = width - SPAN_EMPTY_MARGIN;
    for (int r = 0; r < rows; ++r)
        for (uint16_t i = heads[r]; i; i = pool[i].next)
            if (pool[i].depth > SPAN_EMPTY - 1 && pool[i].x < limit)
                return true;
    return false;
}

// ---- portal regions ----------------------------------------------------------------------

uint32_t Span_Buffer::Open_Portal(Vertex_Ring_Node* ring) {
    // Empties the rows behind the portal's outline and returns a token for Close_Portal, or 0 if
    // no row was crossed. Unlike Clip_To_Ring, it projects the ring as given, without passing it
    // through Prepare_Polygon.
    if (!device || !ring)
        return 0;
    projected.clear();
    Vertex_Ring_Node* node = ring;
    do {
        Projected q;
        Project_Vertex(*node->vertex, q);
        projected.push_back(q);
        node = node->next;
    } while (node && node != ring && projected.size() <= CLIP_WORK_RING_NODES);
    uint16_t last = 0;
    int last_row = 0;
    Walk_Rows(int(projected.size()), [&](const Row_Span& s) {
        if (s.has_span)
            Insert_Max(s.row, s.a, s.b, SPAN_EMPTY);
        const uint16_t saved = Alloc_Node();
        // A saved row borrows a span node: x holds the span's start, left_depth its end, depth the
        // portal's far depth, and next the row above. A row without a span stores 0 for both ends.
        pool[saved] = Span_Node{last, uint16_t(s.has_span ? s.a : 0),
                                uint16_t(s.has_span ? s.b : 0), uint16_t(s.far_depth)};
        last = saved;
        last_row = s.row;
        return true;
    });
    // The token carries the lowest row in its upper half and that row's node in the lower: row 5
    // and node 37 give 5 x 65536 + 37.
    return last ? uint32_t(last_row) << 16 | last : 0;
}

void Span_Buffer::Close_Portal(uint32_t token) {
    uint16_t index = uint16_t(token & 0xFFFF);
    int row = int(token >> 16);
    // Goes from the lowest row upwards, one saved node per row. Token 0 does nothing, and the
    // range checks end the walk on indices not in use. The token must be closed in the frame that
    // opened it.
    while (index && row >= 0 && row < rows && index < next_unused) {
        // Copied before the node is freed, because Insert_Min may take the same node again at
        // once.
        const Span_Node saved = pool[index];
        Free_Node(index);
        // A real span ends at 1 or more, so an end of 0 marks a row that had none. Closing does
        // not bring back the old intervals: it caps the opening at the portal's far depth and
        // leaves nearer depths as they are.
        if (saved.left_depth != 0)
            Insert_Min(row, saved.x, saved.left_depth, saved.depth);
        index = saved.next;
        --row;
    }
}

// ---- rows --------------------------------------------------------------------------------

uint16_t Span_Buffer::Alloc_Node() {
    // Freed nodes are reused before untouched ones. Running out ends in Throw_Text, so an
    // insertion can be cut short.
    if (free_list) {
        const uint16_t index = free_list;
        free_list = pool[index].next;
        return index;
    }
    if (next_unused > SPAN_POOL_NODES)
        Throw_Text("big span number");
    return uint16_t(next_unused++);
}

void Span_Buffer::Free_Node(uint16_t index) {
    // The link field is overwritten, so a caller must read the node's next before freeing it.
    pool[index].next = free_list;
    free_list = index;
}

void Span_Buffer::Insert_Min(int row, int a, int b, int depth) {
    Insert<true>(row, a, b, depth);
}

void Span_Buffer::Insert_Max(int row, int a, int b, int depth) {
    Insert<false>(row, a, b, depth);
}

template <bool MIN> void Span_Buffer::Insert(int row, int a, int b, int depth) {
    if (row < 0 || row >= rows)
        return;
    a = std::max(a, 0);
    b = std::min(b, width);
    if (a >= b)
        return;
    const uint16_t value = uint16_t(std::clamp(depth, 0, int(SPAN_EMPTY)));
    // Strict comparisons: an equal depth changes nothing and costs no node.
    auto changes = [value](uint16_t old) { return MIN ? value < old : value > old; };
    // The interval that contains a.
    uint16_t current = heads[row];
    for (;;) {
        const uint16_t next = pool[current].next;
        // In an intact row the search ends earlier, since a is below the sentinel's x. Otherwise
        // the camera pose is logged and the insertion dropped.
        if (next == 0) {
            Log_Camera_Pose();
            return;
        }
        if (pool[next].x > a)
            break;
        current = next;
    }
    // When a falls inside an interval, that interval is split only if its depth would change; if
    // not, work starts at the next one.
    if (pool[current].x < a) {
        if (changes(pool[current].depth)) {
            const uint16_t split = Alloc_Node();
            const Span_Node& c = pool[current];
            pool[split] = Span_Node{c.next, uint16_t(a), c.depth, c.depth};
            pool[current].next = split;
            current = split;
        } else {
            current = pool[current].next;
        }
    }
    uint16_t run = 0; // the node of the run of intervals this insertion has set
    while (pool[current].x < b) {
        const uint16_t next = pool[current].next;
        const uint16_t old = pool[current].depth;
        if (!changes(old)) {
            run = 0;
            current = next;
            continue;
        }
        // An interval reaching beyond b needs a new node for its tail, which keeps the old depth.
        // One that ends exactly at b does not.
        const bool past_b = pool[next].x > b;
        const uint16_t split = past_b ? Alloc_Node() : 0;
        uint16_t node = current;
        // Neighbours changed by the same insertion are merged into one node. With 32..64 at 200
        // and 64..96 at 300, Insert_Min of 32..96 at 100 frees the second node and leaves 32..96
        // at 100.
        if (run) {
            pool[run].next = next;
            Free_Node(current);
            node = run;
        } else {
            pool[current].depth = value;
            run = current;
        }
        if (past_b) {
            pool[split] = Span_Node{next, uint16_t(b), value, old};
            pool[node].next = split;
            return;
        }
        pool[next].left_depth = value;
        current = next;
    }
}

void Span_Buffer::Row_Intervals(int row, std::vector<Span_Interval>& out) const {
    out.clear();
    // A next_unused of 1 means that no frame has begun, so the row heads are not valid yet.
    if (row < 0 || row >= rows || next_unused == 1)
        return;
    // An interval ends where the next node starts; the sentinel supplies the last end and is not
    // listed itself.
    for (uint16_t i = heads[row]; pool[i].next; i = pool[i].next)
        out.push_back(Span_Interval{pool[i].x, pool[pool[i].next].x, pool[i].depth});
}

void Span_Buffer::Log_Camera_Pose() const {
    if (!device)
        return;
    // The camera's orientation rows from the device's view rows (Set_Camera's order).
    const Camera_State& c = device->Camera();
    const Vector3D& p = c.position;
    Log_Printf("Camera_Position=Vector3D(%.8f,%.8f,%.8f);", p.x, p.y, p.z);
    const char* names = "xyz";
    for (int r = 0; r < 3; ++r)
        Log_Printf("Camera_Orientation.%c()=Vector3D(%.8f,%.8f,%.8f);", names[r], c.view.m[2][r],
                   c.view.m[0][r], c.view.m[1][r]);
}

// ---- statistics and developer views ------------------------------------------------------

void Span_Buffer::Reset_Statistics() {
    // Also forgets the polygon ids, which lets the same occluders be inserted again.
    polygon_set.Clear();
    statistics = Span_Statistics();
}

std::string Span_Buffer::Format_Statistics() const {
    char text[160];
    std::snprintf(text, sizeof text, "PVS Spans %d, Ins %d, Port %d(%d), Sph %d(%d)", Nodes_Used(),
                  statistics.occluders, statistics.polygon_tests, statistics.polygons_hidden,
                  statistics.sphere_tests, statistics.spheres_hidden);
    return text;
}

void Span_Buffer::Draw_Statistics(Span_Debug_Canvas& canvas) {
    std::vector<Span_Interval> intervals;
    for (int r = 0; r < rows; ++r) {
        Row_Intervals(r, intervals);
        canvas.Move_To(10, 18 + r);
        for (const Span_Interval& s : intervals) {
            // Dividing by 128 maps depths up to 32767 onto 0..255, so farther intervals are a
            // brighter red. Each Line_To continues from the end of the previous one, which works
            // because a row's intervals have no gaps.
            canvas.Set_Pen_Color(s.depth / 128, 0, 0);
            canvas.Line_To(10 + s.x1 / 16, 18 + r);
        }
    }
    if (device) {
        int pitch = 0;
        const uint8_t* pixels = device->Lock_Surface(pitch, SURFACE_BACK);
        if (pixels) {
            // Every eighth pixel of every eighth row of the first 640 x 480 pixels, inside the
            // surface: the top 8 bits of a 16-bit pixel, the red byte of a 32-bit one.
            const bool wide = device->locks[SURFACE_BACK].format != 16;
            // At most 640 x 480 pixels are sampled, giving a picture of up to 80 x 60 points.
            const int w = std::min(device->Get_Screen_Width(), 640);
            const int h = std::min(device->Get_Screen_Height(), 480);
            for (int y = 0; y < h; y += 8)
                for (int x = 0; x < w; x += 8) {
                    const uint8_t* p =
                        pixels + size_t(y) * size_t(pitch) + size_t(x) * (wide ? 4 : 2);
                    canvas.Set_Pixel(10 + x / 8, 100 + y / 8, wide ? p[2] : p[1]);
                }
            device->Unlock_Surface(SURFACE_BACK);
        }
    }
    canvas.Set_Pen_Color(0, 255, 0);
    char text[64];
    std::snprintf(text, sizeof text, "Spans %d      ", Nodes_Used());
    canvas.Text(0, 0, text);
    if (device)
        device->Draw_Text(4, 400, Format_Statistics().c_str(), false, nullptr);
}

void Span_Buffer::Draw_Cell_Map(Span_Debug_Canvas& canvas, const Cell_Map_View& view) {
    int loaded = 0, low_bits_3 = 0, drawn = 0;
    if (view.cells)
        for (int row = 0; row < 256; ++row)
            for (int column = 0; column < 256; ++column) {
                uint32_t color;
                switch (view.cells[row * 256 + column]) {
                case CELL_MAP_LOADED:
                    color = 0xff0000, ++loaded;
                    break;
                case CELL_MAP_LOADED_FLAG:
                    color = 0xff00ff, ++loaded;
                    break;
                case CELL_MAP_LOW_BITS_3:
                    color = 255, ++low_bits_3;
                    break;
                case CELL_MAP_TAGGED:
                    color = 65280;
                    break;
                // Other states leave the canvas as it is and are not counted in drawn.
                default:
                    continue;
                }
                canvas.Set_Pixel(10 + column, 48 + row, color);
                ++drawn;
            }
    // Drawn at the same origin as the cells above, so it paints over them, with zero entries in
    // black.
    if (view.ai_cells)
        for (int row = 0; row < view.ai_rows; ++row)
            for (int column = 0; column < view.ai_columns; ++column)
                canvas.Set_Pixel(10 + column, 48 + row,
                                 view.ai_cells[row * view.ai_columns + column] ? 0xff0000 : 0);
    canvas.Set_Pen_Color(0, 255, 0);
    char text[96];
    std::snprintf(text, sizeof text, "Cells %d,%d,%d         ", loaded, low_bits_3, drawn);
    canvas.Text(0, 0, text);
    auto table = [&](const char* name, const uint8_t* states, int count, int y) {
        int table_loaded = 0, table_low = 0;
        // A null table gives zero counts instead of being read.
        for (int i = 0; states && i < count; ++i) {
            table_loaded += states[i] == CELL_MAP_LOADED || states[i] == CELL_MAP_LOADED_FLAG;
            table_low += states[i] == CELL_MAP_LOW_BITS_3;
        }
        std::snprintf(text, sizeof text, "%s %d,%d,%d         ", name, table_loaded, table_low,
                      std::max(count - 1, 0));
        canvas.Text(0, y, text);
    };
    table("Logic", view.logic, view.logic_count, 15);
    table("Geometry", view.geometry, view.geometry_count, 30);
}
