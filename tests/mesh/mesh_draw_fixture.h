// Helpers of the mesh pipeline tests: meshes described in code and installed as geometry nodes
// of a model, part frames taken from the render device's camera, and a drawing context over a
// list of test textures.
#pragma once

#include "mesh/mesh_draw.h"
#include "model/model.h"
#include "render/render_golden.h"

#include <array>
#include <cstring>
#include <vector>

namespace mesh_test {

struct Tri {
    uint16_t v[3];
    uint16_t texture = 0;
    bool two_sided = false;
    uint16_t morph = 0; // the same triangle at the next level (0 none)
};

// One corner per point. Normals are unit vectors (stored x 127), uv in texture units.
struct Test_Mesh {
    std::vector<Vector3D> points;
    std::vector<Vector3D> normals;        // default (0, 0, -1): towards a camera at -z
    std::vector<std::array<float, 2>> uv; // default (0, 0)
    std::vector<Tri> triangles;
    std::vector<std::array<uint16_t, 2>> levels; // {start, count}; default: all in level 0
    uint8_t level_mask = 0xFF;
    uint32_t element_flags = 0;
    uint16_t material = 0;
};

// One lit triangle in the plane z = 0, of the given material.
inline Test_Mesh Lit_Triangle(uint16_t material = 0) {
    Test_Mesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.triangles = {{{0, 1, 2}}};
    m.element_flags = MESH_ELEMENT_LIT;
    m.material = material;
    return m;
}

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}

inline int16_t Fixed(float v, float scale) {
    return int16_t(std::lround(v * scale));
}

// Adds a geometry node with the mesh to the model; returns its index. Face normals, plane
// distances and the sphere come from the points.
// `element`: the element to fill (a kind derived from CGeomObject; owned by the model after),
// or null for a plain geometry element.
inline uint16_t Install(CModel& model, const Test_Mesh& m, CGeomObject* element = nullptr) {
    CModelNode* node = model.AddNode(new CModelNode(NODE_KIND_GEOMETRY), NODE_VISIBLE);
    const uint16_t index = node->index;
    CGeomObject* e = element ? element : new CGeomObject();
    const size_t p = m.points.size(), t = m.triangles.size();
    std::vector<uint8_t> block(p * 6 + p * 10 + t * 16);
    for (size_t i = 0; i < p; ++i) {
        const int16_t xyz[3] = {Fixed(m.points[i].x, 1024), Fixed(m.points[i].y, 1024),
                                Fixed(m.points[i].z, 1024)};
        std::memcpy(block.data() + i * 6, xyz, 6);
        uint8_t* c = block.data() + p * 6 + i * 10;
        const Vector3D n = i < m.normals.size() ? m.normals[i] : Vector3D(0, 0, -1);
        const std::array<float, 2> uv = i < m.uv.size() ? m.uv[i] : std::array<float, 2>{0, 0};
        const int16_t u = Fixed(uv[0], 4096), v = Fixed(uv[1], 4096);
        Put16(block, p * 6 + i * 10, uint16_t(i));
        std::memcpy(c + 2, &u, 2);
        std::memcpy(c + 4, &v, 2);
        c[6] = uint8_t(int8_t(std::lround(n.x * 127))),
        c[7] = uint8_t(int8_t(std::lround(n.y * 127)));
        c[8] = uint8_t(int8_t(std::lround(n.z * 127))), c[9] = 0;
    }
    for (size_t i = 0; i < t; ++i) {
        Mesh_Triangle tri{};
        const Tri& s = m.triangles[i];
        tri.v[0] = s.v[0], tri.v[1] = s.v[1], tri.v[2] = s.v[2];
        tri.link = uint16_t((s.two_sided ? 0x8000 : 0) | s.morph);
        tri.texture = s.texture;
        std::memcpy(block.data() + p * 16 + i * 16, &tri, 16);
    }
    e->Set_Mesh_Block(std::move(block), uint16_t(p), uint16_t(p), uint16_t(t));
    e->element_flags = m.element_flags;
    e->common_material = m.material;
    e->level_mask = m.level_mask;
    const auto levels =
        m.levels.empty() ? std::vector<std::array<uint16_t, 2>>{{0, uint16_t(t)}} : m.levels;
    for (int k = 0; k < MESH_LEVELS; ++k) {
        const bool has = size_t(k) < levels.size();
        e->level_start[k] = has ? levels[size_t(k)][0] : uint16_t(t);
        e->level_count[k] = has ? levels[size_t(k)][1] : 0;
    }
    e->levels_in_use = uint8_t(levels.size());
    model.SetNodeElement(index, e, false);
    for (size_t i = 0; i < t; ++i)
        e->MeshFaceNormal(int(i), &model, index);
    e->ComputeSphere(&model, index);
    return index;
}

