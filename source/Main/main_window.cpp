// The main window: construction, the window procedure, the intro, the message loop and the
// three guarded phases of the program (see main_window.h).
#include "Main/main_window.h"

#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "sys/system.h"

#include <cstdio>
#include <unistd.h>

MainWindow* Main_Window = nullptr;

namespace {

constexpr int CURRENT_DIRECTORY_LIMIT = 1000;
// The intro videos, in the order they play, below the current directory.
constexpr const char* INTRO_VIDEOS[] = {"\\data\\tesh.avi", "\\data\\tarun.avi",
                                        "\\data\\ashtevorn.avi"};
constexpr int INTRO_END_INDEX = 2;

// The video device that plays the intro. This build has no video decoder: the device never
// opens, which skips the intro exactly as on a machine whose video device cannot be opened.
bool Open_Video_Device() {
    return false;
}
void Close_Video_Device() {}
// Opens and shows a video in the window; false when it cannot be opened.
bool Open_Video(const char* path) {
    (void)path;
    return false;
}
void Close_Video() {}
void Play_Video(bool play) {
    (void)play;
}

} // namespace

void Show_Error_Box(const char* text, const char* caption) {
    Log_Printf("%s: %s", caption ? caption : "", text ? text : "");
    sys::Message_Box(nullptr, text, caption, sys::MESSAGE_BOX_ERROR);
}

intptr_t Main_Window_Proc(sys::Window* window, uint32_t message, uintptr_t wparam,
                          intptr_t lparam) {
    if (Main_Window)
        return Main_Window->WndProc(window, message, wparam, lparam);
    return sys::Default_Window_Procedure(window, message, wparam, lparam);
}

MainWindow::MainWindow(const char* title, int width, int height, int accelerator_,
                       bool full_screen) {
    char directory[CURRENT_DIRECTORY_LIMIT + 1] = "";
    if (!getcwd(directory, sizeof directory))
        directory[0] = 0;
    current_directory.Assign_Text(directory);

    sys::Window_Description description;
    description.title = title;
    description.width = width;
    description.height = height;
    description.full_screen = full_screen;
    description.procedure = Main_Window_Proc;
    window = sys::Create_Window(description);
    if (!window)
        Throw_Text("Window Creation");
    Main_Window_Handle = window;
    // SIGINT and SIGTERM close this window as the user would.
    sys::Set_Close_Signal_Window(window);

    if (!Open_Video_Device() || !Settings().Logo) {
        intro_running = false;
        intro_index = 0;
    } else {
        intro_index = 0;
        intro_running = true;
        Open_Movie(INTRO_VIDEOS[0]);
        if (movie_open)
            Toggle_Movie();
    }

    sys::Show_Cursor(false);
    sys::Show_Window(window);
    // There are no accelerator tables on this system.
    accelerator = accelerator_;
    game = nullptr;
}

MainWindow::~MainWindow() noexcept(false) {
    Destroy_Game();
    if (intro_running) {
        Close_Movie();
        Close_Video_Device();
    }
    if (sys::Is_Window(window))
        sys::Destroy_Window(window);
    if (Main_Window_Handle == window)
        Main_Window_Handle = nullptr;
    window = nullptr;
}

void MainWindow::Open_Movie(const char* relative_path) {
    if (movie_open)
        Close_Movie();
    String_class path = String_class::Concat(current_directory, String_class(relative_path));
    if (!Open_Video(path.Text())) {
        // The intro is abandoned.
        Start_Game();
        return;
    }
    movie_open = true;
}

void MainWindow::Close_Movie() {
    if (movie_open)
        Close_Video();
    movie_playing = false;
    movie_open = false;
}

void MainWindow::Toggle_Movie() {
    movie_playing = !movie_playing;
    Play_Video(movie_playing);
}

void MainWindow::Forward(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (game)
        game->Input(message, wparam, lparam);
}

