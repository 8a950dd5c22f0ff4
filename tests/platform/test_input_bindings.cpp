// The key-binding block: reading records, applying them, writing the block. Kernel-free.
#include "core/keyvalue_file.h"
#include "platform/input_action_table.h"
#include "platform/input_bindings.h"
#include "platform/key_names.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that key bindings survive the trip between an action table and the text block that stores
// them. A test starts from freshly built default tables, changes bindings directly or through
// block lines, then inspects the actions' slots or the saved text. Loading goes line by line: the
// file is opened under its KEYS header, and each line goes to a Key_Binding_Reader, which gathers
// records and applies them when EndKeys arrives. The reader keeps state between lines, so the
// lines of one block must go to the same reader in file order.
class Bindings_Test : public testing::Test {
  protected:
    // GoogleTest constructs a new fixture for each test, so bindings changed by one test do not
    // carry over into the next.
    void SetUp() override { Build_Input_Actions(actions, defaults); }

    // The lookup result is dereferenced unchecked, so the id must be one that the table holds.
    InputAction& Action(int32_t id) { return *Find_Input_Action(actions, id); }

    // Writes "KEYS" and body to a profile and hands every line to the reader.
    void Read_Profile(const std::string& body, DArray<InputAction*>& into) {
        // The header is added here, so a caller passing a whole saved block must first cut its own
        // "KEYS\n", which is what substr(5) does in the tests below.
        root.Write_File("profile.kbd", "KEYS\n" + body);
        KeyValueFile file;
        // A failed ASSERT returns from this helper only; the calling test carries on with a table
        // that was never loaded.
        ASSERT_TRUE(file.Open("profile.kbd", "KEYS"));
        while (file.Next_Line())
            reader.Load_Line(file, into);
        EXPECT_TRUE(file.Error_Text().Is_Empty());
    }
    void Read_Profile(const std::string& body) { Read_Profile(body, actions); }

    // The returned string is the whole file, header included, so two saves can be compared byte
    // for byte. The checks inside are EXPECTs because the fatal ASSERT macros need a function that
    // returns void.
    std::string Save_Profile(const DArray<InputAction*>& from, const char* name = "saved.kbd") {
        KeyValueFile file;
        EXPECT_TRUE(file.Open(name, "KEYS", true));
        EXPECT_TRUE(Save_Binding_Block(file, from));
        // Closing comes before reading back, so that the complete block is in the file by then.
        file.Close();
        return root.Read_File(name);
    }

    test::Temp_Data_Root root;
    DArray<InputAction*> actions;
    DArray<InputAction*> defaults;
    Key_Binding_Reader reader;
};

int32_t Code(const char* name) {
    return Key_Code_Of_Name(name);
}

TEST_F(Bindings_Test, Defaults_Round_Trip_To_The_Same_Bytes) {
    std::string first = Save_Profile(actions, "first.kbd");
    // A table with every binding gone and the analogue settings changed reads back to the
    // defaults.
    DArray<InputAction*> other, other_defaults;
    Build_Input_Actions(other, other_defaults);
    for (InputAction* a : other) {
        a->codes[0] = a->codes[1] = a->joysticks[0] = a->joysticks[1] = 0;
        a->binding_count = 0;
        // Only analogue actions have these settings written to the block. Changed on a digital
        // action, they could not come back from the file and the comparison below would fail.
        if (a->analog) {
            a->sensitivity = 5.0f;
            a->axis_mode = AXIS_CUMULATIVE;
            // ANALOG_BRAKE and ANALOG_ACCELERATE share JOYSTICK_AXIS_Y and keep it only while
            // their ranges differ. Loading has to restore POSITIVE and NEGATIVE before it binds
            // the codes, or one would take the axis from the other.
            a->axis_range = AXIS_RANGE_FULL;
        }
    }
    root.Write_File("first_copy.kbd", first);
    KeyValueFile in;
    ASSERT_TRUE(in.Open("first_copy.kbd", "KEYS"));
    while (in.Next_Line())
        reader.Load_Line(in, other);
    in.Close();
    // Comparing by index relies on Build_Input_Actions laying out both tables in the same order.
    for (int i = 0; i < actions.Count(); ++i) {
        const InputAction& a = *actions[i];
        const InputAction& b = *other[i];
        EXPECT_EQ(b.codes[0], a.codes[0]) << a.name.Text();
        EXPECT_EQ(b.codes[1], a.codes[1]) << a.name.Text();
        EXPECT_EQ(b.joysticks[0], a.joysticks[0]) << a.name.Text();
        EXPECT_EQ(b.joysticks[1], a.joysticks[1]) << a.name.Text();
        EXPECT_EQ(b.binding_count, a.binding_count) << a.name.Text();
        EXPECT_EQ(b.sensitivity, a.sensitivity) << a.name.Text();
        EXPECT_EQ(b.axis_mode, a.axis_mode) << a.name.Text();
        EXPECT_EQ(b.axis_range, a.axis_range) << a.name.Text();
    }
    EXPECT_EQ(Save_Profile(other, "second.kbd"), first);
}

