// Fuzz target of the people table. Each input becomes "data\fuzz.inf" under a private data root
// and is read as the people table (the seeds: the demo's table, plain, with Windows line ends
// and scrambled, and one with keys before any district); every district, template and
// inventory list read is then visited, each template is found by its name, and a person is
// made from each template with its values kept within their bounds.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "people/npc.h"
#include "people/people_table.h"
#include "sys/random.h"
#include "writers/keyvalue_writer.h"
#include "writers/people_table_writer.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes_Of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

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
    std::string crlf;
    for (char c : demo)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return {
        {"demo", Bytes_Of(demo)},
        {"demo-crlf", Bytes_Of(crlf)},
        {"demo-scrambled", Bytes_Of(writers::Scramble_KeyValue_Text(demo))},
        {"early-keys", Bytes_Of("HUMANSINFO\nName = Early\nInventoryItem = Knife\nDistrict = A\n"
                                "DistrictNumber = -3\nName = B\nType = *\nHitPoints = 1e30\n"
                                "WalkSpeed = -5\nWalkSpeedDelta = 1e9\nInventoryItem = Pistol\n")},
        {"not-numbers", Bytes_Of("HUMANSINFO\nDistrict = A\nName = N\nHitPoints = nan\n"
                                 "Accuracy = inf\nWalkSpeed = -inf\nFieldOfViewDelta = nan\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Data_File("data/fuzz.inf", data, size);
    try {
        Visit();
    } catch (const Engine_Error& e) {
        std::string what = std::string("unexpected error: ") + e.Text();
        fuzz::Fail("fuzz_people_table", what.c_str());
    }
    return 0;
}
