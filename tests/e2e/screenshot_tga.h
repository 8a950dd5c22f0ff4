// A screenshot of the end-to-end runs read back: the render device's 24-bit TGA files, and
// comparisons of rectangles between two of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test {

struct Screenshot_Tga {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // blue, green, red; bottom row first
    bool Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (b.size() < 18 || b[2] != 2 || b[16] != 24)
            return false;
        width = b[12] | b[13] << 8;
        height = b[14] | b[15] << 8;
        const size_t start = 18 + b[0];
        if (b.size() < start + size_t(width) * size_t(height) * 3)
            return false;
        pixels.assign(b.begin() + long(start), b.end());
        return true;
    }
    // The pixels of the rectangle (top-left origin, inclusive) that differ from another's.
    int Differing(const Screenshot_Tga& other, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const size_t at = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3;
                for (int k = 0; k < 3; ++k)
                    if (pixels[at + k] != other.pixels[at + k]) {
                        ++n;
                        break;
                    }
            }
        return n;
    }
    // The pixels of the rectangle (top-left origin, inclusive) that are plainly red.
    int Red_Pixels(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const size_t at = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3;
                const int b = pixels[at], g = pixels[at + 1], r = pixels[at + 2];
                n += r > 120 && r > 2 * g && r > 2 * b;
            }
        return n;
    }
    // Whether the rectangle differs from another picture's.
    bool Differs_In(const Screenshot_Tga& other, int x0, int y0, int x1, int y1) const {
        return Differing(other, x0, y0, x1, y1) > 0;
    }
};

} // namespace test
