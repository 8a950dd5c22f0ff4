// Light sets: the colour, strength and direction of the world's directional light by day (the
// sun) and by night (the moon). The world file's lightmap block carries them; the world storage
// keeps them and applies the set of the clock's day flag to the directional light when the
// world is built and whenever day turns to night or back.
//
// File form of one set (little-endian, no padding, 32 bytes):
//   4   red (float, 0..255 scale)
//   4   green (float)
//   4   blue (float)
//   12  centre x, y, z (floats): a point far out in the direction the light comes from
//   4   radius (float; read and then replaced by SUN_RANGE)
//   4   intensity (float): becomes the directional light's Intensity64
// The lightmap block begins with a u32 flags word: bit 0 (LIGHT_SETS_DAY) the day set follows,
// bit 1 (LIGHT_SETS_NIGHT) the night set follows, in that order. The kind of a set is not
// stored; it comes from the flag under which it was read.
#pragma once

#include "core/bounds.h"
#include "core/memory.h"

#include <cstdint>
#include <memory>

class FileClass;
class Directional_Light_class;

constexpr int LIGHT_SET_BYTES = 32;
// Kinds of a set.
constexpr uint8_t LIGHT_SET_NIGHT = 0;
constexpr uint8_t LIGHT_SET_DAY = 1;
// Flags of the lightmap block that say which sets follow.
constexpr uint32_t LIGHT_SETS_DAY = 0x1;
constexpr uint32_t LIGHT_SETS_NIGHT = 0x2;

class Light_Set : public Engine_Allocated {
  public:
    // Centre (0, 0, 0), radius -1, black, intensity 0.
    explicit Light_Set(uint8_t kind);

    // Reads the 32-byte form (bounds-checked field by field when the file is in memory). False,
    // with the set unchanged, when a field is missing or a value is not finite (such a set would
    // make every lit value of the world not a number). On success the radius is SUN_RANGE.
    bool Read(FileClass& file);
    // Colour and Intensity64 of the light become the set's, its position and range the set's
    // sphere; its holder is marked moving; the flags and glow sizes become those of the sun (day
    // set) or the moon (night set); then its Set_Sphere (range SUN_RANGE, direction from the
    // centre).
    void Apply(Directional_Light_class& light) const;

    float Red = 0, Green = 0, Blue = 0;
    float Intensity = 0;
    Sphere3D Sphere;
    // LIGHT_SET_DAY or LIGHT_SET_NIGHT.
    uint8_t Kind;
};

// Reads the sets that the lightmap block's flags word announces, day first; a set that is not
// announced is left empty (null). False when an announced set does not read (the block is then
// corrupt); the sets read before it are kept.
bool Read_Light_Sets(FileClass& file, uint32_t block_flags, std::unique_ptr<Light_Set>& day_set,
                     std::unique_ptr<Light_Set>& night_set);

// Applies the day set when day is set, else the night set, to the light. A world without the
// matching set leaves the light as it is: false then.
bool Apply_Light_Set(const Light_Set* day_set, const Light_Set* night_set, bool day,
                     Directional_Light_class& light);
