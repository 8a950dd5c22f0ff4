// The scene renderer's frame around the world pass: the zoom view's viewport and distances,
// the developer texts ("DebugInfo": the time of day, the camera cell's bounds word with the
// entity and shadow counts, the entity counters in the log every 256th kernel frame) and the
// debug oriented boxes that the render device queues.
#include "scene_city.h"

#include "core/log.h"
#include "shadow/shadow_fixture.h"
#include "shadow/shadow_projector.h"
#include "space/space_entity.h"
#include "space/world_space.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace scene_test;

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;

// The device that keeps the frame's texts and 3D lines.
class Text_Device : public D3DRenderDevice {
  public:
    Text_Device() : D3DRenderDevice(nullptr) {}
    void Draw_Text(int x, int y, const char* text, bool font, const float* color) override {
        texts.push_back({x, y, text, font});
        D3DRenderDevice::Draw_Text(x, y, text, font, color);
    }
    void Draw_Line_3D(const Vector3D& from, const Vector3D& to, const float* color) override {
        lines.push_back({from, to, {color[0], color[1], color[2]}});
        D3DRenderDevice::Draw_Line_3D(from, to, color);
    }
    struct Text {
        int x, y;
        std::string text;
        bool font;
    };
    struct Line {
        Vector3D from, to;
        float color[3];
    };
    // The text drawn at (x, y), empty when none.
    std::string At(int x, int y) const {
        for (const Text& t : texts)
            if (t.x == x && t.y == y)
                return t.text;
        return "";
    }
    std::vector<Text> texts;
    std::vector<Line> lines;
};

class Scene_Frame_Debug : public ::testing::Test {
  protected:
    void SetUp() override {
        city = std::make_unique<Scene_City>(root.Path(), WIDTH, HEIGHT, 1,
                                            [] { return std::make_unique<Text_Device>(); });
        device = static_cast<Text_Device*>(city->device.get());
    }
    void TearDown() override {
        Settings().DebugInfo = saved_debug;
        Log_Set_Sink(nullptr, nullptr);
        city.reset();
    }
    // One frame of the street pose, ended, the device's records of it kept.
    void Frame(const Pose& pose = STREET_DAY) {
        device->texts.clear();
        device->lines.clear();
        city->Frame(pose);
        city->End_Frame();
    }

    uint8_t saved_debug = Settings().DebugInfo;
    test::Temp_Data_Root root;
    std::unique_ptr<Scene_City> city;
    Text_Device* device = nullptr;
};

// The lines logged while the sink is set.
std::vector<std::string> Logged;
void Log_Into(const char* text, void*) {
    Logged.emplace_back(text);
}

} // namespace

TEST_F(Scene_Frame_Debug, TheBoundsTextCountsTheEntitiesAndTheShadows) {
    Settings().DebugInfo = 1;
    // One entity with a shadow of its own on the street.
    std::unique_ptr<CModel> model = shadowfix::Box_Model(0.5f);
    const Vector3D at = Street_Point(6);
    const Matrix3D o = Matrix3D::Identity();
    auto* entity = new Model_Entity_class(nullptr, "boxed", city->storage->Root_Space(), 0, &at, &o,
                                          model.get(), 10, 0);
    auto* shadow = new CShadowProjector(entity);
    Frame();
    ASSERT_GT(Live_Entity_Count(), 1);
    ASSERT_EQ(Shadow_Projector_Count(), 1);
    EXPECT_EQ(device->At(20, 200), test::Format("%x bounds %d shadows %d", Scene_Camera_Cell_Bounds,
                                                Live_Entity_Count(), Shadow_Projector_Count()));
    EXPECT_NE(Scene_Camera_Cell_Bounds, 0u);
    // Noon in Windows-1251: "Moscow time: 12:00:00.".
    EXPECT_EQ(device->At(300, 0), "\xcc\xee\xf1\xea\xee\xe2\xf1\xea\xee\xe5 \xe2\xf0\xe5\xec\xff: "
                                  "12:00:00.");
    EXPECT_EQ(device->At(10, 230), "FireTongues: 0");
    delete shadow;
    delete entity;

    // Without "DebugInfo" only the fire counters are written.
    Settings().DebugInfo = 0;
    Frame();
    EXPECT_EQ(device->At(20, 200), "");
    EXPECT_EQ(device->At(300, 0), "");
    EXPECT_EQ(device->At(10, 240), "FireSmokes: 0");
}

