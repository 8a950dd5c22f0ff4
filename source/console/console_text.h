// ConsoleText: everything of the in-game console that is not the kernel object or the drawing:
// the coloured scrollback, the edited input line with its history, the key editing, the
// scanner of typed lines and the typing aids (highlighting and name completion), and the
// open/close animation state. CConsole (console/console.h) is the kernel object built on it;
// this class needs no kernel, no input manager and no render device, so it can be driven by
// feeding key codes directly.
//
// Colour codes: every character of a scrollback line and of the input line has one colour byte
// in a parallel string of the same length (CONSOLE_COLOUR_* below; 20..255 mean green of that
// intensity). A scrollback line may end in a newline, stored with colour 49 and never drawn.
//
// Lines are kept newest first (index 0). Output positions (Get_Cursor, Write_At) number them
// the other way: 0 is the oldest line kept.
//
// Main thread only; nothing is locked.
#pragma once

#include "core/console_entry.h"
#include "core/darray.h"
#include "core/string_class.h"

#include <cstdint>

// Colour codes the console itself uses.
constexpr uint8_t CONSOLE_COLOUR_PROMPT = 1;
constexpr uint8_t CONSOLE_COLOUR_NAME = 2;      // recognised entry names
constexpr uint8_t CONSOLE_COLOUR_NUMBER = 11;   // numbers of the completion list
constexpr uint8_t CONSOLE_COLOUR_FILLER = 32;   // blanks that Write_At pads a line with
constexpr uint8_t CONSOLE_COLOUR_NEWLINE = 49;  // stored with newlines
constexpr uint8_t CONSOLE_COLOUR_DEFAULT = 140; // default text
constexpr uint8_t CONSOLE_COLOUR_COMPLETED = 254;
constexpr uint8_t CONSOLE_COLOUR_TYPED = 255; // freshly typed, fades to 140

constexpr int CONSOLE_LINE_WIDTH = 61;        // characters per scrollback line and input window
constexpr int CONSOLE_MAX_CURSOR_COLUMN = 60; // last screen column of the input cursor
constexpr int CONSOLE_MIN_LINE_LIMIT = 30;
constexpr int CONSOLE_HISTORY_CAPACITY = 100; // the slot and at most 99 entered lines
constexpr int CONSOLE_PAGE_ROWS = 12;         // scrollback rows drawn
constexpr int CONSOLE_PAGE_STEP = 11;         // Page Up / Page Down
constexpr int CONSOLE_MAX_NUMBER_LENGTH = 18; // a number of more characters is a bad number

// Console states.
enum Console_State : int32_t {
    CONSOLE_OPEN = 0,
    CONSOLE_CLOSED = 1,
    CONSOLE_OPENING = 2,
    CONSOLE_CLOSING = 3,
};

constexpr float CONSOLE_FLIP_CLOSED = 3.1415927f;   // panel flip angle of a closed console
constexpr float CONSOLE_SWING_CLOSED = -1.7453293f; // swing angle of a closed console

// Token kinds of the console scanner.
enum ConsoleTokenKind : int32_t {
    TOKEN_OTHER = 0,        // a stray character, or an unclosed quotation
    TOKEN_KNOWN_NAME = 1,   // a name in the entry table (found entry set)
    TOKEN_UNKNOWN_NAME = 2, // a name not in the table (found entry none)
    TOKEN_EQUALS = 3,
    TOKEN_INTEGER = 4, // integer value set
    TOKEN_REAL = 5,    // real value set
    TOKEN_BAD_NUMBER = 6,
    TOKEN_QUOTED = 7, // quoted text set
    TOKEN_OPEN = 8,
    TOKEN_CLOSE = 9,
    TOKEN_COMMA = 10,
    TOKEN_END = 11, // only white space was left; the scanner state is unchanged
};

// A reading position in one zero-terminated line. The text must outlive the reader.
struct ConsoleLineReader {
    explicit ConsoleLineReader(const char* line) : text(line ? line : "") {}
    const char* text;
    int32_t position = 0;
    bool end = false; // a read met the terminating zero (cleared at the start of every token)

