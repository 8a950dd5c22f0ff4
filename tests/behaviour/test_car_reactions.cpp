// The reactions of an NPC sitting in a car: threats to a driver (aims, its car hit at speed or
// wrecked) file panic requests, which the in-car rules turn into annoyance with panic as the
// state asked for; the annoyed driver brakes, gets out and then panics on foot; panic in a
// car lasts 5 s; a pushed cop pursues the culprit through the car AI (a recording stand-in),
// brakes when it is near and gets out to attack; other cops join a pursuit they see.
#include "behaviour_fixture.h"

#include "behaviour/annoyed_in_car.h"
#include "behaviour/panic.h"
#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr int PLAYER = 1, OTHER = 2, CAR = 9, OTHER_CAR = 10;

bool Filed(const NpcBehaviour& b, const std::string& reason) {
    return std::any_of(b.queue.begin(), b.queue.end(),
                       [&](const QueuedRequest& q) { return reason == q.reason; });
}

bool Logged(const Recording_Car_AI& ai, const std::string& line) {
    return std::find(ai.log.begin(), ai.log.end(), line) != ai.log.end();
}

struct Driver {
    explicit Driver(int type, int hp = 100) : b(body, type) {
        body.hp = hp;
        body.in_car = true;
        body.car = Test_Body::Handle(CAR);
        Behaviour_Target_Info car;
        car.car = true;
        body.Add(CAR, car);
        body.car_ai.mode = 0; // driving
        body.values.values[HV_STATE_WARNING1] = 100;
        body.values.values[HV_STATE_WARNING2] = 125; // seriously annoyed from neutral: 1.0
        b.Update(0);
        b.queue.clear();
    }
    Model_Entity_class* Player(float x, bool in_car = false) {
        Behaviour_Target_Info p = Player_At(x);
        p.in_car = p.player_car = in_car;
        return body.Add(PLAYER, p);
    }
    // Puts the driver into a state as the switch does (no request rules).
    void Switch(int state, Model_Entity_class* object) {
        QueuedRequest q;
        q.state = state;
        q.target = object;
        q.position = object ? body.Describe(object).position : Vector3D();
        q.unconditional = 1;
        b.queue.assign(1, q);
        b.Update(0.1f);
    }
    Test_Body body;
    NpcBehaviour b;
};

