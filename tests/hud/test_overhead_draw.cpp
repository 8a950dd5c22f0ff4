// The HUD's drawing: draw-call lists of fixture states against committed lists, the anchors,
// the gauges, the countdown text and the strip fonts.
#include "hud_fixture.h"

#include "kernel/message.h"
#include "platform/input_action_table.h"

#include <cmath>

using namespace hud_test;

namespace {

// Shared by the on-foot, driving, hidden and compact tests. The first two compare whole draw
// lists, so changing a value here can mean new committed lists as well.
Hud_Player_Values On_Foot() {
    Hud_Player_Values p;
    p.has_hit_points = true;
    p.hit_points = 87;
    p.has_weapon = true;
    p.weapon_name = "Pistol";
    p.uses_ammo = true;
    p.cartridges = 7, p.capacity = 12, p.clips = 2, p.rounds = 31;
    p.has_helmet = true, p.helmet_hp = 40, p.helmet_max = 100;
    p.has_armour = true, p.armour_hp = 80, p.armour_max = 100;
    p.has_item_line = true, p.item_count = 3, p.selected_count = 2;
    return p;
}

// The speed is held in two units: 50 / 3.6 is about 13.89 metres per second for 50 km/h, while
// drive_speed carries the 50 itself. With a gear range of 40 to 70, that speed lies a third of the
// way up the gear.
Hud_Car_Values Driving_50_In_Third() {
    Hud_Car_Values c;
    c.forward_speed = 50.0f / 3.6f;
    c.drive_speed = 50.0f;
    c.gear_low = 40.0f, c.gear_high = 70.0f;
    c.gear_letter[0] = '3';
    c.fuel_fraction = 0.6f;
    return c;
}

// __FILE__ must expand in this source file, because the path of the committed list is derived from
// it.
std::string Golden(const char* name) {
    return test::Golden_Text_Path(__FILE__, name);
}

} // namespace

class Overhead_Draw : public Hud_Test {};

// The null first argument means there are no car values. The log is not cleared before drawing, so
// anything the device logged earlier in the test would count in the comparison too.
TEST_F(Overhead_Draw, OnFootDrawsTheHitPointsAndThePanelsAsCommitted) {
    const Hud_Player_Values player = On_Foot();
    hud->Draw_Panels(nullptr, &player);
    test::Expect_Text_Golden(Golden("on_foot_640x480.txt"), device.log);
}

TEST_F(Overhead_Draw, OnFootAt1024x768MovesThePanelsToTheCorners) {
    Screen(1024, 768);
    const Hud_Player_Values player = On_Foot();
    hud->Draw_Panels(nullptr, &player);
    test::Expect_Text_Golden(Golden("on_foot_1024x768.txt"), device.log);
}

TEST_F(Overhead_Draw, DrivingAt50InThirdDrawsTheCarPanel) {
    // The flag and the values are both set by hand, so the panel is tested without a car object.
    hud->show_car = 1;
    const Hud_Car_Values car = Driving_50_In_Third();
    const Hud_Player_Values player = On_Foot();
    hud->Draw_Panels(&car, &player);
    test::Expect_Text_Golden(Golden("driving_50_gear_3.txt"), device.log);
    // The speed readout " 50" in the large digits at (79, 19): a space, then 5 and 0.
    EXPECT_NE(device.log.find("xy=(92 19 105 35)"), std::string::npos);
    // Large digits are 13 wide: the leading space covers 79..92 and draws nothing, 5 takes 92..105
    // and 0 takes 105..118. These two checks prove the positions; which digits appear is left to
    // the committed list.
    EXPECT_NE(device.log.find("xy=(105 19 118 35)"), std::string::npos);
}

// With both value pointers null, the countdown must still be drawn, since it comes from the
// display's own timer and not from the player or the car.
TEST_F(Overhead_Draw, CountdownBelowZeroShowsAMinusSign) {
    hud->SetTimer(-75.9f);
    hud->Draw_Panels(nullptr, nullptr);
    test::Expect_Text_Golden(Golden("countdown_minus_75_9.txt"), device.log);
}

// The timer is running and player values are given, so an empty log shows that the mode suppresses
// the countdown as well as the panels.
TEST_F(Overhead_Draw, HiddenModeDrawsNoPanel) {
    hud->overhead_mode = OVERHEAD_HIDDEN;
    hud->SetTimer(10);
    const Hud_Player_Values player = On_Foot();
    hud->Draw_Panels(nullptr, &player);
    EXPECT_EQ(device.log, "");
}

