// The people table: districts, templates, side words and inventory lists; a cut read; the
// weights of the numbers of people; the district's draw; the defaults a Type line inherits;
// the phrase sets, their fallbacks by kind and their draws; the templates a person is made of.
#include "tables_fixture.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "mission/people_table.h"
#include "sys/random.h"
#include "writers/ai_world_writer.h"

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tables_test;

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

std::string Joined(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& item : items)
        s += (s.empty() ? "" : ", ") + item;
    return s;
}

class People_Table_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        kept_console = Game_Console;
        Game_Console = &console;
        kept_humans = Settings().UseHumans;
        kept_network = Settings().Multiplayer;
    }
    void TearDown() override {
        Game_Console = kept_console;
        Settings().UseHumans = kept_humans;
        Settings().Multiplayer = kept_network;
        table.Clear();
    }
    // Writes the rows as "data/humans.inf" (with an empty cast) and reads them.
    bool Load(const Rows& rows) {
        std::string text = "HUMANSINFO\n";
        for (const auto& [key, value] : rows)
            text += key + " = " + value + "\n";
        root.Write_File("data/humans.inf", text);
        root.Write_File("data/ai/actors.cast", "ACTORS\n");
        return table.Load(PEOPLE_TABLE_FILE, ACTORS_FILE);
    }
    const CHumanCharacteristics& Template(size_t district, size_t i) const {
        return *table.Districts().at(district).templates.at(i);
    }
    // The phrases a person of the template says for a kind, over many draws.
    std::set<std::string> Phrases(const CHumanCharacteristics& person, int kind) const {
        std::set<std::string> said;
        for (int i = 0; i < 400; ++i)
            if (const char* p = table.PickPhrase(person, kind))
                said.insert(p);
        return said;
    }

    test::Temp_Data_Root root;
    Recording_Console console;
    CConsoleBase* kept_console = nullptr;
    float kept_humans = 1;
    uint8_t kept_network = 0;
    CHumansInfo table;
};

} // namespace

