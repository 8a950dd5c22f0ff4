// The values that make one kind of person: the defaults and the keys that set them, the side
// words, the spread of a template's values inside their bounds (10,000 people of one template),
// the spread factor, hardening, the strength, the choice of a file and skin, the choice of a
// car, the overlay of a mission's values and the saved record.
#include "tables_fixture.h"

#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"
#include "mission/car_tables.h"
#include "mission/people_table.h"
#include "model/model.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

using namespace tables_test;

namespace {

// The settings' population factor table, restored after a test changes it.
class Factor_Table {
  public:
    // Copies the entries by value, because Set clears the table and the pointers in it could not
    // be relied on afterwards.
    Factor_Table() {
        for (int i = 0; i < table().Count(); ++i)
            kept.push_back(*table()[i]);
    }
    // Restoring in the destructor also covers a test that an ASSERT leaves early.
    ~Factor_Table() { Set(kept); }
    // Replaces the whole table. The table holds pointers, so each entry is allocated on its own
    // and handed over, while the caller's list stays untouched.
    static void Set(const std::vector<Population_Factor>& entries) {
        table().Clear();
        for (const Population_Factor& e : entries) {
            auto* p = new Population_Factor;
            *p = e;
            table().Append(p);
        }
    }

  private:
    static DArray<Population_Factor*>& table() { return Settings().PopulationFactorTable; }
    std::vector<Population_Factor> kept;
};

// Arguments in order: the side's type code, the density, the car probability and the spread
// factor. The tests below vary the type and the last two.
Population_Factor Factor(int32_t type, float density, float cars, float spread) {
    Population_Factor f;
    f.Type = type, f.Density = density, f.Car_Probability = cars, f.Spread = spread;
    return f;
}

} // namespace

TEST(Human_Characteristics, Defaults_And_Side_Words) {
    const CHumanCharacteristics c;
    EXPECT_EQ(c.type, HUMAN_NEUTRAL) << "a template without a Type line is neutral";
    EXPECT_EQ(c.minimum_to_create, 1);
    EXPECT_EQ(c.maximum_to_create, 1);
    EXPECT_FLOAT_EQ(c.minimum_create_weight, 1.0f);
    EXPECT_FLOAT_EQ(c.maximum_create_weight, 1.0f);
    EXPECT_EQ(c.skin, -1);
    EXPECT_EQ(c.phrase_set, HUMAN_PHRASES_UNASSIGNED);
    // The values and deltas that differ from the common defaults of 50 and 0.4, by index. What is
    // not listed here is expected to have the common default.
    const std::map<int, float> special = {
        {HV_WALK_SPEED, 5.0f},       {HV_WALK_SPEED_DELTA, 0.5f},      {HV_RUN_SPEED, 20.0f},
        {HV_JUMP_SPEED, 17.857143f}, {HV_HEAR_FACTOR, 1.0f},           {HV_FIELD_OF_VIEW, 120.0f},
        {HV_REACTION_COMMAND, 1.0f}, {HV_REACTION_COMMAND_STEP, 0.3f}, {HV_HIT_POINTS, 1000.0f},
    };
    // Each spread value has its delta in the next slot, hence index + 1. Run speed, jump speed and
    // the reserve value are checked separately below.
    for (const Human_Spread_Value& v : Human_Spread_Values()) {
        const auto value = special.find(v.index);
        EXPECT_FLOAT_EQ(c.values[v.index], value != special.end() ? value->second : 50.0f) << v.key;
        const auto delta = special.find(v.index + 1);
        EXPECT_FLOAT_EQ(c.values[v.index + 1], delta != special.end() ? delta->second : 0.4f)
            << v.delta_key;
    }
    EXPECT_FLOAT_EQ(c.values[HV_RUN_SPEED], 20.0f);
    EXPECT_FLOAT_EQ(c.values[HV_JUMP_SPEED], 17.857143f);
    EXPECT_FLOAT_EQ(c.values[HV_RESERVE], 50.0f);
    // The mean of seven shares of their ranges: 1000/3000 hit points, 5/10 walk speed, 120/200
    // field of view, 50/200 view distance, 1/2 hearing, 50/100 throw distance and 50/100 accuracy
    // add up to 3.1833333.
    EXPECT_NEAR(c.Strength(), 0.4547619f, 1e-6f) << "3.1833333 / 7";

    const std::pair<const char*, int32_t> words[] = {
        {"civilian", 0}, {"neutral", 1}, {"bandit", 2}, {"cop", 3},   {"*", 5},
        {"Cop", 1},      {"police", 1},  {"", 1},       {nullptr, 1},
    };
    // Words compare with case, and whatever is not known, null included, falls back to 1
    // (neutral). The message needs its own null check because streaming a null string is
    // undefined.
    for (const auto& [word, type] : words)
        EXPECT_EQ(Human_Type_Of_Word(word), type) << (word ? word : "null");
}

