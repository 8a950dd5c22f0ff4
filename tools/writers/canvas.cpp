// Pictures drawn in code (canvas.h).
#include "writers/canvas.h"

#include <algorithm>
#include <cmath>

namespace writers {

namespace {

int Channel(uint32_t c, int shift) {
    return int((c >> shift) & 255);
}

// Packs a 32-bit colour into 16 bits by dropping low bits: format 1 has one alpha bit and 5 bits
// per colour, format 2 has 4 bits per channel, and the rest fall to 5-6-5 without alpha. In that
// last form 0xFF8040C0 becomes 0x8218.
uint16_t To_Format(uint32_t c, uint8_t format) {
    const int a = Channel(c, 24), r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
    switch (format) {
    case 1:
        return uint16_t((a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    case 2:
        return uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
    default:
        return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    }
}

} // namespace

uint32_t Shade(uint32_t colour, float f) {
    const auto scale = [f](int v) { return std::clamp(int(std::lround(float(v) * f)), 0, 255); };
    return Argb(Channel(colour, 24), scale(Channel(colour, 16)), scale(Channel(colour, 8)),
                scale(Channel(colour, 0)));
}

// Blends all four channels, alpha included: 100 and 200 at t = 0.25 give 125. A t outside 0 to 1
// extrapolates and is then clamped.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float v =
            float(Channel(a, shift)) + (float(Channel(b, shift)) - float(Channel(a, shift))) * t;
        out |= uint32_t(std::clamp(int(std::lround(v)), 0, 255)) << shift;
    }
    return out;
}

// Takes one number from the generator per call, so adding or reordering calls changes everything
// drawn afterwards from the same generator.
float Random_Range(sys::Random15& random, float lo, float hi) {
    return lo + (hi - lo) * float(random.Next()) / float(sys::RANDOM_MAX + 1);
}

Canvas::Canvas(int w, int h, uint32_t fill)
    : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}

// x1 and y1 are exclusive. The rectangle is clipped to the canvas, and one that is outside or
// reversed draws nothing.
void Canvas::Fill(int x0, int y0, int x1, int y1, uint32_t colour) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            At(x, y) = colour;
}

void Canvas::Blend(int x0, int y0, int x1, int y1, uint32_t colour) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
    const float t = float(Channel(colour, 24)) / 255.0f;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The alpha of the colour acts as its opacity, while the pixel keeps its own alpha;
            // Mix would otherwise blend that too.
            const uint32_t keep = At(x, y) & 0xFF000000u;
            At(x, y) = (Mix(At(x, y), colour, t) & 0x00FFFFFFu) | keep;
        }
}

// The border lies inside the rectangle. The corners are painted twice, which does not show because
// Fill overwrites.
void Canvas::Frame(int x0, int y0, int x1, int y1, int t, uint32_t colour) {
    Fill(x0, y0, x1, y0 + t, colour);
    Fill(x0, y1 - t, x1, y1, colour);
    Fill(x0, y0, x0 + t, y1, colour);
    Fill(x1 - t, y0, x1, y1, colour);
}

// Each pixel gets one factor for its three colour channels, so its brightness varies and its hue
// roughly stays. An amount of 0.1 gives factors around 0.9 to 1.1.
void Canvas::Noise(int x0, int y0, int x1, int y1, float amount, sys::Random15& random) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            At(x, y) = Shade(At(x, y), 1.0f + Random_Range(random, -amount, amount));
}

