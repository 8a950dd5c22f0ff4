// A network game over loopback, each player a kernel with its own transport in this process:
// the start of the game empties each world of its single-player props and the host fences the
// playing field in (the joining player gets the fences), the crates each player makes afterwards
// move for both, and a player who drops out of the session takes its crates off the host while
// the host's own stay.
#include "Main/multiplayer_world.h"

#include "entity/crate_session_fixture.h"
#include "world/placed_entities.h"

#include <gtest/gtest.h>

using namespace repfix;
using netfix::Player;

namespace {

// The AI world of the tests: one square of 32 inside grid cell (10, 10), district "Center".
bool One_Square(Multiplayer_Square_Grid& grid) {
    grid = {10 * MULTIPLAYER_CELL_SIZE + MULTIPLAYER_GRID_ORIGIN + 16,
            10 * MULTIPLAYER_CELL_SIZE + MULTIPLAYER_GRID_ORIGIN + 16, 32, 1, 1};
    return true;
}
const char* Center(int, int) {
    return "Center";
}

// The names of the live entities of a player's kernel called `name`.
int Count_Named(Player& player, const char* name) {
    int n = 0;
    for (ExecuteObject* list : {player.kernel->First_Awake(), player.kernel->First_Sleeping()})
        for (ExecuteObject* o = list; o; o = Base_server::Next_In_List(o))
            if (o->Name() == String_class(name) && !o->Has_Flags(EXEC_DELETED))
                ++n;
    return n;
}

class MultiplayerSession : public Crate_Session_Test {
  protected:
    void SetUp() override {
        Crate_Session_Test::SetUp();
        saved_world_hooks = Multiplayer_World_Services();
        Multiplayer_World_Services() = Multiplayer_World_Hooks{};
        Install_Multiplayer_World();
        Multiplayer_World_Services().ai_grid = One_Square;
        Multiplayer_World_Services().square_district = Center;
        Settings().MultiplayerDistricts.Clear();
        Settings().MultiplayerDistricts.Append(Str_Dup("Center"));
    }
    void TearDown() override {
        Crate_Session_Test::TearDown();
        Multiplayer_World_Services() = saved_world_hooks;
        Placement_District_Test = nullptr;
        Multiplayer_Playing_Field().Clear();
        Settings().MultiplayerDistricts.Clear();
        Settings().Host = 1;
    }
    // A crate of `player`'s, replicated and owned there, announced to the others.
    Model_Entity_class* Make_Crate(Player& player, const char* name, bool replicated) {
        Model_Entity_class* crate = nullptr;
        player.In([&] {
            const Vector3D at(1, 2, 3);
            crate = new Model_Entity_class(crate_model->name.Text(), name, world.get(), 0, &at,
                                           nullptr, crate_model, 10, 0);
            crate->owner_player = player.net->Own_Player();
            if (replicated) {
                crate->fields.flags |= ENTITY_REPLICATED;
                crate->SendCreate();
            }
        });
        return crate;
    }

    Multiplayer_World_Hooks saved_world_hooks;
};

TEST_F(MultiplayerSession, CratesMoveForBothAndALeavingPlayerTakesItsOwnAlong) {
    Player& host = session.Add("Host kernel");
    Model_Entity_class* before_host = nullptr;
    host.In([&] {
        before_host = new Model_Entity_class(crate_model->name.Text(), "single-player prop",
                                             world.get(), 0, nullptr, nullptr, crate_model, 10, 0);
    });
    const uint32_t before_id = before_host->Id();
    for (int attempt = 0; attempt < 5 && !host.net->Connected(); ++attempt) {
        Settings().IPPort = netfix::Loopback_Players::Free_Port();
        session.Connect(host, true);
    }
    ASSERT_TRUE(host.net->Connected());
    EXPECT_EQ(host.Find(before_id), nullptr) << "the game's start empties the world";
    EXPECT_EQ(Count_Named(host, MULTIPLAYER_FENCE_NAME), 4);

    Player& client = session.Add("Client kernel");
    session.Connect(client, false);
    ASSERT_TRUE(client.net->Connected());
    ASSERT_TRUE(session.Wait_For([&] { return Count_Named(client, MULTIPLAYER_FENCE_NAME) == 4; }))
        << "the joining player gets the host's fences";

    Model_Entity_class* host_crate = Make_Crate(host, "host crate", true);
    Model_Entity_class* client_crate = Make_Crate(client, "client crate", true);
    Model_Entity_class* client_prop = Make_Crate(client, "client's own prop", false);
    const uint32_t host_id = host_crate->Id(), client_id = client_crate->Id();
    ASSERT_NE(host_id >> 24, client_id >> 24) << "each player makes ids in its own range";
    ASSERT_TRUE(session.Wait_For([&] { return client.Find(host_id) && host.Find(client_id); }));

    // Each owner pushes its crate: the other's copy follows.
    host_crate->fields.position = Vector3D(10, 0, 3);
    host_crate->fields.flags |= ENTITY_MOVED;
    client_crate->fields.position = Vector3D(-10, 0, 3);
    client_crate->fields.flags |= ENTITY_MOVED;
    ASSERT_TRUE(session.Wait_For([&] {
        return Near(client.Find(host_id)->fields.position, {10, 0, 3}) &&
               Near(host.Find(client_id)->fields.position, {-10, 0, 3});
    }));
    // A copy pushed by the player that does not own it stays where its owner has it.
    Model_Entity_class* host_copy = host.Find(client_id);
    host_copy->fields.position = Vector3D(50, 50, 50);
    for (int i = 0; i < 20; ++i)
        session.Step_All();
    EXPECT_TRUE(Near(client_crate->fields.position, {-10, 0, 3}));
    (void)client_prop;

    // The client drops out of the session: its crate leaves the host; the host's stays.
    client.net->Session().Close(0);
    ASSERT_TRUE(session.Wait_For([&] { return host.Find(client_id) == nullptr; }));
    EXPECT_NE(host.Find(host_id), nullptr);
    EXPECT_EQ(Count_Named(host, MULTIPLAYER_FENCE_NAME), 4);
}

} // namespace
