// Video decoders of the video player: AviDecoder decodes the video stream of an AVI file
// straight into a drawing surface in the surface's own pixel format, one frame at a time, and
// counts frames by a clock the caller advances. The surface is the render device's back
// surface (a gpu::Device colour buffer); 16-bit 565 and 555 and 32-bit surfaces are served.
//
// Decoding goes through sys::Video_File. Decoded frames are kept top-down in the output buffer;
// Copy_Frame_To_Surface lands them at the surface's top-left corner, unscaled and clipped to
// the surface. A lock guards every decode into the output buffer and every copy out of it, so
// a copy from another thread is safe; all other calls come from the main thread.
#pragma once

#include "core/memory.h"
#include "sys/video_file.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace gpu {
class Device;
}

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