void Canvas::Blotches(int count, int radius, float amount, sys::Random15& random) {
    for (int i = 0; i < count; ++i) {
        // The four draws are separate statements, which fixes their order; as arguments of one
        // call they could be evaluated in any order and the picture could differ between
        // compilers.
        const float cx = Random_Range(random, 0, float(width));
        const float cy = Random_Range(random, 0, float(height));
        const float r = Random_Range(random, float(radius) / 3, float(radius));
        const float f = Random_Range(random, -amount, amount);
        // The disc wraps round the edges, so that the texture tiles.
        for (int y = int(cy - r); y <= int(cy + r); ++y)
            for (int x = int(cx - r); x <= int(cx + r); ++x) {
                // The distance uses the unwrapped coordinates, so the part that crosses an edge
                // continues the same disc on the other side.
                const float d = std::hypot(float(x) - cx, float(y) - cy) / r;
                if (d >= 1)
                    continue;
                // The remainder of a negative number is negative in C++, hence the added width: x
                // = -3 on a width of 64 gives 61.
                const int wx = ((x % width) + width) % width, wy = ((y % height) + height) % height;
                // The effect fades from the full f at the centre to nothing at the rim; halfway
                // out it is 0.75 f.
                At(wx, wy) = Shade(At(wx, wy), 1.0f + f * (1.0f - d * d));
            }
    }
}

void Canvas::Gradient(int x0, int y0, int x1, int y1, uint32_t top, uint32_t bottom) {
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
        // Based on the unclipped y0 and y1, so a gradient partly off the canvas shows the matching
        // part of its ramp. Five rows get 0, 0.25, 0.5, 0.75 and 1; a single row gets the top
        // colour.
        const float t = y1 - y0 > 1 ? float(y - y0) / float(y1 - y0 - 1) : 0.0f;
        Fill(x0, y, x1, y + 1, Mix(top, bottom, t));
    }
}

// Tests the centre of each pixel, half a unit in from its corner, and leaves the edge hard. The
// bounds check comes before the write, so the disc may hang over the edges.
void Canvas::Disc(float cx, float cy, float r, uint32_t colour) {
    for (int y = int(std::floor(cy - r)); y <= int(std::ceil(cy + r)); ++y)
        for (int x = int(std::floor(cx - r)); x <= int(std::ceil(cx + r)); ++x)
            if (x >= 0 && y >= 0 && x < width && y < height &&
                std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) <= r)
                At(x, y) = colour;
}

// Counts levels until both sides have shrunk to 1: 64 x 16 gives 7, and 1 x 1 gives 1.
int Full_Mip_Levels(int width, int height) {
    int levels = 1;
    while ((width >> (levels - 1)) > 1 || (height >> (levels - 1)) > 1)
        ++levels;
    return levels;
}

// Halves the picture in 32-bit colour and converts each level separately, so the loss of the
// 16-bit format does not build up from level to level.
Mt_Texture Mipped_Texture(const Canvas& canvas, uint8_t pixel_format) {
    Mt_Texture t;
    t.pixel_format = pixel_format;
    t.width = uint16_t(canvas.width);
    t.height = uint16_t(canvas.height);
    const int levels = Full_Mip_Levels(canvas.width, canvas.height);
    t.levels_stored = t.levels_to_use = uint8_t(levels);
    std::vector<uint32_t> level = canvas.pixels;
    int w = canvas.width, h = canvas.height;
    for (int i = 0; i < levels; ++i) {
        std::vector<uint16_t> texels(level.size());
        for (size_t k = 0; k < level.size(); ++k)
            texels[k] = To_Format(level[k], pixel_format);
        t.levels.push_back(std::move(texels));
        if (i + 1 == levels)
            break;
        // The shorter side stays at 1 while the longer one goes on shrinking: 4 x 1, 2 x 1, 1 x 1.
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        std::vector<uint32_t> next(size_t(nw) * size_t(nh));
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x) {
                int sum[4] = {0, 0, 0, 0};
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        // When a side is already 1, the clamp reads the same texel twice, so the
                        // sum still has four parts.
                        const int sx = std::min(2 * x + dx, w - 1),
                                  sy = std::min(2 * y + dy, h - 1);
                        const uint32_t c = level[size_t(sy) * size_t(w) + size_t(sx)];
                        for (int k = 0; k < 4; ++k)
                            sum[k] += Channel(c, 8 * k);
                    }
                uint32_t c = 0;
                for (int k = 0; k < 4; ++k)
                    c |= uint32_t((sum[k] + 2) / 4) << (8 * k);
                next[size_t(y) * size_t(nw) + size_t(x)] = c;
            }
        level = std::move(next);
        w = nw, h = nh;
    }
    return t;
}

} // namespace writers
