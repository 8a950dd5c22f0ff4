// The local player's zoom shown by the render device: while the player zooms with the
// binoculars or the telescopic sight the device shows the zoomed frame of that aid, with the
// player's zoom factor; back at 1 the frame is off.
#include "player_fixture.h"

#include "core/settings.h"
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <memory>

using namespace playerfix;

namespace {

class Player_Zoom_View : public Player_Test {
  protected:
    void SetUp() override {
        Player_Test::SetUp();
        Render_Device = device.get();
    }
    void TearDown() override {
        Render_Device = nullptr;
        Player_Test::TearDown();
    }
    std::unique_ptr<RenderDevice> device = std::make_unique<RenderDevice>();
};

} // namespace

TEST_F(Player_Zoom_View, TheDeviceShowsTheFrameOfTheAidInUse) {
    const GameSettings& s = Settings();
    CHand* player = Player(true);
    struct Case {
        const char* what;
        uint8_t binoculars;
        float zoom, width, ratio;
    } cases[] = {
        {"binoculars", 1, s.BinocularsZoom, s.BinocularsWidth * s.BinocularsArea,
         s.BinocularsRatio},
        {"telescopic sight", 0, s.TeleSightZoom, s.TeleSightWidth * s.TeleSightArea,
         s.TeleSightRatio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->binoculars = c.binoculars;
        player->zoom_in = 1;
        player->Execute(DT);
        EXPECT_TRUE(device->zoom_view);
        EXPECT_FLOAT_EQ(device->zoom_factor, player->zoom);
        EXPECT_GT(device->zoom_factor, 1.0f);
        for (int i = 0; i < 30; ++i)
            player->Execute(DT);
        EXPECT_FLOAT_EQ(device->zoom_factor, c.zoom);
        EXPECT_FLOAT_EQ(device->zoom_width_fraction, c.width);
        EXPECT_FLOAT_EQ(device->zoom_height_ratio, c.width / c.ratio);
        // Released, the zoom falls back to 1 and the frame goes.
        player->zoom_in = 0;
        for (int i = 0; i < 30; ++i)
            player->Execute(DT);
        EXPECT_FLOAT_EQ(device->zoom_factor, 1.0f);
        EXPECT_FALSE(device->zoom_view);
    }
}
