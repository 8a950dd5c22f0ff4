// Segment casts against entities: mesh, hull and box hits on the writer's fixture models and
// their normals, the filters, the nearest of several entities, entities seen through a view
// transform, see-through mesh faces, the plane-tree walk in both tree forms and its overflow,
// the world's cells in the order the segment enters them, and the cast through a body chain.
#include "cast_fixture.h"
#include "core/error.h"
#include "kernel/execute_object.h"
#include "render/device_texture.h"
#include "render/texture_fixture.h"
#include "space/entity_cast.h"
#include "space/hit_material.h"
#include "space/segment_cast.h"
#include "space/volume_query.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace cast_test;

namespace {

const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

void Expect_Near(const Vector3D& a, const Vector3D& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what << " x";
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what << " y";
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what << " z";
}

// A model without a hull on its only node.
writers::Tkm_Model Hull_Less_Box() {
    writers::Tkm_Model m = writers::Box_Prop();
    m.nodes[0].hull = false;
    return m;
}

// Models from the writer through the model library (with a materials table whose material 0
// is fully transparent and material 1 opaque), and a textured room of one plane-tree leaf.
class Entity_Casts : public texture_test::Texture_Test {
  protected:
    void SetUp() override {
        Texture_Test::SetUp();
        root.Write_File("data/materials.std", "MATERIALS\r\nName = \"glass\"\r\nOpacity = 0\r\n"
                                              "Name = \"wood\"\r\nOpacity = 1\r\n");
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/crate.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/bare.tkm", writers::Tkm_Bytes(Hull_Less_Box()));
        library = new CGameModelLibrary();
        Game_Model_Library() = library;
        crate = library->GetModel("data\\models\\crate.tkm");
        bare = library->GetModel("data\\models\\bare.tkm");
        // The writer stores one normal for every face; give the crate its faces' own.
        if (CGeomObject* e = crate->Geometry(0))
            for (int i = 0; i < e->triangle_count; ++i)
                e->MeshFaceNormal(i, crate, 0);
        ASSERT_GT(crate->radius, 0.5f);

        wall = room.polygons.Add_Polygon({{3, -4, -4}, {3, -4, 4}, {3, 4, 4}, {3, 4, -4}}); // -x
        room.Finish(EVERYWHERE);
        area = Make_Area(storage, 1, room, {});
    }
    void TearDown() override {
        bodies.clear();
        delete area;
        Game_Model_Library() = nullptr;
        delete library;
        Texture_Test::TearDown();
    }
    Test_Body* Body(CModel* model, const Vector3D& at, uint16_t bits = 0,
                    const Matrix3D& orientation = Matrix3D::Identity(), Space_class* in = nullptr) {
        bodies.push_back(std::make_unique<Test_Body>(model, in ? in : area, at, bits, orientation));
        return bodies.back().get();
    }
    CastResult* Cast(const Vector3D& from, const Vector3D& to, uint32_t flags,
                     Space_Entity_class* caster = nullptr) {
        return WorldCollision::Cast_Segment(caster, area, from, to, flags);
    }

