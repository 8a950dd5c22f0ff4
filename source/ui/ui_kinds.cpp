// The simple kinds of menu element (see ui_kinds.h).
#include "ui/ui_kinds.h"

#include "entity/model_entity.h"
#include "items/item_tables.h"
#include "kernel/base_server.h"
#include "model/model.h"
#include "model/model_element.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "ui/map_mouse.h"
#include "ui/ui_font.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws simple menu elements and turns input into changes of their values. Each constructor pair
// differs only in how the base item is timed, by a delay or by a chained item, and then shares one
// Setup. Draw loads a texture and its source range into the shared UI_Render_State and then issues
// quads, so the state has to be set before the quad that needs it. The check box and the slider
// change their value inside Message and then still hand the message to Base_Message. Sizes and hit
// areas derive from the rectangle's height, so drawing and hit tests have to use the same
// multiples.
constexpr char CHECK_OFF[] = "checbox.mt";
constexpr char CHECK_ON[] = "checbox_on.mt";
constexpr char BAR_CAP[] = "skroll2.mt";
constexpr char SLIDER_TRACK[] = "cirk_slide.mt";
constexpr char SLIDER_KNOB[] = "cirkl.mt";
constexpr char SLIDER_MIN[] = "min.mt";
constexpr char SLIDER_MAX[] = "max.mt";

// The state is global and stays in force for all following quads until it is set again; the slider
// relies on this to draw both track pieces after one call.
void Use_Texture(Texture_class* texture, float u0 = 0, float v0 = 0, float u1 = 256,
                 float v1 = 256) {
    UI_Render_State.texture0 = texture;
    UI_Render_State.u0 = u0, UI_Render_State.v0 = v0;
    UI_Render_State.u1 = u1, UI_Render_State.v1 = v1;
}

// value / (maximum - minimum), 0 for an empty range.
float Fraction(float value, float minimum, float maximum) {
    const float span = maximum - minimum;
    return span != 0 ? value / span : 0.0f;
}

} // namespace

float UI_Current_Font_Height() {
    const CUIFont* f = UI_Current_Font();
    // The negative result is the mark that the GetSize methods test before they fall back to
    // CUIItem::GetSize.
    return f ? f->box_height : -1.0f;
}

// Two passes are needed, since the radius can be measured only once the mean is known. The mean
// leans towards dense areas, so this is not the smallest sphere: points at x = 0, 0 and 6 give
// centre 2 and radius 4.
Sphere3D Model_Point_Sphere(const CModel& model) {
    Vector3D sum;
    int count = 0;
    for (int i = 0; i < model.Node_Count(); ++i)
        if (const CGeomObject* g = model.Geometry(uint16_t(i)))
            for (int p = 0; p < int(g->point_count); ++p) {
                sum += model.GetNodePoint(uint16_t(i), p);
                ++count;
            }
    Sphere3D sphere;
    // Leaves before the division by count. CUIModelItem::Draw reads the negative radius as nothing
    // to draw.
    if (count == 0) {
        sphere.radius = -1.0f;
        return sphere;
    }
    sphere.center = sum * (1.0f / float(count));
    // Squared distances are compared, so one square root at the end is enough.
    float r2 = 0;
    for (int i = 0; i < model.Node_Count(); ++i)
        if (const CGeomObject* g = model.Geometry(uint16_t(i)))
            for (int p = 0; p < int(g->point_count); ++p)
                r2 = std::max(r2, (model.GetNodePoint(uint16_t(i), p) - sphere.center).Length2());
    sphere.radius = std::sqrt(r2);
    return sphere;
}

// ---- picture ----

CUIPicture::CUIPicture(const char* name, int turns, const UI_Rect& r, float delay, float end,
                       uint16_t flags)
    : CUIItem(r, delay, end, flags) {
    Setup(name, turns);
}

CUIPicture::CUIPicture(const char* name, int turns, const UI_Rect& r, CUIItem* chained, float end,
                       uint16_t flags)
    : CUIItem(r, chained, end, flags) {
    Setup(name, turns);
}

void CUIPicture::Setup(const char* name, int turns) {
    kind = UI_KIND_PICTURE;
    texture.Get(name);
    u0 = v0 = 0;
    u1 = v1 = 256;
    quarter_turns = turns;
}

void CUIPicture::Set_Texture(const char* name) {
    texture.Get(name);
}

void CUIPicture::Draw() {
    // Texture() prefers the external texture, so a picture is skipped only when neither that nor
    // the named one is there.
    if (!Has(UI_APPEARED) || UI_Zoom_View() || !Texture())
        return;
    Use_Texture(Texture(), u0, v0, u1, v1);
    DrawQuad(rect.left, rect.top, rect.right, rect.bottom, quarter_turns);
}

