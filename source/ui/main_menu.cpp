// The main menu: its scene, screens, panes, buttons and the spawn object (see main_menu.h).
#include "ui/main_menu.h"

#include "core/error.h"
#include "core/keyvalue_file.h"
#include "core/log.h"
#include "entity/model_entity.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "kernel/shell.h"
#include "model/actions.h"
#include "model/model.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "platform/net_transport.h"
#include "platform/sound_voice.h"
#include "render/render_device.h"
#include "ui/lit_widget.h"
#include "ui/map_mouse.h"
#include "ui/signature_file.h"
#include "ui/ui_font.h"
#include "ui/ui_grid.h"
#include "ui/ui_key_item.h"
#include "ui/ui_list.h"
#include "ui/ui_message_box.h"
#include "ui/ui_scroll_box.h"
#include "ui/widgets.h"

#include <algorithm>

namespace {

// The static callbacks OnButton and OnBitmapEnd are given no menu, so they find it through this
// pointer. The constructor sets it once the language file has been accepted, and the destructor
// clears it.
CMainMenu* The_Menu = nullptr;

constexpr int32_t MENU_PRIORITY = -100;
constexpr int32_t SPAWN_PRIORITY = -10;
// The left pane's draw order; the right pane, the background and the menu come 2, 4 and 6
// above it (drawn earlier), the screens just after their pane.
constexpr int32_t LEFT_PANE_DRAW_ORDER = 0x7fff0000;
// Added to the position the background model has from its file. The panes copy the result, so a
// change here moves the whole scene together.
const Vector3D BACKGROUND_SHIFT(-0.85f, -0.05f, -0.1f);

// Rectangles in units of a 640 by 480 screen, indexed by level minus one. Read_Screens multiplies
// them by scale_x and scale_y: on a 1280 by 960 screen the level 1 rectangle becomes 728, 140,
// 1068, 810.
const UI_Rect LEVEL_RECTS[3] = {{364, 70, 534, 405}, {251, 34, 456, 460}, {92, 85, 460, 460}};
const float LEVEL_DEPTHS[3] = {0.99f, 0.986f, 0.982f};

// Levels count from 1, so level 1 reads entry 0 of both tables; a level outside 1 to 3 would read
// past them.
Menu_Screen_Layout Layout(int level, int parent) {
    return Menu_Screen_Layout{level, parent, LEVEL_RECTS[level - 1], LEVEL_DEPTHS[level - 1]};
}

// The index is the screen number and also the order in which the descriptions stand in the
// language file. A parent must have a lower number than its children, because Read_Screens takes
// the parent's pointer from a slot it has already filled. Each parent is also one level below its
// child: screen 9 is level 3 and its parent, 7, is level 2.
const Menu_Screen_Layout SCREENS[MENU_SCREEN_COUNT] = {
    Layout(1, -1), Layout(1, -1), Layout(1, -1), Layout(1, -1), Layout(1, -1), // 0-4
    Layout(2, 1),  Layout(2, 1),  Layout(2, 1),  Layout(2, 1),                 // 5-8
    Layout(3, 7),                                                              // 9
    Layout(2, 2),  Layout(2, 2),  Layout(2, 2),  Layout(2, 2),  Layout(2, 2),  // 10-14
    Layout(3, 11), Layout(3, 14),                                              // 15, 16
    Layout(2, 3),  Layout(2, 3),  Layout(2, 3),                                // 17-19
    Layout(3, 17),                                                             // 20
    Layout(3, 18), Layout(3, 18), Layout(3, 18), Layout(3, 18),                // 21-24
    Layout(2, 4),  Layout(2, 4),  Layout(2, 4),  Layout(2, 4),  Layout(2, 4),
    Layout(2, 4),                                               // 25-30
    Layout(3, 27), Layout(3, 27), Layout(3, 27), Layout(3, 27), // 31-34
};

using namespace input_action;
// The order of the actions in these page tables is tied to the language file: Read_Screens reads
// one label line for each entry, in this order. Adding, removing or moving an action needs the
// same change in the file's lines, or the following labels land on the wrong keys.
const int32_t PAGE_MOVE[] = {MOVE_FORWARD,
                             MOVE_BACK,
                             TURN_RIGHT,
                             TURN_LEFT,
                             STRAFE_RIGHT,
                             STRAFE_LEFT,
                             RUN,
                             CROUCH,
                             JUMP,
                             PULL,
                             STRAFE,
                             FIRE,
                             HAND_FIRE_SECONDARY,
                             RELOAD,
                             NEXT_WEAPON,
                             PREV_WEAPON,
                             HAND_DROP_WEAPON,
                             DROP,
                             WORLD_BARTER,
                             INVENTORY_NEXT,
                             INVENTORY_PREV,
                             HAND_USE_ITEM,
                             VIEW_UP,
                             VIEW_DOWN,
                             BINOCULARS,
                             HAND_MEDIKIT,
                             HAND_ARMOR,
                             USE,
                             COMMON_SEND_MESSAGE,
                             INFRAVISION,
                             HAND_JUMP_LEFT,
                             HAND_JUMP_RIGHT,
                             HAND_JUMP_FORWARD};
const int32_t PAGE_CAR[] = {CAR_KICK_DOWN,        CAR_FORWARD,        CAR_BACK,
                            CAR_TURN_RIGHT,       CAR_TURN_LEFT,      CAR_FAST_TURN,
                            CAR_HANDBRAKE,        CAR_HORN,           CAR_OPEN_LEFT_FRONT,
                            CAR_OPEN_RIGHT_FRONT, CAR_OPEN_LEFT_BACK, CAR_OPEN_RIGHT_BACK,
                            CAR_OPEN_HOOD,        CAR_OPEN_TRUNK};
const int32_t PAGE_COMMON[] = {COMMON_MAIN_MENU,
                               MAP_MODE,
                               COMMON_STATISTICS,
                               COMMON_HELP,
                               COMMON_SAVE,
                               COMMON_LOAD,
                               COMMON_QUICK_SAVE,
                               COMMON_QUICK_LOAD,
                               CONSOLE,
                               MAP_ZOOM_IN,
                               MAP_ZOOM_OUT,
                               COMMON_CAMERA_LEFT,
                               COMMON_CAMERA_RIGHT,
                               COMMON_CAMERA_CENTER};
const int32_t PAGE_WEAPONS[] = {WEAPON_1, WEAPON_2, WEAPON_3, WEAPON_4, WEAPON_5,     WEAPON_6,
                                WEAPON_7, WEAPON_8, WEAPON_0, WEAPON_9, HAND_GRENADE, NO_WEAPON};
// Indexed by screen number minus SCREEN_KEYS_FIRST, so the pages must keep the order of the key
// screens. The counts come from the arrays and follow any change to them.
const Menu_Key_Page KEY_PAGES[4] = {{PAGE_MOVE, int(std::size(PAGE_MOVE))},
                                    {PAGE_CAR, int(std::size(PAGE_CAR))},
                                    {PAGE_COMMON, int(std::size(PAGE_COMMON))},
                                    {PAGE_WEAPONS, int(std::size(PAGE_WEAPONS))}};

} // namespace

