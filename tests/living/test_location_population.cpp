// The population of a location world without squares (two storeys, one walkway below, two
// above): the people spread over the levels by their share of the walkways, the world marked
// populated once; a location whose district is the table's first (0) gets nobody; dropping the
// location forgets the population and deletes its people, and the next load populates it again;
// the geometry storage's load and drop hooks reach the location's world, and a location loaded
// before its world existed is populated once the universe is there.
#include "../ai/ai_fixture.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "living/population.h"
#include "mission/human_characteristics.h"
#include "mission/people_table.h"
#include "sys/random.h"
#include "world/geometry_storage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t LOCATION = 7;

struct Made_Person {
    ExecuteObject* person;
    Vector3D at;
    int level;
};
std::vector<Made_Person>* made = nullptr;

ExecuteObject* Fake_Walker(const CHumanCharacteristics&, Space_class*, const Vector3D& at, float,
                           int, int level) {
    made->push_back({new ExecuteObject(0, "indoor walker"), at, level});
    return made->back().person;
}

writers::Ai_World_Desc Two_Storeys() {
    writers::Ai_World_Desc d;
    d.world_type = AI_WORLD_HAS_DEFAULT_SQUARE;
    d.ambient_sound = "-";
    d.levels = 2;
    d.x0 = -4, d.y0 = -4, d.x1 = 40, d.y1 = 20;
    d.square_size = 8;
    writers::Ai_WalkWay_Desc below;
    below.start = {2, 8, 0}, below.end = {34, 8, 0};
    writers::Ai_WalkWay_Desc hall = below, landing = below;
    hall.level = landing.level = 1;
    hall.start.z = hall.end.z = landing.start.z = landing.end.z = 3;
    landing.start = {2, 14, 3}, landing.end = {34, 14, 3};
    d.walkways = {below, hall, landing};
    return d;
}

class Location_Population_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(city.failure, "");
        kept_kernel = Current_Kernel();
        Set_Current_Kernel(&kernel);
        kept_humans = Settings().UseHumans, kept_network = Settings().Multiplayer;
        kept_makers = Population_Services();
        Population_Services().walker = Fake_Walker;
        made = &record;
        Settings().UseHumans = 1;
        Settings().Multiplayer = 0;
        city.root.Write_File("data/humans.inf",
                             "HUMANSINFO\nDistrict = Defaults\nDistrictNumber = 0\n"
                             "Name = Nobody\nType = civilian\nFile = civilian.tkm\n"
                             "District = Indoors\nDistrictNumber = 1\n"
                             "Name = Tenant\nType = civilian\nFile = civilian.tkm\n"
                             "MinimumToCreate = 6\nMaximumToCreate = 6\n");
        city.root.Write_File("data/ai/actors.cast", "ACTORS\n");
        ASSERT_TRUE(People_Table().Load(PEOPLE_TABLE_FILE, ACTORS_FILE));
        ASSERT_NE(World().default_square, nullptr);
        World().default_square->generator = People_Table().District_Index("Indoors");
        ASSERT_GT(World().default_square->generator, 0);
        Population_Reset();
    }
    void TearDown() override {
        made = nullptr;
        Population_Reset();
        People_Table().Clear();
        Population_Services() = kept_makers;
        Settings().UseHumans = kept_humans, Settings().Multiplayer = kept_network;
        Set_Current_Kernel(kept_kernel);
    }
    AIWorldSmall& World() { return city.World(); }
    std::vector<CHumanCharacteristics> People(int n) {
        std::vector<CHumanCharacteristics> people(static_cast<size_t>(n));
        for (CHumanCharacteristics& p : people)
            p.type = HUMAN_CIVILIAN, p.model_file = "civilian.tkm";
        return people;
    }
    size_t On_Level(int level) const {
        size_t n = 0;
        for (const Made_Person& m : record)
            n += m.level == level;
        return n;
    }
    Space_class* Space() { return reinterpret_cast<Space_class*>(&space); }

    ai_test::City city{Two_Storeys(), {LOCATION}};
    Base_server kernel{"kernel"};
    Base_server* kept_kernel = nullptr;
    float kept_humans = 0;
    decltype(Settings().Multiplayer) kept_network{};
    Population_Makers kept_makers;
    std::vector<Made_Person> record;
    int space = 0;
};

