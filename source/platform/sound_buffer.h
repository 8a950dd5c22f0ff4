// CSoundBuffer: one loaded sound, the format and place of the samples of a RIFF WAVE file under
// the sound directory, shared by every voice that plays it. The device (sound_device.h) creates
// and caches sounds by name and counts their references; the samples are read from the file
// only when a backend needs them (Read_Wave_Data).
//
// RIFF WAVE file, as read here (all numbers little-endian):
//   "RIFF"  u32 size of what follows (the chunks end at the smaller of it and the file's end)
//   "WAVE"
//   chunks: 4-byte id, u32 body size, body, a pad byte after an odd-sized body.
//     "fmt ": u16 format tag (1 = PCM), u16 channels, u32 samples per second,
//             u32 average bytes per second, u16 block alignment, u16 bits per sample,
//             then (optional) u16 extra size and what follows. The 20 bytes from the start
//             of the body are kept, whatever the chunk's size: after a 16- or 18-byte chunk
//             they run on into the pad byte and the next chunk's header.
//     "data": the samples, frames of channels interleaved; 8-bit unsigned or 16-bit signed.
//   "fmt " is searched among the chunks after "WAVE"; "data" is searched only after the end of
//   "fmt " (a "data" chunk before the format is not found). Other chunks are skipped.
// Accepted: PCM (tag 1), 1 or 2 channels, 8 or 16 bits, 100 .. 100000 samples per second, a
// non-empty "data" chunk that lies wholly inside the file. Everything else is refused with a
// code and a reason text.
#pragma once

#include "core/memory.h"
#include "core/string_class.h"

#include <cstdint>
#include <string>

class CSoundDevice;

// Parse_Wave results.
enum : int {
    WAVE_OK = 0,
    WAVE_CANNOT_OPEN = 1,
    WAVE_FORMAT_READ_FAILED = 2,
    WAVE_POSITION_FAILED = 3,
    WAVE_UNSUPPORTED_FORMAT = 4,
    WAVE_CHUNKS_NOT_FOUND = 5,
};

// The 20 bytes from the start of the "fmt " body (bytes past the file's end are 0).
struct Wave_Format {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t samples_per_second = 0;
    uint32_t average_bytes_per_second = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;
    uint8_t extra[4] = {0, 0, 0, 0};
};

// Sound flags.
constexpr int SOUND_LOAD_NOW = 2;

class CSoundBuffer : public Engine_Allocated {
  public:
    // name: the lower-cased name; the file is the device's sound directory + name.
    CSoundBuffer(CSoundDevice* device, const char* name, int flags, int extra);
    virtual ~CSoundBuffer();
    CSoundBuffer(const CSoundBuffer&) = delete;
    CSoundBuffer& operator=(const CSoundBuffer&) = delete;

    // Deletes every voice of the device, playing or waiting, that plays this sound.
    virtual void Release_Voices();
    // Reads the file's chunk structure; 0 or a WAVE_* code (Parse_Error_Text says why).
    virtual int Parse_Wave();
    // Reads count bytes of the samples from offset into destination. Fatal (Sound_Fatal_Error)
    // when the file cannot be opened, the position reached differs, or fewer bytes are read.
    virtual void Read_Wave_Data(void* destination, uint32_t offset, uint32_t count);
    virtual double Bytes_To_Seconds(uint32_t bytes) const;
    virtual uint32_t Seconds_To_Bytes(double seconds) const;

    // The engine name of the file (directory + name).
    String_class File_Name() const;
    double Length_Seconds() const { return Bytes_To_Seconds(data_size); }
    const std::string& Parse_Error_Text() const { return parse_error; }

    Wave_Format format;
    uint32_t data_size = 0;
    uint32_t data_offset = 0;
    // Bytes per frame and the mask that rounds positions (-1 << frame bytes); worked out
    // only for a format Parse_Wave accepts (0 and -1 otherwise).
    int frame_bytes = 0;
    int alignment_mask = -1;
    CSoundBuffer* previous = nullptr;
    CSoundBuffer* next = nullptr;
    String_class name;
    int flags;
    int extra;
    int references = 0;

  protected:
    CSoundDevice* device;
    std::string parse_error;
};
