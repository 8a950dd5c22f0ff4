// The map window's button (see map_button.h).
#include "hud/map_button.h"

#include "hud/overhead.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "ui/map_mouse.h"
#include "ui/ui_item.h"

// The rectangle is given in the 640 x 480 layout. The pointer is borrowed: the destructor leaves
// it alone, so it must outlive the button. With a null pointer Over is false, and just the
// shortcut can press the button.
CMapButton::CMapButton(const float r[4], const char* normal, const char* highlighted,
                       const char* pressed, int32_t shortcut_, CMapMouse* pointer_,
                       Callback callback_, void* user_, int quarter_turns)
    : ExecuteObject(MAP_BUTTON_PRIORITY, MAP_BUTTON_NAME), user(user_), pointer(pointer_),
      callback(callback_), shortcut(shortcut_) {
    Set_Draw_Order(1);
    Set_Flags(EXEC_SLEEP_ALL_EXEMPT | EXEC_MODAL_INPUT);
    const float sx = UI_Screen_Width() / 640.0f, sy = UI_Screen_Height() / 480.0f;
    // On a 1280 x 960 screen both factors are 2, so a left edge of 12.5 becomes 25 pixels.
    rect = UI_Rect{r[0] * sx, r[1] * sy, r[2] * sx, r[3] * sy};
    hit = rect;
    const char* h = highlighted ? highlighted : normal;
    const char* p = pressed ? pressed : h;
    textures[0].Get(normal);
    textures[1].Get(h);
    textures[2].Get(p);
    coords = Turn_Coords({0, 0, 1, 0, 1, 1, 0, 1}, quarter_turns);
    UI_Subscribe(this);
}

CMapButton::~CMapButton() {
    UI_Unsubscribe(this);
}

// Tests hit, not rect, so an owner that cuts hit back changes where the button reacts but not how
// it is drawn.
bool CMapButton::Over() const {
    return pointer && pointer->IsInside(hit);
}

void CMapButton::Execute(float) {
    if (!Has_Flags(EXEC_DELETED))
        UI_Add_To_Draw_List(this);
}

void CMapButton::Draw() {
    RenderDevice* device = UI_Device();
    if (Has_Flags(EXEC_DELETED) || !visible || !device)
        return;
    const int s = state == 1 ? 1 : state == 2 ? 2 : 0;
    Render_State_Record r = Window_State(1, 4, textures[s].Get(), true);
    r.u1 = r.v1 = 255.9375f;
    device->Set_Render_State(r);
    const float xs[4] = {rect.left, rect.right, rect.right, rect.left};
    const float ys[4] = {rect.top, rect.top, rect.bottom, rect.bottom};
    Screen_Vertex_2D v[4];
    for (int k = 0; k < 4; ++k) {
        v[k].x = xs[k], v[k].y = ys[k];
        // The coordinates run from 0 to 1 per corner, already turned, and 256 units span the whole
        // texture.
        v[k].u = coords[size_t(k) * 2] * 256.0f, v[k].v = coords[size_t(k) * 2 + 1] * 256.0f;
        v[k].red = v[k].green = v[k].blue = v[k].alpha = 255;
    }
    device->Draw_Polygon_2D(v, 4);
}

// Sets the state before the callback runs, so the callback reads the new one.
void CMapButton::Press() {
    if (mode == MAP_BUTTON_PUSH) {
        // A push button already held ignores a second press, so the callback gets no second true
        // before the release.
        if (state == 2)
            return;
        state = 2;
        if (callback)
            callback(this, user, true);
        return;
    }
    const bool on = state != 2;
    state = on ? 2 : 0;
    if (callback)
        callback(this, user, on);
}

bool CMapButton::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    if (Has_Flags(EXEC_DELETED) || !UI_Read_Action(code, sender, payload, action, release, amount))
        return false;
    if (sender == INPUT_KIND_ANALOG_ACTION) {
        // A held button keeps state 2 while the pointer moves, and a toggle never takes the
        // highlight.
        if ((action == input_action::INTERFACE_X || action == input_action::INTERFACE_Y) &&
            pointer && mode == MAP_BUTTON_PUSH && state != 2)
            state = Over() ? 1 : 0;
        return false;
    }
    if (sender != INPUT_KIND_DIGITAL_ACTION)
        return false;
    if (action == input_action::INTERFACE_1) {
        if (!release && Over()) {
            // The release is not tested against the pointer: a button pressed and then left must
            // still come up and report false.
            Press();
        } else if (release && mode == MAP_BUTTON_PUSH && state == 2) {
            state = Over() ? 1 : 0;
            if (callback)
                callback(this, user, false);
        }
        return false;
    }
    if (!release && shortcut != 0 && action == shortcut)
        Press();
    return false;
}
