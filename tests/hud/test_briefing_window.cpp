// The mission briefing window: its draw calls at 640 x 480 with one and with two buttons, what
// each button does, Esc and Enter in both modes, the pause and the HUD's map while it is open,
// and dragging the map up to its edge.
#include "hud/barter_button.h"
#include "hud/briefing_window.h"
#include "hud/message_window.h"

#include "hud_fixture.h"
#include "platform/input_action_table.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using hud_test::Hud_Test;

// Gives the tests a HUD with known textures and a known map. The windows come from plain new, and
// each test deletes its own, because the destructor is what gives the map back and ends the pause.
class Briefing_Test : public Hud_Test {
  protected:
    void SetUp() override {
        Hud_Test::SetUp();
        const char* names[] = {"line.mt",         "line ugol.mt",     "line perpendikular.mt",
                               "KNOPKAaccept.mt", "KNOPKAaccept1.mt", "KNOPKAaccept2.mt",
                               "KNOPKAReject.mt", "KNOPKAReject1.mt", "KNOPKAReject2.mt",
                               "up-togle.mt",     "up-togle1.mt",     "up-togle3.mt",
                               "zoomin.mt",       "zoomin1.mt",       "zoomin2.mt",
                               "zoomout.mt",      "zoomout1.mt",      "zoomout2.mt",
                               "mouse.mt",        "mouse1.mt"};
        for (const char* name : names)
            root.Write_File(
                std::string("Data/Textures/") + name,
                writers::Mt_File_Bytes(writers::Make_Mt_Texture(32, 32, 1, 0, hud_test::Grey)));
        // The map spans 1000 units and 1000 pixels on both axes, so at zoom 1 a pixel is one unit.
        // The dragging test's numbers rest on this.
        hud->Set_Current_Map(-500, -500, 500, 500, 1000, 1000);
    }
    // The caller must delete the window. The lists of places and marks end with this call, so the
    // window may not read them after its constructor.
    CMissionBriefingWindow* Open(bool single, const char* text = "Bring the crate.") {
        const std::vector<Hud_Mission_Place> places = {{Vector3D(120, -40, 0), 1}};
        const std::vector<MapItemMark> marks = {{10, 20, 0.5f, 0x10, 1}};
        return new CMissionBriefingWindow(text, "Pay: 500", {}, &marks, &places, single);
    }
    // Returns whether the window consumed the input. The pointer gets nothing here, so its
    // position must be set beforehand when the key is a mouse button.
    static bool Key(CMissionBriefingWindow& w, int32_t action, bool release) {
        return hud_test::Send_Input(w, INPUT_KIND_DIGITAL_ACTION, action, release);
    }
    // An axis as the input manager gives it: to the pointer first, then to the window.
    static void Axis(CMissionBriefingWindow& w, int32_t action, float amount) {
        // The pointer has already added the whole movement when the window handles the same axis,
        // which lets the window hold it back once the dragged map can go no further.
        hud_test::Send_Input(*w.pointer, INPUT_KIND_ANALOG_ACTION, action, false, amount);
        hud_test::Send_Input(w, INPUT_KIND_ANALOG_ACTION, action, false, amount);
    }
    // Clears the log first, so the text returned holds just this pass. The buttons are objects of
    // their own and are drawn after the window in slot order; slots may be null, as Reject is with
    // one button.
    std::string Draw_All(CMissionBriefingWindow& w) {
        device.log.clear();
        w.Draw();
        for (CBarterButton* b : w.buttons)
            if (b) {
                b->Execute(0.01f);
                b->Draw();
            }
        return device.log;
    }
};

std::string Golden(const char* name) {
    return test::Golden_Text_Path(__FILE__, name);
}

} // namespace

TEST_F(Briefing_Test, DrawCallsWithOneAndWithTwoButtons) {
    const struct {
        bool single;
        const char* golden;
    } cases[] = {{true, "briefing_single_640x480.txt"}, {false, "briefing_two_640x480.txt"}};
    for (const auto& c : cases) {
        CMissionBriefingWindow* w = Open(c.single);
        test::Expect_Text_Golden(Golden(c.golden), Draw_All(*w));
        // The windows share one HUD, so the first must hand the map back before the next takes it.
        delete w;
    }
}

