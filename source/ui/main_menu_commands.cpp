// What the main menu's elements do, by their tags; loading and saving from the slot lists; the
// equipment shop; the lists the menu fills from the running game (see main_menu.h).
//
// Tags of value changes (a release of a slider): 4010 gamma (applied to the device at once in
// full screen), 4110 .. 4113 the four volumes. Tags of activations: 0 user chosen, 100 new
// campaign, 101 / 205 / 303 back to the game, 102-105 / 200-204 / 300 / 400-405 open a screen,
// 301 / 302 host and join (stopping a hosted game first), 1200 / 2103 / 2400 / 3000 / 3100 /
// 4200-4203 show a level-3 screen, 1201 / 2401 the difficulty presets, 2001 start instant action,
// 2100-2102 the shop, 3102 host, 3200 list sessions, 3201 join, 4000 / 4100 / 4300 defaults,
// 4600 / 4700 / 4800 / 4900 key page defaults, the back tags (MENU_BACK_TAGS); any other tag only
// sends the panes to the current screen's level.
//
// Loading and saving refuse to run without a chosen user (the name would be the bare folder).
//
// Hosting and joining from a game started in single play: the network transport (CDirectPlay)
// exists in every game (the start-up builds it whatever the Multiplayer setting; only the
// start-up connect waits for that setting). Host (3102) and join (3201) set the settings the
// start-up connect reads ("Host", "PlayerName", "Session"; the host's chosen place becomes the
// hosted game's districts, "MultiplayerDistricts") and the menu, as it closes, arms the same
// CDirectPlay::Connect that start-up step calls. A made connection turns "Multiplayer" on and
// starts the network game in the running world; a failed one leaves the single-player game.
#include "core/settings.h"
#include "game/saved_game.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "platform/input_manager.h"
#include "platform/net_transport.h"
#include "render/render_device.h"
#include "ui/main_menu.h"
#include "ui/map_mouse.h"
#include "ui/signature_file.h"
#include "ui/ui_grid.h"
#include "ui/ui_key_item.h"
#include "ui/ui_kinds.h"
#include "ui/ui_list.h"
#include "ui/ui_scroll_box.h"
#include "ui/ui_text.h"

#include <algorithm>
#include <cmath>

