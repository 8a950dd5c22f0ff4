// The UI text item and its editing (see ui_text.h).
#include "ui/ui_text.h"

#include "kernel/base_server.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "sys/window.h"
#include "ui/ui_font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Lays out, reveals and edits a line of text around one cached number, the squeeze. A change of
// text or cursor space resets it to -1, and the next GlyphWidth call recomputes it. Alignment,
// drawing and measuring on screen go through GlyphWidth, so they agree. Execute only runs the
// item's opening animation; Appear_Step and Open_Finished keep the reveal counter that Draw reads.
// Keys reach Message, which edits at the cursor between BeginEdit and EndEdit.
std::string UI_Number_Text(long number) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", number);
    return text;
}

CUIText::CUIText(const char* text, const UI_Rect& r, float delay, float end, uint16_t flags,
                 int tail, int align)
    : CUIItem(r, delay, end, flags) {
    Init_Text(text, tail, align);
}

CUIText::CUIText(const char* text, const UI_Rect& r, CUIItem* chained, float end, uint16_t flags,
                 int tail, int align)
    : CUIItem(r, chained, end, flags) {
    Init_Text(text, tail, align);
}

CUIText::CUIText(long number, const UI_Rect& r, float delay, float end, uint16_t flags, int tail,
                 int align)
    : CUIItem(r, delay, end, flags) {
    Init_Text(UI_Number_Text(number).c_str(), tail, align);
}

CUIText::CUIText(long number, const UI_Rect& r, CUIItem* chained, float end, uint16_t flags,
                 int tail, int align)
    : CUIItem(r, chained, end, flags) {
    Init_Text(UI_Number_Text(number).c_str(), tail, align);
}

// Shared by the four constructors. A null text becomes empty and a long one is cut to the maximum,
// so the length limit holds before anything is measured.
void CUIText::Init_Text(const char* text, int tail, int align) {
    kind = UI_KIND_TEXT;
    text_ = text ? text : "";
    if (text_.size() > size_t(UI_TEXT_MAX_LENGTH))
        text_.resize(size_t(UI_TEXT_MAX_LENGTH));
    spacing = 1.0f;
    cursor_width = 1.0f;
    cursor_brightness = UI_HIGHLIGHT_BRIGHTNESS;
    filter = nullptr;
    // Negative means not computed yet. A real squeeze lies between 0 and 1, so the two cannot be
    // confused.
    squeeze = -1.0f;
    font = UI_Fonts() ? UI_Fonts()->current : 0;
    visible_characters = -1;
    cursor = -1;
    cursor_extra = 0;
    reveal_tail = tail;
    alignment = align;
    // Brightness change per character of age. With normal 100, flash 200 and a tail of 5 the step
    // is -20. A tail of 0 would divide by zero, so it gets a step of 0.
    reveal_step = tail != 0 ? (normal_brightness - flash_brightness) / float(tail) : 0.0f;
    if (Base_server* kernel = Kernel())
        kernel->Add_Input_Focus(this);
}

CUIText::~CUIText() {
    // Editing ends without its callback (the owner may be going too); the captured input is
    // let go by the item's destructor.
    if (Base_server* kernel = Kernel())
        kernel->Remove_Input_Focus(this);
}

long CUIText::Number() const {
    return std::strtol(text_.c_str(), nullptr, 10);
}

void CUIText::SetText(const char* text) {
    if (TextEquals(text) || Has(UI_OPENING))
        return;
    SetTextAlways(text);
}

// Equality is by parsed value, not by spelling: a text of "007" already equals 7 and stays as it
// is.
void CUIText::SetNumber(long number) {
    if (NumberEquals(number) || Has(UI_OPENING))
        return;
    SetNumberAlways(number);
}

void CUIText::SetTextAlways(const char* text) {
    text_ = text ? text : "";
    if (text_.size() > size_t(UI_TEXT_MAX_LENGTH))
        text_.resize(size_t(UI_TEXT_MAX_LENGTH));
    // A shorter text pulls the edit cursor back to its end: cursor 8 with a new text of 3
    // characters becomes 3. The -1 of an item not being edited passes untouched.
    if (cursor > int(text_.size()))
        cursor = int(text_.size());
    Changed();
}

