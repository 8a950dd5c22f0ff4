// The car slots of the AI queries as the game's vehicles install fills them: a parked car at
// the kerb measured by its model and parked by its AI, a car standing idle in a box, the cars
// found by their AI mode, and the cars that take a free spot.
#include "car_ai_network.h"
#include "car_ai_wheels.h"

#include "ai/ai_queries.h"
#include "kernel/game_application.h"
#include "sys/random.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/vehicles_install.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace car_ai_test;
using namespace cartest;

// The straight road R0 from (10, 100) east to (290, 100) with three lanes each way of 4 m.
writers::Ai_World_Desc Three_Lane_World() {
    writers::Ai_World_Desc d = Straight_World();
    d.roads[0].forward = d.roads[0].backward = 3;
    return d;
}

class CarAIServices : public Car_Models_World {
  protected:
    CarAIServices() : Car_Models_World({"ago.tkm"}) {}
    void SetUp() override {
        Car_Models_World::SetUp();
        Ground(0, 0, 320, 256);
        kept_ai = AI_Car_Services();
        kept_car = Car_Services();
        kept_game = Game_Service_Hooks();
        AI_Car_Services() = AI_Car_Hooks{};
        Game_Service_Hooks() = Game_Services{};
        Install_Cars();
        Car_Services().camera_position = Test_Camera_Position;
        Test_Camera() = Vector3D(150, 100, 0);
        city = std::make_unique<ai_test::City>(Three_Lane_World(), std::vector<int32_t>{0},
                                               std::vector<writers::Ai_Program_Desc>{});
        Write_Demo_Car(city->root);
    }
    void TearDown() override {
        cars.clear();
        city.reset();
        AI_Car_Services() = kept_ai;
        Car_Services() = kept_car;
        Game_Service_Hooks() = kept_game;
        Car_Models_World::TearDown();
    }
    CarEntity* Keep(ExecuteObject* made) {
        auto* car = dynamic_cast<CarEntity*>(made);
        if (car)
            cars.emplace_back(car);
        return car;
    }
    std::unique_ptr<ai_test::City> city;
    std::vector<std::unique_ptr<CarEntity>> cars;
    AI_Car_Hooks kept_ai;
    Car_Entity_Services kept_car;
    Game_Services kept_game;
};

TEST_F(CarAIServices, TheVehiclesInstallFillsEveryCarSlotOfTheQueries) {
    const AI_Car_Hooks& h = AI_Car_Services();
    EXPECT_NE(h.create_car_at, nullptr);
    EXPECT_NE(h.car_measures, nullptr);
    EXPECT_NE(h.park_at_kerb, nullptr);
    EXPECT_NE(h.idle_in_box, nullptr);
    EXPECT_NE(h.car_ai_mode, nullptr);
    EXPECT_NE(h.car_near, nullptr);
}

// PlaceParkedCar with the game's slots: the car's side touches the outer edge of the three
// lanes (its own half width, not the default), it is given to the AI, placed on the road graph
// and parked; the mode slot tells parked from idle and a car without an AI from both.
TEST_F(CarAIServices, AKerbParkedCarTouchesTheEdgeAndIsParkedByItsAI) {
    ASSERT_EQ(city->failure, "");
    RoadSection& road = city->Road(0);
    ASSERT_EQ(road.forward_lanes, 3);
    // The 6 x 4 squares of 50 m: the first that the road's kerb lane crosses takes the car.
    Random_Seed(3);
    CarEntity* car = nullptr;
    for (int cell = 0; cell < 24 && !car; ++cell)
        car = Keep(PlaceParkedCar(road, &AI_CONSOLE_CAR, city->World(), world.get(), cell));
    ASSERT_NE(car, nullptr);
    const Box3D& b = car->Model()->bounds;
    const float half_width = 0.5f * (b.max.y - b.min.y);
    EXPECT_GT(std::fabs(half_width - 1.0f), 0.05f); // the model's, not the default 1.0
    const float off_centre = std::fabs(car->fields.position.y - 100.0f);
    EXPECT_NEAR(off_centre, 3 * road.lane_width - half_width, 0.05f);
    EXPECT_TRUE(car->AI_Drives());
    CCarAI* ai = car->AI();
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->mode, Parked);
    EXPECT_FALSE(ai->flags & CAR_AI_NOT_PLACED);
    EXPECT_EQ(ai->World(), &city->World());
    EXPECT_EQ(AI_Car_Services().car_ai_mode(car), int(Parked));
    EXPECT_EQ(AI_Car_Services().car_ai_mode(nullptr), -1);
}

// A car idle in a box: at the box's height less its floor offset, dropped onto the floor,
// given to the AI, standing idle.
TEST_F(CarAIServices, ACarInABoxStandsIdleOnTheFloorGivenToTheAI) {
    const Vector3D at(150, 130, 2.0f);
    const Matrix3D r = Matrix3D::Rotation_Z(0.5f);
    CarEntity* car = Keep(CreateCarAt(&AI_CONSOLE_CAR, world.get(), at, r, 0));
    ASSERT_NE(car, nullptr);
    car->AI()->mode = Wandering;
    float half_width = 0, ground_offset = -1;
    AI_Car_Services().car_measures(car, half_width, ground_offset);
    EXPECT_EQ(ground_offset, car->floor_offset);
    AI_Car_Services().idle_in_box(car, 0.0f - ground_offset);
    EXPECT_TRUE(car->AI_Drives());
    EXPECT_EQ(car->AI()->mode, StandingIdle);
    EXPECT_EQ(AI_Car_Services().car_ai_mode(car), int(StandingIdle));
    EXPECT_NEAR(car->fields.position.x, 150.0f, 0.01f);
    EXPECT_NEAR(car->fields.position.y, 130.0f, 0.01f);
    // On the floor at height 0: the car's wheels or body rest there, not 2 m up.
    EXPECT_LT(car->fields.position.z, 1.5f);
}

// The free spots' car slot with the game's cars: a car of the space with its centre within the
// radius takes the point; one farther off, or a point asked for another space, does not.
TEST_F(CarAIServices, ACarOfTheSpaceNearThePointTakesTheFreeSpot) {
    const Matrix3D r = Matrix3D::Identity();
    CarEntity* car = Keep(CreateCarAt(&AI_CONSOLE_CAR, world.get(), Vector3D(160, 98, 0.5f), r, 0));
    ASSERT_NE(car, nullptr);
    const auto near = AI_Car_Services().car_near;
    ASSERT_NE(near, nullptr);
    const float x = car->fields.position.x, y = car->fields.position.y;
    EXPECT_TRUE(near(world.get(), x + 5.0f, y, FREE_SPOT_CAR_CLEARANCE));
    EXPECT_TRUE(near(world.get(), x, y + 4.0f, FREE_SPOT_CAR_CLEARANCE));
    EXPECT_FALSE(near(world.get(), x + 6.5f, y, FREE_SPOT_CAR_CLEARANCE));
    EXPECT_FALSE(near(nullptr, x, y, FREE_SPOT_CAR_CLEARANCE));
}

} // namespace
