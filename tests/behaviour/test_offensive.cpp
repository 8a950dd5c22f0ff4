// The attacking state on stand-in bodies: the line-of-fire cone with shields and walls, the
// state's probability, targets spread by the fewest attackers of the own type, the weapon class
// choice, lost targets, the reserved spots, the attack ring, OpaOpaOpa's walk to the last hit,
// the reactions that ask for an attack, and the saved block.
#include "behaviour_fixture.h"

#include "behaviour/offensive.h"
#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct Npc : Stand_In_Npc {
    explicit Npc(int type = NPC_TYPE_BANDIT) : Stand_In_Npc(type) {
        body.values.values[HV_STATE_ATTACK] = 100;
        body.values.values[HV_ACCURACY] = 100;
    }
    Offensive& State() { return *static_cast<Offensive*>(b.Part(PART_OFFENSIVE)); }
    // An unconditional attack on the entity, switched at once.
    void Attack(Model_Entity_class* target) { ASSERT_TRUE(Switch_Now(STATE_ATTACKING, target)); }
    // Back to neutral at once.
    void Calm() { Switch_Now(STATE_NEUTRAL); }
};

// Gives each request as its state number and reason, such as "2 Was damaged by him/her". The tests
// count on a call also using up what it returned, as a later call expects only newer requests.
// State -1 applies no filter.
std::string Filed(NpcBehaviour& b, int state = -1) {
    return Filed_Requests(b, state);
}

class Offensive_Test : public ::testing::Test {
  protected:
    // The setting is saved before a test can change it, and the shared spots, hit and switch are
    // cleared so that nothing left by an earlier test counts here.
    void SetUp() override {
        saved_obstacles = Settings().UseLineOfFireObstacles;
        Random_Seed(99);
        Clear_Reserved_Spots();
        Recorded_Player_Hit() = {};
        Opa_Opa_Opa() = 0;
    }
    void TearDown() override {
        // Runs also when an ASSERT has left the test early, so a changed setting cannot reach the
        // next test.
        Settings().UseLineOfFireObstacles = saved_obstacles;
        Clear_Reserved_Spots();
        Recorded_Player_Hit() = {};
        Opa_Opa_Opa() = 0;
    }
    uint8_t saved_obstacles = 0;
};

TEST(Line_Of_Fire, ShieldsWallsConeAndRange) {
    // A friend is a body that must not be hit, a foe is one that can cover those behind it. The
    // shooter stands at the origin and aims along x.
    const auto friend_at = [](float x, float y) {
        Fire_Line_Body b;
        b.position = Vector3D(x, y, 0);
        b.half_width = 0.3f;
        b.victim = true;
        return b;
    };
    const auto foe_at = [](float x, float half_width) {
        Fire_Line_Body b;
        b.position = Vector3D(x, 0, 0);
        b.half_width = half_width;
        b.shield = true;
        return b;
    };
    // The cosine is squared, as is the range of 30 passed below. In the cone, a friend at (10,
    // 0.5) is about 2.9 degrees off the axis and one at (10, 3) about 16.7.
    const float cone = std::cos(0.1f) * std::cos(0.1f); // about 5.7 degrees
    const struct {
        const char* name;
        std::vector<Fire_Line_Body> bodies;
        bool walls;
        bool clear;
    } cases[] = {
        {"nobody", {}, false, true},
        {"a friend in the cone", {friend_at(10, 0.5f)}, false, false},
        {"a friend beside the cone", {friend_at(10, 3)}, false, true},
        {"a friend beyond the range", {friend_at(31, 0)}, false, true},
        {"a friend behind the shooter", {friend_at(-5, 0)}, false, true},
        {"a friend behind a wide foe", {foe_at(5, 1.0f), friend_at(10, 0.2f)}, false, true},
        {"a friend before the foe", {foe_at(5, 1.0f), friend_at(3, 0)}, false, false},
        {"a foe too thin to shield", {foe_at(5, 0.1f), friend_at(10, 0)}, false, false},
        {"a friend behind a wall", {friend_at(10, 0)}, true, true},
    };
    for (const auto& c : cases) {
        // Returning false means that the body cannot be reached, so a friend behind the wall does
        // not block the shot. Rows without walls pass a null function instead, and the test has to
        // do without it.
        const std::function<bool(const Fire_Line_Body&)> walls = [](const Fire_Line_Body&) {
            return false;
        };
        EXPECT_EQ(Test_Line_Of_Fire(c.bodies, Vector3D(0, 0, 0), Vector3D(1, 0, 0), 30 * 30, cone,
                                    5.0f, c.walls ? walls : nullptr),
                  c.clear)
            << c.name;
    }
}

