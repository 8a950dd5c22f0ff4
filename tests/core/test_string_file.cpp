// The binary form of String_class through every kind of FileClass.
#include "core/error.h"
#include "core/file.h"
#include "core/string_class.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks that String_class::Write and Read agree on one byte layout, and that Read gives the same
// result over four ways of opening a FileClass. Read_Through opens the given bytes one way, reads
// a single string and returns a snapshot of the outcome, on which the corrupt-length and
// error-number checks rest. The round-trip test opens its files itself, since it reads three
// strings in a row from one handle. Source values index the table in Source_Name, so both lists
// must keep the same order.
enum Source { UNBUFFERED, SECTOR_BUFFERED, WHOLE_FILE, MEMORY_BLOCK };
const char* Source_Name(Source s) {
    const char* names[] = {"unbuffered", "sector-buffered", "whole file", "memory block"};
    return names[s];
}

// Reads one string from bytes through the given kind of file (no throw flag).
struct Read_Result {
    bool ok;
    std::string text;
    int32_t length;
    int error_number;
};

Read_Result Read_Through(Source source, const std::string& bytes) {
    test::Temp_Data_Root root;
    root.Write_File("s.bin", bytes);
    FileClass* f = nullptr;
    switch (source) {
    case UNBUFFERED:
        f = new FileClass("s.bin", FILE_READ);
        break;
    case SECTOR_BUFFERED:
        f = new FileClass("s.bin", FILE_READ | FILE_BUFFERED, 4096);
        break;
    case WHOLE_FILE:
        f = new FileClass("s.bin", FILE_READ | FILE_BUFFERED, -1);
        break;
    case MEMORY_BLOCK:
        f = new FileClass("s.bin", FILE_READ, bytes.data(), int(bytes.size()));
        break;
    }
    // Starts with text in it, so a failed Read that left the old value alone would show up as
    // length 8 instead of 0.
    String_class s("previous");
    Read_Result r;
    r.ok = s.Read(*f);
    r.text = s.Text();
    r.length = s.Length();
    // Must be taken before the delete, as the error number belongs to the file object.
    r.error_number = f->Error_Number();
    delete f;
    return r;
}

} // namespace

TEST(StringBinaryForm, WriteThenReadGivesTheSameBytesAndText) {
    test::Temp_Data_Root root;
    // Exactly the limit, which must still be accepted; one character more is the first corrupt
    // case below.
    std::string long_text(STRING_MAX_FILE_LENGTH, 'q');
    {
        FileClass f("strings.bin", FILE_CREATE | FILE_THROW);
        EXPECT_TRUE(String_class("Box").Write(f));
        EXPECT_TRUE(String_class().Write(f));
        EXPECT_TRUE(String_class(long_text.c_str()).Write(f));
    }
    // An empty string is stored as a zero length alone, four bytes with no text after them.
    std::string expected = test::Bytes().Str("Box").I32(0).Str(long_text).As_String();
    EXPECT_TRUE(root.Read_File("strings.bin") == expected);

    for (Source source : {UNBUFFERED, SECTOR_BUFFERED, WHOLE_FILE, MEMORY_BLOCK}) {
        SCOPED_TRACE(Source_Name(source));
        FileClass* f =
            source == MEMORY_BLOCK
                ? new FileClass("m", FILE_READ, expected.data(), int(expected.size()))
                : new FileClass("strings.bin",
                                FILE_READ | FILE_THROW | (source == UNBUFFERED ? 0 : FILE_BUFFERED),
                                source == WHOLE_FILE ? -1 : 4096);
        // Here b starts filled, so reading a zero length has to clear it. It must also consume
        // just its four bytes, or c would start at the wrong offset.
        String_class a, b("not empty"), c;
        ASSERT_TRUE(a.Read(*f));
        ASSERT_TRUE(b.Read(*f));
        ASSERT_TRUE(c.Read(*f));
        EXPECT_STREQ(a.Text(), "Box");
        EXPECT_EQ(a.Length(), 3);
        EXPECT_TRUE(b.Is_Empty());
        EXPECT_EQ(c.Length(), STRING_MAX_FILE_LENGTH);
        EXPECT_TRUE(std::string(c.Text()) == long_text);
        delete f;
    }
}

// Corrupt lengths and truncated strings fail and leave the string empty, whatever the source.
TEST(StringBinaryForm, CorruptLengthsFailCleanly) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The first case supplies every byte it claims, so running out of data cannot be what rejects
    // it. The two-byte case passes its size explicitly because the literal contains a zero byte.
    const Case cases[] = {
        {"length above the limit", test::Bytes().I32(STRING_MAX_FILE_LENGTH + 1).As_String() +
                                       std::string(STRING_MAX_FILE_LENGTH + 1, 'x')},
        {"negative length", test::Bytes().I32(-1).Raw("abcd").As_String()},
        {"huge length", test::Bytes().I32(0x7FFFFFFF).Raw("abcd").As_String()},
        {"bytes cut short", test::Bytes().I32(10).Raw("abc").As_String()},
        {"length cut short", std::string("\x05\x00", 2)},
        {"nothing at all", std::string()},
    };
    for (Source source : {UNBUFFERED, SECTOR_BUFFERED, WHOLE_FILE, MEMORY_BLOCK}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Source_Name(source)) + ": " + c.what);
            Read_Result r = Read_Through(source, c.bytes);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.length, 0);
            EXPECT_EQ(r.text, "");
        }
    }
}

TEST(StringBinaryForm, ShortReadsReportTheFileTextOnlyOutsideMemory) {
    std::string cut = test::Bytes().I32(10).Raw("abc").As_String();
    // The length claims 10 bytes and 3 follow. Read fails for all four sources, but the last two
    // leave the error number at 0, so a caller must test Read's result.
    EXPECT_EQ(Read_Through(UNBUFFERED, cut).error_number, FILE_END_OF_FILE_NUMBER);
    EXPECT_EQ(Read_Through(SECTOR_BUFFERED, cut).error_number, FILE_END_OF_FILE_NUMBER);
    EXPECT_EQ(Read_Through(WHOLE_FILE, cut).error_number, 0);
    EXPECT_EQ(Read_Through(MEMORY_BLOCK, cut).error_number, 0);

    // With the throw flag, a cut string read through the system throws the file's text.
    test::Temp_Data_Root root;
    root.Write_File("cut.bin", cut);
    FileClass f("cut.bin", FILE_READ | FILE_THROW);
    String_class s;
    try {
        s.Read(f);
        FAIL() << "nothing thrown";
    } catch (const Engine_Error& e) {
        EXPECT_EQ(e.String(), "[38]Error read from file 'cut.bin': Reached the end of the file");
    }
    // The string began empty, so this shows that the three bytes present were not kept as partial
    // text.
    EXPECT_TRUE(s.Is_Empty());
}
