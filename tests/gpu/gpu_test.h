// Helpers of the drawing-device tests: images read back from a device, a minimal TGA reader and
// writer for the committed golden images, golden comparison, and small drawing helpers.
//
// Golden images live in tests/gpu/golden/<name>.tga. A test compares what it drew with its
// golden pixel for pixel; any difference fails and the drawn image is written next to the test
// temporary directory for a look. Run the tests with UPDATE_GOLDEN=1 in the environment to write
// the goldens instead of comparing (then look at every changed one before committing it).
//
// TGA layout read and written here (little-endian, uncompressed true-colour only):
//   offset 0   u8   id length (bytes of image id after the header, skipped)
//          1   u8   colour-map type, must be 0
//          2   u8   image type, must be 2 (uncompressed true colour)
//          3   5 bytes colour-map origin, length and entry size, ignored (no map)
//          8   u16  x origin, u16 y origin (ignored)
//          12  u16  width, u16 height (1..4096 each)
//          16  u8   bits per pixel, 24 (blue, green, red) or 32 (blue, green, red, alpha)
//          17  u8   descriptor: bit 5 set = rows top to bottom, else bottom to top; bit 4
//                   (right to left) is refused; alpha bits ignored
//          18  id bytes, then width x height pixels, row by row
#pragma once

#include "sys/gpu/gpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace gpu_test {

// An RGB image, pixels 0x00RRGGBB, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline std::vector<uint8_t> Encode_Tga(const Image& image) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = uint8_t(image.width & 0xFF);
    out[13] = uint8_t(image.width >> 8);
    out[14] = uint8_t(image.height & 0xFF);
    out[15] = uint8_t(image.height >> 8);
    out[16] = 24;
    out[17] = 0x20;
    for (uint32_t p : image.pixels) {
        out.push_back(uint8_t(p & 0xFF));
        out.push_back(uint8_t((p >> 8) & 0xFF));
        out.push_back(uint8_t((p >> 16) & 0xFF));
    }
    return out;
}

// False with a message for anything but a well-formed image of the layout above.
inline bool Decode_Tga(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
    auto fail = [&](const char* text) {
        *error = text;
        return false;
    };
    if (bytes.size() < 18)
        return fail("TGA file shorter than its header");
    auto u16 = [&](size_t at) { return int(bytes[at]) | int(bytes[at + 1]) << 8; };
    const size_t id_length = bytes[0];
    if (bytes[1] != 0)
        return fail("TGA colour maps are not supported");
    if (bytes[2] != 2)
        return fail("TGA image type is not uncompressed true colour");
    const int width = u16(12), height = u16(14), bpp = bytes[16], descriptor = bytes[17];
    if (width < 1 || height < 1 || width > 4096 || height > 4096)
        return fail("TGA image size out of range");
    if (bpp != 24 && bpp != 32)
        return fail("TGA bits per pixel not 24 or 32");
    if (descriptor & 0x10)
        return fail("TGA right-to-left rows are not supported");
    const size_t bytes_per_pixel = size_t(bpp / 8);
    const size_t need = 18 + id_length + size_t(width) * size_t(height) * bytes_per_pixel;
    if (bytes.size() < need)
        return fail("TGA pixel data truncated");
    image->width = width;
    image->height = height;
    image->pixels.assign(size_t(width) * size_t(height), 0);
    const bool top_down = (descriptor & 0x20) != 0;
    size_t at = 18 + id_length;
    for (int row = 0; row < height; ++row) {
        const int y = top_down ? row : height - 1 - row;
        for (int x = 0; x < width; ++x, at += bytes_per_pixel)
            image->pixels[size_t(y) * size_t(width) + size_t(x)] =
                uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16;
    }
    return true;
}

