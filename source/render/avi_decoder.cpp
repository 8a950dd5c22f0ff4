#include "render/avi_decoder.h"

#include "core/error.h"
#include "sys/gpu/gpu.h"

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