TEST(Human_Characteristics, Keys_Set_Their_Values) {
    test::Temp_Data_Root root;
    struct Case {
        const char* lines;
        int index;
        float value;
    } cases[] = {
        {"ViewDistanceDelta = 0.25\n", HV_VIEW_DISTANCE_DELTA, 0.25f},
        {"reactioncommandstep = 0.7\n", HV_REACTION_COMMAND_STEP, 0.7f},
        {"StateWarning2 = 70\n", HV_STATE_WARNING2, 70.0f},
        {"StatePanicDelta = 0.1\n", HV_STATE_PANIC_DELTA, 0.1f},
        {"Leadership = 12\n", HV_LEADERSHIP, 12.0f},
        {"ThrowDistance = 33\n", HV_THROW_DISTANCE, 33.0f},
        {"HitPointsDelta = 0.2\n", HV_HIT_POINTS_DELTA, 0.2f},
        // The derived speeds follow a walk speed line.
        {"WalkSpeed = 8\n", HV_RUN_SPEED, 32.0f},
        {"WalkSpeed = 8\n", HV_JUMP_SPEED, 8 * 5 * 0.71428573f},
        {"WalkSpeedDelta = 0.1\n", HV_WALK_SPEED_DELTA, 0.1f},
        // No key sets the reserve value: every line sets it to 50.
        {"Reserve = 7\n", HV_RESERVE, 50.0f},
        {"Sort = tall\nType = cop\n", HV_ACCURACY, 50.0f},
    };
    // The cases also show that key names ignore case ("reactioncommandstep") and that an unknown
    // key such as Sort is skipped while the record stays at its defaults.
    for (const Case& c : cases) {
        CHumanCharacteristics h;
        // Moved off its default of 50 first; otherwise the Reserve case could not tell a value
        // that was set from one that was left alone.
        h.values[HV_RESERVE] = 1;
        Read_Lines(root, h, c.lines);
        EXPECT_FLOAT_EQ(h.values[c.index], c.value) << c.lines;
    }
    CHumanCharacteristics h;
    // Inheriting is asked for, but the defaults would come from the people table and none is
    // passed, so Read reports false. The Type line still takes effect.
    EXPECT_FALSE(Read_Lines(root, h, "Type = cop\nInventoryItem = Knife\n", true, nullptr))
        << "without a people table nothing is inherited (and the item is skipped)";
    EXPECT_EQ(h.type, HUMAN_COP);
}

