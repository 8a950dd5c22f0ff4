// Shared set-up of the running-mission tests: the player fixture's world with a local player,
// the demo items, a small people table of one bandit template on the test human, mission
// files written per test, and stand-ins for the windows and the HUD that record what the
// missions ask of them and answer as the test says.
#pragma once

#include "../people/player_fixture.h"

#include "behaviour/behaviour_install.h"
#include "console/console_entries.h"
#include "items/item_tables.h"
#include "kernel/game_application.h"
#include "mission/mission_info.h"
#include "mission/mission_install.h"
#include "mission/mission_object.h"
#include "mission/mission_windows.h"
#include "mission/people_table.h"
#include "people/npc.h"
#include "ui/main_menu.h"
#include "ui/statistics_window.h"
#include "writers/mission_writer.h"
#include "writers/people_table_writer.h"

#include <string>
#include <vector>

namespace missionfix {

// What the stand-in windows and HUD saw; answers are set by the test.
struct Stand_In {
    struct Window {
        std::string main, second;
        bool single = false;
        bool closed = false, accepted = false;
        bool destroyed = false;
    };
    std::vector<Window> windows;
    std::vector<std::string> messages; // "mode: text"
    std::vector<std::string> boxes;    // "text|button|second"
    void (*box_answer)(int) = nullptr;
    bool target_shown = false;
    Vector3D target;
    bool timer_shown = false;
    float timer = 0;
};
inline Stand_In& Seen() {
    static Stand_In s;
    return s;
}

inline void Install_Stand_Ins() {
    Seen() = Stand_In();
    Seen().windows.reserve(64);
    Mission_Windows& w = Mission_Window_Services();
    w = Mission_Windows();
    w.open_briefing = [](const char* main, const char* second,
                         const std::vector<Model_Entity_class*>&,
                         const std::vector<Mission_Window_Place>&,
                         const std::vector<Mission_Window_Place>&, bool single) -> void* {
        Seen().windows.push_back({main, second, single});
        return reinterpret_cast<void*>(Seen().windows.size());
    };
    w.closed = [](void* h) { return Seen().windows[size_t(uintptr_t(h)) - 1].closed; };
    w.accepted = [](void* h) { return Seen().windows[size_t(uintptr_t(h)) - 1].accepted; };
    w.destroy = [](void* h) { Seen().windows[size_t(uintptr_t(h)) - 1].destroyed = true; };
    w.show_message = [](const char* text, int mode, float, float) {
        Seen().messages.push_back(std::to_string(mode) + ": " + text);
    };
    w.message_box = [](const char* text, float, float, const char* button, const char* second,
                       float, void (*answer)(int)) {
        Seen().boxes.push_back(std::string(text) + "|" + (button ? button : "") + "|" +
                               (second ? second : ""));
        Seen().box_answer = answer;
    };
    w.set_target = [](const Vector3D& p, int32_t) {
        Seen().target_shown = true;
        Seen().target = p;
    };
    w.clear_target = [] { Seen().target_shown = false; };
    w.set_timer = [](float s) {
        Seen().timer_shown = true;
        Seen().timer = s;
    };
    w.clear_timer = [] { Seen().timer_shown = false; };
    w.get_timer = [] { return Seen().timer_shown ? Seen().timer : 0.0f; };
}

// The last briefing window opened, answered.
inline void Answer_Last(bool accept) {
    ASSERT_FALSE(Seen().windows.empty());
    Seen().windows.back().closed = true;
    Seen().windows.back().accepted = accept;
}

inline const std::vector<writers::Table_Row> ACCEPT = {
    {"MessageType", "accept"}, {"Message", "Go."}, {"MessageSucceed", "Well done."}};

// The rows of an event of that type placed at (x, y, 0) in the outdoor world.
inline std::vector<writers::Table_Row> At(const char* type, float x, float y) {
    return {{"Type", type},
            {"PlaceLocation", "World"},
            {"PlaceX", std::to_string(x)},
            {"PlaceY", std::to_string(y)},
            {"PlaceZ", "0"}};
}

class Mission_Run_Test : public playerfix::Player_Test {
  protected:
    void SetUp() override {
        Player_Test::SetUp();
        ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
        root.Write_File("data/humans.inf", writers::People_Table_Text({{"District", "Defaults"},
                                                                       {"DistrictNumber", "0"},
                                                                       {"Name", "Bandit"},
                                                                       {"Type", "bandit"},
                                                                       {"File", "human.tkm"},
                                                                       {"Skin", "0"},
                                                                       {"HitPoints", "100"}}));
        ASSERT_TRUE(People_Table().Load("Data\\humans.inf", "Data\\AI\\actors.cast"));
        saved_windows = Mission_Window_Services();
        Install_Stand_Ins();
        Game_Missions() = Missions_State();
        saved_menu = Menu_State().mission_name;
        Menu_State().mission_name.clear();
        player = Player(true);
    }
    void TearDown() override {
        if (game_installed) {
            Console_Register_Mission_Entry = kept_console;
            Game_Service_Hooks() = kept_game;
            Player_Trade_Services() = kept_trade;
            Statistics_Services() = kept_statistics;
            Main_Menu_Services() = kept_menu;
            Behaviour_Services() = kept_behaviour;
        }
        delete info;
        info = nullptr;
        for (CMission* m : missions)
            delete m;
        Game_Missions() = Missions_State();
        People_Table().Clear();
        Items_Table().Clear();
        Mission_Window_Services() = saved_windows;
        Menu_State().mission_name = saved_menu;
        Player_Test::TearDown();
    }
    // The game's own mission wiring (Install_Missions), undone at the end; the windows and
    // the HUD stay the test's stand-ins.
    void Install_Game_Missions() {
        kept_console = Console_Register_Mission_Entry;
        kept_game = Game_Service_Hooks();
        kept_trade = Player_Trade_Services();
        kept_statistics = Statistics_Services();
        kept_menu = Main_Menu_Services();
        kept_behaviour = Behaviour_Services();
        game_installed = true;
        Install_Missions();
        Install_Stand_Ins();
    }
    void Write_Mission(const std::string& name, const writers::Mission_Rows& rows) {
        root.Write_File("data/missions/" + name, writers::Mission_Text(rows));
    }
    void Write_List(const std::vector<writers::Employer_Rows>& employers) {
        root.Write_File("data/missions/missions.dat", writers::Mission_List_Text(employers));
    }
    // A mission read from its written file, not started (its operations are called directly).
    CMission& Loaded_Mission(const std::string& file, const writers::Mission_Rows& rows) {
        Write_Mission(file, rows);
        auto* m = new CMission;
        missions.push_back(m);
        EXPECT_TRUE(m->Load(("Data\\Missions\\" + file).c_str(), nullptr, false));
        return *m;
    }
    // The mission list over the written Missions.dat, and an employer person of that name.
    HumanEntity* Start_List(const char* employer_name, Vector3D at = Vector3D(0, 5, 0)) {
        info = new MissionInfo;
        EXPECT_TRUE(info->LoadMissions(MISSION_LIST_FILE));
        return Person(employer_name, at);
    }
    // One mission file given by one employer "Tamsin Orr", whose list is started; the employer.
    HumanEntity* One_Mission_Employer(const std::string& file, const writers::Mission_Rows& rows) {
        Write_Mission(file, rows);
        Write_List({{"Tamsin Orr", {{"Enabled", "1"}, {"GiveMission", file}}}});
        return Start_List("Tamsin Orr");
    }
    HumanEntity* Person(const char* name, Vector3D at) {
        return new HumanEntity("human.tkm", name, world.get(), 0, &at, nullptr, 2, false, true);
    }
    // Frame steps of a mission (every eleventh checks).
    static void Steps(CMission& m, int n) {
        for (int i = 0; i < n && !m.Finished(); ++i)
            m.Execute(playerfix::DT);
    }
    void Move_Player(Vector3D to) { player->fields.position = to; }

    CHand* player = nullptr;
    MissionInfo* info = nullptr;
    std::vector<CMission*> missions;
    Mission_Windows saved_windows;
    bool game_installed = false;
    void (*kept_console)(CConsoleBase*, const char*) = nullptr;
    Game_Services kept_game;
    Player_Trade_Hooks kept_trade;
    Statistics_Hooks kept_statistics;
    Main_Menu_Hooks kept_menu;
    Behaviour_Services_Hooks kept_behaviour;
    std::string saved_menu;
};

} // namespace missionfix
