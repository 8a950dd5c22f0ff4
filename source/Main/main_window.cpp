// The main window: construction, the window procedure, the intro, the message loop and the
// three guarded phases of the program (see main_window.h).
#include "Main/main_window.h"

#include "Main/engine_services.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "platform/cd_audio.h"
#include "sys/audio/audio_mixer.h"
#include "sys/audio/audio_out.h"
#include "sys/present.h"
#include "sys/system.h"
#include "sys/video_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

MainWindow* Main_Window = nullptr;

namespace {

constexpr int CURRENT_DIRECTORY_LIMIT = 1000;
// The intro videos, in the order they play: engine names under the data root, which plays the
// part of the current directory the paths are appended to.
constexpr const char* INTRO_VIDEOS[] = {"\\data\\tesh.avi", "\\data\\tarun.avi",
                                        "\\data\\ashtevorn.avi"};
constexpr int INTRO_END_INDEX = 2;

// The video device that plays the intro: one video at a time, shown in the main window
// (scaled to its client area) on the millisecond clock; when a played video reaches its end
// the window gets WINDOW_VIDEO_NOTIFY (wParam INTRO_NOTIFY_SUCCESSFUL). The loop pumps it
// (MainWindow::Pump_Movie) while no game object exists.
//
// The sound of a video is read whole when the video opens, into one static buffer of the
// intro's own sound output (the game's sound device does not exist yet); it starts with the
// picture, pauses with it and stops at the end of the video, when it is closed (Escape, the
// end of the intro) or when the window goes. The output is the one given by
// Set_Intro_Sound_Output or else the system's audio device, opened when the first video with
// sound opens and closed with the video device, before the game is made. No device, or a
// sound the mixer cannot play: the video plays silent.
constexpr uintptr_t INTRO_NOTIFY_SUCCESSFUL = 1;
// Output rate of the intro's own audio device; the mixer converts each sound's rate.
constexpr int INTRO_SOUND_OUTPUT_RATE = 22050;

sys::audio::Audio_Output* Given_Sound_Output = nullptr;

struct Intro_Video_Device {
    bool open = false;
    sys::Window* window = nullptr;
    std::unique_ptr<sys::Presenter> presenter;
    bool presenter_tried = false;
    sys::Video_File file;
    bool loaded = false;
    bool playing = false;
    uint32_t started_ms = 0; // clock value when the current run began
    uint32_t played_ms = 0;  // time played before the current run
    int shown = -1;
    std::vector<uint8_t> frame; // XRGB8888, top-down
    // Sound: the device's own output (when none was given), whether opening it was tried,
    // and the open video's buffer with the mixer that owns it (null when silent).
    std::unique_ptr<sys::audio::Audio_Output> own_sound_output;
    bool sound_output_tried = false;
    sys::audio::Mix_Buffer* sound = nullptr;
    sys::audio::Mixer* sound_mixer = nullptr;
};

Intro_Video_Device& Video_Device() {
    static Intro_Video_Device device;
    return device;
}

const sys::Video_Output_Format INTRO_FORMAT = {32, 0xFF0000, 0xFF00, 0xFF};

bool Open_Video_Device() {
    Video_Device().open = true;
    return true;
}

void Release_Sound() {
    Intro_Video_Device& d = Video_Device();
    if (d.sound && d.sound_mixer)
        d.sound_mixer->Release_Buffer(d.sound);
    d.sound = nullptr;
    d.sound_mixer = nullptr;
}

void Stop_Sound() {
    Intro_Video_Device& d = Video_Device();
    if (d.sound)
        d.sound->Stop();
}

// The output the intro's sound goes to, opening the system's device once when none was
// given; null when there is none.
sys::audio::Audio_Output* Sound_Output() {
    Intro_Video_Device& d = Video_Device();
    if (Given_Sound_Output)
        return Given_Sound_Output;
    if (!d.own_sound_output && !d.sound_output_tried) {
        d.sound_output_tried = true;
        std::string error;
        d.own_sound_output = sys::audio::Open_Sdl_Output(INTRO_SOUND_OUTPUT_RATE, &error);
        if (!d.own_sound_output)
            Log_Printf("Intro sound off: %s\n", error.c_str());
    }
    return d.own_sound_output.get();
}

// Reads the open video's sound into a stopped buffer of the sound output; leaves the video
// silent when it has no sound, there is no output or the mixer refuses the sound.
void Load_Sound() {
    Intro_Video_Device& d = Video_Device();
    if (!d.file.Has_Sound())
        return;
    const sys::Sound_Stream_Info& info = d.file.Sound_Info();
    sys::audio::Pcm_Format format;
    format.samples_per_second = info.samples_per_second;
    format.channels = info.channels;
    format.bits_per_sample = info.bits_per_sample;
    if (!format.Valid() || format.samples_per_second < sys::audio::FREQUENCY_MIN ||
        format.samples_per_second > sys::audio::FREQUENCY_MAX)
        return;
    std::vector<uint8_t> pcm;
    if (!d.file.Read_Sound(pcm))
        return;
    const uint32_t frame_bytes = uint32_t(format.Frame_Bytes());
    const uint64_t skip = uint64_t(info.initial_frames > 0 ? info.initial_frames : 0) * frame_bytes;
    if (pcm.size() > uint64_t(UINT32_MAX) || pcm.size() < skip + frame_bytes)
        return;
    const uint32_t size = uint32_t((pcm.size() - skip) / frame_bytes * frame_bytes);
    sys::audio::Audio_Output* output = Sound_Output();
    if (!output)
        return;
    sys::audio::Mixer& mixer = output->Get_Mixer();
    sys::audio::Mix_Buffer* buffer = nullptr;
    if (mixer.Create_Buffer(format, size, true, &buffer) != sys::audio::AUDIO_OK || !buffer)
        return;
    uint8_t *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (buffer->Lock(0, size, &p1, &n1, &p2, &n2) != sys::audio::AUDIO_OK) {
        mixer.Release_Buffer(buffer);
        return;
    }
    std::memcpy(p1, pcm.data() + skip, n1);
    buffer->Unlock();
    d.sound = buffer;
    d.sound_mixer = &mixer;
}

void Close_Video() {
    Intro_Video_Device& d = Video_Device();
    Release_Sound();
    d.file.Close();
    d.loaded = false;
    d.playing = false;
    d.shown = -1;
}

void Close_Video_Device() {
    Intro_Video_Device& d = Video_Device();
    Close_Video();
    // The game's render and sound devices take over the window and the speakers: ours go
    // first.
    d.own_sound_output.reset();
    d.sound_output_tried = false;
    d.presenter.reset();
    d.presenter_tried = false;
    d.window = nullptr;
    d.open = false;
}

// The window is being destroyed: its picture output goes with it (the video, if any, stays
// open and is closed as usual).
void Forget_Video_Window(sys::Window* window) {
    Intro_Video_Device& d = Video_Device();
    if (d.window != window)
        return;
    d.presenter.reset();
    d.presenter_tried = false;
    d.window = nullptr;
    d.playing = false;
    Stop_Sound();
}

// Opens a video (an engine name) for the window; false when it cannot be opened or holds no
// frame that can be shown.
bool Open_Video(const char* path, sys::Window* window) {
    Intro_Video_Device& d = Video_Device();
    Close_Video();
    if (!d.open || !d.file.Open(path) || !d.file.Has_Video())
        return false;
    const sys::Video_Stream_Info& info = d.file.Video_Info();
    if (info.frame_count <= 0 || info.rate == 0 || info.scale == 0 || info.width <= 0 ||
        info.height <= 0) {
        d.file.Close();
        return false;
    }
    if (d.window != window || !d.presenter_tried) {
        d.window = window;
        d.presenter = sys::Create_Presenter(window);
        d.presenter_tried = true;
    }
    d.frame.assign(size_t(info.width) * size_t(info.height) * 4, 0);
    Load_Sound();
    d.loaded = true;
    d.played_ms = 0;
    return true;
}

// Starts (or resumes) and pauses the open video.
void Play_Video(bool play) {
    Intro_Video_Device& d = Video_Device();
    if (!d.loaded || play == d.playing)
        return;
    const uint32_t now = sys::Milliseconds();
    if (play)
        d.started_ms = now;
    else
        d.played_ms += uint32_t(now - d.started_ms);
    d.playing = play;
    // Picture and sound start and pause together.
    if (d.sound) {
        if (play)
            d.sound->Play(false);
        else
            d.sound->Stop();
    }
}

// Shows the frame of the clock; at the end stops and notifies the window.
void Pump_Video() {
    Intro_Video_Device& d = Video_Device();
    if (!d.playing)
        return;
    const sys::Video_Stream_Info& info = d.file.Video_Info();
    const uint64_t elapsed = uint64_t(d.played_ms) + uint32_t(sys::Milliseconds() - d.started_ms);
    const uint64_t n = elapsed * info.rate / (uint64_t(info.scale) * 1000u);
    if (n >= uint64_t(info.frame_count)) {
        d.playing = false;
        // A sound longer than the picture ends with it.
        Stop_Sound();
        sys::Post_Message(d.window, sys::WINDOW_VIDEO_NOTIFY, INTRO_NOTIFY_SUCCESSFUL, 0);
        return;
    }
    if (int(n) == d.shown)
        return;
    d.shown = int(n);
    // A frame that cannot be decoded keeps the previous picture.
    if (d.file.Read_Frame(int(n), INTRO_FORMAT, d.frame.data(), info.width * 4) && d.presenter)
        d.presenter->Present(d.frame.data(), info.width * 4, info.width, info.height,
                             sys::Present_Format::XRGB8888);
}

} // namespace

