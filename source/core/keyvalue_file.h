// KeyValueFile: the engine's text tables (settings, missions, car and human tables, key
// profiles).
//
// Plain form (a text file, any line ends: a trailing carriage return is dropped):
//   line 1      the header text that names the kind of file ("SETTINGS", "MISSION", ...),
//               compared with the expected header exactly (whole line, case-sensitive)
//   line 2...   key = value   lines, one per line, at most KEYVALUE_MAX_LINE characters each
//   Rules, in the order they are applied to a line:
//   - a '#' outside double quotes (quotes counted from the start of the line) starts a comment
//     that runs to the end of the line;
//   - a ',' outside double quotes ends the current value: the text after it is delivered by the
//     next Next_Line under the same key (the rest is moved behind the line's first '='), so
//     "Pos = 1, 2, 3" is delivered three times as Pos with 1, 2 and 3;
//   - without '=' the whole trimmed text is the key and the value text and number keep what
//     the previous line left; an empty key skips the line;
//   - the key is the text before the first '=', trimmed of blanks and tabs; keys compare
//     without regard to (ASCII) case;
//   - when the text holds a double quote anywhere, the value text is what lies between the
//     first double quote and the next one (to the end of the text when there is no closing
//     quote), exactly as written, and the number is left as it was;
//   - otherwise the value text is the trimmed text after '=' and the number is read from it as
//     a float by the C locale's "%f" rules; when it does not start with a number the previous
//     number stays.
//
// Scrambled form (read only; written by our tool tools/tm_scramble):
//   bytes 0..1  "TM"
//   bytes 2...  the plain text with every byte combined by exclusive or with the byte at the
//               current position of KEYVALUE_SCRAMBLE_KEY; the position advances by one per
//               byte and wraps after the key's last character. The position starts at the
//               key's first character at the "TM" signature of every opened file: a file's
//               bytes decode the same whatever the object read before (a position carried
//               over from an earlier file would make a reused object misread every later
//               scrambled file, and the writer always starts at the key's first character).
//               After unscrambling, carriage returns are dropped and line feeds end lines; the
//               first line must equal the header.
//
// A line longer than KEYVALUE_MAX_LINE characters is an error: Next_Line (or Open, for the
// header line) returns false, the object stops reading and Error_Text() tells which line of
// which file it was. Open reports its other failures only by its result.
#pragma once

#include "core/memory.h"
#include "core/string_class.h"

#include <cstdint>
#include <cstdio>

// Size of the key, value and caller text buffers, terminator included.
constexpr int KEYVALUE_BUFFER_SIZE = 10240;
// Longest line, in characters, that a text table may hold.
constexpr int KEYVALUE_MAX_LINE = KEYVALUE_BUFFER_SIZE - 1;

// The key text of the scrambled form: the reader and the fixture writer both use this one.
inline constexpr char KEYVALUE_SCRAMBLE_KEY[] =
    "Ashtevorn table key: q7Z2m-Rk41x=Wc9fLp03;Hn6tVb8sYe5!Dj";
inline constexpr char KEYVALUE_SCRAMBLE_SIGNATURE[] = "TM";

class KeyValueFile : public Engine_Allocated {
  public:
    KeyValueFile();
    virtual ~KeyValueFile();
    KeyValueFile(const KeyValueFile&) = delete;
    KeyValueFile& operator=(const KeyValueFile&) = delete;

    // Opens an engine file name (sys::Resolve_Data_Path). Reading: true when the first line
    // equals header, in the plain or the scrambled form. Writing: creates (truncates) the file,
    // writes header and a line feed; true when that succeeded. A file already open is closed
    // first. A failure leaves the object closed and not valid.
    bool Open(const char* file_name, const char* header, bool write = false);
    void Close();

    // Makes the next key/value current (value lists first). False at the end of the file, on a
    // read error or a line that is too long (Error_Text), or when the object is not open for
    // reading; the current key is then empty.
    bool Next_Line();