TEST_F(Bindings_Test, The_Block_As_Written) {
    std::string text = Save_Profile(actions);
    // With a start position of 0, rfind can match only at the very beginning, so this is a "starts
    // with" check.
    EXPECT_EQ(text.rfind("KEYS\nBeginKeys\n\nKey = \"MOVE_FORWARD\"\nJoystick = 0\nCodeIndex = 0\n"
                         "Code = \"UP\"\n\nKey = \"MOVE_BACK\"\n",
                         0),
              0u);
    // An action without bindings is its empty line and Key line only.
    EXPECT_NE(text.find("\n\nKey = \"TURN_LEFT\"\n\nKey = \"TURN_RIGHT\"\n\nKey = \"FIRE\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("Key = \"FIRE\"\nJoystick = 0\nCodeIndex = 0\nCode = \"F\"\nJoystick = 0\n"
                        "CodeIndex = 1\nCode = \"MOUSE_BUTTON_1\"\n"),
              std::string::npos);
    // The backslash is written raw: in the file the line reads Code = "\", with no escaping inside
    // the quotes.
    EXPECT_NE(text.find("Key = \"NEXT_WEAPON\"\nJoystick = 0\nCodeIndex = 0\nCode = \"\\\"\n"),
              std::string::npos);
    EXPECT_NE(
        text.find("Key = \"ANALOG_TURN\"\nJoystick = 0\nCodeIndex = 0\nCode = "
                  "\"MOUSE_AXIS_X\"\nJoystick = 1\nCodeIndex = 1\nCode = \"JOYSTICK_AXIS_X\"\n"
                  "Sensitivity = 1\nAxisMode = \"ABSOLUTE\"\nAxisRange = \"FULL\"\n"),
        std::string::npos);
    EXPECT_NE(text.find("Key = \"ANALOG_ACCELERATE\"\nJoystick = 0\nCodeIndex = 0\nCode = "
                        "\"JOYSTICK_AXIS_Y\"\nSensitivity = -1\nAxisMode = \"RELATIVE\"\n"
                        "AxisRange = \"NEGATIVE\"\n\nEndKeys\n"),
              std::string::npos);
    // The searched text is 10 characters long (two newlines, seven letters, one newline), so a
    // distance of 10 from its start to the end means nothing follows EndKeys.
    EXPECT_EQ(text.size() - text.rfind("\n\nEndKeys\n"), 10u);
    // Digital actions get no analogue lines.
    size_t sensitivities = 0;
    for (size_t p = text.find("Sensitivity"); p != std::string::npos;
         p = text.find("Sensitivity", p + 1))
        ++sensitivities;
    // One Sensitivity line is written per analogue action, so this number changes when such an
    // action is added or removed.
    EXPECT_EQ(sensitivities, 8u);
}

TEST_F(Bindings_Test, Codes_Without_Names_And_Odd_Modes_In_The_Written_Block) {
    // Slot -1 asks for the next slot. TURN_LEFT has no default binding, so the code lands in slot
    // 0.
    Action(input_action::TURN_LEFT).SetBinding(84, 0, -1); // a key without a name
    InputAction& look = Action(input_action::ANALOG_LOOK);
    // Neither 0 nor the 7 below has a text form, so the AxisMode and AxisRange lines are left out,
    // and the expected text goes from Sensitivity straight to the empty line before the next Key.
    look.axis_mode = 0;
    look.axis_range = 7;
    std::string text = Save_Profile(actions);
    EXPECT_NE(text.find("Key = \"TURN_LEFT\"\nJoystick = 0\nCodeIndex = 0\nCode = \"\"\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("Key = \"ANALOG_LOOK\"\nJoystick = 0\nCodeIndex = 0\nCode = "
                        "\"MOUSE_AXIS_Y\"\nSensitivity = 1\n\nKey"),
              std::string::npos);
    // The nameless code reads back as no binding.
    DArray<InputAction*> other, other_defaults;
    Build_Input_Actions(other, other_defaults);
    Read_Profile(text.substr(5), other);
    EXPECT_EQ(Find_Input_Action(other, input_action::TURN_LEFT)->binding_count, 0);
}

