/*
 * Fills a picture from a texture that the manager looks up by name, and derives the picture's size
 * from that texture's info. The naming constructor runs the default one first.
 */
#include "render/picture.h"

#include <cstring>

Picture::Picture() {
    name[0] = '\0';
}

Picture::Picture(TextureManager* manager, const char* name_, const Picture_Source& source_, int x,
                 int y)
    : Picture() {
    Set_With_Offset(manager, name_, source_, x, y);
}

Picture::~Picture() = default;

void Picture::Set_With_Offset(TextureManager* manager, const char* name_,
                              const Picture_Source& source_, int x, int y) {
    std::strncpy(name, name_ ? name_ : "", PICTURE_NAME_SIZE - 1);
    name[PICTURE_NAME_SIZE - 1] = '\0';
    texture = manager->Get_Texture(name, 0);
    const Texture_Info* info = manager->Get_Texture_Info(texture);
    int s = 1 << info->used_log2_size;
    // Shape 1 halves the width, shape 2 the height: used_log2_size 6 with shape 1 gives 32 x 64.
    width = info->shape == 1 ? s / 2 : s;
    height = info->shape == 2 ? s / 2 : s;
    source = source_;
    offset_x = x;
    offset_y = y;
}
