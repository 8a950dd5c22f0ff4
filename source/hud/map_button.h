// CMapButton ("Map Button", priority -9, draw order 1): a push or toggle button of the map
// window in screen pixels (the 640 x 480 rectangle given at construction times W/640 and
// H/480) that asks a map cursor (CMapMouse) whether the pointer is over it. Exempt from the
// pause and a modal receiver; it never consumes a message.
//
// Push mode: a press of INTERFACE_1 over it calls the callback with 1 and holds state 2 until
// the release, which calls it with 0 (state 1 when the pointer is still over it, else 0); the
// pointer's motion highlights it (state 1) while it is not held. Toggle mode: each press over
// it switches between state 2 (callback 1) and state 0 (callback 0). A press of its shortcut
// action (0: none) acts as a press over it.
//
// Owned by its window (it deletes the button). Main thread only.
#pragma once

#include "hud/barter_button.h"
#include "kernel/execute_object.h"
#include "ui/ui_rect.h"
#include "ui/ui_services.h"

class CMapMouse;

inline constexpr char MAP_BUTTON_NAME[] = "Map Button";
constexpr int32_t MAP_BUTTON_PRIORITY = -9;
constexpr int MAP_BUTTON_TOGGLE = 0, MAP_BUTTON_PUSH = 1;

class CMapButton : public ExecuteObject {
  public:
    typedef void (*Callback)(CMapButton* button, void* user, bool pressed);
    // A null highlighted name uses the normal texture, a null pressed name the highlighted one.
    CMapButton(const float rect_640[4], const char* normal, const char* highlighted,
               const char* pressed, int32_t shortcut, CMapMouse* pointer, Callback callback,
               void* user, int quarter_turns);
    ~CMapButton() override;
    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    UI_Rect rect; // pixels
    UI_Rect hit;  // pixels; the owner may cut it back
    UI_Texture_Ref textures[3];
    void* user = nullptr;
    CMapMouse* pointer = nullptr;
    Callback callback = nullptr;
    Quad_Coords coords{};
    int32_t shortcut = 0;
    bool visible = true;
    int mode = MAP_BUTTON_PUSH;
    int state = 0; // 0 normal, 1 highlighted, 2 pressed or toggled on

  private:
    bool Over() const;
    void Press();
};