    // The next character, or 0 (then the end flag is set and the position stays).
    char Read() {
        char c = text[position];
        if (c == 0)
            end = true;
        else
            ++position;
        return c;
    }
    void Unread() { --position; }
};

class ConsoleText : public CConsoleBase {
  public:
    // buffer_size: the wanted line limit (the setting ConsoleBufferSize); at least 30 are kept.
    // initial_state: CONSOLE_OPEN or CONSOLE_CLOSED (the angles are set to match).
    explicit ConsoleText(int32_t buffer_size, int32_t initial_state = CONSOLE_CLOSED);
    ~ConsoleText() override;

    // Output.
    void Print(const String_class& text) override;
    void PrintColored(const String_class& text, int colour) override;
    // Appends text with its parallel colour string (colours shorter than text: the missing
    // codes are the default colour). Wraps at the line width; see the implementation.
    void AddText(const String_class& text, const String_class& colours);
    // The output position: the newest line's number and its length, or (its number + 1, 0)
    // when the newest line ends in a newline; (0, 0) when there is no line yet. Lines are
    // numbered from the first line the console started, so a number stays with its line while
    // older lines are dropped past the line limit.
    void GetCursor(int32_t& line, int32_t& column) const;
    // Overwrites text at a position from GetCursor (see the implementation). A negative line or
    // column, or a line dropped since, changes nothing.
    void WriteAt(int32_t line, int32_t column, const String_class& text);
    // Deletes the newest line when it is empty (the draw does this before it shows the rows).
    void Drop_Empty_Newest_Line();

    // The scrollback, newest first.
    int Line_Count() const { return lines.Count(); }
    const String_class& Line(int index) const { return *lines[index]; }
    const String_class& Line_Colours(int index) const { return *line_colours[index]; }
    int32_t Line_Limit() const { return line_limit; }
    int32_t Scroll_Offset() const { return scroll_offset; }

    // Input.
    // A key press (virtual-key code, VKEY_* of sys/window.h) with the state of Ctrl and Shift
    // at that moment, while the console is open or opening: edits as the key table says.
    void Edit_Key(uint32_t virtual_key, bool ctrl, bool shift);
    // Enters the input line: echo, interpreter, history, then an empty input.
    void Enter_Line();
    // Replaces the input line (colours all typed) and puts the cursor at its end.
    void Set_Input(const char* text);
    const String_class& Input() const { return input; }
    const String_class& Input_Colours() const { return input_colours; }
    int32_t Cursor_Position() const { return cursor_position; }
    int32_t Cursor_Column() const { return cursor_column; }
    bool Insert_Mode() const { return insert_mode; }
    // History element 0 is the slot for the edited line; 1.. are entered lines, newest first.
    int History_Count() const { return history.Count(); }
    const String_class& History(int index) const { return *history[index]; }
    // Lowers every input colour above 140 by the whole part of dt x 287.5 (not below 140).
    void Fade(float dt);

    // The scanner: reads the next token of the reader and sets the scanner state below.
    ConsoleTokenKind ScanToken(ConsoleLineReader& reader);
    // Reads three numbers ("1 2 3", "(1, 2, 3", "1,2,3") into v, each stored as soon as it is
    // read; on a token that is no number prints prefix + token text + ": bad value, number
    // expected\n" and returns false. No range check.
    bool ParseVector(ConsoleLineReader& reader, float* v, const char* prefix);
    // Shows the first known entry name of the input in its registered spelling, colour 2.
    void HighlightCommand();
    // Completes the entry name before the cursor; show_list prints the candidates first when
    // there are several.
    void CompleteName(bool show_list);

    // Open/close animation (per frame; open_time is the setting ConsoleOpenTime in seconds).
    // Returns true when the step finished the opening or the closing (the state then is
    // CONSOLE_OPEN or CONSOLE_CLOSED).
    bool Animate(float dt, float open_time);
    // The CONSOLE action: open/opening -> closing, closing -> opening, closed -> opening.
    void Toggle();
    int32_t State() const { return state; }
    float Flip_Angle() const { return flip_angle; }
    float Swing_Angle() const { return swing_angle; }

