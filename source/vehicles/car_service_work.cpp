// The car side of the car services (car_service_work.h).
#include "vehicles/car_service_work.h"

#include "core/error.h"
#include "core/log.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "people/player.h"
#include "space/space_entity.h"
#include "vehicles/car_body_health.h"
#include "vehicles/car_entity.h"
#include "vehicles/physical_car.h"

#include <cstring>

namespace {

// The price of a service point's car service: a repair (kind 0) costs
// CAR_REPAIR_PRICE_PER_POINT for every hit point the body's root part has lost; a new car
// (kind 1) the lost share of the body's health (counted from its lowest) times the car
// table's price times CAR_NEW_CAR_PRICE_SHARE. False without a body, for a body without a
// range of health, or for a new car the car table has no price for.
constexpr float CAR_REPAIR_PRICE_PER_POINT = 6.2f;
constexpr float CAR_NEW_CAR_PRICE_SHARE = 0.3f;
bool Car_Service_Price(Model_Entity_class& vehicle, int32_t kind, float& price) {
    auto* car = dynamic_cast<CarEntity*>(&vehicle);
    float current = 0, maximum = 0, minimum = 0;
    if (!car || !Car_Body_Health(*car, current, maximum, minimum))
        return false;
    if (kind == 0) {
        price = (maximum - current) * CAR_REPAIR_PRICE_PER_POINT;
        return true;
    }
    float table_price = 0;
    const auto lookup = Car_Services().car_table_price;
    if (maximum - minimum <= 0 || !lookup || !lookup(car->Name().Text(), table_price))
        return false;
    price = (maximum - current) / (maximum - minimum) * table_price * CAR_NEW_CAR_PRICE_SHARE;
    return true;
}

uint32_t Refusal_Flag(int32_t kind) {
    return kind == 0 ? CAR_REPAIR_REFUSED : CAR_NEW_CAR_REFUSED;
}

// The root part's hull as the car's own (null when the model has none).
CBodyDesc* Root_Hull(CarEntity& car) {
    CModel* model = car.Model();
    if (!model || model->Node_Count() == 0 || !model->Node(0) || !model->Node(0)->hull)
        return nullptr;
    return model->GetNodeHull(0);
}

bool Car_Service_State(Model_Entity_class& vehicle, Player_Car_State& state) {
    auto* car = dynamic_cast<CarEntity*>(&vehicle);
    float minimum = 0;
    if (!car || !Car_Body_Health(*car, state.hit_points, state.maximum, minimum))
        return false;
    state.repair_refused = (car->state & CAR_REPAIR_REFUSED) != 0;
    state.new_car_refused = (car->state & CAR_NEW_CAR_REFUSED) != 0;
    state.wheel_missing = (car->Physics_Flags() & CAR_PHYSICS_WHEEL_MISSING) != 0;
    return true;
}

void Refuse_Car_Service(Model_Entity_class& vehicle, int32_t kind) {
    if (auto* car = dynamic_cast<CarEntity*>(&vehicle))
        car->state |= Refusal_Flag(kind);
}

bool Repair_Car(Model_Entity_class& vehicle) {
    auto* car = dynamic_cast<CarEntity*>(&vehicle);
    CBodyDesc* root = car ? Root_Hull(*car) : nullptr;
    if (!root)
        return false;
    root->current_hit_points = root->hit_points;
    return true;
}

Model_Entity_class* New_Car_For(Model_Entity_class& vehicle) {
    auto* car = dynamic_cast<CarEntity*>(&vehicle);
    return car ? Make_Replacement_Car(*car) : nullptr;
}

} // namespace

CarEntity* Make_Replacement_Car(CarEntity& old_car) {
    const CModel* model = old_car.Model();
    if (!model)
        return nullptr;
    const Vector3D position = old_car.fields.position;
    const Matrix3D orientation = old_car.fields.orientation;
    CarEntity* fresh = nullptr;
    try {
        fresh = new CarEntity(model->name.Text(), old_car.Name().Text(),
                              Space_Entity_class::Get_Space(&old_car), 0, &position, &orientation,
                              nullptr, 0, 0, false);
    } catch (const Engine_Error& e) {
        Log_Printf("Can't make the new car %s: %s\n", model->name.Text(), e.Text());
        return nullptr;
    }
    fresh->DropToFloor(PLAYER_NEW_CAR_DROP, 0.0f, true, false);
    if (old_car.fields.flags & ENTITY_TINTED) {
        uint8_t red = 0, green = 0, blue = 0;
        old_car.GetColor(red, green, blue);
        fresh->SetColor(red, green, blue);
    }
    // The root part keeps the old one's full hit points and is whole: the new car is the
    // one paid for, not the old damage.
    const CBodyDesc* old_root = Root_Hull(old_car);
    if (CBodyDesc* root = Root_Hull(*fresh); root && old_root)
        root->hit_points = root->current_hit_points = old_root->hit_points;
    std::memcpy(fresh->plate, old_car.plate, sizeof fresh->plate);
    fresh->fields.flags |= ENTITY_KEEP_OUT_OF_DISAPPEAR;
    return fresh;
}

void Install_Car_Service_Work() {
    Player_Hooks& hooks = Player_Services();
    hooks.car_service_price = Car_Service_Price;
    hooks.car_service_state = Car_Service_State;
    hooks.refuse_car_service = Refuse_Car_Service;
    hooks.repair_car = Repair_Car;
    hooks.new_car_for = New_Car_For;
}
