// The driven car's keys and the camera: taking the wheel tells every object (the game camera
// follows the car from then on), the developer keys park the car, turn it and push it, and the
// Delete key puts the car back at its start with the camera straight behind it.
#include "camera/camera.h"
#include "core/settings.h"
#include "test_car_doors_fixture.h"

#include <cmath>

namespace {

using namespace cartest;

constexpr uint32_t KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39, KEY_INSERT = 45, KEY_DELETE = 46;

bool alt_down = false;

class Car_Keys : public Car_Doors_World {
  protected:
    void SetUp() override {
        Car_Doors_World::SetUp();
        alt_down = false;
        Car_Services().alt_held = [] { return alt_down; };
        kept[0] = Settings().DebugKeys;
        kept[1] = Settings().DebugAllowed;
    }
    void TearDown() override {
        Settings().DebugKeys = kept[0];
        Settings().DebugAllowed = kept[1];
        Car_Doors_World::TearDown();
    }
    // A car the player drives, standing at `at` heading +x.
    CarEntity* Driven_Car(const Vector3D& at) {
        CarEntity* car = Scripted_Car(at, 0, With_Engine());
        if (car)
            car->Take_Driver_Seat();
        return car;
    }
    // The game's camera, as the game object makes it: inactive, without a target.
    CCamera* Start_Up_Camera() {
        auto* camera = new CCamera;
        camera->active = 0;
        return camera;
    }
    uint8_t kept[2] = {0, 0};
};

TEST_F(Car_Keys, taking_the_wheel_tells_the_camera_which_follows_the_car_from_behind) {
    CCamera* camera = Start_Up_Camera();
    CarEntity* copy = Scripted_Car({40, ROAD_Y + 10, 0.6f});
    ASSERT_NE(copy, nullptr);
    copy->fields.flags &= ~ENTITY_OWNED_HERE; // another player's car: it tells nobody
    copy->Take_Driver_Seat();
    EXPECT_FALSE(camera->active);
    EXPECT_EQ(camera->Target(), nullptr);

    CarEntity* car = Driven_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(camera->active);
    EXPECT_EQ(camera->Target(), car);
    EXPECT_EQ(camera->group, CAMERA_GROUP_VEHICLE);
    // Straight behind the car (it heads +x) at the mode's distance, above it.
    const Vector3D at = camera->flight.Position();
    EXPECT_NEAR(at.x, 40 - camera->Mode().distance, 0.01f);
    EXPECT_NEAR(at.y, ROAD_Y, 0.01f);
    EXPECT_GT(at.z, car->fields.position.z);
}

TEST_F(Car_Keys, the_insert_key_parks_the_car_on_the_floor_below_it_where_the_keys_allow_it) {
    struct Case {
        uint8_t debug_keys, allowed;
        bool parks;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.debug_keys) * 10 + int(c.allowed));
        Settings().DebugKeys = c.debug_keys;
        Settings().DebugAllowed = c.allowed;
        // Lifted 1.2 above where it stands at rest, rolling and turning, the engine running.
        CarEntity* car = Driven_Car({40, ROAD_Y, 0.0f});
        ASSERT_NE(car, nullptr);
        car->DropToFloor(3.0f, 0, true, false);
        const float rest_z = car->fields.position.z;
        car->fields.position.z += 1.2f;
        car->fields.velocity = Vector3D(3, 0, -1);
        car->fields.angular_velocity = Vector3D(0, 0, 0.5f);
        ASSERT_TRUE(car->Start_Engine());
        car->Set_Lock(1, 3, 2);
        car->Physics_Flags() &= ~PHYSICS_SKIP_FORCES;
        car->state &= ~CAR_FIRST_FRAME;
        Send_Key(*car, KEY_INSERT);
        EXPECT_EQ(std::fabs(car->fields.position.z - rest_z) < 0.01f, c.parks)
            << car->fields.position.z;
        EXPECT_EQ(car->fields.velocity.Length() == 0, c.parks);
        EXPECT_EQ(car->fields.angular_velocity.Length() == 0, c.parks);
        EXPECT_EQ((car->Physics_Flags() & PHYSICS_SKIP_FORCES) != 0, c.parks);
        EXPECT_EQ((car->state & CAR_ENGINE_RUNNING) == 0, c.parks);
        // Parking draws no new lock: the car's first frame has passed.
        EXPECT_FALSE(car->state & CAR_FIRST_FRAME);
        EXPECT_EQ(car->Lock_Level(), 3);
        Delete_Execute(car);
    }
}

