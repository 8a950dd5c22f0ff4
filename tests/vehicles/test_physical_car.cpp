// The physical car on its wheels: construction and its refusals, settling on the road,
// braking, the handbrake, a car on its side, and the wheel records of saved games.
#include "test_physical_car_fixture.h"

#include "core/error.h"
#include "model/body_desc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

using cartest::Car_World;
using cartest::FRAME;

std::vector<uint8_t> Car_Record(const PhysicalCarEntity& car) {
    Physics_Save_Writer out;
    car.Save_Car_State(out);
    return out.Bytes();
}
bool Load_Record(PhysicalCarEntity& car, const std::vector<uint8_t>& bytes, size_t& used) {
    Physics_Save_Reader in(bytes.data(), bytes.size());
    const bool loaded = car.Load_Car_State(in);
    used = in.Position();
    return loaded;
}

float Horizontal_Speed(const PhysicalCarEntity& car) {
    return std::hypot(car.Velocity().x, car.Velocity().y);
}

class Physical_Car : public Car_World {};

TEST_F(Physical_Car, construction_reads_the_wheels_from_the_model) {
    writers::Car_Fixture fixture;
    PhysicalCarEntity* car = Car(Model(fixture), {20, cartest::ROAD_Y, 1});
    const float g = 9.8f, travel = 10 * fixture.key0_reach;
    // Half the weight on each axle: every spring k = 0.5 g m / (2 T).
    for (const CarWheel& w : car->wheels) {
        ASSERT_TRUE(w.present);
        EXPECT_NEAR(w.travel, travel, 1e-4f);
        EXPECT_NEAR(w.spring, 0.5f * g * fixture.mass / (2 * travel), 1e-2f);
        EXPECT_FLOAT_EQ(w.damping, 9 * 1600.0f);
        EXPECT_NEAR(w.suspension.z, -4 * travel, 1e-5f);
        EXPECT_NEAR(w.attach_point.z, 3 * travel - fixture.wheel_radius, 1e-5f);
        EXPECT_NEAR(w.tyre_width, 0.2f, 1e-4f);
        EXPECT_FLOAT_EQ(w.braking_friction, 2.5f);
        EXPECT_FLOAT_EQ(w.initial_hit_points, float(fixture.wheel_hit_points));
    }
    EXPECT_EQ(car->wheels[0].axle_pair, 1);
    EXPECT_EQ(car->wheels[3].axle_pair, 2);
    EXPECT_EQ(car->wheels[2].rear, 1);
    EXPECT_NEAR(car->wheels[0].steering_lock, fixture.steering_lock_degrees * MATH_PI / 180, 1e-3f);
    EXPECT_FLOAT_EQ(car->wheels[2].steering_lock, 0);
    EXPECT_NEAR(car->wheels[1].key4_reach, fixture.camber_degrees * MATH_PI / 180, 1e-3f);
    EXPECT_EQ(car->driven_wheel_count, 2);
    EXPECT_NEAR(car->floor_offset, -fixture.wheel_radius - travel / 2, 1e-5f);
    EXPECT_FLOAT_EQ(car->density_factor, 5.0f);
    EXPECT_TRUE(car->All_Wheels_Present());
    EXPECT_TRUE(car->Type_Bits() & CLASS_CAR);
    // The wheels' hulls no longer take part in the hull collision.
    for (const CarWheel& w : car->wheels)
        EXPECT_TRUE(car->Model()->Node(w.node)->hull->hull_flags & HULL_FLAG_INVISIBLE);
}

