// Model entity drawing: the size test and the fade by size and tint, the level of detail, the
// lighting band, the choice of lights and the colour sums, the sun exposure, the lights of light
// parts, and one entity drawn through the mesh pipeline into a golden image.
#include "entity/entity_fixture.h"
#include "entity/entity_replication.h"
#include "kernel/game_application.h"
#include "mesh/mesh_draw_fixture.h"
#include "render/frame_view.h"
#include "world/light_entity.h"
#include "world/light_source.h"

#include <cmath>

namespace {

using entfix::Near;

class Entity_Draw : public entfix::Entity_Test {
  protected:
    void SetUp() override {
        Entity_Test::SetUp();
        saved_settings = {Settings().IsDay, Settings().NoLighting, Settings().Shadows,
                          Settings().ShadowDistance};
        saved_view = Frame_View;
        saved_hooks = Model_Draw_Services();
        saved_holder = Make_Light_Holder;
        saved_reset = Game_Service_Hooks().spatial_reset;
        pipeline = std::make_unique<mesh_test::Pipeline_Device>(64, 64);
    }
    void TearDown() override {
        kernel.reset(); // the entities and their lights go first
        Light_Links_Reset();
        pipeline.reset();
        Entity_Test::TearDown();
        Settings().IsDay = saved_settings.is_day;
        Settings().NoLighting = saved_settings.no_lighting;
        Settings().Shadows = saved_settings.shadows;
        Settings().ShadowDistance = saved_settings.shadow_distance;
        Frame_View = saved_view;
        Model_Draw_Services() = saved_hooks;
        Make_Light_Holder = saved_holder;
        Game_Service_Hooks().spatial_reset = saved_reset;
    }
    // An entity of radius `radius` at `at` whose model has the flag word `model_flags`.
    // `model`: the model to show (null: a new plain body).
    Model_Entity_class* Make(float radius, const Vector3D& at = {}, uint32_t model_flags = 0,
                             const Matrix3D& orientation = Matrix3D::Identity(),
                             CModel* model = nullptr) {
        CModel* m = model ? model : Keep(entfix::Make_Model());
        m->radius = radius;
        m->flags |= model_flags;
        auto* e = new entfix::Counting_Entity("prop", world.get(), m, &at, &orientation);
        kernel->Add_Execute(e);
        return e;
    }
    // The camera at distance d on -z from the origin, looking at it.
    void Camera_At(float d) { pipeline->D().Set_Camera_Look_At({0, 0, -d}, {0, 0, 0}, {0, 1, 0}); }