TEST_F(Bindings_Test, Punctuation_Key_Names_Survive_The_File) {
    // Commas, quotes and semicolons are special to text tables outside double quotes.
    struct Case {
        int32_t id;
        const char* key0;
        const char* key1;
    } cases[] = {{input_action::TURN_LEFT, ",", ";"},
                 {input_action::TURN_RIGHT, "'", "."},
                 {input_action::HAND_JUMP_LEFT, "/", "NUMPAD*"}};
    for (const Case& c : cases) {
        Action(c.id).SetBinding(Code(c.key0), 0, 0);
        Action(c.id).SetBinding(Code(c.key1), 0, 1);
    }
    std::string text = Save_Profile(actions);
    DArray<InputAction*> other, other_defaults;
    // TURN_LEFT and TURN_RIGHT are unbound in a new table, so codes found in them after the load
    // can only have come from the file.
    Build_Input_Actions(other, other_defaults);
    Read_Profile(text.substr(5), other);
    for (const Case& c : cases) {
        const InputAction& a = *Find_Input_Action(other, c.id);
        EXPECT_EQ(a.codes[0], Code(c.key0)) << c.key0;
        EXPECT_EQ(a.codes[1], Code(c.key1)) << c.key1;
    }
    EXPECT_EQ(Save_Profile(other, "again.kbd"), text);
}

TEST_F(Bindings_Test, Code_Lines_Fill_Slots) {
    struct Case {
        const char* what;
        const char* body;
        int32_t id;
        // The count follows the slot written last, not the number of codes held: writing slot 0
        // leaves 1, writing slot 1 leaves 2. Z, X, N therefore go to slots 0, 1 and 0 and end with
        // a count of 1 although both slots are full, while a lone CodeIndex = 1 ends with 2
        // although slot 0 is empty.
        int32_t code0, code1, count;
    } cases[] = {
        {"two codes without an index fill slot 0, then slot 1",
         "BeginKeys\nKey = \"TURN_LEFT\"\nCode = \"Z\"\nCode = \"X\"\nEndKeys\n",
         input_action::TURN_LEFT, Code("Z"), Code("X"), 2},
        {"a third replaces slot 0",
         "BeginKeys\nKey = \"TURN_LEFT\"\nCode = \"Z\"\nCode = \"X\"\nCode = \"N\"\nEndKeys\n",
         input_action::TURN_LEFT, Code("N"), Code("X"), 1},
        {"CodeIndex 1 writes slot 1 whatever slot 0 holds",
         "BeginKeys\nKey = \"TURN_RIGHT\"\nCodeIndex = 1\nCode = \"Z\"\nEndKeys\n",
         input_action::TURN_RIGHT, 0, Code("Z"), 2},
        {"a CodeIndex holds for one Code line only",
         "BeginKeys\nKey = \"TURN_RIGHT\"\nCodeIndex = 1\nCode = \"Z\"\nCode = \"X\"\nEndKeys\n",
         input_action::TURN_RIGHT, Code("X"), Code("Z"), 1},
        {"a CodeIndex outside 0..1 means the next slot",
         "BeginKeys\nKey = \"HAND_JUMP_LEFT\"\nCodeIndex = 5\nCode = \"Z\"\nCodeIndex = -40\n"
         "Code = \"X\"\nEndKeys\n",
         input_action::HAND_JUMP_LEFT, Code("Z"), Code("X"), 2},
        {"unknown key names, names in another case and empty names bind nothing",
         "BeginKeys\nKey = \"HAND_JUMP_RIGHT\"\nCode = \"NOSUCHKEY\"\nCode = \"z\"\nCode = \"\"\n"
         "EndKeys\n",
         input_action::HAND_JUMP_RIGHT, 0, 0, 0},
        {"action names are case-sensitive",
         "BeginKeys\nKey = \"turn_left\"\nCode = \"Z\"\nEndKeys\n", input_action::TURN_LEFT, 0, 0,
         0},
        {"records before BeginKeys are dropped by it",
         "Key = \"TURN_LEFT\"\nCode = \"Z\"\nBeginKeys\nEndKeys\n", input_action::TURN_LEFT, 0, 0,
         0},
        {"records after the last EndKeys are never applied",
         "BeginKeys\nEndKeys\nKey = \"TURN_LEFT\"\nCode = \"Z\"\n", input_action::TURN_LEFT, 0, 0,
         0},
        {"a Joystick line holds for the later records",
         "BeginKeys\nKey = \"HAND_JUMP_FORWARD\"\nJoystick = 2\nCode = \"JOYSTICK_BUTTON_3\"\n"
         "Code = \"JOYSTICK_BUTTON_4\"\nEndKeys\n",
         input_action::HAND_JUMP_FORWARD, 4199, 4200, 2},
    };
    for (const Case& c : cases) {
        DArray<InputAction*> table, table_defaults;
        Build_Input_Actions(table, table_defaults);
        // A reader carries pending records and the current key and joystick from line to line, so
        // a shared one could leak one case into the next.
        Key_Binding_Reader fresh;
        root.Write_File("case.kbd", std::string("KEYS\n") + c.body);
        KeyValueFile file;
        ASSERT_TRUE(file.Open("case.kbd", "KEYS"));
        while (file.Next_Line())
            fresh.Load_Line(file, table);
        const InputAction& a = *Find_Input_Action(table, c.id);
        EXPECT_EQ(a.codes[0], c.code0) << c.what;
        EXPECT_EQ(a.codes[1], c.code1) << c.what;
        EXPECT_EQ(a.binding_count, c.count) << c.what;
        // This is the only case with a Joystick line; both codes must carry its number although it
        // is given once.
        if (c.id == input_action::HAND_JUMP_FORWARD) {
            EXPECT_EQ(a.joysticks[0], 2);
            EXPECT_EQ(a.joysticks[1], 2);
        }
        // Every block line leaves the lists empty.
        if (std::string(c.body).find("EndKeys\n") + 8 == std::string(c.body).size()) {
            // Reached only when the 8 characters of "EndKeys\n" end the body. The case with
            // records after EndKeys is left out, since no later block line clears them.
            EXPECT_EQ(fresh.Codes().Count(), 0) << c.what;
            EXPECT_TRUE(fresh.Key_Name().Is_Empty());
        }
    }
}

