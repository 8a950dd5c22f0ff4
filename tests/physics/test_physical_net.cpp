// A physical entity between two players over loopback: the host's crate is announced to the
// joining player and made there by the entity factory as a physical entity, moves with its
// velocity and spin, falls asleep with its copy, changes hands, moves under its new owner and
// ends, and both machines hold the same state after every step.
#include "physics_fixture.h"

#include "entity/entity_replication.h"
#include "entity/replication_net_fixture.h"
#include "piece_models.h"

#include <optional>

using namespace physfix;
using netfix::Player;

namespace {

class PhysicalNet : public Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        saved_hooks = Network_Game_Hooks();
        saved_replication = Replication_Services();
        saved_entity_services = Entity_Services();
        Install_Entity_Replication();
        installed.emplace();
    }
    void TearDown() override {
        session.Clear();
        installed.reset();
        Network_Game_Hooks() = saved_hooks;
        Replication_Services() = saved_replication;
        Entity_Services() = saved_entity_services;
        Physics_Test::TearDown();
    }
    // Both machines show the body alike.
    static void Expect_Same(const Dynamic_Entity_class* a, const Dynamic_Entity_class* b) {
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(Near(a->fields.position, b->fields.position));
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(Near(a->fields.orientation.Column(c), b->fields.orientation.Column(c)));
        EXPECT_TRUE(Near(a->Velocity(), b->Velocity()));
        EXPECT_TRUE(Near(a->Angular_Velocity(), b->Angular_Velocity()));
        EXPECT_EQ(a->owner_player, b->owner_player);
        EXPECT_EQ(a->Type_Bits(), b->Type_Bits());
        EXPECT_EQ(a->Model()->Body_Desc()->current_hit_points,
                  b->Model()->Body_Desc()->current_hit_points);
        EXPECT_STREQ(a->Name().Text(), b->Name().Text());
    }
    static Dynamic_Entity_class* Body(const Player& p, uint32_t id) {
        return Dynamic_Entity_class::From_Execute(p.Find(id));
    }

    netfix::Loopback_Players session;
    Net_Game_Hooks saved_hooks;
    Entity_Replication_Services saved_replication;
    Model_Entity_Services saved_entity_services;
    std::optional<Installed_Physical_Entities> installed;
};

TEST_F(PhysicalNet, CreateMoveSleepReownAndDestroyEndEqual) {
    Player& host = session.Add_Host("Host kernel");
    ASSERT_TRUE(host.net->Connected());
    const uint32_t host_player = host.net->Own_Player();

    // The host's crate, replicated and owned there.
    Dynamic_Entity_class* crate = nullptr;
    host.In([&] {
        const Vector3D at(1, 2, 3);
        const Matrix3D turn = Matrix3D::From_Euler(0, 0.3f, 0);
        crate = new Dynamic_Entity_class("crate.tkm", "crate 1", world.get(), 0, &at, &turn,
                                         nullptr, 10, 0);
        crate->fields.flags |= ENTITY_REPLICATED;
    });
    ASSERT_EQ(crate->owner_player, host_player);
    const uint32_t id = crate->Id();

    // The joining player gets the announcement: a physical copy owned by the host.
    Player& client = session.Add("Client kernel");
    session.Connect(client, false);
    ASSERT_TRUE(client.net->Connected());
    const uint32_t client_player = client.net->Own_Player();
    ASSERT_TRUE(session.Wait_For([&] { return client.Find(id) != nullptr; }));
    Dynamic_Entity_class* copy = Body(client, id);
    ASSERT_TRUE(copy) << "made by the factory as a physical entity";
    EXPECT_EQ(copy->fields.flags & (ENTITY_REPLICATED | ENTITY_OWNED_HERE), ENTITY_REPLICATED);
    Expect_Same(crate, copy);

    // The owner moves it and sets it going: the copy takes place, velocity and spin.
    host.In([&] {
        const Vector3D to(5, 6, 7);
        const Matrix3D turn = Matrix3D::From_Euler(0.1f, 0.2f, 0.3f);
        crate->SetTransform(&to, &turn);
        crate->Velocity() = Vector3D(0.5f, -1, 2);
        crate->Angular_Velocity() = Vector3D(0, 0, 1.5f);
        crate->Model()->GetBodyDesc()->current_hit_points = 320;
    });
    ASSERT_TRUE(session.Wait_For([&] {
        return Near(copy->fields.position, {5, 6, 7}) && Near(copy->Velocity(), {0.5f, -1, 2});
    }));
    Expect_Same(crate, copy);
    EXPECT_EQ(copy->Model()->Body_Desc()->current_hit_points, 320);

    // Resting, the owner's body falls asleep and tells the copy, which sleeps too.
    ASSERT_TRUE(session.Wait_For(
        [&] { return crate->Has_Flags(EXEC_SLEEPING) && copy->Has_Flags(EXEC_SLEEPING); }));
    Expect_Same(crate, copy);

    // Handed to the joining player: both agree, and only the new owner holds it as its own.
    host.In([&] { crate->SetOwner(client_player); });
    EXPECT_FALSE(crate->fields.flags & ENTITY_OWNED_HERE);
    ASSERT_TRUE(session.Wait_For([&] { return (copy->fields.flags & ENTITY_OWNED_HERE) != 0; }));
    EXPECT_EQ(copy->owner_player, client_player);
    Expect_Same(crate, copy);

    // The new owner moves it; the former owner follows now, woken by the state.
    client.In([&] {
        const Vector3D to(-3, 1, 2);
        copy->SetTransform(&to, nullptr);
        copy->Velocity() = Vector3D(0, 0, -2);
        copy->Angular_Velocity() = Vector3D(1, 0, 0);
        copy->Wake();
    });
    ASSERT_TRUE(session.Wait_For([&] {
        return Near(crate->fields.position, {-3, 1, 2}) && Near(crate->Velocity(), {0, 0, -2});
    }));
    EXPECT_FALSE(crate->Has_Flags(EXEC_SLEEPING));
    Expect_Same(crate, copy);

    // The owner ends it: it goes on both machines.
    client.In([&] { Delete_Execute(copy); });
    ASSERT_TRUE(session.Wait_For([&] { return !host.Find(id) && !client.Find(id); }));
}

