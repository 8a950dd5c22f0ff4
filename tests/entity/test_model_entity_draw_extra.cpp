// Model entity drawing beyond the world pass: a model fitted into a screen rectangle (golden
// image of the writer's box), one part alone, a part's screen bounds, four-corner parts, the
// marks on parts and their fading, labels, and the lights of light parts after a move.
#include "entity/entity_fixture.h"
#include "mesh/mesh_draw_fixture.h"
#include "model/body_desc.h"
#include "model/model_library.h"
#include "render/frame_view.h"
#include "world/dynamic_light_manager.h"
#include "world/light_entity.h"
#include "world/light_source.h"
#include "writers/model_writer.h"

#include <cmath>

namespace {

using entfix::Near;

class Entity_Draw_Extra : public entfix::Entity_Test {
  protected:
    void SetUp() override {
        Entity_Test::SetUp();
        saved_day = Settings().IsDay;
        saved_labels = Settings().DrawModelLabels;
        saved_shadows = Settings().Shadows;
        saved_shadow_distance = Settings().ShadowDistance;
        saved_view = Frame_View;
        saved_hooks = Model_Draw_Services();
        saved_holder = Make_Light_Holder;
        pipeline = std::make_unique<mesh_test::Pipeline_Device>(64, 64);
        pipeline->D().Begin_Scene(); // a black screen with a clear depth buffer
        Settings().IsDay = 1;
    }
    void TearDown() override {
        kernel.reset();  // the entities and their lights go first
        library.reset(); // then the models they showed
        Light_Links_Reset();
        pipeline.reset();
        Entity_Test::TearDown();
        Settings().IsDay = saved_day;
        Settings().DrawModelLabels = saved_labels;
        Settings().Shadows = saved_shadows;
        Settings().ShadowDistance = saved_shadow_distance;
        Frame_View = saved_view;
        Model_Draw_Services() = saved_hooks;
        Make_Light_Holder = saved_holder;
    }
    Model_Entity_class* Make(CModel* m, const Vector3D& at = {},
                             const Matrix3D& orientation = Matrix3D::Identity()) {
        auto* e = new entfix::Counting_Entity("prop", world.get(), m, &at, &orientation);
        kernel->Add_Execute(e);
        // Parts without bodies are shown all the same.
        for (int i = 0; i < m->Node_Count(); ++i)
            if (m->Geometry(uint16_t(i)))
                m->Set_Node_Flags(uint16_t(i), m->Node_Flags(uint16_t(i)) | NODE_VISIBLE);
        return e;
    }
    // A model of the quad (-1, -1)..(1, 1) in the plane z = 0 facing a camera at -z, drawn with
    // texture handle 1; `extra` more parts of `points` corners each follow it.
    CModel* Quad_Model(int extra = 0, int points = 4) {
        CModel* m = Keep(std::make_unique<CModel>());
        mesh_test::Test_Mesh quad;
        quad.points = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        quad.triangles = {{{0, 2, 1}}, {{0, 3, 2}}};
        quad.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        mesh_test::Install(*m, quad);
        for (int i = 0; i < extra; ++i) {
            mesh_test::Test_Mesh part;
            part.points = {{-0.5f, -0.5f, -0.5f},
                           {0.5f, -0.5f, -0.5f},
                           {0.5f, 0.5f, -0.5f},
                           {-0.5f, 0.5f, -0.5f},
                           {0, 0.8f, -0.5f}};
            part.points.resize(size_t(points));
            part.triangles = {{{0, 2, 1}}};
            if (points >= 4)
                part.triangles.push_back({{0, 3, 2}});
            if (points >= 5)
                part.triangles.push_back({{3, 4, 2}});
            mesh_test::Install(*m, part);
        }
        auto* ref = new CTextureRef();
        ref->handle = 1;
        m->textures->Add(ref);
        m->radius = 1.5f;
        return m;
    }
    // Every model texture handle is the white test texture.
    void Textures_White() {
        Model_Draw_Services().texture_of = [](uint32_t) { return render_test::Handle(white); };
    }
    static inline render_test::Test_Texture white;

