// The demo city's real frame. Each run is the game's own start-up and play (Run_Program,
// in-process and headless, as the executable runs it) on the data folder that make_demo builds,
// its settings file given the window size, the drawing threads, a still clock of the day
// (TimeVelocity 0) and no frame limiter. Once the start-up console has closed, a script object
// places the walkers and cars of the run (the game's own entities: people of the civilian kind
// with their people-table values and cars of the console's spawner models, dropped to the floor
// at fixed places of the streets) and then shows the city from each view the demo builder names
// (writers::Demo_City_Views: the street by day and by night, the house's door, the interior),
// through an eye entity that publishes the view after the player's camera did. Per view it waits
// BENCH_FRAME_WARM frames (default 60: the light sets and cells settle), then measures
// BENCH_FRAME_FRAMES frames (default 300): the wall time from frame to frame, the engine's own
// execute and draw ticks (kernel/shell.h), the time of presenting the picture, and the device's
// statistics (triangles, pixels, pixels of the generic paths).
//
// The device is the game's, made through a maker (gpu::Set_Device_Maker) that wraps the software
// device to time the presenting and to record one frame of each view: every clear, state and
// draw as the device received them, with the texels of the textures they use. Those frames are
// replayed on our rasteriser alone and on Mesa's llvmpipe (OpenGL 2.1 in an offscreen SDL window,
// the fixed-function state matching ours: texture combine, blend, depth, alpha test, specular
// sum), on one thread and on one per core, so the ratio against llvmpipe is measured on the
// game's own content.
//
// Runs: 640 x 480 and 1280 x 960, one drawing thread and one per core, with no crowd and with
// 300 walkers and 100 cars; then Crowd_Growth: one game by day at 640 x 480 on one thread with
// 0, then 100, 200 and 400 walkers (no cars), added between the measurements. Start_Up times the
// game from Run_Program to the end of presenting its first frame (the first in which the game
// object's objects ran, over the loaded world); the first game of a process pays for the process's
// one-time work too (the file manager is made once), so a start-up of a whole process is best timed
// from outside with BENCH_FRAME_START_UPS=1 and a kept BENCH_FRAME_DEMO folder. Frame_Summary
// prints the table and the ratios: presenting as a share of the frame, the cost per walker and its
// growth exponent over 100 .. 400 (1: linear), llvmpipe's replay time over ours on one thread and
// on all, and the share of pixels drawn through the generic paths.
//
// The crowd runs also print each subsystem's share of the frame from the engine's own tick meter
// (the people, the cars, the cars' AI, the life zone, the activity zone; the meter's counters are
// switched on for the bench) and the people and cars against a 60 Hz frame (goal: below 0.25).
//
// Pin it for figures (taskset); the machine's other load shows in the frame times.
#include "Main/main_window.h"
#include "bench_gl.h"
#include "console/console.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/game_spawners.h"
#include "kernel/base_server.h"
#include "kernel/execute_object.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "kernel/takt_meter.h"
#include "mission/people_table.h"
#include "people/npc.h"
#include "people/people_spawners.h"
#include "people/player.h"
#include "render/scene_view.h"
#include "space/space_entity.h"
#include "sys/data_path.h"
#include "sys/gpu/gpu.h"
#include "sys/input_devices.h"
#include "sys/random.h"
#include "sys/system.h"
#include "vehicles/car_entity.h"
#include "vehicles/car_spawners.h"
#include "writers/demo_city.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#ifndef MAKE_DEMO_EXECUTABLE
#error "MAKE_DEMO_EXECUTABLE must name the demo folder tool"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds_Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double Thread_Seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int Env_Int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::max(1, std::atoi(v)) : fallback;
}
const int WARM_FRAMES = Env_Int("BENCH_FRAME_WARM", 60);
const int MEASURED_FRAMES = Env_Int("BENCH_FRAME_FRAMES", 300);

