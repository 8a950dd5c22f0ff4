// Dynamic shadows: the projector's update and build, its draw, the silhouette mask and the
// pool of silhouette textures. See shadow_projector.h for the contracts.
#include "shadow/shadow_projector.h"

#include "render/frame_view.h"

#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/takt_meter.h"
#include "model/model.h"
#include "model/model_element.h"
#include "render/clip.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "space/space.h"
#include "space/world_polygon.h"
#include "world/light_source.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

// Builds a shadow by cutting the world polygons that face the light to a box running from the
// model away from the light, then projecting a texture straight along the light onto those pieces.
// Update is the gate: it returns early when nothing relevant changed, otherwise it frees the old
// pieces, runs Build and moves the projector to the new bounding sphere. In silhouette mode Build
// also rasterises the model into the shared mask, takes a pool entry if the projector has none and
// copies the mask to that entry's texture. Drawing calls Update first, so a projector whose entry
// was taken away rebuilds before it is drawn. The scratch state, point cache and texture pool are
// file-wide, so builds must not overlap.
static_assert(SHADOW_PLACEMENT_CHANGED == ENTITY_LINK_UPDATED,
              "the shadow reads the flag the link update sets");

namespace {

constexpr int TAKT_SHADOW_UPDATE = 4;
constexpr int TAKT_SHADOW_DRAW = 5;
// Both thresholds are compared with squared lengths: a move counts from 0.01 units, and a turn
// counts once a row of the orientation matrix has shifted by 0.001.
constexpr float MOVE_THRESHOLD2 = 0.0001f;
constexpr float TURN_THRESHOLD2 = 0.000001f;
// The light of a shadow outside the world space, above the owner.
const Vector3D INDOOR_LIGHT_OFFSET{0.5f, 0.5f, 5.0f};

int live_projectors = 0;

// The owner pointer and the owner's pool_slot refer to each other and must change together. A
// projector losing its entry gets pool_slot 0, which makes a silhouette projector rebuild on its
// next Update.
struct Pool_Entry {
    Texture_class* texture = nullptr;
    CShadowProjector* owner = nullptr;
};
Pool_Entry pool[SHADOW_POOL_SIZE];
bool pool_exists = false;

// The build's working state (one build at a time).
struct Build_State {
    Shadow_Light_Frame frame;
    float su = 0, sv = 0, ou = 0, ov = 0;
    Plane3D volume[6];
    Box3D world_box;
    // Where the projector registers: the bounding sphere of the receiving vertices, or the
    // owner's position with radius 0 when nothing receives the shadow.
    Sphere3D sphere;
    Shadow_Mask mask = {};
};
Build_State work;

// The projected model points of the silhouette by point index, valid while their stamp is the
// current one (advanced per geometry node).
struct Cached_Point {
    Vector3D position; // in the owner's frame
    float u = 0, v = 0;
    uint32_t stamp = 0;
};
Cached_Point point_cache[SHADOW_POINT_CACHE_SIZE];
uint32_t point_stamp = 0;

// Starts a new generation of the point cache; on wrap-around the stamp restarts at 1 and the
// cache is cleared, so that no point of an earlier round reads as current.
void Advance_Point_Stamp() {
    if (++point_stamp == 0) {
        point_stamp = 1;
        for (Cached_Point& c : point_cache)
            c.stamp = 0;
    }
}

// Rounds downwards for negative values too, where a plain cast would round towards zero. A
// triangle top at -0.5 gives -1, so rasterising starts at row 0; a cast would give 0 and skip that
// row.
int Floor_To_Int(float value) {
    return int(std::floor(value));
}

// d expressed in the frame of `m` (the dot product with each column).
Vector3D Into_Frame(const Matrix3D& m, const Vector3D& d) {
    return {d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
            d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
            d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]};
}

Vector3D Out_Of_Frame(const Matrix3D& m, Vector3D v) {
    v.Rotate(m);
    return v;
}

float Row_Distance2(const Matrix3D& a, const Matrix3D& b, int row) {
    Vector3D d(a.m[row][0] - b.m[row][0], a.m[row][1] - b.m[row][1], a.m[row][2] - b.m[row][2]);
    return d.Length2();
}

} // namespace

BlockPool& Shadow_Record_Pool() {
    static BlockPool pool(sizeof(Shadow_Polygon), SHADOW_RECORDS_PER_CHUNK, SHADOW_CHUNK_ALIGNMENT);
    return pool;
}

