// Writer of the console font texture "ConsoleFont.mt" (cell layout: console/console_font.h),
// rasterised from a font face with sys/font_raster.h. Shared by the make_font tool, the demo
// folder and the tests.
//
// The texture: 256 x 128 ARGB4444, one level. Texels are white; alpha carries the glyph's
// coverage, so the console's vertex colour tints the text. Cell 98 holds the box drawn for
// characters the font has no cell for; the insert cursor is a bar along the bottom of its
// glyph box, the overwrite cursor fills the box. The result is the same for the same FreeType
// and font file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

constexpr const char* CONSOLE_FONT_FACE = "Liberation Mono";

// The file's bytes from a face ("Liberation Mono", or a font file path). False, with error
// set, when the face cannot be opened or lacks a glyph. font_file (optional) receives the file
// the face was read from.
bool Console_Font_Bytes(const char* face, std::vector<uint8_t>& bytes, std::string& error,
                        std::string* font_file = nullptr);

// The same, written to a host path.
bool Write_Console_Font(const std::string& path, const char* face, std::string& error,
                        std::string* font_file = nullptr);

} // namespace writers
