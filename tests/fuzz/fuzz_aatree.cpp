// Fuzz target of the tree block reader. An input is a small header and a tree block: u16
// internal-node count, u16 leaf count, u16 reference count (the three counts of a geometry
// header that size the node buffer), u16 polygon count (at most 512), then the block bytes.
// The block is read from memory as the world loader reads it, into a heap buffer of exactly
// the words the counts give; what was read is then walked by boxes and segments, whose only
// allowed failure is the stack overflow text.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "space/aatree.h"
#include "writers/geometry_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> With_Header(const writers::AATree_Description& tree, int polygons) {
    std::vector<uint8_t> out;
    for (int v : {tree.Internal_Count(), tree.Leaf_Count(), tree.Reference_Count(), polygons}) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    const std::vector<uint8_t> block = writers::AATree_Block_Bytes(tree);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

writers::Geometry_Fixture& Polygons() {
    static writers::Geometry_Fixture* geometry = [] {
        auto* g = new writers::Geometry_Fixture;
        writers::Add_Floor_Grid(*g, 16, 1.0f, -8, -8, 0, 5);
        while (g->polygons.size() < 512)
            g->Add_Polygon({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}});
        return g;
    }();
    return *geometry;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    writers::Geometry_Fixture& g = Polygons();
    writers::AATree_Description leaf;
    leaf.nodes.push_back({0, 0, -1, -1, {0, 1, 2}});
    writers::Geometry_Fixture grid;
    writers::Add_Floor_Grid(grid, 12, 1.0f, -6, -6, 0, 4);
    return {
        {"leaf", With_Header(leaf, 3)},
        {"grid",
         With_Header(writers::Build_AATree_Description(grid, 3), int(grid.polygons.size()))},
        {"large", With_Header(writers::Build_AATree_Description(g, 2), int(g.polygons.size()))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8)
        return 0;
    auto u16 = [data](int i) { return int(data[i] | data[i + 1] << 8); };
    const size_t words = AATree_Buffer_Words(u16(0), u16(2), u16(4));
    const int polygon_count = u16(6) > 512 ? 512 : u16(6);
    writers::Geometry_Fixture& g = Polygons();
    std::unique_ptr<AATree_Word[]> buffer(new AATree_Word[words ? words : 1]);
    AATree_Word root = 0;
    FileClass file("fuzz tree", FILE_READ | FILE_USER_BUFFER, data + 8, int(size - 8));
    const bool ok = Load_AATree(file, root, buffer.get(), words, g.polygons.data(), polygon_count);
    if (!ok) {
        if (root != 0 || AATree_Load_Error()[0] == 0)
            fuzz::Fail("fuzz_aatree", "a rejected block left a root or no reason");
        return 0;
    }
    if (AATree_Root(root) != buffer.get())
        fuzz::Fail("fuzz_aatree", "the root is not the buffer's first node");
    try {
        DArray<const AATree_Word*> leaves(0u);
        AATree_Collect_Leaves_In_Box(root, {{-3, -3, -1}, {3, 3, 2}}, leaves);
        for (const AATree_Word* leaf : leaves)
            for (int i = 0; i < AATree_Leaf_Count(leaf); ++i) {
                const WorldPolygon* p = AATree_Leaf_Polygon(leaf, i);
                if (p < g.polygons.data() || p >= g.polygons.data() + polygon_count)
                    fuzz::Fail("fuzz_aatree", "a leaf points outside the polygons");
            }
        AATree_Polygon_Mask = 0;
        AATree_Cast_Segment(root, {-9, -7, 3}, {8, 9, -2}, nullptr);
        AATree_Cast_Segment(root, {0.5f, 0.5f, 5}, {0.5f, 0.5f, -5}, nullptr);
    } catch (const Engine_Error& e) {
        if (std::strcmp(e.Text(), AATREE_OVERFLOW_TEXT) != 0) {
            std::fprintf(stderr, "fuzz_aatree: unexpected error: %s\n", e.Text());
            std::abort();
        }
    }
    return 0;
}
