// Fuzz target of the mission list. Each input becomes "data\missions\missions.dat" under a
// private data root and is read (the seeds: the demo's list, plain, with Windows line ends and
// scrambled, and one with keys before any employer and paths for names); every mission name
// kept is a bare name, and every employer's offer names a file in the missions folder.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "mission/mission_file.h"
#include "mission/mission_list.h"
#include "sys/random.h"
#include "writers/keyvalue_writer.h"
#include "writers/mission_writer.h"

#include <string>
#include <vector>

namespace {

void Visit() {
    Random_Seed(1);
    Mission_List list;
    list.Load(MISSION_LIST_FILE);
    for (CEmployer& e : list.Employers()) {
        for (const std::string& name : e.give_missions)
            if (!Is_Bare_Mission_Name(name))
                fuzz::Fail("fuzz_mission_list", "a mission name that is no bare name was kept");
        if (!e.transitional_mission.empty() && !Is_Bare_Mission_Name(e.transitional_mission))
            fuzz::Fail("fuzz_mission_list", "a transitional name that is no bare name was kept");
        for (int i = 0; i < 3; ++i) {
            Mission_Offer offer;
            if (Choose_Mission_Offer(e, 1e30f, "", offer) &&
                !Is_Bare_Mission_Name(offer.file_name.substr(sizeof MISSIONS_FOLDER - 1)))
                fuzz::Fail("fuzz_mission_list", "an offer outside the missions folder");
        }
    }
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string demo = writers::Mission_List_Text(writers::Demo_Mission_List());
    return {
        {"demo", Text_Bytes(demo)},
        {"demo-crlf", Text_Bytes(Windows_Line_Ends(demo))},
        {"demo-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(demo))},
        {"paths", Text_Bytes("MISSIONS\nGiveMission = a.mis\nEmployer = x\nGiveMission = ..\\a\n"
                             "GiveMission = b.mis\nGiveMission = c.mis\nGiveMission = /d\n"
                             "TransitionalMission = C:t\nEmployer = \nTransitionalMission = t\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_mission_list", "data/missions/missions.dat", data, size, Visit);
    return 0;
}
