// The population of a square of the fixture city (4 x 4 squares of 50): the 4/9 count rule; a
// square with lanes and walkways gets its drivers and walkers, each registered once in the square
// it stands in; a square without room passes its people to the ring neighbours by halves; the
// gone leave their square once; the replacement of a person on the life zone's ring.
#include "../ai/ai_fixture.h"

#include "ai/ai_queries.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "living/population.h"
#include "living/reinforcements.h"
#include "living/replacements.h"
#include "mission/human_characteristics.h"
#include "mission/people_table.h"
#include "sys/random.h"
#include "vehicles/car_ai_traffic.h"
#include "world/geometry_storage.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// What the fake makers made, by kind.
struct Made {
    std::vector<ExecuteObject*> walkers, drivers, cars;
    std::vector<Vector3D> walker_points;
};
Made* made = nullptr;

ExecuteObject* Fake_Walker(const CHumanCharacteristics&, Space_class*, const Vector3D& at, float,
                           int, int) {
    made->walkers.push_back(new ExecuteObject(0, "walker"));
    made->walker_points.push_back(at);
    return made->walkers.back();
}
ExecuteObject* Fake_Driver(ExecuteObject*, const CHumanCharacteristics&, int, int) {
    made->drivers.push_back(new ExecuteObject(0, "driver"));
    return made->drivers.back();
}
ExecuteObject* Fake_Car(const void*, Space_class*, const Vector3D&, const Matrix3D&, int) {
    made->cars.push_back(new ExecuteObject(0, "car"));
    return made->cars.back();
}
// The characteristics every registered fake person has (null: none).
const CHumanCharacteristics* fake_person = nullptr;
const CHumanCharacteristics* Fake_Person_Of(ExecuteObject* entity) {
    return entity ? fake_person : nullptr;
}
const AI_Car_Description FAKE_CAR = {"car.tkm", "Car"};
const void* Always_A_Car(const CHumanCharacteristics&) {
    return &FAKE_CAR;
}

class Population_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(city.failure, "");
        kept_kernel = Current_Kernel();
        Set_Current_Kernel(&kernel);
        kept_humans = Settings().UseHumans, kept_cars_per = Settings().CarsPerPerson;
        kept_riding = Settings().RidingPerTotal, kept_network = Settings().Multiplayer;
        kept_makers = Population_Services();
        kept_cars = AI_Car_Services();
        kept_world = Main_AI_World;
        Install_Population();
        Population_Services().walker = Fake_Walker;
        Population_Services().driver = Fake_Driver;
        Population_Services().car_type = Always_A_Car;
        Population_Services().person_of = Fake_Person_Of;
        AI_Car_Services().create_car_at = Fake_Car;
        // The world's space: a location registered under the fixture's id (never entered).
        Location_Registry()[uint32_t(World().location_id)] = {
            reinterpret_cast<Space_class*>(&space), nullptr};
        Main_AI_World = &World();
        made = &record;
        Settings().UseHumans = 1;
        Settings().Multiplayer = 0;
        Settings().CarsPerPerson = 0.6f;
        Settings().RidingPerTotal = 0.3f;
        Population_Reset();
    }
    void TearDown() override {
        made = nullptr;
        fake_person = nullptr;
        People_Table().Clear();
        World().reinforcement_calls.reset();
        Population_Reset();
        Location_Registry().erase(uint32_t(World().location_id));
        Main_AI_World = kept_world;
        AI_Car_Services() = kept_cars;
        Population_Services() = kept_makers;
        Settings().UseHumans = kept_humans, Settings().CarsPerPerson = kept_cars_per;
        Settings().RidingPerTotal = kept_riding, Settings().Multiplayer = kept_network;
        Set_Current_Kernel(kept_kernel);
    }
    AIWorldSmall& World() { return city.World(); }
    test::Temp_Data_Root& root() { return city.root; }
    std::vector<CHumanCharacteristics> People(int n) {
        std::vector<CHumanCharacteristics> people(static_cast<size_t>(n));
        for (CHumanCharacteristics& p : people)
            p.type = HUMAN_CIVILIAN, p.model_file = "civilian.tkm";
        return people;
    }
    // How often each id is listed over every square of level 0 (humans and cars apart).
    std::map<uint32_t, int> Listed(bool cars) {
        std::map<uint32_t, int> listed;
        for (DSquare& s : World().levels[0].squares)
            for (uint32_t id : cars ? s.cars : s.humans)
                ++listed[id];
        return listed;
    }
    std::vector<uint32_t>& Humans_Of(int32_t square) {
        return World().GetSquareByIndex(0, square)->humans;
    }

    ai_test::City city{ai_test::Fixture_City(), {7}};
    Base_server kernel{"kernel"};
    Base_server* kept_kernel = nullptr;
    float kept_humans = 0, kept_cars_per = 0, kept_riding = 0;
    decltype(Settings().Multiplayer) kept_network{};
    Population_Makers kept_makers;
    AI_Car_Hooks kept_cars;
    AIWorldSmall* kept_world = nullptr;
    int space = 0;
    Made record;
};

