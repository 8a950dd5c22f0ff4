// CDirectInput: the game's one input manager. An execute object ("DirectInput", priority -10,
// exempt from the kernel's pause) that once per frame reads the keyboard and the mouse
// (buffered) and polls every joystick (sys/input_devices.h), maps each input code to the
// named actions bound to it (platform/input_action_table.h) and delivers them as immediate
// input messages through the kernel: digital actions (kind 3) once on the first press and once
// on the last release, analogue actions (kind 4) with an amount. Receivers are one exclusive
// receiver or else the subscribed receivers; under modal input only subscribers carrying
// EXEC_MODAL_INPUT get actions.
//
// Settings read (core/settings.h): HandMouse (mouse look at start), MouseExclusive,
// KeyboardExclusive, EnableJoysticks, MouseSensitivity, JoystickSensitivity, and the four
// binding lists of the settings file, applied once after the actions are built.
//
// With KeyboardExclusive on the keyboard's events do not reach the window, so every buffered
// key is also posted to the main window (kernel/shell.h Main_Window_Handle) as a window key
// message, with the modifier keys that the key's own element holds.
//
// Main thread only. Receivers run inside the delivery; they may subscribe, unsubscribe or die
// meanwhile: the walk reads the list afresh on every step, a receiver added meanwhile is
// reached in its turn and one removed meanwhile makes no other receiver miss the message.
#pragma once

#include "core/darray.h"
#include "kernel/execute_object.h"
#include "platform/input_action.h"
#include "platform/input_bindings.h"

#include <cstdint>

namespace sys {
class Input_Device;
}
class KeyValueFile;

inline constexpr char INPUT_MANAGER_NAME[] = "DirectInput";
constexpr int32_t INPUT_MANAGER_PRIORITY = -10;
// The screen position where the system pointer is held when the mouse is not exclusive.
constexpr int INPUT_CURSOR_HOLD_X = 100;
constexpr int INPUT_CURSOR_HOLD_Y = 100;
// Mouse button codes handled per element: buttons 1 to 4, wheel up, wheel down.
constexpr int INPUT_MOUSE_BUTTON_STATES = 6;

class CDirectInput : public ExecuteObject {
  public:
    // Registers with the current kernel, builds the actions, applies the settings' binding
    // lists, sets up the devices, subscribes itself (for TOGGLE_MOUSE and CENTER_JOYSTICK) and
    // becomes a destroy listener. When the device set-up fails, Devices_Ready() is false and
    // the object must be destroyed (Create_Input_Manager does that).
    CDirectInput();
    ~CDirectInput() override;

    void Execute(float frame_time) override;
    // TOGGLE_MOUSE flips mouse look (not while MouseExclusive is on); CENTER_JOYSTICK asks
    // the next joystick poll to centre the joystick axes. Never accepts.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // Drops a dying receiver (and the exclusive receiver when it is the one).
    void OnObjectDestroyed(ExecuteObject* dying) override;

    bool Devices_Ready() const { return devices_ready; }

    // Receivers.
    // Sets EXEC_WATCHED on the object and appends it; the receiver count, or the existing
    // index when it already was a receiver.
    int Subscribe(ExecuteObject* object);
    void Unsubscribe(ExecuteObject* object);
    bool IsReceiver(const ExecuteObject* object) const;
    // Releases every action, then routes all actions to this object only.
    void SetExclusiveReceiver(ExecuteObject* object);
    void ClearExclusiveReceiver(const ExecuteObject* object);
    bool IsExclusiveReceiver(const ExecuteObject* object) const;
    // Releases every action and turns modal input on / turns it off.
    void BeginModalInput(ExecuteObject* object);
    void EndModalInput();
    bool Modal() const { return modal; }
    // Runs each held action's release (each delivers its release once), then empties the
    // keyboard's and the mouse's buffers.
    void ReleaseAllActions();

