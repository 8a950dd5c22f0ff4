// Input actions: bindings, axis computation, conflicts, the action table and the key names.
// Kernel-free.
#include "platform/input_action.h"
#include "platform/input_action_table.h"
#include "platform/key_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Snapshot of both binding slots and the count, so one EXPECT_EQ compares the whole binding state.
// It stays a plain aggregate because the tables build it from brace lists: {30, 0, 31, 0, 2} is
// code 30 on joystick 0 in slot 0, code 31 on joystick 0 in slot 1, count 2. Reordering the fields
// would silently change the meaning of every row.
struct Slots {
    int32_t code0, joystick0, code1, joystick1, count;
    bool operator==(const Slots& o) const {
        return code0 == o.code0 && joystick0 == o.joystick0 && code1 == o.code1 &&
               joystick1 == o.joystick1 && count == o.count;
    }
};
// gtest finds this through argument-dependent lookup, so it must stay in the namespace of Slots. A
// failed comparison then prints {30/0, 31/0, count 2} instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Slots& s) {
    return os << "{" << s.code0 << "/" << s.joystick0 << ", " << s.code1 << "/" << s.joystick1
              << ", count " << s.count << "}";
}
// Reads both slots whatever binding_count says, so a code left behind in a slot that the count
// does not cover still shows up in a comparison.
Slots Slots_Of(const InputAction& a) {
    return {a.codes[0], a.joysticks[0], a.codes[1], a.joysticks[1], a.binding_count};
}

constexpr int32_t JB1 = INPUT_CODE_JOYSTICK_BUTTON_1;

TEST(Input_Action, Set_Binding_Fills_Slots) {
    // The steps of a case run on one action, so each expected state builds on the steps before it
    // and rows cannot be reordered or dropped alone.
    struct Step {
        int32_t code, joystick;
        int slot;
        Slots after;
    };
    // The count also tells which slot comes next: 1 means slot 1, while 0 or 2 means slot 0.
    // Writing slot 0 sets the count to 1 and writing slot 1 sets it to 2. That is why the third
    // binding of the first case leaves {32, 0, 31, 0, 1}: two codes are held although the count is
    // 1, and the fourth binding goes to slot 1.
    struct Case {
        const char* what;
        bool analog_relative;
        std::vector<Step> steps;
    } cases[] = {
        {"next slot fills 0 then 1, a third replaces 0",
         false,
         {{30, 0, -1, {30, 0, 0, 0, 1}},
          {31, 0, -1, {30, 0, 31, 0, 2}},
          {32, 0, -1, {32, 0, 31, 0, 1}},
          {33, 0, -1, {32, 0, 33, 0, 2}}}},
        {"slot 1 makes the count 2 whatever slot 0 holds",
         false,
         {{30, 0, 1, {0, 0, 30, 0, 2}}, {31, 0, -1, {31, 0, 30, 0, 1}}}},
        {"slot 0 makes the count 1 and keeps slot 1",
         false,
         {{30, 0, -1, {30, 0, 0, 0, 1}},
          {31, 0, 1, {30, 0, 31, 0, 2}},
          {32, 0, 0, {32, 0, 31, 0, 1}}}},
        {"a slot number outside 0..1 means the next slot",
         false,
         {{30, 0, 7, {30, 0, 0, 0, 1}},
          {31, 0, -9, {30, 0, 31, 0, 2}},
          {32, 0, 2, {32, 0, 31, 0, 1}}}},
        {"a relative analogue action keeps one binding",
         true,
         {{4300, 1, -1, {4300, 1, 0, 0, 1}}, {4301, 2, 1, {4301, 2, 0, 0, 1}}}},
    };
    for (const Case& c : cases) {
        InputAction a(1, "A", INPUT_GROUP_ON_FOOT, c.analog_relative);
        // The mode has to be set before the steps run, because the analogue flag alone still
        // allows two bindings. Only with relative mode on does the request for slot 1 with code
        // 4301 land in slot 0 and replace 4300.
        if (c.analog_relative)
            a.SetAxisMode(AXIS_RELATIVE);
        for (const Step& s : c.steps) {
            a.SetBinding(s.code, s.joystick, s.slot);
            EXPECT_EQ(Slots_Of(a), s.after) << c.what << ", binding " << s.code;
        }
    }
}

