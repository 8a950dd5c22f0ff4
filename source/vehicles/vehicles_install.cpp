#include "vehicles/vehicles_install.h"

#include "entity/entity_replication.h"
#include "kernel/game_application.h"
#include "people/npc.h"
#include "people/player.h"
#include "render/scene_view.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"
#include "vehicles/car_service_work.h"
#include "vehicles/car_spawners.h"
#include "vehicles/car_traders.h"

namespace {

// The view of the frame that the camera in use published.
bool Car_Camera_Position(Vector3D& out) {
    out = Render_Camera_Position;
    return true;
}

// The kernel's step starts every frame's counts of the cars and NPC humans by physics and
// detail level at 0 (the frame statistics read what the frame's executes added).
void Reset_Frame_Counters() {
    for (int& count : Car_Stats().frames_at_level)
        count = 0;
    for (int& count : Npc_Stats().frames_at_level)
        count = 0;
}

// A car chooses its physics level by the camera only in the location of the local player (any
// car, while there is none).
bool In_Player_Location(const CarEntity& car) {
    const CHand* player = CHand::Local();
    return !player || player->Location_Id() == car.Location_Id();
}

// While the transport delivers another player's packet, received states move the cars.
bool In_Remote_Replay() {
    return Replication_Sending_Player() != 0;
}

// A car that kills the player kills by its driver; a hit on the car the player drives is
// scaled by DamageOurCar.
Model_Entity_class* Driver_Of(const Model_Entity_class& vehicle) {
    auto* car = dynamic_cast<const CarEntity*>(&vehicle);
    return car ? car->driver : nullptr;
}
Model_Entity_class* Car_Driver(Model_Entity_class& vehicle) {
    return Driver_Of(vehicle);
}

} // namespace

void Install_Cars() {
    Install_Car_Class();
    Install_Car_People_Services();
    Install_Car_Placements();
    Car_Entity_Services& services = Car_Services();
    services.camera_position = Car_Camera_Position;
    services.in_player_location = In_Player_Location;
    services.in_remote_replay = In_Remote_Replay;
    Install_Car_Spawners();
    Install_AI_Traffic();
    Install_Car_Traders();
    Player_Services().vehicle_driver = Car_Driver;
    Install_Car_Service_Work();
    Model_Entity_class::Behaviour_Services().car_driver = Driver_Of;
    Game_Service_Hooks().kernel.frame_counters_reset = Reset_Frame_Counters;
    Install_Vehicle_Services();
}
