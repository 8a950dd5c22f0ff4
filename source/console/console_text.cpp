// ConsoleText: scrollback, input line, key editing, history, fading and animation.
#include "console/console_text.h"

#include "sys/window.h"

#include <algorithm>
#include <cmath>

using namespace sys;

// Keeps a console's scrollback, input line, command history and open/close animation. Scrollback
// lines sit newest first, index 0, in two parallel arrays of text and colour codes, one code byte
// per character; the input line has the same pairing. Printed text passes through AddText, which
// wraps it, while WriteAt rewrites a line by its absolute number. Keys enter at Edit_Key, which
// edits the input, scrolls or recalls history; Return leads to Enter_Line, which echoes the line,
// hands it to ConsoleInterpreter and then stores it. Code that changes a text must change its
// colour string alike, or characters and colours drift apart.
ConsoleText* Console_Text_Instance = nullptr;

namespace {

String_class* New_String() {
    return new String_class();
}

void Append_Char(String_class& s, char c) {
    s.Insert_Char(s.Length(), c);
}

// A string of n copies of c.
String_class Filled(int n, char c) {
    // A count of zero or less gives an empty string, so callers may pass computed lengths
    // unchecked.
    if (n <= 0)
        return String_class();
    char* block = static_cast<char*>(Memory_New(size_t(n) + 1));
    for (int i = 0; i < n; ++i)
        block[i] = c;
    // The block is one byte longer than n for this terminator, while Attach is told the length
    // without it.
    block[n] = 0;
    String_class s;
    s.Attach(block, n);
    return s;
}

// Inserts element at index 0 of an array.
void Insert_Front(DArray<String_class*>& array, String_class* element) {
    array.Append(element);
    // Taken after the Append, so that the pointer and the count both cover the new slot. The shift
    // runs from the end down, or elements would be overwritten before they are moved.
    String_class** data = array.Data();
    for (int i = array.Count() - 1; i > 0; --i)
        data[i] = data[i - 1];
    data[0] = element;
}

// Inserts element at index of an array (index clamped to [0, count]).
void Insert_At(DArray<String_class*>& array, int index, String_class* element) {
    array.Append(element);
    String_class** data = array.Data();
    // After the Append, Count() - 1 is the old count, the highest valid place. With three elements
    // before the call, index 7 becomes 3 and the element stays last.
    int at = std::clamp(index, 0, array.Count() - 1);
    for (int i = array.Count() - 1; i > at; --i)
        data[i] = data[i - 1];
    data[at] = element;
}

void Delete_At(DArray<String_class*>& array, int index) {
    // Remove_At takes the pointer out of the array and the string is destroyed here, so no
    // reference to it may be used afterwards.
    delete array.Remove_At(index);
}

} // namespace

// An initial state other than CONSOLE_OPEN, also one of the two moving states, starts as closed,
// with both angles at the matching end of the animation.
ConsoleText::ConsoleText(int32_t buffer_size, int32_t initial_state)
    : state(initial_state == CONSOLE_OPEN ? CONSOLE_OPEN : CONSOLE_CLOSED),
      flip_angle(initial_state == CONSOLE_OPEN ? 0.0f : CONSOLE_FLIP_CLOSED),
      swing_angle(initial_state == CONSOLE_OPEN ? 0.0f : CONSOLE_SWING_CLOSED),
      lines(DARRAY_OWNER | 10), line_colours(DARRAY_OWNER | 10),
      line_limit(std::max(buffer_size, CONSOLE_MIN_LINE_LIMIT)), history(DARRAY_OWNER | 10) {
    lines.Set_Capacity(line_limit);
    line_colours.Set_Capacity(line_limit);
    history.Set_Capacity(CONSOLE_HISTORY_CAPACITY);
    // Slot 0 of the history is reserved: it holds the unfinished input while older lines are
    // browsed. Entered lines start at index 1, so a count of 1 means an empty history.
    history.Append(New_String());
}

