// The game object's spawners: the debug barrels around the start point, and the console's
// Piano, Create and Get commands that summon objects where the player looks (in a room of one
// floor and one wall ahead of the player).
#include "game/game_spawners.h"

#include "console/console_entries.h"
#include "console/console_text.h"
#include "entity/save_fixture.h"
#include "items/inventory.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "space/cast_fixture.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// These bounds are handed to Finish and reach far beyond the room, whose corners stay within 20
// units of the origin.
const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

// The fixture owns the room and the area built on it. The player and the summoned objects are made
// inside that area, so it is created after the base fixture's SetUp and deleted after its
// TearDown.
class GameSpawners : public savefix::Saved_Game_Test {
  protected:
    void SetUp() override {
        // The three models hold the same box and differ in file name alone. They are written
        // before the base SetUp, so they already exist when the kernel and the tests ask for them.
        for (const char* model : {"barrel", "crate", "s_bar_royal"})
            root.Write_File(std::string("data/models/") + model + ".tkm",
                            writers::Tkm_Bytes(writers::Box_Prop()));
        savefix::Saved_Game_Test::SetUp();
        // The player's carried inventory is freed with it, as in the game.
        Install_Inventories();
        saved_barrels = Settings().UseBarrels;
        // The room: the floor z = 0 over x, y in -20..20, and a wall at x = 10 facing -x.
        room.polygons.Add_Polygon({{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}});
        // The corner order decides which way the wall faces: its first two edges give (0, 0, 10) x
        // (0, 40, 0) = (-400, 0, 0), which points back at the player. The floor's first two edges
        // give +z in the same way.
        room.polygons.Add_Polygon({{10, -20, 0}, {10, -20, 10}, {10, 20, 10}, {10, 20, 0}});
        room.Finish(EVERYWHERE);
        ASSERT_TRUE(room.loaded);
        area = cast_test::Make_Area(storage, 1, room, {});
    }
    void TearDown() override {
        savefix::Saved_Game_Test::TearDown();
        delete area;
        Settings().UseBarrels = saved_barrels;
    }
    // The local player standing at the room's middle, looking along +x (turn 0) or elsewhere.
    CHand* Make_Player(float turn = 0) {
        const Vector3D at(0, 0, 0);
        const Matrix3D orientation = Matrix3D::Rotation_Z(turn);
        return new CHand("man.tkm", "player", area, 0, &at, &orientation, nullptr, 10, 0, true);
    }
    // Collects the model entities whose name ends in the suffix. The length test has to come
    // before compare: for a shorter name the unsigned subtraction would wrap and compare would
    // throw.
    std::vector<Model_Entity_class*> Named_Like(const std::string& suffix) {
        std::vector<Model_Entity_class*> out;
        savefix::For_Each_Object(*kernel, [&](ExecuteObject* o) {
            const std::string name = o->Name().Text();
            if (Model_Entity_class* e = Model_Entity_class::From_Execute(o);
                e && name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(e);
        });
        return out;
    }

    cast_test::Test_Storage storage;
    cast_test::Geometry_Block room;
    Area_Space_class* area = nullptr;
    uint8_t saved_barrels = 0;
};

TEST_F(GameSpawners, DebugBarrelsStandAroundTheStartAndTheTopFiveOfTheColumnFall) {
    Settings().UseBarrels = 1;
    Create_Debug_Entities();
    const std::vector<Model_Entity_class*> barrels = Named_Like(GAME_BARREL_NAME);
    ASSERT_EQ(int(barrels.size()), GAME_BARREL_COUNT);
    std::vector<float> free_heights;
    for (Model_Entity_class* b : barrels) {
        auto* d = Dynamic_Entity_class::From_Execute(b);
        ASSERT_NE(d, nullptr);
        // Pinned barrels are left out, so the list holds the heights of the barrels free to fall,
        // measured from the player's start height.
        if (!(d->Physics_Flags() & PHYSICS_PINNED))
            free_heights.push_back(b->fields.position.z - Settings().PlayerZ);
    }
    // The kernel's visiting order says nothing about height, so the list is sorted first. The
    // expected values are 1.5 apart, from -6.0 up to 0.0, and are compared without a tolerance.
    std::sort(free_heights.begin(), free_heights.end());
    EXPECT_EQ(free_heights, (std::vector<float>{-6.0f, -4.5f, -3.0f, -1.5f, 0.0f}));
    Settings().UseBarrels = 0;
    // The barrels of the first call are still there, so an unchanged count shows that this call
    // added none.
    Create_Debug_Entities();
    EXPECT_EQ(int(Named_Like(GAME_BARREL_NAME).size()), GAME_BARREL_COUNT) << "no more barrels";
}

TEST_F(GameSpawners, SummonedObjectsAppearWhereThePlayerLooksAtTheWorld) {
    EXPECT_EQ(Spawn_Piano(), nullptr) << "no player";
    CHand* player = Make_Player();
    Vector3D eye, direction;
    player->GetPointAhead(eye, direction);
    ASSERT_NEAR(direction.x, 1.0f, 1e-4f);

    Dynamic_Entity_class* piano = Spawn_Piano();
    ASSERT_NE(piano, nullptr);
    EXPECT_NEAR(piano->fields.position.x, 10.0f, 1e-3f) << "at the wall";
    // The line of sight is level here, so it meets the wall at eye height, and the raise is added
    // to that.
    EXPECT_NEAR(piano->fields.position.z, eye.z + GAME_PIANO_RAISE, 1e-3f);
    EXPECT_FALSE(piano->Has_Flags(EXEC_SLEEPING));
    EXPECT_EQ(Space_Entity_class::Get_Space(piano), area);

    // Looking down, the line of sight meets the floor: the crate lands on it.
    player->look = Matrix3D::Rotation_Y(0.5f);
    // The typed extension is replaced: asking for crate.obj yields an entity with the model
    // crate.tkm, as checked below.
    Dynamic_Entity_class* crate = Spawn_Created("crate.obj");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->Secondary_Name(), nullptr);
    EXPECT_STREQ(crate->Secondary_Name()->Text(), "crate.tkm");
    EXPECT_EQ(crate->Physics_Flags() & (PHYSICS_RESTING | PHYSICS_PINNED), 0u);
    EXPECT_TRUE(crate->fields.flags & ENTITY_KEEP_OUT_OF_DISAPPEAR);
    // A tilt of 0.5 radians drops about 0.55 units for each unit forward, so an eye lower than
    // about 4.9 meets the floor before x = 9.
    EXPECT_LT(crate->fields.position.x, 9.0f) << "short of the wall";
    // The position plus the model's lower bound is the height of the crate's underside, which
    // should touch the floor at z = 0.
    EXPECT_NEAR(crate->fields.position.z + crate->Model()->bounds.min.z, 0.0f, 0.05f)
        << "dropped onto the floor";
    player->look = Matrix3D::Identity();
    EXPECT_EQ(Named_Like(GAME_SUMMONED_SUFFIX).size(), 2u);

