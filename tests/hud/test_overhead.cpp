// The HUD object: target and countdown, overlay fades, the frame step, keys and HUD commands,
// its saved record, the map transform, the tile grid and the radar.
#include "hud_fixture.h"

#include "core/error.h"
#include "core/file.h"
#include "hud/hud_world.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"

#include <cmath>
#include <vector>

using namespace hud_test;

namespace {

// A packed payload of the given values.
std::vector<uint8_t> Pack(const char* format, std::initializer_list<Message_Arg> args) {
    std::vector<uint8_t> buffer(MESSAGE_BUFFER_SIZE);
    const uint32_t n = Pack_Message_Into(buffer.data(), uint32_t(buffer.size()), format,
                                         args.begin(), int(args.size()));
    buffer.resize(n);
    return buffer;
}

uint32_t From_Elsewhere() {
    return 7;
}

} // namespace

class Overhead_Object : public Hud_Test {
  protected:
    bool Command(const char* format, std::initializer_list<Message_Arg> args) {
        const std::vector<uint8_t> payload = Pack(format, args);
        return hud->Message(MESSAGE_CHANNEL_GAME, 1, MESSAGE_TO_FIRST, payload.data());
    }
    bool Key(int action) {
        const std::vector<uint8_t> payload = Pack("df", {int32_t(action), 1.0f});
        return hud->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, 0, payload.data());
    }
};

TEST_F(Overhead_Object, ConstructionAndTimer) {
    EXPECT_EQ(::Overhead(), hud.get());
    EXPECT_EQ(hud->map_mode, MAP_MODE_RADAR);
    EXPECT_EQ(hud->zoom, 1.0f);
    EXPECT_EQ(hud->Tile_Columns(), 0); // no map image
    EXPECT_EQ(hud->GetTimer(), 0.0f);
    hud->countdown = -3.5f;
    EXPECT_EQ(hud->GetTimer(), 0.0f); // hidden: 0 whatever the value
    hud->SetTimer(1.0f);
    hud->Execute(4.5f);
    EXPECT_FLOAT_EQ(hud->GetTimer(), -3.5f); // runs on below zero
    hud->ClearTimer();
    EXPECT_EQ(hud->GetTimer(), 0.0f);
    hud.reset();
    EXPECT_EQ(::Overhead(), nullptr);
}

TEST_F(Overhead_Object, BlinkClockRestartsAfter24Seconds) {
    float highest = 0;
    for (int i = 0; i < 100; ++i) {
        hud->Execute(0.07f);
        highest = std::max(highest, hud->blink_clock);
    }
    EXPECT_LE(highest, 2.4f + 0.07f);
    EXPECT_LT(hud->blink_clock, 2.4f);
}

TEST_F(Overhead_Object, OverlayFades) {
    Picture* water = &hud->pictures[COverhead::PIC_UNDER_WATER];
    hud->FadeOverlay(water, 0, 1); // not in the list: nothing
    EXPECT_TRUE(hud->Overlays().empty());
    hud->FadeOverlay(water, 0.5f, 2);
    ASSERT_EQ(hud->Overlays().size(), 1u);
    EXPECT_EQ(water->scale, 0.0f);
    hud->Execute(1.0f);
    EXPECT_FLOAT_EQ(water->scale, 0.25f);
    hud->Execute(5.0f);
    EXPECT_FLOAT_EQ(water->scale, 0.5f); // stops at its target
    hud->FadeOverlay(water, 0, 1);       // falls by its level per second
    hud->Execute(0.25f);
    EXPECT_FLOAT_EQ(water->scale, 0.375f);
    EXPECT_EQ(hud->Overlays().size(), 1u);
    hud->Execute(0.75f);
    EXPECT_TRUE(hud->Overlays().empty());
    // Duration 0 sets the level at once; a level of 0 removes it.
    Picture* flash = &hud->pictures[COverhead::PIC_DAMAGE_FLASH];
    hud->FadeOverlay(flash, 0.8f, 0);
    EXPECT_EQ(flash->scale, 0.8f);
    hud->FadeOverlay(flash, 0, 0);
    EXPECT_TRUE(hud->Overlays().empty());
}