    Test_Storage storage;
    Geometry_Block room;
    Area_Space_class* area = nullptr;
    CGameModelLibrary* library = nullptr;
    CModel* crate = nullptr;
    CModel* bare = nullptr;
    int wall = 0;
    std::vector<std::unique_ptr<Test_Body>> bodies;
};

// What a foot or a wheel stands on: the material of the world polygon met, or of the model
// element of the entity part met, or none.
TEST_F(Entity_Casts, HitMaterialIsThePolygonsOrThePartsElements) {
    room.polygons.polygons[size_t(wall)].unnamed = 7;
    CModel* model = crate;
    ASSERT_NE(model, nullptr);
    model->Geometry(0)->common_material = 300; // beyond a byte: kept whole
    Test_Body* x = Body(model, {0, 0, 1});
    const Vector3D from{-5, 0.2f, 1.1f}, to{5, 0.2f, 1.1f};
    struct Row {
        uint32_t flags;
        int kind;
        int material;
    } rows[] = {
        {CAST_POLYGONS, CAST_KIND_POLYGON, 7}, // the crate is not tested: the wall behind
        {CAST_POLYGONS | CAST_MESHES, CAST_KIND_MESH_FACE, 300},
        {CAST_POLYGONS | CAST_HULLS, CAST_KIND_HULL_FACE, 300},
        {CAST_POLYGONS | CAST_HULLS | CAST_NODE_BOXES, CAST_KIND_NODE_BOX, 300},
    };
    for (const Row& r : rows) {
        const CastResult* hit = Cast(from, to, r.flags);
        ASSERT_NE(hit, nullptr) << r.flags;
        EXPECT_EQ(hit->kind, r.kind) << r.flags;
        EXPECT_EQ(Cast_Hit_Material(*hit), r.material) << r.flags;
    }
    // A part without an element, an entity hit without an entity, a polygon hit without one.
    CastResult made;
    made.kind = CAST_KIND_HULL_FACE;
    made.entity = x;
    made.node = 5;
    EXPECT_EQ(Cast_Hit_Material(made), HIT_NO_MATERIAL_INDEX);
    made.entity = nullptr;
    made.node = 0;
    EXPECT_EQ(Cast_Hit_Material(made), HIT_NO_MATERIAL_INDEX);
    made.kind = CAST_KIND_POLYGON;
    EXPECT_EQ(Cast_Hit_Material(made), HIT_NO_MATERIAL_INDEX);
}

TEST_F(Entity_Casts, MeshHullAndBoxHitsWithTheirNormals) {
    // The crate's box spans [-0.5, 0.5] about its position; the segment runs along +x at y =
    // 0.2 in front of the wall at x = 3. Turned by 45 degrees the crate shows a corner edge.
    const Matrix3D turned = Matrix3D::Rotation_Z(MATH_PI / 4);
    struct Row {
        uint32_t flags;
        bool turned;
        int kind;
        float hit_x; // of the hit point, world frame
    } rows[] = {
        {0x2, false, CAST_KIND_MESH_FACE, -0.5f},
        {0x202, false, CAST_KIND_MESH_FACE, -0.5f},
        {0x4, false, CAST_KIND_HULL_FACE, -0.5f},
        {0x204, false, CAST_KIND_HULL_FACE, -0.5f},
        {0x84, false, CAST_KIND_NODE_BOX, -0.5f},
        {0x284, false, CAST_KIND_NODE_BOX, -0.5f},
        // Turned: the face from the edge at (-0.707, 0) to the edge at (0, 0.707), met at
        // x = 0.2 - 0.707.
        {0x202, true, CAST_KIND_MESH_FACE, -0.70710678f + 0.2f},
        {0x204, true, CAST_KIND_HULL_FACE, -0.70710678f + 0.2f},
        {0x284, true, CAST_KIND_NODE_BOX, -0.70710678f + 0.2f},
    };
    for (const Row& r : rows) {
        const std::string what = "flags " + std::to_string(r.flags) + (r.turned ? " turned" : "");
        bodies.clear();
        Test_Body* x = Body(crate, {0, 0, 1}, 0, r.turned ? turned : Matrix3D::Identity());
        const Vector3D from{-5, 0.2f, 1.1f}, to{5, 0.2f, 1.1f};
        CastResult* hit = Cast(from, to, r.flags | CAST_POLYGONS);
        ASSERT_NE(hit, nullptr) << what;
        EXPECT_EQ(hit->kind, r.kind) << what;
        EXPECT_EQ(hit->entity, x) << what;
        EXPECT_EQ(hit->node, 0) << what;
        EXPECT_EQ(hit->space, area) << what;
        EXPECT_EQ(hit->polygon, nullptr) << what;
        EXPECT_NEAR(hit->fraction, (r.hit_x + 5) / 10, 1e-5f) << what;
        Expect_Near(hit->point, {r.hit_x, 0.2f, 1.1f}, what + " point");
        Vector3D local = hit->point - Vector3D(0, 0, 1);
        local.Rotate_Inverse(x->fields.orientation);
        Expect_Near(hit->local_point, local, what + " local point");
        if (r.kind == CAST_KIND_MESH_FACE) {
            EXPECT_GE(hit->face, 0) << what;
            EXPECT_LT(hit->face, 12) << what;
        }
        if (r.kind == CAST_KIND_HULL_FACE)
            EXPECT_LT(hit->hull_face, 12u) << what;
        if (r.flags & CAST_NORMAL) {
            // The face's outward normal in the world, facing the start.
            Vector3D n{-1, 0, 0};
            if (r.turned)
                n = {-0.70710678f, 0.70710678f, 0};
            Expect_Near(hit->normal, n, what + " normal");
            Expect_Near(hit->hit_frame_normal, n, what + " hit-frame normal");
        }
    }
}

TEST_F(Entity_Casts, NodeBoxesNeedAHullAndTheNearestEntityWins) {
    const Vector3D from{-5, 0, 1}, to{5, 0, 1};
    Test_Body* bare_box = Body(bare, {0, 0, 1});
    EXPECT_EQ(Cast(from, to, 0x84), nullptr) << "a node without hull is not tested by box";
    EXPECT_EQ(Cast(from, to, 0x4), nullptr) << "nor by hull";
    CastResult* hit = Cast(from, to, 0x2);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->entity, bare_box);
    bodies.clear();

