// The one list of the subsystems' installs, in start-up order. Each install lives in the folder
// of what it installs; a joint between two subsystems is installed by the one that stands above
// the other (it knows both). The order matters where installs chain the same service hook (the
// later one runs first) or one builds on what an earlier one set.
#include "Main/engine_services.h"

#include "ai/ai_universe.h"
#include "camera/camera.h"
#include "camera/camera_free.h"
#include "console/console_install.h"
#include "console/console_models.h"
#include "devtools/devtools_install.h"
#include "effects/effects_install.h"
#include "entity/entity_replication.h"
#include "entity/global_messaging.h"
#include "entity/model_entity.h"
#include "game/game_sounds.h"
#include "game/game_spawners.h"
#include "game/multiplayer_world.h"
#include "game/saved_game.h"
#include "hud/hud_install.h"
#include "items/item_placements.h"
#include "items/items_install.h"
#include "living/living_install.h"
#include "mission/game_tables_install.h"
#include "mission/mission_install.h"
#include "model/model_library.h"
#include "behaviour/behaviour_install.h"
#include "people/human.h"
#include "people/npc.h"
#include "people/npc_placements.h"
#include "people/people_install.h"
#include "people/people_services.h"
#include "people/player.h"
#include "people/player_final_mission.h"
#include "people/robot_walker.h"
#include "people/service_points.h"
#include "physics/dynamic_entity.h"
#include "physics/global_hit.h"
#include "physics/physical_placements.h"
#include "platform/avi_player.h"
#include "platform/cd_player.h"
#include "platform/input_manager.h"
#include "platform/net_install.h"
#include "platform/platform_install.h"
#include "scene/render_all.h"
#include "ui/ui_install.h"
#include "vehicles/car_char.h"
#include "vehicles/vehicles_install.h"
#include "world/dynamic_light_manager.h"
#include "world/light_entity.h"
#include "world/sky_dome_step.h"
#include "world/world_step.h"

void Install_Engine_Services() {
    Install_Sound();
    Install_Game_Sounds();
    Install_Render_Device();
    Install_Input_Manager_Step();
    Install_Global_Messaging_Step();
    Install_Global_Hit();
    Install_Shots();
    Install_Network_Steps();
    Install_Entity_Replication();
    Model_Entity_class::Install_Behaviour();
    // After the replication: physical entities announced by other players are made as such.
    Install_Physical_Entities();
    Install_Rigid_Step_Services();
    // Before the items: the item tables load before the car and colour tables.
    Install_Game_Tables();
    // The small items, the item tables and the inventories, over the physical entity.
    Install_Items();
    Install_Missions();
    Install_Avi_Player_Services();
    Install_Cd_Player_Step();
    Install_Model_Library();
    Install_Console();
    Install_Platform_Console();
    Install_Light_Entities();
    Install_World_Step();
    Install_Render_All_Step();
    Install_Scene_Services();
    Install_Sky_Dome_Step();
    Install_Dynamic_Light_Step();
    Install_Physical_Placements();
    Install_Item_Placements();
    // The NPC humans: the factory's class line and the world file's pedestrians.
    Install_Npc_Class();
    Install_Npc_Behaviour();
    Install_Robot_Brain();
    Install_Robot_Class();
    Install_Npc_Placements();
    Install_Saved_Games();
    Install_Camera_Step();
    // After the console's own service: the command follows the console's entries.
    Install_Free_Camera_Command();
    // The humans drive the weapons they hold; the player's hand comes over them.
    Install_Human_Weapon_Services();
    Install_Player();
    Install_Service_Points();
    Install_Final_Mission();
    Install_Player_Step();
    Install_Car_Characteristics();
    Install_Cars();
    Install_Player_Console();
    Install_Effects();
    Install_People_Console();
    Install_Player_Robot();
    Install_People_Services();
    Install_Multiplayer_World();
    Install_AI_Universe();
    Install_Living_City();
    Install_Game_Spawners();
    Install_Console_Model_Commands();
    Install_Developer_Tools();
    // Over the items' interface step, the multiplayer world's and the player's services.
    Install_UI();
    Install_HUD();
}
