// Font_Raster over FreeType.
#include "sys/font_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

namespace sys {

namespace {

// The class stores its FreeType handles as void pointers, so users of the header need no FreeType
// includes; these two helpers restore the types.
FT_Library Library(void* handle) {
    return static_cast<FT_Library>(handle);
}
FT_Face Face(void* handle) {
    return static_cast<FT_Face>(handle);
}

bool File_Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Lower(const char* text) {
    std::string out;
    // tolower is undefined for negative values other than EOF, hence the cast before bytes of 0x80
    // and above reach it.
    for (const char* p = text; *p; ++p)
        out += char(std::tolower(uint8_t(*p)));
    return out;
}

// The high half of the code page (0x80 .. 0xBF; 0xC0 .. 0xFF are U+0410 .. U+044F in order).
const uint16_t CP1251_HIGH[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

} // namespace

// ASCII maps to itself, the top 64 bytes by a fixed offset and the rest by table: 0xE0 gives
// 0x0410 + 0x20 = U+0430, and 0xA8 reads entry 40, U+0401.
uint32_t Windows1251_To_Unicode(uint8_t byte) {
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return 0x0410u + (byte - 0xC0u);
    return CP1251_HIGH[byte - 0x80];
}

std::string Find_Font_File(const char* face) {
    if (!face || !face[0])
        return "";
    // A path is used as given, with its letter case kept and no style handling.
    if (std::strchr(face, '/'))
        return File_Exists(face) ? face : "";
    std::string name = Lower(face);
    static const struct {
        const char* family;
        const char* file;
    } families[] = {{"liberation mono", "LiberationMono"},
                    {"liberation sans", "LiberationSans"},
                    {"liberation serif", "LiberationSerif"}};
    static const struct {
        const char* style;
        const char* suffix;
    } styles[] = {{"", "-Regular"},
                  {" regular", "-Regular"},
                  {" bold", "-Bold"},
                  {" italic", "-Italic"},
                  {" bold italic", "-BoldItalic"}};
    static const char* const folders[] = {"/usr/share/fonts/truetype/liberation2/",
                                          "/usr/share/fonts/truetype/liberation/"};
    // The whole name must equal a family plus a style, so "Liberation Sans Bold" leads to
    // LiberationSans-Bold.ttf, tried in the folders in their listed order. A known name whose file
    // is in neither folder ends in "" like an unknown one.
    for (const auto& f : families)
        for (const auto& s : styles)
            if (name == std::string(f.family) + s.style)
                for (const char* folder : folders) {
                    std::string path = std::string(folder) + f.file + s.suffix + ".ttf";
                    if (File_Exists(path))
                        return path;
                }
    return "";
}

Font_Raster::Font_Raster() = default;

// The face goes first because it belongs to the library, and FT_Done_FreeType would destroy it
// along with the library.
Font_Raster::~Font_Raster() {
    Close();
    if (library_handle)
        FT_Done_FreeType(Library(library_handle));
}

// Leaves the library running for the next Open, and leaves the error text alone.
void Font_Raster::Close() {
    if (face_handle)
        FT_Done_Face(Face(face_handle));
    face_handle = nullptr;
    file.clear();
}

// The old face is closed before anything is checked, so a failed Open leaves no face open. The
// library is started by the first call that needs it and kept until destruction.
bool Font_Raster::Open(const char* face, int pixel_height) {
    Close();
    error.clear();
    if (pixel_height < 1 || pixel_height > 1000) {
        error = "font size out of range";
        return false;
    }
    if (!library_handle) {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) {
            error = "the font library could not start";
            return false;
        }
        library_handle = library;
    }
    std::string path = Find_Font_File(face);
    if (path.empty()) {
        error = std::string("font not found: ") + (face ? face : "");
        return false;
    }
    FT_Face f = nullptr;
    if (FT_New_Face(Library(library_handle), path.c_str(), 0, &f) != 0) {
        error = "font file could not be read: " + path;
        return false;
    }
    // Width 0 tells FreeType to use the height for both. On failure the face must be released
    // here, since face_handle does not hold it yet and Close would miss it.
    if (FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixel_height)) != 0) {
        FT_Done_Face(f);
        error = "font size not available: " + path;
        return false;
    }
    // Set only after every step has succeeded, so an open face always has a size and the metrics
    // can be read.
    face_handle = f;
    file = path;
    return true;
}

