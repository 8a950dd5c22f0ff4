// The driving state against a recording car AI: an everyday trip, failed parking and
// wandering, a delivery of reinforcements, the car in the air, and its saved block.
#include "behaviour_fixture.h"

#include "behaviour/npc_controller.h"
#include "core/file.h"
#include "sys/random.h"

#include <gtest/gtest.h>

namespace {

// Runs a driver and logs each change of its activity with the car AI's lines.
struct Driver {
    Driver() : b(body, NPC_TYPE_NEUTRAL) {
        body.car_ai.home.location = 0;
        body.car_ai.home.has_section = true;
        body.car_ai.home.road_key = 5;
        body.car_ai.home.index = 3;
        b.Update(0); // the first update, on foot
        body.in_car = true;
        b.activity = 11; // entering the car
        last = 11;
    }
    void Note() {
        if (b.activity != last) {
            log += "activity " + std::to_string(b.activity) + " " + ActivityName(b.activity) + "\n";
            last = b.activity;
        }
        for (; lines < body.car_ai.log.size(); ++lines)
            log += body.car_ai.log[lines] + "\n";
    }
    void Frames(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f) {
            b.Update(1.0f);
            Note();
        }
    }
    void Event(Npc_Slot slot) {
        b.OnCarEvent(slot);
        Note();
    }
    Test_Body body;
    NpcBehaviour b;
    std::string log;
    int last = 0;
    size_t lines = 0;
};

TEST(Driving, EverydayTripFromAParkedCar) {
    Random_Seed(4);
    Driver d;
    d.body.car_ai.mode = CAR_MODE_PARKED;
    d.Frames(1);
    d.Event(SLOT_CAR_UNPARKED);
    d.Frames(31); // wanders 20 to 30 s
    d.Event(SLOT_CAR_ARRIVED);
    d.Event(SLOT_CAR_PARKED);
    EXPECT_EQ(d.log, R"(activity 19 unparking
command 1
activity 20 driving
command 2
activity 21 driving home
command 3 to section 3
activity 22 parking
command 6
activity 25 quitting car
leave car
)");
    EXPECT_FALSE(d.b.flags & BF_HOME_LOCATED); // cleared on arrival at home
}

TEST(Driving, FailedParkingAndWandering) {
    Driver d;
    d.body.car_ai.mode = CAR_MODE_STANDING;
    d.Frames(1); // a standing car wanders at once
    d.Event(SLOT_CAR_WANDER_FAILED);
    d.Event(SLOT_CAR_PARKING_FAILED);
    d.Event(SLOT_CAR_WANDER_FAILED);
    d.Event(SLOT_CAR_NEXT_ROAD);
    d.body.can_leave = false;
    d.Event(SLOT_CAR_PARKED);
    EXPECT_EQ(d.log, R"(activity 20 driving
command 2
activity 22 parking
command 6
activity 23 looking for parking
command 2 reporting roads
command 2 reporting roads
activity 22 parking
command 6
activity 11 entering car
leave car
)");
    EXPECT_FALSE(d.b.flags & BF_HOME_LOCATED);
}

TEST(Driving, RouteHomeFailsAndTheCarInTheAir) {
    Driver d;
    d.body.car_ai.home.has_section = false;
    d.Frames(1);
    d.b.activity_time = 40;
    d.b.OnCarAirborne();
    d.Frames(1);       // nothing while flying
    d.b.OnCarLanded(); // the wander is issued again
    d.Note();
    d.Frames(1); // no home section: parks where it is
    EXPECT_EQ(d.log, R"(activity 20 driving
command 2
command 2
activity 22 parking
command 6
)");
}

TEST(Driving, DeliveryOfReinforcements) {
    Driver d;
    d.b.activity = 0;
    d.last = 0;
    d.b.StartCarChase(5, 100, 0);
    EXPECT_TRUE(d.b.flags & BF_IGNORE_IN_CAR);
    d.Note();
    d.Frames(1);
    // The player comes into view within 50 units before the point is reached.
    d.body.values.values[HV_VIEW_DISTANCE] = 60;
    d.body.Add(1, Player_At(40));
    d.body.first_frame = true;
    d.Frames(1);
    d.Event(SLOT_CAR_BRAKED);
    d.Frames(1);
    d.body.car_ai.passengers_out = true;
    d.Frames(1);
    EXPECT_EQ(d.log, R"(emergency on
pursuit_start
activity 26 delivering reinforcement
command 4 to 100,0 chase 5
activity 24 braking
command 7
activity 27 delivering reinforcement
emergency off
begin unloading
activity 25 quitting car
end unloading
reinforcement
pursuit_end
leave car
)");
    EXPECT_TRUE(d.b.flags & 0x100000);
}

TEST(Driving, DeliveryBrakesNearThePointAndAfterTheWait) {
    Driver d;
    d.b.activity = 0;
    d.b.StartCarChase(2, 10, 0);
    d.body.car_ai.position = Vector3D(-14, 0, 0); // 24 units from the point
    d.Frames(1);
    d.Frames(1);
    EXPECT_EQ(d.b.activity, 24);
    d.Event(SLOT_CAR_BRAKED);
    d.Frames(21); // nobody gets out: the driver follows after 20 s
    EXPECT_EQ(d.b.activity, 25);
}

TEST(Driving, SavedBlockRoundTrip) {
    auto* body = new Test_Body;
    body->in_car = true;
    body->car_ai.home.location = 7;
    body->car_ai.home.has_section = true;
    body->car_ai.home.road_key = 2;
    body->car_ai.home.index = 9;
    body->car_ai.home.direction = -1;
    NpcController c(std::unique_ptr<Behaviour_Body>(body), NPC_TYPE_COP);
    auto& b = static_cast<NpcBehaviour&>(*c.Behaviour());
    b.Update(0);
    b.activity = 11;
    b.StartCarChase(4, 1.5f, -2.5f);
    b.Update(0.1f);
    std::vector<uint8_t> bytes;
    {
        FileClass f("driver", bytes);
        c.Save(f);
    }
    NpcController d(std::make_unique<Test_Body>(), -1);
    FileClass in("driver", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
    d.Load(in);
    std::vector<uint8_t> again;
    {
        FileClass f("driver", again);
        d.Save(f);
    }
    EXPECT_EQ(again, bytes);
    // The block (before the fleeing block of 13 bytes): world 7, section key 2 index 9, direction
    // -1, chase 4 at (1.5, -2.5).
    const uint8_t block[] = {1,    7,    0, 0, 0, 1, 2, 0, 0,    0,    9, 0, 0,    0,    0xff, 0xff,
                             0xff, 0xff, 4, 0, 0, 0, 0, 0, 0xc0, 0x3f, 0, 0, 0x20, 0xc0, 0xa2};
    ASSERT_GE(bytes.size(), sizeof block + 1 + 13);
    EXPECT_TRUE(std::equal(std::begin(block), std::end(block),
                           bytes.end() - 1 - 13 - std::ptrdiff_t(sizeof block)));
}

} // namespace
