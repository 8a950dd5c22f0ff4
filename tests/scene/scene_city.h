// The demo city drawn by the scene renderer headless: the demo data written under a data root
// (the caller's), the render device with its own texture manager over "Data\Textures\", a
// kernel, the world storage, the sky dome and the scene renderer, with the settings they read
// set to known values (and restored afterwards). Frame() draws one frame from a pose.
// Shared by the scene tests and the scene benchmark; no test framework in here.
#pragma once

#include "core/file_manager.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "model/model.h"
#include "model/model_library.h"
#include "render/d3d_render_device.h"
#include "render/scene_view.h"
#include "render/sky_dome.h"
#include "scene/render_all.h"
#include "world/geometry_storage.h"
#include "world/window_manager.h"
#include "writers/demo_city.h"
#include "writers/demo_district.h"
#include "writers/sky_writer.h"
#include "writers/texture_writer.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scene_test {

// A camera pose: eye, heading about z (radians, 0 along +x) and pitch (positive looks up), the
// time of day in hours, and the interior it stands in (empty: outdoors; the eye then in the
// interior's coordinates).
struct Pose {
    Vector3D eye;
    float heading = 0, pitch = 0;
    float hours = 12;
    std::string location;
};

// A pose of the district's table (demo_district.h) by name.
inline Pose District_Pose(const char* name) {
    const writers::District_Pose* p = writers::Find_District_Pose(name);
    if (!p)
        return {};
    return {p->eye, p->heading, p->pitch, p->hours, p->location};
}

// The frame view of a pose in the device's camera form (columns forward, left, up).
inline Matrix3D Pose_Orientation(float heading, float pitch) {
    const float ch = std::cos(heading), sh = std::sin(heading);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const Vector3D forward(ch * cp, sh * cp, sp);
    const Vector3D left(-sh, ch, 0);
    return Matrix3D::From_Columns(forward, left, forward.Cross(left));
}

// A recorded polygon: its nodes and vertices copied, drawn again as a fan.
struct Recorded_World_Polygon {
    std::vector<Device_Vertex> vertices;
    std::vector<Mesh_Polygon_Node> nodes;
    std::vector<Planar_Generator> generators;
    std::vector<World_Layer> layers;
    uint32_t flags = 0;
};
struct Recorded_Ring {
    std::vector<Device_Vertex> vertices;
    std::vector<Vertex_Ring_Node> nodes;
    Polygon_Format format;
    Planar_Generator generator{};
    uint32_t address = 0;
};

// The device that keeps what the frame hands it while recording is on.
class Recording_Device : public D3DRenderDevice {
  public:
    Recording_Device() : D3DRenderDevice(nullptr) {}
    void Draw_World_Polygon(Mesh_Polygon_Node* polygon, const Planar_Generator* const* generators,
                            const World_Layer* layers, uint32_t flags) override {
        if (recording && polygon) {
            Recorded_World_Polygon r;
            Copy(polygon, r.vertices, r.nodes);
            for (int i = 0; generators && i < 5 && generators[i]; ++i)
                r.generators.push_back(*generators[i]);
            for (uint32_t i = 0; layers && i < (flags & WORLD_LAYER_COUNT_MASK); ++i)
                r.layers.push_back(layers[i]);
            r.flags = flags;
            world.push_back(std::move(r));
            order.push_back(true);
        }
        D3DRenderDevice::Draw_World_Polygon(polygon, generators, layers, flags);
    }
    int Draw_Polygon(Vertex_Ring_Node* ring, const Polygon_Format& format,
                     uint32_t address) override {
        if (recording && ring) {
            Recorded_Ring r;
            Copy(ring, r.vertices, r.nodes);
            r.format = format;
            if (format.generator)
                r.generator = *format.generator;
            r.address = address;
            rings.push_back(std::move(r));
            order.push_back(false);
        }
        return D3DRenderDevice::Draw_Polygon(ring, format, address);
    }

    // Draws everything recorded once more, in the order it came, with the vertices' screen
    // fields as recorded.
    void Replay() {
        size_t next_world = 0, next_ring = 0;
        for (bool is_world : order) {
            if (is_world)
                Replay(world[next_world++]);
            else
                Replay(rings[next_ring++]);
        }
        Flush_Polygons(true);
    }

    bool recording = false;
    std::vector<Recorded_World_Polygon> world;
    std::vector<Recorded_Ring> rings;
    std::vector<bool> order; // true: the next world polygon, false: the next ring