int All_Threads() {
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Whether the device counts the pixels of its generic paths, and their number (0 when not).
template <class Stats> constexpr bool Counts_Generic() {
    return requires(const Stats& s) {
        s.generic_pixels;
    };
}
template <class Stats> uint64_t Generic_Pixels(const Stats& s) {
    if constexpr (Counts_Generic<Stats>())
        return s.generic_pixels;
    else
        return 0;
}
constexpr bool COUNTS_GENERIC = Counts_Generic<gpu::Device_Statistics>();

// ---- the demo folder ----------------------------------------------------------------------

// Made once for the process with the real make_demo tool and removed at its end; or, when
// BENCH_FRAME_DEMO names a folder, that folder (made and kept by the caller: so that the start-up
// of a whole process can be timed from outside without the making of the data).
struct Demo_Folder {
    std::string path;
    std::string settings; // the demo's settings file as make_demo wrote it
    std::string error;
    bool own = true;
    Demo_Folder() {
        if (const char* given = std::getenv("BENCH_FRAME_DEMO")) {
            path = given;
            own = false;
            std::filesystem::create_directories(path);
            if (!std::filesystem::exists(path + "/zentrapo.ini.made")) {
                const std::string make = std::string(MAKE_DEMO_EXECUTABLE) + " " + path + " > " +
                                         path + "/make_demo.txt 2>&1";
                if (std::system(make.c_str()) != 0) {
                    error = "make_demo failed (" + path + "/make_demo.txt)";
                    return;
                }
                std::filesystem::copy_file(path + "/zentrapo.ini", path + "/zentrapo.ini.made");
            }
            std::ifstream in(path + "/zentrapo.ini.made");
            std::stringstream text;
            text << in.rdbuf();
            settings = text.str();
            return;
        }
        char pattern[] = "/tmp/bench_frame_XXXXXX";
        if (!mkdtemp(pattern)) {
            error = "no temporary folder";
            return;
        }
        path = pattern;
        const std::string make =
            std::string(MAKE_DEMO_EXECUTABLE) + " " + path + " > " + path + "/make_demo.txt 2>&1";
        if (std::system(make.c_str()) != 0) {
            error = "make_demo failed (" + path + "/make_demo.txt)";
            return;
        }
        std::ifstream in(path + "/zentrapo.ini");
        std::stringstream text;
        text << in.rdbuf();
        settings = text.str();
    }
    ~Demo_Folder() {
        std::error_code ignored;
        if (own && !path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

Demo_Folder& Folder() {
    static Demo_Folder folder;
    return folder;
}

// ---- recorded frames ----------------------------------------------------------------------

struct Recorded_Texture {
    gpu::Pixel_Format format = gpu::Pixel_Format::RGB565;
    int width = 0, height = 0, levels = 0;
    std::vector<std::vector<uint16_t>> texels; // per level, rows of width texels
};

// One command of a frame: a clear, a state (its texture as an index into the frame's textures,
// -1 for none) or a draw.
struct Recorded_Command {
    enum Kind { CLEAR, STATE, DRAW } kind = CLEAR;
    unsigned clear_flags = 0;
    uint32_t clear_color = 0;
    float clear_z = 1;
    gpu::Render_State state;
    int texture = -1;
    gpu::Primitive primitive = gpu::Primitive::Triangle_List;
    gpu::Vertex_Format format = gpu::Vertex_Format::TL1;
    std::vector<uint8_t> vertices;
    int vertex_count = 0;
    std::vector<uint16_t> indices;
};

struct Recorded_Frame {
    std::string name;
    gpu::Device_Config config;
    std::vector<Recorded_Texture> textures;
    std::vector<Recorded_Command> commands;
};

// ---- the game's device, wrapped -----------------------------------------------------------

// Counters of the wrapper since the game's device was made.
struct Device_Counters {
    uint64_t presents = 0;
    double present_seconds = 0; // from the colour lock after a Present to its unlock
    uint64_t triangles = 0, pixels = 0, generic_pixels = 0; // at the last Present
    // The end of presenting the first frame of the game object (the first one its objects ran
    // in, the world loaded), once armed by the script's first step.
    Clock::time_point first_game_frame_end{};
    bool game_frame_armed = false, game_frame_presented = false;
};

// Forwards everything to the software device. Keeps the texels of every texture level as last
// unlocked, times the presenting (the colour lock the render device takes right after Present)
// and, while armed, records the frame's commands until the next Present.
class Recording_Device : public gpu::Device {
  public:
    explicit Recording_Device(std::unique_ptr<gpu::Device> inner) : inner(std::move(inner)) {}
    // Hands the counters and the recorded frames to Last_Counters and Recorded_Frames.
    ~Recording_Device() override;

    int Width() const override { return inner->Width(); }
    int Height() const override { return inner->Height(); }
    gpu::Pixel_Format Color_Format() const override { return inner->Color_Format(); }
    gpu::Depth_Format Depth_Buffer_Format() const override { return inner->Depth_Buffer_Format(); }
    int Threads() const override { return inner->Threads(); }
    bool Lock_Color(gpu::Lock_Info* info) override {
        const bool locked = inner->Lock_Color(info);
        if (locked && after_present)
            lock_time = Clock::now(), timing = true;
        after_present = false;
        return locked;
    }
    void Unlock_Color() override {
        inner->Unlock_Color();
        if (timing) {
            const Clock::time_point end = Clock::now();
            counters.present_seconds += std::chrono::duration<double>(end - lock_time).count();
            if (counters.game_frame_armed && !counters.game_frame_presented) {
                counters.game_frame_presented = true;
                counters.first_game_frame_end = end;
            }
            timing = false;
        }
    }
    bool Lock_Depth(gpu::Lock_Info* info) override { return inner->Lock_Depth(info); }
    void Unlock_Depth() override { inner->Unlock_Depth(); }
    void Clear(unsigned flags, uint32_t color, float z) override {
        if (frame) {
            Recorded_Command c;
            c.kind = Recorded_Command::CLEAR;
            c.clear_flags = flags, c.clear_color = color, c.clear_z = z;
            frame->commands.push_back(std::move(c));
        }
        inner->Clear(flags, color, z);
    }
    gpu::Texture* Create_Texture(gpu::Pixel_Format format, int width, int height,
                                 int levels) override {
        gpu::Texture* t = inner->Create_Texture(format, width, height, levels);
        if (t) {
            Recorded_Texture& r = textures[t];
            r = Recorded_Texture();
            r.format = format, r.width = width, r.height = height, r.levels = levels;
            r.texels.resize(size_t(levels));
        }
        return t;
    }
    void Destroy_Texture(gpu::Texture* texture) override {
        textures.erase(texture);
        if (frame)
            frame_texture.erase(texture);
        inner->Destroy_Texture(texture);
    }
    size_t Texture_Memory_Free() const override { return inner->Texture_Memory_Free(); }
    bool Lock_Texture(gpu::Texture* texture, int level, gpu::Lock_Info* info) override {
        const bool locked = inner->Lock_Texture(texture, level, info);
        if (locked)
            texture_locks[{texture, level}] = *info;
        return locked;
    }
    void Unlock_Texture(gpu::Texture* texture, int level) override {
        auto lock = texture_locks.find({texture, level});
        auto kept = textures.find(texture);
        if (lock != texture_locks.end() && kept != textures.end() && level >= 0 &&
            level < kept->second.levels) {
            const gpu::Lock_Info& l = lock->second;
            std::vector<uint16_t>& texels = kept->second.texels[size_t(level)];
            texels.resize(size_t(l.width) * size_t(l.height));
            for (int y = 0; y < l.height; ++y)
                std::memcpy(texels.data() + size_t(y) * size_t(l.width),
                            static_cast<const uint8_t*>(l.pixels) + size_t(y) * size_t(l.pitch),
                            size_t(l.width) * 2);
        }
        if (lock != texture_locks.end())
            texture_locks.erase(lock);
        inner->Unlock_Texture(texture, level);
    }
    void Set_State(const gpu::Render_State& state) override {
        if (frame) {
            Recorded_Command c;
            c.kind = Recorded_Command::STATE;
            c.state = state;
            c.state.texture = nullptr;
            c.texture = Frame_Texture(state.texture);
            frame->commands.push_back(std::move(c));
        }
        inner->Set_State(state);
    }
    const gpu::Render_State& State() const override { return inner->State(); }
    void Draw(gpu::Primitive primitive, gpu::Vertex_Format format, const void* vertices,
              int vertex_count) override {
        if (frame)
            Record_Draw(primitive, format, vertices, vertex_count, nullptr, 0);
        inner->Draw(primitive, format, vertices, vertex_count);
    }
    void Draw_Indexed(gpu::Primitive primitive, gpu::Vertex_Format format, const void* vertices,
                      int vertex_count, const uint16_t* indices, int index_count) override {
        if (frame)
            Record_Draw(primitive, format, vertices, vertex_count, indices, index_count);
        inner->Draw_Indexed(primitive, format, vertices, vertex_count, indices, index_count);
    }
    void Present() override {
        inner->Present();
        const gpu::Device_Statistics& s = inner->Statistics();
        counters.triangles = s.triangles;
        counters.pixels = s.pixels;
        counters.generic_pixels = Generic_Pixels(s);
        ++counters.presents;
        after_present = true;
        if (frame) {
            recorded.push_back(std::move(*frame));
            frame.reset();
            frame_texture.clear();
        }
    }
    uint64_t Present_Count() const override { return inner->Present_Count(); }
    const gpu::Device_Statistics& Statistics() const override { return inner->Statistics(); }
    void Reset_Statistics() override { inner->Reset_Statistics(); }

    // Records the commands from now until the next Present as a frame of that name.
    void Record_Frame(const std::string& name) {
        frame = std::make_unique<Recorded_Frame>();
        frame->name = name;
        frame->config.width = inner->Width();
        frame->config.height = inner->Height();
        frame->config.color_format = inner->Color_Format();
        frame->config.depth_format = inner->Depth_Buffer_Format();
        // The state the frame starts in.
        Set_State(inner->State());
    }

    Device_Counters counters;
    std::vector<Recorded_Frame> recorded;

  private:
    // The frame's index of a texture (its texels copied at its first use in the frame).
    int Frame_Texture(gpu::Texture* t) {
        if (!t)
            return -1;
        auto known = frame_texture.find(t);
        if (known != frame_texture.end())
            return known->second;
        auto kept = textures.find(t);
        if (kept == textures.end())
            return -1;
        const int index = int(frame->textures.size());
        frame->textures.push_back(kept->second);
        frame_texture[t] = index;
        return index;
    }
    void Record_Draw(gpu::Primitive primitive, gpu::Vertex_Format format, const void* vertices,
                     int vertex_count, const uint16_t* indices, int index_count) {
        Recorded_Command c;
        c.kind = Recorded_Command::DRAW;
        c.primitive = primitive, c.format = format;
        const size_t bytes = size_t(std::max(vertex_count, 0)) * size_t(gpu::Vertex_Stride(format));
        if (vertices)
            c.vertices.assign(static_cast<const uint8_t*>(vertices),
                              static_cast<const uint8_t*>(vertices) + bytes);
        c.vertex_count = vertices ? vertex_count : 0;
        if (indices && index_count > 0)
            c.indices.assign(indices, indices + index_count);
        frame->commands.push_back(std::move(c));
    }

    struct Level_Key {
        gpu::Texture* texture;
        int level;
        bool operator<(const Level_Key& o) const {
            return texture != o.texture ? texture < o.texture : level < o.level;
        }
    };
    std::unique_ptr<gpu::Device> inner;
    std::unordered_map<gpu::Texture*, Recorded_Texture> textures;
    std::map<Level_Key, gpu::Lock_Info> texture_locks;
    std::unique_ptr<Recorded_Frame> frame; // while recording
    std::unordered_map<gpu::Texture*, int> frame_texture;
    bool after_present = false, timing = false;
    Clock::time_point lock_time{};
};

Recording_Device* Game_Device = nullptr; // the device of the running game
Device_Counters Last_Counters;           // of the last game's device, once it is gone
std::vector<Recorded_Frame> Recorded_Frames;

Recording_Device::~Recording_Device() {
    Last_Counters = counters;
    for (Recorded_Frame& f : recorded)
        Recorded_Frames.push_back(std::move(f));
    if (Game_Device == this)
        Game_Device = nullptr;
}

std::unique_ptr<gpu::Device> Make_Recording_Device(const gpu::Device_Config& config) {
    std::unique_ptr<gpu::Device> inner = gpu::Create_Software_Device(config);
    if (!inner)
        return nullptr;
    auto device = std::make_unique<Recording_Device>(std::move(inner));
    Game_Device = device.get();
    return device;
}

// ---- the run's script ---------------------------------------------------------------------

// The frame view of a heading and pitch, in the device's camera form (columns forward, left,
// up).
Matrix3D View_Orientation(float heading, float pitch) {
    const float ch = std::cos(heading), sh = std::sin(heading);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const Vector3D forward(ch * cp, sh * cp, sp);
    const Vector3D left(-sh, ch, 0);
    return Matrix3D::From_Columns(forward, left, forward.Cross(left));
}

// The eye: a world object moved to each view's eye (following the portals on its way, as the
// free camera does) that publishes the view of the frame after the player's camera.
constexpr int32_t EYE_PRIORITY = 900;
class Bench_Eye : public Executable_Entity_class {
  public:
    Bench_Eye() : Executable_Entity_class("bench eye", nullptr, EYE_PRIORITY) {}
    void Go_To(const Vector3D& eye, const Matrix3D& view) {
        target = eye;
        orientation = view;
        moved = false;
    }
    void Execute(float) override {
        if (!moved) {
            Set_Position(target, 0.2f, nullptr);
            if (View()) // a portal was crossed: the view turns with it
                Transform_Matrix_To_World(orientation);
            moved = true;
        }
        Render_Camera_Position = Sphere().center;
        Render_Camera_Orientation = orientation;
        Render_Camera_Space = Owner();
        Render_Camera_Velocity = Vector3D();
    }

  private:
    Vector3D target;
    Matrix3D orientation = Matrix3D::Identity();
    bool moved = true;
};

struct Run_Config {
    int width = 640, height = 480;
    int threads = 1; // 0: one per core
    int walkers = 0, cars = 0;
    bool day_street_only = false; // the first view only
    bool record = false;          // one frame of each view for the replays
    // With the first view only: walkers added between its measurements, to these numbers in
    // turn (the first is `walkers`), all in one game.
    std::vector<int> walker_steps;
};

// The engine's own tick counters (the tick meter, kernel/takt_meter.h) whose share of the frame
// each crowd run prints: the people, the cars (their AI inside them), the life zone's step and
// the activity zone around the camera.
struct Subsystem_Counter {
    int counter;
    const char* name;
};
constexpr Subsystem_Counter SUBSYSTEMS[] = {
    {34, "humans"}, {28, "cars"}, {20, "car_ai"}, {27, "life_zone"}, {37, "activity_zone"}};
constexpr size_t SUBSYSTEM_COUNT = std::size(SUBSYSTEMS);

struct View_Result {
    std::string name;
    // Per frame, in the order of SUBSYSTEMS.
    double subsystem_ms[SUBSYSTEM_COUNT] = {};
    int frames = 0;
    int walkers = 0;
    double frame_ms = 0, frame_median_ms = 0, execute_ms = 0, draw_ms = 0, present_ms = 0;
    // The main thread's processor time per frame (median): the frame without the time the
    // thread waited for the processor, the better figure on a shared machine with one drawing
    // thread (which is the main thread then).
    double cpu_median_ms = 0;
    double triangles = 0, pixels = 0, generic_pixels = 0; // per frame
};

struct Run_Result {
    std::vector<View_Result> views;
    int walkers_made = 0, cars_made = 0;
    double start_up_seconds = 0; // Run_Program to the end of the game's first frame
    std::string failure;
};

// What the script of the running game measures (one game at a time).
struct Script_State {
    Run_Config config;
    Run_Result result;
    int frames = 0;
    int step = 0; // 0 start-up, 1 + view index, then done
    int frame_in_view = 0;
    Clock::time_point last_frame{};
    double last_cpu = 0;
    std::vector<double> frame_seconds, frame_cpu_seconds;
    size_t walker_step = 0; // into config.walker_steps
    uint64_t execute_ticks = 0, draw_ticks = 0;
    // The subsystems' ticks over the measured frames, and the meter's sums last seen.
    uint64_t subsystem_ticks[SUBSYSTEM_COUNT] = {};
    uint32_t subsystem_seen[SUBSYSTEM_COUNT] = {};
    Device_Counters at_start;
    Bench_Eye* eye = nullptr;
    bool quit_at_first_frame = false;
};
Script_State* Script = nullptr;

// Walkers on the open ground of the first block (not on the roadways, not in the house), cars on
// the lanes of the avenue and the cross street; from a seeded generator, so every run places
// them alike.
std::vector<Vector3D> Walker_Places(int count) {
    std::vector<Vector3D> places;
    sys::Random15 random(4242);
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * float(random.Next()) / float(sys::RANDOM_MAX);
    };
    while (int(places.size()) < count) {
        const float x = uniform(-60, 124), y = uniform(-60, 60);
        const bool road = (y > -26 && y < -6) || (x > 6 && x < 26);
        const bool house = x > -50 && x < -14 && y > 6 && y < 34;
        if (!road && !house)
            places.push_back(Vector3D(x, y, 2.0f));
    }
    return places;
}
std::vector<std::pair<Vector3D, float>> Car_Places(int count) {
    std::vector<std::pair<Vector3D, float>> places;
    for (float x = -58; x < 124 && int(places.size()) < count; x += 7)
        for (float y : {-20.0f, -12.0f})
            if ((x < 4 || x > 28) && int(places.size()) < count)
                places.push_back({Vector3D(x, y, 1.5f), y < -16 ? 0.0f : 3.14159265f});
    for (float y = -58; y < 60 && int(places.size()) < count; y += 7)
        for (float x : {12.0f, 20.0f})
            if ((y < -28 || y > -4) && int(places.size()) < count)
                places.push_back({Vector3D(x, y, 1.5f), x < 16 ? 1.5707963f : -1.5707963f});
    return places;
}

// Walkers up to `count` of Walker_Places (those placed before stay).
void Place_Walkers(Script_State& s, int count) {
    Space_class* root = Game_World_Root();
    const Spawn_Kind* kind = Spawn_Kind_Of(SPAWN_CIVILIAN);
    const std::vector<Vector3D> places = Walker_Places(count);
    for (int n = s.result.walkers_made; n < count; ++n) {
        const Vector3D& at = places[size_t(n)];
        const std::string name = "bench walker " + std::to_string(n);
        try {
            auto* person = new HumanEntity(kind->model_file, name.c_str(), root, 0, &at, nullptr,
                                           SPAWN_CIVILIAN, false, true);
            if (CHumanCharacteristics* t = People_Table().FindTemplate(kind->type_name))
                Take_Characteristics(*person, *t);
            person->DropToFloor();
            ++s.result.walkers_made;
        } catch (const Engine_Error& e) {
            Log_Printf("bench: no walker: %s\n", e.Text());
            return;
        }
    }
}

void Place_Crowd(Script_State& s) {
    Place_Walkers(s, s.config.walker_steps.empty() ? s.config.walkers : s.config.walker_steps[0]);
    Space_class* root = Game_World_Root();
    int n = 0;
    for (const auto& [at, yaw] : Car_Places(s.config.cars)) {
        const Matrix3D orientation = Matrix3D::Rotation_Z(yaw);
        const std::string name = "bench car " + std::to_string(n);
        const char* model = CAR_SPAWNERS[n++ % CAR_SPAWNER_COUNT].model_file;
        try {
            auto* car = new CarEntity(model, name.c_str(), root, 0, &at, &orientation, nullptr, 0,
                                      0, false);
            car->DropToFloor(0.5f, 0.01f, false, false);
            car->Keep_Awake();
            ++s.result.cars_made;
        } catch (const Engine_Error& e) {
            Log_Printf("bench: no car of %s: %s\n", model, e.Text());
        }
    }
}

double Tick_Rate() {
    static const double rate = [] {
        const Clock::time_point t0 = Clock::now();
        const uint64_t c0 = sys::Read_Tick_Counter();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return double(sys::Read_Tick_Counter() - c0) / Seconds_Since(t0);
    }();
    return rate;
}

void End_View(Script_State& s, const std::string& name) {
    View_Result v;
    v.name = name;
    v.frames = int(s.frame_seconds.size());
    if (v.frames == 0)
        return;
    double sum = 0;
    for (double t : s.frame_seconds)
        sum += t;
    v.walkers = s.result.walkers_made;
    v.frame_ms = sum / v.frames * 1e3;
    v.frame_median_ms = Median(s.frame_seconds) * 1e3;
    v.cpu_median_ms = Median(s.frame_cpu_seconds) * 1e3;
    v.execute_ms = double(s.execute_ticks) / Tick_Rate() / v.frames * 1e3;
    v.draw_ms = double(s.draw_ticks) / Tick_Rate() / v.frames * 1e3;
    for (size_t i = 0; i < SUBSYSTEM_COUNT; ++i)
        v.subsystem_ms[i] = double(s.subsystem_ticks[i]) / Tick_Rate() / v.frames * 1e3;
    const Device_Counters& c = Game_Device->counters;
    const double frames = double(c.presents - s.at_start.presents);
    if (frames > 0) {
        v.present_ms = (c.present_seconds - s.at_start.present_seconds) / frames * 1e3;
        v.triangles = double(c.triangles - s.at_start.triangles) / frames;
        v.pixels = double(c.pixels - s.at_start.pixels) / frames;
        v.generic_pixels = double(c.generic_pixels - s.at_start.generic_pixels) / frames;
    }
    s.result.views.push_back(v);
}

// Runs after the player and the cameras, before the renderer, every frame.
class Bench_Script : public ExecuteObject {
  public:
    Bench_Script() : ExecuteObject(EYE_PRIORITY - 1, "bench script") {}
    void Execute(float) override {
        Script_State& s = *Script;
        const Clock::time_point now = Clock::now();
        const double cpu = Thread_Seconds();
        if (Game_Device)
            Game_Device->counters.game_frame_armed = true;
        if (++s.frames > 100000 || s.quit_at_first_frame) {
            if (!s.quit_at_first_frame)
                s.result.failure = "the run did not end";
            Quit_Requested = true;
            return;
        }
        const std::vector<writers::Demo_City_View>& views = writers::Demo_City_Views();
        const int view_count = s.config.day_street_only ? 1 : int(views.size());
        if (s.step == 0) {
            CConsole* console = Console_Instance;
            if (!console || console->State() != CONSOLE_CLOSED || !CHand::Local() || !Game_Device)
                return;
            Place_Crowd(s);
            s.eye = new Bench_Eye;
            s.step = 1;
            s.frame_in_view = -1;
        }
        const writers::Demo_City_View& view = views[size_t(s.step - 1)];
        if (s.frame_in_view < 0) {
            s.eye->Go_To(Vector3D(view.eye[0], view.eye[1], view.eye[2]),
                         View_Orientation(view.heading, view.pitch));
            Console_Time_Hours = view.hours;
            s.frame_in_view = 0;
            s.frame_seconds.clear();
            s.frame_cpu_seconds.clear();
            s.execute_ticks = s.draw_ticks = 0;
            std::fill(std::begin(s.subsystem_ticks), std::end(s.subsystem_ticks), 0);
            return;
        }
        const int k = s.frame_in_view++;
        // The meter's sums are 32-bit and wrap: they are read every frame (a sum the meter's
        // table cleared counts from 0).
        for (size_t i = 0; i < SUBSYSTEM_COUNT; ++i) {
            const uint32_t sum = Takt_Meter ? Takt_Meter->Ticks(SUBSYSTEMS[i].counter) : 0;
            if (k > WARM_FRAMES && k <= WARM_FRAMES + MEASURED_FRAMES)
                s.subsystem_ticks[i] += Takt_Meter &&
                                                Takt_Meter->Per_Frame(SUBSYSTEMS[i].counter) &&
                                                sum < s.subsystem_seen[i]
                                            ? sum
                                            : uint32_t(sum - s.subsystem_seen[i]);
            s.subsystem_seen[i] = sum;
        }
        if (k == WARM_FRAMES) {
            s.at_start = Game_Device->counters;
        } else if (k > WARM_FRAMES && k <= WARM_FRAMES + MEASURED_FRAMES) {
            // The frame before this one, whole: its execute and draw ticks are the shell's.
            s.frame_seconds.push_back(std::chrono::duration<double>(now - s.last_frame).count());
            s.frame_cpu_seconds.push_back(cpu - s.last_cpu);
            s.execute_ticks += Execute_Ticks;
            s.draw_ticks += Draw_Ticks;
        }
        if (k == WARM_FRAMES + MEASURED_FRAMES) {
            End_View(s, view.name);
            if (s.config.record)
                Game_Device->Record_Frame(view.name);
        }
        if (k == WARM_FRAMES + MEASURED_FRAMES + 1) {
            s.frame_in_view = -1;
            if (s.walker_step + 1 < s.config.walker_steps.size()) {
                Place_Walkers(s, s.config.walker_steps[++s.walker_step]); // the same view again
            } else if (++s.step > view_count) {
                Quit_Requested = true;
            }
        }
        s.last_frame = now;
        s.last_cpu = cpu;
    }
};

void Build_Bench_Script(GameApplication&, bool) {
    new Bench_Script;
}

// One game: start-up, the views, the end. Its recorded frames go to Recorded_Frames.
Run_Result Play(const Run_Config& config, bool quit_at_first_frame) {
    Script_State state;
    state.config = config;
    state.quit_at_first_frame = quit_at_first_frame;
    Demo_Folder& folder = Folder();
    if (!folder.error.empty()) {
        state.result.failure = folder.error;
        return state.result;
    }
    std::ofstream(folder.path + "/zentrapo.ini")
        << folder.settings << "\nScreenWidth = " << config.width
        << "\nScreenHeight = " << config.height << "\nRenderThreads = " << config.threads
        << "\nTimeVelocity = 0\nFPSLimit = 0\nForcedSleep = 0\nConsoleOpenTime = 0.1\n"
        << "CounterOn = -1\n";
    Log_Set_File((folder.path + "/engine.log").c_str());
    Log_Set_Stdout(false);
    Script = &state;
    Game_Device = nullptr;
    Last_Counters = Device_Counters();
    const gpu::Device_Maker previous_maker = gpu::Set_Device_Maker(Make_Recording_Device);
    const Entity_Step_Builder previous =
        Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, Build_Bench_Script);
    sys::Set_Data_Root(folder.path);
    sys::Script_Focus(true);
    const Clock::time_point start = Clock::now();
    // No settings file stands beside this executable: the demo's one is chosen.
    const int code = Run_Program((folder.path + "/game").c_str(), 0);
    sys::Script_Reset();
    sys::Set_Data_Root("");
    Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, previous);
    gpu::Set_Device_Maker(previous_maker);
    Quit_Requested = false;
    Log_Set_File("/dev/null");
    if (code != 0 && state.result.failure.empty())
        state.result.failure =
            "the game exited with " + std::to_string(code) + " (" + folder.path + "/engine.log)";
    if (Last_Counters.game_frame_presented)
        state.result.start_up_seconds =
            std::chrono::duration<double>(Last_Counters.first_game_frame_end - start).count();
    Script = nullptr;
    return state.result;
}

std::string Run_Label(const Run_Config& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%dx%d, %s, %d walkers, %d cars", c.width, c.height,
                  c.threads == 1 ? "1 thread" : "all threads", c.walkers, c.cars);
    return text;
}

