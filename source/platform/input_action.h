// InputAction: one named input action of the input manager (platform/input_manager.h), its
// two bindings to input codes, its press count and its axis computation. Also the input code
// space, the action groups and the kinds of input message, which the rest of the game tests.
//
// Input codes (one 32-bit space for every device):
//   1 .. 221        keyboard keys by scan code (extended keys 128 + the scan code)
//   4096 .. 4099    mouse buttons 1 to 4
//   4100, 4101      mouse wheel up (positive z) and down, handled as buttons
//   4197 .. 4228    joystick buttons 1 to 32 (the only codes that carry a joystick number)
//   4297 .. 4299    mouse axes x, y, z (relative movement)
//   4300 .. 4305    joystick axes x, y, z, rotation x, y, z (absolute position, -500..500)
//
// Nothing here uses the kernel: the action table, the key names and the binding block build on
// this file alone.
#pragma once

#include "core/memory.h"
#include "core/string_class.h"
#include "kernel/message.h"

#include <cstdint>

constexpr int32_t INPUT_CODE_MOUSE_BUTTON_1 = 4096;
constexpr int32_t INPUT_CODE_MOUSE_WHEEL_UP = 4100;
constexpr int32_t INPUT_CODE_MOUSE_WHEEL_DOWN = 4101;
constexpr int32_t INPUT_CODE_JOYSTICK_BUTTON_1 = 4197;
constexpr int32_t INPUT_CODE_JOYSTICK_BUTTON_32 = 4228;
constexpr int32_t INPUT_CODE_MOUSE_AXIS_X = 4297;
constexpr int32_t INPUT_CODE_MOUSE_AXIS_Y = 4298;
constexpr int32_t INPUT_CODE_MOUSE_AXIS_Z = 4299;
constexpr int32_t INPUT_CODE_JOYSTICK_AXIS_X = 4300; // .. + 5 (rotation z)

inline bool Is_Joystick_Button_Code(int32_t code) {
    return code >= INPUT_CODE_JOYSTICK_BUTTON_1 && code <= INPUT_CODE_JOYSTICK_BUTTON_32;
}

// Action groups: the contexts in which a code may drive only one action.
enum Input_Group : int32_t {
    INPUT_GROUP_COMMON = 1,
    INPUT_GROUP_CAR = 2,
    INPUT_GROUP_ON_FOOT = 3,
    INPUT_GROUP_INTERFACE = 4,
};

enum Axis_Range : int32_t { AXIS_RANGE_FULL = 1, AXIS_RANGE_POSITIVE = 2, AXIS_RANGE_NEGATIVE = 3 };
enum Axis_Mode : int32_t { AXIS_RELATIVE = 1, AXIS_ABSOLUTE = 2, AXIS_CUMULATIVE = 3 };

// Input messages and their kinds: kernel/message.h (INPUT_KIND_*); the input manager sends
// INPUT_KIND_DIGITAL_ACTION and INPUT_KIND_ANALOG_ACTION.

class InputAction : public Engine_Allocated {
  public:
    InputAction() = default;
    InputAction(int32_t id, const char* name, int32_t group, bool analog);
    InputAction(const InputAction&) = delete;
    InputAction& operator=(const InputAction&) = delete;

    // A slot matches (code, joystick) when its code equals the code (an empty slot matches
    // nothing) and the given joystick is 0, or the code is not a joystick button code, or the
    // slot's joystick number equals it.
    bool Slot_Matches(int slot, int32_t code, int32_t joystick) const;
    // The first matching slot, or -1.
    int Matching_Slot(int32_t code, int32_t joystick) const;
    // Slot 0 or 1 sets that slot and makes the count slot + 1; any other slot means the next
    // one (a count of 2 restarts at 0, so a third binding replaces the first). An analogue
    // action in RELATIVE mode keeps one binding: slot 0, count 1.
    void SetBinding(int32_t code, int32_t joystick, int slot);
    // Removes every slot that matches, moving slot 1 down when slot 0 goes.
    void RemoveBinding(int32_t code, int32_t joystick);
    // RELATIVE keeps only the most recently set binding (the slot before the count) in slot 0;
    // the other modes only store the mode. Values outside 1..3 are stored as given.
    void SetAxisMode(int32_t mode);
    // The configuration of another action (id, name, sensitivity, group, range, bindings,
    // analogue flag, mode); the run-time values (press count, axis state) become 0.
    void CopyFrom(const InputAction& other);
    // The axis output for a device value (see input_action.cpp); stored as Last_Output.
    int32_t AxisValue(int32_t value);

    int32_t id = 0;
    String_class name;
    float sensitivity = 1.0f;
    int32_t group = INPUT_GROUP_COMMON;
    int32_t press_count = 0;
    int32_t axis_range = AXIS_RANGE_FULL;
    int32_t binding_count = 0; // the next slot to fill, 0..2
    int32_t codes[2] = {0, 0}; // 0 = empty slot
    int32_t joysticks[2] = {0, 0};
    uint8_t analog = 0;
    int32_t last_value = 0;
    int32_t accumulator = 0;
    int32_t centre = 0;
    int32_t relative_sum = 0;
    int32_t axis_mode = AXIS_ABSOLUTE;
    int32_t last_output = 0;
};

// Whether binding a code to action a must take it from action b: neither is an interface
// action, their axis ranges are equal, and one of them is common or their groups are equal.
bool Actions_Conflict(const InputAction& a, const InputAction& b);

// The amount delivered for an axis output: output x sensitivity x 0.001 x the device factor.
float Axis_Amount(int32_t output, float sensitivity, float factor);
