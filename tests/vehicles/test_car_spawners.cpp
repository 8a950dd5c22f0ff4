// The cars' console entries and the free cars: every spawner and the calibration command take
// their places in the console's table, every car model the game names is one the demo writes,
// and the free cars stand on the ground where they are parked, owned by nobody without a player.
#include "test_car_models_fixture.h"

#include "console/console_entries.h"
#include "console/console_text.h"
#include "core/console_entry.h"
#include "people/player.h"
#include "vehicles/car_spawners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace cartest;

// The tests register the console entries with the car hook unset and then set, match the model
// names the game uses against the demo models, and create the free cars in a small world to check
// their number, place, turn, colour and ownership. The two file names here are used both in the
// name check and by the fixtures that prepare the world. Tests that create or summon cars read the
// shared live count first and compare against it afterwards, so cars alive beforehand do not
// matter.
const char* const FREE_CAR_MODELS[] = {"pogruz.tkm", "truck.tkm"};

TEST(CarSpawnerEntries, TheConsoleTableHoldsEverySpawnerAndTheCalibrationOnceTheCarsAreLinked) {
    // These two commands are added by hand; the others come from the spawner table, so a new row
    // there is covered without touching this test.
    std::vector<std::string> names = {"CarExperiments", "CarCop"};
    for (const Car_Spawner& s : CAR_SPAWNERS)
        names.push_back(s.command);
    // The hook is a global function pointer that the loop overwrites, so its value is kept here to
    // be put back afterwards.
    void (*kept)(CConsoleBase*, const char*) = Console_Register_Car_Entry;
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "not linked");
        Console_Register_Car_Entry = linked ? Register_Car_Console_Entry : nullptr;
        // Each pass gets its own console, so an entry can only come from the registration made in
        // that pass.
        ConsoleText console(100);
        Register_Console_Entries(&console);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const ConsoleEntry* entry = console.Find_Entry(name.c_str());
            // This checks both directions: without the hook the name must be absent, with it
            // present. A null entry is therefore a correct result on the first pass, and the
            // checks below need their guard.
            ASSERT_EQ(entry != nullptr, linked);
            if (entry) {
                EXPECT_EQ(entry->kind, CONSOLE_COMMAND);
                EXPECT_NE(entry->handler, nullptr);
            }
        }
        // The names the cars do not own stay waiting.
        EXPECT_EQ(console.Find_Entry("CheckCarsRegistration"), nullptr);
    }
    Console_Register_Car_Entry = kept;
}

TEST(CarSpawnerEntries, EveryCarModelTheGameNamesIsADemoCarWithAWorkingEngine) {
    std::set<std::string> written;
    for (const writers::Demo_Car_Model& m : writers::Demo_Car_Models()) {
        // insert reports false in second when the name is already in the set, so two demo models
        // with one file name fail here.
        EXPECT_TRUE(written.insert(m.file_name).second) << m.file_name << " twice";
        EXPECT_GT(m.car.engine_hit_points, 0) << m.file_name;
    }
    std::vector<std::string> named;
    for (const Car_Spawner& s : CAR_SPAWNERS)
        named.push_back(s.model_file);
    named.insert(named.end(), std::begin(FREE_CAR_MODELS), std::end(FREE_CAR_MODELS));
    for (const std::string& name : named)
        EXPECT_TRUE(written.count(name)) << name;
}

class FreeCars : public Car_Models_World {
  protected:
    FreeCars() : Car_Models_World({FREE_CAR_MODELS[0], FREE_CAR_MODELS[1]}) {}
};

TEST_F(FreeCars, TwoFreeCarsStandOnTheGroundWhereTheyAreParked) {
    // The ground spans x 448 to 576 and y -256 to -128, which encloses both parking spots, (506,
    // -196) and (537, -203).
    Ground(448, -256, 576, -128);
    ASSERT_EQ(CHand::Local(), nullptr);
    const int live = Car_Stats().live;
    Create_Free_Cars(world.get());
    EXPECT_EQ(Car_Stats().live, live + 2);
    struct Expected {
        float x, y, yaw;
        uint8_t rgb[3];
    };
    const Expected expected[2] = {{506, -196, 3.14159265f, {41, 139, 131}},
                                  {537, -203, 0, {186, 16, 16}}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.x);
        CarEntity* car = nullptr;
        // The lambda below captures nothing, so this pair carries the wanted spot in and the found
        // car out through the context pointer.
        std::pair<const Expected*, CarEntity**> search(&e, &car);
        kernel->For_Each_Object(
            [](ExecuteObject* object, void* context) {
                auto* found = static_cast<std::pair<const Expected*, CarEntity**>*>(context);
                auto* c = dynamic_cast<CarEntity*>(object);
                // The x coordinate alone tells the cars apart: the spots are 31 apart in x and the
                // tolerance is 0.01.
                if (c && std::fabs(c->fields.position.x - found->first->x) < 0.01f)
                    *found->second = c;
            },
            &search);
        ASSERT_NE(car, nullptr);
        EXPECT_STREQ(car->Name().Text(), "Free car");
        EXPECT_NEAR(car->fields.position.y, e.y, 0.01f);
        // On the ground: the floor-offset point of the car lies at height 0.
        EXPECT_NEAR(car->fields.position.z + car->floor_offset, 0.0f, 0.02f);
        // The first matrix column holds the cosine and sine of the yaw: about (-1, 0) for the car
        // turned by pi, (1, 0) for the other.
        EXPECT_NEAR(car->fields.orientation.m[0][0], std::cos(e.yaw), 1e-3f);
        EXPECT_NEAR(car->fields.orientation.m[1][0], std::sin(e.yaw), 1e-3f);
        uint8_t rgb[3];
        car->GetColor(rgb[0], rgb[1], rgb[2]);
        // Vectors are compared by content, whereas bare arrays would be compared by address.
        EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), std::vector<uint8_t>(e.rgb, e.rgb + 3));
        EXPECT_TRUE(car->fields.flags & ENTITY_KEEP_OUT_OF_DISAPPEAR);
        EXPECT_FALSE(car->state & CAR_PLAYER_DRIVES);
        EXPECT_EQ(car->owner, nullptr);
    }
}

// The second model is there but is no car.
class FreeCarsWithOneBroken : public Car_Models_World {
  protected:
    FreeCarsWithOneBroken() : Car_Models_World({FREE_CAR_MODELS[0]}) {}
    void SetUp() override {
        writers::Car_Fixture plain;
        // Without the car descriptor the file is still written under the expected name, so what
        // gets tested is a model of the wrong kind and not an absent file.
        plain.car_descriptor = false;
        Write_Model(FREE_CAR_MODELS[1], writers::Car_Fixture_Bytes(plain));
        Car_Models_World::SetUp();
    }
};

TEST_F(FreeCarsWithOneBroken, TheModelThatIsNoCarIsSkippedAndTheOtherCarIsStillMade) {
    Ground(448, -256, 576, -128);
    const int live = Car_Stats().live;
    Create_Free_Cars(world.get());
    EXPECT_EQ(Car_Stats().live, live + 1);
}

TEST(CarSpawnerEntries, SummoningWithoutAPlayerMakesNothing) {
    ASSERT_EQ(CHand::Local(), nullptr);
    const int live = Car_Stats().live;
    EXPECT_EQ(Spawn_Car_By_Model("ago.tkm"), nullptr);
    // The null result alone would not show a car that was created and then left behind; the
    // unchanged count does.
    EXPECT_EQ(Car_Stats().live, live);
}

} // namespace
