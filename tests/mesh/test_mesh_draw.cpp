// The model mesh pipeline: clipping, batches and their flushes, projection, levels and faces,
// the vertex-cache bounds.
#include "core/error.h"
#include "core/file.h"
#include "mesh/mesh_draw.h"
#include "mesh/mesh_draw_fixture.h"
#include "model/material.h"
#include "model/model_library.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using mesh_test::Test_Mesh;
using mesh_test::Tri;

namespace {

class Mesh_Draw : public ::testing::Test {
  protected:
    // Draws every node of the model as one model; returns the pipeline's statistics.
    Mesh_Statistics Draw_Model(mesh_test::Context_Fixture& c, bool flush = true) {
        Mesh_Pipeline().stats = Mesh_Statistics();
        Mesh_Begin_Model(c.context);
        for (int i = 0; i < c.context.model->Node_Count(); ++i)
            Draw_Mesh_Element(c.context, uint16_t(i));
        if (flush)
            Flush_Mesh_Batches(MESH_FLUSH_ALL);
        return Mesh_Pipeline().stats;
    }
    mesh_test::Pipeline_Device pipeline{64, 64};
    render_test::Device_Fixture& fixture = pipeline.fixture;
};

// A grid of n small triangles facing the camera, all inside the view; triangle i uses texture
// texture_of(i).
template <class Texture_Of> Test_Mesh Grid(int n, Texture_Of texture_of) {
    Test_Mesh m;
    for (int i = 0; i < n; ++i) {
        const float x = -2.0f + 0.1f * float(i % 40), y = -1.5f + 0.1f * float(i / 40);
        const uint16_t b = uint16_t(m.points.size());
        m.points.push_back({x, y, 0});
        m.points.push_back({x + 0.05f, y + 0.08f, 0});
        m.points.push_back({x + 0.08f, y, 0});
        m.triangles.push_back({{b, uint16_t(b + 1), uint16_t(b + 2)}, texture_of(i)});
    }
    return m;
}

TEST_F(Mesh_Draw, OneClipPlaneCutsATriangleAtItsCrossingEdges) {
    // The plane x = 0 (outside where x >= 0); the triangle's corners are given by their x.
    struct Case {
        const char* name;
        float x[3];
        int slots;     // corners + new vertices
        int triangles; // of the fan that is kept
    };
    const Case cases[] = {
        {"inside", {-3, -2, -1}, 3, 1},
        {"one corner out", {-2, 1, -1}, 5, 2},
        {"two corners out", {-2, 1, 2}, 5, 1},
        {"all out: the sphere test drops it", {1, 2, 3}, 0, 0},
        {"out and on the plane", {0, 1, 2}, 3, 0},
        {"a corner on the plane", {-1, 0, 1}, 4, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Plane3D plane{{1, 0, 0}, 0};
        fixture.D().Set_Clip_Planes(1, &plane, nullptr, nullptr);
        CModel model;
        Test_Mesh m;
        m.points = {{k.x[0], -1, 0}, {k.x[1], 1, 0}, {k.x[2], -0.5f, 0}};
        m.uv = {{0, 0}, {1, 0}, {0, 1}};
        m.triangles = {{{0, 1, 2}, 0, true}};
        mesh_test::Install(model, m);
        mesh_test::Context_Fixture c(model, fixture.D());
        const Mesh_Statistics s = Draw_Model(c);
        EXPECT_EQ(Mesh_Pipeline().slot_count, k.slots);
        EXPECT_EQ(s.triangles, k.triangles);
        // The new vertices lie on the plane, with the texture coordinates of their place (the
        // coordinates are an affine function of the position over the triangle).
        const float x0 = k.x[0], y0 = -1, x1 = k.x[1], y1 = 1, x2 = k.x[2], y2 = -0.5f;
        const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
        for (int slot = 3; slot < Mesh_Pipeline().slot_count; ++slot) {
            const Mesh_Vertex& v = Mesh_Pipeline().vertices[slot];
            const Vector3D camera(v.cx, v.cy, v.cz);
            EXPECT_NEAR(Plane_Distance(fixture.D().View_Plane(0), camera), 0.0f, 1e-5f);
            EXPECT_NEAR(v.cz, 5.0f, 1e-5f);
            const float l1 = ((v.cx - x0) * (y2 - y0) - (x2 - x0) * (v.cy - y0)) / area;
            const float l2 = ((x1 - x0) * (v.cy - y0) - (v.cx - x0) * (y1 - y0)) / area;
            EXPECT_NEAR(v.u0, l1, 1e-3f);
            EXPECT_NEAR(v.v0, l2, 1e-3f);
            EXPECT_EQ(v.flags & MESH_VERTEX_COMPLETE, MESH_VERTEX_COMPLETE);
        }
    }
}

TEST_F(Mesh_Draw, BatchesSplitAtTheirLimitAndFlushBeforeTheThirtyThirdTexture) {
    struct Case {
        const char* name;
        int triangles;
        int textures;            // triangle i uses texture i % textures
        int draws_while_drawing; // flushes made by the pipeline before the model's flush
        int draws_at_the_end;
    };
    const Case cases[] = {
        {"one full batch", 128, 1, 0, 1},
        {"the 129th triangle opens a batch", 129, 1, 0, 2},
        {"32 textures", 32, 32, 0, 32},
        {"the 33rd texture flushes 32 batches", 33, 33, 32, 1},
        {"a full set twice over", 66, 33, 64, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CModel model;
        const int n = k.textures;
        mesh_test::Install(model, Grid(k.triangles, [n](int i) { return uint16_t(i % n); }));
        mesh_test::Context_Fixture c(model, fixture.D(), k.textures);
        const uint64_t before = fixture.D().Draw_Calls();
        const int triangles_before = fixture.D().frame_stats.triangles;
        const Mesh_Statistics s = Draw_Model(c, false);
        EXPECT_EQ(s.triangles, k.triangles);
        EXPECT_EQ(s.draw_calls, k.draws_while_drawing);
        Flush_Mesh_Batches(MESH_FLUSH_ALL);
        EXPECT_EQ(Mesh_Pipeline().stats.draw_calls, k.draws_while_drawing + k.draws_at_the_end);
        EXPECT_EQ(fixture.D().Draw_Calls() - before,
                  uint64_t(k.draws_while_drawing + k.draws_at_the_end));
        // Every triangle reached the drawing device exactly once.
        EXPECT_EQ(fixture.D().frame_stats.triangles - triangles_before, k.triangles);
        for (const Mesh_Texture_Entry& e : c.textures)
            EXPECT_EQ(e.batch, 0);
    }
}

TEST_F(Mesh_Draw, ProjectVertexOnATableOfPoints) {
    // 64 x 64 viewport, centre (32, 32), focal 64, near 0.1, depth scale A.
    const float a = fixture.D().Camera().depth_a;
    const float bias = D3DRenderDevice::DEPTH_BIAS;
    struct Case {
        const char* name;
        Vector3D camera;
        float depth_bias;
        float x, y, z, rhw;
    };
    const Case cases[] = {
        {"on the axis", {0, 0, 2}, 0, 32, 32, 0.95f * a, 0.5f},
        {"right and up go left and up", {1, 0.5f, 4}, 0, 16, 24, 0.975f * a, 0.25f},
        {"left and down", {-0.5f, -1, 8}, 0, 36, 40, 0.9875f * a, 0.125f},
        {"depth bias", {0, 0, 2}, bias, 32, 32, 0.95f * a + bias, 0.5f},
        {"nearer than the near plane", {0.01f, 0, 0.05f}, bias, 19.2f, 32, 0, 20},
        {"clamped to the viewport", {-10, 10, 1}, 0, 64, 0, 0.9f * a, 1},
        {"at the camera", {0, 0, 0}, 0, 32, 32, 0, 1e6f},
        {"behind the camera", {1, 1, -2}, 0, 0, 0, 0, 1e6f},
    };
    Mesh_Draw_Context context;
    context.fog_color = 0x00123456;
    Mesh_Pipeline().context = &context;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Mesh_Vertex& v = Mesh_Pipeline().vertices[7];
        v = Mesh_Vertex();
        v.cx = k.camera.x, v.cy = k.camera.y, v.cz = k.camera.z;
        v.position_slot = 7;
        v.flags = MESH_VERTEX_TRANSFORMED | MESH_VERTEX_COMPLETE;
        Mesh_Pipeline().depth_bias = k.depth_bias;
        Project_Vertex(v);
        EXPECT_FLOAT_EQ(v.x, k.x);
        EXPECT_FLOAT_EQ(v.y, k.y);
        EXPECT_FLOAT_EQ(v.z, k.z);
        EXPECT_FLOAT_EQ(v.rhw, k.rhw);
        EXPECT_EQ(v.specular, 0x00123456u);
        EXPECT_TRUE(v.flags & MESH_VERTEX_PROJECTED);
        // Once per slot: a second call leaves the vertex alone.
        v.cx += 100.0f;
        Project_Vertex(v);
        EXPECT_FLOAT_EQ(v.x, k.x);
    }
    Mesh_Pipeline().depth_bias = 0;
}

TEST_F(Mesh_Draw, LevelsOfDetailAndFacesDecideWhatIsDrawn) {
    // Level 0: one triangle; level 1: two; level 2: three (facing the camera unless flipped).
    struct Case {
        const char* name;
        int level;
        uint8_t mask;
        bool flipped, two_sided;
        int triangles;
    };
    const Case cases[] = {
        {"level 0", 0, 0xFF, false, false, 1},
        {"level 1", 1, 0xFF, false, false, 2},
        {"beyond the last level draws the last", 9, 0xFF, false, false, 3},
        {"nearer than the first band draws level 0", -1, 0xFF, false, false, 1},
        {"presence bit clear", 1, 0xFD, false, false, 0},
        {"one-sided seen from behind", 0, 0xFF, true, false, 0},
        {"two-sided seen from behind", 2, 0xFF, true, true, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CModel model;
        Test_Mesh m = Grid(6, [](int) { return uint16_t(0); });
        for (Tri& t : m.triangles) {
            if (k.flipped)
                std::swap(t.v[1], t.v[2]);
            t.two_sided = k.two_sided;
        }
        m.levels = {{0, 1}, {1, 2}, {3, 3}};
        m.level_mask = k.mask;
        mesh_test::Install(model, m);
        mesh_test::Context_Fixture c(model, fixture.D());
        c.context.level = k.level;
        c.context.morph = 0.5f; // no morph records: the plain preparation
        EXPECT_EQ(Draw_Model(c).triangles, k.triangles);
    }
}

TEST_F(Mesh_Draw, TwoSidedBackFacesAreLitWithTheNormalFlipped) {
    CModel model;
    Test_Mesh m;
    m.points = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    m.normals.assign(3, Vector3D(0, 0, 1)); // away from the camera at -z
    m.triangles = {{{0, 1, 2}, 0, true}};   // wound to face away
    m.element_flags = MESH_ELEMENT_LIT;
    mesh_test::Install(model, m);
    mesh_test::Context_Fixture c(model, fixture.D());
    c.context.lighting = true;
    c.context.light_count = 1;
    c.context.light_colors[0][0] = 200;
    c.frames[0].light_vectors[0] = {0, 0, -1}; // the light is on the camera's side
    EXPECT_EQ(Draw_Model(c).triangles, 1);
    EXPECT_EQ(Mesh_Pipeline().vertices[0].diffuse & 0xFFFFFF, 0xC80000u);
}

TEST_F(Mesh_Draw, MorphBlendsPositionsTowardsTheNextLevel) {
    CModel model;
    Test_Mesh m;
    // Triangle 0 at level 0 morphs into triangle 1 (level 1), whose corners sit 1 unit higher.
    m.points = {{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}, {-1, 0, 0}, {0, 2, 0}, {1, 0, 0}};
    m.triangles = {{{0, 1, 2}, 0, false, 1}, {{3, 4, 5}}};
    m.levels = {{0, 1}, {1, 1}};
    mesh_test::Install(model, m);
    mesh_test::Context_Fixture c(model, fixture.D());
    c.context.level = 0;
    c.context.morph = 0.25f;
    EXPECT_EQ(Draw_Model(c).triangles, 1);
    EXPECT_FLOAT_EQ(Mesh_Pipeline().vertices[0].cy, -0.75f);
    EXPECT_FLOAT_EQ(Mesh_Pipeline().vertices[1].cy, 1.25f);
}

TEST_F(Mesh_Draw, ModelsNeedingMoreSlotsThanTheVertexArrayAreDrawnWhole) {
    // Nine parts of 3600 corners each need 32400 slots: twice the array. Every triangle is
    // drawn once and no slot beyond the array is used.
    CModel model;
    const Test_Mesh grid = Grid(1200, [](int) { return uint16_t(0); });
    for (int i = 0; i < 9; ++i)
        mesh_test::Install(model, grid);
    mesh_test::Context_Fixture c(model, fixture.D());
    const int before = fixture.D().frame_stats.triangles;
    EXPECT_EQ(Draw_Model(c).triangles, 9 * 1200);
    EXPECT_EQ(fixture.D().frame_stats.triangles - before, 9 * 1200);
    EXPECT_LE(Mesh_Pipeline().slot_count, MESH_VERTEX_SLOTS);
}

TEST_F(Mesh_Draw, MeshesBeyondTheStampTableAreNotDrawnAndNotLoaded) {
    // Built at run time: drawing it would index the stamp table beyond its end.
    CModel model;
    mesh_test::Install(model, Grid(1366, [](int) { return uint16_t(0); })); // 4098 corners
    mesh_test::Context_Fixture c(model, fixture.D());
    EXPECT_EQ(Draw_Model(c).triangles, 0);

    // Read from a file: the record is rejected, 4095 corners still load.
    struct Case {
        int points;
        bool loads;
    };
    for (const Case k : {Case{4095, true}, Case{4096, false}}) {
        SCOPED_TRACE(k.points);
        writers::Tkm_Model file;
        writers::Tkm_Node n;
        n.name = "big";
        for (int i = 0; i < k.points; ++i)
            n.mesh.points.push_back({float(i % 64) / 8.0f, float(i / 64) / 8.0f, 0});
        n.mesh.triangles.push_back({{0, 1, 64}, 1});
        file.nodes.push_back(n);
        file.textures = {"a.mt"};
        const std::string name = "big" + std::to_string(k.points) + ".tkm";
        fixture.root.Write_File("data/models/" + name, writers::Tkm_Bytes(file));
        CModelLibrary library;
        bool loaded = false;
        try {
            const CModel* read = library.GetModel(name.c_str());
            loaded = read && read->Geometry(0) && read->Geometry(0)->point_count == k.points;
        } catch (const Engine_Error&) {
        }
        EXPECT_EQ(loaded, k.loads);
    }
}

TEST_F(Mesh_Draw, SeamCoordinatesMovedForTheReflectionDrawAreRestoredAfterIt) {
    // A seam triangle (back of the reflection list) whose corners are shared with triangles
    // of later flushes: its u1 values below 0.25 go past 1 only while it is drawn.
    Mesh_Draw_Context context;
    Mesh_Begin_Model(context);
    Mesh_Pipeline_State& s = Mesh_Pipeline();
    const float u1[3] = {0.1f, 0.9f, 0.2f};
    for (int i = 0; i < 3; ++i) {
        Mesh_Vertex& v = s.vertices[i];
        v = Mesh_Vertex();
        v.x = 10.0f + 20.0f * float(i), v.y = float(10 + 30 * (i & 1)), v.z = 0.5f, v.rhw = 1;
        v.u1 = u1[i];
        v.flags = MESH_VERTEX_TRANSFORMED | MESH_VERTEX_COMPLETE | MESH_VERTEX_PROJECTED;
    }
    s.slot_count = 3;
    s.reflection_back = MESH_LIST_INDICES - 3;
    for (int i = 0; i < 3; ++i)
        s.reflection[MESH_LIST_INDICES - 3 + i] = uint16_t(i);
    const int triangles = fixture.D().frame_stats.triangles;
    Flush_Mesh_Batches(MESH_FLUSH_REFLECTION);
    EXPECT_EQ(fixture.D().frame_stats.triangles - triangles, 1);
    EXPECT_EQ(s.reflection_back, MESH_LIST_INDICES);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(s.vertices[i].u1, u1[i]) << i;
}

TEST_F(Mesh_Draw, TranslucentElementsGoToTheSortedPolygons) {
    fixture.root.Write_File("data/materials.std", "MATERIALS\nName = \"glass\"\nOpacity = 0.5\n");
    CMaterialTable materials;
    materials.Load("Data\\materials.std");
    CModel model;
    Test_Mesh m = Grid(5, [](int) { return uint16_t(0); });
    mesh_test::Install(model, m);
    mesh_test::Context_Fixture c(model, fixture.D());
    c.context.materials = &materials;
    const int stored = fixture.D().Stored_Polygon_Count();
    const Mesh_Statistics s = Draw_Model(c);
    EXPECT_EQ(s.triangles, 5);
    EXPECT_EQ(s.draw_calls, 0);
    EXPECT_EQ(fixture.D().Stored_Polygon_Count() - stored, 5);
    // Drawn later, back to front, by the device.
    const int triangles = fixture.D().frame_stats.triangles;
    fixture.D().Draw_Sorted_Polygons(nullptr);
    EXPECT_EQ(fixture.D().frame_stats.triangles - triangles, 5);
}

TEST_F(Mesh_Draw, SkinnedCornersTakeThePositionsNormalsAndFramesOfTheirParts) {
    struct Case {
        const char* name;
        uint16_t third_part; // the part the third position names
        int triangles;
    };
    const Case cases[] = {
        {"every position in part 0", 0, 1},
        {"a position of no part", 0xFFFF, 0},
        {"a part beyond the model's parts", 9, 0},
        {"a part without a mesh", 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CModel model;
        Test_Mesh part;
        part.points = {{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}};
        part.normals = {{0, 0, 1}, {0, 0, -1}, {0, 0, -1}};
        part.triangles = {{{0, 1, 2}}};
        mesh_test::Install(model, part);
        // Corner 0 borrows the normal of the part's corner 1 (towards the light), not 0's.
        mesh_test::Install_Skinned(model, {{0, 0, 1}, {0, 1, 1}, {k.third_part, 2, 2}},
                                   {{{0, 1, 2}}}, MESH_ELEMENT_LIT);
        CModelNode* empty = model.AddNode(new CModelNode(NODE_KIND_GEOMETRY), NODE_VISIBLE);
        model.SetNodeElement(empty->index, new CGeomObject(), false);
        mesh_test::Context_Fixture c(model, fixture.D());
        c.frames[0] = mesh_test::Frame_Of(fixture.D(), {1, 0, 0}); // part 0 moved right
        c.frames[0].light_vectors[0] = {0, 0, -1};
        c.context.lighting = true;
        c.context.light_count = 1;
        c.context.light_colors[0][1] = 100;
        Mesh_Pipeline().stats = Mesh_Statistics();
        Mesh_Begin_Model(c.context);
        Draw_Mesh_Element(c.context, 1);
        EXPECT_EQ(Mesh_Pipeline().stats.triangles, k.triangles);
        if (k.triangles) {
            const Mesh_Vertex& v = Mesh_Pipeline().vertices[0];
            EXPECT_FLOAT_EQ(v.cx, 0.0f); // -1 in the part, the part at +1
            EXPECT_FLOAT_EQ(v.cy, -1.0f);
            EXPECT_FLOAT_EQ(v.cz, 5.0f);
            EXPECT_EQ(v.diffuse & 0xFFFFFF, 0x006400u);
        }
        Flush_Mesh_Batches(MESH_FLUSH_ALL);
    }
}

} // namespace
