// Fuzz target of the people table. Each input becomes "data\fuzz.inf" under a private data root
// and is read as the people table (the seeds: the demo's table, plain, with Windows line ends
// and scrambled, one with keys before any district, one with values that are no numbers and
// one whose templates inherit from the defaults); then every template is found by its name, a
// person is made from each with its values kept within their bounds, every phrase kind of each
// is picked, and districts whose counts stay small create their people.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "mission/people_table.h"
#include "sys/random.h"
#include "writers/demo_tables.h"
#include "writers/keyvalue_writer.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The largest count and template number a district may have for the target to let it create
// its people (the table itself takes any).
constexpr int32_t SMALL_COUNT = 20;
constexpr size_t SMALL_DISTRICT = 100;

void Check_Person(const CHumanCharacteristics& c) {
    for (const Human_Spread_Value& v : Human_Spread_Values())
        if (!(c.values[v.index] >= v.low && c.values[v.index] <= v.high))
            fuzz::Fail("fuzz_people_table", "a drawn value outside its bounds");
    if (!std::isfinite(c.Strength()))
        fuzz::Fail("fuzz_people_table", "a strength that is no finite number");
}

void Visit() {
    CHumansInfo table;
    table.Load("data\\fuzz.inf", "data\\fuzz.cast");
    Random_Seed(7);
    for (size_t i = 0; i < table.Districts().size(); ++i) {
        const Human_District& d = table.Districts()[i];
        bool small = d.templates.size() <= SMALL_DISTRICT;
        for (const auto& t : d.templates) {
            const CHumanCharacteristics* found = table.FindTemplate(t->name.c_str(), int32_t(i));
            if (!found || found->name != t->name)
                fuzz::Fail("fuzz_people_table", "a template is not found by its own name");
            CHumanCharacteristics person;
            person.MakeFromTemplate(*t);
            Check_Person(person);
            for (int kind = -1; kind <= HUMAN_PHRASE_KINDS; ++kind)
                table.PickPhrase(person, kind);
            small = small && t->minimum_to_create >= -SMALL_COUNT &&
                    t->maximum_to_create <= SMALL_COUNT;
        }
        if (!small)
            continue;
        std::vector<CHumanCharacteristics> people;
        table.CreateForDistrict(int32_t(i), people);
        for (const CHumanCharacteristics& c : people)
            Check_Person(c);
    }
    for (const Human_Inventory_List& list : table.Inventories())
        if (table.Inventory_Of(list.template_name, list.district_number).size() < list.items.size())
            fuzz::Fail("fuzz_people_table", "a list's items are not found by its name");
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string demo =
        writers::Table_Text(writers::PEOPLE_TABLE_HEADER, writers::Demo_People_Table_Rows());
    return {
        {"demo", Text_Bytes(demo)},
        {"demo-crlf", Text_Bytes(Windows_Line_Ends(demo))},
        {"demo-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(demo))},
        {"early-keys",
         Text_Bytes("HUMANSINFO\nName = Early\nInventoryItem = Knife\nSkin = 3\nDistrict = A\n"
                    "DistrictNumber = -3\nName = B\nType = *\nHitPoints = 1e30\n"
                    "WalkSpeed = -5\nWalkSpeedDelta = 1e9\nInventoryItem = Pistol\n"
                    "UsePhrasesFromDistrict = -3\nNeutralPhrase = Hello\n")},
        {"not-numbers", Text_Bytes("HUMANSINFO\nDistrict = A\nName = N\nHitPoints = nan\n"
                                   "Accuracy = inf\nWalkSpeed = -inf\nFieldOfViewDelta = nan\n"
                                   "MinimumCreateWeight = nan\nMaximumToCreate = 3\n")},
        {"inherited",
         Text_Bytes("HUMANSINFO\nDistrict = D\nName = Base\nType = cop\nFile = a.tkm\nSkin = 1\n"
                    "OffensivePhrase = Stop\nDistrict = E\nDistrictNumber = 4\nName = Kid\n"
                    "Type = cop\nFile = b.tkm\nUsePhrasesFromDistrict = 0\nPanickedPhrase = Oh\n"
                    "Name = Any\nType = *\nMinimumToCreate = 2\nMaximumToCreate = 1\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_people_table", "data/fuzz.inf", data, size, Visit);
    return 0;
}
