// Missions run through their events on a small world: a reach in time, a countdown that runs
// out, an item taken and handed to the employer, a target killed and the reward collected;
// the employer's offers (repeats, the transitional mission, Game Over, key characters); a
// saved running mission that loads and goes on; the console's mission entries.
#include "mission_run_fixture.h"

#include "behaviour/mission_reaction.h"
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "console/console_entries.h"
#include "console/console_text.h"
#include "core/file.h"
#include "core/settings.h"
#include "entity/global_messaging.h"
#include "game/saved_game.h"
#include "items/inventory.h"
#include "kernel/game_application.h"
#include "mission/sellers_table.h"
#include "physics/contacts.h"
#include "physics/shots.h"
#include "ui/main_menu.h"
#include "ui/statistics_window.h"
#include "writers/game_tables_writer.h"

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace missionfix;
using writers::Employer_Rows;
using writers::Mission_Rows;

namespace {

writers::Mission_Rows Reach_Mission(float timer, float x) {
    std::vector<writers::Table_Row> reach = {{"Type", "reach"},
                                             {"PlaceLocation", "World"},
                                             {"PlaceX", std::to_string(x)},
                                             {"PlaceY", "0"},
                                             {"PlaceZ", "0"}};
    if (timer > 0)
        reach.push_back({"Timer", std::to_string(timer)});
    return {{}, ACCEPT, {{"Corner", reach}}};
}

writers::Mission_Rows Kill_Mission() {
    return {{},
            ACCEPT,
            {{"Boss",
              {{"Type", "kill"},
               {"ItemType", "human"},
               {"ItemName", "Bandit"},
               {"ItemHumanType", "bandit"},
               {"PlaceLocation", "World"},
               {"PlaceX", "30"},
               {"PlaceY", "0"},
               {"PlaceZ", "0"}}}}};
}

// The kill mission with two guards standing around the target.
writers::Mission_Rows Guarded_Mission() {
    writers::Mission_Rows rows = Kill_Mission();
    for (const writers::Table_Row& row : std::vector<writers::Table_Row>{{"People", ""},
                                                                         {"PeopleNumber", "2"},
                                                                         {"PeopleName", "Bandit"},
                                                                         {"PeopleType", "bandit"}})
        rows.events[0].rows.push_back(row);
    return rows;
}

Employer_Rows Employer(const char* name, std::vector<std::string> missions,
                       const char* transitional = nullptr, const char* required = "0") {
    Employer_Rows e{name, {{"Enabled", "1"}}};
    for (const std::string& m : missions)
        e.rows.push_back({"GiveMission", m});
    if (transitional) {
        e.rows.push_back({"TransitionalMission", transitional});
        e.rows.push_back({"RequiredExperience", required});
    }
    return e;
}

} // namespace

// A reach within the timer succeeds; a reach pays nothing, so the reward (below 1) is not
// paid out and the employer offers the next mission instead.
TEST_F(Mission_Run_Test, AReachInTimeSucceedsAndARewardBelowOneIsNotPaid) {
    HumanEntity* employer = One_Mission_Employer("reach.mis", Reach_Mission(120, 20));
    info->OfferMission(*employer, *player);
    ASSERT_EQ(Seen().windows.size(), 1u);
    EXPECT_EQ(Seen().windows[0].main, "Go.");
    CMission* m = info->Current_Mission();
    ASSERT_NE(m, nullptr);
    Steps(*m, 30);
    EXPECT_EQ(m->Current_Event(), -1) << "waits for the accept window";
    Answer_Last(true);
    Steps(*m, 1);
    EXPECT_EQ(m->Current_Event(), 0);
    EXPECT_TRUE(Seen().timer_shown);
    EXPECT_FLOAT_EQ(Seen().timer, 120.0f);
    ASSERT_TRUE(Seen().target_shown);
    EXPECT_FLOAT_EQ(Seen().target.x, 20.0f);
    Steps(*m, 30);
    EXPECT_FALSE(m->Finished());
    Move_Player(Vector3D(18, 1, 0.5f));
    Steps(*m, 12);
    EXPECT_TRUE(m->Finished());
    EXPECT_FALSE(info->Running());
    EXPECT_EQ(Game_Missions().completed, 1u);
    EXPECT_FALSE(Seen().timer_shown);
    ASSERT_FALSE(Seen().boxes.empty());
    EXPECT_EQ(Seen().boxes.back(), "Well done.|OK|") << "MessageSucceed's default box";
    // Nothing to collect: the next offer is a new mission.
    const size_t windows = Seen().windows.size();
    info->OfferMission(*employer, *player);
    EXPECT_EQ(Seen().windows.size(), windows + 1);
    EXPECT_EQ(Seen().windows.back().main, "Go.");
    EXPECT_TRUE(info->Running());
}

