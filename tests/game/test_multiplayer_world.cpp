// The multiplayer world: the playing field marked from the district squares, its fences, the
// point test, the deletion of a leaving player's entities, the start of a network game that keeps
// the player and its belongings under new ids and respawns the player without its former
// respawn points.
#include "game/multiplayer_world.h"

#include "entity/save_fixture.h"
#include "items/inventory.h"
#include "kernel/game_application.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "people/player.h"
#include "platform/net_transport.h"
#include "world/placed_entities.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The lower corner of grid cell (c, r).
Vector3D Cell_Corner(int c, int r) {
    // Cells are counted from the grid's origin, so cell (0, 0) starts at MULTIPLAYER_GRID_ORIGIN
    // on both axes, and the upper corner of (c, r) is the lower corner of (c + 1, r + 1).
    return {c * MULTIPLAYER_CELL_SIZE + MULTIPLAYER_GRID_ORIGIN,
            r * MULTIPLAYER_CELL_SIZE + MULTIPLAYER_GRID_ORIGIN, 0};
}

// The AI world the tests put in place: a grid and the district of each square (row by row).
struct Fake_AI_World {
    // A grid without columns stands for an absent AI world. The districts are stored by column +
    // row * columns.
    Multiplayer_Square_Grid grid;
    std::vector<std::string> districts;
};
// The two hook functions below take no context argument, so they read the test's world from this
// global. SetUp empties it for each test.
Fake_AI_World g_ai;

bool Fake_Grid(Multiplayer_Square_Grid& grid) {
    grid = g_ai.grid;
    return grid.columns > 0;
}
// Returns null for a square past the end of the list. A column of -1 in row 0 also gives null,
// because the index wraps to a huge value. The returned text belongs to g_ai and lasts until its
// districts are replaced.
const char* Fake_District(int column, int row) {
    const size_t i = size_t(column + row * g_ai.grid.columns);
    return i < g_ai.districts.size() ? g_ai.districts[i].c_str() : nullptr;
}

