// CMainMenu ("MainMenu"): the game's front end: a 3D scene of a background model and two hinged
// panes (lit widget models, ui/lit_widget.h) over a four-part background picture, eight buttons
// on the background model, and the 35 screens (ui/ui_grid.h) of the language file's MAIN_MENU
// section. While it exists the game is paused and the menu has the input (modal input); at most
// one exists at a time (the global pointer Main_Menu()).
//
// The MAIN_MENU section of "data\default.lng" holds, in order: the 35 screen descriptions, right
// after each key page (screens 31 to 34) one label line per action of that page
// (MENU_KEY_PAGES), and the menu's text list ending in "[list_end]". The screens:
//   level 1 (depth 0.99,  640 x 480 rectangle 364, 70, 534, 405): 0 users, 1 campaign,
//           2 instant action, 3 multiplayer, 4 options;
//   level 2 (depth 0.986, 251, 34, 456, 460): 5-8 (parent 1), 10-14 (2), 17-19 (3), 25-30 (4);
//   level 3 (depth 0.982, 92, 85, 460, 460): 9 (7), 15 (11), 16 (14), 20 (17), 21-24 (18),
//           31-34 (27).
// The commands each element's tag stands for are in main_menu_commands.cpp, the users, profiles
// and saved-game names in main_menu_profiles.cpp.
//
// Decisions of this engine: the language file and its MAIN_MENU section are checked when the
// game starts (Check_Language_File); a menu that cannot read them throws an Engine_Error; the
// shop's stock carries invented names (MENU_STOCK); the panes' light is the widgets' camera
// light (ui/lit_widget.h).
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"
#include "render/render_state.h"
#include "ui/ui_item.h"

#include <memory>
#include <string>
#include <vector>

class CButton;
class CInventory;
class CLitWidgetModel;
class CMapMouse;
class CScrollingBitmap;
class CUIGrid;
class CUIList;
class CUIMessageBox;
class Model_Entity_class;
class SignatureFile;

inline constexpr char MAIN_MENU_NAME[] = "MainMenu";
inline constexpr char MAIN_MENU_SPAWN_NAME[] = "Main Menu Spawn";
inline constexpr char MAIN_MENU_SECTION[] = "MAIN_MENU";
inline constexpr char MENU_USERS_FILE[] = "data\\users.lst";
inline constexpr char MENU_SAVE_FOLDER[] = "data\\savegames\\";
inline constexpr char MENU_CAMPAIGN_EXTENSION[] = "zec";
inline constexpr char MENU_INSTANT_EXTENSION[] = "zea";
inline constexpr char MENU_MISSIONS_WILDCARD[] = "Data\\Missions\\*.mis";
inline constexpr char MENU_MISSIONS_FOLDER[] = "Data\\Missions\\";
inline constexpr char MENU_CREDITS_IMAGE[] = "Data\\Images\\Credits.tga";
inline constexpr char MENU_HELP_IMAGE[] = "Data\\Images\\Help.tga";
constexpr int MENU_SCREEN_COUNT = 35;
constexpr int MENU_BUTTON_COUNT = 8;
constexpr int MENU_TEXT_COUNT = 6;
constexpr float MENU_SHOP_MONEY = 500000.0f;
constexpr float MENU_CREDITS_SECONDS = 15.0f;

// The screens by role.
enum Menu_Screen : int {
    SCREEN_USERS = 0,
    SCREEN_CAMPAIGN = 1,
    SCREEN_INSTANT = 2,
    SCREEN_MULTIPLAYER = 3,
    SCREEN_OPTIONS = 4,
    SCREEN_CAMPAIGN_LOAD = 5,
    SCREEN_CAMPAIGN_SAVE = 6,
    SCREEN_CAMPAIGN_DIFFICULTY = 7,
    SCREEN_CAMPAIGN_APPEARANCE = 9,
    SCREEN_MISSIONS = 10,
    SCREEN_SHOP = 11,
    SCREEN_INSTANT_LOAD = 12,
    SCREEN_INSTANT_SAVE = 13,
    SCREEN_INSTANT_DIFFICULTY = 14,
    SCREEN_INSTANT_APPEARANCE = 16,
    SCREEN_PLAYER = 17,
    SCREEN_HOST = 18,
    SCREEN_JOIN = 19,
    SCREEN_VIDEO = 25,
    SCREEN_SOUND = 26,
    SCREEN_KEYBOARD = 27,
    SCREEN_MOUSE = 28,
    SCREEN_KEYS_FIRST = 31,
    SCREEN_KEYS_LAST = 34,
};

struct Menu_Screen_Layout {
    int level;    // 1, 2 or 3
    int parent;   // -1 for none
    UI_Rect rect; // in the 640 x 480 screen
    float depth;
};
// The 35 screens in order.
const Menu_Screen_Layout& Menu_Screen_Of(int screen);

// The actions of the four key pages (screens 31 to 34), in their rows' order.
struct Menu_Key_Page {
    const int32_t* actions;
    int count;
};
const Menu_Key_Page& Menu_Key_Page_Of(int page); // page 0 .. 3 = screens 31 .. 34

