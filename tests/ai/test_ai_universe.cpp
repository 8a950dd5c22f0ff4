// The AI universe: its files, the worlds it keeps and leaves out, the lookups, the main AI
// world's squares for the multiplayer field and the texts of ListWorlds, ListLocations and
// TeleportToLocation.
#include "ai_fixture.h"

#include "console/console_entries.h"
#include "core/file_manager.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "world/geometry_storage.h"
#include "writers/world_writer.h"

#include <memory>

using ai_test::Recording_Console;
using writers::Ai_Geometry_Desc;
using writers::Ai_Universe_Desc;
using writers::Ai_World_Desc;
using writers::Ai_World_Text;

namespace {

// Writes a small set of AI files into a temporary data root and holds the description of a
// universe that names them. A test changes desc or the files first, then hands the universe text
// to Load.
class AIUniverseTest : public ::testing::Test {
  protected:
    // The geometries cover the outcomes of a block: the city loads with one location, the broken
    // file stops at its level count of zero, the third has '-' in place of a file, and the house
    // file serves two locations. Four blocks with five locations thus end as three worlds from two
    // files.
    void SetUp() override {
        Game_Console = &console;
        Ai_World_Desc house;
        house.world_type = 0;
        root.Write_File("ai/city.aiw", Ai_World_Text(ai_test::Two_District_World()));
        root.Write_File("ai/house.aiw", Ai_World_Text(house));
        root.Write_File("ai/broken.aiw", "Version 24\n Levels 0\n");
        root.Write_File("ai/props.txt", writers::Ai_Properties_Text({"wind", "rain"}));
        root.Write_File("ai/names.txt",
                        writers::Location_Names_Text({{"city", {{0, "Old town", "Docks"}}}}));
        desc.declared_worlds = 4;
        desc.properties_file = "AI\\props.txt";
        desc.names_file = "AI\\names.txt";
        // The paths use backslashes and mixed case while the files are written in lower case with
        // forward slashes, so the load also needs AI\House.AIW and ai/house.aiw to name the same
        // file.
        desc.geometries = {
            {"city", "AI\\city.aiw", {{0, 0, "actors.txt"}}},
            {"broken", "AI\\broken.aiw", {{1, 0, ""}}},
            {"none", "-", {{2, 0, ""}}},
            {"house", "AI\\House.AIW", {{3, 0, ""}, {4, 1, ""}}},
        };
    }
    // The universe goes while the console is still set. Entry 3 is erased because some tests
    // register a pointer to a local int there, which must not outlive them.
    void TearDown() override {
        delete universe;
        Game_Console = nullptr;
        Location_Registry().erase(3);
    }
    // Loads the text into a new universe and returns an empty string or the error's text. The
    // universe is kept after a failure too, so a test can look at what it holds. An earlier one is
    // not deleted here: a test that loads again deletes it first.
    std::string Load(const std::string& text) {
        root.Write_File("ai/universe.txt", text);
        universe = new AIUniverse(3);
        AI_Universe = universe;
        try {
            universe->LoadUniverse("AI\\universe.txt");
        } catch (const Engine_Error& e) {
            return e.String();
        }
        Main_AI_World = universe->worlds.empty() ? nullptr : universe->worlds[0];
        return "";
    }

    test::Temp_Data_Root root;
    Recording_Console console;
    Ai_Universe_Desc desc;
    AIUniverse* universe = nullptr;
};

} // namespace

