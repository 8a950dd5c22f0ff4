// The world pass on the demo city: which cells the walk finds from a camera, the cells it
// streams in, how the house's door portal is gathered, faded and opened with distance, and how
// the lighting settings choose what the world polygons are drawn with (read back from the
// polygons the render device receives).
#include "scene_city.h"

#include "core/log.h"
#include "gpu/gpu_test.h"
#include "model/light_element.h"
#include "render/render_state.h"
#include "scene/scene_pass.h"
#include "space/portal.h"
#include "space/world_polygon.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "world/dynamic_light_manager.h"
#include "world/geometry_records.h"
#include "world/lightmap_switch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace scene_test;

namespace {

constexpr int WIDTH = 160, HEIGHT = 120;
// What the lightmap switch logs as it starts without a video player.
constexpr const char* LIGHTMAP_SWITCH_START_TEXT = "Reloading lightmaps";

struct Recording_City {
    test::Temp_Data_Root root;
    Recording_Device* device = nullptr;
    Scene_City city{root.Path(), WIDTH, HEIGHT, 1, [this] {
                        auto d = std::make_unique<Recording_Device>();
                        device = d.get();
                        return std::unique_ptr<D3DRenderDevice>(std::move(d));
                    }};
    // One frame from the pose with the device recording it; the walk of the camera's space.
    const Scene_Walk_Statistics& Frame(const Pose& pose) {
        device->world.clear(), device->rings.clear(), device->order.clear();
        device->recording = true;
        city.Frame(pose);
        city.End_Frame();
        device->recording = false;
        return city.renderer->Walks().back();
    }
    // The house's door: its polygon in the house's cell.
    const WorldPolygon& Door() {
        SubLocation_Space_class* cell = city.storage->Get_Cell(writers::DEMO_CITY_HOUSE_CELL, 7);
        return *cell->geometry->portals[0].polygon;
    }
    WorldPortal& Door_Portal() {
        return city.storage->Get_Cell(writers::DEMO_CITY_HOUSE_CELL, 7)->geometry->portals[0];
    }
};

// The pose that looks north at the door from `distance` along the view in front of its centre.
Pose Facing_Door(const WorldPolygon& door, float distance) {
    Pose p;
    p.eye = Vector3D(door.sphere.center.x, door.sphere.center.y - distance, door.sphere.center.z);
    p.heading = 3.14159265f / 2;
    return p;
}

} // namespace

TEST(SceneWalk, TheCellsFoundDependOnWhereTheCameraIs) {
    Recording_City c;
    c.Frame(STREET_DAY); // the first frame is not drawn
    struct Row {
        const char* name;
        Pose pose;
        int start_cells, visible_cells;
    };
    const Row table[] = {
        // On the avenue looking west: its own cell and the four more that the far distance
        // reaches through the links.
        {"street", STREET_DAY, 1, 5},
        // In the district's south-west cell (on the harbour's water) looking north-east: the
        // four cells within the far distance, the north-east one reached through two
        // neighbours and emitted once.
        {"corner", {{-124, -188, 2}, 0.78f, -0.1f, 12}, 1, 4},
        // High over the avenue looking west and down: the cell under the camera, whose
        // contents lie far below it, and the cells it looks down into.
        {"above", {{-10, -20, 30}, 3.14159f, -0.5f, 12}, 1, 5},
        // High over the north-east cell, which owns no link, at its south edge looking south:
        // its box (with its neighbours' links) reaches up to the camera, so it passes the view
        // test and the walk goes on into the cells south of it.
        {"above a cell's edge", {{200, 129, 30}, -3.14159f / 2, -0.4f, 12}, 1, 5},
        // Outside the city.
        {"outside", {{-200, -20, 2}, 0, 0, 12}, 0, 0},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        c.Frame(r.pose);
        const Scene_Walk_Statistics& w = c.Frame(r.pose);
        EXPECT_EQ(w.start_cells, r.start_cells);
        EXPECT_EQ(w.cells_visible, r.visible_cells);
        if (r.visible_cells == 0)
            EXPECT_EQ(w.polygons_drawn, 0);
    }
}

