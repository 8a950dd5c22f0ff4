// The trade map builder: service points and sellers from the world's places, and the console's
// "CreateMap" that builds them and writes "Data\TradeMap.dat".
#include "console/console_text.h"
#include "core/console_entry.h"
#include "game/game_spawners.h"
#include "hud/trade_map.h"
#include "items/item_tables.h"
#include "mission/sellers_table.h"
#include "mission/services_table.h"
#include "support/test_support.h"
#include "writers/demo_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Services and sellers over the demo's items: "clinic" and "Pistol" sellers have a map picture,
// "talk" and "Stall" have none.
class Trade_Map_Build : public ::testing::Test {
  protected:
    // The order matters: items first, then the pistol's picture, then the two tables, which take
    // their pictures from the items while loading. A picture set after the tables had loaded would
    // leave the clinic and the pistol seller without one, and the asserts at the end would stop
    // the test.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_Items(error)) << error;
        ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
        // Without a texture manager the items have no pictures; the pistol gets one (owned by
        // its record).
        CItemInfo* pistol = Items_Table().Find("Pistol");
        ASSERT_NE(pistol, nullptr);
        if (!pistol->picture)
            pistol->picture = new Picture();
        // The clinic names the pistol as its sprite and so gets the pistol's picture; "talk" names
        // no sprite and stays without.
        root.Write_File("Data/services.inf", "SERVICES\n"
                                             "ServiceType = clinic\nSpriteName = Pistol\n"
                                             "ServiceType = talk\n");
        // Seller types have no sprite line here: the type "Pistol" is itself an item's name,
        // "Stall" is not.
        root.Write_File("Data/sellers.inf", "SELLERSINFO\n"
                                            "SellerType = Pistol\n"
                                            "SellerType = Stall\n");
        ASSERT_TRUE(services.Load(SERVICES_TABLE_FILE));
        ASSERT_TRUE(sellers.Load(SELLERS_TABLE_FILE));
        ASSERT_NE(services.Find("clinic"), nullptr);
        ASSERT_NE(services.Find("clinic")->picture, nullptr);
        // The lookup takes a person's full name and finds the seller type contained in it.
        ASSERT_NE(sellers.FindSeller("Pistol man"), nullptr);
        ASSERT_NE(sellers.FindSeller("Pistol man")->picture, nullptr);
    }
    // The hooks and the three tables are global and outlive the fixture. Left filled, they would
    // give the next test a registered "CreateMap" and old records. This also runs when an assert
    // in SetUp has failed.
    void TearDown() override {
        Trade_Map_World_Places = nullptr;
        Game_Register_Create_Map = nullptr;
        Services_Table().Clear();
        Sellers_Table().Clear();
        Items_Table().Clear();
    }
    test::Temp_Data_Root root;
    // The fixture's own tables, separate from the global ones that the console line reads.
    CServices services;
    CSellersInfo sellers;
};

// The outdoor world, a shop with a way out at (5, 6) and a closed room without one.
std::vector<Trade_Map_Place> Places() {
    // The location and way fields keep their defaults here, which makes this the outdoor place.
    Trade_Map_Place outdoor;
    // Records and actors are a name, x, y and a number. "bench" and "walker" match no service or
    // seller type at all, while "talk_corner" and "Stall keeper" match one without a picture.
    outdoor.records = {{"clinic_north", 10, 20, 7}, {"talk_corner", 1, 2, 8}, {"bench", 3, 4, 9}};
    outdoor.actors = {{"Pistol man", -4, 8, 0}, {"Stall keeper", 0, 0, 0}, {"walker", 1, 1, 0}};
    Trade_Map_Place shop;
    shop.location_id = 3;
    shop.has_way = true;
    shop.exit_x = 5, shop.exit_y = 6;
    // The capital letter is deliberate: the name must still match the service "clinic".
    shop.records = {{"Clinic_inside", 100, 200, 2}};
    shop.actors = {{"Pistol woman", 300, 400, 0}};
    Trade_Map_Place closed;
    closed.location_id = 4;
    // Both names match pictured types, so only the lack of a way out keeps them off the map.
    closed.records = {{"clinic_back", 1, 1, 1}};
    closed.actors = {{"Pistol hermit", 1, 1, 0}};
    return {outdoor, shop, closed};
}