TEST_F(Offensive_Test, ProbabilityFallsWithRecentPanicAndFright) {
    Npc n;
    EXPECT_FLOAT_EQ(n.State().Probability(STATE_ATTACKING, nullptr, nullptr), 1.0f);
    EXPECT_FLOAT_EQ(n.State().Probability(STATE_PANICKED, nullptr, nullptr), 0.0f);
    n.b.history.Push(STATE_FRIGHTENED);
    n.b.history.Tick(6.0f);
    // The share is read back from the history, so the expected value follows its own way of
    // counting. It must be above zero, or the last check would merely repeat the undisturbed
    // probability of 1.
    const float share = n.b.history.TimeShare(STATE_FRIGHTENED, 60.0f);
    ASSERT_GT(share, 0.0f);
    EXPECT_NEAR(n.State().Probability(STATE_ATTACKING, nullptr, nullptr), 1.0f - 10 * share, 1e-4f);
}

TEST_F(Offensive_Test, TwoAttackersOfATypeSpreadOverTwoTargets) {
    std::map<Model_Entity_class*, std::vector<Test_Body*>> links;
    Npc a, c;
    // Both bodies write their attack links into one map, which is how one NPC can know about the
    // other's target. This works because the same id gives the same handle in every body.
    a.body.referrers = c.body.referrers = &links;
    Model_Entity_class* first = nullptr;
    Model_Entity_class* second = nullptr;
    for (Npc* n : {&a, &c}) {
        first = n->body.Add(1, Npc_At(10, NPC_TYPE_COP));
        second = n->body.Add(2, Npc_At(11, NPC_TYPE_COP));
        n->b.seen = {first, second};
        n->b.visible_count = 2;
        // Both NPCs are sent at the first target and offered the second. The first attacker keeps
        // its target; the next finds one bandit already on it and none on the other, and changes
        // over.
        n->Attack(first);
        n->b.AddAttackTarget(second);
        n->b.Execute(0.1f);
    }
    EXPECT_EQ(a.State().Attack_Target(), first);
    EXPECT_EQ(c.State().Attack_Target(), second);
    EXPECT_EQ(links[first].size(), 1u);
    EXPECT_EQ(links[second].size(), 1u);
    // A target three times as far is no candidate, however many fight the near one.
    Npc d;
    d.body.referrers = &links;
    Model_Entity_class* near = d.body.Add(1, Npc_At(10, NPC_TYPE_COP));
    d.body.Add(3, Npc_At(30, NPC_TYPE_COP));
    // The near target already has one attacker and the far one has none, yet 30 units against 10
    // rules the far one out, even though the attack was requested on it.
    d.b.seen = {near, d.body.Handle(3)};
    d.b.visible_count = 2;
    d.Attack(d.body.Handle(3));
    d.b.AddAttackTarget(near);
    d.b.Execute(0.1f);
    EXPECT_EQ(d.State().Attack_Target(), near);
    // Leaving the state drops the link.
    d.Calm();
    // The near target has the same handle as the first one above, so the link that remains is the
    // first attacker's.
    EXPECT_EQ(links[near].size(), 1u);
    EXPECT_EQ(d.State().Attack_Target(), nullptr);
}

TEST_F(Offensive_Test, WeaponClassByEffectivenessAndPanicWithoutWeapons) {
    const struct {
        // Bit 0 stands for the light class, bit 1 for the heavy one. With both, the higher effect
        // wins: 0.2 against 0.5 draws the rifle, 0.6 against 0.5 the pistol. With only one class
        // its effect of 0 does not matter.
        int mask;
        float light, heavy;
        const char* drawn; // the weapon name asked for, "" none
        const char* filed;
    } cases[] = {
        {0x1, 0, 0, "Pistol", ""},
        {0x3, 0.2f, 0.5f, "Rifle", ""},
        {0x3, 0.6f, 0.5f, "Pistol", ""},
        {0x0, 0, 0, "", "0 Got no weapons left for attack"},
    };
    for (const auto& c : cases) {
        Npc n;
        n.body.weapon_mask = c.mask;
        n.body.light_effect = c.light;
        n.body.heavy_effect = c.heavy;
        n.body.by_class[0] = {"Pistol"};
        n.body.by_class[1] = {"Rifle"};
        Model_Entity_class* target = n.body.Add(1, Npc_At(10, NPC_TYPE_COP));
        n.b.seen = {target};
        n.b.visible_count = 1;
        n.Attack(target);
        // Drops what the switch into the state may have asked for, so that only the choice made in
        // Execute is read.
        n.body.full_actions.clear();
        n.b.Execute(0.1f);
        std::string drawn;
        for (const HumanActionRequest& r : n.body.full_actions)
            if (r.type == ACTION_DRAW_WEAPON)
                drawn = r.name;
        EXPECT_EQ(drawn, c.drawn) << c.mask;
        EXPECT_EQ(Filed(n.b), c.filed) << c.mask;
    }
}

