/*
 * Checks String_class, an owning text with a length, and the helpers that work in place on plain
 * character arrays. Most tests run a table of inputs and compare the results through S, which uses
 * both the pointer and the length of a string. Memory handling is checked by comparing the page
 * allocator's byte count before and after a block of copies and moves. The hash is compared with a
 * second formulation, Reference_Hash, that avoids 32-bit overflow and shifts of negative numbers.
 */
#include "core/memory.h"
#include "core/string_class.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

// Builds the result from the stored length instead of stopping at the terminator, so a wrong
// length shows up in the comparison.
std::string S(const String_class& s) {
    return std::string(s.Text(), size_t(s.Length()));
}

// A null pointer, an empty text and no argument must give the same state: length 0 and a Text()
// that is readable, not null. Callers can therefore pass Text() on without a check.
TEST(String, EmptyFromNullAndEmptyText) {
    String_class a(nullptr);
    String_class b("");
    String_class c;
    for (const String_class* s : {&a, &b, &c}) {
        EXPECT_EQ(s->Length(), 0);
        EXPECT_TRUE(s->Is_Empty());
        ASSERT_NE(s->Text(), nullptr);
        EXPECT_STREQ(s->Text(), "");
    }
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(b.Equals(c));
    EXPECT_TRUE(a.Equals_Text(nullptr));
    EXPECT_TRUE(a.Equals_Text(""));
    EXPECT_FALSE(a.Equals_Text("x"));
}

TEST(String, ConstructorsAndAssignment) {
    EXPECT_EQ(S(String_class::From_Char('q')), "q");
    EXPECT_EQ(String_class::From_Char('q').Length(), 1);
    EXPECT_EQ(S(String_class::From_Int(-42)), "-42");
    // The second argument is a printf format; %03d pads 7 to three digits.
    EXPECT_EQ(S(String_class::From_Int(7, "%03d")), "007");

    String_class s("hello");
    s.Assign_Text("longer text");
    EXPECT_EQ(S(s), "longer text");
    s.Assign_Text(nullptr);
    EXPECT_TRUE(s.Is_Empty());
    s.Assign_Char('z');
    EXPECT_EQ(S(s), "z");

    // Assigning from a pointer into the string's own text.
    String_class t("abcdef");
    // The source lies inside the buffer that is being replaced. The new text has to be copied
    // before the old one is released or overwritten.
    t.Assign_Text(t.Text() + 2);
    EXPECT_EQ(S(t), "cdef");
}

TEST(String, ValueSemantics) {
    // The strings live in an inner block, so they are all destroyed before this count is compared
    // again.
    uint64_t before = Global_Page_Allocator().Stats().used_bytes;
    {
        String_class a("alpha");
        String_class b(a);
        EXPECT_EQ(S(b), "alpha");
        EXPECT_NE(a.Text(), b.Text()); // deep copy

        String_class& ref = a;
        a = ref; // self-assignment keeps the text
        EXPECT_EQ(S(a), "alpha");
        // ref is another name for a, so source and target are one object. A move that first
        // released the target would lose the text here.
        a = std::move(ref); // self-move keeps it too
        EXPECT_EQ(S(a), "alpha");

        String_class c(std::move(a));
        EXPECT_EQ(S(c), "alpha");
        // A moved-from string is a valid empty string, and its Text() can still be read.
        EXPECT_TRUE(a.Is_Empty());
        EXPECT_STREQ(a.Text(), "");

        String_class d("x");
        // The target already holds a text, so its old memory has to be given back; the count at
        // the end covers this.
        d = std::move(c);
        EXPECT_EQ(S(d), "alpha");
        EXPECT_TRUE(c.Is_Empty());
        d = b;
        EXPECT_EQ(S(d), "alpha");
        d = String_class();
        EXPECT_TRUE(d.Is_Empty());
        String_class e(d); // copy of empty stays empty
        EXPECT_TRUE(e.Is_Empty());
        // Concat gives alphaalpha, characters 2 up to but not including 7 are phaal, and with no
        // '.' in it the extension is appended. The temporaries in this chain are part of the leak
        // check.
        e = String_class::Concat(b, b).Substring(2, 7).Change_Extension("x");
        EXPECT_EQ(S(e), "phaal.x");
        e.Insert_Char(0, '[');
        e.Delete_Char(1);
    }
    EXPECT_EQ(Global_Page_Allocator().Stats().used_bytes, before); // nothing leaked
}

