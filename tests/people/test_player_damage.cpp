// The player's damage, death, kill statistics and respawn: rank arithmetic as a table, the
// name lists, damage with and without invulnerability, the death step and its view, the
// counting of a network game's death, and the respawn in single and network play, by the
// method and by the use key.
#include "player_fixture.h"

#include "items/inventory.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "render/scene_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using playerfix::DT;

// The service hooks set in these tests are lambdas that capture nothing, so what they hand out or
// record lives at namespace scope. Changing this value between rows changes what the installed
// rank hook returns at its next call.
Kill_Rank_Parameters Current_Rank;
int Games_Ended = 0;

// Replaces the end of the final mission with a counter, so a test can see that a death or respawn
// would end the game. Multiplayer is saved because tests here overwrite it; a test that changes
// another setting sets the value it needs itself.
class Player_Damage_Test : public playerfix::Player_Test {
  protected:
    void SetUp() override {
        Player_Test::SetUp();
        Games_Ended = 0;
        Player_Services().final_mission_end = [] { ++Games_Ended; };
        saved_multiplayer = Settings().Multiplayer;
    }
    void TearDown() override {
        Settings().Multiplayer = saved_multiplayer;
        Player_Test::TearDown();
    }
    // Null when the body has no model. The tests ask again after a hit instead of reading through
    // the pointer they took before it.
    static CBodyDesc* Root(CHand& p) { return p.Model() ? p.Model()->GetBodyDesc() : nullptr; }
    // Goes through Damage rather than setting HUMAN_DEAD, so the counting, animation and money
    // steps of a death run too. The amount exceeds the body's hit points, but it kills only while
    // Settings().Invulnerability is off.
    static void Kill(CHand& p, const Vector3D* hit = nullptr, Model_Entity_class* by = nullptr) {
        p.Damage(100000, hit, by, nullptr, nullptr, false, 0);
    }
    // The player that a respawn made takes the old one's place in the list the test deletes.
    void Replaced(CHand* old, CHand* next) {
        // The swap comes before the delete, so the list never holds a freed pointer and the new
        // player is deleted in the old one's place.
        for (CHand*& p : players)
            if (p == old)
                p = next;
        delete old;
    }
    uint8_t saved_multiplayer = 0;
};

