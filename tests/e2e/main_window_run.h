// Plays the game in the main window, headless and in-process, with a script object made by the
// game object's first creation step; shared by the end-to-end tests that drive a running game.
#pragma once

#include "Main/main_window.h"

#include "core/error.h"
#include "core/log.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "sys/window.h"

#include <string>

namespace test {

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
