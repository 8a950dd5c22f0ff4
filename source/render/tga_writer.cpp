/*
 * Turns a buffer of 32-bit words stored top row first into a 24-bit image stored bottom row first:
 * size and name are checked before the file is opened, then the header is patched and the rows are
 * converted one at a time in a single reused buffer.
 */
#include "render/tga_writer.h"

#include "sys/data_path.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The header template; each call writes its width and height into it.
uint8_t tga_header[18] = {0, 0, 2, 0,          0,        0,          0,        0,  0,
                          0, 0, 0, 640 & 0xFF, 640 >> 8, 480 & 0xFF, 480 >> 8, 24, 0};

} // namespace

bool WriteTgaFile(const char* file_name, const uint32_t* pixels, int width, int height) {
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF)
        return false;
    std::string host;
    if (!file_name || !sys::Resolve_Data_Path(file_name, host))
        return false;
    FILE* f = std::fopen(host.c_str(), "w+b");
    if (!f)
        return false;
    // Sizes go low byte first: a width of 640 (0x280) is stored as 0x80, 0x02.
    tga_header[12] = uint8_t(width);
    tga_header[13] = uint8_t(width >> 8);
    tga_header[14] = uint8_t(height);
    tga_header[15] = uint8_t(height >> 8);
    bool ok = std::fwrite(tga_header, 1, sizeof tga_header, f) == sizeof tga_header;
    if (!pixels) {
        std::fclose(f);
        return false;
    }
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = height - 1; y >= 0 && ok; --y) {
        const uint32_t* src = pixels + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            row[3 * size_t(x)] = uint8_t(src[x]);
            row[3 * size_t(x) + 1] = uint8_t(src[x] >> 8);
            row[3 * size_t(x) + 2] = uint8_t(src[x] >> 16);
        }
        // A width of 0 leaves the row empty, which counts as written.
        ok = row.empty() || std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // Closing comes first so that it happens even after a failed write; a failed final flush also
    // gives false.
    return std::fclose(f) == 0 && ok;
}
