// The entities of the world pass: their order by draw key, their gathering from the visible
// cells of the demo city (each drawn once per pass, only when in view), and a model entity drawn
// in the street through its own Draw.
#include "scene_city.h"

#include "entity/model_entity.h"
#include "mesh/mesh_draw_fixture.h"
#include "model/model_library.h"
#include "render/texture_manager.h"

#include "scene/scene_pass.h"
#include "space/space.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "world/light_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

using namespace scene_test;

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;

// An entity that counts its draws.
class Counting_Entity : public Space_Entity_class {
  public:
    Counting_Entity(const Sphere3D& sphere, Space_class* space)
        : Space_Entity_class(sphere, space, 32, SENT_IN_LEAVES) {}
    void Draw() override { ++draws; }
    int draws = 0;
};

TEST(Scene_Entity_Sort, HighestDrawKeyFirstWhateverTheStartOrder) {
    const std::vector<std::vector<int>> cases = {
        {},
        {5},
        {1, 2},
        {2, 1},
        {1, 2, 3, 4, 5, 6, 7},
        {7, 6, 5, 4, 3, 2, 1},
        {3, 3, 3, 3},
        {-128, 127, 0, -1, 1, -128, 127},
        {4, 1, 4, 1, 4, 1, 4, 1, 9},
        {10, -5, 3, 3, 8, -5, 0, 10, 2, 7, 1, 1, -100, 50},
    };
    Space_class space(1);
    for (const std::vector<int>& keys : cases) {
        std::vector<std::unique_ptr<Space_Entity_class>> owned;
        std::vector<Space_Entity_class*> list;
        for (int k : keys) {
            owned.push_back(std::make_unique<Space_Entity_class>(&space, 32, SENT_INACTIVE));
            owned.back()->draw_byte = int8_t(k);
            list.push_back(owned.back().get());
        }
        Sort_By_Draw_Key(list);
        std::vector<int> got, want = keys;
        for (Space_Entity_class* e : list)
            got.push_back(uint8_t(e->draw_byte));
        for (int& k : want)
            k = uint8_t(k); // the key byte is read unsigned
        std::sort(want.begin(), want.end(), std::greater<int>());
        EXPECT_EQ(got, want) << "keys starting with " << (keys.empty() ? 0 : keys[0]);
        // Every entity is still there once.
        std::vector<Space_Entity_class*> sorted = list, original;
        for (auto& e : owned)
            original.push_back(e.get());
        std::sort(sorted.begin(), sorted.end());
        std::sort(original.begin(), original.end());
        EXPECT_EQ(sorted, original);
    }
}

class Scene_Entities : public ::testing::Test {
  protected:
    test::Temp_Data_Root root;
};

TEST_F(Scene_Entities, EntityInViewIsDrawnOncePerPassAndOthersNot) {
    struct Case {
        const char* what;
        float distance, side, radius;
        int draws;
    } cases[] = {
        {"in front, small", 8, 0, 0.5f, 1},
        {"in front, over several cells", 10, 0, 25.0f, 1},
        {"behind the camera", -8, 0, 0.5f, 0},
        {"far to the side", 4, 40, 0.5f, 0},
    };
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    for (const Case& c : cases) {
        Counting_Entity entity(Sphere3D(Street_Point(c.distance, c.side), c.radius),
                               city.storage->Root_Space());
        city.Frame(STREET_DAY);
        city.End_Frame();
        EXPECT_EQ(entity.draws, c.draws) << c.what;
        EXPECT_EQ(entity.flags & SCENE_ENTITY_GATHERED, 0u) << c.what;
    }
}

