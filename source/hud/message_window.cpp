// The message window (see message_window.h).
#include "hud/message_window.h"

#include "hud/barter_button.h"
#include "hud/overhead.h"
#include "kernel/base_server.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "ui/widgets.h"

#include <algorithm>
#include <strings.h>
#include <vector>

namespace {

constexpr float TEXT_CHAR_WIDTH = 10, TEXT_LINE_HEIGHT = 16;
// Six lines of 16 units fill the text window exactly, from y = 26 to 122.
constexpr int MAX_LINES = 6;
// Seconds before a long text starts to scroll.
constexpr float SCROLL_DELAY = 5.0f;

// Every registered object named "A message window" but the one given.
std::vector<ExecuteObject*> Other_Message_Windows(Base_server& kernel, ExecuteObject* self) {
    // The callback captures nothing, so its state travels through the context pointer. Matches are
    // only collected here; the caller deletes them once the walk is over.
    struct Search {
        ExecuteObject* self;
        std::vector<ExecuteObject*> found;
    } search{self, {}};
    kernel.For_Each_Object(
        [](ExecuteObject* o, void* context) {
            auto* s = static_cast<Search*>(context);
            if (o != s->self && strcasecmp(o->Name().Text(), MESSAGE_WINDOW_NAME) == 0 &&
                dynamic_cast<CMessageWindow*>(o))
                s->found.push_back(o);
        },
        &search);
    return search.found;
}

} // namespace

int Message_Window_Text_Width(const char* text) {
    // b trails c by one step, so it holds the last width that passed. If 240 and 230 fit but 220
    // does not, the loop ends with b = 23 and the result is 230. The stop at b = 1 keeps c from
    // reaching 0 characters.
    int b = 25;
    for (int c = 250;;) {
        c -= 10;
        bool cut = false;
        const size_t lines = CTextWindow::Wrap(text, int(float(c) / TEXT_CHAR_WIDTH), cut).size();
        if (lines > size_t(MAX_LINES) || cut)
            break;
        if (--b <= 1)
            break;
    }
    return 10 * b;
}

CMessageWindow::CMessageWindow(const char* message, int icon_mode, float display_time_,
                               float scroll_speed_)
    : ExecuteObject(MESSAGE_WINDOW_PRIORITY, MESSAGE_WINDOW_NAME), display_time(display_time_),
      scroll_speed(scroll_speed_) {
    Set_Draw_Order(MESSAGE_WINDOW_DRAW_ORDER);
    Player_Zoom_Off();
    if (Base_server* kernel = Kernel())
        for (ExecuteObject* other : Other_Message_Windows(*kernel, this))
            delete other;
    background.Get("messadg.mt");
    const char* shown = message ? message : "";
    const float text_width = float(Message_Window_Text_Width(shown));
    const bool has_icon = icon_mode != MESSAGE_ICON_NONE;
    // The text and the 80-unit icon slot take 80 % of the panel, leaving a tenth on each side. For
    // a 240 text with icon, width is 400, left 230, the text starts at 350 and the icon spans 278
    // to 342.
    width = 1.25f * (text_width + (has_icon ? 80.0f : 0.0f));
    left = 630.0f - width;
    top = 10;
    height = 129.6f;
    const float tl = float(int(630.0f - 0.1f * width - text_width));
    text = new CTextWindow(tl, 26, tl + text_width, 122, shown, TEXT_CHAR_WIDTH, TEXT_LINE_HEIGHT,
                           0, 0, 0, 0, false);
    // The destructor deletes the text window and the icon itself, so the kernel must not delete
    // them as well.
    text->Set_Flags(EXEC_NOT_OWNED);
    if (has_icon) {
        const char* picture = icon_mode == MESSAGE_ICON_TELEPHONE ? "tel.mt" : "rot.mt";
        const float x0 = left + 0.1f * width + 8.0f;
        const float r[4] = {x0, 42.8f, x0 + 64.0f, 106.8f};
        icon = new CBarterButton(r, picture, picture, picture, nullptr, nullptr, nullptr, 0);
        icon->Set_Flags(EXEC_NOT_OWNED);
    }
    UI_Subscribe(this);
}

CMessageWindow::~CMessageWindow() {
    // Unsubscribing comes first, so no input is delivered to a window whose parts are already
    // gone.
    UI_Unsubscribe(this);
    delete icon;
    delete text;
}

void CMessageWindow::Close() {
    // The text and icon are separate objects that live until the deferred destructor runs, so they
    // are switched off now.
    if (text)
        text->hidden = true;
    if (icon)
        icon->disabled = true;
    Delete_Execute(this);
}

void CMessageWindow::Execute(float dt) {
    if (Has_Flags(EXEC_DELETED) || !UI_Device())
        return;
    const float hidden_lines = text->scroll_range;
    float& s = text->position;
    // With 4 hidden lines, speed 2 and display time 6, the window stays at least 4 / 2 + 6 = 8
    // seconds, while the scroll runs from about 5 to 7.
    if ((s != 1.0f && hidden_lines != 0) || elapsed < hidden_lines / scroll_speed + display_time) {
        UI_Add_To_Draw_List(this);
        // position is a fraction of the hidden lines, so a 0.1 second step at speed 2 over 4 lines
        // adds 0.05. The clamp must land on exactly 1.0, because the test above compares for
        // equality.
        if (elapsed > SCROLL_DELAY && hidden_lines > 0)
            s = std::min(1.0f, s + dt * scroll_speed / hidden_lines);
        elapsed += dt;
    } else {
        Close();
    }
}

void CMessageWindow::Draw() {
    // Called before the early return, so it runs even on frames where the panel is not drawn.
    Player_Zoom_Off();
    RenderDevice* device = UI_Device();
    if (!device || Has_Flags(EXEC_DELETED) || UI_Zoom_View())
        return;
    Draw_Window_Background(*device, background.Get(), left, top, left + width, top + height);
}

bool CMessageWindow::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    if (Has_Flags(EXEC_DELETED) || !Hud_Digital_Action(code, sender, payload, action, release) ||
        (action != input_action::INTERFACE_ESC && action != input_action::INTERFACE_ENTER))
        return false;
    // Only a key pressed while the window is open closes it: the release of the Enter that
    // opened it from the console does not.
    const bool esc = action == input_action::INTERFACE_ESC;
    // The two keys are tracked apart: pressing one and releasing the other does not close the
    // window. A release with no recorded press is still consumed.
    bool& down = esc ? esc_down : enter_down;
    if (!release)
        down = true;
    else if (down)
        Close();
    return true;
}

bool CloseMessageWindows() {
    Base_server* kernel = Current_Kernel();
    bool found = false;
    while (kernel) {
        auto* window =
            dynamic_cast<CMessageWindow*>(kernel->Find_Execute_By_Name(MESSAGE_WINDOW_NAME));
        if (!window)
            break;
        // Deleted directly and not through Close: a deferred deletion could leave the same window
        // to be found again, and the loop would not end.
        delete window;
        found = true;
    }
    return found;
}
