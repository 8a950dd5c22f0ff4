// The free camera in a small world (the spatial database's city with a portal turned a quarter
// about z into an area): its keys as kernel input messages, its step's orientation, world move
// and published view, the crossing of the portal, its pick ray's overlay through a capturing
// render device, the effect test's segment, the console command that makes and deletes it and
// the lighting command "goto".
#include "camera/camera_free.h"

#include "core/console_entry.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "space/cast_fixture.h"
#include "space/model_shelf.h"
#include "space/space_fixture.h"
#include "sys/window.h"
#include "world/lighting_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using space_test::City;

constexpr uint32_t NUMPAD = sys::VKEY_NUMPAD0;
constexpr uint32_t KEY_S = sys::VKEY_A + ('S' - 'A');

::testing::AssertionResult Near(const Vector3D& a, const Vector3D& b, float tolerance = 1e-4f) {
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
        std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

struct Capturing_Console : CConsoleBase {
    std::vector<std::string> lines;
    void Print(const String_class& text) override { lines.push_back(text.Text()); }
};

// Keeps what the camera draws.
struct Capture_Device : RenderDevice {
    struct Text {
        int x, y;
        std::string text;
    };
    struct Line {
        Vector3D from, to;
        float color[4];
    };
    std::vector<Text> texts;
    std::vector<Line> lines;
    void Draw_Text(int x, int y, const char* text, bool, const float*) override {
        texts.push_back({x, y, text});
    }
    void Draw_Line_3D(const Vector3D& from, const Vector3D& to, const float* color) override {
        lines.push_back({from, to, {color[0], color[1], color[2], color[3]}});
    }
};

class FreeCamera : public ::testing::Test {
  protected:
    void SetUp() override {
        Set_Current_Kernel(&kernel);
        saved_orientation = Render_Camera_Orientation;
        Render_Camera_Position = Vector3D();
        Render_Camera_Velocity = Vector3D();
        Render_Camera_Space = nullptr;
    }
    void TearDown() override {
        Render_Camera_Space = nullptr;
        Render_Camera_Orientation = saved_orientation;
        Free_Camera_Splitting_Triangle = nullptr;
    }

    // A camera at `at` looking along `forward` with +z up, placed by one kernel step.
    CameraFree* Camera_At(const Vector3D& at, const Vector3D& forward = {1, 0, 0}) {
        auto* camera = new CameraFree;
        camera->position = at;
        camera->look_point = at + forward.Normalized();
        kernel.Execute(0.1f);
        return camera;
    }
    // A window key as the game object sends it: an immediate input message to the camera.
    bool Send(CameraFree* camera, uint32_t word, uint32_t kind = INPUT_KIND_WINDOW_KEY) {
        return Send_Message(&kernel, MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, kind, camera->Id(),
                            "d", word);
    }
    void Press(CameraFree* camera, uint32_t key, int times = 1) {
        for (int i = 0; i < times; ++i)
            Send(camera, key);
    }
    static Vector3D Forward(const CameraFree* camera) {
        return camera->look_point - camera->position;
    }

    City city; // outlives the kernel, which destroys the camera
    Base_server kernel{"test kernel"};
    Matrix3D saved_orientation;
};

TEST_F(FreeCamera, StartsAtThePlayerStartAndTakesKeysFromTheKernel) {
    auto* camera = new CameraFree;
    const GameSettings& s = Settings();
    EXPECT_EQ(camera->position, Vector3D(s.PlayerX, s.PlayerY, s.PlayerZ));
    EXPECT_EQ(Forward(camera), Vector3D(1, 0, 0));
    EXPECT_EQ(camera->up, Vector3D(0, 0, 1));
    EXPECT_EQ(camera->active, 1);
    EXPECT_EQ(camera->Priority(), FREE_CAMERA_PRIORITY);
    EXPECT_EQ(kernel.Find_Execute_By_Name(FREE_CAMERA_NAME), camera);
    EXPECT_EQ(Find_Free_Camera(), camera);
    bool focused = false;
    for (ExecuteObject* o : kernel.Input_Focus())
        focused = focused || o == camera;
    EXPECT_TRUE(focused);

    // Its keys are taken, pressed and released; other keys and other messages are not.
    struct Case {
        uint32_t word, kind;
        bool taken;
    };
    const Case cases[] = {
        {NUMPAD + 5, INPUT_KIND_WINDOW_KEY, false},
        {NUMPAD + 0, INPUT_KIND_WINDOW_KEY, false},
        {sys::VKEY_A, INPUT_KIND_WINDOW_KEY, false},
        {sys::VKEY_CONTROL, INPUT_KIND_WINDOW_KEY, true},
        {sys::VKEY_CONTROL | INPUT_RELEASE_BIT, INPUT_KIND_WINDOW_KEY, true},
        {sys::VKEY_A + ('G' - 'A'), INPUT_KIND_WINDOW_KEY, true},
        {sys::VKEY_A + ('J' - 'A'), INPUT_KIND_WINDOW_KEY, true},
        {(NUMPAD + 4) | INPUT_RELEASE_BIT, INPUT_KIND_WINDOW_KEY, true},
        {NUMPAD + 4, INPUT_KIND_DIGITAL_ACTION, false},
        {NUMPAD + 4, INPUT_KIND_WINDOW_MOUSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << std::hex << c.word << " kind " << c.kind);
        EXPECT_EQ(Send(camera, c.word, c.kind), c.taken);
        // None of them changes the view.
        EXPECT_EQ(Forward(camera), Vector3D(1, 0, 0));
        EXPECT_EQ(camera->up, Vector3D(0, 0, 1));
        EXPECT_EQ(camera->position, Vector3D(s.PlayerX, s.PlayerY, s.PlayerZ));
    }
    EXPECT_FALSE(camera->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY, 0, nullptr));
}