BlockPool& Shadow_Vertex_Pool() {
    static BlockPool pool(sizeof(Shadow_Vertex), SHADOW_VERTICES_PER_CHUNK, SHADOW_CHUNK_ALIGNMENT);
    return pool;
}

uint32_t Shadow_Point_Stamp() {
    return point_stamp;
}

void Shadow_Set_Point_Stamp(uint32_t stamp) {
    point_stamp = stamp;
}

Shadow_Mask& Shadow_Working_Mask() {
    return work.mask;
}

void Shadow_Clear_Mask() {
    for (auto& row : work.mask)
        row[0] = row[1] = 0;
}

int Shadow_Projector_Count() {
    return live_projectors;
}

bool Shadow_Pool_Exists() {
    return pool_exists;
}

Texture_class* Shadow_Pool_Texture(int slot) {
    return slot >= 0 && slot < SHADOW_POOL_SIZE ? pool[slot].texture : nullptr;
}

CShadowProjector* Shadow_Pool_Owner(int slot) {
    return slot >= 0 && slot < SHADOW_POOL_SIZE ? pool[slot].owner : nullptr;
}

// Owners are detached as well as textures released: a projector keeping its old slot number would
// otherwise go on using an entry it no longer holds. A second call does nothing, since pool_exists
// is already false.
void Shadow_Pool_Free() {
    if (!pool_exists)
        return;
    TextureManager* manager = Current_Texture_Manager;
    for (int i = 1; i < SHADOW_POOL_SIZE; ++i) {
        if (manager && pool[i].texture)
            manager->Release_Texture(pool[i].texture);
        if (pool[i].owner)
            pool[i].owner->pool_slot = 0;
        pool[i] = {};
    }
    if (manager && pool[0].texture)
        manager->Release_Texture(pool[0].texture);
    pool[0] = {};
    pool_exists = false;
}

// Without a texture manager (headless tools, tests) the entries exist without textures: the
// slots are still handed out and the mask is kept in the working state only.
void Shadow_Pool_Create() {
    Shadow_Pool_Free();
    TextureManager* manager = Current_Texture_Manager;
    for (int i = 1; i < SHADOW_POOL_SIZE; ++i) {
        pool[i] = {};
        if (manager) {
            pool[i].texture = manager->Create_Texture(0x50000000, 2, 0, 6, 1);
            if (Texture_Info* info =
                    pool[i].texture ? manager->Get_Texture_Info(pool[i].texture) : nullptr)
                info->header_code = 0;
        }
    }
    pool[0] = {};
    // Entry 0 is fetched by name and shared, and never gets an owner. It is also what a projector
    // with pool_slot 0 draws with, which is how fixed-texture mode finds its texture.
    if (manager) {
        pool[0].texture = manager->Get_Texture("shadow", 0);
        manager->Ensure_Loaded(pool[0].texture);
    }
    pool_exists = true;
}

Shadow_Light_Frame Shadow_Make_Light_Frame(const Vector3D& local_light) {
    Shadow_Light_Frame f;
    // The input points from the owner to the light, so w points from the light towards the owner
    // and depth along w grows away from the light.
    f.w = (-local_light).Normalized();
    // The helper axis must not be nearly parallel to w, or the cross product would shrink towards
    // zero and u would be ill-defined. For an unrotated owner under the indoor light, w.z is about
    // -0.99, so the x axis is used.
    const Vector3D x =
        std::fabs(f.w.z) >= 0.9f ? f.w.Cross(Vector3D(1, 0, 0)) : f.w.Cross(Vector3D(0, 0, 1));
    f.u = x.Normalized();
    f.v = f.w.Cross(f.u).Normalized();
    return f;
}