// Results by label, in the order of the runs.
std::vector<std::pair<Run_Config, Run_Result>> Runs;

// Args: width, threads (0: all), walkers, cars, the day street only (1) or every view (0).
void Game_Frames(benchmark::State& state) {
    Run_Config c;
    c.width = int(state.range(0));
    c.height = c.width * 3 / 4;
    c.threads = int(state.range(1));
    c.walkers = int(state.range(2));
    c.cars = int(state.range(3));
    c.day_street_only = state.range(4) != 0;
    // The frames replayed on both rasterisers: every view at 640 x 480, with and without the
    // crowd, from the first such run of the process for each.
    static std::vector<std::pair<int, int>> recorded_crowds;
    const std::pair<int, int> crowd{c.walkers, c.cars};
    c.record =
        c.width == 640 && !c.day_street_only &&
        std::find(recorded_crowds.begin(), recorded_crowds.end(), crowd) == recorded_crowds.end();
    if (c.record)
        recorded_crowds.push_back(crowd);
    Run_Result r;
    for (auto _ : state)
        r = Play(c, false);
    state.SetLabel(Run_Label(c));
    if (!r.failure.empty()) {
        state.SkipWithError(r.failure.c_str());
        return;
    }
    for (const View_Result& v : r.views) {
        state.counters[v.name + "_ms"] = v.frame_ms;
        state.counters[v.name + "_present_share"] = v.present_ms / v.frame_ms;
        if (c.walkers == 0 && c.cars == 0)
            continue;
        // Each subsystem's share of the frame; the people and cars against a 60 Hz frame
        // (the goal: under a quarter of it).
        for (size_t i = 0; i < SUBSYSTEM_COUNT; ++i)
            state.counters[v.name + "_" + SUBSYSTEMS[i].name + "_share"] =
                v.subsystem_ms[i] / v.frame_ms;
        state.counters[v.name + "_people_cars_of_60hz"] =
            (v.subsystem_ms[0] + v.subsystem_ms[1]) / (1000.0 / 60.0);
    }
    Runs.push_back({c, r});
}

