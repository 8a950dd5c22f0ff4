// CDirectInput: the per-frame poll, the action layer and the receivers (see input_manager.h).
#include "platform/input_manager.h"

#include "core/memory.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "kernel/shell.h"
#include "platform/input_action_table.h"
#include "platform/key_names.h"
#include "sys/input_devices.h"
#include "sys/window.h"

#include <cstring>

namespace {

// Polls keyboard, mouse and joysticks and turns their changes into action messages. Execute
// settles device acquisition, then the Read methods pass input codes to KeyEvent and AxisEvent,
// which find the bound actions and update press counts or axis state. Delivery goes to the
// exclusive receiver alone, or along the receiver list. The manager subscribes to itself, so its
// own toggle actions come back through Message. Receivers may leave while a message is being
// delivered, so removal from the list also corrects the index of each running walk.
CDirectInput* g_input_manager = nullptr;

// Window virtual keys of the extended keys posted while the keyboard is exclusive; every other
// scan code takes the window layer's own key (sys::Virtual_Key_Of_Game_Scan_Code).
struct Scan_To_Virtual {
    int32_t scan;
    uint32_t key;
};
constexpr Scan_To_Virtual EXTENDED_KEYS[] = {
    {156, 13}, {157, 17}, {181, 111}, {184, 18}, {197, 19}, {199, 36},
    {200, 38}, {201, 33}, {203, 37},  {205, 39}, {207, 35}, {208, 40},
    {209, 34}, {210, 45}, {211, 46},  {219, 91}, {220, 92},
};

// The table is tried first and the window layer's own mapping second. ReadKeyboard posts nothing
// when the result is 0.
uint32_t Window_Key_Of_Scan_Code(int32_t code) {
    for (const Scan_To_Virtual& k : EXTENDED_KEYS)
        if (k.scan == code)
            return k.key;
    return sys::Virtual_Key_Of_Game_Scan_Code(code);
}

// INPUT_NO_EFFECT counts as success because the device is already in the state asked for.
bool Acquire_Ok(sys::Input_Result r) {
    return r == sys::INPUT_OK || r == sys::INPUT_NO_EFFECT;
}

} // namespace

CDirectInput* Input_Manager() {
    return g_input_manager;
}

CDirectInput* Create_Input_Manager() {
    auto* manager = new CDirectInput;
    if (!manager->Devices_Ready()) {
        delete manager;
        return nullptr;
    }
    // Set only once the devices are ready, so a failed creation never replaces the value that
    // Input_Manager returns.
    g_input_manager = manager;
    return manager;
}

CDirectInput::CDirectInput()
    : ExecuteObject(INPUT_MANAGER_PRIORITY, INPUT_MANAGER_NAME, EXEC_SLEEP_ALL_EXEMPT) {
    GameSettings& s = Settings();
    mouse_look = s.HandMouse != 0;
    // The actions must exist before the settings are applied, since the binding lists look them up
    // by name.
    BuildActions();
    ApplyBindingLists(s.CodeBindings, s.SensitivityBindings, s.AxisModeBindings,
                      s.AxisRangeBindings);
    // A failure is only recorded here; Create_Input_Manager tests it and deletes the object.
    devices_ready = InitDevices();
    // The list is still empty, so the manager becomes its first receiver.
    Subscribe(this);
    Add_Destroy_Listener(this);
}

CDirectInput::~CDirectInput() {
    sys::Release_Input_Device(keyboard);
    sys::Release_Input_Device(mouse);
    keyboard = mouse = nullptr;
    for (Joystick_Slot& j : joysticks)
        sys::Release_Input_Device(j.device);
    joysticks.Clear();
    Memory_Delete(joystick_buttons);
    joystick_buttons = nullptr;
    // The devices are released before the system that made them is stopped. The flag covers an
    // InitDevices that failed at its first step.
    if (system_started)
        sys::Input_System_Stop();
    Unsubscribe(this);
    // Leaves the global alone when it points elsewhere, as it does when Create_Input_Manager
    // deletes a manager it never published.
    if (g_input_manager == this)
        g_input_manager = nullptr;
}

void CDirectInput::BuildActions() {
    Build_Input_Actions(actions, defaults);
}

