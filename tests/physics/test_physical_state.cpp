// The physical entity's state as it leaves the machine: the state message (40) packed, parsed
// and applied, refused from anyone but the owner, and the saved-game state written and read
// back, with short and damaged records failing the load.
#include "physics_fixture.h"

#include "entity/entity_replication.h"
#include "kernel/message.h"
#include "platform/net_packet.h"
#include "platform/net_transport.h"

#include <cstring>
#include <limits>

using namespace physfix;

namespace {

constexpr uint32_t OWNER = 2;   // the player that owns the copies
constexpr uint32_t HOSTILE = 3; // a player that owns none of them

// A body that notes what its messages answered.
class Recording_Body : public Probe_Body {
  public:
    using Probe_Body::Probe_Body;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        last_answer = Probe_Body::Message(code, sender, target, payload);
        ++received;
        return last_answer;
    }
    int received = 0;
    bool last_answer = false;
};

class PhysicalState : public Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        saved_hooks = Network_Game_Hooks();
        saved_replication = Replication_Services();
        Install_Entity_Replication();
    }
    void TearDown() override {
        Physics_Test::TearDown();
        Network_Game_Hooks() = saved_hooks;
        Replication_Services() = saved_replication;
    }
    Recording_Body* Body(const char* name, Vector3D at) {
        return new Recording_Body(name, world.get(), &at);
    }
    // A copy of another player's body: replicated, not owned here.
    Recording_Body* Remote(Vector3D at = Vector3D(0, 0, 5), const char* name = "remote") {
        Recording_Body* e = Body(name, at);
        e->fields.flags = (e->fields.flags | ENTITY_REPLICATED) & ~ENTITY_OWNED_HERE;
        e->owner_player = OWNER;
        return e;
    }
    // The body's own state as a message.
    Physics_State_Message Own_State(Dynamic_Entity_class& e) {
        Physics_State_Message m;
        m.position = e.fields.position;
        Matrix3D turn = e.fields.orientation;
        turn.To_Euler(m.angles.x, m.angles.y, m.angles.z);
        m.location = e.Location_Id();
        m.velocity = e.Velocity();
        m.angular_velocity = e.Angular_Velocity();
        m.hit_points = e.Model()->Body_Desc()->current_hit_points;
        return m;
    }
    // The state as the transport receives it from `player` (sender and target: the body's id
    // unless given); true when it reached the body and the body took it.
    bool Deliver(Recording_Body& e, const Physics_State_Message& m, uint32_t sender = 0,
                 uint32_t player = OWNER, uint32_t target = 0) {
        if (!net)
            net = new CDirectPlay; // registered with the kernel, which deletes it
        uint8_t buffer[MESSAGE_BUFFER_SIZE];
        EXPECT_GT(Pack_Physics_State(m, buffer, sizeof buffer), 0u);
        const std::vector<uint8_t> packet =
            Build_Packet(sender ? sender : e.Id(), target ? target : e.Id(), buffer);
        EXPECT_FALSE(packet.empty());
        const int before = e.received;
        net->Dispatch(player, packet.data(), packet.size());
        return e.received > before && e.last_answer;
    }

    CDirectPlay* net = nullptr;
    Net_Game_Hooks saved_hooks;
    Entity_Replication_Services saved_replication;
};