// The position in this table is the button's number: Build_Scene creates buttons[i] from entry i,
// and OnButton switches on that same i. Reordering the entries changes what each button does.
const Menu_Button_Part MENU_BUTTONS[MENU_BUTTON_COUNT] = {
    {"ChamferBox03", "camp2.mt"},   {"ChamferBox04", "instant2.mt"}, {"ChamferBox05", "multi2.mt"},
    {"ChamferBox06", "option2.mt"}, {"ChamferBox07", "cred2.mt"},    {"ChamferBox08", "help2.mt"},
    {"ChamferBox09", "quit2.mt"},   {"ChamferBox10", "pleer2.mt"}};

// The shop's stock, with names of this engine's own.
const Menu_Stock_Entry MENU_STOCK[] = {
    {"low_knife.tkm", "Knife", 1, 0},
    {"low_pistol.tkm", "Pistol", 1, 0},
    {"low_shotgun.tkm", "Shotgun", 1, 0},
    {"low_smg.tkm", "Wasp SMG", 1, 0},
    {"low_machinegun.tkm", "Machinegun", 1, 0},
    {"low_minigun.tkm", "Minigun", 1, 0},
    {"low_sniper.tkm", "Sniper shotgun", 1, 0},
    {"low_glauncher.tkm", "Grenade launcher", 1, 0},
    {"low_rlauncher.tkm", "Rocket launcher", 1, 0},
    {"low_alauncher.tkm", "Auto launcher", 1, 0},
    {"low_grenade.tkm", "Grenade", 1, 0},
    {"pistolklips01.tkm", "Pistol clip", 5, 0},
    {"shotgunklip.tkm", "Shotgun ammo", 5, 0},
    {"miniganklip05.tkm", "Minigun clip", 5, 0},
    {"g-r_potron.tkm", "GL&RL rocket", 5, 0},
    {"aw_potron.tkm", "AL rocket", 5, 0},
    {"bronik1.tkm", "Armor", 3, 1},
    {"offroader.tkm", "Trailhound", 1, 2},
    {"limousine.tkm", "Varnell Sedan", 1, 2},
    {"policecar.tkm", "Patrol Cruiser", 1, 2},
    {"minivan.tkm", "Kestrel Minivan", 1, 2},
    {"tipcar.tkm", "Tiprun Van", 1, 2},
};
const int MENU_STOCK_COUNT = int(std::size(MENU_STOCK));

