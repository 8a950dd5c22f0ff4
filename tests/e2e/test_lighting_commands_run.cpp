// End to end: the lighting developer commands in the game with all its wiring, headless, on the
// demo folder with a test post model added and the dynamic light manager on. Keys open the console
// and type "camerafree", then "stolb 3 4 5" and "apteka"; the post must stand as a physical entity
// where it was asked for, and the lamp must stand in the world root space (the demo has no "apteka"
// location, so the view stays the camera's own).
#include "Main/engine_services.h"
#include "Main/main_window.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "physics/dynamic_entity.h"
#include "run_steps.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "world/geometry_storage.h"
#include "world/lighting_commands.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int FRAME_LIMIT = 900; // the script gives up (and fails) after so many frames

struct Script_Result {
    bool camera_made = false;
    bool post_made = false, lamp_made = false;
    Vector3D post_position;
    bool post_in_root = false, lamp_in_root = false, camera_in_root = false;
    int frames = 0;
};
Script_Result Result;

Dynamic_Entity_class* Named(const char* name) {
    Base_server* kernel = Current_Kernel();
    return kernel ? dynamic_cast<Dynamic_Entity_class*>(kernel->Find_Execute_By_Name(name))
                  : nullptr;
}

bool In_Root(Space_Entity_class* entity) {
    return global_geometry_storage && entity &&
           Space_Entity_class::Get_Space(entity) ==
               static_cast<Space_class*>(global_geometry_storage->Root_Space());
}

// One step per frame: make the free camera, type "stolb 3 4 5", wait for the post, type
// "apteka", wait for the lamp, quit.
class Lighting_Script : public ExecuteObject {
  public:
    Lighting_Script() : ExecuteObject(10, "lighting script") {}
    void Execute(float) override {
        CConsole* console = test::Script_Frame(Result.frames, FRAME_LIMIT);
        if (!console)
            return;
        switch (step) {
        case 0:
            if (camera.Step(*console)) {
                Result.camera_made = camera.Camera_Made();
                post.Open();
                step = 1;
            }
            break;
        case 1:
            if (post.Typed(*console))
                if (Dynamic_Entity_class* made = Named(TEST_POST_NAME)) {
                    Result.post_made = true;
                    Result.post_position = made->fields.position;
                    Result.post_in_root = In_Root(made);
                    step = 2; // the console stays open for the next line
                }
            break;
        case 2:
            if (lamp.Typed(*console))
                if (Dynamic_Entity_class* made = Named(TEST_LAMP_NAME)) {
                    Result.lamp_made = true;
                    Result.lamp_in_root = In_Root(made);
                    Result.camera_in_root = In_Root(test::Free_Camera());
                    Quit_Requested = true;
                    step = 3;
                }
            break;
        default:
            break;
        }
    }

  private:
    test::Free_Camera_Typist camera;
    test::Console_Typist post{"stolb 3 4 5"}, lamp{"apteka"};
    int step = 0;
};

TEST(LightingCommandsRun, StolbAndAptekaMakeTheirPhysicalEntities) {
    test::Temp_Data_Root root;
    test::Make_Demo_Folder_With_Log(root);
    if (HasFatalFailure())
        return;
    root.Write_File("data/models/stolb.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
    GameSettings& s = Settings();
    s.Read_Settings("zentrapo.ini");
    s.ScreenWidth = 320;
    s.ScreenHeight = 240;
    s.ConsoleOpenTime = 0.1f;
    s.InitialMenu = 0;            // the run starts in the city
    s.DynamicLightManagingOn = 1; // the manager, which registers the commands
    Install_Engine_Services();
    sys::Script_Focus(true);
    Result = Script_Result();
    const std::string failure = test::Play_In_Main_Window("lighting commands run", 320, 240,
                                                          test::Build_Script<Lighting_Script>);

    const std::string log = root.Read_File("engine.log");
    ASSERT_EQ(failure, "") << log;
    ASSERT_TRUE(Result.camera_made) << "frames: " << Result.frames << "\n" << log;
    ASSERT_TRUE(Result.post_made) << "frames: " << Result.frames << "\n" << log;
    EXPECT_NEAR(Result.post_position.x, 3.0f, 1e-3f);
    EXPECT_NEAR(Result.post_position.y, 4.0f, 1e-3f);
    EXPECT_TRUE(Result.post_in_root) << "the free camera's space";
    ASSERT_TRUE(Result.lamp_made) << "frames: " << Result.frames << "\n" << log;
    EXPECT_TRUE(Result.lamp_in_root);
    EXPECT_TRUE(Result.camera_in_root) << "no location of that name: the view stays";
}

} // namespace
