// Input devices over SDL2 (see input_devices.h for the model the game sees).
//
// Every device handle lives in one list; an SDL event (through the event filter, or a scripted
// one) is translated once and appended to the buffer of every acquired device of its kind. The
// filter returns 0 for an event that an exclusively acquired device took, so the window layer
// never sees it.
#include "sys/input_devices.h"

#include "sys/window.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace sys {

// Collects keyboard and mouse events into per-device buffers and takes joystick snapshots on
// request. The system must be started before a device is created, and a device must be acquired
// before it receives or returns anything; buffered input is then drained with Read_Buffered_Data,
// while joysticks need Poll_Joystick before Read_Joystick_State. A scripted mode replaces SDL as
// the source: its events enter at the same translation step, and its joysticks, focus and cursor
// are plain variables. The device list and most of the shared state are guarded by one recursive
// lock.
class Input_Device {
  public:
    Input_Device_Kind kind = INPUT_DEVICE_KEYBOARD;
    bool exclusive = false;
    bool acquired = false;
    // Buffered devices.
    Input_Element buffer[INPUT_BUFFER_SIZE] = {};
    // Number of valid elements, packed at the front of the buffer with the oldest first.
    int buffered = 0;
    // Stays set after an element was lost until a read reports it, or until the buffer is flushed
    // or the device is acquired or unacquired.
    bool overflow = false;
    // Joysticks: the scripted joystick's index, or SDL's joystick.
    int joystick = -1;
    // Stays null for scripted joysticks, which use the index above.
    SDL_Joystick* sdl_joystick = nullptr;
    // The snapshot of the last successful poll; zero before the first one.
    Joystick_State state = {};
};

namespace {

struct Scripted_Joystick {
    bool attached = true;
    // Raw values on SDL's scale, converted to the game's range when the joystick is polled.
    int axis[JOYSTICK_AXIS_COUNT] = {};
    bool buttons[JOYSTICK_BUTTON_COUNT] = {};
};

// Recursive because locked functions call one another: Release_Input_Device calls
// Unacquire_Input_Device, Create_Joystick calls Joystick_Count, and Script_Key reaches Translate.
std::recursive_mutex g_lock;
// Holds each device from its creation until Release_Input_Device removes and deletes it.
std::vector<Input_Device*> g_devices;
// Starts not yet matched by a stop. The first start sets things up and the last stop tears them
// down.
int g_start_count = 0;
bool g_sdl_started = false;
bool g_filter_installed = false;
// The filter that was installed before ours. It is asked first for each event and put back on
// stop.
SDL_EventFilter g_previous_filter = nullptr;
void* g_previous_filter_data = nullptr;

bool g_scripted = false;
// The focus forced by Script_Focus: -1 none, else 0 or 1.
int g_focus_override = -1;
bool g_script_reached_window = true;
std::vector<Scripted_Joystick> g_script_joysticks;
// Indexed by device kind. A set entry makes the next scripted creation of that kind fail once.
bool g_script_fail[3] = {};
bool g_script_cursor_set = false;
int g_script_cursor_x = 0;
int g_script_cursor_y = 0;
// The modifier keys that scripted key events hold down (SDL_Keymod bits).
uint16_t g_script_modifiers = KMOD_NONE;

// A warp of the system pointer is waiting for the motion event it causes.
bool g_warp_pending = false;
// The warp's target in desktop coordinates, compared with the position of later motion events.
int g_warp_x = 0;
int g_warp_y = 0;

// SDL scan code -> game scan code; pairs in SDL order.
struct Scan_Pair {
    int sdl;
    int game;
};
// Searched from the top in both directions. Game code 43 is listed twice, so the reverse lookup
// finds the backslash key and never the non-US hash key.
constexpr Scan_Pair SCAN_CODES[] = {
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_APPLICATION, 221},
    {SDL_SCANCODE_KP_EQUALS, 141},
    {SDL_SCANCODE_F13, 100},
    {SDL_SCANCODE_F14, 101},
    {SDL_SCANCODE_F15, 102},
    {SDL_SCANCODE_STOP, 149},
    {SDL_SCANCODE_KP_COMMA, 179},
    {SDL_SCANCODE_INTERNATIONAL2, 112}, // kana
    {SDL_SCANCODE_INTERNATIONAL3, 125}, // yen
    {SDL_SCANCODE_INTERNATIONAL4, 121}, // convert
    {SDL_SCANCODE_INTERNATIONAL5, 123}, // no convert
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_RGUI, 220},
};

