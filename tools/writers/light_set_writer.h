// Writer of the world's light sets as the lightmap block of the world file carries them
// (world/light_set.h): a set is 32 bytes, red, green, blue, centre x, y, z, radius, intensity
// (floats, little-endian); the block's start is a u32 flags word (bit 0: the day set follows,
// bit 1: the night set follows) and the announced sets, day first.
#pragma once

#include <cstdint>
#include <vector>

namespace writers {

struct Light_Set_Spec {
    float red = 255, green = 255, blue = 255;
    // A point far out in the direction the light comes from.
    float x = 1000, y = 5000, z = 5000;
    // Stored as given; the reader replaces it.
    float radius = 30000;
    float intensity = 64;
};

// A warm midday sun and a pale blue moon.
Light_Set_Spec Day_Light_Set();
Light_Set_Spec Night_Light_Set();

// The 32 bytes of one set.
std::vector<uint8_t> Light_Set_Bytes(const Light_Set_Spec& set);
// The flags word and the given sets (null: absent, its flag clear).
std::vector<uint8_t> Light_Sets_Block_Bytes(const Light_Set_Spec* day, const Light_Set_Spec* night);

} // namespace writers
