#include "platform/platform_install.h"

#include "console/console.h"
#include "console/console_draw.h"
#include "console/console_entries.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "platform/input_action.h"
#include "platform/input_manager.h"
#include "platform/net_transport.h"
#include "platform/sound_output.h"
#include "platform/sound_space.h"
#include "render/d3d_render_device.h"
#include "render/scene_view.h"
#include "sys/input_devices.h"
#include "sys/window.h"

#include <memory>

namespace {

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

// The disappear list measures from the view of the frame that the camera in use published.
Vector3D Kernel_Camera_Position() {
    return Render_Camera_Position;
}

// The transport's uses of the device: the desktop before a system dialog (nothing in a window),
// and its debug lines (setting DebugInfo) on the device's screen.
void Flip_Device_To_Desktop() {
    if (Render_Device)
        Render_Device->Flip_To_GDI();
}
void Draw_Transport_Text(int x, int y, const char* text) {
    if (Render_Device)
        Render_Device->Draw_Text(x, y, text, false, nullptr);
}

void Main_Window_Moved(int client_x, int client_y) {
    if (!Render_Device)
        return;
    const bool full_screen = Settings().FullScreen != 0;
    Render_Device->client_origin_x = full_screen ? 0 : client_x;
    Render_Device->client_origin_y = full_screen ? 0 : client_y;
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

// ---- console --------------------------------------------------------------------------------

void Console_Draw_Hook(CConsole* console) {
    if (console)
        Console_Draw(*console, Render_Device);
}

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

} // namespace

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
    services.kernel.camera_position = Kernel_Camera_Position;
    Net_Game_Hooks& transport = Network_Game_Hooks();
    transport.flip_to_gdi = Flip_Device_To_Desktop;
    transport.draw_text = Draw_Transport_Text;
}

void Install_Sound() {
    Game_Services& services = Game_Service_Hooks();
    services.create_sound = Create_Sound;
    services.delete_sound = Delete_Sound;
    services.sound_exists = Sound_Exists;
    services.update_listener = Update_Listener;
}

void Install_Platform_Console() {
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