void CUIText::SetNumberAlways(long number) {
    SetTextAlways(UI_Number_Text(number).c_str());
}

// Divides the room left for glyphs by the width they want at the item's height. Rect 100 x 20, box
// height 10 and two glyphs 30 wide: scale 2, wanted 120, room 100 - 1 = 99, squeeze 0.825. Spacing
// and the cursor's space are taken off first because they are not squeezed themselves.
void CUIText::Compute_Squeeze() {
    const CUIFontList* list = UI_Fonts();
    const CUIFont* f = list ? list->Font(font) : nullptr;
    if (!f || f->box_height <= 0) {
        squeeze = 1.0f;
        return;
    }
    const float s = rect.Height() / f->box_height;
    float sum = 0;
    for (char ch : text_) {
        const uint8_t c = uint8_t(ch);
        if (c == ' ') {
            sum += f->box_width;
            continue;
        }
        const int g = list->FindFontForChar(c, font);
        // A character that no font of the chain has is measured with the item's own font, the same
        // fallback as in GlyphWidth.
        sum += (g >= 0 ? list->Font(g) : f)->glyphs[c].width;
    }
    const float room =
        rect.Width() - float(std::max<int>(int(text_.size()) - 1, 0)) * spacing - cursor_extra;
    const float wanted = sum * s;
    squeeze = wanted > 0 ? room / wanted : 1.0f;
    // The upper limit keeps short text from being stretched; the lower one catches a rect too
    // narrow even for the spacing, where the room is negative.
    squeeze = std::clamp(squeeze, 0.0f, 1.0f);
}

float CUIText::GlyphWidth(uint8_t c) {
    const CUIFontList* list = UI_Fonts();
    const CUIFont* f = list ? list->Font(font) : nullptr;
    if (!f || f->box_height <= 0)
        return 0;
    const float s = rect.Height() / f->box_height;
    const int g = list->FindFontForChar(c, font);
    const CUIFont* gf = g >= 0 ? list->Font(g) : f;
    // Computed on first use after a change. Compute_Squeeze reads the glyph table directly and
    // must not call GlyphWidth, or the two would recurse.
    if (squeeze < 0)
        Compute_Squeeze();
    return s * squeeze * (c == ' ' ? f->box_width : gf->glyphs[c].width);
}

// Width on screen, with spacing only between characters, so n characters have n - 1 gaps. Squeezed
// text comes out as wide as the rect: in the example of Compute_Squeeze, 120 x 0.825 + 1 = 100.
float CUIText::TextWidth() {
    float width = cursor_extra;
    if (!text_.empty())
        width += float(text_.size() - 1) * spacing;
    for (char c : text_)
        width += GlyphWidth(uint8_t(c));
    return width;
}

// Natural size in the font's own units, without the scale to the rect and without the squeeze,
// unlike TextWidth.
void CUIText::GetSize(float& width, float& height) {
    const CUIFontList* list = UI_Fonts();
    const CUIFont* f = list ? list->Font(font) : nullptr;
    if (!f) {
        width = height = 0;
        return;
    }
    width = cursor_extra;
    if (!text_.empty())
        width += float(text_.size() - 1) * spacing;
    for (char ch : text_) {
        const uint8_t c = uint8_t(ch);
        if (c == ' ') {
            width += f->box_width;
            continue;
        }
        const int g = list->FindFontForChar(c, font);
        if (g >= 0)
            width += list->Font(g)->glyphs[c].width;
    }
    height = f->box_height;
}

void CUIText::DrawGlyph(uint8_t c, float x, float b) {
    const CUIFontList* list = UI_Fonts();
    const int g = list ? list->FindFontForChar(c, font) : -1;
    if (g < 0)
        return;
    // The glyph may come from another font of the chain, so texture, scale and cell height must be
    // read from that font and not from the item's.
    const CUIFont* gf = list->Font(g);
    const UI_Glyph& glyph = gf->glyphs[c];
    const float k = gf->scale;
    UI_Render_State.texture0 = gf->texture;
    UI_Render_State.u0 = k * glyph.x;
    UI_Render_State.v0 = k * glyph.y;
    UI_Render_State.u1 = k * (glyph.x + glyph.width);
    UI_Render_State.v1 = k * (glyph.y + gf->box_height);
    const float width = GlyphWidth(c);
    // The brightness member is swapped just for this quad and put back, so the item's own value
    // survives a reveal that gives each character a different one.
    const float kept = brightness;
    brightness = b;
    DrawQuad(x, rect.top, x + width, rect.bottom, 0);
    brightness = kept;
}

