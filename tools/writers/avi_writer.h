// Writer of small uncompressed AVI files: one video stream of 24-bit bottom-up DIB frames
// (handler "DIB ") and, optionally, one PCM sound stream, with an "idx1" index. Used by the
// tests of the video reader and the video player, and by the demo data.
//
// Layout written (all little-endian; sizes of RIFF chunks exclude their 8-byte header):
//   "RIFF" size "AVI "
//     "LIST" size "hdrl"
//       "avih" 56: usec per frame, max bytes/s, padding 0, flags (0x10 has index),
//                  total frames, initial frames 0, streams, suggested buffer, width, height,
//                  4 reserved
//       "LIST" size "strl"  (video)
//         "strh" 56: "vids" "DIB " flags 0 priority 0 language 0 initial frames 0 scale rate
//                    start 0 length(frames) suggested buffer quality -1 sample size 0,
//                    frame rect 4 x int16
//         "strf" 40: BITMAPINFOHEADER (size 40, width, height (> 0: bottom-up), planes 1,
//                    bit count 24, compression 0, image size, 0, 0, 0, 0)
//       "LIST" size "strl"  (sound, when present)
//         "strh" 56: "auds" handler 0 ... scale = block align, rate = avg bytes/s,
//                    length = sample frames, sample size = block align
//         "strf" 18: WAVEFORMATEX (tag 1, channels, rate, avg bytes/s, block align, bits, 0)
//     "LIST" size "movi": per frame "00db" chunk (rows padded to 4 bytes), the sound as
//                          "01wb" chunks of one frame's worth of samples each
//     "idx1" 16 per chunk: id, flags (0x10 key frame), offset from "movi", size
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct Avi_Video {
    int width = 0;
    int height = 0;
    uint32_t rate = 10; // frames per second = rate / scale
    uint32_t scale = 1;
    // Each frame: width * height pixels, top-down, 3 bytes each in the order B, G, R.
    std::vector<std::vector<uint8_t>> frames;
};

struct Avi_Sound {
    int channels = 1;
    int samples_per_second = 22050;
    int bits_per_sample = 16;
    // Interleaved PCM samples in the format above.
    std::vector<uint8_t> samples;
};

// The bytes of an AVI file with the video and, when sound is not null, the sound stream.
std::vector<uint8_t> Avi_Bytes(const Avi_Video& video, const Avi_Sound* sound);

// Writes the file to an engine name under the data root; throws the file's error text when
// it cannot be written.
void Write_Avi(const char* engine_name, const Avi_Video& video, const Avi_Sound* sound);

// A test pattern frame: every pixel of frame n has B = n * 8 & 255, G = 255 - (n * 8 & 255),
// R = the row * 255 / (height - 1), so a reader can tell the frame number and the row order.
std::vector<uint8_t> Avi_Pattern_Frame(int width, int height, int n);

} // namespace writers
