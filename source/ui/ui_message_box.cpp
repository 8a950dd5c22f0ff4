// The UI message box and the scrolling text lines (see ui_message_box.h).
#include "ui/ui_message_box.h"

#include "kernel/base_server.h"
#include "platform/input_action_table.h"
#include "ui/map_mouse.h"
#include "ui/ui_font.h"
#include "ui/ui_kinds.h"
#include "ui/ui_text.h"

#include <algorithm>

namespace {

constexpr uint16_t BOX_OBJECT_FLAGS = 0xC2;
constexpr uint16_t BUTTON_FLAGS = 768; // shown, usable, appeared at once
constexpr uint16_t LINE_FLAGS = 774;   // shown and appeared, neither lit nor clickable
constexpr float FRAME_THICKNESS = 16.0f;
constexpr float PADDING = 4.0f;
constexpr float BUTTON_GAP = 32.0f;
constexpr float SCREEN_MARGIN = 40.0f;
const float LINE_COLOUR[3] = {255, 170, 0};

// Taking the character as uint8_t keeps codes from 128 up as positive indices into glyphs; a plain
// char may be signed. Without a font every character counts as 0 wide, so with the 1 added per
// character by the wrapping a line is then limited by its number of characters.
float Char_Width(const CUIFont* font, uint8_t c) {
    if (!font)
        return 0;
    return c == ' ' ? font->box_width : font->glyphs[c].width;
}

} // namespace

// Each pass of the outer loop appends one line and moves pos past what it used. With every
// character 9 wide, so counted as 10, and a limit of 40, "ab cd" stops at 'd' (50 > 40), goes back
// to the space at 2, gives "ab" and resumes at 3 with "cd". Existing entries of out are kept.
void UI_Wrap_Text(const std::string& text, float limit, char separator,
                  std::vector<std::string>& out) {
    const CUIFont* font = UI_Current_Font();
    const size_t n = text.size();
    size_t pos = 0;
    for (;;) {
        const size_t start = pos;
        float width = 0;
        bool too_wide = false;
        while (pos < n && text[pos] != separator) {
            const float w = Char_Width(font, uint8_t(text[pos])) + 1.0f;
            if (width + w > limit) {
                too_wide = true;
                break;
            }
            width += w;
            ++pos;
        }
        std::string line;
        if (too_wide && pos == start) {
            // A line narrower than its first character still takes that character.
            ++pos;
            line = text.substr(start, 1);
        } else if (too_wide) {
            // The search starts at the last character that fitted. It may run back into earlier
            // lines, which is why the result must also lie after start.
            const size_t space = text.rfind(' ', pos - 1);
            if (space != std::string::npos && space > start) {
                line = text.substr(start, space - start);
                pos = space + 1;
            } else {
                line = text.substr(start, pos - start);
                if (pos < n && text[pos] == ' ')
                    ++pos;
            }
        } else {
            line = text.substr(start, pos - start);
        }
        // pos already stands behind the whole line, so characters cut here are dropped and do not
        // move to the next line.
        if (line.size() > size_t(UI_WRAP_MAX_LINE))
            line.resize(size_t(UI_WRAP_MAX_LINE));
        out.push_back(line);
        if (pos >= n)
            return;
        // A separator is consumed here, after its line. "a\n\nb" with '\n' therefore gives "a", an
        // empty line and "b", and a separator at the very end needs its empty line added by hand,
        // as the loop has no text left to make it from.
        if (text[pos] == separator) {
            ++pos;
            if (pos >= n) {
                out.emplace_back();
                return;
            }
        }
    }
}

// ---- message box ----