// The city's textured polygons repeat their textures: none reaches the device with a clamping
// or mirroring address flag, on the street or inside the house.
TEST(SceneWalk, TheCityTexturesRepeatAcrossTheirPolygons) {
    Recording_City c;
    c.Frame(STREET_DAY);
    for (const Pose& pose : {STREET_DAY, HOUSE_DOOR}) {
        c.Frame(pose);
        ASSERT_FALSE(c.device->world.empty());
        for (const Recorded_World_Polygon& p : c.device->world)
            EXPECT_EQ(p.flags & ADDRESS_BATCH_BITS, 0u) << std::hex << p.flags;
    }
}

TEST(SceneWalk, AViewOutsideTheGridRequestsNoCells) {
    Recording_City c;
    const int loaded = c.city.storage->Loaded_Cell_Count();
    for (int i = 0; i < 3; ++i)
        c.Frame({{20000, 20000, 2}, 0, 0, 12});
    EXPECT_EQ(c.city.storage->Loaded_Cell_Count(), loaded);
    c.Frame(STREET_DAY);
    EXPECT_GT(c.city.storage->Loaded_Cell_Count(), loaded);
}

TEST(SceneWalk, TheDoorOpensWithDistance) {
    Recording_City c;
    const WorldPolygon& door = c.Door();
    // t = radius x PortalsMMVD: the distance at which the opening begins to fade in.
    const float t = door.sphere.radius * Settings().PortalsMMVD;
    struct Row {
        const char* name;
        float distance;
        int near, far, opened;
    };
    const Row table[] = {
        {"fully open", 0.5f * t, 1, 0, 1},
        {"fading in", 0.9f * t, 1, 0, 1},
        {"a little beyond t", t + 0.5f, 0, 1, 0},
        {"far", 3 * t, 0, 1, 0},
    };
    c.Frame(Facing_Door(door, t));
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        const Scene_Walk_Statistics& w = c.Frame(Facing_Door(door, r.distance));
        EXPECT_EQ(w.portals_near, r.near);
        EXPECT_EQ(w.portals_far, r.far);
        EXPECT_EQ(w.portals_opened, r.opened);
        // The house is walked only through an opened door.
        EXPECT_EQ(int(c.city.renderer->Walks().size()), 1 + r.opened);
        // A door fully open shows the interior alone: no surface is drawn over it.
        int open_surfaces = 0;
        for (const Recorded_Ring& ring : c.device->rings)
            open_surfaces += (ring.format.flags & 0xFFFF) == 0x9e05;
        EXPECT_EQ(open_surfaces, r.distance < 0.8f * t ? 0 : r.opened);
    }
    // Exactly at t the portal is near with an opening of 0: only its surface is drawn.
    Pose at = Facing_Door(door, t);
    while (door.sphere.center.y - at.eye.y < t)
        at.eye.y = std::nextafter(at.eye.y, -1e9f);
    while (door.sphere.center.y - at.eye.y > t)
        at.eye.y = std::nextafter(at.eye.y, 1e9f);
    const Scene_Walk_Statistics& w = c.Frame(at);
    EXPECT_EQ(w.portals_near, 1);
    EXPECT_EQ(w.portals_opened, 0);
}

TEST(SceneWalk, NetworkOnlyPortalsStayClosedInSinglePlayer) {
    Recording_City c;
    const Pose near_door = Facing_Door(c.Door(), 3);
    c.Frame(near_door);
    EXPECT_EQ(c.Frame(near_door).portals_opened, 1);
    c.Door_Portal().flags |= PORTAL_NETWORK_ONLY;
    const Scene_Walk_Statistics& w = c.Frame(near_door);
    EXPECT_EQ(w.portals_near + w.portals_far, 0);
    Space_Network_Game_Running = true;
    EXPECT_EQ(c.Frame(near_door).portals_opened, 1);
    Space_Network_Game_Running = false;
    c.Door_Portal().flags &= uint8_t(~PORTAL_NETWORK_ONLY);
}

