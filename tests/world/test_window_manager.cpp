// Lit building windows: window shapes read from model files made by the model writer, the
// instance pool across its chunk boundary, the facing test and the fade with distance (on a
// device that records what it is given), and the night picture (an exact golden image).
#include "core/log.h"
#include "core/settings.h"
#include "model/model_library.h"
#include "render/d3d_render_device.h"
#include "render/render_golden.h"
#include "render/texture_manager.h"
#include "space/space.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "test_window_manager_fixture.h"
#include "world/window_manager.h"
#include "writers/model_writer.h"
#include "writers/texture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using writers::Tkm_Model;

constexpr int16_t QUARTER_TURN = 2048; // 2 pi / 8192 units

// Quadrants of the window texture: red, green / blue, white (RGB565).
uint16_t Quadrant_Texel(int, int x, int y) {
    // The index is 2 for the lower half plus 1 for the right half: texel (5, 2) gives 0 + 1,
    // green. Four different colours make a mirrored or turned window visible in the golden image.
    static const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    return colours[(y >= 4 ? 2 : 0) + (x >= 4 ? 1 : 0)];
}

// A window model whose quad centre is the node's origin: the writer's quad lies in z = 0 and
// the loader pushes it 0.01 along +z, so the node stands 0.01 behind.
Tkm_Model Centred_Window(float w, float h) {
    return writers::Window_Quad_Model(w, h, "window.mt", {0, 0, -0.01f});
}

class Window_Test : public window_test::Window_Data_Test {
  protected:
    // The base class has to run first, since it provides the data root the files are written to.
    // IsDay is 0 because Draw_Windows draws nothing by day, which would leave the drawing tests
    // without output.
    void SetUp() override {
        Window_Data_Test::SetUp();
        saved_day = Settings().IsDay;
        Settings().IsDay = 0;
        // The sizes are half extents, so this window is 2 wide and 1.5 high.
        root.Write_File("data/models/window.tkm", writers::Tkm_Bytes(Centred_Window(1, 0.75f)));
        root.Write_File("data/Textures/window.mt", writers::Mt_File_Bytes(writers::Make_Mt_Texture(
                                                       8, 8, 1, 0, &Quadrant_Texel)));
    }
    // The manager goes first, while the data root and the settings it was made under are still in
    // place.
    void TearDown() override {
        windows.reset();
        Settings().IsDay = saved_day;
        Window_Data_Test::TearDown();
    }
    // Replaces any earlier manager, so references and instances from a previous call must not be
    // used afterwards. The position of a name in the list is the model index that placements use.
    CWindowManager& Manager(const std::vector<std::string>& names = {"window.tkm"}) {
        windows = std::make_unique<CWindowManager>();
        windows->LoadWindowModels(names);
        return *windows;
    }
    // A placement of model 0 at p, stood up by angle 0 (a quarter turn about x turns the
    // model's +z normal to -y).
    static Window_Placement_Record Placement(Vector3D p, int16_t angle0 = QUARTER_TURN,
                                             uint8_t model = 0) {
        Window_Placement_Record r;
        r.position = p;
        // The first angle turns about x. The others keep the record's defaults, and a test that
        // needs a turn about the vertical sets angles[2] itself.
        r.angles[0] = angle0;
        r.model_index = model;
        return r;
    }

    std::unique_ptr<CWindowManager> windows;
    uint8_t saved_day = 1;
};

// A plain texture manager (files under "Data\Textures\", fallbacks never null).
struct Texture_Manager_Scope {
    // Declared ahead of the window manager in a test so that loading the models can find their
    // textures. Without a texture manager a model keeps a null texture and cannot be placed.
    TextureManager textures{"Data\\Textures\\"};
};

// ---- window models --------------------------------------------------------------------------

