// The AI world file reader: failure texts, wrapping, sections read in order, the squares and
// their districts, and the default world after a failure.
#include "ai_fixture.h"

#include <functional>

using ai_test::Cut_Before;
using ai_test::Replaced;
using ai_test::World_File;
using writers::Ai_World_Desc;
using writers::Ai_World_Text;

// Each case changes the good text or cuts it off and gives the exact error. The reader goes
// through the sections in order and stops at the first fault, so a change shows the failure it is
// meant for only if nothing before it fails.
TEST(AIWorldFile, FailureTextsOfEverySection) {
    const std::string good = Ai_World_Text(ai_test::Two_District_World());
    struct Case {
        const char* what;
        std::function<std::string()> text;
        const char* failure;
    };
    const Case cases[] = {
        {"no levels", [&] { return Replaced(good, " Levels 1", " Levels 0"); },
         "LoadDimensions error - No levels?"},
        {"negative road width", [&] { return Replaced(good, "Road width :4", "Road width :-1"); },
         "LoadDimensions error - Bad road width specified"},
        {"negative walkway width",
         [&] { return Replaced(good, "WalkWay width :2", "WalkWay width :-2"); },
         "LoadDimensions error - Bad p_lane_wdt specified"},
        {"rectangle cut",
         [&] { return Replaced(good, " [ 0 , 0 ] - [ 100 , 100 ]\n Driving", " [ 0 , 0 ]\n Dr"); },
         "LoadDimensions error - Unexpected end of file while looking for world dimensions."},
        {"a comment where a read pattern stands",
         [&] { return Replaced(good, "WalkWay width :2\n", "WalkWay width :2\n# note\n"); },
         "LoadDimensions error - Unexpected end of file while looking for world dimensions."},
        {"driving area cut",
         [&] { return Replaced(good, "area\n [ 0 , 0 ] - [ 100 , 100 ]", "area\n [ 0 ]"); },
         "LoadDimensions error - Unexpected end of file while looking for driving world "
         "dimensions."},
        {"no square size", [&] { return Replaced(good, " Square size: 50", " Square: 50"); },
         "LoadDimensions error - Unexpected end of file while looking for square size."},
        {"negative square size",
         [&] { return Replaced(good, " Square size: 50", " Square size: -50"); },
         "LoadDimensions error - Bad data found while looking for square size."},
        {"infinite square size",
         [&] { return Replaced(good, " Square size: 50", " Square size: inf"); },
         "LoadDimensions error - Bad data found while looking for square size."},
        {"square size not a number",
         [&] { return Replaced(good, " Square size: 50", " Square size: nan"); },
         "LoadDimensions error - Bad data found while looking for square size."},
        {"zero square size",
         [&] {
             // The road width must be below the square size. Here both are 0, the closest case
             // that fails, and the case below does the same with 50 and 50. A negative or not
             // finite size is caught earlier, as bad data.
             return Replaced(Replaced(good, "Road width :4", "Road width :0"), " Square size: 50",
                             " Square size: 0");
         },
         "LoadDimensions error - Too wide roads, too small space division."},
        {"road as wide as a square",
         [&] { return Replaced(good, "Road width :4", "Road width :50"); },
         "LoadDimensions error - Too wide roads, too small space division."},
        {"levels missing", [&] { return Cut_Before(good, " Levels"); },
         "LoadDimensions error - Unexpected end of file while looking for ' Levels %d'"},
        {"world type missing", [&] { return Cut_Before(good, "\tWorld type"); },
         "LoadProperties error - Unexpected end of file while looking for '\tWorld type %d'"},
        {"second level's road count missing",
         [&] { return Replaced(good, " Levels 1", " Levels 2"); },
         "LoadProperties error - Unexpected end of file while looking for 'Roads:'"},
        {"square line missing",
         [&] { return Cut_Before(good, " sq start d_name = 1 a_snd = '-'"); },
         "LoadSquare error - Unexpected end of file while looking for square properties"},
        {"empty rectangle",
         [&] { return Replaced(good, " [ 0 , 0 ] - [ 100 , 100 ]", " [ 0 , 0 ] - [ 0 , 100 ]"); },
         "Bad data found while looking for world dimensions."},
        {"shafts missing", [&] { return Cut_Before(good, " Shafts:"); },
         "LoadShafts error - Unexpected end of file while looking for ' Shafts: %d'"},
        {"portal level missing", [&] { return Cut_Before(good, " portal level"); },
         "Unexpected end of file while looking for ' portal level %d '"},
        {"traffic manager missing", [&] { return Cut_Before(good, " Traffic MNGR"); },
         "Unexpected end of file while looking for ' Traffic MNGR %d'"},
        {"a shaft count without its shaft",
         [&] { return Replaced(good, " Shafts: 0", " Shafts: 1"); },
         "LoadShafts error - Unexpected end of file while looking for ' Shaft type %c exits %d '"},
        {"a portal count without its portals",
         [&] { return Replaced(good, " Portals: 0", " Portals: 2"); },
         "Unexpected end of file while looking for ' type %c '"},
        {"a group count without its group",
         [&] { return Replaced(good, "Traffic MNGR 0", "Traffic MNGR 1"); },
         "Unexpected end of file while looking for ' Crossroad %d %d'"},
        {"a road total without its blocks",
         [&] { return Replaced(good, " Roads: 0", " Roads: 3"); },
         "LoadRoads error - Unexpected end of file while looking for ' RoadSection %s'"},
        {"a walkway total without its block",
         [&] { return Replaced(good, " WalkWays: 0", " WalkWays: 1"); },
         "LoadWalkWays error - Unexpected end of file while looking for ' WalkWay %s'"},
        {"a lawn total without its block",
         [&] { return Replaced(good, " Obstacles: 0", " Obstacles: 1"); },
         "LoadGazoons error - Unexpected end of file while looking for ' Gazoon %s'"},
        {"too many levels", [&] { return Replaced(good, " Levels 1", " Levels 100000"); },
         "LoadDimensions error - Too many levels"},
        {"a grid beyond the bound",
         [&] {
             // 100 / 0.01 gives 10,000 squares a side and 100,000,000 in all, past the bound. The
             // road width goes to 0 because the file's 4 would be wider than such a square and
             // fail first with another message.
             return Replaced(Replaced(good, "Road width :4", "Road width :0"), " Square size: 50",
                             " Square size: 0.01");
         },
         "Too many squares for the world dimensions."},
        {"infinite rectangle",
         [&] { return Replaced(good, "] - [ 100 , 100 ]", "] - [ inf , 100 ]"); },
         "Too many squares for the world dimensions."},
    };
    for (const Case& c : cases) {
        // A new file object for each case, so the defaults checked below come from this failure
        // and not from an earlier one.
        World_File f;
        EXPECT_EQ(f.Load(c.text()), c.failure) << c.what;
        // Any failure leaves the default world with empty instances.
        EXPECT_EQ(f.data.min_x, -2000.0f) << c.what;
        EXPECT_EQ(f.data.max_y, 2000.0f) << c.what;
        EXPECT_EQ(f.data.square_size, 100.0f) << c.what;
        // Late cases such as the missing traffic manager fail after the levels, district names and
        // squares were read. Empty lists here show that what had been read is thrown away, in the
        // shared data as well as in each instance.
        EXPECT_TRUE(f.data.levels.empty()) << c.what;
        for (auto& instance : f.data.instances) {
            EXPECT_TRUE(instance->levels.empty()) << c.what;
            EXPECT_TRUE(instance->district_names.empty()) << c.what;
        }
    }
}

