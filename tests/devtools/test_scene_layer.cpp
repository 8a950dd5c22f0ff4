// The scene layer of the human debug scripts: the SCENE file and its scripts file, the humans
// made at their times in the world's root space with their scripts, the key and the message
// that restart the two debug scripts (a remote message ignored), and a human the game destroys
// leaving its record and its slot.
#include "devtools/scene_layer.h"

#include "core/file_manager.h"
#include "kernel/message.h"
#include "people/npc_fixture.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"
#include "world/geometry_storage.h"
#include "writers/world_writer.h"

#include "window_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

uint64_t No_Clock() {
    return 0;
}

constexpr char SCENE_TEXT[] = "SCENE\n"
                              "Model = \"before any human.tkm\"\n"
                              "ScriptsFile = \"data\\scripts.txt\"\n"
                              "Human = \"First\"\n"
                              "Model = \"human.tkm\"\n"
                              "Script = \"Debug Script 1\"\n"
                              "X = 1\nY = 2\nZ = 0\n"
                              "CreationTime = 0.5\n"
                              "Skin = 3.7\n"
                              "Human = \"Second\"\n"
                              "Model = \"human.tkm\"\n"
                              "Script = \"no such script\"\n"
                              "X = 4\n"
                              "CreationTime = 1\n"
                              "Human = \"Broken\"\n"
                              "Model = \"missing.tkm\"\n";
constexpr char SCRIPTS_TEXT[] = "[script] \"Other\"\nstand_bored time 100\n"
                                "[script] \"Debug Script 1\"\nrotate angle 90\nrotate angle 90\n";

class Scene_Layer : public peoplefix::Npc_Floor_Test {
  protected:
    void SetUp() override {
        Npc_Floor_Test::SetUp();
        root.Write_File("world.tkw", writers::World_File_Bytes(writers::Sample_World_Desc()));
        root.Write_File("data/scene.txt", std::string(SCENE_TEXT));
        root.Write_File("data/scripts.txt", std::string(SCRIPTS_TEXT));
        manager = std::make_unique<File_Manager>(No_Clock);
        storage = std::make_unique<World_Geometry_Storage>("world.tkw", *manager);
    }
    void TearDown() override {
        // The scene's humans go (at the kernel's next step) before the world they stand in.
        delete scene;
        kernel->Execute(0.01f);
        storage.reset();
        manager.reset();
        Npc_Floor_Test::TearDown();
    }
    bool Key(uint32_t key, bool press = true) { return devtest::Key(*scene, key, press); }
    std::unique_ptr<File_Manager> manager;
    std::unique_ptr<World_Geometry_Storage> storage;
    Scene_class* scene = nullptr;
};

TEST_F(Scene_Layer, TheSceneFileFillsRecordsAndReadsItsScripts) {
    scene = new Scene_class("data\\scene.txt");
    EXPECT_STREQ(scene->Name().Text(), SCENE_LAYER_NAME);
    EXPECT_EQ(scene->Priority(), 100);
    EXPECT_FALSE(scene->Active());
    ASSERT_EQ(scene->Humans().size(), 3u);
    const SceneHuman& first = scene->Humans()[0];
    EXPECT_EQ(first.name, "First");
    EXPECT_EQ(first.model, "human.tkm");
    EXPECT_EQ(first.script_name, "Debug Script 1");
    EXPECT_EQ(first.position.x, 1.0f);
    EXPECT_EQ(first.position.y, 2.0f);
    EXPECT_EQ(first.creation_time, 0.5f);
    EXPECT_EQ(first.skin, 3);
    EXPECT_EQ(scene->Humans()[1].position.x, 4.0f);
    EXPECT_EQ(scene->Humans()[2].creation_time, 0.0f);
    ASSERT_EQ(scene->Scripts().size(), 2u);
    EXPECT_EQ(scene->Find_Script("Debug Script 1"), 1);
    EXPECT_EQ(scene->Find_Script("debug script 1"), -1) << "names compare exactly";
    // A file that does not open, or is no SCENE file, changes nothing.
    root.Write_File("data/other.txt", std::string("SETTINGS\nHuman = \"X\"\n"));
    scene->Load_Scene("data\\missing.txt");
    scene->Load_Scene("data\\other.txt");
    scene->Load_Scripts("data\\missing.txt");
    EXPECT_EQ(scene->Humans().size(), 3u);
    EXPECT_EQ(scene->Scripts().size(), 2u);
}

