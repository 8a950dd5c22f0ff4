// Fuzz target of the start traffic file. Each input becomes "data\ai\traffic.ini" under a
// private data root and is read for the count of AI cars made at start (the seeds: the demo's
// file, with Windows line ends, scrambled, one with a huge and one with a negative count, and
// one that is no number); the count stays within 0 .. AI_START_CARS_MOST.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "vehicles/car_ai_traffic.h"
#include "writers/demo_ai_world.h"
#include "writers/keyvalue_writer.h"

#include <string>
#include <vector>

namespace {

void Visit() {
    const int count = Read_Start_Traffic("data\\ai\\traffic.ini");
    if (count < 0 || count > AI_START_CARS_MOST)
        fuzz::Fail("fuzz_start_traffic", "the start count is out of its range");
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string demo = writers::Demo_Traffic_Text();
    return {
        {"demo", Text_Bytes(demo)},
        {"demo-crlf", Text_Bytes(Windows_Line_Ends(demo))},
        {"demo-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(demo))},
        {"huge", Text_Bytes("TRAFFIC\nStartCars = 1e30\n")},
        {"negative", Text_Bytes("TRAFFIC\nStartCars = -7\n")},
        {"not-number", Text_Bytes("TRAFFIC\nStartCars = many\nStartCars\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_start_traffic", "data/ai/traffic.ini", data, size, Visit);
    return 0;
}