// Numbers outside the table are clamped instead of rejected: -1 gives the layout of screen 0, and
// a number that is too large gives that of the last screen.
const Menu_Screen_Layout& Menu_Screen_Of(int screen) {
    return SCREENS[std::clamp(screen, 0, MENU_SCREEN_COUNT - 1)];
}

const Menu_Key_Page& Menu_Key_Page_Of(int page) {
    return KEY_PAGES[std::clamp(page, 0, 3)];
}

// The record is built on the first call and lives until the program ends, so what it holds, such
// as the count of opened menus, carries over from one menu to the next.
Menu_Game_State& Menu_State() {
    static Menu_Game_State state;
    return state;
}

Main_Menu_Hooks& Main_Menu_Services() {
    static Main_Menu_Hooks hooks;
    return hooks;
}

// Scans line by line with a flag that goes up at [Description] and down at [Events]; a Name key
// counts only while it is up. The first match ends the scan. On false, whether the file did not
// open or had no such key, the caller's string is left as it was.
bool Read_Mission_Name(const char* file_name, std::string& name) {
    KeyValueFile file;
    if (!file.Open(file_name, "MISSION"))
        return false;
    bool description = false;
    while (file.Next_Line()) {
        if (file.Is_Key("[Description]")) {
            description = true;
        } else if (file.Is_Key("[Events]")) {
            description = false;
        } else if (String_class value; description && file.Get_String("Name", value)) {
            name = value.Text();
            return true;
        }
    }
    return false;
}

// Makes sure that both sections the interface reads from this file can be found, and raises an
// error naming the first one that can't.
void Check_Language_File() {
    SignatureFile file(UI_LANGUAGE_FILE);
    if (!file.OpenRead())
        Throw_Format("Can't open the language file %s", UI_LANGUAGE_FILE);
    for (const char* section : {UI_FONTS_SECTION, MAIN_MENU_SECTION})
        if (!file.FindSection(section))
            Throw_Format("%s has no section %s", UI_LANGUAGE_FILE, section);
}

CMainMenu* Main_Menu() {
    return The_Menu;
}

CMainMenu* Open_Main_Menu() {
    Base_server* kernel = Current_Kernel();
    if (kernel) {
        ExecuteObject* open = kernel->Find_Execute_By_Name(MAIN_MENU_NAME);
        // The lookup goes by name, so the kernel itself is ruled out as a match. A menu already
        // marked as deleted does not count as open, and a new one is made beside it. The cast
        // gives null if the object of that name is of another class.
        if (open && open != kernel && !open->Has_Flags(EXEC_DELETED))
            return dynamic_cast<CMainMenu*>(open);
    }
    return new CMainMenu;
}

// ---- construction and destruction ----

