// Axis-aligned trees: the tree block reader and its checks, the box and segment walks, the
// leaf test under the polygon mask, portals and the walk stacks' overflow.
#include "core/error.h"
#include "core/file.h"
#include "space/aatree.h"
#include "space/segment_cast.h"
#include "support/test_support.h"
#include "writers/geometry_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using writers::AATree_Description;
using writers::Geometry_Fixture;
using Node = AATree_Description::Node;

// Reads a block from memory into a buffer of exactly `words` words (heap, so the sanitizers
// see any write past it).
struct Loaded {
    std::unique_ptr<AATree_Word[]> buffer;
    AATree_Word root = 0;
    bool ok = false;
    std::string error;
};
Loaded Load(const std::vector<uint8_t>& bytes, size_t words, Geometry_Fixture& g) {
    Loaded l;
    l.buffer.reset(new AATree_Word[words ? words : 1]);
    FileClass file("tree", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
    l.ok =
        Load_AATree(file, l.root, l.buffer.get(), words, g.polygons.data(), int(g.polygons.size()));
    l.error = AATree_Load_Error();
    return l;
}
Loaded Load(const AATree_Description& tree, Geometry_Fixture& g) {
    return Load(writers::AATree_Block_Bytes(tree), tree.Buffer_Words(), g);
}

// A vertical wall square in the plane x = x0 facing -x (normal -x), spanning y, z in [-1, 1].
int Wall(Geometry_Fixture& g, float x0, uint16_t attributes = 0) {
    return g.Add_Polygon({{x0, -1, -1}, {x0, -1, 1}, {x0, 1, 1}, {x0, 1, -1}}, attributes);
}

class Tree_Walks : public ::testing::Test {
  protected:
    void SetUp() override {
        AATree_Polygon_Mask = 0;
        AATree_Filter = nullptr;
        AATree_Portal_Flags = nullptr;
        AATree_Height_Seen = false;
    }
    void TearDown() override { SetUp(); }
};

TEST_F(Tree_Walks, SingleLeafAndSplitValues) {
    Geometry_Fixture g;
    Wall(g, 0);
    Wall(g, 1);
    AATree_Description leaf;
    leaf.nodes.push_back(Node{0, 0, -1, -1, {1, 0}});
    Loaded l = Load(leaf, g);
    ASSERT_TRUE(l.ok) << l.error;
    const AATree_Word* root = AATree_Root(l.root);
    ASSERT_EQ(root, l.buffer.get());
    EXPECT_TRUE(AATree_Is_Leaf(root));
    EXPECT_EQ(AATree_Leaf_Count(root), 2);
    EXPECT_EQ(AATree_Leaf_Polygon(root, 0), &g.polygons[1]);

    struct Case {
        uint8_t b[3];
        float split;
    } cases[] = {{{0x00, 0x00, 0x80}, -8192.0f},
                 {{0xFF, 0xFF, 0x7F}, 8388607.0f / 1024.0f},
                 {{0x00, 0x04, 0x00}, 1.0f},
                 {{0x00, 0xFC, 0xFF}, -1.0f}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = {0x23, c.b[0], c.b[1], c.b[2], 0x00, 0x00};
        Loaded n = Load(bytes, 5, g);
        ASSERT_TRUE(n.ok) << n.error;
        const AATree_Word* node = AATree_Root(n.root);
        EXPECT_EQ(AATree_Axis(node), 2);
        EXPECT_EQ(AATree_Split(node), c.split);
        EXPECT_EQ(AATree_Lower(node), nullptr);
        ASSERT_NE(AATree_Upper(node), nullptr);
        EXPECT_TRUE(AATree_Is_Leaf(AATree_Upper(node)));
    }
}

// Corrupt blocks fail with their reason, never writing outside the buffer nor pointing past
// the polygon array.
TEST_F(Tree_Walks, CorruptBlocksFailWithAReason) {
    Geometry_Fixture g;
    Wall(g, 0);
    Wall(g, 1);
    AATree_Description tree;
    tree.nodes.push_back(Node{1, 0.5f, 1, 2, {}});
    tree.nodes.push_back(Node{0, 0, -1, -1, {0}});
    tree.nodes.push_back(Node{0, 0, -1, -1, {1, 0}});
    const std::vector<uint8_t> good = writers::AATree_Block_Bytes(tree);
    ASSERT_EQ(tree.Buffer_Words(), 4u + 2 + 3);
    ASSERT_TRUE(Load(good, tree.Buffer_Words(), g).ok);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t words;
        const char* reason;
    } cases[] = {
        {"truncated split", {good.begin(), good.begin() + 2}, 9, "ends inside a split"},
        {"no nodes", {}, 9, "ends before its last node"},
        {"truncated list", {good.begin(), good.end() - 1}, 9, "ends inside a leaf's polygon"},
        {"buffer too small for the leaf", good, 8, "more than the 8 words"},
        {"buffer too small for the node", good, 3, "more than the 3 words"},
        {"huge leaf count", {0xFC, 0xFF, 0, 0}, 9, "more than the 9 words"},
        {"index past the polygons", {0x04, 0x00, 0x02, 0x00}, 9, "names polygon 2 of 2"},
    };
    for (const Case& c : cases) {
        Loaded l = Load(c.bytes, c.words, g);
        EXPECT_FALSE(l.ok) << c.what;
        EXPECT_NE(l.error.find(c.reason), std::string::npos) << c.what << ": " << l.error;
        EXPECT_EQ(l.root, 0u) << c.what;
    }
}

