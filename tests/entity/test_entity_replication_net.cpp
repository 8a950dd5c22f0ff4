// Two players over loopback, each a kernel with its own transport in this one process and
// thread: the host's entity is announced to the joining player, moves, changes hands, moves
// under its new owner and ends, and both machines hold the same state after every step. Waits
// end when the awaited state is reached; their limits are bounds against a hang.
#include "replication_fixture.h"

#include "sys/net/net_session.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace repfix;

namespace {

constexpr int WAIT_LIMIT_MS = 10000;

CModel* crate_model = nullptr;

// The factory of the copies: a model entity of the crate.
ExecuteObject* Make_Crate(const Replicated_Entity_Info& info) {
    const Vector3D at = info.position;
    const Matrix3D turn = info.orientation;
    return new Model_Entity_class(info.model_file.c_str(), info.name.c_str(), info.space,
                                  info.kernel_flags, &at, &turn, crate_model, 10, info.skin);
}

struct Player {
    Base_server* kernel = nullptr;
    CDirectPlay* net = nullptr;

    explicit Player(const char* name) {
        Set_Current_Kernel(nullptr);
        kernel = new Base_server(name);
        Set_Current_Kernel(kernel);
        net = new CDirectPlay;
        Set_Current_Kernel(nullptr);
    }
    ~Player() {
        Set_Current_Kernel(kernel);
        delete kernel;
        Set_Current_Kernel(nullptr);
    }
    void Step() {
        In([&] { kernel->Execute(0.01f); });
    }
    void In(const std::function<void()>& f) {
        Set_Current_Kernel(kernel);
        f();
        Set_Current_Kernel(nullptr);
    }
    Model_Entity_class* Find(uint32_t id) const {
        Model_Entity_class* e = Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(id));
        return e && !e->Has_Flags(EXEC_DELETED) ? e : nullptr;
    }
};

class ReplicationNet : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        saved_hooks = Network_Game_Hooks();
        saved_services = Replication_Services();
        saved_entity_services = Entity_Services();
        world = std::make_unique<World_Space_class>("world", nullptr);
        model = Make_Hull_Model();
        crate_model = model.get();
        Install_Entity_Replication();
        Replication_Services().make_entity = Make_Crate;
        GameSettings& s = Settings();
        s.IPAddress.Assign_Text("127.0.0.1");
        s.Session.Assign_Text("Replication");
        s.Connection.Assign_Text("");
        s.World.Assign_Text("loc");
        Network_Connection_Type = 0;
    }
    void TearDown() override {
        players.clear();
        world.reset();
        crate_model = nullptr;
        model.reset();
        Network_Game_Hooks() = saved_hooks;
        Replication_Services() = saved_services;
        Entity_Services() = saved_entity_services;
        Settings().Multiplayer = 0;
    }
    static uint16_t Free_Port() {
        sys::Net_Session probe;
        return probe.Host("127.0.0.1", 0, "probe", "p", {}) ? probe.Port() : 0;
    }
    Player& Add(const char* name) {
        players.push_back(std::make_unique<Player>(name));
        return *players.back();
    }
    void Step_All(const Player* except = nullptr) {
        for (auto& p : players)
            if (p.get() != except)
                p->Step();
    }
    bool Wait_For(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_LIMIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Step_All();
            std::this_thread::yield();
        }
        return true;
    }
    void Connect(Player& p, bool host) {
        Settings().Host = host ? 1 : 0;
        Settings().PlayerName.Assign_Text(host ? "Hoster" : "Joiner");
        p.net->Set_Wait_Pump([this, &p] { Step_All(&p); });
        p.In([&] { p.net->Connect(0); });
    }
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

    std::unique_ptr<World_Space_class> world;
    std::unique_ptr<CModel> model;
    std::vector<std::unique_ptr<Player>> players;
    Net_Game_Hooks saved_hooks;
    Entity_Replication_Services saved_services;
    Model_Entity_Services saved_entity_services;
};

TEST_F(ReplicationNet, CreateMoveReownAndDestroyEndEqual) {
    Player& host = Add("Host kernel");
    for (int attempt = 0; attempt < 5 && !host.net->Connected(); ++attempt) {
        Settings().IPPort = Free_Port();
        Connect(host, true);
    }
    ASSERT_TRUE(host.net->Connected());
    const uint32_t host_player = host.net->Own_Player();

    // The host's crate, replicated and owned there.
    Model_Entity_class* crate = nullptr;
    host.In([&] {
        const Vector3D at(1, 2, 3);
        const Matrix3D turn = Matrix3D::From_Euler(0, 0.3f, 0);
        crate = new Model_Entity_class(crate_model->name.Text(), "crate 1", world.get(), 0, &at,
                                       &turn, crate_model, 10, 0);
        crate->fields.flags |= ENTITY_REPLICATED;
    });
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
