// Bullet holes and scorch marks: the size table by row and column (and the kinds outside it),
// the ring buffer of world decals that recycles its oldest at the 1001st, the clipping at a
// polygon's edge unless the neighbour goes on within 30 degrees, the cooling of the decals'
// heat, and the marks on a model's faces clipped to the face except across an edge shared with
// a face of the same smoothing group.
#include "effects/breach.h"

#include "physics/physics_fixture.h"
#include "space/cast_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

TEST(Breach_Table, sizes_by_row_and_column_and_no_decal_outside_the_table) {
    CBreach breach;
    struct Case {
        int row, column;
        float factor;
    };
    for (const Case& c : {Case{1, 0, 0.1f}, Case{3, 4, 0.2f}, Case{4, 0, 0.07f}, Case{4, 6, 1.0f},
                          Case{5, 2, 0.15f}, Case{6, 7, 0.2f}, Case{7, 6, 1.0f}, Case{8, 0, 0.09f},
                          Case{8, 5, 0.09f}, Case{0, 0, 0}, Case{9, 0, 0}, Case{1, 8, 0},
                          Case{1, -1, 0}, Case{-3, 2, 0}})
        EXPECT_FLOAT_EQ(breach.Size_Factor(c.row, c.column), c.factor) << c.row << ", " << c.column;
    // Row 0, a row past 8 and a column past 7 leave no decal.
    for (auto [row, column] : {std::pair{0, 0}, std::pair{9, 1}, std::pair{2, 8}})
        breach.AddDecal(row, column, {0, 0, 0}, {0, 0, 1}, nullptr, -1, -1, nullptr, 0, 0, 1, 1,
                        nullptr);
    EXPECT_EQ(breach.Count(), 0);
    breach.AddDecal(8, 0, {0, 0, 0}, {0, 0, 1}, nullptr, -1, -1, nullptr, 0, 0, 1, 1, nullptr);
    ASSERT_EQ(breach.Count(), 1);
    EXPECT_NEAR(breach.Newest()->radius, 0.09f * 1.4142137f, 1e-6f);
    EXPECT_EQ(breach.Newest()->ring.size(), 4u); // no polygon: an unclipped square
}

class Breach_World : public ::testing::Test {
  protected:
    // Two floors meeting at x = 0 (the second continues the first) and a wall rising at x = 5
    // from the edge of a third floor.
    void SetUp() override {
        a = block.polygons.Add_Polygon({{-5, -5, 0}, {0, -5, 0}, {0, 5, 0}, {-5, 5, 0}});
        b = block.polygons.Add_Polygon({{0, -5, 0}, {5, -5, 0}, {5, 5, 0}, {0, 5, 0}});
        wall = block.polygons.Add_Polygon({{5, -5, 0}, {5, 5, 0}, {5, 5, 5}, {5, -5, 5}});
        block.Finish(EVERYWHERE);
        ASSERT_TRUE(block.loaded);
        room = Make_Area(storage, 7, block, {});
        Random_Seed(5);
    }
    void TearDown() override { delete room; }
    float Largest_X(const BreachDecal& d) {
        float x = -1e9f;
        for (const Breach_Corner& c : d.ring)
            x = std::max(x, c.position.x);
        return x;
    }
    WorldPolygon* P(int i) { return &block.polygons.polygons[size_t(i)]; }
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block block;
    Area_Space_class* room = nullptr;
    int a = 0, b = 0, wall = 0;
};

TEST_F(Breach_World, a_hole_near_an_edge_is_cut_there_unless_the_surface_goes_on) {
    CBreach breach;
    // Size 2 x 0.1: a square of side 0.2 whose corners reach 0.14 from the hit point.
    breach.AddDecal(1, 0, {-0.05f, 0, 0}, {0, 0, 1}, nullptr, -1, -1, P(a), 0, 0, 1, 2, room);
    EXPECT_GT(Largest_X(*breach.Newest()), 0.01f); // over the edge onto the next floor
    breach.AddDecal(1, 0, {4.95f, 0, 0}, {0, 0, 1}, nullptr, -1, -1, P(b), 0, 0, 1, 2, room);
    EXPECT_LE(Largest_X(*breach.Newest()), 5.0f + 1e-4f); // the wall rises at 90 degrees
    EXPECT_GT(breach.Newest()->ring.size(), 4u);
    // In the middle of a polygon: the whole square, 0.001 above it.
    breach.AddDecal(1, 0, {-2.5f, 0, 0}, {0, 0, 1}, nullptr, -1, -1, P(a), 0, 0, 1, 2, room);
    EXPECT_EQ(breach.Newest()->ring.size(), 4u);
    EXPECT_FLOAT_EQ(breach.Newest()->center.z, 0.001f);
    // All three in the room's list, the newest first.
    const std::vector<int> list = breach.Space_List(room->id);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], 2);
}

