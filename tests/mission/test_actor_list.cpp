// The actor list read with the people table: complete records, the record that ends the list,
// the characteristics' keys inside a record, the console's words for a missing or empty cast;
// a placement copying its cast record.
#include "tables_fixture.h"

#include "kernel/game_application.h"
#include "mission/people_table.h"

#include <string>
#include <vector>

using namespace tables_test;

namespace {

// The seven keys a record needs, with the radius given.
std::string Record(const std::string& name, const std::string& radius = "150",
                   const std::string& more = "") {
    // The extra lines land after the seven required keys and before Actor_end, so a Radius among
    // them is read as the record's second one, when no key is missing any more.
    return "Actor_start\nName = " + name +
           "\nFile = a.tkm\nSkin = 2\nUnique = 1\nWalking = 1\nRadius = " + radius +
           "\nGuardedRadius = 20\n" + more + "Actor_end\n";
}

class Actor_List : public ::testing::Test {
  protected:
    // The global console is swapped for the recording one before anything loads. The people table
    // written here is the bare minimum, so what a test finds printed comes from the cast file it
    // wrote itself.
    void SetUp() override {
        kept = Game_Console;
        Game_Console = &console;
        root.Write_File("data/humans.inf", "HUMANSINFO\nDistrict = Defaults\n");
    }
    // The recording console is a member and dies with the fixture, so the global pointer has to be
    // put back first or it would dangle into the next test.
    void TearDown() override { Game_Console = kept; }
    // Writes the cast, empties the console and loads both tables again into the same object. The
    // names come back in file order, and the printed text belongs to this load alone.
    std::vector<std::string> Names(const std::string& cast) {
        root.Write_File("data/ai/actors.cast", cast);
        console.printed.clear();
        table.Load(PEOPLE_TABLE_FILE, ACTORS_FILE);
        std::vector<std::string> names;
        for (const auto& a : table.Actors())
            names.push_back(a->name);
        return names;
    }
    test::Temp_Data_Root root;
    Recording_Console console;
    CConsoleBase* kept = nullptr;
    // One table serves every load of a test, so the expected names also show that a load replaces
    // the actors of the one before instead of adding to them.
    CHumansInfo table;
};

using Names_List = std::vector<std::string>;

} // namespace

TEST_F(Actor_List, Complete_Records_Are_Kept_Until_One_Is_Not) {
    const struct {
        const char* what;
        std::string cast;
        Names_List names;
    } cases[] = {
        {"two complete records", "ACTORS\n" + Record("A") + Record("B"), {"A", "B"}},
        {"a radius of 200 is still allowed", "ACTORS\n" + Record("A", "200"), {"A"}},
        {"a radius above 200 ends the list",
         "ACTORS\n" + Record("A") + Record("B", "250") + Record("C"),
         {"A"}},
        {"a missing key ends the list",
         "ACTORS\n" + Record("A") + "Actor_start\nName = B\nActor_end\n" + Record("C"),
         {"A"}},
        {"lines outside the records are skipped",
         "ACTORS\nName = Stray\n" + Record("A") + "Radius = 9\n" + Record("B"),
         {"A", "B"}},
        {"a record the file's end cuts, all seven keys read",
         "ACTORS\n" + Record("A") +
             "Actor_start\nName = B\nFile = b.tkm\nSkin = 0\nUnique = 0\n"
             "Walking = 0\nRadius = 1\nGuardedRadius = 1\n",
         {"A", "B"}},
        {"a second radius above 200 after a good one is kept",
         "ACTORS\n" + Record("A", "5", "Radius = 900\n"),
         {"A"}},
    };
    // A list that ends early is silent as long as one record was kept: with B's radius at 250 the
    // result is just A, C is not reached, and the console stays empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Names(c.cast), c.names);
        EXPECT_EQ(console.printed, "");
    }
    // Relies on the case order: the table still holds the cast of the last case, whose record gave
    // Radius 5 and then 900. The limit of 200 ended a record only where it met the first radius.
    EXPECT_FLOAT_EQ(table.Actors()[0]->radius, 900.0f) << "stored, its key already read";

    // A right header without records and a first record that is refused end the same way: no
    // actors and a warning, not an error.
    EXPECT_TRUE(Names("ACTORS\n").empty());
    EXPECT_EQ(console.printed, "{200}Warning: no actors loaded - is this the intention?\n");
    EXPECT_TRUE(Names("ACTORS\n" + Record("A", "201")).empty());
    EXPECT_EQ(console.printed, "{200}Warning: no actors loaded - is this the intention?\n");
    // Here the header word is wrong, so the file is refused as a whole. That is the error text
    // with the path, where an empty but valid list gives the warning.
    root.Write_File("data/ai/actors.cast", "CAST\n" + Record("A"));
    console.printed.clear();
    table.Load(PEOPLE_TABLE_FILE, ACTORS_FILE);
    EXPECT_TRUE(table.Actors().empty());
    EXPECT_EQ(console.printed, "{240}Error: cannot load actors file 'Data\\AI\\actors.cast'\n");
}

