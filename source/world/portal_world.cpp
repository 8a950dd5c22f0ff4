// The portal world: the world layer's sounds and keys.
#include "world/portal_world.h"

#include "core/console_entry.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "platform/sound_device.h"
#include "sys/window.h"

#include <algorithm>

// Holds the world's city and music sounds and turns key presses into changes of the graphics
// settings and debug switches. Message decodes a window message and hands the key to Key, whose
// result it returns. DebugKeys gives several keys a second meaning, and Set_Shadow_Distance keeps
// the setting and its console variable equal. The newest instance publishes itself through the
// global pointer.
Portal_World_class* global_portal_world = nullptr;

Portal_World_class::Portal_World_class(const char* world_name_)
    : ExecuteObject(PORTAL_WORLD_PRIORITY, PORTAL_WORLD_NAME), shift_held(sys::Shift_Key_Down),
      world_name(world_name_ ? world_name_ : "") {
    Set_Draw_Order(PORTAL_WORLD_DRAW_ORDER);
    global_portal_world = this;
    // The device is remembered so that the destructor can tell whether it is still the current one
    // before releasing sounds through it.
    if ((sound_device = g_Sound_Device)) {
        sounds[0] = sound_device->Create_Sound(PORTAL_WORLD_CITY_SOUND, 0, 0);
        sounds[1] = sound_device->Create_Sound(PORTAL_WORLD_CITY_SOUND, 0, 0);
        sounds[2] = sound_device->Create_Sound(PORTAL_WORLD_MUSIC_SOUND, 0, 0);
    }
}

Portal_World_class::~Portal_World_class() {
    // A device that went first took its sounds with it.
    if (sound_device && sound_device == g_Sound_Device)
        for (CSoundBuffer*& s : sounds)
            if (s)
                sound_device->Release_Sound(s);
    // A newer world may have taken the pointer over, and it must not be cleared from under that
    // one.
    if (global_portal_world == this)
        global_portal_world = nullptr;
}

bool Portal_World_class::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    uint32_t key = 0;
    bool press = false;
    // Key runs only when the message was decoded, since key and press hold no real input
    // otherwise.
    return Read_Window_Key(code, sender, payload, key, press) && Key(key, press);
}

void Portal_World_class::Set_Shadow_Distance(float distance) {
    GameSettings& s = Settings();
    s.ShadowDistance = distance;
    ConsoleEntry* entry =
        Game_Console ? Game_Console->Find_Entry(PORTAL_WORLD_SHADOW_VARIABLE) : nullptr;
    // An entry of another kind is left alone, because the write below treats the bound address as
    // a float.
    if (!entry || entry->kind != CONSOLE_FLOAT)
        return;
    if (entry->bound_address)
        *static_cast<float*>(entry->bound_address) = distance;
    else
        entry->value.Set_Float(distance);
}

bool Portal_World_class::Key(uint32_t key, bool press) {
    GameSettings& s = Settings();
    const bool debug = s.DebugKeys != 0;
    switch (key) {
    case sys::VKEY_CONTROL:
        if (!debug)
            return false;
        ctrl_held = press;
        return true;
    case sys::VKEY_F1 + 1: // F2
        if (!press)
            return false;
        if (debug) {
            // This toggles, so a second press while the request is still pending withdraws it.
            World_Reload_Requested = !World_Reload_Requested;
            return true;
        }
        if (!(shift_held && shift_held()))
            s.Glare = s.Glare ? 0 : 1;
        return false;
    case sys::VKEY_ADD:
        Set_Shadow_Distance(s.ShadowDistance + PORTAL_WORLD_SHADOW_STEP);
        return false;
    case sys::VKEY_SUBTRACT:
        // A distance shorter than one step ends at 0 instead of going negative.
        Set_Shadow_Distance(std::max(0.0f, s.ShadowDistance - PORTAL_WORLD_SHADOW_STEP));
        return false;
    case sys::VKEY_F1 + 3: // F4
    case sys::VKEY_F1 + 7: // F8
        if (!debug) {
            if (!press)
                return false;
            // The state is read from the distance, not from Shadows, so shadows stepped down to 0
            // with the subtract key are switched on by the next press.
            const bool on = !(s.ShadowDistance > 0.0f);
            s.Shadows = on ? 1 : 0;
            Set_Shadow_Distance(on ? PORTAL_WORLD_SHADOW_ON_DISTANCE : 0.0f);
            return false;
        }
        if (press && ctrl_held) {
            if (key == sys::VKEY_F1 + 3)
                draw_world_geometry = !draw_world_geometry;
            else
                wireframe = !wireframe;
        }
        return true;
    case sys::VKEY_F1 + 4: { // F5
        if (!press)
            return false;
        const bool shift = shift_held && shift_held();
        // In debug mode Ctrl+F5 toggles the sky. Otherwise F5 toggles reflections, and holding
        // Shift suppresses both.
        if (debug && ctrl_held && !shift) {
            s.DrawSky = s.DrawSky ? 0 : 1;
            return true;
        }
        if (!shift)
            s.Reflection = s.Reflection ? 0 : 1;
        return false;
    }
    default:
        return false;
    }
}
