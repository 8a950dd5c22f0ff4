// Fuzz target of the picture reader. Each input is written twice under a private data root,
// as "data\fuzz.tga" and as "data\fuzz.bmp", and each is read by Load_Image as the loading
// sign, the HUD and the menus read their pictures; a refused file throws its text and leaves
// the image empty. A picture that was read is then used: every 16-bit pixel must match its
// 32-bit pixel, and reading another picture into the same image frees the first.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "render/image_file.h"
#include "writers/texture_writer.h"

#include <cstdint>
#include <vector>

namespace {

void Check(bool ok, const char* what) {
    if (!ok)
        fuzz::Fail("fuzz_image", what);
}

void Load_And_Use(Image& image, const char* name) {
    try {
        Load_Image(image, name);
    } catch (const Engine_Error&) {
        Check(image.pixels == nullptr && image.pixels16 == nullptr, "a refused file left pixels");
        Check(image.width == 0 && image.height == 0, "a refused file left a size");
        return;
    }
    Check(image.pixels != nullptr && image.pixels16 != nullptr, "no pixels");
    Check(image.width >= 1 && image.width <= IMAGE_MAX_SIDE && image.height >= 1 &&
              image.height <= IMAGE_MAX_SIDE,
          "size out of range");
    const size_t total = size_t(image.width) * image.height;
    for (size_t i = 0; i < total; ++i)
        Check(image.pixels16[i] == Image_Pixel16(image.pixels[i]), "16-bit pixel differs");
}

std::vector<uint32_t> Picture(int width, int height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i % 5 == 0 ? 0x00000000u : 0xFF000000u) | uint32_t(i / 3 * 0x010203u);
    return pixels;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    using namespace writers;
    std::vector<uint32_t> palette(256);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = uint32_t(i * 0x030507u);
    std::vector<uint8_t> indices(7 * 3);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(i * 11);
    return {
        {"tga-24-raw", Tga_Bytes(5, 3, Picture(5, 3), 24, false)},
        {"tga-32-raw-id", Tga_Bytes(4, 4, Picture(4, 4), 32, false, "picture")},
        {"tga-24-rle", Tga_Bytes(9, 4, Picture(9, 4), 24, true)},
        {"tga-32-rle-runs", Tga_Bytes(200, 2, std::vector<uint32_t>(400, 0x80FF2010u), 32, true)},
        {"bmp-24", Bmp_Bytes_24(5, 3, Picture(5, 3))},
        {"bmp-8", Bmp_Bytes_8(7, 3, palette, indices)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Data_File("data/fuzz.tga", data, size);
    fuzz::Write_Data_File("data/fuzz.bmp", data, size);
    Image image;
    Load_And_Use(image, "data\\fuzz.tga");
    Load_And_Use(image, "data\\FUZZ.BMP");
    image.Free();
    return 0;
}
