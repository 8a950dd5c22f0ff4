// Glyph rasterising over the installed Liberation faces.
#include "sys/font_raster.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>

namespace {

// Counts the pixels with any coverage at all, so a faint antialiased edge pixel weighs as much as
// a solid one.
int Covered(const sys::Coverage_Bitmap& b) {
    int n = 0;
    for (uint8_t v : b.pixels)
        n += v > 0;
    return n;
}

TEST(FontRaster, RendersGlyphsOfANamedFace) {
    sys::Font_Raster font;
    ASSERT_TRUE(font.Open("Liberation Mono", 14)) << font.Error();
    EXPECT_NE(font.File().find("LiberationMono-Regular"), std::string::npos);
    EXPECT_GT(font.Ascender(), 8);
    EXPECT_GT(font.Descender(), 0);
    EXPECT_GE(font.Line_Height(), font.Ascender());

    // The narrow i, the wide W and the space must all report one advance, which a proportional
    // face would not give.
    sys::Glyph_Bitmap a, i, w, blank;
    ASSERT_TRUE(font.Render_Glyph('A', a));
    EXPECT_GT(a.coverage.width, 4);
    EXPECT_GT(a.coverage.height, 6);
    EXPECT_LE(a.top, font.Ascender());
    EXPECT_GT(Covered(a.coverage), 10);
    ASSERT_TRUE(font.Render_Glyph('i', i));
    ASSERT_TRUE(font.Render_Glyph('W', w));
    EXPECT_EQ(i.advance, w.advance); // a fixed-pitch face
    // A space renders successfully although it has no ink: the result is an empty coverage with a
    // normal advance, not a failure.
    ASSERT_TRUE(font.Render_Glyph(' ', blank));
    EXPECT_EQ(Covered(blank.coverage), 0);
    EXPECT_EQ(blank.advance, w.advance);
    // Cyrillic is there; a private-use character is not.
    sys::Glyph_Bitmap zhe, none;
    EXPECT_TRUE(font.Render_Glyph(0x0416, zhe));
    EXPECT_FALSE(font.Render_Glyph(0xE000, none));
    EXPECT_EQ(none.coverage.width, 0);
}

TEST(FontRaster, BadFacesAndSizesFailCleanly) {
    sys::Font_Raster font;
    EXPECT_FALSE(font.Open("No Such Face", 14));
    EXPECT_NE(font.Error().find("No Such Face"), std::string::npos);
    EXPECT_FALSE(font.Open("/nonexistent/font.ttf", 14));
    EXPECT_FALSE(font.Open("Liberation Mono", 0));
    EXPECT_FALSE(font.Open(nullptr, 14));
    // None of the four failed calls may leave a face open, and the rendering and drawing below run
    // in that closed state.
    EXPECT_FALSE(font.Is_Open());
    sys::Glyph_Bitmap g;
    EXPECT_FALSE(font.Render_Glyph('A', g));
    sys::Coverage_Bitmap target(8, 8);
    // Draw_Text returns the pen position after the text, so without a face it gives back the
    // starting x, 3.
    EXPECT_EQ(font.Draw_Text(target, 3, 6, "abc"), 3);
    // Another style of the family, and a file path.
    EXPECT_TRUE(font.Open("liberation sans bold", 20)) << font.Error();
    // The file found by name is fed back as a path. The local string keeps the characters alive
    // while Open runs on the same object.
    std::string path = font.File();
    EXPECT_TRUE(font.Open(path.c_str(), 20));
}

TEST(FontRaster, DrawTextClipsAndAdvances) {
    sys::Font_Raster font;
    ASSERT_TRUE(font.Open("Liberation Mono", 12));
    sys::Glyph_Bitmap h;
    ASSERT_TRUE(font.Render_Glyph('H', h));
    sys::Coverage_Bitmap target(64, 16);
    int end = font.Draw_Text(target, 2, 12, "Hi\xC6"); // the last byte is Cyrillic Zhe
    // Three bytes give three advances from the start at x = 2, so 0xC6 is taken as one character
    // of the code page and not as part of a UTF-8 sequence.
    EXPECT_EQ(end, 2 + 3 * h.advance);
    EXPECT_GT(Covered(target), 20);
    // Outside on every side: clipped, no write out of the bitmap.
    sys::Coverage_Bitmap small(4, 4);
    // The first call starts left of the 4 by 4 bitmap, the next has its baseline far below it and
    // the last far above.
    font.Draw_Text(small, -5, 2, "HHHH");
    font.Draw_Text(small, 2, 40, "H");
    font.Draw_Text(small, 0, -20, "H");
    EXPECT_EQ(small.pixels.size(), 16u);
}

TEST(FontRaster, CodePage1251MatchesTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-32LE", "CP1251");
    if (cd == iconv_t(-1))
        GTEST_SKIP() << "no CP1251 converter";
    for (int b = 0; b < 256; ++b) {
        char in = char(b);
        uint8_t out[4] = {};
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = 4;
        // iconv moves the pointers and counts down the lengths it is given, so all four are set up
        // anew for each byte. A byte it cannot convert returns -1 and is expected as 0; 0xC6 gives
        // the bytes 16 04 00 00, read as 0x0416.
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        uint32_t expected =
            r == size_t(-1) ? 0 : out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24;
        EXPECT_EQ(sys::Windows1251_To_Unicode(uint8_t(b)), expected) << b;
    }
    iconv_close(cd);
}

} // namespace
