// Clip planes, volume tests, polygon clipping and the clip-state stack of RenderDevice.
#include "render/clip.h"

#include "core/error.h"
#include "core/log.h"
#include "render/render_device.h"

#include <cmath>
#include <cstring>

Mesh_Polygon_Node* Clip_Outside_Half = nullptr;

Clip_Work& Clip_Working_Storage() {
    static Clip_Work* work = new Clip_Work; // process-wide, lives as long as the program
    return *work;
}

Box_Index_Triple Make_Box_Index_Triple(const Vector3D& n) {
    Box_Index_Triple t;
    const float c[3] = {n.x, n.y, n.z};
    for (int axis = 0; axis < 3; ++axis) {
        const uint8_t lo = uint8_t(axis), hi = uint8_t(axis + 3);
        t.far_index[axis] = c[axis] >= 0 ? hi : lo;
        t.near_index[axis] = c[axis] >= 0 ? lo : hi;
    }
    return t;
}

namespace {

inline uint8_t Classify(float m) {
    if (std::fabs(m) < CLIP_ON_PLANE)
        return SIDE_ON;
    return m < 0 ? SIDE_INSIDE : SIDE_OUTSIDE;
}

inline bool Crosses(uint8_t a, uint8_t b) {
    return (a == SIDE_INSIDE && b == SIDE_OUTSIDE) || (a == SIDE_OUTSIDE && b == SIDE_INSIDE);
}

// Walks a ring into an array; false when it is longer than the array (a broken ring).
template <class Node> int Gather(Node* ring, Node** out, int capacity) {
    int n = 0;
    Node* node = ring;
    do {
        if (n == capacity)
            return -1;
        out[n++] = node;
        node = node->next;
    } while (node && node != ring);
    return node ? n : -1;
}

} // namespace

Vertex_Ring_Node* Clip_Ring_By_Plane(Vertex_Ring_Node* ring, const Plane3D& plane,
                                     uint32_t attribute_mask) {
    if (!ring)
        return nullptr;
    Vertex_Ring_Node* nodes[CLIP_WORK_RING_NODES];
    float m[CLIP_WORK_RING_NODES];
    uint8_t side[CLIP_WORK_RING_NODES];
    const int n = Gather(ring, nodes, CLIP_WORK_RING_NODES);
    if (n < 1)
        return nullptr;
    int inside = 0, outside = 0;
    for (int i = 0; i < n; ++i) {
        const Device_Vertex& v = *nodes[i]->vertex;
        m[i] = Plane_Distance(plane, Vector3D(v.x, v.y, v.z));
        side[i] = Classify(m[i]);
        inside += side[i] == SIDE_INSIDE;
        outside += side[i] == SIDE_OUTSIDE;
    }
    if (inside == 0)
        return nullptr; // every vertex outside or on the plane
    if (outside == 0)
        return ring;
    Clip_Work& work = Clip_Working_Storage();
    Vertex_Ring_Node* out[CLIP_WORK_RING_NODES + 2];
    int count = 0;
    Vertex_Ring_Node* entry = nullptr;
    for (int i = 0; i < n; ++i) {
        const int p = i == 0 ? n - 1 : i - 1;
        if (Crosses(side[p], side[i])) {
            Vertex_Ring_Node* c = work.New_Ring_Node();
            Device_Vertex* cv = work.New_Vertex();
            if (!c || !cv || count >= CLIP_WORK_RING_NODES)
                return nullptr; // working storage exhausted: the polygon is dropped
            const float t = m[i] / (m[i] - m[p]);
            const Device_Vertex& a = *nodes[i]->vertex;
            const Device_Vertex& b = *nodes[p]->vertex;
            *cv = Device_Vertex();
            cv->x = a.x + t * (b.x - a.x);
            cv->y = a.y + t * (b.y - a.y);
            cv->z = a.z + t * (b.z - a.z);
            cv->stamp = 0;
            c->vertex = cv;
            for (int k = 0; k < RING_ATTRIBUTES; ++k) {
                if (attribute_mask & (1u << k)) {
                    const float an = nodes[i]->attributes[k], ap = nodes[p]->attributes[k];
                    c->attributes[k] = an + t * (ap - an);
                } else {
                    c->attributes[k] = 0.0f;
                }
            }
            if (side[i] == SIDE_INSIDE)
                entry = c;
            out[count++] = c;
        }
        if (side[i] != SIDE_OUTSIDE) {
            if (count >= CLIP_WORK_RING_NODES)
                return nullptr;
            out[count++] = nodes[i];
        }
    }
    for (int i = 0; i < count; ++i)
        out[i]->next = out[(i + 1) % count];
    return side[0] != SIDE_OUTSIDE ? nodes[0] : entry;
}

