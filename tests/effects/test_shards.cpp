// Splitting triangles: how many pieces a model triangle breaks into by the piece size, that a
// degenerate triangle makes no shard, that a hit's splinter flies back as one piece, the drag
// and gravity of a piece's step, and the shard's end when its last piece dies.
#include "effects/shards.h"

#include "physics/physics_fixture.h"
#include "space/world_polygon.h"
#include "writers/geometry_writer.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace physfix;

namespace {

class Shards : public Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        // A right triangle with legs 1 and 1 (its longest edge sqrt 2), and a degenerate one.
        writers::Tkm_Model m;
        writers::Tkm_Node n;
        n.name = "pane";
        n.mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.004f, 0, 0}};
        n.mesh.triangles = {{{0, 1, 2}, 1}, {{0, 3, 2}, 1}};
        m.nodes.push_back(n);
        m.textures = {"pane.mt"};
        root.Write_File("data/models/pane.tkm", writers::Tkm_Bytes(m));
        pane = library->GetModel("pane.tkm");
        Random_Seed(99);
    }
    CSplittingTriangle* From_Pane(int triangle, float s) {
        return new CSplittingTriangle(world.get(), *pane, 0, triangle, Matrix3D::Identity(),
                                      Vector3D(10, 0, 0), Vector3D(10.3f, 0.3f, 0), s, 0.003f, 0,
                                      2.0f, Vector3D(), 9.8f, 0);
    }
    CModel* pane = nullptr;
};

TEST_F(Shards, a_model_triangle_breaks_into_rows_of_about_the_piece_size) {
    struct Case {
        float s;
        int pieces;
    };
    // Longest edge sqrt 2: below 2 s one piece; sqrt 2 / s = 2.5 gives two rows, the last one
    // along the shortest edge (length 1) cut once: 1 + 2 pieces; s = 0.25 gives five rows.
    for (const Case& c : {Case{0.8f, 1}, Case{std::sqrt(2.0f) / 2.5f, 3}, Case{0.25f, 0}}) {
        CSplittingTriangle* shard = From_Pane(0, c.s);
        EXPECT_EQ(shard->Split_State(), 2);
        if (c.pieces)
            EXPECT_EQ(shard->Piece_Count(), c.pieces) << c.s;
        else
            EXPECT_GT(shard->Piece_Count(), 9) << c.s;
        // The pieces cover the triangle: their areas add up to its area (1 / 2).
        float area = 0;
        for (int i = 0; i < shard->Piece_Count(); ++i) {
            const ShardPiece& p = shard->Piece(i);
            area +=
                0.5f * (p.corners[1] - p.corners[0]).Cross(p.corners[2] - p.corners[0]).Length();
            EXPECT_GE(p.life, 1.0f); // (1 + r) L / 2 with L = 2
            EXPECT_LE(p.life, 2.0f);
        }
        EXPECT_NEAR(area, 0.5f, 0.02f) << c.s;
    }
    // The whole triangle stands where the entity's transform puts it.
    CSplittingTriangle* whole = From_Pane(0, 0.8f);
    EXPECT_FLOAT_EQ(whole->Source().corners[0].x, 10);
}

TEST_F(Shards, two_corners_closer_than_a_centimetre_make_no_shard) {
    CSplittingTriangle* shard = From_Pane(1, 0.5f);
    EXPECT_TRUE(shard->Has_Flags(EXEC_DELETED));
    EXPECT_EQ(shard->Piece_Count(), 0);
}

TEST_F(Shards, a_splinter_of_a_hit_flies_back_as_one_piece) {
    writers::Geometry_Fixture wall;
    wall.Add_Polygon({{5, -1, 0}, {5, -1, 2}, {5, 1, 2}, {5, 1, 0}});
    Shard_Hit_Surface surface;
    surface.polygon = &wall.polygons[0];
    const Vector3D D(1, 0, 0);
    const float I = 0.002f;
    auto* shard = new CSplittingTriangle(world.get(), {5, 0, 1}, D, 0.05f, 0.1f, I, 1.0f, surface,
                                         Vector3D(), 9.8f, 0.1f);
    ASSERT_EQ(shard->Piece_Count(), 1);
    const ShardPiece& p = shard->Piece(0);
    // Back along -D at (0.5 + r) x 40 x I; grey 200 for a world surface.
    const Vector3D v = p.velocity;
    EXPECT_LT(v.x, 0);
    EXPECT_NEAR(v.y, 0, 1e-6f);
    EXPECT_NEAR(v.z, 0, 1e-6f);
    EXPECT_GE(-v.x, 0.5f * 40 * I - 1e-6f);
    EXPECT_LE(-v.x, 1.5f * 40 * I + 1e-6f);
    EXPECT_FLOAT_EQ(p.red, 200);
    // The triangle lies across D at the hit point, its size S.
    for (const Vector3D& c : p.corners)
        EXPECT_NEAR(c.x, 5, 1e-6f);
    EXPECT_LE(p.size, 2.5f * 0.1f);
}

TEST_F(Shards, drag_slows_the_pieces_gravity_pulls_them_and_the_last_one_ends_the_shard) {
    ShardPiece p;
    p.corners[0] = {0, 0, 0}, p.corners[1] = {1, 0, 0}, p.corners[2] = {0, 1, 0};
    p.Update_Center_And_Size();
    p.velocity = {2, 0, 0};
    ShardPiece q = p;
    for (int i = 0; i < 100; ++i) {
        Step_Shard_Piece(p, 0.01f, 9.8f, 0.0f);
        Step_Shard_Piece(q, 0.01f, 9.8f, 0.1f);
    }
    EXPECT_FLOAT_EQ(p.velocity.x, 2); // no drag: the horizontal speed stays
    EXPECT_NEAR(q.velocity.x, 2 * std::pow(0.999f, 100), 1e-5f); // about 10 % a second
    EXPECT_NEAR(p.velocity.z, -9.8f, 1e-3f);
    // The corners keep their shape as the piece flies.
    EXPECT_NEAR((p.corners[1] - p.corners[0]).Length(), 1, 1e-4f);

    CSplittingTriangle* shard = From_Pane(0, 0.8f);
    const uint32_t id = shard->Id();
    kernel->Execute(0.5f);
    EXPECT_TRUE(kernel->Find_Execute_By_ID(id));
    EXPECT_FALSE(shard->Space_Entity_class::Flags() & SENT_INACTIVE); // placed at its pieces
    kernel->Execute(2.5f);                                            // beyond every piece's life
    kernel->Execute(0.1f);
    EXPECT_FALSE(kernel->Find_Execute_By_ID(id));
}

} // namespace
