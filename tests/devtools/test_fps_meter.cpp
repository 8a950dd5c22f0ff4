// The frame statistics meter: its messages as a table, the remote figure refused, the five
// lines it hands to the device's debug text at their rows, the population figures and their
// per-frame counts cleared after the draw.
#include "devtools/fps_meter.h"

#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "people/npc.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"
#include "render/render_device.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class Text_Device : public RenderDevice {
  public:
    void Draw_Text(int x, int y, const char* text, bool font, const float* color) override {
        texts.push_back({x, y, text});
    }
    struct Text {
        int x, y;
        std::string text;
    };
    std::vector<Text> texts;
};

class Frame_Meter : public ::testing::Test {
  protected:
    void SetUp() override {
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
        meter = new FPS_Meter_class; // the kernel deletes it
        Displayed_FPS = 0;
    }
    void TearDown() override {
        kernel.reset();
        Set_Current_Kernel(nullptr);
        Displayed_FPS = 0;
    }
    // A game message 2 with the packed values.
    bool Send(uint32_t code, const std::vector<uint8_t>& values) {
        std::vector<uint8_t> payload(4 + values.size());
        const uint32_t length = uint32_t(payload.size());
        std::memcpy(payload.data(), &length, 4);
        std::copy(values.begin(), values.end(), payload.begin() + 4);
        return meter->Message(code, 0, meter->Id(), payload.data());
    }
    static std::vector<uint8_t> Subcode_And_Float(uint8_t subcode, float value) {
        std::vector<uint8_t> v(5);
        v[0] = subcode;
        std::memcpy(v.data() + 1, &value, 4);
        return v;
    }

    std::unique_ptr<Base_server> kernel;
    FPS_Meter_class* meter = nullptr;
};

TEST_F(Frame_Meter, MessagesAcceptedAndTheFigureKept) {
    EXPECT_STREQ(meter->Name().Text(), FPS_METER_NAME);
    EXPECT_EQ(meter->Priority(), 1000);
    EXPECT_EQ(meter->Draw_Order(), 0);
    EXPECT_EQ(meter->Flags() & EXEC_SLEEP_ALL_EXEMPT, 0);
    const struct {
        const char* what;
        uint32_t code;
        std::vector<uint8_t> values;
        bool accepted;
        float figure_after;
    } cases[] = {
        {"subcode 1 with 30.5", 2, Subcode_And_Float(1, 30.5f), true, 30.5f},
        {"subcode 1 without a value", 2, {1}, true, 30.5f},
        {"subcode 1 cut inside the float", 2, {1, 0, 0}, true, 30.5f},
        {"subcode 2", 2, Subcode_And_Float(2, 7.0f), true, 30.5f},
        {"subcode 3", 2, {3}, true, 30.5f},
        {"subcode 4", 2, Subcode_And_Float(4, 9.0f), false, 30.5f},
        {"no subcode", 2, {}, false, 30.5f},
        {"message 3", 3, Subcode_And_Float(1, 12.0f), false, 30.5f},
        // The code reaches a local receiver cut to its low 16 bits only by the router.
        {"subcode 1 again", MESSAGE_IMMEDIATE | 2, Subcode_And_Float(1, 61.25f), true, 61.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(c.code & 0xFFFF, c.values), c.accepted);
        EXPECT_EQ(Displayed_FPS, c.figure_after);
        EXPECT_EQ(meter->fps, c.figure_after);
    }
    // Through the kernel's router, as the game object sends it every frame.
    EXPECT_TRUE(Send_Message(kernel.get(), MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, 0, meter->Id(),
                             "bf", 1, 24.0f));
    EXPECT_EQ(Displayed_FPS, 24.0f);
}

