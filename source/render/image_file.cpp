// Reader of BMP and TGA pictures (little-endian).
//
// BMP: a 14-byte file header and a 40-byte information header, then (8 bits) a 256-entry
// palette, then the rows at the data offset, bottom row first.
//   offset  size  field
//   0       2     "BM"
//   2       4     file size (not read)
//   6       4     reserved, must be 0
//   10      4     data offset
//   14      4     information header size, must be 40
//   18      4     width (1 .. IMAGE_MAX_SIDE)
//   22      4     height (1 .. IMAGE_MAX_SIDE; top-down files are refused)
//   26      2     planes, must be 1
//   28      2     bits per pixel: 24 or 8
//   30      4     compression, must be 0
//   54      1024  (8 bits) palette: B, G, R, unused per entry
//   24 bits: rows of (3w + 3) & ~3 bytes, pixels B, G, R; 8 bits: rows of (w + 3) & ~3 bytes.
//
// TGA: an 18-byte header, the image ID, then the pixels, bottom row first.
//   0  1  image ID length      1  1  colour-map type, must be 0
//   2  1  image type: 2 uncompressed, 10 run-length
//   12 2  width                14 2  height (both 1 .. IMAGE_MAX_SIDE)
//   16 1  bits per pixel: 24 (B, G, R) or 32 (B, G, R, A)
//   17 1  image descriptor: exactly 0 or 8 (bottom-left origin)
//   Run-length packets: a byte n, count = (n & 127) + 1; bit 7 set: one pixel repeated count
//   times, else count literal pixels. Packets run on across rows and must end exactly at the
//   last pixel; a file too short to hold enough packets for the image is refused unread.
// 24-bit pixels are opaque (alpha 0xFF).
#include "render/image_file.h"

#include "core/error.h"
#include "core/memory.h"
#include "sys/data_path.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* TEXT_CANNOT_OPEN = "\nCannot open bitmap file %s!\n";
constexpr const char* TEXT_BAD_BMP = "File %s have not supported BMP format!\n";
constexpr const char* TEXT_BAD_TGA = "File %s have not supported TARGA format!\n";
constexpr const char* TEXT_NO_MEMORY = "Can'not allocate memory for bitmap %s\n";
// Files larger than this are refused without being read.
constexpr long MAX_FILE_BYTES = 1L << 30;

uint32_t U16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t U32(const uint8_t* p) {
    return U16(p) | U16(p + 2) << 16;
}

[[noreturn]] void Fail(const char* format, const std::string& path) {
    Throw_Format(format, path.c_str());
}

// The whole file; false when it cannot be opened or read.
bool Read_Whole_File(const std::string& path, std::vector<uint8_t>& bytes, bool* too_big) {
    *too_big = false;
    std::string host;
    if (!sys::Resolve_Data_Path(path.c_str(), host))
        return false;
    FILE* f = std::fopen(host.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    if (size > MAX_FILE_BYTES) {
        *too_big = true;
        std::fclose(f);
        return true;
    }
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = size == 0 || std::fread(bytes.data(), 1, size_t(size), f) == size_t(size);
    }
    std::fclose(f);
    return ok;
}

void Allocate(Image& image, int w, int h, const std::string& path) {
    try {
        image.pixels = static_cast<uint32_t*>(Memory_New(sizeof(uint32_t) * size_t(w) * h));
        image.pixels16 = static_cast<uint16_t*>(Memory_New(sizeof(uint16_t) * size_t(w) * h));
    } catch (const Engine_Error&) {
        image.Free();
        Fail(TEXT_NO_MEMORY, path);
    }
    image.width = w;
    image.height = h;
}

void Read_Bmp(Image& image, const std::vector<uint8_t>& b, const std::string& path) {
    if (b.size() < 54)
        Fail(TEXT_BAD_BMP, path);
    const uint8_t* p = b.data();
    int32_t w = int32_t(U32(p + 18)), h = int32_t(U32(p + 22));
    int bits = int(U16(p + 28));
    if (U16(p) != 0x4D42 || U32(p + 6) != 0 || U32(p + 14) != 40 || U16(p + 26) != 1 ||
        (bits != 24 && bits != 8) || U32(p + 30) != 0)
        Fail(TEXT_BAD_BMP, path);
    if (w < 1 || h < 1 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE)
        Fail(TEXT_BAD_BMP, path);
    uint64_t data = U32(p + 10);
    uint64_t stride =
        bits == 24 ? (uint64_t(3) * w + 3) & ~uint64_t(3) : (uint64_t(w) + 3) & ~uint64_t(3);
    if (data + stride * uint64_t(h) > b.size() || (bits == 8 && b.size() < 54 + 1024))
        Fail(TEXT_BAD_BMP, path);
    Allocate(image, w, h, path);
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = p + data + stride * uint64_t(row);
        uint32_t* dst = image.pixels + size_t(h - 1 - row) * w;
        for (int x = 0; x < w; ++x) {
            const uint8_t* c = bits == 24 ? src + 3 * x : p + 54 + 4 * size_t(src[x]);
            dst[x] = 0xFF000000u | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
        }
    }
}