// Edges in fixed point (x 4096): x at the current row and its step per row. A triangle with a
// coordinate that is not a number or beyond +-SHADOW_MASK_LIMIT is dropped: the fixed-point
// values stay inside their integers.
void Shadow_Rasterize_Triangle(const float u[3], const float v[3]) {
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(u[i]) <= SHADOW_MASK_LIMIT) || !(std::fabs(v[i]) <= SHADOW_MASK_LIMIT))
            return;
    int top = 0, bottom = 0;
    for (int i = 1; i < 3; ++i) {
        if (v[i] < v[top])
            top = i;
        if (v[i] > v[bottom])
            bottom = i;
    }
    struct Chain {
        int from = 0, to = 0, dir = 1;
        int64_t x = 0, step = 0;
    };
    // Places the chain on the edge leaving corner `from`, with x evaluated at the given row rather
    // than at the corner. This lets an edge begin between two rows or above row 0. A horizontal
    // edge gets slope 0 instead of a division by zero.
    auto start_edge = [&](Chain& c, int from, int row) {
        c.from = from;
        c.to = (from + c.dir + 3) % 3;
        const float dv = v[c.to] - v[c.from];
        const float slope = dv > 0 ? (u[c.to] - u[c.from]) / dv : 0.0f;
        c.step = int64_t(std::floor(slope * 4096.0f));
        c.x = int64_t(std::floor((u[c.from] + (float(row) - v[c.from]) * slope) * 4096.0f));
    };
    // Rows are sampled at whole numbers strictly below the top corner: a top at 2.0 or at 2.7 both
    // start at row 3. Triangles starting above the mask enter at row 0.
    int row = std::max(Floor_To_Int(v[top]) + 1, 0);
    Chain a, b;
    a.dir = -1, b.dir = 1;
    start_edge(a, top, row);
    start_edge(b, top, row);
    for (; float(row) < v[bottom] && row < SHADOW_MASK_SIZE; ++row) {
        for (Chain* c : {&a, &b}) {
            bool moved = false;
            // Skips edges that end at or above this row, possibly several at once when the
            // triangle is thin or starts above the mask. The test against `top` stops a chain from
            // circling the triangle forever.
            while (v[c->to] <= float(row) && c->to != top) {
                c->from = c->to;
                c->to = (c->to + c->dir + 3) % 3;
                moved = true;
            }
            if (moved)
                start_edge(*c, c->from, row);
        }
        // Dividing by 256 leaves sixteenths of a texel, so 1024 is the right border of the 64
        // columns. The swap makes both windings fill alike.
        int x0 = int(a.x / 256), x1 = int(b.x / 256);
        a.x += a.step, b.x += b.step;
        if (x0 > x1)
            std::swap(x0, x1);
        if (x0 >= 1024 || x1 <= 0)
            continue;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, 1024);
        // Both ends round up and the right one is excluded, so a column is set when its
        // whole-number position lies in the span. A span from 10.5 to 20.25 gives x0 = 168 and x1
        // = 324, hence columns 11 to 20.
        const int c0 = (x0 + 15) / 16, c1 = (x1 + 15) / 16;
        for (int c = c0; c < c1; ++c)
            work.mask[row][c >> 5] |= 1u << (c & 31);
    }
}

CShadowProjector::CShadowProjector(Model_Entity_class* owner_)
    : Space_Entity_class(Sphere3D(owner_->fields.position, owner_->Sphere().radius),
                         Space_Entity_class::Get_Space(owner_), ENTITY_TYPE_SHADOW, SENT_IN_LEAVES),
      owner(owner_) {
    // The mode has to be chosen before Update, which reads this bit to decide whether a silhouette
    // is needed. Update leaves the bit alone, so a later change of the setting does not affect an
    // existing projector.
    if (Settings().Shadows == 1)
        mode = SHADOW_FIXED_TEXTURE;
    Update();
    ++live_projectors;
    last_drawn = 0;
}

CShadowProjector::~CShadowProjector() {
    Free_Polygons();
    // Both back references are cleared only if they still name this projector, so a successor in
    // either place is left untouched. The pool texture stays for the next owner.
    if (owner && owner->shadow_projector == this)
        owner->shadow_projector = nullptr;
    if (pool_slot != 0 && pool_slot < SHADOW_POOL_SIZE && pool[pool_slot].owner == this)
        pool[pool_slot].owner = nullptr;
    --live_projectors;
}

void CShadowProjector::Free_Polygons() {
    // Fan pieces share vertices, so a vertex goes back to its pool only when the last record using
    // it lets go. The list head moves on before the record is given back, because the link lives
    // inside the record.
    while (Shadow_Polygon* p = polygons) {
        polygons = p->next;
        for (int i = 0; i < p->vertex_count; ++i)
            if (--p->vertices[i]->references == 0)
                Shadow_Vertex_Pool().Give(p->vertices[i]);
        Shadow_Record_Pool().Give(p);
    }
}

