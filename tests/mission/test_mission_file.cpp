// The mission file and the mission list: the reader's keys and defaults, the expansion of
// ItemsNumber with a fixed seed, the demo's missions dumped to committed text, the list's
// employers with only bare mission names, and the choice of the mission an employer offers.
#include "tables_fixture.h"

#include "mission/mission_file.h"
#include "mission/mission_list.h"
#include "sys/random.h"
#include "writers/mission_writer.h"

#include <functional>
#include <string>
#include <vector>

using test::Format;

namespace {

// Docks and Harbour share number 3, so one number in a range can pick two districts. No district
// has number 9, which a row below relies on.
const std::vector<Mission_District> DISTRICTS = {
    {"Docks", 3}, {"Market", 4}, {"Hill", 5}, {"Harbour", 3}};

// Writes the text over the same file on each call, then reads it through a path with backslashes
// and other letter case. The record comes back even when the read fails, so a caller can check
// that it was left empty. A caller whose text draws item numbers must call Random_Seed first,
// since nothing is seeded here.
Mission_File Read(test::Temp_Data_Root& root, const std::string& text, bool* ok = nullptr) {
    root.Write_File("data/missions/m.mis", text);
    Mission_File m;
    const bool read = Read_Mission_File("Data\\Missions\\m.mis", DISTRICTS, m);
    if (ok)
        *ok = read;
    return m;
}

// The comma goes in once there is text before it: {"a", "b"} gives "a,b" and an empty list gives
// "", which shows as [] in the dump.
std::string Join(const std::vector<std::string>& list) {
    std::string s;
    for (const std::string& t : list)
        s += (s.empty() ? "" : ",") + t;
    return s;
}

// Every setting of an event on one line, then its people groups.
std::string Event_Text(const CMissionEvent& e) {
    // The arguments follow the conversions one for one, so a new setting needs both at the same
    // place, and changing the layout changes the committed missions.txt. Some settings are shown
    // in brief: the parameter types by their count, the item's characteristics by hit points, and
    // a group's by accuracy.
    std::string s = Format(
        "event '%s' type %d timer %g auto %d force %d skip %d\n"
        "  message '%s' type %d params [%s] [%zu] items [%s] places [%s]\n"
        "  succeed '%s' %d failed '%s' %d return '%s'\n"
        "  place mode %d as '%s' near '%s' far '%s' location '%s' at %g %g %g angle %g "
        "employer %d far %d by item '%s' districts [%s] radii %g %g\n"
        "  item auto %d type %d name '%s' from '%s' %d precreate %d plate '%s' colour '%s' "
        "driver %d lock %d %d alarm %d human %d sort '%s' file '%s' skin %d hp %g "
        "gad %d kill %d %d number %d %d %d all %d give '%s' take '%s' employer %d create in "
        "'%s' notify %d\n"
        "  people remove %d react %d %d dislike %d %d precreate %d groups %zu\n",
        e.name.c_str(), e.type, double(e.timer), e.timer_auto, e.take_by_force, e.skip_post_check,
        e.message.c_str(), e.message_type, Join(e.message_parameter_events).c_str(),
        e.message_parameter_types.size(), Join(e.display_event_items).c_str(),
        Join(e.display_event_places).c_str(), e.message_succeed.c_str(), e.message_succeed_type,
        e.message_failed.c_str(), e.message_failed_type, e.message_return.c_str(), e.place_mode,
        e.place_as_event.c_str(), e.place_near_event.c_str(), e.place_far_from_event.c_str(),
        e.place_location.c_str(), double(e.place_position[0]), double(e.place_position[1]),
        double(e.place_position[2]), double(e.place_angle), e.place_employer,
        e.place_far_from_employer, e.place_by_item_from_event.c_str(),
        Join(e.place_districts).c_str(), double(e.place_min_radius), double(e.place_max_radius),
        e.item_auto, e.item_type, e.item_name.c_str(), e.item_from_event.c_str(),
        e.item_from_event_auto, e.item_pre_create, e.car_plate.c_str(), e.car_colour.c_str(),
        e.car_with_human, e.car_lock_type, e.car_lock_level, e.car_alarm_level, e.human_type,
        e.human_sort.c_str(), e.human_file.c_str(), e.human_skin,
        double(e.human_characteristics.values[HV_HIT_POINTS]), e.human_gad, e.human_kill_player,
        e.human_kill_player_on_event, e.items_number, e.items_number_from, e.items_number_to,
        e.items_number_all, e.item_give_from_event.c_str(), e.item_to_take_name.c_str(),
        e.item_employer, e.item_create_in_event.c_str(), e.human_attack_notify,
        e.people_remove_others, e.people_react_event, e.people_react_event_on_event,
        e.people_do_not_like_item, e.people_do_not_like_item_on_event, e.people_pre_create,
        e.people.size());
    for (const CMissionPeople& g : e.people)
        s += Format("  group %d '%s' type %d file '%s' skin %d accuracy %g default %d\n", g.number,
                    g.name.c_str(), g.type, g.file.c_str(), g.skin,
                    double(g.characteristics.values[HV_ACCURACY]), g.default_creation_type);
    return s;
}

// The description is itself an event record, so the same function prints it, ahead of the events.
// Events made by ItemsNumber are already separate records here, so each copy gets its own block.
std::string Mission_Dump(const Mission_File& m) {
    std::string s = "mission '" + m.name + "'\n" + Event_Text(m.description);
    for (const auto& e : m.events)
        s += Event_Text(*e);
    return s;
}

} // namespace

