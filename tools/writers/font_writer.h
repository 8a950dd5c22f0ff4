// Writer of the console's textures: the font texture "ConsoleFont.mt" (cell layout:
// console/console_font.h), rasterised from a font face with sys/font_raster.h, and the panel
// "console1.mt" and holder "ConsoleHolder1.mt" the text stands on. Shared by the make_font tool,
// the demo folder and the tests.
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

} // namespace writers
