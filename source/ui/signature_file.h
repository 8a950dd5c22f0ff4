// SignatureFile: the sectioned text files of the menu layer: the language file
// ("data\default.lng"), the menu descriptions, the user list and profiles, and the values that
// menu elements load and save.
//
// Text format (a file holds any number of sections, the file carries no keys: a reader and the
// writer of a section agree on the order and kinds of its values):
//   "[signature] NAME"   a section header: the word "[signature]" (matched as the first 11
//                        characters of a word, any letter case) and the section's name as the
//                        next word (matched exactly). The writer puts one blank between them.
//   ";..."               a comment line (first character after leading white space).
//   values               one per line or per word, in the forms:
//     flag    "true" / "false"; read: the next line that is neither a header nor a comment,
//             true only when it equals "true" ignoring case; false at the end of the file
//     integer "%i"; read as the C library's %i conversion (decimal, 0x hexadecimal, leading 0
//             octal, a sign); -1 at the end of the file
//     pair    "%i %i": the value's high half (shifted right by 16, sign kept) and its low half
//             (AND 0xFFFF); read: first x 65536 + second in 32-bit arithmetic; -1 at the end
//     real    "%f" (six decimals, C locale); -1.0 at the end of the file
//     text    one line; read: the next line that is neither a header nor a comment, leading
//             white space removed, trailing kept; none at the end of the file
//     list    one entry per line, then a line beginning with "[list_end]" (any case)
// Number readers skip what is not a number one whitespace-separated word at a time, so labels,
// comment words and headers between numbers are passed over (and a number in a comment is
// read). Headers are no boundaries: a reader that asks for more than a section holds reads on
// into the next one.
//
// Bounds: lines and words are read into a buffer of SIGNATURE_BUFFER_SIZE characters (255 and
// the terminator); a longer line or word is cut there and the rest of it is passed over. A file
// name longer than 255 characters is refused (OpenRead / OpenWrite fail). Files are engine
// names (sys/data_path.h); a file larger than SIGNATURE_MAX_FILE_BYTES is refused for reading.
// A trailing carriage return of a line is dropped (files may have Windows line ends).
//
// Reading works on the whole file taken into memory at OpenRead; writing goes straight to the
// file. Readers give their end-of-file results while no file is open for reading, writers do
// nothing while none is open for writing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int SIGNATURE_BUFFER_SIZE = 256;
constexpr int SIGNATURE_MAX_TEXT = SIGNATURE_BUFFER_SIZE - 1;
constexpr size_t SIGNATURE_MAX_FILE_BYTES = size_t(16) << 20;
inline constexpr char SIGNATURE_HEADER_WORD[] = "[signature]";
inline constexpr char SIGNATURE_LIST_END[] = "[list_end]";

class SignatureFile {
  public:
    // Keeps the engine name (refused when longer than 255 characters: every open then fails).
    explicit SignatureFile(const char* file_name);
    ~SignatureFile();
    SignatureFile(const SignatureFile&) = delete;
    SignatureFile& operator=(const SignatureFile&) = delete;

    // Reads bytes already in memory (tests, fuzzing) as if they were the file: open for
    // reading at once.
    void OpenBytes(std::string file_bytes);

    bool OpenRead();
    // Creates or empties the file.
    bool OpenWrite();
    void Close();
    // 0 closed, 1 reading, 2 writing.
    int Mode() const { return mode; }

    // Rewinds and searches for the header of the section; true with the read position just
    // behind the name, false with it at the end of the file.
    bool FindSection(const char* name);
    void WriteSection(const char* name);

    // The next line that is neither a header nor a comment (null at the end of the file); the
    // text lives in the buffer until the next read.
    const char* ReadLine();
    // The next raw line after white space and line ends (comments and headers included), or
    // null at the end; the inline readers of the element kinds skip with IsSkippedLine.
    const char* ReadRawLine();
    // The buffer begins with "[signature]" (any case) or ";".
    bool IsSkippedLine() const;
    static bool Is_Skipped_Text(const char* text);
    static bool Is_List_End(const char* text);

    bool ReadBool();
    int32_t ReadInt();
    int32_t ReadIntPair();
    float ReadFloat();
    // The next value line, or none (false) at the end of the file.
    bool ReadString(std::string& out);
    // Appends one entry per line up to the "[list_end]" line: true when it was met, false at
    // the end of the file (the entries read so far stay).
    bool ReadList(std::vector<std::string>& list);
    // The next whitespace-separated word, or null at the end.
    const char* ReadWord();

    void WriteBool(bool value);
    void WriteInt(int32_t value);
    void WriteIntPair(int32_t value);
    void WriteFloat(float value);
    void WriteString(const char* text);
    void WriteList(const std::vector<std::string>& list);
    // Raw text, as given (the writers of descriptions and fixtures).
    void WriteText(const char* text);

    // The last line or word read.
    const char* Buffer() const { return buffer; }
    const std::string& Name() const { return name; }
    // False when a write failed since OpenWrite.
    bool Write_Ok() const { return write_ok; }

  private:
    void Skip_Space();
    bool Try_Int(int32_t& value);
    bool Try_Float(float& value);
    bool Read_Number_Int(int32_t& value);
    void Put(const char* text);

    std::string name;
    bool name_ok = false;
    int mode = 0;
    std::string bytes; // the file being read
    size_t position = 0;
    FILE* out = nullptr;
    bool write_ok = true;
    char buffer[SIGNATURE_BUFFER_SIZE] = {};
};