TEST_F(Overhead_Object, OverlayCoversTheScreenAtItsLevel) {
    hud->FadeOverlay(&hud->pictures[COverhead::PIC_DAMAGE_FLASH], 0.5f, 0);
    device.log.clear();
    hud->Draw();
    EXPECT_NE(device.log.find("poly damage.mt a=0.500 n=4 (0.00 0.00 0.00 0.00 rgb 255 255 255) "
                              "(640.00 0.00 256.00 0.00"),
              std::string::npos)
        << device.log;
}

TEST_F(Overhead_Object, ScopePictureWhileZoomedAndOnceAfter) {
    hud->overhead_mode = OVERHEAD_HIDDEN;
    hud->map_mode = MAP_MODE_OFF;
    const std::string scope = "poly binoculars.mt a=1.000 n=4 (0.00 80.00 0.00 0.00 rgb 255 255 "
                              "255) (640.00 80.00 255.00 0.00";
    device.zoom_view = true;
    hud->Draw();
    EXPECT_NE(device.log.find(scope), std::string::npos) << device.log;
    device.zoom_view = false;
    device.log.clear();
    hud->Draw(); // once more after the zoom view ends
    EXPECT_NE(device.log.find(scope), std::string::npos) << device.log;
    device.log.clear();
    hud->Draw();
    EXPECT_EQ(device.log, "");
}

TEST_F(Overhead_Object, FramesPerSecondInTheSmallDigits) {
    hud->overhead_mode = OVERHEAD_HIDDEN;
    hud->map_mode = MAP_MODE_OFF;
    Settings().DisplayFPS = 1;
    hud->Execute(0.05f);
    device.log.clear();
    hud->Draw();
    Settings().DisplayFPS = 0;
    // "20.0": 2, 0, the point and 0, one glyph of 7 x 8 each from (5, 43).
    EXPECT_EQ(device.log,
              "rect status.mt a=1.000 uv=(28.500 0.500 42.500 32.500) xy=(5 43 12 51)\n"
              "rect status.mt a=1.000 uv=(0.500 0.500 14.500 32.500) xy=(12 43 19 51)\n"
              "rect status.mt a=1.000 uv=(140.500 0.500 154.500 32.500) xy=(19 43 26 51)\n"
              "rect status.mt a=1.000 uv=(0.500 0.500 14.500 32.500) xy=(26 43 33 51)\n");
}

TEST_F(Overhead_Object, CarPanelFadesOutOverASecondAfterLeaving) {
    EXPECT_TRUE(Command("b", {1}));
    EXPECT_EQ(hud->show_car, 0);
    EXPECT_EQ(hud->car_fade_running, 1);
    hud->Execute(0.4f);
    EXPECT_NEAR(hud->car_fade_level, 0.6f, 1e-5f);
    hud->Execute(0.7f);
    EXPECT_EQ(hud->car_fade_running, 0);
    EXPECT_EQ(hud->car_fade_level, 1.0f);
}

TEST_F(Overhead_Object, OverheadModeKeyCyclesAndOnlyCompactFades) {
    const int start = hud->overhead_mode;
    for (int i = 0; i < 4; ++i) {
        hud->mode_switch_timer = 0;
        EXPECT_TRUE(Key(input_action::OVERHEAD_MODE));
        EXPECT_EQ(hud->mode_switch_timer, hud->overhead_mode == OVERHEAD_COMPACT ? 1.0f : 0.0f);
    }
    EXPECT_EQ(hud->overhead_mode, start);
    EXPECT_FALSE(Key(input_action::INTERFACE_1));
}

