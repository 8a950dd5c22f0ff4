// Pictures: the texture's size as the device uses it, references, fallbacks.
#include "render/device_texture.h"
#include "render/picture.h"
#include "texture_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace texture_test;

namespace {

// Checks that a picture takes its size from the texture its manager hands over, keeps the given
// name, source rectangle and offset, and adds a texture reference with every set. Tests that load
// a texture first write its file through the fixture, then build a manager and read the picture's
// public fields. A picture gives no reference back, so whoever set it must release the texture
// through the manager.
class Picture_Test : public Texture_Test {};

Picture_Source Sample_Source() {
    Picture_Source s;
    s.left = 1;
    s.right = 30;
    s.top = 2;
    s.bottom = 20;
    s.extra[3] = 77;
    s.uv[2] = 0.5f;
    return s;
}

} // namespace

TEST_F(Picture_Test, EmptyPicture) {
    Picture p;
    EXPECT_STREQ(p.name, "");
    EXPECT_EQ(p.texture, nullptr);
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.offset_x, 0);
    EXPECT_EQ(p.reserved[0], 0);
    EXPECT_EQ(p.scale, 1.0f);
}

TEST_F(Picture_Test, SizeComesFromTheTextureAsTheDeviceShrankIt) {
    Write_Texture("hud.mt", Pattern(1024, 512, 1));
    Write_Texture("tall.mt", Pattern(16, 32, 1));
    gpu::Device_Config config;
    config.width = config.height = 16;
    config.texture_memory = 300 * 1024; // largest texture 256 texels
    std::unique_ptr<gpu::Device> device = gpu::Create_Software_Device(config);
    D3DTextureManager manager(TEXTURE_DIRECTORY, 8000000, device.get());
    // The name finds hud.mt despite its capitals and other extension, while p.name keeps the
    // spelling given here.
    Picture p(&manager, "HUD.tga", Sample_Source(), 100, 50);
    EXPECT_STREQ(p.name, "HUD.tga");
    // 1024 x 512 exceeds the 256 limit, so both sides are divided by 4, which keeps the 2:1 shape.
    EXPECT_EQ(p.width, 256);
    EXPECT_EQ(p.height, 128);
    EXPECT_EQ(p.offset_x, 100);
    EXPECT_EQ(p.offset_y, 50);
    EXPECT_EQ(p.source.right, 30);
    EXPECT_EQ(p.source.extra[3], 77);
    EXPECT_EQ(p.source.uv[2], 0.5f);
    p.Set(&manager, "tall", Sample_Source());
    EXPECT_EQ(p.width, 16);
    EXPECT_EQ(p.height, 32);
    // Set without an offset clears the 100 left by the constructor.
    EXPECT_EQ(p.offset_x, 0);
}

TEST_F(Picture_Test, EverySetTakesAReferenceAndNoneIsReleased) {
    Write_Texture("icon.mt", Pattern(32, 32, 1));
    TextureManager manager(TEXTURE_DIRECTORY);
    Texture_class* texture = nullptr;
    {
        Picture p;
        p.Set(&manager, "icon", Sample_Source());
        p.Set_With_Offset(&manager, "icon", Sample_Source(), 3, 4);
        // The pointer is kept because the picture is gone after this block, yet its two references
        // must still be released.
        texture = p.texture;
        EXPECT_EQ(texture->info.reference_count, 2);
    }
    EXPECT_EQ(texture->info.reference_count, 2) << "the destructor releases nothing";
    manager.Release_Texture(texture);
    manager.Release_Texture(texture);
    EXPECT_EQ(manager.Texture_Count(), 0);
}

TEST_F(Picture_Test, MissingNameGivesTheFallbackSize) {
    Write_Texture("no.mt", Pattern(64, 32, 1));
    TextureManager manager(TEXTURE_DIRECTORY);
    Picture p(&manager, "nothing", Sample_Source(), 0, 0);
    EXPECT_STREQ(p.texture->Name().Text(), "no.mt");
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 32);
    // A name longer than the buffer is cut, not overrun.
    std::string long_name(1500, 'x');
    p.Set(&manager, long_name.c_str(), Sample_Source());
    EXPECT_EQ(std::strlen(p.name), size_t(PICTURE_NAME_SIZE - 1));
}
