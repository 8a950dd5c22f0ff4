// The game's wiring loads the game data tables with the game's tables and answers from them
// the services that wait for them: the cars' colours and table prices, the AI world's people
// districts, the sellers, the phrases and the service points; freeing the game data empties
// them.
#include "Main/engine_services.h"

#include "ai/ai_world.h"
#include "kernel/game_application.h"
#include "mission/car_tables.h"
#include "mission/people_table.h"
#include "mission/sellers_table.h"
#include "mission/services_table.h"
#include "model/damage.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "support/test_support.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

TEST(GameTablesWiring, TheGameLoadsTheTablesAndAnswersFromThem) {
    test::Temp_Data_Root root;
    root.Write_File("data/cars.inf", "CARSINFO\nName = Wisp\nPrice = 4321\nUser = civilian\n");
    root.Write_File("data/colors.inf", "COLORSINFO\n"
                                       "R = 9\n" // before any colour: skipped
                                       "Name = Dusk\nR = 200\nG = 100.7\nB = 300\n");
    root.Write_File("data/humans.inf", "HUMANSINFO\nDistrict = Defaults\nDistrict = Docks\n");
    root.Write_File("data/sellers.inf", "SELLERSINFO\nSellerType = Trader\n");
    root.Write_File("data/services.inf", "SERVICES\nServiceType = kiosk\n");
    Install_Engine_Services();
    ASSERT_NE(Game_Service_Hooks().load_game_tables, nullptr);
    ASSERT_NE(Game_Service_Hooks().free_game_data, nullptr);
    Game_Service_Hooks().load_game_tables();

    const Car_Entity_Services& cars = Car_Services();
    ASSERT_NE(cars.colours, nullptr);
    ASSERT_EQ(cars.colours->size(), 1u);
    EXPECT_EQ((*cars.colours)[0].red, 200);
    EXPECT_EQ((*cars.colours)[0].green, 100);
    EXPECT_EQ((*cars.colours)[0].blue, 255);
    ASSERT_NE(cars.car_table_price, nullptr);
    float price = 0;
    EXPECT_TRUE(cars.car_table_price("Wisp", price));
    EXPECT_FLOAT_EQ(price, 4321.0f);
    EXPECT_FALSE(cars.car_table_price("Gust", price));

    // The people, sellers and services tables load in the game object's steps; read here.
    ASSERT_TRUE(People_Table().Load(PEOPLE_TABLE_FILE, ACTORS_FILE));
    ASSERT_TRUE(Sellers_Table().Load(SELLERS_TABLE_FILE));
    ASSERT_TRUE(Services_Table().Load(SERVICES_TABLE_FILE));
    ASSERT_NE(AI_World_Services().people_district_index, nullptr);
    EXPECT_EQ(AI_World_Services().people_district_index("Docks"), 1);
    EXPECT_EQ(AI_World_Services().people_district_index("Harbour"), -1);
    ASSERT_NE(Damage_Hooks().seller_prefix_of, nullptr);
    EXPECT_TRUE(Damage_Hooks().seller_prefix_of("Trader Ossa"));
    EXPECT_FALSE(Damage_Hooks().seller_prefix_of("Walker"));
    EXPECT_NE(Player_Trade_Services().is_seller, nullptr);
    EXPECT_NE(Player_Trade_Services().phrase, nullptr);
    ASSERT_NE(Dynamic_Services().find_service, nullptr);
    EXPECT_EQ(Dynamic_Services().find_service("objects\\Kiosk-3.tkm"),
              Services_Table().Entries()[0].get());

    Game_Service_Hooks().free_game_data();
    EXPECT_TRUE(Car_Services().colours->empty());
    EXPECT_FALSE(cars.car_table_price("Wisp", price));
    EXPECT_TRUE(People_Table().Districts().empty());
    EXPECT_TRUE(Sellers_Table().Entries().empty());
    EXPECT_TRUE(Services_Table().Entries().empty());
}