// When the buffer is full the new element is dropped and the older ones are kept, so what is read
// remains an unbroken run up to the loss.
void Push(Input_Device* d, const Input_Element& element) {
    if (d->buffered == INPUT_BUFFER_SIZE) {
        d->overflow = true;
        return;
    }
    d->buffer[d->buffered++] = element;
}

// Appends one element to every acquired device of the kind; true when one of them is
// exclusive (the event is then taken from the window).
bool Deliver(Input_Device_Kind kind, uint32_t offset, uint32_t data, uint32_t modifiers = 0) {
    bool exclusive = false;
    for (Input_Device* d : g_devices)
        if (d->kind == kind && d->acquired) {
            Push(d, Input_Element{offset, data, modifiers});
            // The flag is accumulated instead of returning early, so devices later in the list
            // still get the element.
            exclusive = exclusive || d->exclusive;
        }
    return exclusive;
}

// Translate asks this separately from Deliver because an exclusive device also takes events that
// produce no element, such as key repeats or unmapped keys.
bool Exclusively_Acquired(Input_Device_Kind kind) {
    for (Input_Device* d : g_devices)
        if (d->kind == kind && d->acquired && d->exclusive)
            return true;
    return false;
}

// DirectInput-style mouse buttons: 0 left, 1 right, 2 middle, 3 first side button.
int Mouse_Button_Index(int sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    // Other buttons yield no element, though an exclusive mouse still keeps their events from the
    // window.
    default:
        return -1;
    }
}

// Whether a motion event is the one that our own pointer warp caused.
bool Is_Warp_Motion(const SDL_MouseMotionEvent& m) {
    if (!g_warp_pending || g_scripted)
        return false;
    // The event's position is relative to its window while the warp target is on the desktop, so
    // the window's origin is added. With the window at (100, 50), a warp to (420, 290) matches
    // motion at (320, 240).
    SDL_Window* w = SDL_GetWindowFromID(m.windowID);
    int wx = 0, wy = 0;
    if (w)
        SDL_GetWindowPosition(w, &wx, &wy);
    // A mismatch leaves the warp pending, so real movement that arrives first is delivered and the
    // warp's own event can still be recognised.
    if (wx + m.x != g_warp_x || wy + m.y != g_warp_y)
        return false;
    // One match uses up the warp; later motion to the same spot counts as real movement.
    g_warp_pending = false;
    return true;
}

// Translates one event into device elements; false when an exclusive device took it.
bool Translate(const SDL_Event& e) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int code = Game_Scan_Code_Of_Scancode(int(e.key.keysym.scancode));
        // Code 0 means the key has no game code. Repeats are left out, so holding a key gives one
        // press until its release.
        if (code != 0 && !e.key.repeat)
            Deliver(INPUT_DEVICE_KEYBOARD, uint32_t(code),
                    e.type == SDL_KEYDOWN ? INPUT_PRESSED : 0u,
                    Key_Flags_Of_SDL_Modifiers(e.key.keysym.mod));
        return !Exclusively_Acquired(INPUT_DEVICE_KEYBOARD);
    }
    // Text events add no elements, but an exclusive keyboard has to hold them back too, or typing
    // would still reach the window.
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
        return !Exclusively_Acquired(INPUT_DEVICE_KEYBOARD);
    case SDL_MOUSEMOTION:
        if (!Is_Warp_Motion(e.motion)) {
            // Each axis that moved becomes its own element. The signed step is stored in an
            // unsigned field, so -3 becomes 0xFFFFFFFD and the reader must convert it back.
            if (e.motion.xrel != 0)
                Deliver(INPUT_DEVICE_MOUSE, MOUSE_OFFSET_X, uint32_t(int32_t(e.motion.xrel)));
            if (e.motion.yrel != 0)
                Deliver(INPUT_DEVICE_MOUSE, MOUSE_OFFSET_Y, uint32_t(int32_t(e.motion.yrel)));
        }
        return !Exclusively_Acquired(INPUT_DEVICE_MOUSE);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int index = Mouse_Button_Index(e.button.button);
        if (index >= 0)
            Deliver(INPUT_DEVICE_MOUSE, MOUSE_OFFSET_BUTTON_1 + uint32_t(index),
                    e.type == SDL_MOUSEBUTTONDOWN ? INPUT_PRESSED : 0u);
        return !Exclusively_Acquired(INPUT_DEVICE_MOUSE);
    }
    case SDL_MOUSEWHEEL: {
        int notches = e.wheel.y;
        // SDL reports a flipped wheel with its sign reversed. Negating it again makes a flipped -1
        // count as one notch up, or WHEEL_UNITS.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        if (notches != 0)
            Deliver(INPUT_DEVICE_MOUSE, MOUSE_OFFSET_Z, uint32_t(int32_t(notches * WHEEL_UNITS)));
        return !Exclusively_Acquired(INPUT_DEVICE_MOUSE);
    }
    default:
        return true;
    }
}