Vertex_Ring_Node* Clip_Ring_By_Planes(Vertex_Ring_Node* ring, const Plane3D* planes, int count) {
    Clip_Working_Storage().Reset();
    for (int i = 0; i < count && ring; ++i)
        ring = Clip_Ring_By_Plane(ring, planes[i], 0);
    return ring;
}

bool Is_Planar_Convex(const Vertex_Ring_Node* ring) {
    if (!ring)
        return false;
    const Vertex_Ring_Node* nodes[CLIP_WORK_RING_NODES];
    const int n = Gather(ring, nodes, CLIP_WORK_RING_NODES);
    if (n < 3)
        return false;
    auto pos = [&](int i) {
        const Device_Vertex& v = *nodes[(i + n) % n]->vertex;
        return Vector3D(v.x, v.y, v.z);
    };
    Vector3D crosses[CLIP_WORK_RING_NODES];
    Vector3D reference;
    float best = 2.0f;
    for (int i = 0; i < n; ++i) {
        const Vector3D e1 = pos(i) - pos(i - 1), e2 = pos(i + 1) - pos(i);
        crosses[i] = e1.Cross(e2);
        const float l = e1.Length2() * e2.Length2();
        const float d = e1.Dot(e2);
        const float cos2 = l > 0 ? d * d / l : 1.0f;
        if (cos2 < best) {
            best = cos2;
            reference = crosses[i];
        }
    }
    for (int i = 0; i < n; ++i)
        if (crosses[i].Dot(reference) < 0)
            return false;
    reference = reference.Normalized();
    float lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        const float d = reference.Dot(pos(i));
        if (i == 0 || d < lo)
            lo = d;
        if (i == 0 || d > hi)
            hi = d;
    }
    return hi - lo <= 0.001f;
}

uint32_t Interpolate_Mesh_Color(uint32_t node, uint32_t previous, float t) {
    const int w = int(std::lround(t * 128.0f));
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int b = int((node >> shift) & 0xFF), a = int((previous >> shift) & 0xFF);
        int c = b + (((a - b) * w) >> 7);
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        out |= uint32_t(c) << shift;
    }
    return out;
}

