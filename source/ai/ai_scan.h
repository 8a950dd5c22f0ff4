// The formatted scanning of the AI text files (the universe file, its properties file and the
// AI world files).
//
// Patterns are the C library's scanf patterns: white space matches any run of white space
// (also none), the conversions %d %u %i %f %c %s %[^'] convert as in the C library, every other
// character must match literally. Word conversions (%s, %[...]) are bounded here: a pattern
// given as "%s" scans at most AI_WORD_SIZE - 1 characters into a buffer of AI_WORD_SIZE.
//
// Seek: the pattern is scanned repeatedly; when it yields all its values reading goes on,
// when the scan reaches the end of the file the text "Unexpected end of file while looking for
// '<pattern>'" is thrown (Engine_Error), otherwise the rest of the current line is discarded
// (at most 99 characters per attempt) and the pattern is tried again.
// Read: the pattern is scanned once and the number of values it yielded is returned (-1 at the
// end of the file before any value).
#pragma once

#include "core/error.h"

#include <cstdio>
#include <string>

namespace ai {

// Size of a word buffer (names, keywords) of the AI readers, terminator included.
constexpr int AI_WORD_SIZE = 256;

// The pattern with the bound AI_WORD_SIZE - 1 put into every %s and %[ conversion.
std::string Bounded_Pattern(const char* pattern);
// The text thrown when a seek reaches the end of the file.
std::string End_Of_File_Text(const char* pattern);
// Discards the rest of the current line, at most 99 characters.
void Skip_Line_Part(FILE* file);

// A text file opened for the scanner; closed by the destructor.
class Scan_File {
  public:
    Scan_File() = default;
    ~Scan_File() { Close(); }
    Scan_File(const Scan_File&) = delete;
    Scan_File& operator=(const Scan_File&) = delete;

    // Opens an engine file name (resolved under the data root) for reading as text; false when
    // the name is refused or the file does not open.
    bool Open(const char* engine_name);
    void Close();
    FILE* Stream() const { return file; }

    template <class... Out> int Read(const char* pattern, Out*... out) {
        const std::string bounded = Bounded_Pattern(pattern);
        return std::fscanf(file, bounded.c_str(), out...);
    }
    template <class... Out> void Seek(const char* pattern, Out*... out) {
        const std::string bounded = Bounded_Pattern(pattern);
        for (;;) {
            const int got = std::fscanf(file, bounded.c_str(), out...);
            if (got == EOF)
                throw Engine_Error(End_Of_File_Text(pattern));
            if (got == int(sizeof...(Out)))
                return;
            Skip_Line_Part(file);
        }
    }

  private:
    FILE* file = nullptr;
};

// "<wrapper> error - <inner>": the section readers' wrapping of an inner failure text.
std::string Wrapped(const char* wrapper, const Engine_Error& inner);

} // namespace ai