// ---- model view ----

CUIModelItem::CUIModelItem(Model_Entity_class* entity, const UI_Rect& r, float delay, float end,
                           uint16_t flags, float mx, float my)
    : CUIItem(r, delay, end, flags) {
    Setup(entity, mx, my);
}

CUIModelItem::CUIModelItem(Model_Entity_class* entity, const UI_Rect& r, CUIItem* chained,
                           float end, uint16_t flags, float mx, float my)
    : CUIItem(r, chained, end, flags) {
    Setup(entity, mx, my);
}

void CUIModelItem::Setup(Model_Entity_class* entity, float mx, float my) {
    kind = UI_KIND_MODEL;
    margin_x = mx, margin_y = my;
    // Done after the base constructor has stored the caller's flags, so passing either of these
    // two has no effect.
    item_flags &= uint16_t(~(UI_HIGHLIGHTABLE | UI_CLICKABLE));
    SetModel(entity);
}

// The entity is looked up by id on each call rather than kept as a pointer, so callers must be
// ready for null at any frame. The item's own kernel is preferred, and the current one serves when
// it has none.
Model_Entity_class* CUIModelItem::Entity() const {
    if (!entity_id)
        return nullptr;
    Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
    return kernel ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(entity_id))
                  : nullptr;
}

// The sphere is computed once here; if the entity's model changes later, SetModel has to be called
// again for the framing to follow. A null entity empties the view.
void CUIModelItem::SetModel(Model_Entity_class* entity) {
    entity_id = entity ? entity->Id() : 0;
    bounds = Sphere3D{};
    bounds.radius = -1.0f;
    if (entity && entity->Model())
        bounds = Model_Point_Sphere(*entity->Model());
}

void CUIModelItem::Execute(float dt) {
    Run_Open_Animation(dt);
    if (!Has(UI_SHOWN) || Has_Flags(EXEC_DELETED))
        return;
    Model_Entity_class* entity = Entity();
    if (!entity)
        return;
    // The angle is the elapsed share of a period: with the period of 3 seconds, a spin_time of
    // 0.75 gives a quarter turn. Time advances only while the item is shown and its entity is
    // found.
    const Matrix3D spin = Matrix3D::Rotation_Z(spin_time * 2.0f * MATH_PI / spin_period);
    orientation = spin;
    // An entity whose name has a record in the items table gets that record's angles combined with
    // the spin; one without a record keeps the plain spin set above.
    if (const CItemInfo* record = Items_Table().Find(entity->Name().Text())) {
        const Matrix3D shown = Matrix3D::From_Euler(record->item_angles.x, record->item_angles.y,
                                                    record->item_angles.z);
        Matrix3D::Multiply(orientation, shown, spin);
    }
    spin_time += dt;
    // Restarts at zero and drops the remainder, so 2.99 + 0.02 gives 0 and not 0.01.
    if (spin_time >= spin_period)
        spin_time = 0;
}

void CUIModelItem::Draw() {
    RenderDevice* device = UI_Device();
    if (!Has(UI_APPEARED) || UI_Zoom_View() || !device)
        return;
    // The device's infravisor value is switched off for the model alone and put back before the
    // frame, so that what is drawn later sees it unchanged.
    const uint8_t fog = device->infravisor;
    device->infravisor = 0;
    Model_Entity_class* entity = Entity();
    // A radius of 0 (all points in one place) or -1 (no points) skips the model, but the frame
    // below is still drawn.
    if (entity && bounds.radius > 0) {
        const float r[4] = {rect.left, rect.top, rect.right, rect.bottom};
        entity->DrawInRect(r, orientation, bounds);
    }
    device->infravisor = fog;
    DrawFrame();
}

// ---- check box ----

CUICheckBox::CUICheckBox(bool value, const UI_Rect& r, float delay, float end, uint16_t flags)
    : CUIItem(r, delay, end, flags) {
    Setup(value);
}

CUICheckBox::CUICheckBox(bool value, const UI_Rect& r, CUIItem* chained, float end, uint16_t flags)
    : CUIItem(r, chained, end, flags) {
    Setup(value);
}

void CUICheckBox::Setup(bool value) {
    kind = UI_KIND_CHECK_BOX;
    off_texture.Get(CHECK_OFF);
    on_texture.Get(CHECK_ON);
    click.Get(UI_CLICK_SOUND);
    checked = value;
}

void CUICheckBox::Set(bool value) {
    if (value != checked && !Has(UI_OPENING))
        checked = value;
}

void CUICheckBox::Draw() {
    if (!Has(UI_APPEARED) || UI_Zoom_View())
        return;
    Use_Texture(checked ? on_texture.Get() : off_texture.Get());
    DrawQuad(rect.left, rect.top, rect.right, rect.bottom, 0);
}