bool CDirectInput::InitDevices() {
    GameSettings& s = Settings();
    if (!sys::Input_System_Start())
        return false;
    // Set at once, so that the destructor stops the system even if a later step here fails. The
    // early returns leave opened devices to the destructor as well.
    system_started = true;
    keyboard = sys::Create_Input_Device(sys::INPUT_DEVICE_KEYBOARD);
    if (!keyboard ||
        sys::Set_Cooperative_Level(keyboard, s.KeyboardExclusive != 0) != sys::INPUT_OK)
        return false;
    mouse = sys::Create_Input_Device(sys::INPUT_DEVICE_MOUSE);
    if (!mouse || sys::Set_Cooperative_Level(mouse, s.MouseExclusive != 0) != sys::INPUT_OK)
        return false;
    if (s.EnableJoysticks) {
        int n = sys::Joystick_Count();
        // A joystick that cannot be created is left out, and the rest move up: if device 0 fails,
        // device 1 becomes joystick number 1.
        for (int i = 0; i < n; ++i)
            if (sys::Input_Device* j = sys::Create_Joystick(i))
                joysticks.Append(Joystick_Slot{j});
    }
    if (joysticks.Count() > 0) {
        // One block serves all joysticks; the buttons of list entry j start at j x
        // JOYSTICK_BUTTON_COUNT. Zeroed memory means that each button starts as released.
        size_t bytes = size_t(joysticks.Count()) * sys::JOYSTICK_BUTTON_COUNT;
        joystick_buttons = static_cast<uint8_t*>(Memory_New_Zeroed(bytes));
    }
    for (Joystick_Slot& j : joysticks)
        if (sys::Set_Cooperative_Level(j.device, true) != sys::INPUT_OK)
            return false;
    return true;
}

// ---- The frame ----

void CDirectInput::Execute(float) {
    // Read first because UpdateAcquisition acquires or gives up the devices depending on it, and
    // so must also run in the background.
    foreground = sys::Is_Foreground();
    UpdateAcquisition();
    if (!foreground)
        return;
    if (acquired)
        ReadKeyboard();
    if (mouse && acquired)
        ReadMouse();
    if (acquired) {
        ReadJoysticks();
        // Cleared after a pass over all joysticks, so one request centres each axis that was read.
        // While the devices are not acquired the request stays pending.
        centre_request = false;
    }
}

void CDirectInput::UpdateAcquisition() {
    // Starts true; in the foreground one failed device makes it false, and then no device is read
    // in that frame.
    acquired = true;
    if (foreground) {
        bool fresh_keyboard = false;
        if (keyboard) {
            sys::Input_Result r = sys::Acquire_Input_Device(keyboard);
            if (!Acquire_Ok(r))
                acquired = false;
            // INPUT_OK marks a new acquisition and INPUT_NO_EFFECT one already held. Without the
            // distinction, ReleaseAllActions would run in every foreground frame and no key could
            // stay down.
            fresh_keyboard = r == sys::INPUT_OK;
        }
        if (mouse && !Acquire_Ok(sys::Acquire_Input_Device(mouse)))
            acquired = false;
        for (Joystick_Slot& j : joysticks)
            if (!Acquire_Ok(sys::Acquire_Input_Device(j.device)))
                acquired = false;
        // No key stays held across a focus change.
        if (fresh_keyboard)
            ReleaseAllActions();
        return;
    }
    // In the background, giving up a device, or finding it already given up, means that input is
    // no longer acquired.
    if (keyboard && Acquire_Ok(sys::Unacquire_Input_Device(keyboard)))
        acquired = false;
    if (mouse && Acquire_Ok(sys::Unacquire_Input_Device(mouse)))
        acquired = false;
    for (Joystick_Slot& j : joysticks)
        if (Acquire_Ok(sys::Unacquire_Input_Device(j.device)))
            acquired = false;
}

void CDirectInput::ReadKeyboard() {
    if (!keyboard)
        return;
    sys::Input_Element elements[sys::INPUT_BUFFER_SIZE];
    // Passes the buffer's capacity in and brings the number of elements read back out.
    int count = sys::INPUT_BUFFER_SIZE;
    // An overflowed read counts as none: that frame's keys are lost.
    if (sys::Read_Buffered_Data(keyboard, elements, count) != sys::INPUT_OK)
        count = 0;
    bool post = Settings().KeyboardExclusive != 0;
    for (int i = 0; i < count; ++i) {
        int32_t code = int32_t(elements[i].offset);
        bool pressed = (elements[i].data & sys::INPUT_PRESSED) != 0;
        KeyEvent(code, pressed, 0);
        if (!post)
            continue;
        uint32_t key = Window_Key_Of_Scan_Code(code);
        if (key != 0 && Main_Window_Handle)
            sys::Post_Message(Main_Window_Handle,
                              pressed ? sys::WINDOW_KEY_DOWN : sys::WINDOW_KEY_UP, key,
                              intptr_t(elements[i].modifiers));
    }
}

