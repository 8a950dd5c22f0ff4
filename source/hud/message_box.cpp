// The in-game message box (see message_box.h).
#include "hud/message_box.h"

#include "hud/barter_button.h"
#include "hud/game_windows.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "render/render_device.h"
#include "ui/widgets.h"

#include <algorithm>

namespace {
constexpr float SIDE_MARGIN = 0.24411765f;
constexpr float TOP_MARGIN = 0.175f;
} // namespace

// Each edge is cut to an int on its own. With x = 100 and width = 200 the side margin is 48.8, so
// left is 51 and width 297. A text height of 32 with buttons makes m 82, and with y = 100 that
// gives top 85 and height 110.
Message_Box_Rect Message_Box_Frame(int x, int y, int width, float text_height, bool buttons) {
    const int m = int(buttons ? text_height + 50.0f : text_height);
    Message_Box_Rect r;
    r.left = int(float(x) - SIDE_MARGIN * float(width));
    r.width = int(float(width) + 2.0f * SIDE_MARGIN * float(width));
    r.top = int(float(y) - TOP_MARGIN * float(m));
    r.height = int(float(m) + 2.0f * TOP_MARGIN * float(m));
    return r;
}

CMessageBox::CMessageBox(int x, int y, int width, int height, const std::string& description,
                         float value, float time_limit, uint32_t flags_, uint32_t receiver_)
    : ExecuteObject(MESSAGE_BOX_PRIORITY, MESSAGE_BOX_NAME), flags(flags_), time_left(time_limit),
      receiver(receiver_) {
    background.Get("message.mt");
    text = Message_Box_Text(description, value);
    text_window = new CTextWindow(float(x), float(y), float(x + width), float(y + height),
                                  text.c_str(), 10, 16, 255, 0, 0, 0, true);
    // The box shrinks to the wrapped text but never counts more than the given height: at height
    // 100, 3 lines give 48 and 10 lines give 100.
    const float text_height = std::min(float(text_window->line_count) * 16.0f, float(height));
    const bool buttons = (flags & (MESSAGE_BOX_OK | MESSAGE_BOX_OK_CANCEL)) != 0;
    box = Message_Box_Frame(x, y, width, text_height, buttons);
    if (flags & MESSAGE_BOX_PAUSE) {
        // The flag is set before Sleep_All so that the box already carries it when the call runs.
        // The pointer and buttons are created only afterwards.
        Set_Flags(EXEC_SLEEP_ALL_EXEMPT);
        if (Base_server* kernel = Kernel())
            kernel->Sleep_All();
    }
    const float cx = float(box.left) + float(box.width) / 2;
    const float bottom = float(box.top + box.height);
    if (buttons)
        pointer = new CMousePointer("mouse.mt", "mouse1.mt");
    // OK wins when both button flags are set. The pointer has to exist by now because the buttons
    // are handed it.
    if (flags & MESSAGE_BOX_OK) {
        const float r[4] = {cx - 20, bottom - 50, cx + 20, bottom - 20};
        ok = new CBarterButton(r, "buy_no.mt", "buy.mt", "buy_ok.mt", pointer, On_Button, this, 0);
    } else if (flags & MESSAGE_BOX_OK_CANCEL) {
        // Two buttons 50 wide with a gap of 20 around the centre: cx = 200 puts OK at 140 to 190
        // and Cancel at 210 to 260.
        const float r_ok[4] = {cx - 60, bottom - 50, cx - 10, bottom - 20};
        const float r_cancel[4] = {cx + 10, bottom - 50, cx + 60, bottom - 20};
        ok = new CBarterButton(r_ok, "buy_no.mt", "buy.mt", "buy_ok.mt", pointer, On_Button, this,
                               0);
        cancel = new CBarterButton(r_cancel, "cancel.mt", "cancel.mt", "cancel.mt", pointer,
                                   On_Button, this, 0);
    }
}

CMessageBox::~CMessageBox() {
    // The wake-up sits here and not in Close, so a box deleted without an answer also ends the
    // pause.
    if (flags & MESSAGE_BOX_PAUSE) {
        Clear_Flags(EXEC_SLEEP_ALL_EXEMPT);
        if (Base_server* kernel = Kernel())
            kernel->Wake_All();
    }
}

void CMessageBox::Close() {
    // The casts give the braced list one element type; buttons that were not requested are null
    // and skipped.
    for (ExecuteObject* part :
         {static_cast<ExecuteObject*>(text_window), static_cast<ExecuteObject*>(pointer),
          static_cast<ExecuteObject*>(ok), static_cast<ExecuteObject*>(cancel)})
        if (part)
            Delete_Execute(part);
    text_window = nullptr, pointer = nullptr, ok = cancel = nullptr;
    Delete_Execute(this);
}

void CMessageBox::Answer(bool ok_answer) {
    if (answered)
        return;
    // Set before the immediate message goes out, so that a call arriving while it is being handled
    // returns at once and no second answer is sent.
    answered = true;
    if (Base_server* kernel = Kernel())
        Send_Message(kernel, MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, MESSAGE_BOX_RESULT_SENDER,
                     receiver, "b", int32_t(ok_answer ? 1 : 0));
    Close();
}

void CMessageBox::On_Button(CBarterButton* button, void* user, bool pressed) {
    auto* box = static_cast<CMessageBox*>(user);
    if (!pressed || box->answered)
        return;
    // The comparison has to come before Close, which clears ok.
    box->Answer(button == box->ok);
}

void CMessageBox::Execute(float dt) {
    if (Has_Flags(EXEC_DELETED))
        return;
    UI_Add_To_Draw_List(this);
    if (flags & MESSAGE_BOX_TIMED) {
        // Tested before the subtraction: a limit of 0.05 with steps of 0.03 leaves 0.02, then
        // -0.01, and the third step answers.
        if (time_left <= 0) {
            Answer(true);
            return;
        }
        time_left -= dt;
    }
}

void CMessageBox::Draw() {
    RenderDevice* device = UI_Device();
    if (!device || Has_Flags(EXEC_DELETED) || UI_Zoom_View())
        return;
    Draw_Window_Background(*device, background.Get(), float(box.left), float(box.top),
                           float(box.left + box.width), float(box.top + box.height));
}