// A timed event whose countdown runs out fails, even when its goal is met in the same step.
TEST_F(Mission_Run_Test, ACountdownThatRunsOutFailsTheMission) {
    HumanEntity* employer = One_Mission_Employer("reach.mis", Reach_Mission(60, 20));
    info->OfferMission(*employer, *player);
    Answer_Last(true);
    CMission* m = info->Current_Mission();
    Steps(*m, 1);
    Seen().timer = -0.5f; // the HUD's clock ran past zero
    Move_Player(Vector3D(20, 0, 0));
    Steps(*m, 11);
    EXPECT_TRUE(m->Finished());
    EXPECT_EQ(Game_Missions().failed, 1u);
    EXPECT_EQ(Game_Missions().completed, 0u);
    EXPECT_FALSE(Seen().timer_shown);
}

// Rejecting the accept window declines: result 0, nothing counted, the employer may offer again.
TEST_F(Mission_Run_Test, RejectingTheBriefingDeclines) {
    HumanEntity* employer = One_Mission_Employer("reach.mis", Reach_Mission(0, 20));
    info->OfferMission(*employer, *player);
    Answer_Last(false);
    CMission* m = info->Current_Mission();
    Steps(*m, 1);
    EXPECT_TRUE(m->Finished());
    EXPECT_FALSE(info->Running());
    EXPECT_EQ(Game_Missions().completed + Game_Missions().failed, 0u);
}

// A kill mission: the target is made by the people table at its place (kept 1 above it until
// the player nears), its death succeeds, the reward is collected through the reward window and
// the next mission is offered at once.
TEST_F(Mission_Run_Test, KillingTheTargetPaysTheRewardOnReturn) {
    HumanEntity* employer = One_Mission_Employer("kill.mis", Kill_Mission());
    info->OfferMission(*employer, *player);
    CMission* m = info->Current_Mission();
    ASSERT_NE(m, nullptr);
    // The estimate made the target for real already.
    Model_Entity_class* target = m->Item(m->Event(0));
    ASSERT_NE(target, nullptr);
    auto* bandit = dynamic_cast<HumanEntity*>(target);
    ASSERT_NE(bandit, nullptr);
    EXPECT_TRUE(bandit->state & HUMAN_MISSION_PERSON);
    EXPECT_FLOAT_EQ(target->fields.position.z, 1.0f) << "waits above its place";
    EXPECT_NE(Seen().windows[0].second.find("Exp: "), std::string::npos);
    Answer_Last(true);
    Steps(*m, 12);
    EXPECT_EQ(m->Pending_Count(), 0u) << "set down: the player is within the far plane";
    EXPECT_FALSE(m->Finished());
    bandit->state |= HUMAN_DEAD;
    Steps(*m, 11);
    ASSERT_TRUE(m->Finished());
    CEmployer& e = Game_Missions().list.Employers()[0];
    EXPECT_GE(e.pending_money, 1.0f);
    const float money = e.pending_money, experience = e.pending_experience;
    const float cash = player->GetMoney();
    info->OfferMission(*employer, *player);
    ASSERT_NE(info->Reward_Window(), nullptr);
    EXPECT_NE(Seen().windows.back().main.find("Mission payment:"), std::string::npos);
    Answer_Last(true);
    info->Execute(playerfix::DT);
    EXPECT_FLOAT_EQ(player->GetMoney(), cash + money);
    EXPECT_FLOAT_EQ(player->experience, experience);
    EXPECT_EQ(e.pending_money, 0.0f);
    EXPECT_TRUE(info->Running()) << "the next mission follows at once";
}

// Take a thing lying at a place, then hand it to the employer.
TEST_F(Mission_Run_Test, AnItemTakenAndGivenToTheEmployerSucceeds) {
    HumanEntity* employer = One_Mission_Employer("parcel.mis", {{},
                                                                ACCEPT,
                                                                {{"Pick",
                                                                  {{"Type", "take"},
                                                                   {"ItemType", "thing"},
                                                                   {"ItemName", "Pistol"},
                                                                   {"ItemToTakeName", "Pistol"},
                                                                   {"PlaceLocation", "World"},
                                                                   {"PlaceX", "10"},
                                                                   {"PlaceY", "0"},
                                                                   {"PlaceZ", "0"}}},
                                                                 {"Return",
                                                                  {{"Type", "give"},
                                                                   {"ItemGiveFromEvent", "Pick"},
                                                                   {"ItemEmployer", "1"},
                                                                   {"PlaceEmployer", "1"}}}}});
    info->OfferMission(*employer, *player);
    Answer_Last(true);
    CMission* m = info->Current_Mission();
    Steps(*m, 12);
    Model_Entity_class* pistol = m->Item(m->Event(0));
    ASSERT_NE(pistol, nullptr);
    EXPECT_EQ(info->FindEventByItem(*pistol), &m->Event(0));
    EXPECT_EQ(m->Current_Event(), 0);
    ASSERT_TRUE(Make_Part_Inventory(*player, 0)->Add(pistol, true));
    Steps(*m, 11);
    EXPECT_EQ(m->Current_Event(), 1) << "taken";
    EXPECT_EQ(m->Item(m->Event(1)), employer);
    // Talking to the employer hands it over.
    info->OfferMission(*employer, *player);
    EXPECT_TRUE(m->Finished());
    EXPECT_EQ(Game_Missions().completed, 1u);
}

