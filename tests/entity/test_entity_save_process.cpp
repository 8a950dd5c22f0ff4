// A saved game read by a new process: the writing test saves five entities (a parent with a
// child hung on a link part, referrers, an item in a part's inventory, a sleeping entity) and
// a text of their fields, then starts this executable again to run the loading test alone.
// That process has its own data root, model library, world and kernel; it loads the file,
// checks the fields against the text, saves again and hands the bytes back, which must equal
// the first file.
#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_save.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_library.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "sys/random.h"
#include "writers/model_writer.h"

#include "process_fixture.h"
#include "save_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using savefix::Bytes;

// What a loading process works on: the saved game it reads, the text of the fields the load
// must give and the file its own save goes to.
constexpr const char* SAVE_IN_VARIABLE = "ENTITY_SAVE_PROCESS_IN";
constexpr const char* TEXT_VARIABLE = "ENTITY_SAVE_PROCESS_TEXT";
constexpr const char* SAVE_OUT_VARIABLE = "ENTITY_SAVE_PROCESS_OUT";

class EntitySaveProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        root.Write_File("data/models/man.tkm", writers::Tkm_Bytes(writers::Human_Model()));
        root.Write_File("data/models/man.act", writers::Human_Actions());
        root.Write_File("data/models/box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        saved_library = Game_Model_Library();
        saved_multiplayer = Settings().Multiplayer;
        Settings().Multiplayer = 0;
        Random_Seed(4242);
        savefix::Start_World(library, world, kernel);
    }
    void TearDown() override {
        savefix::End_World(library, world, kernel);
        Game_Model_Library() = saved_library;
        Settings().Multiplayer = saved_multiplayer;
        Log_Set_Stdout(true);
    }

    Model_Entity_class* Make(const char* model_file, const char* name, Vector3D at = {},
                             float turn = 0) {
        const Matrix3D orientation = Matrix3D::Rotation_Z(turn);
        return new Model_Entity_class(model_file, name, world.get(), 0, &at, &orientation, nullptr,
                                      10, 0);
    }

    test::Temp_Data_Root root;
    std::unique_ptr<CGameModelLibrary> library;
    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<Base_server> kernel;
    CGameModelLibrary* saved_library = nullptr;
    uint8_t saved_multiplayer = 0;
};

TEST_F(EntitySaveProcess, FreshProcessLoadsEqualFieldsAndSavesTheSameBytes) {
    // Made in the order a load makes them again (awake ones, each holder's item right after
    // it, then the sleeping one), so that both kernels give them the same ids.
    Model_Entity_class* parent = Make("man.tkm", "parent", {1, 2, 3}, 0.5f);
    Model_Entity_class* npc = Make("box.tkm", "npc", {-4, 0, 1});
    Model_Entity_class* holder = Make("box.tkm", "holder", {7, 7, 0}, 1.25f);
    Model_Entity_class* coin = Make("box.tkm", "coin", {7, 7, 0});
    Model_Entity_class* child = Make("box.tkm", "child");
    Model_Entity_class* sleeper = Make("box.tkm", "sleeper", {0, 30, 0}, -2.0f);
    parent->SetColor(200, 100, 50);
    parent->static_light[1] = 17;
    parent->price = 12.5f;
    parent->AddReferrer(npc);
    npc->AddReferrer(sleeper);
    npc->AddReferrer(parent);
    ASSERT_TRUE(parent->Actions());
    parent->Actions()->SetState("walking", true);
    holder->Model()->GetNodeHull(0)->hit_points = 3;
    ASSERT_TRUE(Add_To_Part_Inventory(*holder, 0, *coin));
    ASSERT_TRUE(child->AttachTo(parent, 1, true));
    sleeper->Sleep();

    const Bytes first = savefix::Save_Bytes(root, *kernel);
    const std::string text = root.Host("game.txt");
    ASSERT_TRUE(
        procfix::Write_Host_File(root.Host("game1.sav"), std::string(first.begin(), first.end())));
    ASSERT_TRUE(procfix::Write_Host_File(text, savefix::Scene_Text(*kernel)));

    // Loaded by a new process, which saves it again; that save loaded by one more process
    // saves the same bytes. (A loaded game carries its load marks, so only the size of the
    // first file is the same.)
    for (const char* generation : {"2", "3"}) {
        SCOPED_TRACE(generation);
        const std::string in = root.Host(std::string("game") + char(generation[0] - 1) + ".sav");
        const std::string out = root.Host(std::string("game") + generation + ".sav");
        procfix::Child loader(
            "EntitySaveProcess.LoadsInThisProcess",
            {{SAVE_IN_VARIABLE, in}, {TEXT_VARIABLE, text}, {SAVE_OUT_VARIABLE, out}});
        ASSERT_TRUE(loader.Running());
        ASSERT_EQ(0, loader.Wait());
        ASSERT_TRUE(root.Exists(std::string("game") + generation + ".sav"))
            << "the loading process wrote no save";
    }
    const std::string second = root.Read_File("game2.sav"), third = root.Read_File("game3.sav");
    EXPECT_EQ(first.size(), second.size());
    EXPECT_EQ(second, third);
}

// Run by the test above in its own process; skipped otherwise.
TEST_F(EntitySaveProcess, LoadsInThisProcess) {
    const std::string file = procfix::Env(SAVE_IN_VARIABLE);
    if (file.empty())
        GTEST_SKIP() << "run by FreshProcessLoadsEqualFieldsAndSavesTheSameBytes";
    const std::string saved = procfix::Read_Host_File(file);
    ASSERT_FALSE(saved.empty());
    const std::vector<Model_Entity_class*> top =
        savefix::Load_Bytes(Bytes(saved.begin(), saved.end()));
    ASSERT_EQ(5u, top.size());
    EXPECT_EQ(procfix::Read_Host_File(procfix::Env(TEXT_VARIABLE)), savefix::Scene_Text(*kernel));

    Model_Entity_class* parent =
        Model_Entity_class::From_Execute(savefix::Find_Object(*kernel, "parent"));
    Model_Entity_class* child =
        Model_Entity_class::From_Execute(savefix::Find_Object(*kernel, "child"));
    ASSERT_TRUE(parent && child);
    EXPECT_EQ(child, parent->Model()->Node(1)->attached_entity);
    ASSERT_TRUE(parent->Actions());
    EXPECT_TRUE(parent->Actions()->GetState("walking"));
    EXPECT_EQ(3, int(Model_Entity_class::From_Execute(savefix::Find_Object(*kernel, "holder"))
                         ->Model()
                         ->GetNodeHull(0)
                         ->hit_points));

    const Bytes again = savefix::Save_Bytes(root, *kernel);
    ASSERT_TRUE(procfix::Write_Host_File(procfix::Env(SAVE_OUT_VARIABLE),
                                         std::string(again.begin(), again.end())));
}

} // namespace
