// The UI item base (see ui_item.h).
#include "ui/ui_item.h"

#include "kernel/base_server.h"
#include "kernel/message.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "ui/map_mouse.h"
#include "ui/ui_font.h"

#include <algorithm>
#include <cstring>

int32_t UI_New_Item_Draw_Order = UI_DEFAULT_DRAW_ORDER;
// One record serves the quads of all items. DrawFrame overwrites its texture and texture rectangle
// and does not put them back, so drawing code must set what it needs before each DrawQuad instead
// of relying on these starting values.
Render_State_Record UI_Render_State = {DEPTH_MODE_NONE,
                                       FOG_MODE_OFF,
                                       4,
                                       4,
                                       1.0f,
                                       nullptr,
                                       nullptr,
                                       0.0f,
                                       0.0f,
                                       255.9375f,
                                       255.9375f,
                                       ADDRESS_CLAMP_U | ADDRESS_CLAMP_V,
                                       0};

namespace {
CMapMouse* Current_Cursor = nullptr;
CUIItem* Captured_Item = nullptr;
// The kernel frame of the last Escape an edit took; none at start.
uint64_t Escape_Frame = 0;
// Needed beside the frame number: with Escape_Frame at 0 alone, frames 0 and 1 would look as if an
// Escape had just been taken.
bool Escape_Noted = false;

uint64_t Frame_Now() {
    Base_server* kernel = Current_Kernel();
    return kernel ? kernel->Frame_Counter() : 0;
}
} // namespace

void UI_Note_Escape_Taken() {
    Escape_Frame = Frame_Now();
    Escape_Noted = true;
}

bool UI_Escape_Just_Taken() {
    // An Escape noted in frame 500 counts in frames 500 and 501 and no longer in 502.
    return Escape_Noted && Frame_Now() <= Escape_Frame + 1;
}

CMapMouse* UI_Current_Cursor() {
    return Current_Cursor;
}

void Set_UI_Current_Cursor(CMapMouse* cursor) {
    Current_Cursor = cursor;
}

CUIItem* UI_Captured_Item() {
    return Captured_Item;
}

void Set_UI_Captured_Item(CUIItem* item) {
    Captured_Item = item;
}

bool UI_Read_Action(uint32_t code, uint32_t sender, const uint8_t* payload, int32_t& action,
                    bool& release, float& amount) {
    if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_INPUT ||
        (sender != INPUT_KIND_DIGITAL_ACTION && sender != INPUT_KIND_ANALOG_ACTION))
        return false;
    Message_Reader reader(payload);
    const uint32_t value = reader.Read_Dword();
    amount = reader.Read_Real();
    // On a payload that is too short, amount has already been written, while action and release
    // are untouched; callers may use the outputs only after true.
    if (!reader.Ok())
        return false;
    action = int32_t(value & 0xFFFFu);
    release = sender == INPUT_KIND_DIGITAL_ACTION && (value & INPUT_RELEASE_BIT) != 0;
    return true;
}

// At brightness 0.7 the first term vanishes and 0.7 x c is left; at 1.0 every component reaches
// 255, so a flashing item is white whatever its colour. For c = 0 the steps 0.7, 0.9 and 1.0 give
// 0, 170 and 255.
float UI_Shade(float c, float b) {
    return (b - UI_NORMAL_BRIGHTNESS) * (255.0f - c) * 3.3333333f + b * c;
}

bool UI_Cut_Quad(float x0, float y0, float x1, float y1, const UI_Rect& clip, float u0, float v0,
                 float u1, float v1, int quarter_turns, UI_Quad& out) {
    // The slopes of the uncut quad.
    const float du = x1 != x0 ? (u1 - u0) / (x1 - x0) : 0.0f;
    // A quad without width or height gets slope 0 instead of a division by zero.
    const float dv = y1 != y0 ? (v1 - v0) / (y1 - y0) : 0.0f;
    // Each cut moves the texture coordinate by the same share as the edge. With x 0..100, u 0..256
    // and clip.left 25, d is 25 and the slope 2.56, so u0 becomes 64 and x0 25.
    if (float d = clip.left - x0; d > 0) {
        u0 += d * du;
        x0 += d;
    }
    // Here d is negative or zero, so adding it pulls the edge inwards: clip.right 80 against x1 =
    // 100 gives d = -20 and takes 51.2 off u1.
    if (float d = clip.right - x1; d <= 0) {
        u1 += d * du;
        x1 += d;
    }
    if (float d = clip.top - y0; d > 0) {
        v0 += d * dv;
        y0 += d;
    }
    if (float d = clip.bottom - y1; d <= 0) {
        v1 += d * dv;
        y1 += d;
    }
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // Brings any turn count into 0..3, negative ones too: -1 becomes 3 and 5 becomes 1. The result
    // is used as an array offset below, so it must not be negative.
    const int n = ((quarter_turns % 4) + 4) % 4;
    for (int i = 0; i < 4; ++i) {
        out.x[i] = xs[i], out.y[i] = ys[i];
        // Each turn hands every corner's texture coordinates on to the next corner.
        out.u[(i + n) % 4] = us[i];
        out.v[(i + n) % 4] = vs[i];
    }
    return true;
}

