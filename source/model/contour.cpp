// The contour builder: edge graph, loop search and fan triangulation of cut outlines.
#include "model/contour.h"

#include "model/model.h"
#include "model/model_library.h"

#include <algorithm>
#include <cmath>

namespace {
// The bound is strict and holds per axis, not for the distance. Nearness doesn't chain: with x at
// 0, 0.0008 and 0.0016, each is near the next but the first isn't near the last.
bool Near(float a, float b) {
    return std::fabs(a - b) < 0.001f;
}
} // namespace

// Position is compared loosely, tag and index exactly, so two points at the same spot with
// different tags or indices stay separate vertices and don't join outlines.
bool Contour_Point::Equals(const Contour_Point& o) const {
    return Near(x, o.x) && Near(y, o.y) && Near(z, o.z) && tag == o.tag && index == o.index;
}

// Without a library or a known material the result is 0, which EmitLoop takes as no offsets and
// the unmirrored corner layout.
int32_t ContourBuilder::Hole_Closing_Value(int material_index) {
    CGameModelLibrary* library = Game_Model_Library();
    if (!library)
        return 0;
    const CMaterial* m = library->materials.Get(material_index);
    return m ? m->hole_closing_texture : 0;
}

ContourBuilder::ContourBuilder(const std::vector<ContourEdge*>& edges_, int32_t hole_value_,
                               const CModel* model, uint16_t node)
    : edges(edges_), hole_value(hole_value_) {
    const CGeomObject* e = model ? model->Geometry(node) : nullptr;
    if (e && !(e->format & (FORMAT_FLOAT | FORMAT_SHARED_POINTS)) && e->Mesh_Is_Consistent()) {
        // Copied in order, so points[i] is element point i and texture_vertices[i] is mesh vertex
        // i; whatever EmitLoop creates is appended behind them. When the test above fails, both
        // lists start empty and numbering begins at 0.
        for (int i = 0; i < e->point_count; ++i)
            points.push_back(Contour_Point(e->Point(i), int16_t(node), int16_t(i)));
        const uint8_t* v = e->Mesh() + e->Vertex_Offset();
        for (int i = 0; i < e->vertex_count; ++i, v += 10) {
            Contour_Vertex_Record r;
            std::memcpy(&r, v, 10);
            texture_vertices.push_back(r);
        }
    }
    BuildGraph();
    pass = 0;
    while (FindLoop())
        EmitLoop();
}

ContourBuilder::~ContourBuilder() {
    // Loop-only vertices were already taken out of this list and deleted by EmitLoop, so each
    // remaining one is deleted once.
    for (ContourVertex* v : vertices)
        v->neighbours.clear();
    for (ContourVertex* v : vertices)
        delete v;
}

int ContourBuilder::FindOrAddPoint(const Contour_Point& p) {
    // The first match wins, so a contour point carrying an element point's tag, index and position
    // reuses that element point's number.
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].Equals(p))
            return int(i);
    points.push_back(p);
    return int(points.size() - 1);
}

ContourVertex* ContourBuilder::Find_Or_Add_Vertex(const Contour_Point& p) {
    for (ContourVertex* v : vertices)
        if (v->point.Equals(p))
            return v;
    auto* v = new ContourVertex;
    v->point = p;
    vertices.push_back(v);
    return v;
}

void ContourBuilder::BuildGraph() {
    for (const ContourEdge* edge : edges) {
        if (!edge)
            continue;
        // Tags are ignored here: an edge with no extent is dropped even if its ends would count as
        // different vertices.
        if (Near(edge->a.x, edge->b.x) && Near(edge->a.y, edge->b.y) && Near(edge->a.z, edge->b.z))
            continue;
        ContourVertex* a = Find_Or_Add_Vertex(edge->a);
        ContourVertex* b = Find_Or_Add_Vertex(edge->b);
        if (a == b)
            continue;
        // Links go both ways and are kept unique, because EmitLoop reads the neighbour count as
        // the number of distinct edges at a vertex.
        if (std::find(a->neighbours.begin(), a->neighbours.end(), b) == a->neighbours.end())
            a->neighbours.push_back(b);
        if (std::find(b->neighbours.begin(), b->neighbours.end(), a) == b->neighbours.end())
            b->neighbours.push_back(a);
    }
}

