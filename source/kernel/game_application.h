// GameApplication: the game object. It is the program's one kernel ("Main Server"), made by
// the main window when the intro ends. Its constructor builds every subsystem in a fixed order
// and prints that order to the console; once per frame the main window calls Execute_Frame
// (clock, time of day, day/night switch, the kernel's step, the file manager's pump, delayed
// saves and loads, the frame limiter) and then Draw. Restart_Game replaces it between two
// frames (a new game, a multiplayer start, the final mission); Reinit_Render re-creates the
// render device in place.
//
// The kernel library sits below the subsystems that the game object builds (renderer, sound,
// input, network, world, AI, HUD, ...). It reaches them through two tables, both process-wide:
// - Game_Services: the construction and frame steps that belong to other subsystems (sound
//   device, render device, game data tables, console, world reload, sound listener, saves...).
//   A null entry means that the subsystem is not part of this build, and the step does nothing.
// - the creation table of Create_Entities (ENTITY_STEP_*): every step in its fixed order with
//   its label and condition. A subsystem installs the builder of its step with
//   Set_Entity_Step_Builder; a step without a builder is skipped whole (its label is not
//   printed). This library installs the steps it owns itself: the tick meter and the timer
//   object (ENTITY_STEP_TACT_INFO) and the final "GO!" (ENTITY_STEP_GO).
//
// Main thread only.
#pragma once

#include "core/darray.h"
#include "core/math3d.h"
#include "core/string_class.h"
#include "kernel/base_server.h"

#include <cstdint>
#include <functional>

namespace sys {
class Window;
}
class CConsoleBase;
class GameApplication;

// The name of the game object's kernel part.
inline constexpr char GAME_SERVER_NAME[] = "Main Server";

// Frame time limits, seconds: the clamped frame time stays within them; the first frame
// lasts the maximum.
constexpr float GAME_MIN_FRAME_TIME = 0.001f;
constexpr float GAME_MAX_FRAME_TIME = 0.1f;
// The frame rate is measured over stretches of at least this many milliseconds.
constexpr uint32_t GAME_FPS_MEASURE_MS = 1001;
constexpr float GAME_SECONDS_PER_DAY = 86400.0f;
// Step of the frame limiter's adaptive pause, milliseconds.
constexpr int GAME_LIMITER_STEP_MS = 10;
// Tick counter around the activity zone (kernel/takt_meter.h).
constexpr int GAME_TICK_ACTIVITY_ZONE = 37;
// Item flag of mission items, which a restart does not keep.
constexpr uint32_t ITEM_FLAG_MISSION = 0x80000;
// The window codes that GameApplication::Input receives (the main window forwards them).
constexpr uint32_t GAME_INPUT_VIDEO_END = 2; // a video has ended
constexpr uint32_t GAME_INPUT_KEY_DOWN = 256;
constexpr uint32_t GAME_INPUT_KEY_UP = 257;
constexpr uint32_t GAME_INPUT_MOUSE_MOVE = 512;
constexpr uint32_t GAME_INPUT_LBUTTON_DOWN = 513;
constexpr uint32_t GAME_INPUT_LBUTTON_UP = 514;
constexpr uint32_t GAME_INPUT_RBUTTON_DOWN = 516;
constexpr uint32_t GAME_INPUT_RBUTTON_UP = 517;
// Key-up messages carry the virtual key with this bit.
constexpr uint32_t GAME_INPUT_KEY_UP_BIT = 0x10000;

// The videos the day/night switch plays through the object named GAME_VIDEO_PLAYER_NAME.
inline constexpr char GAME_VIDEO_PLAYER_NAME[] = "Avi player";
inline constexpr char GAME_SUNSET_VIDEO[] = "data\\0-sunset.avi";
inline constexpr char GAME_SUNRISE_VIDEO[] = "data\\town_sunrise.avi";
inline constexpr char GAME_DEFAULT_SAVE_NAME[] = "data\\savegames\\default.sav";

