// Windows and their message queue, over SDL2.
//
// The game's shell is written around one top-level window whose procedure receives numbered
// messages with two values (wParam, lParam), a message loop that takes messages from a queue
// with or without waiting, and message boxes. This layer gives exactly that: SDL's events are
// turned into the messages below, queued in order, and delivered by Dispatch_Message to the
// procedure the window was created with. Everything runs on the main thread; only the close
// signals (Set_Close_Signal_Window) arrive asynchronously, and they are turned into a queued
// WINDOW_CLOSE by the next Peek_Message or Get_Message.
//
// Headless: with SDL_VIDEODRIVER=offscreen the windows exist without a screen; when no video
// driver can be started at all (no display and no offscreen driver) the same calls work
// without an SDL window: messages posted by the program are still queued and delivered, only
// no input events arrive. Message boxes are shown only when a real display exists.
#pragma once

#include <cstdint>

namespace sys {

// Message codes. The numbers are the ones the game's handlers and its input messages use
// (the window's key and mouse codes reach the game unchanged, Input kinds 1 and 2).
enum Window_Message_Code : uint32_t {
    WINDOW_CREATE = 0x0001,     // sent by Create_Window before it returns; values 0
    WINDOW_DESTROY = 0x0002,    // sent by Destroy_Window while the window still exists
    WINDOW_MOVE = 0x0003,       // lParam: x | y << 16, the client area's screen position
    WINDOW_SIZE = 0x0005,       // wParam: a WINDOW_SIZE_* kind; lParam: width | height << 16
    WINDOW_ACTIVATE = 0x0006,   // wParam: 1 when the window got the input focus, 0 when lost
    WINDOW_CLOSE = 0x0010,      // the user or the system asks the window to close
    WINDOW_QUIT = 0x0012,       // from Post_Quit_Message; wParam: the exit code; never dispatched
    WINDOW_SET_CURSOR = 0x0020, // unused by this layer (the cursor is set with Show_Cursor)
    // Key messages: wParam = virtual key (VKEY_*); lParam = KEY_FLAG_* of the modifier keys held
    // with the key, as the key's own event gives them (not the keyboard's state when the
    // message is handled). Auto-repeats repeat KEY_DOWN.
    WINDOW_KEY_DOWN = 0x0100,
    WINDOW_KEY_UP = 0x0101,
    WINDOW_SYS_KEY_DOWN = 0x0104, // as KEY_DOWN, for F10, the Alt key and keys pressed with Alt
    WINDOW_SYS_KEY_UP = 0x0105,
    // Mouse messages: wParam = MOUSE_FLAG_* of the buttons and modifier keys held after the
    // event; lParam = (x & 0xFFFF) | (y & 0xFFFF) << 16 in client pixels.
    WINDOW_MOUSE_MOVE = 0x0200,
    WINDOW_LBUTTON_DOWN = 0x0201,
    WINDOW_LBUTTON_UP = 0x0202,
    WINDOW_LBUTTON_DOUBLE = 0x0203, // never produced: windows here do not ask for double clicks
    WINDOW_RBUTTON_DOWN = 0x0204,
    WINDOW_RBUTTON_UP = 0x0205,
    WINDOW_RBUTTON_DOUBLE = 0x0206, // never produced, as above
    WINDOW_MBUTTON_DOWN = 0x0207,
    WINDOW_MBUTTON_UP = 0x0208,
    // A video played in the window reached its end or was stopped (posted by the video layer).
    WINDOW_VIDEO_NOTIFY = 0x03B9,
};

// wParam of WINDOW_SIZE.
enum Window_Size_Kind : uint32_t {
    WINDOW_SIZE_RESTORED = 0,
    WINDOW_SIZE_MINIMIZED = 1,
    WINDOW_SIZE_MAXIMIZED = 2,
    WINDOW_SIZE_MAXSHOW = 3,
    WINDOW_SIZE_MAXHIDE = 4, // the window was hidden
};

// wParam bits of the mouse messages.
enum Mouse_Flag : uint32_t {
    MOUSE_FLAG_LBUTTON = 0x0001,
    MOUSE_FLAG_RBUTTON = 0x0002,
    MOUSE_FLAG_SHIFT = 0x0004,
    MOUSE_FLAG_CONTROL = 0x0008,
    MOUSE_FLAG_MBUTTON = 0x0010,
};

// lParam bits of the key messages (the same bits as the mouse messages' modifier flags).
enum Key_Flag : uint32_t {
    KEY_FLAG_SHIFT = MOUSE_FLAG_SHIFT,
    KEY_FLAG_CONTROL = MOUSE_FLAG_CONTROL,
};

// The KEY_FLAG_* bits of SDL's modifier state (an SDL_Keymod, as int so callers need no SDL
// header). For the other layers of source/sys.
uint32_t Key_Flags_Of_SDL_Modifiers(int sdl_modifiers);

// Virtual-key codes, in the numbering the game's key tables use. Letters and digits are their
// upper-case ASCII codes ('A' .. 'Z', '0' .. '9'). Keys are named by their position on a US
// keyboard whatever the layout, so bindings do not change with the keyboard language.
enum Virtual_Key : uint32_t {
    VKEY_NONE = 0x00,
    VKEY_BACK = 0x08,
    VKEY_TAB = 0x09,
    VKEY_RETURN = 0x0D, // both Enter keys
    VKEY_SHIFT = 0x10,  // either Shift key
    VKEY_CONTROL = 0x11,
    VKEY_MENU = 0x12, // either Alt key
    VKEY_PAUSE = 0x13,
    VKEY_CAPITAL = 0x14,
    VKEY_ESCAPE = 0x1B,
    VKEY_SPACE = 0x20,
    VKEY_PRIOR = 0x21, // Page Up
    VKEY_NEXT = 0x22,  // Page Down
    VKEY_END = 0x23,
    VKEY_HOME = 0x24,
    VKEY_LEFT = 0x25,
    VKEY_UP = 0x26,
    VKEY_RIGHT = 0x27,
    VKEY_DOWN = 0x28,
    VKEY_SNAPSHOT = 0x2C,
    VKEY_INSERT = 0x2D,
    VKEY_DELETE = 0x2E,
    VKEY_0 = 0x30, // .. VKEY_0 + 9
    VKEY_A = 0x41, // .. VKEY_A + 25
    VKEY_LWIN = 0x5B,
    VKEY_RWIN = 0x5C,
    VKEY_APPS = 0x5D,
    VKEY_NUMPAD0 = 0x60, // .. VKEY_NUMPAD0 + 9
    VKEY_MULTIPLY = 0x6A,
    VKEY_ADD = 0x6B,
    VKEY_SUBTRACT = 0x6D,
    VKEY_DECIMAL = 0x6E,
    VKEY_DIVIDE = 0x6F,
    VKEY_F1 = 0x70, // .. VKEY_F1 + 11 (F12)
    VKEY_F10 = 0x79,
    VKEY_NUMLOCK = 0x90,
    VKEY_SCROLL = 0x91,
    VKEY_OEM_1 = 0xBA, // ;:
    VKEY_OEM_PLUS = 0xBB,
    VKEY_OEM_COMMA = 0xBC,
    VKEY_OEM_MINUS = 0xBD,
    VKEY_OEM_PERIOD = 0xBE,
    VKEY_OEM_2 = 0xBF,   // /?
    VKEY_OEM_3 = 0xC0,   // `~
    VKEY_OEM_4 = 0xDB,   // [{
    VKEY_OEM_5 = 0xDC,   // backslash |
    VKEY_OEM_6 = 0xDD,   // ]}
    VKEY_OEM_7 = 0xDE,   // '"
    VKEY_OEM_102 = 0xE2, // the extra key beside the left Shift of European keyboards
};

// The virtual key of a physical key, given as its USB HID usage number (SDL's scancode
// numbering); VKEY_NONE for keys the game has no code for.
uint32_t Virtual_Key_Of_Scancode(int scancode);

// Packs the mouse position of a mouse message's lParam.
inline intptr_t Mouse_Position_Param(int x, int y) {
    return intptr_t(uint32_t(x) & 0xFFFFu) | intptr_t((uint32_t(y) & 0xFFFFu) << 16);
}

class Window;

// A window's procedure: handles one message and returns its result.
typedef intptr_t (*Window_Procedure)(Window* window, uint32_t message, uintptr_t wparam,
                                     intptr_t lparam);

struct Window_Message {
    Window* window = nullptr; // null for WINDOW_QUIT
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

struct Window_Description {
    const char* title = "";
    // Client area in pixels. Ignored in full screen, where the window covers the screen.
    int width = 640;
    int height = 480;
    bool full_screen = false;
    Window_Procedure procedure = nullptr;
};

// Creates a window (hidden until Show_Window), sends it WINDOW_CREATE and returns it. Null
// when the procedure is missing or the system refuses the window.
Window* Create_Window(const Window_Description& description);
// Sends WINDOW_DESTROY, then destroys the window; queued messages for it are dropped. A null
// or already destroyed window is ignored.
void Destroy_Window(Window* window);
bool Is_Window(const Window* window);
// Shows the window and sends it WINDOW_SIZE (restored, with its client size).
void Show_Window(Window* window);
// Changes the client size (windowed mode) without moving the window.
void Set_Window_Client_Size(Window* window, int width, int height);
void Get_Window_Client_Size(const Window* window, int& width, int& height);

// Calls the window's procedure at once and returns its result (0 for a destroyed window).
intptr_t Send_Message(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Appends a message to the queue.
void Post_Message(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Makes the queue deliver WINDOW_QUIT once it holds no other message.
void Post_Quit_Message(int exit_code);
// Takes the next message without waiting; false when there is none. WINDOW_QUIT is taken like
// any other message (check its code).
bool Peek_Message(Window_Message& message);
// Takes the next message, waiting for one. Returns false when it is WINDOW_QUIT (still stored).
bool Get_Message(Window_Message& message);
// Hands a taken message to its window's procedure; returns the result (0 when the window is
// gone, and for WINDOW_QUIT).
intptr_t Dispatch_Message(const Window_Message& message);
// What a procedure does with the messages it does not handle: WINDOW_CLOSE destroys the
// window; every other message gives 0.
intptr_t Default_Window_Procedure(Window* window, uint32_t message, uintptr_t wparam,
                                  intptr_t lparam);

// Shows or hides the mouse pointer over the program's windows.
void Show_Cursor(bool show);

// SIGINT and SIGTERM post WINDOW_CLOSE to this window, at the next Peek_Message or
// Get_Message (a signal that arrives while no live window is named waits for the next one
// named). The handlers are installed by the first call; each signal's handler is then reset
// to the default action by its first delivery, so a second signal of the same kind ends a
// process that does not close.
void Set_Close_Signal_Window(Window* window);

enum Message_Box_Kind { MESSAGE_BOX_ERROR, MESSAGE_BOX_WARNING, MESSAGE_BOX_INFORMATION };
// Writes "caption: text" to standard error and, when a display exists, shows a modal box with
// an OK button (owned by owner when it is a live window). Returns when the box is closed.
// The SDL window behind a window (an SDL_Window*, as void* so callers need no SDL header); null
// for no window or a window made without video. For the other layers of source/sys only.
void* Native_Sdl_Window(Window* window);

// Whether a Control, a Shift or an Alt key is held at this moment (the keyboard state SDL
// keeps). A key message's handler reads the modifiers of its key from the message's lParam
// instead: by the time a queued key is handled, the keyboard may have moved on.
bool Control_Key_Down();
bool Shift_Key_Down();
bool Alt_Key_Down();

void Message_Box(Window* owner, const char* text, const char* caption, Message_Box_Kind kind);

// True when windows appear on a real screen (not the offscreen or no-video mode).
bool Has_Display();
// Ends the window system (every window is destroyed first, without messages). Windows may be
// created again afterwards.
void Window_System_Shutdown();

} // namespace sys
