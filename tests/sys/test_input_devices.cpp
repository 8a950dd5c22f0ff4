// The input device layer, fed by the scripted source (SDL-numbered events, no real device).
#include "sys/input_devices.h"
#include "sys/window.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace sys {
// Leaves the modifiers out, so the expected lists below can be written as {offset, data}. Tests
// that care about modifiers compare that field themselves.
bool operator==(const Input_Element& a, const Input_Element& b) {
    return a.offset == b.offset && a.data == b.data;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Input_Element. The data is printed signed, so that a motion of -3 does not show as 4294967293.
void PrintTo(const Input_Element& e, std::ostream* os) {
    *os << "{" << e.offset << ", " << int32_t(e.data) << "}";
}
} // namespace sys

namespace {

// Keys by their USB HID usage numbers, which is SDL's scan code numbering.
enum Hid : int {
    SDL_SCANCODE_UNKNOWN = 0,
    // The letters run on from 4 in alphabetical order, and the tests use SDL_SCANCODE_A + i for
    // the letter at place i. The digits run from 1 to 9 with 0 last.
    SDL_SCANCODE_A = 4,
    SDL_SCANCODE_B = 5,
    SDL_SCANCODE_Q = 20,
    SDL_SCANCODE_W = 26,
    SDL_SCANCODE_1 = 30,
    SDL_SCANCODE_9 = 38,
    SDL_SCANCODE_0 = 39,
    SDL_SCANCODE_RETURN = 40,
    SDL_SCANCODE_ESCAPE = 41,
    SDL_SCANCODE_SPACE = 44,
    SDL_SCANCODE_EQUALS = 46,
    SDL_SCANCODE_BACKSLASH = 49,
    SDL_SCANCODE_GRAVE = 53,
    SDL_SCANCODE_F1 = 58,
    SDL_SCANCODE_F10 = 67,
    SDL_SCANCODE_F11 = 68,
    SDL_SCANCODE_PRINTSCREEN = 70,
    SDL_SCANCODE_PAUSE = 72,
    SDL_SCANCODE_INSERT = 73,
    SDL_SCANCODE_HOME = 74,
    SDL_SCANCODE_PAGEUP = 75,
    SDL_SCANCODE_DELETE = 76,
    SDL_SCANCODE_END = 77,
    SDL_SCANCODE_PAGEDOWN = 78,
    SDL_SCANCODE_RIGHT = 79,
    SDL_SCANCODE_LEFT = 80,
    SDL_SCANCODE_DOWN = 81,
    SDL_SCANCODE_UP = 82,
    SDL_SCANCODE_KP_DIVIDE = 84,
    SDL_SCANCODE_KP_ENTER = 88,
    SDL_SCANCODE_KP_7 = 95,
    SDL_SCANCODE_KP_0 = 98,
    SDL_SCANCODE_APPLICATION = 101,
    SDL_SCANCODE_LCTRL = 224,
    SDL_SCANCODE_LSHIFT = 225,
    SDL_SCANCODE_RCTRL = 228,
    SDL_SCANCODE_RSHIFT = 229,
    SDL_SCANCODE_RALT = 230,
    SDL_SCANCODE_LGUI = 227,
    SDL_SCANCODE_RGUI = 231,
    SDL_SCANCODE_AUDIOPLAY = 261,
    SDL_NUM_SCANCODES = 512,
};

// SDL's mouse button numbers (SDL_mouse.h): left 1, middle 2, right 3, first side button 4.
constexpr int SDL_LEFT = 1, SDL_MIDDLE = 2, SDL_RIGHT = 3, SDL_X1 = 4;

// Gives each test a started system on the scripted source with one keyboard and one mouse, neither
// acquired and without the focus. Tests that need events to arrive call Acquire_All first; those
// about focus or cooperative levels take the steps themselves.
class Input_Devices_Test : public testing::Test {
  protected:
    void SetUp() override {
        sys::Use_Scripted_Input(true);
        // The script's state is global and outlives a test, so it is reset here and again in
        // TearDown.
        sys::Script_Reset();
        ASSERT_TRUE(sys::Input_System_Start());
        keyboard = sys::Create_Input_Device(sys::INPUT_DEVICE_KEYBOARD);
        mouse = sys::Create_Input_Device(sys::INPUT_DEVICE_MOUSE);
        ASSERT_NE(keyboard, nullptr);
        ASSERT_NE(mouse, nullptr);
    }
    void TearDown() override {
        sys::Release_Input_Device(keyboard);
        sys::Release_Input_Device(mouse);
        sys::Input_System_Stop();
        sys::Script_Reset();
    }
    // The focus has to come first, since acquiring without it is refused. A failed ASSERT in here
    // only leaves this helper; the calling test records the failure but runs on.
    void Acquire_All() {
        sys::Script_Focus(true);
        ASSERT_EQ(sys::Acquire_Input_Device(keyboard), sys::INPUT_OK);
        ASSERT_EQ(sys::Acquire_Input_Device(mouse), sys::INPUT_OK);
    }
    static std::vector<sys::Input_Element> Read(sys::Input_Device* d,
                                                sys::Input_Result expected = sys::INPUT_OK) {
        sys::Input_Element e[sys::INPUT_BUFFER_SIZE];
        // n carries the room in e on the way in and the number of elements delivered on the way
        // out. The array is as large as a device's buffer, so one call drains it.
        int n = sys::INPUT_BUFFER_SIZE;
        EXPECT_EQ(sys::Read_Buffered_Data(d, e, n), expected);
        return std::vector<sys::Input_Element>(e, e + n);
    }

