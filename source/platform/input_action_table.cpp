// The action table (see input_action_table.h).
#include "platform/input_action_table.h"

#include "platform/key_names.h"

namespace {

// Builds the live action list and a second list of untouched defaults from one constant table.
// Each row becomes an InputAction, gets its default bindings by key name and, for three analogue
// rows, its own sensitivity, range and mode; the finished action is then copied for the defaults
// list. Row order matters beyond display: the input manager walks the live list in this order for
// each key, and once a receiver accepts one action, later actions on the same key send no message.
struct Action_Row {
    int32_t id;
    const char* name;
    // Takes Input_Group values: 1 common, 2 car, 3 on foot, 4 interface. The group decides which
    // actions may hold the same key together: UP serves MOVE_FORWARD, CAR_FORWARD and INTERFACE_UP
    // because their groups differ.
    int32_t group;
    const char* key1; // default bindings by key name; null for none
    // Affects matching only for joystick button codes. InputAction::Slot_Matches ignores it for
    // axes and keys, so the 0 or 1 in the axis rows makes no difference there.
    int32_t joystick1;
    const char* key2;
    int32_t joystick2;
};

// Digital rows first (ids 1..100), then the analogue rows (ids 201..208), in delivery order.
constexpr Action_Row ACTION_ROWS[] = {
    {1, "MOVE_FORWARD", 3, "UP", 0, nullptr, 0},
    {2, "MOVE_BACK", 3, "DOWN", 0, nullptr, 0},
    {3, "TURN_LEFT", 3, nullptr, 0, nullptr, 0},
    {4, "TURN_RIGHT", 3, nullptr, 0, nullptr, 0},
    {5, "FIRE", 3, "F", 0, "MOUSE_BUTTON_1", 0},
    {8, "RUN", 3, "LSHIFT", 0, "RSHIFT", 0},
    {9, "STRAFE", 3, "RALT", 0, nullptr, 0},
    {10, "VIEW_UP", 3, "PGUP", 0, nullptr, 0},
    {11, "VIEW_DOWN", 3, "PGDN", 0, nullptr, 0},
    {17, "JUMP", 3, "HOME", 0, nullptr, 0},
    {20, "CROUCH", 3, "END", 0, nullptr, 0},
    {24, "USE", 3, "ENTER", 0, nullptr, 0},
    {25, "DROP", 3, "D", 0, nullptr, 0},
    {27, "NEXT_WEAPON", 3, "\\", 0, nullptr, 0},
    {28, "PREV_WEAPON", 3, "BACKSPACE", 0, nullptr, 0},
    {30, "INVENTORY_NEXT", 3, "LBRACKET", 0, nullptr, 0},
    {31, "INVENTORY_PREV", 3, "RBRACKET", 0, nullptr, 0},
    {35, "RELOAD", 3, "MOUSE_BUTTON_3", 0, nullptr, 0},
    {45, "STRAFE_LEFT", 3, "LEFT", 0, nullptr, 0},
    {46, "STRAFE_RIGHT", 3, "RIGHT", 0, nullptr, 0},
    {14, "WEAPON_0", 3, "0", 0, nullptr, 0},
    {15, "WEAPON_1", 3, "1", 0, nullptr, 0},
    {16, "WEAPON_2", 3, "2", 0, nullptr, 0},
    {26, "WEAPON_3", 3, "3", 0, nullptr, 0},
    {36, "WEAPON_4", 3, "4", 0, nullptr, 0},
    {37, "WEAPON_5", 3, "5", 0, nullptr, 0},
    {38, "WEAPON_6", 3, "6", 0, nullptr, 0},
    {39, "WEAPON_7", 3, "7", 0, nullptr, 0},
    {40, "WEAPON_8", 3, "8", 0, nullptr, 0},
    {41, "WEAPON_9", 3, "9", 0, nullptr, 0},
    {49, "NO_WEAPON", 3, "PLUS", 0, nullptr, 0},
    {51, "BINOCULARS", 3, "B", 0, nullptr, 0},
    {50, "INFRAVISION", 3, "V", 0, nullptr, 0},
    {73, "HAND_GRENADE", 3, "G", 0, nullptr, 0},
    {74, "HAND_FIRE_SECONDARY", 3, "MOUSE_BUTTON_2", 0, nullptr, 0},
    {89, "HAND_DROP_WEAPON", 3, "R", 0, nullptr, 0},
    {90, "HAND_USE_ITEM", 3, "U", 0, nullptr, 0},
    {91, "HAND_MEDIKIT", 3, "H", 0, nullptr, 0},
    {92, "HAND_ARMOR", 3, "A", 0, nullptr, 0},
    {94, "HAND_JUMP_LEFT", 3, nullptr, 0, nullptr, 0},
    {95, "HAND_JUMP_RIGHT", 3, nullptr, 0, nullptr, 0},
    {96, "HAND_JUMP_FORWARD", 3, nullptr, 0, nullptr, 0},
    {13, "QUIT_TO_CAR", 3, "Q", 0, nullptr, 0},
    {18, "FLY", 3, "J", 0, nullptr, 0},
    {19, "PULL", 3, "P", 0, nullptr, 0},
    {21, "KICK", 3, "K", 0, nullptr, 0},
    {44, "PUSH", 3, "NUMPAD0", 0, nullptr, 0},
    {22, "RUN_MODE", 3, "CAPSLOCK", 0, nullptr, 0},
    {52, "CAR_KICK_DOWN", 2, "LCONTROL", 0, "RCONTROL", 0},
    {53, "CAR_FORWARD", 2, "UP", 0, nullptr, 0},
    {54, "CAR_BACK", 2, "DOWN", 0, nullptr, 0},
    {55, "CAR_TURN_LEFT", 2, "LEFT", 0, nullptr, 0},
    {56, "CAR_TURN_RIGHT", 2, "RIGHT", 0, nullptr, 0},
    {57, "CAR_FAST_TURN", 2, "LSHIFT", 0, "RSHIFT", 0},
    {58, "CAR_HANDBRAKE", 2, "SPACE", 0, nullptr, 0},
    {59, "CAR_HORN", 2, "H", 0, nullptr, 0},
    {60, "CAR_OPEN_LEFT_FRONT", 2, "1", 0, nullptr, 0},
    {61, "CAR_OPEN_RIGHT_FRONT", 2, "2", 0, nullptr, 0},
    {62, "CAR_OPEN_LEFT_BACK", 2, "3", 0, nullptr, 0},
    {63, "CAR_OPEN_RIGHT_BACK", 2, "4", 0, nullptr, 0},
    {65, "CAR_OPEN_HOOD", 2, "5", 0, nullptr, 0},
    {64, "CAR_OPEN_TRUNK", 2, "6", 0, nullptr, 0},
    {48, "CONSOLE", 1, "~", 0, nullptr, 0},
    {66, "COMMON_MAIN_MENU", 1, "ESCAPE", 0, nullptr, 0},
    {67, "COMMON_STATISTICS", 1, "S", 0, nullptr, 0},
    {68, "COMMON_HELP", 1, "F1", 0, nullptr, 0},
    {69, "COMMON_SAVE", 1, "F5", 0, nullptr, 0},
    {70, "COMMON_LOAD", 1, "F6", 0, nullptr, 0},
    {71, "COMMON_QUICK_SAVE", 1, "F7", 0, nullptr, 0},
    {72, "COMMON_QUICK_LOAD", 1, "F8", 0, nullptr, 0},
    {93, "COMMON_SEND_MESSAGE", 1, "T", 0, nullptr, 0},
    {97, "COMMON_CAMERA_LEFT", 1, "NUMPAD4", 0, nullptr, 0},
    {98, "COMMON_CAMERA_RIGHT", 1, "NUMPAD6", 0, nullptr, 0},
    {99, "COMMON_CAMERA_CENTER", 1, "NUMPAD5", 0, nullptr, 0},
    {100, "COMMON_LAST_MAIN_SCREEN", 1, "L", 0, nullptr, 0},
    {6, "TOGGLE_MOUSE", 1, "M", 0, nullptr, 0},
    {7, "CENTER_JOYSTICK", 1, "E", 0, nullptr, 0},
    {12, "CAMERA", 3, "C", 0, nullptr, 0},
    {29, "OVERHEAD_MODE", 1, "F3", 0, nullptr, 0},
    {32, "MAP_ZOOM_OUT", 1, "NUMPAD-", 0, nullptr, 0},
    {33, "MAP_ZOOM_IN", 1, "NUMPAD+", 0, nullptr, 0},
    {34, "MAP_MODE", 1, "TAB", 0, nullptr, 0},
    {47, "WORLD_BARTER", 3, "W", 0, nullptr, 0},
    {88, "SNAPSHOT", 1, "SYSRQ", 0, nullptr, 0},
    {42, "INTERFACE_1", 4, "MOUSE_BUTTON_1", 0, nullptr, 0},
    {43, "INTERFACE_2", 4, "MOUSE_BUTTON_2", 0, nullptr, 0},
    {23, "QUIT_FROM_CAR", 2, "Q", 0, nullptr, 0},
    {75, "INTERFACE_ESC", 4, "ESCAPE", 0, nullptr, 0},
    {76, "INTERFACE_ENTER", 4, "ENTER", 0, nullptr, 0},
    {77, "INTERFACE_INSERT", 4, "INSERT", 0, nullptr, 0},
    {78, "INTERFACE_DELETE", 4, "DELETE", 0, nullptr, 0},
    {79, "INTERFACE_HOME", 4, "HOME", 0, nullptr, 0},
    {80, "INTERFACE_END", 4, "END", 0, nullptr, 0},
    {81, "INTERFACE_PAGE_UP", 4, "PGUP", 0, nullptr, 0},
    {82, "INTERFACE_PAGE_DOWN", 4, "PGDN", 0, nullptr, 0},
    {83, "INTERFACE_LEFT", 4, "LEFT", 0, nullptr, 0},
    {84, "INTERFACE_RIGHT", 4, "RIGHT", 0, nullptr, 0},
    {85, "INTERFACE_UP", 4, "UP", 0, nullptr, 0},
    {86, "INTERFACE_DOWN", 4, "DOWN", 0, nullptr, 0},
    {87, "INTERFACE_TAB", 4, "TAB", 0, nullptr, 0},
    {201, "ANALOG_TURN", 3, "MOUSE_AXIS_X", 0, "JOYSTICK_AXIS_X", 1},
    {202, "ANALOG_LOOK", 3, "MOUSE_AXIS_Y", 0, nullptr, 0},
    {203, "ANALOG_MOVE", 3, "JOYSTICK_AXIS_Y", 1, nullptr, 0},
    {207, "INTERFACE_X", 4, "MOUSE_AXIS_X", 0, nullptr, 0},
    {208, "INTERFACE_Y", 4, "MOUSE_AXIS_Y", 0, nullptr, 0},
    {204, "ANALOG_STEERING", 2, "JOYSTICK_AXIS_X", 0, nullptr, 0},
    {205, "ANALOG_BRAKE", 2, "JOYSTICK_AXIS_Y", 0, nullptr, 0},
    {206, "ANALOG_ACCELERATE", 2, "JOYSTICK_AXIS_Y", 0, nullptr, 0},
};
// Adding or removing a row without changing INPUT_ACTION_COUNT stops the build.
static_assert(sizeof(ACTION_ROWS) / sizeof(ACTION_ROWS[0]) == INPUT_ACTION_COUNT);

// What the analogue rows change from the defaults (sensitivity 1, range FULL, mode ABSOLUTE).
struct Analog_Detail {
    // Matched against Action_Row::id; an analogue row without an entry here keeps the InputAction
    // defaults.
    int32_t id;
    // A negative value turns the sign of the delivered amount. For accelerate, a first reading of
    // -300 with device factor 1 gives -300 x -1 x 0.001 = 0.3.
    float sensitivity;
    int32_t range;
    int32_t mode;
};
// Brake and accelerate read the same joystick axis, one taking positive values and the other
// negative ones. Their unequal ranges also keep Actions_Conflict from treating the shared axis as
// a clash, so binding one leaves the other in place.
constexpr Analog_Detail ANALOG_DETAILS[] = {
    {input_action::ANALOG_STEERING, 2.0f, AXIS_RANGE_FULL, AXIS_RELATIVE},
    {input_action::ANALOG_BRAKE, 1.0f, AXIS_RANGE_POSITIVE, AXIS_RELATIVE},
    {input_action::ANALOG_ACCELERATE, -1.0f, AXIS_RANGE_NEGATIVE, AXIS_RELATIVE},
};

// Slot -1 asks SetBinding for the next slot, so key1 lands in slot 0 and key2 in slot 1: FIRE gets
// F, then MOUSE_BUTTON_1, and a count of 2. A null key is skipped before SetBinding, which would
// otherwise advance the count for an empty binding.
void Bind_Default(InputAction& action, const char* key, int32_t joystick) {
    if (key)
        action.SetBinding(Key_Code_Of_Name(key), joystick, -1);
}

} // namespace

