// The ".mt" header reader, level offsets and the texel reader with its mirroring.
#include "core/load_sign.h"
#include "render/texture_manager.h"
#include "texture_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace texture_test;

namespace {

// Gives the header tests one call that writes a file, reads it and reports the outcome as a
// number.
class Texture_File : public Texture_Test {
  protected:
    // Reads the header of a file written as "t.mt"; returns the thrown code, or -1.
    int Read(const std::vector<uint8_t>& bytes, uint32_t flags = 0) {
        Write_Texture("t.mt", bytes);
        // Manager and texture are new on each call, so nothing carries over between cases. The
        // manager is declared first and so outlives the texture that points to it.
        TextureManager manager(TEXTURE_DIRECTORY);
        Texture_class texture(&manager);
        try {
            texture.Read_Header("t.mt", flags);
        } catch (TextureWork_Error_Type code) {
            // The codes start at 0, which is itself a failure, so success has to be -1.
            return code;
        }
        // Copied out because the texture dies with this call. After a throw, info still holds the
        // values of the last successful read.
        info = texture.info;
        return -1;
    }
    Texture_Info info;
};

// Levels of a file read into plain buffers of the texture's sizes.
std::vector<std::vector<uint16_t>> Read_Levels(Texture_class& texture) {
    const Texture_Info& info = texture.info;
    // Sized once up front: the targets below keep pointers into the inner vectors, which must not
    // be reallocated before Read_Texels has run.
    std::vector<std::vector<uint16_t>> levels(size_t(info.used_levels));
    std::vector<Texture_class::Level_Target> targets;
    for (int j = 0; j < info.used_levels; ++j) {
        int w = Texture_Shape_Width(info.shape, info.used_log2_size - j);
        int h = Texture_Shape_Height(info.shape, info.used_log2_size - j);
        // The filler 0xDEAD makes a texel that the reader leaves out show up as a wrong value.
        levels[size_t(j)].assign(size_t(w) * h, 0xDEAD);
        // The second member is the row length in bytes, two per texel.
        targets.push_back({levels[size_t(j)].data(), 2 * w, w, h});
    }
    texture.Read_Texels(info.used_log2_size, targets.data(), int(targets.size()));
    return levels;
}

} // namespace

// Shape 0 is square, 1 is twice as tall as wide and 2 twice as wide as tall; log2 belongs to the
// longer side, so 256 x 128 is shape 2 with 8. Bits 1 and 2 of the flags byte come back as
// header_code: 0x04 gives 2 and 0x02 gives 1.
TEST_F(Texture_File, ValidHeadersGiveShapeSizeFormatAndFlags) {
    struct Case {
        int w, h, levels, format, flags_byte;
        int shape, log2;
        uint32_t flags;
        int header_code;
    } cases[] = {
        {64, 64, 7, 0, 0x00, 0, 6, 0, 0},
        {256, 128, 1, 1, 0x01, 2, 8, 0x800000 | 0x20000000, 0},
        {32, 64, 2, 2, 0x08, 1, 6, 0x800000 | 0x40000000, 0},
        {1, 1, 1, 0, 0x10 | 0x04, 0, 0, 0x8000000, 2},
        {1024, 1024, 1, 0, 0x20 | 0x02 | 0xC0, 0, 10, 0x4000000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        writers::Mt_Texture t = Pattern(c.w, c.h, c.levels, uint8_t(c.format));
        t.flags_byte = uint8_t(c.flags_byte);
        t.header_byte = 0x5A;
        // Kind 7 sets no size limit, so even the 1024 texture must keep its full used size; kind 1
        // would reduce it.
        t.kind_code = 7;
        ASSERT_EQ(Read(writers::Mt_File_Bytes(t)), -1);
        EXPECT_EQ(info.shape, c.shape);
        EXPECT_EQ(info.log2_size, c.log2);
        EXPECT_EQ(info.used_log2_size, c.log2);
        EXPECT_EQ(info.used_levels, c.levels);
        EXPECT_EQ(info.file_levels, c.levels);
        EXPECT_EQ(info.pixel_format, c.format);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_EQ(info.header_code, c.header_code);
        EXPECT_EQ(info.header_byte, 0x5A);
        EXPECT_EQ(info.kind_code, 7);
        EXPECT_EQ(info.not_square, c.w != c.h);
        EXPECT_EQ(info.doubling, 0);
    }
}

TEST_F(Texture_File, CorruptFilesAreRefusedWithTheirCode) {
    auto base = [] { return Pattern(16, 16, 5); };
    auto bytes_of = [](writers::Mt_Texture t) { return writers::Mt_File_Bytes(t); };
    // Changes one byte of a fresh valid file, so each case breaks a single rule. Offset 4 is the
    // flags byte, 5 the pixel format, 6 the number of stored levels and 7 the number of levels to
    // use.
    auto patched = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = bytes_of(base());
        b[at] = value;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
    };
    const std::vector<uint8_t> whole = bytes_of(base());
    std::vector<uint8_t> truncated_data = whole;
    // One byte less removes half of the last 16-bit texel.
    truncated_data.resize(truncated_data.size() - 1);
    writers::Mt_Texture missing_levels = base();
    missing_levels.levels.resize(3); // header says 5 stored
    Case cases[] = {
        {"wrong magic", patched(0, 0x99), 3},
        {"empty file", {}, 0},
        {"header cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 12), 0},
        {"last texel missing", truncated_data, 0},
        {"levels missing", bytes_of(missing_levels), 0},
        {"256x64", bytes_of(Pattern(256, 64, 1)), 4},
        {"2048x2048",
         [&] {
             writers::Mt_Texture t = Pattern(1, 1, 1);
             // The size is changed after the pattern was built, so the file holds a single texel.
             // Code 4 instead of 0 shows that the size is judged before the missing data is
             // noticed.
             t.width = t.height = 2048;
             return bytes_of(t);
         }(),
         4},
        {"65535 wide",
         [&] {
             writers::Mt_Texture t = Pattern(1, 1, 1);
             t.width = 0xFFFF;
             return bytes_of(t);
         }(),
         4},
        {"0x0",
         [&] {
             writers::Mt_Texture t = Pattern(1, 1, 1);
             t.width = t.height = 0;
             return bytes_of(t);
         }(),
         4},
        {"3x3",
         [&] {
             writers::Mt_Texture t = Pattern(1, 1, 1);
             // 3 is not a power of two, so no log2 size can describe it.
             t.width = t.height = 3;
             return bytes_of(t);
         }(),
         4},
        {"levels to use above stored", patched(7, 6), 4},
        {"no level stored",
         [&] {
             std::vector<uint8_t> b = patched(6, 0);
             // Byte 7 is cleared as well; otherwise 5 levels to use with 0 stored would already be
             // refused by the rule of the case above.
             b[7] = 0;
             return b;
         }(),
         4},
        {"more levels stored than the size has", patched(6, 6), 4},
        {"pixel format 3", patched(5, 3), 4},
        {"header code 3", patched(4, 0x06), 4},
        {"flags bits 3-4 = 3", patched(4, 0x18), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.bytes), c.code);
    }
}