TEST_F(Offensive_Test, ALostTargetIsForgottenByDistanceAndTime) {
    const struct {
        float distance;
        float after; // seconds out of sight
        bool kept;
    } cases[] = {
        {50, 4, true},    // within the grace
        {50, 11, false},  // grace over, less than 100 units away
        {150, 11, true},  // far: kept until 30 s
        {150, 31, false}, // then forgotten
    };
    for (const auto& c : cases) {
        Npc n;
        Model_Entity_class* target = n.body.Add(1, Player_At(c.distance));
        n.b.seen = {target};
        n.b.visible_count = 1;
        n.Attack(target);
        n.b.Execute(0.1f);
        // The target must first be recorded as visible; only then can it move to the lost ones
        // when it disappears.
        ASSERT_EQ(n.State().Visible().size(), 1u);
        n.b.seen.clear();
        n.b.visible_count = 0;
        // Both sources of sight are cut: the seen list is empty, and the body reports the entity
        // as hidden when asked about it directly.
        n.body.hidden[target] = 1;
        // Half-second steps add up exactly in a float, so 11 s is 22 calls and 31 s is 62.
        for (float t = 0; t < c.after; t += 0.5f)
            n.b.Execute(0.5f);
        EXPECT_EQ(n.State().Lost().size(), c.kept ? 1u : 0u) << c.distance << " " << c.after;
    }
}

TEST_F(Offensive_Test, OneReservedSpotPerAttackerWhileItAims) {
    Settings().UseLineOfFireObstacles = 1;
    Npc a, c;
    for (Npc* n : {&a, &c}) {
        Model_Entity_class* t = n->body.Add(1, Player_At(10));
        n->b.seen = {t};
        n->b.visible_count = 1;
        n->Attack(t);
        n->b.ReactToSeen(0.1f); // the line of fire: no weapon in hand, nothing to check
        n->b.Execute(0.1f);
        n->b.Execute(0.1f);
    }
    ASSERT_EQ(Reserved_Spots().size(), 2u);
    // Spots are kept in the order they were reserved, so the first belongs to the NPC that
    // attacked first.
    EXPECT_EQ(Reserved_Spots()[0]->owner, &a.b);
    EXPECT_FLOAT_EQ(Reserved_Spots()[0]->target_x, 10);
    // Leaving the attack must give up the NPC's own spot and leave the other's alone.
    a.Calm();
    ASSERT_EQ(Reserved_Spots().size(), 1u);
    EXPECT_EQ(Reserved_Spots()[0]->owner, &c.b);
    Clear_Reserved_Spots();
    EXPECT_TRUE(Reserved_Spots().empty());
    // Off: no spot at all.
    Settings().UseLineOfFireObstacles = 0;
    Npc d;
    Model_Entity_class* t = d.body.Add(1, Player_At(10));
    d.b.seen = {t};
    d.b.visible_count = 1;
    d.Attack(t);
    d.b.ReactToSeen(0.1f);
    d.b.Execute(0.1f);
    // The attack itself goes on as before; with the setting off it merely reserves no spot.
    EXPECT_EQ(d.State().Spot(), nullptr);
}

