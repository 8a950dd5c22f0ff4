// The console's scanner, its interpreter of typed lines and the two typing aids.
//
// Grammar of a line: a first token that names an entry, then by the entry's type an optional
// "=" and a value: an integral number (integer and logical entries), a number (float entries),
// three numbers optionally written "(x, y, z" (vector entries), or any text (string entries: a
// quotation's contents, else the rest of the line). A name alone shows a variable's value.
// Anything after the value is ignored. Every message goes to the scrollback in colour 140.
#include "console/console_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Scans a typed line into tokens, finds the entry its first word names, and then runs, shows or
// sets that entry. ScanToken hands its results over in fields of the console (token_text,
// token_start, quoted_text, integer_value, real_value, found_entry); a later scan may overwrite
// them, so whatever is needed longer has to be taken out first. ConsoleInterpreter chooses a Run_
// function by the entry's kind; it checks the value, stores it in the entry and then calls the
// handler. The typing aids run the same scanner over the input line and so change the same fields.
Console_Model_Hooks Console_Model_Hook;

namespace {

// Null while no handler runs; Active_Console then falls back to Console_Text_Instance.
ConsoleText* g_running = nullptr;

// Sets the running console for the lifetime of a handler call.
class Running_Console {
  public:
    // The earlier pointer is kept, not assumed null: a handler may itself interpret a line, and
    // the outer handler must find its own console again afterwards.
    explicit Running_Console(ConsoleText* console) : previous(g_running) { g_running = console; }
    ~Running_Console() { g_running = previous; }
    Running_Console(const Running_Console&) = delete;
    Running_Console& operator=(const Running_Console&) = delete;

