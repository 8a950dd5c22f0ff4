// The input manager: scripted SDL events (sys/input_devices.h, scripted source) become input
// messages delivered through a real kernel to recording receivers.
#include "core/keyvalue_file.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "kernel/shell.h"
#include "platform/input_action_table.h"
#include "platform/input_manager.h"
#include "platform/key_names.h"
#include "support/test_support.h"
#include "sys/input_devices.h"
#include "sys/window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// SDL scan codes (USB HID usage numbers) and mouse buttons used below.
enum : int {
    HID_A = 4,
    HID_E = 8,
    HID_F = 9,
    HID_G = 10,
    HID_M = 16,
    HID_ESCAPE = 41,
    HID_SPACE = 44,
    HID_UP = 82,
    HID_KP_ENTER = 88,
    HID_KP_EQUALS = 103,
    HID_LSHIFT = 225,
    HID_RSHIFT = 229,
};
constexpr int BUTTON_LEFT = 1, BUTTON_RIGHT = 3;

std::string Action_Name(uint32_t id) {
    CDirectInput* input = Input_Manager();
    InputAction* a = input ? input->FindAction(int32_t(id)) : nullptr;
    return a ? a->name.Text() : "#" + std::to_string(id);
}

// Records every input message as "<name> d <ACTION>[^]" (digital, ^ for a release) or
// "<name> a <ACTION> <amount>" (analogue) and answers as told.
class Recorder : public ExecuteObject {
  public:
    Recorder(Lines* log_, const char* name, uint16_t flags = 0)
        : ExecuteObject(0, name, flags), log(log_) {}
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        Message_Reader reader(payload);
        uint32_t value = reader.Read_Dword();
        float amount = reader.Read_Real();
        std::string line = std::string(Name().Text()) + " ";
        if (code != MESSAGE_CHANNEL_INPUT || target != Id() || !reader.At_End())
            line += "malformed ";
        if (sender == INPUT_KIND_DIGITAL_ACTION) {
            line += "d " + Action_Name(value & 0xffff) + ((value & INPUT_RELEASE_BIT) ? "^" : "");
            if (amount != 1.0f)
                line += " amount";
        } else if (sender == INPUT_KIND_ANALOG_ACTION) {
            char text[32];
            std::snprintf(text, sizeof(text), " %g", double(amount));
            line += "a " + Action_Name(value) + text;
        } else {
            line += "kind " + std::to_string(sender);
        }
        log->push_back(line);
        if (on_message)
            return on_message(sender, value);
        return accept_all || accepted.count(int32_t(value & 0xffff)) != 0;
    }

    Lines* log;
    bool accept_all = false;
    std::set<int32_t> accepted;
    std::function<bool(uint32_t kind, uint32_t value)> on_message;
};

class Input_Manager_Test : public testing::Test {
  protected:
    void SetUp() override {
        GameSettings& s = Settings();
        s.HandMouse = 1;
        s.MouseExclusive = 1;
        s.KeyboardExclusive = 0;
        s.EnableJoysticks = 1;
        s.MouseSensitivity = 2.0f;
        s.JoystickSensitivity = 1.0f;
        s.CodeBindings.Clear();
        s.SensitivityBindings.Clear();
        s.AxisModeBindings.Clear();
        s.AxisRangeBindings.Clear();
        sys::Use_Scripted_Input(true);
        sys::Script_Reset();
        sys::Script_Focus(true);
        kernel = new Base_server("Kernel");
        Set_Current_Kernel(kernel);
    }
    void TearDown() override {
        delete kernel;
        Set_Current_Kernel(nullptr);
        EXPECT_EQ(Input_Manager(), nullptr);
        sys::Script_Reset();
    }
    // Builds the manager (after a test has set its settings and joysticks) and runs the first
    // frame, which acquires the devices.
    void Start() {
        input = Create_Input_Manager();
        ASSERT_NE(input, nullptr);
        ASSERT_EQ(Input_Manager(), input);
        Frame();
        ASSERT_TRUE(input->Acquired());
    }
    Recorder* Add(const char* name, uint16_t flags = 0) {
        auto* r = new Recorder(&log, name, flags);
        input->Subscribe(r);
        return r;
    }
    void Frame() { input->Execute(0.0f); }
    Lines Take() {
        Lines out;
        out.swap(log);
        return out;
    }
    InputAction& Action(int32_t id) { return *input->FindAction(id); }

