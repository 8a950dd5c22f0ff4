// Model entities standing in the demo street, drawn by the scene renderer headless at 320x240
// with the services the game installs (models loaded by the model library from files the model
// writer makes, their textures found by name): a textured crate by day, the same crate with its
// dynamic shadow on the road, and a glossy slab whose material reflects the environment map and
// glares in the sun. Each picture is compared exactly with its golden image and each frame's
// walks with committed text (tests/scene/golden/).
#include "scene_city.h"

#include "mesh/mesh_draw.h"
#include "render/render_golden.h"
#include "render/span_buffer.h"
#include "shadow/shadow_projector.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "world/light_entity.h"
#include "world/light_source.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace scene_test;

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;

// A model of one lit geometry node with a hull over the mesh, its triangles of one texture.
writers::Tkm_Model Lit_Model(const char* name, const writers::Tkm_Mesh& mesh, const char* texture) {
    writers::Tkm_Model m;
    writers::Tkm_Node n;
    n.name = name;
    n.hull = true;
    n.element_flags = MESH_ELEMENT_LIT;
    n.mesh = mesh;
    m.nodes.push_back(n);
    m.textures = {texture};
    return m;
}

// A lit box of half sizes hx, hy, hz standing on its base (the node's origin at the ground),
// its texture coordinates one repeat per face side.
writers::Tkm_Model Lit_Box(float hx, float hy, float hz, const char* texture) {
    writers::Tkm_Mesh mesh = writers::Box_Mesh(1.0f);
    for (auto& p : mesh.points)
        p = {p[0] * hx, p[1] * hy, (p[2] + 1.0f) * hz};
    for (int i = 0; i < 8; ++i)
        mesh.uv.push_back({int16_t(((i & 1) ^ (i >> 2 & 1)) * 4096), int16_t((i >> 1 & 1) * 4096)});
    return Lit_Model("box", mesh, texture);
}

// A lit ball of radius r resting on the ground: `rings` bands of `segments` quads, one corner
// per point (so the normals the library makes are smooth), one texture.
writers::Tkm_Model Lit_Ball(float r, int rings, int segments, const char* texture) {
    writers::Tkm_Mesh mesh;
    auto index = [&](int ring, int segment) {
        return uint16_t(ring * segments + segment % segments);
    };
    for (int i = 0; i <= rings; ++i) {
        const float theta = float(M_PI) * float(i) / float(rings) - float(M_PI) / 2;
        for (int j = 0; j < segments; ++j) {
            const float phi = 2 * float(M_PI) * float(j) / float(segments);
            mesh.points.push_back({r * std::cos(theta) * std::cos(phi),
                                   r * std::cos(theta) * std::sin(phi), r + r * std::sin(theta)});
            mesh.uv.push_back({int16_t(j * 4096 / segments), int16_t(i * 4096 / rings)});
        }
    }
    // Counter-clockwise seen from outside.
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const uint16_t a = index(i, j), b = index(i, j + 1), c = index(i + 1, j + 1),
                           d = index(i + 1, j);
            mesh.triangles.push_back({{a, b, c}, 1});
            mesh.triangles.push_back({{a, c, d}, 1});
        }
    return Lit_Model("ball", mesh, texture);
}

struct Model_Case {
    const char* name;
    const char* file;
    writers::Tkm_Model (*model)();
    int shadows; // the "Shadows" setting: 2 draws the model's silhouette
    // The library's material 0 reflects and glares, and a warm light shines on the model
    // from above the camera's left.
    bool glossy;
    float distance, side, turn;
};

class Scene_City_Models : public ::testing::TestWithParam<Model_Case> {
  protected:
    void SetUp() override {
        saved_shadows = Settings().Shadows;
        saved_distance = Settings().ShadowDistance;
    }
    void TearDown() override {
        Settings().Shadows = saved_shadows;
        Settings().ShadowDistance = saved_distance;
    }
    test::Temp_Data_Root root;
    int32_t saved_shadows = 0;
    float saved_distance = 0;
};

} // namespace