TEST(AIWorldFile, MissingFileAndMissingVersion) {
    World_File f;
    EXPECT_EQ(f.Load(""),
              "LoadDimensions error - Unexpected end of file while looking for ' Levels %d'")
        << "an empty file: no version, then the end of the file";
    Ai_World_Desc d = ai_test::Two_District_World();
    d.has_version = false;
    // The search for the version line skips lines until it finds one. With none in the file it
    // runs to the end, and the first section after it, the dimensions, finds nothing left to read.
    EXPECT_EQ(f.Load(Ai_World_Text(d)),
              "LoadDimensions error - Unexpected end of file while looking for ' Levels %d'")
        << "without a version line the whole file is consumed";
    AIWorldData data("x");
    EXPECT_THROW(data.LoadWorldFile("nothing.aiw", {}), Engine_Error);
    try {
        data.LoadWorldFile("nothing.aiw", {});
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), "Cannot open file");
    }
    EXPECT_THROW(data.LoadWorldFile("..\\outside.aiw", {}), Engine_Error)
        << "a name leaving the data folder";
}

TEST(AIWorldFile, SquaresAndDistrictsReachEveryInstance) {
    World_File f;
    std::vector<std::string> sounds = {"wind", "rain"};
    // The loader gets a pointer, so the list has to stay alive through the load. Squares keep an
    // index into it: rain becomes 1, and a sound of '-' becomes -1.
    f.properties.sounds = &sounds;
    // Comment lines before seek patterns are skipped.
    const std::string text = "# made by hand\n" + Ai_World_Text(ai_test::Two_District_World());
    ASSERT_EQ(f.Load(text), "");
    EXPECT_EQ(f.data.version, 24u);
    EXPECT_EQ(f.data.name, "w.aiw");
    // The same file name in two forms: with its extension as the secondary name, and without it as
    // the name that location-name groups are matched by.
    EXPECT_STREQ(f.data.instances[1]->Secondary_Name()->Text(), "w.aiw");
    EXPECT_STREQ(f.data.instances[1]->Name().Text(), "w");
    ASSERT_EQ(f.data.levels.size(), 1u);
    EXPECT_EQ(f.data.levels[0].cols, 2);
    EXPECT_EQ(f.data.levels[0].rows, 2);
    for (auto& world : f.data.instances) {
        ASSERT_EQ(world->district_names.size(), 2u);
        ASSERT_EQ(world->levels.size(), 1u);
        EXPECT_TRUE(world->levels[0].full);
        // Squares are written column by column: (0,0), (0,1), (1,0), (1,1).
        struct Expect {
            int column, row, district, sound, echo;
            const char* name;
        };
        // (1, 0) is a square without a district: its number is -1 and its name null. The table is
        // run against each instance, since all of them must give the same answers though the file
        // is read once.
        const Expect expect[] = {{0, 0, 0, 1, 3, "A"},
                                 {0, 1, 1, -1, 0, "B"},
                                 {1, 0, -1, -1, 0, nullptr},
                                 {1, 1, 1, -1, 7, "B"}};
        for (const Expect& e : expect) {
            const DSquare* square = world->GetSquare(0, e.column, e.row);
            ASSERT_NE(square, nullptr);
            EXPECT_EQ(square->district, e.district) << e.column << "," << e.row;
            EXPECT_EQ(square->ambient_sound, e.sound) << e.column << "," << e.row;
            EXPECT_EQ(square->echo_level, e.echo) << e.column << "," << e.row;
            EXPECT_EQ(square->generator, -1);
            const char* name = world->DistrictName(*square);
            if (e.name)
                EXPECT_STREQ(name, e.name);
            else
                EXPECT_EQ(name, nullptr);
        }
    }
}