TEST(SceneWalk, TheLightingSettingsChooseTheLayersOfTheWorldPolygons) {
    Recording_City c;
    c.Frame(STREET_DAY);
    struct Row {
        const char* name;
        uint8_t static_lighting, static_lightmaps;
        int lightmap_layers; // polygons drawn with a lightmap layer: 0 none, 1 some
        bool flat;           // every corner the flat white colour
    };
    const Row table[] = {
        {"lightmaps", 1, 1, 1, false},
        {"vertex lights only", 1, 0, 0, false},
        {"no static lighting", 0, 1, 0, true},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        Settings().StaticLighting = r.static_lighting;
        Settings().StaticLightmaps = r.static_lightmaps;
        c.Frame(STREET_DAY);
        ASSERT_FALSE(c.device->world.empty());
        int with_lightmap = 0, flat = 0;
        for (const Recorded_World_Polygon& p : c.device->world) {
            with_lightmap += (p.flags & WORLD_LAYER_COUNT_MASK) == 2;
            bool white = true;
            for (const Mesh_Polygon_Node& n : p.nodes)
                white = white && n.diffuse == 0xFFFFFFFFu && n.specular == 0xFF000000u;
            flat += white;
        }
        EXPECT_EQ(with_lightmap > 0, r.lightmap_layers > 0);
        EXPECT_EQ(flat == int(c.device->world.size()), r.flat);
    }
}

namespace {

// The ground polygon of the square around a point (in the cell it lies in).
WorldPolygon* Polygon_Under(World_Geometry_Storage& storage, const Vector3D& at) {
    const int column = int((at.x + 8192) / 64), row = int((at.y + 8192) / 64);
    SubLocation_Space_class* cell = storage.Get_Cell(column + 256 * row, 7);
    auto* record = static_cast<const Cell_Geometry_Record*>(cell->geometry);
    for (WorldPolygon* p : record->Block().polygon_pointers)
        if (p->plane && p->plane->normal.z > 0.9f && p->vertex_count == 4 && p->lightmap &&
            std::fabs(p->sphere.center.x - at.x) < 4 && std::fabs(p->sphere.center.y - at.y) < 4)
            return p;
    return nullptr;
}

// Red, green and blue summed over the corners of every polygon the device received.
void Corner_Sums(const Recording_Device& device, double sums[3]) {
    sums[0] = sums[1] = sums[2] = 0;
    for (const Recorded_World_Polygon& p : device.world)
        for (const Mesh_Polygon_Node& n : p.nodes)
            for (int k = 0; k < 3; ++k)
                sums[k] += double((n.diffuse >> (16 - 8 * k)) & 255) +
                           double((n.specular >> (16 - 8 * k)) & 255);
}

} // namespace

TEST(SceneWalk, DynamicLightsTintTheCornersAndFillAtMostFiveStages) {
    Recording_City c;
    Settings().DynamicLightManagingOn = 1;
    Settings().DynamicLightmaps = 1;
    // Looking down the avenue at the ground square around (-5.65, -14).
    const Pose pose{{-2, -14, 2.5f}, 3.14159f, -0.6f, 12};
    c.Frame(pose);
    c.Frame(pose);
    double plain[3];
    Corner_Sums(*c.device, plain);

    anim::Dynamic_Light_Record red_light(255, 0, 0, 10);
    auto manager = std::make_unique<Dynamic_Light_Manager_class>();
    WorldPolygon* ground = Polygon_Under(*c.city.storage, Vector3D(-5.65f, -14, 0));
    ASSERT_NE(ground, nullptr);
    // A vertex-only light tinted with its element's red.
    Dynamic_Lightmap_Record* tint = manager->Get_Record(0, 0, *ground->lightmap, red_light);
    tint->flags |= DLR_VERTEX_ONLY | DLR_GREY;
    tint->vertex_colors.assign(ground->vertex_count, 0xFF808080u);
    c.Frame(pose);
    double lit[3];
    Corner_Sums(*c.device, lit);
    EXPECT_GT(lit[0], plain[0] + 100);
    EXPECT_EQ(lit[1], plain[1]);
    EXPECT_EQ(lit[2], plain[2]);

    // Six lights with lightmaps: the base texture, the static lightmap and three of them.
    ground->lightmap->dynamic_mapping = new Dynamic_Lightmap_Mapping();
    Texture_class* texture = World_Polygon_Texture(*ground);
    for (int i = 0; i < 6; ++i) {
        Dynamic_Lightmap_Record* r = manager->Get_Record(0, 0, *ground->lightmap, red_light);
        r->texture = texture;
        r->flags |= DLR_STORED; // the texture stays the world's
    }
    c.Frame(pose);
    uint32_t most = 0;
    for (const Recorded_World_Polygon& p : c.device->world)
        most = std::max(most, p.flags & WORLD_LAYER_COUNT_MASK);
    EXPECT_EQ(most, 5u);
    manager.reset();
    Settings().DynamicLightManagingOn = 0;
    Settings().DynamicLightmaps = 0;
}