TEST_F(Actor_List, A_Records_Other_Keys_Make_Its_Person) {
    // The extra keys belong to the characteristics, not to the cast record itself; Multiplayer is
    // the exception and is checked on the record. The two InventoryItem lines must both survive,
    // in file order.
    Names("ACTORS\n" + Record("Guard Vey", "12",
                              "Type = cop\nAccuracy = 85\nWalkSpeed = 3\nMultiplayer = 1\n"
                              "InventoryItem = Pistol\nInventoryItem = Pistol clip\n"));
    ASSERT_EQ(table.Actors().size(), 1u);
    const CActorInfo& cast = *table.Actors()[0];
    EXPECT_TRUE(cast.name_given);
    EXPECT_EQ(cast.missing_keys, 0u);
    EXPECT_EQ(cast.skin, 2);
    EXPECT_TRUE(cast.unique);
    EXPECT_TRUE(cast.walking);
    EXPECT_TRUE(cast.multiplayer);
    EXPECT_FLOAT_EQ(cast.radius, 12.0f);
    EXPECT_FLOAT_EQ(cast.guarded_radius, 20.0f);
    const CHumanCharacteristics& c = cast.characteristics;
    EXPECT_EQ(c.name, "Guard Vey");
    EXPECT_EQ(c.model_file, "a.tkm");
    EXPECT_EQ(c.type, HUMAN_COP);
    EXPECT_FLOAT_EQ(c.Accuracy(), 85.0f);
    // Derived, not read: four times the WalkSpeed of 3.
    EXPECT_FLOAT_EQ(c.Run_Speed(), 12.0f);
    // The items are looked up in the people table by the person's name, with 0 as the second
    // argument, and not in the record.
    EXPECT_EQ(table.Inventory_Of("Guard Vey", 0),
              (std::vector<std::string>{"Pistol", "Pistol clip"}));

    // A placement takes the cast record's kind and keeps its own place, name and marks.
    CActorInfo placed;
    placed.name = "Guard Vey at the gate";
    placed.position = Vector3D(1, 2, 3);
    placed.angle = 1.5f;
    placed.aggressive = true;
    placed.name_given = true;
    // Differs from the cast record's 0, so a copy that took this field along would show.
    placed.missing_keys = 5;
    placed.CopyTemplate(cast);
    EXPECT_EQ(placed.name, "Guard Vey at the gate");
    EXPECT_FLOAT_EQ(placed.position.y, 2.0f);
    EXPECT_FLOAT_EQ(placed.angle, 1.5f);
    EXPECT_TRUE(placed.aggressive);
    EXPECT_EQ(placed.missing_keys, 5u);
    EXPECT_EQ(placed.characteristics.name, "Guard Vey");
    EXPECT_FLOAT_EQ(placed.characteristics.Accuracy(), 85.0f);
    EXPECT_EQ(placed.skin, 2);
    EXPECT_TRUE(placed.walking && placed.unique && placed.multiplayer);
    EXPECT_FLOAT_EQ(placed.radius, 12.0f);
}
