// Portal surfaces carried by models: the model writer's entry block read back as the element's
// portal table, the instance polygon of an entry, the world pass's facing and sphere tests of
// a mirror panel standing in the demo street (with the instances released at the end of each
// frame), and the exact picture of the street seen in the mirror.
#include "scene_city.h"

#include "scene/scene_pass.h"

#include "mesh/mesh_draw.h"
#include "model/model_element.h"
#include "render/render_golden.h"
#include "render/scene_view.h"
#include "space/portal_instance.h"
#include "space/world_polygon.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace scene_test;

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr float PI = 3.14159265f;

writers::Tkm_Model Mirror(uint8_t weight = 200, uint8_t open = 255, float h = 1.0f) {
    writers::Tkm_Model m =
        writers::Mirror_Panel_Model(0.8f, h, "brick.mt", "asphalt.mt", weight, open);
    m.nodes[0].element_flags = MESH_ELEMENT_LIT;
    return m;
}

// The mirror with its entry's sphere moved 30 units along the panel (off to one side).
writers::Tkm_Model Mirror_Sphere_Aside() {
    writers::Tkm_Model m = Mirror();
    m.nodes[0].portals[0].point[1] += 30.0f;
    return m;
}

void Expect_Near(const Vector3D& a, const Vector3D& b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

// The mirror's entry with the transform flag: a portal into another space whose model names no
// target.
writers::Tkm_Model Transform_Panel() {
    writers::Tkm_Model m = Mirror();
    m.nodes[0].portals[0].flags = 0x02;
    return m;
}

// One 60-byte entry as the writer lays it out, for the reader's corrupt cases.
std::vector<uint8_t> Entry_Bytes(uint16_t corners, float radius) {
    std::vector<uint8_t> b(MODEL_PORTAL_ENTRY_BYTES, 0);
    std::memcpy(&b[28], &radius, 4);
    b[40] = uint8_t(corners), b[41] = uint8_t(corners >> 8);
    return b;
}

// The mirror panel placed in the street before the street pose and the counts of a frame.
struct Frame_Counts {
    int near = 0, far = 0, opened = 0;
    int live_after = 0; // polygon copies alive after the frame less those before
};

} // namespace

TEST(Scene_Entity_Portals, WrittenEntryReadsBackAsThePortalTable) {
    test::Temp_Data_Root root;
    root.Write_File("data/models/mirror.tkm", writers::Tkm_Bytes(Mirror(200, 40)));
    Model_Services_Scope services;
    CModel* model = services.library.GetModel("Data\\Models\\mirror.tkm");
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->flags & MODEL_HAS_ENTRY_BLOCK);
    const CGeomObject* element = model->Geometry(0);
    ASSERT_NE(element, nullptr);
    ASSERT_TRUE(element->entry_block);
    ASSERT_EQ(element->entry_block->count, 1u);
    const std::vector<uint8_t>& bytes = element->entry_block->bytes;
    Model_Portal_Entry entry;
    ASSERT_TRUE(Read_Model_Portal_Entry(bytes.data(), bytes.size(), 0, entry));
    Expect_Near(entry.normal, {1, 0, 0});
    EXPECT_FLOAT_EQ(entry.distance, 0.02f);
    Expect_Near(entry.point, {0.02f, 0, 1.0f});
    EXPECT_NEAR(entry.radius, std::sqrt(0.75f * 0.75f + 0.95f * 0.95f), 1e-5f);
    EXPECT_EQ(entry.texture_word, 2u);
    EXPECT_EQ(entry.flags, 0x01);
    EXPECT_EQ(entry.surface_weight, 200);
    EXPECT_EQ(entry.open_surface, 40);
    ASSERT_EQ(entry.corner_count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(entry.corners[i], 8 + i);
    Expect_Near(element->Point(entry.corners[2]), {0.02f, 0.75f, 1.95f});
    EXPECT_FALSE(Read_Model_Portal_Entry(bytes.data(), bytes.size(), 1, entry));
}

