// CSoundDevice: the sound device interface and the silent device.
//
// The device loads WAVE sounds by name (sound_buffer.h) and shares them by reference count,
// creates voices (sound_voice.h), and once per frame hears the world from the listener's place
// (Update_Listener), choosing which positioned voices sound. The silent device keeps the
// listener, the voice lists and the sound cache but makes no sound: Create_Sound gives null.
// CDirectSoundDevice (sound_output.h) is the sounding device.
//
// Sound table: 256 buckets (Hash_Text of the lower-cased name & 255) of Node_Pool chains.
// Lists: sounds in load order; voices in the playing list (flag 4) or the waiting list. The
// list cursor is the next voice of a walk in progress, so a voice may delete itself (or be
// moved) while a list is walked.
//
// Threading: main thread. The device lock (recursive) is taken around changes of the lists,
// fades and callbacks; it is never held across a call into another subsystem.
//
// Fatal failures go through Sound_Fatal_Error: "Error in sound manager\n" + text, logged with
// "Error: %s" and thrown as an Engine_Error.
#pragma once

#include "core/darray.h"
#include "core/math3d.h"
#include "core/memory.h"
#include "core/node_pool.h"
#include "core/string_class.h"

#include <mutex>

class CSoundBuffer;
class CSoundVoice;
class Space_class;

constexpr int SOUND_TABLE_BUCKETS = 256;
constexpr float SOUND_LISTENER_RADIUS = 200.0f;

[[noreturn]] void Sound_Fatal_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Which list a voice is in.
enum Voice_List { VOICE_LIST_NONE, VOICE_LIST_PLAYING, VOICE_LIST_WAITING };

class CSoundDevice : public Engine_Allocated {
  public:
    // directory: engine name of the sound folder ("Data\Sounds\"); sets both process-wide
    // pointers.
    CSoundDevice(const char* directory, int voice_limit, int memory_figure);
    virtual ~CSoundDevice();
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;

    virtual void Init() {}
    // space: the listener's space (null: no listener, nothing is chosen or updated); the
    // emitters within SOUND_LISTENER_RADIUS of the position are found in it and, through its
    // portals, in the spaces behind them (sound_space.h).
    virtual void Update_Listener(double dt, Space_class* space, const Vector3D& position,
                                 const Vector3D& a, const Vector3D& b, const Vector3D& c,
                                 const Vector3D& velocity);
    virtual void Set_Echo(float delay, float level, float third);
    virtual CSoundBuffer* Create_Sound(const char* name, int flags, int extra);
    virtual void Release_Sound(CSoundBuffer* sound);
    virtual CSoundVoice* Create_Voice(CSoundBuffer* sound, uint32_t flags, int priority,
                                      float radius);
    virtual void Nothing() {}

    // The sound of that name in the cache (any letter case of A-Z), or null.
    CSoundBuffer* Find_Sound(const char* name) const;
    int Sound_Count() const;
    // List membership: voices enter and leave lists only through these (under the lock).
    void Append_Voice(CSoundVoice* voice, Voice_List list);
    void Unlink_Voice(CSoundVoice* voice);
    void Move_Voice(CSoundVoice* voice, Voice_List list);
    CSoundVoice* First_Voice(Voice_List list) const {
        return list == VOICE_LIST_PLAYING ? playing_first : waiting_first;
    }
    int List_Count(Voice_List list) const;
    std::recursive_mutex& Lock() { return lock; }
    const String_class& Directory() const { return directory; }

    int voice_limit;
    int memory_figure;
    int buffer_bytes = 0;
    int playing_voices = 0;
    int stream_buffer_size;
    CSoundBuffer* sounds_first = nullptr;
    CSoundBuffer* sounds_last = nullptr;
    Pool_Node* table[SOUND_TABLE_BUCKETS] = {};
    CSoundVoice* playing_first = nullptr;
    CSoundVoice* playing_last = nullptr;
    CSoundVoice* waiting_first = nullptr;
    CSoundVoice* waiting_last = nullptr;
    CSoundVoice* list_cursor = nullptr;
    double listener_time = 0.0;
    Space_class* listener_space = nullptr;
    Vector3D listener_position;
    Vector3D listener_a, listener_b, listener_c;
    Vector3D listener_velocity;
    float echo_delay = 0.0f;
    float echo_level = 0.0f;
    float echo_third = 0.0f;

  protected:
    // Cache steps of a sounding device: find or make the sound, count the reference, parse
    // on the first one (null, with "Can't create sound %s" logged, when that fails).
    CSoundBuffer* Find_Or_Load_Sound(const char* name, int flags, int extra);
    // Makes the device's kind of sound (not yet in table or list).
    virtual CSoundBuffer* New_Sound(const char* key, int flags, int extra);
    // Deletes every voice of both lists and every sound; derived devices call it from their
    // destructor while their own parts still exist.
    void Delete_All();
    // Walks a list with the list cursor, calling fn on each voice; at most `limit` voices
    // (-1: no limit).
    template <class F> void Walk(Voice_List list, int limit, F fn);

  private:
    void Unlink_Sound(CSoundBuffer* sound);
    String_class directory;
    std::recursive_mutex lock;
};

// The process-wide device (null when there is none) and the owner of voices and sounds.
extern CSoundDevice* g_Sound_Device;
extern CSoundDevice* g_Sound_Owner;
