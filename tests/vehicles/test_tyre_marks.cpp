// The car's wheel effects: rolling tracks and skid marks with their strengths, the heat of
// sliding tyres, the marks ending when a wheel lifts, at reduced physics or under the car AI,
// the tyre squeal, and a car without a trail manager.
#include "test_physical_car_fixture.h"

#include "core/settings.h"
#include "effects/trail.h"
#include "model/actions.h"
#include "model/model_services.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using cartest::Car_World;
using cartest::FRAME;

constexpr float KMH = 0.2777778f;

// A car that may say the car AI drives.
class Marking_Car : public PhysicalCarEntity {
  public:
    Marking_Car(Space_class* space, CModel* model, const Vector3D& at)
        : PhysicalCarEntity(nullptr, "car", space, 0, &at, nullptr, model, 10, 0) {}
    bool AI_Drives() const override { return ai; }
    bool ai = false;
};

// Voices by number (1-based), with their last volume.
struct Fake_Sound : Action_Sound_Device {
    struct Voice {
        uint32_t sound, flags;
        float value, distance;
        bool released = false;
        Vector3D position;
    };
    void* Create_Voice(uint32_t sound, uint32_t flags, float value, float distance) override {
        voices.push_back({sound, flags, value, distance});
        return reinterpret_cast<void*>(uintptr_t(voices.size()));
    }
    void Set_Position(void* voice, const Vector3D& position, const Vector3D&,
                      Space_class*) override {
        At(voice).position = position;
    }
    void Set_End_Callback(void*, float, void (*)(void*), void*) override {}
    void Release_Voice(void* voice) override { At(voice).released = true; }
    Voice& At(void* voice) { return voices[size_t(reinterpret_cast<uintptr_t>(voice)) - 1]; }
    std::vector<Voice> voices;
};

constexpr uint32_t TIRES_SOUND = 77;
uint32_t Sound_Of(const char* name) {
    return std::strcmp(name, "tires.wav") == 0 ? TIRES_SOUND : 1;
}
std::vector<float> volumes;

class Tyre_Marks : public Car_World {
  protected:
    void SetUp() override {
        Car_World::SetUp();
        // Ground materials 0..3: soft (no rigidity), at the soft limit, rigid, and hard.
        Use_Materials("MATERIALS\n"
                      "Name = \"earth\"\n"
                      "Name = \"gravel\"\nRigidity = 0.2\n"
                      "Name = \"asphalt\"\nRigidity = 2\n"
                      "Name = \"steel\"\nRigidity = 10\n");
        saved_settings[0] = Settings().TiresVolumeFactor;
        saved_settings[1] = Settings().TiresDegreeByWeight;
        Settings().TiresVolumeFactor = 1.0f;
        Settings().TiresDegreeByWeight = 10.0f;
        trails = new CTrail();
    }
    void TearDown() override {
        Settings().TiresVolumeFactor = saved_settings[0];
        Settings().TiresDegreeByWeight = saved_settings[1];
        delete trails;
        Car_World::TearDown();
    }

    Marking_Car* Car_At(float x) {
        auto* car = new Marking_Car(world.get(), Model(), {x, cartest::ROAD_Y, 0.45f});
        car->Physics_Level() = PHYSICS_LEVEL_FULL;
        car->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED | PHYSICS_TOUCHED);
        return car;
    }
    // Every wheel on the ground at L, locked (not turning) while the car goes along +x at
    // `speed`: the skid speed is the car's speed.
    static void Slide(PhysicalCarEntity& car, float speed, float L, uint8_t material = 255) {
        car.Velocity() = {speed, 0, 0};
        car.forward_speed = speed;
        for (CarWheel& w : car.wheels) {
            w.contact_fraction = L;
            w.angular_speed = 0;
            w.ground_material = material;
        }
    }
    // Three frames of wheel effects with the car at x, x + 2.5 and x + 2.6, the trails' clock
    // 0.25 s on before the second: the first two feeds lay points, the third only moves the
    // newest one, whose brightness then is the strength times the trail's intensity exactly.
    void Three_Frames(PhysicalCarEntity& car, float x = 20) {
        for (float dx : {0.0f, 2.5f, 2.6f}) {
            if (dx == 2.5f)
                trails->Execute(0.25f);
            car.fields.position.x = x + dx;
            car.Wheel_Effects();
        }
    }
    const Trail_Record& Track(const PhysicalCarEntity& car, int wheel) {
        return *trails->Find(car.track_trail[wheel]);
    }
    const Trail_Record& Skid(const PhysicalCarEntity& car, int wheel) {
        return *trails->Find(car.skid_trail[wheel]);
    }
    float Temperature(PhysicalCarEntity& car, int wheel) {
        return car.Model()->Node(car.wheels[wheel].node)->temperature;
    }

    CTrail* trails = nullptr;
    float saved_settings[2] = {};
};

