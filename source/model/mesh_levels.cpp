// Detail levels: walking and editing the links between the levels of a mesh, compacting
// them, replacing a mesh by lists, and the derivation of the levels of a shared-point mesh
// from the levels of the parts its points refer to.
#include "core/byte_access.h"
#include "model/model.h"
#include "model/model_element.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

// Follows the links from t and returns -1 when the chain ends early; level 0 gives t itself.
int CGeomObject::TriangleAtLevel(int t, int level) const {
    int current = t;
    for (int i = 0; i < level; ++i) {
        // A step is taken only while the triangle lies before level i + 1; one already there or
        // beyond stays put. With starts 0, 10, 16 and triangle 3 linked to 12, level 1 gives 12,
        // and level 2 then needs a link from 12. The first test also keeps level_start from being
        // read past its end.
        if (i >= MESH_LEVELS - 1 || current < level_start[i + 1]) {
            const int link = Triangle(current).link & 0x3FFF;
            if (link == 0 || link >= triangle_count)
                return -1;
            current = link;
        }
    }
    return current;
}

// Sets the triangle that stands for t at level j + 1: an existing successor is overwritten,
// otherwise a new one is inserted and linked. Inserting renumbers triangles, so indices at or
// beyond the insertion point must not be kept across a call.
void CGeomObject::SetLevelTriangle(int t, int j, const Mesh_Triangle& d, CModel* model,
                                   uint16_t node) {
    if (t < 0 || t >= triangle_count || j < 0 || j >= MESH_LEVELS - 1)
        return;
    // Walk j steps; a missing link on the way is set from d first.
    int current = t;
    for (int i = 0; i < j; ++i) {
        if (current < level_start[i + 1]) {
            const int link = Triangle(current).link & 0x3FFF;
            if (link == 0) {
                // Fills the gap at level i + 1 with d. As i is below j, the recursion ends. The
                // walk then starts again from t, because the insertion has moved triangles; a
                // negative result means that nothing could be inserted.
                SetLevelTriangle(t, i, d, model, node);
                current = TriangleAtLevel(t, i + 1);
                if (current < 0)
                    return;
                continue;
            }
            current = link;
        }
    }
    Mesh_Triangle r = Triangle(current);
    const int successor = r.link & 0x3FFF;
    if (successor) {
        Mesh_Triangle n = d;
        // The overwritten triangle keeps its own link, so the rest of the chain stays attached.
        n.link = Triangle(successor).link;
        Set_Triangle(successor, n);
        MeshFaceNormal(successor, model, node);
        return;
    }
    // The count is 16 bits wide, and one more triangle would wrap it to 0.
    if (triangle_count == 0xFFFF)
        return;
    // Insert at the start of level j + 1.
    const int at = level_start[j + 1];
    std::vector<Mesh_Triangle> tris(triangle_count);
    for (int i = 0; i < triangle_count; ++i)
        tris[size_t(i)] = Triangle(i);
    // Everything from the insertion point on moves up by one, so links there must follow: with at
    // = 10, link 12 becomes 13 and link 4 stays.
    for (Mesh_Triangle& x : tris) {
        const int link = x.link & 0x3FFF;
        if (link && link >= at)
            x.link = uint16_t((x.link & 0xC000) | (link + 1));
    }
    Mesh_Triangle n = d;
    n.link &= 0xC000;
    tris.insert(tris.begin() + at, n);
    // The predecessor may itself have moved if it lay at or beyond the insertion point.
    const int r_index = current >= at ? current + 1 : current;
    tris[size_t(r_index)].link = uint16_t((tris[size_t(r_index)].link & 0xC000) | at);
    // The new triangle is the first of level j + 1, so that start stays and only the later ones
    // move.
    for (int k = j + 2; k < MESH_LEVELS; ++k)
        ++level_start[k];
    ++level_count[j + 1];
    std::vector<uint8_t> block(Mesh(), Mesh() + Triangle_Offset());
    block.resize(block.size() + tris.size() * 16);
    std::memcpy(block.data() + Triangle_Offset(), tris.data(), tris.size() * 16);
    Set_Mesh_Block(std::move(block), point_count, vertex_count, uint16_t(tris.size()));
    // Has to wait until the new block is installed, as it works on a triangle by its index in the
    // mesh.
    MeshFaceNormal(at, model, node);
}