TEST_F(Overhead_Object, MapModeKeyCyclesUnlessTheMapWindowIsOpen) {
    EXPECT_TRUE(Key(input_action::MAP_MODE));
    EXPECT_EQ(hud->map_mode, MAP_MODE_FULL_REQUEST);
    EXPECT_TRUE(Key(input_action::MAP_MODE));
    EXPECT_EQ(hud->map_mode, MAP_MODE_OFF);
    EXPECT_TRUE(Key(input_action::MAP_MODE));
    EXPECT_EQ(hud->map_mode, MAP_MODE_RADAR);
    EXPECT_TRUE(Key(input_action::MAP_ZOOM_IN));
    EXPECT_EQ(hud->zoom, 2.0f);
    EXPECT_TRUE(Key(input_action::MAP_ZOOM_OUT));
    EXPECT_EQ(hud->zoom, 1.0f);
    {
        ExecuteObject window(0, MAP_DIALOG_WINDOW_NAME);
        EXPECT_TRUE(Key(input_action::MAP_MODE));
        EXPECT_EQ(hud->map_mode, MAP_MODE_RADAR);
    }
    EXPECT_TRUE(Command("b", {20}));
    EXPECT_TRUE(Key(input_action::MAP_MODE));
    EXPECT_EQ(hud->map_mode, MAP_MODE_EXTERNAL);
}

TEST_F(Overhead_Object, ExternalMapCommands) {
    // Outside mode 4 the map commands are taken and change nothing.
    EXPECT_TRUE(Command("b", {21}));
    EXPECT_EQ(hud->map_mode, MAP_MODE_RADAR);
    EXPECT_TRUE(Command("b", {22}));
    EXPECT_EQ(hud->zoom, 1.0f);
    hud->zoom = 1.4f;
    EXPECT_TRUE(Command("b", {20}));
    hud->map_mode = MAP_MODE_EXTERNAL;
    EXPECT_TRUE(Command("b", {20})); // twice keeps the first saved mode
    EXPECT_EQ(hud->saved_map_mode, MAP_MODE_RADAR);
    const struct {
        uint8_t command;
        float before, after;
    } zooms[] = {{22, 0.35f, 0.3f}, {23, 2.5f, 3.0f}, {22, 1.4f, 1.0f}, {23, 1.0f, 1.4f}};
    for (const auto& z : zooms) {
        hud->zoom = z.before;
        EXPECT_TRUE(Command("b", {z.command}));
        EXPECT_NEAR(hud->zoom, z.after, 1e-6f) << int(z.command) << " at " << z.before;
    }
    EXPECT_TRUE(Command("bf", {33, 7.0f}));
    EXPECT_EQ(hud->zoom, 3.0f);
    EXPECT_TRUE(Command("bff", {24, 10.0f, 20.0f}));
    EXPECT_EQ(hud->view_centre[0], 10.0f);
    EXPECT_EQ(hud->view_centre[1], 20.0f);
    EXPECT_TRUE(Command("bdddd", {32, 10, 20, 310, 220}));
    EXPECT_EQ(hud->external_viewport[2], 310);
    EXPECT_TRUE(Command("b", {21})); // back, the zoom as a whole number
    EXPECT_EQ(hud->map_mode, MAP_MODE_RADAR);
    EXPECT_EQ(hud->zoom, 1.0f);
    // Commands 5-19 and above 36 go on to the next acceptor.
    EXPECT_FALSE(Command("b", {10}));
    EXPECT_FALSE(Command("b", {37}));
}

TEST_F(Overhead_Object, DragReportsThePartThatWasApplied) {
    hud->Set_Current_Map(-500, -500, 500, 500, 1000, 1000);
    Command("b", {20});
    hud->zoom = 2;
    EXPECT_TRUE(Command("bf", {34, 30.0f}));
    EXPECT_FLOAT_EQ(hud->view_centre[1], 15.0f);
    EXPECT_FLOAT_EQ(hud->last_drag_applied, 30.0f);
    hud->view_centre[0] = 470;
    EXPECT_TRUE(Command("bf", {35, 30.0f})); // the bound is 500 - 25
    EXPECT_FLOAT_EQ(hud->view_centre[0], 475.0f);
    EXPECT_FLOAT_EQ(hud->last_drag_applied, 10.0f);
}