// A later event's item that dies before its event fails the mission at the next check.
TEST_F(Mission_Run_Test, ALaterEventsDeadPersonFailsTheMissionAtOnce) {
    Mission_Rows rows = Kill_Mission();
    rows.events.insert(rows.events.begin(), Reach_Mission(0, 50).events[0]);
    rows.events[1].name = "Courier";
    rows.events[1].rows[0] = {"Type", "call"};
    rows.events[1].rows.push_back({"MessageFailed", "The courier is dead."});
    HumanEntity* employer = One_Mission_Employer("call.mis", rows);
    info->OfferMission(*employer, *player);
    Answer_Last(true);
    CMission* m = info->Current_Mission();
    Steps(*m, 12);
    auto* courier = dynamic_cast<CHuman*>(m->Item(m->Event(1)));
    ASSERT_NE(courier, nullptr);
    courier->state |= HUMAN_DEAD;
    Steps(*m, 11);
    EXPECT_TRUE(m->Finished());
    ASSERT_FALSE(Seen().boxes.empty());
    EXPECT_EQ(Seen().boxes.back(), "The courier is dead.|OK|");
}

// Offers: with two names a mission may come again at once; with three the draw is never one
// of the two last given.
TEST_F(Mission_Run_Test, OffersNeverRepeatTheLastTwoOfThreeButMayOfTwo) {
    for (const char* n : {"a.mis", "b.mis", "c.mis"})
        Write_Mission(n, Reach_Mission(0, 20));
    struct Case {
        std::vector<std::string> names;
        bool may_repeat;
    } cases[] = {{{"a.mis", "b.mis"}, true}, {{"a.mis", "b.mis", "c.mis"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.size());
        Write_List({Employer("Tamsin Orr", c.names)});
        delete info;
        HumanEntity* employer = Start_List("Tamsin Orr");
        std::vector<int32_t> given;
        bool repeated = false;
        for (int k = 0; k < 40; ++k) {
            info->OfferMission(*employer, *player);
            CMission* m = info->Current_Mission();
            ASSERT_NE(m, nullptr);
            const CEmployer& e = Game_Missions().list.Employers()[0];
            given.push_back(e.last_mission);
            Answer_Last(false);
            Steps(*m, 1);
            const size_t n = given.size();
            if (n >= 3 && !c.may_repeat) {
                EXPECT_NE(given[n - 1], given[n - 2]);
                EXPECT_NE(given[n - 1], given[n - 3]);
            }
            repeated = repeated || (n >= 2 && given[n - 1] == given[n - 2]);
        }
        EXPECT_EQ(repeated, c.may_repeat);
    }
}

// The transitional mission: talking to its employer shows its message again in person; its
// failure ends the game with "Game Over" and stops the offers; declining lets it come again.
TEST_F(Mission_Run_Test, TheTransitionalMissionReShowsAndItsFailureIsGameOver) {
    Write_Mission("trans.mis", {{},
                                {{"MessageType", "phone"}, {"Message", "Meet me."}},
                                {{"Meeting", Reach_Mission(0, 40).events[0].rows}}});
    Write_Mission("reach.mis", Reach_Mission(0, 20));
    Write_List({Employer("Tamsin Orr", {"reach.mis"}, "trans.mis", "0")});
    HumanEntity* employer = Start_List("Tamsin Orr");
    info->OfferMission(*employer, *player);
    CMission* m = info->Current_Mission();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->State().file_name, "Data\\Missions\\trans.mis");
    EXPECT_EQ(Seen().messages.back(), "1: Meet me.");
    info->OfferMission(*employer, *player);
    EXPECT_EQ(Seen().messages.back(), "2: Meet me.") << "shown again in person";
    EXPECT_EQ(info->Current_Mission(), m);
    info->EndCurrentMission(2);
    EXPECT_TRUE(info->Offers_Stopped());
    ASSERT_FALSE(Seen().boxes.empty());
    EXPECT_EQ(Seen().boxes.back(), "Game Over||");
    const size_t windows = Seen().windows.size();
    info->OfferMission(*employer, *player);
    EXPECT_EQ(Seen().windows.size(), windows);
    EXPECT_FALSE(info->Running());
}

// Killing an employer: its mission fails; the warning comes unless its successor is enabled;
// any answer stops the offers.
TEST_F(Mission_Run_Test, AKeyCharacterKilledWarnsUnlessItsSuccessorIsEnabled) {
    Write_Mission("reach.mis", Reach_Mission(0, 20));
    struct Case {
        bool successor_enabled;
        bool warned;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.successor_enabled);
        Employer_Rows first = Employer("Tamsin Orr", {"reach.mis"});
        first.rows.push_back({"EnableEmployer", "Ivo Brask"});
        Employer_Rows second{"Ivo Brask", {{"Enabled", c.successor_enabled ? "1" : "0"}}};
        Write_List({first, second});
        delete info;
        Game_Missions() = Missions_State();
        Seen().boxes.clear();
        HumanEntity* employer = Start_List("Tamsin Orr");
        info->OfferMission(*employer, *player);
        Answer_Last(true);
        info->OnKeyCharacterKilled(*employer);
        EXPECT_FALSE(info->Running());
        EXPECT_EQ(Game_Missions().failed, 1u);
        EXPECT_EQ(Seen().boxes.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(Seen().boxes[0],
                      std::string(MISSION_KEY_CHARACTER_TEXT) + "|Exit game|Continue");
            EXPECT_FALSE(info->Offers_Stopped());
            Seen().box_answer(2);
            EXPECT_TRUE(info->Offers_Stopped());
        }
    }
}

