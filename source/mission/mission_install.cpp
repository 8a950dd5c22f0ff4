// The mission system's joints with the running game (mission_install.h).
#include "mission/mission_install.h"

#include "behaviour/behaviour_install.h"
#include "console/console_entries.h"
#include "console/console_text.h"
#include "core/console_entry.h"
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_save.h"
#include "entity/global_messaging.h"
#include "game/saved_game.h"
#include "hud/hud_world.h"
#include "hud/overhead.h"
#include "items/item_factory.h"
#include "items/item_tables.h"
#include "kernel/game_application.h"
#include "mission/mission_info.h"
#include "mission/mission_object.h"
#include "mission/mission_records.h"
#include "mission/mission_windows.h"
#include "mission/mission_windows_game.h"
#include "mission/sellers_table.h"
#include "people/human.h"
#include "people/npc.h"
#include "people/player.h"
#include "ui/main_menu.h"
#include "ui/statistics_window.h"

#include <cstdio>

namespace {

// Joins the mission system to the game by filling service hooks with small functions that look up
// the mission list object or the HUD at call time and give a neutral answer or do nothing when it
// is absent. Install_Missions sets these hooks; where a hook is chained, the function it held
// before is kept in an Earlier_ pointer and called by the new one. The hooks, the console commands
// and the saved record share the one state behind Game_Missions(), which is replaced as a whole
// when tables are loaded, data is freed or a saved game is restored.
void Print_Line(const char* text) {
    if (ConsoleText* console = Active_Console())
        console->Print(String_class(text));
}

// ---- the HUD's target and countdown ----
void Hud_Set_Target(const Vector3D& position, int32_t location) {
    if (COverhead* hud = Overhead())
        hud->SetTarget(position, location);
}
void Hud_Clear_Target() {
    if (COverhead* hud = Overhead())
        hud->ClearTarget();
}
void Hud_Set_Timer(float seconds) {
    if (COverhead* hud = Overhead())
        hud->SetTimer(seconds);
}
void Hud_Clear_Timer() {
    if (COverhead* hud = Overhead())
        hud->ClearTimer();
}
float Hud_Timer() {
    COverhead* hud = Overhead();
    return hud ? hud->GetTimer() : 0.0f;
}
// The HUD's own player entity wins. Without one, the local player's car is used, but only while
// the in-car flag and the car pointer are both set; otherwise the player himself, which is null
// when there is no local player.
Model_Entity_class* Hud_Player_Entity() {
    if (COverhead* hud = Overhead())
        if (Model_Entity_class* entity = hud->GetPlayerEntity())
            return entity;
    CHand* player = CHand::Local();
    if (player && (player->state & HUMAN_IN_CAR) && player->car)
        return player->car;
    return player;
}
void Return_To_Menu() {
    // Set before the menu opens, so that the flag already holds while Open_Main_Menu runs.
    Menu_State().game_over = true;
    Open_Main_Menu();
}

// ---- the player's and the statistics' services ----
void Hide_Current_Mission() {
    if (MissionInfo* info = The_Mission_Info())
        info->EndCurrentMission(2);
}
// A new single-player game opens the story with its first transitional mission when the
// setting IntroductionMission is on (data without one has no story: nothing starts) and the
// menu chose no instant-action mission (the campaign's empty start choice).
void Start_Story(CHand&) {
    if (!Settings().IntroductionMission)
        return;
    MissionInfo* info = The_Mission_Info();
    if (info && Menu_State().mission_name.empty())
        info->StartStoryMission(MISSION_STORY_FILE);
}
// The global messaging's key re-shows the running mission's message.
void Repeat_Mission_Message() {
    if (MissionInfo* info = The_Mission_Info())
        info->RepeatMissionMessage(false);
}
// Sellers offer weapons that an enabled employer allows, and picklocks up to the highest
// allowed level; other goods always.
bool Seller_Offers(const CItemInfo& item) {
    // Without a mission list object there are no employers to restrict the goods, so everything is
    // offered.
    MissionInfo* info = The_Mission_Info();
    if (!info)
        return true;
    uint32_t kind = 0, level = 0;
    // Picklocks are recognised by name before the weapon bits are looked at, so an item that is
    // both is judged by its level alone. With a highest allowed level of 2, a level 2 picklock is
    // offered and a level 3 one is not.
    if (Picklock_Of_Name(item.name.Text(), kind, level))
        return int64_t(int32_t(level)) <= info->MaxPicklockLevel();
    if (item.type & ITEM_WEAPON_MASK)
        return info->IsWeaponAllowed(item.name.Text());
    return true;
}

// Using a person: an employer offers; a person of the running mission counts as used.
bool Mission_Trade(CHand& player, CHuman& person) {
    MissionInfo* info = The_Mission_Info();
    if (!info)
        return false;
    // True is returned for an employer even when OfferMission finds nothing to offer.
    if (info->IsEmployer(person)) {
        info->OfferMission(person, player);
        return true;
    }
    // A person of the running mission is only noted as used; the answer stays false, the same as
    // for a person without any part in a mission.
    if (CMission* mission = info->Current_Mission())
        if (mission->FindEventByItem(person)) {
            mission->Note_Used(person);
            return false;
        }
    return false;
}
// The behaviour's view of a person: an employer is marked (after what others add).
void (*Earlier_Describe)(Model_Entity_class*, Behaviour_Target_Info&) = nullptr;
void Describe_Employer(Model_Entity_class* entity, Behaviour_Target_Info& info) {
    if (Earlier_Describe)
        Earlier_Describe(entity, info);
    // The flag is only ever raised here, never reset, so a value set by the earlier function
    // survives for a person who is no employer.
    if (MissionInfo* list = The_Mission_Info(); list && entity && list->IsEmployer(*entity))
        info.employer = true;
}

// A death: the running mission's kill tally; an employer's death is a key character's.
// The map's employers and sellers.
bool Map_Employer(const Model_Entity_class& person) {
    MissionInfo* info = The_Mission_Info();
    return info && info->IsEmployer(person);
}
bool Map_Seller(const char* name) {
    return name && Sellers_Table().FindSeller(name) != nullptr;
}

void Human_Died(CHuman& human) {
    MissionInfo* info = The_Mission_Info();
    if (!info)
        return;
    // A dead employer goes through both calls: first as a killed human like any other, then as a
    // key character.
    info->OnHumanKilled(human);
    if (info->IsEmployer(human))
        info->OnKeyCharacterKilled(human);
}
// More than a query: when the entity belongs to an event of type EVENT_USE, the call also notes it
// as used in the running mission. Calling it merely to inspect an entity can therefore advance
// that mission's record of use.
bool Is_Mission_Use_Item(Model_Entity_class& entity) {
    MissionInfo* info = The_Mission_Info();
    CMissionEvent* e = info ? info->FindEventByItem(entity) : nullptr;
    if (e && e->type == EVENT_USE)
        if (CMission* mission = info->Current_Mission())
            mission->Note_Used(entity);
    return e && e->type == EVENT_USE;
}
int Missions_Completed() {
    return int(Game_Missions().completed);
}
int Missions_Failed() {
    return int(Game_Missions().failed);
}
// Read from the saved state and not from a mission object, so it also answers while no MissionInfo
// exists.
bool Mission_Running() {
    return Game_Missions().running;
}
float Highest_Experience() {
    MissionInfo* info = The_Mission_Info();
    return info ? info->LastRequiredExperience() : Game_Missions().list.Last_Required_Experience();
}
// On a file that can't be read, name is left untouched and the answer is false. A mission that has
// no name of its own is shown under its file name.
bool Menu_Mission_Name(const char* file, std::string& name) {
    Mission_File mission;
    if (!Read_Mission_File(file, Mission_Districts(), mission))
        return false;
    name = mission.name.empty() ? std::string(file) : mission.name;
    return true;
}

// ---- the console's entries ----
void Mission_Complete_Command(ConsoleValue*, int32_t) {
    if (MissionInfo* info = The_Mission_Info())
        info->EndCurrentMission(1);
}
void Mission_Price_Command(ConsoleValue* value, int32_t) {
    // A missing value or text ends the command here, because Mission_Price_Text joins the name to
    // a string and needs it non-null.
    const char* name = value ? value->Text() : nullptr;
    if (!name)
        return;
    Print_Line(Mission_Price_Text(name).c_str());
}
void Mission_Price_Statistics_Command(ConsoleValue*, int32_t) {
    Write_Mission_Balance_File();
}
void Register_Mission_Console_Entry(CConsoleBase* console, const char* name) {
    // A null name becomes the empty string, which matches none of the entries below, so nothing is
    // registered for it or for an unknown name.
    const std::string n = name ? name : "";
    if (n == "MissionComplete")
        Register_Console_Function(console, CONSOLE_COMMAND, name, ConsoleValue(),
                                  Mission_Complete_Command, false, ConsoleValue(), ConsoleValue(),
                                  0);
    else if (n == "MissionPrice")
        Register_Console_Function(console, CONSOLE_STRING, name,
                                  ConsoleValue::From_Text(Str_Dup("<file name w/o path>")),
                                  Mission_Price_Command, false, ConsoleValue(), ConsoleValue(), 0);
    else if (n == "MissionPriceStatistics")
        Register_Console_Function(console, CONSOLE_COMMAND, name, ConsoleValue(),
                                  Mission_Price_Statistics_Command, false, ConsoleValue(),
                                  ConsoleValue(), 0);
}

// Filled through Chain_Service_Hook in Install_Missions and null until then, which is why both are
// tested before they are called.
void (*Earlier_Load_Game_Tables)() = nullptr;
void (*Earlier_Free_Game_Data)() = nullptr;

void Load_Mission_List() {
    // Start from an empty state, so that counters, running missions and the story of an earlier
    // game don't carry over into this one.
    Game_Missions() = Missions_State();
    // The game's one mission list, a kernel object of the game (deleted with it).
    MissionInfo* info = The_Mission_Info();
    // The new object needs no other owner here: its constructor makes it available through
    // The_Mission_Info(), and it needs a kernel to live in.
    if (!info && Current_Kernel())
        info = new MissionInfo;
    // Without a kernel the list is still read straight into the state, so functions that fall back
    // to Game_Missions() have their data.
    const bool read =
        info ? info->LoadMissions(MISSION_LIST_FILE) : Game_Missions().list.Load(MISSION_LIST_FILE);
    // A list that can't be read is not fatal: the game goes on without employers and the earlier
    // table loader still runs.
    if (!read)
        Log_Printf("Mission list %s not read: no employers\n", MISSION_LIST_FILE);
    // Sized after the list is read, so that each employer has a mission slot at the same index;
    // the slots stay empty until a mission is given.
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
    Print_Line("Saving missions...\n");
    Save_Missions_State(file, Game_Missions());
}

// The entity references of a restored mission come back as the loaded entities' ids.
void Resolve_Ids(Mission_State& m) {
    // An id whose entity does not come back becomes 0.
    auto resolve = [](uint32_t& id) {
        Resolve_Save_Id(id, [&id](Model_Entity_class* e) { id = e ? e->Id() : 0; });
    };
    resolve(m.employer_id);
    for (auto& e : m.mission.events) {
        resolve(e->item_entity_id);
        resolve(e->taken_object_id);
    }
}

// An empty record (a game saved without the mission system) leaves the missions as they are.
void Check_Record(FileClass& file) {
    if (file.Bytes_Left() == 0)
        return;
    // Read into a local state that is thrown away, so the check leaves the missions of the running
    // game unchanged.
    Missions_State state;
    Load_Missions_State(file, Mission_Districts(), state);
}

void Load_Record(FileClass& file) {
    if (file.Bytes_Left() == 0)
        return;
    Print_Line("Loading missions...\n");
    // Filled and resolved apart from the running state, which is replaced only once the whole
    // record has been read.
    Missions_State state;
    Load_Missions_State(file, Mission_Districts(), state);
    // Employers without a mission have a null slot, which has no ids to resolve.
    for (auto& m : state.employer_missions)
        if (m)
            Resolve_Ids(*m);
    if (state.story)
        Resolve_Ids(*state.story);
    Resolve_Save_Id(state.player_id,
                    [&state](Model_Entity_class* e) { state.player_id = e ? e->Id() : 0; });
    Game_Missions() = std::move(state);
    // Must follow the move: the mission objects are rebuilt from Game_Missions(), which now holds
    // the loaded records with their ids resolved.
    if (MissionInfo* info = The_Mission_Info())
        info->Restore_Objects();
}

} // namespace

