// The console's interpreter and entry table: typed lines against the exact scrollback they
// produce, the stored values, the Commands listing and the typing aids.
#include "console/console_entries.h"
#include "console/console_text.h"
#include "core/settings.h"
#include "sys/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Everything the scrollback holds, oldest line first (newlines are stored in the lines).
std::string Scrollback(const ConsoleText& c) {
    // Plain joining is enough because the stored newlines separate the rows. A line that was
    // filled exactly and has no newline runs straight into the next one.
    std::string all;
    for (int i = c.Line_Count() - 1; i >= 0; --i)
        all += c.Line(i).Text();
    return all;
}

float* Reals(float x, float y, float z) {
    // Takes the block from Memory_New because it is handed on to ConsoleValue::From_Vector as an
    // entry's value or bound; the tests do not free it themselves.
    float* v = static_cast<float*>(Memory_New(3 * sizeof(float)));
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
}

// Global because the handlers are plain functions and get only the value and the extra number,
// nothing that leads back to the fixture. SetUp empties it for each test.
std::vector<std::string> g_handled;
int32_t g_extra = 0;
void Record_Text(ConsoleValue* value, int32_t) {
    // A std::string must not be built from a null pointer, so a value without text is recorded as
    // a visible marker.
    g_handled.push_back(value->Text() ? value->Text() : "(null)");
}
void Record_Vector(ConsoleValue* value, int32_t extra) {
    const float* v = value->Vector();
    // The components are cut to whole numbers to keep the record short, so (1, 2, 3) becomes
    // "1,2,3". A test that needs fractions has to read the entry's value instead.
    g_handled.push_back(std::to_string(int(v[0])) + "," + std::to_string(int(v[1])) + "," +
                        std::to_string(int(v[2])));
    g_extra = extra;
}
void Record_Int(ConsoleValue* value, int32_t) {
    g_handled.push_back(std::to_string(value->Int()));
}
void Quit_Handler(ConsoleValue*, int32_t) {
    // The handler is given no console and reaches it through Active_Console(). The test of the
    // quit request relies on that being the fixture's own console.
    Active_Console()->quit_requested = true;
}

// A console with the real table plus a few test entries of the kinds the table has no free
// example of yet (a string command, a vector with a range, a command with a handler).
class Interpreter : public ::testing::Test {
  protected:
    void SetUp() override {
        // The settings are one global object which variables write to directly, so each test first
        // puts back the values that its expected output names.
        GameSettings& s = Settings();
        s.SunOn = 1;
        s.ScreenWidth = 640;
        s.ConsoleOpenTime = 1.5f;
        s.HandLandingTime = 0.5f;
        s.HandLandingAmplitude = 0.5f;
        s.LightingType = 1;
        s.MMVD = 50.0f;
        s.DrawReinforcementCarIndicators = 0;
        console.immediate_redraw = false;
        Register_Console_Entries(&console);
        // Without a range the flag is false and both bounds are empty values.
        Register_Console_Function(&console, CONSOLE_STRING, "Motto",
                                  ConsoleValue::From_Text(Str_Dup("x")), Record_Text, false,
                                  ConsoleValue(), ConsoleValue(), 0);
        // The range is given as two vectors and applies to each component. The last argument, 77,
        // is handed to the handler unchanged, which the test checks through g_extra.
        Register_Console_Function(&console, CONSOLE_VECTOR, "Spot",
                                  ConsoleValue::From_Vector(Reals(5, 5, 5)), Record_Vector, true,
                                  ConsoleValue::From_Vector(Reals(0, 0, 0)),
                                  ConsoleValue::From_Vector(Reals(10, 10, 10)), 77);
        Register_Console_Function(&console, CONSOLE_INTEGER, "Count", ConsoleValue::From_Int(0),
                                  Record_Int, false, ConsoleValue(), ConsoleValue(), 0);
        Register_Console_Function(&console, CONSOLE_COMMAND, "Bye", ConsoleValue(), Quit_Handler,
                                  false, ConsoleValue(), ConsoleValue(), 0);
        // Emptied at the end of the set-up, so a test finds only the calls caused by its own
        // lines.
        g_handled.clear();
        g_extra = 0;
    }
    void TearDown() override {
        Settings().ScreenWidth = 640;
        Settings().SunOn = 1;
    }
    // Runs lines through the interpreter (no echo) and returns what they printed.
    std::string Run(const std::vector<std::string>& lines) {
        // Goes straight to the interpreter, so there is no prompt, echo or history entry in the
        // way. The result is the entire scrollback, including what earlier calls in the same test
        // printed.
        for (const std::string& l : lines)
            ConsoleInterpreter(&console, String_class(l.c_str()));
        return Scrollback(console);
    }
    // Returns void because FAIL() leaves the function with a plain return. That ends only the
    // typing; the calling test goes on, already marked as failed.
    void Type(const char* text) {
        for (const char* p = text; *p; ++p) {
            char c = *p;
            if (c >= 'a' && c <= 'z')
                console.Edit_Key(sys::VKEY_A + uint32_t(c - 'a'), false, false);
            else if (c >= 'A' && c <= 'Z')
                console.Edit_Key(sys::VKEY_A + uint32_t(c - 'A'), false, true);
            else if (c >= '0' && c <= '9')
                console.Edit_Key(sys::VKEY_0 + uint32_t(c - '0'), false, false);
            else if (c == ' ')
                console.Edit_Key(sys::VKEY_SPACE, false, false);
            else if (c == '.')
                console.Edit_Key(sys::VKEY_OEM_PERIOD, false, false);
            else
                FAIL() << "no key for " << c;
        }
    }
    // GoogleTest builds a new fixture object for each test, so the scrollback, the history and the
    // table start afresh every time.
    ConsoleText console{300, CONSOLE_OPEN};
};

