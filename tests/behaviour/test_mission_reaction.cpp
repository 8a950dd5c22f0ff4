// The mission post: spots around the post, the escort that follows its entity, the triggers
// (killer, hand killer, aggressive guard), the saved block, and a stand-in mission that sets
// its NPCs through the missions' hooks in the running game's wiring.
#include "behaviour_fixture.h"
#include "people/npc_fixture.h"

#include "behaviour/behaviour_install.h"
#include "behaviour/mission_reaction.h"
#include "behaviour/npc_controller.h"
#include "core/error.h"
#include "core/file.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct Npc : Stand_In_Npc {
    explicit Npc(int type = NPC_TYPE_BANDIT) : Stand_In_Npc(type) { b.activity = 0; }
    MissionReaction& Post() {
        return *static_cast<MissionReaction*>(b.Part(PART_MISSION_REACTION));
    }
};

TEST(MissionReaction, SpotsLieAroundThePost) {
    // Spots are drawn at random; a fixed seed makes the thirty draws the same on every run.
    Random_Seed(5);
    Npc n(NPC_TYPE_CIVILIAN);
    n.body.walk_found = true;
    n.Post().Set_Post(Vector3D(40, 40, 0), 20);
    EXPECT_TRUE(n.b.mission_flags & MF_POST);
    for (int i = 0; i < 30; ++i) {
        // Activity 0 makes the next Execute choose a new spot; otherwise the walk chosen in the
        // previous round would still be under way.
        n.b.activity = 0;
        n.b.Execute(0.1f);
        ASSERT_EQ(n.b.activity, 28);
        EXPECT_FLOAT_EQ(n.b.activity_duration, 60.0f);
        const Vector3D w = n.body.walks.back();
        // The post is at (40, 40) with radius 20, so a spot such as (52, 56) is just allowed: 12
        // and 16 give a distance of 20. The small margin absorbs float rounding.
        EXPECT_LE(std::hypot(w.x - 40, w.y - 40), 20.0f + 1e-3f);
    }
    n.b.OnDestinationReached(); // idles 5 to 10 s
    EXPECT_EQ(n.b.activity, 29);
    EXPECT_GE(n.b.activity_duration, 5.0f);
    EXPECT_LE(n.b.activity_duration, 10.0f);
}

TEST(MissionReaction, TheEscortStaysNearItsEntityAndFollowsIt) {
    Npc n;
    n.body.walk_found = true;
    Model_Entity_class* boss = n.body.Add(1, Npc_At(5, NPC_TYPE_NEUTRAL));
    n.Post().Set_Escort(boss, false);
    EXPECT_EQ(n.b.mission_flags & (MF_POST | MF_POST_FOLLOWS), MF_POST | MF_POST_FOLLOWS);
    n.b.Execute(0.1f); // within 10 units: stays
    EXPECT_TRUE(n.body.walks.empty());
    // The entity jumps from 5 to 30 units away, past the limit of 10, so the next Execute has to
    // walk. The target is measured from the new position, not from where the escort was set.
    n.body.entities[boss].position = Vector3D(30, 0, 0);
    n.b.activity = 0;
    n.b.Execute(0.1f);
    ASSERT_EQ(n.body.walks.size(), 1u);
    EXPECT_LE(std::hypot(n.body.walks[0].x - 30, n.body.walks[0].y), 10.0f + 1e-3f);
    EXPECT_FLOAT_EQ(n.b.activity_duration, 10.0f);
    // A null entity ends the escort and takes the post flag with it.
    n.Post().Set_Escort(nullptr, true);
    EXPECT_FALSE(n.b.mission_flags & MF_POST);
}

TEST(MissionReaction, TriggersFireOnce) {
    const struct {
        const char* name;
        int32_t flag;
        float player_x;
        const char* reason; // "" none
    } cases[] = {
        {"killer, player near the victim", MF_VICTIM, 13, "(Mission) Killer noticed player"},
        {"killer, player far", MF_VICTIM, 20, ""},
        {"hand killer", MF_PLAYER_KILLER, 60, "(Mission) Hand killer noticed player"},
        {"aggressive guard near", MF_AGGRESSIVE_GUARD, 12,
         "(Mission) Aggressive guard noticed player"},
        {"aggressive guard far", MF_AGGRESSIVE_GUARD, 20, ""},
    };
    for (const auto& c : cases) {
        Npc n;
        Model_Entity_class* victim = n.body.Add(1, Npc_At(10, NPC_TYPE_CIVILIAN));
        // The victim stands at x = 10. A player at 13 is 3 units from it and sets the killer off,
        // one at 20 is 10 units away and does not; the hand killer reacts even at 60.
        n.body.player = n.body.Add(2, Player_At(c.player_x));
        n.b.seen = {n.body.player};
        n.b.visible_count = 1;
        n.Post().Set_Post(Vector3D(0, 0, 0), 5);
        if (c.flag == MF_VICTIM)
            n.Post().Set_Victim(victim);
        else
            n.Post().Set_Escort(victim, false), n.b.mission_flags |= c.flag;
        n.b.mission_flags |= c.flag;
        // Fifteen steps of 0.1 s without emptying the queue, so a trigger that does not disarm
        // itself shows up as 15 requests instead of 1.
        for (int i = 0; i < 15; ++i)
            n.b.Execute(0.1f);
        int fired = 0;
        // The attack is aimed differently: the killer goes for its victim, with kill_position set,
        // while the other two go for the player who was noticed.
        for (const QueuedRequest& q : n.b.queue) {
            EXPECT_EQ(q.state, STATE_ATTACKING) << c.name;
            EXPECT_STREQ(q.reason, c.reason) << c.name;
            EXPECT_TRUE(q.unconditional) << c.name;
            if (c.flag == MF_VICTIM) {
                EXPECT_EQ(q.target, victim) << c.name;
                EXPECT_TRUE(q.kill_position) << c.name;
            } else {
                EXPECT_EQ(q.target, n.body.player) << c.name;
            }
            ++fired;
        }
        // The killer and the hand killer fire once; the guard stays armed.
        const int expected = !*c.reason ? 0 : c.flag == MF_AGGRESSIVE_GUARD ? 15 : 1;
        EXPECT_EQ(fired, expected) << c.name;
    }
}