// Drops the triangles of later levels that no chain from level 0 reaches, then puts the degenerate
// ones of each level behind the drawn ones. Both steps move triangles, so the links are corrected
// twice.
void CGeomObject::CompactLevels() {
    if ((format & FORMAT_FLOAT) || !triangle_count)
        return;
    std::vector<bool> reached(triangle_count, false);
    for (int t = level_start[0]; t < Level_End(0); ++t) {
        reached[size_t(t)] = true;
        int link = Triangle(t).link & 0x3FFF;
        // Stopping at a triangle already reached is enough, since its own chain has been followed,
        // and it also ends a chain that loops.
        while (link > 0 && link < triangle_count && !reached[size_t(link)]) {
            reached[size_t(link)] = true;
            link = Triangle(link).link & 0x3FFF;
        }
    }
    const int kept = int(std::count(reached.begin(), reached.end(), true));
    std::vector<Mesh_Triangle> tris;
    if (kept < triangle_count) {
        std::vector<int> new_index(triangle_count, -1);
        uint16_t starts[MESH_LEVELS];
        for (int k = 0; k < MESH_LEVELS; ++k) {
            starts[k] = uint16_t(tris.size());
            int drawn = 0;
            for (int i = level_start[k]; i < Level_End(k); ++i)
                if (reached[size_t(i)] || k == 0) {
                    new_index[size_t(i)] = int(tris.size());
                    tris.push_back(Triangle(i));
                    ++drawn;
                }
            level_count[k] = uint16_t(std::min<int>(level_count[k], drawn));
        }
        for (Mesh_Triangle& x : tris) {
            const int link = x.link & 0x3FFF;
            const int target = link ? new_index[size_t(link)] : 0;
            x.link = uint16_t((x.link & 0xC000) | (target > 0 ? target : 0));
        }
        // Written back only now, because the loop above still needs the old starts to find the
        // ranges in the old mesh.
        std::copy(starts, starts + MESH_LEVELS, level_start);
    } else
        for (int i = 0; i < triangle_count; ++i)
            tris.push_back(Triangle(i));
    // Degenerate triangles behind the drawn ones of each level.
    auto degenerate = [&](const Mesh_Triangle& x) {
        const uint16_t a = Vertex_Point(x.v[0]), b = Vertex_Point(x.v[1]), c = Vertex_Point(x.v[2]);
        return a == b || b == c || a == c;
    };
    // Remembers which triangle each slot held before the swaps, so that the links can be
    // redirected afterwards.
    std::vector<int> position(tris.size());
    for (size_t i = 0; i < tris.size(); ++i)
        position[i] = int(i);
    const int count = int(tris.size());
    for (int k = 0; k < MESH_LEVELS; ++k) {
        const int start = level_start[k];
        // The end is taken from the new list because the mesh still holds the old triangles at
        // this time.
        const int end = k < MESH_LEVELS - 1 ? level_start[k + 1] : count;
        int front = start, back = end - 1;
        while (true) {
            while (front <= back && !degenerate(tris[size_t(front)]))
                ++front;
            while (back >= front && degenerate(tris[size_t(back)]))
                --back;
            if (front >= back)
                break;
            std::swap(tris[size_t(front)], tris[size_t(back)]);
            std::swap(position[size_t(front)], position[size_t(back)]);
        }
        int drawn = 0;
        for (int i = start; i < end; ++i)
            drawn += degenerate(tris[size_t(i)]) ? 0 : 1;
        level_count[k] = uint16_t(drawn);
    }
    // Inverts position: if the triangles in slots 4 and 7 were swapped, a link to 4 must now say
    // 7.
    std::vector<int> moved_to(tris.size());
    for (size_t i = 0; i < tris.size(); ++i)
        moved_to[size_t(position[i])] = int(i);
    for (Mesh_Triangle& x : tris) {
        const int link = x.link & 0x3FFF;
        if (link && link < count)
            x.link = uint16_t((x.link & 0xC000) | moved_to[size_t(link)]);
    }
    std::vector<uint8_t> block(Mesh(), Mesh() + Triangle_Offset());
    block.resize(block.size() + tris.size() * 16);
    if (!tris.empty())
        std::memcpy(block.data() + Triangle_Offset(), tris.data(), tris.size() * 16);
    Set_Mesh_Block(std::move(block), point_count, vertex_count, uint16_t(tris.size()));
}