TEST(AIWorldFile, SquareLinesOutsideTheGridAndBadDistrictNumbers) {
    World_File f;
    Ai_World_Desc d = ai_test::Two_District_World();
    // The description writes 3 x 3 square lines while the 100 x 100 world with squares of 50 has a
    // 2 x 2 grid. Lines go column by column, so the index is column * 3 + row: 4 is (1, 1) and 8
    // is (2, 2).
    d.columns = 3, d.rows = 3; // one more column and row than the grid
    d.squares.assign(9, {});
    d.squares[0].district = 7; // no such district name
    d.squares[8].district = 1; // (2, 2) lies outside the grid: read and ignored
    d.squares[4].district = 1; // (1, 1)
    ASSERT_EQ(f.Load(Ai_World_Text(d)), "");
    AIWorldSmall& world = *f.data.instances[0];
    ASSERT_NE(world.GetSquare(0, 0, 0), nullptr);
    // The number is kept as it was read, although there are only two names. The range matters when
    // the name is asked for, which gives null.
    EXPECT_EQ(world.GetSquare(0, 0, 0)->district, 7);
    EXPECT_EQ(world.DistrictName(*world.GetSquare(0, 0, 0)), nullptr);
    EXPECT_EQ(world.GetSquare(0, 1, 1)->district, 1);
    EXPECT_EQ(world.GetSquare(0, 2, 2), nullptr);
}

