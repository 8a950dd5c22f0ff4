// The engine's software mixer: secondary sample buffers (static or streamed through a ring)
// mixed into one interleaved 16-bit output.
//
// A Mix_Buffer holds PCM samples (8-bit unsigned or 16-bit signed little-endian, 1 or 2
// channels) and the controls of one playing: volume in hundredths of a decibel (-10000 silent
// .. 0 full), pan in hundredths of a decibel (-10000 left only .. 0 centre .. 10000 right only:
// the far side is attenuated by |pan|), and frequency in Hz (100 .. 100000, the rate at which
// the buffer's frames are consumed). A buffer plays once and stops at its end, or loops; a ring
// buffer of a streamed sound is simply a looping buffer whose owner rewrites the part behind
// the play cursor.
//
// Cursors are byte offsets into the buffer. The play cursor is the next frame the mixer will
// consume; the write cursor equals it: the mixer reads samples only while it mixes, under the
// mixer's lock, so every byte except the frames being consumed right now may be rewritten.
// Lock/Unlock give direct access to the bytes and do not take the mixer's lock; callers write
// only the part that is not ahead of the play cursor of a playing buffer (the ring refill does
// exactly that). The sample storage never moves while the buffer lives.
//
// Threading: every control operation and Mix take the mixer's lock (a std::mutex), so the game
// thread and the audio thread (the SDL callback, audio_out.h) may call them concurrently.
// Buffers are created and released by one thread (the game's main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sys::audio {

constexpr int VOLUME_SILENT = -10000;
constexpr int VOLUME_FULL = 0;
constexpr int PAN_LEFT = -10000;
constexpr int PAN_RIGHT = 10000;
constexpr int FREQUENCY_MIN = 100;
constexpr int FREQUENCY_MAX = 100000;

// Results of the mixer's operations; Result_Text gives their texts.
enum Audio_Result : int {
    AUDIO_OK = 0,
    AUDIO_INVALID_PARAM = 1,  // a value outside its range, a null buffer
    AUDIO_BAD_FORMAT = 2,     // a format the mixer cannot play
    AUDIO_OUT_OF_MEMORY = 3,  // the buffer could not be allocated
    AUDIO_NOT_DUPLICABLE = 4, // duplication refused (see Mixer::Set_Duplicate_Limit)
    AUDIO_NO_DEVICE = 5,      // no output device could be opened
};
const char* Result_Text(int result);

struct Pcm_Format {
    int samples_per_second = 22050;
    int channels = 1;         // 1 or 2
    int bits_per_sample = 16; // 8 (unsigned) or 16 (signed)
    int Frame_Bytes() const { return channels * bits_per_sample / 8; }
    bool Valid() const;
};

class Mixer;

class Mix_Buffer {
  public:
    uint32_t Size() const { return size; }
    const Pcm_Format& Format() const { return format; }
    bool Is_Static() const { return is_static; }
    // True when this buffer shares its samples with another (made by Mixer::Duplicate_Buffer).
    bool Is_Duplicate() const { return duplicate; }

    // Direct access to bytes [offset, offset + bytes), wrapping at the end of the buffer: the
    // first run goes to (p1, n1), the wrapped rest to (p2, n2) (null, 0 when nothing wraps).
    // bytes larger than the buffer is an error.
    int Lock(uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2,
             uint32_t* n2);
    int Unlock() { return AUDIO_OK; }

    int Play(bool looping);
    int Stop();
    bool Is_Playing() const;
    bool Is_Looping() const;
    int Get_Current_Position(uint32_t* play, uint32_t* write) const;
    // Byte offset, rounded down to a whole frame; beyond the end is an error.
    int Set_Current_Position(uint32_t play);
    int Set_Volume(int hundredths_db);
    int Set_Pan(int hundredths_db);
    int Set_Frequency(int hz);
    int Volume() const;
    int Pan() const;
    int Frequency() const;

  private:
    friend class Mixer;
    Mix_Buffer(Mixer* mixer, const Pcm_Format& format, uint32_t size, bool is_static);
    void Update_Gains(); // under the lock

    Mixer* mixer;
    Pcm_Format format;
    uint32_t size;
    uint32_t frame_count;
    bool is_static;
    bool duplicate = false;
    std::shared_ptr<uint8_t[]> samples;
    // Mixer state, guarded by the mixer's lock.
    bool playing = false;
    bool looping = false;
    uint64_t position = 0; // frames, 32.32 fixed point
    int volume = VOLUME_FULL;
    int pan = 0;
    int frequency;
    float gain_left = 1.0f, gain_right = 1.0f;
};

class Mixer {
  public:
    // output_rate in Hz; the output is stereo.
    explicit Mixer(int output_rate);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int Output_Rate() const { return output_rate; }

    // A new stopped buffer of size bytes (a whole number of frames, at least one frame), zero
    // samples (0x80 for 8-bit), frequency the format's rate, full volume, centred.
    int Create_Buffer(const Pcm_Format& format, uint32_t size, bool is_static, Mix_Buffer** out);
    // A new stopped buffer that shares source's samples, with its own cursor and controls.
    // Refused (AUDIO_NOT_DUPLICABLE) while the number of live duplicates reached the limit.
    int Duplicate_Buffer(Mix_Buffer* source, Mix_Buffer** out);
    // Stops and destroys a buffer of this mixer; null is ignored.
    void Release_Buffer(Mix_Buffer* buffer);
    // Most duplicates alive at once (default: no limit, -1). Models output devices that cannot
    // duplicate; the game then copies the samples.
    void Set_Duplicate_Limit(int limit);

    // Mixes `frames` stereo frames of every playing buffer into out (interleaved left, right,
    // clamped to 16 bits) and advances their play cursors.
    void Mix(int16_t* out, int frames);

    int Buffer_Count() const;
    int Playing_Count() const;
    std::mutex& Lock() const { return lock; }

  private:
    friend class Mix_Buffer;
    void Mix_One(Mix_Buffer& b, float* acc, int frames);

    int output_rate;
    int duplicate_limit = -1;
    int duplicates = 0;
    mutable std::mutex lock;
    std::vector<Mix_Buffer*> buffers; // owned
    std::vector<float> accumulator;
};

// Hundredths of a decibel to an amplitude factor (VOLUME_SILENT and below give 0).
float Attenuation_To_Amplitude(int hundredths_db);

} // namespace sys::audio