TEST(String, Attach) {
    // Four bytes for three characters and the terminator. The length passed to Attach leaves the
    // terminator out.
    char* block = static_cast<char*>(Memory_New(4));
    std::memcpy(block, "abc", 4);
    String_class s("old");
    s.Attach(block, 3);
    // The same address shows that the string uses the block itself and not a copy. The test
    // doesn't free the block after this.
    EXPECT_EQ(s.Text(), block);
    EXPECT_EQ(S(s), "abc");
    s.Attach(nullptr, 0);
    EXPECT_TRUE(s.Is_Empty());
}

TEST(String, Comparison) {
    String_class abc("abc"), abd("abd"), ab("ab"), empty;
    EXPECT_TRUE(abc.Equals(String_class("abc")));
    EXPECT_FALSE(abc.Equals(abd));
    EXPECT_FALSE(abc.Equals(ab));
    EXPECT_TRUE(abc.Differs(ab));
    EXPECT_TRUE(abc == String_class("abc"));

    // Compares as far as the shorter text goes, so 0 means that one is a prefix of the other, not
    // that they are equal. An empty string gives 0 here against abc.
    EXPECT_EQ(abc.Compare_Prefix(abd), -1);
    EXPECT_EQ(abd.Compare_Prefix(abc), 1);
    EXPECT_EQ(abc.Compare_Prefix(ab), 0); // prefix
    EXPECT_EQ(empty.Compare_Prefix(abc), 0);
    // Signed bytes: 0x80 sorts below 'a'.
    EXPECT_EQ(String_class("\x80").Compare_Prefix(String_class("a")), -1);

    EXPECT_EQ(abc.Common_Prefix_Length(abd), 2);
    EXPECT_EQ(abc.Common_Prefix_Length(ab), 2);
    EXPECT_EQ(abc.Common_Prefix_Length(abc), 3);
    EXPECT_EQ(empty.Common_Prefix_Length(abc), 0);
}

TEST(String, Editing) {
    String_class s("abc");
    EXPECT_EQ(s.Char_At(1), 'b');
    // Reading outside the text gives 0, and so does the index equal to the length.
    EXPECT_EQ(s.Char_At(3), 0);
    EXPECT_EQ(s.Char_At(-1), 0);
    s.Set_Char(0, 'X');
    s.Set_Char(3, 'Y');  // outside: ignored
    s.Set_Char(-1, 'Y'); // outside: ignored
    EXPECT_EQ(S(s), "Xbc");

    // Unlike Set_Char and Delete_Char, which ignore an index outside the text, Insert_Char moves
    // it to the nearer end.
    s.Insert_Char(1, '-');
    EXPECT_EQ(S(s), "X-bc");
    s.Insert_Char(4, '!'); // at the end
    EXPECT_EQ(S(s), "X-bc!");
    s.Insert_Char(99, '?'); // past the end: clamped to append
    EXPECT_EQ(S(s), "X-bc!?");
    s.Insert_Char(-5, '<'); // before the start: clamped to insert in front
    EXPECT_EQ(S(s), "<X-bc!?");

    s.Delete_Char(0);
    // The length is taken after the first deletion, so this removes the '?' that is last at that
    // moment.
    s.Delete_Char(s.Length() - 1);
    s.Delete_Char(50); // outside: ignored
    EXPECT_EQ(S(s), "X-bc!");
    EXPECT_EQ(s.Length(), 5);

    String_class one("a");
    one.Delete_Char(0);
    EXPECT_TRUE(one.Is_Empty());
    one.Insert_Char(3, 'k');
    EXPECT_EQ(S(one), "k");

    // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so they catch a range that is off by
    // one. The byte 0xC0 must stay as well: just A to Z are converted.
    String_class mixed("AbZ[@z9\xC0");
    mixed.To_Lower();
    EXPECT_EQ(S(mixed), "abz[@z9\xC0");
}

