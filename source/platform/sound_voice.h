// CSoundVoice: one playing of a sound, with volume, pan and pitch, fades, an end callback, an
// optional echo and, for a positioned voice, a Sound_Emitter placed in the world.
//
// Voices are made by CSoundDevice::Create_Voice and live in the device's waiting list or its
// playing list (flag 4), or nowhere when attached (0x4000: an echo voice, played and updated by
// the voice that owns it). The listener update (sound_device.h) starts, stops and updates them
// every frame. Times are the device's listener time in seconds. Main thread only; operations
// that change lists, fades or callbacks take the device's lock.
//
// Gain, pan and pitch against the listener (listener position L, direction vectors A and C,
// velocity V; the emitter's heard position P and velocity W; D = P - L):
//   gain  = volume x g, at most 1; g = 1 for a non-positioned voice or d = |D| <= 0,
//           (radius - d) / radius for d < radius, else 0.
//   pan   = (2 / pi) x |atan2(D.C, D.A)| - 1 (0 when not positioned).
//   pitch = frequency factor x 330 / (330 + o), o = (W - V) . D/|D| the speed at which the
//           source recedes; a source closing in at 330 or more is silent (-1).
#pragma once

#include "core/math3d.h"
#include "core/memory.h"

#include <climits>
#include <cstdint>

class CSoundDevice;
class CSoundBuffer;
class Sound_Emitter;
class Space_class;
class CSoundVoice;

enum : uint32_t {
    VOICE_LOOPING = 0x1,
    VOICE_STREAMED = 0x2,
    VOICE_PLAYING = 0x4,
    VOICE_WAITING = 0x8,
    VOICE_FINISHED = 0x10,
    VOICE_POSITIONED = 0x20,
    VOICE_AUTO_DELETE = 0x80,
    VOICE_HOLD = 0x100,
    VOICE_RESUME = 0x200,
    VOICE_KEEP_PLAYING = 0x400,
    VOICE_UPDATED = 0x800,
    VOICE_CALLBACK_DUE = 0x2000,
    VOICE_ATTACHED = 0x4000,
    VOICE_NO_ECHO = 0x8000,
    VOICE_CHOSEN = 0x20000,
    VOICE_CLASS_1 = 0x40000,
    VOICE_CLASS_2 = 0x80000,
    VOICE_CLASS_MUSIC = 0x100000,
    VOICE_MUTED = 0x1000000,
    VOICE_END_OF_STREAM = 0x40000000,
};

// Set_Param / Get_Param kinds.
enum : int {
    VOICE_PARAM_VOLUME = 0,
    VOICE_PARAM_PAN = 1,
    VOICE_PARAM_FREQUENCY = 2,
    VOICE_PARAM_MUTE = 3,
    VOICE_PARAM_POSITION = 4,
    VOICE_PARAM_ALIVE = 5,
};

constexpr float SPEED_OF_SOUND = 330.0f;
constexpr int VOICE_INAUDIBLE = INT_MAX;

// The volume setting (GameSettings::SoundVolume index) of a voice's category flags.
int Voice_Volume_Index(uint32_t flags);

typedef void (*Voice_Callback)(void* argument, CSoundVoice* voice);

class CSoundVoice : public Engine_Allocated {
  public:
    CSoundVoice(CSoundDevice* device, CSoundBuffer* sound, uint32_t flags, int priority,
                float radius);
    // Deletes the echo voice and the emitter, and takes the voice out of its list.
    virtual ~CSoundVoice();
    CSoundVoice(const CSoundVoice&) = delete;
    CSoundVoice& operator=(const CSoundVoice&) = delete;

    virtual void Update();
    virtual int Get_Priority();
    virtual float Get_Gain();
    virtual float Get_Pan();
    virtual float Get_Doppler();
    virtual void Play();
    virtual void Stop();
    virtual void Release_Buffer() {}
    virtual void Update_Echo();
    virtual void Set_Param(int kind, float value);
    // Places the emitter of a positioned voice at the position in the space (null: the
    // default space, Sound_Default_Space) and keeps the velocity (units per second, in that
    // space's frame).
    void Set_Position(const Vector3D& position, const Vector3D& velocity, Space_class* space);
    virtual float Get_Param(int kind);
    void Set_Fade(int mode, float duration, float amount);
    void Set_Callback(double delay, Voice_Callback function, void* argument);
    virtual void Change_Sound(CSoundBuffer* sound, double time) {}

    CSoundDevice* Device() const { return device; }
    // What the output plays: gain, pan and frequency factor. A positioned voice takes them
    // from the listener (a source that must be silent gets gain 0 at its base pitch); any
    // other its volume, pan and factor. Muted: gain 0.
    void Output_Values(float& out_gain, float& out_pan, float& out_factor);

    CSoundVoice* previous = nullptr;
    CSoundVoice* next = nullptr;
    CSoundVoice* echo = nullptr;
    CSoundBuffer* sound;
    uint32_t flags;
    int base_priority;
    int priority = 0;
    float echo_level = 0.0f;
    float echo_delay = 0.0f;
    float gain = 0.0f;
    float volume;
    float pan = 0.0f;
    float frequency_factor = 1.0f;
    float radius;
    double start_time;
    double end_time = 1e20;
    void* callback_argument = nullptr;
    Voice_Callback callback_function = nullptr;
    int fade_mode = 0;
    float fade_duration = 0.0f;
    float fade_amount = 0.0f;
    double callback_time = -1.0;
    double fade_start_time = 0.0;
    float fade_start_volume = 0.0f;
    Sound_Emitter* emitter = nullptr;
    uint8_t user_bytes[2] = {0, 0};
    // The voice whose echo this attached voice plays (null otherwise).
    CSoundVoice* owner = nullptr;

  protected:
    // The base update (fades, gain, priority, finishing, callbacks).
    void Update_Base();
    // Takes the echo voice away: hands it to the playing list to play out, or deletes it.
    void Stop_Echo();
    CSoundDevice* device;
};
