/*
 * Checks PathList against small trees written into a temporary data root. The trees are written
 * before the list is built, because the list gathers directories and file names at construction
 * and lookups answer from that snapshot. A lookup cuts a name down to its last part in lower case
 * and returns the earliest directory that holds it, or else the base directory plus that name,
 * reported as not found. Directory 0 is the base, the listed ones follow in file order, and those
 * added by a call come last.
 */
#include "core/file.h"
#include "core/path_list.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A texture tree: the base directory, two listed directories with a name in both, a directory
// line without its trailing separator, a line that tries to leave the data root, and files of
// other extensions.
void Make_Texture_Tree(const test::Temp_Data_Root& root) {
    // The first line must equal the header passed to the PathList constructor. The key matches in
    // any case, quotes are dropped, and the # line and the Other key add no directory, which
    // leaves four Path lines.
    root.Write_File("textures/textures.dat", std::string("TEXTURE_PATHS\r\n"
                                                         "# search order\r\n"
                                                         "Path = Walls\\\r\n"
                                                         "path = \"roofs\\\"\r\n"
                                                         "PATH = inner\r\n"
                                                         "Path = ..\\..\\outside\\\r\n"
                                                         "Other = ignored\\\r\n"));
    root.Write_File("textures/base.mt", "b");
    root.Write_File("textures/Walls/Wall.MT", "w1");
    root.Write_File("textures/Walls/brick.mt", "w2");
    root.Write_File("textures/roofs/wall.mt", "r1"); // hidden by Walls/Wall.MT
    root.Write_File("textures/roofs/tile.mt", "r2");
    root.Write_File("textures/roofs/readme.txt", "r3");
    root.Write_File("textures/roofs/base.mt", "r4"); // hidden by the base directory
    root.Write_File("textures/inner/deep.mt", "i1");
}

} // namespace

TEST(PathList, BuildsTheDirectoriesFromTheListFile) {
    test::Temp_Data_Root root;
    Make_Texture_Tree(root);
    // The tree has seven .mt files. Two are hidden duplicates and deep.mt is not reached through
    // "inner", so four are counted at the end.
    PathList list("Textures\\textures.dat", "TEXTURE_PATHS", "Textures\\", "mt");
    // The base and the four Path lines. A directory that supplies no file, such as "inner", still
    // keeps its index.
    ASSERT_EQ(list.Directory_Count(), 5);
    EXPECT_STREQ(list.Get_Directory(0), "Textures\\"); // as given
    // A listed directory is the base joined to the Path value, all in lower case, whereas the base
    // itself keeps the case it was given in.
    EXPECT_STREQ(list.Get_Directory(1), "textures\\walls\\");
    EXPECT_STREQ(list.Get_Directory(2), "textures\\roofs\\");
    EXPECT_STREQ(list.Get_Directory(3), "textures\\inner");
    EXPECT_STREQ(list.Get_Directory(4), "textures\\..\\..\\outside\\");
    // An index outside 0 to 4 yields an empty string, not null.
    EXPECT_STREQ(list.Get_Directory(5), "");
    EXPECT_STREQ(list.Get_Directory(-1), "");
    // base, wall, brick, tile: each name once, no other extension.
    EXPECT_EQ(list.File_Count(), 4);
}

