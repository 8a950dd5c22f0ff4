// The texture manager: keys, references, fallbacks, the container and the search paths.
#include "render/texture_manager.h"
#include "texture_fixture.h"
#include "writers/container_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace texture_test;

namespace {

// An empty subclass, needed only to give these tests their own suite name on the shared fixture.
class Texture_Manager : public Texture_Test {};

// The container writer takes entry data as strings; building from iterators keeps zero bytes.
std::string As_String(const std::vector<uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

} // namespace

TEST_F(Texture_Manager, NamesDifferingInCaseOrExtensionGiveOneTexture) {
    Write_Texture("wall.mt", Pattern(8, 8, 1));
    TextureManager manager(TEXTURE_DIRECTORY);
    Texture_class* a = manager.Get_Texture("Wall.TGA", 0);
    // The texture already exists at this point, so the 0x10 is dropped and only the reference
    // count changes.
    Texture_class* b = manager.Get_Texture("WALL", 0x10);
    Texture_class* c = manager.Get_Texture("wall.mt", 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_STREQ(a->Name().Text(), "wall.mt");
    EXPECT_EQ(a->info.reference_count, 3);
    EXPECT_EQ(a->info.flags, 0u) << "later flags are ignored";
    // The doubling bits belong to the key, unlike other flags: the same file gives a second
    // texture, here 16 x 8 and so shape 2.
    Texture_class* doubled = manager.Get_Texture("wall", TEXTURE_FLAG_DOUBLE_WIDTH);
    EXPECT_NE(doubled, a);
    EXPECT_EQ(doubled->info.shape, 2);
    EXPECT_EQ(manager.Texture_Count(), 2);
    EXPECT_TRUE(log_lines.empty());
}

TEST_F(Texture_Manager, KeysKeepDirectoriesAndOnlyTheFilePartsExtension) {
    // Only ASCII letters are lowered, so the byte 0xC0 passes through. The last dot counts, and
    // only after the last backslash: "dir.x\Wall" has no extension to replace and gets ".mt"
    // appended.
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        {"Wall.TGA", "wall.mt"},           {"wall", "wall.mt"}, {"Sub\\Wall.bmp", "sub\\wall.mt"},
        {"dir.x\\Wall", "dir.x\\wall.mt"}, {"a.b.c", "a.b.mt"}, {"", ".mt"},
        {"\xC0Name.MT", "\xC0name.mt"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(TextureManager::Texture_Key(c.name).Text(), c.key) << c.name;
}

TEST_F(Texture_Manager, ReleaseDeletesOnTheLastReference) {
    Write_Texture("a.mt", Pattern(4, 4, 1));
    Write_Texture("b.mt", Pattern(4, 4, 1));
    Write_Texture("c.mt", Pattern(4, 4, 1));
    TextureManager manager(TEXTURE_DIRECTORY);
    Texture_class* a = manager.Get_Texture("a", 0);
    Texture_class* b = manager.Get_Texture("b", 0);
    Texture_class* c = manager.Get_Texture("c", 0);
    // Every request adds a reference even though the returned pointer is ignored, so b now needs
    // three releases.
    manager.Get_Texture("b", 0);
    manager.Get_Texture("b", 0);
    manager.Release_Texture(b);
    manager.Release_Texture(b);
    EXPECT_EQ(manager.Texture_Count(), 3);
    EXPECT_EQ(b->info.reference_count, 1);
    manager.Release_Texture(b); // the third release deletes it
    EXPECT_EQ(manager.Texture_Count(), 2);
    // The entry is gone from the lookup as well. The pointer b must not be used from here on.
    EXPECT_EQ(manager.Find_Texture("b.mt", 0), nullptr);
    // The later entry moved down; its stored index is an upper bound and still finds it.
    EXPECT_EQ(c->info.index, 2);
    manager.Release_Texture(c);
    EXPECT_EQ(manager.Texture_Count(), 1);
    EXPECT_EQ(manager.Texture_At(0), a);
    // Releasing null is allowed and changes nothing.
    manager.Release_Texture(nullptr);
    // A name asked again after deletion is loaded afresh.
    Texture_class* again = manager.Get_Texture("c", 0);
    EXPECT_EQ(again->info.reference_count, 1);
    EXPECT_EQ(manager.Texture_Count(), 2);
}

TEST_F(Texture_Manager, MissingNamesFallBackToNoThenNull) {
    {
        Write_Texture("no.mt", Pattern(16, 16, 1));
        TextureManager manager(TEXTURE_DIRECTORY);
        Texture_class* a = manager.Get_Texture("missing", 0);
        Texture_class* b = manager.Get_Texture("other", 0);
        EXPECT_EQ(a, b);
        EXPECT_STREQ(a->Name().Text(), "no.mt");
        // log2 4 is the 16 x 16 "no.mt", which tells it from the one-texel null texture.
        EXPECT_EQ(a->info.log2_size, 4);
        // Both failed names share one texture, and each request holds a reference to it.
        EXPECT_EQ(a->info.reference_count, 2);
        EXPECT_EQ(Log_Count("Can't create texture missing.mt\n"), 1);
        EXPECT_EQ(Log_Count("Can't create texture other.mt\n"), 1);
        manager.Get_Texture("missing", 0);
        EXPECT_EQ(Log_Count("Can't create texture missing.mt\n"), 2) << "logged per request";
        EXPECT_EQ(manager.Texture_Count(), 1);
    }
    // With "no.mt" unreadable, the second fallback has to be used. The file must be replaced
    // before the new manager asks for it.
    root.Write_File("Data/Textures/no.mt", std::string("junk"));
    // The first half already logged "missing.mt" twice, which would spoil the counts below.
    log_lines.clear();
    TextureManager manager(TEXTURE_DIRECTORY);
    Texture_class* a = manager.Get_Texture("missing", 0);
    Texture_class* b = manager.Get_Texture(".hidden", 0);
    Texture_class* c = manager.Get_Texture("missing", TEXTURE_FLAG_DOUBLE_HEIGHT);
    // The 0x5 must not separate this request from the one before: only the doubling bits choose
    // the null texture, and its flags show no trace of the 0x5.
    Texture_class* d = manager.Get_Texture("gone", TEXTURE_FLAG_DOUBLE_HEIGHT | 0x5);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c) << "one null texture per doubling combination";
    EXPECT_EQ(c, d);
    EXPECT_STREQ(a->Name().Text(), "null");
    EXPECT_EQ(a->info.flags, uint32_t(TEXTURE_FLAG_HEADER_BITS_1));
    EXPECT_EQ(c->info.flags, uint32_t(TEXTURE_FLAG_DOUBLE_HEIGHT | TEXTURE_FLAG_HEADER_BITS_1));
    EXPECT_EQ(a->info.log2_size, 0);
    EXPECT_EQ(a->info.used_levels, 1);
    EXPECT_EQ(a->info.reference_count, 2);
    // A name that starts with a dot falls back without a log line.
    EXPECT_EQ(Log_Count("Can't create texture .hidden.mt\n"), 0);
    // Logged for the requests a and c, which differ only in their doubling bits.
    EXPECT_EQ(Log_Count("Can't create texture missing.mt\n"), 2);
    EXPECT_EQ(manager.Texture_Count(), 2);
}

TEST_F(Texture_Manager, ContainerComesFirstThenTheSearchPaths) {
    std::vector<uint8_t> from_container = writers::Mt_File_Bytes(Pattern(32, 32, 1));
    root.Write_File(
        "Data/Textures/textures.trf",
        writers::Container_Bytes("TEXR", {{"Wall", "wall.mt", As_String(from_container)}}));
    Write_Texture("wall.mt", Pattern(8, 8, 1)); // loose copy, not used
    // Names a further folder to search; "brick.mt" exists only there, so finding it proves that
    // the path is used.
    root.Write_File("Data/Textures/textures.dat", std::string("TEXTURE_PATHS\nPath = Walls\\\n"));
    Write_Texture("walls/brick.mt", Pattern(4, 4, 1));

    // Both counters are globals that other tests also change, so they are reset before anything is
    // loaded.
    Texture_Bytes_Loaded = 0;
    Container_Textures_Loaded = 0;
    // The container has to be on disk by now: it is already open when the constructor returns.
    TextureManager manager(TEXTURE_DIRECTORY);
    ASSERT_TRUE(manager.Container().Is_Open());
    Texture_class* wall = manager.Get_Texture("WALL.bmp", 0);
    // log2 5 is the container's 32 x 32 picture; the loose copy would give 3.
    EXPECT_EQ(wall->info.log2_size, 5);
    EXPECT_TRUE(wall->info.state & TEXTURE_STATE_IN_CONTAINER);
    EXPECT_GT(wall->file_location, 0);
    EXPECT_EQ(Container_Textures_Loaded, 1);
    EXPECT_EQ(Texture_Bytes_Loaded, int64_t(from_container.size()));

    Texture_class* brick = manager.Get_Texture("brick", 0);
    EXPECT_EQ(brick->info.log2_size, 2);
    EXPECT_EQ(brick->file_location, 1);
    EXPECT_FALSE(brick->info.state & TEXTURE_STATE_IN_CONTAINER);
    // The loose file adds its 16-byte header and 4 * 4 texels of two bytes, 32.
    EXPECT_EQ(Texture_Bytes_Loaded, int64_t(from_container.size()) + 16 + 32);
    EXPECT_EQ(Container_Textures_Loaded, 1);
    EXPECT_TRUE(log_lines.empty());
}

TEST_F(Texture_Manager, BrokenContainerFallsThroughToLooseFiles) {
    // The length 8 is given because the text holds zero bytes, which would otherwise end it early.
    // The tag is not the "TEXR" that the other containers carry.
    root.Write_File("Data/Textures/textures.trf", std::string("XXXX\x08\0\0\0", 8));
    Write_Texture("wall.mt", Pattern(8, 8, 1));
    TextureManager manager(TEXTURE_DIRECTORY);
    EXPECT_FALSE(manager.Container().Is_Open());
    Texture_class* wall = manager.Get_Texture("wall", 0);
    EXPECT_STREQ(wall->Name().Text(), "wall.mt");
    // log2 3 confirms the loose 8 x 8 file.
    EXPECT_EQ(wall->info.log2_size, 3);
}

TEST_F(Texture_Manager, CorruptContainerEntryFallsBack) {
    writers::Mt_Texture t = Pattern(32, 32, 1);
    std::vector<uint8_t> bytes = writers::Mt_File_Bytes(t);
    bytes.resize(100); // entry shorter than its level
    // 100 bytes are the header and 84 of the level's 2048. The large entry behind it means that
    // reading on would still find bytes in the file, so the error has to come from the entry's own
    // size.
    root.Write_File("Data/Textures/textures.trf",
                    writers::Container_Bytes("TEXR", {{"", "short.mt", As_String(bytes)},
                                                      {"", "after.mt", std::string(4000, 'x')}}));
    TextureManager manager(TEXTURE_DIRECTORY);
    Texture_class* t1 = manager.Get_Texture("short", 0);
    // There is no "no.mt" in the container or the folder, so the fallback goes on to the null
    // texture.
    EXPECT_STREQ(t1->Name().Text(), "null");
    EXPECT_EQ(Log_Count("Can't create texture short.mt\n"), 1);
}

// One container entry whose data lies past the end of the file costs only that texture: the
// container opens, its other textures come from it, and the bad one falls back to "no.mt"
// without looking for a loose file (a name in the container is the container's).
TEST_F(Texture_Manager, AContainerEntryOutsideTheFileCostsOnlyItsTexture) {
    const std::string wall = As_String(writers::Mt_File_Bytes(Pattern(32, 32, 1)));
    const std::string no = As_String(writers::Mt_File_Bytes(Pattern(16, 16, 1)));
    // Header, the two data areas, then the directory: wall, the bad entry, no.
    const int32_t wall_at = 8, no_at = wall_at + int32_t(wall.size());
    // The data starts at 8, after the tag and the directory offset. With 16 + 2048 = 2064 bytes
    // for wall and 16 + 512 = 528 for no, no_at is 2072 and the directory begins at 2600.
    const int32_t directory = no_at + int32_t(no.size());
    test::Bytes b;
    b.Raw("TEXR").I32(directory).Raw(wall).Raw(no).I32(3);
    b.Str("Wall").Str("wall.mt").I32(wall_at).I32(int32_t(wall.size()));
    // The start is valid; it is the length of 100000 that runs past the end of the file.
    b.Str("Bad").Str("bad.mt").I32(no_at).I32(100000);
    b.Str("No").Str("no.mt").I32(no_at).I32(int32_t(no.size()));
    root.Write_File("Data/Textures/textures.trf", b.Data());
    Write_Texture("bad.mt", Pattern(8, 8, 1)); // loose copy, not used

    Texture_Bytes_Loaded = 0;
    Container_Textures_Loaded = 0;
    TextureManager manager(TEXTURE_DIRECTORY);
    ASSERT_TRUE(manager.Container().Is_Open()) << manager.Container().Error_Text().Text();
    Texture_class* w = manager.Get_Texture("wall", 0);
    EXPECT_STREQ(w->Name().Text(), "wall.mt");
    EXPECT_EQ(w->info.log2_size, 5);
    EXPECT_TRUE(w->info.state & TEXTURE_STATE_IN_CONTAINER);

    Texture_class* bad = manager.Get_Texture("bad", 0);
    EXPECT_STREQ(bad->Name().Text(), "no.mt");
    // log2 4 is the container's "no.mt"; the loose "bad.mt" would have given 3.
    EXPECT_EQ(bad->info.log2_size, 4);
    EXPECT_TRUE(bad->info.state & TEXTURE_STATE_IN_CONTAINER);
    EXPECT_EQ(Log_Count("Can't create texture bad.mt\n"), 1);
    // Only the textures whose data was read count.
    EXPECT_EQ(Container_Textures_Loaded, 2);
    // 2064 + 528 = 2592 bytes: the refused entry adds nothing.
    EXPECT_EQ(Texture_Bytes_Loaded, int64_t(wall.size() + no.size()));
}

TEST_F(Texture_Manager, CreateTextureMakesCustomTexturesOrNull) {
    TextureManager manager(TEXTURE_DIRECTORY);
    // The arguments are flags, pixel format, shape, log2 size and levels. 11 would be 2048 texels,
    // above the limit of 10.
    EXPECT_EQ(manager.Create_Texture(0, 0, 0, 11, 1), nullptr);
    EXPECT_EQ(manager.Create_Texture(0, 3, 0, 4, 1), nullptr) << "no paletted device format";
    EXPECT_EQ(manager.Create_Texture(0, 0, 5, 4, 1), nullptr);
    // Shape 3 is four times as tall as wide, so its longer side needs at least 4 texels to leave a
    // width of 1.
    EXPECT_EQ(manager.Create_Texture(0, 0, 3, 1, 1), nullptr) << "shape 3 needs log2 2";
    // A refused request must not leave an entry in the list.
    EXPECT_EQ(manager.Texture_Count(), 0);

    Texture_class* a = manager.Create_Texture(0x10000000, 2, 1, 6, 7);
    Texture_class* b = manager.Create_Texture(0x10000000, 2, 1, 6, 7);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b) << "every call makes a new texture";
    EXPECT_STREQ(a->Name().Text(), "custom");
    // The caller's bits are kept, and the custom and alpha flags are added to them.
    EXPECT_EQ(a->info.flags, 0x10000000u | TEXTURE_FLAG_CUSTOM | TEXTURE_FLAG_ALPHA);
    EXPECT_EQ(a->info.used_log2_size, 6);
    EXPECT_EQ(a->info.used_levels, 7);
    EXPECT_EQ(a->info.reference_count, 1);
    EXPECT_EQ(manager.Texture_Count(), 2);
    Texture_class* clamped = manager.Create_Texture(0, 0, 0, 2, 9);
    // A side of 4 texels has the levels 4, 2 and 1, so the 9 requested are cut to 3.
    EXPECT_EQ(clamped->info.used_levels, 3);
    manager.Release_Texture(a);
    // a, b and clamped were three entries. Releasing a leaves the other two, although a and b
    // share the name "custom".
    EXPECT_EQ(manager.Texture_Count(), 2);
}

TEST_F(Texture_Manager, FrameCounterStagesAndCurrentManager) {
    // Also requires that managers of earlier tests have cleared the pointer when they were
    // destroyed.
    EXPECT_EQ(Current_Texture_Manager, nullptr);
    {
        TextureManager manager(TEXTURE_DIRECTORY);
        EXPECT_EQ(Current_Texture_Manager, &manager);
        EXPECT_EQ(manager.Frame_Counter(), 4096u);
        manager.Begin_Frame();
        EXPECT_EQ(manager.Frame_Counter(), 4097u);
        EXPECT_EQ(manager.Stage_Texture(0), nullptr);
        // No such file exists, but the null texture still gives a valid pointer to work with.
        Texture_class* t = manager.Get_Texture("x", 0);
        // The base manager's device operations do nothing.
        manager.Set_Stage_Texture(t, 0);
        EXPECT_EQ(manager.Stage_Texture(0), nullptr);
        EXPECT_EQ(manager.Lock_Texture(t, 0), nullptr);
        manager.Restore_Textures();
        // Returns the address of the texture's own info, not a copy, so it is valid only as long
        // as the texture.
        EXPECT_EQ(manager.Get_Texture_Info(t), &t->info);
        EXPECT_EQ(manager.Get_Texture_Info(nullptr), nullptr);
    }
    EXPECT_EQ(Current_Texture_Manager, nullptr);
}

TEST_F(Texture_Manager, NamesThatLeaveTheDataFolderAreNotOpened) {
    // A valid texture placed exactly where the two ".." steps from the texture folder lead. If the
    // name were opened it would load, so the null texture shows that it was refused.
    root.Write_File("secret.mt", writers::Mt_File_Bytes(Pattern(8, 8, 1)));
    TextureManager manager(TEXTURE_DIRECTORY);
    Texture_class* t = manager.Get_Texture("..\\..\\secret", 0);
    EXPECT_STREQ(t->Name().Text(), "null");
}