TEST_F(Window_Test, ShapeOfAWindowModel) {
    Texture_Manager_Scope t;
    // The node stands away from the origin so that the centre and the corners can be told apart:
    // the position has to end up in the centre alone, with the corners relative to it.
    root.Write_File("data/models/placed.tkm", writers::Tkm_Bytes(writers::Window_Quad_Model(
                                                  1, 0.5f, "window.mt", {2, 3, 4})));
    CWindowManager& m = Manager({"placed.tkm"});
    ASSERT_EQ(m.Models().size(), 1u);
    const Window_Model& w = m.Models()[0];
    EXPECT_NE(w.texture, nullptr);
    EXPECT_EQ(w.texture_name, "window.mt");
    // Corners in ring order: shared (point 0), first only (1), shared (2), second only (3),
    // around the centre, with the texture coordinates of their vertex records.
    const float expected[4][5] = {
        {-1, -0.5f, 0, 0, 1}, {1, -0.5f, 0, 1, 1}, {1, 0.5f, 0, 1, 0}, {-1, 0.5f, 0, 0, 0}};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(w.corners[c].x, expected[c][0], 1e-6f);
        EXPECT_NEAR(w.corners[c].y, expected[c][1], 1e-6f);
        EXPECT_NEAR(w.corners[c].z, expected[c][2], 1e-6f);
        EXPECT_FLOAT_EQ(w.corners[c].u, expected[c][3]);
        EXPECT_FLOAT_EQ(w.corners[c].v, expected[c][4]);
    }
    EXPECT_NEAR(w.center.x, 2, 1e-6f);
    EXPECT_NEAR(w.center.y, 3, 1e-6f);
    EXPECT_NEAR(w.center.z, 4.01f, 1e-5f) << "in front of the facade";
    // The distance from the centre to a corner, with half extents 1 and 0.5: the root of 1 + 0.25,
    // about 1.118.
    EXPECT_NEAR(w.radius, std::sqrt(1.25f), 1e-6f);
    EXPECT_NEAR(w.normal.z, 1, 1e-6f);
    // The plane is measured in the corners' own coordinates, whose origin is the window's centre,
    // so it passes through 0 although the window stands at z = 4.01.
    EXPECT_NEAR(w.plane_distance, 0, 1e-6f);
    EXPECT_FALSE(Logged("Something wrong"));
}

TEST_F(Window_Test, TheNormalIsUnitUnderANodeRotationThatScales) {
    // Found by the libFuzzer run: a node whose rotation matrix scales gave a window normal of
    // another length than 1.
    Texture_Manager_Scope t;
    // The scaled matrices are patched into the finished bytes of one model file, which is then
    // written once per case.
    std::vector<uint8_t> bytes =
        writers::Tkm_Bytes(writers::Window_Quad_Model(1, 0.5f, "window.mt", {2, 3, 4}));
    // These 48 bytes are the position and an identity rotation, used as a pattern to find the node
    // in the file. The odd position 2, 3, 4 helps to keep the match unique.
    const float node[12] = {2, 3, 4, 1, 0, 0, 0, 1, 0, 0, 0, 1}; // position, then rotation
    const uint8_t* first = reinterpret_cast<const uint8_t*>(node);
    auto at = std::search(bytes.begin(), bytes.end(), first, first + sizeof node);
    ASSERT_NE(at, bytes.end());
    // The quad's normal is +z, so only the third factor affects its length. A factor of 0.5 or
    // 0.25 shortens it and the loader has to restore length 1. With 0 or 1e-7 no usable direction
    // is left and the model is refused.
    struct Case {
        float diagonal[3];
        bool placed;
    } cases[] = {{{0.5f, 0.5f, 0.5f}, true},
                 {{1, 1, 0.25f}, true},
                 {{1, 1, 0}, false},
                 // Not zero, yet too short to give a direction.
                 {{1, 1, 1e-7f}, false}};
    std::vector<std::string> names;
    for (const Case& c : cases) {
        // The diagonal lies at floats 3, 7 and 11 of the pattern, which are bytes 12, 28 and 44.
        // Every case overwrites all three, so nothing of the previous case remains, and the
        // iterator stays valid because the vector keeps its size.
        for (int i = 0; i < 3; ++i)
            std::memcpy(&at[12 + 16 * i], &c.diagonal[i], 4);
        names.push_back("scaled" + std::to_string(names.size()) + ".tkm");
        root.Write_File("data/models/" + names.back(), bytes);
    }
    CWindowManager& m = Manager(names);
    ASSERT_EQ(m.Models().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const Window_Model& w = m.Models()[i];
        // A texture that is not null is the sign of a usable model. A refused one has no normal
        // worth checking, so the loop moves on.
        EXPECT_EQ(w.texture != nullptr, cases[i].placed);
        if (!cases[i].placed)
            continue;
        EXPECT_NEAR(w.normal.x, 0, 1e-6f);
        EXPECT_NEAR(w.normal.y, 0, 1e-6f);
        EXPECT_NEAR(w.normal.z, 1, 1e-6f);
    }
}