    uint8_t saved_day = 0, saved_labels = 0;
    int32_t saved_shadows = 0;
    float saved_shadow_distance = 0;
    Frame_View_Distances saved_view;
    Model_Draw_Hooks saved_hooks;
    Light_Holder_Factory saved_holder = nullptr;
    std::unique_ptr<mesh_test::Pipeline_Device> pipeline;
    std::unique_ptr<CModelLibrary> library;
};

// ---- into a rectangle ----

TEST_F(Entity_Draw_Extra, WriterBoxDrawnIntoARectangleGolden) {
    test::Temp_Data_Root& root = pipeline->fixture.root;
    writers::Tkm_Model box = writers::Box_Prop();
    box.nodes[0].element_flags |= MESH_ELEMENT_LIT;
    root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    root.Write_File("data/models/box.tkm", writers::Tkm_Bytes(box));
    library = std::make_unique<CModelLibrary>();
    CModel* m = library->GetModel("box.tkm");
    ASSERT_NE(m, nullptr);
    ASSERT_GT(m->radius, 0.0f);
    m->flags |= MODEL_LIT;
    Textures_White();
    static int shadows;
    shadows = 0;
    Model_Draw_Services().update_shadow = [](Model_Entity_class&) { ++shadows; };
    Settings().Shadows = 1;
    Settings().ShadowDistance = 1e6f;
    // Far fog that would hide the model were it not switched off.
    pipeline->D().Set_Fog(3, 0.5f, 1.0f, 0xFF0000);
    const float fog_before = pipeline->D().fog_inverse_start;

    // A carried item, far away in its world: drawn into the rectangle all the same.
    const Vector3D far_away(500, 700, 0);
    Model_Entity_class* e = Make(m, far_away);
    e->fields.flags = (e->fields.flags & ~ENTITY_DRAWN) | ENTITY_PASSIVE;
    e->static_light[0] = 7;
    const Camera_State before = pipeline->D().Camera();
    const int planes_before = pipeline->D().Active_Plane_Count();
    const Plane3D plane_before = pipeline->D().Active_World_Plane(0);

    const float rect[4] = {8, 16, 40, 48};
    Matrix3D turn;
    Matrix3D::Multiply(turn, Matrix3D::Rotation_Z(0.6f), Matrix3D::Rotation_X(0.5f));
    Mesh_Pipeline().stats = Mesh_Statistics();
    e->DrawInRect(rect, turn, Sphere3D({0, 0, 0}, m->radius));
    EXPECT_GT(Mesh_Pipeline().stats.triangles, 0);

    // The rectangle's fixed light: sums 100 and one white light from the camera.
    const Model_Draw_State& s = Model_Draw_Frame();
    EXPECT_FALSE(s.in_rect);
    EXPECT_EQ(s.sums[0], 100);
    EXPECT_EQ(s.sums[2], 100);
    ASSERT_EQ(s.light_count, 1);
    EXPECT_FLOAT_EQ(s.lights[0].color[1], 255.0f);
    Vector3D to_camera = -s.camera_relative.Normalized();
    to_camera.Rotate_Inverse(turn);
    EXPECT_TRUE(Near(s.lights[0].direction, to_camera, 1e-4f));
    EXPECT_EQ(s.transparency, 255); // not fogged
    // Neither marked drawn, nor shadowed, nor relit in its world.
    EXPECT_FALSE(e->fields.flags & ENTITY_DRAWN);
    EXPECT_EQ(shadows, 0);
    EXPECT_EQ(e->static_light[0], 7);

    // Viewport, camera, clip planes and fog as they were.
    const Camera_State& after = pipeline->D().Camera();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.center_x, before.center_x);
    EXPECT_EQ(after.focal, before.focal);
    EXPECT_TRUE(Near(after.position, before.position));
    EXPECT_TRUE(Near(after.view.Row(2), before.view.Row(2)));
    EXPECT_EQ(pipeline->D().Active_Plane_Count(), planes_before);
    EXPECT_TRUE(Near(pipeline->D().Active_World_Plane(0).normal, plane_before.normal));
    EXPECT_EQ(pipeline->D().frame_left, 0.0f);
    EXPECT_EQ(pipeline->D().frame_right, 64.0f);
    EXPECT_EQ(pipeline->D().fog_inverse_start, fog_before);