TEST(Scene_Entity_Portals, EntriesThatCannotBeReadAreRefused) {
    struct Case {
        const char* name;
        uint16_t corners;
        float radius;
        size_t size; // bytes handed over
        bool reads;
    };
    const Case cases[] = {
        {"four corners", 4, 1.0f, 60, true},
        {"nine corners", 9, 1.0f, 60, true},
        {"two corners", 2, 1.0f, 60, false},
        {"ten corners", 10, 1.0f, 60, false},
        {"no radius", 4, 0.0f, 60, false},
        {"negative radius", 4, -1.0f, 60, false},
        {"radius not a number", 4, std::nanf(""), 60, false},
        {"entry cut short", 4, 1.0f, 59, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Entry_Bytes(c.corners, c.radius);
        Model_Portal_Entry entry;
        EXPECT_EQ(Read_Model_Portal_Entry(bytes.data(), c.size, 0, entry), c.reads);
    }
}

TEST(Scene_Entity_Portals, InstancePolygonIsCarriedByTheNodeTransform) {
    Model_Portal_Entry entry;
    entry.normal = {1, 0, 0};
    entry.distance = 0.5f;
    entry.point = {0.5f, 0, 1};
    entry.radius = 1.5f;
    entry.corner_count = 4;
    const Vector3D corners[4] = {{0.5f, -1, 0}, {0.5f, 1, 0}, {0.5f, 1, 2}, {0.5f, -1, 2}};
    // A quarter turn about z and a move: node x goes to world y.
    const Matrix3D turn = Matrix3D::Rotation_Z(PI / 2);
    const Vector3D at(10, 20, 3);
    const int live = Polygon_Copy_Pool().Live_Count();
    WorldPolygon* p = Make_Portal_Instance(entry, corners, at, turn, 0x12345678);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Polygon_Copy_Pool().Live_Count(), live + 1);
    EXPECT_TRUE(p->flags & WPOLY_POOLED);
    EXPECT_TRUE(p->flags & WPOLY_RENDER_FACE);
    EXPECT_EQ(p->own_color, 0x345678u);
    ASSERT_EQ(p->vertex_count, 4);
    Expect_Near(p->plane->normal, {0, 1, 0});
    EXPECT_NEAR(p->plane->distance, 20.5f, 1e-4f);
    Expect_Near(p->vertices[0]->position, {11, 20.5f, 3});
    Expect_Near(p->vertices[2]->position, {9, 20.5f, 5});
    Expect_Near(p->sphere.center, {10, 20.5f, 4});
    EXPECT_FLOAT_EQ(p->sphere.radius, 1.5f);
    // Every corner lies on the plane; the mapping spans the corners once each way.
    for (int i = 0; i < 4; ++i) {
        const Vector3D& v = p->vertices[i]->position;
        EXPECT_NEAR(p->plane->normal.Dot(v) - p->plane->distance, 0, 1e-4f);
    }
    const PolygonTextureMapping& m = *p->mapping;
    auto uv = [&](int i) {
        const Vector3D& v = p->vertices[i]->position;
        return std::pair{m.u_axis.Dot(v) + m.u_offset, m.v_axis.Dot(v) + m.v_offset};
    };
    EXPECT_NEAR(uv(0).first, 0, 1e-4f);
    EXPECT_NEAR(uv(1).first, 1, 1e-4f);
    EXPECT_NEAR(std::fabs(uv(2).second - uv(1).second), 1, 1e-4f);
    DArray<WorldPolygon*> list{4u};
    list.Append(p);
    Clear_Hit_List(list);
    EXPECT_EQ(Polygon_Copy_Pool().Live_Count(), live);
}

TEST(Scene_Entity_Portals, SurfaceColourFollowsLightingAndTint) {
    struct Case {
        const char* name;
        bool tinted;
        uint8_t tint[3], light[3];
        uint32_t color;
    };
    const Case cases[] = {
        {"full light", false, {0, 0, 0}, {255, 255, 255}, 0xE5E5E5},
        {"untinted ignores the tint", false, {10, 20, 30}, {100, 0, 255}, 0x5A00E5},
        // Single precision: 255 x 200 x 0.0035294117 comes to 180.
        {"tinted", true, {128, 255, 0}, {200, 200, 200}, 0x5AB400},
        {"tinted white", true, {255, 255, 255}, {255, 255, 255}, 0xE5E5E5},
        {"dark", true, {255, 255, 255}, {0, 1, 2}, 0x000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scene_Entity_Portal_Color(c.tinted, c.tint, c.light), c.color);
    }
}

class Scene_Entity_Portals_City : public ::testing::Test {
  protected:
    void SetUp() override {
        root.Write_File("data/models/mirror.tkm", writers::Tkm_Bytes(Mirror()));
        root.Write_File("data/models/aside.tkm", writers::Tkm_Bytes(Mirror_Sphere_Aside()));
        root.Write_File("data/models/transform.tkm", writers::Tkm_Bytes(Transform_Panel()));
    }
    void TearDown() override { Scene_Disable_PVS = saved_pvs; }

