// Vertex normals from smoothing groups, vertex merging and renumbering, face normals of
// shared-point meshes, and the element preparation of files written without it.
#include "core/byte_access.h"
#include "core/saturate.h"
#include "model/model.h"
#include "model/model_element.h"

#include <algorithm>
#include <cmath>

namespace {
// Vertex match mode: bit 0x2 texture coordinates, 0x1 the byte after the normal, 0x4 normal.
constexpr int VERTEX_MATCH_MODE = 6;

// Scales v to length 127, the largest value a signed byte holds: (0, 0, 2) becomes (0, 0, 127). A
// zero vector stays zero, which avoids the division by zero.
Vector3D To_127(const Vector3D& v) {
    const float l2 = v.Length2();
    return l2 > 0 ? v * (127.0f / std::sqrt(l2)) : Vector3D{0, 0, 0};
}
// From the low byte up: x, y, z, smoothing groups. Each component passes through uint8_t because a
// negative int8_t would sign-extend over the bytes above it.
uint32_t Pack(const Vector3D& n, uint8_t groups) {
    return uint32_t(uint8_t(Saturating_Cast<int8_t>(n.x))) |
           uint32_t(uint8_t(Saturating_Cast<int8_t>(n.y))) << 8 |
           uint32_t(uint8_t(Saturating_Cast<int8_t>(n.z))) << 16 | uint32_t(groups) << 24;
}
Vector3D Unpack(uint32_t w) {
    return {float(int8_t(w & 0xFF)), float(int8_t((w >> 8) & 0xFF)),
            float(int8_t((w >> 16) & 0xFF))};
}
} // namespace

// Stores the normal bytes and plane distance of triangle i. A shared-point mesh needs the model to
// find its points; without one the triangle stays unchanged.
void CGeomObject::MeshFaceNormal(int i, CModel* model, uint16_t node) {
    if (i < 0 || i >= triangle_count || (format & FORMAT_FLOAT))
        return;
    Mesh_Triangle t = Triangle(i);
    Vector3D p[3];
    const bool shared = (format & FORMAT_SHARED_POINTS) != 0;
    for (int c = 0; c < 3; ++c) {
        const int point = Vertex_Point(t.v[c]);
        if (shared) {
            if (!model)
                return;
            // The model-space point brought into the node's frame, in 16-bit units.
            const CNodeTransform& nt = model->Transform(node);
            Vector3D q = model->GetNodePoint(node, point) - nt.position;
            q.Rotate_Inverse(nt.rotation);
            p[c] = q * 1024.0f;
        } else
            p[c] = Point(point) * 1024.0f;
    }
    const Vector3D n = To_127((p[1] - p[0]).Cross(p[2] - p[0]));
    t.b[0] = uint8_t(Saturating_Cast<int8_t>(n.x)), t.b[1] = uint8_t(Saturating_Cast<int8_t>(n.y)),
    t.b[2] = uint8_t(Saturating_Cast<int8_t>(n.z));
    // The distance uses the rounded bytes rather than n, so that it agrees with the stored normal:
    // (0, 0, 127) with p[0].z = 1024 gives 127 * 1024 / 127 = 1024.
    const Vector3D nb(int8_t(t.b[0]), int8_t(t.b[1]), int8_t(t.b[2]));
    float plane = nb.Dot(p[0]) / 127.0f;
    t.plane = Saturating_Cast<int16_t>(plane);
    Set_Triangle(i, t);
}