TEST_F(Tyre_Marks, a_sliding_wheel_marks_as_strongly_as_its_slide_and_its_ground_give) {
    struct Case {
        const char* what;
        float speed, L;
        uint8_t material;
        int track; // brightness of the newest track point: 255 x 0.3 x strength
        int skid;  // of the newest skid point, -1: no skid mark
    };
    const Case cases[] = {
        // Tracks: (1 - L) x 4, divided by a "Rigidity" above 0.2, none from 10 on.
        {"rolling on earth", 0.5f, 0.875f, 0, 38, -1},
        {"deeper in", 0.5f, 0.5f, 0, 153, -1},
        {"at the soft limit", 0.5f, 0.875f, 1, 38, -1},
        {"on asphalt", 0.5f, 0.875f, 2, 19, -1},
        {"on steel", 0.5f, 0.875f, 3, 0, -1},
        {"no material", 0.5f, 0.875f, 255, 38, -1},
        // Skid marks above 1 m/s: skid x 6 / top speed x (1 - L) x 4, brightness at most 255.
        {"just not sliding", 1.0f, 0.875f, 0, 38, -1},
        {"sliding", 2.0f, 0.875f, 0, 38, 22},
        {"locked at 20 m/s", 20.0f, 0.875f, 3, 0, 220},
        {"locked at 20 m/s, pressed in", 20.0f, 0.5f, 0, 153, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Marking_Car* car = Car_At(20);
        Slide(*car, c.speed, c.L, c.material);
        Three_Frames(*car);
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(car->track_playing[i], 1);
            const Trail_Record& track = Track(*car, i);
            ASSERT_EQ(track.point_count, 2);
            EXPECT_EQ(track.brightness[track.Newest()], c.track);
            EXPECT_EQ(car->skid_playing[i], c.skid >= 0 ? 1 : 0);
            const Trail_Record& skid = Skid(*car, i);
            EXPECT_EQ(skid.point_count, c.skid >= 0 ? 2 : 0);
            if (c.skid >= 0)
                EXPECT_EQ(skid.brightness[skid.Newest()], c.skid);
            // The mark lies on the ground under the wheel: L of the suspension below its top,
            // lifted 0.03.
            const CarWheel& w = car->wheels[i];
            const Vector3D expected = car->fields.position + w.attach_point + w.suspension * c.L;
            const Vector3D& p = track.positions[track.Newest()];
            EXPECT_NEAR(p.x, expected.x, 1e-4f);
            EXPECT_NEAR(p.y, expected.y, 1e-4f);
            EXPECT_NEAR(p.z, expected.z + 0.03f, 1e-4f);
        }
        delete car;
    }
}

