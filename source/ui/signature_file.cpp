// The sectioned text files of the menu layer (see signature_file.h).
#include "ui/signature_file.h"

#include "sys/data_path.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Reads and writes text files of sections and values through one object that is closed, reading or
// writing. Reading copies the file into memory and moves one shared position through it; the word,
// line and number readers all advance that position, so they can be mixed but must be called in
// the order the values were written. FindSection rewinds, the other readers only go forward. Text
// results point into a single buffer that the next word or line read overwrites. Writing formats
// each value and sends it through Put, which records failures.
bool Is_Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

int Digit_Value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // 99 is above every base Try_Int uses, so its "less than base" test also ends a number at any
    // character that is no digit.
    return 99;
}

} // namespace

// A null, empty or overlong name is not cut but leaves name_ok false, so a shortened name can
// never open a different file.
SignatureFile::SignatureFile(const char* file_name) {
    const size_t length = file_name ? std::strlen(file_name) : 0;
    name_ok = file_name && length > 0 && length <= size_t(SIGNATURE_MAX_TEXT);
    if (name_ok)
        name = file_name;
}

SignatureFile::~SignatureFile() {
    Close();
}

// Works in any mode and may be repeated. The name is kept, so the object can be opened again;
// write_ok also keeps its value for a check after closing.
void SignatureFile::Close() {
    if (out)
        std::fclose(out);
    out = nullptr;
    bytes.clear();
    bytes.shrink_to_fit();
    position = 0;
    mode = 0;
}

bool SignatureFile::OpenRead() {
    Close();
    std::string path;
    if (!name_ok || !sys::Resolve_Data_Path(name.c_str(), path))
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string data;
    char chunk[4096];
    bool ok = true;
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
        // Tested before appending, so the text held never exceeds the limit, even while a larger
        // file is being read.
        if (data.size() + n > SIGNATURE_MAX_FILE_BYTES) {
            ok = false;
            break;
        }
        data.append(chunk, n);
    }
    // fread gives 0 both at the end and on an error; only ferror tells a complete file from a
    // broken read.
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    if (!ok)
        return false;
    OpenBytes(std::move(data));
    return true;
}

// The argument is this function's own string, so Close can empty the member before the new text is
// moved in.
void SignatureFile::OpenBytes(std::string file_bytes) {
    Close();
    bytes = std::move(file_bytes);
    position = 0;
    mode = 1;
}

bool SignatureFile::OpenWrite() {
    Close();
    std::string path;
    if (!name_ok || !sys::Resolve_Data_Path(name.c_str(), path))
        return false;
    out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    mode = 2;
    write_ok = true;
    return true;
}

void SignatureFile::Skip_Space() {
    while (position < bytes.size() && Is_Space(bytes[position]))
        ++position;
}

const char* SignatureFile::ReadWord() {
    if (mode != 1)
        return nullptr;
    Skip_Space();
    if (position >= bytes.size())
        return nullptr;
    int n = 0;
    while (position < bytes.size() && !Is_Space(bytes[position])) {
        // Only 255 characters are stored, leaving room for the terminator, but the position still
        // passes the whole word; otherwise its tail would be read as the next word.
        if (n < SIGNATURE_MAX_TEXT)
            buffer[n++] = bytes[position];
        ++position;
    }
    buffer[n] = 0;
    return buffer;
}

const char* SignatureFile::ReadRawLine() {
    if (mode != 1)
        return nullptr;
    // Skips line ends as well, so blank lines are never returned, and a read that follows a number
    // starts at whatever text comes after it.
    Skip_Space();
    if (position >= bytes.size())
        return nullptr;
    int n = 0;
    while (position < bytes.size() && bytes[position] != '\n') {
        if (n < SIGNATURE_MAX_TEXT)
            buffer[n++] = bytes[position];
        ++position;
    }
    // A Windows line end: the carriage return before the line feed is no part of the text.
    if (n > 0 && buffer[n - 1] == '\r' && (position >= bytes.size() || bytes[position] == '\n'))
        --n;
    buffer[n] = 0;
    return buffer;
}

