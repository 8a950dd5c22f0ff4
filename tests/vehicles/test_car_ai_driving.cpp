// The car AI driving kinematically on a small road network written at run time: lights, the
// car ahead, the right of way, parking, the command queue and the driver's notifications.
#include "car_ai_network.h"
#include "sys/random.h"
#include "vehicles/car_ai.h"
#include "vehicles/car_ai_traffic.h"
#include "vehicles/car_entity.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace car_ai_test;

TEST(CarAI, AWandererStopsAtRedGoesOnGreenAndAFollowerKeepsItsGap) {
    Network n(true);
    ASSERT_EQ(n.city.failure, "");
    Random_Seed(11);
    // Two cars southbound on R1 towards C0 (red for the first 10 s), 15 m apart.
    auto leader = n.Car(98, 150);
    auto follower = n.Car(98, 165);
    leader->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    follower->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    const float lamp_y = 113; // R1's lamp at h = 3 from its start at y = 110
    float stopped_at = -1, moved_at = -1, smallest_gap = 1e9f;
    std::string trace;
    n.Run(16, {leader.get(), follower.get()}, [&](float t) {
        const CCarLamer& l = leader->lamer;
        if (t < 10 && l.Standing() && stopped_at < 0)
            stopped_at = l.position.y;
        if (t >= 10 && moved_at < 0 && l.speed > 0.5f)
            moved_at = t;
        const float gap = Distance_Between(leader->lamer.position, follower->lamer.position) -
                          leader->rear - follower->front;
        smallest_gap = std::min(smallest_gap, gap);
        // Every half second: time, mode, phase, lane, pedal of both cars.
        if (std::fmod(t + 1e-4f, 0.5f) < 0.05f - 1e-4f)
            for (const CCarAI* c : {leader.get(), follower.get()})
                trace +=
                    test::Format("%5.2f car%u mode %d phase %d lane %d pedal %+.2f obstacle %d\n",
                                 t, unsigned(c == leader.get() ? 1 : 2), c->mode, c->phase,
                                 c->driver.Lane(), c->lamer.pedal, c->driver.obstacle);
    });
    // Stopped before the lamp during red (front at most 1 m past the stop line) ...
    ASSERT_GT(stopped_at, 0.0f);
    EXPECT_GT(stopped_at - leader->front, lamp_y - 1.0f);
    EXPECT_LT(stopped_at, lamp_y + 12.0f);
    // ... went on at green, and the follower never came closer than 2 m.
    EXPECT_GE(moved_at, 10.0f);
    EXPECT_LT(moved_at, 12.0f);
    EXPECT_GT(smallest_gap, 2.0f);
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "car_ai_red_light_trace.txt"), trace);
}

// The cars ask the main AI world whether its traffic is paused (its 'P' key).
TEST(CarAI, TheCarsPauseWithTheMainAIWorld) {
    Network n(true);
    ASSERT_EQ(n.city.failure, "");
    const auto before = Car_Services().ai_paused;
    AIWorldSmall* const main_before = Main_AI_World;
    Install_AI_Traffic();
    ASSERT_NE(Car_Services().ai_paused, nullptr);
    Main_AI_World = nullptr;
    EXPECT_FALSE(Car_Services().ai_paused());
    Main_AI_World = &n.World();
    EXPECT_FALSE(Car_Services().ai_paused());
    n.World().ai_pause = 1;
    EXPECT_TRUE(Car_Services().ai_paused());
    Main_AI_World = main_before;
    Car_Services().ai_paused = before;
}

TEST(CarAI, OfTwoCarsMeetingAtTheJunctionOneYields) {
    Network n(false);
    ASSERT_EQ(n.city.failure, "");
    // A westbound on R0 and a southbound on R1, both 40 m from the crossroad, to points beyond
    // it on R2 (westbound).
    auto a = n.Car(150, 102);
    auto b = n.Car(98, 150);
    ASSERT_TRUE(a->DriveToPoint({30, 102}, 0, &n.World()));
    ASSERT_TRUE(b->DriveToPoint({60, 102}, 0, &n.World()));
    float closest = 1e9f;
    bool yielded = false;
    n.Run(30, {a.get(), b.get()}, [&](float) {
        closest = std::min(closest, Distance_Between(a->lamer.position, b->lamer.position));
        yielded =
            yielded || a->driver.obstacle == OBSTACLE_YIELD || b->driver.obstacle == OBSTACLE_YIELD;
    });
    EXPECT_TRUE(yielded);
    // They never collided (centres further apart than a car's width) and both arrived.
    EXPECT_GT(closest, 2.0f);
    EXPECT_EQ(a->mode, StandingIdle);
    EXPECT_EQ(b->mode, StandingIdle);
    EXPECT_LT(a->lamer.position.x, 35.0f);
    EXPECT_LT(b->lamer.position.x, 65.0f);
}