int SDLCALL Event_Filter(void* userdata, SDL_Event* event) {
    // The earlier filter has first say; an event it rejects never reaches the devices.
    if (g_previous_filter && !g_previous_filter(g_previous_filter_data, event))
        return 0;
    // While input is scripted, real events go on to the window and do not touch the devices.
    if (g_scripted)
        return 1;
    return Translate(*event) ? 1 : 0;
}

// Empties the buffers but leaves devices acquired. The caller holds g_lock.
void Clear_Buffers() {
    for (Input_Device* d : g_devices) {
        d->buffered = 0;
        d->overflow = false;
    }
}

bool Video_Up() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// Derives the mode from the device list, so callers must change a device's acquired flag first.
// Relative mode makes SDL hide the cursor and report movement even when the pointer would be
// stopped by the screen edge.
void Update_Relative_Mode() {
    if (g_scripted || !Video_Up())
        return;
    SDL_SetRelativeMouseMode(Exclusively_Acquired(INPUT_DEVICE_MOUSE) ? SDL_TRUE : SDL_FALSE);
}

// The pointer is good only while g_lock is held, because adding a joystick can move the vector's
// storage.
Scripted_Joystick* Script_Joystick(int index) {
    if (index < 0 || index >= int(g_script_joysticks.size()))
        return nullptr;
    return &g_script_joysticks[size_t(index)];
}

} // namespace

int32_t Joystick_Axis_Of_SDL_Value(int value) {
    // Scripted axes can hold any int, so out-of-range values are pinned to the ends first.
    value = std::clamp(value, -32768, 32767);
    // [-32768, 32767] onto [-500, 500], rounded to nearest: 0 stays 0.
    int64_t scaled = (int64_t(value) + 32768) * 1000;
    // The value was shifted to start at 0, so adding 32767, half the divisor, rounds correctly.
    // For 16384 the sum is 49152000 + 32767, which divides to 750 and gives 250; the ends give 0 -
    // 500 and 1000 - 500.
    return int32_t((scaled + 32767) / 65535) - 500;
}

int Game_Scan_Code_Of_Scancode(int sdl_scancode) {
    for (const Scan_Pair& p : SCAN_CODES)
        if (p.sdl == sdl_scancode)
            return p.game;
    return 0;
}

// Goes back through the SDL scan code, so a game code missing from the table gives VKEY_NONE.
uint32_t Virtual_Key_Of_Game_Scan_Code(int code) {
    for (const Scan_Pair& p : SCAN_CODES)
        if (p.game == code)
            return Virtual_Key_Of_Scancode(p.sdl);
    return VKEY_NONE;
}

