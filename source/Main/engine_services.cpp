#include "Main/engine_services.h"

#include "Main/game_sounds.h"
#include "Main/game_spawners.h"
#include "Main/multiplayer_world.h"
#include "Main/saved_game.h"

#include "ai/ai_universe.h"
#include "camera/camera.h"
#include "camera/camera_free.h"
#include "console/console.h"
#include "console/console_draw.h"
#include "console/console_entries.h"
#include "console/console_text.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "effects/trail.h"
#include "entity/entity_replication.h"
#include "entity/global_messaging.h"
#include "entity/model_entity.h"
#include "items/doors_closer.h"
#include "items/inventory.h"
#include "items/item_placements.h"
#include "items/item_tables.h"
#include "items/small_items.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/model_library.h"
#include "people/human.h"
#include "people/npc.h"
#include "people/npc_placements.h"
#include "people/people_spawners.h"
#include "people/people_table.h"
#include "people/player.h"
#include "people/robot_walker.h"
#include "physics/dynamic_entity.h"
#include "physics/global_hit.h"
#include "physics/physical_placements.h"
#include "platform/avi_player.h"
#include "platform/cd_player.h"
#include "platform/input_action.h"
#include "platform/input_manager.h"
#include "platform/net_install.h"
#include "platform/net_transport.h"
#include "platform/sound_output.h"
#include "platform/sound_space.h"
#include "render/d3d_render_device.h"
#include "render/scene_view.h"
#include "scene/render_all.h"
#include "space/world_space.h"
#include "sys/input_devices.h"
#include "sys/window.h"
#include "vehicles/car_char.h"
#include "vehicles/car_entity.h"
#include "vehicles/car_spawners.h"
#include "world/dynamic_light_manager.h"
#include "world/geometry_storage.h"
#include "world/light_entity.h"
#include "world/sky_dome_step.h"
#include "world/world_step.h"

#include <memory>
#include <string>

