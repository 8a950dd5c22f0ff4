// The game object: construction, the creation table, destruction, restart and render
// re-initialisation. The frame step, the clock and input are in frame.cpp.
#include "kernel/game_application.h"

#include "core/console_entry.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/event_messanger.h"
#include "kernel/takt_meter.h"
#include "sys/random.h"
#include "sys/window.h"

#include <ctime>
#include <string>
#include <vector>

// Builds a game by walking a fixed table of creation steps, and tears it down or replaces it while
// the process keeps running. The constructor calls the optional service hooks first, then
// Create_Entities, where Build_Step looks up each step's builder, tests its condition and prints
// its label. Service hooks, step builders, chained hooks and the globals below live outside the
// game object, so they carry over from one game to the next. Restart_Game relies on that: it
// detaches two objects, deletes the old game, constructs a new one and attaches them again.
// Subsystems must install their hooks and builders before a game is constructed for them to take
// part in its construction.
CConsoleBase* Game_Console = nullptr;
String_class Default_Save_Name{GAME_DEFAULT_SAVE_NAME};
bool Load_After_Restart = false;
// Filled while the old game still exists and needed after it is deleted, so the records cannot
// belong to a game object.
DArray<Kept_Item_Record*> Kept_Items{DARRAY_OWNER | 10};
Vector3D Map_Home_Point{100.0f, 100.0f, 0.0f};