TEST_F(PhysicalState, MessageLayoutRoundTrip) {
    Physics_State_Message m;
    m.position = Vector3D(1.5f, -2, 3);
    m.angles = Vector3D(0.1f, 0.2f, 0.3f);
    m.location = 0x01020304;
    m.velocity = Vector3D(4, 5, 6);
    m.angular_velocity = Vector3D(-7, 8, -9);
    m.sleeping = 1;
    m.hit_points = -25;
    uint8_t buffer[MESSAGE_BUFFER_SIZE];
    const uint32_t length = Pack_Physics_State(m, buffer, sizeof buffer);
    // "bvvdvvbd" after the length word: 1 + 12 + 12 + 4 + 12 + 12 + 1 + 4 bytes.
    ASSERT_EQ(length, 4u + 58u);
    EXPECT_EQ(buffer[4], 40);
    uint32_t location;
    std::memcpy(&location, buffer + 4 + 1 + 24, 4);
    EXPECT_EQ(location, 0x01020304u);
    Physics_State_Message back;
    ASSERT_TRUE(Parse_Physics_State(buffer, length, back));
    EXPECT_EQ(back.position, m.position);
    EXPECT_EQ(back.angles, m.angles);
    EXPECT_EQ(back.location, m.location);
    EXPECT_EQ(back.velocity, m.velocity);
    EXPECT_EQ(back.angular_velocity, m.angular_velocity);
    EXPECT_EQ(back.sleeping, 1);
    EXPECT_EQ(back.hit_points, -25);
}

TEST_F(PhysicalState, ParseRefusesWhatIsNotAWholeStateMessage) {
    Physics_State_Message m;
    uint8_t good[MESSAGE_BUFFER_SIZE];
    const uint32_t length = Pack_Physics_State(m, good, sizeof good);
    struct Case {
        const char* name;
        int cut;        // bytes removed from the end (the length word follows)
        int at = -1;    // a byte to change
        uint8_t to = 0; // its new value
        float bad = 0;  // a value put into the position's x (0: none)
    } cases[] = {
        {"short by one", 1},
        {"only the number", int(length) - 5},
        {"another number", 0, 4, 41},
        {"not a number", 0, -1, 0, std::nanf("")},
        {"infinite", 0, -1, 0, INFINITY},
    };
    for (const Case& c : cases) {
        uint8_t b[MESSAGE_BUFFER_SIZE];
        std::memcpy(b, good, length);
        const uint32_t n = length - uint32_t(c.cut);
        std::memcpy(b, &n, 4);
        if (c.at >= 0)
            b[c.at] = c.to;
        if (c.bad != 0)
            std::memcpy(b + 5, &c.bad, 4);
        Physics_State_Message out;
        out.hit_points = 77;
        EXPECT_FALSE(Parse_Physics_State(b, n, out)) << c.name;
        EXPECT_EQ(out.hit_points, 77) << c.name << ": nothing written";
    }
    EXPECT_FALSE(Parse_Physics_State(nullptr, 0, m));
    EXPECT_EQ(Pack_Physics_State(m, good, 3), 0u);
}

TEST_F(PhysicalState, ReceivedStateMovesOrSleepsTheCopy) {
    Recording_Body* e = Remote();
    e->Physics_Flags() = 0;
    // The same state moves nothing; with the sleeping flag it puts the copy to sleep.
    Physics_State_Message m = Own_State(*e);
    e->fields.flags &= ~ENTITY_MOVED;
    EXPECT_TRUE(Deliver(*e, m));
    EXPECT_FALSE(e->fields.flags & ENTITY_MOVED);
    EXPECT_FALSE(Asleep(e));
    m.sleeping = 1;
    EXPECT_TRUE(Deliver(*e, m));
    EXPECT_TRUE(Asleep(e));
    EXPECT_FALSE(e->fields.flags & ENTITY_MOVED);

    // A new state moves it and wakes it.
    m.position = Vector3D(3, 4, 5);
    m.angles = Vector3D(0, 0, 0.5f);
    m.velocity = Vector3D(1, 0, 0);
    m.angular_velocity = Vector3D(0, 0, 2);
    m.sleeping = 0;
    EXPECT_TRUE(Deliver(*e, m));
    EXPECT_FALSE(Asleep(e));
    EXPECT_TRUE(e->fields.flags & ENTITY_MOVED);
    EXPECT_TRUE(Near(e->fields.position, m.position));
    EXPECT_TRUE(Near(e->Sphere().center, m.position)) << "placed in its space";
    EXPECT_TRUE(Near(e->Velocity(), m.velocity));
    EXPECT_TRUE(Near(e->Angular_Velocity(), m.angular_velocity));
    const Matrix3D turn = Matrix3D::Rotation_Z(0.5f);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(e->fields.orientation.Row(i), turn.Row(i)));
    // A moved state with the sleeping flag lands asleep.
    m.position = Vector3D(6, 4, 5);
    m.sleeping = 1;
    EXPECT_TRUE(Deliver(*e, m));
    EXPECT_TRUE(Asleep(e));
    EXPECT_TRUE(Near(e->fields.position, m.position));
    delete e;
}