struct Line_Case {
    // Run in order on one console; the second line often only shows what the first one stored. The
    // expected text is the complete output, so an accepted value must have printed nothing.
    std::vector<std::string> lines;
    std::string printed;
};

// A logical takes an integral number and turns a nonzero one into 1, so 7, -1 and 1.0 give 1 while
// 0.5 is refused. One equals sign after the name is skipped; a second one is taken as the value.
// When the line ends too early, as in "DefaultModelPos 1 2", the message names the last token
// read, here the 2.
TEST_F(Interpreter, TypedLinesPrintExactly) {
    // Numbers pass through single precision, which explains the odd limits: 16777217 is stored as
    // 16777216, and 2147483647 rounds up to 2147483648, which no 32-bit integer holds, so it is a
    // bad value. 2147483520 is the largest float below that and gets as far as the range check.
    // -2147483648 is exact and fits too.
    const std::vector<Line_Case> cases = {
        // Show and set, any letter case; the shown name is the registered one.
        {{"Sun"}, "Sun is 1\n"},
        {{"sun"}, "Sun is 1\n"},
        {{"SUN = 0", "Sun"}, "Sun is 0\n"},
        {{"Sun 0", "Sun 7", "sun"}, "Sun is 1\n"},
        {{"Sun 0", "Sun -1", "sun"}, "Sun is 1\n"},
        {{"Sun 0", "Sun 1.0", "sun"}, "Sun is 1\n"},
        {{"Sun 0.5"}, "0.5: bad value, 0 or 1 expected\n"},
        {{"Sun = = 1"}, "=: bad value, 0 or 1 expected\n"},
        {{"Sun_x"}, "_: bad value, 0 or 1 expected\n"},
        // Integers and ranges (both bounds allowed).
        {{"ScreenWidth 2000"}, "2000: must be in range 320...1600\n"},
        {{"ScreenWidth 319"}, "319: must be in range 320...1600\n"},
        {{"ScreenWidth 320", "ScreenWidth"}, "ScreenWidth is 320\n"},
        {{"screenwidth=1600", "ScreenWidth"}, "ScreenWidth is 1600\n"},
        {{"ScreenWidth 1e3", "ScreenWidth"}, "ScreenWidth is 1000\n"},
        {{"ScreenWidth 1000.5"}, "1000.5: bad value, integer number expected\n"},
        {{"ScreenWidth abc"}, "abc: bad value, integer number expected\n"},
        {{"ScreenWidth 1234567890123456789"},
         "1234567890123456789: bad value, integer number expected\n"},
        // An integral number that no 32-bit integer holds is a bad number.
        {{"ScreenWidth 123456789012345678"},
         "123456789012345678: bad value, integer number expected\n"},
        {{"ScreenWidth 2147483647"}, "2147483647: bad value, integer number expected\n"},
        {{"ScreenWidth 2147483520"}, "2147483520: must be in range 320...1600\n"},
        {{"ScreenWidth -2147483648"}, "-2147483648: must be in range 320...1600\n"},
        {{"ScreenWidth -"}, "-: bad value, integer number expected\n"},
        {{"LightingType 7", "LightingType"}, "LightingType is 7\n"},
        {{"Count 16777217", "Count"}, "Count is 16777216\n"},
        // Floats.
        {{"ConsoleOpenTime"}, "ConsoleOpenTime is 1.500000\n"},
        {{"ConsoleOpenTime 11"}, "11: must be in range 0.000000...10.000000\n"},
        {{"ConsoleOpenTime -0.5"}, "-0.5: must be in range 0.000000...10.000000\n"},
        {{"ConsoleOpenTime 10", "ConsoleOpenTime"}, "ConsoleOpenTime is 10.000000\n"},
        {{"ConsoleOpenTime x"}, "x: bad value, number expected\n"},
        {{"ConsoleOpenTime \"2\""}, "\"2\": bad value, number expected\n"},
        {{"HandLandingTime 3", "HandLandingAmplitude"}, "HandLandingAmplitude is 0.500000\n"},
        // Vectors, with and without brackets and commas.
        {{"DefaultModelPos"}, "DefaultModelPos is (232.000, 110.000, -4.500)\n"},
        {{"DefaultModelPos 1 2 3", "DefaultModelPos"},
         "DefaultModelPos is ( 1.000,  2.000,  3.000)\n"},
        {{"DefaultModelPos (1, 2, 3", "DefaultModelPos"},
         "DefaultModelPos is ( 1.000,  2.000,  3.000)\n"},
        {{"DefaultModelPos (1 2, 3", "DefaultModelPos"},
         "DefaultModelPos is ( 1.000,  2.000,  3.000)\n"},
        {{"DefaultModelPos = (1,2,3) junk", "DefaultModelPos"},
         "DefaultModelPos is ( 1.000,  2.000,  3.000)\n"},
        {{"DefaultModelPos 1 2", "DefaultModelPos"},
         "2: bad value, number expected\nDefaultModelPos is (232.000, 110.000, -4.500)\n"},
        {{"DefaultModelPos 1 y 3"}, "y: bad value, number expected\n"},
        {{"Spot 1 20 3", "Spot"},
         "20: must be in range 0.000000...10.000000\nSpot is ( 5.000,  5.000,  5.000)\n"},
        // Strings: a quotation's contents, else the rest of the line.
        {{"Motto"}, "Motto is x\n"},
        {{"Motto hello  world ", "Motto"}, "Motto is hello  world \n"},
        {{"Motto = 'it\"s'", "Motto"}, "Motto is it\"s\n"},
        {{"Motto ( 1", "Motto"}, "Motto is ( 1\n"},
        // First tokens that are no name.
        {{"(1"}, ""},
        {{")"}, ""},
        {{","}, ""},
        {{"    "}, ""},
        {{""}, ""},
        {{"_abc"}, "_: command expected\n"},
        {{"#!"}, "#: command expected\n"},
        {{"+"}, "+: command expected\n"},
        {{"\"unclosed quote"}, "\"unclosed quote: command expected\n"},
        {{"12345678901234567890"}, "12345678901234567890: command expected\n"},
        {{"5"}, "5: missing variable name\n"},
        {{"1.5 Sun"}, "1.5: missing variable name\n"},
        {{"= 1"}, "=: missing variable name\n"},
        {{"xyzzy 1"}, "xyzzy: unknown command\n"},
        {{"\"my model\""}, "my model: unknown command\n"},
        {{"Crash"}, ""},
    };
    for (const Line_Case& c : cases) {
        // A new console and table per case, so values held by the entries start at their defaults.
        // That is why the refused "DefaultModelPos 1 2" shows (232, 110, -4.5) although earlier
        // cases set (1, 2, 3).
        ConsoleText fresh(300, CONSOLE_OPEN);
        fresh.immediate_redraw = false;
        Register_Console_Entries(&fresh);
        // The test entries have no handler here. Showing and storing must work without one, as
        // "Count 16777217" followed by "Count" does.
        Register_Console_Function(&fresh, CONSOLE_STRING, "Motto",
                                  ConsoleValue::From_Text(Str_Dup("x")), nullptr, false,
                                  ConsoleValue(), ConsoleValue(), 0);
        Register_Console_Function(&fresh, CONSOLE_VECTOR, "Spot",
                                  ConsoleValue::From_Vector(Reals(5, 5, 5)), nullptr, true,
                                  ConsoleValue::From_Vector(Reals(0, 0, 0)),
                                  ConsoleValue::From_Vector(Reals(10, 10, 10)), 0);
        Register_Console_Function(&fresh, CONSOLE_INTEGER, "Count", ConsoleValue::From_Int(0),
                                  nullptr, false, ConsoleValue(), ConsoleValue(), 0);
        for (const std::string& l : c.lines)
            ConsoleInterpreter(&fresh, String_class(l.c_str()));
        // Joins the typed lines in brackets as the failure message, which makes blanks at the ends
        // of a line visible.
        std::string joined;
        for (const std::string& l : c.lines)
            joined += "[" + l + "]";
        EXPECT_EQ(Scrollback(fresh), c.printed) << joined;
        // A fresh table does not undo what a variable wrote into the global settings, so the ones
        // changed by the cases are put back. Otherwise a Sun left at 0 or an opening time of 10
        // would show up in the output of a later case.
        Settings().SunOn = 1;
        Settings().ConsoleOpenTime = 1.5f;
        Settings().HandLandingTime = 0.5f;
        Settings().LightingType = 1;
    }
}

