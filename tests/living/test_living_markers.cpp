// The NPCs' debug markers that the living city's installation draws through the render device:
// a route point's wire cube and the marker around an axis (the reinforcement indicator).
#include "living/living_install.h"
#include "people/npc.h"
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

class Line_Device : public RenderDevice {
  public:
    void Draw_Line_3D(const Vector3D& from, const Vector3D& to, const float*) override {
        lines.emplace_back(from, to);
    }
    std::vector<std::pair<Vector3D, Vector3D>> lines;
};

TEST(LivingMarkers, TheNpcCubeAndAxisMarkerAreDrawnAsLines) {
    const Npc_Draw_Hooks kept = Npc_Draw_Services();
    Install_Living_City();
    ASSERT_NE(Npc_Draw_Services().draw_cube, nullptr);
    ASSERT_NE(Npc_Draw_Services().draw_sphere, nullptr);
    Line_Device device;
    RenderDevice* const before = Render_Device;
    Render_Device = &device;
    const float green[4] = {0, 255, 0, 255};
    const Vector3D at(10, 20, 3);
    Npc_Draw_Services().draw_cube(at, 0.6f, 1.5f, green);
    ASSERT_EQ(device.lines.size(), 12u);
    for (const auto& [a, b] : device.lines)
        for (const Vector3D& p : {a, b}) {
            EXPECT_NEAR(std::fabs(p.x - at.x), 0.3f, 1e-4f);
            EXPECT_NEAR(std::fabs(p.y - at.y), 0.3f, 1e-4f);
            EXPECT_TRUE(std::fabs(p.z - at.z) < 1e-4f || std::fabs(p.z - at.z - 1.5f) < 1e-4f);
        }
    device.lines.clear();
    // Along the forward axis 1.1 long with 20 degrees: the axis, the ring at its end (radius
    // 1.1 tan 20 degrees) and four lines to it.
    Npc_Draw_Services().draw_sphere(at, Vector3D(1.1f, 0, 0), 0.3490659f, green);
    ASSERT_EQ(device.lines.size(), 13u);
    EXPECT_NEAR(device.lines[0].second.x, 11.1f, 1e-4f);
    const float radius = 1.1f * std::tan(0.3490659f);
    for (size_t i = 1; i < device.lines.size(); ++i) {
        const Vector3D& p = device.lines[i].second;
        EXPECT_NEAR(p.x, 11.1f, 1e-4f);
        EXPECT_NEAR(std::hypot(p.y - at.y, p.z - at.z), radius, 1e-4f);
    }
    device.lines.clear();
    Npc_Draw_Services().draw_sphere(at, Vector3D(0, 0, 0), 0.3f, green);
    EXPECT_TRUE(device.lines.empty()) << "no axis, no marker";
    Render_Device = before;
    Npc_Draw_Services() = kept;
}

} // namespace
