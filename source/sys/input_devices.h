// Input devices over SDL2: the keyboard, the mouse and the joysticks as the game's input
// manager expects to find them.
//
// The game reads its devices the way a buffered device interface offers them:
// - the keyboard and the mouse keep a buffer of INPUT_BUFFER_SIZE elements each, filled from
//   SDL's events while the device is acquired; the game reads it once per frame. A device whose
//   buffer filled up reports INPUT_OVERFLOW on its next read (the elements of that read are
//   still handed out, the caller decides what to do with them) and loses what did not fit;
// - joysticks are polled: a read gives the six axis positions in JOYSTICK_AXIS_MIN ..
//   JOYSTICK_AXIS_MAX and 32 button bytes.
//
// Keyboard elements: offset = the game's scan code (1..221; extended keys are 128 + the scan
// code), data = 0x80 for a press, 0 for a release, modifiers = the KEY_FLAG_* bits
// (sys/window.h) of the modifier keys held with the key, as the key's own event gives them (a
// Shift press carries the Shift bit, its release no longer does). Key auto-repeats are not
// elements: a held key gives one press and one release, whatever the system's repeat (the window
// layer still repeats its own key messages). Mouse elements: offset MOUSE_OFFSET_X / _Y / _Z with
// data = the relative movement as a signed 32-bit value (x right, y down, z = wheel, WHEEL_UNITS
// per notch, positive away from the user), or MOUSE_OFFSET_BUTTON_1 + n with data 0x80 (pressed) or
// 0 for button n (0 left, 1 right, 2 middle, 3 the first side button). One motion event with both x
// and y movement gives two elements, x first. Mouse elements carry no modifiers (0).
//
// Exclusive use: a device acquired with exclusive cooperation takes its events away from the
// window layer (the window receives no key, respectively no mouse, messages while it lasts);
// an exclusively acquired mouse runs in SDL's relative mode (the pointer is hidden and held).
// A device is acquired only while the program has the input focus (Is_Foreground).
//
// Two sources feed the devices. The system source (the default) takes SDL's events through an
// event filter and reads joysticks through SDL's joystick API. The scripted source
// (Use_Scripted_Input) takes no system events at all; tests hand it SDL-numbered events with
// the Script_* calls, which go through the same translation as SDL's events, and it offers
// scripted joysticks in place of real ones.
//
// Main thread only, except that the event filter may run on the thread that pushes an SDL
// event; the device buffers are guarded for that.
#pragma once

#include <cstdint>