    // Two crates in one leaf, in both orders of registration: the nearer one is the result.
    for (int order = 0; order < 2; ++order) {
        bodies.clear();
        Test_Body* near = nullptr;
        if (order == 0) {
            near = Body(crate, {-2, 0, 1});
            Body(crate, {1, 0, 1});
        } else {
            Body(crate, {1, 0, 1});
            near = Body(crate, {-2, 0, 1});
        }
        hit = Cast(from, to, 0x4);
        ASSERT_NE(hit, nullptr) << order;
        EXPECT_EQ(hit->entity, near) << order;
        EXPECT_NEAR(hit->fraction, 0.25f, 1e-5f) << order;
    }
    // The wall at x = 3 is nearer than a crate behind it; a crate before it is nearer.
    bodies.clear();
    Body(crate, {4, 0, 1});
    hit = Cast(from, to, 0x5);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, CAST_KIND_POLYGON);
    EXPECT_EQ(hit->polygon, &room.polygons.polygons[size_t(wall)]);
    Test_Body* before = Body(crate, {2, 0, 1});
    hit = Cast(from, to, 0x5);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->entity, before);
    EXPECT_NEAR(hit->fraction, 0.65f, 1e-5f);
}

TEST_F(Entity_Casts, FiltersOfTheLeafTest) {
    const Vector3D from{-5, 0, 1}, to{5, 0, 1};
    enum Setup {
        PLAIN,
        SEATED,
        DESTROYED,
        DELETED,
        NO_MODEL,
        NPC_TARGET,
        SLEEPING,
        DYN_LEVEL_3,
        DYN_SIMULATED,
        PARENT_LEVEL_2,
        PARENT_SIMULATED
    };
    struct Row {
        const char* what;
        uint16_t bits;
        Setup setup;
        uint32_t flags;
        bool hit;
    } rows[] = {
        {"plain", 0, PLAIN, 0x4, true},
        {"seated in a car", 0, SEATED, 0x4, false},
        {"destroyed", 0, DESTROYED, 0x4, false},
        {"marked deleted", 0, DELETED, 0x4, false},
        {"no model", 0, NO_MODEL, 0x4, false},
        {"human body", CLASS_HUMAN, PLAIN, 0x4, true},
        {"human body, no humans", CLASS_HUMAN, PLAIN, 0x8004, false},
        {"car, no vehicles or people", CLASS_CAR, PLAIN, 0x4004, false},
        {"player, no vehicles or people", CLASS_PLAYER, PLAIN, 0x4004, false},
        {"npc, no vehicles or people", CLASS_NPC_HUMAN, PLAIN, 0x4004, false},
        {"npc with its target flag", CLASS_NPC_HUMAN, NPC_TARGET, 0x4004, true},
        {"not dynamic, state filter", 0, PLAIN, 0x24, false},
        {"dynamic, state filter", CLASS_DYNAMIC_ENTITY, PLAIN, 0x24, true},
        {"sleeping dynamic", CLASS_DYNAMIC_ENTITY, SLEEPING, 0x24, true},
        {"level 3, settled only", CLASS_DYNAMIC_ENTITY, DYN_LEVEL_3, 0x24, false},
        {"level 3, any", CLASS_DYNAMIC_ENTITY, DYN_LEVEL_3, 0x44, true},
        {"simulated, settled only", CLASS_DYNAMIC_ENTITY, DYN_SIMULATED, 0x24, false},
        {"simulated, any", CLASS_DYNAMIC_ENTITY, DYN_SIMULATED, 0x44, true},
        {"parent at level 2", CLASS_DYNAMIC_ENTITY, PARENT_LEVEL_2, 0x44, false},
        {"parent simulated, settled only", CLASS_DYNAMIC_ENTITY, PARENT_SIMULATED, 0x24, false},
        {"parent simulated, any", CLASS_DYNAMIC_ENTITY, PARENT_SIMULATED, 0x44, true},
    };
    for (const Row& r : rows) {
        bodies.clear();
        Test_Body* parent = Body(crate, {0, 50, 1}, CLASS_DYNAMIC_ENTITY);
        parent->fields.physics_level = 1;
        Test_Body* x = Body(crate, {0, 0, 1}, r.bits);
        x->fields.physics_level = 1;
        switch (r.setup) {
        case SEATED:
            x->fields.collision_off = 0x2;
            break;
        case DESTROYED:
            x->fields.collision_off = 0x4;
            break;
        case DELETED:
            x->Set_Flags(EXEC_DELETED);
            break;
        case NO_MODEL:
            x->fields.model = nullptr;
            break;
        case NPC_TARGET:
            x->fields.state = NPC_STATE_CAST_TARGET;
            break;
        case SLEEPING:
            x->fields.parent = parent;
            x->Sleep();
            parent->Sleep();
            break;
        case DYN_LEVEL_3:
            x->fields.physics_level = 3;
            break;
        case DYN_SIMULATED:
            x->fields.physics_state = 0x2;
            break;
        case PARENT_LEVEL_2:
            x->fields.parent = parent;
            parent->fields.physics_level = 2;
            break;
        case PARENT_SIMULATED:
            x->fields.parent = parent;
            parent->fields.physics_state = 0x2;
            break;
        case PLAIN:
            break;
        }
        CastResult* hit = Cast(from, to, r.flags);
        EXPECT_EQ(hit != nullptr && hit->entity == x, r.hit) << r.what;
        if (r.setup == SLEEPING) {
            EXPECT_EQ(x->physics_level_calls, 1) << "a sleeping entity picks its level";
            EXPECT_EQ(x->last_physics_level, 0);
            // (The parent is also a candidate of the leaf itself.)
            EXPECT_GE(parent->physics_level_calls, 1) << "and so does its sleeping parent";
        }
    }
}

