// The car table: its cars and their keys, the groups of the sides sorted by price, the names
// a mission's word resolves to; the colour table and what it refuses.
#include "tables_fixture.h"

#include "mission/car_tables.h"
#include "sys/random.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace tables_test;

namespace {

// Turns a group into one line such as "2 300..500: B A C", so that side, price range and car order
// are compared together and a failure prints readably.
std::string Group_Text(const CCarGroup& g) {
    std::string s =
        test::Format("%d %g..%g:", g.side, double(g.lowest_price), double(g.highest_price));
    for (const CCarInfo* car : g.cars)
        s += " " + car->name;
    return s;
}

// Keeps the table's own group order, which the cases check as well: a group stands where its side
// was first used.
std::vector<std::string> Groups(const CCarsInfo& table) {
    std::vector<std::string> out;
    for (const CCarGroup& g : table.Groups())
        out.push_back(Group_Text(g));
    return out;
}

} // namespace

// The small cases check the grouping, the Van file checks the single keys, and the last loads
// check what a failed read leaves behind.
TEST(Car_Table, Reads_Its_Cars_And_Sorts_The_Groups_By_Price) {
    test::Temp_Data_Root root;
    struct Case {
        const char* what;
        std::string lines;
        std::vector<std::string> groups; // "side lowest..highest: cars by price"
    } cases[] = {
        {"equal prices keep file order",
         "Name = A\nPrice = 500\nUser = bandit\nName = B\nPrice = 300\nUser = bandit\n"
         "Name = C\nPrice = 500\nUser = bandit\n",
         {"2 300..500: B A C"}},
        {"groups in order of first use; a car in two groups or none",
         "Name = A\nPrice = 9\nUser = cop\nUser = *\nName = B\nPrice = 4\nUser = *\n"
         "Name = Lone\nPrice = 1\nName = C\nUser = police\n",
         {"3 9..9: A", "5 4..9: B A", "1 1000..1000: C"}},
        {"a descending list turns round",
         "Name = A\nPrice = 4\nUser = civilian\nName = B\nPrice = 3\nUser = civilian\n"
         "Name = C\nPrice = 2\nUser = civilian\nName = D\nPrice = 1\nUser = civilian\n",
         {"0 1..4: D C B A"}},
        {"keys before the first car are skipped", "User = cop\nPrice = 3\n", {}},
    };
    // A new table for each case, so no group carries over. In the second case A enters groups 3
    // and 5 through its two User lines, Lone has no User and enters none, and the unknown word
    // "police" counts as side 1. C has no Price line and is sorted at 1000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root.Write_File("data/cars.inf", "CARSINFO\n" + c.lines);
        CCarsInfo table;
        EXPECT_TRUE(table.Load(CARS_TABLE_FILE));
        EXPECT_EQ(Groups(table), c.groups);
        for (const CCarGroup& g : table.Groups())
            EXPECT_EQ(g.sorted, 1);
    }
    // Two cars share a name on purpose. The first has all keys, with two Type lines that must both
    // be kept in order; the second has a price alone and so shows the defaults of the other
    // fields.
    root.Write_File("data/cars.inf", "CARSINFO\n"
                                     "Name = Van\nType = truck\nType = car\nFile = van.tkm\n"
                                     "Price = 2500.5\nMaxPassengers = 4\nReinforcementOnly = 1\n"
                                     "Name = Van\nPrice = 7\n");
    CCarsInfo table;
    // ASSERT, since the lines below index the cars and would reach past the end of a short table.
    ASSERT_TRUE(table.Load(CARS_TABLE_FILE));
    ASSERT_EQ(table.Car_Count(), 2);
    CCarInfo& van = table.Car(0);
    EXPECT_EQ(van.category_words, (std::vector<std::string>{"truck", "car"}));
    EXPECT_EQ(van.model_file, "van.tkm");
    EXPECT_FLOAT_EQ(van.price, 2500.5f);
    EXPECT_EQ(van.max_passengers, 4);
    EXPECT_TRUE(van.reinforcement_only);
    EXPECT_EQ(van.GetModel(), nullptr) << "no model library";
    // Compared by address, because both cars are called Van and a name could not tell them apart.
    EXPECT_EQ(table.FindCar("Van"), &van) << "the first of the name";
    EXPECT_EQ(table.FindCar("van"), nullptr);
    const CCarInfo& plain = table.Car(1);
    EXPECT_FLOAT_EQ(plain.price, 7.0f);
    EXPECT_EQ(plain.max_passengers, 0);
    EXPECT_FALSE(plain.reinforcement_only);
    // A file that is not there, or not a car table, leaves the table as it was.
    EXPECT_FALSE(table.Load("Data\\missing.inf"));
    // The file exists but starts with the colour table's header, so the refusal comes from the
    // header and not from a failed open.
    root.Write_File("data/other.inf", "COLORSINFO\nName = X\n");
    EXPECT_FALSE(table.Load("Data\\other.inf"));
    EXPECT_EQ(table.Car_Count(), 2);
    // A line too long ends the read; the cars before it stay, and the groups are sorted.
    root.Write_File("data/cars.inf",
                    "CARSINFO\nName = A\nPrice = 5\nUser = cop\nName = B\nPrice = 2\nUser = cop\n"
                    "Name = " +
                        std::string(KEYVALUE_MAX_LINE + 10, 'x') + "\nName = C\n");
    // False does not mean unchanged here: the two new cars have replaced the two Vans. The count
    // is 2 both before and after, so the group text is what proves it. Neither van nor plain is
    // used from here on.
    EXPECT_FALSE(table.Load(CARS_TABLE_FILE));
    EXPECT_EQ(table.Car_Count(), 2);
    EXPECT_EQ(Groups(table), std::vector<std::string>{"3 2..5: B A"});
}