CUIItem::CUIItem(const UI_Rect& r, float delay, float end, uint16_t flags)
    : ExecuteObject(UI_ITEM_PRIORITY, UI_ITEM_NAME) {
    Init(r, flags);
    open_mode = 0;
    appear_delay = delay;
    end_time = end;
}

CUIItem::CUIItem(const UI_Rect& r, CUIItem* chained, float end, uint16_t flags)
    : ExecuteObject(UI_ITEM_PRIORITY, UI_ITEM_NAME) {
    Init(r, flags);
    // Without an item to wait for, this becomes a timed item with delay 0, which appears on its
    // first Execute.
    open_mode = chained ? 1 : 0;
    Set_Chained_Item(chained);
    appear_delay = 0;
    end_time = end;
}

void CUIItem::Init(const UI_Rect& r, uint16_t flags) {
    if (CHand* player = CHand::Local())
        player->zoom_in = player->zoom_out = 0;
    Set_Flags(UI_OBJECT_FLAGS);
    Set_Draw_Order(UI_New_Item_Draw_Order);
    UI_Subscribe(this);
    if (Current_Cursor && !Current_Cursor->Name().Equals_Text(MAP_MOUSE_NAME))
        Current_Cursor = nullptr;
    rect = r;
    // The clip rectangle is a copy taken at construction; nothing in this class refreshes it when
    // the camera's view changes later.
    if (const RenderDevice* device = UI_Device()) {
        const Camera_State& camera = device->Camera();
        clip = UI_Rect{camera.left, camera.top, camera.right, camera.bottom};
    } else {
        clip = UI_Rect{0, 0, UI_Screen_Width(), UI_Screen_Height()};
    }
    open_sound.Get(UI_OPEN_SOUND);
    // Bits inside 0x107 are switched off by passing them, others are switched on: 0 gives 0x107,
    // UI_CLICKABLE gives 0x103 (not clickable), UI_EDITABLE gives 0x10F.
    item_flags = uint16_t(flags ^ UI_FLAGS_TOGGLED);
}

CUIItem::~CUIItem() {
    // An item that dies while it holds the input (editing, rebinding) lets go of it.
    if (Captured_Item == this)
        Captured_Item = nullptr;
    // The voice is stopped before the sound it was started from is released.
    Stop_Open_Voice();
    open_sound.Release();
    UI_Unsubscribe(this);
}

CUIItem* CUIItem::Chained_Item() const {
    if (!chained_id)
        return nullptr;
    // The id is looked up on each call, so a deleted item yields null, not a dangling pointer.
    Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
    return kernel ? dynamic_cast<CUIItem*>(kernel->Find_Execute_By_ID(chained_id)) : nullptr;
}

void CUIItem::Set_Chained_Item(CUIItem* item) {
    chained_id = item ? item->Id() : 0;
}

void CUIItem::Stop_Open_Voice() {
    UI_Stop_Voice(open_voice);
}

// In timed mode this also advances the timer, so it must run once per frame and before IsOpenDone.
// With delay 0.25, end 0.5 and steps of 0.125 the item appears on the second frame and is done on
// the fifth, since the end test is strict.
bool CUIItem::IsAppearDue(float dt) {
    if (open_mode == 0) {
        timer += dt;
        return timer >= appear_delay;
    }
    if (open_mode == 1) {
        const CUIItem* c = Chained_Item();
        // Close clears UI_OPENING as well, so an item closed halfway through its animation does
        // not hold up the one waiting for it.
        return !c || !c->Has(UI_OPENING);
    }
    return false;
}