// Every broken model differs from a good quad in one respect, so each refusal can be traced to a
// single rule.
TEST_F(Window_Test, ModelsWithoutAUsableShapeKeepAnEmptyRecord) {
    Texture_Manager_Scope t;
    Tkm_Model three = Centred_Window(1, 1);
    // A third triangle on existing points: the mesh is no longer the two triangles of a quad.
    three.nodes[0].mesh.triangles.push_back({{1, 2, 3}, 1});
    Tkm_Model mixed = Centred_Window(1, 1);
    mixed.textures.push_back("other.mt");
    // Texture numbers in a triangle count from 1, so 2 means the name just added and the two
    // halves of the quad disagree.
    mixed.nodes[0].mesh.triangles[1].texture = 2;
    Tkm_Model untextured = Centred_Window(1, 1);
    // Number 0 refers to no texture at all.
    for (auto& tri : untextured.nodes[0].mesh.triangles)
        tri.texture = 0;
    Tkm_Model geometry = Centred_Window(1, 1);
    geometry.nodes[0].kind = 5;
    // Two triangles meeting in one corner only: the four corners cannot all be told apart.
    Tkm_Model apart = Centred_Window(1, 1);
    // The quad has points 0 to 3, so the new one is number 4. The first triangle uses 0, 1 and 2,
    // and the second now uses 2, 3 and 4, which leaves point 2 as the only shared corner instead
    // of two.
    apart.nodes[0].mesh.points.push_back({0, 2, 0});
    apart.nodes[0].mesh.triangles[1] = {{2, 3, 4}, 1};
    Tkm_Model flat = Centred_Window(1, 1);
    for (auto& tri : flat.nodes[0].mesh.triangles)
        tri.normal[0] = tri.normal[1] = tri.normal[2] = 0; // no direction to stand out along
    Tkm_Model unplaced = writers::Window_Quad_Model(1, 1, "window.mt", {NAN, 0, 0});
    // The coordinates are finite but close to the largest float, about 3.4e38, so squaring or
    // doubling them overflows.
    Tkm_Model far = writers::Window_Quad_Model(1, 1, "window.mt", {3e38f, -3e38f, 0});
    const struct {
        const char* name;
        const Tkm_Model* model; // null: no file
    } cases[] = {
        {"three.tkm", &three},       {"mixed.tkm", &mixed}, {"untextured.tkm", &untextured},
        {"geometry.tkm", &geometry}, {"apart.tkm", &apart}, {"flat.tkm", &flat},
        {"unplaced.tkm", &unplaced}, {"far.tkm", &far},     {"nowhere.tkm", nullptr}};
    std::vector<std::string> names;
    for (const auto& c : cases) {
        if (c.model)
            root.Write_File(std::string("data/models/") + c.name, writers::Tkm_Bytes(*c.model));
        names.push_back(c.name);
    }
    // A texture-coordinate scale that is not finite (the writer's 1 / 4096 made infinite).
    std::vector<uint8_t> bytes = writers::Tkm_Bytes(Centred_Window(1, 1));
    const uint8_t scale[4] = {0x00, 0x00, 0x80, 0x39};
    auto at = std::search(bytes.begin(), bytes.end(), scale, scale + 4);
    ASSERT_NE(at, bytes.end());
    // The float is stored with its low byte first and its two low bytes are already 0, so changing
    // the upper two is enough to turn it into infinity.
    at[2] = 0x80, at[3] = 0x7F;
    root.Write_File("data/models/stretched.tkm", bytes);
    names.push_back("stretched.tkm");
    // The good model comes last, after all the broken ones, to show that they do not disturb it or
    // shift its index.
    names.push_back("window.tkm");
    CWindowManager& m = Manager(names);
    ASSERT_EQ(m.Models().size(), names.size()) << "every name keeps its place";
    // Stops one short of the end, because the last name is the good model.
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(m.Models()[i].texture, nullptr);
        EXPECT_EQ(m.Models()[i].radius, -1.0f);
        EXPECT_TRUE(Logged("Something wrong with window '" + names[i] + "'"));
        // No space is needed, as the call has to return null before it places anything.
        EXPECT_EQ(m.CreateWindow(Placement({0, 0, 0}, 0, uint8_t(i)), nullptr), nullptr);
    }
    EXPECT_NE(m.Models().back().texture, nullptr);
    EXPECT_FALSE(Logged("Something wrong with window 'window.tkm'"));
    EXPECT_EQ(m.CreateWindow(Placement({0, 0, 0}, 0, 200), nullptr), nullptr) << "no model 200";
    // A refused placement must not use up an instance of the pool.
    EXPECT_EQ(m.In_Use(), 0);
}

