// The car AI's lanes on small road networks written at run time: overtaking into the freer
// lane, the change into the lane a junction needs, the car's traffic-violation bits, the
// parking kinds beyond the roadside one, and the people on foot the traffic brakes for.
#include "car_ai_network.h"
#include "sys/random.h"
#include "vehicles/car_ai.h"
#include "vehicles/car_ai_report.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace car_ai_test;

// Every half second: time, mode, phase, lane, lane-change state, pedal and obstacle.
void Trace_Line(std::string& trace, float t, const char* name, const CCarAI& c) {
    if (std::fmod(t + 1e-4f, 0.5f) >= 0.05f - 1e-4f)
        return;
    trace += test::Format("%5.2f %s mode %d phase %d lane %d state %d pedal %+.2f obstacle %d\n", t,
                          name, c.mode, c.phase, c.driver.Lane(), c.driver.lane_state,
                          c.lamer.pedal, c.driver.obstacle);
}

TEST(CarAILanes, AWandererOvertakesAStandingCarInTheFreeLane) {
    Network n(Straight_World());
    ASSERT_EQ(n.city.failure, "");
    Random_Seed(5);
    // A car standing in the inner eastbound lane 50 m ahead of a wanderer in the same lane.
    auto standing = n.Car(80, 98);
    auto wanderer = n.Car(30, 98);
    wanderer->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    std::string trace;
    float passed_at = -1, nearest = 1e9f, lane_when_passing = 0;
    n.Run(9, {standing.get(), wanderer.get()}, [&](float t) {
        const DPoint2& p = wanderer->lamer.position;
        nearest = std::min(nearest, Distance_Between(p, standing->lamer.position));
        if (passed_at < 0 && p.x > standing->lamer.position.x) {
            passed_at = t;
            lane_when_passing = p.y;
        }
        Trace_Line(trace, t, "wanderer", *wanderer);
    });
    // It went by in the outer lane (y = 92 to 96, its centre at 94) clear of the standing car,
    // and stayed there.
    ASSERT_GT(passed_at, 0.0f);
    EXPECT_GT(lane_when_passing, 92.0f + 0.9f);
    EXPECT_LT(lane_when_passing, 96.0f);
    EXPECT_GT(nearest, 3.5f);
    EXPECT_EQ(wanderer->driver.Lane(), -2);
    EXPECT_EQ(standing->lamer.position.x, 80.0f);
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "car_ai_overtake_trace.txt"), trace);
}

TEST(CarAILanes, AnOvertakeWaitsWhileTheFreeLaneIsTakenBesideTheCar) {
    Network n(Straight_World());
    ASSERT_EQ(n.city.failure, "");
    // The standing car ahead, and a third car standing in the outer lane beside the wanderer's
    // way: the lane is not free, so the wanderer stays behind in its lane.
    auto standing = n.Car(80, 98);
    auto beside = n.Car(72, 94);
    auto wanderer = n.Car(30, 98);
    wanderer->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    n.Run(12, {standing.get(), beside.get(), wanderer.get()}, [&](float) {});
    EXPECT_EQ(wanderer->driver.Lane(), -1);
    EXPECT_LT(wanderer->lamer.position.x, 80.0f - 4.4f);
    EXPECT_TRUE(wanderer->lamer.Standing());
    // The standing car is off the road graph: it blocks the way; the lanes ahead still leave
    // room for a change of one lane.
    EXPECT_EQ(wanderer->driver.obstacle, OBSTACLE_LOOSE);
    const std::vector<std::string> report = Car_AI_Threat_Report(*wanderer);
    ASSERT_GE(report.size(), 7u);
    EXPECT_EQ(report[1], "Something blocks the way");
    EXPECT_EQ(report[5], "Current lane -1 ");
    EXPECT_NE(report[6], "Change lane limit -1 ");
}

