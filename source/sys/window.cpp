// Windows and the message queue over SDL2 (the only file that includes SDL's headers).
//
// Video start-up, once, on the first call that needs it: SDL's video subsystem with SDL's own
// signal handlers switched off. When the configured driver cannot start (no display), the
// offscreen driver is tried; when that fails too the layer runs without video (windows are
// plain records, only posted messages arrive).
#include "sys/window.h"

#include "sys/system.h"

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace sys {

// Turns SDL events into numbered messages in one queue and delivers them to each window's
// procedure. SDL events pass from Pump_Events or Get_Message through Translate_Event into
// Post_Message; Take_Message then hands them out oldest first, and Dispatch_Message calls the
// procedure through Send_Message. A window counts as live while its pointer is in g_windows, which
// Is_Window checks before a handle is dereferenced. Create_Window, Show_Cursor and Has_Display
// start SDL's video on demand, and Window_System_Shutdown returns the layer to its untried state
// so it can start again.
class Window {
  public:
    // Owned by this record: Forget_Window destroys it just before deleting the record.
    SDL_Window* sdl = nullptr; // null without video
    // SDL's id for the window, by which events are matched to it in Find_Window; stays 0 without
    // video.
    uint32_t sdl_id = 0;
    Window_Procedure procedure = nullptr;
    // Last known client size. In windowed mode it is refreshed from SDL when a size event is
    // translated or the window is shown; in full screen it keeps the size chosen at creation.
    int width = 0;
    int height = 0;
    bool full_screen = false;
};

namespace {

// VIDEO_UNTRIED means no start has been attempted. VIDEO_OFFSCREEN still has SDL windows and
// events but no real screen, while VIDEO_NONE has neither.
enum Video_State { VIDEO_UNTRIED, VIDEO_SCREEN, VIDEO_OFFSCREEN, VIDEO_NONE };

Video_State g_video = VIDEO_UNTRIED;
// The live windows, in creation order. The list owns them: Create_Window adds and Forget_Window
// removes and deletes.
std::vector<Window*> g_windows;
std::deque<Window_Message> g_queue;
// Quit is kept as a flag beside the queue, not as an entry in it, so messages posted after
// Post_Quit_Message are still delivered before WINDOW_QUIT.
bool g_quit_pending = false;
int g_quit_code = 0;
// Buttons held, as MOUSE_FLAG_* bits (kept from the button and motion events).
uint32_t g_mouse_buttons = 0;

// Written by the signal handler and read by Check_Close_Signal, hence volatile sig_atomic_t, a
// type a handler may write without tearing.
volatile sig_atomic_t g_close_signal = 0;
Window* g_close_signal_window = nullptr;
bool g_signals_installed = false;

// How long Get_Message waits for an event before it looks at the close signal again.
constexpr int WAIT_SLICE_MS = 100;
// Without video there is no SDL wait to block in, so Get_Message sleeps this long between looks at
// the queue instead of spinning.
constexpr uint32_t NO_VIDEO_WAIT_MS = 10;

// Only sets a flag, because a signal can interrupt the program in the middle of a queue or heap
// operation; the message itself is posted later by Check_Close_Signal on the main thread.
extern "C" void On_Close_Signal(int) {
    g_close_signal = 1;
}

// Starts the video subsystem with whichever driver SDL picks and records what kind it is. On
// failure g_video is left alone, so Start_Video can try again with another driver.
bool Start_Video_With_Current_Driver() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // These drivers can start successfully without showing anything, so success alone does not
    // prove that there is a display.
    bool screen = driver && std::strcmp(driver, "offscreen") != 0 &&
                  std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "evdev") != 0;
    g_video = screen ? VIDEO_SCREEN : VIDEO_OFFSCREEN;
    return true;
}

// Runs its attempts once: any outcome, VIDEO_NONE included, moves g_video off VIDEO_UNTRIED, and
// later calls return at once until Window_System_Shutdown.
void Start_Video() {
    if (g_video != VIDEO_UNTRIED)
        return;
    // Must come before the subsystem starts, since SDL reads it then. Otherwise SDL would turn
    // SIGINT and SIGTERM into SDL_QUIT, which Translate_Event ignores.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (Start_Video_With_Current_Driver())
        return;
    // Override priority is needed to win over a driver named in the SDL_VIDEODRIVER environment
    // variable; a hint of normal priority would give way to it.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (Start_Video_With_Current_Driver())
        return;
    g_video = VIDEO_NONE;
}