// A game saved during a running mission loads and goes on to the same end.
TEST_F(Mission_Run_Test, ASavedRunningMissionLoadsAndContinues) {
    Mission_Rows two = Reach_Mission(0, 20);
    two.events.push_back(Reach_Mission(0, 60).events[0]);
    two.events[1].name = "Second";
    HumanEntity* employer = One_Mission_Employer("two.mis", two);
    info->OfferMission(*employer, *player);
    Answer_Last(true);
    CMission* m = info->Current_Mission();
    Move_Player(Vector3D(20, 0, 0));
    Steps(*m, 12);
    ASSERT_EQ(m->Current_Event(), 1);
    std::vector<uint8_t> bytes;
    {
        FileClass out("save", bytes);
        Save_Missions_State(out, Game_Missions());
    }
    Game_Missions() = Missions_State();
    {
        FileClass in("save", FILE_READ, bytes.data(), int(bytes.size()));
        Missions_State back;
        Load_Missions_State(in, {}, back);
        Game_Missions() = std::move(back);
    }
    info->Restore_Objects();
    CMission* restored = info->Current_Mission();
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored, m);
    EXPECT_EQ(restored->Current_Event(), 1);
    EXPECT_EQ(restored->Employer(), employer);
    Move_Player(Vector3D(60, 0, 0));
    Steps(*restored, 12);
    EXPECT_TRUE(restored->Finished());
    EXPECT_EQ(Game_Missions().completed, 1u);
}

// A saved game whose list runs a mission that had already finished (a damaged record): the
// list is not left running a mission that can never call it back.
TEST_F(Mission_Run_Test, ARestoredMissionThatHadFinishedLeavesTheListIdle) {
    HumanEntity* employer = One_Mission_Employer("one.mis", Reach_Mission(0, 20));
    info->OfferMission(*employer, *player);
    Answer_Last(true);
    ASSERT_TRUE(info->Running());
    Game_Missions().employer_missions[0]->finished = true;
    info->Restore_Objects();
    EXPECT_FALSE(info->Running());
    info->EndCurrentMission(2);
    EXPECT_EQ(Game_Missions().failed, 0u);
}

// The console's three mission entries, through the console's own interpreter.
TEST_F(Mission_Run_Test, TheConsoleEntriesEndPriceAndReportMissions) {
    HumanEntity* employer = One_Mission_Employer("kill.mis", Guarded_Mission());
    Install_Game_Missions();
    ConsoleText console(200);
    Register_Console_Entries(&console);
    auto printed = [&console] {
        std::string all;
        for (int i = console.Line_Count(); i-- > 0;)
            all += std::string(console.Line(i).Text()) + "\n";
        return all;
    };
    const int people = HumanEntity::Instance_Count();
    ConsoleInterpreter(&console, String_class("MissionPrice kill.mis"));
    kernel->Execute(0); // the deferred deletions
    EXPECT_EQ(HumanEntity::Instance_Count(), people) << "the trial's target is deleted";
    EXPECT_NE(printed().find("Payment = "), std::string::npos) << printed();
    EXPECT_NE(printed().find("Enemies killed:"), std::string::npos);
    ConsoleInterpreter(&console, String_class("MissionPrice ..\\kill.mis"));
    EXPECT_NE(printed().find("Not a mission name"), std::string::npos);
    info->OfferMission(*employer, *player);
    Answer_Last(true);
    ConsoleInterpreter(&console, String_class("MissionComplete"));
    EXPECT_FALSE(info->Running());
    EXPECT_EQ(Game_Missions().completed, 1u);
    const int before_report = HumanEntity::Instance_Count();
    ConsoleInterpreter(&console, String_class("MissionPriceStatistics"));
    kernel->Execute(0);
    EXPECT_EQ(HumanEntity::Instance_Count(), before_report) << "ten trials leave no one behind";
    std::ifstream report(root.Host("missions.txt"));
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_NE(text.str().find("Employer = Tamsin Orr\nMission = kill.mis\nTest = 10\n"),
              std::string::npos);
    EXPECT_NE(text.str().find("Average payment = "), std::string::npos);
}

