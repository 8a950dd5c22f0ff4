// The scroll boxes (see ui_scroll_box.h).
#include "ui/ui_scroll_box.h"

#include "platform/input_action_table.h"
#include "ui/map_mouse.h"
#include "ui/signature_file.h"
#include "ui/ui_kinds.h"

#include <algorithm>

// ---- the shared part ----

CUIArrowBox::CUIArrowBox(const UI_Rect& r, float delay, float end, uint16_t flags)
    : CUIItem(r, delay, end, flags) {
    arrow.Get(UI_ARROW_TEXTURE);
    click.Get(UI_CLICK_SOUND);
}

CUIArrowBox::CUIArrowBox(const UI_Rect& r, CUIItem* chained, float end, uint16_t flags)
    : CUIItem(r, chained, end, flags) {
    arrow.Get(UI_ARROW_TEXTURE);
    click.Get(UI_CLICK_SOUND);
}

CUIArrowBox::~CUIArrowBox() = default;

// For a box 200 wide and 20 high with margin_x 1, e is 22 and the text spans 22 to 178.
UI_Rect CUIArrowBox::Inner_Rect() const {
    const float e = rect.Height() + 2.0f * margin_x;
    return UI_Rect{rect.left + e, rect.top, rect.right - e, rect.bottom};
}

void CUIArrowBox::Make_Inner(const char* text, float mx, float my) {
    // The margins are set before the text is made, because Inner_Rect reads margin_x.
    margin_x = mx, margin_y = my;
    CUIItem* chained = Chained_Item();
    // Only the editable flag is handed down; the box's other flags stay with the box.
    const uint16_t flags = uint16_t(item_flags & UI_EDITABLE);
    if (open_mode == 1)
        inner.reset(new CUIText(text, Inner_Rect(), chained, end_time, flags, UI_TEXT_REVEAL_TAIL,
                                UI_ALIGN_CENTRE));
    else
        inner.reset(new CUIText(text, Inner_Rect(), appear_delay, end_time, flags,
                                UI_TEXT_REVEAL_TAIL, UI_ALIGN_CENTRE));
    // The text does not highlight by itself; UpdateHighlight copies the box's brightness to it, so
    // the two light up together.
    inner->item_flags &= uint16_t(~UI_HIGHLIGHTABLE);
    inner->margin_x = mx, inner->margin_y = my;
    // A box that is not shown closes its text at once, so the text does not appear without it.
    if (!Has(UI_SHOWN))
        inner->Close();
}

void CUIArrowBox::Draw() {
    if (!Has(UI_APPEARED) || UI_Zoom_View())
        return;
    const float h = rect.Height();
    UI_Render_State.texture0 = arrow.Get();
    UI_Render_State.u0 = UI_Render_State.v0 = 0;
    UI_Render_State.u1 = UI_Render_State.v1 = 256;
    DrawQuad(rect.left, rect.top, rect.left + h, rect.bottom, 0);
    // The left and right coordinates are swapped, which mirrors the one arrow texture for the
    // right end.
    DrawQuad(rect.right, rect.top, rect.right - h, rect.bottom, 0);
    DrawFrame();
}

bool CUIArrowBox::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    const Click_Read read = Read_Click(code, sender, payload, action, release);
    if (read == CLICK_REFUSED)
        return false;
    // A refused click has already returned false without reaching Base_Message; everything else is
    // passed on to it below, even after being handled here. Releases change nothing in this block.
    if (read == CLICK_ACTION) {
        if (!release) {
            const float h = rect.Height();
            const bool editable = Has(UI_EDITABLE) && inner;
            switch (action) {
            case input_action::INTERFACE_1:
                // The text is tested before the arrows, and only in an editable box. The arrow
                // tests take a square at each end, as wide as the box is high, matching what Draw
                // paints.
                if (editable && UI_Current_Cursor()->IsInside(inner->rect)) {
                    inner->BeginEdit(nullptr, nullptr);
                    // Tells the derived box that editing began; CUIFloatScrollBox notes it in
                    // typed and collects the number later in Execute.
                    Editing_Begun();
                } else if (HitTest(rect.left, rect.left + h)) {
                    Back();
                } else if (HitTest(rect.right - h, rect.right)) {
                    Forward();
                }
                break;
            case input_action::INTERFACE_ENTER:
                if (editable) {
                    inner->BeginEdit(nullptr, nullptr);
                    Editing_Begun();
                }
                break;
            case input_action::INTERFACE_LEFT:
                Back();
                break;
            case input_action::INTERFACE_RIGHT:
                Forward();
                break;
            default:
                break;
            }
        }
    }
    return Base_Message(code, sender, payload);
}

