// The world file's parked cars (placement class 4): the factory that makes a CarEntity of a
// placement record, entered into the placement table of the world layer
// (Placed_Entity_Factories) by Install_Car_Placements.
//
// A placed car is a world-placed CarEntity at the record's position and orientation, with its
// own copy of the model; it is dropped onto the floor below it unless its body descriptor
// carries CAR_PLACED_NO_DROP. A model that is no car makes nothing (the reason is logged).
#include "vehicles/car_entity.h"

#include "core/error.h"
#include "core/log.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "world/placed_entities.h"

namespace {

// The body descriptor flag of a car that stands where it is placed.
constexpr uint32_t CAR_PLACED_NO_DROP = 0x100000;
// How far above and below its placement the floor is sought, world units.
constexpr float CAR_PLACED_DROP_SEARCH = 0.5f;

Placed_Entity* Create_Placed_Car(const Placement_Request& request) {
    CarEntity* car = nullptr;
    try {
        car = new CarEntity(request.model_file, request.name, request.space, 0, &request.position,
                            &request.orientation, request.model, 10, 0, true);
    } catch (const Engine_Error& error) {
        Log_Printf("Placed car '%s' not made: %s\n", request.name, error.Text());
        return nullptr;
    }
    const CBodyDesc* desc = car->Model() ? car->Model()->Body_Desc() : nullptr;
    if (!desc || !(desc->hull_flags & CAR_PLACED_NO_DROP))
        car->DropToFloor(CAR_PLACED_DROP_SEARCH, 0, true, false);
    return car;
}

} // namespace

void Install_Car_Placements() {
    Placed_Entity_Factories[PLACEMENT_CAR] = Create_Placed_Car;
}