// Models whose wheels would make the car divide by zero: a wheel radius that is not positive
// counts as 1 (the rolling wheels divide by it); no suspension travel gives no spring (the
// stiffness divides by it) and the car lies on its hull.
TEST_F(Physical_Car, wheels_without_radius_or_travel_stay_finite) {
    struct Case {
        const char* what;
        float radius, key0_reach;
        float rear_radius, spring;
    };
    for (const Case& c : {Case{"no radius", 0.0f, 0.01953125f, 1.0f, -1.0f},
                          Case{"no travel", 0.3f, 0.0f, 0.3f, 0.0f}}) {
        SCOPED_TRACE(c.what);
        writers::Car_Fixture fixture;
        fixture.wheel_radius = c.radius;
        fixture.key0_reach = c.key0_reach;
        PhysicalCarEntity* car = Car(Model(fixture), {20, cartest::ROAD_Y, 0.5f});
        EXPECT_NEAR(car->rear_wheel_radius, c.rear_radius, 1e-6f);
        if (c.spring >= 0) {
            EXPECT_FLOAT_EQ(car->wheels[0].spring, c.spring);
        }
        car->Velocity() = Vector3D(5, 0, 0);
        Run(*car, 1.0f, [] { return false; });
        for (const CarWheel& w : car->wheels) {
            EXPECT_TRUE(std::isfinite(w.angular_speed));
            EXPECT_TRUE(std::isfinite(w.spin_angle));
            EXPECT_TRUE(std::isfinite(w.spring));
        }
        EXPECT_TRUE(std::isfinite(car->fields.position.x));
        EXPECT_TRUE(std::isfinite(car->fields.position.z));
    }
}

// Refused models and their texts; the shortest accepted track has all seven keys.
TEST_F(Physical_Car, bad_models_are_refused_with_their_texts) {
    struct Case {
        const char* what;
        writers::Car_Fixture fixture;
        const char* error; // null: accepted
    };
    std::vector<Case> cases(5);
    cases[0] = {"a plain physical descriptor", {}, CAR_ERROR_NOT_A_CAR};
    cases[0].fixture.car_descriptor = false;
    cases[1] = {"three keys: keys 4 and 6 are missing", {}, CAR_ERROR_NO_KEYS};
    cases[1].fixture.wheel_keys = 3;
    cases[2] = {"six keys: key 6 is missing", {}, CAR_ERROR_NO_KEYS};
    cases[2].fixture.wheel_keys = 6;
    cases[3] = {"no keys", {}, CAR_ERROR_NO_KEYS};
    cases[3].fixture.wheel_keys = 0;
    cases[4] = {"seven keys", {}, nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CModel* model = Model(c.fixture);
        ASSERT_NE(model, nullptr);
        const Vector3D at{20, cartest::ROAD_Y, 1};
        std::string thrown;
        try {
            new PhysicalCarEntity(nullptr, "car", world.get(), 0, &at, nullptr, model, 10, 0);
        } catch (const Engine_Error& e) {
            thrown = e.Text();
        }
        EXPECT_EQ(thrown, c.error ? c.error : "");
    }
}

TEST_F(Physical_Car, dropped_on_flat_ground_it_settles_at_its_floor_offset_and_rests) {
    PhysicalCarEntity* car = Car(Model(), {20, cartest::ROAD_Y, 0.6f});
    const float ride_height = -car->floor_offset;
    Run(*car, 15.0f, [&] { return (car->Physics_Flags() & PHYSICS_RESTING) != 0; });
    EXPECT_TRUE(car->Physics_Flags() & PHYSICS_HOLD) << std::hex << car->Physics_Flags();
    EXPECT_TRUE(car->Physics_Flags() & PHYSICS_SUPPORTED);
    EXPECT_NEAR(car->fields.position.z, ride_height, 0.02f);
    EXPECT_NEAR(car->fields.position.x, 20, 0.01f);
    EXPECT_LT(Horizontal_Speed(*car), 1e-3f);
    EXPECT_GT(car->fields.orientation.m[2][2], 0.999f);
    // The wheels carry a quarter of the weight each: L = 1 - m g / (16 k T) ... at rest 0.875.
    for (const CarWheel& w : car->wheels)
        EXPECT_NEAR(w.contact_fraction, 0.875f, 0.01f);
}

} // namespace

