// Types of the render device's screen-space drawing: 2D vertices, surface locks, image copies
// and the glyph source of the debug text.
#pragma once

#include "render/image_file.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sys {
class Font_Raster;
}

// A 2D vertex (36 bytes): pixel position, depth, texture coordinates in texel units (256 is the
// whole texture) and a colour of four floats 0..255.
struct Screen_Vertex_2D {
    float x = 0, y = 0, depth = 0;
    float u = 0, v = 0;
    float red = 255, green = 255, blue = 255, alpha = 255;
};
static_assert(sizeof(Screen_Vertex_2D) == 36);

// At most this many vertices in a clipped screen polygon.
constexpr int SCREEN_POLYGON_MAX = 256;

// Surfaces of Lock_Surface / Draw_Image.
enum Screen_Surface : int { SURFACE_BACK = 0, SURFACE_FRONT = 1 };

// Pixel-format codes of a locked screen surface: the bit count 16, 24 or 32 (red 0xFF0000,
// green 0xFF00, blue 0xFF, or any 16-bit format); 25 / 33 for 24 / 32 bits with red 0xFF and
// blue 0xFF0000; 34 for 32 bits with red 0xFF000000, green 0xFF0000, blue 0xFF00; 35 for 32
// bits with blue 0xFF000000, green 0xFF0000, red 0xFF00.
int Surface_Format_Code(int bits, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask);

struct Surface_Lock {
    bool locked = false;
    uint8_t* pixels = nullptr;
    int pitch = 0;
    int format = 0; // Surface_Format_Code (screen surfaces)
};

// What Draw_Image copies from: a picture with 32-bit pixels (0xAARRGGBB) and, for 16-bit
// surfaces, the same picture as 16-bit pixels; rows of `width` pixels, top row first. Either
// pointer may be null when that form does not exist (nothing is copied from it then).
struct Image_Pixels {
    int width = 0;
    int height = 0;
    const uint32_t* pixels32 = nullptr;
    const uint16_t* pixels16 = nullptr;
};

// The view of a picture read by the image reader.
inline Image_Pixels Pixels_Of(const Image& image) {
    Image_Pixels p;
    p.width = image.pixels ? image.width : 0;
    p.height = image.pixels ? image.height : 0;
    p.pixels32 = image.pixels;
    p.pixels16 = image.pixels16;
    return p;
}

// A glyph source for the debug text: rasterises a text into an 8-bit coverage bitmap. The
// render device draws nothing for text while it has no source.
class Debug_Text_Source {
  public:
    virtual ~Debug_Text_Source() = default;
    // Coverage of `text` with its top-left corner at (0, 0); `fixed` asks for the fixed-pitch
    // debug face (12 pixels high, 7 wide) instead of the default face. Coverage 0..255 in rows
    // of `width` bytes. False when nothing can be drawn.
    virtual bool Rasterize(const char* text, bool fixed, int& width, int& height,
                           const uint8_t*& coverage) = 0;
};

// The debug text's glyphs from the system's fonts (sys/font_raster.h): the fixed-pitch face
// "Liberation Mono" 12 pixels high for the debug font, "Liberation Sans" 13 pixels high
// otherwise. Texts are Windows-1251 bytes.
class Font_Text_Source : public Debug_Text_Source {
  public:
    Font_Text_Source();
    ~Font_Text_Source() override;
    // False when neither face can be opened (the source then draws nothing).
    bool Open();
    bool Rasterize(const char* text, bool fixed, int& width, int& height,
                   const uint8_t*& coverage) override;

  private:
    std::unique_ptr<sys::Font_Raster> fixed_face, normal_face;
    std::vector<uint8_t> buffer;
};