TEST_F(FreeCamera, TenTurnsMakeOneRadianWithTheLookPointOneUnitAhead) {
    struct Case {
        uint32_t key;
        float sign; // of the turn towards the side axis f x up = -y
    };
    for (const Case& c : {Case{NUMPAD + 4, 1.0f}, Case{NUMPAD + 6, -1.0f}}) {
        SCOPED_TRACE(c.key);
        auto* camera = Camera_At({10, 10, 5});
        for (int i = 0; i < 10; ++i) {
            Press(camera, c.key);
            EXPECT_NEAR(Forward(camera).Length(), 1.0f, 1e-6f) << "press " << i;
            EXPECT_EQ(camera->up, Vector3D(0, 0, 1));
        }
        EXPECT_TRUE(Near(Forward(camera), {std::cos(1.0f), -c.sign * std::sin(1.0f), 0}, 1e-5f));
        EXPECT_EQ(camera->position, Vector3D(10, 10, 5));
        Delete_Execute(camera);
        kernel.Execute(0.1f);
    }
}

TEST_F(FreeCamera, PitchRollAndMoveKeys) {
    const float c = std::cos(0.1f), n = std::sin(0.1f);
    const float c16 = std::cos(1.6f), n16 = std::sin(1.6f);
    struct Case {
        const char* name;
        uint32_t key;
        int presses;
        Vector3D forward, up, moved;
    };
    // From (10, 10, 5) looking along +x, up +z: side axis -y.
    const Case cases[] = {
        {"numpad 8 pitches up", NUMPAD + 8, 1, {c, 0, n}, {-n, 0, c}, {}},
        {"numpad 2 pitches down", NUMPAD + 2, 1, {c, 0, -n}, {n, 0, c}, {}},
        // Past the vertical: the up vector turns with the view, so the turn goes on.
        {"numpad 8 past the zenith", NUMPAD + 8, 16, {c16, 0, n16}, {-n16, 0, c16}, {}},
        {"numpad 1 rolls", NUMPAD + 1, 1, {1, 0, 0}, {0, -n, c}, {}},
        {"numpad 3 rolls back", NUMPAD + 3, 1, {1, 0, 0}, {0, n, c}, {}},
        {"numpad 7 moves forward", NUMPAD + 7, 3, {1, 0, 0}, {0, 0, 1}, {6, 0, 0}},
        {"numpad 9 moves back", NUMPAD + 9, 1, {1, 0, 0}, {0, 0, 1}, {-2, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* camera = Camera_At({10, 10, 5});
        Press(camera, k.key, k.presses);
        EXPECT_TRUE(Near(Forward(camera), k.forward, 1e-5f));
        EXPECT_NEAR(Forward(camera).Length(), 1.0f, 1e-5f);
        EXPECT_TRUE(Near(camera->up, k.up, 1e-5f));
        EXPECT_TRUE(Near(camera->position, Vector3D(10, 10, 5) + k.moved));
        // The step builds the orientation from them: columns forward, side, up.
        kernel.Execute(0.1f);
        const Vector3D side = k.forward.Cross(k.up);
        EXPECT_TRUE(Near(camera->orientation.Column(0), k.forward, 1e-5f));
        EXPECT_TRUE(Near(camera->orientation.Column(1), side, 1e-5f));
        EXPECT_TRUE(Near(camera->orientation.Column(2), k.up, 1e-5f));
        Delete_Execute(camera);
        kernel.Execute(0.1f);
    }
}

TEST_F(FreeCamera, TheStepMovesTheWorldObjectAndPublishesTheView) {
    auto* camera = Camera_At({10, 10, 5});
    // The first step placed it: no motion yet.
    EXPECT_EQ(camera->Owner(), city.world);
    EXPECT_EQ(camera->Sphere().center, Vector3D(10, 10, 5));
    EXPECT_EQ(camera->Sphere().radius, FREE_CAMERA_RADIUS);
    EXPECT_EQ(Render_Camera_Position, Vector3D(10, 10, 5));
    EXPECT_EQ(Render_Camera_Velocity, Vector3D());
    EXPECT_EQ(Render_Camera_Space, city.world);

    // A pitched view: the published orientation is the camera's in the view's form (columns
    // forward, left, up: the side axis negated), so the view is not mirrored.
    Press(camera, NUMPAD + 8);
    Press(camera, NUMPAD + 7, 2);
    kernel.Execute(0.5f);
    const float c = std::cos(0.1f), n = std::sin(0.1f);
    const Vector3D forward{c, 0, n}, up{-n, 0, c};
    const Vector3D moved = Vector3D(10, 10, 5) + forward * 4.0f;
    EXPECT_TRUE(Near(camera->Sphere().center, moved));
    EXPECT_TRUE(Near(Render_Camera_Position, moved));
    EXPECT_TRUE(Near(Render_Camera_Velocity, forward * 8.0f)); // 4 units in 0.5 s
    const Matrix3D expected = Matrix3D::From_Columns(forward, up.Cross(forward), up);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(Render_Camera_Orientation.Row(i), expected.Row(i), 1e-5f)) << i;

    // Standing still: no motion; a step of no time publishes no motion either.
    kernel.Execute(0.5f);
    EXPECT_EQ(Render_Camera_Velocity, Vector3D());
    Press(camera, NUMPAD + 7);
    kernel.Execute(0.0f);
    EXPECT_TRUE(Near(Render_Camera_Position, moved + forward * 2.0f));
    EXPECT_EQ(Render_Camera_Velocity, Vector3D());

    // Inactive, it moves but publishes nothing.
    camera->active = 0;
    Press(camera, NUMPAD + 7);
    kernel.Execute(0.5f);
    EXPECT_TRUE(Near(camera->position, moved + forward * 4.0f));
    EXPECT_TRUE(Near(Render_Camera_Position, moved + forward * 2.0f));
}

TEST_F(FreeCamera, MovingThroughThePortalCarriesItIntoTheAreaTurned) {
    auto* camera = Camera_At({90, 30, 5});
    Press(camera, NUMPAD + 7, 10); // to (110, 30, 5): through the portal at x = 100
    kernel.Execute(0.5f);
    ASSERT_EQ(camera->Owner(), city.area);
    const Vector3D inside = city.To_Area({110, 30, 5});
    EXPECT_TRUE(Near(camera->position, inside));
    EXPECT_TRUE(Near(camera->Sphere().center, inside));
    // The portal turns +x into +y.
    EXPECT_TRUE(Near(camera->orientation.Column(0), {0, 1, 0}, 1e-5f));
    EXPECT_TRUE(Near(camera->orientation.Column(1), {1, 0, 0}, 1e-5f));
    EXPECT_TRUE(Near(camera->orientation.Column(2), {0, 0, 1}, 1e-5f));
    EXPECT_TRUE(Near(camera->look_point, inside + Vector3D(0, 1, 0), 1e-4f));
    EXPECT_TRUE(Near(camera->up, {0, 0, 1}, 1e-5f));
    EXPECT_TRUE(Near(Render_Camera_Position, inside));
    EXPECT_EQ(Render_Camera_Space, city.area);
    EXPECT_TRUE(Near(Render_Camera_Velocity, {0, 40, 0}, 1e-3f)); // 20 units in 0.5 s, turned

    // The next press goes on along the turned view, inside the area.
    Press(camera, NUMPAD + 7);
    kernel.Execute(0.5f);
    EXPECT_EQ(camera->Owner(), city.area);
    EXPECT_TRUE(Near(camera->position, inside + Vector3D(0, 2, 0), 1e-3f));
}

// What the overlay of one pick shows.
struct Pick_Case {
    const char* name;
    Vector3D at, forward;
    std::string hit_text; // empty: nothing hit
    Vector3D point, normal;
    float color[3];
    std::string position_line;
};

// The camera's Draw on a capturing device: on a hit the text at (10, 50), the cross (three
// lines of 0.4 along the axes through the point, in the kind's colour) and the normal (red,
// 0.2 long); always the position line at (10, 35), last.
void Expect_Overlay(CameraFree* camera, const Pick_Case& c) {
    Capture_Device device;
    RenderDevice* saved = Render_Device;
    Render_Device = &device;
    camera->Draw();
    Render_Device = saved;
    if (c.hit_text.empty()) {
        ASSERT_EQ(device.texts.size(), 1u);
        EXPECT_TRUE(device.lines.empty());
    } else {
        ASSERT_EQ(device.texts.size(), 2u);
        EXPECT_EQ(device.texts[0].text, c.hit_text);
        EXPECT_EQ(device.texts[0].x, 10);
        EXPECT_EQ(device.texts[0].y, 50);
        ASSERT_EQ(device.lines.size(), 4u);
        for (int axis = 0; axis < 3; ++axis) {
            const Capture_Device::Line& l = device.lines[axis];
            Vector3D half;
            (&half.x)[axis] = 0.2f;
            EXPECT_TRUE(Near(l.from, c.point - half, 1e-3f)) << axis;
            EXPECT_TRUE(Near(l.to, c.point + half, 1e-3f)) << axis;
            EXPECT_EQ(l.color[0], c.color[0]);
            EXPECT_EQ(l.color[1], c.color[1]);
            EXPECT_EQ(l.color[2], c.color[2]);
        }
        const Capture_Device::Line& normal = device.lines[3];
        EXPECT_TRUE(Near(normal.from, c.point, 1e-3f));
        EXPECT_TRUE(Near(normal.to, c.point + c.normal * 0.2f, 1e-3f));
        EXPECT_EQ(normal.color[0], 255);
        EXPECT_EQ(normal.color[1], 0);
        EXPECT_EQ(normal.color[2], 0);
    }
    const Capture_Device::Text& last = device.texts.back();
    EXPECT_EQ(last.text, c.position_line);
    EXPECT_EQ(last.x, 10);
    EXPECT_EQ(last.y, 35);
}

TEST_F(FreeCamera, ThePickRayDescribesTheWorldPolygonItMeets) {
    const Pick_Case cases[] = {
        {"nothing", {0, 0, 5}, {-1, 0, 0}, "", {}, {}, {}, "Camera=(0.0 0.0 5.0) Loc 00000000"},
        // Down through the portal onto the area's floor (z = -1 there), seen from the city.
        {"the area's floor",
         {96, 30, 6},
         {1, 0, -1},
         "world poly 00000001",
         {103, 30, -1},
         {0, 0, 1},
         {255, 255, 255},
         "Camera=(96.0 30.0 6.0) Loc 00000000"},
    };
    for (const Pick_Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* camera = Camera_At(c.at, c.forward);
        Expect_Overlay(camera, c);
        Delete_Execute(camera);
        kernel.Execute(0.1f);
    }

    // In the area, the position line names the area's location id.
    auto* camera = Camera_At({90, 30, 5}, {-1, 0, 0});
    Press(camera, NUMPAD + 9, 10);
    kernel.Execute(0.1f);
    ASSERT_EQ(camera->Owner(), city.area);
    char line[96];
    const Vector3D p = camera->position;
    std::snprintf(line, sizeof line, "Camera=(%3.1f %3.1f %3.1f) Loc %08x", p.x, p.y, p.z,
                  City::AREA_ID);
    Expect_Overlay(camera, {"in the area", {}, {}, "", {}, {}, {}, line});
}

// A model entity's collision hull in front of the view, in a room whose plane tree holds it.
TEST(FreeCameraPick, AModelHullIsDescribedAsTheModelsBound) {
    cast_test::Test_Storage storage;
    cast_test::Geometry_Block room;
    room.polygons.Add_Polygon({{-50, -50, -10}, {50, -50, -10}, {50, 50, -10}, {-50, 50, -10}});
    room.Finish({{-50, -50, -10}, {50, 50, 10}});
    Area_Space_class* area = cast_test::Make_Area(storage, 5, room, {});
    {
        space_test::Model_Shelf shelf;
        CModel* block = shelf.Block("crate", {1, 1, 1});
        ASSERT_NE(block, nullptr);
        cast_test::Test_Body crate(block, area, {0, 10, 0}); // made before the kernel: not its
        auto kernel = std::make_unique<Base_server>("test kernel");
        Set_Current_Kernel(kernel.get());
        auto* camera = new CameraFree;
        camera->position = {0, 0, 0};
        camera->look_point = {0, 1, 0};
        camera->Move_To({camera->position, FREE_CAMERA_RADIUS}, area);
        kernel->Execute(0.1f);
        ASSERT_EQ(camera->Owner(), area);
        Expect_Overlay(camera, {"a model's hull",
                                {},
                                {},
                                "model bound " + std::string(block->name.Text()),
                                {0, 9, 0},
                                {0, -1, 0},
                                {255, 155, 155},
                                "Camera=(0.0 0.0 0.0) Loc 00000005"});
        kernel.reset();
    }
    delete area;
}

TEST_F(FreeCamera, TheEffectKeyHandsTheHitPolygonToTheSplittingTriangle) {
    struct Shard {
        Space_class* space;
        WorldPolygon* polygon;
        Vector3D point;
    };
    static std::vector<Shard> shards;
    shards.clear();
    Free_Camera_Splitting_Triangle = [](Space_class* space, WorldPolygon* polygon,
                                        const Vector3D& point) {
        shards.push_back({space, polygon, point});
    };
    // Through the portal down onto the area's floor: 20 units reach it (at 9.9 units).
    auto* camera = Camera_At({96, 30, 6}, {1, 0, -1});
    EXPECT_TRUE(Send(camera, KEY_S));
    ASSERT_EQ(shards.size(), 1u);
    EXPECT_EQ(shards[0].space, city.area);
    EXPECT_EQ(shards[0].polygon, &city.area_polygons.polygons[1]);
    EXPECT_TRUE(Near(shards[0].point, city.To_Area({103, 30, -1}), 1e-3f));

    // Releases, a view into the empty sky and a floor beyond reach make none.
    EXPECT_TRUE(Send(camera, KEY_S | INPUT_RELEASE_BIT));
    camera->position = {96, 30, 30};
    camera->look_point = camera->position + Vector3D(1, 0, -1).Normalized();
    EXPECT_TRUE(Send(camera, KEY_S));
    camera->look_point = camera->position + Vector3D(0, 0, 1);
    EXPECT_TRUE(Send(camera, KEY_S));
    EXPECT_EQ(shards.size(), 1u);
}

TEST_F(FreeCamera, TheConsoleCommandMakesAndDeletesIt) {
    Capturing_Console console;
    Register_Free_Camera_Command(&console);
    ConsoleEntry* entry = console.Find_Entry(FREE_CAMERA_COMMAND);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, CONSOLE_COMMAND);

    entry->handler(&entry->value, entry->extra);
    auto* camera = dynamic_cast<CameraFree*>(kernel.Find_Execute_By_Name(FREE_CAMERA_NAME));
    ASSERT_NE(camera, nullptr);
    entry->handler(&entry->value, entry->extra);
    EXPECT_TRUE(camera->Has_Flags(EXEC_DELETED));
    kernel.Execute(0.1f);
    EXPECT_EQ(kernel.Find_Execute_By_Name(FREE_CAMERA_NAME), nullptr);
    entry->handler(&entry->value, entry->extra);
    EXPECT_NE(kernel.Find_Execute_By_Name(FREE_CAMERA_NAME), nullptr);

    // Without a kernel there is nothing to make it in.
    Set_Current_Kernel(nullptr);
    EXPECT_EQ(Toggle_Free_Camera(), nullptr);
    Set_Current_Kernel(&kernel);
}

