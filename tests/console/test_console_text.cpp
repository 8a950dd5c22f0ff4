// The console's text part: scrollback wrapping and limits, in-place rewriting, the edit line
// replayed from key codes, the history, fading and the open/close animation.
#include "console/console_entries.h"
#include "console/console_text.h"
#include "core/settings.h"
#include "sys/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sys;

namespace {

// A console whose immediate redraws are counted.
class Counting_Console : public ConsoleText {
  public:
    using ConsoleText::ConsoleText;
    // Goes up by one per Present_Now call made by the base class, so a check compares it with an
    // earlier reading or with the total expected from a new console.
    int presents = 0;

  protected:
    // Replaces the drawing instead of extending it: the base version is not called, so the count
    // can be checked without anything being put on a screen.
    void Present_Now() override { ++presents; }
};

void Print(ConsoleText& c, const std::string& text) {
    c.Print(String_class(text.c_str()));
}

// The lines oldest first.
std::vector<std::string> Lines(const ConsoleText& c) {
    std::vector<std::string> out;
    // Line(0) is the newest line and the highest index the oldest, hence the countdown. After
    // "abc\n" the result is "abc\n" followed by the empty line that the newline started.
    for (int i = c.Line_Count() - 1; i >= 0; --i)
        out.push_back(c.Line(i).Text());
    return out;
}

// A line's text and its colour codes are two strings with one code per character. Cutting, moving
// a word, filling with blanks and writing in place must change both alike, so the lengths are
// compared line by line; the streamed index names the line that differs.
void Expect_Parallel_Colours(const ConsoleText& c) {
    for (int i = 0; i < c.Line_Count(); ++i)
        EXPECT_EQ(c.Line(i).Length(), c.Line_Colours(i).Length()) << i;
}

// Builds runs of exact length to reach the wrapping edge: S(61, 'a') fills a line and S(62, 'a')
// runs one character over it.
std::string S(int n, char c) {
    return std::string(size_t(n), c);
}

// The prints are kept as separate calls because the split matters: 61 characters and then "b" in a
// second print leave the full line without a newline, while 62 characters in one print cut the
// word and store a newline after the 61st.
struct Wrap_Case {
    const char* what;
    std::vector<std::string> prints;
    std::vector<std::string> lines;
};

TEST(ConsoleScrollback, Wrapping) {
    // A line holds 61 characters, and its newline may stand after them as a 62nd. With 55 x, a
    // blank at index 55 and 10 y, five y fit before the edge; as 10 is not more than 55 the word
    // moves and its five places turn into blanks. With "x " and 70 y the last blank is at index 1,
    // so the word is cut after 59 y and 11 go to the next line.
    const std::vector<Wrap_Case> cases = {
        {"a text ending in a newline leaves an empty newest line", {"abc\n"}, {"abc\n", ""}},
        {"prints continue the newest line", {"ab", "cd\n"}, {"abcd\n", ""}},
        {"a full line stays without newline; the next print starts a line",
         {S(61, 'a'), "b"},
         {S(61, 'a'), "b"}},
        {"a word running over the edge in one print is cut",
         {S(62, 'a')},
         {S(61, 'a') + "\n", "a"}},
        {"a blank at a full line becomes its newline",
         {S(61, 'a') + " b"},
         {S(61, 'a') + "\n", "b"}},
        {"a newline at a full line is not kept twice",
         {S(61, 'a') + "\nb"},
         {S(61, 'a') + "\n", "b"}},
        {"a word moves to the next line when it fits the index of the last blank",
         {S(55, 'x') + " " + S(10, 'y')},
         {S(55, 'x') + " " + S(5, ' '), S(10, 'y')}},
        {"a longer word is cut at the width",
         {"x " + S(70, 'y')},
         {"x " + S(59, 'y') + "\n", S(11, 'y')}},
        {"after a full line ending in a blank the next character starts a line",
         {S(60, 'x') + " y"},
         {S(60, 'x') + " \n", "y"}},
    };
    for (const Wrap_Case& c : cases) {
        // A new console per case, since prints continue the newest line and the text of one case
        // would otherwise run into the next.
        ConsoleText console(300);
        for (const std::string& p : c.prints)
            Print(console, p);
        EXPECT_EQ(Lines(console), c.lines) << c.what;
        Expect_Parallel_Colours(console);
    }
}

TEST(ConsoleScrollback, ColoursFollowTheCharacters) {
    ConsoleText console(300);
    // The same text as in the moved word case above: indices 56 to 60 of the older line are the
    // places the y left, and the ten y begin the newest line with the colour they were printed in.
    console.PrintColored(String_class((S(55, 'x') + " " + S(10, 'y')).c_str()), 7);
    const String_class& kept = console.Line_Colours(1);
    EXPECT_EQ(uint8_t(kept.Char_At(0)), 7);
    EXPECT_EQ(uint8_t(kept.Char_At(57)), CONSOLE_COLOUR_DEFAULT); // blank where the word was
    EXPECT_EQ(uint8_t(console.Line_Colours(0).Char_At(0)), 7);
    // Ends the newest line, which holds the ten y at indices 0 to 9. The newline lands at index
    // 10, and the line becomes Line(1) because an empty one is started after it.
    console.Print(String_class("\n"));
    EXPECT_EQ(uint8_t(console.Line_Colours(1).Char_At(10)), CONSOLE_COLOUR_NEWLINE);
}

TEST(ConsoleScrollback, LineLimitKeepsAtLeastThirty) {
    // The limit asked for is below the least one allowed and is raised to 30.
    ConsoleText console(5);
    EXPECT_EQ(console.Line_Limit(), 30);
    for (int i = 0; i < 40; ++i)
        Print(console, "line " + std::to_string(i) + "\n");
    EXPECT_EQ(console.Line_Count(), 30);
    EXPECT_EQ(console.Line(0).Length(), 0);
    EXPECT_STREQ(console.Line(29).Text(), "line 11\n");
    ConsoleText bigger(500);
    EXPECT_EQ(bigger.Line_Limit(), 500);
}

TEST(ConsoleScrollback, ProgressRewrittenInPlace) {
    Counting_Console console(300, CONSOLE_OPEN);
    int32_t line = -1, column = -1;
    console.GetCursor(line, column);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(column, 0);
    Print(console, "Loading ");
    // The position is taken right after "Loading ", whose eight characters fill columns 0 to 7.
    // Later writes start at column 8 and leave the label alone.
    console.GetCursor(line, column);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(column, 8);
    int presents = console.presents;
    // WriteAt replaces only as many characters as it is given. The figures grow from two to four
    // characters, so none leaves the end of an earlier one behind.
    for (const char* figure : {"5%", "50%", "100%"})
        console.WriteAt(line, column, String_class(figure));
    // One redraw per WriteAt call on an open console, which is what makes the progress visible
    // while the caller is still busy.
    EXPECT_EQ(console.presents, presents + 3);
    Print(console, " done\n");
    EXPECT_EQ(Lines(console), (std::vector<std::string>{"Loading 100% done\n", ""}));
    Expect_Parallel_Colours(console);
    // The newest line is empty: the cursor stands on it; once it is dropped, past it.
    console.GetCursor(line, column);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 0);
    console.Drop_Empty_Newest_Line();
    console.GetCursor(line, column);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 0);
    console.WriteAt(line, column, String_class("Saving"));
    EXPECT_EQ(Lines(console), (std::vector<std::string>{"Loading 100% done\n", "Saving"}));
    // Past the end of a line: blanks of the filler colour.
    console.WriteAt(1, 9, String_class("7"));
    // "Saving" ends at column 5 and the write was at column 9, so columns 6 to 8 are filled with
    // blanks. They carry the filler colour, while the written character has the default one.
    EXPECT_STREQ(console.Line(0).Text(), "Saving   7");
    EXPECT_EQ(uint8_t(console.Line_Colours(0).Char_At(7)), CONSOLE_COLOUR_FILLER);
    EXPECT_EQ(uint8_t(console.Line_Colours(0).Char_At(9)), CONSOLE_COLOUR_DEFAULT);
    // Beyond the last line: lines of one blank first.
    console.WriteAt(4, 2, String_class("x"));
    EXPECT_EQ(Lines(console),
              (std::vector<std::string>{"Loading 100% done\n", "Saving   7", " ", " ", "  x"}));
    // Bad positions change nothing.
    console.WriteAt(-1, 0, String_class("bad"));
    console.WriteAt(0, -3, String_class("bad"));
    // Neither a negative line nor a negative column adds a line or touches a text: the five lines
    // from before are still there.
    EXPECT_EQ(console.Line_Count(), 5);
    Expect_Parallel_Colours(console);
}