TEST_F(PhysicalState, ReceivedHitPointsBelowTheLocalOnesDamage) {
    struct Case {
        int32_t received, after;
    } cases[] = {
        {400, 400},
        {600, 500}, // higher changes nothing
        {500, 500},
        {INT32_MIN, 500 - INT32_MAX}, // the loss is bounded: no overflow
    };
    for (const Case& c : cases) {
        Recording_Body* e = Remote();
        Physics_State_Message m = Own_State(*e);
        m.hit_points = c.received;
        EXPECT_TRUE(Deliver(*e, m));
        EXPECT_EQ(e->Model()->Body_Desc()->current_hit_points, c.after) << c.received;
        delete e;
    }
}

// Only the owner's copy speaks for an entity: a state for an entity owned here, or one that
// claims another sender, changes nothing.
TEST_F(PhysicalState, StateFromAnyoneButTheOwnerChangesNothing) {
    Recording_Body* own = Body("own", Vector3D(1, 1, 1));
    Recording_Body* copy = Remote(Vector3D(2, 2, 2));
    struct Case {
        const char* name;
        Recording_Body* target;
        uint32_t sender;
    } cases[] = {
        {"owned here", own, 0},
        {"another sender", copy, copy->Id() + 1},
    };
    for (const Case& c : cases) {
        Physics_State_Message m = Own_State(*c.target);
        const Vector3D before = c.target->fields.position;
        m.position = Vector3D(50, 50, 50);
        m.hit_points = 1;
        EXPECT_FALSE(Deliver(*c.target, m, c.sender)) << c.name;
        EXPECT_TRUE(Near(c.target->fields.position, before)) << c.name;
        EXPECT_EQ(c.target->Model()->Body_Desc()->current_hit_points, 500) << c.name;
    }
    delete own;
    delete copy;
}

