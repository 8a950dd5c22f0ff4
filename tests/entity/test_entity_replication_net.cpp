// Two players over loopback, each a kernel with its own transport in this one process and
// thread: the host's entity is announced to the joining player, moves, changes hands, moves
// under its new owner and ends, and both machines hold the same state after every step. Waits
// end when the awaited state is reached; their limits are bounds against a hang.
#include "crate_session_fixture.h"

using namespace repfix;
using netfix::Player;

namespace {

class ReplicationNet : public Crate_Session_Test {
  protected:
    Player& Add(const char* name) { return session.Add(name); }
    void Step_All() { session.Step_All(); }
    bool Wait_For(const std::function<bool()>& done) { return session.Wait_For(done); }
    void Connect(Player& p, bool host) { session.Connect(p, host); }
    // Both sides show the entity alike.
    static void Expect_Same(const Model_Entity_class* a, const Model_Entity_class* b) {
        EXPECT_TRUE(Near(a->fields.position, b->fields.position));
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(Near(a->fields.orientation.Column(c), b->fields.orientation.Column(c)));
        EXPECT_EQ(a->owner_player, b->owner_player);
        EXPECT_EQ(a->Model()->Body_Desc()->current_hit_points,
                  b->Model()->Body_Desc()->current_hit_points);
        EXPECT_STREQ(a->Name().Text(), b->Name().Text());
    }
};

TEST_F(ReplicationNet, CreateMoveReownAndDestroyEndEqual) {
    Player& host = session.Add_Host("Host kernel");
    ASSERT_TRUE(host.net->Connected());
    const uint32_t host_player = host.net->Own_Player();

    // The host's crate, replicated and owned there.
    Model_Entity_class* crate = Make_Host_Crate(host);
    ASSERT_EQ(crate->owner_player, host_player);
    ASSERT_TRUE(crate->fields.flags & ENTITY_OWNED_HERE);
    const uint32_t id = crate->Id();

    // The joining player gets the announcement: an equal copy owned by the host.
    Player& client = Add("Client kernel");
    Connect(client, false);
    ASSERT_TRUE(client.net->Connected());
    const uint32_t client_player = client.net->Own_Player();
    ASSERT_TRUE(Wait_For([&] { return client.Find(id) != nullptr; }));
    Model_Entity_class* copy = client.Find(id);
    EXPECT_EQ(copy->fields.flags & (ENTITY_REPLICATED | ENTITY_OWNED_HERE), ENTITY_REPLICATED);
    EXPECT_TRUE(crate->fields.flags & ENTITY_CREATION_SENT);
    Expect_Same(crate, copy);

    // The owner moves and hurts it: the copy follows.
    crate->fields.position = Vector3D(5, 6, 7);
    crate->fields.orientation = Matrix3D::From_Euler(0.1f, 0.2f, 0.3f);
    crate->fields.flags |= ENTITY_MOVED;
    crate->Model()->GetBodyDesc()->current_hit_points = 800;
    ASSERT_TRUE(Wait_For([&] { return Near(copy->fields.position, {5, 6, 7}); }));
    Expect_Same(crate, copy);
    EXPECT_EQ(copy->Model()->Body_Desc()->current_hit_points, 800);

    // Handed to the joining player: both agree, and only the new owner holds it as its own.
    host.In([&] { crate->SetOwner(client_player); });
    EXPECT_FALSE(crate->fields.flags & ENTITY_OWNED_HERE);
    ASSERT_TRUE(Wait_For([&] { return (copy->fields.flags & ENTITY_OWNED_HERE) != 0; }));
    EXPECT_EQ(copy->owner_player, client_player);
    Expect_Same(crate, copy);

    // The new owner moves it; the former owner follows now.
    copy->fields.position = Vector3D(-3, 1, 2);
    copy->fields.orientation = Matrix3D::From_Euler(0, -0.5f, 0);
    ASSERT_TRUE(Wait_For([&] { return Near(crate->fields.position, {-3, 1, 2}); }));
    Expect_Same(crate, copy);

    // The old owner can no longer move it: its state goes nowhere.
    crate->fields.position = Vector3D(50, 50, 50);
    for (int i = 0; i < 20; ++i)
        Step_All();
    EXPECT_TRUE(Near(copy->fields.position, {-3, 1, 2}));
    crate->fields.position = copy->fields.position;

    // The owner ends it: it goes on both machines.
    client.In([&] { Delete_Execute(copy); });
    ASSERT_TRUE(Wait_For([&] { return !host.Find(id) && !client.Find(id); }));
}

} // namespace
