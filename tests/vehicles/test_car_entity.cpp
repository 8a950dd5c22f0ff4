// The car entity: construction, the physics level chosen by the camera's distance with its
// hysteresis, StopMotion back to the start, the saved-game record, the colour variation, the
// owner timer, the links it forgets and when it may sleep.
#include "test_car_entity_fixture.h"

#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"
#include "entity/entity_factory.h"
#include "sys/random.h"

#include <cmath>
#include <memory>
#include <set>

namespace {

using cartest::Car_Entity_World;
using cartest::FRAME;
using cartest::ROAD_Y;
using cartest::Test_Camera;

// Converts km/h to m/s, the unit the car keeps its speeds in: 36 km/h times KMH is 10 m/s.
constexpr float KMH = 1 / 3.6f;

// Adds nothing to the shared world; it only gives these tests a suite name of their own.
class Car_Entity : public Car_Entity_World {};

// The rule takes plain values and needs no world, so the exact thresholds are checked here without
// a car; the next test checks that real frames apply it.
TEST(Car_Level_Rule, hysteresis_keeps_the_level_between_the_thresholds) {
    struct Case {
        uint8_t from;
        float metres;
        bool player, frozen;
        uint8_t to;
    };
    // Going outwards the level changes above 20 m and 40 m, coming back below 18 m and 38 m;
    // exactly on a threshold it stays. One call moves at most one level by distance: from 1 at 60
    // m gives 2, and from 3 at 5 m gives 2. The player's car is the exception, jumping from 3 to 1
    // at 100 m, and it stays at level 1 even when frozen.
    const Case cases[] = {
        {1, 19.0f, false, false, 1}, {2, 19.0f, false, false, 2}, {1, 20.1f, false, false, 2},
        {2, 17.9f, false, false, 1}, {2, 39.0f, false, false, 2}, {2, 40.1f, false, false, 3},
        {3, 39.0f, false, false, 3}, {3, 37.9f, false, false, 2}, {1, 60.0f, false, false, 2},
        {3, 5.0f, false, false, 2},  {3, 100.0f, true, false, 1}, {2, 100.0f, true, true, 1},
        {2, 5.0f, false, true, 2},   {3, 5.0f, false, true, 3},   {1, 20.0f, false, false, 1},
        {2, 18.0f, false, false, 2}, {3, 38.0f, false, false, 3}, {2, 40.0f, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << int(c.from) << " at " << c.metres << " m");
        // The distance goes in squared, so 20.1 m is passed as 404.01 and compares against 20 m as
        // 400.
        EXPECT_EQ(Car_Physics_Level_Rule(c.from, c.metres * c.metres, c.player, c.frozen), c.to);
    }
}

// The car's own frames: the camera walks away and comes back, and the level follows with the
// hysteresis, one step a frame.
TEST_F(Car_Entity, frames_follow_the_camera_one_level_at_a_time) {
    CarEntity* car = New_Car({100, ROAD_Y, 0.45f});
    ASSERT_TRUE(car);
    EXPECT_EQ(car->Physics_Level(), PHYSICS_LEVEL_FULL);
    struct Step {
        float metres;
        uint8_t level;
    };
    // The same distance gives different levels depending on the way there: 19 m is level 1 going
    // out and level 2 coming back. 45 m and 60 m are listed twice because the car needs two frames
    // there to get from level 1 to level 3.
    const Step walk[] = {{10, 1}, {19, 1}, {21, 2}, {19, 2}, {17, 1}, {45, 2},
                         {45, 3}, {39, 3}, {37, 2}, {10, 1}, {60, 2}, {60, 3}};
    for (const Step& s : walk) {
        SCOPED_TRACE(s.metres);
        // If the 30 m of height counted, the first step would be about 31.6 m away instead of 10 m
        // and would already give level 2.
        Test_Camera() = car->fields.position + Vector3D(0, s.metres, 30); // height ignored
        car->Execute(FRAME);
        EXPECT_EQ(car->Physics_Level(), s.level);
    }
    // The player's car is at level 1 whatever the distance.
    car->state |= CAR_PLAYER_DRIVES;
    // The walk ended at 60 m on level 3, so this single frame has to skip level 2.
    car->Execute(FRAME);
    EXPECT_EQ(car->Physics_Level(), PHYSICS_LEVEL_FULL);
    // With the level frozen no car changes level.
    car->state &= ~CAR_PLAYER_DRIVES;
    // The camera is still 60 m away and the player no longer drives, so without the freeze this
    // frame would move the car to level 2. The setting is shared by all tests and is put back
    // right after the frame.
    Settings().FreezeCarPhysicsLevel = 1;
    car->Execute(FRAME);
    Settings().FreezeCarPhysicsLevel = 0;
    EXPECT_EQ(car->Physics_Level(), PHYSICS_LEVEL_FULL);
}

TEST_F(Car_Entity, construction_state_gears_and_engine_part) {
    // The count is compared with its value before the car was made, so cars that already exist do
    // not matter.
    const int live = Car_Stats().live;
    CarEntity* car = New_Car({100, ROAD_Y, 0.45f}, 0, With_Engine());
    ASSERT_TRUE(car);
    EXPECT_EQ(Car_Stats().live, live + 1);
    // The whole state word is compared, so a flag added to or dropped from a new car's defaults
    // fails here.
    EXPECT_EQ(car->state, 0x499u);
    EXPECT_TRUE(car->Type_Bits() & CLASS_CAR);
    EXPECT_EQ(car->gear, CAR_GEAR_NEUTRAL);
    EXPECT_FALSE(car->state & CAR_ENGINE_RUNNING);
    EXPECT_NEAR(car->wheel_turn_distance, 376.99112f * 0.3f, 1e-3f);
    // Equals the top speed of fifth gear, 250 km/h or about 69.4 m/s.
    EXPECT_NEAR(car->top_speed, 250 * KMH, 1e-3f);
    // An index into the nodes of the model that With_Engine() describes; it has to follow if the
    // order of nodes there changes.
    EXPECT_EQ(car->engine_node, 13);
    EXPECT_FLOAT_EQ(car->engine_max_hit_points, 100);
    EXPECT_FLOAT_EQ(car->Engine_Health(), 1);
    // Only the range is checked: 0 is allowed, MaxCarPrice itself is not.
    EXPECT_GE(car->price, 0);
    EXPECT_LT(car->price, Settings().MaxCarPrice);
    EXPECT_TRUE(car->AI());
    EXPECT_TRUE(car->AI()->KeepCar());
    EXPECT_EQ(std::strlen(car->plate), 6u);
    // The gear table: neutral drives nothing, reverse turns the other way, higher gears are
    // longer.
    EXPECT_EQ(car->gears[CAR_GEAR_NEUTRAL].ratio, 0);
    // The reverse ratio is the negated mean of first and second. At 36 km/h first turns the engine
    // at 60 and second at 36, so reverse gives -48, which becomes +48 when the car rolls
    // backwards.
    EXPECT_NEAR(car->gears[CAR_GEAR_REVERSE].ratio,
                -(car->gears[1].ratio + car->gears[2].ratio) / 2, 1e-3f);
    for (int g = 2; g <= 5; ++g)
        EXPECT_LT(car->gears[g].ratio, car->gears[g - 1].ratio);
    // Deleted inside the test so that the destructor's effect on the live count can be seen.
    delete car;
    EXPECT_EQ(Car_Stats().live, live);

    // Without an engine part the engine node is none and the engine has 100 hit points.
    CarEntity* plain = New_Car({100, ROAD_Y, 0.45f});
    // The hit point maximum reads 100 with or without an engine, so it cannot tell whether there
    // is one; engine_node and Engine_Alive() can.
    EXPECT_EQ(plain->engine_node, CAR_NO_ENGINE);
    EXPECT_FLOAT_EQ(plain->engine_max_hit_points, 100);
    EXPECT_FALSE(plain->Engine_Alive());
}

TEST_F(Car_Entity, factory_makes_cars_of_class_bit_64) {
    Install_Car_Class();
    Entity_Create_Info info(CLASS_CAR | CLASS_DYNAMIC_ENTITY);
    info.model = Model();
    info.name = String_class("made");
    info.space = world.get();
    const Vector3D at(100, ROAD_Y, 0.45f);
    // The info holds a pointer to the local vector, which must therefore live until the last
    // CreateEntity call below.
    info.position = &at;
    ExecuteObject* made = CreateEntity(64, 0, info);
    ASSERT_TRUE(made);
    // The factory returns the base class; the cast proves that the object really is a car.
    auto* car = dynamic_cast<CarEntity*>(made);
    ASSERT_TRUE(car);
    EXPECT_EQ(car->start_position.x, 100);
    // A model that is not a car makes nothing.
    writers::Car_Fixture crate;
    // Everything else in the info stays as it was for the successful call, so the missing car
    // descriptor is the only reason for the null result.
    crate.car_descriptor = false;
    info.model = Model(crate);
    EXPECT_EQ(CreateEntity(64, 0, info), nullptr);
}

TEST_F(Car_Entity, stop_motion_puts_the_car_back_at_its_start_with_the_engine_off) {
    CarEntity* car = New_Car({100, ROAD_Y, 0.45f}, 0.5f, With_Engine());
    ASSERT_TRUE(car);
    // A copy taken before the car is moved, since the orientation in the car is overwritten below.
    // The start is turned by 0.5, so a return to an unrotated pose would fail too.
    const Matrix3D start = car->fields.orientation;
    const Vector3D elsewhere(150, ROAD_Y + 5, 2);
    const Matrix3D turned = Matrix3D::Rotation_Z(2.0f);
    car->SetTransform(&elsewhere, &turned);
    car->Velocity() = {10, 0, 0};
    car->Angular_Velocity() = {0, 0, 1};
    // Every value the return has to clear is first made nonzero, here and in the lines below;
    // otherwise the checks for 0 would pass without any reset.
    car->state |= CAR_ENGINE_RUNNING | CAR_FAST_TURN | CAR_STEER_TO_TARGET;
    car->gear = 3;
    car->engine_speed = 70;
    car->wheel_speed = 0.5f;
    car->shift_delay = car->reverse_hold_time = car->cranking_time = 1;
    car->target_steering_angle = 0.3f;
    car->steering_angle = 0.2f;
    car->accelerator = 1;

    car->Return_To_Start();
    EXPECT_NEAR(car->fields.position.x, 100, 1e-5f);
    EXPECT_NEAR(car->fields.position.y, ROAD_Y, 1e-5f);
    EXPECT_NEAR(car->fields.position.z, 0.45f, 1e-5f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(car->fields.orientation.m[r][c], start.m[r][c], 1e-5f);
    EXPECT_EQ(car->Velocity().Length(), 0);
    EXPECT_EQ(car->Angular_Velocity().Length(), 0);
    EXPECT_FALSE(car->state & (CAR_ENGINE_RUNNING | CAR_FAST_TURN | CAR_STEER_TO_TARGET));
    EXPECT_EQ(car->gear, CAR_GEAR_NEUTRAL);
    EXPECT_EQ(car->engine_speed, 0);
    EXPECT_EQ(car->wheel_speed, 0);
    EXPECT_EQ(car->shift_delay + car->reverse_hold_time + car->cranking_time, 0);
    EXPECT_EQ(car->target_steering_angle, 0);
    EXPECT_EQ(car->steering_angle, 0);
    EXPECT_EQ(car->accelerator, 0);

    // The start stays where it was created: a second return lands on the same spot.
    car->Velocity() = {5, 0, 0};
    for (int i = 0; i < 30; ++i)
        car->Execute(FRAME);
    // The physical entity mirrors the engine into its warmth flag.
    EXPECT_FALSE(car->Physics_Flags() & CAR_PHYSICS_ENGINE_RUNNING);
    // Passes only if neither the first return nor the frames since then have overwritten the
    // stored start.
    car->Return_To_Start();
    EXPECT_NEAR(car->fields.position.x, 100, 1e-5f);
}

// Saves the car into a byte vector, which the tests below compare, edit, shorten and load again.
std::vector<uint8_t> Saved(CarEntity& car) {
    std::vector<uint8_t> record;
    FileClass out("car.sav", record);
    car.SaveGameEntity(out);
    return record;
}
// The car's own part of a record: the wheels' record and the car entity's (the entity's part
// before them holds its kernel id).
std::vector<uint8_t> Car_Part(const std::vector<uint8_t>& record) {
    // Counted back from the end, because the entity's part in front is not compared. The first
    // term is a five-byte head whose last byte is the gear; the bad gear case below relies on that
    // offset.
    const size_t n = 5 + 4 * CAR_WHEEL_RECORD_BYTES + 4 * 36 + 1 + CAR_ENTITY_RECORD_BYTES;
    // A record shorter than the car's part is returned whole, so the subtraction cannot reach
    // before its beginning.
    return record.size() < n ? record
                             : std::vector<uint8_t>(record.end() - std::ptrdiff_t(n), record.end());
}

TEST_F(Car_Entity, saved_record_round_trips_and_the_engine_sounds_stay_quiet) {
    CarEntity* car = New_Car({100, ROAD_Y, 0.45f}, 0, With_Engine());
    ASSERT_TRUE(car);
    car->engine_speed = 42.5f;
    car->wheel_speed = 0.03f;
    car->target_steering_angle = -0.25f;
    car->analog_steering = 0.5f;
    car->alarm_time = 3.5f;
    car->owner_absence_time = 12;
    car->gear = 2;
    // Both engine flags are set because loading makes the second follow the first; a state in
    // which they differ would not come back equal.
    car->state =
        CAR_ENGINE_RUNNING | CAR_ENGINE_WAS_RUNNING | CAR_AUTOMATIC_GEARBOX | CAR_REINFORCEMENT;
    const std::vector<uint8_t> first = Saved(*car);
    ASSERT_GT(first.size(), CAR_ENTITY_RECORD_BYTES);
    EXPECT_EQ(first.back(), CAR_ENTITY_SAVE_END);

    // The copy starts 40 m away with default values, so matching fields can only have come from
    // the record.
    CarEntity* copy = New_Car({140, ROAD_Y, 0.45f}, 0, With_Engine());
    {
        // The file reads straight from the vector's memory, so the vector must outlive it. The
        // const_cast is needed for the pointer type; the file is opened for reading.
        FileClass in("car.sav", FILE_READ | FILE_USER_BUFFER, const_cast<uint8_t*>(first.data()),
                     int(first.size()));
        copy->LoadGameEntity(in);
        // The loader must use up the record exactly; a field saved but not loaded would leave the
        // position short of the end.
        EXPECT_EQ(in.Tell(), int(first.size()));
    }
    EXPECT_EQ(Car_Part(Saved(*copy)), Car_Part(first));
    EXPECT_EQ(copy->state, car->state);
    EXPECT_FLOAT_EQ(copy->engine_speed, 42.5f);
    EXPECT_FLOAT_EQ(copy->alarm_time, 3.5f);
    EXPECT_FLOAT_EQ(copy->owner_absence_time, 12);
    EXPECT_EQ(copy->gear, 2);

    // EngineWasRunning follows EngineRunning after loading, whatever the record says, so that
    // neither the start nor the stop sound plays.
    struct Case {
        uint32_t saved, loaded;
    };
    // The same copy is loaded each time. After the first case it holds both flags, so the second
    // passes only if loading replaces the state instead of adding to it.
    for (const Case& c : {Case{CAR_ENGINE_RUNNING, CAR_ENGINE_RUNNING | CAR_ENGINE_WAS_RUNNING},
                          Case{CAR_ENGINE_WAS_RUNNING, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.saved);
        car->state = c.saved;
        std::vector<uint8_t> record = Saved(*car);
        FileClass in("car.sav", FILE_READ | FILE_USER_BUFFER, record.data(), int(record.size()));
        copy->LoadGameEntity(in);
        EXPECT_EQ(copy->state, c.loaded);
    }

    // A gear outside the gear table is refused (the car would index past it), and the car
    // keeps a gear it can drive with.
    std::vector<uint8_t> bad_gear = first;
    // The record's size minus the size of the car's part is where that part begins; four bytes
    // further is the gear.
    bad_gear[first.size() - Car_Part(first).size() + 4] = 9;
    FileClass gear_in("car.sav", FILE_READ | FILE_USER_BUFFER, bad_gear.data(),
                      int(bad_gear.size()));
    EXPECT_THROW(copy->LoadGameEntity(gear_in), Engine_Error);
    EXPECT_LT(copy->gear, CAR_GEAR_ROWS);

    // A record cut short in the car's part, or with a wrong end mark, is refused.
    std::vector<uint8_t> cut(first.begin(), first.end() - 5);
    // The five missing bytes belong to the car entity's record, which comes last, so everything
    // before it still reads normally.
    FileClass short_in("car.sav", FILE_READ | FILE_USER_BUFFER, cut.data(), int(cut.size()));
    EXPECT_THROW(copy->LoadGameEntity(short_in), Engine_Error);
    std::vector<uint8_t> wrong = first;
    // All fields stay valid and the length is right, so only the check of the end mark can refuse
    // this record.
    wrong.back() = 151;
    FileClass wrong_in("car.sav", FILE_READ | FILE_USER_BUFFER, wrong.data(), int(wrong.size()));
    EXPECT_THROW(copy->LoadGameEntity(wrong_in), Engine_Error);
}

TEST_F(Car_Entity, each_car_varies_a_table_colour_and_the_table_stays) {
    const std::vector<Car_Colour> table = {{200, 20, 20}, {10, 250, 128}};
    const std::vector<Car_Colour> original = table;
    // Set before any car is made, because each car gets its colour from this table.
    Car_Services().colours = &table;
    std::set<std::array<uint8_t, 3>> seen;
    for (int i = 0; i < 20; ++i) {
        CarEntity* car = New_Car({100, ROAD_Y, 0.45f});
        ASSERT_TRUE(car);
        std::array<uint8_t, 3> rgb;
        car->GetColor(rgb[0], rgb[1], rgb[2]);
        seen.insert(rgb);
        // Each channel within 10 % of the same entry's, clamped to 255.
        const bool near_an_entry =
            std::any_of(table.begin(), table.end(), [&](const Car_Colour& c) {
                // The extra 1 allows for rounding to whole bytes: a base of 200 accepts 179 to
                // 221, a base of 20 accepts 17 to 23. The two entries lie so far apart that no
                // colour can match both.
                const uint8_t base[3] = {c.red, c.green, c.blue};
                for (int k = 0; k < 3; ++k)
                    if (std::fabs(float(rgb[k]) - float(base[k])) > 0.1f * float(base[k]) + 1)
                        return false;
                return true;
            });
        EXPECT_TRUE(near_an_entry) << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]);
        delete car;
    }
    // Without variation there could be at most two colours, one for each entry. Asking for more
    // than 10 of 20 leaves room for chance repeats.
    EXPECT_GT(seen.size(), 10u);
    ASSERT_EQ(table.size(), original.size());
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_TRUE(table[i].red == original[i].red && table[i].green == original[i].green &&
                    table[i].blue == original[i].blue);
}

TEST_F(Car_Entity, forgets_the_links_of_an_entity_that_dies) {
    CarEntity* car = New_Car({100, ROAD_Y, 0.45f});
    CarEntity* other = New_Car({140, ROAD_Y, 0.45f});
    ASSERT_TRUE(car && other);
    car->Start_Alarm(other);
    car->owner = other;
    EXPECT_EQ(car->alarm_cause, other);
    EXPECT_FLOAT_EQ(car->alarm_time, 10);
    // Both links point to the same entity, so this one deletion has to clear the two of them while
    // the car lives on.
    delete other;
    EXPECT_EQ(car->alarm_cause, nullptr);
    EXPECT_EQ(car->owner, nullptr);
}

TEST_F(Car_Entity, an_npc_owner_away_from_the_car_is_forgotten_after_300_s) {
    struct Case {
        const char* what;
        bool npc, drives;
        float away;
        bool forgotten;
    };
    for (const Case& c : {Case{"npc away", true, false, 300.1f, true},
                          Case{"npc not long away", true, false, 299.0f, false},
                          Case{"npc driving", true, true, 300.1f, false},
                          Case{"not an npc", false, false, 300.1f, false}}) {
        SCOPED_TRACE(c.what);
        CarEntity* car = New_Car({100, ROAD_Y, 0.45f});
        // A second car plays the owner; the class bit set below is what makes it count as an NPC.
        CarEntity* human = New_Car({140, ROAD_Y, 0.45f});
        if (c.npc)
            human->class_bits |= CLASS_NPC_HUMAN;
        car->owner = human;
        human->Set_Flags(EXEC_WATCHED);
        if (c.drives)
            car->driver = human;
        // Execute adds one frame to the absence, so an owner who is away ends the frame at exactly
        // c.away: 300.1 s is over the limit, 299 s is not.
        car->owner_absence_time = c.away - FRAME;
        car->Execute(FRAME);
        EXPECT_EQ(car->owner == nullptr, c.forgotten);
        // The link is taken back before the two are deleted, so the car does not go down with a
        // driver set by hand.
        car->driver = nullptr;
        delete car;
        delete human;
    }
}

TEST_F(Car_Entity, sleeps_only_parked_straight_and_empty) {
    CarEntity* car = New_Car({100, ROAD_Y, 0.45f});
    CarEntity* someone = New_Car({140, ROAD_Y, 0.45f});
    struct Case {
        const char* what;
        float steering;
        bool driver, unloading;
        bool may;
    };
    // The steering limit lies between 0.0009 and 0.002 and applies to both sides. Each of the last
    // two rows changes one condition of the parked car, so each is shown to keep it awake alone.
    for (const Case& c :
         {Case{"parked", 0.0f, false, false, true},
          Case{"nearly straight", 0.0009f, false, false, true},
          Case{"steered", 0.002f, false, false, false},
          Case{"steered left", -0.002f, false, false, false},
          Case{"driven", 0.0f, true, false, false}, Case{"unloading", 0.0f, false, true, false}}) {
        SCOPED_TRACE(c.what);
        car->steering_angle = c.steering;
        car->driver = c.driver ? someone : nullptr;
        car->state = c.unloading ? CAR_UNLOADING : 0;
        EXPECT_EQ(car->CanSleep(), c.may);
    }
    car->driver = nullptr;
}

TEST_F(Car_Entity, status_lines_show_speed_gear_and_level) {
    CarEntity* car = New_Car({100, ROAD_Y, 0.45f}, 0, With_Engine());
    car->forward_speed = 10;
    car->gear = CAR_GEAR_REVERSE;
    car->state = CAR_ENGINE_RUNNING;
    car->sound_pitch = 1.25f;
    car->Physics_Flags() = PHYSICS_HOLD;
    // A snapshot: the later changes to the wheel appear only in fresh calls of Status_Lines(),
    // while lines[4] below still comes from this one.
    const std::vector<CarEntity::Status_Line> lines = car->Status_Lines();
    ASSERT_EQ(lines.size(), 5u);
    // The speed is shown in km/h, so the 10 m/s set above reads 36.
    EXPECT_EQ(lines[0].text, "V=36kmh A STOP G(FREE):R M");
    // The position is printed in whole metres, so the height of 0.45 shows as 0; the pitch of 1.25
    // shows as 125 %.
    EXPECT_EQ(lines[2].text, "Car X=(100,32,0) Ign f=125%");
    // The left front wheel's ground: nothing under it, an unknown material.
    car->wheels[0].contact_fraction = 1;
    EXPECT_EQ(car->Status_Lines()[3].text, "Material(LF): air.");
    // Below 1 the wheel touches ground, and only then does the material number decide the text.
    car->wheels[0].contact_fraction = 0.8f;
    car->wheels[0].ground_material = 255;
    EXPECT_EQ(car->Status_Lines()[3].text, "Material(LF): Unknown.");
    EXPECT_EQ(lines[4].text, "Physics level 1.");
    // With the level drawing, the time to 100 km/h of the car's characteristics record.
    Settings().DrawPhysicsLevel = 1;
    const std::vector<CarEntity::Status_Line> more = car->Status_Lines();
    // Put back before the ASSERT, which would leave the test on failure with the drawing still
    // switched on for later tests.
    Settings().DrawPhysicsLevel = 0;
    ASSERT_EQ(more.size(), 6u);
    // Only the ten characters of the label are compared; the time behind it is not tested here.
    EXPECT_EQ(more[5].text.substr(0, 10), "TimeTo100:");
}

} // namespace
