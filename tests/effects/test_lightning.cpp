// The lightning bolts: the neighbour lists (no doubles, six at most), the regrow table, a bolt
// on a model (its graph along the parts' triangles, the strike node in the model's frame and
// linked to its two nearest points, a path that walks the graph), moving the strike point, and
// the bolt's end (its life, its entity gone, no entity at all).
#include "effects/lightning.h"
#include "entity/model_entity.h"
#include "physics/physics_fixture.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace physfix;

namespace {

class Lightning : public Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        Random_Seed(77);
    }
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i)
            kernel->Execute(dt);
    }
    static int Neighbour_Count(const CLightningBolt::Graph_Node& node) {
        return int(std::count_if(std::begin(node.neighbours), std::end(node.neighbours),
                                 [](int n) { return n >= 0; }));
    }
    static bool Linked(const CLightningBolt& bolt, int a, int b) {
        const CLightningBolt::Graph_Node& node = bolt.Node(a);
        return std::find(std::begin(node.neighbours), std::end(node.neighbours), b) !=
               std::end(node.neighbours);
    }
    // Every path step is the strike node or a neighbour of the step before.
    static void Expect_Path_Walks_The_Graph(const CLightningBolt& bolt) {
        EXPECT_EQ(bolt.Path(0), bolt.Node_Count() - 1);
        for (int s = 1; s < LIGHTNING_PATH; ++s)
            EXPECT_TRUE(Linked(bolt, bolt.Path(s - 1), bolt.Path(s)))
                << "step " << s << ": " << bolt.Path(s - 1) << " -> " << bolt.Path(s);
    }
};

TEST_F(Lightning, the_regrow_table_and_the_neighbour_lists) {
    std::map<int, int> counts;
    for (int v : LIGHTNING_REGROW_TABLE)
        ++counts[v];
    EXPECT_EQ(
        counts,
        (std::map<int, int>{
            {0, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 6}, {7, 16}, {8, 6}, {9, 6}}));
    EXPECT_EQ(LIGHTNING_REGROW_TABLE[40], 0);

    Probe_Body crate("crate", world.get());
    auto* bolt = new CLightningBolt(&crate, 0, 0, 5, 0);
    // A node linked to what it holds already gains nothing; a full list takes nothing more.
    const int node = 0;
    const CLightningBolt::Graph_Node before = bolt->Node(node);
    bolt->Link(node, before.neighbours[0], before.neighbours[0]);
    EXPECT_EQ(Neighbour_Count(bolt->Node(node)), Neighbour_Count(before));
    for (int other = 1; other < bolt->Node_Count(); other += 2)
        bolt->Link(node, other, other + 1);
    EXPECT_EQ(Neighbour_Count(bolt->Node(node)), LIGHTNING_NEIGHBOURS);
    for (int i = 0; i < LIGHTNING_NEIGHBOURS; ++i) // the first free places were filled
        if (before.neighbours[i] >= 0) {
            EXPECT_EQ(bolt->Node(node).neighbours[i], before.neighbours[i]);
        }
    // Links to nodes that are not there change nothing.
    bolt->Link(-1, 0, 1);
    bolt->Link(bolt->Node_Count(), 0, 1);
    EXPECT_EQ(bolt->RandomNeighbour(-1), -1);
}

TEST_F(Lightning, a_bolt_on_a_crate_walks_its_triangles_from_the_strike_point) {
    const Vector3D at(3, 4, 0.5f);
    Probe_Body crate("crate", world.get(), &at);
    const CModel* model = crate.fields.model;
    ASSERT_TRUE(model);
    int points = 0;
    for (int p = 0; p < model->Node_Count(); ++p)
        if (const CGeomObject* e = model->Geometry(uint16_t(p)))
            points += e->point_count;
    ASSERT_GT(points, 3);

    // The strike point 2 m above the crate, given in world coordinates.
    auto* bolt = new CLightningBolt(&crate, 3, 4, 2.5f, 0);
    EXPECT_EQ(bolt->Node_Count(), points + 1);
    EXPECT_NEAR((bolt->Strike_Point() - Vector3D(0, 0, 2)).Length(), 0, 1e-5f);
    EXPECT_GT(bolt->Life(), 1e30f); // no life given: for ever
    // Every mesh point has a neighbour along a triangle; the strike node has the two mesh
    // points nearest to it.
    for (int i = 0; i < points; ++i)
        EXPECT_GE(Neighbour_Count(bolt->Node(i)), 2) << i;
    const int strike = bolt->Node_Count() - 1;
    ASSERT_EQ(Neighbour_Count(bolt->Node(strike)), 2);
    std::vector<float> d;
    for (int i = 0; i < points; ++i)
        d.push_back((bolt->Node(i).point - bolt->Strike_Point()).Length2());
    std::vector<float> sorted = d;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < 2; ++k)
        EXPECT_LE(d[size_t(bolt->Node(strike).neighbours[k])], sorted[1]);
    Expect_Path_Walks_The_Graph(*bolt);

    // Regrowing ten times a second keeps the path on the graph; moving the strike point
    // reuses the last node and grows the whole path again.
    Frames(25, 0.02f);
    ASSERT_TRUE(Is_Execute_Registered(bolt));
    Expect_Path_Walks_The_Graph(*bolt);
    bolt->MoveStrikePoint(3, 4, -1.5f);
    EXPECT_EQ(bolt->Node_Count(), points + 1);
    EXPECT_NEAR((bolt->Strike_Point() - Vector3D(0, 0, -2)).Length(), 0, 1e-5f);
    Expect_Path_Walks_The_Graph(*bolt);
}

TEST_F(Lightning, a_bolt_ends_with_its_life_or_its_entity_and_is_nothing_without_one) {
    auto* alone = new CLightningBolt(nullptr, 0, 0, 0, 1);
    EXPECT_TRUE(alone->Has_Flags(EXEC_DELETED));
    Frames(2, 0.02f);

    Probe_Body crate("crate", world.get());
    auto* brief = new CLightningBolt(&crate, 0, 0, 1, 0.1f);
    const uint32_t brief_id = brief->Id();
    Frames(4, 0.02f);
    EXPECT_TRUE(kernel->Find_Execute_By_ID(brief_id));
    Frames(4, 0.02f);
    EXPECT_FALSE(kernel->Find_Execute_By_ID(brief_id));

    auto* box = new Probe_Body("box", world.get());
    auto* lasting = new CLightningBolt(box, 0, 0, 1, 0);
    const uint32_t lasting_id = lasting->Id();
    Frames(2, 0.02f);
    ASSERT_TRUE(kernel->Find_Execute_By_ID(lasting_id));
    Delete_Execute(box);
    Frames(3, 0.02f);
    EXPECT_FALSE(kernel->Find_Execute_By_ID(lasting_id));
}

} // namespace