    // A taken object keeps the plain name without the summoned suffix and goes into the player's
    // inventory, so it does not add to the suffix count.
    Dynamic_Entity_class* taken = Spawn_Taken("crate");
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(taken->Name().Text(), "crate");
    ASSERT_NE(player->Carried(), nullptr);
    EXPECT_TRUE(player->Carried()->Contains(taken));

    // Turned away from the wall the line of sight meets nothing within reach.
    delete player;
    // The spawners take no player argument and find this new one themselves. It faces -x, where
    // the room has no wall.
    Make_Player(3.14159265f);
    EXPECT_EQ(Spawn_Piano(), nullptr);
    EXPECT_EQ(Spawn_Created("crate"), nullptr);
    EXPECT_EQ(Named_Like(GAME_SUMMONED_SUFFIX).size(), 2u);
}

TEST_F(GameSpawners, TypedSpawnCommandsSummonThroughTheConsole) {
    // The hooks are shared by the whole process, so a copy is kept and put back at the end.
    const Console_Spawn_Hooks kept = Console_Spawn_Services();
    Install_Game_Spawners();
    CHand* player = Make_Player();
    ConsoleText console{300, CONSOLE_OPEN};
    Register_Console_Entries(&console);
    for (const char* line : {"Create crate.obj", "Get crate", "Piano"}) {
        console.Set_Input(line);
        console.Enter_Line();
    }
    const std::vector<Model_Entity_class*> summoned = Named_Like(GAME_SUMMONED_SUFFIX);
    ASSERT_EQ(summoned.size(), 2u) << "the crate and the piano";
    // The single match is the taken crate; the summoned one carries a suffix, so its name does not
    // end in "crate".
    const std::vector<Model_Entity_class*> taken = Named_Like("crate");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(player->Carried()->Contains(taken[0]));
    Console_Spawn_Services() = kept;
}

} // namespace