namespace {

// Clips a mesh polygon against one plane. Returns the inside part (null when nothing is
// inside); with PREPARE_BOTH the outside part goes to *outside_half (null when none). `cut`
// tells whether the plane crossed the polygon.
Mesh_Polygon_Node* Clip_Mesh(Mesh_Polygon_Node* polygon, const Plane3D& plane, uint32_t flags,
                             Mesh_Polygon_Node** outside_half, bool& cut) {
    cut = false;
    if (outside_half)
        *outside_half = nullptr;
    Mesh_Polygon_Node* nodes[CLIP_WORK_MESH_NODES];
    float m[CLIP_WORK_MESH_NODES];
    const int n = Gather(polygon, nodes, CLIP_WORK_MESH_NODES);
    if (n < 1)
        return nullptr;
    int inside = 0, outside = 0;
    for (int i = 0; i < n; ++i) {
        const Device_Vertex& v = *nodes[i]->vertex;
        m[i] = Plane_Distance(plane, Vector3D(v.x, v.y, v.z));
        nodes[i]->side = Classify(m[i]);
        inside += nodes[i]->side == SIDE_INSIDE;
        outside += nodes[i]->side == SIDE_OUTSIDE;
    }
    const bool both = (flags & PREPARE_BOTH) && outside_half;
    if (inside == 0) {
        if (both)
            *outside_half = polygon;
        return nullptr;
    }
    if (outside == 0)
        return polygon;
    cut = true;
    Clip_Work& work = Clip_Working_Storage();
    Mesh_Polygon_Node* in_list[CLIP_WORK_MESH_NODES + 2];
    Mesh_Polygon_Node* out_list[CLIP_WORK_MESH_NODES + 2];
    int in_count = 0, out_count = 0;
    Mesh_Polygon_Node* entry = nullptr;
    for (int i = 0; i < n; ++i) {
        const int p = i == 0 ? n - 1 : i - 1;
        if (Crosses(nodes[p]->side, nodes[i]->side)) {
            Mesh_Polygon_Node* c = work.New_Mesh_Node();
            Device_Vertex* cv = work.New_Vertex();
            if (!c || !cv || in_count >= CLIP_WORK_MESH_NODES)
                return nullptr; // working storage exhausted: the polygon is dropped
            const float t = m[i] / (m[i] - m[p]);
            const Device_Vertex& a = *nodes[i]->vertex;
            const Device_Vertex& b = *nodes[p]->vertex;
            *cv = Device_Vertex();
            cv->x = a.x + t * (b.x - a.x);
            cv->y = a.y + t * (b.y - a.y);
            cv->z = a.z + t * (b.z - a.z);
            *c = Mesh_Polygon_Node();
            c->vertex = cv;
            c->side = SIDE_ON;
            c->diffuse = (flags & PREPARE_DIFFUSE)
                             ? Interpolate_Mesh_Color(nodes[i]->diffuse, nodes[p]->diffuse, t)
                             : 0xFF000000u;
            c->specular = (flags & PREPARE_SPECULAR)
                              ? Interpolate_Mesh_Color(nodes[i]->specular, nodes[p]->specular, t)
                              : 0xFF000000u;
            if (nodes[i]->side == SIDE_INSIDE)
                entry = c;
            in_list[in_count++] = c;
            if (both) {
                Mesh_Polygon_Node* copy = work.New_Mesh_Node();
                if (!copy || out_count >= CLIP_WORK_MESH_NODES)
                    return nullptr;
                *copy = *c;
                out_list[out_count++] = copy;
            }
        }
        if (nodes[i]->side != SIDE_OUTSIDE) {
            if (in_count >= CLIP_WORK_MESH_NODES)
                return nullptr;
            in_list[in_count++] = nodes[i];
        }
        if (both && nodes[i]->side != SIDE_INSIDE) {
            Mesh_Polygon_Node* copy = work.New_Mesh_Node();
            if (!copy || out_count >= CLIP_WORK_MESH_NODES)
                return nullptr;
            *copy = *nodes[i];
            copy->chord = nullptr;
            out_list[out_count++] = copy;
        }
    }
    for (int i = 0; i < in_count; ++i)
        in_list[i]->next = in_list[(i + 1) % in_count];
    if (both && out_count > 0) {
        for (int i = 0; i < out_count; ++i)
            out_list[i]->next = out_list[(i + 1) % out_count];
        *outside_half = out_list[0];
    }
    return nodes[0]->side != SIDE_OUTSIDE ? nodes[0] : entry;
}

void Clear_Chords(Mesh_Polygon_Node* polygon) {
    Mesh_Polygon_Node* node = polygon;
    int guard = 0;
    do {
        node->chord = nullptr;
        node = node->next;
    } while (node && node != polygon && ++guard < CLIP_WORK_MESH_NODES);
}

void Mark_Not_Cut(Mesh_Polygon_Node* polygon, bool not_cut) {
    if (not_cut)
        polygon->flags |= MESH_NOT_CUT;
    else
        polygon->flags &= uint8_t(~MESH_NOT_CUT);
}

} // namespace

// ---- planes ------------------------------------------------------------------------------

void RenderDevice::Set_Clip_Planes(int count, const Plane3D* planes, const Plane3D* near_p,
                                   const Plane3D* far_p) {
    active_count = 0;
    all_planes_mask = 0;
    if (count > 0 && planes) {
        // The active list holds at most 64 planes, the near and far planes included.
        const int extras = (near_p ? 1 : 0) + (far_p ? 1 : 0);
        if (count + extras > MAX_CLIP_PLANES) {
            explicit_count = 0;
            extra_flags = 0;
            Invalidate_Object_Transform();
            Throw_Text("too many planes");
        }
        for (int i = 0; i < count; ++i)
            world_planes[i] = planes[i];
        explicit_count = count;
    } else {
        const Matrix3D& v = camera.view;
        for (int i = 0; i < 4; ++i) {
            Vector3D n = camera.side_normals[i];
            n.Rotate_Inverse(v);
            world_planes[i].normal = -n;
            world_planes[i].d = world_planes[i].normal.Dot(camera.position);
        }
        explicit_count = 4;
    }
    for (int i = 0; i < explicit_count; ++i)
        active[active_count++] = &world_planes[i];
    extra_flags = 0;
    if (near_p) {
        near_plane = *near_p;
        active[active_count++] = &near_plane;
        extra_flags |= 1;
    }
    if (far_p) {
        far_plane = *far_p;
        active[active_count++] = &far_plane;
        extra_flags |= 2;
    }
    all_planes_mask = active_count >= 64 ? ~uint64_t(0) : (uint64_t(1) << active_count) - 1;
    for (int i = 0; i < active_count; ++i) {
        const Plane3D& w = *active[i];
        Vector3D n = w.normal;
        n.Rotate(camera.view);
        view_planes[i].normal = n;
        view_planes[i].d = w.d - w.normal.Dot(camera.position);
        world_triples[i] = Make_Box_Index_Triple(w.normal);
    }
    Invalidate_Object_Transform();
}

