#include "people/people_install.h"

#include "ai/ai_world.h"
#include "camera/camera.h"
#include "console/console.h"
#include "console/console_entries.h"
#include "console/console_text.h"
#include "core/error.h"
#include "core/log.h"
#include "entity/entity_replication.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "people/people_spawners.h"
#include "people/people_table.h"
#include "people/player.h"
#include "people/robot_walker.h"
#include "space/space.h"
#include "space/world_space.h"
#include "world/geometry_storage.h"

#include <string>
#include <vector>

namespace {

constexpr char PEOPLE_FILE[] = "Data\\humans.inf";

// A data folder without the people table has no people types (and says nothing).
void Load_People_Table() {
    People_Table().Load(PEOPLE_FILE);
}

void Free_People_Table() {
    People_Table().Clear();
}

int32_t Table_District_Index(const char* name) {
    const std::vector<Human_District>& districts = People_Table().Districts();
    for (size_t i = 0; i < districts.size(); ++i)
        if (districts[i].name == name)
            return int32_t(i);
    return -1;
}

void Build_Player_Step(GameApplication&, bool) {
    try {
        Make_Local_Player(global_geometry_storage ? global_geometry_storage->Root_Space()
                                                  : nullptr);
    } catch (const Engine_Error& e) {
        Log_Printf("The player cannot be made: %s\n", e.Text());
    }
}

// The space of a location by name: "World" the world space, else the location of that name
// (loaded when needed), or null.
Space_class* Location_Space_By_Name(const char* name) {
    World_Geometry_Storage* storage = global_geometry_storage;
    if (!storage || !name)
        return nullptr;
    if (std::string(name) == "World")
        return storage->Root_Space();
    const uint32_t id = storage->Find_Location_Id(name);
    return id ? storage->Get_Location_Space(id, REPLICATION_LOCATION_FLAGS) : nullptr;
}

} // namespace

void Install_People_Table() {
    // The first of the game tables: the others chain their own over it (so a second run of the
    // installs chains them afresh instead of in a loop).
    Game_Services& services = Game_Service_Hooks();
    services.load_game_tables = Load_People_Table;
    services.free_game_data = Free_People_Table;
    AI_World_Services().people_district_index = Table_District_Index;
}

void Install_Player_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_PLAYER, Build_Player_Step);
}

void Install_Player_Console() {
    // Every press of the console's key stops the player's alternative, then main fire.
    Console_Hook.stop_player_fire = [] {
        if (CHand* player = CHand::Local()) {
            player->StopFire(true, false);
            player->StopFire(false, false);
        }
    };
    Console_Player_Hooks& hooks = Console_Player_Services();
    hooks.set_cash = [](float value) {
        if (CHand* player = CHand::Local())
            player->SetMoney(value);
    };
    hooks.set_experience = [](float value) {
        if (CHand* player = CHand::Local())
            player->experience = value;
    };
    // The player entity stands at the point at once: the car the player sits in, else the
    // player, whose spatial entity is moved there with its own radius (flag 8 marks the jump);
    // the player falls from rest. space: null for its own space.
    static constexpr auto place = [](CHand& player, const Vector3D& at, Space_class* space) {
        Model_Entity_class& entity =
            (player.state & HUMAN_IN_CAR) && player.car ? *player.car : player;
        entity.fields.position = at;
        static_cast<Space_Entity_class&>(entity).flags |= 8;
        entity.Set_Position(at, entity.Sphere().radius, space);
        player.vertical_speed = 0;
    };
    hooks.teleport = [](float x, float y, float z) {
        if (CHand* player = CHand::Local())
            place(*player, Vector3D(x, y, z), nullptr);
    };
    hooks.teleport_to_world_origin = []() {
        CHand* player = CHand::Local();
        if (!player)
            return false;
        Space_class* root =
            global_geometry_storage ? global_geometry_storage->Root_Space() : nullptr;
        place(*player, Vector3D(0, 0, 0), root);
        return true;
    };
    hooks.frags_text = []() -> std::string {
        Base_server* kernel = Current_Kernel();
        return Frags_Text(kernel ? Kill_Statistics_Players(*kernel) : std::vector<const CHand*>());
    };
    hooks.statistics_text = []() -> std::string {
        Base_server* kernel = Current_Kernel();
        return kernel ? Statistics_Text(Kill_Statistics_Players(*kernel)) : std::string();
    };
    hooks.average_fire_rate = [](float* rate) {
        CHand* player = CHand::Local();
        auto* weapon = player ? dynamic_cast<CWeapon*>(player->weapon) : nullptr;
        if (!weapon)
            return false;
        *rate = weapon->GetAverageFireRate();
        return true;
    };
    // The player's own camera of the developer's views (modes 2 and 3).
    Player_Hooks& player_hooks = Player_Services();
    player_hooks.make_own_camera = [](CHand& player) -> uint32_t {
        auto* camera = new CCamera;
        camera->SetTarget(&player);
        camera->ResetToTarget(false);
        return camera->Id();
    };
    player_hooks.delete_own_camera = [](uint32_t id) {
        if (Base_server* kernel = Current_Kernel())
            if (ExecuteObject* camera = kernel->Find_Execute_By_ID(id))
                Delete_Execute(camera);
    };
}

void Install_People_Console() {
    Console_People_Hooks& hooks = Console_People_Services();
    hooks.spawn_person = [](int kind, bool friendly, bool aggressive, float spread, float offset) {
        Spawn_Human_By_Kind(kind, friendly, aggressive, spread, offset);
    };
    hooks.spawn_people = [](int count, int kind) { Spawn_Humans(count, kind); };
    hooks.avoid_collision = [] { Spawn_Avoid_Collision(); };
    hooks.robot = [] { Spawn_Final_Mission_Robot(Location_Space_By_Name); };
    hooks.robot_open_gate = [] {
        Base_server* kernel = Current_Kernel();
        CRobot* robot =
            kernel ? CRobot::From_Execute(kernel->Find_Execute_By_Name("Goelro")) : nullptr;
        if (robot && robot->Controller())
            robot->Controller()->Open_Gate_For_Player(*robot);
    };
    Robot_Services().console_busy = [] {
        const ConsoleText* console = Active_Console();
        return console && console->State() != CONSOLE_CLOSED && console->State() != CONSOLE_CLOSING;
    };
}