TEST_F(Scene_Frame_Debug, TheEntityCountersAreLoggedEvery256thKernelFrame) {
    Settings().DebugInfo = 1;
    Log_Set_Sink(Log_Into, nullptr);
    std::vector<uint64_t> logged_at;
    for (uint64_t frame = 1; frame <= 513; ++frame) {
        city->kernel.Execute(0.02f); // counts the kernel's frame
        Logged.clear();
        Frame();
        int lines = 0;
        for (const std::string& line : Logged)
            lines += line.rfind("Now bounds type ", 0) == 0;
        if (lines) {
            EXPECT_EQ(lines, 16) << frame;
            EXPECT_EQ(Logged.front(),
                      test::Format("Now bounds type 0 = %d\n", Live_Entity_Count_Of_Group(0)));
            logged_at.push_back(city->kernel.Frame_Counter());
        }
    }
    EXPECT_EQ(logged_at, (std::vector<uint64_t>{256, 512}));
    // Not without "DebugInfo".
    Settings().DebugInfo = 0;
    Logged.clear();
    while (city->kernel.Frame_Counter() % 256 != 0)
        city->kernel.Execute(0.02f);
    Frame();
    EXPECT_TRUE(Logged.empty());
}

TEST_F(Scene_Frame_Debug, QueuedDebugBoxesAreDrawnOnceOldestFirst) {
    OrientedBox3D a{Street_Point(8), {1, 1, 1}, Matrix3D::Identity()};
    OrientedBox3D b{Street_Point(12, 2), {2, 0.5f, 1}, Matrix3D::Rotation_Z(0.5f)};
    device->debug_boxes = {a, b};
    Frame();
    EXPECT_TRUE(device->debug_boxes.empty());
    ASSERT_EQ(device->lines.size(), 24u);
    for (const Text_Device::Line& l : device->lines) {
        EXPECT_FLOAT_EQ(l.color[0], 0x60);
        EXPECT_FLOAT_EQ(l.color[1], 0x60);
        EXPECT_FLOAT_EQ(l.color[2], 0xff);
    }
    // Each box's twelve edges join its corners: centre +- the half extents along its axes.
    for (int k = 0; k < 2; ++k) {
        const OrientedBox3D& box = k ? b : a;
        for (int i = 0; i < 12; ++i) {
            const Text_Device::Line& l = device->lines[size_t(12 * k + i)];
            for (const Vector3D& corner : {l.from, l.to}) {
                const Vector3D d = corner - box.center;
                EXPECT_NEAR(std::fabs(d.Dot(box.axes.Row(0))), box.half_extents.x, 1e-4f);
                EXPECT_NEAR(std::fabs(d.Dot(box.axes.Row(1))), box.half_extents.y, 1e-4f);
                EXPECT_NEAR(std::fabs(d.Dot(box.axes.Row(2))), box.half_extents.z, 1e-4f);
            }
            int along = 0; // the axes the edge runs along
            for (int axis = 0; axis < 3; ++axis)
                along += std::fabs((l.to - l.from).Dot(box.axes.Row(axis))) > 1e-3f;
            EXPECT_EQ(along, 1);
        }
    }
    Frame();
    EXPECT_TRUE(device->lines.empty());
}

TEST_F(Scene_Frame_Debug, TheZoomViewNarrowsTheViewportAndWidensTheDistances) {
    const float far_plane = Settings().FarPlane;
    struct Case {
        const char* what;
        float zoom, width, height;
        float x0, y0, x1, y1;
    } cases[] = {
        // Half width 320 x 0.963 / 2, half height 320 x 0.4815 / 2 (aspect 1) around (160, 120).
        {"a frame wider than the screen", 2, 1.2f, 0.9f, 0, 0, 320, 240},
        {"binoculars", 4, 0.963f, 0.4815f, 5.92f, 42.96f, 314.08f, 197.04f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->Set_Zoom_View(c.zoom, c.width, c.height);
        ASSERT_TRUE(device->zoom_view);
        Frame(); // the far factor is raised to the zoom at once
        const Camera_State& cam = device->Camera();
        EXPECT_NEAR(cam.left, c.x0, 1e-3f);
        EXPECT_NEAR(cam.top, c.y0, 1e-3f);
        EXPECT_NEAR(cam.right, c.x1, 1e-3f);
        EXPECT_NEAR(cam.bottom, c.y1, 1e-3f);
        EXPECT_FLOAT_EQ(cam.fov, SCENE_FIELD_OF_VIEW * c.width / c.zoom);
        EXPECT_FLOAT_EQ(Scene_Far_Distance, far_plane * c.zoom);
        EXPECT_FLOAT_EQ(Frame_View.model_view_distance, Settings().MMVD * c.zoom);
    }
    // Back to the normal view: the whole screen, and the far factor falls back at its rate.
    device->Set_Zoom_View(1, 0.963f, 0.4815f);
    EXPECT_FALSE(device->zoom_view);
    Frame();
    const Camera_State& cam = device->Camera();
    EXPECT_FLOAT_EQ(cam.left, 0);
    EXPECT_FLOAT_EQ(cam.right, WIDTH);
    EXPECT_FLOAT_EQ(cam.bottom, HEIGHT);
    EXPECT_FLOAT_EQ(cam.fov, SCENE_FIELD_OF_VIEW);
    EXPECT_FLOAT_EQ(Frame_View.model_view_distance, Settings().MMVD);
}
