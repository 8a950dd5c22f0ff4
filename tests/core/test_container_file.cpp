#include "core/container_file.h"
#include "core/error.h"
#include "support/test_support.h"
#include "writers/container_writer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::vector<writers::Container_Entry> Sample_Entries() {
    return {{"Wall Texture", "wall.mt", "WALLDATA"},
            {"", "floor.mt", std::string("\x00\x01\x02", 3)},
            {"Roof", "roof.mt", std::string(5000, 'r')}};
}

std::string Read_Entry(ContainerFile& c, int32_t offset, int32_t size) {
    std::string data(size_t(size), '\0');
    EXPECT_TRUE(c.File()->Seek(offset));
    EXPECT_TRUE(c.File()->Read(data.data(), size));
    return data;
}

} // namespace

TEST(ContainerFile, FindsEntriesByKeyAndReadsTheirData) {
    test::Temp_Data_Root root;
    root.Write_File("Textures/textures.trf", writers::Container_Bytes("TEXR", Sample_Entries()));
    ContainerFile c("textures\\TEXTURES.TRF", "TEXR");
    EXPECT_FALSE(c.Is_Open());
    ASSERT_TRUE(c.Open()) << c.Error_Text().Text();
    EXPECT_TRUE(c.Is_Open());
    EXPECT_EQ(c.Entry_Count(), 3);
    for (const auto& e : Sample_Entries()) {
        SCOPED_TRACE(e.key);
        const char* name = nullptr;
        int32_t size = -1;
        int32_t offset = c.Find_Entry(e.key.c_str(), &name, &size);
        ASSERT_GT(offset, 0);
        EXPECT_STREQ(name, e.name.c_str());
        EXPECT_EQ(size, int32_t(e.data.size()));
        EXPECT_EQ(Read_Entry(c, offset, size), e.data);
    }
    // Exact keys only; a null key finds nothing; the outputs are left alone then.
    const char* name = "untouched";
    int32_t size = 77;
    EXPECT_EQ(c.Find_Entry("WALL.MT", &name, &size), 0);
    EXPECT_EQ(c.Find_Entry("wall", &name, &size), 0);
    EXPECT_EQ(c.Find_Entry(nullptr, &name, &size), 0);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(size, 77);
    EXPECT_GT(c.Find_Entry("wall.mt"), 0); // outputs are optional

    // Opening again reads the directory afresh.
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.Entry_Count(), 3);
}

TEST(ContainerFile, EmptyContainerAndDuplicateKeys) {
    test::Temp_Data_Root root;
    root.Write_File("empty.trf", test::Bytes().Raw("TEXR").I32(8).I32(0).Data());
    ContainerFile empty("empty.trf", "TEXR");
    ASSERT_TRUE(empty.Open());
    EXPECT_EQ(empty.Entry_Count(), 0);
    EXPECT_EQ(empty.Find_Entry("anything"), 0);
    EXPECT_EQ(empty.Find_Entry(""), 0);

    // The first entry with a key wins; an empty key is a key like any other, but null is not.
    writers::Write_Container("dup.trf", "TEXR",
                             {{"first", "same", "1111"}, {"second", "same", "22"}, {"e", "", "3"}});
    ContainerFile dup("dup.trf", "TEXR");
    ASSERT_TRUE(dup.Open());
    const char* name = nullptr;
    int32_t size = 0;
    int32_t offset = dup.Find_Entry("same", &name, &size);
    EXPECT_STREQ(name, "first");
    EXPECT_EQ(size, 4);
    EXPECT_EQ(Read_Entry(dup, offset, size), "1111");
    EXPECT_GT(dup.Find_Entry(""), 0);
    EXPECT_EQ(dup.Find_Entry(nullptr), 0);
}