// Adds one packed face normal per corner to the list of the point's owner, which for a shared
// point is another node's element. Run it for the meshes that meet at a point before
// RebuildVertexNormals uses that point. Lists only grow here, so a second run counts the same
// faces twice.
void CGeomObject::BuildNormalLists(CModel* model, uint16_t node) {
    if ((format & FORMAT_FLOAT) || !point_count || !triangle_count)
        return;
    const Matrix3D rotation = model ? model->Transform(node).rotation : Matrix3D::Identity();
    for (int i = 0; i < triangle_count; ++i) {
        MeshFaceNormal(i, model, node);
        const Mesh_Triangle t = Triangle(i);
        Vector3D n(int8_t(t.b[0]), int8_t(t.b[1]), int8_t(t.b[2]));
        // Kept in the model's frame, as faces of differently turned nodes can meet in one list.
        n.Rotate(rotation);
        const uint32_t word = Pack(n, t.b[3]);
        for (int c = 0; c < 3; ++c) {
            CGeomObject* owner = this;
            int point = Vertex_Point(t.v[c]);
            if (format & FORMAT_SHARED_POINTS) {
                uint16_t rn = 0, rp = 0;
                if (!model || !Point_Reference(point, rn, rp) || !model->Geometry(rn))
                    continue;
                owner = model->Geometry(rn);
                point = rp;
                if (point >= owner->point_count)
                    continue;
            }
            if (!owner->normal_lists.lists)
                owner->normal_lists.lists =
                    std::make_unique<std::vector<std::vector<uint32_t>>>(owner->point_count);
            (*owner->normal_lists.lists)[size_t(point)].push_back(word);
        }
    }
}

Vector3D CGeomObject::SmoothedNormal(int point, uint8_t groups) const {
    if (!normal_lists.lists || point < 0 || size_t(point) >= normal_lists.lists->size())
        return {0, 0, 0};
    const std::vector<uint32_t>& list = (*normal_lists.lists)[size_t(point)];
    if (list.empty())
        return {0, 0, 0};
    // The mask takes in the groups of each face it touches until nothing changes, so list order
    // doesn't matter. From 0x01, a face with 0x03 widens it to 0x03, which then admits a face with
    // 0x02.
    uint32_t g = groups, previous;
    do {
        previous = g;
        for (uint32_t w : list)
            if (g & (w >> 24))
                g |= w >> 24;
    } while (g != previous);
    Vector3D sum{0, 0, 0};
    // With 0xFF, faces without a group are summed too.
    for (uint32_t w : list)
        if (groups == 0xFF || (g & (w >> 24)))
            sum += Unpack(w);
    return To_127(sum);
}

int CGeomObject::FindOrAddVertex(const uint8_t v[10]) {
    const uint16_t point = Get<uint16_t>(v);
    for (int i = 0; i < vertex_count; ++i) {
        const uint8_t* e = Mesh() + Vertex_Offset() + size_t(i) * 10;
        if (Get<uint16_t>(e) != point)
            continue;
        bool same = true;
        if (VERTEX_MATCH_MODE & 0x2)
            same = same && std::memcmp(e + 2, v + 2, 4) == 0;
        if (VERTEX_MATCH_MODE & 0x4)
            same = same && std::memcmp(e + 6, v + 6, 3) == 0;
        if (VERTEX_MATCH_MODE & 0x1)
            same = same && e[9] == v[9];
        if (same)
            return i;
    }
    // RenumberVertices puts a point's first vertex in the slot of the same number. If that slot's
    // normal is still zero it counts as unfilled and is overwritten instead of growing the block.
    if (point < vertex_count) {
        uint8_t* e = Mesh_Mutable() + Vertex_Offset() + size_t(point) * 10;
        if (e[6] == 0 && e[7] == 0 && e[8] == 0) {
            std::memcpy(e, v, 10);
            return point;
        }
    }
    if (vertex_count == 0xFFFF)
        return 0;
    std::vector<uint8_t> block(*mesh);
    const size_t at = Triangle_Offset();
    // The vertices end where the triangles start, so existing vertex numbers stay valid and the
    // triangles move up 10 bytes.
    block.insert(block.begin() + long(at), v, v + 10);
    Set_Mesh_Block(std::move(block), point_count, uint16_t(vertex_count + 1), triangle_count);
    return vertex_count - 1;
}