// The steps of Create_Entities, in order (their numbers are their places in the table).
enum Entity_Step : int {
    ENTITY_STEP_MODEL_LABELS = 1,
    ENTITY_STEP_FPS_INFO,
    ENTITY_STEP_CD_AUDIO,
    ENTITY_STEP_TACT_INFO,
    ENTITY_STEP_SKY_DOME,
    ENTITY_STEP_FIRES,
    ENTITY_STEP_ACTORS,
    ENTITY_STEP_SERVICES,
    ENTITY_STEP_DIRECT_INPUT,
    ENTITY_STEP_GLOBAL_MESSAGING,
    ENTITY_STEP_WORLD,
    ENTITY_STEP_AI,
    ENTITY_STEP_AI_CARS,
    ENTITY_STEP_DYNAMIC_LIGHTS,
    ENTITY_STEP_TRAILS,
    ENTITY_STEP_BREACHES,
    ENTITY_STEP_EXPLOSION_PATTERN,
    ENTITY_STEP_DIRECT_PLAY,
    ENTITY_STEP_MULTIPLAYER_WORLD,
    ENTITY_STEP_CAMERA,
    ENTITY_STEP_CAR_CHARACTERISTICS,
    ENTITY_STEP_LENS_FLARE,
    ENTITY_STEP_HELP,
    ENTITY_STEP_OVERHEAD,
    ENTITY_STEP_INTERFACE,
    ENTITY_STEP_NPC_BODIES,
    ENTITY_STEP_PLAYER_LOCATION,
    ENTITY_STEP_PLAYER,
    ENTITY_STEP_CONNECT,
    ENTITY_STEP_TRAFFIC_LIGHTS,
    ENTITY_STEP_RENDER_ALL,
    ENTITY_STEP_INITIAL_MENU,
    ENTITY_STEP_AVI_PLAYER,
    ENTITY_STEP_FREE_CARS,
    ENTITY_STEP_DEBUG_ENTITIES,
    ENTITY_STEP_ENEMY_ROBOT,
    ENTITY_STEP_GO,
    ENTITY_STEP_STREET_LAMP,
    ENTITY_STEP_COUNT = ENTITY_STEP_STREET_LAMP
};

// When a step runs.
enum Entity_Step_Condition : uint8_t {
    ENTITY_WHEN_ALWAYS,
    ENTITY_WHEN_NOT_RESTARTING,
    ENTITY_WHEN_NO_GLOBAL_MESSAGING, // the builder itself checks that none exists yet
    ENTITY_WHEN_AI_WORLD_FILE,       // AIWorldFile is not empty
    ENTITY_WHEN_DYNAMIC_LIGHTS,      // DynamicLightManagingOn
    ENTITY_WHEN_MULTIPLAYER,         // Multiplayer
    ENTITY_WHEN_CURRENT_AI_WORLD,    // the builder itself checks that a current AI world exists
    ENTITY_WHEN_INITIAL_MENU,        // not restarting and InitialMenu
    ENTITY_WHEN_FREE_CARS,           // FreeCars
    ENTITY_WHEN_DEBUG_ENTITIES,      // DebugEntities
    ENTITY_WHEN_FINAL_MISSION,       // FinalMissionINI
};

// Builds one step; restarting as given to Create_Entities.
typedef void (*Entity_Step_Builder)(GameApplication& game, bool restarting);

struct Entity_Step_Info {
    int number;        // Entity_Step
    const char* label; // printed to the console; null for a step without a label
    bool label_after;  // the label follows the creation instead of preceding it
    Entity_Step_Condition condition;
};
// The fixed table (index = step - 1). The World step's label is "  World: " + World + "\n".
extern const Entity_Step_Info ENTITY_STEPS[ENTITY_STEP_COUNT];
// Installs the builder of a step (null removes it); returns the previous one. Numbers outside
// 1..ENTITY_STEP_COUNT are ignored.
Entity_Step_Builder Set_Entity_Step_Builder(int step, Entity_Step_Builder builder);
Entity_Step_Builder Get_Entity_Step_Builder(int step);

