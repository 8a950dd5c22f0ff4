// End to end: the main menu of the real game (Run_Program in-process on the demo folder that
// make_demo builds, which opens on the main menu), driven as a player would: the mouse's
// buttons and motion and the keys pushed onto SDL's event queue, the menu cursor put over the
// element to click first. The run chooses a user (naming the empty row), which writes the user
// list and both profiles; starts a new game; walks; saves into a named slot (the load list then
// shows it); goes back to the game and walks on; loads the slot (the player stands where it
// was saved again); rebinds the forward key on the key page and walks with the new key; and
// quits from the menu with exit code 0. Screenshots of five menu screens must each show a
// picture (not one colour) and differ from each other.
#include "Main/main_window.h"
#include "run_steps.h"

#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "platform/input_manager.h"
#include "render/render_device.h"
#include "support/test_support.h"
#include "sys/data_path.h"
#include "sys/input_devices.h"
#include "ui/lit_widget.h"
#include "ui/main_menu.h"
#include "ui/map_mouse.h"
#include "ui/ui_grid.h"
#include "ui/ui_key_item.h"
#include "ui/ui_list.h"
#include "ui/ui_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using test::Press_Key;

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int FRAME_LIMIT = 6000;
constexpr int SETTLE_FRAMES = 40; // a screen's elements have come into view
constexpr int SCANCODE_I = 12;
constexpr int SCANCODE_UP = 82;
constexpr int SCANCODE_ESCAPE = 41;
constexpr int SCANCODE_DELETE = 76;
constexpr int SCANCODE_RETURN = 40;
constexpr int WALK_FRAMES = 30;

struct Run_Result {
    int frames = 0;
    int step = 0;
    bool users_written = false, profile_written = false, keys_written = false;
    bool saved = false, load_list_shows_slot = false;
    std::string capturing_label, rebound_label;
    Vector3D before_walk, after_walk, at_save, after_more_walk, after_load, before_key, after_key;
    bool quit = false;
};
Run_Result Result;

bool Data_File_Exists(const std::string& engine_name) {
    std::string host;
    struct stat st;
    return sys::Resolve_Data_Path(engine_name.c_str(), host) && stat(host.c_str(), &st) == 0 &&
           st.st_size > 0;
}

Vector3D Player_At() {
    const CHand* p = CHand::Local();
    return p ? p->fields.position : Vector3D(0, 0, -1e6f);
}

// Holds a key down for a number of frames, then lets go.
struct Key_Hold {
    int scancode = 0, left = 0;
    void Start(int code, int frames) {
        scancode = code, left = frames;
        sys::Script_Push_SDL_Key(code, true);
    }
    bool Step() {
        if (left > 0 && --left == 0)
            sys::Script_Push_SDL_Key(scancode, false);
        return left == 0;
    }
};

// Screenshots of the menu: the menu holds the input (modal), so the screenshot key does not reach
// the game's hot keys; the device is asked directly, once a picture, when the screen's elements
// have come into view.
struct Menu_Shots {
    void Take() {
        delay = SETTLE_FRAMES;
        ++asked;
    }
    // Once a frame.
    void Tick() {
        if (delay > 0 && --delay == 0 && Render_Device)
            Render_Device->screenshot_request = 1;
    }
    bool Written() const {
        return delay == 0 &&
               test::Screenshot_Count(sys::Data_Root() + "/" + SCREENSHOT_FOLDER) == asked;
    }
    int asked = 0, delay = 0;
};

class Menu_Script : public ExecuteObject {
  public:
    Menu_Script() : ExecuteObject(10, "menu script") {}

    void Execute(float) override {
        if (++Result.frames > FRAME_LIMIT) {
            Quit_Requested = true;
            return;
        }
        shots.Tick();
        // Typed keys go one a frame, as a player types them.
        if (!typing.empty()) {
            Press_Key(typing.front());
            typing.erase(typing.begin());
            return;
        }
        if (pending_release) {
            sys::Script_Push_SDL_Mouse_Button(1, false);
            pending_release = false;
        }
        if (wait > 0) {
            --wait;
            return;
        }
        Step();
    }

