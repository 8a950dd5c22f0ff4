// The console font texture: glyphs rasterised into the cells of console/console_font.h.
#include "writers/font_writer.h"

#include "console/console_font.h"
#include "sys/font_raster.h"
#include "writers/texture_writer.h"

#include <cstdio>

namespace writers {

namespace {

constexpr int FONT_PIXEL_HEIGHT = 14; // em height: capitals of 9-10 texels
constexpr int BASELINE = 11;          // texel row of the baseline inside the glyph box

// A white texel of the coverage's alpha: solid from half coverage on (see font_writer.h), the
// edges below it kept soft.
uint16_t Texel(uint8_t coverage) {
    const int alpha = coverage >= 128 ? 15 : coverage >> 3;
    return uint16_t(alpha << 12 | 0x0FFF);
}

// ARGB4444 texel.
constexpr uint16_t Argb4444(int a, int r, int g, int b) {
    return uint16_t(a << 12 | r << 8 | g << 4 | b);
}

struct Atlas {
    std::vector<uint8_t> alpha = std::vector<uint8_t>(CONSOLE_FONT_WIDTH * CONSOLE_FONT_HEIGHT, 0);

    // Sets a texel of the glyph box of a cell; positions outside the box are dropped.
    void Put(int cell, int x, int y, uint8_t a) {
        if (x < 0 || y < 0 || x >= CONSOLE_FONT_GLYPH_WIDTH || y >= CONSOLE_FONT_GLYPH_HEIGHT)
            return;
        int cx = (cell % CONSOLE_FONT_CELLS_PER_ROW) * CONSOLE_FONT_CELL_WIDTH + x;
        int cy = (cell / CONSOLE_FONT_CELLS_PER_ROW) * CONSOLE_FONT_CELL_HEIGHT + y;
        uint8_t& t = alpha[size_t(cy) * CONSOLE_FONT_WIDTH + size_t(cx)];
        if (a > t)
            t = a;
    }
};

bool Draw_Glyph(sys::Font_Raster& font, Atlas& atlas, int cell, uint32_t code) {
    sys::Glyph_Bitmap g;
    if (!font.Render_Glyph(code, g))
        return false;
    int x0 = (CONSOLE_FONT_GLYPH_WIDTH - g.advance) / 2 + g.left;
    int y0 = BASELINE - g.top;
    // Each stroke one texel wider to the right: the glyph quads draw a cell narrower than its
    // texels (about 0.7 pixels a texel in an 800-pixel window), and a stem must stay wider than
    // a pixel to keep its full colour.
    for (int y = 0; y < g.coverage.height; ++y)
        for (int x = 0; x < g.coverage.width; ++x)
            for (int widen = 0; widen < 2; ++widen)
                atlas.Put(cell, x0 + x + widen, y0 + y, g.coverage.At(x, y));
    return true;
}

} // namespace

bool Console_Font_Bytes(const char* face, std::vector<uint8_t>& bytes, std::string& error,
                        std::string* font_file) {
    sys::Font_Raster font;
    if (!font.Open(face, FONT_PIXEL_HEIGHT)) {
        error = font.Error();
        return false;
    }
    if (font_file)
        *font_file = font.File();
    Atlas atlas;
    for (int cell = 0; cell < CONSOLE_FONT_GLYPH_COUNT; ++cell) {
        uint8_t c = uint8_t(CONSOLE_GLYPH_ORDER[cell]);
        if (Console_Glyph_Cell(c) != cell)
            continue; // a repeated character (the blanks) keeps its first cell
        if (c == CONSOLE_CURSOR_INSERT) {
            for (int y = CONSOLE_FONT_GLYPH_HEIGHT - 2; y < CONSOLE_FONT_GLYPH_HEIGHT; ++y)
                for (int x = 0; x < CONSOLE_FONT_GLYPH_WIDTH; ++x)
                    atlas.Put(cell, x, y, 255);
        } else if (c == CONSOLE_CURSOR_OVERWRITE) {
            for (int y = 0; y < CONSOLE_FONT_GLYPH_HEIGHT; ++y)
                for (int x = 0; x < CONSOLE_FONT_GLYPH_WIDTH; ++x)
                    atlas.Put(cell, x, y, 255);
        } else if (c != ' ' && !Draw_Glyph(font, atlas, cell, c)) {
            error = std::string(face) + " has no glyph for '" + char(c) + "'";
            return false;
        }
    }
    for (int y = 2; y < CONSOLE_FONT_GLYPH_HEIGHT - 1; ++y)
        for (int x = 1; x < CONSOLE_FONT_GLYPH_WIDTH - 1; ++x)
            if (y == 2 || y == CONSOLE_FONT_GLYPH_HEIGHT - 2 || x == 1 ||
                x == CONSOLE_FONT_GLYPH_WIDTH - 2)
                atlas.Put(CONSOLE_UNKNOWN_CELL, x, y, 255);

    Mt_Texture texture;
    texture.pixel_format = 2; // ARGB4444
    texture.width = CONSOLE_FONT_WIDTH;
    texture.height = CONSOLE_FONT_HEIGHT;
    texture.levels.emplace_back();
    for (uint8_t a : atlas.alpha)
        texture.levels[0].push_back(Texel(a));
    bytes = Mt_File_Bytes(texture);
    return true;
}

namespace {

bool Write_File(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

} // namespace

bool Write_Console_Font(const std::string& path, const char* face, std::string& error,
                        std::string* font_file) {
    std::vector<uint8_t> bytes;
    return Console_Font_Bytes(face, bytes, error, font_file) && Write_File(path, bytes, error);
}

Mt_Texture Console_Panel_Texture() {
    return Make_Mt_Texture(64, 64, 1, 2, [](int, int x, int y) -> uint16_t {
        // Column 0 stays black: filtering wraps the seam's texels onto it.
        const bool rim = x == 1 || x == 2 || y < 2 || y > 61;
        return rim ? Argb4444(15, 2, 9, 3) : Argb4444(15, 0, 0, 0);
    });
}

Mt_Texture Console_Holder_Texture() {
    return Make_Mt_Texture(32, 32, 1, 2, [](int, int x, int) -> uint16_t {
        if (x < 12 || x > 19)
            return Argb4444(0, 0, 0, 0);
        const int grey = 6 + (x - 12);
        return Argb4444(15, grey, grey, grey);
    });
}

bool Write_Console_Textures(const std::string& folder, const char* face, std::string& error) {
    return Write_Console_Font(folder + "/ConsoleFont.mt", face, error) &&
           Write_File(folder + "/console1.mt", Mt_File_Bytes(Console_Panel_Texture()), error) &&
           Write_File(folder + "/ConsoleHolder1.mt", Mt_File_Bytes(Console_Holder_Texture()),
                      error);
}

} // namespace writers