// Rolling on a road of each material through the physics step: the wheels take the road's
// material and lay their tracks as deeply as its "Rigidity" lets them.
TEST_F(Tyre_Marks, a_rolling_car_lays_tracks_as_deep_as_the_road_material_lets_it) {
    struct Case {
        const char* what;
        uint8_t material;
        float rigidity; // the divisor of the track strength; 0: no track
    };
    for (const Case& c :
         {Case{"earth", 0, 1}, Case{"gravel", 1, 1}, Case{"asphalt", 2, 2}, Case{"steel", 3, 0}}) {
        SCOPED_TRACE(c.what);
        Pave(c.material);
        Marking_Car* car = Car_At(20);
        for (int frame = 0; frame < 30; ++frame) // settle on the wheels
            car->Execute(FRAME);
        car->Velocity() = {5, 0, 0};
        for (int frame = 0; frame < 60; ++frame) // 5 m: the tracks lay points
            car->Execute(FRAME);
        // A last frame that moves the newest point only: its brightness is the strength of
        // this frame's feed times the trail's intensity (255 x 0.3).
        car->Velocity() = {};
        car->Execute(FRAME);
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
            SCOPED_TRACE(i);
            const CarWheel& w = car->wheels[i];
            EXPECT_EQ(w.ground_material, c.material);
            ASSERT_LT(w.contact_fraction, 1.0f);
            const Trail_Record& track = Track(*car, i);
            ASSERT_GE(track.point_count, 2);
            const float strength = c.rigidity > 0 ? (1 - w.contact_fraction) * 4 / c.rigidity : 0;
            EXPECT_NEAR(track.brightness[track.Newest()], strength * 255 * 0.3f, 1.0f);
        }
        delete car;
    }
}

TEST_F(Tyre_Marks, a_sliding_tyre_heats_up_to_its_ignition_temperature_unless_the_body_rests) {
    struct Case {
        const char* what;
        bool resting_contact;
        float start; // degrees
        bool heated;
    };
    const Case cases[] = {
        {"sliding", false, 25, true},
        {"resting on its hull", true, 25, false},
        {"at its ignition temperature", false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Marking_Car* car = Car_At(20);
        car->model_flags &= ~ENTITY_MODEL_HEAT_GLOW;
        Slide(*car, 20.0f, 0.875f);
        if (c.resting_contact)
            car->Physics_Flags() |= PHYSICS_TOUCHED;
        const float ignition = car->wheels[0].ignition_temperature;
        const float start = c.start < 0 ? ignition : c.start;
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
            car->Model()->SetNodeTemperature(car->wheels[i].node, start);
        car->Wheel_Effects();
        // One frame at skid intensity 20 x 6 / 69.444 x 0.5 x "TiresDegreeByWeight" 10.
        const float rise = c.heated ? 20.0f * 6.0f / 69.444f * 0.5f * 10.0f : 0.0f;
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
            EXPECT_NEAR(Temperature(*car, i), start + rise, 1e-3f) << i;
        EXPECT_EQ((car->model_flags & ENTITY_MODEL_HEAT_GLOW) != 0, c.heated);
        const int listed = car->heated_parts ? car->heated_parts->Count() : 0;
        EXPECT_EQ(listed, c.heated ? CAR_WHEEL_COUNT : 0);
        delete car;
    }
    // Sliding long enough brings it to its ignition temperature, then no further.
    Marking_Car* car = Car_At(20);
    Slide(*car, 20.0f, 0.875f);
    const float ignition = car->wheels[0].ignition_temperature;
    for (int frame = 0; frame < 100; ++frame)
        car->Wheel_Effects();
    EXPECT_GE(Temperature(*car, 0), ignition);
    EXPECT_LT(Temperature(*car, 0), ignition + 10.0f);
}

TEST_F(Tyre_Marks, marks_end_when_a_wheel_lifts_and_start_anew_when_it_lands) {
    Marking_Car* car = Car_At(20);
    Slide(*car, 20.0f, 0.875f);
    Three_Frames(*car);
    for (float lifted : {1.0f, 0.0f}) {
        SCOPED_TRACE(lifted);
        car->wheels[1].contact_fraction = lifted;
        car->Wheel_Effects();
        EXPECT_EQ(car->track_playing[1], 0);
        EXPECT_EQ(car->skid_playing[1], 0);
        for (const Trail_Record* t : {&Track(*car, 1), &Skid(*car, 1)}) {
            EXPECT_TRUE(t->break_pending);
            EXPECT_EQ(t->brightness[t->Newest()], 0);
        }
        // The other wheels go on.
        EXPECT_EQ(car->skid_playing[0], 1);
        EXPECT_FALSE(Skid(*car, 0).break_pending);
        car->wheels[1].contact_fraction = 0.875f;
        car->Wheel_Effects();
        EXPECT_EQ(car->track_playing[1], 1);
        EXPECT_EQ(Skid(*car, 1).strip_count, 1);
    }
    // A wheel that stops sliding ends its skid mark and keeps its track.
    car->wheels[3].angular_speed = car->forward_speed / car->rear_wheel_radius;
    car->Wheel_Effects();
    EXPECT_EQ(car->skid_playing[3], 0);
    EXPECT_TRUE(Skid(*car, 3).break_pending);
    EXPECT_EQ(car->track_playing[3], 1);
}

TEST_F(Tyre_Marks, reduced_physics_or_the_car_ai_ends_the_marks_and_feeds_none) {
    enum Cause { LEVEL_2, LEVEL_CHANGE, CAR_AI };
    for (Cause cause : {LEVEL_2, LEVEL_CHANGE, CAR_AI}) {
        SCOPED_TRACE(int(cause));
        Marking_Car* car = Car_At(20);
        Slide(*car, 20.0f, 0.875f);
        Three_Frames(*car);
        if (cause == LEVEL_2)
            car->Physics_Level() = PHYSICS_LEVEL_SIMPLE;
        else if (cause == LEVEL_CHANGE)
            car->SetPhysicsLevel(PHYSICS_LEVEL_SIMPLE); // ends them on the way down
        else
            car->ai = true;
        if (cause != LEVEL_CHANGE)
            car->Wheel_Effects();
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
            EXPECT_EQ(car->track_playing[i], 0) << i;
            EXPECT_EQ(car->skid_playing[i], 0) << i;
            EXPECT_TRUE(Skid(*car, i).break_pending) << i;
            EXPECT_TRUE(Track(*car, i).break_pending) << i;
        }
        const float before = Temperature(*car, 0);
        car->fields.position.x += 5;
        car->Wheel_Effects();
        EXPECT_EQ(car->skid_playing[0], 0);
        EXPECT_FLOAT_EQ(Temperature(*car, 0), before);
        delete car;
    }
}

