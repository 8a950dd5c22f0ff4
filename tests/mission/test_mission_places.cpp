// Missions on an AI world: places drawn on walkways and roads and in district squares, the
// TimerAuto route length, created things set down clear of what stands at their place, things
// to take hidden in containers, and the car item's lock, alarm, plate, colour, driver and the
// damage booked when it is delivered.
#include "mission_run_fixture.h"

#include "../ai/ai_city_fixture.h"

#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "items/inventory.h"
#include "mission/car_tables.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "sys/random.h"
#include "vehicles/car_entity.h"
#include "writers/car_writer.h"

#include <cmath>

using namespace missionfix;

namespace {

float Distance_2D(const float* a, float x, float y) {
    return std::hypot(a[0] - x, a[1] - y);
}

class Mission_Places_Test : public Mission_Run_Test {
  protected:
    void SetUp() override {
        Mission_Run_Test::SetUp();
        root.Write_File("data/ai/city_programs.txt",
                        writers::Ai_Programs_Text(ai_test::Fixture_Programs()));
        root.Write_File("data/ai/city.aiw", writers::Ai_World_Text(ai_test::Fixture_City()));
        const int32_t ids[1] = {0}, numbers[1] = {0};
        data.CreateInstances("city", ids, numbers, 1);
        std::vector<AI_Portal_Record> records;
        ASSERT_NO_THROW(
            data.LoadWorldFile("Data\\AI\\city.aiw", AI_Universe_Properties(), &records));
        kept_world = Main_AI_World;
        Main_AI_World = data.instances[0].get();
    }
    void TearDown() override {
        Main_AI_World = kept_world;
        Cars_Table().Clear();
        Colours_Table().Clear();
        Mission_Run_Test::TearDown();
    }
    AIWorldSmall& World() { return *Main_AI_World; }
    // A mission read from its written file, not started (its operations are called directly).
    CMission& Loaded(const writers::Mission_Rows& rows) {
        return Loaded_Mission("placed.mis", rows);
    }
    bool On_Walkway(const float* p) { return FindSectionAt(p[0], p[1], 0, 2, World()) != nullptr; }
    bool On_Road(const float* p) { return FindSectionAt(p[0], p[1], 0, 1, World()) != nullptr; }

    AIWorldData data{"city"};
    AIWorldSmall* kept_world = nullptr;
};

} // namespace

// Near an event within 3 gives a walkway point at most 3 away; a car far from it a road point;
// a district far from the centre is still found (within 10000) and the place drawn 1 to 50
// from one of its squares; the file's district numbers are the AI world's district names.
TEST_F(Mission_Places_Test, PlacesAreDrawnOnWalkwaysRoadsAndInTheNamedDistricts) {
    std::vector<writers::Table_Row> near = {{"Type", "reach"},
                                            {"PlaceNearEvent", "Base"},
                                            {"PlaceMinRadius", "0"},
                                            {"PlaceMaxRadius", "3"}};
    std::vector<writers::Table_Row> car = {{"Type", "use"},         {"ItemType", "car"},
                                           {"ItemName", "Ago"},     {"PlaceFarFromEvent", "Base"},
                                           {"PlaceMinRadius", "0"}, {"PlaceMaxRadius", "150"}};
    std::vector<writers::Table_Row> district = {{"Type", "reach"},
                                                {"PlaceNearEvent", "West"},
                                                {"PlaceMaxRadius", "5"},
                                                {"PlaceDistricts", "1"}};
    for (uint32_t seed : {1u, 7u, 99u, 1234u}) {
        SCOPED_TRACE(seed);
        Random_Seed(seed);
        CMission& m = Loaded({{},
                              ACCEPT,
                              {{"Base", At("reach", 140, 88)},
                               {"Near", near},
                               {"Car", car},
                               {"West", At("reach", 10, 10)},
                               {"Hill", district}}});
        ASSERT_EQ(m.Event_Count(), 5u);
        ASSERT_EQ(m.Event(4).place_districts, std::vector<std::string>{"Hill"});
        for (size_t i = 0; i < m.Event_Count(); ++i)
            m.ResolvePlace(i);
        const CMissionEvent& n = m.Event(1);
        EXPECT_TRUE(n.place_resolved);
        EXPECT_LE(Distance_2D(n.place_position, 140, 88), 3.0f + 1e-3f);
        EXPECT_TRUE(On_Walkway(n.place_position));
        const CMissionEvent& c = m.Event(2);
        EXPECT_TRUE(On_Road(c.place_position))
            << c.place_position[0] << ", " << c.place_position[1];
        EXPECT_LE(Distance_2D(c.place_position, 140, 88), 150.0f + 1e-3f);
        const CMissionEvent& h = m.Event(4);
        EXPECT_EQ(h.place_location, "World");
        EXPECT_TRUE(On_Walkway(h.place_position));
        // Every Hill square's centre has x >= 125; the point is at most 50 from one.
        EXPECT_GE(h.place_position[0], 75.0f);
    }
}

