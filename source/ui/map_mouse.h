// CMapMouse: the cursor of the menus and of the map window ("Map Mouse", priority -10). It
// follows the mouse through the input manager's analogue actions INTERFACE_X and INTERFACE_Y
// (x += amount x MousePointerSensitivity x 1000, the same for y), clamped to the screen
// (0..ScreenWidth, 0..ScreenHeight); it starts at (320, 240). While active it draws its
// picture, 32 x 32 pixels with the hot spot at its top left corner, the pressed picture while
// INTERFACE_1 is held. It never takes a message, so every other receiver sees the motion too.
//
// The cursor is an input receiver with EXEC_MODAL_INPUT, so it moves under a menu's modal
// input, and stays awake while the kernel pauses the game. It is owned by its maker (a menu, a
// grid, a message box), never by the kernel: at shutdown the kernel only unlinks it, and its
// maker deletes it. Destroying it clears the UI's current cursor (ui/ui_item.h) when that names
// it.
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"
#include "ui/ui_rect.h"

class Texture_class;

inline constexpr char MAP_MOUSE_NAME[] = "Map Mouse";
constexpr int32_t MAP_MOUSE_PRIORITY = -10;
constexpr float MAP_MOUSE_SIZE = 32.0f;
constexpr int32_t MAP_MOUSE_DRAW_ORDER = 0;

class CMapMouse : public ExecuteObject {
  public:
    // Either texture may be null (no picture: the cursor draws nothing).
    CMapMouse(const char* texture_name, const char* pressed_texture_name);
    ~CMapMouse() override;

    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    // x in [left, right) and y in [top, bottom).
    bool IsInside(const UI_Rect& r) const {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    }
    void Move_To(float x_, float y_) { x = x_, y = y_; }

    float x = 320.0f, y = 240.0f;
    uint8_t active = 1;
    bool pressed = false;

  protected:
    // The grid's own cursor: made without textures and not moved by input.
    struct No_Input {};
    CMapMouse(No_Input);

  private:
    Texture_class* texture = nullptr;
    Texture_class* pressed_texture = nullptr;
    bool takes_input = true;
};