// The three forms of the reader (a stream in memory, a stream on disk, the byte form) read a
// block into the same words and reject a corrupt one with the same reason, leaving the same
// words behind. The memory stream stands where the byte form says it stopped; after a whole
// block every form stands at its end.
TEST_F(Tree_Walks, ReaderFormsAgree) {
    Geometry_Fixture g;
    writers::Add_Floor_Grid(g, 8, 1.0f, -4, -4, 0, 3);
    const int polygons = int(g.polygons.size());
    const AATree_Description built = writers::Build_AATree_Description(g, 5);
    const std::vector<uint8_t> grid = writers::AATree_Block_Bytes(built);
    ASSERT_GT(built.Internal_Count(), 3);
    // A node whose upper leaf lists five polygons and whose lower leaf lists one.
    auto split_with = [](std::vector<uint16_t> upper) {
        AATree_Description t;
        t.nodes.push_back(Node{1, 0.5f, 1, 2, {}});
        t.nodes.push_back(Node{0, 0, -1, -1, {3}});
        t.nodes.push_back(Node{0, 0, -1, -1, std::move(upper)});
        return t;
    };
    const AATree_Description two_bad_tree =
        split_with({1, uint16_t(polygons + 5), 2, uint16_t(polygons + 9), 0});
    const std::vector<uint8_t> two_bad = writers::AATree_Block_Bytes(two_bad_tree);
    const size_t two_bad_words = two_bad_tree.Buffer_Words();
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        size_t words;
        const char* reason; // null: reads
    };
    std::vector<Case> cases = {
        {"grid", grid, built.Buffer_Words(), nullptr},
        {"grid and more bytes", grid, built.Buffer_Words(), nullptr},
        {"two bad indices in a whole list", two_bad, two_bad_words, nullptr},
        {"bad index in a list cut short after it",
         {two_bad.begin(), two_bad.begin() + 4 + 2 + 2 + 2 + 1},
         two_bad_words,
         "names polygon"},
        {"buffer a word short", grid, built.Buffer_Words() - 1, "more than the"},
    };
    const std::string first_bad = "tree leaf names polygon " + std::to_string(polygons + 5) +
                                  " of " + std::to_string(polygons);
    cases[2].reason = first_bad.c_str(); // the first bad index, not the largest
    cases[1].bytes.insert(cases[1].bytes.end(), {0x11, 0x22, 0x33});
    for (size_t n = 0; n < grid.size(); ++n)
        cases.push_back({"grid cut at " + std::to_string(n),
                         {grid.begin(), grid.begin() + long(n)},
                         built.Buffer_Words(),
                         "ends"});

    test::Temp_Data_Root root;
    std::vector<AATree_Word> buffer;
    struct Result {
        bool ok;
        std::string error;
        AATree_Word root;
        std::vector<AATree_Word> words;
        size_t at; // where the reader stands after it
    };
    // Every form reads into the same buffer, so that node links compare equal.
    auto run = [&](const Case& c, auto read) {
        buffer.assign(c.words + 1, 0xA5A5A5A5u);
        Result r;
        r.root = 1;
        r.ok = read(r.root, r.at);
        r.error = AATree_Load_Error();
        r.words = buffer;
        return r;
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const Result bytes = run(c, [&](AATree_Word& root_slot, size_t& at) {
            return Load_AATree(c.bytes.data(), c.bytes.size(), at, root_slot, buffer.data(),
                               c.words, g.polygons.data(), polygons);
        });
        const Result memory = run(c, [&](AATree_Word& root_slot, size_t& at) {
            FileClass file("tree", FILE_READ | FILE_USER_BUFFER, c.bytes.data(),
                           int(c.bytes.size()));
            const bool ok =
                Load_AATree(file, root_slot, buffer.data(), c.words, g.polygons.data(), polygons);
            at = size_t(file.Tell() < 0 ? 0 : file.Tell());
            return ok;
        });
        // On disk: the named cases and every seventh cut.
        const bool on_disk = k < 5 || k % 7 == 0;
        const std::string name = "tree.bin";
        Result disk{};
        if (on_disk) {
            root.Write_File(name, c.bytes);
            disk = run(c, [&](AATree_Word& root_slot, size_t& at) {
                // Buffered: read through the stream's field readers, a window at a time.
                FileClass file(name.c_str(), FILE_READ | FILE_BUFFERED, 512);
                EXPECT_TRUE(file.Is_Open()) << c.what << ": " << file.Error_Message().Text();
                const bool ok = Load_AATree(file, root_slot, buffer.data(), c.words,
                                            g.polygons.data(), polygons);
                at = size_t(file.Tell());
                return ok;
            });
        }
        EXPECT_EQ(bytes.ok, c.reason == nullptr) << c.what << ": " << bytes.error;
        if (c.reason) {
            EXPECT_NE(bytes.error.find(c.reason), std::string::npos)
                << c.what << ": " << bytes.error;
        }
        EXPECT_EQ(bytes.root, bytes.ok ? reinterpret_cast<AATree_Word>(buffer.data()) : 0u)
            << c.what;
        for (const Result* other : {&memory, on_disk ? &disk : &memory}) {
            EXPECT_EQ(other->ok, bytes.ok) << c.what;
            EXPECT_EQ(other->error, bytes.error) << c.what;
            EXPECT_EQ(other->root, bytes.root) << c.what;
            EXPECT_EQ(other->words, bytes.words) << c.what;
        }
        EXPECT_EQ(memory.at, bytes.at) << c.what;
        if (bytes.ok) {
            EXPECT_EQ(bytes.at, grid.size()) << c.what;
            if (on_disk) {
                EXPECT_EQ(disk.at, grid.size()) << c.what;
            }
        }
    }
}

