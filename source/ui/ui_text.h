// CUIText (kind 3): the menu's line of text: captions, buttons, list rows, the values of scroll
// boxes and key items, statistics lines and the editable fields of profile and slot names. Its
// characters are drawn one quad each from the font list's bitmap fonts (ui/ui_font.h), scaled
// to the item's height and squeezed (never stretched) to its width, aligned left, centred or
// right. It types itself out while it opens: character j of the text shows once
// (length + reveal tail - 1) x (time since it appeared) / (open time) passes j, the newest at
// the flash brightness and the reveal tail before it fading down to the normal one.
//
// Editing: CUIText::BeginEdit captures input (UI_Captured_Item) and shows a cursor bar; the
// main window's keys (the item joins the kernel's input focus list) then edit the text:
// Backspace, Delete, Home, End, Left, Right, and characters through the font list's key maps
// (a character is taken while the text is shorter than UI_TEXT_MAX_LENGTH, some font of the
// chain has its glyph or it is a space, and the character filter accepts it). Escape restores
// the text from when editing began, INTERFACE_ENTER keeps it; both end the edit and call the
// end-edit callback once. An item destroyed while editing lets go of the input without calling
// the callback.
#pragma once

#include "ui/ui_item.h"

#include <string>

constexpr int UI_TEXT_MAX_LENGTH = 255;
constexpr int UI_TEXT_REVEAL_TAIL = 5;

enum UI_Alignment : int32_t { UI_ALIGN_LEFT = 0, UI_ALIGN_CENTRE = 1, UI_ALIGN_RIGHT = 2 };

typedef void (*UI_Edit_Callback)(void* argument);
typedef bool (*UI_Char_Filter)(char c);

class CUIText : public CUIItem {
  public:
    CUIText(const char* text, const UI_Rect& rect, float appear_delay, float end_time,
            uint16_t flags, int reveal_tail, int alignment);
    CUIText(const char* text, const UI_Rect& rect, CUIItem* chained, float end_time, uint16_t flags,
            int reveal_tail, int alignment);
    // The number in decimal ("%ld").
    CUIText(long number, const UI_Rect& rect, float appear_delay, float end_time, uint16_t flags,
            int reveal_tail, int alignment);
    CUIText(long number, const UI_Rect& rect, CUIItem* chained, float end_time, uint16_t flags,
            int reveal_tail, int alignment);
    ~CUIText() override;

    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void GetSize(float& width, float& height) override;

    // Unchanged when equal or while opening.
    void SetText(const char* text);
    void SetNumber(long number);
    void SetTextAlways(const char* text);
    void SetNumberAlways(long number);
    bool TextEquals(const char* text) const { return text_ == (text ? text : ""); }
    // The text read as a decimal number (empty or not a number: 0).
    bool NumberEquals(long number) const { return Number() == number; }
    long Number() const;
    const std::string& Text() const { return text_; }

    float GlyphWidth(uint8_t c);
    float TextWidth();
    void BeginEdit(UI_Edit_Callback callback, void* argument);
    void EndEdit(bool restore);
    bool Editing() const { return Has(UI_EDITING); }

    int visible_characters = -1;
    int reveal_tail = UI_TEXT_REVEAL_TAIL;
    float reveal_step = 0;
    int cursor = -1;
    float cursor_extra = 0;
    int alignment = UI_ALIGN_LEFT;
    int font = 0;
    float spacing = 1.0f;
    float squeeze = -1.0f;
    float cursor_width = 1.0f;
    float cursor_brightness = UI_HIGHLIGHT_BRIGHTNESS;
    UI_Char_Filter filter = nullptr;

  protected:
    void Appear_Step() override;
    void Open_Finished() override;

  private:
    void Init_Text(const char* text, int tail, int align);
    void Changed() { squeeze = -1.0f; }
    void Compute_Squeeze();
    bool Typeable(char c) const;
    void DrawGlyph(uint8_t c, float x, float b);
    void DrawCursorBar(float x);

    std::string text_;
    bool has_saved = false;
    std::string saved;
    UI_Edit_Callback end_edit = nullptr;
    void* end_edit_argument = nullptr;
};

// The decimal form of a number ("%ld").
std::string UI_Number_Text(long number);
