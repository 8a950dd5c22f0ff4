// Small routines that live with the HUD and serve other subsystems too: the base factor that
// turns a collision impulse into hit points, the saved record of a position with one value,
// and the parsers of the rectangles and points of the damage-diagram tables.
//
// PositionAndValue on file (16 bytes, little-endian): f32 x, f32 y, f32 z, then a 32-bit value
// whose meaning is the caller's (the missions' place marks keep their number there).
#pragma once

#include "core/math3d.h"
#include "render/picture.h"

#include <cstdint>

class FileClass;

// |impulse x 9.5999996e-05|; callers multiply it by their own factor.
float ImpulseToHitBase(float impulse);

struct PositionAndValue {
    Vector3D position;
    int32_t value = 0;
    bool Write(FileClass& file) const;
    // In a file held in memory the value is read only when 4 bytes remain (else it keeps its
    // old value). False when the position cannot be read.
    bool Read(FileClass& file);
};

// "(%d;%d) - (%d;%d)" as x0, y0, x1, y1 into the rectangle (left, top, right, bottom); fields
// whose numbers are missing keep their values.
Picture_Source& ParseRect(Picture_Source& rect, const char* text);
// "(%d;%d)" as x, y; text after the first closing bracket is ignored.
void ParsePoint(int& x, int& y, const char* text);
