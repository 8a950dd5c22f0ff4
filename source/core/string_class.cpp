// String_class and the plain-text helpers. Read / Write (the binary form) live in
// string_file.cpp, so this file links without the file layer.
#include "core/string_class.h"

#include "core/memory.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// A new terminated block holding n characters of source (n > 0).
char* Copy_Block(const char* source, int32_t n) {
    char* block = static_cast<char*>(Memory_New(size_t(n) + 1));
    std::memcpy(block, source, size_t(n));
    block[n] = 0;
    return block;
}

bool Is_Separator(char c) {
    return c == '\\' || c == '/';
}

bool Is_Blank(char c) {
    return c == ' ' || c == '\t';
}

// Index of the last separator, or -1 when there is none past the first character.
int Last_Separator(const char* text, int32_t length) {
    for (int i = length - 1; i > 0; --i)
        if (Is_Separator(text[i]))
            return i;
    return -1;
}

int32_t Clamp(int value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

} // namespace

// ---- Construction, assignment, release ----

String_class::String_class(const String_class& other) {
    if (other.text && other.length > 0) {
        text = Copy_Block(other.text, other.length);
        length = other.length;
    }
}

String_class::String_class(String_class&& other) noexcept : text(other.text), length(other.length) {
    other.text = nullptr;
    other.length = 0;
}

String_class::String_class(const char* source) {
    Assign_Text(source);
}

String_class::~String_class() {
    Release();
}

void String_class::Release() {
    Memory_Delete(text);
    text = nullptr;
    length = 0;
}

String_class String_class::From_Char(char c) {
    String_class s;
    s.Assign_Char(c);
    return s;
}

String_class String_class::From_Int(int value, const char* format) {
    char buffer[100];
    std::snprintf(buffer, sizeof buffer, format ? format : "%d", value);
    return String_class(buffer);
}

String_class& String_class::operator=(String_class&& other) noexcept {
    if (this != &other) {
        Release();
        text = other.text;
        length = other.length;
        other.text = nullptr;
        other.length = 0;
    }
    return *this;
}

String_class& String_class::Assign(const String_class& other) {
    if (this == &other)
        return *this;
    Release();
    if (other.text && other.length > 0) {
        text = Copy_Block(other.text, other.length);
        length = other.length;
    }
    return *this;
}

String_class& String_class::Assign_Text(const char* source) {
    // The source may point into this string's own text: copy before freeing.
    char* block = nullptr;
    int32_t n = source ? int32_t(std::strlen(source)) : 0;
    if (n > 0)
        block = Copy_Block(source, n);
    Release();
    text = block;
    length = n;
    return *this;
}

String_class& String_class::Assign_Char(char c) {
    Release();
    text = static_cast<char*>(Memory_New(2));
    text[0] = c;
    text[1] = 0;
    length = 1;
    return *this;
}

void String_class::Attach(char* block, int32_t n) {
    if (block == text)
        text = nullptr; // taking over our own block again: do not free it
    Release();
    if (!block || n <= 0) {
        Memory_Delete(block);
        return;
    }
    text = block;
    length = n;
}

// ---- Comparison ----

bool String_class::Equals(const String_class& other) const {
    if (length == 0 && other.length == 0)
        return true;
    if (length != other.length)
        return false;
    return std::strcmp(Text(), other.Text()) == 0;
}

bool String_class::Equals_Text(const char* other) const {
    return std::strcmp(Text(), other ? other : "") == 0;
}