namespace {

// OnCommand tests these before its switch, so a tag listed here never reaches a case there.
// Go_Back moves the panes itself on the way to a parent, which is why that path skips the
// Update_Panes at the end of OnCommand.
const int MENU_BACK_TAGS[] = {1300, 2500, 3300, 3400, 3500, 4001, 4101,
                              4301, 4500, 4601, 4701, 4801, 4901};

// A grid without a screen number counts as level 1, so the panes have a valid level even for an
// unlisted grid.
int Level_Of(const CMainMenu& menu, const CUIGrid* grid) {
    const int n = menu.Screen_Number(grid);
    return n >= 0 ? Menu_Screen_Of(n).level : 1;
}

// The result can be null, for instance for a screen number outside 0 to 34, so each caller tests
// it before use.
template <class T> T* Element(const CMainMenu& menu, int screen, int element) {
    CUIGrid* grid = menu.Screen(screen);
    return grid ? grid->Element_As<T>(element) : nullptr;
}

// The result stays within 0 to 1, so formulas built on it keep their limits. The finiteness test
// has to come before the clamp, because std::clamp passes a NaN through unchanged. A missing
// slider reads as 0.
float Slider_Value(const CMainMenu& menu, int screen, int element) {
    const CUISlider* s = Element<CUISlider>(menu, screen, element);
    return s && std::isfinite(s->value) ? std::clamp(s->value, 0.0f, 1.0f) : 0.0f;
}

// The value is stored as given, without a clamp; Slider_Value limits it when it is read back. A
// missing slider is skipped.
void Set_Slider(const CMainMenu& menu, int screen, int element, float value) {
    if (CUISlider* s = Element<CUISlider>(menu, screen, element))
        s->value = value;
}

// Replaces an element's text and places it again in its cell (column 0, the given line).
void Set_Placed_Text(CMainMenu& menu, int screen, int element, int line, const char* text) {
    CUIGrid* grid = menu.Screen(screen);
    CUIText* t = grid ? grid->Element_As<CUIText>(element) : nullptr;
    if (!t)
        return;
    t->SetTextAlways(text);
    CUIGrid::Placement p;
    p.column = 0;
    p.line = line;
    p.last_column = 1;
    p.last_line = 1;
    // Placing comes after the text change, so the cell is laid out with the new text.
    grid->PlaceElement(element, p);
}

// The transport's connection type from a connection box (the TCP/IP or IPX entry).
void Take_Connection(CMainMenu& menu, int screen) {
    // Both the host and the join screen have their connection box as element 2, so the screen
    // number is enough to find it.
    const CUIScrollBox* box = Element<CUIScrollBox>(menu, screen, 2);
    const int value = box ? box->Index() : -1;
    // An unavailable connection has entry -1 and a missing box gives value -1. Without the test
    // for 0 or more the two would match, and a menu without a box would select TCP/IP.
    if (value >= 0 && value == menu.tcpip_entry) {
        Network_Connection_Type = NET_CONNECTION_TCPIP;
    } else if (value >= 0 && value == menu.ipx_entry) {
        Network_Connection_Type = NET_CONNECTION_IPX;
    } else {
        // Neither entry matched, so the type goes back to 0 and the Connection setting is emptied
        // too, leaving no earlier choice behind.
        Network_Connection_Type = 0;
        Settings().Connection.Assign_Text("");
    }
}

// Without a selected row the PlayerName setting keeps its present value.
void Take_Player_Name(CMainMenu& menu) {
    const CUIList* names = Element<CUIList>(menu, SCREEN_PLAYER, 2);
    if (names && names->Selected_Row())
        Settings().PlayerName.Assign_Text(names->Row_Text(names->selected).c_str());
}

bool Hosting() {
    const GameSettings& s = Settings();
    return s.Multiplayer && s.Host && Network_Transport();
}

// Puts text 0 back on the line where RefreshLists shows text 1 while a game is hosted.
void Stop_Hosting(CMainMenu& menu) {
    if (CDirectPlay* net = Network_Transport())
        net->CloseSession();
    Set_Placed_Text(menu, SCREEN_MULTIPLAYER, 1, 1, menu.Text(0));
}

} // namespace

// Closes the old screen, while Show_Screen only deactivates it; OnCommand uses Show_Screen for
// level 3, whose parent Go_Back returns to. Neither function activates the new screen or moves the
// panes. A number out of range leaves current null, which the other methods allow for.
void CMainMenu::Open_Screen(int n) {
    if (current)
        current->Close();
    current = Screen(n);
}

void CMainMenu::Show_Screen(int n) {
    if (current)
        current->Deactivate();
    current = Screen(n);
}

void CMainMenu::Update_Panes() {
    const int level = current ? Level_Of(*this, current) : 1;
    SetPaneLevel(level);
}

// Steps one level up, or leaves the menu when the screen has no parent. From key page 31 the first
// call leads to 27, the next to 4, and a third one leaves.
void CMainMenu::Go_Back() {
    const int n = Screen_Number(current);
    const int parent = n >= 0 ? Menu_Screen_Of(n).parent : -1;
    if (parent >= 0) {
        if (current)
            current->Close();
        current = Screen(parent);
        Update_Panes();
        return;
    }
    // The game may not go on, so the menu stays open and its present screen is made active again.
    if (Menu_State().game_over) {
        if (current)
            current->Activate();
        return;
    }
    // The profile is saved while the menu still stands, and deletion is requested last. OnCommand
    // returns straight after Go_Back and Leave, so it does no further work on a menu that is going
    // away.
    SaveProfile();
    Delete_Execute(this);
}

// Leaves from any depth in one step: the users screen has no parent, so making it current sends
// Go_Back down its leaving branch. When game_over is set, the menu stays open on the users screen
// instead.
void CMainMenu::Leave() {
    if (current && current != Screen(SCREEN_USERS))
        current->Close();
    current = Screen(SCREEN_USERS);
    Go_Back();
}