// A leaf crowded with entities, as a street of people is: a short probe down through each of a
// grid of crates meets the one under it and no other (the spheres near the probe are tested
// first, the far ones are passed over at once); one marked deleted in the kernel is passed
// through; a probe between the crates meets none; the state filter of a dynamic cast still sees
// every dynamic entity of the leaf, near the probe or not.
TEST_F(Entity_Casts, ShortProbesInALeafOfManyEntities) {
    constexpr int SIDE = 12;
    constexpr float STEP = 3.0f;
    std::vector<Test_Body*> grid;
    for (int i = 0; i < SIDE; ++i)
        for (int j = 0; j < SIDE; ++j)
            grid.push_back(Body(crate, {-18 + STEP * float(i), -18 + STEP * float(j), 0},
                                CLASS_DYNAMIC_ENTITY));
    Test_Body* deleted = grid[5 * SIDE + 7];
    deleted->Set_Flags(EXEC_DELETED);
    for (size_t k = 0; k < grid.size(); ++k) {
        const Vector3D at = grid[k]->fields.position;
        CastResult* hit = Cast(at + Vector3D(0.1f, -0.1f, 2), at + Vector3D(0.1f, -0.1f, -2), 0x4);
        if (grid[k] == deleted)
            EXPECT_TRUE(hit == nullptr || hit->entity != deleted) << k;
        else
            EXPECT_TRUE(hit != nullptr && hit->entity == grid[k]) << k;
    }
    const Vector3D gap = grid[0]->fields.position + Vector3D(STEP / 2, STEP / 2, 0);
    CastResult* none = Cast(gap + Vector3D(0, 0, 2), gap + Vector3D(0, 0, -2), 0x4);
    EXPECT_TRUE(none == nullptr || none->entity == nullptr);
    for (Test_Body* b : grid)
        b->Sleep();
    Cast(gap + Vector3D(0, 0, 2), gap + Vector3D(0, 0, -2), 0x24);
    int woken = 0;
    for (Test_Body* b : grid)
        woken += b->physics_level_calls > 0;
    EXPECT_EQ(woken, SIDE * SIDE - 1) << "every sleeping dynamic entity but the deleted one";
}