// Six people over walkways 1 : 2: the first level's quota is 2, so people 0 .. 2 stand below
// (the level moves up after the person at the quota) and 3 .. 5 above, each on its way.
TEST_F(Location_Population_Test, PeopleSpreadOverTheLevelsByTheirWalkwaysAndTheWorldIsMarked) {
    Random_Seed(4);
    Populate_Location_People(World(), Space(), People(6));
    ASSERT_EQ(record.size(), 6u);
    EXPECT_EQ(On_Level(0), 3u);
    EXPECT_EQ(On_Level(1), 3u);
    for (const Made_Person& m : record) {
        EXPECT_GE(m.at.x, 2.0f);
        EXPECT_LE(m.at.x, 34.0f);
        EXPECT_NEAR(m.at.z, m.level == 0 ? 1.0f : 4.0f, 1e-3f);
    }
    EXPECT_TRUE(World().world_type & AI_WORLD_POPULATED);
    EXPECT_EQ(Location_Population_Count(World()), 6);
}

// Ten tries for the whole run: with twelve people, the tenth person spends the last one and
// moves the run up; the run ends on the last level without the populated mark.
TEST_F(Location_Population_Test, TheRunEndsOnTheLastLevelOnceItsTenTriesAreSpent) {
    Random_Seed(4);
    Populate_Location_People(World(), Space(), People(12));
    EXPECT_EQ(record.size(), 10u);
    EXPECT_FALSE(World().world_type & AI_WORLD_POPULATED);
}

// The table's people: once per load; district 0 or the population off gives nobody; the drop
// forgets the mark, deletes the people, and the next load populates again.
TEST_F(Location_Population_Test, ALoadPopulatesOnceAndADropForgetsAndDeletesThePeople) {
    Random_Seed(9);
    Populate_Location(World(), Space());
    const size_t first = record.size();
    ASSERT_GT(first, 0u);
    Populate_Location(World(), Space());
    EXPECT_EQ(record.size(), first);

    Forget_Population(World());
    EXPECT_FALSE(World().world_type & AI_WORLD_POPULATED);
    EXPECT_TRUE(World().world_type & AI_WORLD_POPULATION_FORGOTTEN);
    EXPECT_EQ(Location_Population_Count(World()), 0);
    for (const Made_Person& m : record)
        EXPECT_TRUE(m.person->Flags() & EXEC_DELETED);
    kernel.Execute(0.01f);

    Populate_Location(World(), Space());
    EXPECT_EQ(record.size(), 2 * first);
    EXPECT_TRUE(World().world_type & AI_WORLD_POPULATED);
    EXPECT_FALSE(World().world_type & AI_WORLD_POPULATION_FORGOTTEN);

    Forget_Population(World());
    const struct {
        int32_t district;
        float humans;
        int network;
    } nobody[] = {{0, 1, 0}, {-1, 1, 0}, {1, 0, 0}, {1, 1, 1}};
    for (const auto& c : nobody) {
        SCOPED_TRACE(c.district);
        World().default_square->generator = c.district;
        Settings().UseHumans = c.humans;
        Settings().Multiplayer = c.network;
        const size_t before = record.size();
        Populate_Location(World(), Space());
        EXPECT_EQ(record.size(), before);
    }
}

// The storage's hooks name the location by id: the installed ones reach its AI world.
TEST_F(Location_Population_Test, TheStorageHooksPopulateAndForgetTheLocationsWorld) {
    AIUniverse universe{3};
    universe.worlds.push_back(&World());
    AIUniverse* kept_universe = AI_Universe;
    AI_Universe = &universe;
    const Location_Space_Hooks kept_hooks = Location_Space_Services();
    const Population_Makers fake = Population_Services();
    Install_Population();
    Population_Services() = fake;
    Random_Seed(9);
    Location_Space_Services().loaded(uint32_t(LOCATION), Space());
    EXPECT_GT(record.size(), 0u);
    EXPECT_TRUE(World().world_type & AI_WORLD_POPULATED);
    Location_Space_Services().dropped(uint32_t(LOCATION));
    EXPECT_TRUE(World().world_type & AI_WORLD_POPULATION_FORGOTTEN);
    // A location loaded before its world existed is populated once the universe is there.
    const size_t before = record.size();
    Location_Registry()[uint32_t(LOCATION)] = {Space(), nullptr};
    Populate_Loaded_Locations();
    Location_Registry().erase(uint32_t(LOCATION));
    EXPECT_GT(record.size(), before);
    EXPECT_TRUE(World().world_type & AI_WORLD_POPULATED);
    Location_Space_Services() = kept_hooks;
    universe.worlds.clear();
    AI_Universe = kept_universe;
}

} // namespace