void CUIText::DrawCursorBar(float x) {
    UI_Render_State.texture0 = nullptr;
    UI_Render_State.u0 = UI_Render_State.v0 = 0;
    UI_Render_State.u1 = UI_Render_State.v1 = 256;
    const float kept = brightness;
    brightness = cursor_brightness;
    DrawQuad(x, rect.top, x + cursor_width, rect.bottom, 0);
    brightness = kept;
}

void CUIText::Draw() {
    const CUIFontList* list = UI_Fonts();
    if (!Has(UI_APPEARED) || !IsVisible() || !list || !list->Font(font) || UI_Zoom_View())
        return;
    float x = rect.left;
    // The width is that of the whole text even while it is still typing out, so centred and
    // right-aligned characters appear at their final places instead of sliding.
    if (alignment == UI_ALIGN_CENTRE)
        x = (rect.left + rect.right - TextWidth()) * 0.5f;
    else if (alignment == UI_ALIGN_RIGHT)
        x = rect.right - TextWidth();
    const int length = int(text_.size());
    if (Has(UI_OPENING)) {
        // The counter runs past the last character while the tail fades, hence the limit. At -1
        // the loop draws nothing.
        const int last = std::min(visible_characters, length - 1);
        for (int j = 0; j <= last; ++j) {
            const uint8_t c = uint8_t(text_[size_t(j)]);
            // Age is counted back from the newest character. With normal 100, flash 200 and step
            // -20, the newest has 200, the one before it 180, and from five back on the maximum
            // holds 100.
            const float b = std::max(
                normal_brightness, float(visible_characters - j) * reveal_step + flash_brightness);
            DrawGlyph(c, x, b);
            x += GlyphWidth(c) + spacing;
        }
        return;
    }
    const bool editing = Has(UI_EDITING);
    for (int i = 0; i < length; ++i) {
        // The bar does not advance x, so characters keep their places as the cursor moves through
        // them.
        if (editing && i == cursor)
            DrawCursorBar(x);
        const uint8_t c = uint8_t(text_[size_t(i)]);
        DrawGlyph(c, x, brightness);
        x += GlyphWidth(c) + spacing;
    }
    // The loop only visits positions in front of a character; a cursor behind the last one, or in
    // an empty text, is drawn here.
    if (editing && cursor == length)
        DrawCursorBar(x);
}

void CUIText::Appear_Step() {
    const float span = end_time - appear_delay;
    const int length = int(text_.size());
    // The tail is included so that the last character has faded to normal when the time is up.
    // Length 10, tail 5, half of the span gone: 14 x 0.5 = 7, so characters 0 to 7 show. Without a
    // span everything shows at once.
    visible_characters = span > 0
                             ? int(float(length + reveal_tail - 1) * (timer - appear_delay) / span)
                             : length + reveal_tail;
}

void CUIText::Open_Finished() {
    visible_characters = -1;
}

void CUIText::Execute(float dt) {
    Run_Open_Animation(dt);
}

bool CUIText::Typeable(char c) const {
    const CUIFontList* list = UI_Fonts();
    if (cursor >= UI_TEXT_MAX_LENGTH || int(text_.size()) >= UI_TEXT_MAX_LENGTH)
        return false;
    if (c != ' ' && !(list && list->FindFontForChar(uint8_t(c), font) >= 0))
        return false;
    return !filter || filter(c);
}