// Empty leaves over no polygons at all read: their lists have nothing to check.
TEST_F(Tree_Walks, EmptyLeavesOverNoPolygons) {
    AATree_Description tree;
    tree.nodes.push_back(Node{2, 1.0f, 1, 2, {}});
    tree.nodes.push_back(Node{});
    tree.nodes.push_back(Node{});
    const std::vector<uint8_t> bytes = writers::AATree_Block_Bytes(tree);
    std::vector<AATree_Word> buffer(tree.Buffer_Words());
    AATree_Word root = 0;
    size_t used = 0;
    ASSERT_TRUE(Load_AATree(bytes.data(), bytes.size(), used, root, buffer.data(), buffer.size(),
                            nullptr, 0))
        << AATree_Load_Error();
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(AATree_Leaf_Count(AATree_Upper(AATree_Root(root))), 0);
}

// A leaf of more than 4095 polygons keeps its whole count.
TEST_F(Tree_Walks, LeavesOfMoreThan4095Polygons) {
    Geometry_Fixture g;
    for (int i = 0; i < 5000; ++i)
        Wall(g, float(i));
    AATree_Description leaf;
    leaf.nodes.push_back(Node{});
    for (int i = 0; i < 5000; ++i)
        leaf.nodes[0].polygons.push_back(uint16_t(i));
    Loaded l = Load(leaf, g);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(AATree_Leaf_Count(AATree_Root(l.root)), 5000);
    EXPECT_EQ(AATree_Cast_Segment(l.root, {4499.5f, 0, 0}, {4600, 0, 0}, nullptr),
              &g.polygons[4500]);
}