// A state that the transport does not deliver from the body's owner moves no body: from a
// player that owns nothing of it, for a body owned here, posted here by no player at all, for
// a body that is not replicated, or naming another sender or every object as its target.
TEST_F(PhysicalState, HostileStatesChangeNoBody) {
    Recording_Body* copy = Remote(Vector3D(2, 2, 2), "copy");
    Recording_Body* other_copy = Remote(Vector3D(3, 3, 3), "other copy");
    Recording_Body* hostile_own = Remote(Vector3D(4, 4, 4), "hostile's own");
    hostile_own->owner_player = HOSTILE;
    Recording_Body* own = Body("own", Vector3D(1, 1, 1));
    own->fields.flags |= ENTITY_REPLICATED | ENTITY_OWNED_HERE;
    Recording_Body* plain = Body("plain", Vector3D(5, 5, 5));
    Recording_Body* bodies[] = {copy, other_copy, hostile_own, own, plain};
    struct Case {
        const char* name;
        Recording_Body* target;
        uint32_t player;                  // 0: posted here, not by the transport
        Recording_Body* sender = nullptr; // null: the target
        uint32_t to = 0;                  // the message's target: 0 the body's id
    } cases[] = {
        {"a player that owns nothing of it", copy, HOSTILE},
        {"posted here by no player", copy, 0},
        {"the owner, to a body owned here", own, OWNER},
        {"another player, to a body owned here", own, HOSTILE},
        {"posted here, for a body owned here", own, 0},
        {"the owner, for a body that is not replicated", plain, OWNER},
        {"the owner, under another of its copies", copy, OWNER, other_copy},
        {"a player's own body, to every object", copy, HOSTILE, hostile_own, MESSAGE_TO_ALL},
    };
    for (const Case& c : cases) {
        Physics_State_Message m = Own_State(*c.target);
        m.position = Vector3D(50, 50, 50);
        m.velocity = Vector3D(9, 9, 9);
        m.sleeping = 1;
        m.hit_points = 1;
        const uint32_t sender = c.sender ? c.sender->Id() : c.target->Id();
        if (c.player) {
            Deliver(*c.target, m, sender, c.player, c.to);
        } else {
            uint8_t buffer[MESSAGE_BUFFER_SIZE] = {};
            ASSERT_GT(Pack_Physics_State(m, buffer, sizeof buffer), 0u);
            kernel->Message(NET_RECEIVED_CODE, sender, c.to ? c.to : c.target->Id(), buffer);
        }
        for (Recording_Body* b : bodies) {
            SCOPED_TRACE(std::string(c.name) + ", body " + b->Name().Text());
            EXPECT_FALSE(b->received && b->last_answer);
            EXPECT_FALSE(Near(b->fields.position, m.position));
            EXPECT_EQ(b->Velocity(), Vector3D());
            EXPECT_FALSE(Asleep(b));
            EXPECT_EQ(b->Model()->Body_Desc()->current_hit_points, 500);
        }
    }
    // The owner's own state, delivered by the transport, is taken.
    Physics_State_Message m = Own_State(*copy);
    m.position = Vector3D(50, 50, 50);
    EXPECT_TRUE(Deliver(*copy, m));
    EXPECT_TRUE(Near(copy->fields.position, m.position));
    for (Recording_Body* b : bodies)
        delete b;
}

TEST_F(PhysicalState, SendStateOnlyInANetworkSession) {
    Probe_Body* e = Crate("sender", Vector3D(1, 2, 3));
    e->Velocity() = Vector3D(0, 0, -1);
    e->SendState(false);
    EXPECT_TRUE(sent.empty());
    Settings().Multiplayer = 1;
    e->SendState(false);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 0xC0000002u);
    Physics_State_Message m;
    ASSERT_TRUE(Parse_Physics_State(sent[0].payload.data(), uint32_t(sent[0].payload.size()), m));
    EXPECT_TRUE(Near(m.position, Vector3D(1, 2, 3)));
    EXPECT_TRUE(Near(m.velocity, Vector3D(0, 0, -1)));
    EXPECT_EQ(m.sleeping, 0);
    EXPECT_EQ(m.hit_points, 500);
    delete e;
}

// ---- the saved state ----

Model_Entity_class* saved_launcher = nullptr;

class SavedState : public Physics_Test {
  protected:
    void SetUp() override {
        Physics_Test::SetUp();
        Dynamic_Services().save_ids.save_id_of = [](Model_Entity_class* e) {
            return e == saved_launcher ? 42u : 0u;
        };
        Dynamic_Services().save_ids.entity_of = [](uint32_t id) {
            return id == 42 ? saved_launcher : nullptr;
        };
    }
    std::vector<uint8_t> Save(const Dynamic_Entity_class& e) {
        Physics_Save_Writer out;
        e.Save_Physical_State(out);
        return out.Bytes();
    }
};

