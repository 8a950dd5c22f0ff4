// A saved city read by a new process: the player, props, a parked car, a car driven by an NPC
// (or, in the second case, by the player), a heated barrel past its ignition, loose items and
// items carried by the player. The writing test saves the scene and a table of the fields that
// must survive (positions, car state bits, engine speed, gear, driver links, part
// temperatures, item owners); two new processes each load the previous save, compare the
// table and save again; the second and third saves are equal bytes, and the first holds the
// same records in the same order.
#include "entity/process_fixture.h"
#include "items/inventory.h"
#include "items/small_items.h"
#include "people/human_cars.h"
#include "people/npc.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "physics/temperatures.h"
#include "saved_game_fixture.h"
#include "space/geometry_storage.h"
#include "vehicles/car_entity.h"
#include "writers/car_writer.h"
#include "writers/human_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using savegame_test::Failed_Load;

constexpr const char* SAVE_IN_VARIABLE = "SAVED_CITY_PROCESS_IN";
constexpr const char* TEXT_VARIABLE = "SAVED_CITY_PROCESS_TEXT";
constexpr const char* SAVE_OUT_VARIABLE = "SAVED_CITY_PROCESS_OUT";

// The city's table of locations: only the world, location 0, so that a loaded entity is placed
// in the world it was saved from.
class World_Only_Storage : public Geometry_Storage_class {
  public:
    explicit World_Only_Storage(Space_class* world_) : world(world_) {}
    Space_class* Get_Location_Space(uint32_t id, uint32_t) override {
        return id == 0 ? world : nullptr;
    }
    SubLocation_Space_class* Get_Cell(int, uint32_t) override { return nullptr; }
    SubLocation_Space_class* Request_Cell(int, bool) override { return nullptr; }
    void Release_Cell(int) override {}
    Location_Geometry* Get_Location_Geometry(int, uint32_t) override { return nullptr; }
    void Place_Location_Lights(Location_Geometry*, Area_Space_class*) override {}

  private:
    Space_class* world;
};

class SavedCity : public savegame_test::Saved_Game_Test {
  protected:
    void TearDown() override {
        savegame_test::Saved_Game_Test::TearDown();
        Set_Geometry_Storage(nullptr);
        storage.reset();
    }
    void SetUp() override {
        for (const writers::Human_File& f : writers::Human_Files())
            root.Write_File(f.path, f.bytes);
        const std::vector<uint8_t> car = writers::Car_Fixture_Bytes();
        root.Write_File("data/models/car.tkm", std::string(car.begin(), car.end()));
        root.Write_File("data/models/car.act", writers::Car_Actions());
        savegame_test::Saved_Game_Test::SetUp();
        if (HasFatalFailure())
            return;
        Install_Physical_Entities();
        Install_Item_Classes();
        Install_Inventories();
        Install_Npc_Class();
        Install_Player();
        Install_Car_Class();
        Install_Car_People_Services();
        storage = std::make_unique<World_Only_Storage>(world.get());
        Set_Geometry_Storage(storage.get());
    }

    // The city; `player_drives`: the player sits in the second car instead of an NPC.
    void Build_City(bool player_drives) {
        const Vector3D player_at(0, 0, 0), npc_at(10, 4, 0), barrel_at(-6, 2, 0);
        auto* player = new CHand("human.tkm", "player", world.get(), 0, &player_at, nullptr,
                                 nullptr, PLAYER_PRIORITY, 0, true);
        const Vector3D parked_at(20, 0, 0.6f), driven_at(30, 0, 0.6f);
        const Matrix3D turn = Matrix3D::Rotation_Z(0.5f);
        auto* parked = new CarEntity("car.tkm", "parked_car", world.get(), 0, &parked_at, &turn,
                                     nullptr, 10, 0, false);
        auto* driven = new CarEntity("car.tkm", "driven_car", world.get(), 0, &driven_at, nullptr,
                                     nullptr, 10, 0, false);
        ASSERT_TRUE(parked->Model() && driven->Model());
        parked->Set_Lock(0, 0, 0);
        driven->Set_Lock(0, 0, 0);
        CHuman* driver = player;
        if (!player_drives)
            driver = new HumanEntity("human.tkm", "npc_driver", world.get(), 0, &npc_at, nullptr, 0,
                                     false, true);
        ASSERT_TRUE(driver->EnterCar(driven, true));
        ASSERT_EQ(driven->driver, driver);
        driven->state |= CAR_ENGINE_RUNNING | CAR_ENGINE_WAS_RUNNING;
        driven->engine_speed = 123.5f;
        driven->gear = 2;

        auto* barrel = new Dynamic_Entity_class("box.tkm", "barrel", world.get(), 0, &barrel_at,
                                                nullptr, nullptr, 10, 0);
        ASSERT_TRUE(barrel->Model());
        const float ignition = Part_Ignition_Temperature(*barrel->Model(), 0);
        barrel->Model()->SetNodeTemperature(0, std::max(ignition, 25.0f) + 400.0f);
        barrel->AddHeatedPart(0);
        // A car's body heated by the fire beside it: its model's action runtime keeps the
        // temperature of every part.
        parked->Model()->SetNodeTemperature(0, 180.0f);
        parked->AddHeatedPart(0);
        const Vector3D crate_at(-3, -3, 0);
        new Dynamic_Entity_class("box.tkm", "crate", world.get(), 0, &crate_at, nullptr, nullptr,
                                 10, 0);

        const Vector3D loose_at(2, 5, 0);
        new PicklockItem("box.tkm", "loose_picklock", world.get(), 0, &loose_at, nullptr, nullptr,
                         10, 0);
        auto* carried = new PicklockItem("box.tkm", "carried_picklock", world.get(), 0, &player_at,
                                         nullptr, nullptr, 10, 0);
        ASSERT_TRUE(Add_To_Part_Inventory(*player, 0, *carried));
    }

