// The console font texture: glyphs rasterised into the cells of console/console_font.h.
#include "writers/font_writer.h"

#include "console/console_font.h"
#include "sys/font_raster.h"
#include "writers/texture_writer.h"

#include <algorithm>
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

std::string Menu_Font_Characters() {
    // From '!': the language file's line reader drops a line's leading blanks, and a space is
    // drawn as a gap of the glyph box's width without a cell.
    std::string characters;
    for (int c = 33; c < 127; ++c)
        characters.push_back(char(c));
    return characters;
}

bool Menu_Font_Bytes(const Menu_Font_Spec& spec, std::vector<uint8_t>& bytes,
                     std::vector<Menu_Glyph_Ink>& ink, std::string& error,
                     std::vector<uint16_t>* texels) {
    sys::Font_Raster font;
    if (!font.Open(spec.face, spec.pixel_height)) {
        error = font.Error();
        return false;
    }
    const int size = MENU_FONT_SIZE;
    std::vector<uint8_t> alpha(size_t(size) * size, 0);
    ink.assign(256, Menu_Glyph_Ink{});
    for (size_t i = 0; i < spec.characters.size(); ++i) {
        const uint8_t c = uint8_t(spec.characters[i]);
        const int x0 = int(i % size_t(spec.cells_per_row)) * spec.step_x;
        const int y0 = int(i / size_t(spec.cells_per_row)) * spec.step_y;
        sys::Glyph_Bitmap g;
        if (c != ' ' && font.Render_Glyph(sys::Windows1251_To_Unicode(c), g)) {
            const int left = x0 + (spec.box_width - g.advance) / 2 + g.left;
            const int top = y0 + spec.baseline - g.top;
            for (int y = 0; y < g.coverage.height; ++y)
                for (int x = 0; x < g.coverage.width; ++x) {
                    const int px = left + x, py = top + y;
                    // Cut to the glyph's box.
                    if (px < x0 || px >= x0 + spec.box_width || py < y0 ||
                        py >= y0 + spec.box_height || px >= size || py >= size)
                        continue;
                    uint8_t& t = alpha[size_t(py) * size + size_t(px)];
                    t = std::max(t, g.coverage.At(x, y));
                }
        }
        // The ink as the menus measure it: a column is inked when a texel of the box has a
        // non-zero alpha nibble.
        Menu_Glyph_Ink g_ink;
        g_ink.y = y0;
        int first = -1, last = -1;
        for (int x = x0; x < x0 + spec.box_width && x < size; ++x)
            for (int y = y0; y < y0 + spec.box_height && y < size; ++y)
                if ((alpha[size_t(y) * size + size_t(x)] >> 4) != 0) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        g_ink.x = first >= 0 ? first : x0 + spec.box_width;
        g_ink.width = first >= 0 ? last - first + 1 : 0;
        ink[c] = g_ink;
    }
    Mt_Texture texture;
    texture.pixel_format = 2; // ARGB4444
    texture.width = size;
    texture.height = size;
    texture.levels.emplace_back();
    // The menus' texels keep the coverage's top nibble as alpha, as their ink measuring reads
    // it (the console's bold texel is another rule).
    for (uint8_t a : alpha)
        texture.levels[0].push_back(uint16_t(((a >> 4) << 12) | 0x0FFF));
    if (texels)
        *texels = texture.levels[0];
    bytes = Mt_File_Bytes(texture);
    return true;
}

} // namespace writers