// The walkers' cost in one game: the street by day at 640 x 480 on one drawing thread with 0,
// then 100, 200 and 400 walkers (added between the measurements), no cars.
void Crowd_Growth(benchmark::State& state) {
    Run_Config c;
    c.day_street_only = true;
    c.walker_steps = {0, 100, 200, 400};
    Run_Result r;
    for (auto _ : state)
        r = Play(c, false);
    state.SetLabel("640x480, 1 thread, 0 to 400 walkers, street by day");
    if (!r.failure.empty()) {
        state.SkipWithError(r.failure.c_str());
        return;
    }
    for (const View_Result& v : r.views)
        state.counters["cpu_ms_" + std::to_string(v.walkers)] = v.cpu_median_ms;
    Runs.push_back({c, r});
}

void Start_Up(benchmark::State& state) {
    std::vector<double> seconds;
    for (auto _ : state) {
        const Run_Result r = Play(Run_Config(), true);
        if (!r.failure.empty() || r.start_up_seconds <= 0) {
            state.SkipWithError(r.failure.empty() ? "no frame was presented" : r.failure.c_str());
            return;
        }
        seconds.push_back(r.start_up_seconds);
    }
    std::printf("start-up, each game of the process in turn:");
    for (double t : seconds)
        std::printf(" %.3f", t);
    std::printf(" s\n");
    std::sort(seconds.begin(), seconds.end());
    state.counters["start_to_first_frame_s"] = seconds[seconds.size() / 2];
    state.counters["min_s"] = seconds.front();
    state.counters["max_s"] = seconds.back();
    Run_Result r;
    r.start_up_seconds = seconds[seconds.size() / 2];
    Run_Config c;
    c.width = 0; // marks the start-up in the summary
    Runs.push_back({c, r});
}