// A box of half size h with a corner per face (so each face keeps its own normal).
mesh_test::Test_Mesh Box_Mesh(float h) {
    mesh_test::Test_Mesh m;
    const Vector3D axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (float sign : {-1.0f, 1.0f}) {
            const Vector3D n = axes[a] * sign, u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
            const uint16_t base = uint16_t(m.points.size());
            const Vector3D corners[4] = {n - u - v, n + u - v, n + u + v, n - u + v};
            for (int c = 0; c < 4; ++c) {
                m.points.push_back(corners[c] * h);
                m.normals.push_back(n);
                m.uv.push_back({float(c == 1 || c == 2), float(c >= 2)});
            }
            // Counter-clockwise seen from outside.
            if (sign > 0)
                m.triangles.push_back({{base, uint16_t(base + 1), uint16_t(base + 2)}}),
                    m.triangles.push_back({{base, uint16_t(base + 2), uint16_t(base + 3)}});
            else
                m.triangles.push_back({{base, uint16_t(base + 2), uint16_t(base + 1)}}),
                    m.triangles.push_back({{base, uint16_t(base + 3), uint16_t(base + 2)}});
        }
    m.element_flags = MESH_ELEMENT_LIT;
    return m;
}

// A model entity (a textured box) standing in the street in front of the street pose.
class Street_Entity_Test : public Scene_Entities {
  protected:
    void SetUp() override {
        saved_hooks = Model_Draw_Services();
        saved_services = Entity_Services();
        saved_shadows = Settings().Shadows;
        saved_distance = Settings().ShadowDistance;
    }
    void TearDown() override {
        Model_Draw_Services() = saved_hooks;
        Entity_Services() = saved_services;
        Settings().Shadows = saved_shadows;
        Settings().ShadowDistance = saved_distance;
    }
    // Whether the box standing in the street was drawn in a frame of the street pose.
    bool Draw_With_Box(Scene_City& city) {
        Texture_class* texture = Use_Brick_Texture();
        std::unique_ptr<CModel> model = Box_Model();
        Vector3D at = Street_Point(7, 0.5f);
        at.z = 0.8f;
        const Matrix3D turn = Matrix3D::Rotation_Z(0.5f);
        auto* entity = new Model_Entity_class(nullptr, "box", city.storage->Root_Space(), 0, &at,
                                              &turn, model.get(), 10, 0);
        entity->fields.flags &= ~ENTITY_DRAWN;
        city.Frame(STREET_DAY);
        city.End_Frame();
        const bool drawn = entity->fields.flags & ENTITY_DRAWN;
        delete entity;
        Current_Texture_Manager->Release_Texture(texture);
        return drawn;
    }
    // The brick texture as the box's texture 1 (released by the caller).
    static Texture_class* Use_Brick_Texture() {
        static Texture_class* texture = nullptr;
        texture = Current_Texture_Manager->Get_Texture("brick.mt", 0);
        Model_Draw_Services().texture_of = [](uint32_t handle) {
            return handle == 1 ? texture : nullptr;
        };
        return texture;
    }
    // A lit box of half size 0.8 with texture 1.
    std::unique_ptr<CModel> Box_Model() const {
        auto model = std::make_unique<CModel>();
        mesh_test::Install(*model, Box_Model_Mesh);
        model->radius = 1.4f;
        model->bounds = Box3D{{-0.8f, -0.8f, -0.8f}, {0.8f, 0.8f, 0.8f}};
        model->flags |= MODEL_LIT;
        if (!model->textures)
            model->textures = new Texture_List;
        auto* ref = new CTextureRef();
        ref->handle = 1;
        model->textures->Add(ref);
        return model;
    }
    const mesh_test::Test_Mesh Box_Model_Mesh = Box_Mesh(0.8f);
    Model_Draw_Hooks saved_hooks;
    Model_Entity_Services saved_services;
    int32_t saved_shadows = 0;
    float saved_distance = 0;
};

// The model entity's range test reaches the renderer's view distance beyond its radius.
TEST_F(Street_Entity_Test, ModelEntityInTheStreetIsDrawnThroughItsDraw) {
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    Settings().Shadows = 0;
    EXPECT_TRUE(Draw_With_Box(city));
}

