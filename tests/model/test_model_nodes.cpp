// Model instances and node operations: bounds, visibility, skins, saved state, compaction,
// hull point bases, placement, textures.
#include "core/file.h"
#include "core/log.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_library.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Filled by the plain sink function and emptied in SetUp, or by a test that wants to leave out the
// lines from loading.
std::vector<std::string> log_lines;
void Capture(const char* text, void*) {
    log_lines.push_back(text);
}

class Nodes : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("test.log").c_str());
        Log_Set_Sink(Capture, nullptr);
        log_lines.clear();
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    }
    void TearDown() override {
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
        // A test may install a resolver, and it would otherwise stay in force for the tests that
        // follow.
        Set_Model_Texture_Resolver(nullptr);
    }
    // The library caches by name, so two different models in one test need two names. The returned
    // model belongs to the library.
    CModel* Load(const std::string& name, const writers::Tkm_Model& m) {
        root.Write_File("data/models/" + name, writers::Tkm_Bytes(m));
        return library->GetModel(name.c_str());
    }
    test::Temp_Data_Root root;
    // Declared after root, so it is built when the data root exists and destroyed before the root
    // goes.
    std::unique_ptr<CModelLibrary> library = std::make_unique<CModelLibrary>();
};

// Builds a model of one node and one texture; faces therefore use index 1, as 0 stands for no
// texture.
writers::Tkm_Model One_Node(const writers::Tkm_Mesh& mesh, bool hull = true) {
    writers::Tkm_Model m;
    writers::Tkm_Node n;
    n.name = "part";
    n.mesh = mesh;
    n.hull = hull;
    m.nodes.push_back(n);
    m.textures = {"a.mt"};
    return m;
}

// ComputeBounds gives, to the bit, the box and radius of every own point of the model's
// geometry nodes as GetNodePoint places them, taken one by one in order.
void Expect_Bounds_Of_Placed_Points(CModel& m) {
    float radius2 = 0;
    // The box starts inside out, so the first point sets both ends of each axis.
    Box3D box = {{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}};
    // The walk stops at the first index without geometry. A model passed in must have its geometry
    // nodes first, with no link or empty slot between them.
    for (uint16_t i = 0; m.Geometry(i); ++i)
        for (int p = 0; p < m.Geometry(i)->point_count; ++p) {
            const Vector3D q = m.GetNodePoint(i, p);
            radius2 = std::max(radius2, q.Length2());
            box.min = {std::min(box.min.x, q.x), std::min(box.min.y, q.y),
                       std::min(box.min.z, q.z)};
            box.max = {std::max(box.max.x, q.x), std::max(box.max.y, q.y),
                       std::max(box.max.z, q.z)};
        }
    for (int a = 0; a < 3; ++a) {
        float& lo = a == 0 ? box.min.x : a == 1 ? box.min.y : box.min.z;
        float& hi = a == 0 ? box.max.x : a == 1 ? box.max.y : box.max.z;
        // An axis thinner than 0.01 is widened by 0.005 at both ends; a flat model at z = 0 gets
        // -0.005 to 0.005.
        if (hi - lo < 0.01f)
            lo -= 0.005f, hi += 0.005f;
    }
    // ComputeBounds draws a random number for the radius. The same seed is set again before the
    // expected radius is worked out, so both use the same number.
    Random_Seed(7);
    m.ComputeBounds(true, true, false);
    // Compares bit patterns, because == holds 0 and -0 to be equal and would miss a wrong sign.
    const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    for (const auto& [got, want] : {std::pair{m.bounds.min, box.min}, {m.bounds.max, box.max}}) {
        EXPECT_EQ(bits(got.x), bits(want.x));
        EXPECT_EQ(bits(got.y), bits(want.y));
        EXPECT_EQ(bits(got.z), bits(want.z));
    }
    Random_Seed(7);
    // The square root is taken once, of the largest squared length, and a margin of 0.1 plus a
    // small random part is added. A different order of operations could change the last bit.
    const float radius = std::sqrt(radius2) + 0.1f + float(Random_Int()) * 3.0518510e-7f;
    EXPECT_EQ(bits(m.radius), bits(radius));
}

TEST_F(Nodes, BoundsOfPointsAtOneDistanceFlatAndEmptyModels) {
    writers::Tkm_Mesh sphere_like;
    // The four points lie 2 from the origin. The margin makes the radius 2.1, and the random part
    // adds about 0.01 at most, which gives the range checked.
    sphere_like.points = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {-2, 0, 0}};
    sphere_like.triangles = {{{0, 1, 2}, 1}, {{1, 3, 2}, 1}};
    CModel* a = Load("a.tkm", One_Node(sphere_like));
    EXPECT_GE(a->radius, 2.1f);
    EXPECT_LE(a->radius, 2.11f);

    writers::Tkm_Mesh flat;
    flat.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    flat.triangles = {{{0, 1, 2}, 1}};
    CModel* b = Load("b.tkm", One_Node(flat));
    EXPECT_FLOAT_EQ(b->bounds.min.z, -0.005f);
    EXPECT_FLOAT_EQ(b->bounds.max.z, 0.005f);

    // Without points there is neither a radius margin nor a widening of the box: everything is
    // exactly zero.
    CModel* c = Load("c.tkm", One_Node(writers::Tkm_Mesh{}, false));
    EXPECT_EQ(c->radius, 0.0f);
    EXPECT_EQ(c->bounds.min, Vector3D(0, 0, 0));
    EXPECT_EQ(c->bounds.max, Vector3D(0, 0, 0));
}