// Swaps the multiplayer world's hooks for the fakes above and names "Center" as the one playing
// district. The hooks, the settings and the playing field are shared by the process, so TearDown
// puts them back or empties them.
class MultiplayerWorld : public savefix::Saved_Game_Test {
  protected:
    void SetUp() override {
        root.Write_File("data/models/fence.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        savefix::Saved_Game_Test::SetUp();
        // The player's carried inventory is freed with it, as in the game.
        Install_Inventories();
        saved_hooks = Multiplayer_World_Services();
        saved_host = Settings().Host;
        // Starting from default hooks drops whatever was installed before, so a test sees the two
        // fakes and nothing else unless it adds a hook itself.
        Multiplayer_World_Services() = Multiplayer_World_Hooks{};
        Multiplayer_World_Services().ai_grid = Fake_Grid;
        Multiplayer_World_Services().square_district = Fake_District;
        g_ai = {};
        Set_Districts({"Center"});
    }
    void TearDown() override {
        savefix::Saved_Game_Test::TearDown();
        Multiplayer_World_Services() = saved_hooks;
        // The marked cells would otherwise still be there when the next test starts.
        Multiplayer_Playing_Field().Clear();
        Set_Districts({});
        Settings().Host = saved_host;
    }
    // Replaces the whole list. The settings hold char pointers, so the names are duplicated
    // instead of storing the literals themselves.
    static void Set_Districts(const std::vector<const char*>& names) {
        DArray<char*>& list = Settings().MultiplayerDistricts;
        list.Clear();
        for (const char* n : names)
            list.Append(Str_Dup(n));
    }
    // The AI world's grid: `columns` x 1 squares of `side` from `origin`.
    static void Set_Grid(Vector3D origin, float side, std::vector<std::string> districts) {
        // The number of columns follows from the number of districts, with one row: three names
        // make a 3 x 1 grid. An empty list gives no columns, which Fake_Grid reports as no grid.
        g_ai.grid = {origin.x, origin.y, side, int(districts.size()), 1};
        g_ai.districts = std::move(districts);
    }
    // Finds entities by exact name and skips those already marked as deleted, which can still be
    // in the kernel. The result is a separate list, so a caller may delete the entities while
    // looping over it.
    std::vector<Model_Entity_class*> Named(const char* name) {
        std::vector<Model_Entity_class*> out;
        savefix::For_Each_Object(*kernel, [&](ExecuteObject* o) {
            Model_Entity_class* e = Model_Entity_class::From_Execute(o);
            if (e && o->Name() == String_class(name) && !o->Has_Flags(EXEC_DELETED))
                out.push_back(e);
        });
        return out;
    }

    Multiplayer_World_Hooks saved_hooks;
    uint8_t saved_host = 1;
};

TEST_F(MultiplayerWorld, FieldMarksTheDistrictCellsAndFencesEveryOpenSide) {
    // Squares of 32 inside cell (10, 10) from its corner + 16; a square of 64 at the grid's
    // lower x edge covers cells 0 and 1 in x, and column 0 is never marked.
    const Vector3D inside = Cell_Corner(10, 10) + Vector3D(16, 16, 0);
    // In the adjacent case the first square spans 16 to 48 from the corner of cell (10, 10) and
    // the second 48 to 80, crossing into cell (11, 10) at 64. The square at the grid's edge also
    // reaches row 11, because its upper side lies exactly on that row's lower edge.
    struct Case {
        const char* what;
        Vector3D origin;
        float side;
        std::vector<std::string> districts;
        std::vector<std::pair<int, int>> marked;
        // Four fences for each marked cell, less two for each side that two marked cells share:
        // two neighbours give 2 * 4 - 2 = 6.
        int fences;
    } cases[] = {
        {"a district that names no square", inside, 32, {"Docks", "Docks"}, {}, 0},
        {"an isolated cell", inside, 32, {"Center"}, {{10, 10}}, 4},
        {"two adjacent cells share no fence",
         inside,
         32,
         {"Center", "Center"},
         {{10, 10}, {11, 10}},
         6},
        {"a square at the grid's edge", Cell_Corner(0, 10), 64, {"Center"}, {{1, 10}, {1, 11}}, 6},
        {"only the named district", inside, 32, {"Center", "Docks"}, {{10, 10}}, 4},
    };
    Settings().Host = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's fences would otherwise be counted with this one's.
        for (Model_Entity_class* fence : Named(MULTIPLAYER_FENCE_NAME))
            delete fence;
        Set_Grid(c.origin, c.side, c.districts);
        Create_Multiplayer_World();
        const Multiplayer_Field& field = Multiplayer_Playing_Field();
        // Together with the loop below this proves the exact set: the count is right and each
        // expected cell is marked, so no other cell can be.
        EXPECT_EQ(field.Marked_Count(), int(c.marked.size()));
        for (auto [col, row] : c.marked)
            EXPECT_TRUE(field.Is_Marked(col, row)) << col << ", " << row;
        // In the case at the grid's edge the square does cover this cell, and it still stays
        // unmarked.
        EXPECT_FALSE(field.Is_Marked(0, 10));
        EXPECT_EQ(int(Named(MULTIPLAYER_FENCE_NAME).size()), c.fences);
    }
    // Without Host the field is marked the same, and the fences come from the host.
    for (Model_Entity_class* fence : Named(MULTIPLAYER_FENCE_NAME))
        delete fence;
    // The grid is still that of the last case, with "Center" and "Docks", so one marked cell is
    // expected.
    Settings().Host = 0;
    Create_Multiplayer_World();
    EXPECT_EQ(Multiplayer_Playing_Field().Marked_Count(), 1);
    EXPECT_TRUE(Named(MULTIPLAYER_FENCE_NAME).empty());
}

TEST_F(MultiplayerWorld, FencesStandOnTheCellEdgesFacingIntoTheField) {
    Settings().Host = 1;
    // The square spans 8 to 40 from the cell's corner and so stays inside one cell, which gets a
    // fence on each of its four sides.
    Set_Grid(Cell_Corner(20, 30) + Vector3D(8, 8, 0), 32, {"Center"});
    Create_Multiplayer_World();
    const std::vector<Model_Entity_class*> fences = Named(MULTIPLAYER_FENCE_NAME);
    ASSERT_EQ(fences.size(), 4u);
    // Half of a 64-unit cell is 32, which is also the distance expected from the centre to each
    // fence.
    const Vector3D centre = Cell_Corner(20, 30) + Vector3D(32, 32, 0);
    std::vector<std::pair<float, float>> sides;
    for (const Model_Entity_class* f : fences) {
        const Vector3D to_centre = centre - f->fields.position;
        EXPECT_NEAR(std::hypot(to_centre.x, to_centre.y), 32.0f, 1e-3f);
        // The fence's local x axis is its front. With a unit axis the product below reaches 32
        // just when it points straight at the centre: on the lower x edge (1, 0) . (32, 0) = 32,
        // while a fence turned outward would give -32.
        const Vector3D facing = f->fields.orientation.Column(0);
        EXPECT_NEAR(facing.x * to_centre.x + facing.y * to_centre.y, 32.0f, 1e-3f)
            << "a fence faces into the field";
        // Rounding removes small errors from the rotation and position, so the four sides can be
        // compared exactly after sorting.
        sides.push_back({std::round(to_centre.x), std::round(to_centre.y)});
        EXPECT_TRUE(f->fields.flags & ENTITY_REPLICATED) << "the other players get the fences";
    }
    // The order in which the fences were made does not matter; sorting leaves one entry for each
    // side.
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (std::vector<std::pair<float, float>>{{-32, 0}, {0, -32}, {0, 32}, {32, 0}}));
}

