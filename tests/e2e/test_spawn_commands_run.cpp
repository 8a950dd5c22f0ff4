// End to end: every spawn command of the console typed into the executable's own run on the
// demo folder. Once the console has closed after "GO!" the script tilts the player's view down
// to the street and enters one line of the table every few frames (through the console's own
// line entry, as Enter does). For each line it notes what appeared in that frame (people by
// their kind suffix, cars and objects by their model file, what went into the player's
// inventory) and what the console answered after the echo of the line. Last the AI world's
// listings and registration checks answer over the demo city.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "entity/model_entity.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/model.h"
#include "people/npc.h"
#include "people/player.h"
#include "support/test_support.h"
#include "vehicles/car_entity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 3000;
constexpr int MOUSE_STEP = 4;
constexpr float LOOK_DOWN = -0.2f;
constexpr int FRAMES_PER_LINE = 4;

// Both registration checks over the demo city: every world clean.
constexpr const char* CLEAN_CHECK =
    "Humans\nAI Worlds\n AIWorldSmall named ''world'' is quite OK\n AIWorldSmall named 'house' is "
    "quite OK\n AIWorldSmall named 'shop' is quite OK\n AIWorldSmall named 'office' is quite "
    "OK\nTotal 0 errors\n";

struct Spawn_Row {
    const char* line;
    const char* created; // what appeared, sorted, ", " between
    const char* answer;  // the console's lines after the echo
};

const Spawn_Row ROWS[] = {
    {"Bandit", "person the bandit", ""},
    {"Civilian", "person the civilian", ""},
    {"Cop", "person the cop", ""},
    {"Mycop", "person the cop", ""},
    {"NeutralNPC", "person the neutral", ""},
    {"GoodGuard", "person the neutral", ""},
    {"EvilGuard", "person the neutral", ""},
    {"CreateBandits 3", "person the bandit, person the bandit, person the bandit", ""},
    {"CreateBandits 0", "", ""},
    {"CreateBandits -1", "", ""},
    {"CreateCivilians 2", "person the civilian, person the civilian", ""},
    {"CreateNeutrals 1", "person the neutral", ""},
    {"CreateMycop 2", "person the cop, person the cop", ""},
    {"AvoidCollision 1", "person the civilian, person the cop", ""},
    {"CarCop", "car ago.tkm, person the cop", ""},
    {"Car", "car ago.tkm", ""},
    {"Tipcar", "car tipcar.tkm", ""},
    {"Offroader", "car offroader.tkm", ""},
    {"Roadster", "car roadster.tkm", ""},
    {"Sedan", "car hatchback.tkm", ""},
    {"Minicar", "car minicar.tkm", ""},
    {"Minivan", "car minivan.tkm", ""},
    {"Cabriolet", "car cabriolet.tkm", ""},
    {"Limousine", "car limousine.tkm", ""},
    {"PoliceCar", "car policecar.tkm", ""},
    {"Create box.xyz", "object box.tkm", ""},
    {"Get medikit", "object medikit.tkm carried", ""},
    {"Zeppelin", "", "Zeppelin: unknown command\n"},
    // The AI world's listings and checks over the demo after all the summoning.
    {"CheckPeopleRegistration", "", CLEAN_CHECK},
    {"CheckCarsRegistration", "", CLEAN_CHECK},
    {"ListElevators 0", "", "Total elevators 0\n"},
    {"ListElevators 99", "", "ListElevators: no AI world 99\n"},
    {"ListInterestingObjects 3", "", ""},
};
constexpr size_t ROW_COUNT = sizeof ROWS / sizeof ROWS[0];

struct Row_Result {
    std::string created, answer;
};
struct Run_Result {
    bool tilted = false;
    std::vector<Row_Result> rows;
    int frames = 0;
    std::string scrollback;
};
Run_Result Result;

std::set<ExecuteObject*> All_Objects() {
    std::set<ExecuteObject*> all;
    if (Base_server* kernel = Current_Kernel())
        kernel->For_Each_Object(
            [](ExecuteObject* o, void* out) {
                static_cast<std::set<ExecuteObject*>*>(out)->insert(o);
            },
            &all);
    return all;
}