void CShadowProjector::Update() {
    Model_Entity_Fields& f = owner->fields;
    const bool fixed = (mode & SHADOW_FIXED_TEXTURE) != 0;
    // Without the placement flag the call ends here, except for a silhouette projector with no
    // pool entry. That one continues on every call until a build gives it an entry.
    if (!(f.flags & SHADOW_PLACEMENT_CHANGED) && !(pool_slot == 0 && !fixed))
        return;
    f.flags &= ~SHADOW_PLACEMENT_CHANGED;
    const Vector3D old_light = light;
    // Clears the light-source bit so that it is decided afresh below, and keeps the fixed-texture
    // bit.
    mode &= ~uint8_t(0x3);
    Space_class* space = Space_Entity_class::Get_Space(owner);
    if (space && space->Get_Kind() == SPACE_KIND_WORLD) {
        // Without a sun the sun reaches nothing.
        if (owner->sun_exposure[0] == 0 || !Current_Sun_Light) {
            Free_Polygons();
            // No model with a positive radius matches 0, so the shadow is rebuilt at the next
            // update that finds the sun again, even if the owner has not moved.
            built_radius = 0;
            return;
        }
        light = Current_Sun_Light->Position;
        mode |= SHADOW_FROM_SUN;
    } else {
        light = f.position + INDOOR_LIGHT_OFFSET;
    }
    const float radius = f.model ? f.model->radius : 0.0f;
    // Position and orientation are compared with those of the last build, so slow movement adds
    // up: steps of 0.004 along a line trigger a rebuild at the third, when 0.012 squared passes
    // the limit. A fixed-texture projector always has slot 0 and therefore rebuilds whenever it
    // gets this far.
    bool rebuild = pool_slot == 0 || radius != built_radius ||
                   (light - old_light).Length2() >= MOVE_THRESHOLD2 ||
                   (f.position - built_position).Length2() >= MOVE_THRESHOLD2;
    for (int row = 0; row < 3 && !rebuild; ++row)
        rebuild = Row_Distance2(f.orientation, built_orientation, row) >= TURN_THRESHOLD2;
    if (!rebuild)
        return;
    built_radius = radius;
    built_position = f.position;
    built_orientation = f.orientation;
    Takt_Start(TAKT_SHADOW_UPDATE);
    // Build adds to the front of the list and does not empty it, so the old records must go first.
    Free_Polygons();
    Build();
    flags |= SENT_FIRST_PLACEMENT;
    Move_To(work.sphere, Space_Entity_class::Get_Space(owner));
    Takt_Stop(TAKT_SHADOW_UPDATE);
}