    test::Temp_Data_Root root;
    Base_server* kernel = nullptr;
    CDirectInput* input = nullptr;
    Lines log;
};

TEST_F(Input_Manager_Test, Registers_As_The_Kernel_Expects) {
    Start();
    EXPECT_STREQ(input->Name().Text(), "DirectInput");
    EXPECT_EQ(input->Priority(), -10);
    EXPECT_TRUE(input->Has_Flags(EXEC_SLEEP_ALL_EXEMPT));
    EXPECT_TRUE(input->Has_Flags(EXEC_LISTENER));
    EXPECT_TRUE(input->IsReceiver(input));
    EXPECT_EQ(kernel->Find_Execute_By_Name("DirectInput"), input);
    EXPECT_EQ(input->Actions().Count(), INPUT_ACTION_COUNT);
    EXPECT_TRUE(input->Mouse_Look());
    EXPECT_EQ(input->Joystick_Count(), 0);
}

TEST_F(Input_Manager_Test, A_Failed_Device_Set_Up_Leaves_No_Manager) {
    for (sys::Input_Device_Kind kind : {sys::INPUT_DEVICE_KEYBOARD, sys::INPUT_DEVICE_MOUSE}) {
        sys::Script_Fail_Next_Device(kind);
        EXPECT_EQ(Create_Input_Manager(), nullptr);
        EXPECT_EQ(Input_Manager(), nullptr);
        EXPECT_EQ(kernel->Find_Execute_By_Name("DirectInput"), nullptr);
    }
    // A joystick that cannot be opened is only skipped.
    sys::Script_Add_Joystick();
    sys::Script_Add_Joystick();
    sys::Script_Fail_Next_Device(sys::INPUT_DEVICE_JOYSTICK);
    Start();
    EXPECT_EQ(input->Joystick_Count(), 1);
}

TEST_F(Input_Manager_Test, Press_And_Release_Within_One_Frame_Arrive_In_Order) {
    Start();
    Add("A");
    sys::Script_Key(HID_F, true);
    sys::Script_Key(HID_F, true, true); // auto-repeats are not presses
    sys::Script_Key(HID_F, false);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d FIRE", "A d FIRE^"}));
    Frame();
    EXPECT_TRUE(Take().empty());
}

TEST_F(Input_Manager_Test, A_Shared_Code_Goes_To_The_First_Accepted_Action) {
    Start();
    Recorder* a = Add("A");
    Recorder* b = Add("B");
    b->accepted = {input_action::CAR_FORWARD};
    sys::Script_Key(HID_UP, true);
    Frame();
    // MOVE_FORWARD is offered to everyone and refused; CAR_FORWARD is accepted by B, so
    // INTERFACE_UP is not delivered.
    EXPECT_EQ(Take(), (Lines{"A d MOVE_FORWARD", "B d MOVE_FORWARD", "A d CAR_FORWARD",
                             "B d CAR_FORWARD"}));
    // Every action still counts the press.
    EXPECT_EQ(Action(input_action::INTERFACE_UP).press_count, 1);
    // A receiver that accepts stops the walk.
    a->accept_all = true;
    sys::Script_Key(HID_UP, false);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d MOVE_FORWARD^"}));
    EXPECT_EQ(Action(input_action::INTERFACE_UP).press_count, 0);
}

TEST_F(Input_Manager_Test, Two_Keys_Of_One_Action_Press_And_Release_Once) {
    Start();
    Recorder* a = Add("A");
    a->accepted = {input_action::RUN};
    sys::Script_Key(HID_LSHIFT, true);
    Frame();
    sys::Script_Key(HID_RSHIFT, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d RUN"}));
    sys::Script_Key(HID_LSHIFT, false);
    Frame();
    EXPECT_TRUE(Take().empty());
    sys::Script_Key(HID_RSHIFT, false);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d RUN^"}));
    // A release without a press delivers nothing.
    sys::Script_Key(HID_RSHIFT, false);
    Frame();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Action(input_action::RUN).press_count, 0);
}

