// The menu layer's bitmap fonts and the font list (see ui_font.h).
#include "ui/ui_font.h"

#include "core/error.h"
#include "render/texture_manager.h"
#include "sys/window.h"
#include "ui/signature_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Holds the menus' shared font list and builds it from the language file. LoadFontList reads the
// fonts section through Read_Font_List, and CUIFontList::Read makes a font from each entry. A font
// locks its texture and measures where the ink of each character begins and ends, which gives
// proportional widths. Lookups then go through the list: a key becomes a character, and a
// character finds a font that has it. Textures must go back to their manager before the list is
// dropped, which Free_Font_List sees to.
std::unique_ptr<CUIFontList> Font_List;

// A 16-bit pixel reaches this value when at least one of its top four bits is set; fainter pixels
// count as empty.
constexpr uint16_t INK_THRESHOLD = 4096;

// Clips the rows to the texture but not x, so the caller must pass a column from 0 to width - 1.
bool Column_Inked(const uint16_t* pixels, int width, int height, int x, int y0, int box_height) {
    const int y1 = std::min(height, y0 + box_height);
    for (int y = std::max(0, y0); y < y1; ++y)
        if (pixels[size_t(y) * size_t(width) + size_t(x)] >= INK_THRESHOLD)
            return true;
    return false;
}

} // namespace

// Characters fill the cells from left to right, then row by row. Entries for characters that are
// not listed stay at their defaults, and one listed twice keeps its last cell.
void Measure_Font_Glyphs(const uint16_t* pixels, int width, int height, const char* characters,
                         int box_width, int box_height, int step_x, int step_y, int cells_per_row,
                         UI_Glyph glyphs[256]) {
    for (int c = 0; c < 256; ++c)
        glyphs[c] = UI_Glyph{};
    if (!characters || cells_per_row < 1)
        return;
    const size_t count = std::strlen(characters);
    for (size_t i = 0; i < count; ++i) {
        // The unsigned cast keeps characters above 127 from becoming negative indices.
        const uint8_t c = uint8_t(characters[i]);
        // With 16 cells per row and steps of 16 and 20, character 18 is in column 2 of row 1, at x
        // 32, y 20. The 64-bit product cannot overflow before the range check.
        const int64_t x0 = int64_t(i % size_t(cells_per_row)) * step_x;
        const int64_t y0 = int64_t(i / size_t(cells_per_row)) * step_y;
        UI_Glyph& g = glyphs[c];
        // A cell that starts outside the texture gives a default glyph and also drops an earlier
        // measurement of the same character.
        if (x0 >= width || y0 >= height || x0 < 0 || y0 < 0) {
            g = UI_Glyph{};
            continue;
        }
        const int x = int(x0), y = int(y0);
        g.y = float(y);
        const int end = std::min(width, x + box_width);
        // Starting just past the box marks an empty cell: the search from the right then has no
        // columns to visit, right stays -1 and the width is 0.
        int left = x + box_width;
        if (pixels)
            for (int col = x; col < end; ++col)
                if (Column_Inked(pixels, width, height, col, y, box_height)) {
                    left = col;
                    break;
                }
        int right = -1;
        if (pixels)
            for (int col = end - 1; col >= left; --col)
                if (Column_Inked(pixels, width, height, col, y, box_height)) {
                    right = col;
                    break;
                }
        g.x = float(left);
        // Both end columns count: ink from 35 to 42 gives a width of 8.
        g.width = right >= left ? float(right - left + 1) : 0.0f;
    }
}

CUIFont::CUIFont(TextureManager* manager_, const char* texture_name, const char* characters,
                 int box_w, int box_h, int step_x_, int step_y_, int cells, int fallback_)
    : manager(manager_), cells_per_row(cells), step_x(step_x_), step_y(step_y_),
      box_width(float(box_w)), box_height(float(box_h)), fallback(fallback_) {
    // Without a manager or a texture name the font stays unmeasured, as in the lists that
    // Font_List_From_Bytes makes.
    if (!manager || !texture_name)
        return;
    texture = manager->Get_Texture(texture_name, 0);
    const Texture_Info* info = manager->Get_Texture_Info(texture);
    if (!info)
        return;
    void** table = manager->Lock_Texture(texture, 0);
    // The top level of the lock table: the largest level that the lock gives.
    int top = -1;
    for (int level = TEXTURE_LOCK_TABLE_SIZE - 1; table && level >= 0; --level)
        if (table[level]) {
            top = level;
            break;
        }
    if (top >= 0) {
        texture_width = Texture_Shape_Width(info->shape, top);
        texture_height = Texture_Shape_Height(info->shape, top);
        // The pixels must be read here, before Unlock_Texture ends the access to the lock table.
        Measure_Font_Glyphs(static_cast<const uint16_t*>(table[top]), texture_width, texture_height,
                            characters, box_w, box_h, step_x, step_y, cells_per_row, glyphs);
    }
    manager->Unlock_Texture(texture, false, false);
    const int side = std::max(texture_width, texture_height);
    // Converts pixels to a scale where the texture's longer side is 256: a 512-pixel side gives
    // 0.5. The test avoids dividing by zero when no size is known.
    scale = side > 0 ? 256.0f / float(side) : 1.0f;
}