TEST_F(AIUniverseTest, LoadsEveryWorldThatReadsAndLeavesTheOthersOut) {
    ASSERT_EQ(Load(writers::Ai_Universe_Text(desc)), "");
    ASSERT_EQ(universe->worlds.size(), 3u);
    EXPECT_EQ(universe->geometry_worlds.size(), 2u);
    struct Expect {
        int32_t id, num;
        const char* name;
    };
    // The order is that of the file. Both house locations carry the name of their geometry, so
    // only the id (3 and 4) and the number (0 and 1) tell them apart.
    const Expect expect[] = {{0, 0, "city"}, {3, 0, "house"}, {4, 1, "house"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(universe->worlds[i]->location_id, expect[i].id);
        EXPECT_EQ(universe->worlds[i]->instance_number, expect[i].num);
        EXPECT_STREQ(universe->worlds[i]->Name().Text(), expect[i].name);
        EXPECT_EQ(GetAIWorldById(expect[i].id), universe->worlds[i]);
    }
    // Ids 1 and 2 stand in the universe file, but in blocks that were left out; 5 and -1 do not
    // stand in it.
    for (int32_t id : {1, 2, 5, -1})
        EXPECT_EQ(GetAIWorldById(id), nullptr) << id;
    EXPECT_EQ(universe->worlds[1]->container, universe->worlds[2]->container);
    EXPECT_EQ(universe->district_sounds, (std::vector<std::string>{"wind", "rain"}));
    // The city's square (0, 0) names "rain", the second sound.
    EXPECT_EQ(universe->worlds[0]->GetSquare(0, 0, 0)->ambient_sound, 1);
    EXPECT_TRUE(universe->name_groups.empty()) << "the name groups live while loading only";
    EXPECT_NE(console.printed.find("  Loading AI universe\n   Loading universe properties\n"
                                   "   Loading world(s) 101.775% \n"),
              std::string::npos)
        << console.printed;
}

TEST_F(AIUniverseTest, LookupsOfSpaces) {
    ASSERT_EQ(Load(writers::Ai_Universe_Text(desc)), "");
    EXPECT_EQ(GetSpaceOfAIWorld(nullptr), nullptr);
    EXPECT_EQ(GetAIWorldOfSpace(nullptr), nullptr);
    EXPECT_EQ(GetSpaceOfAIWorld(universe->worlds[1]), nullptr) << "location 3 is not loaded";
    int stand_in = 0; // the lookup only hands the pointer back
    Space_class* space = reinterpret_cast<Space_class*>(&stand_in);
    Location_Registry()[3] = {space, nullptr};
    EXPECT_EQ(GetSpaceOfAIWorld(universe->worlds[1]), space);
    // World 2 shares the house geometry with world 1 but has id 4, which has no registry entry: a
    // space goes with the location, not with the geometry.
    EXPECT_EQ(GetSpaceOfAIWorld(universe->worlds[2]), nullptr);
}

// Each world gets a different line: the city is the main world set by Load, house location 3 has a
// registry entry, and house location 4 has none and counts as unassigned.
TEST_F(AIUniverseTest, ListWorldsText) {
    ASSERT_EQ(Load(writers::Ai_Universe_Text(desc)), "");
    int stand_in = 0;
    Location_Registry()[3] = {reinterpret_cast<Space_class*>(&stand_in), nullptr};
    Recording_Console out;
    List_AI_Worlds(&out);
    EXPECT_EQ(out.printed, "Total worlds 3\n"
                           "AIWorldSmall no. 0 is '{168}city'\n"
                           "AIWorldSmall no. 'house' - location ''\n"
                           "Unassigned AIWorldSmall 'house'\n");
    // Deleting the universe also resets the two globals, so the listing afterwards prints a total
    // of zero instead of following a dangling pointer. The member becomes null so that TearDown
    // deletes nothing twice.
    delete universe;
    universe = nullptr;
    EXPECT_EQ(AI_Universe, nullptr);
    EXPECT_EQ(Main_AI_World, nullptr) << "the main world forgets itself when deleted";
    out.printed.clear();
    List_AI_Worlds(&out);
    EXPECT_EQ(out.printed, "Total worlds 0\n");
}

TEST_F(AIUniverseTest, UniverseFileFailuresAndBlockEnds) {
    struct Case {
        const char* what;
        std::string text;
        std::string failure;
        size_t worlds;
    };
    const std::string head = " Worlds 1\n 'AI\\props.txt'\n names_subst 'AI\\names.txt'\n";
    // In the fifth case the second Geometry line is used up as the end of the city's block. Its
    // location line then follows no header, so the house adds no world and the count stays at 1. A
    // blank line or the end of the file closes a block without such a loss.
    const Case cases[] = {
        {"no Worlds line", "", "Unexpected end of file while looking for ' Worlds %d '", 0},
        {"no names line", " Worlds 1\n 'AI\\props.txt'\n",
         "Unexpected end of file while looking for ' names_subst '%[^']' '", 0},
        {"a block ended by the end of the file",
         head + "Geometry 'city' file 'AI\\city.aiw'\nlocation 0 num 0 actors ''", "", 1},
        {"blank lines before the first location line",
         head + "Geometry 'city' file 'AI\\city.aiw'\n\n\nlocation 0 num 0 actors 'a'\n\n", "", 1},
        {"a Geometry line right after a location line ends the block unread",
         head + "Geometry 'city' file 'AI\\city.aiw'\nlocation 0 num 0 actors ''\n"
                "Geometry 'house' file 'AI\\house.aiw'\nlocation 3 num 0 actors ''\n\n",
         "", 1},
        {"a block without location lines", head + "Geometry 'city' file 'AI\\city.aiw'\n\n", "", 0},
        {"a world file outside the data folder",
         head + "Geometry 'city' file '..\\city.aiw'\nlocation 0 num 0 actors ''\n\n", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.text), c.failure) << c.what;
        EXPECT_EQ(universe->worlds.size(), c.worlds) << c.what;
        delete universe;
        universe = nullptr;
    }
    universe = new AIUniverse(3);
    try {
        universe->LoadUniverse("AI\\missing.txt");
        ADD_FAILURE() << "a missing universe file loads";
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), "Cannot find universe file\n");
    }
}

TEST_F(AIUniverseTest, TooManyLocationLinesLeaveTheBlockOut) {
    std::string text = " Worlds 1\n 'AI\\props.txt'\n names_subst 'AI\\names.txt'\n"
                       "Geometry 'house' file 'AI\\house.aiw'\n";
    // The loop includes the limit, so it writes AI_MAX_LOCATION_LINES + 1 lines, one too many. The
    // whole block is then dropped rather than cut to the limit, and the city block after it shows
    // that reading goes on at the next Geometry line.
    for (int i = 0; i <= AI_MAX_LOCATION_LINES; ++i)
        text += "location " + std::to_string(i) + " num 0 actors ''\n";
    text += "\nGeometry 'city' file 'AI\\city.aiw'\nlocation 0 num 0 actors ''\n\n";
    ASSERT_EQ(Load(text), "");
    ASSERT_EQ(universe->worlds.size(), 1u);
    EXPECT_STREQ(universe->worlds[0]->Name().Text(), "city");
}

TEST_F(AIUniverseTest, MissingPropertiesFileIsReportedAndLoadingGoesOn) {
    // A missing sound list is not fatal: it prints an error and stays empty, and all three worlds
    // are still read, even though a square of the city names the sound rain.
    desc.properties_file = "AI\\nothing.txt";
    ASSERT_EQ(Load(writers::Ai_Universe_Text(desc)), "");
    EXPECT_NE(console.printed.find("{200}   Error :{200}district sounds not found"),
              std::string::npos)
        << console.printed;
    EXPECT_TRUE(universe->district_sounds.empty());
    EXPECT_EQ(universe->worlds.size(), 3u);
}

// The sides accepted in the table are odd and at least 3; an even, too small or negative side is
// replaced by 3 and reported. The ring is the outer border of a side x side block: 3 gives 9 - 1 =
// 8 squares and 7 gives 49 - 25 = 24.
TEST_F(AIUniverseTest, BadLifeZoneSidesBecomeThree) {
    struct Case {
        int32_t side, taken, ring;
        bool reported;
    };
    for (const Case c : {Case{4, 3, 8, true}, Case{1, 3, 8, true}, Case{-5, 3, 8, true},
                         Case{3, 3, 8, false}, Case{7, 7, 24, false}}) {
        console.printed.clear();
        AIUniverse u(c.side);
        EXPECT_EQ(u.side, c.taken) << c.side;
        EXPECT_EQ(u.ring_size, c.ring) << c.side;
        EXPECT_EQ(console.printed ==
                      "{200}  Error : bad life zone side size, setting to default (3)\n",
                  c.reported)
            << c.side << ": " << console.printed;
    }
}

