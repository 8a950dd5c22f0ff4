// The world pass: cell walk and streaming, portal walk, world polygon drawing (scene_pass.h).
#include "scene/scene_pass.h"

#include "core/convex_hull.h"
#include "core/darray.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/light_element.h"
#include "render/d3d_render_device.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "render/sky_dome.h"
#include "render/span_buffer.h"
#include "space/area_space.h"
#include "space/polygon_light.h"
#include "space/portal.h"
#include "space/space.h"
#include "space/world_polygon.h"
#include "space/world_space.h"
#include "world/dynamic_light_manager.h"
#include "world/geometry_records.h"
#include "world/geometry_storage.h"
#include "world/lightmap.h"

#include <algorithm>
#include <cmath>

namespace {

// Half the edge of the box around the camera that finds its start leaves when no portal ring is
// given. Being tiny it meets few leaves, but near a border it still meets those on both sides.
constexpr float START_BOX_HALF = 0.002f;
// How far outside a leaf's plane the camera may stand and still count as inside, so that a camera
// on a border is not left without a start cell.
constexpr float START_INSIDE = 0.01f;
// Half the thickness given to a plane when a portal ring is cut by a cell: corners within it count
// as lying on the plane.
constexpr float TOUCH_EPSILON = 0.001f;
// Added to the model view distance because the test in Stream_World_Cells measures to a square's
// centre, while its contents can stand nearer than that.
constexpr float PLACEMENT_MARGIN = 44.8f;
constexpr uint32_t PORTAL_PREPARE_MODE = 0x9f1f1f06;
constexpr uint32_t PORTAL_SURFACE_MODE = 0x1e1e1e05;
constexpr uint32_t PORTAL_FOGGED_SURFACE_MODE = 0x1e1e1e45;
constexpr uint32_t PORTAL_OPEN_TRANSFORM_MODE = 0x1e1e9e05;
constexpr uint32_t PORTAL_OPEN_MODE = 0x1e1e3e05;

Vector3D Rotate(const Matrix3D& r, const Vector3D& p) {
    return {r.Row(0).Dot(p), r.Row(1).Dot(p), r.Row(2).Dot(p)};
}

// RGB565 widened to eight bits per channel.
uint32_t Widen_565(uint32_t v) {
    // The low bits stay zero, so full white 0xFFFF widens to 0xF8FCF8.
    return (v & 0xf800) << 8 | (v & 0x7e0) << 5 | (v & 0x1f) << 3;
}
// A level of 256 leaves a colour as it is, and 128 turns 255 into 127. The level must not exceed
// 256, or a channel would spill into its neighbour. The top byte is dropped.
uint32_t Scale_Channels(uint32_t c, uint32_t level) {
    const uint32_t r = ((c >> 16) & 255) * level / 256, g = ((c >> 8) & 255) * level / 256,
                   b = (c & 255) * level / 256;
    return r << 16 | g << 8 | b;
}
// Each channel stops at 255 instead of carrying into the next: 0xC0 plus 0x80 gives 0xFF. The top
// byte of the result is 0, so callers put the alpha back themselves.
uint32_t Add_Saturated(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= std::min<uint32_t>(255, ((a >> shift) & 255) + ((b >> shift) & 255)) << shift;
    return out;
}

// The kind is checked first, which is what makes the static cast valid; a null space or one of
// another kind gives null.
World_Space_class* As_World(Space_class* space) {
    return space && space->Get_Kind() == SPACE_KIND_WORLD ? static_cast<World_Space_class*>(space)
                                                          : nullptr;
}
Area_Space_class* As_Area(Space_class* space) {
    return space && space->Get_Kind() == SPACE_KIND_AREA ? static_cast<Area_Space_class*>(space)
                                                         : nullptr;
}

// Reads the cell table as it stands. An index off the grid, a square that is not loaded and one
// without geometry all give null, so references to neighbouring squares can be passed in
// unchecked.
const Cell_Geometry_Record* Loaded_Cell_Record(int index) {
    Geometry_Storage_class* storage = Geometry_Storage();
    if (!storage || index < 0 || index >= GRID_SIZE * GRID_SIZE)
        return nullptr;
    SubLocation_Space_class* cell = storage->Cell_Table()[index];
    if (!Geometry_Storage_class::Is_Loaded_Cell(cell) || !cell->geometry)
        return nullptr;
    return static_cast<const Cell_Geometry_Record*>(cell->geometry);
}

} // namespace

// Makes a copy that owns its corners, because the clipper overwrites its own ring at the next
// clip. A null ring leaves the copy empty.
void Kept_Ring::Assign(const Vertex_Ring_Node* ring) {
    vertices.clear();
    nodes.clear();
    if (!ring)
        return;
    const Vertex_Ring_Node* n = ring;
    do {
        // Positions alone are carried over; whatever else the clipped vertex held is not kept.
        Device_Vertex v;
        v.x = n->vertex->x, v.y = n->vertex->y, v.z = n->vertex->z;
        vertices.push_back(v);
        n = n->next;
    } while (n && n != ring && vertices.size() < CLIP_WORK_RING_NODES);
    // Linked after all corners are in, since a growing vector moves its elements and would leave
    // the node pointers dangling. The last node leads back to the first.
    nodes.resize(vertices.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].vertex = &vertices[i];
        nodes[i].next = &nodes[(i + 1) % nodes.size()];
    }
}

using Pass = Render_All_class::Pass;

// ---- frame ------------------------------------------------------------------------------

void Pass::Begin_Frame(RenderDevice& device_, const Plane3D& far, float zoom_) {
    // Starts the frame at the outermost view: a far plane but no near plane, no portal ring and
    // depth 0. The cache is emptied together with the store because its entries point into the
    // store.
    device = &device_;
    zoom = zoom_;
    has_near = false, has_far = true;
    far_plane = far;
    depth = 0;
    current_ring = nullptr;
    rings.clear();
    cells.clear();
    vertex_cache.clear();
    vertex_store.clear();
    drawn_in_pass.clear();
    frame_polygon_ids.clear();
    occluder_ids.clear();
    drawn_in_occluders.clear();
    Clear_Hit_List(hit_list);
}

// Lets go of the portal instances that models added during the frame, so no gathered portal may be
// used after this.
void Pass::End_Frame() {
    Clear_Hit_List(hit_list);
    device = nullptr;
}

Pass::~Pass() {
    Clear_Hit_List(hit_list);
}

// Gives a world vertex one device vertex for the whole frame, so polygons that share a corner
// share it here too. The map keeps addresses into vertex_store, so that container must not move
// its elements as it grows. A vertex that changes position after its first use keeps the old one
// until the next frame.
Device_Vertex* Pass::Device_Vertex_Of(const WorldVertex* vertex) {
    auto [it, made] = vertex_cache.try_emplace(vertex, nullptr);
    if (made) {
        Device_Vertex& v = vertex_store.emplace_back();
        v.x = vertex->position.x, v.y = vertex->position.y, v.z = vertex->position.z;
        it->second = &v;
    }
    return it->second;
}

// ---- cells of the walk ----------------------------------------------------------------------

Walk_Cell* Pass::Block_Cell(const Geometry_Block& block, int leaf_index, int cell_index) {
    // An index of -1 is a normal input here: a location link whose reference is 0 arrives as -1
    // and gets null.
    if (leaf_index < 0 || size_t(leaf_index) >= block.plane_tree.leaves.size() ||
        size_t(leaf_index) >= block.leaves.size())
        return nullptr;
    const Plane_Tree_Leaf* leaf = &block.plane_tree.leaves[size_t(leaf_index)];
    Walk_Cell& cell = cells[leaf];
    // A new record, or one left by another block at the same address, is filled afresh. A record
    // of this block keeps its stamp, flags and counts, on which the running walk relies.
    if (cell.block != &block) {
        cell = Walk_Cell{};
        cell.leaf = leaf, cell.block = &block;
        cell.leaf_index = leaf_index, cell.cell_index = cell_index;
    }
    return &cell;
}

Walk_Cell* Pass::Cell_Of(int cell_index, int leaf_index) {
    const Cell_Geometry_Record* record = Loaded_Cell_Record(cell_index);
    return record ? Block_Cell(record->Block(), leaf_index, cell_index) : nullptr;
}

// Location cells carry the cell index -1. For_Each_Link and Gather_Cell_Portals tell them from
// world cells by that sign.
Walk_Cell* Pass::Location_Cell(Space_class* space, int leaf_index) {
    Area_Space_class* area = As_Area(space);
    if (!area || !area->Geometry())
        return nullptr;
    return Block_Cell(static_cast<const Location_Geometry_Record*>(area->Geometry())->Block(),
                      leaf_index, -1);
}