// Measures pixels supplied by the caller, without a texture manager. The pointer is not kept, so
// the pixels need to last only for this call.
CUIFont::CUIFont(const uint16_t* pixels, int width, int height, const char* characters, int box_w,
                 int box_h, int step_x_, int step_y_, int cells, int fallback_)
    : texture_width(width), texture_height(height), cells_per_row(cells), step_x(step_x_),
      step_y(step_y_), box_width(float(box_w)), box_height(float(box_h)), fallback(fallback_) {
    Measure_Font_Glyphs(pixels, width, height, characters, box_w, box_h, step_x, step_y, cells,
                        glyphs);
    const int side = std::max(width, height);
    scale = side > 0 ? 256.0f / float(side) : 1.0f;
}

CUIFont::~CUIFont() {
    ReleaseTexture();
}

void CUIFont::ReleaseTexture() {
    // The texture goes back only to the manager it came from while that manager is the one in
    // use; a manager that is gone took its textures with it.
    if (texture && manager && manager == Current_Texture_Manager)
        manager->Release_Texture(texture);
    // Clearing the pointer makes a second call harmless, as when the destructor runs after
    // Release_Textures.
    texture = nullptr;
}

CUIFontList::CUIFontList() = default;

// The section holds two key map lines, plain then shifted, followed by the fonts: texture name,
// character line and six numbers each, up to the end mark. The order of the fonts is their index
// in the list.
void CUIFontList::Read(SignatureFile& file, Font_Maker make, void* context) {
    const std::string& name = file.Name().empty() ? std::string(UI_LANGUAGE_FILE) : file.Name();
    for (char* map : {key_map, shifted_key_map}) {
        const char* line = file.ReadLine();
        if (!line)
            Throw_Format("%s: the section %s lacks its key map lines", name.c_str(),
                         UI_FONTS_SECTION);
        // Zeroes one byte more than is copied, so a long line is cut but still terminated. Keys
        // past the end of a short line give the character 0.
        std::memset(map, 0, UI_KEY_MAP_KEYS + 1);
        std::strncpy(map, line, UI_KEY_MAP_KEYS);
    }
    for (;;) {
        std::string texture;
        if (!file.ReadString(texture))
            Throw_Format("%s: the section %s ends without %s", name.c_str(), UI_FONTS_SECTION,
                         UI_FONTS_END);
        if (texture == UI_FONTS_END)
            break;
        if (Count() >= UI_FONT_MAX_FONTS)
            Throw_Format("%s: more than %d fonts", name.c_str(), UI_FONT_MAX_FONTS);
        std::string characters;
        if (!file.ReadString(characters))
            Throw_Format("%s: the font %s has no character line", name.c_str(), texture.c_str());
        int values[6];
        for (int& v : values)
            v = file.ReadInt();
        // Checks the box, the steps and the cells per row, which must be at least 1 because the
        // measuring divides by it. The sixth value is the fallback font and is left to
        // FindFontForChar.
        for (int i = 0; i < 5; ++i)
            if (values[i] < 1 || values[i] > UI_FONT_MAX_CELL)
                Throw_Format("%s: the font %s has a box, step or cell count outside 1..%d",
                             name.c_str(), texture.c_str(), UI_FONT_MAX_CELL);
        fonts.push_back(make(context, texture.c_str(), characters.c_str(), values));
    }
    if (Count() < UI_FONT_MIN_FONTS)
        Throw_Format("%s: the menus need %d fonts, the section %s has %d", name.c_str(),
                     UI_FONT_MIN_FONTS, UI_FONTS_SECTION, Count());
}