// Made on first use and kept until the program ends. The reference stays valid, but the state
// behind it is assigned anew on load and free, so don't hold pointers to its employers or missions
// across those steps.
Missions_State& Game_Missions() {
    static Missions_State state;
    return state;
}

std::string Mission_Price_Text(const char* name) {
    if (!Is_Bare_Mission_Name(name))
        return std::string("Not a mission name: ") + name + "\n";
    auto* mission = new CMission();
    float money = 0, experience = 0;
    std::string details;
    // If the mission can't be loaded, the sums stay 0 and the details empty, and the answer is
    // printed with those values.
    if (mission->Load((std::string(MISSIONS_FOLDER) + name).c_str(), CHand::Local(), true))
        mission->ComputePayment(money, experience, details);
    // Removes what the trial mission created before the mission itself is deleted; this runs after
    // a failed load too.
    mission->RemoveAll();
    Delete_Execute(mission);
    // Large enough for any float: the fixed text takes 35 characters and each "%f" at most 47
    // (sign, 39 digits, point, 6 decimals), 129 in all. The details are appended as a string, so
    // their length is not bound by this buffer.
    char head[160];
    std::snprintf(head, sizeof head, "Payment = %f\nExperience = %f\nDetails =\n", double(money),
                  double(experience));
    return head + details + "\n";
}

