// The cars of the car traders (car_traders.h).
#include "vehicles/car_traders.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "mission/car_tables.h"
#include "people/npc.h"
#include "space/space_entity.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"

Model_Entity_class* Place_Trader_Car(HumanEntity& trader, const char* car_name) {
    const CCarInfo* kind = car_name ? Cars_Table().FindCar(car_name) : nullptr;
    AIWorldSmall* world = GetAIWorldOfSpace(Space_Entity_class::Get_Space(&trader));
    if (!kind || kind->model_file.empty() || !world || world->levels.empty())
        return nullptr;
    int32_t column = 0, row = 0;
    world->PointToCell(trader.fields.position.x, trader.fields.position.y, column, row);
    const int32_t square = column + row * world->levels[0].columns;
    const AI_Car_Description description = {kind->model_file.c_str(), kind->name.c_str()};
    for (int attempt = 0; attempt < CAR_TRADER_SPOT_TRIES; ++attempt) {
        ExecuteObject* made = world->FindFreeSpot(0, square, &description);
        if (!made)
            continue;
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