// Loading without a texture manager keeps the shape and the texture's name, so OnRenderInit can
// fetch the texture later without reading the model again.
TEST_F(Window_Test, TexturesWaitForATextureManager) {
    CWindowManager& m = Manager();
    EXPECT_EQ(m.Models()[0].texture, nullptr);
    EXPECT_TRUE(Logged("Something wrong with window 'window.tkm'"));
    EXPECT_EQ(m.Models()[0].texture_name, "window.mt");
    Texture_Manager_Scope t;
    // The test takes a reference of its own, which keeps the texture alive and its count readable
    // after the window manager has gone.
    Texture_class* own = t.textures.Get_Texture("window.mt", 0);
    m.OnRenderInit();
    EXPECT_EQ(m.Models()[0].texture, own);
    // A repeated call fetches the texture again and gives the old reference back. The count
    // therefore stays at 2, one for the test and one for the model, instead of rising to 3.
    m.OnRenderInit();
    EXPECT_EQ(m.Models()[0].texture, own);
    EXPECT_EQ(t.textures.Get_Texture_Info(own)->reference_count, 2)
        << "the texture held before is given back";
    windows.reset();
    EXPECT_EQ(t.textures.Get_Texture_Info(own)->reference_count, 1) << "and when the manager goes";
    // Gives back the test's own reference, the last one counted.
    t.textures.Release_Texture(own);
}

// ---- the instance pool ----------------------------------------------------------------------