TEST_F(Briefing_Test, OpeningTakesTheMapAndPausesClosingGivesThemBack) {
    ExecuteObject walker(0, "walker");
    // The pause picks its objects by type bits: with this bit the walker is put to sleep, while
    // the briefing window itself stays awake.
    walker.Set_Type_Bits(EXEC_TYPE_PAUSABLE);
    new CMessageWindow("Old news", MESSAGE_ICON_NONE, 10, 0.6f);
    CMissionBriefingWindow* w = Open(false);
    // Opening the briefing removes an older message window. It is looked up by name because a
    // pointer to it could be dangling by now.
    EXPECT_EQ(kernel.Find_Execute_By_Name(MESSAGE_WINDOW_NAME), nullptr);
    EXPECT_TRUE(walker.Has_Flags(EXEC_SLEEP_ALL));
    EXPECT_FALSE(w->Has_Flags(EXEC_SLEEP_ALL));
    EXPECT_EQ(hud->map_mode, MAP_MODE_EXTERNAL);
    int l, t, r, b;
    // The viewport is 430 x 225 pixels with its middle at (265, 337.5), the point the dragging
    // test clicks with the right button.
    hud->GetMapViewport(l, t, r, b);
    EXPECT_EQ(l, 50);
    EXPECT_EQ(t, 225);
    EXPECT_EQ(r, 480);
    EXPECT_EQ(b, 450);
    ASSERT_EQ(hud->mission_places.size(), 1u);
    EXPECT_EQ(hud->mission_places[0].number, 1);
    ASSERT_EQ(hud->item_marks.size(), 1u);
    EXPECT_FLOAT_EQ(hud->item_marks[0].y, 20);
    EXPECT_EQ(hud->item_marks[0].flags, 0x10);
    // The view starts centred on the first mission place, (120, -40), at zoom 1.
    EXPECT_FLOAT_EQ(hud->view_centre[0], 120);
    EXPECT_FLOAT_EQ(hud->view_centre[1], -40);
    EXPECT_FLOAT_EQ(hud->zoom, 1);
    delete w;
    EXPECT_EQ(hud->map_mode, MAP_MODE_RADAR);
    EXPECT_FALSE(walker.Has_Flags(EXEC_SLEEP_ALL));
    // The buttons, text windows and pointer go with the window, so nobody else may delete them.
    EXPECT_EQ(kernel.Find_Execute_By_Name(BARTER_BUTTON_NAME), nullptr);
    EXPECT_EQ(kernel.Find_Execute_By_Name(TEXT_WINDOW_NAME), nullptr);
    EXPECT_EQ(kernel.Find_Execute_By_Name(MOUSE_POINTER_NAME), nullptr);
}

TEST_F(Briefing_Test, ButtonTable) {
    // The two factors are reciprocal, 1 / 1.4 = 0.7142857, so one step in and one step out cancel.
    const float zoom_in = 1.4f, zoom_out = 0.7142857f;
    const struct {
        int button;
        bool closed, accepted;
        float zoom;      // after the press
        // A scroll step is 50 units at zoom 1. Up raises x, 120 + 50 = 170, and left raises y, -40
        // + 50 = 10: the world's x axis points up the screen and its y axis points left.
        float target[2]; // the scroll target after the press (no scroll: NAN)
    } cases[] = {
        {BRIEFING_ACCEPT, true, true, 1, {NAN, NAN}},
        {BRIEFING_REJECT, true, false, 1, {NAN, NAN}},
        {BRIEFING_MODEL_PREVIOUS, false, false, 1, {NAN, NAN}}, // no model view: nothing
        {BRIEFING_MODEL_NEXT, false, false, 1, {NAN, NAN}},
        {BRIEFING_ZOOM_IN, false, false, zoom_in, {NAN, NAN}},
        {BRIEFING_ZOOM_OUT, false, false, zoom_out, {NAN, NAN}},
        {BRIEFING_MAP_UP, false, false, 1, {170, -40}},
        {BRIEFING_MAP_DOWN, false, false, 1, {70, -40}},
        {BRIEFING_MAP_LEFT, false, false, 1, {120, 10}},
        {BRIEFING_MAP_RIGHT, false, false, 1, {120, -90}},
    };
    for (const auto& c : cases) {
        // A new window for each row keeps closed and accepted from carrying over. The zoom is not
        // reset by hand: the row after zooming in to 1.4 counts on starting from 1 again.
        CMissionBriefingWindow* w = Open(false);
        CBarterButton* b = w->buttons[c.button];
        ASSERT_NE(b, nullptr);
        b->callback(b, w, false); // a release does nothing
        EXPECT_FALSE(w->closed);
        EXPECT_EQ(hud->scrolling, 0);
        b->callback(b, w, true);
        EXPECT_EQ(w->closed, c.closed) << c.button;
        EXPECT_EQ(w->accepted, c.accepted) << c.button;
        EXPECT_FLOAT_EQ(hud->zoom, c.zoom) << c.button;
        // NAN equals nothing, itself included, so the rows without a scroll are told apart by
        // isnan.
        if (std::isnan(c.target[0])) {
            EXPECT_EQ(hud->scrolling, 0) << c.button;
        } else {
            EXPECT_EQ(hud->scrolling, 1) << c.button;
            EXPECT_FLOAT_EQ(hud->scroll_target[0], c.target[0]) << c.button;
            EXPECT_FLOAT_EQ(hud->scroll_target[1], c.target[1]) << c.button;
        }
        delete w;
        // The HUD outlives the window, and a scroll begun by this row would fail the next row's
        // check for 0 before its press.
        hud->scrolling = 0;
    }
}

