#include "support/test_support.h"
#include "sys/data_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Resolves a name; "(refused)" when refused. The data root prefix is cut off the result.
std::string Resolve(const test::Temp_Data_Root& root, const char* name) {
    std::string out = "untouched";
    if (!sys::Resolve_Data_Path(name, out))
        return out == "untouched" ? "(refused)" : "(refused, output changed)";
    if (out.compare(0, root.Path().size(), root.Path()) != 0)
        return "(outside the root: " + out + ")";
    return out.substr(root.Path().size());
}

} // namespace

TEST(DataPath, ComponentsMatchWithoutRegardToCase) {
    test::Temp_Data_Root root;
    root.Write_File("data/models/box.tkm", "x");
    root.Write_File("Data2/MiXed/File.Bin", "y");
    struct Case {
        const char* name;
        const char* host;
    };
    const Case cases[] = {
        {"Data\\Models\\Box.TKM", "/data/models/box.tkm"},
        {"data/models/box.tkm", "/data/models/box.tkm"},
        {"\\DATA\\models\\BOX.tkm", "/data/models/box.tkm"}, // leading separator: the root
        {"/data/models/box.tkm", "/data/models/box.tkm"},    // never the host root
        {"data\\\\models//box.tkm", "/data/models/box.tkm"}, // empty components are skipped
        {"data\\models\\", "/data/models"},
        {"DATA2\\mixed\\FILE.BIN", "/Data2/MiXed/File.Bin"},
        // Missing components keep the spelling they were given, from the first missing one on.
        {"Data\\Models\\New.TKM", "/data/models/New.TKM"},
        {"data\\NewDir\\Sub\\A.bin", "/data/NewDir/Sub/A.bin"},
        // A file is not a directory: what follows it keeps its spelling.
        {"data\\models\\BOX.TKM\\X", "/data/models/box.tkm/X"},
        {"...\\a", "/.../a"},
        {"a..b", "/a..b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resolve(root, c.name), c.host) << c.name;
}

TEST(DataPath, NamesThatWouldLeaveTheRootAreRefused) {
    test::Temp_Data_Root root;
    root.Write_File("data/x.bin", "x");
    const char* refused[] = {
        "..\\..\\etc\\passwd",
        "../x.bin",
        "data\\..\\..\\x.bin",
        "data\\..",
        ".",
        ".\\data\\x.bin",
        "data\\.\\x.bin",
        "C:\\Windows\\x.ini",
        "c:x.bin",
        "data\\C:\\x",
        "",
        "\\",
        "//",
        nullptr,
    };
    for (const char* name : refused)
        EXPECT_EQ(Resolve(root, name), "(refused)") << (name ? name : "(null)");
}

TEST(DataPath, NewAndChangedFilesAreSeen) {
    test::Temp_Data_Root root;
    root.Write_File("dir/old.bin", "x");
    EXPECT_EQ(Resolve(root, "DIR\\NEW.BIN"), "/dir/NEW.BIN");
    // Made behind the resolver's back, right after a listing was cached.
    std::filesystem::create_directories(root.Host("dir"));
    { std::ofstream(root.Host("dir/new.bin")) << "n"; }
    EXPECT_EQ(Resolve(root, "DIR\\NEW.BIN"), "/dir/new.bin");
    { std::ofstream(root.Host("Late.bin")) << "n"; }
    EXPECT_EQ(Resolve(root, "late.BIN"), "/Late.bin");
}

TEST(DataPath, NamesDifferingOnlyInCaseResolveTheSameWayEveryTime) {
    test::Temp_Data_Root root;
    root.Write_File("twin/b.txt", "lower");
    root.Write_File("twin/B.txt", "upper");
    // The first in sorted byte order wins ("B" sorts before "b").
    EXPECT_EQ(Resolve(root, "twin\\b.TXT"), "/twin/B.txt");
    EXPECT_EQ(Resolve(root, "twin\\B.txt"), "/twin/B.txt");
}

TEST(DataPath, ListFilesMatchesPrefixAndExtension) {
    test::Temp_Data_Root root;
    root.Write_File("tex/Walls/b.MT", "");
    root.Write_File("tex/walls/a.mt", "");
    root.Write_File("tex/Walls/c.mt.bak", "");
    root.Write_File("tex/Walls/notes.txt", "");
    root.Write_File("tex/Walls/sub.mt/inner.mt", ""); // a directory named like a file
    root.Write_File("tex/wallpaper.mt", "");
    root.Write_File("tex/roof.mt", "");
    root.Write_File("top.mt", "");

    using List = std::vector<std::string>;
    // "tex/Walls" and "tex/walls" are two host directories; the resolver picks one of them
    // ("Walls" sorts first), and lists only it.
    EXPECT_EQ(sys::List_Files("TEX\\WALLS\\", "mt"), (List{"b.MT"}));
    EXPECT_EQ(sys::List_Files("tex\\", "MT"), (List{"roof.mt", "wallpaper.mt"}));
    // Without a trailing separator the last part is a name prefix in the parent.
    EXPECT_EQ(sys::List_Files("tex\\wall", "mt"), (List{"wallpaper.mt"}));
    EXPECT_EQ(sys::List_Files("tex\\Walls", "mt"), List{}); // nothing inside Walls
    EXPECT_EQ(sys::List_Files("", "mt"), (List{"top.mt"}));
    EXPECT_EQ(sys::List_Files("\\", "mt"), (List{"top.mt"}));
    EXPECT_EQ(sys::List_Files(nullptr, "mt"), (List{"top.mt"}));
    EXPECT_EQ(sys::List_Files("tex\\", "txt"), List{});
    EXPECT_EQ(sys::List_Files("missing\\", "mt"), List{});
    EXPECT_EQ(sys::List_Files("..\\", "mt"), List{});
    EXPECT_EQ(sys::List_Files("tex\\..\\..\\", "mt"), List{});
    EXPECT_EQ(sys::List_Files("C:\\", "mt"), List{});
    EXPECT_EQ(sys::List_Files("C:", "mt"), List{});
}
