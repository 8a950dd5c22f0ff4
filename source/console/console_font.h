// The console font texture "ConsoleFont.mt": its cell layout and character order. Shared by
// the console's drawing and by the tool that makes the texture (tools/make_font.cpp), so this
// header needs nothing but the standard library.
//
// Layout: a 256 x 128 texture of ARGB4444 texels, one mip level. Cells are 13 x 16 texels
// (13/256 by 1/8 of the texture), 19 to a row, cell n at column n % 19, row n / 19; a glyph
// covers the 11 x 15 texels (11/256 by 15/128) at its cell's top-left corner. The character of
// cell n is CONSOLE_GLYPH_ORDER[n] (the first position counts when a character repeats); any
// other character is drawn with cell CONSOLE_UNKNOWN_CELL. Byte 0xFA is the cursor glyph in
// insert mode, byte 0xFC in overwrite mode.
#pragma once

#include <cstdint>

constexpr int CONSOLE_FONT_WIDTH = 256;
constexpr int CONSOLE_FONT_HEIGHT = 128;
constexpr int CONSOLE_FONT_CELL_WIDTH = 13;
constexpr int CONSOLE_FONT_CELL_HEIGHT = 16;
constexpr int CONSOLE_FONT_GLYPH_WIDTH = 11;
constexpr int CONSOLE_FONT_GLYPH_HEIGHT = 15;
constexpr int CONSOLE_FONT_CELLS_PER_ROW = 19;
constexpr int CONSOLE_FONT_GLYPH_COUNT = 95;
constexpr int CONSOLE_UNKNOWN_CELL = 98; // row 5, column 3
constexpr uint8_t CONSOLE_CURSOR_INSERT = 0xFA;
constexpr uint8_t CONSOLE_CURSOR_OVERWRITE = 0xFC;

// The 95 characters, five rows of 19.
inline constexpr char CONSOLE_GLYPH_ORDER[CONSOLE_FONT_GLYPH_COUNT + 1] = "AaBbCcDdEeFfGgHhIi\xFA"
                                                                          "JjKkLlMmNnOoPpQqRr\xFC"
                                                                          "SsTtUuVvWwXxYyZz   "
                                                                          "1234567890.,<>?!:;\""
                                                                          "'-_+=|\\/()%~*&@#$^ ";

// The cell of a character.
constexpr int Console_Glyph_Cell(uint8_t c) {
    for (int i = 0; i < CONSOLE_FONT_GLYPH_COUNT; ++i)
        if (uint8_t(CONSOLE_GLYPH_ORDER[i]) == c)
            return i;
    return CONSOLE_UNKNOWN_CELL;
}

static_assert(sizeof(CONSOLE_GLYPH_ORDER) == CONSOLE_FONT_GLYPH_COUNT + 1);
static_assert(Console_Glyph_Cell('A') == 0 && Console_Glyph_Cell(0xFA) == 18);
static_assert(Console_Glyph_Cell(' ') == 54 && Console_Glyph_Cell(0x01) == CONSOLE_UNKNOWN_CELL);