// A skinned geometry node: its positions name {part, position} of other parts, its corner i
// uses position i and borrows the normal of corner `borrowed[i]` of that part.
struct Skin_Entry {
    uint16_t part, position, borrowed;
};
inline uint16_t Install_Skinned(CModel& model, const std::vector<Skin_Entry>& entries,
                                const std::vector<Tri>& triangles, uint32_t element_flags = 0) {
    CModelNode* node = model.AddNode(new CModelNode(NODE_KIND_GEOMETRY), NODE_VISIBLE);
    const uint16_t index = node->index;
    auto* e = new CGeomObject();
    e->format |= FORMAT_SHARED_POINTS;
    const size_t p = entries.size(), t = triangles.size();
    std::vector<uint8_t> block(p * 16 + t * 16);
    for (size_t i = 0; i < p; ++i) {
        Put16(block, i * 6, entries[i].part);
        Put16(block, i * 6 + 2, entries[i].position);
        Put16(block, i * 6 + 4, 0x8000);
        Put16(block, p * 6 + i * 10, uint16_t(i));
        Put16(block, p * 6 + i * 10 + 6, entries[i].borrowed);
    }
    for (size_t i = 0; i < t; ++i) {
        Mesh_Triangle tri{};
        for (int k = 0; k < 3; ++k)
            tri.v[k] = triangles[i].v[k];
        tri.link = triangles[i].two_sided ? 0x8000 : 0;
        std::memcpy(block.data() + p * 16 + i * 16, &tri, 16);
    }
    e->Set_Mesh_Block(std::move(block), uint16_t(p), uint16_t(p), uint16_t(t));
    e->element_flags = element_flags;
    e->level_start[0] = 0, e->level_count[0] = uint16_t(t);
    for (int k = 1; k < MESH_LEVELS; ++k)
        e->level_start[k] = uint16_t(t), e->level_count[k] = 0;
    e->levels_in_use = 1;
    e->sphere = Sphere3D{{0, 0, 0}, 0}; // no sphere: never culled as a whole
    model.SetNodeElement(index, e, false);
    return index;
}

// A frame of a part placed at `position` with `orientation` (model to world) under the
// device's camera.
inline Mesh_Part_Frame Frame_Of(const RenderDevice& d, const Vector3D& position = {},
                                const Matrix3D& orientation = Matrix3D::Identity()) {
    Mesh_Part_Frame f;
    Matrix3D::Multiply(f.to_camera, orientation, d.Camera().view);
    Vector3D c = d.Camera().position - position;
    c.Rotate_Inverse(orientation);
    f.camera_position = c;
    f.reflection = f.to_camera;
    return f;
}

// A started device (width x height) made the process-wide one, its camera at (0, 0, -5)
// looking at the origin (camera space = world space shifted by 5 in depth), a frame begun, and
// the pipeline's statistics and colours cleared; undone when it goes.
struct Pipeline_Device {
    render_test::Device_Fixture fixture;
    Pipeline_Device(int width, int height) : fixture(width, height) {
        Render_Device = &fixture.D();
        fixture.D().Set_Camera_Look_At({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
        fixture.D().Begin_Frame();
        Mesh_Pipeline().stats = Mesh_Statistics();
        Mesh_Pipeline().colors = Mesh_Element_Colors();
    }
    ~Pipeline_Device() {
        Mesh_Pipeline().context = nullptr;
        Mesh_Pipeline().colors = Mesh_Element_Colors();
        Render_Device = nullptr;
    }
    D3DRenderDevice& D() { return fixture.D(); }
};

// A context over `count` white test textures and one frame per node of the model.
struct Context_Fixture {
    std::vector<render_test::Test_Texture> texture_records;
    std::vector<Mesh_Texture_Entry> textures;
    std::vector<Mesh_Part_Frame> frames;
    Mesh_Draw_Context context;

    Context_Fixture(CModel& model, const RenderDevice& d, int count = 1)
        : texture_records(size_t(count)), textures(size_t(count)) {
        for (int i = 0; i < count; ++i)
            textures[size_t(i)].texture = render_test::Handle(texture_records[size_t(i)]);
        frames.assign(size_t(model.Node_Count()), Frame_Of(d));
        context.model = &model;
        context.textures = textures.data();
        context.texture_count = count;
        context.frames = frames.data();
        context.frame_count = int(frames.size());
    }
};

} // namespace mesh_test