namespace sys {

constexpr int INPUT_BUFFER_SIZE = 16;
constexpr int JOYSTICK_AXIS_COUNT = 6; // x, y, z, rotation x, rotation y, rotation z
constexpr int JOYSTICK_BUTTON_COUNT = 32;
constexpr int32_t JOYSTICK_AXIS_MIN = -500;
constexpr int32_t JOYSTICK_AXIS_MAX = 500;
constexpr int32_t WHEEL_UNITS = 120; // mouse z per wheel notch
constexpr uint32_t INPUT_PRESSED = 0x80;

enum Mouse_Offset : uint32_t {
    MOUSE_OFFSET_X = 0,
    MOUSE_OFFSET_Y = 4,
    MOUSE_OFFSET_Z = 8,
    MOUSE_OFFSET_BUTTON_1 = 12, // .. MOUSE_OFFSET_BUTTON_1 + 3
};

// Results of the device calls.
enum Input_Result : int {
    INPUT_OK = 0,
    INPUT_NO_EFFECT = 1,     // the call changed nothing (already acquired, not acquired)
    INPUT_OVERFLOW = 2,      // the buffer overflowed since the last read
    INPUT_NOT_ACQUIRED = -1, // the device must be acquired for this call
    INPUT_NOT_FOREGROUND = -2,
    INPUT_FAILED = -3, // the device is gone or the call does not apply to it
};

enum Input_Device_Kind { INPUT_DEVICE_KEYBOARD, INPUT_DEVICE_MOUSE, INPUT_DEVICE_JOYSTICK };

struct Input_Element {
    uint32_t offset;
    uint32_t data;
    uint32_t modifiers = 0; // keyboard elements: KEY_FLAG_* (sys/window.h)
};

struct Joystick_State {
    int32_t axis[JOYSTICK_AXIS_COUNT];
    uint8_t buttons[JOYSTICK_BUTTON_COUNT]; // INPUT_PRESSED or 0
};

class Input_Device;

// Starts the device source: the system source brings up SDL's event and joystick subsystems
// and installs the event filter. False when SDL refuses. Calls after the first are counted and
// need as many Input_System_Stop calls.
bool Input_System_Start();
void Input_System_Stop();

// The keyboard and the mouse exist once each; asking again gives a second handle to the same
// kind of device. Null before Input_System_Start.
Input_Device* Create_Input_Device(Input_Device_Kind kind);
// Joysticks attached now, in the system's order; Create_Joystick opens one of them (null when
// it cannot be opened).
int Joystick_Count();
Input_Device* Create_Joystick(int index);
// Unacquires and closes a device; null is ignored.
void Release_Input_Device(Input_Device* device);

Input_Device_Kind Device_Kind(const Input_Device* device);
// Exclusive or shared use while acquired; the device must not be acquired.
Input_Result Set_Cooperative_Level(Input_Device* device, bool exclusive);
// Acquire: INPUT_OK when newly acquired (its buffer starts empty), INPUT_NO_EFFECT when it
// already was, INPUT_NOT_FOREGROUND without the input focus. Unacquire: INPUT_OK when it was
// acquired, INPUT_NO_EFFECT when not.
Input_Result Acquire_Input_Device(Input_Device* device);
Input_Result Unacquire_Input_Device(Input_Device* device);
bool Is_Acquired(const Input_Device* device);
// Keyboard and mouse: takes up to count elements (count is set to the number taken), oldest
// first. INPUT_OVERFLOW when the buffer overflowed since the last read; INPUT_NOT_ACQUIRED.
Input_Result Read_Buffered_Data(Input_Device* device, Input_Element* elements, int& count);
// Empties the buffer and forgets an overflow.
void Flush_Buffered_Data(Input_Device* device);
// Joysticks: Poll brings the state up to date (INPUT_OK), Read_Joystick_State gives it.
// Both fail on a device that is not an acquired, attached joystick.
Input_Result Poll_Joystick(Input_Device* device);
Input_Result Read_Joystick_State(Input_Device* device, Joystick_State& state);

// Whether one of the program's windows has the input focus.
bool Is_Foreground();
// Puts the system pointer at a screen position; the motion this causes is not mouse movement.
void Set_Cursor_Position(int x, int y);

// The game's scan code (see Keyboard elements) of a key given as SDL's scan code; 0 for keys
// the game has no code for.
int Game_Scan_Code_Of_Scancode(int sdl_scancode);
// The virtual key (sys/window.h) that the window layer gives the key of a game scan code;
// VKEY_NONE (0) when there is none.
uint32_t Virtual_Key_Of_Game_Scan_Code(int code);
// SDL's joystick axis value (-32768..32767) scaled to JOYSTICK_AXIS_MIN..JOYSTICK_AXIS_MAX.
int32_t Joystick_Axis_Of_SDL_Value(int value);

// Scripted source. Switching source releases every device's buffer; switch before opening
// devices. The scripted source starts with the focus off and no joysticks.
void Use_Scripted_Input(bool scripted);
bool Scripted_Input();
// Events in SDL's numbering (SDL_Scancode, SDL_BUTTON_*, wheel notches with positive y away
// from the user); repeat marks a key auto-repeat. Scripted key events carry the modifier state
// that the scripted Shift, Control, Alt and system keys make, as SDL's own events do (shared by
// Script_Key and Script_Push_SDL_Key; Script_Reset releases them).
void Script_Key(int sdl_scancode, bool down, bool repeat = false);
void Script_Mouse_Motion(int dx, int dy);
void Script_Mouse_Button(int sdl_button, bool down);
void Script_Mouse_Wheel(int notches);
// The focus that Is_Foreground reports, for either source, until Script_Reset (which gives the
// system source its own answer back and the scripted one "no focus").
void Script_Focus(bool focused);
// Pushes a key event onto SDL's own queue, where the system source's event filter sees it
// like a real one (the window layer takes it from there when the filter lets it through).
// 1 when queued, 0 when the filter took it, negative when SDL refused it.
int Script_Push_SDL_Key(int sdl_scancode, bool down);
// The same for a relative mouse motion and for a mouse button (SDL_BUTTON_* numbering).
int Script_Push_SDL_Mouse_Motion(int dx, int dy);
int Script_Push_SDL_Mouse_Button(int sdl_button, bool down);
// Whether the window layer would still have received the last scripted event (false while
// the device it belongs to is exclusively acquired).
bool Script_Last_Event_Reached_Window();
// Scripted joysticks: adding one makes it attached (all axes 0, no button); values in SDL's
// numbering. A detached joystick fails its polls.
int Script_Add_Joystick();
void Script_Joystick_Axis(int joystick, int axis, int sdl_value);
void Script_Joystick_Button(int joystick, int button, bool down);
void Script_Joystick_Attached(int joystick, bool attached);
// Makes the next creation of a device of this kind fail (once).
void Script_Fail_Next_Device(Input_Device_Kind kind);
// The last Set_Cursor_Position made with the scripted source since Script_Reset; false when
// none.
bool Script_Cursor_Position(int& x, int& y);
// Forgets scripted joysticks, cursor positions, failures and the focus.
void Script_Reset();

} // namespace sys