void CMainMenu::RefreshSaveList(CUIList* load, CUIList* save) {
    if (!load || !save)
        return;
    // The load list is the save list without its last row, so the two must be refreshed together.
    // With four rows to save into, three can be loaded, and a selection of 3 becomes 2.
    load->CopyRows(*save);
    load->DeleteRow(load->Row_Count() - 1);
    // The inner maximum keeps the upper limit at 0 for an empty list; std::clamp needs an upper
    // limit that is not below the lower one.
    load->selected = std::clamp(load->selected, 0, std::max(0, load->Row_Count() - 1));
}

// Zero for activated means a value change, which is handled first and returns without touching the
// screens. Otherwise a null element means back, then the back tags are tried, then the switch. A
// case that breaks goes on to Update_Panes; a case that leaves the menu, or has nothing to start,
// returns. Everything is ignored while a scrolling bitmap is up.
void CMainMenu::OnCommand(CUIItem* element, int activated) {
    CMainMenu* menu = Main_Menu();
    if (!menu || menu->Bitmap())
        return;
    CMainMenu& m = *menu;
    GameSettings& s = Settings();
    const int tag = element ? element->tag : -1;
    if (!activated) {
        switch (tag) {
        case 4010: {
            // The slider's 0 to 1 is spread between the two limits: with limits of 0.5 and 2.5, a
            // slider in the middle gives 1.5. The setting is stored in a window too, though the
            // device is only changed in full screen.
            s.Gamma = s.GammaMin + (s.GammaMax - s.GammaMin) * Slider_Value(m, SCREEN_VIDEO, 4);
            if (s.FullScreen)
                if (RenderDevice* device = UI_Device())
                    device->Set_Gamma(s.Gamma);
            break;
        }
        case 4110:
        case 4111:
        case 4112:
        case 4113: {
            // Volume slots of the voice classes: music, class 1, the default class, class 2.
            static const int SLOTS[4] = {3, 1, 0, 2};
            // The sliders are every second element from 2 on, and the table turns their order into
            // voice slots. Tag 4112 has index 2, so it reads element 6 and writes slot 0.
            s.SoundVolume[SLOTS[tag - 4110]] = Slider_Value(m, SCREEN_SOUND, 2 + 2 * (tag - 4110));
            m.Play(SOUND_VOLUME);
            break;
        }
        default:
            break;
        }
        return;
    }
    m.Play(SOUND_SUB);
    if (!element) {
        m.Go_Back();
        return;
    }
    for (int back : MENU_BACK_TAGS)
        if (tag == back) {
            m.Go_Back();
            return;
        }
    switch (tag) {
    case 0: {
        m.Set_Buttons_Usable(true);
        CUIList* users = Element<CUIList>(m, SCREEN_USERS, 1);
        SignatureFile file(MENU_USERS_FILE);
        if (users && file.OpenWrite()) {
            users->SaveValue(file);
            file.Close();
        }
        // The order matters: the profile is saved while current_user is still the previous user,
        // so the old settings go to that user's file. Only then does the number change and the new
        // user's profile load.
        m.SaveProfile();
        // An empty list gives -1, for which the profile names fall back to the default files and
        // no saved-game name can be made.
        m.current_user = users && users->Row_Count() > 0 ? users->selected : -1;
        m.LoadProfile();
        m.RefreshLists();
        m.Open_Screen(SCREEN_CAMPAIGN);
        if (m.current)
            m.current->Activate();
        break;
    }
    case 100: {
        // An empty mission name stands for the campaign, so one left from an earlier instant
        // action has to go.
        Menu_State().mission_name.clear();
        // A restart is requested unless this is the first menu since the program started and the
        // InitialMenu setting is on.
        const bool first_menu = Menu_State().menus_opened == 1 && s.InitialMenu;
        if (!first_menu)
            if (auto* game = dynamic_cast<GameApplication*>(Current_Kernel()))
                game->Request_Restart();
        m.state_flags |= MENU_CLOSE_SESSION;
        m.Leave();
        return;
    }
    case 101:
    case 205:
    case 303:
        m.Leave();
        return;
    case 102:
    case 103:
    case 104:
    case 105:
        // The tags run parallel to the screens: 102 opens screen 5 and 105 opens 8. The 200 and
        // 400 groups work the same way from screens 10 and 25.
        m.Open_Screen(5 + tag - 102);
        break;
    case 200:
    case 201:
    case 202:
    case 203:
    case 204:
        m.Open_Screen(10 + tag - 200);
        break;
    case 300:
        m.Open_Screen(17);
        break;
    case 301:
        // This entry is a toggle: while a game is hosted it stops the hosting and stays on the
        // multiplayer screen, otherwise it opens the host screen.
        if (Hosting())
            Stop_Hosting(m);
        else
            m.Open_Screen(SCREEN_HOST);
        break;
    case 302:
        if (Hosting())
            Stop_Hosting(m);
        m.Open_Screen(SCREEN_JOIN);
        break;
    case 400:
    case 401:
    case 402:
    case 403:
    case 404:
    case 405:
        m.Open_Screen(25 + tag - 400);
        break;
    case 1200:
        m.Show_Screen(SCREEN_CAMPAIGN_APPEARANCE);
        break;
    case 1201:
    case 2401: {
        // The preset is chosen on the difficulty screen, but the sliders it sets belong to the
        // appearance screen below it, which need not be open.
        const int from = tag == 1201 ? SCREEN_CAMPAIGN_DIFFICULTY : SCREEN_INSTANT_DIFFICULTY;
        const int to = tag == 1201 ? SCREEN_CAMPAIGN_APPEARANCE : SCREEN_INSTANT_APPEARANCE;
        const CUIFloatScrollBox* preset = Element<CUIFloatScrollBox>(m, from, 1);
        // A preset value of 1 puts all eleven sliders at 0.5, and a value of 2 puts them at 1.
        const float value = preset ? float(preset->Value()) * 0.5f : 0.0f;
        for (int e : {3, 5, 7, 10, 12, 14, 17, 19, 21, 24, 26})
            Set_Slider(m, to, e, value);
        break;
    }
    case 2001: {
        const CUIList* missions = Element<CUIList>(m, SCREEN_MISSIONS, 2);
        const int row = missions && missions->Selected_Row() ? missions->selected : -1;
        // The row is an index into mission_files, which Fill_Mission_List keeps in row order.
        // Without a valid row nothing is started and the menu stays as it is.
        if (row < 0 || row >= int(m.mission_files.size()))
            return;
        Menu_State().mission_name = m.mission_files[size_t(row)];
        // The slider is a fraction of a day in seconds: 0.5 gives 43200, which is noon.
        s.StartTime = Slider_Value(m, SCREEN_MISSIONS, 4) * 86400.0f;
        if (const CUIFloatScrollBox* start = Element<CUIFloatScrollBox>(m, SCREEN_SHOP, 5))
            Menu_State().start_value = float(start->Value());
        if (auto* game = dynamic_cast<GameApplication*>(Current_Kernel()))
            game->Request_Restart();
        m.Leave();
        return;
    }
    case 2100:
    case 2101:
    case 2102: {
        // The cursor and the screen are switched off while the shop window is up; OnShopClosed
        // with 0 switches both on again.
        if (m.cursor)
            m.cursor->active = 0;
        if (m.current)
            m.current->Deactivate();
        m.shop_kind = tag - 2100;
        const Main_Menu_Hooks& hooks = Main_Menu_Services();
        ExecuteObject* window = nullptr;
        if (hooks.open_shop)
            window = hooks.open_shop(*m.equipment[m.shop_kind], *m.stock[m.shop_kind], m.money,
                                     OnShopClosed);
        m.shop = window;
        // Without a shop window the shop screen comes back at once.
        if (!window)
            OnShopClosed(0);
        break;
    }
    case 2103:
        m.Show_Screen(15);
        break;
    case 2400:
        m.Show_Screen(SCREEN_INSTANT_APPEARANCE);
        break;
    case 3000:
        m.Show_Screen(20);
        break;
    case 3100: {
        const CUIScrollBox* kind = Element<CUIScrollBox>(m, SCREEN_HOST, 4);
        const int value = kind ? kind->Index() : 0;
        // Index 0 to 3 maps to screens 21 to 24; a negative index, meaning no choice, shows
        // nothing. A missing box counts as index 0.
        if (value >= 0 && value <= 3)
            m.Show_Screen(21 + value);
        break;
    }
    case 3102: {
        Take_Connection(m, SCREEN_HOST);
        const CUIList* locations = Element<CUIList>(m, SCREEN_HOST, 7);
        // Without a chosen location there is nothing to host: the menu stays open and the connect
        // flag is not raised.
        if (!locations || !locations->Selected_Row())
            break;
        // Replaces the whole list, so exactly one location is hosted.
        Menu_State().network_locations.assign(1, locations->Row_Text(locations->selected));
        s.MultiplayerDistricts.Clear();
        s.MultiplayerDistricts.Append(Str_Dup(Menu_State().network_locations[0].c_str()));
        Take_Player_Name(m);
        // The flag and the settings must be complete before Leave, because the connection is armed
        // from them as the menu closes.
        m.state_flags |= MENU_CONNECT;
        s.Host = 1;
        s.StartTime = 0;
        m.Leave();
        return;
    }
    case 3200:
        m.state_flags |= MENU_WAIT_BOX;
        break;
    case 3201: {
        Take_Connection(m, SCREEN_JOIN);
        const CUIList* sessions = Element<CUIList>(m, SCREEN_JOIN, 4);
        // As with hosting, no selected session means no connection attempt, and the menu stays
        // open.
        if (!sessions || !sessions->Selected_Row())
            break;
        s.Session.Assign_Text(sessions->Row_Text(sessions->selected).c_str());
        Take_Player_Name(m);
        m.state_flags |= MENU_CONNECT;
        s.Host = 0;
        m.Leave();
        return;
    }
    case 4000: {
        if (CUIScrollBox* b = Element<CUIScrollBox>(m, SCREEN_VIDEO, 2))
            b->SetIndex(0);
        Set_Slider(m, SCREEN_VIDEO, 4, 0.5f);
        Set_Slider(m, SCREEN_VIDEO, 6, 0.5f);
        // Steps back until the first entry is reached. The flag test ends the loop when the inner
        // item is opening or being edited, so the loop does not depend on the index reaching 0
        // then.
        if (CUIScrollBox* b = Element<CUIScrollBox>(m, SCREEN_VIDEO, 8))
            while (b->Index() > 0 && !(b->Inner() && b->Inner()->Has(UI_OPENING | UI_EDITING)))
                b->Previous();
        for (int e : {10, 12, 14, 16})
            Set_Slider(m, SCREEN_VIDEO, e, 0.5f);
        Set_Slider(m, SCREEN_VIDEO, 18, 0.2f);
        for (int e : {20, 22})
            if (CUIScrollBox* b = Element<CUIScrollBox>(m, SCREEN_VIDEO, e))
                b->Previous();
        break;
    }
    case 4100:
        for (int e : {2, 4, 6, 8})
            Set_Slider(m, SCREEN_SOUND, e, 1.0f);
        break;
    case 4200:
    case 4201:
    case 4202:
    case 4203:
        m.Show_Screen(SCREEN_KEYS_FIRST + tag - 4200);
        break;
    case 4300:
        if (CUICheckBox* c = Element<CUICheckBox>(m, SCREEN_MOUSE, 2))
            c->checked = true;
        Set_Slider(m, SCREEN_MOUSE, 4, 0.5f);
        break;
    case 4600:
    case 4700:
    case 4800:
    case 4900: {
        // The tag gives the page number: 4800 is page 2, which is screen 33. That page also has
        // two check boxes, which are reset below.
        const Menu_Key_Page& page = Menu_Key_Page_Of((tag - 4600) / 100);
        if (CDirectInput* input = Input_Manager())
            for (int i = 0; i < page.count; ++i)
                input->RestoreDefaultBinding(page.actions[i]);
        if (tag == 4800) {
            if (CUICheckBox* c = Element<CUICheckBox>(m, 33, 2))
                c->checked = true;
            if (CUICheckBox* c = Element<CUICheckBox>(m, 33, 4))
                c->checked = false;
        }
        // Sent after the bindings are restored, so that the key rows take up the new keys.
        UI_Send_Key_Refresh(&m);
        break;
    }
    default:
        break;
    }
    m.Update_Panes();
}