TEST_F(People_Table_Test, Reads_Districts_Templates_Sides_And_Inventories) {
    EXPECT_TRUE(Load({
        {"Name", "Early"}, // before any district: skipped
        {"InventoryItem", "Knife"},
        {"District", "Defaults"},
        {"DistrictNumber", "0"},
        {"Name", "Civ"},
        {"Type", "civilian"},
        {"File", "civilian.tkm"},
        {"Skin", "3"},
        {"WalkSpeed", "4"},
        {"HitPointsDelta", "0.1"},
        {"InventoryItem", "Knife"},
        {"District", "Harbour"},
        {"Skin", "9"}, // the current template is still Civ: its last file gets the skin
        {"DistrictNumber", "2"},
        {"Name", "Bob"},
        {"Type", "Bandit"}, // side words are exact: neutral
        {"Skin", "4"},      // no file of its own: skipped
        {"InventoryItem", "Pistol"},
        {"InventoryItem", "Pistol clip"},
        {"Name", "Any"},
        {"Type", "*"},
        {"Accuracy", "90"},
        {"MinimumToCreate", "2"},
        {"MaximumToCreate", "5"},
        {"MinimumCreateWeight", "0.5"},
        {"MaximumCreateWeight", "4"},
        {"Name", "Bob"},
        {"Type", "cop"},
        {"InventoryItem", "Shotgun"},
    }));
    const auto& d = table.Districts();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].name, "Defaults");
    EXPECT_EQ(d[0].number, 0);
    EXPECT_EQ(d[1].name, "Harbour");
    EXPECT_EQ(d[1].number, 2);
    ASSERT_EQ(d[0].templates.size(), 1u);
    ASSERT_EQ(d[1].templates.size(), 3u);
    const CHumanCharacteristics& civ = Template(0, 0);
    EXPECT_EQ(civ.type, HUMAN_CIVILIAN);
    ASSERT_EQ(civ.files.size(), 1u);
    EXPECT_EQ(civ.files[0].file_name, "civilian.tkm");
    EXPECT_EQ(civ.files[0].skins, (std::vector<int32_t>{3, 9}));
    EXPECT_FLOAT_EQ(civ.Walk_Speed(), 4.0f);
    EXPECT_FLOAT_EQ(civ.values[HV_HIT_POINTS_DELTA], 0.1f);
    EXPECT_FLOAT_EQ(civ.Hit_Points(), 1000.0f);
    EXPECT_EQ(civ.district_number, 0);
    // Bob's "Bandit" is no side word; it inherits the defaults' neutral, and there is none.
    EXPECT_EQ(Template(1, 0).type, HUMAN_NEUTRAL);
    EXPECT_TRUE(Template(1, 0).files.empty());
    EXPECT_EQ(Template(1, 0).district_number, 2);
    const CHumanCharacteristics& any = Template(1, 1);
    EXPECT_EQ(any.type, HUMAN_ANY);
    EXPECT_EQ(any.files.size(), 1u) << "* inherits the defaults' first template";
    EXPECT_FLOAT_EQ(any.Accuracy(), 90.0f);
    EXPECT_EQ(any.minimum_to_create, 2);
    EXPECT_EQ(any.maximum_to_create, 5);
    EXPECT_FLOAT_EQ(any.minimum_create_weight, 0.5f);
    EXPECT_FLOAT_EQ(any.maximum_create_weight, 4.0f);
    EXPECT_EQ(Template(1, 2).type, HUMAN_COP);
    // The first template of a name; the lists of a name and district number together.
    EXPECT_EQ(table.FindTemplate("Bob"), &Template(1, 0));
    EXPECT_EQ(table.FindTemplate("Bob", 0), nullptr);
    EXPECT_EQ(table.FindTemplate("Early"), nullptr);
    EXPECT_EQ(Joined(table.Inventory_Of("Bob", 2)), "Pistol, Pistol clip, Shotgun");
    // The second "Bob" follows a template without items: its items join the last list.
    EXPECT_EQ(table.Inventories().size(), 2u);
    EXPECT_EQ(Joined(table.Inventory_Of("Civ", 0)), "Knife");
    EXPECT_TRUE(table.Inventory_Of("Bob", 0).empty());
    EXPECT_EQ(table.District_Index("Harbour"), 1);
    EXPECT_EQ(table.District_Index("harbour"), -1);
}

TEST_F(People_Table_Test, A_Bad_File_Leaves_What_Was_Read) {
    EXPECT_FALSE(Load({{"District", "Defaults"},
                       {"Name", "Civ"},
                       {"Name", std::string(KEYVALUE_MAX_LINE + 10, 'x')},
                       {"Name", "Late"}}));
    ASSERT_EQ(table.Districts().size(), 1u);
    EXPECT_NE(table.FindTemplate("Civ"), nullptr);
    EXPECT_EQ(table.FindTemplate("Late"), nullptr);
    EXPECT_EQ(console.printed, "{200}Warning: no actors loaded - is this the intention?\n")
        << "the actor list is read after a cut table";
    console.printed.clear();
    EXPECT_FALSE(table.Load("Data\\missing.inf", ACTORS_FILE));
    EXPECT_TRUE(table.Districts().empty());
    EXPECT_EQ(console.printed, "") << "no table, no actor list";
    root.Write_File("data/humans.inf", "PEOPLE\nDistrict = X\n");
    EXPECT_FALSE(table.Load(PEOPLE_TABLE_FILE, ACTORS_FILE));
    EXPECT_TRUE(table.Districts().empty());
}