TEST_F(Input_Manager_Test, The_Exclusive_Receiver_Takes_Everything) {
    Start();
    Recorder* a = Add("A");
    a->accept_all = true;
    Recorder* x = new Recorder(&log, "X");
    sys::Script_Key(HID_F, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d FIRE"}));
    // Setting it releases what is held, to the receivers of before.
    input->SetExclusiveReceiver(x);
    EXPECT_EQ(Take(), (Lines{"A d FIRE^"}));
    EXPECT_TRUE(input->IsExclusiveReceiver(x));
    EXPECT_TRUE(input->IsReceiver(x));
    EXPECT_TRUE(x->Has_Flags(EXEC_WATCHED));
    sys::Script_Key(HID_F, false); // already released: nothing more
    Frame();
    EXPECT_TRUE(Take().empty());
    // Modal input does not filter it; the manager's own TOGGLE_MOUSE does not reach it.
    input->BeginModalInput(x);
    sys::Script_Key(HID_UP, true);
    sys::Script_Key(HID_M, true);
    sys::Script_Mouse_Motion(5, 0);
    Frame();
    // X refuses, so every action of UP is offered to it.
    EXPECT_EQ(Take(), (Lines{"X d MOVE_FORWARD", "X d CAR_FORWARD", "X d INTERFACE_UP",
                             "X d TOGGLE_MOUSE", "X a ANALOG_TURN 0.01", "X a INTERFACE_X 0.01"}));
    EXPECT_TRUE(input->Mouse_Look());
    input->EndModalInput();
    input->ClearExclusiveReceiver(a); // not the exclusive one: nothing changes
    EXPECT_TRUE(input->IsExclusiveReceiver(x));
    input->ClearExclusiveReceiver(x);
    EXPECT_FALSE(input->IsReceiver(x));
    sys::Script_Key(HID_UP, false);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d MOVE_FORWARD^"}));
}

TEST_F(Input_Manager_Test, Modal_Input_Reaches_Only_Modal_Receivers) {
    Start();
    Add("A");
    Recorder* menu = Add("Menu", EXEC_MODAL_INPUT);
    sys::Script_Key(HID_ESCAPE, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d COMMON_MAIN_MENU", "Menu d COMMON_MAIN_MENU", "A d INTERFACE_ESC",
                             "Menu d INTERFACE_ESC"}));
    // Beginning modal input releases what is held, still to everyone.
    input->BeginModalInput(menu);
    EXPECT_EQ(Take(), (Lines{"A d COMMON_MAIN_MENU^", "Menu d COMMON_MAIN_MENU^",
                             "A d INTERFACE_ESC^", "Menu d INTERFACE_ESC^"}));
    EXPECT_TRUE(input->Modal());
    sys::Script_Key(HID_ESCAPE, false);
    sys::Script_Key(HID_SPACE, true);
    sys::Script_Mouse_Motion(0, -10);
    Frame();
    EXPECT_EQ(Take(), (Lines{"Menu d CAR_HANDBRAKE", "Menu a ANALOG_LOOK -0.02",
                             "Menu a INTERFACE_Y -0.02"}));
    input->EndModalInput();
    sys::Script_Key(HID_SPACE, false);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d CAR_HANDBRAKE^", "Menu d CAR_HANDBRAKE^"}));
}