// Each row is read as the whole events section of a new mission. Where two rows hold the same keys
// in another order, they pin down whether order matters: ItemCreateInEvent clears an earlier
// ItemPreCreate but not a later one, while Message and MessageType give the same result either
// way, because Message fills in the phone type just where no type was set.
TEST(Mission_File, Keys_Fill_The_Current_Record) {
    test::Temp_Data_Root root;
    const struct {
        const char* lines; // the events section's lines
        std::function<void(const Mission_File&)> check;
    } cases[] = {
        {"Event = a\nPlaceX = 5\n",
         [](const Mission_File& m) {
             // A coordinate alone is enough to make the place a given one, in "World". The next
             // row shows that the default does not overwrite a location named before the
             // coordinate.
             EXPECT_EQ(m.events[0]->place_location, "World");
             EXPECT_EQ(m.events[0]->place_mode, PLACE_GIVEN);
         }},
        {"Event = a\nPlaceLocation = office\nPlaceY = 2\n",
         [](const Mission_File& m) { EXPECT_EQ(m.events[0]->place_location, "office"); }},
        {"Event = a\nMessage = hi\n",
         [](const Mission_File& m) { EXPECT_EQ(m.events[0]->message_type, MESSAGE_PHONE); }},
        {"Event = a\nMessageType = accept\nMessage = hi\n",
         [](const Mission_File& m) { EXPECT_EQ(m.events[0]->message_type, MESSAGE_ACCEPT); }},
        {"Event = a\nMessage = hi\nMessageType = accept\n",
         [](const Mission_File& m) { EXPECT_EQ(m.events[0]->message_type, MESSAGE_ACCEPT); }},
        {"Event = a\nMessageType = Phone\nMessageFailed = no\n",
         [](const Mission_File& m) {
             EXPECT_EQ(m.events[0]->message_type, MESSAGE_NONE) << "value words are exact";
             // An event's failed type starts as MESSAGE_NONE; giving the text without a type turns
             // it into MESSAGE_COMPLETE, so the text is not lost.
             EXPECT_EQ(m.events[0]->message_failed_type, MESSAGE_COMPLETE);
         }},
        {"Event = a\nPlaceDistricts = \"3-5, -4\"\nPlaceDistricts = 9\n",
         [](const Mission_File& m) {
             // 3-5 picks Docks, Market, Hill and Harbour, and -4 takes Market out again. The
             // second key names a number no district has: it adds nothing and does not clear the
             // earlier choice. The expected order is not that of the district table, so the
             // comparison also fixes the order.
             EXPECT_EQ(m.events[0]->place_districts,
                       (std::vector<std::string>{"Docks", "Harbour", "Hill"}));
         }},
        {"Event = a\nPlaceDistricts = 3-5,-4\n",
         [](const Mission_File& m) {
             // The same list without quotes or a space must give the same districts.
             EXPECT_EQ(m.events[0]->place_districts,
                       (std::vector<std::string>{"Docks", "Harbour", "Hill"}));
         }},
        {"Event = a\nItemHumanType = pirate\nPeople\nPeopleType = cop\n",
         [](const Mission_File& m) {
             // An unknown word leaves the type at neutral instead of failing the read.
             EXPECT_EQ(m.events[0]->human_type, HUMAN_NEUTRAL);
             ASSERT_EQ(m.events[0]->people.size(), 1u);
             EXPECT_EQ(m.events[0]->people[0].type, HUMAN_COP);
             EXPECT_EQ(m.events[0]->people[0].number, 1) << "a type raises 0 to 1";
         }},
        {"Event = a\nItemPreCreate = 1\nItemCreateInEvent = b\n",
         [](const Mission_File& m) { EXPECT_FALSE(m.events[0]->item_pre_create); }},
        {"Event = a\nItemCreateInEvent = b\nItemPreCreate = 1\n",
         [](const Mission_File& m) { EXPECT_TRUE(m.events[0]->item_pre_create); }},
        {"Event = a\nItemHumanCharacteristics\nHitPoints = 77\nPeople\nAccuracy = 12\n"
         "PeopleCharacteristics\nAccuracy = 33\nEvent = b\nHitPoints = 5\n",
         [](const Mission_File& m) {
             // The characteristics keys go to whichever set was opened last.
             // ItemHumanCharacteristics opens the item's, so 77 goes there; People starts a group
             // but opens no set, so 12 still goes to the item; PeopleCharacteristics opens the
             // group's, which takes 33.
             const CMissionEvent& a = *m.events[0];
             EXPECT_EQ(a.human_characteristics.values[HV_HIT_POINTS], 77.0f);
             EXPECT_EQ(a.human_characteristics.values[HV_ACCURACY], 12.0f)
                 << "a People marker keeps the item's set";
             EXPECT_EQ(a.people[0].characteristics.values[HV_ACCURACY], 33.0f);
             // A new event closes the open set, so HitPoints = 5 does not reach b, whose value
             // stays unset.
             EXPECT_EQ(m.events[1]->human_characteristics.values[HV_HIT_POINTS], HUMAN_VALUE_UNSET);
         }},
        {"Event = a\nItemCarLockType = mechanical\nItemCarLockLevel = random\n"
         "ItemCarAlarmLevel = 5\nItemType = boat\nItemFromEvent = b\n",
         [](const Mission_File& m) {
             const CMissionEvent& a = *m.events[0];
             // The lock and alarm keys take words as well as plain numbers: mechanical becomes 1,
             // random becomes the marker MISSION_CAR_RANDOM, and 5 is kept as it is.
             EXPECT_EQ(a.car_lock_type, 1);
             EXPECT_EQ(a.car_lock_level, MISSION_CAR_RANDOM);
             EXPECT_EQ(a.car_alarm_level, 5);
             // ItemFromEvent sets the item type itself, whatever the ItemType line before it said.
             EXPECT_EQ(a.item_type, ITEM_FROM_EVENT);
         }},
        {"PeopleNumber = 4\nType = kill\nMessage = early\n",
         [](const Mission_File& m) { EXPECT_TRUE(m.events.empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // An assertion that fails inside a check leaves just that lambda, so the later rows still
        // run.
        const Mission_File m = Read(root, std::string("MISSION\n[Events]\n") + c.lines);
        c.check(m);
    }
}

TEST(Mission_File, The_Description_Has_Its_Own_Defaults) {
    test::Temp_Data_Root root;
    // Three Name keys stand in three places: before any section, in the description and in the
    // events. The mission takes its name from the description's alone.
    const Mission_File m = Read(root, "MISSION\nName = outside\n[Description]\nName = Ride\n"
                                      "Message = Go\nMessageType = accept\n[Events]\n"
                                      "Name = ignored\nEvent = a\n");
    EXPECT_EQ(m.name, "Ride");
    EXPECT_EQ(m.description.message_type, MESSAGE_ACCEPT);
    EXPECT_EQ(m.description.message_failed_type, MESSAGE_COMPLETE);
    // The description starts with a failed type of MESSAGE_COMPLETE and an event with none, yet
    // the event still holds the default texts.
    EXPECT_EQ(m.events[0]->message_failed_type, MESSAGE_NONE);
    EXPECT_EQ(m.events[0]->message_failed, MISSION_DEFAULT_FAILED);
    EXPECT_EQ(m.events[0]->message_return, MISSION_DEFAULT_RETURN);
}

TEST(Mission_File, Items_Numbers_Expand_Into_Copies) {
    test::Temp_Data_Root root;
    const struct {
        const char* keys;
        uint32_t seed;
        size_t events; // of the name "a", in a row, before "z"
    } cases[] = {
        {"ItemsNumber = 3\n", 1, 3},
        {"ItemsNumberFrom = 2\nItemsNumberTo = 4\n", 1, 2},    // first draw 41: 2 + 0
        {"ItemsNumberFrom = 2\nItemsNumberTo = 4\n", 5000, 3}, // first draw 16366: 2 + 1
        {"ItemsNumberFrom = 2\n", 1, 1},                       // no range, no draw
        {"ItemsNumber = 3\nItemsNumberAll = 1\n", 1, 1},
        {"ItemsNumber = 2000000000\n", 1, size_t(MISSION_MAX_EVENT_COPIES) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The numbers are drawn while the file is read, so the seed has to be set before each
        // Read.
        Random_Seed(c.seed);
        const Mission_File m = Read(root, std::string("MISSION\n[Events]\nEvent = a\n"
                                                      "Message = go\n") +
                                              c.keys + "Event = z\n");
        ASSERT_EQ(m.events.size(), c.events + 1);
        for (size_t i = 0; i < c.events; ++i) {
            EXPECT_EQ(m.events[i]->name, "a");
            // The copies drop the message, so that it is given once and not once for each item.
            EXPECT_EQ(m.events[i]->message_type, i == 0 ? MESSAGE_PHONE : MESSAGE_NONE);
        }
        EXPECT_EQ(m.events.back()->name, "z");
    }
}

// Found by fuzzing a saved game: saved numbers are only those the file's events can draw, so a
// damaged record cannot turn every event into the most copies there are.
TEST(Mission_File, Saved_Numbers_Are_Those_The_File_Can_Draw) {
    test::Temp_Data_Root root;
    root.Write_File("data/missions/saved.mis",
                    std::string("MISSION\n[Events]\nEvent = a\nItemsNumberFrom = 4\n"
                                "ItemsNumberTo = 2\nEvent = b\nItemsNumber = 3\n"));
    // Saved numbers stand one per event in file order, a then b. The range 4 to 2 is taken as 2 to
    // 4, so {2, 3} gives 2 + 3 = 5 events and {4, 3} gives 7, while 5 and 1 fall outside it.
    // ItemsNumber = 3 allows b just 3, and a list with no number for b is refused.
    const struct {
        std::vector<int32_t> numbers;
        bool read;
        size_t events;
    } cases[] = {
        {{2, 3}, true, 5},  {{4, 3}, true, 7},           {{5, 3}, false, 0},
        {{1, 3}, false, 0}, {{3, 2000000000}, false, 0}, {{3}, false, 0},
    };
    for (const auto& c : cases) {
        Mission_File m;
        EXPECT_EQ(Read_Mission_File("Data\\Missions\\saved.mis", DISTRICTS, m, &c.numbers), c.read)
            << c.numbers[0];
        EXPECT_EQ(m.events.size(), c.events) << c.numbers[0];
    }
}

TEST(Mission_File, Broken_Files_Leave_The_Mission_Empty) {
    test::Temp_Data_Root root;
    bool ok = true;
    EXPECT_TRUE(Read(root, "MISSIONS\n[Events]\nEvent = a\n", &ok).events.empty());
    EXPECT_FALSE(ok);
    // The value alone is as long as KEYVALUE_MAX_LINE, so with its key the line is over the limit.
    // Event a was complete before that line and must still be dropped.
    const Mission_File m = Read(
        root,
        "MISSION\n[Events]\nEvent = a\nMessage = " + std::string(KEYVALUE_MAX_LINE, 'x') + "\n",
        &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(m.events.empty());
    Mission_File none;
    EXPECT_FALSE(Read_Mission_File("Data\\Missions\\absent.mis", DISTRICTS, none));
}

// The demo's missions, read with a fixed seed and dumped with every setting.
TEST(Mission_File, The_Demo_Missions_Read_As_Committed) {
    test::Temp_Data_Root root;
    std::string dump;
    for (const writers::Demo_Mission_File& f : writers::Demo_Missions()) {
        // Seeding again for each file keeps its dump independent of how many numbers the files
        // before it drew.
        Random_Seed(1);
        dump += "file " + f.file_name + "\n" + Mission_Dump(Read(root, Mission_Text(f.rows)));
    }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "missions.txt"), dump);
}

TEST(Mission_List, Employers_Keep_Only_Bare_Mission_Names) {
    const struct {
        const char* name;
        bool bare;
    } names[] = {{"errand.mis", true},   {"", false},           {"..", false},
                 {"a..b.mis", false},    {"sub\\x.mis", false}, {"sub/x.mis", false},
                 {"/etc/passwd", false}, {"C:x.mis", false},    {"\\\\host\\x", false}};
    for (const auto& n : names)
        EXPECT_EQ(Is_Bare_Mission_Name(n.name), n.bare) << n.name;
    // The length is given because a plain literal would end at the zero byte and test just "a",
    // which is a bare name.
    EXPECT_FALSE(Is_Bare_Mission_Name(std::string("a\0b", 3)));

    test::Temp_Data_Root root;
    // Covers what the loader drops: a mission named before the first employer, and names that hold
    // a path. Ada is enabled and Bo is not, which the weapon and picklock checks below depend on.
    root.Write_File("data/missions/missions.dat",
                    "MISSIONS\nGiveMission = early.mis\nEmployer = Ada\nEnabled = 1\n"
                    "GiveMission = ..\\..\\x.mis\nGiveMission = ok.mis\n"
                    "TransitionalMission = C:\\t.mis\nAllowedWeapon = Pistol\n"
                    "AllowedPicklockLevel = 3\nEmployer = Bo\nRequiredExperience = 40\n"
                    "TransitionalMission = t.mis\nAllowedPicklockLevel = 5\n");
    Mission_List list;
    ASSERT_TRUE(list.Load(MISSION_LIST_FILE));
    ASSERT_EQ(list.Employers().size(), 2u);
    const CEmployer& ada = list.Employers()[0];
    EXPECT_EQ(ada.give_missions, std::vector<std::string>{"ok.mis"});
    EXPECT_EQ(ada.transitional_mission, "");
    // Bo is found through his transitional mission. A file that nobody lists falls back to the
    // first employer, whereas the search by name has no fallback and returns null.
    EXPECT_EQ(list.Find_Employer("t.mis")->name, "Bo");
    EXPECT_EQ(list.Find_Employer("nowhere.mis")->name, "Ada");
    EXPECT_EQ(list.Find_Employer_By_Name(""), nullptr);
    EXPECT_TRUE(list.Is_Weapon_Allowed("pistol"));
    EXPECT_EQ(list.Max_Picklock_Level(), 3) << "Bo is not enabled";
    // Bo's 40 counts here although he is not enabled.
    EXPECT_EQ(list.Last_Required_Experience(), 40.0f);
    list.Disable_Employers();
    EXPECT_FALSE(list.Is_Weapon_Allowed("Pistol"));
    // A failed load also clears what was loaded before. With no employers the required experience
    // is the largest float, so no ordinary experience reaches it.
    EXPECT_FALSE(list.Load("Data\\Missions\\absent.dat"));
    EXPECT_TRUE(list.Employers().empty());
    EXPECT_EQ(list.Last_Required_Experience(), 3.4028235e38f);
}

TEST(Mission_List, The_Demo_List_Names_The_Demo_Missions) {
    test::Temp_Data_Root root;
    root.Write_File("data/missions/missions.dat",
                    writers::Mission_List_Text(writers::Demo_Mission_List()));
    Mission_List list;
    ASSERT_TRUE(list.Load(MISSION_LIST_FILE));
    const CEmployer* e = list.Find_Employer_By_Name(writers::DEMO_EMPLOYER);
    ASSERT_NE(e, nullptr);
    // Every demo mission but the story's opening, which a new game starts by itself.
    std::vector<std::string> files;
    bool story = false;
    for (const writers::Demo_Mission_File& f : writers::Demo_Missions())
        if (f.file_name == "trans0.mis")
            story = true;
        else
            files.push_back(f.file_name);
    EXPECT_TRUE(story);
    // The comparison includes the order: the transitional mission must come last among the demo
    // missions, after those the employer gives, in the same order.
    std::vector<std::string> listed = e->give_missions;
    listed.push_back(e->transitional_mission);
    EXPECT_EQ(listed, files);
}

TEST(Mission_List, Offers_Follow_Experience_And_The_Last_Given) {
    CEmployer e;
    e.give_missions = {"a.mis", "b.mis", "c.mis"};
    e.required_experience = 10;
    Mission_Offer offer;
    // No transitional mission: the experience test must not offer the folder itself.
    Random_Seed(3);
    ASSERT_TRUE(Choose_Mission_Offer(e, 50, "", offer));
    EXPECT_FALSE(offer.transitional);
    EXPECT_TRUE(offer.paid);
    EXPECT_NE(offer.file_name, MISSIONS_FOLDER);
    for (int i = 0; i < 50; ++i) {
        // Choosing an offer updates both indices in the employer, so they are copied before the
        // call. With three missions, ruling out the last two given still leaves one to offer; a
        // shorter list could not pass both checks.
        const int32_t last = e.last_mission, second = e.second_last_mission;
        ASSERT_TRUE(Choose_Mission_Offer(e, 0, "", offer));
        EXPECT_NE(e.last_mission, last);
        EXPECT_NE(e.last_mission, second);
        EXPECT_EQ(offer.file_name, MISSIONS_FOLDER + e.give_missions[size_t(e.last_mission)]);
    }
    e.transitional_mission = "t.mis";
    ASSERT_TRUE(Choose_Mission_Offer(e, 9, "", offer));
    EXPECT_FALSE(offer.transitional) << "below the required experience";
    // Experience equal to the required 10 is enough, and 9 is not. Giving the transitional mission
    // is remembered in the employer, so the same call afterwards returns an ordinary one.
    ASSERT_TRUE(Choose_Mission_Offer(e, 10, "", offer));
    EXPECT_TRUE(offer.transitional);
    EXPECT_FALSE(offer.paid);
    EXPECT_EQ(offer.file_name, std::string(MISSIONS_FOLDER) + "t.mis");
    ASSERT_TRUE(Choose_Mission_Offer(e, 10, "", offer));
    EXPECT_FALSE(offer.transitional) << "given once";
    // A file named by the caller is offered as it is, unpaid, though the employer does not list it
    // and the experience is 0. It must still be a bare name, so the path below is refused.
    ASSERT_TRUE(Choose_Mission_Offer(e, 0, "x.mis", offer));
    EXPECT_EQ(offer.file_name, std::string(MISSIONS_FOLDER) + "x.mis");
    EXPECT_FALSE(offer.paid);
    EXPECT_FALSE(Choose_Mission_Offer(e, 0, "..\\x.mis", offer));
    CEmployer idle;
    EXPECT_FALSE(Choose_Mission_Offer(idle, 100, "", offer)) << "nothing to offer";
}
