// Vertex animation frames of compound elements: capture and replay of frame records, and the
// records built from the older morph form (per-point scales and 16-bit values).
#include "core/byte_access.h"
#include "core/saturate.h"
#include "model/model.h"
#include "model/model_element.h"

#include <cmath>

// Six bytes a point, three for each vertex normal and each drawn level-0 face normal, and 16 for
// the sphere. With 8 points, 10 vertices and 12 triangles that is (16 + 10 + 12) * 3 + 16 = 130
// bytes.
int CGeomObject::Frame_Record_Size() const {
    return (2 * point_count + vertex_count + level_count[0]) * 3 + 16;
}

// Writes points, vertex normals, face normals and sphere in that order; ApplyFrame reads them in
// the same order, so the two must change together. The record must have room for Frame_Record_Size
// bytes.
void CGeomObject::CaptureFrame(uint8_t* record) const {
    const int p = point_count, v = vertex_count, t0 = level_count[0];
    uint8_t* at = record;
    if (p)
        std::memcpy(at, Mesh(), size_t(p) * 6);
    at += size_t(p) * 6;
    // The normal starts 6 bytes into each 10-byte vertex, after the point number and the two
    // texture coordinates, which do not change between frames.
    for (int i = 0; i < v; ++i, at += 3)
        std::memcpy(at, Mesh() + Vertex_Offset() + size_t(i) * 10 + 6, 3);
    for (int i = 0; i < t0; ++i, at += 3) {
        const Mesh_Triangle t = Triangle(level_start[0] + i);
        std::memcpy(at, t.b, 3);
    }
    Sphere3D s({0, 0, 0}, -0.0009765625f);
    // The sphere is measured in stored units, 1/1024, unlike the one ComputeSphere makes from
    // unscaled points.
    for (int i = 0; i < p; ++i)
        s.Add_Point(Point(i) * 1024.0f);
    Put<float>(at, s.center.x), Put<float>(at + 4, s.center.y);
    Put<float>(at + 8, s.center.z), Put<float>(at + 12, s.radius);
}

// The record must come from a mesh with the same point, vertex and drawn level-0 triangle counts,
// because it holds no counts of its own. The sphere at its end is not read here.
void CGeomObject::ApplyFrame(const uint8_t* record) {
    const int p = point_count, v = vertex_count, t0 = level_count[0];
    uint8_t* mesh_bytes = Mesh_Mutable();
    if (!mesh_bytes)
        return;
    const uint8_t* at = record;
    std::memcpy(mesh_bytes, at, size_t(p) * 6);
    at += size_t(p) * 6;
    for (int i = 0; i < v; ++i, at += 3)
        std::memcpy(mesh_bytes + Vertex_Offset() + size_t(i) * 10 + 6, at, 3);
    for (int i = 0; i < t0; ++i, at += 3) {
        Mesh_Triangle t = Triangle(level_start[0] + i);
        std::memcpy(t.b, at, 3);
        const Vector3D n(int8_t(t.b[0]), int8_t(t.b[1]), int8_t(t.b[2]));
        // The plane is not part of the record, so it is worked out from the first corner. This
        // needs the new points, which is why they are copied in first. The clamp comes before the
        // cast because converting an out-of-range float to int16_t is undefined.
        const Vector3D p0 = Point(Vertex_Point(t.v[0])) * 1024.0f;
        t.plane = int16_t(std::fmax(-32768.0f, std::fmin(32767.0f, n.Dot(p0) / 127.0f)));
        Set_Triangle(level_start[0] + i, t);
    }
}

namespace {
// Face normals and vertex normals of the current points: a corner of a triangle with
// smoothing groups takes the smoothed normal, else the face normal.
void Frame_Normals(CGeomObject& e, CModel* model, uint16_t node) {
    // The lists are rebuilt on each call since those left by an earlier call describe other
    // points. The face normals must be up to date by now; the last lists are left for the caller
    // to free.
    e.FreeNormalLists();
    e.BuildNormalLists(model, node);
    const Matrix3D rotation = model ? model->Transform(node).rotation : Matrix3D::Identity();
    uint8_t* mesh = e.Mesh_Mutable();
    for (int i = 0; i < e.triangle_count; ++i) {
        const Mesh_Triangle t = e.Triangle(i);
        for (int c = 0; c < 3; ++c) {
            Vector3D n(int8_t(t.b[0]), int8_t(t.b[1]), int8_t(t.b[2]));
            // The smoothed normal is turned back by the node's rotation, as the mesh stores
            // normals in the element's own space. Without groups the face normal is already in
            // that space. If several corners use one vertex, the last one written stays.
            if (t.b[3]) {
                n = e.SmoothedNormal(e.Vertex_Point(t.v[c]), t.b[3]);
                n.Rotate_Inverse(rotation);
            }
            if (t.v[c] < e.vertex_count) {
                uint8_t* v = mesh + e.Vertex_Offset() + size_t(t.v[c]) * 10;
                v[6] = uint8_t(Saturating_Cast<int8_t>(n.x)),
                v[7] = uint8_t(Saturating_Cast<int8_t>(n.y)),
                v[8] = uint8_t(Saturating_Cast<int8_t>(n.z));
            }
        }
    }
}
} // namespace