TEST(ConsoleScrollback, AProgressPositionKeepsItsLinePastTheLineLimit) {
    // A full scrollback of 30 lines: every new line drops the oldest. A position taken before
    // more lines are printed still names the line it was taken on, and one whose line has been
    // dropped since writes nothing.
    ConsoleText console(30, CONSOLE_OPEN);
    console.immediate_redraw = false;
    for (int i = 0; i < 40; ++i)
        Print(console, "line " + std::to_string(i) + "\n");
    Print(console, "Saving ");
    int32_t line = -1, column = -1;
    console.GetCursor(line, column);
    EXPECT_EQ(line, 40);
    EXPECT_EQ(column, 7);
    // The newline comes first here: it ends the current line, and the note starts the next. After
    // five rounds the "Saving" line is five places behind the newest, at Line(5).
    for (int i = 0; i < 5; ++i)
        Print(console, "\nnote " + std::to_string(i));
    console.WriteAt(line, column, String_class("100%"));
    EXPECT_STREQ(console.Line(5).Text(), "Saving 100%"); // written over its newline
    EXPECT_STREQ(console.Line(0).Text(), "note 4");
    // The draw's dropping of an empty newest line changes no number.
    Print(console, "\n");
    int32_t before = -1, after = -1;
    console.GetCursor(before, column);
    console.Drop_Empty_Newest_Line();
    console.GetCursor(after, column);
    EXPECT_EQ(before, after);
    // 47 lines were started and 30 kept: "line 17", the oldest kept, has the number 17; the
    // line of number 16 went already.
    EXPECT_STREQ(console.Line(console.Line_Count() - 1).Text(), "line 17\n");
    // Numbers below the oldest line kept are ignored and not moved up to it. The loop further down
    // searches the whole buffer for the text, since a wrong offset could have put it on some other
    // line.
    console.WriteAt(16, 0, String_class("gone"));
    console.WriteAt(17, 0, String_class("kept"));
    // Four characters were written over "line", so the blank, the 17 and the newline stay. The
    // index comes from Line_Count() because the drop above has changed the number of lines held.
    EXPECT_STREQ(console.Line(console.Line_Count() - 1).Text(), "kept 17\n");
    for (int i = 0; i < console.Line_Count(); ++i)
        EXPECT_EQ(std::string(console.Line(i).Text()).find("gone"), std::string::npos);
    // A position far past the end adds at most a full buffer of blank lines, and the line it
    // writes carries the number asked for.
    console.WriteAt(2000000000, 1, String_class("far"));
    // Adding a line for each number up to two billion would not end in useful time, so no more
    // blank lines are made than the buffer can hold, and the count stays at the limit.
    EXPECT_EQ(console.Line_Count(), 30);
    EXPECT_STREQ(console.Line(0).Text(), " far");
    // The number jumps with the write: the newest line is now 2000000000, and the column is 4,
    // after one filler blank and "far".
    console.GetCursor(line, column);
    EXPECT_EQ(line, 2000000000);
    EXPECT_EQ(column, 4);
}

