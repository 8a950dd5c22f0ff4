// Reader of RIFF WAVE files; the layout read is described in sound_buffer.h.
#include "platform/sound_buffer.h"

#include "core/file.h"
#include "platform/sound_device.h"
#include "platform/sound_voice.h"

#include <cmath>
#include <cstring>

CSoundBuffer::CSoundBuffer(CSoundDevice* device_, const char* name_, int flags_, int extra_)
    : name(name_), flags(flags_), extra(extra_), device(device_) {}

CSoundBuffer::~CSoundBuffer() {
    CSoundBuffer::Release_Voices();
}

void CSoundBuffer::Release_Voices() {
    if (!device)
        return;
    std::lock_guard<std::recursive_mutex> g(device->Lock());
    for (Voice_List list : {VOICE_LIST_PLAYING, VOICE_LIST_WAITING}) {
        CSoundVoice* v = device->First_Voice(list);
        while (v) {
            CSoundVoice* next = v->next;
            if (v->sound == this) {
                delete v;
                // The deletion may have taken other voices with it (an echo handed over to
                // the list): start again from the head.
                next = device->First_Voice(list);
            }
            v = next;
        }
    }
}

String_class CSoundBuffer::File_Name() const {
    return String_class::Concat(device ? device->Directory() : String_class(), name);
}

namespace {

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// A chunk header found at a file position.
struct Chunk {
    char id[5] = {0, 0, 0, 0, 0};
    uint32_t size = 0;
    int64_t body = 0; // file position of the body
};

// Reads the chunk header at `at`; false at the end of the region or on a short read.
bool Read_Chunk(FileClass& file, int64_t at, int64_t end, Chunk& chunk) {
    if (at + 8 > end || !file.Seek(int(at)))
        return false;
    uint8_t h[8];
    if (!file.Read(h, 8))
        return false;
    std::memcpy(chunk.id, h, 4);
    chunk.size = U32(h + 4);
    chunk.body = at + 8;
    return true;
}

// Searches the chunks from `at` to `end` for the id; a chunk whose body runs past `end` ends
// the search (the structure is damaged).
bool Find_Chunk(FileClass& file, int64_t at, int64_t end, const char* id, Chunk& found,
                std::string& reason) {
    Chunk c;
    while (Read_Chunk(file, at, end, c)) {
        if (c.body + int64_t(c.size) > end) {
            reason = std::string("chunk '") + c.id + "' of " + std::to_string(c.size) +
                     " bytes runs past the end of the file";
            return false;
        }
        if (std::memcmp(c.id, id, 4) == 0) {
            found = c;
            return true;
        }
        at = c.body + int64_t(c.size) + (c.size & 1);
    }
    reason = std::string("no '") + id + "' chunk";
    return false;
}

} // namespace