// Installs a mesh with everything in level 0. The points and vertices must already be in the
// 6-byte and 10-byte stored forms. In the triangles passed in, bit 0 of b[0] is the link flag and
// b[2] the material, while in a finished mesh those bytes hold the face normal.
void CGeomObject::SetMesh(CModel* model, uint16_t node, const std::vector<uint8_t>& points,
                          const std::vector<uint8_t>& vertices,
                          const std::vector<Mesh_Triangle>& triangles, bool finish) {
    format &= uint16_t(~FORMAT_FLOAT);
    std::vector<uint8_t> block(points);
    block.insert(block.end(), vertices.begin(), vertices.end());
    std::set<uint16_t> textures, materials;
    const size_t at = block.size();
    block.resize(at + triangles.size() * 16);
    for (size_t i = 0; i < triangles.size(); ++i) {
        Mesh_Triangle t = triangles[i];
        // Incoming successors are dropped, as there are no later levels yet for them to point to.
        t.link = (t.b[0] & 1) ? 0x8000 : 0;
        textures.insert(uint16_t(t.texture & 0xFFF));
        materials.insert(t.b[2]);
        std::memcpy(block.data() + at + i * 16, &t, 16);
    }
    common_texture = textures.size() == 1 ? *textures.begin() : 0;
    common_material = materials.size() == 1 ? *materials.begin() : 0;
    const uint16_t count = uint16_t(triangles.size());
    extra_point_entries = 0;
    Set_Mesh_Block(std::move(block), uint16_t(points.size() / 6), uint16_t(vertices.size() / 10),
                   count);
    level_start[0] = 0;
    level_count[0] = count;
    // Empty levels start at the end of the list, so each range is empty and level 0 ends at the
    // last triangle.
    for (int k = 1; k < MESH_LEVELS; ++k)
        level_start[k] = count, level_count[k] = 0;
    // Build_Shared_Levels passes false because it still has levels to add, and it renumbers the
    // vertices itself afterwards.
    if (finish) {
        RenumberVertices();
        if (model && model->Node(node))
            FinishMesh(model, node);
    }
}

// An element with its own points passes through unchanged, as neither step applies to it.
void CGeomObject::BuildMesh(CModel& model, uint16_t node) {
    Build_Shared_Levels(model, node);
    if (format & FORMAT_SHARED_POINTS)
        FinishMesh(&model, node);
}