// Calls fn with each usable link of the cell, whether the cell is the link's side 0, and the cell
// beyond. Links that lead to something not loaded are passed over, so the walk simply ends there.
template <class F> void Pass::For_Each_Link(const Walk_Cell& cell, F fn) {
    const Geometry_Block& block = *cell.block;
    const Geometry_Leaf& gl = block.leaves[size_t(cell.leaf_index)];
    const uint16_t* refs = gl.List(block.list_words, 3);
    for (int i = 0; refs && i < gl.counts[3]; ++i) {
        const Leaf_Portal* link = nullptr;
        if (cell.cell_index >= 0) {
            int owner = 0, index = 0;
            // A link between squares may be stored in another square's block; the call finds the
            // owning square and the index within it.
            if (!Leaf_Portal_Target(cell.cell_index, refs[i], owner, index))
                continue;
            const Cell_Geometry_Record* record = Loaded_Cell_Record(owner);
            if (!record || size_t(index) >= record->Block().portals.size())
                continue;
            link = &record->Block().portals[size_t(index)];
        } else if (refs[i] < block.portals.size()) {
            link = &block.portals[refs[i]];
        }
        if (!link || !link->plane)
            continue;
        // Which side is this cell; the far side must be loaded.
        int side = -1;
        // The side is recognised by the leaf's address. If neither side is this leaf, the link is
        // left out.
        for (int s = 0; s < 2; ++s)
            if (link->leaf[s] == cell.leaf)
                side = s;
        if (side < 0 || !link->leaf[1 - side])
            continue;
        const uint32_t ref = link->reference[1 - side];
        Walk_Cell* far = nullptr;
        // In the world the reference holds the square in its upper 16 bits and the leaf above the
        // lowest bit: 0x00050006 means square 5, leaf 3. In a location it is the leaf number plus
        // one, with 0 for no leaf.
        if (cell.cell_index >= 0)
            far = Cell_Of(int(ref >> 16), int((ref & 0xFFFF) >> 1));
        else
            far = Block_Cell(*cell.block, int(ref) - 1, -1);
        if (far)
            fn(*link, side == 0, *far);
    }
}

// ---- the walk ---------------------------------------------------------------------------

bool Pass::Test_Cell(Walk_Cell& cell, Scene_Walk_Statistics& stats) {
    // First half of the walk: goes depth first from the start cells, marks what the clip planes
    // let through and records the links to follow. A cell still being worked on refuses the visit,
    // which cuts cycles, so the recorded links lead in one direction and Emit_Cell comes to an
    // end.
    if (cell.flags & WALK_IN_PROGRESS)
        return false;
    // The stamp makes the first visit of this walk reset the cell, so old results need no clearing
    // beforehand. Later visits reuse the answer.
    if (cell.stamp != walk_stamp) {
        cell.flags &= uint8_t(~WALK_VISIBLE);
        cell.stamp = walk_stamp;
        cell.mask = initial_mask;
        ++stats.cells_tested;
        // A world cell is open to the sky: the air between its contents and a camera above
        // them belongs to its box.
        const Box3D& b = cell.leaf->bounds;
        // With a box top of 20 and a camera at 150 the top becomes 150; a camera below the box top
        // changes nothing.
        const float top = cell.cell_index >= 0 ? std::max(b.max.z, camera.z) : b.max.z;
        const float box[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, top};
        // The stamp is already set and the visible flag is down, so a later visit to a rejected
        // cell fails without another box test.
        if (!device->Box_In_Clip_Planes(box, cell.mask))
            return false;
        cell.flags |= WALK_VISIBLE | WALK_IN_PROGRESS;
        cell.incoming = cell.processed = 0;
        cell.seen = false;
        cell.out.clear();
        For_Each_Link(cell, [&](const Leaf_Portal& link, bool first, Walk_Cell& far) {
            const Vector3D& n = link.plane->normal;
            // The camera must be on this cell's side of the link, so the walk leads away from it.
            // Side 0 lies behind the plane: from there a link is taken when the camera is behind
            // or on the plane, from side 1 when it is in front.
            const int camera_side = n.Dot(camera) - link.plane->distance <= 0 ? 1 : 0;
            if (camera_side != (first ? 1 : 0))
                return;
            if (has_far) {
                // One corner nearer than the far plane keeps the link; it is dropped when all of
                // them lie on or past that plane.
                bool beyond = true;
                for (int i = 0; i < link.vertex_count && beyond; ++i)
                    beyond = Plane_Distance(far_plane, link.vertices[i]->position) >= 0;
                if (beyond)
                    return;
            }
            if (Test_Cell(far, stats))
                cell.out.push_back({&link, &far});
        });
        cell.flags &= uint8_t(~WALK_IN_PROGRESS);
    }
    if (!(cell.flags & WALK_VISIBLE))
        return false;
    // Counts the accepted arrivals, from start cells as well as from links. Emit_Cell waits for
    // exactly this number, so each true answer must lead to one later call there.
    ++cell.incoming;
    return true;
}

// Second half of the walk: a cell is handled at its last expected arrival, when the cells leading
// to it have already put their occluders into the span buffer. Earlier arrivals just add to the
// count and to seen.
void Pass::Emit_Cell(Walk_Cell& cell, bool seen, bool culled, std::vector<Visible_Cell>& visible,
                     Scene_Walk_Statistics& stats) {
    if (cell.stamp != walk_stamp || !(cell.flags & WALK_VISIBLE))
        return;
    ++cell.processed;
    cell.seen = cell.seen || seen;
    if (cell.processed < cell.incoming)
        return;
    Span_Buffer& spans = *owner.spans;
    const Geometry_Block& block = *cell.block;
    const Geometry_Leaf& gl = block.leaves[size_t(cell.leaf_index)];
    if (culled) {
        // The cell's own occluders go in before its links are tested, so a link behind them is
        // found hidden. This happens even when the cell itself is not seen.
        const uint16_t* aux = gl.List(block.list_words, 2);
        for (int i = 0; aux && i < gl.counts[2]; ++i) {
            if (aux[i] >= block.aux.size())
                continue;
            const Auxiliary_Polygon& a = block.aux[aux[i]];
            if (!a.plane || a.vertex_count < 3)
                continue;
            Device_Vertex* corners[256];
            for (int k = 0; k < a.vertex_count; ++k)
                corners[k] = Device_Vertex_Of(a.vertices[k]);
            // An occluder keeps one number for the whole frame, starting at 1, also when other
            // spaces or portals meet it again.
            auto [id, made] = occluder_ids.try_emplace(&a, uint32_t(occluder_ids.size() + 1));
            Span_Polygon p;
            p.id = id->second;
            p.plane = Plane3D{a.plane->normal, a.plane->distance};
            p.vertex_count = a.vertex_count;
            p.vertices = corners;
            spans.Insert_Occluder(p);
        }
    }
    for (const Walk_Cell::Out_Link& out : cell.out) {
        // A hidden link is still followed, with false, because its target is waiting for this
        // arrival. Skipping it would hold back a cell that is visible through another link.
        bool next = true;
        if (culled) {
            next = false;
            if (cell.seen) {
                Device_Vertex* corners[256];
                const int count = std::min<int>(out.link->vertex_count, 256);
                for (int k = 0; k < count; ++k)
                    corners[k] = Device_Vertex_Of(out.link->vertices[k]);
                Span_Polygon p;
                p.plane = Plane3D{out.link->plane->normal, out.link->plane->distance};
                p.vertex_count = count;
                p.vertices = corners;
                next = spans.Test_Polygon(p);
                if (!next)
                    ++stats.links_hidden;
            }
        }
        ++stats.links_followed;
        Emit_Cell(*out.target, next, culled, visible, stats);
    }
    if (cell.seen) {
        // The mask is copied because a nested walk of the same space rewrites the cell record. The
        // push follows the recursion, so with one start cell that cell is the last entry and a
        // backward loop begins with it.
        visible.push_back({&cell, cell.mask});
        ++stats.cells_visible;
    }
}