// Follows the fallback links from the given font to one that has the character. If font 2 lacks it
// and names font 0, font 0 is tried next; -1 means that none on the way has it.
int CUIFontList::FindFontForChar(uint8_t c, int font) const {
    // Each font is passed at most once: a chain that comes back ends the search.
    for (int steps = 0; steps <= Count(); ++steps) {
        const CUIFont* f = Font(font);
        if (!f)
            return -1;
        if (f->HasGlyph(c))
            return font;
        font = f->fallback;
    }
    return -1;
}

// The maps hold digits at 0 to 9, letters at 10 to 35 and punctuation from 37; 36 is not used
// here. The C key reads position 12, and the period, at index 8 below, reads 45.
char CUIFontList::KeyToChar(uint32_t vk, bool shift) const {
    const char* map = shift ? shifted_key_map : key_map;
    int position = -1;
    if (vk >= sys::VKEY_0 && vk <= sys::VKEY_0 + 9)
        position = int(vk - sys::VKEY_0);
    else if (vk >= sys::VKEY_A && vk <= sys::VKEY_A + 25)
        position = 10 + int(vk - sys::VKEY_A);
    else if (vk == sys::VKEY_SPACE)
        return ' ';
    else {
        // The order is part of the file format, since the index here picks the character in the
        // key map line.
        static const uint32_t PUNCTUATION[10] = {
            sys::VKEY_OEM_MINUS,  sys::VKEY_OEM_PLUS, sys::VKEY_OEM_5, sys::VKEY_OEM_4,
            sys::VKEY_OEM_6,      sys::VKEY_OEM_1,    sys::VKEY_OEM_7, sys::VKEY_OEM_COMMA,
            sys::VKEY_OEM_PERIOD, sys::VKEY_OEM_2};
        for (int i = 0; i < 10; ++i)
            if (vk == PUNCTUATION[i])
                position = 37 + i;
    }
    // Keys outside the maps give the low byte of their key code, with or without shift.
    if (position < 0)
        return char(vk & 0xFF);
    return map[position];
}

void CUIFontList::Release_Textures() {
    for (auto& font : fonts)
        font->ReleaseTexture();
}

CUIFontList* UI_Fonts() {
    return Font_List.get();
}

// Gives null when no list is loaded, so callers must check. The choice is shared by the whole menu
// layer, which is why code that makes texts sets it first.
CUIFont* UI_Current_Font() {
    return Font_List ? Font_List->Font(Font_List->current) : nullptr;
}

namespace {

// Shared by the file and the in-memory paths. The list is handed over only once it is completely
// read.
std::unique_ptr<CUIFontList> Read_Font_List(SignatureFile& file, CUIFontList::Font_Maker make,
                                            void* context) {
    if (!file.FindSection(UI_FONTS_SECTION))
        Throw_Format("%s has no section %s",
                     file.Name().empty() ? UI_LANGUAGE_FILE : file.Name().c_str(),
                     UI_FONTS_SECTION);
    auto list = std::make_unique<CUIFontList>();
    list->Read(file, make, context);
    list->current = 0;
    return list;
}

// Order of v: box width, box height, step x, step y, cells per row, fallback. The context must be
// a TextureManager pointer or null.
std::unique_ptr<CUIFont> Make_Texture_Font(void* context, const char* texture,
                                           const char* characters, const int v[6]) {
    return std::make_unique<CUIFont>(static_cast<TextureManager*>(context), texture, characters,
                                     v[0], v[1], v[2], v[3], v[4], v[5]);
}

} // namespace

void LoadFontList(TextureManager* manager) {
    SignatureFile file(UI_LANGUAGE_FILE);
    if (!file.OpenRead())
        Throw_Format("Can't open the language file %s", UI_LANGUAGE_FILE);
    // The new list is read in full before the old one is freed, so an error in the file leaves the
    // fonts in use untouched.
    Set_Font_List(Read_Font_List(file, Make_Texture_Font, manager));
}

void Set_Font_List(std::unique_ptr<CUIFontList> list) {
    Free_Font_List();
    Font_List = std::move(list);
}

// Pointers obtained from UI_Fonts or UI_Current_Font are no longer valid after this call. With no
// list loaded it does nothing.
void Free_Font_List() {
    if (Font_List)
        Font_List->Release_Textures();
    Font_List.reset();
}

// Builds a list from text in memory and gives it to the caller without touching the shared one.
// The null manager means that no textures are loaded.
std::unique_ptr<CUIFontList> Font_List_From_Bytes(const std::string& bytes) {
    SignatureFile file(UI_LANGUAGE_FILE);
    file.OpenBytes(bytes);
    return Read_Font_List(file, Make_Texture_Font, nullptr);
}
