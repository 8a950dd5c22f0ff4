// The final mission's joints with the running game (player_final_mission.h).
#include "people/player_final_mission.h"

#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "items/inventory.h"
#include "items/item_tables.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/model.h"
#include "people/player.h"

#include <cfloat>
#include <cstring>

namespace {

// The player whose countdown end showed the logo (one showing per player).
uint32_t logo_shown_for = 0;

} // namespace

// Returns normally even when no video could be shown, so a caller's later steps still run:
// Final_Mission_Use calls off the countdown either way. Only an Engine_Error is caught here; other
// exceptions reach the caller.
void Play_Game_Video(const char* file) {
    Base_server* kernel = Current_Kernel();
    ExecuteObject* player = kernel ? kernel->Find_Execute_By_Name(GAME_VIDEO_PLAYER_NAME) : nullptr;
    auto play = Game_Service_Hooks().play_video;
    if (!player || !play) {
        Log_Printf("Avi player not found: %s not shown\n", file);
        return;
    }
    try {
        play(player, file);
    } catch (const Engine_Error& e) {
        Log_Printf("Avi player failed with message :'%s'\n", e.Text());
    }
}

bool Final_Mission_Use(CHand& player, Model_Entity_class& entity) {
    GameSettings& s = Settings();
    const char* file = entity.Model() ? entity.Model()->name.Text() : "";
    // The match is a case-sensitive substring, so "bot2" may stand anywhere in the model's file
    // name. An entity without a model has the name "" and never matches.
    if (!s.FinalMissionINI && std::strstr(file, "bot2")) {
        s.Read_Settings(FINAL_MISSION_SETTINGS_FILE);
        // The settings are read before the restart is asked for. With a kernel that is no
        // GameApplication they stay changed without a restart, and the use still counts as taken.
        if (auto* game = dynamic_cast<GameApplication*>(Current_Kernel()))
            game->Request_Restart();
        return true;
    }
    if (s.FinalMissionINI && player.final_mission && player.final_mission->countdown_started &&
        !player.final_mission->game_finished &&
        std::strcmp(static_cast<ExecuteObject&>(entity).Name().Text(), FINAL_SUBMARINE_NAME) == 0) {
        Play_Game_Video(FINAL_ESCAPE_VIDEO);
        // The largest float also keeps the countdown above 0, which makes Final_Mission_Step
        // return before the logo.
        player.final_mission->countdown = FLT_MAX; // the bomb no longer ends the game
        if (Player_Services().final_mission_end)
            Player_Services().final_mission_end();
        return true;
    }
    return false;
}

void Final_Mission_Step(CHand& player, float) {
    const auto& f = player.final_mission;
    if (!f || !f->countdown_started || !f->game_finished || f->countdown > 0)
        return;
    if (logo_shown_for == player.Id())
        return;
    // Set before playing, so a video that fails is not tried again on each later step.
    logo_shown_for = player.Id();
    Play_Game_Video(FINAL_LOGO_VIDEO);
}

void Keep_Player_Items(GameApplication&) {
    CHand* player = CHand::Local();
    CInventory* carried = player ? player->Carried() : nullptr;
    if (!carried)
        return;
    // An entry is either a real entity or a deferred record; both are reduced to the same flags,
    // name and model file.
    for (int i = 0; i < carried->Count(); ++i) {
        uint32_t flags = 0;
        const char* name = nullptr;
        const char* model = "";
        if (Model_Entity_class* item = carried->Real_At(i)) {
            flags = item->fields.flags;
            name = static_cast<ExecuteObject*>(item)->Name().Text();
            model = item->Model() ? item->Model()->name.Text() : "";
        } else if (const DeferredItem* record = carried->Deferred_At(i)) {
            flags = record->entity_flags;
            name = record->name.Text();
            model = record->model_file.Text();
        }
        // The name is still null when the entry gave neither an entity nor a record.
        if (!name || (flags & ITEM_FLAG_MISSION))
            continue;
        const CItemInfo* info = Items_Table().Find(name);
        if (!info)
            continue;
        auto* kept = new Kept_Item_Record;
        // The type comes from the table entry found by name, not from the carried item.
        kept->item_type = int32_t(info->type);
        kept->flags = flags;
        kept->name = String_class(name);
        kept->model_file = String_class(model);
        Kept_Items.Append(kept);
    }
}

void Give_Kept_Items(CHand& player) {
    CInventory* carried = player.Carried();
    for (int i = 0; carried && i < Kept_Items.Count(); ++i) {
        const Kept_Item_Record* kept = Kept_Items[i];
        carried->AddDeferred(uint32_t(kept->item_type), kept->name.Text(), kept->model_file.Text(),
                             kept->flags);
    }
    // Emptied even when the player has no inventory, in which case the items are lost; otherwise a
    // second call would give them again.
    Kept_Items.Clear();
}

// Plain assignments: a handler already in one of these slots is replaced, and calling this twice
// changes nothing more.
void Install_Final_Mission() {
    Player_Hooks& player = Player_Services();
    player.final_mission_use = Final_Mission_Use;
    player.final_mission_step = Final_Mission_Step;
    Game_Service_Hooks().keep_player_items = Keep_Player_Items;
}