TEST(People_Table, Create_Weights_By_The_Number_Of_People) {
    struct Case {
        int32_t minimum, maximum;
        float least, most;
        std::vector<std::pair<int32_t, float>> weights; // k, CreateWeight(t, k)
    } cases[] = {
        {2, 4, 1, 3, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}}},
        {3, 3, 1, 2, {{2, 0}, {3, 1.5f}, {4, 0}}},
        {5, 2, 1, 2, {{2, 0}, {3, 0}, {5, 0}}}, // no count lies between them
        {0, 2, 4, 0, {{0, 4}, {1, 2}, {2, 0}}},
        {0, 0, 1, 1, {{0, 1}, {-1, 0}}},
        {-3, -1, 1, 3, {{-3, 1}, {-2, 2}, {-1, 3}, {0, 0}}},
    };
    for (const Case& c : cases) {
        CHumanCharacteristics t;
        t.minimum_to_create = c.minimum;
        t.maximum_to_create = c.maximum;
        t.minimum_create_weight = c.least;
        t.maximum_create_weight = c.most;
        for (const auto& [k, w] : c.weights)
            EXPECT_FLOAT_EQ(CreateWeight(t, k), w) << c.minimum << ".." << c.maximum << " k " << k;
    }
}

TEST_F(People_Table_Test, A_District_Makes_At_Most_One_Batch_Of_Each_Template) {
    ASSERT_TRUE(Load({
        {"District", "Defaults"},
        {"Name", "Civ"},
        {"Type", "civilian"},
        {"MinimumToCreate", "2"},
        {"MaximumToCreate", "4"},
        {"MinimumCreateWeight", "1"},
        {"MaximumCreateWeight", "3"},
        {"District", "Three"},
        {"Name", "Trio"},
        {"MinimumToCreate", "3"},
        {"MaximumToCreate", "3"},
    }));
    Settings().UseHumans = 1;
    std::vector<CHumanCharacteristics> out;
    // Counts 2, 3 and 4 with weights 1, 2 and 3.
    std::map<size_t, int> counts;
    Random_Seed(21);
    for (int i = 0; i < 6000; ++i) {
        table.CreateForDistrict(0, out);
        ++counts[out.size()];
        for (const CHumanCharacteristics& p : out)
            ASSERT_EQ(p.name, "Civ");
    }
    EXPECT_EQ(counts.size(), 3u);
    EXPECT_NEAR(counts[2], 1000, 120);
    EXPECT_NEAR(counts[3], 2000, 150);
    EXPECT_NEAR(counts[4], 3000, 150);
    // UseHumans 0.5 with 3: one person, and another with a chance of one half.
    Settings().UseHumans = 0.5f;
    counts.clear();
    for (int i = 0; i < 4000; ++i) {
        table.CreateForDistrict(1, out);
        ++counts[out.size()];
    }
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_NEAR(counts[1], 2000, 150);
    EXPECT_NEAR(counts[2], 2000, 150);
    // An index beyond the list is the defaults district; a negative one, and a network game,
    // make nobody.
    Settings().UseHumans = 1;
    table.CreateForDistrict(7, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].name, "Civ");
    table.CreateForDistrict(-1, out);
    EXPECT_TRUE(out.empty());
    Settings().Multiplayer = 1;
    table.CreateForDistrict(0, out);
    EXPECT_TRUE(out.empty());
}

// A district is not limited to a fixed number of templates: the draw reaches any of them.
TEST_F(People_Table_Test, A_District_Of_Many_Templates_Draws_Any_Of_Them) {
    Rows rows = {{"District", "Crowd"}};
    for (int i = 0; i < 1500; ++i) {
        rows.push_back({"Name", "Kind " + std::to_string(i)});
        const bool wanted = i == 1200;
        rows.push_back({"MinimumCreateWeight", wanted ? "1" : "0"});
        rows.push_back({"MaximumCreateWeight", wanted ? "1" : "0"});
    }
    ASSERT_TRUE(Load(rows));
    ASSERT_EQ(table.Districts()[0].templates.size(), 1500u);
    Settings().UseHumans = 1;
    Random_Seed(5);
    std::vector<CHumanCharacteristics> out;
    table.CreateForDistrict(0, out);
    ASSERT_EQ(out.size(), 1u) << "one batch of the one template with a weight";
    EXPECT_EQ(out[0].name, "Kind 1200");
}

