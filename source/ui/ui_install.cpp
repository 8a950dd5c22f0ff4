// The menu layer's installs in the running game (see ui_install.h).
#include "ui/ui_install.h"

#include "game/multiplayer_world.h"
#include "kernel/game_application.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "render/texture_manager.h"
#include "ui/kills_info.h"
#include "ui/main_menu.h"
#include "ui/statistics_window.h"
#include "ui/ui_font.h"
#include "ui/ui_message_box.h"
#include "vehicles/car_entity.h"

namespace {

// Null when nothing stood in the step before Install_UI; Build_Interface runs it first, so the
// menu layer builds on top of what it made.
Entity_Step_Builder Earlier_Interface_Step = nullptr;
void (*Earlier_Free_Game_Data)() = nullptr;

void Build_Interface(GameApplication& game, bool restarting) {
    if (Earlier_Interface_Step)
        Earlier_Interface_Step(game, restarting);
    Check_Language_File();
    LoadFontList(Current_Texture_Manager);
    UI_Fonts()->current = 0;
    new CMainMenuSpawn(input_action::COMMON_MAIN_MENU);
    new CStatisticsWindow(input_action::COMMON_STATISTICS);
}

void Build_Initial_Menu(GameApplication&, bool) {
    Open_Main_Menu();
}

// The earlier release runs while the fonts still exist; the font list goes last.
void Free_UI_Data() {
    if (Earlier_Free_Game_Data)
        Earlier_Free_Game_Data();
    Free_Font_List();
}

void Start_Network_Menus() {
    // A kills info left from an earlier network start is kept, while the text entry list is made
    // on each call.
    if (!Kills_Info())
        new CKillsInfo(MULTIPLAYER_LEVELS_FILE);
    new CTextEntryList;
}

bool Close_Boxes() {
    return CloseUIMessageBoxes();
}

void Final_Message(const char* text) {
    // Closing must come before the new box is made, or the final message would be closed along
    // with the old boxes.
    CloseUIMessageBoxes();
    new CUIMessageBox(text, 320, 240, nullptr, {"OK"});
}

} // namespace

void UI_Game_Over() {
    Menu_State().game_over = true;
    Open_Main_Menu();
}

void Install_UI() {
    Entity_Step_Builder step = Get_Entity_Step_Builder(ENTITY_STEP_INTERFACE);
    Chain_Service_Hook(step, Earlier_Interface_Step, Build_Interface);
    // The chaining worked on a local copy, so the step changes only once that copy is stored. The
    // initial menu step and start_menus are plain replacements: whatever stood there is no longer
    // called.
    Set_Entity_Step_Builder(ENTITY_STEP_INTERFACE, step);
    Set_Entity_Step_Builder(ENTITY_STEP_INITIAL_MENU, Build_Initial_Menu);
    Game_Services& services = Game_Service_Hooks();
    Chain_Service_Hook(services.free_game_data, Earlier_Free_Game_Data, Free_UI_Data);
    Multiplayer_World_Services().start_menus = Start_Network_Menus;

    Player_Hooks& player = Player_Services();
    // Without a kills info the factors in out stay as the caller filled them.
    player.rank_parameters = [](Kill_Rank_Parameters& out) {
        if (const CKillsInfo* kills = Kills_Info()) {
            out.max_level = kills->max_level;
            out.kill_progress = kills->kill_progress;
            out.killed_progress = kills->killed_progress;
            out.suicide_progress = kills->suicide_progress;
        }
    };
    player.announce_kill = [](Model_Entity_class* killer, Model_Entity_class* second,
                              CHand& victim) {
        // With no second entity the killer is passed in both places; with no kills info the kill
        // is not counted.
        if (CKillsInfo* kills = Kills_Info())
            kills->AddKill(killer, second ? second : killer, &victim);
    };
    player.final_mission_end = UI_Game_Over;
    player.final_mission_message = Final_Message;
    // Unlike the services above, the two closing hooks are filled only while empty, so a handler
    // installed earlier stays.
    if (!player.close_message_windows)
        player.close_message_windows = Close_Boxes;
    if (!Car_Services().close_message_windows)
        Car_Services().close_message_windows = Close_Boxes;
}