TEST(SceneWalk, WithoutTheOcclusionTestTheSameCellsAreFoundUntested) {
    Recording_City c;
    c.Frame(STREET_DAY);
    struct Row {
        uint8_t disable_pvs;
        const char* span; // the span buffer's statistics of the walk
    };
    const Row table[] = {{0, "Port 5(0)"}, {1, "Port 0(0)"}, {0, "Port 5(0)"}};
    for (const Row& r : table) {
        SCOPED_TRACE(int(r.disable_pvs));
        Scene_Disable_PVS = r.disable_pvs;
        const Scene_Walk_Statistics w = c.Frame(STREET_DAY);
        EXPECT_EQ(w.cells_visible, 5);
        EXPECT_EQ(w.links_followed, 5);
        EXPECT_NE(w.span.find(r.span), std::string::npos) << w.span;
    }
    Scene_Disable_PVS = 0;
}

TEST(SceneWalk, NightfallSwitchesTheLightmapsOnce) {
    Recording_City c;
    c.Frame(STREET_DAY);
    c.Frame(STREET_DAY);
    // The flip: the storage's day/night notice starts the switch (the fixture runs it to its
    // end, and every switch that starts meanwhile); the renderer's flip frame starts none.
    Log_Set_File(c.root.Host("switch.log").c_str());
    c.Frame(STREET_NIGHT);
    c.Frame(STREET_NIGHT);
    Log_Set_File(nullptr);
    const std::string log = c.root.Read_File("switch.log");
    int switches = 0;
    for (size_t at = log.find(LIGHTMAP_SWITCH_START_TEXT); at != std::string::npos;
         at = log.find(LIGHTMAP_SWITCH_START_TEXT, at + 1))
        ++switches;
    EXPECT_EQ(switches, 1) << log;
    EXPECT_FALSE(c.city.renderer->Day_Flag());
}

TEST(SceneWalk, AMirrorDrawsItsOwnSpaceReflectedOnce) {
    Recording_City c;
    WorldPortal& door = c.Door_Portal();
    const uint8_t flags = door.flags;
    door.flags = SCENE_PORTAL_MIRROR;
    const Pose near_door = Facing_Door(c.Door(), 3);
    c.Frame(near_door);
    c.city.Frame(near_door);
    const gpu_test::Image image = gpu_test::Read_Color(*c.city.device->Gpu());
    c.city.End_Frame();
    // The reflection stands upright: the sky behind the camera above, the street below (a
    // turned-over view would show the sky at the bottom).
    auto blue_over_red = [&](int y0, int y1) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = WIDTH / 3; x < 2 * WIDTH / 3; ++x) {
                const uint32_t p = image.At(x, y);
                sum += double(p & 255) - double((p >> 16) & 255);
            }
        return sum;
    };
    EXPECT_GT(blue_over_red(0, HEIGHT / 4), blue_over_red(3 * HEIGHT / 4, HEIGHT));
    const Scene_Walk_Statistics& w = c.Frame(near_door);
    EXPECT_EQ(w.portals_opened, 1);
    // The reflected walk of the same space ended first, one portal deep; the reflected camera
    // lies behind the mirror, which it does not see again.
    const std::vector<Scene_Walk_Statistics>& walks = c.city.renderer->Walks();
    ASSERT_EQ(walks.size(), 2u);
    EXPECT_EQ(walks[0].depth, 1);
    EXPECT_EQ(walks[0].space, 0u);
    EXPECT_GT(walks[0].cells_visible, 0);
    EXPECT_EQ(walks[0].portals_near + walks[0].portals_far, 0);
    EXPECT_GT(walks[0].polygons_drawn, 0);
    EXPECT_FALSE(Scene_Mirror);
    door.flags = flags;
}
