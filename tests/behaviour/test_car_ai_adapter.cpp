// The driving state steering a real car AI through the adapter on the fixture city's roads: an
// everyday trip from a parked car back to where it started, a delivery to a point, the
// commands as the car AI receives them, and the car AI's events back to the driver.
#include "ai/ai_fixture.h"
#include "ai/ai_queries.h"
#include "behaviour/car_ai_adapter.h"
#include "behaviour_fixture.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A neutral driver at the wheel of a car AI of 4.4 x 1.8 on the fixture city, eastbound on
// R0's forward lanes at (150, 96).
struct Trip {
    explicit Trip(int type = NPC_TYPE_NEUTRAL) : b(body, type) { Start(); }
    ai_test::City city;
    std::unique_ptr<CCarAI> car;
    Test_Body body;
    NpcBehaviour b;
    Car_AI_Adapter* adapter = nullptr;
    std::string log;
    int last = 11;

    void Start() {
        city.World().traffic.Start();
        Box3D box;
        box.min = Vector3D(-2.2f, -0.9f, 0);
        box.max = Vector3D(2.2f, 0.9f, 1.4f);
        car = std::make_unique<CCarAI>(box, nullptr);
        car->lamer.heading = DPoint2(1, 0);
        car->Place(Vector3D(150, 96, 0), &city.World(), 0);
        adapter = &Car_AI_Adapter_Of(*car);
        adapter->listener = &b;
        body.real_car_ai = adapter;
        b.Update(0); // the first update, on foot
        body.in_car = true;
        b.activity = 11; // entering the car
    }
    // Steps the world, the behaviour and the car; logs each new activity. Stops early once
    // the driver asked to leave the car.
    void Run(float seconds, float dt = 0.05f) {
        for (float t = 0; t < seconds; t += dt) {
            city.World().Execute(dt);
            b.Update(dt);
            car->Update(dt);
            if (b.activity != last) {
                log += std::to_string(b.activity) + " " + ActivityName(b.activity) + "\n";
                last = b.activity;
            }
            if (!body.car_ai.log.empty())
                return;
        }
    }
    DPoint2 Where() const { return car->lamer.position; }
};

TEST(CarAIAdapter, AParkedDriverWandersDrivesHomeParksAndGetsOut) {
    Random_Seed(21);
    Trip trip;
    trip.car->SetParked(0);
    const DPoint2 start = trip.Where();
    float farthest = 0;
    for (int i = 0; i < 240 && trip.body.car_ai.log.empty(); ++i) {
        trip.Run(0.5f);
        farthest = std::max(farthest, std::sqrt(Length_Sq(trip.Where() - start)));
    }
    EXPECT_EQ(trip.log, R"(19 unparking
20 driving
21 driving home
22 parking
23 looking for parking
22 parking
25 quitting car
)");
    ASSERT_EQ(trip.body.car_ai.log, std::vector<std::string>{"leave car"})
        << trip.car->mode << " " << trip.car->phase << " " << trip.car->commands.size() << " at "
        << trip.Where().x << "," << trip.Where().y;
    EXPECT_GT(farthest, 50.0f); // it went round the town
    EXPECT_EQ(trip.car->mode, Parked);
    // The way home ends where R0's forward lanes begin, at the crossroad, where it cannot
    // park: it looks for a place on the next road (along R0 again, then R4) and parks there.
    EXPECT_EQ(FindSectionAt(trip.Where().x, trip.Where().y, 0, 1, trip.city.World()),
              &trip.city.Road(4))
        << trip.Where().x << "," << trip.Where().y;
}

TEST(CarAIAdapter, LocateNamesTheSectionTheCarStandsOnAndItsDirection) {
    Trip trip;
    const Car_Home home = trip.adapter->Locate();
    EXPECT_EQ(home.location, 0);
    EXPECT_TRUE(home.has_section);
    EXPECT_EQ(home.road_key, 0);
    EXPECT_EQ(home.index, 0);
    EXPECT_EQ(home.direction, 1);
    trip.car->lamer.heading = DPoint2(-1, 0);
    EXPECT_EQ(trip.adapter->Locate().direction, -1);
    // Off every road: the nearest one (R3, running south from C0).
    trip.car->lamer.position = DPoint2(104, 40);
    const Car_Home near = trip.adapter->Locate();
    EXPECT_EQ(near.index, 3);
}