TEST(CountRule, RoundsUpFromFourNinths) {
    const struct {
        float x;
        int32_t count;
    } cases[] = {{0.0f, 0}, {-2.0f, 0}, {0.44f, 0}, {0.45f, 1}, {1.0f, 1},
                 {2.3f, 2}, {2.5f, 3},  {3.0f, 3},  {6.9f, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(Count_Rule(c.x), c.count) << c.x;
}

// Square (3, 2): lanes of R0 and R4, walkways W3 and W4. Ten people: 3 riders, 7 walkers.
TEST_F(Population_Test, ASquareWithLanesAndWalkwaysGetsItsDriversAndWalkersEachRegisteredOnce) {
    const int32_t s = 3 + 2 * 4, a = 2 + 2 * 4, b = 3 + 1 * 4;
    Random_Seed(11);
    Populate_People(World(), s, a, b, People(10));
    EXPECT_EQ(record.drivers.size(), 3u);
    EXPECT_EQ(record.cars.size(), 3u);
    EXPECT_EQ(record.walkers.size(), 7u);
    // Each walker is registered in the square it stands in.
    for (size_t i = 0; i < record.walkers.size(); ++i) {
        int32_t column = 0, row = 0;
        World().PointToCell(record.walker_points[i].x, record.walker_points[i].y, column, row);
        EXPECT_EQ(column + row * 4, Population_Square_Of(record.walkers[i]->Id()));
    }
    const std::map<uint32_t, int> humans = Listed(false), cars = Listed(true);
    EXPECT_EQ(humans.size(), 10u);
    for (ExecuteObject* e : record.walkers)
        EXPECT_EQ(humans.at(e->Id()), 1);
    for (ExecuteObject* e : record.drivers) {
        EXPECT_EQ(humans.at(e->Id()), 1);
        EXPECT_EQ(Population_Square_Of(e->Id()), s);
    }
    ASSERT_EQ(cars.size(), 3u);
    for (ExecuteObject* e : record.cars)
        EXPECT_EQ(cars.at(e->Id()), 1);

    // A walker that goes leaves its square once; a second word of it changes nothing.
    ExecuteObject* gone = record.walkers.front();
    const int32_t where = Population_Square_Of(gone->Id());
    const size_t before = Humans_Of(where).size();
    Population_Forget(gone);
    Population_Forget(gone);
    EXPECT_EQ(Humans_Of(where).size(), before - 1);
    EXPECT_EQ(Population_Square_Of(gone->Id()), -1);
}

// Square (0, 3) has neither lanes nor walkways: the riders get no car and are not made, the
// walkers from index 3 go to a up to (10 + 3) / 2 = 6, then from (10 + 6) / 2 = 8 to b (without
// a: from (10 + 3) / 2 = 6).
TEST_F(Population_Test, ASquareWithoutRoomPassesItsPeopleToTheNeighboursByHalves) {
    const int32_t s = 0 + 3 * 4, a = 3 + 2 * 4, b = 3 + 1 * 4;
    const struct {
        int32_t a, b;
        size_t in_a, in_b;
    } cases[] = {{a, b, 3, 2}, {-1, b, 0, 4}, {a, -1, 3, 0}, {-1, -1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        Random_Seed(5);
        record = Made();
        Populate_People(World(), s, c.a, c.b, People(10));
        EXPECT_TRUE(record.drivers.empty());
        size_t in_a = 0, in_b = 0;
        for (ExecuteObject* e : record.walkers) {
            in_a += Population_Square_Of(e->Id()) == a;
            in_b += Population_Square_Of(e->Id()) == b;
        }
        EXPECT_EQ(in_a, c.in_a);
        EXPECT_EQ(in_b, c.in_b);
        EXPECT_EQ(record.walkers.size(), c.in_a + c.in_b);
        EXPECT_TRUE(Humans_Of(s).empty());
    }
}

// A replacement goes to the ring square whose district expects people of the kind: the ring
// (3, 2), (2, 2), (3, 1) of which only (3, 2) has the walkers' district; a walker is made there,
// with_car a car with its driver; a ring without such a square gets nobody.
TEST_F(Population_Test, AReplacementComesOnTheRingSquareWhoseDistrictHasTheKind) {
    root().Write_File("data/humans.inf", "HUMANSINFO\nDistrict = Harbour\nDistrictNumber = 0\n"
                                         "Name = Stroller\nType = civilian\nFile = civilian.tkm\n"
                                         "MinimumToCreate = 2\nMaximumToCreate = 4\n");
    root().Write_File("data/ai/actors.cast", "ACTORS\n");
    ASSERT_TRUE(People_Table().Load(PEOPLE_TABLE_FILE, ACTORS_FILE));
    const CHumanCharacteristics* stroller = People_Table().FindTemplate("Stroller");
    ASSERT_NE(stroller, nullptr);
    const int32_t s = 3 + 2 * 4;
    for (DSquare& square : World().levels[0].squares)
        square.generator = -1;
    World().GetSquareByIndex(0, s)->generator = 0;
    const std::vector<int32_t> ring = {-1, 2 + 2 * 4, s, 3 + 1 * 4};
    Random_Seed(3);
    EXPECT_TRUE(Replace_On_Ring(*stroller, false, World(), ring));
    ASSERT_EQ(record.walkers.size(), 1u);
    EXPECT_EQ(Population_Square_Of(record.walkers[0]->Id()), s);
    EXPECT_TRUE(Replace_On_Ring(*stroller, true, World(), ring));
    ASSERT_EQ(record.cars.size(), 1u);
    ASSERT_EQ(record.drivers.size(), 1u);
    EXPECT_EQ(Population_Square_Of(record.drivers[0]->Id()), s);
    EXPECT_FALSE(Replace_On_Ring(*stroller, false, World(), {-1, 2 + 2 * 4, 3 + 1 * 4}));
    EXPECT_EQ(record.walkers.size(), 1u);
    People_Table().Clear();
}

// A table of one kind in one square: (3, 2) has the strollers' district with a minimum of 2.
class Saturation_Test : public Population_Test {
  protected:
    void SetUp() override {
        Population_Test::SetUp();
        root().Write_File("data/humans.inf",
                          "HUMANSINFO\nDistrict = Harbour\nDistrictNumber = 0\n"
                          "Name = Stroller\nType = civilian\nFile = civilian.tkm\n"
                          "MinimumToCreate = 2\nMaximumToCreate = 4\n");
        root().Write_File("data/ai/actors.cast", "ACTORS\n");
        ASSERT_TRUE(People_Table().Load(PEOPLE_TABLE_FILE, ACTORS_FILE));
        stroller = People_Table().FindTemplate("Stroller");
        ASSERT_NE(stroller, nullptr);
        for (DSquare& square : World().levels[0].squares)
            square.generator = -1;
        World().GetSquareByIndex(0, s)->generator = 0;
        kept_period = Settings().ReinforcementPeriod;
    }
    void TearDown() override {
        Settings().ReinforcementPeriod = kept_period;
        Population_Test::TearDown();
    }
    float kept_period = 0;
    const int32_t s = 3 + 2 * 4, other = 2 + 2 * 4;
    const CHumanCharacteristics* stroller = nullptr;
};

// The square is saturated once the people registered in it that match the district's entry of
// the kind reach the entry's minimum; a square whose district has no such entry always is.
TEST_F(Saturation_Test, ASquareIsSaturatedOnceItHoldsTheMinimumOfTheKind) {
    fake_person = stroller;
    CHumanCharacteristics cop = *stroller;
    cop.type = HUMAN_COP;
    const std::vector<int32_t> ring = {-1, other, s};
    EXPECT_TRUE(Is_Type_Saturated(*stroller, World(), 0, other));
    EXPECT_TRUE(Is_Type_Saturated(cop, World(), 0, s));
    std::vector<std::unique_ptr<ExecuteObject>> there;
    for (size_t registered = 0; registered <= 2; ++registered) {
        SCOPED_TRACE(registered);
        EXPECT_EQ(Is_Type_Saturated(*stroller, World(), 0, s), registered >= 2);
        EXPECT_EQ(Unsaturated_Ring(*stroller, World(), 0, ring),
                  registered >= 2 ? std::vector<int32_t>{} : std::vector<int32_t>{s});
        there.push_back(std::make_unique<ExecuteObject>(0, "stroller"));
        World().GetSquareByIndex(0, s)->AddHuman(there.back()->Id());
    }
    // People of another entry do not count.
    fake_person = &cop;
    EXPECT_FALSE(Is_Type_Saturated(*stroller, World(), 0, s));
}

// A live call in the life zone makes the replacements choose; a call past its time is dropped.
TEST_F(Saturation_Test, AReinforcementIsNearWhileALiveCallLiesInTheZone) {
    EXPECT_FALSE(Is_Reinforcement_Near(World(), 0));
    Settings().ReinforcementPeriod = 60;
    Register_Reinforcement_Call(World(), 0, 160, 110, HUMAN_COP, *stroller, Reinforcement_Clock());
    EXPECT_TRUE(Is_Reinforcement_Near(World(), 0));
    Set_Reinforcement_Clock(Reinforcement_Clock() + 1000);
    EXPECT_FALSE(Is_Reinforcement_Near(World(), 0));
    EXPECT_TRUE(Reinforcement_Calls(World(), 0)->empty());
}

// Without a passenger count: a cop the player got rid of files a call at the place and nothing
// is made; anyone else gets a car with a driver on the ring square whose district expects the
// kind; nothing with the population off or outside the main AI world.
TEST_F(Saturation_Test, ACarWithADriverWithoutACountIsMadeOnTheRingOrFilesACall) {
    const std::vector<int32_t> ring = {-1, other, s, 3 + 1 * 4};
    const Vector3D at(160, 110, 0);
    EXPECT_EQ(
        Make_Car_With_Driver(*stroller, World(), 0, at, HUMAN_COP, true, 0.1f, nullptr, &ring),
        nullptr);
    EXPECT_TRUE(record.cars.empty());
    ASSERT_NE(Reinforcement_Calls(World(), 0), nullptr);
    ASSERT_EQ(Reinforcement_Calls(World(), 0)->size(), 1u);
    EXPECT_EQ(Reinforcement_Calls(World(), 0)->front().kind, HUMAN_COP);
    EXPECT_EQ(Reinforcement_Calls(World(), 0)->front().x, at.x);

    Random_Seed(3);
    Make_Car_With_Driver(*stroller, World(), 0, at, HUMAN_CIVILIAN, false, 0.1f, nullptr, &ring);
    ASSERT_EQ(record.cars.size(), 1u);
    ASSERT_EQ(record.drivers.size(), 1u);
    EXPECT_EQ(Population_Square_Of(record.drivers[0]->Id()), s);
    EXPECT_EQ(Reinforcement_Calls(World(), 0)->size(), 1u);

    Settings().UseHumans = 0;
    Make_Car_With_Driver(*stroller, World(), 0, at, HUMAN_CIVILIAN, false, 0.1f, nullptr, &ring);
    Settings().UseHumans = 1;
    Main_AI_World = nullptr;
    Make_Car_With_Driver(*stroller, World(), 0, at, HUMAN_CIVILIAN, false, 0.1f, nullptr, &ring);
    Main_AI_World = &World();
    EXPECT_EQ(record.cars.size(), 1u);
}

} // namespace
