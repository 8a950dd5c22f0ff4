// Fuzz target of the colour table. Each input becomes "data\fuzz.inf" under a private data root
// and is read as the colour table (the seeds: the demo's table, plain, with Windows line ends
// and scrambled, one with components before any colour and one with values that are no
// numbers); every colour the cars take must be one entry per colour read.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "vehicles/car_colours.h"
#include "vehicles/car_entity.h"
#include "writers/car_writer.h"
#include "writers/keyvalue_writer.h"

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes_Of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

void Visit() {
    CColorsInfo table;
    table.Load("data\\fuzz.inf");
    if (table.Car_Colours().size() != table.Colours().size())
        fuzz::Fail("fuzz_car_colours", "the cars' colours are not one per colour read");
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string demo = writers::Demo_Colour_Table_Text();
    std::string crlf;
    for (char c : demo)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return {
        {"demo", Bytes_Of(demo)},
        {"demo-crlf", Bytes_Of(crlf)},
        {"demo-scrambled", Bytes_Of(writers::Scramble_KeyValue_Text(demo))},
        {"early-components", Bytes_Of("COLORSINFO\nR = 10\nG = 20\nName = Late\nB = 300\n")},
        {"not-numbers", Bytes_Of("COLORSINFO\nName = N\nR = nan\nG = -inf\nB = 1e30\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Data_File("data/fuzz.inf", data, size);
    try {
        Visit();
    } catch (const Engine_Error& e) {
        std::string what = std::string("unexpected error: ") + e.Text();
        fuzz::Fail("fuzz_car_colours", what.c_str());
    }
    return 0;
}