TEST_F(Entity_Casts, TheCasterAndWhatHangsOnItAreNotHit) {
    const Vector3D from{-5, 0, 1}, to{5, 0, 1};
    // Chains of attachment: x's parent is the caster k steps up.
    for (int steps = 0; steps <= 4; ++steps) {
        bodies.clear();
        Test_Body* caster = Body(crate, {0, 80, 1});
        Test_Body* x = Body(crate, {0, 0, 1});
        Space_Entity_class* top = x;
        for (int k = 1; k < steps; ++k) {
            Test_Body* link = Body(crate, {0, 80 + 3.0f * k, 1});
            static_cast<Test_Body*>(top)->fields.parent = link;
            top = link;
        }
        if (steps > 0)
            static_cast<Test_Body*>(top)->fields.parent = caster;
        const bool expect_hit = steps == 4; // three steps up at most
        CastResult* hit = Cast(from, to, 0x4, steps == 0 ? x : caster);
        EXPECT_EQ(hit != nullptr && hit->entity == x, expect_hit) << steps << " steps";
    }
    // The caster itself is hit with 0x1000; its own parent (the car it sits in) never.
    bodies.clear();
    Test_Body* caster = Body(crate, {0, 0, 1});
    EXPECT_EQ(Cast(from, to, 0x4, caster), nullptr);
    CastResult* hit = Cast(from, to, 0x1004, caster);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->entity, caster);
    caster->fields.position = {0, 80, 1};
    caster->Move_To(Sphere3D({0, 80, 1}, crate->radius), area);
    Test_Body* car = Body(crate, {0, 0, 1}, CLASS_CAR);
    caster->fields.parent = car;
    EXPECT_EQ(Cast(from, to, 0x4, caster), nullptr);
    // A caster that is not a model entity ignores nothing.
    caster->class_bits = 0;
    hit = Cast(from, to, 0x4, caster);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->entity, car);
}

TEST_F(Entity_Casts, EntitySeenThroughAViewTransform) {
    // The crate lives in room B at c = (5, 0, 1); room A sees it through a portal that turns B
    // by 60 degrees about z: its view transform is (R, R c). A cast in A towards the image
    // hits the crate where the same cast carried into B would, with the normal turned into A.
    Geometry_Block b;
    b.Finish(EVERYWHERE);
    Area_Space_class* room_b = Make_Area(storage, 2, b, {});
    const Vector3D c{5, 0, 1};
    Test_Body* x = Body(crate, c, 0, Matrix3D::Identity(), room_b);
    ASSERT_EQ(x->Owner(), room_b);
    const Matrix3D r = Matrix3D::Rotation_Z(MATH_PI / 3);
    View_Transform* view = Alloc_View_Transform();
    view->rotation = r;
    view->position = c;
    view->position.Rotate(r);
    area->Insert_Entity(x, view, room_b);

    // In B the segment runs along +x at y = 0.2 towards the crate: from (0, 0.2, 1).
    auto to_a = [&](Vector3D p) {
        p.Rotate(r);
        return p;
    };
    const Vector3D from = to_a({0, 0.2f, 1}), to = to_a({10, 0.2f, 1});
    CastResult* hit = Cast(from, to, 0x204);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->entity, x);
    EXPECT_EQ(hit->view, view);
    EXPECT_NEAR(hit->fraction, 0.45f, 1e-5f);
    Expect_Near(hit->point, to_a({4.5f, 0.2f, 1}), "hit point in A");
    Expect_Near(hit->local_point, {-0.5f, 0.2f, 0}, "local point");
    Expect_Near(hit->normal, to_a({-1, 0, 0}), "normal in A");
    x->Remove_From_Space();
    delete room_b;
}

