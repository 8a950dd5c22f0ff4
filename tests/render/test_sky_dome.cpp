// The sky dome: its rings, the clouds' drift, its textures by day and night, the panorama's
// strengths over the world's cells, and whole pictures drawn headless through the render
// device with the sky writer's textures (compared exactly with tests/render/golden/sky_*.tga).
#include "render_golden.h"

#include "core/log.h"
#include "render/sky_dome.h"
#include "render/texture_manager.h"
#include "writers/sky_writer.h"

#include <cmath>
#include <set>

using namespace render_test;

namespace {

constexpr double PI = 3.14159265358979323846;

// A device of its own texture manager over a data root holding the sky textures (or not), the
// settings the sky reads set to known values, and the sky's world query emptied.
struct Sky_Scene {
    test::Temp_Data_Root root;
    // The settings the scene changes, as they were.
    struct Saved {
        int width = Settings().ScreenWidth, height = Settings().ScreenHeight;
        uint8_t day = Settings().IsDay, clouds = Settings().DrawClouds, fon = Settings().DrawFon;
        int32_t sky = Settings().DrawSky;
        float far_plane = Settings().FarPlane, fon_height = Settings().FonMinimumHeight;
    } saved;
    std::unique_ptr<D3DRenderDevice> device;
    int width, height;

    explicit Sky_Scene(bool sky_textures = true, int width_ = 160, int height_ = 120)
        : width(width_), height(height_) {
        GameSettings& s = Settings();
        s.ScreenWidth = width, s.ScreenHeight = height;
        s.IsDay = 1;
        s.DrawSky = 1, s.DrawClouds = 1, s.DrawFon = 0;
        s.FarPlane = 500.0f, s.FonMinimumHeight = 0.0f;
        if (sky_textures)
            for (const writers::Named_Texture& t : writers::Sky_Textures())
                root.Write_File("Data/Textures/" + t.name, writers::Mt_File_Bytes(t.texture));
        Sky_World() = Sky_World_Query();
        // The fallbacks of missing textures are logged; the log file of the root takes them.
        Log_Set_File(root.Host("engine.log").c_str());
        Log_Set_Stdout(false);
    }
    // Opens the device (after the test put its files into the root).
    void Open() {
        device = std::make_unique<D3DRenderDevice>(nullptr);
        device->Init(0, 0, true, width, height, true);
        Set_Field_Of_View(std::atan(0.5f));
        Render_Device = device.get();
    }
    void Set_Field_Of_View(float fov) {
        device->Set_Viewport(0, 0, float(width), float(height), width * 0.5f, height * 0.5f, 1.0f,
                             fov);
    }
    ~Sky_Scene() {
        device.reset();
        Log_Set_Stdout(true);
        Log_Set_File(nullptr);
        GameSettings& s = Settings();
        s.ScreenWidth = saved.width, s.ScreenHeight = saved.height;
        s.IsDay = saved.day, s.DrawClouds = saved.clouds, s.DrawFon = saved.fon;
        s.DrawSky = saved.sky;
        s.FarPlane = saved.far_plane, s.FonMinimumHeight = saved.fon_height;
        Sky_World() = Sky_World_Query();
    }
    // One frame of the sky alone, seen from eye along direction, with the side planes, a near
    // plane 1 unit and a far plane 300 units ahead (the dome lies far beyond it).
    gpu_test::Image Frame(CSkyDome& sky, const Vector3D& eye, const Vector3D& direction,
                          const Vector3D& up = Vector3D(0, 0, 1)) {
        device->Set_Camera_Look_At(eye, eye + direction, up);
        device->Begin_Frame();
        const Vector3D forward = direction.Normalized();
        const Plane3D near_plane{-forward, -(forward.Dot(eye) + 1.0f)};
        const Plane3D far_plane{forward, forward.Dot(eye) + 300.0f};
        device->Set_Clip_Planes(0, nullptr, &near_plane, &far_plane);
        sky.Draw();
        gpu_test::Image picture = gpu_test::Read_Color(*device->Gpu());
        device->End_Frame();
        return picture;
    }
};

// Direction of an azimuth and an elevation (radians).
Vector3D Direction(double azimuth, double elevation) {
    return Vector3D(float(std::cos(azimuth) * std::cos(elevation)),
                    float(std::sin(azimuth) * std::cos(elevation)), float(std::sin(elevation)));
}

Texture_class* Loaded(const char* name) {
    return Current_Texture_Manager->Find_Texture(TextureManager::Texture_Key(name).Text(), 0);
}

int References(Texture_class* texture) {
    return Current_Texture_Manager->Get_Texture_Info(texture)->reference_count;
}

// The panorama's world: an AI universe, and the cells west of x = 0 loaded.
bool Universe() {
    return true;
}
bool West_Loaded(int index) {
    return index % 256 < 128;
}
bool All_Loaded(int) {
    return true;
}
bool None_Loaded(int) {
    return false;
}

} // namespace