void CShadowProjector::Build() {
    ++builds;
    Model_Entity_Fields& f = owner->fields;
    CModel* model = f.model;
    const float r = model ? model->radius : 0.0f;
    // A model without a radius casts nothing; the sphere stays on the owner.
    work.sphere = Sphere3D(f.position, 0.0f);
    // The fallback only gives the reference something to bind to; the test for a null model comes
    // first and returns. The negated comparisons also reject values that are not numbers.
    const Box3D& bounds = model ? model->bounds : work.world_box;
    if (!model || !(r > 0) || !(bounds.min.x <= bounds.max.x) || !(bounds.min.y <= bounds.max.y) ||
        !(bounds.min.z <= bounds.max.z))
        return;
    const Vector3D local_light = Into_Frame(f.orientation, light - f.position);
    // The shadow stretches ten model radii past the far side of the model's box. The same length
    // sets how fast the darkness fades.
    const float reach = 10.0f * r;

    // The light frame, the volume's planes and box, the texel scales and texture planes.
    Shadow_Light_Frame& lf = work.frame;
    lf = Shadow_Make_Light_Frame(local_light);
    Matrix3D to_light;
    const Vector3D* axes[3] = {&lf.u, &lf.v, &lf.w};
    for (int k = 0; k < 3; ++k)
        to_light.m[k][0] = axes[k]->x, to_light.m[k][1] = axes[k]->y, to_light.m[k][2] = axes[k]->z;
    // The box is measured from the light: x and y lie across the light direction, z is the depth
    // along it. Only the far z side is extended, so surfaces nearer to the light than the model's
    // box receive nothing.
    Box3D light_box;
    Box3D::Transform(
        light_box, model->bounds, to_light,
        Vector3D(-local_light.Dot(lf.u), -local_light.Dot(lf.v), -local_light.Dot(lf.w)));
    light_box.max.z += reach;
    Vector3D world_axes[3];
    Matrix3D to_world;
    const float mins[3] = {light_box.min.x, light_box.min.y, light_box.min.z};
    const float maxs[3] = {light_box.max.x, light_box.max.y, light_box.max.z};
    for (int k = 0; k < 3; ++k) {
        world_axes[k] = Out_Of_Frame(f.orientation, *axes[k]);
        to_world.m[0][k] = world_axes[k].x, to_world.m[1][k] = world_axes[k].y,
        to_world.m[2][k] = world_axes[k].z;
        // The normals point out of the box, so a point P inside satisfies normal . P <= distance
        // for all six planes.
        work.volume[2 * k] = {world_axes[k], world_axes[k].Dot(light) + maxs[k]};
        work.volume[2 * k + 1] = {-world_axes[k], -world_axes[k].Dot(light) - mins[k]};
    }
    // A light at the owner's centre, or a box too flat or too far to frame, casts nothing.
    const float span_u = light_box.max.x - light_box.min.x;
    const float span_v = light_box.max.y - light_box.min.y;
    if (!(local_light.Length2() > 0) || !(span_u > 0) || !(span_v > 0) ||
        !std::isfinite(62.0f / span_u) || !std::isfinite(62.0f / span_v))
        return;
    Box3D::Transform(work.world_box, light_box, to_world, light);
    // The model's box covers 62 of the 64 texels, from 0.5 to 62.5. With x from -3 to 3.2 the span
    // is 6.2, su is 10 and ou is 30.5, which maps the ends to 0.5 and 62.5. The outermost ring of
    // texels thus stays clear and the silhouette does not touch the texture's edge.
    work.su = 62.0f / span_u;
    work.sv = 62.0f / span_v;
    work.ou = 0.5f - light_box.min.x * work.su;
    work.ov = 0.5f - light_box.min.y * work.sv;
    // The same mapping as Draw_Silhouette uses for model points, rewritten for world positions and
    // divided by 64 to give texture coordinates. Change both together, or the silhouette slides
    // off the model's shadow.
    planes.u_gradient = world_axes[0] * (work.su / 64.0f);
    planes.u_offset = (work.ou - world_axes[0].Dot(light) * work.su) / 64.0f;
    planes.v_gradient = world_axes[1] * (work.sv / 64.0f);
    planes.v_offset = (work.ov - world_axes[1].Dot(light) * work.sv) / 64.0f;

    // The receivers: polygons facing the light, clipped to the volume.
    const Vector3D gradient = (light - f.position).Normalized() * (120.0f / reach);
    Space_class* space = Space_Entity_class::Get_Space(owner);
    Polygon_Array found(256u);
    if (space)
        space->Collect_Polygons(work.world_box, found, 0);
    // Starts inside out, so the first vertex sets both corners.
    Box3D vertex_box{{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}};
    std::vector<Device_Vertex> ring_vertices;
    std::vector<Vertex_Ring_Node> ring;
    std::vector<Shadow_Vertex*> clipped;
    for (int i = 0; i < found.Count(); ++i) {
        WorldPolygon* wp = found[i];
        if (!wp || !wp->plane || wp->vertex_count < 3 ||
            !(wp->plane->normal.Dot(light) - wp->plane->distance > 0))
            continue;
        // The clipper works on scratch copies, leaving the world's vertices alone. Both arrays get
        // their size before addresses are taken, since resizing could move the elements the ring
        // points to.
        ring_vertices.assign(wp->vertex_count, Device_Vertex());
        ring.assign(wp->vertex_count, Vertex_Ring_Node());
        for (int k = 0; k < wp->vertex_count; ++k) {
            const Vector3D& p = wp->vertices[k]->position;
            ring_vertices[k].x = p.x, ring_vertices[k].y = p.y, ring_vertices[k].z = p.z;
            ring[k].vertex = &ring_vertices[k];
            ring[k].next = &ring[(k + 1) % wp->vertex_count];
        }
        Vertex_Ring_Node* left = Clip_Ring_By_Planes(ring.data(), work.volume, 6);
        if (!left)
            continue;
        clipped.clear();
        const Vertex_Ring_Node* n = left;
        do {
            auto* sv = new (Shadow_Vertex_Pool().Take()) Shadow_Vertex();
            sv->device.x = n->vertex->x, sv->device.y = n->vertex->y, sv->device.z = n->vertex->z;
            sv->device.stamp = 0;
            const Vector3D p(sv->device.x, sv->device.y, sv->device.z);
            const float dark = 128.0f + (p - f.position).Dot(gradient);
            sv->darkness = uint8_t(std::clamp(dark, 8.0f, 128.0f));
            sv->references = 1;
            vertex_box.min = {std::min(vertex_box.min.x, p.x), std::min(vertex_box.min.y, p.y),
                              std::min(vertex_box.min.z, p.z)};
            vertex_box.max = {std::max(vertex_box.max.x, p.x), std::max(vertex_box.max.y, p.y),
                              std::max(vertex_box.max.z, p.z)};
            clipped.push_back(sv);
            n = n->next;
        } while (n && n != left && clipped.size() < size_t(CLIP_WORK_VERTICES));
        // Records of at most five vertices: a fan of pieces that share the first vertex.
        Shadow_Polygon* record = nullptr;
        for (Shadow_Vertex* sv : clipped) {
            if (!record || record->vertex_count == SHADOW_MAX_RECORD_VERTICES) {
                auto* next = new (Shadow_Record_Pool().Take()) Shadow_Polygon();
                next->space = space;
                // Repeating the first vertex and the previous record's last one continues the fan
                // without a gap. Eight vertices become 0 1 2 3 4 and 0 4 5 6 7, with vertices 0
                // and 4 counted twice.
                if (record) {
                    next->vertices[0] = record->vertices[0];
                    next->vertices[1] = record->vertices[SHADOW_MAX_RECORD_VERTICES - 1];
                    ++next->vertices[0]->references;
                    ++next->vertices[1]->references;
                    next->vertex_count = 2;
                }
                next->next = polygons;
                polygons = next;
                record = next;
            }
            record->vertices[record->vertex_count++] = sv;
        }
    }
    // Some collected polygons are pooled copies that must be handed back. This waits until
    // clipping has read their positions, and covers the polygons that were skipped too.
    for (int i = 0; i < found.Count(); ++i)
        if (found[i] && (found[i]->flags & WPOLY_POOLED))
            Release_Polygon_Copy(found[i]);
    found.Clear();
    if (polygons) {
        work.sphere.center = (vertex_box.min + vertex_box.max) * 0.5f;
        work.sphere.radius = (vertex_box.max - vertex_box.min).Length() * 0.5f;
    }

    // With no receivers the model is not drawn and no pool entry is taken, leaving the entries to
    // shadows that can be seen.
    if (!polygons || (mode & SHADOW_FIXED_TEXTURE))
        return;
    Draw_Silhouette(local_light);
    if (pool_slot == 0)
        Take_Pool_Slot();
    Write_Mask_To_Texture();
}

