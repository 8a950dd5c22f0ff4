/*
 * Feeds KeyValueFile small text files from a temporary data root and compares what it delivers
 * with the expected keys, texts and numbers. Parse writes a body below a header line and opens it,
 * and Read_All then collects one Delivery per successful Next_Line. Other tests call the getters
 * between Next_Line calls, check which opens succeed, compare the scrambled form with the plain
 * one, or write a file through the class and read it back. Reading needs a successful Open first,
 * and it ends at the end of the file or at a line over the length limit.
 */
#include "core/keyvalue_file.h"
#include "core/memory.h"
#include "support/test_support.h"
#include "writers/keyvalue_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// What the reader holds after one Next_Line. The number is compared without tolerance, so an
// expected value must be the very float the text parses to.
struct Delivery {
    std::string key;
    std::string value;
    float number;
    bool operator==(const Delivery& o) const {
        return key == o.key && value == o.value && number == o.number;
    }
};

// Lets gtest print a readable record when a comparison fails. It has to stay in the namespace of
// Delivery, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Delivery& d) {
    return os << "{" << d.key << ", \"" << d.value << "\", " << d.number << "}";
}

// Reads to the end, so the file must be opened again before a second pass. A value list takes one
// step per element: "Pos = 1, 2, 3" adds three entries with the key Pos. Key and text are copied
// into strings before the next step changes them.
std::vector<Delivery> Read_All(KeyValueFile& kv) {
    std::vector<Delivery> out;
    while (kv.Next_Line())
        out.push_back({kv.Key(), kv.Value_Text(), kv.Number()});
    return out;
}

// Opens body (after the header "TEST") from a temporary data root and collects every line.
std::vector<Delivery> Parse(const std::string& body) {
    // Declared before the reader, so it is destroyed after it and the folder outlives the open
    // file.
    test::Temp_Data_Root root;
    root.Write_File("t.txt", "TEST\n" + body);
    KeyValueFile kv;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a vector.
    EXPECT_TRUE(kv.Open("t.txt", "TEST"));
    return Read_All(kv);
}

} // namespace

TEST(KeyValueFile, LineSyntaxRules) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<Delivery> expected;
    };
    // Value and number are state that a step replaces only when it has something new. In "M = 1,
    // "t", 3" the quoted t changes the text but no number, so the numbers run 1, 1, 3. "Marker"
    // has no '=' and changes just the key, which leaves "5" and 5 from the line before. An empty
    // value does replace the text, as the trailing comma row shows.
    const std::vector<Case> cases = {
        {"trimmed key, number, comment", " Speed = 12.5 # fast\n", {{"Speed", "12.5", 12.5f}}},
        {"tabs are blanks", "\tK\t=\t3\t\n", {{"K", "3", 3.0f}}},
        {"hash inside quotes is text", "Name = \"a # b\" # c\n", {{"Name", "a # b", 0.0f}}},
        {"value list",
         "Pos = 1, 2, 3\nNext = 4\n",
         {{"Pos", "1", 1}, {"Pos", "2", 2}, {"Pos", "3", 3}, {"Next", "4", 4}}},
        {"comma inside quotes", "Label = \"x, y\"\n", {{"Label", "x, y", 0.0f}}},
        {"list of texts", "L = \"a\", \"b\"\n", {{"L", "a", 0}, {"L", "b", 0}}},
        {"mixed list keeps the number over the text",
         "M = 1, \"t\", 3\n",
         {{"M", "1", 1}, {"M", "t", 1}, {"M", "3", 3}}},
        {"line without '=' keeps value and number",
         "A = 5\nMarker\n",
         {{"A", "5", 5}, {"Marker", "5", 5}}},
        {"quoted number leaves the previous number",
         "A = 7\nQ = \"5\"\n",
         {{"A", "7", 7}, {"Q", "5", 7}}},
        {"text value keeps the previous number",
         "A = 2\nW = abc def\n",
         {{"A", "2", 2}, {"W", "abc def", 2}}},
        {"leading number is read", "N = 12abc\n", {{"N", "12abc", 12}}},
        {"%f forms",
         "A = +4\nB = .5\nC = 1e3\nD = -2.7\n",
         {{"A", "+4", 4}, {"B", ".5", 0.5f}, {"C", "1e3", 1000}, {"D", "-2.7", -2.7f}}},
        {"empty keys and blank lines are skipped",
         "\n   \n# note\n= 3\n  = 4, 5\nK = 1\n",
         {{"K", "1", 1}}},
        {"unclosed quote runs to the end", "K = \"open end  \n", {{"K", "open end  ", 0}}},
        {"empty value", "K =\n", {{"K", "", 0}}},
        {"trailing comma gives an empty value", "T = 1,\n", {{"T", "1", 1}, {"T", "", 1}}},
        {"comma before '=' splits keys", "A, B = 2\n", {{"A", "", 0}, {"B", "2", 2}}},
        {"comment after a list", "P = 1, 2 # , 3\n", {{"P", "1", 1}, {"P", "2", 2}}},
        {"CRLF line ends",
         "K = 3\r\nS = \"x\"\r\nLast\r\n",
         {{"K", "3", 3}, {"S", "x", 3}, {"Last", "x", 3}}},
        {"last line without a line feed", "K = 9", {{"K", "9", 9}}},
        {"only the first '=' splits", "E = a=b\n", {{"E", "a=b", 0}}},
    };
    // Each row gets its own file and reader through Parse, so nothing carries over from the row
    // before: text starts empty and the number at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.body), c.expected);
    }
}

