// The menu layer's bitmap fonts and the font list read from the language file.
//
// A font's characters sit in a grid of cells on one texture. The FONTS section of the language
// file ("data\default.lng", a SignatureFile, ui/signature_file.h) gives, read with the line and
// number readers (comment lines may stand between the entries):
//   1. the key map line: the characters typed by the keys without Shift; its first 47
//      characters count, in key order: digits 0-9 (positions 0-9), letters A-Z (10-35), an
//      unused position 36, then the keys minus, equals, backslash, left bracket, right bracket,
//      semicolon, apostrophe, comma, full stop and slash (37-46), named by their characters on a
//      US keyboard;
//   2. the shifted key map line, in the same layout;
//   3. font entries, each: the texture file name (a line); the character line (the characters
//      the texture holds, in cell order); six integers: glyph box width, glyph box height,
//      cell step x, cell step y, cells per row, fallback font number;
//   4. the line "FONTS_END" (exact) in place of a texture name.
//
// Measuring: character i of the character line has its cell origin at
// ((i mod cells per row) x step x, (i div cells per row) x step y); a texel is ink when its
// 16-bit value is 4096 or more (the alpha nibble of ARGB4444 is not 0); the glyph's x is the
// first inked column of the box, its width runs to the last inked column (0 and x just past the
// box when none is inked), its y is the cell's top and its height the box height. A character
// that stands twice takes the measure of its last cell. The search is cut to the texture; a
// cell whose origin lies outside the texture leaves its character missing (x = y = -1).
//
// Texture coordinates: UI items multiply glyph texel coordinates by the font's scale to get the
// coordinates of a 256-texel square (the 2D drawing's unit): scale = 256 / the texture's larger
// side (1 for 256 texels, 2 for 128, 0.5 for 512), so every texture size maps onto the same
// unit square.
//
// Failures (a missing file, section, key map line or "FONTS_END", a font entry whose box, step
// or cell count is not within 1..UI_FONT_MAX_CELL, more than UI_FONT_MAX_FONTS fonts, fewer than
// the two fonts the menus use) throw an Engine_Error that names the file and the fault: the game
// does not start without its fonts.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SignatureFile;
class TextureManager;
class Texture_class;

inline constexpr char UI_LANGUAGE_FILE[] = "data\\default.lng";
inline constexpr char UI_FONTS_SECTION[] = "FONTS";
inline constexpr char UI_FONTS_END[] = "FONTS_END";
constexpr int UI_KEY_MAP_KEYS = 47;
constexpr int UI_FONT_MAX_FONTS = 64;
constexpr int UI_FONT_MAX_CELL = 1024;
constexpr int UI_FONT_MIN_FONTS = 2;

struct UI_Glyph {
    float x = -1, y = -1, width = 0; // texels; x or y below 0: the font has no such glyph
};

// The glyph table of a font texture (see the top of this file): pixels 16-bit, rows of width
// texels. Characters that are not in the character line keep the missing entry.
void Measure_Font_Glyphs(const uint16_t* pixels, int width, int height, const char* characters,
                         int box_width, int box_height, int step_x, int step_y, int cells_per_row,
                         UI_Glyph glyphs[256]);

class CUIFont {
  public:
    // The font's texture from the manager (null: no texture, every character missing); its
    // pixels are read through a lock of its top level and measured.
    CUIFont(TextureManager* manager, const char* texture_name, const char* characters,
            int box_width, int box_height, int step_x, int step_y, int cells_per_row, int fallback);
    // A font over pixels given by the caller (tests, tools); no texture.
    CUIFont(const uint16_t* pixels, int width, int height, const char* characters, int box_width,
            int box_height, int step_x, int step_y, int cells_per_row, int fallback);
    ~CUIFont();
    CUIFont(const CUIFont&) = delete;
    CUIFont& operator=(const CUIFont&) = delete;

    // Gives the texture back to the manager it came from (once).
    void ReleaseTexture();
    bool HasGlyph(uint8_t c) const { return glyphs[c].x >= 0 && glyphs[c].y >= 0; }

    Texture_class* texture = nullptr;
    TextureManager* manager = nullptr;
    int texture_width = 0, texture_height = 0;
    int cells_per_row = 1, step_x = 0, step_y = 0;
    float scale = 1.0f;
    float box_width = 0, box_height = 0;
    UI_Glyph glyphs[256];
    int fallback = -1;
};

class CUIFontList {
  public:
    CUIFontList();

    // Reads the FONTS section from the file's current position (just after its header); fonts
    // are made by `make` (the texture manager's fonts in the game). Throws an Engine_Error.
    using Font_Maker = std::unique_ptr<CUIFont> (*)(void* context, const char* texture,
                                                    const char* characters, const int values[6]);
    void Read(SignatureFile& file, Font_Maker make, void* context);

    int Count() const { return int(fonts.size()); }
    CUIFont* Font(int index) const {
        return index >= 0 && index < Count() ? fonts[size_t(index)].get() : nullptr;
    }
    // The first font of the fallback chain from `font` that has the character; -1 when the
    // number lies outside the list, the chain ends or comes back to a font it passed.
    int FindFontForChar(uint8_t c, int font) const;
    // The character a virtual key types: digits and letters by their positions, the space bar a
    // space, the ten punctuation keys positions 37 to 46; any other code unchanged (its low 8
    // bits). The shifted map when shift is set.
    char KeyToChar(uint32_t virtual_key, bool shift) const;
    void Release_Textures();

    std::vector<std::unique_ptr<CUIFont>> fonts;
    int current = 0;
    char key_map[UI_KEY_MAP_KEYS + 1] = {};
    char shifted_key_map[UI_KEY_MAP_KEYS + 1] = {};
};

// The one font list (null before LoadFontList and after Free_Font_List).
CUIFontList* UI_Fonts();
// The font list's current font, or null.
CUIFont* UI_Current_Font();
// Reads the language file's FONTS section into a new font list with the fonts' textures from
// the manager (null: fonts without textures) and makes it the one font list; current font 0.
// Throws an Engine_Error naming the fault (the list is then not replaced).
void LoadFontList(TextureManager* manager);
// Installs a list made elsewhere (tests); the one before is freed.
void Set_Font_List(std::unique_ptr<CUIFontList> list);
// Releases every font's texture and frees the list.
void Free_Font_List();
// The font list of a language file's bytes with fonts that have no texture (tests, fuzzing);
// throws as LoadFontList.
std::unique_ptr<CUIFontList> Font_List_From_Bytes(const std::string& bytes);