    // A frame of the street pose with the model standing `distance` ahead and `side` to the
    // left, its mirror turned `turn` from facing the camera.
    Frame_Counts Frame_With(Scene_City& city, Model_Services_Scope& services, const char* file,
                            float distance, float side, float turn) {
        CModel* model = services.library.GetModel((std::string("Data\\Models\\") + file).c_str());
        EXPECT_NE(model, nullptr);
        Vector3D at = Street_Point(distance, side);
        at.z = 0;
        const Matrix3D o = Matrix3D::Rotation_Z(STREET_DAY.heading + PI + turn);
        auto* entity = new Model_Entity_class(nullptr, "mirror", city.storage->Root_Space(), 0, &at,
                                              &o, model, 10, 0);
        const int live = Polygon_Copy_Pool().Live_Count();
        city.Frame(STREET_DAY);
        Frame_Counts counts;
        counts.live_after = Polygon_Copy_Pool().Live_Count() - live;
        city.End_Frame();
        for (const Scene_Walk_Statistics& w : city.renderer->Walks())
            if (w.depth == 0)
                counts.near += w.portals_near, counts.far += w.portals_far,
                    counts.opened += w.portals_opened;
        delete entity;
        return counts;
    }

    test::Temp_Data_Root root;
    uint8_t saved_pvs = Scene_Disable_PVS;
};

TEST_F(Scene_Entity_Portals_City, FacingAndSphereDecideWhichMirrorsAreGathered) {
    Model_Services_Scope services;
    Scene_City city(root.Path(), 160, 120);
    city.Frame(STREET_DAY);
    city.End_Frame();
    int base_near = 0, base_far = 0, base_opened = 0;
    for (const Scene_Walk_Statistics& w : city.renderer->Walks())
        if (w.depth == 0)
            base_near += w.portals_near, base_far += w.portals_far, base_opened += w.portals_opened;
    struct Case {
        const char* name;
        const char* file;
        float distance, side, turn;
        bool span_buffer;
        int near, far, opened;
    };
    const Case cases[] = {
        {"facing, near", "mirror.tkm", 5, 0, 0.3f, true, 1, 0, 1},
        {"turned away", "mirror.tkm", 5, 0, PI, true, 0, 0, 0},
        {"edge on, camera behind the plane", "mirror.tkm", 5, 0, PI / 2 + 0.2f, true, 0, 0, 0},
        {"facing, beyond the opening distance", "mirror.tkm", 25, 4, 0, true, 0, 1, 0},
        {"sphere off the screen", "aside.tkm", 5, 0, 0, true, 0, 0, 0},
        {"sphere off the screen, no span buffer", "aside.tkm", 5, 0, 0, false, 1, 0, 1},
        // No record names a space to lead into: only the surface shows.
        {"transform portal without a target", "transform.tkm", 5, 0, 0, true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene_Disable_PVS = c.span_buffer ? 0 : 1;
        const Frame_Counts counts = Frame_With(city, services, c.file, c.distance, c.side, c.turn);
        EXPECT_EQ(counts.near - base_near, c.near);
        EXPECT_EQ(counts.far - base_far, c.far);
        EXPECT_EQ(counts.opened - base_opened, c.opened);
        // The frame's instance polygons are gone when the frame ends.
        EXPECT_EQ(counts.live_after, 0);
    }
}

TEST(Scene_Entity_Portals_Golden, StreetSeenInAMirrorPanel) {
    test::Temp_Data_Root root;
    root.Write_File("data/models/mirror.tkm", writers::Tkm_Bytes(Mirror(200, 200, 2.0f)));
    Model_Services_Scope services;
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    CModel* model = services.library.GetModel("Data\\Models\\mirror.tkm");
    ASSERT_NE(model, nullptr);
    // The writer stores one normal for every face and corner: the library makes them anew.
    model->Geometry(0)->BuildNormalLists(model, 0);
    model->Geometry(0)->RebuildVertexNormals(model, 0);
    Vector3D at = Street_Point(6, 0.5f);
    at.z = 0;
    const Matrix3D o = Matrix3D::Rotation_Z(STREET_DAY.heading + PI + 0.35f);
    auto* entity = new Model_Entity_class(nullptr, "mirror", city.storage->Root_Space(), 0, &at, &o,
                                          model, 10, 0);
    city.Frame(STREET_DAY);
    city.End_Frame();
    Mesh_Pipeline().stats = Mesh_Statistics();
    city.Frame(STREET_DAY);
    // The panel's own faces drew besides its mirror.
    EXPECT_GT(Mesh_Pipeline().stats.triangles, 0);
    const gpu_test::Image image = gpu_test::Read_Color(*city.device->Gpu());
    const std::string walks = Format_Walk_Statistics(city.renderer->Walks());
    city.End_Frame();
    delete entity;
    render_test::Expect_Render_Golden(image, "scene_street_mirror", Scene_Golden_Dir());
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "scene_street_mirror.txt"), walks);
}