CMainMenu::CMainMenu() : ExecuteObject(MENU_PRIORITY, MAIN_MENU_NAME) {
    // The language file first: a menu that cannot have its screens changes nothing.
    SignatureFile file(UI_LANGUAGE_FILE);
    // C++ does not run the destructor of an object whose constructor throws, so nothing that the
    // destructor has to undo may be moved above this check. FindSection also leaves the file at
    // the menu's section, from where Read_Screens reads on later.
    if (!file.OpenRead() || !file.FindSection(MAIN_MENU_SECTION))
        Throw_Format("%s has no section %s", UI_LANGUAGE_FILE, MAIN_MENU_SECTION);
    The_Menu = this;
    if (CHand* player = CHand::Local())
        player->zoom_in = player->zoom_out = 0;
    if (Main_Menu_Services().close_message_windows)
        Main_Menu_Services().close_message_windows();
    CloseUIMessageBoxes();
    // The subscription, the modal state, the kernel's sleep and Main_Menu_Open are all global
    // effects that the destructor takes back. Anything added here needs its counterpart there.
    UI_Subscribe(this);
    UI_Begin_Modal(this);
    Set_Flags(UI_MENU_OBJECT_FLAGS);
    if (Base_server* kernel = Kernel())
        kernel->Sleep_All();
    Main_Menu_Open = true;
    Menu_Game_State& game = Menu_State();
    // The count stops at the largest 32-bit signed value, because going one further would
    // overflow.
    if (game.menus_opened < 0x7fffffff)
        ++game.menus_opened;

    // Made before Build_Scene, which hands it to each button as the pointer to follow.
    cursor = new CMapMouse(UI_CURSOR_TEXTURE, UI_CURSOR_PRESSED_TEXTURE);
    Set_UI_Current_Cursor(cursor);
    scale_x = UI_Screen_Width() / 640.0f;
    scale_y = UI_Screen_Height() / 480.0f;
    // A template for Draw, which copies it for each background picture and changes only the
    // texture.
    render_state = Render_State_Record{};
    render_state.depth_mode = DEPTH_MODE_NONE;
    render_state.fog_mode = FOG_MODE_OFF;
    render_state.texture_blend = 1;
    render_state.alpha_blend = 4;
    render_state.alpha = 1.0f;
    render_state.u0 = render_state.v0 = 0;
    render_state.u1 = render_state.v1 = 255.9375f;
    render_state.address0 = render_state.address1 = ADDRESS_CLAMP_U | ADDRESS_CLAMP_V;
    // A target of 0 means that no pane movement is awaited. Level 1 is what GetPaneLevel reports
    // when both panes are closed.
    target_level = 0;
    actual_level = 1;
    tcpip_entry = ipx_entry = -1;
    shop = nullptr;

    CHand* player = CHand::Local();
    // Without a local player the holder is null, and the six inventories are made with that.
    CModel* holder = player ? player->Model() : nullptr;
    for (int i = 0; i < 3; ++i) {
        equipment[i] = new CInventory(holder, 0);
        stock[i] = new CInventory(holder, 0);
    }
    money = MENU_SHOP_MONEY;
    Make_Stock();

    if (CUIFontList* fonts = UI_Fonts())
        fonts->current = 0;
    // Has to come before Read_Screens, which derives the draw order of the screens from that of
    // the panes.
    Build_Scene();
    for (int i = 0; i < 4; ++i)
        backgrounds[i].Get(MENU_BACKGROUND_TEXTURES[i]);
    for (int i = 0; i < 6; ++i)
        sounds[i].Get(MENU_SOUNDS[i]);
    // The voice is kept because it loops: the destructor has to stop it by this handle.
    ambience = sounds[SOUND_AMBIENCE].Play_Kept(VOICE_LOOPING);

    Read_Screens(file);
    file.Close();

    // Each list gets itself as the callback's argument, so OnSaveSlot can tell which of the two
    // was used. This can only be done once Read_Screens has built the elements.
    for (int n : {SCREEN_CAMPAIGN_SAVE, SCREEN_INSTANT_SAVE})
        if (CUIList* list = screens[n]->Element_As<CUIList>(1)) {
            list->list_callback = OnSaveSlot;
            list->list_argument = list;
        }
}

// Makes one entity per piece, not per entry, and sorts it into the inventory numbered by the
// entry's kind. With the present table that gives 36 items of kind 0 (11 single ones and five
// kinds of ammunition at 5 each), 3 of kind 1 and 5 of kind 2.
void CMainMenu::Make_Stock() {
    for (const Menu_Stock_Entry& entry : MENU_STOCK)
        for (int k = 0; k < entry.count; ++k) {
            auto* item = new Model_Entity_class(entry.model, entry.name, nullptr, EXEC_NOT_OWNED,
                                                nullptr, nullptr, nullptr, 1000, 0);
            item->fields.flags |= ENTITY_NOT_SAVED | 0x2;
            // The items are created with EXEC_NOT_OWNED, so the menu keeps this list to delete
            // them itself in Delete_Inventories.
            stock_items.push_back(item);
            stock[entry.kind]->Add(item, true);
        }
}

void Place_Menu_Scene_Model(CLitWidgetModel& model) {
    model.fields.position += BACKGROUND_SHIFT;
    const Matrix3D& o = model.fields.orientation;
    // A quarter turn about the model's own z axis: the old y column becomes x, the negated old x
    // column becomes y, and z stays. An identity orientation turns into the columns (0, 1, 0),
    // (-1, 0, 0), (0, 0, 1). The reference o names the very matrix being replaced, so the new one
    // must be complete before it is assigned.
    model.fields.orientation = Matrix3D::From_Columns(o.Column(1), -o.Column(0), o.Column(2));
}