  private:
    // Puts the menu cursor over a point and moves the mouse a little there and back, so that
    // the screen's own cursor follows it; the click follows on a later frame.
    void Point_At(float x, float y) {
        if (CMainMenu* menu = Main_Menu())
            if (CMapMouse* cursor = menu->Cursor())
                cursor->Move_To(x, y);
        sys::Script_Push_SDL_Mouse_Motion(1, 0);
    }
    void Click() {
        sys::Script_Push_SDL_Mouse_Button(1, true);
        pending_release = true;
    }
    // The centre of a menu button or of a screen's element.
    static bool Button_Centre(int button, float& x, float& y) {
        CMainMenu* menu = Main_Menu();
        CButton* b = menu ? menu->Button(button) : nullptr;
        if (!b)
            return false;
        x = (b->rect.left + b->rect.right) * 0.5f, y = (b->rect.top + b->rect.bottom) * 0.5f;
        return true;
    }
    static CUIGrid* Screen(int n) {
        CMainMenu* menu = Main_Menu();
        return menu ? menu->Screen(n) : nullptr;
    }
    static bool Element_Centre(int screen, int element, float& x, float& y) {
        CUIGrid* grid = Screen(screen);
        CUIItem* e = grid ? grid->Element(element) : nullptr;
        if (!e)
            return false;
        x = (e->rect.left + e->rect.right) * 0.5f, y = (e->rect.top + e->rect.bottom) * 0.5f;
        return true;
    }
    static bool Active(int screen) {
        CMainMenu* menu = Main_Menu();
        return menu && menu->Current_Screen() == Screen(screen) && Screen(screen)->Is_Active();
    }
    // A screenshot of the step's screen, once in the step: true once it is written.
    bool Shot_Taken() {
        if (shot_step != Result.step) {
            shot_step = Result.step;
            shots.Take();
        }
        return shots.Written();
    }
    void Next(int frames = 2) {
        ++Result.step;
        wait = frames;
    }
    // Types a name into the element being edited and accepts it: the old text deleted, then
    // the letters, then Enter.
    void Type_Name(const char* name) {
        typing.assign(16, SCANCODE_DELETE);
        for (const char* c = name; *c; ++c)
            typing.push_back(test::SCANCODE_A + (*c - 'a'));
        typing.push_back(SCANCODE_RETURN);
    }
    void Click_Button(int button) {
        float x = 0, y = 0;
        if (Button_Centre(button, x, y)) {
            Point_At(x, y);
            click_next = true;
        }
    }
    void Click_Element(int screen, int element) {
        float x = 0, y = 0;
        if (Element_Centre(screen, element, x, y)) {
            Point_At(x, y);
            click_next = true;
        }
    }
    // A row of a list element.
    void Click_Row(int screen, int element, int row) {
        CUIGrid* grid = Screen(screen);
        CUIList* list = grid ? grid->Element_As<CUIList>(element) : nullptr;
        CUIItem* r = list ? list->Row(row) : nullptr;
        if (r) {
            Point_At((r->rect.left + r->rect.right) * 0.5f, (r->rect.top + r->rect.bottom) * 0.5f);
            click_next = true;
        }
    }
    bool Clicking() {
        if (!click_next)
            return false;
        Click();
        click_next = false;
        return true;
    }