bool Input_System_Start() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Nested starts only count; each one needs its own Input_System_Stop.
    if (g_start_count > 0) {
        ++g_start_count;
        return true;
    }
    if (!g_scripted) {
        // Set before SDL starts its event subsystem, so that SDL does not install its own handlers
        // for interrupt and terminate signals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // On failure the count is still 0, so a later start tries again from the beginning.
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
            return false;
        // Without a joystick subsystem there are simply no joysticks.
        SDL_InitSubSystem(SDL_INIT_JOYSTICK);
        g_sdl_started = true;
        if (!g_filter_installed) {
            // SDL returns false when no filter was set, so the saved pair is cleared for
            // Event_Filter to skip it.
            if (!SDL_GetEventFilter(&g_previous_filter, &g_previous_filter_data)) {
                g_previous_filter = nullptr;
                g_previous_filter_data = nullptr;
            }
            SDL_SetEventFilter(Event_Filter, nullptr);
            g_filter_installed = true;
        }
    }
    g_start_count = 1;
    return true;
}

void Input_System_Stop() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // A stop without a start does nothing, and an inner stop only lowers the count.
    if (g_start_count == 0 || --g_start_count > 0)
        return;
    // Teardown follows what was really set up and not g_scripted, since the mode may have been
    // switched after the start.
    if (g_filter_installed) {
        SDL_SetEventFilter(g_previous_filter, g_previous_filter_data);
        g_filter_installed = false;
        g_previous_filter = nullptr;
        g_previous_filter_data = nullptr;
    }
    if (g_sdl_started) {
        // The pointer is freed from relative mode while the subsystems are still running.
        if (Video_Up())
            SDL_SetRelativeMouseMode(SDL_FALSE);
        // Joystick support may have failed to start, which the start tolerates, so it is checked
        // before quitting.
        if (SDL_WasInit(SDL_INIT_JOYSTICK))
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        g_sdl_started = false;
    }
}

Input_Device* Create_Input_Device(Input_Device_Kind kind) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Joysticks are refused here because they need an index; Create_Joystick handles them. The new
    // device is neither acquired nor exclusive, and the caller ends it with Release_Input_Device.
    if (g_start_count == 0 || kind == INPUT_DEVICE_JOYSTICK)
        return nullptr;
    if (g_scripted && g_script_fail[kind]) {
        g_script_fail[kind] = false;
        return nullptr;
    }
    auto* d = new Input_Device;
    d->kind = kind;
    g_devices.push_back(d);
    return d;
}

int Joystick_Count() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (g_start_count == 0)
        return 0;
    if (g_scripted)
        return int(g_script_joysticks.size());
    if (!SDL_WasInit(SDL_INIT_JOYSTICK))
        return 0;
    int n = SDL_NumJoysticks();
    // SDL returns a negative number on error, which is reported as no joysticks.
    return n > 0 ? n : 0;
}

Input_Device* Create_Joystick(int index) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Joystick_Count is 0 before the system is started, so this test also refuses that case.
    if (index < 0 || index >= Joystick_Count())
        return nullptr;
    auto* d = new Input_Device;
    d->kind = INPUT_DEVICE_JOYSTICK;
    if (g_scripted) {
        if (g_script_fail[INPUT_DEVICE_JOYSTICK]) {
            g_script_fail[INPUT_DEVICE_JOYSTICK] = false;
            delete d;
            return nullptr;
        }
        d->joystick = index;
    } else {
        d->sdl_joystick = SDL_JoystickOpen(index);
        if (!d->sdl_joystick) {
            delete d;
            return nullptr;
        }
    }
    g_devices.push_back(d);
    return d;
}

void Release_Input_Device(Input_Device* device) {
    if (!device)
        return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Unacquiring first lets an exclusive mouse give up relative mode. The device then leaves the
    // list before it is deleted, so no event can be delivered to freed memory.
    Unacquire_Input_Device(device);
    g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), device), g_devices.end());
    // Once the joystick subsystem has been shut down, SDL's handle is no longer usable and must
    // not be closed.
    if (device->sdl_joystick && SDL_WasInit(SDL_INIT_JOYSTICK))
        SDL_JoystickClose(device->sdl_joystick);
    delete device;
}

Input_Device_Kind Device_Kind(const Input_Device* device) {
    // The device must not be null; unlike most functions here, this one does not check.
    return device->kind;
}

Input_Result Set_Cooperative_Level(Input_Device* device, bool exclusive) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Refused while acquired, because relative mode is set from this flag at acquisition. Set the
    // level first, then acquire.
    if (!device || device->acquired)
        return INPUT_FAILED;
    device->exclusive = exclusive;
    return INPUT_OK;
}