// The third car is named "truck" but has the category "car", so the word "truck" fits one car by
// name and two others by category, and the name must win all 1000 draws.
TEST(Car_Table, A_Word_Resolves_To_A_Car_Of_That_Name_Or_Category) {
    test::Temp_Data_Root root;
    root.Write_File("data/cars.inf", "CARSINFO\n"
                                     "Name = Hauler\nType = truck\n"
                                     "Name = Mover\nType = truck\nType = van\n"
                                     "Name = truck\nType = car\n");
    CCarsInfo table;
    ASSERT_TRUE(table.Load(CARS_TABLE_FILE));
    const struct {
        const char* word;
        std::map<std::string, int> shares; // name: expected share of 1000 draws
    } cases[] = {
        {"truck", {{"truck", 1000}}}, // a car of that name always wins
        {"car", {{"truck", 1000}}},
        {"van", {{"Mover", 1000}}},
        {"Hauler", {{"Hauler", 1000}}},
        {"Truck", {}},
        {"", {}},
    };
    // A fixed seed makes the draws, and with them the counts, the same on each run.
    Random_Seed(12);
    for (const auto& c : cases) {
        std::map<std::string, int> got;
        for (int i = 0; i < 1000; ++i) {
            // A word that resolves to nothing must leave the caller's string alone, and this
            // preset text shows whether it did.
            std::string name = "unchanged";
            if (table.ResolveCarName(c.word, name))
                ++got[name];
            else
                EXPECT_EQ(name, "unchanged");
        }
        // Comparing whole maps also catches a name that was not expected. The empty maps of
        // "Truck" and "" mean that all 1000 calls returned false, the first because case counts.
        EXPECT_EQ(got, c.shares) << c.word;
    }
    // Two cars listing a word share it evenly.
    root.Write_File("data/cars.inf",
                    "CARSINFO\nName = Hauler\nType = truck\nName = Mover\nType = truck\n");
    // This load drops the car named "truck", so the word can now be met by category alone.
    ASSERT_TRUE(table.Load(CARS_TABLE_FILE));
    std::map<std::string, int> got;
    for (int i = 0; i < 4000; ++i) {
        std::string name;
        ASSERT_TRUE(table.ResolveCarName("truck", name));
        ++got[name];
    }
    // For 4000 even draws the standard deviation is about 32, so 150 leaves more than four of them
    // while a lopsided choice still fails.
    EXPECT_NEAR(got["Hauler"], 2000, 150);
    EXPECT_NEAR(got["Mover"], 2000, 150);
}

// The table stores components as the file gives them, 300 and -5 included; bringing them into a
// byte's range is left to Colour_Byte, checked at the end.
TEST(Colour_Table, Reads_Its_Colours_And_Refuses_What_Is_Not_Its_File) {
    test::Temp_Data_Root root;
    struct Case {
        const char* what;
        std::string text;
        bool read;
        std::vector<std::vector<float>> colours;
    } cases[] = {
        {"two colours, a key it does not know skipped, R before any Name skipped",
         "COLORSINFO\nR = 9\nName = A\nR = 1\nG = 2\nB = 3\nShine = 9\nName = B\nB = 4\n",
         true,
         {{1, 2, 3}, {0, 0, 4}}},
        {"components as read",
         "COLORSINFO\nName = A\nR = 300\nG = -5\nB = 0.5\n",
         true,
         {{300, -5, 0.5f}}},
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
        EXPECT_EQ(table.Load(COLOURS_TABLE_FILE), c.read);
        // The counts must agree before the loop indexes both lists. The refused files expect an
        // empty list here, and the cut file keeps its one colour, with 0 for the G and B it did
        // not give.
        ASSERT_EQ(table.Colours().size(), c.colours.size());
        for (size_t i = 0; i < c.colours.size(); ++i) {
            const CColorInfo& got = table.Colours()[i];
            EXPECT_FLOAT_EQ(got.red, c.colours[i][0]);
            EXPECT_FLOAT_EQ(got.green, c.colours[i][1]);
            EXPECT_FLOAT_EQ(got.blue, c.colours[i][2]);
        }
    }
    root.Write_File("data/colors.inf", "COLORSINFO\nName = A\nName = B\n");
    CColorsInfo table;
    EXPECT_TRUE(table.Load(COLOURS_TABLE_FILE));
    // The same address as in the list: Find hands out the stored entry and not a copy.
    EXPECT_EQ(table.Find("B"), &table.Colours()[1]);
    EXPECT_EQ(table.Find("b"), nullptr);
    // Unlike the car table, which keeps its cars when the file is missing, the colour table is
    // empty after such a load.
    EXPECT_FALSE(table.Load("data\\missing.inf")) << "a file that is not there";
    EXPECT_TRUE(table.Colours().empty());
    // The cars take each component as a byte within 0..255.
    const std::pair<float, uint8_t> bytes[] = {{300, 255},    {-5, 0},    {NAN, 0},
                                               {127.9f, 127}, {255, 255}, {0, 0}};
    // Out of range values are clamped and fractions dropped, so 127.9 gives 127. NAN needs its own
    // row because comparisons with it are false, and a plain clamp could let it through to the
    // conversion.
    for (const auto& [component, byte] : bytes)
        EXPECT_EQ(Colour_Byte(component), byte) << component;
}