void CDirectInput::ReadMouse() {
    sys::Input_Element elements[sys::INPUT_BUFFER_SIZE];
    int count = sys::INPUT_BUFFER_SIZE;
    if (sys::Read_Buffered_Data(mouse, elements, count) != sys::INPUT_OK)
        count = 0;
    if (!mouse_look)
        return; // the data is consumed all the same
    GameSettings& s = Settings();
    // Movement is summed over the whole buffer, so x steps of 3, 4 and -2 give one event of 5.
    // Buttons are handled element by element, so a press and release within one buffer are both
    // seen.
    int32_t sums[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const sys::Input_Element& e = elements[i];
        int32_t z = 0;
        uint8_t bytes[4];
        // Starts from the stored states, so an element that concerns something else shows no
        // change for the four real buttons.
        for (int b = 0; b < 4; ++b)
            bytes[b] = mouse_buttons[b] ? uint8_t(sys::INPUT_PRESSED) : 0;
        if (e.offset == sys::MOUSE_OFFSET_X) {
            sums[0] += int32_t(e.data);
        } else if (e.offset == sys::MOUSE_OFFSET_Y) {
            sums[1] += int32_t(e.data);
        } else if (e.offset == sys::MOUSE_OFFSET_Z) {
            z = int32_t(e.data);
            sums[2] += z;
        } else if (e.offset >= sys::MOUSE_OFFSET_BUTTON_1 &&
                   e.offset < sys::MOUSE_OFFSET_BUTTON_1 + 4) {
            bytes[e.offset - sys::MOUSE_OFFSET_BUTTON_1] = uint8_t(e.data);
        }
        for (int b = 0; b < INPUT_MOUSE_BUTTON_STATES; ++b) {
            // Wheel states 4 and 5 depend on this element's z alone. A z of 120 presses code 4100,
            // and a following x element, with z = 0, releases it.
            bool state = b < 4 ? (bytes[b] & sys::INPUT_PRESSED) != 0 : b == 4 ? z > 0 : z < 0;
            if (state != (mouse_buttons[b] != 0)) {
                mouse_buttons[b] = state ? 1 : 0;
                KeyEvent(INPUT_CODE_MOUSE_BUTTON_1 + b, state, 0);
            }
        }
    }
    // An axis whose steps cancel out to 0 sends no event.
    for (int axis = 0; axis < 3; ++axis)
        if (sums[axis] != 0)
            AxisEvent(INPUT_CODE_MOUSE_AXIS_X + axis, sums[axis], s.MouseSensitivity, 0);
    // A wheel press in the last element of a buffer has no later element to release it, so the
    // next read without data does. Real buttons keep their state, since a held button need not
    // send data.
    if (count == 0)
        for (int b = 4; b < INPUT_MOUSE_BUTTON_STATES; ++b)
            if (mouse_buttons[b]) {
                mouse_buttons[b] = 0;
                KeyEvent(INPUT_CODE_MOUSE_BUTTON_1 + b, false, 0);
            }
    // Without exclusive use, mouse movement also moves the system cursor, so it is put back to a
    // fixed point in each frame that reaches here.
    if (!s.MouseExclusive)
        sys::Set_Cursor_Position(INPUT_CURSOR_HOLD_X, INPUT_CURSOR_HOLD_Y);
}

void CDirectInput::ReadJoysticks() {
    float factor = Settings().JoystickSensitivity;
    for (int j = 0; j < joysticks.Count(); ++j) {
        sys::Input_Device* device = joysticks[j].device;
        if (!Acquire_Ok(sys::Poll_Joystick(device)))
            continue;
        sys::Joystick_State state;
        if (sys::Read_Joystick_State(device, state) != sys::INPUT_OK)
            continue;
        // Counted from 1 because 0 means any joystick in a binding match.
        int32_t number = j + 1;
        // Sent on each read, even when nothing moved, because the values are positions; a RELATIVE
        // action turns an unchanged position into output 0.
        for (int a = 0; a < sys::JOYSTICK_AXIS_COUNT; ++a)
            AxisEvent(INPUT_CODE_JOYSTICK_AXIS_X + a, state.axis[a], factor, number);
        uint8_t* stored = joystick_buttons + size_t(j) * sys::JOYSTICK_BUTTON_COUNT;
        for (int b = 0; b < sys::JOYSTICK_BUTTON_COUNT; ++b) {
            // Only the pressed bit is compared and stored, so other bits in the byte cannot look
            // like a change.
            uint8_t bit = state.buttons[b] & sys::INPUT_PRESSED;
            if (bit != stored[b]) {
                stored[b] = bit;
                KeyEvent(INPUT_CODE_JOYSTICK_BUTTON_1 + b, bit != 0, number);
            }
        }
    }
}