TEST_F(SavedState, RoundTripGivesEqualFieldsAndTheSameBytes) {
    Probe_Body* launcher = Crate("launcher");
    saved_launcher = launcher;
    Probe_Body* e = Crate("thrown");
    e->Physics_Level() = 2;
    e->Physics_Flags() = 0x20114;
    e->Velocity() = Vector3D(1, -2, 3.5f);
    e->Angular_Velocity() = Vector3D(0.25f, 0, -4);
    e->transform_history = new TransformHistory;
    e->transform_history->accumulated_time = 0.75f;
    e->transform_history->snapshot_time = 0.5f;
    e->transform_history->position_a = Vector3D(1, 2, 3);
    e->transform_history->orientation_a = Matrix3D::Rotation_Z(0.3f);
    e->transform_history->position_b = Vector3D(4, 5, 6);
    e->transform_history->orientation_b = Matrix3D::Rotation_X(0.7f);
    e->Set_Launcher(launcher);
    e->forward_speed = 12.5f;
    e->water_level = 1.25f;
    e->immersion = 3;
    const std::vector<uint8_t> bytes = Save(*e);
    // u8, u32, 2 x 12, u32 flag, history 2 x 4 + 2 x (12 + 36), id, 3 x 4 + u8 ... the end 150.
    EXPECT_EQ(bytes.size(), 1u + 4 + 24 + 4 + 8 + 96 + 4 + 8 + 1 + 1);
    EXPECT_EQ(bytes.back(), 150);

    Probe_Body* loaded = Crate("loaded");
    Physics_Save_Reader in(bytes.data(), bytes.size());
    ASSERT_TRUE(loaded->Load_Physical_State(in));
    EXPECT_EQ(in.Position(), bytes.size());
    EXPECT_EQ(loaded->Physics_Level(), 2);
    EXPECT_EQ(loaded->Physics_Flags(), 0x20114u);
    EXPECT_EQ(loaded->Velocity(), e->Velocity());
    EXPECT_EQ(loaded->Angular_Velocity(), e->Angular_Velocity());
    ASSERT_NE(loaded->transform_history, nullptr);
    EXPECT_EQ(loaded->transform_history->accumulated_time, 0.75f);
    EXPECT_EQ(loaded->transform_history->snapshot_time, 0.5f);
    EXPECT_EQ(loaded->transform_history->position_a, e->transform_history->position_a);
    EXPECT_TRUE(loaded->transform_history->orientation_a == e->transform_history->orientation_a);
    EXPECT_EQ(loaded->transform_history->position_b, e->transform_history->position_b);
    EXPECT_TRUE(loaded->transform_history->orientation_b == e->transform_history->orientation_b);
    EXPECT_EQ(loaded->launcher, launcher) << "the save id resolved";
    EXPECT_EQ(loaded->forward_speed, 12.5f);
    EXPECT_EQ(loaded->water_level, 1.25f);
    EXPECT_EQ(loaded->immersion, 3);
    EXPECT_EQ(Save(*loaded), bytes) << "saving again gives the same bytes";

    // Without a history: the flag word is 0 and nothing of it follows.
    Probe_Body* plain = Crate("plain");
    const std::vector<uint8_t> short_bytes = Save(*plain);
    EXPECT_EQ(short_bytes.size(), bytes.size() - 104);
    Physics_Save_Reader again(short_bytes.data(), short_bytes.size());
    Probe_Body* fresh = Crate("fresh");
    ASSERT_TRUE(fresh->Load_Physical_State(again));
    EXPECT_EQ(fresh->transform_history, nullptr);
    EXPECT_EQ(fresh->launcher, nullptr);
    EXPECT_EQ(Save(*fresh), short_bytes);

    // The launcher is watched: when it dies, the body forgets it.
    delete launcher;
    saved_launcher = nullptr;
    EXPECT_EQ(loaded->launcher, nullptr);
    EXPECT_EQ(e->launcher, nullptr);
    delete e;
    delete loaded;
    delete plain;
    delete fresh;
}

TEST_F(SavedState, LoadClearsTheSettlingMarkOfAFlaggedBody) {
    Probe_Body* e = Crate();
    const std::vector<uint8_t> bytes = Save(*e);
    auto* body = static_cast<CPhysicalBodyDesc*>(e->Model()->GetBodyDesc());
    for (uint32_t flags : {0u, 0x2u}) {
        body->physics_state_flags = flags;
        e->fields.flags |= ENTITY_SETTLING;
        Physics_Save_Reader in(bytes.data(), bytes.size());
        ASSERT_TRUE(e->Load_Physical_State(in));
        EXPECT_EQ((e->fields.flags & ENTITY_SETTLING) != 0, flags == 0) << flags;
    }
    delete e;
}

