// Model triangles as the effects read them: see model_faces.h.
#include "effects/model_faces.h"

#include "model/model.h"
#include "model/model_element.h"
#include "scene/render_all.h"

#include <cstring>

namespace {

// The mesh is a plain byte buffer, and a field at offset 2 or 6 need not be aligned for its type,
// so the bytes are copied out; reading through a cast pointer would be undefined. The caller
// checks the bounds first.
template <class T> T Read_At(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

Texture_class* Model_Triangle_Texture(const CModel& model, uint16_t texture_word) {
    const size_t index = texture_word & 0xFFF;
    if (!model.textures || index >= model.textures->entries.size() ||
        !model.textures->entries[index])
        return nullptr;
    return Scene_Model_Texture(model.textures->entries[index]->handle);
}

bool Read_Model_Face(const CModel& model, uint16_t part, int triangle, Effect_Face& out) {
    const CGeomObject* e = model.Geometry(part);
    if (!e || !e->Mesh() || triangle < 0 || triangle >= e->triangle_count)
        return false;
    const Mesh_Triangle t = e->Triangle(triangle);
    Effect_Face face;
    const bool floats = (e->format & FORMAT_FLOAT) != 0;
    const size_t size = e->mesh->size();
    for (int c = 0; c < 3; ++c) {
        if (t.v[c] >= e->vertex_count)
            return false;
        // Two limits apply: the index must lie below the part's vertex count, and the whole vertex
        // must end inside the mesh buffer, because the count alone does not prove that the buffer
        // is long enough.
        const size_t at = e->Vertex_Offset() + size_t(t.v[c]) * size_t(e->Vertex_Size());
        if (at + size_t(e->Vertex_Size()) > size)
            return false;
        const uint8_t* vertex = e->Mesh() + at;
        const uint16_t point = Read_At<uint16_t>(vertex);
        if (point >= e->point_count)
            return false;
        face.point_index[c] = point;
        face.points[c] = model.GetNodePoint(part, point);
        // Both forms begin with the 16-bit point index, so u starts at byte 2; v follows at byte 6
        // after a float, or at byte 4 after an int16.
        if (floats) {
            face.u[c] = Read_At<float>(vertex + 2) * e->texture_scale;
            face.v[c] = Read_At<float>(vertex + 6) * e->texture_scale;
        } else {
            face.u[c] = float(Read_At<int16_t>(vertex + 2)) * e->texture_scale;
            face.v[c] = float(Read_At<int16_t>(vertex + 4)) * e->texture_scale;
        }
    }
    if (!floats) {
        // The cast to int8_t restores the sign: byte 129 becomes -127 and so -1.0, byte 127
        // becomes 1.0.
        face.normal =
            Vector3D(float(int8_t(t.b[0])), float(int8_t(t.b[1])), float(int8_t(t.b[2]))) *
            (1.0f / 127.0f);
        face.smoothing = t.b[3];
    } else {
        face.smoothing = t.b[3];
        // The float form keeps no normal: the face's own, in the part's frame.
        const Vector3D p0 = e->Point(face.point_index[0]), p1 = e->Point(face.point_index[1]),
                       p2 = e->Point(face.point_index[2]);
        // The corner order decides which way this normal points, so the three points must stay in
        // sequence.
        face.normal = (p1 - p0).Cross(p2 - p0).Normalized();
    }
    face.texture = Model_Triangle_Texture(model, t.texture);
    out = face;
    return true;
}