TEST(SkyDome, RingsFollowTheEarthsCurve) {
    Sky_Scene scene(false);
    CSkyDome sky;
    struct Row {
        int vertices;
        double distance, height, radius;
        float value;
    };
    const Row table[SKY_RING_COUNT] = {{1, 0, 5000.0, 0, 255},
                                       {16, 8061.7, 4994.9, 0.382, 255},
                                       {16, 18043.0, 4974.5, 0.591, 229.5},
                                       {16, 30721.8, 4926.1, 0.722, 153},
                                       {16, 47362.8, 4824.3, 0.8125, 76.5},
                                       {16, 70167.0, 4614.3, 0.878, 0},
                                       {32, 103336.9, 4163.5, 0.929, 0},
                                       {32, 156018.5, 3093.0, 0.968, 0},
                                       {32, 252601.4, 0, 1, 0}};
    for (int i = 0; i < SKY_RING_COUNT; ++i) {
        SCOPED_TRACE(i);
        const Sky_Ring& ring = sky.Ring(i);
        const Row& row = table[i];
        ASSERT_EQ(ring.vertex_count, row.vertices);
        EXPECT_NEAR(sky.Ring_Height(i), row.height, 0.05);
        for (int j = 0; j <= ring.vertex_count; ++j) {
            const Sky_Strip_Entry& e = ring.strip[size_t(j)];
            const double angle = 2 * PI * j / ring.vertex_count;
            // The strip's last entry repeats the first vertex.
            ASSERT_EQ(e.vertex, &ring.vertices[size_t(j % ring.vertex_count)]);
            const Device_Vertex& v = *e.vertex;
            EXPECT_NEAR(v.x, row.distance * std::cos(angle), 0.05 + row.distance * 1e-6);
            EXPECT_NEAR(v.y, row.distance * std::sin(angle), 0.05 + row.distance * 1e-6);
            EXPECT_NEAR(v.z, row.height, 0.05);
            EXPECT_EQ(v.stamp, 0u);
            EXPECT_NEAR(e.u, 0.5 + 0.49 * row.radius * std::cos(angle), 0.0003);
            EXPECT_NEAR(e.v, 0.5 + 0.49 * row.radius * std::sin(angle), 0.0003);
            EXPECT_FLOAT_EQ(e.value, row.value);
        }
    }
    // The ground disc: the outer ring's vertices with its picture 980 times across.
    ASSERT_EQ(sky.Ground_Count(), 32);
    for (int j : {0, 8, 16, 20}) {
        const double angle = 2 * PI * j / 32;
        EXPECT_EQ(sky.Ground_Strip()[j].vertex, &sky.Ring(8).vertices[size_t(j)]);
        EXPECT_NEAR(sky.Ground_Strip()[j].u, 490 * std::cos(angle) + 0.5, 1e-3);
        EXPECT_NEAR(sky.Ground_Strip()[j].v, 490 * std::sin(angle) + 0.5, 1e-3);
    }
    // The panorama: a picture over each four segments, its top on the upper ring.
    for (int upper = 0; upper < 2; ++upper) {
        const Sky_Ring& ring = sky.Panorama_Ring(upper);
        ASSERT_EQ(ring.vertex_count, 16);
        for (int j = 0; j <= 16; ++j) {
            EXPECT_FLOAT_EQ(ring.strip[size_t(j)].u, float(j) / 4);
            EXPECT_FLOAT_EQ(ring.strip[size_t(j)].v, upper ? 0.0f : 1.0f);
        }
    }
}

