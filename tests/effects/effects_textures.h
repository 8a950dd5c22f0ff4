// Textures the effects' pictures need that the demo's effect writer leaves to others: the spot
// texture of the light cones, which the scene renderer keeps ("spot.mt", a soft warm round
// pool). Shared by the effects' golden tests and the effects benchmark; no test framework here.
#pragma once

#include "writers/texture_writer.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace effects_test {

inline void Write_Spot_Texture(const std::string& root) {
    const std::vector<uint8_t> bytes = writers::Mt_File_Bytes(
        writers::Make_Mt_Texture(32, 32, 1, 2, [](int, int x, int y) -> uint16_t {
            const float dx = (float(x) - 15.5f) / 15.5f, dy = (float(y) - 15.5f) / 15.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            const int a = d >= 1.0f ? 0 : int((1.0f - d) * 15.0f + 0.5f);
            return uint16_t(a << 12 | 15 << 8 | 14 << 4 | 11);
        }));
    const std::string path = root + "/data/textures/spot.mt";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace effects_test
