// Mesh compilation: a float-form mesh into the 16-bit form (points quantised to 1/1024, the
// texture coordinate scale, degenerate triangles behind the drawn ones, vertex normals from
// smoothing groups, merged vertices), and the finishing pass (face normals, plane distances,
// sphere, texture order). Checks only log; they never stop a load.
#include "core/byte_access.h"
#include "core/log.h"
#include "core/saturate.h"
#include "model/model.h"
#include "model/model_element.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

// A corner as it is stored. Two corners may share one vertex only when the point, both texture
// coordinates and all three normal bytes are equal, so a field added here must also join the
// comparison, or step 7 would merge corners that differ.
struct Vertex16 {
    uint16_t point;
    int16_t u, v;
    int8_t n[3];
    bool operator==(const Vertex16& o) const {
        return point == o.point && u == o.u && v == o.v && n[0] == o.n[0] && n[1] == o.n[1] &&
               n[2] == o.n[2];
    }
};

// Gives the vector a length of 127 so that each component fits a signed byte: (0, 0, 4) becomes
// (0, 0, 127). A vector too short to have a direction becomes zero, which also avoids a division
// by zero.
Vector3D Scaled_To_127(const Vector3D& v) {
    const float l2 = v.Length2();
    if (l2 <= DEGENERATE_LENGTH2)
        return {0, 0, 0};
    return v * (127.0f / std::sqrt(l2));
}

const char* Model_Name(CModel* model) {
    return model ? model->name.Text() : "";
}
} // namespace

