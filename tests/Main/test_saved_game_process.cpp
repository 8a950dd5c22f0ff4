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

constexpr const char* SAVE_IN_VARIABLE = "SAVED_GAME_PROCESS_IN";
constexpr const char* TEXT_VARIABLE = "SAVED_GAME_PROCESS_TEXT";
constexpr const char* SAVE_OUT_VARIABLE = "SAVED_GAME_PROCESS_OUT";

using SavedGameProcess = savegame_test::Saved_Game_Test;

TEST_F(SavedGameProcess, FreshProcessLoadsEqualFieldsAndSavesTheSameBytes) {
    Build_Scene();
    Save_World(savegame_test::SAVE_NAME, 0, false);
    const std::string first = root.Read_File(savegame_test::SAVE_PATH);
    const std::string text = root.Host("game.txt");
    ASSERT_TRUE(procfix::Write_Host_File(root.Host("game1.sav"), first));
    ASSERT_TRUE(procfix::Write_Host_File(text, Scene()));

    // A loaded game carries its load marks, so only the size of the first file is the same;
    // from the second save on the bytes are.
    procfix::Run_Reload_Generations("SavedGameProcess.LoadsInThisProcess",
                                    {SAVE_IN_VARIABLE, TEXT_VARIABLE, SAVE_OUT_VARIABLE}, text,
                                    [&](const std::string& name) { return root.Host(name); });
    if (HasFatalFailure())
        return;
    const std::string second = root.Read_File("game2.sav"), third = root.Read_File("game3.sav");
    EXPECT_EQ(first.size(), second.size());
    EXPECT_EQ(second, third);
}

// Run by the test above in its own process; skipped otherwise.
TEST_F(SavedGameProcess, LoadsInThisProcess) {
    const std::string file = procfix::Env(SAVE_IN_VARIABLE);
    if (file.empty())
        GTEST_SKIP() << "run by FreshProcessLoadsEqualFieldsAndSavesTheSameBytes";
    root.Write_File(savegame_test::SAVE_PATH, procfix::Read_Host_File(file));
    EXPECT_EQ(Failed_Load(), "");
    EXPECT_EQ(procfix::Read_Host_File(procfix::Env(TEXT_VARIABLE)), Scene());
    Model_Entity_class* parent = Find("parent");
    ASSERT_TRUE(parent && Find("child"));
    EXPECT_EQ(Find("child")->Parent(), parent);
    ASSERT_TRUE(parent->Actions());
    EXPECT_TRUE(parent->Actions()->GetState("walking"));

    Save_World(savegame_test::SAVE_NAME, 0, false);
    ASSERT_TRUE(procfix::Write_Host_File(procfix::Env(SAVE_OUT_VARIABLE),
                                         root.Read_File(savegame_test::SAVE_PATH)));
}

} // namespace