    // GoogleTest runs TearDown even when SetUp has failed, and the pointers then hold null and not
    // garbage.
    sys::Input_Device* keyboard = nullptr;
    sys::Input_Device* mouse = nullptr;
};

TEST(Input_Device_Codes, SDL_Scan_Codes_Become_The_Game_Scan_Codes) {
    struct Case {
        int sdl;
        int game;
        // Letters, digits and function keys are offsets from the first of their run: Q is 16
        // letters after A, F11 is 10 keys after F1.
        uint32_t virtual_key;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1, sys::VKEY_ESCAPE},
        {SDL_SCANCODE_1, 2, sys::VKEY_0 + 1},
        {SDL_SCANCODE_0, 11, sys::VKEY_0},
        {SDL_SCANCODE_EQUALS, 13, sys::VKEY_OEM_PLUS},
        {SDL_SCANCODE_Q, 16, sys::VKEY_A + 16},
        {SDL_SCANCODE_RETURN, 28, sys::VKEY_RETURN},
        {SDL_SCANCODE_LCTRL, 29, sys::VKEY_CONTROL},
        {SDL_SCANCODE_A, 30, sys::VKEY_A},
        {SDL_SCANCODE_GRAVE, 41, sys::VKEY_OEM_3},
        {SDL_SCANCODE_LSHIFT, 42, sys::VKEY_SHIFT},
        {SDL_SCANCODE_BACKSLASH, 43, sys::VKEY_OEM_5},
        {SDL_SCANCODE_RSHIFT, 54, sys::VKEY_SHIFT},
        {SDL_SCANCODE_SPACE, 57, sys::VKEY_SPACE},
        {SDL_SCANCODE_F1, 59, sys::VKEY_F1},
        {SDL_SCANCODE_F10, 68, sys::VKEY_F10},
        {SDL_SCANCODE_KP_7, 71, sys::VKEY_NUMPAD0 + 7},
        {SDL_SCANCODE_KP_0, 82, sys::VKEY_NUMPAD0},
        {SDL_SCANCODE_F11, 87, sys::VKEY_F1 + 10},
        {SDL_SCANCODE_KP_ENTER, 156, sys::VKEY_RETURN},
        {SDL_SCANCODE_RCTRL, 157, sys::VKEY_CONTROL},
        {SDL_SCANCODE_KP_DIVIDE, 181, sys::VKEY_DIVIDE},
        {SDL_SCANCODE_PRINTSCREEN, 183, sys::VKEY_SNAPSHOT},
        {SDL_SCANCODE_RALT, 184, sys::VKEY_MENU},
        {SDL_SCANCODE_PAUSE, 197, sys::VKEY_PAUSE},
        {SDL_SCANCODE_HOME, 199, sys::VKEY_HOME},
        {SDL_SCANCODE_UP, 200, sys::VKEY_UP},
        {SDL_SCANCODE_PAGEUP, 201, sys::VKEY_PRIOR},
        {SDL_SCANCODE_LEFT, 203, sys::VKEY_LEFT},
        {SDL_SCANCODE_RIGHT, 205, sys::VKEY_RIGHT},
        {SDL_SCANCODE_END, 207, sys::VKEY_END},
        {SDL_SCANCODE_DOWN, 208, sys::VKEY_DOWN},
        {SDL_SCANCODE_PAGEDOWN, 209, sys::VKEY_NEXT},
        {SDL_SCANCODE_INSERT, 210, sys::VKEY_INSERT},
        {SDL_SCANCODE_DELETE, 211, sys::VKEY_DELETE},
        {SDL_SCANCODE_LGUI, 219, sys::VKEY_LWIN},
        {SDL_SCANCODE_RGUI, 220, sys::VKEY_RWIN},
        {SDL_SCANCODE_APPLICATION, 221, sys::VKEY_APPS},
    };
    // The two mappings are checked as a chain. Keys that come in pairs keep separate game codes
    // but share a virtual key: Return goes 40 to 28 and the keypad's Enter 88 to 156, and both end
    // at VKEY_RETURN.
    for (const Case& c : cases) {
        EXPECT_EQ(sys::Game_Scan_Code_Of_Scancode(c.sdl), c.game) << "SDL scan code " << c.sdl;
        EXPECT_EQ(sys::Virtual_Key_Of_Game_Scan_Code(c.game), c.virtual_key) << "code " << c.game;
    }
    // 0 is the answer for a key without a game code, so it can't be used as the code of a real
    // key.
    EXPECT_EQ(sys::Game_Scan_Code_Of_Scancode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(sys::Game_Scan_Code_Of_Scancode(SDL_SCANCODE_AUDIOPLAY), 0);
    EXPECT_EQ(sys::Virtual_Key_Of_Game_Scan_Code(84), sys::VKEY_NONE);
}

TEST(Input_Device_Codes, Every_Game_Scan_Code_Comes_From_One_Key_At_Most_Except_Backslash) {
    // One counter for each code. The ASSERTs in the loop end the test before a code out of range
    // could index past the 256 counters.
    std::vector<int> seen(256, 0);
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        int code = sys::Game_Scan_Code_Of_Scancode(s);
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 221);
        // Many scan codes share the answer 0, which stands for no key, so it is not counted.
        if (code)
            ++seen[size_t(code)];
    }
    for (int code = 1; code < 256; ++code)
        EXPECT_LE(seen[size_t(code)], code == 43 ? 2 : 1) << code;
}