// Appends without clearing either list, so it expects to run once on empty lists; a second run
// would add every id again. The lists receive raw pointers to separate objects, two for each row.
void Build_Input_Actions(DArray<InputAction*>& actions, DArray<InputAction*>& defaults) {
    for (const Action_Row& row : ACTION_ROWS) {
        // Digital ids end at 100 and analogue ids start at 201, so the id alone decides the kind.
        // KeyEvent skips analogue actions and AxisEvent skips digital ones.
        bool analog = row.id > 200;
        auto* action = new InputAction(row.id, row.name, row.group, analog);
        Bind_Default(*action, row.key1, row.joystick1);
        Bind_Default(*action, row.key2, row.joystick2);
        for (const Analog_Detail& d : ANALOG_DETAILS)
            if (d.id == row.id) {
                action->sensitivity = d.sensitivity;
                action->axis_range = d.range;
                // Set after the binding, so the single binding is the one kept.
                action->SetAxisMode(d.mode);
            }
        // Keeps table order, which both the delivery of keys and the saved binding block follow.
        actions.Append(action);
        // Copied after bindings and details are in place, so the default holds the full starting
        // configuration. Later rebinding changes only the live action, and RestoreDefaultBinding
        // copies back from this one.
        auto* copy = new InputAction;
        copy->CopyFrom(*action);
        defaults.Append(copy);
    }
}

// Linear search that returns the first match, or null for an id that is not in the list. The same
// function serves the live and the default list.
InputAction* Find_Input_Action(const DArray<InputAction*>& actions, int32_t id) {
    for (InputAction* a : actions)
        if (a->id == id)
            return a;
    return nullptr;
}