void CUIArrowBox::Close() {
    CUIItem::Close();
    if (inner)
        inner->Close();
}

void CUIArrowBox::Open() {
    CUIItem::Open();
    if (inner)
        inner->Open();
}

void CUIArrowBox::SetFullBrightness() {
    brightness = UI_FULL_BRIGHTNESS;
    if (inner)
        inner->brightness = UI_FULL_BRIGHTNESS;
}

void CUIArrowBox::UpdateHighlight() {
    CUIItem::UpdateHighlight();
    if (inner)
        inner->brightness = brightness;
}

void CUIArrowBox::GetSize(float& width, float& height) {
    const float h = UI_Current_Font_Height();
    // A negative font height cannot size the box, so the base class's size is used.
    if (h < 0)
        return CUIItem::GetSize(width, height);
    width = (h + margin_x) * 2.0f + UI_Screen_Width();
    height = h;
}

void CUIArrowBox::Apply() {
    if (!inner)
        return;
    inner->rect = Inner_Rect();
    inner->clip = clip;
    inner->depth = depth;
    inner->Set_Draw_Order(Draw_Order());
    inner->SetTextAlways(inner->Text().c_str());
    inner->Apply();
}

// ---- scroll box ----

CUIScrollBox::CUIScrollBox(const std::vector<std::string>& list, const UI_Rect& r, float delay,
                           float end, uint16_t flags, float mx, float my)
    : CUIArrowBox(r, delay, end, flags) {
    Setup(list, mx, my);
}

CUIScrollBox::CUIScrollBox(const std::vector<std::string>& list, const UI_Rect& r, CUIItem* chained,
                           float end, uint16_t flags, float mx, float my)
    : CUIArrowBox(r, chained, end, flags) {
    Setup(list, mx, my);
}

void CUIScrollBox::Setup(const std::vector<std::string>& list, float mx, float my) {
    kind = UI_KIND_SCROLL_BOX;
    // The box keeps its own copy, so the caller's list need not live on. The index is 0 for an
    // empty list and otherwise names one of the strings.
    strings = list;
    index = 0;
    Make_Inner(strings.empty() ? "" : strings[0].c_str(), mx, my);
}

void CUIScrollBox::Back() {
    // Stops at the first string instead of wrapping, and without a click. A busy text also blocks
    // the step, so the string is not replaced while it is opening or being typed over.
    if (Inner_Busy() || index <= 0)
        return;
    click.Play_Once();
    --index;
    inner->SetText(strings[size_t(index)].c_str());
}

void CUIScrollBox::Forward() {
    // The sum is compared as int, so an empty list gives 1 >= 0 and returns before any string is
    // indexed. With 3 strings, index 2 is the last.
    if (Inner_Busy() || index + 1 >= int(strings.size()))
        return;
    click.Play_Once();
    ++index;
    inner->SetText(strings[size_t(index)].c_str());
}

void CUIScrollBox::SetIndex(int value) {
    // With 3 strings, 5 becomes 2 and -1 becomes 0. An empty list is kept away from std::clamp,
    // whose upper bound would be -1. Unlike Back and Forward, this does not wait for a busy text.
    index = strings.empty() ? 0 : std::clamp(value, 0, int(strings.size()) - 1);
    if (inner)
        inner->SetTextAlways(strings.empty() ? "" : strings[size_t(index)].c_str());
}

void CUIScrollBox::Set_Strings(const std::vector<std::string>& list) {
    strings = list;
    // The old index is fitted to the new list: index 4 with 2 new strings becomes 1.
    SetIndex(index);
}

