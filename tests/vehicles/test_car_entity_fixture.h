// Shared set-up of the car entity tests: the physical car tests' road, a camera whose position
// the tests move, and car entities made from the car writer's fixture model.
#pragma once

#include "test_physical_car_fixture.h"
#include "vehicles/car_entity.h"

namespace cartest {

// The camera position the cars measure their physics level against.
inline Vector3D& Test_Camera() {
    static Vector3D camera;
    return camera;
}
inline bool Test_Camera_Position(Vector3D& out) {
    out = Test_Camera();
    return true;
}

class Car_Entity_World : public Car_World {
  protected:
    void SetUp() override {
        Car_World::SetUp();
        kept_services = Car_Services();
        Car_Services() = Car_Entity_Services{};
        Car_Services().camera_position = Test_Camera_Position;
    }
    void TearDown() override {
        Car_World::TearDown();
        Car_Services() = kept_services;
    }
    // A car entity standing at `at` (heading `yaw` about z) with the camera beside it; the
    // kernel owns it.
    CarEntity* New_Car(const Vector3D& at, float yaw = 0, const writers::Car_Fixture& car = {}) {
        Test_Camera() = at;
        const Matrix3D orientation = Matrix3D::Rotation_Z(yaw);
        CModel* model = Model(car);
        if (!model)
            return nullptr;
        return new CarEntity(nullptr, "car", world.get(), 0, &at, &orientation, model, 10, 0,
                             false);
    }
    // The fixture car with an engine part of 100 hit points.
    static writers::Car_Fixture With_Engine() {
        writers::Car_Fixture car;
        car.engine_hit_points = 100;
        return car;
    }

    Car_Entity_Services kept_services;
};

} // namespace cartest
