// The windows' button: its hit area at the screen's scale, presses, leaving and coming back
// while held, releases anywhere; and the frame tiles' turns and mirrors.
#include "hud/barter_button.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Calls {
    std::string log;
    static void Note(CBarterButton*, void* user, bool pressed) {
        static_cast<Calls*>(user)->log += pressed ? "1" : "0";
    }
};

class Button_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = Current_Kernel();
        Set_Current_Kernel(&kernel);
        w = Settings().ScreenWidth, h = Settings().ScreenHeight;
        Settings().ScreenWidth = 800, Settings().ScreenHeight = 600;
        pointer = new CMousePointer("mouse.mt", "mouse1.mt");
        const float r[4] = {100, 100, 200, 150};
        button = new CBarterButton(r, "n.mt", "h.mt", "p.mt", pointer, Calls::Note, &calls, 0);
    }
    void TearDown() override {
        delete button;
        delete pointer;
        Settings().ScreenWidth = w, Settings().ScreenHeight = h;
        Set_Current_Kernel(previous);
    }
    void Click(bool release) {
        uint8_t payload[16];
        const Message_Arg args[] = {
            Message_Arg(int32_t(input_action::INTERFACE_1 | (release ? INPUT_RELEASE_BIT : 0))),
            Message_Arg(1.0f)};
        Pack_Message_Into(payload, sizeof payload, "df", args, 2);
        EXPECT_FALSE(button->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, 0, payload));
    }
    void Move(float x, float y, bool down) {
        pointer->x = x, pointer->y = y, pointer->button1 = down;
        button->Execute(0.02f);
    }
    Base_server kernel{"kernel"};
    Base_server* previous = nullptr;
    int w = 0, h = 0;
    Calls calls;
    CMousePointer* pointer = nullptr;
    CBarterButton* button = nullptr;
};

} // namespace

TEST_F(Button_Test, HitAreaFollowsTheScreenScale) {
    const struct {
        float x, y;
        bool inside;
    } cases[] = {{125, 125, true},     {250, 187.5f, true}, {124.9f, 130, false},
                 {250.1f, 130, false}, {200, 188, false},   {180, 124, false}};
    for (const auto& c : cases)
        EXPECT_EQ(button->Inside(c.x, c.y), c.inside) << c.x << ", " << c.y;
}

TEST_F(Button_Test, PressesLeavingAndComingBackWhileHeld) {
    // Down outside, then in: no press.
    Move(50, 50, true);
    Click(false);
    Move(150, 150, true);
    EXPECT_EQ(calls.log, "");
    EXPECT_EQ(button->state, 1);
    Click(true); // a release inside tells the callback 0
    EXPECT_EQ(calls.log, "0");
    calls.log.clear();
    // Down inside: pressed; out with the button down: 0; back in: 1.
    Click(false);
    EXPECT_EQ(calls.log, "1");
    Move(150, 150, true);
    EXPECT_EQ(button->state, 2);
    Move(20, 20, true);
    EXPECT_EQ(calls.log, "10");
    EXPECT_EQ(button->state, 0);
    Move(150, 150, true);
    EXPECT_EQ(calls.log, "101");
    // A release anywhere clears held (outside it tells nothing).
    pointer->x = 5, pointer->y = 5;
    Click(true);
    EXPECT_FALSE(button->held);
    EXPECT_EQ(calls.log, "101");
}

TEST_F(Button_Test, WithoutAPointerNoHighlightAndNoClicks) {
    button->SetPointer(nullptr);
    Click(false);
    button->Execute(0.02f);
    EXPECT_EQ(button->state, 0);
    EXPECT_FALSE(button->held);
    EXPECT_EQ(calls.log, "");
}

TEST(Frame_Tiles, TurnsAndMirrors) {
    Quad_Coords l0, l1, j0, j4, c;
    EXPECT_FALSE(Frame_Tile_Coords(' ', '3', c)); // a space draws nothing
    ASSERT_TRUE(Frame_Tile_Coords('l', '0', l0));
    ASSERT_TRUE(Frame_Tile_Coords('l', '1', l1));
    EXPECT_EQ(Turn_Coords(l0, 1), l1);
    ASSERT_TRUE(Frame_Tile_Coords('j', '0', j0));
    ASSERT_TRUE(Frame_Tile_Coords('j', '4', j4));
    // "j4" is "j0" mirrored left to right: each corner takes its horizontal neighbour's pair.
    const Quad_Coords mirrored = {j0[2], j0[3], j0[0], j0[1], j0[6], j0[7], j0[4], j0[5]};
    EXPECT_EQ(j4, mirrored);
    for (int turns = 1; turns < 4; ++turns)
        EXPECT_NE(Turn_Coords(j0, turns), j4) << turns;
}
