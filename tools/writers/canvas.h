// Pictures drawn in code for the generated textures: a canvas of 0xAARRGGBB pixels with a few
// drawing steps (rectangles, noise, blending), turned into a ".mt" texture with every mip level
// down to 1 x 1, each level the 2 x 2 box filter of the one above. Noise comes from the game's
// 15-bit generator, so that one seed always draws the same picture.
#pragma once

#include "sys/random.h"
#include "writers/texture_writer.h"

#include <cstdint>
#include <vector>

namespace writers {

// A colour of 8 bits a channel, 0xAARRGGBB.
constexpr uint32_t Argb(int a, int r, int g, int b) {
    return uint32_t(a & 255) << 24 | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 |
           uint32_t(b & 255);
}
constexpr uint32_t Rgb(int r, int g, int b) {
    return Argb(255, r, g, b);
}
// The colour scaled by `f` (0..2, clamped per channel), alpha kept.
uint32_t Shade(uint32_t colour, float f);
// a + (b - a) x t per channel (t 0..1).
uint32_t Mix(uint32_t a, uint32_t b, float t);

struct Canvas {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // rows top first

    Canvas(int w, int h, uint32_t fill = Rgb(0, 0, 0));
    uint32_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Pixels [x0, x1) x [y0, y1), clipped to the canvas.
    void Fill(int x0, int y0, int x1, int y1, uint32_t colour);
    // The same drawn over what is there with the colour's alpha.
    void Blend(int x0, int y0, int x1, int y1, uint32_t colour);
    // The rectangle's rim of `thickness` pixels.
    void Frame(int x0, int y0, int x1, int y1, int thickness, uint32_t colour);
    // Every pixel of the rectangle scaled by 1 +- amount at random (per pixel).
    void Noise(int x0, int y0, int x1, int y1, float amount, sys::Random15& random);
    void Noise(float amount, sys::Random15& random) { Noise(0, 0, width, height, amount, random); }
    // Blotches: `count` soft discs of radius up to `radius` scaled by 1 +- amount.
    void Blotches(int count, int radius, float amount, sys::Random15& random);
    // A vertical gradient over the rectangle: top colour at y0 to bottom at y1.
    void Gradient(int x0, int y0, int x1, int y1, uint32_t top, uint32_t bottom);
    // A filled disc (centre and radius in pixels).
    void Disc(float cx, float cy, float r, uint32_t colour);
};

// A draw of the generator in [lo, hi).
float Random_Range(sys::Random15& random, float lo, float hi);

// The texture of the canvas (its sizes powers of two) in the pixel format (0 RGB565, 1
// ARGB1555, 2 ARGB4444) with all its mip levels.
Mt_Texture Mipped_Texture(const Canvas& canvas, uint8_t pixel_format);
// The number of mip levels of a width x height texture down to 1 x 1.
int Full_Mip_Levels(int width, int height);

} // namespace writers