TEST(AIWorldFile, ReversedCornersAndLevels) {
    World_File f;
    Ai_World_Desc d;
    d.world_type = 0;
    // The corners run from high to low in x; the reader sorts them into min and max, so the width
    // is 100 and not -100. With squares of 50 that gives 2 columns, and the height of 50 gives 1
    // row.
    d.x0 = 100, d.y0 = 0, d.x1 = 0, d.y1 = 50;
    d.levels = 3;
    ASSERT_EQ(f.Load(Ai_World_Text(d)), "");
    EXPECT_EQ(f.data.min_x, 0.0f);
    EXPECT_EQ(f.data.max_x, 100.0f);
    EXPECT_EQ(f.data.min_y, 0.0f);
    EXPECT_EQ(f.data.max_y, 50.0f);
    ASSERT_EQ(f.data.levels.size(), 3u);
    for (auto& world : f.data.instances) {
        ASSERT_EQ(world->levels.size(), 3u);
        for (const LocationLevel& level : world->levels) {
            EXPECT_FALSE(level.full) << "a world without squares has plain squares only";
            EXPECT_EQ(level.columns, 2);
            EXPECT_EQ(level.rows, 1);
        }
    }
}

TEST(AIWorldFile, DefaultSquareOfAWorldWithOneSound) {
    World_File f;
    std::vector<std::string> sounds = {"hall", "cave"};
    std::vector<std::unique_ptr<LocationNameGroup>> groups;
    groups.push_back(std::make_unique<LocationNameGroup>());
    groups[0]->name = "w";
    // Each entry holds a number, a place and a district. The number is matched with the instance's
    // num, so the two instances of one file get different place names.
    groups[0]->entries = {{0, "Hall", "Docks"}, {1, "Upper hall", "Centre"}};
    f.properties.sounds = &sounds;
    f.properties.name_groups = &groups;
    Ai_World_Desc d;
    // World type 2 has no grid but one default square, which takes the sound, the echo level and
    // the place name for the whole world.
    d.world_type = 2;
    d.ambient_sound = "cave";
    d.echo_level = 4;
    ASSERT_EQ(f.Load(Ai_World_Text(d)), "");
    struct Expect {
        int instance;
        const char* place;
    };
    // Instance 0 has num 0 ("Hall"), instance 1 num 1 ("Upper hall").
    for (const Expect e : {Expect{0, "Hall"}, Expect{1, "Upper hall"}}) {
        AIWorldSmall& world = *f.data.instances[size_t(e.instance)];
        ASSERT_NE(world.default_square, nullptr);
        EXPECT_EQ(world.default_square->ambient_sound, 1);
        EXPECT_EQ(world.default_square->echo_level, 4);
        ASSERT_EQ(world.district_names.size(), 1u);
        EXPECT_EQ(world.district_names[0], e.place);
        // A world without squares answers every point with its default square.
        EXPECT_EQ(world.GetSquareAt(50, 50), world.default_square.get());
        // A point far outside the rectangle gets the same answer, so the bounds play no part for
        // such a world.
        EXPECT_EQ(world.GetSquareAt(-500, 50), world.default_square.get());
    }
    // No entry of the instance's num: the first entry's place; no group: the geometry name.
    groups[0]->entries = {{7, "Cellar", "Docks"}};
    // The groups are reached through a pointer, so the changed entries take effect at the next
    // load without setting the properties again.
    ASSERT_EQ(f.Load(Ai_World_Text(d)), "");
    EXPECT_EQ(f.data.instances[1]->district_names[0], "Cellar");
    groups[0]->name = "other";
    ASSERT_EQ(f.Load(Ai_World_Text(d)), "");
    EXPECT_EQ(f.data.instances[1]->district_names[0], "w");
}