TEST(Input_Action, Remove_Binding_And_Matching) {
    // Removal looks at both slots in one call and closes the gap: a surviving slot 1 moves to slot
    // 0, and the freed slot goes back to code 0 and joystick 0. With code 30 in both slots the
    // count falls from 2 to 0.
    struct Case {
        const char* what;
        Slots before;
        // Joystick 0 acts as a wildcard for joystick buttons. For keys the number plays no part,
        // so removing code 30 with joystick 3 still clears a key bound with joystick 0.
        int32_t code, joystick;
        Slots after;
    } cases[] = {
        {"slot 0 goes, slot 1 moves down", {30, 0, 31, 0, 2}, 30, 0, {31, 0, 0, 0, 1}},
        {"slot 1 goes", {30, 0, 31, 0, 2}, 31, 0, {30, 0, 0, 0, 1}},
        {"both slots hold the code", {30, 0, 30, 0, 2}, 30, 0, {0, 0, 0, 0, 0}},
        {"no match changes nothing", {30, 0, 31, 0, 2}, 32, 0, {30, 0, 31, 0, 2}},
        {"a joystick button of another joystick stays",
         {JB1, 1, JB1, 2, 2},
         JB1,
         2,
         {JB1, 1, 0, 0, 1}},
        {"joystick 0 matches a button of any joystick",
         {JB1, 1, JB1, 2, 2},
         JB1,
         0,
         {0, 0, 0, 0, 0}},
        {"the joystick number of a key is not compared", {30, 0, 0, 0, 1}, 30, 3, {0, 0, 0, 0, 0}},
        {"code 0 never matches an empty slot", {0, 0, 0, 0, 0}, 0, 0, {0, 0, 0, 0, 0}},
        {"the count never drops below 0", {0, 0, 30, 0, 0}, 30, 0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        InputAction a(1, "A", INPUT_GROUP_ON_FOOT, false);
        // The fields are written directly because some starting states, such as code 30 in slot 1
        // with a count of 0, do not fit what SetBinding leaves behind.
        a.codes[0] = c.before.code0;
        a.joysticks[0] = c.before.joystick0;
        a.codes[1] = c.before.code1;
        a.joysticks[1] = c.before.joystick1;
        a.binding_count = c.before.count;
        a.RemoveBinding(c.code, c.joystick);
        EXPECT_EQ(Slots_Of(a), c.after) << c.what;
    }
}

// Switching to relative mode must reduce two bindings to one, and the count decides which is the
// newest: 2 means slot 1, 1 means slot 0. The survivor always ends up in slot 0 with its joystick
// number, here 4300 on joystick 1.
TEST(Input_Action, Relative_Mode_Keeps_The_Most_Recent_Binding) {
    InputAction a(201, "X", INPUT_GROUP_ON_FOOT, true);
    a.SetBinding(4297, 0, -1);
    a.SetBinding(4300, 1, -1);
    a.SetAxisMode(AXIS_ABSOLUTE);
    EXPECT_EQ(Slots_Of(a), (Slots{4297, 0, 4300, 1, 2}));
    a.SetAxisMode(AXIS_RELATIVE);
    EXPECT_EQ(Slots_Of(a), (Slots{4300, 1, 0, 0, 1}));
    // After a third binding replaced slot 0, slot 0 is the most recent one.
    InputAction b(202, "Y", INPUT_GROUP_ON_FOOT, true);
    // These three calls fill slot 0, then slot 1, then slot 0 again, leaving 4299 and 4298 with a
    // count of 1. Keeping slot 1 merely because it is occupied would bring back the older 4298.
    b.SetBinding(4297, 0, -1);
    b.SetBinding(4298, 0, -1);
    b.SetBinding(4299, 0, -1);
    b.SetAxisMode(AXIS_RELATIVE);
    EXPECT_EQ(Slots_Of(b), (Slots{4299, 0, 0, 0, 1}));
    // Without bindings there is nothing to keep.
    InputAction c(203, "Z", INPUT_GROUP_ON_FOOT, true);
    c.codes[1] = 4301; // left behind by a slot-0 binding after a slot-1 binding
    // With a count of 0 the leftover code in slot 1 is cleared, not promoted to slot 0.
    c.SetAxisMode(AXIS_RELATIVE);
    EXPECT_EQ(Slots_Of(c), (Slots{0, 0, 0, 0, 0}));
}

TEST(Input_Action, Axis_Values_By_Mode_And_Range) {
    // Absolute mode gives value minus centre: 100 - 20 = 80. Relative mode gives value minus the
    // previous value: -50 - 150 = -200. Cumulative mode adds each offset from the centre to a
    // running sum: 10, then 20, then 20 - 10 = 10. The range is applied first, turning values on
    // the wrong side into 0, so in the positive relative case -100 counts as 0 and yields 0 - 200
    // = -200.
    struct Case {
        const char* what;
        int32_t mode, range, centre;
        // Outputs pair with values by index. All values of a case go through the same action,
        // because relative and cumulative results depend on what came before.
        std::vector<int32_t> values, outputs;
    } cases[] = {
        {"absolute measures from the centre",
         AXIS_ABSOLUTE,
         AXIS_RANGE_FULL,
         20,
         {100, -100, 20},
         {80, -120, 0}},
        {"relative gives the change",
         AXIS_RELATIVE,
         AXIS_RANGE_FULL,
         0,
         {100, 150, 150, -50},
         {100, 50, 0, -200}},
        {"cumulative sums the offsets",
         AXIS_CUMULATIVE,
         AXIS_RANGE_FULL,
         10,
         {20, 20, 0},
         {10, 20, 10}},
        {"positive range ignores negative values",
         AXIS_RELATIVE,
         AXIS_RANGE_POSITIVE,
         0,
         {-300, 200, -100},
         {0, 200, -200}},
        {"negative range ignores positive values",
         AXIS_ABSOLUTE,
         AXIS_RANGE_NEGATIVE,
         0,
         {300, -200},
         {0, -200}},
    };
    for (const Case& c : cases) {
        InputAction a(205, "A", INPUT_GROUP_CAR, true);
        a.axis_mode = c.mode;
        a.axis_range = c.range;
        a.centre = c.centre;
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(a.AxisValue(c.values[i]), c.outputs[i]) << c.what << ", value " << i;
            // AxisValue also stores its result in the action, so the last output can be read later
            // without feeding in a new value.
            EXPECT_EQ(a.last_output, c.outputs[i]);
        }
    }
    // The amount is value x second argument x third argument / 1000: 250 x -1 x 2 / 1000 = -0.5,
    // and 10 x 1 x 2 / 1000 = 0.02.
    EXPECT_FLOAT_EQ(Axis_Amount(250, -1.0f, 2.0f), -0.5f);
    EXPECT_FLOAT_EQ(Axis_Amount(10, 1.0f, 2.0f), 0.02f);
}

