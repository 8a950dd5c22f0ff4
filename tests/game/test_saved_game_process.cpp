// A saved game read by a new process: the writing test saves its scene and a text of the
// entities' fields, then starts this executable again to run the loading test alone. That
// process has its own data root, model library, world and game object; it loads the file
// through Load_World, checks the fields against the text and saves again. A second new process
// does the same with that save and must write the same bytes.
#include "entity/process_fixture.h"
#include "saved_game_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using savegame_test::Failed_Load;

constexpr procfix::Reload_Variables RELOAD{"SAVED_GAME_PROCESS_IN", "SAVED_GAME_PROCESS_TEXT",
                                           "SAVED_GAME_PROCESS_OUT"};

using SavedGameProcess = savegame_test::Saved_Game_Test;

TEST_F(SavedGameProcess, FreshProcessLoadsEqualFieldsAndSavesTheSameBytes) {
    Build_Scene();
    Save_World(savegame_test::SAVE_NAME, 0, false);
    procfix::Reload_Saves saves{root.Read_File(savegame_test::SAVE_PATH)};

    // A loaded game carries its load marks, so only the size of the first file is the same;
    // from the second save on the bytes are.
    procfix::Reload_In_New_Processes("SavedGameProcess.LoadsInThisProcess", RELOAD, root.Path(),
                                     Scene(), saves);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(saves.first.size(), saves.second.size());
    EXPECT_EQ(saves.second, saves.third);
}

// Run by the test above in its own process; skipped otherwise.
TEST_F(SavedGameProcess, LoadsInThisProcess) {
    const std::string file = RELOAD.Save_In_Path();
    if (file.empty())
        GTEST_SKIP() << "run by FreshProcessLoadsEqualFieldsAndSavesTheSameBytes";
    root.Write_File(savegame_test::SAVE_PATH, procfix::Read_Host_File(file));
    EXPECT_EQ(Failed_Load(), "");
    EXPECT_EQ(RELOAD.Fields_Text(), Scene());
    Model_Entity_class* parent = Find("parent");
    ASSERT_TRUE(parent && Find("child"));
    EXPECT_EQ(Find("child")->Parent(), parent);
    ASSERT_TRUE(parent->Actions());
    EXPECT_TRUE(parent->Actions()->GetState("walking"));

    Save_World(savegame_test::SAVE_NAME, 0, false);
    ASSERT_TRUE(RELOAD.Write_Save_Out(root.Read_File(savegame_test::SAVE_PATH)));
}

} // namespace