// Serves two calls: with 0 the shop has closed and the menu takes over again; with any other
// number the result tells whether that button press may go on.
bool CMainMenu::OnShopClosed(int button) {
    CMainMenu* menu = Main_Menu();
    if (!menu || menu->Bitmap())
        return false;
    CMainMenu& m = *menu;
    if (button == 0) {
        // Takes the input and puts the kernel's objects to sleep again before the screen and
        // cursor come back, since the game is to stay paused behind the menu.
        UI_Begin_Modal(&m);
        if (Base_server* kernel = m.Kernel())
            kernel->Sleep_All();
        if (m.current)
            m.current->Activate();
        m.shop = nullptr;
        if (m.cursor)
            m.cursor->active = 1;
        return true;
    }
    const Main_Menu_Hooks& hooks = Main_Menu_Services();
    // Refuses only the buy button of the car shop, and only when a stock cell is selected while
    // the item list already holds something. The shop pointer and each hook are tested before use;
    // if one is missing, the press is allowed.
    if (m.shop_kind == 2 && m.shop && hooks.shop_buy_button &&
        button == hooks.shop_buy_button(m.shop) && hooks.shop_stock_selected &&
        hooks.shop_stock_selected(m.shop) && hooks.shop_list_filled &&
        hooks.shop_list_filled(m.shop))
        return false;
    return true;
}

