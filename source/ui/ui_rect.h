// A rectangle of the UI: left, top, right, bottom in screen pixels (right and bottom
// exclusive), or in the virtual 640 x 480 screen where a caller says so.
#pragma once

struct UI_Rect {
    float left = 0, top = 0, right = 0, bottom = 0;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};