// A part cut off is debris (Install_Physical_Entities): a player who joins later is not told
// of the piece, whose creation could only name its owner's model file and so the whole model;
// a replicated body hung on the piece is announced as a body of its own, and follows the
// owner's body once the piece is gone.
TEST_F(PhysicalNet, APieceIsNotAnnouncedToALaterPlayerButWhatHangsOnItIs) {
    root.Write_File("data/models/hooked.tkm", writers::Tkm_Bytes(piecefix::Hooked_Model()));
    Player& host = session.Add_Host("Host kernel");
    ASSERT_TRUE(host.net->Connected());
    Dynamic_Entity_class *owner = nullptr, *hung = nullptr;
    Model_Entity_class* piece = nullptr;
    host.In([&] {
        const Vector3D at(30, 62, 2), hook(31.2f, 62, 2);
        owner = new Dynamic_Entity_class("hooked.tkm", "armed", world.get(), 0, &at, nullptr,
                                         nullptr, 10, 0);
        hung = new Dynamic_Entity_class("crate.tkm", "hung", world.get(), 0, &hook, nullptr,
                                        nullptr, 10, 0);
        owner->fields.flags |= ENTITY_REPLICATED;
        hung->fields.flags |= ENTITY_REPLICATED;
        EXPECT_TRUE(hung->AttachTo(owner, 3, true));
        piece = Model_Entity_class::From_Part_Owner(
            Model_DetachPart(*owner->Model(), 2, owner->As_Part_Owner(), 1.0f, true, 0, nullptr));
    });
    ASSERT_TRUE(piece);
    ASSERT_EQ(hung->Parent(), piece);
    EXPECT_EQ(piece->fields.flags & (ENTITY_REPLICATED | ENTITY_OWNED_HERE),
              ENTITY_REPLICATED | ENTITY_OWNED_HERE);
    const uint32_t piece_id = piece->Id();

    Player& client = session.Add("Client kernel");
    session.Connect(client, false);
    ASSERT_TRUE(client.net->Connected());
    ASSERT_TRUE(
        session.Wait_For([&] { return client.Find(owner->Id()) && client.Find(hung->Id()); }));
    for (int i = 0; i < 20; ++i)
        session.Step_All();
    EXPECT_EQ(client.Find(piece_id), nullptr);
    EXPECT_EQ(client.kernel->Find_Execute_By_Name("Arm of armed"), nullptr);
    Dynamic_Entity_class* hung_copy = Body(client, hung->Id());
    ASSERT_TRUE(hung_copy);
    EXPECT_EQ(hung_copy->Parent(), nullptr);
    host.In([&] { Delete_Execute(piece); });
    ASSERT_TRUE(session.Wait_For([&] { return hung->Parent() == nullptr; }));
    ASSERT_TRUE(
        session.Wait_For([&] { return Near(hung_copy->fields.position, hung->fields.position); }));
}

} // namespace