TEST_F(Overhead_Object, MapListsAndAddressesComeAsValuesFromThisMachineOnly) {
    Command("b", {20});
    // Mission places: x, y, z and the number, 16 bytes each.
    const float places[] = {1, 2, 3, 0, 4, 5, 6, 0};
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(places),
                               reinterpret_cast<const uint8_t*>(places) + sizeof places);
    const int32_t numbers[2] = {7, 8};
    std::memcpy(bytes.data() + 12, &numbers[0], 4);
    std::memcpy(bytes.data() + 28, &numbers[1], 4);
    EXPECT_TRUE(Command("bS", {25, int32_t(bytes.size()), bytes.data()}));
    ASSERT_EQ(hud->mission_places.size(), 2u);
    EXPECT_EQ(hud->mission_places[1].number, 8);
    EXPECT_EQ(hud->mission_places[1].position.y, 5.0f);
    // A list whose size is not whole records is refused.
    EXPECT_FALSE(Command("bS", {31, 5, bytes.data()}));
    // From another player: none of the commands that name the display's data is taken.
    hud->delivering_player = From_Elsewhere;
    EXPECT_FALSE(Command("bff", {24, 99.0f, 99.0f}));
    EXPECT_FALSE(Command("bS", {25, int32_t(bytes.size()), bytes.data()}));
    EXPECT_FALSE(Command("bdddd", {32, 0, 0, 1, 1}));
    EXPECT_FALSE(Command("bf", {34, 5.0f}));
    EXPECT_FALSE(Command("bd", {2, int32_t(hud->Id())}));
    EXPECT_NE(hud->view_centre[0], 99.0f);
    EXPECT_EQ(hud->external_viewport[2], 0);
}

TEST_F(Overhead_Object, CarCommandNeedsTheIdOfACar) {
    // An id that names no car (here the display itself) shows no car.
    EXPECT_TRUE(Command("bd", {2, int32_t(hud->Id())}));
    EXPECT_EQ(hud->show_car, 0);
    EXPECT_EQ(hud->shown_car_id, 0u);
    EXPECT_FALSE(Command("b", {2})); // the id is missing
}

TEST_F(Overhead_Object, SavedRecordIsSeventeenBytesAndReadsBack) {
    hud->SetTarget(Vector3D(1.5f, -2.0f, 3.25f), 12);
    hud->ClearTarget(); // the stale position and location are written all the same
    std::vector<uint8_t> bytes;
    {
        FileClass out("hud", bytes);
        hud->SaveGame(out);
    }
    ASSERT_EQ(bytes.size(), size_t(OVERHEAD_SAVED_BYTES));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[13], 12);
    hud->SetTarget(Vector3D(), 0);
    {
        FileClass in("hud", FILE_READ, bytes.data(), int(bytes.size()));
        hud->LoadGame(in);
    }
    EXPECT_EQ(hud->target_shown, 0);
    EXPECT_EQ(hud->target.z, 3.25f);
    EXPECT_EQ(hud->target_location, 12);
    std::vector<uint8_t> again;
    {
        FileClass out("hud", again);
        hud->SaveGame(out);
    }
    EXPECT_EQ(again, bytes);
    // Cut short: the load fails with a message.
    FileClass cut("hud", FILE_READ, bytes.data(), 16);
    EXPECT_THROW(hud->LoadGame(cut), Engine_Error);
}

TEST_F(Overhead_Object, ALoadDoesNotTakeTheOldCarIdForTheShownCar) {
    // The id of the car shown before the load names another object after it: the HUD shows
    // the car the loaded player sits in (here none), never what the old id names now.
    ExecuteObject other(0, "not a car");
    hud->shown_car_id = other.Id();
    hud->show_car = 1;
    std::vector<uint8_t> bytes(OVERHEAD_SAVED_BYTES, 0);
    FileClass in("hud", FILE_READ, bytes.data(), int(bytes.size()));
    hud->LoadGame(in);
    EXPECT_EQ(hud->show_car, 0);
    EXPECT_EQ(hud->shown_car_id, 0u);
    EXPECT_EQ(hud->car_diagram, nullptr);
}