  private:
    ConsoleText* previous;
};

bool Is_White(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// Plain ASCII comparisons, independent of the locale: bytes above 127 are neither letters, digits
// nor blanks, and neither is the terminating zero, which ends the scans over raw text.
bool Is_Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool Is_Digit(char c) {
    return c >= '0' && c <= '9';
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

void Say(ConsoleText* console, const std::string& text) {
    console->Print(String_class(text.c_str()));
}

// The format must take exactly one double. With "%f" even the largest float needs fewer than 50
// characters, so the buffer does not cut it.
std::string Format(const char* format, double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}
std::string Format_Int(int32_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%i", value);
    return buffer;
}

std::string Token(const ConsoleText* console) {
    return console->token_text.Text();
}

// The eight model-editing commands that the interpreter runs itself.
bool Is_Model_Command(const char* name) {
    // Compared case-sensitively, which suffices because the interpreter passes the entry's own
    // spelling, not the typed one.
    static const char* const names[] = {"DeleteConModel", "DeleteModel",    "MoveConModel",
                                        "MoveModel",      "PaintModel",     "PaintConModel",
                                        "ModelPlateID",   "ConModelPlateID"};
    for (const char* n : names)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

// A first word offered to the model maker must be a plain file title: no separator, no drive,
// no parent step (a quoted first word may hold any character).
bool Is_Plain_Model_Name(const char* name) {
    // An empty name can come from an empty quotation ("") as the first word.
    if (!name[0])
        return false;
    if (std::strchr(name, '\\') || std::strchr(name, '/') || std::strchr(name, ':'))
        return false;
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    return std::strstr(name, "..") == nullptr;
}

// The model hook gets the first chance at a word that names no entry; the message appears when
// there is no hook, the name is not plain, or the hook returns false. The reader stands behind the
// first word, so the hook can scan the rest of the line.
void Unknown_Command(ConsoleText* console, ConsoleLineReader& reader, const String_class& name) {
    if (Console_Model_Hook.model_file && Is_Plain_Model_Name(name.Text()) &&
        Console_Model_Hook.model_file(console, reader, name.Text()))
        return;
    Say(console, std::string(name.Text()) + ": unknown command\n");
}

// Reads one vector component (an optional leading separator token first); false when it is
// no number (the message is the caller's).
bool Read_Component(ConsoleText* console, ConsoleLineReader& reader, ConsoleTokenKind skip,
                    float& value) {
    ConsoleTokenKind kind = console->ScanToken(reader);
    // Just one separator is skipped, and it may be missing: "1 2 3" and "1, 2, 3" read alike,
    // while a second comma in a row is no number and fails.
    if (kind == skip)
        kind = console->ScanToken(reader);
    if (kind == TOKEN_INTEGER) {
        value = float(console->integer_value);
        return true;
    }
    if (kind == TOKEN_REAL) {
        value = console->real_value;
        return true;
    }
    return false;
}

// Indexed by component: the token that may stand before x, y and z.
const ConsoleTokenKind VECTOR_SEPARATORS[3] = {TOKEN_OPEN, TOKEN_COMMA, TOKEN_COMMA};

std::string Range_Message(const std::string& token, const std::string& low,
                          const std::string& high) {
    // For instance "12: must be in range 0...10".
    return token + ": must be in range " + low + "..." + high + "\n";
}

// Handlers are called through here so that Active_Console returns the console whose line is
// running, and what they print lands there.
void Call(ConsoleText* console, ConsoleEntry* entry, ConsoleValue* value, int32_t extra) {
    Running_Console running(console);
    entry->handler(value, extra);
}

// "3.0" and "1e3" pass as 3 and 1000, because the scanner turns integral numbers into integer
// tokens; "3.5" is refused.
void Run_Integer(ConsoleText* console, ConsoleEntry* e, ConsoleTokenKind kind) {
    if (kind != TOKEN_INTEGER) {
        Say(console, Token(console) + ": bad value, integer number expected\n");
        return;
    }
    int32_t v = console->integer_value;
    // Both limits are allowed values. A refused value returns before anything is stored, so the
    // entry keeps its old one.
    if (e->has_range && (v < e->minimum.Int() || v > e->maximum.Int())) {
        Say(console, Range_Message(Token(console), Format_Int(e->minimum.Int()),
                                   Format_Int(e->maximum.Int())));
        return;
    }
    e->value.Set_Int(v);
    // A handler takes precedence over bound storage. If an entry has both, the storage is not
    // written here, yet Show_Value reads it, so updating it falls to the handler. The logical and
    // float entries follow the same rule.
    if (e->handler)
        Call(console, e, &e->value, 0);
    else if (e->bound_address)
        *static_cast<int32_t*>(e->bound_address) = v;
}

void Run_String(ConsoleText* console, ConsoleEntry* e, ConsoleTokenKind kind,
                const String_class& line) {
    // The unquoted text is cut from the line itself, not from the scanned token, so a value of
    // several words keeps its inner blanks: Name = a b c stores "a b c". An unclosed quotation
    // arrives as TOKEN_OTHER and is stored with its opening quote mark.
    String_class text = kind == TOKEN_QUOTED ? console->quoted_text
                                             : line.Substring(console->token_start, line.Length());
    // The entry owns its text: it gets its own copy, and the text it held before is freed.
    // Pointers to the old text are invalid from here on.
    char* copy = Str_Dup(text.Text());
    Memory_Delete(e->value.Text());
    e->value.Set_Text(copy);
    if (e->handler)
        Call(console, e, &e->value, 0);
}

void Run_Logical(ConsoleText* console, ConsoleEntry* e, ConsoleTokenKind kind) {
    if (kind != TOKEN_INTEGER) {
        Say(console, Token(console) + ": bad value, 0 or 1 expected\n");
        return;
    }
    // Any integral number but 0 counts as 1, so 5 and -1 both store 1. A fraction such as 0.5 was
    // already refused above.
    uint8_t v = console->integer_value != 0 ? 1 : 0;
    e->value.Set_Logical(v);
    if (e->handler)
        Call(console, e, &e->value, 0);
    else if (e->bound_address)
        *static_cast<uint8_t*>(e->bound_address) = v;
}

void Run_Float(ConsoleText* console, ConsoleEntry* e, ConsoleTokenKind kind) {
    float v;
    // Whole numbers reach here as integer tokens even when typed "2.0", so both token kinds must
    // be taken.
    if (kind == TOKEN_INTEGER)
        v = float(console->integer_value);
    else if (kind == TOKEN_REAL)
        v = console->real_value;
    else {
        Say(console, Token(console) + ": bad value, number expected\n");
        return;
    }
    // The negated comparison also refuses a NaN, which v < minimum would let through.
    if (e->has_range && (!(v >= e->minimum.Float()) || v > e->maximum.Float())) {
        Say(console, Range_Message(Token(console), Format("%f", e->minimum.Float()),
                                   Format("%f", e->maximum.Float())));
        return;
    }
    e->value.Set_Float(v);
    if (e->handler)
        Call(console, e, &e->value, 0);
    else if (e->bound_address)
        *static_cast<float*>(e->bound_address) = v;
}

// The first component was scanned already (kind); the rest are read here.
void Run_Vector(ConsoleText* console, ConsoleEntry* e, ConsoleLineReader& reader,
                ConsoleTokenKind first) {
    // Components are collected here first, so a bad or out-of-range third one leaves the entry's
    // vector untouched.
    float v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok;
        if (i == 0) {
            ConsoleTokenKind kind = first;
            // The interpreter already scanned the first value token to tell a setting from a bare
            // name, so the first component cannot go through Read_Component, which would scan past
            // it.
            if (kind == TOKEN_OPEN)
                kind = console->ScanToken(reader);
            ok = kind == TOKEN_INTEGER || kind == TOKEN_REAL;
            if (ok)
                v[0] = kind == TOKEN_INTEGER ? float(console->integer_value) : console->real_value;
        } else {
            ok = Read_Component(console, reader, VECTOR_SEPARATORS[i], v[i]);
        }
        if (!ok) {
            Say(console, Token(console) + ": bad value, number expected\n");
            return;
        }
        // Each component has its own limits; without both limit vectors the range is not checked.
        if (e->has_range && e->minimum.Vector() && e->maximum.Vector()) {
            float low = e->minimum.Vector()[i];
            float high = e->maximum.Vector()[i];
            if (!(v[i] >= low) || v[i] > high) {
                Say(console, Range_Message(Token(console), Format("%f", low), Format("%f", high)));
                return;
            }
        }
    }
    // The array is allocated at the first setting and reused later, so its address stays the same
    // between settings made here.
    float* target = e->value.Vector();
    if (!target) {
        target = static_cast<float*>(Memory_New(3 * sizeof(float)));
        e->value.Set_Vector(target);
    }
    target[0] = v[0];
    target[1] = v[1];
    target[2] = v[2];
    // Unlike the other kinds, a vector entry passes its own extra to the handler, and
    // bound_address is not consulted.
    if (e->handler)
        Call(console, e, &e->value, e->extra);
}

// Bound storage is read in preference to the entry's own copy, because the program may have
// changed it since the last typed value. Strings and vectors are shown from the entry itself.
void Show_Value(ConsoleText* console, ConsoleEntry* e) {
    std::string text = std::string(e->name.Text()) + " is ";
    switch (e->kind) {
    case CONSOLE_INTEGER:
        text += Format_Int(e->bound_address ? *static_cast<int32_t*>(e->bound_address)
                                            : e->value.Int()) +
                "\n";
        break;
    case CONSOLE_STRING:
        // A shown text ends its row like every other shown value: the scrollback starts a row
        // only after a newline, so without it the next echo or print would run on after the
        // text on the same row.
        text += std::string(e->value.Text() ? e->value.Text() : "") + "\n";
        break;
    case CONSOLE_LOGICAL: {
        uint8_t v =
            e->bound_address ? *static_cast<uint8_t*>(e->bound_address) : e->value.Logical();
        text += v ? "1\n" : "0\n";
        break;
    }
    case CONSOLE_FLOAT:
        text += Format("%f", e->bound_address ? *static_cast<float*>(e->bound_address)
                                              : e->value.Float()) +
                "\n";
        break;
    case CONSOLE_VECTOR: {
        // A vector entry whose array was not yet allocated shows as zeros.
        const float zero[3] = {0, 0, 0};
        const float* v = e->value.Vector() ? e->value.Vector() : zero;
        char buffer[512];
        // A width of 6 with 3 decimals lines up small values: 1, 2.5 and -3 give "( 1.000,  2.500,
        // -3.000)".
        std::snprintf(buffer, sizeof buffer, "(%6.3f, %6.3f, %6.3f)\n", double(v[0]), double(v[1]),
                      double(v[2]));
        text += buffer;
        break;
    }
    default:
        return;
    }
    Say(console, text);
}

} // namespace

ConsoleText* Active_Console() {
    return g_running ? g_running : Console_Text_Instance;
}

// ---------------------------------------------------------------------------------------------
// Scanner

ConsoleTokenKind ConsoleText::ScanToken(ConsoleLineReader& reader) {
    reader.end = false;
    char c;
    do {
        c = reader.Read();
    } while (!reader.end && Is_White(c));
    // At the end of the line token_text and token_start still describe the previous token;
    // CompleteName relies on that.
    if (reader.end)
        return TOKEN_END;
    // Stepping back one character makes position the index of the token's first character, which
    // is what token_start must hold.
    reader.Unread();
    token_start = reader.position;
    c = reader.Read();
    if (c == '"' || c == '\'') {
        const char quote = c;
        std::string token(1, c);
        std::string quoted;
        for (;;) {
            char d = reader.Read();
            // Without a closing quote the text up to the end of the line becomes TOKEN_OTHER; as a
            // first word it is answered with "command expected".
            if (reader.end) {
                token_text.Assign_Text(token.c_str());
                quoted_text.Assign_Text(quoted.c_str());
                return TOKEN_OTHER;
            }
            token += d;
            if (d == quote) {
                token_text.Assign_Text(token.c_str());
                quoted_text.Assign_Text(quoted.c_str());
                return TOKEN_QUOTED;
            }
            quoted += d;
        }
    }
    switch (c) {
    case '(':
        token_text.Assign_Char(c);
        return TOKEN_OPEN;
    case ')':
        token_text.Assign_Char(c);
        return TOKEN_CLOSE;
    case ',':
        token_text.Assign_Char(c);
        return TOKEN_COMMA;
    case '=':
        token_text.Assign_Char(c);
        return TOKEN_EQUALS;
    default:
        break;
    }
    if (Is_Letter(c)) {
        std::string name(1, c);
        for (;;) {
            char d = reader.Read();
            if (reader.end)
                break;
            // The character that ends a name is put back, since it may be a token itself, as the
            // "=" in "Cash=5".
            if (!Is_Letter(d) && !Is_Digit(d)) {
                reader.Unread();
                break;
            }
            name += d;
        }
        token_text.Assign_Text(name.c_str());
        // Null for an unknown name, so found_entry may be used only after TOKEN_KNOWN_NAME.
        found_entry = Find_Entry(name.c_str());
        return found_entry ? TOKEN_KNOWN_NAME : TOKEN_UNKNOWN_NAME;
    }
    // A number has to begin with a digit or a sign: "-.5" is read as one, but ".5" starts with a
    // TOKEN_OTHER for the dot.
    if (Is_Digit(c) || c == '+' || c == '-') {
        reader.Unread();
        return Scan_Number(reader);
    }
    token_text.Assign_Char(c);
    return TOKEN_OTHER;
}

// A number: [sign] digits [. digits] [(e|E) [sign] digits], every run possibly empty. It is
// converted in the C locale from exactly its counted characters; 19 or more characters, a
// failed conversion or a value outside the float range make a bad number. Integral values
// (within 1e-8 of their truncation) become integers, rounded half up; an integral value
// outside the 32-bit range is a bad number too.
ConsoleTokenKind ConsoleText::Scan_Number(ConsoleLineReader& reader) {
    // The loops below look at the raw text and stop at its terminating zero, which matches none of
    // their tests.
    const char* t = reader.text;
    int start = reader.position;
    int p = start;
    if (t[p] == '+' || t[p] == '-')
        ++p;
    while (Is_Digit(t[p]))
        ++p;
    if (t[p] == '.') {
        ++p;
        while (Is_Digit(t[p]))
            ++p;
    }
    if (t[p] == 'e' || t[p] == 'E') {
        ++p;
        if (t[p] == '+' || t[p] == '-')
            ++p;
        while (Is_Digit(t[p]))
            ++p;
    }
    int count = p - start;
    std::string chars(t + start, size_t(count));
    token_text.Assign_Text(chars.c_str());
    // The reader moves past the number even when it proves bad. At least the sign or digit that
    // led here is consumed, so callers that scan until TOKEN_END make progress.
    reader.position = p;
    if (count > CONSOLE_MAX_NUMBER_LENGTH)
        return TOKEN_BAD_NUMBER;
    const char* first = chars.c_str();
    const char* last = first + chars.size();
    // from_chars accepts a leading minus but no plus.
    if (*first == '+')
        ++first;
    float value = 0.0f;
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    // A lone sign fails here, and so does "1e99", which no float holds. A bare exponent mark does
    // not: "1e" belongs to the token as a whole but converts as 1.
    if (result.ec != std::errc() || result.ptr == first)
        return TOKEN_BAD_NUMBER;
    double d = double(value);
    if (std::fabs(d - std::trunc(d)) < 1e-8) {
        // Negative values come out right too: -3 gives floor(-2.5), which is -3.
        const double rounded = std::floor(d + 0.5);
        // An integral number that no 32-bit integer holds is not a number the console reads.
        if (rounded > 2147483647.0 || rounded < -2147483648.0)
            return TOKEN_BAD_NUMBER;
        integer_value = int32_t(rounded);
        return TOKEN_INTEGER;
    }
    real_value = value;
    return TOKEN_REAL;
}

// Reads all three components from the reader, the first included, for callers that have scanned
// none of them. On failure the components before the bad one have already been written to v;
// prefix, which may be null, goes in front of the message.
bool ConsoleText::ParseVector(ConsoleLineReader& reader, float* v, const char* prefix) {
    for (int i = 0; i < 3; ++i) {
        float value;
        if (!Read_Component(this, reader, VECTOR_SEPARATORS[i], value)) {
            Say(this, std::string(prefix ? prefix : "") + token_text.Text() +
                          ": bad value, number expected\n");
            return false;
        }
        v[i] = value;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Interpreter

void ConsoleInterpreter(ConsoleText* console, const String_class& line) {
    if (!console || line.Is_Empty())
        return;
    ConsoleLineReader reader(line.Text());
    ConsoleTokenKind first = console->ScanToken(reader);
    switch (first) {
    case TOKEN_OTHER:
    case TOKEN_BAD_NUMBER:
        Say(console, Token(console) + ": command expected\n");
        return;
    case TOKEN_EQUALS:
    case TOKEN_INTEGER:
    case TOKEN_REAL:
        Say(console, Token(console) + ": missing variable name\n");
        return;
    case TOKEN_OPEN:
    case TOKEN_CLOSE:
    case TOKEN_COMMA:
    case TOKEN_END:
        return;
    case TOKEN_QUOTED: // a model file name with blanks can be quoted
        // Takes the quotation's contents as the name, so the hook and the message see it without
        // quote marks.
        console->token_text = console->quoted_text;
        Unknown_Command(console, reader, console->token_text);
        return;
    case TOKEN_UNKNOWN_NAME:
        Unknown_Command(console, reader, console->token_text);
        return;
    case TOKEN_KNOWN_NAME:
        break;
    }
    // Taken out before the value is scanned: a value that is itself a word makes ScanToken
    // overwrite found_entry.
    ConsoleEntry* e = console->found_entry;
    if (e->kind == CONSOLE_COMMAND) {
        // Model commands go to their hook even if the entry has a handler; without the hook they
        // do nothing.
        if (Is_Model_Command(e->name.Text())) {
            if (Console_Model_Hook.model_command)
                Console_Model_Hook.model_command(console, reader, e->name.Text());
        } else if (e->handler) {
            Call(console, e, &e->value, 0); // an empty value, never a null pointer
        }
        return;
    }
    ConsoleTokenKind kind = console->ScanToken(reader);
    if (kind == TOKEN_EQUALS)
        kind = console->ScanToken(reader);
    // "Name =" with nothing behind it also shows the value. A string entry is emptied with a pair
    // of quotes, which gives TOKEN_QUOTED and not the end.
    if (kind == TOKEN_END) {
        Show_Value(console, e);
        return;
    }
    switch (e->kind) {
    case CONSOLE_INTEGER:
        Run_Integer(console, e, kind);
        break;
    case CONSOLE_STRING:
        Run_String(console, e, kind, line);
        break;
    case CONSOLE_LOGICAL:
        Run_Logical(console, e, kind);
        break;
    case CONSOLE_FLOAT:
        Run_Float(console, e, kind);
        break;
    case CONSOLE_VECTOR:
        Run_Vector(console, e, reader, kind);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Typing aids

void ConsoleText::HighlightCommand() {
    // Old name colouring is cleared first, so a word that has been edited and no longer names an
    // entry loses it. Other colours, such as that of completed text, stay.
    char* codes = const_cast<char*>(input_colours.Text());
    for (int i = 0; i < input_colours.Length(); ++i)
        if (uint8_t(codes[i]) == CONSOLE_COLOUR_NAME)
            codes[i] = char(CONSOLE_COLOUR_DEFAULT);
    String_class text = input; // the reader must not see the input change under it
    ConsoleLineReader reader(text.Text());
    for (;;) {
        ConsoleTokenKind kind = ScanToken(reader);
        if (kind == TOKEN_END)
            return;
        // The first known name is marked wherever it stands in the line, not just as the first
        // word.
        if (kind == TOKEN_KNOWN_NAME)
            break;
    }
    // Writes the entry's own spelling over the typed one, character for character, so neither the
    // input nor its colours change length.
    const String_class& name = found_entry->name;
    for (int i = 0; i < name.Length(); ++i) {
        input.Set_Char(token_start + i, name.Char_At(i));
        input_colours.Set_Char(token_start + i, char(CONSOLE_COLOUR_NAME));
    }
}

void ConsoleText::CompleteName(bool show_list) {
    if (cursor_position <= 0)
        return;
    // Text to the right of the cursor takes no part in the completion.
    String_class before = input.Substring(0, cursor_position);
    ConsoleLineReader reader(before.Text());
    ConsoleTokenKind last = TOKEN_END;
    for (;;) {
        ConsoleTokenKind kind = ScanToken(reader);
        if (kind == TOKEN_END)
            break;
        last = kind;
    }
    // A known name is completed only while the cursor touches its end, as it may begin a longer
    // one: "Get" with the cursor at 3 passes (3 == 3 - 0), "Get " with the cursor at 4 does not.
    if (last != TOKEN_UNKNOWN_NAME &&
        !(last == TOKEN_KNOWN_NAME && token_text.Length() == cursor_position - token_start))
        return;
    const String_class word = token_text;
    const int start = token_start;
    DArray<ConsoleEntry*> candidates(0);
    for (ConsoleEntry* e : Entries()) {
        if (e->name.Length() < word.Length())
            continue;
        bool match = true;
        for (int i = 0; i < word.Length() && match; ++i)
            match = Lower(e->name.Char_At(i)) == Lower(word.Char_At(i));
        if (match)
            candidates.Append(e);
    }
    if (candidates.Count() == 0)
        return;
    if (show_list && candidates.Count() > 1) {
        PrintColored(String_class("\n"), CONSOLE_COLOUR_DEFAULT);
        for (int i = 0; i < candidates.Count(); ++i) {
            // The first nine candidates are numbered 1 to 9, later ones get a blank. Text and
            // colours are built to the same length, one code per character.
            std::string text(1, i < 9 ? char('1' + i) : ' ');
            std::string colours(1, char(i < 9 ? CONSOLE_COLOUR_NUMBER : CONSOLE_COLOUR_DEFAULT));
            std::string rest = std::string(" ") + candidates[i]->name.Text() + "\n";
            text += rest;
            colours.append(rest.size(), char(CONSOLE_COLOUR_NAME));
            AddText(String_class(text.c_str()), String_class(colours.c_str()));
        }
    }
    // Deleting at the same index works because the rest shifts left each time. The colours of the
    // word stay in place and serve the characters that replace it.
    for (int i = 0; i < word.Length(); ++i)
        input.Delete_Char(start);
    const String_class& first = candidates[0]->name;
    // Finds how many leading characters all candidates share, ignoring case. It may start at 1
    // because every candidate matched the word, which has at least one letter; for the same reason
    // the result is no shorter than the word.
    int prefix = 1;
    while (prefix < first.Length()) {
        char c = Lower(first.Char_At(prefix));
        bool shared = true;
        for (int j = 1; j < candidates.Count() && shared; ++j) {
            const String_class& other = candidates[j]->name;
            shared = other.Length() > prefix && Lower(other.Char_At(prefix)) == c;
        }
        if (!shared)
            break;
        ++prefix;
    }
    for (int i = 0; i < prefix; ++i) {
        input.Insert_Char(start + i, first.Char_At(i));
        // Only characters beyond the typed word need new colour codes, which keeps input and
        // input_colours equally long.
        if (i >= word.Length())
            input_colours.Insert_Char(start + i, char(CONSOLE_COLOUR_COMPLETED));
    }
    // With MissionComplete and MissionPrice as candidates, "mis" and the cursor at 3 become
    // "Mission": the prefix is 7, so the cursor moves by 0 + 7 - 3 = 4.
    int moved = start + prefix - cursor_position;
    // A single match is complete, so a blank follows it and the value can be typed at once.
    if (candidates.Count() == 1) {
        input.Insert_Char(start + prefix, ' ');
        input_colours.Insert_Char(start + prefix, char(CONSOLE_COLOUR_COMPLETED));
        ++moved;
    }
    cursor_position += moved;
    cursor_column = std::clamp(cursor_column + moved, 0, CONSOLE_MAX_CURSOR_COLUMN);
    // Comes last because it scans the finished input again, replacing token_start and found_entry,
    // and recolours a completed name as a known one.
    HighlightCommand();
}