class Tyre_Squeal : public Tyre_Marks {
  protected:
    void SetUp() override {
        Tyre_Marks::SetUp();
        saved_creator = Set_Model_Sound_Creator(Sound_Of);
        saved_device = Set_Action_Sound_Device(&sound);
        saved_volume = Dynamic_Services().set_voice_volume;
        Dynamic_Services().set_voice_volume = [](void*, float v) { volumes.push_back(v); };
        volumes.clear();
    }
    void TearDown() override {
        Dynamic_Services().set_voice_volume = saved_volume;
        Set_Action_Sound_Device(saved_device);
        Set_Model_Sound_Creator(saved_creator);
        Tyre_Marks::TearDown();
    }
    Fake_Sound sound;
    Model_Sound_Creator saved_creator = nullptr;
    Action_Sound_Device* saved_device = nullptr;
    void (*saved_volume)(void*, float) = nullptr;
};

TEST_F(Tyre_Squeal, the_squeal_sounds_above_a_fifth_and_goes_at_or_below_it) {
    struct Case {
        float speed;  // all four wheels slide at it, L 0.875
        float volume; // 4 x speed x 6 / 69.444 x 0.5, at most 1; 0: silent
    };
    const Case cases[] = {{0.5f, 0}, {1.1f, 0}, {2.0f, 0.34560}, {10.0f, 1.0f}};
    Marking_Car* car = Car_At(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        sound.voices.clear();
        volumes.clear();
        car->squeal_voice = nullptr;
        Slide(*car, c.speed, 0.875f);
        car->Wheel_Effects();
        if (c.volume == 0) {
            EXPECT_TRUE(sound.voices.empty());
            EXPECT_EQ(car->squeal_voice, nullptr);
            continue;
        }
        ASSERT_EQ(sound.voices.size(), 1u);
        const Fake_Sound::Voice& v = sound.voices[0];
        EXPECT_EQ(v.sound, TIRES_SOUND);
        EXPECT_EQ(v.flags, 545u);
        EXPECT_FLOAT_EQ(v.value, 100.0f);
        EXPECT_FLOAT_EQ(v.distance, 20.0f);
        ASSERT_EQ(volumes.size(), 1u);
        EXPECT_NEAR(volumes[0], c.volume, 1e-4f);
        EXPECT_FLOAT_EQ(v.position.x, car->fields.position.x);
        // The same voice while it squeals; released once the slide falls to the threshold.
        car->Wheel_Effects();
        EXPECT_EQ(sound.voices.size(), 1u);
        Slide(*car, 1.15f, 0.875f); // S 0.199, just below a fifth
        car->Wheel_Effects();
        EXPECT_TRUE(sound.voices[0].released);
        EXPECT_EQ(car->squeal_voice, nullptr);
    }
}

