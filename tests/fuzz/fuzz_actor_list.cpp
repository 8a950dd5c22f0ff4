// Fuzz target of the actor list. Each input becomes "data\ai\fuzz.cast" under a private data
// root and is read as the people table's actor list (the seeds: the demo's cast, plain, with
// Windows line ends and scrambled, one that ends inside a record, one with a radius too large
// and one with keys outside any record); every actor read must be complete and copy into a
// placement.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "mission/people_table.h"
#include "writers/demo_tables.h"
#include "writers/keyvalue_writer.h"

#include <string>
#include <vector>

namespace {

void Visit() {
    CHumansInfo table;
    fuzz::Write_Data_File("data/fuzz.inf", reinterpret_cast<const uint8_t*>("HUMANSINFO\n"), 11);
    table.Load("data\\fuzz.inf", "data\\ai\\fuzz.cast");
    for (const auto& actor : table.Actors()) {
        if (actor->missing_keys != 0 || !actor->name_given)
            fuzz::Fail("fuzz_actor_list", "an incomplete record in the list");
        CActorInfo placed;
        placed.name = "placed";
        placed.CopyTemplate(*actor);
        if (placed.name != "placed" || placed.characteristics.name != actor->characteristics.name)
            fuzz::Fail("fuzz_actor_list", "a placement does not copy its cast record");
    }
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string demo = writers::Actor_Cast_Text(writers::Demo_Actor_Records());
    const std::string record = "Actor_start\nName = A\nFile = a.tkm\nSkin = 1\nUnique = 1\n"
                               "Walking = 0\nRadius = 10\nGuardedRadius = 20\n";
    return {
        {"demo", Text_Bytes(demo)},
        {"demo-crlf", Text_Bytes(Windows_Line_Ends(demo))},
        {"demo-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(demo))},
        {"ends-inside", Text_Bytes("ACTORS\n" + record + "Type = cop\nInventoryItem = Knife\n")},
        {"too-far",
         Text_Bytes("ACTORS\n" + record + "Radius = 250\nActor_end\n" + record + "Actor_end\n")},
        {"outside", Text_Bytes("ACTORS\nName = X\nActor_end\n" + record +
                               "Multiplayer = 1\nHitPoints = nan\nActor_end\nActor_start\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_actor_list", "data/ai/fuzz.cast", data, size, Visit);
    return 0;
}