// Every casting geometry part's coarsest detail level: the faces turned towards the light,
// the two-sided ones (link bit 0x8000, the polygon flag 0x80 of the file), and in elements
// with element flag 2 the faces whose winding faces the light. The caster byte of an element
// is its level-mask byte, 255 unless the model file sets another value.
void CShadowProjector::Draw_Silhouette(const Vector3D& local_light) {
    Shadow_Clear_Mask();
    CModel* model = owner->fields.model;
    const Shadow_Light_Frame& lf = work.frame;
    for (int node = 0; node < model->Node_Count(); ++node) {
        CModelNode* mn = model->Node(uint16_t(node));
        if (!mn || !mn->element || mn->element->GetKind() != ELEMENT_GEOMETRY)
            continue;
        auto* geometry = static_cast<CGeomObject*>(mn->element);
        if (geometry->level_mask != 255)
            continue;
        const bool by_winding = (geometry->element_flags & 0x2) != 0;
        // The last level in use is the coarsest. The clamp keeps the index valid when the count is
        // 0 or larger than the table.
        const int level = std::clamp(int(geometry->levels_in_use) - 1, 0, MESH_LEVELS - 1);
        const int first = geometry->level_start[level];
        const int end =
            std::min(int(geometry->triangle_count), first + geometry->level_count[level]);
        // The stored normals are in the node's own frame, so the light is turned into it once per
        // node instead of turning every normal. Only the sign of the dot product matters, so the
        // byte normals need no scaling.
        const Vector3D node_light =
            Into_Frame(model->Transform(uint16_t(node)).rotation, local_light);
        // Point indices restart with each node, so entries cached for the previous node must stop
        // matching.
        Advance_Point_Stamp();
        // A point of the node in the owner's frame and on the mask, once per stamp for the
        // first SHADOW_POINT_CACHE_SIZE points.
        auto point = [&](int index) {
            // Points past the end of the cache are still projected correctly, but again for each
            // triangle corner that uses them.
            Cached_Point* c = index < SHADOW_POINT_CACHE_SIZE ? &point_cache[index] : nullptr;
            if (c && c->stamp == point_stamp)
                return *c;
            Cached_Point p;
            p.position = model->GetNodePoint(uint16_t(node), index);
            const Vector3D d = p.position - local_light;
            p.u = work.su * lf.u.Dot(d) + work.ou;
            p.v = work.sv * lf.v.Dot(d) + work.ov;
            p.stamp = point_stamp;
            if (c)
                *c = p;
            return p;
        };
        for (int t = first; t < end; ++t) {
            const Mesh_Triangle tri = geometry->Triangle(t);
            const bool two_sided = (tri.link & 0x8000) != 0;
            const Vector3D normal(float(int8_t(tri.b[0])), float(int8_t(tri.b[1])),
                                  float(int8_t(tri.b[2])));
            if (!two_sided && !by_winding && !(normal.Dot(node_light) > 0))
                continue;
            Cached_Point q[3];
            for (int k = 0; k < 3; ++k)
                q[k] = point(geometry->Vertex_Point(tri.v[k]));
            // This test needs the corner positions and therefore follows the projection, while the
            // test on the stored normal can reject a face before any point is computed.
            if (!two_sided && by_winding &&
                !((q[1].position - q[0].position)
                      .Cross(q[2].position - q[0].position)
                      .Dot(local_light) > 0))
                continue;
            const float u[3] = {q[0].u, q[1].u, q[2].u}, v[3] = {q[0].v, q[1].v, q[2].v};
            Shadow_Rasterize_Triangle(u, v);
        }
    }
}