    // Actions and bindings.
    InputAction* FindAction(int32_t id) const;
    // The key names of the action's two slots; null for an empty slot, a code without a name
    // or an unknown id.
    void GetActionKeyNames(int32_t id, const char** name0, const char** name1) const;
    // The action exists, its analogue flag equals analog and a slot holds the code (for a
    // joystick button code with a non-zero joystick, that joystick's); slot gets the slot.
    bool IsBoundTo(int32_t id, int32_t code, int32_t joystick, bool analog,
                   int* slot = nullptr) const;
    // The next pressed code (key, button, wheel) is bound to the action in this slot (0, 1,
    // or -1 for the next one); nothing for an unknown id.
    void BeginRebind(int32_t id, int slot);
    bool IsRebindDone() const { return pending_rebind == nullptr; }
    // The action takes its default configuration; its codes are then taken from every other
    // action that conflicts with it.
    void RestoreDefaultBinding(int32_t id);
    void ApplyBindingLists(const DArray<Binding_Code_Record*>& codes,
                           const DArray<Binding_Sensitivity_Record*>& sensitivities,
                           const DArray<Binding_Axis_Mode_Record*>& modes,
                           const DArray<Binding_Axis_Range_Record*>& ranges);
    // One line of a key profile (header "KEYS"), see platform/input_bindings.h.
    void LoadBindings(KeyValueFile& file);
    // The binding block, to a file open for writing; false when a write failed.
    bool SaveBindings(KeyValueFile& file) const;

    // The action layer, called by the poll: a digital code change, an axis value.
    void KeyEvent(int32_t code, bool pressed, int32_t joystick);
    void AxisEvent(int32_t code, int32_t value, float factor, int32_t joystick);

    const DArray<InputAction*>& Actions() const { return actions; }
    bool Mouse_Look() const { return mouse_look; }
    bool Foreground() const { return foreground; }
    bool Acquired() const { return acquired; }
    int Joystick_Count() const { return joysticks.Count(); }
    bool Centre_Requested() const { return centre_request; }

  private:
    void BuildActions();
    bool InitDevices();
    void UpdateAcquisition();
    void ReadKeyboard();
    void ReadMouse();
    void ReadJoysticks();
    // Press or release of one action; true when a receiver accepted it.
    bool ActionChanged(InputAction& action, bool pressed, bool earlier_accepted);
    bool Deliver_Digital(uint32_t value);
    bool Deliver_Analog(int32_t id, float amount);
    bool Send(ExecuteObject* receiver, uint32_t kind, uint32_t value, float amount);
    bool Passes_Modal_Filter(const ExecuteObject* receiver) const;
    void Remove_Receiver_At(int index);

    // A walk over the receivers in progress (innermost first); removals keep them in step.
    struct Receiver_Walk {
        int index;
        Receiver_Walk* outer;
    };
    struct Walk_Scope {
        CDirectInput& owner;
        Receiver_Walk walk;
        explicit Walk_Scope(CDirectInput& o) : owner(o), walk{0, o.walks} { o.walks = &walk; }
        ~Walk_Scope() { owner.walks = walk.outer; }
    };

    DArray<InputAction*> actions{DARRAY_DEFAULT_FLAGS};
    DArray<InputAction*> defaults{DARRAY_DEFAULT_FLAGS};
    bool system_started = false;
    sys::Input_Device* keyboard = nullptr;
    sys::Input_Device* mouse = nullptr;
    bool foreground = false;
    bool acquired = false;
    uint8_t mouse_buttons[INPUT_MOUSE_BUTTON_STATES] = {};
    bool mouse_look = false;
    // Joystick devices in enumeration order (the joystick number is the index + 1).
    struct Joystick_Slot {
        sys::Input_Device* device;
    };
    DArray<Joystick_Slot> joysticks{10};
    uint8_t* joystick_buttons = nullptr; // 32 bytes per joystick (Memory_New)
    bool centre_request = false;
    InputAction* pending_rebind = nullptr;
    int pending_slot = -1;
    DArray<ExecuteObject*> receivers{10};
    ExecuteObject* exclusive = nullptr;
    bool modal = false;
    Receiver_Walk* walks = nullptr;
    Key_Binding_Reader binding_reader;
    bool devices_ready = false;
};

// The process-wide input manager, or null.
CDirectInput* Input_Manager();
// Builds the input manager and makes it the process-wide one; when its devices cannot be set
// up it is destroyed at once and null is returned (the pointer stays null).
CDirectInput* Create_Input_Manager();
// Installs the game object's "DirectInput" creation step (ENTITY_STEP_DIRECT_INPUT of
// kernel/game_application.h), which calls Create_Input_Manager.
void Install_Input_Manager_Step();
