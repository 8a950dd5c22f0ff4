// The message window: the width of its text column, its panel and icon, how long it stays and
// when it scrolls, Esc / Enter, one window at a time, and CloseMessageWindows.
#include "hud/barter_button.h"
#include "hud/hud_install.h"
#include "hud/message_window.h"

#include "hud_fixture.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "ui/main_menu.h"
#include "ui/ui_message_box.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hud_test::Hud_Test;

class Message_Window_Test : public Hud_Test {
  protected:
    int Count() {
        int n = 0;
        kernel.For_Each_Object(
            [](ExecuteObject* o, void* c) {
                if (o->Name().Equals_Text(MESSAGE_WINDOW_NAME))
                    ++*static_cast<int*>(c);
            },
            &n);
        return n;
    }
    // Runs the window until it closes (at most `limit` seconds); the seconds it stayed.
    static float Run_Until_Closed(CMessageWindow& w, float dt, float limit) {
        float t = 0;
        while (!w.Has_Flags(EXEC_DELETED) && t < limit) {
            w.Execute(dt);
            t += dt;
        }
        return t;
    }
    static bool Key(CMessageWindow& w, int32_t action, bool release) {
        return hud_test::Send_Input(w, INPUT_KIND_DIGITAL_ACTION, action, release);
    }
};

} // namespace

TEST(Message_Window_Width, NarrowestWidthThatHoldsTheText) {
    const struct {
        std::string text;
        int width;
    } cases[] = {
        {"", 10},                     // fits everywhere: the narrowest
        {"Hello", 50},                // one word of five characters
        {"aaaa bbbb", 40},            // two lines of four
        {std::string(300, 'a'), 250}, // a word longer than any line
        {"a\nb\nc\nd\ne\nf\ng", 250}, // seven lines at every width
        {"a\nb\nc\nd\ne\nf", 10},     // six lines fit
    };
    for (const auto& c : cases)
        EXPECT_EQ(Message_Window_Text_Width(c.text.c_str()), c.width) << c.text;
}

TEST_F(Message_Window_Test, PanelAndIconByMode) {
    const struct {
        int mode;
        const char* icon; // null: none
        float width;
    } cases[] = {{MESSAGE_ICON_NONE, nullptr, 62.5f},
                 {MESSAGE_ICON_TELEPHONE, "tel.mt", 162.5f},
                 {7, "rot.mt", 162.5f}};
    for (const auto& c : cases) {
        CMessageWindow w("Hello", c.mode, 10, 0.6f);
        EXPECT_FLOAT_EQ(w.width, c.width);
        EXPECT_FLOAT_EQ(w.left, 630 - c.width);
        EXPECT_FLOAT_EQ(w.height, 129.6f);
        // The text column ends 10 % of the panel's width before its right edge.
        EXPECT_FLOAT_EQ(w.text->rect.left, float(int(630 - 0.1f * c.width - 50)));
        EXPECT_FLOAT_EQ(w.text->rect.right - w.text->rect.left, 50);
        ASSERT_EQ(w.icon != nullptr, c.icon != nullptr);
        if (c.icon) {
            EXPECT_EQ(w.icon->pointer, nullptr);
            EXPECT_FLOAT_EQ(w.icon->rect[0], w.left + 0.1f * c.width + 8);
            EXPECT_FLOAT_EQ(w.icon->rect[3] - w.icon->rect[1], 64);
        }
    }
}

TEST_F(Message_Window_Test, ShortTextStaysExactlyTheDisplayTime) {
    auto* w = new CMessageWindow("Short.", MESSAGE_ICON_NONE, 1.0f, 5.0f);
    EXPECT_FLOAT_EQ(Run_Until_Closed(*w, 0.25f, 10),
                    1.25f); // four frames shown, closed in the fifth
    EXPECT_TRUE(w->text->hidden);
    kernel.Execute(0.01f);
    EXPECT_EQ(Count(), 0);
}

TEST_F(Message_Window_Test, LongTextScrollsAfterFiveSecondsToItsEnd) {
    // Eight lines, two hidden: scrolls from 5 s at one line a second, stays until the end.
    auto* w = new CMessageWindow("a\nb\nc\nd\ne\nf\ng\nh", MESSAGE_ICON_IN_PERSON, 1.0f, 1.0f);
    ASSERT_FLOAT_EQ(w->text->scroll_range, 2);
    float t = 0;
    for (; t < 5.0f; t += 0.5f)
        w->Execute(0.5f);
    EXPECT_FLOAT_EQ(w->text->position, 0);
    t += Run_Until_Closed(*w, 0.5f, 30);
    EXPECT_FLOAT_EQ(w->text->position, 1);
    EXPECT_GE(t, 7.0f);
    EXPECT_LE(t, 8.0f);
    EXPECT_TRUE(w->icon->disabled);
    kernel.Execute(0.01f);
}