Input_Result Acquire_Input_Device(Input_Device* device) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!device)
        return INPUT_FAILED;
    // Acquiring twice keeps the input already buffered.
    if (device->acquired)
        return INPUT_NO_EFFECT;
    if (!Is_Foreground())
        return INPUT_NOT_FOREGROUND;
    device->acquired = true;
    // Starts empty, so input from an earlier acquisition cannot show up.
    device->buffered = 0;
    device->overflow = false;
    if (device->kind == INPUT_DEVICE_MOUSE)
        Update_Relative_Mode();
    return INPUT_OK;
}

Input_Result Unacquire_Input_Device(Input_Device* device) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!device)
        return INPUT_FAILED;
    if (!device->acquired)
        return INPUT_NO_EFFECT;
    // Cleared before Update_Relative_Mode, which looks at the acquired flags. Unread elements are
    // dropped with it.
    device->acquired = false;
    device->buffered = 0;
    device->overflow = false;
    if (device->kind == INPUT_DEVICE_MOUSE)
        Update_Relative_Mode();
    return INPUT_OK;
}

bool Is_Acquired(const Input_Device* device) {
    return device && device->acquired;
}

Input_Result Read_Buffered_Data(Input_Device* device, Input_Element* elements, int& count) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // count is the caller's capacity on entry and the number of elements taken on return; it is 0
    // on failure.
    int wanted = count;
    count = 0;
    if (!device || device->kind == INPUT_DEVICE_JOYSTICK)
        return INPUT_FAILED;
    if (!device->acquired)
        return INPUT_NOT_ACQUIRED;
    // With 5 elements buffered and a count of 3, three are taken, the other two move to the front
    // and count becomes 3. A negative count takes none.
    int n = std::clamp(wanted, 0, device->buffered);
    // With a null array the elements are still removed, so a caller can discard a given number.
    if (n > 0 && elements)
        std::copy(device->buffer, device->buffer + n, elements);
    std::copy(device->buffer + n, device->buffer + device->buffered, device->buffer);
    device->buffered -= n;
    count = n;
    // The loss is reported once, and elements and count are valid in that case too.
    if (device->overflow) {
        device->overflow = false;
        return INPUT_OVERFLOW;
    }
    return INPUT_OK;
}

void Flush_Buffered_Data(Input_Device* device) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!device)
        return;
    device->buffered = 0;
    device->overflow = false;
}

Input_Result Poll_Joystick(Input_Device* device) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!device || device->kind != INPUT_DEVICE_JOYSTICK)
        return INPUT_FAILED;
    if (!device->acquired)
        return INPUT_NOT_ACQUIRED;
    Joystick_State& s = device->state;
    if (g_scripted) {
        Scripted_Joystick* j = Script_Joystick(device->joystick);
        // A detached or missing joystick fails the poll and leaves the last snapshot as it was.
        if (!j || !j->attached)
            return INPUT_FAILED;
        for (int i = 0; i < JOYSTICK_AXIS_COUNT; ++i)
            s.axis[i] = Joystick_Axis_Of_SDL_Value(j->axis[i]);
        for (int i = 0; i < JOYSTICK_BUTTON_COUNT; ++i)
            s.buttons[i] = j->buttons[i] ? uint8_t(INPUT_PRESSED) : 0;
        return INPUT_OK;
    }
    if (!device->sdl_joystick || !SDL_WasInit(SDL_INIT_JOYSTICK))
        return INPUT_FAILED;
    // Joystick values change only when SDL updates them, and this does so without waiting for the
    // event loop.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(device->sdl_joystick))
        return INPUT_FAILED;
    int axes = SDL_JoystickNumAxes(device->sdl_joystick);
    int buttons = SDL_JoystickNumButtons(device->sdl_joystick);
    // Axes the hardware lacks read as 0, the centre, and missing buttons as released.
    for (int i = 0; i < JOYSTICK_AXIS_COUNT; ++i)
        s.axis[i] =
            i < axes ? Joystick_Axis_Of_SDL_Value(SDL_JoystickGetAxis(device->sdl_joystick, i)) : 0;
    for (int i = 0; i < JOYSTICK_BUTTON_COUNT; ++i)
        s.buttons[i] = i < buttons && SDL_JoystickGetButton(device->sdl_joystick, i)
                           ? uint8_t(INPUT_PRESSED)
                           : 0;
    return INPUT_OK;
}