ConsoleText::~ConsoleText() {
    // The global is cleared only when it points at this console; another instance registered there
    // stays.
    if (Console_Text_Instance == this)
        Console_Text_Instance = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Output

void ConsoleText::Print(const String_class& text) {
    PrintColored(text, CONSOLE_COLOUR_DEFAULT);
}

void ConsoleText::PrintColored(const String_class& text, int colour) {
    // The cast keeps the low eight bits, so 256 also ends up as 0 and is then replaced by 5.
    uint8_t code = uint8_t(colour);
    if (code == 0) // a zero byte cannot stand in a colour string; code 0 draws as 0, 0, 0
        code = 5;
    AddText(text, Filled(text.Length(), char(code)));
}

void ConsoleText::New_Line() {
    // The oldest line is at the end of both arrays and goes before the new one is added, which
    // keeps the count within line_limit. Counting it in lines_dropped keeps the absolute numbers
    // of the remaining lines unchanged.
    if (lines.Count() >= line_limit) {
        Delete_At(lines, lines.Count() - 1);
        Delete_At(line_colours, line_colours.Count() - 1);
        ++lines_dropped;
    }
    Insert_Front(lines, New_String());
    Insert_Front(line_colours, New_String());
}

// Needs at least one line. Text and colour grow together here, which keeps their lengths equal.
void ConsoleText::Append_To_Newest(char c, uint8_t colour) {
    Append_Char(*lines[0], c);
    Append_Char(*line_colours[0], char(colour));
}

// Wrapping, with W the line width: a character goes onto the newest line while it is shorter
// than W (a newline ends the line). On a full line a blank or newline becomes the line's
// newline and is dropped; after a full line that ends in a blank the character starts a new
// line; otherwise the word that runs into the edge moves to a new line (its place on the full
// line becomes blanks) when the rest of the word is no longer than the index of the line's last
// blank, else the line is cut at the width.
void ConsoleText::AddText(const String_class& text, const String_class& colours) {
    const int W = CONSOLE_LINE_WIDTH;
    // New output brings the view back to the newest line, however far it was scrolled.
    scroll_offset = 0;
    if (lines.Count() == 0) {
        New_Line();
    } else {
        const String_class& newest = *lines[0];
        // A full line or one ended by a newline is closed, so the text starts below it. A shorter
        // line is continued, which lets several prints build up one line.
        if (newest.Length() == W ||
            (newest.Length() > 0 && newest.Char_At(newest.Length() - 1) == '\n'))
            New_Line();
    }
    const int n = text.Length();
    const char* t = text.Text();
    for (int i = 0; i < n; ++i) {
        char c = t[i];
        // A colour string shorter than the text is allowed; the characters beyond it get the
        // default colour.
        uint8_t k = i < colours.Length() ? uint8_t(colours.Char_At(i)) : CONSOLE_COLOUR_DEFAULT;
        // Fetched anew for each character, because New_Line moves the previous newest line to
        // index 1.
        String_class& line = *lines[0];
        if (line.Length() < W) {
            if (c == '\n') {
                Append_To_Newest('\n', CONSOLE_COLOUR_NEWLINE);
                New_Line();
            } else {
                Append_To_Newest(c, k);
            }
            continue;
        }
        // The newline takes the place after the W characters, so a stored line can be W + 1 long.
        if (c == '\n' || c == ' ') {
            Append_To_Newest('\n', CONSOLE_COLOUR_NEWLINE);
            New_Line();
            continue;
        }
        if (line.Char_At(line.Length() - 1) == ' ') {
            Append_To_Newest('\n', CONSOLE_COLOUR_NEWLINE);
            New_Line();
            Append_To_Newest(c, k);
            continue;
        }
        int last_blank = -1;
        for (int j = line.Length() - 1; j >= 0; --j)
            if (line.Char_At(j) == ' ') {
                last_blank = j;
                break;
            }
        // Counts from the current character to the next blank, newline or end of this text. A word
        // continued by a later call is measured just as far as this text goes.
        int rest = 0;
        while (i + rest < n && t[i + rest] != ' ' && t[i + rest] != '\n')
            ++rest;
        // On a line of W characters the moved part has W - 1 - last_blank of them, so this test
        // ensures that the whole word fits the new line. If W were 10, with "abcd efghi" on the
        // line and "jk" to come, last_blank is 4 and rest is 2: "efghi" moves, the old line keeps
        // "abcd" and six blanks, and the new line becomes "efghijk".
        if (last_blank >= 0 && rest <= last_blank) {
            String_class moved_text = line.Substring(last_blank + 1, line.Length());
            String_class moved_colours =
                line_colours[0]->Substring(last_blank + 1, line_colours[0]->Length());
            int moved = moved_text.Length();
            String_class kept =
                String_class::Concat(line.Substring(0, last_blank + 1), Filled(moved, ' '));
            String_class kept_colours =
                String_class::Concat(line_colours[0]->Substring(0, last_blank + 1),
                                     Filled(moved, char(CONSOLE_COLOUR_DEFAULT)));
            // The old line and its colours are written back before New_Line, since index 0 means
            // the new line afterwards. The moved parts were copied out above for the same reason.
            line = kept;
            *line_colours[0] = kept_colours;
            New_Line();
            *lines[0] = moved_text;
            *line_colours[0] = moved_colours;
            Append_To_Newest(c, k);
        } else {
            // Reached when the line has no blank or the word is too long to move whole: it is
            // split here and goes on in the next line.
            Append_To_Newest('\n', CONSOLE_COLOUR_NEWLINE);
            New_Line();
            Append_To_Newest(c, k);
        }
    }
    // Done once after the whole text, not per character.
    if (immediate_redraw)
        Redraw_Immediately();
}

// Line numbers count every line the console has started, the oldest dropped ones included
// (lines_dropped of them): a number that GetCursor gave names the same line for as long as that
// line is kept, however many lines are printed meanwhile past the line limit, and a line that
// has been dropped since is not written at all.
void ConsoleText::GetCursor(int32_t& line, int32_t& column) const {
    int count = lines.Count();
    column = 0;
    if (count == 0) {
        line = int32_t(lines_dropped);
        return;
    }
    const String_class& newest = *lines[0];
    if (newest.Length() > 0 && newest.Char_At(newest.Length() - 1) == '\n') {
        line = int32_t(lines_dropped + uint32_t(count));
    } else {
        line = int32_t(lines_dropped + uint32_t(count - 1));
        column = newest.Length();
    }
}

void ConsoleText::WriteAt(int32_t absolute_line, int32_t column, const String_class& text) {
    if (absolute_line < 0 || column < 0 || uint32_t(absolute_line) < lines_dropped)
        return;
    const int64_t line = int64_t(absolute_line) - int64_t(lines_dropped);
    int count = lines.Count();
    if (line < count) {
        const int index = int(count - 1 - line);
        const String_class& old_text = *lines[index];
        const String_class& old_colours = *line_colours[index];
        int old_length = old_text.Length();
        int written = text.Length();
        // The line grows when the text reaches past its end and is not wrapped. Writing "xy" at
        // column 5 of "abc" gives length 7 and the text "abc  xy"; the two gap characters keep the
        // filler colour.
        int length = std::max(old_length, column + written);
        String_class new_text = Filled(length, ' ');
        String_class new_colours = Filled(length, char(CONSOLE_COLOUR_FILLER));
        char* chars = const_cast<char*>(new_text.Text());
        char* codes = const_cast<char*>(new_colours.Text());
        for (int p = 0; p < length; ++p) {
            if (p >= column && p < column + written) {
                chars[p] = text.Char_At(p - column);
                codes[p] = char(CONSOLE_COLOUR_DEFAULT);
            } else if (p < old_length) {
                chars[p] = old_text.Char_At(p);
                char k = old_colours.Char_At(p);
                codes[p] = k ? k : char(CONSOLE_COLOUR_DEFAULT);
            }
        }
        *lines[index] = new_text;
        *line_colours[index] = new_colours;
        if (immediate_redraw)
            Redraw_Immediately();
        return;
    }
    // Blank lines up to the line asked for (at most the line limit of them can stay).
    const int64_t blanks = std::min<int64_t>(line - count, line_limit);
    for (int64_t i = 0; i < blanks; ++i) {
        New_Line();
        Append_To_Newest(' ', CONSOLE_COLOUR_DEFAULT);
    }
    New_Line();
    *lines[0] = String_class::Concat(Filled(column, ' '), text);
    *line_colours[0] = Filled(lines[0]->Length(), char(CONSOLE_COLOUR_DEFAULT));
    // The new line carries the number asked for, also when fewer blanks were kept than asked.
    lines_dropped = uint32_t(absolute_line) - uint32_t(lines.Count() - 1);
}

void ConsoleText::Drop_Empty_Newest_Line() {
    // An empty newest line is what a printed newline leaves behind. Removing it loses no position:
    // AddText then finds the newline at the end of the line before and starts a fresh line itself.
    if (lines.Count() > 0 && lines[0]->Is_Empty()) {
        Delete_At(lines, 0);
        Delete_At(line_colours, 0);
    }
}

void ConsoleText::Redraw_Immediately() {
    // Counts as a tenth of a second of fading, 28 colour steps, and takes place even when the
    // console is closed and nothing is presented.
    Fade(0.1f);
    if (state == CONSOLE_CLOSED)
        return;
    Present_Now();
}

// ---------------------------------------------------------------------------------------------
// Input

void ConsoleText::Fade(float dt) {
    // Rounded down, so a dt of 0.01 gives 2 steps and one below about 0.0035 gives none.
    double amount = std::floor(double(dt) * 287.5);
    // Limited before the conversion to int, which would be undefined for a double beyond the int
    // range.
    int step = amount > 1000000.0 ? 1000000 : amount < 0.0 ? 0 : int(amount);
    char* codes = const_cast<char*>(input_colours.Text());
    for (int i = 0; i < input_colours.Length(); ++i) {
        int k = uint8_t(codes[i]);
        // Codes above the default sink toward it and stop there; the default and lower codes are
        // left as they are.
        if (k > CONSOLE_COLOUR_DEFAULT)
            codes[i] = char(std::max(k - step, int(CONSOLE_COLOUR_DEFAULT)));
    }
}

void ConsoleText::Set_Input(const char* text) {
    input.Assign_Text(text);
    input_colours = Filled(input.Length(), char(CONSOLE_COLOUR_TYPED));
    cursor_position = input.Length();
    // The position is an index into the input, the column its place in the visible window. The
    // column stops at its maximum, and longer input shifts under it.
    cursor_column = std::min(cursor_position, CONSOLE_MAX_CURSOR_COLUMN);
    HighlightCommand();
}

void ConsoleText::Token_Starts(DArray<int32_t>& starts) {
    // Scanning the input overwrites the console's own token fields, such as token_start, so
    // results of an earlier scan must be read before this call.
    ConsoleLineReader reader(input.Text());
    while (ScanToken(reader) != TOKEN_END)
        starts.Append(token_start);
}

// Moving left (or deleting back) keeps the cursor column in step; when it would fall below 1
// the visible window jumps back so that up to 15 characters before the cursor show.
void ConsoleText::Move_Cursor_Left_To(int32_t position) {
    int distance = cursor_position - position;
    cursor_position = position;
    cursor_column -= distance;
    // Stepping from position 30 at column 1 to position 29 would give column 0, so the column
    // becomes 15. At position 0 the minimum yields 0, the true start of the line.
    if (cursor_column < 1)
        cursor_column = std::min(15, cursor_position);
}

// The position is not checked here; callers pass one that is neither left of the cursor nor past
// the end of the input.
void ConsoleText::Move_Cursor_Right_To(int32_t position) {
    int distance = position - cursor_position;
    cursor_position = position;
    cursor_column = std::min(cursor_column + distance, CONSOLE_MAX_CURSOR_COLUMN);
}

// Removes the characters from 'from' up to but not including 'to'. The cursor is left alone, so a
// caller deleting before it must move it too.
void ConsoleText::Delete_Input_Range(int32_t from, int32_t to) {
    from = std::max(from, 0);
    to = std::min(to, input.Length());
    // Runs backwards, because a deletion shifts the characters after it and would make ascending
    // indices skip some.
    for (int i = to - 1; i >= from; --i) {
        input.Delete_Char(i);
        input_colours.Delete_Char(i);
    }
}

void ConsoleText::Insert_Typed(char c) {
    // At the end of the input there is no character to replace, so overwrite mode inserts there as
    // well.
    if (insert_mode || cursor_position >= input.Length()) {
        input.Insert_Char(cursor_position, c);
        input_colours.Insert_Char(cursor_position, char(CONSOLE_COLOUR_TYPED));
    } else {
        input.Set_Char(cursor_position, c);
        input_colours.Set_Char(cursor_position, char(CONSOLE_COLOUR_TYPED));
    }
    Move_Cursor_Right_To(cursor_position + 1);
    HighlightCommand();
}

void ConsoleText::Scroll_Older(int lines_count) {
    // The furthest scroll still shows a full page; with fewer lines than a page it is 0.
    int top = std::max(lines.Count() - CONSOLE_PAGE_ROWS, 0);
    scroll_offset = std::clamp(scroll_offset + lines_count, 0, top);
}

void ConsoleText::Scroll_Newer(int lines_count) {
    scroll_offset = std::max(scroll_offset - lines_count, 0);
}

void ConsoleText::Show_History(int index) {
    history_index = index;
    // An index equal to the count is valid and stands for the empty input beyond the oldest line.
    if (index < history.Count())
        input = *history[index];
    else
        input = String_class();
    input_colours = Filled(input.Length(), char(CONSOLE_COLOUR_DEFAULT));
    cursor_position = input.Length();
    cursor_column = std::min(cursor_position, CONSOLE_MAX_CURSOR_COLUMN);
    HighlightCommand();
}

void ConsoleText::History_Up() {
    // The first step up parks the unfinished input in slot 0, from where History_Down brings it
    // back. Changes made to a recalled line are not written back to the history.
    if (!browsing) {
        if (history.Count() <= 1)
            return;
        *history[0] = input;
        browsing = true;
        Show_History(1);
        return;
    }
    // Past the oldest element the input stays empty.
    Show_History(std::min(history_index + 1, history.Count()));
}

void ConsoleText::History_Down() {
    if (!browsing)
        return;
    // With 4 elements, going up stops at index 4, the empty input; the next step down gives 3, the
    // oldest line.
    int index = std::min(history_index, history.Count()) - 1;
    // Back at slot 0 the parked input is shown again and browsing ends, so the next step up parks
    // anew.
    if (index <= 0) {
        browsing = false;
        Show_History(0);
        return;
    }
    Show_History(index);
}

int ConsoleText::Token_Start_Before_Cursor() {
    DArray<int32_t> starts(0);
    Token_Starts(starts);
    int target = 0;
    // The starts ascend, so the last one that passes is the nearest. The comparison is strict: in
    // "move 12 5", with starts 0, 5 and 8, a cursor at 7 goes to 5 and one at 5 goes to 0. With no
    // token before the cursor the result is 0.
    for (int32_t s : starts)
        if (s < cursor_position)
            target = s;
    return target;
}

int ConsoleText::Token_Start_After_Cursor() {
    DArray<int32_t> starts(0);
    Token_Starts(starts);
    int target = input.Length();
    // The mirror case takes the first start beyond the cursor: in "move 12 5" a cursor at 5 goes
    // to 8, and one at 8 goes to 9, the end of the input.
    for (int32_t s : starts)
        if (s > cursor_position) {
            target = s;
            break;
        }
    return target;
}

void ConsoleText::Edit_Key(uint32_t key, bool ctrl, bool shift) {
    switch (key) {
    case VKEY_BACK:
        if (cursor_position == 0)
            return;
        if (ctrl) {
            // Found before the deletion, since it depends on the text and the cursor as they
            // stand.
            const int target = Token_Start_Before_Cursor();
            Delete_Input_Range(target, cursor_position);
            Move_Cursor_Left_To(target);
        } else {
            Delete_Input_Range(cursor_position - 1, cursor_position);
            Move_Cursor_Left_To(cursor_position - 1);
        }
        HighlightCommand();
        return;
    case VKEY_DELETE:
        if (cursor_position >= input.Length())
            return;
        if (ctrl) {
            Delete_Input_Range(cursor_position, Token_Start_After_Cursor());
        } else {
            Delete_Input_Range(cursor_position, cursor_position + 1);
        }
        HighlightCommand();
        return;
    case VKEY_LEFT:
        if (ctrl) {
            Move_Cursor_Left_To(Token_Start_Before_Cursor());
        } else if (cursor_position > 0) {
            Move_Cursor_Left_To(cursor_position - 1);
        }
        return;
    case VKEY_RIGHT:
        // At the end there is nothing to step over, so the key completes the name as Tab does.
        if (cursor_position >= input.Length()) {
            CompleteName(ctrl);
        } else if (ctrl) {
            Move_Cursor_Right_To(Token_Start_After_Cursor());
        } else {
            Move_Cursor_Right_To(cursor_position + 1);
        }
        return;
    case VKEY_HOME:
        if (ctrl) {
            scroll_offset = std::max(lines.Count() - CONSOLE_PAGE_ROWS, 0);
        } else {
            cursor_position = 0;
            cursor_column = 0;
        }
        return;
    case VKEY_END:
        if (ctrl)
            scroll_offset = 0;
        else
            Move_Cursor_Right_To(input.Length());
        return;
    case VKEY_UP:
        if (ctrl)
            Scroll_Older(1);
        else
            History_Up();
        return;
    case VKEY_DOWN:
        if (ctrl)
            Scroll_Newer(1);
        else
            History_Down();
        return;
    case VKEY_PRIOR:
        Scroll_Older(CONSOLE_PAGE_STEP);
        return;
    case VKEY_NEXT:
        Scroll_Newer(CONSOLE_PAGE_STEP);
        return;
    case VKEY_TAB:
        CompleteName(ctrl);
        return;
    case VKEY_SPACE:
        if (ctrl)
            CompleteName(true);
        else
            Insert_Typed(' ');
        return;
    case VKEY_INSERT:
        insert_mode = !insert_mode;
        return;
    case VKEY_RETURN:
        Enter_Line();
        return;
    case VKEY_ESCAPE:
        Request_Close();
        return;
    case VKEY_CONTROL:
        return;
    default:
        break;
    }
    // Ctrl combinations not handled above must not type their letter.
    if (ctrl)
        return;
    char c = Console_Key_Char(key, shift);
    // Also rejects the 0 that Console_Key_Char returns for a key without a character.
    if (c >= 0x20 && c < 0x7F)
        Insert_Typed(c);
}

void ConsoleText::Enter_Line() {
    // The echo keeps the colour of recognised names, while freshly typed characters drop to the
    // default at once instead of fading.
    char* codes = const_cast<char*>(input_colours.Text());
    for (int i = 0; i < input_colours.Length(); ++i)
        if (uint8_t(codes[i]) != CONSOLE_COLOUR_NAME)
            codes[i] = char(CONSOLE_COLOUR_DEFAULT);
    String_class text = input; // the line as entered; handlers may change the input
    String_class echo =
        String_class::Concat(String_class::Concat(String_class(">"), text), String_class("\n"));
    // One code for the prompt and one for the newline make this string as long as the echoed text,
    // so the input's colours stay under their characters.
    String_class echo_colours = String_class::Concat(
        String_class::Concat(String_class::From_Char(char(CONSOLE_COLOUR_PROMPT)), input_colours),
        String_class::From_Char(char(CONSOLE_COLOUR_NEWLINE)));
    // Echoed before the command runs, so that its output appears below the line.
    AddText(echo, echo_colours);
    ConsoleInterpreter(this, text);
    // After a quit request the line is neither stored nor cleared.
    if (quit_requested)
        return;
    if (!text.Is_Empty()) {
        browsing = false;
        // Compared with the latest entry alone; the same line further back is stored again.
        bool repeated = history.Count() > 1 && history[1]->Equals(text);
        if (!repeated) {
            // The capacity includes slot 0. The oldest line leaves before the insertion, so the
            // count does not pass the limit.
            if (history.Count() >= CONSOLE_HISTORY_CAPACITY)
                Delete_At(history, CONSOLE_HISTORY_CAPACITY - 1);
            Insert_At(history, 1, new String_class(text));
        }
    }
    input = String_class();
    input_colours = String_class();
    cursor_position = 0;
    cursor_column = 0;
}

void ConsoleText::Request_Close() {
    // A console already closing is left alone, where a plain Toggle would open it again.
    if (state == CONSOLE_OPEN || state == CONSOLE_OPENING)
        Toggle();
}

// ---------------------------------------------------------------------------------------------
// Animation

void ConsoleText::Toggle() {
    // The angles are not reset, so a change of direction in mid-movement goes on from where the
    // console stands.
    if (state == CONSOLE_OPEN || state == CONSOLE_OPENING)
        state = CONSOLE_CLOSING;
    else
        state = CONSOLE_OPENING;
}

// Returns true just in the call that completes a movement, and false while moving or at rest.
bool ConsoleText::Animate(float dt, float open_time) {
    if (state != CONSOLE_OPENING && state != CONSOLE_CLOSING)
        return false;
    // The share of the opening time that has passed; a time of zero or less counts as all of it.
    float d = open_time > 0.0f ? dt / open_time : 1.0f;
    const float pi = 3.1415927f;
    if (state == CONSOLE_OPENING) {
        bool swing_done = false;
        // Within the last 0.349 radians the swing slows with the square root of what remains: the
        // factor is 1 at the threshold, so the speed does not jump, and 0.5 at a quarter of that
        // angle.
        if (swing_angle > -0.34906587f)
            swing_angle += d * 1.7453293f * std::sqrt(std::max(-swing_angle * 2.8647888f, 0.0f));
        else
            swing_angle += d * 1.7453293f;
        if (swing_angle >= 0.0f) {
            swing_angle = 0.0f;
            swing_done = true;
        }
        bool flip_done = false;
        // Below 0.628 the speed is five times the angle, which equals pi at the threshold and so
        // joins smoothly. Such an approach never quite reaches zero, hence the cut-off at 0.001.
        if (flip_angle >= 0.62831855f)
            flip_angle -= d * pi;
        else
            flip_angle -= d * flip_angle * 5.0f;
        if (flip_angle <= 0.001f) {
            flip_angle = 0.0f;
            flip_done = true;
        }
        // The two movements may finish at different times; the first is held at its end value
        // until the other arrives.
        if (flip_done && swing_done) {
            state = CONSOLE_OPEN;
            return true;
        }
        return false;
    }
    bool swing_done = false;
    // Closing speeds up as it goes: the factor is 1 at angle 0 and 2 at 1.745 radians. The flip
    // below does likewise, reaching 2 at pi.
    swing_angle -= d * (1.0f + std::fabs(swing_angle) * 0.5729578f) * 1.7453293f;
    if (swing_angle <= CONSOLE_SWING_CLOSED) {
        swing_angle = CONSOLE_SWING_CLOSED;
        swing_done = true;
    }
    bool flip_done = false;
    flip_angle += d * (1.0f + flip_angle * 0.31830987f) * pi;
    if (flip_angle >= pi) {
        flip_angle = pi;
        flip_done = true;
    }
    if (flip_done && swing_done) {
        state = CONSOLE_CLOSED;
        // A step this large takes all fading input colours to the default in one go.
        Fade(1000000.0f);
        fading = false;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Keys to characters

char Console_Key_Char(uint32_t key, bool shift) {
    // Letters depend on Shift alone; Caps Lock is not consulted.
    if (key >= VKEY_A && key < VKEY_A + 26)
        return char(shift ? 'A' + (key - VKEY_A) : 'a' + (key - VKEY_A));
    if (key >= VKEY_0 && key < VKEY_0 + 10) {
        // Indexed by the digit, in the order of a US keyboard: Shift with 2 gives '@'.
        static const char shifted[] = ")!@#$%^&*(";
        return shift ? shifted[key - VKEY_0] : char('0' + (key - VKEY_0));
    }
    if (key >= VKEY_NUMPAD0 && key < VKEY_NUMPAD0 + 10)
        return char('0' + (key - VKEY_NUMPAD0));
    switch (key) {
    case VKEY_SPACE:
        return ' ';
    case VKEY_MULTIPLY:
        return '*';
    case VKEY_ADD:
        return '+';
    case VKEY_SUBTRACT:
        return '-';
    case VKEY_DECIMAL:
        return '.';
    case VKEY_DIVIDE:
        return '/';
    case VKEY_OEM_1:
        return shift ? ':' : ';';
    case VKEY_OEM_PLUS:
        return shift ? '+' : '=';
    case VKEY_OEM_COMMA:
        return shift ? '<' : ',';
    case VKEY_OEM_MINUS:
        return shift ? '_' : '-';
    case VKEY_OEM_PERIOD:
        return shift ? '>' : '.';
    case VKEY_OEM_2:
        return shift ? '?' : '/';
    case VKEY_OEM_3:
        return shift ? '~' : '`';
    case VKEY_OEM_4:
        return shift ? '{' : '[';
    case VKEY_OEM_5:
        return shift ? '|' : '\\';
    case VKEY_OEM_6:
        return shift ? '}' : ']';
    case VKEY_OEM_7:
        return shift ? '"' : '\'';
    default:
        // Zero means that the key types nothing.
        return 0;
    }
}