// The eight buttons: the background model's node and its pressed texture.
struct Menu_Button_Part {
    const char* node;
    const char* pressed_texture;
};
extern const Menu_Button_Part MENU_BUTTONS[MENU_BUTTON_COUNT];
enum Menu_Button : int {
    BUTTON_CAMPAIGN,
    BUTTON_INSTANT,
    BUTTON_MULTIPLAYER,
    BUTTON_OPTIONS,
    BUTTON_CREDITS,
    BUTTON_HELP,
    BUTTON_QUIT,
    BUTTON_PLAYER
};

// The menu's models and textures.
inline constexpr char MENU_BG_MODEL[] = "data\\models\\m_bg.tkm";
inline constexpr char MENU_RIGHT_PANE_MODEL[] = "data\\models\\m_right_pane.tkm";
inline constexpr char MENU_LEFT_PANE_MODEL[] = "data\\models\\m_left_pane.tkm";
// Places a model of the menu's scene: moved by (-0.85, -0.05, -0.1) from its file position and
// turned to face the widgets' camera (the background; the panes take the same placement).
void Place_Menu_Scene_Model(CLitWidgetModel& model);
inline constexpr const char* MENU_BACKGROUND_TEXTURES[4] = {"mainmenu_bg11.mt", "mainmenu_bg21.mt",
                                                            "mainmenu_bg12.mt", "mainmenu_bg22.mt"};
inline constexpr const char* MENU_SOUNDS[6] = {"menupanel1.wav",   "menupanel2.wav",
                                               "menuambience.wav", "menumain.wav",
                                               "menusub.wav",      "menu_volume.wav"};
enum Menu_Sound : int {
    SOUND_PANEL1,
    SOUND_PANEL2,
    SOUND_AMBIENCE,
    SOUND_MAIN,
    SOUND_SUB,
    SOUND_VOLUME
};
inline constexpr char PANE_CLOSED_STATE[] = "closed";
inline constexpr char PANE_ACTION[] = "open_or_close";

// One entry of the shop's stock: model file, item name, how many.
struct Menu_Stock_Entry {
    const char* model;
    const char* name;
    int count;
    int kind; // 0 weapons, 1 armour, 2 cars
};
extern const Menu_Stock_Entry MENU_STOCK[];
extern const int MENU_STOCK_COUNT;

// What the game's state holds for the menu (fields the settings file has no key for).
struct Human_Type_Factor {
    float first = 1.0f;
    int32_t second = 0;
    float third = 1.0f;
};
struct Menu_Game_State {
    // Set where the game may not go on (the mission list's game over, the death without
    // resurrection); Escape then brings the menu's first screen back instead of the game.
    bool game_over = false;
    // The instant-action mission to start (a mission file name); empty for the campaign.
    std::string mission_name;
    float start_value = 0;
    // The locations of a hosted network game.
    std::vector<std::string> network_locations;
    // Menus opened since the program started (stops at 0x7fffffff).
    int32_t menus_opened = 0;
    // The human-type factor table the difficulty screens set (civilians, bandits, cops).
    Human_Type_Factor human_factors[3];
};
Menu_Game_State& Menu_State();

// What the menu needs of subsystems that come after it. Every entry may be null; the line says
// what the menu does then.
struct Main_Menu_Hooks {
    // The mission's name of a mission file (an engine name). Null: the "Name" of the file's
    // [Description] section (header "MISSION") is read here; the file name when it has none.
    bool (*mission_name)(const char* file, std::string& name) = nullptr;
    // The equipment shop: a barter window between the two inventories with the budget; it calls
    // `closed` with 0 after it has closed, and with a button number to ask whether a press may go
    // on (the answer). Returns the window, or null when none could be opened. Null: no shop
    // window; the shop screen comes back at once.
    ExecuteObject* (*open_shop)(CInventory& ours, CInventory& stock, float money,
                                bool (*closed)(int button)) = nullptr;
    // The shop window's state for the car shop's rule: the buy button's number, whether the
    // selected cell is on the stock side and whether the window's item list is not empty.
    int (*shop_buy_button)(ExecuteObject* shop) = nullptr;
    bool (*shop_stock_selected)(ExecuteObject* shop) = nullptr;
    bool (*shop_list_filled)(ExecuteObject* shop) = nullptr;
    // Closes the HUD's message windows (CloseMessageWindows). Null: none exist.
    void (*close_message_windows)() = nullptr;
    // The location names of the player's AI world. Null: the host screen lists none.
    std::vector<std::string> (*location_names)() = nullptr;
};
Main_Menu_Hooks& Main_Menu_Services();

// Reads the mission's name from a mission file the least way (see mission_name above).
bool Read_Mission_Name(const char* file, std::string& name);
// Fills the missions screen's list with the mission files ("Data\Missions\*.mis", sorted by
// name), each row showing the mission's name (the missions' hook, else Read_Mission_Name) or
// its file name; `files` gets the file names in row order. Every file is read.
void Fill_Mission_List(class CUIList* missions, std::vector<std::string>& files);
// Throws an Engine_Error naming the fault when the language file or its sections FONTS and
// MAIN_MENU cannot be found.
void Check_Language_File();

