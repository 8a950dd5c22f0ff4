// MainWindow: the program's one top-level window. It owns the message loop, creates and
// destroys the game object, forwards keyboard and mouse messages to it and runs one frame
// whenever the message queue is empty. Main thread only.
//
// The intro: with the Logo setting on, the window plays "\data\tesh.avi", "\data\tarun.avi"
// and "\data\ashtevorn.avi" (engine names under the data root) one after the other before the
// game object exists; the end of the third, Escape, or a video that cannot be opened starts
// the game. The videos' pictures are shown in the window on the millisecond clock, pumped by
// the loop; each end arrives as WINDOW_VIDEO_NOTIFY, as the end of a CD track does later.
// A video's sound starts with its picture and stops when the video ends, is skipped or the
// window closes; without a sound device the intro plays silent.
#pragma once

#include "core/error.h"
#include "core/memory.h"
#include "core/string_class.h"
#include "sys/window.h"

#include <cstdint>

class GameApplication;
namespace sys::audio {
class Audio_Output;
}

class MainWindow : public Engine_Allocated {
  public:
    // Creates the window (client area width x height; the whole screen when FullScreen is on)
    // and starts the intro. Throws "Window Creation" when the window cannot be made.
    // The accelerator resource number is kept for the loop; 0 means none (there are no
    // accelerator tables on this system, so any number behaves as 0).
    MainWindow(const char* title, int width, int height, int accelerator, bool full_screen);
    // Deletes the game object, if any, closes the CD audio device ("close cdaudio"), closes the
    // intro when it still runs and destroys the window, if it still exists. May throw a text.
    virtual ~MainWindow() noexcept(false);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    virtual intptr_t WndProc(sys::Window* window, uint32_t message, uintptr_t wparam,
                             intptr_t lparam);
    virtual void Create_Game();
    virtual void Destroy_Game();
    virtual void Idle_Frame();
    virtual void Start_Game();

    // The message loop: returns when the quit message arrives or the quit flag is set.
    void Run();

    GameApplication* Game() const { return game; }
    sys::Window* Window_Handle() const { return window; }
    bool Active() const { return active; }
    bool Intro_Running() const { return intro_running; }
    // Which intro video comes next (0, 1, then 2: the sequence is over), whether one is open
    // and its name (empty when none).
    int Intro_Index() const { return intro_index; }
    bool Movie_Open() const { return movie_open; }
    const String_class& Movie_Name() const { return movie_name; }
    // Advances the open intro video by the clock: shows its current frame and, at its end,
    // posts WINDOW_VIDEO_NOTIFY. The loop calls it while no game object exists.
    void Pump_Movie();

  private:
    // Forwards a key or mouse message to the game object, when there is one.
    void Forward(uint32_t message, uintptr_t wparam, intptr_t lparam);
    // The intro step on a video notification.
    void Intro_Step();
    // Opens an intro video (an engine name beginning with a backslash) in place of the current
    // one; a video that cannot be opened starts the game.
    void Open_Movie(const char* relative_path);
    void Close_Movie();
    // Starts or pauses the open movie.
    void Toggle_Movie();

    String_class current_directory;
    sys::Window* window = nullptr;
    int accelerator = 0;
    bool active = true;
    bool movie_open = false;
    bool movie_playing = false;
    bool intro_running = false;
    int intro_index = 0;
    String_class movie_name;
    GameApplication* game = nullptr;
};

// The one main window, set by App_Main after construction; the window procedure forwards
// through it.
extern MainWindow* Main_Window;

// Where the intro videos' sound plays. Null (the default): the system's audio device, opened
// for the intro only (no device: the intro is silent). Not owned; a given output must outlive
// every intro that plays into it, or be replaced (null included) first. Main thread only.
void Set_Intro_Sound_Output(sys::audio::Audio_Output* output);

// The procedure registered for the main window.
intptr_t Main_Window_Proc(sys::Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The entry point's start-up before the three phases, in the game's order: the allocator's
// warm-up (Memory_Warm_Up, before anything else; the test programs skip it unless they call
// this; a refused warm-up is logged and the start-up goes on), the log emptied (Log_Start), the
// settings file chosen beside the executable (or the default) and read into Settings(), the
// engine's services installed.
void Start_Program(const char* executable_host_path);

// The three guarded phases: initialization, work, destroy. Returns 0.
int App_Main(int build_number);
// Whether a phase of the last App_Main caught a thrown text (it still returns 0). The
// executable exits with 1 then, so that a headless run or a script sees the failure.
bool App_Main_Failed();

// The executable's whole run after its entry: Start_Program, App_Main, then the log stopped and
// the window system shut down. Returns the exit code: 0, or 1 when a phase reported a failure.
// The end-to-end tests run it in-process as the executable does.
int Run_Program(const char* executable_host_path, int build_number);

// Shows a failure: to the log, to standard error and, with a display, in a message box.
void Show_Error_Box(const char* text, const char* caption);
