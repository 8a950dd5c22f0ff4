// WriteTgaFile: stores a 32-bit pixel buffer as an uncompressed 24-bit TGA file (screenshots
// "Screens\screen%i.tga", captured video frames "Screens\video%i.tga").
//
// The file: an 18-byte header, then the pixels, nothing after them.
//   0  1  0 (no image ID)           1  1  0 (no colour map)
//   2  1  2 (uncompressed true colour)
//   3  5  0 (colour-map origin, length and entry size: no map)
//   8  2  0 (x origin)              10 2  0 (y origin)
//   12 2  width                     14 2  height
//   16 1  24 (bits per pixel)       17 1  0 (bottom-left origin, no alpha bits)
// Pixels: height rows of width pixels, 3 bytes each (blue, green, red: the low three bytes of
// each 0xAARRGGBB word), the bottom row of the buffer first.
#pragma once

#include <cstdint>

// pixels: width x height words, rows top first, no padding. The name is an engine name
// (sys/data_path.h). False when the file cannot be created ("w+b"), when width or height is
// outside 0..65535 (nothing is created then), or when pixels is null (the header alone is
// written then); true once the file is written and closed. Main thread only: the header is
// one process-wide template (width 640, height 480 until the first call).
bool WriteTgaFile(const char* file_name, const uint32_t* pixels, int width, int height);