bool CUIItem::IsOpenDone(float dt) {
    if (open_mode == 0)
        return timer > end_time;
    // A chained item's timer moves only here, after it has become due, so its animation is
    // measured from its own appearance and not from its creation.
    if (open_mode == 1) {
        timer += dt;
        return timer > end_time;
    }
    return false;
}

bool CUIItem::IsVisible() const {
    return rect.right > clip.left && rect.left < clip.right && rect.bottom > clip.top &&
           rect.top < clip.bottom;
}

void CUIItem::Appear_Step() {
    // The span is zero when delay and end time are equal; the normal brightness is then taken
    // directly. Halfway through the span, 1.0 and 0.7 give 0.85.
    const float span = end_time - appear_delay;
    brightness = span != 0 ? normal_brightness +
                                 (flash_brightness - normal_brightness) * (end_time - timer) / span
                           : normal_brightness;
}

void CUIItem::Open_Finished() {
    // The last step runs with the timer past the end time, which puts the brightness below normal;
    // this sets it right.
    brightness = normal_brightness;
}

void CUIItem::Run_Open_Animation(float dt) {
    if (Has_Flags(EXEC_DELETED) || !Has(UI_SHOWN))
        return;
    // Once UI_OPENING is cleared the test stops short of IsAppearDue, so the timer no longer runs.
    if (Has(UI_OPENING) && IsAppearDue(dt)) {
        item_flags |= UI_APPEARED;
        Appear_Step();
        // The kept voice stops the sound from being started anew on every frame of the animation.
        if (open_sound.Get() && !open_voice)
            open_voice = open_sound.Play_Kept(0);
        if (IsOpenDone(dt)) {
            item_flags &= uint16_t(~UI_OPENING);
            Open_Finished();
            timer = 0;
            Stop_Open_Voice();
        }
    }
    // Shown items are added every frame, even those still waiting to appear, so being on the list
    // does not mean that UI_APPEARED is set.
    if (!UI_Zoom_View())
        UI_Add_To_Draw_List(this);
}

void CUIItem::Execute(float dt) {
    Run_Open_Animation(dt);
}

void CUIItem::Quad_Colour(float out[3]) const {
    for (int i = 0; i < 3; ++i)
        out[i] = UI_Shade(color[i], brightness);
}

void CUIItem::DrawQuad(float x0, float y0, float x1, float y1, int quarter_turns) {
    RenderDevice* device = UI_Device();
    if (!device || !IsVisible())
        return;
    UI_Quad q;
    UI_Cut_Quad(x0, y0, x1, y1, clip, UI_Render_State.u0, UI_Render_State.v0, UI_Render_State.u1,
                UI_Render_State.v1, quarter_turns, q);
    float shade[3];
    Quad_Colour(shade);
    Screen_Vertex_2D v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].x = q.x[i], v[i].y = q.y[i], v[i].depth = depth;
        v[i].u = q.u[i], v[i].v = q.v[i];
        v[i].red = shade[0], v[i].green = shade[1], v[i].blue = shade[2], v[i].alpha = alpha;
    }
    device->Set_Render_State(UI_Render_State);
    device->Draw_Polygon_2D(v, 4);
}

// The four strips run round the rectangle like a pinwheel, each taking one corner, so no corner is
// drawn twice, which would show with a translucent alpha. For a rectangle 10, 10, 50, 30 with
// margins of 1 the top strip spans x 9..50 and the right one 50..51, starting at y 9.
void CUIItem::DrawFrame() {
    UI_Render_State.texture0 = nullptr;
    UI_Render_State.u0 = UI_Render_State.v0 = 0;
    UI_Render_State.u1 = UI_Render_State.v1 = 256;
    const float mx = margin_x, my = margin_y;
    const UI_Rect& r = rect;
    DrawQuad(r.left - mx, r.top - my, r.right, r.top, 0);
    DrawQuad(r.right, r.top - my, r.right + mx, r.bottom, 0);
    DrawQuad(r.left, r.bottom, r.right + mx, r.bottom + my, 0);
    DrawQuad(r.left - mx, r.top, r.left, r.bottom + my, 0);
}