TEST(Input_Device_Codes, Joystick_Axes_Scale_To_Plus_Minus_500) {
    struct Case {
        int sdl;
        int32_t game;
    } cases[] = {{-32768, -500}, {32767, 500}, {0, 0},          {-1, 0},      {16384, 250},
                 {-16384, -250}, {65, 1},      {-100000, -500}, {100000, 500}};
    // Values are rounded, not cut off: 65 * 500 / 32767 is about 0.99 and gives 1, while -1 gives
    // 0. Values beyond the 16-bit range are held at the ends, so 100000 gives 500.
    for (const Case& c : cases)
        EXPECT_EQ(sys::Joystick_Axis_Of_SDL_Value(c.sdl), c.game) << c.sdl;
}

TEST_F(Input_Devices_Test, Nothing_Is_Acquired_Or_Buffered_Without_The_Focus) {
    EXPECT_EQ(sys::Acquire_Input_Device(keyboard), sys::INPUT_NOT_FOREGROUND);
    sys::Script_Key(SDL_SCANCODE_A, true);
    // Only the result code matters here; the returned list is ignored.
    Read(keyboard, sys::INPUT_NOT_ACQUIRED);
    sys::Script_Focus(true);
    EXPECT_EQ(sys::Acquire_Input_Device(keyboard), sys::INPUT_OK);
    // Acquiring twice, like unacquiring twice below, has a result of its own, which lets a caller
    // tell a needless call from a refused one.
    EXPECT_EQ(sys::Acquire_Input_Device(keyboard), sys::INPUT_NO_EFFECT);
    // The key pressed before the acquisition is not in the buffer.
    EXPECT_TRUE(Read(keyboard).empty());
    EXPECT_EQ(sys::Unacquire_Input_Device(keyboard), sys::INPUT_OK);
    EXPECT_EQ(sys::Unacquire_Input_Device(keyboard), sys::INPUT_NO_EFFECT);
}

