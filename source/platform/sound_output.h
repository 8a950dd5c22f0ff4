// CDirectSoundDevice: the sounding device. Each sound's samples sit in a static buffer of the
// mixer (sys/audio/audio_mixer.h); every playing voice gets a buffer of its own (the sound's
// shared buffer, a duplicate of it, or a copy when duplication is refused); streamed voices
// play a ring buffer of stream_buffer_size bytes refilled from the file; each voice's gain,
// pan and pitch become mixer volume, pan and frequency through a 257-entry attenuation table.
//
// The device plays into an Audio_Output (sys/audio/audio_out.h): given at construction (tests
// and offline rendering pass a memory output), or opened by Init on the system's default
// device through SDL. When no output device can be opened, Init logs the reason and the device
// stays silent: Create_Sound gives null, so the game runs on without sound.
#pragma once

#include "platform/sound_buffer.h"
#include "platform/sound_device.h"
#include "platform/sound_voice.h"

#include <memory>

namespace sys::audio {
class Audio_Output;
class Mix_Buffer;
struct Pcm_Format;
} // namespace sys::audio

constexpr int SOUND_TABLE_SIZE = 257;
// Output rate of the device opened by Init.
constexpr int SOUND_OUTPUT_RATE = 44100;

// The attenuation table: entry 0 is -10000, entry i is trunc(1000 x log10(i / 256)).
const int16_t* Sound_Attenuation_Table();
// table[clamp(index, 0, 256)].
int Sound_Attenuation(long index);

class CDirectSound_Sound : public CSoundBuffer {
  public:
    CDirectSound_Sound(CSoundDevice* device, const char* name, int flags, int extra);
    ~CDirectSound_Sound() override;
    // Deletes the sound's voices and releases the shared buffer.
    void Release_Voices() override;

    int duplicates = 0;
    int users = 0;
    sys::audio::Mix_Buffer* shared_buffer = nullptr;
    uint32_t shared_size = 0;
};

class CDirectSound_Voice : public CSoundVoice {
  public:
    CDirectSound_Voice(CSoundDevice* device, CSoundBuffer* sound, uint32_t flags, int priority,
                       float radius);
    ~CDirectSound_Voice() override;

    void Update() override;
    void Play() override;
    void Stop() override;
    void Release_Buffer() override;
    void Set_Param(int kind, float value) override;
    float Get_Param(int kind) override;
    void Change_Sound(CSoundBuffer* sound, double time) override;

    sys::audio::Mix_Buffer* buffer = nullptr;
    uint32_t allocated_size = 0;
    double restart_time = -1000000.0;
    uint32_t read_position = 0;
    uint32_t write_position = 0;
    // Whether the voice counts among its sound's users / plays a duplicate.
    bool counted_user = false;
    bool plays_duplicate = false;
    // End of a stream: bytes of real samples still ahead of the play cursor when the
    // end-of-stream mark was set, and the play cursor then.
    int64_t stream_bytes_left = 0;
    uint32_t stream_last_play = 0;

    static constexpr double NO_RESTART = -1000000.0;
    bool Restart_Pending() const { return restart_time != NO_RESTART; }

  private:
    CDirectSound_Sound* Sound() const { return static_cast<CDirectSound_Sound*>(sound); }
    void Start_Buffer(); // plays the buffer, looping for looping and streamed voices
    void Set_Position_Seconds(double seconds);
};

class CDirectSoundDevice : public CSoundDevice {
  public:
    // window: the main window (unused by the mixer; kept for the interface). output: where to
    // play (null: Init opens the default device). The output is not owned.
    CDirectSoundDevice(const char* directory, int voice_limit, int memory_figure, void* window,
                       sys::audio::Audio_Output* output = nullptr);
    ~CDirectSoundDevice() override;

    void Init() override;
    CSoundBuffer* Create_Sound(const char* name, int flags, int extra) override;
    CSoundVoice* Create_Voice(CSoundBuffer* sound, uint32_t flags, int priority,
                              float radius) override;
    // A buffer of the given size and format for a video's sound; counted in buffer bytes.
    void Create_Raw_Buffer(uint32_t size, const sys::audio::Pcm_Format& format,
                           sys::audio::Mix_Buffer** out, bool is_static);
    void Release_Raw_Buffer(sys::audio::Mix_Buffer* buffer, uint32_t size);

    void Apply_Output(CDirectSound_Voice* voice);
    void Fill_Buffer(CSoundBuffer* sound, sys::audio::Mix_Buffer* buffer, uint32_t size);
    void Refill_Stream(CDirectSound_Voice* voice);
    // Makes (static) the shared buffer of a sound when it has none.
    void Ensure_Shared_Buffer(CDirectSound_Sound* sound);

    sys::audio::Audio_Output* Output() const { return output; }
    // True when Init found no output device (the device then makes no sound).
    bool Is_Silent() const { return silent; }
    // Buffer creation of a sound's format; fatal on failure.
    sys::audio::Mix_Buffer* New_Buffer(CSoundBuffer* sound, uint32_t size, bool is_static);

  protected:
    CSoundBuffer* New_Sound(const char* key, int flags, int extra) override;

  private:
    void* window;
    sys::audio::Audio_Output* output;
    std::unique_ptr<sys::audio::Audio_Output> owned_output;
    bool silent = false;
};

// Fatal unless result is 0: "<what>: <result text>".
void Sound_Check(int result, const char* what);