TEST_F(People_Table_Test, A_Type_Line_Inherits_The_Defaults_Of_Its_Side) {
    ASSERT_TRUE(Load({
        {"District", "Defaults"},
        {"DistrictNumber", "0"},
        {"Name", "Civ"},
        {"Type", "civilian"},
        {"File", "a.tkm"},
        {"Skin", "1"},
        {"Accuracy", "33"},
        {"MaximumToCreate", "4"},
        {"NeutralPhrase", "Hello."},
        {"Name", "Cop"},
        {"Type", "cop"},
        {"File", "cop.tkm"},
        {"District", "Town"},
        {"DistrictNumber", "1"},
        // A File line right after the Type line replaces the inherited files.
        {"Name", "Replaced"},
        {"Type", "civilian"},
        {"File", "b.tkm"},
        // One line between: the File line adds to them.
        {"Name", "Added"},
        {"Type", "civilian"},
        {"Accuracy", "70"},
        {"File", "b.tkm"},
        {"Name", "Any"},
        {"Type", "*"},
        {"Name", "No defaults"},
        {"Type", "bandit"},
    }));
    const CHumanCharacteristics &replaced = Template(1, 0), &added = Template(1, 1),
                                &any = Template(1, 2), &none = Template(1, 3);
    ASSERT_EQ(replaced.files.size(), 1u);
    EXPECT_EQ(replaced.files[0].file_name, "b.tkm");
    EXPECT_TRUE(replaced.files[0].skins.empty());
    ASSERT_EQ(added.files.size(), 2u);
    EXPECT_EQ(added.files[0].file_name, "a.tkm");
    EXPECT_EQ(added.files[0].skins, std::vector<int32_t>{1});
    EXPECT_EQ(added.files[1].file_name, "b.tkm");
    EXPECT_FLOAT_EQ(added.Accuracy(), 70.0f) << "a later line sets its own value";
    for (const CHumanCharacteristics* t : {&replaced, &added}) {
        SCOPED_TRACE(t->name);
        EXPECT_EQ(t->type, HUMAN_CIVILIAN);
        EXPECT_EQ(t->district_number, 1) << "the name, side and district stay the template's";
        EXPECT_EQ(t->maximum_to_create, 4);
        EXPECT_EQ(t->phrase_set, Template(0, 0).phrase_set);
    }
    EXPECT_FLOAT_EQ(replaced.Accuracy(), 33.0f);
    EXPECT_EQ(any.name, "Any");
    EXPECT_EQ(any.type, HUMAN_ANY);
    ASSERT_EQ(any.files.size(), 1u);
    EXPECT_EQ(any.files[0].file_name, "a.tkm") << "* takes the first template of the defaults";
    EXPECT_TRUE(none.files.empty()) << "no bandit in the defaults";
    EXPECT_FLOAT_EQ(none.Accuracy(), 50.0f);
    EXPECT_EQ(Template(0, 1).files.size(), 1u) << "the defaults district inherits nothing";
    EXPECT_FLOAT_EQ(Template(0, 1).Accuracy(), 50.0f);
}