// Fractions are cut toward zero: 59.99 stays at 59, and -75.9 becomes 75 seconds, or 1:15, behind
// a minus sign. Values from zero up get a space in the sign's place, so the text keeps its width
// when the countdown passes zero.
TEST_F(Overhead_Draw, CountdownText) {
    const struct {
        float seconds;
        const char* text;
    } cases[] = {{3725.4f, " 1:02:05"},
                 {-75.9f, "-0:01:15"},
                 {0.0f, " 0:00:00"},
                 {59.99f, " 0:00:59"},
                 {-3600.5f, "-1:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(COverhead::Countdown_Text(c.seconds), c.text) << c.seconds;
}

// Positions are laid out for 640 x 480 and shifted by the extra screen size on the anchored sides.
// At 1024 x 768 that is 384 across and 288 down, so the weapon frame goes from (404, 433) to (788,
// 721). A left or top anchor leaves its coordinate alone.
TEST_F(Overhead_Draw, Anchors) {
    const struct {
        int anchor, x, y, sw, sh, out_x, out_y;
    } cases[] = {
        {ANCHOR_BOTTOM_RIGHT, 404, 433, 1024, 768, 788, 721}, // the weapon frame
        {ANCHOR_TOP_LEFT, 500, 20, 1024, 768, 500, 20},       // the clock box
        {ANCHOR_TOP_RIGHT, 500, 20, 1024, 768, 884, 20},
        {ANCHOR_BOTTOM_LEFT, 0, 352, 1024, 768, 0, 640}, // the radar frame
        {ANCHOR_BOTTOM_RIGHT, 404, 433, 640, 480, 404, 433},
    };
    for (const auto& c : cases) {
        int x = 0, y = 0;
        Hud_Anchor_Position(c.anchor, c.x, c.y, 0, 0, 0, 0, c.sw, c.sh, x, y);
        EXPECT_EQ(x, c.out_x) << c.anchor;
        EXPECT_EQ(y, c.out_y) << c.anchor;
    }
    // The right edge's middle takes the picture's rectangle (the side helmet icon 64..95,
    // 0..31) and ignores the position.
    int x = 0, y = 0;
    Hud_Anchor_Position(ANCHOR_RIGHT_MIDDLE, 581, 300, 64, 95, 0, 31, 640, 480, x, y);
    // This gives 599: the icon's right side ends 10 short of the screen edge. The vertical middle
    // is an integer division, 449 / 2 = 224.
    EXPECT_EQ(x, 64 + 640 - 95 - 10);
    EXPECT_EQ(y, (0 + 480 - 31) / 2);
}

// Levels outside 0..1 act as the nearest end, and at either end a single rectangle is drawn. For
// 0.5 the bar of 112 gives 56, which moves on to the next multiple of the step, 60, so the split
// is at 72. The lit part ends at 73, overlapping the dark part by one.
TEST_F(Overhead_Draw, BarSplitsAtTheLevel) {
    const Picture& lit = hud->pictures[COverhead::PIC_TACHO_LIT];
    const Picture& dark = hud->pictures[COverhead::PIC_TACHO_DARK];
    const struct {
        float level;
        int step;
        const char* lines; // the rectangles drawn, in order
    } cases[] = {
        {0.0f, 0, "dark 12..124"},
        {1.0f, 0, "lit 12..124"},
        {0.5f, 6, "lit 12..73 dark 72..124"}, // start + 60
        {-2.0f, 6, "dark 12..124"},
        {7.0f, 6, "lit 12..124"},
    };
    for (const auto& c : cases) {
        device.log.clear();
        hud->DrawBar(&lit, &dark, c.level, c.step, ANCHOR_TOP_LEFT);
        std::string got;
        size_t at = 0;
        while ((at = device.log.find("rect ", at)) != std::string::npos) {
            const size_t xy = device.log.find("xy=(", at);
            float x0, y0, x1, y1;
            std::sscanf(device.log.c_str() + xy, "xy=(%g %g %g %g)", &x0, &y0, &x1, &y1);
            // The lit half is drawn from the upper rows (0..38), the dark from the lower.
            const size_t uv = device.log.find("uv=(", at);
            float u0, v0;
            std::sscanf(device.log.c_str() + uv, "uv=(%g %g", &u0, &v0);
            if (!got.empty())
                got += " ";
            got += (v0 < 64 ? "lit " : "dark ") + std::to_string(int(x0)) + ".." +
                   std::to_string(int(x1));
            // Moves past the current "rect "; otherwise the next search would find the same entry
            // again and the loop would not end.
            at = xy;
        }
        EXPECT_EQ(got, c.lines) << c.level;
    }
}

TEST_F(Overhead_Draw, StripFontLeavesSpacesAndDrawsTheFirstGlyphForOthers) {
    device.log.clear();
    // Each character advances by 7 whether or not it is drawn: "1" at 5, the space at 12, "x" at
    // 19.
    hud->DrawString("1 x", 5, 53, hud->fonts[COverhead::FONT_SMALL]);
    // "1" then a gap of one glyph, then "x" drawn as "0" (the set's first glyph).
    EXPECT_EQ(device.log, "rect status.mt a=1.000 uv=(14.500 0.500 28.500 32.500) "
                          "xy=(5 53 12 61)\n"
                          "rect status.mt a=1.000 uv=(0.500 0.500 14.500 32.500) "
                          "xy=(19 53 26 61)\n");
}

TEST_F(Overhead_Draw, CompactModeShowsTheFullPanelsForOneSecondThenOnlyFooters) {
    const Hud_Player_Values player = On_Foot();
    // Full -> compact: the full panels fade with the timer.
    hud->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, 0, nullptr);
    uint8_t key[16];
    const Message_Arg args[] = {Message_Arg(int32_t(input_action::OVERHEAD_MODE)),
                                Message_Arg(1.0f)};
    Pack_Message_Into(key, sizeof key, "df", args, 2);
    ASSERT_TRUE(hud->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, 0, key));
    // Just one step from full, so the message with a null payload sent before must not have
    // counted as a key press.
    ASSERT_EQ(hud->overhead_mode, OVERHEAD_COMPACT);
    // Entering compact mode sets the switch timer to 1. After a quarter of a second 0.75 remains,
    // and that is the opacity expected below.
    hud->Execute(0.25f);
    device.log.clear();
    hud->Draw_Panels(nullptr, &player);
    EXPECT_NE(device.log.find("rect status.mt a=0.750"), std::string::npos);
    // Brings the total to 1.25 seconds, past the end of the fade, so no partly transparent
    // rectangle may remain.
    hud->Execute(1.0f);
    device.log.clear();
    hud->Draw_Panels(nullptr, &player);
    EXPECT_EQ(device.log.find("a=0."), std::string::npos) << device.log;
    // The weapon frame (rows 8..43 of Status.mt) is gone; footers remain.
    EXPECT_EQ(device.log.find("uv=(0.500 32.500"), std::string::npos) << device.log;
}