namespace {

// ---- console --------------------------------------------------------------------------------

// The console also becomes the process's console instance (the interpreter's handlers and the
// drawing reach it there); its destructor clears the pointer.
// The free camera's command follows the console's own entries.
CConsoleBase* Create_Console(bool open) {
    CConsole* console = new CConsole(open ? CONSOLE_OPEN : CONSOLE_CLOSED);
    Set_Console_Instance(console);
    Register_Free_Camera_Command(console);
    return console;
}

CConsole* The_Console() {
    return dynamic_cast<CConsole*>(Game_Console);
}

void Console_Start_Closing() {
    if (CConsole* console = The_Console())
        if (console->State() == CONSOLE_OPEN || console->State() == CONSOLE_OPENING)
            console->Toggle();
}

void Console_Draw_Hook(CConsole* console) {
    if (console)
        Console_Draw(*console, Render_Device);
}

void Delete_Render_Device_Now();

// The immediate redraw; a device that fails is dropped and the text passed on.
void Console_Present_Hook(CConsole* console) {
    if (!console || !Render_Device)
        return;
    try {
        Console_Present(*console, Render_Device);
    } catch (const Engine_Error&) {
        Delete_Render_Device_Now();
        throw;
    }
}

bool Input_Is_Receiver(ExecuteObject* object) {
    CDirectInput* input = Input_Manager();
    return input && input->IsReceiver(object);
}
void Input_Subscribe(ExecuteObject* object) {
    if (CDirectInput* input = Input_Manager())
        input->Subscribe(object);
}
void Input_Unsubscribe(ExecuteObject* object) {
    if (CDirectInput* input = Input_Manager())
        input->Unsubscribe(object);
}
// The console asks for the exclusive input every frame while it is open; only a change of
// receiver releases the actions (which also empties the device buffers), or no key typed into
// an open console would ever be read.
void Input_Set_Exclusive(ExecuteObject* object) {
    if (CDirectInput* input = Input_Manager())
        if (!input->IsExclusiveReceiver(object))
            input->SetExclusiveReceiver(object);
}
bool Input_Is_Exclusive(ExecuteObject* object) {
    CDirectInput* input = Input_Manager();
    return input && input->IsExclusiveReceiver(object);
}
void Input_Clear_Exclusive(ExecuteObject* object) {
    if (CDirectInput* input = Input_Manager())
        input->ClearExclusiveReceiver(object);
}
void Input_Release_All() {
    if (CDirectInput* input = Input_Manager())
        input->ReleaseAllActions();
}

// A key whose scan code one of the CONSOLE action's slots holds.
bool Is_Console_Key(uint32_t virtual_key) {
    CDirectInput* input = Input_Manager();
    InputAction* action = input ? input->FindAction(CONSOLE_ACTION) : nullptr;
    if (!action)
        return false;
    for (int32_t code : action->codes)
        if (code > 0 && code <= 221 && sys::Virtual_Key_Of_Game_Scan_Code(code) == virtual_key)
            return true;
    return false;
}

// ---- model library ---------------------------------------------------------------------------

void Delete_Model_Library() {
    delete Game_Model_Library();
    Game_Model_Library() = nullptr;
}

// The one model library, made after the sound device and before the render device; it lives
// until the game object's kernel shuts down. Its materials get their glare terms from the
// settings at once.
void Create_Model_Library() {
    if (Game_Model_Library())
        return;
    Game_Model_Library() = new CGameModelLibrary();
    const GameSettings& s = Settings();
    Game_Model_Library()->materials.ComputeGlareTerms(s.GlareSpotMaxAngle, s.GlareMaxAngle, true,
                                                      0.0f);
    if (Base_server* kernel = Current_Kernel())
        kernel->Add_Shutdown_Hook(Delete_Model_Library);
}

// The console changed one of the two glare angles: every material's terms anew.
void Console_Glare_Changed(float previous_maximum) {
    if (CGameModelLibrary* library = Game_Model_Library()) {
        const GameSettings& s = Settings();
        library->materials.ComputeGlareTerms(s.GlareSpotMaxAngle, s.GlareMaxAngle, false,
                                             previous_maximum);
    }
}

void Install_Model_Library() {
    Game_Service_Hooks().create_model_library = Create_Model_Library;
    Console_Recompute_Glare = Console_Glare_Changed;
}

void Install_Console() {
    Game_Service_Hooks().create_console = Create_Console;
    Game_Service_Hooks().console_start_closing = Console_Start_Closing;
    Console_Register_Network_Entries = Register_Network_Console_Commands;
    Console_Hooks& h = Console_Hook;
    h.is_receiver = Input_Is_Receiver;
    h.subscribe = Input_Subscribe;
    h.unsubscribe = Input_Unsubscribe;
    h.set_exclusive_receiver = Input_Set_Exclusive;
    h.is_exclusive_receiver = Input_Is_Exclusive;
    h.clear_exclusive_receiver = Input_Clear_Exclusive;
    h.release_all_actions = Input_Release_All;
    h.is_console_key = Is_Console_Key;
    h.ctrl_down = sys::Control_Key_Down;
    h.shift_down = sys::Shift_Key_Down;
    h.draw = Console_Draw_Hook;
    h.present = Console_Present_Hook;
}

// ---- render device --------------------------------------------------------------------------

// The texture manager detached by delete_render_device (true), for the next open.
std::unique_ptr<Render_Texture_Link> Kept_Texture_Link;
// The kernel whose shutdown deletes the device (the hook is added once per game object).
Base_server* Device_Shutdown_Kernel = nullptr;

// Deletes the device with its texture manager (the console's textures go first).
void Delete_Render_Device_Now() {
    if (!Render_Device)
        return;
    Console_Draw_Release_Textures();
    RenderDevice* device = Render_Device;
    Render_Device = nullptr;
    delete device;
}

void Delete_Render_Device_At_Shutdown() {
    Delete_Render_Device_Now();
    Kept_Texture_Link.reset();
    Device_Shutdown_Kernel = nullptr;
}

void Open_Render_Device(sys::Window* window, bool windowed) {
    Delete_Render_Device_Now();
    const GameSettings& s = Settings();
    D3DRenderDevice* device = new D3DRenderDevice(window);
    Render_Device = device;
    if (Kept_Texture_Link)
        device->Set_Texture_Link(std::move(Kept_Texture_Link));
    Base_server* kernel = Current_Kernel();
    if (kernel && kernel != Device_Shutdown_Kernel) {
        kernel->Add_Shutdown_Hook(Delete_Render_Device_At_Shutdown);
        Device_Shutdown_Kernel = kernel;
    }
    device->Init(s.DeviceNumber, 0, windowed, s.ScreenWidth, s.ScreenHeight, s.TrueColor != 0);
    if (const gpu::Device* gpu = device->Gpu())
        Log_Printf("Render device %dx%d, %d drawing thread%s\n", gpu->Width(), gpu->Height(),
                   gpu->Threads(), gpu->Threads() == 1 ? "" : "s");
}

void Delete_Render_Device(bool keep_textures) {
    if (!Render_Device)
        return;
    if (keep_textures) {
        // The console's handles stay valid: the manager lives on in the kept link.
        Kept_Texture_Link = Render_Device->Take_Texture_Link();
        RenderDevice* device = Render_Device;
        Render_Device = nullptr;
        delete device;
        return;
    }
    Delete_Render_Device_Now();
}

void Set_Full_Viewport() {
    if (!Render_Device)
        return;
    const GameSettings& s = Settings();
    Render_Device->Set_Viewport(0, 0, float(s.ScreenWidth), float(s.ScreenHeight),
                                float(s.ScreenWidth / 2), float(s.ScreenHeight / 2), 1.0f,
                                0.4636480f);
}

void Initial_Camera() {
    if (Render_Device)
        Render_Device->Set_Camera_Look_At(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 0, 1));
}

