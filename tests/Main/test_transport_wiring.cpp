// The game's wiring gives the network transport the render device: the desktop is shown before
// the system's dialogs, and the transport's debug lines (setting DebugInfo) are the device's
// texts.
#include "Main/engine_services.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "platform/net_transport.h"
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Recording_Device : public RenderDevice {
  public:
    void Draw_Text(int x, int y, const char* text, bool, const float*) override {
        texts.push_back(std::to_string(x) + " " + std::to_string(y) + " " + text);
    }
    void Flip_To_GDI() override { ++flips; }
    std::vector<std::string> texts;
    int flips = 0;
};

TEST(TransportWiring, TheTransportShowsTheDesktopAndDrawsItsLinesThroughTheDevice) {
    Install_Engine_Services();
    const Net_Game_Hooks& hooks = Network_Game_Hooks();
    ASSERT_NE(hooks.flip_to_gdi, nullptr);
    ASSERT_NE(hooks.draw_text, nullptr);
    hooks.flip_to_gdi(); // no device: nothing to flip
    Recording_Device device;
    RenderDevice* kept_device = Render_Device;
    const uint8_t kept_debug = Settings().DebugInfo;
    Render_Device = &device;
    Base_server kernel("kernel");
    Set_Current_Kernel(&kernel);
    {
        CDirectPlay transport;
        hooks.flip_to_gdi();
        EXPECT_EQ(device.flips, 1);
        Settings().DebugInfo = 1;
        transport.Draw();
        EXPECT_EQ(device.texts, (std::vector<std::string>{"350 200 DPlay S/R per frm.: 0/0 0/0",
                                                          "350 210 DPlay inactive"}));
        device.texts.clear();
        Settings().DebugInfo = 0;
        transport.Draw();
        EXPECT_TRUE(device.texts.empty());
    }
    Set_Current_Kernel(nullptr);
    Settings().DebugInfo = kept_debug;
    Render_Device = kept_device;
}

} // namespace