// Keys are texts: one with a zero byte inside is cut there, so a look-up finds the first entry
// whose key reads the same, never a later one that only differs after a zero byte.
TEST(ContainerFile, KeysAreCutAtAZeroByte) {
    test::Temp_Data_Root root;
    using namespace std::string_literals;
    writers::Write_Container("zero.trf", "TEXR",
                             {{"first", "", "1"},
                              {"later", "\0\0\0"s, "22"},
                              {"cut", "ab\0cd"s, "333"},
                              {"after", "ab", "4444"}});
    ContainerFile c("zero.trf", "TEXR");
    ASSERT_TRUE(c.Open()) << c.Error_Text().Text();
    EXPECT_EQ(c.Entry_Count(), 2) << "the later entries are duplicates of the first two";
    for (const auto& [key, name, data] :
         {std::tuple{"", "first", "1"}, std::tuple{"ab", "cut", "333"}}) {
        SCOPED_TRACE(key);
        const char* found = nullptr;
        int32_t size = 0;
        int32_t offset = c.Find_Entry(key, &found, &size);
        ASSERT_GT(offset, 0);
        EXPECT_STREQ(found, name);
        EXPECT_EQ(Read_Entry(c, offset, size), data);
    }
    EXPECT_EQ(c.Find_Entry("ab\0cd"), c.Find_Entry("ab"));
}

// Every corrupt container fails to open with a text, ends closed and reads nothing outside the
// file.
TEST(ContainerFile, CorruptContainersFailCleanly) {
    using test::Bytes;
    const std::string entry_ok = Bytes().Str("n").Str("k").I32(0).I32(0).As_String();
    struct Case {
        const char* what;
        std::string bytes;
        const char* text;
    };
    const std::string big_name(STRING_MAX_FILE_LENGTH + 1, 'n');
    const Case cases[] = {
        {"wrong signature", Bytes().Raw("TEXQ").I32(8).I32(0).As_String(), "Error Signature"},
        {"cut header", std::string("TEXR\x08", 5),
         "[38]Error read from file 'c.trf': Reached the end of the file"},
        {"empty file", "", "[38]Error read from file 'c.trf': Reached the end of the file"},
        {"directory past the end", Bytes().Raw("TEXR").I32(1000).I32(0).As_String(),
         "Error Read Direcotry Entry"},
        {"negative directory offset", Bytes().Raw("TEXR").I32(-4).I32(0).As_String(),
         "Error Read Direcotry Entry"},
        {"directory inside the header", Bytes().Raw("TEXR").I32(4).I32(0).As_String(),
         "Error Read Direcotry Entry"},
        {"count above the entries present",
         Bytes().Raw("TEXR").I32(8).I32(2).As_String() + entry_ok, "Error Read Direcotry Entry"},
        {"huge count", Bytes().Raw("TEXR").I32(8).I32(0x7FFFFFFF).As_String() + entry_ok,
         "Error Read Direcotry Entry"},
        {"negative count", Bytes().Raw("TEXR").I32(8).I32(-1).As_String(),
         "Error Read Direcotry Entry"},
        {"name too long",
         Bytes().Raw("TEXR").I32(8).I32(1).Str(big_name).Str("k").I32(0).I32(0).As_String(),
         "Error Read Direcotry Entry"},
        {"negative key length",
         Bytes().Raw("TEXR").I32(8).I32(1).Str("n").I32(-5).Raw("xxxxxxxxxxxx").As_String(),
         "Error Read Direcotry Entry"},
        {"entry cut in its size field",
         Bytes()
             .Raw("TEXR")
             .I32(8)
             .I32(1)
             .Str("name")
             .Str("key")
             .I32(0)
             .Raw("\x01\x02")
             .As_String(),
         "[38]Error read from file 'c.trf': Reached the end of the file"},
    };
    test::Temp_Data_Root root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root.Write_File("c.trf", c.bytes);
        ContainerFile container("c.trf", "TEXR");
        EXPECT_FALSE(container.Open());
        EXPECT_FALSE(container.Is_Open());
        EXPECT_EQ(container.File(), nullptr);
        EXPECT_STREQ(container.Error_Text().Text(), c.text);
        EXPECT_EQ(container.Find_Entry("k"), 0);
    }

    ContainerFile missing("none.trf", "TEXR");
    EXPECT_FALSE(missing.Open());
    EXPECT_STREQ(missing.Error_Text().Text(),
                 "[2]Can't open file 'none.trf': No such file or directory");
}