    // Nothing outside the rectangle.
    const gpu_test::Image picture = pipeline->fixture.Picture();
    int inside = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const bool in = x >= 8 && x < 40 && y >= 16 && y < 48;
            if (!in)
                EXPECT_EQ(picture.At(x, y) & 0xFFFFFF, 0u) << x << ", " << y;
            else if (picture.At(x, y) & 0xFFFFFF)
                ++inside;
        }
    EXPECT_GT(inside, 200);
    render_test::Expect_Render_Golden(picture, "model_entity_rect",
                                      std::filesystem::path(__FILE__).parent_path() / "golden");
}

TEST_F(Entity_Draw_Extra, RectangleCameraStandsWhereTheBoundsFit) {
    // Screen 64 x 64 with tan(fov) = 0.5: in a rectangle F = its larger side, so
    // k = smaller side / (2 x larger side) and the distance is r sqrt((k^2 + 1) / k^2).
    struct Case {
        float rect[4];
        Vector3D center;
        float radius;
    };
    const Case cases[] = {
        {{0, 0, 32, 32}, {0, 0, 0}, 1.0f},      // k = 0.5: distance sqrt(5)
        {{10, 4, 58, 28}, {0, 0, 0}, 2.0f},     // k = 0.25
        {{20, 10, 40, 50}, {0.5f, 0, 1}, 1.0f}, // off-centre bounds
    };
    CModel* m = Quad_Model();
    Model_Entity_class* e = Make(m, {3, 3, 3});
    const Matrix3D turn = Matrix3D::Rotation_Z(0.3f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect[2]);
        const float w = c.rect[2] - c.rect[0], h = c.rect[3] - c.rect[1];
        const float k = std::min(w, h) / (2 * std::max(w, h));
        const float expected = c.radius * std::sqrt((k * k + 1) / (k * k));
        e->DrawInRect(c.rect, turn, Sphere3D(c.center, c.radius));
        // The camera looks along +y at the turned bounds centre from that distance.
        Vector3D center = c.center;
        center.Rotate(turn);
        const Vector3D camera = center - Vector3D(0, 1, 0) * expected;
        EXPECT_TRUE(Near(Model_Draw_Frame().camera_relative, -camera, 1e-3f));
    }
}

TEST_F(Entity_Draw_Extra, RectangleIsNotCutByTheSceneClipPlanes) {
    // The world pass left one plane that keeps only what lies beyond x = 100 (a portal's, say):
    // the rectangle has its own, and the scene's plane is back afterwards.
    const Plane3D far_side{{-1, 0, 0}, -100};
    pipeline->D().Set_Clip_Planes(1, &far_side, nullptr, nullptr);
    CModel* m = Quad_Model();
    Textures_White();
    Model_Entity_class* e = Make(m);
    Mesh_Pipeline().stats = Mesh_Statistics();
    const float rect[4] = {0, 0, 32, 32};
    e->DrawInRect(rect, Matrix3D::Rotation_X(float(-MATH_PI / 2)), Sphere3D({0, 0, 0}, 1.5f));
    EXPECT_EQ(Mesh_Pipeline().stats.triangles, 2);
    ASSERT_EQ(pipeline->D().Active_Plane_Count(), 1);
    EXPECT_TRUE(Near(pipeline->D().Active_World_Plane(0).normal, far_side.normal));
}

TEST_F(Entity_Draw_Extra, EmptyRectangleDrawsNothing) {
    CModel* m = Quad_Model();
    Textures_White();
    Model_Entity_class* e = Make(m);
    const float rects[][4] = {{10, 10, 10, 20}, {10, 20, 30, 5}};
    for (const auto& rect : rects) {
        Mesh_Pipeline().stats = Mesh_Statistics();
        e->DrawInRect(rect, Matrix3D::Identity(), Sphere3D({0, 0, 0}, 1));
        EXPECT_EQ(Mesh_Pipeline().stats.triangles, 0);
    }
}