// The list each kind draws from when the own set holds only some kinds; the parent's list of
// the chosen kind joins it.
TEST_F(People_Table_Test, Phrases_Fall_Back_By_Kind) {
    ASSERT_TRUE(Load({
        {"District", "Defaults"},
        {"DistrictNumber", "0"},
        {"Name", "Parent"},
        {"Type", "cop"},
        {"NeutralPhrase", "parent neutral"},
        {"AnnoyedLitePhrase", "parent lite"},
        {"District", "Town"},
        {"DistrictNumber", "1"},
        {"Name", "Full"},
        {"Type", "civilian"},
        {"PanickedPhrase", "panicked"},
        {"FrightenedPhrase", "frightened"},
        {"OffensivePhrase", "offensive"},
        {"FleeingPhrase", "fleeing"},
        {"AnnoyedHardPhrase", "hard"},
        {"AnnoyedLitePhrase", "lite"},
        {"NeutralPhrase", "neutral"},
        {"Name", "Lite"},
        {"Type", "civilian"},
        {"AnnoyedLitePhrase", "lite"},
        {"NeutralPhrase", "neutral"},
        {"Name", "Neutral only"},
        {"Type", "cop"},
        {"NeutralPhrase", "neutral"},
        {"UsePhrasesFromDistrict", "0"},
        {"Name", "Hard"},
        {"Type", "bandit"},
        {"AnnoyedHardPhrase", "hard"},
        {"Name", "Mute"},
        {"Type", "bandit"},
    }));
    using Said = std::set<std::string>;
    const Said none;
    const struct {
        const char* name;
        Said kinds[HUMAN_PHRASE_KINDS];
    } cases[] = {
        {"Full",
         {{"panicked"},
          {"frightened"},
          {"offensive"},
          {"fleeing"},
          {"hard"},
          {"lite"},
          {"neutral"}}},
        {"Lite",
         {{"neutral"}, {"neutral"}, {"lite"}, {"neutral"}, {"lite"}, {"lite"}, {"neutral"}}},
        // Only neutral phrases of its own: the parent's lists of the chosen kind join them.
        {"Neutral only",
         {{"neutral", "parent neutral"},
          {"neutral", "parent neutral"},
          {"neutral", "parent neutral"},
          {"neutral", "parent neutral"},
          {"neutral", "parent neutral"},
          {"neutral", "parent neutral"},
          {"neutral", "parent neutral"}}},
        // The fallback ends at neutral even when that is empty.
        {"Hard", {none, none, {"hard"}, none, {"hard"}, none, none}},
        // No phrases, and none of its name or side among the defaults.
        {"Mute", {none, none, none, none, none, none, none}},
    };
    for (const auto& c : cases) {
        const CHumanCharacteristics* t = table.FindTemplate(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        for (int kind = 0; kind < HUMAN_PHRASE_KINDS; ++kind)
            EXPECT_EQ(Phrases(*t, kind), c.kinds[kind]) << c.name << " kind " << kind;
        EXPECT_EQ(table.PickPhrase(*t, -1), nullptr);
        EXPECT_EQ(table.PickPhrase(*t, HUMAN_PHRASE_KINDS), nullptr);
    }
    EXPECT_EQ(table.FindTemplate("Mute")->phrase_set, -1);
}

// A template that names no phrases takes the set of the defaults' template of its name or side
// when the next template starts, and the file's last template when the file ends.
TEST_F(People_Table_Test, A_Template_Without_Phrases_Takes_The_Defaults_Set) {
    ASSERT_TRUE(Load({
        {"District", "Defaults"},
        {"DistrictNumber", "0"},
        {"Name", "Civ"},
        {"Type", "civilian"},
        {"NeutralPhrase", "civ"},
        {"Name", "Cop"},
        {"Type", "cop"},
        {"NeutralPhrase", "cop"},
        {"District", "Town"},
        {"DistrictNumber", "1"},
        {"Name", "Walker"},
        {"Type", "civilian"},
        {"Name", "Cop"},
        {"Type", "neutral"},
        {"Name", "Nobody"},
        {"Type", "bandit"},
        // The file's last template: no phrases, no defaults of its side, the name of one.
        {"Name", "Civ"},
        {"Type", "neutral"},
    }));
    const struct {
        const char* name;
        int32_t district;
        int32_t set; // the phrase set index
    } cases[] = {
        {"Civ", 0, 0},     {"Cop", 0, 1}, {"Walker", 1, 0}, // inherited with the civilian defaults
        {"Cop", 1, 1},                                      // by its name, though neutral
        {"Nobody", 1, -1},                                  // looked up and none found
        {"Civ", 1, 0},                                      // the file's last template too
    };
    for (const auto& c : cases) {
        const CHumanCharacteristics* t = table.FindTemplate(c.name, c.district);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->phrase_set, c.set) << c.name << " of district " << c.district;
    }
    CHumanCharacteristics person;
    person.MakeFromTemplate(*table.FindTemplate("Civ", 1));
    EXPECT_STREQ(table.PickPhrase(person, PHRASE_NEUTRAL), "civ");
    person.phrase_set = -1;
    EXPECT_EQ(table.PickPhrase(person, PHRASE_NEUTRAL), nullptr);
    person.phrase_set = 99;
    EXPECT_EQ(table.PickPhrase(person, PHRASE_NEUTRAL), nullptr) << "an index beyond the sets";
}