TEST(CarAI, ParkEndsParkedAndUnparkEndsStandingIdle) {
    Network n(false);
    auto car = n.Car(150, 98); // eastbound on R0's forward lane
    Recording_Behaviour driver;
    car->behaviour = &driver;
    car->Post_Command(CMD_Park, std::make_unique<ParkArgs>(0));
    n.Run(20, {car.get()}, [](float) {});
    EXPECT_EQ(car->mode, Parked);
    // At the kerb: the car's right side by the road's edge at y = 96.
    EXPECT_LT(car->lamer.position.y, 97.5f);
    car->Post_Command(CMD_Unpark);
    n.Run(20, {car.get()}, [](float) {});
    EXPECT_EQ(car->mode, StandingIdle);
    EXPECT_EQ(driver.log, "parked unparked ");
}

TEST(CarAI, AWanderThatAParkedCarCannotStartFailsAtOnceAndTheUnparkBehindItRuns) {
    Network n(false);
    auto car = n.Car(150, 98);
    Recording_Behaviour driver;
    car->behaviour = &driver;
    car->SetParked(0);
    car->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    car->Post_Command(CMD_Unpark);
    car->Update(0.05f);
    EXPECT_EQ(driver.log, "wander-failed ");
    car->Update(0.05f);
    EXPECT_EQ(car->mode, Unparking);
    EXPECT_TRUE(car->commands.empty());
    // The same for a drive to a place.
    auto other = n.Car(150, 98);
    other->behaviour = &driver;
    other->SetParked(0);
    auto place = std::make_unique<DriveToPlaceArgs>();
    place->element = &n.city.Road(2);
    other->Post_Command(CMD_DriveToPlace, std::move(place));
    other->Post_Command(CMD_Unpark);
    other->Update(0.05f);
    other->Update(0.05f);
    EXPECT_EQ(driver.log, "wander-failed drive-to-failed ");
    EXPECT_EQ(other->mode, Unparking);
}

TEST(CarAI, CommandsWaitForThePlacementAndTheHornTimesOut) {
    Box3D b;
    b.min = Vector3D(-2, -1, 0);
    b.max = Vector3D(2, 1, 1);
    CCarAI car(b, nullptr);
    car.Post_Command(CMD_Brake);
    EXPECT_TRUE(car.Honk(0, 1));
    EXPECT_FALSE(car.Honk(0, 30));
    for (int i = 0; i < 30; ++i)
        car.Update(0.05f);
    // Not placed: the command waits; the horn ran out.
    EXPECT_EQ(car.commands.size(), 1u);
    EXPECT_LT(car.horn_time, 0.0f);
    EXPECT_TRUE(car.Honk(0, 1));
}

} // namespace

#include "vehicles/car_ai_report.h"