// The first free entry, else the one whose owner was drawn longest ago (lowest on a tie).
void CShadowProjector::Take_Pool_Slot() {
    if (!pool_exists)
        return;
    // Ages are counted in frames. Drawing records the current frame before it calls Update, so
    // projectors already drawn in this frame have age 0 and lose their entry only when no older
    // one exists.
    const uint64_t now = Current_Kernel() ? Current_Kernel()->Frame_Counter() : 0;
    int chosen = 0;
    uint64_t oldest = 0;
    for (int i = 1; i < SHADOW_POOL_SIZE && chosen == 0; ++i)
        if (!pool[i].owner)
            chosen = i;
    // Reached with `chosen` still 0 only if every entry has an owner, so the owner pointers can be
    // followed. At frame 100, owners last drawn at 97, 40 and 40 have ages 3, 60 and 60, and the
    // first of the two 60s is replaced.
    for (int i = 1; i < SHADOW_POOL_SIZE && chosen == 0; ++i) {
        const uint64_t age = now - pool[i].owner->last_drawn;
        if (i == 1 || age > oldest)
            oldest = age;
    }
    if (chosen == 0) {
        for (int i = 1; i < SHADOW_POOL_SIZE; ++i)
            if (now - pool[i].owner->last_drawn == oldest) {
                chosen = i;
                break;
            }
    }
    // The previous owner must learn of its loss, or two projectors would draw with the same
    // silhouette.
    if (pool[chosen].owner)
        pool[chosen].owner->pool_slot = 0;
    pool[chosen].owner = this;
    pool_slot = uint8_t(chosen);
}

// A set bit: opaque black (0xF000); a clear bit: transparent.
void CShadowProjector::Write_Mask_To_Texture() {
    TextureManager* manager = Current_Texture_Manager;
    Texture_class* texture = Shadow_Pool_Texture(pool_slot);
    if (!manager || !texture || pool_slot == 0)
        return;
    void** levels = manager->Lock_Texture(texture, 0);
    // Texels are stored row by row, matching the mask's rows to v and its columns to u. The
    // texture is unlocked even when there is no level to write.
    if (levels && levels[6]) {
        auto* texels = static_cast<uint16_t*>(levels[6]);
        for (int row = 0; row < SHADOW_MASK_SIZE; ++row)
            for (int c = 0; c < SHADOW_MASK_SIZE; ++c)
                texels[row * SHADOW_MASK_SIZE + c] =
                    (work.mask[row][c >> 5] >> (c & 31)) & 1 ? 0xF000 : 0x0000;
    }
    manager->Unlock_Texture(texture, false, true);
}