// Takes the leaves that meet a box around the ring, or around the camera when there is no ring,
// then tests them exactly. A cell enters the list once, as a second entry would count as a second
// arrival.
void Pass::Find_Start_Cells(Space_class* space, Vertex_Ring_Node* ring,
                            std::vector<Walk_Cell*>& out) {
    Box3D box;
    if (ring) {
        box.min = box.max = Vector3D(ring->vertex->x, ring->vertex->y, ring->vertex->z);
        const Vertex_Ring_Node* n = ring;
        do {
            const Vector3D p(n->vertex->x, n->vertex->y, n->vertex->z);
            box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y),
                       std::min(box.min.z, p.z)};
            box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y),
                       std::max(box.max.z, p.z)};
            n = n->next;
        } while (n && n != ring);
    } else {
        const Vector3D h(START_BOX_HALF, START_BOX_HALF, START_BOX_HALF);
        box.min = camera - h, box.max = camera + h;
    }
    // The first test looks at the ring or the camera and not at the box, which is larger than the
    // ring and also meets leaves the ring does not enter.
    auto keep = [&](const Plane_Tree_Leaf& leaf, Walk_Cell* cell) {
        if (ring ? !Polygon_Touches_Cell(ring, leaf.planes) : !Camera_Inside(leaf.planes))
            return;
        if (!cell || std::find(out.begin(), out.end(), cell) != out.end())
            return;
        out.push_back(cell);
        // Noted for a camera start and left alone for a portal ring. If several leaves hold the
        // camera, the last one kept gives the number.
        if (!ring)
            Scene_Camera_Cell_Bounds = uint32_t(leaf.number);
    };
    if (As_World(space)) {
        // The world's cells are the leaves of the plane trees of the squares under the box,
        // reached by the trees' own planes: a leaf's region reaches as far as its planes, so a
        // camera above the contents of its square still stands in its leaf there.
        const Grid_Range range = Grid_Range_Of_Box(box);
        std::vector<int> reached;
        for (int row = range.row0; row <= range.row1; ++row)
            for (int column = range.column0; column <= range.column1; ++column) {
                const int index = column + GRID_SIZE * row;
                const Cell_Geometry_Record* record = Loaded_Cell_Record(index);
                if (!record)
                    continue;
                const Geometry_Block& block = record->Block();
                // The indexes refer to one square's tree, so those of the square before must be
                // gone.
                reached.clear();
                Plane_Tree_Collect_Box(block, box, reached);
                for (int leaf : reached)
                    if (size_t(leaf) < block.plane_tree.leaves.size())
                        keep(block.plane_tree.leaves[size_t(leaf)], Cell_Of(index, leaf));
            }
        return;
    }
    Area_Space_class* area = As_Area(space);
    if (!area || !area->Geometry())
        return;
    Leaf_Array leaves{16u}; // borrowed leaves: not owned
    space->Collect_Leaves_Box(box, leaves, 0);
    const auto& all =
        static_cast<const Location_Geometry_Record*>(area->Geometry())->Block().plane_tree.leaves;
    for (int i = 0; i < leaves.Count(); ++i) {
        const Plane_Tree_Leaf* leaf = leaves[i];
        // The leaf must lie inside this geometry's own array, because its index is found by
        // subtracting addresses. Leaves from elsewhere are left out.
        if (!all.empty() && leaf >= &all.front() && leaf <= &all.back())
            keep(*leaf, Location_Cell(space, int(leaf - &all.front())));
    }
}

// Leaf planes face outward, so a positive distance is outside. A leaf without planes contains any
// camera.
bool Pass::Camera_Inside(std::span<const Plane3D> planes) const {
    for (const Plane3D& p : planes)
        if (Plane_Distance(p, camera) > START_INSIDE)
            return false;
    return true;
}

// Cuts the ring by one plane after another, keeping the part on the inner side. A polygon must
// have a corner deeper than the tolerance inside each plane, so one that is flush with a face of
// the cell does not touch it.
bool Polygon_Touches_Cell(const Vertex_Ring_Node* ring, std::span<const Plane3D> planes) {
    std::vector<Vector3D> poly, next;
    const Vertex_Ring_Node* n = ring;
    do {
        poly.emplace_back(n->vertex->x, n->vertex->y, n->vertex->z);
        n = n->next;
    } while (n && n != ring);
    for (const Plane3D& plane : planes) {
        bool inside = false;
        next.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
            const Vector3D& a = poly[i];
            const Vector3D& b = poly[(i + 1) % poly.size()];
            const float da = Plane_Distance(plane, a), db = Plane_Distance(plane, b);
            if (da < -TOUCH_EPSILON)
                inside = true;
            if (da <= TOUCH_EPSILON)
                next.push_back(a);
            // A crossing point is added when the edge's ends lie clearly on opposite sides.
            // Distances of -1 and 3 cut it at -1 / -4, a quarter of the way along. An end within
            // the tolerance has been kept as a corner itself.
            if ((da < -TOUCH_EPSILON && db > TOUCH_EPSILON) ||
                (da > TOUCH_EPSILON && db < -TOUCH_EPSILON))
                next.push_back(a + (b - a) * (da / (da - db)));
        }
        if (!inside)
            return false;
        poly.swap(next);
    }
    return !poly.empty();
}

// Runs both halves of the walk for one space. When opened comes back true, the caller must close
// the span buffer's portal with the token once the space is drawn.
void Pass::Collect_Visible_Cells(Space_class* space, Vertex_Ring_Node* ring,
                                 std::vector<Visible_Cell>& visible, uint32_t& token, bool& opened,
                                 Scene_Walk_Statistics& stats) {
    visible.clear();
    // Set ahead of the early returns, so that the caller does not close a portal that was not
    // opened.
    opened = false;
    device->Reset_Object_Transform();
    camera = device->Camera().position;
    if (!As_World(space)) {
        space->Prepare_Geometry(nullptr, 2);
        Area_Space_class* area = As_Area(space);
        if (!area || !area->Geometry())
            return;
    }
    std::vector<Walk_Cell*> start;
    Find_Start_Cells(space, ring, start);
    stats.start_cells = int(start.size());
    if (start.empty())
        return;
    // A new stamp makes all cell records stale at once.
    ++walk_stamp;
    // With a near plane the bit just past the given planes is set: four given planes make the mask
    // 16. Without one the mask is 0.
    initial_mask = has_near ? uint64_t(1) << device->Given_Plane_Count() : 0;
    // All start cells are tested before any is emitted, because the arrival counts must be
    // complete by then. A start cell may also be reached through links of another.
    for (Walk_Cell* cell : start)
        Test_Cell(*cell, stats);
    Span_Buffer& spans = *owner.spans;
    if (Scene_Disable_PVS) {
        device->Invalidate_Vertex_Caches();
        for (Walk_Cell* cell : start)
            Emit_Cell(*cell, true, false, visible, stats);
    } else {
        // With the ring opened as a portal in the span buffer, the following tests concern what
        // can be seen through it.
        if (ring) {
            token = spans.Open_Portal(ring);
            opened = true;
        }
        for (Walk_Cell* cell : start)
            Emit_Cell(*cell, true, true, visible, stats);
    }
    // Read and then reset, so that the figures belong to this space alone.
    stats.span = spans.Format_Statistics();
    spans.Reset_Statistics();
}