CUIMessageBox::CUIMessageBox(const char* text, float x, float y, UI_Answer_Callback callback_,
                             const std::vector<std::string>& labels)
    : ExecuteObject(UI_ITEM_PRIORITY, UI_MESSAGE_BOX_NAME), callback(callback_) {
    Set_Flags(BOX_OBJECT_FLAGS);
    UI_Subscribe(this);
    time_limit = -1.0f;
    elapsed = 0;
    CUIFontList* fonts = UI_Fonts();
    const UI_Rect nowhere{0, 0, 0, 0};

    // The buttons are created while font 1 is current. The list is then set to font 0 before the
    // message is wrapped, because UI_Wrap_Text measures with the current font.
    if (fonts)
        fonts->current = 1;
    for (const std::string& label : labels) {
        // Buttons and lines start with an empty rectangle: the box is sized from their measured
        // sizes, and only then can they be placed. The order of the labels decides the answer
        // numbers.
        auto* button = new CUIText(label.c_str(), nowhere, 0.0f, UI_ELEMENT_END_TIME, BUTTON_FLAGS,
                                   UI_TEXT_REVEAL_TAIL, UI_ALIGN_CENTRE);
        button->Set_Draw_Order(0);
        buttons.push_back(button);
    }
    if (fonts)
        fonts->current = 0;

    std::vector<std::string> wrapped;
    UI_Wrap_Text(text ? text : "", UI_Screen_Width() - SCREEN_MARGIN, '\\', wrapped);
    float text_width = 0, text_height = 0;
    for (const std::string& l : wrapped) {
        auto* line = new CUIText(l.c_str(), nowhere, 0.0f, UI_ELEMENT_END_TIME, LINE_FLAGS,
                                 UI_TEXT_REVEAL_TAIL, UI_ALIGN_CENTRE);
        for (int i = 0; i < 3; ++i)
            line->color[i] = LINE_COLOUR[i];
        line->Set_Draw_Order(0);
        float w = 0, h = 0;
        line->GetSize(w, h);
        text_width = std::max(text_width, w);
        text_height += h;
        lines.push_back(line);
    }

    float width = text_width + 2 * PADDING, height = text_height + 2 * PADDING;
    // n buttons need n - 1 gaps of 32 and a padding of 4 at both ends: 32 x n - 24. Two buttons
    // give 40, that is 32 + 8, before their own widths are added.
    float row = buttons.empty() ? 0 : BUTTON_GAP * float(buttons.size()) - 24.0f;
    float last_button_height = 0;
    for (CUIText* b : buttons) {
        float w = 0, h = 0;
        b->GetSize(w, h);
        row += w;
        last_button_height = h;
    }
    width = std::max(width, row);
    if (!buttons.empty())
        height += last_button_height + PADDING;
    // The centre is scaled from 640 x 480 to the real screen: x = 320 on a screen 1280 wide
    // becomes 640. The sizes of text and frame are not scaled.
    const float cx = x * UI_Screen_Width() / 640.0f, cy = y * UI_Screen_Height() / 480.0f;
    rect = UI_Rect{cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};

    // The frame: corners and edges outside the rectangle, 16 pixels thick, the centre inside.
    const float xs[4] = {rect.left - FRAME_THICKNESS, rect.left, rect.right,
                         rect.right + FRAME_THICKNESS};
    const float ys[4] = {rect.top - FRAME_THICKNESS, rect.top, rect.bottom,
                         rect.bottom + FRAME_THICKNESS};
    // Texture positions for both directions. The outer 32 units at each side fill the 16 pixel
    // border, while 32 to 224 stretches over the width or height of the box.
    const float us[4] = {0, 32, 224, 256};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            auto* piece = new CUIPicture(UI_MESSAGE_BOX_TEXTURE, 0,
                                         UI_Rect{xs[i], ys[j], xs[i + 1], ys[j + 1]}, 0.0f,
                                         UI_ELEMENT_END_TIME, 0);
            piece->u0 = us[i], piece->u1 = us[i + 1];
            piece->v0 = us[j], piece->v1 = us[j + 1];
            for (float& c : piece->color)
                c = 255;
            piece->brightness = piece->flash_brightness = piece->normal_brightness = 1.0f;
            piece->Set_Draw_Order(1);
            // Stored row by row, so index 4 is the centre piece.
            frame[j * 3 + i] = piece;
        }

    const CUIFont* font0 = fonts ? fonts->Font(0) : nullptr;
    const CUIFont* font1 = fonts ? fonts->Font(1) : nullptr;
    const float line_h = font0 ? font0->box_height : 16.0f;
    float top = rect.top + PADDING;
    for (CUIText* line : lines) {
        line->rect = UI_Rect{rect.left, top, rect.right, top + line_h};
        // The same text is set again now that the item has its final rectangle.
        line->SetTextAlways(line->Text().c_str());
        top += line_h;
    }
    const float button_h = font1 ? font1->box_height : 16.0f;
    // With buttons 50 and 70 wide, row is 160: the first starts at cx - 76, the second at cx - 76
    // + 50 + 32 = cx + 6 and ends at cx + 76, which leaves the padding of 4 at both ends.
    float bx = cx - row / 2 + PADDING;
    const float by = top + PADDING;
    for (CUIText* b : buttons) {
        float w = 0, h = 0;
        b->GetSize(w, h);
        b->rect = UI_Rect{bx, by, bx + w, by + button_h};
        b->SetTextAlways(b->Text().c_str());
        bx += w + BUTTON_GAP;
    }

    if (!buttons.empty()) {
        click.Get(UI_MENU_SUB_SOUND);
        UI_Begin_Modal(this);
        cursor = new CMapMouse(UI_CURSOR_TEXTURE, UI_CURSOR_PRESSED_TEXTURE);
        cursor->Move_To(buttons[0]->rect.right, buttons[0]->rect.bottom);
    }
    const CMapMouse* current = UI_Current_Cursor();
    // Must be read before Show, which writes the saved value back to the current cursor.
    saved_cursor_active = current ? current->active : 1;
    Show();
}