// ---- one part, part bounds ----

TEST_F(Entity_Draw_Extra, DrawPartDrawsThatPartOnly) {
    CModel* m = Quad_Model(2, 5); // parts: 2, 3 and 3 triangles
    Textures_White();
    Model_Entity_class* e = Make(m);
    struct Case {
        int part, triangles;
    };
    const Case cases[] = {{0, 2}, {1, 3}, {2, 3}, {7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        Mesh_Pipeline().stats = Mesh_Statistics();
        e->DrawPart(uint16_t(c.part));
        EXPECT_EQ(Mesh_Pipeline().stats.triangles, c.triangles);
        EXPECT_EQ(Model_Draw_Frame().only_part, -1);
    }
    Mesh_Pipeline().stats = Mesh_Statistics();
    ASSERT_TRUE(e->Draw(nullptr));
    EXPECT_EQ(Mesh_Pipeline().stats.triangles, 8);
}

TEST_F(Entity_Draw_Extra, ProjectBoundsGivesTheScreenRectangleOfAPart) {
    // Camera at (0, 0, -5) looking at the origin, F = 64, centre (32, 32): a half extent of h
    // at depth 5 covers 64 h / 5 pixels each side.
    CModel* m = Quad_Model(1);
    auto* element = m->Geometry(0);
    element->box = OrientedBox3D{{0, 0, 0}, {1, 0.5f, 0}, Matrix3D::Identity()};
    Model_Entity_class* e = Make(m);
    // An object transform another draw left does not move the rectangle.
    pipeline->D().Set_Object_Transform({3, 1, 0}, Matrix3D::Rotation_X(0.7f));
    float rect[4];
    ASSERT_TRUE(e->ProjectBounds(0, rect));
    EXPECT_NEAR(rect[2] - rect[0], 2 * 12.8f, 1e-3f);
    EXPECT_NEAR(rect[3] - rect[1], 2 * 6.4f, 1e-3f);
    EXPECT_NEAR((rect[0] + rect[2]) / 2, 32, 1e-3f);
    EXPECT_NEAR((rect[1] + rect[3]) / 2, 32, 1e-3f);

    // Moved 1 to the side and turned a quarter about z: the box turns with the entity.
    e->fields.position = {1, 0, 0};
    e->fields.orientation = Matrix3D::Rotation_Z(float(MATH_PI / 2));
    ASSERT_TRUE(e->ProjectBounds(0, rect));
    EXPECT_NEAR(rect[2] - rect[0], 2 * 6.4f, 1e-3f);
    EXPECT_NEAR(rect[3] - rect[1], 2 * 12.8f, 1e-3f);
    EXPECT_NEAR(std::fabs((rect[0] + rect[2]) / 2 - 32), 12.8f, 1e-3f);

    // Behind the camera, a part without geometry, a missing part: no rectangle.
    e->fields.position = {0, 0, -10};
    EXPECT_FALSE(e->ProjectBounds(0, rect));
    e->fields.position = {0, 0, 0};
    m->AddNode(new CModelNode(NODE_KIND_DYNAMIC_LIGHT), 0);
    EXPECT_FALSE(e->ProjectBounds(2, rect));
    EXPECT_FALSE(e->ProjectBounds(40, rect));
}

// ---- four-corner parts ----

TEST_F(Entity_Draw_Extra, FourCornerPartsAreStoredAsQuads) {
    struct Case {
        int points;
        int stored;
    };
    const Case cases[] = {{4, 1}, {3, 0}, {5, 0}};
    Textures_White();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        CModel* m = Quad_Model(1, c.points);
        auto* hull = new CBodyDesc();
        hull->hull_flags |= 0x4; // a four-corner part
        m->SetNodeHull(1, hull, true);
        Model_Entity_class* e = Make(m);
        const int stored = pipeline->D().Stored_Polygon_Count();
        Mesh_Pipeline().stats = Mesh_Statistics();
        ASSERT_TRUE(e->Draw(nullptr));
        EXPECT_EQ(Mesh_Pipeline().stats.triangles, 2); // only the plain part as a mesh
        EXPECT_EQ(pipeline->D().Stored_Polygon_Count() - stored, c.stored);
        EXPECT_TRUE(Model_Draw_Frame().quads.empty());
    }
}