int CSoundBuffer::Parse_Wave() {
    parse_error.clear();
    String_class file_name = File_Name();
    FileClass file(file_name.Text(), FILE_READ);
    if (!file.Is_Open()) {
        parse_error = "cannot open the file";
        return WAVE_CANNOT_OPEN;
    }
    const int64_t file_end = file.Size();
    // The RIFF chunk of form "WAVE" among the top-level chunks.
    int64_t at = 0;
    int64_t riff_end = 0;
    bool found_riff = false;
    Chunk c;
    while (Read_Chunk(file, at, file_end, c)) {
        uint8_t form[4];
        if (std::memcmp(c.id, "RIFF", 4) == 0 && c.size >= 4 && file.Read(form, 4) &&
            std::memcmp(form, "WAVE", 4) == 0) {
            // A RIFF size beyond the file is taken up to the file's end.
            riff_end = std::min<int64_t>(c.body + int64_t(c.size), file_end);
            found_riff = true;
            break;
        }
        at = c.body + int64_t(c.size) + (c.size & 1);
    }
    if (!found_riff) {
        parse_error = "not a RIFF WAVE file";
        return WAVE_CHUNKS_NOT_FOUND;
    }
    Chunk fmt;
    if (!Find_Chunk(file, c.body + 4, riff_end, "fmt ", fmt, parse_error))
        return WAVE_CHUNKS_NOT_FOUND;
    // The record is the 20 bytes from the start of the body, read on past a shorter chunk
    // (the bytes of what follows it) but never past the file's end (those stay 0).
    uint8_t raw[20] = {};
    if (fmt.size < 16 || !file.Seek(int(fmt.body)) ||
        !file.Read(raw, int(std::min<int64_t>(file_end - fmt.body, 20)))) {
        parse_error = "the format chunk holds " + std::to_string(fmt.size) + " bytes, not 16";
        return WAVE_FORMAT_READ_FAILED;
    }
    format.format_tag = U16(raw);
    format.channels = U16(raw + 2);
    format.samples_per_second = U32(raw + 4);
    format.average_bytes_per_second = U32(raw + 8);
    format.block_align = U16(raw + 12);
    format.bits_per_sample = U16(raw + 14);
    std::memcpy(format.extra, raw + 16, 4);
    Chunk data;
    if (!Find_Chunk(file, fmt.body + int64_t(fmt.size) + (fmt.size & 1), riff_end, "data", data,
                    parse_error))
        return WAVE_CHUNKS_NOT_FOUND;
    data_size = data.size;
    data_offset = uint32_t(data.body);
    file.Close();

    // What the mixer plays; refused here so that no voice ever meets a sound it cannot play.
    // Checked before the frame size is worked out, which only a valid format keeps in range.
    if (format.format_tag != 1 || (format.channels != 1 && format.channels != 2) ||
        (format.bits_per_sample != 8 && format.bits_per_sample != 16) ||
        format.samples_per_second < 100 || format.samples_per_second > 100000) {
        parse_error = "unsupported sample format (tag " + std::to_string(format.format_tag) + ", " +
                      std::to_string(format.channels) + " channels, " +
                      std::to_string(format.bits_per_sample) + " bits, " +
                      std::to_string(format.samples_per_second) + " Hz)";
        return WAVE_UNSUPPORTED_FORMAT;
    }
    frame_bytes = int(format.bits_per_sample) * int(format.channels) / 8;
    alignment_mask = int(~0u << frame_bytes);
    if (data_size < uint32_t(frame_bytes)) {
        parse_error = "the data chunk holds no whole sample frame";
        return WAVE_UNSUPPORTED_FORMAT;
    }
    // A trailing part frame is not played.
    data_size -= data_size % uint32_t(frame_bytes);
    return WAVE_OK;
}

void CSoundBuffer::Read_Wave_Data(void* destination, uint32_t offset, uint32_t count) {
    String_class file_name = File_Name();
    FileClass file(file_name.Text(), FILE_READ);
    if (!file.Is_Open())
        Sound_Fatal_Error("Can't open sound file '%s'", name.Text());
    int64_t target = int64_t(data_offset) + int64_t(offset);
    if (target > 0x7FFFFFFF || !file.Seek(int(target)) || file.Tell() != target)
        Sound_Fatal_Error("Can't seek sound file '%s'", name.Text());
    // Reading past the data chunk is as wrong as reading past the file.
    if (uint64_t(offset) + count > data_size || !file.Read(destination, int(count)))
        Sound_Fatal_Error("Can't read sound file '%s'", name.Text());
}

double CSoundBuffer::Bytes_To_Seconds(uint32_t bytes) const {
    double rate = double(format.samples_per_second) * double(frame_bytes);
    return rate > 0 ? double(bytes) / rate : 0.0;
}

uint32_t CSoundBuffer::Seconds_To_Bytes(double seconds) const {
    double bytes = std::trunc(double(frame_bytes) * double(format.samples_per_second) * seconds);
    if (!(bytes > 0))
        return 0;
    if (bytes > 4294967295.0)
        bytes = 4294967295.0;
    return uint32_t(bytes) & uint32_t(alignment_mask);
}