    // The settings the tests change.
    struct Saved_Settings {
        uint8_t is_day, no_lighting;
        int32_t shadows;
        float shadow_distance;
    } saved_settings{};
    Frame_View_Distances saved_view;
    Model_Draw_Hooks saved_hooks;
    Light_Holder_Factory saved_holder = nullptr;
    void (*saved_reset)() = nullptr;
    std::unique_ptr<mesh_test::Pipeline_Device> pipeline;
};

TEST_F(Entity_Draw, SizeAndTintDecideWhetherAndHowOpaque) {
    // Camera at (0, 0, -5), focal length 64: a model of radius r at distance d shows a projected
    // radius of 64 r / d pixels.
    struct Case {
        const char* name;
        float projected;
        uint32_t flags;
        uint8_t alpha;
        bool drawn;
        float opacity;
        int transparency;
    };
    const Case cases[] = {
        {"large", 16, 0, 255, true, 1.0f, 255},
        {"at 12.5 not faded", 12.5f, 0, 255, true, 1.0f, 255},
        {"10 faded to three quarters", 10, 0, 255, true, 0.75f, 64},
        {"8.5", 8.5f, 0, 255, true, 0.5625f, 112},
        {"7 too small", 7, 0, 255, false, 1.0f, 255},
        {"7 drawn at any size", 7, ENTITY_ANY_SIZE, 255, true, 1.0f, 255},
        {"half transparent tint", 16, 0, 128, true, 128 / 255.0f, 127},
        {"tint and size fade", 10, 0, 128, true, 0.75f * 128 / 255.0f, 159},
        {"invisible tint", 16, 0, 0, false, 1.0f, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model_Entity_class* e = Make(c.projected * 5 / 64, {0, 0, 0});
        e->fields.flags = (e->fields.flags & ~ENTITY_DRAWN) | c.flags;
        e->tint[3] = c.alpha;
        EXPECT_EQ(e->Draw(nullptr), c.drawn);
        const Model_Draw_State& s = Model_Draw_Frame();
        if (c.drawn) {
            EXPECT_NEAR(s.opacity, c.opacity, 1e-4f);
            EXPECT_EQ(s.transparency, c.transparency);
        }
        // Too small: not even marked drawn.
        EXPECT_EQ((e->fields.flags & ENTITY_DRAWN) != 0, c.drawn || c.alpha == 0);
        EXPECT_FLOAT_EQ(s.distance2, 25.0f);
    }
}

TEST_F(Entity_Draw, CarriedEntityIsMarkedButNotDrawn) {
    Model_Entity_class* e = Make(2);
    e->fields.flags = (e->fields.flags & ~ENTITY_DRAWN) | ENTITY_PASSIVE;
    EXPECT_FALSE(e->Draw(nullptr));
    EXPECT_TRUE(e->fields.flags & ENTITY_DRAWN);
}

TEST_F(Entity_Draw, PlacementOverrideMovesAndTurnsTheDraw) {
    const Matrix3D turn = Matrix3D::Rotation_Y(0.5f);
    Model_Entity_class* e = Make(2, {0, 0, 0}, 0, turn);
    Entity_Placement placement{{0, 3, 0}, Matrix3D::Rotation_X(0.25f)};
    ASSERT_TRUE(e->Draw(&placement));
    Matrix3D expected;
    Matrix3D::Multiply(expected, turn, placement.rotation);
    EXPECT_TRUE(Near(Model_Draw_Frame().camera_relative, Vector3D(0, 3, 5)));
    EXPECT_TRUE(Near(Model_Draw_Frame().orientation.Row(0), expected.Row(0)));
    EXPECT_TRUE(Near(Model_Draw_Frame().orientation.Row(2), expected.Row(2)));
}

TEST_F(Entity_Draw, DetailLevelFollowsTheBandsOfTheModel) {
    struct Case {
        float distance;
        float lod_factor;
        bool human_in_car;
        int level;
        float blend;
    };
    const Case cases[] = {
        {3, 1, false, -1, 0},    // before the first band's end and start
        {7, 1, false, -1, 0.4f}, // inside the first band's blend
        {12, 1, false, 0, 0},    // between bands
        {18, 1, false, 0, 0.6f}, // blending into the second
        {58, 1, false, 4, 0.6f}, // the last band
        {70, 1, false, 5, 0},    // beyond every band
        {36, 0.5f, false, 0, 0.6f},
        {3.6f, 1, true, 0, 0.6f}, // a human in a car counts 5 times as far
    };
    Frame_View.human_ratio = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Model_Entity_class* e = Make(1);
        e->fields.flags |= ENTITY_ANY_SIZE;
        e->Model()->detail_table =
            std::make_shared<std::vector<Detail_Band>>(std::vector<Detail_Band>{{5, 10, 0.2f},
                                                                                {15, 20, 0.2f},
                                                                                {25, 30, 0.2f},
                                                                                {35, 40, 0.2f},
                                                                                {45, 50, 0.2f},
                                                                                {55, 60, 0.2f}});
        if (c.human_in_car) {
            Model_Entity_class* car = Make(1);
            e->Set_Type_Bits(uint16_t(e->Type_Bits() | CLASS_HUMAN));
            ASSERT_TRUE(e->AttachTo(car, ENTITY_NO_LINK, true));
        }
        Frame_View.lod_factor = c.lod_factor;
        Camera_At(c.distance);
        ASSERT_TRUE(e->Draw(nullptr));
        EXPECT_EQ(Model_Draw_Frame().level, c.level);
        EXPECT_NEAR(Model_Draw_Frame().blend, c.blend, 1e-4f);
        if (c.human_in_car)
            e->Detach();
    }
}

// Lights of a table around the entity; the entity is lit (model flag MODEL_LIT) at the origin,
// radius 1, turned a quarter about z.
class Entity_Lights : public Entity_Draw {
  protected:
    void SetUp() override {
        Entity_Draw::SetUp();
        Install_Light_Entities();
        Settings().IsDay = 1;
    }
    void TearDown() override {
        lights.clear();
        Entity_Draw::TearDown();
    }
    Omni_Light_class& Add(const Vector3D& at, float range, float r, float g, float b) {
        lights.push_back(
            std::make_unique<Omni_Light_class>(at, world.get(), nullptr, r, g, b, range, 0, false));
        return *lights.back();
    }
    std::vector<std::unique_ptr<Omni_Light_class>> lights;
};

TEST_F(Entity_Lights, StrongestFourAreChosenAndTheStrongestThreeLightTheVertices) {
    // Strength (range - distance + 1) / (range + 0.1) at the unit sphere around the origin.
    Omni_Light_class& a = Add({2, 0, 0}, 10, 40, 0, 0);   // 0.891
    Omni_Light_class& b = Add({0, 6, 0}, 10, 0, 40, 0);   // 0.495
    Omni_Light_class& c = Add({0, 0, 8}, 12, 0, 0, 40);   // 0.413
    Omni_Light_class& d = Add({-4, 0, 0}, 10, 20, 20, 0); // 0.693
    Add({0, -9, 0}, 10, 100, 100, 100);                   // 0.198: the fifth
    Add({40, 0, 0}, 5, 100, 100, 100);                    // out of reach
    const Matrix3D quarter = Matrix3D::Rotation_Z(float(MATH_PI / 2));
    // A sun of its own (no light entity) so that the vertex lights keep their colours.
    Make_Light_Holder = nullptr;
    Directional_Light_class sun({0, 1000, 0}, 255, 255, 255, true);
    Install_Light_Entities();
    Model_Entity_class* e = Make(1, {0, 0, 0}, MODEL_LIT, quarter);
    e->fields.flags |= ENTITY_ANY_SIZE;
    Frame_View.model_fade_start = 40, Frame_View.model_fade_end = 50;
    Camera_At(20);
    ASSERT_TRUE(e->Draw(nullptr));
    const Model_Draw_State& s = Model_Draw_Frame();

    ASSERT_NE(e->lit.receiver, nullptr);
    const Light_Receiver_class& r = *e->lit.receiver;
    ASSERT_EQ(r.Chosen_Count(), 4);
    Omni_Light_class* order[] = {&a, &d, &b, &c};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.Chosen(i), order[i]->Entity) << i;

