// Image: a BMP or TGA picture read whole into a 32-bit and a 16-bit pixel array, for pictures
// that are not textures (the loading sign, the HUD, the main menu).
#pragma once

#include <cstdint>

// Longest name Load_Image takes, terminator included (the name, and the name after its
// extension is changed to "bmp", must fit).
constexpr int IMAGE_PATH_BUFFER = 80;
// Largest side of an image Load_Image accepts; larger files are refused as not supported.
constexpr int IMAGE_MAX_SIDE = 16384;

struct Image {
    int width = 0;
    int height = 0;
    // width x height words 0xAARRGGBB, row 0 at the top. Null while empty.
    uint32_t* pixels = nullptr;
    // The same pixels as RGB565 with two reserved values: 0 for alpha 0, and 1 for an opaque
    // pixel whose RGB565 value would be 0.
    uint16_t* pixels16 = nullptr;
    // The 18-byte header of the last TGA file read into the image.
    uint8_t tga_header[18] = {};

    // Frees both pixel arrays; pixels becomes null.
    void Free();
};

// Reads a picture. The extension after the name's last '.' (one not followed by '\') exactly
// "tga" or "TGA" reads the file as TGA; any other name is cut at its first '.' (or its end),
// given ".bmp" and read as BMP. Engine names (sys/data_path.h). Pixels the image held are
// freed first. Throws the text (with the path):
//   "\nCannot open bitmap file %s!\n"           the file cannot be opened, or the name is
//                                               too long for IMAGE_PATH_BUFFER
//   "File %s have not supported BMP format!\n"   a BMP other than 24 or 8 bits uncompressed,
//                                               or a short or oversized one
//   "File %s have not supported TARGA format!\n" a TGA other than uncompressed or run-length
//                                               24/32 bits with bottom-left origin, or a short,
//                                               oversized or overrunning one
//   "Can'not allocate memory for bitmap %s\n"    the pixels cannot be allocated
// The image is left empty on failure.
void Load_Image(Image& image, const char* name);

// The RGB565 value of a 0xAARRGGBB pixel with the reserved values of Image::pixels16.
uint16_t Image_Pixel16(uint32_t argb);