namespace {

constexpr float KMH = 0.2777778f;
constexpr float TYRE_FORCE_ARM = 0.4f; // the length of a wheel's rolling vector

// A car that counts its tyre model's calls and may say the car AI drives.
class Counting_Car : public PhysicalCarEntity {
  public:
    Counting_Car(Space_class* space, CModel* model, const Vector3D& at, const Matrix3D* turn)
        : PhysicalCarEntity(nullptr, "car", space, 0, &at, turn, model, 10, 0) {}
    void Tyre_Forces(float h, Vector3D p, Matrix3D m, Vector3D v, Vector3D w, Vector3D& f,
                     Vector3D& t, bool spin, bool drive) override {
        ++tyre_calls;
        PhysicalCarEntity::Tyre_Forces(h, p, m, v, w, f, t, spin, drive);
    }
    bool AI_Drives() const override { return ai; }
    int tyre_calls = 0;
    bool ai = false;
};

class Driving : public Car_World {
  protected:
    // A car settled on the road at x, then rolling along +x at `speed`.
    Counting_Car* Rolling_Car(float speed, float x = 20) {
        auto* car = new Counting_Car(world.get(), Model(), {x, cartest::ROAD_Y, 0.45f}, nullptr);
        car->Physics_Level() = PHYSICS_LEVEL_FULL;
        car->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
        Run(*car, 3.0f, [] { return false; });
        car->Physics_Flags() &= ~PHYSICS_RESTING;
        car->Velocity() = Vector3D(speed, 0, 0);
        return car;
    }
};

// The stopping distance of the model's rules, integrated frame by frame as the car runs them:
// every wheel's tyre slides at half its saturated deflection, its force along the rolling
// vector of length 0.4, with the pedal's friction
// 0.2 (coasting + braking) until the held brake locks the wheels after 2 s (friction = the
// braking friction), the load factor capped at 0.15, and the air drag of an unpowered body.
float Model_Stopping_Distance(const PhysicalCarEntity& car, float v) {
    const CarWheel& w = car.wheels[0];
    const float N = 0.15f * w.spring * 2.5f;
    const float mass = car.Chassis().mass;
    float x = 0, hold = 0;
    while (v > 0.1f) {
        hold += FRAME * 0.5f;
        const float mu = hold > 1.0f ? std::max(w.coasting_friction, w.braking_friction)
                                     : 0.2f * (w.coasting_friction + w.braking_friction);
        v -= 4 * mu * N * 0.5f * TYRE_FORCE_ARM / mass * FRAME;
        v -= v / 555.5556f;
        x += v * FRAME;
    }
    return x;
}

TEST_F(Driving, a_full_brake_from_150_kmh_stops_in_the_distance_the_model_gives) {
    Counting_Car* car = Rolling_Car(150 * KMH);
    const float start = car->fields.position.x;
    const float expected = Model_Stopping_Distance(*car, 150 * KMH);
    car->brake_pedal = 1.0f;
    const float t = Run(*car, 20.0f, [&] { return Horizontal_Speed(*car) < 0.05f; });
    EXPECT_LT(t, 20.0f);
    const float distance = car->fields.position.x - start;
    EXPECT_NEAR(distance, expected, expected * 0.1f) << "stopped after " << t << " s";
    EXPECT_NEAR(car->fields.position.y, cartest::ROAD_Y, 0.5f);
    // Held for more than 2 s by a human driver: every wheel locked.
    for (const CarWheel& w : car->wheels)
        EXPECT_FLOAT_EQ(w.angular_speed, 0);
}

TEST_F(Driving, only_a_human_drivers_held_brake_locks_the_wheels) {
    struct Case {
        bool ai;
        float hold;
        bool front_locked;
    };
    // Locked once the hold time passes 1, after 2 s of braking: looked at 0.1 s later.
    for (const Case& c : {Case{false, 1.05f, true}, Case{true, 0.0f, false}}) {
        SCOPED_TRACE(c.ai ? "car AI" : "human");
        Counting_Car* car = Rolling_Car(40 * KMH, c.ai ? 120 : 20);
        car->ai = c.ai;
        car->brake_pedal = 0.05f; // a light pedal: the car still rolls
        for (int frame = 0; frame < 126; ++frame)
            car->Execute(FRAME);
        ASSERT_GT(Horizontal_Speed(*car), 1.0f);
        EXPECT_NEAR(car->brake_hold_time, c.hold, 0.02f);
        EXPECT_EQ(car->wheels[0].angular_speed == 0, c.front_locked);
    }
}

TEST_F(Driving, the_handbrake_locks_the_rear_wheels_and_the_front_ones_roll) {
    Counting_Car* free_car = Rolling_Car(50 * KMH, 20);
    Counting_Car* braked = Rolling_Car(50 * KMH, 120);
    braked->handbrake = 1;
    const float spin_before[2] = {braked->wheels[2].spin_angle, braked->wheels[3].spin_angle};
    Run(*braked, 1.0f, [] { return false; });
    Run(*free_car, 1.0f, [] { return false; });
    ASSERT_GT(Horizontal_Speed(*braked), 1.0f);
    for (int i : {2, 3}) {
        EXPECT_FLOAT_EQ(braked->wheels[i].angular_speed, 0) << i;
        EXPECT_FLOAT_EQ(braked->wheels[i].spin_angle, spin_before[i - 2]) << i;
    }
    for (int i : {0, 1})
        EXPECT_NEAR(braked->wheels[i].angular_speed, braked->forward_speed / 0.3f, 0.5f) << i;
    EXPECT_FLOAT_EQ(braked->brake_hold_time, 0);
    EXPECT_LT(Horizontal_Speed(*braked), Horizontal_Speed(*free_car) - 1.0f);
}

TEST_F(Driving, a_car_on_its_side_gets_no_tyre_forces) {
    // Turned a quarter about x: its left side down, the body's z axis along world -y.
    const Matrix3D side = Matrix3D::Rotation_X(MATH_PI / 2);
    auto* car = new Counting_Car(world.get(), Model(), {20, cartest::ROAD_Y, 1.2f}, &side);
    car->Physics_Level() = PHYSICS_LEVEL_FULL;
    car->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
    car->Velocity() = Vector3D(3, 0, 0);
    for (CarWheel& w : car->wheels)
        w.lateral_deflection = w.longitudinal_deflection = 0.5f;
    bool landed = false;
    int calls_after_landing = 0;
    for (int frame = 0; frame < 120; ++frame) {
        const int before = car->tyre_calls;
        car->Execute(FRAME);
        if (landed)
            calls_after_landing += car->tyre_calls - before;
        landed |= (car->Physics_Flags() & PHYSICS_TOUCHED) &&
                  (car->Physics_Flags() & PHYSICS_SIDE_CONTACT);
    }
    ASSERT_TRUE(landed);
    EXPECT_LT(std::fabs(car->fields.orientation.Column(2).z), 0.4f);
    EXPECT_EQ(calls_after_landing, 0);
    // An upright car on the road runs its tyres every step.
    Counting_Car* upright = Rolling_Car(5, 120);
    const int before = upright->tyre_calls;
    Run(*upright, 0.5f, [] { return false; });
    EXPECT_GE(upright->tyre_calls - before, 30);
}

TEST_F(Driving, wheel_records_round_trip_byte_identical) {
    Counting_Car* car = Rolling_Car(30 * KMH);
    car->steering_angle = 0.2f;
    car->gear = 3;
    Run(*car, 0.5f, [] { return false; });
    // A damaged wheel keeps its tilt through the record.
    car->wheels[1].base_orientation = Matrix3D::From_Euler(0.1f, 0.1f, 0.1f);
    const std::vector<uint8_t> first = Car_Record(*car);
    ASSERT_EQ(first.size(), 5 + 4 * CAR_WHEEL_RECORD_BYTES + 4 * 36 + 1);
    EXPECT_EQ(first.back(), CAR_SAVE_END);

    // A loaded game makes the car with a model of its own, its wheels as modelled.
    PhysicalCarEntity* copy = Car(Model(), {120, cartest::ROAD_Y, 0.45f});
    size_t used = 0;
    ASSERT_TRUE(Load_Record(*copy, first, used));
    EXPECT_EQ(used, first.size());
    EXPECT_EQ(first, Car_Record(*copy));
    EXPECT_FLOAT_EQ(copy->steering_angle, 0.2f);
    EXPECT_EQ(copy->gear, 3);
    EXPECT_TRUE(copy->wheels[1].base_orientation == car->wheels[1].base_orientation);
    EXPECT_EQ(copy->wheels[2].node, car->wheels[2].node);

    // Through the entity's saved-game record: the physical state, then the car's.
    std::vector<uint8_t> record;
    {
        FileClass out("car.sav", record);
        car->SaveGameEntity(out);
    }
    ASSERT_GT(record.size(), first.size());
    EXPECT_TRUE(
        std::equal(first.begin(), first.end(), record.end() - std::ptrdiff_t(first.size())));
    PhysicalCarEntity* loaded = Car(Model(), {160, cartest::ROAD_Y, 0.45f});
    {
        FileClass in("car.sav", FILE_READ | FILE_USER_BUFFER, record.data(), int(record.size()));
        loaded->LoadGameEntity(in);
        EXPECT_EQ(in.Tell(), int(record.size()));
    }
    EXPECT_EQ(first, Car_Record(*loaded));
    {
        std::vector<uint8_t> cut(record.begin(), record.end() - 3);
        FileClass in("car.sav", FILE_READ | FILE_USER_BUFFER, cut.data(), int(cut.size()));
        PhysicalCarEntity* target = Car(Model(), {200, cartest::ROAD_Y, 0.45f});
        EXPECT_THROW(target->LoadGameEntity(in), Engine_Error);
    }

    // Cut records and a wrong end byte are refused, leaving the car as it was.
    struct Damage {
        const char* what;
        size_t keep;
        bool wrong_end;
    };
    for (const Damage& d : {Damage{"empty", 0, false}, Damage{"in the gear", 4, false},
                            Damage{"in a wheel", 5 + 224 * 2 + 17, false},
                            Damage{"in the tilts", first.size() - 20, false},
                            Damage{"no end byte", first.size() - 1, false},
                            Damage{"wrong end byte", first.size(), true}}) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bytes(first.begin(), first.begin() + std::ptrdiff_t(d.keep));
        if (d.wrong_end)
            bytes.back() = 150;
        PhysicalCarEntity* target = Car(Model(), {200, cartest::ROAD_Y, 0.45f});
        const std::vector<uint8_t> before = Car_Record(*target);
        EXPECT_FALSE(Load_Record(*target, bytes, used));
        EXPECT_EQ(before, Car_Record(*target));
    }
}

} // namespace