// The bounds are those of every own point as GetNodePoint places it, to the bit: 16-bit points
// under a turned and moved node, float points, and a block holding fewer points than its count
// (the missing ones sit at the origin before placing).
TEST_F(Nodes, BoundsAreThoseOfThePlacedPointsToTheBit) {
    writers::Tkm_Model model;
    for (int i = 0; i < 3; ++i) {
        writers::Tkm_Node n;
        n.name = "part" + std::to_string(i);
        n.mesh = writers::Box_Mesh(0.5f + 0.25f * float(i), {float(i), -0.5f, 0.25f});
        model.nodes.push_back(n);
    }
    model.textures = {"a.mt"};
    CModel* m = Load("placed.tkm", model);
    const Matrix3D turns[3] = {Matrix3D::From_Euler(0.3f, -1.1f, 2.0f),
                               Matrix3D::From_Euler(-0.7f, 0.2f, 0.9f), Matrix3D::Rotation_Z(1.3f)};
    const Vector3D moves[3] = {{1.5f, -2.25f, 0.75f}, {-0.3f, 0.1f, 3.7f}, {0.2f, 0.4f, -0.6f}};
    for (uint16_t i = 0; i < 3; ++i)
        m->SetNodeTransform(i, &turns[i], &moves[i]);
    // The element is made the model's own before its mesh is replaced.
    auto* floats = static_cast<CGeomObject*>(m->MakeElementUnique(1, true));
    std::vector<uint8_t> block;
    // Nine floats are laid down as raw bytes, which makes three points of 12 bytes each.
    for (float v : {0.1f, -1.7f, 2.3f, 3.3f, 0.4f, -0.2f, -2.9f, 1.1f, 0.05f})
        block.insert(block.end(), reinterpret_cast<uint8_t*>(&v),
                     reinterpret_cast<uint8_t*>(&v) + 4);
    floats->Set_Mesh_Block(block, 3, 0, 0);
    // The format flag has to agree with the block: without it the 36 bytes would be read as 16-bit
    // points.
    floats->format |= FORMAT_FLOAT;
    auto* short_block = static_cast<CGeomObject*>(m->MakeElementUnique(2, true));
    // A 16-bit point takes 6 bytes, so these 12 bytes hold two points while the count says five.
    // The other three count as points at the origin, moved by the node like the rest.
    short_block->Set_Mesh_Block(
        {0x00, 0x10, 0x00, 0xF0, 0x00, 0x08, 0x00, 0xE8, 0x00, 0x0C, 0x00, 0x04}, 5, 0, 0);

    Expect_Bounds_Of_Placed_Points(*m);
}