class CMainMenu : public ExecuteObject {
  public:
    // Builds and shows the menu (the steps in main_menu.cpp). Throws an Engine_Error when the
    // language file or its MAIN_MENU section cannot be read.
    CMainMenu();
    ~CMainMenu() override;

    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    void SetPaneLevel(int level);
    int GetPaneLevel() const;
    static void OnButton(CButton* button, int activated);
    static void OnBitmapEnd(CScrollingBitmap* bitmap);
    // The callback of all 35 screens (main_menu_commands.cpp).
    static void OnCommand(CUIItem* element, int activated);
    static bool OnShopClosed(int button);
    static void OnSaveSlot(void* list);
    void RefreshLists();
    void RefreshSaveList(CUIList* load, CUIList* save);

    // Users and profiles (main_menu_profiles.cpp).
    void LoadProfile();
    void SaveProfile();
    // "N.cfg" / "N_keys.cfg" of the current user, "default.cfg" / "default_keys.cfg" without
    // one.
    std::string Profile_Name() const;
    std::string Key_Profile_Name() const;
    // "data\savegames\N_savegame_S.ext"; false without a current user or for a slot below 0.
    bool Save_Game_Name(std::string& out, const char* extension, int slot) const;
    // Settings into the option screens (a user without a profile) and back.
    void Options_From_Settings();
    void Options_To_Settings();

    CUIGrid* Screen(int n) const {
        return n >= 0 && n < MENU_SCREEN_COUNT ? screens[n].get() : nullptr;
    }
    int Screen_Number(const CUIGrid* grid) const;
    CUIGrid* Current_Screen() const { return current; }
    int Current_User() const { return current_user; }
    CMapMouse* Cursor() const { return cursor; }
    CLitWidgetModel* Background() const { return background; }
    CLitWidgetModel* Pane(int right) const { return right ? right_pane : left_pane; }
    CButton* Button(int i) const { return buttons[i]; }
    const std::vector<std::string>& Texts() const { return texts; }
    const std::vector<std::string>& Mission_Files() const { return mission_files; }
    CScrollingBitmap* Bitmap() const;
    // Changes screens as the commands do (main_menu_commands.cpp).
    void Open_Screen(int n);
    void Show_Screen(int n);
    void Go_Back();
    void Leave();
    void Update_Panes();
    void Set_Buttons_Usable(bool usable);
    // The menu's text n, "" when the list is shorter.
    const char* Text(int n) const;
    void Play(int sound) const;

    uint16_t state_flags = 0; // MENU_CONNECT ...
    int target_level = 0;
    int actual_level = 1;
    int tcpip_entry = -1, ipx_entry = -1;
    int shop_kind = 0;
    float money = MENU_SHOP_MONEY;
    ExecuteObject* shop = nullptr;
    float scale_x = 1, scale_y = 1;

  private:
    void Build_Scene();
    void Read_Screens(SignatureFile& file);
    void Make_Stock();
    void Delete_Inventories();
    friend struct Menu_Commands;

    std::vector<std::string> mission_files;
    std::vector<std::string> texts;
    Render_State_Record render_state;
    UI_Texture_Ref backgrounds[4];
    UI_Sound_Ref sounds[6];
    CSoundVoice* ambience = nullptr;
    CUIMessageBox* wait_box = nullptr;
    CInventory* equipment[3] = {};
    CInventory* stock[3] = {};
    std::vector<Model_Entity_class*> stock_items; // owned
    CLitWidgetModel* background = nullptr;        // owned
    CLitWidgetModel* left_pane = nullptr;
    CLitWidgetModel* right_pane = nullptr;
    CButton* buttons[MENU_BUTTON_COUNT] = {};
    std::unique_ptr<CUIGrid> screens[MENU_SCREEN_COUNT];
    CUIGrid* current = nullptr;
    CMapMouse* cursor = nullptr; // owned
    int current_user = -1;
    uint32_t bitmap_id = 0;
};

constexpr uint16_t MENU_CONNECT = 0x1;
constexpr uint16_t MENU_WAIT_BOX = 0x2;
constexpr uint16_t MENU_LIST_SESSIONS = 0x4;
constexpr uint16_t MENU_CLOSE_SESSION = 0x8;

// The open main menu, or null.
CMainMenu* Main_Menu();
// Makes a main menu unless one exists; the one that exists or was made.
CMainMenu* Open_Main_Menu();

// "Main Menu Spawn": makes a main menu on the press of its action (COMMON_MAIN_MENU) when none
// exists, and stops both fire triggers of the player.
class CMainMenuSpawn : public ExecuteObject {
  public:
    explicit CMainMenuSpawn(int32_t action);
    ~CMainMenuSpawn() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    int32_t action;
};