bool Write_Mission_Balance_File() {
    MissionInfo* info = The_Mission_Info();
    std::string report;
    // Without a mission list object the report stays empty, and the file is still created.
    if (info)
        info->WriteBalanceReport(report);
    FileClass out(MISSION_BALANCE_FILE, FILE_CREATE | FILE_WRITE);
    // Closing counts towards the result, so an error that shows only then is logged as well.
    const bool ok = out.Is_Open() && out.Write(report.data(), int(report.size())) && out.Close();
    if (!ok)
        Log_Printf("%s not written\n", MISSION_BALANCE_FILE);
    return ok;
}

void Install_Missions() {
    Game_Services& services = Game_Service_Hooks();
    Mission_Windows& w = Mission_Window_Services();
    w.set_target = Hud_Set_Target;
    w.clear_target = Hud_Clear_Target;
    w.set_timer = Hud_Set_Timer;
    w.clear_timer = Hud_Clear_Timer;
    w.get_timer = Hud_Timer;
    w.player_entity = Hud_Player_Entity;
    w.return_to_menu = Return_To_Menu;
    Install_Mission_Windows();
    Player_Services().hide_current_mission = Hide_Current_Mission;
    Player_Services().mission_item = Is_Mission_Use_Item;
    Player_Services().new_game = Start_Story;
    Last_Mission_Screen = Repeat_Mission_Message;
    Npc_Services().seller_offers = Seller_Offers;
    Player_Trade_Services().mission_trade = Mission_Trade;
    Human_Services().died = Human_Died;
    Hud_Map_People_Hooks() = {Map_Employer, Map_Seller};
    // Chained, unlike the plain assignments above, because other systems add to the same
    // description.
    Chain_Service_Hook(Behaviour_Services().describe, Earlier_Describe, Describe_Employer);
    Statistics_Hooks& statistics = Statistics_Services();
    statistics.missions_completed = Missions_Completed;
    statistics.missions_failed = Missions_Failed;
    statistics.mission_running = Mission_Running;
    statistics.highest_experience = Highest_Experience;
    Main_Menu_Services().mission_name = Menu_Mission_Name;
    Console_Register_Mission_Entry = Register_Mission_Console_Entry;
    Chain_Service_Hook(services.load_game_tables, Earlier_Load_Game_Tables, Load_Mission_List);
    Chain_Service_Hook(services.free_game_data, Earlier_Free_Game_Data, Free_Missions);
    // The save, check and load functions share one record slot and must agree on its form.
    Saved_Game_Owner& owner = Saved_Game_Owner_Of(SAVED_RECORD_MISSIONS);
    owner.save = Save_Record;
    owner.check = Check_Record;
    owner.load = Load_Record;
}