TEST(KeyValueFile, NumbersIgnoreTheProcessLocale) {
    // A locale with a decimal comma must not change how "1.5" reads.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string behind the returned pointer, so the name is
    // copied before the loop changes the locale.
    std::string saved = previous ? previous : "C";
    bool changed = false;
    // Which locales exist depends on the machine. A failed setlocale returns null and leaves the
    // current locale alone, so the loop can go on to the next name.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            changed = true;
            break;
        }
    // Parsed while the comma locale is active, then the old locale is restored before the check,
    // so a failed expectation can't leave it set for later tests. A parser that follows the locale
    // would stop at the point and give 1 instead of 1.5.
    auto got = Parse("F = 1.5\n");
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(got, (std::vector<Delivery>{{"F", "1.5", 1.5f}}));
    if (!changed)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
}

TEST(KeyValueFile, GettersAnswerOnlyTheirKey) {
    test::Temp_Data_Root root;
    root.Write_File("t.txt", "TEST\nValue = -2.7\nName = \"Some text\"\nHuge = 1e20\nNeg = "
                             "-1e20\nNan = nan\nZero = 0\n");
    KeyValueFile kv;
    ASSERT_TRUE(kv.Open("t.txt", "TEST"));

    ASSERT_TRUE(kv.Next_Line());
    // The starting values differ from the results expected below, so a getter that returns true
    // without writing would show.
    int32_t i = 99;
    bool b = false;
    uint8_t byte = 7;
    float f = 0;
    EXPECT_FALSE(kv.Line_Used());
    EXPECT_FALSE(kv.Get_Int("Name", i)); // another key: destination untouched
    EXPECT_EQ(i, 99);
    EXPECT_FALSE(kv.Line_Used());
    // Keys match without regard to case, and the fraction is dropped toward zero: -2.7 becomes -2,
    // not -3.
    EXPECT_TRUE(kv.Get_Int("VALUE", i));
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(kv.Line_Used());
    EXPECT_TRUE(kv.Get_Float("value", f));
    EXPECT_FLOAT_EQ(f, -2.7f);
    EXPECT_TRUE(kv.Get_Bool("Value", b));
    EXPECT_TRUE(b);
    // The byte destination takes the truth of the number, not the number itself: -2.7 is not zero,
    // so 7 is replaced by 1.
    EXPECT_TRUE(kv.Get_Bool("Value", byte));
    EXPECT_EQ(byte, 1);
    EXPECT_TRUE(kv.Is_Key("vAlUe"));
    // The whole key must match; a prefix is not enough.
    EXPECT_FALSE(kv.Is_Key("Valu"));
    EXPECT_FALSE(kv.Is_Key(""));

    ASSERT_TRUE(kv.Next_Line());
    EXPECT_FALSE(kv.Line_Used()); // cleared by every Next_Line
    String_class s;
    EXPECT_TRUE(kv.Get_String("name", s));
    EXPECT_STREQ(s.Text(), "Some text");
    // Room for four characters and the terminator, so "Some text" is cut to "Some".
    char small[5];
    EXPECT_TRUE(kv.Get_Text("Name", small, sizeof(small)));
    EXPECT_STREQ(small, "Some"); // cut to the buffer
    char* dup = nullptr;
    EXPECT_TRUE(kv.Get_Text_Dup("Name", dup));
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "Some text");
    // The duplicate belongs to the caller, who frees it with Memory_Delete.
    Memory_Delete(dup);
    String_class line;
    // Gives the line as it stands in the file, with key and quotes, where the getters above give
    // the parsed value.
    EXPECT_TRUE(kv.Get_Line(line));
    EXPECT_STREQ(line.Text(), "Name = \"Some text\"");

    // Out-of-range numbers saturate, NaN gives 0.
    ASSERT_TRUE(kv.Next_Line());
    // 1e20 is far above 2147483647, and casting such a float to int32_t is undefined in C++, so
    // the limit itself is the expected result.
    EXPECT_TRUE(kv.Get_Int("Huge", i));
    EXPECT_EQ(i, std::numeric_limits<int32_t>::max());
    ASSERT_TRUE(kv.Next_Line());
    EXPECT_TRUE(kv.Get_Int("Neg", i));
    EXPECT_EQ(i, std::numeric_limits<int32_t>::min());
    ASSERT_TRUE(kv.Next_Line());
    EXPECT_TRUE(kv.Get_Int("Nan", i));
    EXPECT_EQ(i, 0);
    ASSERT_TRUE(kv.Next_Line());
    EXPECT_TRUE(kv.Get_Bool("Zero", b));
    EXPECT_FALSE(b);

    // At the end no key is current, so no getter answers.
    EXPECT_FALSE(kv.Next_Line());
    EXPECT_FALSE(kv.Is_Key("Zero"));
    EXPECT_FALSE(kv.Next_Line());
}

