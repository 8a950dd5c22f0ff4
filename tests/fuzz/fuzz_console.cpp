// Fuzz target of the console's typed lines. Each input is split at line feeds (and zeros, which
// end a line of text) into lines that a fresh console with the game's entry table, plus one
// entry of each kind the table lacks a free example of (a text command, a vector with a range,
// an integer command), takes the ways the player's typing reaches them: scanned token by
// token, shown in the input line and highlighted, completed at a cursor position chosen from
// the line, entered (echo, interpreter, history) or run by the interpreter alone. After every
// step the console's own invariants are checked: parallel colour strings as long as their
// texts, lines no longer than the width and its newline, the scrollback within its limit, the
// cursor inside the input and its column on the screen, and a scanner that always moves on.
// ("Commands", which lists and sorts the whole table, is one of the seeded lines.)
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "console/console_entries.h"
#include "console/console_text.h"
#include "core/memory.h"
#include "core/settings.h"
#include "sys/window.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool holds, const char* what) {
    if (!holds)
        fuzz::Fail("fuzz_console", what);
}

float* Reals(float x, float y, float z) {
    float* v = static_cast<float*>(Memory_New(3 * sizeof(float)));
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
}

void Ignore(ConsoleValue*, int32_t) {}

void Check_Console(const ConsoleText& c) {
    Check(c.Line_Count() <= c.Line_Limit(), "more lines than the line limit");
    for (int i = 0; i < c.Line_Count(); ++i) {
        Check(c.Line(i).Length() == c.Line_Colours(i).Length(), "line and colours differ");
        Check(c.Line(i).Length() <= CONSOLE_LINE_WIDTH + 1, "line longer than the width");
    }
    Check(c.Input().Length() == c.Input_Colours().Length(), "input and colours differ");
    Check(c.Cursor_Position() >= 0 && c.Cursor_Position() <= c.Input().Length(),
          "cursor outside the input");
    Check(c.Cursor_Column() >= 0 && c.Cursor_Column() <= CONSOLE_MAX_CURSOR_COLUMN,
          "cursor column off the screen");
    Check(c.Cursor_Column() <= c.Cursor_Position(), "input window starts before the line");
}

// Every token of the line; each one starts inside the line and the reader moves on.
void Scan_All(ConsoleText& c, const std::string& line) {
    ConsoleLineReader reader(line.c_str());
    for (;;) {
        const int32_t before = reader.position;
        const ConsoleTokenKind kind = c.ScanToken(reader);
        Check(reader.position >= 0 && reader.position <= int32_t(line.size()),
              "reader outside the line");
        if (kind == TOKEN_END)
            return;
        Check(kind >= TOKEN_OTHER && kind < TOKEN_END, "unknown token kind");
        Check(reader.position > before, "scanner did not move on");
        Check(c.token_start >= before && c.token_start < reader.position, "token start");
        if (kind == TOKEN_KNOWN_NAME || kind == TOKEN_UNKNOWN_NAME)
            Check((kind == TOKEN_KNOWN_NAME) == (c.found_entry != nullptr),
                  "a name's entry does not match its kind");
    }
}

void Register_Test_Entries(ConsoleText& c) {
    Register_Console_Function(&c, CONSOLE_STRING, "Motto", ConsoleValue::From_Text(Str_Dup("x")),
                              Ignore, false, ConsoleValue(), ConsoleValue(), 0);
    Register_Console_Function(&c, CONSOLE_VECTOR, "Spot", ConsoleValue::From_Vector(Reals(5, 5, 5)),
                              Ignore, true, ConsoleValue::From_Vector(Reals(0, 0, 0)),
                              ConsoleValue::From_Vector(Reals(10, 10, 10)), 7);
    Register_Console_Function(&c, CONSOLE_INTEGER, "Count", ConsoleValue::From_Int(0), Ignore, true,
                              ConsoleValue::From_Int(-5), ConsoleValue::From_Int(5), 0);
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    auto text = [](const char* name, const std::string& lines) {
        return Seed{name, std::vector<uint8_t>(lines.begin(), lines.end())};
    };
    return {
        text("variables", "Sun\nsun = 0\nSUN 7\nMMVD 75.5\nConsoleOpenTime 11\nLightingType 2\n"
                          "ScreenWidth 1e3\nScreenWidth 1234567890123456789\nTime -1\n"),
        text("vectors", "DefaultModelPos (1, 2, 3\nDefaultModelPos 1 2\nSpot 1 20 3\n"
                        "Spot = (1,2,3) junk\nDefaultModelPos -1e38 +.5e-3 7.\n"),
        text("strings", "Motto hello  world \nMotto = 'it\"s'\nWorld \"new town\"\n"
                        "\"my model\"\n\"unclosed\nSetPlayerName\nMotto\n"),
        text("completion", "sc\nScreen\ndraw\nk00\nW\nCount  \n  Sun\n"),
        text("odd", "_abc\n#!\n+\n-\n(\n) , =\n5\n1.5 Sun\n= 1\nxyzzy 1\nCommands\n"
                    "Sun\t1\r\n\x01\x7f\xff\n"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzz::Data_Root(); // FinalMission reads its settings file from the data root
    ConsoleText console(CONSOLE_MIN_LINE_LIMIT, CONSOLE_OPEN);
    console.immediate_redraw = false;
    Register_Console_Entries(&console);
    Register_Test_Entries(console);

    const std::vector<std::string> lines = fuzz::Text_Lines(data, size);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // The step is chosen by the line itself, so every line takes one of the ways.
        const unsigned pick = unsigned(line.size() + n);
        Scan_All(console, line);

        console.Set_Input(line.c_str());
        console.HighlightCommand();
        Check(console.Input().Length() == int(line.size()), "highlighting changed the length");
        Check_Console(console);

        // The cursor some characters back from the end, then completion there.
        const int back = line.empty() ? 0 : int(pick % (line.size() + 1));
        for (int i = 0; i < back; ++i)
            console.Edit_Key(sys::VKEY_LEFT, false, false);
        console.CompleteName((pick & 1) != 0);
        Check_Console(console);

        if (pick & 2) {
            console.Set_Input(line.c_str());
            console.Enter_Line();
        } else {
            ConsoleInterpreter(&console, String_class(line.c_str()));
        }
        Check_Console(console);
    }
    return 0;
}
