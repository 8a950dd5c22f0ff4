// The grids and the menu descriptions: the demo's 35 main-menu screens read and each element's
// kind, tag and rectangle dumped at 640 x 480 and at 1280 x 960 (committed text); the keyboard's
// Tab, Shift+Tab, Enter and Escape reaching the right callbacks; a screen's values saved, loaded
// into a new grid and saved again to the same bytes.
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "support/test_support.h"
#include "ui/main_menu.h"
#include "ui/signature_file.h"
#include "ui/ui_font.h"
#include "ui/ui_grid.h"
#include "ui/ui_kinds.h"
#include "ui/ui_list.h"
#include "ui/ui_player_model.h"
#include "ui/ui_services.h"
#include "writers/language_writer.h"
#include "writers/menu_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

class UiGrid : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = Current_Kernel();
        Set_Current_Kernel(&kernel);
        Set_Font_List(Font_List_From_Bytes(writers::Demo_Language_Text()));
        saved_w = Settings().ScreenWidth, saved_h = Settings().ScreenHeight;
    }
    void TearDown() override {
        Set_UI_Shift_Source(nullptr);
        Free_Font_List();
        kernel.Execute(0);
        Set_Current_Kernel(previous);
        Settings().ScreenWidth = saved_w, Settings().ScreenHeight = saved_h;
    }
    // Screen n of the demo's main menu, read as the menu reads it.
    std::unique_ptr<CUIGrid> Screen(int n, UI_Click_Callback callback = nullptr) {
        const Menu_Screen_Layout& layout = Menu_Screen_Of(n);
        auto grid = std::make_unique<CUIGrid>(layout.rect, nullptr, callback, layout.depth);
        SignatureFile file("menu");
        file.OpenBytes(writers::Demo_Screen_Description(n));
        EXPECT_TRUE(grid->ReadDescription(file)) << "screen " << n;
        return grid;
    }
    // Runs frames until the grid's elements have come into view.
    void Settle() {
        for (int i = 0; i < 40; ++i)
            kernel.Execute(0.05f);
    }
    Base_server kernel{"kernel"};
    Base_server* previous = nullptr;
    int saved_w = 0, saved_h = 0;
};

std::string Dump(CUIGrid& grid, int n) {
    std::string out;
    char line[160];
    for (int i = 0; i < grid.Element_Count(); ++i) {
        const CUIItem* e = grid.Element(i);
        std::snprintf(line, sizeof line,
                      "screen %d element %d: kind %d tag %d rect %.1f %.1f %.1f %.1f\n", n, i,
                      e->kind, e->tag, double(e->rect.left), double(e->rect.top),
                      double(e->rect.right), double(e->rect.bottom));
        out += line;
    }
    return out;
}

TEST_F(UiGrid, TheDemoMenuScreensLayOutAtBothScreenSizes) {
    for (int size : {640, 1280}) {
        Settings().ScreenWidth = size;
        Settings().ScreenHeight = size * 3 / 4;
        std::string text;
        for (int n = 0; n < MENU_SCREEN_COUNT; ++n) {
            std::unique_ptr<CUIGrid> grid = Screen(n);
            EXPECT_GT(grid->Element_Count(), 0) << "screen " << n;
            text += Dump(*grid, n);
        }
        test::Expect_Text_Golden(
            test::Golden_Text_Path(__FILE__, "menu_layout_" + std::to_string(size) + ".txt"), text);
    }
}

struct Click {
    const CUIItem* item;
    int pressed;
};
std::vector<Click> Clicks;
void On_Click(CUIItem* item, int pressed) {
    Clicks.push_back({item, pressed});
}
bool Shift = false;

// An action message delivered as the input manager does: to each receiver in turn until one
// takes it (the elements subscribed before their grid).
void Deliver(CUIGrid& grid, int action, bool release = false) {
    uint8_t payload[32];
    const Message_Arg args[] = {Message_Arg(uint32_t(action) | (release ? INPUT_RELEASE_BIT : 0)),
                                Message_Arg(1.0f)};
    ASSERT_NE(Pack_Message_Into(payload, sizeof payload, "df", args, 2), 0u);
    const uint32_t code = MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT;
    for (int i = 0; i < grid.Element_Count(); ++i)
        if (grid.Element(i)->Message(code, INPUT_KIND_DIGITAL_ACTION, 0, payload))
            return;
    grid.Message(code, INPUT_KIND_DIGITAL_ACTION, 0, payload);
}

TEST_F(UiGrid, TabShiftTabEnterAndEscapeReachTheirCallbacks) {
    Settings().ScreenWidth = 640, Settings().ScreenHeight = 480;
    Set_UI_Shift_Source([] { return Shift; });
    std::unique_ptr<CUIGrid> grid = Screen(SCREEN_OPTIONS, On_Click);
    grid->Activate();
    Settle();
    // The title is no usable element: the focus starts on the first button.
    ASSERT_GE(grid->Element_Count(), 4);
    const int first = grid->focus;
    ASSERT_GE(first, 0);
    Shift = false;
    Deliver(*grid, input_action::INTERFACE_TAB);
    EXPECT_EQ(grid->focus, first + 1);
    Deliver(*grid, input_action::INTERFACE_TAB);
    EXPECT_EQ(grid->focus, first + 2);
    Shift = true;
    Deliver(*grid, input_action::INTERFACE_TAB);
    EXPECT_EQ(grid->focus, first + 1);
    Shift = false;
    // Enter presses and releases the focused element: its click callback, pressed then not.
    Clicks.clear();
    Deliver(*grid, input_action::INTERFACE_ENTER);
    Deliver(*grid, input_action::INTERFACE_ENTER, true);
    ASSERT_EQ(Clicks.size(), 2u);
    EXPECT_EQ(Clicks[0].item, grid->Element(first + 1));
    EXPECT_EQ(Clicks[0].pressed, 1);
    EXPECT_EQ(Clicks[1].pressed, 0);
    // Escape quits the grid: the callback without an element.
    Clicks.clear();
    Deliver(*grid, input_action::INTERFACE_ESC);
    ASSERT_EQ(Clicks.size(), 1u);
    EXPECT_EQ(Clicks[0].item, nullptr);
    EXPECT_FALSE(grid->Is_Open());
}