TEST_F(Interpreter, VariablesWriteTheSettingsAndCommandsKeepTheirValue) {
    Run({"MMVD 75.5", "Sun 0", "HandLandingTime 3", "LightingType 2", "ScreenWidth 800"});
    EXPECT_FLOAT_EQ(Settings().MMVD, 75.5f);
    EXPECT_EQ(Settings().SunOn, 0);
    EXPECT_FLOAT_EQ(Settings().HandLandingTime, 3.0f);
    // Setting the landing time must leave its neighbour in the settings alone.
    EXPECT_FLOAT_EQ(Settings().HandLandingAmplitude, 0.5f);
    EXPECT_EQ(Settings().LightingType, 2);
    // A command keeps the argument in its own value; ScreenWidth's handler sets the setting
    // (and rebuilds the render device of a running game).
    EXPECT_EQ(console.Find_Entry("ScreenWidth")->value.Int(), 800);
    EXPECT_EQ(Settings().ScreenWidth, 800);
    Settings().ScreenWidth = 640;
    // Five accepted values have been set by now, and none of them printed anything.
    EXPECT_EQ(Scrollback(console), "");
    // TearDown puts back only the screen width and the sun, so this test restores the other
    // settings it changed.
    Settings().MMVD = 50.0f;
    Settings().HandLandingTime = 0.5f;
    Settings().LightingType = 1;
}