TEST_F(MultiplayerWorld, PointsStrictlyInsideANamedSquareAreInTheField) {
    // Square 0 "Center", square 1 "Docks", square 2 "Park"; the settings name Docks and Center.
    const Vector3D o = Cell_Corner(40, 40);
    // Along x, Center spans 0 to 64, Docks 64 to 128 and Park 128 to 192, measured from o. The
    // settings name the districts in another order than the squares, which must make no
    // difference.
    Set_Grid(o, 64, {"Center", "Docks", "Park"});
    Set_Districts({"Docks", "Center"});
    const struct {
        // The height plays no part, as the points at z = 5 and z = -5 show. A point on the line
        // between two named squares lies strictly inside neither, so it counts as outside although
        // both are in the field.
        const char* what;
        Vector3D at;
        bool in;
    } cases[] = {
        {"the middle of Center", o + Vector3D(32, 32, 5), true},
        {"the middle of Docks", o + Vector3D(96, 32, -5), true},
        {"the middle of Park", o + Vector3D(160, 32, 0), false},
        {"the lower x edge", o + Vector3D(0, 32, 0), false},
        {"the edge between Center and Docks", o + Vector3D(64, 32, 0), false},
        {"the upper y edge", o + Vector3D(32, 64, 0), false},
        {"just inside a corner", o + Vector3D(0.01f, 0.01f, 0), true},
        {"below the grid", o + Vector3D(32, -1, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Is_Point_In_Named_Cell(c.at), c.in) << c.what;
    // With no district named, even the middle of a square that counted above is outside.
    Set_Districts({});
    EXPECT_FALSE(Is_Point_In_Named_Cell(o + Vector3D(32, 32, 0))) << "no district named";
}

TEST_F(MultiplayerWorld, ALeavingPlayerTakesOnlyItsReplicatedCopiesAlong) {
    // An entity goes if it is replicated, is not owned here and has the right owner: player 2 when
    // that player leaves, anyone but player 2 when the session closes. Sleeping does not protect
    // it.
    const struct {
        const char* name;
        uint32_t owner;
        bool replicated, owned_here, asleep;
        bool gone_when_2_leaves, gone_when_2_closes;
    } cases[] = {
        {"copy of 2", 2, true, false, false, true, false},
        {"sleeping copy of 2", 2, true, false, true, true, false},
        {"copy of 3", 3, true, false, false, false, true},
        {"local entity of 2", 2, false, false, false, false, false},
        {"owned here", 2, true, true, false, false, false},
    };
    // Each pass makes its own set of entities, because the first call has already marked some of
    // its set as deleted.
    for (int leave = 0; leave < 2; ++leave) {
        std::vector<Model_Entity_class*> made;
        for (const auto& c : cases) {
            Model_Entity_class* e = Make("box.tkm", c.name);
            e->owner_player = c.owner;
            // The flag is cleared first so that the table alone decides it, whatever Make gave the
            // new entity.
            e->fields.flags &= ~ENTITY_OWNED_HERE;
            e->fields.flags |=
                (c.replicated ? ENTITY_REPLICATED : 0) | (c.owned_here ? ENTITY_OWNED_HERE : 0);
            if (c.asleep)
                e->Sleep();
            made.push_back(e);
        }
        if (leave == 0)
            Delete_Player_Entities(2);
        else
            Delete_Other_Player_Entities(2);
        for (size_t i = 0; i < made.size(); ++i) {
            const bool gone =
                leave == 0 ? cases[i].gone_when_2_leaves : cases[i].gone_when_2_closes;
            // Deletion is a mark at this point and the object can still be read, so the check has
            // to run before the kernel's next step.
            EXPECT_EQ(made[i]->Has_Flags(EXEC_DELETED), gone)
                << cases[i].name << (leave == 0 ? " (player 2 left)" : " (session closed)");
        }
        // The step lets the kernel deal with the marked entities. The pointers in made are not
        // used after it; the survivors are looked up again by name and deleted, so the next pass
        // starts without them.
        kernel->Execute(0.01f);
        for (const auto& c : cases)
            for (Model_Entity_class* e : Named(c.name))
                delete e;
    }
}

TEST_F(MultiplayerWorld, StartingAGameKeepsThePlayerAndItsBelongingsUnderNewIds) {
    Set_Grid(Cell_Corner(60, 60), 64, {"Center"});
    const Vector3D start(1, 2, 3);
    // The final true makes this the local player, as the check below confirms; the start of the
    // game has to find it through CHand::Local.
    auto* player =
        new CHand("man.tkm", "player", world.get(), 0, &start, nullptr, nullptr, 10, 0, true);
    ASSERT_EQ(CHand::Local(), player);
    Model_Entity_class* item = Make("box.tkm", "carried item");
    // The item is replicated, and it must still survive because the player carries it.
    item->fields.flags |= ENTITY_REPLICATED;
    ASSERT_TRUE(player->Carried() && player->Carried()->Add(item, true));
    Model_Entity_class* loose = Make("box.tkm", "loose prop");
    Model_Entity_class* holder = Make("box.tkm", "holder");
    Model_Entity_class* hung = Make("box.tkm", "hung");
    // The holder must go although another entity is attached to it.
    hung->AttachTo(holder, 0, true);
    // An entity flagged EXEC_DESTROY_LAST outlives the emptying of the world, unlike the loose
    // prop.
    auto* lasting = new Model_Entity_class("box.tkm", "lasting", world.get(), EXEC_DESTROY_LAST,
                                           nullptr, nullptr, nullptr, 10, 0);
    // The objects are renumbered in place: the pointers stay good while the ids change, so the old
    // ids are noted before the start.
    const uint32_t player_id = player->Id(), item_id = item->Id();
    // The connection gave this machine player number 3.
    kernel->Set_Host_Byte(3);

    Start_Multiplayer_Game(true);

    EXPECT_TRUE(Named("loose prop").empty());
    EXPECT_TRUE(Named("holder").empty());
    ASSERT_EQ(Named("player").size(), 1u);
    EXPECT_EQ(Named("lasting").size(), 1u);
    (void)lasting;
    EXPECT_NE(player->Id(), player_id);
    // The top byte of an id is the player number, so player 3's ids run from 0x03000000 to
    // 0x03FFFFFF.
    EXPECT_EQ(player->Id() >> 24, 3u);
    EXPECT_EQ(player->owner_player, 3u);
    // The kernel's lookup has to follow the change: the new id finds the same object and the old
    // one finds nothing.
    EXPECT_EQ(kernel->Find_Execute_By_ID(player->Id()), player);
    EXPECT_EQ(kernel->Find_Execute_By_ID(player_id), nullptr);
    ASSERT_EQ(Named("carried item").size(), 1u);
    EXPECT_NE(item->Id(), item_id);
    EXPECT_EQ(item->Id() >> 24, 3u);
    EXPECT_EQ(item->owner_player, 3u);
    EXPECT_TRUE(player->Carried()->Contains(item));
    // Without the player's own respawn the player stands in the middle of the field's square.
    EXPECT_TRUE(Is_Point_In_Named_Cell(player->fields.position));
    EXPECT_FALSE(player->Has_Flags(EXEC_SLEEPING));
    delete player;
}

// The player's respawn at a network game's start, as the multiplayer world installs it: the
// player's respawn points (the single-player game's) go first; an unhurt player keeps its body
// where it stands, a hurt one gets a new body at a point of the field's districts; the player
// that goes on is awake and owned by this machine's player.
TEST_F(MultiplayerWorld, StartingAGameRespawnsThePlayerWithoutItsFormerRespawnPoints) {
    // Installing the multiplayer world changes process-wide hooks and a step builder, so the
    // present ones are copied first and restored at the end.
    const Player_Hooks kept_player = Player_Services();
    const Net_Game_Hooks kept_net = Network_Game_Hooks();
    const Entity_Step_Builder kept_step = Get_Entity_Step_Builder(ENTITY_STEP_MULTIPLAYER_WORLD);
    Install_Multiplayer_World();
    // The fakes go in after the install, so that they replace whatever it put into these two
    // hooks.
    Multiplayer_World_Services().ai_grid = Fake_Grid;
    Multiplayer_World_Services().square_district = Fake_District;
    Set_Grid(Cell_Corner(60, 60), 64, {"Center"});
    kernel->Set_Host_Byte(3);
    const uint8_t multiplayer = Settings().Multiplayer;
    Settings().Multiplayer = 1;
    for (bool hurt : {false, true}) {
        SCOPED_TRACE(hurt ? "hurt" : "unhurt");
        const Vector3D start(1, 2, 3);
        auto* player =
            new CHand("man.tkm", "player", world.get(), 0, &start, nullptr, nullptr, 10, 0, true);
        // This stands for a point left over from the single-player game; the list must be empty
        // after the start.
        player->respawn_points.push_back({Vector3D(900, 900, 0), Matrix3D::Identity()});
        CBodyDesc* body = player->Model() ? player->Model()->GetBodyDesc() : nullptr;
        ASSERT_TRUE(body);
        // One missing hit point is enough to count as hurt, so the second round tests the smallest
        // possible injury.
        body->current_hit_points = hurt ? body->hit_points - 1 : body->hit_points;

        Start_Multiplayer_Game(true);

        CHand* now = CHand::Local();
        ASSERT_TRUE(now);
        // An unhurt player goes on as the same object, while a hurt one is replaced, so
        // CHand::Local then returns another pointer.
        EXPECT_EQ(now == player, !hurt);
        EXPECT_TRUE(now->respawn_points.empty());
        if (hurt) {
            // The old player is marked but not yet freed, so it may still be read here, before the
            // kernel's step below.
            EXPECT_TRUE(player->Has_Flags(EXEC_DELETED));
            EXPECT_TRUE(Is_Point_In_Named_Cell(now->fields.position))
                << now->fields.position.x << " " << now->fields.position.y;
        } else {
            // The unhurt player stays at its start even though the field lies elsewhere: the start
            // moves it to no respawn point.
            EXPECT_EQ(now->fields.position.x, start.x);
            EXPECT_EQ(now->fields.position.y, start.y);
        }
        EXPECT_FALSE(now->Has_Flags(EXEC_SLEEPING));
        EXPECT_EQ(now->owner_player, 3u);
        // The step lets the kernel finish with the replaced player before the current one is
        // deleted and the next round makes its own.
        kernel->Execute(0.01f);
        delete now;
    }
    Settings().Multiplayer = multiplayer;
    Player_Services() = kept_player;
    Network_Game_Hooks() = kept_net;
    Set_Entity_Step_Builder(ENTITY_STEP_MULTIPLAYER_WORLD, kept_step);
    // This test hook is not among the copies kept above; it simply goes back to null so that later
    // tests run without it.
    Placement_District_Test = nullptr;
}

TEST_F(MultiplayerWorld, RespawnPointLiesInTheFieldOrThereIsNone) {
    // The point starts at an arbitrary value, as the first call is judged by its result alone.
    Vector3D at(7, 7, 7);
    EXPECT_FALSE(Multiplayer_Respawn_Point(at)) << "no square of the districts";
    // The first square belongs to a district that is not named, so a valid point has to lie
    // between 64 and 192 along x from the grid's corner.
    Set_Grid(Cell_Corner(50, 50), 64, {"Docks", "Center", "Center"});
    // Repeating the call checks several points in case the choice varies, as a single one could
    // land in the right square by chance.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(Multiplayer_Respawn_Point(at));
        EXPECT_TRUE(Is_Point_In_Named_Cell(at));
    }
    // With this hook set, its answer is taken as it is instead of a point picked from the squares.
    // TearDown removes it again with the other hooks.
    Multiplayer_World_Services().ai_respawn_point = [](Vector3D& p) {
        p = {1, 2, 3};
        return true;
    };
    ASSERT_TRUE(Multiplayer_Respawn_Point(at));
    EXPECT_EQ(at.x, 1.0f) << "the AI universe's walkway point comes first";
}

} // namespace
