// Fuzz target of the missions' record of a saved game. Each input is read as the record over
// a private data root that holds the demo's missions and a mission that draws its number of
// events (the seeds: records of no missions, of an employer's mission and a story mission,
// and of a drawn list); a record that reads writes back the same bytes and reads again.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "mission/mission_records.h"
#include "sys/random.h"
#include "writers/mission_writer.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Write_Missions() {
    static const bool written = [] {
        const std::string root = fuzz::Data_Root() + "/data/missions/";
        std::filesystem::create_directories(root);
        for (const writers::Demo_Mission_File& f : writers::Demo_Missions())
            std::ofstream(root + f.file_name, std::ios::binary) << writers::Mission_Text(f.rows);
        std::ofstream(root + "ranged.mis", std::ios::binary)
            << "MISSION\n[Events]\nEvent = a\nItemsNumberFrom = 1\nItemsNumberTo = 3\n"
               "Event = b\n";
        return true;
    }();
    (void)written;
}

std::vector<uint8_t> Bytes(const Missions_State& s) {
    std::vector<uint8_t> bytes;
    FileClass f("missions", bytes);
    Save_Missions_State(f, s);
    return bytes;
}

bool Read(const uint8_t* data, size_t size, Missions_State& s) {
    FileClass f("missions", FILE_READ | FILE_USER_BUFFER, data, int(size));
    try {
        Load_Missions_State(f, {}, s);
    } catch (const Engine_Error&) {
        return false;
    }
    return true;
}

std::unique_ptr<Mission_State> Mission(const char* name, int current) {
    auto m = std::make_unique<Mission_State>();
    m->file_name = std::string(MISSIONS_FOLDER) + name;
    Read_Mission_File(m->file_name.c_str(), {}, m->mission);
    m->current_event = current;
    m->place_marks = {{{1, 2, 3}, 1}};
    m->display_items = {4};
    return m;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    Write_Missions();
    Random_Seed(1);
    Missions_State none;
    Missions_State some;
    some.list.Employers().push_back({});
    some.list.Employers()[0].name = writers::DEMO_EMPLOYER;
    some.list.Employers()[0].give_missions = {"errand.mis", "guarded.mis"};
    some.list.Employers()[0].last_mission = 1;
    some.employer_missions.push_back(Mission("parcel.mis", 1));
    some.story = Mission("passage.mis", -1);
    some.current_employer = 0;
    Random_Seed(20000);
    Missions_State drawn;
    drawn.story = Mission("ranged.mis", 2);
    return {{"none", Bytes(none)}, {"employer-and-story", Bytes(some)}, {"drawn", Bytes(drawn)}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Write_Missions();
    Missions_State s;
    if (!Read(data, size, s))
        return 0;
    const std::vector<uint8_t> bytes = Bytes(s);
    Missions_State again;
    if (!Read(bytes.data(), bytes.size(), again) || Bytes(again) != bytes)
        fuzz::Fail("fuzz_mission_records", "a record read does not write back the same bytes");
    return 0;
}