TEST_F(Interpreter, HandlersGetTheStoredValueAndRejectedValuesChangeNothing) {
    Run({"Motto  two words", "Motto 'quoted'", "Spot (1, 2, 3)", "Spot 1 2 30", "Count 12",
         "Count x"});
    // Six lines but four calls: "Spot 1 2 30" is out of range and "Count x" is no number, and a
    // refused value does not reach the handler. The assertion also guards the indexing below.
    ASSERT_EQ(g_handled.size(), 4u);
    EXPECT_EQ(g_handled[0], "two words");
    EXPECT_EQ(g_handled[1], "quoted");
    EXPECT_EQ(g_handled[2], "1,2,3");
    EXPECT_EQ(g_extra, 77);
    EXPECT_EQ(g_handled[3], "12");
    // Still 3 from the accepted (1, 2, 3). The 30 was refused before anything of that line was
    // stored in the entry, including the two components that were in range.
    const float* spot = console.Find_Entry("Spot")->value.Vector();
    EXPECT_EQ(spot[2], 3.0f);
}

TEST_F(Interpreter, ParseVectorStoresComponentsAsTheyAreRead) {
    float v[3] = {9, 9, 9};
    ConsoleLineReader good("(4, 5.5, -6) rest");
    // Brackets and commas are skipped, and the text after the third number is left unread without
    // an error.
    EXPECT_TRUE(console.ParseVector(good, v, "Move: "));
    EXPECT_EQ(v[1], 5.5f);
    EXPECT_EQ(v[2], -6.0f);
    float w[3] = {9, 9, 9};
    ConsoleLineReader bad("1 2 z");
    // The first two numbers are written before the z is met, so a failed call leaves the target
    // half changed. A caller that must keep the old vector has to parse into a temporary one.
    EXPECT_FALSE(console.ParseVector(bad, w, "Move: "));
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[1], 2.0f);
    EXPECT_EQ(w[2], 9.0f);
    // The third argument is put in front of the message, which tells the user what the value was
    // meant for.
    EXPECT_EQ(Scrollback(console), "Move: z: bad value, number expected\n");
}