TEST_F(Offensive_Test, TheRingKeepsOrMovesTheAttacker) {
    const struct {
        const char* name;
        float distance;
        bool friend_in_line;
        bool walks;
    } cases[] = {
        {"in the ring, line clear: stands", 10, false, false},
        {"too close: walks", 2, false, true},
        {"a friend in the line: walks", 10, true, true},
    };
    for (const auto& c : cases) {
        Npc n;
        // With a weapon in hand and combinations to use, the NPC decides about its position here;
        // walk_found lets the body answer a request for a way.
        n.body.armed = true;
        n.body.has_combinations = true;
        n.body.walk_found = true;
        Model_Entity_class* t = n.body.Add(1, Npc_At(c.distance, NPC_TYPE_COP));
        // The friend is put halfway, at 5 units, and is of the attacker's own type. The distance
        // of 10 is the same as in the first row, so only the friend explains the walk.
        if (c.friend_in_line)
            n.body.Add(2, Npc_At(c.distance / 2, NPC_TYPE_BANDIT));
        n.b.seen = {t};
        n.b.visible_count = 1;
        n.Attack(t);
        n.b.Execute(0.1f);
        EXPECT_EQ(!n.body.walks.empty(), c.walks) << c.name;
        // Activity 38 is the walk to a new place, 39 is standing and attacking.
        EXPECT_EQ(n.b.activity, c.walks ? 38 : 39) << c.name;
        // The target lies on the x axis at the row's distance, so each walk's end is measured from
        // there, with a little slack for rounding.
        for (const Vector3D& w : n.body.walks) // never closer than 5 units
            EXPECT_GE((w - Vector3D(c.distance, 0, 0)).Length(), 5.0f - 1e-3f) << c.name;
    }
}

TEST_F(Offensive_Test, OpaOpaOpaSendsAttackersToTheLastHitPoint) {
    Npc n;
    n.body.walk_found = true;
    Model_Entity_class* t = n.body.Add(1, Player_At(10));
    n.b.seen = {t};
    n.b.visible_count = 1;
    // Off: a hit is not recorded.
    Record_Player_Hit(reinterpret_cast<Space_class*>(uintptr_t(0x40)), Vector3D(3, 4, 0));
    EXPECT_EQ(Recorded_Player_Hit().space, nullptr);
    Opa_Opa_Opa() = 1;
    // Recorded before the attack begins, so that the first Execute already finds the hit.
    Record_Player_Hit(reinterpret_cast<Space_class*>(uintptr_t(0x40)), Vector3D(3, 4, 0));
    n.Attack(t);
    n.b.Execute(0.1f);
    ASSERT_FALSE(n.body.walks.empty());
    // The target stands at (10, 0) and is in sight, so an end at (3, 4) can only come from the
    // recorded hit.
    EXPECT_EQ(n.body.walks.back(), Vector3D(3, 4, 0));
    EXPECT_EQ(n.b.activity, 38);
    // Arriving forgets the hit and the attacker stands.
    n.b.OnDestinationReached();
    EXPECT_EQ(Recorded_Player_Hit().space, nullptr);
    EXPECT_EQ(n.b.activity, 39);
}

TEST_F(Offensive_Test, ReactionsThatAskForAnAttack) {
    Npc cop(NPC_TYPE_COP);
    Model_Entity_class* player = cop.body.Add(1, Player_At(5));
    cop.b.OnDamagedBy(player);
    EXPECT_EQ(Filed(cop.b), "2 Was damaged by him/her");
    // A heavy blow to the car asks at once, like a lighter one.
    cop.b.OnCarDamaged(player, 0.3f);
    // The reason names the highest limit reached: 0.3 is over 25%, 0.2 only over 15%, and 0.1
    // reaches neither and files nothing.
    EXPECT_EQ(Filed(cop.b, STATE_ATTACKING), "2 Someone damaged my car (>= 25% HP)");
    EXPECT_TRUE(cop.b.deferred.empty());
    cop.b.OnCarDamaged(player, 0.2f);
    EXPECT_EQ(Filed(cop.b, STATE_ATTACKING), "2 Someone damaged my car (>= 15% HP)");
    cop.b.OnCarDamaged(player, 0.1f);
    EXPECT_EQ(Filed(cop.b, STATE_ATTACKING), "");
    Model_Entity_class* walker = cop.body.Add(2, Npc_At(3, NPC_TYPE_CIVILIAN));
    Model_Entity_class* bandit = cop.body.Add(3, Npc_At(3, NPC_TYPE_BANDIT));
    // Without a behaviour the two would not count as NPCs with a type of their own for the
    // reactions to a seen attack.
    cop.body.entities[walker].behaviour = &cop.b; // any behaviour will do
    cop.body.entities[bandit].behaviour = &cop.b;
    // (The fleeing state files its own request for the same sight: only the attack's is read.)
    cop.b.OnSawAttack(player, walker);
    EXPECT_EQ(Filed(cop.b, STATE_ATTACKING), "2 Saw player hurt a non-bandit NPC");
    // The same sight with a bandit as the victim leaves the cop unmoved, whereas a bandit who sees
    // it attacks the player.
    cop.b.OnSawAttack(player, bandit);
    EXPECT_EQ(Filed(cop.b, STATE_ATTACKING), "");
    Npc bandit_npc(NPC_TYPE_BANDIT);
    Model_Entity_class* p = bandit_npc.body.Add(1, Player_At(5));
    Model_Entity_class* fellow = bandit_npc.body.Add(3, Npc_At(3, NPC_TYPE_BANDIT));
    bandit_npc.body.entities[fellow].behaviour = &bandit_npc.b;
    bandit_npc.b.OnSawAttack(p, fellow);
    EXPECT_EQ(Filed(bandit_npc.b, STATE_ATTACKING), "2 Saw player hurt a bandit");
}