TEST_F(Input_Devices_Test, Keys_Are_Buffered_In_Order_Without_Auto_Repeats) {
    Acquire_All();
    sys::Script_Key(SDL_SCANCODE_W, true);
    sys::Script_Key(SDL_SCANCODE_W, true, true); // auto-repeat
    sys::Script_Key(SDL_SCANCODE_W, true, true);
    sys::Script_Key(SDL_SCANCODE_UP, true);
    sys::Script_Key(SDL_SCANCODE_W, false);
    sys::Script_Key(SDL_SCANCODE_AUDIOPLAY, true); // no game code
    sys::Script_Key(SDL_SCANCODE_UP, false);
    // Seven events leave four elements: the two repeats and the key without a game code add
    // nothing. W is 17 and Up is 200; 0x80 marks a press and 0 a release.
    std::vector<sys::Input_Element> expected = {{17, 0x80}, {200, 0x80}, {17, 0}, {200, 0}};
    EXPECT_EQ(Read(keyboard), expected);
    EXPECT_TRUE(Read(keyboard).empty());
    // Keys never reach the mouse.
    EXPECT_TRUE(Read(mouse).empty());
}

TEST_F(Input_Devices_Test, Key_Elements_Carry_The_Modifiers_Of_Their_Own_Event) {
    Acquire_All();
    // Shift and 9 pressed and released within one read, then Ctrl with a letter: each element
    // holds the modifiers as its own event left them.
    sys::Script_Key(SDL_SCANCODE_LSHIFT, true);
    sys::Script_Key(SDL_SCANCODE_9, true);
    sys::Script_Key(SDL_SCANCODE_9, false);
    sys::Script_Key(SDL_SCANCODE_LSHIFT, false);
    sys::Script_Key(SDL_SCANCODE_RCTRL, true);
    sys::Script_Key(SDL_SCANCODE_RSHIFT, true);
    sys::Script_Key(SDL_SCANCODE_A, true);
    sys::Script_Key(SDL_SCANCODE_RCTRL, false);
    sys::Script_Key(SDL_SCANCODE_A, false);
    const std::vector<sys::Input_Element> read = Read(keyboard);
    const uint32_t shift = sys::KEY_FLAG_SHIFT, ctrl = sys::KEY_FLAG_CONTROL;
    // Pairs of game scan code and modifiers. A modifier's press already carries its own flag and
    // its release no longer does: the left Shift gives {42, shift} and then {42, 0}. Releasing the
    // right Ctrl while the right Shift is held leaves {157, shift}.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {42, shift},        {10, shift},        {10, shift},  {42, 0},    {157, ctrl},
        {54, ctrl | shift}, {30, ctrl | shift}, {157, shift}, {30, shift}};
    // Has to stop the test on a mismatch, because the loop indexes expected by the size of read.
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].offset, expected[i].first);
        EXPECT_EQ(read[i].modifiers, expected[i].second);
    }
    // Script_Reset lets go of the scripted modifiers (the right Shift is still held here).
    sys::Script_Reset();
    // The keyboard is not acquired again after the reset, and B still has to arrive: resetting the
    // script does not unacquire a device.
    sys::Script_Focus(true);
    sys::Script_Key(SDL_SCANCODE_B, true);
    const std::vector<sys::Input_Element> after = Read(keyboard);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].modifiers, 0u);
}

TEST_F(Input_Devices_Test, A_Partial_Read_Leaves_The_Rest_For_The_Next) {
    Acquire_All();
    for (int i = 0; i < 5; ++i)
        sys::Script_Key(SDL_SCANCODE_A + i, true);
    sys::Input_Element e[2];
    int n = 2;
    // Five presses, A to E, meet room for two. A (30) and B (48) come out oldest first, and a full
    // output array is not an overflow, so the result stays INPUT_OK.
    EXPECT_EQ(sys::Read_Buffered_Data(keyboard, e, n), sys::INPUT_OK);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(e[0].offset, 30u);
    EXPECT_EQ(e[1].offset, 48u);
    EXPECT_EQ(Read(keyboard).size(), 3u);
}