bool CUIText::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    if (Has_Flags(EXEC_DELETED) || (code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_INPUT)
        return false;
    // While another item holds the captured input this one must stay out of it.
    CUIItem* captured = UI_Captured_Item();
    if ((captured && captured != this) || !IsVisible() || Has(UI_DISABLED))
        return false;
    const bool editing = Has(UI_EDITING);
    uint32_t key = 0;
    bool press = false;
    if (editing && Read_Window_Key(code, sender, payload, key, press)) {
        // Tested ahead of the press check, so a press or a release of Escape ends the edit.
        if (key == sys::VKEY_ESCAPE) {
            EndEdit(true);
            UI_Note_Escape_Taken();
            return true;
        }
        // Releases are consumed too, so that they do not reach the base item's handling during an
        // edit.
        if (!press)
            return true;
        const int length = int(text_.size());
        switch (key) {
        case sys::VKEY_BACK:
            if (cursor > 0) {
                text_.erase(size_t(cursor - 1), 1);
                --cursor;
                Changed();
            }
            return true;
        case sys::VKEY_DELETE:
            if (cursor >= 0 && cursor < length) {
                text_.erase(size_t(cursor), 1);
                Changed();
            }
            return true;
        case sys::VKEY_HOME:
            cursor = 0;
            return true;
        case sys::VKEY_END:
            cursor = length;
            return true;
        case sys::VKEY_LEFT:
            if (cursor > 0)
                --cursor;
            return true;
        case sys::VKEY_RIGHT:
            if (cursor < length)
                ++cursor;
            return true;
        default:
            break;
        }
        // Remaining control codes are consumed without inserting a character. The Enter key (13)
        // is among them; keeping the text is left to the INTERFACE_ENTER action below.
        if (key <= 31)
            return true;
        Message_Reader reader(payload);
        // Skips the first value of the payload to reach the modifiers. If the reader is not Ok,
        // the key counts as unshifted.
        reader.Read_Dword();
        const uint32_t modifiers = reader.Read_Dword();
        const bool shift = reader.Ok() && (modifiers & INPUT_KEY_SHIFT);
        const CUIFontList* list = UI_Fonts();
        const char c = list ? list->KeyToChar(key, shift) : char(key);
        // The bounds keep insert within the string, since a position past the end would throw.
        if (cursor >= 0 && cursor <= length && Typeable(c)) {
            text_.insert(size_t(cursor), 1, c);
            ++cursor;
            Changed();
        }
        return true;
    }
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    if (editing && sender == INPUT_KIND_DIGITAL_ACTION &&
        UI_Read_Action(code, sender, payload, action, release, amount)) {
        // One-shot: the first digital action during the edit only clears the flag and is reported
        // as not handled.
        if (Has(UI_SWALLOW)) {
            item_flags &= uint16_t(~UI_SWALLOW);
            return false;
        }
        if (action == input_action::INTERFACE_ENTER && !release) {
            EndEdit(false);
            return true;
        }
    }
    return Base_Message(code, sender, payload);
}

void CUIText::BeginEdit(UI_Edit_Callback callback_, void* argument) {
    if (!Has(UI_SHOWN) || !Has(UI_EDITABLE) || Has(UI_OPENING) || Has(UI_EDITING))
        return;
    end_edit = callback_;
    end_edit_argument = argument;
    saved = text_;
    has_saved = true;
    item_flags |= UI_EDITING;
    cursor = 0;
    // Reserves room for the bar in the squeeze, so it must be set before Changed.
    cursor_extra = cursor_width;
    Changed();
    Set_UI_Captured_Item(this);
}

// Also harmless to the text when no edit is running: nothing is saved then and no callback is
// stored.
void CUIText::EndEdit(bool restore) {
    item_flags &= uint16_t(~UI_EDITING);
    if (UI_Captured_Item() == this)
        Set_UI_Captured_Item(nullptr);
    cursor_extra = 0;
    cursor = -1;
    if (restore && has_saved)
        text_ = saved;
    Changed();
    has_saved = false;
    saved.clear();
    // The callback is moved out and cleared before the call, and the call comes last. A callback
    // that begins a new edit therefore does not have its own callback or saved text wiped
    // afterwards.
    UI_Edit_Callback call = end_edit;
    void* argument = end_edit_argument;
    end_edit = nullptr;
    end_edit_argument = nullptr;
    if (call)
        call(argument);
}