int Font_Raster::Ascender() const {
    // FreeType gives metrics in 1/64 pixel; adding 63 before the shift rounds up, so 18.25 pixels
    // (1168) become 1231 >> 6 = 19.
    return face_handle ? int((Face(face_handle)->size->metrics.ascender + 63) >> 6) : 0;
}

int Font_Raster::Descender() const {
    // FreeType's descender is normally negative, so it is negated before rounding up: -4.5 pixels
    // (-288) give 351 >> 6 = 5.
    return face_handle ? int((-Face(face_handle)->size->metrics.descender + 63) >> 6) : 0;
}

int Font_Raster::Line_Height() const {
    return face_handle ? int((Face(face_handle)->size->metrics.height + 63) >> 6) : 0;
}

bool Font_Raster::Render_Glyph(uint32_t code_point, Glyph_Bitmap& glyph) {
    glyph = Glyph_Bitmap();
    if (!face_handle)
        return false;
    FT_Face f = Face(face_handle);
    FT_UInt index = FT_Get_Char_Index(f, FT_ULong(code_point));
    // Index 0 is the font's missing-glyph symbol, which is therefore never drawn.
    if (index == 0)
        return false;
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    // The glyph slot belongs to the face and the next load overwrites it, so the pixels are copied
    // out below.
    const FT_Bitmap& b = f->glyph->bitmap;
    glyph.left = f->glyph->bitmap_left;
    glyph.top = f->glyph->bitmap_top;
    // Rounded to the nearest pixel, unlike the face metrics: 9.5 pixels (608) give 640 >> 6 = 10.
    glyph.advance = int((f->glyph->advance.x + 32) >> 6);
    glyph.coverage = Coverage_Bitmap(int(b.width), int(b.rows));
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY || b.num_grays != 256)
        return b.width == 0 || b.rows == 0; // an empty glyph (a blank) has no pixels
    for (unsigned y = 0; y < b.rows; ++y) {
        // Source rows are pitch bytes apart, which may exceed the width; the copy is packed
        // without padding.
        const uint8_t* row = b.buffer + ptrdiff_t(y) * b.pitch;
        std::copy(row, row + b.width, glyph.coverage.pixels.begin() + ptrdiff_t(y) * b.width);
    }
    return true;
}

// The pen moves by the whole-pixel advances alone, without kerning. Clipped glyphs still move it,
// so drawing into an empty bitmap measures a text.
int Font_Raster::Draw_Text(Coverage_Bitmap& target, int x, int baseline, const char* text) {
    if (!text)
        return x;
    Glyph_Bitmap glyph;
    for (const char* p = text; *p; ++p) {
        uint32_t code = Windows1251_To_Unicode(uint8_t(*p));
        // A character that cannot be rendered leaves no gap; with no face open the pen stays at x.
        if (!Render_Glyph(code, glyph))
            continue;
        int x0 = x + glyph.left;
        // Rows count downwards while top counts upwards: baseline 20 and top 12 put the first row
        // at 8.
        int y0 = baseline - glyph.top;
        for (int gy = 0; gy < glyph.coverage.height; ++gy) {
            int ty = y0 + gy;
            if (ty < 0 || ty >= target.height)
                continue;
            for (int gx = 0; gx < glyph.coverage.width; ++gx) {
                int tx = x0 + gx;
                if (tx < 0 || tx >= target.width)
                    continue;
                uint8_t& out = target.pixels[size_t(ty) * size_t(target.width) + size_t(tx)];
                // Adding instead could pass 255 and wrap in a byte, as 200 + 90 would.
                out = std::max(out, glyph.coverage.At(gx, gy));
            }
        }
        x += glyph.advance;
    }
    return x;
}

} // namespace sys
