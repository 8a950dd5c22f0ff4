// make_font [OUTPUT [FONT]]: writes the console font texture (default "ConsoleFont.mt") from a
// font face (default "Liberation Mono"; a name or a font file path).
//
// The texture: 256 x 128 ARGB4444, one level, in the cell layout of console/console_font.h.
// Texels are white; alpha carries the glyph's coverage, so the console's vertex colour tints
// the text. Cell 98 holds the box drawn for characters the font has no cell for; the insert
// cursor is a bar along the bottom of its glyph box, the overwrite cursor fills the box.
#include "console/console_font.h"
#include "sys/font_raster.h"
#include "writers/texture_writer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int FONT_PIXEL_HEIGHT = 14; // em height: capitals of 9-10 texels
constexpr int BASELINE = 11;          // texel row of the baseline inside the glyph box

uint16_t Texel(uint8_t coverage) {
    return uint16_t(((coverage >> 4) << 12) | 0x0FFF);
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
    for (int y = 0; y < g.coverage.height; ++y)
        for (int x = 0; x < g.coverage.width; ++x)
            atlas.Put(cell, x0 + x, y0 + y, g.coverage.At(x, y));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string output = argc > 1 ? argv[1] : "ConsoleFont.mt";
    const char* face = argc > 2 ? argv[2] : "Liberation Mono";
    sys::Font_Raster font;
    if (!font.Open(face, FONT_PIXEL_HEIGHT)) {
        std::fprintf(stderr, "make_font: %s\n", font.Error().c_str());
        return 1;
    }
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
            std::fprintf(stderr, "make_font: %s has no glyph for '%c'\n", face, char(c));
            return 1;
        }
    }
    for (int y = 2; y < CONSOLE_FONT_GLYPH_HEIGHT - 1; ++y)
        for (int x = 1; x < CONSOLE_FONT_GLYPH_WIDTH - 1; ++x)
            if (y == 2 || y == CONSOLE_FONT_GLYPH_HEIGHT - 2 || x == 1 ||
                x == CONSOLE_FONT_GLYPH_WIDTH - 2)
                atlas.Put(CONSOLE_UNKNOWN_CELL, x, y, 255);

    writers::Mt_Texture texture;
    texture.pixel_format = 2; // ARGB4444
    texture.width = CONSOLE_FONT_WIDTH;
    texture.height = CONSOLE_FONT_HEIGHT;
    texture.levels.emplace_back();
    for (uint8_t a : atlas.alpha)
        texture.levels[0].push_back(Texel(a));
    std::vector<uint8_t> bytes = writers::Mt_File_Bytes(texture);
    FILE* f = std::fopen(output.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "make_font: cannot write %s\n", output.c_str());
        if (f)
            std::fclose(f);
        return 1;
    }
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "make_font: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("make_font: %s from %s\n", output.c_str(), font.File().c_str());
    return 0;
}
