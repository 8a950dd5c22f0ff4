// CMessageBox ("Message box", priority 100): a text on the background picture "message.mt",
// with an OK button (flag 1) or OK and Cancel (flag 2), closed after a time limit (flag 8),
// pausing the game while open (flag 4). The text is an item description with one value put in
// by string replacement (Message_Box_Text), never used as a format. The answer goes to the
// player character as an immediate kernel message, code 1 from sender 7, payload "b": 1 for OK
// or the time-out, 0 for Cancel; exactly one answer is sent.
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"
#include "ui/ui_services.h"

#include <string>

class CBarterButton;
class CMousePointer;
class CTextWindow;

inline constexpr char MESSAGE_BOX_NAME[] = "Message box";
constexpr int32_t MESSAGE_BOX_PRIORITY = 100;
constexpr uint32_t MESSAGE_BOX_OK = 1, MESSAGE_BOX_OK_CANCEL = 2, MESSAGE_BOX_PAUSE = 4,
                   MESSAGE_BOX_TIMED = 8;
constexpr uint32_t MESSAGE_BOX_RESULT_SENDER = 7;

// The box around a text of `text_height` (640 x 480 units): 24.4 % of the width wider on each
// side, 17.5 % of the height (plus 50 with buttons) higher above and below.
struct Message_Box_Rect {
    int left, top, width, height;
};
Message_Box_Rect Message_Box_Frame(int x, int y, int width, float text_height, bool buttons);

class CMessageBox : public ExecuteObject {
  public:
    // receiver: the kernel id of the player character that gets the answer.
    CMessageBox(int x, int y, int width, int height, const std::string& description, float value,
                float time_limit, uint32_t flags, uint32_t receiver);
    ~CMessageBox() override;
    void Execute(float dt) override;
    void Draw() override;
    // Deletes (deferred) the text, the pointer, the buttons and the box.
    virtual void Close();

    uint32_t flags = 0;
    float time_left = 0;
    Message_Box_Rect box{};
    std::string text;
    CTextWindow* text_window = nullptr;
    CBarterButton* ok = nullptr;
    CBarterButton* cancel = nullptr;
    CMousePointer* pointer = nullptr;
    UI_Texture_Ref background;
    uint32_t receiver = 0;
    bool answered = false;

  private:
    void Answer(bool ok_answer);
    static void On_Button(CBarterButton* button, void* user, bool pressed);
};
