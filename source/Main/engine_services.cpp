#include "Main/engine_services.h"

#include "console/console.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "platform/input_action.h"
#include "platform/input_manager.h"
#include "platform/net_install.h"
#include "platform/sound_output.h"
#include "platform/sound_space.h"
#include "sys/input_devices.h"
#include "sys/window.h"

namespace {

// ---- console --------------------------------------------------------------------------------

CConsoleBase* Create_Console(bool open) {
    return new CConsole(open ? CONSOLE_OPEN : CONSOLE_CLOSED);
}

CConsole* The_Console() {
    return dynamic_cast<CConsole*>(Game_Console);
}

void Console_Start_Closing() {
    if (CConsole* console = The_Console())
        if (console->State() == CONSOLE_OPEN || console->State() == CONSOLE_OPENING)
            console->Toggle();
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
void Input_Set_Exclusive(ExecuteObject* object) {
    if (CDirectInput* input = Input_Manager())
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

void Install_Console() {
    Game_Service_Hooks().create_console = Create_Console;
    Game_Service_Hooks().console_start_closing = Console_Start_Closing;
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

// The listener stands at the camera; until a camera exists, at the origin looking along x.
void Update_Listener(float frame_time) {
    if (!g_Sound_Device)
        return;
    g_Sound_Device->Update_Listener(frame_time, &Default_Sound_Space(), {0, 0, 0}, {0, 1, 0},
                                    {0, 0, 1}, {1, 0, 0}, {0, 0, 0});
}

void Install_Sound() {
    Game_Services& services = Game_Service_Hooks();
    services.create_sound = Create_Sound;
    services.delete_sound = Delete_Sound;
    services.sound_exists = Sound_Exists;
    services.update_listener = Update_Listener;
}

} // namespace

void Install_Engine_Services() {
    Install_Sound();
    Install_Input_Manager_Step();
    Install_Network_Steps();
    Install_Console();
}