TEST_F(Window_Test, InstancePoolFillsChunksOf256AndReusesReturnedInstances) {
    Texture_Manager_Scope t;
    Space_class space(1);
    CWindowManager& m = Manager();
    // The first chunk is there as soon as the manager is set up, before any window is made.
    EXPECT_EQ(m.Chunk_Count(), 1);
    std::vector<CWindowInstance*> made;
    for (int i = 0; i < WINDOW_CHUNK_INSTANCES; ++i)
        made.push_back(m.CreateWindow(Placement({float(i), 0, 0}), &space));
    EXPECT_EQ(m.Chunk_Count(), 1) << "256 fit the first chunk";
    // The first instance handed out lies at the start of its chunk, so its address shows the
    // chunk's alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made[0]) % 256, 0u) << "chunks are aligned to 256";
    made.push_back(m.CreateWindow(Placement({-1, 0, 0}), &space));
    EXPECT_EQ(m.Chunk_Count(), 2) << "the 257th opens a chunk";
    EXPECT_EQ(m.In_Use(), 257);

    // A returned instance is the next one handed out, wherever its chunk is.
    CWindowInstance* returned = made[17];
    // Leaving the space is what returns an instance to the pool. No separate call to the manager
    // is needed, and the pointer must not be used as a window until it is handed out again.
    returned->Remove_From_Space();
    EXPECT_EQ(m.In_Use(), 256);
    CWindowInstance* again = m.CreateWindow(Placement({5, 5, 5}), &space);
    EXPECT_EQ(again, returned);
    EXPECT_EQ(m.Chunk_Count(), 2);
    // A reused instance has to be indistinguishable from a new one: the sphere belongs to the new
    // placement, and the light, kind, type and flags are all set.
    EXPECT_NEAR(again->Sphere().center.x, 5, 1e-5f);
    EXPECT_EQ(again->lit, 1);
    EXPECT_EQ(again->kind_word, WINDOW_INSTANCE_KIND);
    EXPECT_EQ(again->Type(), WINDOW_INSTANCE_TYPE);
    EXPECT_EQ(again->Flags() & WINDOW_INSTANCE_FLAGS, WINDOW_INSTANCE_FLAGS);
    EXPECT_EQ(As_Window_Instance(again), again);

    for (CWindowInstance* w : m.Instances())
        w->Remove_From_Space();
    EXPECT_EQ(m.In_Use(), 0);
    EXPECT_TRUE(m.Instances().empty());
    // 257 come back out of the two chunks without a third.
    for (int i = 0; i < 257; ++i)
        m.CreateWindow(Placement({0, 0, 0}), &space);
    // The pool keeps its chunks when it empties, so the count shows 2 before and after the refill.
    EXPECT_EQ(m.Chunk_Count(), 2);
    EXPECT_EQ(m.In_Use(), 257);
}

// The model's centre is off its origin, so the order of the two steps matters: the offset is
// turned first and the position added afterwards.
TEST_F(Window_Test, SphereFollowsThePlacementRotation) {
    Texture_Manager_Scope t;
    root.Write_File("data/models/offset.tkm",
                    writers::Tkm_Bytes(writers::Window_Quad_Model(1, 1, "window.mt", {0, 0, 2})));
    Space_class space(1);
    CWindowManager& m = Manager({"offset.tkm"});
    // Model centre (0, 0, 2.01) turned a quarter about x: (0, -2.01, 0), then moved.
    const struct {
        int16_t angle;
        Vector3D center;
    } cases[] = {
        {0, {10, 20, 32.01f}}, {QUARTER_TURN, {10, 17.99f, 30}}, {-QUARTER_TURN, {10, 22.01f, 30}}};
    // A quarter turn the other way sends the offset to (0, 2.01, 0), hence y = 22.01.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        CWindowInstance* w = m.CreateWindow(Placement({10, 20, 30}, c.angle), &space);
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->Sphere().center.x, c.center.x, 1e-4f);
        EXPECT_NEAR(w->Sphere().center.y, c.center.y, 1e-4f);
        EXPECT_NEAR(w->Sphere().center.z, c.center.z, 1e-4f);
        // Turning does not change the radius. With both half extents 1 it is the root of 2 in
        // every case.
        EXPECT_NEAR(w->Sphere().radius, std::sqrt(2.0f), 1e-5f);
    }
}