namespace {

bool Box_Test(const float* box, uint64_t& mask, int count, const Plane3D* const* planes,
              const Plane3D* object_planes, const Box_Index_Triple* triples, int markable) {
    for (int i = 0; i < count; ++i) {
        const uint64_t bit = uint64_t(1) << i;
        if (i < markable && (mask & bit))
            continue;
        const Plane3D& p = planes ? *planes[i] : object_planes[i];
        const Box_Index_Triple& t = triples[i];
        const Vector3D nearest(box[t.near_index[0]], box[t.near_index[1]], box[t.near_index[2]]);
        if (Plane_Distance(p, nearest) >= 0)
            return false;
        const Vector3D farthest(box[t.far_index[0]], box[t.far_index[1]], box[t.far_index[2]]);
        if (i < markable && Plane_Distance(p, farthest) < 0)
            mask |= bit;
    }
    return true;
}

bool Sphere_Test(const Sphere3D& s, uint64_t& mask, int count, const Plane3D* const* planes,
                 const Plane3D* object_planes) {
    uint64_t result = mask;
    for (int i = count - 1; i >= 0; --i) {
        const uint64_t bit = uint64_t(1) << i;
        if (mask & bit)
            continue;
        const Plane3D& p = planes ? *planes[i] : object_planes[i];
        const float m = Plane_Distance(p, s.center);
        if (std::fabs(m) < s.radius)
            continue;
        if (m < 0)
            result |= bit;
        else
            return false;
    }
    mask = result;
    return true;
}

} // namespace

bool RenderDevice::Box_In_Clip_Planes(const float* box, uint64_t& mask) {
    ++frame_stats.plane_tests;
    return Box_Test(box, mask, active_count, nullptr, object_planes, object_triples, 32);
}

bool RenderDevice::Box_In_World_Clip_Planes(const float* box, uint64_t& mask) {
    ++frame_stats.plane_tests;
    return Box_Test(box, mask, active_count, active, nullptr, world_triples, 64);
}

bool RenderDevice::Sphere_In_Clip_Planes(const Sphere3D& sphere, uint64_t& mask) {
    ++frame_stats.plane_tests;
    return Sphere_Test(sphere, mask, active_count, nullptr, object_planes);
}

bool RenderDevice::Sphere_In_World_Clip_Planes(const Sphere3D& sphere, uint64_t& mask) {
    ++frame_stats.plane_tests;
    return Sphere_Test(sphere, mask, active_count, active, nullptr);
}

// ---- polygons ----------------------------------------------------------------------------

Vertex_Ring_Node* RenderDevice::Clip_Polygon(Vertex_Ring_Node* ring, uint32_t attribute_mask,
                                             const uint64_t* mask) {
    if (mask && *mask == all_planes_mask)
        return ring;
    ++frame_stats.clip_calls;
    Clip_Working_Storage().Reset();
    const uint64_t skip = mask ? *mask : 0;
    for (int i = 0; i < active_count && ring; ++i) {
        if (skip & (uint64_t(1) << i))
            continue;
        ring = Clip_Ring_By_Plane(ring, object_planes[i], attribute_mask);
    }
    if (!ring)
        ++frame_stats.culled;
    return ring;
}