TEST_F(Entity_Draw_Extra, QuadPartDrawnFadedWithTheModelGolden) {
    CModel* m = Quad_Model(1, 4);
    auto* hull = new CBodyDesc();
    hull->hull_flags |= 0x4;
    m->SetNodeHull(1, hull, true);
    m->flags |= MODEL_LIT; // lit by the world's daylight
    // Only the quad is shown: the plain part is hidden.
    Model_Draw_Services().texture_of = [](uint32_t handle) {
        return handle == 2 ? render_test::Handle(white) : nullptr;
    };
    m->textures->entries[0]->handle = 2;
    Model_Entity_class* e = Make(m, {0.3f, 0.2f, 0}, Matrix3D::Rotation_Z(0.3f));
    m->Set_Node_Flags(0, m->Node_Flags(0) & ~NODE_VISIBLE);
    e->tint[3] = 128;
    ASSERT_TRUE(e->Draw(nullptr));
    pipeline->D().Draw_Sorted_Polygons(nullptr);
    const gpu_test::Image picture = pipeline->fixture.Picture();
    // Half opaque over black: the lit colour (0.6 x 255) at about half strength.
    const uint32_t middle = picture.At(34, 30) & 0xFF;
    EXPECT_NEAR(double(middle), 153 * 128 / 255.0, 2.0);
    render_test::Expect_Render_Golden(picture, "model_entity_quad_part",
                                      std::filesystem::path(__FILE__).parent_path() / "golden");
}

// ---- marks and labels ----

std::vector<Model_Part_Mark> Marks;
const std::vector<Model_Part_Mark>* Marks_Of(const CModel&, uint16_t part) {
    return part == 0 ? &Marks : nullptr;
}
// A square mark of half size 0.25 around the quad's centre on its first triangle, whose
// corners are p0 = (-1, -1), p1 = (1, 1), p2 = (1, -1): (x, y) = p0 + s (p1 - p0) + t (p2 - p0).
Model_Part_Mark Centre_Mark(float radius) {
    Model_Part_Mark mark;
    mark.triangle = 0;
    mark.corner_count = 4;
    const float xy[4][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}, {0.25f, 0.25f}, {-0.25f, 0.25f}};
    for (int i = 0; i < 4; ++i) {
        mark.s[i] = (xy[i][1] + 1) / 2;
        mark.t[i] = (xy[i][0] - xy[i][1]) / 2;
    }
    mark.radius = radius;
    return mark;
}

TEST_F(Entity_Draw_Extra, MarksFadeWithDistancePartOpacityAndFog) {
    // The entity at depth 5. A mark fades as world decals do: fully shown up to 70 % of 125 x
    // its radius, then down to nothing at that distance; the part's opacity byte o leaves
    // 1 - o x 0.8 / 255 of it. White untextured marks over black show their alpha.
    struct Case {
        const char* name;
        float radius;
        uint8_t part_opacity;
        bool turned_away, two_sided, marks_flag, fog;
        int expected;
    };
    const Case cases[] = {
        {"near and opaque", 0.1f, 0, false, false, true, false, 255},
        {"part fully faded", 0.1f, 255, false, false, true, false, 51},
        {"part half faded", 0.1f, 128, false, false, true, false, 153},
        {"within the fade", 0.05f, 0, false, false, true, false, 170},
        {"beyond its reach", 0.02f, 0, false, false, true, false, 0},
        {"facing away", 0.1f, 0, true, false, true, false, 0},
        {"two-sided, facing away", 0.1f, 0, true, true, true, false, 255},
        {"no marks flag", 0.1f, 0, false, false, false, false, 0},
        {"fogged to a quarter", 0.1f, 0, false, false, true, true, 64},
    };
    Model_Draw_Services().part_marks = Marks_Of;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pipeline->D().Begin_Scene();
        pipeline->D().Set_Fog(c.fog ? 1 : 0, 2.0f, 10.0f, 0x808080);
        CModel* m = Quad_Model(); // its own triangles have no texture: only marks show
        m->Node(0)->opacity = c.part_opacity;
        Mesh_Triangle first = m->Geometry(0)->Triangle(0);
        if (c.two_sided)
            first.link |= 0x8000;
        m->Geometry(0)->Set_Triangle(0, first);
        Marks = {Centre_Mark(c.radius)};
        const Matrix3D turn =
            c.turned_away ? Matrix3D::Rotation_Y(float(MATH_PI)) : Matrix3D::Identity();
        Model_Entity_class* e = Make(m, {0, 0, 0}, turn);
        e->fields.flags |= ENTITY_ANY_SIZE;
        if (c.marks_flag)
            e->model_flags |= ENTITY_MODEL_MARKS;
        ASSERT_TRUE(e->Draw(nullptr));
        const gpu_test::Image picture = pipeline->fixture.Picture();
        EXPECT_NEAR(double(picture.At(32, 32) & 0xFF), c.expected, 1.5);
        // The mark covers its square only (a half size of 0.25 at depth 5 is 3.2 pixels).
        EXPECT_EQ(picture.At(32, 40) & 0xFFFFFF, 0u);
    }
}