// Upper-only nodes, split-plane ties of segments and boxes.
TEST_F(Tree_Walks, MissingChildrenAndTiesOnTheSplit) {
    Geometry_Fixture g;
    const int low = Wall(g, -2), high = Wall(g, 2);
    AATree_Description tree;
    tree.nodes.push_back(Node{1, 0, -1, 1, {}}); // upper child only
    tree.nodes.push_back(Node{0, 0, -1, -1, {uint16_t(high)}});
    Loaded upper_only = Load(tree, g);
    ASSERT_TRUE(upper_only.ok);
    EXPECT_EQ(AATree_Cast_Segment(upper_only.root, {-3, 0, 0}, {-1, 0, 0}, nullptr), nullptr);
    EXPECT_EQ(AATree_Cast_Segment(upper_only.root, {1, 0, 0}, {3, 0, 0}, nullptr),
              &g.polygons[size_t(high)]);
    DArray<const AATree_Word*> leaves(0u);
    AATree_Collect_Leaves_In_Box(upper_only.root, {{-3, -1, -1}, {-1, 1, 1}}, leaves);
    EXPECT_EQ(leaves.Count(), 0);

    tree.nodes[0].lower = 2;
    tree.nodes.push_back(Node{0, 0, -1, -1, {uint16_t(low)}});
    Loaded both = Load(tree, g);
    ASSERT_TRUE(both.ok);
    const AATree_Word* root = AATree_Root(both.root);
    const AATree_Word* lower_leaf = AATree_Lower(root);
    const AATree_Word* upper_leaf = AATree_Upper(root);
    // A segment starting exactly on the split and running up is tested in the lower child only.
    EXPECT_EQ(AATree_Cast_Segment(both.root, {0, 0, 0}, {3, 0, 0}, nullptr), nullptr);
    EXPECT_EQ(AATree_Cast_Segment(both.root, {-0.001f, 0, 0}, {3, 0, 0}, nullptr),
              &g.polygons[size_t(high)]);
    struct Box_Case {
        Box3D box;
        std::vector<const AATree_Word*> leaves;
    } boxes[] = {
        {{{-3, 0, 0}, {0, 1, 1}}, {lower_leaf}},             // max on the split
        {{{0, 0, 0}, {3, 1, 1}}, {upper_leaf}},              // min on the split
        {{{-1, 0, 0}, {1, 1, 1}}, {lower_leaf, upper_leaf}}, // straddles
    };
    for (const Box_Case& c : boxes) {
        DArray<const AATree_Word*> got(0u);
        AATree_Collect_Leaves_In_Box(both.root, c.box, got);
        ASSERT_EQ(got.Count(), int(c.leaves.size()));
        for (int i = 0; i < got.Count(); ++i)
            EXPECT_EQ(got[i], c.leaves[size_t(i)]);
    }
}

// A wall lying in a split plane, listed on both sides, is met by a segment crossing the split
// (each piece only touches its plane at an end).
TEST_F(Tree_Walks, PolygonInTheSplitPlaneIsHit) {
    Geometry_Fixture g;
    const int wall = Wall(g, 0);
    AATree_Description tree;
    tree.nodes.push_back(Node{1, 0, 1, 2, {}});
    tree.nodes.push_back(Node{0, 0, -1, -1, {uint16_t(wall)}});
    tree.nodes.push_back(Node{0, 0, -1, -1, {uint16_t(wall)}});
    Loaded l = Load(tree, g);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(AATree_Cast_Segment(l.root, {-1, 0, 0}, {1, 0, 0}, nullptr), &g.polygons[0]);
    EXPECT_EQ(AATree_Cast_Segment(l.root, {1, 0.5f, 0}, {-1, 0, 0.2f}, nullptr), &g.polygons[0]);
    // Ends on the wall's plane still do not cross it.
    EXPECT_EQ(AATree_Cast_Segment(l.root, {0, 0, 0}, {1, 0, 0}, nullptr), nullptr);
    EXPECT_EQ(AATree_Cast_Segment(l.root, {-1, 0, 0}, {0, 0, 0}, nullptr), nullptr);
}

