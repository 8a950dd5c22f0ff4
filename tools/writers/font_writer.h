// Writer of the game's font textures, rasterised from a font face with sys/font_raster.h and
// shared by the make_font tool, the demo folder and the tests:
//   - the console font texture "ConsoleFont.mt" (cell layout: console/console_font.h), and the
//     panel "console1.mt" and holder "ConsoleHolder1.mt" the text stands on;
//   - the menus' bitmap fonts (ui/ui_font.h): the characters of a character line in a grid of
//     cells, one glyph each, with the ink rectangle of every character that the menus' glyph
//     measuring must find again.
//
// The texture: 256 x 128 ARGB4444, one level. Texels are white; alpha carries the glyph's
// coverage, so the console's vertex colour tints the text. Cell 98 holds the box drawn for
// characters the font has no cell for; the insert cursor is a bar along the bottom of its
// glyph box, the overwrite cursor fills the box. Strokes are drawn solid where the face covers
// a texel at least half: the console's glyph quads are smaller than the cells, and a thin stroke
// of partly covered texels would fade into the panel. The result is the same for the same
// FreeType and font file.
#pragma once

#include "writers/texture_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

// Bold: the console draws a glyph about 8 pixels wide in an 800-pixel window, where the
// regular face's strokes are thinner than a pixel.
constexpr const char* CONSOLE_FONT_FACE = "Liberation Mono Bold";

// The file's bytes from a face ("Liberation Mono", or a font file path). False, with error
// set, when the face cannot be opened or lacks a glyph. font_file (optional) receives the file
// the face was read from.
bool Console_Font_Bytes(const char* face, std::vector<uint8_t>& bytes, std::string& error,
                        std::string* font_file = nullptr);

// The same, written to a host path.
bool Write_Console_Font(const std::string& path, const char* face, std::string& error,
                        std::string* font_file = nullptr);

// The panel "console1.mt": 64 x 64 ARGB4444, opaque black with a green rim along its left, top
// and bottom edges. The console draws it twice, mirrored, so its right edge is the seam in the
// middle of the panel, under the text's middle columns: no rim there, and none in the first
// column either, which filtering blends into the seam.
Mt_Texture Console_Panel_Texture();
// The holder "ConsoleHolder1.mt": 32 x 32 ARGB4444, a grey bar down the middle, transparent
// beside it.
Mt_Texture Console_Holder_Texture();

// The three textures into a host folder, with the font of `face`. False, with error set, when
// one cannot be made or written.
bool Write_Console_Textures(const std::string& folder, const char* face, std::string& error);

// A menu font: its texture's size (256 x 256, ARGB4444, white texels with the coverage in the
// alpha nibble), the face and its pixel height, the cell grid (as the FONTS section lists it)
// and the characters in cell order. The baseline lies `baseline` texels below a cell's top; a
// glyph is centred in its box and cut to it.
struct Menu_Font_Spec {
    const char* face = "Liberation Sans";
    int pixel_height = 13;
    int box_width = 12, box_height = 16;
    int step_x = 16, step_y = 16;
    int cells_per_row = 16;
    int baseline = 12;
    std::string characters;
};
constexpr int MENU_FONT_SIZE = 256;

// The ink rectangle of one character: its inked columns from x (width 0 and x just past the box
// when the cell holds no ink) and the cell's top.
struct Menu_Glyph_Ink {
    int x = -1, y = -1, width = 0;
};

// The texture's bytes and each character's ink (indexed by the character's byte value; -1 for
// characters not in the line). False, with error set, when the face cannot be opened.
bool Menu_Font_Bytes(const Menu_Font_Spec& spec, std::vector<uint8_t>& bytes,
                     std::vector<Menu_Glyph_Ink>& ink, std::string& error,
                     std::vector<uint16_t>* texels = nullptr);

// The printable ASCII characters from "!" to "~", the menus' character line.
std::string Menu_Font_Characters();

} // namespace writers