TEST_F(Entity_Casts, SeeThroughMeshFacesOfATransparentMaterial) {
    // The crate's texture (entry 1 of its list): columns x < 4 with alpha 0, the rest with alpha
    // 1. Mesh faces test with invert set, so alpha 1 is the see-through texel there.
    Write_Texture("crate.mt", writers::Make_Mt_Texture(8, 8, 1, 1, [](int, int x, int) -> uint16_t {
                      return x < 4 ? 0x001F : 0x801F;
                  }));
    gpu::Device_Config config;
    config.width = config.height = 64;
    config.texture_memory = 1u << 20;
    std::unique_ptr<gpu::Device> device = gpu::Create_Software_Device(config);
    {
        D3DTextureManager manager(texture_test::TEXTURE_DIRECTORY, 8000000, device.get());
        Texture_class* texture = manager.Get_Texture("crate.mt", 0);
        CGeomObject* e = crate->Geometry(0);
        ASSERT_NE(e, nullptr);
        // Every vertex at (u, v): stored in the 16-bit form as u / scale.
        auto set_uv = [&](float u, float v) {
            uint8_t* mesh = e->Mesh_Mutable();
            for (int i = 0; i < e->vertex_count; ++i) {
                uint8_t* at = mesh + e->Vertex_Offset() + size_t(i) * e->Vertex_Size();
                const int16_t su = int16_t(u / e->texture_scale),
                              sv = int16_t(v / e->texture_scale);
                std::memcpy(at + 2, &su, 2);
                std::memcpy(at + 4, &sv, 2);
            }
        };
        Test_Body* x = Body(crate, {0, 0, 1});
        // (Flag 0x10 also makes the walk test ordinary polygons: the wall behind is met.)
        const Vector3D from{-5, 0.2f, 1.1f}, to{5, 0.2f, 1.1f};
        struct Row {
            float u;
            uint16_t material;
            uint32_t flags;
            bool hit;
        } rows[] = {
            {0.75f, 0, 0x2, true},   // without 0x10 nothing is see-through
            {0.75f, 0, 0x12, false}, // clear texel of a transparent material: passes
            {0.25f, 0, 0x12, true},  // solid texel
            {0.75f, 1, 0x12, true},  // opaque material
        };
        for (const Row& r : rows) {
            set_uv(r.u, 0.5f);
            e->common_material = r.material;
            CastResult* hit = Cast(from, to, r.flags);
            EXPECT_EQ(hit && hit->entity == x, r.hit) << r.u << " " << r.material << " " << r.flags;
        }
        // A face texture number beyond the texture list gives no texture: clear.
        set_uv(0.25f, 0.5f);
        e->common_material = 0;
        for (int i = 0; i < e->triangle_count; ++i) {
            Mesh_Triangle t = e->Triangle(i);
            t.texture = 7;
            e->Set_Triangle(i, t);
        }
        CastResult* hit = Cast(from, to, 0x12);
        EXPECT_TRUE(hit && hit->kind == CAST_KIND_POLYGON);
        bodies.clear();
        manager.Release_Texture(texture);
    }
}

// ---- Plane trees ----------------------------------------------------------------------------

// An area whose plane tree splits at x = 0 into two leaves (numbers 1 and 2), in the node form
// or as leaves only; crates at x = -3 and x = 3.
TEST_F(Entity_Casts, PlaneTreeWalkInBothFormsVisitsLeavesFrontToBack) {
    for (bool node_form : {true, false}) {
        Geometry_Block g;
        Plane_Tree_Leaf left, right;
        left.bounds = {{-100, -100, -100}, {0.5f, 100, 100}};
        left.planes = {Plane3D{{1, 0, 0}, 0}};
        left.number = 1;
        right.bounds = {{-0.5f, -100, -100}, {100, 100, 100}};
        right.planes = {Plane3D{{-1, 0, 0}, 0}};
        right.number = 2;
        g.plane_tree.leaves = {left, right};
        if (node_form) {
            Plane_Tree_Node split, l, r;
            split.plane = Plane3D{{1, 0, 0}, 0};
            split.negative = 1;
            split.positive = 2;
            l.leaf = 0;
            r.leaf = 1;
            g.plane_tree.nodes = {split, l, r};
        }
        g.Finish(EVERYWHERE);
        Area_Space_class* split_room = Make_Area(storage, 7, g, {});
        Test_Body* west = Body(crate, {-3, 0, 1}, 0, Matrix3D::Identity(), split_room);
        Test_Body* east = Body(crate, {3, 0, 1}, 0, Matrix3D::Identity(), split_room);
        const char* form = node_form ? "nodes" : "leaves";
        CastResult* hit =
            WorldCollision::Cast_Segment(nullptr, split_room, {-10, 0, 1}, {10, 0, 1}, 0x4);
        ASSERT_NE(hit, nullptr) << form;
        EXPECT_EQ(hit->entity, west) << form;
        EXPECT_NEAR(hit->fraction, 6.5f / 20, 1e-5f) << form;
        hit = WorldCollision::Cast_Segment(nullptr, split_room, {10, 0, 1}, {-10, 0, 1}, 0x4);
        ASSERT_NE(hit, nullptr) << form;
        EXPECT_EQ(hit->entity, east) << form;
        EXPECT_NEAR(hit->fraction, 6.5f / 20, 1e-5f) << form;
        // A segment wholly in one leaf.
        hit = WorldCollision::Cast_Segment(nullptr, split_room, {1, 0, 1}, {10, 0, 1}, 0x4);
        ASSERT_NE(hit, nullptr) << form;
        EXPECT_EQ(hit->entity, east) << form;
        west->Remove_From_Space();
        east->Remove_From_Space();
        bodies.clear();
        delete split_room;
        storage.spaces.erase(7);
    }
}