TEST_F(Input_Devices_Test, An_Overflow_Is_Reported_Once_And_Keeps_Sixteen) {
    Acquire_All();
    // Twenty events for the letters A to T, presses at even i and releases at odd i. The releases
    // belong to keys that were never pressed, and they take up room in the buffer all the same.
    for (int i = 0; i < 20; ++i)
        sys::Script_Key(SDL_SCANCODE_A + (i % 26), (i % 2) == 0);
    std::vector<sys::Input_Element> first = Read(keyboard, sys::INPUT_OVERFLOW);
    EXPECT_EQ(first.size(), size_t(sys::INPUT_BUFFER_SIZE));
    // The first element is A, the very first event: an overflow keeps the oldest elements and
    // drops the newest.
    EXPECT_EQ(first.front().offset, 30u);
    // The four that did not fit are gone; the next read is clean.
    sys::Script_Key(SDL_SCANCODE_B, true);
    // Only the new press of B comes back, and Read expects INPUT_OK, so the first read has also
    // cleared the overflow mark.
    std::vector<sys::Input_Element> expected = {{48, 0x80}};
    EXPECT_EQ(Read(keyboard), expected);
    // A flush forgets an overflow too.
    for (int i = 0; i < 17; ++i)
        sys::Script_Key(SDL_SCANCODE_A, true);
    // Seventeen presses without the repeat flag are one more than the buffer holds. The Read after
    // this expects INPUT_OK, so the flush must clear the overflow mark as well as the elements.
    sys::Flush_Buffered_Data(keyboard);
    EXPECT_TRUE(Read(keyboard).empty());
}

TEST_F(Input_Devices_Test, Mouse_Events_Become_Elements) {
    Acquire_All();
    // A motion gives one element for each axis that moved, X before Y: (5, -3) gives two, (0, 7)
    // only one for Y.
    sys::Script_Mouse_Motion(5, -3);
    sys::Script_Mouse_Motion(0, 7);
    sys::Script_Mouse_Wheel(2);
    sys::Script_Mouse_Wheel(-1);
    // The game's button order is left, right, middle, side, while SDL numbers them 1, 3, 2, 4. The
    // right button therefore becomes BUTTON_1 + 1 and the middle one BUTTON_1 + 2.
    sys::Script_Mouse_Button(SDL_LEFT, true);
    sys::Script_Mouse_Button(SDL_RIGHT, true);
    sys::Script_Mouse_Button(SDL_MIDDLE, true);
    sys::Script_Mouse_Button(SDL_X1, true);
    sys::Script_Mouse_Button(SDL_LEFT, false);
    sys::Script_Mouse_Button(9, true); // a button the game has no code for
    // Data is unsigned, so negative motion and wheel steps are stored as their two's complement. A
    // wheel event stays one element whatever its size: two notches give 2 * WHEEL_UNITS.
    std::vector<sys::Input_Element> expected = {
        {sys::MOUSE_OFFSET_X, 5},
        {sys::MOUSE_OFFSET_Y, uint32_t(-3)},
        {sys::MOUSE_OFFSET_Y, 7},
        {sys::MOUSE_OFFSET_Z, uint32_t(2 * sys::WHEEL_UNITS)},
        {sys::MOUSE_OFFSET_Z, uint32_t(-sys::WHEEL_UNITS)},
        {sys::MOUSE_OFFSET_BUTTON_1 + 0, 0x80},
        {sys::MOUSE_OFFSET_BUTTON_1 + 1, 0x80},
        {sys::MOUSE_OFFSET_BUTTON_1 + 2, 0x80},
        {sys::MOUSE_OFFSET_BUTTON_1 + 3, 0x80},
        {sys::MOUSE_OFFSET_BUTTON_1 + 0, 0},
    };
    EXPECT_EQ(Read(mouse), expected);
    EXPECT_TRUE(Read(keyboard).empty());
}

