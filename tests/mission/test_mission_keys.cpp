// Two rules of the mission file's reader: a district list applied to an event's working set
// (quoted in one line, or unquoted and so cut at its commas into lines of the same key), and
// the characteristics set the characteristic keys fill between the markers.
#include "tables_fixture.h"

#include "mission/mission_keys.h"

#include <string>
#include <vector>

using namespace tables_test;

TEST(Mission_Keys, District_Lists_Add_And_Remove_Numbers_In_Order) {
    using Numbers = std::vector<int32_t>;
    const struct {
        const char* value;
        Numbers start, result;
    } cases[] = {
        {"1-10,-4", {}, {1, 2, 3, 5, 6, 7, 8, 9, 10}},
        {"3-5, -4", {}, {3, 5}},
        {" 7 ,\t2 ", {}, {7, 2}},
        {"2,2,1", {}, {2, 1}},
        {"-2", {1, 2, 3}, {1, 3}},
        {"-1-2", {1, 2, 3}, {3}},
        {"5-3", {}, {}}, // a range backwards holds nothing
        {"x,,4", {}, {4}},
        {"", {6}, {6}},
        {"-", {6}, {6}},
        {"-5--3", {}, {}},
        {"2147483646-2147483647", {}, {2147483646, 2147483647}},
    };
    for (const auto& c : cases) {
        Numbers working = c.start;
        Apply_District_List(c.value, working);
        EXPECT_EQ(working, c.result) << "'" << c.value << "'";
    }
    Numbers working;
    Apply_District_List(nullptr, working);
    EXPECT_TRUE(working.empty());
    Apply_District_List("0-2147483647", working);
    ASSERT_EQ(working.size(), size_t(MISSION_DISTRICT_RANGE_LIMIT)) << "a huge range is cut";
    EXPECT_EQ(working.front(), 0);
    EXPECT_EQ(working.back(), MISSION_DISTRICT_RANGE_LIMIT - 1);
}

// The text tables cut an unquoted value at its commas; both spellings give the same set when
// every PlaceDistricts line of the event is applied to one working set.
TEST(Mission_Keys, A_District_List_Reads_The_Same_Quoted_Or_Not) {
    test::Temp_Data_Root root;
    for (const char* line : {"PlaceDistricts = 1-10,-4\n", "PlaceDistricts = \"1-10,-4\"\n"}) {
        root.Write_File("data/mission.txt", std::string("MISSION\n") + line);
        KeyValueFile f;
        ASSERT_TRUE(f.Open("data\\mission.txt", "MISSION"));
        std::vector<int32_t> working;
        String_class value;
        while (f.Next_Line())
            if (f.Get_String("PlaceDistricts", value))
                Apply_District_List(value.Text(), working);
        EXPECT_EQ(working, (std::vector<int32_t>{1, 2, 3, 5, 6, 7, 8, 9, 10})) << line;
    }
}

TEST(Mission_Keys, Characteristic_Keys_Fill_The_Set_Of_The_Last_Marker) {
    test::Temp_Data_Root root;
    root.Write_File("data/mission.txt", "MISSION\n"
                                        "Accuracy = 1\n"
                                        "Event = first\n"
                                        "ItemHumanCharacteristics\n"
                                        "Accuracy = 11\n"
                                        "People\n" // a group does not switch the target
                                        "HitPoints = 12\n"
                                        "PeopleCharacteristics\n"
                                        "Accuracy = 21\n"
                                        "ItemHumanCharacteristics\n"
                                        "WalkSpeed = 4\n"
                                        "Event = second\n"
                                        "Accuracy = 31\n");
    CHumanCharacteristics item, group;
    item.ClearValues();
    group.ClearValues();
    KeyValueFile f;
    ASSERT_TRUE(f.Open("data\\mission.txt", "MISSION"));
    CHumanCharacteristics* target = nullptr;
    std::vector<std::string> where;
    while (f.Next_Line()) {
        target = Mission_Characteristics_Target(f, target, &item, &group);
        where.push_back(target == &item ? "item" : target == &group ? "group" : "-");
        if (target)
            target->Read(f, false, nullptr);
    }
    EXPECT_EQ(where, (std::vector<std::string>{"-", "-", "item", "item", "item", "item", "group",
                                               "group", "item", "item", "-", "-"}));
    EXPECT_FLOAT_EQ(item.Accuracy(), 11.0f);
    EXPECT_FLOAT_EQ(item.Hit_Points(), 12.0f);
    EXPECT_FLOAT_EQ(item.Walk_Speed(), 4.0f);
    EXPECT_FLOAT_EQ(group.Accuracy(), 21.0f);
    EXPECT_FLOAT_EQ(group.Hit_Points(), HUMAN_VALUE_UNSET);
}
