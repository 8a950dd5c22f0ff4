// Video decoders of the video player: AviDecoder decodes the video stream of an AVI file
// straight into a drawing surface in the surface's own pixel format, one frame at a time, and
// counts frames by a clock the caller advances. AviSoundDecoder also plays the file's sound
// stream, read whole into one static buffer of the sound device at Start, and takes the
// video's clock from that buffer's play position. The surface is the render device's back
// surface (a gpu::Device colour buffer); 16-bit 565 and 555 and 32-bit surfaces are served.
//
// The sound device is reached through Avi_Sound_Device (below), which the video player
// implements over the engine's sound device, so this library does not depend on the sound
// layer.
//
// Decoding goes through sys::Video_File. Decoded frames are kept top-down in the output buffer;
// Copy_Frame_To_Surface lands them at the surface's top-left corner, unscaled and clipped to
// the surface. A lock guards every decode into the output buffer and every copy out of it, so
// a copy from another thread is safe; all other calls come from the main thread.
#pragma once

#include "core/memory.h"
#include "sys/video_file.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace gpu {
class Device;
}

// One static sound buffer of the sound device holding a video's whole sound. Made by
// Avi_Sound_Device::Create_Raw_Buffer, owned (and deleted, which releases it) by the decoder.
class Avi_Sound_Buffer {
  public:
    virtual ~Avi_Sound_Buffer() = default;
    // Writes `bytes` bytes (at most the buffer's size) at the buffer's current write position,
    // wrapping at its end; false when the buffer cannot be written.
    virtual bool Fill(const uint8_t* data, uint32_t bytes) = 0;
    // Plays the buffer once from its current position (no looping); false when it cannot play.
    virtual bool Play() = 0;
    virtual void Stop() = 0;
    // Whether it still plays (a buffer that reached its end stops by itself).
    virtual bool Is_Playing() const = 0;
    // The play position, bytes from the start of the buffer.
    virtual uint32_t Play_Position() const = 0;
};

// What the sound decoder needs of the sound device.
class Avi_Sound_Device {
  public:
    virtual ~Avi_Sound_Device() = default;
    // A stopped static buffer of `size` bytes in the stream's PCM format, or null when none
    // can be made.
    virtual Avi_Sound_Buffer* Create_Raw_Buffer(uint32_t size,
                                                const sys::Sound_Stream_Info& format) = 0;
};

class AviDecoder : public Engine_Allocated {
  public:
    // Opens the file's video stream for the surface. Throws "AVI-File not found" when the file
    // has no video stream, "AVI Init failed" when the surface's format cannot be served or the
    // stream cannot be decoded.
    AviDecoder(const char* file_name, gpu::Device* target, bool loop);
    virtual ~AviDecoder();
    AviDecoder(const AviDecoder&) = delete;
    AviDecoder& operator=(const AviDecoder&) = delete;

    // Sets playing and decodes frame 0 (when there is one). True when playing starts.
    virtual bool Start();
    // Clears the playing flag.
    virtual void Stop();
    // Advances one frame: -1 when not playing or past the last frame (without the loop flag),
    // otherwise the new frame is decoded and the result is 0.
    virtual int Next_Frame();
    // Decodes frame n when playing and n lies in 0 .. frame count - 1; a failed decode keeps
    // the previous frame.
    virtual void Decode_Frame(int n);

    // Copies the last decoded frame into the target surface (nothing when its lock fails).
    void Copy_Frame_To_Surface();

    bool Playing() const { return playing; }
    int Frame() const { return frame; }
    int Frame_Count() const { return frame_count; }
    // The stream's rate divided by its scale, truncated.
    int Frames_Per_Second() const { return frames_per_second; }
    int Output_Width() const { return output_width; }
    int Output_Height() const { return output_height; }

  protected:
    bool playing = false;
    int frame = 0;
    bool loop;
    int frames_per_second = 0;
    int output_width = 0;
    int output_height = 0;
    gpu::Device* surface;
    sys::Video_File video;
    sys::Video_Output_Format output_format;
    std::vector<uint8_t> output; // one decoded frame, top-down, output_row bytes a row
    int output_row = 0;
    int frame_count = 0;
    std::mutex lock;
};

class AviSoundDecoder : public AviDecoder {
  public:
    // The video part as AviDecoder, then the sound: throws "Soundstream in AVI-File not found"
    // when the file has no sound stream, "InitSound failed for AVI-File" when the sound
    // device is missing or cannot make the buffer (the video part is destroyed first).
    AviSoundDecoder(const char* file_name, gpu::Device* target, Avi_Sound_Device* sound_device,
                    bool loop);
    ~AviSoundDecoder() override;

    // Fills the sound buffer with the whole sound, decodes frame 0, plays the sound once;
    // true when the sound plays.
    bool Start() override;
    // Waits 30 ms, stops the sound, clears playing.
    void Stop() override;
    // The frame of the sound's play position (frames whose time has passed are skipped): 0
    // when it is unchanged or was decoded; -1 when not playing, and at the end (the position
    // reached the frame count, or the sound ran out), which also stops the sound.
    int Next_Frame() override;
    // As AviDecoder's, after taking the sound's frame offset from n; negative numbers decode
    // nothing.
    void Decode_Frame(int n) override;

    uint32_t Sound_Buffer_Size() const { return sound_buffer_size; }
    const sys::Sound_Stream_Info& Sound_Format() const { return sound_format; }

  protected:
    sys::Sound_Stream_Info sound_format;
    std::unique_ptr<Avi_Sound_Buffer> sound_buffer;
    uint32_t sound_buffer_size = 0;
    int sound_frame_offset = 0;
};