// TimerAuto asks the AI universe for the road route from the player to the place.
TEST_F(Mission_Places_Test, TimerAutoCountsTheRouteFromThePlayerToThePlace) {
    Move_Player(Vector3D(102, 40, 0));
    std::vector<writers::Table_Row> reach = At("reach", 170, 98);
    reach.push_back({"TimerAuto", "1"});
    CMission& m = Loaded({{}, ACCEPT, {{"Far", reach}}});
    m.StartEvent(0);
    float route = 0;
    ASSERT_TRUE(RoadRouteLength(Vector3D(102, 40, 0), Vector3D(170, 98, 0), route));
    ASSERT_TRUE(Seen().timer_shown);
    EXPECT_FLOAT_EQ(Seen().timer, std::trunc(Mission_Auto_Timer(route, EVENT_REACH)));
    EXPECT_NE(Seen().timer, std::trunc(Mission_Auto_Timer(MISSION_ROUTE_UNKNOWN, EVENT_REACH)));
}

// A created thing whose place is taken by a crate is set down on a walkway point clear of it
// when the player comes near.
TEST_F(Mission_Places_Test, ACreatedThingIsSetDownClearOfWhatStandsAtItsPlace) {
    const Vector3D at(140, 88, 0);
    auto* crate =
        new Dynamic_Entity_class("box.tkm", "Crate", world.get(), 0, &at, nullptr, nullptr, 10, 0);
    std::vector<writers::Table_Row> deliver = At("deliver", 140, 88);
    deliver.push_back({"ItemType", "thing"});
    deliver.push_back({"ItemName", "Pistol"});
    CMission& m = Loaded({{}, ACCEPT, {{"Drop", deliver}}});
    m.CreateItem(0, false, false);
    Model_Entity_class* pistol = m.Item(m.Event(0));
    ASSERT_NE(pistol, nullptr);
    EXPECT_EQ(m.Pending_Count(), 1u);
    Move_Player(Vector3D(130, 88, 0));
    m.Start(nullptr, nullptr, true);
    Answer_Last(true);
    Steps(m, 12);
    EXPECT_EQ(m.Pending_Count(), 0u);
    const Vector3D p = pistol->fields.position;
    const float moved = std::hypot(p.x - at.x, p.y - at.y);
    EXPECT_GT(moved, 0.1f) << "moved off the crate";
    EXPECT_LE(moved, 500.0f);
    const float point[2] = {p.x, p.y};
    EXPECT_TRUE(On_Walkway(point));
    delete crate;
}

// A thing to take that lies in the world stays there one time in three; otherwise it goes
// into the inventory of a container near its place, which becomes the taken object and the
// HUD's target.
TEST_F(Mission_Places_Test, AThingToTakeIsHiddenInANearbyContainerTwoTimesInThree) {
    const Vector3D crate_at(12, 3, 0);
    auto* crate = new Dynamic_Entity_class("box.tkm", "Crate", world.get(), 0, &crate_at, nullptr,
                                           nullptr, 10, 0);
    ASSERT_NE(Make_Part_Inventory(*crate, 0), nullptr);
    std::vector<writers::Table_Row> take = At("take", 10, 0);
    take.push_back({"ItemType", "thing"});
    take.push_back({"ItemName", "Pistol"});
    take.push_back({"ItemToTakeName", "Pistol"});
    int hidden = 0, stayed = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        Random_Seed(seed);
        CMission& m = Loaded({{}, ACCEPT, {{"Pick", take}}});
        m.CreateItem(0, false, false);
        Model_Entity_class* pistol = m.Item(m.Event(0));
        ASSERT_NE(pistol, nullptr);
        if (m.Taken(m.Event(0)) == crate) {
            ++hidden;
            EXPECT_TRUE(Part_Inventory(*crate, 0)->Contains(pistol));
            EXPECT_TRUE(crate->fields.flags & 1u) << "the container mark";
            EXPECT_EQ(m.Pending_Count(), 0u);
            EXPECT_EQ(m.FindEventByItem(*crate), &m.Event(0));
            m.StartEvent(0);
            EXPECT_FLOAT_EQ(Seen().target.x, crate_at.x);
        } else {
            ++stayed;
            EXPECT_EQ(m.Taken(m.Event(0)), nullptr);
            EXPECT_FALSE(Part_Inventory(*crate, 0)->Contains(pistol));
        }
        m.RemoveAll();
        crate->fields.flags &= ~1u;
    }
    EXPECT_GT(stayed, 3);
    EXPECT_GT(hidden, stayed);
    delete crate;
}