TEST_F(Bindings_Test, A_Code_Leaves_Only_Conflicting_Actions) {
    // SPACE held by a common, an on-foot and an interface action besides CAR_HANDBRAKE.
    Action(input_action::COMMON_HELP).SetBinding(Code("SPACE"), 0, -1);
    Action(input_action::CROUCH).SetBinding(Code("SPACE"), 0, -1);
    Action(input_action::INTERFACE_ENTER).SetBinding(Code("SPACE"), 0, -1);
    // JUMP already holds HOME in slot 0, so SPACE goes to slot 1 and HOME stays.
    Read_Profile("BeginKeys\nKey = \"JUMP\"\nCode = \"SPACE\"\nEndKeys\n");
    EXPECT_EQ(Action(input_action::JUMP).codes[0], Code("HOME"));
    EXPECT_EQ(Action(input_action::JUMP).codes[1], Code("SPACE"));
    // Matching_Slot gives -1 when no slot holds the code. Losing SPACE from slot 1 leaves the
    // action's default in slot 0 untouched.
    EXPECT_EQ(Action(input_action::COMMON_HELP).Matching_Slot(Code("SPACE"), 0), -1);
    EXPECT_EQ(Action(input_action::COMMON_HELP).codes[0], Code("F1"));
    EXPECT_EQ(Action(input_action::CROUCH).Matching_Slot(Code("SPACE"), 0), -1);
    EXPECT_EQ(Action(input_action::CROUCH).codes[0], Code("END"));
    EXPECT_EQ(Action(input_action::INTERFACE_ENTER).codes[1], Code("SPACE"));
    EXPECT_EQ(Action(input_action::CAR_HANDBRAKE).codes[0], Code("SPACE"));
}

