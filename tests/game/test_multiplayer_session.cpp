// A network game over loopback, each player a kernel with its own transport in this process:
// the start of the game empties each world of its single-player props and the host fences the
// playing field in (the joining player gets the fences), the crates each player makes afterwards
// move for both, and a player who drops out of the session takes its crates off the host while
// the host's own stay.
#include "multiplayer_field_fixture.h"

#include <gtest/gtest.h>

using namespace repfix;
using namespace mpfix;
using netfix::Player;

namespace {

int Count_Named(Player& player, const char* name) {
    return int(Named(player, name).size());
}

using MultiplayerSession = Multiplayer_Field_Test;

TEST_F(MultiplayerSession, CratesMoveForBothAndALeavingPlayerTakesItsOwnAlong) {
    Player& host = session.Add("Host kernel");
    const uint32_t before_id = Make_Owned(host, "single-player prop", {}, false)->Id();
    Host(host);
    ASSERT_TRUE(host.net->Connected());
    EXPECT_EQ(host.Find(before_id), nullptr) << "the game's start empties the world";
    EXPECT_EQ(Count_Named(host, MULTIPLAYER_FENCE_NAME), 4);

    Player& client = session.Add("Client kernel");
    session.Connect(client, false);
    ASSERT_TRUE(client.net->Connected());
    ASSERT_TRUE(session.Wait_For([&] { return Count_Named(client, MULTIPLAYER_FENCE_NAME) == 4; }))
        << "the joining player gets the host's fences";

    Model_Entity_class* host_crate = Make_Owned(host, "host crate", {1, 2, 3});
    Model_Entity_class* client_crate = Make_Owned(client, "client crate", {1, 2, 3});
    Model_Entity_class* client_prop = Make_Owned(client, "client's own prop", {1, 2, 3}, false);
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