bool Render_Device_Exists() {
    return Render_Device != nullptr;
}

void Begin_Render_Frame() {
    if (Render_Device)
        Render_Device->Begin_Frame();
}

void End_Render_Frame() {
    if (Render_Device)
        Render_Device->End_Frame();
}

void Main_Window_Moved(int client_x, int client_y) {
    if (!Render_Device)
        return;
    const bool full_screen = Settings().FullScreen != 0;
    Render_Device->client_origin_x = full_screen ? 0 : client_x;
    Render_Device->client_origin_y = full_screen ? 0 : client_y;
}

void Install_Render_Device() {
    Game_Services& services = Game_Service_Hooks();
    services.open_render_device = Open_Render_Device;
    services.delete_render_device = Delete_Render_Device;
    services.set_viewport = Set_Full_Viewport;
    services.initial_camera = Initial_Camera;
    services.begin_frame = Begin_Render_Frame;
    services.end_frame = End_Render_Frame;
    services.main_window_moved = Main_Window_Moved;
    services.kernel.render_device_exists = Render_Device_Exists;
}

// ---- sound ----------------------------------------------------------------------------------

void Delete_Sound() {
    delete g_Sound_Device;
}

// The device lives until the game object's kernel shuts down (its shutdown hooks run once every
// object, and so every voice, is gone).
void Create_Sound(sys::Window* window) {
    CSoundDevice* device = new CDirectSoundDevice("Data\\Sounds\\", 8, 1000000, window);
    if (Base_server* kernel = Current_Kernel())
        kernel->Add_Shutdown_Hook(Delete_Sound);
    device->Init();
}

bool Sound_Exists() {
    return g_Sound_Device != nullptr;
}

// The listener stands at the view of the frame that the camera in use published (columns
// forward, left, up); until one has, at its initial pose in the default space.
void Update_Listener(float frame_time) {
    if (!g_Sound_Device)
        return;
    const Matrix3D& o = Render_Camera_Orientation;
    g_Sound_Device->Update_Listener(
        frame_time, Render_Camera_Space ? Render_Camera_Space : Sound_Default_Space(),
        Render_Camera_Position, o.Column(1), o.Column(2), o.Column(0), Render_Camera_Velocity);
}

void Install_Sound() {
    Game_Services& services = Game_Service_Hooks();
    services.create_sound = Create_Sound;
    services.delete_sound = Delete_Sound;
    services.sound_exists = Sound_Exists;
    services.update_listener = Update_Listener;
}

// ---- items ------------------------------------------------------------------------------

constexpr char ITEMS_FILE[] = "Data\\Items.dat";
constexpr char PREFERENCES_FILE[] = "Data\\Preferences.dat";
constexpr char DOOR_KEYS_FILE[] = "Data\\DoorKeys.dat";
constexpr char PEOPLE_FILE[] = "Data\\humans.inf";

// The hooks that were installed before the items' own, run after them.
void (*Earlier_Load_Game_Tables)() = nullptr;
void (*Earlier_Free_Game_Data)() = nullptr;
Entity_Step_Builder Earlier_Interface_Step = nullptr;

// A table that could not be read is left empty and the game goes on without it.
template <class Table>
void Keep_Or_Empty(bool read, Table& table, const char* file, const char* what) {
    if (read)
        return;
    table.Clear();
    Log_Printf("Item tables: \"%s\" could not be read; no %s.\n", file, what);
}

// The three item tables, anew for every game object (its destruction frees them). The item
// table is read without the texture manager, so it makes no pictures ("items.mt" and the
// sprites): no window of the game shows items yet, and the data folder need not hold them.
void Load_Item_Tables() {
    Keep_Or_Empty(Door_Keys_Table().Load(DOOR_KEYS_FILE), Door_Keys_Table(), DOOR_KEYS_FILE,
                  "door keys");
    Keep_Or_Empty(Preferences_Table().Load(PREFERENCES_FILE), Preferences_Table(), PREFERENCES_FILE,
                  "buying preferences");
    Keep_Or_Empty(Items_Table().Load(ITEMS_FILE), Items_Table(), ITEMS_FILE, "items");
    // A data folder without the people table has no people types (and says nothing).
    People_Table().Load(PEOPLE_FILE);
    if (Earlier_Load_Game_Tables)
        Earlier_Load_Game_Tables();
}