TEST_F(Briefing_Test, TextButtonsScrollWhileHeld) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line ";
    CMissionBriefingWindow* w = Open(false, text.c_str());
    CTextWindow* main = w->main_text;
    ASSERT_NE(main, nullptr);
    const struct {
        int button;
        // Pointers to members let one loop check both flags: down holds the forward flag and up
        // the back flag.
        bool CTextWindow::*held;
    } cases[] = {{BRIEFING_TEXT_DOWN, &CTextWindow::forward_held},
                 {BRIEFING_TEXT_UP, &CTextWindow::back_held}};
    for (const auto& c : cases) {
        CBarterButton* b = w->buttons[c.button];
        b->callback(b, w, true);
        EXPECT_TRUE(main->*c.held);
        // Unlike the other buttons, these act on a release too; if they ignored it, the text would
        // go on scrolling.
        b->callback(b, w, false); // released, or the pointer left the button
        EXPECT_FALSE(main->*c.held);
    }
    delete w;
    // Without a main text the text buttons do nothing.
    w = new CMissionBriefingWindow(nullptr, nullptr, {}, nullptr, nullptr, true);
    EXPECT_EQ(w->main_text, nullptr);
    EXPECT_EQ(w->second_text, nullptr);
    EXPECT_TRUE(hud->mission_places.empty());
    // Nothing is expected afterwards: the callback has to return without touching the null main
    // text.
    w->buttons[BRIEFING_TEXT_DOWN]->callback(w->buttons[BRIEFING_TEXT_DOWN], w, true);
    delete w;
}

TEST_F(Briefing_Test, EscapeAndEnterByMode) {
    const struct {
        bool single;
        int32_t key;
        bool closed, accepted;
    } cases[] = {{true, input_action::INTERFACE_ESC, false, false}, // one button: Esc does nothing
                 {true, input_action::INTERFACE_ENTER, true, true},
                 {false, input_action::INTERFACE_ESC, true, false},
                 {false, input_action::INTERFACE_ENTER, true, true}};
    for (const auto& c : cases) {
        CMissionBriefingWindow* w = Open(c.single);
        // With one button the Reject slot stays null, so code that walks the slots must check for
        // it.
        EXPECT_EQ(w->buttons[BRIEFING_REJECT] == nullptr, c.single);
        // Press and release are both consumed in every row, even where Esc has no effect and after
        // the window has closed.
        EXPECT_TRUE(Key(*w, c.key, false));
        EXPECT_TRUE(Key(*w, c.key, true));
        EXPECT_EQ(w->closed, c.closed);
        EXPECT_EQ(w->accepted, c.accepted);
        // Other keys go on to other receivers.
        EXPECT_FALSE(Key(*w, input_action::COMMON_HELP, false));
        // A closed window no longer draws.
        device.log.clear();
        // Closing just sets a flag; the object lives on until deleted, so accepted can still be
        // read.
        w->Draw();
        EXPECT_EQ(device.log.empty(), c.closed);
        delete w;
    }
}

TEST_F(Briefing_Test, DraggingStopsTheMapAndThePointerTogetherAtTheEdge) {
    CMissionBriefingWindow* w = Open(false);
    CMousePointer* p = w->pointer;
    // Outside the map a press does not drag.
    p->x = 20, p->y = 300;
    // x = 20 lies left of the viewport's edge at 50, while (60, 300) below is inside it.
    Key(*w, input_action::INTERFACE_1, false);
    EXPECT_FALSE(w->dragging);
    Key(*w, input_action::INTERFACE_1, true);
    p->x = 60, p->y = 300;
    Key(*w, input_action::INTERFACE_1, false);
    EXPECT_TRUE(w->dragging);
    // 31.25 pixels a move: the map follows the pointer (the pointer stays on the dragged map
    // point) until its centre reaches 500 - 50; then both stop.
    const float sensitivity = Settings().MousePointerSensitivity;
    Settings().MousePointerSensitivity = 1;
    hud->view_centre[1] = -40;
    for (int k = 1; k <= 20; ++k) {
        // At sensitivity 1 an amount of 0.03125 moves the pointer 31.25 pixels. After 15 moves the
        // centre is at 428.75; the 16th would give 460 and is cut to 450.
        Axis(*w, input_action::INTERFACE_X, 0.03125f);
        const float centre = std::min(-40 + 31.25f * float(k), 450.0f);
        EXPECT_FLOAT_EQ(hud->view_centre[1], centre) << k;
        // The pointer keeps its distance from the centre and stops at 60 + 450 + 40 = 550. That is
        // past the viewport's right edge at 480, so a drag goes on outside the map until the
        // button is released.
        EXPECT_FLOAT_EQ(p->x, 60 + centre + 40) << k;
    }
    // Released: the pointer moves alone.
    Key(*w, input_action::INTERFACE_1, true);
    EXPECT_FALSE(w->dragging);
    Axis(*w, input_action::INTERFACE_X, -0.03125f);
    // One move back from the stop: 550 - 31.25 = 518.75.
    EXPECT_FLOAT_EQ(p->x, 518.75f);
    EXPECT_FLOAT_EQ(hud->view_centre[1], 450);
    // The right button in the map scrolls the map toward the point.
    p->x = 265, p->y = 337.5f;
    Key(*w, input_action::INTERFACE_2, false);
    EXPECT_EQ(hud->scrolling, 1);
    Settings().MousePointerSensitivity = sensitivity;
    delete w;
}