// Projects the view volume onto the ground, takes the outline of its corners and requests the grid
// squares that the outline meets, together with their neighbours. It runs before the cell walk,
// which looks only at squares that are already loaded.
void Pass::Stream_World_Cells() {
    Geometry_Storage_class* storage = Geometry_Storage();
    if (!storage)
        return;
    device->Reset_Object_Transform();
    const int sides = device->Given_Plane_Count();
    DArray<Point2D> points{16u}, hull{16u};
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    auto add = [&](const Vector3D& p) {
        points.Append(Point2D{p.x, p.y});
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    };
    // Two neighbouring side planes meet in an edge of the volume, and the near and far planes cut
    // that edge at its corners. Planes without a common point add nothing.
    for (int i = 0; i < sides; ++i) {
        const Plane3D& a = device->Active_World_Plane(i);
        const Plane3D& b = device->Active_World_Plane((i + 1) % sides);
        Vector3D p;
        if (has_near && Intersect_Three_Planes(near_plane, a, b, p))
            add(p);
        if (has_far && Intersect_Three_Planes(far_plane, a, b, p))
            add(p);
    }
    // Without a near plane the volume closes in a point at the eye.
    if (!has_near)
        add(camera);
    if (points.Count() == 0)
        return;
    Convex_Hull_2D(points, hull);
    if (hull.Count() == 0)
        return;
    struct Axis {
        float x, y, centre, half;
    };
    std::vector<Axis> axes;
    for (int i = 0; i < hull.Count(); ++i) {
        const Point2D& a = hull[i];
        const Point2D& b = hull[(i + 1) % hull.Count()];
        // The normal of the outline's edge. Its length does not matter, as both sides of the
        // overlap test grow with it. Two equal points have no direction and are left out.
        if (a.x != b.x || a.y != b.y)
            axes.push_back({b.y - a.y, -(b.x - a.x), 0, 0});
    }
    // The square's own two directions complete the set of separating axes for two convex shapes.
    axes.push_back({1, 0, 0, 0});
    axes.push_back({0, 1, 0, 0});
    for (Axis& axis : axes) {
        float lo = 1e30f, hi = -1e30f;
        for (int i = 0; i < hull.Count(); ++i) {
            const float v = axis.x * hull[i].x + axis.y * hull[i].y;
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
        axis.centre = (lo + hi) * 0.5f, axis.half = (hi - lo) * 0.5f;
    }
    auto grid = [](float v) {
        return std::clamp(int(std::floor((v - GRID_ORIGIN) / GRID_SQUARE)), 0, GRID_SIZE - 1);
    };
    // An outline wholly beside the grid has to be turned away here, since grid() clamps and would
    // otherwise answer with border squares.
    if (x1 < GRID_ORIGIN || y1 < GRID_ORIGIN || x0 > -GRID_ORIGIN || y0 > -GRID_ORIGIN)
        return;
    const int c0 = grid(x0), c1 = grid(x1), r0 = grid(y0), r1 = grid(y1);
    const GameSettings& s = Settings();
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column) {
            // The cell's centre.
            const float cx = GRID_ORIGIN + GRID_SQUARE * (float(column) + 0.5f);
            const float cy = GRID_ORIGIN + GRID_SQUARE * (float(row) + 0.5f);
            bool in_view = true;
            // On each axis the centres may be no further apart than the two half widths together.
            // For the x axis with an outline centre of 100 and half width of 50, a square centred
            // at 180 stays (80 against 82) and one at 190 is dropped.
            for (const Axis& axis : axes)
                if (std::fabs(axis.x * cx + axis.y * cy - axis.centre) >
                    (std::fabs(axis.x) + std::fabs(axis.y)) * 32.0f + axis.half) {
                    in_view = false;
                    break;
                }
            if (!in_view)
                continue;
            const int index = column + GRID_SIZE * row;
            SubLocation_Space_class* cell = storage->Get_Cell(index, 7);
            if (Geometry_Storage_class::Is_Loaded_Cell(cell) && cell->geometry && s.DrawEntities &&
                global_geometry_storage) {
                const auto* record = static_cast<const Cell_Geometry_Record*>(cell->geometry);
                const float reach = Frame_View.model_view_distance + PLACEMENT_MARGIN;
                // A square's placed entities are made when the camera comes near, measured
                // separately along x and y. The flag keeps a square whose entities exist from
                // being filled twice.
                if (!record->Block().placements.empty() &&
                    !(record->flags & CELL_PLACED_ENTITIES_MADE) &&
                    std::fabs(cx - camera.x) <= reach && std::fabs(cy - camera.y) <= reach)
                    global_geometry_storage->Place_Cell_Entities(cell);
            }
            // The eight neighbours are requested with a different argument from the square itself.
            // Positions off the grid are skipped, which matters because a column past the edge
            // would turn into a square of another row.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int c = column + dx, r = row + dy;
                    if ((dx || dy) && c >= 0 && r >= 0 && c < GRID_SIZE && r < GRID_SIZE)
                        storage->Get_Cell(c + GRID_SIZE * r, 6);
                }
        }
}

// ---- the space pass ---------------------------------------------------------------------

void Pass::Draw_Space(Space_class* space) {
    // Puts the drawn space back on any way out, because a portal runs this method again for the
    // space behind it while the outer one is still being drawn.
    struct Drawing_Space_Scope {
        Space_class* before = Scene_Drawing_Space;
        explicit Drawing_Space_Scope(Space_class* space) { Scene_Drawing_Space = space; }
        ~Drawing_Space_Scope() { Scene_Drawing_Space = before; }
    } drawing(space);
    const GameSettings& s = Settings();
    World_Space_class* world = As_World(space);
    device->Reset_Object_Transform();
    // Camera and direction come from the device, so whoever calls this must have set the device's
    // camera first, as Draw_Through_Portal does.
    camera = device->Camera().position;
    forward = device->Camera().view.Row(2);
    // Must come before the gathering steps; the matching removal is in Draw_Halo_Lights further
    // down.
    Begin_Space_Entries();
    if (world)
        Stream_World_Cells();
    else
        space->Prepare_Geometry(nullptr, 2);
    if (world)
        Gather_World_Lights();
    owner.spans->Set_View();

    Scene_Walk_Statistics stats;
    stats.space = space->id;
    stats.depth = depth;
    std::vector<Visible_Cell> visible;
    uint32_t token = 0;
    bool opened = false;
    Vertex_Ring_Node* ring = current_ring;
    Collect_Visible_Cells(space, ring, visible, token, opened, stats);

    // The sky is drawn for the world alone, and just when the span buffer still has uncovered room
    // or the visibility test is switched off.
    if (s.DrawSky && Sky_Dome && world && !visible.empty() &&
        (Scene_Disable_PVS || owner.spans->Any_Empty()))
        Sky_Dome->Draw();
    // The dome draws in a frame of its own around the eye.
    device->Reset_Object_Transform();
    device->Invalidate_Vertex_Caches();

    std::vector<Gathered_Portal> near_list, far_list;
    Gather_Cell_Portals(space, visible, near_list, far_list, stats);
    Gather_Cell_Entities(space, visible, near_list, far_list, stats);
    // Near portals, farthest first (the sorted list is nearest first).
    device->Reset_Object_Transform();
    Order_Near_Portals(near_list);
    // Near portals come before this space's own geometry. Their polygons write depth without
    // testing it and would overwrite nearer walls already drawn. Entities and halos follow later.
    for (size_t i = near_list.size(); i-- > 0;)
        Draw_Through_Portal(near_list[i], space, stats);

    // Set after the near portals, because a nested space leaves its own value in this global. The
    // far portals below have alpha 0 and open no space, so the value holds until the end.
    Scene_Pass_Glare_Texture = owner.glare_textures[world ? 0 : 1];
    const Matrix3D& v = device->Camera().view;
    // A mirrored camera turns the sign of the determinant: three perpendicular unit rows give 1,
    // and with one of them reversed they give -1.
    const float det = v.Row(0).Dot(v.Row(1).Cross(v.Row(2)));
    Scene_Handedness = det > 0 ? 1 : -1;

    if (Scene_Draw_World_Geometry) {
        // The camera's own distance along the view direction. Adding the fog start or the detail
        // distance to it gives planes that face the viewer at those depths.
        const float base = forward.Dot(camera);
        far_fade_plane = Plane3D{forward, base + Scene_Fog_Start};
        detail_plane = Plane3D{forward, base + Scene_Detail_Distance(*device) * zoom};
        device->Invalidate_Vertex_Caches();
        // The water colour depends on the camera, which may have changed since the last space was
        // drawn.
        water_known = false;
        Draw_Cells(visible, space, stats);
        if (Scene_Space_Decals)
            Scene_Space_Decals(space);
        if (Scene_Space_AI_Overlay)
            Scene_Space_AI_Overlay(space);
    }
    for (Gathered_Portal& p : far_list)
        Draw_Through_Portal(p, space, stats);
    Draw_Pass_Entities(space);
    // Comes after the entities, so that they can cover a light in the depth buffer, and removes
    // this space's entries from the shared lists.
    Draw_Halo_Lights(space);
    if (auto* d3d = dynamic_cast<D3DRenderDevice*>(device))
        d3d->Draw_Sorted_Polygons(Scene_Pass_Glare_Texture);
    if (opened)
        owner.spans->Close_Portal(token);
    // Spaces seen through portals finish first, so their figures stand before those of the space
    // that holds the portal.
    owner.walks.push_back(stats);
}

// ---- portals ----------------------------------------------------------------------------