TEST_F(Overhead_Object, MapTransformRoundTrips) {
    hud->Set_Current_Map(-525.27f, -224.57f, 474.73f, 282.25f, 1024, 512);
    const struct {
        int mode;
        float zoom, cx, cy, x, y;
    } cases[] = {
        {MAP_MODE_RADAR, 1.0f, 0, 0, 10, 20},
        {MAP_MODE_RADAR, 2.0f, 100, -50, 140, -80},
        {MAP_MODE_EXTERNAL, 0.3f, -200, 100, 300, 250},
        {MAP_MODE_EXTERNAL, 3.0f, 474.73f, -224.57f, 470, -220},
    };
    hud->external_viewport[0] = 20, hud->external_viewport[1] = 40;
    hud->external_viewport[2] = 620, hud->external_viewport[3] = 440;
    for (const auto& c : cases) {
        hud->map_mode = c.mode;
        hud->zoom = c.zoom;
        hud->view_centre[0] = c.cx, hud->view_centre[1] = c.cy;
        float sx, sy, x, y;
        hud->WorldToMapScreen(c.x, c.y, sx, sy);
        hud->MapScreenToWorld(sx, sy, x, y);
        EXPECT_NEAR(x, c.x, 1e-2f) << c.mode << " " << c.zoom;
        EXPECT_NEAR(y, c.y, 1e-2f) << c.mode << " " << c.zoom;
    }
    // The centre lands in the viewport's middle; +x runs up, +y to the left.
    hud->map_mode = MAP_MODE_RADAR, hud->zoom = 1;
    hud->view_centre[0] = 0, hud->view_centre[1] = 0;
    float sx, sy, ux, uy;
    hud->WorldToMapScreen(0, 0, sx, sy);
    EXPECT_EQ(sx, 3 + (126 - 3) / 2);
    EXPECT_EQ(sy, 355 + (478 - 355) / 2);
    hud->WorldToMapScreen(10, 10, ux, uy);
    EXPECT_LT(ux, sx);
    EXPECT_LT(uy, sy);
}

TEST_F(Overhead_Object, ClampKeepsTheCentreInsideTheMap) {
    hud->Set_Current_Map(-525.27f, -224.57f, 474.73f, 282.25f, 1024, 512);
    hud->zoom = 0.3f;
    hud->view_centre[0] = -1000, hud->view_centre[1] = 1000;
    hud->ClampMapCentre();
    EXPECT_NEAR(hud->view_centre[0], -525.27f + 166.667f, 1e-2f);
    EXPECT_NEAR(hud->view_centre[1], 282.25f - 166.667f, 1e-2f);
    // A map narrower than twice the margin: the upper bound wins.
    hud->Set_Current_Map(0, 0, 100, 100, 100, 100);
    hud->view_centre[0] = 0;
    hud->ClampMapCentre();
    EXPECT_NEAR(hud->view_centre[0], 100 - 166.667f, 1e-2f);
}

TEST_F(Overhead_Object, TileGridFollowsTheMapImage) {
    const struct {
        int w, h, columns, rows;
    } cases[] = {{480, 240, 2, 1}, {481, 241, 3, 2}, {24240, 1, 101, 1}};
    for (const auto& c : cases) {
        hud->Set_Map_Image(Blank_Image(c.w, c.h));
        EXPECT_EQ(hud->Tile_Columns(), c.columns) << c.w;
        EXPECT_EQ(hud->Tile_Rows(), c.rows) << c.h;
        // The last tile of the grid can be built; one past it is not there.
        hud->BuildMapTile(c.columns - 1, c.rows - 1);
        EXPECT_NE(hud->Tile_Texture(c.columns - 1, c.rows - 1), nullptr);
        EXPECT_EQ(hud->Tile_Texture(c.columns, 0), nullptr);
    }
}