// The leaf test: nearest hit, ties, the mask's polygon classes and the filter.
TEST_F(Tree_Walks, LeafTestUnderThePolygonMask) {
    Geometry_Fixture g;
    const int first = Wall(g, 1);
    const int twin = Wall(g, 1);
    const int near_wall = Wall(g, 0.5f);
    const int secondary = Wall(g, 0.25f, 0x200);
    const int selected = Wall(g, 0.75f);
    g.polygons[size_t(selected)].flags |= WPOLY_CAST_SELECTED;
    WorldPolygon* all[] = {&g.polygons[size_t(first)], &g.polygons[size_t(twin)],
                           &g.polygons[size_t(near_wall)], &g.polygons[size_t(secondary)],
                           &g.polygons[size_t(selected)]};
    const Vector3D from(0, 0, 0), to(2, 0, 0);
    struct Case {
        uint32_t mask;
        int expected; // index into all, -1 none
        float fraction;
    } cases[] = {
        {0, 2, 0.25f},                      // the nearest non-secondary
        {AATREE_WITH_SECONDARY, 3, 0.125f}, // secondary included
        {AATREE_ONLY_SECONDARY, 3, 0.125f}, // only secondary
        {AATREE_SELECTED_ONLY, 4, 0.375f},  // only selected polygons
        {AATREE_FRONT_ONLY, 2, 0.25f},      // walls face -x: hit from the front
        {AATREE_BACK_ONLY, -1, 2.0f},
    };
    for (const Case& c : cases) {
        AATree_Polygon_Mask = c.mask;
        WorldPolygon* hit = AATree_Test_Leaf(all, 5, from, to, nullptr);
        EXPECT_EQ(hit, c.expected < 0 ? nullptr : all[c.expected]) << c.mask;
        EXPECT_FLOAT_EQ(AATree_Best_Fraction, c.fraction) << c.mask;
    }
    // Equal fractions: the one listed first wins.
    AATree_Polygon_Mask = 0;
    EXPECT_EQ(AATree_Test_Leaf(all, 2, from, to, nullptr), all[0]);
    WorldPolygon* swapped[] = {all[1], all[0]};
    EXPECT_EQ(AATree_Test_Leaf(swapped, 2, from, to, nullptr), all[1]);
    // The filter removes polygons.
    AATree_Filter = [](const WorldPolygon* p, uintptr_t arg) {
        return p != reinterpret_cast<const WorldPolygon*>(arg);
    };
    AATree_Filter_Argument = reinterpret_cast<uintptr_t>(all[2]);
    EXPECT_EQ(AATree_Test_Leaf(all, 5, from, to, nullptr), all[4]);
}

int portal_flags_for_test = AATREE_PORTAL_OPEN;
int Test_Portal_Flags(Space_class*, const WorldPolygon* p) {
    return (p->flags & WPOLY_PORTAL) ? portal_flags_for_test : AATREE_NO_PORTAL;
}