TEST_F(Scene_Layer, HumansComeAtTheirTimesWithTheirScripts) {
    scene = new Scene_class("data\\scene.txt");
    scene->Execute(1.0f);
    EXPECT_EQ(scene->Humans()[0].human, nullptr) << "nothing before Start";
    scene->Start();
    // 0.25 s: the third is due from the start (its model file is missing: the model library's
    // stand-in); the first is not yet.
    scene->Execute(0.25f);
    EXPECT_TRUE(scene->Active());
    EXPECT_TRUE(scene->Humans()[2].made);
    ASSERT_NE(scene->Humans()[2].human, nullptr);
    EXPECT_EQ(Scene_Debug_Human(2), scene->Humans()[2].human);
    EXPECT_EQ(scene->Humans()[0].human, nullptr);
    // 0.5 s: the first, in the world's root space, with its script from the first command.
    scene->Execute(0.25f);
    HumanEntity* first = scene->Humans()[0].human;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Name().Text(), "First");
    EXPECT_EQ(first->fields.position.x, 1.0f);
    EXPECT_EQ(first->debug_script, scene->Scripts()[1].get());
    EXPECT_EQ(scene->Scripts()[1]->index, 0);
    EXPECT_EQ(Scene_Debug_Human(0), first);
    EXPECT_EQ(Scene_Debug_Human(1), nullptr);
    // 1 s: the second, without a script (its name matches none); then the scene stops.
    scene->Execute(0.5f);
    HumanEntity* second = scene->Humans()[1].human;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->debug_script, nullptr);
    EXPECT_EQ(Scene_Debug_Human(1), second);
    EXPECT_TRUE(scene->Active());
    scene->Execute(0.5f);
    EXPECT_FALSE(scene->Active());
    // The first human's body runs its script and lets it go at its end.
    for (int i = 0; i < 4; ++i)
        first->Execute(peoplefix::NPC_DT);
    EXPECT_EQ(first->debug_script, nullptr);
}

TEST_F(Scene_Layer, TheSpaceBarAndMessage121RestartTheDebugScripts) {
    scene = new Scene_class("data\\scene.txt");
    scene->Start();
    scene->Execute(1.0f);
    HumanEntity* first = scene->Humans()[0].human;
    HumanEntity* second = scene->Humans()[1].human;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    HumanScript* debug_1 = scene->Scripts()[1].get();
    HumanScript* other = scene->Scripts()[0].get();
    // Mid-command: the first command started.
    first->Execute(peoplefix::NPC_DT);
    EXPECT_FALSE(debug_1->start);
    debug_1->index = 1;
    // A release, and other keys, do nothing; the press never consumes the message.
    EXPECT_FALSE(Key(32, false));
    EXPECT_EQ(debug_1->index, 1);
    EXPECT_FALSE(Key('A'));
    EXPECT_EQ(second->debug_script, nullptr);
    EXPECT_FALSE(Key(32));
    // Debug human 1: its own script at its first command (still mid-command: its end is tested
    // next); debug human 2: no "Debug Script 2", so the scene's first script.
    EXPECT_EQ(first->debug_script, debug_1);
    EXPECT_EQ(debug_1->index, 0);
    EXPECT_FALSE(debug_1->start);
    EXPECT_EQ(second->debug_script, other);
    EXPECT_EQ(other->index, 0);

    other->index = -1;
    second->debug_script = nullptr;
    uint8_t payload[16];
    ASSERT_TRUE(Pack_Message_Into(payload, sizeof payload, "b",
                                  std::initializer_list<Message_Arg>{121}.begin(), 1));
    EXPECT_FALSE(scene->Message(MESSAGE_CHANNEL_GAME, 0, scene->Id(), payload));
    EXPECT_EQ(second->debug_script, other);

    // The same message from another player's packet is ignored.
    second->debug_script = nullptr;
    new CDirectPlay; // the kernel deletes it
    const std::vector<uint8_t> packet = Build_Packet((2u << 24) | 5u, MESSAGE_TO_ALL, payload);
    Network_Transport()->Dispatch(2, packet.data(), packet.size());
    EXPECT_EQ(second->debug_script, nullptr);
}

TEST_F(Scene_Layer, AHumanTheGameDestroysLeavesItsRecordAndItsSlot) {
    scene = new Scene_class("data\\scene.txt");
    scene->Start();
    scene->Execute(1.0f);
    HumanEntity* second = scene->Humans()[1].human;
    ASSERT_NE(second, nullptr);
    delete second;
    EXPECT_EQ(scene->Humans()[1].human, nullptr);
    EXPECT_EQ(Scene_Debug_Human(1), nullptr);
    // It is not made again.
    scene->Execute(1.0f);
    EXPECT_EQ(scene->Humans()[1].human, nullptr);
    // The space bar skips the empty slot.
    EXPECT_FALSE(Key(32));
    // Reading the scene again deletes the humans it made (at the kernel's next step) and
    // detaches its scripts from them.
    HumanEntity* first = scene->Humans()[0].human;
    ASSERT_NE(first, nullptr);
    const uint32_t first_id = first->Id();
    scene->Load_Scene("data\\scene.txt");
    EXPECT_TRUE(first->Has_Flags(EXEC_DELETED));
    EXPECT_EQ(first->debug_script, nullptr);
    EXPECT_EQ(Scene_Debug_Human(0), nullptr);
    EXPECT_FALSE(scene->Humans()[0].made);
    kernel->Execute(0.01f);
    EXPECT_EQ(kernel->Find_Execute_By_ID(first_id), nullptr);
}

} // namespace
