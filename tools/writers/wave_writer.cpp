// Writer of RIFF WAVE files; the layout is in wave_writer.h.
#include "writers/wave_writer.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace writers {

namespace {

// Low byte first, whatever the host's byte order; bits above 16 are dropped. 22050 = 0x5622 goes
// out as 22 56.
void Put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

} // namespace

std::string Wave_Format_Body(const Wave_Spec& spec) {
    std::string s;
    // The bytes of one sample of all channels: 16-bit stereo gives 2 x 16 / 8 = 4, so 22050
    // samples per second make a byte rate of 88200.
    uint32_t block = uint32_t(spec.channels) * spec.bits_per_sample / 8;
    Put16(s, spec.format_tag);
    Put16(s, spec.channels);
    Put32(s, spec.samples_per_second);
    Put32(s, spec.samples_per_second * block);
    Put16(s, block);
    Put16(s, spec.bits_per_sample);
    Put16(s, 0);
    return s;
}

std::string Riff_Bytes(const std::vector<Riff_Chunk>& chunks, const char* form,
                       int64_t declared_riff_size) {
    std::string body = std::string(form, 4);
    for (const Riff_Chunk& c : chunks) {
        // An id longer than 4 characters is cut but a shorter one isn't filled up, so the caller
        // must give 4 to keep the header at 8 bytes.
        body += c.id.substr(0, 4);
        Put32(body, c.declared_size >= 0 ? uint32_t(c.declared_size) : uint32_t(c.body.size()));
        body += c.body;
        if (c.body.size() % 2)
            body += '\0';
    }
    std::string out = "RIFF";
    // body already holds the form and the pad bytes, so both count here: three 16-bit mono samples
    // from Wave_Bytes give 4 + (8 + 18) + (8 + 6) = 44.
    Put32(out, declared_riff_size >= 0 ? uint32_t(declared_riff_size) : uint32_t(body.size()));
    return out + body;
}

std::string Wave_Bytes(const Wave_Spec& spec, const std::string& samples) {
    return Riff_Bytes({{"fmt ", Wave_Format_Body(spec)}, {"data", samples}});
}

std::string Pcm16_Bytes(const std::vector<int16_t>& samples) {
    std::string s;
    s.reserve(samples.size() * 2);
    for (int16_t v : samples)
        Put16(s, uint16_t(v));
    return s;
}

bool Write_Bytes_File(const std::string& host_path, const std::string& bytes, std::string* error) {
    std::ofstream file(host_path, std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(bytes.data(), std::streamsize(bytes.size()));
        // Closing flushes the buffered bytes, so a disk error at that point still sets the
        // stream's fail state before the test below.
        file.close();
    }
    if (!file) {
        if (error)
            *error = "Can't write file '" + host_path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

bool Write_Wave_File(const std::string& host_path, uint32_t samples_per_second, int channels,
                     const std::vector<int16_t>& samples, std::string* error) {
    Wave_Spec spec;
    spec.channels = uint16_t(channels);
    spec.samples_per_second = samples_per_second;
    spec.bits_per_sample = 16;
    return Write_Bytes_File(host_path, Wave_Bytes(spec, Pcm16_Bytes(samples)), error);
}

} // namespace writers
