// Load_Image: BMP and TGA pictures, the name rules, and corrupt files.
#include "core/error.h"
#include "core/memory.h"
#include "render/image_file.h"
#include "support/test_support.h"
#include "writers/texture_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 3 x 2 picture (odd width, so BMP rows are padded) with an opaque black, a transparent and
// a half-transparent pixel.
const std::vector<uint32_t> PIXELS = {0xFF102030, 0xFF000000, 0x00FFFFFF,
                                      0x80FF8040, 0xFF0408FF, 0xFFFFFFFF};

// Returns the text of the thrown error, or an empty string when the picture loads.
std::string Load_Error(const char* name) {
    Image image;
    try {
        Load_Image(image, name);
    } catch (const Engine_Error& e) {
        // A failed load must leave no pixels behind, since the caller of a throwing load has
        // nothing to free.
        EXPECT_EQ(image.pixels, nullptr);
        return e.String();
    }
    image.Free();
    return "";
}

} // namespace

TEST(Load_Image, TgaAndBmpGiveTheSamePixelsTopRowFirst) {
    test::Temp_Data_Root root;
    // The id text sits between the 18-byte header and the pixels, so the reader has to skip its
    // three bytes.
    root.Write_File("Data/Images/raw32.tga", writers::Tga_Bytes(3, 2, PIXELS, 32, false, "id!"));
    root.Write_File("Data/Images/rle32.tga", writers::Tga_Bytes(3, 2, PIXELS, 32, true));
    root.Write_File("Data/Images/raw24.tga", writers::Tga_Bytes(3, 2, PIXELS, 24, false));
    root.Write_File("Data/Images/rle24.tga", writers::Tga_Bytes(3, 2, PIXELS, 24, true));
    root.Write_File("Data/Images/pic24.bmp", writers::Bmp_Bytes_24(3, 2, PIXELS));
    std::vector<uint32_t> palette(256, 0);
    // The colours start at entry 10, so a reader that ignores the indices or the palette's
    // position gets black instead.
    for (int i = 0; i < 6; ++i)
        palette[size_t(10 + i)] = PIXELS[size_t(i)];
    root.Write_File("Data/Images/pic8.bmp",
                    writers::Bmp_Bytes_8(3, 2, palette, {10, 11, 12, 13, 14, 15}));
    // The requests differ from the written names in slashes and case. Only the 32-bit files carry
    // alpha.
    struct Case {
        const char* name;
        bool keeps_alpha;
    } cases[] = {
        {"Data\\Images\\raw32.tga", true},  {"Data\\Images\\rle32.TGA", true},
        {"data\\images\\RAW24.tga", false}, {"Data\\Images\\rle24.tga", false},
        {"Data\\Images\\pic24.bmp", false}, {"Data\\Images\\pic8.bmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        Load_Image(image, c.name);
        ASSERT_EQ(image.width, 3);
        ASSERT_EQ(image.height, 2);
        for (size_t i = 0; i < PIXELS.size(); ++i) {
            // Formats without alpha come back opaque: 0x00FFFFFF is expected as 0xFFFFFFFF.
            uint32_t expected = c.keeps_alpha ? PIXELS[i] : (PIXELS[i] | 0xFF000000u);
            EXPECT_EQ(image.pixels[i], expected) << i;
            // The 16-bit copy is made from the final 32-bit pixel, after alpha was filled in.
            EXPECT_EQ(image.pixels16[i], Image_Pixel16(expected)) << i;
        }
        image.Free();
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST(Load_Image, SixteenBitPixelsReserveZeroAndOne) {
    // Alpha 0 gives 0 whatever the colour is, which leaves 0 free to mean transparent.
    EXPECT_EQ(Image_Pixel16(0x00FFFFFF), 0) << "transparent";
    EXPECT_EQ(Image_Pixel16(0xFF000000), 1) << "opaque black";
    // 7 >> 3, 3 >> 2 and 7 >> 3 are all 0, so this nearly black pixel would collide with the
    // transparent value and becomes 1 as well.
    EXPECT_EQ(Image_Pixel16(0xFF070307), 1) << "below 8, 4, 8";
    EXPECT_EQ(Image_Pixel16(0xFF080000), 0x0800);
    // Alpha is not blended here: 1 already counts as opaque.
    EXPECT_EQ(Image_Pixel16(0x01FFFFFF), 0xFFFF);
    // The fields are 2, 8 and 6, which pack to 0x1000 | 0x100 | 6 = 0x1106.
    EXPECT_EQ(Image_Pixel16(0xFF102030), (0x10 >> 3) << 11 | (0x20 >> 2) << 5 | (0x30 >> 3));
}

TEST(Load_Image, NamesPickTheFormatByExtension) {
    test::Temp_Data_Root root;
    // The BMP is 3 wide and the TGAs 1 wide, so the width alone tells which file was opened.
    std::vector<uint8_t> bmp = writers::Bmp_Bytes_24(3, 2, PIXELS);
    root.Write_File("menu.bmp", bmp);
    root.Write_File("menu.tga", writers::Tga_Bytes(1, 1, {0xFF00FF00}, 24, false));
    root.Write_File("my.dir/pic.tga", writers::Tga_Bytes(1, 1, {0xFF0000FF}, 24, false));
    // Here for the last case: "my.dir\pic" is cut at its only dot and turned into "my.bmp".
    root.Write_File("my.bmp", bmp);
    // The extension must be wholly lower or wholly upper case to select TGA; "menu.Tga" falls to
    // the BMP like an unknown or absent extension.
    struct Case {
        const char* name;
        int width; // 3: the BMP was read; 1: a TGA
    } cases[] = {
        {"menu", 3},     {"menu.PNG", 3},        {"menu.Tga", 3},    {"menu.tga", 1},
        {"menu.TGA", 1}, {"my.dir\\pic.tga", 1}, {"my.dir\\pic", 3}, // the directory's '.' cuts the
                                                                     // name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        Load_Image(image, c.name);
        EXPECT_EQ(image.width, c.width);
        image.Free();
    }
}

TEST(Load_Image, BadFilesAndNamesFailWithTheirText) {
    test::Temp_Data_Root root;
    auto tga = [](int bits, bool rle) { return writers::Tga_Bytes(3, 2, PIXELS, bits, rle); };
    // Takes the bytes by value, so the shared valid pictures stay unchanged from case to case.
    auto patch = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    std::vector<uint8_t> bmp = writers::Bmp_Bytes_24(3, 2, PIXELS);
    std::vector<uint8_t> bmp8 =
        writers::Bmp_Bytes_8(3, 2, std::vector<uint32_t>(256, 0), {1, 2, 3, 4, 5, 6});
    // A run-length packet that runs past the last pixel.
    std::vector<uint8_t> overrun = writers::Tga_Bytes(3, 2, std::vector<uint32_t>(6, 7), 24, true);
    // Byte 18 is the first packet, right after the header. 0x80 marks a repeat and the low bits
    // hold the count less one, so it claims 10 pixels where the picture has 6.
    overrun[18] = 0x80 | 9;
    // Each row damages one field or length of a valid picture. Multi-byte fields are
    // little-endian, so a patch of the last byte changes the value most: 0x7F at 21 makes the BMP
    // width 0x7F000003, and 0xFF at 25 makes its height negative, meaning top-down rows.
    // "palette.bmp" stops 6 bytes into the palette, which starts at 14 + 40 = 54.
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"top_left.tga", patch(tga(32, false), 17, 8 | 0x20), "TARGA"},
        {"colour_map.tga", patch(tga(24, false), 1, 1), "TARGA"},
        {"type3.tga", patch(tga(24, false), 2, 3), "TARGA"},
        {"bits16.tga", patch(tga(24, false), 16, 16), "TARGA"},
        {"zero_wide.tga", patch(patch(tga(24, false), 12, 0), 13, 0), "TARGA"},
        {"huge.tga", patch(patch(tga(24, false), 12, 0xFF), 13, 0xFF), "TARGA"},
        {"short_raw.tga", cut(tga(32, false), 1), "TARGA"},
        {"short_rle.tga", cut(tga(24, true), 1), "TARGA"},
        {"overrun.tga", overrun, "TARGA"},
        {"header.tga", std::vector<uint8_t>(10, 0), "TARGA"},
        {"sig.bmp", patch(bmp, 0, 'X'), "BMP"},
        {"reserved.bmp", patch(bmp, 7, 1), "BMP"},
        {"info.bmp", patch(bmp, 14, 12), "BMP"},
        {"planes.bmp", patch(bmp, 26, 2), "BMP"},
        {"bits32.bmp", patch(bmp, 28, 32), "BMP"},
        {"rle.bmp", patch(bmp, 30, 1), "BMP"},
        {"top_down.bmp", patch(bmp, 25, 0xFF), "BMP"},
        {"huge.bmp", patch(bmp, 21, 0x7F), "BMP"},
        {"short.bmp", cut(bmp, 1), "BMP"},
        {"offset.bmp", patch(bmp, 13, 0x40), "BMP"},
        {"palette.bmp", std::vector<uint8_t>(bmp8.begin(), bmp8.begin() + 60), "BMP"},
        {"header.bmp", std::vector<uint8_t>(20, 0), "BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        root.Write_File(c.file, c.bytes);
        EXPECT_EQ(Load_Error(c.file),
                  std::string("File ") + c.file + " have not supported " + c.text + " format!\n");
    }
    EXPECT_EQ(Load_Error("absent.tga"), "\nCannot open bitmap file absent.tga!\n");
    // The message names the ".bmp" file, so the extension is replaced before the file is looked
    // for.
    EXPECT_EQ(Load_Error("absent.png"), "\nCannot open bitmap file absent.bmp!\n");
    EXPECT_EQ(Load_Error("..\\outside.tga"), "\nCannot open bitmap file ..\\outside.tga!\n");
    // The path buffer holds 79 characters: longer names are refused, not overrun.
    std::string long_name = std::string(76, 'a') + ".tga";
    // The file does exist, so the error for these 76 + 4 = 80 characters comes from the length and
    // not from an absent file.
    root.Write_File(long_name, tga(24, false));
    EXPECT_EQ(Load_Error(long_name.c_str()), "\nCannot open bitmap file " + long_name + "!\n");
    std::string fits = std::string(70, 'b') + ".tga";
    root.Write_File(fits, tga(24, false));
    EXPECT_EQ(Load_Error(fits.c_str()), "");
    // Renamed to ".bmp" it no longer fits.
    std::string grows = std::string(77, 'c') + ".x";
    EXPECT_EQ(Load_Error(grows.c_str()),
              "\nCannot open bitmap file " + std::string(77, 'c') + ".bmp!\n");
}

TEST(Load_Image, LoadingAgainFreesThePreviousPixels) {
    test::Temp_Data_Root root;
    root.Write_File("a.tga", writers::Tga_Bytes(3, 2, PIXELS, 32, false));
    Image image;
    Load_Image(image, "a.tga");
    Load_Image(image, "a.tga"); // no leak under the sanitizer
    // The header bytes are kept with the image: type 2 is uncompressed true colour, and byte 16
    // holds the bits per pixel.
    EXPECT_EQ(image.tga_header[2], 2);
    EXPECT_EQ(image.tga_header[16], 32);
    image.Free();
}

// A run-length file is refused before its pixels are allocated when its bytes cannot fill the
// image (a packet of 1 + bpp bytes gives at most 128 pixels); a file with exactly the fewest
// packets an image can take still loads.
TEST(Load_Image, RunLengthFilesTooShortForTheirSizeAllocateNothing) {
    test::Temp_Data_Root root;
    // The 18-byte header of a 16384 x 16384 run-length picture and nothing after it, then
    // the same with one packet: 1.5 GB of pixels claimed by a few bytes.
    std::vector<uint8_t> header = writers::Tga_Bytes(1, 1, {0xFF000000}, 24, true);
    header.resize(18);
    // Width and height are stored low byte first, so 0x00, 0x40 is 0x4000 = 16384.
    header[12] = 0x00, header[13] = 0x40, header[14] = 0x00, header[15] = 0x40;
    std::vector<uint8_t> one_packet = header;
    // 0xFF is a repeat of 128 pixels, followed by one 3-byte colour: a well-formed packet, but far
    // too little for the picture.
    one_packet.insert(one_packet.end(), {0xFF, 1, 2, 3});
    for (const auto& [file, bytes] :
         {std::pair{"huge_empty.tga", header}, std::pair{"huge_one_packet.tga", one_packet}}) {
        SCOPED_TRACE(file);
        root.Write_File(file, bytes);
        // Read before each load, so an unchanged count afterwards shows that no big allocation was
        // made on the way to the error.
        const uint32_t big_calls = Global_Page_Allocator().Stats().big_calls;
        EXPECT_EQ(Load_Error(file),
                  std::string("File ") + file + " have not supported TARGA format!\n");
        EXPECT_EQ(Global_Page_Allocator().Stats().big_calls, big_calls);
    }

    // 256 x 3 of one colour: six full repeat packets, 4 bytes each at 24 bits, 5 at 32.
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        std::vector<uint8_t> fewest =
            writers::Tga_Bytes(256, 3, std::vector<uint32_t>(768, 0xFF405060), bits, true);
        // 768 pixels / 128 = 6 packets, so the files are 18 + 24 = 42 and 18 + 30 = 48 bytes. This
        // makes sure that the writer really produced the smallest file.
        ASSERT_EQ(fewest.size(), 18 + 6 * size_t(1 + bits / 8));
        root.Write_File("fewest.tga", fewest);
        Image image;
        ASSERT_NO_THROW(Load_Image(image, "fewest.tga"));
        EXPECT_EQ(image.width, 256);
        EXPECT_EQ(image.pixels[767], 0xFF405060u);
        // A single byte below the minimum must already be refused.
        fewest.pop_back();
        root.Write_File("fewest.tga", fewest);
        // Load_Error uses an image of its own, so the pixels loaded above stay valid until Free.
        EXPECT_EQ(Load_Error("fewest.tga"), "File fewest.tga have not supported TARGA format!\n");
        image.Free();
    }
}