    // The fields a saved city must keep, one line an entity, after the entities' own table.
    std::string City() {
        std::string text = Scene();
        std::vector<std::string> lines;
        savefix::For_Each_Object(*game, [&](ExecuteObject* o) {
            Model_Entity_class* e = Model_Entity_class::From_Execute(o);
            if (!e)
                return;
            std::string line = e->Name().Text();
            if (auto* car = dynamic_cast<CarEntity*>(e))
                line += test::Format(" car state=%08x engine=%a gear=%u driver=%s", car->state,
                                     double(car->engine_speed), unsigned(car->gear),
                                     car->driver ? car->driver->Name().Text() : "-");
            if (auto* human = dynamic_cast<CHuman*>(e))
                line += test::Format(" human state=%08x car=%s", human->state,
                                     human->car ? human->car->Name().Text() : "-");
            // Part temperatures travel with the placements of a model's action runtime.
            if (CModel* m = e->Model(); m && e->Actions())
                for (int i = 0; i < m->Node_Count(); ++i)
                    if (m->Node(uint16_t(i))->temperature != 25.0f)
                        line +=
                            test::Format(" t%d=%a", i, double(m->Node(uint16_t(i))->temperature));
            lines.push_back(line);
        });
        std::sort(lines.begin(), lines.end());
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }

    void Save_Load_Save(bool player_drives) {
        Build_City(player_drives);
        if (HasFatalFailure())
            return;
        Save_World(savegame_test::SAVE_NAME, 0, false);
        const std::string first = root.Read_File(savegame_test::SAVE_PATH);
        const std::string text = root.Host("city.txt");
        ASSERT_TRUE(procfix::Write_Host_File(root.Host("game1.sav"), first));
        ASSERT_TRUE(procfix::Write_Host_File(text, City()));
        procfix::Run_Reload_Generations("SavedCity.LoadsInThisProcess",
                                        {SAVE_IN_VARIABLE, TEXT_VARIABLE, SAVE_OUT_VARIABLE}, text,
                                        [&](const std::string& name) { return root.Host(name); });
        if (HasFatalFailure())
            return;
        const std::string second = root.Read_File("game2.sav"), third = root.Read_File("game3.sav");
        // A loaded game saves itself again byte for byte.
        EXPECT_EQ(savegame_test::Byte_Difference(second, third), "");
        // The first save is the same game in the same order, but its bytes cannot be the
        // second's: save ids are the kernel ids of the saving game, and a load gives its
        // entities new ids in record order; a loaded entity keeps the kernel flag 0x10 it is
        // made with and carries the loaded entity flag; and a loaded car places its wheel parts
        // once (the city was saved before any frame placed them).
        EXPECT_EQ(first.size(), second.size());
        EXPECT_EQ(savegame_test::Record_Order(first), savegame_test::Record_Order(second));
    }

    std::unique_ptr<World_Only_Storage> storage;
};

TEST_F(SavedCity, NpcDrivenCarFreshProcessesLoadEqualFieldsAndSaveEqualBytes) {
    Save_Load_Save(false);
}

TEST_F(SavedCity, PlayerDrivenCarFreshProcessesLoadEqualFieldsAndSaveEqualBytes) {
    Save_Load_Save(true);
}

// Run by the tests above in its own process; skipped otherwise.
TEST_F(SavedCity, LoadsInThisProcess) {
    const std::string file = procfix::Env(SAVE_IN_VARIABLE);
    if (file.empty())
        GTEST_SKIP() << "run by the fresh-process tests";
    root.Write_File(savegame_test::SAVE_PATH, procfix::Read_Host_File(file));
    EXPECT_EQ(Failed_Load(), "");
    EXPECT_EQ(procfix::Read_Host_File(procfix::Env(TEXT_VARIABLE)), City());
    Save_World(savegame_test::SAVE_NAME, 0, false);
    ASSERT_TRUE(procfix::Write_Host_File(procfix::Env(SAVE_OUT_VARIABLE),
                                         root.Read_File(savegame_test::SAVE_PATH)));
}

} // namespace
