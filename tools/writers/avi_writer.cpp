/*
 * Builds a complete AVI file in memory and can store it through the engine's file class. Chunks
 * are opened with a zero size that is patched when they are closed, so nested chunks must be
 * closed from the inside out. Avi_Bytes writes the stream headers first, then the frames
 * interleaved with slices of the sound, and collects an index entry for each data chunk on the
 * way, which it writes out last. Avi_Pattern_Frame makes frames in the top-down layout that
 * Avi_Bytes takes as input.
 */
#include "writers/avi_writer.h"

#include "core/file.h"

#include <algorithm>
#include <cstring>

namespace writers {

namespace {

struct Out {
    std::vector<uint8_t> bytes;

    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            U8(uint8_t(v >> (8 * i)));
    }
    void Tag(const char* four) { bytes.insert(bytes.end(), four, four + 4); }
    void Raw(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
    // Starts a chunk (tag + size placeholder); returns the size field's offset.
    size_t Begin(const char* tag) {
        Tag(tag);
        size_t at = bytes.size();
        U32(0);
        return at;
    }
    // The kind tag comes after the size field, so it counts as part of the list's data.
    size_t Begin_List(const char* tag, const char* kind) {
        size_t at = Begin(tag);
        Tag(kind);
        return at;
    }
    // Ends the chunk whose size field is at `at`, padding the data to an even length.
    void End(size_t at) {
        size_t size = bytes.size() - at - 4;
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(size >> (8 * i));
        if (size & 1)
            U8(0);
    }
};

struct Index_Entry {
    char id[4];
    uint32_t offset;
    uint32_t size;
};

} // namespace

std::vector<uint8_t> Avi_Bytes(const Avi_Video& video, const Avi_Sound* sound) {
    // Rounds the row up to a multiple of 4 bytes, as DIB rows require: a width of 5 gives 15 bytes
    // of pixels and a row of 16.
    const uint32_t row = uint32_t(video.width * 3 + 3) & ~3u;
    const uint32_t frame_bytes = row * uint32_t(video.height);
    const uint32_t frames = uint32_t(video.frames.size());
    // Bytes of one sample for all channels together: 2 channels of 16 bits give 4. It is 0 without
    // sound, and the next line tests it before dividing.
    const uint32_t block = sound ? uint32_t(sound->channels * sound->bits_per_sample / 8) : 0;
    const uint32_t sample_frames = sound && block ? uint32_t(sound->samples.size()) / block : 0;

    Out o;
    size_t riff = o.Begin_List("RIFF", "AVI ");
    size_t hdrl = o.Begin_List("LIST", "hdrl");
    size_t avih = o.Begin("avih");
    // Microseconds per frame; the 64-bit constant keeps the product from overflowing 32 bits. Rate
    // 10 and scale 1 give 100000, and a rate of 0 writes 0 instead of dividing.
    o.U32(video.rate ? uint32_t(1000000ull * video.scale / video.rate) : 0);
    o.U32(frame_bytes * (video.scale ? video.rate / video.scale : 0));
    o.U32(0);
    o.U32(0x10);
    o.U32(frames);
    o.U32(0);
    o.U32(sound ? 2 : 1);
    o.U32(frame_bytes);
    o.U32(uint32_t(video.width));
    o.U32(uint32_t(video.height));
    for (int i = 0; i < 4; ++i)
        o.U32(0);
    o.End(avih);

    // The position of a stream list sets the stream number, so video is stream 0 and sound is
    // stream 1. The chunk ids "00db" and "01wb" below depend on this order.
    size_t strl = o.Begin_List("LIST", "strl");
    size_t strh = o.Begin("strh");
    o.Tag("vids");
    o.Tag("DIB ");
    o.U32(0);
    o.U16(0);
    o.U16(0);
    o.U32(0);
    o.U32(video.scale);
    o.U32(video.rate);
    o.U32(0);
    o.U32(frames);
    o.U32(frame_bytes);
    o.U32(0xffffffffu);
    o.U32(0);
    o.U16(0);
    o.U16(0);
    o.U16(uint16_t(video.width));
    o.U16(uint16_t(video.height));
    o.End(strh);
    size_t strf = o.Begin("strf");
    o.U32(40);
    o.U32(uint32_t(video.width));
    o.U32(uint32_t(video.height));
    o.U16(1);
    o.U16(24);
    o.U32(0);
    o.U32(frame_bytes);
    for (int i = 0; i < 4; ++i)
        o.U32(0);
    o.End(strf);
    o.End(strl);

    if (sound) {
        size_t sstrl = o.Begin_List("LIST", "strl");
        size_t sstrh = o.Begin("strh");
        o.Tag("auds");
        o.U32(0);
        o.U32(0);
        o.U16(0);
        o.U16(0);
        o.U32(0);
        // Scale and rate are both in bytes here, so rate / scale gives the samples per second, and
        // the length is counted in sample frames.
        o.U32(block);
        o.U32(block * uint32_t(sound->samples_per_second));
        o.U32(0);
        o.U32(sample_frames);
        o.U32(block * uint32_t(sound->samples_per_second));
        o.U32(0xffffffffu);
        o.U32(block);
        for (int i = 0; i < 4; ++i)
            o.U16(0);
        o.End(sstrh);
        size_t sstrf = o.Begin("strf");
        o.U16(1);
        o.U16(uint16_t(sound->channels));
        o.U32(uint32_t(sound->samples_per_second));
        o.U32(block * uint32_t(sound->samples_per_second));
        o.U16(uint16_t(block));
        o.U16(uint16_t(sound->bits_per_sample));
        o.U16(0);
        o.End(sstrf);
        o.End(sstrl);
    }
    o.End(hdrl);

    std::vector<Index_Entry> index;
    size_t movi = o.Begin_List("LIST", "movi");
    // movi is the offset of the size field, so 4 more reaches the tag. The first frame chunk
    // therefore gets index offset 4.
    const size_t movi_start = movi + 4; // offsets count from the "movi" tag
    // Sound samples per video frame, rounded up so the chunks cover the whole sound.
    uint32_t sound_pos = 0;
    // For 22050 samples per second at 12 frames per second this is 1838 instead of 1837.5. It is 0
    // when the rate is 0, and the first frame then carries the whole sound.
    const uint32_t per_frame_samples =
        sound && video.rate
            ? uint32_t((uint64_t(sound->samples_per_second) * video.scale + video.rate - 1) /
                       video.rate)
            : 0;
    std::vector<uint8_t> bottom_up(frame_bytes);
    for (uint32_t n = 0; n < frames; ++n) {
        const std::vector<uint8_t>& f = video.frames[n];
        // The buffer is reused, so it is cleared to keep the previous frame's rows out of a frame
        // with too little data and to leave the row padding zero.
        std::fill(bottom_up.begin(), bottom_up.end(), 0);
        for (int y = 0; y < video.height; ++y) {
            size_t src = size_t(y) * size_t(video.width) * 3;
            // Turns the picture over: input row 0 goes to the last row of the stored frame.
            size_t dst = size_t(video.height - 1 - y) * row;
            size_t n_bytes = size_t(video.width) * 3;
            // A row that is not completely present in the frame's data is skipped and stays black.
            if (src + n_bytes <= f.size())
                std::memcpy(bottom_up.data() + dst, f.data() + src, n_bytes);
        }
        // The offset has to be taken before Begin, because the index points at the chunk's tag and
        // not at its data.
        Index_Entry e{{'0', '0', 'd', 'b'}, uint32_t(o.bytes.size() - movi_start), frame_bytes};
        size_t c = o.Begin("00db");
        o.Raw(bottom_up.data(), bottom_up.size());
        o.End(c);
        index.push_back(e);
        if (sound && sound_pos < sample_frames) {
            // The last slice is cut to what is left. Once the sound is used up, later frames get
            // no sound chunk.
            uint32_t count = std::min(per_frame_samples ? per_frame_samples : sample_frames,
                                      sample_frames - sound_pos);
            Index_Entry s{
                {'0', '1', 'w', 'b'}, uint32_t(o.bytes.size() - movi_start), count * block};
            size_t sc = o.Begin("01wb");
            o.Raw(sound->samples.data() + size_t(sound_pos) * block, size_t(count) * block);
            o.End(sc);
            index.push_back(s);
            sound_pos += count;
        }
    }
    // Sound that outlasts the video, or that has no video frames at all, goes into one final chunk
    // so that nothing is lost.
    if (sound && sound_pos < sample_frames) {
        Index_Entry s{{'0', '1', 'w', 'b'},
                      uint32_t(o.bytes.size() - movi_start),
                      (sample_frames - sound_pos) * block};
        size_t sc = o.Begin("01wb");
        o.Raw(sound->samples.data() + size_t(sound_pos) * block,
              size_t(sample_frames - sound_pos) * block);
        o.End(sc);
        index.push_back(s);
    }
    o.End(movi);

    size_t idx1 = o.Begin("idx1");
    for (const Index_Entry& e : index) {
        o.Raw(reinterpret_cast<const uint8_t*>(e.id), 4);
        o.U32(0x10);
        o.U32(e.offset);
        o.U32(e.size);
    }
    o.End(idx1);
    o.End(riff);
    return o.bytes;
}

// The bytes are completed before the file is opened, because sizes near the start are known only
// at the end.
void Write_Avi(const char* engine_name, const Avi_Video& video, const Avi_Sound* sound) {
    std::vector<uint8_t> bytes = Avi_Bytes(video, sound);
    FileClass file(engine_name, FILE_CREATE | FILE_THROW);
    file.Write(bytes.data(), int(bytes.size()));
    file.Close();
}

std::vector<uint8_t> Avi_Pattern_Frame(int width, int height, int n) {
    std::vector<uint8_t> f(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &f[(size_t(y) * size_t(width) + size_t(x)) * 3];
            // The multiplication binds before the mask, so the blue and green values repeat every
            // 32 frames: frame 32 looks like frame 0.
            p[0] = uint8_t(n * 8 & 255);
            p[1] = uint8_t(255 - (n * 8 & 255));
            // With 3 rows the red values are 0, 127 and 255. A single row gets 0, which avoids
            // dividing by zero.
            p[2] = uint8_t(height > 1 ? y * 255 / (height - 1) : 0);
        }
    return f;
}

} // namespace writers
