// Surface heights (see surface_height.h).
#include "space/surface_height.h"

#include "model/body_desc.h"
#include "model/model.h"
#include "space/polygon_tests.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "space/volume_query.h"
#include "space/wall_slices.h"
#include "space/world_polygon.h"

#include <cmath>
#include <utility>

namespace {

// Measures the lowest and highest surface inside a box by clipping geometry to the box's four
// sides and projecting what is left on its Z axis. One volume query supplies both world polygons,
// grouped by the space they lie in, and bodies, whose model hull triangles are measured too. Both
// kinds pass through the same clipping and feed one running measurement, so they compete for the
// same two extremes. The results are clamped and turned into world heights only after the whole
// hit chain has been walked and released.
constexpr uint32_t CLIMBABLE_FLAG = 0x400000;
constexpr uint32_t PHYSICS_IGNORED = 0x2;

// The running measurement of one query.
struct Measure {
    // The start values lie beyond real heights, so the first counted piece sets both extremes and
    // both materials.
    float lowest = 1e20f, highest = -1e20f;
    uint8_t lowest_material = 0, highest_material = 0;
    bool found = false;
    float hz = 0;

    // A clipped piece with heights s over its corners.
    void Add(const Clip_Ring& ring, const Vector3D& z_axis, const Vector3D& centre,
             uint8_t material) {
        // An empty ring leaves lo at 1e30 and hi at -1e30, which the range test below rejects.
        float lo = 1e30f, hi = -1e30f;
        for (int i = 0; i < ring.count; ++i) {
            const float s = z_axis.Dot(ring.points[i] - centre);
            lo = s < lo ? s : lo;
            hi = s > hi ? s : hi;
        }
        // Top and bottom are tested here, not clipped, so a counted piece may reach beyond hz.
        // Merely touching the limit counts.
        if (hi < -hz || lo > hz)
            return;
        found = true;
        // The strict comparison keeps the earlier piece's material on a tie.
        if (lo < lowest) {
            lowest = lo;
            lowest_material = material;
        }
        if (hi > highest) {
            highest = hi;
            highest_material = material;
        }
    }
};

// The four side faces of the box as planes keeping its inside behind them.
void Side_Planes(const OrientedBox3D& o, Plane3D planes[4]) {
    // Points inside satisfy n . p <= d for each plane. With centre x 5 and half extent 2 on
    // identity axes, the first pair gives x <= 7 and -x <= -3, so x runs from 3 to 7.
    const Vector3D x = o.axes.Row(0), y = o.axes.Row(1);
    planes[0] = {x, x.Dot(o.center) + o.half_extents.x};
    planes[1] = {-x, -x.Dot(o.center) + o.half_extents.x};
    planes[2] = {y, y.Dot(o.center) + o.half_extents.y};
    planes[3] = {-y, -y.Dot(o.center) + o.half_extents.y};
}

// Scaling by the length lets callers pass unnormalised normals. The absolute value lets ceilings
// pass as well as floors: with k 0.7, a unit normal with z 0.6 or -0.6 fails, and -0.8 passes.
bool Within_Floor_Angle(const Vector3D& n, float k) {
    return std::fabs(n.z) >= k * n.Length();
}

} // namespace