// The creation order. Labels and conditions are the game's; which steps this build can make
// is decided by the builders installed (Set_Entity_Step_Builder), in Build_Step alone.
const Entity_Step_Info ENTITY_STEPS[ENTITY_STEP_COUNT] = {
    {ENTITY_STEP_MODEL_LABELS, nullptr, false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_FPS_INFO, "  FPS info\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_CD_AUDIO, "  CD Audio player\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_TACT_INFO, "  Tact info\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_SKY_DOME, "  Sky dome\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_FIRES, "  Fires\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_ACTORS, "  actors.cast\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_SERVICES, "  Services and sellers\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_DIRECT_INPUT, "  DirectInput\n", false, ENTITY_WHEN_NOT_RESTARTING},
    {ENTITY_STEP_GLOBAL_MESSAGING, nullptr, false, ENTITY_WHEN_NO_GLOBAL_MESSAGING},
    {ENTITY_STEP_WORLD, "  World: ", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_AI, "  AI\n", false, ENTITY_WHEN_AI_WORLD_FILE},
    {ENTITY_STEP_AI_CARS, nullptr, false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_DYNAMIC_LIGHTS, "  Dynamic Light Manager\n", true, ENTITY_WHEN_DYNAMIC_LIGHTS},
    {ENTITY_STEP_TRAILS, "  Trails\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_BREACHES, "  Breaches\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_EXPLOSION_PATTERN, "  Explosion pattern\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_DIRECT_PLAY, "  DirectPlay\n", false, ENTITY_WHEN_NOT_RESTARTING},
    {ENTITY_STEP_MULTIPLAYER_WORLD, "  Multiplayer world\n", false, ENTITY_WHEN_MULTIPLAYER},
    {ENTITY_STEP_CAMERA, "  Camera\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_CAR_CHARACTERISTICS, "  Car characteristics\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_LENS_FLARE, "  Lens flare\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_HELP, "  Help\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_OVERHEAD, "  Overhead display\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_INTERFACE, "  Interface\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_NPC_BODIES, "  NPC bodies\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_PLAYER_LOCATION, "  Looking for player's location...\n", false,
     ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_PLAYER, "  Our body and weapons\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_CONNECT, nullptr, false, ENTITY_WHEN_MULTIPLAYER},
    {ENTITY_STEP_TRAFFIC_LIGHTS, "  Reset traffic lights\n", false, ENTITY_WHEN_CURRENT_AI_WORLD},
    {ENTITY_STEP_RENDER_ALL, "  Render_All_class\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_INITIAL_MENU, "  Initial menu\n", false, ENTITY_WHEN_INITIAL_MENU},
    {ENTITY_STEP_AVI_PLAYER, "  Avi Player\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_FREE_CARS, "  Free Cars\n", false, ENTITY_WHEN_FREE_CARS},
    {ENTITY_STEP_DEBUG_ENTITIES, "Debug Entities\n", false, ENTITY_WHEN_DEBUG_ENTITIES},
    {ENTITY_STEP_ENEMY_ROBOT, "  Enemy Robot\n", false, ENTITY_WHEN_FINAL_MISSION},
    {ENTITY_STEP_GO, "\n  GO!\n", false, ENTITY_WHEN_ALWAYS},
    {ENTITY_STEP_STREET_LAMP, nullptr, false, ENTITY_WHEN_ALWAYS},
};

namespace {

// Step 4: the tick meter and the timer object.
void Build_Tact_Info(GameApplication&, bool) {
    // As this is step 4 of the table, builders of later steps can count on both globals being set;
    // those of steps 1 to 3 cannot. The step has no restart condition, so it runs for a restarted
    // game too.
    Takt_Meter = new Takt_Meter_class(TAKT_METER_COUNTERS);
    Event_Messanger = new Event_Messanger_class;
}

// Step 37: the console starts closing (nothing while there is no console).
void Build_Go(GameApplication&, bool) {
    if (Game_Service_Hooks().console_start_closing)
        Game_Service_Hooks().console_start_closing();
}

// Indexed directly by step number. Numbers start at 1, so slot 0 stays unused; with 38 steps the
// array has 39 slots and g_builders[38] is the last valid one.
Entity_Step_Builder g_builders[ENTITY_STEP_COUNT + 1] = {};
bool g_builders_ready = false;

// Both accessors call this before touching the array, so the two built-in builders go in first and
// exactly once. If it ran later, it would overwrite a builder that a subsystem had already
// installed for one of these two steps.
void Ready_Builders() {
    if (g_builders_ready)
        return;
    g_builders_ready = true;
    g_builders[ENTITY_STEP_TACT_INFO] = Build_Tact_Info;
    g_builders[ENTITY_STEP_GO] = Build_Go;
}

// Settings are read when the step comes up, not when the game starts, so a value changed by an
// earlier builder counts for the later steps.
bool Condition_Holds(Entity_Step_Condition condition, bool restarting) {
    const GameSettings& s = Settings();
    switch (condition) {
    case ENTITY_WHEN_ALWAYS:
    // These two conditions depend on objects rather than settings, so they pass here and the
    // decision is left to the builder.
    case ENTITY_WHEN_NO_GLOBAL_MESSAGING:
    case ENTITY_WHEN_CURRENT_AI_WORLD:
        return true;
    case ENTITY_WHEN_NOT_RESTARTING:
        return !restarting;
    case ENTITY_WHEN_AI_WORLD_FILE:
        return !s.AIWorldFile.Is_Empty();
    case ENTITY_WHEN_DYNAMIC_LIGHTS:
        return s.DynamicLightManagingOn != 0;
    case ENTITY_WHEN_MULTIPLAYER:
        return s.Multiplayer != 0;
    case ENTITY_WHEN_INITIAL_MENU:
        return !restarting && s.InitialMenu != 0;
    case ENTITY_WHEN_FREE_CARS:
        return s.FreeCars != 0;
    case ENTITY_WHEN_DEBUG_ENTITIES:
        return s.DebugEntities != 0;
    case ENTITY_WHEN_FINAL_MISSION:
        return s.FinalMissionINI != 0;
    }
    // Reached only by a value that matches none of the cases; the step is then left out.
    return false;
}

// Gives local seconds since midnight: 01:02:03 becomes 3600 + 120 + 3 = 3723. If the local time
// cannot be had, the remainder of the epoch time gives the seconds of the UTC day instead, which
// serves a seed equally well.
uint32_t Seconds_Of_Day() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        return uint32_t(now % 86400);
    return uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

} // namespace

Entity_Step_Builder Set_Entity_Step_Builder(int step, Entity_Step_Builder builder) {
    Ready_Builders();
    // A null result has two meanings: the number is out of range and nothing was stored, or the
    // step had no builder before.
    if (step < 1 || step > ENTITY_STEP_COUNT)
        return nullptr;
    Entity_Step_Builder previous = g_builders[step];
    g_builders[step] = builder;
    return previous;
}

Entity_Step_Builder Get_Entity_Step_Builder(int step) {
    Ready_Builders();
    if (step < 1 || step > ENTITY_STEP_COUNT)
        return nullptr;
    return g_builders[step];
}

Game_Services& Game_Service_Hooks() {
    // Constructed on the first call, so code that runs during static initialisation in another
    // source file can already fill in hooks.
    static Game_Services services;
    return services;
}

void Game_Print(const char* text) {
    if (!text)
        return;
    // The console gets the text unchanged, with its leading line breaks; only the log copy loses
    // them. "\n  GO!\n" is logged as "  GO!\n", and a text of nothing but line breaks makes no log
    // entry.
    if (Game_Console)
        Console_Print(Game_Console, text);
    // The line is also an ordinary log entry (never a progress line), so engine.log keeps the
    // start-up record whether or not a console shows it.
    while (*text == '\n')
        ++text;
    // The text goes through "%s" because labels can contain the World setting; a percent sign in
    // it must not be read as a format.
    if (*text)
        Log_Printf("%s", text);
}

GameApplication::GameApplication(sys::Window* main_window_, bool restarting)
    : Base_server(GAME_SERVER_NAME) {
    Game_Services& services = Game_Service_Hooks();
    // Hooks() is filled before any service or builder runs, so whatever they register already
    // meets the kernel hooks.
    Hooks() = services.kernel;
    Random_Seed(services.random_seed ? services.random_seed() : Seconds_Of_Day());

    main_window = main_window_;
    restart_requested = false;
    loading_entities = false;
    loading_in_progress = false;
    frame_meter = nullptr;
    Set_Current_Kernel(this);

    const GameSettings& settings = Settings();
    if (settings.Sound && services.create_sound) {
        // Sound is optional: an Engine_Error is logged and construction goes on. Any other
        // exception type still leaves the constructor.
        try {
            services.create_sound(main_window);
        } catch (const Engine_Error& e) {
            if (services.delete_sound)
                services.delete_sound();
            Log_Printf("Error Sound Initialize %s\n", e.Text());
        }
    }
    if (services.create_model_library)
        services.create_model_library();

    Open_Render_Device();
    if (services.set_viewport)
        services.set_viewport();
    frames_counted = 0;
    running_time = 0.0;

    if (services.create_shadow_pool)
        services.create_shadow_pool();
    if (services.load_game_tables)
        services.load_game_tables();
    // Must precede the first Game_Print below, or the opening lines and step labels would reach
    // only the log.
    if (services.create_console)
        Game_Console = services.create_console(settings.InitialConsole != 0);
    if (services.initial_camera)
        services.initial_camera();

    Game_Print("Velmarck Engine\n\nCreating entities...\n");
    try {
        Create_Entities(restarting);
    } catch (const Engine_Error& e) {
        Log_Printf("Error Create Entities %s\n", e.Text());
        throw;
    }
    if (Load_After_Restart) {
        // Cleared before the load, so a load that throws is not tried again by the next game
        // object, and a request raised during the load itself is not lost.
        Load_After_Restart = false;
        if (services.load_world)
            services.load_world(Default_Save_Name.Text(), show_console);
    }

    // Set once more after the builders and the load, so the first frame starts in this mode even
    // if one of them changed it.
    Set_FPU_Mode();
    // The system timer needs no resolution request here: sys::Milliseconds reads a steady
    // clock of 1 ms resolution.
    save_countdown = 0;
    // Resetting these here, at the end, drops any countdown or console choice that a builder or
    // the load above left behind.
    load_countdown = 0;
    show_console = false;
    measured_frame_time = GAME_MAX_FRAME_TIME;
}

// Shared by the constructor and Reinit_Render. Unlike sound, a failure here is passed on to the
// caller after clean-up, since the game does not continue without the device it asked for. With no
// hook installed it returns quietly and the game runs without a device.
void GameApplication::Open_Render_Device() {
    Game_Services& services = Game_Service_Hooks();
    if (!services.open_render_device)
        return;
    try {
        services.open_render_device(main_window, Settings().FullScreen == 0);
    } catch (const Engine_Error& e) {
        if (services.delete_render_device)
            services.delete_render_device(false);
        Log_Printf("Error Render Initialize %s\n", e.Text());
        throw;
    }
    Set_FPU_Mode();
}

void GameApplication::Build_Step(const Entity_Step_Info& step, bool restarting) {
    Entity_Step_Builder build = Get_Entity_Step_Builder(step.number);
    // The one place where the steps of subsystems this build lacks are left out, label and
    // all.
    if (!build)
        return;
    if (!Condition_Holds(step.condition, restarting))
        return;
    std::string label;
    // With World set to "town" the label becomes "  World: town\n". A step with a null label
    // leaves the string empty, which suppresses printing at both places below.
    if (step.number == ENTITY_STEP_WORLD)
        label = std::string(step.label) + Settings().World.Text() + "\n";
    else if (step.label)
        label = step.label;
    // A label printed ahead of the build names the step in the log even if its builder throws. A
    // label_after step prints only once its builder has returned.
    if (!label.empty() && !step.label_after)
        Game_Print(label.c_str());
    build(*this, restarting);
    if (!label.empty() && step.label_after)
        Game_Print(label.c_str());
}

void GameApplication::Create_Entities(bool restarting) {
    // Table position alone sets the order. A builder that throws ends the loop, so the remaining
    // steps do not run.
    for (const Entity_Step_Info& step : ENTITY_STEPS)
        Build_Step(step, restarting);
}

GameApplication::~GameApplication() {
    Set_Shutting_Down(true);
    // Owned objects are deleted (each destructor unregisters); objects owned elsewhere are
    // only let go. Sleeping objects are left to the kernel's destructor.
    while (ExecuteObject* object = First_Awake()) {
        if (object->Has_Flags(EXEC_NOT_OWNED))
            Remove_Execute(object);
        else
            delete object;
    }
    frame_meter = nullptr;
    if (Game_Service_Hooks().free_game_data)
        Game_Service_Hooks().free_game_data();
    // Game_Print tests this pointer, so lines printed between two games go to the log alone.
    Game_Console = nullptr;
    pending_links.Clear();
}

// The old device must go before the new one opens, and true keeps its textures for reuse. If
// opening throws, the viewport and the window size are left as they were.
void GameApplication::Reinit_Render() {
    Game_Services& services = Game_Service_Hooks();
    if (services.delete_render_device)
        services.delete_render_device(true);
    Open_Render_Device();
    if (services.set_viewport)
        services.set_viewport();
    const GameSettings& settings = Settings();
    if (main_window)
        sys::Set_Window_Client_Size(main_window, settings.ScreenWidth, settings.ScreenHeight);
}

// The pointer passed in is invalid once this has deleted the game, even when an exception comes
// out, so callers must replace it with the result. Null in gives null out.
GameApplication* Restart_Game(GameApplication* old_game) {
    if (!old_game)
        return nullptr;
    Game_Services& services = Game_Service_Hooks();
    sys::Window* window = old_game->Main_Window();
    if (services.keep_player_items)
        services.keep_player_items(*old_game);

    struct Kept {
        ExecuteObject* object;
        bool listener;
    } kept[2] = {};
    const char* kept_names[2] = {"DirectInput", "DirectPlay"};
    for (int i = 0; i < 2; ++i) {
        ExecuteObject* object = old_game->Find_Execute_By_Name(kept_names[i]);
        if (!object || object == old_game)
            continue;
        kept[i].object = object;
        kept[i].listener = object->Has_Flags(EXEC_LISTENER);
        // Detaching keeps the object out of the destructor's loop, which would otherwise delete it
        // if the kernel owns it. From here until Add_Execute this function alone holds it.
        old_game->Remove_Execute(object);
    }

    delete old_game;
    // Clears the pointer to the deleted game, so the reset hook runs with no current kernel; the
    // new constructor sets it again.
    Set_Current_Kernel(nullptr);
    if (services.reset_after_restart)
        services.reset_after_restart();

    GameApplication* game = nullptr;
    try {
        game = new GameApplication(window, true);
    } catch (...) {
        // Nobody would own the kept objects any more.
        for (Kept& k : kept)
            delete k.object;
        throw;
    }
    for (Kept& k : kept) {
        if (!k.object)
            continue;
        // Their creation steps are skipped on a restart, so this registration is what brings them
        // into the new game. It comes after construction: a builder that searches the new kernel
        // by name will not find them yet.
        game->Add_Execute(k.object);
        if (k.listener) {
            // The flag still tells of the old kernel's listener array.
            k.object->Clear_Flags(EXEC_LISTENER);
            Add_Destroy_Listener(k.object);
        }
    }
    return game;
}

namespace {
std::vector<Chained_Hook>& Chained_Hooks() {
    static std::vector<Chained_Hook> hooks;
    return hooks;
}
} // namespace

void Note_Chained_Hook(const void* hook, std::function<const void*()> earlier) {
    // Keeps one entry per hook: noting the same hook again replaces its reader instead of adding a
    // second.
    for (Chained_Hook& h : Chained_Hooks())
        if (h.hook == hook) {
            h.earlier = std::move(earlier);
            return;
        }
    Chained_Hooks().push_back({hook, std::move(earlier)});
}

bool Hook_Chain_Leads_To(const void* from, const void* to) {
    const std::vector<Chained_Hook>& hooks = Chained_Hooks();
    // At most one step per known hook: a chain that came round already ends the walk.
    for (size_t steps = 0; from && steps <= hooks.size(); ++steps) {
        if (from == to)
            return true;
        const Chained_Hook* next = nullptr;
        for (const Chained_Hook& h : hooks)
            if (h.hook == from)
                next = &h;
        if (!next)
            return false;
        // Reads the variable as it stands now, so a changed link is followed correctly. A null
        // result means nothing was chained below, and the loop ends with false.
        from = next->earlier();
    }
    return false;
}