TEST_F(Input_Devices_Test, Exclusive_Devices_Take_Their_Events_From_The_Window) {
    // The levels are set before anything is acquired, because the call fails on an acquired
    // device. They differ so that one test shows both an exclusive and a shared device.
    ASSERT_EQ(sys::Set_Cooperative_Level(keyboard, true), sys::INPUT_OK);
    ASSERT_EQ(sys::Set_Cooperative_Level(mouse, false), sys::INPUT_OK);
    // Not acquired yet: the window gets everything.
    sys::Script_Key(SDL_SCANCODE_A, true);
    EXPECT_TRUE(sys::Script_Last_Event_Reached_Window());
    Acquire_All();
    // The cooperative level cannot change while acquired.
    EXPECT_EQ(sys::Set_Cooperative_Level(keyboard, false), sys::INPUT_FAILED);
    sys::Script_Key(SDL_SCANCODE_A, false);
    EXPECT_FALSE(sys::Script_Last_Event_Reached_Window());
    sys::Script_Key(SDL_SCANCODE_A, true, true); // repeats are taken too
    EXPECT_FALSE(sys::Script_Last_Event_Reached_Window());
    // The mouse is acquired too but not exclusive, so the window still gets its events: the
    // keyboard's level does not spread to other devices.
    sys::Script_Mouse_Motion(1, 1);
    EXPECT_TRUE(sys::Script_Last_Event_Reached_Window());
    // Exclusive use ends with the acquisition, although the level itself stays set.
    sys::Unacquire_Input_Device(keyboard);
    sys::Script_Key(SDL_SCANCODE_A, true);
    EXPECT_TRUE(sys::Script_Last_Event_Reached_Window());
}

TEST_F(Input_Devices_Test, Unacquiring_Empties_The_Buffer) {
    Acquire_All();
    sys::Script_Key(SDL_SCANCODE_A, true);
    // The press of A is still unread at this point. It must not turn up after the device is
    // acquired again, or the game would act on a key from before the break.
    sys::Unacquire_Input_Device(keyboard);
    sys::Acquire_Input_Device(keyboard);
    EXPECT_TRUE(Read(keyboard).empty());
}

TEST_F(Input_Devices_Test, Scripted_Joysticks_Are_Polled) {
    int first = sys::Script_Add_Joystick();
    sys::Script_Add_Joystick();
    ASSERT_EQ(sys::Joystick_Count(), 2);
    sys::Input_Device* j = sys::Create_Joystick(first);
    ASSERT_NE(j, nullptr);
    // With two joysticks present, 2 is one past the last valid index, and the answer is null.
    EXPECT_EQ(sys::Create_Joystick(2), nullptr);
    sys::Joystick_State s{};
    EXPECT_EQ(sys::Poll_Joystick(j), sys::INPUT_NOT_ACQUIRED);
    sys::Script_Focus(true);
    ASSERT_EQ(sys::Acquire_Input_Device(j), sys::INPUT_OK);
    // Axes go through the same scaling as Joystick_Axis_Of_SDL_Value: -32768 gives -500, 32767
    // gives 500 and 16384 gives 250. Axes that were not scripted stay 0.
    sys::Script_Joystick_Axis(first, 0, -32768);
    sys::Script_Joystick_Axis(first, 1, 32767);
    sys::Script_Joystick_Axis(first, 5, 16384);
    sys::Script_Joystick_Button(first, 0, true);
    sys::Script_Joystick_Button(first, 31, true);
    // The state is polled after the scripted changes and before it is read; both calls have
    // results of their own and fail separately.
    ASSERT_EQ(sys::Poll_Joystick(j), sys::INPUT_OK);
    ASSERT_EQ(sys::Read_Joystick_State(j, s), sys::INPUT_OK);
    const int32_t axes[6] = {-500, 500, 0, 0, 0, 250};
    for (int a = 0; a < 6; ++a)
        EXPECT_EQ(s.axis[a], axes[a]) << a;
    EXPECT_EQ(s.buttons[0], 0x80);
    EXPECT_EQ(s.buttons[1], 0);
    EXPECT_EQ(s.buttons[31], 0x80);
    // A detached joystick fails its polls and reads.
    sys::Script_Joystick_Attached(first, false);
    EXPECT_EQ(sys::Poll_Joystick(j), sys::INPUT_FAILED);
    EXPECT_EQ(sys::Read_Joystick_State(j, s), sys::INPUT_FAILED);
    // Joysticks are not buffered devices, keyboards are not polled.
    int n = 4;
    // n starts at 4 to show that the failed read sets it to 0, so a caller looping over n elements
    // touches none.
    sys::Input_Element e[4];
    EXPECT_EQ(sys::Read_Buffered_Data(j, e, n), sys::INPUT_FAILED);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(sys::Poll_Joystick(keyboard), sys::INPUT_FAILED);
    sys::Release_Input_Device(j);
}