TEST_F(Offensive_Test, SavedBlockRoundTripsAndCorruptOnesFail) {
    // One visible record, no lost one, one point target that is the current target.
    std::vector<uint8_t> bytes;
    {
        FileClass f("npc", bytes);
        // One record takes 41 bytes. The visible and the point records share this layout, but the
        // same four bytes are written as the integer 1 in one and as the bits of a float in the
        // other.
        const auto record = [&](int32_t visibility_bits) {
            f.Write_Int32(0); // no entity
            for (float v : {1.0f, 2.0f, 3.0f})
                f.Write_Float(v);
            f.Write_Int32(visibility_bits);
            f.Write_Int32(7);
            for (float v : {4.0f, 5.0f, 6.0f})
                f.Write_Float(v);
            f.Write_Float(2.5f);
            f.Write_Byte('p');
        };
        f.Write_Int32(1);
        record(1);
        f.Write_Int32(0);
        f.Write_Int32(1);
        record(0x3f800000); // 1.0 s
        f.Write_Float(0.25f);
        f.Write_Float(4.0f);
        f.Write_Byte('s');
        // The index of the current target within the points; 0 picks the only one.
        f.Write_Int32(0);
        for (float v : {7.0f, 8.0f, 9.0f, 0.5f, 0.75f})
            f.Write_Float(v);
        f.Write_Byte('d');
    }
    Npc n;
    n.body.self = nullptr; // the load names the NPC by its body
    {
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        n.State().Load(in);
    }
    ASSERT_NE(n.State().Current(), nullptr);
    // The current target must be the loaded point itself and not a copy, so the addresses are
    // compared.
    EXPECT_EQ(n.State().Current(), n.State().Points()[0].get());
    EXPECT_FLOAT_EQ(n.State().Intensity(), 0.75f);
    std::vector<uint8_t> again;
    {
        FileClass out("npc", again);
        n.State().Save(out);
    }
    EXPECT_EQ(again, bytes);
    // A bad index gives no current target; a huge count and a cut block fail with a text.
    std::vector<uint8_t> bad_index = bytes;
    // Counted from the end: 1 byte for the last letter, 20 for the five floats, 4 for the index.
    // This hits its lowest byte and turns index 0 into 5, while there is one point.
    bad_index[bytes.size() - 1 - 20 - 4] = 5;
    {
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bad_index.data(), int(bad_index.size()));
        n.State().Load(in);
        EXPECT_EQ(n.State().Current(), nullptr);
    }
    std::vector<uint8_t> huge = bytes;
    // The highest byte of the first count in little-endian order: 1 becomes 0x40000001, over a
    // billion records, which has to be refused before anything is read or reserved for them.
    huge[3] = 0x40;
    for (const std::vector<uint8_t>& broken :
         {huge, std::vector<uint8_t>(bytes.begin(), bytes.end() - 6)}) {
        std::vector<uint8_t> copy = broken;
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, copy.data(), int(copy.size()));
        try {
            n.State().Load(in);
            ADD_FAILURE() << "loaded";
        } catch (const Engine_Error& e) {
            EXPECT_NE(std::strstr(e.Text(), "attacking state"), nullptr) << e.Text();
        }
    }
}

