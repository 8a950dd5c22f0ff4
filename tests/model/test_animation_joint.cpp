// The player and the heap welding on a real model: key steps move the node's local transform
// and mark it moved, parts under a link count as grandchildren, and a heap's points are welded
// to the vertices of a compound and of the part under its link and stored in its mesh block.
#include "model/animation_joint.h"

#include "core/file.h"
#include "writers/animation_writer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace anim;

namespace {

// A 16-bit mesh block of points (1/1024 units) with one vertex per point.
void Set_Points(CGeomObject& g, const std::vector<std::array<int16_t, 3>>& points) {
    const size_t n = points.size();
    std::vector<uint8_t> block(n * 6 + n * 10, 0);
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(block.data() + i * 6, points[i].data(), 6);
        const uint16_t p = uint16_t(i);
        std::memcpy(block.data() + n * 6 + i * 10, &p, 2);
    }
    g.Set_Mesh_Block(std::move(block), uint16_t(n), uint16_t(n), 0);
}

uint16_t Add(CModel& model, CModelElement* element) {
    CModelNode* node = model.AddNode(new CModelNode, 0);
    model.SetNodeElement(node->index, element, false);
    return node->index;
}

} // namespace

TEST(AnimationJoint, PlayerMovesAModelNode) {
    CModel model;
    const uint16_t root = Add(model, new CGeomObject);
    const uint16_t link = Add(model, new CGeomObject);
    const uint16_t part = Add(model, new CGeomObject);
    model.AttachChild(root, link);
    model.AttachChild(link, part);

    writers::Block_Desc block;
    block.frames_per_second = 10;
    block.ranges = {{1, 0, 3, 0}};
    writers::Key_Desc k;
    k.position[1] = 512;
    auto bytes = writers::Key_Track_Bytes(writers::Key_Track_Of(block, {k, k, k, k}, false));
    auto track = std::make_shared<anim::CKeyTrack>();
    FileClass file("track.bin", FILE_READ, bytes.data(), int(bytes.size()));
    ASSERT_TRUE(track->Load(file));
    Node_Animation_Blocks blocks;
    blocks.key = track;

    Model_Node_Target root_target(model, root), part_target(model, part);
    EXPECT_FALSE(root_target.Has_Grandparent());
    EXPECT_TRUE(part_target.Has_Grandparent());
    CNodeAnimation player(blocks, &root_target);
    player.StartAnimation(1, -1, -1, -1);
    EXPECT_TRUE(player.Animate(0.2f, nullptr, nullptr, true));
    EXPECT_FLOAT_EQ(model.Transform(root).local_position.y, 1.0f);
    EXPECT_NE(model.Node_Flags(root) & NODE_MOVED, 0u);

    // A part under a link skips the pose without the apply flag.
    CNodeAnimation under(blocks, &part_target);
    under.StartAnimation(1, -1, -1, -1);
    under.Animate(0.1f, nullptr, nullptr, false);
    EXPECT_FLOAT_EQ(model.Transform(part).local_position.y, 0.0f);
    EXPECT_EQ(under.Key_States()[0]->frame, 1);
}

TEST(AnimationJoint, HeapWeldsToTheModelsParts) {
    CModel model;
    auto* compound = new CGeomObject;
    Set_Points(*compound, {{0, 0, 0}, {1024, 0, 0}});
    auto* part = new CGeomObject;
    Set_Points(*part, {{0, 2048, 0}});
    auto* heap = new CGeomObject;
    heap->format |= FORMAT_SHARED_POINTS;
    Set_Points(*heap, {{1024, 0, 0}, {0, 3072, 0}, {7, 7, 7}});
    const uint16_t c = Add(model, compound);
    const uint16_t link = Add(model, new CGeomObject);
    const uint16_t p = Add(model, part);
    const uint16_t h = Add(model, heap);
    model.AttachChild(c, link);
    model.AttachChild(link, p);
    const Vector3D up{0, 1, 0};
    model.SetNodeTransform(p, nullptr, &up); // the part stands one unit up

    EXPECT_EQ(Weld_Heap(model, *model.Geometry(h), c, false), 2);
    const std::vector<Heap_Point> points = Heap_Points_Of(*model.Geometry(h));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], (Heap_Point{c, 1, HEAP_REFERENCE_MARK}));
    EXPECT_EQ(points[1], (Heap_Point{p, 0, HEAP_REFERENCE_MARK}));
    EXPECT_EQ(points[2], (Heap_Point{7, 7, 7})); // no vertex near it
}