// Reads the float block (12 bytes a point, 14 a vertex, 16 a triangle) and replaces it with one of
// 6, 10 and 16 bytes. Triangles are reordered only inside their own level, so level_start stays
// valid. Corner and point numbers address the block directly, so they must lie below the vertex
// and point counts.
void CGeomObject::CompileMesh(CModel* model, uint16_t node) {
    if (!(format & FORMAT_FLOAT) || !mesh)
        return;
    // This points into the old block, so it may be read only until Set_Mesh_Block installs the new
    // one near the end.
    const uint8_t* block = mesh->data();
    const int P = point_count, V = vertex_count, T = triangle_count;
    // 1. Points.
    std::vector<int16_t> points(size_t(P) * 3);
    // Just under 16 units, half of what 16 bits can hold at this precision. A coordinate of 20 is
    // logged but still stored exactly as 20480; only from about 32 units on does the conversion
    // clamp.
    const float limit = 16383.0f / 1024.0f;
    for (int i = 0; i < P; ++i) {
        const uint8_t* p = block + size_t(i) * 12;
        const float x = Get<float>(p), y = Get<float>(p + 4), z = Get<float>(p + 8);
        if (std::fabs(x) > limit || std::fabs(y) > limit || std::fabs(z) > limit)
            Log_Printf("Error point coordinates in object '%s' (%s) [%g,%g,%g]", name.Text(),
                       Model_Name(model), x, y, z);
        const float c[3] = {x, y, z};
        for (int k = 0; k < 3; ++k)
            points[size_t(i) * 3 + k] = Saturating_Cast<int16_t>(c[k] * 1024.0f);
    }
    // Returns the quantised point, still in 1/1024 units, so the face normals below match the
    // points that are stored and not the float originals.
    auto point_at = [&](int i) {
        return Vector3D(points[size_t(i) * 3], points[size_t(i) * 3 + 1],
                        points[size_t(i) * 3 + 2]);
    };
    // 2. Texture coordinate scale. A coordinate that is not finite (a damaged file) counts as
    // 0, here and in the conversion below: it would double the scale for ever.
    auto coordinate = [](const uint8_t* at) {
        const float value = Get<float>(at);
        return std::isfinite(value) ? value : 0.0f;
    };
    const uint8_t* vb = block + size_t(P) * 12;
    float max_u = 0, max_v = 0;
    for (int i = 0; i < V; ++i) {
        max_u = std::max(max_u, std::fabs(coordinate(vb + size_t(i) * 14 + 2)));
        max_v = std::max(max_v, std::fabs(coordinate(vb + size_t(i) * 14 + 6)));
    }
    // A stored coordinate is the real one divided by this scale, so 1.0 is stored as 4096. The
    // base scale is kept while the largest coordinate stays within 16383 steps, just under 4.0.
    float scale = 1.0f / 4096.0f;
    if (max_u > 16383.0f / 4096.0f || max_v > 16383.0f / 4096.0f) {
        const float m = std::max(max_u, max_v);
        // Doubles the scale until the largest coordinate takes fewer than 8192 steps. With m = 5,
        // 1/2048 covers only 4, so the loop goes on to 1/1024, which covers 8; 5 is then stored as
        // 5120 and the logged factor is 4.
        do
            scale *= 2;
        while (!(scale * 8192.0f > m));
        Log_Printf("Too large Texture Coordinates in object '%s' (%s) use scale factor %g",
                   name.Text(), Model_Name(model), double(scale * 4096.0f));
    }
    // Has to be kept with the mesh, since the 16-bit coordinates can be turned back into real ones
    // only by multiplying by it.
    texture_scale = scale;
    // 3. Triangles.
    struct Tri {
        // The corner numbers of the source vertices; they are needed only to fetch the corner
        // data, as step 7 gives every corner a new vertex number. The second texture coordinate is
        // held in w because v is taken.
        uint16_t v[3];
        uint16_t point[3];
        int16_t u[3], w[3];
        uint16_t link, flags, texture;
        uint8_t material, smoothing;
        bool degenerate;
        Vector3D normal;
    };
    const uint8_t* tb = vb + size_t(V) * 14;
    std::vector<Tri> tris(static_cast<size_t>(T));
    std::set<uint16_t> texture_set, material_set;
    for (int i = 0; i < T; ++i) {
        const uint8_t* t = tb + size_t(i) * 16;
        Tri& r = tris[size_t(i)];
        for (int c = 0; c < 3; ++c) {
            r.v[c] = Get<uint16_t>(t + 2 * c);
            const uint8_t* vx = vb + size_t(r.v[c]) * 14;
            r.point[c] = Get<uint16_t>(vx);
            r.u[c] = Saturating_Cast<int16_t>(coordinate(vx + 2) / scale);
            r.w[c] = Saturating_Cast<int16_t>(coordinate(vx + 6) / scale);
        }
        r.link = Get<uint16_t>(t + 6);
        r.flags = Get<uint16_t>(t + 8);
        r.material = t[10];
        r.smoothing = t[11];
        r.texture = Get<uint16_t>(t + 14);
        // Only the low 12 bits tell textures apart here; the upper four stay in the triangle's own
        // field and are written out with it.
        texture_set.insert(uint16_t(r.texture & 0xFFF));
        material_set.insert(r.material);
        // Decided by point numbers alone. Three different points on one line are not degenerate
        // here: such a triangle stays among the drawn ones with a zero normal.
        r.degenerate =
            r.point[0] == r.point[1] || r.point[1] == r.point[2] || r.point[0] == r.point[2];
        if (!r.degenerate) {
            const Vector3D p0 = point_at(r.point[0]);
            r.normal = Scaled_To_127((point_at(r.point[1]) - p0).Cross(point_at(r.point[2]) - p0));
        }
    }
    // 4. Common values.
    common_texture = texture_set.size() == 1 ? *texture_set.begin() : 0;
    // Zero stands both for a mixture and for a mesh that uses only number 0. SortByTexture relies
    // on the same rule for common_texture: a nonzero value means there is nothing to sort.
    common_material = material_set.size() == 1 ? *material_set.begin() : 0;
    // 5. Degenerate triangles behind the drawn ones, per level; sharing sets per corner.
    std::vector<int> order(static_cast<size_t>(T)); // new position -> old index
    for (int i = 0; i < T; ++i)
        order[size_t(i)] = i;
    // Lists the triangles whose normals are summed for a corner. It uses new positions, so it can
    // be filled for a level only after that level has been reordered.
    std::vector<std::vector<int>> sharing(size_t(T) * 3); // by new index and corner
    std::vector<bool> used(static_cast<size_t>(P), false);
    for (int k = 0; k < MESH_LEVELS; ++k) {
        const int start = level_start[k], end = Level_End(k);
        // Partitions the level from both ends: front stops at a degenerate triangle, back at a
        // drawn one, and the two change places. With 0 and 2 degenerate among 0 to 3, the order
        // becomes 3, 1, 2, 0 and two triangles are drawn. The order of the drawn ones is not kept.
        int front = start, back = end - 1;
        while (true) {
            while (front <= back && !tris[size_t(order[size_t(front)])].degenerate)
                ++front;
            while (back >= front && tris[size_t(order[size_t(back)])].degenerate)
                --back;
            if (front >= back)
                break;
            std::swap(order[size_t(front)], order[size_t(back)]);
        }
        int drawn = 0;
        for (int i = start; i < end; ++i)
            drawn += tris[size_t(order[size_t(i)])].degenerate ? 0 : 1;
        // Counts the drawn triangles only; the degenerate ones still lie between this count and
        // Level_End(k).
        level_count[k] = uint16_t(drawn);
        std::vector<std::vector<int>> at_point(static_cast<size_t>(P));
        for (int i = start; i < end; ++i)
            for (int c = 0; c < 3; ++c) {
                auto& list = at_point[tris[size_t(order[size_t(i)])].point[c]];
                // A degenerate triangle meets the same point at two corners and must still be
                // listed once.
                if (std::find(list.begin(), list.end(), i) == list.end())
                    list.push_back(i);
            }
        for (int i = start; i < end; ++i) {
            const Tri& t = tris[size_t(order[size_t(i)])];
            for (int c = 0; c < 3; ++c) {
                const auto& list = at_point[t.point[c]];
                auto& share = sharing[size_t(i) * 3 + c];
                // The triangle itself comes first, so a corner without smoothing groups ends up
                // with its own face normal.
                share.push_back(i);
                if (!t.smoothing)
                    continue;
                // Grows the set of groups until nothing changes, because triangles can be joined
                // through others. Starting from group 1 with neighbours 4, 6 and 3, the first pass
                // reaches 3, the second reaches 7 through the 6, and the third confirms it; the
                // neighbour with 4 is then shared as well.
                uint32_t g = t.smoothing, previous;
                do {
                    previous = g;
                    for (int j : list) {
                        const uint8_t s = tris[size_t(order[size_t(j)])].smoothing;
                        if (g & s)
                            g |= s;
                    }
                } while (g != previous);
                for (int j : list)
                    if (j != i && (tris[size_t(order[size_t(j)])].smoothing & g))
                        share.push_back(j);
            }
        }
        // A point counts as used if any triangle of any level touches it, degenerate ones
        // included.
        for (int p = 0; p < P; ++p)
            if (!at_point[size_t(p)].empty())
                used[size_t(p)] = true;
    }
    // 6. Unused points.
    for (int p = 0; p < P; ++p)
        if (!used[size_t(p)])
            Log_Printf("Unused point in object '%s' (%s) [%g,%g,%g]", name.Text(),
                       Model_Name(model), points[size_t(p) * 3] / 1024.0,
                       points[size_t(p) * 3 + 1] / 1024.0, points[size_t(p) * 3 + 2] / 1024.0);
    // 7. Vertices.
    std::vector<Vertex16> first(static_cast<size_t>(P));
    // The first corner met at point p takes vertex p, so vertices below P carry the number of
    // their point. Differing corners of the same point go to extra and are numbered from P on.
    std::vector<bool> has_first(static_cast<size_t>(P), false);
    std::vector<Vertex16> extra;
    std::vector<int> new_of_old(static_cast<size_t>(T));
    // The inverse of order; step 8 needs it to redirect links, which name triangles by their old
    // index.
    for (int i = 0; i < T; ++i)
        new_of_old[size_t(order[size_t(i)])] = i;
    std::vector<std::array<uint16_t, 3>> corner_vertex(static_cast<size_t>(T));
    for (int i = 0; i < T; ++i) {
        const Tri& t = tris[size_t(order[size_t(i)])];
        for (int c = 0; c < 3; ++c) {
            Vector3D sum{0, 0, 0};
            // Each normal has length 127 whatever the size of its triangle, so large and small
            // faces weigh the same. Degenerate triangles add nothing, and opposite normals can
            // cancel to a zero vertex normal.
            for (int j : sharing[size_t(i) * 3 + c]) {
                const Tri& o = tris[size_t(order[size_t(j)])];
                if (!o.degenerate)
                    sum += o.normal;
            }
            const Vector3D n = Scaled_To_127(sum);
            Vertex16 vx{t.point[c],
                        t.u[c],
                        t.w[c],
                        {Saturating_Cast<int8_t>(n.x), Saturating_Cast<int8_t>(n.y),
                         Saturating_Cast<int8_t>(n.z)}};
            uint16_t index;
            // With P = 8, the first corner at point 5 gets vertex 5. A corner there with another
            // texture coordinate becomes extra entry 0, vertex 8, and later corners equal to
            // either one reuse its number.
            if (!has_first[vx.point]) {
                first[vx.point] = vx;
                has_first[vx.point] = true;
                index = vx.point;
            } else if (first[vx.point] == vx) {
                index = vx.point;
            } else {
                auto it = std::find(extra.begin(), extra.end(), vx);
                if (it == extra.end()) {
                    extra.push_back(vx);
                    it = extra.end() - 1;
                }
                index = uint16_t(P + (it - extra.begin()));
            }
            corner_vertex[size_t(i)][size_t(c)] = index;
        }
    }
    // 8. The 16-bit block.
    const size_t nv = size_t(P) + extra.size();
    // The zero fill matters: a point that no corner uses keeps an all-zero vertex in its slot, so
    // the numbering from P on still holds, and the tenth byte of each vertex is defined.
    std::vector<uint8_t> out(size_t(P) * 6 + nv * 10 + size_t(T) * 16, 0);
    uint8_t* o = out.data();
    for (size_t i = 0; i < size_t(P) * 3; ++i)
        Put<int16_t>(o + i * 2, points[i]);
    o += size_t(P) * 6;
    auto put_vertex = [&](uint8_t* at, const Vertex16& vx) {
        Put<uint16_t>(at, vx.point);
        Put<int16_t>(at + 2, vx.u);
        Put<int16_t>(at + 4, vx.v);
        at[6] = uint8_t(vx.n[0]), at[7] = uint8_t(vx.n[1]), at[8] = uint8_t(vx.n[2]);
    };
    for (int p = 0; p < P; ++p)
        if (has_first[size_t(p)])
            put_vertex(o + size_t(p) * 10, first[size_t(p)]);
    for (size_t e = 0; e < extra.size(); ++e)
        put_vertex(o + (size_t(P) + e) * 10, extra[e]);
    o += nv * 10;
    for (int i = 0; i < T; ++i) {
        const Tri& t = tris[size_t(order[size_t(i)])];
        uint8_t* at = o + size_t(i) * 16;
        for (int c = 0; c < 3; ++c)
            Put<uint16_t>(at + 2 * c, corner_vertex[size_t(i)][size_t(c)]);
        // The low 14 bits name the successor in the next level, 0 meaning none, and must follow
        // the triangle to its new place. If successor 7 moved to 9 and flag bit 0 is set, the link
        // becomes 0x8009.
        const int successor = t.link & 0x3FFF;
        uint16_t link = successor ? uint16_t(new_of_old[size_t(successor)]) : 0;
        if (t.flags & 1)
            link |= 0x8000;
        Put<uint16_t>(at + 6, link);
        at[8] = uint8_t(Saturating_Cast<int8_t>(t.normal.x)),
        at[9] = uint8_t(Saturating_Cast<int8_t>(t.normal.y));
        at[10] = uint8_t(Saturating_Cast<int8_t>(t.normal.z)), at[11] = t.smoothing;
        // The plane distance is left at 0 here; FinishMesh works it out from the stored points
        // when the element has its own.
        Put<int16_t>(at + 12, 0);
        Put<uint16_t>(at + 14, t.texture);
    }
    // The flag must be cleared before FinishMesh, which returns at once for a float mesh. It also
    // makes a second CompileMesh call do nothing.
    format &= uint16_t(~FORMAT_FLOAT);
    extra_point_entries = 0;
    Set_Mesh_Block(std::move(out), uint16_t(P), uint16_t(nv), uint16_t(T));
    // 9.
    if (GetKind() != ELEMENT_HEAP && GetKind() != ELEMENT_LINK)
        FinishMesh(model, node);
}