void CUICheckBox::GetSize(float& width, float& height) {
    const float h = UI_Current_Font_Height();
    if (h < 0)
        return CUIItem::GetSize(width, height);
    width = height = h;
}

bool CUICheckBox::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    const Click_Read read = Read_Click(code, sender, payload, action, release);
    if (read == CLICK_REFUSED)
        return false;
    // Only the press toggles. The release of the same button is passed on without effect, so a
    // full click changes the state once.
    if (read == CLICK_ACTION) {
        if (!release &&
            (action == input_action::INTERFACE_1 || action == input_action::INTERFACE_ENTER)) {
            click.Play_Once();
            checked = !checked;
        }
    }
    return Base_Message(code, sender, payload);
}

// ---- progress bar ----

CUIProgressBar::CUIProgressBar(const UI_Rect& r, float delay, float end, float v, float lo,
                               float hi, uint16_t flags)
    : CUIItem(r, delay, end, flags) {
    Setup(v, lo, hi);
}

CUIProgressBar::CUIProgressBar(const UI_Rect& r, CUIItem* chained, float end, float v, float lo,
                               float hi, uint16_t flags)
    : CUIItem(r, chained, end, flags) {
    Setup(v, lo, hi);
}

void CUIProgressBar::Setup(float v, float lo, float hi) {
    kind = UI_KIND_PROGRESS_BAR;
    value = v, minimum = lo, maximum = hi;
    cap.Get(BAR_CAP);
}

void CUIProgressBar::Set(float v) {
    if (v != value && !Has(UI_OPENING))
        value = v;
}

void CUIProgressBar::GetSize(float& width, float& height) {
    const float h = UI_Current_Font_Height();
    if (h < 0)
        return CUIItem::GetSize(width, height);
    // 1.125 is twice the 0.5625 used in Draw, which makes it the full width of the cap.
    width = 1.125f * h + UI_Screen_Width();
    height = h;
}

void CUIProgressBar::Draw() {
    if (!Has(UI_APPEARED) || UI_Zoom_View())
        return;
    // h is half the cap's width and e the point the value reaches. With a rectangle from 0 to 200,
    // a height of 32 and a value of 50 in the range 0 to 100, h is 18 and e is 100: the fill
    // covers 0 to 82 and the cap 82 to 118. The max and min keep both inside the rectangle at the
    // ends of the range, so an empty bar shows half a cap, from 0 to 18.
    const float h = rect.Height() * 0.5625f;
    const float e = rect.left + Fraction(value, minimum, maximum) * rect.Width();
    const float fill_end = std::max(rect.left, e - h);
    Use_Texture(nullptr);
    DrawQuad(rect.left, rect.top, fill_end, rect.bottom, 0);
    Use_Texture(cap.Get(), 72, 0, 216, 256);
    DrawQuad(fill_end, rect.top, std::min(rect.right, e + h), rect.bottom, 0);
    DrawFrame();
}

// ---- slider ----

CUISlider::CUISlider(const UI_Rect& r, float delay, float end, float v, float lo, float hi,
                     uint16_t flags)
    : CUIItem(r, delay, end, flags) {
    Setup(v, lo, hi);
}

CUISlider::CUISlider(const UI_Rect& r, CUIItem* chained, float end, float v, float lo, float hi,
                     uint16_t flags)
    : CUIItem(r, chained, end, flags) {
    Setup(v, lo, hi);
}

void CUISlider::Setup(float v, float lo, float hi) {
    kind = UI_KIND_SLIDER;
    value = v, minimum = lo, maximum = hi;
    // A tenth of the range, so 0 to 5 moves by 0.5. It is worked out only here; writing minimum or
    // maximum later leaves the step as it was.
    step = (hi - lo) * 0.1f;
    track.Get(SLIDER_TRACK);
    knob.Get(SLIDER_KNOB);
    min_end.Get(SLIDER_MIN);
    max_end.Get(SLIDER_MAX);
    click.Get(UI_CLICK_SOUND);
    dragging = false;
}

void CUISlider::Set(float v) {
    if (v != value && !Has(UI_OPENING))
        value = v;
}

void CUISlider::GetSize(float& width, float& height) {
    const float h = UI_Current_Font_Height();
    if (h < 0)
        return CUIItem::GetSize(width, height);
    // 5 h is what the fixed parts take: two ends of 2 h each and the knob of h.
    width = 5.0f * h + UI_Screen_Width();
    height = h;
}

// The centre stays 2.5 h away from both sides, 2 h for the end piece and half of h for the knob.
// With a rectangle from 0 to 300 and h = 20 in the range 0 to 100, the value 0 gives 50, 50 gives
// 150 and 100 gives 250.
float CUISlider::Knob_Centre() const {
    const float h = rect.Height();
    return rect.left + (rect.Width() - 5.0f * h) * Fraction(value, minimum, maximum) + 2.5f * h;
}

