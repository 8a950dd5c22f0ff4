// Writer of RIFF WAVE sound files as the sound device reads them (platform/sound_wave.h):
//   "RIFF", u32 size of what follows, "WAVE", then chunks: 4-byte id, u32 body size, body,
//   one pad byte after an odd-sized body. The "fmt " body: u16 format tag (1 PCM), u16
//   channels, u32 samples per second, u32 average bytes per second, u16 block alignment,
//   u16 bits per sample, u16 extra size (written as 0). The "data" body: the samples (8-bit
//   unsigned or 16-bit signed little-endian, channels interleaved).
// Besides the well-formed file, the chunk builder writes damaged and odd files for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct Wave_Spec {
    uint16_t format_tag = 1;
    uint16_t channels = 1;
    uint32_t samples_per_second = 22050;
    uint16_t bits_per_sample = 16;
};

// The 18-byte "fmt " body of a Wave_Spec (block alignment and byte rate computed from it).
std::string Wave_Format_Body(const Wave_Spec& spec);

struct Riff_Chunk {
    std::string id; // 4 characters
    std::string body;
    // The size written in the chunk header; -1 writes the body's real size.
    int64_t declared_size = -1;
};

// "RIFF" + size + form + the chunks. declared_riff_size -1 writes the real size.
std::string Riff_Bytes(const std::vector<Riff_Chunk>& chunks, const char* form = "WAVE",
                       int64_t declared_riff_size = -1);

// A well-formed file: "fmt " then "data".
std::string Wave_Bytes(const Wave_Spec& spec, const std::string& samples);
// 16-bit samples as little-endian bytes.
std::string Pcm16_Bytes(const std::vector<int16_t>& samples);

// Writes bytes to a host path. False (with a reason in error) when it cannot be written.
bool Write_Bytes_File(const std::string& host_path, const std::string& bytes,
                      std::string* error = nullptr);
// Writes a 16-bit PCM file of interleaved samples.
bool Write_Wave_File(const std::string& host_path, uint32_t samples_per_second, int channels,
                     const std::vector<int16_t>& samples, std::string* error = nullptr);

} // namespace writers