void Pass::Gather_Cell_Portals(Space_class* space, const std::vector<Visible_Cell>& visible,
                               std::vector<Gathered_Portal>& near_list,
                               std::vector<Gathered_Portal>& far_list,
                               Scene_Walk_Statistics& stats) {
    gathered_portals.clear();
    auto consider = [&](const WorldPortal& portal) {
        if ((portal.flags & PORTAL_NETWORK_ONLY) && !Space_Network_Game_Running)
            return;
        const WorldPolygon* polygon = portal.polygon;
        // Several leaves may list the same portal. The first meeting settles it, also when a later
        // test turns the portal down.
        if (!polygon || !polygon->plane || !gathered_portals.insert(polygon).second)
            return;
        const bool reversed = (portal.flags & SCENE_PORTAL_REVERSED) != 0;
        // A one-sided portal shows when the camera is in front of it or exactly in its plane; the
        // reversed flag swaps front and back. A two-sided one skips this test.
        if (!(polygon->flags & WPOLY_TWO_SIDED)) {
            float u =
                Plane_Distance(Plane3D{polygon->plane->normal, polygon->plane->distance}, camera);
            if (reversed)
                u = -u;
            if (u < 0)
                return;
        }
        if (!Scene_Disable_PVS &&
            !owner.spans->Test_Sphere(polygon->sphere.center, polygon->sphere.radius))
            return;
        // The clipped ring is used just as a test for being in view. Draw_Through_Portal clips
        // again, since the result does not survive the next clip.
        if (!Clip_Portal_Ring(*polygon, false))
            return;
        if ((portal.flags & PORTAL_HAS_DOOR) && Scene_Door_Closed(portal.door))
            return;
        Gathered_Portal g;
        g.portal = &portal, g.polygon = polygon, g.flags = portal.flags;
        Fade_Into_List(g, near_list, far_list, stats);
    };
    Area_Space_class* area = As_Area(space);
    // A location has no portal lists by leaf here: as soon as one cell is visible, all its portals
    // are considered.
    if (area) {
        if (!visible.empty())
            for (int i = 0; i < area->Portal_Count(); ++i)
                consider(area->Portal(i));
        return;
    }
    for (const Visible_Cell& v : visible) {
        const Walk_Cell& cell = *v.cell;
        if (cell.cell_index < 0)
            continue;
        SubLocation_Space_class* sub = Geometry_Storage()->Cell_Table()[cell.cell_index];
        const Geometry_Block& block = *cell.block;
        const Geometry_Leaf& gl = block.leaves[size_t(cell.leaf_index)];
        const uint16_t* records = gl.List(block.list_words, 4);
        for (int i = 0; records && i < gl.counts[4]; ++i) {
            // Entries with the group bit are no portal indexes. In the others the low 15 bits are
            // the index into the square's portals, checked against their count.
            if (records[i] & LEAF_RECORD_GROUP_BIT)
                continue;
            const int index = records[i] & 0x7FFF;
            if (index < sub->geometry->portal_count)
                consider(sub->geometry->portals[index]);
        }
    }
}

// Without a kernel, a model entity of that id or its actions the door counts as not closed, so its
// portal stays in use.
bool Scene_Door_Closed(uint32_t door_id) {
    const Base_server* kernel = Current_Kernel();
    const auto* door =
        kernel ? dynamic_cast<const Model_Entity_class*>(kernel->Find_Execute_By_ID(door_id))
               : nullptr;
    return door && door->Actions() && door->Actions()->GetState(SCENE_DOOR_CLOSED_STATE);
}

// Portal_Fade fills in alpha and fog before the record is copied into a list. Portals carried by
// models come through here as well.
void Pass::Fade_Into_List(Gathered_Portal& portal, std::vector<Gathered_Portal>& near_list,
                          std::vector<Gathered_Portal>& far_list, Scene_Walk_Statistics& stats) {
    if (Portal_Fade(portal)) {
        near_list.push_back(portal);
        ++stats.portals_near;
    } else {
        far_list.push_back(portal);
        ++stats.portals_far;
    }
}

// The sorter works on small items, and the records are then copied out in the items' order. Lists
// of fewer than two need no sorting.
void Pass::Order_Near_Portals(std::vector<Gathered_Portal>& near_list) {
    if (near_list.size() < 2)
        return;
    size_t corners = 0;
    for (const Gathered_Portal& g : near_list)
        corners += g.polygon->vertex_count;
    // Filled whole before any item points into it.
    sort_vertices.resize(corners);
    sort_items.Clear();
    size_t next = 0;
    for (size_t i = 0; i < near_list.size(); ++i) {
        const WorldPolygon& polygon = *near_list[i].polygon;
        Portal_Sort_Item item;
        // The sorter moves the items about, so the place travels with the item in its pointer
        // field and is turned back into a number afterwards. It is not an address.
        item.portal = reinterpret_cast<void*>(i); // the entry's place in near_list
        item.flags = near_list[i].flags & SCENE_PORTAL_REVERSED;
        item.plane_record = polygon.plane;
        item.normal = polygon.plane->normal;
        item.distance = polygon.plane->distance;
        item.vertex_count = polygon.vertex_count;
        item.vertices = &sort_vertices[next];
        for (int k = 0; k < polygon.vertex_count; ++k)
            sort_vertices[next++] = &polygon.vertices[k]->position;
        sort_items.Append(item);
    }
    portal_sorter.Sort_Near_Portals(sort_items, 0, *device);
    sorted_portals.clear();
    for (const Portal_Sort_Item& item : sort_items)
        sorted_portals.push_back(near_list[reinterpret_cast<size_t>(item.portal)]);
    near_list.swap(sorted_portals);
}

// A portal opens nearer than t, a distance that grows with its size and ends at the fog start. It
// returns true for the near list, where alpha rises over the last fifth: with t = 100, d = 90
// gives 127 and from d = 80 on 255. Past t it returns false with alpha 0 and a fog value.
bool Pass::Portal_Fade(Gathered_Portal& portal) {
    portal.alpha = 0, portal.fog = 255;
    const Sphere3D& sphere = portal.polygon->sphere;
    const float t = std::min(zoom * sphere.radius * Settings().PortalsMMVD, Scene_Fog_Start);
    const float d = forward.Dot(sphere.center - camera);
    if (d > t) {
        // The value reaches 0 at d = fog_end and is clamped to the range of a byte.
        const float f = device->fog_k - device->fog_end * device->fog_k / d;
        portal.fog = uint8_t(std::clamp(f, 0.0f, 255.0f));
        return false;
    }
    portal.alpha = uint8_t(std::min(255.0f, (t - d) / (0.2f * t) * 255.0f));
    return true;
}

// Builds a ring from the polygon's corners and has the device clip it. Fewer than three corners,
// or a polygon entirely out of view, gives null. A result has to be used or copied before the next
// clip.
Vertex_Ring_Node* Pass::Clip_Portal_Ring(const WorldPolygon& polygon, bool reversed) {
    const int n = polygon.vertex_count;
    if (n < 3)
        return nullptr;
    std::vector<Vertex_Ring_Node>& nodes = clip_nodes;
    nodes.assign(size_t(n), Vertex_Ring_Node{});
    for (int i = 0; i < n; ++i) {
        // Reversing the corner order turns the winding: four corners are taken as 3, 2, 1, 0.
        const int k = reversed ? n - 1 - i : i;
        nodes[size_t(i)].vertex = Device_Vertex_Of(polygon.vertices[k]);
        nodes[size_t(i)].next = &nodes[size_t((i + 1) % n)];
    }
    // The clipper's result lives in its own working storage.
    return device->Clip_Polygon(&nodes[0], 0, nullptr);
}

void Pass::Draw_Portal_Surface(const Gathered_Portal& portal, Vertex_Ring_Node* ring, float a,
                               Space_class* space) {
    auto* d3d = dynamic_cast<D3DRenderDevice*>(device);
    if (!d3d || !ring)
        return;
    const WorldPolygon& polygon = *portal.polygon;
    Polygon_Format format;
    // As the portal opens, its surface weight gives way to the open-surface alpha. With a = 0.25,
    // a weight of 200 counts as 150 and an open surface of 80 gives alpha 20.
    float alpha = float(portal.open_surface) * a;
    float w = (1 - a) * float(portal.surface_weight);
    d3d->Set_Fog_Mode(FOG_MODE_VERTEX);
    uint32_t extra = 0;
    if (portal.alpha == 0) {
        d3d->Set_Z_Mode(DEPTH_MODE_TEST_WRITE);
        format.flags = PORTAL_SURFACE_MODE;
        alpha = 255.0f - float(portal.fog);
        // In this fog mode the fog is mixed in by hand: its colour goes into the specular part by
        // 255 - fog, and the surface is weakened by fog / 255. A fog value of 55 adds a fog
        // channel of 255 as 199.
        if (d3d->fog_flags & 2) {
            format.flags = PORTAL_FOGGED_SURFACE_MODE;
            if (!(d3d->fog_flags & 1))
                alpha = 0;
            const uint32_t k = 255u - portal.fog;
            const uint32_t c = d3d->fog_color;
            extra = (((c >> 16) & 255) * k / 256) << 16 | (((c >> 8) & 255) * k / 256) << 8 |
                    ((c & 255) * k / 256);
            w = w * float(portal.fog) / 255.0f;
        }
    } else {
        d3d->Set_Z_Mode(DEPTH_MODE_WRITE_ALWAYS);
        format.flags =
            (portal.flags & SCENE_PORTAL_TRANSFORM) ? PORTAL_OPEN_TRANSFORM_MODE : PORTAL_OPEN_MODE;
    }
    format.specular = extra;
    float rgb[3];
    if (device->color_override_on || (polygon.flags & WPOLY_RENDER_FACE)) {
        const uint32_t c = device->color_override_on ? device->color_override : polygon.own_color;
        rgb[0] = float((c >> 16) & 255), rgb[1] = float((c >> 8) & 255), rgb[2] = float(c & 255);
    } else {
        // The light is that of the space the viewer looks from, not of the one behind the portal.
        const float level = space->Get_Ambient_Light(Settings().IsDay != 0);
        rgb[0] = rgb[1] = rgb[2] = level;
    }
    for (int i = 0; i < 3; ++i)
        format.color[i] = rgb[i] * w / 255.0f;
    format.alpha = alpha;
    // A carried portal got its texture when it was gathered; a world polygon's texture is looked
    // up.
    format.texture =
        (portal.flags & SCENE_PORTAL_CARRIED) ? polygon.texture : World_Polygon_Texture(polygon);
    Planar_Generator generator;
    if (const PolygonTextureMapping* m = polygon.mapping) {
        generator = Planar_Generator{{m->u_offset, m->v_offset, m->u_axis.x, m->u_axis.y,
                                      m->u_axis.z, m->v_axis.x, m->v_axis.y, m->v_axis.z}};
        format.generator = &generator;
    }
    d3d->Draw_Polygon(ring, format, 0);
}

