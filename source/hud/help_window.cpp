// The help window (see help_window.h).
#include "hud/help_window.h"

#include "hud/overhead.h"
#include "kernel/base_server.h"
#include "platform/input_action_table.h"
#include "ui/ui_services.h"
#include "ui/widgets.h"

namespace {
// Keeps one help window reachable for the static close callback, which gets no window of its own.
// A key press in Message opens the viewer and the modal input; the viewer's close or the window's
// destruction ends both, and viewer being set blocks a second opening in between.
CHelpWindow* The_Help_Window = nullptr;
} // namespace

CHelpWindow* Help_Window() {
    return The_Help_Window;
}

CHelpWindow::CHelpWindow() : ExecuteObject(HELP_WINDOW_PRIORITY, HELP_WINDOW_NAME) {
    The_Help_Window = this;
    UI_Subscribe(this);
}

CHelpWindow::~CHelpWindow() {
    if (viewer) {
        // With the callback cleared first, the viewer cannot report back to a window that is going
        // away; the modal input is ended here instead.
        viewer->close_callback = nullptr;
        Delete_Execute(viewer);
        viewer = nullptr;
        UI_End_Modal();
    }
    UI_Unsubscribe(this);
    // A newer window may have taken the pointer over in its constructor, and then it must stay.
    if (The_Help_Window == this)
        The_Help_Window = nullptr;
}

void CHelpWindow::OnViewerClosed(CScrollingBitmap*) {
    if (!The_Help_Window)
        return;
    The_Help_Window->viewer = nullptr;
    UI_End_Modal();
}

bool CHelpWindow::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    Base_server* kernel = Kernel();
    if (viewer || !kernel || Hud_Interface_Paused(kernel))
        return false;
    int32_t action = 0;
    bool release = false;
    if (!Hud_Digital_Action(code, sender, payload, action, release) ||
        action != input_action::COMMON_HELP || release)
        return false;
    viewer = new CScrollingBitmap(HELP_PICTURE, 0.0f, &CHelpWindow::OnViewerClosed);
    UI_Begin_Modal(this);
    return false;
}