// Frame 0 is the mesh as it stands; each later frame takes three values a point, multiplied by
// that point's scale. An unsuitable mesh or too few scales gives an empty result with both counts
// 0.
std::vector<uint8_t> CGeomObject::BuildFramesFromPoints(CModel* model, uint16_t node,
                                                        const std::vector<Vector3D>& scales,
                                                        const std::vector<int16_t>& values,
                                                        int& frame_count, int& record_size) {
    frame_count = 0;
    record_size = 0;
    const int p = point_count;
    if ((format & (FORMAT_FLOAT | FORMAT_SHARED_POINTS)) || p == 0 || !mesh ||
        scales.size() < size_t(p))
        return {};
    Frame_Normals(*this, model, node);
    record_size = Frame_Record_Size();
    // With 4 points, 24 values make 24 / 12 + 1 = 3 frames. Values left over after the last whole
    // frame are ignored.
    frame_count = int(values.size() / (3 * size_t(p))) + 1;
    std::vector<uint8_t> records(size_t(record_size) * size_t(frame_count));
    CaptureFrame(records.data());
    for (int f = 1; f < frame_count; ++f) {
        uint8_t* points = Mesh_Mutable();
        for (int j = 0; j < p; ++j) {
            // The values start at frame 1, hence f - 1. For 4 points, point 1 of frame 2 starts at
            // (1 * 4 + 1) * 3 = 15.
            const size_t at = (size_t(f - 1) * size_t(p) + size_t(j)) * 3;
            const float s[3] = {scales[size_t(j)].x, scales[size_t(j)].y, scales[size_t(j)].z};
            for (int k = 0; k < 3; ++k) {
                const float c = float(values[at + size_t(k)]) * s[k] * 1024.0f;
                Put<int16_t>(points + size_t(j) * 6 + size_t(k) * 2,
                             int16_t(std::fmax(-32768.0f, std::fmin(32767.0f, c))));
            }
        }
        // Face normals come first, because Frame_Normals reads them to make the vertex normals.
        for (int i = 0; i < triangle_count; ++i)
            MeshFaceNormal(i, model, node);
        Frame_Normals(*this, model, node);
        CaptureFrame(records.data() + size_t(f) * size_t(record_size));
    }
    FreeNormalLists();
    // The loop has written each frame into the live mesh, so replaying record 0 brings back the
    // starting points and normals.
    ApplyFrame(records.data());
    return records;
}

std::vector<uint8_t> CGeomObject::BuildFramesFromFrames(CModel* model, uint16_t node,
                                                        int frame_count, int stride,
                                                        const std::vector<uint8_t>& frames,
                                                        int& record_size) {
    record_size = 0;
    const size_t p = point_count;
    // The last frame need not fill its stride: 3 frames of 10 points at stride 64 need 2 * 64 + 60
    // = 188 bytes.
    if ((format & (FORMAT_FLOAT | FORMAT_SHARED_POINTS)) || p == 0 || !mesh || frame_count <= 0 ||
        stride < 0 || size_t(stride) < p * 6 ||
        frames.size() < size_t(frame_count - 1) * size_t(stride) + p * 6)
        return {};
    // Holds on to the block so that it can be put back at the end. This depends on Mesh_Mutable
    // giving the element a block of its own while the old one is shared.
    const std::shared_ptr<std::vector<uint8_t>> original = mesh;
    const int size = Frame_Record_Size();
    std::vector<uint8_t> records(size_t(size) * size_t(frame_count));
    for (int f = 0; f < frame_count; ++f) {
        std::memcpy(Mesh_Mutable(), frames.data() + size_t(f) * size_t(stride), p * 6);
        for (int i = 0; i < triangle_count; ++i)
            MeshFaceNormal(i, model, node);
        Frame_Normals(*this, model, node);
        CaptureFrame(records.data() + size_t(f) * size_t(size));
    }
    FreeNormalLists();
    mesh = original;
    // Set only on success, so a caller sees 0 whenever the result is empty.
    record_size = size;
    return records;
}