void CMainMenu::Build_Scene() {
    left_pane = new CLitWidgetModel(MENU_LEFT_PANE_MODEL, "MainMenu LeftPane");
    right_pane = new CLitWidgetModel(MENU_RIGHT_PANE_MODEL, "MainMenu RightPane");
    background = new CLitWidgetModel(MENU_BG_MODEL, "MainMenu BG");
    // The scene: the background moved off its file position and turned to face the camera,
    // the panes in its place.
    Place_Menu_Scene_Model(*background);
    // The panes copy the background's final placement, so this must follow Place_Menu_Scene_Model.
    // Their own file positions are dropped.
    for (CLitWidgetModel* pane : {left_pane, right_pane}) {
        pane->fields.position = background->fields.position;
        pane->fields.orientation = background->fields.orientation;
    }
    background->lit = false;
    // The steps of 2 leave a free number just below each pane for its screens. From back to front
    // this gives the menu's pictures, the background, the right pane, the screens of levels 1 and
    // 2, the left pane and the level 3 screens.
    left_pane->Set_Draw_Order(LEFT_PANE_DRAW_ORDER);
    right_pane->Set_Draw_Order(LEFT_PANE_DRAW_ORDER + 2);
    background->Set_Draw_Order(LEFT_PANE_DRAW_ORDER + 4);
    Set_Draw_Order(LEFT_PANE_DRAW_ORDER + 6);
    // The buttons are parts of the background model, which must therefore exist by now. They have
    // no hover texture, so hovering shows the part's own one.
    for (int i = 0; i < MENU_BUTTON_COUNT; ++i)
        buttons[i] = new CButton(nullptr, MENU_BUTTONS[i].pressed_texture, background,
                                 MENU_BUTTONS[i].node, OnButton, cursor);
}

void CMainMenu::Read_Screens(SignatureFile& file) {
    for (int n = 0; n < MENU_SCREEN_COUNT; ++n) {
        const Menu_Screen_Layout& layout = SCREENS[n];
        // A global that has to be set before the grid and its elements are made. Level 3 screens
        // belong to the left pane and get 0x7ffeffff; the others belong to the right pane and get
        // 0x7fff0001. It is put back to the default after the loop.
        UI_New_Item_Draw_Order = (layout.level == 3 ? left_pane : right_pane)->Draw_Order() - 1;
        const UI_Rect r{layout.rect.left * scale_x, layout.rect.top * scale_y,
                        layout.rect.right * scale_x, layout.rect.bottom * scale_y};
        CUIGrid* parent = layout.parent >= 0 ? screens[layout.parent].get() : nullptr;
        screens[n].reset(new CUIGrid(r, parent, OnCommand, layout.depth));
        // A malformed description is only logged. The screen stays in its slot, so later screens
        // can still take it as their parent and the numbering holds.
        if (!screens[n]->ReadDescription(file))
            Log_Printf("Main menu: the description of screen %d is malformed\n", n);
        if (n == SCREEN_USERS) {
            SignatureFile users(MENU_USERS_FILE);
            CUIList* list = screens[n]->Element_As<CUIList>(1);
            if (list && users.OpenRead())
                list->LoadValue(users);
            current_user = list ? list->selected : -1;
        }
        if (n >= SCREEN_KEYS_FIRST && n <= SCREEN_KEYS_LAST) {
            const Menu_Key_Page& page = KEY_PAGES[n - SCREEN_KEYS_FIRST];
            CUIList* list = screens[n]->Element_As<CUIList>(1);
            // The label line is read even when the screen has no list, because the next screen's
            // description starts after these lines. If the file runs out, the row gets an empty
            // label.
            for (int i = 0; i < page.count; ++i) {
                const char* label = file.ReadLine();
                if (list)
                    list->AddKeyRow(page.actions[i], label ? label : "");
            }
        }
    }
    // The list of texts stands behind the last screen in the file, so it can only be read here.
    // Text() serves its entries by number.
    texts.clear();
    file.ReadList(texts);
    UI_New_Item_Draw_Order = UI_DEFAULT_DRAW_ORDER;
    // Settles the user again with the row count taken into account: an empty list gives -1,
    // whatever its selection says. This comes before LoadProfile and RefreshLists, and the first
    // screen is activated only after both.
    CUIList* users = screens[SCREEN_USERS]->Element_As<CUIList>(1);
    current_user = users && users->Row_Count() > 0 ? users->selected : -1;
    current = screens[SCREEN_CAMPAIGN].get();
    LoadProfile();
    RefreshLists();
    current->Activate();
}

