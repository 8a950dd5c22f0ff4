/*
 * Mixes the playing sample buffers into one interleaved stereo 16-bit stream. The mixer owns the
 * buffers and hands out raw pointers; control calls change a buffer's cursor, flags or gains under
 * the mixer's mutex, and the next Mix picks the changes up. Mix clears a float accumulator, lets
 * Mix_One add each playing buffer to it and converts the sum to 16 bits at the end. The mutex is
 * not recursive, so a thread that holds it through Mixer::Lock must not call a control method.
 */
#include "sys/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace sys::audio {

const char* Result_Text(int result) {
    switch (result) {
    case AUDIO_OK:
        return "No error";
    case AUDIO_INVALID_PARAM:
        return "Invalid parameter";
    case AUDIO_BAD_FORMAT:
        return "Unsupported sample format";
    case AUDIO_OUT_OF_MEMORY:
        return "Out of memory";
    case AUDIO_NOT_DUPLICABLE:
        return "Buffer cannot be duplicated";
    case AUDIO_NO_DEVICE:
        return "No sound output device";
    default:
        return "Unknown sound error";
    }
}

bool Pcm_Format::Valid() const {
    return (channels == 1 || channels == 2) && (bits_per_sample == 8 || bits_per_sample == 16) &&
           samples_per_second >= FREQUENCY_MIN && samples_per_second <= FREQUENCY_MAX;
}

float Attenuation_To_Amplitude(int hundredths_db) {
    if (hundredths_db <= VOLUME_SILENT)
        return 0.0f;
    if (hundredths_db >= 0)
        return 1.0f;
    // Amplitude falls tenfold per 20 dB, which is 2000 hundredths: -2000 gives 0.1 and -600 about
    // 0.5.
    return float(std::pow(10.0, double(hundredths_db) / 2000.0));
}

// ---------------------------------------------------------------------------------------------
// Mix_Buffer

Mix_Buffer::Mix_Buffer(Mixer* mixer_, const Pcm_Format& format_, uint32_t size_, bool static_)
    : mixer(mixer_), format(format_), size(size_),
      frame_count(size_ / uint32_t(format_.Frame_Bytes())), is_static(static_),
      frequency(format_.samples_per_second) {}

// Both gains depend on volume and pan, so either setter recomputes them here and the mixing loop
// only multiplies. Pan lowers the far side and leaves the near one alone: with volume 0 and pan
// 2000 the left gain is 0.1 and the right stays 1.
void Mix_Buffer::Update_Gains() {
    float v = Attenuation_To_Amplitude(volume);
    gain_left = v * (pan > 0 ? Attenuation_To_Amplitude(-pan) : 1.0f);
    gain_right = v * (pan < 0 ? Attenuation_To_Amplitude(pan) : 1.0f);
}

int Mix_Buffer::Lock(uint32_t offset, uint32_t bytes, uint8_t** p1, uint32_t* n1, uint8_t** p2,
                     uint32_t* n2) {
    if (!p1 || !n1 || bytes > size || offset >= size)
        return AUDIO_INVALID_PARAM;
    // With size 100, offset 80 and bytes 50, the first run is the 20 bytes from 80 to the end and
    // the rest is 30 bytes from the start.
    uint32_t first = std::min(bytes, size - offset);
    *p1 = samples.get() + offset;
    *n1 = first;
    uint8_t* second = first < bytes ? samples.get() : nullptr;
    uint32_t rest = bytes - first;
    if (p2)
        *p2 = second;
    if (n2)
        *n2 = rest;
    // A range that wraps cannot be handed over without p2, so it fails, although p1 and n1 are
    // already set by then. A null n2 is accepted.
    if (rest && !p2)
        return AUDIO_INVALID_PARAM;
    return AUDIO_OK;
}

// Leaves the cursor alone: a stopped buffer resumes where it was, and one that ran to its end
// starts over because Mix_One has reset its position to 0.
int Mix_Buffer::Play(bool loop) {
    std::lock_guard<std::mutex> g(mixer->lock);
    playing = true;
    looping = loop;
    return AUDIO_OK;
}

int Mix_Buffer::Stop() {
    std::lock_guard<std::mutex> g(mixer->lock);
    playing = false;
    return AUDIO_OK;
}

bool Mix_Buffer::Is_Playing() const {
    std::lock_guard<std::mutex> g(mixer->lock);
    return playing;
}

bool Mix_Buffer::Is_Looping() const {
    std::lock_guard<std::mutex> g(mixer->lock);
    return looping;
}

int Mix_Buffer::Get_Current_Position(uint32_t* play, uint32_t* write) const {
    std::lock_guard<std::mutex> g(mixer->lock);
    uint32_t p = uint32_t(position >> 32) * uint32_t(format.Frame_Bytes());
    // A one-shot buffer whose last frame fell on the end of a mix rests at its end until the next
    // one; that is reported as 0, so the offset is below size.
    if (p >= size)
        p = 0;
    if (play)
        *play = p;
    if (write)
        *write = p;
    return AUDIO_OK;
}