    void Step() {
        if (Clicking()) {
            wait = 3;
            return;
        }
        switch (Result.step) {
        case 0: // the first menu, its campaign screen in view
            if (Active(SCREEN_CAMPAIGN) && Shot_Taken())
                Next(2);
            break;
        case 1:
            if (shots.Written()) {
                Click_Button(BUTTON_OPTIONS);
                Next(SETTLE_FRAMES);
            }
            break;
        case 2:
            if (Active(SCREEN_OPTIONS) && Shot_Taken())
                Next(2);
            break;
        case 3: // the users screen: the empty row named
            if (shots.Written()) {
                Click_Button(BUTTON_PLAYER);
                Next(SETTLE_FRAMES);
            }
            break;
        case 4:
            if (Active(SCREEN_USERS) && Shot_Taken()) {
                Click_Row(SCREEN_USERS, 1, 0); // the one row, "Empty": chosen
                Next(4);
            }
            break;
        case 5: // a click on the chosen row names it; Enter names it otherwise
            if (!UI_Captured_Item())
                Press_Key(SCANCODE_RETURN);
            Next(4);
            break;
        case 6:
            if (UI_Captured_Item()) {
                Type_Name("ann");
                Next(6);
            }
            break;
        case 7:
            Click_Element(SCREEN_USERS, 2); // OK
            Next(6);
            break;
        case 8:
            Result.users_written = Data_File_Exists(MENU_USERS_FILE);
            Result.profile_written = Data_File_Exists("data\\savegames\\0.cfg");
            Result.keys_written = Data_File_Exists("data\\savegames\\0_keys.cfg");
            if (Active(SCREEN_CAMPAIGN)) {
                Click_Element(SCREEN_CAMPAIGN, 1); // new game
                Next(6);
            }
            break;
        case 9: // in the city: walk
            if (!Main_Menu()) {
                Result.before_walk = Player_At();
                hold.Start(SCANCODE_UP, WALK_FRAMES);
                Next(1);
            }
            break;
        case 10:
            if (hold.Step()) {
                Result.after_walk = Player_At();
                Press_Key(SCANCODE_ESCAPE);
                Next(SETTLE_FRAMES);
            }
            break;
        case 11: // save into a named slot
            if (Active(SCREEN_CAMPAIGN)) {
                Click_Element(SCREEN_CAMPAIGN, 3);
                Next(SETTLE_FRAMES);
            }
            break;
        case 12:
            if (Active(SCREEN_CAMPAIGN_SAVE) && Shot_Taken()) {
                Click_Row(SCREEN_CAMPAIGN_SAVE, 1, 0);
                Next(4);
            }
            break;
        case 13:
            if (!UI_Captured_Item())
                Press_Key(SCANCODE_RETURN);
            Next(4);
            break;
        case 14:
            if (UI_Captured_Item()) {
                Result.at_save = Player_At();
                Type_Name("slot");
                Next(10);
            }
            break;
        case 15:
            Result.saved = Data_File_Exists("data\\savegames\\0_savegame_0.zec");
            if (Result.saved) {
                if (CUIList* load = Screen(SCREEN_CAMPAIGN_LOAD)->Element_As<CUIList>(1))
                    Result.load_list_shows_slot =
                        load->Row_Count() == 1 && load->Row_Text(0) == "slot";
                Press_Key(SCANCODE_ESCAPE); // back to the campaign screen
                Next(SETTLE_FRAMES);
            }
            break;
        case 16:
            if (Active(SCREEN_CAMPAIGN)) {
                Press_Key(SCANCODE_ESCAPE); // back to the game
                Next(6);
            }
            break;
        case 17:
            if (!Main_Menu()) {
                hold.Start(SCANCODE_UP, WALK_FRAMES);
                Next(1);
            }
            break;
        case 18:
            if (hold.Step()) {
                Result.after_more_walk = Player_At();
                Press_Key(SCANCODE_ESCAPE);
                Next(SETTLE_FRAMES);
            }
            break;
        case 19: // load the slot
            if (Active(SCREEN_CAMPAIGN)) {
                Click_Element(SCREEN_CAMPAIGN, 2);
                Next(SETTLE_FRAMES);
            }
            break;
        case 20:
            if (Active(SCREEN_CAMPAIGN_LOAD)) {
                Click_Row(SCREEN_CAMPAIGN_LOAD, 1, 0);
                Next(4);
            }
            break;
        case 21:
            Press_Key(SCANCODE_RETURN);
            Next(30);
            break;
        case 22:
            if (!Main_Menu()) {
                Result.after_load = Player_At();
                Press_Key(SCANCODE_ESCAPE);
                Next(SETTLE_FRAMES);
            }
            break;
        case 23: // the key pages: rebind the forward key to I
            if (Active(SCREEN_CAMPAIGN)) {
                Click_Button(BUTTON_OPTIONS);
                Next(SETTLE_FRAMES);
            }
            break;
        case 24:
            if (Active(SCREEN_OPTIONS)) {
                Click_Element(SCREEN_OPTIONS, 3);
                Next(SETTLE_FRAMES);
            }
            break;
        case 25:
            if (Active(SCREEN_KEYBOARD)) {
                Click_Element(SCREEN_KEYBOARD, 1);
                Next(SETTLE_FRAMES);
            }
            break;
        case 26:
            if (Active(SCREEN_KEYS_FIRST) && Shot_Taken()) {
                CUIList* keys = Screen(SCREEN_KEYS_FIRST)->Element_As<CUIList>(1);
                CUIKeyItem* forward = keys ? dynamic_cast<CUIKeyItem*>(keys->Row(0)) : nullptr;
                if (forward) {
                    const UI_Rect& cell = forward->Cell(0)->rect;
                    Point_At((cell.left + cell.right) * 0.5f, (cell.top + cell.bottom) * 0.5f);
                    click_next = true;
                }
                Next(6);
            }
            break;
        case 27:
            if (UI_Captured_Item()) {
                CUIList* keys = Screen(SCREEN_KEYS_FIRST)->Element_As<CUIList>(1);
                if (auto* forward = keys ? dynamic_cast<CUIKeyItem*>(keys->Row(0)) : nullptr)
                    Result.capturing_label = forward->Cell(0)->Text();
                Press_Key(SCANCODE_I);
                Next(6);
            }
            break;
        case 28: {
            CUIList* keys = Screen(SCREEN_KEYS_FIRST)->Element_As<CUIList>(1);
            if (auto* forward = keys ? dynamic_cast<CUIKeyItem*>(keys->Row(0)) : nullptr)
                Result.rebound_label = forward->Cell(0)->Text();
            Press_Key(SCANCODE_ESCAPE);
            Next(SETTLE_FRAMES);
            break;
        }
        case 29:
            if (Active(SCREEN_KEYBOARD)) {
                Press_Key(SCANCODE_ESCAPE);
                Next(SETTLE_FRAMES);
            }
            break;
        case 30:
            if (Active(SCREEN_OPTIONS)) {
                Press_Key(SCANCODE_ESCAPE);
                Next(6);
            }
            break;
        case 31:
            if (!Main_Menu()) {
                Result.before_key = Player_At();
                hold.Start(SCANCODE_I, WALK_FRAMES);
                Next(1);
            }
            break;
        case 32:
            if (hold.Step()) {
                Result.after_key = Player_At();
                Press_Key(SCANCODE_ESCAPE);
                Next(SETTLE_FRAMES);
            }
            break;
        case 33: // quit from the menu
            if (Active(SCREEN_CAMPAIGN)) {
                Result.quit = true;
                Click_Button(BUTTON_QUIT);
                Next(2);
            }
            break;
        default:
            break;
        }
    }

