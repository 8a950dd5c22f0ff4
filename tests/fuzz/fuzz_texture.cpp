// Fuzz target of the ".mt" texture reader. Each input becomes the loose texture file
// "Data\Textures\fuzz.mt" under a private data root and is asked for by name from a fresh
// texture manager over the software drawing device, as the render device asks for a texture;
// a file the reader refuses gives "no.mt" (written once into the same root). What was read is
// then used the way a frame uses it: in each of the four doubling variants the texture is set
// on a stage (its texels are read into a video chunk), locked and unlocked with an upload,
// in the direct mode or (inputs of odd length) in the mode that keeps system copies.
#include "fuzz_support.h"
#include "fuzz_target.h"
#include "fuzz_texture_support.h"

#include "core/error.h"
#include "render/device_texture.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace fuzz_textures;

void Check(bool ok, const char* what) {
    if (!ok)
        fuzz::Fail("fuzz_texture", what);
}

void Use_Textures(bool keep_copies) {
    D3DTextureManager manager(DIRECTORY, SYSTEM_BUDGET, &Device());
    if (keep_copies)
        manager.Force_Mode(D3DTextureManager::MODE_KEEP_COPIES);
    static const uint32_t variants[] = {0, TEXTURE_FLAG_DOUBLE_WIDTH, TEXTURE_FLAG_DOUBLE_HEIGHT,
                                        TEXTURE_FLAG_DOUBLING};
    for (uint32_t flags : variants) {
        Texture_class* t = manager.Get_Texture("fuzz", flags);
        Check(t != nullptr, "Get_Texture gave null");
        const Texture_Info& info = *manager.Get_Texture_Info(t);
        Check(info.shape < TEXTURE_SHAPE_COUNT, "shape out of range");
        Check(info.log2_size <= TEXTURE_MAX_LOG2, "log2 size out of range");
        Check(info.used_log2_size >= 0 && info.used_log2_size <= info.log2_size &&
                  info.used_log2_size <= manager.Largest_Log2_Size(),
              "used log2 size out of range");
        Check(info.used_levels >= 1 && info.used_levels <= info.used_log2_size + 1,
              "used levels out of range");
        Check(info.pixel_format <= TEXTURE_FORMAT_ARGB4444, "pixel format out of range");
        Draw(manager, t, "fuzz_texture");
    }
    manager.Restore_Textures();
    // Every request added a reference; releasing them all leaves nothing listed.
    while (manager.Texture_Count() > 0) {
        const int count = manager.Texture_Count();
        Texture_class* t = manager.Texture_At(0);
        for (int i = t->info.reference_count; i > 0; --i)
            manager.Release_Texture(t);
        Check(manager.Texture_Count() == count - 1, "a released texture stayed listed");
    }
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    return {
        {"square-565", Mt_Bytes(8, 8, 4, 0)},
        {"wide-1555-mips", Mt_Bytes(16, 8, 5, 1, 0x01)},
        {"tall-4444", Mt_Bytes(4, 8, 2, 2, 0x0A)},
        {"one-texel", Mt_Bytes(1, 1, 1, 0, 0x30)},
        {"kind-one-128", Mt_Bytes(128, 128, 3, 0, 0x12, 1)},
        {"large-256", Mt_Bytes(256, 128, 2, 1)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Write_No_Texture_Once();
    fuzz::Write_Data_File("Data/Textures/fuzz.mt", data, size);
    try {
        // The mode follows the input's length, so each input always runs the same way.
        Use_Textures(size % 2 == 1);
    } catch (const Engine_Error& e) {
        // A header the reader accepts promises texels that can be read and drawn.
        std::fprintf(stderr, "fuzz_texture: unexpected error: %s\n", e.Text());
        std::abort();
    }
    return 0;
}
