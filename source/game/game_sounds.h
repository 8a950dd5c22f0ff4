// The game's sounds: one adapter over the sounding device (platform/sound_output.h) that serves
// every narrow sound hook of the subsystems, so models, physics, weapons, people and cars play
// through the one device without depending on the sound layer:
//   - Model_Sound_Creator (model/model_services.h): sound handles by file name;
//   - Action_Sound_Device (model/actions.h): voices for scripts, contacts, shots, tyres;
//   - Model_Damage_Hooks create_voice / stop_voice (model/damage.h): the screams of hit parts;
//   - Npc_Services_Hooks play_sound (people/npc.h): an NPC's sound at a world point;
//   - Robot_Services_Hooks loop_start, loop_place, loop_stop (people/robot_walker.h): the
//     robot walker's looping cannon sound (flags 0x21, priority 0, distance 100);
//   - Dynamic_Entity_Services set_voice_volume (physics/dynamic_entity.h) and the car's
//     set_voice_pitch, set_voice_volume and voice_finished (vehicles/car_entity.h).
//
// Sound handles. A handle is a number >= 1 given to one sound file name (compared with A-Z in
// any case), the same for the whole process: subsystems keep handles in tables made once
// (weapons, tyres, materials, action scripts) and those stay good when a new game object makes
// a new device. Each adapter loads the file of a handle once, on first use, through the device's
// cache, and releases what it loaded when it goes. 0 is no sound: a refused name, or a file the
// device cannot load.
//
// Names are relative to the device's sound folder ("Data\Sounds\"). A name that could reach
// outside it is refused without asking the device: empty, starting with a separator (an
// absolute path), holding a drive colon, or with a "." or ".." component.
//
// Voices. A voice handle is the device's CSoundVoice. A voice made with flag 0x80 is deleted by
// the device when it ends: its handle is good only at once (to place it); it takes no end
// callback and releasing it does nothing. Any other voice lives until it is released; releasing it
// twice, or releasing one the adapter did not make, does nothing. An end callback (time < 0) is
// called once, when the voice's playing stops or, for a voice that was never heard (too far from
// the listener), once its sound's length has passed; releasing a voice never calls it. A looping
// voice has no end. A callback with time >= 0 comes that many seconds after it was set.
//
// Lifetime. Install_Game_Sounds chains the game object's sound creation: once the device exists
// and can sound, the adapter is made and every hook above is installed; before the device goes
// (the kernel's shutdown, or the game's delete_sound) the hooks get their earlier values back
// (null in the game) and the adapter goes. Without a device, or with a silent one, every hook
// stays as it was.
//
// Main thread only.
#pragma once

#include "model/actions.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CSoundBuffer;
class CSoundDevice;
class CSoundVoice;

// Whether a sound file name stays inside the sound folder (see above).
bool Game_Sound_Name_Allowed(const char* name);

class Game_Sounds : public Action_Sound_Device {
  public:
    // Over a device that outlives the adapter.
    explicit Game_Sounds(CSoundDevice& device);
    // Releases the sounds it loaded; the voices stay the device's.
    ~Game_Sounds() override;
    Game_Sounds(const Game_Sounds&) = delete;
    Game_Sounds& operator=(const Game_Sounds&) = delete;

    // The handle of a sound file, loaded now when this adapter has not yet done so; 0 when the
    // name is refused or the file cannot be loaded.
    uint32_t Sound(const char* name);
    // The loaded sound of a handle (loaded now when needed); null for 0, an unknown handle or a
    // file that cannot be loaded.
    CSoundBuffer* Buffer(uint32_t handle);

    void* Create_Voice(uint32_t sound, uint32_t flags, float value, float distance) override;
    void Set_Position(void* voice, const Vector3D& position, const Vector3D& velocity,
                      Space_class* space) override;
    void Set_End_Callback(void* voice, float time, void (*callback)(void* data),
                          void* data) override;
    void Release_Voice(void* voice) override;

    // Plays a sound file once at a world point (flags 672, priority 0, distance 100) in the
    // default space; the device deletes the voice when it ends.
    void Play_At(const char* name, const Vector3D& at);

    CSoundDevice& Device() const { return device; }
    // Voices made since the adapter was made (every hook's voices count).
    int Voices_Made() const { return voices_made; }

  private:
    struct Loaded {
        CSoundBuffer* buffer = nullptr;
        bool tried = false; // the device was asked (buffer null: it failed)
    };
    struct End_Call {
        void (*callback)(void*) = nullptr;
        void* data = nullptr;
    };
    static void On_Voice_Callback(void* adapter, CSoundVoice* voice);
    bool Owns(void* voice) const;

    CSoundDevice& device;
    std::vector<Loaded> loaded; // by handle - 1
    // The voices made here that the device does not delete itself.
    std::unordered_set<CSoundVoice*> voices;
    std::unordered_map<CSoundVoice*, End_Call> end_calls;
    int voices_made = 0;
};

// The adapter in use (null without a sounding device).
Game_Sounds* Active_Game_Sounds();
// Makes the adapter over the device and installs every hook, when the device can sound (a
// sounding device with an output); replaces an adapter already in use. False otherwise.
bool Start_Game_Sounds(CSoundDevice* device);
// Puts every hook back as it was before Start_Game_Sounds and deletes the adapter; nothing
// when none is in use.
void Stop_Game_Sounds();
// Chains the game object's create_sound and delete_sound services (once; called at start-up
// after the sound device's own services are installed).
void Install_Game_Sounds();
