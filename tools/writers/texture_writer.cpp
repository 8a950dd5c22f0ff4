/*
 * Encodes pictures as bytes of three file kinds: the ".mt" texture with its detail levels, BMP
 * with 24 or 8 bits, and TGA plain or run-length packed. Make_Mt_Texture fills the levels from a
 * texel function and Mt_File_Bytes lays them out behind a header. The BMP and TGA writers take
 * pixels with the top row first and store the bottom row first. Everything goes through small
 * helpers that append values low byte first.
 */
#include "writers/texture_writer.h"

#include <algorithm>

namespace writers {

namespace {

// Bits above the low 16 are dropped, which Put32 relies on when it passes the whole value for its
// first half.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}
// Stores blue, green, red, and alpha only at 32 bits.
void Put_Pixel(std::vector<uint8_t>& out, uint32_t argb, int bits) {
    out.push_back(uint8_t(argb));
    out.push_back(uint8_t(argb >> 8));
    out.push_back(uint8_t(argb >> 16));
    if (bits == 32)
        out.push_back(uint8_t(argb >> 24));
}

// The header is 14 + 40 = 54 bytes, so data_offset is 54 plus the size of any palette. The height
// is written positive, which in BMP means bottom row first; the callers must emit rows in that
// order.
std::vector<uint8_t> Bmp_Header(int width, int height, int bits, uint32_t data_offset,
                                uint32_t data_size) {
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, data_offset + data_size);
    Put32(out, 0);
    Put32(out, data_offset);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, uint32_t(bits));
    Put32(out, 0);
    Put32(out, data_size);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, bits == 8 ? 256 : 0);
    Put32(out, 0);
    return out;
}

} // namespace

// Halves per level but never falls below 1, so a width of 16 gives 1 at level 4 and still 1 at
// level 5.
int Mt_Level_Width(int width, int level) {
    return std::max(1, width >> level);
}
int Mt_Level_Height(int height, int level) {
    return std::max(1, height >> level);
}

Mt_Texture Make_Mt_Texture(int width, int height, int levels, uint8_t pixel_format,
                           uint16_t (*texel)(int level, int x, int y)) {
    Mt_Texture t;
    t.pixel_format = pixel_format;
    t.levels_stored = t.levels_to_use = uint8_t(levels);
    t.width = uint16_t(width);
    t.height = uint16_t(height);
    for (int i = 0; i < levels; ++i) {
        int w = Mt_Level_Width(width, i), h = Mt_Level_Height(height, i);
        std::vector<uint16_t> level(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                level[size_t(y) * w + x] = texel(i, x, y);
        t.levels.push_back(std::move(level));
    }
    return t;
}

std::vector<uint8_t> Mt_File_Bytes(const Mt_Texture& t) {
    std::vector<uint8_t> out;
    Put32(out, 328088);
    out.push_back(t.flags_byte);
    out.push_back(t.pixel_format);
    out.push_back(t.levels_stored);
    out.push_back(t.levels_to_use);
    Put16(out, t.width);
    Put16(out, t.kind_code);
    Put16(out, t.height);
    out.push_back(t.header_byte);
    out.push_back(0);
    // The header above is 16 bytes, and each level starts where a quartering texel count puts it.
    // For 16 x 16 the levels start at 16, 528 and 656. Texels are stored by index, so the buffer
    // has to be grown first.
    size_t offset = 16, count = size_t(t.width) * t.height;
    for (const std::vector<uint16_t>& level : t.levels) {
        if (out.size() < offset + 2 * level.size())
            out.resize(offset + 2 * level.size(), 0);
        for (size_t k = 0; k < level.size(); ++k) {
            out[offset + 2 * k] = uint8_t(level[k]);
            out[offset + 2 * k + 1] = uint8_t(level[k] >> 8);
        }
        offset += 2 * count;
        count /= 4;
    }
    return out;
}

std::vector<uint8_t> Bmp_Bytes_24(int width, int height, const std::vector<uint32_t>& pixels) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes and a stride of
    // 16. The resize after each row adds the zero padding.
    uint32_t stride = (uint32_t(3 * width) + 3) & ~3u;
    std::vector<uint8_t> out = Bmp_Header(width, height, 24, 54, stride * uint32_t(height));
    for (int row = height - 1; row >= 0; --row) {
        size_t start = out.size();
        for (int x = 0; x < width; ++x)
            Put_Pixel(out, pixels[size_t(row) * width + x], 24);
        out.resize(start + stride, 0);
    }
    return out;
}