// The story mission ends inside its own frame step; the list deletes it on its next step, not
// from inside that step.
TEST_F(Mission_Run_Test, AFinishedStoryMissionIsDeletedOnTheListsNextStep) {
    Write_Mission("story.mis", Reach_Mission(0, 0));
    Write_List({});
    info = new MissionInfo;
    ASSERT_TRUE(info->StartStoryMission("Data\\Missions\\story.mis"));
    CMission* story = info->Current_Mission();
    ASSERT_NE(story, nullptr);
    EXPECT_TRUE(story->State().no_payment);
    Answer_Last(true);
    Steps(*story, 12);
    ASSERT_TRUE(story->Finished());
    EXPECT_FALSE(info->Running());
    EXPECT_TRUE(kernel->Is_Execute_Registered(story)) << "still alive after its own step";
    EXPECT_FALSE(story->Has_Flags(EXEC_DELETED)) << "not handed to deletion from its own step";
    info->Execute(playerfix::DT);
    kernel->Execute(0);
    EXPECT_FALSE(kernel->Is_Execute_Registered(story));
}

// The place test: same location, height -1 .. 2.5 above the place, horizontal distance below
// the radius (10 in the world unless given).
TEST_F(Mission_Run_Test, ThePlaceTestKeepsToItsHeightWindowAndRadius) {
    auto* mission = new CMission();
    missions.push_back(mission);
    CMissionEvent e;
    e.place_location = "World";
    e.place_position[2] = 1.0f;
    struct Case {
        Vector3D at;
        float radius;
        bool inside;
    } cases[] = {
        {{9.9f, 0, 1}, -1, true},  {{10.1f, 0, 1}, -1, false}, {{0, 0, 3.4f}, -1, true},
        {{0, 0, 3.6f}, -1, false}, {{0, 0, -0.1f}, -1, false}, {{0, 0, 0.1f}, -1, true},
        {{4, 0, 1}, 3, false},     {{2.9f, 0, 1}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.z << " r " << c.radius);
        player->fields.position = c.at;
        EXPECT_EQ(mission->IsAtPlace(e, *player, c.radius), c.inside);
    }
    e.place_location = "Cellar";
    player->fields.position = Vector3D(0, 0, 1);
    EXPECT_FALSE(mission->IsAtPlace(e, *player, -1)) << "another location";
}

// The behaviour's description marks employers. Deaths reach the missions through the people's
// death notice: a guard the mission made is an
// additional enemy killed (not an additional person, it carries the mission mark); the
// employer's death fails its mission and warns of a key character.
TEST_F(Mission_Run_Test, DeathsBookTheKillTallyAndTheEmployersDeathIsAKeyCharacters) {
    HumanEntity* employer = One_Mission_Employer("kill.mis", Guarded_Mission());
    Install_Game_Missions();
    // The behaviour sees the employer as one.
    Behaviour_Target_Info seen_employer, seen_player;
    Behaviour_Services().describe(employer, seen_employer);
    Behaviour_Services().describe(player, seen_player);
    EXPECT_TRUE(seen_employer.employer);
    EXPECT_FALSE(seen_player.employer);
    info->OfferMission(*employer, *player);
    Answer_Last(true);
    CMission* m = info->Current_Mission();
    ASSERT_NE(m, nullptr);
    Steps(*m, 1);
    HumanEntity* guard = nullptr;
    for (ExecuteObject* o = kernel->First_Awake(); o; o = Base_server::Next_In_List(o))
        if (auto* h = HumanEntity::From_Execute(o);
            h && h != employer && h != m->Item(m->Event(0)) && (h->state & HUMAN_MISSION_PERSON))
            guard = h;
    ASSERT_NE(guard, nullptr) << "the guards are made by the people table";
    Payment_Tally before;
    before.From_Words(m->State().tally);
    guard->Die(Vector3D(1, 0, 0), false, nullptr);
    Payment_Tally after;
    after.From_Words(m->State().tally);
    EXPECT_EQ(after.enemies_killed_extra.count, before.enemies_killed_extra.count + 1);
    EXPECT_EQ(after.people_killed_count, before.people_killed_count);
    employer->Die(Vector3D(1, 0, 0), false, nullptr);
    EXPECT_FALSE(info->Running());
    EXPECT_EQ(Game_Missions().failed, 1u);
    ASSERT_FALSE(Seen().boxes.empty());
    EXPECT_EQ(Seen().boxes.back().rfind(MISSION_KEY_CHARACTER_TEXT, 0), 0u);
}

