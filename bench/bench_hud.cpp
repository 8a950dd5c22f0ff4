// The HUD's whole frame: the panels on foot, in a car with 50 people on the radar, and the map
// drawn into a full-screen external viewport at zoom 0.3 (the map window's view). The render
// device is the base device, which takes the draw calls and draws nothing, so the numbers are
// the display's own work (a render-state apply per glyph included); counter draws_per_frame.
#include "core/memory.h"
#include "core/settings.h"
#include "hud/overhead.h"
#include "kernel/base_server.h"
#include "render/render_device.h"
#include "render/texture_manager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

class Counting_Device : public RenderDevice {
  public:
    void Draw_Rect_2D(const float*, float, const float*) override { ++draws; }
    void Draw_Polygon_2D(const Screen_Vertex_2D*, int) override { ++draws; }
    int64_t draws = 0;
};

struct Hud_Bench {
    Base_server kernel{"bench"};
    TextureManager textures{"Data\\Textures\\"};
    Counting_Device device;
    std::unique_ptr<COverhead> hud;
    Hud_Bench() {
        Set_Current_Kernel(&kernel);
        Render_Device = &device;
        Settings().DrawOverhead = 1;
        hud = std::make_unique<COverhead>(&textures);
        hud->radar_from_world = false;
        Image image;
        image.width = 1024, image.height = 512;
        image.pixels = static_cast<uint32_t*>(Memory_New_Zeroed(4u * 1024 * 512));
        image.pixels16 = static_cast<uint16_t*>(Memory_New_Zeroed(2u * 1024 * 512));
        hud->Set_Map_Image(std::move(image));
        hud->SetTimer(125.0f);
    }
    ~Hud_Bench() {
        hud.reset();
        Render_Device = nullptr;
        Set_Current_Kernel(nullptr);
    }
};

Hud_Player_Values Player() {
    Hud_Player_Values p;
    p.has_hit_points = true, p.hit_points = 87;
    p.has_weapon = p.uses_ammo = true;
    p.cartridges = 7, p.capacity = 12, p.clips = 3, p.rounds = 43;
    p.has_helmet = true, p.helmet_hp = 60, p.helmet_max = 100;
    p.has_armour = true, p.armour_hp = 90, p.armour_max = 100;
    p.has_item_line = true, p.item_count = 4, p.selected_count = 2;
    return p;
}

void Frame(benchmark::State& state, bool car, int people, bool map) {
    Hud_Bench b;
    Hud_Car_Values car_values;
    car_values.forward_speed = 13.9f, car_values.drive_speed = 50;
    car_values.gear_low = 40, car_values.gear_high = 70, car_values.gear_letter[0] = '3';
    b.hud->show_car = car ? 1 : 0;
    for (int i = 0; i < people; ++i)
        b.hud->radar_dots.push_back({std::cos(float(i)) * 40, std::sin(float(i)) * 40, float(i),
                                     255, 255, 255, i % 5 == 0});
    if (map) {
        b.hud->map_mode = MAP_MODE_EXTERNAL;
        b.hud->external_viewport[2] = 640, b.hud->external_viewport[3] = 480;
        b.hud->zoom = 0.3f;
    }
    const Hud_Player_Values player = Player();
    int64_t frames = 0;
    for (auto _ : state) {
        b.hud->Execute(1.0f / 60);
        if (!map)
            b.hud->Draw_Panels(car ? &car_values : nullptr, &player);
        b.hud->DrawMap();
        ++frames;
    }
    state.counters["draws_per_frame"] = frames ? double(b.device.draws) / double(frames) : 0;
}

void BM_Hud_On_Foot(benchmark::State& state) {
    Frame(state, false, 0, false);
}
void BM_Hud_In_Car_50_People(benchmark::State& state) {
    Frame(state, true, 50, false);
}
void BM_Map_Window_Zoom_0_3(benchmark::State& state) {
    Frame(state, false, 0, true);
}

} // namespace

BENCHMARK(BM_Hud_On_Foot);
BENCHMARK(BM_Hud_In_Car_50_People);
BENCHMARK(BM_Map_Window_Zoom_0_3);