// Gives a shared-point mesh its detail levels. It looks up where each corner's point goes at each
// level of the element it refers to, rebuilds level 0 from its drawn triangles, then chains the
// coarser triangles to it.
void CGeomObject::Build_Shared_Levels(CModel& model, uint16_t node) {
    if (!(format & FORMAT_SHARED_POINTS) || point_count == 0 || (format & FORMAT_FLOAT) || !mesh)
        return;
    // 1.
    for (int i = level_start[0]; i < Level_End(0); ++i) {
        Mesh_Triangle t = Triangle(i);
        t.link &= 0xC000;
        Set_Triangle(i, t);
    }
    int levels = 1;
    // Shared point references and vertices, each made once.
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> point_of;
    std::vector<uint8_t> points;
    std::map<std::vector<uint8_t>, uint16_t> vertex_of;
    std::vector<uint8_t> vertices;
    // A pair of node and point gets one entry however many corners use it, so equal references
    // share an index.
    auto point_index = [&](uint16_t n, uint16_t p) {
        auto it = point_of.find({n, p});
        if (it != point_of.end())
            return it->second;
        const uint16_t index = uint16_t(points.size() / 6);
        uint8_t e[6];
        Put<uint16_t>(e, n), Put<uint16_t>(e + 2, p), Put<uint16_t>(e + 4, 0x8000);
        points.insert(points.end(), e, e + 6);
        point_of[{n, p}] = index;
        return index;
    };
    // The key is the whole new vertex, point number included; the other 8 bytes are copied as they
    // are, so only vertices equal in every byte are merged.
    auto vertex_index = [&](uint16_t point, const uint8_t* data) {
        std::vector<uint8_t> v(10);
        Put<uint16_t>(v.data(), point);
        std::memcpy(v.data() + 2, data + 2, 8);
        auto it = vertex_of.find(v);
        if (it != vertex_of.end())
            return it->second;
        const uint16_t index = uint16_t(vertices.size() / 10);
        vertices.insert(vertices.end(), v.begin(), v.end());
        vertex_of[v] = index;
        return index;
    };
    // 2. Per drawn level-0 triangle and corner: the vertex at each level.
    struct Corner {
        std::vector<uint16_t> vertex; // by level
    };
    const int t0 = level_start[0], drawn = level_count[0];
    std::vector<std::array<Corner, 3>> corners(size_t(std::max(drawn, 0)));
    for (int i = 0; i < drawn; ++i) {
        const Mesh_Triangle t = Triangle(t0 + i);
        for (int c = 0; c < 3; ++c) {
            const uint8_t* own = Mesh() + Vertex_Offset() + size_t(t.v[c]) * 10;
            uint16_t n = 0, p = 0;
            Point_Reference(Get<uint16_t>(own), n, p);
            const CGeomObject* e = model.Geometry(n);
            // The mesh gets as many levels as the most detailed element it touches. Elements that
            // share points themselves add none.
            if (e && !(e->format & FORMAT_SHARED_POINTS))
                levels = std::max<int>(levels, e->levels_in_use);
            Corner& corner = corners[size_t(i)][size_t(c)];
            for (int k = 0; k < levels; ++k) {
                uint16_t pk = p;
                const uint8_t* data = own;
                if (k > 0 && e && !(e->format & FORMAT_SHARED_POINTS) && e->Mesh()) {
                    int best = -1, best_corner = 0;
                    bool best_has_successor = false;
                    // Searches the level before k for triangles at the level-0 point p, since
                    // their links lead to level k. If none touches p, the corner keeps its own
                    // point and data.
                    for (int j = e->level_start[k - 1]; j < e->Level_End(k - 1); ++j) {
                        const Mesh_Triangle et = e->Triangle(j);
                        for (int ec = 0; ec < 3; ++ec) {
                            if (e->Vertex_Point(et.v[ec]) != p)
                                continue;
                            const int successor = et.link & 0x3FFF;
                            const bool has = successor != 0 && successor < e->triangle_count;
                            const int candidate = has ? successor : j;
                            const bool same_texture =
                                (e->Triangle(candidate).texture & 0xFFF) == (t.texture & 0xFFF);
                            // A triangle with a successor beats one without, and never the other
                            // way round. Between equals, one with the same texture replaces the
                            // earlier choice, so the last such match wins.
                            if (best < 0 || (has && !best_has_successor) ||
                                (has == best_has_successor && same_texture)) {
                                best = candidate;
                                best_corner = ec;
                                best_has_successor = has;
                            }
                        }
                    }
                    if (best >= 0) {
                        const Mesh_Triangle bt = e->Triangle(best);
                        // The successor's corner with the same number tells where the point has
                        // gone.
                        pk = e->Vertex_Point(bt.v[best_corner]);
                        const bool same_texture = (bt.texture & 0xFFF) == (t.texture & 0xFFF);
                        // Texture coordinates and normal are borrowed only when the point really
                        // changed and the textures agree; coordinates made for another texture
                        // would not fit, so the corner otherwise keeps its own.
                        if (pk != p && same_texture)
                            data = e->Mesh() + e->Vertex_Offset() + size_t(bt.v[best_corner]) * 10;
                    }
                }
                corner.vertex.push_back(vertex_index(point_index(n, pk), data));
            }
        }
    }
    // 3. The block of level-0 triangles.
    std::vector<Mesh_Triangle> tris;
    for (int i = 0; i < drawn; ++i) {
        Mesh_Triangle t = Triangle(t0 + i);
        for (int c = 0; c < 3; ++c)
            t.v[c] = corners[size_t(i)][size_t(c)].vertex[0];
        // SetMesh rebuilds the link from b[0], so the flag has to be carried there or it would be
        // lost.
        const bool flag = (t.link & 0x8000) != 0;
        t.b[0] = flag ? 1 : 0, t.b[1] = 0, t.b[2] = uint8_t(common_material);
        t.texture &= 0x0FFF;
        tris.push_back(t);
    }
    SetMesh(&model, node, points, vertices, tris, false);
    levels_in_use = uint8_t(std::min(levels, MESH_LEVELS));
    // 4.
    for (int i = 0; i < drawn; ++i)
        for (int k = 1; k < levels_in_use; ++k) {
            const auto& cs = corners[size_t(i)];
            // The level count grows while corners are visited, so an earlier corner can hold fewer
            // entries than a later one. The chain of a triangle ends with its shortest corner.
            if (int(cs[0].vertex.size()) <= k || int(cs[1].vertex.size()) <= k ||
                int(cs[2].vertex.size()) <= k)
                break;
            // Index i stays valid during the insertions, because they take place behind level 0.
            // The copy keeps the texture and smoothing groups and changes only the corners.
            Mesh_Triangle d = Triangle(i);
            for (int c = 0; c < 3; ++c)
                d.v[c] = cs[size_t(c)].vertex[size_t(k)];
            SetLevelTriangle(i, k - 1, d, &model, node);
        }
    // 5.
    RenumberVertices();
    // Corners can meet in one point at a coarser level; this moves such triangles behind the drawn
    // ones and corrects the counts.
    CompactLevels();
}

// Places the node between the two steps, because FinishMesh may run only once the levels exist and
// the transform is set.
void CLink::BuildMesh(CModel& model, uint16_t node) {
    if (!(format & FORMAT_SHARED_POINTS) || point_count == 0 || (format & FORMAT_FLOAT))
        return;
    Build_Shared_Levels(model, node);
    const CModelNode* n = model.Node(node);
    if (n && model.Node(n->parent)) {
        // Takes the parent's transform by value, so the pointers passed on refer to this copy. A
        // node without a valid parent keeps the transform it has.
        const CNodeTransform parent = model.Transform(n->parent);
        model.SetNodeTransform(node, &parent.rotation, &parent.position);
    }
    if (format & FORMAT_SHARED_POINTS)
        FinishMesh(&model, node);
}

// Sets the node's transform only after the mesh is finished, the reverse of the order in
// CLink::BuildMesh.
void CHeap::BuildMesh(CModel& model, uint16_t node) {
    if (!(format & FORMAT_SHARED_POINTS) || point_count == 0 || (format & FORMAT_FLOAT))
        return;
    CGeomObject::BuildMesh(model, node);
    if (model.Node(node))
        model.SetNodeTransform(node, nullptr, nullptr);
}