TEST_F(Window_Test, SwitchedOffWindowsReportNoStrength) {
    Texture_Manager_Scope t;
    Space_class space(1);
    CWindowManager& m = Manager();
    // A thousand instances spread over four chunks of 256, so the random switching has to reach
    // every chunk.
    for (int i = 0; i < 1000; ++i)
        m.CreateWindow(Placement({0, 0, 0}), &space);
    for (CWindowInstance* w : m.Instances())
        EXPECT_TRUE(w->Is_In_Range(1e12f)) << "lit when made, at any distance";
    sys::Random15 random(7);
    // The fixed seed makes the run repeatable. A chance of 0.25 gives about 250 lit windows of
    // 1000, with a standard deviation near 14, so the limits of 200 and 300 below leave ample
    // room.
    m.Switch_Lit_At_Random(random, 0.25f);
    int lit = 0;
    for (CWindowInstance* w : m.Instances()) {
        // At distance 0 only the light can decide, so being in range has to agree with it exactly.
        EXPECT_EQ(w->Is_In_Range(0.0f), w->lit == 1);
        EXPECT_EQ(w->Strength(), w->lit ? 255 : 0);
        lit += w->lit;
    }
    EXPECT_GT(lit, 200);
    EXPECT_LT(lit, 300);
    // Windows lit by the previous call have to go out too: each call decides every window afresh
    // and does not just add lights.
    m.Switch_Lit_At_Random(random, 0.0f);
    for (CWindowInstance* w : m.Instances())
        EXPECT_FALSE(w->Is_In_Range(0.0f));
}

// ---- drawing: facing and fade ---------------------------------------------------------------

// A render device that keeps what Draw_Windows hands it.
struct Recording_Device : RenderDevice {
    struct Drawn {
        Polygon_Format format;
        int corners = 0;
    };
    std::vector<Drawn> drawn;
    int flushes = 0;
    // The format is copied and the ring counted during the call, so the record does not depend on
    // what the caller does with either afterwards.
    int Draw_Polygon(Vertex_Ring_Node* ring, const Polygon_Format& format, uint32_t) override {
        drawn.push_back({format, render_test::Ring_Size(ring)});
        return 0;
    }
    // A flush that does not draw everything counts 100, so a total of 1 can only mean a single
    // complete flush.
    void Flush_Polygons(bool draw_all) override { flushes += draw_all ? 1 : 100; }
};

class Window_Draw_Test : public Window_Test {
  protected:
    // The order matters: the texture manager has to exist before Manager() loads the model, or the
    // window gets no texture and CreateWindow returns null.
    void SetUp() override {
        Window_Test::SetUp();
        textures = std::make_unique<Texture_Manager_Scope>();
        device.Set_Viewport(0, 0, 64, 48, 32, 24, 1.0f, std::atan(0.5f));
        Render_Device = &device;
        Manager();
        window = windows->CreateWindow(Placement({0, 0, 0}), &space);
    }
    // The reverse of the setup: the window manager goes while the texture manager is still there
    // to take its textures back. The global device pointer is cleared first because it points to a
    // member of this fixture.
    void TearDown() override {
        Render_Device = nullptr;
        windows.reset();
        textures.reset();
        Window_Test::TearDown();
    }
    // The camera on a line toward the window's centre, looking at it.
    void Look_From(const Vector3D& eye) { device.Set_Camera_Look_At(eye, {0, 0, 0}, {0, 0, 1}); }
    // Forgets earlier polygons, so the count after a call belongs to that call alone. The fog
    // start is a distance, and a window nearer than that is drawn at full strength.
    void Draw(float fog_start) {
        device.drawn.clear();
        CWindowInstance* list[] = {window};
        windows->Draw_Windows(list, 0, fog_start);
    }

    std::unique_ptr<Texture_Manager_Scope> textures;
    Space_class space{1};
    Recording_Device device;
    CWindowInstance* window = nullptr;
};

TEST_F(Window_Draw_Test, OnlyTheFrontOfAWindowIsDrawn) {
    // The window faces -y.
    const struct {
        // An eye exactly in the window's plane still counts as in front. The last eye is only
        // 0.001 behind the plane and is already refused. That small offset also keeps the view
        // from running exactly along the camera's up direction.
        Vector3D eye;
        bool drawn;
    } cases[] = {{{0, -5, 0}, true}, {{1, -5, 0.5f}, true},  {{5, 0, 0}, true}, // in its plane
                 {{0, 5, 0}, false}, {{1, 5, -0.5f}, false}, {{0, 0.001f, 3}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eye.x << ", " << c.eye.y << ", " << c.eye.z);
        Look_From(c.eye);
        // A fog start of 1000 lies beyond every eye, so only the facing test can drop a window.
        Draw(1000);
        ASSERT_EQ(device.drawn.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(device.drawn[0].corners, 4);
        }
    }
}