uint8_t CShadowProjector::Strength(float d) {
    if (Render_Device && Render_Device->infravisor)
        return 0;
    float a = owner->Is_In_Range(d) ? 255.0f : 0.0f;
    if (a == 0)
        return 0;
    const float range = Frame_View.shadow_range;
    if (d > range * range)
        return 0;
    // Fades over the last fifth of the range. The factor 5 makes it start at full strength at 0.8
    // of the range and reach zero at the end: at 0.9 it is 0.5, so 255 becomes 127. The square
    // root is taken only in this band.
    if (d > 0.64f * range * range)
        a = a * (1.0f - std::sqrt(d) / range) * 5.0f;
    if (mode & SHADOW_FROM_SUN)
        a = a * float(owner->sun_exposure[0]) / 255.0f;
    return uint8_t(std::clamp(a, 0.0f, 255.0f));
}

void CShadowProjector::Draw() {
    Draw_In_Space(Space_Entity_class::Get_Space(owner), nullptr);
}

void CShadowProjector::Draw_In_Space(Space_class* space, const Rigid_Transform* portal) {
    // Recorded before Update, because Update may look for a pool entry and compare ages.
    if (Current_Kernel())
        last_drawn = Current_Kernel()->Frame_Counter();
    Update();
    RenderDevice* device = Render_Device;
    if (!polygons || !device)
        return;
    Vector3D camera = device->Camera().position;
    if (!portal) {
        device->Reset_Object_Transform();
    } else {
        const Vector3D p = owner->fields.position;
        // Chosen so that the owner's position lands on the portal transform's position. The camera
        // is then taken back the other way, since the sphere is in the owner's space. With no
        // rotation, an owner at x = 10 and a portal position of 110, t is 100 and a camera at 105
        // is measured from 5.
        const Vector3D t = portal->position - Out_Of_Frame(portal->rotation, p);
        device->Set_Object_Transform(t, portal->rotation);
        camera = Into_Frame(portal->rotation, camera - t);
    }
    // The strength scales the stored darkness at draw time, so a moving camera changes the fade
    // without a rebuild.
    const float m = float(Strength((camera - Sphere().center).Length2())) / 255.0f;
    Takt_Start(TAKT_SHADOW_DRAW);
    device->Set_Fog_Mode(2);
    device->Set_Z_Mode(4);
    device->Invalidate_Vertex_Caches();
    Polygon_Format format;
    format.flags = SHADOW_POLYGON_FLAGS;
    format.texture = Shadow_Pool_Texture(pool_slot);
    const Planar_Generator generator{{planes.u_offset, planes.v_offset, planes.u_gradient.x,
                                      planes.u_gradient.y, planes.u_gradient.z, planes.v_gradient.x,
                                      planes.v_gradient.y, planes.v_gradient.z}};
    format.generator = &generator;
    Vertex_Ring_Node ring[SHADOW_MAX_RECORD_VERTICES];
    // The list may be drawn for a space other than the one its records lie in; those records are
    // skipped.
    for (Shadow_Polygon* p = polygons; p; p = p->next) {
        if (p->space != space || p->vertex_count == 0)
            continue;
        for (int i = 0; i < p->vertex_count; ++i) {
            ring[i].vertex = &p->vertices[i]->device;
            ring[i].next = &ring[(i + 1) % p->vertex_count];
            ring[i].attributes[0] = float(p->vertices[i]->darkness) * m;
        }
        if (Vertex_Ring_Node* left = device->Clip_Polygon(ring, 1, nullptr))
            device->Draw_Polygon(left, format, 0);
    }
    device->Flush_Polygons(true);
    Takt_Stop(TAKT_SHADOW_DRAW);
}

void Shadow_Update_Or_Create(Model_Entity_class& entity) {
    if (entity.shadow_projector)
        static_cast<CShadowProjector*>(entity.shadow_projector)->Update();
    else
        entity.shadow_projector = new CShadowProjector(&entity);
}