TEST_F(Input_Devices_Test, Scripted_Failures_And_Cursor) {
    // The scripted failure is used up by one creation: the first attempt gives null and the second
    // succeeds, beside the fixture's own mouse.
    sys::Script_Fail_Next_Device(sys::INPUT_DEVICE_MOUSE);
    EXPECT_EQ(sys::Create_Input_Device(sys::INPUT_DEVICE_MOUSE), nullptr);
    sys::Input_Device* again = sys::Create_Input_Device(sys::INPUT_DEVICE_MOUSE);
    EXPECT_NE(again, nullptr);
    sys::Release_Input_Device(again);
    // Until the cursor has been set there is no position to report, and the query returns false.
    int x = -1, y = -1;
    EXPECT_FALSE(sys::Script_Cursor_Position(x, y));
    sys::Set_Cursor_Position(100, 100);
    ASSERT_TRUE(sys::Script_Cursor_Position(x, y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
}

TEST(Input_Device_System, Devices_Need_A_Started_System) {
    sys::Use_Scripted_Input(true);
    EXPECT_EQ(sys::Create_Input_Device(sys::INPUT_DEVICE_KEYBOARD), nullptr);
    EXPECT_EQ(sys::Joystick_Count(), 0);
    ASSERT_TRUE(sys::Input_System_Start());
    // Starts are counted. After two starts the first stop leaves the system running, so a device
    // can still be created; the second stop ends it, and creation gives null again.
    ASSERT_TRUE(sys::Input_System_Start());
    sys::Input_System_Stop();
    sys::Input_Device* k = sys::Create_Input_Device(sys::INPUT_DEVICE_KEYBOARD);
    EXPECT_NE(k, nullptr);
    sys::Release_Input_Device(k);
    sys::Input_System_Stop();
    EXPECT_EQ(sys::Create_Input_Device(sys::INPUT_DEVICE_KEYBOARD), nullptr);
}

// The system source starts headless (no display, SDL's event and joystick subsystems only)
// and answers without devices.
TEST(Input_Device_System, The_System_Source_Starts_Headless) {
    // The source is chosen while the system is stopped, and the scripted one is put back at the
    // end, since the choice is global and later tests would inherit it.
    sys::Use_Scripted_Input(false);
    ASSERT_TRUE(sys::Input_System_Start());
    sys::Input_Device* k = sys::Create_Input_Device(sys::INPUT_DEVICE_KEYBOARD);
    ASSERT_NE(k, nullptr);
    // The machine running the test may have joysticks attached, so no exact count can be expected.
    EXPECT_GE(sys::Joystick_Count(), 0);
    EXPECT_FALSE(sys::Is_Foreground());
    EXPECT_EQ(sys::Acquire_Input_Device(k), sys::INPUT_NOT_FOREGROUND);
    sys::Release_Input_Device(k);
    sys::Input_System_Stop();
    sys::Use_Scripted_Input(true);
}

// The system source with a window and a keyboard that has the focus: real SDL events pushed
// onto SDL's queue, seen by the source's filter and the window layer.
class System_Source : public testing::Test {
  protected:
    void SetUp() override {
        sys::Window_Description d;
        d.title = "system source test";
        // Each message goes on to the default handling, so the window itself adds no behaviour to
        // what the tests see.
        d.procedure = [](sys::Window* w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
            return sys::Default_Window_Procedure(w, m, wp, lp);
        };
        window = sys::Create_Window(d);
        ASSERT_NE(window, nullptr);
        sys::Use_Scripted_Input(false);
        ASSERT_TRUE(sys::Input_System_Start());
        k = sys::Create_Input_Device(sys::INPUT_DEVICE_KEYBOARD);
        ASSERT_NE(k, nullptr);
        // The focus is scripted even though the source is the real one, so that the keyboard can
        // be acquired without a desktop giving focus to the window.
        sys::Script_Focus(true);
        // Throws away the messages queued while the window was set up, so each test sees only the
        // keys it pushes.
        Window_Keys();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the device goes before the input system, and the window after
        // it.
        sys::Release_Input_Device(k);
        sys::Input_System_Stop();
        sys::Script_Reset();
        sys::Use_Scripted_Input(true);
        sys::Destroy_Window(window);
        sys::Window_System_Shutdown();
    }
    // The key messages queued for the window: virtual key and lParam.
    std::vector<std::pair<uintptr_t, intptr_t>> Window_Keys() {
        std::vector<std::pair<uintptr_t, intptr_t>> keys;
        sys::Window_Message m;
        // Runs until the queue is empty. Messages of other kinds are taken out and dropped, so a
        // second call returns only keys queued since the first.
        while (sys::Peek_Message(m))
            if (m.message == sys::WINDOW_KEY_DOWN || m.message == sys::WINDOW_KEY_UP)
                keys.push_back({m.wparam, m.lparam});
        return keys;
    }
    std::vector<sys::Input_Element> Read() {
        sys::Input_Element e[sys::INPUT_BUFFER_SIZE];
        int n = sys::INPUT_BUFFER_SIZE;
        EXPECT_EQ(sys::Read_Buffered_Data(k, e, n), sys::INPUT_OK);
        return std::vector<sys::Input_Element>(e, e + n);
    }

    sys::Window* window = nullptr;
    sys::Input_Device* k = nullptr;
};

// Shared keys reach both the device and the window; an exclusive keyboard takes them from the
// window.
TEST_F(System_Source, The_Event_Filter_Shares_Or_Takes_Keys) {
    ASSERT_EQ(sys::Acquire_Input_Device(k), sys::INPUT_OK);
    // The push returns 1 when the event got past the filter into SDL's queue and 0 when the filter
    // took it out, as in the exclusive case below.
    EXPECT_EQ(sys::Script_Push_SDL_Key(SDL_SCANCODE_A, true), 1);
    const std::vector<std::pair<uintptr_t, intptr_t>> keys = Window_Keys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].first, sys::VKEY_A);
    EXPECT_EQ(Read(), (std::vector<sys::Input_Element>{{30, 0x80}}));

    // The keyboard has to be let go before its level can change, and then acquired again for the
    // new level to take effect.
    sys::Unacquire_Input_Device(k);
    ASSERT_EQ(sys::Set_Cooperative_Level(k, true), sys::INPUT_OK);
    ASSERT_EQ(sys::Acquire_Input_Device(k), sys::INPUT_OK);
    // The release of A is kept from the window but still reaches the device, as {30, 0}.
    EXPECT_EQ(sys::Script_Push_SDL_Key(SDL_SCANCODE_A, false), 0);
    EXPECT_TRUE(Window_Keys().empty());
    EXPECT_EQ(Read(), (std::vector<sys::Input_Element>{{30, 0}}));
}

