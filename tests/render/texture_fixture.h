// Shared fixture of the texture tests: a temporary data root with the texture directory
// "Data/Textures/", captured log lines, and small ".mt" files made with the writers.
#pragma once

#include "core/log.h"
#include "support/test_support.h"
#include "writers/texture_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace texture_test {

constexpr const char* TEXTURE_DIRECTORY = "Data\\Textures\\";

// Texel of level l at (x, y): distinct per position and level, so mirrored or shifted reads
// show up.
inline uint16_t Pattern_Texel(int level, int x, int y) {
    return uint16_t(level << 12 | (y & 63) << 6 | (x & 63));
}

inline writers::Mt_Texture Pattern(int width, int height, int levels, uint8_t format = 0) {
    return writers::Make_Mt_Texture(width, height, levels, format, &Pattern_Texel);
}

class Texture_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_File(root.Host("engine.log").c_str());
        Log_Set_Stdout(false);
        Log_Set_Sink(&Texture_Test::Collect, &log_lines);
    }
    void TearDown() override {
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_Stdout(true);
        Log_Set_File(nullptr);
    }
    static void Collect(const char* text, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    }
    int Log_Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : log_lines)
            if (line == text)
                ++n;
        return n;
    }
    // Writes a file relative to the texture directory.
    void Write_Texture(const std::string& relative, const std::vector<uint8_t>& bytes) {
        root.Write_File("Data/Textures/" + relative, bytes);
    }
    void Write_Texture(const std::string& relative, const writers::Mt_Texture& texture) {
        Write_Texture(relative, writers::Mt_File_Bytes(texture));
    }

    test::Temp_Data_Root root;
    std::vector<std::string> log_lines;
};

} // namespace texture_test
