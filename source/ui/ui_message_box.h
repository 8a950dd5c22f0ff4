// Two small text widgets of the menu layer:
//
// CUIMessageBox ("UI MessageBox"): a framed message ("messadg.mt") centred on a point of the
// 640 x 480 screen with any number of buttons in one row (font 1); the player answers by
// clicking a button (the answer is its number from 1) or pressing Escape (0), and the creator
// learns the answer through its callback, called while the box still exists (its deletion is
// deferred to the next frame). A box with buttons takes the input manager's modal input and has
// a cursor of its own; a box without buttons takes no input and ends only by its time limit or
// by being deleted. The message is word-wrapped to the screen width - 40 pixels, a backslash
// ("\") separating lines. The text is the caller's, never used as a format.
//
// CUIStrings ("CUIStrings"): a column of text lines that scrolls upwards: new text is
// word-wrapped into the column, enters at the bottom and moves up at one line per second until
// it has left at the top. It is the base of the message window of a network game.
//
// Word wrap (UI_Wrap_Text): widths from the font list's current font (a space its box width,
// another character its glyph width), each character adding its width + 1; a line stops before
// the character that would make it wider than the limit and breaks at its last space (not one
// in its first position), else keeps what fits (a space that did not fit is skipped); every
// line takes at least one character, so wrapping ends however narrow the limit; lines are cut to
// 255 characters. An empty text gives one empty line; a text ending in a separator gives a last
// empty line.
#pragma once

#include "kernel/execute_object.h"
#include "ui/ui_item.h"

#include <memory>
#include <string>
#include <vector>

class CMapMouse;
class CUIPicture;
class CUIText;

inline constexpr char UI_MESSAGE_BOX_NAME[] = "UI MessageBox";
inline constexpr char UI_STRINGS_NAME[] = "CUIStrings";
inline constexpr char UI_MESSAGE_BOX_TEXTURE[] = "messadg.mt";
inline constexpr char UI_MENU_SUB_SOUND[] = "menusub.wav";
inline constexpr char UI_CURSOR_TEXTURE[] = "mouse.mt";
inline constexpr char UI_CURSOR_PRESSED_TEXTURE[] = "mouse1.mt";
constexpr int UI_STRINGS_INPUT_STATE = 8;
constexpr int UI_WRAP_MAX_LINE = 255;

// Appends the wrapped lines of the text to `lines` (see the top of this file).
void UI_Wrap_Text(const std::string& text, float width, char separator,
                  std::vector<std::string>& lines);

typedef void (*UI_Answer_Callback)(int answer);

class CUIMessageBox : public ExecuteObject {
  public:
    // x, y: the centre in the 640 x 480 screen.
    CUIMessageBox(const char* text, float x, float y, UI_Answer_Callback callback,
                  const std::vector<std::string>& buttons);
    ~CUIMessageBox() override;

    void Execute(float frame_time) override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void Show();

    int Line_Count() const { return int(lines.size()); }
    CUIText* Line(int i) const { return lines[size_t(i)]; }
    int Button_Count() const { return int(buttons.size()); }
    CUIText* Button(int i) const { return buttons[size_t(i)]; }
    CMapMouse* Cursor() const { return cursor; }

    UI_Rect rect;
    float time_limit = -1.0f;
    float elapsed = 0;

  private:
    uint8_t saved_cursor_active = 1;
    CMapMouse* cursor = nullptr;   // owned, with buttons only
    std::vector<CUIText*> lines;   // owned
    std::vector<CUIText*> buttons; // owned
    CUIPicture* frame[9] = {};     // owned
    UI_Sound_Ref click;
    UI_Answer_Callback callback = nullptr;
};

// Deletes every "UI MessageBox" at once; true when there was one.
bool CloseUIMessageBoxes();

class CUIStrings : public ExecuteObject {
  public:
    CUIStrings(float width, int rows, float x, float y);
    ~CUIStrings() override;

    void Execute(float frame_time) override;
    void AddText(const char* text, const float rgba[4]);
    void AddLine(const char* text);
    void Scroll(float distance);
    void ResetLayout();

    int Item_Count() const { return int(items.size()); }
    CUIText* Item(int i) const { return items[size_t(i)]; }
    // The texts of the shown lines, top first (lines that have left are not shown).
    std::vector<std::string> Shown_Lines() const;

    int state = UI_STRINGS_INPUT_STATE;
    UI_Rect rect;
    int newest = 0;
    float colour[4] = {255, 255, 255, 255};
    int pending = 0;
    int font = 0;
    float line_height = 16;
    int rows = 0;

  private:
    std::vector<CUIText*> items; // owned
};
