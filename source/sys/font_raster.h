// Font_Raster: the glyphs of one font face at one pixel size, rasterised into 8-bit coverage
// bitmaps (0 empty .. 255 fully covered). The debug text and the tools that make the game's font
// textures use it. Texts handed to Draw_Text are Windows-1251 bytes (the game's debug texts
// hold Cyrillic in that code page).
//
// Faces are named "Liberation Mono", "Liberation Sans" or "Liberation Serif", optionally
// followed by " Bold", " Italic" or " Bold Italic" (any letter case), and looked up in the
// system's Liberation font folders; a name holding a '/' is taken as a font file path.
//
// One object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// A coverage bitmap, rows top first, width x height bytes.
struct Coverage_Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Coverage_Bitmap() = default;
    Coverage_Bitmap(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}
    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// One rendered glyph: its coverage and where it stands relative to the pen on the baseline
// (left: pixels right of the pen to the bitmap's first column; top: pixels above the baseline
// to its first row), and the pen advance in pixels.
struct Glyph_Bitmap {
    Coverage_Bitmap coverage;
    int left = 0;
    int top = 0;
    int advance = 0;
};

class Font_Raster {
  public:
    Font_Raster();
    ~Font_Raster();
    Font_Raster(const Font_Raster&) = delete;
    Font_Raster& operator=(const Font_Raster&) = delete;

    // Opens a face (see above) with an em height of pixel_height pixels (1..1000). Closes the
    // face opened before. False, with Error() telling why, when the face cannot be found or
    // read.
    bool Open(const char* face, int pixel_height);
    bool Is_Open() const { return face_handle != nullptr; }
    const std::string& Error() const { return error; }
    // The file the open face was read from.
    const std::string& File() const { return file; }

    // Face metrics at the open size, in whole pixels (descender is below the baseline, >= 0).
    int Ascender() const;
    int Descender() const;
    int Line_Height() const;

    // Renders one Unicode character. False when no face is open or the face has no glyph for it
    // (the glyph is then left empty).
    bool Render_Glyph(uint32_t code_point, Glyph_Bitmap& glyph);
    // Draws Windows-1251 text with the pen starting at (x, baseline) into target, keeping the
    // larger coverage where glyphs meet; parts outside the target are clipped. Returns the pen's
    // x after the text.
    int Draw_Text(Coverage_Bitmap& target, int x, int baseline, const char* text);

  private:
    void Close();

    void* library_handle = nullptr; // FT_Library
    void* face_handle = nullptr;    // FT_Face
    std::string error;
    std::string file;
};

// The file of a named face, or "" when it is not installed.
std::string Find_Font_File(const char* face);

// The Unicode character of a Windows-1251 byte (0 for the one unassigned byte, 0x98).
uint32_t Windows1251_To_Unicode(uint8_t byte);

} // namespace sys
