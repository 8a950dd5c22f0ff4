// Writer of the sky dome's textures: see sky_writer.h.
#include "writers/sky_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace writers {

namespace {

constexpr int SIZE = 64;

uint16_t Rgb565(int r, int g, int b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
uint16_t Argb4444(int a, int r, int g, int b) {
    return uint16_t(a << 12 | r << 8 | g << 4 | b);
}

// Distance of a texel from the picture's centre, 0 at the centre and 1 at the rim.
float Radius(int x, int y) {
    const float dx = (float(x) + 0.5f) / SIZE - 0.5f, dy = (float(y) + 0.5f) / SIZE - 0.5f;
    return std::min(1.0f, 2.0f * std::sqrt(dx * dx + dy * dy));
}

int Mix(int a, int b, float t) {
    return int(float(a) + (float(b) - float(a)) * t + 0.5f);
}

// Cloud density 0..15 at a texel: soft blobs that tile across the picture's edges.
int Cloud_Density(int x, int y) {
    const float k = 2.0f * 3.14159265f / SIZE;
    const float f = std::sin(k * float(x)) * std::cos(2 * k * float(y)) +
                    0.6f * std::sin(3 * k * float(x + y)) + 0.4f * std::cos(k * float(y) + 1.0f);
    return std::clamp(int((f - 0.2f) * 12.0f), 0, 15);
}

// A skyline: blocks of 4 texel columns whose roof rows come from the picture's number.
template <int N> uint16_t Skyline(int, int x, int y) {
    const int block = x / 4;
    const int roof = 20 + (block * 7 + N * 11) % 9 * 4 + (block % 3 == N % 3 ? -12 : 0);
    if (y < roof)
        return Argb4444(0, 0, 0, 0);
    // Windows: a lit texel every fourth row and column inside the walls.
    const bool window = (x % 4 == 1) && (y % 4 == 2) && y > roof + 2;
    const int wall = 3 + (block + N) % 3;
    return window ? Argb4444(15, 12, 11, 6) : Argb4444(15, wall, wall, wall + 1);
}

} // namespace

std::vector<Named_Texture> Sky_Textures() {
    std::vector<Named_Texture> t;
    t.push_back({"Sky-evn.mt", Make_Mt_Texture(SIZE, SIZE, 1, 0, [](int, int x, int y) {
                     const float r = Radius(x, y);
                     return Rgb565(Mix(40, 235, r * r), Mix(90, 190, r), Mix(200, 150, r));
                 })});
    t.push_back({"Sky-night.mt", Make_Mt_Texture(SIZE, SIZE, 1, 0, [](int, int x, int y) {
                     const float r = Radius(x, y);
                     if ((x * 37 + y * 101) % 89 == 0)
                         return Rgb565(230, 230, 210); // a star
                     return Rgb565(Mix(5, 30, r), Mix(8, 30, r), Mix(30, 60, r));
                 })});
    t.push_back({"Cloudev.mt", Make_Mt_Texture(SIZE, SIZE, 1, 2, [](int, int x, int y) {
                     return Argb4444(Cloud_Density(x, y), 15, 15, 15);
                 })});
    t.push_back({"Cloudev2.mt", Make_Mt_Texture(SIZE, SIZE, 1, 2, [](int, int x, int y) {
                     return Argb4444(Cloud_Density(x, y), 4, 4, 5);
                 })});
    t.push_back({"sand001.mt", Make_Mt_Texture(16, 16, 1, 0, [](int, int x, int y) {
                     const int grain = (x * 13 + y * 7) % 5 * 6;
                     return Rgb565(150 + grain, 130 + grain, 90 + grain / 2);
                 })});
    t.push_back({"fon1.mt", Make_Mt_Texture(SIZE, SIZE, 1, 2, &Skyline<1>)});
    t.push_back({"fon2.mt", Make_Mt_Texture(SIZE, SIZE, 1, 2, &Skyline<2>)});
    t.push_back({"fon3.mt", Make_Mt_Texture(SIZE, SIZE, 1, 2, &Skyline<3>)});
    t.push_back({"fon4.mt", Make_Mt_Texture(SIZE, SIZE, 1, 2, &Skyline<4>)});
    return t;
}

} // namespace writers