TEST_F(Bindings_Test, Ranges_Apply_Before_Codes_And_Modes_After) {
    // The lower-case "positive", "cumulative" and "relative" take effect, so range and mode texts
    // ignore case, unlike action and key names.
    Read_Profile("BeginKeys\nKey = \"ANALOG_STEERING\"\nAxisRange = \"positive\"\n"
                 "Code = \"JOYSTICK_AXIS_Y\"\nSensitivity = 0.5\nAxisMode = \"cumulative\"\n"
                 "Key = \"ANALOG_TURN\"\nAxisMode = \"relative\"\nAxisRange = \"SIDEWAYS\"\n"
                 "Key = \"ANALOG_LOOK\"\nAxisMode = \"BACKWARDS\"\nEndKeys\n");
    const InputAction& steering = Action(input_action::ANALOG_STEERING);
    EXPECT_EQ(steering.axis_range, AXIS_RANGE_POSITIVE);
    // Relative when the code came: one binding.
    EXPECT_EQ(steering.codes[0], INPUT_CODE_JOYSTICK_AXIS_X + 1);
    EXPECT_EQ(steering.binding_count, 1);
    EXPECT_EQ(steering.sensitivity, 0.5f);
    EXPECT_EQ(steering.axis_mode, AXIS_CUMULATIVE);
    // Same group and, with the range already changed, the same range: the brake lost y; the
    // accelerator (negative range) kept it.
    EXPECT_EQ(Action(input_action::ANALOG_BRAKE).binding_count, 0);
    EXPECT_EQ(Action(input_action::ANALOG_ACCELERATE).codes[0], INPUT_CODE_JOYSTICK_AXIS_X + 1);
    // RELATIVE keeps the most recent binding (joystick x); an unknown range or mode text
    // changes nothing.
    const InputAction& turn = Action(input_action::ANALOG_TURN);
    EXPECT_EQ(turn.axis_mode, AXIS_RELATIVE);
    EXPECT_EQ(turn.codes[0], INPUT_CODE_JOYSTICK_AXIS_X);
    // ANALOG_TURN began with mouse x in slot 0 and joystick x in slot 1; the survivor moves down
    // to slot 0 and slot 1 is cleared.
    EXPECT_EQ(turn.codes[1], 0);
    EXPECT_EQ(turn.axis_range, AXIS_RANGE_FULL);
    EXPECT_EQ(Action(input_action::ANALOG_LOOK).axis_mode, AXIS_ABSOLUTE);
}

TEST_F(Bindings_Test, The_Settings_Lists_Apply_By_Name) {
    // What the settings reader collects from "Key", "Joystick" and "Code" lines.
    DArray<Binding_Code_Record*> codes;
    DArray<Binding_Sensitivity_Record*> sensitivities;
    DArray<Binding_Axis_Mode_Record*> modes;
    DArray<Binding_Axis_Range_Record*> ranges;
    // Only the name and code are filled in. The slot and joystick number keep the values of a new
    // record, which act as "next slot" and joystick 1 in the checks below.
    auto* c = new Binding_Code_Record;
    c->Name.Assign_Text("FIRE");
    c->Code.Assign_Text("G");
    codes.Append(c);
    auto* s = new Binding_Sensitivity_Record;
    s->Name.Assign_Text("ANALOG_LOOK");
    s->Sensitivity = -2.0f;
    sensitivities.Append(s);
    Apply_Binding_Lists(actions, codes, sensitivities, modes, ranges);
    // FIRE held two codes: the next slot restarts at 0.
    EXPECT_EQ(Action(input_action::FIRE).codes[0], Code("G"));
    EXPECT_EQ(Action(input_action::FIRE).codes[1], Code("MOUSE_BUTTON_1"));
    EXPECT_EQ(Action(input_action::FIRE).joysticks[0], 1);
    // G was this action's only default code, so giving it to FIRE leaves nothing here.
    EXPECT_EQ(Action(input_action::HAND_GRENADE).binding_count, 0);
    EXPECT_EQ(Action(input_action::ANALOG_LOOK).sensitivity, -2.0f);
}

TEST_F(Bindings_Test, Unrelated_Lines_Are_Not_Records) {
    root.Write_File("mixed.kbd", "KEYS\nVolume = 3\nBeginKeys\nKeyboard = 1\nEndKeys\n");
    KeyValueFile file;
    ASSERT_TRUE(file.Open("mixed.kbd", "KEYS"));
    std::string seen;
    while (file.Next_Line())
        seen += reader.Load_Line(file, actions) ? "1" : "0";
    // One digit per line after the header, which Open has already consumed: Volume is refused,
    // BeginKeys taken, Keyboard refused, EndKeys taken. Keyboard shows that merely starting with
    // "Key" does not make a line a record.
    EXPECT_EQ(seen, "0101");
}

} // namespace