// A redraw on printing needs two things, the flag and a console that is not closed. Each is taken
// away in turn, and the count must then stand still.
TEST(ConsoleScrollback, ImmediateRedrawOnlyWhenAskedAndNotClosed) {
    Counting_Console open(300, CONSOLE_OPEN);
    Print(open, "a");
    EXPECT_EQ(open.presents, 1);
    open.immediate_redraw = false;
    Print(open, "b");
    EXPECT_EQ(open.presents, 1);
    Counting_Console closed(300, CONSOLE_CLOSED);
    Print(closed, "a");
    EXPECT_EQ(closed.presents, 0);
}

// Key replay helpers.
struct Key {
    // The order of the members carries the short notation used in the cases: a second value sets
    // ctrl, and shift needs ctrl given first, as in {code, false, true}.
    uint32_t code;
    bool ctrl = false;
    bool shift = false;
};

// The modifiers go along with each key as arguments, so no separate press or release of ctrl or
// shift has to be replayed.
void Replay(ConsoleText& c, const std::vector<Key>& keys) {
    for (const Key& k : keys)
        c.Edit_Key(k.code, k.ctrl, k.shift);
}

// Turns text into key presses of a US keyboard: capitals are the letter key with shift, "(" is
// shift and 9, and the double quote is shift with VKEY_OEM_7. A character without a branch adds no
// key, so a new case using one needs a new branch first.
std::vector<Key> Typed(const std::string& text) {
    std::vector<Key> keys;
    for (char ch : text) {
        if (ch >= 'a' && ch <= 'z')
            keys.push_back({VKEY_A + uint32_t(ch - 'a')});
        else if (ch >= 'A' && ch <= 'Z')
            keys.push_back({VKEY_A + uint32_t(ch - 'A'), false, true});
        else if (ch >= '0' && ch <= '9')
            keys.push_back({VKEY_0 + uint32_t(ch - '0')});
        else if (ch == ' ')
            keys.push_back({VKEY_SPACE});
        else if (ch == '(')
            keys.push_back({VKEY_0 + 9, false, true});
        else if (ch == ',')
            keys.push_back({VKEY_OEM_COMMA});
        else if (ch == '"')
            keys.push_back({VKEY_OEM_7, false, true});
    }
    return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    // The left operand was taken by value, so appending to it leaves the caller's vector as it was
    // and lets a case chain typed text, single keys and more text.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The keys start from an empty input with the cursor at 0. The expected cursor is an index from 0
// to the length of the input, where the length means behind the last character.
struct Edit_Case {
    const char* what;
    std::vector<Key> keys;
    const char* input;
    int cursor;
};

TEST(ConsoleEditing, KeysReplayed) {
    // Plain keys first, then the same keys with ctrl held, marked by a leading c. With ctrl the
    // steps go by token instead of by character.
    const Key left{VKEY_LEFT}, right{VKEY_RIGHT}, home{VKEY_HOME}, end{VKEY_END};
    const Key back{VKEY_BACK}, del{VKEY_DELETE}, ins{VKEY_INSERT};
    const Key cleft{VKEY_LEFT, true}, cright{VKEY_RIGHT, true}, cback{VKEY_BACK, true},
        cdel{VKEY_DELETE, true};
    // The ctrl steps use token starts. In "Sun 1 22" these are 0, 4 and 6: from the end at 8, ctrl
    // and left goes to 6 and then 4, and from 0 ctrl and right goes to 4 and then 6. Without a
    // further token, right stops at the end and left at 0. The deleting keys take out the text the
    // same step would cross, so ctrl and backspace behind "Sun 1 " leaves "Sun ".
    const std::vector<Edit_Case> cases = {
        {"typing", Typed("Ab 9("), "Ab 9(", 5},
        {"insert before the cursor", Typed("ac") + std::vector<Key>{left} + Typed("b"), "abc", 2},
        {"overwrite mode", Typed("abc") + std::vector<Key>{home, ins} + Typed("xy"), "xyc", 2},
        {"overwrite at the end appends", Typed("ab") + std::vector<Key>{ins} + Typed("c"), "abc",
         3},
        {"backspace", Typed("abc") + std::vector<Key>{back}, "ab", 2},
        {"backspace at 0", Typed("abc") + std::vector<Key>{home, back}, "abc", 0},
        {"delete", Typed("abc") + std::vector<Key>{home, del}, "bc", 0},
        {"delete at the end", Typed("abc") + std::vector<Key>{del}, "abc", 3},
        {"home and end", Typed("abc") + std::vector<Key>{home, right, end}, "abc", 3},
        {"left at 0 and right at a known end", Typed("q") + std::vector<Key>{left, left}, "q", 0},
        {"ctrl left to token starts", Typed("Sun 1 22") + std::vector<Key>{cleft, cleft},
         "Sun 1 22", 4},
        {"ctrl left inside a token", Typed("Sun 123") + std::vector<Key>{left, cleft}, "Sun 123",
         4},
        {"ctrl left past the first token", Typed("  ab") + std::vector<Key>{cleft, cleft}, "  ab",
         0},
        {"ctrl right to the next token", Typed("Sun 1 22") + std::vector<Key>{home, cright, cright},
         "Sun 1 22", 6},
        {"ctrl right without a next token", Typed("Sun 1") + std::vector<Key>{home, cright, cright},
         "Sun 1", 5},
        {"ctrl backspace deletes the token before", Typed("Sun 1 22") + std::vector<Key>{cback},
         "Sun 1 ", 6},
        {"ctrl backspace from a blank", Typed("Sun 1 ") + std::vector<Key>{cback}, "Sun ", 4},
        {"ctrl delete to the next token", Typed("Sun 1 22") + std::vector<Key>{home, cdel}, "1 22",
         0},
        {"ctrl delete of the last token", Typed("Sun 1") + std::vector<Key>{left, cdel}, "Sun ", 4},
        {"ctrl and a letter types nothing", std::vector<Key>{{VKEY_A, true}, {VKEY_CONTROL}}, "",
         0},
        {"keys without a character", std::vector<Key>{{VKEY_F1}, {VKEY_NUMLOCK}}, "", 0},
    };
    for (const Edit_Case& c : cases) {
        ConsoleText console(300, CONSOLE_OPEN);
        console.immediate_redraw = false;
        // The entry table is needed because typing looks up names. The cases spell "Sun" as it is
        // registered, so the lookup does not alter the expected text.
        Register_Console_Entries(&console);
        Replay(console, c.keys);
        EXPECT_STREQ(console.Input().Text(), c.input) << c.what;
        EXPECT_EQ(console.Cursor_Position(), c.cursor) << c.what;
        EXPECT_EQ(console.Input().Length(), console.Input_Colours().Length()) << c.what;
    }
}

TEST(ConsoleEditing, CursorColumnFollowsTheVisibleWindow) {
    ConsoleText console(300, CONSOLE_OPEN);
    // The visible part shows the cursor at column 60 at most, so with 100 characters typed it
    // starts at character 40.
    Replay(console, Typed(S(100, 'a')));
    EXPECT_EQ(console.Cursor_Position(), 100);
    EXPECT_EQ(console.Cursor_Column(), 60);
    // Moves the cursor from 100 to 41 while the visible part stays where it is, which brings the
    // column from 60 down to 1.
    for (int i = 0; i < 59; ++i)
        console.Edit_Key(VKEY_LEFT, false, false);
    EXPECT_EQ(console.Cursor_Column(), 1);
    console.Edit_Key(VKEY_LEFT, false, false); // the window jumps back by up to 15
    // At position 40 the column would have been 0 with nothing visible to the left. The visible
    // part moved back by 15 to start at character 25, and 40 - 25 is the column checked next.
    EXPECT_EQ(console.Cursor_Position(), 40);
    EXPECT_EQ(console.Cursor_Column(), 15);
    console.Edit_Key(VKEY_END, false, false);
    EXPECT_EQ(console.Cursor_Column(), 60);
    console.Edit_Key(VKEY_HOME, false, false);
    EXPECT_EQ(console.Cursor_Column(), 0);
    // Near the start the jump stops at the position.
    console.Edit_Key(VKEY_RIGHT, false, false);
    console.Edit_Key(VKEY_RIGHT, false, false);
    console.Edit_Key(VKEY_BACK, false, false);
    EXPECT_EQ(console.Cursor_Position(), 1);
    EXPECT_EQ(console.Cursor_Column(), 1);
    console.Edit_Key(VKEY_BACK, false, false);
    EXPECT_EQ(console.Cursor_Column(), 0);
}

TEST(ConsoleEditing, TypedColoursFade) {
    ConsoleText console(300, CONSOLE_OPEN);
    Replay(console, Typed("ab"));
    EXPECT_EQ(uint8_t(console.Input_Colours().Char_At(0)), CONSOLE_COLOUR_TYPED);
    // Fading counts the code down from the typed colour towards the default one: 255 less 28 steps
    // gives 227.
    console.Fade(0.1f); // 28 steps
    EXPECT_EQ(uint8_t(console.Input_Colours().Char_At(0)), 255 - 28);
    console.Fade(1.0f);
    EXPECT_EQ(uint8_t(console.Input_Colours().Char_At(1)), CONSOLE_COLOUR_DEFAULT);
    console.Set_Input("xyz");
    // A very long time step must stop at the default colour. Counting on past it would give some
    // other colour code.
    console.Fade(1000000.0f);
    EXPECT_EQ(uint8_t(console.Input_Colours().Char_At(2)), CONSOLE_COLOUR_DEFAULT);
}

TEST(ConsoleEditing, ScrollbackKeys) {
    ConsoleText console(300, CONSOLE_OPEN);
    for (int i = 0; i < 30; ++i)
        Print(console, "row\n"); // 31 lines with the empty newest
    ASSERT_EQ(console.Line_Count(), 31);
    const Key cup{VKEY_UP, true}, cdown{VKEY_DOWN, true};
    // Page up moves by 11 lines and page down by the same. With 31 lines the greatest offset is 31
    // - 12 = 19, so the second page up goes from 11 to 19 and not to 22.
    console.Edit_Key(VKEY_PRIOR, false, false);
    EXPECT_EQ(console.Scroll_Offset(), 11);
    console.Edit_Key(VKEY_PRIOR, false, false);
    EXPECT_EQ(console.Scroll_Offset(), 19); // at most count - 12
    console.Edit_Key(cup.code, true, false);
    EXPECT_EQ(console.Scroll_Offset(), 19);
    console.Edit_Key(VKEY_NEXT, false, false);
    EXPECT_EQ(console.Scroll_Offset(), 8);
    console.Edit_Key(cdown.code, true, false);
    EXPECT_EQ(console.Scroll_Offset(), 7);
    console.Edit_Key(VKEY_END, true, false);
    EXPECT_EQ(console.Scroll_Offset(), 0);
    // Already at the newest line, so the offset stays 0 and does not go negative.
    console.Edit_Key(cdown.code, true, false);
    EXPECT_EQ(console.Scroll_Offset(), 0);
    console.Edit_Key(VKEY_HOME, true, false);
    EXPECT_EQ(console.Scroll_Offset(), 19);
    Print(console, "new"); // printing shows the newest line again
    EXPECT_EQ(console.Scroll_Offset(), 0);
    ConsoleText few(300, CONSOLE_OPEN);
    // Two lines only: 2 - 12 would be negative, so there is nothing to scroll and the offset stays
    // 0.
    Print(few, "one\n");
    few.Edit_Key(VKEY_PRIOR, false, false);
    EXPECT_EQ(few.Scroll_Offset(), 0);
}

TEST(ConsoleHistory, EnterUpDown) {
    ConsoleText console(300, CONSOLE_OPEN);
    console.immediate_redraw = false;
    Register_Console_Entries(&console);
    // Enter on an empty input: ">" and a newline, nothing remembered.
    console.Enter_Line();
    EXPECT_STREQ(console.Line(1).Text(), ">\n");
    // The one entry is the slot at index 0, which holds the unfinished input while older lines are
    // shown. Remembered lines start at index 1, newest first.
    EXPECT_EQ(console.History_Count(), 1);
    // Up with only the slot does nothing.
    console.Edit_Key(VKEY_UP, false, false);
    EXPECT_EQ(console.Input().Length(), 0);
    // Four lines are entered, but the second "second" directly follows its equal and adds nothing,
    // so the count becomes the slot plus three.
    for (const char* line : {"first", "second", "second", "third"}) {
        console.Set_Input(line);
        console.Enter_Line();
    }
    ASSERT_EQ(console.History_Count(), 4); // the repeated line is stored once
    EXPECT_STREQ(console.History(1).Text(), "third");
    EXPECT_STREQ(console.History(3).Text(), "first");
    console.Set_Input("draft");
    std::vector<std::string> shown;
    // Up walks through indices 1, 2 and 3, then one place past the oldest line, where the input is
    // empty, and stays there on the fifth press. Down returns the same way to index 0, which gives
    // back the draft, and the last press has no further place to go.
    for (uint32_t key : {VKEY_UP, VKEY_UP, VKEY_UP, VKEY_UP, VKEY_UP, VKEY_DOWN, VKEY_DOWN,
                         VKEY_DOWN, VKEY_DOWN, VKEY_DOWN}) {
        console.Edit_Key(key, false, false);
        shown.push_back(console.Input().Text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"third", "second", "first", "", "", "first",
                                               "second", "third", "draft", "draft"}));
    // The cursor stands behind the recalled text, five characters for "draft", so typing goes on
    // at its end.
    EXPECT_EQ(console.Cursor_Position(), 5);
    EXPECT_EQ(uint8_t(console.Input_Colours().Char_At(0)), CONSOLE_COLOUR_DEFAULT);
}