TEST(Input_Action, Conflict_Rule) {
    // Two actions conflict only if their groups overlap and their ranges are equal. Group 1
    // overlaps itself, 2 and 3; groups 2 and 3 do not overlap each other; group 4 overlaps neither
    // itself nor group 1. The range condition is what lets ANALOG_BRAKE and ANALOG_ACCELERATE
    // share axis code 4301, one taking the positive side and the other the negative.
    struct Case {
        int32_t group_a, range_a, group_b, range_b;
        bool conflict;
    } cases[] = {
        {3, 1, 3, 1, true},  {3, 1, 1, 1, true},  {1, 1, 2, 1, true},  {1, 1, 1, 1, true},
        {3, 1, 2, 1, false}, {2, 1, 3, 1, false}, {4, 1, 4, 1, false}, {4, 1, 1, 1, false},
        {1, 1, 4, 1, false}, {3, 1, 3, 2, false}, {2, 2, 2, 3, false}, {2, 3, 2, 3, true},
    };
    for (const Case& c : cases) {
        InputAction a(1, "A", c.group_a, false), b(2, "B", c.group_b, false);
        a.axis_range = c.range_a;
        b.axis_range = c.range_b;
        EXPECT_EQ(Actions_Conflict(a, b), c.conflict)
            << "groups " << c.group_a << "/" << c.group_b << " ranges " << c.range_a << "/"
            << c.range_b;
    }
}

