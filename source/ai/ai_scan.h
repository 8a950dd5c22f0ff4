// The formatted scanning of the AI text files (the universe file, its properties file, the AI
// world files and the traffic-light programs files).
//
// Patterns are the C library's scanf patterns: white space matches any run of white space
// (also none), the conversions %d %u %i %f %c %s %[^'] convert as in the C library, "%%" is a
// literal percent sign and every other character must match literally. The scanner runs over
// text held in memory (a whole file, or one line), so a read never passes its end.
//
// Decisions of this scanner (one place):
// - Words (%s, %[^']) are at most AI_WORD_LIMIT characters; a longer word is refused: the text
//   "A word longer than 255 characters in line <n>" is thrown (Engine_Error), <n> counted from
//   1 at the word's start. The readers wrap it like their own texts.
// - Integers that do not fit their 32 bits saturate (%d, %i at INT32_MIN / INT32_MAX; %u at
//   UINT32_MAX, a '-' wrapping the value as the C library's strtoul does); floats are read in
//   the C locale whatever the process locale, with "inf", "infinity" and "nan" accepted.
// - A conversion that finds nothing to convert consumes nothing (the white space before it
//   stays consumed), as does a literal that does not match.
//
// Read: the pattern is scanned once and the number of values it yielded is returned; -1 (the
// C library's EOF) when the text ended before the first conversion completed.
// Seek: the pattern is scanned repeatedly; when it yields all its values reading goes on,
// when the scan reaches the end of the text "Unexpected end of file while looking for
// '<pattern>'" is thrown, otherwise the rest of the current line is discarded (at most 99
// characters per attempt) and the pattern is tried again.
//
// Main thread only.
#pragma once

#include "core/error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ai {

// The longest word (name, keyword) the readers take.
constexpr int AI_WORD_LIMIT = 255;
// The largest AI text file the readers load (bytes).
constexpr size_t AI_TEXT_FILE_LIMIT = size_t(64) << 20;

// The text thrown when a seek reaches the end of the text.
std::string End_Of_File_Text(const char* pattern);

// One output of a scan: the pointer and the kind of value it takes.
struct Scan_Target {
    enum Kind : uint8_t { INT, UNSIGNED, FLOAT, CHAR, WORD } kind;
    void* value;
};
inline Scan_Target Scan_Out(int32_t* v) {
    return {Scan_Target::INT, v};
}
inline Scan_Target Scan_Out(uint32_t* v) {
    return {Scan_Target::UNSIGNED, v};
}
inline Scan_Target Scan_Out(float* v) {
    return {Scan_Target::FLOAT, v};
}
inline Scan_Target Scan_Out(char* v) {
    return {Scan_Target::CHAR, v};
}
inline Scan_Target Scan_Out(std::string* v) {
    return {Scan_Target::WORD, v};
}

// A scanner over a text it does not own (the text must outlive it).
class Text_Scanner {
  public:
    Text_Scanner() = default;
    explicit Text_Scanner(std::string_view text_) : text(text_) {}
    void Reset(std::string_view text_) {
        text = text_;
        position = 0;
    }

    template <class... Out> int Read(const char* pattern, Out*... out) {
        const Scan_Target targets[] = {Scan_Out(out)..., {Scan_Target::INT, nullptr}};
        return Scan(pattern, targets, int(sizeof...(Out)));
    }
    template <class... Out> void Seek(const char* pattern, Out*... out) {
        const Scan_Target targets[] = {Scan_Out(out)..., {Scan_Target::INT, nullptr}};
        for (;;) {
            const int got = Scan(pattern, targets, int(sizeof...(Out)));
            if (got < 0)
                throw Engine_Error(End_Of_File_Text(pattern));
            if (got == int(sizeof...(Out)))
                return;
            Skip_Line_Part();
        }
    }
    // Discards the rest of the current line: at most 99 characters, the newline included when
    // it comes within them.
    void Skip_Line_Part();
    // The next line as the C library's fgets reads it into a buffer of max + 1 characters: at
    // most max characters, the newline included when it comes within them. False at the end.
    bool Read_Line(std::string& line, size_t max);
    // The line of the position, counted from 1.
    int Line() const { return Line_At(position); }
    int Line_At(size_t at) const;
    size_t Position() const { return position; }
    void Set_Position(size_t at) { position = at < text.size() ? at : text.size(); }
    bool At_End() const { return position >= text.size(); }
    std::string_view Rest() const { return text.substr(position); }

    // The scan itself: count targets in conversion order; the number converted or -1.
    int Scan(const char* pattern, const Scan_Target* targets, int count);

  private:
    void Skip_Space();
    // The conversions; false on a matching failure (nothing consumed), -1 through `end` when
    // the text ended before the conversion could start.
    bool Integer(int base, bool is_unsigned, const Scan_Target& target);
    bool Float(const Scan_Target& target);
    bool Word(bool up_to_quote, const Scan_Target& target);

    std::string_view text;
    size_t position = 0;
};

// An AI text file read whole into memory and scanned.
class Scan_File : public Text_Scanner {
  public:
    Scan_File() = default;
    Scan_File(const Scan_File&) = delete;
    Scan_File& operator=(const Scan_File&) = delete;

    // Reads an engine file name (resolved under the data root, sys/data_path.h) whole; false
    // when the name is refused, the file does not open or is larger than AI_TEXT_FILE_LIMIT.
    bool Open(const char* engine_name);
    void Close();
    bool Is_Open() const { return open; }

  private:
    std::string contents;
    bool open = false;
};

// "<wrapper> error - <inner>": the section readers' wrapping of an inner failure text.
std::string Wrapped(const char* wrapper, const Engine_Error& inner);

} // namespace ai