Input_Result Read_Joystick_State(Input_Device* device, Joystick_State& state) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!device || device->kind != INPUT_DEVICE_JOYSTICK)
        return INPUT_FAILED;
    if (!device->acquired)
        return INPUT_NOT_ACQUIRED;
    // No polling happens here, but a joystick that has gone since the last poll is still reported
    // as a failure instead of returning its old values.
    if (g_scripted) {
        Scripted_Joystick* j = Script_Joystick(device->joystick);
        if (!j || !j->attached)
            return INPUT_FAILED;
    } else if (!device->sdl_joystick || !SDL_JoystickGetAttached(device->sdl_joystick)) {
        return INPUT_FAILED;
    }
    // Hands out what Poll_Joystick last stored, so a caller polls first to get fresh values.
    state = device->state;
    return INPUT_OK;
}

bool Is_Foreground() {
    // The forced focus wins in either mode. In scripted mode without it the answer is no, so a
    // script calls Script_Focus(true) before acquiring devices.
    if (g_focus_override >= 0)
        return g_focus_override != 0;
    if (g_scripted)
        return false;
    return Video_Up() && SDL_GetKeyboardFocus() != nullptr;
}

void Set_Cursor_Position(int x, int y) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (g_scripted) {
        g_script_cursor_set = true;
        g_script_cursor_x = x;
        g_script_cursor_y = y;
        return;
    }
    if (!Video_Up())
        return;
    // The warp causes a motion event that would look like the user moving the mouse. It is
    // remembered only if SDL accepted the warp, so that Is_Warp_Motion does not wait for nothing.
    if (SDL_WarpMouseGlobal(x, y) == 0) {
        g_warp_pending = true;
        g_warp_x = x;
        g_warp_y = y;
    }
}

void Use_Scripted_Input(bool scripted) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_scripted = scripted;
    // Input from the old source is thrown away, while devices stay acquired. The start reads the
    // flag too, so switching before Input_System_Start keeps that call from starting SDL.
    Clear_Buffers();
    g_warp_pending = false;
}

bool Scripted_Input() {
    return g_scripted;
}

namespace {
void Script_Event(const SDL_Event& e) {
    // Calls Translate directly, because Event_Filter passes events by while input is scripted.
    g_script_reached_window = Translate(e);
}
} // namespace

namespace {
// The SDL_Keymod bit a modifier key holds, or 0.
uint16_t Modifier_Of_Scancode(int sdl_scancode) {
    switch (sdl_scancode) {
    case SDL_SCANCODE_LSHIFT:
        return KMOD_LSHIFT;
    case SDL_SCANCODE_RSHIFT:
        return KMOD_RSHIFT;
    case SDL_SCANCODE_LCTRL:
        return KMOD_LCTRL;
    case SDL_SCANCODE_RCTRL:
        return KMOD_RCTRL;
    case SDL_SCANCODE_LALT:
        return KMOD_LALT;
    case SDL_SCANCODE_RALT:
        return KMOD_RALT;
    case SDL_SCANCODE_LGUI:
        return KMOD_LGUI;
    case SDL_SCANCODE_RGUI:
        return KMOD_RGUI;
    default:
        return 0;
    }
}

// A scripted key event with the scripted modifier state after it, as SDL gives its own events.
SDL_Event Scripted_Key_Event(int sdl_scancode, bool down) {
    const uint16_t modifier = Modifier_Of_Scancode(sdl_scancode);
    // Updated before the event is built: pressing left shift and then A gives A the shift bit,
    // while the shift's own release no longer carries it. Other keys have a zero bit and change
    // nothing.
    if (down)
        g_script_modifiers = uint16_t(g_script_modifiers | modifier);
    else
        g_script_modifiers = uint16_t(g_script_modifiers & ~modifier);
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_Scancode(sdl_scancode);
    e.key.keysym.mod = g_script_modifiers;
    return e;
}
} // namespace