TEST_F(Interpreter, ScannerTokens) {
    struct Token_Case {
        // The kind of a name depends on the entry table, which is why the scanner is a part of the
        // console and the cases need the fixture's registered entries.
        const char* line;
        ConsoleTokenKind kind;
        const char* text;
    };
    // A number's kind follows its value and not its spelling: "-.5e+1" is -5 and so an integer.
    // Reading stops at the first character that does not fit, which leaves "0" of "0x10" and
    // "abc9" of "abc9_x". Either quote can enclose the other; a quotation that is not closed is no
    // quotation but one token up to the end of the line. A byte outside ASCII is a token by
    // itself.
    const Token_Case cases[] = {
        {"  Sun", TOKEN_KNOWN_NAME, "Sun"},
        {"abc9_x", TOKEN_UNKNOWN_NAME, "abc9"},
        {"5e0", TOKEN_INTEGER, "5e0"},
        {"5.5", TOKEN_REAL, "5.5"},
        {"-.5e+1x", TOKEN_INTEGER, "-.5e+1"},
        {"1e", TOKEN_INTEGER, "1e"},
        {"0x10", TOKEN_INTEGER, "0"},
        {"1e99", TOKEN_BAD_NUMBER, "1e99"},
        {"'a\"b'", TOKEN_QUOTED, "'a\"b'"},
        {"\"ab", TOKEN_OTHER, "\"ab"},
        {"=", TOKEN_EQUALS, "="},
        {"(", TOKEN_OPEN, "("},
        {")", TOKEN_CLOSE, ")"},
        {",", TOKEN_COMMA, ","},
        {"\x01", TOKEN_OTHER, "\x01"},
        {"\xE9t\xE9", TOKEN_OTHER, "\xE9"},
        {"123456789012345678", TOKEN_BAD_NUMBER, "123456789012345678"},
        {"-2147483648", TOKEN_INTEGER, "-2147483648"},
        {"2147483647", TOKEN_BAD_NUMBER, "2147483647"},
        {"1234567890.12345678", TOKEN_BAD_NUMBER, "1234567890.12345678"},
    };
    for (const Token_Case& c : cases) {
        ConsoleLineReader reader(c.line);
        // The scan returns only the kind. The text and the number are left in members of the
        // console and overwritten by the next token, so they must be read before scanning on.
        EXPECT_EQ(console.ScanToken(reader), c.kind) << c.line;
        EXPECT_STREQ(console.token_text.Text(), c.text) << c.line;
    }
    // The end changes nothing: the token text stays that of the last token.
    ConsoleLineReader reader("  7  ");
    EXPECT_EQ(console.ScanToken(reader), TOKEN_INTEGER);
    EXPECT_EQ(console.integer_value, 7);
    // The blanks behind the 7 hold no token. As token_text is left alone here, a message about a
    // missing value can still name the last thing the user typed.
    EXPECT_EQ(console.ScanToken(reader), TOKEN_END);
    EXPECT_STREQ(console.token_text.Text(), "7");
    // Scanning again at the end is harmless and gives the same answer.
    EXPECT_EQ(console.ScanToken(reader), TOKEN_END);
}

TEST_F(Interpreter, DuplicateNamesAreIgnored) {
    int before = console.Entries().Count();
    uint8_t other = 0;
    // Differs from the registered name only in case, and names are compared without regard to it.
    // The entry count stays, and so does the binding to the setting; the local byte is not taken
    // into the table.
    Register_Console_Variable(&console, CONSOLE_LOGICAL, "SUN", &other, false, ConsoleValue(),
                              ConsoleValue());
    EXPECT_EQ(console.Entries().Count(), before);
    EXPECT_EQ(console.Find_Entry("sun")->bound_address, &Settings().SunOn);
}

TEST_F(Interpreter, CommandsListsTheSortedTable) {
    std::string first = Run({"Commands"});
    std::vector<std::string> rows;
    size_t at = 0;
    // Cuts the output into rows without their newlines. The listing ends in a newline, so find()
    // meets one in each pass and the position finally equals the size.
    while (at < first.size()) {
        size_t nl = first.find('\n', at);
        rows.push_back(first.substr(at, nl - at));
        at = nl + 1;
    }
    ASSERT_GT(rows.size(), 100u);
    EXPECT_EQ(rows[0], "Name                  Type     Value");
    EXPECT_EQ(rows[1], "==================================================");
    // Compares whole rows, including blanks at the end: the row of a command has an empty value
    // column after two blanks. The name column is 22 wide, and a longer name, such as one of 30
    // characters, is followed by its type without a gap.
    auto has = [&](const std::string& row) {
        for (const std::string& r : rows)
            if (r == row)
                return true;
        return false;
    };
    EXPECT_TRUE(has("Sun                   logical  1"));
    EXPECT_TRUE(has("ConsoleOpenTime       float    1.500000"));
    EXPECT_TRUE(has("ScreenWidth           integer  640"));
    EXPECT_TRUE(has("Commands              command  "));
    EXPECT_TRUE(has("DefaultModelPos       vector   (232.00,110.00,-4.50)"));
    EXPECT_TRUE(has("Motto                 string   x"));
    EXPECT_TRUE(has("DrawReinforcementCarIndicatorslogical  0"));
    // Searches inside the rows and not for an exact one, since the hidden name must not turn up in
    // any form.
    for (const std::string& r : rows)
        EXPECT_EQ(r.find("k00lzyZop"), std::string::npos);
    // The table is sorted without regard to case, and stays sorted.
    const DArray<ConsoleEntry*>& e = console.Entries();
    // Compares neighbours only, which is enough to prove the order of the entire table. Equal
    // names cannot occur, but the check would let them pass.
    for (int i = 0; i + 1 < e.Count(); ++i)
        EXPECT_LE(strcasecmp(e[i]->name.Text(), e[i + 1]->name.Text()), 0)
            << e[i]->name.Text() << " " << e[i + 1]->name.Text();
    // Names are drawn in the name colour.
    int row = console.Line_Count() - 1 - 2; // the first entry's row
    // Index 0 is the newest line, so the oldest is Line_Count() - 1, and two heading rows come
    // before the first entry.
    EXPECT_EQ(uint8_t(console.Line_Colours(row).Char_At(0)), CONSOLE_COLOUR_NAME);
    // A second listing prints the same rows.
    ConsoleText again(1000, CONSOLE_OPEN);
    // This console was given a limit of 1000 because two listings of more than 100 rows each must
    // fit without the oldest rows being dropped.
    again.immediate_redraw = false;
    Register_Console_Entries(&again);
    Register_Console_Function(&again, CONSOLE_STRING, "Motto",
                              ConsoleValue::From_Text(Str_Dup("x")), nullptr, false, ConsoleValue(),
                              ConsoleValue(), 0);
    ConsoleInterpreter(&again, String_class("Commands"));
    std::string once = Scrollback(again);
    ConsoleInterpreter(&again, String_class("Commands"));
    // The first listing sorts the table. Running it again must neither change the order nor repeat
    // or lose an entry.
    EXPECT_EQ(Scrollback(again), once + once);
    // The hidden variable still works when typed.
    EXPECT_EQ(Run({"k00lzyZop 3"}), first);
    // Setting it printed nothing, which is why the scrollback above still equals the first
    // listing; the value went to a member of the console itself.
    EXPECT_EQ(console.glyph_effects, 3);
}