TEST_F(Window_Draw_Test, FadeWithDistance) {
    // Fog from 50 to 150: a = 19125 / z - 127.5 (255 at 50, 0 at 150); the frame's fog start
    // 30. The window's centre is the origin, the camera on -y, so z is the distance.
    device.fog_k = 50 * 255.0f / (50 - 150);
    device.fog_end = 150;
    device.fog_color = 0x408020;
    // Bit 1 of the flags fades the window by alpha and bit 2 by darkening its colour while fog
    // colour is added. With 3 both happen, and 0 behaves like 1. The added colour uses the rest of
    // the strength, 255 - 63.75, cut to 191: for the red byte 0x40 that is 64 x 191 / 256 = 47.75,
    // cut to 0x2F.
    const struct {
        float z;
        uint32_t fog_flags;
        bool drawn;
        uint32_t flags;
        float colour, alpha;
        uint32_t specular;
    } cases[] = {
        {20, 1, true, WINDOW_FORMAT_OPAQUE, 255, 255, 0},            // nearer than the fog start
        {40, 3, true, WINDOW_FORMAT_OPAQUE, 255, 255, 0},            // a = 350.6: still opaque
        {100, 1, true, WINDOW_FORMAT_FADED, 255, 63.75f, 0},         // faded by alpha
        {100, 0, true, WINDOW_FORMAT_FADED, 255, 63.75f, 0},         // no far fog colour
        {100, 2, true, WINDOW_FORMAT_FOGGED, 63.75f, 255, 0x2F5F17}, // fog colour x 191 / 256
        {100, 3, true, WINDOW_FORMAT_FOGGED, 63.75f, 63.75f, 0x2F5F17},
        {140, 1, true, WINDOW_FORMAT_FADED, 255, 9.107143f, 0}, // just above 8
        {145, 1, false, 0, 0, 0, 0},                            // a = 4.4: not drawn
        {200, 3, false, 0, 0, 0, 0},                            // beyond the fog's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "z " << c.z << " fog flags " << c.fog_flags);
        device.fog_flags = c.fog_flags;
        Look_From({0, -c.z, 0});
        Draw(30);
        // Has to be a fatal check, since the code below reads the first recorded polygon.
        ASSERT_EQ(device.drawn.size(), c.drawn ? 1u : 0u);
        if (!c.drawn)
            continue;
        const Polygon_Format& f = device.drawn[0].format;
        EXPECT_EQ(f.flags, c.flags);
        for (float channel : f.color)
            EXPECT_NEAR(channel, c.colour, 1e-3f);
        EXPECT_NEAR(f.alpha, c.alpha, 1e-3f);
        // The specular colour is compared for the fogged format only, so the 0 in the other rows
        // is not tested.
        if (c.flags == WINDOW_FORMAT_FOGGED) {
            EXPECT_EQ(f.specular, c.specular);
        }
        EXPECT_EQ(f.texture, windows->Models()[0].texture);
    }
}

// At distance 5 the window is nearer than the fog start of 30, so no fade applies and the device's
// infrared colour has to arrive unchanged in place of the usual 255 per channel.
TEST_F(Window_Draw_Test, InfravisionTintsTheWindows) {
    device.infravisor = 1;
    device.infra_start_color[0] = 10, device.infra_start_color[1] = 255;
    device.infra_start_color[2] = 51;
    Look_From({0, -5, 0});
    Draw(30);
    ASSERT_EQ(device.drawn.size(), 1u);
    EXPECT_FLOAT_EQ(device.drawn[0].format.color[0], 10);
    EXPECT_FLOAT_EQ(device.drawn[0].format.color[1], 255);
    EXPECT_FLOAT_EQ(device.drawn[0].format.color[2], 51);
}

