// The wire debug markers against a render device that records its world lines: the order and
// ends of the lines, their colour and the render state the boxes leave set.
#include "devtools/debug_draw.h"

#include "render/render_device.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Line {
    Vector3D from, to;
    float color[4];
};

class Recording_Device : public RenderDevice {
  public:
    void Draw_Line_3D(const Vector3D& from, const Vector3D& to, const float* color) override {
        Line line{from, to, {-1, -1, -1, -1}};
        if (color)
            for (int i = 0; i < 4; ++i)
                line.color[i] = color[i];
        lines.push_back(line);
    }
    std::vector<Line> lines;
};

void Expect_Line(const Line& line, const Vector3D& from, const Vector3D& to) {
    EXPECT_NEAR(line.from.x, from.x, 1e-5f);
    EXPECT_NEAR(line.from.y, from.y, 1e-5f);
    EXPECT_NEAR(line.from.z, from.z, 1e-5f);
    EXPECT_NEAR(line.to.x, to.x, 1e-5f);
    EXPECT_NEAR(line.to.y, to.y, 1e-5f);
    EXPECT_NEAR(line.to.z, to.z, 1e-5f);
}

// The box from (0, 0, 0) to (1, 2, 3): its twelve edges in the axis-aligned helper's order.
const Vector3D BOX_EDGES[12][2] = {
    {{0, 0, 0}, {1, 0, 0}}, {{0, 2, 0}, {1, 2, 0}}, {{0, 0, 0}, {0, 2, 0}}, {{1, 0, 0}, {1, 2, 0}},
    {{0, 0, 3}, {1, 0, 3}}, {{0, 2, 3}, {1, 2, 3}}, {{0, 0, 3}, {0, 2, 3}}, {{1, 0, 3}, {1, 2, 3}},
    {{0, 0, 0}, {0, 0, 3}}, {{0, 2, 0}, {0, 2, 3}}, {{1, 0, 0}, {1, 0, 3}}, {{1, 2, 0}, {1, 2, 3}},
};
// The same box as an oriented box with the identity axes: the edges along z, then x, then y.
const Vector3D ORIENTED_EDGES[12][2] = {
    {{0, 0, 0}, {0, 0, 3}}, {{0, 2, 0}, {0, 2, 3}}, {{1, 0, 0}, {1, 0, 3}}, {{1, 2, 0}, {1, 2, 3}},
    {{0, 0, 0}, {1, 0, 0}}, {{0, 2, 0}, {1, 2, 0}}, {{0, 0, 3}, {1, 0, 3}}, {{0, 2, 3}, {1, 2, 3}},
    {{0, 0, 0}, {0, 2, 0}}, {{1, 0, 0}, {1, 2, 0}}, {{0, 0, 3}, {0, 2, 3}}, {{1, 0, 3}, {1, 2, 3}},
};

TEST(DebugDraw, TheBoxesDrawTheirTwelveEdgesInOrderAndLeaveTheWireState) {
    Recording_Device device;
    Draw_Wire_Box(Box3D{{0, 0, 0}, {1, 2, 3}}, device, 0xffff1010u);
    ASSERT_EQ(device.lines.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        Expect_Line(device.lines[size_t(i)], BOX_EDGES[i][0], BOX_EDGES[i][1]);
        // 0xRRGGBB, the top byte ignored, alpha 0.
        EXPECT_EQ(device.lines[size_t(i)].color[0], 255);
        EXPECT_EQ(device.lines[size_t(i)].color[1], 16);
        EXPECT_EQ(device.lines[size_t(i)].color[2], 16);
        EXPECT_EQ(device.lines[size_t(i)].color[3], 0);
    }
    const Render_State_Record& state = device.Current_State();
    EXPECT_EQ(state.depth_mode, DEPTH_MODE_TEST_WRITE);
    EXPECT_EQ(state.fog_mode, FOG_MODE_OFF);
    EXPECT_EQ(state.texture_blend, 2);
    EXPECT_EQ(state.alpha_blend, 1);
    EXPECT_EQ(state.alpha, 1.0f);
    EXPECT_EQ(state.texture0, nullptr);

    device.lines.clear();
    const OrientedBox3D oriented{{0.5f, 1, 1.5f}, {0.5f, 1, 1.5f}, Matrix3D::Identity()};
    Draw_Wire_Oriented_Box(oriented, device, uint32_t(-1));
    ASSERT_EQ(device.lines.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        Expect_Line(device.lines[size_t(i)], ORIENTED_EDGES[i][0], ORIENTED_EDGES[i][1]);
        EXPECT_EQ(device.lines[size_t(i)].color[1], 255);
        EXPECT_EQ(device.lines[size_t(i)].color[3], 0);
    }
}

TEST(DebugDraw, AnOrientedBoxFollowsItsAxesAndAPointBoxDrawsZeroLengthLines) {
    Recording_Device device;
    // Turned a quarter about z: its own x runs along the world's y.
    const OrientedBox3D turned{
        {10, 0, 0}, {2, 1, 0.5f}, Matrix3D::From_Rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1})};
    Draw_Wire_Oriented_Box(turned, device, 0x00ff00);
    ASSERT_EQ(device.lines.size(), 12u);
    // The first edge runs along a2 at (sx, sy) = (-, -): centre - 2 a0 - 1 a1.
    Expect_Line(device.lines[0], {11, -2, -0.5f}, {11, -2, 0.5f});
    // The fifth runs along a0 at (sy, sz) = (-, -).
    Expect_Line(device.lines[4], {11, -2, -0.5f}, {11, 2, -0.5f});
    EXPECT_EQ(device.lines[4].color[0], 0);
    EXPECT_EQ(device.lines[4].color[1], 255);

    device.lines.clear();
    Draw_Wire_Box(Box3D{{4, 5, 6}, {4, 5, 6}}, device, 0);
    ASSERT_EQ(device.lines.size(), 12u);
    for (const Line& l : device.lines)
        Expect_Line(l, {4, 5, 6}, {4, 5, 6});
}

TEST(DebugDraw, TheCrossDrawsThroughTheGlobalDeviceAlongEachAxis) {
    Recording_Device device;
    RenderDevice* saved = Render_Device;
    Render_Device = &device;
    const float magenta[4] = {255, 0, 255, 0};
    Draw_Wire_Cross({1, 2, 3}, 0.2f, magenta);
    Draw_Wire_Cross({0, 0, 0}, 0, nullptr);
    Render_Device = saved;
    ASSERT_EQ(device.lines.size(), 6u);
    Expect_Line(device.lines[0], {0.8f, 2, 3}, {1.2f, 2, 3});
    Expect_Line(device.lines[1], {1, 1.8f, 3}, {1, 2.2f, 3});
    Expect_Line(device.lines[2], {1, 2, 2.8f}, {1, 2, 3.2f});
    EXPECT_EQ(device.lines[0].color[0], 255);
    EXPECT_EQ(device.lines[0].color[2], 255);
    // Half size 0: three lines of no length; no colour: the device's default.
    for (int i = 3; i < 6; ++i)
        Expect_Line(device.lines[size_t(i)], {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(device.lines[3].color[0], -1);
    // Without a device nothing is drawn.
    Render_Device = nullptr;
    Draw_Wire_Cross({1, 2, 3}, 0.2f, magenta);
    Render_Device = saved;
    EXPECT_EQ(device.lines.size(), 6u);
}

} // namespace