// The first vertex of a point takes the point's number; further ones follow from point_count on.
// With 3 points and vertices on points 0, 0, 2 the new numbers are 0, 3, 2, and slot 1 stays
// zeroed.
void CGeomObject::RenumberVertices() {
    if ((format & FORMAT_FLOAT) || !mesh)
        return;
    const int v = vertex_count;
    std::vector<int> target(size_t(v), -1);
    std::vector<bool> taken(size_t(std::max<int>(point_count, 0)), false);
    int next = point_count;
    for (int i = 0; i < v; ++i) {
        const uint16_t p = Vertex_Point(i);
        if (p < point_count && !taken[p]) {
            taken[p] = true;
            target[size_t(i)] = p;
        } else
            target[size_t(i)] = next++;
    }
    const int count = std::max<int>(next, point_count);
    std::vector<uint8_t> vertices(size_t(count) * 10, 0);
    for (int i = 0; i < v; ++i)
        std::memcpy(vertices.data() + size_t(target[size_t(i)]) * 10,
                    Mesh() + Vertex_Offset() + size_t(i) * 10, 10);
    std::vector<uint8_t> block(Mesh(), Mesh() + Vertex_Offset());
    block.insert(block.end(), vertices.begin(), vertices.end());
    const uint8_t* tri = Mesh() + Triangle_Offset();
    block.insert(block.end(), tri, tri + size_t(triangle_count) * 16);
    const size_t tri_at = block.size() - size_t(triangle_count) * 16;
    for (int i = 0; i < triangle_count; ++i)
        for (int c = 0; c < 3; ++c) {
            // A triangle record starts with its three vertex numbers; one outside the old table is
            // kept as it is.
            uint8_t* at = block.data() + tri_at + size_t(i) * 16 + size_t(c) * 2;
            const uint16_t old = Get<uint16_t>(at);
            Put<uint16_t>(at, old < v ? uint16_t(target[old]) : old);
        }
    Set_Mesh_Block(std::move(block), point_count, uint16_t(count), triangle_count);
}

// Relies on lists made by BuildNormalLists: without them a smoothed corner gets a zero normal.
void CGeomObject::RebuildVertexNormals(CModel* model, uint16_t node) {
    if ((format & FORMAT_FLOAT) || !point_count || !triangle_count)
        return;
    const Matrix3D rotation = model ? model->Transform(node).rotation : Matrix3D::Identity();
    for (int i = 0; i < triangle_count; ++i)
        MeshFaceNormal(i, model, node);
    for (int i = 0; i < triangle_count; ++i) {
        Mesh_Triangle t = Triangle(i);
        for (int c = 0; c < 3; ++c) {
            const uint8_t* old = Mesh() + Vertex_Offset() + size_t(t.v[c]) * 10;
            uint8_t v[10];
            // Copied out because FindOrAddVertex can replace the mesh block, which would leave
            // `old` dangling.
            std::memcpy(v, old, 10);
            Vector3D n(int8_t(t.b[0]), int8_t(t.b[1]), int8_t(t.b[2]));
            // A face with no groups keeps its own flat normal. Others are smoothed in the model's
            // frame and turned back into the node's.
            if (t.b[3]) {
                const CGeomObject* owner = this;
                int point = Get<uint16_t>(v);
                if (format & FORMAT_SHARED_POINTS) {
                    uint16_t rn = 0, rp = 0;
                    owner = model && Point_Reference(point, rn, rp) ? model->Geometry(rn) : nullptr;
                    point = rp;
                }
                n = owner ? owner->SmoothedNormal(point, t.b[3]) : Vector3D{0, 0, 0};
                n.Rotate_Inverse(rotation);
            }
            v[6] = uint8_t(Saturating_Cast<int8_t>(n.x)),
            v[7] = uint8_t(Saturating_Cast<int8_t>(n.y)),
            v[8] = uint8_t(Saturating_Cast<int8_t>(n.z));
            v[9] = 0;
            t.v[c] = uint16_t(FindOrAddVertex(v));
        }
        Set_Triangle(i, t);
    }
}
