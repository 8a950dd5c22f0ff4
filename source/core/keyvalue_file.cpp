// KeyValueFile: reading and writing of the engine's text tables. The file format is described
// at the top of keyvalue_file.h.
#include "core/keyvalue_file.h"
#include "core/saturate.h"

#include "sys/data_path.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

namespace {

// The "C" locale for number parsing, whatever locale the process runs in.
locale_t C_Locale() {
    // Made once, at the first call, and kept for the rest of the run.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

bool Is_Blank(char c) {
    return c == ' ' || c == '\t';
}

// Copies text[begin, end) without leading and trailing blanks and tabs into out (which holds
// at least end - begin + 1 bytes).
void Copy_Trimmed(const char* begin, const char* end, char* out) {
    // Both loops test the bounds first, so text made of blanks alone shrinks to an empty string
    // without reading outside the range.
    while (begin < end && Is_Blank(*begin))
        ++begin;
    while (end > begin && Is_Blank(end[-1]))
        --end;
    size_t n = size_t(end - begin);
    std::memcpy(out, begin, n);
    out[n] = 0;
}

// Position of the first c outside double quotes, or -1.
int Find_Unquoted(const char* text, char c) {
    // In `a = "x,y", b` the comma at 6 is skipped and the one at 9 is found. A quote that is not
    // closed hides the rest of the text.
    bool quoted = false;
    for (int i = 0; text[i]; ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == c && !quoted)
            return i;
    }
    return -1;
}

// Changes ASCII letters only, so key matching does not depend on the process locale.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

KeyValueFile::KeyValueFile() {
    line[0] = current[0] = key[0] = value[0] = 0;
}

KeyValueFile::~KeyValueFile() {
    Close();
}

bool KeyValueFile::Same_Key(const char* a, const char* b) {
    // The terminators are compared too, so a key that is a mere prefix of the other fails there.
    for (;; ++a, ++b) {
        if (Lower(*a) != Lower(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

int32_t KeyValueFile::Number_To_Int(float n) {
    return Saturating_Cast<int32_t>(n);
}

// Puts the reader back to its starting state; need_new_line in particular keeps the rest of a
// comma-split line from reaching the next file. The name, line number and error text stay readable
// after closing.
void KeyValueFile::Close() {
    if (stream)
        std::fclose(stream);
    stream = nullptr;
    valid = writing = scrambled = false;
    need_new_line = true;
    line_used = false;
    key[0] = 0;
}

bool KeyValueFile::Open(const char* file_name, const char* header, bool write) {
    Close();
    name.Assign_Text(file_name);
    error_text.Assign_Text(nullptr);
    line_number = 0;
    number = 0.0f;
    line[0] = current[0] = key[0] = value[0] = 0;
    if (!file_name || !header)
        return false;
    std::string host;
    if (!sys::Resolve_Data_Path(file_name, host))
        return false;
    if (!write)
        return Open_For_Reading(host.c_str(), header);

    // An existing file is emptied here, before the header is written.
    stream = std::fopen(host.c_str(), "wb");
    if (!stream)
        return false;
    // Write_Line refuses to work unless writing is set, so this must precede the header.
    writing = true;
    valid = true;
    if (!Write_Line(header)) {
        Close();
        return false;
    }
    return true;
}

// Tries the plain form, then the scrambled one. The header must equal the first line exactly, case
// and blanks included, since no trimming or comment removal happens at this stage.
bool KeyValueFile::Open_For_Reading(const char* host_path, const char* header) {
    stream = std::fopen(host_path, "rb");
    if (!stream)
        return false;
    if (Read_Raw_Line() == READ_LINE && std::strcmp(line, header) == 0) {
        valid = true;
        return true;
    }
    // Not the plain form: try the scrambled one from the start of the file (whose first raw
    // line may well be too long for the plain reader).
    error_text.Assign_Text(nullptr);
    std::fclose(stream);
    stream = std::fopen(host_path, "rb");
    if (!stream)
        return false;
    line_number = 0;
    char signature[2];
    if (std::fread(signature, 1, 2, stream) != 2 ||
        std::memcmp(signature, KEYVALUE_SCRAMBLE_SIGNATURE, 2) != 0) {
        Close();
        return false;
    }
    scrambled = true;
    // The two signature bytes are not scrambled; the key starts with the byte after them.
    key_position = 0;
    if (Read_Raw_Line() == READ_LINE && std::strcmp(line, header) == 0) {
        valid = true;
        return true;
    }
    // Open reports its failures by its result only.
    error_text.Assign_Text(nullptr);
    Close();
    return false;
}

// Clearing valid also ends the loop in Next_Line, so no further line is delivered after a failure.
void KeyValueFile::Fail_Reading(const char* text) {
    error_text.Assign_Text(text);
    valid = false;
}

// Reads bytes up to a line feed or the end of the file into line, without the line ending. A
// scrambled file is decoded byte by byte on the way.
KeyValueFile::Read_Result KeyValueFile::Read_Raw_Line() {
    int n = 0;
    bool any = false;
    bool too_long = false;
    for (;;) {
        int c = getc_unlocked(stream);
        if (c == EOF)
            break;
        any = true;
        if (scrambled) {
            c ^= (unsigned char)KEYVALUE_SCRAMBLE_KEY[key_position];
            // The key advances for every byte read, dropped carriage returns and line feeds
            // included; skipping one would put the rest of the file out of step.
            if (KEYVALUE_SCRAMBLE_KEY[++key_position] == 0)
                key_position = 0;
            if (c == '\r')
                continue;
        }
        if (c == '\n')
            break;
        // Tested before storing, so n never exceeds KEYVALUE_BUFFER_SIZE and the terminator below
        // needs one byte beyond that.
        if (n == KEYVALUE_BUFFER_SIZE) {
            too_long = true;
            break;
        }
        line[n++] = char(c);
    }
    line[n] = 0;
    if (std::ferror(stream)) {
        std::string text = "Error read from file '" + std::string(name.Text()) + "'";
        Fail_Reading(text.c_str());
        return READ_FAILED;
    }
    // An empty line has set any through its line feed and counts as a line, as does a last line
    // without one.
    if (!any)
        return READ_END;
    ++line_number;
    // Removed before the length test, so a line of exactly KEYVALUE_MAX_LINE characters also
    // passes with a CR LF ending.
    if (!scrambled && n > 0 && line[n - 1] == '\r')
        line[--n] = 0;
    if (too_long || n > KEYVALUE_MAX_LINE) {
        std::string text = "Line " + std::to_string(line_number) + " of file '" +
                           std::string(name.Text()) + "' is longer than " +
                           std::to_string(KEYVALUE_MAX_LINE) + " characters";
        Fail_Reading(text.c_str());
        line[0] = 0;
        return READ_FAILED;
    }
    return READ_LINE;
}

// Delivers the next entry with a non-empty key, passing over blank and comment lines. A line with
// unquoted commas is delivered in pieces over several calls, and need_new_line tells whether a
// remainder is still waiting in line.
bool KeyValueFile::Next_Line() {
    line_used = false;
    while (stream && valid && !writing) {
        if (need_new_line) {
            if (Read_Raw_Line() != READ_LINE)
                break;
            // The comment goes before the commas are looked for, so a comma inside it splits
            // nothing.
            int hash = Find_Unquoted(line, '#');
            if (hash >= 0)
                line[hash] = 0;
        }
        int comma = Find_Unquoted(line, ',');
        if (comma >= 0) {
            // Deliver the part before the comma now; move the rest behind the first '=' (or
            // to the front of a line that has none) for the next call.
            std::memcpy(current, line, size_t(comma));
            current[comma] = 0;
            const char* equals = std::strchr(current, '=');
            size_t to = equals ? size_t(equals - current) + 1 : 0;
            // `size = 1, 2, 3` delivers `size = 1` and leaves `size = 2, 3` in line, so the key
            // repeats with each value. The ranges may overlap, hence memmove. Each split shortens
            // the line by at least the comma, so the pieces run out.
            std::memmove(line + to, line + comma + 1, std::strlen(line + comma + 1) + 1);
            need_new_line = false;
        } else {
            std::strcpy(current, line);
            need_new_line = true;
        }
        Parse_Current();
        if (key[0])
            return true;
    }
    key[0] = 0;
    return false;
}

// Splits current into key and value at the first '='. Without one, the whole trimmed text becomes
// the key, and value and number are not touched.
void KeyValueFile::Parse_Current() {
    const char* end = current + std::strlen(current);
    const char* equals = std::strchr(current, '=');
    if (!equals) {
        Copy_Trimmed(current, end, key);
        return;
    }
    Copy_Trimmed(current, equals, key);
    if (const char* quote = std::strchr(current, '"')) {
        // Quoted text is taken as it stands, inner blanks included, and is not parsed as a number.
        // Without a closing quote it runs to the end of the piece.
        const char* close = std::strchr(quote + 1, '"');
        if (!close)
            close = end;
        size_t n = size_t(close - (quote + 1));
        std::memcpy(value, quote + 1, n);
        value[n] = 0;
        return;
    }
    Copy_Trimmed(equals + 1, end, value);
    char* number_end = nullptr;
    float parsed = strtof_l(value, &number_end, C_Locale());
    // The pointer moves only if a number was read: `12 px` gives 12, while `px` leaves number
    // alone.
    if (number_end != value)
        number = parsed;
}

// Shared test of the getters. On a mismatch they leave their output alone, so a caller can preset
// defaults and try one key after another on the same line. A match marks the line as used until
// Next_Line resets the mark.
bool KeyValueFile::Matches(const char* wanted) {
    if (!key[0] || !wanted || !Same_Key(key, wanted))
        return false;
    line_used = true;
    return true;
}

bool KeyValueFile::Is_Key(const char* wanted) {
    return Matches(wanted);
}

bool KeyValueFile::Get_Bool(const char* wanted, bool& out) {
    if (!Matches(wanted))
        return false;
    // Any non-zero number counts as true, 0.5 included.
    out = number != 0.0f;
    return true;
}

bool KeyValueFile::Get_Bool(const char* wanted, uint8_t& out) {
    if (!Matches(wanted))
        return false;
    out = number != 0.0f ? 1 : 0;
    return true;
}

bool KeyValueFile::Get_Int(const char* wanted, int32_t& out) {
    if (!Matches(wanted))
        return false;
    out = Number_To_Int(number);
    return true;
}

bool KeyValueFile::Get_Float(const char* wanted, float& out) {
    if (!Matches(wanted))
        return false;
    out = number;
    return true;
}

bool KeyValueFile::Get_Text(const char* wanted, char* buffer, int size) {
    // The buffer is checked first, so an unusable one does not mark the line as used.
    if (!buffer || size <= 0 || !Matches(wanted))
        return false;
    size_t n = std::strlen(value);
    // Longer text is cut to leave room for the terminator: size 4 turns `abcdef` into `abc`.
    if (n > size_t(size - 1))
        n = size_t(size - 1);
    std::memcpy(buffer, value, n);
    buffer[n] = 0;
    return true;
}

bool KeyValueFile::Get_Text_Dup(const char* wanted, char*& text) {
    if (!Matches(wanted))
        return false;
    // The former pointer in text is overwritten without being freed.
    text = Str_Dup(value);
    return true;
}

bool KeyValueFile::Get_String(const char* wanted, String_class& out) {
    if (!Matches(wanted))
        return false;
    out.Assign_Text(value);
    return true;
}

// Gives the current piece after comment removal and comma splitting, not the raw line, and does
// not mark it as used.
bool KeyValueFile::Get_Line(String_class& out) {
    out.Assign_Text(current);
    return true;
}

bool KeyValueFile::Write_Line(const char* text) {
    if (!stream || !writing)
        return false;
    if (text)
        std::fputs(text, stream);
    std::fputc('\n', stream);
    // Flushing first lets a failed write show in the result of this call. The stream's error flag
    // then stays set, so later lines report failure too.
    std::fflush(stream);
    return !std::ferror(stream);
}

bool KeyValueFile::Write_Key_Line(const char* key_name, const char* text) {
    std::string out = key_name ? key_name : "";
    out += " = ";
    out += text;
    return Write_Line(out.c_str());
}

bool KeyValueFile::Write_Char(const char* key_name, uint8_t v) {
    // Written as a number: 65 becomes `65`, not the letter.
    return Write_Key_Line(key_name, std::to_string(unsigned(v)).c_str());
}

bool KeyValueFile::Write_Int(const char* key_name, int32_t v) {
    return Write_Key_Line(key_name, std::to_string(v).c_str());
}

namespace {

// "%g" in the C locale: six significant digits, no trailing zeros.
std::string Float_Text(float v) {
    char buffer[64];
    // 0.1f gives `0.1` and 1234567 gives `1.23457e+06`. to_chars adds no terminator, so the string
    // is built up to result.ptr.
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

} // namespace

bool KeyValueFile::Write_Float(const char* key_name, float v) {
    return Write_Key_Line(key_name, Float_Text(v).c_str());
}

bool KeyValueFile::Write_Text(const char* key_name, const char* text) {
    // The quotes keep commas, '#' and outer blanks in the text from being split, cut or trimmed
    // when it is read back.
    std::string quoted = "\"";
    quoted += text ? text : "";
    quoted += '"';
    return Write_Key_Line(key_name, quoted.c_str());
}

bool KeyValueFile::Write_Text_Ptr(const char* key_name, const char* text) {
    return Write_Text(key_name, text);
}

bool KeyValueFile::Write_Vector4(const char* key_name, const float v[4]) {
    std::string text = Float_Text(v[0]);
    // The commas are unquoted, so Next_Line returns the vector as four entries with the same key,
    // one component each.
    for (int i = 1; i < 4; ++i)
        text += ", " + Float_Text(v[i]);
    return Write_Key_Line(key_name, text.c_str());
}

bool KeyValueFile::Write_Empty_Line() {
    return Write_Line("");
}