    // Getters: each answers only when the current key equals key (ASCII case ignored); then it
    // stores its value, sets the line-used flag and returns true. Otherwise the destination is
    // left alone and the result is false.
    bool Is_Key(const char* key);
    bool Get_Bool(const char* key, bool& value);
    bool Get_Bool(const char* key, uint8_t& value); // stores 0 or 1
    // The number truncated towards zero (saturated at the int32 range; NaN gives 0).
    bool Get_Int(const char* key, int32_t& value);
    bool Get_Float(const char* key, float& value);
    // Copies the value text into buffer (size bytes, terminator included; a longer text is cut).
    bool Get_Text(const char* key, char* buffer, int size = KEYVALUE_BUFFER_SIZE);
    // A new Memory_New copy of the value text, owned by the caller (free with Memory_Delete).
    bool Get_Text_Dup(const char* key, char*& text);
    bool Get_String(const char* key, String_class& value);
    // The current line as cut by the comment and comma rules; always true.
    bool Get_Line(String_class& line);

    // Writers: one line each, ended by a line feed, then the stream is flushed. False when the
    // object is not open for writing or the write failed.
    bool Write_Line(const char* text);
    bool Write_Char(const char* key, uint8_t value);
    bool Write_Int(const char* key, int32_t value);
    // Six significant digits, no trailing zeros ("%g", C locale).
    bool Write_Float(const char* key, float value);
    bool Write_Text(const char* key, const char* text);
    // As Write_Text; a null text is written as "".
    bool Write_Text_Ptr(const char* key, const char* text);
    bool Write_Vector4(const char* key, const float values[4]);
    bool Write_Empty_Line();

    // The current line's parts (the key is "" when no line is current).
    const char* Key() const { return key; }
    const char* Value_Text() const { return value; }
    float Number() const { return number; }
    bool Line_Used() const { return line_used; }
    // Whether the current value is followed by more values of the same line (a value list:
    // "Key = 1, 2, 3" delivers 1 and 2 with this true, 3 with it false).
    bool Line_Has_More() const { return !need_new_line; }

    bool Is_Open() const { return stream != nullptr; }
    bool Is_Valid() const { return valid; }
    bool Is_Scrambled() const { return scrambled; }
    const String_class& File_Name() const { return name; }
    // The text of the last read failure (too long line, read error); empty when none.
    const String_class& Error_Text() const { return error_text; }

    // The integer that Get_Int stores for a number.
    static int32_t Number_To_Int(float number);
    // ASCII case-insensitive equality of two zero-terminated texts.
    static bool Same_Key(const char* a, const char* b);

  private:
    enum Read_Result { READ_END, READ_LINE, READ_FAILED };
    Read_Result Read_Raw_Line();
    bool Open_For_Reading(const char* host_path, const char* header);
    bool Matches(const char* wanted);
    void Parse_Current();
    bool Write_Key_Line(const char* key, const char* text);
    void Fail_Reading(const char* text);

    FILE* stream = nullptr;
    bool need_new_line = true;
    bool line_used = false;
    bool valid = false;
    bool writing = false;
    bool scrambled = false;
    int line_number = 0;
    // Scramble key position: index into KEYVALUE_SCRAMBLE_KEY.
    int key_position = 0;
    float number = 0.0f;
    String_class name;
    String_class error_text;
    // The raw line (the rest of a value list is kept here between calls); one byte more than
    // the other buffers so that a line of KEYVALUE_MAX_LINE characters plus a carriage return
    // fits before the carriage return is dropped.
    char line[KEYVALUE_BUFFER_SIZE + 1];
    // The part of the line that the current call parses (after the comment and comma cuts).
    char current[KEYVALUE_BUFFER_SIZE];
    char key[KEYVALUE_BUFFER_SIZE];
    char value[KEYVALUE_BUFFER_SIZE];
};