void CUISlider::Draw() {
    if (!Has(UI_APPEARED) || UI_Zoom_View())
        return;
    // The pieces lie side by side and the track is left open under the knob. In a rectangle from 0
    // to 300 with h = 20 and the knob at 150 they are: end 0 to 40, track 40 to 140, knob 140 to
    // 160, track 160 to 260, end 260 to 300.
    const float h = rect.Height();
    const float m = Knob_Centre();
    const float t = rect.top, b = rect.bottom;
    Use_Texture(min_end.Get());
    DrawQuad(rect.left, t, rect.left + 2 * h, b, 0);
    Use_Texture(track.Get());
    DrawQuad(rect.left + 2 * h, t, m - 0.5f * h, b, 0);
    DrawQuad(m + 0.5f * h, t, rect.right - 2 * h, b, 0);
    Use_Texture(max_end.Get());
    DrawQuad(rect.right - 2 * h, t, rect.right, b, 0);
    Use_Texture(knob.Get());
    DrawQuad(m - 0.5f * h, t, m + 0.5f * h, b, 0);
}

bool CUISlider::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    if (Refuses_Input(code))
        return false;
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    const bool is_action = UI_Read_Action(code, sender, payload, action, release, amount);
    const CMapMouse* cursor = UI_Current_Cursor();
    if (!Cursor_Inside()) {
        // Any accepted message that arrives while the cursor is outside ends the drag, so the knob
        // does not stay attached after the cursor has left.
        dragging = false;
    } else if (is_action && sender == INPUT_KIND_DIGITAL_ACTION) {
        if (Has(UI_SWALLOW)) {
            item_flags &= uint16_t(~UI_SWALLOW);
            return false;
        }
        const float h = rect.Height();
        const float m = Knob_Centre();
        // Steps stop at the limits: in the range 0 to 1 with step 0.1, a value of 0.95 goes up to
        // 1.
        const float down = std::max(minimum, value - step), up = std::min(maximum, value + step);
        switch (action) {
        case input_action::INTERFACE_1:
            // Tested before the areas, so letting go ends a drag wherever in the slider the cursor
            // is.
            if (release) {
                dragging = false;
            } else if (HitTest(rect.left, rect.left + 2 * h)) {
                click.Play_Once();
                value = down;
            } else if (HitTest(rect.right - 2 * h, rect.right)) {
                click.Play_Once();
                value = up;
            } else if (HitTest(rect.left + 2 * h, m - 0.5f * h) ||
                       HitTest(m + 0.5f * h, rect.right - 2 * h)) {
                // The click is measured along the stretch between the two end pieces. From 0 to
                // 300 with h = 20 the span is 220, so a click at 95 in the range 0 to 100 gives
                // (95 - 40) / 220, which is 25. The zero test guards the division.
                const float span = rect.Width() - 4 * h;
                if (span != 0)
                    value = minimum + (cursor->x - rect.left - 2 * h) * (maximum - minimum) / span;
            } else if (HitTest(m - 0.5f * h, m + 0.5f * h)) {
                dragging = true;
                // Keeps the distance between cursor and knob centre, so the knob does not jump
                // when it is grabbed off centre.
                drag_offset = m - cursor->x;
            }
            break;
        case input_action::INTERFACE_ENTER:
            if (!release)
                value = (minimum + maximum) * 0.5f;
            break;
        case input_action::INTERFACE_HOME:
            if (!release)
                value = minimum;
            break;
        case input_action::INTERFACE_END:
            if (!release)
                value = maximum;
            break;
        case input_action::INTERFACE_LEFT:
            if (!release)
                value = down;
            break;
        case input_action::INTERFACE_RIGHT:
            if (!release)
                value = up;
            break;
        default:
            break;
        }
    } else if (is_action && dragging &&
               (action == input_action::INTERFACE_X || action == input_action::INTERFACE_Y)) {
        const float h = rect.Height();
        // The inverse of Knob_Centre. If the knob at 150 was grabbed at 145, the offset is 5; with
        // the cursor at 165, c is 170 and the value (170 - 50) / 200 of the range 0 to 100, which
        // is 60. Beyond either end the value takes the limit, and a slider too narrow to have a
        // span takes the maximum instead of dividing by zero.
        const float c = cursor->x + drag_offset;
        const float span = rect.Width() - 5 * h;
        if (c < rect.left + 2.5f * h)
            value = minimum;
        else if (c >= rect.right - 2.5f * h || span <= 0)
            value = maximum;
        else
            value = minimum + (maximum - minimum) * (c - rect.left - 2.5f * h) / span;
    }
    return Base_Message(code, sender, payload);
}