bool CUIItem::HitTest(float x0, float x1) const {
    const CMapMouse* c = Current_Cursor;
    return c && c->x >= x0 && c->x < x1 && c->y >= rect.top && c->y < rect.bottom;
}

bool CUIItem::Cursor_Inside() const {
    return Current_Cursor && Current_Cursor->IsInside(rect);
}

void CUIItem::Close() {
    if (!Has(UI_SHOWN))
        return;
    timer = 0;
    // Clearing UI_APPEARED and UI_OPENING together with UI_SHOWN lets a later Open play the whole
    // animation again.
    item_flags &= uint16_t(~(UI_SHOWN | UI_OPENING | UI_APPEARED));
    Stop_Open_Voice();
    Sleep();
}

void CUIItem::Open() {
    if (Has(UI_SHOWN))
        return;
    Wake();
    item_flags |= UI_SHOWN | UI_OPENING;
    timer = 0;
}

void CUIItem::SetFullBrightness() {
    brightness = UI_FULL_BRIGHTNESS;
}

void CUIItem::UpdateHighlight() {
    brightness = Current_Cursor && Current_Cursor->IsInside(rect) && Has(UI_HIGHLIGHTABLE) &&
                         !Has(UI_DISABLED)
                     ? UI_HIGHLIGHT_BRIGHTNESS
                     : UI_NORMAL_BRIGHTNESS;
}

void CUIItem::GetSize(float& width, float& height) {
    width = UI_Screen_Width();
    height = UI_Screen_Height();
}

// The capturing item itself passes the capture test but must still meet all the other conditions,
// a current cursor included.
bool CUIItem::Refuses_Input(uint32_t code) const {
    return Has_Flags(EXEC_DELETED) || (code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_INPUT ||
           (Captured_Item && Captured_Item != this) || !Current_Cursor || !IsVisible() ||
           !Has(UI_SHOWN) || !Has(UI_HIGHLIGHTABLE) || Has(UI_DISABLED);
}

CUIItem::Click_Read CUIItem::Read_Click(uint32_t code, uint32_t sender, const uint8_t* payload,
                                        int32_t& action, bool& release) {
    if (Refuses_Input(code))
        return CLICK_REFUSED;
    float amount = 0;
    // action and release may already be filled in when the cursor turns out to be outside, so they
    // count only with CLICK_ACTION.
    if (sender != INPUT_KIND_DIGITAL_ACTION ||
        !UI_Read_Action(code, sender, payload, action, release, amount) || !Cursor_Inside())
        return CLICK_OTHER;
    // The bit is tested after the cursor, so a click elsewhere does not use it up. It swallows a
    // single event: if that is a press, the release that follows is handled normally.
    if (Has(UI_SWALLOW)) {
        item_flags &= uint16_t(~UI_SWALLOW);
        return CLICK_REFUSED;
    }
    return CLICK_ACTION;
}

bool CUIItem::Base_Message(uint32_t code, uint32_t sender, const uint8_t* payload) {
    if (Refuses_Input(code))
        return false;
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    const bool is_action = UI_Read_Action(code, sender, payload, action, release, amount);
    if (sender == INPUT_KIND_DIGITAL_ACTION && is_action && Has(UI_CLICKABLE) && Cursor_Inside()) {
        if (Has(UI_SWALLOW)) {
            item_flags &= uint16_t(~UI_SWALLOW);
            return false;
        }
        if (action == input_action::INTERFACE_1 || action == input_action::INTERFACE_ENTER) {
            // The look is changed before the callback, and nothing here touches the item after it.
            // A release is reported even if its press did not land on this item.
            if (release) {
                UpdateHighlight();
                if (callback)
                    callback(this, 0);
            } else {
                SetFullBrightness();
                if (callback)
                    callback(this, 1);
            }
        }
        return false;
    }
    // A pressed or selected look stays while actions and keys come; the mouse's motion still
    // updates it, so an item released with the cursor outside does not stay lit.
    if (sender != INPUT_KIND_ANALOG_ACTION && brightness == UI_FULL_BRIGHTNESS)
        return false;
    // Only cursor movement refreshes the look here; other analogue actions leave the brightness as
    // it is.
    if (is_action && (action == input_action::INTERFACE_X || action == input_action::INTERFACE_Y))
        UpdateHighlight();
    return false;
}

bool CUIItem::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    return Base_Message(code, sender, payload);
}
