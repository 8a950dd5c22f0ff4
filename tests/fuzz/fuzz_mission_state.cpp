// Fuzz target of a running mission restored from a saved game: each input is read as the
// missions' record (seeds: a running two-event mission of an employer before and after its
// first step, and a story mission), and every mission that reads is run as the game runs it
// after a load: the objects are rebuilt over the records (saved slot indices, entity ids and
// the current event as they came) and stepped until past two checks. Nothing may crash or
// read out of its lists; a finished mission must have called its list back.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "core/file.h"
#include "kernel/base_server.h"
#include "mission/mission_info.h"
#include "mission/mission_records.h"
#include "mission/mission_windows.h"
#include "sys/random.h"
#include "writers/mission_writer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

void Write_Missions() {
    static const bool written = [] {
        const std::string root = fuzz::Data_Root() + "/data/missions/";
        std::filesystem::create_directories(root);
        for (const writers::Demo_Mission_File& f : writers::Demo_Missions())
            std::ofstream(root + f.file_name, std::ios::binary) << writers::Mission_Text(f.rows);
        std::ofstream(root + "two.mis", std::ios::binary)
            << "MISSION\n[Description]\nMessageType = phone\nMessage = Go %.\n"
               "MessageParameterEvent = b\nMessageParameterType = place\n[Events]\n"
               "Event = a\nType = reach\nTimer = 30\nPlaceLocation = World\nPlaceX = 5\n"
               "Event = b\nType = kill\nPlaceNearEvent = a\nItemFromEvent = a\n"
               "Event = c\nType = give\nItemGiveFromEvent = a\nItemEmployer = 1\n";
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

std::shared_ptr<Mission_State> Mission(const char* name, int current, bool started) {
    auto m = std::make_shared<Mission_State>();
    m->file_name = std::string(MISSIONS_FOLDER) + name;
    Read_Mission_File(m->file_name.c_str(), {}, m->mission);
    m->current_event = current;
    m->started = started;
    m->delete_when_finished = false;
    if (m->mission.events.size() > 2) {
        m->mission.events[1]->item_slot = 0;
        m->mission.events[2]->give_slot = 1;
    }
    return m;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    Write_Missions();
    Random_Seed(1);
    Missions_State employer;
    employer.list.Employers().push_back({});
    employer.list.Employers()[0].name = writers::DEMO_EMPLOYER;
    employer.list.Employers()[0].give_missions = {"two.mis"};
    employer.employer_missions.push_back(Mission("two.mis", 1, true));
    employer.current_employer = 0;
    employer.running = true;
    Missions_State fresh;
    fresh.list.Employers() = employer.list.Employers();
    fresh.employer_missions.push_back(Mission("two.mis", -1, true));
    fresh.current_employer = 0;
    fresh.running = true;
    Missions_State story;
    story.story = Mission("errand.mis", 0, true);
    story.running = true;
    return {{"employer-running", Bytes(employer)},
            {"employer-before-first-step", Bytes(fresh)},
            {"story", Bytes(story)}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Write_Missions();
    Missions_State s;
    FileClass f("missions", FILE_READ | FILE_USER_BUFFER, data, int(size));
    try {
        Load_Missions_State(f, {}, s);
    } catch (const Engine_Error&) {
        return 0;
    }
    Mission_Window_Services() = Mission_Windows();
    Base_server kernel("fuzz");
    Set_Current_Kernel(&kernel);
    Game_Missions() = std::move(s);
    {
        auto* info = new MissionInfo;
        info->Restore_Objects();
        for (int i = 0; i < 24; ++i)
            kernel.Execute(1.0f / 30.0f);
        info->EndCurrentMission(2);
        kernel.Execute(1.0f / 30.0f);
        if (info->Running() && info->Current_Mission() && info->Current_Mission()->Finished())
            fuzz::Fail("fuzz_mission_state", "a finished mission left its list running");
    }
    Game_Missions() = Missions_State();
    Set_Current_Kernel(nullptr);
    return 0;
}