// ---- the replays --------------------------------------------------------------------------

// A vertex of a recorded draw: position, colours and the coordinates of the state's pair.
struct Vertex_View {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
Vertex_View Vertex_At(const Recorded_Command& c, int i, int pair) {
    const uint8_t* p = c.vertices.data() + size_t(i) * size_t(gpu::Vertex_Stride(c.format));
    Vertex_View v;
    std::memcpy(&v, p, 24);
    v.u = v.v = 0;
    if (pair < gpu::Vertex_Coordinate_Pairs(c.format)) {
        std::memcpy(&v.u, p + 24 + 8 * pair, 4);
        std::memcpy(&v.v, p + 28 + 8 * pair, 4);
    }
    return v;
}
// The vertex indices of a draw's triangles, in order (those the device would skip for a bad
// index left out).
std::vector<int> Triangle_Corners(const Recorded_Command& c) {
    std::vector<int> order;
    const int n = c.indices.empty() ? c.vertex_count : int(c.indices.size());
    auto at = [&](int k) { return c.indices.empty() ? k : int(c.indices[size_t(k)]); };
    auto add = [&](int a, int b, int d) {
        if (std::max({a, b, d}) < c.vertex_count)
            order.insert(order.end(), {a, b, d});
    };
    if (c.primitive == gpu::Primitive::Triangle_List)
        for (int k = 0; k + 2 < n; k += 3)
            add(at(k), at(k + 1), at(k + 2));
    else
        for (int k = 1; k + 1 < n; ++k)
            add(at(0), at(k), at(k + 1));
    return order;
}

// Our rasteriser on a frame: a device of the frame's configuration with its textures.
struct Ours {
    std::unique_ptr<gpu::Device> device;
    std::vector<gpu::Texture*> textures;
    Ours(const Recorded_Frame& f, int threads) {
        gpu::Device_Config config = f.config;
        config.threads = threads;
        device = gpu::Create_Software_Device(config);
        for (const Recorded_Texture& t : f.textures) {
            gpu::Texture* made = device->Create_Texture(t.format, t.width, t.height, t.levels);
            for (int l = 0; made && l < t.levels; ++l) {
                gpu::Lock_Info lock;
                if (!device->Lock_Texture(made, l, &lock))
                    continue;
                const std::vector<uint16_t>& texels = t.texels[size_t(l)];
                for (int y = 0; y < lock.height; ++y)
                    if (texels.size() >= size_t(y + 1) * size_t(lock.width))
                        std::memcpy(
                            static_cast<uint8_t*>(lock.pixels) + size_t(y) * size_t(lock.pitch),
                            texels.data() + size_t(y) * size_t(lock.width), size_t(lock.width) * 2);
                device->Unlock_Texture(made, l);
            }
            textures.push_back(made);
        }
    }
    void Draw(const Recorded_Frame& f) {
        for (const Recorded_Command& c : f.commands) {
            switch (c.kind) {
            case Recorded_Command::CLEAR:
                device->Clear(c.clear_flags, c.clear_color, c.clear_z);
                break;
            case Recorded_Command::STATE: {
                gpu::Render_State s = c.state;
                s.texture = c.texture >= 0 ? textures[size_t(c.texture)] : nullptr;
                device->Set_State(s);
                break;
            }
            case Recorded_Command::DRAW:
                if (c.indices.empty())
                    device->Draw(c.primitive, c.format, c.vertices.data(), c.vertex_count);
                else
                    device->Draw_Indexed(c.primitive, c.format, c.vertices.data(), c.vertex_count,
                                         c.indices.data(), int(c.indices.size()));
                break;
            }
        }
        device->Present();
    }
};

// A vertex of the OpenGL replay: clip position (x w, y w, z w, w) with w = 1 / rhw (1 for a
// state without perspective), colour bytes red, green, blue, alpha, the specular colour the
// same way, texture coordinates.
struct Gl_Vertex {
    float x, y, z, w;
    uint8_t r, g, b, a;
    uint8_t sr, sg, sb, sa;
    float u, v;
};

// The frame for OpenGL: its textures, its draws as triangle lists in one vertex array, and the
// state each draw is made in.
struct Gl_Frame {
    struct Draw {
        int state; // index into states
        GLint first;
        GLsizei count;
    };
    std::vector<Gl_Vertex> vertices;
    std::vector<gpu::Render_State> states; // texture as an index (see texture_of)
    std::vector<int> texture_of;           // per state: frame texture index or -1
    std::vector<Recorded_Command> clears;
    std::vector<std::pair<bool, size_t>> order; // (clear?, index) in command order
    std::vector<Draw> draws;
    std::vector<GLuint> textures;
    GLuint white = 0;
};

Gl_Frame Make_Gl_Frame(const Recorded_Frame& f) {
    Gl_Frame g;
    const float hw = float(f.config.width) * 0.5f, hh = float(f.config.height) * 0.5f;
    int state = -1;
    for (const Recorded_Command& c : f.commands) {
        if (c.kind == Recorded_Command::CLEAR) {
            g.order.push_back({true, g.clears.size()});
            g.clears.push_back(c);
        } else if (c.kind == Recorded_Command::STATE) {
            state = int(g.states.size());
            g.states.push_back(c.state);
            g.texture_of.push_back(c.texture);
        } else if (state >= 0) {
            const gpu::Render_State& st = g.states[size_t(state)];
            const GLint first = GLint(g.vertices.size());
            for (int i : Triangle_Corners(c)) {
                const Vertex_View v = Vertex_At(c, i, st.coordinate_index);
                const float w = st.perspective && v.rhw > 0 ? 1.0f / v.rhw : 1.0f;
                Gl_Vertex o;
                o.x = (v.x / hw - 1.0f) * w;
                o.y = (1.0f - v.y / hh) * w;
                o.z = (2.0f * v.z - 1.0f) * w;
                o.w = w;
                o.r = uint8_t(v.diffuse >> 16), o.g = uint8_t(v.diffuse >> 8);
                o.b = uint8_t(v.diffuse), o.a = uint8_t(v.diffuse >> 24);
                o.sr = uint8_t(v.specular >> 16), o.sg = uint8_t(v.specular >> 8);
                o.sb = uint8_t(v.specular), o.sa = 0;
                o.u = v.u, o.v = v.v;
                g.vertices.push_back(o);
            }
            const GLsizei count = GLsizei(g.vertices.size()) - first;
            if (count > 0) {
                g.order.push_back({false, g.draws.size()});
                g.draws.push_back({state, first, count});
            }
        }
    }
    return g;
}

GLenum Gl_Blend(gpu::Blend b) {
    switch (b) {
    case gpu::Blend::Zero:
        return GL_ZERO;
    case gpu::Blend::One:
        return GL_ONE;
    case gpu::Blend::Src_Color:
        return GL_SRC_COLOR;
    case gpu::Blend::Inv_Src_Color:
        return GL_ONE_MINUS_SRC_COLOR;
    case gpu::Blend::Src_Alpha:
        return GL_SRC_ALPHA;
    case gpu::Blend::Inv_Src_Alpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case gpu::Blend::Dest_Color:
        return GL_DST_COLOR;
    }
    return GL_ONE;
}
GLenum Gl_Compare(gpu::Compare c) {
    return c == gpu::Compare::Always       ? GL_ALWAYS
           : c == gpu::Compare::Less_Equal ? GL_LEQUAL
                                           : GL_NOTEQUAL;
}
GLenum Gl_Source(gpu::Texture_Arg a) {
    return a == gpu::Texture_Arg::Texture   ? GL_TEXTURE
           : a == gpu::Texture_Arg::Diffuse ? GL_PRIMARY_COLOR
                                            : GL_CONSTANT;
}
GLenum Gl_Address(gpu::Address a) {
    return a == gpu::Address::Wrap    ? GL_REPEAT
           : a == gpu::Address::Clamp ? GL_CLAMP_TO_EDGE
                                      : GL_MIRRORED_REPEAT;
}

// The texture environment of one half (colour or alpha) of the stage, in GL_COMBINE terms.
void Gl_Combine(const bench_gl::Gl& gl, bool alpha, gpu::Texture_Op op, gpu::Texture_Arg a1,
                gpu::Texture_Arg a2) {
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum source[3] = {GLenum(alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB),
                              GLenum(alpha ? GL_SOURCE1_ALPHA : GL_SOURCE1_RGB),
                              GLenum(alpha ? GL_SOURCE2_ALPHA : GL_SOURCE2_RGB)};
    const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    GLenum mode = GL_MODULATE;
    gpu::Texture_Arg first = a1;
    switch (op) {
    case gpu::Texture_Op::Select_Arg1:
        mode = GL_REPLACE;
        break;
    case gpu::Texture_Op::Select_Arg2:
        mode = GL_REPLACE;
        first = a2;
        break;
    case gpu::Texture_Op::Modulate:
    case gpu::Texture_Op::Modulate_2x:
        mode = GL_MODULATE;
        break;
    case gpu::Texture_Op::Add:
        mode = GL_ADD;
        break;
    case gpu::Texture_Op::Blend_Diffuse_Alpha:
        mode = GL_INTERPOLATE;
        break;
    }
    gl.TexEnvi(GL_TEXTURE_ENV, combine, GLint(mode));
    gl.TexEnvi(GL_TEXTURE_ENV, source[0], GLint(Gl_Source(first)));
    gl.TexEnvi(GL_TEXTURE_ENV, source[1], GLint(Gl_Source(a2)));
    gl.TexEnvi(GL_TEXTURE_ENV, source[2], GL_PRIMARY_COLOR);
    gl.TexEnvi(GL_TEXTURE_ENV, alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB, GL_SRC_ALPHA);
    gl.TexEnvf(GL_TEXTURE_ENV, scale, op == gpu::Texture_Op::Modulate_2x ? 2.0f : 1.0f);
}

// OpenGL on a frame: its textures uploaded, then each draw in its state.
struct Llvmpipe {
    const bench_gl::Gl& gl;
    Gl_Frame frame;
    Llvmpipe(const bench_gl::Gl& gl, const Recorded_Frame& f) : gl(gl), frame(Make_Gl_Frame(f)) {
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
        for (const Recorded_Texture& t : f.textures) {
            GLuint id = 0;
            gl.GenTextures(1, &id);
            gl.BindTexture(GL_TEXTURE_2D, id);
            for (int l = 0; l < t.levels; ++l) {
                const int w = std::max(1, t.width >> l), h = std::max(1, t.height >> l);
                std::vector<uint16_t> texels = t.texels[size_t(l)];
                texels.resize(size_t(w) * size_t(h));
                if (t.format == gpu::Pixel_Format::RGB565)
                    gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGB, w, h, 0, GL_RGB,
                                  GL_UNSIGNED_SHORT_5_6_5, texels.data());
                else
                    gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA, w, h, 0, GL_BGRA,
                                  t.format == gpu::Pixel_Format::ARGB1555
                                      ? GL_UNSIGNED_SHORT_1_5_5_5_REV
                                      : GL_UNSIGNED_SHORT_4_4_4_4_REV,
                                  texels.data());
            }
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(0, t.levels - 1));
            frame.textures.push_back(id);
        }
        // A stage without a texture reads opaque white.
        const uint16_t white = 0xFFFF;
        gl.GenTextures(1, &frame.white);
        gl.BindTexture(GL_TEXTURE_2D, frame.white);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV,
                      &white);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    ~Llvmpipe() {
        gl.DeleteTextures(GLsizei(frame.textures.size()), frame.textures.data());
        gl.DeleteTextures(1, &frame.white);
    }
    void Apply(int index) {
        const gpu::Render_State& s = frame.states[size_t(index)];
        const int t = frame.texture_of[size_t(index)];
        if (s.depth_test) {
            gl.Enable(GL_DEPTH_TEST);
            gl.DepthFunc(Gl_Compare(s.depth_compare));
            gl.DepthMask(s.depth_write ? GL_TRUE : GL_FALSE);
        } else {
            gl.Disable(GL_DEPTH_TEST);
        }
        if (s.alpha_test) {
            gl.Enable(GL_ALPHA_TEST);
            gl.AlphaFunc(Gl_Compare(s.alpha_compare), float(s.alpha_reference) / 255.0f);
        } else {
            gl.Disable(GL_ALPHA_TEST);
        }
        if (s.blend) {
            gl.Enable(GL_BLEND);
            gl.BlendFunc(Gl_Blend(s.blend_source), Gl_Blend(s.blend_dest));
        } else {
            gl.Disable(GL_BLEND);
        }
        if (s.specular)
            gl.Enable(GL_COLOR_SUM);
        else
            gl.Disable(GL_COLOR_SUM);
        gl.PolygonMode(GL_FRONT_AND_BACK, s.fill == gpu::Fill_Mode::Wireframe ? GL_LINE : GL_FILL);
        gl.BindTexture(GL_TEXTURE_2D, t >= 0 ? frame.textures[size_t(t)] : frame.white);
        const bool mip = s.mip_filter == gpu::Mip_Filter::Point && t >= 0;
        const bool linear = s.filter == gpu::Filter::Linear;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                         mip ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                             : (linear ? GL_LINEAR : GL_NEAREST));
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(Gl_Address(s.address_u)));
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(Gl_Address(s.address_v)));
        if (!mip)
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        Gl_Combine(gl, false, s.color_op, s.color_arg1, s.color_arg2);
        Gl_Combine(gl, true, s.alpha_op, s.alpha_arg1, s.alpha_arg2);
        const uint32_t f = s.texture_factor;
        const float factor[4] = {float((f >> 16) & 255) / 255.0f, float((f >> 8) & 255) / 255.0f,
                                 float(f & 255) / 255.0f, float(f >> 24) / 255.0f};
        gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
    }
    // Draws the frame; returns the samples that passed (an occlusion query over the frame).
    GLuint Draw(GLuint query) {
        gl.Enable(GL_TEXTURE_2D);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_COLOR_ARRAY);
        gl.EnableClientState(GL_SECONDARY_COLOR_ARRAY);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        if (!frame.vertices.empty()) {
            gl.VertexPointer(4, GL_FLOAT, sizeof(Gl_Vertex), &frame.vertices[0].x);
            gl.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Gl_Vertex), &frame.vertices[0].r);
            gl.SecondaryColorPointer(3, GL_UNSIGNED_BYTE, sizeof(Gl_Vertex), &frame.vertices[0].sr);
            gl.TexCoordPointer(2, GL_FLOAT, sizeof(Gl_Vertex), &frame.vertices[0].u);
        }
        gl.BeginQuery(GL_SAMPLES_PASSED, query);
        int applied = -1;
        for (const auto& [is_clear, i] : frame.order) {
            if (is_clear) {
                const Recorded_Command& c = frame.clears[i];
                GLbitfield bits = 0;
                if (c.clear_flags & gpu::CLEAR_COLOR) {
                    const uint32_t v = c.clear_color;
                    gl.ClearColor(float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f,
                                  float(v & 255) / 255.0f, 0);
                    bits |= GL_COLOR_BUFFER_BIT;
                }
                if (c.clear_flags & gpu::CLEAR_DEPTH) {
                    gl.ClearDepth(c.clear_z);
                    gl.DepthMask(GL_TRUE);
                    bits |= GL_DEPTH_BUFFER_BIT;
                    applied = -1; // the depth mask is the state's again at the next draw
                }
                gl.Clear(bits);
                continue;
            }
            const Gl_Frame::Draw& d = frame.draws[i];
            if (d.state != applied) {
                Apply(d.state);
                applied = d.state;
            }
            gl.DrawArrays(GL_TRIANGLES, d.first, d.count);
        }
        gl.EndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        gl.GetQueryObjectuiv(query, GL_QUERY_RESULT, &samples); // waits for the frame
        gl.Finish();
        return samples;
    }
};

