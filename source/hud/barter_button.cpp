// The windows' button and frame tiles (see barter_button.h).
#include "hud/barter_button.h"

#include "hud/overhead.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "ui/widgets.h"

#include <algorithm>

// Works out texture coordinates for tiles, draws quads scaled from the 640 x 480 layout, and runs
// a button built on both. Message records in held that a press began inside the rectangle; Execute
// then compares the pointer with the rectangle to choose the picture, report crossings of its edge
// and run the blink clocks. Draw turns that state into one quad, or two while a blink fades.
// Execute also queues the button for drawing, so a hidden or disabled one is left out.
Quad_Coords Turn_Coords(Quad_Coords c, int quarter_turns) {
    // The double remainder brings negative turns into 0..3: -1 gives 3, and 6 gives 2.
    for (int n = 0; n < ((quarter_turns % 4) + 4) % 4; ++n) {
        // Corner k's pair goes to corner k + 1.
        const Quad_Coords before = c;
        for (int k = 0; k < 4; ++k) {
            c[size_t((k + 1) % 4) * 2] = before[size_t(k) * 2];
            c[size_t((k + 1) % 4) * 2 + 1] = before[size_t(k) * 2 + 1];
        }
    }
    return c;
}

bool Frame_Tile_Coords(char kind, char digit, Quad_Coords& out) {
    if (kind != 'l' && kind != 'c' && kind != 'j')
        return false;
    const float a = 4.0f / 255.0f, b = 252.0f / 255.0f;
    // A digit outside '0'..'7' counts as 0, the plain unturned tile.
    const int d = digit >= '0' && digit <= '7' ? digit - '0' : 0;
    const Quad_Coords plain = {a, a, b, a, b, b, a, b};
    const Quad_Coords mirrored = {b, a, a, a, a, b, b, b};
    // '6' gives d = 6: the mirrored corners, turned 6 - 4 = 2 times.
    out = Turn_Coords(d >= 4 ? mirrored : plain, d >= 4 ? d - 4 : d);
    return true;
}

Render_State_Record Window_State(int texture_blend, int alpha_blend, Texture_class* texture,
                                 bool clamp) {
    Render_State_Record s;
    s.depth_mode = DEPTH_MODE_NONE;
    s.fog_mode = FOG_MODE_OFF;
    s.texture_blend = texture_blend;
    s.alpha_blend = alpha_blend;
    s.alpha = 1.0f;
    s.texture0 = texture;
    // Draw_Window_Quad multiplies its 0..1 coordinates by 256 to match this range, so the two must
    // change together.
    s.u0 = s.v0 = 0, s.u1 = s.v1 = 256;
    if (clamp)
        s.address0 = ADDRESS_CLAMP_U | ADDRESS_CLAMP_V;
    return s;
}

void Draw_Window_Quad(RenderDevice& device, float x0, float y0, float x1, float y1,
                      const Quad_Coords* coords, const float rgba[4]) {
    const float sx = UI_Screen_Width() / 640.0f, sy = UI_Screen_Height() / 480.0f;
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    Screen_Vertex_2D v[4];
    for (int k = 0; k < 4; ++k) {
        v[k].x = xs[k] * sx, v[k].y = ys[k] * sy;
        if (coords)
            v[k].u = (*coords)[size_t(k) * 2] * 256.0f,
            v[k].v = (*coords)[size_t(k) * 2 + 1] * 256.0f;
        v[k].red = rgba[0], v[k].green = rgba[1], v[k].blue = rgba[2], v[k].alpha = rgba[3];
    }
    device.Draw_Polygon_2D(v, 4);
}

void Draw_Window_Background(RenderDevice& device, Texture_class* texture, float x0, float y0,
                            float x1, float y1) {
    device.Set_Render_State(Window_State(2, 4, texture, false));
    // On the 256 scale the inset runs from 4 to 252, which keeps the outermost strip of the
    // picture off the screen.
    const float a = 1.0f / 64.0f, b = 63.0f / 64.0f;
    const Quad_Coords coords = {a, a, b, a, b, b, a, b};
    const float white[4] = {255, 255, 255, 255};
    Draw_Window_Quad(device, x0, y0, x1, y1, &coords, white);
}