    // Scanner state (written by ScanToken, read by the interpreter and the model commands).
    int32_t token_start = 0;
    String_class token_text;
    String_class quoted_text;
    ConsoleEntry* found_entry = nullptr;
    float real_value = 0.0f;
    int32_t integer_value = 0;

    // Prints redraw the console at once while set (Redraw_Immediately); cleared by CConsole's
    // every Execute, set by long operations around their progress prints.
    bool immediate_redraw = true;
    // Set by the Quit command: Enter_Line then does nothing more after the interpreter.
    bool quit_requested = false;
    // The console's glyph effects (variable k00lzyZop): bit 0 random case, bit 1 random colour.
    int32_t glyph_effects = 0;

  protected:
    // Escape was pressed: start closing. [Toggle() when open or opening]
    virtual void Request_Close();
    // Draws and presents the console at once (after the fade of Redraw_Immediately); the
    // kernel object does it when a render device exists. [nothing]
    virtual void Present_Now() {}
    // The immediate redraw: a fade of 0.1 s, then Present_Now unless the console is closed.
    void Redraw_Immediately();

    int32_t state;
    float flip_angle;
    float swing_angle;
    bool fading = false;

  private:
    ConsoleTokenKind Scan_Number(ConsoleLineReader& reader);
    void New_Line();
    void Append_To_Newest(char c, uint8_t colour);
    // Token starts of the input text, in order.
    void Token_Starts(DArray<int32_t>& starts);
    // The last token start before the cursor (0 when none), and the first after it (the
    // input's length when none): where the word-wise edits and moves stop.
    int Token_Start_Before_Cursor();
    int Token_Start_After_Cursor();
    void Move_Cursor_Left_To(int32_t position);
    void Move_Cursor_Right_To(int32_t position);
    void Delete_Input_Range(int32_t from, int32_t to); // [from, to)
    void Insert_Typed(char c);
    void History_Up();
    void History_Down();
    void Show_History(int index);
    void Scroll_Older(int lines_count);
    void Scroll_Newer(int lines_count);

    DArray<String_class*> lines;
    DArray<String_class*> line_colours;
    int32_t line_limit;
    // Lines dropped from the old end past the line limit (the numbers of GetCursor count them).
    uint32_t lines_dropped = 0;
    String_class input;
    String_class input_colours;
    int32_t cursor_position = 0;
    int32_t cursor_column = 0;
    int32_t scroll_offset = 0;
    bool insert_mode = true;
    DArray<String_class*> history;
    int32_t history_index = 0;
    bool browsing = false;
};

// The character a virtual key types with Shift held or not (US layout), or 0. Ctrl and Alt
// type nothing printable here.
char Console_Key_Char(uint32_t virtual_key, bool shift);

// Runs one entered line on the console (its scanner state and table).
void ConsoleInterpreter(ConsoleText* console, const String_class& line);

// Hooks for the model commands, which belong to the model code (console/console_models.h
// installs them). When set:
// - model_command runs one of the eight model-editing commands (entry name as registered) on
//   the rest of the line;
// - model_file is asked for a first word that names no entry (a plain name, never a path: see
//   the interpreter), the reader standing after it; it returns true when a model file of that
//   name exists (it then made the model from it, or printed why not), false for an unknown
//   command.
struct Console_Model_Hooks {
    void (*model_command)(ConsoleText* console, ConsoleLineReader& reader,
                          const char* name) = nullptr;
    bool (*model_file)(ConsoleText* console, ConsoleLineReader& reader, const char* name) = nullptr;
};
extern Console_Model_Hooks Console_Model_Hook;

// The console whose line runs now (set by ConsoleInterpreter around every handler call), else
// the console instance (Console_Instance of console/console.h), else null. Handlers that act
// on the console reach it through this.
ConsoleText* Active_Console();
// The process's console text part; set and cleared by its owner (CConsole), null until then.
extern ConsoleText* Console_Text_Instance;