TEST(PanicInCar, ThreatsToADriverFilePanic) {
    const struct {
        const char* name;
        bool in_car;
        int aimer;        // 0 none, 1 the player, 2 a still NPC, 3 a walking NPC
        float car_speed2; // of its car, hit by the player
        bool wrecked;
        const char* reason; // "" none
    } rows[] = {
        {"the player aims", true, 1, 0, false, "targeted by a hostile player"},
        {"a still NPC aims", true, 2, 0, false, "targeted by an enemy"},
        {"a walking NPC aims", true, 3, 0, false, ""},
        {"the player aims at a pedestrian", false, 1, 0, false, ""},
        {"car hit at 90 km/h", true, 0, 625, false, "car damaged at a high speed"},
        {"car hit standing", true, 0, 0, false, ""},
        {"car wrecked", true, 0, 0, true, "low car HP"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A badly hurt cop: its panic requests are not turned into annoyance.
        Driver d(NPC_TYPE_COP, 5);
        d.body.in_car = row.in_car;
        d.body.entities[d.body.car].car_speed2 = row.car_speed2;
        Model_Entity_class* player = d.Player(8);
        Behaviour_Target_Info npc = Npc_At(6, NPC_TYPE_BANDIT);
        npc.speed = row.aimer == 3 ? 3.0f : 0.0f;
        Model_Entity_class* other = d.body.Add(OTHER, npc);
        if (row.aimer)
            d.b.OnAimedAt(row.aimer == 1 ? player : other);
        else if (row.wrecked)
            d.b.OnCarWrecked(Vector3D(1, 0, 0), player);
        else
            d.b.OnCarHurt(Vector3D(1, 0, 0), player);
        for (const char* r : {"targeted by a hostile player", "targeted by an enemy",
                              "car damaged at a high speed", "low car HP"})
            EXPECT_EQ(Filed(d.b, r), std::string(r) == row.reason) << r;
    }
}

// Panic in a car lasts 5 s; a driver dying in panic leaves its car without the brake command,
// one dying in another state brakes it.
TEST(PanicInCar, LastsFiveSecondsAndDeathInPanicDoesNotBrake) {
    const struct {
        int state;
        bool brakes;
    } rows[] = {{STATE_PANICKED, false}, {STATE_NEUTRAL, true}};
    for (const auto& row : rows) {
        Driver d(NPC_TYPE_CIVILIAN);
        d.Switch(row.state, d.Player(5));
        ASSERT_EQ(d.b.Current(), row.state);
        d.body.car_ai.log.clear();
        d.b.OnDeath();
        EXPECT_EQ(Logged(d.body.car_ai, "command 7"), row.brakes) << row.state;
    }
    Driver d(NPC_TYPE_CIVILIAN);
    d.Switch(STATE_PANICKED, d.Player(5));
    EXPECT_FLOAT_EQ(d.b.activity_duration, 5.0f);
    for (int i = 0; i < 48; ++i)
        d.b.Update(0.1f);
    EXPECT_EQ(d.b.Current(), STATE_PANICKED);
    for (int i = 0; i < 4; ++i)
        d.b.Update(0.1f);
    EXPECT_EQ(d.b.Current(), STATE_NEUTRAL);
    EXPECT_EQ(d.b.reason, "panic period over");
}

// The player aims at a civilian driving: the panic asked for becomes slight annoyance in the
// car; the driver brakes (a standing car is left at once), gets out and then panics on foot.
TEST(AnnoyedInCar, AThreatenedDriverBrakesGetsOutAndPanics) {
    const struct {
        const char* name;
        int mode;
        bool can_leave;
        const char* log;
        int end_state;
        const char* reason;
    } rows[] = {
        {"driving", 0, true, "clear|command 7|leave car", STATE_PANICKED,
         "Deferred state after annoyed in car"},
        {"standing", CAR_MODE_STANDING, true, "clear|leave car", STATE_PANICKED,
         "Deferred state after annoyed in car"},
        {"cannot get out", CAR_MODE_PARKED, false, "clear|leave car", STATE_NEUTRAL,
         "Annoyed in car: stopped but cannot exit car"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Driver d(NPC_TYPE_CIVILIAN);
        d.body.values.values[HV_STATE_PANIC] = 100; // the panic asked for always passes
        d.body.car_ai.mode = row.mode;
        d.body.can_leave = row.can_leave;
        Model_Entity_class* player = d.Player(6);
        d.body.car_ai.log.clear();
        d.b.OnAimedAt(player);
        d.b.Update(0.1f);
        ASSERT_EQ(d.b.Current(), STATE_SLIGHTLY_ANNOYED);
        EXPECT_EQ(d.b.original_request, STATE_PANICKED);
        if (row.mode == 0) {
            EXPECT_EQ(d.b.activity, 36);
            d.b.OnCarEvent(SLOT_CAR_BRAKED);
        }
        if (row.can_leave) {
            EXPECT_EQ(d.b.activity, 37);
            d.b.OnCarEvent(SLOT_LEAVING_CAR);
            EXPECT_EQ(d.b.second_entity, d.body.car);
            d.body.in_car = false;
            d.b.OnCarEvent(SLOT_LEFT_CAR);
            EXPECT_EQ(d.b.original_request, STATE_NONE);
        }
        std::string log;
        for (const std::string& l : d.body.car_ai.log)
            log += (log.empty() ? "" : "|") + l;
        EXPECT_EQ(log, row.log);
        d.b.Update(0.1f);
        EXPECT_EQ(d.b.Current(), row.end_state);
        EXPECT_EQ(d.b.reason, row.reason);
    }
}

// A cop pushed by the player's car pursues him: the drive is planned to the point beside the
// object's car where one gets out, the cop brakes when a pedestrian object is within 20 units,
// and at once gets out to attack.
TEST(Pursuit, APushedCopPursuesBrakesAndAttacks) {
    Driver d(NPC_TYPE_COP);
    Model_Entity_class* player = d.Player(45, true);
    d.body.hidden[player] = 1;
    Behaviour_Target_Info car;
    car.car = true;
    car.driver = player;
    car.position = Vector3D(45, 0, 0);
    car.has_exit_point = true;
    car.exit_point = Vector3D(45, 7, 0);
    Model_Entity_class* player_car = d.body.Add(OTHER_CAR, car);
    d.body.entities[player].car_entity = player_car;
    d.b.OnPushed(player_car, 0.2f);
    d.body.car_ai.log.clear();
    d.b.Update(0.1f);
    d.b.Update(0.1f);
    ASSERT_EQ(d.b.Current(), STATE_SERIOUSLY_ANNOYED);
    EXPECT_EQ(d.b.object, player);
    EXPECT_EQ(d.b.activity, 40);
    EXPECT_TRUE(Logged(d.body.car_ai, "pursuit_start"));
    EXPECT_TRUE(Logged(d.body.car_ai, "command 4 to 45,7 chase -1"));
    EXPECT_EQ(d.body.pursued.back(), player_car);
    // The object gets out 15 units away: brake, get out, attack.
    d.body.entities[player].in_car = false;
    d.body.entities[player].position = Vector3D(15, 0, 0);
    d.b.Update(0.1f);
    EXPECT_EQ(d.b.activity, 41);
    EXPECT_EQ(d.body.car_ai.log.back(), "command 7");
    // The body is on foot as soon as it gets out: the car's action still starts.
    d.body.leave_gets_out = true;
    d.b.OnCarEvent(SLOT_CAR_BRAKED);
    EXPECT_EQ(d.b.activity, 42);
    EXPECT_EQ(d.body.car_ai.log.back(), "pursuit_end");
    d.body.in_car = false;
    d.b.OnCarEvent(SLOT_LEFT_CAR);
    d.b.Update(0.1f);
    EXPECT_EQ(d.b.Current(), STATE_ATTACKING);
    EXPECT_EQ(d.b.reason, "Completed pursuit");
}

// The debug layer's record of the pursuits: (owner car, target) added and removed by owner.
std::vector<std::pair<Model_Entity_class*, Model_Entity_class*>>& Overhead_Log() {
    static std::vector<std::pair<Model_Entity_class*, Model_Entity_class*>> log;
    return log;
}

struct Recording_Overhead {
    Recording_Overhead() : kept(AI_Overhead()) {
        Overhead_Log().clear();
        AI_Overhead().add_line = [](Model_Entity_class* owner, Model_Entity_class* target) {
            Overhead_Log().emplace_back(owner, target);
        };
        AI_Overhead().remove_lines = [](Model_Entity_class* owner) {
            Overhead_Log().emplace_back(owner, nullptr);
        };
    }
    ~Recording_Overhead() { AI_Overhead() = kept; }
    AI_Overhead_Hooks kept;
};

// A pursuit that sets off draws its line from the own car to the object's car (to the object
// on foot); the cop getting out, or the pursuit ending in the car, removes its car's lines.
TEST(Pursuit, TheOverheadLayerLinesFollowThePursuit) {
    enum End { GETS_OUT, OBJECT_GONE };
    for (bool object_in_car : {true, false})
        for (End end : {GETS_OUT, OBJECT_GONE}) {
            SCOPED_TRACE(std::to_string(object_in_car) + " " + std::to_string(end));
            Recording_Overhead layer;
            Driver d(NPC_TYPE_COP);
            Model_Entity_class* player = d.Player(45, object_in_car);
            Behaviour_Target_Info car;
            car.car = true;
            car.position = Vector3D(45, 0, 0);
            Model_Entity_class* player_car = d.body.Add(OTHER_CAR, car);
            if (object_in_car)
                d.body.entities[player].car_entity = player_car;
            Model_Entity_class* own = d.body.car;
            d.Switch(STATE_SERIOUSLY_ANNOYED, player);
            d.b.Update(0.1f);
            ASSERT_EQ(d.b.activity, 40);
            using Log = std::vector<std::pair<Model_Entity_class*, Model_Entity_class*>>;
            const auto added = std::make_pair(own, object_in_car ? player_car : player);
            EXPECT_EQ(Overhead_Log(), Log{added}) << "one line, when it sets off";
            d.b.Update(0.1f);
            EXPECT_EQ(Overhead_Log().size(), 1u);
            if (end == GETS_OUT) {
                d.b.OnCarEvent(SLOT_LEAVING_CAR);
            } else {
                d.b.object = nullptr;
                d.b.Update(0.1f);
                d.b.Update(0.1f);
                EXPECT_EQ(d.b.Current(), STATE_NEUTRAL);
            }
            EXPECT_EQ(Overhead_Log(), (Log{added, {own, nullptr}}));
        }
}

// The pursuit's braking rules by the object (on foot or in a car, 15 units away) and the
// setting that keeps pursuers going.
TEST(Pursuit, BrakesForANearPedestrianOrACarThatHasStopped) {
    const struct {
        const char* name;
        bool in_car, pursuit_test;
        float brakes_after; // seconds; 0 never (within 8 s)
    } rows[] = {
        {"pedestrian", false, false, 0.1f},
        {"car standing", true, false, 5.1f},
        {"pedestrian, pursuit test", false, true, 0},
    };
    const uint8_t pursuit_test = Settings().PursuitTest;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Settings().PursuitTest = row.pursuit_test;
        Driver d(NPC_TYPE_COP);
        Model_Entity_class* player = d.Player(15, row.in_car);
        d.body.hidden[player] = 1;
        d.Switch(STATE_SERIOUSLY_ANNOYED, player);
        ASSERT_EQ(d.b.activity, 40);
        float braked = 0;
        for (int i = 1; i <= 80 && !braked; ++i) {
            d.b.Update(0.1f);
            if (d.b.activity == 41)
                braked = float(i) * 0.1f;
        }
        EXPECT_NEAR(braked, row.brakes_after, 0.15f);
    }
    Settings().PursuitTest = pursuit_test;
}

// A pursued car within 30 units in the seen list: frenzy chasing; out of sight again: a new
// drive route. A cop that cannot get out gives up.
TEST(Pursuit, FrenzyChaseWhileSeenAndGivingUp) {
    Driver d(NPC_TYPE_COP);
    Model_Entity_class* player = d.Player(25, true);
    d.Switch(STATE_SERIOUSLY_ANNOYED, player);
    d.body.first_frame = true;
    d.b.Update(0.1f);
    EXPECT_TRUE(d.b.activity_flags & 0x8000000);
    EXPECT_EQ(d.body.car_ai.log.back(), "command 8");
    d.body.entities[player].position = Vector3D(60, 0, 0);
    d.b.Update(0.1f);
    EXPECT_FALSE(d.b.activity_flags & 0x8000000);
    EXPECT_EQ(d.body.car_ai.log.back(), "command 4 to 60,0 chase -1");
    d.body.can_leave = false;
    d.b.OnCarEvent(SLOT_CAR_BRAKED);
    d.b.Update(0.1f);
    EXPECT_EQ(d.b.Current(), STATE_NEUTRAL);
    EXPECT_EQ(d.b.reason, "Completed pursuit and cannot quit car");
}

// A cop in a car joins a pursuit it sees: another cop pursuing (its object), or a car marked
// pursued (its occupant); one who rides as a passenger is not seen as being in a car.
TEST(Pursuit, CopsWhoSeeAPursuitHelp) {
    for (bool by_cop : {true, false})
        for (bool passenger : {false, true}) {
            SCOPED_TRACE(std::string(by_cop ? "by cop" : "by car") +
                         (passenger ? ", passenger" : ""));
            Driver d(NPC_TYPE_COP);
            Model_Entity_class* player = d.Player(20, true);
            Behaviour_Target_Info car;
            car.car = true;
            car.chased = !by_cop;
            d.body.entities[player].car_entity = d.body.Add(OTHER_CAR, car);
            d.body.entities[player].passenger = passenger && !by_cop;
            Driver other(NPC_TYPE_COP);
            other.Switch(STATE_SERIOUSLY_ANNOYED, other.Player(20, true));
            if (by_cop) {
                Behaviour_Target_Info cop = Npc_At(10, NPC_TYPE_COP);
                cop.in_car = true;
                cop.passenger = passenger;
                cop.behaviour = &other.b;
                d.body.Add(OTHER, cop);
            }
            d.body.first_frame = true;
            d.b.Update(0.1f);
            d.b.Update(0.1f);
            if (passenger) {
                EXPECT_EQ(d.b.Current(), STATE_NEUTRAL);
                continue;
            }
            ASSERT_EQ(d.b.Current(), STATE_SERIOUSLY_ANNOYED);
            EXPECT_EQ(d.b.reason, "Helping in pursuit");
            EXPECT_EQ(d.b.object, player);
        }
}

std::vector<uint8_t> Saved(NpcBehaviour& b) {
    std::vector<uint8_t> bytes;
    FileClass f("npc", bytes);
    b.Save(f);
    return bytes;
}

// The reaction states' blocks of a cop that has pursued and of a civilian that has fled
// survive a save and load with the same bytes (the pursuit's points, the flee-from point); a
// block cut inside any of them fails the load with a text naming that state.
TEST(ReactionRecords, RoundTripAndCutBlocksNameTheState) {
    Driver cop(NPC_TYPE_COP);
    cop.Switch(STATE_SERIOUSLY_ANNOYED, cop.Player(45));
    cop.b.Update(3.0f);
    cop.b.object = nullptr; // stand-in handles cannot be named in a saved game
    cop.b.seen.clear();
    cop.b.queue.clear();
    Driver civilian(NPC_TYPE_CIVILIAN);
    civilian.body.in_car = false;
    QueuedRequest flee;
    flee.state = STATE_FLEEING;
    flee.position = Vector3D(5, 6, 0);
    flee.unconditional = 1;
    civilian.b.queue.assign(1, flee);
    civilian.b.Update(0.1f); // no route: back to neutral, the flee-from point kept
    civilian.b.Update(0.1f);
    ASSERT_EQ(civilian.b.reason, "Can't build fleeing route");
    const uint8_t flee_block[] = {0, 0, 0xa0, 0x40, 0, 0, 0xc0, 0x40, 0, 0, 0, 0, 0x0d};
    std::set<std::string> named;
    for (Driver* d : {&cop, &civilian}) {
        const std::vector<uint8_t> bytes = Saved(d->b);
        Test_Body body;
        NpcBehaviour loaded(body, d->b.GetNpcType());
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        loaded.Load(in);
        EXPECT_EQ(Saved(loaded), bytes);
        for (size_t n = 0; n < bytes.size(); ++n) {
            Test_Body cut_body;
            NpcBehaviour cut(cut_body, d->b.GetNpcType());
            FileClass f("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(n));
            try {
                cut.Load(f);
                ADD_FAILURE() << n;
            } catch (const Engine_Error& e) {
                const std::string text = e.Text();
                const size_t at = text.find("the "), end = text.find(" of '");
                if (at != std::string::npos && end != std::string::npos)
                    named.insert(text.substr(at + 4, end - at - 4));
            }
        }
        if (d == &civilian)
            EXPECT_TRUE(std::equal(std::begin(flee_block), std::end(flee_block),
                                   bytes.end() - std::ptrdiff_t(sizeof flee_block)));
    }
    for (const char* part : {"berserk state", "panic state", "panic in car state",
                             "annoyed in car state", "pursuit state", "fleeing state"})
        EXPECT_EQ(named.count(part), 1u) << part;
}

} // namespace
