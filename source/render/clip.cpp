// Clip planes, volume tests, polygon clipping and the clip-state stack of RenderDevice.
#include "render/clip.h"

#include "core/error.h"
#include "core/log.h"
#include "render/render_device.h"

#include <algorithm>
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

// The distances m[i] of the nodes' vertices from the plane and their sides, kept where
// side_of(i) names; counts the vertices inside and outside.
template <class Node, class Side_Of>
void Measure_Sides(Node* const* nodes, int n, const Plane3D& plane, float* m, int& inside,
                   int& outside, Side_Of side_of) {
    for (int i = 0; i < n; ++i) {
        const Device_Vertex& v = *nodes[i]->vertex;
        m[i] = Plane_Distance(plane, Vector3D(v.x, v.y, v.z));
        uint8_t& side = side_of(i);
        side = Classify(m[i]);
        inside += side == SIDE_INSIDE;
        outside += side == SIDE_OUTSIDE;
    }
}

// The point at t along the edge from a to b, as a new vertex with nothing else set.
Device_Vertex Crossing_Vertex(const Device_Vertex& a, const Device_Vertex& b, float t) {
    Device_Vertex v;
    v.x = a.x + t * (b.x - a.x);
    v.y = a.y + t * (b.y - a.y);
    v.z = a.z + t * (b.z - a.z);
    return v;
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
    Measure_Sides(nodes, n, plane, m, inside, outside, [&](int i) -> uint8_t& { return side[i]; });
    if (inside == 0)
        return nullptr; // every vertex outside or on the plane
    if (outside == 0)
        return ring;
    Clip_Work& work = Clip_Working_Storage();
    Vertex_Ring_Node* out[CLIP_WORK_RING_NODES + 2];
    int count = 0;
    // Where the outline comes back inside: its entry crossing, or else the corner on the plane
    // that follows an outside one.
    Vertex_Ring_Node* entry = nullptr;
    Vertex_Ring_Node* entry_on_plane = nullptr;
    for (int i = 0; i < n; ++i) {
        const int p = i == 0 ? n - 1 : i - 1;
        if (side[i] == SIDE_ON && side[p] == SIDE_OUTSIDE)
            entry_on_plane = nodes[i];
        if (Crosses(side[p], side[i])) {
            Vertex_Ring_Node* c = work.New_Ring_Node();
            Device_Vertex* cv = work.New_Vertex();
            if (!c || !cv || count >= CLIP_WORK_RING_NODES)
                return nullptr; // working storage exhausted: the polygon is dropped
            const float t = m[i] / (m[i] - m[p]);
            *cv = Crossing_Vertex(*nodes[i]->vertex, *nodes[p]->vertex, t);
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
    return side[0] != SIDE_OUTSIDE ? nodes[0] : entry ? entry : entry_on_plane;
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

int Carry_Chords(Mesh_Polygon_Node* const* nodes, const float* m, int n,
                 Mesh_Polygon_Node** in_list, int in_count, const int* gaps, int gap_count,
                 uint32_t flags, bool& contradiction);

// Clips a mesh polygon against one plane. Returns the inside part (null when nothing is
// inside); with PREPARE_BOTH the outside part goes to *outside_half (null when none). `cut`
// tells whether the plane crossed the polygon.
Mesh_Polygon_Node* Clip_Mesh(Mesh_Polygon_Node* polygon, const Plane3D& plane, uint32_t flags,
                             Mesh_Polygon_Node** outside_half, bool& cut,
                             bool* chord_contradiction = nullptr) {
    cut = false;
    if (outside_half)
        *outside_half = nullptr;
    Mesh_Polygon_Node* nodes[CLIP_WORK_MESH_NODES];
    float m[CLIP_WORK_MESH_NODES];
    const int n = Gather(polygon, nodes, CLIP_WORK_MESH_NODES);
    if (n < 1)
        return nullptr;
    int inside = 0, outside = 0;
    Measure_Sides(nodes, n, plane, m, inside, outside,
                  [&](int i) -> uint8_t& { return nodes[i]->side; });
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
    // Where the outline comes back inside: its entry crossing, or else the corner on the plane
    // that follows an outside one.
    Mesh_Polygon_Node* entry = nullptr;
    Mesh_Polygon_Node* entry_on_plane = nullptr;
    // Cut edges: the gap after in_list[g] (its exit point) up to the next entry point; -1 stands
    // for the last element (an exit point met before the first element was added).
    int gaps[CLIP_WORK_MESH_NODES];
    int gap_count = 0;
    for (int i = 0; i < n; ++i) {
        const int p = i == 0 ? n - 1 : i - 1;
        const bool exit_here = nodes[i]->side == SIDE_OUTSIDE && nodes[p]->side != SIDE_OUTSIDE;
        if (nodes[i]->side == SIDE_ON && nodes[p]->side == SIDE_OUTSIDE)
            entry_on_plane = nodes[i];
        if (Crosses(nodes[p]->side, nodes[i]->side)) {
            Mesh_Polygon_Node* c = work.New_Mesh_Node();
            Device_Vertex* cv = work.New_Vertex();
            if (!c || !cv || in_count >= CLIP_WORK_MESH_NODES)
                return nullptr; // working storage exhausted: the polygon is dropped
            const float t = m[i] / (m[i] - m[p]);
            *cv = Crossing_Vertex(*nodes[i]->vertex, *nodes[p]->vertex, t);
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
        if (exit_here)
            gaps[gap_count++] = in_count - 1;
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
    for (int g = 0; g < gap_count; ++g)
        if (gaps[g] < 0)
            gaps[g] = in_count - 1;
    if (chord_contradiction) {
        in_count = Carry_Chords(nodes, m, n, in_list, in_count, gaps, gap_count, flags,
                                *chord_contradiction);
        if (in_count < 0)
            return nullptr; // working storage exhausted: the polygon is dropped
    }
    for (int i = 0; i < in_count; ++i)
        in_list[i]->next = in_list[(i + 1) % in_count];
    if (both && out_count > 0) {
        for (int i = 0; i < out_count; ++i)
            out_list[i]->next = out_list[(i + 1) % out_count];
        *outside_half = out_list[0];
    }
    return nodes[0]->side != SIDE_OUTSIDE ? nodes[0] : entry ? entry : entry_on_plane;
}

// Carries the chords of a polygon through one cut. `nodes` and `m` are the polygon before the
// cut (sides classified, distances), `in_list` the inside ring in order and `gaps` its cut edges
// (the gap after in_list[g] up to the next element). Chords between surviving vertices stay; a
// chord lying on the plane or reaching only outside or on-plane vertices is cleared; a chord
// crossing the plane gets a crossing vertex (made from its two ends like an edge crossing) that
// becomes its new end and is spliced, ordered along the cut edge, into the gap the crossing
// lies on, so both parts keep the vertices they share. A crossing that lies on no cut edge
// contradicts the cut: the chord is cleared and `contradiction` set. Returns the new count of
// in_list (capacity CLIP_WORK_MESH_NODES + 2), or -1 when the working storage runs out.
int Carry_Chords(Mesh_Polygon_Node* const* nodes, const float* m, int n,
                 Mesh_Polygon_Node** in_list, int in_count, const int* gaps, int gap_count,
                 uint32_t flags, bool& contradiction) {
    struct Splice {
        Mesh_Polygon_Node* node;
        int gap;     // index into gaps
        float along; // 0 at the gap's exit point, 1 at its entry point
    };
    Splice splices[CLIP_WORK_MESH_NODES];
    int splice_count = 0;
    Clip_Work& work = Clip_Working_Storage();
    auto index_of = [&](const Mesh_Polygon_Node* node) {
        for (int k = 0; k < n; ++k)
            if (nodes[k] == node)
                return k;
        return -1;
    };
    auto position = [](const Mesh_Polygon_Node* node) {
        return Vector3D(node->vertex->x, node->vertex->y, node->vertex->z);
    };
    // The chords before the cut, each once (a link made both ways is one chord).
    struct Chord {
        int i, j;
        bool mutual;
    };
    Chord chords[CLIP_WORK_MESH_NODES];
    int chord_count = 0;
    for (int i = 0; i < n; ++i) {
        Mesh_Polygon_Node* b = nodes[i]->chord;
        if (!b)
            continue;
        const int j = index_of(b);
        if (j < 0 || j == i) {
            nodes[i]->chord = nullptr; // a link out of the polygon: dropped
            contradiction = true;
            continue;
        }
        const bool mutual = b->chord == nodes[i];
        if (mutual && j < i)
            continue; // listed from its other end
        chords[chord_count++] = {i, j, mutual};
    }
    for (int k = 0; k < chord_count; ++k) {
        const int i = chords[k].i, j = chords[k].j;
        const bool mutual = chords[k].mutual;
        Mesh_Polygon_Node* a = nodes[i];
        Mesh_Polygon_Node* b = nodes[j];
        auto clear = [&] {
            a->chord = nullptr;
            if (mutual)
                b->chord = nullptr;
        };
        const uint8_t sa = a->side, sb = b->side;
        if (sa == SIDE_ON && sb == SIDE_ON) {
            clear(); // lies on the cut edge
            continue;
        }
        if (sa != SIDE_INSIDE && sb != SIDE_INSIDE) {
            clear(); // nothing of it is left inside
            continue;
        }
        if (sa != SIDE_OUTSIDE && sb != SIDE_OUTSIDE)
            continue; // both ends survive
        // One end inside, the other outside: a crossing vertex on the chord.
        const int in_index = sa == SIDE_INSIDE ? i : j, out_index = sa == SIDE_INSIDE ? j : i;
        Mesh_Polygon_Node* inner = nodes[in_index];
        const Mesh_Polygon_Node* outer = nodes[out_index];
        clear();
        const float t = m[in_index] / (m[in_index] - m[out_index]);
        const Vector3D pa = position(inner), pb = position(outer);
        const Vector3D pc(pa.x + t * (pb.x - pa.x), pa.y + t * (pb.y - pa.y),
                          pa.z + t * (pb.z - pa.z));
        // The gap the crossing lies on: within the segment, nearest to its line.
        int best = -1;
        float best_distance = 0, best_along = 0;
        for (int g = 0; g < gap_count; ++g) {
            const Vector3D e = position(in_list[gaps[g]]);
            const Vector3D f = position(in_list[(gaps[g] + 1) % in_count]);
            const Vector3D ef = f - e, ec = pc - e;
            const float l2 = ef.Dot(ef);
            const float s = l2 > 0 ? ec.Dot(ef) / l2 : 0.0f;
            if (s < -CLIP_ON_PLANE || s > 1 + CLIP_ON_PLANE)
                continue;
            const Vector3D off = ec - ef * s;
            const float distance = off.Dot(off);
            if (best < 0 || distance < best_distance)
                best = g, best_distance = distance, best_along = s;
        }
        if (best < 0) {
            contradiction = true;
            continue;
        }
        Mesh_Polygon_Node* c = work.New_Mesh_Node();
        Device_Vertex* cv = work.New_Vertex();
        if (!c || !cv || splice_count >= CLIP_WORK_MESH_NODES)
            return -1;
        *cv = Device_Vertex();
        cv->x = pc.x, cv->y = pc.y, cv->z = pc.z;
        *c = Mesh_Polygon_Node();
        c->vertex = cv;
        c->side = SIDE_ON;
        c->diffuse = (flags & PREPARE_DIFFUSE)
                         ? Interpolate_Mesh_Color(inner->diffuse, outer->diffuse, t)
                         : 0xFF000000u;
        c->specular = (flags & PREPARE_SPECULAR)
                          ? Interpolate_Mesh_Color(inner->specular, outer->specular, t)
                          : 0xFF000000u;
        inner->chord = c;
        c->chord = inner;
        splices[splice_count++] = {c, best, best_along};
    }
    if (splice_count == 0)
        return in_count;
    if (in_count + splice_count > CLIP_WORK_MESH_NODES + 2)
        return -1;
    // Rebuild the ring with each gap's crossings in order along it.
    Mesh_Polygon_Node* old_list[CLIP_WORK_MESH_NODES + 2];
    std::memcpy(old_list, in_list, sizeof(Mesh_Polygon_Node*) * size_t(in_count));
    int count = 0;
    for (int k = 0; k < in_count; ++k) {
        in_list[count++] = old_list[k];
        for (int g = 0; g < gap_count; ++g) {
            if (gaps[g] != k)
                continue;
            Splice* here[CLIP_WORK_MESH_NODES];
            int h = 0;
            for (int s = 0; s < splice_count; ++s)
                if (splices[s].gap == g)
                    here[h++] = &splices[s];
            std::sort(here, here + h,
                      [](const Splice* x, const Splice* y) { return x->along < y->along; });
            for (int s = 0; s < h; ++s)
                in_list[count++] = here[s]->node;
        }
    }
    return count;
}

void Clear_Chords(Mesh_Polygon_Node* polygon) {
    Mesh_Polygon_Node* node = polygon;
    int guard = 0;
    do {
        node->chord = nullptr;
        node = node->next;
    } while (node && node != polygon && ++guard < CLIP_WORK_MESH_NODES);
}

bool Has_Chords(const Mesh_Polygon_Node* polygon) {
    const Mesh_Polygon_Node* node = polygon;
    int guard = 0;
    do {
        if (node->chord)
            return true;
        node = node->next;
    } while (node && node != polygon && ++guard < CLIP_WORK_MESH_NODES);
    return false;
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

bool RenderDevice::Sphere_In_Clip_Planes_2(const Sphere3D& sphere, uint64_t& mask) {
    ++frame_stats.plane_tests;
    return Sphere_Test(sphere, mask, active_count, nullptr, view_planes);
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
    const bool carry = (flags & PREPARE_CHORDS) != 0;
    bool contradiction = false;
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
        polygon = Clip_Mesh(polygon, object_planes[i], flags & ~uint32_t(PREPARE_BOTH), nullptr,
                            cut, carry ? &contradiction : nullptr);
        if (!polygon) {
            ++frame_stats.culled;
            if (contradiction)
                Log_Camera_State(camera);
            return nullptr;
        }
        any_cut |= cut;
    }
    if (contradiction)
        Log_Camera_State(camera);
    // A polygon with chords may be non-convex: its parts are convex only through the chords.
    // With PREPARE_CHORDS the chords are carried through every cut, and a cut result that still
    // has chords is marked cut, so the world drawer follows them (one fan per part). Every
    // other result is marked not cut and drawn as one fan (a cut chordless polygon gives the
    // same triangles either way); without PREPARE_CHORDS a cut drops the chords.
    if (any_cut && !carry)
        Clear_Chords(polygon);
    Mark_Not_Cut(polygon, !(any_cut && carry && Has_Chords(polygon)));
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
