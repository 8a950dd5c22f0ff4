// The physical entity's drawing switches: a passive body is not drawn; the box-only switch draws
// the model's box alone, white with alpha 92; with the setting DebugInfo on the physics markers
// follow the model (the state text at the body's place, crosses at the transform history and
// the contact point).
#include "test_rigid_step_fixture.h"

#include "entity/model_entity.h"
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace steptest;

class Recording_Device : public RenderDevice {
  public:
    void Draw_Line_3D(const Vector3D& from, const Vector3D& to, const float* color) override {
        lines.push_back({from, to, color ? color[3] : -1.0f});
    }
    void Draw_Text(int, int, const char* text, bool, const float*) override {
        texts.push_back(text);
    }
    struct Line {
        Vector3D from, to;
        float alpha;
    };
    std::vector<Line> lines;
    std::vector<std::string> texts;
};

class Physics_Debug_Draw : public Step_World {
  protected:
    void SetUp() override {
        Step_World::SetUp();
        saved_device = Render_Device;
        Render_Device = &device;
        // The camera 50 units behind the body, looking along +x at it.
        device.Set_Viewport(0, 0, 640, 480, 320, 240, 1.0f, 0.6f);
        device.Set_Camera_Look_At({-40, 5, 1}, {10, 5, 1}, {0, 0, 1});
        saved_debug = Settings().DebugInfo;
    }
    void TearDown() override {
        Render_Device = saved_device;
        Settings().DebugInfo = saved_debug;
        Physics_Draw_Boxes_Only = false;
        Step_World::TearDown();
    }
    Recording_Device device;
    RenderDevice* saved_device = nullptr;
    uint8_t saved_debug = 0;
};

TEST_F(Physics_Debug_Draw, SwitchesAndMarkers) {
    Logging_Body* body = Body(Crate(), {10, 5, 1});
    // Plain drawing: no markers while DebugInfo is off.
    Settings().DebugInfo = 0;
    body->Draw(nullptr);
    EXPECT_TRUE(device.texts.empty());
    EXPECT_TRUE(device.lines.empty());

    // DebugInfo: the state text at the body's place, and crosses.
    Settings().DebugInfo = 1;
    body->AllocPhysicsState();
    body->physics_state->contact_fraction = 0.5f;
    body->physics_state->contact_point = Vector3D(0, 0, -0.5f);
    body->physics_state->contact_normal = Vector3D(0, 0, 1);
    body->Draw(nullptr);
    ASSERT_EQ(device.texts.size(), 1u);
    EXPECT_EQ(device.texts[0].rfind("awake L1 P0 R", 0), 0u) << device.texts[0];
    // The contact's cross and its normal (no transform history yet).
    ASSERT_EQ(device.lines.size(), 4u);
    EXPECT_NEAR(device.lines[2].from.z, 0.5f - PHYSICS_MARKER_SIZE, 1e-5f);
    EXPECT_NEAR(device.lines[3].to.z, 0.5f + 2 * PHYSICS_MARKER_SIZE, 1e-5f);

    // The box-only switch: the model's box alone, its lines white with alpha 92.
    device.lines.clear();
    device.texts.clear();
    Physics_Draw_Boxes_Only = true;
    EXPECT_TRUE(body->Draw(nullptr));
    EXPECT_TRUE(device.texts.empty());
    ASSERT_EQ(device.lines.size(), 12u);
    for (const auto& l : device.lines)
        EXPECT_EQ(l.alpha, 92.0f);

    // A passive body is not drawn at all.
    device.lines.clear();
    body->fields.flags |= ENTITY_PASSIVE;
    EXPECT_FALSE(body->Draw(nullptr));
    EXPECT_TRUE(device.lines.empty());
}

} // namespace