TEST(String, SubstringAndConcat) {
    // The end is exclusive, and both ends are limited to the text: -4 counts as 0 and 100 as 6. A
    // start at or past the end gives an empty string.
    String_class s("abcdef");
    struct Case {
        int start, end;
        const char* expect;
    } cases[] = {
        {0, 6, "abcdef"}, {1, 3, "bc"}, {2, 100, "cdef"}, {-4, 2, "ab"},
        {3, 3, ""},       {4, 2, ""},   {10, 20, ""},
    };
    for (const Case& c : cases) {
        String_class sub = s.Substring(c.start, c.end);
        EXPECT_EQ(S(sub), c.expect) << c.start << ".." << c.end;
        if (sub.Is_Empty()) {
            EXPECT_STREQ(sub.Text(), "");
        }
    }
    EXPECT_EQ(S(String_class::Concat(String_class("ab"), String_class("cd"))), "abcd");
    EXPECT_EQ(S(String_class::Concat(String_class(), String_class("cd"))), "cd");
    EXPECT_EQ(S(String_class::Concat(String_class("ab"), String_class())), "ab");
    EXPECT_TRUE(String_class::Concat(String_class(), String_class()).Is_Empty());
}

TEST(String, FileNameHelpers) {
    // Both '\\' and '/' separate directories, but one at the very first position doesn't count.
    // The title is cut at the first '.', so a.b.c gives a.
    struct Case {
        const char* path;
        const char* name;
        const char* title;
    } cases[] = {
        {"\\name", "\\name", "\\name"}, // the only separator is the first character
        {"dir\\name", "name", "name"},  {"name", "name", "name"}, {"dir\\a.b.c", "a.b.c", "a"},
        {"d/e\\f.tkm", "f.tkm", "f"},   {"a/b/", "", ""},         {"", "", ""},
    };
    for (const Case& c : cases) {
        String_class p(c.path);
        EXPECT_EQ(S(p.File_Name()), c.name) << c.path;
        EXPECT_EQ(S(p.File_Title()), c.title) << c.path;
    }

    // The extension starts at the last '.' of the whole path, even one in a directory name.
    // Without a '.', the new extension is appended, and a null extension leaves just the dot.
    struct Ext {
        const char* path;
        const char* ext;
        const char* expect;
    } exts[] = {
        {"data\\model", "tkm", "data\\model.tkm"},
        {"a.b\\c", "tkm", "a.tkm"}, // the last '.' is in the directory name
        {"x.old", "new", "x.new"},
        {"", "tkm", ".tkm"},
        {"x.", "bmp", "x.bmp"},
        {"x", nullptr, "x."},
    };
    for (const Ext& e : exts)
        EXPECT_EQ(S(String_class(e.path).Change_Extension(e.ext)), e.expect) << e.path;
}

// The hash formula restated over 64-bit values, with the arithmetic right shift written as a
// floor division, as an independent cross-check.
int32_t Reference_Hash(const std::string& s) {
    const int64_t m = int64_t(1) << 32;
    // Reads a value in [0, 2^32) as a signed 32-bit number: from 2^31 upward, 2^32 is subtracted.
    auto as_signed = [&](int64_t u) { return u >= (m >> 1) ? u - m : u; };
    // An arithmetic right shift rounds down, while C++ division rounds toward zero, so negative
    // values need the adjustment: -5 / 4 must give -2 and not -1.
    auto floor_div = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    int64_t h = 0; // kept in [0, 2^32)
    for (char ch : s) {
        // Characters are taken as signed, so 0xFF becomes -1 and, after the mask, 0xFFFFFFFF.
        int64_t c = int64_t(static_cast<signed char>(ch)) & (m - 1);
        int64_t left = (h << 2) & (m - 1);
        int64_t high = floor_div(as_signed(h), int64_t(1) << 30);
        // high can be as low as -2, which may make the sum negative. Adding m after the first
        // remainder brings it back into range: -2 becomes 2^32 - 2.
        h = (((c ^ left) + high) % m + m) % m;
    }
    // Folds the upper 16 bits, with the sign extended, onto the value. For short texts such as "a"
    // they are 0 and the hash stays 97.
    int64_t high = floor_div(as_signed(h), int64_t(1) << 16) & (m - 1);
    return int32_t(as_signed(h ^ high));
}

