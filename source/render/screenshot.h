// Screenshots and captured video frames: reading a locked colour surface into 32-bit pixels,
// and the numbering of "Screens\screen%i.tga" and "Screens\video%i.tga".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A locked surface as the screenshot reads it: `bits` 16, 24 or 32 per pixel, rows `pitch`
// bytes apart, and the channel masks of the format.
struct Screenshot_Surface {
    const uint8_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int bits = 32;
    uint32_t red_mask = 0xFF0000, green_mask = 0xFF00, blue_mask = 0xFF;
};

// width x height pixels 0xFFRRGGBB (bytes blue, green, red, 255), rows top first. Each channel
// is the top 8 bits of its mask's field (a narrower field is shifted up, its low bits 0):
// 16-bit RGB565 gives red (p >> 8) & 0xF8, green (p >> 3) & 0xFC, blue (p & 0x1F) << 3.
// 24-bit surfaces are read as 3 bytes a pixel. Empty for a surface it cannot read.
std::vector<uint32_t> Read_Screenshot_Pixels(const Screenshot_Surface& surface);

// The number after the highest existing "<folder>\<prefix>N.tga" (N decimal digits only),
// or `first` when there is none (or when that is larger).
int Next_Capture_Number(const char* folder, const char* prefix, int first);

// "Screens\screen%i.tga" / "Screens\video%i.tga".
std::string Screenshot_Name(int number);
std::string Video_Frame_Name(int number);

// Makes the engine folder when it does not exist (false when it cannot).
bool Make_Engine_Folder(const char* name);