TEST(ConsoleHistory, KeepsNinetyNineLines) {
    ConsoleText console(300, CONSOLE_OPEN);
    console.immediate_redraw = false;
    for (int i = 0; i < 120; ++i) {
        console.Set_Input(("cmd" + std::to_string(i)).c_str());
        console.Enter_Line();
    }
    ASSERT_EQ(console.History_Count(), CONSOLE_HISTORY_CAPACITY);
    // Index k holds command 120 - k: the newest is 119 at index 1, and the last one kept, at index
    // 99, is 21. The older ones were pushed out.
    EXPECT_STREQ(console.History(1).Text(), "cmd119");
    EXPECT_STREQ(console.History(99).Text(), "cmd21");
}

TEST(ConsoleAnimation, OpensClosesAndReverses) {
    ConsoleText console(300, CONSOLE_CLOSED);
    EXPECT_EQ(console.Flip_Angle(), CONSOLE_FLIP_CLOSED);
    EXPECT_EQ(console.Swing_Angle(), CONSOLE_SWING_CLOSED);
    EXPECT_FALSE(console.Animate(0.02f, 1.5f)); // closed: nothing moves
    console.Toggle();
    ASSERT_EQ(console.State(), CONSOLE_OPENING);
    int steps = 0;
    // Animate returns true on the step that reaches the end position. It also returns false on a
    // console at rest, so the step limit keeps this loop finite if the opening never completes.
    while (!console.Animate(0.02f, 1.5f) && steps < 10000)
        ++steps;
    EXPECT_EQ(console.State(), CONSOLE_OPEN);
    EXPECT_EQ(console.Flip_Angle(), 0.0f);
    EXPECT_EQ(console.Swing_Angle(), 0.0f);
    // More than 20 steps shows that the angles really travel and the console does not jump open at
    // the first call.
    EXPECT_GT(steps, 20);
    EXPECT_LT(steps, 10000);
    // Escape closes; CONSOLE while closing reverses from the current angles.
    console.Edit_Key(VKEY_ESCAPE, false, false);
    ASSERT_EQ(console.State(), CONSOLE_CLOSING);
    console.Animate(0.1f, 1.5f);
    // Remembered to prove the reversal: after Toggle and one small step the angle must be a little
    // below this value, still on its way from where the closing had brought it.
    float flip = console.Flip_Angle();
    EXPECT_GT(flip, 0.0f);
    console.Toggle();
    EXPECT_EQ(console.State(), CONSOLE_OPENING);
    console.Animate(0.01f, 1.5f);
    EXPECT_LT(console.Flip_Angle(), flip);
    // Turns the opening round into closing again, which the loop below depends on: it has no step
    // limit and ends only when Animate reports the closed position.
    console.Toggle();
    console.Set_Input("ab");
    while (!console.Animate(0.02f, 1.5f))
        ;
    EXPECT_EQ(console.State(), CONSOLE_CLOSED);
    EXPECT_EQ(console.Flip_Angle(), CONSOLE_FLIP_CLOSED);
    EXPECT_EQ(console.Swing_Angle(), CONSOLE_SWING_CLOSED);
    // Reaching the closed position sets the colours of the input to the default; the text itself
    // is still there to be read.
    EXPECT_EQ(uint8_t(console.Input_Colours().Char_At(0)), CONSOLE_COLOUR_DEFAULT);
}

} // namespace