// Name, id, group, axis settings and bindings are copied, while the running state of the target is
// reset to 0. Neither the source's press count of 3 nor the target's own 2 may survive.
TEST(Input_Action, Copy_From_Takes_The_Configuration_Only) {
    InputAction a(206, "ANALOG_ACCELERATE", INPUT_GROUP_CAR, true);
    a.sensitivity = -1.0f;
    a.axis_range = AXIS_RANGE_NEGATIVE;
    a.SetBinding(4301, 0, -1);
    a.SetAxisMode(AXIS_RELATIVE);
    a.press_count = 3;
    a.last_value = 7;
    InputAction b;
    b.press_count = 2;
    // The target starts with non-zero running state so that a field CopyFrom merely skipped would
    // be noticed.
    b.accumulator = b.centre = b.relative_sum = b.last_output = b.last_value = 9;
    b.CopyFrom(a);
    EXPECT_EQ(b.id, 206);
    EXPECT_STREQ(b.name.Text(), "ANALOG_ACCELERATE");
    EXPECT_EQ(b.sensitivity, -1.0f);
    EXPECT_EQ(b.group, INPUT_GROUP_CAR);
    EXPECT_EQ(b.axis_range, AXIS_RANGE_NEGATIVE);
    EXPECT_EQ(b.axis_mode, AXIS_RELATIVE);
    EXPECT_EQ(b.analog, 1);
    EXPECT_EQ(Slots_Of(b), (Slots{4301, 0, 0, 0, 1}));
    // The leftovers planted above are all positive and cannot cancel out, so one sum is enough to
    // catch any of them.
    EXPECT_EQ(b.press_count + b.last_value + b.accumulator + b.centre + b.relative_sum +
                  b.last_output,
              0);
}

// ---- Key names ----