// Works on the 16-bit form only. Elements with shared points skip the face normals and the sphere
// here and only have their triangles sorted. Morph records come last because frame records store
// face normals by triangle position, which sorting changes.
void CGeomObject::FinishMesh(CModel* model, uint16_t node) {
    if ((format & FORMAT_FLOAT) || !mesh)
        return;
    if (!(format & FORMAT_SHARED_POINTS)) {
        for (int i = 0; i < triangle_count; ++i) {
            Mesh_Triangle t = Triangle(i);
            Vector3D p[3];
            for (int c = 0; c < 3; ++c) {
                // Multiplying by 1024 goes back to stored units, the units in which the plane
                // distance is kept.
                const Vector3D q = Point(Vertex_Point(t.v[c]));
                p[c] = q * 1024.0f;
            }
            Vector3D n = (p[1] - p[0]).Cross(p[2] - p[0]);
            if (n.Length2() > 0)
                n = n * (127.0f / n.Length());
            t.b[0] = uint8_t(Saturating_Cast<int8_t>(n.x)),
            t.b[1] = uint8_t(Saturating_Cast<int8_t>(n.y));
            t.b[2] = uint8_t(Saturating_Cast<int8_t>(n.z));
            // The distance is taken with the normal as rounded to bytes, so that the stored normal
            // and plane belong together. For normal (0, 0, 127) and a first corner at z = 2048, it
            // is 127 * 2048 / 127 = 2048, or 2.0 units.
            const Vector3D nb(int8_t(t.b[0]), int8_t(t.b[1]), int8_t(t.b[2]));
            t.plane = Saturating_Cast<int16_t>(nb.Dot(p[0]) / 127.0f);
            Set_Triangle(i, t);
        }
        ComputeSphere(model, node);
    }
    SortByTexture();
    if (GetKind() == ELEMENT_COMPOUND)
        static_cast<CCompoundObject*>(this)->RebuildMorphRecords(model, node);
}