TEST(CarAILanes, BeforeTheJunctionTheCarChangesIntoTheLaneThatTurns) {
    Network n(false, true);
    ASSERT_EQ(n.city.failure, "");
    Random_Seed(3);
    // Southbound in R1's inner lane (x = 98), to R0 eastbound: only the outer lane (x = 94)
    // turns into R0. The car drives in its lane first and changes on the way.
    auto car = n.Car(98, 185);
    ASSERT_TRUE(car->DriveToPoint({150, 98}, 0, &n.World()));
    std::string trace;
    float inner_until = -1, x_at_junction = 0;
    n.Run(25, {car.get()}, [&](float t) {
        if (car->lamer.position.y > 111 && std::fabs(car->lamer.position.x - 98) < 0.3f)
            inner_until = car->lamer.position.y;
        if (std::fabs(car->lamer.position.y - 111) < 0.5f)
            x_at_junction = car->lamer.position.x;
        Trace_Line(trace, t, "car", *car);
    });
    // It kept its lane for a while (not one diagonal over the whole road) and reached the
    // junction in the outer lane.
    EXPECT_LT(inner_until, 178.0f);
    EXPECT_GT(inner_until, 120.0f);
    EXPECT_NEAR(x_at_junction, 94.0f, 1.0f);
    EXPECT_EQ(car->mode, StandingIdle);
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "car_ai_lane_change_trace.txt"),
                             trace);
}

// The violation bits from the pose of a car on R0 of the crossroad network (eastbound lane
// south of the centre line, y from 96 to 100).
TEST(CarAILanes, TheViolationBitsFollowThePose) {
    Network n(false);
    ASSERT_EQ(n.city.failure, "");
    const float r30 = 0.5235988f;
    const struct {
        const char* what;
        float x, y, angle;
        uint32_t bits;
    } cases[] = {
        {"in its lane, its way", 150, 98, 0, 0},
        {"in its lane, against the traffic", 150, 98, 3.14159f, VIOLATION_AGAINST_TRAFFIC},
        {"in its lane, 90 degrees off", 150, 98, -1.5708f, VIOLATION_AGAINST_TRAFFIC},
        {"30 degrees off, within the road", 150, 98, -r30, 0},
        {"across the centre line", 150, 99.9f, 0, VIOLATION_AGAINST_TRAFFIC},
        {"the front over the kerb", 150, 96.6f, -r30, VIOLATION_OFF_ROAD},
    };
    for (const auto& c : cases) {
        auto car = n.Car(c.x, c.y);
        car->lamer.heading = DPoint2(std::cos(c.angle), std::sin(c.angle));
        EXPECT_EQ(car->driver.CheckViolations(), c.bits != 0) << c.what;
        EXPECT_EQ(car->driver.violations, c.bits) << c.what;
    }
}

TEST(CarAILanes, ACarGoingOnPastARedLightRunsIt) {
    Network n(true);
    ASSERT_EQ(n.city.failure, "");
    // Southbound on R1 (red for the first 10 s), its front already past the lamp at y = 113.
    auto car = n.Car(98, 140);
    car->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    car->Update(0.05f);
    ASSERT_EQ(car->phase, OnRoute);
    EXPECT_EQ(car->driver.violations & VIOLATION_RUNS_LIGHT, 0u);
    car->lamer.SetPose({98, 112}, {0, -1});
    car->lamer.speed = 8;
    car->Update(0.05f);
    EXPECT_NE(car->driver.violations & VIOLATION_RUNS_LIGHT, 0u);
}

// Kinds 1 (bay), 2 (inclined) and 3 (erroneous) park at the kerb as the roadside kind does,
// keep their kind while parked, and pull out on Unpark.
TEST(CarAILanes, EveryParkingKindEndsParkedAndUnparks) {
    Network n(false);
    for (int32_t kind : {1, 2, 3}) {
        auto car = n.Car(150, 98); // eastbound on R0's forward lane
        Recording_Behaviour driver;
        car->behaviour = &driver;
        car->Post_Command(CMD_Park, std::make_unique<ParkArgs>(kind));
        n.Run(20, {car.get()}, [](float) {});
        EXPECT_EQ(car->mode, Parked) << kind;
        EXPECT_EQ(car->driver.parking_kind, kind);
        EXPECT_LT(car->lamer.position.y, 97.5f) << kind;
        car->Post_Command(CMD_Unpark);
        n.Run(20, {car.get()}, [](float) {});
        EXPECT_EQ(car->mode, StandingIdle) << kind;
        EXPECT_EQ(driver.log, "parked unparked ") << kind;
    }
}

} // namespace

