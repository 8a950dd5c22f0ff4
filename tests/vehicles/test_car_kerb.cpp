// Cars at a kerb: a road at height 0 whose pavement (y from KERB_Y on) stands on a two-sided
// kerb face, as along the avenue of the demo city. A wheel that meets the face is lifted onto
// it (the lift clears the kerb's top by a little and is at most 0.15); the ground under the
// wheels lifts nothing; and a car stopped against the kerb at any angle answers the accelerator
// and the reverse pedal.
#include "physics/contacts.h"
#include "platform/input_action_table.h"
#include "space/volume_query.h"
#include "test_car_doors_fixture.h"

#include <cmath>

namespace {

using namespace cartest;

constexpr float KERB_Y = 40;

class Kerb_World : public Car_Doors_World {
  public:
    void SetUp() override {
        // The kerb and the pavement behind it come before the road the fixture lays.
        block.polygons.Add_Polygon(
            {{0, KERB_Y, 0}, {64, KERB_Y, 0}, {64, KERB_Y, kerb}, {0, KERB_Y, kerb}}, 0x8);
        block.polygons.Add_Polygon(
            {{0, KERB_Y, kerb}, {64, KERB_Y, kerb}, {64, 64, kerb}, {0, 64, kerb}});
        Car_Doors_World::SetUp();
        Install_Car_Class(); // the driven car's five sub-steps
    }
    // A car with an engine heading `yaw`, standing at rest on the floor below `at`.
    CarEntity* Standing_Car(const Vector3D& at, float yaw, writers::Car_Fixture fixture = {}) {
        fixture.engine_hit_points = 100000; // kerbs do not end this engine
        fixture.coasting_friction = 0.8f;   // the demo's tyres
        CarEntity* car = Scripted_Car(at, yaw, fixture);
        if (car)
            car->DropToFloor(3.0f, 0, true, false);
        return car;
    }
    // The rigid step's state of one attempt of the car from where it stands to `to`, with the
    // step's candidates (the kerb and the road around the car); the list is the caller's.
    HitList* Attempt(CarEntity& car, const Vector3D& to) {
        car.AllocPhysicsState();
        car.physics_state->contact_fraction = 1.1f;
        car.physics_state->other = nullptr;
        Rigid_Step().candidate_orientation = car.fields.orientation;
        Physics_Step().candidate_position = to;
        const Vector3D reach(4, 4, 2);
        const Box3D box{car.fields.position - reach, car.fields.position + reach};
        return WorldCollision::Query_Volume(world.get(), &car, &box, nullptr,
                                            VQ_POLYGONS | VQ_STATE_FILTER);
    }
    float kerb = 0.15f;
};
// The kerb of a raised platform: higher than the lift reaches.
class Tall_Kerb_World : public Kerb_World {
  protected:
    Tall_Kerb_World() { kerb = 0.4f; }
};

// The fixture car with wheels of little travel: their collision points ride low, the middle
// of the suspension 1.5 x travel above the road (0.09).
writers::Car_Fixture Low_Car() {
    writers::Car_Fixture car;
    car.key0_reach = 0.006f; // travel 0.06
    return car;
}

// Heading north, the front wheels' middle points 2 cm before the kerb's face, moving 0.1 on:
// the lift the wheels' collisions give the car.
float Lift_At_The_Kerb(Kerb_World& world) {
    const float front = Low_Car().wheelbase_front;
    CarEntity* car = world.Standing_Car({30, KERB_Y - front - 0.02f, 0.5f}, 1.5707963f, Low_Car());
    EXPECT_NE(car, nullptr);
    if (!car)
        return -1;
    const CarWheel& w = car->wheels[0];
    Vector3D middle = w.attach_point + w.suspension * 0.5f;
    middle.Rotate(car->fields.orientation);
    EXPECT_NEAR(car->fields.position.z + middle.z, 0.09f, 0.01f);
    const Vector3D at = car->fields.position;
    HitList* list = world.Attempt(*car, at + Vector3D(0, 0.1f, 0));
    car->Physics_Flags() &= ~CAR_PHYSICS_WHEEL_COLLISION;
    car->Wheel_Collisions(Physics_Step().candidate_position, list);
    HitList::Release(list);
    EXPECT_TRUE(car->Physics_Flags() & CAR_PHYSICS_WHEEL_COLLISION);
    const float lift = car->fields.position.z - at.z;
    EXPECT_NEAR(Physics_Step().candidate_position.z - at.z, lift, 1e-5f) << "the candidate too";
    // The contact normal leans toward the car's up axis: the impulse pushes the car up.
    EXPECT_GT(car->physics_state->contact_normal.z, 0.9f);
    Delete_Execute(car);
    return lift;
}

TEST_F(Kerb_World, a_wheel_that_meets_the_kerbs_face_lifts_the_car_to_clear_its_top) {
    EXPECT_NEAR(Lift_At_The_Kerb(*this), 0.15f - 0.09f + KERB_LIFT_CLEARANCE, 0.005f);
}

TEST_F(Tall_Kerb_World, the_lift_at_a_tall_kerb_stops_at_its_limit) {
    EXPECT_NEAR(Lift_At_The_Kerb(*this), KERB_LIFT_LIMIT, 1e-5f);
}

TEST_F(Kerb_World, a_wheel_that_comes_down_on_the_road_lifts_nothing) {
    CarEntity* car = Standing_Car({30, KERB_Y - 10, 0.5f}, 0, Low_Car());
    ASSERT_NE(car, nullptr);
    const Vector3D at = car->fields.position;
    // Falling fast enough for the middle points (0.09 above the road) to reach it.
    HitList* list = Attempt(*car, at - Vector3D(0, 0, 0.2f));
    car->Wheel_Collisions(Physics_Step().candidate_position, list);
    HitList::Release(list);
    EXPECT_TRUE(car->Physics_Flags() & CAR_PHYSICS_WHEEL_COLLISION) << "the road is met";
    EXPECT_EQ(car->fields.position.z, at.z);
    EXPECT_EQ(Physics_Step().candidate_position.z, at.z - 0.2f);
}

// The car of the demo, stopped with its nose or its side against the kerb (as against the
// avenue's north kerb), drives on and backs off: 3 s of the accelerator and then 3 s of the
// reverse pedal each take it well away.
TEST_F(Kerb_World, a_car_stopped_against_the_kerb_answers_forward_and_reverse) {
    struct Case {
        float yaw;    // 0: along the kerb, 1.57: straight at it
        float offset; // of the car's middle before the kerb's face
    } cases[] = {{0.0f, 1.0f}, {0.3f, 1.4f}, {0.8f, 1.9f}, {1.5707963f, 2.05f}, {2.3f, 1.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        CarEntity* car = Standing_Car({30, KERB_Y - c.offset, 0.5f}, c.yaw);
        ASSERT_NE(car, nullptr);
        car->Take_Driver_Seat();
        for (uint32_t pedal : {input_action::CAR_FORWARD, input_action::CAR_BACK}) {
            const Vector3D at = car->fields.position;
            Send_Action(*car, pedal, true);
            for (int i = 0; i < 180; ++i)
                car->Execute(FRAME);
            Send_Action(*car, pedal, false);
            EXPECT_GT((car->fields.position - at).Length(), 5.0f) << pedal;
            car->Return_To_Start();
            car->DropToFloor(3.0f, 0, true, false);
            for (int i = 0; i < 30; ++i)
                car->Execute(FRAME);
        }
        Delete_Execute(car);
    }
}

} // namespace
