// The console's Teleport moves the player entity: the car the local player drives, else the
// player, who then falls from rest.
#include "console/console_entries.h"
#include "items/inventory.h"
#include "people/human_cars.h"
#include "people/people_install.h"
#include "people/player.h"
#include "test_car_doors_fixture.h"
#include "writers/human_writer.h"

#include <gtest/gtest.h>

namespace {

using namespace cartest;

// Console_Player_Services and Settings outlive a test, so what SetUp changes in them is kept in
// members and put back by TearDown.
class Console_Teleport : public Car_Doors_World {
  protected:
    void SetUp() override {
        Car_Doors_World::SetUp();
        for (const writers::Human_File& f : writers::Human_Files())
            root.Write_File(f.path, f.bytes);
        // The value is read before the overwrite, so TearDown can restore whatever an earlier test
        // or default had left.
        kept_multiplayer = Settings().Multiplayer;
        Settings().Multiplayer = 0;
        CHumanActionTable::Reset_All();
        Install_Inventories();
        Install_Car_People_Services();
        // The hooks must be copied before Install_Player_Console, or the copy would hold the hooks
        // installed here and TearDown would restore nothing.
        kept_console = Console_Player_Services();
        Install_Player_Console();
    }
    void TearDown() override {
        Car_Doors_World::TearDown();
        Console_Player_Services() = kept_console;
        CHumanActionTable::Reset_All();
        Settings().Multiplayer = kept_multiplayer;
    }
    Console_Player_Hooks kept_console;
    uint8_t kept_multiplayer = 0;
};

TEST_F(Console_Teleport, TheCarThePlayerDrivesGoesThereElseThePlayer) {
    CarEntity* car = Scripted_Car({40, ROAD_Y, 0.6f}, 0, writers::Car_Fixture{});
    ASSERT_NE(car, nullptr);
    car->Set_Lock(0, 0, 0);
    const Vector3D at(40.6f, ROAD_Y + 2.0f, 0.85f);
    auto* player =
        new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &at, nullptr, nullptr, 10, 0, true);
    // No separate call registers the player: constructing the CHand has to make it the local one,
    // which the teleport looks up.
    ASSERT_EQ(CHand::Local(), player);
    ASSERT_EQ(player->EnterCar(car, true), 1);
    Console_Player_Services().teleport(20, ROAD_Y, 1);
    EXPECT_EQ(car->fields.position.x, 20.0f);
    // The bounding sphere is compared too, because a position changed without it would leave the
    // entity's bounds behind at 40.
    EXPECT_EQ(static_cast<Space_Entity_class*>(car)->Sphere().center.x, 20.0f);
    EXPECT_EQ(player->car, car) << "still in it";
    // On foot the player itself goes, and falls from rest.
    player->LeaveCar(true);
    ASSERT_FALSE(player->state & HUMAN_IN_CAR);
    // A planted falling speed makes the later check for 0 meaningful.
    player->vertical_speed = -3;
    Console_Player_Services().teleport(30, ROAD_Y, 2);
    EXPECT_EQ(player->fields.position.x, 30.0f);
    EXPECT_EQ(player->vertical_speed, 0.0f);
    // The car keeps the 20 of the first teleport, which shows that leaving it ended its link with
    // the player's moves.
    EXPECT_EQ(car->fields.position.x, 20.0f);
    delete player;
}

} // namespace