// Loads a saved game when Enter or the first interface button is pressed on one of the two load
// screens. Releases, other actions and presses during a scrolling bitmap are passed over. The
// result is false on every path, even after a load.
bool CMainMenu::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    if (Has_Flags(EXEC_DELETED) || Bitmap() || sender != INPUT_KIND_DIGITAL_ACTION ||
        !UI_Read_Action(code, sender, payload, action, release, amount) || release ||
        (action != input_action::INTERFACE_ENTER && action != input_action::INTERFACE_1))
        return false;
    const int n = Screen_Number(current);
    if (n != SCREEN_CAMPAIGN_LOAD && n != SCREEN_INSTANT_LOAD)
        return false;
    const CUIList* list = current->Element_As<CUIList>(1);
    const CUIItem* row = list ? list->Selected_Row() : nullptr;
    if (!row || UI_Captured_Item())
        return false;
    // A button press counts only when the cursor is over the selected row, so a click elsewhere on
    // the screen loads nothing. Enter acts on the selection wherever the cursor is.
    if (action == input_action::INTERFACE_1) {
        const CMapMouse* c = UI_Current_Cursor();
        if (!c || !c->IsInside(row->rect))
            return false;
    }
    std::string name;
    const char* extension =
        n == SCREEN_CAMPAIGN_LOAD ? MENU_CAMPAIGN_EXTENSION : MENU_INSTANT_EXTENSION;
    // Without a user there is no saved game to load.
    if (!Save_Game_Name(name, extension, list->selected))
        return false;
    Load_World(name.c_str(), 2, false);
    if (current)
        current->Close();
    // Makes the users screen current so that Go_Back finds no parent and leaves, as in Leave.
    current = Screen(SCREEN_USERS);
    Go_Back();
    return false;
}