TEST(MissionReaction, SavedBlockRoundTripsAndACutOneFails) {
    std::vector<uint8_t> bytes;
    {
        // The block is 37 bytes: a float, three ints, four floats, an int and a byte. The inner
        // scope ends the writer before the bytes are used.
        FileClass f("npc", bytes);
        f.Write_Float(0.5f);
        f.Write_Int32(1);
        f.Write_Int32(3);
        f.Write_Int32(1);
        for (float v : {7.0f, 8.0f, 20.0f, 0.25f})
            f.Write_Float(v);
        f.Write_Int32(0);
        f.Write_Byte(0x32);
    }
    Npc n;
    n.body.self = nullptr; // the load names the NPC by its body
    Expect_Block_Round_Trips(n.Post(), bytes, 1, "mission reaction state");
    // The radius is the third of the four floats written in the loop.
    EXPECT_FLOAT_EQ(n.Post().Radius(), 20.0f);
}

// A mission as the missions' code will drive its people: a post for its guard, the escort of
// its employer, a victim for its killer.
struct Stand_In_Mission {
    void Place(HumanEntity& guard, HumanEntity& bodyguard, HumanEntity& employer,
               HumanEntity& killer) {
        const Mission_Npc_Hooks& h = Mission_Npc_Services();
        h.set_post(guard, Vector3D(20, 20, 0), 15);
        // The last argument does not switch the flag off: after this call the test expects
        // MF_NON_AGGRESSIVE to be set, and likewise MF_PLAYER_KILLER after set_player_killer with
        // false.
        h.set_non_aggressive(guard, false);
        h.set_escort(bodyguard, &employer, false);
        h.set_victim(killer, &employer);
        h.set_player_killer(killer, false);
        h.set_unprotected(employer, true);
    }
};

class Mission_Hooks : public peoplefix::Npc_Floor_Test {
  protected:
    void SetUp() override {
        Npc_Floor_Test::SetUp();
        Install_Npc_Behaviour();
    }
    // Only for an NPC whose controller is an NpcController with a behaviour; neither pointer is
    // checked here.
    static BehaviourState& Mind(HumanEntity& n) {
        return *dynamic_cast<NpcController*>(n.Controller())->Behaviour();
    }
};

TEST_F(Mission_Hooks, AMissionSetsItsPeopleThroughTheHooks) {
    HumanEntity* guard = Npc("Guard", Vector3D(20, 20, 0), nullptr, NPC_TYPE_BANDIT);
    HumanEntity* bodyguard = Npc("Bodyguard", Vector3D(3, 0, 0), nullptr, NPC_TYPE_BANDIT);
    HumanEntity* employer = Npc("Employer", Vector3D(0, 0, 0), nullptr, NPC_TYPE_NEUTRAL);
    HumanEntity* killer = Npc("Killer", Vector3D(9, 9, 0), nullptr, NPC_TYPE_BANDIT);
    Stand_In_Mission().Place(*guard, *bodyguard, *employer, *killer);
    // The flags are compared whole, so a hook that set an extra flag on its NPC would fail as
    // well.
    EXPECT_EQ(Mind(*guard).mission_flags, MF_POST | MF_NON_AGGRESSIVE);
    EXPECT_EQ(Mind(*bodyguard).mission_flags, MF_POST | MF_POST_FOLLOWS);
    EXPECT_EQ(Mind(*killer).mission_flags, MF_VICTIM | MF_PLAYER_KILLER);
    EXPECT_FALSE(Mind(*employer).flags & BF_PROTECTED);
    auto* post = dynamic_cast<MissionReaction*>(
        static_cast<NpcBehaviour&>(Mind(*killer)).Part(PART_MISSION_REACTION));
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->Mission_Entity(), employer);
    // The employer goes first while the other NPCs still refer to it. The killer's post must then
    // return null rather than a pointer to the deleted entity.
    delete employer; // the killer and the bodyguard forget it
    EXPECT_EQ(post->Mission_Entity(), nullptr);
    delete killer;
    delete bodyguard;
    delete guard;
}

} // namespace