// A container that fails to open is empty, even when good entries came before the failure;
// the next successful Open reads the directory afresh.
TEST(ContainerFile, AFailedOpenLeavesTheContainerEmpty) {
    test::Temp_Data_Root root;
    // Two good entries, then a third that is cut off.
    std::string bytes = test::Bytes()
                            .Raw("TEXR")
                            .I32(12)
                            .Raw("DATA")
                            .I32(3)
                            .Str("a")
                            .Str("ka")
                            .I32(8)
                            .I32(4)
                            .Str("b")
                            .Str("kb")
                            .I32(8)
                            .I32(2)
                            .Str("c")
                            .I32(50)
                            .Raw("short")
                            .As_String();
    root.Write_File("part.trf", bytes);
    writers::Write_Container("good.trf", "TEXR", {{"z", "kz", "zz"}});
    ContainerFile c("part.trf", "TEXR");
    EXPECT_FALSE(c.Open());
    EXPECT_STREQ(c.Error_Text().Text(),
                 "[38]Error read from file 'part.trf': Reached the end of the file");
    EXPECT_FALSE(c.Is_Open());
    EXPECT_EQ(c.Entry_Count(), 0);
    EXPECT_EQ(c.Find_Entry("ka"), 0);
    EXPECT_EQ(c.Find_Entry("kb"), 0);
    EXPECT_THROW(c.Entry_File("ka"), Engine_Error);

    writers::Write_Container("part.trf", "TEXR", {{"z", "kz", "zz"}});
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.Entry_Count(), 1);
    EXPECT_EQ(c.Find_Entry("ka"), 0);
    EXPECT_GT(c.Find_Entry("kz"), 0);

    // A good container that fails on a later Open loses what it had.
    root.Write_File("part.trf", bytes);
    EXPECT_FALSE(c.Open());
    EXPECT_EQ(c.Entry_Count(), 0);
    EXPECT_EQ(c.Find_Entry("kz"), 0);
}

// An entry whose data does not lie inside the file costs only itself: the container opens with
// every entry, the good ones read as usual, and reading a bad one fails with a text naming it.
TEST(ContainerFile, AnEntryWithDataOutsideTheFileCostsOnlyItself) {
    test::Temp_Data_Root root;
    struct Bad {
        const char* key;
        int32_t offset;
        int32_t size;
    };
    const Bad bad[] = {
        {"past.mt", 8, 1000},                // runs past the end
        {"beyond.mt", 5000, 0},              // starts past the end
        {"negsize.mt", 8, -1},               // negative size
        {"negoffset.mt", -4, 2},             // negative offset
        {"wrap.mt", 0x7FFFFFF0, 0x7FFFFFF0}, // sum above 32 bits
    };
    test::Bytes b;
    b.Raw("TEXR").I32(16).Raw("GOODDATA"); // data of "good.mt" at 8
    int32_t count = 2 + int32_t(std::size(bad));
    b.I32(count).Str("Good").Str("good.mt").I32(8).I32(8);
    for (const Bad& e : bad)
        b.Str(e.key).Str(e.key).I32(e.offset).I32(e.size);
    b.Str("Tail").Str("tail.mt").I32(12).I32(4); // after the bad ones: "DATA"
    root.Write_File("mixed.trf", b.Data());

    ContainerFile c("mixed.trf", "TEXR");
    ASSERT_TRUE(c.Open()) << c.Error_Text().Text();
    EXPECT_STREQ(c.Error_Text().Text(), "");
    EXPECT_EQ(c.Entry_Count(), count);
    for (const auto& [key, data] :
         {std::pair{"good.mt", "GOODDATA"}, std::pair{"tail.mt", "DATA"}}) {
        SCOPED_TRACE(key);
        int32_t size = 0;
        int32_t offset = c.Find_Entry(key, nullptr, &size);
        ASSERT_GT(offset, 0);
        EXPECT_EQ(&c.Entry_File(key), c.File());
        EXPECT_EQ(Read_Entry(c, offset, size), data);
    }
    for (const Bad& e : bad) {
        SCOPED_TRACE(e.key);
        int32_t size = 0;
        EXPECT_EQ(c.Find_Entry(e.key, nullptr, &size), e.offset);
        EXPECT_EQ(size, e.size);
        try {
            c.Entry_File(e.key);
            ADD_FAILURE() << "read of a bad entry allowed";
        } catch (const Engine_Error& error) {
            EXPECT_EQ(error.String(), std::string("Container mixed.trf: the data of entry '") +
                                          e.key + "' lies outside the file");
        }
    }
    EXPECT_THROW(c.Entry_File("absent.mt"), Engine_Error);
    EXPECT_THROW(c.Entry_File(nullptr), Engine_Error);
}