// CountDeath is called directly, without damage, so neither body dies and the same two players
// serve all the rows.
TEST_F(Player_Damage_Test, KillsAndSuicidesMoveTheRanksAndPayTheKiller) {
    const Kill_Rank_Parameters defaults;
    // With these values the killer at level 0 gains 2 x (1 - 3/20) = 1.7 from a victim that has
    // dropped to -3, and is paid 50 x (10 - 3) = 350. The suicide at level 4 changes by -0.5 x (1
    // + 4/10) = -0.7, which gives 3.3.
    const Kill_Rank_Parameters steep{10.0f, 2.0f, -3.0f, -0.5f};
    struct Case {
        const char* what;
        Kill_Rank_Parameters rank;
        bool suicide;
        float victim_level, killer_level;
        float victim_after, killer_after, reward;
    };
    // In the second row the victim loses 1 + 50/200 = 1.25 and stands at 48.75; the killer then
    // gains 1 + 48.75/200 = 1.24375. Using the old level 50 would give 1.25. The reward follows
    // the victim's new level alone: 50 x (100 + 48.75) = 7437.5.
    const Case cases[] = {
        // The killer's gain uses the victim's level as its death already changed it.
        {"two players at level 0", defaults, false, 0, 0, -1.0f, 0.995f, 4950.0f},
        {"a victim ranked above", defaults, false, 50, 0, 48.75f, 1.24375f, 7437.5f},
        {"a victim ranked below", defaults, false, -20, 30, -20.75f, 30.74625f, 3962.5f},
        {"other rank parameters", steep, false, 0, 0, -3.0f, 1.7f, 350.0f},
        {"a suicide at level 0", defaults, true, 0, 0, -1.0f, -1.0f, 0},
        {"a suicide at level 50", defaults, true, 50, 50, 48.5f, 48.5f, 0},
        {"a suicide, other parameters", steep, true, 4, 4, 3.3f, 3.3f, 0},
    };
    Player_Services().rank_parameters = [](Kill_Rank_Parameters& out) { out = Current_Rank; };
    CHand& victim = *Player(true);
    CHand& killer = *Player(true, Vector3D(3, 0, 0.85f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Current_Rank = c.rank;
        CHand& by = c.suicide ? victim : killer;
        // Fresh records for each row, so the counts below can be compared with 1, 0 and -1 instead
        // of with running totals.
        victim.kill_stats = std::make_unique<KillStats>();
        killer.kill_stats = std::make_unique<KillStats>();
        victim.kill_stats->level = c.victim_level;
        by.kill_stats->level = c.killer_level;
        // Money is not reset between rows, so the reward is measured as a difference.
        const float money = by.GetMoney();
        victim.CountDeath(&by);
        EXPECT_FLOAT_EQ(victim.kill_stats->level, c.victim_after);
        EXPECT_FLOAT_EQ(by.kill_stats->level, c.killer_after);
        EXPECT_FLOAT_EQ(by.GetMoney() - money, c.reward);
        // A suicide costs a frag and still counts as a kill.
        EXPECT_EQ(victim.kill_stats->deaths, 1);
        EXPECT_EQ(by.kill_stats->kills, 1);
        EXPECT_EQ(by.kill_stats->frags, c.suicide ? -1 : 1);
        EXPECT_EQ(victim.kill_stats->frags, c.suicide ? -1 : 0);
    }
}

// Four deaths feed both lists: two of the victim by the killer, one suicide and one without a
// killer. A repeated name raises its count instead of adding an entry, and entries keep the order
// in which the names first came.
TEST_F(Player_Damage_Test, TheNameListsCountEachNameOnce) {
    CHand& victim = *Player(true);
    CHand& killer = *Player(true, Vector3D(3, 0, 0.85f));
    victim.player_name = "Target";
    killer.player_name = "Hunter";
    victim.CountDeath(&killer);
    victim.CountDeath(&killer);
    killer.CountDeath(&killer);
    victim.CountDeath(nullptr); // a killer who is gone: the death alone
    const auto listed = [](const std::vector<NameCount>& list) {
        std::string s;
        for (const NameCount& e : list)
            s += e.name + " " + std::to_string(e.count) + ";";
        return s;
    };
    EXPECT_EQ(listed(killer.kill_stats->victims), "Target 2;Hunter 1;");
    EXPECT_EQ(listed(killer.kill_stats->killers), "Hunter 1;");
    EXPECT_EQ(listed(victim.kill_stats->killers), "Hunter 2;");
    EXPECT_EQ(listed(victim.kill_stats->victims), "");
    EXPECT_EQ(victim.kill_stats->deaths, 3);
    EXPECT_EQ(killer.kill_stats->kills, 3);
    // Two kills give two frags and the suicide takes one back, while the kill count takes all
    // three.
    EXPECT_EQ(killer.kill_stats->frags, 1);

    // The console's Frags and Statistics print the same records; with no player only the
    // header.
    const std::vector<const CHand*> both{&victim, &killer};
    // The columns are frags, kills and deaths. Target's third death had no killer and costs no
    // frag here, because CountDeath got null directly; a network death by nobody, dealt through
    // Damage, does cost one.
    EXPECT_EQ(Frags_Text(both), "name frags kills killed\nTarget 0 0 3\nHunter 1 3 1\n");
    // Each player's victims come before its killers, and Target has no "killed" line because its
    // list of victims is empty.
    EXPECT_EQ(Statistics_Text(both), "Target:\n"
                                     "    killed by Hunter: 2\n"
                                     "Hunter:\n"
                                     "    killed Target: 2\n"
                                     "    killed Hunter: 1\n"
                                     "    killed by Hunter: 1\n");
    EXPECT_EQ(Frags_Text({}), "name frags kills killed\n");
    EXPECT_EQ(Statistics_Text({}), "");
}

TEST_F(Player_Damage_Test, DamageFlashesHurtsAndStopsAtZeroUnlessInvulnerable) {
    struct Case {
        const char* what;
        bool invulnerable;
        int32_t amount;
        bool dead;
        float flash;
    };
    // The flash follows the amount of damage up to 255, so 30 gives 30 and 100000 gives 255. It
    // shows for an invulnerable player too, who loses no hit points.
    const Case cases[] = {
        {"a wound", false, 30, false, 30.0f},
        {"a lethal hit", false, 100000, true, 255.0f},
        {"invulnerable", true, 100000, false, 255.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings().Invulnerability = c.invulnerable;
        CHand& p = *Player(true);
        CBodyDesc* root = Root(p);
        ASSERT_NE(root, nullptr);
        const int32_t full = root->current_hit_points;
        // The wound of 30 must leave the body alive, or the first row would test a death.
        ASSERT_GT(full, 30);
        // Any value but 0 will do: real damage sets the timer back to 0, while a hit on an
        // invulnerable player leaves it running.
        p.time_since_shot = 5.0f;
        p.Damage(c.amount, nullptr, nullptr, nullptr, nullptr, false, 0);
        EXPECT_FLOAT_EQ(p.hit_flash, c.flash);
        EXPECT_EQ((p.state & HUMAN_DEAD) != 0, c.dead);
        const int32_t expected =
            c.invulnerable ? full : std::max(full - c.amount, 0); // never below 0
        EXPECT_EQ(Root(p)->current_hit_points, expected);
        EXPECT_EQ(p.time_since_shot == 0, !c.invulnerable);
    }
    // A dead body's hurt flashes no more.
    Settings().Invulnerability = 0;
    // The last row left invulnerability on, so it has to be off before this player can be killed.
    CHand& dead = *Player(true);
    Kill(dead);
    // The lethal hit set the flash itself; clearing it lets the next check see only what the
    // second hit does.
    dead.hit_flash = 0;
    dead.Damage(50, nullptr, nullptr, nullptr, nullptr, false, 0);
    EXPECT_EQ(dead.hit_flash, 0);
}

TEST_F(Player_Damage_Test, TheDeathPlaysTheAnimationOfItsHitAndTheViewLooksAtTheBody) {
    struct Case {
        bool directed;
        const char* death;
    };
    for (const Case& c : {Case{true, "death_run_backward"}, Case{false, "death_stay_backward"}}) {
        SCOPED_TRACE(c.death);
        CHand& p = *Player(true);
        // A hit from straight ahead runs against the forward axis; without a hit the body
        // falls as if hit from ahead.
        const Vector3D hit = p.fields.orientation.Column(0) * -1.0f;
        // The direction alone picks the animation: a given hit vector leads to the running death,
        // a null one to the standing death.
        Kill(p, c.directed ? &hit : nullptr);
        ASSERT_TRUE(p.state & HUMAN_DEAD);
        // Searched as a substring, since the text may name other running actions as well.
        EXPECT_NE(Running(p).find(c.death), std::string::npos) << Running(p);
        const Vector3D centre = p.fields.position;
        p.Execute(DT);
        // The camera stands on the death view's circle, a little below the centre, and looks
        // at it.
        const Vector3D camera = Render_Camera_Position;
        // At the first frame after the death the camera is 0.3 along x from the centre and 0.1
        // below it.
        EXPECT_NEAR((camera - (centre + Vector3D(0.3f, 0, -0.1f))).Length(), 0, 1e-4f);
        const Vector3D toward = (centre - camera).Normalized();
        EXPECT_NEAR(Render_Camera_Orientation.Column(0).Dot(toward), 1.0f, 1e-4f);
        // The camera's side axis has no vertical part, so the view is level and does not roll.
        EXPECT_NEAR(Render_Camera_Orientation.Column(1).z, 0, 1e-4f);
        // Dead, it takes no commands: a jump does nothing.
        Action(p, input_action::JUMP, true);
        EXPECT_EQ(p.vertical_speed, 0);
    }
}

Model_Entity_class* Current_Driver = nullptr;
std::string Announced;

// Kills through Damage with Multiplayer on, so one call must settle who is to blame, count it,
// announce it and drop the card. The blame and the announcement can differ: a crate is named as
// the killer, yet the death costs the victim a frag as a suicide would.
TEST_F(Player_Damage_Test, ANetworkDeathIsCountedAndLeavesAThirdOfTheMoneyOnTheDroppedCard) {
    Settings().Multiplayer = 1;
    Player_Services().vehicle_driver = [](Model_Entity_class&) { return Current_Driver; };
    Player_Services().announce_kill = [](Model_Entity_class* killer, Model_Entity_class* second,
                                         CHand& victim) {
        Announced = std::string(killer ? killer->Name().Text() : "-") + " with " +
                    (second ? second->Name().Text() : "-") + " killed " + victim.Name().Text();
    };
    enum Killer { PLAYER, THING, NOBODY, DRIVEN_CAR, EMPTY_CAR };
    struct Case {
        const char* what;
        Killer killer;
        int32_t victim_frags, killer_kills;
        const char* announced;
    };
    const Case cases[] = {
        {"shot by another player", PLAYER, 0, 1, "Hand with - killed Hand"},
        // Anyone but a player (on foot or driving) is the victim's own doing.
        {"killed by a thing", THING, -1, 0, "Crate with - killed Hand"},
        {"killed by nothing", NOBODY, -1, 0, "- with - killed Hand"},
        // A car kills by its driver, the car being the second party.
        {"run over by a car another player drives", DRIVEN_CAR, 0, 1,
         "Hand with Crate killed Hand"},
        {"run over by a car nobody drives", EMPTY_CAR, -1, 0, "- with Crate killed Hand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHand& killer = *Player(false, Vector3D(4, 0, 0.85f));
        CHand& victim = *Player(true);
        Dynamic_Entity_class thing("box.tkm", "Crate", world.get(), 0, nullptr, nullptr, nullptr,
                                   10, 0);
        const bool car = c.killer == DRIVEN_CAR || c.killer == EMPTY_CAR;
        // A crate passes for a car through its type bit alone; the other bits are kept. Its driver
        // then comes from the vehicle_driver hook, not from the crate.
        if (car)
            thing.Set_Type_Bits(uint16_t(thing.Type_Bits() | CLASS_CAR));
        Current_Driver = c.killer == DRIVEN_CAR ? &killer : nullptr;
        Announced.clear();
        CInventory* carried = victim.Carried();
        ASSERT_NE(carried, nullptr);
        // Looked up before the death, because afterwards the card is no longer in the inventory.
        Model_Entity_class* card = carried->FindCreditCard();
        ASSERT_NE(card, nullptr);
        victim.SetMoney(300.0f);
        // For both car rows the damage names the car, never its driver, so finding the driver is
        // left to the code under test.
        Model_Entity_class* by = c.killer == PLAYER ? &killer
                                 : c.killer == THING || car
                                     ? static_cast<Model_Entity_class*>(&thing)
                                     : nullptr;
        Kill(victim, nullptr, by);
        EXPECT_EQ(Announced, c.announced);
        EXPECT_EQ(victim.kill_stats->deaths, 1);
        EXPECT_EQ(victim.kill_stats->frags, c.victim_frags);
        EXPECT_EQ(killer.kill_stats->kills, c.killer_kills);
        EXPECT_FALSE(carried->Contains(card));
        // Of 300, 100 goes onto the card as its price. The victim still ends with nothing, so the
        // other 200 is not kept by anyone here.
        EXPECT_FLOAT_EQ(card->price, 300.0f * 0.33333334f);
        EXPECT_EQ(victim.GetMoney(), 0);
    }
}

TEST_F(Player_Damage_Test, ARespawnEndsTheGameOrMakesANewPlayerWhereItShould) {
    const GameSettings& s = Settings();
    struct Case {
        const char* what;
        bool no_resurrect, multiplayer, respawn_point;
        bool replaced, ended;
    };
    const Case cases[] = {
        {"single play without resurrection", true, false, false, false, true},
        {"single play with resurrection", false, false, false, true, false},
        {"network play ignores NoResurrect", true, true, true, true, false},
    };
    const Vector3D point(7, -3, 2);
    const Matrix3D point_turn = Matrix3D::Rotation_Z(1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings().NoResurrect = c.no_resurrect;
        Settings().Multiplayer = c.multiplayer;
        Games_Ended = 0;
        // Far from both places where a new player may appear, so a respawn on the spot where the
        // old one died would fail the position checks.
        CHand* old = Player(true, Vector3D(20, 20, 0.85f));
        old->fields.flags |= ENTITY_OWNED_HERE;
        old->player_name = "Survivor";
        if (c.respawn_point)
            old->respawn_points.push_back({point, point_turn});
        Kill(*old);
        // Only the address is kept. The new player must hold this very record, so the statistics
        // are handed over rather than copied or started afresh.
        KillStats* stats = old->kill_stats.get();
        CHand* next = old->Respawn(false, true, false, 0);
        EXPECT_EQ(Games_Ended, c.ended ? 1 : 0);
        if (!c.replaced) {
            EXPECT_EQ(next, nullptr);
            EXPECT_FALSE(old->Has_Flags(EXEC_DELETED));
            continue;
        }
        ASSERT_NE(next, nullptr);
        ASSERT_NE(next, old);
        // The old player is only marked as deleted and its memory is still valid, which is why its
        // fields can be read below until Replaced frees it.
        EXPECT_TRUE(old->Has_Flags(EXEC_DELETED));
        EXPECT_EQ(CHand::Local(), next);
        EXPECT_FALSE(next->state & HUMAN_DEAD);
        EXPECT_TRUE(next->state & HUMAN_PLAYER_BODY);
        EXPECT_TRUE(next->Local_Player());
        EXPECT_EQ(next->kill_stats.get(), stats);
        EXPECT_EQ(next->player_name, "Survivor");
        // The old player keeps its points too; had they been moved out of it, the sizes would
        // differ in the row that adds one.
        EXPECT_EQ(next->respawn_points.size(), old->respawn_points.size());
        EXPECT_EQ(Root(*next)->current_hit_points, Root(*next)->hit_points);
        // Without a respawn point the new player starts at the PlayerX and PlayerY settings. The
        // height is not compared, so the 0 is only a filler.
        const Vector3D at = c.respawn_point ? point : Vector3D(s.PlayerX, s.PlayerY, 0);
        EXPECT_NEAR(next->fields.position.x, at.x, 1e-4f);
        EXPECT_NEAR(next->fields.position.y, at.y, 1e-4f);
        if (c.respawn_point)
            EXPECT_NEAR(next->fields.orientation.Column(0).Dot(point_turn.Column(0)), 1, 1e-5f);
        Replaced(old, next);
    }
}

int Missions_Hidden = 0;

TEST_F(Player_Damage_Test, DeletingTheLocalPlayerHidesTheMissionAndForgetsItAsTheLocalOne) {
    Player_Services().hide_current_mission = [] { ++Missions_Hidden; };
    struct Case {
        const char* what;
        bool local;
        int hidden;
    } cases[] = {
        {"the local player", true, 1},
        {"a remote copy", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Missions_Hidden = 0;
        // Made with new instead of the fixture's Player, because the test deletes it itself and
        // the fixture's list would delete it again.
        auto* p = new CHand("human.tkm", PLAYER_NAME, world.get(), 0, nullptr, nullptr, nullptr, 10,
                            0, c.local);
        if (c.local)
            p->fields.flags |= ENTITY_OWNED_HERE;
        else
            p->fields.flags &= ~ENTITY_OWNED_HERE;
        CHand* local_before = CHand::Local();
        delete p;
        EXPECT_EQ(Missions_Hidden, c.hidden);
        EXPECT_EQ(CHand::Local(), c.local ? nullptr : local_before);
        // The freed pointer is only compared with the list's entries, never followed.
        EXPECT_TRUE(std::find(CHand::Players().begin(), CHand::Players().end(), p) ==
                    CHand::Players().end());
    }
}

// Two calls that must make no new player: a living one gets itself back, and a dead copy that is
// not owned here gets null. Neither body may be marked as deleted.
TEST_F(Player_Damage_Test, OnlyALivingWholeBodyKeepsItselfAndACopyRespawnsOnlyByMessage) {
    Settings().NoResurrect = 0;
    CHand& whole = *Player(true);
    whole.fields.flags |= ENTITY_OWNED_HERE;
    EXPECT_EQ(whole.Respawn(true, false, false, 0), &whole);
    EXPECT_FALSE(whole.Has_Flags(EXEC_DELETED));

    CHand& copy = *Player(false);
    copy.fields.flags &= ~ENTITY_OWNED_HERE;
    Kill(copy);
    EXPECT_EQ(copy.Respawn(false, false, false, 0), nullptr);
    EXPECT_FALSE(copy.Has_Flags(EXEC_DELETED));
}

TEST_F(Player_Damage_Test, TheDeadPlayerComesBackByTheUseKeyOrEndsTheGameByAnyPress) {
    for (bool no_resurrect : {false, true}) {
        SCOPED_TRACE(no_resurrect ? "without resurrection" : "with resurrection");
        Settings().NoResurrect = no_resurrect;
        Games_Ended = 0;
        CHand* old = Player(true);
        old->fields.flags |= ENTITY_OWNED_HERE;
        ASSERT_EQ(CHand::Local(), old);
        Kill(*old);
        // Releasing a key held at the death does nothing, nor, with resurrection, does a
        // press of another key.
        Action(*old, input_action::FIRE, false);
        // With resurrection this is a press, which must do nothing. Without it the line sends a
        // release instead, since a press of any key would end the game before the count is
        // checked.
        Action(*old, input_action::MOVE_FORWARD, no_resurrect ? false : true);
        EXPECT_EQ(CHand::Local(), old);
        EXPECT_EQ(Games_Ended, 0);
        Action(*old, input_action::USE, true);
        // The same press of the use key has two outcomes: with NoResurrect the game ends once and
        // the dead player stays the local one, otherwise a new local player appears and no game
        // ends.
        EXPECT_EQ(Games_Ended, no_resurrect ? 1 : 0);
        if (no_resurrect) {
            EXPECT_EQ(CHand::Local(), old);
            continue;
        }
        CHand* next = CHand::Local();
        ASSERT_NE(next, old);
        EXPECT_FALSE(next->state & HUMAN_DEAD);
        // The new player was made inside the key's handling, so the fixture's list does not know
        // it until it takes the old one's place.
        Replaced(old, next);
    }
}

} // namespace
