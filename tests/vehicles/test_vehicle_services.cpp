// The cars' services as the game installs them: an occupied car never goes onto the kernel's
// disappear list; each new car takes its own variation of one of the colour table's colours and
// the car table's price of its name. (The tables' loading: tests/Main/test_game_tables_wiring.)
#include "core/keyvalue_file.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "test_car_doors_fixture.h"

#include <cmath>

namespace {

using namespace cartest;

// Swaps the two global hook tables for the installed vehicle services during one test. The old
// tables are copied into the fixture and put back in TearDown, so other tests in the same process
// don't inherit them.
class Vehicle_Services : public Car_Doors_World {
  protected:
    void SetUp() override {
        Car_Doors_World::SetUp();
        kept_behaviour = Model_Entity_class::Behaviour_Services();
        kept_game = Game_Service_Hooks();
        // Emptied first, so the game hooks a test sees are those Install_Vehicle_Services sets and
        // not leftovers.
        Game_Service_Hooks() = Game_Services{};
        Install_Vehicle_Services();
        // The fixture's camera stays.
        Car_Services().camera_position = Test_Camera_Position;
    }
    // Undone in the reverse order of SetUp: the hooks go back before the base fixture tears down
    // its world.
    void TearDown() override {
        Model_Entity_class::Behaviour_Services() = kept_behaviour;
        Game_Service_Hooks() = kept_game;
        Car_Doors_World::TearDown();
    }
    Model_Entity_class::Behaviour_Hooks kept_behaviour;
    Game_Services kept_game;
};

TEST_F(Vehicle_Services, a_damaged_car_goes_onto_the_disappear_list_only_when_nobody_is_in_it) {
    struct Case {
        const char* what;
        bool driver, seated, pending, fades;
    } cases[] = {
        {"an empty car fades", false, false, false, true},
        {"a driver keeps it", true, false, false, false},
        {"a seated passenger keeps it", false, true, false, false},
        {"a passenger still to come keeps it", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
        ASSERT_NE(car, nullptr);
        // Made in the empty case too, so the cases differ only in how the car refers to the
        // person.
        Dynamic_Entity_class* person = Player_Body({40, ROAD_Y + 10, 1});
        if (c.driver)
            car->Set_Seated_Driver(person);
        if (c.seated)
            car->seated_passengers.push_back(person);
        // A default-made entry with no person assigned; its presence in the list must be enough to
        // keep the car.
        if (c.pending)
            car->pending_passengers.emplace_back();
        CBodyDesc* root = car->Model()->GetBodyDesc();
        // Both values are set, so the damage of 400 stays well short of the 1000 points the body
        // has.
        root->hit_points = root->current_hit_points = 1000;
        car->Damage(400, nullptr, nullptr, nullptr, nullptr, false, 0);
        const auto& list = kernel->Disappear_List();
        bool listed = false;
        for (int i = 0; i < list.Count(); ++i)
            listed |= list[i]->entity == static_cast<ExecuteObject*>(car);
        EXPECT_EQ(listed, c.fades);
        // Runs for unlisted cars as well, and before the delete, so no entry is left pointing at a
        // deleted car.
        kernel->Remove_From_Disappear_List(car);
        car->seated_passengers.clear();
        car->pending_passengers.clear();
        Delete_Execute(car);
        Delete_Execute(person);
    }
}

TEST_F(Vehicle_Services, a_new_car_takes_a_table_colour_and_the_table_price_of_its_name) {
    const Car_Entity_Services kept = Car_Services();
    const std::vector<Car_Colour> colours = {{200, 100, 50}};
    Car_Services().colours = &colours;
    Car_Services().car_table_price = [](const char*, float& price) {
        price = 1234.5f;
        return true;
    };
    for (int i = 0; i < 5; ++i) {
        CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
        ASSERT_NE(car, nullptr);
        uint8_t rgb[3];
        car->GetColor(rgb[0], rgb[1], rgb[2]);
        const float base[3] = {200, 100, 50};
        // The margin is a tenth of the base plus 1 for rounding to bytes: 200 allows 179 to 221,
        // 100 allows 89 to 111, 50 allows 44 to 56.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], base[k], base[k] * 0.1f + 1) << k;
        EXPECT_FLOAT_EQ(car->price, 1234.5f);
        Delete_Execute(car);
    }
    // A name the table lacks keeps the drawn price.
    Car_Services().car_table_price = [](const char*, float&) { return false; };
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    EXPECT_LE(car->price, Settings().MaxCarPrice);
    Delete_Execute(car);
    // The services hold a pointer to the local colours vector, so they are put back before it goes
    // out of scope.
    Car_Services() = kept;
}

} // namespace