TEST(String, Hash) {
    EXPECT_EQ(String_class().Hash(), 0);
    EXPECT_EQ(String_class("a").Hash(), 97);
    EXPECT_EQ(Hash_Text(nullptr), 0);
    EXPECT_EQ(Hash_Text(""), 0);
    // "ab": h = 97, then (98 ^ 388) + 0 = 486; 486 ^ 0 = 486.
    EXPECT_EQ(String_class("ab").Hash(), 486);
    // These inputs reach what short ASCII texts don't: bytes that are negative as signed
    // characters, and enough length to fill the top bits.
    const char* texts[] = {"data\\models\\stolb.tkm", "\xFF\xFE\x80 high bytes",
                           "a fairly long name that makes the top bits of the hash spill over"};
    for (const char* t : texts) {
        EXPECT_EQ(String_class(t).Hash(), Reference_Hash(t)) << t;
        EXPECT_EQ(Hash_Text(t), String_class(t).Hash()) << t;
    }
}

TEST(TextHelpers, DupCutTrim) {
    EXPECT_EQ(Str_Dup(nullptr), nullptr);
    char* d = Str_Dup("copy me");
    EXPECT_STREQ(d, "copy me");
    // The copy belongs to the caller, who releases it with Memory_Delete.
    Memory_Delete(d);

    // Arrays and not pointers to literals, because these helpers change the text in place.
    char a[] = "abcdef";
    Text_Cut_Front(a, 2);
    EXPECT_STREQ(a, "cdef");
    Text_Cut_Front(a, 99); // more than the text holds
    EXPECT_STREQ(a, "");

    char b[] = " \t x y \t ";
    Text_Trim_Left(b);
    EXPECT_STREQ(b, "x y \t ");
    char c[] = " \t x y \t ";
    Text_Trim(c);
    EXPECT_STREQ(c, "x y");
    char blank[] = " \t ";
    Text_Trim(blank);
    EXPECT_STREQ(blank, "");
}

TEST(TextHelpers, TakeWord) {
    // A word ends at a blank, ',', '.', ':' or ';', but not at '='. Between quotes these don't end
    // it, and the quotes themselves are dropped. The character that ended the word stays in the
    // rest.
    struct Case {
        const char* text;
        const char* word;
        const char* rest;
    } cases[] = {
        {"  first second", "first", " second"},
        {"key=value, next", "key=value", ", next"},
        {"a.b", "a", ".b"},
        {"x:y;z", "x", ":y;z"},
        {"\t\"two words\" tail", "two words", " tail"},
        {"\"quoted, with . stops\"more; rest", "quoted, with . stopsmore", "; rest"},
        {"\"unclosed quote", "unclosed quote", ""}, // stops at the terminator
        {"\"\"", "", ""},
        {"", "", ""},
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        char text[64];
        std::strcpy(text, c.text);
        // Filled beforehand so that the cases without a word prove that an empty one is written.
        char word[64] = "garbage";
        Text_Take_Word(text, word, sizeof word);
        EXPECT_STREQ(word, c.word) << c.text;
        EXPECT_STREQ(text, c.rest) << c.text;
    }
}

TEST(TextHelpers, TakeWordIsBoundedByTheWordBuffer) {
    char text[] = "averyveryverylongword rest";
    char word[8];
    std::memset(word, 'Z', sizeof word);
    // The size counts the terminator, so 5 leaves room for four characters.
    Text_Take_Word(text, word, 5);
    EXPECT_STREQ(word, "aver");
    EXPECT_EQ(word[5], 'Z');     // nothing written past the given size
    EXPECT_STREQ(text, " rest"); // the long word is consumed whole

    char quoted[] = "\"a long quoted word\"x";
    // The x directly after the closing quote still belongs to the word, so it is consumed too and
    // nothing remains.
    Text_Take_Word(quoted, word, 4);
    EXPECT_STREQ(word, "a l");
    EXPECT_STREQ(quoted, "");
}

TEST(TextHelpers, TakeNumber) {
    // Without a digit the number is -1 and the text stays as it is. A minus sign is not part of a
    // number, so -5 gives -1 too. On overflow the value stops at the limit, but the remaining
    // digits are still consumed.
    struct Case {
        const char* text;
        int number;
        const char* rest;
    } cases[] = {
        {"  42abc", 42, "abc"}, {"abc", -1, "abc"},
        {"-5", -1, "-5"},       {"007 x", 7, " x"},
        {"", -1, ""},           {"99999999999999999999z", 2147483647, "z"}, // held at INT_MAX
    };
    for (const Case& c : cases) {
        char text[64];
        std::strcpy(text, c.text);
        // A start value that no case expects shows that the number is written even when there is
        // none in the text.
        int number = 12345;
        Text_Take_Number(text, number);
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_STREQ(text, c.rest) << c.text;
    }
}

} // namespace