// What a new object is: a summoned person by its kind suffix, a summoned car or object by its
// model file, the taken object with " carried" when the player carries it; empty for objects
// the spawners did not make (a person's own equipment).
std::string Describe(ExecuteObject* o, const std::string& taken_name) {
    const std::string name = o->Name().Text();
    const size_t summoned = name.find(" (summoned");
    if (HumanEntity* person = HumanEntity::From_Execute(o)) {
        if (summoned == std::string::npos)
            return "";
        const size_t the = name.find(" the ", summoned);
        return "person" + (the == std::string::npos ? std::string(" ?") : name.substr(the));
    }
    auto* entity = Model_Entity_class::From_Execute(o);
    if (!entity || !entity->Model())
        return "";
    const std::string model = entity->Model()->name.Text();
    if (dynamic_cast<CarEntity*>(o))
        return summoned == std::string::npos ? "" : "car " + model;
    if (summoned != std::string::npos)
        return "object " + model;
    if (!taken_name.empty() && name == taken_name) {
        CHand* player = CHand::Local();
        const bool carried = player && player->Carried() && player->Carried()->Contains(entity);
        return "object " + model + (carried ? " carried" : "");
    }
    return "";
}

class Spawn_Table_Script : public ExecuteObject {
  public:
    Spawn_Table_Script() : ExecuteObject(50, "spawn table script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT, Result.scrollback);
        if (!console)
            return;
        CHand* player = CHand::Local();
        if (!player)
            return;
        switch (step) {
        case 0:
            if (look.There(*console, *player)) {
                Result.tilted = true;
                step = 2;
            }
            break;
        case 2:
            if (++waited % FRAMES_PER_LINE)
                break;
            if (Result.rows.size() == ROW_COUNT) {
                Result.scrollback = test::Scrollback(console);
                Quit_Requested = true;
                step = 3;
                break;
            }
            Enter(*console, ROWS[Result.rows.size()].line);
            break;
        default:
            break;
        }
    }

  private:
    void Enter(CConsole& console, const std::string& line) {
        const std::set<ExecuteObject*> before = All_Objects();
        console.Set_Input(line.c_str());
        console.Enter_Line();
        const std::string taken = line.rfind("Get ", 0) == 0 ? line.substr(4) : "";
        std::vector<std::string> made;
        for (ExecuteObject* o : All_Objects())
            if (!before.count(o))
                if (std::string d = Describe(o, taken); !d.empty()) {
                    made.push_back(d);
                    // What was summoned goes again, so that the street stays clear for the
                    // next line; the carried object stays with the player.
                    if (d.find(" carried") == std::string::npos)
                        Delete_Execute(o);
                }
        std::sort(made.begin(), made.end());
        Row_Result row;
        for (const std::string& d : made)
            row.created += (row.created.empty() ? "" : ", ") + d;
        // Line 0 is the newest: the answer is every line after the echo of the line.
        int echo = 0;
        while (echo < console.Line_Count() && console.Line(echo).Text() != ">" + line + "\n")
            ++echo;
        for (int i = echo - 1; i >= 0; --i)
            row.answer += console.Line(i).Text();
        Result.rows.push_back(row);
    }

    int step = 0, waited = 0;
    test::Settled_Tilt look{LOOK_DOWN, MOUSE_STEP};
};

TEST(SpawnCommandsRun, EverySpawnCommandMakesItsPeopleCarsAndObjectsWhereThePlayerLooks) {
    test::Demo_Run run;
    if (HasFatalFailure())
        return;
    Result = Run_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Spawn_Table_Script>);
    ASSERT_TRUE(Result.tilted) << "frames: " << Result.frames;
    ASSERT_EQ(Result.rows.size(), ROW_COUNT) << Result.scrollback << log;
    for (size_t i = 0; i < ROW_COUNT; ++i) {
        SCOPED_TRACE(ROWS[i].line);
        EXPECT_EQ(Result.rows[i].created, ROWS[i].created);
        EXPECT_EQ(Result.rows[i].answer, ROWS[i].answer);
    }
    EXPECT_EQ(log.find("Can't summon"), std::string::npos) << log;
}

} // namespace
