// End to end: the quick save and quick load keys in the running game (Run_Program in-process on
// the demo folder, keys pushed onto SDL's event queue). Once the console has closed after
// "GO!", the quick save key (F7) must write the saved game "data\savegames\default.sav" and a
// screenshot beside it with the extension "tga"; an entity made after the save must go when
// the quick load key (F8) loads it, and the game must go on; the save logs the references to
// entities only, the load makes the world's textures current. A second run of the program, as
// after a restart, loads the same saved game with F8.
#include "Main/main_window.h"
#include "run_steps.h"

#include "console/console.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "support/test_support.h"
#include "sys/data_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using test::Press_Key;
using test::SCANCODE_F7;
using test::SCANCODE_F8;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 1500;
constexpr int FRAMES_AFTER_LOAD = 20;
constexpr char MARKER[] = "made after the save";

struct Run_Result {
    bool saved = false, picture = false, loaded = false, went_on = false;
    int entities_saved = 0, entities_loaded = 0;
    int frames = 0;
};
Run_Result Result;

using test::Host_File_Exists;

int Entity_Count() {
    int n = 0;
    if (Base_server* kernel = Current_Kernel())
        for (ExecuteObject* list : {kernel->First_Awake(), kernel->First_Sleeping()})
            for (ExecuteObject* o = list; o; o = Base_server::Next_In_List(o))
                n += Model_Entity_class::From_Execute(o) != nullptr;
    return n;
}

bool Marker_Exists() {
    Base_server* kernel = Current_Kernel();
    return kernel && kernel->Find_Execute_By_Name(MARKER);
}

// One step a frame. save_first: press F7 and wait for the saved game and its picture before
// the load; then make the marker entity, press F8, wait for the marker to go, run on and quit.
class Quick_Save_Script : public ExecuteObject {
  public:
    explicit Quick_Save_Script(bool save_first_)
        : ExecuteObject(10, "quick save script"), save_first(save_first_) {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        switch (step) {
        case 0: // the console has closed after "GO!"
            if (console->State() == CONSOLE_CLOSED && Result.frames > 5) {
                if (save_first) {
                    Result.entities_saved = Entity_Count();
                    Press_Key(SCANCODE_F7);
                    step = 1;
                } else {
                    step = 2;
                }
            }
            break;
        case 1:
            Result.picture = Result.picture || Host_File_Exists("data\\savegames\\default.tga");
            if (Host_File_Exists(GAME_DEFAULT_SAVE_NAME) && Result.picture) {
                Result.saved = true;
                step = 2;
            }
            break;
        case 2: {
            const Vector3D at(0, 0, 0);
            new Model_Entity_class("", MARKER, nullptr, 0, &at, nullptr, nullptr, 10, 0);
            Press_Key(SCANCODE_F8);
            step = 3;
            break;
        }
        case 3:
            if (!Marker_Exists()) {
                Result.loaded = true;
                Result.entities_loaded = Entity_Count();
                step = 4;
            }
            break;
        case 4:
            if (++waited == FRAMES_AFTER_LOAD) {
                Result.went_on = true;
                Press_Key(test::SCANCODE_F10);
                step = 5;
            }
            break;
        default:
            break;
        }
    }

  private:
    bool save_first;
    int step = 0, waited = 0;
};

void Build_Saving_Script(GameApplication&, bool) {
    new Quick_Save_Script(true);
}
void Build_Loading_Script(GameApplication&, bool) {
    new Quick_Save_Script(false);
}

TEST(QuickSaveRun, QuickSaveWritesTheGameAndItsPictureAndQuickLoadLoadsItAcrossARestart) {
    test::Demo_Run run;
    if (HasFatalFailure())
        return;
    test::Temp_Data_Root& root = run.root;
    const std::string& log = run.log;
    Result = Run_Result();
    run.Play(WIDTH, HEIGHT, Build_Saving_Script);
    ASSERT_TRUE(Result.saved) << "frames: " << Result.frames << "\n" << log;
    EXPECT_TRUE(Result.picture);
    ASSERT_TRUE(Result.loaded) << "frames: " << Result.frames << "\n" << log;
    EXPECT_TRUE(Result.went_on);
    EXPECT_GT(Result.entities_saved, 0) << "the saved game holds the city's entities";
    EXPECT_EQ(Result.entities_loaded, Result.entities_saved);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_NE(log.find("Loading world."), std::string::npos) << log;
    EXPECT_NE(log.find("Loading world textures."), std::string::npos) << log;
    // The city's empty references (unarmed people, parked cars) name no entity in the log.
    EXPECT_EQ(log.find("SaveId: 0 "), std::string::npos) << log;
    EXPECT_NE(log.find("SaveId: "), std::string::npos) << "the references to entities are logged";

    // The program again, as after a restart: the saved game of the first run loads.
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);
    std::remove(root.Host("engine.log").c_str());
    Result = Run_Result();
    run.Play(WIDTH, HEIGHT, Build_Loading_Script);
    ASSERT_TRUE(Result.loaded) << "frames: " << Result.frames << "\n" << log;
    EXPECT_TRUE(Result.went_on);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_NE(log.find("Loading world."), std::string::npos) << log;
}

} // namespace