// Keys typed faster than the program handles them: Shift, 9 and their releases are all queued
// before the first is handled. The window's key messages and the device's elements carry the
// modifiers of their own events, not the keyboard's state when they are handled.
TEST_F(System_Source, Queued_Keys_Carry_Their_Own_Modifiers) {
    ASSERT_EQ(sys::Acquire_Input_Device(k), sys::INPUT_OK);
    for (auto [code, down] : {std::pair{SDL_SCANCODE_LSHIFT, true},
                              {SDL_SCANCODE_9, true},
                              {SDL_SCANCODE_9, false},
                              {SDL_SCANCODE_LSHIFT, false},
                              {SDL_SCANCODE_0, true}})
        EXPECT_EQ(sys::Script_Push_SDL_Key(code, down), 1);
    const intptr_t shift = sys::KEY_FLAG_SHIFT;
    // The whole lParam is compared, so it must hold the modifier flags and nothing else. Both
    // messages for 9 carry Shift although it was up again before any of them was handled, and the
    // later 0 carries none.
    EXPECT_EQ(Window_Keys(), (std::vector<std::pair<uintptr_t, intptr_t>>{{sys::VKEY_SHIFT, shift},
                                                                          {sys::VKEY_0 + 9, shift},
                                                                          {sys::VKEY_0 + 9, shift},
                                                                          {sys::VKEY_SHIFT, 0},
                                                                          {sys::VKEY_0, 0}}));
    const std::vector<sys::Input_Element> read = Read();
    // Must stop the test on a mismatch, as the loop below indexes an array of five.
    ASSERT_EQ(read.size(), 5u);
    const uint32_t modifiers[5] = {sys::KEY_FLAG_SHIFT, sys::KEY_FLAG_SHIFT, sys::KEY_FLAG_SHIFT, 0,
                                   0};
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i].modifiers, modifiers[i]) << i;
}

} // namespace