void Read_Tga(Image& image, const std::vector<uint8_t>& b, const std::string& path) {
    if (b.size() < 18)
        Fail(TEXT_BAD_TGA, path);
    const uint8_t* p = b.data();
    std::memcpy(image.tga_header, p, 18);
    int type = p[2], bits = p[16], descriptor = p[17];
    int w = int(U16(p + 12)), h = int(U16(p + 14));
    if (p[1] != 0 || (type != 2 && type != 10) || (bits != 24 && bits != 32) ||
        (descriptor != 0 && descriptor != 8))
        Fail(TEXT_BAD_TGA, path);
    if (w < 1 || h < 1 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE)
        Fail(TEXT_BAD_TGA, path);
    const int bpp = bits / 8;
    size_t at = 18 + size_t(p[0]);
    const size_t total = size_t(w) * h;
    if (at > b.size())
        Fail(TEXT_BAD_TGA, path);
    // Refused before anything is allocated when the bytes after the header cannot fill the
    // image: raw data needs bpp bytes a pixel; a run-length packet of 1 + bpp bytes or more
    // gives at most 128 pixels.
    const size_t left = b.size() - at;
    if (type == 2 ? left < total * bpp : left / (1 + size_t(bpp)) < (total + 127) / 128)
        Fail(TEXT_BAD_TGA, path);
    Allocate(image, w, h, path);
    auto pixel = [&](const uint8_t* c) {
        uint32_t a = bpp == 4 ? c[3] : 0xFFu;
        return a << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
    };
    // File pixel i (bottom row first) goes to image row h - 1 - i / w.
    auto store = [&](size_t i, uint32_t value) {
        image.pixels[(size_t(h) - 1 - i / w) * w + i % w] = value;
    };
    if (type == 2) {
        for (size_t i = 0; i < total; ++i)
            store(i, pixel(p + at + i * bpp));
        return;
    }
    size_t i = 0;
    while (i < total) {
        if (at >= b.size()) {
            image.Free();
            Fail(TEXT_BAD_TGA, path);
        }
        int n = p[at++];
        size_t count = size_t(n & 127) + 1;
        size_t need = n & 128 ? size_t(bpp) : count * bpp;
        if (count > total - i || b.size() - at < need) {
            image.Free();
            Fail(TEXT_BAD_TGA, path);
        }
        if (n & 128) {
            uint32_t value = pixel(p + at);
            for (size_t k = 0; k < count; ++k)
                store(i++, value);
        } else {
            for (size_t k = 0; k < count; ++k)
                store(i++, pixel(p + at + k * bpp));
        }
        at += need;
    }
}

} // namespace

uint16_t Image_Pixel16(uint32_t argb) {
    if ((argb >> 24) == 0)
        return 0;
    uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    return v ? v : 1;
}

void Image::Free() {
    Memory_Delete(pixels);
    Memory_Delete(pixels16);
    pixels = nullptr;
    pixels16 = nullptr;
    width = height = 0;
}

void Load_Image(Image& image, const char* name) {
    image.Free();
    std::string path = name ? name : "";
    if (path.size() + 1 > size_t(IMAGE_PATH_BUFFER))
        Fail(TEXT_CANNOT_OPEN, path);
    // The extension: after the last '.' that is not followed by '\'.
    size_t dot = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '.' && (i + 1 >= path.size() || path[i + 1] != '\\'))
            dot = i;
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    bool tga = extension == "tga" || extension == "TGA";
    if (!tga) {
        size_t first = path.find('.');
        path = path.substr(0, first) + ".bmp";
        if (path.size() + 1 > size_t(IMAGE_PATH_BUFFER))
            Fail(TEXT_CANNOT_OPEN, path);
    }
    std::vector<uint8_t> bytes;
    bool too_big = false;
    if (!Read_Whole_File(path, bytes, &too_big))
        Fail(TEXT_CANNOT_OPEN, path);
    if (too_big)
        Fail(tga ? TEXT_BAD_TGA : TEXT_BAD_BMP, path);
    if (tga)
        Read_Tga(image, bytes, path);
    else
        Read_Bmp(image, bytes, path);
    const size_t total = size_t(image.width) * image.height;
    for (size_t i = 0; i < total; ++i)
        image.pixels16[i] = Image_Pixel16(image.pixels[i]);
}
