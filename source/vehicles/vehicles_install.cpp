#include "vehicles/vehicles_install.h"

#include "people/player.h"
#include "render/scene_view.h"
#include "vehicles/car_entity.h"
#include "vehicles/car_spawners.h"

namespace {

// The view of the frame that the camera in use published.
bool Car_Camera_Position(Vector3D& out) {
    out = Render_Camera_Position;
    return true;
}

// A car that kills the player kills by its driver.
Model_Entity_class* Car_Driver(Model_Entity_class& vehicle) {
    auto* car = dynamic_cast<CarEntity*>(&vehicle);
    return car ? car->driver : nullptr;
}

} // namespace

void Install_Cars() {
    Install_Car_Class();
    Install_Car_People_Services();
    Install_Car_Placements();
    Car_Services().camera_position = Car_Camera_Position;
    Install_Car_Spawners();
    Player_Services().vehicle_driver = Car_Driver;
    Install_Vehicle_Services();
}