TEST_F(Offensive_Test, ThePointsSenderWithdrawsItWithMessage108) {
    // A point target of the source whose kernel id is 7, read from a saved block.
    std::vector<uint8_t> bytes;
    {
        FileClass f("npc", bytes);
        f.Write_Int32(0); // no visible record
        f.Write_Int32(0); // no lost record
        f.Write_Int32(1);
        f.Write_Int32(0); // no entity
        for (float v : {1.0f, 2.0f, 3.0f})
            f.Write_Float(v);
        f.Write_Int32(0);
        f.Write_Int32(7);
        for (float v : {4.0f, 5.0f, 6.0f})
            f.Write_Float(v);
        f.Write_Float(2.5f);
        f.Write_Byte('p');
        f.Write_Float(0.25f);
        f.Write_Float(4.0f);
        f.Write_Byte('s');
        // Index -1 means no current target, so the point is in the list but not being attacked.
        f.Write_Int32(-1);
        for (float v : {7.0f, 8.0f, 9.0f, 0.5f, 0.75f})
            f.Write_Float(v);
        f.Write_Byte('d');
    }
    Npc n;
    Model_Entity_class* source = n.body.Add(7, Player_At(20));
    Model_Entity_class* other = n.body.Add(8, Player_At(20));
    Model_Entity_class* self = n.body.self;
    n.body.self = nullptr; // the load names the NPC by its body
    {
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        n.State().Load(in);
    }
    // The own entity is put back once the load is over, before the NPC takes messages and switches
    // state.
    n.body.self = self;
    ASSERT_EQ(n.State().Points().size(), 1u);
    // Message 108 carries no data; the array only provides a valid pointer for a length of 0.
    const uint8_t none[1] = {0};
    // Only while attacking, and only from the point's own source.
    n.b.OnMessage(source, 108, none, 0);
    EXPECT_EQ(n.State().Points()[0]->id, 7);
    // Switches through DoSwitch with a request built by hand. The target is the other entity, so
    // the point is not what started the attack.
    QueuedRequest q;
    q.state = STATE_ATTACKING;
    q.target = other;
    q.unconditional = 1;
    ASSERT_TRUE(n.b.DoSwitch(q));
    n.b.OnMessage(other, 108, none, 0);
    EXPECT_EQ(n.State().Points()[0]->id, 7);
    n.b.OnMessage(source, 108, none, 0);
    // Withdrawing clears the id but keeps the record in the list, so code that goes through the
    // points has to expect an id of 0.
    EXPECT_EQ(n.State().Points()[0]->id, 0);
}

TEST_F(Offensive_Test, AnOwnerSeesItsCarDrivenAway) {
    // The owner stands at the origin; its car stood at (10, 0) when the player got in and is
    // now at `now`.
    const struct {
        const char* name;
        // Only the way from the entry point at x = 10 counts: 35 gives 25 units and a reaction, 25
        // gives 15 and none. The other rows keep 35 and change one condition each.
        float now;
        bool own, at_wheel, hidden;
        const char* deferred;
    } cases[] = {
        {"driven 25 away", 35, true, true, false, "2 someone is driving away in my car"},
        {"moved 15", 25, true, true, false, ""},
        {"somebody else's car", 35, false, true, false, ""},
        {"a passenger", 35, true, false, false, ""},
        {"out of sight", 35, true, true, true, ""},
    };
    for (const auto& c : cases) {
        Npc n;
        Behaviour_Target_Info car;
        car.car = true;
        car.position = Vector3D(c.now, 0, 0);
        car.has_entry_point = true;
        car.entry_point = Vector3D(10, 0, 0);
        car.car_owner = c.own ? n.body.self : nullptr;
        // The driver is named by its handle before the entity is added below, because car and
        // thief refer to each other.
        car.driver = c.at_wheel ? Test_Body::Handle(1) : nullptr;
        Model_Entity_class* car_e = n.body.Add(2, car);
        Behaviour_Target_Info thief = Player_At(c.now);
        thief.in_car = true;
        thief.car_entity = car_e;
        Model_Entity_class* p = n.body.Add(1, thief);
        if (c.hidden)
            n.body.hidden[p] = 1;
        n.b.seen = {p};
        n.b.visible_count = c.hidden ? 0 : 1;
        // ReactToSeen is called directly here, so the perceived flag is set by hand first.
        n.b.flags |= BF_PERCEIVED;
        n.b.ReactToSeen(0.1f);
        std::string deferred;
        for (const DeferredRequest& d : n.b.deferred)
            if (d.condition == 14)
                deferred += std::to_string(d.first_state) + " " + d.reason;
        EXPECT_EQ(deferred, c.deferred) << c.name;
    }
}

} // namespace