// Draws the space behind a portal through its outline, then the portal's own surface over it as
// far as it is not fully open. All camera, clip and pass state it changes is put back before it
// returns.
void Pass::Draw_Through_Portal(const Gathered_Portal& portal, Space_class* space,
                               Scene_Walk_Statistics& stats) {
    // Ends the recursion, for instance between two facing mirrors. At the limit the portal is left
    // out altogether, its surface included.
    if (depth >= SCENE_PORTAL_DEPTH)
        return;
    auto* d3d = dynamic_cast<D3DRenderDevice*>(device);
    const WorldPolygon& polygon = *portal.polygon;
    const bool reversed = (portal.flags & SCENE_PORTAL_REVERSED) != 0;
    device->Reset_Object_Transform();
    device->Invalidate_Vertex_Caches();
    Vertex_Ring_Node* ring = Clip_Portal_Ring(polygon, reversed);
    if (!ring)
        return;
    // The flag says whether the space being drawn is seen in a mirror, so it is cleared here and
    // restored on each way out below.
    const bool mirror_before = Scene_Mirror;
    Scene_Mirror = false;
    float a = 0;
    const bool transform = (portal.flags & SCENE_PORTAL_TRANSFORM) != 0;
    const bool mirror = (portal.flags & SCENE_PORTAL_MIRROR) && !transform;
    Space_class* target = nullptr;
    // Portals with alpha 0 open no space. Without a target a stays 0 and just the closed surface
    // is drawn.
    if (portal.alpha != 0 && (transform || mirror)) {
        // A portal that a model carries has no record of a target to lead into.
        if (transform && portal.portal)
            if (Geometry_Storage_class* storage = Geometry_Storage())
                target = storage->Get_Location_Space(portal.portal->target, 7);
        if (mirror)
            target = space;
    }
    if (target) {
        a = float(portal.alpha) / 255.0f;
        // Copied before anything draws or clips again (the clipper's storage is reused).
        Kept_Ring& kept = rings.emplace_back();
        kept.Assign(ring);
        if (d3d) {
            d3d->Set_Z_Mode(DEPTH_MODE_WRITE_ALWAYS);
            d3d->Set_Fog_Mode(FOG_MODE_VERTEX);
            Polygon_Format prepare;
            prepare.flags = PORTAL_PREPARE_MODE;
            d3d->Draw_Polygon(ring, prepare, 0);
        }
        // The camera of the space behind the portal.
        const Camera_State& cam = device->Camera();
        const Matrix3D& view = cam.view; // rows: right, down, forward
        // The orientation given to Set_Camera has forward, right and down as its columns, while
        // the view matrix has right, down and forward as its rows.
        Matrix3D o = Matrix3D::From_Columns(view.Row(2), view.Row(0), view.Row(1));
        Vector3D eye = cam.position;
        const Plane3D portal_plane{polygon.plane->normal, polygon.plane->distance};
        // The portal's plane becomes the near plane of the new view, so that nothing between the
        // eye and the portal is drawn. What is kept lies on its negative side.
        Plane3D near_new = reversed ? Plane3D{-portal_plane.normal, -portal_plane.d} : portal_plane;
        if (mirror) {
            Scene_Mirror = true;
            const Vector3D& n = portal_plane.normal;
            const Vector3D c0 = o.Column(0), c1 = o.Column(1), c2 = o.Column(2);
            // Removes twice the part along the normal: with n = (0, 0, 1) the direction (1, 0, -1)
            // becomes (1, 0, 1). The eye is treated alike by its distance, so 3 in front turns
            // into 3 behind.
            auto reflect = [&](const Vector3D& r) { return r - n * (2 * r.Dot(n)); };
            o = Matrix3D::From_Columns(reflect(c0), reflect(c1), reflect(c2));
            eye = eye - n * (2 * (eye.Dot(n) - portal_plane.d));
            // The mirrored eye is on the other side of the surface, so the near plane has to face
            // the other way.
            near_new = Plane3D{-near_new.normal, -near_new.d};
        } else {
            const Matrix3D& r = portal.portal->rotation;
            const Vector3D& t = portal.portal->translation;
            o = Matrix3D::From_Columns(Rotate(r, o.Column(0)), Rotate(r, o.Column(1)),
                                       Rotate(r, o.Column(2)));
            eye = Rotate(r, eye) + t;
            // The outline has to follow into the target's coordinates, because the start cells and
            // the edge planes there are found from it.
            for (Device_Vertex& v : kept.vertices) {
                const Vector3D p = Rotate(r, Vector3D(v.x, v.y, v.z)) + t;
                v.x = p.x, v.y = p.y, v.z = p.z;
                v.stamp = 0;
            }
            const Vector3D n = Rotate(r, near_new.normal);
            // Moving a plane adds the translation along its normal: the plane x = 5 moved by 10 in
            // x becomes x = 15.
            near_new = Plane3D{n, near_new.d + n.Dot(t)};
        }
        // Edge planes through the new eye and each edge of the ring, inside toward the ring.
        std::vector<Plane3D> edges;
        Vector3D centre;
        for (const Device_Vertex& v : kept.vertices)
            centre += Vector3D(v.x, v.y, v.z);
        centre *= 1.0f / float(kept.vertices.size());
        // Two places are left free for the near and far planes that are set along with the edges.
        for (size_t i = 0; i < kept.vertices.size() && edges.size() < MAX_CLIP_PLANES - 2; ++i) {
            const Device_Vertex& va = kept.vertices[i];
            const Device_Vertex& vb = kept.vertices[(i + 1) % kept.vertices.size()];
            const Vector3D pa(va.x, va.y, va.z), pb(vb.x, vb.y, vb.z);
            const Vector3D cross = (pa - eye).Cross(pb - eye);
            // The eye is in line with this edge, so the two directions span no plane.
            if (cross.Length2() <= DEGENERATE_LENGTH2)
                continue;
            Vector3D n = cross.Normalized();
            Plane3D plane{n, n.Dot(eye)};
            // The ring's centre decides which side is inside, so the result does not depend on the
            // winding, which a mirror or the reversed flag may have changed.
            if (Plane_Distance(plane, centre) > 0)
                plane = Plane3D{-n, -plane.d};
            edges.push_back(plane);
        }
        const Vector3D fwd = o.Column(0);
        const Plane3D far_new{fwd, fwd.Dot(eye) + Scene_Far_Distance};

        // The device's clip state and the pass's own fields are saved together; the nested
        // Draw_Space overwrites both.
        Clip_State_Record* saved = device->Push_Clip_State();
        const bool saved_has_near = has_near, saved_has_far = has_far;
        const Plane3D saved_near = near_plane, saved_far = far_plane;
        Vertex_Ring_Node* saved_ring = current_ring;
        const Vector3D saved_camera = camera, saved_forward = forward;
        ++depth;
        ++stats.portals_opened;
        device->Set_Camera(eye, o);
        device->Set_Clip_Planes(int(edges.size()), edges.data(), &near_new, &far_new);
        device->Reset_Object_Transform();
        device->Invalidate_Vertex_Caches();
        has_near = true, has_far = true;
        near_plane = near_new, far_plane = far_new;
        current_ring = kept.First();

        Draw_Space(target);

        --depth;
        current_ring = saved_ring;
        has_near = saved_has_near, has_far = saved_has_far;
        near_plane = saved_near, far_plane = saved_far;
        camera = saved_camera, forward = saved_forward;
        device->Pop_Clip_State(saved);
        device->Reset_Object_Transform();
        device->Invalidate_Vertex_Caches();
        // The nested space left the span buffer set to its own camera, so it is set again once the
        // outer camera is back.
        owner.spans->Set_View();
        rings.pop_back();
        // The first ring was lost when the nested space used the clipper, so the polygon is
        // clipped anew for its surface.
        ring = Clip_Portal_Ring(polygon, false);
        if (!ring) {
            Scene_Mirror = mirror_before;
            return;
        }
    }
    // A fully opened world portal shows no surface (its record has no surface bytes); one that
    // a model carries keeps its surface unless its open-surface alpha keeps all that is behind.
    if (a < 1.0f || ((portal.flags & SCENE_PORTAL_CARRIED) && portal.open_surface < 255))
        Draw_Portal_Surface(portal, ring, a, space);
    Scene_Mirror = mirror_before;
}