bool Video_Running() {
    return g_video == VIDEO_SCREEN || g_video == VIDEO_OFFSCREEN;
}

Window* Find_Window(uint32_t sdl_id) {
    for (Window* w : g_windows)
        if (w->sdl_id == sdl_id)
            return w;
    return nullptr;
}

// Keyboard and mouse events name their window; events without one go to the first window.
Window* Event_Window(uint32_t sdl_id) {
    if (Window* w = Find_Window(sdl_id))
        return w;
    // Null only when no window exists; the callers then drop the event.
    return g_windows.empty() ? nullptr : g_windows.front();
}

} // namespace

void* Native_Sdl_Window(Window* window) {
    // The liveness check comes first, so a pointer to a destroyed window gives null and is not
    // dereferenced.
    return Is_Window(window) ? window->sdl : nullptr;
}

// Left and right keys count alike, because the KMOD masks cover both sides. Shift with Control
// gives 0x0004 | 0x0008 = 0x000C; Alt has no bit here and shows in key messages through the
// WINDOW_SYS_* codes.
uint32_t Key_Flags_Of_SDL_Modifiers(int sdl_modifiers) {
    uint32_t flags = 0;
    if (sdl_modifiers & KMOD_SHIFT)
        flags |= KEY_FLAG_SHIFT;
    if (sdl_modifiers & KMOD_CTRL)
        flags |= KEY_FLAG_CONTROL;
    return flags;
}

bool Control_Key_Down() {
    return (SDL_GetModState() & KMOD_CTRL) != 0;
}
bool Shift_Key_Down() {
    return (SDL_GetModState() & KMOD_SHIFT) != 0;
}
bool Alt_Key_Down() {
    return (SDL_GetModState() & KMOD_ALT) != 0;
}

namespace {

// The modifier flags of a mouse message (its event has none of its own).
uint32_t Modifier_Flags() {
    return Key_Flags_Of_SDL_Modifiers(int(SDL_GetModState()));
}

// Returns 0 for any other button, such as the side buttons, which makes Translate_Event drop the
// event.
uint32_t Button_Flag(uint8_t sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT:
        return MOUSE_FLAG_LBUTTON;
    case SDL_BUTTON_RIGHT:
        return MOUSE_FLAG_RBUTTON;
    case SDL_BUTTON_MIDDLE:
        return MOUSE_FLAG_MBUTTON;
    default:
        return 0;
    }
}

// Converts SDL's button mask bit by bit because the two layouts differ: SDL's middle button is 0x2
// and its right button 0x4, while here right is 0x0002 and middle 0x0010.
uint32_t Buttons_From_State(uint32_t state) {
    uint32_t flags = 0;
    if (state & SDL_BUTTON_LMASK)
        flags |= MOUSE_FLAG_LBUTTON;
    if (state & SDL_BUTTON_RMASK)
        flags |= MOUSE_FLAG_RBUTTON;
    if (state & SDL_BUTTON_MMASK)
        flags |= MOUSE_FLAG_MBUTTON;
    return flags;
}

// Sizes share the packing of mouse positions: 640 by 480 gives 0x0280 | 0x01E0 << 16 = 0x01E00280.
// Each half holds 16 bits.
intptr_t Size_Param(int width, int height) {
    return Mouse_Position_Param(width, height);
}

// Refreshes the stored size before posting, so the message and the record agree at that moment.
// Full-screen windows report their stored size, not SDL's.
void Post_Size(Window* w, uint32_t kind) {
    if (w->sdl && !w->full_screen)
        SDL_GetWindowSize(w->sdl, &w->width, &w->height);
    Post_Message(w, WINDOW_SIZE, kind, Size_Param(w->width, w->height));
}

// SDL's size-changed event does not say why the size changed, so the kind is read from the
// window's flags. The flags can be set together and the first match wins: a minimized window that
// is also flagged maximized reports as minimized.
uint32_t Size_Kind_From_Flags(Window* w) {
    uint32_t flags = w->sdl ? SDL_GetWindowFlags(w->sdl) : 0;
    if (flags & SDL_WINDOW_MINIMIZED)
        return WINDOW_SIZE_MINIMIZED;
    if (flags & SDL_WINDOW_HIDDEN)
        return WINDOW_SIZE_MAXHIDE;
    if (flags & SDL_WINDOW_MAXIMIZED)
        return WINDOW_SIZE_MAXIMIZED;
    return WINDOW_SIZE_RESTORED;
}