CUIMessageBox::~CUIMessageBox() {
    for (CUIText* l : lines)
        delete l;
    for (CUIText* b : buttons)
        delete b;
    for (CUIPicture*& p : frame) {
        delete p;
        p = nullptr;
    }
    // The cursor exists just when the constructor began modal input, so it also tells whether that
    // must be ended here.
    if (cursor) {
        delete cursor;
        cursor = nullptr;
        UI_End_Modal();
    }
    if (CMapMouse* current = UI_Current_Cursor())
        current->active = saved_cursor_active;
    click.Release();
    UI_Unsubscribe(this);
}

void CUIMessageBox::Show() {
    // The box and its parts are paused with the game.
    auto pausable = [](ExecuteObject* o) {
        // The cursor is null in a box without buttons.
        if (o)
            o->Clear_Flags(EXEC_SLEEP_ALL_EXEMPT);
    };
    pausable(cursor);
    for (CUIText* l : lines)
        pausable(l);
    for (CUIText* b : buttons)
        pausable(b);
    for (CUIPicture* p : frame)
        pausable(p);
    pausable(this);
    if (CMapMouse* current = UI_Current_Cursor())
        current->active = saved_cursor_active;
}

// The limit starts at -1, which means no limit; the creator sets it after construction. A box that
// runs out of time goes without calling the callback.
void CUIMessageBox::Execute(float dt) {
    if (time_limit < 0)
        return;
    elapsed += dt;
    if (elapsed > time_limit)
        Delete_Execute(this);
}

bool CUIMessageBox::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    // An answered box stays alive until its deferred deletion; testing EXEC_DELETED keeps further
    // input from answering it a second time.
    if (Has_Flags(EXEC_DELETED) || buttons.empty() || sender != INPUT_KIND_DIGITAL_ACTION ||
        !UI_Read_Action(code, sender, payload, action, release, amount) || release)
        return false;
    if (action == input_action::INTERFACE_1) {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (cursor && cursor->IsInside(buttons[i]->rect)) {
                click.Play_Once();
                Delete_Execute(this);
                // Answers count from 1 because 0 stands for Escape.
                if (callback)
                    callback(int(i) + 1);
                return true;
            }
        return false;
    }
    if (action == input_action::INTERFACE_ESC) {
        if (callback)
            callback(0);
        Delete_Execute(this);
        return time_limit < 0;
    }
    return false;
}

// Each round deletes the first box found by name, so the loop relies on a deleted box no longer
// being found. The test against the kernel keeps a search that returns the kernel itself from
// deleting it. Boxes closed this way call no callback.
bool CloseUIMessageBoxes() {
    Base_server* kernel = Current_Kernel();
    bool found = false;
    while (kernel) {
        ExecuteObject* box = kernel->Find_Execute_By_Name(UI_MESSAGE_BOX_NAME);
        if (!box || box == kernel)
            break;
        delete box;
        found = true;
    }
    return found;
}

// ---- scrolling lines ----