TEST_F(AIUniverseTest, MainWorldSquaresForTheMultiplayerField) {
    float x = 0, y = 0, side = 0;
    int columns = 0, rows = 0;
    EXPECT_FALSE(Main_AI_Square_Grid(x, y, side, columns, rows)) << "no universe";
    EXPECT_EQ(Main_AI_Square_District(0, 0), nullptr);
    ASSERT_EQ(Load(writers::Ai_Universe_Text(desc)), "");
    ASSERT_TRUE(Main_AI_Square_Grid(x, y, side, columns, rows));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(side, 50.0f);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 2);
    struct Case {
        int column, row;
        const char* district;
    };
    // Null has two meanings: (1, 0) lies in the grid of 2 x 2 squares but has no district, while
    // (2, 0) and (0, -1) lie outside it.
    for (const Case c : {Case{0, 0, "A"}, Case{0, 1, "B"}, Case{1, 0, nullptr}, Case{1, 1, "B"},
                         Case{2, 0, nullptr}, Case{0, -1, nullptr}}) {
        const char* district = Main_AI_Square_District(c.column, c.row);
        if (c.district)
            EXPECT_STREQ(district, c.district) << c.column << "," << c.row;
        else
            EXPECT_EQ(district, nullptr) << c.column << "," << c.row;
    }
}

TEST_F(AIUniverseTest, LocationNameGroupsNameTheDefaultSquare) {
    Ai_World_Desc hall;
    hall.world_type = 2;
    hall.ambient_sound = "wind";
    root.Write_File("ai/house.aiw", Ai_World_Text(hall));
    root.Write_File("ai/names.txt", writers::Location_Names_Text(
                                        {{"house", {{0, "Hall", "Docks"}, {1, "Attic", "Centre"}}},
                                         {"other", {{0, "Elsewhere", "Docks"}}}}));
    ASSERT_EQ(Load(writers::Ai_Universe_Text(desc)), "");
    ASSERT_EQ(universe->worlds.size(), 3u);
    // The entry is chosen by the location's num, 0 or 1, not by its id, 3 or 4. The group named
    // other is passed over because no geometry has that name.
    EXPECT_EQ(universe->worlds[1]->district_names, std::vector<std::string>{"Hall"});
    EXPECT_EQ(universe->worlds[2]->district_names, std::vector<std::string>{"Attic"});
    EXPECT_EQ(universe->worlds[2]->default_square->ambient_sound, 0);
}

TEST_F(AIUniverseTest, TheAIStepMakesTheUniverseOfTheSetting) {
    root.Write_File("ai/universe.txt", writers::Ai_Universe_Text(desc));
    Install_AI_Universe();
    EXPECT_NE(Get_Entity_Step_Builder(ENTITY_STEP_AI), nullptr);
    GameSettings& s = Settings();
    // The settings are global and outlive the test, so the two values changed below are put back
    // at the end.
    const String_class kept = s.AIWorldFile;
    const int32_t kept_side = s.LifeZoneSide;
    s.AIWorldFile.Assign_Text("ai\\UNIVERSE.txt");
    s.LifeZoneSide = 5;
    Create_AI_Universe();
    universe = AI_Universe;
    ASSERT_NE(universe, nullptr);
    EXPECT_EQ(universe->side, 5);
    ASSERT_EQ(universe->worlds.size(), 3u);
    EXPECT_EQ(Main_AI_World, universe->worlds[0]);
    EXPECT_NE(console.printed.find("   Linking AI worlds\n"), std::string::npos);
    // A second run replaces the universe (the new one may take the old one's memory).
    universe->side = 99;
    // The call drops the earlier universe, so the test's pointer is stale until it is read from
    // the global again. A side of 5 instead of 99 shows a new object.
    Create_AI_Universe();
    universe = AI_Universe;
    EXPECT_EQ(universe->side, 5);
    EXPECT_EQ(Main_AI_World, universe->worlds[0]);
    s.AIWorldFile.Assign_Text("ai\\missing.txt");
    // By the time the missing file is found the earlier universe is gone, so the main world is
    // null. The pointer is fetched again to keep TearDown from deleting the old one twice.
    EXPECT_THROW(Create_AI_Universe(), Engine_Error);
    universe = AI_Universe;
    EXPECT_EQ(Main_AI_World, nullptr);
    s.AIWorldFile = kept;
    s.LifeZoneSide = kept_side;
}