// Every phrase of a list and its parent's, the last one too, is drawn as often as the others.
TEST_F(People_Table_Test, Every_Phrase_Is_Drawn_As_Often) {
    ASSERT_TRUE(Load({
        {"District", "Defaults"},
        {"DistrictNumber", "0"},
        {"Name", "Parent"},
        {"NeutralPhrase", "c"},
        {"Name", "Child"},
        {"UsePhrasesFromDistrict", "0"},
        {"NeutralPhrase", "a"},
        {"NeutralPhrase", "b"},
        {"Name", "Pair"},
        {"NeutralPhrase", "x"},
        {"NeutralPhrase", "y"},
    }));
    for (const char* name : {"Child", "Pair"}) {
        const CHumanCharacteristics* t = table.FindTemplate(name);
        ASSERT_NE(t, nullptr);
        std::map<std::string, int> said;
        Random_Seed(17);
        const int draws = 30000;
        for (int i = 0; i < draws; ++i)
            ++said[table.PickPhrase(*t, PHRASE_NEUTRAL)];
        const int n = int(said.size());
        EXPECT_EQ(n, std::string(name) == "Child" ? 3 : 2) << name;
        for (const auto& [phrase, times] : said)
            EXPECT_NEAR(times, draws / n, draws / 50) << name << ": " << phrase;
    }
}

TEST_F(People_Table_Test, Templates_Are_Picked_By_Name_And_Side) {
    ASSERT_TRUE(Load({
        {"District", "Defaults"},
        {"Name", "Civ"},
        {"Type", "civilian"},
        {"File", "civ.tkm"},
        {"Skin", "2"},
        {"Name", "Cop"},
        {"Type", "cop"},
        {"File", "cop.tkm"},
        {"District", "Town"},
        {"Name", "Townie"},
        {"Type", "civilian"},
    }));
    const struct {
        const char* name;
        int32_t type, district;
        std::set<std::string> picked; // over many draws; empty: none
    } cases[] = {
        {"", HUMAN_ANY, 0, {"Civ", "Cop"}},
        {"", HUMAN_COP, 0, {"Cop"}},
        {"Civ", HUMAN_ANY, 0, {"Civ"}},
        {"Civ", HUMAN_COP, 0, {}},
        {"", HUMAN_CIVILIAN, 1, {"Townie"}},
        {"", HUMAN_ANY, -1, {}},
        {"", HUMAN_ANY, 2, {}},
    };
    Random_Seed(4);
    for (const auto& c : cases) {
        std::set<std::string> picked;
        for (int i = 0; i < 200; ++i)
            if (const CHumanCharacteristics* t = table.PickTemplate(c.name, c.type, c.district))
                picked.insert(t->name);
        EXPECT_EQ(picked, c.picked) << "'" << c.name << "' " << c.type << " in " << c.district;
    }
    // A person at a place: the defaults district without an AI world; a file and a skin given
    // replace the drawn ones.
    CHumanCharacteristics person;
    ASSERT_TRUE(table.CreateAt("Civ", HUMAN_ANY, "", -1, person, false, Vector3D(0, 0, 0)));
    EXPECT_EQ(person.model_file, "civ.tkm");
    EXPECT_EQ(person.skin, 2);
    ASSERT_TRUE(table.CreateAt("Cop", HUMAN_COP, "other.tkm", 5, person, true, Vector3D()));
    EXPECT_EQ(person.name, "Cop");
    EXPECT_EQ(person.model_file, "other.tkm");
    EXPECT_EQ(person.skin, 5);
    person.name = "Kept";
    EXPECT_FALSE(table.CreateAt("Nobody", HUMAN_ANY, "", -1, person, true, Vector3D()));
    EXPECT_EQ(person.name, "Kept");
}