TEST_F(Window_Draw_Test, ListIsDrawnFromItsStartAndFlushedOnce) {
    CWindowInstance* second = windows->CreateWindow(Placement({0.5f, 0, 0}), &space);
    // The empty entry has to be skipped, and the window listed twice is drawn twice. Starting at 0
    // therefore gives 3 polygons, and starting at 2 gives 2.
    CWindowInstance* list[] = {window, nullptr, second, window};
    Look_From({0, -5, 0});
    const struct {
        int start;
        size_t drawn;
    } cases[] = {{0, 3}, {2, 2}, {3, 1}, {4, 0}, {9, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        device.drawn.clear();
        device.flushes = 0;
        // A start of 4 is the end of the list and 9 lies beyond it. Both draw nothing, yet the
        // flush still takes place.
        windows->Draw_Windows(list, c.start, 30);
        EXPECT_EQ(device.drawn.size(), c.drawn);
        EXPECT_EQ(device.flushes, 1) << "one flush that draws every kind";
    }
}

// ---- the night picture ----------------------------------------------------------------------

TEST_F(Window_Test, LitWindowsAtNightAndNoneByDay) {
    // The device is given a 64 x 48 screen, so the settings are changed to match before it is made
    // and restored at the end.
    const int saved_w = Settings().ScreenWidth, saved_h = Settings().ScreenHeight;
    Settings().ScreenWidth = 64, Settings().ScreenHeight = 48;
    auto device = std::make_unique<D3DRenderDevice>(nullptr);
    // Has to come before Manager(), because this test declares no texture manager of its own and
    // the models take their textures from the device's.
    device->Init(0, 0, true, 64, 48, true); // with its own texture manager over the data root
    device->Set_Viewport(0, 0, 64, 48, 32, 24, 1.0f, std::atan(0.5f));
    Render_Device = device.get();
    {
        Space_class space(1);
        CWindowManager& m = Manager();
        ASSERT_NE(m.Models()[0].texture, nullptr);
        // Three facing the camera (the last turned a little about the vertical), one turned
        // away from it.
        std::vector<CWindowInstance*> list = {
            m.CreateWindow(Placement({-1.2f, 0, 0.3f}), &space),
            m.CreateWindow(Placement({1.3f, 1, -0.4f}), &space),
            m.CreateWindow(Placement({0, 0, -1}, -QUARTER_TURN), &space),
        };
        Window_Placement_Record turned = Placement({1.4f, 0.5f, 0.9f});
        // A full turn is 8192 units, so 512 is a sixteenth of one, 22.5 degrees.
        turned.angles[2] = 512;
        list.push_back(m.CreateWindow(turned, &space));
        // Draws one complete frame from the same camera and reads its pixels back. The switch of
        // IsDay is the only difference between the two pictures.
        auto frame = [&](uint8_t day) {
            Settings().IsDay = day;
            device->Begin_Frame();
            device->Begin_Scene();
            device->Set_Camera_Look_At({0, -4, 0}, {0, 0, 0}, {0, 0, 1});
            m.Draw_Windows(list, 0, 100);
            return gpu_test::Read_Color(*device->Gpu());
        };
        // The reference image is looked up beside this source file, so the working directory does
        // not matter.
        render_test::Expect_Render_Golden(frame(0), "windows_night",
                                          std::filesystem::path(__FILE__).parent_path() / "golden");
        const gpu_test::Image day = frame(1);
        // The mask drops the top byte, so only the colour has to be black. The night frame came
        // first, so this also shows that nothing of it is left over.
        for (uint32_t p : day.pixels)
            ASSERT_EQ(p & 0xFFFFFF, 0u) << "nothing is drawn by day";
    }
    // The manager holds textures of the device's texture manager, so it has to go before the
    // device does.
    windows.reset();
    Render_Device = nullptr;
    device.reset();
    Settings().ScreenWidth = saved_w, Settings().ScreenHeight = saved_h;
}

} // namespace