// ---- world polygons ---------------------------------------------------------------------

float Scene_Water_Opacity(float h, float k) {
    // h is the height of the water above the camera and k the upward part of the view direction.
    // Seen from above h is negative, so the sign of k turns: looking straight down gives 1 and the
    // vertical opacity, looking level 0 and the horizontal one.
    const GameSettings& s = Settings();
    if (h < 0)
        h = 0, k = -k;
    k = std::max(k, 0.0f);
    float opacity =
        s.WaterOpacityHorizontal + (s.WaterOpacityVertical - s.WaterOpacityHorizontal) * k;
    opacity = std::clamp(opacity, s.WaterOpacityMin, s.WaterOpacityMax);
    // Under water the opacity grows with depth: 4 below the surface adds 0.5, up to 1.
    if (h != 0)
        opacity = std::min(1.0f, opacity + h / 8);
    return opacity;
}

// Draws the world polygons of the visible cells, each once in this pass, after fixing the render
// state and the lighting settings that Draw_Lit_World_Polygon reads from the pass. It has to run
// again after each change of camera or space.
void Pass::Draw_Cells(const std::vector<Visible_Cell>& visible, Space_class* space,
                      Scene_Walk_Statistics& stats) {
    if (visible.empty())
        return;
    const GameSettings& s = Settings();
    device->Reset_Object_Transform();
    camera = device->Camera().position;
    Render_State_Record state;
    state.depth_mode = DEPTH_MODE_TEST_WRITE;
    state.fog_mode = FOG_MODE_VERTEX;
    state.texture_blend = 2;
    state.alpha_blend = 1;
    state.alpha = 1.0f;
    device->Set_Render_State(state);
    world_state = state;
    lighting_type = LIGHTING_NONE;
    if (!device->color_override_on && s.StaticLighting) {
        lighting_type = As_Area(space) ? s.Location_Lighting_Type : s.World_Lighting_Type;
        // Lightmaps that are switched off fall back to the colours stored with the corners.
        if (lighting_type == LIGHTING_LIGHTMAPS && !s.StaticLightmaps)
            lighting_type = LIGHTING_VERTEX;
    }
    dynamic_lighting =
        !device->color_override_on && Current_Dynamic_Light_Manager && s.DynamicLightManagingOn;
    dynamic_lightmaps = s.DynamicLightmaps != 0;
    // A new number makes earlier marks in drawn_in_pass void, so a polygon may be drawn again in
    // another space's pass.
    ++draw_stamp;
    // Farthest cells first: the list holds them in the order they were emitted.
    for (size_t i = visible.size(); i-- > 0;) {
        const Walk_Cell& cell = *visible[i].cell;
        if (Scene_Show_Voids) {
            Draw_Wire_Box(cell.leaf->bounds, *device, SCENE_VOID_COLOR);
            // The wire box may leave another render state behind, so the one for world polygons is
            // set again.
            device->Set_Render_State(state);
        }
        if (s.Draw_In) {
            Draw_New_Occluders(cell, visible[i].mask);
            continue;
        }
        const Geometry_Block& block = *cell.block;
        const Geometry_Leaf& gl = block.leaves[size_t(cell.leaf_index)];
        const uint16_t* polygons = gl.List(block.list_words, 1);
        for (int k = 0; polygons && k < gl.counts[1]; ++k) {
            if (polygons[k] >= block.polygon_pointers.size())
                continue;
            const WorldPolygon* p = block.polygon_pointers[polygons[k]];
            // Portal polygons are left to Draw_Portal_Surface.
            if (!p || (p->flags & WPOLY_PORTAL))
                continue;
            uint32_t& stamp = drawn_in_pass[p];
            if (stamp == draw_stamp)
                continue;
            // Marked before drawing, so that a polygon turned down by its facing or by clipping is
            // not tried again from the next cell.
            stamp = draw_stamp;
            // Polygons that share a tag are drawn once per frame, not once per pass: the first of
            // them to get here wins.
            if ((p->flags & WPOLY_SHARED_BY_TAG) && !frame_polygon_ids.insert(p->tag).second)
                continue;
            if (Draw_Lit_World_Polygon(*p, visible[i].mask))
                ++stats.polygons_drawn;
        }
    }
    device->Flush_Polygons(true);
}