void Set_Intro_Sound_Output(sys::audio::Audio_Output* output) {
    Intro_Video_Device& d = Video_Device();
    if (output == Given_Sound_Output)
        return;
    // A sound of the previous output is not carried over.
    Release_Sound();
    Given_Sound_Output = output;
    if (output) {
        d.own_sound_output.reset();
        d.sound_output_tried = false;
    }
}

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
    // The game object is not reset here: an intro video that cannot be opened has already
    // built it (Open_Movie starts the game at once).
}

MainWindow::~MainWindow() noexcept(false) {
    Destroy_Game();
    // The CD player of a game may have left the drive open; its result does not matter.
    Cd_Send_String("close cdaudio", nullptr, 0, nullptr);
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
    if (!Open_Video(relative_path, window)) {
        // The intro is abandoned.
        Start_Game();
        return;
    }
    movie_open = true;
    movie_name.Assign_Text(relative_path);
}

void MainWindow::Close_Movie() {
    if (movie_open)
        Close_Video();
    movie_playing = false;
    movie_open = false;
    movie_name.Assign_Text("");
}

void MainWindow::Pump_Movie() {
    if (movie_open)
        Pump_Video();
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
        Forget_Video_Window(w);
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
        Forward(GAME_INPUT_KEY_DOWN, wparam, lparam);
        return 0;
    case sys::WINDOW_KEY_UP:
    case sys::WINDOW_SYS_KEY_UP:
        Forward(GAME_INPUT_KEY_UP, wparam, lparam);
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
            if (!game && movie_open) {
                Pump_Movie();
                // The intro waits for its next frame without taking the whole processor.
                sys::Sleep_Milliseconds(1);
            }
            Idle_Frame();
        }
    }
}