TEST_F(Message_Window_Test, EscOrEnterPressedWhileOpenClosesOnRelease) {
    for (int32_t action : {input_action::INTERFACE_ESC, input_action::INTERFACE_ENTER}) {
        auto* w = new CMessageWindow("Bye", MESSAGE_ICON_NONE, 100, 5);
        EXPECT_FALSE(Key(*w, input_action::INTERFACE_1, false));
        // The release of a key pressed before the window opened (the console's Enter that
        // opened it) is taken but does not close it.
        EXPECT_TRUE(Key(*w, action, true));
        EXPECT_FALSE(w->Has_Flags(EXEC_DELETED));
        EXPECT_TRUE(Key(*w, action, false));
        EXPECT_FALSE(w->Has_Flags(EXEC_DELETED));
        EXPECT_TRUE(Key(*w, action, true));
        EXPECT_TRUE(w->Has_Flags(EXEC_DELETED));
        kernel.Execute(0.01f);
    }
    EXPECT_EQ(Count(), 0);
}

TEST_F(Message_Window_Test, OneWindowAtATimeAndCloseMessageWindows) {
    EXPECT_FALSE(CloseMessageWindows());
    new CMessageWindow("First", MESSAGE_ICON_TELEPHONE, 10, 0.6f);
    // A window already closing (deferred deletion) is removed with the others.
    auto* closing = new CMessageWindow("Second", MESSAGE_ICON_NONE, 10, 0.6f);
    EXPECT_EQ(Count(), 1);
    closing->Close();
    auto* third = new CMessageWindow("Third", MESSAGE_ICON_NONE, 10, 0.6f);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(kernel.Find_Execute_By_Name(MESSAGE_WINDOW_NAME), third);
    EXPECT_TRUE(CloseMessageWindows());
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(kernel.Find_Execute_By_Name(TEXT_WINDOW_NAME), nullptr);
    EXPECT_FALSE(CloseMessageWindows());
    kernel.Execute(0.01f);
}

TEST_F(Message_Window_Test, DrawsItsBackgroundOverThePanel) {
    root.Write_File("Data/Textures/messadg.mt",
                    writers::Mt_File_Bytes(writers::Make_Mt_Texture(64, 64, 1, 0, hud_test::Grey)));
    CMessageWindow w("Hello", MESSAGE_ICON_NONE, 10, 0.6f);
    device.log.clear();
    w.Draw();
    EXPECT_EQ(device.log.rfind("poly messadg.mt", 0), 0u) << device.log;
    EXPECT_NE(device.log.find("(567.50 10.00"), std::string::npos) << device.log;
}

// The game's HUD wiring lets the main menu close the message windows when it opens.
TEST_F(Message_Window_Test, TheMainMenuClosesTheMessageWindowsThroughTheHudsWiring) {
    const Main_Menu_Hooks kept = Main_Menu_Services();
    Install_HUD();
    ASSERT_NE(Main_Menu_Services().close_message_windows, nullptr);
    new CMessageWindow("Meet me at the pier.", MESSAGE_ICON_TELEPHONE, 10, 0.6f);
    EXPECT_EQ(Count(), 1);
    Main_Menu_Services().close_message_windows();
    EXPECT_EQ(Count(), 0);
    Main_Menu_Services() = kept;
    kernel.Execute(0.01f);
}

// A person's phrase (the player used someone who has nothing to trade): the open menu boxes
// close and one box shows the line at the screen's middle for two seconds.
TEST_F(Message_Window_Test, APersonsPhraseShowsInOneMenuBoxForTwoSeconds) {
    const Player_Trade_Hooks kept = Player_Trade_Services();
    Install_HUD();
    ASSERT_NE(Player_Trade_Services().show_phrase, nullptr);
    Player_Trade_Services().show_phrase("Leave me alone.");
    Player_Trade_Services().show_phrase("Not now.");
    std::vector<CUIMessageBox*> boxes;
    kernel.For_Each_Object(
        [](ExecuteObject* o, void* out) {
            if (auto* box = dynamic_cast<CUIMessageBox*>(o); box && !box->Has_Flags(EXEC_DELETED))
                static_cast<std::vector<CUIMessageBox*>*>(out)->push_back(box);
        },
        &boxes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->time_limit, 2.0f);
    ASSERT_GE(boxes[0]->Line_Count(), 1);
    Player_Trade_Services() = kept;
    kernel.Execute(0.01f);
}
