// With the setting DebugLevel on a human body draws its skeleton figures instead of its model:
// a line from every node of its tree to the node's parent, and a wire cube around its head;
// with DrawModelLabels on, its label shows through the model labels as the body's would.
#include "people_fixture.h"

#include "render/render_device.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace peoplefix;

class Recording_Device : public RenderDevice {
  public:
    void Draw_Line_3D(const Vector3D& from, const Vector3D& to, const float*) override {
        lines.push_back({from, to});
    }
    std::vector<std::pair<Vector3D, Vector3D>> lines;
};

TEST_F(People_Test, DebugLevelDrawsTheSkeletonAndTheHeadCube) {
    CHuman* h = Human("Bones", Vector3D(3, 4, 0));
    Recording_Device device;
    RenderDevice* saved = Render_Device;
    Render_Device = &device;
    const int32_t saved_level = Settings().DebugLevel;
    const float multiplier = Settings().LODDistanceMultiplier;
    Settings().DebugLevel = 1;
    EXPECT_TRUE(h->Draw(nullptr));
    Settings().DebugLevel = saved_level;
    Render_Device = saved;
    EXPECT_EQ(Settings().LODDistanceMultiplier, multiplier);

    CModel* m = h->Model();
    ASSERT_NE(m, nullptr);
    int bones = 0;
    for (int i = 1; i < m->Node_Count(); ++i)
        if (const CModelNode* node = m->Node(uint16_t(i)))
            bones += node->transform && m->Node(node->parent) && m->Node(node->parent)->transform;
    ASSERT_GT(bones, 0);
    const size_t cube = h->only_head_group && !h->only_head_group->nodes.empty() ? 12 : 0;
    ASSERT_EQ(device.lines.size(), size_t(bones) + cube);
    // Each bone runs between two points of the body placed at its position.
    for (int i = 0; i < bones; ++i) {
        EXPECT_NEAR(device.lines[size_t(i)].first.x, 3.0f, 3.0f);
        EXPECT_NEAR(device.lines[size_t(i)].first.y, 4.0f, 3.0f);
    }
    if (cube) {
        const auto& edge = device.lines[size_t(bones)];
        EXPECT_NEAR(edge.second.x - edge.first.x, HUMAN_SKELETON_HEAD_CUBE, 1e-5f);
    }
}

TEST_F(People_Test, TheSkeletonShowsTheBodysLabelWhileLabelsAreOn) {
    CHuman* h = Human("Bones", Vector3D(3, 4, 0));
    Recording_Device device;
    RenderDevice* saved = Render_Device;
    Render_Device = &device;
    const auto saved_hook = Model_Draw_Services().show_label;
    static std::vector<Model_Entity_class*> labelled;
    labelled.clear();
    Model_Draw_Services().show_label = [](Model_Entity_class& e) { labelled.push_back(&e); };
    const int32_t saved_level = Settings().DebugLevel;
    const uint8_t saved_labels = Settings().DrawModelLabels;
    Settings().DebugLevel = 1;
    for (const uint8_t on : {0, 1}) {
        Settings().DrawModelLabels = on;
        h->Draw(nullptr);
    }
    Settings().DebugLevel = saved_level;
    Settings().DrawModelLabels = saved_labels;
    Model_Draw_Services().show_label = saved_hook;
    Render_Device = saved;
    EXPECT_EQ(labelled, std::vector<Model_Entity_class*>{h});
}

} // namespace
