// What the menu layer takes from the subsystems below it (see ui_services.h).
#include "ui/ui_services.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "platform/input_manager.h"
#include "platform/net_transport.h"
#include "platform/sound_device.h"
#include "platform/sound_voice.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "sys/window.h"

namespace {
// Gives the menu code one narrow way to textures, sounds, input, screen state and the draw list,
// mostly tolerating a subsystem that does not exist. The texture and sound references remember
// which manager or device they came from and use it only while it is still the current one. The
// shift key is read through a replaceable function.
bool (*Shift_Source)() = sys::Shift_Key_Down;
constexpr float UI_VOICE_VOLUME = 100.0f;
} // namespace

void UI_Texture_Ref::Get(const char* name) {
    // Lets go of the earlier texture first, so a reference can be reused without leaking.
    Release();
    if (!name || !Current_Texture_Manager)
        return;
    manager = Current_Texture_Manager;
    texture = manager->Get_Texture(name, 0);
}

void UI_Texture_Ref::Release() {
    // If the manager has since been replaced or removed, the texture is only forgotten, as calling
    // through the stored pointer could reach a destroyed object.
    if (texture && manager && manager == Current_Texture_Manager)
        manager->Release_Texture(texture);
    texture = nullptr;
    manager = nullptr;
}

void UI_Sound_Ref::Get(const char* name) {
    Release();
    if (!name || !g_Sound_Device)
        return;
    device = g_Sound_Device;
    sound = device->Create_Sound(name, 0, 0);
}

void UI_Sound_Ref::Release() {
    if (sound && device && device == g_Sound_Device)
        device->Release_Sound(sound);
    sound = nullptr;
    device = nullptr;
}

void UI_Sound_Ref::Play_Once() const {
    if (sound && device && device == g_Sound_Device)
        device->Create_Voice(sound, VOICE_AUTO_DELETE, 0, UI_VOICE_VOLUME);
}

CSoundVoice* UI_Sound_Ref::Play_Kept(uint32_t flags) const {
    if (!sound || !device || device != g_Sound_Device)
        return nullptr;
    // Strips the auto-delete flag so the voice stays valid for the caller, who can end it with
    // UI_Stop_Voice.
    return device->Create_Voice(sound, flags & ~uint32_t(VOICE_AUTO_DELETE), 0, UI_VOICE_VOLUME);
}

void UI_Stop_Voice(CSoundVoice*& voice) {
    // Without a sound device the pointer is only cleared, not deleted.
    if (voice && g_Sound_Device)
        delete voice;
    voice = nullptr;
}

void UI_Subscribe(ExecuteObject* object) {
    if (CDirectInput* input = Input_Manager())
        input->Subscribe(object);
}

void UI_Unsubscribe(ExecuteObject* object) {
    if (CDirectInput* input = Input_Manager())
        input->Unsubscribe(object);
}

void UI_Begin_Modal(ExecuteObject* object) {
    if (CDirectInput* input = Input_Manager())
        input->BeginModalInput(object);
}

void UI_End_Modal() {
    if (CDirectInput* input = Input_Manager())
        input->EndModalInput();
}

bool UI_Shift_Held() {
    return Shift_Source && Shift_Source();
}

void Set_UI_Shift_Source(bool (*source)()) {
    // Null restores the real keyboard state.
    Shift_Source = source ? source : sys::Shift_Key_Down;
}

RenderDevice* UI_Device() {
    return Render_Device;
}

bool UI_Zoom_View() {
    return Render_Device && Render_Device->zoom_view;
}

float UI_Screen_Width() {
    return float(Settings().ScreenWidth);
}

float UI_Screen_Height() {
    return float(Settings().ScreenHeight);
}

void UI_Add_To_Draw_List(ExecuteObject* object) {
    // The object's own kernel comes first, the current one otherwise; with no object nothing is
    // added.
    Base_server* kernel = object && object->Kernel() ? object->Kernel() : Current_Kernel();
    if (kernel && object)
        kernel->Add_To_Draw_List(object);
}

uint32_t UI_Delivering_Player() {
    const CDirectPlay* net = Network_Transport();
    return net ? net->Delivering_Player() : 0;
}