// Depth-first search for one closed loop. A vertex's mark is the pass of its visit while it is
// on the path; a neighbour marked with this pass (other than the vertex just before) closes a
// loop from the top of the path down to it.
bool ContourBuilder::FindLoop() {
    ++pass;
    std::vector<ContourVertex*> path;
    auto arrive = [&](ContourVertex* v) {
        path.push_back(v);
        if (v->mark != pass) {
            v->saved_mark = v->mark;
            v->mark = pass;
        }
    };
    // Vertices of a loop found earlier keep its non-zero pass number, so they can't start a
    // search, though a path may still run through them.
    for (size_t s = 0; s < vertices.size(); ++s) {
        if (vertices[s]->mark != 0)
            continue;
        arrive(vertices[s]);
        while (!path.empty()) {
            ContourVertex* current = path.back();
            ++current->cursor;
            if (current->cursor >= int(current->neighbours.size())) {
                // A dead end gets its earlier mark and a resting cursor back, so a mark equal to
                // this pass means the vertex is on the current path.
                current->cursor = -1;
                current->mark = current->saved_mark;
                path.pop_back();
                continue;
            }
            ContourVertex* next = current->neighbours[size_t(current->cursor)];
            ContourVertex* before = path.size() >= 2 ? path[path.size() - 2] : nullptr;
            if (next == before)
                continue; // back along the edge just used
            // The closing vertex is neither the top of the path nor the one before it, so a loop
            // has at least three vertices. They are collected from the top down, against the
            // walking direction.
            if (next->mark == pass && path.size() >= 2) {
                loop.clear();
                size_t at = path.size();
                while (at > 0) {
                    --at;
                    loop.push_back(path[at]);
                    path[at]->cursor = -1;
                    if (path[at] == next)
                        break;
                }
                // The rest of the path is released for later searches. Their cursors are put
                // to rest too: a later pass walks them again from their first neighbour.
                for (size_t i = 0; i < at; ++i) {
                    // If the closing vertex was unmarked before this pass, these go back to 0 and
                    // can start again. If it belonged to an earlier loop, they take its old
                    // non-zero mark and stop being starts, which keeps the same loop from being
                    // found from them forever.
                    path[i]->mark = next->saved_mark;
                    path[i]->cursor = -1;
                }
                return true;
            }
            if (next->mark == pass)
                continue;
            arrive(next);
        }
    }
    --pass;
    return false;
}

void ContourBuilder::EmitLoop() {
    const int n = int(loop.size());
    if (n == 0)
        return;
    Vector3D centroid{0, 0, 0};
    for (ContourVertex* v : loop) {
        // Decided for the whole loop before any link is cut, since removals lower the neighbours'
        // counts. A vertex where two triangles meet has four neighbours, so it stays in the graph
        // with two left for the other loop.
        v->loop_only = v->neighbours.size() <= 2 ? 1 : 0;
        centroid += v->point.Position();
    }
    centroid *= 1.0f / float(n);

    // Loop-only vertices leave the graph (the vertex list keeps its order).
    for (ContourVertex* v : loop) {
        if (!v->loop_only)
            continue;
        for (ContourVertex* other : v->neighbours) {
            auto& list = other->neighbours;
            list.erase(std::remove(list.begin(), list.end(), v), list.end());
        }
        v->neighbours.clear();
        vertices.erase(std::remove(vertices.begin(), vertices.end(), v), vertices.end());
    }

    // Bits 2 and 4 shift the 128-unit texture square along s and t; bit 1 mirrors its corners.
    // Coordinates are stored times 16: value 2 gives s = 128.5 and t = 0.5, so corner 0 becomes
    // (2056, 8) and corner 1 (4088, 8).
    const float s = ((hole_value & 2) ? 128.0f : 0.0f) + 0.5f;
    const float t = ((hole_value & 4) ? 128.0f : 0.0f) + 0.5f;
    float c[3][2];
    if (!(hole_value & 1)) {
        c[0][0] = s, c[0][1] = t;
        c[1][0] = s + 127, c[1][1] = t;
        c[2][0] = s, c[2][1] = t + 127;
    } else {
        c[0][0] = s + 127, c[0][1] = t + 127;
        c[1][0] = s, c[1][1] = t + 127;
        c[2][0] = s + 127, c[2][1] = t;
    }
    auto texture_vertex = [&](int corner) {
        Contour_Vertex_Record r;
        r.u = int16_t(int32_t(c[corner][0] * 16.0f));
        r.v = int16_t(int32_t(c[corner][1] * 16.0f));
        return r;
    };
    const size_t k = texture_vertices.size();
    // The rim takes n + 1 records, the last repeating the first point, followed by the centroid at
    // k + n + 1. With n = 5 the corners run 2, 1, 2, 1, 2, 1; reusing record k to close the fan
    // would put corner 2 at both ends of the last triangle.
    for (int i = 0; i <= n; ++i)
        texture_vertices.push_back(texture_vertex((i & 1) ? 1 : 2));
    texture_vertices.push_back(texture_vertex(0));
    texture_vertices[k + size_t(n) + 1].point = uint16_t(FindOrAddPoint(Contour_Point(centroid)));
    for (int i = 0; i < n; ++i) {
        texture_vertices[k + size_t(i)].point = uint16_t(FindOrAddPoint(loop[size_t(i)]->point));
        // The modulo brings the final record back to loop[0], closing the fan.
        texture_vertices[k + size_t(i) + 1].point =
            uint16_t(FindOrAddPoint(loop[size_t((i + 1) % n)]->point));
        Mesh_Triangle tri{};
        tri.v[0] = uint16_t(k + size_t(i));
        tri.v[1] = uint16_t(k + size_t(i) + 1);
        tri.v[2] = uint16_t(k + size_t(n) + 1);
        tri.link = 0x8000;
        tri.b[3] = 0x80;
        triangles.push_back(tri);
    }
    // Deleted only now because the fan above still reads their points; they have already left the
    // vertex list, so the destructor won't see them.
    for (ContourVertex* v : loop)
        if (v->loop_only)
            delete v;
    loop.clear();
    ++loops;
}
