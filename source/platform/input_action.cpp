// InputAction: bindings, press state and axis computation of one input action.
#include "platform/input_action.h"

// Holds up to two input codes for one action and turns raw device values into axis outputs.
// SetBinding, RemoveBinding and SetAxisMode share codes, joysticks and binding_count; a code of 0
// marks an empty slot. RemoveBinding finds its slots through Matching_Slot. AxisValue works on
// run-time fields that CopyFrom clears, so a copy starts without a held press or axis history.
InputAction::InputAction(int32_t id_, const char* name_, int32_t group_, bool analog_)
    : id(id_), name(name_), group(group_), analog(analog_ ? 1 : 0) {}

bool InputAction::Slot_Matches(int slot, int32_t code, int32_t joystick) const {
    if (slot < 0 || slot > 1 || code == 0 || codes[slot] != code)
        return false;
    // Joystick 0 means any joystick: (4197, 0) matches a slot bound to button 1 of joystick 2,
    // while (4197, 1) does not.
    return joystick == 0 || !Is_Joystick_Button_Code(code) || joysticks[slot] == joystick;
}

int InputAction::Matching_Slot(int32_t code, int32_t joystick) const {
    for (int slot = 0; slot < 2; ++slot)
        if (Slot_Matches(slot, code, joystick))
            return slot;
    return -1;
}

void InputAction::SetBinding(int32_t code, int32_t joystick, int slot) {
    if (analog && axis_mode == AXIS_RELATIVE) {
        codes[1] = joysticks[1] = 0;
        codes[0] = code;
        joysticks[0] = joystick;
        binding_count = 1;
        return;
    }
    if (slot != 0 && slot != 1) {
        // The next slot. Slot numbers come from key profiles too: anything but 0 and 1 is
        // taken as "next", and a count outside 0..1 restarts at 0, so no slot outside the two
        // is ever written.
        if (binding_count > 1 || binding_count < 0)
            binding_count = 0;
        // With one binding set, slot -1 becomes slot 1 and the count becomes 2; the next such call
        // starts again at slot 0.
        slot = binding_count;
    }
    codes[slot] = code;
    joysticks[slot] = joystick;
    binding_count = slot + 1;
}

void InputAction::RemoveBinding(int32_t code, int32_t joystick) {
    // Searches again after each removal because slot 1 may have moved down. Codes {30, 30} become
    // {30, 0}, then {0, 0}, and an empty slot ends the loop.
    for (int slot = Matching_Slot(code, joystick); slot >= 0;
         slot = Matching_Slot(code, joystick)) {
        if (slot == 0) {
            codes[0] = codes[1];
            joysticks[0] = joysticks[1];
        }
        codes[1] = joysticks[1] = 0;
        if (binding_count > 0)
            --binding_count;
    }
}

void InputAction::SetAxisMode(int32_t mode) {
    axis_mode = mode;
    if (mode != AXIS_RELATIVE)
        return;
    // The most recent binding is the slot before the count; with no binding set there is
    // nothing to keep.
    int recent = binding_count - 1;
    // Read before the slots are overwritten: codes {30, 48} with count 2 give recent = 1, so 48
    // moves to slot 0.
    int32_t code = recent >= 0 && recent <= 1 ? codes[recent] : 0;
    int32_t joystick = recent >= 0 && recent <= 1 ? joysticks[recent] : 0;
    codes[0] = code;
    joysticks[0] = joystick;
    codes[1] = joysticks[1] = 0;
    binding_count = code != 0 ? 1 : 0;
}

void InputAction::CopyFrom(const InputAction& other) {
    id = other.id;
    name = other.name;
    sensitivity = other.sensitivity;
    group = other.group;
    axis_range = other.axis_range;
    binding_count = other.binding_count;
    for (int i = 0; i < 2; ++i) {
        codes[i] = other.codes[i];
        joysticks[i] = other.joysticks[i];
    }
    analog = other.analog;
    axis_mode = other.axis_mode;
    press_count = 0;
    last_value = 0;
    accumulator = 0;
    centre = 0;
    relative_sum = 0;
    last_output = 0;
}

int32_t InputAction::AxisValue(int32_t value) {
    // A value on the excluded side counts as 0, so a RELATIVE axis crossing over still reports its
    // return to zero.
    if ((axis_range == AXIS_RANGE_NEGATIVE && value > 0) ||
        (axis_range == AXIS_RANGE_POSITIVE && value < 0))
        value = 0;
    int32_t output = 0;
    switch (axis_mode) {
    case AXIS_RELATIVE:
        // Readings of 100, 130 and 130 from a start of 0 give 100, 30 and 0.
        output = value - last_value;
        last_value = value;
        break;
    case AXIS_ABSOLUTE:
        output = value - centre;
        break;
    case AXIS_CUMULATIVE:
        accumulator += value - centre;
        output = accumulator;
        break;
    // A mode outside 1..3 gives output 0.
    default:
        break;
    }
    last_output = output;
    return output;
}

bool Actions_Conflict(const InputAction& a, const InputAction& b) {
    if (a.group == INPUT_GROUP_INTERFACE || b.group == INPUT_GROUP_INTERFACE)
        return false;
    // Different halves of one axis may belong to different actions, as with brake and accelerate
    // on JOYSTICK_AXIS_Y.
    if (a.axis_range != b.axis_range)
        return false;
    return a.group == INPUT_GROUP_COMMON || b.group == INPUT_GROUP_COMMON || a.group == b.group;
}

float Axis_Amount(int32_t output, float sensitivity, float factor) {
    return float(output) * sensitivity * 0.001f * factor;
}
