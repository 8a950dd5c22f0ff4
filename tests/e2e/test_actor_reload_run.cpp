// End to end: the living city's actors and the car trader's cars across a saved game. Once the
// console has closed after "GO!", the quick save key (F7) writes the saved game and the quick
// load key (F8) loads it, twice. Before the save and after each load there must be exactly one
// of each demo actor (the shopkeeper, the employer, the car trader), each found by its name in
// the kernel's name lookup (the missions find the employer so), exactly the trader's cars for
// sale standing in its square, and the trader holding one key for each of them, each key
// fitting its car.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "entity/model_entity.h"
#include "items/inventory.h"
#include "items/small_items.h"
#include "kernel/base_server.h"
#include "people/npc.h"
#include "support/test_support.h"
#include "vehicles/car_entity.h"
#include "writers/demo_tables.h"
#include "writers/mission_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using test::Press_Key;
using test::SCANCODE_F7;
using test::SCANCODE_F8;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 1500;
constexpr char MARKER[] = "made before the load";
// The side of an AI world square of the demo streets (metres) and the world's origin.
constexpr float SQUARE = 20, ORIGIN_X = -120, ORIGIN_Y = -190;

const char* const ACTORS[] = {writers::DEMO_SELLER_ACTOR, writers::DEMO_EMPLOYER,
                              writers::DEMO_CAR_TRADER_ACTOR};

// What was seen at one moment: before the save, after the first and after the second load.
struct Census {
    std::map<std::string, int> actors;    // live objects of each actor's name
    std::set<std::string> by_name;        // actors whose name lookup gives a live one of them
    std::map<std::string, int> cars;      // trader's kinds of car standing in its square
    std::map<std::string, int> keys;      // the trader's keys, by car kind
    int keys_fitting = 0, keys_total = 0; // keys whose car is one of the square's cars
};

struct Run_Result {
    std::vector<Census> seen;
    int frames = 0;
};
Run_Result Result;

// The objects of type T that are not being deleted.
template <class T> std::vector<T*> Live_Objects() {
    std::vector<T*> live;
    for (T* t : test::Objects_Named_Ending<T>(""))
        if (!t->Has_Flags(EXEC_DELETED))
            live.push_back(t);
    return live;
}

bool Same_Square(const Vector3D& a, const Vector3D& b) {
    return std::floor((a.x - ORIGIN_X) / SQUARE) == std::floor((b.x - ORIGIN_X) / SQUARE) &&
           std::floor((a.y - ORIGIN_Y) / SQUARE) == std::floor((b.y - ORIGIN_Y) / SQUARE);
}

Census Take_Census() {
    Census c;
    for (const char* actor : ACTORS)
        c.actors[actor] = 0;
    HumanEntity* trader = nullptr;
    const ExecuteObject* named[std::size(ACTORS)] = {};
    for (size_t i = 0; i < std::size(ACTORS); ++i)
        named[i] = Current_Kernel()->Find_Execute_By_Name(ACTORS[i]);
    for (HumanEntity* h : Live_Objects<HumanEntity>())
        for (size_t i = 0; i < std::size(ACTORS); ++i)
            if (h->Name().Text() == std::string(ACTORS[i])) {
                c.actors[ACTORS[i]]++;
                if (named[i] == h)
                    c.by_name.insert(ACTORS[i]);
                if (ACTORS[i] == writers::DEMO_CAR_TRADER_ACTOR)
                    trader = h;
            }
    if (!trader)
        return c;
    std::set<std::string> kinds;
    for (const writers::Demo_Trader_Car& car : writers::Demo_Trader_Cars())
        kinds.insert(car.name);
    std::vector<CarEntity*> square;
    for (CarEntity* car : Live_Objects<CarEntity>())
        if (kinds.count(car->Name().Text()) &&
            Same_Square(car->fields.position, trader->fields.position)) {
            square.push_back(car);
            c.cars[car->Name().Text()]++;
        }
    CInventory* stock = trader->Inventory();
    for (int i = 0; stock && i < stock->Count(); ++i) {
        auto* key = dynamic_cast<DoorKeyItem*>(stock->Real_At(i));
        if (!key)
            continue;
        ++c.keys_total;
        c.keys[key->car_name.Text()]++;
        for (CarEntity* car : square)
            if (key->Fits(*car)) {
                ++c.keys_fitting;
                break;
            }
    }
    return c;
}

// Census, F7, wait for the file; then twice: marker, F8, wait for the marker to go, run on a
// few frames, census.
class Reload_Script : public ExecuteObject {
  public:
    Reload_Script() : ExecuteObject(10, "actor reload script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        switch (step) {
        case 0:
            if (console->State() == CONSOLE_CLOSED && ++waited > 10) {
                Result.seen.push_back(Take_Census());
                Press_Key(SCANCODE_F7);
                step = 1;
            }
            break;
        case 1:
            if (test::Host_File_Exists(GAME_DEFAULT_SAVE_NAME) &&
                test::Host_File_Exists("data\\savegames\\default.tga"))
                step = 2;
            break;
        case 2: {
            const Vector3D at(0, 0, 0);
            new Model_Entity_class("", MARKER, nullptr, 0, &at, nullptr, nullptr, 10, 0);
            Press_Key(SCANCODE_F8);
            waited = 0;
            step = 3;
            break;
        }
        case 3:
            if (!Current_Kernel() || Current_Kernel()->Find_Execute_By_Name(MARKER))
                break;
            if (++waited > 10) {
                Result.seen.push_back(Take_Census());
                if (Result.seen.size() < 3) {
                    step = 2;
                } else {
                    Press_Key(test::SCANCODE_F10);
                    step = 4;
                }
            }
            break;
        default:
            break;
        }
    }

  private:
    int step = 0, waited = 0;
};

TEST(ActorReloadRun, OneOfEachActorAndTheTradersCarsAndKeysAfterEachLoad) {
    test::Demo_Run run("FPSLimit = 60\nInitialMenu = 0\nUseHumans = 0\nIntroductionMission = 0\n");
    if (HasFatalFailure())
        return;
    Result = Run_Result();
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Reload_Script>);
    ASSERT_EQ(Result.seen.size(), 3u) << "frames " << Result.frames << "\n" << log;

    std::map<std::string, int> for_sale;
    for (const writers::Demo_Trader_Car& car : writers::Demo_Trader_Cars())
        for_sale[car.name]++;
    const char* const moments[] = {"before the save", "after the first load",
                                   "after the second load"};
    for (size_t i = 0; i < Result.seen.size(); ++i) {
        SCOPED_TRACE(moments[i]);
        const Census& c = Result.seen[i];
        for (const char* actor : ACTORS) {
            EXPECT_EQ(c.actors.at(actor), 1) << actor;
            EXPECT_TRUE(c.by_name.count(actor)) << actor << " is not found by name";
        }
        EXPECT_EQ(c.cars, for_sale);
        EXPECT_EQ(c.keys, for_sale);
        EXPECT_EQ(c.keys_fitting, c.keys_total);
    }
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

} // namespace
