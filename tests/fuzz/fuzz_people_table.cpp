// Fuzz target of the people table. Each input becomes "data\fuzz.inf" under a private data root
// and is read as the people table (the seeds: the demo's table, plain, with Windows line ends
// and scrambled, and one with keys before any district); every district, template and
// inventory list read is then visited, each template is found by its name, and a person is
// made from each template with its values kept within their bounds.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "people/npc.h"
#include "people/people_table.h"
#include "sys/random.h"
#include "writers/keyvalue_writer.h"
#include "writers/people_table_writer.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

bool Within(float v, float lo, float hi) {
    return v >= lo && v <= hi;
}

void Visit() {
    CHumansInfo table;
    table.Load("data\\fuzz.inf");
    Random_Seed(7);
    for (const Human_District& d : table.Districts())
        for (const Human_Template& t : d.templates) {
            const Human_Template* found = table.FindTemplate(t.name.c_str());
            if (!found || found->name != t.name)
                fuzz::Fail("fuzz_people_table", "a template is not found by its own name");
            Npc_Characteristics c;
            Make_From_Template(t, c);
            if (!Within(c.walking_kmh, 0, 10) || !Within(c.accuracy, 0, 100) || c.hit_points < 0 ||
                c.hit_points > 3000)
                fuzz::Fail("fuzz_people_table", "a drawn value outside its bounds");
            if (!std::isfinite(c.strength))
                fuzz::Fail("fuzz_people_table", "a strength that is no finite number");
        }
    for (const Human_Inventory_List& list : table.Inventories())
        if (table.Inventory_Of(list.template_name, list.district_number).size() < list.items.size())
            fuzz::Fail("fuzz_people_table", "a list's items are not found by its name");
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string demo = writers::People_Table_Text(writers::Demo_People_Rows());
    return {
        {"demo", Text_Bytes(demo)},
        {"demo-crlf", Text_Bytes(Windows_Line_Ends(demo))},
        {"demo-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(demo))},
        {"early-keys",
         Text_Bytes("HUMANSINFO\nName = Early\nInventoryItem = Knife\nDistrict = A\n"
                    "DistrictNumber = -3\nName = B\nType = *\nHitPoints = 1e30\n"
                    "WalkSpeed = -5\nWalkSpeedDelta = 1e9\nInventoryItem = Pistol\n")},
        {"not-numbers", Text_Bytes("HUMANSINFO\nDistrict = A\nName = N\nHitPoints = nan\n"
                                   "Accuracy = inf\nWalkSpeed = -inf\nFieldOfViewDelta = nan\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_people_table", "data/fuzz.inf", data, size, Visit);
    return 0;
}