bool CDirectInput::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    // For input messages, the sender argument carries the message kind.
    if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_INPUT ||
        sender != INPUT_KIND_DIGITAL_ACTION)
        return false;
    Message_Reader reader(payload);
    uint32_t id = reader.Read_Dword();
    if (!reader.Ok())
        return false;
    // A release carries INPUT_RELEASE_BIT in the id and so does not match: the toggle acts on the
    // press alone.
    if (id == uint32_t(input_action::TOGGLE_MOUSE)) {
        if (!Settings().MouseExclusive)
            mouse_look = !mouse_look;
    } else if (id == uint32_t(input_action::CENTER_JOYSTICK)) {
        centre_request = true;
    }
    // The manager never accepts a message, so receivers after it still get these two actions.
    return false;
}

// ---- Receivers ----

int CDirectInput::Subscribe(ExecuteObject* object) {
    // An object already in the list is not added again, so it gets each action once per walk.
    for (int i = 0; i < receivers.Count(); ++i)
        if (receivers[i] == object)
            return i;
    object->Set_Flags(EXEC_WATCHED);
    receivers.Append(object);
    return receivers.Count();
}

void CDirectInput::Unsubscribe(ExecuteObject* object) {
    for (int i = 0; i < receivers.Count(); ++i)
        if (receivers[i] == object) {
            Remove_Receiver_At(i);
            return;
        }
}

void CDirectInput::Remove_Receiver_At(int index) {
    receivers.Remove_At(index);
    // Moves back each running walk, nested ones included, that has reached or passed the removed
    // entry. With a walk at 2, removing entry 1 or 2 sets it to 1, and the loop's increment
    // returns it to 2, where the next receiver now stands. Removing entry 3 changes nothing for
    // it.
    for (Receiver_Walk* w = walks; w; w = w->outer)
        if (index <= w->index)
            --w->index;
}

bool CDirectInput::IsReceiver(const ExecuteObject* object) const {
    // The exclusive receiver counts even when it never subscribed; a null object does not.
    if (object && object == exclusive)
        return true;
    for (ExecuteObject* r : receivers)
        if (r == object)
            return true;
    return false;
}

void CDirectInput::SetExclusiveReceiver(ExecuteObject* object) {
    // Must come before the change, so that releases go to the receiver in place until now. The new
    // one would otherwise get releases for presses it never saw.
    ReleaseAllActions();
    exclusive = object;
    if (object)
        object->Set_Flags(EXEC_WATCHED);
}

void CDirectInput::ClearExclusiveReceiver(const ExecuteObject* object) {
    // A call from an object that does not hold the role changes nothing.
    if (exclusive == object)
        exclusive = nullptr;
}

bool CDirectInput::IsExclusiveReceiver(const ExecuteObject* object) const {
    return object && exclusive == object;
}

void CDirectInput::BeginModalInput(ExecuteObject*) {
    // Done before the filter is on, so that receivers it will shut out still get the releases of
    // held actions.
    ReleaseAllActions();
    modal = true;
}

void CDirectInput::EndModalInput() {
    // The state is a flag and not a count: one call ends modal input however often it was begun.
    modal = false;
}

void CDirectInput::ReleaseAllActions() {
    for (int i = 0; i < actions.Count(); ++i) {
        InputAction* a = actions[i];
        // An action held by two keys has count 2: the first pass lowers it to 1 silently, and the
        // second reaches 0 and sends the release.
        while (a->press_count > 0)
            ActionChanged(*a, false, false);
    }
    // Discards events still waiting in the buffers, so presses made before this point do not start
    // actions afterwards.
    if (keyboard)
        sys::Flush_Buffered_Data(keyboard);
    if (mouse)
        sys::Flush_Buffered_Data(mouse);
}

