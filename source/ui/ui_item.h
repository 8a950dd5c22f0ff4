// CUIItem: the base of every menu element: a rectangle on the screen (pixels, right and bottom
// exclusive) that comes into view with a short animation, lights up under the cursor, reports
// the press and the release of a click to its owner's callback and draws itself as quads. The
// kinds (picture, model, text, check box, progress bar, slider, scroll boxes, list, key item,
// player model) derive from it.
//
// Every item is a kernel object of its own ("UI Item", priority -100, flags 0x1042: awake under
// the kernel's pause, input under modal input, not owned by the kernel: its owner deletes it),
// runs in the execute pass, puts itself on the draw list and receives the input manager's
// actions as a subscriber.
//
// Item flags: the value given at construction is combined with 0x107 by exclusive or, so shown,
// highlightable, clickable and opening are set unless the creator asks for them to be cleared.
//
// Opening: a timed item appears once its timer passes the appear delay and finishes at the end
// time; a chained item appears as soon as the item it waits for has finished opening and
// finishes when its own timer passes the end time. While it appears its brightness falls from
// the flash brightness (1.0) to the normal one (0.7) and "menutext.wav" plays. The chained item
// is named by its kernel id, so an item that waits for one that was deleted simply appears.
//
// Shared state (main thread): UI_Current_Cursor, the cursor all items test (set by the object
// that makes the menu cursor, replaced by an active grid's own cursor; a cursor that is
// destroyed or not named "Map Mouse" counts as none); UI_Captured_Item, the item that has
// captured input (editing, rebinding; cleared by its destructor); UI_New_Item_Draw_Order, the
// draw order new items take (0x7ffffff0 at start); UI_Render_State, the one render-state record
// of UI quads.
#pragma once

#include "kernel/execute_object.h"
#include "render/render_state.h"
#include "ui/ui_rect.h"
#include "ui/ui_services.h"

#include <cstdint>

class CMapMouse;
class CUIItem;

// Kinds.
enum UI_Kind : int32_t {
    UI_KIND_BASE = 0,
    UI_KIND_PICTURE = 1,
    UI_KIND_MODEL = 2,
    UI_KIND_TEXT = 3,
    UI_KIND_CHECK_BOX = 4,
    UI_KIND_PROGRESS_BAR = 5,
    UI_KIND_SLIDER = 6,
    UI_KIND_SCROLL_BOX = 7,
    UI_KIND_FLOAT_SCROLL_BOX = 8,
    UI_KIND_LIST = 9,
    UI_KIND_KEY_ITEM = 10,
    UI_KIND_PLAYER_MODEL = 11,
};

// Item flags.
constexpr uint16_t UI_SHOWN = 0x1;
constexpr uint16_t UI_HIGHLIGHTABLE = 0x2;
constexpr uint16_t UI_CLICKABLE = 0x4;
constexpr uint16_t UI_EDITABLE = 0x8;
constexpr uint16_t UI_OPENING = 0x100;
constexpr uint16_t UI_APPEARED = 0x200;
constexpr uint16_t UI_EDITING = 0x400;
constexpr uint16_t UI_SCROLLING = 0x800;
constexpr uint16_t UI_DISABLED = 0x1000;
constexpr uint16_t UI_SWALLOW = 0x2000;
constexpr uint16_t UI_FLAGS_TOGGLED = 0x107;
constexpr uint16_t UI_USABLE = UI_SHOWN | UI_HIGHLIGHTABLE | UI_CLICKABLE;

// Execute-object flags of UI items, grids and menus.
constexpr uint16_t UI_OBJECT_FLAGS = 0x1042;
constexpr uint16_t UI_MENU_OBJECT_FLAGS = 0x42;

constexpr float UI_NORMAL_BRIGHTNESS = 0.7f;
constexpr float UI_HIGHLIGHT_BRIGHTNESS = 0.9f;
constexpr float UI_FULL_BRIGHTNESS = 1.0f;
constexpr int32_t UI_ITEM_PRIORITY = -100;
// The open time of elements that come into view one after another.
constexpr float UI_ELEMENT_END_TIME = 0.1f;
inline constexpr char UI_ITEM_NAME[] = "UI Item";
inline constexpr char UI_OPEN_SOUND[] = "menutext.wav";
inline constexpr char UI_CLICK_SOUND[] = "menuarrows.wav";
inline constexpr char UI_ARROW_TEXTURE[] = "scroller_arrow.mt";
// The draw record flag word of UI quads.
constexpr uint32_t UI_QUAD_STYLE = 0x2030004;

// The owner's click callback: (item, 1 on press / 0 on release); a grid calls it with no item
// when it closes itself.
typedef void (*UI_Click_Callback)(CUIItem* item, int pressed);

// Shared state.
CMapMouse* UI_Current_Cursor();
void Set_UI_Current_Cursor(CMapMouse* cursor);
CUIItem* UI_Captured_Item();
void Set_UI_Captured_Item(CUIItem* item);
extern int32_t UI_New_Item_Draw_Order;
extern Render_State_Record UI_Render_State;
constexpr int32_t UI_DEFAULT_DRAW_ORDER = 0x7ffffff0;