// 10,000 people of one template whose values and spreads reach beyond the bounds: every drawn
// value stays within its bounds and within its spread, and the spread's ends are reached.
TEST(Human_Characteristics, Ten_Thousand_People_Stay_Within_Their_Bounds) {
    CHumanCharacteristics t;
    t.name = "Wide";
    std::vector<float> low, high;
    int k = 0;
    for (const Human_Spread_Value& v : Human_Spread_Values()) {
        // Values from a tenth of the range up to half again over it, spreads up to 90 %.
        const float span = v.high - v.low;
        // The cycles of 21 values and 16 deltas have no common factor, so the pairs differ from
        // one key to the next. The value runs from 0.1 to 1.5 of the span, the delta from 0.15 to
        // 0.9.
        t.values[v.index] = v.low + span * (0.1f + 0.07f * float(k % 21));
        t.values[v.index + 1] = 0.15f + 0.05f * float(k % 16);
        // The draw lies between the spread's ends cut to the bounds (a value above its upper
        // bound draws between the bound and its lower end, then is clamped).
        const float a = std::max(t.values[v.index] * (1 - t.values[v.index + 1]), v.low);
        const float b = std::min(t.values[v.index] * (1 + t.values[v.index + 1]), v.high);
        // The ends can come out swapped. With bounds 0..10, a value of 15 and a delta of 0.15 give
        // a = 12.75 and b = 10; ordered and clamped, both ends are 10 and every person must have
        // exactly that.
        low.push_back(std::clamp(std::min(a, b), v.low, v.high));
        high.push_back(std::clamp(std::max(a, b), v.low, v.high));
        ++k;
    }
    Random_Seed(4414);
    // Started far outside any bounds so that the first person sets both extremes.
    std::vector<float> least(low.size(), 1e30f), most(low.size(), -1e30f);
    for (int n = 0; n < 10000; ++n) {
        CHumanCharacteristics person;
        person.MakeFromTemplate(t);
        size_t i = 0;
        for (const Human_Spread_Value& v : Human_Spread_Values()) {
            const float x = person.values[v.index];
            // ASSERT instead of EXPECT, so that a broken draw stops at the first bad person and
            // does not report thousands. The hard bounds are exact; the spread's ends allow for
            // float rounding.
            ASSERT_GE(x, v.low) << v.key;
            ASSERT_LE(x, v.high) << v.key;
            ASSERT_GE(x, low[i] - 1e-3f) << v.key;
            ASSERT_LE(x, high[i] + 1e-3f) << v.key;
            least[i] = std::min(least[i], x);
            most[i] = std::max(most[i], x);
            ++i;
        }
        // Run and jump speed are not drawn by themselves: they follow the walk speed that was
        // drawn, so the ratios must hold for each person.
        ASSERT_FLOAT_EQ(person.Run_Speed(), 4 * person.Walk_Speed());
        ASSERT_FLOAT_EQ(person.Jump_Speed(), 5 * 0.71428573f * person.Walk_Speed());
        ASSERT_FLOAT_EQ(person.values[HV_RESERVE], 50.0f);
        // Each of the seven parts is a share of its range, so values inside their bounds keep the
        // mean within 0..1.
        ASSERT_GE(person.Strength(), 0.0f);
        ASSERT_LE(person.Strength(), 1.0f + 1e-6f);
        // The person's deltas are its own, not the template's.
        ASSERT_FLOAT_EQ(person.values[HV_WALK_SPEED_DELTA], 0.5f);
    }
    for (size_t i = 0; i < low.size(); ++i) {
        // A spread cut down to one point has no width, so a tiny span stands in and keeps the
        // limit above 0. For the others, 10,000 even draws would practically never miss the outer
        // hundredth.
        const float span = std::max(high[i] - low[i], 1e-6f);
        EXPECT_LT(least[i] - low[i], span * 0.01f) << Human_Spread_Values()[i].key;
        EXPECT_LT(high[i] - most[i], span * 0.01f) << Human_Spread_Values()[i].key;
    }
}

