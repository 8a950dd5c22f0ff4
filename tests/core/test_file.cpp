#include "core/error.h"
#include "core/file.h"
#include "core/load_sign.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes that differ from their neighbours and from the bytes one sector away.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + i / 251) & 255);
    return s;
}

std::string Thrown_Text(const std::function<void()>& f) {
    try {
        f();
    } catch (const Engine_Error& e) {
        return e.String();
    }
    return "(nothing thrown)";
}

int Temp_Files_In(const std::string& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".tmp")
            ++n;
    return n;
}

} // namespace

TEST(FileClass, OpenErrorsCarryTheSystemNumberAndText) {
    test::Temp_Data_Root root;
    EXPECT_EQ(Thrown_Text([] { FileClass f("Data\\Missing.bin", 17); }),
              "[2]Can't open file 'Data\\Missing.bin': No such file or directory");

    FileClass quiet("Data\\Missing.bin", FILE_READ);
    EXPECT_FALSE(quiet.Is_Open());
    EXPECT_EQ(quiet.Error_Number(), 2);
    EXPECT_STREQ(quiet.Error_Text().Text(), "No such file or directory");
    EXPECT_STREQ(quiet.Error_Message().Text(),
                 "[2]Can't open file 'Data\\Missing.bin': No such file or directory");

    // Creating in a directory that does not exist uses the create text.
    EXPECT_EQ(Thrown_Text([] { FileClass f("nodir\\new.sav", 18); }),
              "[2]Can't create file 'nodir\\new.sav': No such file or directory");
    // Write mode opens existing files only.
    EXPECT_EQ(Thrown_Text([] { FileClass f("absent.sav", 20); }),
              "[2]Can't open file 'absent.sav': No such file or directory");
    // A directory is not a file.
    root.Write_File("sub/x.bin", std::string("x"));
    FileClass dir("SUB", FILE_READ);
    EXPECT_FALSE(dir.Is_Open());
    EXPECT_EQ(dir.Error_Number(), EISDIR);
    FileClass dir_create("sub", FILE_CREATE);
    EXPECT_EQ(dir_create.Error_Number(), EISDIR);
    // No access mode at all is an open error at once.
    FileClass none("x.bin", 0);
    EXPECT_FALSE(none.Is_Open());
    EXPECT_EQ(none.Error_Number(), EINVAL);
}

TEST(FileClass, RefusedNamesReadAsMissingAndNeverLeaveTheRoot) {
    test::Temp_Data_Root root;
    // A real host file outside the root: none of these names may reach it.
    const char* names[] = {"..\\..\\etc\\passwd", "../../../../../../etc/passwd", "C:\\x.bin",
                           "data\\.\\x.bin", ""};
    for (const char* name : names) {
        for (int mode : {FILE_READ, FILE_CREATE, FILE_WRITE}) {
            FileClass f(name, mode);
            EXPECT_FALSE(f.Is_Open()) << name;
            EXPECT_EQ(f.Error_Number(), ENOENT) << name;
        }
    }
    // A leading separator means the data root, not the host root.
    FileClass abs("/etc/passwd", FILE_READ);
    EXPECT_FALSE(abs.Is_Open());
    EXPECT_EQ(abs.Error_Number(), ENOENT);
    root.Write_File("etc/passwd", "root copy");
    FileClass inside("\\ETC\\Passwd", FILE_READ);
    ASSERT_TRUE(inside.Is_Open());
    EXPECT_EQ(inside.Size(), 9);
}

TEST(FileClass, ShortUnbufferedReadReportsTheEndOfTheFile) {
    test::Temp_Data_Root root;
    root.Write_File("two.bin", std::string("ab"));
    {
        FileClass f("two.bin", FILE_READ);
        char buf[4];
        EXPECT_FALSE(f.Read(buf, 4));
        EXPECT_EQ(f.Error_Number(), 38);
        EXPECT_STREQ(f.Error_Text().Text(), "Reached the end of the file");
        EXPECT_STREQ(f.Error_Message().Text(),
                     "[38]Error read from file 'two.bin': Reached the end of the file");
        // The next operation starts with a clean error number.
        EXPECT_TRUE(f.Seek(0));
        EXPECT_EQ(f.Error_Number(), 0);
        EXPECT_TRUE(f.Read(buf, 2));
        EXPECT_EQ(std::string(buf, 2), "ab");
    }
    EXPECT_EQ(Thrown_Text([] {
                  FileClass f("two.bin", 17);
                  char buf[4];
                  f.Read(buf, 4);
              }),
              "[38]Error read from file 'two.bin': Reached the end of the file");
}