bool SignatureFile::Is_Skipped_Text(const char* text) {
    return text && (strncasecmp(text, SIGNATURE_HEADER_WORD, 11) == 0 || text[0] == ';');
}

bool SignatureFile::Is_List_End(const char* text) {
    return text && strncasecmp(text, SIGNATURE_LIST_END, 10) == 0;
}

bool SignatureFile::IsSkippedLine() const {
    return Is_Skipped_Text(buffer);
}

const char* SignatureFile::ReadLine() {
    for (;;) {
        const char* line = ReadRawLine();
        if (!line || !Is_Skipped_Text(line))
            return line;
    }
}

bool SignatureFile::FindSection(const char* section) {
    if (mode != 1 || !section)
        return false;
    position = 0;
    for (;;) {
        const char* word = ReadWord();
        if (!word)
            return false;
        if (strncasecmp(word, SIGNATURE_HEADER_WORD, 11) != 0)
            continue;
        // The word behind a header is consumed as its name even when it does not match, and the
        // search goes on after it. A name containing white space can never match, since it is
        // compared with a single word.
        const char* next = ReadWord();
        if (!next)
            return false;
        if (std::strcmp(next, section) == 0)
            return true;
    }
}

// The %i conversion at the read position (white space already skipped): true with the
// position behind the number; false, position unchanged, when no number starts there.
bool SignatureFile::Try_Int(int32_t& value) {
    size_t p = position;
    const size_t end = bytes.size();
    bool negative = false;
    if (p < end && (bytes[p] == '+' || bytes[p] == '-'))
        negative = bytes[p++] == '-';
    // The prefix picks the base: "10" gives 10, "010" gives 8 and "0x10" gives 16. "0x" without a
    // hexadecimal digit behind it stays octal, reads as 0 and stops before the x.
    int base = 10;
    if (p < end && bytes[p] == '0') {
        base = 8;
        if (p + 2 < end && (bytes[p + 1] == 'x' || bytes[p + 1] == 'X') &&
            Digit_Value(bytes[p + 2]) < 16) {
            base = 16;
            p += 2;
        }
    }
    // Taken after a 0x prefix but before a plain leading 0, so that "0" alone counts as a digit
    // while a lone sign is rejected below.
    const size_t first = p;
    uint64_t magnitude = 0;
    while (p < end && Digit_Value(bytes[p]) < base) {
        // Once the value passes 2^40 further digits are consumed but not added, which keeps the
        // 64-bit arithmetic from overflowing.
        if (magnitude <= (uint64_t(1) << 40))
            magnitude = magnitude * uint64_t(base) + uint64_t(Digit_Value(bytes[p]));
        ++p;
    }
    if (p == first)
        return false;
    // Wider values keep their low 32 bits, as a 64-bit long stored into an int does.
    const uint64_t bits = negative ? uint64_t(0) - magnitude : magnitude;
    value = int32_t(uint32_t(bits & 0xFFFFFFFFu));
    position = p;
    return true;
}

// The %f conversion at the read position; a value that is not a finite number is no number.
bool SignatureFile::Try_Float(float& value) {
    size_t p = position;
    // from_chars accepts a minus but no plus, so the plus is stepped over by hand; the next test
    // then refuses a second sign, as in "+-5".
    if (p < bytes.size() && bytes[p] == '+')
        ++p;
    if (p < bytes.size() && (bytes[p] == '+' || bytes[p] == '-') && bytes[position] == '+')
        return false;
    double d = 0;
    const char* begin = bytes.data() + p;
    const char* end = bytes.data() + bytes.size();
    const std::from_chars_result r = std::from_chars(begin, end, d);
    // from_chars also accepts "inf" and "nan", which are refused here. The magnitude limit keeps
    // the conversion to float in range. The position has not moved yet, so the caller can skip the
    // word.
    if (r.ec != std::errc() || r.ptr == begin || !std::isfinite(d) ||
        std::fabs(d) > 3.4028234663852886e38)
        return false;
    value = float(d);
    position = size_t(r.ptr - bytes.data());
    return true;
}

