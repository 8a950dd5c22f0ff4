// The cars of the car traders (car_traders.h).
#include "vehicles/car_traders.h"

#include "ai/ai_graph.h"
#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "mission/car_tables.h"
#include "people/npc.h"
#include "space/space_entity.h"
#include "vehicles/car_ai.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"

namespace {

// Whether another live car stands within CAR_TRADER_BAY_SPACING of the car: a car in the next
// bay leaves no room to get in at the doors.
bool Crowded(const CarEntity& car) {
    for (const CCarAI* ai : CCarAI::Living()) {
        const CarEntity* other = ai->Car();
        if (!other || other == &car || other->Has_Flags(EXEC_DELETED))
            continue;
        const float dx = other->fields.position.x - car.fields.position.x;
        const float dy = other->fields.position.y - car.fields.position.y;
        if (dx * dx + dy * dy < CAR_TRADER_BAY_SPACING * CAR_TRADER_BAY_SPACING)
            return true;
    }
    return false;
}

} // namespace

Model_Entity_class* Place_Trader_Car(HumanEntity& trader, const char* car_name) {
    const CCarInfo* kind = car_name ? Cars_Table().FindCar(car_name) : nullptr;
    AIWorldSmall* world = GetAIWorldOfSpace(Space_Entity_class::Get_Space(&trader));
    if (!kind || kind->model_file.empty() || !world || world->levels.empty())
        return nullptr;
    int32_t column = 0, row = 0;
    world->PointToCell(trader.fields.position.x, trader.fields.position.y, column, row);
    const int32_t square = column + row * world->levels[0].columns;
    const AI_Car_Description description = {kind->model_file.c_str(), kind->name.c_str()};
    // A parking lot of the square: a free box of it (a car made in a box of the lot that lies
    // in another square goes again); else a free road spot of the square.
    ParkingSection* lot = nullptr;
    if (const DGraphContainer* cell = world->GetCellByIndex(0, square))
        for (RoadSection* road : cell->roads)
            if (road->kind == 'p' && !lot)
                lot = static_cast<ParkingSection*>(road);
    for (int attempt = 0; attempt < CAR_TRADER_SPOT_TRIES; ++attempt) {
        ExecuteObject* made =
            lot ? PlaceCarInBox(*lot, &description, *world, Space_Entity_class::Get_Space(&trader))
                : world->FindFreeSpot(0, square, &description);
        if (!made)
            continue;
        if (lot) {
            int32_t c = 0, r = 0;
            const Model_Entity_class* placed = Model_Entity_class::From_Execute(made);
            if (placed)
                world->PointToCell(placed->fields.position.x, placed->fields.position.y, c, r);
            const auto* placed_car = dynamic_cast<const CarEntity*>(placed);
            if (!placed || c + r * world->levels[0].columns != square ||
                (placed_car && Crowded(*placed_car))) {
                Delete_Execute(made);
                continue;
            }
        }
        auto* car = dynamic_cast<CarEntity*>(made);
        if (!car)
            return nullptr;
        car->fields.flags |= 0x1u;
        const auto unset = [](int32_t value) { return value == 0 ? -1 : value; };
        car->Set_Lock(unset(car->Lock_Type()), unset(car->Lock_Level()), unset(car->Alarm_Level()));
        return car;
    }
    return nullptr;
}

void Install_Car_Traders() {
    Npc_Services().place_trader_car = Place_Trader_Car;
}