TEST(FileClass, FailedWritesReportTheSystemError) {
    test::Temp_Data_Root root;
    root.Write_File("data.bin", std::string("abcd"));
    // Writing to a file open for reading.
    FileClass reader("data.bin", FILE_READ);
    EXPECT_FALSE(reader.Write("x", 1));
    EXPECT_EQ(reader.Error_Number(), EBADF);
    EXPECT_STREQ(reader.Error_Message().Text(),
                 "[9]Error write to file 'data.bin': Bad file descriptor");
    // A device that is always full, reached through a link inside the data root.
    ASSERT_EQ(symlink("/dev/full", root.Host("full.bin").c_str()), 0);
    EXPECT_EQ(Thrown_Text([] {
                  FileClass f("full.bin", 20);
                  f.Write("abcd", 4);
              }),
              "[28]Error write to file 'full.bin': No space left on device");
}

TEST(FileClass, CreatedFileReplacesTheOldOneOnlyWhenComplete) {
    test::Temp_Data_Root root;
    root.Write_File("save/game.sav", std::string("old contents"));

    // Committed by Close; until then the old file stays as it was.
    {
        FileClass f("SAVE\\Game.SAV", 18);
        ASSERT_TRUE(f.Write_Int32(0x01020304));
        ASSERT_TRUE(f.Write("new", 3));
        EXPECT_EQ(root.Read_File("save/game.sav"), "old contents");
        EXPECT_TRUE(f.Close());
        EXPECT_FALSE(f.Is_Open());
    }
    EXPECT_EQ(root.Read_File("save/game.sav"), std::string("\x04\x03\x02\x01new", 7));

    // Committed by the destructor.
    {
        FileClass f("save\\game.sav", 18);
        f.Write("second", 6);
    }
    EXPECT_EQ(root.Read_File("save/game.sav"), "second");

    // An exception while writing discards the new file.
    EXPECT_EQ(Thrown_Text([] {
                  FileClass f("save\\game.sav", 18);
                  f.Write("partial", 7);
                  Throw_Text("a later step failed");
              }),
              "a later step failed");
    EXPECT_EQ(root.Read_File("save/game.sav"), "second");

    // A failed write (file size limit) discards it too, with or without the throw flag.
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {4, old_limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    {
        FileClass f("save\\game.sav", FILE_CREATE);
        EXPECT_TRUE(f.Write("abc", 3));
        EXPECT_FALSE(f.Write("defgh", 5));
        EXPECT_EQ(f.Error_Number(), EFBIG);
        EXPECT_FALSE(f.Close());
    }
    std::string thrown = Thrown_Text([] {
        FileClass f("save\\game.sav", 18);
        f.Write("abcdefgh", 8);
    });
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(thrown, "[27]Error write to file 'save\\game.sav': File too large");
    EXPECT_EQ(root.Read_File("save/game.sav"), "second");
    EXPECT_EQ(Temp_Files_In(root.Host("save")), 0);

    // A new file keeps the spelling it was given.
    {
        FileClass f("save\\Slot2.SAV", 18);
        f.Write("x", 1);
    }
    EXPECT_TRUE(root.Exists("save/Slot2.SAV"));
}

TEST(FileClass, UnbufferedPositioning) {
    test::Temp_Data_Root root;
    std::string content = Pattern(1000);
    root.Write_File("p.bin", content);
    FileClass f("p.bin", 17);
    EXPECT_EQ(f.Size(), 1000);
    EXPECT_TRUE(f.Seek(500));
    EXPECT_TRUE(f.Skip(-100));
    EXPECT_EQ(f.Tell(), 400);
    uint8_t b;
    EXPECT_TRUE(f.Read_Byte(b));
    EXPECT_EQ(char(b), content[400]);
    EXPECT_EQ(Thrown_Text([&] { f.Seek(-5); }),
              "[22]Error write to file 'p.bin': Invalid argument");
}

// Sector-buffered reading with windows of one and of several sectors: every position reached
// by Seek, Skip or a sequential Read delivers the file's own bytes.
TEST(FileClass, BufferedReadsSeeksAndSkipsDeliverTheFileBytes) {
    test::Temp_Data_Root root;
    // The sector size of the usual file systems (st_blksize); the test holds for any size, but
    // with this one the windows of one and three sectors are smaller than the file.
    const int sector = 4096;
    const size_t size = size_t(sector) * 5 + 123;
    std::string content = Pattern(size);
    root.Write_File("big.bin", content);

    for (int buffer_size : {1, sector, 3 * sector}) {
        SCOPED_TRACE(buffer_size);
        FileClass f("big.bin", FILE_READ | FILE_BUFFERED | FILE_THROW, buffer_size);
        EXPECT_FALSE(f.In_Memory());
        // Sequential reads in odd-sized steps.
        std::string all;
        char chunk[777];
        while (all.size() + sizeof chunk <= size) {
            ASSERT_TRUE(f.Read(chunk, sizeof chunk));
            all.append(chunk, sizeof chunk);
        }
        size_t rest = size - all.size();
        ASSERT_TRUE(f.Read(chunk, int(rest)));
        all.append(chunk, rest);
        EXPECT_TRUE(all == content);
        EXPECT_EQ(f.Tell(), int(size));

        // Seeks forwards and backwards, on and beside sector boundaries.
        const int offsets[] = {1000,           0,          sector - 1, sector,
                               2 * sector + 1, 4 * sector, sector + 7, int(size) - 1,
                               3 * sector - 1, 5};
        for (int off : offsets) {
            ASSERT_TRUE(f.Seek(off)) << off;
            EXPECT_EQ(f.Tell(), off);
            uint8_t b;
            ASSERT_TRUE(f.Read(&b, 1)) << off;
            EXPECT_EQ(char(b), content[size_t(off)]) << off;
        }
        // Skips relative to the logical position.
        ASSERT_TRUE(f.Seek(100));
        ASSERT_TRUE(f.Skip(3 * sector));
        EXPECT_EQ(f.Tell(), 100 + 3 * sector);
        ASSERT_TRUE(f.Skip(-2 * sector - 50));
        int32_t v;
        ASSERT_TRUE(f.Read_Int32(v));
        int at = 50 + sector;
        uint32_t expect = uint8_t(content[at]) | uint8_t(content[at + 1]) << 8 |
                          uint8_t(content[at + 2]) << 16 | uint32_t(uint8_t(content[at + 3])) << 24;
        EXPECT_EQ(uint32_t(v), expect);

        // The end of the data is a valid position; past it is not.
        EXPECT_TRUE(f.Seek(int(size)));
        EXPECT_EQ(Thrown_Text([&] { f.Read(&v, 1); }),
                  "[38]Error read from file 'big.bin': Reached the end of the file");
    }

    FileClass f("big.bin", FILE_READ | FILE_BUFFERED, sector);
    EXPECT_FALSE(f.Seek(int(size) + 1));
    EXPECT_EQ(f.Error_Number(), 38);
    EXPECT_FALSE(f.Seek(-1));
    EXPECT_TRUE(f.Seek(int(size) - 2));
    char two[4];
    EXPECT_FALSE(f.Read(two, 4));
    EXPECT_STREQ(f.Error_Message().Text(),
                 "[38]Error read from file 'big.bin': Reached the end of the file");
    EXPECT_FALSE(f.Skip(10));
}

TEST(FileClass, WholeFileModeHoldsTheFileInMemory) {
    test::Temp_Data_Root root;
    std::string content = Pattern(10000);
    root.Write_File("whole.bin", content);
    FileClass f("whole.bin", 49, -1);
    EXPECT_TRUE(f.In_Memory());
    EXPECT_EQ(f.Mode() & FILE_WHOLE, FILE_WHOLE);
    EXPECT_EQ(f.Memory_Left(), content.size());
    EXPECT_EQ(f.Size(), 10000);
    EXPECT_TRUE(f.Seek(1000));
    EXPECT_EQ(f.Tell(), 1000);
    const uint8_t* p = f.Take_Memory(9000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 9000), content.substr(1000));
    EXPECT_EQ(f.Take_Memory(1), nullptr);
    // Field readers fail quietly at the end of the memory...
    int32_t v;
    EXPECT_FALSE(f.Read_Int32(v));
    EXPECT_EQ(f.Error_Number(), 0);
    // ...and Read reports the read text (thrown with the throw flag).
    EXPECT_TRUE(f.Seek(9998));
    EXPECT_EQ(Thrown_Text([&] {
                  char buf[4];
                  f.Read(buf, 4);
              }),
              "[38]Error read from file 'whole.bin': Reached the end of the file");
    // The data is still there after the failed read.
    EXPECT_TRUE(f.Seek(0));
    EXPECT_EQ(f.Memory_Left(), content.size());

    // An empty file opens in whole mode with nothing to read.
    root.Write_File("empty.bin", std::string());
    FileClass e("empty.bin", 49, -1);
    EXPECT_TRUE(e.Is_Open());
    EXPECT_EQ(e.Memory_Left(), 0u);
}