std::vector<uint8_t> Bmp_Bytes_8(int width, int height, const std::vector<uint32_t>& palette,
                                 const std::vector<uint8_t>& indices) {
    uint32_t stride = (uint32_t(width) + 3) & ~3u;
    std::vector<uint8_t> out = Bmp_Header(width, height, 8, 54 + 1024, stride * uint32_t(height));
    // The table always has 256 entries of 4 bytes, as the header's colour count and data offset
    // promise. A shorter palette is filled up with black, and entries past 256 are ignored.
    for (int i = 0; i < 256; ++i) {
        uint32_t c = i < int(palette.size()) ? palette[size_t(i)] : 0;
        Put_Pixel(out, c & 0xFFFFFF, 32);
    }
    for (int row = height - 1; row >= 0; --row) {
        size_t start = out.size();
        for (int x = 0; x < width; ++x)
            out.push_back(indices[size_t(row) * width + x]);
        out.resize(start + stride, 0);
    }
    return out;
}

// The id's length is stored in one byte, so it may have at most 255 characters.
std::vector<uint8_t> Tga_Bytes(int width, int height, const std::vector<uint32_t>& pixels, int bits,
                               bool run_length, const std::string& id) {
    std::vector<uint8_t> out;
    out.push_back(uint8_t(id.size()));
    out.push_back(0);
    out.push_back(run_length ? 10 : 2);
    for (int i = 0; i < 5; ++i)
        out.push_back(0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint32_t(width));
    Put16(out, uint32_t(height));
    out.push_back(uint8_t(bits));
    // The low bits give the number of alpha bits. The origin bits stay 0, meaning bottom left,
    // which is why the rows are reversed below.
    out.push_back(bits == 32 ? 8 : 0);
    out.insert(out.end(), id.begin(), id.end());
    // The pixels in file order: bottom row first.
    std::vector<uint32_t> order;
    for (int row = height - 1; row >= 0; --row)
        for (int x = 0; x < width; ++x)
            order.push_back(pixels[size_t(row) * width + x]);
    if (!run_length) {
        for (uint32_t p : order)
            Put_Pixel(out, p, bits);
        return out;
    }
    // At 24 bits the top byte is never written, so it must not break a run of otherwise equal
    // pixels.
    uint32_t mask = bits == 32 ? 0xFFFFFFFFu : 0xFFFFFFu;
    size_t i = 0;
    while (i < order.size()) {
        size_t run = 1;
        // A packet's length is stored less one in 7 bits, hence the limit of 128. Five equal
        // pixels become 0x84 and one pixel.
        while (i + run < order.size() && run < 128 && (order[i + run] & mask) == (order[i] & mask))
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            Put_Pixel(out, order[i], bits);
            i += run;
            continue;
        }
        // The literal packet stops before a pixel that equals its successor, leaving that pair to
        // the next run. A B C C gives 0x01, A, B and then 0x81, C.
        size_t literal = 1;
        while (i + literal < order.size() && literal < 128 &&
               !(i + literal + 1 < order.size() &&
                 (order[i + literal] & mask) == (order[i + literal + 1] & mask)))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        for (size_t k = 0; k < literal; ++k)
            Put_Pixel(out, order[i + k], bits);
        i += literal;
    }
    return out;
}

} // namespace writers
