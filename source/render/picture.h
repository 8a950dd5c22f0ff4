// Picture: a 2D image cut out of a texture, for the HUD, cursors, icons and menus: the
// texture's name and handle, a source rectangle in texels, the place on the virtual 640 x 480
// screen and the texture's size in texels. It only holds what drawing needs.
//
// A picture takes one texture reference each time it is constructed with a name or set, and
// never releases one: its owner releases the texture through the texture manager.
#pragma once

#include "render/texture_manager.h"

// The source record, copied whole from the caller: the rectangle in texels, four words for
// the drawing code, and four floats the drawing code fills from the rectangle.
struct Picture_Source {
    int left = 0, right = 0, top = 0, bottom = 0;
    int extra[4] = {};
    float uv[4] = {};
};
static_assert(sizeof(Picture_Source) == 48);

constexpr int PICTURE_NAME_SIZE = 1000; // names of up to 999 characters; longer ones are cut

class Picture {
  public:
    Picture();
    Picture(TextureManager* manager, const char* name, const Picture_Source& source, int x, int y);
    virtual ~Picture();

    void Set_With_Offset(TextureManager* manager, const char* name, const Picture_Source& source,
                         int x, int y);
    void Set(TextureManager* manager, const char* name, const Picture_Source& source) {
        Set_With_Offset(manager, name, source, 0, 0);
    }

    char name[PICTURE_NAME_SIZE];
    Texture_class* texture = nullptr; // null while none
    Picture_Source source;
    int offset_x = 0, offset_y = 0; // on the virtual 640 x 480 screen
    int width = 0, height = 0;      // of the texture, in texels
    int reserved[2] = {0, 0};
    float scale = 1.0f;
};