TEST_F(Texture_File, MissingFileIsCodeZero) {
    TextureManager manager(TEXTURE_DIRECTORY);
    Texture_class texture(&manager);
    try {
        texture.Read_Header("nowhere.mt", 0);
        // Reached only when Read_Header returns normally, because a throw goes straight to the
        // handler.
        FAIL() << "no error";
    } catch (TextureWork_Error_Type code) {
        EXPECT_EQ(code, TEXTURE_ERROR_FILE);
    }
}

// 0x200000 doubles the height and 0x400000 the width. Doubling counts the growth of the longer
// side: 4 x 8 made 8 x 8 keeps log2 3 and gives 0, while 4 x 8 made 4 x 16 becomes shape 3 with
// log2 4 and gives 1. Shape 4 is its wide counterpart, 16 x 4.
TEST_F(Texture_File, DoublingChangesShapeAndSize) {
    struct Case {
        int w, h;
        uint32_t bits;
        int shape, doubling, log2;
    } cases[] = {
        {8, 8, 0x200000, 1, 1, 4},
        {8, 8, 0x400000, 2, 1, 4},
        {8, 8, 0x600000, 0, 1, 4},
        {4, 8, 0x200000, 3, 1, 4},
        {4, 8, 0x400000, 0, 0, 3},
        {8, 4, 0x200000, 0, 0, 3},
        {8, 4, 0x400000, 4, 1, 4},
        {8, 4, 0x600000, 2, 1, 4},
        // Doubling past 1024 texels is not done: the file as it is.
        {1024, 1024, 0x400000, 0, 0, 10},
        {1024, 512, 0x400000, 2, 0, 10},
        // A tall 512 x 1024 made square does not grow, so it is allowed.
        {512, 1024, 0x400000, 0, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " bits " << std::hex << c.bits);
        ASSERT_EQ(Read(writers::Mt_File_Bytes(Pattern(c.w, c.h, 1)), c.bits), -1);
        EXPECT_EQ(info.shape, c.shape);
        EXPECT_EQ(info.doubling, c.doubling);
        EXPECT_EQ(info.log2_size, c.log2);
        // The requested bits stay in the flags even where the doubling itself was not done, as in
        // the 1024 cases.
        EXPECT_EQ(info.flags & 0x600000u, c.bits);
    }
}