// The inventories go first and the items they were given afterwards. Pointers and list are
// emptied, so a second call does nothing.
void CMainMenu::Delete_Inventories() {
    for (CInventory*& inventory : equipment) {
        delete inventory;
        inventory = nullptr;
    }
    for (CInventory*& inventory : stock) {
        delete inventory;
        inventory = nullptr;
    }
    for (Model_Entity_class* item : stock_items)
        delete item;
    stock_items.clear();
}

CMainMenu::~CMainMenu() {
    // Another cursor may have been made current in the meantime; that one is left alone.
    if (UI_Current_Cursor() == cursor)
        Set_UI_Current_Cursor(nullptr);
    delete cursor;
    cursor = nullptr;
    if (CScrollingBitmap* bitmap = Bitmap()) {
        // Without a callback, deleting the picture can't run OnBitmapEnd, which would activate a
        // screen of a menu that is being taken down.
        bitmap->close_callback = nullptr;
        delete bitmap;
    }
    bitmap_id = 0;
    // This is a plain pointer to one of the screens that are deleted next, so it is dropped first.
    current = nullptr;
    for (auto& screen : screens)
        screen.reset();
    for (CButton*& button : buttons) {
        delete button;
        button = nullptr;
    }
    delete background;
    delete left_pane;
    delete right_pane;
    background = left_pane = right_pane = nullptr;
    for (auto& texture : backgrounds)
        texture.Release();
    delete wait_box;
    wait_box = nullptr;
    // The looping voice is stopped before the sound it plays from is released.
    UI_Stop_Voice(ambience);
    for (auto& sound : sounds)
        sound.Release();
    Delete_Inventories();
    UI_End_Modal();
    UI_Unsubscribe(this);
    Main_Menu_Open = false;
    if (Base_server* kernel = Kernel())
        kernel->Wake_All();
    if (CHand* player = CHand::Local())
        player->ApplyNameLists();
    // Network work requested through state_flags while the menu was open is done only now, after
    // the screens are gone and the kernel is awake. If both flags are set, the connection comes
    // before the closing of the session.
    if (CDirectPlay* net = Network_Transport()) {
        if (state_flags & MENU_CONNECT)
            net->Connect(5);
        if (state_flags & MENU_CLOSE_SESSION)
            net->CloseSession();
    }
    // If a newer menu has already put itself here, its pointer must survive the end of this one.
    if (The_Menu == this)
        The_Menu = nullptr;
}

// ---- helpers ----

int CMainMenu::Screen_Number(const CUIGrid* grid) const {
    for (int n = 0; n < MENU_SCREEN_COUNT; ++n)
        if (screens[n].get() == grid)
            return n;
    return -1;
}

// The picture is looked up by its id on every call, so one that has gone in the meantime yields
// null and not a dangling pointer. An id of 0 means no picture.
CScrollingBitmap* CMainMenu::Bitmap() const {
    Base_server* kernel = Kernel();
    return kernel && bitmap_id
               ? dynamic_cast<CScrollingBitmap*>(kernel->Find_Execute_By_ID(bitmap_id))
               : nullptr;
}

// A number outside the list gives an empty string, never null, so the result can be passed on
// unchecked.
const char* CMainMenu::Text(int n) const {
    return n >= 0 && n < int(texts.size()) ? texts[size_t(n)].c_str() : "";
}

void CMainMenu::Play(int sound) const {
    if (sound >= 0 && sound < 6)
        sounds[sound].Play_Once();
}

void CMainMenu::Set_Buttons_Usable(bool usable) {
    for (CButton* b : buttons)
        if (b)
            b->enabled = usable;
}

// Works the level out from the panes' animation states, with a missing pane or missing actions
// counting as closed. An open left pane means level 3 whatever the right one does; an open right
// pane alone means 2.
int CMainMenu::GetPaneLevel() const {
    const CActions* left = left_pane ? left_pane->Actions() : nullptr;
    const CActions* right = right_pane ? right_pane->Actions() : nullptr;
    const bool left_closed = !left || left->GetState(PANE_CLOSED_STATE);
    const bool right_closed = !right || right->GetState(PANE_CLOSED_STATE);
    if (left_closed && right_closed)
        return 1;
    return left_closed ? 2 : 3;
}