void CDirectInput::OnObjectDestroyed(ExecuteObject* dying) {
    ExecuteObject::OnObjectDestroyed(dying);
    // Cleared directly, without ReleaseAllActions, so no message goes to the dying object.
    if (exclusive == dying)
        exclusive = nullptr;
    // Runs backwards because a removal shifts the entries after it.
    for (int i = receivers.Count() - 1; i >= 0; --i)
        if (receivers[i] == dying)
            Remove_Receiver_At(i);
}

// ---- Actions and bindings ----

InputAction* CDirectInput::FindAction(int32_t id) const {
    return Find_Input_Action(actions, id);
}

void CDirectInput::GetActionKeyNames(int32_t id, const char** name0, const char** name1) const {
    // An empty slot, like an unknown action id, yields null. Either output pointer may be null
    // when the caller does not need it.
    const char* names[2] = {nullptr, nullptr};
    if (InputAction* a = FindAction(id))
        for (int slot = 0; slot < 2; ++slot)
            if (a->codes[slot] != 0)
                names[slot] = Key_Name_Of_Code(a->codes[slot]);
    if (name0)
        *name0 = names[0];
    if (name1)
        *name1 = names[1];
}

bool CDirectInput::IsBoundTo(int32_t id, int32_t code, int32_t joystick, bool analog,
                             int* slot) const {
    InputAction* a = FindAction(id);
    if (!a || (a->analog != 0) != analog)
        return false;
    for (int s = 0; s < 2; ++s) {
        // Code 0 is refused, since it would otherwise match an empty slot.
        if (a->codes[s] != code || code == 0)
            continue;
        if (Is_Joystick_Button_Code(code) && joystick != 0 && a->joysticks[s] != joystick)
            continue;
        // Written only on success; after false the caller's value is unchanged.
        if (slot)
            *slot = s;
        return true;
    }
    return false;
}

void CDirectInput::BeginRebind(int32_t id, int slot) {
    if (InputAction* a = FindAction(id)) {
        // Only notes the wish; the next press in KeyEvent completes it. An unknown id leaves an
        // earlier pending rebind in place.
        pending_rebind = a;
        pending_slot = slot;
    }
}

void CDirectInput::RestoreDefaultBinding(int32_t id) {
    InputAction* a = FindAction(id);
    InputAction* original = Find_Input_Action(defaults, id);
    if (!a || !original)
        return;
    a->CopyFrom(*original);
    // The restored codes are then taken from conflicting actions. Restoring JUMP takes HOME from
    // another on-foot action that was given it, while INTERFACE_HOME keeps it.
    for (int slot = 0; slot < 2; ++slot)
        if (a->codes[slot] != 0)
            Remove_Conflicting_Bindings(actions, *a, a->codes[slot], a->joysticks[slot], true);
}

void CDirectInput::ApplyBindingLists(const DArray<Binding_Code_Record*>& codes,
                                     const DArray<Binding_Sensitivity_Record*>& sensitivities,
                                     const DArray<Binding_Axis_Mode_Record*>& modes,
                                     const DArray<Binding_Axis_Range_Record*>& ranges) {
    Apply_Binding_Lists(actions, codes, sensitivities, modes, ranges);
}

void CDirectInput::LoadBindings(KeyValueFile& file) {
    binding_reader.Load_Line(file, actions);
}

bool CDirectInput::SaveBindings(KeyValueFile& file) const {
    return Save_Binding_Block(file, actions);
}

// ---- The action layer ----

void CDirectInput::KeyEvent(int32_t code, bool pressed, int32_t joystick) {
    // The press is used up by the rebind and triggers no action. Releases pass on as usual, so
    // letting go of the key that opened the rebind does not bind it.
    if (pending_rebind && pressed) {
        InputAction* a = pending_rebind;
        pending_rebind = nullptr;
        // The pending action itself counts among the conflicting ones (unless it is an
        // interface action), so a key it already holds in the other slot is not held twice.
        Remove_Conflicting_Bindings(actions, *a, code, joystick, false);
        a->SetBinding(code, joystick, pending_slot);
        return;
    }
    // Once an action is accepted, later ones on the same key get no message, but they still go
    // through ActionChanged so that their press counts stay right.
    bool accepted = false;
    for (int i = 0; i < actions.Count(); ++i) {
        InputAction* a = actions[i];
        if (a->analog || a->Matching_Slot(code, joystick) < 0)
            continue;
        if (ActionChanged(*a, pressed, accepted))
            accepted = true;
    }
}

