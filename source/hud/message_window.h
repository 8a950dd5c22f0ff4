// CMessageWindow ("A message window", priority -1, draw order 2): the small panel at the top
// right of the screen that shows a mission message or a remark while the game goes on. The
// text scrolls by itself once 5 s have passed when it has more lines than the panel's six; an
// optional icon says whether the message comes by telephone ("tel.mt") or in person
// ("rot.mt"). Only one exists at a time: opening one deletes every other at once. It closes
// itself when the display time is over and the text has scrolled to its end, or when
// INTERFACE_ESC or INTERFACE_ENTER, pressed while it is open, is released (both consumed).
//
// The window owns its text window and icon (kernel objects it deletes in its destructor; the
// kernel only unlinks them at shutdown). The kernel owns the window: it deletes itself
// (deferred) when it closes, and CloseMessageWindows deletes it at once.
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"
#include "ui/ui_services.h"

class CBarterButton;
class CTextWindow;

inline constexpr char MESSAGE_WINDOW_NAME[] = "A message window";
constexpr int32_t MESSAGE_WINDOW_PRIORITY = -1;
constexpr int32_t MESSAGE_WINDOW_DRAW_ORDER = 2;
// Icon modes.
constexpr int MESSAGE_ICON_NONE = 0, MESSAGE_ICON_TELEPHONE = 1, MESSAGE_ICON_IN_PERSON = 2;

// The width of the message's text column (640 x 480 units): the narrowest of 240, 230, ... 10
// down to which the text still wraps into at most 6 lines of 10-unit characters without a cut
// word; 250 when even 240 fails.
int Message_Window_Text_Width(const char* text);

class CMessageWindow : public ExecuteObject {
  public:
    // icon_mode: MESSAGE_ICON_NONE, MESSAGE_ICON_TELEPHONE, any other value in person.
    // display_time: seconds the text stays at least; scroll_speed: lines per second.
    CMessageWindow(const char* text, int icon_mode, float display_time, float scroll_speed);
    ~CMessageWindow() override;
    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // Hides the text, disables the icon and deletes the window (deferred).
    void Close();

    CTextWindow* text = nullptr;
    float left = 0, top = 0, width = 0, height = 0;
    float elapsed = 0;
    float display_time = 0;
    CBarterButton* icon = nullptr;
    float scroll_speed = 0;
    UI_Texture_Ref background;
    // INTERFACE_ESC / INTERFACE_ENTER went down while the window was open.
    bool esc_down = false, enter_down = false;
};

// Deletes at once every "A message window"; true when at least one existed.
bool CloseMessageWindows();