  private:
    // The nodes of a ring and their vertices with the screen fields of this stamp.
    template <class Node>
    void Copy(Node* first, std::vector<Device_Vertex>& vertices, std::vector<Node>& nodes) {
        Node* n = first;
        do {
            Device_Vertex& v = *n->vertex;
            if (v.stamp != vertex_stamp) {
                Transform_Vertex(v);
                v.stamp = vertex_stamp;
            }
            vertices.push_back(v);
            nodes.push_back(*n);
            n = n->next;
        } while (n && n != first);
    }
    void Replay(Recorded_World_Polygon& r) {
        {
            Link(r.vertices, r.nodes);
            for (Mesh_Polygon_Node& n : r.nodes)
                n.chord = nullptr, n.flags |= MESH_NOT_CUT;
            const Planar_Generator* g[6] = {};
            for (size_t i = 0; i < r.generators.size(); ++i)
                g[i] = &r.generators[i];
            D3DRenderDevice::Draw_World_Polygon(&r.nodes[0], g, r.layers.data(), r.flags);
        }
    }
    void Replay(Recorded_Ring& r) {
        Link(r.vertices, r.nodes);
        if (r.format.generator)
            r.format.generator = &r.generator;
        D3DRenderDevice::Draw_Polygon(&r.nodes[0], r.format, r.address);
    }
    template <class Node>
    void Link(std::vector<Device_Vertex>& vertices, std::vector<Node>& nodes) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            vertices[i].stamp = vertex_stamp;
            nodes[i].vertex = &vertices[i];
            nodes[i].next = &nodes[(i + 1) % nodes.size()];
        }
    }
};

inline uint64_t Scene_Clock() {
    return 0;
}

// The folder of the scene tests' golden pictures and texts (tests/scene/golden).
inline std::filesystem::path Scene_Golden_Dir() {
    return std::filesystem::path(__FILE__).parent_path() / "golden";
}