    Menu_Shots shots;
    Key_Hold hold;
    std::vector<int> typing;
    int wait = 0, shot_step = -1;
    bool pending_release = false, click_next = false;
};

float Distance(const Vector3D& a, const Vector3D& b) {
    return (a - b).Length();
}

// A picture of more than one colour.
bool Not_Blank(const std::vector<uint32_t>& pixels) {
    for (uint32_t p : pixels)
        if (p != pixels.front())
            return true;
    return false;
}

TEST(MenuRun, AUserStartsSavesLoadsRebindsAndQuitsFromTheMenu) {
    test::Demo_Run run("FPSLimit = 60\n");
    if (HasFatalFailure())
        return;
    run.initial_menu = true;
    Result = Run_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Menu_Script>);
    ASSERT_TRUE(Result.quit) << "stopped at step " << Result.step << "\n" << log;
    EXPECT_TRUE(Result.users_written);
    EXPECT_TRUE(Result.profile_written);
    EXPECT_TRUE(Result.keys_written);
    EXPECT_GT(Distance(Result.before_walk, Result.after_walk), 0.5f);
    EXPECT_TRUE(Result.saved);
    EXPECT_TRUE(Result.load_list_shows_slot);
    EXPECT_GT(Distance(Result.at_save, Result.after_more_walk), 0.5f);
    EXPECT_LT(Distance(Result.at_save, Result.after_load), 0.05f);
    EXPECT_EQ(Result.capturing_label, "[?]");
    EXPECT_EQ(Result.rebound_label, "[I]");
    EXPECT_GT(Distance(Result.before_key, Result.after_key), 0.5f);
    EXPECT_EQ(run.root.Read_File("data/users.lst").find("ann"), 2u)
        << run.root.Read_File("data/users.lst");
    // The screens: the campaign, the options, the users, the save slots, a key page.
    std::vector<std::vector<uint32_t>> pictures;
    for (int i = 1; i <= 5; ++i) {
        int w = 0, h = 0;
        pictures.push_back(
            test::Read_Tga(run.Screens() + "/screen" + std::to_string(i) + ".tga", w, h));
        EXPECT_EQ(w, WIDTH);
        EXPECT_TRUE(Not_Blank(pictures.back())) << "screen " << i;
    }
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT(test::Differing_Pixels(pictures[i], pictures[j]), WIDTH * HEIGHT / 200)
                << "screens " << i + 1 << " and " << j + 1;
}

} // namespace
