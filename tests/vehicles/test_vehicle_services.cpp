// The cars' services as the game installs them: an occupied car never goes onto the kernel's
// disappear list. (The colour table's joint with the cars is tested in tests/mission.)
#include "core/keyvalue_file.h"
#include "kernel/game_application.h"
#include "test_car_doors_fixture.h"

#include <cmath>

namespace {

using namespace cartest;

class Vehicle_Services : public Car_Doors_World {
  protected:
    void SetUp() override {
        Car_Doors_World::SetUp();
        kept_behaviour = Model_Entity_class::Behaviour_Services();
        kept_game = Game_Service_Hooks();
        Game_Service_Hooks() = Game_Services{};
        Install_Vehicle_Services();
        // The fixture's camera stays.
        Car_Services().camera_position = Test_Camera_Position;
    }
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
        Dynamic_Entity_class* person = Player_Body({40, ROAD_Y + 10, 1});
        if (c.driver)
            car->Set_Seated_Driver(person);
        if (c.seated)
            car->seated_passengers.push_back(person);
        if (c.pending)
            car->pending_passengers.emplace_back();
        CBodyDesc* root = car->Model()->GetBodyDesc();
        root->hit_points = root->current_hit_points = 1000;
        car->Damage(400, nullptr, nullptr, nullptr, nullptr, false, 0);
        const auto& list = kernel->Disappear_List();
        bool listed = false;
        for (int i = 0; i < list.Count(); ++i)
            listed |= list[i]->entity == static_cast<ExecuteObject*>(car);
        EXPECT_EQ(listed, c.fades);
        kernel->Remove_From_Disappear_List(car);
        car->seated_passengers.clear();
        car->pending_passengers.clear();
        Delete_Execute(car);
        Delete_Execute(person);
    }
}

} // namespace