// Every cut of the record, a wrong end mark and a level no step knows fail the load and leave
// the body as it was.
TEST_F(SavedState, ShortAndDamagedRecordsFailTheLoad) {
    Probe_Body* source = Crate("source");
    source->transform_history = new TransformHistory;
    source->Velocity() = Vector3D(9, 9, 9);
    const std::vector<uint8_t> bytes = Save(*source);
    Probe_Body* e = Crate("target");
    const std::vector<uint8_t> before = Save(*e);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Physics_Save_Reader in(bytes.data(), cut);
        EXPECT_FALSE(e->Load_Physical_State(in)) << cut;
    }
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"end mark", bytes.size() - 1, 0x95},
        {"level 0", 0, 0},
        {"level 9", 0, 9},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged = bytes;
        damaged[c.at] = c.value;
        Physics_Save_Reader in(damaged.data(), damaged.size());
        EXPECT_FALSE(e->Load_Physical_State(in)) << c.name;
    }
    EXPECT_EQ(Save(*e), before) << "a failed load changes nothing";
    EXPECT_EQ(e->transform_history, nullptr);
    delete source;
    delete e;
}

// Found by fuzzing saved games: every float of the record (velocities, the transform history,
// the forward speed, the water level) that is not a number fails the load and leaves the body as
// it was, so that no NaN reaches the first step after the load (the immersion byte is made from
// the water level). Velocities that are numbers load within the velocity guard's limits.
TEST_F(SavedState, FloatsThatAreNotNumbersFailTheLoad) {
    Probe_Body* source = Crate("source");
    source->transform_history = new TransformHistory;
    source->water_level = 2.0f;
    const std::vector<uint8_t> bytes = Save(*source);
    // u8 level, u32 flags, then the floats up to the history's end; launcher id, two floats.
    std::vector<size_t> floats;
    for (size_t at = 5; at < 29; at += 4)
        floats.push_back(at);
    for (size_t at = 33; at < 137; at += 4)
        floats.push_back(at);
    floats.push_back(141); // forward speed
    floats.push_back(145); // water level
    ASSERT_EQ(bytes.size(), 151u);
    Probe_Body* e = Crate("target");
    const std::vector<uint8_t> before = Save(*e);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        for (size_t at : floats) {
            std::vector<uint8_t> damaged = bytes;
            std::memcpy(damaged.data() + at, &bad, 4);
            Physics_Save_Reader in(damaged.data(), damaged.size());
            EXPECT_FALSE(e->Load_Physical_State(in)) << "float at " << at << " = " << bad;
        }
    }
    EXPECT_EQ(Save(*e), before) << "a refused load changes nothing";
    Physics_Save_Reader good(bytes.data(), bytes.size());
    EXPECT_TRUE(e->Load_Physical_State(good)) << "the record itself loads";
    EXPECT_EQ(e->water_level, 2.0f);
    // Numbers beyond what a step leaves are limited as the velocity guard limits them: a speed
    // of 1.7e38 (which a mover's length of it would overflow) loads as 500 along its direction.
    std::vector<uint8_t> fast = bytes;
    const float huge = -1.7e38f, spin = 90.0f;
    std::memcpy(fast.data() + 13, &huge, 4); // velocity z
    std::memcpy(fast.data() + 17, &spin, 4); // angular velocity x
    Physics_Save_Reader in(fast.data(), fast.size());
    ASSERT_TRUE(e->Load_Physical_State(in));
    EXPECT_EQ(e->Velocity(), Vector3D(0, 0, -500));
    EXPECT_EQ(e->Angular_Velocity(), Vector3D(40, 0, 0));
    delete source;
    delete e;
}

} // namespace
