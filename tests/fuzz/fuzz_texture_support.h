// What the texture and container fuzz targets share: the manager's directory and budget as
// the render device has them, one software drawing device for the process, the fallback
// texture "no.mt" in the data root, ".mt" seeds, and the way a frame uses a texture.
#pragma once

#include "fuzz_support.h"

#include "render/device_texture.h"
#include "sys/gpu/gpu.h"
#include "writers/texture_writer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace fuzz_textures {

inline constexpr const char* DIRECTORY = "Data\\Textures\\";
inline constexpr uint32_t SYSTEM_BUDGET = 8000000; // the render device's
// The device's texture memory: room for 128-texel textures, not for 256 (the largest size
// the manager then uses is 128; larger files are read from their smaller levels, as on a
// small device). Kept small because every manager measures the device when it starts by
// making a texture of each format, shape and size that fits.
inline constexpr size_t TEXTURE_MEMORY = 64 * 1024;

inline uint16_t Seed_Texel(int level, int x, int y) {
    return uint16_t(level * 4099 + x * 31 + y * 7);
}

// A ".mt" file with every level stored and used.
inline std::vector<uint8_t> Mt_Bytes(int width, int height, int levels, uint8_t format,
                                     uint8_t flags_byte = 0, uint16_t kind = 0) {
    writers::Mt_Texture t = writers::Make_Mt_Texture(width, height, levels, format, &Seed_Texel);
    t.flags_byte = flags_byte;
    t.kind_code = kind;
    return writers::Mt_File_Bytes(t);
}

// The loose "no.mt" that a texture which cannot be read falls back to.
inline void Write_No_Texture_Once() {
    static const bool written = [] {
        const std::vector<uint8_t> no = Mt_Bytes(4, 4, 1, 0);
        fuzz::Write_Data_File("Data/Textures/no.mt", no.data(), no.size());
        return true;
    }();
    (void)written;
}

inline gpu::Device& Device() {
    static const std::unique_ptr<gpu::Device> device = [] {
        gpu::Device_Config config;
        config.width = 16;
        config.height = 16;
        config.texture_memory = TEXTURE_MEMORY;
        return gpu::Create_Software_Device(config);
    }();
    return *device;
}

// Uses a texture as a frame does: current on both stages (its texels are read into a video
// chunk), locked and unlocked with an upload, then the frame ends. Aborts as `who` when the
// manager does not keep it on stage 0 or gives no lock table.
inline void Draw(D3DTextureManager& manager, Texture_class* texture, const char* who) {
    manager.Set_Stage_Texture(texture, 0);
    manager.Set_Stage_Texture(texture, 1);
    if (manager.Stage_Texture(0) != texture)
        fuzz::Fail(who, "stage 0 not set");
    if (!manager.Lock_Texture(texture, 0))
        fuzz::Fail(who, "lock gave no table");
    manager.Unlock_Texture(texture, false, true);
    manager.Begin_Frame();
}

} // namespace fuzz_textures