void CMainMenu::OnSaveSlot(void* argument) {
    CMainMenu* menu = Main_Menu();
    // The cast is unchecked, so the argument must have been a CUIList pointer when it became a
    // void pointer.
    auto* list = static_cast<CUIList*>(argument);
    if (!menu || !list)
        return;
    CMainMenu& m = *menu;
    // The list's identity decides the kind of game and with it the file extension; a list that is
    // neither save list is ignored.
    const bool campaign = list == Element<CUIList>(m, SCREEN_CAMPAIGN_SAVE, 1);
    if (!campaign && list != Element<CUIList>(m, SCREEN_INSTANT_SAVE, 1))
        return;
    std::string name;
    if (!m.Save_Game_Name(name, campaign ? MENU_CAMPAIGN_EXTENSION : MENU_INSTANT_EXTENSION,
                          list->selected))
        return;
    m.RefreshSaveList(Element<CUIList>(m, campaign ? SCREEN_CAMPAIGN_LOAD : SCREEN_INSTANT_LOAD, 1),
                      list);
    Save_World(name.c_str(), 1, false);
}

// Keeps files[i] the file name of row i, which starting an instant action relies on, since a row
// may show a mission name instead of its file.
void Fill_Mission_List(CUIList* missions, std::vector<std::string>& files) {
    files.clear();
    if (!missions)
        return;
    missions->Clear();
    missions->selected = 0;
    missions->AddFiles(MENU_MISSIONS_WILDCARD);
    const Main_Menu_Hooks& hooks = Main_Menu_Services();
    for (int i = 0; i < missions->Row_Count(); ++i) {
        // Read before the row's text is replaced below; afterwards the file name could no longer
        // be taken from the list.
        const std::string file = missions->Row_Text(i);
        files.push_back(file);
        const std::string path = std::string(MENU_MISSIONS_FOLDER) + file;
        std::string name;
        const bool named = hooks.mission_name ? hooks.mission_name(path.c_str(), name)
                                              : Read_Mission_Name(path.c_str(), name);
        if (named && !name.empty())
            static_cast<CUIText*>(missions->Row(i))->SetTextAlways(name.c_str());
    }
}