// Only starts the movement and records the goal; Execute compares it with GetPaneLevel on each
// frame and finishes the change. At most one pane swings per call: from 1 to 3 only the left one
// moves, which is enough for GetPaneLevel to report 3. The same action is started for opening and
// for closing.
void CMainMenu::SetPaneLevel(int level) {
    auto swing = [&](CLitWidgetModel* pane, int sound) {
        if (CActions* actions = pane ? pane->Actions() : nullptr)
            actions->StartAction(PANE_ACTION);
        Play(sound);
    };
    // Nothing has to move, but the target is still set, so that the next Execute finds it reached
    // and activates the current screen.
    if (level == actual_level) {
        target_level = level;
        return;
    }
    if (level == 1) {
        target_level = 1;
        if (actual_level == 2)
            swing(right_pane, SOUND_PANEL1);
        else if (actual_level == 3)
            swing(left_pane, SOUND_PANEL2);
    } else if (level == 2) {
        // The buttons go dead as soon as the pane starts to move, and Execute makes them usable
        // again on arrival at level 1.
        Set_Buttons_Usable(false);
        target_level = 2;
        if (actual_level == 1)
            swing(right_pane, SOUND_PANEL1);
        else if (actual_level == 3)
            swing(left_pane, SOUND_PANEL2);
    } else if (level == 3) {
        Set_Buttons_Usable(false);
        target_level = 3;
        swing(left_pane, SOUND_PANEL2);
    }
}

// ---- the frame ----

void CMainMenu::Execute(float) {
    // While a full-screen picture is up, the menu neither advances its panes nor puts itself and
    // its models on the draw list.
    if (Has_Flags(EXEC_DELETED) || Bitmap())
        return;
    if (target_level) {
        actual_level = GetPaneLevel();
        if (actual_level == target_level) {
            // Cleared before Activate, so a new target set during that call would not be wiped
            // out.
            target_level = 0;
            if (current)
                current->Activate();
            if (actual_level == 1)
                Set_Buttons_Usable(true);
        }
    }
    // The session search is spread over two frames by these flags. The first frame only puts up
    // the wait box and exchanges one flag for the other; the search runs in the next, so the box
    // can be seen meanwhile. The cursor is inactive from the first step to the end of the second.
    if (state_flags & MENU_WAIT_BOX) {
        wait_box = new CUIMessageBox(Text(3), 320, 240, nullptr, {});
        wait_box->Set_Flags(UI_MENU_OBJECT_FLAGS);
        if (cursor)
            cursor->active = 0;
        state_flags = uint16_t((state_flags & ~MENU_WAIT_BOX) | MENU_LIST_SESSIONS);
    } else if (state_flags & MENU_LIST_SESSIONS) {
        CUIScrollBox* connection = screens[SCREEN_JOIN]->Element_As<CUIScrollBox>(2);
        if (connection) {
            const int value = connection->Index();
            // The entries are compared by their index in the scroll box; a value that matches
            // neither sets the type to 0.
            Network_Connection_Type = value == tcpip_entry ? NET_CONNECTION_TCPIP
                                      : value == ipx_entry ? NET_CONNECTION_IPX
                                                           : 0;
        }
        std::vector<Net_Session_Entry> sessions;
        if (CDirectPlay* net = Network_Transport())
            net->EnumSessions(&sessions);
        if (CUIList* list = screens[SCREEN_JOIN]->Element_As<CUIList>(4)) {
            list->Clear();
            for (const Net_Session_Entry& s : sessions)
                list->AddTextRow(s.name.c_str());
            // Keeps the selection inside the new list: 5 with three sessions becomes 2, and an
            // empty list gives -1.
            list->selected = std::min(list->selected, list->Row_Count() - 1);
        }
        delete wait_box;
        wait_box = nullptr;
        state_flags = uint16_t(state_flags & ~MENU_LIST_SESSIONS);
        if (cursor)
            cursor->active = 1;
    }
    // The list has to be filled anew on each frame. The order here does not decide what lies in
    // front; the draw orders set in Build_Scene do.
    for (ExecuteObject* o :
         {static_cast<ExecuteObject*>(left_pane), static_cast<ExecuteObject*>(right_pane),
          static_cast<ExecuteObject*>(background), static_cast<ExecuteObject*>(this)})
        if (o)
            UI_Add_To_Draw_List(o);
}

