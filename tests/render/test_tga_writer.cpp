// WriteTgaFile: the exact bytes of a small screenshot, and a round trip through Load_Image.
#include "render/image_file.h"
#include "render/tga_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each test builds its own temporary data root before calling WriteTgaFile, because the relative
// paths are resolved there and the results read back through it. Pixels go in top row first and
// come out behind an 18-byte header.
TEST(WriteTgaFile, TwoByTwoIsHeaderThenBottomRowThenTopRow) {
    test::Temp_Data_Root root;
    // Makes the Screens folder exist; the writer fails when the folder is missing.
    root.Write_File("Screens/.keep", std::string());
    const uint32_t pixels[4] = {0xAA112233, 0xBB445566, 0xCC778899, 0xDDAABBCC};
    ASSERT_TRUE(WriteTgaFile("Screens\\screen1.tga", pixels, 2, 2));
    // The explicit length 18 keeps the zero bytes, which would otherwise end the string at once.
    // Pixel 0xCC778899 becomes 99 88 77.
    const std::string expected = std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\0", 18) +
                                 "\x99\x88\x77\xCC\xBB\xAA" + // bottom row, alpha dropped
                                 "\x33\x22\x11\x66\x55\x44";  // top row
    EXPECT_EQ(root.Read_File("Screens/screen1.tga"), expected);
}

TEST(WriteTgaFile, RoundTripKeepsEveryPixel) {
    test::Temp_Data_Root root;
    const int w = 37, h = 5;
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(i * 2654435761u);
    ASSERT_TRUE(WriteTgaFile("shot.tga", pixels.data(), w, h));
    // Rows are unpadded: 37 x 5 gives 18 + 555 = 573 bytes.
    EXPECT_EQ(root.Read_File("shot.tga").size(), 18u + 3u * w * h);
    Image image;
    Load_Image(image, "shot.tga");
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    // Alpha isn't stored, so 0x9E3779B1 at index 1 loads as 0xFF3779B1.
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(image.pixels[i], pixels[i] | 0xFF000000u) << i;
    image.Free();
}

TEST(WriteTgaFile, FailuresReturnFalse) {
    test::Temp_Data_Root root;
    const uint32_t pixel = 0x123456;
    EXPECT_FALSE(WriteTgaFile("nodir\\x.tga", &pixel, 1, 1)) << "cannot be created";
    EXPECT_FALSE(WriteTgaFile("..\\x.tga", &pixel, 1, 1)) << "outside the data folder";
    // 70000 exceeds 16 bits, and no file may be left behind.
    EXPECT_FALSE(WriteTgaFile("big.tga", &pixel, 70000, 1)) << "width does not fit the header";
    EXPECT_FALSE(root.Exists("big.tga"));
    EXPECT_FALSE(WriteTgaFile("null.tga", nullptr, 640, 480));
    EXPECT_EQ(root.Read_File("null.tga").size(), 18u) << "the header alone";
    EXPECT_TRUE(WriteTgaFile("empty.tga", &pixel, 0, 0));
    EXPECT_EQ(root.Read_File("empty.tga").size(), 18u);
}