int Mix_Buffer::Set_Current_Position(uint32_t play) {
    if (play >= size)
        return AUDIO_INVALID_PARAM;
    std::lock_guard<std::mutex> g(mixer->lock);
    // The division drops a partial frame and the shift clears the fraction: with 4-byte frames,
    // offset 7 becomes frame 1 and reads back as 4.
    position = uint64_t(play / uint32_t(format.Frame_Bytes())) << 32;
    return AUDIO_OK;
}

int Mix_Buffer::Set_Volume(int v) {
    if (v < VOLUME_SILENT || v > VOLUME_FULL)
        return AUDIO_INVALID_PARAM;
    std::lock_guard<std::mutex> g(mixer->lock);
    volume = v;
    Update_Gains();
    return AUDIO_OK;
}

int Mix_Buffer::Set_Pan(int p) {
    if (p < PAN_LEFT || p > PAN_RIGHT)
        return AUDIO_INVALID_PARAM;
    std::lock_guard<std::mutex> g(mixer->lock);
    pan = p;
    Update_Gains();
    return AUDIO_OK;
}

int Mix_Buffer::Set_Frequency(int hz) {
    if (hz < FREQUENCY_MIN || hz > FREQUENCY_MAX)
        return AUDIO_INVALID_PARAM;
    std::lock_guard<std::mutex> g(mixer->lock);
    frequency = hz;
    return AUDIO_OK;
}

int Mix_Buffer::Volume() const {
    std::lock_guard<std::mutex> g(mixer->lock);
    return volume;
}
int Mix_Buffer::Pan() const {
    std::lock_guard<std::mutex> g(mixer->lock);
    return pan;
}
int Mix_Buffer::Frequency() const {
    std::lock_guard<std::mutex> g(mixer->lock);
    return frequency;
}

// ---------------------------------------------------------------------------------------------
// Mixer

Mixer::Mixer(int rate) : output_rate(rate > 0 ? rate : 44100) {}

// Takes no lock, so mixing must have ended before this runs. Pointers to buffers not yet released
// become invalid.
Mixer::~Mixer() {
    for (Mix_Buffer* b : buffers)
        delete b;
}

int Mixer::Create_Buffer(const Pcm_Format& format, uint32_t size, bool is_static,
                         Mix_Buffer** out) {
    if (!out)
        return AUDIO_INVALID_PARAM;
    *out = nullptr;
    if (!format.Valid())
        return AUDIO_BAD_FORMAT;
    if (size < uint32_t(format.Frame_Bytes()) || size % uint32_t(format.Frame_Bytes()) != 0)
        return AUDIO_INVALID_PARAM;
    auto* b = new (std::nothrow) Mix_Buffer(this, format, size, is_static);
    if (!b)
        return AUDIO_OUT_OF_MEMORY;
    b->samples.reset(new (std::nothrow) uint8_t[size]);
    if (!b->samples) {
        delete b;
        return AUDIO_OUT_OF_MEMORY;
    }
    // Unsigned 8-bit samples are centred on 0x80, so zero bytes there would be full negative swing
    // instead of silence.
    std::memset(b->samples.get(), format.bits_per_sample == 8 ? 0x80 : 0, size);
    // The allocation and fill are done before the lock is taken, so they do not hold up a running
    // Mix; the buffer becomes visible to it only by the push below.
    std::lock_guard<std::mutex> g(lock);
    buffers.push_back(b);
    *out = b;
    return AUDIO_OK;
}

int Mixer::Duplicate_Buffer(Mix_Buffer* source, Mix_Buffer** out) {
    if (!out || !source)
        return AUDIO_INVALID_PARAM;
    *out = nullptr;
    std::lock_guard<std::mutex> g(lock);
    // The check and the increment below share one lock, so the count cannot change between them. A
    // limit of 0 refuses every duplicate and a negative one disables the check.
    if (duplicate_limit >= 0 && duplicates >= duplicate_limit)
        return AUDIO_NOT_DUPLICABLE;
    auto* b = new (std::nothrow) Mix_Buffer(this, source->format, source->size, source->is_static);
    if (!b)
        return AUDIO_OUT_OF_MEMORY;
    // Shared ownership lets source and duplicate be released in either order. Volume, pan and
    // frequency are not copied: the duplicate starts from the defaults and the format's rate.
    b->samples = source->samples;
    b->duplicate = true;
    ++duplicates;
    buffers.push_back(b);
    *out = b;
    return AUDIO_OK;
}

void Mixer::Release_Buffer(Mix_Buffer* buffer) {
    if (!buffer)
        return;
    std::lock_guard<std::mutex> g(lock);
    // The pointer is looked up before it is dereferenced, so one that is not in the list is
    // ignored. Holding the lock keeps Mix from using the buffer while it is deleted.
    auto it = std::find(buffers.begin(), buffers.end(), buffer);
    if (it == buffers.end())
        return;
    buffers.erase(it);
    if (buffer->duplicate)
        --duplicates;
    delete buffer;
}