// Counts the game messages it gets (to show that a packet was delivered at all).
class Game_Message_Probe : public ExecuteObject {
  public:
    Game_Message_Probe() : ExecuteObject(0, "probe") {}
    bool Message(uint32_t code, uint32_t, uint32_t, const uint8_t*) override {
        received += (code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME;
        return false;
    }
    int received = 0;
};

TEST_F(Frame_Meter, AFigureFromAnotherPlayersPacketIsRefused) {
    new CDirectPlay; // the kernel deletes it
    auto* probe = new Game_Message_Probe;
    uint8_t payload[16];
    ASSERT_TRUE(Pack_Message_Into(payload, sizeof payload, "bf",
                                  std::initializer_list<Message_Arg>{1, 999.0f}.begin(), 2));
    // Player 2 speaks under an id of its own range to every object.
    const uint32_t peer_id = (2u << 24) | 5u;
    const std::vector<uint8_t> packet = Build_Packet(peer_id, MESSAGE_TO_ALL, payload);
    ASSERT_FALSE(packet.empty());
    Displayed_FPS = 40;
    meter->fps = 40;
    Network_Transport()->Dispatch(2, packet.data(), packet.size());
    EXPECT_EQ(probe->received, 1);
    EXPECT_EQ(Displayed_FPS, 40.0f);
    EXPECT_EQ(meter->fps, 40.0f);
}

TEST_F(Frame_Meter, TheFiveLinesGoToTheirRowsAndTheLevelCountsAreCleared) {
    Text_Device device;
    RenderDevice* saved = Render_Device;
    Render_Device = &device;
    const Car_Statistics saved_cars = Car_Stats();
    const Npc_Statistics saved_npcs = Npc_Stats();
    // Two live cars: one ran at level 1 this frame, one did not run.
    Car_Stats().live = 2;
    Car_Stats().frames_at_level[0] = 1;
    Car_Stats().frames_at_level[1] = 0;
    Car_Stats().frames_at_level[2] = 0;
    Npc_Stats().frames_at_level[2] = 3;
    device.frame_stats.polygons = 7;
    device.frame_stats.triangles = 9;

    meter->Draw();
    ASSERT_EQ(device.texts.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(device.texts[size_t(i)].x, 2);
        EXPECT_EQ(device.texts[size_t(i)].y, FPS_METER_LINE_Y[i]);
    }
    EXPECT_EQ(device.texts[0].y, 2);
    EXPECT_EQ(device.texts[4].y, 95);
    // The population line always shows: it starts with the byte 0xDA.
    const std::string population = device.texts[0].text;
    ASSERT_FALSE(population.empty());
    EXPECT_EQ(uint8_t(population[0]), 0xDA);
    EXPECT_EQ(population.substr(1, 2), "M:");
    EXPECT_NE(population.find(" C:2(1:1,2:0,3:0,F:1) H:"), std::string::npos) << population;
    EXPECT_NE(population.find("3:3,F:"), std::string::npos) << population;
    EXPECT_EQ(device.texts[1].text,
              "Draw Poly 7 (9) Trunc Poly 0 Portal Size 0.0 Portals 0 Null Port 0 ");
    EXPECT_EQ(device.texts[2].text, "Sound Channels 0 0 ");
    EXPECT_EQ(device.texts[3].text.substr(0, 4), "LdV ");
    EXPECT_EQ(device.texts[4].text.substr(0, 4), "UsC ");
    // The per-frame level counts are cleared, the live counts kept.
    EXPECT_EQ(Car_Stats().frames_at_level[0], 0);
    EXPECT_EQ(Npc_Stats().frames_at_level[2], 0);
    EXPECT_EQ(Car_Stats().live, 2);
    device.texts.clear();
    meter->Draw();
    EXPECT_NE(device.texts[0].text.find(" C:2(1:0,2:0,3:0,F:2)"), std::string::npos);
    EXPECT_NE(device.texts[0].text.find(" H:0(1:0,2:0,3:0,F:0)"), std::string::npos);

    Car_Stats() = saved_cars;
    Npc_Stats() = saved_npcs;
    Render_Device = saved;
}

TEST_F(Frame_Meter, ItDrawsEveryFrameItExecutes) {
    Text_Device device;
    RenderDevice* saved = Render_Device;
    Render_Device = &device;
    auto exists = [] { return true; };
    kernel->Hooks().render_device_exists = exists;
    for (int frame = 0; frame < 3; ++frame) {
        kernel->Execute(0.02f);
        kernel->Draw();
    }
    EXPECT_EQ(device.texts.size(), 15u);
    Render_Device = saved;
}

} // namespace
