// End to end: the game with all its wiring (Install_Engine_Services) in the main window,
// headless, on the test world. The game's start-up loads the item, preference and door-key
// tables from the data folder, puts the small item classes into the entity factory, the
// inventories into the saved games and the messages, and makes the doors closer; a data
// folder without the tables starts all the same, with empty tables and a line in the log for
// each.
#include "Main/engine_services.h"
#include "Main/main_window.h"
#include "main_window_run.h"

#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_factory.h"
#include "entity/entity_replication.h"
#include "entity/entity_save.h"
#include "items/doors_closer.h"
#include "items/inventory.h"
#include "items/item_tables.h"
#include "items/small_items.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "support/test_support.h"
#include "support/test_world.h"
#include "writers/keyvalue_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the script found on the game's second frame.
struct Seen {
    int items = -1, preferences = -1, door_keys = -1;
    std::string clip_file;
    bool closer_in_game = false;
    bool picklock_made = false;
    bool inventories_installed = false;
};
Seen Found;

class Start_Up_Script : public ExecuteObject {
  public:
    Start_Up_Script() : ExecuteObject(10, "start-up script") {}
    void Execute(float) override {
        if (++frames < 2)
            return;
        Found.items = Items_Table().Count();
        Found.preferences = Preferences_Table().Count();
        Found.door_keys = Door_Keys_Table().Count();
        if (const CItemInfo* clip = Items_Table().Find("Pistol clip"))
            Found.clip_file = clip->inventory_file.Text();
        Found.closer_in_game = Doors_Closer() && Doors_Closer()->Kernel() == Kernel();
        Entity_Create_Info info(CLASS_DYNAMIC_ENTITY);
        info.name = String_class("Alarm picklock, level 1");
        ExecuteObject* made = CreateEntity(CLASS_DYNAMIC_ENTITY, ITEM_TYPE_PICKLOCK, info);
        Found.picklock_made = dynamic_cast<PicklockItem*>(made) != nullptr;
        if (made)
            Delete_Execute(made);
        Found.inventories_installed = Entity_Inventory_Services().add_quietly &&
                                      Replication_Services().inventory_add &&
                                      Entity_Services().find_item_record;
        Quit_Requested = true;
    }

  private:
    int frames = 0;
};

void Build_Script(GameApplication&, bool) {
    new Start_Up_Script;
}

std::string Play(test::Temp_Data_Root& root) {
    test::Use_Test_World_Game(root);
    Install_Engine_Services();
    Found = Seen();
    return test::Play_In_Main_Window("item start-up", 320, 240, Build_Script);
}

constexpr const char* ITEMS = "ITEMS\n"
                              "Name = Pistol\nFile = pistol.tkm\nType = ShortDistanceWeapon\n"
                              "Name = Pistol clip\nFile = clip.tkm\nInventoryFile = clip.tkm\n"
                              "Type = Ammo\n";
constexpr const char* PREFERENCES = "PREFERENCES\nType = cop\nMoney = 2\nType = bandit\n";
constexpr const char* DOOR_KEYS = "DOORKEYS\nKey = Key of the Front door\nX = 1\nY = 2\nZ = 3\n";

} // namespace

TEST(InventoryStartUp, TheGameLoadsTheItemTablesAndMakesTheItemsAndTheDoorsCloser) {
    test::Temp_Data_Root root;
    std::string error;
    ASSERT_TRUE(test::Write_Test_World(root.Path(), error)) << error;
    ASSERT_TRUE(writers::Write_Scrambled_KeyValue_File(root.Host("data/Items.dat"), ITEMS, &error))
        << error;
    root.Write_File("data/Preferences.dat", std::string(PREFERENCES));
    root.Write_File("data/DoorKeys.dat", std::string(DOOR_KEYS));
    ASSERT_EQ(Play(root), "") << root.Read_File("engine.log");
    EXPECT_EQ(Found.items, 2);
    EXPECT_EQ(Found.clip_file, "clip.tkm");
    EXPECT_EQ(Found.preferences, 2);
    EXPECT_EQ(Found.door_keys, 1);
    EXPECT_TRUE(Found.closer_in_game);
    EXPECT_TRUE(Found.picklock_made);
    EXPECT_TRUE(Found.inventories_installed);
    // The game object's end freed the tables and its objects.
    EXPECT_EQ(Items_Table().Count(), 0);
    EXPECT_EQ(Doors_Closer(), nullptr);
    const std::string log = root.Read_File("engine.log");
    EXPECT_EQ(log.find("could not be read"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't create texture items.mt"), std::string::npos) << log;
}

TEST(InventoryStartUp, AFolderWithoutTheTablesStartsWithEmptyTablesAndSaysSo) {
    test::Temp_Data_Root root;
    std::string error;
    ASSERT_TRUE(test::Write_Test_World(root.Path(), error)) << error;
    ASSERT_EQ(Play(root), "") << root.Read_File("engine.log");
    EXPECT_EQ(Found.items, 0);
    EXPECT_EQ(Found.preferences, 0);
    EXPECT_EQ(Found.door_keys, 0);
    EXPECT_TRUE(Found.closer_in_game);
    const std::string log = root.Read_File("engine.log");
    for (const char* file : {"Data\\Items.dat", "Data\\Preferences.dat", "Data\\DoorKeys.dat"})
        EXPECT_NE(log.find(std::string("\"") + file + "\" could not be read"), std::string::npos)
            << file << " in:\n"
            << log;
}
