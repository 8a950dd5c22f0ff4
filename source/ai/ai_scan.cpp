/*
 * Turns text held in memory into typed values under the control of a pattern, and loads whole
 * files to be read that way. Scan walks the pattern and hands each conversion to Integer, Float or
 * Word, which work on a local index and move the shared position only once they succeed. Its
 * return value steers the header's Read and Seek: a negative count means the text ran out, a short
 * count means a mismatch. Scan_File owns the bytes that the base scanner merely views, so it must
 * reset that view whenever the bytes change.
 */
#include "ai/ai_scan.h"

#include "sys/data_path.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace ai {

namespace {

bool Is_Space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Bases other than 16 and 8 are treated as decimal.
bool Is_Digit(char c, int base) {
    if (base == 16)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (base == 8)
        return c >= '0' && c <= '7';
    return c >= '0' && c <= '9';
}

// The caller must have passed the character through Is_Digit first; anything else gives a
// meaningless number.
int Digit_Value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Only the text is folded to lower case, so the word must be given in lower case.
bool Starts_With_No_Case(std::string_view text, const char* word) {
    size_t i = 0;
    for (; word[i]; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

} // namespace

std::string End_Of_File_Text(const char* pattern) {
    return std::string("Unexpected end of file while looking for '") + pattern + "'";
}

// Counts the newlines before the offset, so a newline belongs to the line it ends. Each call walks
// from the start of the text.
int Text_Scanner::Line_At(size_t at) const {
    int line = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i)
        line += text[i] == '\n';
    return line;
}

void Text_Scanner::Skip_Space() {
    while (position < text.size() && Is_Space(text[position]))
        ++position;
}

// A line with more than 99 characters left is dropped in pieces, so Seek can try its pattern again
// in the middle of a line.
void Text_Scanner::Skip_Line_Part() {
    for (int n = 0; n < 99 && position < text.size(); ++n)
        if (text[position++] == '\n')
            return;
}

// A line longer than max comes back in parts over successive calls, and only the last part carries
// the newline. max must be above 0 for a reading loop to advance.
bool Text_Scanner::Read_Line(std::string& line, size_t max) {
    line.clear();
    if (position >= text.size())
        return false;
    while (line.size() < max && position < text.size()) {
        const char c = text[position++];
        line += c;
        if (c == '\n')
            break;
    }
    return true;
}

bool Text_Scanner::Integer(int base, bool is_unsigned, const Scan_Target& target) {
    size_t at = position;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // Base 0 takes the base from the prefix: "0x1F" gives 31, "010" gives 8 and "10" gives 10. An
    // "0x" without a hexadecimal digit after it reads as the octal 0 and leaves the x unread.
    if (base == 0) {
        if (at + 1 < text.size() && text[at] == '0' &&
            (text[at + 1] == 'x' || text[at + 1] == 'X') && at + 2 < text.size() &&
            Is_Digit(text[at + 2], 16)) {
            base = 16;
            at += 2;
        } else if (at < text.size() && text[at] == '0') {
            base = 8;
        } else {
            base = 10;
        }
    }
    if (at >= text.size() || !Is_Digit(text[at], base))
        return false;
    // Saturating magnitude.
    uint64_t magnitude = 0;
    // Digits past the cap are still consumed but no longer added. The magnitude is below 2^40
    // before each step, so even in base 16 it stays under 2^45 and cannot overflow 64 bits.
    const uint64_t cap = uint64_t(1) << 40;
    for (; at < text.size() && Is_Digit(text[at], base); ++at)
        if (magnitude < cap)
            magnitude = magnitude * uint64_t(base) + uint64_t(Digit_Value(text[at]));
    position = at;
    if (is_unsigned) {
        uint32_t value = magnitude > UINT32_MAX ? UINT32_MAX : uint32_t(magnitude);
        // Unsigned negation wraps modulo 2^32: "-1" gives 4294967295.
        if (negative)
            value = uint32_t(0u - value);
        *static_cast<uint32_t*>(target.value) = value;
    } else {
        // Clamping in 64 bits keeps the narrowing exact: "-3000000000" becomes -2147483648.
        int64_t value = negative ? -int64_t(magnitude) : int64_t(magnitude);
        if (value > INT32_MAX)
            value = INT32_MAX;
        if (value < INT32_MIN)
            value = INT32_MIN;
        *static_cast<int32_t*>(target.value) = int32_t(value);
    }
    return true;
}

bool Text_Scanner::Float(const Scan_Target& target) {
    const std::string_view rest = text.substr(position);
    size_t at = 0;
    bool negative = false;
    if (at < rest.size() && (rest[at] == '+' || rest[at] == '-'))
        negative = rest[at++] == '-';
    const std::string_view body = rest.substr(at);
    double value = 0;
    if (Starts_With_No_Case(body, "infinity") || Starts_With_No_Case(body, "inf")) {
        // The longer word is tested first to decide the length; "infinite" matches only "inf" and
        // leaves "inite" unread.
        at += Starts_With_No_Case(body, "infinity") ? 8 : 3;
        value = HUGE_VAL;
    } else if (Starts_With_No_Case(body, "nan")) {
        at += 3;
        value = std::nan("");
    } else {
        const size_t first = at;
        size_t digits = 0;
        while (at < rest.size() && Is_Digit(rest[at], 10))
            ++at, ++digits;
        if (at < rest.size() && rest[at] == '.') {
            ++at;
            while (at < rest.size() && Is_Digit(rest[at], 10))
                ++at, ++digits;
        }
        // At least one digit is needed on either side of the point: ".5" and "5." convert, a lone
        // "." or sign does not.
        if (digits == 0)
            return false;
        if (at < rest.size() && (rest[at] == 'e' || rest[at] == 'E')) {
            // The exponent is taken only when a digit follows, so "1.5e+" converts as 1.5 and
            // leaves "e+" in the text.
            size_t e = at + 1;
            if (e < rest.size() && (rest[e] == '+' || rest[e] == '-'))
                ++e;
            if (e < rest.size() && Is_Digit(rest[e], 10)) {
                while (e < rest.size() && Is_Digit(rest[e], 10))
                    ++e;
                at = e;
            }
        }
        // The range starts after the sign because from_chars rejects a leading plus; the sign is
        // applied when the value is stored.
        const char* begin = rest.data() + first;
        const char* end = rest.data() + at;
        const auto result = std::from_chars(begin, end, value);
        if (result.ec == std::errc::result_out_of_range) {
            // Out of range: the C library's answer (infinity or zero) from the same digits.
            const std::string copy(begin, end);
            value = std::strtod(copy.c_str(), nullptr);
        }
    }
    position += at;
    *static_cast<float*>(target.value) = float(negative ? -value : value);
    return true;
}

bool Text_Scanner::Word(bool up_to_quote, const Scan_Target& target) {
    const size_t start = position;
    size_t at = position;
    while (at < text.size() && (up_to_quote ? text[at] != '\'' : !Is_Space(text[at])))
        ++at;
    // An empty word is a failed conversion, so two adjacent quotes yield no value for a quoted
    // name.
    if (at == start)
        return false;
    // Tested before the target or position changes: 255 characters pass, 256 throw. A quoted word
    // may run over newlines, so a missing closing quote often ends here.
    if (at - start > size_t(AI_WORD_LIMIT))
        throw Engine_Error("A word longer than " + std::to_string(AI_WORD_LIMIT) +
                           " characters in line " + std::to_string(Line_At(start)));
    static_cast<std::string*>(target.value)->assign(text.substr(start, at - start));
    position = at;
    return true;
}

// Targets filled before a mismatch keep their new values, and the text they used stays consumed.
int Text_Scanner::Scan(const char* pattern, const Scan_Target* targets, int count) {
    int converted = 0, next = 0;
    // Running out of text after one value returns 1, not -1; Seek then retries and meets the end
    // on its next scan.
    const auto input_failure = [&] { return converted > 0 ? converted : -1; };
    for (const char* p = pattern; *p; ++p) {
        if (Is_Space(*p)) {
            Skip_Space();
            continue;
        }
        // For "%%" the pattern moves to the second percent sign, which is then compared like any
        // literal.
        if (*p != '%' || p[1] == '%') {
            if (*p == '%')
                ++p;
            if (position >= text.size())
                return input_failure();
            if (text[position] != *p)
                return converted;
            ++position;
            continue;
        }
        const char conversion = *++p;
        if (conversion == '[') {
            // Only "%[^']" is used by the readers.
            while (*p && *p != ']')
                ++p;
            if (!*p)
                throw Engine_Error("Bad scanning pattern");
        }
        // Read and Seek append a null entry so the array is never empty; count leaves it out, and
        // this test keeps it from being used.
        if (next >= count)
            throw Engine_Error("Bad scanning pattern");
        const Scan_Target& target = targets[next++];
        // %c and %[ take white space as data, so a pattern must contain a space where it is to be
        // skipped.
        if (conversion != 'c' && conversion != '[')
            Skip_Space();
        if (position >= text.size())
            return input_failure();
        bool ok = false;
        switch (conversion) {
        case 'd':
            ok = target.kind == Scan_Target::INT && Integer(10, false, target);
            break;
        case 'i':
            ok = target.kind == Scan_Target::INT && Integer(0, false, target);
            break;
        case 'u':
            ok = target.kind == Scan_Target::UNSIGNED && Integer(10, true, target);
            break;
        case 'f':
            ok = target.kind == Scan_Target::FLOAT && Float(target);
            break;
        case 'c':
            if (target.kind != Scan_Target::CHAR)
                throw Engine_Error("Bad scanning pattern");
            *static_cast<char*>(target.value) = text[position++];
            ok = true;
            break;
        case 's':
        case '[':
            if (target.kind != Scan_Target::WORD)
                throw Engine_Error("Bad scanning pattern");
            ok = Word(conversion == '[', target);
            break;
        default:
            throw Engine_Error("Bad scanning pattern");
        }
        if (!ok)
            return converted;
        ++converted;
    }
    return converted;
}

bool Scan_File::Open(const char* engine_name) {
    // Closing first means a failed Open leaves the scanner closed with an empty view, not on the
    // previous file.
    Close();
    std::string host;
    if (!engine_name || !sys::Resolve_Data_Path(engine_name, host))
        return false;
    // Binary mode keeps the bytes read equal to the size measured below; carriage returns remain
    // and count as white space.
    std::ifstream in(host, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1, which must be caught before the unsigned cast. An empty file is
    // accepted.
    if (size < 0 || uint64_t(size) > AI_TEXT_FILE_LIMIT)
        return false;
    in.seekg(0, std::ios::beg);
    contents.resize(size_t(size));
    if (size > 0 && !in.read(contents.data(), size))
        return false;
    open = true;
    // The view is set only after the buffer has its final size, since resizing can move the bytes.
    Reset(contents);
    return true;
}

// Views obtained earlier from Rest point into contents and must not be used after this.
void Scan_File::Close() {
    open = false;
    contents.clear();
    Reset(std::string_view());
}

std::string Wrapped(const char* wrapper, const Engine_Error& inner) {
    return std::string(wrapper) + " error - " + inner.String();
}

} // namespace ai