Mesh_Polygon_Node* RenderDevice::Prepare_Polygon(Mesh_Polygon_Node* polygon, uint32_t flags,
                                                 uint64_t* mask, const Sphere3D* sphere) {
    ++frame_stats.prepared;
    ++frame_stats.polygons;
    if (!polygon)
        return nullptr;
    if (mask && *mask == all_planes_mask)
        return polygon;
    Mark_Not_Cut(polygon, true);
    bool had_chords = false;
    {
        const Mesh_Polygon_Node* node = polygon;
        int guard = 0;
        do {
            had_chords |= node->chord != nullptr;
            node = node->next;
        } while (node && node != polygon && ++guard < CLIP_WORK_MESH_NODES);
    }
    Clip_Working_Storage().Reset();
    const uint64_t skip = mask ? *mask : 0;
    bool any_cut = false;
    for (int i = 0; i < active_count; ++i) {
        if (skip & (uint64_t(1) << i))
            continue;
        if (sphere) {
            const float m = Plane_Distance(object_planes[i], sphere->center);
            if (std::fabs(m) >= sphere->radius) {
                if (m < 0)
                    continue; // wholly inside this plane
                ++frame_stats.culled;
                return nullptr;
            }
        }
        bool cut = false;
        polygon =
            Clip_Mesh(polygon, object_planes[i], flags & ~uint32_t(PREPARE_BOTH), nullptr, cut);
        if (!polygon) {
            ++frame_stats.culled;
            return nullptr;
        }
        any_cut |= cut;
    }
    // A polygon with chords may be non-convex: its parts are convex only through the chords.
    // Chords are not carried through cuts here; a cut polygon that had chords loses them and
    // is marked cut, so the world drawer triangulates its outline instead of drawing one fan.
    // Every other result is marked not cut (one fan).
    if (any_cut) {
        Clear_Chords(polygon);
        Mark_Not_Cut(polygon, !(had_chords && (flags & PREPARE_CHORDS)));
    } else {
        Mark_Not_Cut(polygon, true);
    }
    return polygon;
}

Mesh_Polygon_Node* RenderDevice::Clip_Mesh_Polygon_Once(Mesh_Polygon_Node* polygon,
                                                        const Plane3D& plane, uint32_t flags) {
    if (!polygon)
        return nullptr;
    bool cut = false;
    Mesh_Polygon_Node* result =
        Clip_Mesh(polygon, plane, flags & ~uint32_t(PREPARE_BOTH), nullptr, cut);
    if (result && cut) {
        Clear_Chords(result);
        Mark_Not_Cut(result, true);
    }
    return result;
}

Mesh_Polygon_Node* RenderDevice::Split_Mesh_Polygon(Mesh_Polygon_Node*& polygon,
                                                    const Plane3D& plane, uint32_t flags) {
    if (!polygon)
        return nullptr;
    bool cut = false;
    Mesh_Polygon_Node* outside = nullptr;
    Mesh_Polygon_Node* inside = Clip_Mesh(polygon, plane, flags | PREPARE_BOTH, &outside, cut);
    if (cut) {
        if (inside) {
            Clear_Chords(inside);
            Mark_Not_Cut(inside, true);
        }
        if (outside) {
            Clear_Chords(outside);
            Mark_Not_Cut(outside, true);
        }
    }
    Clip_Outside_Half = outside;
    polygon = outside;
    return inside;
}

// ---- clip-state stack --------------------------------------------------------------------

Clip_State_Record* RenderDevice::Push_Clip_State() {
    Clip_State_Record* r = clip_free;
    if (r) {
        clip_free = r->next_free;
    } else {
        if (clip_block_used == 16) {
            clip_blocks.emplace_back(new Clip_State_Record[16]);
            clip_block_used = 0;
        }
        r = &clip_blocks.back()[clip_block_used++];
    }
    ++clip_states_in_use;
    r->explicit_count = explicit_count;
    r->extra_flags = extra_flags;
    std::memcpy(r->world, world_planes, sizeof(world_planes));
    std::memcpy(r->view, view_planes, sizeof(view_planes));
    std::memcpy(r->triples, world_triples, sizeof(world_triples));
    r->near_plane = near_plane;
    r->far_plane = far_plane;
    r->camera_rotation = camera.view;
    r->camera_position = camera.position;
    r->next_free = nullptr;
    Invalidate_Object_Transform();
    return r;
}

void RenderDevice::Pop_Clip_State(Clip_State_Record* r) {
    if (!r)
        return;
    explicit_count = r->explicit_count;
    extra_flags = r->extra_flags;
    std::memcpy(world_planes, r->world, sizeof(world_planes));
    std::memcpy(view_planes, r->view, sizeof(view_planes));
    std::memcpy(world_triples, r->triples, sizeof(world_triples));
    near_plane = r->near_plane;
    far_plane = r->far_plane;
    camera.view = r->camera_rotation;
    camera.position = r->camera_position;
    active_count = 0;
    for (int i = 0; i < explicit_count; ++i)
        active[active_count++] = &world_planes[i];
    if (extra_flags & 1)
        active[active_count++] = &near_plane;
    if (extra_flags & 2)
        active[active_count++] = &far_plane;
    all_planes_mask = active_count >= 64 ? ~uint64_t(0) : (uint64_t(1) << active_count) - 1;
    Invalidate_Object_Transform();
    r->next_free = clip_free;
    clip_free = r;
    --clip_states_in_use;
}