int String_class::Compare_Prefix(const String_class& other) const {
    int32_t n = length < other.length ? length : other.length;
    const char* a = Text();
    const char* b = other.Text();
    for (int32_t i = 0; i < n; ++i) {
        signed char ca = static_cast<signed char>(a[i]);
        signed char cb = static_cast<signed char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

int String_class::Common_Prefix_Length(const String_class& other) const {
    const char* a = Text();
    const char* b = other.Text();
    int n = 0;
    while (a[n] && b[n] && a[n] == b[n])
        ++n;
    return n;
}

// ---- Access and editing ----

char String_class::Char_At(int position) const {
    if (position < 0 || position >= length)
        return 0;
    return text[position];
}

void String_class::Set_Char(int position, char c) {
    if (position < 0 || position >= length)
        return; // outside the string: nothing to overwrite
    text[position] = c;
}

void String_class::Insert_Char(int position, char c) {
    if (length == 0) {
        Assign_Char(c);
        return;
    }
    int32_t at = Clamp(position, 0, length);
    char* block = static_cast<char*>(Memory_New(size_t(length) + 2));
    std::memcpy(block, text, size_t(at));
    block[at] = c;
    std::memcpy(block + at + 1, text + at, size_t(length - at));
    block[length + 1] = 0;
    int32_t n = length + 1;
    Release();
    text = block;
    length = n;
}

void String_class::Delete_Char(int position) {
    if (position < 0 || position >= length)
        return;
    if (length == 1) {
        Release();
        return;
    }
    char* block = static_cast<char*>(Memory_New(size_t(length)));
    std::memcpy(block, text, size_t(position));
    std::memcpy(block + position, text + position + 1, size_t(length - position - 1));
    block[length - 1] = 0;
    int32_t n = length - 1;
    Release();
    text = block;
    length = n;
}

void String_class::To_Lower() {
    for (int32_t i = 0; i < length; ++i)
        if (text[i] >= 'A' && text[i] <= 'Z')
            text[i] = char(text[i] - 'A' + 'a');
}

String_class String_class::Substring(int start, int end) const {
    int32_t from = Clamp(start, 0, length);
    int32_t to = Clamp(end, 0, length);
    String_class s;
    if (to > from) { // a start at or past the end gives the empty string
        s.text = Copy_Block(text + from, to - from);
        s.length = to - from;
    }
    return s;
}

String_class String_class::Concat(const String_class& a, const String_class& b) {
    String_class s;
    int32_t n = a.length + b.length;
    if (n == 0)
        return s;
    char* block = static_cast<char*>(Memory_New(size_t(n) + 1));
    std::memcpy(block, a.Text(), size_t(a.length));
    std::memcpy(block + a.length, b.Text(), size_t(b.length));
    block[n] = 0;
    s.text = block;
    s.length = n;
    return s;
}

// ---- File-name helpers ----

String_class String_class::File_Name() const {
    int sep = Last_Separator(Text(), length);
    if (sep < 0)
        return *this;
    return Substring(sep + 1, length);
}

String_class String_class::File_Title() const {
    int sep = Last_Separator(Text(), length);
    if (sep < 0)
        return *this;
    int end = sep + 1;
    while (end < length && text[end] != '.')
        ++end;
    return Substring(sep + 1, end);
}

String_class String_class::Change_Extension(const char* extension) const {
    const char* ext = extension ? extension : "";
    int dot = -1;
    for (int i = length - 1; i >= 0; --i)
        if (text[i] == '.') {
            dot = i;
            break;
        }
    int32_t ext_length = int32_t(std::strlen(ext));
    int32_t keep = dot >= 0 ? dot : length;
    int32_t n = keep + 1 + ext_length;
    char* block = static_cast<char*>(Memory_New(size_t(n) + 1));
    std::memcpy(block, Text(), size_t(keep));
    block[keep] = '.';
    std::memcpy(block + keep + 1, ext, size_t(ext_length));
    block[n] = 0;
    String_class s;
    s.Attach(block, n);
    return s;
}

// ---- Hashing ----

namespace {

// h = (c ^ (h << 2)) + (h >> 30), c a signed byte, arithmetic right shifts; then h ^ (h >> 16).
// Computed in unsigned arithmetic so the wrap-around is defined; the right shifts copy the sign.
int32_t Hash_Run(const char* text, const char* end) {
    uint32_t h = 0;
    for (const char* p = text; end ? p < end : *p != 0; ++p) {
        uint32_t c = uint32_t(int32_t(static_cast<signed char>(*p)));
        uint32_t high = uint32_t(int32_t(h) >> 30);
        h = (c ^ (h << 2)) + high;
    }
    return int32_t(h ^ uint32_t(int32_t(h) >> 16));
}

} // namespace

int32_t String_class::Hash() const {
    if (length == 0)
        return 0;
    return Hash_Run(text, text + length);
}

int32_t Hash_Text(const char* text) {
    if (!text)
        return 0;
    return Hash_Run(text, nullptr);
}

// ---- Plain-text helpers ----

char* Str_Dup(const char* text) {
    if (!text)
        return nullptr;
    size_t n = std::strlen(text);
    char* block = static_cast<char*>(Memory_New(n + 1));
    std::memcpy(block, text, n + 1);
    return block;
}

void Text_Cut_Front(char* text, int n) {
    if (!text || n <= 0)
        return;
    size_t length = std::strlen(text);
    if (size_t(n) >= length) {
        text[0] = 0;
        return;
    }
    std::memmove(text, text + n, length - size_t(n) + 1);
}

void Text_Trim_Left(char* text) {
    if (!text)
        return;
    int n = 0;
    while (Is_Blank(text[n]))
        ++n;
    Text_Cut_Front(text, n);
}

void Text_Trim(char* text) {
    if (!text)
        return;
    Text_Trim_Left(text);
    size_t length = std::strlen(text);
    while (length > 0 && Is_Blank(text[length - 1]))
        text[--length] = 0;
}

namespace {

bool Ends_Word(char c) {
    return c == 0 || c == '\t' || c == ' ' || c == ',' || c == '.' || c == ':' || c == ';';
}

} // namespace

// Word rules: leading blanks and tabs are dropped; a word ends at the terminator, a tab, a blank,
// ',', '.', ':' or ';' (the ending character stays at the front of text). A word that begins with
// '"' runs to the next '"' whatever lies between (an unclosed quote runs to the terminator); the
// quotes are not copied and the word goes on after the closing quote up to the next ending
// character. A word longer than word_size - 1 characters is consumed whole but stored cut.
void Text_Take_Word(char* text, char* word, int word_size) {
    int stored = 0;
    auto put = [&](char c) {
        if (word && stored + 1 < word_size)
            word[stored++] = c;
    };
    if (!text) {
        if (word && word_size > 0)
            word[0] = 0;
        return;
    }
    Text_Trim_Left(text);
    int i = 0;
    if (text[i] == '"') {
        ++i;
        while (text[i] && text[i] != '"')
            put(text[i++]);
        if (text[i] == '"')
            ++i;
    }
    while (!Ends_Word(text[i]))
        put(text[i++]);
    if (word && word_size > 0)
        word[stored] = 0;
    Text_Cut_Front(text, i);
}

// A value past INT_MAX is held at INT_MAX (the digits are still taken off).
void Text_Take_Number(char* text, int& number) {
    number = -1;
    if (!text)
        return;
    Text_Trim_Left(text);
    if (text[0] < '0' || text[0] > '9')
        return;
    int i = 0;
    long long value = 0;
    while (text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            value = INT_MAX;
        ++i;
    }
    number = int(value);
    Text_Cut_Front(text, i);
}