void Translate_Window_Event(const SDL_WindowEvent& e) {
    // Unlike key and mouse events there is no fallback to the first window: a late event for a
    // destroyed window must not resize or close another one.
    Window* w = Find_Window(e.windowID);
    if (!w)
        return;
    switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        Post_Size(w, WINDOW_SIZE_RESTORED);
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        Post_Size(w, WINDOW_SIZE_MAXHIDE);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        Post_Size(w, WINDOW_SIZE_MINIMIZED);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        Post_Size(w, WINDOW_SIZE_MAXIMIZED);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Post_Size(w, Size_Kind_From_Flags(w));
        break;
    case SDL_WINDOWEVENT_MOVED:
        Post_Message(w, WINDOW_MOVE, 0, Mouse_Position_Param(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Post_Message(w, WINDOW_ACTIVATE, 1, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Post_Message(w, WINDOW_ACTIVATE, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Post_Message(w, WINDOW_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

// Adds at most one message to the queue per event; event types without a case, such as the mouse
// wheel, are dropped.
void Translate_Event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        Translate_Window_Event(e.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        Window* w = Event_Window(e.key.windowID);
        uint32_t key = Virtual_Key_Of_Scancode(int(e.key.keysym.scancode));
        if (!w || key == VKEY_NONE)
            break;
        // Alt itself is tested by key as well as by modifier, because on its release SDL has
        // already cleared the modifier; without that test Alt would go down as a system key and
        // come up as an ordinary one.
        bool system = (e.key.keysym.mod & KMOD_ALT) != 0 || key == VKEY_F10 || key == VKEY_MENU;
        uint32_t code = e.type == SDL_KEYDOWN ? (system ? WINDOW_SYS_KEY_DOWN : WINDOW_KEY_DOWN)
                                              : (system ? WINDOW_SYS_KEY_UP : WINDOW_KEY_UP);
        Post_Message(w, code, key, intptr_t(Key_Flags_Of_SDL_Modifiers(e.key.keysym.mod)));
        break;
    }
    case SDL_MOUSEMOTION: {
        Window* w = Event_Window(e.motion.windowID);
        if (!w)
            break;
        // Motion events carry the full button state, so the held buttons are replaced here rather
        // than adjusted, which also corrects a press or release that was not seen.
        g_mouse_buttons = Buttons_From_State(e.motion.state);
        Post_Message(w, WINDOW_MOUSE_MOVE, g_mouse_buttons | Modifier_Flags(),
                     Mouse_Position_Param(e.motion.x, e.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        Window* w = Event_Window(e.button.windowID);
        uint32_t flag = Button_Flag(e.button.button);
        if (!w || flag == 0)
            break;
        // The held set is updated before posting because the message describes the state after the
        // event. With right held, pressing left sends 0x0003 and releasing it sends 0x0002.
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (down)
            g_mouse_buttons |= flag;
        else
            g_mouse_buttons &= ~flag;
        uint32_t code;
        if (flag == MOUSE_FLAG_LBUTTON)
            code = down ? WINDOW_LBUTTON_DOWN : WINDOW_LBUTTON_UP;
        else if (flag == MOUSE_FLAG_RBUTTON)
            code = down ? WINDOW_RBUTTON_DOWN : WINDOW_RBUTTON_UP;
        else
            code = down ? WINDOW_MBUTTON_DOWN : WINDOW_MBUTTON_UP;
        Post_Message(w, code, g_mouse_buttons | Modifier_Flags(),
                     Mouse_Position_Param(e.button.x, e.button.y));
        break;
    }
    default:
        // SDL_QUIT follows the close request of the last window, which is handled above.
        break;
    }
}

void Check_Close_Signal() {
    // With no live window named, the flag stays set, so the request waits until one is. It is
    // cleared before posting so that one signal gives one WINDOW_CLOSE.
    if (g_close_signal && g_close_signal_window && Is_Window(g_close_signal_window)) {
        g_close_signal = 0;
        Post_Message(g_close_signal_window, WINDOW_CLOSE, 0, 0);
    }
}

void Pump_Events() {
    // Done before the video test so that close signals also work when there is no video.
    Check_Close_Signal();
    if (!Video_Running())
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Translate_Event(e);
}

// Takes the oldest queued message; a pending quit is considered only once the queue is empty.
bool Take_Message(Window_Message& message) {
    if (!g_queue.empty()) {
        message = g_queue.front();
        g_queue.pop_front();
        return true;
    }
    if (g_quit_pending) {
        // Cleared on delivery, so one Post_Quit_Message yields one WINDOW_QUIT.
        g_quit_pending = false;
        message = Window_Message{};
        message.message = WINDOW_QUIT;
        // The cast through uint32_t keeps a negative code in 32 bits: -1 becomes 0xFFFFFFFF
        // instead of being sign-extended to 64 bits.
        message.wparam = uintptr_t(uint32_t(g_quit_code));
        return true;
    }
    return false;
}

// Removes every trace of a window and frees it, sending no message. The caller must pass a live
// window, and the pointer is dangling afterwards.
void Forget_Window(Window* window) {
    g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), window), g_windows.end());
    // Purging the queue also matters because the allocator may reuse the address: a later window
    // could otherwise receive messages meant for this one.
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                                 [window](const Window_Message& m) { return m.window == window; }),
                  g_queue.end());
    if (g_close_signal_window == window)
        g_close_signal_window = nullptr;
    if (window->sdl)
        SDL_DestroyWindow(window->sdl);
    delete window;
}

} // namespace