// The four screen vertices of a UI quad (Algorithms of DrawQuad): corners (x0, y0), (x1, y0),
// (x1, y1), (x0, y1) cut to the clip rectangle with the texture rectangle (u0, v0, u1, v1 in
// 256-texel units) cut in proportion, each quarter turn moving the texture coordinates on by
// one corner; false when nothing is left inside the clip rectangle.
struct UI_Quad {
    float x[4], y[4], u[4], v[4];
};
bool UI_Cut_Quad(float x0, float y0, float x1, float y1, const UI_Rect& clip, float u0, float v0,
                 float u1, float v1, int quarter_turns, UI_Quad& out);
// The colour channel of a UI quad for the item's component and brightness:
// (b - 0.7) x (255 - C) x 3.3333333 + b x C.
float UI_Shade(float component, float brightness);

class CUIItem : public ExecuteObject {
  public:
    // Timed form: appears after appear_delay seconds, ends the animation at end_time.
    CUIItem(const UI_Rect& rect, float appear_delay, float end_time, uint16_t flags);
    // Chained form: appears once `chained` has finished opening (no chained item: at once).
    CUIItem(const UI_Rect& rect, CUIItem* chained, float end_time, uint16_t flags);
    ~CUIItem() override;

    void Execute(float frame_time) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    virtual bool IsAppearDue(float frame_time);
    virtual bool IsOpenDone(float frame_time);
    virtual bool IsVisible() const;
    virtual void DrawQuad(float x0, float y0, float x1, float y1, int quarter_turns);
    virtual void DrawFrame();
    // The cursor's x in [x0, x1) and its y in [top, bottom).
    virtual bool HitTest(float x0, float x1) const;
    virtual void Close();
    virtual void Open();
    virtual void SetFullBrightness();
    virtual void UpdateHighlight();
    // The screen size, so that the base item fills any cell it is placed in.
    virtual void GetSize(float& width, float& height);
    // Re-lays out children after the rectangle, clip rectangle, depth or draw order changed.
    virtual void Apply() {}

    bool Has(uint16_t mask) const { return (item_flags & mask) != 0; }
    bool All(uint16_t mask) const { return (item_flags & mask) == mask; }
    CUIItem* Chained_Item() const;
    void Set_Chained_Item(CUIItem* item);
    // The cursor is inside the rectangle.
    bool Cursor_Inside() const;
    // The brightness-shaded colour of the item's quads.
    void Quad_Colour(float out[3]) const;

    int32_t open_mode = 0; // 0 timed, 1 chained
    float timer = 0;
    int32_t kind = UI_KIND_BASE;
    UI_Rect rect;
    float depth = 0;
    UI_Rect clip;
    float margin_x = 1.0f, margin_y = 1.0f;
    float color[3] = {0, 255, 0};
    float alpha = 255;
    float brightness = UI_NORMAL_BRIGHTNESS;
    float flash_brightness = UI_FULL_BRIGHTNESS;
    float normal_brightness = UI_NORMAL_BRIGHTNESS;
    uint16_t item_flags = 0;
    int32_t tag = 0;
    float appear_delay = 0;
    float end_time = 0;
    UI_Sound_Ref open_sound;
    CSoundVoice* open_voice = nullptr;
    UI_Click_Callback callback = nullptr;

  protected:
    // The base open animation: appearing (Appear_Step each frame until the end time, then
    // Open_Finished), the open sound, then the draw list (unless the zoom view is on). Kinds
    // with their own Execute call it first.
    void Run_Open_Animation(float frame_time);
    // The look while the item appears: the brightness falls from flash to normal.
    virtual void Appear_Step();
    virtual void Open_Finished();
    // The click handling that every kind ends with (Message of the base).
    bool Base_Message(uint32_t code, uint32_t sender, const uint8_t* payload);
    // The common refusals of Message: deleted, not input, another item captured, no cursor,
    // not visible, not shown or not highlightable, disabled.
    bool Refuses_Input(uint32_t code) const;
    // The start of the Message of a kind that acts on a digital action with the cursor inside:
    // CLICK_REFUSED for the common refusals and for the click that the grid marked to be
    // ignored (its swallow bit is cleared); CLICK_ACTION with the action and whether it is a
    // release for a digital action with the cursor inside; CLICK_OTHER for anything else.
    enum Click_Read { CLICK_REFUSED, CLICK_OTHER, CLICK_ACTION };
    Click_Read Read_Click(uint32_t code, uint32_t sender, const uint8_t* payload, int32_t& action,
                          bool& release);
    void Stop_Open_Voice();

  private:
    void Init(const UI_Rect& rect, uint16_t flags);
    uint32_t chained_id = 0;
};

// An Escape that ended an edit (or a capture) also reaches the receivers of INTERFACE_ESC a
// frame later through the input manager; they ask this and leave it alone.
void UI_Note_Escape_Taken();
bool UI_Escape_Just_Taken();

// The action of an input message of kind 3 (digital) or 4 (analogue): its id (low 16 bits),
// whether it is a release, and the amount; false for other messages.
bool UI_Read_Action(uint32_t code, uint32_t sender, const uint8_t* payload, int32_t& action,
                    bool& release, float& amount);
