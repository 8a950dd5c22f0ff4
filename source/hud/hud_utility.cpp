// The HUD's small routines (see hud_utility.h).
#include "hud/hud_utility.h"

#include "core/file.h"

#include <cmath>
#include <cstdio>

// Scales collision impulses, saves and loads positions with a value, and parses "(x;y)" texts,
// each routine standing on its own.
float ImpulseToHitBase(float impulse) {
    return std::fabs(impulse * 9.5999996e-05f);
}

bool PositionAndValue::Write(FileClass& file) const {
    return file.Write_Float(position.x) && file.Write_Float(position.y) &&
           file.Write_Float(position.z) && file.Write_Int32(value);
}

bool PositionAndValue::Read(FileClass& file) {
    if (!file.Read_Float(position.x) || !file.Read_Float(position.y) ||
        !file.Read_Float(position.z))
        return false;
    // A memory record that ends after the position still counts as read; value then keeps what it
    // held.
    if (file.In_Memory() && file.Memory_Left() < 4)
        return true;
    int32_t v = 0;
    if (file.Read_Int32(v))
        value = v;
    return true;
}

Picture_Source& ParseRect(Picture_Source& rect, const char* text) {
    // Seeded with the old fields because sscanf stops at the first mismatch: "(5;6)" changes only
    // left and top.
    int v[4] = {rect.left, rect.top, rect.right, rect.bottom};
    if (text)
        std::sscanf(text, " (%d;%d) - (%d;%d)", &v[0], &v[1], &v[2], &v[3]);
    rect.left = v[0], rect.top = v[1], rect.right = v[2], rect.bottom = v[3];
    return rect;
}

void ParsePoint(int& x, int& y, const char* text) {
    if (text)
        std::sscanf(text, " (%d;%d)", &x, &y);
}