TEST(SkyDome, CloudOffsetsDriftAndStayWithinZeroToOne) {
    Sky_Scene scene(false);
    struct Case {
        const char* what;
        std::vector<float> frames;
        float u, v;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"26 s in 13 frames", std::vector<float>(13, 2.0f), 0.015625f, 0.5078125f},
        {"backwards", {-2.0f}, 1.0f - 0.078125f, 1.0f - 0.0390625f},
        {"one frame of a minute", {60.0f}, 0.34375f, 0.171875f},
        {"a minute backwards", {-60.0f}, 1.0f - 0.34375f, 1.0f - 0.171875f},
        {"a frame time that is not a number", {2.0f, nan, 2.0f}, 0.15625f, 0.078125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSkyDome sky;
        for (float dt : c.frames)
            sky.Execute(dt);
        EXPECT_FLOAT_EQ(sky.Cloud_U(), c.u);
        EXPECT_FLOAT_EQ(sky.Cloud_V(), c.v);
    }
}

TEST(SkyDome, TexturesFollowTheDayFlagAndRenderReinitialisation) {
    Sky_Scene scene;
    scene.Open();
    {
        CSkyDome sky;
        EXPECT_EQ(Sky_Dome, &sky);
        for (int i = 0; i < SKY_TEXTURE_COUNT; ++i) {
            ASSERT_NE(sky.Texture(i), nullptr);
            EXPECT_EQ(sky.Texture(i), Loaded(SKY_DAY_TEXTURES[i])) << SKY_DAY_TEXTURES[i];
            EXPECT_EQ(References(sky.Texture(i)), 1);
        }
        // Night: the night sky and clouds; the day ones are given up, the rest stay.
        Settings().IsDay = 0;
        sky.OnDayNightChange();
        EXPECT_EQ(sky.Texture(SKY_TEXTURE_SKY), Loaded("Sky-night.mt"));
        EXPECT_EQ(sky.Texture(SKY_TEXTURE_CLOUDS), Loaded("Cloudev2.mt"));
        EXPECT_EQ(Loaded("Sky-evn.mt"), nullptr);
        EXPECT_EQ(Loaded("Cloudev.mt"), nullptr);
        for (const char* name : {"sand001.mt", "fon1.mt", "fon2.mt", "fon3.mt", "fon4.mt"})
            EXPECT_NE(Loaded(name), nullptr) << name;
        // After a render re-initialisation every handle is taken afresh and the old
        // references are kept.
        sky.OnRenderInit();
        for (int i = 0; i < SKY_TEXTURE_COUNT; ++i) {
            EXPECT_EQ(sky.Texture(i), Loaded(SKY_NIGHT_TEXTURES[i]));
            EXPECT_EQ(References(sky.Texture(i)), 2) << SKY_NIGHT_TEXTURES[i];
        }
        Texture_class* ground = sky.Texture(SKY_TEXTURE_GROUND);
        Current_Texture_Manager->Release_Texture(ground); // the reference the sky forgot
        sky.Release_Textures();
        EXPECT_EQ(Loaded("sand001.mt"), nullptr);
        sky.OnDayNightChange();
    }
    EXPECT_EQ(Sky_Dome, nullptr);
    // The destructor released its references: what is left is the one the re-initialisation
    // forgot (the ground's was given back above).
    EXPECT_NE(Loaded("Sky-night.mt"), nullptr);
    EXPECT_EQ(Loaded("sand001.mt"), nullptr);
}