TEST_F(Tyre_Squeal, without_a_trail_manager_there_are_no_marks_and_no_squeal) {
    Marking_Car* car = Car_At(20);
    Slide(*car, 20.0f, 0.875f);
    car->Wheel_Effects();
    ASSERT_NE(car->squeal_voice, nullptr);
    delete trails;
    trails = nullptr;
    // The squeal that was going is released; nothing heats.
    const float before = Temperature(*car, 0);
    car->Wheel_Effects();
    EXPECT_TRUE(sound.voices[0].released);
    EXPECT_EQ(car->squeal_voice, nullptr);
    EXPECT_FLOAT_EQ(Temperature(*car, 0), before);
    // A car made now has no trails and makes none.
    Marking_Car* other = Car_At(60);
    Slide(*other, 20.0f, 0.875f);
    other->Wheel_Effects();
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        EXPECT_EQ(other->track_trail[i], 0);
        EXPECT_EQ(other->skid_trail[i], 0);
        EXPECT_EQ(other->skid_playing[i], 0);
    }
    EXPECT_EQ(other->squeal_voice, nullptr);
    // Once a manager exists the car takes its trails on its next frame.
    trails = new CTrail();
    other->Wheel_Effects();
    EXPECT_EQ(trails->Record_Count(), 2 * CAR_WHEEL_COUNT);
    EXPECT_EQ(other->skid_playing[0], 1);
}

TEST_F(Tyre_Marks, a_car_gives_back_its_trails_and_takes_new_ones_after_a_clear) {
    Marking_Car* car = Car_At(20);
    ASSERT_EQ(trails->Record_Count(), 2 * CAR_WHEEL_COUNT);
    Slide(*car, 20.0f, 0.875f);
    Three_Frames(*car);
    // A loaded game empties the trails: the car's old handles reach nothing, it takes new ones.
    trails->Clear();
    car->Wheel_Effects();
    EXPECT_EQ(trails->Record_Count(), 2 * CAR_WHEEL_COUNT);
    EXPECT_EQ(Skid(*car, 0).point_count, 1);
    const int32_t skid = car->skid_trail[0];
    delete car;
    // Released with their points: they stay to be seen.
    ASSERT_NE(trails->Find(skid), nullptr);
    EXPECT_FALSE(trails->Find(skid)->active);
    EXPECT_FLOAT_EQ(trails->Find(skid)->life, TRAIL_RELEASED_LIFE);
}

// The whole frame: a car rolling straight leaves tracks and no skid marks; with the handbrake
// pulled its locked rear wheels mark the road and the rolling front ones do not.
TEST_F(Tyre_Marks, the_handbrake_leaves_skid_marks_of_the_rear_wheels) {
    for (bool handbrake : {false, true}) {
        SCOPED_TRACE(handbrake);
        Marking_Car* car = Car_At(handbrake ? 120 : 20);
        Run(*car, 3.0f, [] { return false; }); // settles on the road
        car->Physics_Flags() &= ~PHYSICS_RESTING;
        car->Velocity() = Vector3D(50 * KMH, 0, 0);
        car->forward_speed = 50 * KMH;
        car->handbrake = handbrake ? 1 : 0;
        Run(*car, 0.5f, [] { return false; });
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(car->track_playing[i], 1);
            EXPECT_GE(Track(*car, i).point_count, 2);
            const bool skids = handbrake && car->wheels[i].rear;
            EXPECT_EQ(car->skid_playing[i], skids ? 1 : 0);
            EXPECT_EQ(Skid(*car, i).point_count > 0, skids);
        }
        delete car;
    }
}

} // namespace