void Mixer::Set_Duplicate_Limit(int limit) {
    std::lock_guard<std::mutex> g(lock);
    duplicate_limit = limit;
}

int Mixer::Buffer_Count() const {
    std::lock_guard<std::mutex> g(lock);
    return int(buffers.size());
}

int Mixer::Playing_Count() const {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (const Mix_Buffer* b : buffers)
        n += b->playing ? 1 : 0;
    return n;
}

namespace {

// Scales a sample to -1 up to just under 1. For 8 bits, 0 gives -1 and 128 gives 0; for 16 bits,
// the low byte comes first, so bytes 00 80 form -32768 and give -1.
inline float Sample_At(const uint8_t* frame, int bits, int channel) {
    if (bits == 8)
        return (float(frame[channel]) - 128.0f) * (1.0f / 128.0f);
    const uint8_t* p = frame + channel * 2;
    return float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * (1.0f / 32768.0f);
}

} // namespace

// Linear interpolation between neighbouring frames; the neighbour of the last frame is the
// first one for a looping buffer and the last frame itself otherwise.
void Mixer::Mix_One(Mix_Buffer& b, float* acc, int frames) {
    if (b.frame_count == 0)
        return;
    // Source frames per output frame in 32.32 fixed point, rounded to nearest by the added half
    // divisor: 22050 Hz into 44100 Hz gives 0.5, or 0x80000000.
    const uint64_t step = ((uint64_t(uint32_t(b.frequency)) << 32) + uint64_t(output_rate) / 2) /
                          uint64_t(output_rate);
    const uint64_t end = uint64_t(b.frame_count) << 32;
    const int fb = b.format.Frame_Bytes();
    const int bits = b.format.bits_per_sample;
    const bool stereo = b.format.channels == 2;
    const uint8_t* data = b.samples.get();
    const float gl = b.gain_left, gr = b.gain_right;
    uint64_t pos = b.position;
    // The cursor can stand at the end after a one-shot run; if the buffer has since been set
    // looping it wraps, otherwise the loop below stops it on its first pass.
    if (pos >= end)
        pos = b.looping ? pos % end : end;
    for (int i = 0; i < frames; ++i) {
        if (pos >= end) {
            if (!b.looping) {
                // The end is noticed only when another output frame is wanted, so a buffer that
                // ends exactly with a mix still counts as playing until the next one. The
                // remaining accumulator frames keep what other buffers added.
                b.playing = false;
                pos = 0;
                break;
            }
            // One step may be longer than the whole buffer (frequency over output rate
            // above the frame count): wrap by whole buffer lengths.
            pos %= end;
        }
        uint32_t index = uint32_t(pos >> 32);
        // The low 32 bits are the fraction between two frames: 0x40000000 gives 0.25, a quarter of
        // the way from f0 to f1.
        float t = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
        uint32_t next = index + 1;
        if (next >= b.frame_count)
            next = b.looping ? 0 : index;
        const uint8_t* f0 = data + size_t(index) * size_t(fb);
        const uint8_t* f1 = data + size_t(next) * size_t(fb);
        float l0 = Sample_At(f0, bits, 0), l1 = Sample_At(f1, bits, 0);
        float left = l0 + (l1 - l0) * t;
        float right = left;
        if (stereo) {
            float r0 = Sample_At(f0, bits, 1), r1 = Sample_At(f1, bits, 1);
            right = r0 + (r1 - r0) * t;
        }
        acc[2 * i] += left * gl;
        acc[2 * i + 1] += right * gr;
        pos += step;
    }
    // A looping cursor rests inside the buffer, so its position reads true between mixes.
    if (b.looping && pos >= end)
        pos %= end;
    b.position = pos;
}

void Mixer::Mix(int16_t* out, int frames) {
    if (frames <= 0)
        return;
    std::lock_guard<std::mutex> g(lock);
    // Grows to the largest request and is never shrunk, so repeated mixes of one size allocate
    // once.
    if (accumulator.size() < size_t(frames) * 2)
        accumulator.resize(size_t(frames) * 2);
    float* acc = accumulator.data();
    std::fill(acc, acc + size_t(frames) * 2, 0.0f);
    for (Mix_Buffer* b : buffers)
        if (b->playing)
            Mix_One(*b, acc, frames);
    for (int i = 0; i < frames * 2; ++i) {
        float v = acc[i] * 32768.0f;
        // Clamping follows the summing, so buffers may exceed full scale together: 0.75 plus 0.75
        // gives 49152, cut to 32767. It must precede the cast, which cannot hold such values.
        v = std::clamp(v, -32768.0f, 32767.0f);
        out[i] = int16_t(std::lrintf(v));
    }
}

} // namespace sys::audio