// The drawn flag means "drawn in this frame": each frame's drawing begins by clearing it on
// what the last frame drew, and on what was made since.
TEST_F(Street_Entity_Test, DrawnFlagHoldsOnlyForTheFrameThatDrewTheEntity) {
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    Settings().Shadows = 0;
    Texture_class* texture = Use_Brick_Texture();
    std::unique_ptr<CModel> model = Box_Model();
    const Matrix3D turn = Matrix3D::Identity();
    // One box in front of the street pose, one behind it.
    auto make = [&](const char* name, float distance) {
        Vector3D at = Street_Point(distance, 0.5f);
        at.z = 0.8f;
        return new Model_Entity_class(nullptr, name, city.storage->Root_Space(), 0, &at, &turn,
                                      model.get(), 10, 0);
    };
    Model_Entity_class* front = make("front", 7);
    Model_Entity_class* back = make("back", -7);
    Pose turned = STREET_DAY;
    turned.heading += 3.1415927f;
    const struct Case {
        const char* what;
        const Pose& pose;
        bool front, back;
    } frames[] = {
        {"looking ahead", STREET_DAY, true, false},
        {"turned round", turned, false, true},
        {"turned round again", turned, false, true},
        {"looking ahead again", STREET_DAY, true, false},
    };
    for (const Case& c : frames) {
        city.Frame(c.pose);
        city.End_Frame();
        EXPECT_EQ((front->fields.flags & ENTITY_DRAWN) != 0, c.front) << c.what;
        EXPECT_EQ((back->fields.flags & ENTITY_DRAWN) != 0, c.back) << c.what;
    }
    // A drawn entity that goes before the next frame leaves nothing behind for it to clear;
    // one made after it reads drawn until that frame's drawing begins.
    delete front;
    Model_Entity_class* late = make("late", 7);
    EXPECT_TRUE(late->fields.flags & ENTITY_DRAWN);
    city.Frame(turned);
    city.End_Frame();
    EXPECT_FALSE(late->fields.flags & ENTITY_DRAWN);
    EXPECT_TRUE(back->fields.flags & ENTITY_DRAWN);
    delete late;
    delete back;
    Current_Texture_Manager->Release_Texture(texture);
}

TEST(Scene_Model_Textures, OneHandlePerNameWhateverItsCase) {
    EXPECT_EQ(Scene_Model_Texture_Handle(nullptr), 0u);
    EXPECT_EQ(Scene_Model_Texture_Handle(""), 0u);
    const uint32_t a = Scene_Model_Texture_Handle("Handle_Test_A.mt");
    const uint32_t b = Scene_Model_Texture_Handle("handle_test_b.mt");
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(Scene_Model_Texture_Handle("HANDLE_TEST_A.MT"), a);
    EXPECT_STREQ(Scene_Model_Texture_Name(a), "Handle_Test_A.mt");
    EXPECT_EQ(Scene_Model_Texture_Name(0), nullptr);
    EXPECT_EQ(Scene_Model_Texture_Name(0xFFFFFFF0u), nullptr);
    // Without a scene renderer no texture is loaded.
    EXPECT_EQ(Scene_Model_Texture(a), nullptr);
}

// The game's services as the scene renderer's step installs them, restored afterwards.
class Installed_Services : public Scene_Entities {
  protected:
    Model_Services_Scope services;
    CGameModelLibrary& library = services.library;
};

// A model the library loads (the demo lamp post, textured by name) stands in the street: its
// triangles reach the frame with the texture of their name.
TEST_F(Installed_Services, LoadedModelEntityInTheStreetDrawsItsTriangles) {
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    CModel* model = library.GetModel("Data\\Models\\lamp.tkm");
    ASSERT_NE(model, nullptr);
    ASSERT_GE(model->textures->entries.size(), 2u);
    const uint32_t handle = model->textures->entries[1]->handle;
    EXPECT_STREQ(Scene_Model_Texture_Name(handle), "lamp.mt");
    Texture_class* texture = Model_Draw_Services().texture_of(handle);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, Current_Texture_Manager->Get_Texture("lamp.mt", 0));
    Current_Texture_Manager->Release_Texture(texture);

    Vector3D at = Street_Point(7, 0.5f);
    at.z = 0;
    const Matrix3D turn = Matrix3D::Identity();
    auto* entity = new Model_Entity_class(nullptr, "lamp", city.storage->Root_Space(), 0, &at,
                                          &turn, model, 10, 0);
    Mesh_Pipeline().stats = Mesh_Statistics();
    city.Frame(STREET_DAY);
    city.End_Frame();
    EXPECT_TRUE(entity->fields.flags & ENTITY_DRAWN);
    EXPECT_GT(Mesh_Pipeline().stats.triangles, 0);
    EXPECT_GT(Mesh_Pipeline().stats.draw_calls, 0);
    delete entity;
}