TEST_F(Entity_Casts, PlaneTreeDeeperThanTheWalkStackFailsWithItsText) {
    // Splits at x = 300, 299, ..., 1 with an empty leaf above each: the walk from x = 0 leaves
    // one pending node per level.
    Geometry_Block g;
    Plane_Tree_Leaf leaf;
    leaf.bounds = EVERYWHERE;
    leaf.number = 1;
    g.plane_tree.leaves = {leaf};
    const int levels = AATREE_STACK_SIZE + 44;
    for (int i = 0; i < levels; ++i) {
        Plane_Tree_Node split, above;
        split.plane = Plane3D{{1, 0, 0}, float(levels - i)};
        split.positive = 2 * i + 1;
        split.negative = 2 * i + 2;
        above.leaf = 0;
        g.plane_tree.nodes.push_back(split);
        g.plane_tree.nodes.push_back(above);
    }
    Plane_Tree_Node last;
    last.leaf = 0;
    g.plane_tree.nodes.push_back(last);
    g.Finish(EVERYWHERE);
    Area_Space_class* deep = Make_Area(storage, 8, g, {});
    try {
        WorldCollision::Cast_Segment(nullptr, deep, {0, 0, 0}, {600, 0, 0}, 0x4);
        ADD_FAILURE() << "no overflow";
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), AATREE_OVERFLOW_TEXT);
    }
    delete deep;
}

// ---- The world's cells ----------------------------------------------------------------------

TEST_F(Entity_Casts, WorldCellsAreVisitedInTheOrderTheSegmentEntersThem) {
    World_Space_class* world = new World_Space_class("world", &storage);
    storage.spaces[0] = world;
    // Squares (128, 128) and (129, 128): x in [0, 64) and [64, 128), y in [0, 64).
    Geometry_Block blocks[2];
    for (int k = 0; k < 2; ++k) {
        const int index = 128 * GRID_SIZE + 128 + k;
        const float x0 = 64.0f * float(k);
        blocks[k].Finish({{x0, 0, -1e10f}, {x0 + 64, 64, 1e10f}});
        auto* cell = new SubLocation_Space_class(index, world);
        cell->geometry = &blocks[k].cell;
        storage.Cell_Table()[index] = cell;
        world->Cell_Loaded(cell);
    }
    // One crate near the end of the first square, one early in the second; a third crate
    // across the border, registered in both.
    Test_Body* first = Body(crate, {60, 32, 1}, 0, Matrix3D::Identity(), world);
    Test_Body* second = Body(crate, {70, 32, 1}, 0, Matrix3D::Identity(), world);
    Test_Body* across = Body(crate, {64, 40, 1}, 0, Matrix3D::Identity(), world);
    struct Row {
        Vector3D from, to;
        Test_Body* entity;
        float hit_x;
    } rows[] = {
        {{10, 32, 1}, {120, 32, 1}, first, 59.5f},
        {{120, 32, 1}, {10, 32, 1}, second, 70.5f},
        // Leaving the grid in x and y: only the squares inside count.
        {{10, 32, 1}, {9000, 32, 1}, first, 59.5f},
        {{-9000, 32, 1}, {62, 32, 1}, first, 59.5f},
        // Across the border: met in the second square's piece, where its hit lies.
        {{80, 40, 1}, {10, 40, 1}, across, 64.5f},
        // Wholly outside the grid: nothing.
        {{9000, 32, 1}, {9100, 32, 1}, nullptr, 0},
        {{10, -9000, 1}, {120, -9000, 1}, nullptr, 0},
    };
    int i = 0;
    for (const Row& r : rows) {
        ++i;
        CastResult* hit = WorldCollision::Cast_Segment(nullptr, world, r.from, r.to, 0x4);
        if (!r.entity) {
            EXPECT_EQ(hit, nullptr) << "row " << i;
            continue;
        }
        ASSERT_NE(hit, nullptr) << "row " << i;
        EXPECT_EQ(hit->entity, r.entity) << "row " << i;
        EXPECT_EQ(hit->space, world) << "row " << i;
        EXPECT_NEAR(hit->point.x, r.hit_x, 1e-3f) << "row " << i;
        const Vector3D d = r.to - r.from;
        EXPECT_NEAR(hit->fraction, (r.hit_x - r.from.x) / d.x, 1e-5f) << "row " << i;
    }
    bodies.clear();
    delete world;
    storage.spaces.erase(0);
}

