// Fuzz target of the mission file. Each input becomes "data\missions\fuzz.mis" under a private
// data root and is read as a mission with a fixed seed (the seeds: the demo's missions, plain,
// with Windows line ends and scrambled, and one with every marker and an ItemsNumber range);
// an event never has more copies than the bound, and copies show no message.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "mission/mission_file.h"
#include "sys/random.h"
#include "writers/keyvalue_writer.h"
#include "writers/mission_writer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

void Visit() {
    Random_Seed(1);
    Mission_File m;
    Read_Mission_File("Data\\Missions\\fuzz.mis", {{"Docks", 1}, {"Hill", 2}}, m);
    // Every event of the file stands once, followed by its copies: at most the bound of them.
    size_t expected = 0;
    for (int32_t drawn : m.drawn_numbers)
        expected += 1 + size_t(std::clamp(drawn - 1, 0, MISSION_MAX_EVENT_COPIES));
    if (m.events.size() != expected)
        fuzz::Fail("fuzz_mission_file", "an event has more copies than the bound");
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    std::vector<fuzz::Seed> seeds;
    for (const writers::Demo_Mission_File& f : writers::Demo_Missions()) {
        const std::string text = writers::Mission_Text(f.rows);
        seeds.push_back({f.file_name, Text_Bytes(text)});
        seeds.push_back({f.file_name + "-crlf", Text_Bytes(Windows_Line_Ends(text))});
        seeds.push_back(
            {f.file_name + "-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(text))});
    }
    seeds.push_back(
        {"markers", Text_Bytes("MISSION\nInstantAction = 1\n[Description]\nName = n\n"
                               "MessageFailed = f\n[Events]\nEvent = a\nItemsNumberFrom = 2\n"
                               "ItemsNumberTo = 9\nItemHumanCharacteristics\nHitPoints = 9\n"
                               "People\nPeopleCharacteristics\nAccuracy = 3\n"
                               "PlaceDistricts = \"1-3,-2\"\nEvent = b\nItemsNumber = 4\n")});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_mission_file", "data/missions/fuzz.mis", data, size, Visit);
    return 0;
}
