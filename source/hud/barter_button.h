// The in-game windows' shared pieces: the button "A button" (CBarterButton) and the tiles of
// the window frames.
//
// A button is a rectangle of the 640 x 480 layout that shows one of three textures (normal,
// highlighted, pressed), follows a mouse pointer (screen pixels: the rectangle is scaled to
// the screen for every hit test, never the pointer), tells a callback of presses (1) and of
// releases or of leaving while held (0), and can blink after a click. It receives input under
// a window's modal input and never consumes a message.
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"
#include "ui/ui_services.h"

#include <array>

class CMousePointer;
class RenderDevice;
class Texture_class;
struct Render_State_Record;

inline constexpr char BARTER_BUTTON_NAME[] = "A button";
constexpr int32_t BARTER_BUTTON_PRIORITY = 100;
constexpr int32_t BARTER_BUTTON_DRAW_ORDER = 1;

// Texture coordinates (u, v pairs, 0..1) of a quad's corners: top-left, top-right,
// bottom-right, bottom-left.
using Quad_Coords = std::array<float, 8>;
// One turn moves each corner's pair to the next corner clockwise (the picture turns 90
// degrees clockwise).
Quad_Coords Turn_Coords(Quad_Coords coords, int quarter_turns);
// The coordinates of a frame tile: kind 'l' line, 'c' corner, 'j' junction (a space: none, the
// result false); digit 0..3 turns, 4..7 mirrors left to right and then turns digit - 4 times.
bool Frame_Tile_Coords(char kind, char digit, Quad_Coords& out);

// The windows' render state: no depth test, no fog, the blends given, alpha 1, the texture
// (or none) over its whole rectangle, clamped addressing when asked.
Render_State_Record Window_State(int texture_blend, int alpha_blend, Texture_class* texture,
                                 bool clamp);
// A quad over a rectangle of the 640 x 480 layout (scaled to the screen), corners top-left,
// top-right, bottom-right, bottom-left with texture coordinates (0..1; null: none) and one
// colour (red, green, blue, alpha 0..255), under the render state already set.
void Draw_Window_Quad(RenderDevice& device, float x0, float y0, float x1, float y1,
                      const Quad_Coords* coords, const float rgba[4]);

// A window's background picture over a rectangle of the 640 x 480 layout: texture blend 2,
// alpha blend 4, white and opaque, the texture's 1/64 .. 63/64 in both directions.
void Draw_Window_Background(RenderDevice& device, Texture_class* texture, float x0, float y0,
                            float x1, float y1);

class CBarterButton : public ExecuteObject {
  public:
    typedef void (*Callback)(CBarterButton* button, void* user, bool pressed);
    CBarterButton(const float rect[4], const char* normal, const char* highlighted,
                  const char* pressed, CMousePointer* pointer, Callback callback, void* user,
                  int quarter_turns);
    ~CBarterButton() override;
    void Execute(float dt) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    void SetPointer(CMousePointer* p) { pointer = p; }
    // Honoured only in manual-state mode.
    void SetState(int s) {
        if (manual_state)
            state = s;
    }
    // Whether a screen pixel lies inside the rectangle scaled to the screen (bounds included).
    bool Inside(float x, float y) const;

    float rect[4] = {0, 0, 0, 0};
    UI_Texture_Ref textures[3];
    Callback callback = nullptr;
    void* user = nullptr;
    CMousePointer* pointer = nullptr;
    int state = 0; // 0 normal, 1 highlighted, 2 pressed
    bool held = false, outside = true;
    bool blink_on = false, manual_state = false, disabled = false, hidden = false;
    float blink_clocks[2] = {0, 0};
    bool blink_first_half = false;
    Quad_Coords coords{};
};