TEST_F(Texture_File, LevelOffsetsFollowTheQuarterRule) {
    Write_Texture("t.mt", Pattern(8, 4, 4));
    TextureManager manager(TEXTURE_DIRECTORY);
    Texture_class texture(&manager);
    texture.Read_Header("t.mt", 0);
    // Entries are indexed by the log2 of a level's longer side, so the 8 x 4 top level is entry 3
    // and the 1 x 1 level entry 0.
    int32_t offsets[TEXTURE_LOCK_TABLE_SIZE];
    texture.Level_Offsets(offsets);
    // 8x4 (32 texels), 4x2 (8), 2x1 (2), 1x1 (counted 0 by the rule).
    EXPECT_EQ(offsets[3], 16);
    EXPECT_EQ(offsets[2], 16 + 64);
    EXPECT_EQ(offsets[1], 16 + 64 + 16);
    EXPECT_EQ(offsets[0], 16 + 64 + 16 + 4);
    // Entry 4 would be a level 16 texels long, which this file does not have.
    EXPECT_EQ(offsets[4], -1);
}

TEST_F(Texture_File, TexelsAreReadPerLevelAndMirroredWhenDoubled) {
    Write_Texture("t.mt", Pattern(4, 4, 3));
    TextureManager manager(TEXTURE_DIRECTORY);
    for (uint32_t bits : {0u, 0x400000u, 0x200000u, 0x600000u}) {
        SCOPED_TRACE(bits);
        Texture_class texture(&manager);
        texture.Read_Header("t.mt", bits);
        std::vector<std::vector<uint16_t>> levels = Read_Levels(texture);
        // Doubling enlarges each level but adds none: 8 x 8 made from 4 x 4 still has three
        // levels, the smallest 2 x 2.
        ASSERT_EQ(levels.size(), 3u);
        for (int j = 0; j < 3; ++j) {
            int w = Texture_Shape_Width(texture.info.shape, texture.info.log2_size - j);
            int h = Texture_Shape_Height(texture.info.shape, texture.info.log2_size - j);
            int fw = 4 >> j, fh = 4 >> j;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The second half runs backwards from the edge: with fw = 4, x = 4 reads
                    // column 3 and x = 7 reads column 0. An undoubled side never gets there.
                    int sx = x < fw ? x : 2 * fw - 1 - x;
                    int sy = y < fh ? y : 2 * fh - 1 - y;
                    ASSERT_EQ(levels[size_t(j)][size_t(y) * w + x], Pattern_Texel(j, sx, sy))
                        << "level " << j << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(Texture_File, TexelReadingSuppressesTheLoadSign) {
    Write_Texture("t.mt", Pattern(8, 8, 1));
    TextureManager manager(TEXTURE_DIRECTORY);
    Texture_class texture(&manager);
    texture.Read_Header("t.mt", 0);
    // The hook captures nothing, so it can only reach a variable with static storage; that one
    // outlives the test and is cleared before use.
    static std::vector<bool> seen;
    seen.clear();
    Load_Sign_Hook previous =
        Set_Load_Sign_Hook([](int) { seen.push_back(Load_Sign_Suppressed()); });
    Read_Levels(texture);
    // Restored before the assertions, since a failing ASSERT leaves the test at once and the hook
    // would stay installed.
    Set_Load_Sign_Hook(previous);
    // Without this, a hook that was never called would let the loop below pass with nothing
    // checked.
    ASSERT_FALSE(seen.empty());
    for (bool s : seen)
        EXPECT_TRUE(s);
    EXPECT_FALSE(Load_Sign_Suppressed());
}

TEST_F(Texture_File, NamePrefixAndKindOneLimit) {
    // 256 down to 1 makes nine levels. Kind 1 limits the top level to 64, which drops the first
    // two and leaves seven, while log2_size keeps the file's own 8.
    writers::Mt_Texture big = Pattern(256, 256, 9);
    big.kind_code = 1;
    Write_Texture("walls/P_Big.mt", big);
    TextureManager manager(TEXTURE_DIRECTORY);
    Texture_class texture(&manager);
    // The request uses a backslash and lower case for a file written as "walls/P_Big.mt"; the "p_"
    // at the start of the file part sets the flag.
    texture.Read_Header("walls\\p_big.mt", 0);
    EXPECT_EQ(texture.info.flags, uint32_t(TEXTURE_FLAG_P_NAME));
    EXPECT_EQ(texture.info.log2_size, 8);
    EXPECT_EQ(texture.info.used_log2_size, 6);
    EXPECT_EQ(texture.info.used_levels, 7);
    // The 64-texel top level read is the file's third level.
    std::vector<std::vector<uint16_t>> levels = Read_Levels(texture);
    EXPECT_EQ(levels[0][0], Pattern_Texel(2, 0, 0));
    // Index 63 * 64 + 5 is x = 5 in the last row, so the row length is checked along with the
    // level.
    EXPECT_EQ(levels[0][63 * 64 + 5], Pattern_Texel(2, 5, 63));

    // Kind 1 with a single level keeps it (never below one level).
    writers::Mt_Texture single = Pattern(256, 256, 1);
    single.kind_code = 1;
    Write_Texture("single.mt", single);
    Texture_class one(&manager);
    one.Read_Header("single.mt", 0);
    EXPECT_EQ(one.info.used_log2_size, 8);
    EXPECT_EQ(one.info.used_levels, 1);
}