TEST(KeyValueFile, OpenAcceptsOnlyTheExactHeader) {
    test::Temp_Data_Root root;
    root.Write_File("good.txt", "SETTINGS\nA = 1\n");
    root.Write_File("crlf.txt", "SETTINGS\r\nA = 1\r\n");
    root.Write_File("blank.txt", "SETTINGS \nA = 1\n");
    root.Write_File("lower.txt", "settings\nA = 1\n");
    root.Write_File("empty.txt", "");
    root.Write_File("tm_short.txt", "T");
    root.Write_File("tm_only.txt", "TM");
    // The scrambling is valid but the header inside reads MISSION, so this file is turned down for
    // its header.
    root.Write_File("tm_wrong.txt", writers::Scramble_KeyValue_Text("MISSION\nA = 1\n"));
    // Keeps the scrambled body and swaps the first two characters, so only the marker differs from
    // a scrambled file that opens.
    root.Write_File("tx.txt", "TX" + writers::Scramble_KeyValue_Text("SETTINGS\n").substr(2));
    root.Write_File("Sub/Deep.TXT", "SETTINGS\n");
    root.Write_File("long.txt", std::string(20000, 'S') + "\n");
    // File names ignore case and accept a backslash as separator, while the header must match in
    // case and trailing blanks; just the carriage return is dropped. A path that climbs with ".."
    // and a folder name both fail.
    struct Case {
        const char* name;
        bool opens;
    } cases[] = {
        {"good.txt", true},      {"crlf.txt", true},      {"GOOD.TXT", true},
        {"sub\\deep.txt", true}, {"blank.txt", false},    {"lower.txt", false},
        {"empty.txt", false},    {"tm_short.txt", false}, {"tm_only.txt", false},
        {"tm_wrong.txt", false}, {"tx.txt", false},       {"missing.txt", false},
        {"..\\good.txt", false}, {"long.txt", false},     {"Sub", false},
    };
    // One reader serves all rows, so a failed Open must also drop the file that an earlier row
    // left open.
    KeyValueFile kv;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kv.Open(c.name, "SETTINGS"), c.opens);
        EXPECT_EQ(kv.Is_Valid(), c.opens);
        EXPECT_EQ(kv.Is_Open(), c.opens);
        EXPECT_TRUE(kv.Error_Text().Is_Empty()); // Open reports by its result only
        if (!c.opens) {
            EXPECT_FALSE(kv.Next_Line());
        }
    }
    EXPECT_FALSE(kv.Open(nullptr, "SETTINGS"));
    EXPECT_FALSE(kv.Open("good.txt", nullptr));
    // The object opens again after a failure and after Close.
    ASSERT_TRUE(kv.Open("good.txt", "SETTINGS"));
    kv.Close();
    EXPECT_FALSE(kv.Is_Open());
    EXPECT_FALSE(kv.Next_Line());
    ASSERT_TRUE(kv.Open("good.txt", "SETTINGS"));
    EXPECT_EQ(Read_All(kv), (std::vector<Delivery>{{"A", "1", 1}}));
}