// ---- Body chains ----------------------------------------------------------------------------

TEST_F(Entity_Casts, CastThroughAHitListMeetsItsPolygonsAndBodies) {
    // A list of A's wall and a body record of a crate at (1, 0, 1) turned by 45 degrees.
    BodyRecord body;
    body.position = {1, 0, 1};
    body.rotation = Matrix3D::Rotation_Z(MATH_PI / 4);
    Test_Body* x = Body(crate, {50, 50, 1});
    body.entity = x;
    WorldPolygon* polygons[1] = {&room.polygons.polygons[size_t(wall)]};
    HitList list;
    list.space = area;
    list.polygons = polygons;
    list.polygon_count = 1;
    list.bodies = &body;
    const Vector3D from{-5, 0.2f, 1}, to{5, 0.2f, 1};

    CastResult* hit = WorldCollision::Cast_Segment_In_List(&list, &from, &to, 0x205);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, CAST_KIND_HULL_FACE);
    EXPECT_EQ(hit->body, &body);
    EXPECT_EQ(hit->entity, x);
    EXPECT_EQ(hit->space, area);
    const float hit_x = 1 - 0.70710678f + 0.2f;
    EXPECT_NEAR(hit->fraction, (hit_x + 5) / 10, 1e-5f);
    Expect_Near(hit->normal, {-0.70710678f, 0.70710678f, 0}, "body normal");
    // The body of a parked entity: the result never keeps the shared stub of Get_Space.
    x->Park();
    ASSERT_EQ(x->Owner(), nullptr);
    hit = WorldCollision::Cast_Segment_In_List(&list, &from, &to, 0x4);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->space, area);
    EXPECT_NE(hit->space, Stub_Space());
    // Without bodies the wall; without polygon flags the polygons are not tested.
    list.bodies = nullptr;
    hit = WorldCollision::Cast_Segment_In_List(&list, &from, &to, 0x205);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, CAST_KIND_POLYGON);
    EXPECT_EQ(hit->polygon, polygons[0]);
    EXPECT_NEAR(hit->fraction, 0.8f, 1e-5f);
    Expect_Near(hit->normal, {-1, 0, 0}, "wall normal");
    EXPECT_EQ(WorldCollision::Cast_Segment_In_List(&list, &from, &to, 0x4), nullptr);
    // A list reached through a portal: the segment is carried into its frame.
    list.has_transform = 1;
    list.translation = {10, 0, 0};
    const Vector3D far_from{-15, 0.2f, 1}, far_to{-5, 0.2f, 1};
    hit = WorldCollision::Cast_Segment_In_List(&list, &far_from, &far_to, 0x1);
    ASSERT_NE(hit, nullptr);
    EXPECT_NEAR(hit->fraction, 0.8f, 1e-5f);
    Expect_Near(hit->translation, {10, 0, 0}, "list translation");
}

} // namespace