void Free_Item_Tables() {
    Items_Table().Clear();
    Preferences_Table().Clear();
    Door_Keys_Table().Clear();
    People_Table().Clear();
    if (Earlier_Free_Game_Data)
        Earlier_Free_Game_Data();
}

// The doors closer comes with the interface step when none exists; the game object deletes it
// with its other objects.
void Build_Interface_Step(GameApplication& game, bool restarting) {
    if (Earlier_Interface_Step)
        Earlier_Interface_Step(game, restarting);
    if (!Doors_Closer())
        new CDoorsCloser;
}

void Install_Items() {
    Install_Item_Classes();
    Install_Weapons();
    Install_Item_Table_Services();
    Install_Inventories();
    Game_Services& services = Game_Service_Hooks();
    Chain_Service_Hook(services.load_game_tables, Earlier_Load_Game_Tables, Load_Item_Tables);
    Chain_Service_Hook(services.free_game_data, Earlier_Free_Game_Data, Free_Item_Tables);
    Entity_Step_Builder step = Get_Entity_Step_Builder(ENTITY_STEP_INTERFACE);
    if (step != Build_Interface_Step) {
        Earlier_Interface_Step = step;
        Set_Entity_Step_Builder(ENTITY_STEP_INTERFACE, Build_Interface_Step);
    }
}

// The console's player entries act on the local player character.
void Install_Player_Console() {
    Console_Player_Hooks& hooks = Console_Player_Services();
    hooks.set_cash = [](float value) {
        if (CHand* player = CHand::Local())
            player->SetMoney(value);
    };
    hooks.set_experience = [](float value) {
        if (CHand* player = CHand::Local())
            player->experience = value;
    };
    // The player stands at the point at once: its spatial entity is moved there with its own
    // radius (flag 8 marks the jump) and it falls from rest. space: null for its own space.
    static constexpr auto place = [](CHand& player, const Vector3D& at, Space_class* space) {
        player.fields.position = at;
        static_cast<Space_Entity_class&>(player).flags |= 8;
        player.Set_Position(at, player.Sphere().radius, space);
        player.vertical_speed = 0;
    };
    hooks.teleport = [](float x, float y, float z) {
        if (CHand* player = CHand::Local())
            place(*player, Vector3D(x, y, z), nullptr);
    };
    hooks.teleport_to_world_origin = []() {
        CHand* player = CHand::Local();
        if (!player)
            return false;
        Space_class* root =
            global_geometry_storage ? global_geometry_storage->Root_Space() : nullptr;
        place(*player, Vector3D(0, 0, 0), root);
        return true;
    };
    hooks.frags_text = []() -> std::string {
        Base_server* kernel = Current_Kernel();
        return Frags_Text(kernel ? Kill_Statistics_Players(*kernel) : std::vector<const CHand*>());
    };
    hooks.statistics_text = []() -> std::string {
        Base_server* kernel = Current_Kernel();
        return kernel ? Statistics_Text(Kill_Statistics_Players(*kernel)) : std::string();
    };
    hooks.average_fire_rate = [](float* rate) {
        CHand* player = CHand::Local();
        auto* weapon = player ? dynamic_cast<CWeapon*>(player->weapon) : nullptr;
        if (!weapon)
            return false;
        *rate = weapon->GetAverageFireRate();
        return true;
    };
    // The player's own camera of the developer's views (modes 2 and 3).
    Player_Hooks& player_hooks = Player_Services();
    player_hooks.make_own_camera = [](CHand& player) -> uint32_t {
        auto* camera = new CCamera;
        camera->SetTarget(&player);
        camera->ResetToTarget(false);
        return camera->Id();
    };
    player_hooks.delete_own_camera = [](uint32_t id) {
        if (Base_server* kernel = Current_Kernel())
            if (ExecuteObject* camera = kernel->Find_Execute_By_ID(id))
                Delete_Execute(camera);
    };
    // A car that kills the player kills by its driver.
    player_hooks.vehicle_driver = [](Model_Entity_class& vehicle) -> Model_Entity_class* {
        auto* car = dynamic_cast<CarEntity*>(&vehicle);
        return car ? car->driver : nullptr;
    };
}