TEST(AIWorldFile, AReloadReplacesTheEarlierContents) {
    World_File f;
    ASSERT_EQ(f.Load(Ai_World_Text(ai_test::Two_District_World())), "");
    // The second file has one district in place of two. If the reload appended, there would be
    // three names and two levels, with index 0 still naming the old A.
    Ai_World_Desc d = ai_test::Two_District_World();
    d.districts = {"C"};
    ASSERT_EQ(f.Load(Ai_World_Text(d)), "");
    ASSERT_EQ(f.data.instances[0]->district_names.size(), 1u) << "names are not appended twice";
    EXPECT_EQ(f.data.instances[0]->district_names[0], "C");
    ASSERT_EQ(f.data.instances[0]->levels.size(), 1u) << "levels are not appended twice";
}

TEST(AIWorldFile, PeopleGeneratorsComeFromThePeopleTablesDistricts) {
    // The hook is a plain function pointer in a global, so the lambda captures nothing, and it is
    // reset at the end to keep later tests from finding it. It answers 4 for the Docks and -1 for
    // a name it does not know.
    AI_World_Services().people_district_index = [](const char* name) -> int32_t {
        return std::string(name) == "Docks" ? 4 : -1;
    };
    World_File f;
    Ai_World_Desc d = ai_test::Two_District_World();
    // Squares 0 and 1 are (0, 0) and (0, 1), as lines go column by column. An unknown district is
    // not an error: the square just gets generator -1.
    d.squares[0].people = "Docks";
    d.squares[1].people = "Nowhere";
    ASSERT_EQ(f.Load(Ai_World_Text(d)), "");
    EXPECT_EQ(f.data.instances[1]->GetSquare(0, 0, 0)->generator, 4);
    EXPECT_EQ(f.data.instances[1]->GetSquare(0, 0, 1)->generator, -1);
    // The default square's generator is the district of its location-name entry.
    std::vector<std::unique_ptr<LocationNameGroup>> groups;
    groups.push_back(std::make_unique<LocationNameGroup>());
    groups[0]->name = "w";
    // Only num 1 has an entry. Instance 0 may take its place name from the first entry, but it
    // does not take the district of that entry: its generator stays -1.
    groups[0]->entries = {{1, "Pier", "Docks"}};
    f.properties.name_groups = &groups;
    Ai_World_Desc hall;
    hall.world_type = 2;
    hall.ambient_sound = "-";
    ASSERT_EQ(f.Load(Ai_World_Text(hall)), "");
    EXPECT_EQ(f.data.instances[1]->default_square->generator, 4) << "num 1: Pier in the Docks";
    EXPECT_EQ(f.data.instances[0]->default_square->generator, -1) << "num 0: no district";
    AI_World_Services().people_district_index = nullptr;
}

TEST(AIWorldFile, TheSquaresOfAllLevelsTogetherAreBounded) {
    // 800 x 800 squares a level: one level is taken, two are too many together.
    Ai_World_Desc d;
    d.world_type = 0;
    d.road_width = 0;
    // 0.125 is a power of two, so 100 / 0.125 is exactly 800 and a level has 640,000 squares. The
    // road width is 0 because a road must be narrower than a square.
    d.square_size = 0.125f;
    World_File one;
    EXPECT_EQ(one.Load(Ai_World_Text(d)), "");
    EXPECT_EQ(one.data.levels[0].cells.size(), 640000u);
    // Each level alone would pass; the two together make 1,280,000 squares, and the bound applies
    // to that sum.
    d.levels = 2;
    World_File two;
    EXPECT_EQ(two.Load(Ai_World_Text(d)), "Too many squares for the world dimensions.");
}