TEST(KeyValueFile, LinesLongerThanTheLimitStopTheReading) {
    test::Temp_Data_Root root;
    // "K = " takes four characters, so the whole line comes to exactly KEYVALUE_MAX_LINE.
    const std::string longest(KEYVALUE_MAX_LINE - 4, 'x');
    // Exactly KEYVALUE_MAX_LINE characters, with and without a carriage return, are fine.
    root.Write_File("ok.txt", "T\nK = " + longest + "\nL = " + longest + "\r\nAfter = 1\n");
    {
        KeyValueFile kv;
        ASSERT_TRUE(kv.Open("ok.txt", "T"));
        auto got = Read_All(kv);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].value, longest);
        EXPECT_EQ(got[1].value, longest);
        EXPECT_EQ(got[2].key, "After");
        EXPECT_TRUE(kv.Error_Text().Is_Empty());
    }
    // 1 is the first length over the limit, and 50000 makes the line several times as long as the
    // limit.
    for (size_t extra : {size_t(1), size_t(2), size_t(50000)}) {
        SCOPED_TRACE(extra);
        root.Write_File("long.txt",
                        "T\nA = 1\nK = " + longest + std::string(extra, 'y') + "\nB = 2\n");
        KeyValueFile kv;
        ASSERT_TRUE(kv.Open("long.txt", "T"));
        // Lines before the long one are still delivered. The long line ends the reading, so B
        // never appears.
        EXPECT_EQ(Read_All(kv), (std::vector<Delivery>{{"A", "1", 1}}));
        EXPECT_FALSE(kv.Is_Valid());
        EXPECT_STREQ(kv.Error_Text().Text(),
                     "Line 3 of file 'long.txt' is longer than 10239 characters");
        EXPECT_FALSE(kv.Next_Line());
    }
}

TEST(KeyValueFile, ScrambledFormReadsLikeThePlainText) {
    test::Temp_Data_Root root;
    // Long enough to wrap the key text many times; CRLF and LF lines mixed.
    std::string plain = "CARSINFO\r\n";
    // Each round gives three deliveries: the number, the quoted text and Flag. 200 rounds make the
    // 600 checked below.
    for (int i = 0; i < 200; ++i)
        plain += "Car" + std::to_string(i) + " = " + std::to_string(i) + ", \"n#" +
                 std::to_string(i) + "\" # c\r\n" + "Flag\n";
    root.Write_File("plain.txt", plain);
    root.Write_File("scrambled.txt", writers::Scramble_KeyValue_Text(plain));
    // Skips the two marker characters and checks that the header can't be read in the clear behind
    // them.
    ASSERT_NE(root.Read_File("scrambled.txt").substr(2, 8), "CARSINFO");

    KeyValueFile a, b;
    ASSERT_TRUE(a.Open("plain.txt", "CARSINFO"));
    EXPECT_FALSE(a.Is_Scrambled());
    // The caller passes the same arguments for both forms; the reader tells them apart from the
    // file's content.
    ASSERT_TRUE(b.Open("scrambled.txt", "CARSINFO"));
    EXPECT_TRUE(b.Is_Scrambled());
    auto expected = Read_All(a);
    EXPECT_EQ(expected.size(), 600u);
    EXPECT_EQ(Read_All(b), expected);
    // The same object reads a second scrambled file from the key's start again.
    ASSERT_TRUE(b.Open("scrambled.txt", "CARSINFO"));
    EXPECT_EQ(Read_All(b), expected);
    // ...also after a failed scrambled open.
    root.Write_File("other.txt", writers::Scramble_KeyValue_Text("OTHER\nX = 1\n"));
    // The header has to be unscrambled before it can be rejected, so this failure comes after part
    // of the key was used.
    EXPECT_FALSE(b.Open("other.txt", "CARSINFO"));
    ASSERT_TRUE(b.Open("scrambled.txt", "CARSINFO"));
    EXPECT_EQ(Read_All(b), expected);
}