// Meshes long enough to be bounded four points at a time, with tails of one to three points,
// and placed coordinates that are exactly zero with either sign: an axis whose bound is a zero
// keeps the sign of the first zero met, as one point at a time does.
TEST_F(Nodes, BoundsOfLongMeshesAreThoseOfThePointsOneByOne) {
    struct Case {
        const char* name;
        int points;
        Vector3D move;
        bool turned;
        bool floats;
        // 0: every axis mixed; +1 / -1: float points whose z is +0, -0 or above (below) zero,
        // x and y below zero, so that unturned and moved by -0 they keep the sign of z.
        int zero_bound;
    };
    // The counts choose the tail left after groups of four: 37 and 41 leave one point, 38 leaves
    // two, 39 and 43 leave three, and 40 leaves none.
    const Case cases[] = {
        {"plain", 37, {1.5f, -2.0f, 0.5f}, true, false, 0},
        {"unturned", 40, {0.0f, 0.0f, 0.0f}, false, false, 0},
        {"negative zero moves", 41, {-0.0f, -0.0f, -0.0f}, false, false, 0},
        {"turned floats", 43, {0.3f, -0.0f, 2.0f}, true, true, 0},
        {"lowest z a zero", 38, {-0.0f, -0.0f, -0.0f}, false, true, 1},
        {"highest z a zero", 39, {-0.0f, -0.0f, -0.0f}, false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding with the point count gives a case its own sequence of points, the same on every
        // run.
        sys::Random15 r(uint32_t(c.points));
        writers::Tkm_Mesh mesh;
        for (int i = 0; i < c.points; ++i) {
            // About a third of the values are exactly 0. The others are multiples of 1/512 between
            // -3.90625 and 3.90625, which a float holds without rounding.
            auto v = [&] {
                return r.Next() % 3 == 0 ? 0.0f : float(int(r.Next() % 4001) - 2000) / 512.0f;
            };
            if (c.zero_bound == 0) {
                mesh.points.push_back({v(), v(), v()});
                continue;
            }
            // The first zero, a -0, comes before the first zero of the first of every four
            // points, a +0.
            const int pick = i == 1 ? 1 : i == 4 ? 0 : i < 8 ? 2 : r.Next() % 3;
            // Point 1 gets -0 and point 4 gets +0; points 0, 2, 3, 5, 6 and 7 are not zero, and
            // from point 8 on the choice is random. One by one, -0 is met first and must win. Code
            // that keeps a bound for each place in a group of four and merges them from the first
            // place would see the +0 of point 4 first.
            const float z = pick == 0   ? 0.0f
                            : pick == 1 ? -0.0f
                                        : float(c.zero_bound) * float(1 + r.Next() % 2000) / 512.0f;
            // Unturned, z is x * 0 + y * 0 + z plus the move. Negative x and y make the products
            // -0, and adding -0 leaves the sign of a zero alone. A positive x would bring in +0
            // and turn a -0 into +0.
            mesh.points.push_back(
                {-float(1 + r.Next() % 2000) / 512.0f, -float(1 + r.Next() % 2000) / 512.0f, z});
        }
        // One face is enough, since the bounds take in points that no face uses.
        mesh.triangles = {{{0, 1, 2}, 1}};
        writers::Tkm_Model model = One_Node(mesh, false);
        CModel* m = Load(std::string(c.name) + ".tkm", model);
        if (c.floats) {
            // The points are stored again as floats because a 16-bit integer has no negative zero,
            // and the sign of zero is what these cases are about.
            auto* e = static_cast<CGeomObject*>(m->MakeElementUnique(0, true));
            std::vector<uint8_t> block;
            for (const auto& p : mesh.points)
                for (float f : p)
                    block.insert(block.end(), reinterpret_cast<uint8_t*>(&f),
                                 reinterpret_cast<uint8_t*>(&f) + 4);
            e->Set_Mesh_Block(block, uint16_t(c.points), 0, 0);
            e->format |= FORMAT_FLOAT;
        }
        const Matrix3D turn =
            c.turned ? Matrix3D::From_Euler(0.4f, -0.9f, 1.7f) : Matrix3D::Identity();
        m->SetNodeTransform(0, &turn, &c.move);
        Expect_Bounds_Of_Placed_Points(*m);
    }
}

TEST_F(Nodes, PartsWithoutHullAreInvisibleButStillBounded) {
    CModel* m = Load("nohull.tkm", One_Node(writers::Box_Mesh(0.5f), false));
    EXPECT_EQ(m->Node_Flags(0) & NODE_VISIBLE, 0u);
    // The box reaches 0.5 from its centre along each axis, so a corner lies about 0.866 away. The
    // radius passes 0.8 just when the hidden part is counted.
    EXPECT_GT(m->radius, 0.8f);
    CModel* h = Load("hull.tkm", One_Node(writers::Box_Mesh(0.5f), true));
    EXPECT_EQ(h->Node_Flags(0) & NODE_VISIBLE, NODE_VISIBLE);
    // The hull's points are the element's points placed by the node.
    EXPECT_EQ(h->GetHullPoint(0, 0), h->GetNodePoint(0, 0));
}

TEST_F(Nodes, LinkWithoutChildTakesItsParentsPlacementAndFreeLinksAreKept) {
    CModel* car = Load("car.tkm", writers::Car_Model());
    // Link 5 has no child part to be placed by, so it stands where its parent, node 0, stands.
    EXPECT_EQ(car->Transform(5).position, car->Transform(0).position);
    ASSERT_TRUE(car->free_links);
    EXPECT_EQ(*car->free_links, std::vector<uint16_t>{5});
    EXPECT_EQ(car->ground_link, 5);
    EXPECT_EQ(car->Body_Desc()->Get_Type(), BODY_TYPE_CAR);
}

TEST_F(Nodes, FindNodeIndexOrderAndCase) {
    writers::Tkm_Model m = writers::Human_Model();
    // Now nodes 4 and 6 are both called head, and the search must return the lower index. The
    // second argument, when true, makes it ignore case.
    m.nodes[6].name = "head";
    CModel* human = Load("h.tkm", m);
    ASSERT_TRUE(human->FindNode("head", false));
    EXPECT_EQ(human->FindNode("head", false)->index, 4);
    EXPECT_EQ(human->FindNode("HEAD", false), nullptr);
    EXPECT_EQ(human->FindNode("HEAD", true)->index, 4);
    EXPECT_TRUE(human->HasNode(human->Node(3)));
    EXPECT_FALSE(human->HasNode(nullptr));
    // Node 4 hangs on link 1, which hangs on node 0: parts and links alternate, so the grandparent
    // of a part is the part above it.
    EXPECT_EQ(human->GetGrandParent(4), human->Node(0));
    std::vector<uint16_t> subtree;
    human->CollectSubtree(0, subtree);
    // Depth first: a link is followed by the part below it before the next sibling link is taken,
    // so 1 brings 4, 2 brings 5 and 3 brings 6.
    EXPECT_EQ(subtree, (std::vector<uint16_t>{0, 1, 4, 2, 5, 3, 6}));
}

TEST_F(Nodes, InstancePlacementOpacityAndDeletionLeavePrototypeIntact) {
    CModel* proto = Load("human.tkm", writers::Human_Model());
    const int live = CModel::Live_Count();
    {
        CModel instance(*proto, 0);
        EXPECT_EQ(CModel::Live_Count(), live + 1);
        // Null for both pointers does not mean "leave as it is": it sets the position to zero and
        // the rotation to identity.
        instance.SetNodeTransform(2, nullptr, nullptr);
        EXPECT_EQ(instance.Transform(2).position, Vector3D(0, 0, 0));
        EXPECT_EQ(instance.Transform(2).rotation, Matrix3D::Identity());
        EXPECT_EQ(proto->Transform(2).position, Vector3D(-0.4f, 0, 1.3f));
        // Opacity is stored as a byte. 0.5 * 255 is 127.5 and is cut to 127, and 2.0 is held at
        // 255.
        instance.SetNodeOpacity(3, 0.5f);
        EXPECT_EQ(instance.Node(3)->opacity, 127);
        instance.SetNodeOpacity(3, 2.0f);
        EXPECT_EQ(instance.Node(3)->opacity, 255);
        // Deleting the right arm (link 3 and its part) leaves empty slots; indices stay.
        instance.DeleteNode(3, true, false);
        EXPECT_EQ(instance.Node(3), nullptr);
        EXPECT_EQ(instance.Node(6), nullptr);
        // Node 3 was the last of the sibling links, so with it gone the chain ends at node 2.
        EXPECT_EQ(instance.Node(2)->next_sibling, MODEL_NO_NODE);
        EXPECT_EQ(instance.Node_Count(), 7);
        EXPECT_NE(proto->Node(3), nullptr);
        EXPECT_EQ(proto->Node(2)->next_sibling, 3);
        // Closes the empty slots 3 and 6: old node 4 becomes 3 and old node 5 becomes 4. Parent,
        // child and index fields are rewritten to match, so indices kept from before this call no
        // longer hold.
        instance.CompactNodes();
        EXPECT_EQ(instance.Node_Count(), 5);
        EXPECT_STREQ(instance.Geometry(3)->name.Text(), "head");
        EXPECT_EQ(instance.Node(3)->parent, 1);
        EXPECT_EQ(instance.Node(3)->index, 3);
        EXPECT_EQ(instance.Node(4)->parent, 2);
        EXPECT_EQ(instance.Node(2)->first_child, 4);
    }
    EXPECT_EQ(CModel::Live_Count(), live);
    EXPECT_EQ(proto->Node_Count(), 7);
    // The deletions and the compaction touched just the instance's table; the prototype still has
    // its seventh node.
    EXPECT_STREQ(proto->Geometry(6)->name.Text(), "arm_r");
}

TEST_F(Nodes, HullPointBasesAreConsecutiveAndStable) {
    CModel* human = Load("human.tkm", writers::Human_Model());
    std::vector<int> bases;
    for (uint16_t i : {0, 4, 5, 6})
        bases.push_back(human->Node(i)->hull_base);
    // The four parts have eight hull points each and the links none, so the bases go up by 8 and
    // the total is 32.
    EXPECT_EQ(bases, (std::vector<int>{0, 8, 16, 24}));
    EXPECT_EQ(human->hull_point_count, 32);
    // Assigning again must give the same bases, so the call can be repeated without shifting them.
    human->AssignHullPointBases();
    for (size_t k = 0; k < bases.size(); ++k)
        EXPECT_EQ(human->Node(uint16_t(std::vector<int>{0, 4, 5, 6}[k]))->hull_base, bases[k]);
}

TEST_F(Nodes, SavedStateDeletesCutPartsInAFreshInstance) {
    CModel* proto = Load("human.tkm", writers::Human_Model());
    {
        CModel instance(*proto, 0);
        // The cut is made in an instance. The prototype stays whole and can serve as the starting
        // point for the load.
        instance.DeleteNode(5, false, false);
        FileClass out("state.bin", FILE_CREATE | FILE_WRITE | FILE_THROW);
        ASSERT_TRUE(instance.SaveState(out));
        ASSERT_TRUE(out.Close());
    }
    // This instance still has node 5; it is LoadState that has to take it out.
    CModel fresh(*proto, 0);
    FileClass in("state.bin", FILE_READ | FILE_BUFFERED);
    ASSERT_TRUE(fresh.LoadState(in));
    EXPECT_EQ(fresh.Node(5), nullptr);
    for (uint16_t i : {0, 1, 2, 3, 4, 6}) {
        ASSERT_NE(fresh.Node(i), nullptr) << i;
        ASSERT_TRUE(fresh.Node(i)->kind == NODE_KIND_LINK || fresh.Node(i)->hull) << i;
    }
    // The remaining hulls must come back with their faces; a box has 12 triangles.
    EXPECT_EQ(fresh.Node(0)->hull->Hull_Face_Count(), 12);
    EXPECT_NE(proto->Node(5), nullptr);
}

TEST_F(Nodes, TruncatedStateFails) {
    CModel* proto = Load("human.tkm", writers::Human_Model());
    {
        CModel instance(*proto, 0);
        FileClass out("state.bin", FILE_CREATE | FILE_WRITE | FILE_THROW);
        ASSERT_TRUE(instance.SaveState(out));
        ASSERT_TRUE(out.Close());
    }
    const std::string bytes = root.Read_File("state.bin");
    // The cuts range from an empty file to one that lacks just its last byte, so a load that
    // ignores a short read at the very end is noticed too.
    for (size_t n : {size_t(0), size_t(3), size_t(9), bytes.size() / 2, bytes.size() - 1}) {
        root.Write_File("cut.bin", bytes.substr(0, n));
        // A failed load may have changed some nodes already, so the next cut starts from a new
        // instance.
        CModel fresh(*proto, 0);
        FileClass in("cut.bin", FILE_READ | FILE_BUFFERED);
        EXPECT_FALSE(fresh.LoadState(in)) << n;
    }
}

TEST_F(Nodes, CentreOptimisationLogsItsOutcome) {
    // The box is centred at x = 3, so measured from the origin its radius is over 3.5. Measured
    // from its own centre it is below 1.
    writers::Tkm_Mesh off = writers::Box_Mesh(0.5f, {3, 0, 0});
    CModel* m = Load("off.tkm", One_Node(off));
    // Lines written while loading are dropped, so the count covers OptimiseCentre alone.
    log_lines.clear();
    m->OptimiseCentre();
    ASSERT_EQ(log_lines.size(), 1u);
    // rfind with position 0 can match just at the start, which makes this a test for a prefix.
    EXPECT_EQ(log_lines[0].rfind("Model 'off.tkm' has non optimal center", 0), 0u) << log_lines[0];
    ASSERT_TRUE(m->centre_offset);
    EXPECT_NEAR(m->centre_offset->x, 3.0f, 0.2f);
    EXPECT_LT(m->radius, 1.5f);
}

TEST_F(Nodes, TexturesResolveThroughTheHook) {
    // The hook must be set before the model is loaded, because loading is what fills in the
    // handles.
    Set_Model_Texture_Resolver(
        [](const char* name) -> uint32_t { return std::string(name) == "crate.mt" ? 42u : 7u; });
    CModel* box = Load("box.tkm", writers::Box_Prop());
    ASSERT_EQ(box->textures->entries.size(), 3u);
    // Entry 0 is the nameless "no texture" and is not passed to the hook, which would have
    // answered 7. Entry 1 is crate.mt, and entry 2 is the inside.mt added after the file's own
    // names.
    EXPECT_EQ(box->textures->entries[0]->handle, 0u);
    EXPECT_EQ(box->textures->entries[1]->handle, 42u);
    EXPECT_EQ(box->textures->entries[2]->handle, 7u);
}

TEST_F(Nodes, SkinsReplaceTexturesByColumn) {
    writers::Tkm_Model car = writers::Box_Prop();
    car.textures = {"body.mt", "glass.mt"};
    // The skin file shares the model's base name and must exist before the load. Its columns are
    // the skins: "3 1" are their weights, and the last row replaces body with body_police in the
    // second.
    root.Write_File("data/models/taxi.skn",
                    "### paint schemes\ncivilian cop\nlabel_a label_b\n3 1\nbody body_police\n");
    CModel* m = Load("taxi.tkm", car);
    ASSERT_EQ(m->Skin_Count(), 2);
    auto names = [](const Texture_List& list) {
        std::vector<std::string> out;
        for (const CTextureRef* r : list.entries)
            out.push_back(r->name.Text());
        return out;
    };
    EXPECT_EQ(names(m->Skin(0)->textures),
              (std::vector<std::string>{"", "body", "glass", "inside.mt"}));
    EXPECT_EQ(names(m->Skin(1)->textures),
              (std::vector<std::string>{"", "body_police", "glass", "inside.mt"}));
    EXPECT_EQ(m->Skin(0)->side, 0);
    EXPECT_EQ(m->Skin(1)->side, 3);
    // A texture that no row replaces is one shared reference in both skins, not a copy for each.
    EXPECT_EQ(m->Skin(1)->textures.entries[2], m->Skin(0)->textures.entries[2]);
    // The model points at the list of skin 0, so at this stage it owns no list itself.
    EXPECT_EQ(m->textures, &m->Skin(0)->textures);
    Random_Seed(11);
    int first = 0;
    for (int i = 0; i < 4000; ++i)
        first += m->Choose_Random_Skin() == 0;
    // Weights 3 and 1 give the first skin 3 / 4 of the draws. Over 4000 draws the spread is about
    // 0.007, so 0.03 leaves ample room.
    EXPECT_NEAR(first / 4000.0, 0.75, 0.03);
    // A new texture set gives the model a list of its own.
    m->ApplyTextureSet({String_class("glass.mt")}, {String_class("glass_dark")});
    // The set names glass.mt while the entry is called glass, so the extension plays no part in
    // the match.
    EXPECT_EQ(names(*m->textures),
              (std::vector<std::string>{"", "body", "glass_dark", "inside.mt"}));
    // With its own list the model must have this flag clear, or the list would not be taken for
    // its own.
    EXPECT_EQ(m->flags & MODEL_TEXTURES_NOT_OWNED, 0u);
}

TEST_F(Nodes, SkinSideTokensAndSharedReplacements) {
    CModel m;
    // The second argument says which row is parsed: 0 the sides, 2 the weights, 3 a texture row. A
    // "#" gives side -1 and "*" gives 5.
    m.ParseSkinLine("# # *", 0);
    ASSERT_EQ(m.Skin_Count(), 3);
    EXPECT_EQ(m.Skin(0)->side, -1);
    EXPECT_EQ(m.Skin(1)->side, -1);
    EXPECT_EQ(m.Skin(2)->side, 5);
    m.ParseSkinLine("1, 1, 1", 2);
    m.ParseSkinLine("tex   tex_b:  tex_b", 3);
    // A separator where a token should start ends the line.
    m.ParseSkinLine(";;,.", 3);
    // The unnamed reference goes in first to take index 0, so tex.mt lands at index 1, where the
    // checks look.
    m.AddTexture(new CTextureRef);
    auto* tex = new CTextureRef;
    tex->name.Assign_Text("tex.mt");
    m.AddTexture(tex);
    m.BuildSkinTextureLists();
    ASSERT_EQ(m.Skin_Count(), 3);
    CTextureRef* b1 = m.Skin(1)->textures.entries[1];
    EXPECT_STREQ(b1->name.Text(), "tex_b");
    EXPECT_EQ(b1, m.Skin(2)->textures.entries[1]);
    // Two columns name tex_b and share one reference, so its count is 2.
    EXPECT_EQ(b1->use_count, 2);
    CModel other;
    // The blank after x ends the token. The ";" then stands where the next one should start, so y
    // is not read and there is just one skin.
    other.ParseSkinLine("x ;y", 3);
    ASSERT_EQ(other.Skin_Count(), 1);
    ASSERT_EQ(other.Skin(0)->texture_names.size(), 1u);
    EXPECT_STREQ(other.Skin(0)->texture_names[0].Text(), "x.mt");
}

TEST_F(Nodes, InsideReferenceLivesAsLongAsItsLastUser) {
    // The library goes first, so that nothing it holds can count as a user of the reference.
    library.reset();
    {
        CModel a;
        a.BuildSkinTextureLists();
        ASSERT_EQ(a.textures->entries.size(), 1u);
        CTextureRef* inside = a.textures->entries[0];
        EXPECT_STREQ(inside->name.Text(), "inside.mt");
        CModel b;
        b.BuildSkinTextureLists();
        // The second model gets the same reference and not a new one, and its count goes up to 2.
        EXPECT_EQ(b.textures->entries[0], inside);
        EXPECT_EQ(inside->use_count, 2);
    }
    CModel c;
    c.BuildSkinTextureLists();
    // Both users were destroyed at the end of the block, so the count starts over at 1.
    EXPECT_EQ(c.textures->entries[0]->use_count, 1);
}

TEST_F(Nodes, TopLevelLinkOrHeapKindFailsAnOldFile) {
    for (uint8_t kind : {uint8_t(201), uint8_t(199), uint8_t(2)}) {
        std::vector<uint8_t> bytes = writers::Oldest_Box_Bytes(false, 0, {"a.mt"});
        // The offset comes to 25, where this layout keeps the kind of its first node.
        bytes[4 + 4 + 4 + 9 + 4] = kind;
        root.Write_File("data/models/k.tkm", bytes);
        log_lines.clear();
        // The name k.tkm is used for all three kinds, so each needs a library that has not cached
        // it yet.
        CModelLibrary fresh;
        CModel* m = fresh.GetModel("k.tkm");
        EXPECT_EQ(log_lines.size(), 1u) << int(kind);
        EXPECT_STREQ(m->Geometry(0)->name.Text(), "box") << int(kind);
    }
}

TEST_F(Nodes, PosesPlacementRecordsAndMovedCompounds) {
    CModel* door = Load("door.tkm", writers::Door_Model());
    CModel instance(*door, 0);
    EXPECT_FALSE(instance.SetNodeToKey(2, 2)); // the pose count: nothing changes
    EXPECT_FALSE(instance.IsNodeAnimated(2));
    ASSERT_TRUE(instance.SetNodeToKey(2, 1));
    EXPECT_EQ(instance.Transform(2).local_position, Vector3D(1, 0, 0));
    EXPECT_TRUE(instance.IsNodeAnimated(2));
    // The frame compound moves: the door below its link follows.
    instance.Set_Node_Flags(0, instance.Node_Flags(0) | NODE_MOVED);
    const Vector3D up{0, 0, 5};
    instance.SetNodeLocalTransform(0, nullptr, &up);
    instance.UpdateTransform(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(instance.Transform(0).position, up);
    // The frame's new position (0, 0, 5) plus the door's local (1, 0, 0), passed down through the
    // link between them.
    EXPECT_EQ(instance.Transform(2).position, Vector3D(1, 0, 5));
    // The update clears the flag, so it has to be set again before the next move is passed down.
    EXPECT_FALSE(instance.Node_Flags(0) & NODE_MOVED);
    EXPECT_EQ(door->Transform(2).position, Vector3D(1, 0, 1));
    {
        FileClass out("placement.bin", FILE_CREATE | FILE_WRITE | FILE_THROW);
        // 80 differs from the 25 that an untouched part has, so the value read back must come from
        // the file.
        instance.SetNodeTemperature(2, 80.0f);
        ASSERT_TRUE(instance.WriteNodePlacement(2, out));
        ASSERT_TRUE(out.Close());
    }
    EXPECT_EQ(root.Read_File("placement.bin").size(), 80u);
    CModel other(*door, 0);
    FileClass in("placement.bin", FILE_READ | FILE_BUFFERED);
    ASSERT_TRUE(other.ReadNodePlacement(2, in));
    EXPECT_EQ(other.Transform(2).position, Vector3D(1, 0, 5));
    EXPECT_FLOAT_EQ(other.Node(2)->temperature, 80.0f);
}

// Found by fuzzing saved games: a placement record whose rotation, position or temperature is
// not a finite number is refused and the part keeps its placement.
TEST_F(Nodes, PlacementRecordsThatAreNotNumbersAreRefused) {
    CModel* door = Load("door.tkm", writers::Door_Model());
    CModel instance(*door, 0);
    {
        FileClass out("placement.bin", FILE_CREATE | FILE_WRITE | FILE_THROW);
        ASSERT_TRUE(instance.WriteNodePlacement(2, out));
        ASSERT_TRUE(out.Close());
    }
    const std::string good = root.Read_File("placement.bin");
    ASSERT_EQ(good.size(), 80u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        size_t at;
        float value;
    } cases[] = {{"rotation", 0, nan},
                 {"rotation row 2", 36, inf},
                 {"position", 64, nan},
                 {"height", 72, -inf},
                 {"temperature", 76, nan}};
    for (const Case& c : cases) {
        std::string bytes = good;
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        CModel other(*door, 0);
        const Vector3D before = other.Transform(2).position;
        // The file reads straight from bytes, which must therefore outlive it; being declared
        // first, it is destroyed last.
        FileClass in("placement", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        EXPECT_FALSE(other.ReadNodePlacement(2, in)) << c.what;
        // In the temperature case the position in the record is good, yet it must not be applied:
        // the record is taken as a whole or not at all.
        EXPECT_EQ(other.Transform(2).position, before) << c.what;
        EXPECT_EQ(other.Node(2)->temperature, 25.0f) << c.what;
    }
}

TEST_F(Nodes, MovedCompoundMarksTheLightsOnItsLinksChanged) {
    writers::Tkm_Model m = writers::Door_Model();
    // The lamp (node 4) hangs on a second link (node 5) of the frame.
    m.nodes[1].next = 5;
    m.nodes[4].parent = 5;
    writers::Tkm_Node link;
    link.kind = 2;
    link.name = "lamp_link";
    link.position = {0, 0, 2.5f};
    // The new link is added at index 5, the number already written into nodes 1 and 4. The sibling
    // chain needs both directions, so node 1 names 5 as next and this link names 1 as previous.
    link.parent = 0, link.first_child = 4, link.prev = 1;
    link.flags = 0;
    m.nodes.push_back(link);
    CModel* lamp = Load("lamp.tkm", m);
    // The cast needs node 4 to be a dynamic light, as it is in the door model.
    auto changed = [](const CModel& model) {
        const auto* light = static_cast<const CDynamicLightSource*>(model.Geometry(4));
        return (light->light_flags & anim::LIGHT_FLAG_SHAPE_CHANGED) != 0;
    };
    CModel instance(*lamp, 0);
    ASSERT_FALSE(changed(instance));
    // A propagation from a compound that did not move changes nothing.
    instance.UpdateTransform(0, nullptr, nullptr, nullptr);
    EXPECT_FALSE(changed(instance));
    instance.Set_Node_Flags(0, instance.Node_Flags(0) | NODE_MOVED);
    instance.UpdateTransform(0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(changed(instance));
    // Marking the light changed gives the instance its own copy first; otherwise the flag would
    // show up in the prototype and in its other instances.
    EXPECT_FALSE(changed(*lamp)) << "the prototype's light is not the instance's";
}

TEST_F(Nodes, AnimationTreeStartsEveryCompoundUnderTheLinks) {
    writers::Tkm_Model m = writers::Human_Model();
    // Gives the three-key tracks to the body and to the parts below its links.
    for (int i : {0, 4, 5, 6})
        m.nodes[size_t(i)].keys = 3;
    m.nodes[5].keys = 0; // arm_l: a compound without a key track still gets its player
    CModel* human = Load("tree.tkm", m);
    CModel instance(*human, 0);
    // From the head: only the head (it has no links).
    static_cast<const CCompoundObject*>(instance.Geometry(4))
        ->StartAnimationTree(instance, 4, 1, -1, -1, -1);
    EXPECT_EQ(instance.Animated_Nodes(), (std::vector<uint16_t>{4}));
    static_cast<const CCompoundObject*>(instance.Geometry(0))
        ->StartAnimationTree(instance, 0, 1, -1, -1, -1);
    // Node 4 keeps its place from the first start and is not listed twice, though the walk from
    // the root reaches it again. The root and the two arms follow in walk order.
    EXPECT_EQ(instance.Animated_Nodes(), (std::vector<uint16_t>{4, 0, 5, 6}));
    for (uint16_t n : {0, 4, 6})
        EXPECT_TRUE(instance.Node_Animation(n)->IsPlaying(1, -1, -1, -1)) << n;
    // Node 5 has a player and is listed, but with no key track there is nothing for it to play.
    EXPECT_FALSE(instance.Node_Animation(5)->IsPlaying(1, -1, -1, -1));
    // A compound that is not the element of the node given starts nothing.
    CModel other(*human, 0);
    static_cast<const CCompoundObject*>(instance.Geometry(4))
        ->StartAnimationTree(other, 0, 1, -1, -1, -1);
    // The head's compound was started with node 0 of the other model, whose element is a different
    // one.
    EXPECT_TRUE(other.Animated_Nodes().empty());
}

TEST_F(Nodes, ReleaseSlotTrimAndHullFaces) {
    CModel* human = Load("human.tkm", writers::Human_Model());
    CModel instance(*human, 0);
    int entity = 0;
    // Writing a value copies the node for the instance, so the prototype's entity pointer stays
    // null.
    instance.SetNodeValue(1, &entity);
    EXPECT_EQ(instance.Node(1)->attached_entity, &entity);
    EXPECT_EQ(human->Node(1)->attached_entity, nullptr);
    // Releasing the right arm's link with its part leaves both slots empty, nothing freed.
    CModelNode* link = instance.ReleaseNode(3, true);
    // The instance had not changed this link, so what it hands back is the prototype's own node,
    // and the test must not delete it.
    EXPECT_EQ(link, human->Node(3));
    EXPECT_EQ(instance.Node(3), nullptr);
    EXPECT_EQ(instance.Node(6), nullptr);
    // The table is cut after the last node, but not below what the links still name.
    instance.TrimNodeTable();
    // Slots 3 and 6 are empty and the last node is 5, so six slots remain. The hole at 3 stays, as
    // trimming cuts just the end.
    EXPECT_EQ(instance.Node_Count(), 6);
    // All share bits are set because the node still belongs to the prototype; they keep the
    // instance from freeing it. The extra top bit is not kept in the slot's flags.
    const uint32_t word = NODE_SHARE_BITS | 0x80000000u;
    instance.SetNodeSlot(3, human->Node(3), &word, true);
    EXPECT_EQ(instance.Node_Flags(3), NODE_SHARE_BITS);
    Vector3D face[3];
    // Face 0 takes the first three entries of the hull's index list, so each corner must equal the
    // hull point of that number.
    instance.GetHullFace(0, 0, face);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(face[c],
                  instance.GetHullPoint(0, (*human->Node(0)->hull->Hull_Faces())[size_t(c)]));
}

TEST_F(Nodes, FlaggedPartsShowOnlyUnderAWillingOwner) {
    writers::Tkm_Model m = One_Node(writers::Box_Mesh(0.5f), true);
    m.nodes[0].element_flags = 0x1000;
    CModel* proto = Load("flagged.tkm", m);
    // The part has a hull and would normally show, but with this element flag and no owner it is
    // hidden.
    EXPECT_FALSE(proto->Node_Flags(0) & NODE_VISIBLE);
    CModel instance(*proto, 0);
    int owner = 0;
    // Any non-null pointer counts as an owner here, so the address of a local int will do.
    instance.owner = &owner;
    // Setting the owner or its hiding flag does not change visibility by itself; the node flags
    // follow when the state is refreshed.
    instance.RefreshNodeState();
    EXPECT_TRUE(instance.Node_Flags(0) & NODE_VISIBLE);
    instance.owner_hides_flagged_parts = true;
    instance.RefreshNodeState();
    EXPECT_FALSE(instance.Node_Flags(0) & NODE_VISIBLE);
    EXPECT_TRUE(instance.Has_Any_Node());
    instance.DeleteNode(0, false, false);
    EXPECT_FALSE(instance.Has_Any_Node());
    CModel* door = Load("door.tkm", writers::Door_Model());
    EXPECT_EQ(door->Dynamic_Light_Nodes(), std::vector<uint16_t>{4});
}

// Lives outside the test because the hook lambda captures nothing.
bool bound = false;
TEST_F(Nodes, CarModelsAreBoundThroughTheHook) {
    Set_Model_Car_Binder([](CModel& m) {
        bound = std::string(m.name.Text()) == "car.tkm";
        return true;
    });
    Load("box.tkm", writers::Box_Prop());
    EXPECT_FALSE(bound);
    Load("car.tkm", writers::Car_Model());
    EXPECT_TRUE(bound);
    // TearDown resets just the texture resolver, so this hook has to be removed here or later car
    // loads would still call it.
    Set_Model_Car_Binder(nullptr);
}

} // namespace