TEST_P(Scene_City_Models, FrameMatchesItsPictureAndWalks) {
    const Model_Case& c = GetParam();
    // The environment map of the reflections (the renderer loads it when it is made): sky
    // blue at the top fading to a grey at the bottom.
    Write_Host_File(
        root.Path() + "/data/textures/envmap3.mt",
        writers::Mt_File_Bytes(writers::Make_Mt_Texture(64, 64, 1, 0, [](int, int, int y) {
            const int t = y / 4; // 0 .. 15
            return uint16_t((10 + t / 2) << 11 | (36 - t) << 5 | (26 - t / 2));
        })));
    Write_Host_File(root.Path() + "/data/models/" + c.file, writers::Tkm_Bytes(c.model()));
    Settings().Shadows = c.shadows;
    Settings().ShadowDistance = 50;
    Model_Services_Scope services;
    Scene_City city(root.Path(), WIDTH, HEIGHT, 1,
                    [] { return std::make_unique<Recording_Device>(); });
    auto& recorder = static_cast<Recording_Device&>(*city.device);
    if (c.glossy) {
        CMaterial* material = services.library.materials.Get(0);
        ASSERT_NE(material, nullptr);
        material->reflection_coefficient = 0.6f;
        material->glare_angle = 1.5f; // glare within 15 to 30 degrees of the mirror direction
        material->ComputeGlareTerms(Settings().GlareSpotMaxAngle, Settings().GlareMaxAngle, true,
                                    0);
    }
    CModel* model = services.library.GetModel((std::string("Data\\Models\\") + c.file).c_str());
    ASSERT_NE(model, nullptr);
    // The writer stores one normal for every face and corner: the library makes them anew
    // (faces of one smoothing group share their corners' normals).
    model->Geometry(0)->BuildNormalLists(model, 0);
    model->Geometry(0)->RebuildVertexNormals(model, 0);
    Vector3D at = Street_Point(c.distance, c.side);
    at.z = 0;

    const Matrix3D turn = Matrix3D::Rotation_Z(c.turn);
    std::unique_ptr<Omni_Light_class> light;
    if (c.glossy) {
        Vector3D from = Street_Point(2, 2);
        from.z = 4;
        // The light entity goes with its last light.
        auto* holder = new Light_Entity_class(Sphere3D(from, 15), city.storage->Root_Space());
        light = std::make_unique<Omni_Light_class>(from, city.storage->Root_Space(), holder, 255,
                                                   230, 190, 15, 0, false);
        holder->Update_Receivers(city.storage->Root_Space());
    }
    auto* entity = new Model_Entity_class(nullptr, "street model", city.storage->Root_Space(), 0,
                                          &at, &turn, model, 10, 0);
    // The first frame makes the shadow projector, which the pass draws from the next one on.
    city.Frame(STREET_DAY);
    city.End_Frame();
    Mesh_Pipeline().stats = Mesh_Statistics();
    recorder.recording = true;
    city.Frame(STREET_DAY);
    recorder.recording = false;
    const gpu_test::Image image = gpu_test::Read_Color(*city.device->Gpu());
    const std::string walks = Format_Walk_Statistics(city.renderer->Walks());
    city.End_Frame();
    EXPECT_GT(Mesh_Pipeline().stats.triangles, 0);
    // The shadow's polygons on the road, while shadows are on.
    int shadow_polygons = 0;
    for (const Recorded_Ring& r : recorder.rings)
        shadow_polygons += r.format.flags == SHADOW_POLYGON_FLAGS;
    EXPECT_EQ(shadow_polygons > 0, c.shadows != 0);
    delete entity;
    light.reset();
    render_test::Expect_Render_Golden(image, std::string("scene_") + c.name, Scene_Golden_Dir());
    test::Expect_Text_Golden(
        test::Golden_Text_Path(__FILE__, std::string("scene_") + c.name + ".txt"), walks);
}

INSTANTIATE_TEST_SUITE_P(
    Poses, Scene_City_Models,
    ::testing::Values(
        Model_Case{"street_model_day", "crate.tkm",
                   [] { return Lit_Box(0.8f, 0.8f, 0.8f, "brick.mt"); }, 0, false, 7, 0.5f, 0.5f},
        Model_Case{"street_model_shadow", "crate.tkm",
                   [] { return Lit_Box(0.8f, 0.8f, 0.8f, "brick.mt"); }, 2, false, 7, 0.5f, 0.5f},
        Model_Case{"street_model_glare", "ball.tkm",
                   [] { return Lit_Ball(1.0f, 10, 16, "asphalt.mt"); }, 0, true, 6, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });
