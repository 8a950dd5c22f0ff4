// The AI world file with its graph: the fixture city read and dumped (golden text), the
// readers' failures on malformed files, and what the writer and the objects' own text agree on.
#include "ai_dump.h"
#include "ai_fixture.h"

#include "world/placed_entities.h"

#include <functional>

using ai_test::City;
using ai_test::Cut_Before;
using ai_test::Fixture_City;
using ai_test::Replaced;

// City keeps an Engine_Error's text instead of throwing, so this check comes first: a failed load
// shows its reason here and stops, rather than comparing the dump of an empty world with the
// golden text.
TEST(AICityFile, TheFixtureCityLoadsAsItsDumpSays) {
    City city;
    ASSERT_EQ(city.failure, "");
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "city_graph.txt"),
                             ai_test::Dump_Ai_World(city.data));
}

namespace {

// Tests spoil a file in two ways: they change the description before it is written here, or they
// change the returned text with Replaced or Cut_Before.
std::string City_Text(const writers::Ai_World_Desc& desc = Fixture_City()) {
    return writers::Ai_World_Text(desc);
}

// The failure text of loading a text as the fixture city's file ("" when it loads).
std::string Load_Text(const std::string& text, size_t instances = 1) {
    // A new root and a new world for each call, so that a failed load can't influence the next
    // case of a table.
    test::Temp_Data_Root root;
    // The programs file is always present and whole, so a failure comes from the world text under
    // test.
    root.Write_File("data/ai/city_programs.txt",
                    writers::Ai_Programs_Text(ai_test::Fixture_Programs()));
    root.Write_File("data/ai/city.aiw", text);
    AIWorldData data("city");
    // Both arrays hold three entries, so instances may be 1 to 3. The first location id is 0; the
    // ids 3 and 4 differ from their indexes.
    const int32_t ids[] = {0, 3, 4}, nums[] = {0, 1, 2};
    data.CreateInstances("city", ids, nums, int(instances));
    try {
        // The path has the game's form, with backslashes and capitals, while the file was written
        // as data/ai/city.aiw; the load has to find the one by the other.
        data.LoadWorldFile("Data\\AI\\city.aiw", AI_Universe_Properties());
    } catch (const Engine_Error& e) {
        // A failed load leaves the default world with empty location worlds.
        EXPECT_TRUE(data.levels.empty());
        // The world's bounds are read early in the file, so a failure in a later section must also
        // put them back to the default -2000.
        EXPECT_EQ(data.min_x, -2000.0f);
        // The location worlds themselves stay, since CreateInstances made them before the load;
        // only what the load put into them must be gone.
        for (auto& w : data.instances) {
            EXPECT_TRUE(w->levels.empty());
            EXPECT_TRUE(w->section_objects.empty());
            EXPECT_TRUE(w->traffic.groups.empty());
            EXPECT_TRUE(w->elevators.empty());
        }
        // The checks above are EXPECTs because an ASSERT can't be used in a function that returns
        // a value. The text is returned even when one of them fails.
        return e.String();
    }
    return "";
}

} // namespace

// Each case spoils one place of a text that otherwise loads, and the whole failure text is
// compared, so both the reader's prefix and its reason are fixed.
TEST(AICityFile, MalformedFilesFailWithTheirTexts) {
    const std::string good = City_Text();
    // 300 characters are more than the 255 a word may have; four cases below put this name in
    // different sections.
    const std::string long_name(300, 'n');
    struct Case {
        const char* what;
        // Called only when the loop reaches the case. The lambdas capture good and long_name by
        // reference, so both must be declared before the table and outlive it.
        std::function<std::string()> text;
        const char* failure;
    };
    // Replaced changes only the first occurrence, so a search text must hold enough of its
    // surroundings to hit the intended line. If the fixture no longer contains it, Replaced
    // reports that and returns the text unchanged.
    const Case cases[] = {
        {"a comment where a read pattern stands",
         [&] {
             // The inserted line stands where the reader wants the road's coordinates. A line
             // starting with # is not skipped there, and the mismatch is reported with the
             // end-of-file text naming the wanted pattern.
             return Replaced(good, " RoadSection begins\n", " RoadSection begins\n# first road\n");
         },
         "LoadRoads error - Unexpected end of file while looking for '(%d,%d) - (%d,%d)'"},
        {"a negative co-edge count", [&] { return Replaced(good, " co_edges 1", " co_edges -1"); },
         "LoadRoads error - DInGraphVertex - Bad co_edges number"},
        {"a huge co-edge count",
         [&] { return Replaced(good, " co_edges 1", " co_edges 2000000000"); },
         "LoadRoads error - DInGraphVertex - Bad co_edges number"},
        {"a negative lane count", [&] { return Replaced(good, " Forward 2", " Forward -2"); },
         "LoadRoads error - Bad forward ways number"},
        {"a negative backward lane count",
         [&] { return Replaced(good, " Backwards 1", " Backwards -1"); },
         "LoadRoads error - Bad backward ways number"},
        {"a matrix of no rows", [&] { return Replaced(good, " 2 x 1\n", " 0 x 1\n"); },
         "LoadRoads error - DInGraphVertex->CoEdge - Bad way connections number"},
        {"a matrix larger than its lanes",
         [&] { return Replaced(good, " 2 x 1\n  1\n  1\n", " 3 x 1\n  1\n  1\n  1\n"); },
         "LoadRoads error - DInGraphVertex->CoEdge - Incidence matrix larger than the lanes"},
        {"a matrix wider than eight lanes",
         [&] {
             // The header says 2 x 9 and two full rows of nine values follow, so the width is what
             // fails here, not a lack of values.
             return Replaced(good, " 2 x 1\n  1\n  1\n",
                             " 2 x 9\n 1 0 0 0 0 0 0 0 0\n 1 0 0 0 0 0 0 0 0\n");
         },
         "LoadRoads error - DInGraphVertex->CoEdge - Incidence matrix larger than the lanes"},
        {"a matrix value of 2", [&] { return Replaced(good, " 2 x 1\n  1\n", " 2 x 1\n  2\n"); },
         "LoadRoads error - DInGraphVErtex - DCoEdge - Савсэм плахой incidence matrix"},
        {"a u-turn that is no boolean",
         [&] { return Replaced(good, " uturn false", " uturn maybe"); },
         "LoadRoads error - DInGraphVErtex - DCoEdge - Non-boolean value for u_turn"},
        {"an out-vertex claimed by two ways",
         [&] { return Replaced(good, " OutVertex id 3\n", " OutVertex id 1\n"); },
         "LoadRoads error - DInGraphVertex - Out-vertex id 1 is claimed by two ways"},
        {"a road on a level the world lacks",
         [&] { return Replaced(good, " level 0\n backdoor", " level 5\n backdoor"); },
         "LoadRoads error - Bad level number for a road"},
        {"a road outside the world",
         [&] {
             // 200.01 is just past the border; BordersKnotsAndGroupsAsTheFileGivesThem shows that
             // exactly 200 is accepted.
             return Replaced(good, "(110,100,0) - (180,100,0)", "(110,100,0) - (200.01,100,0)");
         },
         "LoadRoads error - Road coordinates out of range"},
        {"a walkway outside the world",
         [&] { return Replaced(good, "(108,88,0) - (180,88,0)", "(108,88,0) - (180,-1,0)"); },
         "LoadWalkWays error - WalkWay coordinates out of range"},
        {"a knot outside the world", [&] { return Replaced(good, " [ 140, 140]", " [ 240, 140]"); },
         "LoadGazoons error - LoadGazoons - bad knot coordinates"},
        {"a lawn of no knots", [&] { return Replaced(good, " knots: 4", " knots: 0"); },
         "LoadGazoons error - LoadGazoons - Bad knots number"},
        {"a lawn of more knots than the file holds",
         [&] { return Replaced(good, " knots: 4", " knots: 2000000000"); },
         "LoadGazoons error - LoadGazoons - Bad knots number"},
        {"a lawn cut in its knots", [&] { return Replaced(good, " knots: 4", " knots: 5"); },
         "LoadGazoons error - LoadGazoons - Unexpected end of file while looking for knots"},
        {"a negative object count", [&] { return Replaced(good, " Objects 1\n", " Objects -1\n"); },
         "LoadRoads error - Bad Objects number"},
        {"a crossing naming an object not made yet",
         [&] { return Replaced(good, " Perehod num = 4", " Perehod num = 5"); },
         "LoadWalkWays error - A crossing names object 5, which is not made yet"},
        {"fewer road blocks than the total",
         [&] { return Replaced(good, " Roads: 6 1", " Roads: 6 2"); },
         "LoadRoads error - Unexpected end of file while looking for ' RoadSection %s'"},
        {"more road blocks than the total",
         [&] { return Replaced(good, " Roads: 6 1", " Roads: 5 1"); },
         "LoadRoads error - More RoadSection blocks than the properties give"},
        {"more walkway blocks than the total",
         [&] { return Replaced(good, " WalkWays: 5 1", " WalkWays: 5 0"); },
         "LoadWalkWays error - More WalkWay blocks than the properties give"},
        {"more lawn blocks than the total",
         [&] { return Replaced(good, " Obstacles: 1 0", " Obstacles: 0 0"); },
         "LoadGazoons error - More Gazoon blocks than the properties give"},
        {"a negative crossroad count",
         [&] { return Replaced(good, " Crossroads: 5 0", " Crossroads: 5 -1"); },
         "LoadProperties error - Negative count for 'Crossroads:'"},
        {"more crossroads than a level may hold",
         [&] { return Replaced(good, " Crossroads: 5 0", " Crossroads: 900000 0"); },
         "LoadProperties error - Too many crossroads"},
        {"more floors than a shaft may hold",
         [&] { return Replaced(good, " Floors = 2", " Floors = 5000"); },
         "LoadShafts error - Bad number of floors"},
        {"an overlong district name",
         [&] { return Replaced(good, "'Harbour'", "'" + long_name + "'"); },
         "LoadSquare error - A word longer than 255 characters in line 19"},
        {"an overlong lamp model name",
         [&] { return Replaced(good, "obj svet\n", "obj " + long_name + "\n"); },
         "LoadRoads error - A word longer than 255 characters in line 73"},
        {"an overlong elevator name",
         [&] { return Replaced(good, "'lift'", "'" + long_name + "'"); },
         "LoadShafts error - A word longer than 255 characters in line 41"},
        {"an overlong programs file name",
         [&] { return Replaced(good, "'Data\\AI\\city_programs.txt'", "'" + long_name + "'"); },
         "LoadProperties error - A word longer than 255 characters in line 11"},
    };
    // EXPECT lets the remaining cases run after a mismatch, and c.what tells which one it was. A
    // case that loads by mistake gives "" and so fails too.
    for (const Case& c : cases)
        EXPECT_EQ(Load_Text(c.text()), c.failure) << c.what;
}

// Only the beginning of each failure is compared. Portals, the traffic manager and its program
// numbers fail without a reader's prefix, so for those the wanted pattern itself is the expected
// beginning.
TEST(AICityFile, AFileCutInAnySectionFailsWithThatSectionsText) {
    const std::string good = City_Text();
    // Where the text is cut, and how the failure begins.
    const std::pair<const char*, const char*> cuts[] = {
        {" Levels", "LoadDimensions error - "},
        {" Square size", "LoadDimensions error - "},
        {"\tWorld type", "LoadProperties error - "},
        {" Crossroads:", "LoadProperties error - "},
        {" sq start", "LoadSquare error - "},
        {" Shafts:", "LoadShafts error - "},
        {" Floors =", "LoadShafts error - "},
        {" portal level 0", "Unexpected end of file while looking for ' portal level %d '"},
        {" entries 1", "Unexpected end of file while looking for ' entries %d'"},
        {" -> loc id", "Unexpected end of file while looking for ' -> loc id %u port id %u '"},
        {" Traffic MNGR", "Unexpected end of file while looking for ' Traffic MNGR %d'"},
        {" Program number", "Unexpected end of file while looking for ' Program number %d'"},
        {" RoadSection begins", "LoadRoads error - "},
        {"   ent_n", "LoadRoads error - "},
        {" InVertex begins", "LoadRoads error - "},
        {" uturn", "LoadRoads error - "},
        {" OutVertex id 1", "LoadRoads error - "},
        {"FwdCross", "LoadRoads error - "},
        {" RoadSection ends", "LoadRoads error - "},
        {" WalkWay begins", "LoadWalkWays error - "},
        {" Perehod", "LoadWalkWays error - "},
        {"   el_ID", "LoadWalkWays error - "},
        {" WalkWay ends", "LoadWalkWays error - "},
        {" Gazoon starts", "LoadGazoons error - "},
        {" [ 140, 140]", "LoadGazoons error - "},
        {" Gazoon ends", "LoadGazoons error - "},
    };
    for (const auto& cut : cuts) {
        // The text ends right before the search text, so the reader of that line is the first to
        // find nothing. Cutting at " Floors =" leaves the " Shafts:" line in place, for example,
        // and the failure still belongs to LoadShafts.
        const std::string failure = Load_Text(Cut_Before(good, cut.first));
        // rfind from position 0 can match only at the very start, so 0 means the failure begins
        // with the expected text. An empty failure, from a load that succeeded, gives npos and
        // fails the check.
        EXPECT_EQ(failure.rfind(cut.second, 0), 0u) << cut.first << ": " << failure;
    }
}

// The version is a set of bits, and the fixture needs both 8 and 16. With 8 alone the roads are
// read and the walkways fail; with 16 alone the roads already fail; 24 is 8 + 16 and loads.
TEST(AICityFile, VersionBitsAllowObjectsAndLines) {
    writers::Ai_World_Desc d = Fixture_City();
    d.version = 8; // q markers, no walkway lamp groups, no crossroad lines
    EXPECT_EQ(Load_Text(City_Text(d)), "LoadWalkWays error - Old file format");
    d.version = 16;
    EXPECT_EQ(Load_Text(City_Text(d)), "LoadRoads error - Go flying");
    d.version = 24;
    EXPECT_EQ(Load_Text(City_Text(d)), "");
    // Without bit 4 the roads name no crossroads.
    d.version = 8;
    // These two are what stopped version 8 above: the objects of a walkway and a crossing. Without
    // them the same version loads.
    d.walkways[0].objects.clear();
    d.walkways[2].crossing = false;
    ai_test::City city(d);
    ASSERT_EQ(city.failure, "");
    EXPECT_EQ(city.Road(0).forward_cross, nullptr);
    // The crossroad is still made, but no road has joined it.
    EXPECT_EQ(city.Level().crossroads[0]->road_count, 0);
}

TEST(AICityFile, BordersKnotsAndGroupsAsTheFileGivesThem) {
    writers::Ai_World_Desc d = Fixture_City();
    d.roads[0].end = {200, 100, 0}; // on the border: accepted
    // The fourth knot is 0.0005 from the first on both axes, close enough to count as the same
    // point, so four written knots become three.
    d.lawns[0].knots = {{125, 125}, {140, 125}, {140, 140}, {125.0005f, 125.0005f}};
    d.lawns.push_back({0, {{10, 10}, {10.0002f, 10}}});
    d.groups.push_back({-1, 0, 7}); // a program the world lacks, no crossroad
    d.groups.push_back({0, 99, 1}); // a crossroad the level lacks
    ai_test::City city(d);
    ASSERT_EQ(city.failure, "");
    EXPECT_EQ(city.Road(0).GetEnd().x, 200.0f);
    ASSERT_EQ(city.Level().lawns.size(), 2u);
    EXPECT_EQ(city.Level().lawns[0]->Knot_Count(), 3) << "the last knot closes the polygon";
    EXPECT_EQ(city.Level().lawns[1]->Knot_Count(), 1) << "two equal knots are one";
    // Groups keep the file's order: 0 is the fixture's own, 1 and 2 are those added above. A
    // program or crossroad that doesn't exist leaves its field empty instead of failing the load,
    // and each is resolved on its own: group 2 loses its crossroad but keeps program 1.
    const auto& groups = city.World().traffic.groups;
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[1]->program, NO_TRAFFIC_PROGRAM);
    EXPECT_EQ(groups[1]->crossroad, nullptr);
    EXPECT_EQ(groups[2]->program, 1);
    EXPECT_EQ(groups[2]->crossroad, nullptr);
    EXPECT_EQ(groups[1]->IndexInManager(), 1) << "without a crossroad: its place";
}

// The second location has id 3 but index 1, so an offset taken from the index instead of the id
// would show up below.
TEST(AICityFile, EveryLocationWorldGetsItsObjectsDoorsAndGroupsAtTheSameIndexes) {
    ai_test::City city(Fixture_City(), {0, 3});
    ASSERT_EQ(city.failure, "");
    AIWorldSmall& first = city.World(0);
    AIWorldSmall& second = city.World(1);
    // Both sizes are asserted because the checks below index up to 6, where the doors stand at 5
    // and 6.
    ASSERT_EQ(first.section_objects.size(), 7u);
    ASSERT_EQ(second.section_objects.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(first.section_objects[i]->type, second.section_objects[i]->type) << i;
    // Each world's lamps join its own group.
    ASSERT_EQ(second.traffic.groups.size(), 1u);
    EXPECT_EQ(second.traffic.groups[0]->lamps.size(), 3u);
    // Addresses are compared, not contents: a group must point at the lamp objects of its own
    // world, or one location's lights would act on another's.
    EXPECT_EQ(second.traffic.groups[0]->lamps[0], second.section_objects[0].get());
    EXPECT_NE(second.traffic.groups[0]->lamps[0], first.traffic.groups[0]->lamps[0]);
    // Ids of the second location are offset by its location id.
    const auto* door = dynamic_cast<DDoorObject*>(second.section_objects[5].get());
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->door_id, 500u + 3u * AI_LOCATION_ID_STEP);
    ASSERT_EQ(second.elevators.size(), 1u);
    EXPECT_EQ(second.elevators[0]->id, 77u + 3u * AI_LOCATION_ID_STEP);
    // Starts at -1, so the 0 checked below must have been written by the search.
    int32_t floor = -1;
    EXPECT_EQ(second.FindElevatorByDoor(501u + 3u * AI_LOCATION_ID_STEP, floor),
              second.elevators[0].get());
    EXPECT_EQ(floor, 0);
    // A world searches only its own elevators: location 0 adds no offset, so there the same door
    // is plain 501.
    EXPECT_EQ(first.FindElevatorByDoor(501u + 3u * AI_LOCATION_ID_STEP, floor), nullptr);
    // The placed-entity table knows both worlds' doors and elevators.
    EXPECT_EQ(Placed_Entity_Map()[501u].door, first.section_objects[6].get());
    EXPECT_EQ(Placed_Entity_Map()[77u + 3u * AI_LOCATION_ID_STEP].elevator,
              second.elevators[0].get());
    // The portal entry names location 0 alone: the other world's portal is unlinked (-1).
    EXPECT_EQ(first.GetPortals(0)[0]->port_id, 1);
    EXPECT_EQ(second.GetPortals(0)[0]->port_id, -1);
    // Two worlds were loaded, yet only the linked portal leaves a record.
    EXPECT_EQ(city.records.size(), 1u);
    EXPECT_EQ(city.records[0].portal, first.GetPortals(0)[0].get());
    EXPECT_EQ(city.records[0].links[0].other_port_id, 0u) << "stored from 0";
    // The walkway ending at the portal is its section in both worlds, at its front door.
    WalkWay& house_way = city.Way(4);
    // Walkways belong to the shared levels, so there is one WalkWay for both worlds, and the world
    // passed in decides whose portal is returned.
    EXPECT_EQ(house_way.GetFrontDoor(first), first.GetPortals(0)[0].get());
    EXPECT_EQ(house_way.GetFrontDoor(second), second.GetPortals(0)[0].get());
    EXPECT_EQ(second.GetPortals(0)[0]->section, &house_way);
    EXPECT_EQ(first.GetPortals(0)[0]->Position().x, 195.0f);
}

TEST(AICityFile, ObjectsWriteTheTextTheyAreReadFrom) {
    ai_test::City city;
    ASSERT_EQ(city.failure, "");
    const writers::Ai_World_Desc d = Fixture_City();
    // Leading blanks are free in the file: compare line by line without them.
    const auto trimmed = [](const std::string& text) {
        std::string out;
        bool line_start = true;
        for (char c : text) {
            if (line_start && c == ' ')
                continue;
            // A skipped blank leaves line_start set, so a whole run of them goes: "  obj svet"
            // becomes "obj svet". Blanks inside a line stay and are compared.
            line_start = c == '\n';
            out += c;
        }
        return out;
    };
    // Each object is paired by its load index with the description it was written from: those of
    // the roads first, then those of the walkways. The pointers lead into city and d, which both
    // outlive the loop.
    const std::pair<const DSectionObject*, const writers::Ai_Object_Desc*> pairs[] = {
        {city.World().section_objects[0].get(), &d.roads[0].objects[0]},
        {city.World().section_objects[1].get(), &d.roads[1].objects[0]},
        {city.World().section_objects[2].get(), &d.roads[1].objects[1]},
        {city.World().section_objects[4].get(), &d.walkways[0].objects[0]},
    };
    for (const auto& [object, desc] : pairs) {
        std::string printed;
        object->Print(printed);
        EXPECT_EQ(trimmed(printed), trimmed(writers::Ai_Object_Text(*desc)));
    }
    std::string door;
    city.World().section_objects[5]->Print(door);
    EXPECT_EQ(door, "") << "a door writes nothing";
}

// City always writes the programs file, so this test does its own set-up without one. The missing
// file is no failure: the load returns true, and the program number named in the world file finds
// nothing.
TEST(AICityFile, AFileWithoutProgramsLeavesEveryGroupWithoutOne) {
    test::Temp_Data_Root root;
    root.Write_File("data/ai/city.aiw", City_Text());
    AIWorldData data("city");
    const int32_t ids[] = {0}, nums[] = {0};
    data.CreateInstances("city", ids, nums, 1);
    ASSERT_TRUE(data.LoadWorldFile("Data\\AI\\city.aiw", AI_Universe_Properties()));
    EXPECT_TRUE(data.programs.empty());
    EXPECT_EQ(data.instances[0]->traffic.groups[0]->program, NO_TRAFFIC_PROGRAM);
}