TEST(SkyDome, MissingTexturesFallBackAndTheSkyIsStillDrawn) {
    struct Case {
        const char* what;
        bool fallback_file; // "no.mt" exists (plain red)
        uint32_t pixel;     // every pixel of the picture
    };
    const Case cases[] = {{"no.mt stands in", true, 0xFF0000u},
                          {"the built-in null texture stands in", false, 0x000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sky_Scene scene(false);
        if (c.fallback_file)
            scene.root.Write_File("Data/Textures/no.mt",
                                  writers::Mt_File_Bytes(writers::Make_Mt_Texture(
                                      4, 4, 1, 0, [](int, int, int) { return uint16_t(0xF800); })));
        scene.Open();
        CSkyDome sky;
        std::set<Texture_class*> handles;
        for (int i = 0; i < SKY_TEXTURE_COUNT; ++i) {
            ASSERT_NE(sky.Texture(i), nullptr);
            handles.insert(sky.Texture(i));
        }
        EXPECT_EQ(handles.size(), 1u); // one fallback texture for every name
        const gpu_test::Image picture = scene.Frame(sky, Vector3D(0, 0, 2), Direction(0.3, 0.1));
        int other = 0;
        for (uint32_t p : picture.pixels)
            other += p != c.pixel;
        EXPECT_EQ(other, 0);
    }
}

TEST(SkyDome, PanoramaStrengthIsTheShareOfTheFarSegmentInLoadedCells) {
    Sky_Scene scene(false);
    CSkyDome sky;
    struct Case {
        const char* what;
        bool universe;
        bool (*cells)(int);
        float cx, cy, far_distance;
        std::vector<int> expected; // directions 0..16
    };
    const std::vector<int> all(17, 255), none(17, 0);
    // West of x = 0 from (10, 5): the directions pointing west (5 .. 11) lie wholly in it;
    // 4 and 12 run along x = 10.
    std::vector<int> west(17, 0);
    for (int j = 5; j <= 11; ++j)
        west[size_t(j)] = 255;
    const Case cases[] = {
        {"no AI universe", false, All_Loaded, 0, 0, 500, none},
        {"every cell loaded", true, All_Loaded, 0, 0, 500, all},
        {"no cell loaded", true, None_Loaded, 0, 0, 500, none},
        {"the city lies west", true, West_Loaded, 10, 5, 500, west},
        {"beyond the grid's edge", true, All_Loaded, 9000, 0, 500, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sky_World().ai_universe_exists = c.universe ? Universe : nullptr;
        Sky_World().cell_loaded = c.cells;
        uint8_t strengths[17];
        sky.Compute_Panorama_Strengths(c.cx, c.cy, c.far_distance, strengths);
        EXPECT_EQ(std::vector<int>(strengths, strengths + 17), c.expected);
    }
    // Eastwards from (-610, 0) with F = 500: x from -110 to 140, 110 of its 250 units in the
    // west: floor(0.44 x 255).
    Sky_World().ai_universe_exists = Universe;
    Sky_World().cell_loaded = West_Loaded;
    uint8_t strengths[17];
    sky.Compute_Panorama_Strengths(-610, 0, 500, strengths);
    EXPECT_EQ(strengths[0], 112);
    EXPECT_EQ(strengths[16], 112);
    EXPECT_EQ(strengths[8], 255);
}

TEST(SkyDome, VisibleArcsOfTheLowRingsHoldTheViewDirection) {
    Sky_Scene scene(false);
    scene.Open();
    CSkyDome sky;
    const double width = 2 * std::atan(0.5); // the side planes are vertical at elevation 0
    for (double azimuth : {0.0, 0.5, 1.6, 3.1, 3.2, 4.7, 6.0, -0.3}) {
        SCOPED_TRACE(azimuth);
        scene.Frame(sky, Vector3D(0, 0, 2), Direction(azimuth, 0.0));
        for (int k = SKY_FIRST_ARC_RING; k < SKY_RING_COUNT; ++k) {
            const double a0 = sky.Arc_Start(k), a1 = sky.Arc_End(k);
            EXPECT_GE(a0, 0.0);
            EXPECT_LT(a0, 2 * PI);
            EXPECT_NEAR(a1 - a0, width, 2e-3) << "ring " << k;
            const double seen = a0 + std::fmod(std::fmod(azimuth - a0, 2 * PI) + 2 * PI, 2 * PI);
            EXPECT_LE(seen, a1) << "ring " << k;
        }
        for (int k = SKY_FIRST_ARC_RING; k < SKY_RING_COUNT - 1; ++k) {
            const int n = SKY_RING_VERTICES[k];
            EXPECT_EQ(sky.First_Segment(k), int(std::floor(n * sky.Arc_Start(k) / (2 * PI))));
            EXPECT_GE(sky.Last_Segment(k) - sky.First_Segment(k), 1);
            EXPECT_LE(sky.Last_Segment(k) - sky.First_Segment(k), n / 4);
        }
    }
}

TEST(SkyDome, TheSkyAndGroundLeaveNoHoleFromAnyPose) {
    Sky_Scene scene;
    scene.Open();
    CSkyDome sky;
    struct Pose {
        double azimuth, elevation;
        Vector3D up;
        float fov;
    };
    const Vector3D z(0, 0, 1);
    const Pose poses[] = {
        {0.0, 0.0, z, std::atan(0.5f)},
        {0.6, 0.2, z, std::atan(0.5f)},
        {1.571, -0.3, z, std::atan(0.5f)},
        {2.4, 0.05, z, std::atan(0.5f)},
        {3.1416, 0.6, z, std::atan(0.5f)},
        {3.5, -0.05, z, std::atan(0.5f)},
        {4.712, 1.2, z, std::atan(0.5f)},
        {5.5, -1.0, z, std::atan(0.5f)},
        {6.2, 0.02, z, std::atan(0.5f)},
        {0.2, 0.0, Vector3D(0, 0.5f, 1), std::atan(0.5f)},
        {2.0, 0.1, Vector3D(0.6f, -0.4f, 1), std::atan(0.5f)},
        // Zoomed in on the low sky between rings 5 and 6 (elevations 3.75 and 2.3 degrees).
        {1.8, 0.0524, z, std::atan(0.01f)},
        {4.0, 0.0524, z, std::atan(0.01f)},
    };
    for (const Pose& pose : poses) {
        SCOPED_TRACE(::testing::Message() << pose.azimuth << " " << pose.elevation);
        scene.Set_Field_Of_View(pose.fov);
        const gpu_test::Image picture =
            scene.Frame(sky, Vector3D(3, -4, 2), Direction(pose.azimuth, pose.elevation), pose.up);
        int holes = 0;
        for (uint32_t p : picture.pixels)
            holes += p == 0;
        EXPECT_EQ(holes, 0);
    }
}

TEST(SkyDome, CloudPassOnlyWhereTheCloudsAreOnAndPresent) {
    Sky_Scene scene;
    scene.Open();
    CSkyDome sky;
    struct Case {
        const char* what;
        double elevation;
        bool clouds_on;
        bool cloud_pass;
    };
    const Case cases[] = {
        {"high sky", 0.5, true, true},
        {"high sky, clouds off", 0.5, false, false},
        // The top edge (about 20.6 degrees above the view) stays below ring 5: every
        // corner there has cloud value 0.
        {"only the low rings", -0.3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings().DrawClouds = 0;
        scene.Frame(sky, Vector3D(0, 0, 2), Direction(1.0, c.elevation));
        const int without = scene.device->frame_stats.polygons;
        Settings().DrawClouds = c.clouds_on;
        scene.Frame(sky, Vector3D(0, 0, 2), Direction(1.0, c.elevation));
        const int with = scene.device->frame_stats.polygons;
        if (c.cloud_pass)
            EXPECT_GT(with, without);
        else
            EXPECT_EQ(with, without);
    }
}

TEST(SkyDome, GroundDiscIsDrawnUnderTheSkysOwnStateWhenTheDomeIsOff) {
    Sky_Scene scene;
    scene.Open();
    CSkyDome sky;
    const Vector3D eye(0, 0, 2), direction = Direction(0.7, -0.1);
    const gpu_test::Image with_dome = scene.Frame(sky, eye, direction);
    // A state left behind by other drawing: clamped texture addressing, blended, no depth.
    scene.device->Set_Camera_Look_At(eye, eye + direction, Vector3D(0, 0, 1));
    Render_State_Record left_behind;
    left_behind.depth_mode = DEPTH_MODE_NONE;
    left_behind.fog_mode = FOG_MODE_VERTEX;
    left_behind.texture_blend = 1;
    left_behind.alpha_blend = 8;
    left_behind.alpha = 0.5f;
    left_behind.address0 = ADDRESS_CLAMP_U | ADDRESS_CLAMP_V;
    scene.device->Set_Render_State(left_behind);
    Settings().DrawSky = 0;
    const gpu_test::Image ground_only = scene.Frame(sky, eye, direction);
    // Looking 0.1 down, the horizon lies at screen row 60 - 160 tan 0.1 = 44: below it (far
    // out, where the picture repeats many times) the ground is the same picture, above it
    // nothing is drawn with the dome off.
    int same = 0, drawn = 0, above = 0;
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x) {
            if (y < 42)
                above += ground_only.At(x, y) != 0;
            if (y < 47)
                continue;
            same += ground_only.At(x, y) == with_dome.At(x, y);
            drawn += ground_only.At(x, y) != 0;
        }
    const int ground_pixels = scene.width * (scene.height - 47);
    EXPECT_EQ(same, ground_pixels);
    EXPECT_EQ(drawn, ground_pixels);
    EXPECT_EQ(above, 0);
}

TEST(SkyDome, StampWrapOfTheDeviceResetsTheVerticesWhileTheSkyLives) {
    Sky_Scene scene;
    scene.Open();
    auto sky = std::make_unique<CSkyDome>();
    scene.Frame(*sky, Vector3D(0, 0, 2), Direction(0.0, 0.1));
    EXPECT_NE(sky->Ring(8).vertices[0].stamp, 0u); // projected by the frame
    scene.device->vertex_stamp = 0xFFFFFFFFu;
    scene.device->Invalidate_Vertex_Caches();
    EXPECT_EQ(scene.device->vertex_stamp, 1u);
    for (int i = 0; i < SKY_RING_COUNT; ++i)
        for (int j = 0; j < sky->Ring(i).vertex_count; ++j)
            ASSERT_EQ(sky->Ring(i).vertices[size_t(j)].stamp, 0u);
    sky.reset();
    // A wrap after the sky is gone reaches nothing of it.
    scene.device->vertex_stamp = 0xFFFFFFFFu;
    scene.device->Invalidate_Vertex_Caches();
    EXPECT_EQ(scene.device->vertex_stamp, 1u);
}

TEST(SkyDome, GoldenPictures) {
    struct Shot {
        const char* name;
        bool day;
        float cloud_time; // seconds of drift before the picture
        bool panorama;
        Vector3D eye;
        double azimuth, elevation;
    };
    const Shot shots[] = {
        {"sky_day", true, 0, false, Vector3D(0, 0, 2), 0.35, 0.2},
        {"sky_night", false, 0, false, Vector3D(0, 0, 2), 0.35, 0.2},
        {"sky_clouds_moved", true, 26, false, Vector3D(0, 0, 2), 0.35, 0.2},
        {"sky_panorama", true, 0, true, Vector3D(10, 5, 2), 1.75, 0.12},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        Sky_Scene scene;
        Settings().IsDay = shot.day;
        Settings().DrawFon = shot.panorama;
        Sky_World().ai_universe_exists = Universe;
        Sky_World().cell_loaded = West_Loaded;
        scene.Open();
        CSkyDome sky;
        for (float t = 0; t < shot.cloud_time; t += 2)
            sky.Execute(2);
        Expect_Render_Golden(scene.Frame(sky, shot.eye, Direction(shot.azimuth, shot.elevation)),
                             shot.name);
    }
}