TEST(KeyValueFile, ScrambledLinesHaveTheSameLengthLimit) {
    test::Temp_Data_Root root;
    // Four characters over the limit, counting "K = ".
    std::string plain = "T\nA = 1\nK = " + std::string(KEYVALUE_MAX_LINE, 'z') + "\nB = 2\n";
    root.Write_File("s.txt", writers::Scramble_KeyValue_Text(plain));
    KeyValueFile kv;
    ASSERT_TRUE(kv.Open("s.txt", "T"));
    EXPECT_EQ(Read_All(kv), (std::vector<Delivery>{{"A", "1", 1}}));
    EXPECT_STREQ(kv.Error_Text().Text(), "Line 3 of file 's.txt' is longer than 10239 characters");
}

TEST(KeyValueFile, WritersProduceTheLinesTheReaderReads) {
    test::Temp_Data_Root root;
    // Creates the folder Out, since opening for writing makes no directories.
    root.Write_File("Out/keep", "");
    {
        KeyValueFile kv;
        // The third argument opens for writing, and Open itself writes the header line. The
        // existing folder Out is found as "out", while the new file keeps the case given here.
        ASSERT_TRUE(kv.Open("out\\Table.txt", "MISSION", true));
        EXPECT_FALSE(kv.Next_Line()); // not for reading
        const float v[4] = {1.0f, 2.5f, -3.0f, 0.1f};
        EXPECT_TRUE(kv.Write_Line("[Description]"));
        // Written as the number 200, not as a character.
        EXPECT_TRUE(kv.Write_Char("C", 200));
        EXPECT_TRUE(kv.Write_Int("I", -5));
        EXPECT_TRUE(kv.Write_Float("F", 12.5f));
        // Floats are written with six significant digits, so this one comes back as 1234570 and a
        // round trip can lose precision.
        EXPECT_TRUE(kv.Write_Float("Big", 1234567.0f));
        EXPECT_TRUE(kv.Write_Float("Third", 1.0f / 3.0f));
        EXPECT_TRUE(kv.Write_Text("T", "x, y # z"));
        // A null pointer is written as an empty quoted text.
        EXPECT_TRUE(kv.Write_Text_Ptr("N", nullptr));
        EXPECT_TRUE(kv.Write_Text_Ptr("P", "p"));
        EXPECT_TRUE(kv.Write_Vector4("V", v));
        EXPECT_TRUE(kv.Write_Empty_Line());
        // Every line is flushed as it is written.
        EXPECT_EQ(root.Read_File("Out/Table.txt").size(), 132u);
    }
    EXPECT_EQ(root.Read_File("Out/Table.txt"), "MISSION\n[Description]\nC = 200\nI = -5\n"
                                               "F = 12.5\nBig = 1.23457e+06\nThird = 0.333333\n"
                                               "T = \"x, y # z\"\nN = \"\"\nP = \"p\"\n"
                                               "V = 1, 2.5, -3, 0.1\n\n");
    KeyValueFile kv;
    ASSERT_TRUE(kv.Open("out\\table.txt", "MISSION"));
    EXPECT_FALSE(kv.Write_Line("no")); // not for writing
    // The section line has no '=' and nothing came before it, so its text is empty and its number
    // 0. T, N and P are quoted and repeat the 0.333333 of Third. The empty last line gives no
    // entry.
    EXPECT_EQ(Read_All(kv), (std::vector<Delivery>{{"[Description]", "", 0},
                                                   {"C", "200", 200},
                                                   {"I", "-5", -5},
                                                   {"F", "12.5", 12.5f},
                                                   {"Big", "1.23457e+06", 1234570.0f},
                                                   {"Third", "0.333333", 0.333333f},
                                                   {"T", "x, y # z", 0.333333f},
                                                   {"N", "", 0.333333f},
                                                   {"P", "p", 0.333333f},
                                                   {"V", "1", 1},
                                                   {"V", "2.5", 2.5f},
                                                   {"V", "-3", -3},
                                                   {"V", "0.1", 0.1f}}));
}

TEST(KeyValueFile, WriteOpenFailsWhereNoFileCanBeMade) {
    test::Temp_Data_Root root;
    root.Write_File("dir/x.txt", "");
    KeyValueFile kv;
    EXPECT_FALSE(kv.Open("dir", "T", true));
    EXPECT_FALSE(kv.Open("..\\escape.txt", "T", true));
    EXPECT_FALSE(kv.Open("nodir\\x.txt", "T", true)); // directories are not made
    EXPECT_FALSE(kv.Is_Open());
    // After failed opens there is no file to write to, and the call reports that by its result.
    EXPECT_FALSE(kv.Write_Int("A", 1));
}