// The car item gets the file's lock, alarm, plate and colour and, with ItemCarWithHuman, a
// mission driver at the wheel; delivered with half its body's health it costs a twentieth of
// its price.
TEST_F(Mission_Places_Test, TheCarItemIsDressedAndItsDeliveredDamageIsBooked) {
    const std::vector<uint8_t> car = writers::Car_Fixture_Bytes();
    root.Write_File("data/models/ago.tkm", std::string(car.begin(), car.end()));
    root.Write_File("data/models/ago.act", writers::Car_Actions());
    root.Write_File("data/cars.inf", "CARSINFO\nName = Ago\nFile = ago.tkm\nPrice = 1000\n");
    root.Write_File("data/colors.inf", "COLORSINFO\nName = Rust\nR = 200.7\nG = 60\nB = 10\n");
    ASSERT_TRUE(Cars_Table().Load(CARS_TABLE_FILE));
    ASSERT_TRUE(Colours_Table().Load(COLOURS_TABLE_FILE));
    std::vector<writers::Table_Row> deliver = At("deliver", 40, 0);
    for (const writers::Table_Row& row :
         std::vector<writers::Table_Row>{{"ItemType", "car"},
                                         {"ItemName", "Ago"},
                                         {"ItemCarPlate", "QX12"},
                                         {"ItemCarColor", "Rust"},
                                         {"ItemCarLockType", "Electrical"},
                                         {"ItemCarLockLevel", "3"},
                                         {"ItemCarAlarmLevel", "2"},
                                         {"ItemCarWithHuman", "1"}})
        deliver.push_back(row);
    CMission& m = Loaded({{}, ACCEPT, {{"Bring", deliver}}});
    m.CreateItem(0, false, false);
    auto* made = dynamic_cast<CarEntity*>(m.Item(m.Event(0)));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->plate, "QX12");
    EXPECT_EQ(made->Lock_Type(), 2);
    EXPECT_EQ(made->Lock_Level(), 3);
    EXPECT_EQ(made->Alarm_Level(), 2);
    EXPECT_TRUE(made->fields.flags & ENTITY_TINTED);
    auto* driver = dynamic_cast<HumanEntity*>(made->driver);
    ASSERT_NE(driver, nullptr) << "a driver at the wheel";
    EXPECT_TRUE(driver->state & HUMAN_MISSION_PERSON);
    EXPECT_EQ(driver->car, made);
    // Delivered at half health.
    CModelNode* root_part = made->Model()->Node(0);
    ASSERT_TRUE(root_part && root_part->hull);
    root_part->hull->current_hit_points = root_part->hull->hit_points / 2;
    made->fields.position = Vector3D(40, 0, 0);
    bool done = false, failed = false;
    m.CheckEvent(0, done, failed);
    EXPECT_TRUE(done);
    EXPECT_FALSE(failed);
    float money = 0, experience = 0;
    std::string statement;
    m.ComputePayment(money, experience, statement);
    EXPECT_NE(statement.find("Cars damage cost:       $-50"), std::string::npos) << statement;
    // A trial of the mission (its price) leaves neither the car nor its driver behind.
    m.RemoveAll();
    EXPECT_TRUE(static_cast<ExecuteObject*>(driver)->Has_Flags(EXEC_DELETED));
    EXPECT_TRUE(static_cast<ExecuteObject*>(made)->Has_Flags(EXEC_DELETED));
}