void CGeomObject::ComputeSphere(CModel* model, uint16_t node) {
    // The radius of -1 marks a sphere that holds nothing yet; it stays so when there are no
    // points, or when the points are shared and no model is given to look them up.
    sphere = Sphere3D({0, 0, 0}, -1);
    for (int i = 0; i < point_count; ++i) {
        if (format & FORMAT_SHARED_POINTS) {
            if (model)
                sphere.Add_Point(model->GetNodePoint(node, i));
        } else
            sphere.Add_Point(Point(i));
    }
    // The node's sphere is refreshed only after the element's own sphere is complete.
    if (model && model->Node(node))
        model->RefreshNodeSphere(node);
}

// Groups the drawn triangles of each level by texture and leaves the degenerate ones behind them.
// Since this moves triangles, every link is redirected as well.
void CGeomObject::SortByTexture() {
    if (common_texture != 0 || triangle_count == 0 || (format & FORMAT_FLOAT))
        return;
    std::vector<int> new_index(triangle_count);
    std::vector<Mesh_Triangle> old(triangle_count);
    for (int i = 0; i < triangle_count; ++i) {
        old[size_t(i)] = Triangle(i);
        new_index[size_t(i)] = i;
    }
    for (int k = 0; k < MESH_LEVELS; ++k) {
        const int start = level_start[k];
        // The clamp keeps the sort inside the level even if the count is larger than its range.
        const int drawn = std::min<int>(level_count[k], Level_End(k) - start);
        std::vector<int> range(size_t(std::max(drawn, 0)));
        for (int i = 0; i < drawn; ++i)
            range[size_t(i)] = start + i;
        // Sorts old indices, not triangles; being stable, it keeps the order of triangles with the
        // same texture.
        std::stable_sort(range.begin(), range.end(), [&](int a, int b) {
            return (old[size_t(a)].texture & 0xFFF) < (old[size_t(b)].texture & 0xFFF);
        });
        // Turns the sorted list into a map from old to new place. Textures 5, 2, 5 in slots 0 to 2
        // sort as 1, 0, 2, so triangle 1 moves to 0 and triangle 0 to 1.
        for (int i = 0; i < drawn; ++i)
            new_index[size_t(range[size_t(i)])] = start + i;
    }
    for (int i = 0; i < triangle_count; ++i) {
        // Reads from the copy, because the slot being written may belong to a triangle that has
        // not been moved yet. The two top bits of the link are flags and stay as they are.
        Mesh_Triangle t = old[size_t(i)];
        const int successor = t.link & 0x3FFF;
        if (successor)
            t.link = uint16_t((t.link & 0xC000) | new_index[size_t(successor)]);
        Set_Triangle(new_index[size_t(i)], t);
    }
}