namespace {

using namespace car_ai_test;

constexpr uint32_t OUTER_EASTBOUND = 1u << 14; // the lane bit of R0's forward lane 1

// Two cars parking on the same road at once: the first reserves its gap in the outermost lane
// (its length + 2 m from the gap's near end), the second sees that reservation as taken and
// reserves the next gap; each reservation is released once its car parks, and a third car,
// coming later, parks beyond the places the two parked cars hold.
TEST(CarAILanes, ASecondParkerReservesTheGapBeyondTheFirstOnesReservation) {
    Network n(Straight_World());
    ASSERT_EQ(n.city.failure, "");
    auto first = n.Car(100, 98);  // inner eastbound lane
    auto second = n.Car(103, 94); // outer eastbound lane, 3 m further on
    for (CCarAI* c : {first.get(), second.get()})
        c->Post_Command(CMD_Park, std::make_unique<ParkArgs>(0));
    n.Run(0.05f, {first.get(), second.get()}, [](float) {});
    const DRoadUser& r1 = *first->driver.reservation;
    const DRoadUser& r2 = *second->driver.reservation;
    ASSERT_TRUE(r1.Linked());
    ASSERT_TRUE(r2.Linked());
    RoadSection* road = r1.element;
    EXPECT_EQ(r2.element, road);
    EXPECT_EQ(road->occupants.Count(), 2);
    // R0's along is x - 10; the cars are 4.4 m long.
    EXPECT_EQ(r1.lanes, OUTER_EASTBOUND);
    EXPECT_NEAR(r1.rear, 98.8f, 0.2f);
    EXPECT_NEAR(r1.front - r1.rear, 6.4f, 1e-3f);
    EXPECT_EQ(r2.lanes, OUTER_EASTBOUND);
    EXPECT_NEAR(r2.rear, r1.front + 0.1f, 1e-3f);
    EXPECT_NEAR(r2.front - r2.rear, 6.4f, 1e-3f);
    n.Run(25, {first.get(), second.get()}, [](float) {});
    ASSERT_EQ(first->mode, Parked);
    ASSERT_EQ(second->mode, Parked);
    EXPECT_FALSE(r1.Linked());
    EXPECT_FALSE(r2.Linked());
    EXPECT_EQ(road->occupants.Count(), 0);
    // Bumper to bumper at least 0.1 m apart.
    EXPECT_GT(second->lamer.position.x - first->lamer.position.x, 4.4f + 0.1f);
    EXPECT_LT(first->lamer.position.y, 96.0f); // in the outermost lane, at its kerb
    EXPECT_LT(second->lamer.position.y, 96.0f);

    auto third = n.Car(100, 98);
    third->Post_Command(CMD_Park, std::make_unique<ParkArgs>(0));
    n.Run(30, {first.get(), second.get(), third.get()}, [](float) {});
    ASSERT_EQ(third->mode, Parked);
    EXPECT_GT(third->lamer.position.x - second->lamer.position.x, 4.4f + 0.1f);
}

// A car driving to its reserved gap finds it taken by a car that stopped in it: it searches
// again from where it is and parks beyond; with no room left before the road's end the
// parking fails, its reservation released before the driver hears of it.
TEST(CarAILanes, AGapTakenOnTheWayIsSearchedAgainOrTheParkingFails) {
    struct Case {
        float standing_x; // a car stopping at the kerb after the search
        int32_t mode;
        std::string log;
    };
    const Case cases[] = {
        {278, Parked, "parked "},
        {281, StandingIdle, "parking-failed "}, // the next gap would reach past the road's end
    };
    for (const Case& c : cases) {
        Network n(Straight_World());
        auto car = n.Car(265, 98); // eastbound, 25 m before R0's end at x = 290
        struct Failure_Check : Recording_Behaviour {
            const CCarAI* car = nullptr;
            bool released_before = false;
            void OnCarParkingFailed() override {
                released_before = !car->driver.reservation->Linked();
                Recording_Behaviour::OnCarParkingFailed();
            }
        } driver;
        driver.car = car.get();
        car->behaviour = &driver;
        car->Post_Command(CMD_Park, std::make_unique<ParkArgs>(0));
        n.Run(0.05f, {car.get()}, [](float) {});
        const DRoadUser& r = *car->driver.reservation;
        ASSERT_TRUE(r.Linked());
        const float first_front = r.front + 10; // as x
        auto standing = n.Car(c.standing_x, 94);
        n.Run(25, {car.get()}, [](float) {});
        EXPECT_EQ(car->mode, c.mode) << c.log;
        EXPECT_EQ(driver.log, c.log);
        EXPECT_FALSE(r.Linked());
        if (c.mode == Parked) {
            EXPECT_GT(car->lamer.position.x, c.standing_x + 4.4f);
            EXPECT_GT(car->lamer.position.x, first_front);
        } else {
            EXPECT_TRUE(driver.released_before);
        }
    }
}

// Leaving Parking (another command, going idle) or the car's end releases the reservation.
TEST(CarAILanes, LeavingParkingReleasesTheReservation) {
    Network n(Straight_World());
    auto car = n.Car(100, 98);
    car->Post_Command(CMD_Park, std::make_unique<ParkArgs>(0));
    n.Run(0.05f, {car.get()}, [](float) {});
    ASSERT_TRUE(car->driver.reservation->Linked());
    RoadSection* road = car->driver.reservation->element;
    car->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
    n.Run(0.05f, {car.get()}, [](float) {});
    EXPECT_EQ(car->mode, Wandering);
    EXPECT_FALSE(car->driver.reservation->Linked());
    EXPECT_EQ(road->occupants.Count(), 0);

    car->GoIdle();
    car->Post_Command(CMD_Park, std::make_unique<ParkArgs>(0));
    n.Run(0.05f, {car.get()}, [](float) {});
    ASSERT_TRUE(car->driver.reservation->Linked());
    car->GoIdle();
    EXPECT_FALSE(car->driver.reservation->Linked());

    car->Post_Command(CMD_Park, std::make_unique<ParkArgs>(0));
    n.Run(0.05f, {car.get()}, [](float) {});
    ASSERT_EQ(road->occupants.Count(), 1);
    car.reset();
    EXPECT_EQ(road->occupants.Count(), 0);
}

// The people on foot the cars of a test see (in place of the game's humans).
std::vector<Car_AI_Pedestrian> Test_People;
void Test_People_Source(const CCarAI&, float x0, float y0, float x1, float y1,
                        std::vector<Car_AI_Pedestrian>& out) {
    for (const Car_AI_Pedestrian& p : Test_People)
        if (p.position.x >= x0 && p.position.x <= x1 && p.position.y >= y0 && p.position.y <= y1)
            out.push_back(p);
}

// A wanderer in the inner eastbound lane (y 98) meets people standing 50 m ahead: with both
// eastbound lanes taken it stops short of them and honks; with the inner one taken it goes by
// in the outer lane; people beside its way (the other way's lanes, off the road) leave it
// going at its pace.
TEST(CarAILanes, PeopleOnFootInTheWayStopTheCarOrItGoesByInTheFreeLane) {
    struct Case {
        const char* what;
        std::vector<DPoint2> people;
        bool stops;
        int lane_after; // the lane it is in at the end (1-based, - forward)
    } cases[] = {
        {"both lanes taken", {{80, 98}, {80, 94}}, true, -1},
        {"the inner lane taken", {{80, 98}}, false, -2},
        {"beside the way", {{80, 101}, {80, 90}}, false, -1},
    };
    const Car_AI_Pedestrian_Source kept = Car_AI_Pedestrians();
    Car_AI_Pedestrians() = Test_People_Source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Test_People.clear();
        for (const DPoint2& p : c.people)
            Test_People.push_back({p, 0.4f});
        Network n(Straight_World());
        ASSERT_EQ(n.city.failure, "");
        Random_Seed(5);
        auto wanderer = n.Car(30, 98);
        wanderer->Post_Command(CMD_Wander, std::make_unique<WanderArgs>());
        float nearest = 1e9f, passed_at = -1;
        n.Run(12, {wanderer.get()}, [&](float t) {
            for (const DPoint2& p : c.people)
                nearest = std::min(nearest, Distance_Between(wanderer->lamer.position, p));
            if (passed_at < 0 && wanderer->lamer.position.x > 80)
                passed_at = t;
        });
        if (c.stops) {
            EXPECT_LT(passed_at, 0.0f);
            EXPECT_TRUE(wanderer->lamer.Standing());
            // Its front stands clear of the people by more than a metre.
            EXPECT_LT(wanderer->lamer.position.x + wanderer->front, 80.0f - 0.4f - 1.0f);
            EXPECT_EQ(wanderer->driver.obstacle, OBSTACLE_AHEAD);
            EXPECT_TRUE(wanderer->driver.person_ahead);
            EXPECT_EQ(wanderer->driver.ahead_threat, nullptr);
            EXPECT_TRUE(wanderer->flags & CAR_AI_HONK_SCHEDULED);
        } else {
            EXPECT_GT(passed_at, 0.0f);
            // The body passed clear of every person (half its width, a person's radius and
            // some room).
            EXPECT_GT(nearest, 0.9f + 0.4f + 0.2f);
            EXPECT_FALSE(wanderer->driver.person_ahead);
        }
        EXPECT_EQ(wanderer->driver.Lane(), c.lane_after);
    }
    Car_AI_Pedestrians() = kept;
    Test_People.clear();
}

} // namespace