// Seconds per pass over all the recorded frames (median of the passes), and the pixels (or
// samples) a pass writes.
struct Replay_Result {
    double seconds = 0;
    double pixels = 0;
    std::string label;
};
std::map<std::string, Replay_Result> Replays;

const int REPLAY_PASSES = Env_Int("BENCH_FRAME_PASSES", 15);

// The states of the recorded frames by what they cost on our rasteriser (one thread, each draw
// timed apart): per state (the blend, the stage's operations and arguments, texture or none,
// filter, specular), the draws, pixels, pixels of the generic paths and milliseconds over all
// the frames, the most expensive first.
void Print_State_Costs() {
    struct Cost {
        int draws = 0;
        uint64_t pixels = 0, generic = 0;
        double seconds = 0;
    };
    std::map<std::string, Cost> costs;
    for (const Recorded_Frame& f : Recorded_Frames) {
        Ours ours(f, 1);
        std::string key = "none";
        for (const Recorded_Command& c : f.commands) {
            if (c.kind == Recorded_Command::STATE) {
                const gpu::Render_State& s = c.state;
                char text[160];
                std::snprintf(text, sizeof text,
                              "blend %d:%d/%d colour %d(%d,%d) alpha %d(%d,%d) tex %s %s%s%s%s",
                              int(s.blend), int(s.blend_source), int(s.blend_dest), int(s.color_op),
                              int(s.color_arg1), int(s.color_arg2), int(s.alpha_op),
                              int(s.alpha_arg1), int(s.alpha_arg2), c.texture < 0 ? "-" : "T",
                              s.filter == gpu::Filter::Linear ? "linear" : "point",
                              s.specular ? " specular" : "", s.alpha_test ? " alpha-test" : "",
                              s.depth_test ? "" : " no-depth");
                key = text;
                gpu::Render_State applied = s;
                applied.texture = c.texture >= 0 ? ours.textures[size_t(c.texture)] : nullptr;
                ours.device->Set_State(applied);
                continue;
            }
            const gpu::Device_Statistics before = ours.device->Statistics();
            const Clock::time_point t0 = Clock::now();
            if (c.kind == Recorded_Command::CLEAR) {
                ours.device->Clear(c.clear_flags, c.clear_color, c.clear_z);
            } else if (c.indices.empty()) {
                ours.device->Draw(c.primitive, c.format, c.vertices.data(), c.vertex_count);
            } else {
                ours.device->Draw_Indexed(c.primitive, c.format, c.vertices.data(), c.vertex_count,
                                          c.indices.data(), int(c.indices.size()));
            }
            const double seconds = Seconds_Since(t0);
            const gpu::Device_Statistics& after = ours.device->Statistics();
            Cost& cost = costs[c.kind == Recorded_Command::CLEAR ? "clear" : key];
            ++cost.draws;
            cost.seconds += seconds;
            cost.pixels += after.pixels - before.pixels;
            cost.generic += Generic_Pixels(after) - Generic_Pixels(before);
        }
    }
    std::vector<std::pair<std::string, Cost>> sorted(costs.begin(), costs.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second.seconds > b.second.seconds; });
    std::printf("\nstates of the %zu recorded frames on our rasteriser, one thread:\n%9s %6s %10s "
                "%10s  state\n",
                Recorded_Frames.size(), "ms", "draws", "pixels", "generic");
    for (const auto& [key, c] : sorted)
        std::printf("%9.3f %6d %10llu %10llu  %s\n", c.seconds * 1e3, c.draws,
                    static_cast<unsigned long long>(c.pixels),
                    static_cast<unsigned long long>(c.generic), key.c_str());
}