// Finds the first level whose successors repeat its own triangles corner for corner, and cuts off
// everything after it.
void CGeomObject::TrimLevels() {
    if ((format & FORMAT_FLOAT) || triangle_count == 0 || !mesh)
        return;
    for (int k = 0; k < MESH_LEVELS - 1; ++k) {
        // Different drawn counts rule out a repeat without comparing triangles. Two empty levels
        // in a row count as equal, as the loop below then finds no difference.
        if (level_count[k] != level_count[k + 1])
            continue;
        bool same = true;
        for (int i = level_start[k]; same && i < level_start[k] + level_count[k]; ++i) {
            const Mesh_Triangle t = Triangle(i);
            const int successor = t.link & 0x3FFF;
            if (!successor) {
                same = false;
                break;
            }
            const Mesh_Triangle n = Triangle(successor);
            same = t.v[0] == n.v[0] && t.v[1] == n.v[1] && t.v[2] == n.v[2];
        }
        if (!same)
            continue;
        // The cut is made at the start of the next level, so the degenerate triangles of level k
        // survive it.
        const uint16_t end = level_start[k + 1];
        for (int j = k + 1; j < MESH_LEVELS; ++j) {
            level_start[j] = end;
            level_count[j] = 0;
        }
        for (int i = level_start[k]; i < end; ++i) {
            Mesh_Triangle t = Triangle(i);
            // The successors are about to be cut off, so the links of the last kept level lose
            // their index and keep only the flags.
            t.link &= 0xC000;
            Set_Triangle(i, t);
        }
        std::vector<uint8_t> block(mesh->begin(),
                                   mesh->begin() + long(Triangle_Offset() + size_t(end) * 16));
        Set_Mesh_Block(std::move(block), point_count, vertex_count, end);
        int levels = 1;
        // Counts the levels up to the first one with an empty range; level 0 always counts.
        while (levels < MESH_LEVELS && Level_End(levels) != level_start[levels])
            ++levels;
        levels_in_use = uint8_t(levels);
        return;
    }
}