// Has the signature of the world places hook, which the console test points at it.
std::vector<Trade_Map_Place> Test_World() {
    return Places();
}

// Joins the console's lines from the highest index down to 0, for the failure text only.
std::string Scrollback(const ConsoleText& c) {
    std::string all;
    for (int i = c.Line_Count() - 1; i >= 0; --i)
        all += c.Line(i).Text();
    return all;
}

} // namespace

TEST_F(Trade_Map_Build, Points_And_Sellers_Come_From_Pictured_Services_And_Seller_Types) {
    TradeMapCache cache;
    // A point from before the build, which must be gone afterwards.
    cache.points = {{9, 9, 9, "stale", false}};
    cache.Build_From(Places(), services, sellers);
    // The shop's clinic stands at (100, 200) in its room but is listed at the exit (5, 6). Its
    // code joins location 3 and record number 2.
    const std::vector<TradePoint> points = {
        {10, 20, 7, "clinic", true},                              // outdoor: its own place
        {5, 6, 3 * TRADE_MAP_LOCATION_STEP + 2, "clinic", true}}; // inside: at the door
    // The outdoor seller keeps (-4, 8); the one in the shop moves from (300, 400) to the exit.
    const std::vector<TradeSeller> expected_sellers = {{-4, 8, "Pistol", true},
                                                       {5, 6, "Pistol", true}};
    EXPECT_EQ(cache.points, points);
    EXPECT_EQ(cache.sellers, expected_sellers);
}

TEST_F(Trade_Map_Build, The_Console_Line_Builds_And_Writes_The_File) {
    // The console line builds from the global tables, so they are loaded from the same files as
    // the fixture's own, from which the expected bytes are made.
    ASSERT_TRUE(Services_Table().Load(SERVICES_TABLE_FILE));
    ASSERT_TRUE(Sellers_Table().Load(SELLERS_TABLE_FILE));
    TradeMapCache expected;
    expected.Build_From(Places(), services, sellers);
    const std::vector<uint8_t> bytes = expected.Bytes();
    const std::string file(bytes.begin(), bytes.end());

    // Without the HUD's install the name is not registered: nothing is written.
    {
        // This console lives only in this block; the one used below registers its entries afresh
        // after the install.
        ConsoleText console{300, CONSOLE_OPEN};
        Register_Debug_Entries(&console);
        ConsoleInterpreter(&console, String_class("CreateMap"));
        EXPECT_FALSE(root.Exists("Data/TradeMap.dat"));
    }
    // Must come before Register_Debug_Entries: a console that registered its entries earlier does
    // not know the name.
    Install_Trade_Map_Builder();
    Trade_Map_World_Places = Test_World;
    ConsoleText console{300, CONSOLE_OPEN};
    Register_Debug_Entries(&console);
    // Among the debug entries, after the view distances.
    const DArray<ConsoleEntry*>& entries = console.Entries();
    // Guards the two reads from the end of the list.
    ASSERT_GE(entries.Count(), 2);
    EXPECT_STREQ(entries[entries.Count() - 2]->name.Text(), "HumanInCarMMVD");
    EXPECT_STREQ(entries[entries.Count() - 1]->name.Text(), "CreateMap");
    struct Row {
        const char* line;
        bool written;
    };
    // The name is found in either letter case, and a repeated line writes the file again.
    const Row rows[] = {{"CreateMap", true}, {"createmap", true}, {"CreateMap", true}};
    for (const Row& row : rows) {
        // Spoils the file of the previous row; otherwise a line that wrote nothing would pass on
        // the old contents.
        if (root.Exists("Data/TradeMap.dat"))
            root.Write_File("Data/TradeMap.dat", "old");
        ConsoleInterpreter(&console, String_class(row.line));
        EXPECT_EQ(root.Read_File("Data/TradeMap.dat") == file, row.written) << row.line << "\n"
                                                                            << Scrollback(console);
    }
    TradeMapCache loaded;
    ASSERT_TRUE(loaded.Load(TRADE_MAP_FILE));
    EXPECT_EQ(loaded.points.size(), 2u);
    EXPECT_EQ(loaded.sellers.size(), 2u);
    EXPECT_EQ(loaded.points[1].place_code, 3 * TRADE_MAP_LOCATION_STEP + 2);
}
