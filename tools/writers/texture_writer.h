// Writers of the picture formats the renderer reads: ".mt" texture files with their mip
// levels (render/texture_file.cpp), BMP (24 and 8 bits) and TGA (24/32 bits, uncompressed or
// run-length) pictures (render/image_file.cpp). Every writer returns the file's bytes; tests
// and tools store them where they need them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

// One ".mt" texture. levels: the texels of each stored level, largest first; level i holds
// max(1, width >> i) x max(1, height >> i) texels, rows top first.
struct Mt_Texture {
    uint8_t flags_byte = 0;
    uint8_t pixel_format = 0; // 0 RGB565, 1 ARGB1555, 2 ARGB4444
    uint8_t levels_stored = 1;
    uint8_t levels_to_use = 1;
    uint16_t width = 1;
    uint16_t height = 1;
    uint16_t kind_code = 0;
    uint8_t header_byte = 0;
    std::vector<std::vector<uint16_t>> levels;
};

// The sizes of level i of a width x height texture.
int Mt_Level_Width(int width, int level);
int Mt_Level_Height(int height, int level);

// A texture whose texel (x, y) of level i is texel(i, x, y); levels_stored and levels_to_use
// both `levels`.
Mt_Texture Make_Mt_Texture(int width, int height, int levels, uint8_t pixel_format,
                           uint16_t (*texel)(int level, int x, int y));

// The file: the 16-byte header, then each given level at its offset 16 + 2 x (T + T/4 + ...)
// (T = width x height). Levels not given are not written (a short file).
std::vector<uint8_t> Mt_File_Bytes(const Mt_Texture& texture);

// BMP, 24 bits: pixels 0xAARRGGBB (alpha dropped), width x height, rows top first.
std::vector<uint8_t> Bmp_Bytes_24(int width, int height, const std::vector<uint32_t>& pixels);
// BMP, 8 bits: a palette of 256 0xXXRRGGBB entries and one index a pixel, rows top first.
std::vector<uint8_t> Bmp_Bytes_8(int width, int height, const std::vector<uint32_t>& palette,
                                 const std::vector<uint8_t>& indices);

// TGA of 24 or 32 bits, image type 2 (uncompressed) or 10 (run_length), bottom-left origin,
// descriptor 0 (24 bits) or 8 (32 bits); pixels 0xAARRGGBB, rows top first. id: the image ID
// field.
std::vector<uint8_t> Tga_Bytes(int width, int height, const std::vector<uint32_t>& pixels, int bits,
                               bool run_length, const std::string& id = "");

} // namespace writers