TEST(PathList, FindsFilesInTheEarliestDirectory) {
    test::Temp_Data_Root root;
    Make_Texture_Tree(root);
    PathList list("textures\\textures.dat", "TEXTURE_PATHS", "textures\\", "mt");
    struct Case {
        const char* name;
        bool found;
        // This is 0 both for a file found in the base and for no match, so only the found flag
        // tells base.mt from Unknown.MT.
        int directory;
        const char* path;
    };
    const Case cases[] = {
        {"Wall.mt", true, 1, "textures\\walls\\wall.mt"},
        {"dir\\Wall.MT", true, 1, "textures\\walls\\wall.mt"}, // the directory part is ignored
        {"a/b/TILE.mt", true, 2, "textures\\roofs\\tile.mt"},
        {"base.mt", true, 0, "textures\\base.mt"},
        {"Unknown.MT", false, 0, "textures\\unknown.mt"},
        {"readme.txt", false, 0, "textures\\readme.txt"},
        {"deep.mt", false, 0, "textures\\deep.mt"}, // "inner" lacks its separator
        {"", false, 0, "textures\\"},
        {nullptr, false, 0, "textures\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // Both outputs start with values the call must replace: the opposite of the expected flag,
        // and an index that no case expects.
        bool found = !c.found;
        int directory = -1;
        String_class path = list.Find_File(c.name, &found, &directory);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(directory, c.directory);
        EXPECT_STREQ(path.Text(), c.path);
    }
    // A found path opens the file it names.
    FileClass f(list.Find_File("WALL.MT").Text(), FILE_READ | FILE_THROW);
    char data[2];
    // The path reads textures\walls\wall.mt while the file was written as textures/Walls/Wall.MT,
    // so this also needs an open that copes with backslashes and a different case.
    ASSERT_TRUE(f.Read(data, 2));
    // The buffer has no terminator, so its length is given. Reading "r1" here would mean that the
    // hidden roofs/wall.mt had been opened.
    EXPECT_EQ(std::string(data, 2), "w1");

    // Files made after the list was built are not seen.
    root.Write_File("textures/walls/late.mt", "late");
    // Starts as true so that the false expected below has to come from the call.
    bool found = true;
    EXPECT_STREQ(list.Find_File("late.mt", &found).Text(), "textures\\late.mt");
    EXPECT_FALSE(found);
}

TEST(PathList, AddedDirectoriesComeLast) {
    test::Temp_Data_Root root;
    Make_Texture_Tree(root);
    root.Write_File("levels/Lightmaps/LM_01.mt", "l1");
    root.Write_File("levels/Lightmaps/tile.mt", "l2");
    PathList list("textures\\textures.dat", "TEXTURE_PATHS", "textures\\", "mt");
    // The return value is the index of the new directory: 0 to 4 are taken, so it is 5. The
    // extension matches in any case, "MT" here against .mt on disk.
    int added = list.Add_Directory("Levels\\Lightmaps\\", "MT");
    EXPECT_EQ(added, 5);
    EXPECT_STREQ(list.Get_Directory(added), "Levels\\Lightmaps\\"); // as given
    int directory = -1;
    EXPECT_STREQ(list.Find_File("lm_01.mt", nullptr, &directory).Text(),
                 "Levels\\Lightmaps\\lm_01.mt");
    EXPECT_EQ(directory, added);
    // tile.mt is in both roofs and Lightmaps. The earlier one wins, and the variable, still 5 from
    // the previous lookup, must change to 2.
    EXPECT_STREQ(list.Find_File("tile.mt", nullptr, &directory).Text(), "textures\\roofs\\tile.mt");
    EXPECT_EQ(directory, 2);
}

TEST(PathList, AMissingOrForeignListFileLeavesTheBaseDirectory) {
    test::Temp_Data_Root root;
    root.Write_File("data/models/Box.TKM", "box");
    // Would be found only if the "Path = sub\" line under the foreign header were followed.
    root.Write_File("data/models/sub/inner.tkm", "inner");
    struct Case {
        const char* what;
        const char* contents; // null: no list file
    };
    // The case without a list file has to come first: the root is shared by all passes, and a
    // models.dat written by a later case stays in place.
    const Case cases[] = {
        {"no list file", nullptr},
        {"another header", "TEXTURE_PATHS\nPath = sub\\\n"},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.contents)
            root.Write_File("data/models/models.dat", std::string(c.contents));
        // Built anew on each pass, since a list does not notice changes made after its
        // construction.
        PathList list("data\\models\\models.dat", "MODEL_PATHS", "data\\models\\", "tkm");
        EXPECT_EQ(list.Directory_Count(), 1);
        bool found = false;
        EXPECT_STREQ(list.Find_File("Data\\Models\\Box.TKM", &found).Text(),
                     "data\\models\\box.tkm");
        EXPECT_TRUE(found);
        // The base is searched without its subdirectories, so the file in sub stays unfound and
        // the answer is the base path.
        EXPECT_STREQ(list.Find_File("inner.tkm", &found).Text(), "data\\models\\inner.tkm");
        EXPECT_FALSE(found);
    }
    // A missing base directory lists nothing and still answers.
    PathList none("nothing.dat", "MODEL_PATHS", "nowhere\\", "tkm");
    bool found = true;
    // The fallback path is put together from the base text alone, so the caller gets a complete
    // path even though the directory does not exist.
    EXPECT_STREQ(none.Find_File("a.tkm", &found).Text(), "nowhere\\a.tkm");
    EXPECT_FALSE(found);
}