    // Sums: strength x colour of the four, plus the space's daylight 200 / C (C = 0.6), at most
    // 255; the base colour is C x the sums.
    const float ambient = 200 / 0.6f;
    EXPECT_NEAR(s.sums[0], std::min(255.0f, 0.891f * 40 + 0.693f * 20 + ambient), 1.5f);
    EXPECT_EQ(s.sums[1], 255);
    EXPECT_EQ(s.sums[2], 255);
    EXPECT_EQ(e->static_light[1], 255);
    EXPECT_NEAR(s.ambient[0], 0.6f * s.sums[0], 1e-3f);

    // Vertex lights nearer than the fade band: factor 0.4, directions in the entity's frame.
    EXPECT_NEAR(s.light_factor, 0.4f, 1e-5f);
    ASSERT_EQ(s.light_count, 3);
    const Vector3D expected_dir[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}};
    Omni_Light_class* vertex_order[] = {&a, &d, &b};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.lights[i].source, vertex_order[i]);
        Vector3D dir = expected_dir[i];
        dir.Rotate_Inverse(quarter);
        EXPECT_TRUE(Near(s.lights[i].direction, dir, 1e-3f));
        EXPECT_NEAR(s.lights[i].color[0], vertex_order[i]->Red * 0.4f, 1e-3f);
    }
}

TEST_F(Entity_Lights, ChoiceStandsUntilTheEntityMoves) {
    Omni_Light_class& weak = Add({0, 6, 0}, 10, 40, 0, 0);
    Model_Entity_class* e = Make(1, {0, 0, 0}, MODEL_LIT);
    e->fields.flags |= ENTITY_ANY_SIZE;
    auto draw_frame = [&] {
        Light_Links_Frame_Start();
        ASSERT_TRUE(e->Draw(nullptr));
        ASSERT_NE(e->lit.receiver, nullptr);
    };
    draw_frame();
    draw_frame(); // the move of its construction is taken into account here
    ASSERT_EQ(e->lit.receiver->Chosen_Count(), 1);
    // A light that appears without announcing itself is not looked for while nothing moves.
    Omni_Light_class& strong = Add({2, 0, 0}, 10, 0, 40, 0);
    draw_frame();
    draw_frame();
    ASSERT_EQ(e->lit.receiver->Chosen_Count(), 1);
    EXPECT_EQ(e->lit.receiver->Chosen(0), weak.Entity);
    // Once the entity moved, it looks again.
    e->Set_Position({0.1f, 0, 0}, 1, nullptr);
    draw_frame();
    ASSERT_EQ(e->lit.receiver->Chosen_Count(), 2);
    EXPECT_EQ(e->lit.receiver->Chosen(0), strong.Entity);
}

