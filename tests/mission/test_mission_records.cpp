// The missions' record of a saved game: every record round-trips with the same bytes; a mission
// whose file draws its number of events reads back into the saved list whatever the generator
// says on loading; corrupt records (cut short, indices outside their lists, mission names that
// leave the missions folder, huge counts) fail with a clear error.
#include "tables_fixture.h"

#include "core/error.h"
#include "core/file.h"
#include "mission/mission_records.h"
#include "sys/random.h"
#include "writers/mission_writer.h"

#include <string>
#include <vector>

namespace {

const char RANGED[] = "MISSION\n[Description]\nName = Ranged\nMessage = go\n[Events]\n"
                      "Event = walk\nType = reach\nPlaceX = 4\nItemsNumberFrom = 1\n"
                      "ItemsNumberTo = 3\nEvent = fetch\nType = take\nItemType = thing\n"
                      "ItemName = Pistol\n";

std::unique_ptr<Mission_State> Mission(const char* file, uint32_t seed) {
    auto m = std::make_unique<Mission_State>();
    m->file_name = std::string("Data\\Missions\\") + file;
    Random_Seed(seed);
    EXPECT_TRUE(Read_Mission_File(m->file_name.c_str(), {}, m->mission));
    m->place_marks = {{{1, 2, 3}, 1}, {{-4, 5.5f, 0}, 2}};
    m->display_items = {7, 9};
    m->current_event = 1;
    m->started = true;
    m->tally[0] = 3;
    m->tally[34] = 0x40490fdb;
    m->mission.events.back()->item_slot = 0;
    m->mission.events.back()->item_entity_id = 12;
    return m;
}

Missions_State State(test::Temp_Data_Root& root, uint32_t seed) {
    root.Write_File("data/missions/ranged.mis", RANGED);
    for (const writers::Demo_Mission_File& f : writers::Demo_Missions())
        root.Write_File("data/missions/" + f.file_name, writers::Mission_Text(f.rows));
    root.Write_File("data/missions/missions.dat",
                    writers::Mission_List_Text(writers::Demo_Mission_List()));
    Missions_State s;
    EXPECT_TRUE(s.list.Load(MISSION_LIST_FILE));
    s.list.Employers()[0].last_mission = 2;
    s.list.Employers()[0].pending_money = 150;
    s.employer_missions.push_back(Mission("ranged.mis", seed));
    s.story = Mission("passage.mis", seed);
    s.completed = 2;
    s.running = true;
    s.current_employer = 0;
    s.player_id = 5;
    return s;
}

std::vector<uint8_t> Bytes(const Missions_State& s) {
    std::vector<uint8_t> bytes;
    FileClass f("missions", bytes);
    Save_Missions_State(f, s);
    return bytes;
}

void Load(const std::vector<uint8_t>& bytes, Missions_State& s) {
    FileClass f("missions", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
    Load_Missions_State(f, {}, s);
}

std::string Load_Error(const std::vector<uint8_t>& bytes) {
    Missions_State s;
    try {
        Load(bytes, s);
    } catch (const Engine_Error& e) {
        return e.Text();
    }
    return "";
}

} // namespace

TEST(Mission_Records, Records_Round_Trip_With_The_Same_Bytes) {
    test::Temp_Data_Root root;
    for (bool empty : {true, false}) {
        const Missions_State s = empty ? Missions_State() : State(root, 1);
        const std::vector<uint8_t> bytes = Bytes(s);
        Missions_State back;
        Load(bytes, back);
        EXPECT_EQ(Bytes(back), bytes) << (empty ? "no missions" : "missions");
        if (!empty) {
            ASSERT_TRUE(back.employer_missions[0] && back.story);
            EXPECT_EQ(back.employer_missions[0]->mission.events.back()->item_slot, 0);
            EXPECT_EQ(back.list.Employers()[0].pending_money, 150.0f);
        }
    }
}

// The file draws 1 to 3 walks: the saved game keeps its draw, so reading it back under another
// generator state gives the saved list and reads every byte after it in step.
TEST(Mission_Records, A_Drawn_Event_Count_Reads_Back_As_Saved) {
    test::Temp_Data_Root root;
    const Missions_State s = State(root, 1); // first draw 41: one walk
    ASSERT_EQ(s.employer_missions[0]->mission.events.size(), 2u);
    const std::vector<uint8_t> bytes = Bytes(s);
    Random_Seed(20000); // first draw 32767 or near: three walks
    Missions_State back;
    Load(bytes, back);
    EXPECT_EQ(back.employer_missions[0]->mission.events.size(), 2u);
    EXPECT_EQ(back.current_employer, 0);
    EXPECT_EQ(Bytes(back), bytes);
}

TEST(Mission_Records, Corrupt_Records_Fail_With_A_Clear_Error) {
    test::Temp_Data_Root root;
    const std::vector<uint8_t> good = Bytes(State(root, 1));
    const std::string folder = "Data\\Missions\\ranged.mis";
    const auto find = [&](const std::string& text) {
        const auto at = std::search(good.begin(), good.end(), text.begin(), text.end());
        EXPECT_NE(at, good.end()) << text;
        return size_t(at - good.begin());
    };
    const auto with_name = [&](const std::string& from, const std::string& to) {
        std::vector<uint8_t> b(good.begin(), good.begin() + long(find(from)) - 4);
        const uint32_t n = uint32_t(to.size());
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(n >> (8 * i)));
        b.insert(b.end(), to.begin(), to.end());
        b.insert(b.end(), good.begin() + long(find(from) + from.size()), good.end());
        return b;
    };
    // The story mission's record ends with its events, current event and the rest.
    std::vector<uint8_t> slot = good, current = good, huge = good;
    // The last event of the story mission is its only one: its give slot sits 4 + 2 x 1 + ...
    // bytes from its end; find the employer mission's item slot 0 after its save id 12.
    const uint8_t id12[] = {12, 0, 0, 0, 0, 0, 0, 0};
    const auto at = std::search(good.begin(), good.end(), std::begin(id12), std::end(id12));
    ASSERT_NE(at, good.end());
    slot[size_t(at - good.begin()) + 4] = 99;
    // The employer count, right after the two counters and the running flag.
    huge[9] = huge[10] = huge[11] = huge[12] = 0xFF;
    // The story mission's current event: 35 tally words, 2 flags and 2 closing flags from the
    // end: 4 + 1 + 1 + 140 + 1 + 1 bytes.
    current[current.size() - 148] = 77;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"cut", std::vector<uint8_t>(good.begin(), good.end() - 1), "cut short"},
        {"longer",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }(),
         "bytes left"},
        {"slot", slot, "slot index"},
        {"current", current, "current event"},
        {"huge count", huge, "count"},
        {"parent", with_name(folder, "Data\\Missions\\..\\x.mis"), "missions folder"},
        {"drive", with_name(folder, "C:\\x.mis"), "missions folder"},
        {"other folder", with_name(folder, "Data\\Other\\ranged.mis"), "missions folder"},
        {"separator", with_name(folder, "Data\\Missions\\sub/ranged.mis"), "missions folder"},
        {"given name", with_name("errand.mis", "/etc/x"), "bare file name"},
        {"missing file", with_name(folder, "Data\\Missions\\gone.mis"), "no longer reads"},
    };
    for (const auto& c : cases)
        EXPECT_NE(Load_Error(c.bytes).find(c.error), std::string::npos)
            << c.what << ": " << Load_Error(c.bytes);
}