CBarterButton::CBarterButton(const float r[4], const char* normal, const char* highlighted,
                             const char* pressed, CMousePointer* pointer_, Callback callback_,
                             void* user_, int quarter_turns)
    : ExecuteObject(BARTER_BUTTON_PRIORITY, BARTER_BUTTON_NAME), callback(callback_), user(user_),
      pointer(pointer_) {
    Set_Draw_Order(BARTER_BUTTON_DRAW_ORDER);
    // r must hold four floats: left, top, right, bottom in layout units. They are copied, but
    // pointer and user are kept as bare pointers and must stay valid as long as the button uses
    // them.
    std::copy(r, r + 4, rect);
    const char* names[3] = {normal, highlighted, pressed};
    for (int i = 0; i < 3; ++i)
        if (names[i])
            textures[i].Get(names[i]);
    const float u0 = 1.0f / 128, u1 = 127.0f / 128, v0 = 1.0f / 64, v1 = 63.0f / 64;
    coords = Turn_Coords({u0, v0, u1, v0, u1, v1, u0, v1}, quarter_turns);
    Set_Flags(EXEC_MODAL_INPUT);
    UI_Subscribe(this);
}

CBarterButton::~CBarterButton() {
    UI_Unsubscribe(this);
}

bool CBarterButton::Inside(float x, float y) const {
    const float sx = UI_Screen_Width() / 640.0f, sy = UI_Screen_Height() / 480.0f;
    return rect[0] * sx <= x && x <= rect[2] * sx && rect[1] * sy <= y && y <= rect[3] * sy;
}

void CBarterButton::Execute(float dt) {
    // While hidden or disabled, the state and the blink clocks stand still as well.
    if (disabled || hidden)
        return;
    UI_Add_To_Draw_List(this);
    if (pointer && !manual_state) {
        if (!Inside(pointer->x, pointer->y)) {
            state = 0;
            // outside is still false only on the first frame after leaving, so one exit gives one
            // call. held stays set, so coming back with the button down reports a press again.
            // Members are written after the callback, so it must not free the button on the spot.
            if (held && !outside && callback)
                callback(this, user, false);
            outside = true;
        } else {
            // A button pressed elsewhere and dragged in has held false, so it only highlights.
            if (pointer->button1 && held) {
                state = 2;
                if (outside && callback)
                    callback(this, user, true);
            } else {
                state = 1;
            }
            outside = false;
        }
    }
    // Both clocks run together, and the second decides when a half ends. Falling below 0 in the
    // first half starts the second at a full 0.5, dropping the overshoot; falling below 0 again
    // stops the blink.
    if (blink_on && blink_clocks[1] > 0) {
        blink_clocks[0] -= dt;
        blink_clocks[1] -= dt;
        if (blink_clocks[1] < 0) {
            if (blink_first_half) {
                blink_first_half = false;
                blink_clocks[0] = blink_clocks[1] = 0.5f;
            } else {
                blink_clocks[0] = blink_clocks[1] = 0;
            }
        }
    }
}

bool CBarterButton::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    if (hidden || !pointer || !Hud_Digital_Action(code, sender, payload, action, release) ||
        action != input_action::INTERFACE_1)
        return false;
    const bool inside = Inside(pointer->x, pointer->y);
    if (release) {
        // Cleared wherever the pointer is, or a release outside would leave the button held. Only
        // a release inside calls back here, because Execute reports the exit.
        held = false;
        if (inside && callback)
            callback(this, user, false);
        return false;
    }
    if (inside) {
        held = true;
        // A new press restarts the blink from its first half, even in the middle of a running one.
        if (blink_on) {
            blink_first_half = true;
            blink_clocks[0] = blink_clocks[1] = 0.5f;
        }
        if (callback)
            callback(this, user, true);
    }
    return false;
}

void CBarterButton::Draw() {
    RenderDevice* device = UI_Device();
    if (disabled || hidden || Has_Flags(EXEC_DELETED) || !device || UI_Zoom_View())
        return;
    auto quad = [&](Texture_class* texture, float grey, float alpha) {
        device->Set_Render_State(Window_State(3, 13, texture, true));
        const float rgba[4] = {grey, grey, grey, alpha};
        Draw_Window_Quad(*device, rect[0], rect[1], rect[2], rect[3], &coords, rgba);
    };
    // SetState takes any number, so the index is limited to the three textures.
    const int s = std::clamp(state, 0, 2);
    const float t = blink_clocks[0];
    if (!blink_on) {
        quad(textures[s].Get(), 255, 255);
    } else if (t > 0) {
        // The two alphas add up to 255. At t = 0.5 up is 255 and down 0, which holds until t =
        // 1/3; at t = 1/6 both are 127.5, and at 0 they have swapped. The first half thus fades
        // from highlighted to normal, the second back again.
        const float up = std::clamp(765.0f * t, 0.0f, 255.0f);
        const float down = std::clamp(255.0f * (1.0f - 3.0f * t), 0.0f, 255.0f);
        quad(textures[1].Get(), 255, blink_first_half ? up : down);
        quad(textures[0].Get(), 255, blink_first_half ? down : up);
    } else {
        // With blinking enabled but no blink running, the picture is drawn slightly darker, 245
        // instead of 255.
        quad(textures[s].Get(), 245, 255);
    }
}