bool SignatureFile::Read_Number_Int(int32_t& value) {
    if (mode != 1)
        return false;
    for (;;) {
        Skip_Space();
        if (position >= bytes.size())
            return false;
        if (Try_Int(value))
            return true;
        // Try_Int left the position in place, so dropping one word guarantees progress. In "width
        // 640" the label is dropped and 640 is returned.
        ReadWord();
    }
}

// A stored -1 looks the same as the end of the file to the caller.
int32_t SignatureFile::ReadInt() {
    int32_t value = 0;
    return Read_Number_Int(value) ? value : -1;
}

int32_t SignatureFile::ReadIntPair() {
    for (;;) {
        int32_t high = 0;
        if (!Read_Number_Int(high))
            return -1;
        // Both numbers must be adjacent. If a word follows the first, that number and the word are
        // dropped and the search starts over: "1 x 2 3" gives the pair 2 and 3. Unsigned
        // arithmetic lets negative halves wrap without undefined behaviour.
        Skip_Space();
        int32_t low = 0;
        if (position < bytes.size() && Try_Int(low))
            return int32_t(uint32_t(high) * 65536u + uint32_t(low));
        if (position >= bytes.size())
            return -1;
        ReadWord();
    }
}

float SignatureFile::ReadFloat() {
    if (mode != 1)
        return -1.0f;
    for (;;) {
        Skip_Space();
        if (position >= bytes.size())
            return -1.0f;
        float value = 0;
        if (Try_Float(value))
            return value;
        ReadWord();
    }
}

bool SignatureFile::ReadBool() {
    const char* line = ReadLine();
    // The whole line is compared, so "true" followed by a blank counts as false.
    return line && strcasecmp(line, "true") == 0;
}

bool SignatureFile::ReadString(std::string& text) {
    const char* line = ReadLine();
    if (!line)
        return false;
    text = line;
    return true;
}

bool SignatureFile::ReadList(std::vector<std::string>& list) {
    for (;;) {
        const char* line = ReadLine();
        if (!line)
            return false;
        if (Is_List_End(line))
            return true;
        // Entries are added behind what the list already holds; a caller wanting only the file's
        // entries clears it first.
        list.emplace_back(line);
    }
}

void SignatureFile::Put(const char* text) {
    if (mode != 2 || !out)
        return;
    // A failure stays recorded through later successful writes until the next OpenWrite that
    // succeeds.
    if (std::fputs(text, out) < 0)
        write_ok = false;
}

void SignatureFile::WriteText(const char* text) {
    Put(text ? text : "");
}

void SignatureFile::WriteSection(const char* section) {
    Put(SIGNATURE_HEADER_WORD);
    Put(" ");
    Put(section ? section : "");
    Put("\n");
}

void SignatureFile::WriteBool(bool value) {
    Put(value ? "true\n" : "false\n");
}

void SignatureFile::WriteInt(int32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%i\n", value);
    Put(text);
}

void SignatureFile::WriteIntPair(int32_t value) {
    char text[48];
    // For -1 this writes "-1 65535", and ReadIntPair rebuilds it as -65536 + 65535 = -1.
    std::snprintf(text, sizeof text, "%i %i\n", value >> 16, value & 0xFFFF);
    Put(text);
}

void SignatureFile::WriteFloat(float value) {
    // The largest float needs 39 digits before the point, so with sign, point, six decimals, line
    // end and terminator it takes 49 characters and fits.
    char text[64];
    std::snprintf(text, sizeof text, "%f\n", double(value));
    Put(text);
}

void SignatureFile::WriteString(const char* text) {
    Put(text ? text : "");
    Put("\n");
}

void SignatureFile::WriteList(const std::vector<std::string>& list) {
    for (const std::string& entry : list)
        WriteString(entry.c_str());
    Put(SIGNATURE_LIST_END);
    Put("\n");
}