// The game object's links to the subsystems it builds and runs. Every entry is optional.
struct Game_Services {
    // The clock's millisecond source and the limiter's pause (null: sys::Milliseconds and
    // sys::Sleep_Milliseconds); tests put their own.
    uint32_t (*milliseconds)() = nullptr;
    void (*sleep)(uint32_t ms) = nullptr;
    // The seed the game object gives the random generator when it is made (null: the seconds
    // of the day); tests pin it, so that a run plays the same city every time.
    uint32_t (*random_seed)() = nullptr;
    // Copied into every new game object's Hooks() before anything registers with it.
    Kernel_Hooks kernel;

    // Construction, in the order the constructor uses them.
    // Makes and initialises the sound device when Sound is on; a thrown text makes the
    // constructor call delete_sound, log "Error Sound Initialize %s\n" and go on silent.
    void (*create_sound)(sys::Window* window) = nullptr;
    void (*delete_sound)() = nullptr;
    void (*create_model_library)() = nullptr;
    // Opens the render device windowed or full screen (Reinit_Render: reusing the texture
    // manager that delete_render_device (true) detached). A thrown text: delete_render_device
    // (false), "Error Render Initialize %s\n" logged, the text thrown on.
    void (*open_render_device)(sys::Window* window, bool windowed) = nullptr;
    // keep_textures: detach the texture manager and keep it for the next open.
    void (*delete_render_device)(bool keep_textures) = nullptr;
    // The viewport of the whole screen (construction step 7, Reinit_Render).
    void (*set_viewport)() = nullptr;
    void (*create_shadow_pool)() = nullptr;
    // The game data tables, each made when its global pointer is still null (a restart keeps
    // them); the services and sellers tables always anew.
    void (*load_game_tables)() = nullptr;
    // Makes the console (open or closed); the result becomes Game_Console.
    CConsoleBase* (*create_console)(bool open) = nullptr;
    // Camera of the render device: eye (0, 0, 0), target (1, 0, 0), up (0, 0, 1).
    void (*initial_camera)() = nullptr;
    // The last creation step: the console starts closing unless it is closed.
    void (*console_start_closing)() = nullptr;

    // Destruction, after every owned object is gone: the font list, the explosion pattern,
    // the fire managers, the game data tables, the multiplayer levels and the doors closer.
    void (*free_game_data)() = nullptr;

    // The main window's client area moved to this screen position: the render device keeps
    // it as its client origin (0, 0 in full screen).
    void (*main_window_moved)(int client_x, int client_y) = nullptr;

    // The frame.
    // A pending world reload (World_Reload_Requested, already cleared): new world storage
    // holding the world around the configured start point.
    void (*world_reload)() = nullptr;
    // The activity zone around the camera; called every frame (the hook knows whether the
    // camera's space is known).
    void (*activity_zone)() = nullptr;
    // The spatial database's per-frame reset, before the kernel's step.
    void (*spatial_reset)() = nullptr;
    // Places the sound listener at the camera (called when the sound device exists).
    void (*update_listener)(float frame_time) = nullptr;
    // Starts a frame on the render device / ends and presents it (Draw runs them only when
    // kernel.render_device_exists says the device exists).
    void (*begin_frame)() = nullptr;
    void (*end_frame)() = nullptr;
    // Plays a video through the video player object.
    void (*play_video)(ExecuteObject* player, const char* path) = nullptr;
    // Saves or loads the game now (no delay).
    void (*save_world)(const char* name, bool show_console) = nullptr;
    void (*load_world)(const char* name, bool show_console) = nullptr;
    // Asks for a save or a load of the named game after `delay` frames (0: now), as the console
    // and the hot keys do; a network game does neither.
    void (*request_save)(const char* name, int delay, bool show_console) = nullptr;
    void (*request_load)(const char* name, int delay, bool show_console) = nullptr;
    // The sound device exists (the listener step runs only then).
    bool (*sound_exists)() = nullptr;

