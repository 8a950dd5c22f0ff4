// A saved game read by a new process: the writing test saves five entities (a parent with a
// child hung on a link part, referrers, an item in a part's inventory, a sleeping entity) and
// a text of their fields, then starts this executable again to run the loading test alone.
// That process has its own data root, model library, world and kernel; it loads the file,
// checks the fields against the text and saves again. A second new process does the same
// with that save, and must write the same bytes.
#include "process_fixture.h"
#include "save_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using savefix::Bytes;

// What a loading process works on: the saved game it reads, the text of the fields the load
// must give and the file its own save goes to.
constexpr procfix::Reload_Variables RELOAD{"ENTITY_SAVE_PROCESS_IN", "ENTITY_SAVE_PROCESS_TEXT",
                                           "ENTITY_SAVE_PROCESS_OUT"};

using EntitySaveProcess = savefix::Saved_Game_Test;

TEST_F(EntitySaveProcess, FreshProcessLoadsEqualFieldsAndSavesTheSameBytes) {
    Build_Scene();
    const Bytes first = Save();
    procfix::Reload_Saves saves{std::string(first.begin(), first.end())};

    // Loaded by a new process, which saves it again; that save loaded by one more process
    // saves the same bytes. (A loaded game carries its load marks, so only the size of the
    // first file is the same.)
    procfix::Reload_In_New_Processes("EntitySaveProcess.LoadsInThisProcess", RELOAD, root.Path(),
                                     savefix::Scene_Text(*kernel), saves);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(saves.first.size(), saves.second.size());
    EXPECT_EQ(saves.second, saves.third);
}

// Run by the test above in its own process; skipped otherwise.
TEST_F(EntitySaveProcess, LoadsInThisProcess) {
    const std::string file = RELOAD.Save_In_Path();
    if (file.empty())
        GTEST_SKIP() << "run by FreshProcessLoadsEqualFieldsAndSavesTheSameBytes";
    const std::string saved = procfix::Read_Host_File(file);
    ASSERT_FALSE(saved.empty());
    const std::vector<Model_Entity_class*> top =
        savefix::Load_Bytes(Bytes(saved.begin(), saved.end()));
    ASSERT_EQ(5u, top.size());
    EXPECT_EQ(RELOAD.Fields_Text(), savefix::Scene_Text(*kernel));

    Model_Entity_class* parent = Find("parent");
    Model_Entity_class* child = Find("child");
    Model_Entity_class* holder = Find("holder");
    ASSERT_TRUE(parent && child && holder);
    EXPECT_EQ(child, parent->Model()->Node(1)->attached_entity);
    ASSERT_TRUE(parent->Actions());
    EXPECT_TRUE(parent->Actions()->GetState("walking"));
    EXPECT_EQ(3, int(holder->Model()->GetNodeHull(0)->hit_points));

    const Bytes again = Save();
    ASSERT_TRUE(RELOAD.Write_Save_Out(std::string(again.begin(), again.end())));
}

} // namespace