TEST_F(Entity_Draw_Extra, LabelShownWhileTheSettingIsOn) {
    static Model_Entity_class* shown;
    static int count;
    shown = nullptr, count = 0;
    Model_Draw_Services().show_label = [](Model_Entity_class& entity) {
        shown = &entity;
        ++count;
    };
    Model_Entity_class* e = Make(Quad_Model());
    Settings().DrawModelLabels = 0;
    ASSERT_TRUE(e->Draw(nullptr));
    EXPECT_EQ(count, 0);
    Settings().DrawModelLabels = 1;
    ASSERT_TRUE(e->Draw(nullptr));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(shown, e);
}

// ---- lights after a move ----

using entfix::Light_Model;
using entfix::Light_Part;

TEST_F(Entity_Draw_Extra, LightsFollowTheirPartsAfterAMove) {
    // Parts 1 to 3 (node 0 is the body): an omni of its own, a spot and a plane of group 1.
    const std::vector<Light_Part> parts = {
        {{1, 0, 0}, 0, 0},
        {{0, 2, 0}, anim::LIGHT_FLAG_SPOT, 1},
        {{0, 3, 0}, anim::LIGHT_FLAG_PLANE, 1},
    };
    struct Case {
        const char* name;
        uint32_t entity_flags;
        uint32_t part_flags; // added to every part
        bool follows;
    };
    const Case cases[] = {
        {"moved", ENTITY_MOVED, 0, true},
        {"awake", ENTITY_AWAKE, 0, true},
        {"still", 0, 0, false},
        {"still, colour changed", 0, anim::LIGHT_FLAG_COLOUR_CHANGED, true},
        {"still, shape changed", 0, anim::LIGHT_FLAG_SHAPE_CHANGED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModel* m = Light_Model(Keep(entfix::Make_Model()), parts);
        Model_Entity_class* e = Make(m, {10, 0, 0});
        e->ComputeStaticLighting();
        ASSERT_EQ(e->light_parts.size(), 3u);
        auto light_of = [&](int k) {
            return static_cast<Light_class*>(m->Node(uint16_t(1 + k))->GetDynamicLight());
        };
        ASSERT_TRUE(light_of(0) && light_of(1) && light_of(2));
        for (int k = 0; k < 3; ++k) {
            auto* part = static_cast<CDynamicLightSource*>(m->Node(uint16_t(1 + k))->element);
            part->light_flags |= c.part_flags;
            part->red = 10, part->range = 6;
        }
        const Vector3D old_spot = light_of(1)->Position;

        const Matrix3D quarter = Matrix3D::Rotation_Z(float(MATH_PI / 2));
        e->fields.position = {0, 20, 0};
        e->fields.orientation = quarter;
        e->fields.flags = (e->fields.flags & ~(ENTITY_MOVED | ENTITY_AWAKE)) | c.entity_flags;
        e->UpdateLightsAfterMove(false);

        if (!c.follows) {
            EXPECT_TRUE(Near(light_of(1)->Position, old_spot));
            EXPECT_FLOAT_EQ(light_of(0)->Red, 200.0f);
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            Vector3D at = parts[size_t(k)].at;
            at.Rotate(quarter);
            EXPECT_TRUE(Near(light_of(k)->Position, at + Vector3D(0, 20, 0))) << k;
            EXPECT_FLOAT_EQ(light_of(k)->Red, 10.0f);
            EXPECT_FLOAT_EQ(light_of(k)->Range, 6.0f);
        }
        Vector3D axis(0, 0, -1);
        axis.Rotate(quarter);
        EXPECT_TRUE(Near(static_cast<Spot_Light_class*>(light_of(1))->Direction, axis));
        // The plane's rectangle turned with the part.
        Vector3D u(1, 0, 0);
        u.Rotate(quarter);
        EXPECT_TRUE(Near(static_cast<Plane_Light_class*>(light_of(2))->Frame.Column(0), u));
        // The group's light entity moved to hold its lights again.
        auto* group = dynamic_cast<Light_Entity_class*>(light_of(1)->Entity);
        ASSERT_NE(group, nullptr);
        EXPECT_LT((group->Sphere().center - Vector3D(0, 20, 0)).Length(), 4.0f);
    }
}

// The world as the dynamic light manager sees it: one space, and the boxes it queries.
struct Recording_Scene : Dynamic_Light_Scene {
    Space_class* space = nullptr;
    std::vector<Box3D> boxes;
    Space_class* Light_Space(const Light_class&) override { return space; }
    bool Is_World_Root(const Space_class*) override { return true; }
    bool Camera_Position(Vector3D& position) override {
        position = {};
        return true;
    }
    void Query_Polygons(Space_class*, const Box3D& box, Dynamic_Light_Manager_class&) override {
        boxes.push_back(box);
    }
    bool Segment_Clear(Space_class*, const Vector3D&, const Vector3D&) override { return true; }
    Lightmap_Texture_Set* Lightmap_Set(const WorldPolygon&) override { return nullptr; }
    Vector3D Vertex_Normal(const WorldPolygon&, int) override { return {0, 0, 1}; }
    WorldPolygon* Polygon_By_Id(Space_class*, uint32_t) override { return nullptr; }
    Texture_class* Stored_Texture(uint32_t) override { return nullptr; }
};

TEST_F(Entity_Draw_Extra, MovedLightIsRelitWhereItNowIs) {
    const uint8_t saved_managing = Settings().DynamicLightManagingOn;
    Settings().DynamicLightManagingOn = 1;
    auto owned = std::make_unique<Recording_Scene>();
    Recording_Scene* scene = owned.get();
    scene->space = world.get();
    auto* manager = new Dynamic_Light_Manager_class(std::move(owned));
    CModel* m = Light_Model(Keep(entfix::Make_Model()), {{{1, 0, 0}, 0, 0}});
    Model_Entity_class* e = Make(m, {10, 0, 0});
    e->ComputeStaticLighting();
    ASSERT_EQ(e->light_parts.size(), 1u);
    scene->boxes.clear();

    e->fields.position = {0, 20, 0};
    e->fields.flags |= ENTITY_MOVED;
    e->UpdateLightsAfterMove(true);
    // A moved entity's light is relit in full, around the light's new place (1, 20, 0).
    ASSERT_EQ(scene->boxes.size(), 1u);
    const Box3D& box = scene->boxes[0];
    EXPECT_TRUE(Near((box.min + box.max) * 0.5f, Vector3D(1, 20, 0)));
    // Without notice the manager hears nothing.
    e->UpdateLightsAfterMove(false);
    EXPECT_EQ(scene->boxes.size(), 1u);

    // The kernel deletes the manager with the entities; delete it here only if it did not.
    kernel.reset();
    if (Current_Dynamic_Light_Manager == manager)
        delete manager;
    Settings().DynamicLightManagingOn = saved_managing;
}

} // namespace