// Portals: an open portal entered from its front is the result of an ordinary cast, one
// entered from behind is passed through, a closed one is solid; in portal search only open
// portals entered from the front count, and other hits record their height.
TEST_F(Tree_Walks, PortalsInCastsAndInPortalSearch) {
    Geometry_Fixture g;
    const int portal = Wall(g, 1, 0x1); // faces -x
    const int wall = Wall(g, 2);
    AATree_Portal_Flags = &Test_Portal_Flags;
    AATree_Description leaf;
    leaf.nodes.push_back(Node{0, 0, -1, -1, {uint16_t(portal), uint16_t(wall)}});
    Loaded l = Load(leaf, g);
    ASSERT_TRUE(l.ok);
    struct Case {
        uint32_t mask;
        int flags;
        Vector3D from, to;
        int expected;
    } cases[] = {
        {0, AATREE_PORTAL_OPEN, {0, 0, 0}, {3, 0, 0}, portal},  // open, from the front
        {0, AATREE_PORTAL_OPEN, {3, 0, 0}, {0, 0, 0}, wall},    // from behind: passed...
        {0, AATREE_PORTAL_OPEN, {1.5f, 0, 0}, {0, 0, 0}, -1},   // ...through
        {0, 0, {1.5f, 0, 0}, {0, 0, 0}, portal},                // closed: solid
        {0, AATREE_NO_PORTAL, {1.5f, 0, 0}, {0, 0, 0}, portal}, // no portal: solid
        {0, AATREE_PORTAL_OPEN | AATREE_PORTAL_REVERSED, {0, 0, 0}, {3, 0, 0}, wall},
        {AATREE_PORTAL_SEARCH, AATREE_PORTAL_OPEN, {0, 0, 0}, {3, 0, 0}, portal},
        {AATREE_PORTAL_SEARCH, 0, {0, 0, 0}, {3, 0, 0}, -1}, // closed: not found
        {AATREE_PORTAL_SEARCH, AATREE_PORTAL_OPEN, {1.5f, 0, 0}, {0, 0, 0}, -1}, // behind
    };
    for (const Case& c : cases) {
        AATree_Polygon_Mask = c.mask;
        portal_flags_for_test = c.flags;
        EXPECT_EQ(AATree_Cast_Segment(l.root, c.from, c.to, nullptr),
                  c.expected < 0 ? nullptr : &g.polygons[size_t(c.expected)])
            << c.mask << " " << c.flags << " " << c.from.x;
    }
    // Portal search records the height of a non-portal (secondary) hit.
    const int floor = g.Add_Polygon({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, 0x200);
    WorldPolygon* list[] = {&g.polygons[size_t(floor)]};
    AATree_Polygon_Mask = AATREE_PORTAL_SEARCH | AATREE_ONLY_SECONDARY;
    EXPECT_EQ(AATree_Test_Leaf(list, 1, {0, 0, 2}, {0, 0, -2}, nullptr), nullptr);
    EXPECT_TRUE(AATree_Height_Seen);
    EXPECT_FLOAT_EQ(AATree_Seen_Height, 0.0f);
}

// A tree deeper than the walk stacks throws their text.
TEST_F(Tree_Walks, DeepTreeOverflowsTheStacks) {
    Geometry_Fixture g;
    Wall(g, 1000);
    AATree_Description chain;
    const int depth = 300;
    for (int i = 0; i < depth; ++i) {
        // Lower child: the next node of the chain; upper child: an empty leaf.
        const int next = i + 1 < depth ? 2 * (i + 1) : 2 * depth;
        chain.nodes.push_back(Node{1, float(depth - i), next, 2 * i + 1, {}});
        chain.nodes.push_back(Node{});
    }
    chain.nodes.push_back(Node{0, 0, -1, -1, {0}});
    Loaded l = Load(chain, g);
    ASSERT_TRUE(l.ok) << l.error;
    try {
        AATree_Cast_Segment(l.root, {0, 0, 0}, {400, 0, 0}, nullptr);
        ADD_FAILURE() << "no overflow";
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), "Overflow AAtree Stack");
    }
    DArray<const AATree_Word*> leaves(0u);
    try {
        AATree_Collect_Leaves_In_Box(l.root, {{-1, -1, -1}, {500, 1, 1}}, leaves);
        ADD_FAILURE() << "no overflow";
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), "Overflow AAtree Stack");
    }
    // A segment on the low side only walks the chain without pushing.
    EXPECT_EQ(AATree_Cast_Segment(l.root, {-2, 0, 0}, {-1, 0, 0}, nullptr), nullptr);
}

// The walks over a built tree agree with testing every polygon.
TEST_F(Tree_Walks, BuiltTreeMatchesBruteForce) {
    Geometry_Fixture g;
    writers::Add_Floor_Grid(g, 20, 1.0f, -10, -10, 0, 3);
    AATree tree;
    AATree_Description d = writers::Build_AATree_Description(g, 4);
    const std::vector<uint8_t> bytes = writers::AATree_Block_Bytes(d);
    FileClass file("tree", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
    ASSERT_TRUE(tree.Load(file, d.Internal_Count(), d.Leaf_Count(), d.Reference_Count(),
                          g.polygons.data(), int(g.polygons.size())));
    uint32_t x = 12345;
    auto rnd = [&x] {
        x = x * 214013 + 2531011;
        return float((x >> 16) & 0x7FFF) / 32767.0f;
    };
    for (int k = 0; k < 300; ++k) {
        const Vector3D from(rnd() * 24 - 12, rnd() * 24 - 12, rnd() * 3 - 1);
        const Vector3D to(rnd() * 24 - 12, rnd() * 24 - 12, rnd() * 3 - 1);
        float best = 2.0f;
        for (const WorldPolygon& p : g.polygons)
            best = std::min(best, Segment_Polygon_Hit(&p, from, to, 0));
        WorldPolygon* hit = AATree_Cast_Segment(tree.root, from, to, nullptr);
        if (best >= 2.0f) {
            EXPECT_EQ(hit, nullptr) << k;
            continue;
        }
        ASSERT_NE(hit, nullptr) << k << " " << from.x << "," << from.y << "," << from.z << " -> "
                                << to.x << "," << to.y << "," << to.z << " best " << best;
        EXPECT_NEAR(Segment_Polygon_Hit(hit, from, to, 0), best, 1e-4) << k;
    }
}

} // namespace