TEST_F(FreeCamera, GotoMovesItThroughTheLightingCommand) {
    Capturing_Console console;
    Register_Lighting_Commands(&console);
    auto* camera = Camera_At({10, 10, 5});
    ConsoleEntry* entry = console.Find_Entry("goto");
    ASSERT_NE(entry, nullptr);
    float* v = entry->value.Vector();
    v[0] = 40, v[1] = 50, v[2] = 6;
    entry->handler(&entry->value, entry->extra);
    EXPECT_EQ(camera->position, Vector3D(40, 50, 6));
    EXPECT_EQ(camera->Sphere().center, Vector3D(10, 10, 5)); // until its next step
    kernel.Execute(0.5f);
    EXPECT_EQ(camera->Sphere().center, Vector3D(40, 50, 6));
    EXPECT_EQ(Render_Camera_Position, Vector3D(40, 50, 6));
    EXPECT_TRUE(Near(camera->look_point, {41, 50, 6}));
    EXPECT_EQ(camera->View_Space(), city.world);
    // Onto the point it looked at: the view keeps its direction.
    v[0] = 41, v[1] = 50, v[2] = 6;
    entry->handler(&entry->value, entry->extra);
    kernel.Execute(0.5f);
    EXPECT_EQ(Render_Camera_Position, Vector3D(41, 50, 6));
    EXPECT_TRUE(Near(camera->orientation.Column(0), {1, 0, 0}));
    EXPECT_TRUE(Near(camera->look_point, {42, 50, 6}));
    EXPECT_TRUE(console.lines.empty());
    Unregister_Lighting_Commands(&console);
}

} // namespace