uint32_t Virtual_Key_Of_Scancode(int scancode) {
    // Each range relies on both numberings being consecutive, so only the offset is added:
    // SDL_SCANCODE_C gives 0x41 + 2 = 0x43.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return VKEY_A + uint32_t(scancode - SDL_SCANCODE_A);
    // SDL orders the digit row 1 to 9 and then 0, so the range starts at VKEY_0 + 1 and 0 has its
    // own case below: the 3 key gives 0x30 + 1 + 2 = 0x33. The keypad range works the same way.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return VKEY_0 + 1 + uint32_t(scancode - SDL_SCANCODE_1);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return VKEY_F1 + uint32_t(scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return VKEY_NUMPAD0 + 1 + uint32_t(scancode - SDL_SCANCODE_KP_1);
    switch (scancode) {
    case SDL_SCANCODE_0:
        return VKEY_0;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return VKEY_RETURN;
    case SDL_SCANCODE_ESCAPE:
        return VKEY_ESCAPE;
    case SDL_SCANCODE_BACKSPACE:
        return VKEY_BACK;
    case SDL_SCANCODE_TAB:
        return VKEY_TAB;
    case SDL_SCANCODE_SPACE:
        return VKEY_SPACE;
    case SDL_SCANCODE_MINUS:
        return VKEY_OEM_MINUS;
    case SDL_SCANCODE_EQUALS:
        return VKEY_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET:
        return VKEY_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET:
        return VKEY_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
        return VKEY_OEM_5;
    case SDL_SCANCODE_SEMICOLON:
        return VKEY_OEM_1;
    case SDL_SCANCODE_APOSTROPHE:
        return VKEY_OEM_7;
    case SDL_SCANCODE_GRAVE:
        return VKEY_OEM_3;
    case SDL_SCANCODE_COMMA:
        return VKEY_OEM_COMMA;
    case SDL_SCANCODE_PERIOD:
        return VKEY_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
        return VKEY_OEM_2;
    case SDL_SCANCODE_CAPSLOCK:
        return VKEY_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN:
        return VKEY_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK:
        return VKEY_SCROLL;
    case SDL_SCANCODE_PAUSE:
        return VKEY_PAUSE;
    case SDL_SCANCODE_INSERT:
        return VKEY_INSERT;
    case SDL_SCANCODE_HOME:
        return VKEY_HOME;
    case SDL_SCANCODE_PAGEUP:
        return VKEY_PRIOR;
    case SDL_SCANCODE_DELETE:
        return VKEY_DELETE;
    case SDL_SCANCODE_END:
        return VKEY_END;
    case SDL_SCANCODE_PAGEDOWN:
        return VKEY_NEXT;
    case SDL_SCANCODE_RIGHT:
        return VKEY_RIGHT;
    case SDL_SCANCODE_LEFT:
        return VKEY_LEFT;
    case SDL_SCANCODE_DOWN:
        return VKEY_DOWN;
    case SDL_SCANCODE_UP:
        return VKEY_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return VKEY_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE:
        return VKEY_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY:
        return VKEY_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS:
        return VKEY_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS:
        return VKEY_ADD;
    case SDL_SCANCODE_KP_0:
        return VKEY_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD:
        return VKEY_DECIMAL;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return VKEY_OEM_102;
    case SDL_SCANCODE_APPLICATION:
        return VKEY_APPS;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return VKEY_CONTROL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return VKEY_SHIFT;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return VKEY_MENU;
    case SDL_SCANCODE_LGUI:
        return VKEY_LWIN;
    case SDL_SCANCODE_RGUI:
        return VKEY_RWIN;
    default:
        return VKEY_NONE;
    }
}