void CUIScrollBox::LoadValue(SignatureFile& file) {
    // The index comes first and the list only for an editable box, as SaveValue writes them. The
    // flag must therefore be the same at saving and loading, or the later reads fall out of step.
    index = file.ReadInt();
    if (Has(UI_EDITABLE)) {
        strings.clear();
        file.ReadList(strings);
    }
    // The index must name a string of the list.
    index = strings.empty() ? 0 : std::clamp(index, 0, int(strings.size()) - 1);
    if (!strings.empty() && index >= 1 && inner)
        inner->SetTextAlways(strings[size_t(index)].c_str());
}

void CUIScrollBox::SaveValue(SignatureFile& file) {
    file.WriteInt(index);
    if (!Has(UI_EDITABLE))
        return;
    // Typed text lives only in the inner item until now. It replaces the selected string; with an
    // empty list it becomes the first one, so that index 0 names it.
    if (inner) {
        if (index >= 0 && index < int(strings.size()))
            strings[size_t(index)] = inner->Text();
        else if (strings.empty())
            strings.push_back(inner->Text());
    }
    file.WriteList(strings);
}

// ---- float scroll box ----

CUIFloatScrollBox::CUIFloatScrollBox(int v, const UI_Rect& r, float delay, float end, int lo,
                                     int hi, int st, uint16_t flags, float mx, float my)
    : CUIArrowBox(r, delay, end, flags) {
    Setup(v, lo, hi, st, mx, my);
}

CUIFloatScrollBox::CUIFloatScrollBox(int v, const UI_Rect& r, CUIItem* chained, float end, int lo,
                                     int hi, int st, uint16_t flags, float mx, float my)
    : CUIArrowBox(r, chained, end, flags) {
    Setup(v, lo, hi, st, mx, my);
}

void CUIFloatScrollBox::Setup(int v, int lo, int hi, int st, float mx, float my) {
    kind = UI_KIND_FLOAT_SCROLL_BOX;
    value = v, minimum = lo, maximum = hi, step = st;
    typed = false;
    Make_Inner(UI_Number_Text(v).c_str(), mx, my);
    inner->filter = AcceptChar;
}

bool CUIFloatScrollBox::AcceptChar(char c) {
    // Judges a single character without its place, so '-' is accepted anywhere in the text.
    return (c >= '0' && c <= '9') || c == '-';
}

// The callers have already applied the limit. The click sounds even when the value stays put at a
// limit, but the text is set only if it shows another number.
void CUIFloatScrollBox::Change(int v) {
    click.Play_Once();
    value = v;
    if (!inner->NumberEquals(value))
        inner->SetNumber(value);
}

void CUIFloatScrollBox::Back() {
    if (Inner_Busy())
        return;
    // The 64-bit difference cannot overflow near the lowest int. With value 3, step 5 and minimum
    // 0, -2 is raised to 0.
    Change(int(std::max<int64_t>(minimum, int64_t(value) - step)));
}

void CUIFloatScrollBox::Forward() {
    if (Inner_Busy())
        return;
    // With value 98, step 5 and maximum 100, 103 is cut to 100.
    Change(int(std::min<int64_t>(maximum, int64_t(value) + step)));
}

void CUIFloatScrollBox::SetValue(int v) {
    // The inner std::max keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow; with minimum 10 and maximum 5 the result is always 10.
    value = std::clamp(v, minimum, std::max(minimum, maximum));
    if (inner)
        inner->SetNumberAlways(value);
}

void CUIFloatScrollBox::Execute(float dt) {
    Run_Open_Animation(dt);
    // Waits until the editing that set typed is over, so a half-typed number is never taken.
    if (!typed || !inner || inner->Has(UI_EDITING))
        return;
    const long typed_value = inner->Number();
    // Clamped while still a long and only then narrowed to int. A typed 250 with maximum 100
    // becomes 100, and the text is corrected below unless it is still opening.
    value = int(std::clamp<long>(typed_value, minimum, std::max(minimum, maximum)));
    if (!inner->NumberEquals(value) && !inner->Has(UI_OPENING))
        inner->SetNumber(value);
    // Cleared so that each edit is taken over once.
    typed = false;
}

void CUIFloatScrollBox::LoadValue(SignatureFile& file) {
    // Going through SetValue clamps the stored number to this box's range and shows it.
    SetValue(file.ReadIntPair());
}

void CUIFloatScrollBox::SaveValue(SignatureFile& file) {
    file.WriteIntPair(value);
}
