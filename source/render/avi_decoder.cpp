#include "render/avi_decoder.h"

#include "core/error.h"
#include "sys/gpu/gpu.h"
#include "sys/system.h"

#include <algorithm>
#include <cstring>

namespace {

// The output format that matches a surface, or bit count 0 when none does.
sys::Video_Output_Format Output_Format_Of(gpu::Pixel_Format format) {
    switch (format) {
    case gpu::Pixel_Format::RGB565:
        return {16, 0xF800, 0x07E0, 0x001F};
    case gpu::Pixel_Format::ARGB1555:
        return {16, 0x7C00, 0x03E0, 0x001F};
    case gpu::Pixel_Format::XRGB8888:
        return {32, 0xFF0000, 0xFF00, 0xFF};
    case gpu::Pixel_Format::ARGB4444:
        break;
    }
    return {};
}

} // namespace

AviDecoder::AviDecoder(const char* file_name, gpu::Device* target, bool loop_)
    : loop(loop_), surface(target) {
    if (!video.Open(file_name) || !video.Has_Video())
        Throw_Text("AVI-File not found");
    if (!surface)
        Throw_Text("AVI Init failed");
    output_format = Output_Format_Of(surface->Color_Format());
    const sys::Video_Stream_Info& info = video.Video_Info();
    if (!sys::Video_File::Output_Supported(output_format) || info.scale == 0)
        Throw_Text("AVI Init failed");
    frames_per_second = int(info.rate / info.scale);
    output_width = info.width;
    output_height = info.height;
    output_row = output_width * output_format.bit_count / 8;
    frame_count = info.frame_count;
    output.assign(size_t(output_row) * size_t(output_height), 0);
}

AviDecoder::~AviDecoder() = default;

bool AviDecoder::Start() {
    playing = true;
    if (frame_count > 0) {
        std::lock_guard<std::mutex> guard(lock);
        video.Read_Frame(0, output_format, output.data(), output_row);
    }
    return true;
}

void AviDecoder::Stop() {
    playing = false;
}

int AviDecoder::Next_Frame() {
    if (!playing)
        return -1;
    ++frame;
    if (frame >= frame_count) {
        if (!loop)
            return -1;
        frame = 0;
    }
    Decode_Frame(frame);
    return 0;
}

void AviDecoder::Decode_Frame(int n) {
    if (!playing || n < 0 || n >= frame_count)
        return;
    std::lock_guard<std::mutex> guard(lock);
    // Decoding into a scratch frame keeps the previous frame when it fails.
    std::vector<uint8_t> scratch(output.size());
    if (video.Read_Frame(n, output_format, scratch.data(), output_row))
        output.swap(scratch);
}

void AviDecoder::Copy_Frame_To_Surface() {
    gpu::Lock_Info info;
    if (!surface || !surface->Lock_Color(&info))
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        const int bytes = output_format.bit_count / 8;
        const int rows = std::min(output_height, info.height);
        const size_t row_bytes = size_t(std::min(output_width, info.width)) * size_t(bytes);
        for (int y = 0; y < rows; ++y)
            std::memcpy(static_cast<uint8_t*>(info.pixels) + size_t(y) * size_t(info.pitch),
                        output.data() + size_t(y) * size_t(output_row), row_bytes);
    }
    surface->Unlock_Color();
}

// ---- the decoder with sound ------------------------------------------------------------------

namespace {

// Stop waits this long before it stops the sound, so the last frame's sound is heard.
constexpr uint32_t SOUND_STOP_DELAY_MS = 30;

} // namespace

AviSoundDecoder::AviSoundDecoder(const char* file_name, gpu::Device* target,
                                 Avi_Sound_Device* sound_device, bool loop_)
    : AviDecoder(file_name, target, loop_) {
    if (!video.Has_Sound())
        Throw_Text("Soundstream in AVI-File not found");
    sound_format = video.Sound_Info();
    // The whole sound plus up to one second. A stream that counts no whole frame per second
    // has no clock to size the buffer by: a set-up failure rather than a division by zero.
    const int64_t bytes_per_second = sound_format.average_bytes_per_second;
    if (!sound_device || frames_per_second <= 0 || bytes_per_second <= 0)
        Throw_Text("InitSound failed for AVI-File");
    const int64_t size = (int64_t(frame_count / frames_per_second) + 1) * bytes_per_second;
    if (size > int64_t(UINT32_MAX))
        Throw_Text("InitSound failed for AVI-File");
    sound_buffer_size = uint32_t(size);
    sound_buffer.reset(sound_device->Create_Raw_Buffer(sound_buffer_size, sound_format));
    if (!sound_buffer)
        Throw_Text("InitSound failed for AVI-File");
}

AviSoundDecoder::~AviSoundDecoder() = default;

bool AviSoundDecoder::Start() {
    // A sound that cannot be decoded plays as silence: the buffer still clocks the video.
    std::vector<uint8_t> samples;
    if (!video.Read_Sound(samples))
        samples.clear();
    samples.resize(sound_buffer_size, sound_format.bits_per_sample == 8 ? 0x80 : 0);
    sound_buffer->Fill(samples.data(), sound_buffer_size);
    AviDecoder::Start();
    sound_frame_offset =
        sound_format.scale ? sound_format.initial_frames / int(sound_format.scale) : 0;
    return sound_buffer->Play();
}

void AviSoundDecoder::Stop() {
    sys::Sleep_Milliseconds(SOUND_STOP_DELAY_MS);
    sound_buffer->Stop();
    AviDecoder::Stop();
}

int AviSoundDecoder::Next_Frame() {
    if (!playing)
        return -1;
    // A buffer that ran out (a long stall between two game frames) has reset its position:
    // that is the end, not a new start.
    if (!sound_buffer->Is_Playing()) {
        sound_buffer->Stop();
        return -1;
    }
    const double seconds =
        double(sound_buffer->Play_Position()) / double(sound_format.average_bytes_per_second);
    const int n = int(seconds * double(frames_per_second));
    if (n == frame)
        return 0;
    if (n >= frame_count) {
        sound_buffer->Stop();
        return -1;
    }
    frame = n;
    Decode_Frame(n);
    return 0;
}

void AviSoundDecoder::Decode_Frame(int n) {
    n -= sound_frame_offset;
    if (n < 0)
        return;
    AviDecoder::Decode_Frame(n);
}