namespace {

TEST_F(Driving, wheels_of_one_axle_share_their_deflections_in_a_turn) {
    // Turning on the spot: the left wheels roll back over the ground, the right ones forward.
    Counting_Car* car = Rolling_Car(2);
    car->Angular_Velocity().z = 1.0f;
    car->steering_angle = 0.3f; // and the steered wheels look left
    for (int frame = 0; frame < 30; ++frame) {
        car->Execute(FRAME);
        for (int axle : {0, 2}) {
            const CarWheel& a = car->wheels[axle];
            const CarWheel& b = car->wheels[axle + 1];
            ASSERT_FLOAT_EQ(a.longitudinal_deflection, b.longitudinal_deflection) << frame;
            ASSERT_FLOAT_EQ(a.lateral_deflection, b.lateral_deflection) << frame;
        }
    }
    EXPECT_NE(car->wheels[0].lateral_deflection, 0);
    EXPECT_NE(car->wheels[0].lateral_deflection, car->wheels[2].lateral_deflection);
    EXPECT_NEAR(car->wheels[0].forward.x, 0.4f * std::cos(0.3f), 1e-5f);
    EXPECT_NEAR(car->wheels[0].forward.y, 0.4f * std::sin(0.3f), 1e-5f);
    EXPECT_FLOAT_EQ(car->wheels[2].forward.y, 0);
}

TEST_F(Driving, a_damaged_wheel_is_tilted_and_a_lost_one_stops_counting) {
    Counting_Car* car = Rolling_Car(0);
    CModel& model = *car->Model();
    // Half the hit points: tilted by (1 - 0.5) x 0.25 about every axis.
    model.GetNodeHull(car->wheels[1].node)->current_hit_points = 50;
    car->Execute(FRAME);
    Matrix3D expected;
    Matrix3D::Multiply(expected, car->wheels[1].rest_orientation,
                       Matrix3D::From_Euler(0.125f, 0.125f, 0.125f));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(car->wheels[1].base_orientation.m[r][c], expected.m[r][c], 1e-6f);
    EXPECT_TRUE(car->wheels[0].base_orientation == car->wheels[0].rest_orientation);

    // The right back wheel is shot off: from the next sub-step it is absent for good.
    model.DeleteNode(car->wheels[3].node, true, false);
    car->Physics_Flags() &= ~PHYSICS_RESTING;
    car->Execute(FRAME);
    EXPECT_FALSE(car->wheels[3].present);
    EXPECT_FALSE(car->All_Wheels_Present());
    EXPECT_TRUE(car->Physics_Flags() & CAR_PHYSICS_WHEEL_MISSING);
    EXPECT_FLOAT_EQ(car->wheels[3].raw_fraction, 0.5f);
    EXPECT_TRUE(car->wheels[0].present && car->wheels[1].present && car->wheels[2].present);
}

} // namespace