// The colour buffer of a device as a binary PPM file.
void Write_Picture(gpu::Device& device, const std::string& path) {
    gpu::Lock_Info lock;
    if (!device.Lock_Color(&lock))
        return;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << lock.width << " " << lock.height << "\n255\n";
    for (int y = 0; y < lock.height; ++y)
        for (int x = 0; x < lock.width; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(lock.pixels) + size_t(y) * lock.pitch;
            uint32_t c = 0;
            if (device.Color_Format() == gpu::Pixel_Format::XRGB8888) {
                std::memcpy(&c, p + 4 * x, 4);
            } else {
                uint16_t q;
                std::memcpy(&q, p + 2 * x, 2);
                c = uint32_t(q >> 11) << 19 | uint32_t((q >> 5) & 63) << 10 | uint32_t(q & 31) << 3;
            }
            const char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
            out.write(rgb, 3);
        }
    device.Unlock_Color();
}

void Replay_Ours(benchmark::State& state) {
    const int threads = state.range(0) > 0 ? int(state.range(0)) : All_Threads();
    if (Recorded_Frames.empty()) {
        state.SkipWithError("no recorded frames (the 640 x 480 runs of every view record them)");
        return;
    }
    std::vector<std::unique_ptr<Ours>> devices;
    for (const Recorded_Frame& f : Recorded_Frames)
        devices.push_back(std::make_unique<Ours>(f, threads));
    std::vector<double> passes;
    double pixels = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < REPLAY_PASSES; ++pass) {
            const Clock::time_point t0 = Clock::now();
            for (size_t i = 0; i < devices.size(); ++i)
                devices[i]->Draw(Recorded_Frames[i]);
            passes.push_back(Seconds_Since(t0));
        }
    }
    // BENCH_FRAME_PICTURES names a folder for the replayed frames as binary PPM files.
    if (const char* folder = std::getenv("BENCH_FRAME_PICTURES"))
        for (size_t i = 0; i < devices.size(); ++i)
            Write_Picture(*devices[i]->device, std::string(folder) + "/" + std::to_string(i) + "_" +
                                                   Recorded_Frames[i].name + ".ppm");
    pixels = 0;
    for (auto& d : devices) {
        pixels += double(d->device->Statistics().pixels);
        d->device->Reset_Statistics();
    }
    Replay_Result r;
    r.seconds = Median(passes);
    r.pixels = pixels / double(passes.size());
    state.counters["pass_ms"] = r.seconds * 1e3;
    state.counters["frames"] = double(Recorded_Frames.size());
    state.SetLabel(std::to_string(threads) + " threads");
    Replays["ours " + std::to_string(threads)] = r;
}