TEST_F(UiGrid, ValuesSavedLoadedAndSavedAgainGiveTheSameBytes) {
    Settings().ScreenWidth = 640, Settings().ScreenHeight = 480;
    test::Temp_Data_Root root;
    root.Write_File("data/values.cfg", "");
    for (int n : {SCREEN_USERS, SCREEN_SOUND, SCREEN_VIDEO, SCREEN_CAMPAIGN_APPEARANCE}) {
        std::unique_ptr<CUIGrid> grid = Screen(n);
        // Values other than the description's: every slider at 0.25, every check box turned.
        for (int i = 0; i < grid->Element_Count(); ++i) {
            CUIItem* e = grid->Element(i);
            if (e->kind == UI_KIND_SLIDER)
                static_cast<CUISlider*>(e)->Set(0.25f);
            if (e->kind == UI_KIND_CHECK_BOX)
                static_cast<CUICheckBox*>(e)->Set(!static_cast<CUICheckBox*>(e)->checked);
        }
        SignatureFile out("data\\values.cfg");
        ASSERT_TRUE(out.OpenWrite());
        grid->SaveValues(out);
        out.Close();
        const std::string first = root.Read_File("data/values.cfg");
        EXPECT_FALSE(first.empty()) << "screen " << n;
        std::unique_ptr<CUIGrid> again = Screen(n);
        SignatureFile in("data\\values.cfg");
        ASSERT_TRUE(in.OpenRead());
        again->LoadValues(in);
        in.Close();
        SignatureFile out2("data\\values.cfg");
        ASSERT_TRUE(out2.OpenWrite());
        again->SaveValues(out2);
        out2.Close();
        EXPECT_EQ(root.Read_File("data/values.cfg"), first) << "screen " << n;
    }
}

TEST_F(UiGrid, IndexesFromDataOutOfRangeAreClampedAndReadersStopAtTheEnd) {
    Settings().ScreenWidth = 640, Settings().ScreenHeight = 480;
    // Columns and lines beyond the tables: the element stays inside the grid's tables.
    writers::Menu_Description d(100, 100, 300, 300);
    d.Column(50);
    d.Line(20);
    d.Button("far", 7, "pos_left 99 pos_top 999 pos_right -4 pos_bottom 70000");
    d.Button("negative", 8, "pos_left -3 pos_top -2");
    CUIGrid grid(UI_Rect{100, 100, 300, 300}, nullptr, nullptr, 0.5f);
    SignatureFile file("menu");
    file.OpenBytes(d.End());
    ASSERT_TRUE(grid.ReadDescription(file));
    ASSERT_EQ(grid.Element_Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const CUIGrid::Placement& p = grid.Element_Placement(i);
        EXPECT_TRUE(p.column >= 0 && p.column <= UI_GRID_COLUMNS) << i;
        EXPECT_TRUE(p.last_column >= 0 && p.last_column <= UI_GRID_COLUMNS) << i;
        EXPECT_TRUE(p.line >= -1 && p.line <= UI_GRID_LINES) << i;
        EXPECT_TRUE(p.last_line >= -1 && p.last_line <= UI_GRID_LINES) << i;
        EXPECT_TRUE(std::isfinite(grid.Element(i)->rect.left)) << i;
    }
    // A selected row from users.lst or a profile that names no row: the nearest row.
    struct Selected {
        const char* saved;
        int selected;
    };
    const Selected cases[] = {{"99\nann\nbob\n[list_end]\n", 1},
                              {"-7\nann\n[list_end]\n", 0},
                              {"5\n[list_end]\n", 0},
                              {"2\nann\nbob\ncid", 2}};
    for (const Selected& c : cases) {
        std::unique_ptr<CUIGrid> users = Screen(SCREEN_USERS);
        SignatureFile values("users");
        values.OpenBytes(c.saved);
        users->LoadValues(values);
        CUIList* list = users->Element_As<CUIList>(1);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->selected, c.selected) << c.saved;
        EXPECT_TRUE(list->Selected_Row()) << c.saved;
    }
    // A parts file cut anywhere: the reader stops at its end, every variant a real one.
    const std::string parts = writers::Parts_File_Text(
        {{"head1", "head1a", "head1b"}}, {{"body1", "body1a"}}, {{"pants", "pants2"}});
    for (size_t cut = 0; cut <= parts.size(); cut += 3) {
        CUIPartsFile file;
        file.Parse(parts.substr(0, cut));
        for (int section = 0; section < 3; ++section) {
            EXPECT_LE(file.Variant_Count(section), 3) << cut;
            file.Step(section, 1);
            file.Step(section, -1);
        }
    }
}

} // namespace
