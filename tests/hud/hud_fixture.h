// Shared fixture of the HUD tests: a kernel, the screen size of the settings, a texture
// manager over a temporary data root holding the HUD's textures, and a render device that
// records every 2D draw call as a text line.
#pragma once

#include "core/memory.h"
#include "core/settings.h"
#include "hud/overhead.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "support/test_support.h"
#include "writers/texture_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace hud_test {

// Every 2D draw as one line: the kind, the stage-0 texture, the alpha, the texture rectangle
// and the screen rectangle or the polygon's vertices.
class Recording_Device : public RenderDevice {
  public:
    void Draw_Rect_2D(const float* r, float, const float*) override {
        char line[256];
        const Render_State_Record& s = Current_State();
        std::snprintf(line, sizeof line,
                      "rect %s a=%.3f uv=(%.3f %.3f %.3f %.3f) xy=(%g %g %g %g)\n", Name(s),
                      s.alpha, s.u0, s.v0, s.u1, s.v1, r[0], r[1], r[2], r[3]);
        log += line;
    }
    void Draw_Polygon_2D(const Screen_Vertex_2D* v, int count) override {
        char line[128];
        const Render_State_Record& s = Current_State();
        std::snprintf(line, sizeof line, "poly %s a=%.3f n=%d", Name(s), s.alpha, count);
        log += line;
        for (int i = 0; i < count; ++i) {
            std::snprintf(line, sizeof line, " (%.2f %.2f %.2f %.2f rgb %g %g %g)", v[i].x, v[i].y,
                          v[i].u, v[i].v, v[i].red, v[i].green, v[i].blue);
            log += line;
        }
        log += "\n";
    }
    void Draw_Text(int x, int y, const char* text, bool, const float*) override {
        log += "text " + std::to_string(x) + " " + std::to_string(y) + " " + text + "\n";
    }
    static const char* Name(const Render_State_Record& s) {
        return s.texture0 ? s.texture0->Name().Text() : "none";
    }
    std::string log;
};

// An input message as the input manager sends it (kind INPUT_KIND_DIGITAL_ACTION or
// INPUT_KIND_ANALOG_ACTION) handed to one receiver; its answer.
inline bool Send_Input(ExecuteObject& to, uint32_t kind, int32_t action, bool release,
                       float amount = 1.0f) {
    uint8_t payload[16];
    const Message_Arg args[] = {Message_Arg(action | (release ? INPUT_RELEASE_BIT : 0)),
                                Message_Arg(amount)};
    Pack_Message_Into(payload, sizeof payload, "df", args, 2);
    return to.Message(MESSAGE_CHANNEL_INPUT, kind, 0, payload);
}

// A blank map image of the engine's allocation (the HUD frees it).
inline Image Blank_Image(int w, int h) {
    Image image;
    image.width = w, image.height = h;
    image.pixels = static_cast<uint32_t*>(Memory_New_Zeroed(sizeof(uint32_t) * size_t(w) * h));
    image.pixels16 = static_cast<uint16_t*>(Memory_New_Zeroed(sizeof(uint16_t) * size_t(w) * h));
    return image;
}

inline uint16_t Grey(int, int x, int y) {
    return uint16_t((x ^ y) & 0x1F);
}

class Hud_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_kernel = Current_Kernel();
        Set_Current_Kernel(&kernel);
        saved_width = Settings().ScreenWidth;
        saved_height = Settings().ScreenHeight;
        saved_draw = Settings().DrawOverhead;
        saved_map_file = Settings().MapFile;
        Settings().DrawOverhead = 1;
        Settings().MapFile.Assign_Text("Data\\Images\\no-map.tga");
        Screen(640, 480);
        // The HUD's textures at their sizes in the demo.
        const struct {
            const char* name;
            int w, h;
        } files[] = {
            {"Speed-taho.mt", 256, 128}, {"Status.mt", 128, 64},         {"Helmet1.mt", 128, 64},
            {"Armor1.mt", 128, 64},      {"map.mt", 128, 128},           {"curs.mt", 64, 64},
            {"MapCirc.mt", 16, 16},      {"under_water.mt", 128, 64},    {"damage.mt", 64, 64},
            {"Binoculars.mt", 64, 64},   {"Telescopic-sight.mt", 64, 64}};
        for (const auto& f : files)
            root.Write_File(std::string("Data/Textures/") + f.name,
                            writers::Mt_File_Bytes(writers::Make_Mt_Texture(f.w, f.h, 1, 0, Grey)));
        textures = std::make_unique<TextureManager>("Data\\Textures\\");
        previous_device = Render_Device;
        Render_Device = &device;
        hud = std::make_unique<COverhead>(textures.get());
        hud->radar_from_world = false;
    }
    void TearDown() override {
        hud.reset();
        Render_Device = previous_device;
        textures.reset();
        Settings().ScreenWidth = saved_width;
        Settings().ScreenHeight = saved_height;
        Settings().DrawOverhead = saved_draw;
        Settings().MapFile = saved_map_file;
        Set_Current_Kernel(previous_kernel);
    }
    static void Screen(int w, int h) {
        Settings().ScreenWidth = w;
        Settings().ScreenHeight = h;
    }

    test::Temp_Data_Root root;
    Base_server kernel{"kernel"};
    Base_server* previous_kernel = nullptr;
    RenderDevice* previous_device = nullptr;
    std::unique_ptr<TextureManager> textures;
    Recording_Device device;
    std::unique_ptr<COverhead> hud;
    int saved_width = 0, saved_height = 0;
    uint8_t saved_draw = 0;
    String_class saved_map_file;
};

} // namespace hud_test
