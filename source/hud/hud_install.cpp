// The HUD's installs in the running game (see hud_install.h).
#include "hud/hud_install.h"

#include "console/console_entries.h"
#include "core/error.h"
#include "core/file.h"
#include "game/saved_game.h"
#include "hud/barter_window.h"
#include "hud/help_window.h"
#include "hud/message_box.h"
#include "hud/message_window.h"
#include "hud/overhead.h"
#include "hud/player_elevator.h"
#include "hud/trade_map.h"
#include "kernel/game_application.h"
#include "mission/services_table.h"
#include "people/player.h"
#include "render/texture_manager.h"
#include "ui/main_menu.h"
#include "ui/statistics_window.h"
#include "ui/ui_message_box.h"

#include <cstring>

namespace {

Entity_Step_Builder Earlier_Overhead_Step = nullptr;
Entity_Step_Builder Earlier_Help_Step = nullptr;

void Build_Help(GameApplication& game, bool restarting) {
    if (Earlier_Help_Step)
        Earlier_Help_Step(game, restarting);
    if (!Help_Window())
        new CHelpWindow;
}

void Build_Overhead(GameApplication& game, bool restarting) {
    if (Earlier_Overhead_Step)
        Earlier_Overhead_Step(game, restarting);
    if (!Overhead())
        new COverhead(Current_Texture_Manager);
}

void Save_Hud_Record(FileClass& file) {
    if (COverhead* hud = Overhead())
        hud->SaveGame(file);
}

void Check_Hud_Record(FileClass& file) {
    // An empty record is a game saved without a display.
    if (file.Bytes_Left() != 0 && file.Bytes_Left() != OVERHEAD_SAVED_BYTES)
        Throw_Format("Saved game: the HUD record holds %lld bytes instead of %d.",
                     static_cast<long long>(file.Bytes_Left()), OVERHEAD_SAVED_BYTES);
}

void Load_Hud_Record(FileClass& file) {
    COverhead* hud = Overhead();
    if (hud && file.Bytes_Left() == OVERHEAD_SAVED_BYTES)
        hud->LoadGame(file);
}

// IconWindow (text): a message window with the text, no icon, 100 s, 5 lines a second.
void Icon_Window_Command(ConsoleValue* value, int32_t) {
    new CMessageWindow(value && value->Text() ? value->Text() : "", MESSAGE_ICON_NONE, 100.0f,
                       5.0f);
}

void Register_Hud_Console_Entry(CConsoleBase* console, const char* name) {
    if (std::strcmp(name, "IconWindow") == 0)
        Register_Console_Function(console, CONSOLE_STRING, name, ConsoleValue::From_Text(nullptr),
                                  Icon_Window_Command, false, ConsoleValue(), ConsoleValue(), 0);
}

constexpr float PHRASE_BOX_X = 320, PHRASE_BOX_Y = 240, PHRASE_BOX_TIME = 2.0f;

// A service point's question: the record's rectangle, time and buttons (its flag bits are the
// box's); the text is shown as it is (every "%" kept), its price already written in.
uint32_t Open_Service_Box(CHand& player, const CServiceRecord& record, const std::string& text) {
    std::string shown;
    for (const char c : text)
        shown += c == '%' ? std::string("%%") : std::string(1, c);
    auto* box = new CMessageBox(int(record.rect_x), int(record.rect_y), int(record.width),
                                int(record.height), shown, 0, record.message_time,
                                uint32_t(record.flags), player.Id());
    return box->Id();
}

} // namespace

void Install_HUD() {
    Console_Register_HUD_Entry = Register_Hud_Console_Entry;
    Install_Trade_Map_Builder();
    Entity_Step_Builder step = Get_Entity_Step_Builder(ENTITY_STEP_OVERHEAD);
    Chain_Service_Hook(step, Earlier_Overhead_Step, Build_Overhead);
    Set_Entity_Step_Builder(ENTITY_STEP_OVERHEAD, step);
    step = Get_Entity_Step_Builder(ENTITY_STEP_HELP);
    Chain_Service_Hook(step, Earlier_Help_Step, Build_Help);
    Set_Entity_Step_Builder(ENTITY_STEP_HELP, step);
    Saved_Game_Owner& owner = Saved_Game_Owner_Of(SAVED_RECORD_HUD);
    owner.save = Save_Hud_Record;
    owner.check = Check_Hud_Record;
    owner.load = Load_Hud_Record;
    Player_Services().inventory_changed = [](CHand&) {
        if (COverhead* hud = Overhead())
            hud->RebuildInventoryLine();
    };
    // The pick-up strip is the inventory line: the taken item shows there.
    Player_Services().pickup_shown = [](CHand&, Model_Entity_class&, int) {
        if (COverhead* hud = Overhead())
            hud->RebuildInventoryLine();
    };
    Player_Services().open_service_box = Open_Service_Box;
    Install_Barter_Window();
    Install_Player_Elevator_Window();
    // The main menu takes the screen: the message windows close when it opens.
    Main_Menu_Services().close_message_windows = [] { CloseMessageWindows(); };
    // A person's phrase: the open menu boxes close and the line shows at the screen's middle
    // for PHRASE_BOX_TIME seconds.
    Player_Trade_Services().show_phrase = [](const char* text) {
        CloseUIMessageBoxes();
        auto* box = new CUIMessageBox(text ? text : "", PHRASE_BOX_X, PHRASE_BOX_Y, nullptr, {});
        box->time_limit = PHRASE_BOX_TIME;
    };
    // The statistics window's people killed: the player's own counts by preference type.
    Statistics_Services().people_killed = [](const CHand& player, int kind) {
        return kind >= 0 && kind < 4 ? int(player.people_killed[kind]) : 0;
    };
    Player_Services().show_damage_diagram = [](CHand& player) {
        if (COverhead* hud = Overhead())
            hud->UpdateDamageDiagramHuman(&player);
    };
}