void Script_Key(int sdl_scancode, bool down, bool repeat) {
    // Held across both steps, so no other scripted key can change the modifiers between building
    // the event and delivering it.
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    SDL_Event e = Scripted_Key_Event(sdl_scancode, down);
    e.key.repeat = repeat ? 1 : 0;
    Script_Event(e);
}

void Script_Mouse_Motion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    // A zero step on an axis yields no element for it, and Script_Mouse_Motion(0, 0) yields none
    // at all.
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    Script_Event(e);
}

void Script_Mouse_Button(int sdl_button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = uint8_t(sdl_button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    Script_Event(e);
}

void Script_Mouse_Wheel(int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Script_Event(e);
}

void Script_Focus(bool focused) {
    // Stays in force until changed or until Script_Reset, even after scripted mode is switched
    // off.
    g_focus_override = focused ? 1 : 0;
}

// Sends the key through SDL's own queue, and so through Event_Filter, where it reaches the devices
// only if scripted mode is off. SDL_PushEvent gives 1 when queued, 0 when a filter dropped it and
// a negative value on error.
int Script_Push_SDL_Key(int sdl_scancode, bool down) {
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return -1;
    SDL_Event e;
    {
        // The lock covers just the modifier update. It is released before the push, because the
        // filter runs inside SDL_PushEvent and takes g_lock itself.
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        e = Scripted_Key_Event(sdl_scancode, down);
    }
    e.key.timestamp = SDL_GetTicks();
    return SDL_PushEvent(&e);
}

int Script_Push_SDL_Mouse_Motion(int dx, int dy) {
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return -1;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = SDL_GetTicks();
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return SDL_PushEvent(&e);
}

int Script_Push_SDL_Mouse_Button(int sdl_button, bool down) {
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return -1;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.timestamp = SDL_GetTicks();
    e.button.button = uint8_t(sdl_button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    return SDL_PushEvent(&e);
}

bool Script_Last_Event_Reached_Window() {
    return g_script_reached_window;
}

int Script_Add_Joystick() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_script_joysticks.push_back(Scripted_Joystick{});
    // The index is what Create_Joystick and the other joystick scripts take. It holds until
    // Script_Reset, since joysticks are not removed one by one.
    return int(g_script_joysticks.size()) - 1;
}

void Script_Joystick_Axis(int joystick, int axis, int sdl_value) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    Scripted_Joystick* j = Script_Joystick(joystick);
    // Unknown joysticks and axes are ignored. A device sees the new value at its next poll.
    if (j && axis >= 0 && axis < JOYSTICK_AXIS_COUNT)
        j->axis[axis] = sdl_value;
}

void Script_Joystick_Button(int joystick, int button, bool down) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    Scripted_Joystick* j = Script_Joystick(joystick);
    if (j && button >= 0 && button < JOYSTICK_BUTTON_COUNT)
        j->buttons[button] = down;
}

void Script_Joystick_Attached(int joystick, bool attached) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // A detached joystick still counts in Joystick_Count, so the other indices do not shift, but
    // polling and reading it fail.
    if (Scripted_Joystick* j = Script_Joystick(joystick))
        j->attached = attached;
}

void Script_Fail_Next_Device(Input_Device_Kind kind) {
    // Takes effect in scripted mode; the flag waits there until a device of that kind is created
    // or Script_Reset clears it.
    g_script_fail[kind] = true;
}

bool Script_Cursor_Position(int& x, int& y) {
    x = g_script_cursor_x;
    y = g_script_cursor_y;
    // False means that no position has been set since the last reset, and x and y are then 0.
    return g_script_cursor_set;
}

void Script_Reset() {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Devices made from scripted joysticks live on, but their index no longer resolves, so polling
    // them fails. The scripted mode itself and the devices' buffers are left alone.
    g_script_joysticks.clear();
    g_script_cursor_set = false;
    g_script_cursor_x = g_script_cursor_y = 0;
    for (bool& f : g_script_fail)
        f = false;
    g_focus_override = -1;
    g_script_reached_window = true;
    g_script_modifiers = KMOD_NONE;
}

} // namespace sys
