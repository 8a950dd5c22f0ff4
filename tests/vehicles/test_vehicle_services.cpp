// The cars' services as the game installs them: an occupied car never goes onto the kernel's
// disappear list, and the colour table read with the game tables gives each new car its own
// variation of one of its colours.
#include "core/keyvalue_file.h"
#include "kernel/game_application.h"
#include "test_car_doors_fixture.h"
#include "vehicles/car_colours.h"

#include <cmath>

namespace {

using namespace cartest;

class Vehicle_Services : public Car_Doors_World {
  protected:
    void SetUp() override {
        Car_Doors_World::SetUp();
        kept_behaviour = Model_Entity_class::Behaviour_Services();
        kept_game = Game_Service_Hooks();
        Game_Service_Hooks() = Game_Services{};
        Install_Vehicle_Services();
        // The fixture's camera stays.
        Car_Services().camera_position = Test_Camera_Position;
    }
    void TearDown() override {
        Car_Colour_Table().Clear();
        Model_Entity_class::Behaviour_Services() = kept_behaviour;
        Game_Service_Hooks() = kept_game;
        Car_Doors_World::TearDown();
    }
    Model_Entity_class::Behaviour_Hooks kept_behaviour;
    Game_Services kept_game;
};

TEST_F(Vehicle_Services, a_damaged_car_goes_onto_the_disappear_list_only_when_nobody_is_in_it) {
    struct Case {
        const char* what;
        bool driver, seated, pending, fades;
    } cases[] = {
        {"an empty car fades", false, false, false, true},
        {"a driver keeps it", true, false, false, false},
        {"a seated passenger keeps it", false, true, false, false},
        {"a passenger still to come keeps it", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
        ASSERT_NE(car, nullptr);
        Dynamic_Entity_class* person = Player_Body({40, ROAD_Y + 10, 1});
        if (c.driver)
            car->Set_Seated_Driver(person);
        if (c.seated)
            car->seated_passengers.push_back(person);
        if (c.pending)
            car->pending_passengers = 1;
        CBodyDesc* root = car->Model()->GetBodyDesc();
        root->hit_points = root->current_hit_points = 1000;
        car->Damage(400, nullptr, nullptr, nullptr, nullptr, false, 0);
        const auto& list = kernel->Disappear_List();
        bool listed = false;
        for (int i = 0; i < list.Count(); ++i)
            listed |= list[i]->entity == static_cast<ExecuteObject*>(car);
        EXPECT_EQ(listed, c.fades);
        kernel->Remove_From_Disappear_List(car);
        car->seated_passengers.clear();
        car->pending_passengers = 0;
        Delete_Execute(car);
        Delete_Execute(person);
    }
}

TEST_F(Vehicle_Services, the_colour_table_comes_with_the_game_tables_and_colours_new_cars) {
    root.Write_File("data/colors.inf", "COLORSINFO\n"
                                       "R = 9\n" // before any colour: skipped
                                       "Name = Dusk\nR = 200\nG = 100\nB = 50\n");
    ASSERT_NE(Game_Service_Hooks().load_game_tables, nullptr);
    Game_Service_Hooks().load_game_tables();
    ASSERT_EQ(Car_Colour_Table().Colours().size(), 1u);
    ASSERT_EQ(Car_Services().colours, &Car_Colour_Table().Car_Colours());
    for (int i = 0; i < 5; ++i) {
        CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f});
        ASSERT_NE(car, nullptr);
        uint8_t rgb[3];
        car->GetColor(rgb[0], rgb[1], rgb[2]);
        const float base[3] = {200, 100, 50};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], base[k], base[k] * 0.1f + 1) << k;
        Delete_Execute(car);
    }
    EXPECT_EQ(Car_Colour_Table().Car_Colours()[0].red, 200) << "the table stays";
    Game_Service_Hooks().free_game_data();
    EXPECT_TRUE(Car_Colour_Table().Colours().empty());
}

TEST(Car_Colour_Table, reads_its_colours_and_refuses_what_is_not_its_file) {
    test::Temp_Data_Root root;
    struct Case {
        const char* what;
        std::string text;
        bool read;
        std::vector<Car_Colour> colours;
    } cases[] = {
        {"two colours, a key it does not know skipped",
         "COLORSINFO\nName = A\nR = 1\nG = 2\nB = 3\nShine = 9\nName = B\nB = 4\n",
         true,
         {{1, 2, 3}, {0, 0, 4}}},
        {"components kept within 0..255",
         "COLORSINFO\nName = A\nR = 300\nG = -5\nB = nan\n",
         true,
         {{255, 0, 0}}},
        {"another file's header", "CARSINFO\nName = A\nR = 1\n", false, {}},
        {"an empty file", "", false, {}},
        {"a line too long ends the read, the colours before it stay",
         "COLORSINFO\nName = A\nR = 7\nName = " + std::string(KEYVALUE_MAX_LINE + 10, 'x') +
             "\nName = C\n",
         false,
         {{7, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root.Write_File("data/colors.inf", c.text);
        CColorsInfo table;
        EXPECT_EQ(table.Load(CAR_COLOURS_FILE), c.read);
        ASSERT_EQ(table.Car_Colours().size(), c.colours.size());
        for (size_t i = 0; i < c.colours.size(); ++i) {
            const Car_Colour &got = table.Car_Colours()[i], &want = c.colours[i];
            EXPECT_EQ(got.red, want.red);
            EXPECT_EQ(got.green, want.green);
            EXPECT_EQ(got.blue, want.blue);
        }
    }
    root.Write_File("data/colors.inf", "COLORSINFO\nName = A\n");
    CColorsInfo table;
    EXPECT_TRUE(table.Load(CAR_COLOURS_FILE));
    EXPECT_FALSE(table.Load("data\\missing.inf")) << "a file that is not there";
    EXPECT_TRUE(table.Colours().empty());
}

} // namespace
