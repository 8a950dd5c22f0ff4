// A car trader's car: a car of the car table's kind at a free road spot of the trader's square
// in the AI world of its space, kept in the city, with its unset lock and alarm values left to
// be drawn; none for a kind the table lacks or a trader outside any AI world.
#include "test_car_entity_fixture.h"

#include "ai/ai_fixture.h"
#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "mission/car_tables.h"
#include "people/npc.h"
#include "sys/random.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_traders.h"
#include "writers/game_tables_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace cartest;

class Car_Traders : public Car_Entity_World {};

// The cars the stand-in of the car hook hands out, made beforehand, and the kinds asked for.
std::vector<CarEntity*>& Ready_Cars() {
    static std::vector<CarEntity*> cars;
    return cars;
}
std::vector<std::string>& Asked() {
    static std::vector<std::string> asked;
    return asked;
}
ExecuteObject* Hand_Out_Car(const void* type, Space_class*, const Vector3D& point,
                            const Matrix3D& rotation, int) {
    const auto* d = static_cast<const AI_Car_Description*>(type);
    Asked().push_back(std::string(d->name) + " " + d->model_file);
    if (Ready_Cars().empty())
        return nullptr;
    CarEntity* car = Ready_Cars().back();
    Ready_Cars().pop_back();
    car->SetTransform(&point, &rotation);
    return car;
}

TEST_F(Car_Traders, ATradersCarStandsOnARoadOfItsSquareWithItsLockLeftToBeDrawn) {
    root.Write_File("data/cars.inf", writers::Table_Text("CARSINFO", {{"Name", "Duneway"},
                                                                      {"File", "duneway.tkm"},
                                                                      {"Price", "4200"},
                                                                      {"Name", "No model"}}));
    ASSERT_TRUE(Cars_Table().Load("data\\cars.inf"));
    CarEntity* car = New_Car({0, 0, 0.6f});
    ASSERT_NE(car, nullptr);
    car->Set_Lock(0, 2, 0);
    Ready_Cars() = {car};
    Asked().clear();
    const Vector3D at(170, 120, 0);
    auto* trader =
        new HumanEntity(nullptr, "Car dealer Mott", world.get(), 0, &at, nullptr, 1, false, true);
    // Outside any AI world: no car.
    EXPECT_EQ(Place_Trader_Car(*trader, "Duneway"), nullptr);
    ai_test::City city(ai_test::Fixture_City(), {int32_t(world->id)});
    ASSERT_EQ(city.failure, "");
    AIUniverse universe(3);
    AI_Universe = &universe;
    universe.worlds.push_back(&city.World());
    const AI_Car_Hooks kept = AI_Car_Services();
    AI_Car_Services().create_car_at = Hand_Out_Car;
    Random_Seed(3);
    EXPECT_EQ(Place_Trader_Car(*trader, "Tractor"), nullptr) << "a kind the table lacks";
    EXPECT_EQ(Place_Trader_Car(*trader, "No model"), nullptr) << "a kind without a model";
    EXPECT_TRUE(Asked().empty());
    Model_Entity_class* placed = Place_Trader_Car(*trader, "Duneway");
    EXPECT_EQ(placed, car);
    EXPECT_EQ(Asked(), std::vector<std::string>{"Duneway duneway.tkm"});
    // On a road of the trader's square (3, 2) of 50: x 150..200, y 100..150.
    EXPECT_GE(car->fields.position.x, 150.0f);
    EXPECT_LE(car->fields.position.x, 200.0f);
    EXPECT_GE(car->fields.position.y, 100.0f);
    EXPECT_LE(car->fields.position.y, 150.0f);
    EXPECT_NE(FindSectionAt(car->fields.position.x, car->fields.position.y, 0, 1, city.World()),
              nullptr);
    EXPECT_TRUE(car->fields.flags & 0x1u) << "kept in the city";
    EXPECT_EQ(car->Lock_Type(), -1);
    EXPECT_EQ(car->Lock_Level(), 2);
    EXPECT_EQ(car->Alarm_Level(), -1);
    // No car left to make: every try (each finding its spot here) fails.
    Asked().clear();
    EXPECT_EQ(Place_Trader_Car(*trader, "Duneway"), nullptr);
    EXPECT_EQ(int(Asked().size()), CAR_TRADER_SPOT_TRIES);
    AI_Car_Services() = kept;
    AI_Universe = nullptr;
    Delete_Execute(trader);
    Cars_Table().Clear();
}

// A trader whose square a parking lot crosses parks its car in a free box of the lot, off
// the lanes (a car standing in a lane would hold the traffic behind it).
TEST_F(Car_Traders, ATraderBesideALotParksItsCarInABox) {
    root.Write_File("data/cars.inf", writers::Table_Text("CARSINFO", {{"Name", "Duneway"},
                                                                      {"File", "duneway.tkm"}}));
    ASSERT_TRUE(Cars_Table().Load("data\\cars.inf"));
    CarEntity* car = New_Car({0, 0, 0.6f});
    ASSERT_NE(car, nullptr);
    Ready_Cars() = {car};
    Asked().clear();
    ai_test::City city(ai_test::Fixture_City(), {int32_t(world->id)});
    ASSERT_EQ(city.failure, "");
    AIUniverse universe(3);
    AI_Universe = &universe;
    universe.worlds.push_back(&city.World());
    const AI_Car_Hooks kept = AI_Car_Services();
    AI_Car_Services().create_car_at = Hand_Out_Car;
    // The fixture's lot: an aisle from (20, 20) to (60, 20), its four boxes south of it.
    const Vector3D at(30, 24, 0);
    auto* trader =
        new HumanEntity(nullptr, "Car dealer Mott", world.get(), 0, &at, nullptr, 1, false, true);
    Random_Seed(5);
    EXPECT_EQ(Place_Trader_Car(*trader, "Duneway"), car);
    EXPECT_EQ(Asked(), std::vector<std::string>{"Duneway duneway.tkm"});
    EXPECT_LT(car->fields.position.y, 20.0f - 2.0f) << "in a box beside the aisle, not on it";
    EXPECT_GE(car->fields.position.x, 20.0f);
    EXPECT_LE(car->fields.position.x, 60.0f);
    AI_Car_Services() = kept;
    AI_Universe = nullptr;
    Delete_Execute(trader);
    Cars_Table().Clear();
}

} // namespace