void CMainMenu::RefreshLists() {
    RefreshSaveList(Element<CUIList>(*this, SCREEN_CAMPAIGN_LOAD, 1),
                    Element<CUIList>(*this, SCREEN_CAMPAIGN_SAVE, 1));
    RefreshSaveList(Element<CUIList>(*this, SCREEN_INSTANT_LOAD, 1),
                    Element<CUIList>(*this, SCREEN_INSTANT_SAVE, 1));

    Fill_Mission_List(Element<CUIList>(*this, SCREEN_MISSIONS, 2), mission_files);

    const GameSettings& s = Settings();
    if (s.Multiplayer && s.Host) {
        Set_Placed_Text(*this, SCREEN_MULTIPLAYER, 1, 1, Text(1));
    } else if (!s.Multiplayer) {
        if (!Menu_State().mission_name.empty())
            Set_Placed_Text(*this, SCREEN_CAMPAIGN, 5, 5, "");
        else
            Set_Placed_Text(*this, SCREEN_INSTANT, 5, 5, "");
        Set_Placed_Text(*this, SCREEN_MULTIPLAYER, 3, 3, "");
    }

    if (CDirectPlay* net = Network_Transport()) {
        CUIScrollBox* boxes[2] = {Element<CUIScrollBox>(*this, SCREEN_HOST, 2),
                                  Element<CUIScrollBox>(*this, SCREEN_JOIN, 2)};
        std::vector<std::string> entries;
        int available = 0;
        net->EnumConnections(nullptr, &available);
        // Both entries start at -1, so a connection the transport no longer offers cannot match an
        // index from an earlier refresh.
        tcpip_entry = ipx_entry = -1;
        if (available & NET_CONNECTION_TCPIP) {
            entries.push_back(Text(4));
            tcpip_entry = 0;
        }
        if (available & NET_CONNECTION_IPX) {
            entries.push_back(Text(5));
            // IPX follows TCP/IP if that is present: with both the entries are 0 and 1, and with
            // IPX alone -1 + 1 gives 0.
            ipx_entry = tcpip_entry + 1;
        }
        for (CUIScrollBox* box : boxes) {
            if (!box)
                continue;
            // The choice is read before the strings are replaced and put back afterwards; one past
            // the new end falls back to the first entry.
            const int keep = box->Index();
            box->Set_Strings(entries);
            box->SetIndex(keep >= int(entries.size()) ? 0 : keep);
            // With no connection at all, the box shows text 2 instead of an entry.
            if (entries.empty() && box->Inner())
                box->Inner()->SetTextAlways(Text(2));
        }
    }

    if (CUIList* locations = Element<CUIList>(*this, SCREEN_HOST, 7)) {
        const Main_Menu_Hooks& hooks = Main_Menu_Services();
        // Without the hook the list is left as it is, not emptied.
        if (hooks.location_names) {
            locations->Clear();
            for (const std::string& name : hooks.location_names())
                locations->AddTextRow(name.c_str());
        }
    }

    if (CUIScrollBox* modes = Element<CUIScrollBox>(*this, SCREEN_VIDEO, 2)) {
        std::vector<std::string> names;
        char mode[64];
        // The present screen size is the only mode offered, for example "1024x768", so a kept
        // index of 1 or more falls back to 0.
        std::snprintf(mode, sizeof mode, "%dx%d", Settings().ScreenWidth, Settings().ScreenHeight);
        names.emplace_back(mode);
        const int keep = modes->Index();
        modes->Set_Strings(names);
        modes->SetIndex(keep >= int(names.size()) ? 0 : keep);
    }
}