// Builds the corner colours and texture layers, has the device clip the polygon and draws it in a
// near and a far part. Returns false if the polygon is degenerate, faces away or is clipped off
// entirely.
bool Pass::Draw_Lit_World_Polygon(const WorldPolygon& polygon, uint64_t mask,
                                  Texture_class* texture) {
    const int n = polygon.vertex_count;
    if (n < 3 || !polygon.plane || !polygon.mapping)
        return false;
    if (!(polygon.flags & WPOLY_TWO_SIDED) &&
        polygon.plane->normal.Dot(camera) - polygon.plane->distance < 0)
        return false;
    const Render_All_class& r = owner;
    const Scene_Lighting& l = r.lighting;
    const PolygonLightmap* lightmap = polygon.lightmap;
    // Water takes no lightmap, and a lightmap counts only with both its texture and its mapping
    // present.
    const bool with_lightmap = !(polygon.flags & SCENE_WATER_POLYGON) &&
                               lighting_type == LIGHTING_LIGHTMAPS && lightmap &&
                               lightmap->texture && lightmap->uv;
    const bool water = (polygon.flags & SCENE_WATER_POLYGON) != 0;
    const bool flat = water || lighting_type == LIGHTING_NONE || !polygon.vertex_colors;
    uint32_t flat_corner = flat_color;
    if (water) {
        const float h = polygon.vertices[0]->position.z - camera.z;
        // Polygons at the same height share one colour, so it is worked out again only when the
        // height changes or Draw_Space has cleared the mark.
        if (!water_known || h != water_height) {
            const float opacity = Scene_Water_Opacity(h, forward.z);
            water_color = uint32_t(std::floor(255.0f * opacity)) << 24 | 0xFFFFFF;
            water_height = h, water_known = true;
        }
        flat_corner = water_color;
    }
    uint32_t mode = VERTEX_MODE_FLAT;
    if (!flat) {
        // Phases 1 and 3 are the changes between day and night, where two colours are blended; in
        // phases 0 and 2 one colour is enough.
        const bool transition = l.phase == 1 || l.phase == 3;
        mode = transition ? (with_lightmap ? VERTEX_MODE_BLEND : VERTEX_MODE_LIT)
                          : (with_lightmap ? VERTEX_MODE_LIGHTMAP : VERTEX_MODE_LIT);
    }
    Mesh_Polygon_Node nodes[256];
    const int count = std::min(n, 256);
    for (int i = 0; i < count; ++i) {
        Mesh_Polygon_Node& node = nodes[i];
        node = Mesh_Polygon_Node{};
        node.vertex = Device_Vertex_Of(polygon.vertices[i]);
        node.next = &nodes[(i + 1) % count];
        node.diffuse = 0xFF000000u, node.specular = 0xFF000000u;
        if (flat) {
            node.diffuse = flat_corner;
            continue;
        }
        const uint32_t word = polygon.vertex_colors[i];
        // The word holds the day colour in its lower half and the night colour in its upper half.
        const uint32_t day = Widen_565(word & 0xFFFF), night = Widen_565(word >> 16);
        if (l.phase == 0 || l.phase == 2) {
            // With a lightmap the corner colour goes into the specular part, as it does where the
            // dynamic lights are added.
            const uint32_t c = (l.phase == 0 ? night : day) | 0xFF000000u;
            (with_lightmap ? node.specular : node.diffuse) = c;
        } else {
            const uint32_t d = Scale_Channels(day, r.day_level);
            const uint32_t nc = Scale_Channels(night, r.night_level);
            if (with_lightmap) {
                // Stage selectors: the current period's colour is colour 1.
                node.specular = (l.day ? d : nc) | 0xFF000000u;
                node.diffuse = (l.day ? nc : d) | 0xFF000000u;
            } else {
                // Without a lightmap both scaled colours are summed here, and the sum stops at 255
                // per channel.
                node.diffuse = Add_Saturated(d, nc) | 0xFF000000u;
            }
        }
    }
    // Texture stages: the base texture, the static lightmap, the dynamic lightmaps.
    Planar_Generator generators[SCENE_TEXTURE_STAGES];
    const Planar_Generator* list[SCENE_TEXTURE_STAGES + 1] = {};
    World_Layer layers[SCENE_TEXTURE_STAGES];
    // A copy, because choosing the texture variant may alter the mapping and the polygon's own
    // must stay as it is.
    PolygonTextureMapping m = *polygon.mapping;
    if (!texture) {
        // The variants table has four entries per texture, so texture 3 starts at entry 12. A
        // texture beyond the list gets none.
        const bool listed = polygon.texture_index < World_Textures.count && World_Textures.variants;
        texture = Scene_Texture_Variant(
            polygon.flags, device->Device_Can_Mirror(), World_Polygon_Texture(polygon),
            listed ? World_Textures.variants + 4 * size_t(polygon.texture_index) : nullptr, m);
    }
    generators[0] = Planar_Generator{{m.u_offset, m.v_offset, m.u_axis.x, m.u_axis.y, m.u_axis.z,
                                      m.v_axis.x, m.v_axis.y, m.v_axis.z}};
    list[0] = &generators[0];
    layers[0] = {texture, 0xFFFFFF};
    int layer_count = 1, generator_count = 1;
    if (with_lightmap) {
        const Lightmap_UV_Transform& uv = *lightmap->uv;
        generators[1] = Planar_Generator{{uv.u_offset, uv.v_offset, uv.u_axis.x, uv.u_axis.y,
                                          uv.u_axis.z, uv.v_axis.x, uv.v_axis.y, uv.v_axis.z}};
        list[1] = &generators[1];
        // The low 24 bits are the layer's colour and the top byte the number of its coordinate
        // set, here 1.
        layers[1] = {lightmap->texture, (r.brightness_grey & 0xFFFFFF) | 1u << 24};
        layer_count = generator_count = 2;
    }
    // Has to come before Prepare_Polygon, because the lights change the corner colours and may add
    // bits to the mode.
    if (!water && dynamic_lighting && lightmap && lightmap->dynamic_records)
        Add_Dynamic_Lights(polygon, nodes, count, with_lightmap, mode, layers, layer_count,
                           generators, list, generator_count);
    Mesh_Polygon_Node* prepared = device->Prepare_Polygon(&nodes[0], mode, &mask, &polygon.sphere);
    if (!prepared)
        return false;
    if (Settings().DrawNormals)
        Draw_Polygon_Normals(polygon);
    const uint32_t flag_bits = polygon.flags & 0xFF00;
    const uint32_t draw_mode = uint32_t(layer_count) | flag_bits;
    Mesh_Polygon_Node* near_part = prepared;
    Mesh_Polygon_Node* far_part = nullptr;
    // The sphere settles most cases without a cut. With a fog start of 100 and a radius of 10, a
    // depth of 120 is all far, 80 all near, and 95 is split at the fog plane.
    if (Scene_Far_Transparent || Scene_Far_Fog) {
        const float d = forward.Dot(polygon.sphere.center - camera);
        const float radius = polygon.sphere.radius;
        if (d - radius > Scene_Fog_Start) {
            far_part = prepared, near_part = nullptr;
        } else if (d + radius > Scene_Fog_Start) {
            Mesh_Polygon_Node* outside = prepared;
            // The call returns the part before the plane and leaves the part beyond it in its
            // first argument.
            near_part = device->Split_Mesh_Polygon(outside, far_fade_plane, mode);
            far_part = outside;
        }
    }
    if (water) {
        if (near_part)
            device->Draw_World_Polygon(near_part, list, layers, flag_bits | SCENE_WATER_NEAR_MODE);
        if (far_part)
            device->Draw_World_Polygon(far_part, list, layers, flag_bits | SCENE_WATER_FAR_MODE);
    } else {
        if (far_part)
            device->Draw_World_Polygon(far_part, list, layers, draw_mode | WORLD_LIT_FOGGED);
        if (near_part)
            device->Draw_World_Polygon(near_part, list, layers, draw_mode);
    }
    Draw_Detail_Pass(polygon, near_part, mode);
    return true;
}

// Adds each dynamic light of the polygon as a texture layer where one can be made, and as corner
// colours where its record has them. The polygon must have a lightmap record, which the caller has
// checked. The loop stops when the texture stages are full, and lights further down the list then
// add nothing.
void Pass::Add_Dynamic_Lights(const WorldPolygon& polygon, Mesh_Polygon_Node* nodes, int count,
                              bool with_lightmap, uint32_t& mode, World_Layer* layers,
                              int& layer_count, Planar_Generator* generators,
                              const Planar_Generator** list, int& generator_count) {
    Dynamic_Light_Manager_class* manager = Current_Dynamic_Light_Manager;
    if (!manager)
        return;
    PolygonLightmap& reference = *polygon.lightmap;
    // The dynamic lightmaps share one mapping, added once as a further coordinate set.
    int dynamic_set = -1;
    for (Dynamic_Lightmap_Record* record = reference.dynamic_records;
         record && layer_count < SCENE_TEXTURE_STAGES; record = record->polygon_next) {
        if (record->flags & DLR_DARK)
            continue;
        uint32_t color = 0xFFFFFF;
        if (const anim::Dynamic_Light_Record* e = record->element) {
            // The light's own colour or intensity is applied here when the record's flags ask for
            // it: a red of 200 at intensity 0.5 becomes 100. Values are clamped before packing.
            float c[3] = {255, 255, 255};
            if (record->flags & DLR_GREY)
                c[0] = e->red, c[1] = e->green, c[2] = e->blue;
            if (record->flags & DLR_INTENSITY_WHEN_DRAWN)
                for (float& v : c)
                    v *= e->intensity;
            color = 0;
            for (int k = 0; k < 3; ++k)
                color |= uint32_t(std::clamp(c[k], 0.0f, 255.0f)) << (16 - 8 * k);
        }
        bool stage = false;
        if (dynamic_lightmaps && !(record->flags & DLR_VERTEX_ONLY) && reference.dynamic_mapping) {
            // Compute_Texels takes its input from these manager fields, so they must be set for
            // this record right before the call.
            manager->current_record = record;
            manager->current_polygon = const_cast<WorldPolygon*>(&polygon);
            manager->current_space = nullptr;
            const Dynamic_Texels texels = manager->Compute_Texels();
            if (texels.texture) {
                if (dynamic_set < 0) {
                    const Dynamic_Lightmap_Mapping& dm = *reference.dynamic_mapping;
                    // The new set is number 2 if the static lightmap already uses 1, otherwise
                    // number 1.
                    dynamic_set = generator_count++;
                    generators[dynamic_set] = Planar_Generator{
                        {dm.u_offset, dm.v_offset, dm.u_gradient.x, dm.u_gradient.y,
                         dm.u_gradient.z, dm.v_gradient.x, dm.v_gradient.y, dm.v_gradient.z}};
                    list[dynamic_set] = &generators[dynamic_set];
                }
                layers[layer_count++] = {texels.texture, color | uint32_t(dynamic_set) << 24};
                stage = true;
            }
        }
        // The bits add up over all lights, so one polygon can have lights of both kinds. A light
        // without a texture still counts through its corner colours.
        mode |= stage ? VERTEX_MODE_LIGHTMAP : VERTEX_MODE_LIT;
        // The light's vertex colours, tinted, add to the colour each corner shows.
        for (int i = 0; i < count && size_t(i) < record->vertex_colors.size(); ++i) {
            const uint32_t v = record->vertex_colors[size_t(i)];
            uint32_t add = 0;
            for (int shift = 0; shift < 24; shift += 8)
                add |= (((v >> shift) & 255) * ((color >> shift) & 255) / 256) << shift;
            // The sum goes to the same part that holds the corner's static colour, and its top
            // byte is kept. A channel of 128 under a tint of 255 adds 127.
            uint32_t& target = with_lightmap ? nodes[i].specular : nodes[i].diffuse;
            target = (target & 0xFF000000u) | Add_Saturated(target & 0xFFFFFF, add);
        }
    }
}