TEST_F(Breach_World, the_1001st_decal_takes_the_first_ones_record) {
    CBreach breach;
    for (int i = 0; i < BREACH_CAPACITY; ++i)
        breach.AddDecal(2, 1, {-2.5f, float(i % 10) * 0.1f - 0.5f, 0}, {0, 0, 1}, nullptr, -1, -1,
                        nullptr, 0, 0, 1, 1, room);
    EXPECT_EQ(breach.Count(), BREACH_CAPACITY);
    EXPECT_EQ(breach.Space_List(room->id).size(), size_t(BREACH_CAPACITY));
    breach.AddDecal(2, 1, {1, 1, 0}, {0, 0, 1}, nullptr, -1, -1, nullptr, 0, 0, 1, 1, room);
    EXPECT_EQ(breach.Count(), BREACH_CAPACITY);
    EXPECT_EQ(breach.Start(), 1);
    EXPECT_EQ(breach.Newest(), &breach.Record(0)); // the first record, taken again
    EXPECT_NEAR(breach.Record(0).center.x, 1, 1e-6f);
    const std::vector<int> list = breach.Space_List(room->id);
    EXPECT_EQ(list.size(), size_t(BREACH_CAPACITY));
    EXPECT_EQ(list.front(), 0);
    EXPECT_EQ(std::count(list.begin(), list.end(), 0), 1);
}

TEST_F(Breach_World, a_decal_cools_from_50_to_the_fog_start_in_two_seconds) {
    CBreach breach;
    breach.AddDecal(1, 0, {-2.5f, 0, 0}, {0, 0, 1}, nullptr, -1, -1, P(a), 0, 0, 1, 2, room);
    EXPECT_TRUE(breach.Cooling());
    EXPECT_FLOAT_EQ(breach.Newest()->heat, 50);
    breach.Execute(1.0f);
    EXPECT_FLOAT_EQ(breach.Newest()->heat, 37.5f);
    breach.Execute(1.0f);
    EXPECT_FLOAT_EQ(breach.Newest()->heat, 25);
    EXPECT_TRUE(breach.Cooling());
    breach.Execute(1.0f);
    EXPECT_FLOAT_EQ(breach.Newest()->heat, 25);
    EXPECT_FALSE(breach.Cooling());
}

class Breach_Marks : public physfix::Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        // A unit square of two triangles sharing the diagonal, one smoothing group.
        writers::Tkm_Model m;
        writers::Tkm_Node n;
        n.name = "panel";
        n.mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        n.mesh.triangles = {{{0, 1, 2}, 1}, {{0, 2, 3}, 1}};
        n.hull = true;
        m.nodes.push_back(n);
        m.textures = {"panel.mt"};
        root.Write_File("data/models/panel.tkm", writers::Tkm_Bytes(m));
    }
};

TEST_F(Breach_Marks, a_mark_is_cut_by_the_faces_own_edges_but_not_the_shared_one) {
    CBreach breach;
    const Vector3D at(0, 0, 0);
    auto* panel = new physfix::Probe_Body("panel", world.get(), &at, "panel.tkm");
    CModel* model = panel->fields.model;
    ASSERT_NE(model, nullptr);
    // Near the shared diagonal (face coordinate s small) and near the bottom edge (t small).
    breach.AddDecal(1, 4, {0, 0, 0}, {0, 0, 1}, panel, 0, 0, nullptr, 0.05f, 0.3f, 1, 2, nullptr);
    breach.AddDecal(1, 4, {0, 0, 0}, {0, 0, 1}, panel, 0, 0, nullptr, 0.6f, 0.05f, 1, 2, nullptr);
    const std::vector<Model_Part_Mark>* marks = breach.Part_Marks(*model, 0);
    ASSERT_TRUE(marks && marks->size() == 2);
    const Model_Part_Mark& shared = (*marks)[0];
    const Model_Part_Mark& bottom = (*marks)[1];
    float least_s = 1, least_t = 1;
    for (int i = 0; i < shared.corner_count; ++i)
        least_s = std::min(least_s, shared.s[i]);
    for (int i = 0; i < bottom.corner_count; ++i)
        least_t = std::min(least_t, bottom.t[i]);
    EXPECT_LT(least_s, -0.01f);     // across the diagonal onto the other face
    EXPECT_NEAR(least_t, 0, 1e-5f); // cut at the face's own edge
    EXPECT_NEAR(shared.radius, 0.2f * 2 * 1.4142137f, 1e-5f);
    EXPECT_TRUE(panel->model_flags & ENTITY_MODEL_MARKS_FADING);
    // The marks cool to the floor; then the fading stops.
    EXPECT_TRUE(breach.Fade_Marks(*model, 20, 25));
    EXPECT_FALSE(breach.Fade_Marks(*model, 20, 25));
    EXPECT_FLOAT_EQ((*breach.Part_Marks(*model, 0))[0].heat, 25);
    // When the entity goes its marks are forgotten.
    Delete_Execute(panel);
    kernel->Execute(0.1f);
    breach.Execute(0.1f);
    EXPECT_EQ(breach.Part_Marks(*model, 0), nullptr);
}

} // namespace