TEST_F(Input_Manager_Test, Mouse_Axes_Buttons_And_Wheel) {
    Start();
    Recorder* a = Add("A");
    a->accepted = {input_action::FIRE};
    input->FindAction(input_action::TURN_LEFT)->SetBinding(INPUT_CODE_MOUSE_WHEEL_UP, 0, -1);
    input->FindAction(input_action::TURN_RIGHT)->SetBinding(INPUT_CODE_MOUSE_WHEEL_DOWN, 0, -1);
    // The axis sums of a frame go out once, after the buttons.
    sys::Script_Mouse_Motion(3, 0);
    sys::Script_Mouse_Button(BUTTON_LEFT, true);
    sys::Script_Mouse_Motion(4, 0);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d FIRE", "A a ANALOG_TURN 0.014", "A a INTERFACE_X 0.014"}));
    // FIRE was accepted, so INTERFACE_1 (same button) is not delivered; the right button
    // drives HAND_FIRE_SECONDARY and INTERFACE_2.
    sys::Script_Mouse_Button(BUTTON_LEFT, false);
    sys::Script_Mouse_Button(BUTTON_RIGHT, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d FIRE^", "A d HAND_FIRE_SECONDARY", "A d INTERFACE_2"}));
    // Two notches in one element: one press, released by the next element without z.
    sys::Script_Mouse_Wheel(2);
    sys::Script_Mouse_Motion(0, 0); // no movement: no element at all
    sys::Script_Mouse_Motion(0, 1);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d TURN_LEFT", "A d TURN_LEFT^", "A a ANALOG_LOOK 0.002",
                             "A a INTERFACE_Y 0.002"}));
    // A wheel turn as the frame's last element is released by the first frame without data.
    sys::Script_Mouse_Wheel(-1);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d TURN_RIGHT"}));
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d TURN_RIGHT^"}));
    Frame();
    EXPECT_TRUE(Take().empty());
}