// Writes bytes to a host path, making its folders.
inline void Write_Host_File(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class Scene_City {
  public:
    // make_device: the render device to use (a plain D3DRenderDevice when empty); edit_data:
    // run on the data root after the demo data is written, before anything reads it.
    using Device_Maker = std::function<std::unique_ptr<D3DRenderDevice>()>;
    using Data_Editor = std::function<void(const std::string& root)>;
    // lit_windows: the lit windows' manager is made and "UseWindows" is on.
    Scene_City(const std::string& root, int width, int height, int scale = 1,
               const Device_Maker& make_device = {}, const Data_Editor& edit_data = {},
               bool lit_windows = false) {
        std::string error;
        writers::Write_Demo_City(root, error, scale);
        for (const writers::Named_Texture& t : writers::Sky_Textures()) {
            const std::string path = root + "/data/textures/" + t.name;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            const std::vector<uint8_t> bytes = writers::Mt_File_Bytes(t.texture);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        if (edit_data)
            edit_data(root);
        GameSettings& s = Settings();
        s.ScreenWidth = width, s.ScreenHeight = height;
        s.IsDay = 1, s.SunOn = 1, s.Multiplayer = 0;
        s.StartTime = 12 * 3600.0f, s.SunRise = 23400.0f, s.SunSet = 71100.0f;
        s.StaticLighting = 1, s.StaticLightmaps = 1, s.StaticLightmapsAtStart = 1;
        s.LightPath = String_class(writers::DEMO_CITY_LIGHT_PATH);
        s.World_Lighting_Type = writers::DEMO_CITY_LIGHTING_TYPE;
        s.Location_Lighting_Type = writers::DEMO_CITY_LIGHTING_TYPE;
        s.FarPlane = 100, s.DrawEntities = 0, s.DrawSky = 1, s.DrawClouds = 0, s.DrawFon = 0;
        s.DebugInfo = 0, s.UseWindows = lit_windows ? 1 : 0;
        Set_Current_Kernel(&kernel);
        if (lit_windows)
            windows.reset(Create_Window_Manager());
        device = make_device ? make_device() : std::make_unique<D3DRenderDevice>(nullptr);
        device->Init(0, 0, true, width, height, true);
        Render_Device = device.get();
        device->Set_Viewport(0, 0, float(width), float(height), width * 0.5f, height * 0.5f, 1.0f,
                             SCENE_FIELD_OF_VIEW);
        storage = std::make_unique<World_Geometry_Storage>(writers::DEMO_CITY_WORLD, manager);
        sky = std::make_unique<CSkyDome>();
        renderer = std::make_unique<Render_All_class>();
    }
    ~Scene_City() {
        renderer.reset();
        sky.reset();
        storage.reset();
        windows.reset();
        Render_Device = nullptr;
        device.reset();
        Set_Current_Kernel(previous_kernel);
        Render_Camera_Position = Vector3D();
        Render_Camera_Orientation = Matrix3D::Identity();
        Render_Camera_Velocity = Vector3D();
        Render_Camera_Space = nullptr;
        GameSettings& s = Settings();
        s.ScreenWidth = saved.width, s.ScreenHeight = saved.height;
        s.IsDay = saved.day, s.SunOn = saved.sun, s.Multiplayer = saved.multiplayer;
        s.StartTime = saved.time, s.SunRise = saved.sunrise, s.SunSet = saved.sunset;
        s.StaticLighting = saved.lighting, s.StaticLightmaps = saved.lightmaps;
        s.StaticLightmapsAtStart = saved.lightmaps_at_start;
        s.LightPath = saved.light_path;
        s.World_Lighting_Type = saved.world_type, s.Location_Lighting_Type = saved.location_type;
        s.FarPlane = saved.far_plane, s.DrawEntities = saved.entities, s.DrawSky = saved.draw_sky;
        s.DrawClouds = saved.clouds, s.DrawFon = saved.fon, s.DebugInfo = saved.debug;
        s.UseWindows = saved.windows;
    }

    // Sets the view and the time of day (the day flag follows it, and the storage's light set
    // when it flips), runs the renderer's clock step and draws one frame.
    void Frame(const Pose& pose) {
        Render_Camera_Position = pose.eye;
        Render_Camera_Orientation = Pose_Orientation(pose.heading, pose.pitch);
        // An interior's pose puts the camera into it; otherwise the camera keeps its space.
        if (!pose.location.empty())
            Render_Camera_Space =
                storage->Get_Location_Space(storage->Find_Location_Id(pose.location.c_str()), 7);
        Frame_Of_Published_View(pose.hours);
    }
    // The same from the view a camera object published (render/scene_view.h).
    void Frame_Of_Published_View(float hours) {
        GameSettings& s = Settings();
        s.StartTime = hours * 3600.0f;
        const uint8_t day = s.StartTime >= s.SunRise && s.StartTime < s.SunSet;
        if (day != s.IsDay) {
            s.IsDay = day;
            kernel.For_Each_Object([](ExecuteObject* o, void*) { o->OnDayNightChange(); }, nullptr);
            while (kernel.Find_Execute_By_Name("Lightmaps Loader"))
                kernel.Execute(0.02f);
        }
        renderer->Execute(0.02f);
        device->Begin_Frame();
        renderer->Draw();
    }
    void End_Frame() { device->End_Frame(); }

    struct Saved {
        int width = Settings().ScreenWidth, height = Settings().ScreenHeight;
        uint8_t day = Settings().IsDay, sun = Settings().SunOn,
                multiplayer = Settings().Multiplayer;
        float time = Settings().StartTime, sunrise = Settings().SunRise, sunset = Settings().SunSet;
        uint8_t lighting = Settings().StaticLighting, lightmaps = Settings().StaticLightmaps,
                lightmaps_at_start = Settings().StaticLightmapsAtStart;
        String_class light_path = Settings().LightPath;
        int32_t world_type = Settings().World_Lighting_Type,
                location_type = Settings().Location_Lighting_Type;
        float far_plane = Settings().FarPlane;
        uint8_t entities = Settings().DrawEntities;
        int32_t draw_sky = Settings().DrawSky;
        uint8_t clouds = Settings().DrawClouds, fon = Settings().DrawFon,
                debug = Settings().DebugInfo, windows = Settings().UseWindows;
    } saved;
    Base_server kernel{"scene"};
    Base_server* previous_kernel = Current_Kernel();
    File_Manager manager{Scene_Clock};
    std::unique_ptr<D3DRenderDevice> device;
    std::unique_ptr<CWindowManager> windows;
    std::unique_ptr<World_Geometry_Storage> storage;
    std::unique_ptr<CSkyDome> sky;
    std::unique_ptr<Render_All_class> renderer;
};

// The model entities' drawing services as the game installs them (the scene renderer's step:
// shadows, texture handles by name, textures of the handles) and a model library made the
// game's, for the life of the object; what was there before comes back after.
struct Model_Services_Scope {
    Model_Services_Scope()
        : saved_hooks(Model_Draw_Services()), saved_services(Entity_Services()),
          saved_resolver(Set_Model_Texture_Resolver(nullptr)), saved_library(Game_Model_Library()) {
        Install_Render_All_Step();
        Game_Model_Library() = &library;
    }
    ~Model_Services_Scope() {
        Game_Model_Library() = saved_library;
        Set_Model_Texture_Resolver(saved_resolver);
        Model_Draw_Services() = saved_hooks;
        Entity_Services() = saved_services;
    }
    Model_Services_Scope(const Model_Services_Scope&) = delete;
    Model_Services_Scope& operator=(const Model_Services_Scope&) = delete;

    Model_Draw_Hooks saved_hooks;
    Model_Entity_Services saved_services;
    Model_Texture_Resolver saved_resolver;
    CGameModelLibrary* saved_library;
    CGameModelLibrary library;
};

// The golden poses in the demo city (the district's table): the avenue looking west by day, the
// same at night, and in front of the house's door (x -33..-31 at y 8) looking north into the
// interior.
inline const Pose STREET_DAY = District_Pose("street_day");
inline const Pose STREET_NIGHT = District_Pose("street_night");
inline const Pose HOUSE_DOOR = District_Pose("house_door");

// A point `distance` ahead of the street pose's eye and `side` to its left.
inline Vector3D Street_Point(float distance, float side = 0) {
    const Matrix3D o = Pose_Orientation(STREET_DAY.heading, STREET_DAY.pitch);
    return STREET_DAY.eye + o.Column(0) * distance + o.Column(1) * side;
}

} // namespace scene_test
