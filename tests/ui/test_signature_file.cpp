// The signature text files: every kind of value written, read back and written again gives the
// same bytes; the readers' forms (hexadecimal, octal, pairs, comments, Windows line ends) and
// their end-of-file answers; lines longer than the buffer are cut, not overrun.
#include "support/test_support.h"
#include "ui/signature_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One value of each kind, in order.
struct Values {
    bool flag = false;
    int32_t integer = 0, pair = 0;
    float real = 0;
    std::string text;
    std::vector<std::string> list;
};

void Write(SignatureFile& f, const Values& v) {
    f.WriteSection("VALUES");
    f.WriteBool(v.flag);
    f.WriteInt(v.integer);
    f.WriteIntPair(v.pair);
    f.WriteFloat(v.real);
    f.WriteString(v.text.c_str());
    f.WriteList(v.list);
}

Values Read(SignatureFile& f) {
    Values v;
    EXPECT_TRUE(f.FindSection("VALUES"));
    v.flag = f.ReadBool();
    v.integer = f.ReadInt();
    v.pair = f.ReadIntPair();
    v.real = f.ReadFloat();
    EXPECT_TRUE(f.ReadString(v.text));
    EXPECT_TRUE(f.ReadList(v.list));
    return v;
}

TEST(SignatureFile, EveryKindOfValueRoundTripsToTheSameBytes) {
    test::Temp_Data_Root root;
    root.Write_File("data/values.txt", "");
    const Values cases[] = {
        {true, 7, 0x00020003, 1.5f, "a text line", {"one", "two"}},
        {false, -123456, int32_t(0xFFFF0001), -0.25f, "  indented ; not a comment", {}},
        {true, 0, -1, 1e6f, "x", {"only"}},
    };
    for (const Values& v : cases) {
        SignatureFile out("data\\values.txt");
        ASSERT_TRUE(out.OpenWrite());
        Write(out, v);
        out.Close();
        const std::string first = root.Read_File("data/values.txt");
        SignatureFile in("data\\values.txt");
        ASSERT_TRUE(in.OpenRead());
        const Values back = Read(in);
        in.Close();
        EXPECT_EQ(back.flag, v.flag);
        EXPECT_EQ(back.integer, v.integer);
        EXPECT_EQ(back.pair, v.pair);
        EXPECT_FLOAT_EQ(back.real, v.real);
        // A text line is read without its leading blanks.
        EXPECT_EQ(back.text, v.text.substr(v.text.find_first_not_of(' ')));
        EXPECT_EQ(back.list, v.list);
        if (v.text[0] == ' ')
            continue;
        SignatureFile again("data\\values.txt");
        ASSERT_TRUE(again.OpenWrite());
        Write(again, back);
        again.Close();
        EXPECT_EQ(root.Read_File("data/values.txt"), first);
    }
}

TEST(SignatureFile, NumberFormsCommentsLineEndsAndTheEndOfTheFile) {
    struct Case {
        const char* bytes;
        int32_t integer;
    };
    const Case cases[] = {
        {"0x1F\n", 31},       {"017\n", 15},
        {"-8\n", -8},         {"label 12\n", 12},
        {"; note 5\n9\n", 5}, {"[signature] X\n4\n", 4},
        {"  42\r\n", 42},     {"", -1},
        {"words only\n", -1},
    };
    for (const Case& c : cases) {
        SignatureFile f("bytes");
        f.OpenBytes(c.bytes);
        EXPECT_EQ(f.ReadInt(), c.integer) << c.bytes;
    }
    SignatureFile f("bytes");
    f.OpenBytes("3 4\r\nTRUE\r\n; skipped\r\n  text\r\n");
    EXPECT_EQ(f.ReadIntPair(), 3 * 65536 + 4);
    EXPECT_TRUE(f.ReadBool());
    std::string text;
    EXPECT_TRUE(f.ReadString(text));
    EXPECT_EQ(text, "text");
    // The end of the file: each reader's own answer.
    EXPECT_FALSE(f.ReadBool());
    EXPECT_EQ(f.ReadInt(), -1);
    EXPECT_EQ(f.ReadIntPair(), -1);
    EXPECT_FLOAT_EQ(f.ReadFloat(), -1.0f);
    EXPECT_FALSE(f.ReadString(text));
    std::vector<std::string> list;
    EXPECT_FALSE(f.ReadList(list));
    EXPECT_EQ(f.ReadWord(), nullptr);
    // Sections: found by name exactly, the header word in any case.
    SignatureFile s("bytes");
    s.OpenBytes("[SIGNATURE] fonts\n1\n[signature] FONTS\n2\n");
    EXPECT_TRUE(s.FindSection("FONTS"));
    EXPECT_EQ(s.ReadInt(), 2);
    EXPECT_FALSE(s.FindSection("MAIN_MENU"));
}

TEST(SignatureFile, LinesAndWordsLongerThanTheBufferAreCut) {
    SignatureFile f("bytes");
    f.OpenBytes(std::string(600, 'a') + "\n" + std::string(300, '7') + " 5\nnext\n");
    std::string text;
    ASSERT_TRUE(f.ReadString(text));
    EXPECT_EQ(text, std::string(SIGNATURE_MAX_TEXT, 'a'));
    // The over-long number word is cut, then the rest of it passed over: 5 is the next number.
    f.ReadInt();
    EXPECT_EQ(f.ReadInt(), 5);
    ASSERT_TRUE(f.ReadString(text));
    EXPECT_EQ(text, "next");
    // A file name longer than the buffer is refused.
    SignatureFile long_name(std::string(300, 'n').c_str());
    EXPECT_FALSE(long_name.OpenWrite());
    EXPECT_FALSE(long_name.OpenRead());
}

} // namespace