TEST_F(Input_Manager_Test, Mouse_Look_Off_Consumes_The_Mouse_Data) {
    Settings().HandMouse = 0;
    Settings().MouseExclusive = 0;
    Start();
    Add("A");
    EXPECT_FALSE(input->Mouse_Look());
    sys::Script_Mouse_Motion(10, 10);
    sys::Script_Mouse_Button(BUTTON_LEFT, true);
    Frame();
    EXPECT_TRUE(Take().empty());
    int x = 0, y = 0;
    EXPECT_FALSE(sys::Script_Cursor_Position(x, y));
    // TOGGLE_MOUSE (M) turns it on; the data read before is gone.
    sys::Script_Key(HID_M, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d TOGGLE_MOUSE"}));
    EXPECT_TRUE(input->Mouse_Look());
    Frame();
    EXPECT_TRUE(Take().empty());
    // With the mouse shared, the pointer is held at (100, 100).
    ASSERT_TRUE(sys::Script_Cursor_Position(x, y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    sys::Script_Mouse_Button(BUTTON_LEFT, false); // released: known as held up already
    Frame();
    EXPECT_TRUE(Take().empty());
}

TEST_F(Input_Manager_Test, An_Exclusive_Mouse_Ignores_Toggle_Mouse_And_Keeps_The_Pointer) {
    Start();
    Add("A");
    sys::Script_Key(HID_M, true);
    sys::Script_Mouse_Motion(1, 0);
    Frame();
    EXPECT_TRUE(input->Mouse_Look());
    int x = 0, y = 0;
    EXPECT_FALSE(sys::Script_Cursor_Position(x, y));
}

TEST_F(Input_Manager_Test, An_Overflowed_Keyboard_Read_Delivers_Nothing) {
    Start();
    Add("A");
    for (int i = 0; i < 9; ++i) {
        sys::Script_Key(HID_F, true);
        sys::Script_Key(HID_F, false);
    }
    Frame();
    EXPECT_TRUE(Take().empty());
    sys::Script_Key(HID_F, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d FIRE"}));
}

TEST_F(Input_Manager_Test, Focus_Loss_Stops_Reading_And_Its_Return_Releases_Once) {
    Start();
    Recorder* a = Add("A");
    a->accept_all = true;
    sys::Script_Key(HID_F, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d FIRE"}));
    sys::Script_Focus(false);
    Frame();
    EXPECT_FALSE(input->Foreground());
    EXPECT_FALSE(input->Acquired());
    sys::Script_Key(HID_G, true); // not acquired: lost
    Frame();
    EXPECT_TRUE(Take().empty());
    sys::Script_Focus(true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d FIRE^"}));
    sys::Script_Key(HID_F, false);
    Frame();
    EXPECT_TRUE(Take().empty());
}

TEST_F(Input_Manager_Test, Exclusive_Keyboard_Posts_Window_Keys) {
    Settings().KeyboardExclusive = 1;
    sys::Window_Description d;
    d.title = "input test";
    d.procedure = [](sys::Window* w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        return sys::Default_Window_Procedure(w, m, wp, lp);
    };
    sys::Window* window = sys::Create_Window(d);
    ASSERT_NE(window, nullptr);
    Main_Window_Handle = window;
    Start();
    sys::Window_Message m;
    while (sys::Peek_Message(m)) {
    }
    sys::Script_Key(HID_UP, true);
    sys::Script_Key(HID_KP_ENTER, true);
    sys::Script_Key(HID_LSHIFT, true);
    sys::Script_Key(HID_A, true);
    sys::Script_Key(HID_KP_EQUALS, true); // has a scan code but no window key
    sys::Script_Key(HID_LSHIFT, false);
    sys::Script_Key(HID_A, false);
    Frame();
    // Each posted key carries the modifiers of its own element, though the whole buffer is read
    // at once after the Shift key's release.
    struct Posted {
        uint32_t message;
        uintptr_t key;
        intptr_t modifiers;
    };
    std::vector<Posted> posted;
    while (sys::Peek_Message(m))
        if (m.message == sys::WINDOW_KEY_DOWN || m.message == sys::WINDOW_KEY_UP)
            posted.push_back({m.message, m.wparam, m.lparam});
    const intptr_t shift = sys::KEY_FLAG_SHIFT;
    const std::vector<Posted> expected = {
        {sys::WINDOW_KEY_DOWN, 38, 0},     {sys::WINDOW_KEY_DOWN, 13, 0},
        {sys::WINDOW_KEY_DOWN, 16, shift}, {sys::WINDOW_KEY_DOWN, 'A', shift},
        {sys::WINDOW_KEY_UP, 16, 0},       {sys::WINDOW_KEY_UP, 'A', 0}};
    ASSERT_EQ(posted.size(), expected.size());
    for (size_t i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(posted[i].message, expected[i].message) << i;
        EXPECT_EQ(posted[i].key, expected[i].key) << i;
        EXPECT_EQ(posted[i].modifiers, expected[i].modifiers) << i;
    }
    Main_Window_Handle = nullptr;
    sys::Destroy_Window(window);
    sys::Window_System_Shutdown();
}

TEST_F(Input_Manager_Test, Joystick_Axes_And_Centring) {
    int stick = sys::Script_Add_Joystick();
    Start();
    ASSERT_EQ(input->Joystick_Count(), 1);
    Recorder* a = Add("A");
    a->accept_all = true;
    // At rest every axis output is 0.
    Frame();
    EXPECT_TRUE(Take().empty());
    // Forward (negative y): ANALOG_MOVE gets it as is, ANALOG_BRAKE (positive range) ignores
    // it, ANALOG_ACCELERATE (negative range, sensitivity -1) turns it positive.
    sys::Script_Joystick_Axis(stick, 1, -32768);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A a ANALOG_MOVE -0.5", "A a ANALOG_ACCELERATE 0.5"}));
    EXPECT_EQ(Action(input_action::ANALOG_ACCELERATE).relative_sum, -500);
    sys::Script_Joystick_Axis(stick, 1, 0);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A a ANALOG_ACCELERATE -0.5"}));
    EXPECT_EQ(Action(input_action::ANALOG_ACCELERATE).relative_sum, 0);
    // Steering (relative, sensitivity 2) and turning (absolute) follow x.
    sys::Script_Joystick_Axis(stick, 0, 9830); // 150
    Frame();
    EXPECT_EQ(Take(), (Lines{"A a ANALOG_TURN 0.15", "A a ANALOG_STEERING 0.3"}));
    EXPECT_EQ(Action(input_action::ANALOG_STEERING).relative_sum, 150);
    // CENTER_JOYSTICK (E): the same frame's poll centres and delivers no axis.
    sys::Script_Key(HID_E, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d CENTER_JOYSTICK"}));
    EXPECT_FALSE(input->Centre_Requested());
    EXPECT_EQ(Action(input_action::ANALOG_TURN).centre, 150);
    EXPECT_EQ(Action(input_action::ANALOG_STEERING).last_value, 300);
    // From the new centre: absolute 250 - 150; relative brings the total handed out since
    // the centre back to position minus centre.
    sys::Script_Joystick_Axis(stick, 0, 16384); // 250
    Frame();
    EXPECT_EQ(Take(), (Lines{"A a ANALOG_TURN 0.1", "A a ANALOG_STEERING -0.1"}));
    EXPECT_EQ(Action(input_action::ANALOG_STEERING).relative_sum, 100);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A a ANALOG_TURN 0.1"}));
    // A relative amount nobody accepts is not added to the sum.
    a->accept_all = false;
    sys::Script_Joystick_Axis(stick, 0, 19661); // 300
    Frame();
    EXPECT_EQ(Take(), (Lines{"A a ANALOG_TURN 0.15", "A a ANALOG_STEERING 0.1"}));
    EXPECT_EQ(Action(input_action::ANALOG_STEERING).relative_sum, 100);
}

TEST_F(Input_Manager_Test, Joystick_Buttons_Carry_Their_Joystick_Number) {
    int first = sys::Script_Add_Joystick();
    int second = sys::Script_Add_Joystick();
    Start();
    ASSERT_EQ(input->Joystick_Count(), 2);
    Add("A");
    input->FindAction(input_action::JUMP)->SetBinding(INPUT_CODE_JOYSTICK_BUTTON_1, 1, 1);
    input->FindAction(input_action::CROUCH)->SetBinding(INPUT_CODE_JOYSTICK_BUTTON_32, 2, 1);
    sys::Script_Joystick_Button(second, 0, true);
    Frame();
    EXPECT_TRUE(Take().empty());
    sys::Script_Joystick_Button(first, 0, true);
    sys::Script_Joystick_Button(second, 31, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d JUMP", "A d CROUCH"}));
    // A joystick that cannot be polled keeps its button states.
    sys::Script_Joystick_Attached(first, false);
    sys::Script_Joystick_Button(first, 0, false);
    Frame();
    EXPECT_TRUE(Take().empty());
    sys::Script_Joystick_Attached(first, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d JUMP^"}));
}

TEST_F(Input_Manager_Test, Joysticks_Off_By_Setting) {
    Settings().EnableJoysticks = 0;
    sys::Script_Add_Joystick();
    Start();
    EXPECT_EQ(input->Joystick_Count(), 0);
}

TEST_F(Input_Manager_Test, Rebinding_Takes_The_Next_Press) {
    Start();
    Add("A");
    // G held by a common, a car and an interface action besides HAND_GRENADE.
    Action(input_action::COMMON_HELP).SetBinding(Key_Code_Of_Name("G"), 0, -1);
    Action(input_action::CAR_HORN).SetBinding(Key_Code_Of_Name("G"), 0, -1);
    Action(input_action::INTERFACE_ENTER).SetBinding(Key_Code_Of_Name("G"), 0, -1);
    input->BeginRebind(input_action::FIRE, 0);
    EXPECT_FALSE(input->IsRebindDone());
    sys::Script_Key(HID_G, true);
    sys::Script_Key(HID_G, false);
    Frame();
    EXPECT_TRUE(input->IsRebindDone());
    EXPECT_TRUE(Take().empty()); // neither the captured press nor its release is delivered
    int slot = -1;
    EXPECT_TRUE(input->IsBoundTo(input_action::FIRE, 34, 0, false, &slot));
    EXPECT_EQ(slot, 0);
    EXPECT_TRUE(input->IsBoundTo(input_action::FIRE, 4096, 0, false, &slot));
    EXPECT_EQ(slot, 1);
    struct Holder {
        int32_t id;
        bool keeps;
    } holders[] = {{input_action::HAND_GRENADE, false},
                   {input_action::COMMON_HELP, false},
                   {input_action::CAR_HORN, true},
                   {input_action::INTERFACE_ENTER, true}};
    for (const Holder& h : holders)
        EXPECT_EQ(input->IsBoundTo(h.id, 34, 0, false), h.keeps) << Action_Name(uint32_t(h.id));
    sys::Script_Key(HID_G, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d FIRE", "A d CAR_HORN", "A d INTERFACE_ENTER"}));

    // A key the action holds in its other slot is held once afterwards.
    input->BeginRebind(input_action::FIRE, 0);
    sys::Script_Mouse_Button(BUTTON_LEFT, true);
    Frame();
    const char* names[2] = {"x", "x"};
    input->GetActionKeyNames(input_action::FIRE, &names[0], &names[1]);
    EXPECT_STREQ(names[0], "MOUSE_BUTTON_1");
    EXPECT_EQ(names[1], nullptr);
    EXPECT_EQ(Action(input_action::FIRE).binding_count, 1);
    // INTERFACE_1 shares the button: an interface action conflicts with nothing.
    EXPECT_TRUE(input->IsBoundTo(input_action::INTERFACE_1, 4096, 0, false));

    // A joystick button is bound with its joystick number.
    sys::Script_Add_Joystick(); // not enumerated: the manager has none
    input->BeginRebind(input_action::JUMP, -1);
    input->KeyEvent(INPUT_CODE_JOYSTICK_BUTTON_1 + 2, true, 2);
    EXPECT_TRUE(input->IsBoundTo(input_action::JUMP, 4199, 2, false, &slot));
    EXPECT_EQ(slot, 1);
    EXPECT_FALSE(input->IsBoundTo(input_action::JUMP, 4199, 1, false));
    EXPECT_TRUE(input->IsBoundTo(input_action::JUMP, 4199, 0, false));
    EXPECT_FALSE(input->IsBoundTo(input_action::JUMP, 4199, 2, true));

    // An unknown id starts no rebind and is bound to nothing.
    input->BeginRebind(999, 0);
    EXPECT_TRUE(input->IsRebindDone());
    EXPECT_FALSE(input->IsBoundTo(999, 34, 0, false));
    input->GetActionKeyNames(999, &names[0], &names[1]);
    EXPECT_EQ(names[0], nullptr);
    EXPECT_EQ(names[1], nullptr);
    EXPECT_EQ(input->FindAction(999), nullptr);
}

TEST_F(Input_Manager_Test, Restoring_A_Default_Takes_Its_Codes_Back) {
    Start();
    InputAction& fire = Action(input_action::FIRE);
    fire.SetBinding(Key_Code_Of_Name("Z"), 0, 0);
    fire.SetBinding(Key_Code_Of_Name("X"), 0, 1);
    fire.press_count = 2;
    Action(input_action::COMMON_HELP).SetBinding(Key_Code_Of_Name("F"), 0, -1);
    input->RestoreDefaultBinding(input_action::FIRE);
    const char* names[2];
    input->GetActionKeyNames(input_action::FIRE, &names[0], &names[1]);
    EXPECT_STREQ(names[0], "F");
    EXPECT_STREQ(names[1], "MOUSE_BUTTON_1");
    EXPECT_EQ(fire.press_count, 0);
    EXPECT_FALSE(input->IsBoundTo(input_action::COMMON_HELP, Key_Code_Of_Name("F"), 0, false));
    EXPECT_TRUE(input->IsBoundTo(input_action::INTERFACE_1, 4096, 0, false));
    input->RestoreDefaultBinding(999); // nothing
}

TEST_F(Input_Manager_Test, Settings_Binding_Lists_Apply_At_Start) {
    auto* c = new Binding_Code_Record;
    c->Name.Assign_Text("TURN_LEFT");
    c->Code.Assign_Text("Z");
    Settings().CodeBindings.Append(c);
    auto* r = new Binding_Axis_Range_Record;
    r->Name.Assign_Text("ANALOG_LOOK");
    r->Range.Assign_Text("Negative");
    Settings().AxisRangeBindings.Append(r);
    Start();
    EXPECT_TRUE(input->IsBoundTo(input_action::TURN_LEFT, Key_Code_Of_Name("Z"), 0, false));
    EXPECT_EQ(Action(input_action::ANALOG_LOOK).axis_range, AXIS_RANGE_NEGATIVE);
}

TEST_F(Input_Manager_Test, Key_Profiles_Round_Trip_Through_The_Manager) {
    Start();
    input->BeginRebind(input_action::TURN_LEFT, -1);
    input->KeyEvent(84, true, 0); // a key without a name
    input->FindAction(input_action::ANALOG_LOOK)->sensitivity = 0.75f;
    KeyValueFile out;
    ASSERT_TRUE(out.Open("keys.kbd", "KEYS", true));
    ASSERT_TRUE(input->SaveBindings(out));
    out.Close();
    std::string saved = root.Read_File("keys.kbd");
    EXPECT_NE(saved.find("Key = \"TURN_LEFT\"\nJoystick = 0\nCodeIndex = 0\nCode = \"\"\n"),
              std::string::npos);
    // Back to the defaults, then the profile: the nameless key is gone, the rest returns.
    for (InputAction* a : input->Actions())
        input->RestoreDefaultBinding(a->id);
    input->FindAction(input_action::TURN_LEFT)->SetBinding(Key_Code_Of_Name("Z"), 0, -1);
    KeyValueFile in;
    ASSERT_TRUE(in.Open("keys.kbd", "KEYS"));
    while (in.Next_Line())
        input->LoadBindings(in);
    EXPECT_EQ(Action(input_action::ANALOG_LOOK).sensitivity, 0.75f);
    EXPECT_TRUE(input->IsBoundTo(input_action::TURN_LEFT, Key_Code_Of_Name("Z"), 0, false));
}

TEST_F(Input_Manager_Test, Receivers_Come_And_Go_During_Delivery) {
    Start();
    EXPECT_EQ(input->Subscribe(input), 0); // already the first receiver
    Recorder* a = Add("A");
    Recorder* b = Add("B");
    Recorder* c = Add("C");
    EXPECT_EQ(input->Subscribe(b), 2);
    Recorder* late = new Recorder(&log, "Late");
    // A leaves and lets a late receiver in while the press is delivered: B is not skipped
    // and the late one gets its turn.
    a->on_message = [&](uint32_t, uint32_t) {
        input->Unsubscribe(a);
        input->Subscribe(late);
        return false;
    };
    sys::Script_Key(HID_F, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"A d FIRE", "B d FIRE", "C d FIRE", "Late d FIRE"}));
    EXPECT_FALSE(input->IsReceiver(a));
    // A receiver that dies is dropped, as is an exclusive receiver.
    delete b;
    input->SetExclusiveReceiver(c);
    EXPECT_EQ(Take(), (Lines{"C d FIRE^", "Late d FIRE^"}));
    delete c;
    EXPECT_FALSE(input->IsExclusiveReceiver(c));
    sys::Script_Key(HID_F, false);
    sys::Script_Key(HID_G, true);
    Frame();
    EXPECT_EQ(Take(), (Lines{"Late d HAND_GRENADE"}));
    delete a;
}

TEST_F(Input_Manager_Test, Only_Digital_Input_Messages_Move_The_Manager) {
    Settings().MouseExclusive = 0;
    Start();
    uint8_t payload[16];
    Message_Arg args[] = {Message_Arg(uint32_t(input_action::TOGGLE_MOUSE)), Message_Arg(1.0f)};
    ASSERT_NE(Pack_Message_Into(payload, sizeof(payload), "df", args, 2), 0u);
    EXPECT_FALSE(input->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_ANALOG_ACTION, 0, payload));
    EXPECT_FALSE(input->Message(MESSAGE_CHANNEL_GAME, INPUT_KIND_DIGITAL_ACTION, 0, payload));
    EXPECT_TRUE(input->Mouse_Look());
    EXPECT_FALSE(input->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, 0, payload));
    EXPECT_FALSE(input->Mouse_Look());
    EXPECT_FALSE(input->Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_DIGITAL_ACTION, 0, nullptr));
    EXPECT_FALSE(input->Mouse_Look());
}

} // namespace