TEST(Human_Characteristics, A_Value_Spreads_By_Its_Delta_And_The_Spread_Factor) {
    // Declared first, so the settings' table is restored at the end whatever the cases put in it.
    Factor_Table kept;
    struct Case {
        const char* what;
        float value, delta, factor;
        float least, most;
    } cases[] = {
        {"nothing spreads from 0", 0, 0.5f, 1, 0, 0},
        {"a delta of 0 gives the value", 6, 0, 1, 6, 6},
        {"a delta of 0 gives f x v, clamped", 6, 0, 2, 10, 10},
        {"walk speed 8 with delta 0.5 draws 4 to 10 (12 cut)", 8, 0.5f, 1, 4, 10},
        {"the factor scales the draw", 4, 0.5f, 0.5f, 1, 3},
        {"a value that is no number draws the lower bound", NAN, 0.4f, 1, 0, 0},
        {"a delta that is no number too", 5, NAN, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first entry whose type code is not 0 gives the spread factor.
        Factor_Table::Set({Factor(0, 1, 1, 9), Factor(2, 1, 1, c.factor), Factor(3, 1, 1, 7)});
        // The entry before it (type 0, spread 9) and the one after it (type 3, spread 7) carry
        // factors that no case uses, so taking the wrong entry shows at once.
        EXPECT_FLOAT_EQ(GetGlobalSpreadFactor(), c.factor);
        CHumanCharacteristics t;
        t.values[HV_WALK_SPEED] = c.value;
        t.values[HV_WALK_SPEED_DELTA] = c.delta;
        float least = 1e9f, most = -1e9f;
        // The same seed for each case. The widest draw, 4 to 10, has a mean gap of about 0.002
        // between 3000 values, well below the tolerance of 0.01 on the extremes.
        Random_Seed(1);
        for (int i = 0; i < 3000; ++i) {
            CHumanCharacteristics p;
            // The factor applies after the spread and before the clamp: value 4 with delta 0.5
            // draws 2 to 6, and factor 0.5 makes that 1 to 3. Value 6 with delta 0 and factor 2
            // gives 12, cut to 10.
            p.SpreadFrom(t);
            least = std::min(least, p.Walk_Speed());
            most = std::max(most, p.Walk_Speed());
        }
        EXPECT_NEAR(least, c.least, 0.01f);
        EXPECT_NEAR(most, c.most, 0.01f);
    }
    Factor_Table::Set({Factor(0, 1, 1, 9)});
    EXPECT_FLOAT_EQ(GetGlobalSpreadFactor(), 1.0f) << "no entry of a type other than 0";
    Factor_Table::Set({});
    EXPECT_FLOAT_EQ(GetGlobalSpreadFactor(), 1.0f) << "an empty table";
}

// At 0.25 the expected values lie 0.1875 of the way to their targets: walk speed 5 goes to 5 +
// 0.1875 x (10 - 5) = 5.9375, hit points 1000 to 1000 + 0.1875 x (3000 - 1000) = 1375.
TEST(Human_Characteristics, Hardening_Moves_Values_Toward_Their_Targets) {
    CHumanCharacteristics quarter;
    quarter.Harden(0.25f);
    EXPECT_FLOAT_EQ(quarter.Walk_Speed(), 5.9375f);
    // The run speed falls here although the walk speed rises. Derived from the new walk speed it
    // would be 4 x 5.9375 = 23.75, so hardening must not go through the walk speed setter.
    EXPECT_FLOAT_EQ(quarter.Run_Speed(), 18.854167f) << "moved, not derived from the walk";
    EXPECT_FLOAT_EQ(quarter.Jump_Speed(), 15.811012f);
    EXPECT_FLOAT_EQ(quarter.Hit_Points(), 1375.0f);
    EXPECT_FLOAT_EQ(quarter.values[HV_REACTION_COMMAND], 1.1875f);
    EXPECT_FLOAT_EQ(quarter.values[HV_REACTION_COMMAND_STEP], 0.35625f);
    EXPECT_FLOAT_EQ(quarter.values[HV_STATE_FEAR], 59.375f);
    EXPECT_FLOAT_EQ(quarter.values[HV_RESERVE], 59.375f);
    EXPECT_FLOAT_EQ(quarter.values[HV_VIEW_DISTANCE], 78.125f);
    EXPECT_FLOAT_EQ(quarter.values[HV_HEAR_FACTOR], 1.1875f);
    for (const Human_Spread_Value& v : Human_Spread_Values())
        EXPECT_FLOAT_EQ(quarter.values[v.index + 1], CHumanCharacteristics().values[v.index + 1])
            << "deltas stay: " << v.delta_key;
    // The amount is clamped to 0.25 .. 0.75.
    const std::pair<float, float> clamped[] = {{0.1f, 0.25f}, {2.0f, 0.75f}, {-3.0f, 0.25f}};
    // Each pair hardens one set by an amount out of range and another by the limit it should be
    // cut to. Equal values in all slots mean the clamp happened before anything moved.
    for (const auto& [x, as] : clamped) {
        CHumanCharacteristics a, b;
        a.Harden(x);
        b.Harden(as);
        for (int i = 0; i < HV_COUNT; ++i)
            EXPECT_FLOAT_EQ(a.values[i], b.values[i]) << x << " " << i;
    }
}

TEST(Human_Characteristics, A_File_And_A_Skin_Are_Drawn_For_A_Person) {
    CHumanCharacteristics t;
    t.name = "Kind";
    t.type = HUMAN_COP;
    t.district_number = 4;
    t.phrase_set = 3;
    t.files = {{"a.tkm", {4, 7, 9}, nullptr}, {"b.tkm", {}, nullptr}};
    Random_Seed(9);
    std::map<std::string, int> files;
    std::map<int, int> skins;
    // Each of the two files should get about 3000 people, and each of the three skins of a.tkm
    // about 1000. The tolerances of 300 and 200 are wide against the scatter of such counts.
    const int people = 6000;
    for (int i = 0; i < people; ++i) {
        CHumanCharacteristics p;
        p.MakeFromTemplate(t);
        ASSERT_EQ(p.name, "Kind");
        ASSERT_EQ(p.type, HUMAN_COP);
        ASSERT_EQ(p.phrase_set, 3);
        ASSERT_EQ(p.district_number, 4) << "the person's inventory lists are its district's";
        // The entries carry no model, so a skin can come from an entry's own list and from nowhere
        // else.
        ASSERT_EQ(p.model, nullptr) << "no model library";
        ++files[p.model_file];
        ++skins[p.skin];
    }
    EXPECT_NEAR(files["a.tkm"], people / 2, people / 20);
    EXPECT_NEAR(files["b.tkm"], people / 2, people / 20);
    // The listed skins, the last as often as the others ((n x rand) / 32768); an entry without
    // skins and a model without skins leave the skin at -1.
    for (int s : {4, 7, 9})
        EXPECT_NEAR(skins[s], people / 6, people / 30) << s;
    // Exact, not approximate: the people with skin -1 are the ones who drew b.tkm, since a.tkm
    // gives one of its listed skins each time.
    EXPECT_EQ(skins[-1], files["b.tkm"]);
    // A skin must be in the list of its own file entry; an entry with an empty list puts no limit
    // on it.
    EXPECT_TRUE(t.OffersFileAndSkin("a.tkm", 7));
    EXPECT_FALSE(t.OffersFileAndSkin("a.tkm", 5));
    EXPECT_TRUE(t.OffersFileAndSkin("b.tkm", 5)) << "no skin list: any skin";
    EXPECT_FALSE(t.OffersFileAndSkin("A.tkm", 4)) << "file names compare exactly";
}

TEST(Human_Characteristics, A_Models_Skin_Is_The_One_Nearest_The_Strength) {
    CModel model;
    model.ParseSkinLine("civilian cop * civilian civilian bandit", 0);
    model.ParseSkinLine("3 5 4 4 2 4", 2);
    // Read as columns, the two lines give skin 0 civilian 3, skin 1 cop 5, skin 2 any side 4, skin
    // 3 civilian 4, skin 4 civilian 2 and skin 5 bandit 4.
    ASSERT_EQ(model.Skin_Count(), 6);
    const Human_File_Entry entry{"m.tkm", {}, &model};
    struct Case {
        const char* what;
        int32_t type;
        float strength; // the target is 10 x strength
        std::vector<int> skins;
    } cases[] = {
        {"a civilian nearest 4: its own side's and the any side's", HUMAN_CIVILIAN, 0.4f, {2, 3}},
        {"a civilian nearest 2", HUMAN_CIVILIAN, 0.21f, {4}},
        {"a cop: its own and the any side's, 5 nearest", HUMAN_COP, 0.6f, {1}},
        {"a bandit with 4 and 4 at the same distance", HUMAN_BANDIT, 0.4f, {2, 5}},
        {"side 5 takes every skin", HUMAN_ANY, 0.4f, {2, 3, 5}},
        {"a neutral finds only the any side's", HUMAN_NEUTRAL, 0.9f, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<int, int> drawn;
        Random_Seed(3);
        for (int i = 0; i < 3000; ++i) {
            CHumanCharacteristics p;
            p.type = c.type;
            // All seven parts get the same share, so their mean is that share: 0.6 gives a target
            // of 6, and of a cop's skins 1 (5) and 2 (4) the first is nearer. A neutral with
            // target 9 still gets skin 2, the one skin open to it.
            Set_Strength(p, c.strength);
            p.ChooseSkin(entry);
            ++drawn[p.skin];
        }
        // Checked before the loop, because drawn[s] adds a missing skin with count 0 and would
        // change the size. Skins at the same distance must share the 3000 draws evenly.
        ASSERT_EQ(drawn.size(), c.skins.size());
        for (int s : c.skins)
            EXPECT_NEAR(drawn[s], 3000 / int(c.skins.size()), 150) << s;
    }
    CModel plain;
    CHumanCharacteristics p;
    // A value other than the default -1, so that a reset would be noticed too.
    p.skin = 6;
    p.ChooseSkin({"p.tkm", {}, &plain});
    EXPECT_EQ(p.skin, 6) << "a model without skins leaves the skin";
}

TEST(Human_Characteristics, A_Car_Is_Chosen_For_The_Side) {
    test::Temp_Data_Root root;
    Factor_Table kept;
    root.Write_File("data/cars.inf",
                    "CARSINFO\n"
                    "Name = Wisp\nMaxPassengers = 1\nUser = civilian\nPrice = 900\n"
                    "Name = Bus\nMaxPassengers = 6\nUser = civilian\nPrice = 100\n"
                    "Name = Patrol\nMaxPassengers = 3\nUser = cop\n"
                    "Name = Van\nMaxPassengers = 5\nUser = cop\nReinforcementOnly = 1\n"
                    "Name = Truck\nMaxPassengers = 2\nUser = *\n");
    // This is the shared car table that ChooseCar looks in, not a local one, which is why the test
    // empties it at the end.
    ASSERT_TRUE(Cars_Table().Load("Data\\Cars.inf"));
    // Gives no car a name of its own, so that null can be counted and compared like the others.
    const auto name = [](const CCarInfo* car) { return car ? car->name : std::string("-"); };
    CHumanCharacteristics cop, civilian, nobody;
    cop.type = HUMAN_COP;
    civilian.type = HUMAN_CIVILIAN;
    nobody.type = HUMAN_BANDIT;
    Random_Seed(2);
    std::map<std::string, int> chosen;
    for (int i = 0; i < 2000; ++i) {
        chosen[name(cop.ChooseCar())]++;
        chosen[name(civilian.ChooseCar())]++;
        EXPECT_EQ(nobody.ChooseCar(), nullptr) << "bandits have no group";
    }
    EXPECT_EQ(chosen["Van"], 0) << "reinforcement only";
    EXPECT_EQ(chosen["Truck"], 0) << "the any side's group is no civilian's";
    // Patrol is the cops' one car that is not kept for reinforcements, so all 2000 draws fall on
    // it.
    EXPECT_EQ(chosen["Patrol"], 2000);
    // Even shares although Wisp costs 900 and Bus 100: the price orders the group but does not
    // weigh the choice.
    EXPECT_NEAR(chosen["Wisp"], 1000, 100);
    EXPECT_NEAR(chosen["Bus"], 1000, 100);
    // The car probability of the side: 0 gives no car unless the draw is 0.
    Factor_Table::Set({Factor(3, 1, 0, 1)});
    Random_Seed(8);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(cop.ChooseCar(), nullptr);
    // The first draw decides whether there is a car at all. A draw of 0 still passes a probability
    // of 0, and the choice that follows has Patrol alone to pick from.
    Random_Seed(Seed_Giving_Zero());
    EXPECT_EQ(name(cop.ChooseCar()), "Patrol");
    // Seats: the fewest that still hold the group, reinforcement cars too; else the most.
    const struct {
        int32_t type, seats;
        const char* car;
    } seats[] = {
        {HUMAN_COP, 2, "Patrol"},    {HUMAN_COP, 4, "Van"},      {HUMAN_COP, 9, "Van"},
        {HUMAN_CIVILIAN, 1, "Wisp"}, {HUMAN_CIVILIAN, 7, "Bus"}, {HUMAN_ANY, 1, "Truck"},
        {HUMAN_BANDIT, 1, "-"},
    };
    for (const auto& s : seats) {
        CHumanCharacteristics p;
        p.type = s.type;
        // The cops' car probability is still 0 at this point, yet they get a car: choosing by
        // seats does not ask for it. For 2 seats Patrol (3) beats Van (5), for 4 Van is the first
        // that fits, and for 9 nothing fits, so the largest is taken.
        EXPECT_EQ(name(p.ChooseCarWithSeats(s.seats)), s.car) << s.type << " " << s.seats;
    }
    // Leaves no cars in the shared table for the tests that run after this one.
    Cars_Table().Clear();
}

TEST(Human_Characteristics, An_Overlay_Sets_Only_What_A_Mission_Gives) {
    test::Temp_Data_Root root;
    CHumanCharacteristics person;
    // Sets the run speed as well, to 4 x 6 = 24, which the cases without a WalkSpeed line must
    // keep.
    person.Set_Walk_Speed(6);
    person.values[HV_ACCURACY] = 20;
    struct Case {
        const char* lines;
        float walk, run, accuracy;
    } cases[] = {
        {"Accuracy = 90\n", 6, 24, 90},
        {"WalkSpeed = 7\n", 7, 28, 20},
        {"ViewDistance = 10\n", 6, 24, 20},
        {"", 6, 24, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        CHumanCharacteristics overlay;
        // Marks every value as not given before the lines are read. Without this the overlay's own
        // defaults would count as the mission's wishes and overwrite the person.
        overlay.ClearValues();
        for (float v : overlay.values)
            ASSERT_EQ(v, HUMAN_VALUE_UNSET);
        Read_Lines(root, overlay, c.lines);
        CHumanCharacteristics p = person;
        p.Overlay(overlay);
        EXPECT_FLOAT_EQ(p.Walk_Speed(), c.walk);
        // A run speed derived from the unset mark would be a meaningless number that no longer
        // equals the mark, and the overlay would copy it. With WalkSpeed = 7 the run speed follows
        // to 28.
        EXPECT_FLOAT_EQ(p.Run_Speed(), c.run) << "the run speed of an unset walk stays unset";
        EXPECT_FLOAT_EQ(p.Accuracy(), c.accuracy);
        // No case gives hit points, so the person's default must come through the overlay.
        EXPECT_FLOAT_EQ(p.Hit_Points(), 1000.0f);
    }
}

TEST(Human_Characteristics, The_Saved_Record_Round_Trips_Field_By_Field) {
    test::Temp_Data_Root root;
    CHumanCharacteristics c;
    // A name is kept byte for byte, a zero byte in it too.
    c.name = std::string("Stroller\0 2", 11);
    c.type = HUMAN_BANDIT;
    c.model_file = "docent.tkm";
    c.skin = 3;
    // A different value in each slot, so two fields swapped on the way would not compare equal.
    for (int i = 0; i < HV_COUNT; ++i)
        c.values[i] = 0.5f + float(i);
    c.phrase_set = 12;
    c.district_number = 2;
    std::vector<uint8_t> bytes;
    {
        FileClass out("record", bytes);
        c.Save(out);
    }
    test::Bytes expected;
    // Strings are stored as a four-byte length and then their bytes, which is how the zero byte
    // inside the name survives.
    expected.Str(c.name).I32(2).Str("docent.tkm").I32(3);
    expected.F32(c.values[HV_WALK_SPEED]).F32(c.values[HV_WALK_SPEED_DELTA]);
    // The record goes from the walk speed's delta straight to the view distance: run and jump
    // speed are left out because loading derives them.
    for (int i = HV_VIEW_DISTANCE; i < HV_COUNT; ++i)
        expected.F32(c.values[i]);
    expected.U8(0x76);
    ASSERT_EQ(bytes, expected.Data()) << "name, type, file, skin, walk, delta, 45 floats, end";
    // 15 bytes of name, 4 of type, 14 of file name, 4 of skin, 188 for the 47 floats and the end
    // byte: 226 in all. A new saved field changes this number and makes older records unreadable.
    ASSERT_EQ(bytes.size(), 4 + 11 + 4 + 4 + 10 + 4 + 4 * 47 + 1u);

    CHumanCharacteristics loaded;
    // Preset to values other than the saved person's 12 and 2, so that the checks below can tell
    // "left alone" from "loaded".
    loaded.phrase_set = 7;
    loaded.district_number = 5;
    {
        FileClass in("record", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        loaded.Load(in);
    }
    EXPECT_EQ(loaded.name, c.name);
    EXPECT_EQ(loaded.type, c.type);
    EXPECT_EQ(loaded.model_file, c.model_file);
    EXPECT_EQ(loaded.skin, c.skin);
    // The loop that filled c gave it a run speed that is not four times its walk speed, so these
    // two slots cannot match after loading; the run speed is checked against the derived value
    // instead.
    for (int i = 0; i < HV_COUNT; ++i)
        if (i != HV_RUN_SPEED && i != HV_JUMP_SPEED)
            EXPECT_FLOAT_EQ(loaded.values[i], c.values[i]) << i;
    EXPECT_FLOAT_EQ(loaded.Run_Speed(), 4 * c.Walk_Speed()) << "derived again";
    EXPECT_EQ(loaded.phrase_set, 7) << "not saved";
    EXPECT_EQ(loaded.district_number, 5) << "not saved";
    std::vector<uint8_t> again;
    {
        FileClass out("again", again);
        loaded.Save(out);
    }
    // The second record is identical although the run and jump speeds now differ, because neither
    // is part of it.
    EXPECT_EQ(again, bytes);

    // Every cut record and a value that is no number fail with a text; the set keeps its values.
    for (size_t n = 0; n + 1 <= bytes.size(); ++n) {
        if (n == bytes.size())
            break;
        // A new target for each cut, so that a value left by an earlier attempt cannot hide a
        // change.
        CHumanCharacteristics target;
        // Offers just the first n bytes, from none up to all but the last. Even the record that
        // lacks nothing but its end byte must fail.
        FileClass in("cut", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(n));
        try {
            target.Load(in);
            ADD_FAILURE() << "a record cut to " << n << " bytes loaded";
        } catch (const Engine_Error& e) {
            EXPECT_NE(std::string(e.Text()).find("characteristics"), std::string::npos);
        }
        // Most cuts come after a complete name, yet the target's name is still empty: Load has to
        // read and check the whole record before it stores any of it.
        EXPECT_EQ(target.name, "") << n;
        EXPECT_FLOAT_EQ(target.Walk_Speed(), 5.0f) << n;
    }
    std::vector<uint8_t> nan = bytes;
    const float bad = NAN;
    // The last float sits just before the single end byte, so it starts five bytes from the end.
    // All that comes before it is valid, and the record must still be refused.
    std::memcpy(&nan[nan.size() - 5], &bad, 4);
    CHumanCharacteristics target;
    FileClass in("nan", FILE_READ | FILE_USER_BUFFER, nan.data(), int(nan.size()));
    EXPECT_THROW(target.Load(in), Engine_Error);
    // A name length of 200000 with nothing behind it: a length read from the file must fail with
    // an error and not be taken at its word.
    std::vector<uint8_t> long_name = test::Bytes().I32(200000).Data();
    FileClass in2("long", FILE_READ | FILE_USER_BUFFER, long_name.data(), int(long_name.size()));
    EXPECT_THROW(target.Load(in2), Engine_Error);
}