// An entity with model fields that draws nothing: a light entity with its own light, or an
// entity with a model whose node carries a dynamic light.
class Halo_Entity : public Space_Entity_class {
  public:
    Halo_Entity(const Sphere3D& sphere, Space_class* space)
        : Space_Entity_class(sphere, space, 32, SENT_IN_LEAVES) {}
    Model_Entity_Fields* Model_Fields() override { return &fields; }
    void Draw() override {}
    Model_Entity_Fields fields;
};

TEST_F(Scene_Entities, HalosOfLightEntitiesAndOfModelNodeLights) {
    struct Case {
        const char* what;
        uint8_t view_flags;
        bool own_light, node_light, lit;
        int halos; // flare points of the frame
    } cases[] = {
        {"light entity with its lit light", MODEL_VIEW_LIGHT_ENTITY, true, false, true, 1},
        {"light entity whose light is off", MODEL_VIEW_LIGHT_ENTITY, true, false, false, 0},
        {"light entity without a light", MODEL_VIEW_LIGHT_ENTITY, false, false, true, 0},
        {"own light of an entity that is no light entity", 0, true, false, true, 0},
        {"node light of an entity visible with its model", MODEL_VIEW_WITH_MODEL, false, true, true,
         1},
        {"node light of an entity not visible with its model", 0, false, true, true, 0},
        {"both at once", MODEL_VIEW_LIGHT_ENTITY | MODEL_VIEW_WITH_MODEL, true, true, true, 2},
    };
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    const uint8_t saved_halo = Settings().Halo;
    Settings().Halo = 1;
    Space_class* world = city.storage->Root_Space();
    for (const Case& c : cases) {
        const Vector3D at = Street_Point(8) + Vector3D(0, 0, 1);
        Halo_Entity entity(Sphere3D(at, 0.5f), world);
        entity.fields.view_flags = c.view_flags;
        Omni_Light_class own(at, world, nullptr, 255, 255, 255, 0.3f, 0, false);
        Omni_Light_class node_light(at + Vector3D(0, 0, 0.2f), world, nullptr, 255, 200, 100, 0.3f,
                                    0, false);
        if (!c.lit)
            own.Intensity = node_light.Intensity = 0;
        if (c.own_light)
            entity.fields.own_light = &own;
        CModel model;
        if (c.node_light) {
            CModelNode* node = model.AddNode(new CModelNode(NODE_KIND_DYNAMIC_LIGHT), 0);
            model.SetNodeElement(node->index, new CDynamicLightSource(), false);
            ASSERT_TRUE(model.AttachDynamicLight(node->index, &node_light)) << c.what;
            entity.fields.model = &model;
        }
        city.Frame(STREET_DAY);
        city.End_Frame();
        // The flare points besides those of the world's own lights (street lamps, the sun).
        std::vector<const Light_class*> flares;
        for (const Scene_Flare_Point& f : city.renderer->Flare_Points())
            if (std::none_of(city.storage->World_Lights().begin(),
                             city.storage->World_Lights().end(),
                             [&](const auto& w) { return w.get() == f.light; }))
                flares.push_back(f.light);
        EXPECT_EQ(int(flares.size()), c.halos) << c.what;
        for (const Light_class* light : flares)
            EXPECT_TRUE(light == &own || light == &node_light) << c.what;
        if (c.node_light)
            model.Node(0)->RemoveDynamicLight(model);
    }
    Settings().Halo = saved_halo;
}

} // namespace