TEST_F(Interpreter, TypingHighlightsTheEntryName) {
    // As soon as the typed letters form a registered name, they take its spelling and colour, so
    // "sun" turns into "Sun". The 1 behind it keeps the colour of typed text.
    Type("sun 1");
    EXPECT_STREQ(console.Input().Text(), "Sun 1");
    const String_class& k = console.Input_Colours();
    ASSERT_EQ(k.Length(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(uint8_t(k.Char_At(i)), CONSOLE_COLOUR_NAME);
    EXPECT_EQ(uint8_t(k.Char_At(4)), CONSOLE_COLOUR_TYPED);
    // Breaking the name gives the colour back.
    console.Edit_Key(sys::VKEY_HOME, false, false);
    console.Edit_Key(sys::VKEY_RIGHT, false, false);
    // Puts an x at index 1. "Sxun" is no entry, so the remaining letters must lose the name colour
    // as well and not only the new one.
    console.Edit_Key(sys::VKEY_A + ('x' - 'a'), false, false);
    EXPECT_STREQ(console.Input().Text(), "Sxun 1");
    for (int i = 0; i < console.Input_Colours().Length(); ++i)
        EXPECT_NE(uint8_t(console.Input_Colours().Char_At(i)), CONSOLE_COLOUR_NAME);
}

TEST_F(Interpreter, CompletionOfSharedAndUniquePrefixes) {
    Type("sc");
    console.Edit_Key(sys::VKEY_TAB, true, false); // with the list
    // Two entries begin with these letters, so the input grows only to their common beginning. The
    // part already typed takes the registered capital too.
    EXPECT_STREQ(console.Input().Text(), "Screen");
    EXPECT_EQ(console.Cursor_Position(), 6);
    EXPECT_EQ(console.Cursor_Column(), 6);
    ASSERT_EQ(console.Input_Colours().Length(), 6);
    // The two typed characters keep the typed colour, and the four added from index 2 on get one
    // of their own.
    EXPECT_EQ(uint8_t(console.Input_Colours().Char_At(0)), CONSOLE_COLOUR_TYPED);
    EXPECT_EQ(uint8_t(console.Input_Colours().Char_At(2)), CONSOLE_COLOUR_COMPLETED);
    // The list starts with a newline, which sets it apart from what was printed before, and
    // numbers the candidates. It is not alphabetical here: the width comes before the height.
    EXPECT_EQ(Scrollback(console), "\n1 ScreenWidth\n2 ScreenHeight\n");
    const String_class& row = console.Line_Colours(2); // "1 ScreenWidth\n"
    // Only the figure has the number colour. The name colour begins at the blank behind it.
    EXPECT_EQ(uint8_t(row.Char_At(0)), CONSOLE_COLOUR_NUMBER);
    EXPECT_EQ(uint8_t(row.Char_At(1)), CONSOLE_COLOUR_NAME);

    // Without the list nothing is printed; a unique prefix gets the whole name and a blank.
    ConsoleText quiet(300, CONSOLE_OPEN);
    // A second console, since this part has to show an empty scrollback and the first one already
    // holds the list.
    quiet.immediate_redraw = false;
    Register_Console_Entries(&quiet);
    quiet.Set_Input("consoleo");
    quiet.Edit_Key(sys::VKEY_TAB, false, false);
    EXPECT_STREQ(quiet.Input().Text(), "ConsoleOpenTime ");
    // The name has 15 characters, and a unique match adds a blank, so a value can be typed at once
    // from position 16.
    EXPECT_EQ(quiet.Cursor_Position(), 16);
    EXPECT_EQ(quiet.Input_Colours().Length(), 16);
    EXPECT_EQ(quiet.Line_Count(), 0);
    EXPECT_EQ(uint8_t(quiet.Input_Colours().Char_At(0)), CONSOLE_COLOUR_NAME);

    // Right at the end of the line completes too; a name after a value is completed as well.
    quiet.Set_Input("Sun 1 scr");
    // With the cursor behind the last character there is nowhere to go to the right, so the key
    // completes the name under way, here the third token of the line.
    quiet.Edit_Key(sys::VKEY_RIGHT, false, false);
    EXPECT_STREQ(quiet.Input().Text(), "Sun 1 Screen");
    // Blanks after an unknown name do not stop it; after a known name they do.
    quiet.Set_Input("sc  ");
    quiet.Edit_Key(sys::VKEY_TAB, false, false);
    EXPECT_STREQ(quiet.Input().Text(), "Screen  ");
    // The cursor moves back to the end of the completed name. The two blanks behind it are kept,
    // which gives six and two, eight colour codes.
    EXPECT_EQ(quiet.Cursor_Position(), 6);
    EXPECT_EQ(quiet.Input_Colours().Length(), 8);
    // No candidate, a known name before blanks, a number before the cursor, or the cursor at
    // 0: nothing happens.
    for (const char* text : {"qqq", "Sun ", "Sun 1", ""}) {
        quiet.Set_Input(text);
        // Ctrl asks for the list as well, so a candidate found by mistake would also show up in
        // the line count checked after the loop.
        quiet.Edit_Key(sys::VKEY_TAB, true, false);
        EXPECT_STREQ(quiet.Input().Text(), text);
    }
    EXPECT_EQ(quiet.Line_Count(), 0);
}

TEST_F(Interpreter, CompletionListNumbersOnlyTheFirstNine) {
    // Draw* names: many candidates.
    console.Set_Input("Draw");
    console.CompleteName(true);
    int rows = 0;
    for (int i = console.Line_Count() - 1; i >= 0; --i) {
        const String_class& l = console.Line(i);
        // Skips the newline that opens the list and the empty newest line; the rows with
        // candidates are longer.
        if (l.Length() < 3)
            continue;
        ++rows;
        // The first nine rows are numbered 1 to 9. From the tenth on a blank stands in the place
        // of the figure, so the names stay aligned.
        char expected = rows <= 9 ? char('0' + rows) : ' ';
        EXPECT_EQ(l.Char_At(0), expected) << l.Text();
    }
    EXPECT_GT(rows, 9);
    // The candidates share nothing beyond these four letters, so only the list is printed and the
    // input stays.
    EXPECT_STREQ(console.Input().Text(), "Draw");
}

TEST_F(Interpreter, EnterEchoesRunsAndRemembers) {
    Type("sun");
    console.Edit_Key(sys::VKEY_RETURN, false, false);
    EXPECT_EQ(Scrollback(console), ">Sun\nSun is 1\n");
    // The echo: the prompt, the name colour kept, the newline code.
    const String_class& k = console.Line_Colours(2);
    // The echo takes over the colours of the input behind the prompt. In ">Sun\n" the prompt is at
    // 0, the name at 1 to 3 and the newline at 4.
    EXPECT_EQ(uint8_t(k.Char_At(0)), CONSOLE_COLOUR_PROMPT);
    EXPECT_EQ(uint8_t(k.Char_At(1)), CONSOLE_COLOUR_NAME);
    EXPECT_EQ(uint8_t(k.Char_At(4)), CONSOLE_COLOUR_NEWLINE);
    EXPECT_EQ(console.Input().Length(), 0);
    EXPECT_EQ(console.Cursor_Position(), 0);
    // The slot for the unfinished input and the one line entered.
    ASSERT_EQ(console.History_Count(), 2);
    EXPECT_STREQ(console.History(1).Text(), "Sun");
    // A quit request stops the line's after-work: the input stays.
    console.Set_Input("Bye");
    console.Enter_Line();
    // The handler only sets a flag. Enter_Line looks at it after running the line and then neither
    // clears the input nor adds it to the history.
    EXPECT_TRUE(console.quit_requested);
    EXPECT_STREQ(console.Input().Text(), "Bye");
    EXPECT_EQ(console.History_Count(), 2);
}

// A shown text ends its row like every shown value, so the next echo gets a row of its own
// (the scrollback starts a row only after a newline or at the width).
TEST_F(Interpreter, AShownTextEndsItsRow) {
    // "Motto" shows a text that brings no newline of its own. Without one added, the second echo
    // would continue the row as "Motto is x>Sun".
    for (const char* line : {"Motto", "Sun"}) {
        console.Set_Input(line);
        console.Enter_Line();
    }
    std::vector<std::string> rows;
    for (int i = console.Line_Count() - 1; i >= 0; --i)
        rows.push_back(console.Line(i).Text());
    EXPECT_EQ(rows,
              (std::vector<std::string>{">Motto\n", "Motto is x\n", ">Sun\n", "Sun is 1\n", ""}));
}

TEST_F(Interpreter, OverLongAndOddInputIsHandled) {
    std::string long_name(5000, 'z');
    // Five kinds of extreme input: an unknown name and a text of 5000 characters each, a number of
    // 400 digits, a row of opening brackets, and a row of quotes whose first two already form an
    // empty quotation.
    std::string out = Run({long_name, "Motto " + long_name, "ScreenWidth " + std::string(400, '9'),
                           std::string(300, '('), "Sun " + std::string(300, '\'')});
    // The unknown name comes back wrapped over lines of at most 61 characters.
    for (int i = 0; i < console.Line_Count(); ++i)
        EXPECT_LE(console.Line(i).Length(), CONSOLE_LINE_WIDTH + 1);
    // Cut words get a newline at the width, a blank at a full line is dropped and moved words
    // leave blanks: compare without white space.
    auto squeeze = [](const std::string& text) {
        // Dropping newlines and blanks undoes the wrapping, whatever places it chose. The expected
        // messages go through the same function before they are searched for.
        std::string out;
        for (char c : text)
            if (c != '\n' && c != ' ')
                out += c;
        return out;
    };
    std::string flat = squeeze(out);
    EXPECT_NE(flat.find(long_name + squeeze(": unknown command")), std::string::npos);
    EXPECT_NE(flat.find(std::string(400, '9') + squeeze(": bad value, integer number expected")),
              std::string::npos);
    // The value token is the first pair of quotes, and the message names just these two, not the
    // other 298.
    EXPECT_NE(flat.find("'':" + squeeze(" bad value, 0 or 1 expected")), std::string::npos);
    // Wrapping concerns only what is displayed; the entry holds the text in full length.
    EXPECT_EQ(std::strlen(console.Find_Entry("Motto")->value.Text()), 5000u);
    // Typing a long line: the cursor column never passes 60.
    for (int i = 0; i < 200; ++i)
        console.Edit_Key(sys::VKEY_A, false, false);
    EXPECT_EQ(console.Input().Length(), 200);
    // The input itself keeps growing to 200 characters, while the column stops at its greatest
    // value and the visible part moves along.
    EXPECT_EQ(console.Cursor_Column(), CONSOLE_MAX_CURSOR_COLUMN);
    console.Enter_Line();
    EXPECT_EQ(console.Input().Length(), 0);
}

TEST_F(Interpreter, ModelHooksSeeOnlyPlainNames) {
    // Static, so the lambdas below can use them without a capture. They outlive the test body,
    // which is why they are emptied before use.
    static std::vector<std::string> asked;
    static std::vector<std::string> commands;
    asked.clear();
    commands.clear();
    // Asked about a name the table does not know. Returning true means the hook has dealt with the
    // line; on false the interpreter goes on to report an unknown command.
    Console_Model_Hook.model_file = [](ConsoleText*, ConsoleLineReader& reader, const char* name) {
        // Records the name together with the unread rest of the line, which shows that the reader
        // stands right behind the name when the hook is called.
        asked.push_back(std::string(name) + ":" + (reader.text + reader.position));
        return std::string(name) == "stolb";
    };
    Console_Model_Hook.model_command = [](ConsoleText*, ConsoleLineReader& reader,
                                          const char* name) {
        // Called for a command found in the table and given the registered spelling, so the typed
        // "movemodel" arrives as "MoveModel".
        commands.push_back(std::string(name) + ":" + (reader.text + reader.position));
    };
    std::string out =
        Run({"stolb", "\"..\\..\\etc\\passwd\"", "\"a/b\"", "pole (1, 2, 3)", "movemodel 1 2"});
    // The hooks are global, so they are put back to their defaults before other tests run their
    // lines.
    Console_Model_Hook = Console_Model_Hooks();
    // The two quoted names with path separators are missing here: they were refused before the
    // file hook was asked, and the output below reports them as unknown commands just like pole,
    // which the hook declined.
    EXPECT_EQ(asked, (std::vector<std::string>{"stolb:", "pole: (1, 2, 3)"}));
    EXPECT_EQ(commands, (std::vector<std::string>{"MoveModel: 1 2"}));
    EXPECT_EQ(out, "..\\..\\etc\\passwd: unknown command\na/b: unknown command\npole: unknown "
                   "command\n");
}

} // namespace
