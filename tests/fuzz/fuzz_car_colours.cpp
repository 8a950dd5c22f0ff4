// Fuzz target of the colour table. Each input becomes "data\fuzz.inf" under a private data root
// and is read as the colour table (the seeds: the demo's table, plain, with Windows line ends
// and scrambled, one with components before any colour and one with values that are no
// numbers); every colour is found by its name and gives components the cars can take.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "mission/car_tables.h"
#include "writers/car_writer.h"
#include "writers/keyvalue_writer.h"

#include <string>
#include <vector>

namespace {

void Visit() {
    CColorsInfo table;
    table.Load("data\\fuzz.inf");
    for (const CColorInfo& c : table.Colours()) {
        const CColorInfo* found = table.Find(c.name.c_str());
        if (!found || found->name != c.name)
            fuzz::Fail("fuzz_car_colours", "a colour is not found by its name");
        Colour_Byte(c.red);
        Colour_Byte(c.green);
        Colour_Byte(c.blue);
    }
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string demo = writers::Demo_Colour_Table_Text();
    return {
        {"demo", Text_Bytes(demo)},
        {"demo-crlf", Text_Bytes(Windows_Line_Ends(demo))},
        {"demo-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(demo))},
        {"early-components", Text_Bytes("COLORSINFO\nR = 10\nG = 20\nName = Late\nB = 300\n")},
        {"not-numbers", Text_Bytes("COLORSINFO\nName = N\nR = nan\nG = -inf\nB = 1e30\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_car_colours", "data/fuzz.inf", data, size, Visit);
    return 0;
}