// The space of a location by name: "World" the world space, else the location of that name
// (loaded when needed), or null.
Space_class* Location_Space_By_Name(const char* name) {
    World_Geometry_Storage* storage = global_geometry_storage;
    if (!storage || !name)
        return nullptr;
    if (std::string(name) == "World")
        return storage->Root_Space();
    const uint32_t id = storage->Find_Location_Id(name);
    return id ? storage->Get_Location_Space(id, REPLICATION_LOCATION_FLAGS) : nullptr;
}

// The console's people entries and the robot walker's services.
void Install_People_Console() {
    Console_People_Hooks& hooks = Console_People_Services();
    hooks.spawn_person = [](int kind, bool friendly, bool aggressive, float spread, float offset) {
        Spawn_Human_By_Kind(kind, friendly, aggressive, spread, offset);
    };
    hooks.spawn_people = [](int count, int kind) { Spawn_Humans(count, kind); };
    hooks.avoid_collision = [] { Spawn_Avoid_Collision(); };
    hooks.robot = [] { Spawn_Final_Mission_Robot(Location_Space_By_Name); };
    hooks.robot_open_gate = [] {
        Base_server* kernel = Current_Kernel();
        CRobot* robot =
            kernel ? CRobot::From_Execute(kernel->Find_Execute_By_Name("Goelro")) : nullptr;
        if (robot && robot->Controller())
            robot->Controller()->Open_Gate_For_Player(*robot);
    };
    Robot_Services().console_busy = [] {
        const ConsoleText* console = Active_Console();
        return console && console->State() != CONSOLE_CLOSED && console->State() != CONSOLE_CLOSING;
    };
}

} // namespace

// "Our body and weapons": the local player at the start point, in the world root.
// A data folder without the body model starts without a player, and says so.
static void Build_Player_Step(GameApplication&, bool) {
    try {
        Make_Local_Player(global_geometry_storage ? global_geometry_storage->Root_Space()
                                                  : nullptr);
    } catch (const Engine_Error& e) {
        Log_Printf("The player cannot be made: %s\n", e.Text());
    }
}

// The cars' factory line, and the camera position by which they choose their physics level.
static bool Car_Camera_Position(Vector3D& out) {
    out = Render_Camera_Position;
    return true;
}
static void Install_Cars() {
    Install_Car_Class();
    Install_Car_People_Services();
    Install_Car_Placements();
    Car_Services().camera_position = Car_Camera_Position;
    Install_Car_Spawners();
}

// The AI universe with the people table's districts, and the multiplayer field's squares from
// the main AI world.
static void Install_AI() {
    Install_AI_Universe();
    AI_World_Services().people_district_index = [](const char* name) -> int32_t {
        const std::vector<Human_District>& districts = People_Table().Districts();
        for (size_t i = 0; i < districts.size(); ++i)
            if (districts[i].name == name)
                return int32_t(i);
        return -1;
    };
    Multiplayer_World_Hooks& hooks = Multiplayer_World_Services();
    hooks.ai_grid = [](Multiplayer_Square_Grid& grid) {
        return Main_AI_Square_Grid(grid.origin_x, grid.origin_y, grid.side, grid.columns,
                                   grid.rows);
    };
    hooks.square_district = Main_AI_Square_District;
}

void Install_Engine_Services() {
    Install_Sound();
    Install_Game_Sounds();
    Install_Render_Device();
    Install_Input_Manager_Step();
    Install_Global_Messaging_Step();
    Install_Global_Hit();
    Install_Shots();
    Install_Network_Steps();
    Install_Entity_Replication();
    Model_Entity_class::Install_Behaviour();
    // After the replication: physical entities announced by other players are made as such.
    Install_Physical_Entities();
    // The small items, the item tables and the inventories, over the physical entity.
    Install_Items();
    Install_Avi_Player_Services();
    Install_Cd_Player_Step();
    Install_Model_Library();
    Install_Console();
    Install_Light_Entities();
    Install_World_Step();
    Install_Render_All_Step();
    Install_Sky_Dome_Step();
    Install_Dynamic_Light_Step();
    Install_Physical_Placements();
    Install_Item_Placements();
    // The NPC humans: the factory's class line and the world file's pedestrians.
    Install_Npc_Class();
    Install_Robot_Class();
    Install_Npc_Placements();
    Install_Saved_Games();
    Install_Camera_Step();
    // The humans drive the weapons they hold; the player's hand comes over them.
    Install_Human_Weapon_Services();
    Install_Player();
    Set_Entity_Step_Builder(ENTITY_STEP_PLAYER, Build_Player_Step);
    Install_Car_Characteristics();
    Install_Cars();
    Install_Player_Console();
    Install_Trail_Step();
    Install_People_Console();
    Install_Player_Robot();
    Install_Multiplayer_World();
    Install_AI();
    Install_Game_Spawners();
}
