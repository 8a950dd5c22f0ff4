// Video files: the video stream (frame N as pixels in a surface's format) and the sound stream
// (all of it as PCM) of an AVI-style file, decoded through FFmpeg. The video player's decoders
// are its only users.
//
// Frames come out top-down in the output format the caller names by bit count and channel masks
// (as a drawing surface describes itself): 16 bits 565 (0xF800/0x07E0/0x001F) or 555
// (0x7C00/0x03E0/0x001F), 24 bits (bytes B, G, R) or 32 bits (0xFF0000/0xFF00/0xFF, bytes B, G, R,
// X). Other formats are refused.
//
// Main thread only; the object owns its demuxer and decoders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sys {

struct Video_Stream_Info {
    int width = 0;
    int height = 0;
    // The stream's rate and scale: frames per second = rate / scale.
    uint32_t rate = 0;
    uint32_t scale = 1;
    // Frames in the stream.
    int frame_count = 0;
    // The stream's handler code (four characters, little-endian), 0 when unknown.
    uint32_t handler = 0;
};

struct Sound_Stream_Info {
    int channels = 0;
    int samples_per_second = 0;
    int bits_per_sample = 0; // 8 or 16 (the PCM that Read_Sound gives)
    int block_align = 0;     // bytes of one sample frame
    int average_bytes_per_second = 0;
    uint32_t rate = 0; // the stream's rate and scale
    uint32_t scale = 1;
    // Frames of the sound stream to skip before the video's frame 0 (its initial frames
    // divided by its scale); files carry none through this reader, so 0.
    int initial_frames = 0;
};

struct Video_Output_Format {
    int bit_count = 0;
    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
};

class Video_File {
  public:
    Video_File();
    ~Video_File();
    Video_File(const Video_File&) = delete;
    Video_File& operator=(const Video_File&) = delete;

    // Opens an engine file name (resolved under the data root). False, with a reason in
    // Error(), when the name is refused, the file cannot be read or holds no stream at all.
    bool Open(const char* engine_name);
    void Close();
    const std::string& Error() const { return error; }

    bool Has_Video() const;
    bool Has_Sound() const;
    const Video_Stream_Info& Video_Info() const { return video_info; }
    const Sound_Stream_Info& Sound_Info() const { return sound_info; }

    // Whether the format is one Read_Frame can produce.
    static bool Output_Supported(const Video_Output_Format& format);

    // Decodes frame n (0 .. frame_count - 1) into `out`, whose rows are `pitch` bytes apart
    // (at least width * bytes per pixel), top row first. False when there is no such frame, the
    // format is not supported or decoding fails; `out` is then untouched. Reading the frames in
    // order decodes each once; any other order seeks.
    bool Read_Frame(int n, const Video_Output_Format& format, uint8_t* out, int pitch);

    // The whole sound stream as PCM in Sound_Info()'s format (float and other sample formats
    // are converted to 16-bit). False when there is no sound stream or it cannot be decoded.
    bool Read_Sound(std::vector<uint8_t>& out);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    Video_Stream_Info video_info;
    Sound_Stream_Info sound_info;
    std::string error;
};

} // namespace sys