TEST(CarAIAdapter, CommandsReachTheCarAIAsItsOwn) {
    Trip trip;
    struct Case {
        Car_AI_Command command;
        int32_t code;
    };
    Car_AI_Command wander, point, home;
    wander.command = CAR_COMMAND_WANDER;
    wander.report_roads = 1;
    point.command = CAR_COMMAND_POINT;
    point.x = 100, point.y = 170, point.chase_id = 3;
    home.command = CAR_COMMAND_HOME;
    home.home = trip.adapter->Locate();
    const auto plain = [](int command) {
        Car_AI_Command c;
        c.command = command;
        return c;
    };
    const Case cases[] = {{plain(CAR_COMMAND_UNPARK), CMD_Unpark},
                          {wander, CMD_Wander},
                          {home, CMD_DriveToPlace},
                          {point, CMD_Chase},
                          {plain(CAR_COMMAND_PARK), CMD_Park},
                          {plain(CAR_COMMAND_BRAKE), CMD_Brake}};
    for (const Case& c : cases) {
        trip.adapter->ClearCommands();
        trip.adapter->Post_Command(c.command);
        ASSERT_EQ(trip.car->commands.size(), 1u) << c.code;
        EXPECT_EQ(trip.car->commands.front().code, c.code);
    }
    trip.adapter->ClearCommands();
    trip.adapter->Post_Command(wander);
    EXPECT_TRUE(
        static_cast<WanderArgs*>(trip.car->commands.front().argument.get())->report_every_road);
    trip.adapter->Post_Command(home);
    auto* place = static_cast<DriveToPlaceArgs*>(trip.car->commands.back().argument.get());
    EXPECT_EQ(place->element, &trip.city.Road(0));
    EXPECT_EQ(place->selector, -1); // along R0: its forward lanes
    trip.adapter->Post_Command(point);
    auto* chase = static_cast<ChaseArgs*>(trip.car->commands.back().argument.get());
    EXPECT_EQ(chase->target.x, 100);
    EXPECT_EQ(chase->target.y, 170);
    // A home whose section index is out of range names no section: the drive fails.
    home.home.index = 99;
    trip.adapter->Post_Command(home);
    EXPECT_EQ(static_cast<DriveToPlaceArgs*>(trip.car->commands.back().argument.get())->element,
              nullptr);
}

TEST(CarAIAdapter, ADeliveryDrivesToThePointAndBrakesThere) {
    Random_Seed(5);
    Trip trip;
    trip.b.activity = 0;
    trip.b.StartCarChase(7, 100, 160); // up R1, north of the crossroad
    trip.Run(60);
    EXPECT_NE(trip.log.find("26 delivering reinforcement\n24 braking\n27"), std::string::npos)
        << trip.log;
    const DPoint2 p = trip.Where();
    EXPECT_LT((p.x - 100) * (p.x - 100) + (p.y - 160) * (p.y - 160), 625.0f) << p.x << "," << p.y;
}

// The in-car annoyed states on the real car AI: the brake they post stops the car, and the car
// AI's report that it has stopped (braked) reaches the driver's behaviour, which gets out.
TEST(CarAIAdapter, AnAnnoyedDriverAndAPursuingCopBrakeTheCarAndGetOutWhenItStops) {
    const struct {
        const char* name;
        int type, state;
        const char* log; // the activities after the driver was annoyed
    } cases[] = {
        {"slightly annoyed driver", NPC_TYPE_NEUTRAL, STATE_SLIGHTLY_ANNOYED,
         "36 braking\n37 exiting car\n"},
        {"pursuing cop near a pedestrian", NPC_TYPE_COP, STATE_SERIOUSLY_ANNOYED,
         "40 pursuing\n41 braking\n42 exiting car\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Random_Seed(21);
        Trip trip(c.type);
        trip.car->SetParked(0);
        trip.Run(8); // out of the parking place and along the road
        ASSERT_EQ(trip.b.activity, 20) << trip.log;
        ASSERT_GT(trip.car->lamer.speed, 1.0f);
        // The object stands on the pavement 12 ahead.
        const DPoint2 at = trip.Where();
        trip.body.position = Vector3D(float(at.x), float(at.y), 0);
        Behaviour_Target_Info walker = Npc_At(0, NPC_TYPE_CIVILIAN);
        walker.position = Vector3D(float(at.x) + 12, float(at.y) - 6, 0);
        Model_Entity_class* object = trip.body.Add(3, walker);
        QueuedRequest q;
        q.state = c.state;
        q.target = object;
        q.unconditional = 1;
        ASSERT_TRUE(trip.b.DoSwitch(q));
        trip.log.clear();
        trip.Run(20);
        EXPECT_EQ(trip.log, c.log);
        EXPECT_EQ(trip.body.car_ai.log, std::vector<std::string>{"leave car"});
        EXPECT_LT(trip.car->lamer.speed, 0.1f) << "the car stopped before the driver got out";
    }
}

} // namespace