// Registers the new window before sending WINDOW_CREATE. Without video it still returns a working
// record whose sdl is null.
Window* Create_Window(const Window_Description& description) {
    if (!description.procedure)
        return nullptr;
    Start_Video();
    auto* w = new Window;
    w->procedure = description.procedure;
    w->width = description.width;
    w->height = description.height;
    w->full_screen = description.full_screen;
    if (Video_Running()) {
        uint32_t flags = SDL_WINDOW_HIDDEN;
        int x = SDL_WINDOWPOS_UNDEFINED;
        int y = SDL_WINDOWPOS_UNDEFINED;
        if (w->full_screen) {
            // The whole screen, no frame: the render device sets the screen mode itself.
            SDL_DisplayMode mode;
            // If the desktop mode cannot be read, the size from the description stays in use.
            if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
                w->width = mode.w;
                w->height = mode.h;
            }
            flags |= SDL_WINDOW_BORDERLESS;
            x = 0;
            y = 0;
        } else {
            flags |= SDL_WINDOW_RESIZABLE;
        }
        const char* title = description.title ? description.title : "";
        // Only the size given to SDL is raised to at least 1; the record keeps what the
        // description said.
        w->sdl =
            SDL_CreateWindow(title, x, y, std::max(1, w->width), std::max(1, w->height), flags);
        if (!w->sdl) {
            delete w;
            return nullptr;
        }
        w->sdl_id = SDL_GetWindowID(w->sdl);
    }
    // Must precede the send: Send_Message ignores windows that are not in the list, so
    // WINDOW_CREATE would be lost.
    g_windows.push_back(w);
    Send_Message(w, WINDOW_CREATE, 0, 0);
    return w;
}

void Destroy_Window(Window* window) {
    if (!Is_Window(window))
        return;
    // Sent while the window is still in the list, so the procedure can use it normally.
    Send_Message(window, WINDOW_DESTROY, 0, 0);
    if (Is_Window(window)) // the procedure may have destroyed it already
        Forget_Window(window);
}

// Compares addresses only and never looks inside the window, so it can be asked about a pointer
// whose window is already gone.
bool Is_Window(const Window* window) {
    return window && std::find(g_windows.begin(), g_windows.end(), window) != g_windows.end();
}

void Show_Window(Window* window) {
    if (!Is_Window(window))
        return;
    if (window->sdl) {
        SDL_ShowWindow(window->sdl);
        if (!window->full_screen)
            SDL_GetWindowSize(window->sdl, &window->width, &window->height);
    }
    // Sent directly rather than posted, so the procedure knows its size before this call returns.
    // SDL's own shown event can later add a posted WINDOW_SIZE as well.
    Send_Message(window, WINDOW_SIZE, WINDOW_SIZE_RESTORED,
                 Size_Param(window->width, window->height));
}

// Sends no message itself; with video, WINDOW_SIZE follows when SDL's size event is pumped.
// Full-screen windows and sizes that are not positive are ignored.
void Set_Window_Client_Size(Window* window, int width, int height) {
    if (!Is_Window(window) || window->full_screen || width <= 0 || height <= 0)
        return;
    window->width = width;
    window->height = height;
    if (window->sdl)
        SDL_SetWindowSize(window->sdl, width, height);
}

