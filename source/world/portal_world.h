// The portal world: the engine module "Portal World" (kernel priority 9, draw order
// PORTAL_WORLD_DRAW_ORDER) that sits on top of the loaded world. It holds the world file's name
// and the world's ambient sounds, and answers the keys that change the shadow and drawing
// settings and the developer switches of the world.
//
// Sounds: "city.wav", "city.wav" again (a second reference) and "Town music.wav", each asked of
// the sound device when one exists (the device may give none); released with the module while
// that device still lives. Nothing here starts them: the two ambient voice slots start empty
// and whoever plays the ambience keeps its voices there (the player's frame step switches a
// parameter of each while the setting AmbientSound is on).
//
// Keys: input message kind INPUT_KIND_WINDOW_KEY on the input channel, its word a virtual key
// (sys/window.h) plus INPUT_RELEASE_BIT for a release. Message answers true only where the
// table says (Ctrl and F2, F4, F5, F8 under DebugKeys); every other case is false.
//   Ctrl         DebugKeys on: remembers whether Ctrl is held                    true
//   F2           DebugKeys on, press: toggles the world reload request            true
//                DebugKeys off, press, Shift not held: toggles Glare              false
//   numeric +/-  press or release: ShadowDistance +/- 10 (not below 0)           false
//   F4, F8       DebugKeys off, press: shadows off (distance 0, Shadows 0) when
//                the distance is above 0, else on (distance 50, Shadows 1)       false
//                DebugKeys on, press, Ctrl held: F4 toggles the drawing of the
//                world geometry, F8 the wireframe switch                          true
//                DebugKeys on otherwise: nothing                                  true
//   F5           DebugKeys on, press, Ctrl held, Shift not held: toggles DrawSky true
//                otherwise, press, Shift not held: toggles Reflection            false
// Every change of ShadowDistance is also given to the console variable "ShadowDistance" of the
// game's console (when the console has one). Shift is read from the keyboard at the time of
// the message.
//
// The world reload request is the kernel's World_Reload_Requested, which the game object's
// frame step clears and acts on.
//
// One instance: global_portal_world points at the last one made and is cleared by its
// destructor when it points at it. Main thread only.
#pragma once

#include "core/string_class.h"
#include "kernel/execute_object.h"

#include <cstdint>

class CSoundBuffer;
class CSoundDevice;
class CSoundVoice;

constexpr int32_t PORTAL_WORLD_PRIORITY = 9;
constexpr int32_t PORTAL_WORLD_DRAW_ORDER = 0x7FFFFFFD;
inline constexpr const char* PORTAL_WORLD_NAME = "Portal World";
inline constexpr const char* PORTAL_WORLD_CITY_SOUND = "city.wav";
inline constexpr const char* PORTAL_WORLD_MUSIC_SOUND = "Town music.wav";
// The console variable the shadow keys update.
inline constexpr const char* PORTAL_WORLD_SHADOW_VARIABLE = "ShadowDistance";
// Shadow distance steps of the keys, world units.
constexpr float PORTAL_WORLD_SHADOW_STEP = 10.0f;
constexpr float PORTAL_WORLD_SHADOW_ON_DISTANCE = 50.0f;

class Portal_World_class : public ExecuteObject {
  public:
    // Registers with the current kernel, publishes global_portal_world and asks the sound
    // device (when one exists) for the three sounds.
    explicit Portal_World_class(const char* world_name);
    ~Portal_World_class() override;

    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    const String_class& World_Name() const { return world_name; }
    // "city.wav", its second reference, "Town music.wav"; null where none was given.
    CSoundBuffer* Sound(int index) const {
        return index >= 0 && index < 3 ? sounds[index] : nullptr;
    }

    // The ambient voices (the player's frame step's); empty at start.
    CSoundVoice* ambient_voices[2] = {nullptr, nullptr};
    // Developer switches of the world's drawing.
    bool draw_world_geometry = true;
    bool wireframe = false;
    // Whether Ctrl is held, as the Ctrl key messages said (DebugKeys only).
    bool ctrl_held = false;
    // Reads whether a Shift key is held now (the keyboard state).
    bool (*shift_held)() = nullptr;

  private:
    bool Key(uint32_t key, bool press);
    void Set_Shadow_Distance(float distance);

    String_class world_name;
    CSoundDevice* sound_device = nullptr; // the device the sounds came from
    CSoundBuffer* sounds[3] = {nullptr, nullptr, nullptr};
};

// The portal world while it lives, else null.
extern Portal_World_class* global_portal_world;
