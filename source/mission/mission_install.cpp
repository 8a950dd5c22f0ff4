// The mission system's joints with the running game (mission_install.h).
#include "mission/mission_install.h"

#include "core/file.h"
#include "core/log.h"
#include "game/saved_game.h"
#include "kernel/game_application.h"
#include "mission/mission_records.h"

namespace {

void (*Earlier_Load_Game_Tables)() = nullptr;
void (*Earlier_Free_Game_Data)() = nullptr;

// The AI world's district list that PlaceDistricts names; the event places fill it.
const std::vector<Mission_District> NO_DISTRICTS;

void Load_Mission_List() {
    Game_Missions() = Missions_State();
    if (!Game_Missions().list.Load(MISSION_LIST_FILE))
        Log_Printf("Mission list %s not read: no employers\n", MISSION_LIST_FILE);
    Game_Missions().employer_missions.resize(Game_Missions().list.Employers().size());
    if (Earlier_Load_Game_Tables)
        Earlier_Load_Game_Tables();
}

void Free_Missions() {
    Game_Missions() = Missions_State();
    if (Earlier_Free_Game_Data)
        Earlier_Free_Game_Data();
}

void Save_Record(FileClass& file) {
    Save_Missions_State(file, Game_Missions());
}

// An empty record (a game saved without the mission system) leaves the missions as they are.
void Check_Record(FileClass& file) {
    if (file.Bytes_Left() == 0)
        return;
    Missions_State state;
    Load_Missions_State(file, NO_DISTRICTS, state);
}

void Load_Record(FileClass& file) {
    if (file.Bytes_Left() == 0)
        return;
    Missions_State state;
    Load_Missions_State(file, NO_DISTRICTS, state);
    Game_Missions() = std::move(state);
}

} // namespace

Missions_State& Game_Missions() {
    static Missions_State state;
    return state;
}

void Install_Missions() {
    Game_Services& services = Game_Service_Hooks();
    Chain_Service_Hook(services.load_game_tables, Earlier_Load_Game_Tables, Load_Mission_List);
    Chain_Service_Hook(services.free_game_data, Earlier_Free_Game_Data, Free_Missions);
    Saved_Game_Owner& owner = Saved_Game_Owner_Of(SAVED_RECORD_MISSIONS);
    owner.save = Save_Record;
    owner.check = Check_Record;
    owner.load = Load_Record;
}