// The squares of an AI world whose people districts hold a person's kind, weighted by the
// number of such people each expects (k x CreateWeight(t, k) summed over k).
TEST_F(People_Table_Test, A_Square_Is_Chosen_By_The_People_Its_District_Expects) {
    ASSERT_TRUE(Load({
        {"District", "Defaults"},
        {"Name", "Civ"},
        {"Type", "civilian"},
        {"File", "civ.tkm"},
        {"Skin", "1"},
        {"MaximumToCreate", "2"}, // 1 x 1 + 2 x 1 = 3
        {"Name", "Cop"},
        {"Type", "cop"},
        {"District", "Town"},
        {"Name", "Townie"},
        {"Type", "civilian"},
        {"MinimumToCreate", "3"},
        {"MaximumToCreate", "3"},
        {"MinimumCreateWeight", "2"},
        {"MaximumCreateWeight", "2"}, // 3 x 2 = 6
    }));
    static CHumansInfo* current = nullptr;
    current = &table;
    const AI_World_Hooks kept = AI_World_Services();
    AI_World_Services().people_district_index = [](const char* name) {
        return current->District_Index(name);
    };
    test::Temp_Data_Root ai_root;
    writers::Ai_World_Desc desc;
    desc.districts = {"A"};
    desc.columns = 2, desc.rows = 2;
    desc.squares = {{0, "-", "Defaults"}, {0, "-", "Town"}, {-1}, {0, "-", "Town"}};
    ai_root.Write_File("w.aiw", writers::Ai_World_Text(desc));
    AIWorldData data("w");
    const int32_t ids[] = {0}, nums[] = {0};
    data.CreateInstances("w", ids, nums, 1);
    AI_Universe_Properties properties;
    data.LoadWorldFile("w.aiw", properties);
    AI_World_Services() = kept;
    AIWorldSmall& world = *data.instances[0];

    std::vector<Human_Square_Ref> squares;
    for (int32_t cell = 0; cell < 4; ++cell)
        squares.push_back({0, cell});
    const auto generator = [&](int i) {
        return world.GetSquareByIndex(0, squares[i].cell)->generator;
    };
    const struct {
        const char* what;
        int32_t type;
        const char* file;
        int32_t skin;
        float weights[2]; // of a square of the defaults, of the town
    } cases[] = {
        {"a civilian of any look", HUMAN_CIVILIAN, "", -1, {3, 6}},
        {"a cop: only the defaults have cops", HUMAN_COP, "", -1, {1, 0}},
        {"any side: the first template of each", HUMAN_ANY, "", -1, {3, 6}},
        {"a civilian of the file and skin the town inherits", HUMAN_CIVILIAN, "civ.tkm", 1, {3, 6}},
        {"a civilian of a skin nobody offers", HUMAN_CIVILIAN, "civ.tkm", 4, {0, 0}},
        {"a bandit", HUMAN_BANDIT, "", -1, {0, 0}},
    };
    Random_Seed(31);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CHumanCharacteristics person;
        person.type = c.type;
        person.model_file = c.file;
        person.skin = c.skin;
        std::vector<float> expected;
        float total = 0;
        for (size_t i = 0; i < squares.size(); ++i) {
            const int32_t g = generator(int(i));
            expected.push_back(g < 0 ? 0 : c.weights[g]);
            total += expected.back();
        }
        std::vector<int> chosen(squares.size(), 0);
        const int draws = 6000;
        for (int n = 0; n < draws; ++n) {
            const int i = table.ChooseWeightedSquare(person, world, squares);
            if (total == 0) {
                ASSERT_EQ(i, -1);
                continue;
            }
            ASSERT_GE(i, 0);
            ++chosen[size_t(i)];
        }
        for (size_t i = 0; i < squares.size() && total > 0; ++i)
            EXPECT_NEAR(chosen[i], draws * expected[i] / total, draws / 40) << "square " << i;
    }
    int32_t index = 7;
    CHumanCharacteristics cop;
    cop.type = HUMAN_COP;
    EXPECT_FALSE(table.FindTypeEntry(cop, nullptr, index));
    EXPECT_EQ(index, -1);
}