    // Restart_Game.
    // Appends the player's non-mission items that the items table knows to Kept_Items.
    void (*keep_player_items)(GameApplication& old_game) = nullptr;
    // After the old game object is gone: the state other subsystems keep outside their objects
    // (overhead and mission pointers, the input manager's modal input, the camera, the world's
    // current locations and id maps, ...).
    void (*reset_after_restart)() = nullptr;
};
// The process-wide table.
Game_Services& Game_Service_Hooks();

// The chained hooks seen so far: each hook function (as an address) with the variable that holds
// what it hands on to. Chain_Service_Hook walks it to find whether a hook already leads to another.
struct Chained_Hook {
    const void* hook = nullptr;
    std::function<const void*()> earlier; // reads the hook's `earlier` variable
};
bool Hook_Chain_Leads_To(const void* from, const void* to);
void Note_Chained_Hook(const void* hook, std::function<const void*()> earlier);

// Puts `ours` in a service slot and keeps what stood there in `earlier`, so `ours` can hand on
// to it. A second install changes nothing while `ours` is still in the slot's chain (in the slot,
// or handed on to by the hooks chained on top of it since): installing every subsystem again
// never makes a chain call itself.
template <class Hook> void Chain_Service_Hook(Hook& slot, Hook& earlier, Hook ours) {
    const void* const current = reinterpret_cast<const void*>(slot);
    const void* const own = reinterpret_cast<const void*>(ours);
    if (slot == ours || (current && Hook_Chain_Leads_To(current, own)))
        return;
    earlier = slot;
    slot = ours;
    Hook* held = &earlier;
    Note_Chained_Hook(own, [held] { return reinterpret_cast<const void*>(*held); });
}

// One pending entity link of a saved game being loaded: the saved id and the link to fill.
struct Entity_Link_Record : Engine_Allocated {
    uint32_t saved_id = 0;
    ExecuteObject** link = nullptr;
};

// One item the player keeps across Restart_Game.
struct Kept_Item_Record : Engine_Allocated {
    int32_t item_type = 0;
    uint32_t flags = 0;
    String_class name;
    String_class model_file;
};

// Process-wide values of the game object.
// The console, made by construction step 10; null while there is none (console lines then go
// to the log).
extern CConsoleBase* Game_Console;
// Every save or load stores its file name here; GAME_DEFAULT_SAVE_NAME at program start.
extern String_class Default_Save_Name;
// Set by the saved-game loader when the saved game belongs to another world: the next game
// object loads Default_Save_Name right after Create_Entities (and clears the flag).
extern bool Load_After_Restart;
// The player's items carried across Restart_Game (owned records).
extern DArray<Kept_Item_Record*> Kept_Items;
// The point the overhead display's map centres on when asked.
extern Vector3D Map_Home_Point;
// Time that the render device spent on a screenshot or a video frame inside the last frame,
// milliseconds; subtracted from the next frame time, cleared at the end of every frame.
extern float Excluded_Frame_Time_Ms;
// The frame limiter's adaptive pause, milliseconds.
extern int Frame_Extra_Sleep;
// The console variable "Time": hours; the next frame sets the time of day from it when it is
// 0 or more and sets it back to -1.
extern float Console_Time_Hours;
// Set while the main menu is shown: the time of day stands still.
extern bool Main_Menu_Open;
// Set by the world layer: the next frame rebuilds the world storage.
extern bool World_Reload_Requested;

// Prints a line of the game object to the console; without a console it goes to the log (a
// leading line break is dropped there, as every log entry starts on a line of its own).
void Game_Print(const char* text);

class GameApplication : public Base_server {
  public:
    // Builds the game (see game_application.cpp for the order). restarting: made by
    // Restart_Game, which keeps the input manager and the network transport of the old game.
    // Throws a text when the render device or a creation step fails.
    GameApplication(sys::Window* main_window, bool restarting);
    // Deletes every owned object, frees the game data and lets the kernel destroy the rest.
    ~GameApplication() override;