void Replay_Llvmpipe(benchmark::State& state) {
    const int threads = state.range(0) > 0 ? int(state.range(0)) : All_Threads();
    if (Recorded_Frames.empty()) {
        state.SkipWithError("no recorded frames");
        return;
    }
    const gpu::Device_Config& config = Recorded_Frames.front().config;
    bench_gl::Context context(config.width, config.height, threads);
    if (!context.Ok()) {
        state.SkipWithError(context.Error().c_str());
        return;
    }
    const bench_gl::Gl& gl = context.gl;
    gl.Viewport(0, 0, config.width, config.height);
    std::vector<std::unique_ptr<Llvmpipe>> frames;
    for (const Recorded_Frame& f : Recorded_Frames)
        frames.push_back(std::make_unique<Llvmpipe>(gl, f));
    GLuint query = 0;
    gl.GenQueries(1, &query);
    std::vector<double> passes;
    double samples = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < REPLAY_PASSES; ++pass) {
            const Clock::time_point t0 = Clock::now();
            for (auto& f : frames)
                samples += f->Draw(query);
            passes.push_back(Seconds_Since(t0));
        }
    }
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("OpenGL reported an error");
    frames.clear();
    Replay_Result r;
    r.seconds = Median(passes);
    r.pixels = samples / double(passes.size());
    r.label = context.Renderer();
    state.counters["pass_ms"] = r.seconds * 1e3;
    state.SetLabel(r.label + ", " + std::to_string(threads) + " threads");
    Replays["llvmpipe " + std::to_string(threads)] = r;
}

// ---- the summary --------------------------------------------------------------------------

const View_Result* Find_View(const Run_Result& r, const std::string& name) {
    for (const View_Result& v : r.views)
        if (v.name == name)
            return &v;
    return nullptr;
}

void Frame_Summary(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Runs.size());
    std::printf("\n%-44s %-13s %8s %8s %8s %8s %8s %8s %7s %9s %9s %7s\n", "run", "view", "frame",
                "median", "cpu", "execute", "draw", "present", "share", "triangles", "pixels",
                "generic");
    // Walkers -> the main thread's processor time of the frame and the engine's execute time
    // (ms), from the crowd's run.
    std::map<int, double> crowd_cpu_ms, crowd_execute_ms;
    for (const auto& [c, r] : Runs) {
        if (c.width == 0) {
            std::printf("start-up: Run_Program to the end of the game's first frame %.3f s\n",
                        r.start_up_seconds);
            state.counters["start_up_s"] = r.start_up_seconds;
            continue;
        }
        for (const View_Result& v : r.views) {
            char generic[16] = "-"; // a device that does not count them
            if (COUNTS_GENERIC && v.pixels > 0)
                std::snprintf(generic, sizeof generic, "%.1f%%",
                              100.0 * v.generic_pixels / v.pixels);
            Run_Config shown = c;
            shown.walkers = v.walkers;
            std::printf("%-44s %-13s %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %6.1f%% %9.0f %9.0f %7s\n",
                        Run_Label(shown).c_str(), v.name.c_str(), v.frame_ms, v.frame_median_ms,
                        v.cpu_median_ms, v.execute_ms, v.draw_ms, v.present_ms,
                        100.0 * v.present_ms / v.frame_ms, v.triangles, v.pixels, generic);
            if (!c.walker_steps.empty()) {
                crowd_cpu_ms[v.walkers] = v.cpu_median_ms;
                crowd_execute_ms[v.walkers] = v.execute_ms;
            }
        }
    }
    // Presenting's share of the one-thread frame, street by day and night.
    for (const auto& [c, r] : Runs)
        if (c.width > 0 && c.threads == 1 && c.walkers == 0 && !c.day_street_only)
            for (const char* name : {"street_day", "street_night"})
                if (const View_Result* v = Find_View(r, name)) {
                    const std::string key =
                        std::string("present_share_") + name + "_" + std::to_string(c.width);
                    state.counters[key] = v->present_ms / v->frame_ms;
                    state
                        .counters[std::string("frame_ms_") + name + "_" + std::to_string(c.width)] =
                        v->frame_median_ms;
                }
    // The walkers' cost: the frame's processor time over the empty city's, and the engine's
    // execute time over the empty city's (the walkers' own work, without what the view happens
    // to show of them), per walker, and the growth of each from 100 to 400 walkers.
    auto growth = [&](std::map<int, double>& ms, const char* what, const char* key) {
        if (!ms.count(0))
            return;
        const double empty = ms[0];
        std::printf("walkers (640x480, 1 thread, street by day), %s: empty city %.3f ms\n", what,
                    empty);
        for (int n : {100, 200, 400})
            if (ms.count(n))
                std::printf("  %3d walkers: %.3f ms, %.4f ms per walker\n", n, ms[n],
                            (ms[n] - empty) / n);
        if (ms.count(100) && ms.count(400) && ms[100] > empty) {
            const double exponent = std::log((ms[400] - empty) / (ms[100] - empty)) / std::log(4.0);
            std::printf("  growth exponent, 100 to 400 walkers: %.3f\n", exponent);
            state.counters[key] = exponent;
        }
    };
    growth(crowd_cpu_ms, "frame", "walker_growth_exponent_frame");
    growth(crowd_execute_ms, "engine execute", "walker_growth_exponent_execute");
    // Ours against llvmpipe on the recorded frames.
    const std::string all = std::to_string(All_Threads());
    auto ratio = [&](const char* key, const std::string& gl, const std::string& ours) {
        if (Replays.count(gl) && Replays.count(ours) && Replays[ours].seconds > 0) {
            const double value = Replays[gl].seconds / Replays[ours].seconds;
            std::printf("%s: llvmpipe %.3f ms, ours %.3f ms per pass of %zu frames (pixels %.0f / "
                        "%.0f): %.2fx\n",
                        key, Replays[gl].seconds * 1e3, Replays[ours].seconds * 1e3,
                        Recorded_Frames.size(), Replays[gl].pixels, Replays[ours].pixels, value);
            state.counters[key] = value;
        }
    };
    if (!Recorded_Frames.empty())
        Print_State_Costs();
    ratio("llvmpipe_1_over_ours_1", "llvmpipe 1", "ours 1");
    ratio("llvmpipe_all_over_ours_all", "llvmpipe " + all, "ours " + all);
    std::fflush(stdout);
}

} // namespace

// Real time throughout: the game and llvmpipe draw on threads of their own.
BENCHMARK(Start_Up)
    ->Iterations(Env_Int("BENCH_FRAME_START_UPS", 5))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Game_Frames)
    ->ArgNames({"width", "threads", "walkers", "cars", "day_only"})
    ->Args({640, 1, 0, 0, 0})
    ->Args({640, 1, 300, 100, 0})
    ->Args({640, 0, 0, 0, 0})
    ->Args({640, 0, 300, 100, 0})
    ->Args({1280, 1, 0, 0, 0})
    ->Args({1280, 1, 300, 100, 0})
    ->Args({1280, 0, 0, 0, 0})
    ->Args({1280, 0, 300, 100, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Crowd_Growth)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Replay_Ours)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime();
BENCHMARK(Replay_Llvmpipe)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime();
BENCHMARK(Frame_Summary)->Iterations(1);