// Whole-file mode holds the file as it was at the open: its size and its bytes stay those, even
// when the file grows on disk meanwhile.
TEST(FileClass, WholeFileModeKeepsTheSizeItRead) {
    test::Temp_Data_Root root;
    const std::string content = Pattern(5000);
    root.Write_File("grow.bin", content);
    FileClass f("grow.bin", FILE_READ | FILE_BUFFERED, -1);
    ASSERT_TRUE(f.Is_Open());
    root.Write_File("grow.bin", content + Pattern(3000));
    EXPECT_EQ(f.Size(), 5000);
    EXPECT_EQ(f.Bytes_Left(), 5000);
    const uint8_t* p = f.Take_Memory(5000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 5000), content);
    char more;
    EXPECT_FALSE(f.Read(&more, 1));
    EXPECT_EQ(f.Error_Number(), FILE_END_OF_FILE_NUMBER);
}

TEST(FileClass, MemoryBlockDeliversExactlyItsBytes) {
    const char block[] = {1, 0, 0, 0, 'x', 'y'};
    FileClass f("object", FILE_READ | FILE_THROW, block, 6);
    EXPECT_TRUE(f.Is_Open());
    EXPECT_TRUE(f.In_Memory());
    EXPECT_EQ(f.Size(), 6);
    int32_t v;
    ASSERT_TRUE(f.Read_Int32(v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(f.Read_Int32(v)); // two left: quiet failure, nothing consumed
    EXPECT_EQ(f.Memory_Left(), 2u);
    char two[2];
    ASSERT_TRUE(f.Read(two, 2));
    EXPECT_EQ(std::string(two, 2), "xy");
    EXPECT_EQ(Thrown_Text([&] { f.Read(two, 1); }),
              "[38]Error read from file 'object': Reached the end of the file");
    EXPECT_TRUE(f.Seek(6));
    EXPECT_EQ(Thrown_Text([&] { f.Seek(7); }),
              "[38]Error read from file 'object': Reached the end of the file");

    FileClass w("object", FILE_WRITE, block, 6);
    EXPECT_FALSE(w.Write("z", 1));
    EXPECT_EQ(block[4], 'x');
    FileClass bad("object", FILE_CREATE, block, 6);
    EXPECT_FALSE(bad.Is_Open());
    EXPECT_STREQ(bad.Error_Message().Text(), "[22]Can't create file 'object': Invalid argument");
}

namespace {
std::vector<int> load_sign_amounts;
void Record_Load_Sign(int amount) {
    load_sign_amounts.push_back(amount);
}
} // namespace

TEST(FileClass, OpensAndPhysicalReadsFeedTheLoadSign) {
    test::Temp_Data_Root root;
    root.Write_File("a.bin", Pattern(100));
    Load_Sign_Hook previous = Set_Load_Sign_Hook(Record_Load_Sign);
    load_sign_amounts.clear();
    {
        FileClass f("a.bin", FILE_READ);
        char buf[10];
        f.Read(buf, 10);
        f.Read(buf, 5);
    }
    EXPECT_EQ(load_sign_amounts, (std::vector<int>{4096, 10, 5}));
    load_sign_amounts.clear();
    {
        FileClass f("a.bin", 49, -1);
        char buf[10];
        f.Read(buf, 10); // from memory: no physical read
        ASSERT_EQ(load_sign_amounts.size(), 2u);
        EXPECT_EQ(load_sign_amounts[0], 4096);
        EXPECT_GE(load_sign_amounts[1], 100); // the whole window, in sectors
    }
    Set_Load_Sign_Hook(previous);
}
