// The world polygons' developer views on the demo city ("ShowVoids", "DrawNormals", "DrawIn",
// each compared with its golden picture), the choice of a texture's doubled variant, and the
// detail-texture pass read back from the polygons the render device receives.
#include "scene_city.h"

#include "model/model_library.h"
#include "render/render_golden.h"
#include "render/scene_view.h"
#include "scene/scene_pass.h"
#include "space/world_polygon.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "world/geometry_records.h"
#include "writers/demo_city.h"
#include "writers/demo_textures.h"
#include "writers/texture_writer.h"
#include "writers/world_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace scene_test;

namespace {

constexpr int WIDTH = 160, HEIGHT = 120;

// A 16 x 16 texture of two colours (ARGB4444 texels) in 4 x 4 squares, written under the data
// root's texture folder.
template <uint16_t A, uint16_t B> uint16_t Checker_Texel(int, int x, int y) {
    return ((x / 4 + y / 4) & 1) ? A : B;
}
void Write_Texture(const std::string& root, const std::string& name,
                   uint16_t (*texel)(int, int, int)) {
    const std::string path = root + "/data/textures/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::vector<uint8_t> bytes =
        writers::Mt_File_Bytes(writers::Make_Mt_Texture(16, 16, 1, 2, texel));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The demo data with the house's south front entered as an occluder of the house's cell (the
// cell's lightmap tail kept as it is), and "IN_Texture.mt" in orange and dark grey squares.
void Add_House_Occluder(const std::string& root) {
    using namespace writers;
    Demo_City_Build build = Build_Demo_City();
    World_Geometry_Desc cell = Demo_City_Cell_Desc(DEMO_CITY_HOUSE_CELL);
    std::vector<uint8_t>& bytes = build.world.cells[DEMO_CITY_HOUSE_CELL];
    const size_t plain = Cell_Record_Bytes(cell, DEMO_CITY_HOUSE_CELL).size();
    cell.tail.assign(bytes.begin() + std::ptrdiff_t(plain), bytes.end());
    const Vector3D front[4] = {{-48, 8, 0.15f}, {-16, 8, 0.15f}, {-16, 8, 6}, {-48, 8, 6}};
    World_Aux_Desc occluder;
    cell.planes.push_back({Vector3D(0, -1, 0), -8});
    occluder.plane = uint16_t(cell.planes.size() - 1);
    for (const Vector3D& p : front) {
        World_Vertex_Desc v;
        v.position = p;
        cell.vertices.push_back(v);
        occluder.vertices.push_back(uint16_t(cell.vertices.size() - 1));
    }
    cell.aux.push_back(occluder);
    cell.leaves[0].aux = {0};
    bytes = Cell_Record_Bytes(cell, DEMO_CITY_HOUSE_CELL);
    const std::vector<uint8_t> file = World_File_Bytes(build.world);
    std::ofstream(root + "/" + DEMO_CITY_FILE, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    Write_Texture(root, "IN_Texture.mt", Checker_Texel<0xFF80, 0xF222>);
}

struct View_Case {
    const char* name;
    uint8_t* flag;
};

class Scene_World_View_Test : public ::testing::TestWithParam<View_Case> {
  protected:
    void TearDown() override {
        Scene_Show_Voids = 0;
        Settings().DrawNormals = saved_normals;
        Settings().Draw_In = saved_in;
    }
    test::Temp_Data_Root root;
    uint8_t saved_normals = Settings().DrawNormals, saved_in = Settings().Draw_In;
};

} // namespace

TEST_P(Scene_World_View_Test, ViewMatchesItsPicture) {
    const View_Case& c = GetParam();
    Scene_City city(root.Path(), WIDTH, HEIGHT, 1, {}, Add_House_Occluder);
    city.Frame(STREET_DAY);
    const gpu_test::Image plain = gpu_test::Read_Color(*city.device->Gpu());
    city.End_Frame();
    *c.flag = 1;
    city.Frame(STREET_DAY);
    const gpu_test::Image image = gpu_test::Read_Color(*city.device->Gpu());
    city.End_Frame();
    EXPECT_NE(image.pixels, plain.pixels);
    render_test::Expect_Render_Golden(image, std::string("scene_view_") + c.name,
                                      Scene_Golden_Dir());
}

INSTANTIATE_TEST_SUITE_P(Views, Scene_World_View_Test,
                         ::testing::Values(View_Case{"voids", &Scene_Show_Voids},
                                           View_Case{"normals", &Settings().DrawNormals},
                                           View_Case{"in", &Settings().Draw_In}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Scene_Texture_Variant, MirrorFlagsChooseTheDoubledVariant) {
    // Four stand-in handles: the texture and its variants doubled in u, in v and in both.
    char storage[4];
    Texture_class* const variants[4] = {reinterpret_cast<Texture_class*>(&storage[0]),
                                        reinterpret_cast<Texture_class*>(&storage[1]),
                                        reinterpret_cast<Texture_class*>(&storage[2]),
                                        reinterpret_cast<Texture_class*>(&storage[3])};
    Texture_class* const missing_v[4] = {variants[0], variants[1], nullptr, variants[3]};
    struct Case {
        uint32_t flags;
        bool device_mirrors;
        Texture_class* const* table;
        int chosen;    // index into `variants`
        float u_scale; // of the u axis and offset
        float v_scale;
    };
    const Case cases[] = {
        {0, false, variants, 0, 1, 1},
        {WPOLY_MIRROR_U, false, variants, 1, 0.5f, 1},
        {WPOLY_MIRROR_V, false, variants, 2, 1, 0.5f},
        {WPOLY_MIRROR_U | WPOLY_MIRROR_V, false, variants, 3, 0.5f, 0.5f},
        // A device that mirrors by itself takes the flags as address modes.
        {WPOLY_MIRROR_U | WPOLY_MIRROR_V, true, variants, 0, 1, 1},
        // A variant the world file did not ask for, or no variants at all: variant 0 as it is.
        {WPOLY_MIRROR_V, false, missing_v, 0, 1, 1},
        {WPOLY_MIRROR_U, false, missing_v, 1, 0.5f, 1},
        {WPOLY_MIRROR_U, false, nullptr, 0, 1, 1},
        // Other flags do not matter.
        {WPOLY_TWO_SIDED | WPOLY_MIRROR_V, false, variants, 2, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "flags 0x" << std::hex << c.flags << " mirrors " << c.device_mirrors);
        PolygonTextureMapping m;
        m.u_offset = 3, m.v_offset = -5;
        m.u_axis = {0.25f, 0, 0.5f}, m.v_axis = {0, -0.125f, 1};
        const PolygonTextureMapping before = m;
        EXPECT_EQ(Scene_Texture_Variant(c.flags, c.device_mirrors, variants[0], c.table, m),
                  variants[c.chosen]);
        EXPECT_EQ(m.u_offset, before.u_offset * c.u_scale);
        EXPECT_EQ(m.u_axis.x, before.u_axis.x * c.u_scale);
        EXPECT_EQ(m.u_axis.z, before.u_axis.z * c.u_scale);
        EXPECT_EQ(m.v_offset, before.v_offset * c.v_scale);
        EXPECT_EQ(m.v_axis.y, before.v_axis.y * c.v_scale);
        EXPECT_EQ(m.v_axis.z, before.v_axis.z * c.v_scale);
    }
}

TEST(Scene_Occluder_Mapping, TenRepeatsAUnitAlongTheMainAxis) {
    struct Case {
        uint16_t code;
        Vector3D u, v;
    };
    const Case cases[] = {
        {0, {0, 0.1f, 0}, {0, 0, -0.1f}},
        {1 | PLANE_WINDING_BIT, {0.1f, 0, 0}, {0, 0, -0.1f}},
        {2, {0.1f, 0, 0}, {0, -0.1f, 0}},
    };
    const Vector3D first(-47, 8.5f, 2.25f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const PolygonTextureMapping m = Scene_Occluder_Mapping(c.code, first);
        EXPECT_TRUE(m.u_axis.x == c.u.x && m.u_axis.y == c.u.y && m.u_axis.z == c.u.z);
        EXPECT_TRUE(m.v_axis.x == c.v.x && m.v_axis.y == c.v.y && m.v_axis.z == c.v.z);
        // The first corner lands in the first repeat.
        const float u = m.u_axis.Dot(first) + m.u_offset, v = m.v_axis.Dot(first) + m.v_offset;
        EXPECT_GE(u, 0.0f);
        EXPECT_LT(u, 1.0f);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

namespace {

// The demo city on a recording device with a model library whose one material names the
// detail texture "detail.mt" (written beside the demo's textures).
struct Detail_City {
    test::Temp_Data_Root root;
    Recording_Device* device = nullptr;
    Scene_City city{root.Path(),
                    WIDTH,
                    HEIGHT,
                    1,
                    [this] {
                        auto d = std::make_unique<Recording_Device>();
                        device = d.get();
                        return std::unique_ptr<D3DRenderDevice>(std::move(d));
                    },
                    [](const std::string& root) {
                        Write_Texture(root, "detail.mt", Checker_Texel<0xF888, 0xF444>);
                    }};
    CGameModelLibrary library;
    CGameModelLibrary* saved_library = Game_Model_Library();
    uint8_t saved_detail = Settings().DetailTextures;

    Detail_City() {
        Game_Model_Library() = &library;
        library.materials.Get(0)->precise_texture.Assign_Text("detail.mt");
        city.renderer->OnRenderInit();
    }
    ~Detail_City() {
        Settings().DetailTextures = saved_detail;
        library.materials.Get(0)->precise_texture.Assign_Text("");
        city.renderer->OnRenderInit(); // lets the detail texture go
        Game_Model_Library() = saved_library;
    }
    void Frame(const Pose& pose) {
        device->world.clear(), device->rings.clear(), device->order.clear();
        device->recording = true;
        city.Frame(pose);
        city.End_Frame();
        device->recording = false;
    }
    bool Is_Detail(const Recorded_World_Polygon& p) const {
        return (p.flags & ~0xFF00u) == SCENE_DETAIL_MODE;
    }
};

} // namespace

TEST(Scene_Detail_Pass, NearPolygonsGetTheMaterialsDetailTextureWhenOn) {
    Detail_City d;
    ASSERT_EQ(d.library.materials.Count(), 1);
    // Near the ground, looking down the avenue.
    const Pose pose{{-2, -16, 2.5f}, 2.8f, -0.4f, 12};
    const Vector3D forward = Pose_Orientation(pose.heading, pose.pitch).Column(0);

    Settings().DetailTextures = 0;
    d.Frame(pose);
    const size_t plain = d.device->world.size();
    for (const Recorded_World_Polygon& p : d.device->world)
        EXPECT_FALSE(d.Is_Detail(p));

    Settings().DetailTextures = 1;
    d.Frame(pose);
    const std::vector<Recorded_World_Polygon>& world = d.device->world;
    int details = 0;
    Texture_class* detail_texture = nullptr;
    for (size_t i = 0; i < world.size(); ++i) {
        const Recorded_World_Polygon& p = world[i];
        if (!d.Is_Detail(p))
            continue;
        ++details;
        ASSERT_EQ(p.layers.size(), 1u);
        ASSERT_NE(p.layers[0].texture, nullptr);
        if (!detail_texture)
            detail_texture = p.layers[0].texture;
        EXPECT_EQ(p.layers[0].texture, detail_texture);
        // Drawn right after the polygon's own near part, with its mapping sixteen times over.
        ASSERT_GT(i, 0u);
        const Recorded_World_Polygon& base = world[i - 1];
        ASSERT_FALSE(d.Is_Detail(base));
        ASSERT_EQ(p.generators.size(), 1u);
        ASSERT_FALSE(base.generators.empty());
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ(p.generators[0].g[k], 16.0f * base.generators[0].g[k]) << k;
        EXPECT_NE(base.layers[0].texture, detail_texture);
        // Cut at the detail plane: nothing of it lies farther than the detail distance.
        for (const Device_Vertex& v : p.vertices)
            EXPECT_LE(forward.Dot(Vector3D(v.x, v.y, v.z) - pose.eye), 10.0f + 1e-3f);
    }
    EXPECT_GT(details, 0);
    // Each detail polygon is one more draw on top of the plain frame's.
    EXPECT_EQ(world.size(), plain + size_t(details));
}

namespace {

// The demo data with the asphalt's texture asking for its variant doubled in v.
void Ask_For_Asphalt_Variant(const std::string& root) {
    writers::Demo_City_Build build = writers::Build_Demo_City();
    build.world.textures[1].flags = 4;
    const std::vector<uint8_t> file = writers::World_File_Bytes(build.world);
    std::ofstream(root + "/" + writers::DEMO_CITY_FILE, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// A recording device whose mirror addressing can be switched off.
class Mirror_Switch_Device : public Recording_Device {
  public:
    void Set_Can_Mirror(bool on) { can_mirror = on; }
};

} // namespace

TEST(Scene_Texture_Variant, FloorsDrawTheDoubledAsphaltOnADeviceThatCannotMirror) {
    test::Temp_Data_Root root;
    Mirror_Switch_Device* device = nullptr;
    Scene_City city(
        root.Path(), WIDTH, HEIGHT, 1,
        [&] {
            auto d = std::make_unique<Mirror_Switch_Device>();
            device = d.get();
            return std::unique_ptr<D3DRenderDevice>(std::move(d));
        },
        Ask_For_Asphalt_Variant);
    auto frame = [&](bool can_mirror) {
        device->Set_Can_Mirror(can_mirror);
        device->world.clear(), device->rings.clear(), device->order.clear();
        device->recording = true;
        city.Frame(STREET_DAY);
        city.End_Frame();
        device->recording = false;
        return device->world;
    };
    // The demo's floors repeat unmirrored: the asphalt of the loaded cells is made to mirror
    // in v here.
    frame(true);
    for (int index : writers::Demo_City_Cells()) {
        SubLocation_Space_class* cell = city.storage->Get_Cell(index, 7);
        ASSERT_NE(cell, nullptr);
        for (WorldPolygon* p :
             static_cast<const Cell_Geometry_Record*>(cell->geometry)->Block().polygon_pointers)
            if (p->texture_index == 1)
                p->flags |= WPOLY_MIRROR_V;
    }
    const std::vector<Recorded_World_Polygon> mirrored = frame(true);
    const std::vector<Recorded_World_Polygon> doubled = frame(false);
    ASSERT_EQ(World_Textures.count, int(writers::Demo_World_Texture_Names().size()) + 1);
    ASSERT_NE(World_Textures.variants, nullptr);
    Texture_class* const asphalt = World_Textures.entries[1];
    Texture_class* const asphalt_v = World_Textures.variants[4 * 1 + 2];
    ASSERT_NE(asphalt_v, nullptr);
    ASSERT_NE(asphalt_v, asphalt);
    ASSERT_EQ(doubled.size(), mirrored.size());
    int variants = 0;
    for (size_t i = 0; i < doubled.size(); ++i) {
        const Recorded_World_Polygon &a = mirrored[i], &b = doubled[i];
        ASSERT_FALSE(a.layers.empty());
        ASSERT_EQ(a.layers.size(), b.layers.size());
        EXPECT_NE(a.layers[0].texture, asphalt_v) << i;
        if (b.layers[0].texture != asphalt_v) {
            EXPECT_EQ(b.layers[0].texture, a.layers[0].texture) << i;
            continue;
        }
        ++variants;
        EXPECT_EQ(a.layers[0].texture, asphalt) << i;
        // u as it was, v (offset and axis) halved.
        for (int k : {0, 2, 3, 4})
            EXPECT_EQ(b.generators[0].g[k], a.generators[0].g[k]) << i << " " << k;
        for (int k : {1, 5, 6, 7})
            EXPECT_EQ(b.generators[0].g[k], 0.5f * a.generators[0].g[k]) << i << " " << k;
    }
    EXPECT_GT(variants, 0);
}