TEST_F(AIUniverseTest, ListWorldsIsRegisteredInPlace) {
    Install_AI_Universe();
    ASSERT_NE(Console_Register_AI_Entry, nullptr);
    Recording_Console table;
    // The elevator commands are registered with their handlers.
    for (const char* name : {"ListElevators", "OpenEDoor", "CloseEDoor", "MoveElevator"}) {
        Console_Register_AI_Entry(&table, name);
        ASSERT_NE(table.Find_Entry(name), nullptr) << name;
        EXPECT_NE(table.Find_Entry(name)->handler, nullptr) << name;
    }
    Console_Register_AI_Entry(&table, "ListWorlds");
    ConsoleEntry* entry = table.Find_Entry("ListWorlds");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, CONSOLE_COMMAND);
    ASSERT_NE(entry->handler, nullptr);
    ASSERT_EQ(Load(writers::Ai_Universe_Text(desc)), "");
    console.printed.clear();
    // The handler prints to Game_Console, not to the console that holds the entry, which is why
    // the loading messages were cleared from it just before.
    entry->handler(&entry->value, entry->extra);
    EXPECT_EQ(console.printed.substr(0, 15), "Total worlds 3\n");
}

namespace {
uint64_t No_Clock() {
    return 0;
}
} // namespace

// The sample world has the root space and one location, "room": listed as loaded only once it
// is, and the listing itself loads nothing. TeleportToLocation goes through the player hook
// whatever the id, and names the root space unless the id is 0.
TEST(AIConsoleEntries, ListLocationsAndTeleportToLocationTexts) {
    Recording_Console out;
    List_Locations(&out);
    EXPECT_EQ(out.printed, "") << "no world geometry, nothing to list";

    test::Temp_Data_Root root;
    root.Write_File("world.tkw", writers::World_File_Bytes(writers::Sample_World_Desc()));
    File_Manager manager(No_Clock);
    // The constructor also sets global_geometry_storage, which the line below checks;
    // List_Locations has no storage argument and finds the world that way.
    auto storage = std::make_unique<World_Geometry_Storage>("world.tkw", manager);
    ASSERT_EQ(global_geometry_storage, storage.get());
    List_Locations(&out);
    // A location not loaded has a line of its own: what the console echoes next starts anew.
    EXPECT_EQ(out.printed, "Location ID - 0 named {220}'World'\n{220}NULL location :(\n");
    // Flags of 0 ask for the space without loading it, so null proves that the listing left the
    // room alone.
    EXPECT_EQ(storage->Get_Location_Space(1, 0), nullptr) << "the listing loaded the room";
    ASSERT_NE(storage->Get_Location_Space(1, STORAGE_LOAD | STORAGE_URGENT), nullptr);
    out.printed.clear();
    List_Locations(&out);
    EXPECT_EQ(out.printed,
              "Location ID - 0 named {220}'World'\nLocation ID - 1 named {220}'room'\n");

    Console_Player_Hooks& hooks = Console_Player_Services();
    const Console_Player_Hooks kept = hooks;
    // Static because a lambda that becomes a plain function pointer cannot capture a local. It is
    // set to zero again below so that a repeated run of the test counts from the start.
    static int moves = 0;
    moves = 0;
    struct Case {
        bool has_player;
        int32_t id;
        const char* printed;
    } cases[] = {
        {false, 1, "{240}Error - cannot find hand entity\n"},
        {true, 0, "{220}'world' welcomes you\n"},
        {true, 7, "{220}'World' welcomes you\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The unary plus turns each lambda into a function pointer, which gives both branches of
        // the conditional the same type.
        hooks.teleport_to_world_origin = c.has_player ? +[] {
            ++moves;
            return true;
        }
                                                      : +[] { return false; };
        out.printed.clear();
        Teleport_To_Location(&out, c.id);
        EXPECT_EQ(out.printed, c.printed);
    }
    EXPECT_EQ(moves, 2);
    hooks = kept;
    storage.reset();
}

TEST(AIConsoleEntries, ListLocationsAndTeleportToLocationAreRegisteredInPlace) {
    Install_AI_Universe();
    Recording_Console table;
    Console_Register_AI_Entry(&table, "ListLocations");
    Console_Register_AI_Entry(&table, "TeleportToLocation");
    ConsoleEntry* list = table.Find_Entry("ListLocations");
    ConsoleEntry* teleport = table.Find_Entry("TeleportToLocation");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(teleport, nullptr);
    EXPECT_EQ(list->kind, CONSOLE_COMMAND);
    EXPECT_EQ(teleport->kind, CONSOLE_INTEGER);
    EXPECT_NE(list->handler, nullptr);
    EXPECT_NE(teleport->handler, nullptr);
}

TEST_F(AIUniverseTest, OverlongNamesAreRefusedWithTheirLines) {
    const std::string name(300, 'g');
    std::string text = " Worlds 2\n 'AI\\props.txt'\n names_subst 'AI\\names.txt'\n"
                       "Geometry '" +
                       name + "' file 'AI\\house.aiw'\nlocation 3 num 0 actors ''\n\n" +
                       "Geometry 'city' file 'AI\\city.aiw'\nlocation 0 num 0 actors ''\n\n";
    ASSERT_EQ(Load(text), "");
    ASSERT_EQ(universe->worlds.size(), 1u) << "the block of the overlong name is left out";
    EXPECT_STREQ(universe->worlds[0]->Name().Text(), "city");
    EXPECT_NE(console.printed.find("A word longer than 255 characters in line 4"),
              std::string::npos)
        << console.printed;
    // An overlong name in the location-name file: that entry is refused, the others read.
    root.Write_File("ai/names.txt",
                    writers::Location_Names_Text(
                        {{"city", {{0, std::string(300, 'p'), "Docks"}, {1, "Pier", "Docks"}}}}));
    delete universe;
    universe = new AIUniverse(3);
    // Called directly because LoadUniverse leaves name_groups empty when it is done, as the first
    // test checks. Only the overlong entry is dropped; its group stays with Pier.
    universe->LoadLocationNames("AI\\names.txt");
    ASSERT_EQ(universe->name_groups.size(), 1u);
    ASSERT_EQ(universe->name_groups[0]->entries.size(), 1u);
    EXPECT_EQ(universe->name_groups[0]->entries[0].location_name, "Pier");
}

TEST(AIConsoleEntries, ListDoorsAndToggleDoorTextsAndRegistration) {
    ai_test::City city;
    ASSERT_EQ(city.failure, "");
    AIUniverse universe(3);
    AI_Universe = &universe;
    // The world belongs to the city fixture and is only lent to this universe. That is why the
    // list is emptied at the end, before the universe is destroyed.
    universe.worlds = {&city.World()};
    Recording_Console out;
    List_Doors(&out, 0);
    EXPECT_EQ(out.printed, "Total doors 0\n") << "the file's doors are fixed";
    auto* door = static_cast<DDoorObject*>(city.World().section_objects[5].get());
    door->state &= ~DOOR_FIXED;
    out.printed.clear();
    List_Doors(&out, 0);
    EXPECT_EQ(out.printed, "Unassigned door id 500\nTotal doors 1\n");
    out.printed.clear();
    List_Doors(&out, 4);
    EXPECT_EQ(out.printed, "ListDoors: no AI world 4\n") << "an index outside the universe";
    // A door without an entity does not toggle.
    Toggle_Door(&out, 0, 500);
    EXPECT_EQ(door->state, DOOR_CLOSED);

    Install_AI_Universe();
    Recording_Console table;
    for (const char* name : {"ListDoors", "ToggleDoor", "ListInterestingObjects"})
        Console_Register_AI_Entry(&table, name);
    ConsoleEntry* list = table.Find_Entry("ListDoors");
    ConsoleEntry* toggle = table.Find_Entry("ToggleDoor");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(table.Find_Entry("ListInterestingObjects"), nullptr);
    // One world index fits an integer entry. A toggle needs a world index and a door id, so it
    // takes a string and splits it itself.
    EXPECT_EQ(list->kind, CONSOLE_INTEGER);
    EXPECT_EQ(toggle->kind, CONSOLE_STRING);
    Game_Console = &out;
    out.printed.clear();
    // The word zero is not a number, so the text is refused before a world is looked up; "9 500"
    // reads well and fails at the lookup instead.
    ConsoleValue typed = ConsoleValue::From_Text(const_cast<char*>("zero 500"));
    toggle->handler(&typed, 0);
    EXPECT_EQ(out.printed, "ToggleDoor: a world index and a door id expected\n");
    out.printed.clear();
    typed = ConsoleValue::From_Text(const_cast<char*>("9 500"));
    toggle->handler(&typed, 0);
    EXPECT_EQ(out.printed, "ToggleDoor: no AI world 9\n");
    Game_Console = nullptr;
    universe.worlds.clear();
    AI_Universe = nullptr;
}