    // Begin_Frame, the kernel's Draw, End_Frame; nothing without a render device. A thrown
    // text is logged "Error Draw %s\n" and thrown on.
    void Draw() override;
    // One frame's execute step (frame.cpp).
    virtual void Execute_Frame();
    // A key or mouse message of the main window (codes GAME_INPUT_*), or GAME_INPUT_VIDEO_END.
    // A key's lParam holds the modifier keys held with it (INPUT_KEY_*, kernel/message.h),
    // which its input message carries on. The result is the first acceptor's answer for
    // GAME_INPUT_VIDEO_END, else false.
    virtual bool Input(uint32_t message, uintptr_t wparam, intptr_t lparam);

    // The creation table, in order (called by the constructor).
    void Create_Entities(bool restarting);
    // Destroys the render device and builds it again from the settings, keeping its texture
    // manager; the viewport anew; the main window resized to the screen size.
    void Reinit_Render();
    // The clock step of Execute_Frame.
    void Update_Clock();

    sys::Window* Main_Window() const { return main_window; }

    // The clock.
    uint32_t Frames_Counted() const { return frames_counted; }
    double Running_Time() const { return running_time; }
    float Frames_Per_Second() const { return frames_per_second; }
    // Seconds, within GAME_MIN_FRAME_TIME..GAME_MAX_FRAME_TIME.
    float Game_Frame_Time() const { return game_frame_time; }
    // Seconds, not clamped.
    float Measured_Frame_Time() const { return measured_frame_time; }

    // The frame meter (a creation step sets it); it gets the frame rate every frame.
    ExecuteObject* Frame_Meter() const { return frame_meter; }
    void Set_Frame_Meter(ExecuteObject* meter) { frame_meter = meter; }

    // Restart: the main window calls Restart_Game before the next frame when set.
    bool Restart_Requested() const { return restart_requested; }
    void Request_Restart(bool on = true) { restart_requested = on; }

    // Delayed saves and loads: frames to wait (0 = none), and whether the console shows.
    int Save_Countdown() const { return save_countdown; }
    int Load_Countdown() const { return load_countdown; }
    void Set_Save_Countdown(int frames) { save_countdown = frames; }
    void Set_Load_Countdown(int frames) { load_countdown = frames; }
    bool Show_Console() const { return show_console; }
    void Set_Show_Console(bool on) { show_console = on; }

    // Saved-game loading state (the saved-game code sets and reads them).
    bool Loading_Entities() const { return loading_entities; }
    void Set_Loading_Entities(bool on) { loading_entities = on; }
    bool Loading_In_Progress() const { return loading_in_progress; }
    void Set_Loading_In_Progress(bool on) { loading_in_progress = on; }
    DArray<Entity_Link_Record*>& Pending_Links() { return pending_links; }

  private:
    void Build_Step(const Entity_Step_Info& step, bool restarting);
    void Open_Render_Device();
    void Day_Night_Changed(bool was_day);
    void Run_Frame_Limiter();

    sys::Window* main_window = nullptr;
    // Clock.
    uint32_t frames_counted = 0;
    double running_time = 0.0;
    uint32_t last_frame_ms = 0;
    uint32_t measure_ms = 0;
    uint32_t measure_frames = 0;
    float frames_per_second = 0.0f;
    float game_frame_time = GAME_MAX_FRAME_TIME;
    float measured_frame_time = GAME_MAX_FRAME_TIME;

    ExecuteObject* frame_meter = nullptr;
    bool loading_entities = false;
    DArray<Entity_Link_Record*> pending_links{DARRAY_OWNER | 10};
    int save_countdown = 0;
    int load_countdown = 0;
    bool show_console = false;
    bool loading_in_progress = false;
    bool restart_requested = false;
};

// Replaces the game object: keeps the player's items, the input manager ("DirectInput") and
// the network transport ("DirectPlay"), deletes the old object, builds a new one with
// restarting = 1 and registers the kept objects with it. Throws the new object's text.
GameApplication* Restart_Game(GameApplication* old_game);