TEST_F(Overhead_Object, RadarWithThreeNpcsDrawsAsCommitted) {
    hud->Set_Map_Image(Blank_Image(480, 480));
    hud->map_world[0] = -100, hud->map_world[1] = -100;
    hud->map_world[2] = 100, hud->map_world[3] = 100;
    hud->player_world_position = Vector3D(0, 0, 0);
    hud->radar_dots = {{5, 5, 0, 255, 255, 255, false},
                       {-10, 3, 1.5f, 255, 0, 0, false},
                       {8, -12, 3.0f, 0, 0, 255, true}};
    hud->SetTarget(Vector3D(60, 20, 0), 0);
    hud->overhead_mode = OVERHEAD_HIDDEN;
    device.log.clear();
    hud->Draw();
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "radar_three_npcs.txt"), device.log);
}

TEST_F(Overhead_Object, PersonColours) {
    const struct {
        int type;
        uint8_t options;
        bool drawn;
        float r, g, b;
    } cases[] = {{0, 0xFF, false, 0, 0, 0}, {1, 0, true, 255, 255, 255}, {2, 0x1, true, 255, 0, 0},
                 {2, 0x8, false, 0, 0, 0},  {3, 0x8, true, 0, 0, 255},   {3, 0x1, false, 0, 0, 0}};
    for (const auto& c : cases) {
        float r = 0, g = 0, b = 0;
        EXPECT_EQ(Hud_Person_Colour(c.type, c.options, r, g, b), c.drawn) << c.type;
        if (c.drawn) {
            EXPECT_EQ(r, c.r);
            EXPECT_EQ(g, c.g);
            EXPECT_EQ(b, c.b);
        }
    }
}

namespace {
int Way_Searches = 0;
// Location 3 is entered through a portal at (50, 60); no way leads into location 4.
bool Fixture_Way(int32_t from, int32_t to, float& x, float& y) {
    ++Way_Searches;
    if (from != 0 || to != 3)
        return false;
    x = 50, y = 60;
    return true;
}
} // namespace

TEST_F(Overhead_Object, TargetInsideALocationShowsAtItsPortal) {
    hud->find_way = Fixture_Way;
    Way_Searches = 0;
    const struct {
        int32_t location;
        bool shown;
        float x, y;
        int searches; // after this row
    } cases[] = {{0, true, 7, 8, 0},
                 {3, true, 50, 60, 1},
                 {3, true, 50, 60, 1},
                 {4, false, 0, 0, 2},
                 {3, true, 50, 60, 3}};
    for (const auto& c : cases) {
        if (c.location != hud->target_location || c.location == 0)
            hud->SetTarget(Vector3D(7, 8, 1), c.location);
        Vector3D at;
        EXPECT_EQ(hud->Target_Map_Point(at), c.shown) << c.location;
        if (c.shown) {
            EXPECT_FLOAT_EQ(at.x, c.x);
            EXPECT_FLOAT_EQ(at.y, c.y);
        }
        // The portal search runs once per change of the target's location.
        EXPECT_EQ(Way_Searches, c.searches) << c.location;
    }
}

namespace {

uint32_t Here() {
    return 0;
}

} // namespace

// In the running game the display asks the network transport whose packet it is handed: a
// broadcast of another player that would move the map is refused; the same packet taken as
// this machine's own moves it.
TEST_F(Overhead_Object, AnotherPlayersBroadcastIsRefusedThroughTheTransport) {
    auto* net = new CDirectPlay; // registered with the kernel, which deletes it
    ASSERT_EQ(Network_Transport(), net);
    hud->map_mode = MAP_MODE_EXTERNAL; // the map window's: command 24 moves the centre
    const std::vector<uint8_t> payload = Pack("bff", {24, 99.0f, 77.0f});
    const std::vector<uint8_t> packet = Build_Packet(0, MESSAGE_TO_ALL, payload.data());
    ASSERT_FALSE(packet.empty());
    net->Dispatch(3, packet.data(), packet.size());
    EXPECT_NE(hud->view_centre[0], 99.0f);
    hud->delivering_player = Here;
    net->Dispatch(3, packet.data(), packet.size());
    EXPECT_EQ(hud->view_centre[0], 99.0f);
    EXPECT_EQ(hud->view_centre[1], 77.0f);
}