bool CDirectInput::ActionChanged(InputAction& action, bool pressed, bool earlier_accepted) {
    if (pressed) {
        bool accepted = false;
        // RUN has both shift keys: the first press sends the message and raises the count to 1,
        // the second only makes it 2. Releasing one key gives 1 silently; releasing the other
        // gives 0 and sends the release.
        if (action.press_count == 0 && !earlier_accepted)
            accepted = Deliver_Digital(uint32_t(action.id));
        ++action.press_count;
        return accepted;
    }
    if (action.press_count <= 0) {
        // A release without a press.
        action.press_count = 0;
        return false;
    }
    --action.press_count;
    if (action.press_count == 0 && !earlier_accepted)
        return Deliver_Digital(uint32_t(action.id) | INPUT_RELEASE_BIT);
    return false;
}

void CDirectInput::AxisEvent(int32_t code, int32_t value, float factor, int32_t joystick) {
    for (int i = 0; i < actions.Count(); ++i) {
        InputAction* a = actions[i];
        if (!a->analog || code == 0 || (a->codes[0] != code && a->codes[1] != code))
            continue;
        // Mouse axes pass joystick 0 and are never centred.
        if (joystick > 0 && centre_request) {
            a->centre = value;
            // Makes the next RELATIVE output undo what receivers have taken so far. With value 40
            // and relative_sum 100, last_value is 140, so an unmoved stick next gives 40 - 140 =
            // -100; once accepted, the sum is 0.
            a->last_value = value + a->relative_sum;
            continue;
        }
        int32_t output = a->AxisValue(value);
        if (output == 0)
            continue;
        bool accepted = Deliver_Analog(a->id, Axis_Amount(output, a->sensitivity, factor));
        // Outputs that no receiver accepted stay out of the sum, because centring must undo only
        // what was taken.
        if (accepted && a->axis_mode == AXIS_RELATIVE)
            a->relative_sum += a->last_output;
    }
}

bool CDirectInput::Passes_Modal_Filter(const ExecuteObject* receiver) const {
    return !modal || receiver->Has_Flags(EXEC_MODAL_INPUT);
}

bool CDirectInput::Deliver_Digital(uint32_t value) {
    // The exclusive receiver bypasses both the list and the modal filter, and its refusal is not
    // passed on to others.
    if (exclusive)
        return Send(exclusive, INPUT_KIND_DIGITAL_ACTION, value, 1.0f);
    Walk_Scope scope(*this);
    // Refers to the index inside the scope, not a copy, so Remove_Receiver_At can correct it while
    // Send is running.
    int& i = scope.walk.index;
    // The count is read anew on each step, so a receiver added during the walk is still reached.
    for (i = 0; i < receivers.Count(); ++i) {
        ExecuteObject* r = receivers[i];
        if (Passes_Modal_Filter(r) && Send(r, INPUT_KIND_DIGITAL_ACTION, value, 1.0f))
            return true;
    }
    return false;
}

bool CDirectInput::Deliver_Analog(int32_t id, float amount) {
    if (exclusive)
        return Send(exclusive, INPUT_KIND_ANALOG_ACTION, uint32_t(id), amount);
    bool accepted = false;
    Walk_Scope scope(*this);
    int& i = scope.walk.index;
    // Unlike a digital action, an analogue amount goes on to later receivers after one has
    // accepted it; the result tells whether at least one did.
    for (i = 0; i < receivers.Count(); ++i) {
        ExecuteObject* r = receivers[i];
        if (Passes_Modal_Filter(r) && Send(r, INPUT_KIND_ANALOG_ACTION, uint32_t(id), amount))
            accepted = true;
    }
    return accepted;
}

bool CDirectInput::Send(ExecuteObject* receiver, uint32_t kind, uint32_t value, float amount) {
    // Packed here rather than in the kernel's buffer: a receiver may send messages of its own
    // while it handles this one.
    uint8_t payload[MESSAGE_HEADER_SIZE + 8];
    // The 32-bit value and the float take the eight bytes that the buffer has beyond the header.
    // If packing fails, the message counts as not accepted.
    const Message_Arg args[] = {Message_Arg(value), Message_Arg(amount)};
    if (Pack_Message_Into(payload, sizeof(payload), "df", args, 2) == 0)
        return false;
    Base_server* kernel = Kernel();
    if (kernel && receiver->Id() != 0)
        return kernel->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, kind, receiver->Id(),
                               payload);
    // An object without an id cannot be named to the router.
    return receiver->Message(MESSAGE_CHANNEL_INPUT, kind, receiver->Id(), payload);
}