void CMainMenu::Draw() {
    RenderDevice* device = UI_Device();
    if (!device || UI_Zoom_View())
        return;
    // The background is four pictures, each a quarter of the screen: on 1280 by 960 each is 640 by
    // 480. They run top left, top right, bottom left, bottom right.
    const float w = 320.0f * scale_x, h = 240.0f * scale_y;
    const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    for (int i = 0; i < 4; ++i) {
        Render_State_Record s = render_state;
        s.texture0 = backgrounds[i].Get();
        device->Set_Render_State(s);
        const float r[4] = {corners[i][0], corners[i][1], corners[i][0] + w, corners[i][1] + h};
        device->Draw_Rect_2D(r, 0.0f, nullptr);
    }
}

// ---- buttons and pictures ----

void CMainMenu::OnButton(CButton* button, int activated) {
    CMainMenu* menu = The_Menu;
    // A button also calls back with 0 when it releases itself, and only the press counts here.
    // Presses are ignored while a picture is shown.
    if (!menu || !activated || menu->Bitmap())
        return;
    int which = -1;
    for (int i = 0; i < MENU_BUTTON_COUNT; ++i)
        if (menu->buttons[i] == button)
            which = i;
    if (which < 0)
        return;
    menu->Play(SOUND_MAIN);
    // Closes the current screen but keeps the pointer to it, since OnBitmapEnd activates that
    // screen again and turns the cursor back on.
    auto show_picture = [menu](const char* image, float seconds) {
        if (menu->current)
            menu->current->Close();
        if (menu->cursor)
            menu->cursor->active = 0;
        if (CScrollingBitmap* old = menu->Bitmap()) {
            old->close_callback = nullptr;
            Delete_Execute(old);
        }
        menu->bitmap_id = (new CScrollingBitmap(image, seconds, OnBitmapEnd))->Id();
    };
    switch (which) {
    case BUTTON_CAMPAIGN:
    case BUTTON_INSTANT:
    case BUTTON_MULTIPLAYER:
    case BUTTON_OPTIONS:
        if (menu->current)
            menu->current->Close();
        // Adds the button's number to the first screen's, so the first four screens must stand in
        // the same order as their buttons.
        menu->current = menu->screens[SCREEN_CAMPAIGN + which].get();
        menu->current->Activate();
        break;
    case BUTTON_PLAYER:
        menu->Set_Buttons_Usable(false);
        if (menu->current)
            menu->current->Close();
        menu->current = menu->screens[SCREEN_USERS].get();
        menu->current->Activate();
        break;
    case BUTTON_CREDITS:
        show_picture(MENU_CREDITS_IMAGE, MENU_CREDITS_SECONDS);
        break;
    case BUTTON_HELP:
        show_picture(MENU_HELP_IMAGE, 0.0f);
        break;
    case BUTTON_QUIT:
        // The users screen is made current without being activated, and command 1 is carried out
        // before the quit request is raised.
        menu->current = menu->screens[SCREEN_USERS].get();
        OnCommand(nullptr, 1);
        Quit_Requested = true;
        break;
    default:
        break;
    }
}

void CMainMenu::OnBitmapEnd(CScrollingBitmap*) {
    CMainMenu* menu = The_Menu;
    if (!menu)
        return;
    // From here on Bitmap() gives null, which lets Execute and OnButton work again.
    menu->bitmap_id = 0;
    if (menu->current)
        menu->current->Activate();
    if (menu->cursor)
        menu->cursor->active = 1;
}

// ---- the spawn object ----

CMainMenuSpawn::CMainMenuSpawn(int32_t action_)
    : ExecuteObject(SPAWN_PRIORITY, MAIN_MENU_SPAWN_NAME), action(action_) {
    UI_Subscribe(this);
}

CMainMenuSpawn::~CMainMenuSpawn() {
    UI_Unsubscribe(this);
}

bool CMainMenuSpawn::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t id = 0;
    bool release = false;
    float amount = 0;
    // The sender field carries the kind of input here. The action is read only for digital input,
    // and only the press of the chosen action goes on, not its release.
    if (sender != INPUT_KIND_DIGITAL_ACTION ||
        !UI_Read_Action(code, sender, payload, id, release, amount) || id != action || release)
        return false;
    Base_server* kernel = Kernel();
    if (kernel) {
        ExecuteObject* open = kernel->Find_Execute_By_Name(MAIN_MENU_NAME);
        // Any other object bearing the menu's name blocks a second menu, even one already marked
        // as deleted, which Open_Main_Menu would pass over.
        if (open && open != kernel)
            return false;
    }
    new CMainMenu;
    if (CHand* player = CHand::Local()) {
        player->StopFire(true, false);
        player->StopFire(false, false);
    }
    return true;
}