bool Find_Surface_Heights(Space_Entity_class* asking, const Box3D* box,
                          const OrientedBox3D* oriented, const Surface_Height_Query& query,
                          uint8_t* cleared, float* lowest, float* highest,
                          uint8_t* climbable_touched, Vector3D*, uint8_t* lowest_material,
                          uint8_t* highest_material) {
    // Both bytes are cleared before any early return, so they are valid even when the result is
    // false.
    if (cleared)
        *cleared = 0;
    if (climbable_touched)
        *climbable_touched = 0;
    OrientedBox3D o;
    if (oriented)
        o = *oriented;
    else if (box) {
        // Either corner order is accepted: the box spans the two heights.
        Box3D sorted = *box;
        if (sorted.min.x > sorted.max.x)
            std::swap(sorted.min.x, sorted.max.x);
        if (sorted.min.y > sorted.max.y)
            std::swap(sorted.min.y, sorted.max.y);
        if (sorted.min.z > sorted.max.z)
            std::swap(sorted.min.z, sorted.max.z);
        o.From_Box(sorted);
    } else
        return false;
    // A parked entity has no owner and gets the shared stub, which the next Get_Space call
    // rewrites; the pointer must not outlive this query.
    Space_class* space =
        asking ? (asking->Owner() ? asking->Owner() : Space_Entity_class::Get_Space(asking))
               : nullptr;
    if (!space)
        return false;
    Measure m;
    m.hz = std::fabs(o.half_extents.z);
    const Vector3D z_axis = o.axes.Row(2);
    Plane3D sides[4];
    Side_Planes(o, sides);
    const Box3D enclosing = o.To_Box();
    HitList* chain = WorldCollision::Query_Volume(space, asking, &enclosing, &o, VQ_MOVER_FLAGS);
    for (HitList* k = chain; k; k = k->next) {
        Plane3D planes[4] = {sides[0], sides[1], sides[2], sides[3]};
        Vector3D zk = z_axis, ck = o.center;
        // Polygons reached through a transform stay in their own space. The side planes, axis and
        // centre are carried there once instead of moving every corner; a rigid transform leaves s
        // unchanged, so all pieces remain comparable.
        if (k->has_transform) {
            for (int i = 0; i < 4; ++i)
                planes[i] = Carry_Plane(sides[i], k->rotation, k->translation);
            zk.Rotate(k->rotation);
            ck.Rotate(k->rotation);
            ck += k->translation;
        }
        for (int i = 0; i < k->polygon_count; ++i) {
            const WorldPolygon* p = k->polygons[i];
            if (p->flags & (WPOLY_PORTAL | WPOLY_SECONDARY))
                continue;
            // The slope and facing filters refer to the starting frame's vertical, so the normal
            // is rotated back.
            Vector3D n = p->plane->normal; // in the starting frame
            if (k->has_transform)
                n.Rotate_Inverse(k->rotation);
            if (!(p->flags & WPOLY_TWO_SIDED)) {
                if (query.up_only && n.z < 0)
                    continue;
                if (query.down_only && n.z > 0)
                    continue;
            }
            if (query.angle_filter && !Within_Floor_Angle(n, query.cos_max_angle))
                continue;
            if (const Clip_Ring* ring = Clip_Polygon_By_Planes(p, nullptr, planes, 4))
                m.Add(*ring, zk, ck, p->unnamed);
        }
    }
    // Bodies are read from the head of the chain only.
    for (const BodyRecord* b = chain ? chain->bodies : nullptr; b; b = b->next) {
        Space_Entity_class* e = b->entity;
        Model_Entity_Fields* fields = e->Model_Fields();
        CModel* model = fields ? fields->model : nullptr;
        if (!model || model->hull_point_count == 0)
            continue;
        const bool climbable = (fields->flags & CLIMBABLE_FLAG) != 0;
        // Set before the exact box test, so the byte reports any climbable body with hull points
        // that the volume query returned.
        if (query.climbable_aside && climbable) {
            if (climbable_touched)
                *climbable_touched = 1;
            continue;
        }
        if ((e->class_bits & CLASS_DYNAMIC_ENTITY) && (fields->physics_state & PHYSICS_IGNORED))
            continue;
        OrientedBox3D body;
        Body_To_Box(*b, body);
        if (!Test_Box_Box(body, o, nullptr))
            continue;
        // The query's box in the body's frame, for the node spheres.
        OrientedBox3D local = o;
        // Inverse of the body's placement: subtract the position, then rotate back. The half
        // extents stay as they are because rotation keeps lengths.
        local.center = o.center - b->position;
        local.center.Rotate_Inverse(b->rotation);
        for (int i = 0; i < 3; ++i) {
            Vector3D a = o.axes.Row(i);
            a.Rotate_Inverse(b->rotation);
            local.axes.m[i][0] = a.x, local.axes.m[i][1] = a.y, local.axes.m[i][2] = a.z;
        }
        const Box3D local_box = local.To_Box();
        const bool any_slope = query.climbable_steep && climbable;
        for (int n = 0; n < model->Node_Count(); ++n) {
            CModelNode* node = model->Node(uint16_t(n));
            if (!node || !node->hull || node->hull->Hull_Face_Count() == 0)
                continue;
            // A node with an empty sphere cannot be rejected by it, so its faces are all tested.
            const Sphere3D& sphere = model->Transform(uint16_t(n)).sphere;
            if (!sphere.Is_Empty() && !local_box.Overlaps_Sphere(sphere))
                continue;
            const CGeomObject* element = model->Geometry(uint16_t(n));
            const uint8_t material = element ? uint8_t(element->common_material) : 0;
            for (int face = 0; face < node->hull->Hull_Face_Count(); ++face) {
                Vector3D corners[3];
                model->GetHullFace(uint16_t(n), face, corners);
                // Corners are brought into the starting frame, which is why the uncarried side
                // planes, axis and centre serve below.
                for (Vector3D& c : corners) {
                    c.Rotate(b->rotation);
                    c += b->position;
                }
                // Left unnormalised, since the angle test scales by its length. The up_only and
                // down_only filters are not applied to hull triangles.
                const Vector3D normal = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
                if (query.angle_filter && !any_slope &&
                    !Within_Floor_Angle(normal, query.cos_max_angle))
                    continue;
                const Clip_Ring triangle{3, corners};
                if (const Clip_Ring* ring = Clip_Polygon_By_Planes(nullptr, &triangle, sides, 4))
                    m.Add(*ring, z_axis, o.center, material);
            }
        }
    }
    // Released only after the body loop, which still reads records through the chain.
    HitList::Release(chain);
    if (!m.found)
        return false;
    // With hz 1, a piece spanning s -3 to 0.2 gives -1 and 0.2; for an upright box centred at z 10
    // the heights are 9 and 10.2.
    m.lowest = m.lowest > -m.hz ? m.lowest : -m.hz;
    m.highest = m.highest < m.hz ? m.highest : m.hz;
    if (lowest)
        *lowest = o.center.z + z_axis.z * m.lowest;
    if (highest)
        *highest = o.center.z + z_axis.z * m.highest;
    if (lowest_material)
        *lowest_material = m.lowest_material;
    if (highest_material)
        *highest_material = m.highest_material;
    return true;
}