namespace {

TEST(CarAIReport, TheModeLineNamesModeKindAndPhase) {
    struct Case {
        int mode, phase, kind;
        const char* text;
    };
    const Case cases[] = {
        {Braking, Finished, 0, "(stopped)"},
        {Parking, Waiting, 1, "Parking on a perpendicular parking (looking for spare place)"},
        {Unparking, Waiting, 0, "Unparking (waiting for road to free)"},
        {Wandering, Waiting, 0, "Wandering "},
        {Wandering, OnRoute, 0, "Wandering (normal driving)"},
        {Unparking, Maneuvering, 0, "Unparking (maneuvering)"},
        {StandingIdle, Finished, 0, "Idle (stopped)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Car_AI_Mode_Text(c.mode, c.phase, c.kind), c.text) << c.mode << " " << c.phase;
}

TEST(CarAIReport, ACarWaitingAtTheRedLightReportsIt) {
    Network n(true);
    auto car = n.Car(98, 140);
    car->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    n.Run(6, {car.get()}, [](float) {});
    const std::vector<std::string> mode = Car_AI_Mode_Report(*car, "AlienCar", "AB 123");
    ASSERT_EQ(mode.size(), 8u);
    EXPECT_EQ(mode[0], "\"AlienCar\" AB 123 V = 0.00 level 0");
    EXPECT_EQ(mode[2], "Wandering (normal driving)");
    EXPECT_EQ(mode[6], "Standing");
    const std::vector<std::string> threats = Car_AI_Threat_Report(*car);
    // Seven lines (no Chasing line) and the light's.
    ASSERT_EQ(threats.size(), 8u);
    EXPECT_EQ(threats[1], "Braking at traffic light");
    EXPECT_EQ(threats[2], "Going backwards");
    EXPECT_EQ(threats[3], "On road");
    EXPECT_EQ(threats[4], "Looking for GREEN light");
    EXPECT_EQ(threats[5], "Current lane 1 ");
    EXPECT_EQ(threats[7].substr(0, 32), "Stopping at traffic light dist 0");
}

} // namespace

namespace {

TEST(CarAI, ACarThatGoesIsForgottenAsAThreat) {
    Network n(true);
    auto follower = n.Car(98, 165);
    auto leader = n.Car(98, 150);
    follower->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    n.Run(1, {follower.get()}, [](float) {});
    ASSERT_EQ(follower->driver.ahead_threat, leader.get());
    leader.reset();
    EXPECT_EQ(follower->driver.ahead_threat, nullptr);
}

// A car pushed back off an obstacle drives on from where it was put: the AI's pose follows, so
// the next step does not carry it back into the obstacle; heading and speed stay.
TEST(CarAI, APushedBackCarDrivesOnFromWhereItWasPut) {
    Network n(true);
    auto car = n.Car(98, 165);
    car->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    n.Run(1, {car.get()}, [](float) {});
    const DPoint2 heading = car->lamer.heading;
    const float speed = car->lamer.speed;
    ASSERT_GT(speed, 0.5f);
    const DPoint2 put = car->lamer.position - heading * 0.5f;
    car->OnPushedBack(put.x, put.y);
    EXPECT_EQ(car->lamer.position, put);
    EXPECT_EQ(car->lamer.heading, heading);
    EXPECT_EQ(car->lamer.speed, speed);
    n.Run(0.05f, {car.get()}, [](float) {});
    EXPECT_LT(Distance_Between(car->lamer.position, put), 0.05f * speed + 0.2f) << "on from there";
}

} // namespace

namespace {

TEST(CarAI, AStuckCarHonksAfterOneToThreeSecondsThenEveryElevenToTwentyOne) {
    Network n(false);
    Random_Seed(21);
    auto blocker = n.Car(98, 130); // stands idle in the lane
    auto stuck = n.Car(98, 160);
    stuck->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    float stopped = -1;
    std::vector<float> honks;
    bool was_on = false;
    n.Run(60, {blocker.get(), stuck.get()}, [&](float t) {
        if (stopped < 0 && t > 1 && stuck->lamer.Standing())
            stopped = t;
        if (stuck->horn_on && !was_on)
            honks.push_back(t);
        was_on = stuck->horn_on;
    });
    ASSERT_GT(stopped, 0.0f);
    ASSERT_GE(honks.size(), 2u);
    EXPECT_GE(honks[0] - stopped, 1.0f - 0.1f);
    EXPECT_LE(honks[0] - stopped, 3.0f + 0.1f);
    for (size_t i = 1; i < honks.size(); ++i) {
        // The horn sounds for 1 s, then the next is scheduled 11 to 21 s later.
        EXPECT_GE(honks[i] - honks[i - 1], 1.0f + 11.0f - 0.2f) << i;
        EXPECT_LE(honks[i] - honks[i - 1], 1.0f + 21.0f + 0.2f) << i;
    }
}

} // namespace

namespace {

std::unique_ptr<CarAICommandArgs> Chase_To(float x, float y) {
    auto a = std::make_unique<ChaseArgs>();
    a->target = Vector3D(x, y, 0);
    return a;
}

TEST(CarAI, ChasesInARowCountAsTheLastAndABrakeSeparatesThem) {
    Network n(false);
    auto car = n.Car(150, 102);
    car->Post_Command(CMD_Chase, Chase_To(102, 150));
    car->Post_Command(CMD_Chase, Chase_To(98, 40));
    car->Post_Command(CMD_Chase, Chase_To(40, 102));
    car->Update(0.05f);
    EXPECT_TRUE(car->commands.empty());
    EXPECT_EQ(car->mode, Chasing);
    ASSERT_FALSE(car->driver.waypoints.empty());
    EXPECT_FLOAT_EQ(car->driver.waypoints.back().point.x, 40.0f);
    EXPECT_FLOAT_EQ(car->driver.waypoints.back().point.y, 102.0f);

    auto other = n.Car(150, 102);
    other->Post_Command(CMD_Chase, Chase_To(102, 150));
    other->Post_Command(CMD_Brake);
    other->Post_Command(CMD_Chase, Chase_To(40, 102));
    other->Update(0.05f);
    ASSERT_EQ(other->commands.size(), 2u);
    EXPECT_EQ(other->commands[0].code, CMD_Brake);
    EXPECT_FLOAT_EQ(other->driver.waypoints.back().point.x, 102.0f);
}

} // namespace

namespace {

TEST(CarAI, BeforeTheJunctionTheCarTakesTheLaneThatLeadsIntoItsNextRoad) {
    Network n(false, true);
    ASSERT_EQ(n.city.failure, "");
    // Southbound in R1's inner lane, to R0 eastbound: only R1's outer lane turns into R0.
    auto car = n.Car(98, 160);
    ASSERT_TRUE(car->DriveToPoint({150, 98}, 0, &n.World()));
    const Car_Waypoint* exit = nullptr;
    for (const Car_Waypoint& w : car->driver.waypoints)
        if (w.junction_after && w.section == &n.city.Road(1))
            exit = &w;
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->lane, 1);
    EXPECT_NEAR(exit->point.x, 94.0f, 1e-3f);
    // It gets there and on into R0.
    float x_at_junction = 0;
    n.Run(20, {car.get()}, [&](float) {
        if (std::fabs(car->lamer.position.y - 111) < 0.5f)
            x_at_junction = car->lamer.position.x;
    });
    EXPECT_NEAR(x_at_junction, 94.0f, 1.0f);
    EXPECT_EQ(car->mode, StandingIdle);
    EXPECT_GT(car->lamer.position.x, 140.0f);
}

} // namespace

namespace {

using namespace car_ai_test;

// A behaviour that names a chase target; the target's footprint comes through the AI world's
// hook (a point the test moves).
struct Chasing_Behaviour : Recording_Behaviour {
    ExecuteObject* target = nullptr;
    ExecuteObject* GetChaseTarget() override { return target; }
    void OnCarLostControl() override { log += "lost "; }
    void OnCarRegainedControl() override { log += "regained "; }
};
DPoint2 Target_Point;
bool Target_Footprint(ExecuteObject*, DPoint2& centre, DPoint2& heading, float& across,
                      float& along) {
    centre = Target_Point;
    heading = DPoint2(1, 0);
    across = along = 1;
    return true;
}

TEST(CarAI, AFrenziedCarDrivesAtItsTargetAndWithoutOneBrakesToAStand) {
    Network n(false);
    ASSERT_EQ(n.city.failure, "");
    AI_World_Hooks& hooks = AI_World_Services();
    const auto saved = hooks.entity_footprint;
    hooks.entity_footprint = Target_Footprint;
    ExecuteObject target(0, "chase target");
    Chasing_Behaviour driver;
    driver.target = &target;
    auto car = n.Car(150, 98);
    car->behaviour = &driver;
    Target_Point = DPoint2(180, 98);
    car->Post_Command(CMD_FrenzyChase);
    n.Run(3, {car.get()}, [](float) {});
    EXPECT_EQ(car->mode, FrenzyChasing);
    EXPECT_GT(car->lamer.position.x, 155.0f);
    EXPECT_GT(car->lamer.speed, 5.0f);
    // The target gone: the car brakes and stands, still frenzied until another command.
    driver.target = nullptr;
    n.Run(5, {car.get()}, [](float) {});
    EXPECT_TRUE(car->lamer.Standing());
    EXPECT_EQ(car->mode, FrenzyChasing);
    hooks.entity_footprint = saved;
}

TEST(CarAI, AFlyingCarRegainsControlOnceItStands) {
    Network n(false);
    ASSERT_EQ(n.city.failure, "");
    Chasing_Behaviour driver;
    auto car = n.Car(150, 98);
    car->behaviour = &driver;
    car->lamer.speed = 10;
    EXPECT_TRUE(car->StartFlying());
    EXPECT_EQ(car->mode, Flying);
    n.Run(5, {car.get()}, [](float) {});
    EXPECT_EQ(car->mode, StandingIdle);
    EXPECT_EQ(driver.log, "lost regained ");
}

} // namespace
