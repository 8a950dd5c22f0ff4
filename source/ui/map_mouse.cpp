// The cursor of the menus and the map window (see map_mouse.h).
#include "ui/map_mouse.h"

#include "core/settings.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "ui/ui_item.h"

#include <algorithm>

namespace {
// Turns input messages into a cursor position and a pressed state, and draws the cursor from them.
// Message changes x, y and pressed as actions arrive, Execute queues the cursor through the UI's
// draw list, and Draw reads the same state to place a textured square. Both constructors subscribe
// to the UI and the destructor unsubscribes.
constexpr float POINTER_STEP = 1000.0f; // screen pixels per unit of the analogue amount
} // namespace

CMapMouse::CMapMouse(const char* texture_name, const char* pressed_texture_name)
    : ExecuteObject(MAP_MOUSE_PRIORITY, MAP_MOUSE_NAME) {
    Set_Flags(EXEC_MODAL_INPUT | EXEC_SLEEP_ALL_EXEMPT | EXEC_NOT_OWNED);
    Set_Draw_Order(MAP_MOUSE_DRAW_ORDER);
    if (Current_Texture_Manager) {
        if (texture_name)
            texture = Current_Texture_Manager->Get_Texture(texture_name, 0);
        if (pressed_texture_name)
            pressed_texture = Current_Texture_Manager->Get_Texture(pressed_texture_name, 0);
    }
    UI_Subscribe(this);
}

// With takes_input false, Execute never queues this cursor and Message ignores input, so its
// position changes only from outside, as through Move_To.
CMapMouse::CMapMouse(No_Input) : ExecuteObject(MAP_MOUSE_PRIORITY, MAP_MOUSE_NAME) {
    Set_Flags(EXEC_MODAL_INPUT | EXEC_SLEEP_ALL_EXEMPT | EXEC_NOT_OWNED);
    takes_input = false;
    UI_Subscribe(this);
}

CMapMouse::~CMapMouse() {
    // Another cursor may be current by now, so the pointer is cleared only when it names this one.
    if (UI_Current_Cursor() == this)
        Set_UI_Current_Cursor(nullptr);
    UI_Unsubscribe(this);
    if (Current_Texture_Manager) {
        Current_Texture_Manager->Release_Texture(texture);
        Current_Texture_Manager->Release_Texture(pressed_texture);
    }
}

void CMapMouse::Execute(float) {
    if (takes_input && active && texture && !UI_Zoom_View())
        UI_Add_To_Draw_List(this);
}

void CMapMouse::Draw() {
    RenderDevice* device = UI_Device();
    if (!device || !active || UI_Zoom_View())
        return;
    Render_State_Record state = UI_Render_State;
    state.texture_blend = 1;
    // Without a pressed picture the normal one stays while the button is held.
    state.texture0 = pressed && pressed_texture ? pressed_texture : texture;
    state.u0 = state.v0 = 0;
    state.u1 = state.v1 = 256;
    device->Set_Render_State(state);
    const float rect[4] = {x, y, x + MAP_MOUSE_SIZE, y + MAP_MOUSE_SIZE};
    device->Draw_Rect_2D(rect, 0.0f, nullptr);
}

bool CMapMouse::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    if (!takes_input || !active || Has_Flags(EXEC_DELETED))
        return false;
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    if (!UI_Read_Action(code, sender, payload, action, release, amount))
        return false;
    // With a sensitivity of 0.5 the step is 500, so an amount of 0.02 moves the cursor 10 pixels.
    const float step = Settings().MousePointerSensitivity * POINTER_STEP;
    if (sender == INPUT_KIND_ANALOG_ACTION && action == input_action::INTERFACE_X)
        x = std::clamp(x + amount * step, 0.0f, UI_Screen_Width());
    else if (sender == INPUT_KIND_ANALOG_ACTION && action == input_action::INTERFACE_Y)
        y = std::clamp(y + amount * step, 0.0f, UI_Screen_Height());
    else if (sender == INPUT_KIND_DIGITAL_ACTION && action == input_action::INTERFACE_1)
        pressed = !release;
    return false;
}