// Message parameters: "%%" is a percent sign, each other "%" takes the next parameter (a place
// by its coordinates in the world without districts, an item by its name), one beyond the
// parameters gives nothing.
TEST_F(Mission_Run_Test, MessageParametersNamePlacesAndItems) {
    Mission_Rows rows = Reach_Mission(0, 20);
    rows.events.push_back(Kill_Mission().events[0]);
    struct Case {
        const char* message;
        std::vector<std::pair<const char*, const char*>> parameters;
        const char* shown;
    } cases[] = {
        {"Go to %, 100%% sure", {{"Corner", "place"}}, "Go to (20, 0), 100% sure"},
        {"Find % at %", {{"Boss", "item"}, {"Boss", "place"}}, "Find Bandit at (30, 0)"},
        {"% and %", {{"Corner", "place"}}, "(20, 0) and "},
        {"Nothing %", {{"Nowhere", "place"}}, "Nothing "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Mission_Rows m = rows;
        m.description = {{"MessageType", "phone"}, {"Message", c.message}};
        for (const auto& [event, type] : c.parameters) {
            m.description.push_back({"MessageParameterEvent", event});
            m.description.push_back({"MessageParameterType", type});
        }
        Write_Mission("words.mis", m);
        auto* mission = new CMission();
        missions.push_back(mission);
        ASSERT_TRUE(mission->Load("Data\\Missions\\words.mis", nullptr, false));
        EXPECT_EQ(mission->ExpandMessage(mission->State().mission.description), c.shown);
    }
}

// The saved game's missions record through the game's own owner slot: a running mission comes
// back as a new mission object of the game's list and goes on.
TEST_F(Mission_Run_Test, TheSavedGamesRecordBringsTheRunningMissionBack) {
    Mission_Rows two = Reach_Mission(0, 20);
    two.events.push_back(Reach_Mission(0, 60).events[0]);
    two.events[1].name = "Second";
    HumanEntity* employer = One_Mission_Employer("two.mis", two);
    Install_Game_Missions();
    info->OfferMission(*employer, *player);
    Answer_Last(true);
    CMission* m = info->Current_Mission();
    Move_Player(Vector3D(20, 0, 0));
    Steps(*m, 12);
    ASSERT_EQ(m->Current_Event(), 1);
    const Saved_Game_Owner& owner = Saved_Game_Owner_Of(SAVED_RECORD_MISSIONS);
    std::vector<uint8_t> bytes;
    {
        FileClass out("missions", bytes);
        owner.save(out);
    }
    Game_Missions() = Missions_State();
    for (auto* step : {owner.check, owner.load}) {
        FileClass in("missions", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        step(in);
    }
    CMission* restored = info->Current_Mission();
    ASSERT_NE(restored, nullptr);
    EXPECT_NE(restored, m);
    EXPECT_EQ(restored->Current_Event(), 1);
    Move_Player(Vector3D(60, 0, 0));
    Steps(*restored, 12);
    EXPECT_TRUE(restored->Finished());
    EXPECT_EQ(Game_Missions().completed, 1u);
}

namespace {

// The mission handlers of an NPC's behaviour, as the running game installs them.
struct Npc_Behaviour_Installed {
    Npc_Services_Hooks kept_npc = Npc_Services();
    Mission_Npc_Hooks kept_mission = Mission_Npc_Services();
    Contact_Services kept_contacts = Contact_Hooks();
    Shot_Services kept_shots = Shot_Hooks();
    Npc_Behaviour_Installed() { Install_Npc_Behaviour(); }
    ~Npc_Behaviour_Installed() {
        Npc_Services() = kept_npc;
        Mission_Npc_Services() = kept_mission;
        Contact_Hooks() = kept_contacts;
        Shot_Hooks() = kept_shots;
    }
};

NpcBehaviour& Mind(Model_Entity_class* person) {
    auto* controller =
        dynamic_cast<NpcController*>(static_cast<HumanEntity*>(person)->Controller());
    EXPECT_NE(controller, nullptr);
    return *static_cast<NpcBehaviour*>(controller->Behaviour());
}

MissionReaction& Post_Of(Model_Entity_class* person) {
    return *static_cast<MissionReaction*>(Mind(person).Part(PART_MISSION_REACTION));
}

bool Runs_Mission_Reaction(Model_Entity_class* person) {
    NpcBehaviour& b = Mind(person);
    return Npc_Slot_Pick(b.GetNpcType(), SLOT_EXECUTE, b.Current(), false, b.flags,
                         b.mission_flags) == PART_MISSION_REACTION;
}

} // namespace

// The event's people are directed through the NPC side: the target (a hand killer) keeps a
// post of 20 about its place, each guard one of 10 (or escorts the player, or guards the
// target as its victim), all protected, and they run the mission reaction; the event's
// "on event" marks come when it is done; the end of the mission releases them all.
TEST_F(Mission_Run_Test, TheEventsPeopleKeepTheirPostsUntilTheMissionEnds) {
    Npc_Behaviour_Installed behaviour;
    enum Who { NONE, PLAYER, TARGET };
    const struct Case {
        const char* key; // an event key set to 1, or ""
        int32_t guard_flags;
        Who guard_entity;
        int32_t flags_when_done;
        Who entity_when_done;
    } cases[] = {
        {"", MF_POST, NONE, MF_POST, NONE},
        {"PeopleReactEvent", MF_POST | MF_POST_FOLLOWS | MF_AGGRESSIVE_GUARD, PLAYER,
         MF_POST | MF_POST_FOLLOWS | MF_AGGRESSIVE_GUARD, PLAYER},
        {"PeopleDoNotLikeItem", MF_POST | MF_VICTIM, TARGET, MF_POST | MF_VICTIM, TARGET},
        {"PeopleReactEventOnEvent", MF_POST, NONE, MF_POST | MF_VICTIM, PLAYER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Mission_Rows rows = Guarded_Mission();
        std::vector<writers::Table_Row>& boss = rows.events[0].rows;
        boss.insert(boss.begin() + 1, {"ItemHumanKillPlayer", "1"});
        if (*c.key)
            boss.insert(boss.begin() + 1, {c.key, "1"});
        rows.events.push_back(Reach_Mission(0, 500).events[0]);
        HumanEntity* employer = One_Mission_Employer("kill.mis", rows);
        info->OfferMission(*employer, *player);
        Answer_Last(true);
        CMission* m = info->Current_Mission();
        ASSERT_NE(m, nullptr);
        Steps(*m, 1);
        Model_Entity_class* target = m->Item(m->Event(0));
        ASSERT_NE(target, nullptr);
        auto entity = [&](Who w) -> Model_Entity_class* {
            return w == PLAYER ? player : w == TARGET ? target : nullptr;
        };
        EXPECT_EQ(Mind(target).mission_flags, MF_POST | MF_PLAYER_KILLER);
        EXPECT_FLOAT_EQ(Post_Of(target).Radius(), 20.0f);
        EXPECT_TRUE(Mind(target).flags & BF_PROTECTED);
        EXPECT_TRUE(Runs_Mission_Reaction(target));
        const std::vector<uint32_t> guards = m->Created_People(0);
        ASSERT_EQ(guards.size(), 2u);
        std::vector<Model_Entity_class*> people;
        for (uint32_t id : guards) {
            Model_Entity_class* guard =
                Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(id));
            ASSERT_NE(guard, nullptr);
            people.push_back(guard);
            EXPECT_EQ(Mind(guard).mission_flags, c.guard_flags);
            EXPECT_EQ(Post_Of(guard).Mission_Entity(), entity(c.guard_entity));
            EXPECT_FLOAT_EQ(Post_Of(guard).Radius(), 10.0f);
            EXPECT_TRUE(Mind(guard).flags & BF_PROTECTED);
            EXPECT_TRUE(Runs_Mission_Reaction(guard));
        }
        static_cast<HumanEntity*>(target)->Die(Vector3D(1, 0, 0), false, nullptr);
        Steps(*m, 12);
        ASSERT_EQ(m->Current_Event(), 1) << "the kill is done";
        for (Model_Entity_class* guard : people) {
            EXPECT_EQ(Mind(guard).mission_flags, c.flags_when_done);
            EXPECT_EQ(Post_Of(guard).Mission_Entity(), entity(c.entity_when_done));
        }
        info->EndCurrentMission(2);
        EXPECT_FALSE(info->Running());
        for (Model_Entity_class* guard : people) {
            // Released when the mission ends (an escort's follow bit means nothing without
            // the post).
            EXPECT_EQ(Mind(guard).mission_flags & ~MF_POST_FOLLOWS, 0);
            EXPECT_EQ(Post_Of(guard).Mission_Entity(), nullptr);
            EXPECT_FALSE(Runs_Mission_Reaction(guard));
        }
        delete info;
        info = nullptr;
    }
}

// A new single-player game starts the story's first transitional mission with the new player
// as its employer on the player's 15th frame, not before; no story without IntroductionMission,
// in a network game, after an instant-action choice of the menu, for a player of a saved game
// or for a respawned one. The global messaging's key shows the running mission's message.
TEST_F(Mission_Run_Test, ANewGameStartsTheStoryAndTheKeyRepeatsItsMessage) {
    Write_Mission("trans0.mis", Reach_Mission(0, 500));
    Write_List({Employer("Tamsin Orr", {"trans0.mis"})});
    Start_List("Tamsin Orr");
    Install_Game_Missions();
    GameSettings& s = Settings();
    const uint8_t introduction = s.IntroductionMission, multiplayer = s.Multiplayer;
    const uint8_t resurrect = s.NoResurrect;
    auto frames = [](CHand& player, int count) {
        for (int i = 0; i < count; ++i)
            player.Execute(playerfix::DT);
    };
    struct Case {
        const char* what;
        uint8_t introduction, multiplayer;
        const char* choice;
        bool from_saved_game;
    };
    for (const Case& c :
         {Case{"no IntroductionMission", 0, 0, "", false}, Case{"a network game", 1, 1, "", false},
          Case{"an instant-action mission chosen", 1, 0, "errand.mis", false},
          Case{"a player of a saved game", 1, 0, "", true}}) {
        s.IntroductionMission = c.introduction;
        s.Multiplayer = c.multiplayer;
        Menu_State().mission_name = c.choice;
        CHand* player = Make_Local_Player(world.get());
        players.push_back(player);
        if (c.from_saved_game)
            player->begins_game = 0;
        frames(*player, 20);
        EXPECT_FALSE(info->Running()) << "no story with " << c.what;
    }
    s.IntroductionMission = 1;
    s.Multiplayer = multiplayer;
    Menu_State().mission_name.clear();
    CHand* fresh = Make_Local_Player(world.get());
    players.push_back(fresh);
    EXPECT_FALSE(info->Running()) << "the story waits for the player's frames";
    frames(*fresh, int(PLAYER_NEW_GAME_FRAME) - 1);
    EXPECT_FALSE(info->Running()) << "not before the 15th frame";
    frames(*fresh, 1);
    ASSERT_TRUE(info->Running());
    CMission* story = info->Current_Mission();
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(story->State().file_name, MISSION_STORY_FILE);
    EXPECT_EQ(story->Employer(), fresh);
    Answer_Last(true);
    Steps(*story, 1);
    EXPECT_EQ(story->Current_Event(), 0);
    auto shown = [] {
        return Seen().windows.size() + Seen().messages.size() + Seen().boxes.size();
    };
    const size_t before = shown();
    ASSERT_NE(Last_Mission_Screen, nullptr);
    Last_Mission_Screen();
    EXPECT_EQ(shown(), before + 1) << "the message again";
    Last_Mission_Screen = nullptr;

    // A respawn in a single-player game with resurrection does not begin the game again.
    info->EndCurrentMission(2);
    kernel->Execute(0);
    ASSERT_FALSE(info->Running());
    s.NoResurrect = 0;
    CHand* respawned = fresh->Respawn(false, false, false, 0);
    ASSERT_NE(respawned, nullptr);
    players.push_back(respawned);
    frames(*respawned, 20);
    EXPECT_FALSE(info->Running()) << "no story after a respawn";
    Player_Services().new_game = nullptr;
    s.IntroductionMission = introduction;
    s.NoResurrect = resurrect;
}

// Sellers offer the weapons that an enabled employer allows and picklocks up to the highest
// allowed level; other goods always, and everything while no mission list exists.
TEST_F(Mission_Run_Test, SellersOfferTheWeaponsAndPicklocksTheEmployersAllow) {
    root.Write_File("data/sellers.inf",
                    writers::Table_Text(writers::SELLERS_TABLE_HEADER,
                                        {{"SellerType", "Gunsmith"},
                                         {"Item", "Pistol"},
                                         {"Item", "Shotgun"},
                                         {"Item", "Pistol clip"},
                                         {"Item", "Mechanical picklock, level 1"}}));
    ASSERT_TRUE(Sellers_Table().Load("data\\sellers.inf"));
    const struct {
        std::vector<writers::Employer_Rows> list; // empty: no mission list
        const char* stock;
    } cases[] = {
        {{}, "Pistol, Shotgun, Pistol clip, Mechanical picklock, level 1"},
        {{{"Tamsin Orr", {{"Enabled", "1"}, {"AllowedWeapon", "pistol"}}},
          {"Hollis Vane",
           {{"Enabled", "0"}, {"AllowedWeapon", "Shotgun"}, {"AllowedPicklockLevel", "3"}}}},
         "Pistol, Pistol clip"},
        {{{"Tamsin Orr", {{"Enabled", "1"}, {"AllowedPicklockLevel", "1"}}}},
         "Pistol clip, Mechanical picklock, level 1"},
    };
    Npc_Services().seller_offers = nullptr;
    Install_Game_Missions();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stock);
        delete info;
        info = nullptr;
        Game_Missions() = Missions_State();
        if (!c.list.empty()) {
            Write_List(c.list);
            Start_List("Tamsin Orr");
        }
        const Vector3D at(5, 0, 0);
        auto* seller = new HumanEntity("human.tkm", "Gunsmith Orvel", world.get(), 0, &at, nullptr,
                                       2, true, true); // a special person sells
        std::string stock;
        for (const Npc_Stock_Record& r : seller->seller_stock)
            stock += (stock.empty() ? "" : ", ") + r.item_name;
        EXPECT_EQ(stock, c.stock);
        Delete_Execute(seller);
    }
    Npc_Services().seller_offers = nullptr;
    Sellers_Table().Clear();
}

// The guards of an event come in the number the player's people-count factor gives (the menu's
// slider, doubled): two guards at 1, one at 0.5, four at 2.
TEST_F(Mission_Run_Test, TheEventsPeopleFollowThePlayersPeopleCountFactor) {
    const float saved = Settings().MissionFactor[0];
    const struct {
        float factor;
        size_t people;
    } cases[] = {{1.0f, 2}, {0.5f, 1}, {2.0f, 4}};
    HumanEntity* employer = One_Mission_Employer("kill.mis", Guarded_Mission());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        Settings().MissionFactor[0] = c.factor;
        info->OfferMission(*employer, *player);
        Answer_Last(true);
        CMission* m = info->Current_Mission();
        ASSERT_NE(m, nullptr);
        Steps(*m, 1);
        EXPECT_EQ(m->Created_People(0).size(), c.people);
        // Ended (failed), so that the employer's next offer is a new mission.
        info->EndCurrentMission(2);
        info->Execute(playerfix::DT);
        ASSERT_FALSE(info->Running());
    }
    Settings().MissionFactor[0] = saved;
}