void Start_Program(const char* executable_host_path) {
    // The warm-up only prepares memory that is not needed yet: a refusal is reported once the
    // log is open, and the program goes on.
    std::string warm_up_error;
    try {
        Memory_Warm_Up();
    } catch (const Engine_Error& e) {
        warm_up_error = e.Text();
    }
    Log_Start();
    if (!warm_up_error.empty()) {
        Log_Printf("Memory warm-up: %s\n", warm_up_error.c_str());
        std::fprintf(stderr, "Memory warm-up: %s\n", warm_up_error.c_str());
    }
    Choose_Settings_File(executable_host_path);
    Read_Chosen_Settings_File();
    Install_Engine_Services();
}

namespace {
bool App_Phase_Failed = false;
} // namespace

bool App_Main_Failed() {
    return App_Phase_Failed;
}

int App_Main(int build_number) {
    App_Phase_Failed = false;
    char title[64];
    std::snprintf(title, sizeof title, "Ashtevorn Engine, build %d", build_number);
    MainWindow* main_window = nullptr;
    try {
        const GameSettings& settings = Settings();
        main_window = new MainWindow(title, settings.ScreenWidth, settings.ScreenHeight, 0,
                                     settings.FullScreen != 0);
    } catch (const Engine_Error& e) {
        App_Phase_Failed = true;
        Show_Error_Box(e.Text(), "Initialization Error");
        return 0;
    }

    Main_Window = main_window;
    try {
        Main_Window->Run();
    } catch (const Engine_Error& e) {
        App_Phase_Failed = true;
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
        App_Phase_Failed = true;
        Show_Error_Box(e.Text(), "Destroy Error");
    }
    return 0;
}

int Run_Program(const char* executable_host_path, int build_number) {
    Start_Program(executable_host_path);
    int result = App_Main(build_number);
    if (result == 0 && App_Main_Failed())
        result = 1;
    Log_Stop();
    sys::Window_System_Shutdown();
    return result;
}