inline std::vector<uint8_t> Read_File(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

inline void Write_File(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The colour buffer as 0x00RRGGBB; 565 channels widened by bit replication (so the mapping is
// one to one and the comparison exact).
inline Image Read_Color(gpu::Device& device) {
    gpu::Lock_Info lock;
    Image image;
    if (!device.Lock_Color(&lock)) {
        ADD_FAILURE() << "colour buffer cannot be locked";
        return image;
    }
    image.width = lock.width;
    image.height = lock.height;
    image.pixels.resize(size_t(lock.width) * size_t(lock.height));
    for (int y = 0; y < lock.height; ++y) {
        const uint8_t* row =
            static_cast<const uint8_t*>(lock.pixels) + size_t(y) * size_t(lock.pitch);
        for (int x = 0; x < lock.width; ++x) {
            uint32_t c;
            if (device.Color_Format() == gpu::Pixel_Format::RGB565) {
                uint16_t p;
                std::memcpy(&p, row + 2 * x, 2);
                const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
                c = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
            } else {
                std::memcpy(&c, row + 4 * x, 4);
                c &= 0xFFFFFF;
            }
            image.pixels[size_t(y) * size_t(lock.width) + size_t(x)] = c;
        }
    }
    device.Unlock_Color();
    return image;
}

inline std::filesystem::path Golden_Dir() {
    return std::filesystem::path(__FILE__).parent_path() / "golden";
}

inline bool Updating_Goldens() {
    const char* v = std::getenv("UPDATE_GOLDEN");
    return v && std::strcmp(v, "1") == 0;
}

// Compares `image` with golden `name` (UPDATE_GOLDEN=1: writes it).
inline void Expect_Golden(const Image& image, const std::string& name) {
    const auto path = Golden_Dir() / (name + ".tga");
    if (Updating_Goldens()) {
        std::filesystem::create_directories(Golden_Dir());
        Write_File(path, Encode_Tga(image));
        return;
    }
    Image golden;
    std::string error;
    ASSERT_TRUE(Decode_Tga(Read_File(path), &golden, &error)) << path << ": " << error;
    ASSERT_EQ(golden.width, image.width) << name;
    ASSERT_EQ(golden.height, image.height) << name;
    int differences = 0, first = -1;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        if (image.pixels[i] != golden.pixels[i]) {
            if (first < 0)
                first = int(i);
            ++differences;
        }
    }
    if (differences) {
        const auto actual = std::filesystem::path(::testing::TempDir()) / (name + ".actual.tga");
        Write_File(actual, Encode_Tga(image));
        ADD_FAILURE() << name << ": " << differences << " pixels differ, first at ("
                      << first % image.width << ", " << first / image.width << "): drawn 0x"
                      << std::hex << image.pixels[size_t(first)] << ", golden 0x"
                      << golden.pixels[size_t(first)] << std::dec << "; drawn image in " << actual;
    }
}

// ---- drawing helpers ---------------------------------------------------------------------

inline gpu::Vertex_TL1 V(float x, float y, float z, uint32_t diffuse, float u = 0.0f,
                         float v = 0.0f, float rhw = 1.0f, uint32_t specular = 0) {
    return gpu::Vertex_TL1{x, y, z, rhw, diffuse, specular, u, v};
}

// A fan of four vertices (a quadrilateral in order).
inline void Quad(gpu::Device& device, const gpu::Vertex_TL1& a, const gpu::Vertex_TL1& b,
                 const gpu::Vertex_TL1& c, const gpu::Vertex_TL1& d) {
    const gpu::Vertex_TL1 v[4] = {a, b, c, d};
    device.Draw(gpu::Primitive::Triangle_Fan, gpu::Vertex_Format::TL1, v, 4);
}

// An axis-aligned rectangle with one colour and the texture range u0..u1, v0..v1.
inline void Rect(gpu::Device& device, float x0, float y0, float x1, float y1, float z,
                 uint32_t diffuse, float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f,
                 float v1 = 1.0f) {
    Quad(device, V(x0, y0, z, diffuse, u0, v0), V(x1, y0, z, diffuse, u1, v0),
         V(x1, y1, z, diffuse, u1, v1), V(x0, y1, z, diffuse, u0, v1));
}

// A texture whose texels come from `texel(level, x, y)`.
inline gpu::Texture* Make_Texture(gpu::Device& device, gpu::Pixel_Format format, int width,
                                  int height, int levels,
                                  const std::function<uint16_t(int, int, int)>& texel) {
    gpu::Texture* t = device.Create_Texture(format, width, height, levels);
    if (!t) {
        ADD_FAILURE() << "texture not made";
        return nullptr;
    }
    for (int l = 0; l < levels; ++l) {
        gpu::Lock_Info lock;
        if (!device.Lock_Texture(t, l, &lock)) {
            ADD_FAILURE() << "texture level not locked";
            return t;
        }
        for (int y = 0; y < lock.height; ++y)
            for (int x = 0; x < lock.width; ++x) {
                const uint16_t v = texel(l, x, y);
                std::memcpy(static_cast<uint8_t*>(lock.pixels) + size_t(y) * size_t(lock.pitch) +
                                2 * size_t(x),
                            &v, 2);
            }
        device.Unlock_Texture(t, l);
    }
    return t;
}

inline uint16_t Pack_565(int r, int g, int b) {
    return uint16_t(r << 11 | g << 5 | b);
}
inline uint16_t Pack_1555(int a, int r, int g, int b) {
    return uint16_t(a << 15 | r << 10 | g << 5 | b);
}
inline uint16_t Pack_4444(int a, int r, int g, int b) {
    return uint16_t(a << 12 | r << 8 | g << 4 | b);
}

// Drawing threads of the test devices: GPU_TEST_THREADS in the environment (CTest runs the
// device, golden and raster tests again with 4), else 1.
inline int Test_Threads() {
    const char* v = std::getenv("GPU_TEST_THREADS");
    return v && *v ? std::atoi(v) : 1;
}

// A device for a test: 64 x 64 unless told otherwise, colour cleared to black, depth to 1.
inline std::unique_ptr<gpu::Device>
Make_Device(gpu::Pixel_Format color = gpu::Pixel_Format::XRGB8888,
            gpu::Depth_Format depth = gpu::Depth_Format::D16, int width = 64, int height = 64) {
    gpu::Device_Config config;
    config.width = width;
    config.height = height;
    config.color_format = color;
    config.depth_format = depth;
    config.threads = Test_Threads();
    auto device = gpu::Create_Software_Device(config);
    device->Clear(gpu::CLEAR_COLOR | gpu::CLEAR_DEPTH, 0, 1.0f);
    return device;
}

// The state for flat, untextured, opaque drawing without depth: colour = diffuse.
inline gpu::Render_State Flat_State() {
    gpu::Render_State s;
    s.depth_test = false;
    s.depth_write = false;
    s.color_op = gpu::Texture_Op::Select_Arg2;
    s.alpha_op = gpu::Texture_Op::Select_Arg2;
    s.dither = false;
    return s;
}

} // namespace gpu_test
