// Plays the game in the main window, headless and in-process, with a script object made by the
// game object's first creation step; shared by the end-to-end tests that drive a running game.
#pragma once

#include "Main/main_window.h"

#include "core/error.h"
#include "core/log.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "support/test_support.h"
#include "sys/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace test {

#ifdef MAKE_DEMO_EXECUTABLE
// Makes the demo data folder in the root with the real make_demo tool and points the log at
// the root's engine.log (off standard output).
inline void Make_Demo_Folder_With_Log(Temp_Data_Root& root) {
    const std::string make = std::string(MAKE_DEMO_EXECUTABLE) + " " + root.Path() + " > " +
                             root.Host("make_demo.txt") + " 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << root.Read_File("make_demo.txt");
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);
}
#endif

// Runs the main window until the game quits; returns the text of an engine error that ended it,
// empty when it ended by a quit. The script's step builder, the quit flag, the window system and
// the log (which the caller pointed at its file) are put back afterwards.
inline std::string Play_In_Main_Window(const char* title, int width, int height,
                                       Entity_Step_Builder script) {
    Entity_Step_Builder previous = Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, script);
    Quit_Requested = false;
    std::string failure;
    try {
        MainWindow* window = new MainWindow(title, width, height, 0, false);
        Main_Window = window;
        window->Run();
        delete window;
    } catch (const Engine_Error& e) {
        failure = e.Text();
    }
    Main_Window = nullptr;
    Quit_Requested = false;
    Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, previous);
    sys::Window_System_Shutdown();
    Log_Set_File(nullptr);
    Log_Set_Stdout(true);
    return failure;
}

} // namespace test