void Get_Window_Client_Size(const Window* window, int& width, int& height) {
    // Zeroed first, so a null or destroyed window reports 0 by 0.
    width = height = 0;
    if (!Is_Window(window))
        return;
    width = window->width;
    height = window->height;
    if (window->sdl && !window->full_screen)
        SDL_GetWindowSize(window->sdl, &width, &height);
}

intptr_t Send_Message(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (!Is_Window(window))
        return 0;
    return window->procedure(window, message, wparam, lparam);
}

// Does not check the window: a message for one that is not live is still queued and taken, and
// Send_Message then drops it at dispatch with result 0.
void Post_Message(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    Window_Message m;
    m.window = window;
    m.message = message;
    m.wparam = wparam;
    m.lparam = lparam;
    g_queue.push_back(m);
}

// A second call before delivery replaces the exit code; it does not queue another quit.
void Post_Quit_Message(int exit_code) {
    g_quit_pending = true;
    g_quit_code = exit_code;
}

bool Peek_Message(Window_Message& message) {
    Pump_Events();
    return Take_Message(message);
}

// Loops because an event may produce no message, and a wait may simply time out; either way the
// queue and the close signal are looked at again.
bool Get_Message(Window_Message& message) {
    for (;;) {
        Pump_Events();
        if (Take_Message(message))
            return message.message != WINDOW_QUIT;
        if (Video_Running()) {
            SDL_Event e;
            // The wait removes the event from SDL's queue, so it must be translated here or it
            // would be lost. The short slice bounds how long a close signal goes unnoticed, as the
            // handler only sets a flag and does not wake SDL.
            if (SDL_WaitEventTimeout(&e, WAIT_SLICE_MS))
                Translate_Event(e);
        } else {
            Sleep_Milliseconds(NO_VIDEO_WAIT_MS);
        }
    }
}

intptr_t Dispatch_Message(const Window_Message& message) {
    if (message.message == WINDOW_QUIT)
        return 0;
    return Send_Message(message.window, message.message, message.wparam, message.lparam);
}

intptr_t Default_Window_Procedure(Window* window, uint32_t message, uintptr_t, intptr_t) {
    if (message == WINDOW_CLOSE)
        Destroy_Window(window);
    return 0;
}

void Show_Cursor(bool show) {
    Start_Video();
    if (Video_Running())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// Later calls only change the target window; the handlers are installed once. Null is accepted and
// leaves signals waiting.
void Set_Close_Signal_Window(Window* window) {
    g_close_signal_window = window;
    if (!g_signals_installed) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = On_Close_Signal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls interrupted by the signal resume where possible instead of
        // failing with EINTR in unrelated code.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        g_signals_installed = true;
    }
}

void Message_Box(Window* owner, const char* text, const char* caption, Message_Box_Kind kind) {
    const char* shown_text = text ? text : "";
    const char* shown_caption = caption ? caption : "";
    // Written and flushed before the display test, so the text reaches the log even if no box can
    // be shown, and before the box blocks.
    std::fprintf(stderr, "%s: %s\n", shown_caption, shown_text);
    std::fflush(stderr);
    if (!Has_Display())
        return;
    uint32_t flags = kind == MESSAGE_BOX_ERROR     ? SDL_MESSAGEBOX_ERROR
                     : kind == MESSAGE_BOX_WARNING ? SDL_MESSAGEBOX_WARNING
                                                   : SDL_MESSAGEBOX_INFORMATION;
    SDL_Window* parent = Is_Window(owner) ? owner->sdl : nullptr;
    SDL_ShowSimpleMessageBox(flags, shown_caption, shown_text, parent);
}

// Starts video if it has not been tried, so the answer is known even before the first window
// exists.
bool Has_Display() {
    Start_Video();
    return g_video == VIDEO_SCREEN;
}

void Window_System_Shutdown() {
    // Windows go first, while SDL is still running to destroy their SDL windows.
    while (!g_windows.empty())
        Forget_Window(g_windows.back());
    // Forget_Window drops only messages naming its own window, so any posted with a null or stale
    // window remain until here.
    g_queue.clear();
    g_quit_pending = false;
    g_mouse_buttons = 0;
    if (Video_Running()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
    // Lets the next call that needs video start it again. The signal handlers are left as they
    // are, along with the record that they were installed.
    g_video = VIDEO_UNTRIED;
}

} // namespace sys