intptr_t MainWindow::WndProc(sys::Window* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
    case sys::WINDOW_DESTROY:
        sys::Post_Quit_Message(0);
        return 0;
    case sys::WINDOW_MOVE:
        if (Game_Service_Hooks().main_window_moved) {
            int x = int(int16_t(uint32_t(lparam) & 0xFFFFu));
            int y = int(int16_t((uint32_t(lparam) >> 16) & 0xFFFFu));
            Game_Service_Hooks().main_window_moved(x, y);
        }
        break;
    case sys::WINDOW_SIZE:
        active = !(wparam == sys::WINDOW_SIZE_MINIMIZED || wparam == sys::WINDOW_SIZE_MAXHIDE);
        break;
    case sys::WINDOW_CLOSE:
        Destroy_Game();
        sys::Destroy_Window(w);
        return 0;
    case sys::WINDOW_SET_CURSOR:
        return 0;
    case sys::WINDOW_KEY_DOWN:
    case sys::WINDOW_SYS_KEY_DOWN:
        if (wparam == sys::VKEY_ESCAPE && intro_running) {
            Start_Game();
            return 0;
        }
        if (wparam == sys::VKEY_F10) {
            sys::Send_Message(w, sys::WINDOW_CLOSE, 0, 0);
            return 0;
        }
        Forward(GAME_INPUT_KEY_DOWN, wparam, 0);
        return 0;
    case sys::WINDOW_KEY_UP:
    case sys::WINDOW_SYS_KEY_UP:
        Forward(GAME_INPUT_KEY_UP, wparam, 0);
        return 0;
    case sys::WINDOW_MOUSE_MOVE:
        Forward(GAME_INPUT_MOUSE_MOVE, wparam, lparam);
        return 0;
    case sys::WINDOW_LBUTTON_DOWN:
    case sys::WINDOW_LBUTTON_DOUBLE:
        Forward(GAME_INPUT_LBUTTON_DOWN, wparam, lparam);
        return 0;
    case sys::WINDOW_LBUTTON_UP:
        Forward(GAME_INPUT_LBUTTON_UP, wparam, lparam);
        return 0;
    case sys::WINDOW_RBUTTON_DOWN:
    case sys::WINDOW_RBUTTON_DOUBLE:
        Forward(GAME_INPUT_RBUTTON_DOWN, wparam, lparam);
        return 0;
    case sys::WINDOW_RBUTTON_UP:
        Forward(GAME_INPUT_RBUTTON_UP, wparam, lparam);
        return 0;
    case sys::WINDOW_VIDEO_NOTIFY:
        Intro_Step();
        return 0;
    default:
        break;
    }
    return sys::Default_Window_Procedure(w, message, wparam, lparam);
}

void MainWindow::Intro_Step() {
    if (!intro_running && game) {
        game->Input(GAME_INPUT_VIDEO_END, 0, 0);
        return;
    }
    if (intro_index >= INTRO_END_INDEX) {
        Start_Game();
        return;
    }
    if (intro_running) {
        Open_Movie(INTRO_VIDEOS[intro_index + 1]);
        if (movie_open)
            Toggle_Movie();
        intro_index += 1;
    }
}

void MainWindow::Start_Game() {
    Close_Movie();
    Close_Video_Device();
    // Once the game exists, a late video notice or Escape must not build a second one.
    if (!game)
        Create_Game();
    intro_running = false;
}

void MainWindow::Create_Game() {
    game = new GameApplication(window, false);
}

void MainWindow::Destroy_Game() {
    GameApplication* g = game;
    game = nullptr;
    delete g;
}

void MainWindow::Idle_Frame() {
    if (!game)
        return;
    if (game->Restart_Requested()) {
        // The old object is gone once Restart_Game starts deleting it: never keep its pointer.
        GameApplication* old_game = game;
        game = nullptr;
        game = Restart_Game(old_game);
        if (!game)
            return;
    }
    uint64_t start = sys::Read_Tick_Counter();
    game->Execute_Frame();
    uint64_t middle = sys::Read_Tick_Counter();
    Execute_Ticks = middle - start;
    game->Draw();
    Draw_Ticks = sys::Read_Tick_Counter() - middle;
}

void MainWindow::Run() {
    if (!intro_running)
        Start_Game();
    while (!Quit_Requested) {
        sys::Window_Message message;
        bool taken;
        if (active) {
            taken = sys::Peek_Message(message);
        } else {
            sys::Get_Message(message);
            taken = true;
        }
        if (taken) {
            if (message.message == sys::WINDOW_QUIT)
                break;
            sys::Dispatch_Message(message);
        } else if (active) {
            Idle_Frame();
        }
    }
}

int App_Main(int build_number) {
    char title[64];
    std::snprintf(title, sizeof title, "Ashtevorn Engine, build %d", build_number);
    MainWindow* main_window = nullptr;
    try {
        const GameSettings& settings = Settings();
        main_window = new MainWindow(title, settings.ScreenWidth, settings.ScreenHeight, 0,
                                     settings.FullScreen != 0);
    } catch (const Engine_Error& e) {
        Show_Error_Box(e.Text(), "Initialization Error");
        return 0;
    }

    Main_Window = main_window;
    try {
        Main_Window->Run();
    } catch (const Engine_Error& e) {
        Show_Error_Box(e.Text(), "Work Error");
        return 0;
    }
    if (!Main_Window)
        return 0;

    try {
        MainWindow* w = Main_Window;
        delete w;
        Main_Window = nullptr;
    } catch (const Engine_Error& e) {
        Main_Window = nullptr;
        Show_Error_Box(e.Text(), "Destroy Error");
    }
    return 0;
}