TEST_F(Entity_Lights, ReceiverSweptByTheFrameStartIsForgottenAndMadeAgain) {
    Add({2, 0, 0}, 10, 40, 0, 0);
    Model_Entity_class* e = Make(1, {0, 0, 0}, MODEL_LIT);
    e->fields.flags |= ENTITY_ANY_SIZE;
    ASSERT_TRUE(e->Draw(nullptr));
    ASSERT_NE(e->lit.receiver, nullptr);
    // Not drawn for a frame: the sweep deletes the receiver and the entity no longer holds it.
    Light_Links_Frame_Start();
    Light_Links_Frame_Start();
    EXPECT_EQ(e->lit.receiver, nullptr);
    EXPECT_EQ(Light_Receiver_Count(), 0);
    ASSERT_TRUE(e->Draw(nullptr));
    ASSERT_NE(e->lit.receiver, nullptr);
    EXPECT_EQ(e->lit.receiver->Chosen_Count(), 1);
}

TEST_F(Entity_Lights, LightFactorFollowsTheFadeBand) {
    Add({2, 0, 0}, 10, 40, 0, 0);
    struct Case {
        float distance, factor;
        int vertex_lights;
    };
    // Nearer than 40: 0.4; inside the band C runs from 0.6 to 0.9; beyond 50 colour sums only.
    const Case cases[] = {{20, 0.4f, 1}, {45, 0.25f, 1}, {60, 0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Model_Entity_class* e = Make(10, {0, 0, 0}, MODEL_LIT);
        Camera_At(c.distance);
        ASSERT_TRUE(e->Draw(nullptr));
        EXPECT_NEAR(Model_Draw_Frame().light_factor, c.factor, 1e-5f);
        EXPECT_EQ(Model_Draw_Frame().light_count, c.vertex_lights);
        EXPECT_GT(Model_Draw_Frame().sums[0], 0);
        e->Sleep();
        Delete_Execute(e);
        Step(0);
    }
}

TEST_F(Entity_Lights, SunExposureWithoutShadeAndItsGradualChange) {
    Model_Entity_class* e = Make(1);
    // No sun: no exposure; the relight flag is used up.
    e->model_flags |= ENTITY_MODEL_RELIGHT;
    e->sun_exposure[0] = 99;
    e->UpdateSunExposure();
    EXPECT_EQ(e->sun_exposure[0], 0);
    EXPECT_FALSE(e->model_flags & ENTITY_MODEL_RELIGHT);

    Make_Light_Holder = nullptr;
    Directional_Light_class sun({0, 1000, 0}, 255, 255, 255, true);
    // Without the relight flag nothing is tested.
    e->UpdateSunExposure();
    EXPECT_EQ(e->sun_exposure[0], 0);
    // The first test takes the open sky at once.
    e->model_flags |= ENTITY_MODEL_RELIGHT;
    e->UpdateSunExposure();
    EXPECT_EQ(e->sun_exposure[0], 255);
    EXPECT_EQ(e->sun_exposure[1], 255);
    EXPECT_TRUE(Near(e->last_exposure_test, e->fields.position));
    // Later tests move towards the target by at most 500 per second of frame time.
    Step(0.1f);
    e->sun_exposure[0] = 100;
    e->model_flags |= ENTITY_MODEL_RELIGHT;
    e->UpdateSunExposure();
    EXPECT_EQ(e->sun_exposure[0], 150);
    // A sun without intensity gives no exposure.
    sun.Intensity = 0;
    e->model_flags |= ENTITY_MODEL_RELIGHT;
    e->UpdateSunExposure();
    EXPECT_EQ(e->sun_exposure[0], 0);
}

TEST_F(Entity_Lights, StaticLightingBuildsTheLightsOfLightParts) {
    const std::vector<entfix::Light_Part> parts = {
        {{1, 0, 0}, 0, 0},                                              // omni, own entity
        {{0, 2, 0}, anim::LIGHT_FLAG_SPOT, 1},                          // spot of group 1
        {{0, 3, 0}, anim::LIGHT_FLAG_PLANE, 1},                         // plane of group 1
        {{0, 0, 4}, anim::LIGHT_FLAG_NIGHT_ONLY, 0},                    // off by day
        {{0, 0, 5}, anim::LIGHT_FLAG_USE_INTENSITY | 0x40000, 0, 0.5f}, // always on, dimmed
    };
    CModel* m = entfix::Light_Model(Keep(entfix::Make_Model()), parts);
    const Matrix3D quarter = Matrix3D::Rotation_Y(float(MATH_PI / 2));
    Model_Entity_class* e = Make(1, {10, 0, 0}, MODEL_LIGHT_PARTS, quarter, m);
    e->ComputeStaticLighting();

    CModel& model = *e->Model();
    const uint16_t first = 1; // node 0 is the body
    ASSERT_EQ(e->light_parts.size(), 4u);
    auto light_of = [&](int k) {
        return static_cast<Light_class*>(model.Node(uint16_t(first + k))->GetDynamicLight());
    };
    EXPECT_EQ(light_of(3), nullptr);
    auto* omni = dynamic_cast<Omni_Light_class*>(light_of(0));
    auto* spot = dynamic_cast<Spot_Light_class*>(light_of(1));
    auto* plane = dynamic_cast<Plane_Light_class*>(light_of(2));
    auto* dimmed = dynamic_cast<Omni_Light_class*>(light_of(4));
    ASSERT_TRUE(omni && spot && plane && dimmed);
    EXPECT_EQ(dynamic_cast<Spot_Light_class*>(light_of(0)), nullptr);

    // Positions: the entity's orientation times the part's translation, plus its position.
    for (int k : {0, 1, 4}) {
        Vector3D at = parts[size_t(k)].at;
        at.Rotate(quarter);
        EXPECT_TRUE(Near(light_of(k)->Position, at + Vector3D(10, 0, 0))) << k;
    }
    Vector3D plane_at = parts[2].at;
    plane_at.Rotate(quarter);
    EXPECT_TRUE(Near(plane->Position, plane_at + Vector3D(10, 0, 0)));

    // The spot points along the part's -z in the world, with half the part's cone.
    Vector3D axis(0, 0, -1);
    axis.Rotate(quarter);
    EXPECT_TRUE(Near(spot->Direction, axis));
    EXPECT_NEAR(spot->Get_Cone_Angle(), 0.5f, 1e-6f);

    // Group 1 shares one light entity; group 0 lights have their own; all are a model's.
    auto entity_of = [](Light_class* l) { return dynamic_cast<Light_Entity_class*>(l->Entity); };
    EXPECT_EQ(entity_of(spot), entity_of(plane));
    EXPECT_NE(entity_of(omni), entity_of(spot));
    EXPECT_NE(entity_of(omni), entity_of(dimmed));
    for (Light_class* l : {static_cast<Light_class*>(omni), static_cast<Light_class*>(spot),
                           static_cast<Light_class*>(dimmed)})
        EXPECT_TRUE(entity_of(l)->Bits & LIGHT_ENTITY_MODEL);

    // Flags and intensity.
    EXPECT_TRUE(dimmed->Flags & LIGHT_ALWAYS_ON);
    EXPECT_FALSE(omni->Flags & (LIGHT_ALWAYS_ON | LIGHT_NIGHT_ONLY | LIGHT_DAY_ONLY));
    EXPECT_FLOAT_EQ(dimmed->Intensity, 0.5f);
    EXPECT_FLOAT_EQ(omni->Intensity, 1.0f);

    // At night the night light is built too, and flagged night only.
    Settings().IsDay = 0;
    e->ComputeStaticLighting();
    ASSERT_EQ(e->light_parts.size(), 5u);
    auto* night = dynamic_cast<Omni_Light_class*>(light_of(3));
    ASSERT_NE(night, nullptr);
    EXPECT_TRUE(night->Flags & LIGHT_NIGHT_ONLY);
    EXPECT_FLOAT_EQ(night->Intensity, 1.0f);
    const int lights_at_night = Live_Entity_Count_Of_Group(ENTITY_TYPE_LIGHT >> 4);

    // Back to day: the night light goes again, with its light entity.
    Settings().IsDay = 1;
    e->ComputeStaticLighting();
    EXPECT_EQ(e->light_parts.size(), 4u);
    EXPECT_EQ(light_of(3), nullptr);
    EXPECT_EQ(Live_Entity_Count_Of_Group(ENTITY_TYPE_LIGHT >> 4), lights_at_night - 1);
}

// A dynamic light that goes with a part cut off lets go of the light its entity made of it
// (Damage_Hooks().drop_light_object, from Install_Behaviour): the light and the entity's
// record of the part are gone, the part stays.
TEST_F(Entity_Lights, ALightPartThatGoesWithAPieceLetsGoOfItsLight) {
    const Model_Damage_Hooks kept_damage = Damage_Hooks();
    const Entity_Replication_Services kept_replication = Replication_Services();
    CModel* m = entfix::Light_Model(Keep(entfix::Make_Model()), {{{1, 0, 0}, 0, 0}});
    Model_Entity_class* e = Make(1, {10, 0, 0}, MODEL_LIGHT_PARTS, Matrix3D::Identity(), m);
    e->ComputeStaticLighting();
    const uint16_t part = 1; // node 0 is the body
    ASSERT_NE(e->Model()->Node(part)->GetDynamicLight(), nullptr);
    ASSERT_EQ(e->light_parts.size(), 1u);
    const int lights = Live_Entity_Count_Of_Group(ENTITY_TYPE_LIGHT >> 4);
    Model_Entity_class::Install_Behaviour();
    ASSERT_NE(Damage_Hooks().drop_light_object, nullptr);
    Damage_Hooks().drop_light_object(*e->Model(), part);
    ASSERT_NE(e->Model()->Node(part), nullptr);
    EXPECT_EQ(e->Model()->Node(part)->GetDynamicLight(), nullptr);
    EXPECT_TRUE(e->light_parts.empty());
    EXPECT_EQ(Live_Entity_Count_Of_Group(ENTITY_TYPE_LIGHT >> 4), lights - 1);
    Damage_Hooks() = kept_damage;
    Replication_Services() = kept_replication;
}

TEST_F(Entity_Draw, StoredEntityHasNoShadow) {
    static int updates;
    updates = 0;
    Model_Draw_Services().update_shadow = [](Model_Entity_class&) { ++updates; };
    Settings().Shadows = 1;
    Settings().ShadowDistance = 50;
    Model_Entity_class* e = Make(2, {0, 0, 0}, MODEL_LIT);
    ASSERT_TRUE(e->Draw(nullptr));
    EXPECT_EQ(updates, 1);
    e->SetStored(true);
    ASSERT_TRUE(e->Draw(nullptr));
    EXPECT_EQ(updates, 1);
    // Beyond the shadow distance, and unlit, neither.
    e->SetStored(false);
    Settings().ShadowDistance = 4;
    ASSERT_TRUE(e->Draw(nullptr));
    Settings().ShadowDistance = 50;
    Settings().NoLighting = 1;
    ASSERT_TRUE(e->Draw(nullptr));
    EXPECT_EQ(updates, 1);
}

TEST_F(Entity_Draw, EntityDrawnThroughTheMeshPipelineGolden) {
    // Two triangles of a quad, turned and tinted, at the middle of a 64 x 64 screen.
    CModel* m = Keep(std::make_unique<CModel>());
    mesh_test::Test_Mesh quad;
    quad.points = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    quad.triangles = {{{0, 2, 1}}, {{0, 3, 2}}};
    quad.element_flags = MESH_ELEMENT_LIT;
    mesh_test::Install(*m, quad);
    m->radius = 1.5f;
    m->flags |= MODEL_LIT; // lit by the world's daylight, tinted orange
    Settings().IsDay = 1;
    auto* ref = new CTextureRef();
    ref->handle = 1;
    m->textures->Add(ref);
    static render_test::Test_Texture white;
    Model_Draw_Services().texture_of = [](uint32_t handle) {
        return handle == 1 ? render_test::Handle(white) : nullptr;
    };
    const Matrix3D turn = Matrix3D::Rotation_Z(0.4f);
    const Vector3D at(0.5f, 0, 0);
    auto* e = new entfix::Counting_Entity("quad", world.get(), m, &at, &turn);
    kernel->Add_Execute(e);
    // The part has no body: shown all the same.
    m->Set_Node_Flags(0, m->Node_Flags(0) | NODE_VISIBLE);
    e->SetColor(255, 128, 0);
    e->tint[3] = 200;
    ASSERT_TRUE(e->Draw(nullptr));
    EXPECT_EQ(Mesh_Pipeline().stats.triangles, 2);
    // Daylight 200 / C (C = 0.6) fills the sums; the base colour is 0.6 x 255, tinted.
    EXPECT_EQ(Model_Draw_Frame().ambient_color, 0x999999u);
    EXPECT_EQ(Model_Draw_Frame().tint_base_color, 0x994D00u);
    render_test::Expect_Render_Golden(pipeline->fixture.Picture(), "model_entity_quad",
                                      std::filesystem::path(__FILE__).parent_path() / "golden");
}

} // namespace
