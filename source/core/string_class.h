// String_class: the engine's string, a heap copy of a text (from the engine allocator) and its
// length. The empty string has a null text and length 0, yet always reads as "".
//
// Binary form (every binary file of the engine):
//   int32 length (little-endian), then exactly length bytes, no terminator, no padding.
//   Readers reject a length below 0 or above STRING_MAX_FILE_LENGTH.
#pragma once

#include <cstdint>

class FileClass;

constexpr int32_t STRING_MAX_FILE_LENGTH = 100000;

class String_class {
  public:
    String_class() = default;
    String_class(const String_class& other); // Copy_Construct
    String_class(String_class&& other) noexcept;
    explicit String_class(const char* text); // From_Text: null and "" give empty
    ~String_class();

    static String_class From_Char(char c);
    // The value printed with a format from code ("%d" when null), into a 100-character buffer.
    static String_class From_Int(int value, const char* format = nullptr);

    String_class& operator=(const String_class& other) { return Assign(other); }
    String_class& operator=(String_class&& other) noexcept;
    String_class& Assign(const String_class& other);
    String_class& Assign_Text(const char* text);
    String_class& Assign_Char(char c);
    // Takes over a text block from Memory_New (length + 1 bytes, terminated) without copying.
    void Attach(char* text, int32_t length);

    // The text, "" for the empty string (never null).
    const char* Text() const { return text ? text : ""; }
    const char* c_str() const { return Text(); }
    int32_t Length() const { return length; }
    bool Is_Empty() const { return length == 0; }

    bool Equals(const String_class& other) const;
    bool Differs(const String_class& other) const { return !Equals(other); }
    bool Equals_Text(const char* other) const;
    bool operator==(const String_class& other) const { return Equals(other); }
    // -1, 0 or 1: first difference over the common length, as signed bytes.
    int Compare_Prefix(const String_class& other) const;
    int Common_Prefix_Length(const String_class& other) const;

    // 0 at or past the end.
    char Char_At(int position) const;
    // Overwrites one character; a position outside the string changes nothing.
    void Set_Char(int position, char c);
    // Inserts before the position, clamped to [0, length] (so a large one appends).
    void Insert_Char(int position, char c);
    // A position outside the string changes nothing.
    void Delete_Char(int position);
    // A-Z to a-z in place; no other character changes.
    void To_Lower();
    // Characters [start, end), both clamped to the length; a start past the end gives empty.
    String_class Substring(int start, int end) const;
    static String_class Concat(const String_class& a, const String_class& b);

    // Path helpers (a separator is '\' or '/'). File_Name: the part after the last separator.
    // File_Title: that part cut at its first '.'. Both give the whole string unchanged when
    // there is no separator past the first character (so File_Title of "a.b" is "a.b").
    // Change_Extension: up to and including the last '.' anywhere, else the string and a '.',
    // then the extension (null is "").
    String_class File_Name() const;
    String_class File_Title() const;
    String_class Change_Extension(const char* extension) const;

    // 0 for the empty string; every name-keyed table buckets by it (see string_class.cpp).
    int32_t Hash() const;

    bool Write(FileClass& file) const;
    bool Read(FileClass& file);

  private:
    char* text = nullptr;
    int32_t length = 0;
    void Release();
};

// String_class::Hash computed over a zero-terminated text; 0 for null.
int32_t Hash_Text(const char* text);

// Plain-text helpers on zero-terminated texts, edited in place.
char* Str_Dup(const char* text); // Memory_New copy; null for null
void Text_Cut_Front(char* text, int n);
void Text_Trim_Left(char* text);
void Text_Trim(char* text);
// Moves the first word into word (a buffer of word_size bytes; a longer word is cut) and
// shifts the rest of text to its front. See the implementation for the word rules.
void Text_Take_Word(char* text, char* word, int word_size);
// Moves leading decimal digits off text; stores their value, or -1 when there is no digit.
void Text_Take_Number(char* text, int& number);