CUIStrings::CUIStrings(float width, int rows_, float x, float y)
    : ExecuteObject(UI_ITEM_PRIORITY, UI_STRINGS_NAME) {
    rows = std::max(1, rows_);
    const CUIFontList* fonts = UI_Fonts();
    font = fonts ? fonts->current : 0;
    const CUIFont* f = fonts ? fonts->Font(font) : nullptr;
    line_height = f && f->box_height > 0 ? f->box_height : 16.0f;
    rect = UI_Rect{x, y, x + width, y + float(rows) * line_height};
    // One item more than the visible rows: the spare one waits below the column for the next line.
    for (int i = 0; i <= rows; ++i) {
        auto* item = new CUIText("", rect, 0.0f, UI_ELEMENT_END_TIME, LINE_FLAGS,
                                 UI_TEXT_REVEAL_TAIL, UI_ALIGN_LEFT);
        item->Close();
        items.push_back(item);
    }
    ResetLayout();
    state = UI_STRINGS_INPUT_STATE;
}

CUIStrings::~CUIStrings() {
    for (CUIText* item : items)
        delete item;
    items.clear();
}

// Puts item j in row j, which places the last item, index rows, just below the rectangle, where
// the clip hides it. That item becomes newest, the one the next line will use.
void CUIStrings::ResetLayout() {
    for (int j = 0; j < Item_Count(); ++j) {
        CUIText* item = items[size_t(j)];
        item->rect = UI_Rect{rect.left, rect.top + float(j) * line_height, rect.right,
                             rect.top + float(j + 1) * line_height};
        item->clip = rect;
        item->SetTextAlways(item->Text().c_str());
    }
    newest = rows;
}

void CUIStrings::AddText(const char* text, const float rgba[4]) {
    // Wrapping measures with the current font, so the column's own font must be selected first.
    if (CUIFontList* fonts = UI_Fonts())
        fonts->current = font;
    std::vector<std::string> wrapped;
    UI_Wrap_Text(text ? text : "", rect.Width(), '\n', wrapped);
    for (int i = 0; i < 4; ++i)
        colour[i] = rgba[i];
    // Each line pushes the column up a full row at once, so of a text longer than the column only
    // the last lines remain visible.
    for (const std::string& line : wrapped)
        AddLine(line.c_str());
}

void CUIStrings::AddLine(const char* text) {
    // Counts the items still to be recycled until all lines have left. With 2 rows there are 3
    // items: the Scroll below recycles one, and Execute scrolls on for the other two.
    pending = Item_Count();
    CUIText* item = items[size_t(newest)];
    item->Open();
    // The newest item has just been opened: its text is set whatever its state.
    item->SetTextAlways(text);
    for (int i = 0; i < 3; ++i)
        item->color[i] = colour[i];
    item->alpha = colour[3];
    // Brings the new line fully into view, half a pixel above the bottom edge. The oldest item
    // then ends half a pixel above the top, so rounding cannot keep Scroll from recycling it.
    Scroll(item->rect.bottom - rect.bottom + 0.5f);
}

void CUIStrings::Scroll(float distance) {
    for (CUIText* item : items) {
        item->rect.top -= distance;
        item->rect.bottom -= distance;
    }
    // The items form a ring: the one after newest is the topmost. Once it has left at the top it
    // is closed, placed under the last one and becomes the new spare item.
    const int next = (newest + 1) % Item_Count();
    CUIText* n = items[size_t(next)];
    if (n->rect.bottom > rect.top)
        return;
    const CUIText* last = items[size_t(newest)];
    n->rect.top = last->rect.bottom;
    n->rect.bottom = n->rect.top + line_height;
    n->Close();
    newest = next;
    if (pending > 0)
        --pending;
    // Every item has been closed in turn by now, so moving them back to their starting rows is not
    // seen, and rounding errors from scrolling do not add up.
    if (pending == 0)
        ResetLayout();
}

void CUIStrings::Execute(float dt) {
    if (pending != 0)
        Scroll(dt * line_height);
}

std::vector<std::string> CUIStrings::Shown_Lines() const {
    std::vector<const CUIText*> shown;
    for (const CUIText* item : items)
        if (item->Has(UI_SHOWN) && item->rect.bottom > rect.top && item->rect.top < rect.bottom)
            shown.push_back(item);
    // The ring order of the items is not their order on screen, so they are sorted by position.
    std::sort(shown.begin(), shown.end(),
              [](const CUIText* a, const CUIText* b) { return a->rect.top < b->rect.top; });
    std::vector<std::string> texts;
    for (const CUIText* item : shown)
        texts.push_back(item->Text());
    return texts;
}