TEST(Key_Names, Table_Counts_And_Lookups) {
    const Key_Name* table = Key_Name_Table();
    int keyboard = 0;
    std::set<int32_t> codes;
    std::set<std::string> names;
    for (int i = 0; i < KEY_NAME_COUNT; ++i) {
        // 221 is the highest keyboard code; mouse and joystick entries lie far above it, from 4096
        // on.
        if (table[i].code <= 221)
            ++keyboard;
        codes.insert(table[i].code);
        names.insert(table[i].name);
        EXPECT_EQ(Key_Code_Of_Name(table[i].name), table[i].code) << table[i].name;
        EXPECT_STREQ(Key_Name_Of_Code(table[i].code), table[i].name);
    }
    EXPECT_EQ(keyboard, 120);
    // As many distinct codes and names as table rows means there are no duplicates, which is what
    // makes the two lookups exact inverses. With a duplicate, one lookup could return a different
    // row.
    EXPECT_EQ(codes.size(), size_t(KEY_NAME_COUNT));
    EXPECT_EQ(names.size(), size_t(KEY_NAME_COUNT));
    struct Case {
        int32_t code;
        const char* name;
    } cases[] = {{1, "ESCAPE"},
                 {13, "PLUS"},
                 {41, "~"},
                 {43, "\\"},
                 {51, ","},
                 {156, "NUMPADENTER"},
                 {221, "APPS"},
                 {4100, "MOUSE_BUTTON_Z_PLUS"},
                 {4197, "JOYSTICK_BUTTON_1"},
                 {4228, "JOYSTICK_BUTTON_32"},
                 {4299, "MOUSE_AXIS_Z"},
                 {4305, "JOYSTICK_AXIS_RZ"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(Key_Name_Of_Code(c.code), c.name);
        EXPECT_EQ(Key_Code_Of_Name(c.name), c.code);
    }
    // Codes without a name, and names in another case, are not in the table.
    for (int32_t code : {0, 84, 222, 4102, 4196, 4229, 4306})
        EXPECT_EQ(Key_Name_Of_Code(code), nullptr) << code;
    for (const char* name : {"escape", "Up", "", "JOYSTICK_BUTTON_33", "JOYSTICK_BUTTON_0"})
        EXPECT_EQ(Key_Code_Of_Name(name), 0) << name;
    // A null name gives 0, the same answer as an unknown name. The action table test relies on
    // this when it looks up the null keys of unbound slots.
    EXPECT_EQ(Key_Code_Of_Name(nullptr), 0);
}

// ---- The action table ----

class Action_Table_Test : public testing::Test {
  protected:
    void SetUp() override { Build_Input_Actions(actions, defaults); }
    // Orders count from 1, array indexes from 0. The order is not the id: order 6 holds the action
    // with id 8.
    const InputAction& At(int order) const { return *actions[order - 1]; }
    // Collects the non-analogue actions that hold the code in either slot, in table order. Passing
    // joystick 0 makes a joystick button match whichever joystick it is bound to.
    std::vector<std::string> Names_Of(int32_t code) const {
        std::vector<std::string> out;
        for (const InputAction* a : actions)
            if (!a->analog && a->Matching_Slot(code, 0) >= 0)
                out.push_back(a->name.Text());
        return out;
    }
    DArray<InputAction*> actions;
    DArray<InputAction*> defaults;
};

TEST_F(Action_Table_Test, Rows_In_Order_With_Their_Defaults) {
    ASSERT_EQ(actions.Count(), INPUT_ACTION_COUNT);
    ASSERT_EQ(defaults.Count(), INPUT_ACTION_COUNT);
    struct Row {
        int order;
        int32_t id;
        const char* name;
        int32_t group;
        const char* key0;
        const char* key1;
    } rows[] = {
        {1, 1, "MOVE_FORWARD", 3, "UP", nullptr},
        {3, 3, "TURN_LEFT", 3, nullptr, nullptr},
        {5, 5, "FIRE", 3, "F", "MOUSE_BUTTON_1"},
        {6, 8, "RUN", 3, "LSHIFT", "RSHIFT"},
        {14, 27, "NEXT_WEAPON", 3, "\\", nullptr},
        {21, 14, "WEAPON_0", 3, "0", nullptr},
        {42, 96, "HAND_JUMP_FORWARD", 3, nullptr, nullptr},
        {48, 22, "RUN_MODE", 3, "CAPSLOCK", nullptr},
        {49, 52, "CAR_KICK_DOWN", 2, "LCONTROL", "RCONTROL"},
        {62, 64, "CAR_OPEN_TRUNK", 2, "6", nullptr},
        {63, 48, "CONSOLE", 1, "~", nullptr},
        {76, 6, "TOGGLE_MOUSE", 1, "M", nullptr},
        {77, 7, "CENTER_JOYSTICK", 1, "E", nullptr},
        {84, 88, "SNAPSHOT", 1, "SYSRQ", nullptr},
        {87, 23, "QUIT_FROM_CAR", 2, "Q", nullptr},
        {100, 87, "INTERFACE_TAB", 4, "TAB", nullptr},
        {101, 201, "ANALOG_TURN", 3, "MOUSE_AXIS_X", "JOYSTICK_AXIS_X"},
        {105, 208, "INTERFACE_Y", 4, "MOUSE_AXIS_Y", nullptr},
        {108, 206, "ANALOG_ACCELERATE", 2, "JOYSTICK_AXIS_Y", nullptr},
    };
    for (const Row& r : rows) {
        const InputAction& a = At(r.order);
        EXPECT_EQ(a.id, r.id) << r.name;
        EXPECT_STREQ(a.name.Text(), r.name);
        EXPECT_EQ(a.group, r.group) << r.name;
        EXPECT_EQ(a.codes[0], Key_Code_Of_Name(r.key0)) << r.name;
        EXPECT_EQ(a.codes[1], Key_Code_Of_Name(r.key1)) << r.name;
        // Holds because a default never fills slot 1 alone, which would make the count 2 with a
        // single key.
        EXPECT_EQ(a.binding_count, (r.key0 ? 1 : 0) + (r.key1 ? 1 : 0)) << r.name;
    }
    // Every default binding names a real key (a typo would leave the slot at code 0).
    std::set<int32_t> ids;
    int unbound = 0;
    for (const InputAction* a : actions) {
        ids.insert(a->id);
        // Ids above 200 are reserved for analogue actions, so the id of a new action must be on
        // the side of 200 that fits its kind.
        EXPECT_EQ(a->analog, a->id > 200 ? 1 : 0) << a->name.Text();
        EXPECT_EQ(a->press_count, 0);
        // Stops at the count because unused slots rightly hold code 0.
        for (int s = 0; s < a->binding_count; ++s)
            EXPECT_NE(a->codes[s], 0) << a->name.Text();
        if (a->binding_count == 0)
            ++unbound;
    }
    EXPECT_EQ(ids.size(), size_t(INPUT_ACTION_COUNT));
    EXPECT_EQ(unbound, 5);
    EXPECT_EQ(Find_Input_Action(actions, 999), nullptr);
    EXPECT_EQ(Find_Input_Action(actions, input_action::JUMP)->codes[0], 199);
}

TEST_F(Action_Table_Test, Analogue_Rows) {
    // The relative rows hold a single binding, as that mode demands; only an absolute row such as
    // ANALOG_TURN can pair mouse axis 4297 with joystick axis 4300.
    struct Row {
        int32_t id;
        float sensitivity;
        int32_t range, mode;
        Slots slots;
    } rows[] = {
        {input_action::ANALOG_TURN, 1.0f, AXIS_RANGE_FULL, AXIS_ABSOLUTE, {4297, 0, 4300, 1, 2}},
        {input_action::ANALOG_LOOK, 1.0f, AXIS_RANGE_FULL, AXIS_ABSOLUTE, {4298, 0, 0, 0, 1}},
        {input_action::ANALOG_MOVE, 1.0f, AXIS_RANGE_FULL, AXIS_ABSOLUTE, {4301, 1, 0, 0, 1}},
        {input_action::INTERFACE_X, 1.0f, AXIS_RANGE_FULL, AXIS_ABSOLUTE, {4297, 0, 0, 0, 1}},
        {input_action::ANALOG_STEERING, 2.0f, AXIS_RANGE_FULL, AXIS_RELATIVE, {4300, 0, 0, 0, 1}},
        {input_action::ANALOG_BRAKE, 1.0f, AXIS_RANGE_POSITIVE, AXIS_RELATIVE, {4301, 0, 0, 0, 1}},
        {input_action::ANALOG_ACCELERATE,
         -1.0f,
         AXIS_RANGE_NEGATIVE,
         AXIS_RELATIVE,
         {4301, 0, 0, 0, 1}},
    };
    for (const Row& r : rows) {
        const InputAction* a = Find_Input_Action(actions, r.id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->sensitivity, r.sensitivity) << a->name.Text();
        EXPECT_EQ(a->axis_range, r.range) << a->name.Text();
        EXPECT_EQ(a->axis_mode, r.mode) << a->name.Text();
        EXPECT_EQ(Slots_Of(*a), r.slots) << a->name.Text();
        // The default copy matches.
        const InputAction* d = Find_Input_Action(defaults, r.id);
        EXPECT_EQ(Slots_Of(*d), r.slots);
        EXPECT_EQ(d->axis_mode, r.mode);
        // Live actions and defaults must be separate objects, or rebinding an action would
        // overwrite the default it could be restored from.
        EXPECT_NE(d, a);
    }
}

TEST_F(Action_Table_Test, Shared_Codes_Drive_Actions_In_Table_Order) {
    using V = std::vector<std::string>;
    // The expected names are in table order, so moving rows in the table can break these lines
    // even if no binding changes.
    EXPECT_EQ(Names_Of(200), (V{"MOVE_FORWARD", "CAR_FORWARD", "INTERFACE_UP"}));
    EXPECT_EQ(Names_Of(16), (V{"QUIT_TO_CAR", "QUIT_FROM_CAR"}));
    EXPECT_EQ(Names_Of(4096), (V{"FIRE", "INTERFACE_1"}));
    EXPECT_EQ(Names_Of(1), (V{"COMMON_MAIN_MENU", "INTERFACE_ESC"}));
    EXPECT_TRUE(Names_Of(84).empty());
    // No two default bindings conflict: one code drives at most one action per context.
    for (int i = 0; i < actions.Count(); ++i)
        for (int j = i + 1; j < actions.Count(); ++j)
            for (int s = 0; s < 2; ++s) {
                // Both slots of the earlier action are checked against both slots of the later
                // one, so visiting each pair once is enough. Code 0 marks an empty slot and is
                // skipped.
                int32_t code = actions[i]->codes[s];
                if (code && Actions_Conflict(*actions[i], *actions[j])) {
                    // A negative result means no slot matches. Joystick 0 makes this strict for
                    // buttons: the same button on two different joysticks would count as shared.
                    EXPECT_LT(actions[j]->Matching_Slot(code, 0), 0)
                        << actions[i]->name.Text() << " / " << actions[j]->name.Text();
                }
            }
}

} // namespace