TEST_F(Car_Keys, alt_and_the_arrows_turn_and_push_the_driven_car) {
    CarEntity* car = Driven_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    const Vector3D at = car->fields.position;
    const auto yaw = [car] {
        const Vector3D x = car->fields.orientation.Column(0);
        return std::atan2(x.y, x.x);
    };
    // Without Alt the arrows turn nothing here (they steer as actions).
    Send_Key(*car, KEY_LEFT);
    EXPECT_NEAR(yaw(), 0, 1e-6f);

    alt_down = true;
    struct Case {
        uint32_t key;
        float yaw_after;
    } turns[] = {{KEY_LEFT, 0.1f}, {KEY_LEFT, 0.2f}, {KEY_RIGHT, 0.1f}};
    for (const Case& c : turns) {
        car->fields.flags &= ~ENTITY_MOVED;
        car->steer_left = car->steer_right = 1;
        EXPECT_TRUE(Send_Key(*car, c.key));
        EXPECT_NEAR(yaw(), c.yaw_after, 1e-5f);
        EXPECT_TRUE(car->fields.flags & ENTITY_MOVED);
        EXPECT_EQ(car->fields.position, at) << "the car turns where it stands";
        EXPECT_EQ(car->steer_left, 1.0f) << "a press leaves the steering";
        EXPECT_TRUE(Send_Key(*car, c.key | INPUT_RELEASE_BIT));
        EXPECT_EQ(car->steer_left + car->steer_right, 0.0f) << "the release lets it go";
        EXPECT_NEAR(yaw(), c.yaw_after, 1e-5f);
    }
    EXPECT_NEAR(car->fields.orientation.Column(2).z, 1.0f, 1e-5f) << "about the vertical";

    car->Physics_Flags() &= ~PHYSICS_FORWARD_KICK;
    car->accelerator = 1;
    EXPECT_TRUE(Send_Key(*car, KEY_UP));
    EXPECT_TRUE(car->Physics_Flags() & PHYSICS_FORWARD_KICK);
    EXPECT_EQ(car->accelerator, 1.0f);
    EXPECT_TRUE(Send_Key(*car, KEY_UP | INPUT_RELEASE_BIT));
    EXPECT_EQ(car->accelerator, 0.0f);
    // The push reaches the body in its next step: forward along the car's axis (Up held as
    // the accelerator, as the key's action gives it).
    car->accelerator = 1;
    car->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_SKIP_FORCES);
    car->Execute(FRAME);
    const Vector3D forward = car->fields.orientation.Column(0);
    EXPECT_GT(car->fields.velocity.Dot(forward), 5.0f);
    EXPECT_FALSE(car->Physics_Flags() & PHYSICS_FORWARD_KICK);
}

TEST_F(Car_Keys, delete_puts_the_car_back_at_its_start_and_the_camera_straight_behind_it) {
    CCamera* camera = Start_Up_Camera();
    CarEntity* car = Driven_Car({40, ROAD_Y, 0.6f});
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(camera->Target(), car);
    // The car has gone elsewhere, the camera somewhere beside it.
    const Matrix3D turned = Matrix3D::Rotation_Z(1.0f);
    const Vector3D away(70, ROAD_Y + 5, 0.6f);
    car->SetTransform(&away, &turned);
    car->fields.velocity = Vector3D(5, 0, 0);
    camera->flight.Set_Position(Vector3D(80, ROAD_Y + 20, 9));
    camera->flight.reset_glide = 0;

    EXPECT_TRUE(Send_Key(*car, KEY_DELETE));
    EXPECT_EQ(car->fields.position, Vector3D(40, ROAD_Y, 0.6f));
    EXPECT_EQ(car->fields.velocity.Length(), 0.0f);
    EXPECT_NEAR(car->fields.orientation.Column(0).x, 1.0f, 1e-5f);
    EXPECT_FALSE(car->state & CAR_ENGINE_RUNNING);
    EXPECT_TRUE(camera->flight.reset_glide);
    const Vector3D at = camera->flight.Position();
    EXPECT_NEAR(at.x, 40 - camera->Mode().distance, 0.01f);
    EXPECT_NEAR(at.y, ROAD_Y, 0.01f);
}

} // namespace
